// The map editor's commands of the main state: adding fields, the object
// commands, the default font, resizing every field of a kind, new, open,
// save and update of map files, and the previews of entry and signing.

#include "workflow/MainState.h"

#include "model/OverlayOutput.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Field kinds by the names the Resize Objects form shows and reads.
struct TKindName {
    TSignObjType fKind;
    const char *fName;
};
constexpr TKindName kKindNames[] = {
    {otSignature, "Signature"}, {otText, "Text"}, {otCheckBox, "CheckBox"}, {otMemo, "Memo"}, {otHistory, "History"}};

// An answer of a question form read as a number: in the user's locale as the
// form showed it, or with a period.
std::optional<double> ReadNumber(const QString &mText) {
    const QString text = mText.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QClipboard *Clipboard() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

void TMainState::ConnectEditor() {
    SetHandler(cmAddText, [this] { AddObject(otText); });
    SetHandler(cmAddHistoryText, [this] { AddObject(otHistory); });
    SetHandler(cmAddSignature, [this] { AddObject(otSignature); });
    SetHandler(cmAddCheckbox, [this] { AddObject(otCheckBox); });
    SetHandler(cmCancelAdd, [this] { CancelAdd(); });
    SetHandler(cmUndo, [this] {
        fEditor.Undo();
        fPanel.ClearPropertiesPanel();
        UpdateCaption();
    });
    SetHandler(cmRedo, [this] {
        fEditor.Redo();
        fPanel.ClearPropertiesPanel();
        UpdateCaption();
    });
    SetHandler(cmDeleteObject, [this] {
        fEditor.DeleteSelected();
        fPanel.ClearPropertiesPanel();
    });
    SetHandler(cmCopy, [this] {
        QClipboard *clipboard = Clipboard();
        std::unique_ptr<QMimeData> data(fEditor.CopySelected());
        if (data && clipboard)
            clipboard->setMimeData(data.release());
    });
    SetHandler(cmPaste, [this] {
        const QClipboard *clipboard = Clipboard();
        if (const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr)
            fEditor.Paste(*data);
    });
    SetHandler(cmSnapToGrid, [this] { fEditor.SetSnapToGrid(!fEditor.SnapToGrid()); });
    SetHandler(cmAlignLeft, [this] { fEditor.Align(TMapEditor::alLeft); });
    SetHandler(cmAlignTop, [this] { fEditor.Align(TMapEditor::alTop); });
    SetHandler(cmSameWidth, [this] { fEditor.Align(TMapEditor::alWidth); });
    SetHandler(cmSameHeight, [this] { fEditor.Align(TMapEditor::alHeight); });
    SetHandler(cmResizeObjects, [this] { ResizeObjects(); });
    SetHandler(cmDefaultFont, [this] { DefaultFont(); });
    SetHandler(cmNewMap, [this] { NewMap(); });
    SetHandler(cmOpenMapFile, [this] { OpenMapFile(); });
    SetHandler(cmSaveMapFile, [this] { SaveMapFileCommand(); });
    SetHandler(cmSaveMapFileAs, [this] { SaveMapFileAs(); });
    SetHandler(cmUpdateMapFile, [this] { UpdateMapFile(); });
    SetHandler(cmExitPreviewMode, [this] { ExitPreviewMode(); });
    SetHandler(cmPreviewGlobalEntry, [this] { PreviewEntry(seGobalEntry); });
    SetHandler(cmPreviewTextEntry, [this] { PreviewEntry(sePageEntry); });
    SetHandler(cmPreviewSignatureEntry, [this] { PreviewEntry(sePageSign); });

    connect(&fEditor, &TMapEditor::ObjectsEdited, this, [this] {
        // The panel reports its own applies while it holds the marker: the
        // modified mark follows them too, and the panel keeps what was typed.
        const bool fromPanel = fWindowMarker == kMarkerProgram;
        fWindowMarker = kMarkerRest;
        RefreshMapModified();
        if (fromPanel)
            fWindowMarker = kMarkerProgram;
        // The panel shows where a field is after a move, a resize or a nudge.
        else if (!fDoc.fPageView.SelectedObjects().isEmpty())
            fPanel.ShowObjectProperties();
        Q_EMIT StateChanged();
    });
    connect(&fEditor, &TMapEditor::SelectionChanged, this, [this] {
        if (fWindowMarker == kMarkerProgram)
            return;
        if (fDoc.fPageView.SelectedObjects().isEmpty())
            fPanel.ClearPropertiesPanel();
        else
            fPanel.ShowObjectProperties();
        Q_EMIT StateChanged();
    });
    connect(&fEditor, &TMapEditor::NewObject, this, [this] {
        fMouseInteraction = miSelect;
        fPanel.RefreshLinkList(QString());
        Q_EMIT StateChanged();
    });
}

void TMainState::RefreshMapModified() {
    SetMapModified(fEditor.IsModified());
}

void TMainState::AddObject(TSignObjType mKind) {
    fDoc.fItemManager.PrepareSignatureObject(mKind, fUserMode, TVectorPage::kTemplate);
    fEditor.BeginAdd(mKind);
    fMouseInteraction = miNewObject;
    Q_EMIT StateChanged();
}

void TMainState::CancelAdd() {
    // Esc also takes back a move or resize in the middle of its drag.
    fEditor.AbortDrag();
    fEditor.CancelAdd();
    if (fMouseInteraction == miNewObject)
        fMouseInteraction = miSelect;
    Q_EMIT StateChanged();
}

void TMainState::DefaultFont() {
    TFontSpec font = fDoc.fDefaultFont;
    if (!fUi.ChooseFont(font))
        return;
    fDoc.fDefaultFont = font;
    if (fUserMode == umEdit && fDoc.fPageView.ObjectsCount() > 0 && fShownPage >= 0) {
        fDoc.fItemManager.ObjectsToList(fShownPage + 1);
        fDoc.fItemManager.ListToObjects(fShownPage + 1, fUserMode);
    }
    // The map file stores the font: a map in work has changed with it.
    if (fUserMode == umEdit && (!fDoc.fItemManager.IsEmpty() || fDoc.fPageView.ObjectsCount() > 0)) {
        fEditor.MarkDirty();
        RefreshMapModified();
    }
}

void TMainState::ResizeObjects() {
    QString kind, width, height;
    const QList<int> selected = fDoc.fPageView.SelectedObjects();
    if (!selected.isEmpty()) {
        const TVectObject &o = fDoc.fPageView.Obj(selected.first());
        for (const TKindName &k : kKindNames)
            if (o.fID == k.fKind)
                kind = QString::fromLatin1(k.fName);
        const TPageCoords coords = fDoc.fItemManager.Coords();
        width = TPropertiesPanel::FormatInch(coords.PixelToInch(o.fWidth));
        height = TPropertiesPanel::FormatInch(coords.PixelToInch(o.fHeight));
    }
    static const QStringList kScript{
        QStringLiteral("WIZARD \"Resize Objects\""),
        QStringLiteral("*FORM"),
        QStringLiteral("  Name=page1"),
        QStringLiteral("  Caption=Resize Objects"),
        QStringLiteral("  Desc=Leave blank or -1 for the ones you don't want to change"),
        QStringLiteral("  Required=0"),
        QStringLiteral("*COMBO"),
        QStringLiteral("  Name=cmbType"),
        QStringLiteral("  Caption=Object Type"),
        QStringLiteral("  Value=|cmbType|"),
        QStringLiteral("  Selections=Signature`nl`Text`nl`CheckBox"),
        QStringLiteral("  Required=1"),
        QStringLiteral("*EDIT"),
        QStringLiteral("  Name=edtWidth"),
        QStringLiteral("  Caption=Object Width (in Inches)"),
        QStringLiteral("  Value=|edtWidth|"),
        QStringLiteral("  Required=0"),
        QStringLiteral("*EDIT"),
        QStringLiteral("  Name=edtHeight"),
        QStringLiteral("  Caption=Object Height (in Inches)"),
        QStringLiteral("  Value=|edtHeight|"),
        QStringLiteral("  Required=0"),
    };
    TWizardRequest request;
    for (const QString &line : kScript)
        request.fScript << ReplaceTextAll(ReplaceTextAll(ReplaceTextAll(line, QStringLiteral("|cmbType|"), kind),
                                                         QStringLiteral("|edtWidth|"), width),
                                          QStringLiteral("|edtHeight|"), height);
    request.fCaption = QStringLiteral("Inkvale Resize Object");
    TWizardAnswers answers;
    if (!fUi.RunWizard(request, answers))
        return;

    // Not greater than -1 keeps a size; so does a size of nothing, which
    // would leave fields no one can see or pick.
    auto size = [](const QString &mAnswer) {
        const std::optional<double> value = ReadNumber(mAnswer);
        return value && *value > 0 ? *value : -1.0;
    };
    const double newWidth = size(answers.GetValue(QStringLiteral("edtWidth")));
    const double newHeight = size(answers.GetValue(QStringLiteral("edtHeight")));
    const QString chosen = answers.GetValue(QStringLiteral("cmbType")).trimmed();
    std::optional<TSignObjType> type;
    for (const TKindName &k : kKindNames)
        if (SameText(chosen, QString::fromLatin1(k.fName)))
            type = k.fKind;
    if (!type)
        return; // a kind the form does not offer: nothing to resize

    if (fShownPage >= 0 && fUserMode == umEdit)
        fDoc.fItemManager.ObjectsToList(fShownPage + 1);
    fDoc.fItemManager.ResizeAllObjects(*type, float(newWidth), float(newHeight));
    // Every page changed at once: no page's history fits any more.
    fEditor.ClearHistory();
    fEditor.MarkDirty();
    RefreshMapModified();
    // The view's objects from before the resize must not be stored over it.
    fShownPage = -1;
    SelectPage(0);
}

void TMainState::NewMap() {
    if (!ConfirmMapChanges())
        return;
    static const QStringList kScript{
        QStringLiteral("*FORM"),
        QStringLiteral("  Name=page1"),
        QStringLiteral("  Caption=Create a New Map File"),
        QStringLiteral("  Desc=Create an accompany file used for specifying the text or signature fields."),
        QStringLiteral("*FILE"),
        QStringLiteral("  Name=edtFileName"),
        QStringLiteral("  Caption=Scanned Document File To Use (Tiff File)"),
        QStringLiteral("  Value={fimagename}"),
        QStringLiteral("  Filters=Tif Files|*.tif"),
        QStringLiteral("  Ext=.tif"),
        QStringLiteral("*END"),
    };
    TWizardRequest request;
    for (const QString &line : kScript)
        request.fScript << ReplaceAll(line, QStringLiteral("{fimagename}"), fDoc.fImageName);
    request.fCaption = QStringLiteral("Inkvale Create a New Map File");
    TWizardAnswers answers;
    const bool confirmed = fUi.RunWizard(request, answers);
    if (confirmed) {
        ResetToIdle();
        const QString name = Trim(answers.GetValue(QStringLiteral("edtFileName")));
        if (!FileExists(name)) {
            UpdateCaption();
            throw EInkvale(QStringLiteral("Sorry, looks like the file you specified does not exist."));
        }
        if (fLoader.LoadImage(name))
            SetUserMode(umEdit);
    }
    UpdateCaption();
}

void TMainState::OpenMapFile() {
    if (!ConfirmMapChanges())
        return;
    const QString name = AskOpenFileName(fkMap);
    TWaitScope wait(fUi, QString());
    SetUserMode(umEdit);
    if (!name.isEmpty())
        fLoader.LoadMapFile(name, fMapFileFolder);
    fEditor.ClearHistory();
    fEditor.MarkSaved();
    SetMapModified(false);
}

void TMainState::SaveMapFile(const QString &mFileName) {
    fDoc.fMapFileName = mFileName;
    if (fShownPage >= 0)
        fDoc.fItemManager.ObjectsToList(fShownPage + 1);
    fDoc.fItemManager.SaveFile(mFileName, QString());
    fEditor.MarkSaved();
    SetMapModified(false);
}

void TMainState::SaveMapFileCommand() {
    if (!fDoc.fMapFileName.isEmpty())
        SaveMapFile(fDoc.fMapFileName);
    else
        SaveMapFileAs();
}

void TMainState::SaveMapFileAs() {
    const QString name = AskSaveFileName(fkMap, QString());
    if (!name.isEmpty())
        SaveMapFile(name);
}

void TMainState::UpdateMapFile() {
    if (fUserMode != umSign)
        throw EInkvale(QStringLiteral("Must first load the document to sign"));
    const bool showPrompt = fShowPrompt;
    fShowPrompt = false;
    try {
        OpenMapFile();
    } catch (...) {
        // The signing document stays in signing, whatever the map did.
        fShowPrompt = showPrompt;
        SetUserMode(umSign);
        ShowSelectedPage();
        throw;
    }
    fShowPrompt = showPrompt;
    SetUserMode(umSign);
    // The fields of the new map show their answers as signing shows them.
    ShowSelectedPage();
}

void TMainState::PreviewEntry(TSignExecType mType) {
    // A preview started from another one runs on the map the first one
    // found, which was settled then.
    if (!Previewing()) {
        // No keeps the edits in work and marked unsaved: the preview shows
        // them, and the editor has them back afterwards.
        if (!SettleMapChanges(false))
            return;
    }
    if (Trim(fDoc.fMapFileName).isEmpty())
        throw EInkvale(QStringLiteral("File must be saved!"));
    if (!Previewing()) {
        fPreviewSnapshot = TEditorSnapshot::Take(fDoc, fEditor, fSelectedPage, fShownPage);
        // The runs read the fields from the map: the page in view goes there.
        if (fShownPage >= 0)
            fDoc.fItemManager.ObjectsToList(fShownPage + 1);
    }
    if (mType == sePageSign && fDoc.fMViewBuffer.Count() == 0)
        CopyPages(fDoc.fPages, fDoc.fMViewBuffer, -1);
    SetUserMode(umEditPreview);
    // The fields take the look they have in entry before any form shows.
    SelectPage(fSelectedPage);
    // Neither the history file nor the unsaved-document mark: a preview is
    // no work on a document.
    ExecuteProcess(mType, mType == sePageEntry ? fSelectedPage + 1 : 0);
}

void TMainState::ExitPreviewMode() {
    fExitPreviewVisible = false;
    TWaitScope wait(fUi, QString());
    std::optional<TEditorSnapshot> snapshot = std::exchange(fPreviewSnapshot, std::nullopt);
    if (fDoc.fMViewBuffer.Count() > 0) {
        if (!snapshot)
            fDoc.fPages = fDoc.fMViewBuffer;
        fDoc.fMViewBuffer.Clear();
    }
    SetUserMode(umEdit);
    if (!snapshot) {
        ShowSelectedPage();
        return;
    }
    // The preview's objects carry answers and signatures: the editor gets its
    // own back instead of storing them into the map.
    fWindowMarker = kMarkerProgram;
    snapshot->Restore(fDoc, fEditor);
    fSelectedPage = snapshot->fSelectedPage;
    const bool otherPage = fShownPage != snapshot->fShownPage;
    fShownPage = snapshot->fShownPage;
    fWindowMarker = kMarkerRest;
    if (fDoc.fPageView.SelectedObjects().isEmpty()) {
        fPanel.ClearPropertiesPanel();
        fPanel.RefreshLinkList(QString());
    } else {
        fPanel.ShowObjectProperties();
    }
    UpdateCaption();
    Q_EMIT PagesChanged();
    if (otherPage)
        Q_EMIT PageShown();
    Q_EMIT StateChanged();
}
