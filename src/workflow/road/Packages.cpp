#include "workflow/road/Packages.h"

#include "imaging/PageWriter.h"
#include "package/FileCombineExtract.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/document/DocumentLoader.h"
#include "workflow/road/AuditRecord.h"
#include "workflow/road/Claims.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/window/MainSettings.h"
#include "workflow/document/SignDocument.h"
#include "workflow/interaction/UserInteraction.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSignPrompt = QStringLiteral("Please review the documents. Click \"Page Entry...\" to enter additional "
                                           "information. Click \"Sign Document...\" when ready to sign.");

QString ChangeFileExt(const QString &mFileName, const QString &mExt) {
    return ExtractFilePath(mFileName) + ExtractFileNameNoExt(mFileName) + mExt;
}

// Two folder names for the same folder, ignoring case and a trailing "/".
bool SameFolder(const QString &mA, const QString &mB) {
    return SameText(QDir::cleanPath(QFileInfo(mA).absoluteFilePath()),
                    QDir::cleanPath(QFileInfo(mB).absoluteFilePath()));
}

// A member that fails to load is named by the package the person chose,
// not by the temporary folder it was unpacked into.
EInkvale NameThePackage(const EInkvale &mError, const QString &mPackage, const QStringList &mMembers) {
    QString message = mError.Message();
    QString details = mError.Details();
    for (const QString &member : mMembers) {
        if (member.isEmpty())
            continue;
        const QString named = QStringLiteral("\"%1\" (member \"%2\")").arg(mPackage, ExtractFileName(member));
        const QString quoted = u'"' + member + u'"';
        message.replace(quoted, named);
        details.replace(quoted, named);
        message.replace(member, named);
        details.replace(member, named);
    }
    return EInkvale(message, details);
}

} // namespace

TPackages::TPackages(TSignDocument &mDoc, TDocumentLoader &mLoader, IDocumentWindow &mView, IPackageWindow &mWindow,
                     IUserInteraction &mUi, TMainSettings &mSettings, const TSaveSettings &mSaveSettings,
                     bool &mExitAfterSign, bool &mHasEmbedData)
    : fDoc(mDoc), fLoader(mLoader), fView(mView), fWindow(mWindow), fUi(mUi), fSettings(mSettings),
      fSaveSettings(mSaveSettings), fExitAfterSign(mExitAfterSign), fHasEmbedData(mHasEmbedData) {}

// --- commands -----------------------------------------------------------------

void TPackages::PrepareDocumentToSign() {
    if (!fWindow.ConfirmMapChanges() || !fWindow.ConfirmDiscardDocument())
        return;
    fDoc.fSignDirty = false;
    const QString file = fWindow.AskOpenFileName(fkPrepare);
    if (file.isEmpty())
        return;
    Prepare(file);
}

void TPackages::SaveToSign() {
    SavePackage(pkToSign, QString());
}

void TPackages::SaveIncomplete() {
    SavePackage(pkIncomplete, fDoc.fToSignFileName);
}

void TPackages::OpenDocumentToSign(TFileKind mKind) {
    if (!fWindow.ConfirmDiscardDocument())
        return;
    const QString file = fWindow.AskOpenFileName(mKind);
    if (!file.isEmpty() && FileExists(file))
        OpenToSignDocument(file);
}

void TPackages::MonitorDocumentsToSign() {
    ShowDocumentsToSign();
}

// --- operations -----------------------------------------------------------------

