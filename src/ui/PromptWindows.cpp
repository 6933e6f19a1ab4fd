/*
 * Builds the program's three small windows and the functions that drive them. The wait window is
 * one borderless TFormWait held in gFormWait: ShowWait creates and paints it, WaitProgress updates
 * its label and bar and pumps events at a throttled rate, OfferWaitCancel adds a Cancel button,
 * and HideWait deletes it. The cancel flag lives on the window, so it ends with it. ShowPrompt
 * runs a TformPrompt modally and writes its checkbox back into the caller's flag, and TformAbout
 * paints its picture in code.
 */
#include "ui/PromptWindows.h"

#include "ui/AppSetup.h"

#include "Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QPointer>
#include <QProgressBar>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

// Centres on the parent's top-level window only while that is visible, else on the screen's free
// area, and on a fixed 1024 by 768 rectangle when the window has no screen. It reads the window's
// width and height, so the size must be set before the call, as each caller here does through
// setFixedSize.
void CentreOn(QWidget *mWindow, QWidget *mParent) {
    QWidget *anchor = mParent ? mParent->window() : nullptr;
    const QRect area = anchor && anchor->isVisible()
                           ? anchor->frameGeometry()
                           : (mWindow->screen() ? mWindow->screen()->availableGeometry() : QRect(0, 0, 1024, 768));
    mWindow->move(area.center() - QPoint(mWindow->width() / 2, mWindow->height() / 2));
}

/// The borderless wait window; at most one exists. Work that reports its
/// progress gets a bar, and work that can stop a Cancel button; the label
/// moves up to make room for them.
class TFormWait : public QWidget {
public:
    // Parented to the caller's top-level window rather than the widget itself, as a tool window
    // kept above it; the wait cursor covers the whole window except the Cancel button, which sets
    // its own arrow cursor.
    explicit TFormWait(QWidget *mParent)
        : QWidget(mParent ? mParent->window() : nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setFixedSize(358, 110);
        setCursor(Qt::WaitCursor);
        setAutoFillBackground(true);
        auto *image = new QLabel(this);
        image->setGeometry(12, 14, 32, 32);
        image->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
        LablWait = new QLabel(QStringLiteral("Wait while processing..."), this);
        LablWait->setGeometry(46, 22, 297, 57);
        LablWait->setAlignment(Qt::AlignCenter);
        LablWait->setWordWrap(true);
        QFont f = LablWait->font();
        f.setBold(true);
        LablWait->setFont(f);
        ProgWait = new QProgressBar(this);
        ProgWait->setObjectName(QStringLiteral("ProgWait"));
        ProgWait->setGeometry(46, 58, 297, 12);
        ProgWait->setTextVisible(false);
        ProgWait->hide();
        ButtCancel = new QPushButton(QStringLiteral("Cancel"), this);
        ButtCancel->setObjectName(QStringLiteral("ButtCancel"));
        ButtCancel->setGeometry(258, 76, 85, 26);
        ButtCancel->setCursor(Qt::ArrowCursor);
        ButtCancel->hide();
        connect(ButtCancel, &QPushButton::clicked, this, [this] { RequestCancel(); });
    }
    QLabel *LablWait;
    QProgressBar *ProgWait;
    QPushButton *ButtCancel;
    // Set by RequestCancel and read by WaitProgress and WaitCancelRequested; no code here clears
    // it, so a cancel lasts as long as this window does.
    bool fCancelRequested = false;
    QElapsedTimer fSinceRefresh;

