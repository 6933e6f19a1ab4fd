// The page view's model: handles, template, undo, and drawing objects into
// the page image.
#include "imaging/VectorPage.h"
#include "util/InkvaleError.h"

#include <QFontInfo>
#include <QPainter>

#include "ImagingTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Counts pixels inside / outside `mRect` that are not white, and grey levels
// strictly between black and white.
struct TInk {
    int inside = 0, outside = 0, midTones = 0;
};

// Each pixel is reduced to one grey level with qGray and checked twice: any level below 255 counts
// as ink, so a pale colour such as (200, 230, 255) counts too, and levels 1 to 254 also count as
// mid-tones. For example, a pixel at grey 128 adds one to inside or outside and one to midTones,
// while pure black adds only to the ink count.
TInk CountInk(const QImage &mImage, const QRect &mRect) {
    TInk ink;
    for (int y = 0; y < mImage.height(); ++y)
        for (int x = 0; x < mImage.width(); ++x) {
            const int grey = qGray(mImage.pixel(x, y));
            if (grey < 255)
                (mRect.contains(x, y) ? ink.inside : ink.outside)++;
            if (grey > 0 && grey < 255)
                ink.midTones++;
        }
    return ink;
}

// Only the box, the text and a clear brush are set, so just the text or picture marks the page.
// Every other field keeps the TVectObject defaults, including the font used by the text tests.
TVectObject TextBox(const QRect &mRect, const QString &mText) {
    TVectObject object;
    object.fLeft = mRect.left();
    object.fTop = mRect.top();
    object.fWidth = mRect.width();
    object.fHeight = mRect.height();
    object.fText = mText;
    object.fBrushStyle = bsClear;
    return object;
}

} // namespace

// Handles are identities, not positions. Removing b shifts c down to index 1, an index past the
// end gives -1, and Obj on a removed handle throws EInkvale.
TEST(VectorPage, HandlesStayStableAndTemplateSeedsNewObjects) {
    TVectorPage view;
    // The template has to be changed before the adds, because each new object is seeded from it;
    // that is why b reads back "tmpl" and ID 2.
    view.ChangeObj(TVectorPage::kTemplate, [](TVectObject &o) {
        o.fName = "tmpl";
        o.fID = 2;
    });
    const int a = view.AddNewObject();
    const int b = view.AddNewObject();
    const int c = view.AddNewObject();
    EXPECT_EQ(view.Obj(b).fName, "tmpl");
    EXPECT_EQ(view.Obj(b).fID, 2);
    view.ChangeObj(c, [](TVectObject &o) {
        o.fName = "Third";
        o.fUserData = TAnnoUserData{"L", "S", bsClear, 4};
    });
    ASSERT_TRUE(view.RemoveObject(b));
    EXPECT_EQ(view.ObjectsCount(), 2);
    EXPECT_EQ(view.GetObjFromIndex(0), a);
    EXPECT_EQ(view.GetObjFromIndex(1), c);
    EXPECT_EQ(view.GetObjFromIndex(2), -1);
    // With the default flag the name lookup ignores case, so "THIRD" finds "Third". Passing true
    // asks for an exact-case match, which fails with -1.
    EXPECT_EQ(view.FindObjByName("THIRD"), c);
    EXPECT_EQ(view.FindObjByName("THIRD", true), -1);
    EXPECT_THROW(view.Obj(b), EInkvale);
    // A new object never takes the handle of a removed one.
    EXPECT_NE(view.AddNewObject(), b);
}

// With auto-undo on, each removal records a snapshot, but the stack keeps at most kUndoLimit of
// them. Undo returns false once the stack is empty, which ends the loop.
TEST(VectorPage, UndoKeepsTheLastTenSnapshotsAndRestoresHandles) {
    TVectorPage view;
    view.SetObjAutoUndo(true);
    QList<int> handles;
    for (int i = 0; i < 12; ++i)
        handles << view.AddNewObject();
    for (int i = 0; i < 12; ++i)
        view.RemoveObject(handles[i]);
    // Twelve snapshots were pushed; the two oldest, taken at the removals of handles 0 and 1, were
    // dropped to respect the limit.
    EXPECT_EQ(view.UndoCount(), TVectorPage::kUndoLimit);
    int undone = 0;
    while (view.Undo())
        ++undone;
    EXPECT_EQ(undone, 10);
    // Ten removals undone of twelve: handles 2..11 are back, under their own handles.
    EXPECT_EQ(view.ObjectsCount(), 10);
    // Restored objects come back in their old order, so the first one left is handles[2].
    EXPECT_EQ(view.GetObjFromIndex(0), handles[2]);

    // Removal with auto-undo off records nothing.
    view.SetObjAutoUndo(false);
    // The undo loop has already emptied the stack, so a count of zero here shows this removal
    // pushed no snapshot.
    view.RemoveAllObjects();
    EXPECT_EQ(view.UndoCount(), 0);
    EXPECT_EQ(view.ObjectsCount(), 0);
}

