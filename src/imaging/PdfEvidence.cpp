/*
 * Puts a signing's audit record into a PDF and, when a seal is asked for, reserves a detached
 * CAdES signature and fills it in later; it also reads both back from a file. AddPdfEvidence works
 * on the QPDF document before it is written: it embeds the record as a JSON attachment with XMP
 * metadata and, with a seal, adds a signature dictionary whose /ByteRange holds placeholder
 * numbers and whose /Contents holds zero bytes. After the file is written, FillPdfSeal must be
 * given the offset of that signature object. It writes the real byte range over the placeholders,
 * signs every byte outside the hex string where it lies and writes the signature into the reserved
 * room. ReadPdfEvidence takes the first record of that name and the first signature field, and
 * checks the signature against the bytes its range names.
 */
#include "imaging/PdfEvidence.h"
#include "imaging/PdfModule.h"

#include "util/AtomicFileWriter.h"
#include "util/InkvaleError.h"
#include "util/SealCertificate.h"

#include <qpdf/QPDF.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>

namespace {

// Placeholder numbers of the byte range: ten digits hold any offset of a file
// our writer makes, and the real numbers are padded to the same width.
constexpr long long kRangePlaceholder = 9999999999LL;
const QString kSealFieldName = QStringLiteral("Inkvale seal");
// Annotation flags of the seal's widget: printed (4) and locked (128); its
// empty rectangle shows nothing on the page.
constexpr int kSealWidgetFlags = 132;

// Always converted to UTC, so the trailing Z holds.
std::string PdfDate(const QDateTime &mTime) {
    return mTime.toUTC().toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'")).toStdString();
}

// Built from the size as well as the data, so the stream keeps every byte, embedded zeros
// included.
QPDFObjectHandle NewStream(QPDF &mPdf, const QByteArray &mData) {
    return mPdf.newStream(std::string(mData.constData(), size_t(mData.size())));
}

void AttachRecord(QPDF &mPdf, QPDFObjectHandle &mCatalog, const TOutputEvidence &mEvidence) {
    // The record's bytes become an embedded-file stream; /Params /Size gives their count.
    QPDFObjectHandle file = NewStream(mPdf, mEvidence.fRecord);
    QPDFObjectHandle fileDict = file.getDict();
    fileDict.replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    fileDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/application/json"));
    QPDFObjectHandle params = QPDFObjectHandle::newDictionary();
    params.replaceKey("/Size", QPDFObjectHandle::newInteger(mEvidence.fRecord.size()));
    params.replaceKey("/ModDate", QPDFObjectHandle::newString(PdfDate(mEvidence.fTime)));
    fileDict.replaceKey("/Params", params);

    // /F and /UF of /EF point to the same stream, so a reader that picks either key finds the
    // record.
    QPDFObjectHandle files = QPDFObjectHandle::newDictionary();
    files.replaceKey("/F", file);
    files.replaceKey("/UF", file);
    // Made indirect, so the name tree and /AF refer to one object.
    QPDFObjectHandle fileEntry = mPdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    fileEntry.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    fileEntry.replaceKey("/F", QPDFObjectHandle::newString(cAuditRecordName));
    fileEntry.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(cAuditRecordName));
    fileEntry.replaceKey("/Desc", QPDFObjectHandle::newUnicodeString("Audit record of the signing"));
    fileEntry.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Data"));
    fileEntry.replaceKey("/EF", files);

    // A name tree with a single leaf, key then value, in the order ReadPdfEvidence walks in steps
    // of two.
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    names.appendItem(QPDFObjectHandle::newString(cAuditRecordName));
    names.appendItem(fileEntry);
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Names", names);
    QPDFObjectHandle catalogNames = QPDFObjectHandle::newDictionary();
    catalogNames.replaceKey("/EmbeddedFiles", tree);
    // The catalog's /Names becomes a dictionary that holds only this tree.
    mCatalog.replaceKey("/Names", catalogNames);
    QPDFObjectHandle associated = QPDFObjectHandle::newArray();
    associated.appendItem(fileEntry);
    mCatalog.replaceKey("/AF", associated);

