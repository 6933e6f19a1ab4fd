/*
 * The wizard window: it lays out a header, a scrollable input panel, a side picture and a bottom
 * button bar, and hands the building of page controls to TWizardPageBuilder while fRun, the
 * TWizardRunState, works through the script in WizardCodes. BeginRun, ClearPage, StartPage,
 * CreateObject, AfterObject, PageWaits, WaitForUser and EndRun are the form's side of a run: they
 * show the window, rebuild a page, size it and wait. WaitForUser spins a local event loop that the
 * button handlers, closeEvent and Escape end through QuitWait once the run has an answer or
 * result. The change handlers copy each control's state into its TWizObject (ObjValue, and
 * ObjMisc1 for item lists) and re-enable Next from RequiredMet. fNeededHeight, set by PageWaits
 * and reset by ClearPage, is what FitPanel sizes the panel from.
 */
#include "ui/FormEasyWizard.h"

#include "ui/EasyWizComps.h"
#include "ui/FormSearchDisplay.h"
#include "ui/WizardPageBuilder.h"
#include "wizard/FileAutoFind.h"
#include "util/FileUtils.h"
#include "util/StringUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The script the constructor loads: each line starting with an asterisk opens an object, and the
// Key=Value lines after it set that object's properties.
const char *kSampleScript[] = {
    "*FORM",
    "Name=SampleForm",
    "Caption=Sample Wizard",
    "Desc=Replace this script with your own.",
    "*COMBO",
    "Name=cmbSample",
    "Caption=Choose one",
    "Selections=One`nl`Two`nl`Three",
    "*LABEL",
    "Caption=A wizard runs one page of questions at a time.",
    "*BUTTON",
    "Name=btnSample",
    "Caption=Press Me",
    "Required=0",
    "*CUSTOM",
    "Name=edtSample",
    "Caption=Ask the host",
    "BtnCaption=Ask...",
    "Required=0",
};

// Gives one item per line, each ending in CRLF including the last, so items "A" and "B" give
// "A\r\nB\r\n"; this is the ObjMisc1 form of a combo's items.
QString ItemsText(const QComboBox *mCombo) {
    QString text;
    for (int i = 0; i < mCombo->count(); ++i)
        text += mCombo->itemText(i) + QStringLiteral("\r\n");
    return text;
}

// Same layout as ItemsText, for a list widget's rows.
QString ListText(const QListWidget *mList) {
    QString text;
    for (int i = 0; i < mList->count(); ++i)
        text += mList->item(i)->text() + QStringLiteral("\r\n");
    return text;
}

// The address a link label opens: its text when that is one, else the first
// http(s) address in it. Only web addresses are ever opened.
QUrl LinkTarget(const QString &mText) {
    // The trimmed text is first tried whole, and it is kept only when it parses strictly with an
    // http or https scheme.
    QUrl url(Trim(mText), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
        url = QUrl();
        for (const QString &word : mText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const QString lower = word.toLower();
            if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://"))) {
                url = QUrl(word, QUrl::StrictMode);
                break;
            }
        }
    }
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}

QPixmap BuiltInSidePicture() {
    // Drawn at 100 by 375; fImagLeft scales its contents, so the picture is stretched to whatever
    // size the side panel has.
    QPixmap pixmap(100, 375);
    QPainter p(&pixmap);
    QLinearGradient g(0, 0, 0, 375);
    g.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
    g.setColorAt(1, QColor(0x9D, 0xC3, 0xE6));
    p.fillRect(pixmap.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 150), 3));
    p.drawLine(22, 300, 78, 244); // a pen stroke over a signing line
    p.drawLine(18, 318, 82, 318);
    return pixmap;
}

} // namespace

