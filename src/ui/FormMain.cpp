/*
 * Builds and runs the program's main window around a `TMainState`, which holds the document,
 * settings and command logic. The constructor makes one `QAction` per command, the menus, the
 * recent-files submenu, a top bar of stacked button bars, the thumbnail list, the page view with
 * its start panel, the properties splitter and the Global Questions dock. The state's signals
 * drive the `Refresh*` methods, which copy state into the widgets. While `fSyncing` is set, the
 * widgets' change signals are not passed back to the state. Settings are restored on the first
 * show and saved on close, or in the destructor when a restored run was never saved.
 */
#include "ui/FormMain.h"

#include "ui/AppSetup.h"
#include "ui/CommandIcons.h"
#include "ui/FormManual.h"
#include "ui/GlobalQuestionsPanel.h"
#include "ui/PagePrinter.h"
#include "ui/PageViewWidget.h"
#include "ui/PropertiesPanelWidget.h"
#include "ui/PromptWindows.h"
#include "ui/WidgetMap.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/window/RecentFiles.h"

#include <QAction>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QShortcut>
#include <QActionEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// A menu caption as a button shows it: each "&" that marks a key letter goes,
// "&&" stays one "&".
QString WithoutMnemonics(const QString &mCaption) {
    QString text;
    text.reserve(mCaption.size());
    for (qsizetype i = 0; i < mCaption.size(); ++i) {
        if (mCaption[i] == u'&') {
            // The character after an "&" is copied and the "&" itself is not, so "A&&B" gives
            // "A&B" and "&Open" gives "Open"; a lone "&" at the very end is dropped.
            if (++i < mCaption.size())
                text += mCaption[i];
            continue;
        }
        text += mCaption[i];
    }
    return text;
}

// A button of the top bar: its icon above its caption, the caption in two
// balanced rows when it has more than one word, so every caption of every
// bar is whole at the window's first width. Only a window narrower than its
// bar elides a row; the whole caption is the tooltip.
class TBarButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    // The hint is always for the whole caption in two rows, even while the shown text is elided,
    // so a layout with room enough gives the full caption back.
    QSize sizeHint() const override { return WithText(TwoRows(FullText())); }
    // The smallest useful width is one letter and an ellipsis, which lets a narrow window squeeze
    // bar buttons instead of overflowing.
    QSize minimumSizeHint() const override { return WithText(QStringLiteral("W…")); }

    /// `mCaption` broken at the blank nearest its middle ("Prepare Document\nto Sign...").
    static QString TwoRows(const QString &mCaption) {
        // For "Prepare Document to Sign..." (27 characters, middle 13) the blanks at 7, 16 and 19
        // lie 6, 3 and 6 away, so 16 wins. Because the comparison is strict, the earlier blank
        // wins a tie. A caption without blanks comes back unchanged.
        qsizetype best = -1;
        for (qsizetype i = 0; i < mCaption.size(); ++i)
            if (mCaption[i] == u' ' &&
                (best < 0 || std::abs(i - mCaption.size() / 2) < std::abs(best - mCaption.size() / 2)))
                best = i;
        return best < 0 ? mCaption : mCaption.left(best) + u'\n' + mCaption.mid(best + 1);
    }

protected:
    // A new default action, or a change to it, may bring a new caption, so the shown text is
    // fitted again.
    void actionEvent(QActionEvent *mEvent) override {
        QToolButton::actionEvent(mEvent);
        Elide();
    }
    void resizeEvent(QResizeEvent *mEvent) override {
        QToolButton::resizeEvent(mEvent);
        Elide();
    }

private:
    // The icon text is the caption without mnemonics set in `BuildActions`; a button without an
    // action falls back to its own text.
    QString FullText() const { return defaultAction() ? defaultAction()->iconText() : text(); }
    QSize TextSize(const QString &mText) const { return fontMetrics().size(Qt::TextShowMnemonic, mText); }
    int TextWidth(const QString &mText) const { return TextSize(mText).width(); }
    // The size the button asks for with `mText` as its caption.
    QSize WithText(const QString &mText) const { return QToolButton::sizeHint() - TextSize(text()) + TextSize(mText); }
    void Elide() {
        const QString full = FullText();
        // An action's state changes (enabled, checked) leave the caption as
        // it is; only a new caption or a new width is laid out again.
        if (full == fElidedFrom && width() == fElidedWidth)
            return;
        fElidedFrom = full;
        fElidedWidth = width();
        // The room for text is the width less the non-text part of the hint (icon, margins), never
        // below 0.
        const int room = std::max(0, width() - (QToolButton::sizeHint().width() - TextWidth(text())));
        QStringList rows = TwoRows(full).split(u'\n');
        for (QString &row : rows)
            row = fontMetrics().elidedText(row, Qt::ElideRight, room);
        QString shown = rows.join(u'\n');
        // A button squeezed below one letter still shows that it has a caption.
        if (shown.trimmed().isEmpty())
            shown = QStringLiteral("…");
        // Only a real change of text is set, so a resize that leaves the text as it is does not
        // start another layout.
        if (shown != text())
            setText(shown);
        setToolTip(full);
    }

    // The caption and width the shown text was made for; -1 makes the first `Elide` always lay
    // out.
    QString fElidedFrom;
    int fElidedWidth = -1;
};

