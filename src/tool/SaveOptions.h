#pragma once

#include "imaging/SaveSettings.h"
#include "tool/ToolCommand.h"

#include <QString>

/// The usage text of the output options, for commands that take them.
#define INKVALE_SAVE_OPTIONS_USAGE                                                                                     \
    "[--dpi N] [--tiff-compression NAME] [--pdf-compression NAME] [--paper NAME] [--jpeg-quality N]"

/// Takes the output options out of `mArgs` and applies them to `mSettings`:
/// --dpi N, --jpeg-quality N, --tiff-compression LZW|CCITT1D|G3FAX1D|G3FAX2D|
/// G4FAX|JPEG|PACKBITS|DEFLATE|UNCOMPRESSED, --pdf-compression UNCOMPRESSED|
/// RLE|G4FAX|G3FAX2D|JPEG|LZW, --paper Letter|Legal|Ledger|Tabloid|A0..A6|B5|
/// Auto; names in any case. Throws EUsage for an unknown name or a bad number.
void ParseSaveOptions(TToolArgs &mArgs, TSaveSettings &mSettings);

/// The compression or paper of a name as the options spell it; false when unknown.
bool TiffCompressionFromName(const QString &mName, TTiffCompression &mValue);
bool PdfCompressionFromName(const QString &mName, TPdfCompression &mValue);
bool PaperSizeFromName(const QString &mName, TPdfPaperSize &mValue);
