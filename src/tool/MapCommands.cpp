// inkvale-tool map-dump / map-rewrite: read a signature map as the program
// does, and show it as JSON or write it again in the current writer's form.
#include "tool/MapJson.h"
#include "tool/ToolCommand.h"

namespace {

int RunMapDump(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const int dpi = args.TakeIntOption(QStringLiteral("--dpi"), TMapContext::kDefaultDpi);
    const QStringList files = args.Positional();
    if (files.size() != 1)
        throw EUsage();
    TMapContext context(dpi);
    context.manager.LoadFile(files[0]);

    // One pass of arg(): a "%2" inside a name is text, not a place-holder.
    QString json =
        QStringLiteral("{\"dpi\":%1,\"fontName\":%2,\"fontSize\":%3,\"pageCount\":%4,\"mapName\":%5,\"objects\":")
            .arg(QString::number(context.manager.OverlayDPI()), JsonString(context.font.fName),
                 QString::number(context.font.fSize), QString::number(context.manager.PageCount()),
                 JsonString(context.manager.MapName()));
    json += FieldsJson(context.manager);
    json += QStringLiteral("}\n");
    ToolOut(json);
    return 0;
}

int RunMapRewrite(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const int dpi = args.TakeIntOption(QStringLiteral("--dpi"), TMapContext::kDefaultDpi);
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
