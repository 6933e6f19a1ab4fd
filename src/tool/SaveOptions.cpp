#include "tool/SaveOptions.h"

#include "util/StringUtils.h"

#include <utility>

namespace {

template <typename TValue, size_t N>
bool Lookup(const std::pair<const char *, TValue> (&mTable)[N], const QString &mName, TValue &mValue) {
    for (const auto &entry : mTable)
        if (SameText(mName, QLatin1String(entry.first))) {
            mValue = entry.second;
            return true;
        }
    return false;
}

template <typename TValue>
void TakeNamed(TToolArgs &mArgs, const char *mOption, bool (*mFromName)(const QString &, TValue &),
               TValue &mValue) {
    const QString name = mArgs.TakeOption(QLatin1String(mOption));
    if (name.isNull())
        return;
    if (!mFromName(name, mValue))
        throw EUsage(("unknown name for " + QLatin1String(mOption) + ": " + name).toStdString());
}

} // namespace

bool TiffCompressionFromName(const QString &mName, TTiffCompression &mValue) {
    static const std::pair<const char *, TTiffCompression> table[] = {
        {"LZW", ioTIFF_LZW},         {"CCITT1D", ioTIFF_CCITT1D},   {"G3FAX1D", ioTIFF_G3FAX1D},
        {"G3FAX2D", ioTIFF_G3FAX2D}, {"G4FAX", ioTIFF_G4FAX},       {"JPEG", ioTIFF_JPEG},
        {"PACKBITS", ioTIFF_PACKBITS}, {"DEFLATE", ioTIFF_DEFLATE}, {"UNCOMPRESSED", ioTIFF_UNCOMPRESSED}};
    return Lookup(table, mName, mValue);
}

bool PdfCompressionFromName(const QString &mName, TPdfCompression &mValue) {
    static const std::pair<const char *, TPdfCompression> table[] = {
        {"UNCOMPRESSED", ioPDF_UNCOMPRESSED}, {"RLE", ioPDF_RLE},   {"G4FAX", ioPDF_G4FAX},
        {"G3FAX2D", ioPDF_G3FAX2D},           {"JPEG", ioPDF_JPEG}, {"LZW", ioPDF_LZW}};
    return Lookup(table, mName, mValue);
}

bool PaperSizeFromName(const QString &mName, TPdfPaperSize &mValue) {
    static const std::pair<const char *, TPdfPaperSize> table[] = {
        {"Letter", iepLetter}, {"Legal", iepLegal}, {"Ledger", iepLedger}, {"Tabloid", iepTabloid},
        {"A0", iepA0},         {"A1", iepA1},       {"A2", iepA2},         {"A3", iepA3},
        {"A4", iepA4},         {"A5", iepA5},       {"A6", iepA6},         {"B5", iepB5},
        {"Auto", iepAuto}};
    return Lookup(table, mName, mValue);
}

void ParseSaveOptions(TToolArgs &mArgs, TSaveSettings &mSettings) {
    mSettings.DPI = mArgs.TakeIntOption(QStringLiteral("--dpi"), mSettings.DPI);
    mSettings.JpegQuality = mArgs.TakeIntOption(QStringLiteral("--jpeg-quality"), mSettings.JpegQuality);
    TakeNamed(mArgs, "--tiff-compression", TiffCompressionFromName, mSettings.TiffCompression);
    TakeNamed(mArgs, "--pdf-compression", PdfCompressionFromName, mSettings.PdfCompression);
    TakeNamed(mArgs, "--paper", PaperSizeFromName, mSettings.PdfPaperSize);
}
