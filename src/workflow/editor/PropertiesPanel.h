#pragma once

#include "workflow/window/ControlMarkers.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class IUserInteraction;
class TMapEditor;
class TSignDocument;

/// The five edits of the properties panel.
enum TPanelEdit : int { peName, peLeft, peTop, peWidth, peHeight, peEditCount };

/// The map editor's properties panel without its widgets: what its controls
/// show, the marker each carries, and the rules by which a fill and an edit
/// become changes of the selected fields. The panel widget shows this state,
/// follows `Changed` and hands every edit of the person to the handlers
/// below, named after the controls' events.
///
/// Numbers are inches in fixed-point notation with 2 decimals after rounding
/// to 3 significant digits, in the user's locale, and read back in it.
class TPropertiesPanel : public QObject {
    Q_OBJECT
public:
    /// `mWindowMarker`: the window's marker, held at `kMarkerProgram` while
    /// the panel fills or applies (the map's modified mark does not follow
    /// then). `mEdited`: called once an apply changed fields.
    TPropertiesPanel(TSignDocument &mDoc, TMapEditor &mEditor, IUserInteraction &mUi, int &mWindowMarker,
                     QObject *mParent = nullptr);

    // --- what the controls show ------------------------------------------------
    QString EditText(TPanelEdit mEdit) const { return fTexts[mEdit]; }
    bool Transparent() const { return fTransparent; }
    QStringList LinkItems() const { return fLinkItems; }
    /// Index of the selected link; -1 for none.
    int LinkIndex() const { return fLinkIndex; }
    QString LinkText() const { return fLinkIndex >= 0 ? fLinkItems[fLinkIndex] : QString(); }
    int EditMarker(TPanelEdit mEdit) const { return fMarkers[mEdit]; }
    int TransparentMarker() const { return fTransparentMarker; }
    int LinkMarker() const { return fLinkMarker; }
    int PanelMarker() const { return fPanelMarker; }
    /// Why the last apply was refused (a name or link the map file cannot
    /// hold); empty when it was not.
    QString Fault() const { return fFault; }

    /// An inch value as the panel shows it, with two decimals in the locale
    /// ("1.23", "8.50", "10.75").
    static QString FormatInch(double mInch);

    // --- what the program does ---------------------------------------------------
    /// Fills the panel from the first selected field.
    void ShowObjectProperties();
    /// Applies what was edited to the selected fields.
    void ApplyObjectProperties();
    /// Refills the link list with the text and memo fields of the page and
    /// selects `mSelectName` (ignoring case; none when it is not there).
    void RefreshLinkList(const QString &mSelectName);
    /// Empties the five edits and unticks Transparent.
    void ClearPropertiesPanel();

    // --- what the person does ------------------------------------------------------
    /// The text of an edit changed (typed, or written by the program).
    void editNameChange(TPanelEdit mEdit, const QString &mText);
    /// Enter in an edit applies.
    void editNameKeyPress() { ApplyObjectProperties(); }
    /// Leaving an edit or the link list applies.
    void editNameExit() { ApplyObjectProperties(); }
    void chbxTransparentClick(bool mChecked);
    /// A link chosen (-1: none). Throws EInkvale "Cannot link to itself" when
    /// it names the field being edited; the choice is removed then.
    void cmbxLinkChange(int mIndex);

Q_SIGNALS:
    /// The controls' contents or markers changed.
    void Changed();
    /// The keyboard focus should go to the name.
    void FocusName();

private:
    /// Writes a control's text as the program does: a different text counts
    /// as an edit, as it does for the controls this panel models.
    void WriteEdit(TPanelEdit mEdit, const QString &mText);
    void SetTransparentByProgram(bool mChecked);
    void ResetMarkers();

    TSignDocument &fDoc;
    TMapEditor &fEditor;
    IUserInteraction &fUi;
    int &fWindowMarker;
    std::array<QString, peEditCount> fTexts;
    std::array<int, peEditCount> fMarkers{};
    bool fTransparent = false;
    int fTransparentMarker = kMarkerRest;
    QStringList fLinkItems;
    int fLinkIndex = -1;
    int fLinkMarker = kMarkerRest;
    int fPanelMarker = kMarkerRest;
    QString fFault;
};
