// The wizard window driven like a user would: pages, buttons, the controls of
// every kind, their answers and their placement (offscreen).
#include "ui/EasyWizComps.h"
#include "TestSupport.h"
#include "ui/FormEasyWizard.h"
#include "ui/FormSearchDisplay.h"
#include "wizard/NameValueLines.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>

namespace {

using TPageStep = std::function<void(TFormEasyWizard &)>;

// Runs a script in a window; each page shown plays the next step, and a
// missing step cancels so a wrong path cannot hang the test.
struct TWindowRun {
    // The window under test; each run builds its own, so no page state carries over between runs.
    TFormEasyWizard wizard;
    // Page scripts still to play, consumed front to back as pages are shown; whatever is left when
    // the window closes is never run.
    std::deque<TPageStep> steps;
    // Text of every modal message box the watch timer closed, in the order they appeared, so a
    // test can check both the wording and the count.
    QStringList messages;
    bool watchMessages = true;

    explicit TWindowRun(const QString &mScript) {
        // The script's lines become the window's codes before anything is shown; Go must come
        // after construction, as the page callback below captures this object.
        wizard.WizardCodes() = SplitScriptLines(mScript);
        wizard.OnPageShown = [this](TFormEasyWizard *w) {
            // An empty queue means the test expected the run to end already; pressing Cancel ends
            // the modal run instead of waiting forever on a page nobody drives.
            if (steps.empty()) {
                w->ButtCancel()->click();
                return;
            }
            // Offscreen windows are not activated by themselves; focus needs it.
            if (QApplication::activeWindow() != w)
                QApplication::setActiveWindow(w);
            // The step is copied, then taken off the queue before it runs, so any page shown while
            // it runs plays the following step and not this one again.
            TPageStep step = steps.front();
            steps.pop_front();
            step(*w);
        };
    }
    bool Go(std::deque<TPageStep> mSteps) {
        steps = std::move(mSteps);
        // The timer lives only for this call and ticks every 10 ms inside the window's modal loop,
        // because a message box opened by the wizard would otherwise block the scripted steps.
        QTimer messageWatch;
        QObject::connect(&messageWatch, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Only a QMessageBox that is the active modal widget is caught; the wizard itself
                // is also modal but fails the cast and is left alone.
                messages << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        messageWatch.start(10);
        // In these tests the result is true where the last page finishes and false where the run
        // is cancelled or ends on a script error.
        return wizard.Execute();
    }
    // Looks up a page control by its object name, which is the script's Name= for uniquely named
    // controls; returns null when no child of that type matches.
    template <class T> T *Find(const QString &mName) { return wizard.findChild<T *>(mName); }
};

TPageStep Next() {
    return [](TFormEasyWizard &w) { w.ButtNext()->click(); };
}

} // namespace

TEST(WizardWindow, NavigationButtonsRequiredInputsAndFinish) {
    // A second top-level window shown first lets the test prove the wizard is application modal
    // rather than modal to its parent only.
    QWidget other; // another window of the program: blocked while the wizard runs
    other.show();
    TWindowRun r("*FORM\nName=page1\nCaption=First\n*EDIT\nName=a\n"
                 "*FORM\nName=page2\nCaption=Second $a$\n*EDIT\nName=b\nRequired=0\n");
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
                          EXPECT_EQ(QApplication::activeModalWidget(), &w);
                          EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
                          EXPECT_FALSE(w.ButtBack()->isEnabled());
                          // Field a is required by default and still empty, so Next starts
                          // disabled; typing into it enables Next without any other event.
                          EXPECT_FALSE(w.ButtNext()->isEnabled());
                          EXPECT_EQ(w.ButtNext()->text(), "&Next >>");
                          r.Find<QLineEdit>("a")->setText("x");
                          EXPECT_TRUE(w.ButtNext()->isEnabled());
                          w.ButtNext()->click();
                      },
                      [&](TFormEasyWizard &w) {
                          EXPECT_TRUE(w.ButtBack()->isEnabled());
                          // The $a$ in page2's caption is replaced by the answer already given to
                          // a, so "Second $a$" becomes "Second x".
                          EXPECT_EQ(w.LablHeader()->text(), "Second x");
                          // On the last page Next turns into Finish; going back restores its Next
                          // text, as the third step checks.
                          EXPECT_EQ(w.ButtNext()->text(), "&Finish");
                          r.Find<QLineEdit>("b")->setText("typed");
                          w.ButtBack()->click();
                      },
                      [&](TFormEasyWizard &w) {
                          EXPECT_EQ(r.Find<QLineEdit>("a")->text(), "x"); // answers kept
                          EXPECT_EQ(w.ButtNext()->text(), "&Next >>");
                          // Return sent to the window acts like Next, so the fourth step sees
                          // page2 again with b's typed text still there.
                          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                          QApplication::sendEvent(&w, &enter);
                      },
                      [&](TFormEasyWizard &) {
                          EXPECT_EQ(r.Find<QLineEdit>("b")->text(), "typed");
                          r.wizard.ButtNext()->click();
                      }}));
    QStringList all;
    r.wizard.GetAllValues(all);
    // Each answer is reported as name=[value], in script order.
    EXPECT_EQ(all, QStringList({"a=[x]", "b=[typed]"}));
    EXPECT_FALSE(r.wizard.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(WizardWindow, CloseRequestCancels) {
    TWindowRun r("*FORM\nName=p\n*EDIT\nName=a\n");
    // Closing the window is refused (close returns false) and turned into a cancel, which Execute
    // reports as false.
    EXPECT_FALSE(r.Go({[](TFormEasyWizard &w) { EXPECT_FALSE(w.close()); }}));
    EXPECT_EQ(r.wizard.RunState().Result(), wrCancel);
}

TEST(WizardWindow, ErrorsEndTheRun) {
    TWindowRun missing("*FORM\nName=p\n*SKIPTO\nGoto=nowhere\n*FORM\nName=q\n");
    // Next on page p runs the SKIPTO, whose label does not exist; the error is shown in a message
    // box and the run ends false.
    EXPECT_FALSE(missing.Go({Next()}));
    EXPECT_EQ(missing.messages, QStringList({"Cannot find Label: nowhere"}));

    TWindowRun badName("*FORM\nName=p\n*CHECK\nName=1st\n");
    // No steps are given because the page with the bad name never appears; a name starting with a
    // digit is refused before it.
    EXPECT_FALSE(badName.Go({}));
    ASSERT_EQ(badName.messages.size(), 1);
    EXPECT_TRUE(badName.messages[0].contains("1st"));

    // PanlInput is the name of one of the window's own children, so a script control may not take
    // it.
    TWindowRun taken("*FORM\nName=p\n*CHECK\nName=PanlInput\n");
    EXPECT_FALSE(taken.Go({}));
    EXPECT_EQ(taken.messages, QStringList({"A control named PanlInput already exists"}));
}

TEST(WizardWindow, HalfRowsOfCheckBoxesAndGroups) {
    // Span=1 puts a check box in half a row; c1 and c2 share group 1 and so act like radio
    // buttons, while c3 has no group.
    TWindowRun r("*FORM\nName=p\n*CHECK\nName=c1\nSpan=1\nGroup=1\nValue=1\n*CHECK\nName=c2\nSpan=1\nGroup=1\n"
                 "*CHECK\nName=c3\nSpan=1\n*EDIT\nName=e\nCaption=Below\nRequired=0\n");
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
        auto *c1 = r.Find<QCheckBox>("c1"), *c2 = r.Find<QCheckBox>("c2"), *c3 = r.Find<QCheckBox>("c3");
        // std::nearbyint in the default rounding mode sends .5 to the even neighbour: a panel 401
        // wide gives 200.5 and a half of 200, matching the window's own split.
        const int half = int(std::nearbyint(w.PanlInput()->width() / 2.0)); // halves to even
        EXPECT_EQ(c1->x(), w.Scaled(4));
        EXPECT_EQ(c2->y(), c1->y());
        EXPECT_EQ(c2->x(), half + w.Scaled(4));
        // Each half-row box starts Scaled(4) inside its half and stops Scaled(5) short of it, so a
        // box is half minus Scaled(5) wide.
        EXPECT_EQ(c1->width(), half - w.Scaled(5));
        EXPECT_EQ(c3->x(), c1->x());
        // c3 wraps to the left half of the next row, directly below c1.
        EXPECT_EQ(c3->y(), c1->y() + c2->height());
        // The EDIT's caption closes the open half row.
        QLabel *caption = nullptr;
        for (QWidget *c : w.PageControls())
            if (auto *l = qobject_cast<QLabel *>(c); l && l->text() == "Below")
                caption = l;
        ASSERT_NE(caption, nullptr);
        EXPECT_GE(caption->y(), c3->y() + c3->height());
        EXPECT_TRUE(c1->isChecked());
        c2->click();
        // Checking c2 unchecks c1 because both are in group 1.
        EXPECT_FALSE(c1->isChecked());
        c3->click();
        // c3 is in group 0, which is no group, so checking it leaves c2 as it was.
        EXPECT_TRUE(c2->isChecked()); // group 0 is independent
        w.ButtNext()->click();
    }}));
    EXPECT_EQ(r.wizard.GetValue("c1"), "0");
    EXPECT_EQ(r.wizard.GetValue("c2"), "1");
    EXPECT_EQ(r.wizard.GetValue("c3"), "1");
}

