#include "workflow/window/MainState.h"

#include <QFileInfo>

#include "model/OverlayOutput.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/interaction/FailureGuard.h"
#include "workflow/window/CommandModes.h"

#include <cmath>
#include <utility>

TMainState::TMainState(IUserInteraction &mUi, const QString &mProgramFolder, const QString &mSettingsFile,
                       QObject *mParent)
    : QObject(mParent), fSettings(TMainSettings::Defaults(mProgramFolder)), fLoader(fDoc, *this, mUi),
      fPackages(fDoc, fLoader, *this, *this, mUi, fSettings, fFileSaveSettings, fExitAfterSign, fHasEmbedData),
      fEditor(fDoc), fPanel(fDoc, fEditor, mUi, fWindowMarker),
      fProgramFolder(IncludeTrailingPathDelimiter(mProgramFolder)), fSettingsFileName(mSettingsFile),
      fEditorCommands(*this), fFileMenu(*this), fRoad(*this), fUi(mUi) {
    fPrinterSettingsINI = ExtractFilePath(mSettingsFile) + QStringLiteral("Inkvale_Printer.ini");
    fPrintSettings = TPrintSettings::WindowDefaults();
    fEnabled.fill(true);
    fMenuEnabled.fill(true);
    fMenuEnabled[mnTools] = false;
    fDoc.fDirectMode = false;

    for (QTimer *timer : {&timrRefreshSinglePage, &timrRefreshZoom, &timrDelayStart})
        timer->setSingleShot(true);
    timrRefreshSinglePage.setInterval(200);
    timrRefreshZoom.setInterval(300);
    timrDelayStart.setInterval(500);
    // A timer's work fails as a command does: shown, and the window goes on.
    connect(&timrRefreshSinglePage, &QTimer::timeout, this,
            [this] { RunAction([this] { RefreshSinglePageTimer(); }); });
    connect(&timrRefreshZoom, &QTimer::timeout, this, [this] { RunAction([this] { RefreshZoomTimer(); }); });
    connect(&timrDelayStart, &QTimer::timeout, this, &TMainState::DelayStartTimer);

    // The command table is complete before any family wires its commands.
    fFileMenu.Connect();
    fEditorCommands.Connect();
    fRoad.Connect();

    ResetToIdle();
}

TMainState::~TMainState() = default;

// --- commands ---------------------------------------------------------------

bool TMainState::CommandEnabled(TCommand mCommand) const {
    const bool edit = fUserMode == umEdit;
    const bool hasPages = PageCount() > 0;
    const bool hasFields = !fDoc.fItemManager.IsEmpty() || fDoc.fPageView.ObjectsCount() > 0;
    switch (mCommand) {
    case cmAddSignature:
    case cmAddText:
    case cmAddCheckbox:
    case cmCopy:
    case cmPaste:
        return edit && hasPages;
    case cmDeleteObject:
        return edit && !fDoc.fPageView.SelectedObjects().isEmpty();
    case cmUndo:
        return edit && (GlobalsFocused() ? fEditor.fGlobals.CanUndo() : fEditor.CanUndo());
    case cmRedo:
        return edit && (GlobalsFocused() ? fEditor.fGlobals.CanRedo() : fEditor.CanRedo());
    case cmGlobalQuestions:
        return (edit || fUserMode == umEditPreview) && hasPages;
    case cmSnapToGrid:
        return edit;
    case cmAlignLeft:
    case cmAlignTop:
    case cmSameWidth:
    case cmSameHeight:
        return edit && fDoc.fPageView.SelectedObjects().size() > 1;
    case cmOpenMapFile:
        return fUserMode != umPrepare && fUserMode != umSign && fUserMode != umEditPreview && hasPages;
    case cmSaveMapFile:
        // A preview's pages show answers and signatures, not the map in work.
        return fDoc.fMapModified && hasFields && !fEditorCommands.Previewing();
    case cmSaveMapFileAs:
        return edit && hasFields;
    case cmPreviewGlobalEntry:
        // The global form is made from the questions in work, saved or not.
        return !fDoc.fMapFileName.isEmpty() || ((edit || fUserMode == umEditPreview) && hasPages);
    case cmPreviewTextEntry:
    case cmPreviewSignatureEntry:
        return !fDoc.fMapFileName.isEmpty();
    case cmPrint:
        return hasPages;
    case cmRemovePage:
        return fSelectedPage >= 0 && fSelectedPage < PageCount();
    case cmAddaPage:
    case cmDeleteCurrentPage:
    case cmSaveDocument:
        return fUserMode == umTool;
    default:
        return fEnabled[mCommand];
    }
}