// fRun is given this form twice; the window flags keep only the title bar, so there is no close
// box, and closeEvent still turns a system close into Cancel.
TFormEasyWizard::TFormEasyWizard(QWidget *mParent) : QWidget(mParent, Qt::Window), fRun(this, this) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Wizard"));
    setObjectName(QStringLiteral("FormEasyWizard"));
    QFont windowFont(QStringLiteral("Segoe UI"));
    // Every size goes through Scaled, so this 13 px font becomes 20 px on a 144 dpi screen.
    windowFont.setPixelSize(Scaled(13));
    setFont(windowFont);

    fLablHeader = new QLabel(QStringLiteral("Starting Wizard..."), this);
    fLablHeader->setObjectName(QStringLiteral("LablHeader"));
    QFont headerFont = windowFont;
    headerFont.setPixelSize(Scaled(16));
    headerFont.setBold(true);
    fLablHeader->setFont(headerFont);
    fLablHeader->setTextFormat(Qt::PlainText);
    fLablHeader->setStyleSheet(QStringLiteral("color: black;"));

    fScrlInput = new QScrollArea(this);
    fScrlInput->setObjectName(QStringLiteral("ScrlInput"));
    fScrlInput->setFrameShape(QFrame::NoFrame);
    // The scroll area does not size its widget: FitPanel sets the panel's width and height itself.
    fScrlInput->setWidgetResizable(false);
    fScrlInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fScrlInput->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fPanlInput = new QWidget(this);
    fPanlInput->setObjectName(QStringLiteral("PanlInput"));
    fPanlInput->setFocusPolicy(Qt::StrongFocus); // the run parks the focus here between pages
    fLablDesc = new QLabel(QStringLiteral("Please while Starting the Wizard..."), fPanlInput);
    fLablDesc->setObjectName(QStringLiteral("LablDesc"));
    fLablDesc->setWordWrap(true);
    fLablDesc->setTextFormat(Qt::PlainText);
    fLablDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fScrlInput->setWidget(fPanlInput);

    fPanlLeft = new QWidget(this);
    fPanlLeft->setObjectName(QStringLiteral("PanlLeft"));
    fImagLeft = new QLabel(fPanlLeft);
    fImagLeft->setObjectName(QStringLiteral("ImagLeft"));
    fImagLeft->setScaledContents(true);
    fImagLeft->setPixmap(BuiltInSidePicture());

    fPanlBottomTab = new QWidget(this);
    fPanlBottomTab->setObjectName(QStringLiteral("PanlBottomTab"));
    QFont buttonFont = windowFont;
    buttonFont.setPixelSize(Scaled(11));
    fButtCancel = new QPushButton(QStringLiteral("&Cancel"), fPanlBottomTab);
    fButtCancel->setObjectName(QStringLiteral("ButtCancel"));
    fButtBack = new QPushButton(QStringLiteral("<< &Previous"), fPanlBottomTab);
    fButtBack->setObjectName(QStringLiteral("_BACK"));
    fButtNext = new QPushButton(QStringLiteral("&Next >>"), fPanlBottomTab);
    fButtNext->setObjectName(QStringLiteral("_NEXT"));
    for (QPushButton *b : {fButtCancel, fButtBack, fButtNext})
        b->setFont(buttonFont);
    // Next is the default button; keyPressEvent also routes Enter to it when no other push button
    // has focus.
    fButtNext->setDefault(true);
    // Both stay disabled until a page reports what it allows through PageWaits.
    fButtBack->setEnabled(false);
    fButtNext->setEnabled(false);
    // Cancel and Back first tell the run, then QuitWait ends the wait only if the run now holds an
    // escape or a result.
    connect(fButtCancel, &QPushButton::clicked, this, [this] {
        fRun.CancelClick();
        QuitWait();
    });
    connect(fButtBack, &QPushButton::clicked, this, [this] {
        fRun.BackClick();
        QuitWait();
    });
    // Next is handled like a script BUTTON: ButtonClick looks up the object attached to it, which
    // ClearPage drops again between pages.
    connect(fButtNext, &QPushButton::clicked, this, [this] { ButtonClick(fButtNext); });

    // The builder places controls on fPanlInput, reports their changes back to this form as
    // IWizardPageEvents, and scales its pixel sizes with the same Scaled.
    fBuilder =
        std::make_unique<TWizardPageBuilder>(this, fPanlInput, fRun, static_cast<IWizardPageEvents &>(*this), fButtBack,
                                             fButtNext, [this](int mPixels) { return Scaled(mPixels); });

    setMinimumSize(Scaled(630), Scaled(350));
    resize(Scaled(817), Scaled(431));
    // The sample lines are appended, so WizardCodes begins with this script.
    for (const char *line : kSampleScript)
        fRun.WizardCodes << QString::fromLatin1(line);
}

// Returns the top-left corner for a window of mSize inside mArea: centred when mBeside is empty,
// else 8 px to the right of mBeside when it fits, else 8 px to its left, else centred. With area
// 0,0 1920x1080, beside 100,100 800x600 and size 817x431, the right side starts at 908 and ends at
// 1725, which fits, giving (908, 100).
QPoint WizardPlace(const QRect &mArea, const QRect &mBeside, const QSize &mSize) {
    const QPoint middle(mArea.x() + (mArea.width() - mSize.width()) / 2,
                        mArea.y() + (mArea.height() - mSize.height()) / 2);
    if (mBeside.isEmpty())
        return middle;
    constexpr int kGap = 8;
    const int areaEnd = mArea.x() + mArea.width();
    // The top follows mBeside but is clamped so the window stays inside the area vertically; a
    // window taller than the area gets the area's top.
    const int top =
        std::clamp(mBeside.y(), mArea.y(), std::max(mArea.y(), mArea.y() + mArea.height() - mSize.height()));
    if (mBeside.x() + mBeside.width() + kGap + mSize.width() <= areaEnd)
        return {mBeside.x() + mBeside.width() + kGap, top};
    if (mBeside.x() - kGap - mSize.width() >= mArea.x())
        return {mBeside.x() - kGap - mSize.width(), top};
    return middle;
}

