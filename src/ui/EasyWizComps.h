#pragma once

// The compound controls of the wizard window: a list filled from another
// input (`TEasyWizEnList`), a side button serving an input (`TEasyWizButton`),
// a password with a confirmation entry (`TEasyWizPassword`), and the
// file-name and folder inputs with a browse button. Each is a plain widget;
// the window hooks their signals to its change handlers.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QToolButton;

/// A list of entries that " + " fills with the text of another input and
/// " - " empties of the selected entries.
class TEasyWizEnList : public QWidget {
    Q_OBJECT
public:
    explicit TEasyWizEnList(QWidget *mParent = nullptr);

    QListWidget *ListBox() const { return fList; }
    QWidget *AttachComp() const { return fAttachComp; }
    void SetAttachComp(QWidget *mComp) { fAttachComp = mComp; }
    QString ListCaption() const;
    void SetListCaption(const QString &mCaption);
    bool Sorted() const { return fSorted; }
    void SetSorted(bool mSorted) { fSorted = mSorted; }
    /// The entries, each followed by a CR LF.
    QString EntriesText() const;
    void SetEntries(const QStringList &mEntries);
    QPushButton *AddButton() const { return fBtnAdd; }
    QPushButton *SubtractButton() const { return fBtnSubtract; }

    /// Asked for the text that " + " adds (in/out; starts empty).
    std::function<void(TEasyWizEnList *Sender, QString &mStr)> OnAdd;

Q_SIGNALS:
    /// After an entry was added or removed.
    void Changed();
    /// A click in the list (the selection changed).
    void Clicked();

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void ButtonClick(QObject *mSender);
    void SortEntries();

    QLabel *fLabel;
    QPushButton *fBtnAdd;
    QPushButton *fBtnSubtract;
    QListWidget *fList;
    QPointer<QWidget> fAttachComp;
    bool fSorted = false;
};

/// A push button beside an input ("Auto Find...", a CUSTOM input's button).
class TEasyWizButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QWidget *AttachComp() const { return fAttachComp; }
    void SetAttachComp(QWidget *mComp) { fAttachComp = mComp; }
    QString OnClickName() const { return fOnClickName; }
    void SetOnClickName(const QString &mName) { fOnClickName = mName; }

private:
    QPointer<QWidget> fAttachComp;
    QString fOnClickName;
};

/// A password entered twice; the answer exists only while both entries match
/// and the first is long enough.
class TEasyWizPassword : public QWidget {
    Q_OBJECT
public:
    explicit TEasyWizPassword(QWidget *mParent = nullptr);

    QString PwdCaption() const;
    void SetPwdCaption(const QString &mCaption);
    /// The trimmed first entry while both match, else "".
    QString Password() const;
    /// Puts the trimmed text into both entries.
    void SetPassword(const QString &mPassword);
    int MinLength() const { return fMinLength; }
    void SetMinLength(int mLength) { fMinLength = mLength; }
    /// The two entries, each trimmed, are equal (two empty ones match).
    bool PasswordMatch() const;
    /// Matching, and the first entry at least `MinLength` characters long.
    bool MetRequired() const;
    /// Least height that shows both entries, in pixels.
    int TotalHeight() const { return fTotalHeight; }
    QLineEdit *FirstEntry() const { return fPwdEdit; }
    QLineEdit *SecondEntry() const { return fPwdEdit1; }
    void FocusFirst();

Q_SIGNALS:
    void PwdChange();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void Arrange();

    int fTotalHeight = 0;
    QLabel *fPwdLabel;
    QLineEdit *fPwdEdit;
    QLabel *fPwdLabel1;
    QLineEdit *fPwdEdit1;
    int fMinLength = 6;
};

/// A one-line path input with a browse button. `BeforeDialog` and
/// `AfterDialog` bracket the file or folder dialog.
class TEasyWizPathEdit : public QWidget {
    Q_OBJECT
public:
    enum TKind { pkFile, pkDir };
    TEasyWizPathEdit(TKind mKind, QWidget *mParent = nullptr);

    TKind Kind() const { return fKind; }
    QLineEdit *Edit() const { return fEdit; }
    QToolButton *BrowseButton() const { return fBrowse; }
    QString Text() const;
    void SetText(const QString &mText);
    /// First folder of the dialog.
    QString InitialDir;
    /// Filter in "Description|pattern|Description|pattern" form.
    QString Filter;
    /// Extension added to a typed name without one (no dot).
    QString DefaultExt;

    std::function<void()> BeforeDialog;
    std::function<void()> AfterDialog;
    /// Replaces the dialog (tests); returns the chosen path or "" for none.
    std::function<QString(TEasyWizPathEdit *)> ChooseOverride;

    /// Opens the dialog; a chosen path replaces the text.
    void Browse();

Q_SIGNALS:
    void TextChanged();

private:
    TKind fKind;
    QLineEdit *fEdit;
    QToolButton *fBrowse;
};

/// Turns a "Description|pattern|..." filter into the file dialog's form.
QString WizFilterToDialogFilter(const QString &mFilter);

/// Turns an edit mask of the script ("!99/99/0000;1;_": mask, literal flag,
/// blank character) into a Qt input mask.
QString WizEditMaskToInputMask(const QString &mEditMask);

/// The answer of an edit with the script's mask `mEditMask`, from the text
/// the edit shows (`QLineEdit::displayText`, blanks as the mask's blank
/// character): with the literal flag "0" ("000-0000;0;_") the characters
/// typed without the mask's literals and blanks ("5551234"); otherwise
/// `mText`, the edit's text with its literals.
QString WizMaskedAnswer(const QString &mEditMask, const QString &mDisplayText, const QString &mText);

/// A style that shows `mChar` for each character of a password entry. The
/// style lives until the program ends.
class QStyle;
QStyle *WizPasswordStyle(QChar mChar);