// Every change raises Revision by one. Between LockUpdate and UnlockUpdate the Changed signal is
// held back and then emitted once at unlock. Three changes give before + 3, but only two signals.
TEST(VectorPage, ChangesBumpRevisionAndSignalOnceWhileLocked) {
    TVectorPage view;
    int signals = 0;
    // The sender and receiver live on the same thread, so this is a direct connection and the
    // counter rises before each call returns.
    QObject::connect(&view, &TVectorPage::Changed, [&] { ++signals; });
    const quint64 before = view.Revision();
    view.AddNewObject();
    EXPECT_EQ(signals, 1);
    view.LockUpdate();
    view.AddNewObject();
    view.SetAllObjectsHidden(true);
    EXPECT_EQ(signals, 1);
    view.UnlockUpdate();
    EXPECT_EQ(signals, 2);
    EXPECT_EQ(view.Revision(), before + 3);
}

// Any resolution of zero or below reads back as 300, on either axis on its own.
TEST(VectorPage, ZeroResolutionReadsAs300) {
    TVectorPage view;
    TPage page;
    page.fDpiX = 0;
    page.fDpiY = -5;
    view.SetPage(page);
    EXPECT_EQ(view.DpiX(), 300);
    EXPECT_EQ(view.DpiY(), 300);
}

// In both antialias modes the text must put more than 200 ink pixels inside its box and none
// outside. Only the aliased run checks that the 1-bit page stays Format_Mono.
TEST(VectorPage, DrawsTextInsideItsBoxAndKeepsA1BitPage1Bit) {
    for (bool antialias : {false, true}) {
        TVectorPage view;
        view.SetPage(BlankPage(600, 300, QImage::Format_Mono, 300));
        const QRect box(100, 80, 300, 75);
        view.AddObject(TextBox(box, QStringLiteral("Jane Doe")));
        view.DrawAllObjectsToImage(antialias);
        const TInk ink = CountInk(view.Image(), box);
        EXPECT_GT(ink.inside, 200) << antialias;
        EXPECT_EQ(ink.outside, 0) << antialias;
        if (!antialias) {
            EXPECT_EQ(view.Image().format(), QImage::Format_Mono);
        }
    }
}

// The second draw goes over the already drawn image, and only antialiasing brings in greys
// strictly between black and white.
TEST(VectorPage, WithoutAntialiasingTextIsPureBlackOnColour) {
    TVectorPage view;
    view.SetPage(BlankPage(600, 300, QImage::Format_RGB32, 300));
    const QRect box(50, 50, 400, 100);
    view.AddObject(TextBox(box, QStringLiteral("Sample Text Value")));
    view.DrawAllObjectsToImage(false);
    EXPECT_EQ(CountInk(view.Image(), box).midTones, 0);
    view.DrawAllObjectsToImage(true);
    EXPECT_GT(CountInk(view.Image(), box).midTones, 0);
}

// Point sizes become pixels through the page's DPI (points × dpi / 72), so doubling the DPI
// doubles the glyph height. The tolerance of 3 px absorbs rounding.
TEST(VectorPage, FontPointsFollowThePageResolution) {
    // The same 10-point text is twice as tall on a 600-DPI page as on 300.
    int heights[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int dpi = 300 * (i + 1);
        TVectorPage view;
        view.SetPage(BlankPage(800, 400, QImage::Format_RGB32, dpi));
        view.AddObject(TextBox(QRect(0, 0, 800, 400), QStringLiteral("HHHH")));
        view.DrawAllObjectsToImage(false);
        // top and bottom are the first and last rows holding a pixel darker than 128, and the
        // height counts both rows. If nothing is drawn, the height comes out 1 and the first check
        // fails.
        int top = -1, bottom = -1;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 800; ++x)
                if (qGray(view.Image().pixel(x, y)) < 128) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        heights[i] = bottom - top + 1;
    }
    EXPECT_GT(heights[0], 20); // a 10-point capital is about 30 px at 300 DPI
    EXPECT_NEAR(heights[1], 2 * heights[0], 3);
}

