/*
 * Draws a made-up lease form with QPainter on an RGB image at 300 DPI, thresholds each page to 1
 * bit and writes all pages through libtiff into one multi-page TIFF. The TIFF goes first to a
 * ".part" file that replaces the target only after every page is written. The matching map is
 * built by loading fixed field boxes, given in inches, into a TSignatureItemsManager over a blank
 * page of the form's size and resolution, then saving it. MakeSampleFolders creates the working
 * folders and writes the form and the map only where those files are missing.
 */
#include "workflow/SampleForm.h"

#include "model/SignatureItemsManager.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>

#include <tiffio.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Every position below is given in inches and turned into pixels at this resolution.
constexpr int kDpi = 300;
constexpr int kWidth = 2550;   // 8.5 in
constexpr int kHeight = 3300;  // 11 in

// Adding 0.5 before truncating rounds to the nearest pixel, so a product such as 0.18 * 300, which
// can land just below 54, still gives 54.
int In(double mInches) { return int(mInches * kDpi + 0.5); }

// The point is the text's baseline, not its top corner. The font is set anew on each call, so
// sizes and weights never carry over from one label to the next.
void Label(QPainter &p, double x, double y, const QString &text, int points = 10, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    p.setFont(f);
    p.drawText(QPoint(In(x), In(y)), text);
}

// The label sits 0.05 in above `y`, and the writing line runs 0.35 in below `y` for `w` inches.
void LineField(QPainter &p, double x, double y, double w, const QString &label) {
    Label(p, x, y - 0.05, label, 8);
    p.drawLine(In(x), In(y + 0.35), In(x + w), In(y + 0.35));
}

// Width and height are rounded on their own, independently of the corner.
void Box(QPainter &p, double x, double y, double w, double h) { p.drawRect(In(x), In(y), In(w), In(h)); }

// The box is a 0.18 in square, with its label placed 0.28 in to the right and its baseline 0.16 in
// down, level with the box.
void CheckBox(QPainter &p, double x, double y, const QString &label) {
    Box(p, x, y, 0.18, 0.18);
    Label(p, x + 0.28, y + 0.16, label, 9);
}

} // namespace