void TPackages::Prepare(const QString &mFileName, const QString &mMapFileName) {
    // The map is looked for first, so a document without one changes nothing.
    const QString map =
        mMapFileName.isEmpty() ? FindMatchingMapFile(mFileName, fSettings.fMapFileFolder) : mMapFileName;
    if (map.isEmpty()) {
        // Where it looked is half of the answer: a start with default settings
        // may watch folders that were never made.
        const QString folder = fSettings.fMapFileFolder;
        throw EInkvale(QStringLiteral("Cannot find a matching map file for: \"%1\"\n"
                                      "Looked in the map folder \"%2\"%3; File > Setup... chooses the folders.")
                           .arg(ExtractFileName(mFileName), folder,
                                FolderExists(folder) ? QString() : QStringLiteral(", which does not exist")));
    }
    if (!FileExists(map))
        throw EInkvale(QStringLiteral("Overlay File not found!"));
    GiveBackClaim();
    fDoc.fDirectMode = false;
    fDoc.fAttachedFiles.clear();
    fWindow.SetUserMode(umPrepare);
    try {
        // Half a preparation (pages without their map) is of no use: a
        // cancelled load ends it as a failed one does, without a message.
        if (!fLoader.LoadImage(mFileName)) {
            fWindow.ResetToIdle();
            return;
        }
        fLoader.LoadMapFile(map, fSettings.fMapFileFolder);
    } catch (...) {
        fWindow.ResetToIdle();
        throw;
    }
    fDoc.ClearSignatureCache();
    fWindow.SetUserMode(umPrepare);
    fWindow.FitPageWidth();
    if (fDataEntry)
        fDataEntry();
}

QString TPackages::SavePackage(TPackageKind mKind, const QString &mFileName) {
    // Room is left for the package's extension.
    const QString suggested =
        ShortenedFileName(ReadableFileName(ExtractFileNameNoExt(mFileName.isEmpty() ? fDoc.fImageName : mFileName)),
                          QString(), cMaxFileNameBytes - int(kPackageExt.size()));
    const QString target = fWindow.AskSaveFileName(mKind == pkToSign ? fkToSign : fkIncomplete, suggested);
    if (target.isEmpty())
        return {};
    WritePackage(target);

    const QString message = mKind == pkToSign
                                ? QStringLiteral("To-Sign \"%1\" is created successfully.").arg(target)
                                : QStringLiteral("Incomplete \"%1\" is created successfully.").arg(target);
    // The package the work came from goes to backup, unless it is in the
    // Incomplete folder or was just replaced by the new package itself.
    if (mKind == pkIncomplete && !fDoc.fClaimFile.isEmpty() && SameFile(mFileName, target)) {
        // The new package took the old one's own name, which the old one
        // would have been overwritten under before claims: its claim goes.
        ::unlink(NativeFileName(fDoc.fClaimFile).constData());
        fDoc.fClaimFile.clear();
    } else if (mKind == pkIncomplete && !SameFolder(ExtractFilePath(mFileName), fSettings.fIncompleteFolder) &&
               !SameFile(fDoc.ToSignFileOnDisk(), target)) {
        if (!BackupFile(fDoc.ToSignFileOnDisk(), fUi, fDoc.fToSignIdentity).isEmpty())
            fDoc.fClaimFile.clear();
    }
    // Before the monitor may open the next package into a folder of its own.
    ClearTempFolders();
    fUi.ShowPrompt(message, fSettings.fShowPrompt);
    fWindow.ResetToIdle();
    if (fSettings.fShowToSign)
        ShowDocumentsToSign();
    return target;
}

void TPackages::WritePackage(const QString &mPackageFile) {
    QString temp = CreatePackageTempFolder();
    try {
        TWaitScope wait(fUi, QStringLiteral("Saving..."));
        const TPackageMembers members =
            PackageMembers(temp, fDoc.fImageName, fDoc.fMapFileName, fDoc.fDirectMode, fDoc.fAttachedFiles);
        TPageList pages = fDoc.fPages; // shares the images; the document keeps its pages
        SaveDocumentPages(pages, members.fDocumentPath, fSaveSettings, true);
        fDoc.fItemManager.SaveFile(members.fMapPath);
        fDoc.fAnswerList.SaveToFile(members.fAnswersPath);
        QString reason;
        if (!CombineFiles(mPackageFile, members.fEntries, QString(), &reason))
            throw EInkvale(QStringLiteral("Error Saving file."), reason);
    } catch (...) {
        ClearTempFolder(temp);
        throw;
    }
    ClearTempFolder(temp);
}