bool TMainState::MenuEnabled(TMenuId mMenu) const {
    if (mMenu < 0 || mMenu >= mnMenuCount)
        return true;
    if (fBusy && (mMenu == mnFile || mMenu == mnActions))
        return false;
    return fMenuEnabled[mMenu];
}

bool TMainState::CanRun(TCommand mCommand) const {
    return CommandEnabled(mCommand) && MenuEnabled(CommandInfo(mCommand).fMenu);
}

void TMainState::SetHandler(TCommand mCommand, std::function<void()> mHandler) {
    fHandlers[mCommand] = std::move(mHandler);
}

void TMainState::RunAction(const std::function<void()> &mAction) {
    try {
        mAction();
    } catch (const std::exception &e) {
        fUi.ShowError(FailureText(e));
    }
    Q_EMIT StateChanged();
}

bool TMainState::Execute(TCommand mCommand) {
    if (!HasHandler(mCommand) || !CanRun(mCommand))
        return false;
    // Whatever replaces the document or the map in work (a command, a drop,
    // a recent file) settles unsaved map edits first, as Exit does; No keeps
    // them in work should the command end without replacing anything.
    if (ReplacesDocument(mCommand) && !SettleMapChanges(false))
        return false;
    bool done = false;
    // A command run from within another (data entry after preparing) keeps
    // the file the outer one asked for.
    const QString outerAsked = std::exchange(fAskedFile, QString());
    try {
        fHandlers[mCommand]();
        done = true;
        fFileMenu.RememberAskedFile(fAskedFile);
    } catch (const std::exception &e) {
        fUi.ShowError(FailureText(e));
    }
    fAskedFile = outerAsked;
    Q_EMIT StateChanged();
    return done;
}

// --- the mode state machine ---------------------------------------------------

void TMainState::SetEditorTools(bool mOn) {
    fEditor.CancelAdd();
    if (mOn) {
        fDoc.fPageView.UnSelAllObjects();
        fMouseInteraction = miSelect;
        fDoc.fPageView.SetAllObjectsHidden(false);
        fRulersVisible = true;
        fActiveBar = bbEditor;
        fMenuEnabled[mnEdit] = true;
        for (TCommand c : {cmOpenDocument, cmSaveDocument, cmAddSignature, cmAddText, cmAddCheckbox, cmDeleteObject,
                           cmResizeObjects, cmSaveAnswerstoFile})
            SetEnabled(c, true);
        SetEnabled(cmUpdateMapFile, false);
        fPropertiesVisible = true;
    } else {
        fMenuEnabled[mnEdit] = false;
        fMouseInteraction = miNone;
        fRulersVisible = false;
        SetEnabled(cmSaveAnswerstoFile, false);
        if (fDoc.fDirectMode)
            fDoc.fPageView.SetAllObjectsHidden(true);
        fPropertiesVisible = false;
    }
}