const QColor kTopBarColour(0x4C, 0x84, 0xFF);
constexpr QSize kThumbSize(120, 150);

// A thumbnail: the page fitted into 120 x 150 on white, framed in grey.
QPixmap MakeThumbnail(const TPage &mPage) {
    QPixmap thumb(kThumbSize);
    thumb.fill(Qt::white);
    QPainter p(&thumb);
    if (!mPage.IsNull()) {
        // Both axes at their own resolution, so a fax page keeps its shape.
        QSizeF natural(mPage.Width() / double(std::max(1, mPage.fDpiX)),
                       mPage.Height() / double(std::max(1, mPage.fDpiY)));
        // Two pixels are kept free on each side, so the picture never covers the grey frame drawn
        // last.
        natural.scale(QSizeF(kThumbSize - QSize(4, 4)), Qt::KeepAspectRatio);
        // An 8.5 x 11 inch page fitted into 116 x 146 is limited by height and becomes about 113 x
        // 146; the 1 x 1 floor keeps a sliver-thin page drawable.
        const QSize size = natural.toSize().expandedTo(QSize(1, 1));
        // A PDF page not yet shown is decoded at a fraction of its size only.
        const QImage small = mPage.IsEncoded() ? mPage.Preview(size) : ScaleForScreen(mPage.Image(), size);
        // The picture is centred: for 113 x 146 it starts at (3, 2).
        p.drawImage((kThumbSize.width() - size.width()) / 2, (kThumbSize.height() - size.height()) / 2, small);
    }
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, kThumbSize.width() - 1, kThumbSize.height() - 1);
    return thumb;
}

// Bar and start buttons show their icon at this size (device-independent pixels).
constexpr QSize kBarIconSize(20, 20);
// The top bar holds a button's icon with its caption below.
constexpr int kTopBarHeight = 64;
// A recent file's full path is shortened in the middle to about this width.
constexpr int kRecentTextWidth = 420;

} // namespace

