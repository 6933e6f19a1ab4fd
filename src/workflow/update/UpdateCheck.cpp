/*
 * Runs the update command against an IUserInteraction. It first checks that a server is set. It
 * then wires the updater's progress and install confirmation to the wait window and the Yes/No
 * question, and runs the updater inside a wait scope. Finally it reports the outcome as a message.
 * Errors from the updater are thrown again with the log file's path added to their details.
 */
#include "workflow/update/UpdateCheck.h"

#include "util/InkvaleError.h"
#include "workflow/interaction/UserInteraction.h"

#include <QDir>

void CheckForUpdate(IUserInteraction &mUi, const TUpdaterSettings &mSettings, const QString &mSettingsFile) {
    // A server of only spaces counts as unset.
    if (mSettings.fServer.trimmed().isEmpty()) {
        mUi.ShowWarning(QStringLiteral("No update server is set. An administrator sets its https address as "
                                       "\"Server=\" in section [Update] of %1.")
                            .arg(QDir::toNativeSeparators(mSettingsFile)));
        return;
    }
    TWebUpdater updater(mSettings);
    updater.fOnProgress = [&](const QString &mWhat, qint64 mDone, qint64 mTotal) {
        // The caption goes above the updater's text; the wait window's answer is passed back to
        // the updater.
        return mUi.WaitProgress(cUpdateCaption + u'\n' + mWhat, mDone, mTotal);
    };
    updater.fConfirmInstall = [&](const TUpdateInfo &mInfo) {
        QString text = QStringLiteral("Version %1 of %2 is available (this is %3).")
                           .arg(UpdateVersionText(mInfo.fVersion), cUpdateApplicationName, mSettings.fCurrentVersion);
        if (!mInfo.fNotes.isEmpty())
            text += QStringLiteral("\n\n") + mInfo.fNotes;
        text += QStringLiteral("\n\nInstall it now?");
        // The wait window is closed while the question is shown. After a Yes it comes back with a
        // cancel offer, because the install then goes on.
        mUi.HideWait();
        const bool yes = mUi.Confirm(text, false) == daYes;
        if (yes) {
            mUi.ShowWait(cUpdateWaitText);
            mUi.OfferWaitCancel();
        }
        return yes;
    };
    TUpdateOutcome outcome = uoNewer;
    try {
        // The wait window closes when this scope ends, which also happens when Start throws.
        TWaitScope wait(mUi, cUpdateWaitText, true);
        outcome = updater.Start(true);
    } catch (const EInkvale &e) {
        // The message is kept, and the log path is added after the existing details.
        throw EInkvale(e.Message(),
                       e.Details() +
                           QStringLiteral("\nThe log is in %1.").arg(QDir::toNativeSeparators(updater.LogFileName())));
    }
    // Any recovery text is shown before the outcome message.
    if (!updater.Recovered().isEmpty())
        mUi.ShowMessage(updater.Recovered());
    switch (outcome) {
    case uoUpToDate:
        mUi.ShowMessage(QStringLiteral("%1 %2 is up to date.").arg(cUpdateApplicationName, mSettings.fCurrentVersion));
        break;
    case uoUpdated:
        mUi.ShowMessage(cUpdateSuccessMessage +
                        QStringLiteral("\nRestart %1 to use version %2.")
                            .arg(cUpdateApplicationName, UpdateVersionText(updater.Info().fVersion)));
        break;
    case uoCancelled:
        mUi.ShowMessage(cUpdateAbortMessage);
        break;
    // Nothing is shown in this case.
    case uoNewer:
        break;
    }
}
