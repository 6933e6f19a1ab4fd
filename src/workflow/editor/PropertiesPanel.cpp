#include "workflow/editor/PropertiesPanel.h"

#include "model/FieldNames.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/editor/MapEditor.h"
#include "workflow/document/SignDocument.h"
#include "workflow/interaction/UserInteraction.h"

#include <QLocale>

#include <cmath>
#include <optional>
#include <tuple>

namespace {

constexpr int kShownDecimals = 2;

// What an apply may change of one field, to tell whether it changed anything.
auto FieldState(const TVectObject &mObject) {
    return std::make_tuple(mObject.fName, mObject.fText, mObject.Rect(), mObject.fUserData, mObject.fBrushStyle);
}

// A number typed in the user's locale; none when it cannot be read.
std::optional<double> ReadInch(const QString &mText) {
    bool ok = false;
    const double value = QLocale().toDouble(mText.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

TPropertiesPanel::TPropertiesPanel(TSignDocument &mDoc, TMapEditor &mEditor, IUserInteraction &mUi, int &mWindowMarker,
                                   QObject *mParent)
    : QObject(mParent), fDoc(mDoc), fEditor(mEditor), fUi(mUi), fWindowMarker(mWindowMarker) {}

QString TPropertiesPanel::FormatInch(double mInch) {
    // Two decimals, as the map keeps inches: what the person reads is what
    // the map holds (10.75 stays 10.75).
    return QLocale().toString(mInch, 'f', kShownDecimals);
}

void TPropertiesPanel::WriteEdit(TPanelEdit mEdit, const QString &mText) {
    if (fTexts[mEdit] == mText)
        return;
    editNameChange(mEdit, mText);
}

void TPropertiesPanel::editNameChange(TPanelEdit mEdit, const QString &mText) {
    fTexts[mEdit] = mText;
    fMarkers[mEdit] = kMarkerEdited;
    if (fPanelMarker == kMarkerRest)
        fPanelMarker = kMarkerEdited;
    Q_EMIT Changed();
}

void TPropertiesPanel::SetTransparentByProgram(bool mChecked) {
    fTransparentMarker = kMarkerProgram;
    if (fTransparent != mChecked)
        chbxTransparentClick(mChecked);
    fTransparentMarker = kMarkerRest;
}

void TPropertiesPanel::ResetMarkers() {
    fMarkers.fill(kMarkerRest);
    fTransparentMarker = kMarkerRest;
    fLinkMarker = kMarkerRest;
}

void TPropertiesPanel::ShowObjectProperties() {
    const QList<int> selected = fDoc.fPageView.SelectedObjects();
    if (selected.isEmpty())
        return;
    TMarkerScope marker(fWindowMarker);
    const TVectObject &o = fDoc.fPageView.Obj(selected.first());
    const TPageCoords coords = fDoc.fItemManager.Coords();
    fFault.clear();
    WriteEdit(peLeft, FormatInch(coords.PixelToInch(o.fLeft)));
    WriteEdit(peTop, FormatInch(coords.PixelToInch(o.fTop)));
    WriteEdit(peWidth, FormatInch(coords.PixelToInch(o.fWidth)));
    WriteEdit(peHeight, FormatInch(coords.PixelToInch(o.fHeight)));
    ResetMarkers();
    if (o.fUserData) {
        // The list follows the page as it is now (fields pasted, deleted or
        // undone since it was filled), so it never offers a field gone.
        RefreshLinkList(o.fUserData->Link);
        SetTransparentByProgram(o.fUserData->BrushStyle != bsSolid);
    }
    // Written after the markers were cleared: a name that differs from the
    // one shown stays marked as edited, so the next apply stores it again.
    WriteEdit(peName, FromCodePage(o.fName));
    fPanelMarker = kMarkerRest;
    Q_EMIT Changed();
    Q_EMIT FocusName();
}

void TPropertiesPanel::ClearPropertiesPanel() {
    for (TPanelEdit e : {peName, peLeft, peTop, peWidth, peHeight})
        WriteEdit(e, QString());
    SetTransparentByProgram(false);
    fFault.clear();
    Q_EMIT Changed();
}

void TPropertiesPanel::RefreshLinkList(const QString &mSelectName) {
    fLinkItems.clear();
    const TVectorPage &view = fDoc.fPageView;
    for (int i = 0; i < view.ObjectsCount(); ++i) {
        const TVectObject &o = view.Obj(view.GetObjFromIndex(i));
        if (o.fID == otText || o.fID == otMemo)
            fLinkItems << FromCodePage(o.fName);
    }
    fLinkIndex = -1;
    if (!mSelectName.isEmpty())
        for (int i = 0; i < fLinkItems.size() && fLinkIndex < 0; ++i)
            if (SameText(fLinkItems[i], mSelectName))
                fLinkIndex = i;
    Q_EMIT Changed();
}

void TPropertiesPanel::chbxTransparentClick(bool mChecked) {
    fTransparent = mChecked;
    if (fTransparentMarker == kMarkerProgram) {
        Q_EMIT Changed();
        return;
    }
    fPanelMarker = kMarkerEdited;
    fTransparentMarker = kMarkerEdited;
    ApplyObjectProperties();
}

void TPropertiesPanel::cmbxLinkChange(int mIndex) {
    fLinkIndex = mIndex >= 0 && mIndex < fLinkItems.size() ? mIndex : -1;
    if (fLinkIndex >= 0 && SameText(fLinkItems[fLinkIndex], fTexts[peName])) {
        fLinkIndex = -1;
        Q_EMIT Changed();
        throw EInkvale(QStringLiteral("Cannot link to itself"));
    }
    fLinkMarker = kMarkerEdited;
    if (fPanelMarker == kMarkerRest)
        fPanelMarker = kMarkerEdited;
    Q_EMIT Changed();
}

void TPropertiesPanel::ApplyObjectProperties() {
    TVectorPage &view = fDoc.fPageView;
    const QList<int> selected = view.SelectedObjects();
    // Not while the window is changing things itself, among them this apply:
    // the name box it opens takes the focus from the panel, and leaving the
    // panel must not apply a second time under that box.
    if (fPanelMarker == kMarkerRest || selected.isEmpty() || fWindowMarker == kMarkerProgram)
        return;
    TMarkerScope marker(fWindowMarker);

    QString name = fTexts[peName];
    while (Trim(name).isEmpty()) {
        QString answer = QStringLiteral("NewObject");
        fUi.InputQuery(QStringLiteral("Object Name"), QStringLiteral("Enter a Name"), answer);
        name = Trim(answer);
    }
    name = Trim(name);
    WriteEdit(peName, name);

    const bool nameEdited = fMarkers[peName] == kMarkerEdited;
    const bool transparentEdited = fTransparentMarker == kMarkerEdited;
    const QString link = LinkText();

    // What the map file cannot hold is refused here, where it can still be
    // mended, and not rewritten when the map is saved.
    fFault = FieldNameFault(name);
    if (fFault.isEmpty())
        fFault = FieldColumnFault(link, QStringLiteral("The link"));
    if (!fFault.isEmpty()) {
        Q_EMIT Changed();
        return;
    }

    auto edited = [&](TPanelEdit e) { return fMarkers[e] == kMarkerEdited ? ReadInch(fTexts[e]) : std::nullopt; };
    const std::optional<double> left = edited(peLeft), top = edited(peTop);
    std::optional<double> width = edited(peWidth), height = edited(peHeight);
    // A box less than a pixel wide or high cannot be seen, picked or signed.
    const TSignatureItemsManager &items = fDoc.fItemManager;
    if (width && items.InchToPixel(*width) < 1)
        width.reset();
    if (height && items.InchToPixel(*height) < 1)
        height.reset();

    QList<decltype(FieldState(view.Obj(selected.first())))> before;
    for (int handle : selected)
        before << FieldState(view.Obj(handle));
    fEditor.SaveUndo();
    {
        TVectorPageUpdateLock lock(view);
        const int first = selected.first();
        view.ChangeObj(first, [&](TVectObject &o) {
            o.fName = ToCodePage(ReplaceChar(name, u' ', QStringLiteral("_")));
            o.fText = name;
            if (!o.fUserData)
                o.fUserData = TAnnoUserData{};
            o.fUserData->Link = link;
        });
        if (nameEdited)
            RefreshLinkList(link);
        for (int handle : selected) {
            if (transparentEdited)
                fDoc.fItemManager.SetObjBrushStyle(handle, fTransparent ? bsClear : bsSolid);
            view.ChangeObj(handle, [&](TVectObject &o) {
                if (left)
                    o.fLeft = items.InchToPixel(*left);
                if (top)
                    o.fTop = items.InchToPixel(*top);
                if (width)
                    o.fWidth = items.InchToPixel(*width);
                if (height)
                    o.fHeight = items.InchToPixel(*height);
            });
        }
    }
    bool changed = false;
    for (int i = 0; i < selected.size(); ++i)
        changed = changed || FieldState(view.Obj(selected[i])) != before[i];
    if (!changed)
        view.DropUndo();

    ResetMarkers();
    fPanelMarker = kMarkerRest;
    if (changed)
        fEditor.NotifyEdited();
    marker.Release();
    Q_EMIT Changed();
}