TEST(WizardWindow, EditableComboGrowsAndShrinksItsChoices) {
    // Selections lists choices separated by `nl`; Sorted=1 puts them in order and Editable=1 lets
    // typed text become a new choice.
    TWindowRun r("*FORM\nName=p\n*COMBO\nName=cmb\nSelections=b`nl`a\nEditable=1\nSorted=1\nValue=a\n"
                 "*EDIT\nName=other\nRequired=0\n*COMBO\nName=fixed\nSelections=One`nl`Two\nValue=two\n");
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
        auto *cmb = r.Find<QComboBox>("cmb");
        EXPECT_EQ(r.Find<QComboBox>("fixed")->currentText(), "Two");
        cmb->setFocus();
        cmb->setEditText("Apple");
        // The typed text is added only when focus leaves the box, so moving focus to another input
        // is what makes Apple a choice, sorted between a and b.
        r.Find<QLineEdit>("other")->setFocus(); // leaving the box adds the text
        EXPECT_EQ(w.GetSelection("cmb"), "a\r\nApple\r\nb\r\n");
        cmb->showPopup();
        cmb->view()->setCurrentIndex(cmb->model()->index(0, 0));
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // Delete in the open list removes the highlighted choice, here a at index 0.
        QApplication::sendEvent(cmb->view(), &del);
        cmb->hidePopup();
        EXPECT_EQ(w.GetSelection("cmb"), "Apple\r\nb\r\n");
        w.ButtNext()->click();
    }}));
    EXPECT_EQ(r.wizard.GetValue("cmb"), "Apple");
    // Value=two selects Two without regard to case, yet the answer keeps the script's spelling
    // while the user leaves the choice alone.
    EXPECT_EQ(r.wizard.GetValue("fixed"), "two"); // unchanged choice keeps the script's value
}

