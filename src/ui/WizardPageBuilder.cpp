/*
 * Turns each script object of a wizard page into a Qt control on the input panel and stacks the
 * controls from top to bottom. CreateObject picks the control for the object's kind and, for input
 * kinds, first puts a caption above it through MakeCaption. It then names the control, loads the
 * object's value and connects its signals to IWizardPageEvents after that value is set, so the
 * first value is not reported as a change; a CHECK box that starts checked is the one case
 * reported on purpose. Placement shares fRunningHeight and fRunningCol: full-row controls go below
 * the last one, while spanning ones fill a left half and then a right half. Each control it
 * creates goes through AddToPage, so Clear frees it and FollowPanelWidth can stretch it.
 */
#include "ui/WizardPageBuilder.h"

#include "ui/EasyWizComps.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "wizard/NameValueLines.h"
#include "wizard/WizardRunState.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Halves round to the even number, so 701 / 2 gives 350.
int HalfEven(double mValue) {
    return int(std::nearbyint(mValue));
}

QStringList LinesOf(const QString &mText) {
    return SplitScriptLines(mText);
}

} // namespace

QString WizShortDateFormat() {
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // Every "yy" is widened unless a "yyyy" is already there: "dd.MM.yy" becomes "dd.MM.yyyy", and
    // "yyyy-MM-dd" stays as it is.
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}

QString WizLongTimeFormat() {
    QString f = QLocale().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    // Drops every unquoted 't', the time zone letter of Qt formats, and copies text inside single
    // quotes whole, quote marks included. "HH:mm:ss t" gives "HH:mm:ss ", which Trim turns into
    // "HH:mm:ss"; "h 'at' t" keeps the quoted "at".
    for (QChar c : f) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return Trim(out);
}

TWizardPageBuilder::TWizardPageBuilder(QWidget *mWindow, QWidget *mPanel, TWizardRunState &mRun,
                                       IWizardPageEvents &mEvents, QPushButton *mBack, QPushButton *mNext,
                                       std::function<int(int)> mScaled)
    : fWindow(mWindow), fPanel(mPanel), fRun(mRun), fEvents(mEvents), fButtBack(mBack), fButtNext(mNext),
      fScaled(std::move(mScaled)) {}

void TWizardPageBuilder::ResetLayout() {
    // This is the top margin of a page without a description, and the column goes back to the left
    // so a half row left open earlier is forgotten.
    fRunningHeight = Scaled(5);
    fRunningCol = 0;
}

void TWizardPageBuilder::StartBelow(int mTop) {
    fRunningHeight = mTop;
}

void TWizardPageBuilder::Clear() {
    // QPointer reads null for a control that was already deleted, and deleting null does nothing,
    // so such entries are skipped. The window's _BACK and _NEXT buttons never enter this list, so
    // they survive.
    for (auto &c : fCompList)
        delete c.data();
    fCompList.clear();
    fFirstFocus = true;
}

void TWizardPageBuilder::FollowPanelWidth() {
    // Only controls that recorded a right gap are stretched: full rows from PlaceControl, edits,
    // list-like controls, buttons and passwords. Half-row controls have no gap and keep their
    // width. With a panel 600 wide, a control at x 4 with gap 1 becomes 595 wide, and the width
    // never goes below 0.
    for (const auto &c : fCompList)
        if (c && c->property(kWizRightGapProperty).isValid())
            c->resize(std::max(0, fPanel->width() - c->property(kWizRightGapProperty).toInt() - c->x()), c->height());
}

void TWizardPageBuilder::AddToPage(QWidget *mControl) {
    // The control stays hidden until its creator has placed it and shows it. It is stored as a
    // QPointer, so Controls and Clear see a freed control as null.
    mControl->hide();
    mControl->setParent(fPanel);
    fCompList.emplace_back(mControl);
}

// Searches all descendants of the window, not only the panel, and returns the first match, or null
// when none matches.
QWidget *TWizardPageBuilder::FindNamed(const QString &mName) const {
    // Control names are compared without case, as script names are.
    for (QWidget *w : fWindow->findChildren<QWidget *>())
        if (SameText(w->objectName(), mName))
            return w;
    return nullptr;
}

