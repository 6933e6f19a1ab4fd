#include "model/NameValueList.h"

#include "model/TextLines.h"
#include "util/StringUtils.h"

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

void TNameValueList::LoadFromFile(const QString &mFileName) { fLines = ReadTextLines(mFileName); }

void TNameValueList::SaveToFile(const QString &mFileName) const { WriteTextLines(mFileName, fLines); }