TEST(WizardWindow, ListsMemoAndPassword) {
    TWindowRun r("*FORM\nName=p\n*LIST\nName=lst\nCheckBox=1\nValue=a; b\n*MEMO\nName=memo\nValue=x\n"
                 "*PASSWORD\nName=pwd\nLength=8\n*PASSWORD\nName=opt\nCaption=Secret\nRequired=0\n");
    // The hook supplies the list's choices as CRLF-separated lines; Value "a; b" then checks the
    // first two.
    r.wizard.RunState().OnReadSelection = [](QObject *, const QString &name, QString &lines) {
        if (name == "lst")
            lines = "a\r\nb\r\nc\r\n";
    };
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
        auto *list = r.Find<QListWidget>("lst");
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
        list->item(2)->setCheckState(Qt::Checked);
        r.Find<QPlainTextEdit>("memo")->setPlainText("one\ntwo");

        auto *pwd = r.Find<TEasyWizPassword>("pwd");
        auto *opt = r.Find<TEasyWizPassword>("opt");
        // The caption names the minimum length: Length=8 for pwd, and 6 for opt, which sets none.
        EXPECT_EQ(pwd->PwdCaption(), "Password (8 Char. Minimum)");
        EXPECT_EQ(opt->PwdCaption(), "Secret (6 Char. Minimum)");
        pwd->FirstEntry()->setText("1234567");
        pwd->SecondEntry()->setText("1234567");
        // Seven characters are under pwd's minimum of 8, so the field keeps no value and Next
        // stays disabled even though both entries match.
        EXPECT_EQ(w.RunState().Container().FindWizObjByName("pwd")->ObjValue, "");
        EXPECT_FALSE(w.ButtNext()->isEnabled());
        pwd->FirstEntry()->setText("12345678");
        pwd->SecondEntry()->setText("12345678");
        EXPECT_TRUE(w.ButtNext()->isEnabled());
        opt->FirstEntry()->setText("abc");
        // Entries that differ block Next even on an optional field; once they match, a too-short
        // optional password is allowed but stored empty.
        EXPECT_FALSE(w.ButtNext()->isEnabled()); // a mismatch blocks even when optional
        opt->SecondEntry()->setText("abc");
        EXPECT_TRUE(w.ButtNext()->isEnabled());
        w.ButtNext()->click();
    }}));
    // A checked list's answer is its checked items joined by CRLF with no trailing break, while
    // the memo's answer ends with one.
    EXPECT_EQ(r.wizard.GetValue("lst"), "a\r\nb\r\nc");
    EXPECT_EQ(r.wizard.GetValue("memo"), "one\r\ntwo\r\n");
    EXPECT_EQ(r.wizard.GetValue("pwd"), "12345678");
    EXPECT_EQ(r.wizard.GetValue("opt"), ""); // shorter than its minimum
}

