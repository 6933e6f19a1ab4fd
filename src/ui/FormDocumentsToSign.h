#pragma once

#include "workflow/road/ToSignFolder.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

/// The to-sign folder monitor: lists the packages of the watched folder and
/// follows every package created, deleted or renamed there while it is open.
/// Open (the default button, so Enter opens too) and a double-click accept
/// the selected package; Open is enabled only while the list has entries.
/// Nothing is selected until the person picks an entry (the arrow keys pick
/// the first or last when none is); a picked entry stays picked while the
/// list follows the folder.
class TformDocumentstoSign : public QDialog {
    Q_OBJECT
public:
    explicit TformDocumentstoSign(QWidget *mParent = nullptr);

    /// Sets the watched folder (before the dialog is shown).
    void SetFolder(const QString &mFolder);
    /// The selected entry's name (its bytes kept, see FileNameFromNative,
    /// while the list shows it readably); empty when none is selected.
    QString SelectedFile() const;

    QLabel *lablPath;
    QListWidget *lsbxFiles;
    /// What the listing finished by itself (a package moved to backup whose
    /// signing was cut short); hidden while there is nothing.
    QLabel *lablNotes;
    QPushButton *butnOpen;
    TToSignFolderMonitor jvcnToSignFolder;

protected:
    void showEvent(QShowEvent *mEvent) override;
    bool eventFilter(QObject *mWatched, QEvent *mEvent) override;

private:
    void jvcnToSignFolderNotifications0Change();
    void jvcnToSignFolderNoted();
    void butnOpenClick();
};

/// Shows the monitor on `mFolder` modally. The full name of the package
/// chosen, or the empty text when the person chose none.
QString ChooseDocumentToSign(const QString &mFolder, QWidget *mParent);
