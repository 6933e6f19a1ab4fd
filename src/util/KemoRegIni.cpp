/*
 * Keeps settings as INI files under a per-user folder, one file per key path, with section and
 * value names matched by SameText. The constructor maps the key path to a file and decides whether
 * it is open and writable, creating an empty file when write access is asked for. Every read
 * parses the whole file through Load. Every write loads it, changes the parsed sections and
 * rewrites all of it through Save, so nothing is cached between calls. Names and values are
 * percent-escaped on save and unescaped on load.
 */
#include "util/KemoRegIni.h"

#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes a character as % and two upper-case hex digits of its low byte. Every character escaped
// in this file is below 0x100.
void AppendEscaped(QString &mTo, QChar mChar) {
    const ushort c = mChar.unicode();
    mTo += u'%';
    mTo += QLatin1Char(kHex[(c >> 4) & 0xF]);
    mTo += QLatin1Char(kHex[c & 0xF]);
}

// `mExtra` lists the characters escaped anywhere, `mLeading` those escaped
// only at the start.
QString Escape(const QString &mText, const QString &mExtra, const QString &mLeading) {
    QString out;
    out.reserve(mText.size());
    for (qsizetype i = 0; i < mText.size(); ++i) {
        const QChar c = mText[i];
        // Control characters and % are always escaped, so every % in the output starts an escape:
        // the name a=b becomes a%3Db.
        if (c.unicode() < 0x20 || c == u'%' || mExtra.contains(c) || (i == 0 && mLeading.contains(c)))
            AppendEscaped(out, c);
        else
            out += c;
    }
    return out;
}

int HexValue(QChar mChar) {
    const ushort c = mChar.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QString Unescape(const QString &mText) {
    // Text without % has nothing to decode and is returned as is.
    if (!mText.contains(u'%'))
        return mText;
    QString out;
    out.reserve(mText.size());
    for (qsizetype i = 0; i < mText.size(); ++i) {
        // Only a % followed by two hex digits is decoded; any other % is kept as text.
        if (mText[i] == u'%' && i + 2 < mText.size() && HexValue(mText[i + 1]) >= 0 && HexValue(mText[i + 2]) >= 0) {
            out += QChar(char16_t(HexValue(mText[i + 1]) * 16 + HexValue(mText[i + 2])));
            i += 2;
        } else {
            out += mText[i];
        }
    }
    return out;
}

// One key-path part as a file or folder name: no hidden or "."/".." names,
// and no folder that could be taken for another key's ".ini" file.
QString KeyPartName(const QString &mPart) {
    // A leading dot is escaped, so .hidden becomes %2Ehidden.
    QString name = Escape(mPart, QString(), QStringLiteral("."));
    // Otherwise key a would be the file a.ini, and key a.ini/b would need a folder of the same
    // name beside it. With this step foo.ini becomes foo%2Eini.
    if (name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QStringLiteral("%2Eini");
    return name;
}

} // namespace

QString TKemoRegIni::RegistryFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return IncludeTrailingPathDelimiter(config) + QStringLiteral("Brenwick/Inkvale/registry/");
}

TKemoRegIni::TKemoRegIni(const QString &mFileName, quint32 AAccess, quint32 mSection) {
    QString path = RegistryFolder();
    // Each other section gets its own folder, named by its value in eight hex digits: 2 gives
    // root-00000002/.
    if (mSection != rkCurrentUser)
        path += QStringLiteral("root-%1/").arg(mSection, 8, 16, QChar(u'0'));
    QStringList parts;
    for (const QString &part : mFileName.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (part.isEmpty() || part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral(".."))
            return; // would climb out of the store
        parts << KeyPartName(part);
    }
    // An empty key path returns before fIniFile is set.
    if (parts.isEmpty())
        return;
    fIniFile = path + parts.join(u'/') + QStringLiteral(".ini");
    // Any access other than kRegReadAccess counts as writable.
    fWritable = AAccess != kRegReadAccess;
    if (FileExists(fIniFile)) {
        fOpen = true;
        return;
    }
    // A read-only key whose file is missing stays closed, and Load then gives no sections.
    if (!fWritable)
        return;
    // For write access the folders and an empty file are created. A failed write leaves its reason
    // in fOpenError for CheckWritable to report.
    fOpen = QDir().mkpath(QFileInfo(fIniFile).path()) && WriteWholeFile(fIniFile, QByteArray(), &fOpenError);
}