TEST(WizardWindow, DuplicateEditNamesAndEnList) {
    TWindowRun r("*FORM\nName=p\n*EDIT\nName=e\n*EDIT\nName=e\nRequired=0\n*ENLIST\nName=items\nAttachTo=e\n"
                 "Required=0\n");
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
        std::vector<QLineEdit *> edits;
        for (QWidget *c : w.PageControls())
            if (auto *e = qobject_cast<QLineEdit *>(c))
                edits.push_back(e);
        // Two EDITs named e both appear; the second is renamed with an e_ prefix so object names
        // stay unique.
        ASSERT_EQ(edits.size(), 2u);
        EXPECT_EQ(edits[0]->objectName(), "e");
        // GetValue("e") later reads the first edit, the one still named e.
        EXPECT_TRUE(edits[1]->objectName().startsWith("e_"));
        edits[0]->setText("first");
        edits[1]->setText("second");
        auto *list = r.Find<TEasyWizEnList>("items");
        EXPECT_EQ(list->ListCaption(), "[+] Add above to list [-] Remove from list");
        // The list is attached to e, the first edit, so Add copies "first" rather than the second
        // edit's text.
        list->AddButton()->click();
        EXPECT_EQ(list->EntriesText(), "first\r\n");
        // A second Add of the same text is refused with a message box, which the watch timer
        // closes and records.
        list->AddButton()->click(); // refused with a message
        EXPECT_EQ(list->ListBox()->count(), 1);
        w.ButtNext()->click();
    }}));
    EXPECT_EQ(r.messages, QStringList({"Item Already in the List!"}));
    EXPECT_EQ(r.wizard.GetValue("e"), "first");
    EXPECT_EQ(r.wizard.GetSelection("items"), "first\r\n");
}