TFormEasyWizard::~TFormEasyWizard() {
    // Override cursors stack application-wide, so a form destroyed while busy must pop the one
    // SetBusy pushed.
    if (fBusy)
        QApplication::restoreOverrideCursor();
    ClearPage();
}

// Multiplies by the screen's logical dpi over 96, rounded: at 120 dpi, 100 becomes 125. It falls
// back to the primary screen, then to 96 dpi when there is no screen.
int TFormEasyWizard::Scaled(int mPixels) const {
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return qRound(mPixels * dpi / 96.0);
}

void TFormEasyWizard::resizeEvent(QResizeEvent *) {
    const int w = width(), h = height();
    // Read before FitPanel changes it, so the builder is told only when the panel width really
    // changed.
    const int oldPanelWidth = fPanlInput->width();
    // The header and the scroll area start right of the 100 px side panel; the scroll area leaves
    // 84 px for the header and the button bar, and each size is clamped at 0.
    fLablHeader->setGeometry(Scaled(112), Scaled(4), std::max(0, w - Scaled(120)), Scaled(22));
    fScrlInput->setGeometry(Scaled(108), Scaled(32), std::max(0, w - Scaled(116)), std::max(0, h - Scaled(84)));
    FitPanel();
    // Laid out after FitPanel because its width depends on the panel's new width, and its height
    // on the wrapped text at that width.
    fLablDesc->setGeometry(Scaled(3), Scaled(4), std::max(0, fPanlInput->width() - Scaled(10)),
                           std::max(Scaled(21), fLablDesc->heightForWidth(fPanlInput->width() - Scaled(10))));
    fPanlLeft->setGeometry(Scaled(5), Scaled(6), Scaled(100), std::max(0, h - Scaled(56)));
    fImagLeft->setGeometry(0, 0, fPanlLeft->width(), fPanlLeft->height());
    fPanlBottomTab->setGeometry(0, h - Scaled(46), w, Scaled(46));
    fButtCancel->setGeometry(Scaled(8), Scaled(15), Scaled(75), Scaled(25));
    // Back and Next are anchored to the right edge, Cancel to the left.
    fButtBack->setGeometry(w - Scaled(163), Scaled(15), Scaled(75), Scaled(25));
    fButtNext->setGeometry(w - Scaled(83), Scaled(15), Scaled(75), Scaled(25));
    // Full-width page controls follow the right edge.
    if (oldPanelWidth != fPanlInput->width())
        fBuilder->FollowPanelWidth();
}

// The panel is at least as tall as the visible area and as tall as the page needs; with an area
// 300 high and a need of 450, it is 450 high and narrower by the scroll bar's width.
void TFormEasyWizard::FitPanel() {
    const int shown = fScrlInput->height();
    // A page taller than the area shows a scroll bar, which takes its width.
    const bool scrolls = fNeededHeight > shown;
    const int bar = scrolls ? fScrlInput->verticalScrollBar()->sizeHint().width() : 0;
    fPanlInput->resize(std::max(0, fScrlInput->width() - bar), std::max(shown, fNeededHeight));
}

// ------------------------------------------------------------------ run

bool TFormEasyWizard::Execute() {
    // Runs the whole script through fRun and returns its result.
    return fRun.Execute();
}

void TFormEasyWizard::BeginRun() {
    fRunning = true;
    // Remembered so EndRun can give the activation back.
    fActiveBefore = QApplication::activeWindow();
    setWindowModality(Qt::ApplicationModal);
    RefreshFormStayOnTop();
    // The form fits the screen it opens on (its page scrolls when it must),
    // and opens beside the window it asks for when there is room, so the
    // page being filled stays in sight.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // The screen of the owner's window, else this form's own screen, else the primary screen.
    const QScreen *s = owner && owner->screen() ? owner->screen() : screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (s) {
        const QRect area = s->availableGeometry();
        // The window only shrinks to fit the available area here; PageWaits grows it later.
        resize(std::min(width(), area.width()), std::min(height(), area.height()));
        // An explicit Beside rectangle wins; without one, the owner's frame is used; with neither,
        // the form is centred.
        move(WizardPlace(area, Beside.isEmpty() && owner ? owner->frameGeometry() : Beside, size()));
    }
    show();
    raise();
    activateWindow();
}

