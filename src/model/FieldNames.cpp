/*
 * Checks text typed as a field name, link or list of choices, returning an empty string when it is
 * accepted and a message saying why when it is not. Both checks share SeparatorFault, which scans
 * each character for control characters and refused separators and then checks the code page.
 * RequireFieldName turns a name's message into an exception.
 */
#include "model/FieldNames.h"

#include "util/CodePage.h"
#include "util/InkvaleError.h"

namespace {

QString SeparatorFault(const QString &mText, const QString &mWhat, const QString &mRefused) {
    for (const QChar c : mText) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("%1 \"%2\" must not hold a line break or a control character.").arg(mWhat, mText);
        if (mRefused.contains(c))
            return QStringLiteral("%1 \"%2\" must not hold \"%3\": the map file uses it as a separator.")
                .arg(mWhat, mText, QString(c));
    }
    // A character outside the code page is reported as EInkvale, so it is caught here and handed
    // back as a message like the other faults.
    try {
        RequireCodePage(mText, mWhat);
    } catch (const EInkvale &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

QString FieldNameFault(const QString &mName) {
    if (mName.trimmed().isEmpty())
        return QStringLiteral("A field needs a name.");
    // Names also refuse "=", since a map line's name ends at its first "=".
    return SeparatorFault(mName, QStringLiteral("The name"), QStringLiteral("=,;["));
}

QString FieldColumnFault(const QString &mText, const QString &mWhat) {
    return SeparatorFault(mText, mWhat, QStringLiteral(",;["));
}

void RequireFieldName(const QString &mName) {
    const QString fault = FieldNameFault(mName);
    if (!fault.isEmpty())
        throw EInkvale(fault);
}
