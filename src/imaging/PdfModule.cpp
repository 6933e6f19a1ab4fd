// The core's side of the PDF module (see PdfModule.h): finding and loading it,
// and the functions that call into it.
#include "imaging/PdfModule.h"

#include "imaging/PdfRasteriser.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/ProgramModules.h"
#include "util/RunFolders.h"

#include "Version.h"

#include <atomic>
#include <mutex>

// Present when the module is compiled into the program (the fuzz targets);
// otherwise it is loaded.
#pragma weak InkvalePdfModuleEntries

namespace {

const TPdfModuleEntries *LoadModule(QString &mProblem) {
    if (InkvalePdfModuleEntries)
        return InkvalePdfModuleEntries();
    using TEntriesFunction = const TPdfModuleEntries *(*)();
    auto entries =
        reinterpret_cast<TEntriesFunction>(ProgramModuleEntry(cPdfModuleFileName, "InkvalePdfModuleEntries", mProblem));
    // Never unloaded: pages it made keep pointing into it.
    return entries ? entries() : nullptr;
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
