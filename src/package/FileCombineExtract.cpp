/*
 * Writes and reads the combined package. WritePackage checks every entry, builds the "name=size"
 * header and streams the magic, length, header and member bytes through one TAtomicFileWriter,
 * leaving it to a callback how the finished file is put in place. CombineFiles commits over the
 * target, and CombineFilesAsNew tries numbered names until CommitNew takes one. ExtractFiles opens
 * the package by descriptor and checks the magic, the header length and every header line against
 * the file size before any write. It then streams each member into a TExtraction, which gives the
 * members their names only at Commit, and takes the optional SHA-256 afterwards from the same
 * descriptor.
 */
#include "package/FileCombineExtract.h"

#include "package/MemberFile.h"
#include "util/AtomicFileWriter.h"
#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "util/UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest magic accepted, in code-page bytes; writing returns false and reading raises NotValid
// before the file's contents are used.
constexpr qsizetype kMaxMagicBytes = 1024;
// A header lists names and sizes only; anything larger than this is damage,
// and refusing it early keeps a hostile length from sizing a buffer.
constexpr qint32 kMaxHeaderBytes = 16 * 1024 * 1024;
// Size of each read while copying or hashing, so no member is ever held whole in memory.
constexpr qint64 kCopyBlock = 64 * 1024;
// Numbers tried after a package's own name before giving up.
constexpr int kMaxNumberedNames = 100000;

// An empty magic means the default one; the same code-page conversion on both sides makes written
// and compared bytes agree.
QByteArray MagicBytes(const QString &mMagic) {
    return ToCodePage(mMagic.isEmpty() ? QString::fromLatin1(kDefaultPackageMagic) : mMagic);
}

