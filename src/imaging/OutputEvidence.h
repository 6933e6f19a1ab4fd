#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// What a signed output carries besides its pages: the audit record (JSON),
// the main facts of it as XMP metadata, and optionally a seal (a detached
// signature over the whole PDF file). The workflow says what goes in; the
// page writers place it, each format in its own way:
//   PDF:    the record as the embedded file "inkvale-audit.json", attached to
//           the catalog as an associated file, and the facts as the
//           document's XMP metadata; the seal as an invisible signature field;
//   TIFF:   an XMP packet with the facts and the whole record, in the first
//           page's XMP tag;
//   others: the record in "<first page's file>.audit.json" beside it.

/// The embedded file's name in a PDF.
inline constexpr char cAuditRecordName[] = "inkvale-audit.json";
/// The XMP namespace of the record's facts.
inline constexpr char cAuditXmpNamespace[] = "urn:brenwick:inkvale:audit:1";

/// The seal of a PDF: a signer for the bytes the signature covers.
struct TPdfSeal {
    /// The DER CMS signature of `mSignedParts` taken in order as one run of
    /// bytes (the whole file but the signature's own place). May throw
    /// EInkvale: nothing is then written.
    std::function<QByteArray(const QList<QByteArrayView> &mSignedParts)> fSign;
    /// The most bytes `fSign` returns; that much room is reserved in the file.
    int fMaxSignatureBytes = 0;
    QString fSignerName;
};

struct TOutputEvidence {
    QByteArray fRecord;                        ///< the audit record, UTF-8 JSON
    QList<std::pair<QString, QString>> fFacts; ///< XMP properties of the record's namespace, in order
    QDateTime fTime;                           ///< when the output is written
    QString fCreatorTool;                      ///< the program and its version
    std::optional<TPdfSeal> fSeal;             ///< seal PDF outputs; other formats ignore it
};

/// The XMP packet of `mEvidence`: the facts, the creator tool and the time,
/// and the whole record as the property "AuditRecord" when `mWithRecord`.
QByteArray MakeXmpPacket(const TOutputEvidence &mEvidence, bool mWithRecord);
/// The record held in the XMP packet `mXmp`; empty when it holds none.
QByteArray RecordFromXmp(const QByteArray &mXmp);
/// The sidecar file of a single-page output `mFileName`.
QString AuditSidecarName(const QString &mFileName);

/// What a file says about how it was signed.
struct TFileEvidence {
    QByteArray fRecord;            ///< the audit record as stored; empty when none was found
    QString fRecordPlace;          ///< "embedded file", "XMP" or the sidecar's name
    bool fSealed = false;          ///< a seal (signature field) was found
    bool fSealValid = false;       ///< its signature matches the bytes it covers
    bool fCoversWholeFile = false; ///< it covers every byte of the file
    QString fSigner;               ///< the sealing certificate's name
    QString fProblem;              ///< why the seal fails, for the user
};

/// Reads the audit record and checks the seal of the signed output
/// `mFileName` (PDF, TIFF, or any other with its sidecar). Raises EInkvale
/// when the file cannot be read.
TFileEvidence ReadFileEvidence(const QString &mFileName);

/// The record and the seal of the PDF `mBytes` (named `mFileName` in
/// messages). Raises EInkvale when it cannot be read as a PDF.
TFileEvidence ReadPdfEvidence(const QString &mFileName, const QByteArray &mBytes);
