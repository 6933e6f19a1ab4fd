#pragma once

// A person answering from a script: tests queue the answers a command will
// need and read back what was asked.

#include "imaging/VectorPage.h"
#include "workflow/interaction/UserInteraction.h"

#include <QImage>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

class TScriptedUi : public IUserInteraction {
public:
    std::deque<TDialogAnswer> fConfirmAnswers; ///< empty: every confirmation gets No
    std::deque<QString> fFileAnswers;          ///< empty name: the dialog is cancelled
    std::deque<QString> fInputAnswers;         ///< a null text cancels the input box
    /// Runs while an input box is open, as the window would (focus leaving a control).
    std::function<void()> fWhileInputShown;
    QStringList fAsked; ///< texts of confirmations, in order
    QStringList fErrors;
    QStringList fPrompts;
    QStringList fOpenedFolders;
    QList<TFileDialogState> fDialogs; ///< each file dialog as it was shown
    int fFilterIndexChosen = -1;      ///< filter the person picks; -1 keeps it
    int fWaitShown = 0;
    int fWaitHidden = 0;
    bool fWaitCancelOffered = false; ///< since the last ShowWait
    QStringList fProgress;           ///< each WaitProgress as "text|done|total"
    /// The person presses Cancel at this WaitProgress call (1 = the first);
    /// 0 never. It stays pressed until HideWait.
    int fCancelAtProgress = 0;
    QStringList fWarnings;
    QStringList fMessages;
    /// Answers each question form in turn; an empty queue cancels the form.
    /// The request is recorded in `fWizards` either way.
    std::deque<std::function<bool(const TWizardRequest &, TWizardAnswers &)>> fWizardAnswers;
    QList<TWizardRequest> fWizards;
    /// Signatures given in turn; a null image cancels the pad, an empty queue too.
    std::deque<QImage> fSignatures;
    QList<TSignatureRequest> fPads;
    /// Packages chosen in the monitor in turn; empty: none chosen.
    std::deque<QString> fChosenPackages;
    QStringList fMonitoredFolders;
    QList<TListSort> fMonitorSorts;       ///< the sort each monitor was shown with
    std::optional<TListSort> fSortChosen; ///< the sort the person picks in the monitor
    /// Fonts chosen in the font dialog in turn; empty: the dialog is cancelled.
    std::deque<TFontSpec> fFonts;

    TDialogAnswer Confirm(const QString &mText, bool mWithCancel) override {
        fAsked << mText + (mWithCancel ? QStringLiteral(" [cancel]") : QString());
        if (fConfirmAnswers.empty())
            return daNo;
        const TDialogAnswer a = fConfirmAnswers.front();
        fConfirmAnswers.pop_front();
        return a;
    }
    bool RunFileDialog(TFileDialogState &mDialog) override {
        fDialogs << mDialog;
        if (fFileAnswers.empty())
            return false;
        const QString name = fFileAnswers.front();
        fFileAnswers.pop_front();
        if (name.isEmpty())
            return false;
        mDialog.fFileName = name;
        if (fFilterIndexChosen >= 0)
            mDialog.fFilterIndex = fFilterIndexChosen;
        return true;
    }
    /// Passwords typed in turn; an empty queue cancels the password box.
    std::deque<QByteArray> fPasswords;
    bool AskPassword(const QString &, const QString &mPrompt, QByteArray &mPassword) override {
        fAsked << mPrompt;
        if (fPasswords.empty())
            return false;
        mPassword = fPasswords.front();
        fPasswords.pop_front();
        return true;
    }
    /// Answers of the Prepare from Table dialog in turn; an empty queue cancels it.
    std::deque<TBatchFiles> fBatchFiles;
    QList<TBatchFiles> fBatchAsked; ///< each as it was shown
    bool AskBatchFiles(TBatchFiles &mFiles) override {
        fBatchAsked << mFiles;
        if (fBatchFiles.empty())
            return false;
        mFiles = fBatchFiles.front();
        fBatchFiles.pop_front();
        return true;
    }
    bool InputQuery(const QString &, const QString &mPrompt, QString &mValue) override {
        fAsked << mPrompt;
        if (fWhileInputShown)
            fWhileInputShown();
        if (fInputAnswers.empty())
            return false;
        const QString a = fInputAnswers.front();
        fInputAnswers.pop_front();
        if (a.isNull())
            return false;
        mValue = a;
        return true;
    }
    void ShowPrompt(const QString &mText, bool &mShowFlag) override {
        if (mShowFlag)
            fPrompts << mText;
    }
    void ShowWait(const QString &) override { ++fWaitShown; }
    void HideWait() override {
        ++fWaitHidden;
        fWaitCancelOffered = false;
        fCancelPressed = false;
    }
    void OfferWaitCancel() override { fWaitCancelOffered = true; }
    bool WaitProgress(const QString &mText, qint64 mDone, qint64 mTotal) override {
        fProgress << QStringLiteral("%1|%2|%3").arg(mText).arg(mDone).arg(mTotal);
        if (fCancelAtProgress > 0 && fProgress.size() >= fCancelAtProgress && fWaitCancelOffered)
            fCancelPressed = true;
        return !fCancelPressed;
    }
    void ShowError(const QString &mText) override { fErrors << mText; }
    void OpenFolder(const QString &mFolder) override { fOpenedFolders << mFolder; }
    void ShowWarning(const QString &mText) override { fWarnings << mText; }
    void ShowMessage(const QString &mText) override { fMessages << mText; }
    bool RunWizard(const TWizardRequest &mRequest, TWizardAnswers &mAnswers) override {
        fWizards << mRequest;
        if (fWizardAnswers.empty())
            return false;
        auto answer = std::move(fWizardAnswers.front());
        fWizardAnswers.pop_front();
        return answer(mRequest, mAnswers);
    }
    bool CaptureSignature(const TSignatureRequest &mRequest, QImage &mSignature) override {
        fPads << mRequest;
        // A run that asks again after every cancel would never end.
        constexpr qsizetype kMaxPads = 1000;
        if (fPads.size() > kMaxPads)
            throw std::logic_error("the signing run keeps asking for a pad");
        if (fSignatures.empty())
            return false;
        const QImage image = fSignatures.front();
        fSignatures.pop_front();
        if (image.isNull())
            return false;
        mSignature = image;
        return true;
    }
    bool ChooseFont(TFontSpec &mFont) override {
        if (fFonts.empty())
            return false;
        mFont = fFonts.front();
        fFonts.pop_front();
        return true;
    }
    QString ChooseDocumentToSign(const QString &mFolder, TListSort &mSort) override {
        fMonitoredFolders << mFolder;
        fMonitorSorts << mSort;
        if (fSortChosen)
            mSort = *fSortChosen;
        if (fChosenPackages.empty())
            return {};
        const QString name = fChosenPackages.front();
        fChosenPackages.pop_front();
        return name;
    }

private:
    bool fCancelPressed = false;
};