    // The catalog's /Metadata is replaced by the XMP packet built from the evidence.
    QPDFObjectHandle metadata = NewStream(mPdf, MakeXmpPacket(mEvidence, false));
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    mCatalog.replaceKey("/Metadata", metadata);
}

QPDFObjectHandle ReserveSeal(QPDF &mPdf, QPDFObjectHandle &mCatalog, const TOutputEvidence &mEvidence) {
    // Needs fSeal set; AddPdfEvidence calls this only when it is.
    const TPdfSeal &seal = *mEvidence.fSeal;
    QPDFObjectHandle range = QPDFObjectHandle::newArray();
    // The range starts at 0, followed by three ten-digit placeholders; once written, they reserve
    // the width that FillPdfSeal fills with the real offsets padded by spaces.
    range.appendItem(QPDFObjectHandle::newInteger(0));
    for (int i = 0; i < 3; ++i)
        range.appendItem(QPDFObjectHandle::newInteger(kRangePlaceholder));
    QPDFObjectHandle signature = mPdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    signature.replaceKey("/Type", QPDFObjectHandle::newName("/Sig"));
    signature.replaceKey("/Filter", QPDFObjectHandle::newName("/Adobe.PPKLite"));
    signature.replaceKey("/SubFilter", QPDFObjectHandle::newName("/ETSI.CAdES.detached"));
    signature.replaceKey("/ByteRange", range);
    // Zero bytes are written as a hex string, which the signature replaces.
    signature.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(size_t(seal.fMaxSignatureBytes), '\0')));
    // The signing time, in the same UTC form as the record's date.
    signature.replaceKey("/M", QPDFObjectHandle::newString(PdfDate(mEvidence.fTime)));
    // /Name is left out when no signer name is given.
    if (!seal.fSignerName.isEmpty())
        signature.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(seal.fSignerName.toStdString()));

    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(mPdf).getAllPages();
    // The field is also its own widget annotation, so one dictionary carries /FT, /V and the
    // annotation keys.
    QPDFObjectHandle field = mPdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    field.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    field.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
    field.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
    field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(kSealFieldName.toStdString()));
    field.replaceKey("/V", signature);
    field.replaceKey("/Rect", QPDFObjectHandle::parse("[0 0 0 0]"));
    field.replaceKey("/F", QPDFObjectHandle::newInteger(kSealWidgetFlags));
    // An empty appearance: readers that draw every widget draw nothing.
    QPDFObjectHandle appearance = mPdf.newStream(std::string());
    appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 0 0]"));
    QPDFObjectHandle appearances = QPDFObjectHandle::newDictionary();
    appearances.replaceKey("/N", appearance);
    field.replaceKey("/AP", appearances);
    // The widget goes on the first page, whose /Annots becomes an array holding only it; a
    // document without pages gets the field with no page.
    if (!pages.empty()) {
        QPDFObjectHandle page = pages.front().getObjectHandle();
        field.replaceKey("/P", page);
        QPDFObjectHandle annots = QPDFObjectHandle::newArray();
        annots.appendItem(field);
        page.replaceKey("/Annots", annots);
    }
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    fields.appendItem(field);
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    // Signatures exist; the file is to be appended to only.
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
    mCatalog.replaceKey("/AcroForm", form);
    // The signature dictionary is indirect and so is written as an object of its own; FillPdfSeal
    // later needs its offset in the written file.
    return signature;
}

[[noreturn]] void SealFailed(const QString &mWhy) {
    // Every seal failure carries the same title, and mWhy says which step failed.
    throw EInkvale(QStringLiteral("The document cannot be sealed."), mWhy);
}

} // namespace

QPDFObjectHandle AddPdfEvidence(QPDF &mPdf, const TOutputEvidence &mEvidence) {
    QPDFObjectHandle catalog = mPdf.getRoot();
    // The record is attached whether or not a seal follows; without a seal, the null handle tells
    // the caller there is nothing to fill.
    AttachRecord(mPdf, catalog, mEvidence);
    if (!mEvidence.fSeal)
        return QPDFObjectHandle::newNull();
    return ReserveSeal(mPdf, catalog, mEvidence);
}

