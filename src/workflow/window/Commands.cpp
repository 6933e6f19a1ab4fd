/*
 * Gives every main-window command a fixed description and answers lookups on it. A table indexed
 * by command number holds each command's action name, caption, shortcuts and menu. Separate
 * hand-written lists give the order of lines in each top menu and of buttons in each bar, and a
 * switch picks the commands that put a new document in place. Each list is a function-local
 * static, built on its first call and returned by reference, so callers may keep the reference for
 * the life of the program.
 */
#include "workflow/window/Commands.h"

#include <array>

namespace {

using namespace Qt::StringLiterals;

// Lookups go by position, not by fCommand, so each row must sit at the index of its enum value. A
// new command goes into the enum just before cmCommandCount and into this table at the same place,
// as cmPrepareFromTable does at the end.
const std::array<TCommandInfo, cmCommandCount> &Table() {
    // Rows with five values leave fAltShortcut empty; only cmRedo gives a second key, Ctrl+Shift+Z
    // beside Ctrl+Y. The four mnNone commands (Sign Document, Save To-Sign, Exit Preview Mode,
    // Cancel Add) appear in none of the menu lists below.
    static const std::array<TCommandInfo, cmCommandCount> table{{
        {cmOpenDocument, "actnOpenDocument", u"Open Document..."_s, u"Ctrl+O"_s, mnFile},
        {cmNewMap, "actnNewMap", u"New Map..."_s, {}, mnFile},
        {cmOpenMapFile, "actnOpenMapFile", u"Open Map File..."_s, {}, mnFile},
        {cmSaveMapFile, "actnSaveMapFile", u"Save Map File"_s, {}, mnFile},
        {cmSaveMapFileAs, "actnSaveMapFileAs", u"Save Mapping File As..."_s, {}, mnFile},
        {cmSaveAnswerstoFile, "actnSaveAnswerstoFile", u"Save Answers to File..."_s, {}, mnFile},
        {cmMonitorDocumentstoSign, "actnMonitorDocumentstoSign", u"Monitor Documents to Sign..."_s, {}, mnFile},
        {cmPrepareDocumenttoSign, "actnPrepareDocumenttoSign", u"Prepare Document to Sign..."_s, {}, mnFile},
        {cmOpenDocumenttoSign, "actnOpenDocumenttoSign", u"Open Document to Sign..."_s, {}, mnFile},
        {cmOpenIncompleteDocumentToSign,
         "actnOpenIncompleteDocumentToSign",
         u"Open Incomplete Document to Sign..."_s,
         {},
         mnFile},
        {cmPrint, "actnPrint", u"Print..."_s, u"Ctrl+P"_s, mnFile},
        {cmDefaultFont, "actnDefaultFont", u"Default Font..."_s, {}, mnFile},
        {cmSetup, "actnSetup", u"Setup..."_s, {}, mnFile},
        {cmAbout, "actnAbout", u"About"_s, {}, mnFile},
        {cmCheckforUpdate, "mItmCheckforUpdate", u"Check for Update..."_s, {}, mnFile},
        {cmExit, "actnExit", u"E&xit"_s, {}, mnFile},
        {cmBrowseIncompleteDocuments,
         "actnBrowseIncompleteDocuments",
         u"Browse Incomplete Documents..."_s,
         {},
         mnBrowse},
        {cmBrowseSignedDocuments, "actnBrowseSignedDocuments", u"Browse Signed Documents...."_s, {}, mnBrowse},
        {cmUndo, "actnUndo", u"Undo"_s, u"Ctrl+Z"_s, mnEdit},
        {cmCopy, "actnCopy", u"Copy"_s, u"Ctrl+C"_s, mnEdit},
        {cmPaste, "actnPaste", u"Paste"_s, u"Ctrl+V"_s, mnEdit},
        {cmAddText, "actnAddText", u"Add Text"_s, u"Alt+T"_s, mnEdit},
        {cmAddHistoryText, "actnAddHistoryText", u"Add History Text"_s, u"Alt+H"_s, mnEdit},
        {cmAddSignature, "actnAddSignature", u"Add Signature"_s, u"Alt+S"_s, mnEdit},
        {cmAddCheckbox, "actnAddCheckbox", u"Add Checkbox"_s, u"Alt+C"_s, mnEdit},
        {cmResizeObjects, "actnResizeObjects", u"Resize Objects..."_s, {}, mnEdit},
        {cmDeleteObject, "actnDeleteObject", u"Delete Objects"_s, u"Ctrl+Del"_s, mnEdit},
        {cmPreviewGlobalEntry, "actnPreviewGlobalEntry", u"Preview Global Entry..."_s, {}, mnEdit},
        {cmPreviewTextEntry, "actnPreviewTextEntry", u"Preview Text Entry..."_s, {}, mnEdit},
        {cmPreviewSignatureEntry, "actnPreviewSignatureEntry", u"Preview Signature Entry..."_s, {}, mnEdit},
        {cmDataEntry, "actnDataEntry", u"Data Entry..."_s, {}, mnActions},
        {cmPageEntry, "actnPageEntry", u"Page Entry..."_s, {}, mnActions},
        {cmAppendAdditionalDocument, "actnAppendAdditionalDocument", u"Append Additional Document..."_s, {}, mnActions},
        {cmRemovePage, "actnRemovePage", u"Remove Page..."_s, {}, mnActions},
        {cmUpdateMapFile, "actnUpdateMapFile", u"Update Map File..."_s, {}, mnActions},
        {cmSaveSignedFile, "actnSaveSignedFile", u"Save Signed Document..."_s, {}, mnActions},
        {cmSaveIncomplete, "actnSaveIncomplete", u"Save Incomplete Document..."_s, {}, mnActions},
        {cmCancel, "actnCancel", u"Cancel"_s, {}, mnActions},
        {cmAddaPage, "actnAddaPage", u"Add a Page..."_s, {}, mnTools},
        {cmSaveDocument, "actnSaveDocument", u"Save Image..."_s, {}, mnTools},
        {cmDeleteCurrentPage, "actnDeleteCurrentPage", u"Delete Current Page..."_s, {}, mnTools},
        {cmSignDocument, "actnSignDocument", u"Sign Document..."_s, {}, mnNone},
        {cmSaveToSign, "actnSaveToSign", u"Save To-Sign..."_s, {}, mnNone},
        {cmExitPreviewMode, "actnExitPreviewMode", u"Exit Preview Mode"_s, {}, mnNone},
        {cmCancelAdd, "actnCancelAdd", u"Cancel Add"_s, {}, mnNone},
        {cmRedo, "actnRedo", u"Redo"_s, u"Ctrl+Y"_s, mnEdit, u"Ctrl+Shift+Z"_s},
        {cmSnapToGrid, "actnSnapToGrid", u"Snap to Grid"_s, {}, mnEdit},
        {cmAlignLeft, "actnAlignLeft", u"Align Left"_s, {}, mnEdit},
        {cmAlignTop, "actnAlignTop", u"Align Top"_s, {}, mnEdit},
        {cmSameWidth, "actnSameWidth", u"Same Width"_s, {}, mnEdit},
        {cmSameHeight, "actnSameHeight", u"Same Height"_s, {}, mnEdit},
        {cmGlobalQuestions, "actnGlobalQuestions", u"Global Questions..."_s, {}, mnEdit},
        {cmManual, "actnManual", u"Manual"_s, u"F1"_s, mnHelp},
        {cmPrepareFromTable, "actnPrepareFromTable", u"Prepare from Table..."_s, {}, mnFile},
    }};
    return table;
}

// A menu line for one command, with the separator flag false.
TMenuLine C(TCommand mCommand) {
    return {false, mCommand};
}
// A separator carries cmCommandCount as its command because it has none. Code walking a menu must
// test fSeparator first: CommandInfo(cmCommandCount) is past the end of the table and throws.
const TMenuLine kSep{true, cmCommandCount};

} // namespace

