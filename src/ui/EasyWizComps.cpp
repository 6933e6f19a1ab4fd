/*
 * Builds the wizard window's compound controls and the helpers that translate the script's
 * notations into Qt's: file filters, edit masks and the answer read from a masked edit.
 * TEasyWizEnList places its label, + and - buttons and list by hand on every resize. Its + button
 * asks the OnAdd callback for text, refuses an entry already present and re-sorts when Sorted is
 * on. TEasyWizPassword stacks two labelled entries and records the height the window needs for
 * them. TEasyWizPathEdit opens a file or folder dialog, or ChooseOverride instead, between the
 * BeforeDialog and AfterDialog callbacks. Password styles are shared through one cache for each
 * echo character.
 */
#include "ui/EasyWizComps.h"

#include "util/StringUtils.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProxyStyle>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace {

// Every entry, the last included, gets a CR LF after it. An empty list gives "", and entries "a"
// and "b" give "a\r\nb\r\n".
QString EntriesAsText(const QListWidget *mList) {
    QString text;
    for (int i = 0; i < mList->count(); ++i)
        text += mList->item(i)->text() + QStringLiteral("\r\n");
    return text;
}

// Changes only the password echo character and hands every other style hint to the base style.
class TPasswordCharStyle : public QProxyStyle {
public:
    explicit TPasswordCharStyle(QChar mChar) : fChar(mChar) {}
    int styleHint(StyleHint mHint, const QStyleOption *mOption, const QWidget *mWidget,
                  QStyleHintReturn *mReturn) const override {
        if (mHint == SH_LineEdit_PasswordCharacter)
            return fChar.unicode();
        return QProxyStyle::styleHint(mHint, mOption, mWidget, mReturn);
    }

private:
    QChar fChar;
};

} // namespace

// One style for each echo character, cached by its UTF-16 code unit, so every call with '*'
// returns the same pointer.
QStyle *WizPasswordStyle(QChar mChar) {
    // Never freed: widgets of any window may use it until the program ends.
    static std::map<char16_t, QStyle *> styles;
    // A reference into the map slot: a first lookup creates the slot as nullptr, and the new style
    // is stored in it directly.
    QStyle *&style = styles[mChar.unicode()];
    if (!style)
        style = new TPasswordCharStyle(mChar);
    return style;
}

// ---------------------------------------------------------------- TEasyWizEnList

TEasyWizEnList::TEasyWizEnList(QWidget *mParent) : QWidget(mParent) {
    // The children are placed by resizeEvent rather than by a layout.
    fLabel = new QLabel(this);
    fLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fBtnAdd = new QPushButton(QStringLiteral(" + "), this);
    fBtnSubtract = new QPushButton(QStringLiteral(" - "), this);
    for (QPushButton *b : {fBtnAdd, fBtnSubtract}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        // The buttons take no focus, so clicking them leaves focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        // Both buttons share ButtonClick, which tells them apart by pointer.
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b); });
    }
    fList = new QListWidget(this);
    fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(fList, &QListWidget::itemSelectionChanged, this, &TEasyWizEnList::Clicked);
    // Focusing the control as a whole puts focus on the list.
    setFocusProxy(fList);
    setFocusPolicy(Qt::StrongFocus);
    resize(160, 120);
}

QString TEasyWizEnList::ListCaption() const {
    return fLabel->text();
}

void TEasyWizEnList::SetListCaption(const QString &mCaption) {
    fLabel->setText(mCaption);
}

QString TEasyWizEnList::EntriesText() const {
    return EntriesAsText(fList);
}

// Replaces every entry. Turning Sorted on does not reorder entries already present; only the next
// SetEntries or added entry sorts them.
void TEasyWizEnList::SetEntries(const QStringList &mEntries) {
    fList->clear();
    fList->addItems(mEntries);
    if (fSorted)
        SortEntries();
}

