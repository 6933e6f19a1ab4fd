/*
 * Turns the tool's output options into save settings. ParseSaveOptions reads --dpi and
 * --jpeg-quality as numbers and passes the three named options through the matching FromName
 * function. Each FromName function first tries the names that the shared name function gives for
 * every enum value from 0 up to its counted end, compared with SameText, and then a small table of
 * extra spellings. An unknown name becomes an EUsage that names the option and the bad text.
 */
#include "tool/SaveOptions.h"

#include "imaging/SaveSettingNames.h"
#include "util/StringUtils.h"

#include <utility>

namespace {

// Linear scan where the first matching entry wins; mValue is left untouched when nothing matches.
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
void TakeNamed(TToolArgs &mArgs, const char *mOption, bool (*mFromName)(const QString &, TValue &), TValue &mValue) {
    const QString name = mArgs.TakeOption(QLatin1String(mOption));
    // A null result means the option was not given, so the current setting stays as it was.
    if (name.isNull())
        return;
    if (!mFromName(name, mValue))
        throw EUsage(("unknown name for " + QLatin1String(mOption) + ": " + name).toStdString());
}

} // namespace

// The names the setup form shows, in any case, and a few more for scripts.
template <typename TValue, size_t N>
bool LookupShared(QString (*mNameOf)(TValue), int mCount, const std::pair<const char *, TValue> (&mExtra)[N],
                  const QString &mName, TValue &mValue) {
    // Values whose shared name is empty are skipped, so they can only be matched through the extra
    // table.
    for (int v = 0; v < mCount; ++v) {
        const QString shared = mNameOf(TValue(v));
        if (!shared.isEmpty() && SameText(mName, shared)) {
            // TValue(v) assumes the enum values run without gaps from 0 to mCount - 1.
            mValue = TValue(v);
            return true;
        }
    }
    return Lookup(mExtra, mName, mValue);
}

bool TiffCompressionFromName(const QString &mName, TTiffCompression &mValue) {
    static const std::pair<const char *, TTiffCompression> extra[] = {
        {"PACKBITS", ioTIFF_PACKBITS}, {"DEFLATE", ioTIFF_DEFLATE}, {"UNCOMPRESSED", ioTIFF_UNCOMPRESSED}};
    // The count is ioTIFF_UNKNOWN + 1, so the loop covers every value up to and including
    // ioTIFF_UNKNOWN.
    return LookupShared(TiffCompressionName, ioTIFF_UNKNOWN + 1, extra, mName, mValue);
}

bool PdfCompressionFromName(const QString &mName, TPdfCompression &mValue) {
    static const std::pair<const char *, TPdfCompression> extra[] = {{"UNCOMPRESSED", ioPDF_UNCOMPRESSED}};
    return LookupShared(PdfCompressionName, ioPDF_LZW + 1, extra, mName, mValue);
}

bool PaperSizeFromName(const QString &mName, TPdfPaperSize &mValue) {
    static const std::pair<const char *, TPdfPaperSize> extra[] = {
        {"Tabloid", iepTabloid}, {"A0", iepA0}, {"A1", iepA1}, {"A2", iepA2}, {"A3", iepA3},
        {"A4", iepA4},           {"A5", iepA5}, {"A6", iepA6}, {"B5", iepB5}, {"Auto", iepAuto}};
    return LookupShared(PaperSizeName, iepUnknown + 1, extra, mName, mValue);
}

void ParseSaveOptions(TToolArgs &mArgs, TSaveSettings &mSettings) {
    // The current value is passed as the default, so an absent option keeps it.
    mSettings.DPI = mArgs.TakeIntOption(QStringLiteral("--dpi"), mSettings.DPI);
    mSettings.JpegQuality = mArgs.TakeIntOption(QStringLiteral("--jpeg-quality"), mSettings.JpegQuality);
    TakeNamed(mArgs, "--tiff-compression", TiffCompressionFromName, mSettings.TiffCompression);
    TakeNamed(mArgs, "--pdf-compression", PdfCompressionFromName, mSettings.PdfCompression);
    TakeNamed(mArgs, "--paper", PaperSizeFromName, mSettings.PdfPaperSize);
}
