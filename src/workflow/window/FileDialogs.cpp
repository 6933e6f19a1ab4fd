/*
 * Fills the reusable file dialog records for each file kind and turns their pipe-separated filters
 * into Qt name filters. A caller prepares a record with `PrepareOpenDialog` or
 * `PrepareSaveDialog`, lets the dialog run, and then calls `SavedFileName`. `SavedFileName` uses
 * `QtNameFilters` and `FilterExtension` to add the extension of the filter the person picked. Open
 * resets the file name and the filter index. Save keeps the filter index from the last use, except
 * for signed documents.
 */
#include "workflow/window/FileDialogs.h"

#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <algorithm>

// Three description/pattern pairs. The spaces around each `|` are trimmed by `QtNameFilters`. The
// 1-based filter index 2 picks the PDF pair.
const QString kImageFilter = QStringLiteral("Tiff Files | *.tif;*.tiff|PDF Files | *.pdf|All Files (*.*) | *.*");
const QString kMapFilter = QStringLiteral("Signature Map Files|*.smp");
const QString kOpenPackageFilter = QStringLiteral("To-Sign Files | *.stif|All Files (*.*) | *.*");
const QString kSavePackageFilter = QStringLiteral("To-sign Files|*.stif");
// One part only, with no pattern. `QtNameFilters` turns it into "Answers (*.ans)".
const QString kAnswersFilter = QStringLiteral(".ans");

// Every open starts from the first filter with no proposed name, and it never prompts about
// overwriting.
void PrepareOpenDialog(TFileDialogState &mDialog, TFileKind mKind, const TDialogFolders &mFolders) {
    TFileDialogState &d = mDialog;
    d.fSave = false;
    d.fOverwritePrompt = false;
    d.fFileName.clear();
    d.fFilterIndex = 0;
    switch (mKind) {
    case fkDocument:
    case fkPrepare:
        d.fInitialDir = mFolders.fTemplateFolder;
        d.fTitle = QStringLiteral("Open Image File");
        d.fFilter = kImageFilter;
        d.fDefaultExt = QStringLiteral(".tif");
        break;
    case fkMap:
        d.fInitialDir = mFolders.fMapFileFolder;
        d.fTitle = QStringLiteral("Open Map File");
        d.fFilter = kMapFilter;
        d.fDefaultExt = QStringLiteral(".smp");
        break;
    case fkToSign:
        d.fInitialDir = mFolders.fToSignFolder;
        d.fTitle = QStringLiteral("Open To-Sign Document");
        d.fFilter = kOpenPackageFilter;
        d.fDefaultExt = QStringLiteral(".stif");
        break;
    case fkIncomplete:
        d.fInitialDir = mFolders.fIncompleteFolder;
        d.fTitle = QStringLiteral("Open Incomplete Document");
        d.fFilter = kOpenPackageFilter;
        d.fDefaultExt = QStringLiteral(".stif");
        break;
    default:
        throw EInkvale(QStringLiteral("No open dialog for file kind %1").arg(int(mKind)));
    }
}

// The filter index is left as the last dialog left it, except for `fkSigned`. `fkDocument` sets no
// folder, so the folder of the previous use stays.
void PrepareSaveDialog(TFileDialogState &mDialog, TFileKind mKind, const QString &mProposedName,
                       const TDialogFolders &mFolders) {
    TFileDialogState &d = mDialog;
    d.fSave = true;
    d.fOverwritePrompt = true;
    d.fFileName = mProposedName;
    switch (mKind) {
    case fkDocument:
        d.fTitle = QStringLiteral("Save Document");
        d.fFilter = kImageFilter;
        // The proposed name's own extension becomes the default, so a document is saved as the
        // type it already has.
        d.fDefaultExt = ExtractFileExt(mProposedName);
        break;
    case fkMap:
        d.fInitialDir = mFolders.fMapFileFolder;
        d.fTitle = QStringLiteral("Save Map File");
        d.fFilter = kMapFilter;
        d.fDefaultExt = QStringLiteral(".smp");
        break;
    case fkToSign:
        d.fInitialDir = mFolders.fToSignFolder;
        d.fTitle = QStringLiteral("Save To-Sign Document");
        d.fFilter = kSavePackageFilter;
        d.fDefaultExt = QStringLiteral(".stif");
        break;
    case fkIncomplete:
        d.fInitialDir = mFolders.fIncompleteFolder;
        d.fTitle = QStringLiteral("Save Incomplete Document");
        d.fFilter = kSavePackageFilter;
        d.fDefaultExt = QStringLiteral(".stif");
        break;
    case fkSigned:
        d.fInitialDir = mFolders.fSignedFolder;
        d.fTitle = QStringLiteral("Save Signed Document");
        d.fFilter = kImageFilter;
        d.fDefaultExt = QStringLiteral(".pdf");
        // The 1-based index 2 selects the second pair of `kImageFilter`, "PDF Files", which
        // matches the ".pdf" default.
        d.fFilterIndex = 2;
        break;
    case fkAnswers:
        d.fInitialDir = mFolders.fMapFileFolder;
        d.fTitle = QStringLiteral("Save Answers");
        d.fFilter = kAnswersFilter;
        d.fDefaultExt = ExtractFileExt(mProposedName);
        break;
    default:
        throw EInkvale(QStringLiteral("No save dialog for file kind %1").arg(int(mKind)));
    }
}