// A stable sort on the ASCII upper-case text. Entries "b", "A", "a" become "A", "a", "b", because
// the tied "A" and "a" keep their order. Each entry is trimmed as it goes back in.
void TEasyWizEnList::SortEntries() {
    QStringList entries;
    for (int i = 0; i < fList->count(); ++i)
        entries << fList->item(i)->text();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QString &a, const QString &b) { return AsciiUpper(a) < AsciiUpper(b); });
    fList->clear();
    for (const QString &e : entries)
        fList->addItem(Trim(e));
}

// For +, with no OnAdd handler or an empty answer nothing happens. An entry equal by SameText
// brings up a warning and is not added.
void TEasyWizEnList::ButtonClick(QObject *mSender) {
    if (mSender == fBtnAdd) {
        QString s;
        if (OnAdd)
            OnAdd(this, s);
        if (s.isEmpty())
            return;
        for (int i = 0; i < fList->count(); ++i)
            if (SameText(fList->item(i)->text(), s)) {
                QMessageBox::warning(this, windowTitle(), QStringLiteral("Item Already in the List!"));
                return;
            }
        fList->addItem(s);
        if (fSorted)
            SortEntries();
        Q_EMIT Changed();
        return;
    }
    // For -, every selected entry is removed. The index advances only past entries that are kept,
    // because takeItem moves the rows below it up by one. Changed is emitted once for each removed
    // entry, so removing three entries sends it three times.
    for (int i = 0; i < fList->count();) {
        if (fList->item(i)->isSelected()) {
            delete fList->takeItem(i);
            Q_EMIT Changed();
        } else {
            ++i;
        }
    }
}

void TEasyWizEnList::resizeEvent(QResizeEvent *) {
    const int w = width();
    // With a width of 160 the label is 88 px wide, + sits at x 88, - at x 124, and at a height of
    // 120 the list fills 160×98 from y 22.
    fLabel->setGeometry(1, 3, std::max(0, w - 72), 17);
    fBtnAdd->setGeometry(w - 72, 1, 36, 20);
    fBtnSubtract->setGeometry(w - 36, 1, 36, 20);
    fList->setGeometry(0, 22, w, std::max(0, height() - 22));
}

void TEasyWizEnList::changeEvent(QEvent *mEvent) {
    // Children follow the enabled state by themselves; nothing else to do.
    QWidget::changeEvent(mEvent);
}

// ---------------------------------------------------------------- TEasyWizPassword

TEasyWizPassword::TEasyWizPassword(QWidget *mParent) : QWidget(mParent) {
    fPwdLabel = new QLabel(QStringLiteral("Password"), this);
    fPwdEdit = new QLineEdit(this);
    fPwdLabel1 = new QLabel(QStringLiteral("Enter Password Again"), this);
    fPwdEdit1 = new QLineEdit(this);
    for (QLineEdit *e : {fPwdEdit, fPwdEdit1}) {
        e->setEchoMode(QLineEdit::Password);
        // All password entries with '*' share the one cached style.
        e->setStyle(WizPasswordStyle(u'*'));
        connect(e, &QLineEdit::textChanged, this, &TEasyWizPassword::PwdChange);
    }
    setFocusProxy(fPwdEdit);
    setFocusPolicy(Qt::StrongFocus);
    // A placeholder height. Arrange computes TotalHeight, which the window then uses to size the
    // control.
    resize(160, 10);
    Arrange();
}

// Stacks label, entry, label, entry, with 1 px below each label, 4 px between the pairs and 6 px
// at the bottom. With a label height of 16 and an entry height of 22, the first entry sits at y
// 18, the second label at 44, the second entry at 61, and TotalHeight is 89.
void TEasyWizPassword::Arrange() {
    const int w = std::max(0, width() - 2);
    const int lh = fPwdLabel->sizeHint().height();
    const int eh = fPwdEdit->sizeHint().height();
    fPwdLabel->setGeometry(1, 1, w, lh);
    fPwdEdit->setGeometry(1, 1 + lh + 1, w, eh);
    const int top1 = fPwdEdit->y() + eh + 4;
    fPwdLabel1->setGeometry(1, top1, w, lh);
    fPwdEdit1->setGeometry(1, top1 + lh + 1, w, eh);
    fTotalHeight = fPwdEdit1->y() + eh + 6;
}