void TMainState::SetUserMode(TSignUserMode mMode) {
    fMenuEnabled[mnTools] = false;
    fUserMode = mMode;
    // Any other way out of a preview leaves the editor's state behind.
    if (mMode != umEditPreview && mMode != umTool)
        fEditorCommands.ForgetPreview();
    if (mMode == umEdit)
        SetEditorTools(true);
    else if (mMode != umTool)
        SetEditorTools(false);

    ApplyModeTable(mMode, fEnabled, fMenuEnabled);
    if (mMode == umTool)
        fMenuEnabled[mnTools] = true;

    switch (mMode) {
    case umIdle:
        fActiveBar = bbHome;
        break;
    case umPrepare:
        fActiveBar = bbPrepare;
        break;
    case umSign:
        fActiveBar = bbSigning;
        break;
    case umEdit:
        fActiveBar = bbEditor;
        break;
    default:
        break;
    }
    if (mMode == umPrepare || mMode == umSign || mMode == umEdit)
        fExitPreviewVisible = false;
    else if (mMode == umEditPreview)
        fExitPreviewVisible = true;

    // The bar's labels follow the mode (a new map is named only in the editor).
    UpdateCaption();
    if (mMode == umPrepare)
        RefreshZoomTimer();
}

void TMainState::UpdateCaption() {
    fMapLabelRed = fDoc.fMapModified;
    fMapLabel = fDoc.fMapFileName;
    // A map drawn in the editor that was never saved has no name to show:
    // it is unsaved work all the same.
    if (fMapLabel.isEmpty() && fUserMode == umEdit && PageCount() > 0) {
        fMapLabel = QStringLiteral("(new map)");
        fMapLabelRed = true;
    }
    fDocLabel = fDoc.fImageName;
    if (fUserMode == umSign)
        fCaption = QStringLiteral("Inkvale - ") + ReadableFileName(fDoc.fToSignFileName);
    else if (!fDoc.fImageName.isEmpty())
        fCaption = QStringLiteral("Inkvale - ") + fDoc.fImageName;
    else
        fCaption = QStringLiteral("Inkvale");
    Q_EMIT StateChanged();
}

void TMainState::SetMapModified(bool mValue) {
    if (!Editing() || fWindowMarker == kMarkerProgram)
        return;
    fDoc.fMapModified = mValue;
    UpdateCaption();
}

void TMainState::ClearPageView() {
    fDoc.fItemManager.ClearPageObjects();
}

void TMainState::ResetToIdle() {
    fWindowMarker = kMarkerProgram;
    fPageListVisible = false;
    fSelectedPage = -1;
    fShownPage = -1;
    // A package closed without being saved goes back to its folder.
    fPackages.GiveBackClaim();
    fDoc.Close();
    fEditor.ClearHistory();
    fPanel.ClearPropertiesPanel();
    fActiveBar = bbHome;
    fRefreshMarker = kMarkerRest;
    timrRefreshSinglePage.stop();
    SetUserMode(umIdle);
    fMenuEnabled[mnFile] = true;
    fMenuEnabled[mnEdit] = false;
    fMenuEnabled[mnActions] = false;
    fExitPreviewVisible = false;
    UpdateCaption();
    fWindowMarker = kMarkerRest;
    Q_EMIT PagesChanged();
}

bool TMainState::ConfirmMapChanges() {
    return SettleMapChanges(true);
}

bool TMainState::SettleMapChanges(bool mForgetOnNo) {
    if (!fDoc.fMapModified)
        return true;
    switch (fUi.Confirm(QStringLiteral("Save Changes?"), true)) {
    case daYes:
        // A save dialog cancelled or a save that failed wrote nothing: the
        // person stays with the edits, as after Cancel.
        return Execute(cmSaveMapFile) && !fDoc.fMapModified;
    case daNo:
        if (mForgetOnNo) {
            fEditor.MarkSaved();
            SetMapModified(false);
        }
        return true;
    default:
        return false;
    }
}

bool TMainState::ConfirmDiscardDocument() {
    if (!fDoc.fSignDirty)
        return true;
    return fUi.Confirm(QStringLiteral("The document is modified and not saved, are you sure?"), false) == daYes;
}

bool TMainState::FormCloseQuery() {
    // The map in work is the editor's, not what the preview shows.
    if (fEditorCommands.Previewing())
        fEditorCommands.ExitPreviewMode();
    if (!ConfirmMapChanges())
        return false;
    if (fDoc.fSignDirty)
        return fUi.Confirm(QStringLiteral("Document is not saved, exit?"), false) == daYes;
    return true;
}

void TMainState::ShowGlobalQuestions() {
    fGlobalsVisible = true;
    Q_EMIT StateChanged();
    Q_EMIT GlobalQuestionsAsked();
}

