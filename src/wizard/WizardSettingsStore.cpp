#include "wizard/WizardSettingsStore.h"

#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "wizard/NameValueLines.h"

#include <QStringDecoder>

namespace {

// A line as read for its section: a byte-order mark doubled by some editor
// stays in the text (see DecodeStore) but does not hide the first section.
QString SectionText(const QString &mLine) {
    QString t = Trim(mLine);
    while (t.startsWith(QChar(0xFEFF)))
        t = Trim(t.mid(1));
    return t;
}

bool IsSectionLine(const QString &mLine) {
    return SectionText(mLine).startsWith(u'[');
}

QString SectionName(const QString &mLine) {
    QString t = SectionText(mLine).mid(1);
    const qsizetype end = t.indexOf(u']');
    return Trim(end >= 0 ? t.left(end) : t);
}

// Files in the code page stay so; text the code page cannot hold was written
// as UTF-8 (see UpdateFile). A UTF-8 mark says nothing of the bytes after it
// and is never text: an invalid byte after it must not turn the mark into the
// first section's name. Only the one mark is taken off: a second one is a
// character of the text, and dropping it too would change the text a save
// writes back (its first line would read as another section).
QString DecodeStore(QByteArray mBytes) {
    if (mBytes.startsWith("\xEF\xBB\xBF"))
        mBytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(mBytes);
    return utf8.hasError() ? FromCodePage(mBytes) : text;
}

} // namespace

TWizardIniStore::TWizardIniStore(QString mFileName) : fFileName(std::move(mFileName)) {}

TWizardIniStore::~TWizardIniStore() {
    try {
        UpdateFile();
    } catch (...) {
        // A destructor must not throw; callers that care call UpdateFile.
    }
}

void TWizardIniStore::Load() {
    if (fLoaded)
        return;
    fLoaded = true;
    QByteArray bytes;
    if (!ReadWholeFile(fFileName, bytes))
        return;
    fLines = SplitScriptLines(DecodeStore(bytes));
}

qsizetype TWizardIniStore::FindSection(const QString &mSection) const {
    for (qsizetype i = 0; i < fLines.size(); ++i)
        if (IsSectionLine(fLines[i]) && SameText(SectionName(fLines[i]), mSection))
            return i;
    return -1;
}

QStringList TWizardIniStore::ReadSectionValues(const QString &mSection) {
    Load();
    QStringList values;
    const qsizetype at = FindSection(mSection);
    if (at < 0)
        return values;
    for (qsizetype i = at + 1; i < fLines.size() && !IsSectionLine(fLines[i]); ++i) {
        const QString line = Trim(fLines[i]);
        const qsizetype eq = line.indexOf(u'=');
        if (line.isEmpty() || line.startsWith(u';') || eq <= 0)
            continue;
        const QString name = Trim(line.left(eq));
        if (IndexOfName(values, name) < 0)
            values << name + u'=' + Trim(line.mid(eq + 1));
    }
    return values;
}

void TWizardIniStore::WriteString(const QString &mSection, const QString &mName, const QString &mValue) {
    Load();
    const QString line = mName + u'=' + mValue;
    qsizetype at = FindSection(mSection);
    if (at < 0) {
        if (!fLines.isEmpty() && !Trim(fLines.last()).isEmpty())
            fLines << QString();
        fLines << u'[' + mSection + u']' << line;
        fDirty = true;
        return;
    }
    qsizetype end = at + 1;
    for (; end < fLines.size() && !IsSectionLine(fLines[end]); ++end) {
        const QString t = Trim(fLines[end]);
        const qsizetype eq = t.indexOf(u'=');
        if (eq > 0 && !t.startsWith(u';') && SameText(Trim(t.left(eq)), mName)) {
            fLines[end] = line;
            fDirty = true;
            return;
        }
    }
    // New entries go after the last entry of the section, before blank lines.
    while (end > at + 1 && Trim(fLines[end - 1]).isEmpty())
        --end;
    fLines.insert(end, line);
    fDirty = true;
}

void TWizardIniStore::UpdateFile() {
    if (!fDirty)
        return;
    QString text;
    for (const QString &line : fLines)
        text += line + QStringLiteral("\r\n");
    // The code page when it holds every answer and its bytes read back as the
    // same text. Otherwise UTF-8 with a mark, so no answer is lost and letters
    // whose code-page bytes look like a mark ("\u00EF\u00BB\u00BF") or like
    // UTF-8 ("\u00C3\u00A9") stay as they are.
    QByteArray bytes;
    if (FitsCodePage(text))
        bytes = ToCodePage(text);
    if (bytes.isEmpty() || DecodeStore(bytes) != text)
        bytes = "\xEF\xBB\xBF" + text.toUtf8();
    QString reason;
    if (!WriteWholeFile(fFileName, bytes, &reason))
        throw EInkvale(QStringLiteral("Cannot write the settings file %1").arg(fFileName), reason);
    fDirty = false;
}

namespace {

class TWizardRegistryStore : public IWizardSettingsStore {
public:
    TWizardRegistryStore(const QString &mKeyPath, bool mWrite, TRegRootKey mRoot)
        : fStore(mKeyPath, mWrite ? kRegWriteAccess : kRegReadAccess, mRoot) {}
    QStringList ReadSectionValues(const QString &mSection) override {
        QStringList values;
        fStore.ReadSectionValues(mSection, values);
        return values;
    }
    void WriteString(const QString &mSection, const QString &mName, const QString &mValue) override {
        fStore.WriteString(mSection, mName, mValue);
    }

private:
    TKemoRegIni fStore;
};

} // namespace

std::unique_ptr<IWizardSettingsStore> OpenWizardRegistryStore(const QString &mKeyPath, bool mWrite, TRegRootKey mRoot) {
    return std::make_unique<TWizardRegistryStore>(mKeyPath, mWrite, mRoot);
}
