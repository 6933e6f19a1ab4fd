/*
 * Turns the signed update description XML into a TUpdateInfo and writes one back out.
 * ReadSignedUpdateInfo checks the Ed25519 signature over the raw bytes first and only then hands
 * them to ParseUpdateInfo. ParseUpdateInfo streams the XML, checks the root's application and
 * version, reads at most one notes element, and collects the file entries. Every rejection throws
 * EInkvale through Refuse. Each file's path goes through UpdatePathProblem and its size and digest
 * through ReadFileElement, while one case-folded set of paths catches duplicates and any path that
 * is also another file's folder. WriteUpdateInfo emits the same element and attribute layout that
 * the parser reads.
 */
#include "util/UpdateInfo.h"

#include "util/InkvaleError.h"
#include "util/UpdateSignature.h"

#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Upper bound of one version part. ParseUpdateVersion also caps a part at five digits, so "99999"
// passes the digit count but fails against this bound.
constexpr int cMaxVersionPart = 65535;
constexpr int cVersionParts = 4;

// Every refusal in this file passes through here, so the caller always gets one EInkvale naming
// the information file and the reason. Being noreturn, the switch cases and if branches that call
// it need no break or return after it.
[[noreturn]] void Refuse(const QString &mWhy) {
    throw EInkvale(QStringLiteral("The information file %1 is not valid: %2").arg(cUpdateInfoFileName, mWhy));
}

// The text must be exactly twice cSha256Size characters, 64 for a 32-byte digest, and each
// character must be a digit or a letter a to f in either case.
bool IsHexDigest(QStringView mText) {
    if (mText.size() != 2 * cSha256Size)
        return false;
    for (const QChar c : mText)
        if (!c.isDigit() && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return false;
    return true;
}

// A missing attribute reads as empty text. An empty path is refused by UpdatePathProblem, an empty
// size fails toLongLong, and an empty sha256 fails the length check. The path is read first so
// that the later messages can quote it.
TUpdateFile ReadFileElement(const QXmlStreamAttributes &mAttributes) {
    TUpdateFile file;
    file.fPath = mAttributes.value(QLatin1String("path")).toString();
    const QString problem = UpdatePathProblem(file.fPath);
    if (!problem.isEmpty())
        Refuse(problem);
    bool ok = false;
    const QStringView size = mAttributes.value(QLatin1String("size"));
    file.fSize = size.toLongLong(&ok);
    // Digits only: no sign, no blanks, no "0x".
    for (const QChar c : size)
        ok = ok && c.isDigit();
    // The bound is 2 * 1024^3 = 2147483648 bytes, so "2147483648" passes and "2147483649" is
    // refused. The digit loop already excludes a minus sign.
    if (!ok || file.fSize < 0 || file.fSize > cMaxUpdateFileSize)
        Refuse(QStringLiteral("the size of \"%1\" is not a number of bytes from 0 to %2")
                   .arg(file.fPath)
                   .arg(cMaxUpdateFileSize));
    const QStringView digest = mAttributes.value(QLatin1String("sha256"));
    if (!IsHexDigest(digest))
        Refuse(QStringLiteral("the SHA-256 of \"%1\" is not 64 hexadecimal digits").arg(file.fPath));
    // The text is 64 verified hex characters here, so fromHex gives the 32 raw bytes.
    // WriteUpdateInfo turns them back into lowercase hex.
    file.fSha256 = QByteArray::fromHex(digest.toLatin1());
    return file;
}

} // namespace

std::optional<TUpdateVersion> ParseUpdateVersion(const QString &mText) {
    const QStringList parts = mText.split(u'.');
    if (parts.size() != cVersionParts)
        return std::nullopt;
    TUpdateVersion version{};
    for (int i = 0; i < cVersionParts; ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part.size() > 5)
            return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        version[size_t(i)] = part.toInt();
        if (version[size_t(i)] > cMaxVersionPart)
            return std::nullopt;
    }
    return version;
}

QString UpdateVersionText(const TUpdateVersion &mVersion) {
    return QStringLiteral("%1.%2.%3.%4").arg(mVersion[0]).arg(mVersion[1]).arg(mVersion[2]).arg(mVersion[3]);
}