// The page reads black at (5, 5). The solid brush paints its box white, as (30, 30) shows. The
// object with fVisible false leaves (120, 30) black, and SetAllObjectsHidden does not stop
// drawing.
TEST(VectorPage, SolidBoxHidesThePageInvisibleObjectsAreNotDrawn) {
    TVectorPage view;
    view.SetPage(GreyPage(200, 200, 0, 300));
    TVectObject solid = TextBox(QRect(10, 10, 50, 50), QString());
    solid.fBrushStyle = bsSolid;
    TVectObject hidden = solid;
    hidden.fLeft = 100;
    hidden.fVisible = false;
    view.AddObject(solid);
    view.AddObject(hidden);
    view.SetAllObjectsHidden(true); // a display switch only: drawing follows the objects' own flags
    view.DrawAllObjectsToImage(false);
    // A grey page with only grey and white ink stays Grayscale8.
    EXPECT_EQ(view.Image().format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(view.Image().pixel(30, 30)), 255);
    EXPECT_EQ(qGray(view.Image().pixel(120, 30)), 0);
    EXPECT_EQ(qGray(view.Image().pixel(5, 5)), 0);
}

// A 10×10 picture goes into a 100×100 box, a scale of 10. Source row 5 becomes box rows 50..59,
// which is page y 100..109, 100 px wide: 1000 ink pixels. The transparent rest leaves the white
// page showing.
TEST(VectorPage, PictureObjectIsScaledIntoItsBox) {
    TVectorPage view;
    view.SetPage(BlankPage(300, 200, QImage::Format_RGB32, 200));
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int x = 0; x < 10; ++x)
        picture.setPixel(x, 5, qRgb(0, 0, 0));
    TVectObject object = TextBox(QRect(100, 50, 100, 100), QString());
    object.fKind = iekBITMAP;
    object.fPicture = picture;
    const int handle = view.AddObject(object);
    view.DrawObjectToImage(handle, false);
    const TInk ink = CountInk(view.Image(), object.Rect());
    EXPECT_EQ(ink.outside, 0);
    EXPECT_EQ(ink.inside, 100 * 10);                    // one source row becomes ten rows of the box
    EXPECT_EQ(qGray(view.Image().pixel(150, 60)), 255); // transparent part leaves the page
}

// QFontInfo reports the family that was actually matched. After EnsureFieldFonts, the first family
// resolves to itself and each of the other three resolves to its registered substitute.
TEST(VectorPage, FieldFontsResolveToTheirStandIns) {
    EnsureFieldFonts();
    EXPECT_EQ(QFontInfo(QFont("Tahoma")).family(), "Tahoma");
    EXPECT_EQ(QFontInfo(QFont("Arial")).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(QFont("Times New Roman")).family(), "Liberation Serif");
    EXPECT_EQ(QFontInfo(QFont("Courier New")).family(), "Liberation Mono");
}

namespace {

// A page with something on it in each format: a dark frame and a mid-grey
// block, so drawing over scanned content shows.
QImage ScanLikePage(QImage::Format mFormat) {
    // Painting in RGB32 and converting afterwards gives every format the same layout. The block is
    // black on a 1-bit page, because a mid-grey would only be thresholded away.
    QImage image(500, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter sits in its own scope so it has finished before the image is converted.
        QPainter p(&image);
        p.fillRect(0, 0, 500, 6, Qt::black);
        p.fillRect(60, 120, 200, 60, mFormat == QImage::Format_Mono ? Qt::black : QColor(128, 128, 128));
    }
    if (mFormat == QImage::Format_Mono)
        return image.convertToFormat(QImage::Format_Mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)},
                                     Qt::ThresholdDither | Qt::AvoidDither);
    return image.convertToFormat(mFormat);
}

