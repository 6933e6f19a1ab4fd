#pragma once

#include "workflow/window/MainSettings.h"

/// The user's settings as the window restores them (which also names this
/// desk for the claims of packages); nothing is shown, so prompts and the
/// to-sign monitor are off.
TMainSettings DeskSettings();
