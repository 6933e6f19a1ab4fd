// The main window and its small windows, offscreen: menus from the command
// table, enabled states, keys, thumbnails, prompt, wait and about windows,
// printing to PDF.

#include "TestSupport.h"
#include "Version.h"
#include "ui/AppSetup.h"
#include "ui/CommandIcons.h"
#include "ui/FormMain.h"
#include "ui/FormManual.h"
#include "ui/PagePrinter.h"
#include "ui/PageViewWidget.h"
#include "ui/PromptWindows.h"
#include "workflow/sample/SampleForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QFileInfo>
#include <QCheckBox>
#include <QFile>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QDropEvent>
#include <QUrl>
#include <QMimeData>
#include <QShortcut>
#include <QToolButton>

#include <functional>

namespace {

// Runs `mAct` on the next modal window that opens.
void OnNextModal(std::function<void(QWidget *)> mAct) {
    // A modal window runs its own event loop and blocks the call that opened it, so the action has
    // to be armed before that call. This parentless timer polls every 20 ms from inside that loop
    // until some modal widget is active. It stops itself before running the action because the
    // action may open another modal window. A timer still running at that point would fire again
    // inside the nested loop and act on the wrong window.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, mAct] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            mAct(w);
        }
    });
    timer->start(20);
}

// Each separator becomes "-" so the expected lists check the grouping as well as the captions.
// Captions keep their "&" mnemonics as the actions hold them, which is why "Recent &Files" and
// "E&xit" appear in the lists.
QStringList MenuTexts(QMenu *mMenu) {
    QStringList texts;
    for (QAction *a : mMenu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Sends only a press, with no release, straight to the given widget, whatever has the focus. The
// tests that use it only look at what a single press does.
void SendKey(QWidget *mTo, int mKey, Qt::KeyboardModifiers mModifiers) {
    QKeyEvent press(QEvent::KeyPress, mKey, mModifiers);
    QApplication::sendEvent(mTo, &press);
}

// A shown window opens the to-sign monitor at start unless the settings
// say otherwise.
void NoMonitorAtStart(const QString &mSettingsFile) {
    // Writes a whole new settings file with CRLF line ends. It points the desk folders at the
    // file's own folder and turns the to-sign monitor off, so a shown window opens no extra window
    // of its own.
    WriteBytes(mSettingsFile,
               "[FormMain]\r\n" + DeskFolderKeys(QFileInfo(mSettingsFile).path()) + "ShowToSign=FALSE\r\n");
}

} // namespace

TEST(PromptWindows, PromptIsSilencedByTheSettingAndByDontShowAgain) {
    // With the setting already false no window may open. No modal handler is armed here, so a
    // window would block the test forever.
    bool show = false;
    ShowPrompt(QStringLiteral("never shown"), show); // would block if it opened a window
    EXPECT_FALSE(show);

    // The handler is armed before ShowPrompt because ShowPrompt blocks while its window is open.
    show = true;
    QString seen;
    OnNextModal([&](QWidget *w) {
        auto *prompt = qobject_cast<TformPrompt *>(w);
        ASSERT_NE(prompt, nullptr);
        seen = prompt->lablDescription->text();
        EXPECT_FALSE(prompt->chbxDontshowthisagain->isChecked());
        // Ticking the box before OK is what turns `show` off through the reference, as the
        // EXPECT_FALSE after the call checks.
        prompt->chbxDontshowthisagain->setChecked(true);
        prompt->butnOk->click();
    });
    ShowPrompt(QStringLiteral("Please review the documents."), show);
    EXPECT_EQ(seen, "Please review the documents.");
    EXPECT_FALSE(show);
    // `show` is now false, so this call must return without a window, like the first one.
    ShowPrompt(QStringLiteral("A different prompt"), show); // returns at once
}

// Each test runs in a process of its own: here the prompt is the first window.
TEST(PromptWindows, FirstWindowAfterStartFindsTheProgramsFonts) {
    // The font file is looked for at a fixed system path; without it the font check has nothing to
    // compare with.
    if (!QFile::exists("/usr/share/wine/fonts/tahoma.ttf"))
        GTEST_SKIP() << "Wine's Tahoma is not installed";
    // The application setup runs before the first window is built, because the test checks that
    // this first window already gets the font.
    SetUpApplication();
    TformPrompt prompt;
    EXPECT_EQ(QFontInfo(prompt.lablDescription->font()).family(), "Tahoma");
}

TEST(PromptWindows, WaitWindowKeepsItsTextAndDoesNotNest) {
    // A second ShowWait while one is open keeps "Saving..." rather than taking the empty text. One
    // HideWait then closes it, so calls are not counted as nested.
    ShowWait(QStringLiteral("Saving..."));
    ShowWait(QString());
    EXPECT_EQ(WaitText(), "Saving...");
    HideWait();
    EXPECT_EQ(WaitText(), QString());
    HideWait(); // a second one does nothing
    // A fresh wait window given an empty text shows the default wording.
    ShowWait(QString());
    EXPECT_EQ(WaitText(), "Wait while processing...");
    HideWait();
}

// Progress and Cancel: the bar and button appear only when asked for; a
// press (or Esc) is reported from then on, and a new wait window starts afresh.
TEST(PromptWindows, WaitWindowReportsCancelOnlyWhereOffered) {
    SetUpApplication();
    // The wait window is not reachable from the test, so its parts are found by object name under
    // any top-level widget.
    auto waitChild = [](const char *mName) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *child = w->findChild<QWidget *>(QString::fromLatin1(mName)))
                return child;
        return nullptr;
    };
    ShowWait(QStringLiteral("Opening..."));
    // Without OfferWaitCancel the Cancel button exists but stays hidden.
    ASSERT_TRUE(waitChild("ButtCancel"));
    EXPECT_TRUE(waitChild("ButtCancel")->isHidden());
    // WaitProgress returns true while no cancel was asked for. A total of 4 makes the progress bar
    // show.
    EXPECT_TRUE(WaitProgress(QStringLiteral("Opening... page 1 of 4"), 0, 4, 0));
    EXPECT_EQ(WaitText(), "Opening... page 1 of 4");
    EXPECT_FALSE(waitChild("ProgWait")->isHidden());
    EXPECT_TRUE(waitChild("ButtCancel")->isHidden());

    // From here on the button shows, and a press of it is reported by later WaitProgress calls.
    OfferWaitCancel();
    EXPECT_FALSE(waitChild("ButtCancel")->isHidden());
    EXPECT_TRUE(WaitProgress(QString(), 1, 4, 0));
    EXPECT_EQ(WaitText(), "Opening... page 1 of 4") << "an empty text keeps the current one";
    static_cast<QPushButton *>(waitChild("ButtCancel"))->click();
    // After the click every call returns false, whether or not it brings new text.
    EXPECT_FALSE(WaitProgress(QStringLiteral("Opening... page 3 of 4"), 2, 4, 0));
    EXPECT_FALSE(WaitProgress(QString(), 3, 4, 100000)) << "throttled calls report it too";
    HideWait();

    // A new wait window starts with no cancel pending, so WaitProgress returns true again.
    ShowWait(QString());
    // A total of 0 keeps the progress bar hidden.
    EXPECT_TRUE(WaitProgress(QString(), 0, 0, 0));
    EXPECT_TRUE(waitChild("ProgWait")->isHidden()) << "no total, no bar";
    OfferWaitCancel();
    // Esc goes to the wait window itself, the button's top-level window, and counts as a Cancel
    // press.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(waitChild("ButtCancel")->window(), &esc);
    EXPECT_TRUE(WaitCancelRequested());
    HideWait();
    // With no wait window open, WaitProgress reports no cancel.
    EXPECT_TRUE(WaitProgress(QString(), 0, 0, 0)) << "no wait window, nothing to cancel";
}

