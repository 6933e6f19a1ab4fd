#include "workflow/window/EditorCommands.h"

#include "workflow/window/MainState.h"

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

void TEditorCommands::Connect() {
    fState.SetHandler(cmAddText, [this] { AddObject(otText); });
    fState.SetHandler(cmAddHistoryText, [this] { AddObject(otHistory); });
    fState.SetHandler(cmAddSignature, [this] { AddObject(otSignature); });
    fState.SetHandler(cmAddCheckbox, [this] { AddObject(otCheckBox); });
    fState.SetHandler(cmCancelAdd, [this] { CancelAdd(); });
    fState.SetHandler(cmUndo, [this] {
        if (fState.GlobalsFocused()) {
            fState.fEditor.fGlobals.Undo();
            return;
        }
        fState.fEditor.Undo();
        fState.fPanel.ClearPropertiesPanel();
        fState.UpdateCaption();
    });
    fState.SetHandler(cmRedo, [this] {
        if (fState.GlobalsFocused()) {
            fState.fEditor.fGlobals.Redo();
            return;
        }
        fState.fEditor.Redo();
        fState.fPanel.ClearPropertiesPanel();
        fState.UpdateCaption();
    });
    fState.SetHandler(cmDeleteObject, [this] {
        fState.fEditor.DeleteSelected();
        fState.fPanel.ClearPropertiesPanel();
    });
    fState.SetHandler(cmCopy, [this] {
        QClipboard *clipboard = Clipboard();
        std::unique_ptr<QMimeData> data(fState.fEditor.CopySelected());
        if (data && clipboard)
            clipboard->setMimeData(data.release());
    });
    fState.SetHandler(cmPaste, [this] {
        const QClipboard *clipboard = Clipboard();
        if (const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr)
            fState.fEditor.Paste(*data);
    });
    fState.SetHandler(cmSnapToGrid, [this] { fState.fEditor.SetSnapToGrid(!fState.fEditor.SnapToGrid()); });
    fState.SetHandler(cmAlignLeft, [this] { fState.fEditor.Align(TMapEditor::alLeft); });
    fState.SetHandler(cmAlignTop, [this] { fState.fEditor.Align(TMapEditor::alTop); });
    fState.SetHandler(cmSameWidth, [this] { fState.fEditor.Align(TMapEditor::alWidth); });
    fState.SetHandler(cmSameHeight, [this] { fState.fEditor.Align(TMapEditor::alHeight); });
    fState.SetHandler(cmResizeObjects, [this] { ResizeObjects(); });
    fState.SetHandler(cmDefaultFont, [this] { DefaultFont(); });
    fState.SetHandler(cmNewMap, [this] { NewMap(); });
    fState.SetHandler(cmOpenMapFile, [this] { OpenMapFile(); });
    fState.SetHandler(cmSaveMapFile, [this] { SaveMapFileCommand(); });
    fState.SetHandler(cmSaveMapFileAs, [this] { SaveMapFileAs(); });
    fState.SetHandler(cmUpdateMapFile, [this] { UpdateMapFile(); });
    fState.SetHandler(cmExitPreviewMode, [this] { ExitPreviewMode(); });
    fState.SetHandler(cmPreviewGlobalEntry, [this] { PreviewEntry(seGobalEntry); });
    fState.SetHandler(cmPreviewTextEntry, [this] { PreviewEntry(sePageEntry); });
    fState.SetHandler(cmPreviewSignatureEntry, [this] { PreviewEntry(sePageSign); });
    fState.SetHandler(cmGlobalQuestions, [this] { fState.ShowGlobalQuestions(); });

    QObject::connect(&fState.fEditor.fGlobals, &TGlobalQuestions::Changed, &fState, [this] {
        RefreshMapModified();
        fState.NotifyStateChanged();
    });

    QObject::connect(&fState.fEditor, &TMapEditor::ObjectsEdited, &fState, [this] {
        // The panel reports its own applies while it holds the marker: the
        // modified mark follows them too, and the panel keeps what was typed.
        const bool fromPanel = fState.fWindowMarker == kMarkerProgram;
        fState.fWindowMarker = kMarkerRest;
        RefreshMapModified();
        if (fromPanel)
            fState.fWindowMarker = kMarkerProgram;
        // The panel shows where a field is after a move, a resize or a nudge.
        else if (!fState.fDoc.fPageView.SelectedObjects().isEmpty())
            fState.fPanel.ShowObjectProperties();
        fState.NotifyStateChanged();
    });
    QObject::connect(&fState.fEditor, &TMapEditor::SelectionChanged, &fState, [this] {
        if (fState.fWindowMarker == kMarkerProgram)
            return;
        if (fState.fDoc.fPageView.SelectedObjects().isEmpty())
            fState.fPanel.ClearPropertiesPanel();
        else
            fState.fPanel.ShowObjectProperties();
        fState.NotifyStateChanged();
    });
    QObject::connect(&fState.fEditor, &TMapEditor::NewObject, &fState, [this] {
        fState.SetMouseInteraction(miSelect);
        fState.fPanel.RefreshLinkList(QString());
        fState.NotifyStateChanged();
    });
}

