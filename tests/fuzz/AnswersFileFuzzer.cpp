// Fuzzes the answers and history files (name=value lines in the code page or
// with a byte-order mark): no crash on any bytes, and what is written back
// reads back as the same lines.

#include "FuzzScratch.h"
#include "model/NameValueList.h"
#include "util/InkvaleError.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *mData, size_t mSize) {
    static const TFuzzScratch scratch;
    const QString input = scratch.File(QStringLiteral("in.ans"));
    const QString copy = scratch.File(QStringLiteral("out.ans"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(mData), qint64(mSize));
    }
    TNameValueList answers;
    answers.LoadFromFile(input, TNameValueList::TMarker::LineBreak);
    for (const QString &line : answers.Lines())
        answers.Value(line.section(u'=', 0, 0));
    answers.SetValue(QStringLiteral("Fuzz"), QStringLiteral("1"));
    try {
        answers.SaveToFile(copy);
    } catch (const EInkvale &) {
        return 0; // text the code page cannot hold is refused, not mangled
    }
    TNameValueList again;
    again.LoadFromFile(copy, TNameValueList::TMarker::LineBreak);
    if (again.Lines() != answers.Lines())
        abort();
    return 0;
}
