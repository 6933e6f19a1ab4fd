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

void TNameValueList::LoadFromFile(const QString &mFileName) {
    fLines = ReadTextLines(mFileName);
}

void TNameValueList::SaveToFile(const QString &mFileName) const {
    // An answer the code page cannot hold would be written as "?": such a
    // list is written as UTF-8 with a byte-order mark, which reading takes.
    if (std::all_of(fLines.begin(), fLines.end(), [](const QString &l) { return FitsCodePage(l); })) {
        WriteTextLines(mFileName, fLines);
        return;
    }
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : fLines)
        bytes += line.toUtf8() + "\r\n";
    SaveWholeFile(mFileName, bytes);
}
