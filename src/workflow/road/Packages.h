#pragma once

#include "imaging/SaveSettings.h"
#include "model/SignTypes.h"
#include "workflow/window/FileDialogs.h"
#include "workflow/road/PackageFiles.h"

#include <QString>
#include <QStringList>

#include <functional>

class IDocumentWindow;
class IUserInteraction;
class TDocumentLoader;
class TMainSettings;
class TSignDocument;

/// What the package commands ask of the window beyond showing pages: the
/// confirmations before work is dropped, the file dialogs, the mode, the
/// return to idle and the view. The main state implements it; a run without
/// a window uses `THeadlessPackageWindow`.
class IPackageWindow {
public:
    virtual ~IPackageWindow() = default;
    /// False when the person cancelled saving an edited map.
    virtual bool ConfirmMapChanges() = 0;
    /// False when the person does not want to drop unsaved work.
    virtual bool ConfirmDiscardDocument() = 0;
    /// The chosen full name, or empty when cancelled.
    virtual QString AskOpenFileName(TFileKind mKind) = 0;
    virtual QString AskSaveFileName(TFileKind mKind, const QString &mProposedName) = 0;
    virtual void SetUserMode(TSignUserMode mMode) = 0;
    /// Closes the document and returns to `umIdle`.
    virtual void ResetToIdle() = 0;
    virtual void FitPageWidth() = 0;
    virtual void UpdateCaption() = 0;
};

/// The kind of a package being saved.
enum TPackageKind { pkToSign, pkIncomplete };

/// To-sign and incomplete packages: preparing a document for signing,
/// writing a package of the open document, opening a package or a plain
/// document for signing, the to-sign monitor, and what the command line or
/// the program file ask to open at start. Every operation works on one open
/// document; what it needs of the window comes through `IPackageWindow` and
/// `IDocumentWindow`, what it asks of the person through `IUserInteraction`.
///
/// Packages are only read: a damaged, hostile or half-copied package gives
/// a message ("This is not a valid file!", "Sorry, cannot find file.") and
/// stays where it was; nothing is written outside a temporary folder of our
/// own, which is removed again when the open fails.
class TPackages {
public:
    /// None of the arguments is owned; all must outlive the object.
    /// `mExitAfterSign` (close after the signed save) and `mHasEmbedData`
    /// (started with data carried in the program file) are the run's
    /// switches that the start-up sets.
    TPackages(TSignDocument &mDoc, TDocumentLoader &mLoader, IDocumentWindow &mView, IPackageWindow &mWindow,
              IUserInteraction &mUi, TMainSettings &mSettings, const TSaveSettings &mSaveSettings, bool &mExitAfterSign,
              bool &mHasEmbedData);

    /// Runs the data entry of a freshly prepared document (the Data Entry
    /// command). Unset: prepare stops after loading.
    std::function<void()> fDataEntry;
    /// Told of every package or document opened for signing, by its name.
    std::function<void(const QString &mFileName)> fOpened;

    // --- commands -------------------------------------------------------
    /// "Prepare Document to Sign...": asks for a document in the Templates
    /// folder and prepares it.
    void PrepareDocumentToSign();
    /// "Save To-Sign..." and "Save Incomplete Document...".
    void SaveToSign();
    void SaveIncomplete();
    /// "Open Document to Sign..." and "Open Incomplete Document to Sign...".
    void OpenDocumentToSign(TFileKind mKind);
    /// "Monitor Documents to Sign...".
    void MonitorDocumentsToSign();

    // --- operations -------------------------------------------------------
    /// Prepares `mFileName` for packaging: overlay mode, `umPrepare`, the map
    /// `mMapFileName` (when empty, the one `FindMatchingMapFile` finds)
    /// loaded with its answers and history, then data entry. Throws "Cannot
    /// find a matching map file for: ..." when no map matches, "Overlay File
    /// not found!" when the map does not exist; nothing is loaded then.
    void Prepare(const QString &mFileName, const QString &mMapFileName = QString());
    /// Asks where to save a package of the open document (the name of
    /// `mFileName`, else of the document, proposed), writes it, moves an
    /// incomplete package's source to backup, prompts, returns to idle and
    /// shows the to-sign monitor when the setting asks. The package's path,
    /// or empty when the person chose none.
    QString SavePackage(TPackageKind mKind, const QString &mFileName);
    /// Writes the open document as a package `mPackageFile`: the pages as a
    /// multi-page TIFF with the output settings, the map and the answers,
    /// packed in a temporary folder (removed afterwards) and written beside
    /// the target, then renamed into place. Throws "Some files are
    /// missing!", "Error Saving file." or a writer's message.
    void WritePackage(const QString &mPackageFile);
    /// Opens a package (".stif") or a plain document for signing. A package
    /// is claimed first (ClaimPackage: "This document is being signed at
    /// DESK." when another holds it); a claim of this process (a take-over)
    /// is opened as it is. Throws the messages of the failure table; on
    /// failure the temporary folder is removed and the package is given back
    /// untouched. False when the person
    /// cancelled the load (the window is then idle, the package untouched).
    bool OpenToSignDocument(const QString &mFileName);
    /// Loads document, map and answers for signing (`umSign`); overlay mode
    /// when the document's name holds the overlay marker, else direct mode.
    /// False, with the window idle, when the person cancelled the load.
    bool OpenSigningDocument(const QString &mFileName, const QString &mMapFileName, const QString &mAnswersFile);
    /// Shows the to-sign monitor; opens the package chosen.
    void ShowDocumentsToSign();
    /// Opens the document carried in `mExeName`, else the first of
    /// `mArguments` (program name first); "-x" sets exit after sign. True
    /// when something was opened.
    bool OpenFromCommandLine(const QStringList &mArguments, const QString &mExeName);
    /// Removes the temporary folders of an opened package and of carried
    /// data, and gives its claim back.
    void ClearTempFolders();
    /// Gives the claim of the package opened back under the package's own
    /// name (a warning when the rename fails: it then stays claimed).
    void GiveBackClaim();

private:
    TSignDocument &fDoc;
    TDocumentLoader &fLoader;
    IDocumentWindow &fView;
    IPackageWindow &fWindow;
    IUserInteraction &fUi;
    TMainSettings &fSettings;
    const TSaveSettings &fSaveSettings;
    bool &fExitAfterSign;
    bool &fHasEmbedData;
};

/// The package window of a run without one (inkvale-tool, tests): the mode
/// goes to the headless page view, confirmations pass, file dialogs answer
/// from `fOpenName` / `fSaveName`, and the return to idle closes the document.
class THeadlessPackageWindow : public IPackageWindow {
public:
    THeadlessPackageWindow(TSignDocument &mDoc, std::function<void(TSignUserMode)> mSetMode)
        : fDoc(mDoc), fSetMode(std::move(mSetMode)) {}
    QString fOpenName;
    QString fSaveName;
    bool ConfirmMapChanges() override { return true; }
    bool ConfirmDiscardDocument() override { return true; }
    QString AskOpenFileName(TFileKind) override { return fOpenName; }
    QString AskSaveFileName(TFileKind, const QString &) override { return fSaveName; }
    void SetUserMode(TSignUserMode mMode) override { fSetMode(mMode); }
    void ResetToIdle() override;
    void FitPageWidth() override {}
    void UpdateCaption() override {}

private:
    TSignDocument &fDoc;
    std::function<void(TSignUserMode)> fSetMode;
};
