#pragma once

#include "imaging/SaveSettings.h"
#include "workflow/road/AuditRecord.h"

#include <QString>

#include <functional>
#include <memory>

class IDocumentWindow;
class IPackageWindow;
class IUserInteraction;
class TPackages;
class TSignDocument;
struct TMainSettings;

/// The seal certificate of a run: opened the first time a signed PDF is
/// sealed, with the password the person types then, and kept (the key, not
/// the password) until the program ends or the setting names another file.
class TRunSeal {
public:
    /// The certificate `mFileName`, asking for its password through `mUi` the
    /// first time; null when the person cancelled the password. Raises
    /// EInkvale for a wrong password, an expired certificate or an unreadable
    /// file; it is then asked again next time.
    std::shared_ptr<const TSealCertificate> Certificate(const QString &mFileName, IUserInteraction &mUi);

private:
    QString fFileName;
    std::shared_ptr<const TSealCertificate> fCertificate;
};

/// The signed document: every page with its field values drawn in (overlay
/// mode; in direct mode they are in the pages already) written as one PDF or
/// TIFF, or numbered single-page files, with the output settings; and the
/// "Save Signed Document..." command around it (confirmation, name, backup
/// of the package, return to idle, exit after sign, the to-sign monitor).
///
/// Pages are drawn and written one batch at a time and the document's own
/// pages are never changed, so a long document is never held decoded whole
/// and a failed write leaves the document open as it was.
class TSignedOutput {
public:
    /// Writes the signed document of `mDoc` to `mFileName`, in the format its
    /// extension names, with `mSettings` (as `SaveDocumentPages`). In overlay
    /// mode each page with fields is shown in the page view with the answers
    /// as `mView`'s mode shows them and drawn without anti-aliasing just
    /// before it is encoded. The file is written beside its target and renamed
    /// into place: on any failure an earlier file of that name stays as it
    /// was. Afterwards `mView` shows the page it showed before. False, writing
    /// nothing, when the document has no page. Throws EInkvale naming the file
    /// and the reason (a full disk, a folder that cannot be written, an
    /// extension with no writer, a seal that fails). Every output carries its
    /// audit record (`MakeOutputEvidence`); a PDF is sealed when `mAudit` has
    /// a certificate.
    static bool WriteSignedDocument(TSignDocument &mDoc, IDocumentWindow &mView, const QString &mFileName,
                                    const TSaveSettings &mSettings, const TAuditOptions &mAudit = {});

    /// The name proposed for the signed document in `mSignedFolder`: the name
    /// of the package opened, else of the document itself (without the
    /// overlay marker), followed by " - Signed"; no extension.
    static QString SuggestedFileName(const TSignDocument &mDoc, const QString &mSignedFolder);

    /// For the command: none of the arguments is owned; all must outlive the
    /// object. `mExitAfterSign` is read when the save is done.
    TSignedOutput(TSignDocument &mDoc, IDocumentWindow &mView, IPackageWindow &mWindow, IUserInteraction &mUi,
                  TMainSettings &mSettings, TPackages &mPackages, const TSaveSettings &mSaveSettings,
                  const bool &mExitAfterSign);

    /// Closes the program after a signed save when exit after sign is set.
    std::function<void()> fCloseWindow;
    /// Where the run keeps its seal certificate; unset: PDFs are not sealed.
    TRunSeal *fRunSeal = nullptr;

    /// "Save Signed Document...". The file written, or the empty text when
    /// the person stopped or the document had no page. A writer's failure
    /// passes through as EInkvale with the document left open and unsaved.
    QString SaveSignedDocument();

private:
    TSignDocument &fDoc;
    IDocumentWindow &fView;
    IPackageWindow &fWindow;
    IUserInteraction &fUi;
    TMainSettings &fSettings;
    TPackages &fPackages;
    const TSaveSettings &fSaveSettings;
    const bool &fExitAfterSign;
};
