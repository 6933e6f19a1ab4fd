/*
 * Splits a UTF-8 CSV file into records. The constructor opens the file, checks all of it as UTF-8
 * and steps over a byte-order mark. Each Next call then reads lines through ReadLine, joins the
 * lines a quoted field spans and splits the result by a separator picked from the first record.
 * Records must be taken in order, because the line count and the separator carry over from call to
 * call.
 */
#include "util/CsvReader.h"

#include "util/InkvaleError.h"

namespace {

constexpr qint64 kCheckBlock = 256 * 1024;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Separators of a header outside quotes: the more frequent one wins.
QChar FindSeparator(const QString &mHeader) {
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (const QChar c : mHeader) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    // A tie, including none of either, gives a comma: "a;b,c" counts one of each and is split by
    // ','.
    return semicolons > commas ? QChar(u';') : QChar(u',');
}

// True while a quoted field of the text is still open.
bool EndsInsideQuotes(const QString &mText) {
    bool quoted = false;
    for (const QChar c : mText)
        if (c == u'"')
            quoted = !quoted;
    return quoted;
}

} // namespace

TCsvReader::TCsvReader(const QString &mFileName) : fFile(mFileName) {
    if (!fFile.open(QIODevice::ReadOnly))
        throw EInkvale(QStringLiteral("Cannot read the table \"%1\".").arg(mFileName), fFile.errorString());
    // The whole file is checked before the first record is taken.
    QStringDecoder check(QStringDecoder::Utf8);
    while (!fFile.atEnd()) {
        const QByteArray block = fFile.read(kCheckBlock);
        if (block.isEmpty() && fFile.error() != QFileDevice::NoError)
            throw EInkvale(QStringLiteral("Cannot read the table \"%1\".").arg(mFileName), fFile.errorString());
        // The decoder works only when its result is taken.
        const QString text = check.decode(block);
        // Stops at the first invalid sequence; the flush below still reports it.
        if (check.hasError())
            break;
    }
    // Decoding an empty block flushes the decoder, so a file that ends partway through a
    // multi-byte character fails here too.
    const QString rest = check.decode(QByteArray());
    if (check.hasError())
        throw EInkvale(QStringLiteral("The table \"%1\" is not UTF-8 text.").arg(mFileName),
                       QStringLiteral("Save it as CSV in UTF-8 (\"CSV UTF-8\") and try again."));
    // Rewinds for Next, which reads with its own decoder. A leading byte-order mark is skipped so
    // it never becomes part of the first header name.
    fFile.seek(0);
    if (fFile.peek(kUtf8Bom.size()) == kUtf8Bom)
        fFile.read(kUtf8Bom.size());
}

bool TCsvReader::ReadLine(QString &mLine) {
    if (fFile.atEnd())
        return false;
    // readLine keeps the line break. Next strips only the last one, so breaks inside quoted fields
    // survive.
    mLine = fDecoder.decode(fFile.readLine());
    ++fLine;
    return true;
}

bool TCsvReader::Next(TCsvRecord &mRecord) {
    mRecord = TCsvRecord();
    QString text;
    // A record: a line, and the lines after it while a quoted field is open.
    do {
        if (!ReadLine(text))
            return false;
    } while (text.trimmed().isEmpty());
    mRecord.fLine = fLine;
    QString line;
    while (EndsInsideQuotes(text) && ReadLine(line))
        text += line;
    if (text.endsWith(u'\n'))
        text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
    if (fSeparator.isNull())
        fSeparator = FindSeparator(text);

    QString field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == fSeparator) {
            mRecord.fFields << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else {
            field += c;
        }
    }
    mRecord.fFields << field;
    if (quoted)
        mRecord.fError = QStringLiteral("a quoted field is not closed before the end of the table");
    return true;
}