void TMainState::HideGlobalQuestions() {
    fGlobalsVisible = false;
    fGlobalsFocused = false;
    Q_EMIT StateChanged();
}

void TMainState::SetBusy(bool mBusy) {
    fBusy = mBusy;
    Q_EMIT StateChanged();
}

bool TMainState::FormKeyDown(int mKey, Qt::KeyboardModifiers mModifiers) {
    const Qt::KeyboardModifiers relevant =
        mModifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mKey == Qt::Key_T && relevant == (Qt::ControlModifier | Qt::ShiftModifier)) {
        SetUserMode(umTool);
        return true;
    }
    // Zoom in, out and to 100 % as every viewer does; "+" may need Shift.
    if ((relevant & ~Qt::ShiftModifier) == Qt::ControlModifier && PageCount() > 0 && !fBusy) {
        constexpr double kKeyZoomStep = 1.25;
        constexpr double kKeyZoomMax = 500;
        if (mKey == Qt::Key_Plus || mKey == Qt::Key_Equal) {
            ViewZoomed(std::min(fZoom * kKeyZoomStep, std::max(fZoom, kKeyZoomMax)));
            return true;
        }
        if (mKey == Qt::Key_Minus || mKey == Qt::Key_Underscore) {
            ViewZoomed(fZoom / kKeyZoomStep);
            return true;
        }
        if (mKey == Qt::Key_0 && relevant == Qt::ControlModifier) {
            ViewZoomed(100);
            return true;
        }
    }
    if (mKey == Qt::Key_Escape && fUserMode == umEdit && HasHandler(cmCancelAdd)) {
        Execute(cmCancelAdd);
        return true;
    }
    return false;
}

// --- pages --------------------------------------------------------------------

void TMainState::ShowSelectedPage() {
    fWindowMarker = kMarkerProgram;
    if (PageCount() == 0) {
        ClearPageView();
        fDoc.fPageView.ClearImage();
        fDoc.fPageView.ClearUndo();
        fShownPage = -1;
    } else {
        if (fSelectedPage < 0 || fSelectedPage >= PageCount())
            fSelectedPage = 0;
        const int i = fSelectedPage;
        fDoc.fPageView.LockUpdate();
        try {
            // A drag the page change cuts off is taken back before the page's
            // fields are stored: the field stays where it was.
            fEditor.AbortDrag();
            if (Editing() && fShownPage >= 0 && i != fShownPage)
                fDoc.fItemManager.ObjectsToList(fShownPage + 1);
            // Each page keeps its undo history while another one is shown.
            fEditor.PageLeaving(fShownPage);
            fDoc.fPageView.SetPage(fDoc.fPages.Page(i));
            // Paging on must not wait for the page just left or the next one.
            fDoc.fPages.KeepAround(i);
            fDoc.fPageView.ClearUndo();
            fShownPage = i;
            fDoc.fItemManager.ListToObjects(i + 1, Editing() ? umEdit : fUserMode);
            fEditor.PageShown(i);
            if (!fDoc.fDirectMode && !Editing())
                ShowAnswersInFields(fDoc.fItemManager, fDoc.fAnswerList);
        } catch (...) {
            fDoc.fPageView.UnlockUpdate();
            fWindowMarker = kMarkerRest;
            throw;
        }
        fDoc.fPageView.UnlockUpdate();
    }
    fPanel.ClearPropertiesPanel();
    fPanel.RefreshLinkList(QString());
    fWindowMarker = kMarkerRest;
    Q_EMIT PagesChanged();
    Q_EMIT StateChanged();
    Q_EMIT PageShown();
}

void TMainState::SelectPage(int mIndex) {
    fSelectedPage = PageCount() == 0 ? -1 : FitRange(mIndex, 0, PageCount() - 1);
    ShowSelectedPage();
}

void TMainState::ShowPageAfresh(int mIndex) {
    fShownPage = -1;
    SelectPage(mIndex);
}