// Only PlaceEdit passes mMakeUnique, which it does for single-line edits, custom inputs and path
// inputs; every other kind throws on a taken name. A taken name gets "_" and a random number below
// 999999999 appended, so "City" may become "City_48213". ObjName is changed too, so the script
// sees the new name. An empty name skips the duplicate check.
void TWizardPageBuilder::NameControl(QWidget *mControl, TWizObject *mObj, bool mMakeUnique) {
    QString name = mObj->ObjName;
    if (!IsControlName(name))
        throw EInkvale(QStringLiteral("\"%1\" is not a valid control name").arg(name));
    if (!name.isEmpty() && FindNamed(name)) {
        if (!mMakeUnique)
            throw EInkvale(QStringLiteral("A control named %1 already exists").arg(name));
        name += u'_' + QString::number(QRandomGenerator::global()->bounded(999999999));
        mObj->ObjName = name;
    }
    mControl->setObjectName(name);
}

// Only the first control to call this after construction or Clear gets the focus; later callers
// leave the focus where it is.
void TWizardPageBuilder::TakeFirstFocus(QWidget *mControl) {
    if (!fFirstFocus)
        return;
    mControl->setFocus();
    fFirstFocus = false;
}

// Closes a half row opened by a left-half control that did not advance the height, so the next
// control starts below it. It does nothing when no half row is open.
void TWizardPageBuilder::CloseHalfRow(QWidget *mControl) {
    if (fRunningCol > 0) {
        // At least the height of the half-row control, so nothing overlaps it.
        fRunningHeight += std::max(mControl->height(), fHalfRowHeight);
        fRunningCol = 0;
    }
}

// mHeight is the step down, or the control's own height when it is 0. mAdvance lets a left-half
// control move the height at once, as captions do. Check boxes, radios, combos and pickers pass
// false, so a right-half control can share their line.
void TWizardPageBuilder::PlaceControl(QWidget *mControl, const TWizObject *mObj, int mIndent, int mHeight,
                                      bool mAdvance) {
    const int pw = PanelWidth();
    const int step = mHeight > 0 ? mHeight : mControl->height();
    // With a panel 701 wide at 96 DPI, half is 350: a left half sits at x 4 and a right half at x
    // 354, both 345 wide.
    const int half = HalfEven(pw / 2.0);
    if (!mObj->ObjSpan) {
        CloseHalfRow(mControl);
        // A full row is indented by mIndent on both sides, plus 4 on the left and 1 on the right.
        // The recorded right gap of mIndent + 1 is what FollowPanelWidth keeps.
        mControl->setGeometry(mIndent + Scaled(4), fRunningHeight, pw - 2 * mIndent - Scaled(5), mControl->height());
        mControl->setProperty(kWizRightGapProperty, pw - mControl->x() - mControl->width());
        fRunningHeight += step;
    } else if (fRunningCol == 0) {
        mControl->setGeometry(Scaled(4), fRunningHeight, half - Scaled(5), mControl->height());
        // Remembered so that CloseHalfRow can step past this control if nothing fills the right
        // half.
        fHalfRowHeight = mControl->height();
        if (mAdvance)
            fRunningHeight += step;
        fRunningCol = 1;
    } else {
        // fRunningCol is 1 here, so the left edge is the middle of the panel plus 4.
        mControl->setGeometry(HalfEven(pw / 2.0 * fRunningCol) + Scaled(4), fRunningHeight, half - Scaled(5),
                              mControl->height());
        fRunningHeight += step;
        fRunningCol = 0;
    }
}