void TEasyWizPassword::resizeEvent(QResizeEvent *) {
    Arrange();
}

QString TEasyWizPassword::PwdCaption() const {
    return fPwdLabel->text();
}
void TEasyWizPassword::SetPwdCaption(const QString &mCaption) {
    fPwdLabel->setText(mCaption);
}

bool TEasyWizPassword::PasswordMatch() const {
    return Trim(fPwdEdit->text()) == Trim(fPwdEdit1->text());
}

bool TEasyWizPassword::MetRequired() const {
    if (fMinLength <= 0)
        return PasswordMatch();
    // The length is counted on the first entry as typed, spaces included, while the match compares
    // trimmed text.
    return PasswordMatch() && fPwdEdit->text().size() >= fMinLength;
}

QString TEasyWizPassword::Password() const {
    return PasswordMatch() ? Trim(fPwdEdit->text()) : QString();
}

void TEasyWizPassword::SetPassword(const QString &mPassword) {
    // Both entries get the same text, so they match right after the call.
    fPwdEdit->setText(Trim(mPassword));
    fPwdEdit1->setText(Trim(mPassword));
}

void TEasyWizPassword::FocusFirst() {
    fPwdEdit->setFocus();
}

// ---------------------------------------------------------------- TEasyWizPathEdit

TEasyWizPathEdit::TEasyWizPathEdit(TKind mKind, QWidget *mParent) : QWidget(mParent), fKind(mKind) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    fEdit = new QLineEdit(this);
    fBrowse = new QToolButton(this);
    fBrowse->setText(QStringLiteral("..."));
    fBrowse->setToolTip(mKind == pkFile ? QStringLiteral("Browse for a file") : QStringLiteral("Browse for a folder"));
    // The browse button takes no focus, so clicking it leaves focus where it was.
    fBrowse->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(fEdit);
    layout->addWidget(fBrowse);
    setFocusProxy(fEdit);
    setFocusPolicy(Qt::StrongFocus);
    // Passes the edit's textChanged on as TextChanged, which carries no argument.
    connect(fEdit, &QLineEdit::textChanged, this, &TEasyWizPathEdit::TextChanged);
    connect(fBrowse, &QToolButton::clicked, this, &TEasyWizPathEdit::Browse);
    resize(200, fEdit->sizeHint().height());
}

QString TEasyWizPathEdit::Text() const {
    return fEdit->text();
}
void TEasyWizPathEdit::SetText(const QString &mText) {
    fEdit->setText(mText);
}

// The order is BeforeDialog, the choice, AfterDialog, then the new text. AfterDialog runs even
// when nothing was chosen.
void TEasyWizPathEdit::Browse() {
    if (BeforeDialog)
        BeforeDialog();
    QString chosen;
    if (ChooseOverride) {
        chosen = ChooseOverride(this);
    } else if (fKind == pkFile) {
        QFileDialog dialog(window(), QString(), InitialDir, WizFilterToDialogFilter(Filter));
        // AnyFile accepts a name that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!DefaultExt.isEmpty())
            dialog.setDefaultSuffix(DefaultExt.startsWith(u'.') ? DefaultExt.mid(1) : DefaultExt);
        // When the current text, taken through ExtractQuoted with a double quote, is not empty, it
        // preselects that file.
        const QString current = ExtractQuoted(Text(), QStringLiteral("\""));
        if (!current.isEmpty())
            dialog.selectFile(current);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    } else {
        chosen = QFileDialog::getExistingDirectory(window(), QString(), InitialDir);
    }
    if (AfterDialog)
        AfterDialog();
    // A cancelled dialog returns "", which keeps the old text.
    if (!chosen.isEmpty())
        SetText(chosen);
}

