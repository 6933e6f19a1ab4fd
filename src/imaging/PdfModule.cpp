// The core's side of the PDF module (see PdfModule.h): finding and loading it,
// and the functions that call into it.
#include "imaging/PdfModule.h"

#include "imaging/PdfRasteriser.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/RunFolders.h"

#include "Version.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <vector>
#include <climits>
#include <mutex>

// Present when the module is compiled into the program (the fuzz targets);
// otherwise it is loaded.
#pragma weak InkvalePdfModuleEntries

namespace {

// The folder of the running program, from the kernel (no application object
// is needed).
QString ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    return QFileInfo(QFile::decodeName(QByteArray(path, int(length)))).absolutePath();
}

// The folders the dynamic loader searches for the program's libraries (its
// run path first). Asked for here and the module loaded by its full path:
// a loader that stands in for dlopen (the address sanitiser's) would search
// for the caller it is, not for the program.
QStringList LibraryFolders() {
    void *self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::vector<char> buffer(size.dls_size);
    auto *info = reinterpret_cast<Dl_serinfo *>(buffer.data());
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(self, RTLD_DI_SERINFO, info) != 0)
        return {};
    QStringList folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders << QFile::decodeName(info->dls_serpath[i].dls_name);
    return folders;
}

const TPdfModuleEntries *LoadModule(QString &mProblem) {
    if (InkvalePdfModuleEntries)
        return InkvalePdfModuleEntries();
    // Beside the program (the build tree), where the package puts it, then in
    // the library folders (a build's own programs find it through their run
    // path).
    const QString folder = ProgramFolder();
    QStringList folders;
    if (!folder.isEmpty())
        folders << folder << folder + QStringLiteral("/../lib/inkvale/modules");
    folders << LibraryFolders();
    QStringList candidates;
    for (const QString &f : folders)
        candidates << f + u'/' + QLatin1String(cPdfModuleFileName);
    void *module = nullptr;
    for (const QString &candidate : candidates) {
        // A path that is not there is skipped quietly; a file that is there
        // and cannot be loaded is the problem to report.
        if (!QFile::exists(candidate))
            continue;
        module = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (module)
            break;
        if (mProblem.isEmpty())
            mProblem = QString::fromLocal8Bit(dlerror());
    }
    if (!module) {
        if (mProblem.isEmpty())
            mProblem = QStringLiteral("%1 was not found beside the program or in ../lib/inkvale/modules.")
                           .arg(QLatin1String(cPdfModuleFileName));
        return nullptr;
    }
    using TEntriesFunction = const TPdfModuleEntries *(*)();
    auto entries = reinterpret_cast<TEntriesFunction>(dlsym(module, "InkvalePdfModuleEntries"));
    if (!entries) {
        mProblem = QStringLiteral("%1 is not Inkvale's PDF module.").arg(QLatin1String(cPdfModuleFileName));
        return nullptr;
    }
    // Never unloaded: pages it made keep pointing into it.
    return entries();
}

std::atomic<int> gRenderDpi{cPdfRenderDpi};

// Scratch folders are "inkvale-temp-<pid>-<PDF name>": the "inkvale-temp-"
// prefix lets the TEMP rule of folder deletion remove them even where the
// temporary folder's path says nothing of TEMP, and the process id tells a
// later run that the folder's owner was killed before it could remove it.
const QString kScratchPrefix = QStringLiteral("inkvale-temp-");

} // namespace

const TPdfModuleEntries &PdfModule() {
    static QString problem;
    static const TPdfModuleEntries *const entries = [] {
        const TPdfModuleEntries *loaded = LoadModule(problem);
        if (loaded &&
            (loaded->fVersion != cPdfModuleVersion || qstrcmp(loaded->fProgramVersion, INKVALE_VERSION_TEXT) != 0)) {
            problem = QStringLiteral("%1 belongs to another build of Inkvale.").arg(QLatin1String(cPdfModuleFileName));
            loaded = nullptr;
        }
        return loaded;
    }();
    if (!entries)
        throw EInkvale(QStringLiteral("Inkvale's PDF support cannot be loaded: %1").arg(problem));
    return *entries;
}

int PdfRenderDpi() {
    return gRenderDpi;
}

void SetPdfRenderDpi(int mDpi) {
    gRenderDpi = mDpi > 0 ? mDpi : cPdfRenderDpi;
}

void RemoveStaleScratchFolders() {
    for (const QString &folder : FoldersOfEndedRuns(kScratchPrefix))
        DeleteFolder(folder, true);
}

bool LoadPdfPages(const QString &mFileName, TPageList &mPages, QString *mReason, const TLoadProgress &mProgress) {
    return PdfModule().fLoadPdfPages(mFileName, mPages, mReason, mProgress);
}

bool SaveDocumentPages(TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings, bool mClearSource) {
    return PdfModule().fSavePages(mPages, mFileName, mSettings, mClearSource);
}

bool SaveDocumentPages(const TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings,
                       const TPageFinisher &mFinish, const TOutputEvidence *mEvidence) {
    return PdfModule().fSaveFinishedPages(mPages, mFileName, mSettings, mFinish, mEvidence);
}

TFileEvidence ReadPdfEvidence(const QString &mFileName, const QByteArray &mBytes) {
    return PdfModule().fReadPdfEvidence(mFileName, mBytes);
}