// The windows' icon comes from plain pixels made with the PNGs of the
// drawing: both must show the same picture at every size windows use.
TEST(PromptWindows, WindowIconIsTheDrawingsRenderingAtEachSize) {
    SetUpApplication();
    // The application-wide icon is read after setup, for each of the four sizes that have a PNG
    // resource.
    const QIcon icon = QApplication::windowIcon();
    for (int size : {16, 32, 48, 64}) {
        const QImage png(QStringLiteral(":/icons/inkvale-%1.png").arg(size));
        ASSERT_FALSE(png.isNull()) << size;
        const QImage shown = icon.pixmap(QSize(size, size)).toImage();
        // The PNG is passed through a pixmap the same way the icon's pixels are. Both are then
        // converted to one format, so only the pixels decide equality.
        const QImage expected = QPixmap::fromImage(png).toImage();
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                    expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size;
    }
}

TEST(PromptWindows, AboutShowsTheCompiledVersionAndItsOkButton) {
    TformAbout about;
    // The label must show the text fixed at build time. The empty check keeps an empty macro from
    // passing by matching an empty label.
    EXPECT_EQ(about.lablVersion->text(), QStringLiteral(INKVALE_VERSION_TEXT));
    EXPECT_FALSE(about.lablVersion->text().isEmpty());
    EXPECT_FALSE(about.butnOk->isHidden());
    EXPECT_EQ(about.size(), QSize(593, 459));
}

