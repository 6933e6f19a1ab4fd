// The item manager: fields between inches and page-view objects, counts,
// resizing, page deletion and the refusals.
#include "model/SignatureItemsManager.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The manager holds pointers to view, font and direct. It is declared last so that, with members
// built in declaration order, all three exist before it is constructed.
struct TModel {
    TVectorPage view;
    TFontSpec font;
    bool direct = false;
    TSignatureItemsManager manager{&view, &font, &direct};

    explicit TModel(int mDpi = 300) { SetDpi(mDpi); }
    // The manager takes its resolution from the view's page, so each model gets a 100 by 100 page
    // with equal horizontal and vertical DPI.
    void SetDpi(int mDpi) {
        TPage page;
        page.SetImage(QImage(100, 100, QImage::Format_RGB32));
        page.fDpiX = page.fDpiY = mDpi;
        view.SetPage(page);
    }
    // Puts the field straight into the manager's list without touching the view. The default
    // rectangle is one inch wide and half an inch tall, and the returned reference lets a test set
    // more fields on the stored object.
    TSignObject &Add(int mPage, TSignObjType mType, const QString &mName, TFloatRect mRect = {1, 1, 2, 1.5}) {
        auto field = std::make_unique<TSignObject>();
        field->fPage = mPage;
        field->fObjType = mType;
        field->fName = mName;
        field->fRect = mRect;
        manager.ObjList().push_back(std::move(field));
        return *manager.ObjList().back();
    }
    QStringList NamesOnPage(int mPage) const {
        QStringList names;
        for (const auto &f : manager.ObjList())
            if (f->fPage == mPage)
                names << f->fName;
        return names;
    }
};

} // namespace

// A field 1 inch wide and 0.5 inch tall becomes an object dpi pixels wide and dpi / 2 tall, for
// example 72 by 36 at 72 DPI. Reading it back must land within one pixel, 1/dpi inch, of the
// start.
TEST(ItemManager, PageShownAndLeftKeepsInchesAtEveryResolution) {
    for (int dpi : {72, 96, 150, 200, 300, 600}) {
        TModel m(dpi);
        TSignObject &field = m.Add(1, otText, "name", {0.5, 2.0, 1.5, 2.5});
        field.fLink = "other";
        field.fSelections = "a^b";
        field.fGroupID = 3;
        field.fBStyle = bsClear;
        m.manager.ListToObjects(1, umSign);
        ASSERT_EQ(m.view.ObjectsCount(), 1);
        const TVectObject &object = m.view.Obj(m.view.GetObjFromIndex(0));
        EXPECT_EQ(object.fWidth, dpi) << dpi;
        EXPECT_EQ(object.fHeight, dpi / 2) << dpi;
        m.manager.ObjectsToList(1);
        ASSERT_EQ(m.manager.ObjList().size(), 1u);
        const TSignObject &back = *m.manager.ObjList()[0];
        const double pixel = 1.0 / dpi;
        EXPECT_NEAR(back.fRect.Left, 0.5, pixel) << dpi;
        EXPECT_NEAR(back.fRect.Top, 2.0, pixel) << dpi;
        EXPECT_NEAR(back.fRect.Right, 1.5, pixel) << dpi;
        EXPECT_NEAR(back.fRect.Bottom, 2.5, pixel) << dpi;
        EXPECT_EQ(back.fName, "name");
        EXPECT_EQ(back.fLink, "other");
        EXPECT_EQ(back.fSelections, "a^b");
        EXPECT_EQ(back.fGroupID, 3);
        EXPECT_EQ(back.fBStyle, bsClear);
        EXPECT_EQ(back.fCaption, "");
    }
}

