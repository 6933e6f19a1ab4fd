#pragma once

// The marker every control of the main window carries. At rest it is 0;
// while the program itself changes a control it is `kMarkerProgram`, so the
// control's change handler does nothing; once the person has edited a
// control of the properties panel it is `kMarkerEdited` until the edit is
// applied.

constexpr int kMarkerRest = 0;
constexpr int kMarkerProgram = 122;
constexpr int kMarkerEdited = 1234;
