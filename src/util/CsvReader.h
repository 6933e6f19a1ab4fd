#pragma once

#include <QFile>
#include <QString>
#include <QStringConverter>
#include <QStringList>

/// One record of a table: its fields, the physical line it starts on
/// (1-based, every line break counted, inside quotes too) and, for a record
/// that cannot be read, why.
struct TCsvRecord {
    QStringList fFields;
    int fLine = 0;
    QString fError;
};

/// Reads a CSV table (UTF-8, with or without a byte-order mark) one record at
/// a time, so a table of any length costs the memory of its longest record.
///
/// The separator is a comma or a semicolon, whichever the header (the first
/// record) holds more of outside quotes; a comma when it holds neither. A
/// field in double quotes may hold separators, line breaks and quotes written
/// twice. Lines end in LF or CR LF; a line break inside quotes is kept as it
/// stands in the file. Blank lines are skipped.
///
/// A file that cannot be read, or is not UTF-8, throws EInkvale naming the
/// file when opened (the whole file is checked first, so a table is never
/// half taken). A quoted field still open at the end of the file gives a
/// record with `fError` set.
class TCsvReader {
public:
    explicit TCsvReader(const QString &mFileName);
    TCsvReader(const TCsvReader &) = delete;
    TCsvReader &operator=(const TCsvReader &) = delete;

    /// The next record, header first. False at the end of the table.
    bool Next(TCsvRecord &mRecord);
    /// ',' or ';'; known once the header was read.
    QChar Separator() const { return fSeparator; }

private:
    bool ReadLine(QString &mLine);
    QFile fFile;
    QStringDecoder fDecoder{QStringDecoder::Utf8};
    QChar fSeparator;
    int fLine = 0;
};
