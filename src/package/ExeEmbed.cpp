/*
 * Appends files to a copy of an executable and reads them back out. The layout written is: the
 * source executable, each member raw or deflated, a directory of "index=path,size" lines, the
 * directory length, the byte count from the first member through that length field, and kMarker.
 * Both numbers are 32-bit little-endian. Extraction finds the marker by scanning backwards and
 * checks the two numbers against the file before parsing the directory. It checks every name and
 * measures the output in a first pass, and only then writes the members through TExtraction in a
 * second pass.
 */
#include "package/ExeEmbed.h"

#include "package/MemberFile.h"
#include "util/AtomicFileWriter.h"
#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zlib.h>

#include <optional>
#include <vector>

namespace {

// Ends the file; FindMarker looks for these bytes near its end.
const QByteArray kMarker = QByteArrayLiteral("$^QV~$");
// Chunk size for copying, for the zlib buffers and for each backward read of the marker scan.
constexpr qint64 kBlock = 64 * 1024;
// The directory holds one short line per member.
constexpr qint32 kMaxDirectoryBytes = 16 * 1024 * 1024;

// Without a QCoreApplication, the running binary is found through the Linux /proc link.
QString OwnExecutable() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

// Offset of the marker, or -1. Tries the position 6 bytes before the end
// first, then one byte earlier each time down to (size - mSearchSize), as
// the writers of these files expect. The window is read backwards in blocks,
// each byte once.
qint64 FindMarker(QFile &mFile, qint64 mSearchSize) {
    // Example: a 1000-byte file searched over 100 bytes tries offsets 994 down to 900; a search
    // size below the marker's length still tries 994.
    const qint64 size = mFile.size();
    const qint64 first = size - kMarker.size();
    if (first < 0)
        return -1;
    const qint64 lowest = std::min(first, std::max<qint64>(0, size - mSearchSize));
    for (qint64 high = first; high >= lowest;) {
        // Each window covers the start positions low to high plus the marker's length, so a marker
        // across a block boundary is still found.
        const qint64 low = std::max(lowest, high - kBlock + 1);
        if (!mFile.seek(low))
            return -1;
        const QByteArray window = mFile.read(high - low + kMarker.size());
        // A short read is reported as no marker, not as an error.
        if (window.size() != high - low + kMarker.size())
            return -1;
        for (qint64 p = high; p >= low; --p)
            if (memcmp(window.constData() + (p - low), kMarker.constData(), size_t(kMarker.size())) == 0)
                return p;
        // The next block ends just below this one, so no position is tried twice.
        high = low - 1;
    }
    return -1;
}

// One parsed directory line; folder and name are filled in only for members that will be written.
struct TDirEntry {
    // Set for a line with nothing after "="; such an entry holds no bytes and is skipped in every
    // pass.
    bool empty = false;
    QString storedPath;
    // The bytes the member takes in the file, which is the compressed size when it was deflated.
    qint64 size = 0;
    QString folder; // relative, with a trailing "/" or empty
    QString name;
};

// The stored path's folder as a path relative to the destination; false when
// it climbs out of it.
bool RelativeFolder(const QString &mStoredPath, QString &mFolder) {
    // Both separators are accepted, since stored paths may come from Windows.
    QStringList parts = mStoredPath.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    parts.removeLast(); // the file name
    mFolder.clear();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part == QStringLiteral("."))
            continue;
        // Example: "C:\docs\a\x.txt" gives "docs/a/".
        if (i == 0 && part.size() == 2 && part[1] == u':' && part[0].isLetter())
            continue; // a drive made on Windows
        // A control character (a NUL above all, which ends the name the
        // system sees) would make a folder other than the one named.
        if (part == QStringLiteral("..") || !IsPlainMemberName(part, false))
            return false;
        mFolder += part + u'/';
    }
    return true;
}

// Raised for bad member data or names, with the shared kNotValidFileText message.
[[noreturn]] void NotValid() {
    throw EInkvale(QString::fromLatin1(kNotValidFileText));
}