QLabel *TWizardPageBuilder::MakeCaption(TWizObject *mObj) {
    auto *label = new QLabel;
    AddToPage(label);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A caption of "-" shows as a blank line; any other caption has the run's variables expanded
    // first.
    const QString text =
        mObj->ObjCaption == QStringLiteral("-") ? QStringLiteral(" ") : fRun.ExpandVars(mObj->ObjCaption);
    label->setText(text);
    const QString lower = text.toLower();
    // A caption containing a web address anywhere, in any letter case, is drawn as a link, and the
    // window's event filter receives its events.
    if (lower.contains(QStringLiteral("http://")) || lower.contains(QStringLiteral("https://"))) {
        QFont f = label->font();
        f.setUnderline(true);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: blue;"));
        label->setCursor(Qt::PointingHandCursor);
        label->setProperty(kWizLinkProperty, true);
        label->installEventFilter(fWindow);
    }
    const int w = PanelWidth() - Scaled(5);
    // The label wraps at the full width but is at least one line high, even when the text is
    // blank.
    label->resize(w, std::max(label->heightForWidth(w), label->fontMetrics().height()));
    // The step is the label height plus 2, and captions advance even when they sit in a left half,
    // so the control that follows starts under the caption.
    PlaceControl(label, mObj, 0, label->height() + 2, true);
    if (mObj->ObjSpan) // a half-width caption wraps at its own width
        label->resize(label->width(), std::max(label->heightForWidth(label->width()), label->height()));
    // Captions never leave a half row open: after a half-width caption, the next control starts
    // again at the left in a new row.
    fRunningCol = 0;
    label->show();
    return label;
}

// Full-row placement for single-line inputs: the height comes from the size hint, with 2 added as
// spacing, and the right gap is 1. The name is made unique instead of being refused.
void TWizardPageBuilder::PlaceEdit(QWidget *mControl, TWizObject *mObj) {
    AddToPage(mControl);
    NameControl(mControl, mObj, true);
    const int h = mControl->sizeHint().height();
    mControl->setGeometry(Scaled(4), fRunningHeight, PanelWidth() - Scaled(5), h);
    mControl->setProperty(kWizRightGapProperty, Scaled(1));
    fRunningHeight += h + 2;
    mControl->show();
    TakeFirstFocus(mControl);
}

void TWizardPageBuilder::SizeListControl(QWidget *mControl, const TWizObject *mObj) {
    // The height is the object's Height scaled, or 144 by default, cut down to the room left in
    // the panel less 2. With a panel 400 high and a running height of 300, 144 would end at 444,
    // so the control gets 98.
    int h = mObj->ObjHeight > 0 ? Scaled(mObj->ObjHeight) : Scaled(144);
    if (fPanel->height() < fRunningHeight + h)
        h = fPanel->height() - fRunningHeight - 2;
    // A full panel leaves a sliver rather than a control of no height.
    h = std::max(h, mControl->fontMetrics().height() + 8);
    // The caller adds this height to fRunningHeight.
    mControl->setGeometry(Scaled(4), fRunningHeight, PanelWidth() - Scaled(5), h);
    mControl->setProperty(kWizRightGapProperty, Scaled(1));
}

TEasyWizButton *TWizardPageBuilder::AddSideButton(TWizObject *mObj, const QString &mCaption,
                                                  const QString &mClickName) {
    // A small 100 by 23 button under the input. SetAttachComp gives it the object's control, which
    // the callers set beforehand, and both callers pass an empty click name.
    auto *button = new TEasyWizButton(mCaption);
    AddToPage(button);
    QFont f = button->font();
    f.setPointSize(8);
    button->setFont(f);
    button->SetAttachComp(qobject_cast<QWidget *>(mObj->AttachedCmp.data()));
    button->SetOnClickName(mClickName);
    QObject::connect(button, &QPushButton::clicked, button, [this, button] { fEvents.SideButtonClick(button); });
    button->setGeometry(Scaled(4), fRunningHeight, Scaled(100), Scaled(23));
    fRunningHeight += button->height() + 2;
    button->show();
    return button;
}

QStringList TWizardPageBuilder::SelectionLines(TWizObject *mObj, const QString &mLines) {
    // The run's OnReadSelection hook, when it is set, may rewrite the raw choice text for this
    // control's name before it is split into lines.
    QString lines = mLines;
    if (fRun.OnReadSelection)
        fRun.OnReadSelection(fWindow, mObj->ObjName, lines);
    return LinesOf(lines);
}

