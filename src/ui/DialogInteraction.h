#pragma once

#include "workflow/interaction/UserInteraction.h"

#include <QPointer>

class QFileDialog;
class QWidget;

/// The real dialogs behind `IUserInteraction`: message boxes, the two shared
/// file dialogs (created once, reused, so each keeps its folder and filter),
/// the input box, the prompt and the wait window.
class TDialogInteraction : public IUserInteraction {
public:
    /// `mParent` owns the file dialogs and is the parent of every dialog.
    explicit TDialogInteraction(QWidget *mParent);

    TDialogAnswer Confirm(const QString &mText, bool mWithCancel) override;
    bool RunFileDialog(TFileDialogState &mDialog) override;
    bool InputQuery(const QString &mTitle, const QString &mPrompt, QString &mValue) override;
    bool AskPassword(const QString &mTitle, const QString &mPrompt, QByteArray &mPassword) override;
    bool AskBatchFiles(TBatchFiles &mFiles) override;
    void ShowPrompt(const QString &mText, bool &mShowFlag) override;
    void ShowWait(const QString &mText) override;
    void HideWait() override;
    void OfferWaitCancel() override;
    bool WaitProgress(const QString &mText, qint64 mDone, qint64 mTotal) override;
    void ShowError(const QString &mText) override;
    void OpenFolder(const QString &mFolder) override;
    void ShowWarning(const QString &mText) override;
    void ShowMessage(const QString &mText) override;
    bool RunWizard(const TWizardRequest &mRequest, TWizardAnswers &mAnswers) override;
    bool CaptureSignature(const TSignatureRequest &mRequest, QImage &mSignature) override;
    QString ChooseDocumentToSign(const QString &mFolder, TListSort &mSort) override;
    bool ChooseFont(TFontSpec &mFont) override;

    /// The two shared dialogs, made on first use (building them costs
    /// start-up time) and kept for the life of the window.
    QFileDialog *OpenDialog();
    QFileDialog *SaveDialog();

private:
    QFileDialog *dlogOpen = nullptr;
    QFileDialog *dlogSave = nullptr;
    QWidget *fParent;
};
