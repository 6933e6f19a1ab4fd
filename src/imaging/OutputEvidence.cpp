/*
 * Writes and reads the audit evidence that travels with an output file. MakeXmpPacket builds an
 * XMP packet holding the creator tool, the time, the facts and, optionally, the record as text in
 * the audit namespace, and RecordFromXmp gets that record back out. ReadFileEvidence picks by
 * extension where to look: a PDF goes to ReadPdfEvidence, a TIFF's XML packet tag is searched, and
 * any other file takes its record from a ".audit.json" file beside it.
 */
#include "imaging/OutputEvidence.h"

#include "imaging/TiffSupport.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace {

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString kXmp = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString kAdobeMeta = QStringLiteral("adobe:ns:meta/");
const QString kRecordProperty = QStringLiteral("AuditRecord");
// A record larger than this is not one of ours.
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

bool IsTiffName(const QString &mFileName) {
    // Compared lower-cased, so ".TIF" and ".Fax" count as well.
    static const QStringList exts{".tif", ".tiff", ".fax", ".g3f", ".g3n"};
    return exts.contains(ExtractFileExt(mFileName).toLower());
}

QByteArray ReadWhole(const QString &mFileName, qint64 mLimit) {
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInkvale(QStringLiteral("Cannot read \"%1\".").arg(mFileName), file.errorString());
    // The size is checked before reading, so an oversized file is refused without being loaded.
    if (file.size() > mLimit)
        throw EInkvale(QStringLiteral("Cannot read \"%1\".").arg(mFileName), QStringLiteral("It is too large."));
    return file.readAll();
}

} // namespace

QByteArray MakeXmpPacket(const TOutputEvidence &mEvidence, bool mWithRecord) {
    QByteArray xmp;
    QXmlStreamWriter out(&xmp);
    out.setAutoFormatting(true);
    out.writeProcessingInstruction(QStringLiteral("xpacket"),
                                   QStringLiteral("begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\""));
    out.writeNamespace(kAdobeMeta, QStringLiteral("x"));
    out.writeNamespace(kRdf, QStringLiteral("rdf"));
    out.writeNamespace(kXmp, QStringLiteral("xmp"));
    out.writeNamespace(QString::fromLatin1(cAuditXmpNamespace), QStringLiteral("inkvale"));
    out.writeStartElement(kAdobeMeta, QStringLiteral("xmpmeta"));
    out.writeStartElement(kRdf, QStringLiteral("RDF"));
    out.writeStartElement(kRdf, QStringLiteral("Description"));
    out.writeAttribute(kRdf, QStringLiteral("about"), QString());
    out.writeTextElement(kXmp, QStringLiteral("CreatorTool"), mEvidence.fCreatorTool);
    // With its offset from UTC, as XMP dates are read.
    const QDateTime &t = mEvidence.fTime;
    // The time is converted at its own offset, so the ISO text carries that offset: a time at
    // UTC+2 is written with "+02:00".
    const QString time = t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
    out.writeTextElement(kXmp, QStringLiteral("CreateDate"), time);
    out.writeTextElement(kXmp, QStringLiteral("MetadataDate"), time);
    for (const auto &[name, value] : mEvidence.fFacts)
        out.writeTextElement(QString::fromLatin1(cAuditXmpNamespace), name, value);
    // Without the record, the packet holds only the creator tool, the dates and the facts.
    if (mWithRecord)
        out.writeTextElement(QString::fromLatin1(cAuditXmpNamespace), kRecordProperty,
                             QString::fromUtf8(mEvidence.fRecord));
    out.writeEndElement();
    out.writeEndElement();
    out.writeEndElement();
    out.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end=\"w\""));
    return xmp;
}

QByteArray RecordFromXmp(const QByteArray &mXmp) {
    QXmlStreamReader in(mXmp);
    while (!in.atEnd()) {
        // The first element of the audit namespace named AuditRecord wins; its text comes back as
        // UTF-8, and empty when there is none.
        if (in.readNext() == QXmlStreamReader::StartElement && in.namespaceUri() == QLatin1String(cAuditXmpNamespace) &&
            in.name() == kRecordProperty)
            return in.readElementText().toUtf8();
    }
    return {};
}

QString AuditSidecarName(const QString &mFileName) {
    return mFileName + QStringLiteral(".audit.json");
}

TFileEvidence ReadFileEvidence(const QString &mFileName) {
    if (ExtractFileExt(mFileName).toLower() == QStringLiteral(".pdf"))
        return ReadPdfEvidence(mFileName, ReadWhole(mFileName, std::numeric_limits<qint64>::max()));
    TFileEvidence evidence;
    if (IsTiffName(mFileName)) {
        TTiffFile tiff;
        if (!tiff.Open(mFileName, "r"))
            throw EInkvale(QStringLiteral("Cannot read \"%1\" as a TIFF.").arg(mFileName));
        uint32_t count = 0;
        const char *data = nullptr;
        // The tag's bytes are copied into a QByteArray before tiff closes; a packet without a
        // record leaves fRecordPlace empty.
        if (TIFFGetField(tiff.Handle(), TIFFTAG_XMLPACKET, &count, &data) && data) {
            evidence.fRecord = RecordFromXmp(QByteArray(data, qsizetype(count)));
            if (!evidence.fRecord.isEmpty())
                evidence.fRecordPlace = QStringLiteral("XMP");
        }
        return evidence;
    }
    // A missing document throws, while a missing sidecar leaves the evidence empty.
    if (!QFileInfo::exists(mFileName))
        throw EInkvale(QStringLiteral("Cannot read \"%1\".").arg(mFileName), QStringLiteral("It does not exist."));
    const QString sidecar = AuditSidecarName(mFileName);
    if (QFileInfo::exists(sidecar)) {
        // A sidecar over kMaxRecordBytes (64 MiB) throws instead of being read.
        evidence.fRecord = ReadWhole(sidecar, kMaxRecordBytes);
        evidence.fRecordPlace = ExtractFileName(sidecar);
    }
    return evidence;
}
