#pragma once

#include <QByteArray>
#include <QList>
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

/// The first character of `mText` that the code page cannot hold (a whole
/// character, also when it takes two UTF-16 units), or an empty string.
QString FirstOutsideCodePage(const QString &mText);

/// Refuses a name or text given by a person or a caller that the code page
/// cannot hold: throws EInkvale saying which character, for example
/// `The name "Łódź" holds "Ł", a character that cannot be written in the
/// program's files (Windows-1252).` `mWhat` names the text ("The name").
void RequireCodePage(const QString &mText, const QString &mWhat);

/// A stand-in for a name the program makes itself (from a file name): every
/// character the code page cannot hold becomes the same letter without its
/// accent or stroke ("Łódź" gives "Lodz"), else "_". The stand-in never holds
/// a character that a file name on Windows refuses where the original had
/// none; characters the code page holds are kept as they are.
QString CodePageStandIn(const QString &mText);
