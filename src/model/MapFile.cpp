// Reading and writing the signature map file: INI-like 8-bit text with a DPI
// line, an optional map-name line, page markers "[n]" and one line per field.
#include "model/SignatureItemsManager.h"
#include "model/TextLines.h"

#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Far more pages than any scanned form has; a marker beyond it can only come
// from a damaged file and would make the writer emit millions of markers.
constexpr int kMaxMapPage = 100000;

int ToIntDef(const QString &mText, int mDefault) {
    bool ok = false;
    const int value = Trim(mText).toInt(&ok, 10);
    return ok ? value : mDefault;
}

// No page is anywhere near this many inches across; a larger number is damage
// and would not survive being written again (sums overflow, "inf").
constexpr double kMaxMapInches = 1e6;

// Decimal numbers always use a period, whatever the locale. A number out of
// all reason counts as unreadable.
double ToFloatDef(const QString &mText, double mDefault) {
    bool ok = false;
    const double value = QLocale::c().toDouble(Trim(mText), &ok);
    return ok && std::isfinite(value) && std::fabs(value) <= kMaxMapInches ? value : mDefault;
}

QString FormatInches(double mValue) {
    return QString::number(mValue, 'f', 2);
}

// The part of a "name=value" line before the first "=", and after it.
qsizetype EqualsPos(const QString &mLine) {
    return mLine.indexOf(u'=');
}

int FindNamedLine(const QStringList &mLines, const QString &mName) {
    for (qsizetype i = 0; i < mLines.size(); ++i) {
        const qsizetype eq = EqualsPos(mLines[i]);
        if (eq >= 0 && SameText(mLines[i].left(eq), mName))
            return int(i);
    }
    return -1;
}

// The format cannot escape its separators: a ";" would turn the line into a
// comment, a "[" into a page marker, a line end split the line, and in the
// columns a "," would shift the ones after it. Such characters are written as
// "_" so that one odd text never corrupts the fields after it. A "," in a
// name is harmless (the name ends at the first "=") and is kept, so a name
// read from a map is written back as it was read and keeps its answers.
QString MapSafe(const QString &mText, bool mIsName) {
    QString safe = mText;
    for (QChar &c : safe)
        if (c == u';' || c == u'[' || c == u'\r' || c == u'\n' || (mIsName ? c == u'=' : c == u','))
            c = u'_';
    return safe;
}

// A text the code page cannot hold would be written as "?": refuse the map
// instead, naming the field and the character.
void RequireMapTexts(const TSignatureItemsManager::TObjList &mObjects, const TFontSpec &mFont,
                     const QString &mMapName) {
    RequireCodePage(mFont.fName, QStringLiteral("The font name"));
    RequireCodePage(mMapName, QStringLiteral("The map name"));
    for (const auto &field : mObjects) {
        RequireCodePage(field->fName, QStringLiteral("The field name"));
        RequireCodePage(field->fLink, QStringLiteral("The link of field \"%1\"").arg(field->fName));
        RequireCodePage(field->fSelections, QStringLiteral("The choices of field \"%1\"").arg(field->fName));
    }
}

} // namespace

