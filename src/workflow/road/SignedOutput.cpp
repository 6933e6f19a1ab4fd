#include "workflow/road/SignedOutput.h"

#include "imaging/PageWriter.h"
#include "model/OverlayOutput.h"
#include "util/FileUtils.h"
#include "util/SealCertificate.h"
#include "util/StringUtils.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/window/MainSettings.h"
#include "workflow/road/PackageFiles.h"
#include "workflow/road/Packages.h"
#include "workflow/document/SignDocument.h"
#include "workflow/interaction/UserInteraction.h"

#include <optional>

namespace {

const QString kSignedSuffix = QStringLiteral(" - Signed");
// ".tiff", the longest extension the signed-document dialog offers.
constexpr int kLongestSignedExtBytes = 5;

bool PageHasFields(const TSignatureItemsManager &mManager, int mPage) {
    for (const auto &field : mManager.ObjList())
        if (field->fPage == mPage)
            return true;
    return false;
}

// Page `mIndex` with its fields drawn in, made from a decoding of its own:
// the page in the list keeps no decoded copy, so the pages of a long document
// are decoded one at a time.
TPage BurnedPage(TSignDocument &mDoc, int mIndex, TSignUserMode mMode) {
    const TPage &source = mDoc.fPages.Page(mIndex);
    if (mDoc.fDirectMode || !PageHasFields(mDoc.fItemManager, mIndex + 1))
        return source;
    TVectorPage &view = mDoc.fPageView;
    view.SetPage(TPage(source.TransientImage(), source.fDpiX, source.fDpiY));
    view.ClearUndo();
    mDoc.fItemManager.ListToObjects(mIndex + 1, mMode);
    if (mMode != umEdit)
        ShowAnswersInFields(mDoc.fItemManager, mDoc.fAnswerList);
    view.DrawAllObjectsToImage(false);
    TPage burned(view.Image(), view.DpiX(), view.DpiY());
    // The view lets go of the pixels, so the writer holds the only copy.
    mDoc.fItemManager.ClearPageObjects();
    view.ClearImage();
    return burned;
}

} // namespace

bool TSignedOutput::WriteSignedDocument(TSignDocument &mDoc, IDocumentWindow &mView, const QString &mFileName,
                                        const TSaveSettings &mSettings, const TAuditOptions &mAudit) {
    if (mDoc.fPages.IsEmpty())
        return false;
    const TOutputEvidence evidence = MakeOutputEvidence(
        mDoc, mFileName, mSettings, mAudit, mAudit.fTime.isNull() ? QDateTime::currentDateTime() : mAudit.fTime);
    const int shown = mView.ShownPage();
    const TSignUserMode mode = mView.UserMode();
    // The page view is used to draw each page: afterwards it shows what it
    // showed before (or nothing, when it showed nothing).
    auto restoreView = [&] {
        if (shown >= 0) {
            mView.SelectPage(shown);
        } else {
            mDoc.fItemManager.ClearPageObjects();
            mDoc.fPageView.ClearImage();
        }
    };
    bool written = false;
    {
        TVectorPageUpdateLock lock(mDoc.fPageView);
        try {
            written = SaveDocumentPages(
                mDoc.fPages, mFileName, mSettings, [&](int mIndex) { return BurnedPage(mDoc, mIndex, mode); },
                &evidence);
        } catch (...) {
            restoreView();
            throw;
        }
    }
    restoreView();
    return written;
}

std::shared_ptr<const TSealCertificate> TRunSeal::Certificate(const QString &mFileName, IUserInteraction &mUi) {
    if (fCertificate && fFileName == mFileName)
        return fCertificate;
    fCertificate.reset();
    QByteArray password;
    if (!mUi.AskPassword(QStringLiteral("Seal Certificate"),
                         QStringLiteral("Password of the seal certificate \"%1\":").arg(ExtractFileName(mFileName)),
                         password))
        return nullptr;
    const auto certificate = TSealCertificate::Load(mFileName, password);
    password.fill('\0');
    fCertificate = certificate;
    fFileName = mFileName;
    return fCertificate;
}

QString TSignedOutput::SuggestedFileName(const TSignDocument &mDoc, const QString &mSignedFolder) {
    // Data carried in the program file has no package: its document names it.
    QString name = ReadableFileName(ExtractFileNameNoExt(mDoc.fToSignFileName));
    if (name.isEmpty())
        name = ReplaceTextAll(ExtractFileNameNoExt(mDoc.fImageName), kOverlayMarker, QString());
    // Room is left for the longest extension the save dialog adds.
    return IncludeTrailingPathDelimiter(mSignedFolder) +
           ShortenedFileName(name, kSignedSuffix, cMaxFileNameBytes - kLongestSignedExtBytes);
}

TSignedOutput::TSignedOutput(TSignDocument &mDoc, IDocumentWindow &mView, IPackageWindow &mWindow,
                             IUserInteraction &mUi, TMainSettings &mSettings, TPackages &mPackages,
                             const TSaveSettings &mSaveSettings, const bool &mExitAfterSign)
    : fDoc(mDoc), fView(mView), fWindow(mWindow), fUi(mUi), fSettings(mSettings), fPackages(mPackages),
      fSaveSettings(mSaveSettings), fExitAfterSign(mExitAfterSign) {}

QString TSignedOutput::SaveSignedDocument() {
    if (!fDoc.fSignDirty && fUi.Confirm(QStringLiteral("Is the document signed?"), false) != daYes)
        return {};
    const QString target = fWindow.AskSaveFileName(fkSigned, SuggestedFileName(fDoc, fSettings.fSignedFolder));
    if (target.isEmpty())
        return {};
    // The certificate is opened before anything is written: a wrong password
    // or an expired certificate stops the save with the document still open.
    TAuditOptions audit;
    audit.fRecordUserName = fSettings.fRecordUserName;
    if (fRunSeal && !Trim(fSettings.fSealCertificate).isEmpty() &&
        ExtractFileExt(target).toLower() == QStringLiteral(".pdf")) {
        audit.fSeal = fRunSeal->Certificate(Trim(fSettings.fSealCertificate), fUi);
        if (!audit.fSeal)
            return {};
    }

    bool written = false;
    // Until the package is in backup: a run killed after the signed document
    // is written leaves the record, and the next listing finishes the move.
    std::optional<TSigningRecord> record;
    record.emplace(fDoc.ToSignFileOnDisk(), fDoc.fToSignIdentity, target);
    {
        TWaitScope wait(fUi, QString());
        written = WriteSignedDocument(fDoc, fView, target, fSaveSettings, audit);
    }
    if (!written) {
        fDoc.fToSignFileName.clear();
        fDoc.fSignDirty = false;
        return {};
    }
    // After the wait window, so a backup warning is not shown beneath it.
    if (!BackupFile(fDoc.ToSignFileOnDisk(), fUi, fDoc.fToSignIdentity).isEmpty())
        fDoc.fClaimFile.clear();
    record.reset();
    fPackages.ClearTempFolders();
    fWindow.ResetToIdle();
    fUi.ShowPrompt(QStringLiteral("Signed \"%1\" is saved successfully.").arg(target), fSettings.fShowPrompt);
    if (fExitAfterSign) {
        if (fCloseWindow)
            fCloseWindow();
    } else if (fSettings.fShowToSign) {
        fPackages.ShowDocumentsToSign();
    }
    return target;
}
