#pragma once

#include "imaging/SaveSettings.h"
#include "model/SignTypes.h"
#include "workflow/Commands.h"
#include "workflow/ControlMarkers.h"
#include "workflow/DocumentLoader.h"
#include "workflow/DocumentWindow.h"
#include "workflow/EditorSnapshot.h"
#include "workflow/FileDialogs.h"
#include "workflow/MainSettings.h"
#include "workflow/MapEditor.h"
#include "workflow/Packages.h"
#include "workflow/PrintSettings.h"
#include "workflow/PropertiesPanel.h"
#include "workflow/RecentFiles.h"
#include "workflow/SignDocument.h"
#include "workflow/UserInteraction.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

/// The items of the view-mode list, in list order.
enum TViewMode : int { vmAutoFit, vmFitHeight, vmFitWidth, vmFullSize, vmCustom };

/// What the mouse does on the page view.
enum TMouseInteraction { miNone, miSelect, miNewObject };

/// The brain of the main window: the window's own state (mode, settings,
/// folders, switches, selection, zoom), the mode state machine with the
/// enabled state of every command, the page exchange between the open
/// document and the view, the confirmations asked before work is lost, and
/// the command table. The open document itself is `fDoc`; the operations of
/// the signing road are classes of their own given the document, this state
/// as their `IDocumentWindow` and the person. It owns no widget: the window is
/// a face that shows this state, follows its signals and forwards the
/// person's actions to it; everything it asks of the person goes through
/// `IUserInteraction`.
///
/// Fields are public on purpose: they are the window's state as one record.
class TMainState : public QObject, public TMainSettings, public IDocumentWindow, public IPackageWindow {
    Q_OBJECT
public:
    /// Builds the state of a fresh window: the folders beside `mProgramFolder`,
    /// settings file `mSettingsFile` (its folder also holds the print settings
    /// file), then returns to idle. `mUi` must outlive the state.
    TMainState(IUserInteraction &mUi, const QString &mProgramFolder, const QString &mSettingsFile,
               QObject *mParent = nullptr);
    ~TMainState() override;

    // --- the shared state ----------------------------------------------
    TSaveSettings fFileSaveSettings; ///< output format of saved documents; never stored
    bool fExitAfterSign = false;
    bool fHasEmbedData = false;
    QString fPrinterSettingsINI;
    TSignUserMode fUserMode = umIdle;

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

    // --- what the window shows -------------------------------------------
    int SelectedPage() const { return fSelectedPage; }
    /// Index of the page in the page view; -1 when it shows none.
    int ShownPage() const override { return fShownPage; }
    TSignUserMode UserMode() const override { return fUserMode; }
    bool PageListVisible() const { return fPageListVisible; }
    TButtonBar ActiveBar() const { return fActiveBar; }
    bool ExitPreviewVisible() const { return fExitPreviewVisible; }
    bool PropertiesVisible() const { return fPropertiesVisible; }
    bool RulersVisible() const { return fRulersVisible; }
    TMouseInteraction MouseInteraction() const { return fMouseInteraction; }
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

    // --- the mode state machine ------------------------------------------
    void SetUserMode(TSignUserMode mMode) override;
    /// Closes the document and returns to `umIdle`.
    void ResetToIdle() override;
    void UpdateCaption() override;
    void SetMapModified(bool mValue);
    /// False when the person cancelled "Save Changes?": the caller stops.
    bool ConfirmMapChanges() override;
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
    /// A load replaced the pages: the first page comes into view, the page
    /// list shows for more than one page, the caption and zoom follow.
    void DocumentLoaded() override;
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
    /// Opens `mFolder` in the file browser, or warns that it does not exist.
    void BrowseFolder(const QString &mFolder);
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
    /// The chosen full name, or empty when cancelled. Within `OpenFile` the
    /// file given there, without asking.
    QString AskOpenFileName(TFileKind mKind) override;
    QString AskSaveFileName(TFileKind mKind, const QString &mProposedName) override;

    // --- recently opened files (MainStateFileMenu.cpp) ---------------------------
    /// Documents, maps and packages the person opened, newest first; kept in
    /// the settings file.
    TRecentFiles fRecentFiles;
    /// Opens `mFile` by the command of its kind (`OpenCommandFor`) as if the
    /// person had chosen it in that command's open dialog (a recent file, a
    /// dropped file). A file that no longer exists is taken off the recent
    /// files with a message. True when the command ran to its end; false when
    /// the file is missing or its command cannot run now.
    bool OpenFile(const QString &mFile);

