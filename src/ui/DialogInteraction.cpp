/*
 * Puts the user-interaction interface on real Qt dialogs, each parented to the one widget given at
 * construction. Message, input, password and font boxes are built fresh for each call. The open
 * and save file dialogs are built on first use and then reused, so RunFileDialog carries their
 * folder and filter from one call to the next and writes them back into the caller's
 * TFileDialogState. Wait, prompt, batch and documents-to-sign calls forward to free functions of
 * other UI modules with the parent added. Wizard and signature-pad forms live only for one call,
 * and their results reach the caller's out-parameters only when the person accepts.
 */
#include "ui/DialogInteraction.h"

#include "imaging/VectorPage.h"

#include <QFontDialog>

#include "ui/FormDocumentsToSign.h"
#include "ui/FormEasyWizard.h"
#include "ui/FormPrepareFromTable.h"
#include "ui/FormSignaturePad.h"
#include "ui/PageViewWidget.h"
#include "ui/PromptWindows.h"
#include "workflow/window/MainSettings.h"
#include "util/StringUtils.h"

#include <QDesktopServices>
#include <QDir>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

TDialogInteraction::TDialogInteraction(QWidget *mParent) : fParent(mParent) {}

namespace {
// Names of dynamic properties stored on each file dialog. RunFileDialog sets them before every
// run, and the filterSelected handler reads them, so that handler, connected only once, still sees
// the current call's settings.
const char *kSuffixFromFilter = "suffixFromFilter";
const char *kFallbackSuffix = "fallbackSuffix";

// Qt's own dialog: the same look with or without a desktop, and scriptable under Xvfb.
QFileDialog *MakeFileDialog(QWidget *mParent, bool mSave) {
    // Parented to mParent, so Qt deletes it with that widget; TDialogInteraction keeps only a raw
    // pointer to it.
    auto *d = new QFileDialog(mParent);
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setModal(true);
    d->setObjectName(mSave ? QStringLiteral("dlogSave") : QStringLiteral("dlogOpen"));
    d->setAcceptMode(mSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->setFileMode(mSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A save dialog takes the chosen filter's extension, or its own default
    // when the filter names none ("All Files").
    QObject::connect(d, &QFileDialog::filterSelected, d, [d](const QString &mFilter) {
        // The open dialog stores false here, so choosing another filter in it leaves its default
        // suffix alone.
        if (!d->property(kSuffixFromFilter).toBool())
            return;
        // mid(1) drops the first character of the filter's extension, the dot, in the same way
        // fDefaultExt loses a leading dot in RunFileDialog.
        const QString ext = FilterExtension(mFilter).mid(1);
        d->setDefaultSuffix(ext.isEmpty() ? d->property(kFallbackSuffix).toString() : ext);
    });
    return d;
}
} // namespace

// The first call builds the dialog, and every later call returns that same object, which is why
// the last folder and filter survive between uses.
QFileDialog *TDialogInteraction::OpenDialog() {
    if (!dlogOpen)
        dlogOpen = MakeFileDialog(fParent, false);
    return dlogOpen;
}

QFileDialog *TDialogInteraction::SaveDialog() {
    if (!dlogSave)
        dlogSave = MakeFileDialog(fParent, true);
    return dlogSave;
}

// Yes and No map directly. Any other result, such as Cancel, Escape or closing the box, is
// daCancel when a Cancel button was offered and daNo otherwise.
TDialogAnswer TDialogInteraction::Confirm(const QString &mText, bool mWithCancel) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (mWithCancel)
        buttons |= QMessageBox::Cancel;
    switch (QMessageBox::question(fParent, QStringLiteral("Confirm"), mText, buttons)) {
    case QMessageBox::Yes:
        return daYes;
    case QMessageBox::No:
        return daNo;
    default:
        return mWithCancel ? daCancel : daNo;
    }
}

// Loads the state into the shared dialog and runs it modally. The filter index and folder are
// always written back, and fFileName only when the person accepts. Returns true only for an
// accepted dialog that names a file.
bool TDialogInteraction::RunFileDialog(TFileDialogState &mDialog) {
    QFileDialog *d = mDialog.fSave ? SaveDialog() : OpenDialog();
    d->setWindowTitle(mDialog.fTitle);
    const QStringList filters = QtNameFilters(mDialog.fFilter);
    d->setNameFilters(filters);
    if (!filters.isEmpty())
        d->selectNameFilter(filters.value(std::max(0, mDialog.fFilterIndex - 1), filters.first()));
    // Drops one leading dot: ".pdf" becomes "pdf", and "txt" stays as it is.
    const QString fallback = mDialog.fDefaultExt.startsWith(u'.') ? mDialog.fDefaultExt.mid(1) : mDialog.fDefaultExt;
    const QString fromFilter = FilterExtension(d->selectedNameFilter()).mid(1);
    // Set before exec, so any filter change during this run uses this call's save flag and
    // fallback suffix.
    d->setProperty(kSuffixFromFilter, mDialog.fSave);
    d->setProperty(kFallbackSuffix, fallback);
    // A save dialog starts with the selected filter's extension when it has one. Otherwise, and
    // always for the open dialog, it starts with the caller's default extension.
    d->setDefaultSuffix(mDialog.fSave && !fromFilter.isEmpty() ? fromFilter : fallback);
    // Inverted, because Qt's option turns the overwrite question off while fOverwritePrompt turns
    // it on.
    d->setOption(QFileDialog::DontConfirmOverwrite, !mDialog.fOverwritePrompt);
    // A folder that does not exist is ignored, and the dialog stays in the folder it showed last.
    if (!mDialog.fInitialDir.isEmpty() && QDir(mDialog.fInitialDir).exists())
        d->setDirectory(mDialog.fInitialDir);
    const QString proposed = mDialog.fFileName;
    // selectFile("") keeps the text of the last use, and a typed name would
    // be added to it.
    if (auto *nameEdit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        nameEdit->clear();
    // Only the bare name goes into the name field, and the folder part is applied separately
    // below.
    d->selectFile(ExtractFileName(proposed));
    // Set after fInitialDir, so a folder contained in the proposed file name wins over the initial
    // folder.
    if (!ExtractFilePath(proposed).isEmpty() && QDir(ExtractFilePath(proposed)).exists())
        d->setDirectory(ExtractFilePath(proposed));
    // An accepted dialog with no selected file counts as a cancel.
    const bool ok = d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty();
    // The name's completion list outlives the hidden dialog: left open over
    // the window, it would take the next click or key for itself.
    if (auto *nameEdit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        if (QCompleter *completer = nameEdit->completer())
            completer->popup()->hide();
    // What the person left in the dialog stays for the next use.
    const int index = int(filters.indexOf(d->selectedNameFilter()));
    // A filter not found in the list (-1) leaves the stored index unchanged.
    if (index >= 0)
        mDialog.fFilterIndex = index + 1;
    // The folder is saved even when the person cancels.
    mDialog.fInitialDir = d->directory().absolutePath();
    if (!ok)
        return false;
    mDialog.fFileName = d->selectedFiles().first();
    return true;
}

// mValue is both the text shown at the start and the result. It is left unchanged on cancel.
bool TDialogInteraction::InputQuery(const QString &mTitle, const QString &mPrompt, QString &mValue) {
    bool ok = false;
    const QString text = QInputDialog::getText(fParent, mTitle, mPrompt, QLineEdit::Normal, mValue, &ok);
    if (ok)
        mValue = text;
    return ok;
}

// On cancel mPassword keeps its old value. On OK it receives the entry as UTF-8 bytes.
bool TDialogInteraction::AskPassword(const QString &mTitle, const QString &mPrompt, QByteArray &mPassword) {
    bool ok = false;
    QString text = QInputDialog::getText(fParent, mTitle, mPrompt, QLineEdit::Password, QString(), &ok);
    if (ok)
        mPassword = text.toUtf8();
    // Overwrites the local copy of the entry with zeros before it goes out of scope.
    text.fill(u'\0');
    return ok;
}

bool TDialogInteraction::AskBatchFiles(TBatchFiles &mFiles) {
    return RunPrepareFromTableDialog(fParent, mFiles);
}

void TDialogInteraction::ShowPrompt(const QString &mText, bool &mShowFlag) {
    ::ShowPrompt(mText, mShowFlag, fParent);
}

void TDialogInteraction::ShowWait(const QString &mText) {
    ::ShowWait(mText, fParent);
}

void TDialogInteraction::HideWait() {
    ::HideWait();
}

void TDialogInteraction::OfferWaitCancel() {
    ::OfferWaitCancel();
}

// Passes the refresh interval cWaitRefreshMs along and returns whatever the wait window reports.
bool TDialogInteraction::WaitProgress(const QString &mText, qint64 mDone, qint64 mTotal) {
    return ::WaitProgress(mText, mDone, mTotal, cWaitRefreshMs);
}

void TDialogInteraction::ShowError(const QString &mText) {
    QMessageBox::critical(fParent, QStringLiteral("Inkvale"), mText);
}

void TDialogInteraction::OpenFolder(const QString &mFolder) {
    // openUrl returns false when no handler could open the folder. The person then sees a warning
    // instead of nothing.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(mFolder)))
        ShowWarning(QStringLiteral("No file browser could show the folder \"%1\".").arg(mFolder));
}

void TDialogInteraction::ShowWarning(const QString &mText) {
    QMessageBox::warning(fParent, QStringLiteral("Inkvale"), mText);
}

bool TDialogInteraction::ChooseFont(TFontSpec &mFont) {
    // Called before the font is built and the dialog opens.
    EnsureFieldFonts();
    QFont font(mFont.fName);
    // Clamped to at least 1 point, so a stored size of 0 opens the dialog at 1 pt.
    font.setPointSize(std::max(1, mFont.fSize));
    font.setBold(mFont.fBold);
    font.setItalic(mFont.fItalic);
    font.setUnderline(mFont.fUnderline);
    font.setStrikeOut(mFont.fStrikeOut);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, fParent, QStringLiteral("Font"));
    // On cancel mFont is left untouched.
    if (!ok)
        return false;
    mFont.fName = chosen.family();
    // QFont::pointSize() returns -1 for a font sized in pixels, and the clamp turns that into 1.
    mFont.fSize = std::max(1, chosen.pointSize());
    mFont.fBold = chosen.bold();
    mFont.fItalic = chosen.italic();
    mFont.fUnderline = chosen.underline();
    mFont.fStrikeOut = chosen.strikeOut();
    return true;
}

void TDialogInteraction::ShowMessage(const QString &mText) {
    QMessageBox::information(fParent, QStringLiteral("Inkvale"), mText);
}

// The road's windows are made by their own classes; until a window exists
// its request is refused as a person cancelling it would.
bool TDialogInteraction::RunWizard(const TWizardRequest &mRequest, TWizardAnswers &mAnswers) {
    TFormEasyWizard wizard(fParent);
    wizard.setWindowTitle(mRequest.fCaption);
    // Only the height comes from the request, scaled by the form's own Scaled, and the width stays
    // at the form's own.
    wizard.resize(wizard.width(), wizard.Scaled(mRequest.fHeight));
    // The form keeps clear of the page being filled where the screen allows.
    if (auto *view = fParent ? fParent->window()->findChild<TPageViewWidget *>() : nullptr; view && view->isVisible())
        wizard.Beside = view->PageOnScreen();
    wizard.WizardCodes() = mRequest.fScript;
    // On cancel mAnswers is left unchanged.
    if (!wizard.Execute())
        return false;
    // Every control the script names, read as the runner holds it.
    mAnswers = TWizardAnswers::Read(
        mRequest.fScript, [&](const QString &mName) { return wizard.GetValue(mName); },
        [&](const QString &mName) { return wizard.GetSelection(mName); });
    return true;
}

bool TDialogInteraction::CaptureSignature(const TSignatureRequest &mRequest, QImage &mSignature) {
    // Read each time: a desk may switch between mouse, tablet and touch.
    const TSignaturePadSettings settings = TSignaturePadSettings::Read(TIniFile(InkvaleSettingsFileName()));
    TformSignaturePad pad(fParent);
    if (!mRequest.fPrompt.isEmpty())
        pad.SetPrompt(mRequest.fPrompt);
    pad.SetRequired(mRequest.fRequired);
    pad.SetWantCancelButton(mRequest.fWantCancelButton);
    pad.SetInkWidth(mRequest.fPenSize);
    // An explicit write mode from the settings wins. Without one, the default depends on whether a
    // pen device is present.
    pad.SetWriteMode(settings.fWriteMode.value_or(DefaultWriteMode(PenDevicePresent())));
    pad.SetPressureWidth(settings.fPressureWidth);
    // On cancel mSignature is left unchanged.
    if (!pad.ShowModal())
        return false;
    mSignature = pad.Signature();
    return true;
}

QString TDialogInteraction::ChooseDocumentToSign(const QString &mFolder, TListSort &mSort) {
    // mSort goes in as the starting order and comes back as whatever column and order the person
    // left.
    return ::ChooseDocumentToSign(mFolder, mSort, fParent);
}