// `fUi` is bound to this window before `fState`, which is given it; an empty settings file name
// falls back to the default one.
TFormMain::TFormMain(const QString &mSettingsFile, QWidget *mParent) : QMainWindow(mParent), fUi(this) {
    setObjectName(QStringLiteral("FormMain"));
    fState = std::make_unique<TMainState>(fUi, WorkingFoldersBase(QCoreApplication::applicationDirPath()),
                                          mSettingsFile.isEmpty() ? InkvaleSettingsFileName() : mSettingsFile);
    setMinimumSize(400, 300);
    resize(1100, 800);
    // A failure that reaches the event loop (a timer, the monitor, a drop)
    // shows in this window's message dialog, as a command's does.
    fPreviousReporter = SetFailureReporter([this](const QString &mText) { fUi.ShowError(mText); });

    // These are the commands the window carries out itself; the state calls them through
    // `Execute`.
    fState->SetHandler(cmPrint, [this] { actnPrintExecute(); });
    fState->SetHandler(cmAbout, [this] { actnAboutExecute(); });
    fState->SetHandler(cmManual, [this] { ShowManual(this); });
    // Closing waits for the event loop, so the command that asked for it has returned before
    // `closeEvent` runs.
    fState->SetHandler(cmExit, [this] { QTimer::singleShot(0, this, &QWidget::close); });

    // Menus take entries from `fActions` and the recent menu goes into the File menu, so the three
    // calls must run in this order.
    BuildActions();
    BuildMenus();
    BuildRecentMenu();

    fStatusPage = new QLabel(this);
    fStatusZoom = new QLabel(this);
    fStatusMode = new QLabel(this);
    // Permanent widgets appear left to right in this order: mode, page, zoom.
    for (QLabel *l : {fStatusMode, fStatusPage, fStatusZoom}) {
        l->setContentsMargins(6, 0, 6, 0);
        statusBar()->addPermanentWidget(l);
    }
    fStatusPage->setObjectName(QStringLiteral("lablStatusPage"));
    fStatusZoom->setObjectName(QStringLiteral("lablStatusZoom"));
    fStatusMode->setObjectName(QStringLiteral("lablStatusMode"));
    // Page changes from the keyboard, wherever the focus is in the window.
    const struct {
        QKeySequence keys;
        std::function<int()> page;
    } pageKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { return fState->ShownPage() - 1; }},
                    {QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { return fState->ShownPage() + 1; }},
                    {QKeySequence(Qt::CTRL | Qt::Key_Home), [] { return 0; }},
                    {QKeySequence(Qt::CTRL | Qt::Key_End), [this] { return fState->fDoc.PageCount() - 1; }}};
    for (const auto &k : pageKeys) {
        auto *shortcut = new QShortcut(k.keys, this);
        // The page function is copied into the slot, since the `pageKeys` array ends with the
        // constructor.
        connect(shortcut, &QShortcut::activated, this, [this, page = k.page] { GoToPage(page()); });
    }
    setAcceptDrops(true);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(BuildTopBar());

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A single column of 136 x 180 grid cells in a fixed 161-pixel strip; `RefreshPages` shows it
    // only when the state wants the page list.
    immvPages = new QListWidget(central);
    immvPages->setObjectName(QStringLiteral("immvPages"));
    immvPages->setViewMode(QListView::IconMode);
    immvPages->setFlow(QListView::TopToBottom);
    immvPages->setWrapping(false);
    immvPages->setMovement(QListView::Static);
    immvPages->setResizeMode(QListView::Adjust);
    immvPages->setIconSize(kThumbSize);
    immvPages->setGridSize(QSize(kThumbSize.width() + 16, kThumbSize.height() + 30));
    immvPages->setSelectionMode(QAbstractItemView::SingleSelection);
    immvPages->setFixedWidth(161);
    immvPages->setUniformItemSizes(true);
    immvPages->setFrameShape(QFrame::NoFrame);
    QPalette listColours = immvPages->palette();
    listColours.setColor(QPalette::Base, Qt::white);
    listColours.setColor(QPalette::Highlight, QColor(0x87, 0xCE, 0xEB));
    listColours.setColor(QPalette::HighlightedText, Qt::black);
    immvPages->setPalette(listColours);
    immvPages->hide();
    // Rows set by `RefreshPages` itself are not sent back to the state.
    connect(immvPages, &QListWidget::currentRowChanged, this, [this](int mRow) {
        if (!fSyncing)
            fState->PageListSelect(mRow);
    });
    row->addWidget(immvPages);

    spltProperties = new QSplitter(Qt::Horizontal, central);
    spltProperties->setObjectName(QStringLiteral("spltProperties"));
    imvtSinglePage = new TPageViewWidget(*fState, spltProperties);
    // As a child of the viewport the start panel floats over the empty page view; `RefreshState`
    // centres it.
    panlStart = new QWidget(imvtSinglePage->viewport());
    panlStart->setObjectName(QStringLiteral("panlStart"));
    panlStart->setStyleSheet(
        QStringLiteral("QLabel { color: #1c2f4f; } QToolButton { font-weight: bold; padding: 6px; }"));
    auto *start = new QVBoxLayout(panlStart);
    auto *startTitle = new QLabel(QStringLiteral("Where to start"), panlStart);
    QFont titleFont = startTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    startTitle->setFont(titleFont);
    start->addWidget(startTitle);
    // Each start button shares its command's action, so its caption, icon and enabled state follow
    // the menus; commands without a handler get no button.
    for (TCommand c : {cmOpenDocument, cmPrepareDocumenttoSign, cmMonitorDocumentstoSign, cmOpenDocumenttoSign}) {
        if (!fState->HasHandler(c))
            continue;
        auto *button = new QToolButton(panlStart);
        button->setDefaultAction(fActions[c]);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(kBarIconSize);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        start->addWidget(button);
    }
    lablFolders = new QLabel(panlStart);
    lablFolders->setObjectName(QStringLiteral("lablFolders"));
    lablFolders->setTextFormat(Qt::PlainText);
    start->addWidget(lablFolders);
    panlProperties = new QWidget(spltProperties);
    panlProperties->setObjectName(QStringLiteral("panlProperties"));
    panlProperties->setAutoFillBackground(true);
    QPalette white = panlProperties->palette();
    white.setColor(QPalette::Window, Qt::white);
    panlProperties->setPalette(white);
    panlProperties->setMinimumWidth(120);
    auto *propertiesColumn = new QVBoxLayout(panlProperties);
    propertiesColumn->setContentsMargins(0, 0, 0, 0);
    spltProperties->addWidget(imvtSinglePage);
    spltProperties->addWidget(panlProperties);
    // All extra width goes to the page view; the properties panel keeps its width when the window
    // grows.
    spltProperties->setStretchFactor(0, 1);
    spltProperties->setStretchFactor(1, 0);
    spltProperties->setSizes({800, fState->fPlacement.fPropertiesWidth});
    row->addWidget(spltProperties, 1);
    column->addLayout(row, 1);
    setCentralWidget(central);

    dockGlobalQuestions = new QDockWidget(QStringLiteral("Global Questions"), this);
    dockGlobalQuestions->setObjectName(QStringLiteral("dockGlobalQuestions"));
    // Closed with the panel's own button, which the state follows.
    dockGlobalQuestions->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::BottomDockWidgetArea, dockGlobalQuestions);
    dockGlobalQuestions->hide();
    // Focusing waits a turn of the event loop, once the dock has been laid out.
    connect(fState.get(), &TMainState::GlobalQuestionsAsked, this, [this] {
        ShowGlobalQuestions(true);
        dockGlobalQuestions->raise();
        // Once the dock is laid out and can take the focus.
        QTimer::singleShot(0, panlGlobalQuestions, &TGlobalQuestionsPanel::FocusList);
    });

    // From here on every state change reaches the widgets through these refreshes.
    connect(fState.get(), &TMainState::StateChanged, this, &TFormMain::RefreshState);
    connect(fState.get(), &TMainState::PagesChanged, this, &TFormMain::RefreshPages);
    connect(fState.get(), &TMainState::ZoomChanged, this, &TFormMain::RefreshZoom);
    connect(&fState->fDoc.fPageView, &TVectorPage::Changed, this, &TFormMain::RefreshActions);
    connect(fState.get(), &TMainState::CloseRequested, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });

    // The window sees keys before its controls.
    qApp->installEventFilter(this);

    // The widgets are brought in line with the state before the first show; settings are loaded
    // only in `showEvent`.
    RefreshState();
    RefreshPages();
    RefreshZoom();
    StartWidgetMap(this);
}