// The objects of the equivalence test: anti-aliased text over the grey block,
// a picture with transparency, and a box reaching past the page's edge.
QList<TVectObject> Objects() {
    // The text box (40..339, 110..189) overlaps the grey block at 60..259, 120..179.
    TVectObject text = TextBox(QRect(40, 110, 300, 80), QStringLiteral("Jane Doe 2026"));
    text.fFont.fSize = 14;
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int x = 0; x < 20; ++x)
        picture.setPixel(x, 4, qRgb(0, 0, 0));
    TVectObject sign = TextBox(QRect(300, 200, 160, 60), QString());
    sign.fKind = iekBITMAP;
    sign.fPicture = picture;
    // This box reaches to x 629 and y 349, past the 500×300 page. Its pale-blue brush makes it the
    // only colour ink, and it is the last object so removeLast can drop it.
    TVectObject edge = TextBox(QRect(430, 250, 200, 100), QStringLiteral("edge"));
    edge.fBrushStyle = bsSolid;
    edge.fBrushColor = QColor(200, 230, 255);
    return {text, sign, edge};
}

} // namespace

// Drawing paints only the objects' boxes and puts them back into the page in
// its own format where the ink fits: the pixels are those of the whole page
// painted in 32 bits, and a copy of the page taken before is left alone.
TEST(VectorPage, DrawingGivesTheWholePagePaintedIn32BitsAndKeepsTheFormatWhereTheInkFits) {
    // The fields are the source format, the antialias flag, whether the colour object is drawn,
    // the SetKeepBilevel flag, and the format the drawn page must end up in.
    struct TCase {
        QImage::Format fFormat;
        bool fAntialias;
        bool fColourInk;
        bool fKeepBilevel;
        QImage::Format fExpected;
    };
    // Grey ink on Grayscale8 stays grey, while colour ink forces RGB32 on grey or indexed pages. A
    // 1-bit page stays 1-bit without antialiasing; antialiasing forces RGB32 unless keep-bilevel
    // thresholds the result back to Mono.
    const QList<TCase> cases{
        {QImage::Format_RGB888, true, true, false, QImage::Format_RGB888},
        {QImage::Format_RGB32, true, true, false, QImage::Format_RGB32},
        {QImage::Format_Grayscale8, true, false, false, QImage::Format_Grayscale8},
        {QImage::Format_Grayscale8, false, true, false, QImage::Format_RGB32},
        {QImage::Format_Indexed8, false, true, false, QImage::Format_RGB32},
        {QImage::Format_Mono, false, false, false, QImage::Format_Mono},
        {QImage::Format_Mono, true, false, false, QImage::Format_RGB32},
        {QImage::Format_Mono, true, false, true, QImage::Format_Mono},
    };
    for (const TCase &c : cases) {
        const QString label = QStringLiteral("format %1 antialias %2 colour %3 keep %4")
                                  .arg(c.fFormat)
                                  .arg(c.fAntialias)
                                  .arg(c.fColourInk)
                                  .arg(c.fKeepBilevel);
        QList<TVectObject> objects = Objects();
        if (!c.fColourInk)
            objects.removeLast();
        const QImage page = ScanLikePage(c.fFormat);
        TVectorPage view;
        view.SetPage(TPage(page, 300, 300));
        view.SetKeepBilevel(c.fKeepBilevel);
        for (const TVectObject &o : objects)
            view.AddObject(o);
        // Taken before drawing; the last checks confirm this copy still equals the original page.
        const TPage before = view.Page();
        view.DrawAllObjectsToImage(c.fAntialias);

        // The reference is the whole page in RGB32 with the same 300 DPI, converted to dots per
        // metre (about 11811). The painter then sizes fonts exactly as the view does.
        QImage expected = page.convertToFormat(QImage::Format_RGB32);
        expected.setDotsPerMeterX(qRound(300 / 0.0254));
        expected.setDotsPerMeterY(qRound(300 / 0.0254));
        {
            QPainter painter(&expected);
            for (const TVectObject &o : objects)
                PaintVectObject(painter, o, c.fAntialias);
        }
        // The reference is thresholded the same way as the page, so both sides carry the same
        // 1-bit loss.
        if (c.fKeepBilevel)
            expected = expected.convertToFormat(QImage::Format_Mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)},
                                                Qt::ThresholdDither | Qt::AvoidDither);
        const QImage drawn = view.Image();
        EXPECT_EQ(drawn.format(), c.fExpected) << label.toStdString();
        // Both sides are compared in RGB32, so only the pixels matter and not the storage format.
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32))
            << label.toStdString();
        EXPECT_EQ(before.Image(), page) << label.toStdString();
        EXPECT_EQ(drawn.dotsPerMeterX(), page.dotsPerMeterX()) << label.toStdString();
    }
}
