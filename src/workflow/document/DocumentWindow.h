#pragma once

#include "model/SignTypes.h"

class TSignDocument;

/// What the operations of the signing road ask of the window that shows the
/// document: its mode, the page in view, bringing a page into view and the
/// busy state. The main state implements it; a run without a window
/// (inkvale-tool, tests) uses `THeadlessWindow`.
class IDocumentWindow {
public:
    virtual ~IDocumentWindow() = default;

    virtual TSignUserMode UserMode() const = 0;
    /// Index (0-based) of the page in the page view; -1 when it shows none.
    virtual int ShownPage() const = 0;
    /// Selects the 0-based page (brought into range) and puts it into the
    /// page view with its fields as the mode shows them: outside editing and
    /// direct mode the fields show their answers.
    virtual void SelectPage(int mIndex) = 0;
    /// Holds the page list, menus and zoom while a run works.
    virtual void SetBusy(bool mBusy) = 0;
    /// The document's pages were replaced by a load: the first page comes
    /// into view and the caption follows.
    virtual void DocumentLoaded() = 0;
};

/// The window of a run without one: shows pages in the document's page view
/// in the mode given, and holds nothing else.
class THeadlessWindow : public IDocumentWindow {
public:
    explicit THeadlessWindow(TSignDocument &mDoc, TSignUserMode mMode = umSign) : fDoc(mDoc), fMode(mMode) {}

    TSignUserMode UserMode() const override { return fMode; }
    void SetUserMode(TSignUserMode mMode) { fMode = mMode; }
    int ShownPage() const override { return fShown; }
    void SelectPage(int mIndex) override;
    void SetBusy(bool) override {}
    void DocumentLoaded() override { SelectPage(0); }

private:
    TSignDocument &fDoc;
    TSignUserMode fMode;
    int fShown = -1;
};
