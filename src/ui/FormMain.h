#pragma once

#include "ui/DialogInteraction.h"
#include "workflow/interaction/FailureGuard.h"
#include "workflow/window/MainState.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QSplitter;
class QStackedWidget;
class TGlobalQuestionsPanel;
class TPropertiesPanelWidget;
class TPageViewWidget;

/// The main window: the face of `TMainState`. It builds its menus, button
/// bars and actions from the command table, shows the pages, the page in view
/// and the zoom the state holds, and hands every action of the person to the
/// state. Commands without behaviour yet are not offered.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    /// `mSettingsFile` empty: the user's settings file.
    explicit TFormMain(const QString &mSettingsFile = QString(), QWidget *mParent = nullptr);
    ~TFormMain() override;

    TMainState &State() { return *fState; }
    QAction *Action(TCommand mCommand) const { return fActions[mCommand]; }
    QMenu *Menu(TMenuId mMenu) const { return fMenus[mMenu]; }

    /// Print: a preview of every page with its fields drawn in; the print
    /// settings are kept when the person printed.
    void actnPrintExecute();
    void actnAboutExecute();

    QWidget *panlTopBar;
    QComboBox *cmbxView;
    QSlider *trbrZoom;
    QStackedWidget *pctrMain;
    QListWidget *immvPages;
    TPageViewWidget *imvtSinglePage;
    QWidget *panlProperties;
    /// Shown on the empty view: the working folders and where to start.
    QWidget *panlStart = nullptr;
    QLabel *lablFolders = nullptr;
    QSplitter *spltProperties;
    QLabel *lablDocName;
    QLabel *lablMapFileName;
    QPushButton *spbnExitPreview;
    /// The Global Questions panel, docked below the page; made when the dock
    /// is first shown (null until then).
    QDockWidget *dockGlobalQuestions;
    TGlobalQuestionsPanel *panlGlobalQuestions = nullptr;
    /// The field properties inside panlProperties; made when first shown.
    TPropertiesPanelWidget *fPropertiesPanel = nullptr;
    QMenu *mItmRecentFiles = nullptr;

protected:
    void showEvent(QShowEvent *mEvent) override;
    void closeEvent(QCloseEvent *mEvent) override;
    void keyPressEvent(QKeyEvent *mEvent) override;
    void dragEnterEvent(QDragEnterEvent *mEvent) override;
    void dropEvent(QDropEvent *mEvent) override;
    bool eventFilter(QObject *mWatched, QEvent *mEvent) override;

private:
    void UseThemeIcons();
    void BuildActions();
    void BuildMenus();
    /// File > Recent Files: the recent files and Clear List.
    void BuildRecentMenu();
    void RefreshRecentMenu();
    /// A dropped file opens when the command of its kind can run now.
    bool CanOpenDropped(const QString &mFile) const;
    /// Page Up/Down in the page view at its top/bottom edge: the previous or
    /// next page. True when the key was used.
    bool PageKeyAtEdge(QWidget *mWidget, const QKeyEvent *mKey);
    QWidget *BuildTopBar();
    QWidget *BuildBar(TButtonBar mBar);
    void RefreshState();
    void RefreshPages();
    /// Shows or hides the Global Questions dock, making its panel first.
    void ShowGlobalQuestions(bool mVisible);
    void RefreshZoom();
    /// The status line: page of pages, zoom and mode.
    void RefreshStatus();
    /// Shows page `mIndex` (clamped) as picking its thumbnail would.
    void GoToPage(int mIndex);
    QLabel *fStatusPage = nullptr;
    QLabel *fStatusZoom = nullptr;
    QLabel *fStatusMode = nullptr;
    void RefreshActions();
    void ApplyPlacement();
    void StorePlacement();

    TDialogInteraction fUi;
    // The reporter of failures that reached the event loop before this window.
    TFailureReporter fPreviousReporter;
    std::unique_ptr<TMainState> fState;
    std::array<QAction *, cmCommandCount> fActions{};
    std::array<QMenu *, mnMenuCount> fMenus{};
    bool fRestored = false;
    bool fThemeIconsAsked = false;
    bool fSettingsSaved = false;
    bool fSyncing = false;
};