    void OfferCancel() {
        ButtCancel->show();
        // Nothing else may run while the work waits for a press: the window
        // takes every input until it closes.
        setWindowModality(Qt::ApplicationModal);
        // A visible window takes a new modality only after being hidden and shown again, so it is
        // cycled here; a window not yet shown gets it when first shown.
        if (isVisible()) {
            hide();
            show();
        }
        ButtCancel->setFocus();
        LayOut();
    }
    // With mTotal 0 or less the bar hides. Otherwise mDone is clamped to 0..mTotal first: mDone
    // 3,000,000,000 of 6,000,000,000 gives 500, and a negative mDone gives 0.
    void ShowCount(qint64 mDone, qint64 mTotal) {
        if (mTotal <= 0) {
            ProgWait->hide();
        } else {
            // The bar counts in thousandths, so byte counts above 2^31 fit.
            constexpr int cSteps = 1000;
            ProgWait->setRange(0, cSteps);
            ProgWait->setValue(int(std::clamp<qint64>(mDone, 0, mTotal) * cSteps / mTotal));
            ProgWait->show();
        }
        LayOut();
    }

protected:
    // The window has no frame, so a one-pixel border is drawn instead; the rect is shrunk by one
    // so its right and bottom edges land inside the widget.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void keyPressEvent(QKeyEvent *mEvent) override {
        if (mEvent->key() == Qt::Key_Escape && ButtCancel->isVisible())
            RequestCancel();
        else
            QWidget::keyPressEvent(mEvent);
    }

private:
    // Disabling the button makes a second press do nothing, and WaitProgress stops replacing the
    // label once the flag is set, so "Cancelling..." stays shown.
    void RequestCancel() {
        fCancelRequested = true;
        ButtCancel->setEnabled(false);
        LablWait->setText(QStringLiteral("Cancelling..."));
    }
    // With a bar or button shown the label moves up and shortens to leave their rows free; with
    // neither it returns to its first, centred place.
    void LayOut() {
        const bool extras = ButtCancel->isVisible() || ProgWait->isVisible();
        LablWait->setGeometry(extras ? QRect(46, 8, 297, 46) : QRect(46, 22, 297, 57));
    }
};

// QPointer turns null by itself when the window is deleted, including on close since ShowWait sets
// WA_DeleteOnClose; each function below checks it before use.
QPointer<TFormWait> gFormWait;

} // namespace

