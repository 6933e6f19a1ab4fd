/*
 * Draws a three-page sample lease form and writes it out together with its signature map, an
 * answers file and the working folders. Page drawing and the map both read the kLayout table, so
 * each field's printed line or box and its map rectangle use the same inches. kGlobals adds
 * whole-document fields whose names repeat on the pages. MakeSampleFormPage paints a greyscale
 * page marked 300 DPI and thresholds it to 1 bit, and WriteMultiPageTiff saves such pages through
 * the page writer. MakeSampleFolders creates the folders first, then writes each file that is
 * missing, or every file when forced.
 */
#include "workflow/sample/SampleForm.h"

#include "imaging/PageWriter.h"
#include "model/NameValueList.h"
#include "model/SignatureItemsManager.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int kDpi = 300;
constexpr int kWidth = 2550;  // 8.5 in
constexpr int kHeight = 3300; // 11 in
// Pages of the sample form and of the map that WriteSampleMap writes.
constexpr int kSamplePages = 3;

/// How a field shows on paper: a writing line under it, a box on its edges,
/// or a frame a little outside it (so a memo's text keeps off the frame).
enum TShape { shLine, shBox, shFrame };

// Inches added around a frame on every side: the Notes frame, given as 0.8, 7.3, 6.9 x 1.4, is
// drawn at 0.75, 7.25, 7.0 x 1.5.
constexpr double kFrameGap = 0.05;
/// Where a field's printed label stands.
enum TLabelAt { laAbove, laBelow, laLeft, laRight };

/// One field of the sample: where it is printed and what the map says of it.
/// Inches from the top-left corner of the page; pages 1-based.
struct TLayoutField {
    // 1-based; MakeSampleFormPage matches it against mPage + 1.
    int fPage;
    TSignObjType fType;
    const char *fName;
    const char *fLabel;
    double fLeft, fTop, fWidth, fHeight;
    TShape fShape;
    TLabelAt fLabelAt;
    // Name of another layout field, the date line a signature stamps; empty for none.
    const char *fLink = "";
    const char *fSelections = "";
    // Non-zero puts fields in one group: the three payment boxes on page 2 share group 1.
    int fGroupID = 0;
};

constexpr double kLineH = 0.22; // one-line text fields: 10-point text just above the line
constexpr double kTick = 0.18;  // check boxes

