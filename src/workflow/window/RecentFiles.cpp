/*
 * Keeps the File menu's list of recent files, newest first, and chooses the command that reopens a
 * file from its extension. Each path is made absolute and cleaned before it is compared or stored,
 * so one file has one entry. Add and Restore both enforce the kRecentFilesMax cap and drop
 * duplicates, and Store writes the list back under keys File1 upward.
 */
#include "workflow/window/RecentFiles.h"

#include "util/StringUtils.h"
#include "workflow/window/MainSettings.h"
#include "workflow/road/PackageFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("RecentFiles");

QString KeyOf(int mIndex) {
    // Indices are 0-based and keys are 1-based: index 0 gives "File1" and index 7 gives "File8".
    return QStringLiteral("File%1").arg(mIndex + 1);
}

// One spelling per file, so the same file is never listed twice.
QString Normalized(const QString &mFile) {
    // A relative name is resolved against the current folder, and ".." and "." steps are folded,
    // so "/a/./b/../c.tif" becomes "/a/c.tif".
    return QDir::cleanPath(QFileInfo(mFile).absoluteFilePath());
}

} // namespace

void TRecentFiles::Add(const QString &mFile) {
    if (Trim(mFile).isEmpty())
        return;
    const QString file = Normalized(mFile);
    // Removing before prepending moves an existing entry to the front instead of listing it twice.
    fFiles.removeAll(file);
    fFiles.prepend(file);
    while (fFiles.size() > kRecentFilesMax)
        fFiles.removeLast();
}

void TRecentFiles::Remove(const QString &mFile) {
    fFiles.removeAll(Normalized(mFile));
}

void TRecentFiles::Restore(const TIniFile &mIni) {
    fFiles.clear();
    for (int i = 0; i < kRecentFilesMax; ++i) {
        const QString file = mIni.ReadString(kSection, KeyOf(i), QString());
        // A hand-edited relative name would depend on the folder the program starts in.
        if (file.isEmpty() || QFileInfo(file).isRelative())
            continue;
        const QString normalized = Normalized(file);
        if (!fFiles.contains(normalized))
            fFiles << normalized;
    }
}

void TRecentFiles::Store(TIniFile &mIni) const {
    // Every key up to the cap is written, and value(i) yields an empty string past the end, so
    // keys left over from a longer list are blanked.
    for (int i = 0; i < kRecentFilesMax; ++i)
        mIni.Write(kSection, KeyOf(i), fFiles.value(i));
}

TCommand OpenCommandFor(const QString &mFile) {
    static const QStringList documents{QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".pdf"),
                                       QStringLiteral(".fax"), QStringLiteral(".g3f"),  QStringLiteral(".g3n"),
                                       QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                       QStringLiteral(".bmp")};
    // The extension is lowercased first, so ".PDF" and ".pdf" open the same way.
    const QString ext = ExtractFileExt(mFile).toLower();
    if (ext == kPackageExt)
        return cmOpenDocumenttoSign;
    if (ext == QStringLiteral(".smp"))
        return cmOpenMapFile;
    if (documents.contains(ext))
        return cmOpenDocument;
    return cmCommandCount;
}
