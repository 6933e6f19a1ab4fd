#include "package/MemberFile.h"

#include "util/InkvaleError.h"

#include <sys/stat.h>
#include <unistd.h>

bool IsPlainMemberName(const QString &mName, bool mRefuseColon) {
    if (mName.isEmpty() || mName == QStringLiteral(".") || mName == QStringLiteral(".."))
        return false;
    for (QChar c : mName) {
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || (mRefuseColon && c == u':'))
            return false;
    }
    return true;
}

qint32 ReadInt32LE(const char *mBytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(mBytes);
    return qint32(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24));
}

void AppendInt32LE(QByteArray &mTo, qint32 mValue) {
    const quint32 v = quint32(mValue);
    for (int shift = 0; shift < 32; shift += 8)
        mTo.append(char((v >> shift) & 0xFF));
}

qint64 ParseMemberSize(const QString &mText) {
    qsizetype start = 0, end = mText.size();
    while (start < end && mText[start].unicode() <= 0x20)
        ++start;
    while (end > start && mText[end - 1].unicode() <= 0x20)
        --end;
    if (start == end || end - start > 10)
        return -1;
    qint64 value = 0;
    for (qsizetype i = start; i < end; ++i) {
        const char16_t c = mText[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value > 0x7FFFFFFF ? -1 : value;
}

QList<QByteArray> SplitHeaderLines(const QByteArray &mText) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < mText.size(); ++i) {
        if (mText[i] != '\r' && mText[i] != '\n')
            continue;
        lines << mText.mid(start, i - start);
        if (mText[i] == '\r' && i + 1 < mText.size() && mText[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < mText.size())
        lines << mText.mid(start);
    return lines;
}

TMemberFile::TMemberFile(const QString &mPath) : fPath(mPath), fFile(mPath) {
    // QSaveFile writes through a link to its target; the member must replace
    // the link itself instead.
    const QByteArray native = QFile::encodeName(mPath);
    struct stat st {};
    if (lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(native.constData());
    if (!fFile.open(QIODevice::WriteOnly))
        Fail();
}

void TMemberFile::Write(const char *mData, qint64 mSize) {
    if (mSize > 0 && fFile.write(mData, mSize) != mSize)
        Fail();
}

void TMemberFile::Commit() {
    if (!fFile.commit())
        Fail();
}

void TMemberFile::Fail() {
    const QString reason = fFile.errorString();
    fFile.cancelWriting();
    throw EInkvale(QStringLiteral("Cannot create file \"%1\". %2").arg(fPath, reason));
}

TWrittenFiles::~TWrittenFiles() {
    if (fKeep)
        return;
    for (const QString &path : fPaths)
        QFile::remove(path);
}