bool TWizardPageBuilder::CreateObject(TWizObject *mObjInfo) {
    // Each case returns true once it has made or reused a control and set AttachedCmp; kinds that
    // show nothing return false.
    TWizObject *obj = mObjInfo;
    switch (obj->ObjType) {
    case woLabel: {
        if (SameText(obj->ObjName, QStringLiteral("_BACK")) || SameText(obj->ObjName, QStringLiteral("_NEXT")))
            return false;
        QLabel *label = MakeCaption(obj);
        obj->AttachedCmp = label;
        return true;
    }
    case woButt: {
        // _BACK and _NEXT reuse the window's own navigation buttons: only their caption changes,
        // nothing is added to the page and no handler is connected here.
        if (SameText(obj->ObjName, QStringLiteral("_BACK")) || SameText(obj->ObjName, QStringLiteral("_NEXT"))) {
            QPushButton *button = SameText(obj->ObjName, QStringLiteral("_BACK")) ? fButtBack : fButtNext;
            obj->AttachedCmp = button;
            button->setText(obj->ObjCaption);
            return true;
        }
        // Other buttons must have a unique name. They sit 50 in from each side, are 29 high and
        // always take a full row.
        auto *button = new QPushButton(obj->ObjCaption);
        AddToPage(button);
        NameControl(button, obj, false);
        obj->AttachedCmp = button;
        QObject::connect(button, &QPushButton::clicked, button, [this, button] { fEvents.ButtonClick(button); });
        CloseHalfRow(button);
        button->setGeometry(Scaled(50), fRunningHeight, PanelWidth() - Scaled(100), Scaled(29));
        button->setProperty(kWizRightGapProperty, Scaled(50));
        fRunningHeight += Scaled(29);
        button->show();
        return true;
    }
    case woEdit: {
        MakeCaption(obj);
        auto *edit = new QLineEdit;
        edit->setText(obj->ObjValue);
        edit->setReadOnly(obj->ObjReadOnly);
        // Misc1 "1" hides the typed text and draws it with '#' through WizPasswordStyle. Misc2 is
        // the script's edit mask, turned into a Qt input mask.
        if (obj->ObjMisc1 == QStringLiteral("1")) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setStyle(WizPasswordStyle(u'#'));
        }
        edit->setInputMask(WizEditMaskToInputMask(obj->ObjMisc2));
        // PlaceEdit adds the edit to the page, so a taken name is renamed here rather than
        // refused.
        PlaceEdit(edit, obj);
        obj->AttachedCmp = edit;
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this, edit] { fEvents.InputChange(edit); });
        return true;
    }
    case woCheck: {
        auto *box = new QCheckBox(obj->ObjCaption);
        AddToPage(box);
        NameControl(box, obj, false);
        obj->AttachedCmp = box;
        // Misc1 is the group number, read with 0 as the fallback.
        box->setProperty(kWizGroupProperty, WizReadInt(obj->ObjMisc1, 0));
        box->resize(box->sizeHint().width(), box->sizeHint().height());
        // setChecked emits no clicked signal, so a box that starts checked is reported by hand
        // before its handler is connected. The window's group handling then applies to it during
        // the build.
        if (obj->ObjValue == QStringLiteral("1")) {
            box->setChecked(true);
            fEvents.CheckBoxClick(box);
        }
        // The object's value is kept as exactly "0" or "1".
        if (obj->ObjValue != QStringLiteral("1"))
            obj->ObjValue = QStringLiteral("0");
        QObject::connect(box, &QCheckBox::clicked, box, [this, box] { fEvents.CheckBoxClick(box); });
        PlaceControl(box, obj, 0, 0, false);
        box->show();
        return true;
    }
    case woRadio: {
        auto *radio = new QRadioButton(obj->ObjCaption);
        AddToPage(radio);
        NameControl(radio, obj, false);
        obj->AttachedCmp = radio;
        if (obj->ObjValue != QStringLiteral("1"))
            obj->ObjValue = QStringLiteral("0");
        radio->resize(radio->sizeHint().width(), radio->sizeHint().height());
        radio->setChecked(obj->ObjValue == QStringLiteral("1"));
        // toggled also fires for the radio that is switched off, but only the one switched on is
        // reported. Connecting after setChecked keeps the first state unreported.
        QObject::connect(radio, &QRadioButton::toggled, radio, [this, radio](bool on) {
            if (on)
                fEvents.RadioClick(radio);
        });
        PlaceControl(radio, obj, 0, 0, false);
        radio->show();
        return true;
    }
    case woCombo: {
        MakeCaption(obj);
        auto *combo = new QComboBox;
        AddToPage(combo);
        NameControl(combo, obj, false);
        obj->AttachedCmp = combo;
        combo->setMaxVisibleItems(16);
        QStringList choices = SelectionLines(obj, obj->ObjMisc1);
        // Misc3 "1" sorts the choices without regard to case and keeps equal ones in their order.
        // The property tells the window to insert typed entries in sorted place.
        const bool sorted = obj->ObjMisc3 == QStringLiteral("1");
        if (sorted)
            std::stable_sort(choices.begin(), choices.end(),
                             [](const QString &a, const QString &b) { return AsciiUpper(a) < AsciiUpper(b); });
        combo->setProperty(kWizSortedProperty, sorted);
        combo->addItems(choices);
        // Misc2 "1" makes the combo editable: Qt does not add typed text to the list, completion
        // fills in matches without regard to case, and the value is shown as text with no item
        // selected. The window filters the events of the combo and of its list view, and the view
        // holds a pointer back to its combo.
        if (obj->ObjMisc2 == QStringLiteral("1")) {
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
            combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            combo->setCurrentIndex(-1);
            combo->setEditText(obj->ObjValue);
            combo->installEventFilter(fWindow);
            combo->view()->installEventFilter(fWindow);
            combo->view()->setProperty(kWizComboProperty, QVariant::fromValue<QObject *>(combo));
            combo->lineEdit()->deselect();
            QObject::connect(combo, &QComboBox::editTextChanged, combo, [this, combo] { fEvents.InputChange(combo); });
        } else {
            // A fixed combo selects the first choice equal to the value, ignoring case. When
            // nothing matches, the index stays -1 and no item is selected.
            int found = -1;
            for (int i = 0; i < combo->count(); ++i)
                if (SameText(combo->itemText(i), obj->ObjValue)) {
                    found = i;
                    break;
                }
            combo->setCurrentIndex(found);
            QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                             [this, combo] { fEvents.InputChange(combo); });
        }
        combo->resize(combo->width(), combo->sizeHint().height());
        PlaceControl(combo, obj, 0, 0, false);
        combo->show();
        return true;
    }
    case woList: {
        MakeCaption(obj);
        auto *list = new QListWidget;
        AddToPage(list);
        NameControl(list, obj, false);
        obj->AttachedCmp = list;
        const bool checkList = WizReadNumberOne(obj->ObjMisc2);
        list->setProperty(kWizCheckListProperty, checkList);
        list->addItems(SelectionLines(obj, obj->ObjMisc1));
        if (checkList) {
            // The value's separator is ';' if one appears, else ',', else line breaks. Each part
            // is trimmed, so "Red; blue" checks the items "red" and "Blue" regardless of case.
            QString sep = QStringLiteral("\n");
            if (obj->ObjValue.contains(u';'))
                sep = QStringLiteral(";");
            else if (obj->ObjValue.contains(u','))
                sep = QStringLiteral(",");
            QStringList parts;
            for (const QString &p : (sep == QStringLiteral("\n") ? LinesOf(obj->ObjValue) : obj->ObjValue.split(sep)))
                parts << Trim(p);
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem *item = list->item(i);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                const bool on = std::any_of(parts.begin(), parts.end(),
                                            [&](const QString &p) { return SameText(p, item->text()); });
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            }
            QObject::connect(list, &QListWidget::itemChanged, list, [this, list] { fEvents.CheckListClick(list); });
        } else {
            // A plain list selects the first row matching the value, or none at all.
            for (int i = 0; i < list->count(); ++i)
                if (SameText(list->item(i)->text(), obj->ObjValue)) {
                    list->setCurrentRow(i);
                    break;
                }
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, list] { fEvents.ListClick(list); });
        }
        CloseHalfRow(list);
        SizeListControl(list, obj);
        // List-like controls take a full row, and SizeListControl gives them their height.
        fRunningHeight += list->height();
        list->show();
        return true;
    }
    case woMemo: {
        MakeCaption(obj);
        auto *memo = new QPlainTextEdit;
        AddToPage(memo);
        NameControl(memo, obj, false);
        obj->AttachedCmp = memo;
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setReadOnly(obj->ObjReadOnly);
        // Misc1, read as a flag with true as the fallback, wraps lines at the widget's width;
        // false turns wrapping off.
        memo->setLineWrapMode(WizReadFlag(obj->ObjMisc1, true) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        // Windows line ends become single breaks, and only one trailing break is dropped, so
        // "a\r\n\r\n" shows "a" followed by an empty line.
        QString text = ReplaceAll(obj->ObjValue, QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith(u'\n'))
            text.chop(1); // the last line's break is implied
        memo->setPlainText(text);
        // Tab moves to the next control instead of typing a tab.
        memo->setTabChangesFocus(true);
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [this, memo] { fEvents.InputChange(memo); });
        CloseHalfRow(memo);
        SizeListControl(memo, obj);
        fRunningHeight += memo->height();
        memo->show();
        return true;
    }
    case woFile:
    case woDir: {
        MakeCaption(obj);
        auto *path = new TEasyWizPathEdit(obj->ObjType == woFile ? TEasyWizPathEdit::pkFile : TEasyWizPathEdit::pkDir);
        path->SetText(obj->ObjValue);
        path->Edit()->setReadOnly(obj->ObjReadOnly);
        path->BrowseButton()->setEnabled(!obj->ObjReadOnly);
        // A file input starts its dialog in Misc1 with variables expanded, filters by Misc2 and
        // adds Misc3 as the default extension. A folder input uses Misc1 when it is given, and
        // otherwise the folder of its current value.
        if (obj->ObjType == woFile) {
            path->InitialDir = IncludeTrailingPathDelimiter(fRun.ExpandVars(obj->ObjMisc1));
            path->Filter = obj->ObjMisc2;
            path->DefaultExt = obj->ObjMisc3;
        } else {
            path->InitialDir = !obj->ObjMisc1.isEmpty() ? IncludeTrailingPathDelimiter(fRun.ExpandVars(obj->ObjMisc1))
                                                        : ExtractFilePath(obj->ObjValue);
        }
        path->BeforeDialog = [this] { fEvents.BeforeDialog(); };
        path->AfterDialog = [this] { fEvents.AfterDialog(); };
        CloseHalfRow(path);
        PlaceEdit(path, obj);
        obj->AttachedCmp = path;
        QObject::connect(path, &TEasyWizPathEdit::TextChanged, path, [this, path] { fEvents.InputChange(path); });
        // Misc4 adds an "Auto Find..." button under the path, tied to it because AttachedCmp is
        // already set.
        if (obj->ObjType == woFile && WizReadNumberOne(obj->ObjMisc4))
            AddSideButton(obj, QStringLiteral("Auto Find..."), QString());
        return true;
    }
    case woDate:
    case woTime: {
        // Kept so that a left-half picker can give back the height its caption took.
        const int heightBefore = fRunningHeight;
        MakeCaption(obj);
        QDateTimeEdit *picker;
        if (obj->ObjType == woDate) {
            auto *date = new QDateEdit;
            date->setDisplayFormat(WizShortDateFormat());
            date->setCalendarPopup(true);
            // The value is read with the same format the picker shows. An empty or unreadable
            // value starts at today, or at the current time for a time picker.
            QDate d = QLocale().toDate(Trim(obj->ObjValue), WizShortDateFormat());
            date->setDate(d.isValid() ? d : QDate::currentDate());
            picker = date;
        } else {
            auto *time = new QTimeEdit;
            time->setDisplayFormat(WizLongTimeFormat());
            QTime t = QLocale().toTime(Trim(obj->ObjValue), WizLongTimeFormat());
            time->setTime(t.isValid() ? t : QTime::currentTime());
            picker = time;
        }
        AddToPage(picker);
        NameControl(picker, obj, false);
        obj->AttachedCmp = picker;
        // Holds the first shown text, so that a later comparison can tell an untouched picker from
        // a changed one.
        picker->setProperty(kWizShownProperty, picker->text());
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, picker,
                         [this, picker] { fEvents.InputChange(picker); });
        TakeFirstFocus(picker);
        picker->resize(picker->width(), picker->sizeHint().height());
        CloseHalfRow(picker);
        PlaceControl(picker, obj, 0, picker->height() + 2, false);
        // A left-half picker puts the height back to where it was before its caption, so the
        // right-half control that follows starts level with that caption.
        if (fRunningCol == 1)
            fRunningHeight = heightBefore;
        picker->show();
        return true;
    }
    case woCustom: {
        MakeCaption(obj);
        auto *edit = new QLineEdit;
        edit->setText(obj->ObjValue);
        edit->setReadOnly(obj->ObjReadOnly);
        CloseHalfRow(edit);
        PlaceEdit(edit, obj);
        obj->AttachedCmp = edit;
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this, edit] { fEvents.InputChange(edit); });
        // The side button takes its caption from Misc1 and is tied to the edit.
        AddSideButton(obj, obj->ObjMisc1, QString());
        return true;
    }
    case woEnList: {
        auto *enList = new TEasyWizEnList;
        AddToPage(enList);
        NameControl(enList, obj, false);
        obj->AttachedCmp = enList;
        // A caption that is empty or only repeats the name gives way to the default hint.
        const bool ownCaption = !obj->ObjCaption.isEmpty() && obj->ObjCaption != obj->ObjName;
        enList->SetListCaption(ownCaption ? obj->ObjCaption
                                          : QStringLiteral("[+] Add above to list [-] Remove from list"));
        enList->SetSorted(obj->ObjMisc3 == QStringLiteral("1"));
        enList->SetEntries(SelectionLines(obj, obj->ObjMisc1));
        // Misc2 names another control, looked up among all the window's children; a name that is
        // not found gives null.
        if (!obj->ObjMisc2.isEmpty())
            enList->SetAttachComp(FindNamed(obj->ObjMisc2));
        // The string is passed by reference, so EnListAdd may change it.
        enList->OnAdd = [this](TEasyWizEnList *list, QString &s) { fEvents.EnListAdd(list, s); };
        // Both a change of the entries and a click are reported as ListClick.
        QObject::connect(enList, &TEasyWizEnList::Changed, enList, [this, enList] { fEvents.ListClick(enList); });
        QObject::connect(enList, &TEasyWizEnList::Clicked, enList, [this, enList] { fEvents.ListClick(enList); });
        CloseHalfRow(enList);
        SizeListControl(enList, obj);
        fRunningHeight += enList->height();
        enList->show();
        return true;
    }
    case woPassword: {
        auto *pwd = new TEasyWizPassword;
        AddToPage(pwd);
        NameControl(pwd, obj, false);
        obj->AttachedCmp = pwd;
        // A Length of 0 or less falls back to 6, so the caption then reads, for example, "Password
        // (6 Char. Minimum)".
        pwd->SetMinLength(obj->ObjLength > 0 ? obj->ObjLength : 6);
        const bool ownCaption = !obj->ObjCaption.isEmpty() && obj->ObjCaption != obj->ObjName;
        pwd->SetPwdCaption((ownCaption ? obj->ObjCaption : QStringLiteral("Password")) +
                           QStringLiteral(" (%1 Char. Minimum)").arg(pwd->MinLength()));
        pwd->SetPassword(obj->ObjValue);
        QObject::connect(pwd, &TEasyWizPassword::PwdChange, pwd, [this, pwd] { fEvents.InputChange(pwd); });
        // FocusFirst focuses inside the compound control in place of TakeFirstFocus, and it counts
        // as the page's first focus.
        if (fFirstFocus) {
            pwd->FocusFirst();
            fFirstFocus = false;
        }
        CloseHalfRow(pwd);
        // Placed with a height of 10 only to fix its position and width, then grown to
        // TotalHeight.
        pwd->setGeometry(Scaled(4), fRunningHeight, PanelWidth() - Scaled(5), 10);
        pwd->resize(pwd->width(), pwd->TotalHeight());
        pwd->setProperty(kWizRightGapProperty, Scaled(1));
        fRunningHeight += pwd->height();
        pwd->show();
        return true;
    }
    case woShape:
    case woImage:
    case woFrame:
    case woForm:
    case woCond:
    case woEnd:
        return false;
    }
    return false;
}