void TFormEasyWizard::EndRun() {
    // The stay-on-top flag and the modality are dropped so a hidden form keeps neither between
    // runs.
    fRunning = false;
    hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    setWindowModality(Qt::NonModal);
    if (fActiveBefore)
        fActiveBefore->activateWindow();
}

void TFormEasyWizard::RefreshFormStayOnTop() {
    // Nothing is done when the flag already matches fAlwaysOnTop, so a visible window is not
    // hidden and re-shown for nothing.
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (onTop == fAlwaysOnTop)
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, fAlwaysOnTop);
    if (visible)
        show(); // changing the flags hides a window
}

void TFormEasyWizard::SetBusy(bool mBusy) {
    // The guard keeps each setOverrideCursor paired with exactly one restoreOverrideCursor.
    if (mBusy == fBusy)
        return;
    fBusy = mBusy;
    if (mBusy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormEasyWizard::ResetLayout() {
    fBuilder->ResetLayout();
}

void TFormEasyWizard::ClearPage() {
    // A page starts with no height need, empty texts and Next enabled under its usual caption,
    // before the builder removes the old controls.
    fNeededHeight = 0;
    fLablHeader->clear();
    fLablDesc->clear();
    fButtNext->setEnabled(true);
    fButtNext->setText(QStringLiteral("&Next >>"));
    // A BUTTON object named _NEXT or _BACK serves only the page it is on.
    for (int i = 0; i < fRun.Container().Count(); ++i) {
        // Clearing AttachedCmp keeps an object from an earlier page from staying tied to the
        // shared buttons.
        TWizObject *obj = fRun.Container().Object(i);
        if (obj->AttachedCmp == fButtNext || obj->AttachedCmp == fButtBack)
            obj->AttachedCmp = nullptr;
    }
    // Focus on a control about to be removed is moved to the panel first, which takes focus
    // because of its StrongFocus policy.
    if (QWidget *focus = QApplication::focusWidget(); focus && fPanlInput->isAncestorOf(focus))
        fPanlInput->setFocus();
    fBuilder->Clear();
}

void TFormEasyWizard::StartPage(const TWizObject &, const QString &mHeader, const QString &mDesc) {
    fLablHeader->setText(mHeader);
    fLablDesc->setText(mDesc);
    // The description is wrapped to the panel width, at least 21 scaled pixels tall, and the
    // builder places the first control 6 px below it.
    const int w = std::max(0, fPanlInput->width() - Scaled(10));
    fLablDesc->setGeometry(Scaled(3), Scaled(4), w, std::max(Scaled(21), fLablDesc->heightForWidth(w)));
    fBuilder->StartBelow(fLablDesc->height() + Scaled(6));
}

void TFormEasyWizard::AfterObject(TWizObject *mObj) {
    // Focus is left alone when it already sits on a page control other than the bare panel;
    // otherwise the new object's control takes it, unless it is a radio button or takes no focus.
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && focus != fPanlInput)
        return;
    auto *w = qobject_cast<QWidget *>(mObj->AttachedCmp.data());
    if (w && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QRadioButton *>(w) && fPanlInput->isAncestorOf(w))
        w->setFocus();
}

void TFormEasyWizard::SetNextCaption(const QString &mCaption) {
    fButtNext->setText(mCaption);
}

void TFormEasyWizard::PageWaits(bool mBack, bool mNext) {
    // A page taller than the panel grows the window (within the screen), so
    // no input is hidden below the buttons.
    const int needed = fBuilder->RunningHeight() + Scaled(4);
    // Stored for FitPanel, which resizeEvent also calls.
    fNeededHeight = needed;
    if (needed > fScrlInput->height()) {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        // Without a screen the area is made tall enough that the growth is not capped.
        const QRect area = s ? s->availableGeometry() : QRect(0, 0, width(), height() + needed);
        // The window grows by the shortfall, capped at the area's height: a window 431 high with a
        // 347 high scroll area and a page needing 500 becomes 584 high.
        const int newHeight = std::min(height() + needed - fScrlInput->height(), area.height());
        resize(width(), newHeight);
        // A window whose bottom would pass the area's bottom is moved up, but not above the area's
        // top.
        if (y() + newHeight > area.bottom())
            move(x(), std::max(area.top(), area.bottom() - newHeight));
    }
    // What the screen cannot hold scrolls.
    FitPanel();
    fButtBack->setEnabled(mBack);
    fButtNext->setEnabled(mNext);
    // Once the page is complete, the first focusable control on the panel that is not a radio
    // button gets focus.
    for (const auto &c : fBuilder->Controls())
        if (c && c->parentWidget() == fPanlInput && c->focusPolicy() != Qt::NoFocus &&
            !qobject_cast<QRadioButton *>(c.data())) {
            c->setFocus();
            break;
        }
    if (OnPageShown) {
        // A copy of the callback is queued with a zero-delay timer, so it runs from the event loop
        // once this method has returned, while the run is waiting.
        auto shown = OnPageShown;
        QTimer::singleShot(0, this, [this, shown] { shown(this); });
    }
}

void TFormEasyWizard::WaitForUser(TWizardRunState &mRun) {
    // There is nothing to wait for when the run already has an escape or a result; otherwise the
    // nested loop runs until QuitWait stops it.
    if (mRun.UserEsc() != ueIDLE || mRun.Result() != wrNone)
        return;
    QEventLoop loop;
    // fWaitLoop points at the stack loop only while it runs.
    fWaitLoop = &loop;
    loop.exec();
    fWaitLoop = nullptr;
}

void TFormEasyWizard::QuitWait() {
    // A click that leaves the run idle and without a result keeps the loop waiting.
    if (fWaitLoop && (fRun.UserEsc() != ueIDLE || fRun.Result() != wrNone))
        fWaitLoop->quit();
}

void TFormEasyWizard::ShowMessage(const QString &mText, bool mError) {
    QMessageBox box(mError ? QMessageBox::Critical : QMessageBox::NoIcon, windowTitle(), mText, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.exec();
}

void TFormEasyWizard::closeEvent(QCloseEvent *mEvent) {
    if (!fRunning) {
        mEvent->accept();
        return;
    }
    // No close box: a close request from the system is the Cancel button.
    mEvent->ignore();
    fRun.CancelClick();
    QuitWait();
}

void TFormEasyWizard::keyPressEvent(QKeyEvent *mEvent) {
    // Enter clicks the focused push button inside this form when it is enabled, else Next when
    // that is enabled; the key is consumed either way.
    if (mEvent->key() == Qt::Key_Return || mEvent->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget()); button && isAncestorOf(button)) {
            if (button->isEnabled())
                button->click();
        } else if (fButtNext->isEnabled()) {
            fButtNext->click();
        }
        mEvent->accept();
        return;
    }
    // Escape acts as Cancel only during a run; otherwise it goes to the base handler.
    if (mEvent->key() == Qt::Key_Escape && fRunning) {
        fButtCancel->click();
        mEvent->accept();
        return;
    }
    QWidget::keyPressEvent(mEvent);
}

