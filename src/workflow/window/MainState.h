#pragma once

#include "imaging/SaveSettings.h"
#include "model/SignTypes.h"
#include "workflow/window/Commands.h"
#include "workflow/window/ControlMarkers.h"
#include "workflow/document/DocumentLoader.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/window/EditorCommands.h"
#include "workflow/window/FileDialogs.h"
#include "workflow/window/FileMenuCommands.h"
#include "workflow/window/MainSettings.h"
#include "workflow/editor/MapEditor.h"
#include "workflow/road/Packages.h"
#include "workflow/window/PrintSettings.h"
#include "workflow/window/RoadCommands.h"
#include "workflow/window/ViewZoom.h"
#include "workflow/editor/PropertiesPanel.h"
#include "workflow/document/SignDocument.h"
#include "workflow/interaction/UserInteraction.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

/// The conductor of the main window: the window's own state (mode, settings,
/// folders, switches, selection, zoom), the mode state machine with the
/// enabled state of every command, the page exchange between the open
/// document and the view, the confirmations asked before work is lost, and
/// the command table. The open document itself is `fDoc`. The commands are
/// classes of their own that this state holds and wires: the map editor's
/// (`fEditorCommands`), the File menu's (`fFileMenu`) and the signing road's
/// (`fRoad`); each registers its handlers in the command table and works on
/// the document through this state. It owns no widget: the window is a face
/// that shows this state, follows its signals and forwards the person's
/// actions to it; everything it asks of the person goes through
/// `IUserInteraction`.
///
/// Fields are public on purpose: they are the window's state as one record.
class TMainState : public QObject, public IDocumentWindow, public IPackageWindow {
    Q_OBJECT
public:
    /// Builds the state of a fresh window: the folders beside `mProgramFolder`,
    /// settings file `mSettingsFile` (its folder also holds the print settings
    /// file), then returns to idle. `mUi` must outlive the state.
    TMainState(IUserInteraction &mUi, const QString &mProgramFolder, const QString &mSettingsFile,
               QObject *mParent = nullptr);
    ~TMainState() override;

    // --- the shared state ----------------------------------------------
    /// The user's settings: working folders, stamp format, switches.
    TMainSettings fSettings;
    TSaveSettings fFileSaveSettings; ///< output format of saved documents; never stored
    bool fExitAfterSign = false;
    bool fHasEmbedData = false;
    QString fPrinterSettingsINI;
    TSignUserMode fUserMode = umIdle;
    /// `kMarkerProgram` while the state itself changes the view or the panel,
    /// so their change notices are not taken for the person's edits.
    int fWindowMarker = 0;

    /// The open document.
    TSignDocument fDoc;
    /// Loads documents and maps into `fDoc`.
    TDocumentLoader fLoader;
    /// Prepares, saves and opens packages of `fDoc`.
    TPackages fPackages;
    /// The map editor's hands on the page in view, and its properties panel.
    TMapEditor fEditor;
    TPropertiesPanel fPanel;

    // --- the window's own state ------------------------------------------
    TPrintSettings fPrintSettings;
    TWindowPlacement fPlacement;
    TFileDialogState fOpenDialog;
    TFileDialogState fSaveDialog;
    const QString fProgramFolder;
    const QString fSettingsFileName;

    // --- the commands, by family -------------------------------------------
    TEditorCommands fEditorCommands;
    TFileMenuCommands fFileMenu;
    TRoadCommands fRoad;

    IUserInteraction &Ui() const { return fUi; }

    // --- what the window shows -------------------------------------------
    int SelectedPage() const { return fSelectedPage; }
    /// Index of the page in the page view; -1 when it shows none.
    int ShownPage() const override { return fShownPage; }
    TSignUserMode UserMode() const override { return fUserMode; }
    /// True while the fields in view are the map's to edit: in the editor,
    /// and in tool mode entered from it, where the editor's tools stay on.
    /// Edits made then are stored with the map and mark it modified.
    bool Editing() const { return fUserMode == umEdit || (fUserMode == umTool && fMouseInteraction != miNone); }
    bool PageListVisible() const { return fPageListVisible; }
    TButtonBar ActiveBar() const { return fActiveBar; }
    bool ExitPreviewVisible() const { return fExitPreviewVisible; }
    void SetExitPreviewVisible(bool mOn) { fExitPreviewVisible = mOn; }
    bool PropertiesVisible() const { return fPropertiesVisible; }
    /// The Global Questions panel: shown in the editor (and beside its
    /// previews) once asked for, until the person closes it.
    bool GlobalsVisible() const { return fGlobalsVisible && (fUserMode == umEdit || fUserMode == umEditPreview); }
    void ShowGlobalQuestions();
    void HideGlobalQuestions();
    /// While the panel holds the keyboard focus, Undo and Redo act on the
    /// questions' history instead of the page's.
    bool GlobalsFocused() const { return fGlobalsFocused && GlobalsVisible(); }
    void SetGlobalsFocused(bool mOn) { fGlobalsFocused = mOn; }
    bool RulersVisible() const { return fRulersVisible; }
    TMouseInteraction MouseInteraction() const { return fMouseInteraction; }
    void SetMouseInteraction(TMouseInteraction mValue) { fMouseInteraction = mValue; }
    bool Busy() const { return fBusy; }
    const QString &Caption() const { return fCaption; }
    /// The two name labels of the editor bar; the map label is red while the
    /// map has unsaved changes.
    const QString &DocLabel() const { return fDocLabel; }
    const QString &MapLabel() const { return fMapLabel; }
    bool MapLabelRed() const { return fMapLabelRed; }