void TSignatureItemsManager::LoadFile(const QString &mFileName) {
    if (!FileExists(mFileName))
        throw EInkvale(QStringLiteral("Overlay File not found!"));
    RequireImageVect("ImageVect is not assigned");

    // Everything is read into locals first, so a file that cannot be used
    // leaves the manager as it was.
    QStringList lines = ReadTextLines(mFileName);
    const int viewDpi = fImageVect->DpiX();
    TObjList objects;
    int pageCount = 1;
    QString mapName;
    TFontSpec font = fDefaultText ? *fDefaultText : TFontSpec();

    const int dpiLine = FindNamedLine(lines, QStringLiteral("[DPI]"));
    if (dpiLine >= 0) {
        QString value = lines[dpiLine].mid(EqualsPos(lines[dpiLine]) + 1);
        int fileDpi = ToIntDef(CutToken(value, QStringLiteral(","), true), viewDpi);
        // A resolution of 0 or less cannot scale anything: treat it as absent.
        if (fileDpi <= 0)
            fileDpi = viewDpi;
        if (!Trim(value).isEmpty()) {
            font.fSize = ToIntDef(CutToken(value, QStringLiteral(","), true), font.fSize);
            if (fileDpi < viewDpi) {
                const double scaled = std::nearbyint(double(font.fSize) * viewDpi / fileDpi);
                font.fSize = int(std::clamp(scaled, double(std::numeric_limits<int>::min()),
                                            double(std::numeric_limits<int>::max())));
            }
            const QString face = CutToken(value, QStringLiteral(","), true);
            if (!face.isEmpty())
                font.fName = face;
        }
        lines.removeAt(dpiLine);
    }

    const int mapLine = FindNamedLine(lines, QStringLiteral("[MAP]"));
    if (mapLine >= 0) {
        mapName = lines[mapLine].mid(EqualsPos(lines[mapLine]) + 1);
        lines.removeAt(mapLine);
    }

    int page = 0;
    for (const QString &raw : lines) {
        const QString line = Trim(raw);
        if (line.isEmpty() || line.contains(u';'))
            continue;
        if (line.contains(u'[')) {
            QString marker = line.mid(line.indexOf(u'[') + 1);
            page = ToIntDef(CutToken(marker, QStringLiteral("]"), true), 0);
            // A negative page is as unreadable as a word: page 0, which is also written.
            if (page < 0)
                page = 0;
            if (page > kMaxMapPage)
                throw EInkvale(QStringLiteral("The map file \"%1\" is damaged: page %2 is out of range.")
                                   .arg(mFileName)
                                   .arg(page));
            pageCount = std::max(pageCount, page);
            continue;
        }
        auto field = std::make_unique<TSignObject>();
        const qsizetype eq = EqualsPos(raw);
        field->fName = eq >= 0 ? raw.left(eq) : QString();
        field->fPage = page;
        QString value = eq >= 0 ? Trim(raw.mid(eq + 1)) : QString();
        if (!value.isEmpty()) {
            const QString comma = QStringLiteral(",");
            field->fObjType = TSignObjType(uint8_t(ToIntDef(CutToken(value, comma, true), 1)));
            const double left = ToFloatDef(CutToken(value, comma, false), -1);
            const double top = ToFloatDef(CutToken(value, comma, false), -1);
            const double width = ToFloatDef(CutToken(value, comma, false), -1);
            const double height = ToFloatDef(CutToken(value, comma, false), -1);
            field->fRect = TFloatRect{left, top, left + width, top + height};
            field->fBStyle = CutToken(value, comma, false) == QStringLiteral("0") ? bsSolid : bsClear;
            field->fCaption = Trim(CutToken(value, comma, true));
            if (field->fCaption.isEmpty())
                field->fCaption = field->fName;
            field->fLink = Trim(CutToken(value, comma, true));
            field->fSelections = Trim(CutToken(value, comma, true));
            field->fGroupID = ToIntDef(Trim(CutToken(value, comma, true)), 0);
        }
        objects.push_back(std::move(field));
    }

    fObjList = std::move(objects);
    fPageCnt = pageCount;
    fDPI = viewDpi;
    fMapName = mapName;
    if (fDefaultText)
        *fDefaultText = font;
}

void TSignatureItemsManager::SaveFile(const QString &mFileName, const QString &mMapName) {
    RequireImageVect("ImageVect is not assigned");
    if (fObjList.empty())
        throw EInkvale(QStringLiteral("Nothing To Save."));
    fDPI = fImageVect->DpiX();
    const TFontSpec font = fDefaultText ? *fDefaultText : TFontSpec();
    RequireMapTexts(fObjList, font, mMapName);

    QStringList lines;
    lines << QStringLiteral("[DPI]=%1,%2,%3").arg(fDPI).arg(font.fSize).arg(font.fName);
    if (!mMapName.isEmpty())
        lines << QStringLiteral("[MAP]=") + QString(mMapName).replace(u'\r', u'_').replace(u'\n', u'_');
    // The fields of each page in list order, found in one pass.
    std::vector<std::vector<const TSignObject *>> byPage(size_t(std::max(0, fPageCnt) + 1));
    for (const auto &field : fObjList)
        if (field->fPage >= 0 && field->fPage <= fPageCnt)
            byPage[size_t(field->fPage)].push_back(field.get());
    for (int page = 0; page <= fPageCnt; ++page) {
        lines << QStringLiteral("[%1]").arg(page);
        for (const TSignObject *field : byPage[size_t(page)]) {
            const QString name = MapSafe(field->fName, true) + u'=';
            const QString kind = QString::number(int(field->fObjType));
            if (!IsFieldKind(field->fObjType)) {
                lines << name + kind;
                continue;
            }
            const QString selections = MapSafe(field->fSelections, false);
            const QString group = QString::number(field->fGroupID);
            if (page == 0) {
                lines << name + kind + QStringLiteral(",,,,,,,,") + selections + u',' + group;
                continue;
            }
            const TFloatRect &r = field->fRect;
            QStringList columns{kind,
                                FormatInches(r.Left),
                                FormatInches(r.Top),
                                FormatInches(r.Right - r.Left),
                                FormatInches(r.Bottom - r.Top),
                                QString::number(field->fBStyle == bsSolid ? 0 : 1),
                                QString(),
                                MapSafe(field->fLink, false),
                                selections,
                                group};
            lines << name + columns.join(u',');
        }
    }
    WriteTextLines(mFileName, lines);
}
