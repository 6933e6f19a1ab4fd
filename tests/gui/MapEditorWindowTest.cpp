// The map editor in the window, offscreen: a field drawn, moved and resized
// with the mouse on the page view, named and linked in the properties
// panel, and saved; cursors and keys on the way.

#include "TestSupport.h"
#include "ui/FormMain.h"
#include "ui/GlobalQuestionsPanel.h"
#include "ui/PageViewWidget.h"
#include "workflow/sample/SampleForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest/QTest>

namespace {

// A press, moves and a release of the left button at page pixels.
void Drag(TPageViewWidget *mView, QPointF mFrom, QPointF mTo, Qt::KeyboardModifiers mModifiers = Qt::NoModifier) {
    QWidget *port = mView->viewport();
    const TPageCoords c = mView->Coords();
    auto send = [&](QEvent::Type mType, QPointF mPixel, Qt::MouseButton mButton, Qt::MouseButtons mButtons) {
        const QPointF at = c.PixelToScreen(mPixel);
        QMouseEvent e(mType, at, port->mapToGlobal(at), mButton, mButtons, mModifiers);
        QApplication::sendEvent(port, &e);
    };
    send(QEvent::MouseButtonPress, mFrom, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, mFrom + (mTo - mFrom) * i / 4.0, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, mTo, Qt::LeftButton, Qt::NoButton);
}

// Within a screen pixel or two of what was asked at the zoom shown.
void ExpectNear(const QRect &mGot, const QRect &mWanted, double mScale) {
    const int slack = int(std::ceil(2 / mScale));
    EXPECT_NEAR(mGot.left(), mWanted.left(), slack);
    EXPECT_NEAR(mGot.top(), mWanted.top(), slack);
    EXPECT_NEAR(mGot.right(), mWanted.right(), slack);
    EXPECT_NEAR(mGot.bottom(), mWanted.bottom(), slack);
}

} // namespace

TEST(MapEditorWindow, DrawMoveResizeNameLinkAndSave) {
    TScratchDir dir;
    WriteSampleForm(dir.File("form.tif"), 1);
    WriteBytes(dir.File("Inkvale.INI"), "[FormMain]\r\n" + DeskFolderKeys(dir.Path()) + "ShowToSign=FALSE\r\n");
    TFormMain form(dir.File("Inkvale.INI"));
    form.resize(1200, 900);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TMainState &s = form.State();
    s.fLoader.LoadImage(dir.File("form.tif"));
    s.SetUserMode(umEdit);
    QApplication::processEvents();
    auto *view = form.findChild<TPageViewWidget *>("imvtSinglePage");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(form.panlProperties->isVisible());
    const double scale = view->Coords().fScale;
    TVectorPage &page = s.fDoc.fPageView;
    const int before = page.ObjectsCount();

    // Add Text: the cross, then a drag draws the field.
    form.Action(cmAddText)->trigger();
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::CrossCursor);
    Drag(view, {300, 2400}, {1200, 2475});
    ASSERT_EQ(page.ObjectsCount(), before + 1);
    const int field = page.GetObjFromIndex(before);
    ExpectNear(page.Obj(field).Rect(), QRect(QPoint(300, 2400), QPoint(1199, 2474)), scale);
    EXPECT_NE(view->viewport()->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(s.fDoc.fMapModified);
    auto *name = form.findChild<QLineEdit *>("editName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString::fromLatin1(page.Obj(field).fName));

    // Moved by its middle, widened by its right grip.
    const QRect drawn = page.Obj(field).Rect();
    Drag(view, drawn.center(), drawn.center() + QPoint(0, 300));
    ExpectNear(page.Obj(field).Rect(), drawn.translated(0, 300), scale);
    const QRect moved = page.Obj(field).Rect();
    const QPointF rightGrip(moved.left() + moved.width(), moved.center().y());
    Drag(view, rightGrip, rightGrip + QPointF(300, 0));
    ExpectNear(page.Obj(field).Rect(), moved.adjusted(0, 0, 300, 0), scale);

    // Arrow keys nudge it and do not scroll.
    const int left = page.Obj(field).fLeft;
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(page.Obj(field).fLeft,
              s.fDoc.fItemManager.InchToPixel(std::round(s.fDoc.fItemManager.PixelToInch(left) * 100) / 100 + 0.01));

    // Named in the panel with Enter, then linked from a signature.
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Applicant Name");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(page.Obj(field).fName, "Applicant_Name");
    auto *width = form.findChild<QLineEdit *>("editWidth");
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, "2");
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(page.Obj(field).fWidth, s.fDoc.fItemManager.InchToPixel(2));

    form.Action(cmAddSignature)->trigger();
    Drag(view, {300, 2900}, {1200, 3050});
    const int signature = page.GetObjFromIndex(page.ObjectsCount() - 1);
    auto *link = form.findChild<QComboBox *>("cmbxLink");
    const int target = link->findText("Applicant_Name");
    ASSERT_GE(target, 0);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    link->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), link);
    link->setCurrentIndex(target);
    Q_EMIT link->activated(target);
    view->setFocus(); // leaving the list applies
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(s.fPanel.Fault(), QString());
    ASSERT_TRUE(page.Obj(signature).fUserData);
    EXPECT_EQ(page.Obj(signature).fUserData->Link, "Applicant_Name");

    // Undo takes back the link, then Ctrl+Y brings it again.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(page.Obj(signature).fUserData->Link.isEmpty());
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(page.Obj(signature).fUserData->Link, "Applicant_Name");

    // Saved, the map holds what was drawn.
    s.fEditorCommands.SaveMapFile(dir.File("form.smp"));
    EXPECT_FALSE(s.fDoc.fMapModified);
    TSignDocument check;
    check.fPageView.SetPage(s.fDoc.fPages.Page(0));
    check.fItemManager.LoadFile(dir.File("form.smp"));
    bool found = false;
    for (const auto &o : check.fItemManager.ObjList())
        if (o->fName == "Applicant_Name") {
            found = true;
            EXPECT_NEAR(o->fRect.Right - o->fRect.Left, 2.0, 0.005);
        }
    EXPECT_TRUE(found);
}

