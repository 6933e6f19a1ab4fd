#pragma once

#include "model/SignTypes.h"
#include "workflow/editor/EditorSnapshot.h"
#include "workflow/editor/GlobalQuestions.h"

#include <QString>

#include <optional>

class TMainState;

/// What the mouse does on the page view.
enum TMouseInteraction { miNone, miSelect, miNewObject };

/// The map editor's commands of the main window: adding fields, the object
/// commands (undo, copy and paste, align, delete), the default font,
/// resizing every field of a kind, new, open, save and update of map files,
/// and the previews of entry and signing with their way back. It works on
/// the main state's document, editor and panel; `Connect` gives the commands
/// their handlers and follows the editor's notices.
class TEditorCommands {
public:
    explicit TEditorCommands(TMainState &mState) : fState(mState) {}

    /// Registers the editor's commands and follows the editor's signals.
    void Connect();

    /// The next drag on the page draws a field of kind `mKind`.
    void AddObject(TSignObjType mKind);
    void CancelAdd();
    void DefaultFont();
    void ResizeObjects();
    void NewMap();
    void OpenMapFile();
    /// Stores the page in view and writes every field to `mFileName`.
    void SaveMapFile(const QString &mFileName);
    void SaveMapFileCommand();
    void SaveMapFileAs();
    void UpdateMapFile();
    /// Runs data entry (`seGobalEntry`, `sePageEntry` of the selected page)
    /// or signing (`sePageSign`) on the map in work, in `umEditPreview`. The
    /// map, the pages and the editor are kept as they were and come back
    /// with Exit Preview Mode; nothing is written.
    void PreviewEntry(TSignExecType mType);
    /// Back to the editor with the map, its selection and undo as the first
    /// preview found them.
    void ExitPreviewMode();
    /// True between a preview's start and Exit Preview Mode.
    bool Previewing() const { return fPreviewSnapshot.has_value(); }
    /// Any way out of a preview other than Exit Preview Mode leaves the
    /// editor's state behind.
    void ForgetPreview() { fPreviewSnapshot.reset(); }
    /// The modified mark follows the editor's undo model.
    void RefreshMapModified();

    /// Adds a global question of `mKind` at row `mAt` (-1: after the last),
    /// named as `NewName` says; a list asks for its choices first. The new
    /// row, or -1 when the person cancelled.
    int AddGlobalQuestion(TQuestionKind mKind, int mAt = -1);
    /// Gives the question at `mRow` another kind; becoming a list asks for
    /// its choices (cancelled: nothing changes).
    void SetGlobalQuestionKind(int mRow, TQuestionKind mKind);

private:
    bool AskChoices(QString &mChoices);

    TMainState &fState;
    // The editor as the running preview found it.
    std::optional<TEditorSnapshot> fPreviewSnapshot;
};