TEST(MainWindow, MenusOfferOnlyCommandsThatDoSomething) {
    TScratchDir dir;
    // The settings file names the scratch folder as the desk folders, so the window touches
    // nothing outside it.
    WriteBytes(dir.File("Inkvale.INI"), "[FormMain]\r\n" + DeskFolderKeys(dir.Path()));
    TFormMain form(dir.File("Inkvale.INI"));
    EXPECT_EQ(form.windowTitle(), "Inkvale");
    // Menus are compared whole and in order, separators included, so an added, dropped or moved
    // command fails here.
    EXPECT_EQ(MenuTexts(form.Menu(mnFile)), QStringList({"Open Document...",
                                                         "Recent &Files",
                                                         "-",
                                                         "New Map...",
                                                         "Open Map File...",
                                                         "Save Map File",
                                                         "Save Mapping File As...",
                                                         "Save Answers to File...",
                                                         "-",
                                                         "Monitor Documents to Sign...",
                                                         "-",
                                                         "Prepare Document to Sign...",
                                                         "Prepare from Table...",
                                                         "Open Document to Sign...",
                                                         "Open Incomplete Document to Sign...",
                                                         "-",
                                                         "Print...",
                                                         "-",
                                                         "Default Font...",
                                                         "Setup...",
                                                         "About",
                                                         "Check for Update...",
                                                         "-",
                                                         "E&xit"}));
    EXPECT_EQ(MenuTexts(form.Menu(mnTools)),
              QStringList({"Add a Page...", "Save Image...", "-", "Delete Current Page..."}));
    EXPECT_EQ(MenuTexts(form.Menu(mnActions)),
              QStringList({"Data Entry...", "Page Entry...", "Append Additional Document...", "Remove Page...",
                           "Update Map File...", "-", "Save Signed Document...", "Save Incomplete Document...", "-",
                           "Cancel"}));
    EXPECT_EQ(MenuTexts(form.Menu(mnEdit)), QStringList({"Undo",
                                                         "Redo",
                                                         "Copy",
                                                         "Paste",
                                                         "-",
                                                         "Add Text",
                                                         "Add History Text",
                                                         "Add Signature",
                                                         "Add Checkbox",
                                                         "-",
                                                         "Resize Objects...",
                                                         "Snap to Grid",
                                                         "Align Left",
                                                         "Align Top",
                                                         "Same Width",
                                                         "Same Height",
                                                         "-",
                                                         "Delete Objects",
                                                         "-",
                                                         "Global Questions...",
                                                         "Preview Global Entry...",
                                                         "Preview Text Entry...",
                                                         "Preview Signature Entry..."}));
    // The previews have no key; they are offered once the map has a file.
    EXPECT_TRUE(form.Action(cmPreviewSignatureEntry)->shortcut().isEmpty());
    EXPECT_FALSE(form.Action(cmPreviewGlobalEntry)->isEnabled());
    // Redo answers to two keys. The list compare also checks that Ctrl+Y is the first one.
    EXPECT_EQ(form.Action(cmRedo)->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                                                     QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
    // Every command exists as a named action with its caption and shortcut.
    EXPECT_EQ(form.Action(cmAddText)->objectName(), "actnAddText");
    EXPECT_EQ(form.Action(cmAddText)->shortcut(), QKeySequence(QStringLiteral("Alt+T")));
    EXPECT_EQ(form.Action(cmDeleteObject)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Del")));
    // The caption is compared exactly as the command table gives it, with its four dots.
    EXPECT_EQ(form.Action(cmBrowseSignedDocuments)->text(), "Browse Signed Documents....");

    // With no document loaded the Tools menu, Save Document and Print are all disabled.
    EXPECT_FALSE(form.Menu(mnTools)->isEnabled());
    EXPECT_FALSE(form.Action(cmSaveDocument)->isEnabled());
    EXPECT_FALSE(form.Action(cmPrint)->isEnabled());
}

TEST(MainWindow, BarButtonsKeepTheirCaptionsAndShrinkWithATooltip) {
    TScratchDir dir;
    WriteBytes(dir.File("Inkvale.INI"), "[FormMain]\r\n" + DeskFolderKeys(dir.Path()));
    TFormMain form(dir.File("Inkvale.INI"));
    // A very wide window first, so no bar caption needs to shrink.
    form.resize(2600, 700);
    form.show();
    QApplication::processEvents();
    // The idle window says where to start and how the folders stand.
    auto *start = form.findChild<QWidget *>("panlStart");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    // The idle panel reports the folder state with a "Templates: " entry.
    EXPECT_TRUE(form.findChild<QLabel *>("lablFolders")->text().contains("Templates: "));
    QStringList startButtons;
    for (QToolButton *b : start->findChildren<QToolButton *>())
        startButtons << b->text();
    EXPECT_TRUE(startButtons.contains("Open Document...")) << startButtons.join('|').toStdString();
    auto *browse = form.findChild<QToolButton *>("butnBrowseSignedDocuments");
    ASSERT_NE(browse, nullptr);
    // Two rows under the icon.
    EXPECT_EQ(browse->text(), "Browse Signed\nDocuments....");
    // At the window's first width every caption of every bar is whole.
    form.resize(1100, 700);
    // Each page of the bar stack is shown in turn and events are processed so its layout runs.
    // Only then are its buttons' captions checked.
    for (int bar = 0; bar < form.pctrMain->count(); ++bar) {
        form.pctrMain->setCurrentIndex(bar);
        QApplication::processEvents();
        for (QToolButton *b : form.pctrMain->widget(bar)->findChildren<QToolButton *>()) {
            // Buttons with no default action have no caption to compare.
            if (!b->defaultAction())
                continue;
            // Rejoining the rows with a space must give back the action's full icon text, so
            // nothing was cut off.
            EXPECT_EQ(QString(b->text()).replace(u'\n', u' '), b->defaultAction()->iconText())
                << b->objectName().toStdString();
        }
    }
    form.pctrMain->setCurrentIndex(0);
    // At 420 pixels wide the caption must be shortened with a horizontal ellipsis (U+2026). Every
    // row must fit the button's width, and the full caption moves into the tooltip.
    form.resize(420, 700);
    QApplication::processEvents();
    EXPECT_TRUE(browse->text().contains(QChar(0x2026))) << browse->text().toStdString();
    for (const QString &row : browse->text().split(u'\n'))
        EXPECT_LE(browse->fontMetrics().horizontalAdvance(row), browse->width());
    EXPECT_EQ(browse->toolTip(), "Browse Signed Documents....");
    // Widening again brings back the whole two-row caption, so shortening is undone and not kept.
    form.resize(2600, 700);
    QApplication::processEvents();
    EXPECT_EQ(browse->text(), "Browse Signed\nDocuments....");
    form.close();
}

TEST(MainWindow, DocumentThumbnailsToolModeAndZoom) {
    TScratchDir dir;
    // A three-page sample document and settings with the monitor off, so loading is the only thing
    // that changes the window.
    WriteSampleForm(dir.File("form.tif"), 3);
    NoMonitorAtStart(dir.File("Inkvale.INI"));
    TFormMain form(dir.File("Inkvale.INI"));
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();

    // The document is loaded through the state's loader rather than a dialog. Processing events
    // lets the window refresh its title, thumbnails and actions.
    form.State().fLoader.LoadImage(dir.File("form.tif"));
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), "Inkvale - " + dir.File("form.tif"));
    EXPECT_FALSE(form.findChild<QWidget *>("panlStart")->isVisible());
    ASSERT_EQ(form.immvPages->count(), 3);
    EXPECT_TRUE(form.immvPages->isVisible());
    EXPECT_EQ(form.immvPages->item(2)->text(), "3");
    EXPECT_EQ(form.immvPages->iconSize(), QSize(120, 150));
    EXPECT_EQ(form.immvPages->currentRow(), 0);
    EXPECT_TRUE(form.Action(cmPrint)->isEnabled());

    // The window sees Ctrl+Shift+T before the control that has the focus.
    SendKey(form.immvPages, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(form.State().fUserMode, umIdle);
    SendKey(form.immvPages, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.State().fUserMode, umTool);
    EXPECT_TRUE(form.Menu(mnTools)->isEnabled());
    EXPECT_TRUE(form.Action(cmSaveDocument)->isEnabled());

    // The zoom bar drives the view; the view list follows.
    form.trbrZoom->setValue(50);
    EXPECT_EQ(form.State().Zoom(), 50);
    EXPECT_EQ(form.State().ViewMode(), vmCustom);
    EXPECT_EQ(form.trbrZoom->toolTip(), "Zoom (50%)");
    // A named view mode moves the slider to the position the state computes, so the two never
    // disagree.
    form.State().SetViewMode(vmFitWidth);
    QApplication::processEvents();
    EXPECT_EQ(form.trbrZoom->value(), form.State().TrackBarPosition());
    // Fit Width leaves room for the vertical bar: no horizontal one.
    auto *view = form.findChild<TPageViewWidget *>("imvtSinglePage");
    ASSERT_NE(view, nullptr);
    // A horizontal maximum of 0 means there is no horizontal scrolling. A positive vertical
    // maximum means the page is taller than the view.
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);

    // Picking a thumbnail shows that page after the debounce.
    form.immvPages->setCurrentRow(2);
    EXPECT_EQ(form.State().ShownPage(), 0);
    form.State().RefreshSinglePageTimer();
    EXPECT_EQ(form.State().ShownPage(), 2);

    // The status line and the page keys.
    auto status = [&](const char *mName) { return form.findChild<QLabel *>(mName)->text(); };
    EXPECT_EQ(status("lablStatusPage"), "Page 3 of 3");
    EXPECT_EQ(status("lablStatusMode"), "Tools");
    EXPECT_TRUE(status("lablStatusZoom").startsWith("Zoom ")) << status("lablStatusZoom").toStdString();
    // Emits `activated` on every window shortcut bound to the given keys, rather than sending key
    // events. This works offscreen with no active window or focus.
    auto press = [&](QKeyCombination mKeys) {
        for (QShortcut *shortcut : form.findChildren<QShortcut *>())
            if (shortcut->key() == QKeySequence(mKeys))
                Q_EMIT shortcut->activated();
    };
    press(Qt::CTRL | Qt::Key_Home);
    EXPECT_EQ(form.State().ShownPage(), 0);
    EXPECT_EQ(form.immvPages->currentRow(), 0);
    press(Qt::CTRL | Qt::Key_PageDown);
    EXPECT_EQ(form.State().ShownPage(), 1);
    press(Qt::CTRL | Qt::Key_End);
    EXPECT_EQ(form.State().ShownPage(), 2);
    // Ctrl+PageDown on page 3 of 3 keeps the page and the status line.
    press(Qt::CTRL | Qt::Key_PageDown); // stays on the last page
    EXPECT_EQ(status("lablStatusPage"), "Page 3 of 3");

    // Page Down scrolls through the page and, at its bottom, goes on to the
    // top of the next; Page Up at the top goes back to the previous page's bottom.
    press(Qt::CTRL | Qt::Key_Home);
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    // Page Down is pressed until the page changes, capped at 50 presses so a broken key cannot
    // loop forever. More than one press means the first ones scrolled within page 1.
    int downs = 0;
    for (; form.State().ShownPage() == 0 && downs < 50; ++downs)
        SendKey(view, Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_GT(downs, 1);
    EXPECT_EQ(form.State().ShownPage(), 1);
    // The next page opens scrolled to its top.
    EXPECT_EQ(bar->value(), 0);
    SendKey(view, Qt::Key_PageUp, Qt::NoModifier);
    EXPECT_EQ(form.State().ShownPage(), 0);
    // Page Up at the top of page 2 goes back to page 1 scrolled to its bottom. The next Page Up
    // only scrolls up within page 1.
    EXPECT_EQ(bar->value(), bar->maximum());
    SendKey(view, Qt::Key_PageUp, Qt::NoModifier);
    EXPECT_EQ(form.State().ShownPage(), 0);
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(status("lablStatusPage"), "Page 1 of 3");

    // A document dropped on the window opens.
    form.State().ResetToIdle();
    WriteSampleForm(dir.File("dropped.tif"), 2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.File("dropped.tif"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event must be accepted, as in a real drag, before the drop is delivered.
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), "Inkvale - " + dir.File("dropped.tif"));
    EXPECT_EQ(status("lablStatusPage"), "Page 1 of 2");
    form.close();
}

// A PDF's pages stay JPEG in memory until shown: the thumbnails decode at a
// fraction of the size and leave them so.
TEST(MainWindow, PdfPagesDecodeWhenShownNotForThumbnails) {
    TScratchDir dir;
    const QString pdf = dir.File("three.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 0; page < 3; ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(72, 72, 300, 200), Qt::black);
        }
    }
    NoMonitorAtStart(dir.File("Inkvale.INI"));
    TFormMain form(dir.File("Inkvale.INI"));
    form.resize(1000, 700);
    form.show();
    ASSERT_TRUE(form.State().fLoader.LoadImage(pdf));
    QApplication::processEvents();
    ASSERT_EQ(form.immvPages->count(), 3);
    const TPageList &pages = form.State().fDoc.fPages;
    // Only the page on show is decoded. The other two stay encoded even after their thumbnails
    // were drawn.
    EXPECT_FALSE(pages.Page(0).IsEncoded()) << "the page shown";
    EXPECT_TRUE(pages.Page(1).IsEncoded());
    EXPECT_TRUE(pages.Page(2).IsEncoded());
    // A Letter page (612 by 792) fitted into 120 by 150 scales by about 0.19. The block then
    // covers roughly x 14..70 and y 14..51, so (40,40) lies inside it and must be dark.
    const QImage thumb = form.immvPages->item(2)->icon().pixmap(120, 150).toImage();
    EXPECT_LT(qGray(thumb.pixel(40, 40)), 64) << "the thumbnail shows the black block";

    // Showing page 3 decodes that page only. Page 2 stays encoded.
    form.immvPages->setCurrentRow(2);
    form.State().RefreshSinglePageTimer();
    EXPECT_FALSE(pages.Page(2).IsEncoded());
    EXPECT_TRUE(pages.Page(1).IsEncoded());
    form.close();
}

