#pragma once

#include "workflow/document/DocumentWindow.h"
#include "workflow/document/SignDocument.h"

/// The frame shared by data entry and signing runs, for the life of the
/// object: the window is held busy and, in overlay mode, every field object
/// shows. The busy hold ends however the run ends.
class TProcessFrame {
public:
    TProcessFrame(TSignDocument &mDoc, IDocumentWindow &mWindow) : fWindow(mWindow) {
        fWindow.SetBusy(true);
        if (!mDoc.fDirectMode)
            mDoc.fPageView.SetAllObjectsHidden(false);
    }
    ~TProcessFrame() { fWindow.SetBusy(false); }
    TProcessFrame(const TProcessFrame &) = delete;
    TProcessFrame &operator=(const TProcessFrame &) = delete;

private:
    IDocumentWindow &fWindow;
};

/// Sets a flag for the life of the object and clears it however the scope ends.
class TFlagScope {
public:
    explicit TFlagScope(bool &mFlag) : fFlag(mFlag) { fFlag = true; }
    ~TFlagScope() { fFlag = false; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &fFlag;
};