void FillPdfSeal(TAtomicFileWriter &mFile, qint64 mOffset, const TPdfSeal &mSeal) {
    // The signature's object: a short dictionary and the hex room for the
    // signature. Positions found in it are relative to `mOffset`.
    const qint64 objectRoom = 2 * qint64(mSeal.fMaxSignatureBytes) + 4096;
    // Reads from mOffset at most the hex room (two digits per signature byte) plus 4096 bytes for
    // the dictionary, clamped to what the file holds: with fMaxSignatureBytes 8192 that is up to
    // 20480 bytes.
    QByteArray object(qsizetype(std::clamp<qint64>(mFile.Size() - mOffset, 0, objectRoom)), '\0');
    // A negative offset, or one at or past the end of the file, leaves nothing to read and fails.
    if (mOffset < 0 || object.isEmpty() || mFile.ReadAt(mOffset, object.data(), object.size()) != object.size())
        SealFailed(QStringLiteral("The place of the signature was not found."));
    // Both keys must come before the first endobj, so they belong to this object and not to a
    // later one.
    const qsizetype end = object.indexOf("endobj");
    const qsizetype rangeKey = object.indexOf("/ByteRange");
    const qsizetype contentsKey = object.indexOf("/Contents");
    if (end < 0 || rangeKey < 0 || rangeKey > end || contentsKey < 0 || contentsKey > end)
        SealFailed(QStringLiteral("The place of the signature was not found."));
    // The brackets are searched from their keys: [ and ] bound the range array, < and > the hex
    // string, which must close inside the object.
    const qsizetype rangeOpen = object.indexOf('[', rangeKey), rangeClose = object.indexOf(']', rangeKey);
    const qsizetype open = object.indexOf('<', contentsKey), close = object.indexOf('>', contentsKey);
    if (rangeOpen < 0 || rangeClose < rangeOpen || open < 0 || close < open || close > end)
        SealFailed(QStringLiteral("The place of the signature was not found."));
    // In the file: where the signature's hex string starts and what follows it.
    const qint64 hexStart = mOffset + open, afterContents = mOffset + close + 1;
    // With mOffset 10000, '<' at 150, '>' at 16535 and a 40000-byte file, this gives "[0 10150
    // 26536 13464": every byte but the hex string and its brackets is signed.
    const QByteArray range =
        QStringLiteral("[0 %1 %2 %3").arg(hexStart).arg(afterContents).arg(mFile.Size() - afterContents).toLatin1();
    // The placeholders took the width from '[' up to ']'; the new text is padded with spaces to
    // that width, so ']' and every later byte stay in place.
    const qsizetype rangeWidth = rangeClose - rangeOpen;
    if (range.size() > rangeWidth)
        SealFailed(QStringLiteral("The file is too large to be sealed."));
    // The range is written before signing because it lies inside the signed bytes.
    mFile.WriteAt(mOffset + rangeOpen, range.leftJustified(rangeWidth, ' ').constData(), rangeWidth);

    // The file is tens of megabytes: signed where it lies, not copied.
    const QByteArrayView file = mFile.Written();
    // Two views into the written data, before and after the hex string: the same bytes
    // ReadPdfEvidence joins to check the signature.
    const QList<QByteArrayView> signedParts = {file.first(hexStart), file.sliced(afterContents)};
    const QByteArray hex = mSeal.fSign(signedParts).toHex();
    // The room counts the hex digits between the brackets; a shorter signature, written right
    // after '<', leaves the reserved zeros after it.
    const qsizetype room = close - open - 1;
    if (hex.size() > room)
        SealFailed(QStringLiteral("The signature is larger than the room reserved for it."));
    mFile.WriteAt(hexStart + 1, hex.constData(), hex.size());
}