bool TMainState::RestorePagePosition(int mSelectedPage, int mShownPage) {
    fSelectedPage = mSelectedPage;
    return std::exchange(fShownPage, mShownPage) != mShownPage;
}

void TMainState::PageListSelect(int mIndex) {
    if (mIndex < 0 || mIndex >= PageCount())
        return;
    fSelectedPage = mIndex;
    if (mIndex == fShownPage)
        return;
    timrRefreshSinglePage.start();
}

void TMainState::RefreshSinglePageTimer() {
    timrRefreshSinglePage.stop();
    if (fRefreshMarker == kMarkerProgram)
        return;
    const TMarkerScope refreshing(fRefreshMarker);
    ShowSelectedPage();
}

// --- view modes and zoom -------------------------------------------------------------

void TMainState::ApplyViewMode() {
    if (PageCount() == 0 || fShownPage < 0)
        return;
    fAutoFit = fViewMode == vmAutoFit;
    if (const std::optional<double> zoom =
            FitZoom(fViewMode, fDoc.fPageView.Image().size(), fViewportSize, fScrollBarExtent))
        fZoom = *zoom;
    fZoom = std::max(fZoom, 0.1);
    fTrackBarPos = FitRange(int(std::lround(fZoom)), 1, 500);
    if (fViewMode == vmFitWidth)
        Q_EMIT PageShown();
    Q_EMIT ZoomChanged();
}

void TMainState::SetViewMode(int mMode) {
    fViewMode = FitRange(mMode, vmAutoFit, vmCustom);
    ApplyViewMode();
    Q_EMIT ZoomChanged();
}

void TMainState::ApplyTrackBarZoom(int mPosition) {
    fTrackBarPos = FitRange(mPosition, 1, 500);
    fViewMode = vmCustom;
    fAutoFit = false;
    fZoom = fTrackBarPos;
    fTrackBarHint = QStringLiteral("Zoom (%1%)").arg(fTrackBarPos);
    Q_EMIT ZoomChanged();
}

void TMainState::ViewZoomed(double mZoom) {
    fZoom = std::isfinite(mZoom) ? std::max(mZoom, 0.1) : 100.0;
    fAutoFit = false;
    fViewMode = vmCustom;
    fTrackBarPos = FitRange(int(std::lround(fZoom)), 1, 500);
    Q_EMIT ZoomChanged();
}

void TMainState::FitPageWidth() {
    fViewMode = vmFitWidth;
    ApplyViewMode();
}

void TMainState::FormResize() {
    timrRefreshZoom.start();
}

void TMainState::RefreshZoomTimer() {
    timrRefreshZoom.stop();
    if (fZoomMarker == kMarkerProgram)
        return;
    const TMarkerScope zooming(fZoomMarker);
    ApplyViewMode();
}

// --- settings and start-up ---------------------------------------------------------

void TMainState::RestoreSettings() {
    const TIniFile ini(fSettingsFileName);
    fPlacement.fFont = fDoc.fDefaultFont;
    RestoreMainSettings(ini, fProgramFolder, fSettings, fPlacement);
    fFileMenu.fRecentFiles.Restore(ini);
    fDoc.fDefaultFont = fPlacement.fFont;
    fViewMode = fPlacement.fViewMode;
    fTrackBarPos = fPlacement.fZoom;
    fZoom = fTrackBarPos;
    TPrintSettings stored;
    if (stored.LoadFromFile(fPrinterSettingsINI))
        fPrintSettings = stored;
    Q_EMIT ZoomChanged();
    Q_EMIT StateChanged();
    timrDelayStart.start();
}

bool TMainState::SaveSettings(bool mTellFailure) {
    fPlacement.fViewMode = fViewMode;
    fPlacement.fZoom = fTrackBarPos;
    fPlacement.fFont = fDoc.fDefaultFont;
    TIniFile ini(fSettingsFileName);
    StoreMainSettings(ini, fSettings, fPlacement);
    fFileMenu.fRecentFiles.Store(ini);
    QString reason;
    if (ini.Save(&reason))
        return true;
    if (mTellFailure)
        fUi.ShowWarning(QStringLiteral("Cannot write the settings file %1\n%2").arg(fSettingsFileName, reason));
    return false;
}

