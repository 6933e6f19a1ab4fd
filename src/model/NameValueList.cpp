#include "model/NameValueList.h"

#include "model/TextLines.h"
#include "util/CodePage.h"
#include "util/AtomicFileWriter.h"
#include "util/StringUtils.h"

#include <algorithm>

int TNameValueList::IndexOfName(const QString &mName) const {
    for (qsizetype i = 0; i < fLines.size(); ++i) {
        const qsizetype eq = fLines[i].indexOf(u'=');
        if (eq >= 0 && SameText(fLines[i].left(eq), mName))
            return int(i);
    }
    return -1;
}

QString TNameValueList::Value(const QString &mName) const {
    const int index = IndexOfName(mName);
    return index < 0 ? QString() : fLines[index].mid(fLines[index].indexOf(u'=') + 1);
}

void TNameValueList::SetValue(const QString &mName, const QString &mValue) {
    const int index = IndexOfName(mName);
    if (mValue.isEmpty()) {
        if (index >= 0)
            fLines.removeAt(index);
    } else if (index >= 0) {
        fLines[index] = mName + u'=' + mValue;
    } else {
        fLines << mName + u'=' + mValue;
    }
}

namespace {

const QString kLineBreakMarker = QStringLiteral("`nl`");
const QString kValueLineBreak = QStringLiteral("\r\n");

QString MarkLineBreaks(QString mLine) {
    mLine.replace(QStringLiteral("\r\n"), kLineBreakMarker);
    mLine.replace(u'\n', kLineBreakMarker);
    mLine.replace(u'\r', kLineBreakMarker);
    return mLine;
}

} // namespace

void TNameValueList::LoadFromFile(const QString &mFileName, TMarker mMarker) {
    QStringList lines = ReadTextLines(mFileName);
    if (mMarker == TMarker::LineBreak)
        for (QString &line : lines)
            line.replace(kLineBreakMarker, kValueLineBreak);
    fLines = lines;
}

void TNameValueList::SaveToFile(const QString &mFileName) const {
    // The code page when the bytes read back as the same lines. An answer the
    // code page cannot hold (it would be written as "?"), or letters whose
    // code-page bytes would read as a byte-order mark or as UTF-8 (a first
    // answer starting with "\u00EF\u00BB\u00BF"), make the list UTF-8 with a
    // byte-order mark, which reading takes.
    QString text;
    for (const QString &line : fLines)
        text += MarkLineBreaks(line) + QStringLiteral("\r\n");
    if (FitsCodePage(text)) {
        const QByteArray bytes = ToCodePage(text);
        if (DecodeTextFile(bytes) == text) {
            SaveWholeFile(mFileName, bytes);
            return;
        }
    }
    SaveWholeFile(mFileName, "\xEF\xBB\xBF" + text.toUtf8());
}
