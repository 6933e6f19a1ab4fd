/*
 * Turns print settings into a fixed 86-byte little-endian record and back, and reads or writes
 * that record as a whole file. `ToRecord` writes the fields in one set order, with each bool as a
 * single byte. `FromRecord` reads the same order into a copy and replaces the object only after
 * the size, stream status and value checks all pass.
 */
#include "workflow/window/PrintSettings.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>

#include <cmath>

TPrintSettings TPrintSettings::WindowDefaults() {
    TPrintSettings s;
    s.fMarginTop = s.fMarginLeft = s.fMarginRight = s.fMarginBottom = 0.5;
    s.fSize = 0;
    return s;
}

QByteArray TPrintSettings::ToRecord() const {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Keeps each double at 8 bytes, so the record length matches `kRecordSize`.
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << fMarginTop << fMarginLeft << fMarginRight << fMarginBottom << fPosition << fSize << fWidth << fHeight
        << fGamma << quint8(fPrintThumbnails) << fThumbnailColumns << fThumbnailRows << fThumbnailSpacing
        << fThumbnailStyle << quint8(fThumbnailShowText) << fDlgWidth << fDlgHeight << quint8(fPrintSelected);
    return data;
}

bool TPrintSettings::FromRecord(const QByteArray &mData) {
    // Any other length is rejected before parsing, e.g. a truncated 85-byte file.
    if (mData.size() != kRecordSize)
        return false;
    // Parsed into a copy so that a failed read leaves `*this` untouched.
    TPrintSettings s;
    quint8 thumbs = 0, showText = 0, selected = 0;
    QDataStream in(mData);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    in >> s.fMarginTop >> s.fMarginLeft >> s.fMarginRight >> s.fMarginBottom >> s.fPosition >> s.fSize >> s.fWidth >>
        s.fHeight >> s.fGamma >> thumbs >> s.fThumbnailColumns >> s.fThumbnailRows >> s.fThumbnailSpacing >>
        s.fThumbnailStyle >> showText >> s.fDlgWidth >> s.fDlgHeight >> selected;
    if (in.status() != QDataStream::Ok)
        return false;
    // A damaged record must not give the print dialog absurd margins.
    for (double m : {s.fMarginTop, s.fMarginLeft, s.fMarginRight, s.fMarginBottom})
        if (!std::isfinite(m) || m < 0 || m > 100)
            return false;
    // Both fields are unsigned, so only the upper bounds 8 and 5 need checking.
    if (s.fPosition > 8 || s.fSize > 5)
        return false;
    // Nor sizes, gamma or spacing that are no numbers at all.
    for (double v : {s.fWidth, s.fHeight, s.fGamma, s.fThumbnailSpacing})
        if (!std::isfinite(v))
            return false;
    // Any nonzero byte reads as true.
    s.fPrintThumbnails = thumbs != 0;
    s.fThumbnailShowText = showText != 0;
    s.fPrintSelected = selected != 0;
    *this = s;
    return true;
}

bool TPrintSettings::LoadFromFile(const QString &mFileName) {
    QByteArray data;
    // Short-circuits, so a missing file is never read and the current values stay.
    return FileExists(mFileName) && ReadWholeFile(mFileName, data) && FromRecord(data);
}

bool TPrintSettings::SaveToFile(const QString &mFileName, QString *mReason) const {
    const QString folder = ExtractFilePath(mFileName);
    // A bare file name has an empty folder, and no folder is made for it.
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        if (mReason)
            *mReason = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return false;
    }
    return WriteWholeFile(mFileName, ToRecord(), mReason);
}