void TEditorCommands::RefreshMapModified() {
    fState.SetMapModified(fState.fEditor.IsModified());
}

void TEditorCommands::AddObject(TSignObjType mKind) {
    fState.fDoc.fItemManager.PrepareSignatureObject(mKind, fState.fUserMode, TVectorPage::kTemplate);
    fState.fEditor.BeginAdd(mKind);
    fState.SetMouseInteraction(miNewObject);
    fState.NotifyStateChanged();
}

void TEditorCommands::CancelAdd() {
    // Esc also takes back a move or resize in the middle of its drag.
    fState.fEditor.AbortDrag();
    fState.fEditor.CancelAdd();
    if (fState.MouseInteraction() == miNewObject)
        fState.SetMouseInteraction(miSelect);
    fState.NotifyStateChanged();
}

void TEditorCommands::DefaultFont() {
    TFontSpec font = fState.fDoc.fDefaultFont;
    if (!fState.Ui().ChooseFont(font))
        return;
    fState.fDoc.fDefaultFont = font;
    if (fState.Editing() && fState.fDoc.fPageView.ObjectsCount() > 0 && fState.ShownPage() >= 0) {
        fState.fDoc.fItemManager.ObjectsToList(fState.ShownPage() + 1);
        fState.fDoc.fItemManager.ListToObjects(fState.ShownPage() + 1, umEdit);
    }
    // The map file stores the font: a map in work has changed with it.
    if (fState.Editing() && (!fState.fDoc.fItemManager.IsEmpty() || fState.fDoc.fPageView.ObjectsCount() > 0)) {
        fState.fEditor.MarkDirty();
        RefreshMapModified();
    }
}

