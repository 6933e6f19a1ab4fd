/*
 * Builds and runs the modal Prepare from Table dialog, which edits a TBatchFiles in place. PathRow
 * pairs each path edit with a Browse button whose callback asks a file dialog for a new path,
 * starting where StartFolder points. The edits are filled from mFiles, OK is enabled only while
 * all three paths are non-blank, and only an accepted dialog writes the trimmed texts back.
 */
#include "ui/FormPrepareFromTable.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Minimum width in pixels of each path edit; the edit also takes all spare width in its row.
constexpr int kPathWidth = 420;

// A path edit with its Browse button; `mBrowse` gives a new path, or empty.
QWidget *PathRow(QWidget *mParent, QLineEdit *&mEdit, const QString &mName,
                 const std::function<QString(const QString &)> &mBrowse) {
    auto *row = new QWidget(mParent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    mEdit = new QLineEdit(row);
    mEdit->setObjectName(mName);
    mEdit->setMinimumWidth(kPathWidth);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), row);
    browse->setObjectName(mName + QStringLiteral("Browse"));
    layout->addWidget(mEdit, 1);
    layout->addWidget(browse);
    // The lambda keeps its own copy of the pointer; mEdit itself is a reference to the caller's
    // variable.
    QLineEdit *edit = mEdit;
    QObject::connect(browse, &QPushButton::clicked, row, [edit, mBrowse] {
        const QString chosen = mBrowse(edit->text());
        // An empty answer means the file dialog was cancelled, so the edit keeps its text.
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    return row;
}

// Empty path gives mFallback. A folder is used as it is; anything else gives its parent folder, so
// /data/in/form.pdf starts in /data/in even when the file no longer exists.
QString StartFolder(const QString &mPath, const QString &mFallback) {
    if (mPath.isEmpty())
        return mFallback;
    const QFileInfo info(mPath);
    return info.isDir() ? mPath : info.absolutePath();
}

} // namespace

bool RunPrepareFromTableDialog(QWidget *mParent, TBatchFiles &mFiles) {
    QDialog dialog(mParent);
    dialog.setObjectName(QStringLiteral("PrepareFromTable"));
    dialog.setWindowTitle(QStringLiteral("Prepare from Table"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro = new QLabel(QStringLiteral("One to-sign package is prepared for each row of the table. Its first "
                                            "line names the global fields the columns fill."),
                             &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *form = new QFormLayout;
    QLineEdit *document = nullptr, *table = nullptr, *folder = nullptr;
    // Copied before the lambdas, which capture by reference; they run only on a Browse click while
    // the dialog and this copy are alive.
    const QString documentFolder = mFiles.fDocumentFolder;
    form->addRow(
        QStringLiteral("&Document:"), PathRow(&dialog, document, QStringLiteral("Document"), [&](const QString &mNow) {
            return QFileDialog::getOpenFileName(&dialog, QStringLiteral("Document to prepare"),
                                                StartFolder(mNow, documentFolder),
                                                QStringLiteral("Documents (*.tif *.tiff *.pdf);;All files (*)"));
        }));
    form->addRow(QStringLiteral("&Table:"), PathRow(&dialog, table, QStringLiteral("Table"), [&](const QString &mNow) {
                     return QFileDialog::getOpenFileName(&dialog, QStringLiteral("Table of answers"),
                                                         StartFolder(mNow, QString()),
                                                         QStringLiteral("CSV tables (*.csv *.txt);;All files (*)"));
                 }));
    form->addRow(QStringLiteral("&Folder:"),
                 PathRow(&dialog, folder, QStringLiteral("Folder"), [&](const QString &mNow) {
                     return QFileDialog::getExistingDirectory(&dialog, QStringLiteral("Folder for the packages"), mNow);
                 }));
    auto *nameColumn = new QLineEdit(&dialog);
    nameColumn->setObjectName(QStringLiteral("NameColumn"));
    nameColumn->setPlaceholderText(QStringLiteral("none: the document's name and the row number"));
    form->addRow(QStringLiteral("&Name column:"), nameColumn);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Filled only now, since PathRow creates the edits above; this runs before the textChanged
    // connections, and update() below sets the first state.
    document->setText(mFiles.fDocument);
    table->setText(mFiles.fTable);
    folder->setText(mFiles.fFolder);
    nameColumn->setText(mFiles.fNameColumn);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // Captures the widget pointers by value. A path of only spaces counts as empty and the name
    // column plays no part, so with document and table set but folder blank, OK stays off.
    const auto update = [=] {
        ok->setEnabled(!document->text().trimmed().isEmpty() && !table->text().trimmed().isEmpty() &&
                       !folder->text().trimmed().isEmpty());
    };
    for (QLineEdit *edit : {document, table, folder})
        QObject::connect(edit, &QLineEdit::textChanged, &dialog, update);
    update();

    // Cancel, Escape or closing the window return false and leave mFiles untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Stored trimmed, so a table typed as " a.csv " is kept as a.csv.
    mFiles.fDocument = document->text().trimmed();
    mFiles.fTable = table->text().trimmed();
    mFiles.fFolder = folder->text().trimmed();
    mFiles.fNameColumn = nameColumn->text().trimmed();
    return true;
}
