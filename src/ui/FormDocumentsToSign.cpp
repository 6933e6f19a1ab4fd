/*
 * Shows the packages of a to-sign folder in a sortable table. A folder monitor feeds the list
 * model, and each EntriesChanged from it rebuilds the model while keeping the person's pick by
 * file name. Noted shows the monitor's notes, and while the window is shown a timer refreshes any
 * folder the monitor does not poll itself. Open, or a double-click, accepts with the picked file.
 * A package claimed at another desk instead goes through the claim functions, which may take it
 * over. ChooseDocumentToSign runs the dialog modally, hands back the sort and returns the full
 * path.
 */
#include "ui/FormDocumentsToSign.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"
#include "workflow/road/Claims.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
constexpr QSize kClientSize(620, 438);
} // namespace

TformDocumentstoSign::TformDocumentstoSign(QWidget *mParent) : QDialog(mParent) {
    setObjectName(QStringLiteral("formDocumentstoSign"));
    setWindowTitle(QStringLiteral("Documents to Sign"));
    resize(kClientSize);

    auto *column = new QVBoxLayout(this);
    lablPath = new QLabel(this);
    lablPath->setObjectName(QStringLiteral("lablPath"));
    lablPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(lablPath);

    lsbxFiles = new QTreeView(this);
    lsbxFiles->setObjectName(QStringLiteral("lsbxFiles"));
    // The model is a member, so the view does not own it.
    lsbxFiles->setModel(&fModel);
    lsbxFiles->setRootIsDecorated(false);
    lsbxFiles->setItemsExpandable(false);
    lsbxFiles->setUniformRowHeights(true);
    lsbxFiles->setAlternatingRowColors(true);
    lsbxFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lsbxFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsbxFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsbxFiles->setSortingEnabled(true);
    lsbxFiles->header()->setStretchLastSection(false);
    lsbxFiles->header()->setSectionResizeMode(TToSignListModel::tcName, QHeaderView::Stretch);
    lsbxFiles->header()->setSectionResizeMode(TToSignListModel::tcPrepared, QHeaderView::ResizeToContents);
    lsbxFiles->header()->setSectionResizeMode(TToSignListModel::tcSize, QHeaderView::ResizeToContents);
    // The starting order, by the prepared column ascending, which SetSort may replace before the
    // dialog is shown.
    lsbxFiles->sortByColumn(TToSignListModel::tcPrepared, Qt::AscendingOrder);
    column->addWidget(lsbxFiles, 1);

    lablMissing = new QLabel(this);
    lablMissing->setObjectName(QStringLiteral("lablMissing"));
    lablMissing->setWordWrap(true);
    lablMissing->setAlignment(Qt::AlignCenter);
    lablMissing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lablMissing->hide();
    // Takes the list's stretch while it is shown in place of the list for a missing folder.
    column->addWidget(lablMissing, 1);

    lablNotes = new QLabel(this);
    lablNotes->setObjectName(QStringLiteral("lablNotes"));
    lablNotes->setWordWrap(true);
    lablNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lablNotes->hide();
    column->addWidget(lablNotes);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    butnOpen = new QPushButton(QStringLiteral("Open..."), this);
    butnOpen->setObjectName(QStringLiteral("butnOpen"));
    butnOpen->setDefault(true);
    butnOpen->setAutoDefault(true);
    // Stays disabled until the list has rows.
    butnOpen->setEnabled(false);
    buttons->addWidget(butnOpen);
    column->addLayout(buttons);

    connect(butnOpen, &QPushButton::clicked, this, &TformDocumentstoSign::butnOpenClick);
    // A double-click is a click on Open (lsbxFilesDblClick).
    connect(lsbxFiles, &QTreeView::doubleClicked, this, &TformDocumentstoSign::butnOpenClick);
    connect(&jvcnToSignFolder, &TToSignFolderMonitor::EntriesChanged, this,
            &TformDocumentstoSign::jvcnToSignFolderNotifications0Change);
    connect(&jvcnToSignFolder, &TToSignFolderMonitor::Noted, this, &TformDocumentstoSign::jvcnToSignFolderNoted);
    lsbxFiles->installEventFilter(this);
    lsbxFiles->setFocus();
    // The timer is started only in showEvent.
    timrRestamp.setInterval(kRestampInterval);
    // A polled folder is looked at by its poll; more looks would only cost.
    connect(&timrRestamp, &QTimer::timeout, this, [this] {
        if (!jvcnToSignFolder.Polled())
            jvcnToSignFolder.Refresh();
    });
}