TFormMain::~TFormMain() {
    SetFailureReporter(std::move(fPreviousReporter));
    qApp->removeEventFilter(this);
    // Settings are written here only when they were loaded on show and the close did not already
    // save them, such as when the window is destroyed without being closed.
    if (fRestored && !fSettingsSaved) {
        StorePlacement();
        fState->SaveSettings();
    }
    fState->fPackages.ClearTempFolders();
    HideWait();
}

// Action `c` belongs to command `c`: `fActions` is indexed by `TCommand` everywhere.
void TFormMain::BuildActions() {
    for (int c = 0; c < cmCommandCount; ++c) {
        const TCommandInfo &info = CommandInfo(TCommand(c));
        auto *action = new QAction(DrawnCommandIcon(TCommand(c)), info.fCaption, this);
        action->setObjectName(QString::fromLatin1(info.fName));
        // Buttons show the caption as it is; Qt would drop its trailing dots.
        action->setIconText(WithoutMnemonics(info.fCaption));
        // When an alternative exists, `setShortcuts` replaces the single shortcut with both keys.
        if (!info.fShortcut.isEmpty())
            action->setShortcut(QKeySequence(info.fShortcut));
        if (!info.fAltShortcut.isEmpty())
            action->setShortcuts({QKeySequence(info.fShortcut), QKeySequence(info.fAltShortcut)});
        connect(action, &QAction::triggered, this, [this, c] { fState->Execute(TCommand(c)); });
        fActions[c] = action;
        // Snap to Grid is the only checkable command; `RefreshActions` keeps its check mark equal
        // to the editor's setting.
        action->setCheckable(c == cmSnapToGrid);
        // Shortcuts work only for commands that have something to do.
        if (fState->HasHandler(TCommand(c)))
            addAction(action);
    }
}

// Called once after the first paint; a command whose theme icon is missing keeps its drawn one.
void TFormMain::UseThemeIcons() {
    for (int c = 0; c < cmCommandCount; ++c) {
        const QIcon theme = ThemeCommandIcon(TCommand(c));
        if (!theme.isNull())
            fActions[c]->setIcon(theme);
    }
}

void TFormMain::BuildMenus() {
    for (int m = 0; m < mnMenuCount; ++m) {
        // "&" gives each top menu its Alt key; Alt+T belongs to Add Text and
        // Alt+H to Add History Text, so Tools and Help take another letter.
        const QString caption = MenuCaption(TMenuId(m));
        // With key 1 a caption "Tools" becomes "T&ools" (Alt+O) and with key 2 "Help" becomes
        // "He&lp" (Alt+L); other menus underline their first letter.
        const int key = m == mnTools ? 1 : m == mnHelp ? 2 : 0;
        QMenu *menu = menuBar()->addMenu(caption.left(key) + u'&' + caption.mid(key));
        menu->setObjectName(QStringLiteral("mItm") + MenuCaption(TMenuId(m)));
        fMenus[m] = menu;
        // A separator is only added before a shown entry that follows one, so leading and trailing
        // separators vanish and several in a row collapse into one.
        bool pendingSeparator = false;
        for (const TMenuLine &line : MenuLines(TMenuId(m))) {
            if (line.fSeparator) {
                pendingSeparator = !menu->actions().isEmpty();
                continue;
            }
            if (!fState->HasHandler(line.fCommand))
                continue;
            if (pendingSeparator)
                menu->addSeparator();
            pendingSeparator = false;
            menu->addAction(fActions[line.fCommand]);
        }
        // Enabled states are refreshed before every opening, so a menu never shows stale commands.
        connect(menu, &QMenu::aboutToShow, this, &TFormMain::RefreshActions);
        // A menu with nothing in it yet is not shown.
        menu->menuAction()->setVisible(!menu->actions().isEmpty());
    }
}

void TFormMain::BuildRecentMenu() {
    mItmRecentFiles = new QMenu(QStringLiteral("Recent &Files"), this);
    mItmRecentFiles->setObjectName(QStringLiteral("mItmRecentFiles"));
    // Under Open Document, where the person opens files.
    QMenu *file = fMenus[mnFile];
    const QList<QAction *> lines = file->actions();
    const qsizetype open = lines.indexOf(fActions[cmOpenDocument]);
    // Inserting before the line after Open Document puts the submenu right under it; when Open
    // Document is missing or last, the null pointer appends it at the end.
    file->insertMenu(open >= 0 && open + 1 < lines.size() ? lines[open + 1] : nullptr, mItmRecentFiles);
    // The File menu is shown even if `BuildMenus` hid it, since it now holds at least the recent
    // files.
    file->menuAction()->setVisible(true);
    connect(mItmRecentFiles, &QMenu::aboutToShow, this, &TFormMain::RefreshRecentMenu);
    RefreshRecentMenu();
}

