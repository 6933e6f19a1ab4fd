#include "ui/FormDocumentsToSign.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kClientSize(491, 438);
constexpr int kItemHeight = 20;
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

    lsbxFiles = new QListWidget(this);
    lsbxFiles->setObjectName(QStringLiteral("lsbxFiles"));
    lsbxFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lsbxFiles->setUniformItemSizes(true);
    lsbxFiles->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(kItemHeight));
    column->addWidget(lsbxFiles, 1);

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
    butnOpen->setEnabled(false);
    buttons->addWidget(butnOpen);
    column->addLayout(buttons);

    connect(butnOpen, &QPushButton::clicked, this, &TformDocumentstoSign::butnOpenClick);
    // A double-click is a click on Open (lsbxFilesDblClick).
    connect(lsbxFiles, &QListWidget::itemDoubleClicked, this, &TformDocumentstoSign::butnOpenClick);
    connect(&jvcnToSignFolder, &TToSignFolderMonitor::EntriesChanged, this,
            &TformDocumentstoSign::jvcnToSignFolderNotifications0Change);
    connect(&jvcnToSignFolder, &TToSignFolderMonitor::Noted, this, &TformDocumentstoSign::jvcnToSignFolderNoted);
    lsbxFiles->installEventFilter(this);
    lsbxFiles->setFocus();
}

bool TformDocumentstoSign::eventFilter(QObject *mWatched, QEvent *mEvent) {
    // The list's focus marks an entry without picking it; the first arrow
    // key then picks the first (Down) or last (Up) entry rather than moving
    // past it.
    if (mWatched == lsbxFiles && mEvent->type() == QEvent::KeyPress && SelectedFile().isEmpty() &&
        lsbxFiles->count() > 0) {
        const int key = static_cast<QKeyEvent *>(mEvent)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            lsbxFiles->setCurrentRow(key == Qt::Key_Down ? 0 : lsbxFiles->count() - 1);
            return true;
        }
    }
    return QDialog::eventFilter(mWatched, mEvent);
}

void TformDocumentstoSign::SetFolder(const QString &mFolder) {
    jvcnToSignFolder.SetFolder(mFolder);
    jvcnToSignFolderNotifications0Change();
    jvcnToSignFolderNoted();
}

QString TformDocumentstoSign::SelectedFile() const {
    const QListWidgetItem *item = lsbxFiles->currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void TformDocumentstoSign::jvcnToSignFolderNoted() {
    lablNotes->setText(jvcnToSignFolder.Notes().join(u'\n'));
    lablNotes->setVisible(!jvcnToSignFolder.Notes().isEmpty());
}

void TformDocumentstoSign::showEvent(QShowEvent *mEvent) {
    QDialog::showEvent(mEvent);
    jvcnToSignFolder.Refresh();
    jvcnToSignFolderNotifications0Change();
    lablPath->setText(jvcnToSignFolder.Folder());
    lsbxFiles->setFocus();
}

void TformDocumentstoSign::jvcnToSignFolderNotifications0Change() {
    // The selection follows the package, not the row: others come and go.
    // Nothing is picked for the person, so Enter opens only what they chose.
    const QString selected = SelectedFile();
    lsbxFiles->clear();
    for (const QString &entry : jvcnToSignFolder.Entries()) {
        auto *item = new QListWidgetItem(ReadableFileName(entry), lsbxFiles);
        item->setData(Qt::UserRole, entry);
    }
    const int row = selected.isEmpty() ? -1 : int(jvcnToSignFolder.Entries().indexOf(selected));
    if (row >= 0)
        lsbxFiles->setCurrentRow(row);
    butnOpen->setEnabled(lsbxFiles->count() > 0);
}

void TformDocumentstoSign::butnOpenClick() {
    if (!SelectedFile().isEmpty())
        accept();
}

QString ChooseDocumentToSign(const QString &mFolder, QWidget *mParent) {
    TformDocumentstoSign dialog(mParent);
    dialog.SetFolder(mFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedFile().isEmpty())
        return {};
    return IncludeTrailingPathDelimiter(mFolder) + dialog.SelectedFile();
}