bool TformDocumentstoSign::eventFilter(QObject *mWatched, QEvent *mEvent) {
    // The list's focus marks an entry without picking it; the first arrow
    // key then picks the first (Down) or last (Up) entry rather than moving
    // past it.
    if (mWatched == lsbxFiles && mEvent->type() == QEvent::KeyPress && SelectedFile().isEmpty() && Count() > 0) {
        const int key = static_cast<QKeyEvent *>(mEvent)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            SelectRow(key == Qt::Key_Down ? 0 : Count() - 1);
            // Consuming the key keeps the view from moving its own current index as well.
            return true;
        }
    }
    return QDialog::eventFilter(mWatched, mEvent);
}

// Fills the list and notes at once from the monitor's current entries, before any refresh, so they
// are set before the dialog is shown.
void TformDocumentstoSign::SetFolder(const QString &mFolder) {
    jvcnToSignFolder.SetFolder(mFolder);
    jvcnToSignFolderNotifications0Change();
    jvcnToSignFolderNoted();
}

void TformDocumentstoSign::SetSort(const TListSort &mSort) {
    // The column is clamped, so a stored -1 sorts by the first column and a value too large by the
    // last.
    lsbxFiles->sortByColumn(std::clamp(mSort.fColumn, 0, TToSignListModel::tcColumnCount - 1),
                            mSort.fDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

TListSort TformDocumentstoSign::Sort() const {
    return {fModel.SortColumn(), fModel.SortOrder() == Qt::DescendingOrder};
}

int TformDocumentstoSign::Count() const {
    return fModel.rowCount();
}

QString TformDocumentstoSign::RowText(int mRow, int mColumn) const {
    return fModel.data(fModel.index(mRow, mColumn)).toString();
}

void TformDocumentstoSign::SelectRow(int mRow) {
    if (mRow < 0 || mRow >= Count())
        return;
    lsbxFiles->setCurrentIndex(fModel.index(mRow, 0));
}

// A current index alone is not a pick: its row must also be selected. The file name comes from the
// first column's UserRole.
QString TformDocumentstoSign::SelectedFile() const {
    const QModelIndex current = lsbxFiles->currentIndex();
    if (!current.isValid() || !lsbxFiles->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return QString();
    return fModel.data(fModel.index(current.row(), 0), Qt::UserRole).toString();
}

void TformDocumentstoSign::jvcnToSignFolderNoted() {
    // The notes appear one per line, and the label is hidden when there are none.
    lablNotes->setText(jvcnToSignFolder.Notes().join(u'\n'));
    lablNotes->setVisible(!jvcnToSignFolder.Notes().isEmpty());
}

void TformDocumentstoSign::showEvent(QShowEvent *mEvent) {
    QDialog::showEvent(mEvent);
    // Refreshes as the dialog appears and only then starts the periodic refresh.
    jvcnToSignFolder.Refresh();
    jvcnToSignFolderNotifications0Change();
    lablPath->setText(jvcnToSignFolder.Folder());
    lsbxFiles->setFocus();
    timrRestamp.start();
}

void TformDocumentstoSign::jvcnToSignFolderNotifications0Change() {
    // The selection follows the package, not the row: others come and go.
    // Nothing is picked for the person, so Enter opens only what they chose.
    const QString selected = SelectedFile();
    const QString folder = jvcnToSignFolder.Folder();
    fModel.SetEntries(jvcnToSignFolder.Stamped());
    // A pick that has left the folder gives -1, and nothing is selected.
    const int row = selected.isEmpty() ? -1 : fModel.RowOf(selected);
    if (row >= 0)
        SelectRow(row);
    // An empty list would look like a quiet day; a missing folder is not one.
    const bool missing = !Trim(folder).isEmpty() && !FolderExists(folder);
    lablMissing->setText(missing ? QStringLiteral("The to-sign folder does not exist:\n%1\n\n"
                                                  "File > Setup... chooses the folders.")
                                       .arg(folder)
                                 : QString());
    lablMissing->setVisible(missing);
    lsbxFiles->setVisible(!missing);
    // Open follows the row count, not the selection, and butnOpenClick ignores a click with
    // nothing picked.
    butnOpen->setEnabled(Count() > 0);
}

void TformDocumentstoSign::butnOpenClick() {
    const QString selected = SelectedFile();
    if (selected.isEmpty())
        return;
    const int row = fModel.RowOf(selected);
    // A package with a claim desk is opened through OpenClaimed instead of being accepted
    // directly.
    if (row >= 0 && !fModel.Entries()[row].fClaimDesk.isEmpty()) {
        OpenClaimed(fModel.Entries()[row]);
        return;
    }
    fChosen = selected;
    accept();
}

void TformDocumentstoSign::OpenClaimed(const TToSignEntry &mEntry) {
    // The claim file lies in the to-sign folder. When it cannot be parsed, the click does nothing.
    const std::optional<TClaim> claim =
        ParseClaim(IncludeTrailingPathDelimiter(jvcnToSignFolder.Folder()) + mEntry.fClaimFile);
    if (!claim)
        return;
    const QString taken = QStringLiteral("This document is being signed at %1.").arg(claim->fDesk);
    // A claim that cannot yet be taken over only informs the person and refreshes the list.
    if (!CanTakeOver(*claim, QDateTime::currentDateTime())) {
        QMessageBox::information(this, windowTitle(), taken);
        jvcnToSignFolder.Refresh();
        return;
    }
    const QString question =
        QStringLiteral("%1\n\nIt was claimed at %2, more than %3 minutes ago. Take it over and sign it at this desk? "
                       "Do so only when that desk no longer works on it.")
            .arg(taken, claim->fSince.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                 QString::number(CurrentDesk().fTakeOverMinutes));
    // No is the default answer, so Enter alone does not take a package over.
    if (QMessageBox::question(this, QStringLiteral("Take Over"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // The chosen name is the file name part of the path that TakeOverClaim returns. A thrown
        // EInkvale shows its text and refreshes the list.
        fChosen = ExtractFileName(TakeOverClaim(*claim));
    } catch (const EInkvale &e) {
        QMessageBox::warning(this, windowTitle(), e.FullText());
        jvcnToSignFolder.Refresh();
        return;
    }
    accept();
}

QString ChooseDocumentToSign(const QString &mFolder, TListSort &mSort, QWidget *mParent) {
    TformDocumentstoSign dialog(mParent);
    // The sort is applied before the folder, so the first fill already appears in the person's
    // order.
    dialog.SetSort(mSort);
    dialog.SetFolder(mFolder);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The person's column stays chosen, whether they opened a package or not.
    mSort = dialog.Sort();
    // ChosenFile, set by Open and by a takeover, wins over a row that is merely selected.
    const QString chosen = dialog.ChosenFile().isEmpty() ? dialog.SelectedFile() : dialog.ChosenFile();
    if (!accepted || chosen.isEmpty())
        return {};
    // Joins the folder and the name. On cancel, or with nothing chosen, the result is "".
    return IncludeTrailingPathDelimiter(mFolder) + chosen;
}