// Rebuilt each time the menu opens, so the list and the enabled states follow the state.
void TFormMain::RefreshRecentMenu() {
    mItmRecentFiles->clear();
    const QStringList files = fState->fFileMenu.fRecentFiles.Files();
    const QFontMetrics metrics(mItmRecentFiles->font());
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        QString shown = metrics.elidedText(file, Qt::ElideMiddle, kRecentTextWidth);
        QAction *entry = mItmRecentFiles->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(shown.replace(u'&', QStringLiteral("&&"))));
        entry->setToolTip(file);
        entry->setStatusTip(file);
        const TCommand command = OpenCommandFor(file);
        entry->setIcon(CommandIcon(command == cmCommandCount ? cmOpenDocument : command));
        // `cmCommandCount` means no command opens that kind of file: the entry stays, with the
        // Open Document icon, but disabled.
        entry->setEnabled(command != cmCommandCount && fState->HasHandler(command) && fState->CanRun(command));
        // After the menu has closed: opening may show dialogs and rebuilds this menu.
        connect(entry, &QAction::triggered, this, [this, file] {
            QTimer::singleShot(0, this, [this, file] {
                fState->fFileMenu.OpenFile(file);
                RefreshState();
            });
        });
    }
    if (files.isEmpty())
        mItmRecentFiles->addAction(QStringLiteral("No recent files"))->setEnabled(false);
    mItmRecentFiles->addSeparator();
    QAction *clear = mItmRecentFiles->addAction(QStringLiteral("&Clear List"));
    clear->setObjectName(QStringLiteral("actnClearRecentFiles"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        fState->fFileMenu.fRecentFiles.Clear();
        // The rebuild waits until the handler has returned, because it clears the menu and so
        // deletes the action still emitting.
        QTimer::singleShot(0, this, &TFormMain::RefreshRecentMenu);
    });
}

// A file is accepted only when a command opens its kind, the file exists, that command has a
// handler and can run now, and no work is under way.
bool TFormMain::CanOpenDropped(const QString &mFile) const {
    const TCommand command = OpenCommandFor(mFile);
    return command != cmCommandCount && FileExists(mFile) && fState->HasHandler(command) && fState->CanRun(command) &&
           !fState->Busy();
}

QWidget *TFormMain::BuildBar(TButtonBar mBar) {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    // Only the editor bar shows the document and map names; their layout takes the spare width, so
    // that bar gets no stretch.
    if (mBar == bbEditor) {
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        lablDocName = new QLabel(bar);
        lablMapFileName = new QLabel(bar);
        for (QLabel *l : {lablDocName, lablMapFileName}) {
            SetTextColour(l, Qt::white);
            l->setMinimumWidth(100);
            names->addWidget(l);
        }
        layout->addLayout(names, 1);
    }
    const std::vector<TCommand> &commands = BarCommands(mBar);
    // The Browse buttons sit at the right edge of the home bar.
    const size_t rightFrom = mBar == bbHome ? 3 : commands.size();
    for (size_t i = 0; i < commands.size(); ++i) {
        if (i == rightFrom && mBar != bbEditor)
            layout->addStretch(1);
        const TCommand c = commands[i];
        // Exit Preview Mode is `spbnExitPreview`, shown only while a preview runs.
        if (!fState->HasHandler(c) || c == cmExitPreviewMode)
            continue;
        auto *button = new TBarButton(bar);
        button->setDefaultAction(fActions[c]);
        button->setAutoRaise(true);
        MakeFlatBarButton(button, Qt::white);
        // The icon above its caption: every caption of every bar is whole at
        // the window's first width.
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(kBarIconSize);
        // The first four letters of the command's name are replaced by "butn".
        button->setObjectName(QStringLiteral("butn") + QString::fromLatin1(CommandInfo(c).fName).mid(4));
        layout->addWidget(button);
    }
    // Bars with no right-hand group, except the editor bar, end with a stretch so their buttons
    // stay at the left.
    if (mBar != bbEditor && rightFrom >= commands.size())
        layout->addStretch(1);
    return bar;
}