// Copies `mSize` bytes of `mIn` into `mOut`, inflating them when asked, and
// returns the bytes that make the member. Without `mOut` nothing is written:
// the member is only measured (and its data checked).
qint64 CopyMember(QFile &mIn, qint64 mSize, TExtraction *mOut, bool mInflate, qint64 mMaxSize, const QString &mName) {
    QByteArray block;
    if (!mInflate) {
        // Measuring a raw member needs no read: the position just moves past it.
        if (!mOut) {
            if (!mIn.seek(mIn.pos() + mSize))
                NotValid();
            return mSize;
        }
        for (qint64 left = mSize; left > 0; left -= block.size()) {
            block = mIn.read(std::min(left, kBlock));
            // An empty read before mSize bytes means the file ends early.
            if (block.isEmpty())
                NotValid();
            mOut->Write(block.constData(), block.size());
        }
        return mSize;
    }
    const auto damaged = [&](const QString &mWhy) {
        return EInkvale(QStringLiteral("Cannot decompress the embedded file \"%1\": %2").arg(mName, mWhy));
    };
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw damaged(QStringLiteral("out of memory."));
    // The guard ends the zlib stream on every exit, including the throws below.
    struct TEnd {
        z_stream *s;
        ~TEnd() { inflateEnd(s); }
    } end{&zs};
    std::vector<unsigned char> out(static_cast<size_t>(kBlock));
    qint64 produced = 0;
    int rc = Z_OK;
    // Stops when the stream ends or the stored bytes run out; data after the stream's end is
    // rejected below.
    for (qint64 left = mSize; left > 0 && rc != Z_STREAM_END;) {
        block = mIn.read(std::min(left, kBlock));
        if (block.isEmpty())
            NotValid();
        left -= block.size();
        zs.next_in = reinterpret_cast<Bytef *>(block.data());
        zs.avail_in = uInt(block.size());
        // Output is drained until zlib leaves room in the buffer, which means it needs more input
        // or has finished.
        do {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with the buffers given, so it is not
            // treated as damage.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw damaged(QStringLiteral("its data is damaged."));
            const qint64 got = qint64(out.size()) - zs.avail_out;
            produced += got;
            // The limit is checked before each chunk is written, so nothing past mMaxSize reaches
            // mOut.
            if (produced > mMaxSize)
                throw damaged(QStringLiteral("it would be larger than %1 bytes.").arg(mMaxSize));
            if (mOut)
                mOut->Write(reinterpret_cast<const char *>(out.data()), got);
        } while (rc != Z_STREAM_END && zs.avail_out == 0);
        // Input left after the stream's end means trailing bytes inside the member.
        if (rc == Z_STREAM_END && (zs.avail_in > 0 || left > 0))
            throw damaged(QStringLiteral("its data is damaged."));
    }
    // The stored bytes ran out before the stream ended, so the member is cut short.
    if (rc != Z_STREAM_END)
        throw damaged(QStringLiteral("its data is damaged."));
    // The inflated size is returned, not mSize.
    return produced;
}

// Appends the file's content, deflated when asked; returns the bytes written.
qint64 AppendMember(TAtomicFileWriter &mOut, const QString &mPath, bool mCompress) {
    QFile in(mPath);
    if (!in.open(QIODevice::ReadOnly))
        throw EInkvale(QStringLiteral("Cannot open file \"%1\". %2").arg(mPath, in.errorString()));
    // The count returned is what lands in the file (the compressed size when deflating), which the
    // directory records.
    qint64 written = 0;
    QByteArray block;
    if (!mCompress) {
        while (!(block = in.read(kBlock)).isEmpty()) {
            mOut.Write(block);
            written += block.size();
        }
    } else {
        z_stream zs{};
        if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw EInkvale(QStringLiteral("Cannot compress file \"%1\".").arg(mPath));
        struct TEnd {
            z_stream *s;
            ~TEnd() { deflateEnd(s); }
        } end{&zs};
        std::vector<char> out(static_cast<size_t>(kBlock));
        int flush = Z_NO_FLUSH;
        do {
            block = in.read(kBlock);
            // A read error leaves the stream unfinished; the throw after the loop reports it.
            if (in.error() != QFileDevice::NoError)
                break;
            // Z_FINISH goes with the last block, or with no data for an empty file, so each member
            // is one complete stream.
            flush = (block.isEmpty() || in.atEnd()) ? Z_FINISH : Z_NO_FLUSH;
            zs.next_in = reinterpret_cast<Bytef *>(block.data());
            zs.avail_in = uInt(block.size());
            do {
                zs.next_out = reinterpret_cast<Bytef *>(out.data());
                zs.avail_out = uInt(out.size());
                deflate(&zs, flush);
                const qint64 got = qint64(out.size()) - zs.avail_out;
                mOut.Write(out.data(), got);
                written += got;
            } while (zs.avail_out == 0);
        } while (flush != Z_FINISH);
    }
    if (in.error() != QFileDevice::NoError)
        throw EInkvale(QStringLiteral("Cannot read file \"%1\". %2").arg(mPath, in.errorString()));
    return written;
}

} // namespace

