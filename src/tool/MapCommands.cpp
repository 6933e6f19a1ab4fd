// inkvale-tool map-dump / map-rewrite: read a signature map as the program
// does, and show it as JSON or write it again in the current writer's form.
#include "model/SignatureItemsManager.h"
#include "tool/ToolCommand.h"

#include <QLocale>

namespace {

QString JsonString(const QString &mText) {
    QString out = QStringLiteral("\"");
    for (QChar c : mText) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

// Shortest text that reads back as the same double; never locale-dependent.
QString JsonNumber(double mValue) { return QString::number(mValue, 'g', QLocale::FloatingPointShortest); }

// A page view holding an empty page of the given resolution: the map's inch
// values need nothing else of it.
struct TMapContext {
    TVectorPage view;
    TFontSpec font;
    TSignatureItemsManager manager{&view, &font};

    explicit TMapContext(int mDpi) {
        TPage page;
        page.fDpiX = page.fDpiY = mDpi;
        view.SetPage(page);
    }
};

int RunMapDump(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const int dpi = args.TakeIntOption(QStringLiteral("--dpi"), 300);
    const QStringList files = args.Positional();
    if (files.size() != 1)
        throw EUsage();
    TMapContext context(dpi);
    context.manager.LoadFile(files[0]);

    QString json = QStringLiteral("{\"dpi\":%1,\"fontName\":%2,\"fontSize\":%3,\"pageCount\":%4,\"mapName\":%5,\"objects\":[")
                       .arg(context.manager.OverlayDPI())
                       .arg(JsonString(context.font.fName))
                       .arg(context.font.fSize)
                       .arg(context.manager.PageCount())
                       .arg(JsonString(context.manager.MapName()));
    bool first = true;
    for (const auto &field : context.manager.ObjList()) {
        if (!first)
            json += u',';
        first = false;
        json += QStringLiteral("{\"name\":") + JsonString(field->fName);
        json += QStringLiteral(",\"type\":") + QString::number(int(field->fObjType));
        json += QStringLiteral(",\"page\":") + QString::number(field->fPage);
        json += QStringLiteral(",\"left\":") + JsonNumber(field->fRect.Left);
        json += QStringLiteral(",\"top\":") + JsonNumber(field->fRect.Top);
        json += QStringLiteral(",\"right\":") + JsonNumber(field->fRect.Right);
        json += QStringLiteral(",\"bottom\":") + JsonNumber(field->fRect.Bottom);
        json += QStringLiteral(",\"brush\":") + (field->fBStyle == bsSolid ? QStringLiteral("\"solid\"")
                                                                          : QStringLiteral("\"clear\""));
        json += QStringLiteral(",\"caption\":") + JsonString(field->fCaption);
        json += QStringLiteral(",\"link\":") + JsonString(field->fLink);
        json += QStringLiteral(",\"selections\":") + JsonString(field->fSelections);
        json += QStringLiteral(",\"groupId\":") + QString::number(field->fGroupID) + u'}';
    }
    json += QStringLiteral("]}\n");
    ToolOut(json);
    return 0;
}

int RunMapRewrite(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const int dpi = args.TakeIntOption(QStringLiteral("--dpi"), 300);
    const QStringList files = args.Positional();
    if (files.size() != 2)
        throw EUsage();
    TMapContext context(dpi);
    context.manager.LoadFile(files[0]);
    // The map's own name is kept: a rewrite must not lose what the file held.
    context.manager.SaveFile(files[1], context.manager.MapName());
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("map-dump", "MAP [--dpi N]", akCore, RunMapDump);
INKVALE_TOOL_COMMAND("map-rewrite", "MAP OUT [--dpi N]", akCore, RunMapRewrite);
