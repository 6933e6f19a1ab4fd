// libcrypto's functions come with the PDF module (util/CryptoEntries.h).
#include "imaging/PdfModule.h"
#include "util/CryptoEntries.h"
#include "util/InkvaleError.h"

const TCryptoEntries &CryptoEntries() {
    const TCryptoEntries *entries = PdfModule().fCrypto;
    if (!entries)
        throw EInkvale(
            QStringLiteral("Inkvale's module %1 holds no cryptography.").arg(QLatin1String(cPdfModuleFileName)));
    return *entries;
}
