#pragma once

class QWidget;

/// Ends the program right after `mWindow` (or, when null, the first window
/// shown) has been painted once; the exit code is 0. Used by the start-up
/// benchmark only.
void QuitAfterFirstPaint(QWidget *mWindow);
