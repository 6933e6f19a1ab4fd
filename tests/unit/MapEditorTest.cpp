// The map editor without a window: pointer sequences against the fields'
// boxes and the selection, keys, clipboard, aligning, and the undo model
// with its clean state across page switches.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "workflow/window/MainState.h"
#include "workflow/editor/MapEditor.h"
#include "workflow/document/SignDocument.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <memory>

namespace {

// A page of 8.5 x 11 inches at 100 DPI: one inch is 100 pixels.
constexpr int kDpi = 100;

TPage BlankPage(int mDpi = kDpi) {
    QImage image(int(8.5 * mDpi), 11 * mDpi, QImage::Format_Mono);
    image.fill(0);
    return TPage(image, mDpi, mDpi);
}

std::unique_ptr<TSignObject> Field(int mPage, const QString &mName, TFloatRect mRect, TSignObjType mType = otText) {
    auto o = std::make_unique<TSignObject>();
    o->fPage = mPage;
    o->fName = mName;
    o->fObjType = mType;
    o->fRect = mRect;
    return o;
}

// The document with fields "A" at (1,1)-(3,1.5) and "B" at (1,3)-(3,3.5)
// inches shown for editing.
struct TEditorFixture {
    TSignDocument fDoc;
    TMapEditor fEditor{fDoc};

    explicit TEditorFixture(int mDpi = kDpi) {
        fDoc.fPageView.SetPage(BlankPage(mDpi));
        fDoc.fItemManager.ObjList().push_back(Field(1, QStringLiteral("A"), {1, 1, 3, 1.5}));
        fDoc.fItemManager.ObjList().push_back(Field(1, QStringLiteral("B"), {1, 3, 3, 3.5}));
        fDoc.fItemManager.ListToObjects(1, umEdit);
        fEditor.PageShown(0);
        fEditor.MarkSaved();
    }

    int Handle(const char *mName) const { return fDoc.fPageView.FindObjByName(mName, true); }
    QRect Box(const char *mName) const { return fDoc.fPageView.Obj(Handle(mName)).Rect(); }
    QStringList Selected() const {
        QStringList names;
        for (int h : fDoc.fPageView.SelectedObjects())
            names << QString::fromLatin1(fDoc.fPageView.Obj(h).fName);
        return names;
    }
};

// One step of the pointer: press, move or release at a point in page pixels.
struct TStep {
    char fWhat; // 'p', 'm', 'r'
    double fX, fY;
    Qt::KeyboardModifiers fMods = Qt::NoModifier;
};

void RunPointer(TMapEditor &mEditor, const std::vector<TStep> &mSteps) {
    for (const TStep &s : mSteps) {
        if (s.fWhat == 'p')
            mEditor.Press({s.fX, s.fY}, s.fMods);
        else if (s.fWhat == 'm')
            mEditor.Move({s.fX, s.fY});
        else
            mEditor.Release({s.fX, s.fY});
    }
}

} // namespace