// clang-format off
const TLayoutField kLayout[] = {
    // Page 1: parties, premises, what the rent includes, notes.
    {1, otText, "Landlord", "Landlord", 0.75, 1.95, 7.0, kLineH, shLine, laAbove},
    {1, otText, "TenantName", "Tenant name", 0.75, 2.55, 4.45, kLineH, shLine, laAbove},
    {1, otText, "DateOfBirth", "Date of birth", 5.45, 2.55, 2.3, kLineH, shLine, laAbove},
    {1, otText, "CurrentAddress", "Current address", 0.75, 3.15, 7.0, kLineH, shLine, laAbove},
    {1, otText, "Telephone", "Telephone", 0.75, 3.75, 3.3, kLineH, shLine, laAbove},
    {1, otText, "EMail", "E-mail", 4.45, 3.75, 3.3, kLineH, shLine, laAbove},
    {1, otText, "PremisesAddress", "Address of the premises", 0.75, 4.75, 7.0, kLineH, shLine, laAbove},
    {1, otText, "Unit", "Unit", 0.75, 5.35, 1.6, kLineH, shLine, laAbove},
    {1, otText, "StartDate", "Start date", 2.6, 5.35, 1.6, kLineH, shLine, laAbove},
    {1, otText, "MonthlyRent", "Monthly rent", 4.45, 5.35, 1.5, kLineH, shLine, laAbove},
    {1, otText, "Deposit", "Deposit", 6.2, 5.35, 1.55, kLineH, shLine, laAbove},
    {1, otCheckBox, "Heating", "Heating", 0.85, 6.3, kTick, kTick, shBox, laRight},
    {1, otCheckBox, "Water", "Water", 2.6, 6.3, kTick, kTick, shBox, laRight},
    {1, otCheckBox, "Parking", "Parking space", 4.35, 6.3, kTick, kTick, shBox, laRight},
    {1, otCheckBox, "Storage", "Storage room", 6.1, 6.3, kTick, kTick, shBox, laRight},
    {1, otMemo, "Notes", "Special conditions", 0.8, 7.3, 6.9, 1.4, shFrame, laAbove},
    // Page 2: terms, payment (one of three), pets and smoking, initials.
    {2, otCheckBox, "PayByTransfer", "Bank transfer", 0.85, 4.95, kTick, kTick, shBox, laRight, "", "", 1},
    {2, otCheckBox, "PayByCheque", "Cheque", 2.85, 4.95, kTick, kTick, shBox, laRight, "", "", 1},
    {2, otCheckBox, "PayInCash", "Cash at the office", 4.85, 4.95, kTick, kTick, shBox, laRight, "", "", 1},
    {2, otText, "RentDueDay", "Rent is due on day of the month", 0.75, 5.6, 2.4, kLineH, shLine, laAbove},
    {2, otCheckBox, "PetsAllowed", "Pets are allowed", 0.85, 6.65, kTick, kTick, shBox, laRight},
    {2, otCheckBox, "SmokingAllowed", "Smoking is allowed", 3.85, 6.65, kTick, kTick, shBox, laRight},
    {2, otSignature, "TenantInitials", "Tenant initials", 6.35, 9.3, 1.4, 0.55, shBox, laLeft},
    // Page 3: signatures, each stamping its date line, names in print.
    {3, otSignature, "TenantSignature", "Tenant signature", 0.75, 3.0, 3.3, 0.65, shLine, laBelow, "TenantSignDate"},
    {3, otSignature, "LandlordSignature", "Signed for the landlord", 4.45, 3.0, 3.3, 0.65, shLine, laBelow,
     "LandlordSignDate"},
    {3, otText, "TenantSignDate", "Date", 0.75, 4.3, 3.3, kLineH, shLine, laAbove},
    {3, otText, "LandlordSignDate", "Date", 4.45, 4.3, 3.3, kLineH, shLine, laAbove},
    {3, otText, "TenantName", "Tenant name (print)", 0.75, 4.95, 3.3, kLineH, shLine, laAbove},
    {3, otHistory, "AgentName", "Agent name (print)", 4.45, 4.95, 3.3, kLineH, shLine, laAbove},
    {3, otCheckBox, "CopyReceived", "The tenant has received a copy of this agreement", 0.85, 5.75, kTick, kTick,
     shBox, laRight},
};
// clang-format on

/// Fields of the whole document (page 0): asked once in global entry, their
/// answers show in the page fields of the same name.
struct TGlobalField {
    TSignObjType fType;
    const char *fName;
    const char *fSelections;
};

// Each name here also appears in kLayout (Landlord and MonthlyRent on page 1, AgentName on page
// 3), and that shared name is what links a global answer to the page fields.
const TGlobalField kGlobals[] = {
    {otText, "Landlord", "Brenwick Property Services^Brenwick Homes Ltd"},
    {otText, "MonthlyRent", ""},
    {otHistory, "AgentName", ""},
};

// Drawn word-wrapped into a 7 x 2.6 inch box on page 2; clause 5.7 refers to the check boxes on
// page 1.
const char *const kTerms =
    "5.1  The Tenant shall pay the rent in advance on the day of each month given below, without any deduction.\n"
    "5.2  The deposit is held by the Landlord for the whole term and is returned within thirty days after the "
    "end of the tenancy, less any sum needed to make good damage beyond fair wear and tear.\n"
    "5.3  The Tenant shall keep the premises clean and in good repair, report any defect without delay and "
    "allow the Landlord access for inspection and repairs on twenty-four hours' notice.\n"
    "5.4  The Tenant shall not sublet the premises or any part of them without the Landlord's written consent.\n"
    "5.5  The Tenant shall not cause a nuisance to neighbours and shall follow the house rules displayed in the "
    "building.\n"
    "5.6  Either party may end this agreement after the first six months by giving two full months' notice in "
    "writing.\n"
    "5.7  Costs of electricity, telephone and internet are paid by the Tenant unless ticked on page 1.\n"
    "5.8  The Tenant shall insure his or her own belongings; the Landlord insures the building only.\n"
    "5.9  Any change to this agreement is valid only when made in writing and signed by both parties.";