// Uses at(), so a value outside 0..cmCommandCount-1 throws std::out_of_range instead of reading
// past the array. A negative value turns into a huge size_t and throws the same way.
const TCommandInfo &CommandInfo(TCommand mCommand) {
    return Table().at(size_t(mCommand));
}

// mnNone, mnMenuCount and any other value give the empty text.
QString MenuCaption(TMenuId mMenu) {
    switch (mMenu) {
    case mnFile:
        return QStringLiteral("File");
    case mnBrowse:
        return QStringLiteral("Browse");
    case mnEdit:
        return QStringLiteral("Edit");
    case mnActions:
        return QStringLiteral("Actions");
    case mnTools:
        return QStringLiteral("Tools");
    case mnHelp:
        return QStringLiteral("Help");
    default:
        return QString();
    }
}

// The order here, not the table's, is the menu order: Redo follows Undo in Edit though its table
// row comes after Cancel Add. These lists never read the fMenu column. Every command listed here
// has that menu as its fMenu, and the two are kept in step only by hand.
const std::vector<TMenuLine> &MenuLines(TMenuId mMenu) {
    static const std::vector<TMenuLine> file{C(cmOpenDocument),
                                             kSep,
                                             C(cmNewMap),
                                             C(cmOpenMapFile),
                                             C(cmSaveMapFile),
                                             C(cmSaveMapFileAs),
                                             C(cmSaveAnswerstoFile),
                                             kSep,
                                             C(cmMonitorDocumentstoSign),
                                             kSep,
                                             C(cmPrepareDocumenttoSign),
                                             C(cmPrepareFromTable),
                                             C(cmOpenDocumenttoSign),
                                             C(cmOpenIncompleteDocumentToSign),
                                             kSep,
                                             C(cmPrint),
                                             kSep,
                                             C(cmDefaultFont),
                                             C(cmSetup),
                                             C(cmAbout),
                                             C(cmCheckforUpdate),
                                             kSep,
                                             C(cmExit)};
    static const std::vector<TMenuLine> browse{C(cmBrowseIncompleteDocuments), C(cmBrowseSignedDocuments)};
    static const std::vector<TMenuLine> edit{C(cmUndo),
                                             C(cmRedo),
                                             C(cmCopy),
                                             C(cmPaste),
                                             kSep,
                                             C(cmAddText),
                                             C(cmAddHistoryText),
                                             C(cmAddSignature),
                                             C(cmAddCheckbox),
                                             kSep,
                                             C(cmResizeObjects),
                                             C(cmSnapToGrid),
                                             C(cmAlignLeft),
                                             C(cmAlignTop),
                                             C(cmSameWidth),
                                             C(cmSameHeight),
                                             kSep,
                                             C(cmDeleteObject),
                                             kSep,
                                             C(cmGlobalQuestions),
                                             C(cmPreviewGlobalEntry),
                                             C(cmPreviewTextEntry),
                                             C(cmPreviewSignatureEntry)};
    static const std::vector<TMenuLine> actions{C(cmDataEntry),      C(cmPageEntry),      C(cmAppendAdditionalDocument),
                                                C(cmRemovePage),     C(cmUpdateMapFile),  kSep,
                                                C(cmSaveSignedFile), C(cmSaveIncomplete), kSep,
                                                C(cmCancel)};
    static const std::vector<TMenuLine> tools{C(cmAddaPage), C(cmSaveDocument), kSep, C(cmDeleteCurrentPage)};
    static const std::vector<TMenuLine> help{C(cmManual)};
    // The empty list for mnNone, mnMenuCount or any other value, so a caller can loop over the
    // result without checking the menu first.
    static const std::vector<TMenuLine> none;
    switch (mMenu) {
    case mnFile:
        return file;
    case mnBrowse:
        return browse;
    case mnEdit:
        return edit;
    case mnActions:
        return actions;
    case mnTools:
        return tools;
    case mnHelp:
        return help;
    default:
        return none;
    }
}

