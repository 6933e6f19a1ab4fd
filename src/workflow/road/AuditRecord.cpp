/*
 * Builds the evidence kept with a saved output. It has three parts: an indented JSON record, a
 * flat list of name/value facts, and, when a seal certificate is configured, a TPdfSeal. The JSON
 * record covers the hashed source files, map and document, signature events, first answers, output
 * settings, program and computer. HashSourceFiles produces the fSources list that
 * MakeOutputEvidence later reads from the document for both the record and the facts.
 */
#include "workflow/road/AuditRecord.h"

#include "imaging/SaveSettingNames.h"
#include "util/SealCertificate.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "util/UpdateSignature.h"
#include "workflow/document/SignDocument.h"

#include "Version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// The layout of the record; raised when a reader would misread a new one.
constexpr int kRecordVersion = 1;

QString Time(const QDateTime &mTime) {
    // Converting to a fixed offset equal to the time's own offset makes the ISO text carry that
    // offset explicitly.
    return mTime.toOffsetFromUtc(mTime.offsetFromUtc()).toString(Qt::ISODate);
}

QString LoginName() {
    // The name comes from the password entry of the effective user. Without an entry it falls back
    // to $USER, which gives empty text when that is unset.
    if (const passwd *entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QJsonValue NameOr(const QString &mName, int mOrdinal) {
    // A setting with no known name is written as its number, so the record never holds an empty
    // name.
    return mName.isEmpty() ? QJsonValue(mOrdinal) : QJsonValue(mName);
}

QJsonObject OutputSettings(const QString &mFileName, const TSaveSettings &mSettings) {
    QJsonObject output;
    output[QStringLiteral("file")] = ExtractFileName(mFileName);
    // mid(1) drops the leading dot of the extension, so "Out.PDF" is recorded as "pdf".
    output[QStringLiteral("format")] = ExtractFileExt(mFileName).mid(1).toLower();
    output[QStringLiteral("tiffCompression")] =
        NameOr(TiffCompressionName(mSettings.TiffCompression), int(mSettings.TiffCompression));
    output[QStringLiteral("pdfCompression")] =
        NameOr(PdfCompressionName(mSettings.PdfCompression), int(mSettings.PdfCompression));
    output[QStringLiteral("pdfPaperSize")] = NameOr(PaperSizeName(mSettings.PdfPaperSize), int(mSettings.PdfPaperSize));
    output[QStringLiteral("jpegQuality")] = mSettings.JpegQuality;
    output[QStringLiteral("dpi")] = mSettings.DPI;
    return output;
}

// The answers as the signed document shows them: the first line of a name wins.
QJsonArray Answers(const TSignDocument &mDoc) {
    QJsonArray answers;
    QStringList seen;
    for (const QString &line : mDoc.fAnswerList.Lines()) {
        const qsizetype equals = line.indexOf(u'=');
        // A result of -1 (no '=') or 0 (empty name) skips the line. Only the first '=' splits, so
        // "a=b=c" gives name "a" and value "b=c".
        if (equals <= 0)
            continue;
        const QString name = line.left(equals);
        // Names are compared ignoring case: after "City=A", a later "CITY=B" is dropped and A is
        // kept.
        if (seen.contains(name, Qt::CaseInsensitive))
            continue;
        seen << name;
        answers.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), line.mid(equals + 1)}});
    }
    return answers;
}

} // namespace