TEST(ItemManager, ConversionsRoundTiesToEvenAndNeverDivideByZero) {
    TModel m(2);
    // The manager reads the page's DPI only inside ListToObjects, which is why it is called before
    // OverlayDPI is checked.
    m.manager.ListToObjects(1, umSign); // reads the view's resolution
    EXPECT_EQ(m.manager.OverlayDPI(), 2);
    // At 2 DPI the pixel values fall on halves: 0.5 rounds to 0, 1.5 to 2, 2.5 to 2 and -1.5 to
    // -2, and a huge value is capped at 1000000000.
    EXPECT_EQ(m.manager.InchToPixel(0.25), 0); // 0.5 px
    EXPECT_EQ(m.manager.InchToPixel(0.75), 2); // 1.5 px
    EXPECT_EQ(m.manager.InchToPixel(1.25), 2); // 2.5 px
    EXPECT_EQ(m.manager.InchToPixel(-0.75), -2);
    EXPECT_EQ(m.manager.InchToPixel(1e300), 1000000000);

    // Before any page was read, and for a page without a resolution, 300 DPI.
    TModel fresh(0);
    EXPECT_EQ(fresh.manager.OverlayDPI(), 0);
    EXPECT_DOUBLE_EQ(fresh.manager.PixelToInch(150), 0.5);
    fresh.manager.ListToObjects(1, umSign);
    EXPECT_EQ(fresh.manager.OverlayDPI(), 300);
    const TPixelRect r = fresh.manager.InchToPixelRect({1, 2, 3, 4});
    EXPECT_EQ(r, (TPixelRect{300, 600, 900, 1200}));
}

TEST(ItemManager, ObjectsToListReplacesThePageAndGrowsPageCount) {
    TModel m;
    m.Add(2, otText, "gone");
    m.Add(1, otText, "stays");
    // With an empty view, page 2's fields are dropped, fields on other pages are untouched, and
    // the page count rises to the page written.
    m.manager.ObjectsToList(2); // the view holds no objects
    EXPECT_EQ(m.NamesOnPage(2), QStringList());
    EXPECT_EQ(m.NamesOnPage(1), QStringList{"stays"});
    EXPECT_EQ(m.manager.PageCount(), 2);

    // An object without user data comes back with construction values.
    TVectObject bare;
    bare.fName = ToCodePage(QString::fromUtf8("Größe"));
    bare.fID = otCheckBox;
    bare.fWidth = bare.fHeight = 30;
    m.view.AddObject(bare);
    m.manager.ObjectsToList(7);
    EXPECT_EQ(m.manager.PageCount(), 7);
    const TSignObject &back = *m.manager.ObjList().back();
    EXPECT_EQ(back.fName, QString::fromUtf8("Größe"));
    EXPECT_EQ(back.fObjType, otCheckBox);
    EXPECT_EQ(back.fBStyle, bsSolid);
    EXPECT_NEAR(back.fRect.Right, 0.1, 1e-9);
}

// In edit mode a label shows its caption and a text field shows its own name with a solid border;
// in sign mode the text is empty and the border clear. The page 2 field is never placed on page 1.
TEST(ItemManager, ListToObjectsTextDependsOnMode) {
    TModel m;
    m.Add(1, otLabel, "lbl").fCaption = "Caption";
    m.Add(1, otText, "txt");
    m.Add(2, otText, "elsewhere");
    m.manager.ListToObjects(1, umEdit);
    ASSERT_EQ(m.view.ObjectsCount(), 2);
    EXPECT_EQ(m.view.Obj(m.view.GetObjFromIndex(0)).fText, "Caption");
    EXPECT_EQ(m.view.Obj(m.view.GetObjFromIndex(1)).fText, "txt");
    EXPECT_EQ(m.view.Obj(m.view.GetObjFromIndex(1)).fName, "txt");
    EXPECT_EQ(m.view.Obj(m.view.GetObjFromIndex(1)).fBorderStyle, psSolid);
    m.manager.ListToObjects(1, umSign);
    ASSERT_EQ(m.view.ObjectsCount(), 2);
    EXPECT_EQ(m.view.Obj(m.view.GetObjFromIndex(1)).fText, "");
    EXPECT_EQ(m.view.Obj(m.view.GetObjFromIndex(1)).fBorderStyle, psClear);
}