// A command may sit on several bars and in a menu as well. Data Entry and Page Entry are on both
// the prepare and the signing bar, and Print is on the prepare bar and in File.
const std::vector<TCommand> &BarCommands(TButtonBar mBar) {
    static const std::vector<TCommand> home{cmPrepareDocumenttoSign, cmOpenDocumenttoSign,
                                            cmOpenIncompleteDocumentToSign, cmBrowseIncompleteDocuments,
                                            cmBrowseSignedDocuments};
    static const std::vector<TCommand> prepare{cmDataEntry, cmPageEntry, cmPrint, cmSaveToSign};
    static const std::vector<TCommand> signing{cmDataEntry, cmPageEntry, cmSignDocument, cmSaveIncomplete,
                                               cmSaveSignedFile};
    static const std::vector<TCommand> editor{cmGlobalQuestions, cmExitPreviewMode};
    // bbEditor and any value outside the enum both give the editor bar, whereas MenuLines falls
    // back to an empty list.
    switch (mBar) {
    case bbHome:
        return home;
    case bbPrepare:
        return prepare;
    case bbSigning:
        return signing;
    default:
        return editor;
    }
}

// Five commands return true. For example cmNewMap, which also loads an image, returns false
// through the default branch, as does any command added to the enum without a case here.
bool ReplacesDocument(TCommand mCommand) {
    switch (mCommand) {
    case cmOpenDocument:
    case cmPrepareDocumenttoSign:
    case cmOpenDocumenttoSign:
    case cmOpenIncompleteDocumentToSign:
    case cmMonitorDocumentstoSign:
        return true;
    default:
        return false;
    }
}