bool TFormEasyWizard::ObjectMet(const TWizObject *mObj) {
    QObject *control = mObj->AttachedCmp.data();
    if (mObj->ObjType == woEdit || mObj->ObjType == woCustom) {
        // For edits and custom inputs, a masked edit counts as filled only when its trimmed text
        // is non-empty; an unmasked edit counts with any text, spaces included.
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            if (!edit->inputMask().isEmpty() && Trim(edit->text()).isEmpty())
                return false;
            return !edit->text().isEmpty();
        }
    }
    // A check list counts as filled when at least one item is checked; every other control is
    // judged by ValueMet.
    if (auto *list = qobject_cast<QListWidget *>(control); list && list->property(kWizCheckListProperty).toBool()) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                return true;
        return false;
    }
    return TWizardRunState::ValueMet(mObj);
}

bool TFormEasyWizard::PasswordsMatch() {
    // False as soon as one password control reports a mismatch; true when none does or the page
    // has none.
    for (const auto &c : fBuilder->Controls())
        if (auto *p = qobject_cast<TEasyWizPassword *>(c.data()); p && !p->PasswordMatch())
            return false;
    return true;
}

std::vector<QWidget *> TFormEasyWizard::PageControls() const {
    std::vector<QWidget *> controls;
    // Entries whose widget no longer exists are skipped.
    for (const auto &c : fBuilder->Controls())
        if (c)
            controls.push_back(c.data());
    return controls;
}

bool TFormEasyWizard::CreateObject(TWizObject *mObjInfo) {
    return fBuilder->CreateObject(mObjInfo);
}

// ------------------------------------------------------------------ change handlers

void TFormEasyWizard::UpdateNext() {
    // Outside a run the Next button is left as it is.
    if (fRunning)
        fButtNext->setEnabled(fRun.RequiredMet());
}

