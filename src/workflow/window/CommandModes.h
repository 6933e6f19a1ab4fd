#pragma once

#include "model/SignTypes.h"
#include "workflow/window/Commands.h"

#include <array>

/// The mode table: what entering `mMode` does to the enabled state of the
/// commands it names and of the Edit and Actions menus. Commands and menus
/// the table leaves blank for that mode keep their state.
void ApplyModeTable(TSignUserMode mMode, std::array<bool, cmCommandCount> &mEnabled,
                    std::array<bool, mnMenuCount> &mMenuEnabled);