QWidget *TFormMain::BuildTopBar() {
    panlTopBar = new QWidget(this);
    panlTopBar->setObjectName(QStringLiteral("panlTopBar"));
    panlTopBar->setFixedHeight(kTopBarHeight);
    panlTopBar->setAutoFillBackground(true);
    QPalette palette = panlTopBar->palette();
    palette.setColor(QPalette::Window, kTopBarColour);
    palette.setColor(QPalette::WindowText, Qt::white);
    panlTopBar->setPalette(palette);

    auto *layout = new QHBoxLayout(panlTopBar);
    layout->setContentsMargins(6, 4, 8, 4);
    layout->setSpacing(8);

    pctrMain = new QStackedWidget(panlTopBar);
    pctrMain->setObjectName(QStringLiteral("pctrMain"));
    // The stack's page order must match `TButtonBar`'s values, since `RefreshState` selects the
    // page with `int(ActiveBar())`.
    for (TButtonBar bar : {bbHome, bbPrepare, bbSigning, bbEditor})
        pctrMain->addWidget(BuildBar(bar));
    spbnExitPreview = new QPushButton(QStringLiteral("Exit Preview Mode"), panlTopBar);
    spbnExitPreview->setObjectName(QStringLiteral("spbnExitPreview"));
    spbnExitPreview->setFlat(true);
    spbnExitPreview->hide();
    connect(spbnExitPreview, &QPushButton::clicked, this, [this] { fState->Execute(cmExitPreviewMode); });
    layout->addWidget(pctrMain, 1);
    layout->addWidget(spbnExitPreview);

    cmbxView = new QComboBox(panlTopBar);
    cmbxView->setObjectName(QStringLiteral("cmbxView"));
    // The item index is the state's view mode, so this order has to match the modes `SetViewMode`
    // and `ViewMode` use.
    cmbxView->addItems({QStringLiteral("Auto Fit"), QStringLiteral("Fit Height"), QStringLiteral("Fit Width"),
                        QStringLiteral("Full Size"), QStringLiteral("Custom")});
    cmbxView->setPalette(QApplication::palette());
    connect(cmbxView, &QComboBox::currentIndexChanged, this, [this](int mIndex) {
        if (!fSyncing)
            fState->SetViewMode(mIndex);
    });
    layout->addWidget(cmbxView);

    trbrZoom = new QSlider(Qt::Horizontal, panlTopBar);
    // Both outlined as on any other background, not in the bar's colour.
    for (QWidget *w : std::initializer_list<QWidget *>{cmbxView, trbrZoom}) {
        QPalette plain = w->palette();
        plain.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        w->setPalette(plain);
    }
    trbrZoom->setObjectName(QStringLiteral("trbrZoom"));
    // The slider works in the state's track-bar positions; `RefreshZoom` sets position and hint
    // from the state.
    trbrZoom->setRange(1, 500);
    trbrZoom->setValue(100);
    trbrZoom->setSingleStep(10);
    trbrZoom->setPageStep(10);
    trbrZoom->setTickInterval(100);
    trbrZoom->setTickPosition(QSlider::TicksBelow);
    trbrZoom->setFixedWidth(160);
    trbrZoom->setToolTip(QStringLiteral("Zoom"));
    connect(trbrZoom, &QSlider::valueChanged, this, [this](int mValue) {
        if (!fSyncing)
            fState->ApplyTrackBarZoom(mValue);
    });
    layout->addWidget(trbrZoom);
    return panlTopBar;
}

// Every command and top menu is enabled from the state, whatever the reason it changed.
void TFormMain::RefreshActions() {
    for (int c = 0; c < cmCommandCount; ++c)
        fActions[c]->setEnabled(fState->CanRun(TCommand(c)));
    fActions[cmSnapToGrid]->setChecked(fState->fEditor.SnapToGrid());
    for (int m = 0; m < mnMenuCount; ++m)
        fMenus[m]->setEnabled(fState->MenuEnabled(TMenuId(m)));
}

void TFormMain::RefreshState() {
    const TMainState &s = *fState;
    setWindowTitle(s.Caption());
    pctrMain->setCurrentIndex(int(s.ActiveBar()));
    spbnExitPreview->setVisible(s.ExitPreviewVisible() && s.HasHandler(cmExitPreviewMode));
    // The field properties are made when the editor first shows them.
    if (s.PropertiesVisible() && !fPropertiesPanel) {
        fPropertiesPanel = new TPropertiesPanelWidget(*fState, panlProperties);
        panlProperties->layout()->addWidget(fPropertiesPanel);
    }
    panlProperties->setVisible(s.PropertiesVisible());
    ShowGlobalQuestions(s.GlobalsVisible());
    const QFontMetrics metrics(lablDocName->font());
    // Names are shortened in the middle to the bar width less 40, but never below 100 pixels.
    const int width = std::max(100, pctrMain->width() - 40);
    lablDocName->setText(metrics.elidedText(s.DocLabel(), Qt::ElideMiddle, width));
    lablMapFileName->setText(metrics.elidedText(s.MapLabel(), Qt::ElideMiddle, width));
    SetTextColour(lablMapFileName, s.MapLabelRed() ? QColor(Qt::red) : QColor(Qt::white));
    // While the state is busy the page list, the top bar and its controls take no input.
    immvPages->setEnabled(!s.Busy());
    panlTopBar->setEnabled(!s.Busy());
    cmbxView->setEnabled(!s.Busy());
    trbrZoom->setEnabled(!s.Busy());
    RefreshActions();
    RefreshStatus();
    // The empty view says where to start and how the working folders stand.
    const bool idle = s.fUserMode == umIdle && s.ShownPage() < 0;
    if (idle) {
        QString folders = QStringLiteral("Working folders:");
        for (const auto &[name, folder] : {std::pair{"Templates", s.fSettings.fTemplateFolder},
                                           {"Map", s.fSettings.fMapFileFolder},
                                           {"To sign", s.fSettings.fToSignFolder},
                                           {"Signed", s.fSettings.fSignedFolder},
                                           {"Incomplete", s.fSettings.fIncompleteFolder}})
            folders += QStringLiteral("\n  %1: %2%3")
                           .arg(QLatin1String(name), folder,
                                QFileInfo(folder).isDir() ? QString() : QStringLiteral("  (missing)"));
        lablFolders->setText(folders);
        panlStart->adjustSize();
        const QSize view = imvtSinglePage->viewport()->size();
        // The offsets are clamped at 0, so in a viewport smaller than the panel its top-left
        // corner stays in view.
        panlStart->move(std::max(0, (view.width() - panlStart->width()) / 2),
                        std::max(0, (view.height() - panlStart->height()) / 2));
    }
    panlStart->setVisible(idle);
}

