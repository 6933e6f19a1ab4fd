/*
 * Shows, in a small tool window, the folder a search is in, and records a Cancel request as a tag
 * that the searching code reads through CancelPressed. Pressing Cancel and trying to close the
 * window both set the tag; the window does not close on request.
 */
#include "ui/FormSearchDisplay.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

// The customise and title hints alone ask for a title bar without close or minimise buttons.
TFormSearchDisplay::TFormSearchDisplay(QWidget *mOwner)
    : QWidget(mOwner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Wait While Searching..."));
    setFixedSize(420, 110);
    fImage1 = new QLabel(this);
    fImage1->setObjectName(QStringLiteral("Image1"));
    fImage1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    fImage1->setGeometry(12, 14, 32, 32);
    fLablDisplay = new QLabel(this);
    fLablDisplay->setObjectName(QStringLiteral("LablDisplay"));
    fLablDisplay->setTextFormat(Qt::PlainText);
    fLablDisplay->setGeometry(56, 14, 352, 36);
    fLablDisplay->setWordWrap(false);
    fCancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    fCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    fCancelBtn->setGeometry(172, 68, 75, 27);
    connect(fCancelBtn, &QPushButton::clicked, this, &TFormSearchDisplay::CancelBtnClick);
}

void TFormSearchDisplay::CancelBtnClick() {
    fCancelTag = 1;
}

void TFormSearchDisplay::ShowFolder(const QString &mFolder) {
    // Long paths are shortened in the middle to the label's width; repaint paints at once instead
    // of waiting for the event loop.
    fLablDisplay->setText(fLablDisplay->fontMetrics().elidedText(mFolder, Qt::ElideMiddle, fLablDisplay->width()));
    fLablDisplay->repaint();
}

void TFormSearchDisplay::closeEvent(QCloseEvent *mEvent) {
    // Closing the window while it searches is pressing Cancel.
    CancelBtnClick();
    mEvent->ignore();
}