TFileEvidence pdfmodule::ReadPdfEvidence(const QString &mFileName, const QByteArray &mBytes) {
    TFileEvidence evidence;
    QPDF pdf;
    // Warnings are suppressed; only exceptions from qpdf count as failure.
    pdf.setSuppressWarnings(true);
    const std::string name = mFileName.toStdString();
    try {
        pdf.processMemoryFile(name.c_str(), mBytes.constData(), size_t(mBytes.size()));
        QPDFObjectHandle catalog = pdf.getRoot();
        QPDFObjectHandle names = catalog.getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
        // The names are walked as key and value pairs, and a trailing key without a value is
        // skipped. Only the first key equal to cAuditRecordName is used, even when its value holds
        // no stream.
        if (names.isArray())
            for (int i = 0; i + 1 < names.getArrayNItems(); i += 2) {
                QPDFObjectHandle key = names.getArrayItem(i);
                if (!key.isString() || key.getUTF8Value() != cAuditRecordName)
                    continue;
                QPDFObjectHandle stream = names.getArrayItem(i + 1).getKey("/EF").getKey("/F");
                if (stream.isStream()) {
                    // qpdf_dl_generalized undoes the general filters, so the record comes back as
                    // the bytes that were attached.
                    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
                    evidence.fRecord =
                        QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
                    evidence.fRecordPlace = QStringLiteral("embedded file");
                }
                break;
            }

        QPDFObjectHandle fields = catalog.getKey("/AcroForm").getKey("/Fields");
        QPDFObjectHandle signature;
        // The first /Sig field with a dictionary value is taken; later signature fields are not
        // looked at.
        if (fields.isArray())
            for (QPDFObjectHandle field : fields.aitems())
                if (field.getKey("/FT").isNameAndEquals("/Sig") && field.getKey("/V").isDictionary()) {
                    signature = field.getKey("/V");
                    break;
                }
        // A file with no such field reports neither a seal nor a problem.
        if (!signature.isInitialized() || signature.isNull())
            return evidence;
        evidence.fSealed = true;
        QPDFObjectHandle range = signature.getKey("/ByteRange");
        QPDFObjectHandle contents = signature.getKey("/Contents");
        std::vector<long long> r;
        if (range.isArray())
            for (QPDFObjectHandle item : range.aitems())
                r.push_back(item.isInteger() ? item.getIntValue() : -1);
        const long long size = mBytes.size();
        // The range must be 0, the gap's start, the gap's end and the length after it, with the
        // gap not empty and the second part inside the file: for a 40000-byte file, [0 10150 26536
        // 13464] passes and [0 10150 26536 14000] does not.
        if (r.size() != 4 || r[0] != 0 || r[1] <= 0 || r[2] <= r[1] || r[3] < 0 || r[2] + r[3] > size ||
            !contents.isString()) {
            evidence.fProblem = QStringLiteral("The seal's byte range is not valid.");
            return evidence;
        }
        // A range that stops before the end means bytes were appended after signing; the signature
        // may still verify over what it covers.
        evidence.fCoversWholeFile = r[2] + r[3] == size;
        const QByteArray gap = mBytes.mid(qsizetype(r[1]), qsizetype(r[2] - r[1]));
        // Only a hex string with its brackets may be left out of the signed bytes.
        if (!gap.startsWith('<') || !gap.endsWith('>')) {
            evidence.fProblem = QStringLiteral("The seal's byte range leaves out more than the signature.");
            return evidence;
        }
        // qpdf gives the string's decoded bytes, so a hex string comes back as binary, with any
        // padding zeros after the signature.
        const std::string cms = contents.getStringValue();
        const QByteArray signedBytes = mBytes.left(qsizetype(r[1])) + mBytes.mid(qsizetype(r[2]), qsizetype(r[3]));
        const TSealCheck check = CheckDetachedSignature(QByteArray(cms.data(), qsizetype(cms.size())), signedBytes);
        evidence.fSealValid = check.fValid;
        evidence.fSigner = check.fSigner;
        evidence.fProblem = check.fProblem;
        // A valid signature over part of the file still gets a problem, which replaces any message
        // from the check.
        if (evidence.fSealValid && !evidence.fCoversWholeFile)
            evidence.fProblem = QStringLiteral("The file was changed after it was sealed.");
    } catch (const EInkvale &) {
        throw;
    } catch (const std::exception &e) {
        throw EInkvale(QStringLiteral("Cannot read \"%1\" as a PDF.").arg(mFileName), QString::fromUtf8(e.what()));
    }
    return evidence;
}
