// inkvale-tool burn: the overlay output of a document. The answers are put
// into the fields of the map as the page view shows them, every page is
// burned, and the pages are written like `convert` writes them.
#include "imaging/ImageLoader.h"
#include "imaging/PageWriter.h"
#include "model/OverlayOutput.h"
#include "tool/SaveOptions.h"
#include "tool/ToolCommand.h"
#include "util/InkvaleError.h"

namespace {

int RunBurn(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    TSaveSettings settings;
    ParseSaveOptions(args, settings);
    const QStringList files = args.Positional();
    if (files.size() != 4)
        throw EUsage();
    const QString &document = files[0], &map = files[1], &answersFile = files[2], &output = files[3];

    TPageList pages;
    if (!LoadDocumentPages(document, pages) || pages.IsEmpty())
        throw EInkvale(QStringLiteral("No page could be read from \"%1\".").arg(document));

    TVectorPage view;
    TFontSpec defaultFont;
    TSignatureItemsManager manager(&view, &defaultFont);
    manager.LoadFile(map);
    TNameValueList answers;
    answers.LoadFromFile(answersFile, TNameValueList::TMarker::LineBreak);

    // An overlay document (the manager's default): the values live in the
    // fields until output.
    BurnAllPages(pages, manager, answers, umSign);
    manager.ClearPageObjects();
    return SaveDocumentPages(pages, output, settings, true) ? 0 : 1;
}

} // namespace

INKVALE_TOOL_COMMAND("burn", "DOC MAP ANSWERS OUT " INKVALE_SAVE_OPTIONS_USAGE, akGui, RunBurn);
