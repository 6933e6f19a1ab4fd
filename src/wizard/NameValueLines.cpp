/*
 * Helpers over ordered name=value lines. Every lookup goes through IndexOfName, which takes the
 * text before the first "=" and compares it with SameText, so the getter and the setter agree on
 * which line a name means.
 */
#include "wizard/NameValueLines.h"

#include "util/StringUtils.h"

qsizetype IndexOfName(const QStringList &mLines, const QString &mName) {
    for (qsizetype i = 0; i < mLines.size(); ++i) {
        const qsizetype eq = mLines[i].indexOf(u'=');
        if (eq >= 0 && SameText(mLines[i].left(eq), mName))
            return i;
    }
    return -1;
}

QString ValueOfName(const QStringList &mLines, const QString &mName) {
    const qsizetype at = IndexOfName(mLines, mName);
    if (at < 0)
        return QString();
    // The value is everything after the first "=", so "a=b=c" gives "b=c".
    return mLines[at].mid(mLines[at].indexOf(u'=') + 1);
}

// An empty value removes only the first matching line. A replaced line keeps its position, and a
// new one goes at the end.
void SetValueOfName(QStringList &mLines, const QString &mName, const QString &mValue) {
    const qsizetype at = IndexOfName(mLines, mName);
    if (mValue.isEmpty()) {
        if (at >= 0)
            mLines.removeAt(at);
        return;
    }
    const QString line = mName + u'=' + mValue;
    if (at >= 0)
        mLines[at] = line;
    else
        mLines.append(line);
}

// For example, "a\r\nb\n" gives ["a","b"] and "a\n\nb" gives ["a","","b"]. A CR directly followed
// by LF counts as one break.
QStringList SplitScriptLines(const QString &mText) {
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < mText.size(); ++i) {
        const QChar c = mText[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(current);
            current.clear();
            if (c == u'\r' && i + 1 < mText.size() && mText[i + 1] == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}