// Inches to whole pixels at 300 DPI, rounded to nearest: 0.75 gives 225 and kLineH 0.22 gives 66.
int In(double mInches) {
    return int(std::lround(mInches * kDpi));
}

QFont FormFont(double mPoints, bool mBold = false) {
    // Point sizes are turned into pixels by the painter's device, which MakeSampleFormPage marks
    // 300 DPI, so 10 points is about 42 pixels.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(mPoints);
    font.setBold(mBold);
    return font;
}

// x and y are inches; y is the text baseline, so a label above a field has its baseline 0.04 in
// over the field's top.
void Text(QPainter &p, double x, double y, const QString &text, double points, bool bold = false) {
    p.setFont(FormFont(points, bold));
    p.drawText(QPointF(x * kDpi, y * kDpi), text);
}

void DrawField(QPainter &p, const TLayoutField &f) {
    const QString label = QString::fromUtf8(f.fLabel);
    const double right = f.fLeft + f.fWidth, bottom = f.fTop + f.fHeight;
    // A line runs along the field's bottom edge; a box is the field's own rectangle.
    if (f.fShape == shLine)
        p.drawLine(In(f.fLeft), In(bottom), In(right), In(bottom));
    else if (f.fShape == shBox)
        p.drawRect(In(f.fLeft), In(f.fTop), In(f.fWidth), In(f.fHeight));
    else
        p.drawRect(In(f.fLeft - kFrameGap), In(f.fTop - kFrameGap), In(f.fWidth + 2 * kFrameGap),
                   In(f.fHeight + 2 * kFrameGap));
    // A framed field's label goes above the frame, not inside it.
    const double labelTop = f.fShape == shFrame ? f.fTop - kFrameGap : f.fTop;
    // Check-box labels are 9 point; every other label is 7.5.
    const double points = f.fType == otCheckBox ? 9 : 7.5;
    switch (f.fLabelAt) {
    case laAbove:
        Text(p, f.fLeft, labelTop - 0.04, label, points);
        break;
    case laBelow:
        Text(p, f.fLeft, bottom + 0.17, label, points);
        break;
    case laRight:
        // The baseline sits 0.05 in below the box's middle so the letters stand level with the
        // box.
        Text(p, right + 0.1, f.fTop + f.fHeight / 2 + 0.05, label, points);
        break;
    case laLeft: {
        // The label's width in pixels on this 300-DPI image, turned into inches, so that the label
        // ends 0.12 in left of the field.
        const double width = QFontMetricsF(FormFont(points), p.device()).horizontalAdvance(label) / kDpi;
        Text(p, f.fLeft - 0.12 - width, f.fTop + f.fHeight / 2 + 0.04, label, points);
        break;
    }
    }
}

/// A scanner's dust: a few hundred specks, the same on every run.
void AddScanNoise(QPainter &p, int mPage) {
    // Seeded only from the page number, so each page gets the same specks on every run: page 0
    // uses 7919, page 1 uses 15838.
    std::mt19937 random(7919u * unsigned(mPage + 1));
    // Positions stop 4 pixels short of the edges, so a speck of at most 3 x 3 stays on the page.
    std::uniform_int_distribution<int> x(0, kWidth - 4), y(0, kHeight - 4), size(1, 3);
    for (int i = 0; i < 300; ++i)
        p.fillRect(x(random), y(random), size(random), size(random), Qt::black);
}

} // namespace