QImage MakeSampleFormPage(int mPage, int mPageCount) {
    QImage rgb(kWidth, kHeight, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    // 300 / 0.0254 = 11811.02, stored as 11811 dots per metre. This is set before the painter is
    // made, so font point sizes are drawn at 300 DPI.
    rgb.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
    rgb.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
    {
        QPainter p(&rgb);
        // The lines are 4 pixels wide, that is 1/75 in.
        p.setPen(QPen(Qt::black, 4));
        Label(p, 0.75, 0.9, QStringLiteral("BRENWICK PROPERTY SERVICES"), 16, true);
        Label(p, 0.75, 1.2, QStringLiteral("Residential Lease Agreement"), 12);
        Label(p, 6.4, 0.9, QStringLiteral("Form RL-7"), 9);
        p.drawLine(In(0.75), In(1.4), In(7.75), In(1.4));
        if (mPage == 0) {
            Label(p, 0.75, 1.85, QStringLiteral("1. Parties"), 11, true);
            LineField(p, 0.75, 2.2, 4.2, QStringLiteral("Tenant name"));
            LineField(p, 5.2, 2.2, 2.55, QStringLiteral("Date of birth"));
            LineField(p, 0.75, 2.9, 7.0, QStringLiteral("Current address"));
            LineField(p, 0.75, 3.6, 3.3, QStringLiteral("Telephone"));
            LineField(p, 4.45, 3.6, 3.3, QStringLiteral("E-mail"));
            Label(p, 0.75, 4.5, QStringLiteral("2. Premises"), 11, true);
            LineField(p, 0.75, 4.85, 7.0, QStringLiteral("Address of the premises"));
            LineField(p, 0.75, 5.55, 2.2, QStringLiteral("Unit"));
            LineField(p, 3.2, 5.55, 2.2, QStringLiteral("Start date"));
            LineField(p, 5.6, 5.55, 2.15, QStringLiteral("Monthly rent"));
            Label(p, 0.75, 6.5, QStringLiteral("3. Included in the rent"), 11, true);
            CheckBox(p, 0.85, 6.75, QStringLiteral("Heating"));
            CheckBox(p, 2.6, 6.75, QStringLiteral("Water"));
            CheckBox(p, 4.35, 6.75, QStringLiteral("Parking"));
            CheckBox(p, 6.1, 6.75, QStringLiteral("Storage"));
            Label(p, 0.75, 7.6, QStringLiteral("Notes"), 8);
            Box(p, 0.75, 7.7, 7.0, 1.6);
        } else {
            // Pages after the first are numbered on from the first page's three sections: page
            // index 1 is "4. Terms" and index 2 is "5. Terms".
            Label(p, 0.75, 1.85, QStringLiteral("%1. Terms").arg(mPage + 3), 11, true);
            // There are nine rules spaced 0.32 in apart from 2.2 in; the last one (i == 8, at 4.76
            // in) stops short at 5.2 in.
            for (int i = 0; i < 9; ++i)
                p.drawLine(In(0.75), In(2.2 + i * 0.32), In(i == 8 ? 5.2 : 7.75), In(2.2 + i * 0.32));
            Label(p, 0.75, 5.6, QStringLiteral("Signatures"), 11, true);
            Box(p, 0.75, 5.8, 3.3, 1.0);
            Box(p, 4.45, 5.8, 3.3, 1.0);
            Label(p, 0.75, 7.05, QStringLiteral("Tenant signature"), 8);
            Label(p, 4.45, 7.05, QStringLiteral("Landlord signature"), 8);
            LineField(p, 0.75, 7.45, 3.3, QStringLiteral("Date"));
            LineField(p, 4.45, 7.45, 3.3, QStringLiteral("Date"));
            CheckBox(p, 0.85, 8.4, QStringLiteral("I have read and accept the terms above"));
        }
        Label(p, 3.7, 10.5, QStringLiteral("Page %1 of %2").arg(mPage + 1).arg(mPageCount), 8);
    }
    // Each pixel turns black or white by threshold, with no dither pattern, so the grey edges of
    // the text become hard edges.
    QImage mono = rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // The 300 DPI resolution is set on the 1-bit image because the TIFF writer reads it from
    // there.
    mono.setDotsPerMeterX(rgb.dotsPerMeterX());
    mono.setDotsPerMeterY(rgb.dotsPerMeterY());
    return mono;
}

void WriteMultiPageTiff(const QString &mFileName, const QList<QImage> &mPages) {
    // Writing to a side file means a failure part-way never leaves a half-written TIFF under the
    // real name.
    const QString temp = mFileName + QStringLiteral(".part");
    TIFF *tif = TIFFOpen(QFile::encodeName(temp).constData(), "w");
    if (!tif)
        throw EInkvale(QStringLiteral("Cannot write %1").arg(mFileName));
    bool ok = true;
    for (int n = 0; n < mPages.size() && ok; ++n) {
        const QImage &page = mPages[n];
        const bool mono = page.format() == QImage::Format_Mono || page.format() == QImage::Format_MonoLSB;
        // Both 1-bit layouts are written as MSB-first Format_Mono. Every other format becomes 3
        // bytes per pixel, matching the three contiguous samples declared below.
        const QImage image = mono ? page.convertToFormat(QImage::Format_Mono) : page.convertToFormat(QImage::Format_RGB888);
        const int w = image.width(), h = image.height();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Dots per metre are whole numbers: give back the whole DPI they came from.
        const auto dpi = [](int mDpm) { return float(std::round(mDpm * 0.0254 * 10) / 10); };
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi(image.dotsPerMeterX()));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi(image.dotsPerMeterY()));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Page numbers are 0-based, paired with the total page count.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(n), uint16_t(mPages.size()));
        if (mono) {
            // Qt's Mono: bit 1 is colour index 1; the sample's table is black, white.
            const bool zeroIsBlack = image.colorCount() < 1 || qGray(image.color(0)) < 128;
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            // For the sample's black-then-white colour table, colour 0 has grey value 0, so bit 0
            // is declared black.
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, zeroIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
            // The whole page is written as one strip.
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        } else {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            // Passing 0 lets libtiff choose the number of rows per strip.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        }
        // The first failed scanline stops this page and, through `ok`, skips its directory and
        // every later page.
        for (int y = 0; y < h && ok; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uchar *>(image.constScanLine(y)), uint32_t(y), 0) >= 0;
        ok = ok && TIFFWriteDirectory(tif);
    }
    // The file is closed on success and on failure alike, before it is renamed or removed.
    TIFFClose(tif);
    // Any old target is removed first, and the result of that removal is ignored (there may be no
    // file to remove). Only the rename decides success; on failure the side file is deleted and
    // the call throws.
    if (!ok || !(QFile::remove(mFileName), QFile::rename(temp, mFileName))) {
        QFile::remove(temp);
        throw EInkvale(QStringLiteral("Cannot write %1").arg(mFileName));
    }
}

