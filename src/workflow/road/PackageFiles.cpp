#include "workflow/road/PackageFiles.h"

#include "package/ExeEmbed.h"
#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/interaction/UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMapExt = QStringLiteral(".smp");
const QString kAnswersExt = QStringLiteral(".ans");
const QString kDocumentExt = QStringLiteral(".tif");
const QString kBackupWarning = QStringLiteral("Cannot save to file backup.");
// Shorter names are no temporary folder of ours: never delete them.
constexpr qsizetype kMinTempDirLength = 10;
// Attempts at a free backup name when others take names at the same time.
constexpr int kBackupAttempts = 20;
constexpr qint64 kCopyBlock = 1024 * 1024;

// Characters no file system of the machines packages travel between takes;
// "=" separates name and size in a package header.
bool IsForbiddenInName(char32_t mCode) {
    if (mCode < 0x20 || (mCode >= 0x7F && mCode < 0xA0))
        return true;
    switch (mCode) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case U'=':
        return true;
    default:
        return false;
    }
}

bool IsDeviceName(const QString &mBase) {
    static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    const QString upper = AsciiUpper(mBase);
    if (kDevices.contains(upper))
        return true;
    return upper.size() == 4 && (upper.startsWith(QStringLiteral("COM")) || upper.startsWith(QStringLiteral("LPT"))) &&
           upper[3] >= u'1' && upper[3] <= u'9';
}

QString ChangeFileExt(const QString &mFileName, const QString &mExt) {
    return ExtractFilePath(mFileName) + ExtractFileNameNoExt(mFileName) + mExt;
}

bool RenameNoReplace(const QByteArray &mFrom, const QByteArray &mTo) {
    if (renameat2(AT_FDCWD, mFrom.constData(), AT_FDCWD, mTo.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (::link(mFrom.constData(), mTo.constData()) != 0)
        return false;
    if (::unlink(mFrom.constData()) != 0) {
        const int saved = errno;
        ::unlink(mTo.constData());
        errno = saved;
        return false;
    }
    return true;
}

// Copies `mFrom` into a new file in the folder of `mTo`, syncs it and renames
// it to `mTo` without replacing anything. True when the copy is in place.
bool CopyIntoPlace(const QString &mFrom, const QString &mTo) {
    const QString temp = CreateTempFileName(ExtractFilePath(mTo), QStringLiteral(".inkvale-backup-"));
    if (temp.isEmpty())
        return false;
    const QByteArray tempName = QFile::encodeName(temp);
    bool ok = false;
    {
        QFile in(mFrom);
        QFile out(temp);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ok = true;
            while (ok) {
                const QByteArray block = in.read(kCopyBlock);
                if (block.isEmpty()) {
                    ok = in.error() == QFileDevice::NoError;
                    break;
                }
                ok = out.write(block) == block.size();
            }
            ok = ok && out.flush() && fsync(out.handle()) == 0;
            struct stat st {};
            if (ok && ::stat(QFile::encodeName(mFrom).constData(), &st) == 0)
                fchmod(out.handle(), st.st_mode & 07777);
        }
    }
    if (ok && RenameNoReplace(tempName, QFile::encodeName(mTo)))
        return true;
    ::unlink(tempName.constData());
    return false;
}

} // namespace

QString FindMatchingMapFile(const QString &mFileName, const QString &mMapFolder) {
    if (Trim(mMapFolder).isEmpty())
        return {};
    const QString document = ExtractFileNameNoExt(mFileName).toLower();
    const QDir folder(mMapFolder);
    const QStringList maps =
        folder.entryList({QStringLiteral("*") + kMapExt}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &map : maps) {
        const QString name = ExtractFileNameNoExt(map).toLower();
        if (!name.isEmpty() && document.startsWith(name))
            return IncludeTrailingPathDelimiter(mMapFolder) + map;
    }
    return {};
}

QString StandInFileName(const QString &mName) {
    QString result;
    for (char32_t code : CodePageStandIn(mName).toUcs4())
        result += IsForbiddenInName(code) ? QStringLiteral("_") : QString::fromUcs4(&code, 1);
    const qsizetype dot = result.indexOf(u'.');
    if (IsDeviceName(dot < 0 ? result : result.left(dot)))
        result.insert(dot < 0 ? result.size() : dot, u'_');
    // Windows drops trailing dots and blanks, which would change the name.
    if (result.endsWith(u'.') || result.endsWith(u' '))
        result += u'_';
    return result;
}

QString DocumentMemberName(const QString &mImageName, bool mDirectMode) {
    QString name = ExtractFileNameNoExt(mImageName);
    if (!mDirectMode && !name.contains(kOverlayMarker))
        name += kOverlayMarker;
    return StandInFileName(name + kDocumentExt);
}