bool TPackages::OpenToSignDocument(const QString &mFileName) {
    // A claim this process took over is opened as it is; a package is
    // claimed first, so that no other desk opens it meanwhile.
    const std::optional<TClaim> taken = ParseClaim(mFileName);
    const bool isPackage = taken || SameText(ExtractFileExt(mFileName), kPackageExt);
    if (taken && !taken->IsMine())
        throw EClaimTaken(QStringLiteral("This document is being signed at %1.").arg(taken->fDesk));
    const QString packageName = taken ? taken->PackagePath() : mFileName;
    const QString claim = !isPackage ? QString() : taken ? mFileName : ClaimPackage(mFileName);
    // The open document's own claim is kept until the new one has opened.
    const QString previousClaim = fDoc.fClaimFile;
    const QString previous = fDoc.fToSignFileName;
    const TFileIdentity previousIdentity = fDoc.fToSignIdentity;
    fDoc.fToSignFileName = packageName;
    fDoc.fClaimFile = claim;
    fDoc.fDirectMode = false;
    QString document, map, answers;
    QList<TSourceFile> sources;
    try {
        if (isPackage) {
            ClearTempFolder(fDoc.fTempDir);
            fDoc.fTempDir = CreatePackageTempFolder();
            QStringList files;
            // The package as read is the one that goes to backup when done.
            QByteArray sha256;
            if (ExtractFiles(claim, fDoc.fTempDir, &files, QString(), &fDoc.fToSignIdentity, &sha256)) {
                sources << TSourceFile{QStringLiteral("package"), ExtractFileName(packageName), sha256};
                const TOpenedMembers found = FindPackageMembers(files);
                document = found.fDocument;
                map = found.fMap;
                answers = found.fAnswers;
            }
        } else {
            document = mFileName;
            fDoc.fToSignIdentity = FileIdentityOf(mFileName);
            map = FindMatchingMapFile(mFileName, fSettings.fMapFileFolder);
            if (map.isEmpty())
                throw EInkvale(QStringLiteral("Sorry, cannot find a matching map file."));
            answers = ChangeFileExt(mFileName, QStringLiteral(".ans"));
        }
        if (!FileExists(document) || !FileExists(map))
            throw EInkvale(QStringLiteral("Sorry, cannot find file."));
        if (sources.isEmpty())
            sources = HashSourceFiles(document, map, answers);
    } catch (...) {
        // Nothing was loaded: the open document stays, the package too.
        GiveBackClaim();
        fDoc.fClaimFile = previousClaim;
        ClearTempFolder(fDoc.fTempDir);
        fDoc.fToSignFileName = previous;
        fDoc.fToSignIdentity = previousIdentity;
        throw;
    }
    if (!previousClaim.isEmpty() && previousClaim != claim) {
        // The document that was open is replaced from here on.
        fDoc.fClaimFile = previousClaim;
        GiveBackClaim();
        fDoc.fClaimFile = claim;
    }
    try {
        if (OpenSigningDocument(document, map, answers)) {
            fDoc.fSources = sources;
            fDoc.fDocumentMember = ExtractFileName(document);
            fDoc.fSignatureEvents.clear();
            if (fOpened)
                fOpened(packageName);
            return true;
        }
        GiveBackClaim();
        ClearTempFolder(fDoc.fTempDir);
        return false;
    } catch (const EInkvale &e) {
        GiveBackClaim();
        ClearTempFolder(fDoc.fTempDir);
        fWindow.ResetToIdle();
        if (!isPackage)
            throw;
        throw NameThePackage(e, packageName, {document, map, answers});
    } catch (...) {
        GiveBackClaim();
        ClearTempFolder(fDoc.fTempDir);
        fWindow.ResetToIdle();
        throw;
    }
}