TEST(WizardWindow, LabelsLinksDatesAndFolders) {
    TWindowRun r("*FORM\nName=p\n*LABEL\nCaption=-\n*LABEL\nName=web\nCaption=See https://example.com/help\n"
                 "*DATE\nName=d\nValue=not a date\n*DIR\nName=dir\nValue=/tmp\n"
                 "*FILE\nName=f\nAutoFind=1\nRequired=0\nFilters=Tif Files|*.tif\n");
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
        std::vector<QLabel *> labels;
        for (QWidget *c : w.PageControls())
            if (auto *l = qobject_cast<QLabel *>(c))
                labels.push_back(l);
        ASSERT_GE(labels.size(), 2u);
        // A caption of a lone dash is shown as a single space.
        EXPECT_EQ(labels[0]->text(), " ");
        // A caption holding a web address is drawn underlined as a link.
        EXPECT_TRUE(labels[1]->font().underline());
        // A DATE value that does not parse shows today's date, but the answer stays the script's
        // text until the picker is changed.
        EXPECT_EQ(r.Find<QDateEdit>("d")->date(), QDate::currentDate());
        auto *path = r.Find<TEasyWizPathEdit>("f");
        // ChooseOverride returns the path instead of opening a file dialog.
        path->ChooseOverride = [](TEasyWizPathEdit *) { return QString("/tmp/chosen.tif"); };
        path->BrowseButton()->click();
        EXPECT_EQ(path->Text(), "/tmp/chosen.tif");
        bool hasAutoFind = false;
        for (QWidget *c : w.PageControls())
            if (auto *b = qobject_cast<TEasyWizButton *>(c))
                hasAutoFind = b->text() == "Auto Find..." && b->AttachComp() == path;
        EXPECT_TRUE(hasAutoFind);
        w.ButtNext()->click();
    }}));
    EXPECT_EQ(r.wizard.GetValue("d"), "not a date"); // untouched picker keeps the script's value
    // A DIR answer gets a trailing slash.
    EXPECT_EQ(r.wizard.GetValue("dir"), "/tmp/");
    EXPECT_EQ(r.wizard.GetValue("f"), "/tmp/chosen.tif");
    // Dialog filters turn each name|pattern pair into "name (patterns)", joining pairs with ;; and
    // separating patterns with spaces instead of semicolons.
    EXPECT_EQ(WizFilterToDialogFilter("Tif Files|*.tif|All|*.tif;*.tiff"), "Tif Files (*.tif);;All (*.tif *.tiff)");
    EXPECT_EQ(WizEditMaskToInputMask("!99/99/0000;1;_"), "00/00/9999;_");
}

TEST(WizardWindow, UntouchedPickersMasksAndNamesWithoutCase) {
    // The middle field of a mask decides the answer: 0 drops the mask's literals, so phone gives
    // 5551234, while 1 keeps them, giving 555-1234.
    TWindowRun r("*FORM\nName=p\n*EDIT\nName=phone\nMask=000-0000;0;_\n*EDIT\nName=kept\nMask=000-0000;1;_\n"
                 "*EDIT\nName=Items\nRequired=0\n*ENLIST\nName=list\nAttachTo=ITEMS\nRequired=0\n"
                 "*DATE\nName=d\nValue=some day\n*TIME\nName=t\nValue=soon\n");
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
        r.Find<QLineEdit>("phone")->setText("5551234");
        r.Find<QLineEdit>("kept")->setText("5551234");
        // AttachTo=ITEMS finds the edit named Items, since control names are matched without case.
        EXPECT_EQ(r.Find<TEasyWizEnList>("list")->AttachComp(), r.Find<QLineEdit>("Items"));
        // Enter in an untouched time picker re-reads its text without the
        // milliseconds of the current time: that is no answer.
        auto *time = r.Find<QTimeEdit>("t");
        time->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(time, &enter);
        w.ButtNext()->click();
    }}));
    EXPECT_EQ(r.wizard.GetValue("phone"), "5551234");
    EXPECT_EQ(r.wizard.GetValue("kept"), "555-1234");
    EXPECT_EQ(r.wizard.GetValue("d"), "some day");
    EXPECT_EQ(r.wizard.GetValue("t"), "soon");

    TWindowRun changed("*FORM\nName=p\n*DATE\nName=d\nValue=some day\n");
    EXPECT_TRUE(changed.Go({[&](TFormEasyWizard &w) {
        // Once the user sets a date, the answer becomes the picker's date and no longer the
        // script's text.
        changed.Find<QDateEdit>("d")->setDate(QDate(2024, 2, 29));
        w.ButtNext()->click();
    }}));
    EXPECT_NE(changed.wizard.GetValue("d"), "some day");

    // A name taken in another case is taken.
    TWindowRun taken("*FORM\nName=p\n*CHECK\nName=panlinput\n");
    EXPECT_FALSE(taken.Go({}));
    EXPECT_EQ(taken.messages, QStringList({"A control named panlinput already exists"}));

    // The mask's blank character, here *, and its literals are stripped: "(555) 12*" leaves 55512.
    EXPECT_EQ(WizMaskedAnswer("(000) 000;0;*", "(555) 12*", "(555) 12"), "55512");
    // A backslash-escaped mask character is a literal, so A is dropped and 12 is kept.
    EXPECT_EQ(WizMaskedAnswer("\\A00;0;_", "A12", "A12"), "12");
    // The > case marker is no character of the text; only the literal dash is removed, giving
    // AB12.
    EXPECT_EQ(WizMaskedAnswer(">LL-00;0;_", "AB-12", "AB-12"), "AB12");
}