TformPrompt::TformPrompt(QWidget *mParent) : QDialog(mParent) {
    setWindowTitle(QStringLiteral("Prompt"));
    setFixedSize(493, 231);
    lablDescription = new QLabel(this);
    lablDescription->setGeometry(16, 16, 459, 163);
    lablDescription->setWordWrap(true);
    lablDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(13);
    lablDescription->setFont(f);
    chbxDontshowthisagain = new QCheckBox(QStringLiteral("Don't show this again"), this);
    chbxDontshowthisagain->setGeometry(16, 192, 260, 24);
    butnOk = new QPushButton(QStringLiteral("Ok"), this);
    butnOk->setGeometry(392, 188, 85, 30);
    butnOk->setDefault(true);
    connect(butnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowPrompt(const QString &mText, bool &mShowFlag, QWidget *mParent) {
    if (!mShowFlag)
        return;
    TformPrompt prompt(mParent);
    prompt.chbxDontshowthisagain->setChecked(false);
    prompt.lablDescription->setText(mText);
    CentreOn(&prompt, mParent);
    prompt.butnOk->setFocus();
    prompt.exec();
    // Written back however the dialog closed, Escape included, so a ticked box switches the prompt
    // off even without Ok.
    mShowFlag = !prompt.chbxDontshowthisagain->isChecked();
}

void ShowWait(const QString &mText, QWidget *mParent) {
    if (!gFormWait) {
        gFormWait = new TFormWait(mParent);
        gFormWait->setAttribute(Qt::WA_DeleteOnClose);
        CentreOn(gFormWait, mParent);
    }
    if (!mText.isEmpty())
        gFormWait->LablWait->setText(mText);
    gFormWait->show();
    gFormWait->raise();
    // repaint paints at once, and processing events without user input lets the window appear
    // before the caller's long work starts, while no click can run other code meanwhile.
    gFormWait->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HideWait() {
    if (!gFormWait)
        return;
    // The pointer is cleared before hiding and deleting, so code reached while the window hides
    // already finds no wait window.
    TFormWait *wait = gFormWait;
    gFormWait = nullptr;
    wait->hide();
    delete wait;
}

QString WaitText() {
    return gFormWait ? gFormWait->LablWait->text() : QString();
}

void OfferWaitCancel() {
    if (gFormWait)
        gFormWait->OfferCancel();
}

bool WaitProgress(const QString &mText, qint64 mDone, qint64 mTotal, int mRefreshMs) {
    if (!gFormWait)
        return true;
    TFormWait *wait = gFormWait;
    // With mRefreshMs 200, a call 50 ms after the last refresh returns the cancel state without
    // touching text, bar or events; only a call 200 ms or more later repaints and pumps events.
    if (wait->fSinceRefresh.isValid() && wait->fSinceRefresh.elapsed() < mRefreshMs)
        return !wait->fCancelRequested;
    wait->fSinceRefresh.start();
    if (!wait->fCancelRequested && !mText.isEmpty())
        wait->LablWait->setText(mText);
    wait->ShowCount(mDone, mTotal);
    wait->repaint();
    // Input reaches only the wait window (modal while it offers Cancel);
    // without a Cancel button the person's input waits for the work's end.
    QApplication::processEvents(wait->ButtCancel->isVisible() ? QEventLoop::AllEvents
                                                              : QEventLoop::ExcludeUserInputEvents);
    // Reads gFormWait again rather than the local pointer: the events just processed may have
    // closed and deleted the window, and then true is returned.
    return !(gFormWait && gFormWait->fCancelRequested);
}

bool WaitCancelRequested() {
    return gFormWait && gFormWait->fCancelRequested;
}

TformAbout::TformAbout(QWidget *mParent) : QDialog(mParent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("About Inkvale"));
    setFixedSize(593, 459);
    lablVersion = new QLabel(this);
    lablVersion->setGeometry(104, 296, 385, 21);
    lablVersion->setAlignment(Qt::AlignCenter);
    SetTextColour(lablVersion, Qt::white);
    lablVersion->setText(QStringLiteral(INKVALE_VERSION_TEXT));
    butnOk = new QPushButton(QStringLiteral("Ok"), this);
    butnOk->setGeometry(256, 384, 91, 33);
    butnOk->setDefault(true);
    connect(butnOk, &QPushButton::clicked, this, &QDialog::accept);
    CentreOn(this, mParent);
}

void TformAbout::paintEvent(QPaintEvent *) {
    // The background picture: drawn, so no image file has to travel with the program.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x4C, 0x84, 0xFF));
    sky.setColorAt(1, QColor(0x1B, 0x2F, 0x6B));
    p.fillRect(rect(), sky);

    // A sheet of paper with a signature line and a pen stroke.
    const QRect sheet(214, 46, 165, 200);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // Drawn 6 px lower and to the right in translucent black before the white sheet, so it shows
    // as a shadow.
    p.drawRect(sheet.translated(6, 6));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(0xB0, 0xB8, 0xC8), 3));
    for (int i = 0; i < 5; ++i)
        p.drawLine(sheet.left() + 18, sheet.top() + 30 + i * 22, sheet.right() - 18 - (i == 4 ? 50 : 0),
                   sheet.top() + 30 + i * 22);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    p.drawLine(sheet.left() + 18, sheet.bottom() - 30, sheet.right() - 18, sheet.bottom() - 30);
    QPainterPath stroke;
    stroke.moveTo(sheet.left() + 24, sheet.bottom() - 38);
    stroke.cubicTo(sheet.left() + 50, sheet.bottom() - 80, sheet.left() + 70, sheet.bottom() - 10, sheet.left() + 95,
                   sheet.bottom() - 50);
    stroke.cubicTo(sheet.left() + 110, sheet.bottom() - 70, sheet.left() + 120, sheet.bottom() - 30, sheet.right() - 22,
                   sheet.bottom() - 45);
    p.setPen(QPen(QColor(0x1B, 0x2F, 0x9B), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stroke);

    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 250, width(), 46), Qt::AlignCenter, QStringLiteral("Inkvale"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(13);
    p.setFont(small);
    p.drawText(QRect(0, 322, width(), 40), Qt::AlignCenter,
               QStringLiteral("Scanned forms, filled in and signed at the counter\nBrenwick"));
}
