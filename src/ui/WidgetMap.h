#pragma once

class QWidget;

/// For the window tests only. While the environment variable
/// INKVALE_E2E_WIDGET_MAP names a file, the place on the screen of every
/// shown bar button of `mWindow` is kept written in it, one line a button:
/// "butnSignDocument 1 412 30 96 52" (name, enabled, left, top, width,
/// height). A test then clicks a button by its name, not at a pixel place
/// that moves whenever the bars change. Without the variable nothing happens.
void StartWidgetMap(QWidget *mWindow);
