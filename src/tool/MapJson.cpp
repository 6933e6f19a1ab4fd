/*
 * Writes a map's fields as JSON text built by hand. JsonString quotes and escapes text and
 * JsonNumber formats doubles. FieldJson joins one field's members under keys in a fixed order.
 * FieldsJson places every field of a manager into an array. None of the functions keeps any state.
 */
#include "tool/MapJson.h"

#include <QLocale>

QString JsonString(const QString &mText) {
    QString out = QStringLiteral("\"");
    for (QChar c : mText) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

QString JsonNumber(double mValue) {
    // The 'g' format with FloatingPointShortest gives the fewest digits that read back as the same
    // double: 0.1 gives "0.1". QString::number ignores the locale, so the decimal point is never a
    // comma.
    return QString::number(mValue, 'g', QLocale::FloatingPointShortest);
}

QString FieldJson(const TSignObject &mField) {
    QString json = QStringLiteral("{\"name\":") + JsonString(mField.fName);
    // The type is written as its enum's integer value.
    json += QStringLiteral(",\"type\":") + QString::number(int(mField.fObjType));
    json += QStringLiteral(",\"page\":") + QString::number(mField.fPage);
    json += QStringLiteral(",\"left\":") + JsonNumber(mField.fRect.Left);
    json += QStringLiteral(",\"top\":") + JsonNumber(mField.fRect.Top);
    json += QStringLiteral(",\"right\":") + JsonNumber(mField.fRect.Right);
    json += QStringLiteral(",\"bottom\":") + JsonNumber(mField.fRect.Bottom);
    // Any brush style other than bsSolid is written as "clear".
    json += QStringLiteral(",\"brush\":") +
            (mField.fBStyle == bsSolid ? QStringLiteral("\"solid\"") : QStringLiteral("\"clear\""));
    json += QStringLiteral(",\"caption\":") + JsonString(mField.fCaption);
    json += QStringLiteral(",\"link\":") + JsonString(mField.fLink);
    json += QStringLiteral(",\"selections\":") + JsonString(mField.fSelections);
    json += QStringLiteral(",\"groupId\":") + QString::number(mField.fGroupID) + u'}';
    return json;
}

QString FieldsJson(const TSignatureItemsManager &mManager) {
    QString json = QStringLiteral("[");
    for (const auto &field : mManager.ObjList()) {
        // A size above 1 means at least one field already follows the "[". An empty list therefore
        // gives "[]".
        if (json.size() > 1)
            json += u',';
        json += FieldJson(*field);
    }
    return json + u']';
}