void TFormMain::ShowGlobalQuestions(bool mVisible) {
    // The panel is a table and a row of buttons that most sessions never
    // show: made on first use rather than with the window.
    if (mVisible && !panlGlobalQuestions) {
        panlGlobalQuestions = new TGlobalQuestionsPanel(*fState, dockGlobalQuestions);
        dockGlobalQuestions->setWidget(panlGlobalQuestions);
    }
    dockGlobalQuestions->setVisible(mVisible);
}

void TFormMain::RefreshPages() {
    const TPageList &pages = fState->fDoc.fPages;
    fSyncing = true;
    // Thumbnails are redrawn only when the page count or a page's cache key changed, so a change
    // of selection alone is cheap.
    bool same = immvPages->count() == pages.Count();
    for (int i = 0; same && i < pages.Count(); ++i)
        same = immvPages->item(i)->data(Qt::UserRole).toLongLong() == pages.Page(i).CacheKey();
    if (!same) {
        immvPages->clear();
        for (int i = 0; i < pages.Count(); ++i) {
            auto *item = new QListWidgetItem(QIcon(MakeThumbnail(pages.Page(i))), QString::number(i + 1));
            item->setData(Qt::UserRole, pages.Page(i).CacheKey());
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            immvPages->addItem(item);
        }
    }
    // A selected page outside the list leaves the current row as it was.
    if (fState->SelectedPage() >= 0 && fState->SelectedPage() < immvPages->count())
        immvPages->setCurrentRow(fState->SelectedPage());
    immvPages->setVisible(fState->PageListVisible());
    fSyncing = false;
    RefreshStatus();
}

void TFormMain::GoToPage(int mIndex) {
    if (fState->fDoc.PageCount() == 0 || fState->Busy())
        return;
    // With 5 pages, index 7 becomes 4 and -1 becomes 0; a page already shown is left alone.
    const int page = FitRange(mIndex, 0, fState->fDoc.PageCount() - 1);
    if (page == fState->ShownPage())
        return;
    fState->SelectPage(page);
    RefreshPages();
    RefreshStatus();
}

void TFormMain::RefreshStatus() {
    const TMainState &s = *fState;
    static const char *const modes[] = {"Ready", "Prepare", "Sign", "Map editor", "Preview", "Tools"};
    // A mode past the end of the table shows the table's last name.
    fStatusMode->setText(QString::fromLatin1(modes[std::min<size_t>(s.fUserMode, std::size(modes) - 1)]));
    const bool pages = s.fDoc.PageCount() > 0 && s.ShownPage() >= 0;
    fStatusPage->setText(pages ? QStringLiteral("Page %1 of %2").arg(s.ShownPage() + 1).arg(s.fDoc.PageCount())
                               : QString());
    fStatusZoom->setText(pages ? QStringLiteral("Zoom %1%").arg(qRound(s.Zoom())) : QString());
}

void TFormMain::dragEnterEvent(QDragEnterEvent *mEvent) {
    const QList<QUrl> urls = mEvent->mimeData()->urls();
    // The drag is accepted only for exactly one local file that `CanOpenDropped` accepts.
    if (urls.size() == 1 && urls[0].isLocalFile() && CanOpenDropped(urls[0].toLocalFile()))
        mEvent->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent *mEvent) {
    const QString file = mEvent->mimeData()->urls().value(0).toLocalFile();
    // Checked again, since the file or the state may have changed between entering and dropping.
    if (!CanOpenDropped(file))
        return;
    mEvent->acceptProposedAction();
    // As the open command of its kind with the file chosen (a package opens
    // for signing); after the drop has ended.
    QTimer::singleShot(0, this, [this, file] {
        fState->fFileMenu.OpenFile(file);
        RefreshState();
    });
}

void TFormMain::RefreshZoom() {
    // Setting the combo and slider in code must not come back as a user change of view mode or
    // zoom.
    fSyncing = true;
    cmbxView->setCurrentIndex(fState->ViewMode());
    trbrZoom->setValue(fState->TrackBarPosition());
    trbrZoom->setToolTip(fState->TrackBarHint());
    fSyncing = false;
    RefreshStatus();
}

