#pragma once

#include "workflow/UserInteraction.h"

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
    void ShowPrompt(const QString &mText, bool &mShowFlag) override;
    void ShowWait(const QString &mText) override;
    void HideWait() override;
    void ShowError(const QString &mText) override;
    void OpenFolder(const QString &mFolder) override;

    QFileDialog *dlogOpen;
    QFileDialog *dlogSave;

private:
    QWidget *fParent;
};