void TEditorCommands::ResizeObjects() {
    QString kind, width, height;
    const QList<int> selected = fState.fDoc.fPageView.SelectedObjects();
    if (!selected.isEmpty()) {
        const TVectObject &o = fState.fDoc.fPageView.Obj(selected.first());
        for (const TKindName &k : kKindNames)
            if (o.fID == k.fKind)
                kind = QString::fromLatin1(k.fName);
        const TPageCoords coords = fState.fDoc.fItemManager.Coords();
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
    if (!fState.Ui().RunWizard(request, answers))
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

    if (fState.ShownPage() >= 0 && fState.Editing())
        fState.fDoc.fItemManager.ObjectsToList(fState.ShownPage() + 1);
    fState.fDoc.fItemManager.ResizeAllObjects(*type, float(newWidth), float(newHeight));
    // Every page changed at once: no page's history fits any more.
    fState.fEditor.ClearHistory();
    fState.fEditor.MarkDirty();
    RefreshMapModified();
    // The view's objects from before the resize must not be stored over it.
    fState.ShowPageAfresh(0);
}

void TEditorCommands::NewMap() {
    if (!fState.ConfirmMapChanges())
        return;
    static const QStringList kScript{
        QStringLiteral("*FORM"),
        QStringLiteral("  Name=page1"),
        QStringLiteral("  Caption=Create a New Map File"),
        QStringLiteral("  Desc=Create an accompany file used for specifying the text or signature fields."),
        QStringLiteral("*FILE"),
        QStringLiteral("  Name=edtFileName"),
        QStringLiteral("  Caption=Scanned Document File To Use (TIFF or PDF File)"),
        QStringLiteral("  Value={fimagename}"),
        // The documents Open Document takes: a PDF makes a map as well as a TIFF.
        QStringLiteral("  Filters=Scanned Documents|*.tif;*.tiff;*.pdf|Tiff Files|*.tif;*.tiff|PDF Files|*.pdf|"
                       "All Files (*.*)|*"),
        QStringLiteral("  Ext=.tif"),
        QStringLiteral("*END"),
    };
    TWizardRequest request;
    for (const QString &line : kScript)
        request.fScript << ReplaceAll(line, QStringLiteral("{fimagename}"), fState.fDoc.fImageName);
    request.fCaption = QStringLiteral("Inkvale Create a New Map File");
    TWizardAnswers answers;
    const bool confirmed = fState.Ui().RunWizard(request, answers);
    if (confirmed) {
        fState.ResetToIdle();
        const QString name = Trim(answers.GetValue(QStringLiteral("edtFileName")));
        if (!FileExists(name)) {
            fState.UpdateCaption();
            throw EInkvale(QStringLiteral("Sorry, looks like the file you specified does not exist."));
        }
        if (fState.fLoader.LoadImage(name))
            fState.SetUserMode(umEdit);
    }
    fState.UpdateCaption();
}

void TEditorCommands::OpenMapFile() {
    if (!fState.ConfirmMapChanges())
        return;
    const QString name = fState.AskOpenFileName(fkMap);
    TWaitScope wait(fState.Ui(), QString());
    fState.SetUserMode(umEdit);
    if (!name.isEmpty())
        fState.fLoader.LoadMapFile(name, fState.fSettings.fMapFileFolder);
    fState.fEditor.ClearHistory();
    fState.fEditor.MarkSaved();
    fState.SetMapModified(false);
}

void TEditorCommands::SaveMapFile(const QString &mFileName) {
    fState.fDoc.fMapFileName = mFileName;
    if (fState.ShownPage() >= 0)
        fState.fDoc.fItemManager.ObjectsToList(fState.ShownPage() + 1);
    fState.fDoc.fItemManager.SaveFile(mFileName, QString());
    fState.fEditor.MarkSaved();
    fState.SetMapModified(false);
}

void TEditorCommands::SaveMapFileCommand() {
    if (!fState.fDoc.fMapFileName.isEmpty())
        SaveMapFile(fState.fDoc.fMapFileName);
    else
        SaveMapFileAs();
}

void TEditorCommands::SaveMapFileAs() {
    const QString name = fState.AskSaveFileName(fkMap, QString());
    if (!name.isEmpty())
        SaveMapFile(name);
}

void TEditorCommands::UpdateMapFile() {
    if (fState.fUserMode != umSign)
        throw EInkvale(QStringLiteral("Must first load the document to sign"));
    const bool showPrompt = fState.fSettings.fShowPrompt;
    fState.fSettings.fShowPrompt = false;
    try {
        OpenMapFile();
    } catch (...) {
        // The signing document stays in signing, whatever the map did.
        fState.fSettings.fShowPrompt = showPrompt;
        fState.SetUserMode(umSign);
        fState.ShowSelectedPage();
        throw;
    }
    fState.fSettings.fShowPrompt = showPrompt;
    fState.SetUserMode(umSign);
    // The fields of the new map show their answers as signing shows them.
    fState.ShowSelectedPage();
}

void TEditorCommands::PreviewEntry(TSignExecType mType) {
    // The global form is made from the questions as they stand in the
    // editor: it runs at once, on a map saved or not.
    const bool global = mType == seGobalEntry;
    // A preview started from another one runs on the map the first one
    // found, which was settled then.
    if (!Previewing() && !global) {
        // No keeps the edits in work and marked unsaved: the preview shows
        // them, and the editor has them back afterwards.
        if (!fState.SettleMapChanges(false))
            return;
    }
    if (!global && Trim(fState.fDoc.fMapFileName).isEmpty())
        throw EInkvale(QStringLiteral("File must be saved!"));
    if (!Previewing()) {
        fPreviewSnapshot =
            TEditorSnapshot::Take(fState.fDoc, fState.fEditor, fState.SelectedPage(), fState.ShownPage());
        // The runs read the fields from the map: the page in view goes there.
        if (fState.ShownPage() >= 0)
            fState.fDoc.fItemManager.ObjectsToList(fState.ShownPage() + 1);
    }
    if (mType == sePageSign && fState.fDoc.fMViewBuffer.Count() == 0)
        CopyPages(fState.fDoc.fPages, fState.fDoc.fMViewBuffer, -1);
    fState.SetUserMode(umEditPreview);
    // The fields take the look they have in entry before any form shows.
    fState.SelectPage(fState.SelectedPage());
    // Neither the history file nor the unsaved-document mark: a preview is
    // no work on a document.
    fState.fRoad.ExecuteProcess(mType, mType == sePageEntry ? fState.SelectedPage() + 1 : 0);
}

bool TEditorCommands::AskChoices(QString &mChoices) {
    QString answer = mChoices;
    if (!fState.Ui().InputQuery(QStringLiteral("Global Questions"),
                                QStringLiteral("The choices of the list, separated by ^ (for example Mr^Mrs^Ms)"),
                                answer) ||
        Trim(answer).isEmpty())
        return false;
    mChoices = answer;
    return true;
}

int TEditorCommands::AddGlobalQuestion(TQuestionKind mKind, int mAt) {
    TGlobalQuestions &globals = fState.fEditor.fGlobals;
    QString choices;
    if (mKind == qkList && !AskChoices(choices))
        return -1;
    return globals.Add(mKind, globals.NewName(mKind), choices, mAt);
}

void TEditorCommands::SetGlobalQuestionKind(int mRow, TQuestionKind mKind) {
    TGlobalQuestions &globals = fState.fEditor.fGlobals;
    QString choices;
    if (mKind == qkList && !AskChoices(choices))
        return;
    globals.SetKind(mRow, mKind, choices);
}

void TEditorCommands::ExitPreviewMode() {
    fState.SetExitPreviewVisible(false);
    TWaitScope wait(fState.Ui(), QString());
    std::optional<TEditorSnapshot> snapshot = std::exchange(fPreviewSnapshot, std::nullopt);
    if (fState.fDoc.fMViewBuffer.Count() > 0) {
        if (!snapshot)
            fState.fDoc.fPages = fState.fDoc.fMViewBuffer;
        fState.fDoc.fMViewBuffer.Clear();
    }
    fState.SetUserMode(umEdit);
    if (!snapshot) {
        fState.ShowSelectedPage();
        return;
    }
    // The preview's objects carry answers and signatures: the editor gets its
    // own back instead of storing them into the map.
    fState.fWindowMarker = kMarkerProgram;
    snapshot->Restore(fState.fDoc, fState.fEditor);
    const bool otherPage = fState.RestorePagePosition(snapshot->fSelectedPage, snapshot->fShownPage);
    fState.fWindowMarker = kMarkerRest;
    if (fState.fDoc.fPageView.SelectedObjects().isEmpty()) {
        fState.fPanel.ClearPropertiesPanel();
        fState.fPanel.RefreshLinkList(QString());
    } else {
        fState.fPanel.ShowObjectProperties();
    }
    fState.UpdateCaption();
    fState.NotifyPagesChanged();
    if (otherPage)
        Q_EMIT fState.PageShown();
    fState.NotifyStateChanged();
}