void TFormEasyWizard::InputChange(QObject *mControl) {
    if (TWizObject *obj = fRun.Container().FindWizObj(mControl)) {
        // A memo's text is split into lines, a trailing empty line is dropped, and each line is
        // followed by kWizLineBreak: "a\nb\n" becomes "a", break, "b", break.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(mControl)) {
            QStringList lines = memo->toPlainText().split(u'\n');
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            QString text;
            for (const QString &line : lines)
                text += line + kWizLineBreak;
            obj->ObjValue = text;
        } else if (auto *combo = qobject_cast<QComboBox *>(mControl)) {
            obj->ObjValue = combo->currentText();
        } else if (auto *edit = qobject_cast<QLineEdit *>(mControl)) {
            // A script EDIT object's answer goes through WizMaskedAnswer with its ObjMisc2; a
            // custom input takes the raw text.
            obj->ObjValue = obj->ObjType == woEdit ? WizMaskedAnswer(obj->ObjMisc2, edit->displayText(), edit->text())
                                                   : edit->text();
        } else if (auto *path = qobject_cast<TEasyWizPathEdit *>(mControl)) {
            obj->ObjValue = path->Text();
        } else if (auto *picker = qobject_cast<QDateTimeEdit *>(mControl);
                   picker && picker->property(kWizShownProperty).isValid()) {
            // Enter re-reads the shown text (dropping the milliseconds of the
            // current time, for one): that is no change by the user.
            if (picker->text() != picker->property(kWizShownProperty).toString()) {
                // The marker is cleared after the first real change, so later changes fall through
                // to the plain date or time branches below.
                picker->setProperty(kWizShownProperty, QVariant());
                obj->ObjValue = qobject_cast<QDateEdit *>(picker)
                                    ? QLocale().toString(picker->date(), WizShortDateFormat())
                                    : QLocale().toString(picker->time(), WizLongTimeFormat());
            }
        } else if (auto *date = qobject_cast<QDateEdit *>(mControl)) {
            obj->ObjValue = QLocale().toString(date->date(), WizShortDateFormat());
        } else if (auto *time = qobject_cast<QTimeEdit *>(mControl)) {
            obj->ObjValue = QLocale().toString(time->time(), WizLongTimeFormat());
        } else if (auto *pwd = qobject_cast<TEasyWizPassword *>(mControl)) {
            // A password only becomes the value once the control reports its requirements met;
            // before that the value is empty.
            obj->ObjValue = pwd->MetRequired() ? pwd->Password() : QString();
        }
    }
    UpdateNext();
}

void TFormEasyWizard::CheckBoxClick(QCheckBox *mBox) {
    if (TWizObject *obj = fRun.Container().FindWizObj(mBox)) {
        obj->ObjValue = mBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        // A group number above 0 makes checkboxes exclusive: checking one unchecks the others in
        // that group and sets their values to "0". Unchecking touches nothing else, and group 0
        // boxes are independent.
        const int group = mBox->property(kWizGroupProperty).toInt();
        if (mBox->isChecked() && group > 0)
            for (const auto &c : fBuilder->Controls()) {
                auto *other = qobject_cast<QCheckBox *>(c.data());
                if (!other || other == mBox || other->property(kWizGroupProperty).toInt() != group)
                    continue;
                other->setChecked(false);
                if (TWizObject *o = fRun.Container().FindWizObj(other))
                    o->ObjValue = QStringLiteral("0");
            }
    }
    UpdateNext();
}

void TFormEasyWizard::RadioClick(QObject *mControl) {
    for (const auto &c : fBuilder->Controls()) {
        TWizObject *obj = c ? fRun.Container().FindWizObj(c.data()) : nullptr;
        if (!obj)
            continue;
        // The clicked control takes "1" or "0" from its checked state, and every other radio
        // object on the page takes "0".
        if (c.data() == mControl)
            obj->ObjValue =
                static_cast<QRadioButton *>(c.data())->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        else if (obj->ObjType == woRadio)
            obj->ObjValue = QStringLiteral("0");
    }
    UpdateNext();
}

void TFormEasyWizard::ListClick(QObject *mControl) {
    if (TWizObject *obj = fRun.Container().FindWizObj(mControl)) {
        auto *enList = qobject_cast<TEasyWizEnList *>(mControl);
        QListWidget *list = enList ? enList->ListBox() : qobject_cast<QListWidget *>(mControl);
        if (list) {
            // The value changes only when the current item is also selected; it is then copied
            // into the attached edit, path edit or editable combo.
            if (QListWidgetItem *item = list->currentItem(); item && item->isSelected()) {
                obj->ObjValue = item->text();
                if (enList && enList->AttachComp()) {
                    QWidget *attached = enList->AttachComp();
                    if (auto *e = qobject_cast<QLineEdit *>(attached))
                        e->setText(obj->ObjValue);
                    else if (auto *p = qobject_cast<TEasyWizPathEdit *>(attached))
                        p->SetText(obj->ObjValue);
                    else if (auto *c = qobject_cast<QComboBox *>(attached); c && c->isEditable())
                        c->setEditText(obj->ObjValue);
                }
            }
            // The list's rows are written to ObjMisc1 and the object is marked visited even when
            // nothing was selected.
            obj->ObjMisc1 = ListText(list);
        }
        obj->Visited = true;
    }
    UpdateNext();
}

