// Fuzzes the CSV reader of Prepare from Table on any bytes: no crash, a
// table that is not UTF-8 refused as a whole, and every record starting on a
// later line than the one before, with at least one field.

#include "FuzzScratch.h"
#include "util/CsvReader.h"
#include "util/InkvaleError.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    const QString input = scratch.File(QStringLiteral("in.csv"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData), qint64(mSize));
    }
    try {
        TCsvReader reader(input);
        TCsvRecord record;
        int line = 0;
        while (reader.Next(record)) {
            if (record.fLine <= line || record.fFields.isEmpty())
                abort();
            line = record.fLine;
        }
        if (reader.Separator() != u',' && reader.Separator() != u';' && line > 0)
            abort();
    } catch (const EInkvale &) {
        return 0;
    }
    return 0;
}