// The Global Questions panel in the window: opened from the bar, a question
// added and named in place, its kind changed, Ctrl+Z on the panel's own
// history while it has the focus, and the page field's name completed from
// the questions.
TEST(MapEditorWindow, GlobalQuestionsPanelEditsInPlaceAndUndoesWithItsFocus) {
    TScratchDir dir;
    WriteSampleForm(dir.File("form.tif"), 1);
    WriteBytes(dir.File("Inkvale.INI"), "[FormMain]\r\n" + DeskFolderKeys(dir.Path()) + "ShowToSign=FALSE\r\n");
    TFormMain form(dir.File("Inkvale.INI"));
    form.resize(1100, 800);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TMainState &s = form.State();
    s.fLoader.LoadImage(dir.File("form.tif"));
    s.SetUserMode(umEdit);
    QApplication::processEvents();
    EXPECT_FALSE(form.dockGlobalQuestions->isVisible());
    // A map never saved says so in red.
    EXPECT_EQ(form.lablMapFileName->text(), "(new map)");

    auto *button = form.panlTopBar->findChild<QToolButton *>("butnGlobalQuestions");
    ASSERT_NE(button, nullptr);
    button->click();
    QApplication::processEvents();
    ASSERT_TRUE(form.dockGlobalQuestions->isVisible());
    // The offscreen platform drops the activation when the dock comes in.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TGlobalQuestionsPanel *panel = form.panlGlobalQuestions;
    EXPECT_TRUE(WaitUntil([&] { return panel->tablQuestions->hasFocus(); }));

    // Add > Memo: a row, its name cell open for typing.
    panel->butnAdd->menu()->findChild<QAction *>("actnAddMemo")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return panel->tablQuestions->rowCount() == 1; }));
    QLineEdit *editor = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        editor = panel->tablQuestions->viewport()->findChild<QLineEdit *>();
        return editor && editor->isVisible();
    }));
    editor->selectAll();
    QTest::keyClicks(editor, "Notes");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return s.fEditor.fGlobals.Names() == QStringList{"Notes"}; }));
    EXPECT_TRUE(s.fDoc.fMapModified);

    // The kind column changes the kind.
    ASSERT_TRUE(WaitUntil([&] { return panel->tablQuestions->cellWidget(0, 1) != nullptr; }));
    auto *kind = qobject_cast<QComboBox *>(panel->tablQuestions->cellWidget(0, 1));
    ASSERT_NE(kind, nullptr);
    kind->setCurrentIndex(qkCheckBox);
    Q_EMIT kind->activated(qkCheckBox);
    ASSERT_TRUE(WaitUntil([&] { return s.fEditor.fGlobals.Questions().value(0).fKind == qkCheckBox; }));

    // Ctrl+Z with the focus in the panel: its own history.
    panel->tablQuestions->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(s.GlobalsFocused());
    QTest::keyClick(panel->tablQuestions, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return s.fEditor.fGlobals.Questions().value(0).fKind == qkMemo; }));
    QTest::keyClick(panel->tablQuestions, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return s.fEditor.fGlobals.Questions().value(0).fKind == qkCheckBox; }));

    // The page's focus takes Ctrl+Z back for the page.
    auto *view = form.findChild<TPageViewWidget *>("imvtSinglePage");
    view->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(s.GlobalsFocused());

    // Naming a page field offers the questions' names.
    auto *name = form.findChild<QLineEdit *>("editName");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(name->completer(), nullptr);
    name->completer()->setCompletionPrefix("no");
    EXPECT_EQ(name->completer()->currentCompletion(), "Notes");

    // Closed with its button; Global Questions... brings it back.
    panel->butnClose->click();
    QApplication::processEvents();
    EXPECT_FALSE(form.dockGlobalQuestions->isVisible());
    form.Action(cmGlobalQuestions)->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(form.dockGlobalQuestions->isVisible());
    s.fEditor.MarkSaved();
    s.SetMapModified(false);
    form.close();
}