void TFormEasyWizard::CheckListClick(QObject *mControl) {
    auto *list = qobject_cast<QListWidget *>(mControl);
    if (TWizObject *obj = fRun.Container().FindWizObj(mControl); obj && list) {
        QString text;
        // The checked items are joined with kWizLineBreak, and the whole is trimmed.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                text += list->item(i)->text() + kWizLineBreak;
        obj->ObjValue = Trim(text);
    }
    UpdateNext();
}

void TFormEasyWizard::ComboExit(QObject *mCombo) {
    auto *combo = qobject_cast<QComboBox *>(mCombo);
    TWizObject *obj = fRun.Container().FindWizObj(mCombo);
    if (!combo || !obj)
        return;
    // Typed text that is empty after trimming, or already present under a case-insensitive
    // compare, adds nothing.
    const QString t = Trim(combo->currentText());
    if (t.isEmpty())
        return;
    for (int i = 0; i < combo->count(); ++i)
        if (SameText(combo->itemText(i), t))
            return;
    const QString text = combo->currentText();
    int at = combo->count();
    // In a sorted combo the text goes before the first item that compares greater in upper case,
    // else at the end: with "Apple" and "Cherry", " banana " is inserted as "banana" at index 1.
    if (combo->property(kWizSortedProperty).toBool())
        for (int i = 0; i < combo->count(); ++i)
            if (AsciiUpper(t) < AsciiUpper(combo->itemText(i))) {
                at = i;
                break;
            }
    // Signals are blocked so the insertion fires no change handlers, and the untrimmed typed text
    // is put back in the edit.
    const QSignalBlocker block(combo);
    combo->insertItem(at, t);
    combo->setEditText(text);
    obj->ObjMisc1 = ItemsText(combo);
}

bool TFormEasyWizard::ComboKeyDown(QObject *mCombo) {
    auto *combo = qobject_cast<QComboBox *>(mCombo);
    TWizObject *obj = fRun.Container().FindWizObj(mCombo);
    // Delete only acts while the popup is open on a highlighted row; returning false lets the key
    // reach the control.
    if (!combo || !obj || !combo->view()->isVisible())
        return false;
    const int row = combo->view()->currentIndex().row();
    if (row < 0)
        return false;
    const QString text = combo->currentText();
    {
        const QSignalBlocker block(combo);
        combo->removeItem(row);
        combo->setEditText(text);
    }
    // The item now at the same row, if any, becomes the highlighted one, so repeated presses
    // delete downwards.
    if (row < combo->count())
        combo->view()->setCurrentIndex(combo->model()->index(row, 0));
    obj->ObjMisc1 = ItemsText(combo);
    return true;
}

void TFormEasyWizard::EnListAdd(TEasyWizEnList *mList, QString &mStr) {
    // mStr is filled from the attached control; a file path is unquoted with ExtractQuoted, and
    // any other attached kind leaves mStr as it was.
    QWidget *attached = mList->AttachComp();
    if (auto *path = qobject_cast<TEasyWizPathEdit *>(attached))
        mStr =
            path->Kind() == TEasyWizPathEdit::pkFile ? ExtractQuoted(path->Text(), QStringLiteral("\"")) : path->Text();
    else if (auto *combo = qobject_cast<QComboBox *>(attached))
        mStr = combo->currentText();
    else if (auto *edit = qobject_cast<QLineEdit *>(attached))
        mStr = edit->text();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(attached))
        mStr = memo->toPlainText();
}

void TFormEasyWizard::LabelClick(QLabel *mLabel) {
    // Only labels marked with kWizLinkProperty open anything, and only a valid web address from
    // LinkTarget.
    if (!mLabel->property(kWizLinkProperty).toBool())
        return;
    const QUrl url = LinkTarget(mLabel->text());
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void TFormEasyWizard::BeforeDialog() {
    // A stay-on-top window could cover the dialog about to open, so the flag is dropped, and the
    // window is shown again because changing flags hides it.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
    }
}

void TFormEasyWizard::AfterDialog() {
    // Puts the stay-on-top state back as fAlwaysOnTop says.
    RefreshFormStayOnTop();
}

void TFormEasyWizard::ButtonClick(QObject *mControl) {
    // FindWizObj may find no object for the control; the run is called with whatever it returns.
    fRun.ButtonClick(fRun.Container().FindWizObj(mControl));
    QuitWait();
}