TEST(WizardWindow, NextButtonNamedNextAndRequiredButtons) {
    QStringList events;
    // A BUTTON named _NEXT supplies the Next button's caption; agree on page two is an ordinary
    // script button.
    TWindowRun r("*FORM\nName=p1\n*BUTTON\nName=_NEXT\nCaption=Go on\n"
                 "*FORM\nName=p2\nCaption=Second\n*BUTTON\nName=agree\nCaption=I agree\n");
    r.wizard.RunState().OnEventButton = [&](QObject *, const QString &mName, QString &, int &) { events << mName; };
    EXPECT_TRUE(r.Go({[](TFormEasyWizard &w) {
                          EXPECT_EQ(w.ButtNext()->text(), "Go on");
                          w.ButtNext()->click();
                      },
                      [&](TFormEasyWizard &w) {
                          EXPECT_EQ(w.LablHeader()->text(), "Second");
                          // A script button on a page counts as a required input, so Next is
                          // disabled until it is clicked.
                          EXPECT_FALSE(w.ButtNext()->isEnabled());
                          // Clicking agree fires the event hook and shows the page again, which
                          // plays the third step with Next now enabled.
                          r.Find<QPushButton>("agree")->click();
                      },
                      [](TFormEasyWizard &w) {
                          EXPECT_TRUE(w.ButtNext()->isEnabled());
                          w.ButtNext()->click();
                      }}));
    // The hook sees both buttons, the _NEXT one included, in the order they were pressed.
    EXPECT_EQ(events, QStringList({"_NEXT", "agree"}));
}

TEST(WizardWindow, AutoFindPutsTheFoundPathIntoTheInput) {
    TScratchDir dir;
    QDir(dir.Path()).mkpath("scans/2024");
    WriteBytes(dir.File("scans/2024/form.tif"), "x");
    WriteBytes(dir.File("present.tif"), "x");
    TWindowRun r("*FORM\nName=p\n*FILE\nName=f\nAutoFind=1\nValue=/nowhere/form.tif\n"
                 "*FILE\nName=g\nAutoFind=1\nValue=/nowhere/absent.tif\n");
    // The drive list is replaced: a CD-ROM root that does not exist and the scratch folder as a
    // fixed drive, so the search covers only the scratch folder.
    r.wizard.DrivesOverride = [&] {
        return QList<TDriveEntry>{{"/nonexistent-cd/", dtCDRom}, {dir.Path() + "/", dtFixed}};
    };
    EXPECT_TRUE(r.Go({[&](TFormEasyWizard &w) {
        std::vector<TEasyWizButton *> finds;
        for (QWidget *c : w.PageControls())
            if (auto *b = qobject_cast<TEasyWizButton *>(c))
                finds.push_back(b);
        ASSERT_EQ(finds.size(), 2u);
        finds[0]->click();
        // Auto Find looks for the file name of a missing path under the drives and puts the first
        // match, found in a subfolder, into the input.
        EXPECT_EQ(r.Find<TEasyWizPathEdit>("f")->Text(), dir.Path() + "/scans/2024/form.tif");
        finds[1]->click(); // nothing there: a message, the input unchanged
        EXPECT_EQ(r.Find<TEasyWizPathEdit>("g")->Text(), "/nowhere/absent.tif");
        r.Find<TEasyWizPathEdit>("g")->SetText(dir.File("present.tif"));
        // The path now names an existing file, so the button has nothing to do and raises no
        // message.
        finds[1]->click(); // an existing file: the button does nothing
        // Cancel pressed before a match: the message, and the input keeps its text.
        w.OnSearchShown = [](TFormSearchDisplay *d) {
            EXPECT_EQ(d->windowTitle(), "Wait While Searching...");
            // Cancel in the search window stops the search before any match, which gives the
            // not-found message for form.tif.
            d->CancelBtn()->click();
        };
        r.Find<TEasyWizPathEdit>("f")->SetText("/elsewhere/form.tif");
        finds[0]->click();
        EXPECT_EQ(r.Find<TEasyWizPathEdit>("f")->Text(), "/elsewhere/form.tif");
        w.ButtNext()->click();
    }}));
    // The first message is the earlier absent.tif search and the second the cancelled form.tif
    // search.
    EXPECT_EQ(r.messages, QStringList({"Wizard is unable to find absent.tif!", "Wizard is unable to find form.tif!"}));
    EXPECT_EQ(r.wizard.GetValue("f"), "/elsewhere/form.tif");
}

