#pragma once

#include <QByteArray>
#include <QString>

/// 8-bit text of the program's files (maps, answers, history, package headers,
/// embedded directories) is Windows-1252 on every machine, whatever the locale.
///
/// Decoding never fails: the five bytes that Windows-1252 leaves undefined map
/// to the control characters of the same number, as Windows does. Encoding
/// writes "?" for a character the code page cannot hold.
QString FromCodePage(const QByteArray &mBytes);
QByteArray ToCodePage(const QString &mText);

/// True when every character of `mText` survives a round trip through the
/// code page.
bool FitsCodePage(const QString &mText);
