#pragma once

// The marker every control of the main window carries. At rest it is 0;
// while the program itself changes a control it is `kMarkerProgram`, so the
// control's change handler does nothing; once the person has edited a
// control of the properties panel it is `kMarkerEdited` until the edit is
// applied.

constexpr int kMarkerRest = 0;
constexpr int kMarkerProgram = 122;
constexpr int kMarkerEdited = 1234;

/// Holds a marker at `kMarkerProgram` until it is released or goes out of
/// scope, also when the change it guards fails half-way; then the marker
/// is at rest.
class TMarkerScope {
public:
    explicit TMarkerScope(int &mMarker) : fMarker(mMarker) { fMarker = kMarkerProgram; }
    ~TMarkerScope() { Release(); }
    void Release() { fMarker = kMarkerRest; }
    TMarkerScope(const TMarkerScope &) = delete;
    TMarkerScope &operator=(const TMarkerScope &) = delete;

private:
    int &fMarker;
};
