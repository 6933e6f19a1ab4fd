// The PDF module's entries for a fuzz target that compiles the module's
// readers in: what the target does not hold stays empty.
#include "imaging/PdfModule.h"

#include "Version.h"

// Every target holds the document loader; only some hold the record reader.
namespace pdfmodule {
bool LoadPdfPages(const QString &mFileName, TPageList &mPages, QString *mReason, const TLoadProgress &mProgress);
__attribute__((weak)) TFileEvidence ReadPdfEvidence(const QString &mFileName, const QByteArray &mBytes);
} // namespace pdfmodule

extern "C" const TPdfModuleEntries *InkvalePdfModuleEntries() {
    static const TPdfModuleEntries entries{cPdfModuleVersion,
                                           INKVALE_VERSION_TEXT,
                                           pdfmodule::LoadPdfPages,
                                           nullptr,
                                           nullptr,
                                           pdfmodule::ReadPdfEvidence,
                                           nullptr,
                                           nullptr};
    return &entries;
}