TKemoRegIni::TSections TKemoRegIni::Load() const {
    TSections sections;
    QByteArray bytes;
    if (!fOpen || !ReadWholeFile(fIniFile, bytes))
        return sections;
    // Accepts CR LF, CR or LF line ends; blank lines and lines starting with ; or # are skipped.
    const QStringList lines = QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.lastIndexOf(u']');
            // The name runs to the last ], or to the end of the line when there is none.
            sections.append({Unescape(line.mid(1, close < 0 ? -1 : close - 1)), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without = are dropped, and so are values that come before the first section.
        if (eq < 0 || sections.isEmpty())
            continue;
        // Splits at the first =, which a saved name never holds unescaped, so values may contain =
        // freely.
        sections.last().values.append({Unescape(line.left(eq)), Unescape(line.mid(eq + 1))});
    }
    return sections;
}

void TKemoRegIni::Save(const TSections &mSections, const QString &mFailedName) {
    QString text;
    for (const TSection &section : mSections) {
        text += u'[' + Escape(section.name, QString(), QString()) + QStringLiteral("]\n");
        // Names escape = everywhere, and a leading [, ; or #, so a saved value line never reads
        // back as a section or a comment.
        for (const auto &value : section.values)
            text += Escape(value.first, QStringLiteral("="), QStringLiteral("[;#")) + u'=' +
                    Escape(value.second, QString(), QString()) + u'\n';
    }
    QString reason;
    // The whole file is rewritten through WriteWholeFile. A failure raises EInkvale naming
    // `mFailedName`, with the writer's reason beneath.
    if (!WriteWholeFile(fIniFile, text.toUtf8(), &reason))
        throw EInkvale(QStringLiteral("Failed to set data for '%1'").arg(mFailedName), reason);
}

void TKemoRegIni::CheckWritable(const QString &mName) const {
    // Raised before any change is made, carrying the reason the constructor stored, if any.
    if (!fOpen || !fWritable)
        throw EInkvale(QStringLiteral("Failed to set data for '%1'").arg(mName), fOpenError);
}

namespace {

// Returns a pointer with the list's own constness, so one template serves both reads and writes;
// the first match wins.
template <typename TList> auto FindSection(TList &mSections, const QString &mName) -> decltype(&mSections[0]) {
    for (auto &section : mSections)
        if (SameText(section.name, mName))
            return &section;
    return nullptr;
}

template <typename TSection> qsizetype FindValue(const TSection &mSection, const QString &mName) {
    for (qsizetype i = 0; i < mSection.values.size(); ++i)
        if (SameText(mSection.values[i].first, mName))
            return i;
    return -1;
}

} // namespace

QString TKemoRegIni::ReadString(const QString &mSection, const QString &mName, const QString &mDefault) const {
    const TSections sections = Load();
    const TSection *section = FindSection(sections, mSection);
    const qsizetype i = section ? FindValue(*section, mName) : -1;
    // A missing section or value gives `mDefault`.
    return i < 0 ? mDefault : section->values[i].second;
}

void TKemoRegIni::WriteString(const QString &mSection, const QString &mName, const QString &mValue) {
    CheckWritable(mName);
    TSections sections = Load();
    TSection *section = FindSection(sections, mSection);
    // A new section keeps `mSection` as written and goes last.
    if (!section) {
        sections.append({mSection, {}});
        section = &sections.last();
    }
    const qsizetype i = FindValue(*section, mName);
    if (i < 0)
        section->values.append({mName, mValue});
    else
        section->values[i].second = mValue;
    Save(sections, mName);
}

double TKemoRegIni::ReadFloat(const QString &mSection, const QString &mName, double mDefault) const {
    bool ok = false;
    // Parsed after Trim in the C locale, so the decimal point does not depend on the user's
    // locale; text that does not parse gives `mDefault`.
    const double value = QLocale::c().toDouble(Trim(ReadString(mSection, mName, QString())), &ok);
    return ok ? value : mDefault;
}

void TKemoRegIni::WriteFloat(const QString &mSection, const QString &mName, double mValue) {
    // Written with 15 significant digits in 'g' format, for ReadFloat to read back.
    WriteString(mSection, mName, QString::number(mValue, 'g', 15));
}

int TKemoRegIni::ReadInteger(const QString &mSection, const QString &mName, int mDefault) const {
    bool ok = false;
    const int value = Trim(ReadString(mSection, mName, QString())).toInt(&ok, 10);
    return ok ? value : mDefault;
}

void TKemoRegIni::WriteInteger(const QString &mSection, const QString &mName, int mValue) {
    WriteString(mSection, mName, QString::number(mValue));
}

bool TKemoRegIni::ReadBool(const QString &mSection, const QString &mName, bool mDefault) const {
    // Any nonzero integer reads as true; text that is no integer gives `mDefault`.
    return ReadInteger(mSection, mName, mDefault ? 1 : 0) != 0;
}

void TKemoRegIni::WriteBool(const QString &mSection, const QString &mName, bool mValue) {
    WriteInteger(mSection, mName, mValue ? 1 : 0);
}

void TKemoRegIni::ReadSectionValues(const QString &mSection, QStringList &mValues) const {
    mValues.clear();
    const TSections sections = Load();
    if (const TSection *section = FindSection(sections, mSection))
        for (const auto &value : section->values)
            mValues << value.first + u'=' + value.second;
}

void TKemoRegIni::ReadSection(const QString &mSection, QStringList &mNames) const {
    mNames.clear();
    const TSections sections = Load();
    if (const TSection *section = FindSection(sections, mSection))
        for (const auto &value : section->values)
            mNames << value.first;
}

void TKemoRegIni::ReadSections(QStringList &mSections) const {
    mSections.clear();
    for (const TSection &section : Load())
        mSections << section.name;
}

bool TKemoRegIni::SectionExists(const QString &mSection) const {
    const TSections sections = Load();
    return FindSection(sections, mSection) != nullptr;
}

bool TKemoRegIni::ValueExists(const QString &mSection, const QString &mName) const {
    const TSections sections = Load();
    const TSection *section = FindSection(sections, mSection);
    return section && FindValue(*section, mName) >= 0;
}

void TKemoRegIni::DeleteKey(const QString &mSection, const QString &mName) {
    CheckWritable(mName);
    TSections sections = Load();
    TSection *section = FindSection(sections, mSection);
    const qsizetype i = section ? FindValue(*section, mName) : -1;
    // Nothing is written when the value is missing.
    if (i < 0)
        return;
    section->values.removeAt(i);
    Save(sections, mName);
}

void TKemoRegIni::EraseSection(const QString &mSection) {
    CheckWritable(mSection);
    TSections sections = Load();
    // Only the first matching section is removed, and the file is rewritten only when one is
    // found.
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (SameText(sections[i].name, mSection)) {
            sections.removeAt(i);
            Save(sections, mSection);
            return;
        }
    }
}