TOutputEvidence MakeOutputEvidence(const TSignDocument &mDoc, const QString &mFileName, const TSaveSettings &mSettings,
                                   const TAuditOptions &mOptions, const QDateTime &mNow) {
    TOutputEvidence evidence;
    evidence.fTime = mNow;
    evidence.fCreatorTool = QStringLiteral("Inkvale " INKVALE_VERSION_TEXT);

    QJsonArray sources;
    for (const TSourceFile &source : mDoc.fSources)
        sources.append(QJsonObject{{QStringLiteral("role"), source.fRole},
                                   {QStringLiteral("name"), source.fName},
                                   {QStringLiteral("sha256"), QString::fromLatin1(source.fSha256.toHex())}});
    QJsonObject what;
    what[QStringLiteral("files")] = sources;
    what[QStringLiteral("mapName")] = mDoc.fItemManager.MapName();
    what[QStringLiteral("mapFile")] = ExtractFileName(mDoc.fMapFileName);
    what[QStringLiteral("documentMember")] =
        mDoc.fDocumentMember.isEmpty() ? ExtractFileName(mDoc.fImageName) : mDoc.fDocumentMember;
    what[QStringLiteral("pageCount")] = mDoc.PageCount();

    QJsonArray signatures;
    for (const TSignatureEvent &event : mDoc.fSignatureEvents)
        signatures.append(QJsonObject{{QStringLiteral("field"), event.fField},
                                      {QStringLiteral("page"), event.fPage},
                                      {QStringLiteral("time"), Time(event.fTime)}});

    QJsonObject computer;
    computer[QStringLiteral("hostName")] = QSysInfo::machineHostName();
    if (mOptions.fRecordUserName)
        computer[QStringLiteral("userName")] = LoginName();

    QJsonObject record;
    record[QStringLiteral("recordVersion")] = kRecordVersion;
    record[QStringLiteral("signed")] = what;
    record[QStringLiteral("signatures")] = signatures;
    record[QStringLiteral("answers")] = Answers(mDoc);
    record[QStringLiteral("output")] = OutputSettings(mFileName, mSettings);
    record[QStringLiteral("program")] = QJsonObject{{QStringLiteral("name"), QStringLiteral("Inkvale")},
                                                    {QStringLiteral("version"), QStringLiteral(INKVALE_VERSION_TEXT)}};
    record[QStringLiteral("computer")] = computer;
    record[QStringLiteral("savedAt")] = Time(mNow);
    evidence.fRecord = QJsonDocument(record).toJson(QJsonDocument::Indented);

    // Only the first source file gets facts, and none are written when there are no sources.
    if (!mDoc.fSources.isEmpty()) {
        const TSourceFile &first = mDoc.fSources.first();
        evidence.fFacts.append({QStringLiteral("SourceRole"), first.fRole});
        evidence.fFacts.append({QStringLiteral("SourceSha256"), QString::fromLatin1(first.fSha256.toHex())});
    }
    evidence.fFacts.append({QStringLiteral("MapName"), mDoc.fItemManager.MapName()});
    // These facts reuse the values already put into the record, so the facts and the record cannot
    // disagree.
    evidence.fFacts.append({QStringLiteral("DocumentMember"), what[QStringLiteral("documentMember")].toString()});
    evidence.fFacts.append({QStringLiteral("PageCount"), QString::number(mDoc.PageCount())});
    evidence.fFacts.append({QStringLiteral("SignatureCount"), QString::number(mDoc.fSignatureEvents.size())});
    if (!mDoc.fSignatureEvents.isEmpty())
        evidence.fFacts.append({QStringLiteral("LastSignedAt"), Time(mDoc.fSignatureEvents.last().fTime)});
    evidence.fFacts.append({QStringLiteral("HostName"), computer[QStringLiteral("hostName")].toString()});

    if (mOptions.fSeal) {
        // The lambda captures its own copy of the shared pointer, so the certificate stays alive
        // for as long as the seal's sign function is kept.
        const std::shared_ptr<const TSealCertificate> certificate = mOptions.fSeal;
        TPdfSeal seal;
        seal.fMaxSignatureBytes = certificate->MaxSignatureBytes();
        seal.fSignerName = certificate->SignerName();
        seal.fSign = [certificate](const QList<QByteArrayView> &mParts) { return certificate->SignDetached(mParts); };
        evidence.fSeal = seal;
    }
    return evidence;
}

QList<TSourceFile> HashSourceFiles(const QString &mDocument, const QString &mMap, const QString &mAnswers) {
    QList<TSourceFile> sources;
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("document"), mDocument}, {QStringLiteral("map"), mMap}, {QStringLiteral("answers"), mAnswers}};
    for (const auto &[role, file] : files) {
        // An empty name skips its role. A missing answers file is skipped silently, but a missing
        // document or map yields an empty hash and throws below.
        if (file.isEmpty() || (role == QStringLiteral("answers") && !FileExists(file)))
            continue;
        const QByteArray sha256 = Sha256OfFile(file);
        if (sha256.isEmpty())
            throw EInkvale(QStringLiteral("Sorry, cannot find file."), file);
        // Only the bare file name is stored with the role and hash, so the record does not expose
        // the folder.
        sources << TSourceFile{role, ExtractFileName(file), sha256};
    }
    return sources;
}