TEST(MainWindow, PrintOutsGoOnTheirOwnPaperAndNeverAmongSignedDocuments) {
    const struct {
        int width, height, dpi;
        QPageSize::PageSizeId paper;
    } pages[] = {{2550, 3300, 300, QPageSize::Letter},
                 {3300, 2550, 300, QPageSize::Letter}, // landscape scan
                 {1240, 1754, 150, QPageSize::A4},
                 {1000, 1000, 100, QPageSize::Custom}};
    // The paper comes from the pixel size and DPI: 2550/300 by 3300/300 is 8.5 by 11 inches,
    // Letter, and so is the same page turned. 1240/150 by 1754/150 is about 8.27 by 11.69, A4.
    // 1000/100 is 10 by 10 inches, matching no paper, and is expected as Custom or an invalid
    // size.
    for (const auto &c : pages) {
        TPage page;
        QImage image(c.width, c.height, QImage::Format_Mono);
        image.fill(0);
        page.SetImage(image);
        page.fDpiX = page.fDpiY = c.dpi;
        const QPageSize paper = PaperOfPage(page);
        EXPECT_EQ(paper.isValid() ? paper.id() : QPageSize::Custom, c.paper) << c.width << "x" << c.height;
    }
    // The print-out name is the given folder, the base name and " (print-out).pdf".
    EXPECT_EQ(PrintOutFileName("/home/u/Documents/", "Lease"), "/home/u/Documents/Lease (print-out).pdf");
    // The folder ends in "/", so it can be joined with a name directly, as the first argument
    // above is.
    EXPECT_FALSE(PrintOutFolder().isEmpty());
    EXPECT_TRUE(PrintOutFolder().endsWith('/'));
}

