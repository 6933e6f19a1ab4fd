// The PDF module's entry point (see PdfModule.h).
#include "imaging/PdfModule.h"
#include "util/CryptoEntries.h"

#include "Version.h"

// Exported with default visibility and C linkage, so the core can find it by this exact name when
// the module is loaded.
extern "C" __attribute__((visibility("default"))) const TPdfModuleEntries *InkvalePdfModuleEntries() {
    // Built once and kept for the whole process, so the returned pointer stays valid; the fields
    // follow TPdfModuleEntries in order, and the version pair lets the core refuse another build.
    static const TPdfModuleEntries entries{
        cPdfModuleVersion,
        INKVALE_VERSION_TEXT,
        &pdfmodule::LoadPdfPages,
        [](TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings, bool mClearSource) {
            // A lambda picks this overload of SaveDocumentPages, which a bare address could not
            // name.
            return pdfmodule::SaveDocumentPages(mPages, mFileName, mSettings, mClearSource);
        },
        [](const TPageList &mPages, const QString &mFileName, const TSaveSettings &mSettings,
           const TPageFinisher &mFinish, const TOutputEvidence *mEvidence) {
            // Likewise picks the overload that takes a finisher and evidence.
            return pdfmodule::SaveDocumentPages(mPages, mFileName, mSettings, mFinish, mEvidence);
        },
        &pdfmodule::ReadPdfEvidence,
        cryptomodule::Entries(),
        networkmodule::Entries(),
    };
    return &entries;
}