void TMainState::DelayStartTimer() {
    timrDelayStart.stop();
    // What the start opens (a package given on the command line, one picked
    // in the monitor) fails as a command does: shown, and the window stays.
    bool opened = false;
    if (fOpenFromCommandLine)
        RunAction([this, &opened] { opened = fOpenFromCommandLine(); });
    if (!opened && fSettings.fShowToSign && fShowDocumentsToSign)
        RunAction([this] { fShowDocumentsToSign(); });
}

// --- file dialogs ---------------------------------------------------------------------

namespace {
TDialogFolders FoldersOf(const TMainSettings &s) {
    return {s.fTemplateFolder, s.fMapFileFolder, s.fToSignFolder, s.fIncompleteFolder, s.fSignedFolder};
}
} // namespace

QString TMainState::AskOpenFileName(TFileKind mKind) {
    if (!fChosenFile.isEmpty()) {
        fAskedFile = std::exchange(fChosenFile, QString());
        return fAskedFile;
    }
    PrepareOpenDialog(fOpenDialog, mKind, FoldersOf(fSettings));
    if (!fUi.RunFileDialog(fOpenDialog))
        return QString();
    fAskedFile = fOpenDialog.fFileName;
    return fAskedFile;
}

QString TMainState::AskSaveFileName(TFileKind mKind, const QString &mProposedName) {
    PrepareSaveDialog(fSaveDialog, mKind, mProposedName, FoldersOf(fSettings));
    if (!fUi.RunFileDialog(fSaveDialog))
        return QString();
    return SavedFileName(fSaveDialog);
}

// --- documents and page commands ------------------------------------------------------

void TMainState::DocumentLoaded() {
    // New pages: no history of the old ones applies, and the map is as read.
    fEditor.ClearHistory();
    fEditor.MarkSaved();
    fShownPage = -1;
    fPageListVisible = PageCount() > 1;
    fSelectedPage = PageCount() > 0 ? 0 : -1;
    ShowSelectedPage();
    UpdateCaption();
    ApplyViewMode();
}

void TMainState::PagesAppended(bool mWasEmpty, const QString &mFileName) {
    fPageListVisible = PageCount() > 1;
    if (mWasEmpty && PageCount() > 0) {
        fDoc.fImageName = mFileName;
        SelectPage(0);
        UpdateCaption();
        ApplyViewMode();
    }
    Q_EMIT PagesChanged();
    Q_EMIT StateChanged();
}

void TMainState::InsertPage(int mIndex, const TPage &mPage) {
    fDoc.fPages.Insert(mIndex, mPage);
    if (fShownPage >= mIndex)
        ++fShownPage; // the page in view moved one place on
    if (fSelectedPage >= mIndex)
        ++fSelectedPage;
    ShowSelectedPage();
}

void TMainState::RemovePageAt(int mIndex, bool mFromBackup) {
    // Unsaved edits of another page in view go to the map before the pages
    // after the removed one move up.
    if (Editing() && fShownPage >= 0 && fShownPage != mIndex)
        fDoc.fItemManager.ObjectsToList(fShownPage + 1);
    fDoc.fItemManager.DeletePage(mIndex + 1);
    // The histories are kept by page number, which now changes.
    fEditor.ClearHistory();
    fEditor.MarkDirty();
    fEditorCommands.RefreshMapModified();
    fDoc.fPages.Delete(mIndex);
    if (mFromBackup && mIndex < fDoc.fMViewBuffer.Count())
        fDoc.fMViewBuffer.Delete(mIndex);
    // The page view no longer shows a page of the list: forget it, so no
    // page's fields are stored from the removed page.
    fShownPage = -1;
    ClearPageView();
    if (PageCount() == 0)
        fSelectedPage = -1;
    else if (fSelectedPage >= PageCount())
        fSelectedPage = PageCount() - 1;
    fPageListVisible = fPageListVisible && PageCount() > 1;
    ShowSelectedPage();
}
