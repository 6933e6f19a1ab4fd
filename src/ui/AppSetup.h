#pragma once

class QColor;
class QToolButton;
class QWidget;

/// What both programs do once their application object exists, before any
/// window is made: the names the settings and the desktop go by, and the
/// fonts the windows and fields ask for (Tahoma and its stand-ins), so the
/// first window that asks for one already finds it. No display name is set:
/// Qt would append it to every window title.
void SetUpApplication();

/// Starts reading the machine's font configuration on a worker, for a
/// program about to make its application object: the first text drawn would
/// otherwise read it on the spot (it is a few dozen configuration files).
/// SetUpApplication waits for it before it touches a font.
void StartFontSetUp();

/// A caption on a coloured bar: bold, no frame, a light wash under the
/// pointer, its text in `mColour` (faded while greyed). Drawn by the program's
/// style, without a style sheet (which would restyle the whole bar and make
/// every size and paint of it several times dearer).
void MakeFlatBarButton(QToolButton *mButton, const QColor &mColour);
/// `mWidget`'s text in `mColour`.
void SetTextColour(QWidget *mWidget, const QColor &mColour);
