#pragma once

#include "workflow/interaction/UserInteraction.h"
#include "workflow/road/ToSignFolder.h"
#include "workflow/road/ToSignList.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;
class QTreeView;

/// The to-sign folder monitor: lists the packages of the watched folder with
/// the time each was prepared and its size, and follows every package
/// created, deleted or renamed there while it is open. The list is sorted by
/// the column the person clicks (by time, oldest first, to begin with: a
/// queue). Open (the default button, so Enter opens too) and a double-click
/// accept the selected package; Open is enabled only while the list has
/// entries. Nothing is selected until the person picks an entry (the arrow
/// keys pick the first or last when none is); a picked entry stays picked
/// while the list follows the folder. A folder that does not exist is said
/// so in place of the list. Packages other desks are signing are listed
/// greyed with their desk and claim time; one claimed longer than the
/// take-over age may be taken over after a confirmation. A package still
/// being copied in is listed greyed as arriving and cannot be opened.
class TformDocumentstoSign : public QDialog {
    Q_OBJECT
public:
    explicit TformDocumentstoSign(QWidget *mParent = nullptr);

    /// Sets the watched folder (before the dialog is shown).
    void SetFolder(const QString &mFolder);
    /// The selected entry's name (its bytes kept, see FileNameFromNative,
    /// while the list shows it readably); empty when none is selected.
    QString SelectedFile() const;
    /// What Open accepted: the selected package, or the claim this desk
    /// took over. Empty until the dialog is accepted.
    const QString &ChosenFile() const { return fChosen; }
    void SetSort(const TListSort &mSort);
    TListSort Sort() const;

    /// The rows as shown: their count, a row's name as shown, picking a row.
    int Count() const;
    QString RowText(int mRow, int mColumn = TToSignListModel::tcName) const;
    void SelectRow(int mRow);

    QLabel *lablPath;
    QTreeView *lsbxFiles;
    /// Says that the folder does not exist, in place of the list.
    QLabel *lablMissing;
    /// What the listing finished by itself (a package moved to backup whose
    /// signing was cut short); hidden while there is nothing.
    QLabel *lablNotes;
    QPushButton *butnOpen;
    TToSignFolderMonitor jvcnToSignFolder;
    TToSignListModel fModel;
    /// The folder reports new names, not a package's new time or size (one
    /// copied in grows under its name): those are looked at this often.
    static constexpr int kRestampInterval = 1000;
    QTimer timrRestamp;

protected:
    void showEvent(QShowEvent *mEvent) override;
    bool eventFilter(QObject *mWatched, QEvent *mEvent) override;

private:
    QString fChosen;
    /// Open on a row another desk holds: its desk is named, or, when the
    /// claim is old enough, it may be taken over after a confirmation.
    void OpenClaimed(const TToSignEntry &mEntry);
    void jvcnToSignFolderNotifications0Change();
    void jvcnToSignFolderNoted();
    void butnOpenClick();
};

/// Shows the monitor on `mFolder` modally, sorted as `mSort` says; the
/// person's sort comes back in it. The full name of the package chosen, or
/// the empty text when the person chose none.
QString ChooseDocumentToSign(const QString &mFolder, TListSort &mSort, QWidget *mParent);