// Returns the message of the first rule that fails, checked in this order: empty, length,
// characters, leading "/", parts, updater names. For example, "a//b" and "a/" fail on an empty
// part, and "./x" fails on ".". "updates/x" is refused because the compare ignores case.
// "Updater.txt" is refused only at the top level, so "sub/Updater.txt" passes.
QString UpdatePathProblem(const QString &mPath) {
    if (mPath.isEmpty())
        return QStringLiteral("a file has no path");
    if (mPath.size() > cMaxUpdatePathLength)
        return QStringLiteral("a path is longer than %1 characters").arg(cMaxUpdatePathLength);
    for (const QChar c : mPath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\')
            return QStringLiteral("the path \"%1\" holds a control character or \"\\\"").arg(mPath);
    if (mPath.startsWith(u'/'))
        return QStringLiteral("the path \"%1\" is absolute").arg(mPath);
    const QStringList parts = mPath.split(u'/');
    for (const QString &part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return QStringLiteral("the path \"%1\" leaves the program folder or has an empty part").arg(mPath);
    // The updater's own folders and log are not the program's files.
    const QString first = parts.first();
    if (first.compare(u"Updates", Qt::CaseInsensitive) == 0 || first.compare(u"Backup", Qt::CaseInsensitive) == 0 ||
        (parts.size() == 1 && first.compare(u"Updater.txt", Qt::CaseInsensitive) == 0))
        return QStringLiteral("the path \"%1\" is one of the updater's own").arg(mPath);
    return QString();
}

TUpdateInfo ParseUpdateInfo(const QByteArray &mXml) {
    if (mXml.size() > cMaxUpdateInfoSize)
        Refuse(QStringLiteral("it is larger than %1 bytes").arg(cMaxUpdateInfoSize));
    QXmlStreamReader xml(mXml);
    TUpdateInfo info;
    bool haveRoot = false;
    bool haveNotes = false;
    QSet<QString> paths;
    int depth = 0;
    // atEnd also turns true once the reader hits an error, so well-formedness errors surface only
    // in the hasError check after the loop.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Entities could grow a small file into a huge one.
            Refuse(QStringLiteral("it declares a document type"));
        // The reader reports an EntityReference token only for entities it does not resolve
        // itself, so any such reference stops the read.
        case QXmlStreamReader::EntityReference:
            Refuse(QStringLiteral("it refers to an entity"));
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = xml.name();
            if (depth == 1) {
                if (name != u"update")
                    Refuse(QStringLiteral("its root element is not <update>"));
                haveRoot = true;
                // A missing application attribute reads as empty text and fails this comparison.
                if (xml.attributes().value(QLatin1String("application")) != cUpdateApplicationName)
                    Refuse(QStringLiteral("it is not for %1").arg(cUpdateApplicationName));
                const auto version = ParseUpdateVersion(xml.attributes().value(QLatin1String("version")).toString());
                if (!version)
                    Refuse(QStringLiteral("its version is not four numbers \"major.minor.release.build\""));
                info.fVersion = *version;
            } else if (depth == 2 && name == u"notes") {
                if (haveNotes)
                    Refuse(QStringLiteral("it has two <notes>"));
                haveNotes = true;
                // readElementText consumes the notes' end element, so the loop never sees that
                // EndElement; the depth is lowered here instead. A child element inside notes
                // makes it raise a reader error, which ends the loop and is reported by hasError.
                info.fNotes = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
                --depth;
            } else if (depth == 2 && name == u"file") {
                if (info.fFiles.size() >= cMaxUpdateFiles)
                    Refuse(QStringLiteral("it names more than %1 files").arg(cMaxUpdateFiles));
                TUpdateFile file = ReadFileElement(xml.attributes());
                // Case-folded, so no two entries fight over one file on a
                // folder that ignores case.
                const QString key = file.fPath.toCaseFolded();
                if (paths.contains(key))
                    Refuse(QStringLiteral("it names \"%1\" twice").arg(file.fPath));
                paths.insert(key);
                info.fFiles << file;
            } else {
                Refuse(QStringLiteral("it holds an unknown element <%1>").arg(name.toString()));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // The message carries the reader's own text and the line where it stopped.
    if (xml.hasError())
        Refuse(QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber()));
    // Only true when no element at all was read.
    if (!haveRoot)
        Refuse(QStringLiteral("it is empty"));
    if (info.fFiles.isEmpty())
        Refuse(QStringLiteral("it names no file"));
    // "a" and "a/b" cannot both be files.
    for (const TUpdateFile &file : info.fFiles) {
        QString folder = file.fPath.toCaseFolded();
        for (qsizetype slash = folder.lastIndexOf(u'/'); slash > 0; slash = folder.lastIndexOf(u'/')) {
            folder.truncate(slash);
            if (paths.contains(folder))
                Refuse(QStringLiteral("\"%1\" is a file and a folder").arg(folder));
        }
    }
    return info;
}

// The order matters: the parser only ever sees bytes whose signature matched mPublicKeyPem. An
// empty result from DecodeSignatureFile means the text was not Base64 of exactly 64 bytes.
TUpdateInfo ReadSignedUpdateInfo(const QByteArray &mXml, const QByteArray &mSignatureFile,
                                 const QByteArray &mPublicKeyPem) {
    const QByteArray signature = DecodeSignatureFile(mSignatureFile);
    if (signature.isEmpty())
        throw EInkvale(QStringLiteral("The signature %1 is missing or damaged.").arg(cUpdateSignatureFileName));
    if (!VerifyEd25519(mPublicKeyPem, mXml, signature))
        throw EInkvale(QStringLiteral("The signature of %1 does not match the publisher's key: the file was "
                                      "changed or signed by someone else.")
                           .arg(cUpdateInfoFileName));
    return ParseUpdateInfo(mXml);
}

// Writes the fields without checking them. Notes are left out when empty, and the parser reads a
// missing <notes> as empty as well. Notes with blanks at either end come back trimmed when parsed.
QByteArray WriteUpdateInfo(const TUpdateInfo &mInfo) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("update"));
    xml.writeAttribute(QStringLiteral("application"), cUpdateApplicationName);
    xml.writeAttribute(QStringLiteral("version"), UpdateVersionText(mInfo.fVersion));
    if (!mInfo.fNotes.isEmpty())
        xml.writeTextElement(QStringLiteral("notes"), mInfo.fNotes);
    for (const TUpdateFile &file : mInfo.fFiles) {
        xml.writeEmptyElement(QStringLiteral("file"));
        xml.writeAttribute(QStringLiteral("path"), file.fPath);
        xml.writeAttribute(QStringLiteral("size"), QString::number(file.fSize));
        xml.writeAttribute(QStringLiteral("sha256"), QString::fromLatin1(file.fSha256.toHex()));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}
