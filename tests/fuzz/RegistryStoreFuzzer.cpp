// Fuzzes the registry settings store's INI file: no crash on any bytes, and a
// value written is read back while the other sections stay readable.

#include "FuzzScratch.h"
#include "util/InkvaleError.h"
#include "util/KemoRegIni.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    static const bool configSet = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.File(QStringLiteral("config"))));
        return true;
    }();
    (void)configSet;
    const QString folder = TKemoRegIni::RegistryFolder();
    QDir().mkpath(folder);
    {
        QFile file(folder + QStringLiteral("Fuzz.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData), qint64(mSize));
    }
    TKemoRegIni store(QStringLiteral("Fuzz"), kRegWriteAccess);
    QStringList sections;
    store.ReadSections(sections);
    for (const QString &section : sections) {
        QStringList values;
        store.ReadSectionValues(section, values);
        store.ReadInteger(section, QStringLiteral("x"), 0);
        store.ReadFloat(section, QStringLiteral("x"), 0);
    }
    try {
        store.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Name"), QStringLiteral("a=b;[c]\\d"));
    } catch (const EInkvale &) {
        abort(); // an open key can always be written here
    }
    if (store.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Name"), QString()) != QStringLiteral("a=b;[c]\\d"))
        abort();
    QStringList after;
    store.ReadSections(after);
    if (after.size() < sections.size())
        abort(); // writing one value lost a section
    return 0;
}
