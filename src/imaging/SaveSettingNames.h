#pragma once

#include "imaging/SaveSettings.h"

#include <QString>

#include <optional>

// The names of the output settings as the setup wizard shows and reads them,
// exact case. The command line has its own, more lenient reading on top.

/// "LZW", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX" or "JPEG"; empty for a
/// compression without a name here.
QString TiffCompressionName(TTiffCompression mValue);
/// "RLE", "G4FAX", "G3FAX2D", "JPEG" or "LZW"; empty for any other.
QString PdfCompressionName(TPdfCompression mValue);
/// "Letter", "Legal" or "Ledger"; empty for any other.
QString PaperSizeName(TPdfPaperSize mValue);

/// The value named exactly `mName`; none for any other text. JPEG is shown
/// for a TIFF but not offered, so it is not read back.
std::optional<TTiffCompression> TiffCompressionNamed(const QString &mName);
std::optional<TPdfCompression> PdfCompressionNamed(const QString &mName);
std::optional<TPdfPaperSize> PaperSizeNamed(const QString &mName);
