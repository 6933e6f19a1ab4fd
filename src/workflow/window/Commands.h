#pragma once

#include <QString>

#include <vector>

// Every command of the main window as a named entry: its caption, shortcut
// and place in the menus. The window builds its actions, menus and button
// bars from this table; the main state decides which are enabled.

enum TCommand : int {
    cmOpenDocument,
    cmNewMap,
    cmOpenMapFile,
    cmSaveMapFile,
    cmSaveMapFileAs,
    cmSaveAnswerstoFile,
    cmMonitorDocumentstoSign,
    cmPrepareDocumenttoSign,
    cmOpenDocumenttoSign,
    cmOpenIncompleteDocumentToSign,
    cmPrint,
    cmDefaultFont,
    cmSetup,
    cmAbout,
    cmCheckforUpdate,
    cmExit,
    cmBrowseIncompleteDocuments,
    cmBrowseSignedDocuments,
    cmUndo,
    cmCopy,
    cmPaste,
    cmAddText,
    cmAddHistoryText,
    cmAddSignature,
    cmAddCheckbox,
    cmResizeObjects,
    cmDeleteObject,
    cmPreviewGlobalEntry,
    cmPreviewTextEntry,
    cmPreviewSignatureEntry,
    cmDataEntry,
    cmPageEntry,
    cmAppendAdditionalDocument,
    cmRemovePage,
    cmUpdateMapFile,
    cmSaveSignedFile,
    cmSaveIncomplete,
    cmCancel,
    cmAddaPage,
    cmSaveDocument,
    cmDeleteCurrentPage,
    cmSignDocument,
    cmSaveToSign,
    cmExitPreviewMode,
    cmCancelAdd,
    cmRedo,
    cmSnapToGrid,
    cmAlignLeft,
    cmAlignTop,
    cmSameWidth,
    cmSameHeight,
    cmGlobalQuestions,
    cmManual,
    cmPrepareFromTable,
    cmCommandCount
};

/// The top entries of the main menu; `mnNone` for commands reached only
/// through a button bar or a key.
enum TMenuId : int { mnFile, mnBrowse, mnEdit, mnActions, mnTools, mnHelp, mnMenuCount, mnNone = -1 };

/// The four button bars of the window, one shown at a time.
enum TButtonBar : int { bbHome, bbPrepare, bbSigning, bbEditor };

struct TCommandInfo {
    TCommand fCommand;
    const char *fName; ///< the action's name, e.g. "actnOpenDocument"
    QString fCaption;  ///< as shown; "&" marks the menu accelerator
    QString fShortcut; ///< portable key text ("Ctrl+O"), empty for none
    TMenuId fMenu;
    QString fAltShortcut = {}; ///< a second key for the same command
};

/// The entry of one command.
const TCommandInfo &CommandInfo(TCommand mCommand);

/// True for the commands that put another document in place of the open
/// one (those that open a map ask about unsaved edits themselves).
bool ReplacesDocument(TCommand mCommand);

/// Caption of a top menu ("File", "Browse", "Edit", "Actions", "Tools", "Help").
QString MenuCaption(TMenuId mMenu);

/// One line of a menu: a command, or a separator when `fSeparator`.
struct TMenuLine {
    bool fSeparator;
    TCommand fCommand;
};

/// The lines of one top menu in order.
const std::vector<TMenuLine> &MenuLines(TMenuId mMenu);

/// The command buttons of one bar, left to right.
const std::vector<TCommand> &BarCommands(TButtonBar mBar);