void TFormMain::ApplyPlacement() {
    const TWindowPlacement &p = fState->fPlacement;
    if (p.fWidth > 0 && p.fHeight > 0)
        resize(std::max(p.fWidth, minimumWidth()), std::max(p.fHeight, minimumHeight()));
    if (p.fMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    const int total = std::max(1, spltProperties->width());
    // The page view gets what is left of the splitter's current width: 980 wide with 250 stored
    // gives 730 and 250.
    spltProperties->setSizes({std::max(1, total - p.fPropertiesWidth), p.fPropertiesWidth});
}

void TFormMain::StorePlacement() {
    TWindowPlacement &p = fState->fPlacement;
    p.fMaximized = isMaximized();
    // A maximised window stores its normal size, so the next start opens at the size it had before
    // maximising.
    const QSize size = isMaximized() ? normalGeometry().size() : this->size();
    if (size.isValid()) {
        p.fWidth = size.width();
        p.fHeight = size.height();
    }
    // The width is kept only while the panel is shown, so a hidden panel's width does not
    // overwrite the stored one.
    if (panlProperties->isVisible())
        p.fPropertiesWidth = panlProperties->width();
}

void TFormMain::showEvent(QShowEvent *mEvent) {
    QMainWindow::showEvent(mEvent);
    // Only the first show restores; `fRestored` also tells close and the destructor that settings
    // may be saved.
    if (fRestored)
        return;
    fRestored = true;
    fState->RestoreSettings();
    // A first start finds its folders there; a user's own are left alone.
    CreateDefaultFolders(fState->fSettings, WorkingFoldersBase(QCoreApplication::applicationDirPath()));
    ApplyPlacement();
    RefreshState();
    RefreshZoom();
}

void TFormMain::closeEvent(QCloseEvent *mEvent) {
    // The state may refuse the close, for example to keep unsaved work; the window then stays
    // open.
    if (!fState->FormCloseQuery()) {
        mEvent->ignore();
        return;
    }
    StorePlacement();
    // The result says whether the destructor still has to save.
    if (fRestored)
        fSettingsSaved = fState->SaveSettings(true);
    mEvent->accept();
}

void TFormMain::keyPressEvent(QKeyEvent *mEvent) {
    if (fState->FormKeyDown(mEvent->key(), mEvent->modifiers()))
        return;
    QMainWindow::keyPressEvent(mEvent);
}

bool TFormMain::eventFilter(QObject *mWatched, QEvent *mEvent) {
    // The first paint of any widget of this window asks once, a turn later, for the theme's icons.
    if (!fThemeIconsAsked && mEvent->type() == QEvent::Paint) {
        auto *widget = qobject_cast<QWidget *>(mWatched);
        if (widget && widget->window() == this) {
            // Once the window stands on the screen, the theme may lend its icons.
            fThemeIconsAsked = true;
            QTimer::singleShot(0, this, &TFormMain::UseThemeIcons);
        }
    }
    if (mEvent->type() == QEvent::KeyPress || mEvent->type() == QEvent::ShortcutOverride) {
        auto *widget = qobject_cast<QWidget *>(mWatched);
        if (widget && widget->window() == this) {
            auto *key = static_cast<QKeyEvent *>(mEvent);
            const bool ctrlShiftT =
                key->key() == Qt::Key_T &&
                (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)) ==
                    (Qt::ControlModifier | Qt::ShiftModifier);
            // Accepting Ctrl+Shift+T as a shortcut override keeps any shortcut from taking it, so
            // it comes back as a key press; `false` lets it go on.
            if (mEvent->type() == QEvent::ShortcutOverride) {
                if (ctrlShiftT) {
                    mEvent->accept();
                    return false;
                }
            } else if (fState->FormKeyDown(key->key(), key->modifiers())) {
                return true;
            } else if (PageKeyAtEdge(widget, key)) {
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(mWatched, mEvent);
}

bool TFormMain::PageKeyAtEdge(QWidget *mWidget, const QKeyEvent *mKey) {
    const bool down = mKey->key() == Qt::Key_PageDown;
    // Only plain PageUp or PageDown inside the page view count; any modifier, or a key elsewhere,
    // is left to the control.
    if ((!down && mKey->key() != Qt::Key_PageUp) || mKey->modifiers() != Qt::NoModifier ||
        (mWidget != imvtSinglePage && !imvtSinglePage->isAncestorOf(mWidget)))
        return false;
    // Inside the page the keys scroll it; at its edge they go on to the next page.
    QScrollBar *bar = imvtSinglePage->verticalScrollBar();
    // While the view can still scroll that way, the key just scrolls it.
    if (down ? bar->value() < bar->maximum() : bar->value() > bar->minimum())
        return false;
    const int from = fState->ShownPage();
    const int to = from + (down ? 1 : -1);
    // On page 2 of 3, PageDown at the bottom goes to page 3; on the last page it goes nowhere and
    // is left to the view.
    if (from < 0 || to < 0 || to >= fState->fDoc.PageCount())
        return false;
    GoToPage(to);
    // When `GoToPage` did not move (busy state), the key is passed on.
    if (fState->ShownPage() != to)
        return false;
    // Going back lands at the bottom of the previous page, as reading upwards would.
    bar->setValue(down ? bar->minimum() : bar->maximum());
    return true;
}

void TFormMain::actnPrintExecute() {
    TMainState &s = *fState;
    s.fFileMenu.PreparePrint();
    bool printed = false;
    // `FinishPrint` follows `PreparePrint` on every path; on a failure it is told nothing was
    // printed before the failure is thrown on.
    try {
        printed = RunPrintPreview(this, s.fDoc.fPages, s.fPrintSettings, ExtractFileNameNoExt(s.fDoc.fImageName),
                                  PrintOutFolder());
    } catch (...) {
        s.fFileMenu.FinishPrint(false);
        throw;
    }
    s.fFileMenu.FinishPrint(printed);
}

void TFormMain::actnAboutExecute() {
    TformAbout about(this);
    about.exec();
}