QImage MakeSampleFormPage(int mPage, int mPageCount) {
    QImage grey(kWidth, kHeight, QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    // 300 / 0.0254 = 11811.02 dots per metre, stored as 11811. It is set before the painter starts
    // so that point sizes and the label widths in DrawField work at 300 DPI.
    const int dpm = int(std::lround(kDpi / 0.0254));
    grey.setDotsPerMeterX(dpm);
    grey.setDotsPerMeterY(dpm);
    {
        // The painter lives in this block so that painting has ended before the image is converted
        // below.
        QPainter p(&grey);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // A 6-pixel pen for the heading rule, then 3 pixels for every field outline and box.
        p.setPen(QPen(Qt::black, 6));
        Text(p, 0.75, 0.85, QStringLiteral("BRENWICK PROPERTY SERVICES"), 15, true);
        Text(p, 0.75, 1.15, QStringLiteral("Residential Lease Agreement"), 12);
        Text(p, 6.45, 0.85, QStringLiteral("Form RL-7 (rev. 3)"), 8);
        p.drawLine(In(0.75), In(1.3), In(7.75), In(1.3));
        p.setPen(QPen(Qt::black, 3));

        // Layout pages are 1-based; a page above 3 gets only the heading, the footer and specks.
        const int page = mPage + 1;
        if (page == 1) {
            Text(p, 0.75, 1.7, QStringLiteral("1. Parties"), 11, true);
            Text(p, 0.75, 4.45, QStringLiteral("2. Premises"), 11, true);
            Text(p, 0.75, 6.05, QStringLiteral("3. Included in the rent"), 11, true);
            Text(p, 0.75, 6.95, QStringLiteral("4. Notes"), 11, true);
            Text(p, 0.75, 9.2, QStringLiteral("The Tenant confirms that the details above are true and complete."), 9);
        } else if (page == 2) {
            Text(p, 0.75, 1.7, QStringLiteral("5. Terms and conditions"), 11, true);
            p.setFont(FormFont(9));
            // Font size and wrapping come from the painter; the rectangle is in pixels.
            p.drawText(QRectF(In(0.75), In(1.9), In(7.0), In(2.6)), Qt::TextWordWrap, QString::fromUtf8(kTerms));
            Text(p, 0.75, 4.7, QStringLiteral("6. Payment of rent (tick one)"), 11, true);
            Text(p, 0.75, 6.4, QStringLiteral("7. Pets and smoking"), 11, true);
        } else if (page == 3) {
            Text(p, 0.75, 1.7, QStringLiteral("8. Signatures"), 11, true);
            p.setFont(FormFont(9));
            p.drawText(QRectF(In(0.75), In(1.9), In(7.0), In(0.8)), Qt::TextWordWrap,
                       QStringLiteral("By signing below, the parties agree to every term of this agreement. The "
                                      "date beside each signature is the day it was given."));
            Text(p, 0.75, 7.0, QStringLiteral("For office use only"), 8);
            p.drawRect(In(0.75), In(7.1), In(7.0), In(1.0));
        }
        // Only the layout rows of this page are drawn.
        for (const TLayoutField &f : kLayout)
            if (f.fPage == page)
                DrawField(p, f);

        p.setFont(FormFont(8));
        // Centred across the full page width, 10.35 in from the top.
        p.drawText(QRectF(0, In(10.35), kWidth, In(0.2)), Qt::AlignHCenter,
                   QStringLiteral("Page %1 of %2").arg(page).arg(mPageCount));
        Text(p, 0.75, 10.5, QStringLiteral("RL-7"), 7);
        // Specks go on last, over the text and lines, as on a scan.
        AddScanNoise(p, mPage);
    }
    // A plain threshold turns the grey anti-aliased edges into black or white pixels. The
    // resolution is set again on the mono copy.
    QImage mono = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    mono.setDotsPerMeterX(dpm);
    mono.setDotsPerMeterY(dpm);
    return mono;
}

void WriteMultiPageTiff(const QString &mFileName, const QList<QImage> &mPages) {
    TPageList pages;
    bool allMono = true;
    for (const QImage &image : mPages) {
        TPage page;
        page.SetImage(image);
        // Whole dots per metre: give back the whole DPI they came from.
        page.fDpiX = image.dotsPerMeterX() > 0 ? int(std::lround(image.dotsPerMeterX() * 0.0254)) : kDpi;
        // For a sample page, 11811 * 0.0254 = 299.9994, which rounds to 300; an image without a
        // resolution gets 300.
        page.fDpiY = image.dotsPerMeterY() > 0 ? int(std::lround(image.dotsPerMeterY() * 0.0254)) : kDpi;
        // A single page deeper than 1 bit makes the whole file LZW.
        allMono = allMono && image.depth() == 1;
        pages.Append(page);
    }
    TSaveSettings settings;
    settings.TiffCompression = allMono ? ioTIFF_G4FAX : ioTIFF_LZW;
    settings.DPI = 0; // each page keeps its own resolution
    // A false return from the writer throws with the file name.
    if (!SaveDocumentPages(pages, mFileName, settings, true))
        throw EInkvale(QStringLiteral("Cannot write %1: no pages").arg(mFileName));
}

// Pages are made as 0 to mPageCount - 1, and every footer shows mPageCount as the total.
void WriteSampleForm(const QString &mFileName, int mPageCount) {
    QList<QImage> pages;
    for (int i = 0; i < mPageCount; ++i)
        pages << MakeSampleFormPage(i, mPageCount);
    WriteMultiPageTiff(mFileName, pages);
}

void WriteSampleMap(const QString &mFileName) {
    TVectorPage view;
    TPage page;
    // The manager works on a view with a page; a 1 x 1 mono page marked 300 DPI gives it one.
    page.SetImage(QImage(1, 1, QImage::Format_Mono));
    page.fDpiX = page.fDpiY = kDpi;
    view.SetPage(page);
    TFontSpec font;
    TSignatureItemsManager manager(&view, &font);
    // Globals get only a type, a name and selections here; no page or rectangle is set.
    for (const TGlobalField &g : kGlobals) {
        auto o = std::make_unique<TSignObject>();
        o->fObjType = g.fType;
        o->fName = QString::fromLatin1(g.fName);
        o->fSelections = QString::fromUtf8(g.fSelections);
        manager.ObjList().push_back(std::move(o));
    }
    for (const TLayoutField &f : kLayout) {
        auto o = std::make_unique<TSignObject>();
        o->fPage = f.fPage;
        o->fObjType = f.fType;
        o->fName = QString::fromLatin1(f.fName);
        // Left, top, right, bottom in inches: TenantName on page 1 becomes 0.75, 2.55, 5.2, 2.77.
        o->fRect = {f.fLeft, f.fTop, f.fLeft + f.fWidth, f.fTop + f.fHeight};
        o->fLink = QString::fromLatin1(f.fLink);
        o->fSelections = QString::fromUtf8(f.fSelections);
        o->fGroupID = f.fGroupID;
        // Transparent, so the printed line and box stay visible under a value.
        o->fBStyle = bsClear;
        manager.ObjList().push_back(std::move(o));
    }
    // Showing and leaving every page makes the map know all of them, as an
    // edit in the map editor would.
    for (int n = 1; n <= kSamplePages; ++n) {
        manager.ListToObjects(n, umEdit);
        manager.ObjectsToList(n);
    }
    // After the last page has been left, its shown objects are cleared before the file is saved.
    manager.ClearPageObjects();
    manager.SaveFile(mFileName);
}

void WriteSampleAnswers(const QString &mFileName) {
    TNameValueList answers;
    answers.SetValue(QStringLiteral("Landlord"), QStringLiteral("Brenwick Property Services"));
    // Only the landlord's name is answered; it matches the global field Landlord.
    answers.SaveToFile(mFileName);
}

QStringList MakeSampleFolders(const QString &mFolder, bool mForce) {
    // mkpath also makes parent folders and succeeds when a folder already exists, so a second run
    // over the same folder is not an error.
    const QString base = IncludeTrailingPathDelimiter(mFolder);
    // The backup folders too: a finished package is moved there, and the
    // move does not make them.
    for (const char *name :
         {"Map", "Templates", "ToSign", "Signed", "Incomplete", "ToSign/backup", "Incomplete/backup"}) {
        const QString folder = base + QString::fromLatin1(name);
        if (!QDir().mkpath(folder))
            throw EInkvale(QStringLiteral("Cannot create the folder %1").arg(folder));
    }
    QStringList written;
    // Writes a file when forced or missing and records its path; mWrite is any callable that takes
    // the path.
    const auto make = [&](const QString &mFile, auto mWrite) {
        if (mForce || !FileExists(mFile)) {
            mWrite(mFile);
            written << mFile;
        }
    };
    // A write that throws stops here: files written before it stay, and no list is returned.
    make(base + QStringLiteral("Templates/Lease Agreement.tif"),
         [](const QString &mFile) { WriteSampleForm(mFile, kSamplePages); });
    make(base + QStringLiteral("Map/Lease.smp"), WriteSampleMap);
    make(base + QStringLiteral("Map/Lease.ans"), WriteSampleAnswers);
    return written;
}
