/*
 * Stamps to-sign package names with their file time and size, and shows them as a three-column
 * table model. SetEntries replaces the whole list and sorts it by the column and order last chosen
 * (time ascending until sort is called). sort() records the rows views hold by their Key,
 * re-sorts, and moves those indexes to the rows their entries landed on. Display text, grey colour
 * and selectability come from an entry's claim, arriving and openable flags.
 */
#include "workflow/road/ToSignList.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

#include <sys/stat.h>

QList<TToSignEntry> ToSignEntries(const QString &mFolder, const QStringList &mNames) {
    QList<TToSignEntry> entries;
    const QString folder = IncludeTrailingPathDelimiter(mFolder);
    for (const QString &name : mNames) {
        // By the name's own bytes, as the listing read it.
        struct stat st {};
        // stat follows links; a name that vanished between the listing and this call is skipped.
        if (stat(NativeFileName(folder + name).constData(), &st) != 0)
            continue;
        TToSignEntry e;
        e.fName = name;
        // For example, tv_nsec 123456789 adds 123 ms, and anything below a millisecond is dropped.
        e.fPrepared = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
        e.fSize = st.st_size;
        entries << e;
    }
    return entries;
}

TToSignListModel::TToSignListModel(QObject *mParent) : QAbstractTableModel(mParent) {}

void TToSignListModel::SetEntries(QList<TToSignEntry> mEntries) {
    // A reset rather than per-row signals, because the list is replaced whole; sorting inside the
    // reset keeps the chosen column for the new listing.
    beginResetModel();
    fEntries = std::move(mEntries);
    Sort();
    endResetModel();
}

int TToSignListModel::RowOf(const QString &mName) const {
    // This is a linear search returning the first match. A claim is found by its claim file name,
    // not by its package name.
    for (qsizetype i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].Key() == mName)
            return int(i);
    return -1;
}

int TToSignListModel::rowCount(const QModelIndex &mParent) const {
    // A flat table: a valid parent has no children.
    return mParent.isValid() ? 0 : int(fEntries.size());
}

int TToSignListModel::columnCount(const QModelIndex &mParent) const {
    return mParent.isValid() ? 0 : tcColumnCount;
}

// Half a kilobyte and up rounds up: 1536 gives "2 KB", 1535 gives "1 KB", and 1048575 gives "1024
// KB".
QString TToSignListModel::FormatSize(qint64 mBytes) {
    if (mBytes < 1024)
        return QStringLiteral("%1 bytes").arg(mBytes);
    if (mBytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((mBytes + 512) / 1024);
    return QStringLiteral("%1 MB").arg(QString::number(double(mBytes) / (1024.0 * 1024.0), 'f', 1));
}

QVariant TToSignListModel::data(const QModelIndex &mIndex, int mRole) const {
    if (!mIndex.isValid() || mIndex.row() >= fEntries.size())
        return {};
    const TToSignEntry &e = fEntries[mIndex.row()];
    switch (mRole) {
    case Qt::DisplayRole:
        switch (mIndex.column()) {
        case tcName:
            // A claim's text takes precedence over arriving.
            if (!e.fClaimDesk.isEmpty())
                return QStringLiteral("%1 (being signed at %2)").arg(ReadableFileName(e.fName), e.fClaimDesk);
            if (e.fArriving)
                return QStringLiteral("%1 (arriving)").arg(ReadableFileName(e.fName));
            return ReadableFileName(e.fName);
        case tcPrepared:
            return e.fPrepared.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case tcSize:
            return FormatSize(e.fSize);
        default:
            return {};
        }
    case Qt::UserRole:
        return e.Key();
    case Qt::TextAlignmentRole:
        return mIndex.column() == tcSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ForegroundRole:
        // Rows show in the default colour only when openable, not arriving and unclaimed; all
        // others are grey.
        return e.fOpenable && !e.fArriving && e.fClaimDesk.isEmpty() ? QVariant()
                                                                     : QVariant(QBrush(QColor(0x80, 0x80, 0x80)));
    default:
        return {};
    }
}

QVariant TToSignListModel::headerData(int mSection, Qt::Orientation mOrientation, int mRole) const {
    if (mOrientation != Qt::Horizontal || mRole != Qt::DisplayRole)
        return {};
    switch (mSection) {
    case tcName:
        return QStringLiteral("Name");
    case tcPrepared:
        return QStringLiteral("Prepared");
    case tcSize:
        return QStringLiteral("Size");
    default:
        return {};
    }
}

Qt::ItemFlags TToSignListModel::flags(const QModelIndex &mIndex) const {
    if (!mIndex.isValid() || mIndex.row() >= fEntries.size())
        return Qt::NoItemFlags;
    // A claimed row can be picked: an old claim may be taken over.
    const TToSignEntry &e = fEntries[mIndex.row()];
    // A row that is not openable, or still arriving, can be neither selected nor used.
    return e.fOpenable && !e.fArriving ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void TToSignListModel::sort(int mColumn, Qt::SortOrder mOrder) {
    // A column out of range leaves the current sort unchanged.
    if (mColumn < 0 || mColumn >= tcColumnCount)
        return;
    Q_EMIT layoutAboutToBeChanged();
    // The selection follows its package to the row it sorts to.
    const QModelIndexList before = persistentIndexList();
    // Keys are taken before sorting; an index past the end gets an empty key.
    QStringList names;
    for (const QModelIndex &i : before)
        names << (i.row() < fEntries.size() ? fEntries[i.row()].Key() : QString());
    fSortColumn = mColumn;
    fSortOrder = mOrder;
    Sort();
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = RowOf(names[i]);
        // A key not found after sorting maps to an invalid index, which drops that selection.
        after << (row >= 0 ? index(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

void TToSignListModel::Sort() {
    // Byte order of the names, never the locale's: the order is the same on
    // every desk.
    const auto byName = [](const TToSignEntry &a, const TToSignEntry &b) { return a.fName < b.fName; };
    // Equal times or sizes fall back to name order, so the result does not depend on the listing's
    // order.
    const auto less = [&](const TToSignEntry &a, const TToSignEntry &b) {
        switch (fSortColumn) {
        case tcPrepared:
            return a.fPrepared != b.fPrepared ? a.fPrepared < b.fPrepared : byName(a, b);
        case tcSize:
            return a.fSize != b.fSize ? a.fSize < b.fSize : byName(a, b);
        default:
            return byName(a, b);
        }
    };
    std::stable_sort(fEntries.begin(), fEntries.end(), [&](const TToSignEntry &a, const TToSignEntry &b) {
        // Descending swaps the arguments of the same ordering; only entries equal in name (and
        // time or size) keep their incoming order through stable_sort.
        return fSortOrder == Qt::AscendingOrder ? less(a, b) : less(b, a);
    });
}