TPackageMembers PackageMembers(const QString &mTempDir, const QString &mImageName, const QString &mMapFileName,
                               bool mDirectMode, const QStringList &mAttachedFiles) {
    const QString folder = IncludeTrailingPathDelimiter(mTempDir);
    TPackageMembers members;
    members.fDocumentPath = folder + DocumentMemberName(mImageName, mDirectMode);
    members.fMapPath = folder + StandInFileName(ExtractFileName(mMapFileName));
    members.fAnswersPath = ChangeFileExt(members.fMapPath, kAnswersExt);
    members.fEntries << members.fAnswersPath << members.fDocumentPath << members.fMapPath << mAttachedFiles;
    return members;
}

TOpenedMembers FindPackageMembers(const QStringList &mFiles) {
    TOpenedMembers found;
    for (const QString &file : mFiles) {
        const QString ext = ExtractFileExt(file);
        if (found.fDocument.isEmpty() && SameText(ext, kDocumentExt))
            found.fDocument = file;
        else if (found.fMap.isEmpty() && SameText(ext, kMapExt))
            found.fMap = file;
        else if (found.fAnswers.isEmpty() && SameText(ext, kAnswersExt))
            found.fAnswers = file;
    }
    return found;
}

QString CreatePackageTempFolder() {
    const QString folder = CreateTempFolder(GetTempFolder(), QStringLiteral("NQX"));
    if (folder.isEmpty())
        throw EInkvale(QStringLiteral("Sorry, cannot create temp file."));
    return folder;
}

void ClearTempFolder(QString &mTempDir) {
    if (mTempDir.size() > kMinTempDirLength && FolderExists(mTempDir)) {
        const QFileInfo info(mTempDir);
        if (info.isSymLink())
            QFile::remove(mTempDir);
        else
            QDir(mTempDir).removeRecursively();
    }
    mTempDir.clear();
}

QString BackupFile(const QString &mFileName, IUserInteraction &mUi) {
    if (Trim(mFileName).isEmpty())
        return {};
    const QString folder = ExtractFilePath(mFileName) + QStringLiteral("backup/");
    if (FileExists(mFileName) && FolderExists(folder)) {
        const QByteArray from = QFile::encodeName(mFileName);
        for (int attempt = 0; attempt < kBackupAttempts; ++attempt) {
            const QString target = UniqueFileName(folder + ExtractFileName(mFileName), QStringLiteral("_"), 0);
            if (RenameNoReplace(from, QFile::encodeName(target)))
                return target;
            if (errno == EEXIST)
                continue; // the name was taken meanwhile: number on
            if (errno != EXDEV)
                break;
            if (CopyIntoPlace(mFileName, target)) {
                if (::unlink(from.constData()) == 0)
                    return target;
                // The package cannot leave its folder: one copy only, where it was.
                QFile::remove(target);
                break;
            }
            if (!FileExists(target))
                break; // not a name taken meanwhile: the copy itself failed
        }
    }
    mUi.ShowWarning(kBackupWarning);
    return {};
}

TStartupArguments ParseStartupArguments(const QStringList &mArguments) {
    TStartupArguments result;
    result.fExitAfterSign = !FindParam(mArguments, QStringLiteral("-x"), true).isEmpty();
    if (mArguments.size() < 2)
        return result;
    const QString first = Trim(mArguments[1]);
    if (!FileExists(first))
        return result;
    result.fFileName = QFileInfo(first).absoluteFilePath();
    result.fIsPackage = SameText(ExtractFileExt(first), kPackageExt);
    return result;
}

bool HasStartupData(const QString &mExeName) {
    return HasEmbeddedFiles(kEmbedSearchSize, mExeName);
}

TEmbeddedStart UnpackStartupData(const QString &mExeName) {
    TEmbeddedStart start;
    start.fTempExeDir = CreatePackageTempFolder();
    try {
        const QString written =
            ExtractEmbeddedFiles(0, 9999, start.fTempExeDir, false, false, kEmbedSearchSize, mExeName);
        for (const QString &file : written.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (!FileExists(file))
                continue;
            if (SameText(ExtractFileExt(file), kDocumentExt))
                start.fDocument = file;
            else if (SameText(ExtractFileExt(file), kMapExt))
                start.fMap = file;
        }
        if (start.fDocument.isEmpty() || start.fMap.isEmpty())
            throw EInkvale(QStringLiteral("Sorry, cannot find file."));
    } catch (...) {
        ClearTempFolder(start.fTempExeDir);
        throw;
    }
    return start;
}
