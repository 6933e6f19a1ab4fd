#pragma once

#include "model/NameValueList.h"
#include "workflow/interaction/UserInteraction.h"

#include <QImage>
#include <QStringList>

#include <functional>

/// Answers a question form as a person would who finds it filled in with the
/// current answers, types the values of `mValues` (looked up by field name,
/// ignoring case; stand-in control names are mapped back through the
/// request) into the inputs they name, and presses Next on every page. The
/// inputs hold what the form's window would give: an unticked check box
/// answers "0", a value typed into a history list joins its entries (in
/// order when the list is sorted). True with the answers in `mAnswers` when
/// the form was finished; a script the runner refuses throws EInkvale with
/// the runner's message.
bool FillQuestionForm(const TWizardRequest &mRequest, const TNameValueList &mValues, TWizardAnswers &mAnswers);

/// The person at a desk nobody sits at (inkvale-tool): question forms are
/// answered from `fFormAnswers` by `FillQuestionForm`, signatures come from
/// `fSignature`, confirmations are answered Yes, and prompts, waits and the
/// to-sign monitor show nothing. Warnings, messages and errors are kept in
/// `fReports` for the caller to pass on.
class TUnattendedInteraction : public IUserInteraction {
public:
    /// The answers typed into every question form.
    TNameValueList fFormAnswers;
    /// The image to sign with for a pad request; a null image cancels the
    /// pad. Unset: every pad is cancelled.
    std::function<QImage(const TSignatureRequest &)> fSignature;
    /// Texts of warnings, messages and errors shown, in order.
    QStringList fReports;

    TDialogAnswer Confirm(const QString &, bool) override { return daYes; }
    bool RunFileDialog(TFileDialogState &) override { return false; }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ShowPrompt(const QString &, bool &) override {}
    void ShowWait(const QString &) override {}
    void HideWait() override {}
    void OfferWaitCancel() override {}
    /// Nobody is there to cancel: the work always goes on.
    bool WaitProgress(const QString &, qint64, qint64) override { return true; }
    void ShowError(const QString &mText) override { fReports << mText; }
    void OpenFolder(const QString &) override {}
    void ShowWarning(const QString &mText) override { fReports << mText; }
    void ShowMessage(const QString &mText) override { fReports << mText; }
    bool RunWizard(const TWizardRequest &mRequest, TWizardAnswers &mAnswers) override {
        return FillQuestionForm(mRequest, fFormAnswers, mAnswers);
    }
    bool CaptureSignature(const TSignatureRequest &mRequest, QImage &mSignature) override;
    QString ChooseDocumentToSign(const QString &, TListSort &) override { return {}; }
};
