// inkvale-tool doc-info and convert: a document's pages in and out.

#include "imaging/ImageLoader.h"
#include "imaging/PageWriter.h"
#include "tool/SaveOptions.h"
#include "tool/ToolCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Takes exactly one positional argument, the document; anything else raises EUsage. It prints one
// line of compact JSON, {"pages":[...]}, with one object per page in the order ReadDocumentInfo
// lists them.
int RunDocInfo(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const QStringList positional = args.Positional();
    if (positional.size() != 1)
        throw EUsage();
    QJsonArray pages;
    for (const TPageInfo &info : ReadDocumentInfo(positional[0])) {
        QJsonObject page{{QStringLiteral("width"), info.fWidth},
                         {QStringLiteral("height"), info.fHeight},
                         {QStringLiteral("dpiX"), info.fDpiX},
                         {QStringLiteral("dpiY"), info.fDpiY},
                         {QStringLiteral("bitsPerPixel"), info.fBitsPerPixel}};
        // A PDF's page says whether it was taken from the scan or rendered.
        if (info.fPdfOrigin != poNotPdf)
            page.insert(QStringLiteral("pdfPage"),
                        info.fPdfOrigin == poTaken ? QStringLiteral("taken") : QStringLiteral("rendered"));
        pages.append(page);
    }
    // Compact JSON followed by a single line break, so a script can read the whole answer as one
    // line.
    ToolOut(
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("pages"), pages}}).toJson(QJsonDocument::Compact)) +
        u'\n');
    return 0;
}

int RunConvert(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    TSaveSettings settings;
    // Save options are taken out first, so only the input and output remain as positional
    // arguments. The exit code is 1 when SaveDocumentPages returns false.
    ParseSaveOptions(args, settings);
    const QStringList positional = args.Positional();
    if (positional.size() != 2)
        throw EUsage();
    TPageList pages;
    LoadDocumentPages(positional[0], pages);
    return SaveDocumentPages(pages, positional[1], settings, true) ? 0 : 1;
}

} // namespace

INKVALE_TOOL_COMMAND("doc-info", "DOC", akCore, RunDocInfo);
INKVALE_TOOL_COMMAND("convert", "DOC OUT " INKVALE_SAVE_OPTIONS_USAGE, akCore, RunConvert);