TEST(MainWindow, ShrinkingAOneBitPageKeepsItsThinLines) {
    // A box of one-pixel lines, as the Notes box of a 300 DPI form.
    QImage page(1200, 1200, QImage::Format_Mono);
    // Colour index 0 is white and index 1 black. The fill makes the page white before the three
    // one-pixel black columns are drawn.
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int x : {101, 503, 907})
        for (int y = 0; y < page.height(); ++y)
            page.setPixel(x, y, 1);
    // Shrinking 1200 to 300 is a factor of 4. The columns at 101, 503 and 907 land at x 25, 125
    // and 226 after integer division.
    const QImage small = ScaleForScreen(page, QSize(300, 300));
    for (int x : {101, 503, 907}) {
        int darkest = 255;
        // The darkest grey within one pixel either side, on row 150, must be below 230, so each
        // line still shows after shrinking.
        for (int dx = -1; dx <= 1; ++dx)
            darkest = std::min(darkest, qGray(small.pixel(x / 4 + dx, 150)));
        EXPECT_LT(darkest, 230) << "line at " << x << " vanished";
    }
}

// A colour page shows at once through the painter's scaling and, once the
// view is still, averaged (lines one pixel apart become an even grey); a page
// changed before its averaging is done never gets the other page's.
TEST(MainWindow, ColourPagesShowAtOnceAndSharpWhenTheViewIsStill) {
    TScratchDir dir;
    NoMonitorAtStart(dir.File("Inkvale.INI"));
    TFormMain form(dir.File("Inkvale.INI"));
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    // Black columns on every even x with white between them. Averaged, the middle of the view
    // turns an even grey, which the painter's own scaling does not give.
    QImage lines(2550, 3300, QImage::Format_RGB32);
    lines.fill(Qt::white);
    for (int x = 0; x < lines.width(); x += 2)
        for (int y = 0; y < lines.height(); ++y)
            lines.setPixel(x, y, qRgb(0, 0, 0));
    // A flat red second page, so any leftover of the striped page's averaging would show at its
    // centre.
    QImage red(2550, 3300, QImage::Format_RGB32);
    red.fill(qRgb(200, 0, 0));
    for (const QImage &image : {lines, red}) {
        TPage page;
        page.SetImage(image);
        // The pages are added straight to the document's page list, not through the loader.
        // SelectPage(0) then shows the first one.
        form.State().fDoc.fPages.Append(page);
    }
    form.State().SelectPage(0);
    form.State().SetViewMode(vmAutoFit);
    auto *view = form.findChild<TPageViewWidget *>("imvtSinglePage");
    ASSERT_NE(view, nullptr);
    // The spread of the grey levels across the middle of the view.
    auto middle = [&] {
        const QImage shot = view->viewport()->grab().toImage();
        int low = 255, high = 0;
        for (int x = shot.width() / 2 - 40; x < shot.width() / 2 + 40; ++x) {
            const int grey = qGray(shot.pixel(x, shot.height() / 2));
            low = std::min(low, grey);
            high = std::max(high, grey);
        }
        return std::pair{low, high};
    };
    // Polls the condition while processing events for up to 10 seconds. The final result is
    // returned, so a late success still counts.
    auto waitUntil = [](const std::function<bool()> &mDone) {
        QElapsedTimer timer;
        timer.start();
        while (!mDone() && timer.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return mDone();
    };
    // Grey levels all between 100 and 160 mean the stripes were averaged. Black and white pixels
    // would leave the range.
    EXPECT_TRUE(waitUntil([&] {
        const auto [low, high] = middle();
        return low > 100 && high < 160;
    })) << "the averaged page never showed";

    // Switching pages quickly while the striped page may still be averaging. The last selected
    // page is the red one.
    form.State().SelectPage(1);
    form.State().SelectPage(0);
    form.State().SelectPage(1);
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = view->viewport()->grab().toImage();
        return shot.pixel(shot.width() / 2, shot.height() / 2) == qRgb(200, 0, 0);
    }));
    // After the red centre shows, events run for another 600 ms so any late result for page 0
    // would arrive. The centre must still be pure red.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = view->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), qRgb(200, 0, 0));
    form.close();
}

