#pragma once

#include "workflow/window/FileDialogs.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

struct TFontSpec;

/// Answer of a confirmation dialog.
enum TDialogAnswer { daYes, daNo, daCancel };

/// How a list is sorted: by which column, which way. The to-sign monitor's
/// starts by the time prepared, oldest first.
struct TListSort {
    int fColumn = 1;
    bool fDescending = false;
    bool operator==(const TListSort &) const = default;
};

/// A question form to run: the generated script, the window's caption and
/// height in pixels.
struct TWizardRequest {
    QStringList fScript; ///< one script line per entry
    QString fCaption;
    int fHeight = 746;
    /// The field each stand-in control name of the script asks for (control
    /// name in lower case -> the field's own name), for someone answering by
    /// field name; a control missing here is named as its field.
    QHash<QString, QString> fFieldNames;
};

/// What a finished question form answered, read by control name ignoring
/// case, as the runner's `GetValue` and `GetSelection` read them. A name the
/// form does not hold reads as the empty text.
class TWizardAnswers {
public:
    void SetValue(const QString &mName, const QString &mValue) { fValues.insert(mName.toLower(), mValue); }
    void SetSelection(const QString &mName, const QString &mLines) { fSelections.insert(mName.toLower(), mLines); }
    QString GetValue(const QString &mName) const { return fValues.value(mName.toLower()); }
    /// The control's entries as lines separated by CR LF.
    QString GetSelection(const QString &mName) const { return fSelections.value(mName.toLower()); }
    void Clear() {
        fValues.clear();
        fSelections.clear();
    }

    /// The answers of a finished form: the value and the entries of every
    /// control that a "Name=" line of `mScript` names, read from the runner
    /// through `mValue` and `mSelection`.
    template <class TValue, class TSelection>
    static TWizardAnswers Read(const QStringList &mScript, TValue mValue, TSelection mSelection) {
        TWizardAnswers answers;
        for (const QString &line : mScript) {
            const QString key = line.trimmed();
            if (!key.startsWith(QStringLiteral("Name="), Qt::CaseInsensitive))
                continue;
            const QString name = key.mid(5).trimmed();
            answers.SetValue(name, mValue(name));
            answers.SetSelection(name, mSelection(name));
        }
        return answers;
    }

private:
    QHash<QString, QString> fValues;
    QHash<QString, QString> fSelections;
};

/// One signature to capture on the signature pad.
struct TSignatureRequest {
    QString fPrompt;               ///< empty keeps the pad's own prompt
    bool fRequired = false;        ///< an empty pad cannot be accepted
    bool fWantCancelButton = true; ///< the Clear picture is shown and usable
    int fPenSize = 8;              ///< pen width in signing-area pixels
};

/// What Prepare from Table asks for: the document to prepare, the table with
/// one row per package, the folder the packages go to and, optionally, the
/// column that names them.
struct TBatchFiles {
    QString fDocument;
    QString fTable;
    QString fFolder;
    QString fNameColumn;
    QString fDocumentFolder; ///< where the document is looked for first
};

/// Everything the main state asks of a person, in one place. The window
/// implements it with real dialogs; tests implement it with scripted answers,
/// so every operation of the core runs without a window.
class IUserInteraction {
public:
    virtual ~IUserInteraction() = default;