// Returns false when the source cannot be found, opened or read, or the target cannot be opened.
// It throws EInkvale for a bad member path, an unreadable member or sizes past the 32-bit fields.
// An empty mSourceExe means the running program.
bool EmbedFiles(const QStringList &mFiles, const QString &mExeName, bool mCompress, const QString &mSourceExe) {
    const QString source = mSourceExe.isEmpty() ? OwnExecutable() : mSourceExe;
    if (!FileExists(source))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    std::optional<TAtomicFileWriter> opened;
    try {
        opened.emplace(mExeName);
    } catch (const EInkvale &) {
        return false;
    }
    TAtomicFileWriter &out = *opened;
    // The whole executable is copied first; the members follow its last byte.
    QByteArray block;
    while (!(block = in.read(kBlock)).isEmpty())
        out.Write(block);
    if (in.error() != QFileDevice::NoError)
        return false;

    QStringList lines;
    qint64 membersSize = 0;
    for (const QString &file : mFiles) {
        const QString path = Trim(file);
        QString stored = path;
        // Everything up to the first ":\" is cut, so "C:\docs\a.txt" is stored as "docs\a.txt",
        // while the file is still read from its full path.
        const qsizetype drive = stored.indexOf(QStringLiteral(":\\"));
        if (drive >= 0)
            stored = stored.mid(drive + 2);
        // The reader splits at the first "," and at line breaks.
        if (stored.contains(u',') || stored.contains(u'\r') || stored.contains(u'\n'))
            throw EInkvale(
                QStringLiteral("Cannot embed \"%1\": a path must not hold \",\" or a line break.").arg(path));
        RequireCodePage(stored, QStringLiteral("Cannot embed: the path"));
        const qint64 size = AppendMember(out, path, mCompress);
        // The size is only known once the member is appended; the directory numbers and the x
        // field are 32-bit.
        if (size > 0x7FFFFFFF)
            throw EInkvale(QStringLiteral("Cannot embed \"%1\": it is 2 GiB or larger.").arg(path));
        // The index is the line's position, as in "0=docs\a.txt,1234".
        lines << QString::number(lines.size()) + u'=' + stored + u',' + QString::number(size);
        membersSize += size;
    }
    const QByteArray directory = ToCodePage(Trim(lines.join(QStringLiteral("\r\n"))));
    // Example: members of 100 bytes and a 20-byte directory give 124, which is the distance from
    // the first member to the marker, less 4.
    const qint64 x = membersSize + directory.size() + 4;
    if (x > 0x7FFFFFFF)
        throw EInkvale(QStringLiteral("Cannot embed the files: together they are 2 GiB or larger."));
    QByteArray tail = directory;
    AppendInt32LE(tail, qint32(directory.size()));
    AppendInt32LE(tail, qint32(x));
    tail += kMarker;
    out.Write(tail);
    out.Commit();
    // Gives the result the source's permissions, so a copied executable stays executable.
    QFile::setPermissions(mExeName, QFileInfo(source).permissions());
    return true;
}