TEST(MainWindow, PrintingToPdfNeedsNoPrinter) {
    TScratchDir dir;
    TPageList pages;
    for (int i = 0; i < 3; ++i) {
        TPage page;
        page.SetImage(MakeSampleFormPage(i, 3));
        pages.Append(page);
    }
    // Printing to a PDF file needs no printer device. PaintPages draws the three sample pages with
    // the window's default print settings.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.File("out.pdf"));
    PaintPages(printer, pages, TPrintSettings::WindowDefaults());
    ASSERT_TRUE(ReadBytes(dir.File("out.pdf")).startsWith("%PDF"));
    // Counted by a reader we did not write.
    QProcess info;
    // pdfinfo must be on the path. The test waits up to 30 seconds and reads its "Pages:" line for
    // a count of 3.
    info.start(QStringLiteral("pdfinfo"), {dir.File("out.pdf")});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QByteArray out = info.readAllStandardOutput();
    EXPECT_TRUE(QString::fromLatin1(out).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))))
        << out.toStdString();
}

namespace {

// Drags a local file onto the window: an enter that must be accepted, then the drop, then one
// round of events so the window opens it. A failed ASSERT here ends only this helper, not the
// calling test.
void DropFile(TFormMain &mForm, const QString &mFile) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(mFile)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&mForm, &enter);
    ASSERT_TRUE(enter.isAccepted()) << mFile.toStdString();
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&mForm, &drop);
    QApplication::processEvents();
}

} // namespace