TEST(ItemManager, NewFieldInEditModeIsNamedAfterTheObjectCount) {
    struct {
        TSignObjType type;
        const char *name;
        QColor border, pen;
        TTextAlign align;
    } cases[] = {
        {otSignature, "signature4", QColor(0, 128, 0), QColor(0, 128, 0), iejLeft},
        {otText, "text4", QColor(0, 0, 255), QColor(0, 0, 255), iejLeft},
        {otCheckBox, "checkbox4", QColor(0, 255, 0), QColor(0, 255, 0), iejCenter},
        {otMemo, "Memo4", QColor(128, 0, 128), QColor(0, 0, 255), iejLeft},
        {otHistory, "History4", QColor(0, 0, 128), QColor(0, 0, 128), iejLeft},
        {otLabel, "", QColor(Qt::black), QColor(Qt::black), iejLeft},
    };
    for (const auto &c : cases) {
        TModel m;
        // Three objects are already on the view, so the prepared fourth takes 4 as its suffix. A
        // label gets no name or text, and the checkbox alone is bold and centred.
        for (int i = 0; i < 3; ++i)
            m.view.AddNewObject();
        m.manager.PrepareSignatureObject(c.type, umEdit, TVectorPage::kTemplate);
        const TVectObject &object = m.view.Obj(m.view.AddNewObject());
        EXPECT_EQ(object.fName, c.name);
        EXPECT_EQ(object.fText, c.name);
        EXPECT_EQ(object.fID, int(c.type));
        EXPECT_EQ(object.fBorderColor, c.border) << c.name;
        EXPECT_EQ(object.fPenColor, c.pen) << c.name;
        EXPECT_EQ(object.fTextAlign, c.align) << c.name;
        EXPECT_EQ(object.fFont.fBold, c.type == otCheckBox);
        EXPECT_EQ(object.fFont.fName, "Tahoma");
    }
}

// Outside direct mode an opaque field is drawn clear until it holds text; RefreshObjBrushStyle
// then makes it solid. SetObjBrushStyle writes the style to both the drawn object and its user
// data.
TEST(ItemManager, OpaqueFieldStaysClearUntilItShowsAValueOutsideDirectMode) {
    for (bool direct : {false, true}) {
        TModel m;
        m.direct = direct;
        m.Add(1, otText, "t").fBStyle = bsSolid;
        m.manager.ListToObjects(1, umSign);
        const int handle = m.view.GetObjFromIndex(0);
        EXPECT_EQ(m.view.Obj(handle).fBrushStyle, direct ? bsSolid : bsClear);
        m.view.ChangeObj(handle, [](TVectObject &o) { o.fText = "value"; });
        m.manager.RefreshObjBrushStyle(handle);
        EXPECT_EQ(m.view.Obj(handle).fBrushStyle, bsSolid);
        m.manager.SetObjBrushStyle(handle, bsClear);
        EXPECT_EQ(m.view.Obj(handle).fBrushStyle, bsClear);
        EXPECT_EQ(m.view.Obj(handle).fUserData->BrushStyle, bsClear);
    }
}

// A field named in another field's fLink is not counted, and "A" still matches "a". So on page 2,
// a is targeted by b and b by s, which leaves no text field and one signature.
TEST(ItemManager, ObjectCountLeavesOutLinkTargets) {
    TModel m;
    m.Add(2, otText, "a");
    m.Add(2, otText, "b").fLink = "A";
    m.Add(2, otSignature, "s").fLink = "B";
    m.Add(1, otText, "c");
    EXPECT_EQ(m.manager.ObjectCount({otText}, 2), 0); // a and b are both link targets
    EXPECT_EQ(m.manager.ObjectCount({otSignature}, 2), 1);
    EXPECT_EQ(m.manager.ObjectCount({otText, otCheckBox}, 1), 1);

    TModel model;
    model.Add(2, otText, "a");
    model.Add(2, otText, "b").fLink = "A";
    EXPECT_EQ(model.manager.ObjectCount({otText}, 2), 1);
}

