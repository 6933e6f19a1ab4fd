#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

/// One package of a to-sign folder as the monitor lists it.
struct TToSignEntry {
    QString fName;          ///< as ListDocumentsToSign gives it (the file's bytes kept)
    QDateTime fPrepared;    ///< the file's modification time: when it was prepared
    qint64 fSize = 0;       ///< bytes
    bool fOpenable = true;  ///< false greys the row and keeps it from being opened
    bool fArriving = false; ///< still being copied in (not openable)
    /// Claimed by a desk (greyed, `fPrepared` is the claim time): the desk
    /// and the claim's file name; empty for a package free to open.
    QString fClaimDesk;
    QString fClaimFile;
    /// What the list picks the row by: the claim's file name, else the name.
    const QString &Key() const { return fClaimFile.isEmpty() ? fName : fClaimFile; }
};

/// The entries of `mNames` (packages of `mFolder`) with their time and size;
/// a name gone meanwhile is left out.
QList<TToSignEntry> ToSignEntries(const QString &mFolder, const QStringList &mNames);

/// The packages of the to-sign monitor as a table: name, time prepared and
/// size, sorted by the column the person chose (time, oldest first, until
/// they choose: a queue), ties by name. A new listing keeps the sort.
class TToSignListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { tcName, tcPrepared, tcSize, tcColumnCount };

    explicit TToSignListModel(QObject *mParent = nullptr);

    void SetEntries(QList<TToSignEntry> mEntries);
    const QList<TToSignEntry> &Entries() const { return fEntries; }
    /// Row of the package (or claim) whose Key is `mName`, -1 when not listed.
    int RowOf(const QString &mName) const;
    int SortColumn() const { return fSortColumn; }
    Qt::SortOrder SortOrder() const { return fSortOrder; }

    int rowCount(const QModelIndex &mParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &mParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &mIndex, int mRole = Qt::DisplayRole) const override;
    QVariant headerData(int mSection, Qt::Orientation mOrientation, int mRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &mIndex) const override;
    void sort(int mColumn, Qt::SortOrder mOrder = Qt::AscendingOrder) override;

    /// "1.2 MB", "340 KB", "512 bytes".
    static QString FormatSize(qint64 mBytes);

private:
    void Sort();

    QList<TToSignEntry> fEntries;
    int fSortColumn = tcPrepared;
    Qt::SortOrder fSortOrder = Qt::AscendingOrder;
};