// A package dropped on the window opens for signing, as Open Document to Sign
// would; what was opened is offered again in File > Recent Files.
TEST(MainWindow, DroppedPackagesOpenForSigningAndOpenedFilesAreRecent) {
    TScratchDir dir;
    const QString doc = dir.File("Lease 1.tif");
    const QString pkg = dir.File("Lease 1.stif");
    WriteSampleForm(doc, 2);
    WriteSampleMap(dir.File("Lease.smp"));
    WriteSampleAnswers(dir.File("Lease.ans"));
    // The command-line tool packs the document, map and answers into a .stif package. Exit code 0
    // is required before the window is tried.
    const TToolResult packed = RunTool({"pack", pkg, doc, dir.File("Lease.smp"), dir.File("Lease.ans")});
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
    // Both the monitor and the prompt are turned off, so opening a package for signing blocks on
    // no window.
    WriteBytes(dir.File("Inkvale.INI"),
               "[FormMain]\r\n" + DeskFolderKeys(dir.Path()) + "ShowToSign=FALSE\r\nShowPrompt=FALSE\r\n");
    TFormMain form(dir.File("Inkvale.INI"));
    form.show();
    QApplication::processEvents();

    // A dropped package opens in signing mode with its two pages, and its path is kept as the
    // to-sign file.
    DropFile(form, pkg);
    EXPECT_EQ(form.State().fUserMode, umSign);
    EXPECT_EQ(form.State().fDoc.fToSignFileName, pkg);
    EXPECT_EQ(form.State().fDoc.PageCount(), 2);
    form.State().ResetToIdle();
    // After a reset, the plain document dropped opens as the document image.
    DropFile(form, doc);
    EXPECT_EQ(form.State().fDoc.fImageName, doc);

    auto *recent = form.findChild<QMenu *>("mItmRecentFiles");
    ASSERT_NE(recent, nullptr);
    // The recent-files menu fills its entries on aboutToShow, so the signal is emitted by hand
    // before reading them.
    Q_EMIT recent->aboutToShow();
    QList<QAction *> entries = recent->actions();
    // Four entries: the two files with the newest first, a separator and Clear List. Each file's
    // path is in its tooltip, and its text starts with a numbered mnemonic.
    ASSERT_EQ(entries.size(), 4); // two files, a separator, Clear List
    EXPECT_EQ(entries[0]->toolTip(), doc);
    EXPECT_EQ(entries[1]->toolTip(), pkg);
    EXPECT_TRUE(entries[0]->text().startsWith("&1 ")) << entries[0]->text().toStdString();

    // A file gone since: a message naming it, and it leaves the list.
    QFile::remove(doc);
    QString warning;
    OnNextModal([&](QWidget *mBox) {
        if (auto *box = qobject_cast<QMessageBox *>(mBox))
            warning = box->text();
        mBox->close();
    });
    entries[0]->trigger();
    // Events run for up to about 2 seconds until the warning text arrives.
    for (int i = 0; i < 200 && warning.isEmpty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(warning.contains(doc)) << warning.toStdString();
    // The missing file drops out of the list, leaving only the package.
    EXPECT_EQ(form.State().fFileMenu.fRecentFiles.Files(), QStringList{pkg});

    // The menu is rebuilt, Clear List is triggered, then the menu is rebuilt again. That leaves
    // three entries: a disabled placeholder, a separator and a disabled Clear List.
    Q_EMIT recent->aboutToShow();
    recent->findChild<QAction *>("actnClearRecentFiles")->trigger();
    QApplication::processEvents();
    Q_EMIT recent->aboutToShow();
    entries = recent->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_FALSE(entries[0]->isEnabled()); // "No recent files"
    EXPECT_FALSE(entries[2]->isEnabled()); // nothing to clear
    form.close();
}

// With no icon theme at all every command still shows an icon, in menus and
// on the bars.
TEST(MainWindow, EveryCommandHasAnIconWithoutAnIconTheme) {
    // The theme names are saved first and put back at the end of the test.
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    // A theme name that matches no theme leaves every icon to come from the program's own
    // drawings.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    // Every command id from 0 below cmCommandCount gets an icon drawn at 24 by 24.
    for (int c = 0; c < cmCommandCount; ++c) {
        const QImage image = CommandIcon(TCommand(c)).pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << c;
        // At 24 by 24, more than 576/20 = 28 pixels must have any opacity, so an icon that is
        // empty or nearly empty fails.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, image.width() * image.height() / 20) << CommandInfo(TCommand(c)).fName;
    }
    TScratchDir dir;
    WriteBytes(dir.File("Inkvale.INI"), "[FormMain]\r\n" + DeskFolderKeys(dir.Path()));
    TFormMain form(dir.File("Inkvale.INI"));
    // Every top-bar button shows its text under a non-null icon, even with no theme.
    for (QToolButton *b : form.panlTopBar->findChildren<QToolButton *>()) {
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << b->objectName().toStdString();
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
}

// F1 opens the manual made of the README's user sections, with an entry for
// every command of every bar.
TEST(MainWindow, TheManualHasAnEntryForEveryBarCommand) {
    // The manual holds the README's user part, such as "## Making a map", but not its developers'
    // part.
    const QString manual = ManualMarkdown();
    EXPECT_TRUE(manual.contains("## Making a map")) << manual.left(200).toStdString();
    EXPECT_FALSE(manual.contains("## Layout")); // not the developers' part
    // Every command of the four bars must have its caption in bold somewhere in the manual.
    for (TButtonBar bar : {bbHome, bbPrepare, bbSigning, bbEditor})
        for (TCommand c : BarCommands(bar))
            EXPECT_TRUE(manual.contains("**" + CommandInfo(c).fCaption + "**")) << CommandInfo(c).fName;
    TScratchDir dir;
    NoMonitorAtStart(dir.File("Inkvale.INI"));
    TFormMain form(dir.File("Inkvale.INI"));
    EXPECT_EQ(form.Action(cmManual)->shortcut(), QKeySequence(Qt::Key_F1));
    // F1 is Manual's key. Triggering the action returns at once, and the manual is then found
    // among the visible top-level windows.
    form.Action(cmManual)->trigger();
    TformManual *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TformManual *>(w); m && m->isVisible())
            shown = m;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->txbrManual->toPlainText().contains("Global Questions..."));
    shown->close();
}