bool TPackages::OpenSigningDocument(const QString &mFileName, const QString &mMapFileName,
                                    const QString &mAnswersFile) {
    fDoc.fSignDirty = false;
    fWindow.SetUserMode(umSign);
    if (!fLoader.LoadImage(mFileName)) {
        fWindow.ResetToIdle(); // cancelled: no half-open package
        return false;
    }
    if (ExtractFileName(mFileName).contains(kOverlayMarker)) {
        fDoc.fDirectMode = false;
        fDoc.fPageView.SetAllObjectsHidden(false);
    } else {
        fDoc.fDirectMode = true;
    }
    fLoader.LoadMapFile(mMapFileName, fSettings.fMapFileFolder);
    if (!mAnswersFile.isEmpty() && FileExists(mAnswersFile)) {
        fDoc.fAnswerList.LoadFromFile(mAnswersFile, TNameValueList::TMarker::LineBreak);
        fView.SelectPage(0); // the fields show the package's answers
    }
    fWindow.FitPageWidth();
    fWindow.UpdateCaption();
    fUi.ShowPrompt(kSignPrompt, fSettings.fShowPrompt);
    return true;
}

void TPackages::ShowDocumentsToSign() {
    // A package another desk claimed a moment earlier: the person is told
    // and picks again from the list as it is now.
    for (;;) {
        const QString chosen = fUi.ChooseDocumentToSign(fSettings.fToSignFolder, fSettings.fToSignSort);
        if (chosen.isEmpty())
            return;
        try {
            OpenToSignDocument(chosen);
            return;
        } catch (const EClaimTaken &e) {
            fUi.ShowWarning(e.Message());
        }
    }
}

bool TPackages::OpenFromCommandLine(const QStringList &mArguments, const QString &mExeName) {
    if (HasStartupData(mExeName)) {
        fHasEmbedData = true;
        TEmbeddedStart start = UnpackStartupData(mExeName);
        ClearTempFolder(fDoc.fTempExeDir);
        fDoc.fTempExeDir = start.fTempExeDir;
        fExitAfterSign = true;
        try {
            const QList<TSourceFile> sources = HashSourceFiles(start.fDocument, start.fMap, QString());
            if (OpenSigningDocument(start.fDocument, start.fMap, QString())) {
                fDoc.fSources = sources;
                fDoc.fDocumentMember = ExtractFileName(start.fDocument);
                fDoc.fSignatureEvents.clear();
            }
        } catch (...) {
            ClearTempFolder(fDoc.fTempExeDir);
            fWindow.ResetToIdle();
            throw;
        }
        return true;
    }
    const TStartupArguments arguments = ParseStartupArguments(mArguments);
    if (arguments.fExitAfterSign)
        fExitAfterSign = true;
    if (arguments.fFileName.isEmpty())
        return false;
    if (arguments.fIsPackage)
        OpenToSignDocument(arguments.fFileName);
    else
        fLoader.LoadImage(arguments.fFileName);
    return true;
}

void TPackages::ClearTempFolders() {
    GiveBackClaim();
    ClearTempFolder(fDoc.fTempDir);
    ClearTempFolder(fDoc.fTempExeDir);
}

void THeadlessPackageWindow::ResetToIdle() {
    fDoc.Close();
    fSetMode(umIdle);
}

void TPackages::GiveBackClaim() {
    if (fDoc.fClaimFile.isEmpty())
        return;
    QString reason;
    // A claim gone meanwhile (taken over after a long pause) is no longer ours.
    if (::GiveBackClaim(fDoc.fClaimFile, &reason).isEmpty() && FileExists(fDoc.fClaimFile))
        fUi.ShowWarning(QStringLiteral("\"%1\" could not be given back under its own name and stays claimed by this "
                                       "desk: %2")
                            .arg(ReadableFileName(fDoc.fClaimFile), reason));
    fDoc.fClaimFile.clear();
}