QStringList QtNameFilters(const QString &mFilter) {
    QStringList result;
    const QStringList parts = mFilter.split(u'|');
    // Parts alternate description and pattern, so the loop steps by two. For example, "Tiff Files
    // | *.tif;*.tiff" becomes "Tiff Files (*.tif *.tiff)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        if (pattern.isEmpty())
            pattern = description.startsWith(u'.') ? u'*' + description : description;
        QStringList globs = pattern.split(u';', Qt::SkipEmptyParts);
        for (QString &g : globs)
            g = g.trimmed();
        // Qt shows the patterns after the description; do not show them twice.
        QString shown = description;
        // "All Files (*.*)" is cut to "All Files". Qt then shows "All Files (*.*)" instead of
        // repeating the pattern.
        if (shown.endsWith(u')') && shown.contains(u'('))
            shown = shown.left(shown.lastIndexOf(u'(')).trimmed();
        // This is reached only when the description had no pattern of its own, either because it
        // equals its pattern or because it starts with a dot. Both cases are labelled "Answers".
        if (shown == pattern || shown.startsWith(u'.'))
            shown = QStringLiteral("Answers");
        result << shown + QStringLiteral(" (") + globs.join(u' ') + u')';
    }
    return result;
}

QString FilterExtension(const QString &mQtFilter) {
    const qsizetype open = mQtFilter.lastIndexOf(u'(');
    // Takes the text between the last "(" and the closing ")". For "Tiff Files (*.tif *.tiff)"
    // that is "*.tif *.tiff", whose first pattern "*.tif" gives ".tif". Text with no "(" is read
    // as bare patterns.
    const QString patterns = open >= 0 ? mQtFilter.mid(open + 1).chopped(mQtFilter.endsWith(u')') ? 1 : 0) : mQtFilter;
    const QString first = patterns.split(u' ', Qt::SkipEmptyParts).value(0);
    if (!first.startsWith(QStringLiteral("*.")))
        return QString();
    const QString ext = first.mid(1);
    // "*." would give just "." and is rejected by the size check. "*.*" gives ".*" and is rejected
    // for its wildcard, so "All Files" yields no extension.
    return ext.size() > 1 && !ext.contains(u'*') && !ext.contains(u'?') ? ext : QString();
}

QString SavedFileName(const TFileDialogState &mDialog) {
    const QString &name = mDialog.fFileName;
    // Open dialogs, empty names and names that already carry an extension come back unchanged.
    // Only the file part is checked for an extension.
    if (!mDialog.fSave || name.isEmpty() || !ExtractFileExt(ExtractFileName(name)).isEmpty())
        return name;
    const QStringList filters = QtNameFilters(mDialog.fFilter);
    // Index 0 and 1 both map to the first filter. An index past the end gives an empty filter, so
    // the default extension is used. For example, a signed save of "out" with index 2 gives
    // "out.pdf"; with index 3 ("All Files") it falls back to ".pdf" as well.
    QString ext = FilterExtension(filters.value(std::max(0, mDialog.fFilterIndex - 1)));
    if (ext.isEmpty())
        ext = mDialog.fDefaultExt;
    // A filter-derived extension already starts with a dot. The dot is added here only for a
    // default extension written without one.
    if (!ext.isEmpty() && !ext.startsWith(u'.'))
        ext.prepend(u'.');
    return name + ext;
}