void TFormEasyWizard::SideButtonClick(TEasyWizButton *mButton) {
    QWidget *attached = mButton->AttachComp();
    if (auto *path = qobject_cast<TEasyWizPathEdit *>(attached)) {
        // For a path edit, a search starts only when the text names a file that does not exist and
        // no search is already running; it looks for the bare file name.
        const QString text = Trim(path->Text());
        if (text.isEmpty() || FileExists(ExtractQuoted(text, QStringLiteral("\""))) || fSearching)
            return;
        BeforeDialog();
        QString found;
        if (AutoFindFile(ExtractFileName(text), found, false))
            path->SetText(found);
        RefreshFormStayOnTop();
        return;
    }
    auto *edit = qobject_cast<QLineEdit *>(attached);
    TWizObject *obj = edit ? fRun.Container().FindWizObj(edit) : nullptr;
    // For a line edit, the host's OnEventButton is asked only when the side button has no
    // OnClickName; it gets the object's name, or the widget's name, and the trimmed text, and
    // whatever value it leaves is written back to the edit.
    if (!edit || !mButton->OnClickName().isEmpty() || !fRun.OnEventButton)
        return;
    BeforeDialog();
    QString value = Trim(edit->text());
    int result = 1;
    fRun.OnEventButton(this, obj ? obj->ObjName : edit->objectName(), value, result);
    RefreshFormStayOnTop();
    edit->setText(value);
}

bool TFormEasyWizard::eventFilter(QObject *mWatched, QEvent *mEvent) {
    // A release on a link label is consumed after opening its address.
    if (mEvent->type() == QEvent::MouseButtonRelease && mWatched->property(kWizLinkProperty).toBool()) {
        LabelClick(static_cast<QLabel *>(mWatched));
        return true;
    }
    // A combo losing focus other than to its own popup gets its typed text added; the event still
    // goes on to the combo.
    if (mEvent->type() == QEvent::FocusOut && qobject_cast<QComboBox *>(mWatched) &&
        static_cast<QFocusEvent *>(mEvent)->reason() != Qt::PopupFocusReason) {
        ComboExit(mWatched);
        return false;
    }
    // Delete on a widget carrying kWizComboProperty lets ComboKeyDown decide whether the key is
    // consumed.
    if (mEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(mEvent)->key() == Qt::Key_Delete) {
        if (QObject *combo = mWatched->property(kWizComboProperty).value<QObject *>())
            return ComboKeyDown(combo);
    }
    return QWidget::eventFilter(mWatched, mEvent);
}

bool TFormEasyWizard::AutoFindFile(const QString &mFileName, QString &mFoundPath, bool mAsk) {
    // mFoundPath holds the bare name unless a match is found; with mAsk, a No answer ends before
    // any search.
    mFoundPath = mFileName;
    if (mAsk && QMessageBox::question(this, windowTitle(), QStringLiteral("Would you like wizard to look for it?"),
                                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    const QList<TDriveEntry> drives = DrivesOverride ? DrivesOverride() : ListDrives();
    // fSearching stops SideButtonClick from starting a second search while processEvents lets
    // clicks through.
    fSearching = true;
    TFormSearchDisplay display(this);
    display.move(geometry().center() - QPoint(display.width() / 2, display.height() / 2));
    if (OnSearchShown)
        OnSearchShown(&display);
    display.show();
    QApplication::processEvents();
    TFileSearch search;
    // Mount points are skipped so a drive mounted inside another is not searched twice; each
    // drive's own root is taken out of the skip set only while that drive is searched.
    search.Skip = MountPoints();
    // Called for each folder: it shows the folder, keeps the display responsive and returns false
    // once Cancel is pressed.
    search.OnProgress = [&display](const QString &folder) {
        display.ShowFolder(folder);
        QApplication::processEvents();
        return !display.CancelPressed();
    };
    QString s;
    bool found = false;
    for (const TDriveEntry &drive : drives) {
        // Only fixed and remote drives are searched, in the order listed, stopping at the first
        // match or at Cancel.
        if (drive.fType != dtFixed && drive.fType != dtRemote)
            continue;
        search.Skip.remove(drive.fRoot);
        s = search.SearchFiles(drive.fRoot, mFileName);
        search.Skip.insert(drive.fRoot);
        if (!s.isEmpty() || display.CancelPressed()) {
            if (!display.CancelPressed()) {
                mFoundPath = s;
                found = true;
            }
            break;
        }
    }
    display.hide();
    fSearching = false;
    // When nothing was found, including after Cancel, a not-found message is shown and false is
    // returned.
    if (!found) {
        QMessageBox::critical(this, windowTitle(), QStringLiteral("Wizard is unable to find ") + mFileName + u'!');
        return false;
    }
    return true;
}