    // --- commands --------------------------------------------------------
    /// The command's enabled state: its update rule when it has one, else
    /// what the mode table last set.
    bool CommandEnabled(TCommand mCommand) const;
    /// Enabled and reachable: its menu (if any) is enabled and not held by
    /// a busy window.
    bool CanRun(TCommand mCommand) const;
    /// A top menu's state (the File and Actions menus are off while busy).
    bool MenuEnabled(TMenuId mMenu) const;
    /// Gives a command its behaviour. A command without one is not offered
    /// in menus or bars.
    void SetHandler(TCommand mCommand, std::function<void()> mHandler);
    bool HasHandler(TCommand mCommand) const { return bool(fHandlers[mCommand]); }
    /// Runs an action of the person that is no command (an edit of the
    /// properties panel); a failure is shown as a command's is.
    void RunAction(const std::function<void()> &mAction);
    /// Runs the command when it can run; a failure (EInkvale) is shown in the
    /// common message dialog and ends the command. True when it ran to its end.
    bool Execute(TCommand mCommand);
    /// Tells the window that mode, commands, caption or panels changed.
    void NotifyStateChanged() { Q_EMIT StateChanged(); }
    void NotifyPagesChanged() { Q_EMIT PagesChanged(); }
    /// Asks the window to close (the end of a run started to sign one document).
    void RequestClose() { Q_EMIT CloseRequested(); }

    // --- the mode state machine ------------------------------------------
    void SetUserMode(TSignUserMode mMode) override;
    /// Closes the document and returns to `umIdle`.
    void ResetToIdle() override;
    void UpdateCaption() override;
    void SetMapModified(bool mValue);
    /// False when the person cancelled "Save Changes?": the caller stops.
    bool ConfirmMapChanges() override;
    /// "Save Changes?"; `mForgetOnNo` false keeps the unsaved mark on No (the
    /// edits stay in work).
    bool SettleMapChanges(bool mForgetOnNo);
    /// False when the person does not want to drop an unsaved document.
    bool ConfirmDiscardDocument() override;
    /// Whether the window may close now.
    bool FormCloseQuery();
    /// Holds the page list, File and Actions menus, view list and zoom while
    /// a data-entry run works.
    void SetBusy(bool mBusy) override;
    /// A key pressed anywhere in the window; true when it was used up.
    bool FormKeyDown(int mKey, Qt::KeyboardModifiers mModifiers);

    // --- pages -----------------------------------------------------------
    /// Brings the selected page into the page view (page 0 when none is
    /// selected); stores the fields of the page left in `umEdit`.
    void ShowSelectedPage();
    /// Selects the 0-based page, then shows it.
    void SelectPage(int mIndex) override;
    /// Selects and shows the 0-based page with the view's objects rebuilt
    /// from the map: nothing the view holds now is stored over it (the view
    /// holds a drawn-on copy, or fields changed on every page at once).
    void ShowPageAfresh(int mIndex);
    /// Puts the selection and the page in view back as a snapshot had them,
    /// without touching the view; true when the page in view changed.
    bool RestorePagePosition(int mSelectedPage, int mShownPage);
    /// A load replaced the pages: the first page comes into view, the page
    /// list shows for more than one page, the caption and zoom follow.
    void DocumentLoaded() override;
    /// Pages were added at the end of the document named `mFileName`; a
    /// document that had none shows its first page.
    void PagesAppended(bool mWasEmpty, const QString &mFileName);
    /// Puts `mPage` before the 0-based `mIndex`; the page in view stays.
    void InsertPage(int mIndex, const TPage &mPage);
    /// Removes the 0-based page (also from the page backup when
    /// `mFromBackup`); the map's fields of that page go with it.
    void RemovePageAt(int mIndex, bool mFromBackup);
    /// The person picked a thumbnail: the view follows 200 ms after the last pick.
    void PageListSelect(int mIndex);
    /// The page refresh timer fired.
    void RefreshSinglePageTimer();