    // --- documents and page commands ---------------------------------------------
    void OpenDocument();
    void AppendAdditionalDocument();
    void RemovePage();
    void DeleteCurrentPage();
    void AddaPage();
    void Cancel();

    // --- the map editor (MainStateEditor.cpp) -----------------------------------
    /// The next drag on the page draws a field of kind `mKind`.
    void AddObject(TSignObjType mKind);
    void CancelAdd();
    void DefaultFont();
    void ResizeObjects();
    void NewMap();
    void OpenMapFile();
    /// Stores the page in view and writes every field to `mFileName`.
    void SaveMapFile(const QString &mFileName);
    void SaveMapFileCommand();
    void SaveMapFileAs();
    void UpdateMapFile();
    /// Runs data entry (`seGobalEntry`, `sePageEntry` of the selected page)
    /// or signing (`sePageSign`) on the map in work, in `umEditPreview`. The
    /// map, the pages and the editor are kept as they were and come back
    /// with Exit Preview Mode; nothing is written.
    void PreviewEntry(TSignExecType mType);
    /// Back to the editor with the map, its selection and undo as the first
    /// preview found them.
    void ExitPreviewMode();
    /// True between a preview's start and Exit Preview Mode.
    bool Previewing() const { return fPreviewSnapshot.has_value(); }
    /// The modified mark follows the editor's undo model.
    void RefreshMapModified();

    // --- the signing road (MainStateRoad.cpp) ----------------------------------
    /// Runs data entry (`seGobalEntry`, `sePageEntry` of the 1-based
    /// `mSelectedPage`) or signing (`sePageSign`) on the open document. False
    /// when the person cancelled. Throws EInkvale with the run's message.
    bool ExecuteProcess(TSignExecType mType, int mSelectedPage);
    void DataEntry();
    void PageEntry();
    void SaveAnswerstoFile();
    void SignDocument();
    /// "Save Signed Document...": writes the signed document, moves the
    /// package to backup and returns to idle; closes the window after it when
    /// the run was started to sign one document.
    void SaveSignedDocument();
    /// Print, first half: keeps the pages in the backup and draws the fields
    /// into them. Always pair with `FinishPrint`.
    void PreparePrint();
    /// Print, second half: the pages come back without the drawn fields; the
    /// print settings are saved when the person printed.
    void FinishPrint(bool mPrinted);
    void SaveDocument();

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

private:
    void SetEditorTools(bool mOn);
    /// "Save Changes?"; `mForgetOnNo` false keeps the unsaved mark on No (the
    /// edits stay in work).
    bool SettleMapChanges(bool mForgetOnNo);
    void ConnectEditor();
    /// Check for Update, and packages opened outside a command as recent files.
    void ConnectFileMenu();
    /// After a command: the file the last open dialog gave joins the recent
    /// files when the command opened it.
    void RememberAskedFile();
    void RemovePageAt(int mIndex, bool mFromBackup);
    void ClearPageView();
    void SetEnabled(TCommand mCommand, bool mOn) { fEnabled[mCommand] = mOn; }
    int PageCount() const { return fDoc.PageCount(); }

    IUserInteraction &fUi;
    std::array<bool, cmCommandCount> fEnabled{};
    std::array<std::function<void()>, cmCommandCount> fHandlers;
    std::array<bool, mnMenuCount> fMenuEnabled{};
    // The file `OpenFile` answers the next open dialog with, and the file
    // the last open dialog gave (remembered when the command opened it).
    QString fChosenFile;
    QString fAskedFile;
    int fSelectedPage = -1;
    int fShownPage = -1;
    int fWindowMarker = 0;
    int fRefreshMarker = 0;
    int fZoomMarker = 0;
    bool fPageListVisible = false;
    TButtonBar fActiveBar = bbHome;
    bool fExitPreviewVisible = false;
    bool fPropertiesVisible = false;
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
    // The editor as the running preview found it.
    std::optional<TEditorSnapshot> fPreviewSnapshot;
};
