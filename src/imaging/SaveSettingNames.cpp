/*
 * Maps the TIFF compression, PDF compression and paper size settings to fixed Latin-1 names and
 * back, through one lookup table per setting that two shared templates search in order. Matching
 * is exact and case-sensitive. A value or name missing from its table gives an empty string or an
 * empty optional.
 */
#include "imaging/SaveSettingNames.h"

#include <utility>

namespace {

// Searched from the front, so the first pair holding a value or name wins.
const std::pair<TTiffCompression, const char *> kTiffNames[] = {
    {ioTIFF_CCITT1D, "CCITT1D"}, {ioTIFF_G3FAX1D, "G3FAX1D"}, {ioTIFF_G3FAX2D, "G3FAX2D"},
    {ioTIFF_G4FAX, "G4FAX"},     {ioTIFF_LZW, "LZW"},         {ioTIFF_JPEG, "JPEG"}};
const std::pair<TPdfCompression, const char *> kPdfNames[] = {
    {ioPDF_RLE, "RLE"}, {ioPDF_G4FAX, "G4FAX"}, {ioPDF_G3FAX2D, "G3FAX2D"}, {ioPDF_JPEG, "JPEG"}, {ioPDF_LZW, "LZW"}};
const std::pair<TPdfPaperSize, const char *> kPaperNames[] = {
    {iepLetter, "Letter"}, {iepLegal, "Legal"}, {iepLedger, "Ledger"}};

// The array reference lets N be deduced from each table, so NameOf(kPdfNames, ioPDF_LZW) walks
// five pairs and returns "LZW".
template <typename TValue, size_t N> QString NameOf(const std::pair<TValue, const char *> (&mTable)[N], TValue mValue) {
    for (const auto &[value, name] : mTable)
        if (value == mValue)
            return QString::fromLatin1(name);
    return QString();
}

template <typename TValue, size_t N>
std::optional<TValue> Named(const std::pair<TValue, const char *> (&mTable)[N], const QString &mName) {
    for (const auto &[value, name] : mTable)
        if (mName == QLatin1String(name))
            return value;
    return std::nullopt;
}

} // namespace

QString TiffCompressionName(TTiffCompression mValue) {
    return NameOf(kTiffNames, mValue);
}
QString PdfCompressionName(TPdfCompression mValue) {
    return NameOf(kPdfNames, mValue);
}
QString PaperSizeName(TPdfPaperSize mValue) {
    return NameOf(kPaperNames, mValue);
}

// TiffCompressionName(ioTIFF_JPEG) still gives "JPEG", so only this direction drops it.
std::optional<TTiffCompression> TiffCompressionNamed(const QString &mName) {
    if (mName == QLatin1String("JPEG"))
        return std::nullopt; // shown, never chosen: read back as any unknown name
    return Named(kTiffNames, mName);
}
std::optional<TPdfCompression> PdfCompressionNamed(const QString &mName) {
    return Named(kPdfNames, mName);
}
std::optional<TPdfPaperSize> PaperSizeNamed(const QString &mName) {
    return Named(kPaperNames, mName);
}