// Each row: a pointer sequence from nothing selected, the boxes of A and B
// after it and what is selected. A is 100..300 x 100..150, B 100..300 x 300..350.
TEST(MapEditor, PointerSequencesGiveBoxesAndSelection) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    struct TCase {
        const char *fWhat;
        std::vector<TStep> fSteps;
        QRect fA, fB;
        QStringList fSelected;
    } cases[] = {
        {"click selects", {{'p', 150, 120}, {'r', 150, 120}}, {100, 100, 200, 50}, {100, 300, 200, 50}, {"A"}},
        {"drag moves",
         {{'p', 150, 120}, {'m', 170, 130}, {'m', 200, 150}, {'r', 200, 150}},
         {150, 130, 200, 50},
         {100, 300, 200, 50},
         {"A"}},
        {"a wiggle below the threshold moves nothing",
         {{'p', 150, 120}, {'m', 151, 121}, {'r', 151, 121}},
         {100, 100, 200, 50},
         {100, 300, 200, 50},
         {"A"}},
        {"drag stops at the page's edge",
         {{'p', 150, 120}, {'m', -500, -500}, {'r', -500, -500}},
         {0, 0, 200, 50},
         {100, 300, 200, 50},
         {"A"}},
        {"bottom-right grip resizes",
         {{'p', 150, 120}, {'r', 150, 120}, {'p', 300, 150}, {'m', 350, 180}, {'r', 350, 180}},
         {100, 100, 250, 80},
         {100, 300, 200, 50},
         {"A"}},
        {"left grip stops short of the right edge",
         {{'p', 150, 120}, {'r', 150, 120}, {'p', 100, 125}, {'m', 600, 125}, {'r', 600, 125}},
         {295, 100, 5, 50},
         {100, 300, 200, 50},
         {"A"}},
        {"top grip stops at the page",
         {{'p', 150, 120}, {'r', 150, 120}, {'p', 200, 100}, {'m', 200, -90}, {'r', 200, -90}},
         {100, 0, 200, 150},
         {100, 300, 200, 50},
         {"A"}},
        {"rubber band selects what it touches",
         {{'p', 50, 50}, {'m', 120, 310}, {'r', 120, 310}},
         {100, 100, 200, 50},
         {100, 300, 200, 50},
         {"A", "B"}},
        {"band that touches nothing selects nothing",
         {{'p', 400, 400}, {'m', 500, 500}, {'r', 500, 500}},
         {100, 100, 200, 50},
         {100, 300, 200, 50},
         {}},
        {"ctrl-click adds, then a drag moves both",
         {{'p', 150, 120},
          {'r', 150, 120},
          {'p', 150, 320, ctrl},
          {'r', 150, 320, ctrl},
          {'p', 150, 320},
          {'m', 160, 340},
          {'r', 160, 340}},
         {110, 120, 200, 50},
         {110, 320, 200, 50},
         {"A", "B"}},
        {"shift-click takes a field out",
         {{'p', 50, 50}, {'m', 120, 310}, {'r', 120, 310}, {'p', 150, 120, shift}, {'r', 150, 120, shift}},
         {100, 100, 200, 50},
         {100, 300, 200, 50},
         {"B"}},
        {"click on one of several selected selects it alone",
         {{'p', 50, 50}, {'m', 120, 310}, {'r', 120, 310}, {'p', 150, 320}, {'r', 150, 320}},
         {100, 100, 200, 50},
         {100, 300, 200, 50},
         {"B"}},
        {"click on the empty page clears the selection",
         {{'p', 150, 120}, {'r', 150, 120}, {'p', 600, 900}, {'r', 600, 900}},
         {100, 100, 200, 50},
         {100, 300, 200, 50},
         {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fWhat);
        TEditorFixture f;
        RunPointer(f.fEditor, c.fSteps);
        EXPECT_EQ(f.Box("A"), c.fA);
        EXPECT_EQ(f.Box("B"), c.fB);
        EXPECT_EQ(f.Selected(), c.fSelected);
        EXPECT_FALSE(f.fEditor.Dragging());
    }
}