    // --- view modes and zoom ------------------------------------------------
    int ViewMode() const { return fViewMode; }
    double Zoom() const { return fZoom; }
    int TrackBarPosition() const { return fTrackBarPos; }
    QString TrackBarHint() const { return fTrackBarHint; }
    /// Area the page is shown in, in screen pixels (the view reports it).
    void SetViewportSize(QSize mSize) { fViewportSize = mSize; }
    QSize ViewportSize() const { return fViewportSize; }
    /// The width of the view's scroll bars in pixels: a fit to the width
    /// leaves room for the vertical bar the fitted page then needs.
    void SetScrollBarExtent(int mPixels) { fScrollBarExtent = std::max(0, mPixels); }
    /// Applies the selected view mode to the zoom; nothing without pages.
    void ApplyViewMode();
    /// The view list changed by the person.
    void SetViewMode(int mMode);
    /// The zoom bar moved by the person.
    void ApplyTrackBarZoom(int mPosition);
    /// The view zoomed by itself (wheel, keys); below 0.1 % becomes 0.1 %.
    void ViewZoomed(double mZoom);
    void FitPageWidth() override;
    /// The window changed size: refit 300 ms after the last change.
    void FormResize();
    void RefreshZoomTimer();

    // --- start-up --------------------------------------------------------------
    /// Reads the settings file and the print settings, then starts the 500 ms
    /// start timer.
    void RestoreSettings();
    /// Writes the settings file; false when it cannot be written, which
    /// `mTellFailure` says in a warning with the reason (a full disk).
    bool SaveSettings(bool mTellFailure = false);
    /// Behaviour of the start timer: open a document given at start; true
    /// when one was opened.
    std::function<bool()> fOpenFromCommandLine;
    /// Shows the to-sign folder monitor.
    std::function<void()> fShowDocumentsToSign;
    void DelayStartTimer();

    // --- file dialogs ------------------------------------------------------------
    /// The chosen full name, or empty when cancelled. After
    /// `AnswerNextOpenDialog` the file given there, without asking.
    QString AskOpenFileName(TFileKind mKind) override;
    QString AskSaveFileName(TFileKind mKind, const QString &mProposedName) override;
    /// The next open dialog is answered with `mFile` without showing; an
    /// empty name lets it show again.
    void AnswerNextOpenDialog(const QString &mFile) { fChosenFile = mFile; }

    QTimer timrRefreshSinglePage;
    QTimer timrRefreshZoom;
    QTimer timrDelayStart;

Q_SIGNALS:
    /// Mode, commands, caption, labels, bars or panels changed.
    void StateChanged();
    /// The pages, their selection or the page list's visibility changed.
    void PagesChanged();
    /// The zoom, view mode or zoom bar changed.
    void ZoomChanged();
    /// A page was brought into view: scroll to its top, focus the view.
    void PageShown();
    /// The window should close (Cancel of a start to sign one document).
    void CloseRequested();
    /// Global Questions was asked for: show the panel and give it the focus.
    void GlobalQuestionsAsked();

private:
    void SetEditorTools(bool mOn);
    void ClearPageView();
    void SetEnabled(TCommand mCommand, bool mOn) { fEnabled[mCommand] = mOn; }
    int PageCount() const { return fDoc.PageCount(); }

    IUserInteraction &fUi;
    std::array<bool, cmCommandCount> fEnabled{};
    std::array<std::function<void()>, cmCommandCount> fHandlers;
    std::array<bool, mnMenuCount> fMenuEnabled{};
    // The file `AnswerNextOpenDialog` answers the next open dialog with, and
    // the file the last open dialog gave (remembered when the command opened it).
    QString fChosenFile;
    QString fAskedFile;
    int fSelectedPage = -1;
    int fShownPage = -1;
    int fRefreshMarker = 0;
    int fZoomMarker = 0;
    bool fPageListVisible = false;
    TButtonBar fActiveBar = bbHome;
    bool fExitPreviewVisible = false;
    bool fPropertiesVisible = false;
    bool fGlobalsVisible = false;
    bool fGlobalsFocused = false;
    bool fRulersVisible = false;
    TMouseInteraction fMouseInteraction = miNone;
    bool fBusy = false;
    QString fCaption;
    QString fDocLabel;
    QString fMapLabel;
    bool fMapLabelRed = false;
    int fViewMode = vmAutoFit;
    double fZoom = 100;
    bool fAutoFit = false;
    int fTrackBarPos = 100;
    QString fTrackBarHint = QStringLiteral("Zoom");
    QSize fViewportSize{800, 600};
    int fScrollBarExtent = 0;
};
