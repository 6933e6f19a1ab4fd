// inkvale-tool burn: the overlay output of a document. The document and map
// are loaded as the signer's window loads them, the answers are put into the
// fields, and every page is burned and written as the signed output writes
// it, so text is sized by the same code as `sign` and the window.
#include "tool/SaveOptions.h"
#include "tool/ToolCommand.h"
#include "util/InkvaleError.h"
#include "workflow/document/DocumentLoader.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/document/SignDocument.h"
#include "workflow/road/AuditRecord.h"
#include "workflow/road/SignedOutput.h"
#include "workflow/road/UnattendedInteraction.h"

#include <QFileInfo>

namespace {

int RunBurn(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    TSaveSettings settings;
    ParseSaveOptions(args, settings);
    const QStringList files = args.Positional();
    if (files.size() != 4)
        throw EUsage();
    const QString &document = files[0], &map = files[1], &answersFile = files[2], &output = files[3];

    TUnattendedInteraction ui;
    TSignDocument doc;
    THeadlessWindow view(doc, umSign);
    TDocumentLoader loader(doc, view, ui);
    if (!loader.LoadImage(document) || doc.fPages.IsEmpty())
        throw EInkvale(QStringLiteral("No page could be read from \"%1\".").arg(document));
    if (!loader.LoadMapFile(map, QFileInfo(map).absolutePath()))
        throw EInkvale(QStringLiteral("Overlay File not found!"));
    // An overlay document: the values live in the fields until output.
    doc.fDirectMode = false;
    doc.fAnswerList.LoadFromFile(answersFile, TNameValueList::TMarker::LineBreak);
    doc.fSources = HashSourceFiles(document, map, answersFile);
    return TSignedOutput::WriteSignedDocument(doc, view, output, settings) ? 0 : 1;
}

} // namespace

INKVALE_TOOL_COMMAND("burn", "DOC MAP ANSWERS OUT " INKVALE_SAVE_OPTIONS_USAGE, akGui, RunBurn);
