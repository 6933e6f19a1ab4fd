#include "workflow/window/CommandModes.h"

#include <vector>

namespace {

// One row of the mode table: per mode E (enable), D (disable) or blank
// (leave as it is), for umIdle, umPrepare, umSign, umEdit, umEditPreview, umTool.
struct TModeRow {
    std::vector<TCommand> fCommands;
    const char *fStates;
};

const std::vector<TModeRow> &ModeTable() {
    static const std::vector<TModeRow> rows{
        {{cmOpenDocument, cmSaveDocument}, "EDDED "},
        {{cmOpenMapFile, cmNewMap, cmSaveMapFile, cmSaveMapFileAs}, "EDD D "},
        {{cmAddSignature, cmAddText, cmAddCheckbox, cmDeleteObject, cmResizeObjects}, "   ED "},
        {{cmSaveAnswerstoFile}, "DDDED "},
        {{cmPrepareDocumenttoSign}, "EED D "},
        {{cmPrepareFromTable}, "EED D "},
        {{cmSignDocument}, "EDE E "},
        {{cmSaveSignedFile}, "DDE E "},
        {{cmOpenDocumenttoSign, cmOpenIncompleteDocumentToSign}, "EDD E "},
        {{cmUpdateMapFile}, "DDEDD "},
        {{cmMonitorDocumentstoSign}, "EDD D "},
    };
    return rows;
}

// The same for the Edit and Actions menus (the Tools menu is on in umTool only).
const char *const kEditMenuStates = "DDDEE ";
const char *const kActionsMenuStates = "DEE   ";

void ApplyState(const char *mStates, TSignUserMode mMode, bool &mTarget) {
    const char c = mStates[mMode];
    if (c == 'E')
        mTarget = true;
    else if (c == 'D')
        mTarget = false;
}

} // namespace

void ApplyModeTable(TSignUserMode mMode, std::array<bool, cmCommandCount> &mEnabled,
                    std::array<bool, mnMenuCount> &mMenuEnabled) {
    for (const TModeRow &row : ModeTable())
        for (TCommand c : row.fCommands)
            ApplyState(row.fStates, mMode, mEnabled[c]);
    ApplyState(kEditMenuStates, mMode, mMenuEnabled[mnEdit]);
    ApplyState(kActionsMenuStates, mMode, mMenuEnabled[mnActions]);
}
