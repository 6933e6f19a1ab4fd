#pragma once

// Icons of the window's commands: the desktop's icon theme where it has an
// icon of the standard name for the command, else one we draw, so menus and
// bars never show an empty place where an icon belongs.

#include "workflow/window/Commands.h"

#include <QIcon>

/// The command's icon; never null.
QIcon CommandIcon(TCommand mCommand);

/// The icon we draw for the command, without asking the theme: looking icons
/// up in a theme reads its index and many folders, which the window leaves
/// until it has painted once (ThemeCommandIcon then).
QIcon DrawnCommandIcon(TCommand mCommand);

/// The theme's icon for the command, or a null icon where the theme has none
/// (or the command has no standard name).
QIcon ThemeCommandIcon(TCommand mCommand);