// Only a to z are folded to upper case; every other byte, including non-ASCII code-page bytes,
// must match exactly, so "k@e!m&o" matches "K@E!M&O".
bool SameAsciiCase(const QByteArray &mA, const QByteArray &mB) {
    if (mA.size() != mB.size())
        return false;
    for (qsizetype i = 0; i < mA.size(); ++i) {
        char a = mA[i], b = mB[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 32);
        if (b >= 'a' && b <= 'z')
            b = char(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// The name a member is stored under: what follows the last folder or drive
// separator of the naming text.
QString StoredName(const QString &mNamingText) {
    // cut stays -1 when there is no separator, so mid(0) returns the whole text; for
    // "C:\docs\a.pdf" the scan stops at the "\" before "a.pdf".
    qsizetype cut = -1;
    for (qsizetype i = mNamingText.size() - 1; i >= 0; --i) {
        const QChar c = mNamingText[i];
        if (c == u'/' || c == u'\\' || c == u':') {
            cut = i;
            break;
        }
    }
    return mNamingText.mid(cut + 1);
}

// One member to write: the source path it is read from, the name stored in the header, and the
// size taken once so that header and copied data agree.
struct TPackMember {
    QString path;
    QString name;
    qint64 size = 0;
};

// One parsed header line, checked before anything is extracted.
struct THeaderEntry {
    QString name;
    qint64 size = 0;
};

[[noreturn]] void NotValid() {
    throw EInkvale(QString::fromLatin1(kNotValidFileText));
}

} // namespace

namespace {

// The package of CombineFiles written through a writer on `mFileName`; what
// puts it in place is `mCommit`'s.
bool WritePackage(const QString &mFileName, const QStringList &mFiles, const QString &mMagic, QString *mReason,
                  const std::function<void(TAtomicFileWriter &)> &mCommit) {
    const QByteArray magic = MagicBytes(mMagic);
    if (magic.size() > kMaxMagicBytes)
        return false;

    std::vector<TPackMember> members;
    QStringList lines;
    bool namesOk = true;
    // Each entry is trimmed; text before the first "=" is the source path and the rest names it,
    // so "a.pdf=doc\x.pdf" reads "a.pdf" and stores "x.pdf".
    for (const QString &raw : mFiles) {
        const QString entry = Trim(raw);
        TPackMember member;
        QString naming = entry;
        const qsizetype eq = entry.indexOf(u'=');
        if (eq >= 0) {
            member.path = Trim(entry.left(eq));
            naming = entry.mid(eq + 1);
        } else {
            member.path = entry;
        }
        member.name = StoredName(Trim(naming));
        // A missing member raises at once, before later entries are looked at; a folder gets its
        // own detail line.
        if (!FileExists(member.path))
            throw EInkvale(QStringLiteral("Some files are missing!"),
                           QStringLiteral("\"%1\": %2")
                               .arg(member.path, QFileInfo(member.path).isDir()
                                                     ? QStringLiteral("It is a folder.")
                                                     : QStringLiteral("It does not exist.")));
        RequireCodePage(member.name, QStringLiteral("The member name"));
        // A name the reader would split wrongly or refuse makes a package no
        // one can open.
        if (!IsPlainMemberName(member.name, true) || member.name.contains(u'='))
            namesOk = false;
        // The size is taken now for the header; the copy below reads exactly this many bytes.
        member.size = QFileInfo(member.path).size();
        lines << member.name + u'=' + QString::number(member.size);
        members.push_back(member);
    }
    // Every name is checked before this return; the result is false and mReason is not set.
    if (!namesOk)
        return false;
    // A size above 0x7FFFFFFF would be refused by ParseMemberSize on reading, so such a package is
    // never written.
    for (const TPackMember &member : members)
        if (member.size > 0x7FFFFFFF)
            return false;
    // The length field records the header's code-page byte count, not its character count.
    const QByteArray header = ToCodePage(Trim(lines.join(QStringLiteral("\r\n"))));
    if (header.size() > kMaxHeaderBytes)
        return false;

    // The caller reports any failure with a message of its own; the reason
    // goes beneath it.
    auto fail = [&](const QString &mWhy) {
        if (mReason)
            *mReason = mWhy;
        return false;
    };
    try {
        // Nothing written through the writer appears under the target name until mCommit runs.
        TAtomicFileWriter out(mFileName);
        // Magic, four-byte little-endian header length and header go out in one write; a 30-byte
        // header gives the length bytes 1E 00 00 00.
        QByteArray head = magic;
        AppendInt32LE(head, qint32(header.size()));
        head += header;
        out.Write(head);
        QByteArray block;
        for (const TPackMember &member : members) {
            QFile in(member.path);
            if (!in.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("Cannot read \"%1\": %2").arg(member.path, in.errorString()));
            // Exactly the size the header states, even if the file changed since.
            for (qint64 left = member.size; left > 0;) {
                block = in.read(std::min(left, kCopyBlock));
                // An empty read before the stated size means the file ended early or could not be
                // read.
                if (block.isEmpty())
                    return fail(QStringLiteral("Cannot read \"%1\": it changed while it was packed.").arg(member.path));
                out.Write(block);
                left -= block.size();
            }
        }
        // Errors from writing or from mCommit itself, such as CombineFilesAsNew running out of
        // names, arrive as EInkvale and become the reason.
        mCommit(out);
    } catch (const EInkvale &e) {
        return fail(e.FullText());
    }
    return true;
}

} // namespace

bool CombineFiles(const QString &mFileName, const QStringList &mFiles, const QString &mMagic, QString *mReason) {
    return WritePackage(mFileName, mFiles, mMagic, mReason, [](TAtomicFileWriter &mOut) { mOut.Commit(); });
}

QString CombineFilesAsNew(const QString &mFileName, const QStringList &mFiles, const QString &mMagic,
                          QString *mReason) {
    // completeBaseName keeps everything before the last dot, so "report.v2.stif" numbers as
    // "report.v2_1.stif"; a name without a suffix gets no dot.
    const QFileInfo info(mFileName);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString written;
    const bool done = WritePackage(mFileName, mFiles, mMagic, mReason, [&](TAtomicFileWriter &mOut) {
        // n = 0 tries the name as given; each later n builds "base_n.ext", shortened to fit
        // cMaxFileNameBytes, and a false CommitNew moves on to the next number.
        for (int n = 0; n <= kMaxNumberedNames; ++n) {
            const QString name =
                n == 0 ? info.fileName() : ShortenedFileName(base, u'_' + QString::number(n) + ext, cMaxFileNameBytes);
            if (mOut.CommitNew(name)) {
                written = info.absolutePath() + u'/' + name;
                return;
            }
        }
        throw EInkvale(QStringLiteral("Every numbered name of \"%1\" is taken.").arg(mFileName));
    });
    // written is set only inside the callback, so it stays empty whenever WritePackage fails.
    return done ? written : QString();
}

bool ExtractFiles(const QString &mFileName, const QString &mDestFolder, QStringList *mFiles, const QString &mMagic,
                  TFileIdentity *mIdentity, QByteArray *mSha256) {
    const QByteArray magic = MagicBytes(mMagic);
    const QString destTrimmed = Trim(mDestFolder);
    // A blank destination is refused rather than taken as the current folder.
    if (destTrimmed.isEmpty())
        throw EInkvale(QStringLiteral("No destination folder was given."));
    const QString dest = IncludeTrailingPathDelimiter(destTrimmed);
    // Cleared first, so a failure leaves no list from an earlier call.
    if (mFiles)
        mFiles->clear();

    // Opened without waiting, and read only when it is a plain file: opening
    // a FIFO for reading waits for a writer that may never come.
    const int fd = ::open(NativeFileName(mFileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // When fstat fails st stays zeroed, S_ISDIR is false, and the file is reported as not valid.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            return false;
        NotValid();
    }
    // Blocking mode is restored once the file is known to be regular.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Taken from the descriptor, so it describes the file opened even if its name is replaced
    // later.
    if (mIdentity)
        *mIdentity = FileIdentityOf(fd);
    QFile package;
    // With AutoCloseHandle the QFile closes fd from now on; only a failed open leaves the close to
    // this code.
    if (!package.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const qint64 fileSize = package.size();
    // A file shorter than the magic gives a shorter array, which fails the size check in
    // SameAsciiCase.
    if (magic.size() > kMaxMagicBytes || !SameAsciiCase(package.read(magic.size()), magic))
        NotValid();

    const QByteArray lengthBytes = package.read(4);
    if (lengthBytes.size() != 4)
        NotValid();
    const qint32 headerLength = ReadInt32LE(lengthBytes.constData());
    const qint64 headerStart = magic.size() + 4;
    // The length must fit what follows the magic and length field: a 100-byte file with a 7-byte
    // magic leaves 89 bytes, so a length of 90 fails.
    if (headerLength < 0 || headerLength > kMaxHeaderBytes || headerLength > fileSize - headerStart)
        NotValid();
    QByteArray header = package.read(headerLength);
    if (header.size() != headerLength)
        NotValid();
    // Header text ends at the first NUL, but the data still starts after all headerLength bytes.
    const qsizetype zero = header.indexOf('\0');
    if (zero >= 0)
        header.truncate(zero);

    // Everything is checked before the first member is written: a damaged
    // package must not leave part of a document behind.
    std::vector<THeaderEntry> entries;
    // The running total of member sizes may not pass this, so a header claiming more data than the
    // file holds fails before any write.
    const qint64 dataSize = fileSize - headerStart - headerLength;
    qint64 total = 0;
    for (const QByteArray &line : SplitHeaderLines(header)) {
        // Empty lines, such as the one between two line breaks, are skipped.
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            NotValid();
        THeaderEntry entry;
        entry.name = FromCodePage(line.left(eq));
        // A size that is not plain digits, or above 0x7FFFFFFF, parses as -1 and fails; names
        // holding ":" are refused too.
        entry.size = ParseMemberSize(FromCodePage(line.mid(eq + 1)));
        if (entry.size < 0 || !IsPlainMemberName(entry.name, true))
            NotValid();
        total += entry.size;
        if (total > dataSize)
            NotValid();
        entries.push_back(entry);
    }

    // Construction creates the destination folder, so it exists even when CheckTotals then refuses
    // the package.
    TExtraction out(dest);
    out.CheckTotals(mFileName, qint64(entries.size()), total);
    QByteArray block;
    for (const THeaderEntry &entry : entries) {
        // An empty folder puts every member directly in the destination; Begin also ends the
        // previous member.
        out.Begin(QString(), entry.name);
        for (qint64 left = entry.size; left > 0;) {
            block = package.read(std::min(left, kCopyBlock));
            if (block.isEmpty())
                NotValid(); // the package shrank while being read
            out.Write(block.constData(), block.size());
            left -= block.size();
        }
    }
    // Members get their names only here, after all their bytes are written.
    const QStringList written = out.Commit();
    if (mFiles)
        *mFiles = written;
    if (mSha256) {
        // The very file read (the same descriptor), whatever its name holds now.
        TSha256 digest;
        // The hash re-reads the same descriptor from the start and covers the fileSize bytes
        // measured at open.
        if (!package.seek(0))
            NotValid();
        for (qint64 left = fileSize; left > 0;) {
            block = package.read(std::min(left, kCopyBlock));
            if (block.isEmpty())
                NotValid();
            digest.Add(block);
            left -= block.size();
        }
        *mSha256 = digest.Final();
    }
    return true;
}
