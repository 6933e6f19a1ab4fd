// Fuzzes the wizard's answers file: no crash on any bytes, and an answer
// written is read back from its own section, the other sections unchanged.

#include "FuzzScratch.h"
#include "util/InkvaleError.h"
#include "wizard/WizardSettingsStore.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    const QString input = scratch.File(QStringLiteral("answers.ini"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData), qint64(mSize));
    }
    QStringList other;
    {
        TWizardIniStore store(input);
        other = store.ReadSectionValues(QStringLiteral("Other"));
        store.ReadSectionValues(QStringLiteral("Answers"));
        store.WriteString(QStringLiteral("Answers"), QStringLiteral("FuzzName"), QStringLiteral("value"));
        try {
            store.UpdateFile();
        } catch (const EInkvale &) {
            abort();
        }
    }
    TWizardIniStore again(input);
    const QStringList answers = again.ReadSectionValues(QStringLiteral("Answers"));
    if (!answers.contains(QStringLiteral("FuzzName=value")))
        abort();
    if (again.ReadSectionValues(QStringLiteral("Other")) != other)
        abort();
    return 0;
}
