#pragma once

// Icons of the window's commands: the desktop's icon theme where it has an
// icon of the standard name for the command, else one we draw, so menus and
// bars never show an empty place where an icon belongs.

#include "workflow/window/Commands.h"

#include <QIcon>

/// The command's icon; never null.
QIcon CommandIcon(TCommand mCommand);