// Page 3's first two fields are removed by the empty-view ObjectsToList and then added again. The
// list is now s1, t2, s3, t3, which puts t2 at index 1.
TEST(ItemManager, ResizeAndDeletePage) {
    TModel m;
    m.Add(1, otSignature, "s1", {1, 1, 2, 1.5});
    m.Add(3, otSignature, "s3", {0, 0, 1, 1});
    m.Add(2, otText, "t2", {0, 0, 1, 1});
    m.Add(3, otText, "t3", {0, 0, 1, 1});
    m.manager.ObjectsToList(3); // page count 3, page 3 emptied
    m.Add(3, otSignature, "s3", {0, 0, 1, 1});
    m.Add(3, otText, "t3", {0, 0, 1, 1});
    // A size of -1 keeps that side, so signatures become 2.5 inches wide while s1 keeps its bottom
    // at 1.5.
    m.manager.ResizeAllObjects(otSignature, 2.5f, -1);
    for (const auto &f : m.manager.ObjList())
        if (f->fObjType == otSignature) {
            EXPECT_DOUBLE_EQ(f->fRect.Right - f->fRect.Left, 2.5);
        }
    EXPECT_DOUBLE_EQ(m.manager.ObjList()[0]->fRect.Bottom, 1.5);
    // A height of -0.5 is taken, so t2, whose top is 0, ends with its bottom at -0.5.
    m.manager.ResizeAllObjects(otText, -1, -0.5f); // strictly above -1: applied
    EXPECT_DOUBLE_EQ(m.manager.ObjList()[1]->fRect.Bottom, -0.5);

    // Deleting page 2 removes t2 and moves page 3's fields to page 2, while the page count stays
    // 3. ResetAll then empties the list and sets the count to 1.
    m.manager.DeletePage(2);
    EXPECT_EQ(m.NamesOnPage(1), QStringList{"s1"});
    EXPECT_EQ(m.NamesOnPage(2), (QStringList{"s3", "t3"}));
    EXPECT_EQ(m.NamesOnPage(3), QStringList());
    EXPECT_EQ(m.manager.PageCount(), 3);
    m.manager.ResetAll();
    EXPECT_TRUE(m.manager.IsEmpty());
    EXPECT_EQ(m.manager.PageCount(), 1);
}

// A page number below 1 is refused with a message, and the view and list keep their single field.
// Without a view, or without a font, each call throws, and these texts are matched exactly.
TEST(ItemManager, RefusalsChangeNothing) {
    TModel m;
    m.Add(1, otText, "t");
    m.manager.ListToObjects(1, umSign);
    EXPECT_EQ(MessageOf([&] { m.manager.ListToObjects(0, umSign); }), "Try page number greater than 0.");
    EXPECT_EQ(MessageOf([&] { m.manager.ObjectsToList(-1); }), "Try page number greater than 0.");
    EXPECT_EQ(m.view.ObjectsCount(), 1);
    EXPECT_EQ(m.manager.ObjList().size(), 1u);

    TFontSpec font;
    TSignatureItemsManager noView(nullptr, &font);
    EXPECT_EQ(MessageOf([&] { noView.ListToObjects(1, umSign); }), "ImageVect is not assigned");
    EXPECT_EQ(MessageOf([&] { noView.ObjectsToList(1); }), "ImageVect is not assigned");
    EXPECT_EQ(MessageOf([&] { noView.PrepareSignatureObject(otText, umEdit, -1); }), "ImageVect is not assigned");
    EXPECT_EQ(MessageOf([&] { noView.SetObjBrushStyle(0, bsClear); }), "fImageVect is not assign");
    EXPECT_EQ(MessageOf([&] { noView.RefreshObjBrushStyle(0); }), "fImageVect is not assign");
    EXPECT_EQ(MessageOf([&] { noView.SaveFile("/nonexistent/x.smp"); }), "ImageVect is not assigned");
    TVectorPage view;
    TSignatureItemsManager noFont(&view, nullptr);
    EXPECT_EQ(MessageOf([&] { noFont.ObjectsToList(1); }), "ImageVect is not assigned");
}

// Clearing the view's objects leaves no undo step and leaves auto-undo switched on, and the field
// stays in the manager's list.
TEST(ItemManager, ClearPageObjectsRecordsNoUndo) {
    TModel m;
    m.Add(1, otText, "t");
    m.view.SetObjAutoUndo(true);
    m.manager.ListToObjects(1, umEdit);
    m.manager.ClearPageObjects();
    EXPECT_EQ(m.view.ObjectsCount(), 0);
    EXPECT_EQ(m.view.UndoCount(), 0);
    EXPECT_TRUE(m.view.ObjAutoUndo());
    EXPECT_EQ(m.manager.ObjList().size(), 1u);
}
