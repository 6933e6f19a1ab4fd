#pragma once

#include "imaging/OutputEvidence.h"
#include "imaging/SaveSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class TSealCertificate;
class TSignDocument;
struct TSourceFile;

/// How a signed output is vouched for beyond its pages.
struct TAuditOptions {
    /// The login name goes into the record ([Seal] RecordUserName).
    bool fRecordUserName = false;
    /// Seals PDF outputs; null: no seal.
    std::shared_ptr<const TSealCertificate> fSeal;
    /// When the output is written; null: now. Fixed, two outputs of one
    /// signing are the same bytes.
    QDateTime fTime;
};

/// The audit record of the signed output `mFileName` of `mDoc`, written at
/// `mNow` with `mSettings`, and the facts and seal that go with it. The
/// record says what was signed (the SHA-256 of the package as opened, or of
/// the document, map and answers files of a plain document; the map's name,
/// the document member, the page count) and what happened (each signature's
/// field, page and time, the answers, the output settings, the program's
/// version, the computer and, when asked, the login name). It never holds
/// the signature images or pen data. Hashes are lowercase hex.
TOutputEvidence MakeOutputEvidence(const TSignDocument &mDoc, const QString &mFileName, const TSaveSettings &mSettings,
                                   const TAuditOptions &mOptions, const QDateTime &mNow = QDateTime::currentDateTime());

/// The files of a plain document opened for signing (the answers file only
/// when it exists), each with its SHA-256 as it is now. Raises "Sorry, cannot
/// find file." when one cannot be read.
QList<TSourceFile> HashSourceFiles(const QString &mDocument, const QString &mMap, const QString &mAnswers);