void WriteSampleForm(const QString &mFileName, int mPageCount) {
    // Every page is drawn in memory before anything is written.
    QList<QImage> pages;
    for (int i = 0; i < mPageCount; ++i)
        pages << MakeSampleFormPage(i, mPageCount);
    WriteMultiPageTiff(mFileName, pages);
}

namespace {

// One field of the sample map: a 1-based page, a kind, a name and a box in inches. The link
// defaults to empty, and the brush style to clear.
struct TSampleField {
    int fPage;
    TSignObjType fType;
    const char *fName;
    TFloatRect fRect;
    const char *fLink = "";
    TBrushStyle fStyle = bsClear;
};

} // namespace

void WriteSampleMap(const QString &mFileName) {
    // Boxes sit just above the printed lines of the form, in inches.
    const TSampleField fields[] = {
        {1, otText, "TenantName", {0.78, 1.98, 4.9, 2.5}},
        {1, otText, "DateOfBirth", {5.23, 1.98, 7.7, 2.5}},
        {1, otText, "CurrentAddress", {0.78, 2.68, 7.7, 3.2}},
        {1, otText, "Telephone", {0.78, 3.38, 4.0, 3.9}},
        {1, otText, "EMail", {4.48, 3.38, 7.7, 3.9}},
        {1, otText, "PremisesAddress", {0.78, 4.63, 7.7, 5.15}},
        {1, otText, "Unit", {0.78, 5.33, 2.9, 5.85}},
        {1, otText, "StartDate", {3.23, 5.33, 5.35, 5.85}},
        {1, otText, "MonthlyRent", {5.63, 5.33, 7.7, 5.85}},
        {1, otCheckBox, "Heating", {0.85, 6.75, 1.03, 6.93}},
        {1, otCheckBox, "Water", {2.6, 6.75, 2.78, 6.93}},
        {1, otCheckBox, "Parking", {4.35, 6.75, 4.53, 6.93}},
        {1, otCheckBox, "Storage", {6.1, 6.75, 6.28, 6.93}},
        {1, otMemo, "Notes", {0.8, 7.75, 7.7, 9.25}},
        {3, otSignature, "TenantSignature", {0.8, 5.85, 4.0, 6.75}, "TenantSignDate"},
        {3, otSignature, "LandlordSignature", {4.5, 5.85, 7.7, 6.75}, "LandlordSignDate"},
        {3, otText, "TenantSignDate", {0.78, 7.23, 4.0, 7.75}},
        {3, otText, "LandlordSignDate", {4.48, 7.23, 7.7, 7.75}},
        {3, otCheckBox, "AcceptTerms", {0.85, 8.4, 1.03, 8.58}},
    };
    TVectorPage view;
    TPage page;
    // The page is blank and is never drawn on; it gives the view the form's pixel size and 300
    // DPI.
    page.fImage = QImage(kWidth, kHeight, QImage::Format_Mono);
    page.fDpiX = page.fDpiY = kDpi;
    view.SetPage(page);
    TFontSpec font;
    TSignatureItemsManager manager(&view, &font);
    for (const TSampleField &f : fields) {
        auto o = std::make_unique<TSignObject>();
        o->fPage = f.fPage;
        o->fObjType = f.fType;
        o->fName = QString::fromLatin1(f.fName);
        o->fRect = f.fRect;
        o->fLink = QString::fromLatin1(f.fLink);
        o->fBStyle = f.fStyle;
        manager.ObjList().push_back(std::move(o));
    }
    // The fields of the last page make the map know all three pages.
    manager.ListToObjects(3, umEdit);
    // Page 3's fields go back from the view into the list before the list is saved.
    manager.ObjectsToList(3);
    manager.SaveFile(mFileName, QStringLiteral("Residential Lease"));
}

QStringList MakeSampleFolders(const QString &mFolder) {
    const QString base = IncludeTrailingPathDelimiter(mFolder);
    // mkpath also succeeds when the folder already exists; a failure throws naming the folder,
    // before any file is written.
    for (const char *name : {"Map", "Templates", "ToSign", "Signed", "Incomplete"})
        if (!QDir().mkpath(base + QString::fromLatin1(name)))
            throw EInkvale(QStringLiteral("Cannot create the folder %1").arg(base + QString::fromLatin1(name)));
    QStringList written;
    const QString document = base + QStringLiteral("Templates/Lease Agreement.tif");
    // Existing files are kept as they are, so a second call on the same folder returns an empty
    // list.
    if (!FileExists(document)) {
        WriteSampleForm(document, 3);
        written << document;
    }
    const QString map = base + QStringLiteral("Map/Lease.smp");
    if (!FileExists(map)) {
        WriteSampleMap(map);
        written << map;
    }
    return written;
}