// A form opens beside the page it asks about when the screen has room on
// either side, else in the middle; it is never placed past the screen.
TEST(WizardWindow, PlacedBesideThePageWhereThereIsRoom) {
    // The screen is 1400x1000 and the form 600x700: the form keeps an 8-pixel gap from the page,
    // for example 100+500 is 600, plus 8 gives x 608.
    const QRect area(0, 0, 1400, 1000);
    const QSize form(600, 700);
    const struct {
        QRect fPage;
        QPoint fWanted;
    } cases[] = {
        {QRect(100, 100, 500, 800), QPoint(608, 100)}, // room on the right
        {QRect(750, 100, 500, 800), QPoint(142, 100)}, // room on the left only
        {QRect(400, 100, 600, 800), QPoint(400, 150)}, // none: the middle
        {QRect(100, 500, 500, 400), QPoint(608, 300)}, // kept on the screen
        {QRect(), QPoint(400, 150)},
    };
    // Right side: 608+600 is 1208, within 1400; left: 750-8-600 is 142; neither: centred at
    // (1400-600)/2 and (1000-700)/2, giving 400,150; bottom edge: y 500 plus 700 would pass 1000,
    // so y is 1000-700, giving 300; an empty page also centres.
    for (const auto &c : cases)
        EXPECT_EQ(WizardPlace(area, c.fPage, form), c.fWanted) << c.fPage.x() << "," << c.fPage.y();
}

// A page with more inputs than the screen holds scrolls; the form stays
// within the screen.
TEST(WizardWindow, APageTallerThanTheScreenScrolls) {
    QString script = QStringLiteral("*FORM\nName=p\n");
    // Sixty edits with captions are far more than a screen holds, forcing the page to scroll.
    for (int i = 0; i < 60; ++i)
        script += QStringLiteral("*EDIT\nName=e%1\nCaption=Line %1\n").arg(i);
    TWindowRun run(script);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    bool checked = false;
    // The run ends in Cancel and its result is not checked; the flag proves the step ran at all.
    run.Go({[&](TFormEasyWizard &w) {
        EXPECT_LE(w.height(), area.height());
        auto *scroll = w.findChild<QScrollArea *>("ScrlInput");
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(w.PanlInput()->height(), scroll->viewport()->height());
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        auto *last = w.findChild<QWidget *>("e59");
        ASSERT_NE(last, nullptr);
        // Geometry is in panel coordinates, so the last edit lying within the panel's height shows
        // the panel grew to hold every control.
        EXPECT_LE(last->geometry().bottom(), w.PanlInput()->height());
        checked = true;
        w.ButtCancel()->click();
    }});
    EXPECT_TRUE(checked);
}