    /// A confirmation with Yes and No (and Cancel when `mWithCancel`).
    virtual TDialogAnswer Confirm(const QString &mText, bool mWithCancel) = 0;
    /// Runs a file dialog prepared in `mDialog`. On confirm: true, with the
    /// chosen full name in `fFileName`. The dialog writes back the folder and
    /// filter index the user left, for the next use.
    virtual bool RunFileDialog(TFileDialogState &mDialog) = 0;
    /// An input box; false when cancelled (`mValue` then unchanged).
    virtual bool InputQuery(const QString &mTitle, const QString &mPrompt, QString &mValue) = 0;
    /// Asks for a password, shown as dots; false when cancelled or when no
    /// one can be asked. The caller wipes `mPassword` after use.
    virtual bool AskPassword(const QString &mTitle, const QString &mPrompt, QByteArray &mPassword) {
        (void)mTitle;
        (void)mPrompt;
        (void)mPassword;
        return false;
    }
    /// Asks for the files of Prepare from Table, starting with `mFiles`;
    /// false when cancelled or when no one can be asked.
    virtual bool AskBatchFiles(TBatchFiles &mFiles) {
        (void)mFiles;
        return false;
    }
    /// A help prompt. Does nothing when `mShowFlag` is false; clears it when
    /// the person ticks "Don't show this again".
    virtual void ShowPrompt(const QString &mText, bool &mShowFlag) = 0;
    /// The wait window: an empty text keeps the current one. Calls do not
    /// nest: one `HideWait` closes it.
    virtual void ShowWait(const QString &mText) = 0;
    virtual void HideWait() = 0;
    /// Offers a Cancel button on the wait window until `HideWait`, and keeps
    /// the person from using other windows meanwhile. A press (or Esc) is
    /// reported by `WaitProgress`.
    virtual void OfferWaitCancel() = 0;
    /// Progress of the work under the wait window. `mText` replaces its text
    /// (empty keeps it); with `mTotal` > 0 a bar shows `mDone` of `mTotal`.
    /// Cheap enough to call at every step, however short: the window is
    /// redrawn, and a Cancel press taken in, at most every cWaitRefreshMs.
    /// False once the person asked to cancel (until `HideWait`): the work
    /// should then stop, undo what it started and return. Main thread only.
    virtual bool WaitProgress(const QString &mText, qint64 mDone, qint64 mTotal) = 0;
    /// The common message dialog for a failed command.
    virtual void ShowError(const QString &mText) = 0;
    /// Opens a folder in the desktop's file manager.
    virtual void OpenFolder(const QString &mFolder) = 0;
    /// A warning message box with an OK button.
    virtual void ShowWarning(const QString &mText) = 0;
    /// An information message box with an OK button.
    virtual void ShowMessage(const QString &mText) = 0;

    // --- what the signing road asks of a person -----------------------------
    /// Runs a question form modally. True when the person finished its last
    /// page, with the answers in `mAnswers`; false when cancelled (`mAnswers`
    /// then unchanged).
    virtual bool RunWizard(const TWizardRequest &mRequest, TWizardAnswers &mAnswers) = 0;
    /// Shows the signature pad for one signature. True when accepted, with
    /// the pad's 1-bit black-on-white image in `mSignature`; false when
    /// cancelled.
    virtual bool CaptureSignature(const TSignatureRequest &mRequest, QImage &mSignature) = 0;
    /// The font dialog, started with `mFont`. True when the person chose a
    /// font, which is then in `mFont`; false when cancelled.
    virtual bool ChooseFont(TFontSpec &mFont) {
        (void)mFont;
        return false;
    }
    /// Shows the to-sign folder monitor on `mFolder`, its list sorted as
    /// `mSort` says; the person's choice of sort comes back in it. The full
    /// name of the package chosen, or the empty text when the person chose none.
    virtual QString ChooseDocumentToSign(const QString &mFolder, TListSort &mSort) = 0;
};

/// How often, at most, the wait window is redrawn while work reports progress.
constexpr int cWaitRefreshMs = 100;

/// Shows the wait window for the life of the object; hides it however the
/// scope ends. `mCancellable` offers its Cancel button.
class TWaitScope {
public:
    TWaitScope(IUserInteraction &mUi, const QString &mText, bool mCancellable = false) : fUi(mUi) {
        fUi.ShowWait(mText);
        if (mCancellable)
            fUi.OfferWaitCancel();
    }
    ~TWaitScope() { fUi.HideWait(); }
    TWaitScope(const TWaitScope &) = delete;
    TWaitScope &operator=(const TWaitScope &) = delete;

private:
    IUserInteraction &fUi;
};
