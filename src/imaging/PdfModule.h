#pragma once

#include "imaging/OutputEvidence.h"
#include "imaging/PageList.h"
#include "imaging/PageWriter.h"
#include "imaging/SaveSettings.h"

#include <QByteArray>
#include <QString>

// The PDF module: reading and writing PDFs (and the writers that share their
// pipeline) with Poppler and qpdf, built as a library of its own
// (libinkvale-pdf.so) that the programs load when they first need it. Those
// two libraries and theirs are a fifth of what the window's start costs, and
// an idle window needs neither. libcrypto and Qt Network come with it for the
// same reason (util/CryptoEntries.h, workflow/update/UpdateFetcher.h).
//
// The core calls the module through the functions of PdfRasteriser.h,
// PageWriter.h and OutputEvidence.h; the module's side of each is here, under
// its own names, so the two never stand in for each other.

struct TCryptoEntries;
struct TNetworkEntries;

namespace pdfmodule {
bool LoadPdfPages(const QString &mFileName, TPageList &mPages, QString *mReason, const TLoadProgress &mProgress);
bool SaveDocumentPages(TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings, bool mClearSource);
bool SaveDocumentPages(const TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings,
                       const TPageFinisher &mFinish, const TOutputEvidence *mEvidence);
TFileEvidence ReadPdfEvidence(const QString &mFileName, const QByteArray &mBytes);
} // namespace pdfmodule

/// What the module offers, as the module hands it over.
struct TPdfModuleEntries {
    /// cPdfModuleVersion and the program version of the module's build: a
    /// module of another build is refused, not called with other types.
    int fVersion;
    const char *fProgramVersion;
    bool (*fLoadPdfPages)(const QString &, TPageList &, QString *, const TLoadProgress &);
    bool (*fSavePages)(TPageList &, const QString &, const TSaveSettings &, bool);
    bool (*fSaveFinishedPages)(const TPageList &, const QString &, const TSaveSettings &, const TPageFinisher &,
                               const TOutputEvidence *);
    TFileEvidence (*fReadPdfEvidence)(const QString &, const QByteArray &);
    /// Hashing, signatures and seals (util/CryptoEntries.h).
    const TCryptoEntries *fCrypto;
    /// The update's transfers (workflow/update/UpdateFetcher.h).
    const TNetworkEntries *fNetwork;
};

namespace networkmodule {
/// The module's side of the update's transfers (workflow/update/UpdateFetcher.cpp).
const TNetworkEntries *Entries();
} // namespace networkmodule

/// Changes with every change of TPdfModuleEntries or of a type it passes.
constexpr int cPdfModuleVersion = 4;

/// The module's one exported entry point.
extern "C" const TPdfModuleEntries *InkvalePdfModuleEntries();

/// The file name of the module.
inline constexpr const char *cPdfModuleFileName = "libinkvale-pdf.so";

/// The module's entries: linked into the program, or loaded on the first call
/// from beside the program or from ../lib/inkvale/modules. Raises EInkvale saying
/// what is missing when it cannot be loaded.
const TPdfModuleEntries &PdfModule();