// Esc in the middle of a move or a resize: the field is where it was, the
// drag is over (the rest of the pointer's way changes nothing), and there is
// nothing to undo.
TEST(MapEditor, EscDuringADragLeavesTheFieldWithNothingToUndo) {
    struct TCase {
        const char *fWhat;
        std::vector<TStep> fBefore; // up to the drag in progress
    } cases[] = {
        {"move", {{'p', 150, 120}, {'m', 200, 160}, {'m', 260, 200}}},
        {"resize", {{'p', 150, 120}, {'r', 150, 120}, {'p', 300, 150}, {'m', 350, 180}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fWhat);
        TEditorFixture f;
        RunPointer(f.fEditor, c.fBefore);
        ASSERT_TRUE(f.fEditor.Dragging());
        EXPECT_NE(f.Box("A"), QRect(100, 100, 200, 50)) << "the drag moved it";
        EXPECT_TRUE(f.fEditor.KeyPress(Qt::Key_Escape, Qt::NoModifier));
        EXPECT_FALSE(f.fEditor.Dragging());
        RunPointer(f.fEditor, {{'m', 400, 400}, {'r', 400, 400}});
        EXPECT_EQ(f.Box("A"), QRect(100, 100, 200, 50));
        EXPECT_FALSE(f.fEditor.CanUndo());
        EXPECT_FALSE(f.fEditor.IsModified());
    }
}

// A click one pixel past any edge of a field (A covers pixels 100..299 x
// 100..149) selects nothing; one on its last pixel selects it.
TEST(MapEditor, AClickOnePixelPastAFieldSelectsNothing) {
    const struct {
        QPointF fAt;
        bool fSelects;
    } cases[] = {{{300, 125}, false}, {{99, 125}, false}, {{200, 150}, false}, {{200, 99}, false},
                 {{299, 125}, true},  {{100, 125}, true}, {{200, 149}, true},  {{200, 100}, true}};
    for (const auto &c : cases) {
        TEditorFixture f;
        RunPointer(f.fEditor, {{'p', c.fAt.x(), c.fAt.y()}, {'r', c.fAt.x(), c.fAt.y()}});
        EXPECT_EQ(f.Selected(), c.fSelects ? QStringList{"A"} : QStringList{}) << c.fAt.x() << "," << c.fAt.y();
        EXPECT_EQ(f.Box("A"), QRect(100, 100, 200, 50));
    }
}

TEST(MapEditor, GripsAndCursorsFollowThePointer) {
    TEditorFixture f;
    // Grips belong to selected fields only.
    EXPECT_EQ(f.fEditor.HitTest({299, 149}), (TEditHit{f.Handle("A"), grNone}));
    EXPECT_EQ(f.fEditor.CursorAt({150, 120}), ecSizeAll);
    EXPECT_EQ(f.fEditor.CursorAt({600, 900}), ecArrow);
    f.fEditor.SelectOnly(f.Handle("A"));
    const struct {
        QPointF fAt;
        TGrip fGrip;
        TEditCursor fCursor;
    } grips[] = {{{100, 100}, grTopLeft, ecSizeFDiag},     {{200, 100}, grTop, ecSizeVer},
                 {{300, 100}, grTopRight, ecSizeBDiag},    {{300, 125}, grRight, ecSizeHor},
                 {{302, 152}, grBottomRight, ecSizeFDiag}, {{200, 150}, grBottom, ecSizeVer},
                 {{100, 150}, grBottomLeft, ecSizeBDiag},  {{97, 125}, grLeft, ecSizeHor}};
    for (const auto &g : grips) {
        EXPECT_EQ(f.fEditor.HitTest(g.fAt).fGrip, g.fGrip);
        EXPECT_EQ(f.fEditor.CursorAt(g.fAt), g.fCursor);
    }
    // Zoomed out to a quarter, a grip is reached from four times as far.
    f.fEditor.SetScreenScale(0.25);
    EXPECT_EQ(f.fEditor.HitTest({318, 168}).fGrip, grBottomRight);
    f.fEditor.BeginAdd(otText);
    EXPECT_EQ(f.fEditor.CursorAt({150, 120}), ecCross);
}

TEST(MapEditor, DrawingANewFieldAndCancellingIt) {
    TEditorFixture f;
    f.fDoc.fItemManager.PrepareSignatureObject(otSignature, umEdit, TVectorPage::kTemplate);
    int created = -1;
    QObject::connect(&f.fEditor, &TMapEditor::NewObject, [&](int h) { created = h; });

    f.fEditor.BeginAdd(otSignature);
    // A click or a stroke thinner than the smallest field makes nothing.
    RunPointer(f.fEditor, {{'p', 400, 500}, {'m', 402, 600}, {'r', 402, 600}});
    EXPECT_EQ(created, -1);
    EXPECT_TRUE(f.fEditor.Adding());
    // Drawn from its bottom-right corner up; snapped to the 0.05-inch grid.
    f.fEditor.SetSnapToGrid(true);
    RunPointer(f.fEditor, {{'p', 612, 707}, {'m', 500, 600}, {'m', 402, 503}, {'r', 402, 503}});
    ASSERT_GE(created, 0);
    EXPECT_FALSE(f.fEditor.Adding());
    const TVectObject &o = f.fDoc.fPageView.Obj(created);
    EXPECT_EQ(o.Rect(), QRect(400, 505, 210, 200));
    EXPECT_EQ(o.fName, "signature3");
    EXPECT_TRUE(o.fUserData.has_value());
    EXPECT_EQ(f.fDoc.fPageView.SelectedObjects(), QList<int>{created});

    // Cancel Add in the middle of a drag abandons the field.
    f.fEditor.BeginAdd(otText);
    RunPointer(f.fEditor, {{'p', 100, 800}, {'m', 300, 900}});
    EXPECT_TRUE(f.fEditor.DragOutline().has_value());
    f.fEditor.CancelAdd();
    f.fEditor.Release({300, 900});
    EXPECT_EQ(f.fDoc.fPageView.ObjectsCount(), 3);
    EXPECT_FALSE(f.fEditor.Adding());
}

TEST(MapEditor, ArrowsNudgeTheSelectionOnTheMapsGrid) {
    // At 300 DPI 0.01 inch is 3 pixels; at 72 DPI a step lands on the next
    // pixel that saves as another hundredth.
    TEditorFixture f(300);
    EXPECT_FALSE(f.fEditor.KeyPress(Qt::Key_Right, Qt::NoModifier)); // nothing selected: the view scrolls
    f.fEditor.SelectOnly(f.Handle("A"));
    EXPECT_TRUE(f.fEditor.KeyPress(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(f.Box("A").left(), 303);
    EXPECT_TRUE(f.fEditor.KeyPress(Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_EQ(f.Box("A").top(), 330);
    EXPECT_TRUE(f.fEditor.KeyPress(Qt::Key_Up, Qt::NoModifier));
    EXPECT_EQ(f.Box("A").top(), 327);
    EXPECT_EQ(f.fDoc.fPageView.UndoCount(), 3);

    TEditorFixture g(72);
    g.fEditor.SelectOnly(g.Handle("A"));
    for (int i = 0; i < 3; ++i)
        g.fEditor.KeyPress(Qt::Key_Right, Qt::NoModifier);
    // 72 -> 73 (saved 1.01) -> 74 (1.03: no pixel saves as 1.02) -> 75 (1.04)
    EXPECT_EQ(g.Box("A").left(), 75);
    // Against the left edge nothing moves and no undo step is left behind.
    TEditorFixture h;
    h.fDoc.fPageView.ChangeObj(h.Handle("A"), [](TVectObject &o) { o.fLeft = 15; });
    h.fEditor.SelectOnly(h.Handle("A"));
    h.fEditor.KeyPress(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(h.Box("A").left(), 5);
    h.fEditor.KeyPress(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(h.Box("A").left(), 0);
    EXPECT_EQ(h.fDoc.fPageView.UndoCount(), 2);
    h.fEditor.KeyPress(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(h.Box("A").left(), 0);
    EXPECT_EQ(h.fDoc.fPageView.UndoCount(), 2);
}

TEST(MapEditor, CopyPasteCarriesUserDataShiftedByAFifthOfAnInch) {
    TEditorFixture f;
    f.fDoc.fPageView.ChangeObj(f.Handle("A"), [](TVectObject &o) {
        o.fUserData = TAnnoUserData{QStringLiteral("B"), QStringLiteral("x^y"), bsClear, 7};
    });
    f.fEditor.SelectOnly(f.Handle("A"));
    std::unique_ptr<QMimeData> data(f.fEditor.CopySelected());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("A=1,1.00,1.00,2.00,0.50,1,,B,x^y,7\r\n"));
    ASSERT_TRUE(f.fEditor.Paste(*data));
    ASSERT_EQ(f.fDoc.fPageView.ObjectsCount(), 3);
    const int pasted = f.fDoc.fPageView.GetObjFromIndex(2);
    const TVectObject &o = f.fDoc.fPageView.Obj(pasted);
    EXPECT_EQ(o.Rect(), QRect(120, 120, 200, 50)); // (1.00, 1.00) became (1.20, 1.20)
    EXPECT_EQ(o.fUserData, (TAnnoUserData{QStringLiteral("B"), QStringLiteral("x^y"), bsClear, 7}));
    EXPECT_EQ(o.fBorderColor, QColor(0, 0, 255)); // looks like a text field
    EXPECT_EQ(f.fDoc.fPageView.SelectedObjects(), QList<int>{pasted});

    // Onto a page of another resolution the inches stay.
    TEditorFixture g(300);
    ASSERT_TRUE(g.fEditor.Paste(*data));
    EXPECT_EQ(g.fDoc.fPageView.Obj(g.fDoc.fPageView.GetObjFromIndex(2)).Rect(), QRect(360, 360, 600, 150));

    // Text from elsewhere, or our format damaged, pastes nothing.
    const QList<QByteArray> bad{"", "{}", R"({"version":2,"fields":[{"kind":1}]})",
                                R"({"version":1,"fields":[{"kind":1,"left":1e300,"top":0,"width":1,"height":1}]})",
                                R"({"version":1,"fields":[{"kind":999,"left":0,"top":0,"width":1,"height":1}]})"};
    for (const QByteArray &b : bad) {
        QMimeData m;
        m.setData(TMapEditor::kMimeType, b);
        EXPECT_FALSE(g.fEditor.Paste(m)) << b.constData();
    }
    QMimeData text;
    text.setText(QStringLiteral("A=1,1,1,1,1"));
    EXPECT_FALSE(g.fEditor.Paste(text));
    EXPECT_EQ(g.fDoc.fPageView.ObjectsCount(), 3);
}

TEST(MapEditor, AlignAndSameSizeFollowTheFirstSelected) {
    TEditorFixture f;
    f.fDoc.fPageView.ChangeObj(f.Handle("B"), [](TVectObject &o) {
        o.fLeft = 250;
        o.fWidth = 80;
        o.fHeight = 20;
    });
    f.fEditor.SelectAll();
    f.fEditor.Align(TMapEditor::alLeft);
    EXPECT_EQ(f.Box("B"), QRect(100, 300, 80, 20));
    f.fEditor.Align(TMapEditor::alWidth);
    f.fEditor.Align(TMapEditor::alHeight);
    EXPECT_EQ(f.Box("B"), QRect(100, 300, 200, 50));
    f.fEditor.Align(TMapEditor::alTop);
    EXPECT_EQ(f.Box("B"), QRect(100, 100, 200, 50));
    EXPECT_EQ(f.fDoc.fPageView.UndoCount(), 4);
    // Nothing to change: no undo step.
    f.fEditor.Align(TMapEditor::alTop);
    EXPECT_EQ(f.fDoc.fPageView.UndoCount(), 4);
}

TEST(MapEditor, UndoRedoAndTheCleanState) {
    TEditorFixture f;
    EXPECT_FALSE(f.fEditor.IsModified());
    RunPointer(f.fEditor, {{'p', 150, 120}, {'m', 200, 120}, {'r', 200, 120}});
    EXPECT_TRUE(f.fEditor.IsModified());
    f.fEditor.DeleteSelected();
    EXPECT_EQ(f.fDoc.fPageView.ObjectsCount(), 1);
    ASSERT_TRUE(f.fEditor.Undo());
    EXPECT_EQ(f.Box("A"), QRect(150, 100, 200, 50));
    EXPECT_TRUE(f.fDoc.fPageView.SelectedObjects().isEmpty());
    ASSERT_TRUE(f.fEditor.Undo());
    EXPECT_EQ(f.Box("A"), QRect(100, 100, 200, 50));
    EXPECT_FALSE(f.fEditor.IsModified()); // back where it was saved
    EXPECT_FALSE(f.fEditor.CanUndo());
    ASSERT_TRUE(f.fEditor.Redo());
    EXPECT_TRUE(f.fEditor.IsModified());
    f.fEditor.MarkSaved();
    EXPECT_FALSE(f.fEditor.IsModified());
    ASSERT_TRUE(f.fEditor.Redo()); // the delete again
    EXPECT_EQ(f.fDoc.fPageView.ObjectsCount(), 1);
    ASSERT_TRUE(f.fEditor.Undo());
    EXPECT_FALSE(f.fEditor.IsModified());
    // A new change drops what could be redone.
    f.fEditor.SelectOnly(f.Handle("B"));
    f.fEditor.KeyPress(Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(f.fEditor.CanRedo());

    // At most ten steps are kept.
    for (int i = 0; i < 15; ++i)
        f.fEditor.KeyPress(Qt::Key_Down, Qt::NoModifier);
    int undone = 0;
    while (f.fEditor.Undo())
        ++undone;
    EXPECT_EQ(undone, TVectorPage::kUndoLimit);
    EXPECT_TRUE(f.fEditor.IsModified()); // the oldest steps are gone, not undone
}

namespace {

// The main state with a three-page document in the editor: "p1" on page 1,
// "p2" on page 2, nothing on page 3.
struct TStateFixture {
    TScratchDir fDir;
    TScriptedUi fUi;
    TMainState fState{fUi, fDir.Path(), fDir.File(QStringLiteral("cfg/Inkvale.INI"))};

    TStateFixture() {
        for (int i = 0; i < 3; ++i)
            fState.fDoc.fPages.Append(BlankPage());
        fState.fDoc.fImageName = fDir.File(QStringLiteral("form.tif"));
        fState.DocumentLoaded();
        auto &list = fState.fDoc.fItemManager.ObjList();
        list.push_back(Field(1, QStringLiteral("p1"), {1, 1, 3, 1.5}));
        list.push_back(Field(2, QStringLiteral("p2"), {1, 1, 3, 1.5}));
        list.push_back(Field(2, QStringLiteral("sig"), {1, 5, 3, 6}, otSignature));
        fState.SetUserMode(umEdit);
        fState.SelectPage(0);
        // Page 2 visited once, as a person would, so the map knows it.
        fState.SelectPage(1);
        fState.SelectPage(0);
    }
    TMapEditor &Editor() { return fState.fEditor; }
    TVectorPage &View() { return fState.fDoc.fPageView; }
    QRect Box(const char *mName) const {
        const TVectorPage &v = fState.fDoc.fPageView;
        return v.Obj(v.FindObjByName(mName, true)).Rect();
    }
    void Drag(QPointF mFrom, QPointF mTo) {
        RunPointer(Editor(), {{'p', mFrom.x(), mFrom.y()}, {'m', mTo.x(), mTo.y()}, {'r', mTo.x(), mTo.y()}});
    }
};

} // namespace

TEST(MapEditor, EachPageKeepsItsUndoAcrossPageSwitches) {
    TStateFixture f;
    f.Drag({150, 120}, {250, 120});
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    f.fState.SelectPage(1);
    EXPECT_FALSE(f.fState.CommandEnabled(cmUndo)); // page 2 has nothing to undo
    f.Drag({150, 120}, {150, 220});
    f.fState.SelectPage(0);
    EXPECT_EQ(f.Box("p1"), QRect(200, 100, 200, 50));
    ASSERT_TRUE(f.fState.Execute(cmUndo));
    EXPECT_EQ(f.Box("p1"), QRect(100, 100, 200, 50));
    EXPECT_TRUE(f.fState.fDoc.fMapModified); // page 2 still differs
    f.fState.SelectPage(1);
    EXPECT_EQ(f.Box("p2"), QRect(100, 200, 200, 50));
    ASSERT_TRUE(f.fState.Execute(cmUndo));
    EXPECT_FALSE(f.fState.fDoc.fMapModified); // every page as it was
    EXPECT_TRUE(f.fState.Execute(cmRedo));
    EXPECT_TRUE(f.fState.fDoc.fMapModified);
    EXPECT_EQ(f.Box("p2"), QRect(100, 200, 200, 50));
    // What the view shows is what the map gets.
    f.fState.SelectPage(2);
    for (const auto &o : f.fState.fDoc.fItemManager.ObjList()) {
        if (o->fName == QStringLiteral("p2")) {
            EXPECT_EQ(o->fRect, (TFloatRect{1, 2, 3, 2.5}));
        }
    }
}

// A page change in the middle of a drag: the field is where it was on its
// page, with nothing to undo and the map as saved.
TEST(MapEditor, APageChangeDuringADragLeavesTheFieldWithNothingToUndo) {
    TStateFixture f;
    f.fState.fEditor.MarkSaved();
    f.fState.fDoc.fMapModified = false;
    RunPointer(f.Editor(), {{'p', 150, 120}, {'m', 220, 180}, {'m', 260, 220}});
    ASSERT_TRUE(f.Editor().Dragging());
    f.fState.SelectPage(1);
    EXPECT_FALSE(f.Editor().Dragging());
    RunPointer(f.Editor(), {{'r', 260, 220}});
    f.fState.SelectPage(0);
    EXPECT_EQ(f.Box("p1"), QRect(100, 100, 200, 50));
    EXPECT_FALSE(f.fState.CommandEnabled(cmUndo));
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    for (const auto &o : f.fState.fDoc.fItemManager.ObjList())
        if (o->fName == QStringLiteral("p1")) {
            EXPECT_EQ(o->fRect, (TFloatRect{1, 1, 3, 1.5}));
        }
}

TEST(MapEditor, SavingMarksCleanAndOpeningAMapForgetsEveryHistory) {
    TStateFixture f;
    f.Drag({150, 120}, {250, 120});
    const QString map = f.fDir.File(QStringLiteral("form.smp"));
    f.fUi.fFileAnswers = {map};
    ASSERT_TRUE(f.fState.Execute(cmSaveMapFile)); // no name yet: asks for one
    EXPECT_EQ(f.fState.fDoc.fMapFileName, map);
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
    EXPECT_FALSE(f.fState.MapLabelRed());
    ASSERT_TRUE(f.fState.Execute(cmUndo));
    EXPECT_TRUE(f.fState.fDoc.fMapModified); // undone past the save
    ASSERT_TRUE(f.fState.Execute(cmRedo));
    EXPECT_FALSE(f.fState.fDoc.fMapModified);

    // The file holds what was drawn.
    TSignDocument check;
    check.fPageView.SetPage(BlankPage());
    check.fItemManager.LoadFile(map);
    ASSERT_EQ(check.fItemManager.ObjList().size(), 3u);
    EXPECT_EQ(check.fItemManager.ObjList()[0]->fRect, (TFloatRect{2, 1, 4, 1.5}));

    f.fState.SelectPage(1);
    f.Drag({150, 120}, {150, 220});
    f.fUi.fConfirmAnswers = {daNo};
    f.fUi.fFileAnswers = {map};
    ASSERT_TRUE(f.fState.Execute(cmOpenMapFile));
    EXPECT_EQ(f.fUi.fAsked.last(), QStringLiteral("Save Changes? [cancel]"));
    EXPECT_FALSE(f.fState.CommandEnabled(cmUndo));
    f.fState.SelectPage(1);
    EXPECT_FALSE(f.fState.CommandEnabled(cmUndo));
    EXPECT_FALSE(f.fState.fDoc.fMapModified);
}