// Runs `mAct` on the next modal window of type `T` that opens.
template <class T> void OnNextModalOf(std::function<void(T *)> mAct) {
    // Like OnNextModal, but it acts only once the active modal widget is of type T. Modal windows
    // of other types are left alone and polling goes on.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, mAct] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            mAct(w);
        }
    });
    timer->start(20);
}

// File > Prepare from Table...: the dialog, the rows' check before anything
// is written, then Cancel in the wait window stops between rows and keeps
// what was written.
TEST(MainWindow, PrepareFromTableShowsTheCheckAndCancelKeepsWhatWasWritten) {
    TScratchDir dir;
    MakeSampleFolders(dir.Path());
    WriteBytes(dir.File("Inkvale.INI"),
               "[FormMain]\r\n" + DeskFolderKeys(dir.Path()) + "ShowToSign=FALSE\r\nShowPrompt=FALSE\r\n");
    constexpr int kRows = 400;
    QByteArray table = "MonthlyRent;AgentName\r\n";
    for (int n = 1; n <= kRows; ++n)
        table += QByteArray::number(n) + ";\"Agent, " + QByteArray::number(n % 5) + "\"\r\n";
    table += "1;2;3\r\n";
    WriteBytes(dir.File("rows.csv"), table);
    TFormMain form(dir.File("Inkvale.INI"));
    form.show();
    QApplication::processEvents();

    QString folderShown, check, summary;
    // Each handler arms the next one before it lets its own window go, because closing it makes
    // the command go on straight to the next blocking window.
    OnNextModalOf<QDialog>([&](QDialog *mDialog) {
        ASSERT_EQ(mDialog->objectName(), "PrepareFromTable");
        folderShown = mDialog->findChild<QLineEdit *>("Folder")->text();
        // The dialog's fields are filled in directly, with the sample template and the table,
        // before it is accepted.
        mDialog->findChild<QLineEdit *>("Document")->setText(dir.File("Templates/Lease Agreement.tif"));
        mDialog->findChild<QLineEdit *>("Table")->setText(dir.File("rows.csv"));
        OnNextModalOf<QMessageBox>([&](QMessageBox *mBox) {
            check = mBox->text();
            // The row check appears before anything is written, so the output folder must still
            // hold no package.
            EXPECT_TRUE(QDir(dir.File("ToSign")).entryList({"*.stif"}).isEmpty());
            // Cancel once a few packages are out.
            auto *press = new QTimer;
            // Polls every 10 ms until at least 3 packages exist, then clicks the visible wait
            // window's Cancel. Writing happens after Yes, so this is armed before Yes is clicked.
            QObject::connect(press, &QTimer::timeout, [press, &dir] {
                if (QDir(dir.File("ToSign")).entryList({"*.stif"}).size() < 3)
                    return;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *b = w->findChild<QPushButton *>("ButtCancel"); b && b->isVisible()) {
                        press->stop();
                        press->deleteLater();
                        b->click();
                        return;
                    }
            });
            press->start(10);
            // The summary handler is armed in the same callback that clicks Yes. The check box is
            // therefore closing before this new timer first fires.
            OnNextModalOf<QMessageBox>([&](QMessageBox *mDone) {
                summary = mDone->text();
                mDone->close();
            });
            mBox->button(QMessageBox::Yes)->click();
        });
        mDialog->accept();
    });
    form.Action(cmPrepareFromTable)->trigger();
    // Events run for up to about 30 seconds until the summary text arrives.
    for (int i = 0; i < 3000 && summary.isEmpty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_EQ(folderShown, dir.File("ToSign/"));
    // 401 rows were read and the 400 good ones were planned. The one with three fields was refused
    // and named by its line.
    EXPECT_TRUE(check.startsWith(QStringLiteral("%1 rows, %2 to write, 1 refused.").arg(kRows + 1).arg(kRows)))
        << check.toStdString();
    EXPECT_TRUE(check.contains(QStringLiteral("line %1: the row has 3 fields, the header 2").arg(kRows + 2)))
        << check.toStdString();
    // The cancel stopped writing part way: at least the 3 packages that set it off, and fewer than
    // all 400. Those files stay and the summary gives their exact count.
    const int written = int(QDir(dir.File("ToSign")).entryList({"*.stif"}).size());
    EXPECT_GE(written, 3);
    EXPECT_LT(written, kRows);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("%1 packages written").arg(written))) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Cancelled")) << summary.toStdString();
    // Preparing from the table leaves no document loaded in the window.
    EXPECT_EQ(form.State().fDoc.PageCount(), 0);
    form.close();
}
