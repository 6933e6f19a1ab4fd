#pragma once

#include <QString>
#include <QStringList>

// The two shared file dialogs of the main window, as data. A command asks for
// a file kind; the main state fills the dialog's record from the kind's row
// (folder, title, filter, default extension, filter index) and hands it to the
// user-interaction layer, which runs a real dialog (or a scripted answer) and
// writes back what the user left in it. What one use leaves in a record (its
// folder, its filter index) stays for the next use unless a kind sets it.

enum TFileKind : int {
    fkDocument = 0,   ///< document image (TIFF, PDF or other image)
    fkPrepare = 1,    ///< document image opened for preparation
    fkMap = 2,        ///< signature map
    fkToSign = 3,     ///< to-sign package
    fkIncomplete = 4, ///< incomplete package
    fkSigned = 5,     ///< signed document
    fkAnswers = 6     ///< answers
};

extern const QString kImageFilter;
extern const QString kMapFilter;
extern const QString kOpenPackageFilter;
extern const QString kSavePackageFilter;
extern const QString kAnswersFilter;

/// The state of one reusable file dialog.
struct TFileDialogState {
    bool fSave = false;
    QString fInitialDir;
    QString fTitle;
    QString fFilter;      ///< "description|pattern|description|pattern..."
    QString fDefaultExt;  ///< with its dot, e.g. ".tif"; empty for none
    int fFilterIndex = 0; ///< 1-based; 0 and 1 both select the first filter
    QString fFileName;    ///< proposed name in; chosen full name out
    bool fOverwritePrompt = false;
};

/// The folders the dialogs start in.
struct TDialogFolders {
    QString fTemplateFolder;
    QString fMapFileFolder;
    QString fToSignFolder;
    QString fIncompleteFolder;
    QString fSignedFolder;
};

/// Sets up the open dialog for `mKind`. Throws EInkvale for a kind it has no
/// row for (5 and 6 exist only for saving).
void PrepareOpenDialog(TFileDialogState &mDialog, TFileKind mKind, const TDialogFolders &mFolders);

/// Sets up the save dialog for `mKind` with `mProposedName`. Throws EInkvale
/// for kind 1, which exists only for opening.
void PrepareSaveDialog(TFileDialogState &mDialog, TFileKind mKind, const QString &mProposedName,
                       const TDialogFolders &mFolders);

/// The filter as Qt name filters ("Tiff Files (*.tif *.tiff)"). A description
/// without a pattern (the answers filter ".ans") becomes a pattern of its own.
QStringList QtNameFilters(const QString &mFilter);

/// The extension (".tif") of the first pattern of a Qt name filter
/// ("Tiff Files (*.tif *.tiff)"); empty when that pattern names no single
/// extension ("*.*", "*").
QString FilterExtension(const QString &mQtFilter);

/// The name a save dialog chose, with the extension of its chosen filter
/// (else its default extension) added when the name has none: a type picked
/// in the dialog is the type written.
QString SavedFileName(const TFileDialogState &mDialog);
