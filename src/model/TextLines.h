#pragma once

#include <QString>
#include <QStringList>

// The program's own text files (maps, answers, history): 8-bit text in the
// fixed code page with CR LF line ends. Reading also takes UTF-8 and UTF-16
// files that begin with a byte-order mark, UTF-8 files without one, and lines ended by CR LF, a lone CR
// or a lone LF.

/// Splits decoded text into lines; a line end after the last line adds no
/// empty line.
QStringList SplitTextLines(const QString &mText);

/// Decodes file bytes: by their byte-order mark; else as UTF-8 when they are
/// valid UTF-8 holding characters beyond ASCII (files of other programs);
/// else from the code page.
QString DecodeTextFile(const QByteArray &mBytes);

/// Reads the lines of a file. Throws EInkvale naming the file when it cannot
/// be read.
QStringList ReadTextLines(const QString &mFileName);

/// Writes the lines in the code page, each ended by CR LF, through a temporary
/// file beside the target that is renamed into place. Throws EInkvale naming
/// the file when it cannot be written; an earlier file of that name is then
/// left as it was.
void WriteTextLines(const QString &mFileName, const QStringList &mLines);