// Only the marker is searched for; the data before it is not checked.
bool HasEmbeddedFiles(int mSearchSize, const QString &mExeName) {
    QFile file(mExeName.isEmpty() ? OwnExecutable() : mExeName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return FindMarker(file, mSearchSize) >= 0;
}

// Returns the written names joined by CR LF, or an empty string when the file cannot be opened or
// has no marker. Both cases are decided before mDestFolder is checked.
QString ExtractEmbeddedFiles(int mFirst, int mLast, const QString &mDestFolder, bool mKeepFolders, bool mDecompress,
                             int mSearchSize, const QString &mExeName, qint64 mMaxMemberSize) {
    QFile file(mExeName.isEmpty() ? OwnExecutable() : mExeName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 marker = FindMarker(file, mSearchSize);
    if (marker < 0)
        return QString();
    if (Trim(mDestFolder).isEmpty())
        throw EInkvale(QStringLiteral("No destination folder was given."));
    TExtraction out(mDestFolder);
    // Past the marker, numbers that do not fit the file mean damage, not absence.
    const auto damaged = [&] {
        return EInkvale(QStringLiteral("The embedded data of \"%1\" is damaged.").arg(file.fileName()));
    };

    // Every number is checked against the file before anything is read by it.
    if (marker < 8 || !file.seek(marker - 8))
        throw damaged();
    const QByteArray numbers = file.read(8);
    if (numbers.size() != 8)
        throw damaged();
    const qint32 dirLength = ReadInt32LE(numbers.constData());
    const qint32 x = ReadInt32LE(numbers.constData() + 4);
    // With members starting at S, m member bytes and d directory bytes, the marker is at S+m+d+8,
    // so these give S+m and S.
    const qint64 dirStart = marker - 8 - qint64(dirLength);
    const qint64 membersStart = marker - 4 - qint64(x);
    // x must at least cover the directory and its length field.
    if (dirLength < 0 || dirLength > kMaxDirectoryBytes || dirStart < 0 || qint64(x) < qint64(dirLength) + 4 ||
        membersStart < 0)
        throw damaged();
    // A negative mFirst only checks the tail numbers and extracts nothing.
    if (mFirst < 0)
        return QString();
    if (!file.seek(dirStart))
        throw damaged();
    const QByteArray directory = file.read(dirLength);
    if (directory.size() != dirLength)
        throw damaged();

    const QList<QByteArray> lines = SplitHeaderLines(directory);
    // Lines past mLast are not parsed, and their members are never reached.
    const qint64 last = std::min<qint64>(mLast, lines.size() - 1);
    std::vector<TDirEntry> entries;
    qint64 total = 0;
    // Entries before mFirst are parsed too, because their sizes place the later members.
    for (qint64 i = 0; i <= last; ++i) {
        const QString line = FromCodePage(lines[i]);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            throw damaged();
        const QString rest = Trim(line.mid(eq + 1));
        TDirEntry entry;
        if (rest.isEmpty()) {
            entry.empty = true;
            entries.push_back(entry);
            continue;
        }
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0)
            throw damaged();
        entry.storedPath = rest.left(comma);
        entry.size = ParseMemberSize(rest.mid(comma + 1));
        if (entry.size < 0)
            throw damaged();
        total += entry.size;
        // The running sum may not exceed the member area between membersStart and the directory.
        if (total > dirStart - membersStart)
            throw damaged();
        entries.push_back(entry);
    }
    // Names are checked for every member to be written before the first one is.
    qint64 members = 0;
    // Names are checked only for members from mFirst on; with mKeepFolders off, folder stays empty
    // and files land directly in the destination.
    for (qint64 i = mFirst; i < qint64(entries.size()); ++i) {
        TDirEntry &entry = entries[size_t(i)];
        if (entry.empty)
            continue;
        ++members;
        entry.name = ExtractFileName(entry.storedPath);
        if (!IsPlainMemberName(entry.name, false))
            NotValid();
        if (mKeepFolders && !RelativeFolder(entry.storedPath, entry.folder))
            NotValid();
    }

    // The totals are known before the first byte is written: for deflated
    // members by inflating them once without writing (which stops at the
    // first limit passed, and finds damaged data before anything is written).
    if (!file.seek(membersStart))
        throw damaged();
    qint64 outputBytes = 0;
    for (qint64 i = 0; i < qint64(entries.size()); ++i) {
        const TDirEntry &entry = entries[size_t(i)];
        if (entry.empty)
            continue;
        // Skipped members and raw ones are passed over by seeking; raw ones are counted by their
        // stored size.
        if (i < mFirst || !mDecompress) {
            if (!file.seek(file.pos() + entry.size))
                NotValid();
            if (i >= mFirst)
                outputBytes += entry.size;
            continue;
        }
        // Deflated members are inflated without output, so a damaged one throws here before any
        // file is written.
        outputBytes += CopyMember(file, entry.size, nullptr, true, mMaxMemberSize, entry.storedPath);
        // Counting stops once the total is past kMaxExtractedBytes; the partial total is already
        // over it when it reaches CheckTotals.
        if (outputBytes > kMaxExtractedBytes)
            break;
    }
    // members counts only non-empty entries from mFirst to the last parsed line.
    out.CheckTotals(file.fileName(), members, outputBytes);

    if (!file.seek(membersStart))
        throw damaged();
    // The second pass starts again at the first member and now writes.
    for (qint64 i = 0; i < qint64(entries.size()); ++i) {
        const TDirEntry &entry = entries[size_t(i)];
        if (entry.empty)
            continue;
        if (i < mFirst) {
            if (!file.seek(file.pos() + entry.size))
                NotValid();
            continue;
        }
        // Each member is opened in TExtraction before its bytes are copied into it.
        out.Begin(entry.folder, entry.name);
        CopyMember(file, entry.size, &out, mDecompress, mMaxMemberSize, entry.storedPath);
    }
    // Commit's list of names becomes the result.
    return Trim(out.Commit().join(QStringLiteral("\r\n")));
}
