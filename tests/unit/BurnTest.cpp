// Burning answers into the page images and copying pages.
#include "model/OverlayOutput.h"

#include "ImagingTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Holds one document's state for a test; view and font are declared before manager, so both exist
// when manager is built with pointers to them, and Field puts each new field straight into
// manager's object list.
struct TDoc {
    TVectorPage view;
    TFontSpec font;
    TSignatureItemsManager manager{&view, &font};
    TPageList pages;
    TNameValueList answers;

    // Appends one field to the manager; mPage counts from 1 as the tests use it, mRect is in
    // inches as left, top, right, bottom, and the brush is solid unless given.
    void Field(int mPage, TSignObjType mType, const QString &mName, TFloatRect mRect, TBrushStyle mBrush = bsSolid) {
        auto field = std::make_unique<TSignObject>();
        field->fPage = mPage;
        field->fObjType = mType;
        field->fName = mName;
        field->fRect = mRect;
        field->fBStyle = mBrush;
        manager.ObjList().push_back(std::move(field));
    }
};

// Counts pixels with qGray below 128 in mArea, with QRect's right and bottom edges included, so
// QRect(150, 150, 600, 75) covers columns 150 to 749 and rows 150 to 224.
int DarkPixels(const QImage &mImage, const QRect &mArea) {
    int dark = 0;
    for (int y = mArea.top(); y <= mArea.bottom(); ++y)
        for (int x = mArea.left(); x <= mArea.right(); ++x)
            if (qGray(mImage.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

int MidTones(const QImage &mImage) {
    int count = 0;
    for (int y = 0; y < mImage.height(); ++y)
        for (int x = 0; x < mImage.width(); ++x) {
            const int g = qGray(mImage.pixel(x, y));
            count += g > 0 && g < 255;
        }
    return count;
}

} // namespace

TEST(Burn, AnswersAreDrawnInsideTheirFieldsOnEveryPage) {
    // Each check runs on a 1-bit page and on a 32-bit page, both 900 pixels square at 300 DPI.
    for (QImage::Format format : {QImage::Format_Mono, QImage::Format_RGB32}) {
        TDoc d;
        d.pages.Append(BlankPage(900, 900, format, 300));
        d.pages.Append(BlankPage(900, 900, format, 300));
        d.Field(1, otText, "Name", {0.5, 0.5, 2.5, 0.75});
        d.Field(1, otCheckBox, "Agree", {0.5, 1.5, 0.7, 1.7});
        d.Field(1, otCheckBox, "Refuse", {1.5, 1.5, 1.7, 1.7});
        d.Field(2, otMemo, "Notes", {0.2, 0.2, 2.8, 1.0});
        d.Field(2, otText, "Unanswered", {0.2, 2.0, 2.8, 2.5});
        // The lowercase answer name still reaches field Name, Refuse=true ticks nothing, and the
        // CRLF splits the memo answer into two lines; Unanswered gets no answer.
        d.answers.SetLines({"name=Jane Doe", "Agree=1", "Refuse=true", "Notes=first\r\nsecond"});
        d.manager.ObjectsToList(2);
        // ObjectsToList(2) emptied page 2: add its fields again.
        d.Field(2, otMemo, "Notes", {0.2, 0.2, 2.8, 1.0});
        d.Field(2, otText, "Unanswered", {0.2, 2.0, 2.8, 2.5});

        BurnAllPages(d.pages, d.manager, d.answers);

        const QImage &one = d.pages.Page(0).Image();
        const QImage &two = d.pages.Page(1).Image();
        // Field inches times 300 DPI: Name's 0.5 to 2.5 by 0.5 to 0.75 inch gives x 150 to 750 and
        // y 150 to 225, and each 0.2-inch box is 60 pixels square.
        const QRect name(150, 150, 600, 75), agree(150, 450, 60, 60), refuse(450, 450, 60, 60);
        EXPECT_GT(DarkPixels(one, name), 200);
        EXPECT_GT(DarkPixels(one, agree), 20) << "a ticked box shows X";
        EXPECT_EQ(DarkPixels(one, refuse), 0) << "only the answer 1 ticks a box";
        // All ink on page one lies in Name and Agree, so nothing spills outside a field.
        EXPECT_EQ(DarkPixels(one, one.rect()), DarkPixels(one, name) + DarkPixels(one, agree));
        // Both memo lines are drawn: ink in the upper and lower half of the box.
        EXPECT_GT(DarkPixels(two, QRect(60, 60, 780, 60)), 50);
        EXPECT_GT(DarkPixels(two, QRect(60, 120, 780, 60)), 50);
        EXPECT_EQ(DarkPixels(two, QRect(60, 600, 780, 150)), 0);
        // Without anti-aliasing, and a 1-bit scan stays 1-bit.
        EXPECT_EQ(MidTones(one), 0);
        EXPECT_EQ(one.format(), format);
        EXPECT_EQ(d.pages.Page(0).fDpiX, 300);
    }
}

// On a page of grey 128 at 200 DPI, Covered spans x 100 to 300 and y 100 to 200, so (290, 190) is
// inside it but right of the short text; Clear's box holds (290, 330) and Empty's holds (100,
// 370).
TEST(Burn, SolidFieldWithAnAnswerCoversThePage) {
    TDoc d;
    d.pages.Append(GreyPage(400, 400, 128, 200));
    d.Field(1, otText, "Covered", {0.5, 0.5, 1.5, 1.0}, bsSolid);
    d.Field(1, otText, "Clear", {0.5, 1.2, 1.5, 1.7}, bsClear);
    d.Field(1, otText, "Empty", {0.1, 1.8, 1.5, 1.9}, bsSolid);
    d.answers.SetLines({"Covered=x", "Clear=y"});
    BurnAllPages(d.pages, d.manager, d.answers);
    const QImage &image = d.pages.Page(0).Image();
    EXPECT_EQ(qGray(image.pixel(290, 190)), 255); // white box under the short text
    EXPECT_EQ(qGray(image.pixel(290, 330)), 128); // transparent field
    EXPECT_EQ(qGray(image.pixel(100, 370)), 128); // no answer: stays transparent
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
}

TEST(Burn, PagesWithoutResolutionAndMapsLongerThanTheDocument) {
    TDoc d;
    // With resolution 0, the expected ink at QRect(30, 30, 840, 120), which is field A's inches at
    // 300 DPI, and fDpiX of 300 afterwards show the page is treated as 300 DPI.
    d.pages.Append(BlankPage(900, 900, QImage::Format_RGB32, 0));
    d.Field(1, otText, "A", {0.1, 0.1, 2.9, 0.5});
    // Field B lies on page 3 of a one-page document; burning must skip it and add no page.
    d.Field(3, otText, "B", {0.1, 0.1, 2.9, 0.5});
    d.manager.ObjectsToList(3);
    d.Field(3, otText, "B", {0.1, 0.1, 2.9, 0.5});
    d.answers.SetLines({"A=Text", "B=Text"});
    BurnAllPages(d.pages, d.manager, d.answers);
    ASSERT_EQ(d.pages.Count(), 1);
    EXPECT_GT(DarkPixels(d.pages.Page(0).Image(), QRect(30, 30, 840, 120)), 100);
    EXPECT_EQ(d.pages.Page(0).fDpiX, 300);
}

TEST(Burn, CopyPagesWholeListOrOnePage) {
    TPageList source, dest, empty;
    source.Append(BlankPage(10, 10, QImage::Format_RGB32, 150));
    source.Append(BlankPage(20, 20, QImage::Format_RGB32, 200));
    // CopyPages with -1 copies the whole list and fails on an empty source; with an index it
    // replaces only that page and fails when either list lacks it.
    EXPECT_FALSE(CopyPages(empty, dest, -1));
    ASSERT_TRUE(CopyPages(source, dest, -1));
    ASSERT_EQ(dest.Count(), 2);
    EXPECT_EQ(dest.Page(1).fDpiX, 200);

    QImage black = source.Page(1).Image();
    black.fill(Qt::black);
    source.Page(1).SetImage(black);
    source.Page(1).fDpiX = 600;
    ASSERT_TRUE(CopyPages(source, dest, 1));
    EXPECT_EQ(dest.Page(1).fDpiX, 600);
    EXPECT_EQ(qGray(dest.Page(1).Image().pixel(0, 0)), 0);
    EXPECT_EQ(qGray(dest.Page(0).Image().pixel(0, 0)), 255);
    EXPECT_FALSE(CopyPages(source, dest, 2));
    EXPECT_FALSE(CopyPages(source, empty, 0));
}
