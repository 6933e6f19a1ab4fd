#pragma once

#include "workflow/FileDialogs.h"

#include <QString>

/// Answer of a confirmation dialog.
enum TDialogAnswer { daYes, daNo, daCancel };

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
    /// A help prompt. Does nothing when `mShowFlag` is false; clears it when
    /// the person ticks "Don't show this again".
    virtual void ShowPrompt(const QString &mText, bool &mShowFlag) = 0;
    /// The wait window: an empty text keeps the current one. Calls do not
    /// nest: one `HideWait` closes it.
    virtual void ShowWait(const QString &mText) = 0;
    virtual void HideWait() = 0;
    /// The common message dialog for a failed command.
    virtual void ShowError(const QString &mText) = 0;
    /// Opens a folder in the desktop's file manager.
    virtual void OpenFolder(const QString &mFolder) = 0;
};

/// Shows the wait window for the life of the object; hides it however the
/// scope ends.
class TWaitScope {
public:
    TWaitScope(IUserInteraction &mUi, const QString &mText) : fUi(mUi) { fUi.ShowWait(mText); }
    ~TWaitScope() { fUi.HideWait(); }
    TWaitScope(const TWaitScope &) = delete;
    TWaitScope &operator=(const TWaitScope &) = delete;

private:
    IUserInteraction &fUi;
};
