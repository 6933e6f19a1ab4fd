#pragma once

#include <QByteArray>
#include <QString>

/// How pages go onto paper, carried from one run to the next in
/// Inkvale_Printer.ini. The file is a fixed record of 86 bytes, little-endian,
/// fields in declaration order (8-byte floats, 1-byte flags and enumerations,
/// 4-byte integers), so it is not a text file in spite of its name.
struct TPrintSettings {
    double fMarginTop = 1.0; // inches
    double fMarginLeft = 1.0;
    double fMarginRight = 1.0;
    double fMarginBottom = 1.0;
    quint8 fPosition = 4; // 0 top left ... 4 centre ... 8 bottom right
    quint8 fSize = 1;     // 0 normal, 1 fit, 2 stretch, 3 fill, 4 specified, 5 multiple
    double fWidth = -1.0; // inches, for size 4
    double fHeight = -1.0;
    double fGamma = 1.0;
    bool fPrintThumbnails = false;
    qint32 fThumbnailColumns = 4;
    qint32 fThumbnailRows = 5;
    double fThumbnailSpacing = 0.1;
    quint8 fThumbnailStyle = 1;
    bool fThumbnailShowText = true;
    qint32 fDlgWidth = 0; // 0: the dialog's own size
    qint32 fDlgHeight = 0;
    bool fPrintSelected = false;

    static constexpr int kRecordSize = 86;

    /// What the main window starts with before a saved record is read:
    /// half-inch margins and the image at its own size.
    static TPrintSettings WindowDefaults();

    QByteArray ToRecord() const;
    /// Reads a record; false (and nothing changed) when `mData` is not one.
    bool FromRecord(const QByteArray &mData);

    /// Loads the file; false when it is missing or not a record.
    bool LoadFromFile(const QString &mFileName);
    /// Writes the file through a temporary file beside it; false on failure,
    /// with the reason for the user in `mReason`.
    bool SaveToFile(const QString &mFileName, QString *mReason = nullptr) const;

    bool operator==(const TPrintSettings &) const = default;
};
