#pragma once

// The small window shown while auto-find walks the disks: the folder being
// searched and a Cancel button. It lives for one search.

#include <QWidget>

class QLabel;
class QPushButton;

class TFormSearchDisplay : public QWidget {
    Q_OBJECT
public:
    /// `mOwner`: the wizard window; the search window stays usable while the
    /// owner is application-modal.
    explicit TFormSearchDisplay(QWidget *mOwner);

    QPushButton *CancelBtn() const { return fCancelBtn; }
    QLabel *LablDisplay() const { return fLablDisplay; }
    /// True once Cancel was pressed (the button's tag of 1).
    bool CancelPressed() const { return fCancelTag == 1; }
    /// Shows the folder being searched, elided in the middle to fit.
    void ShowFolder(const QString &mFolder);

protected:
    void closeEvent(QCloseEvent *) override;

private:
    void CancelBtnClick();

    QPushButton *fCancelBtn;
    QLabel *fLablDisplay;
    QLabel *fImage1;
    int fCancelTag = 0;
};
