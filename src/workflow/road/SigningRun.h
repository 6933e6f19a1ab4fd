#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class IDocumentWindow;
class IUserInteraction;
class TNamesUsed;
class TSignDocument;
struct TMainSettings;

/// The signing run: every signature field of the document, page by page, is
/// signed on the pad (through `IUserInteraction::CaptureSignature`), scaled
/// to its field without filtering, drawn into the page image and kept under
/// the field's name, so fields of the same name take it without a second
/// pad. A field linked to another stamps that one with the date and time.
/// A signature field whose `Selections` names a field is passed over while
/// that field is unanswered (a check box: unticked), in both modes.
///
/// Runs without a window: given images through the interaction interface,
/// the whole run signs a document for the command line.
class TSigningRun {
public:
    /// None is owned; all must outlive the run. `mSettings` gives the stamp
    /// format and whether the pad offers its Clear button.
    TSigningRun(TSignDocument &mDoc, IDocumentWindow &mWindow, IUserInteraction &mUi, const TMainSettings &mSettings)
        : fDoc(mDoc), fWindow(mWindow), fUi(mUi), fSettings(mSettings) {}

    /// Signs the document (`ExecuteProcess(sePageSign)`). True when done (also
    /// for a document without pages); false when the person cancelled a pad:
    /// every page is then back as it was before the run. A page whose
    /// signature fields are all passed over is skipped. Throws EInkvale
    /// "Nothing to sign." when the document has signature fields and every one
    /// was passed over; no page is then changed.
    bool ExecuteProcess();

    /// The field a pad is being shown for, while `CaptureSignature` runs: its
    /// name and 1-based page.
    const QString &CurrentFieldName() const { return fFieldName; }
    int CurrentPage() const { return fPage; }

    /// The time of each signature: stamped into a linked field and kept in
    /// the document's signature events (now, unless a test fixes it).
    std::function<QDateTime()> fNow = [] { return QDateTime::currentDateTime(); };

    /// Shows the pad for the signature field `hObj` of the page view and draws
    /// the signature into the page image; false when the pad was cancelled or
    /// the object carries no field record.
    bool CaptureFieldSignature(int hObj, const QString &mPrompt);
    /// Draws the date and time into the field that `hObj` links to, leaving
    /// that field's text empty.
    void StampLinkedField(int hObj);
    /// Gives every other field object of the page whose name has a cached
    /// signature that signature, drawn into the page image. Many fields are
    /// drawn under the wait window with its progress and Cancel; false when
    /// the person cancelled (the fields drawn so far stay drawn).
    bool ApplyCachedSignatures(int hObj);

private:
    enum TPageResult { prSigned, prPassedOver, prCancelled };
    TPageResult OverlayPage(int mPage);
    TPageResult DirectPage(int mPage);
    /// Signs one field from the cache or on the pad; false when cancelled.
    bool SignField(int hObj, int mPage, TNamesUsed &mNames);
    void DrawCached(int hObj, const QImage &mImage);
    void StampLinkedField(int hObj, const QDateTime &mTime);
    bool Cancelled();
    QString StampText(const QDateTime &mTime) const;

    TSignDocument &fDoc;
    IDocumentWindow &fWindow;
    IUserInteraction &fUi;
    const TMainSettings &fSettings;
    QString fFieldName;
    int fPage = 0;
    QSet<int> fDrawn;                // field objects of the page in view drawn with their signature
    QHash<int, QDateTime> fSignedAt; // and when each was signed
    qsizetype fEventsBefore = 0;     // signature events before this run
    // The page's objects by name (AsciiUpper, as SameText compares) in page
    // order, and whether every cached signature was given to them already:
    // after that, only a signature captured anew has fields left to take it.
    QHash<QString, QList<int>> fPageFields;
    bool fPageIndexed = false;
    bool fPageApplied = false;
    QSet<QString> fNamesApplied; // names whose fields all have their signature
    // The cached signatures by name, as far as the cache was indexed.
    QHash<QString, qsizetype> fCacheIndex;
    qsizetype fCacheIndexed = 0;
    const QImage *Cached(const QString &mName);
    void IndexPage();
};