// Reads the parts in description and pattern pairs, and a trailing odd part is ignored.
// "PDF|*.pdf;*.PDF|All|*.*" gives "PDF (*.pdf *.PDF);;All (*.*)", and "" gives "".
QString WizFilterToDialogFilter(const QString &mFilter) {
    const QStringList parts = mFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << QStringLiteral("%1 (%2)").arg(Trim(parts[i]), Trim(patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

// Works only when the literal flag is "0". It walks the mask and the shown text together. '!', '<'
// and '>' use no position, an escaped literal uses one, literals are skipped, and input positions
// keep their character unless it is the blank. With "000-0000;0;_", "555-12__" gives "55512".
QString WizMaskedAnswer(const QString &mEditMask, const QString &mDisplayText, const QString &mText) {
    const QStringList fields = mEditMask.split(u';');
    if (fields.size() < 2 || fields[1] != QStringLiteral("0"))
        return mText;
    // With no blank character given, '_' is used.
    const QChar blank = fields.size() >= 3 && !fields[2].isEmpty() ? fields[2][0] : QChar(u'_');
    static const QString inputChars = QStringLiteral("LlAaCc09#");
    const QString &mask = fields[0];
    QString answer;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < mask.size() && pos < mDisplayText.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'!' || c == u'<' || c == u'>')
            continue; // case and trimming switches take no place in the text
        if (c == u'\\')
            ++i; // the escaped literal takes its place below
        else if (inputChars.contains(c) && mDisplayText[pos] != blank)
            answer += mDisplayText[pos];
        ++pos;
    }
    return answer;
}

// Translates the mask character by character and appends ";" and the blank character, ignoring the
// literal flag. "!99/99/0000;1;_" gives "00/00/9999;_", because '!' is dropped, '/' is not a Qt
// meta character, and '9' and '0' swap.
QString WizEditMaskToInputMask(const QString &mEditMask) {
    if (mEditMask.isEmpty())
        return QString();
    const QStringList fields = mEditMask.split(u';');
    const QString mask = fields[0];
    QChar blank = u'_';
    if (fields.size() >= 3 && !fields[2].isEmpty())
        blank = fields[2][0];
    // A literal that is one of Qt's mask characters needs a backslash to stay literal.
    static const QString qtMeta = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\;");
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        auto literal = [&](QChar l) {
            if (qtMeta.contains(l))
                out += u'\\';
            out += l;
        };
        switch (c.unicode()) {
        case u'!':
            break; // blank trimming has no counterpart
        case u'\\':
            // A backslash at the very end of the mask is dropped.
            if (i + 1 < mask.size())
                literal(mask[++i]);
            break;
        case u'<':
            // The pair "<>" becomes Qt's '!', which turns case conversion off. A lone '<' stays as
            // it is.
            if (i + 1 < mask.size() && mask[i + 1] == u'>') {
                out += u'!';
                ++i;
            } else {
                out += u'<';
            }
            break;
        case u'>':
            out += u'>';
            break;
        case u'L':
            out += u'A';
            break;
        case u'l':
            out += u'a';
            break;
        case u'A':
            out += u'N';
            break;
        case u'a':
            out += u'n';
            break;
        case u'C':
            out += u'X';
            break;
        case u'c':
            out += u'x';
            break;
        // Script '0' and '9' swap to Qt '9' (digit required) and '0' (digit permitted).
        case u'0':
            out += u'9';
            break;
        case u'9':
            out += u'0';
            break;
        case u'#':
            out += u'#';
            break;
        case u'_':
            // A script '_' becomes a plain space in the Qt mask.
            out += u' ';
            break;
        default:
            literal(c);
            break;
        }
    }
    return out + u';' + blank;
}
