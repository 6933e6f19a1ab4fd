// Package subcommands: combined packages and executable-embedded data.

#include "package/ExeEmbed.h"
#include "package/FileCombineExtract.h"
#include "tool/ToolCommand.h"
#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QFileInfo>

namespace {

QString AbsoluteFolder(const QString &mFolder) {
    // Surrounding blanks are trimmed before the path is made absolute against the current folder.
    return QFileInfo(Trim(mFolder)).absoluteFilePath();
}

int RunPack(int, char **, const QStringList &mArgs) {
    const QStringList args = TToolArgs(mArgs).Positional();
    // The first positional argument is the output package; at least one entry must follow it.
    if (args.size() < 2)
        throw EUsage();
    // A name given as PATH=NAME is the caller's and is refused when the code
    // page cannot hold it; a name taken from the file itself gets a stand-in,
    // so no document fails to pack because of its name.
    QStringList entries;
    for (const QString &entry : args.mid(1)) {
        const QString name = QFileInfo(Trim(entry)).fileName();
        // An entry that already has "=NAME", or whose file name fits the code page, passes through
        // unchanged. Otherwise the trimmed path gets "=" plus CodePageStandIn of its file name
        // appended.
        entries << (entry.contains(u'=') || FirstOutsideCodePage(name).isEmpty()
                        ? entry
                        : Trim(entry) + u'=' + CodePageStandIn(name));
    }
    QString reason;
    if (!CombineFiles(args[0], entries, QString(), &reason))
        throw EInkvale(QStringLiteral("Error Saving file."), reason);
    return 0;
}

int RunUnpack(int, char **, const QStringList &mArgs) {
    const QStringList args = TToolArgs(mArgs).Positional();
    if (args.size() != 2)
        throw EUsage();
    QStringList written;
    // Any failure of ExtractFiles is reported as a file that cannot be opened, with exit code 1.
    // On success each written path is printed on its own line.
    if (!ExtractFiles(args[0], AbsoluteFolder(args[1]), &written)) {
        ToolErr(QStringLiteral("Cannot open file \"%1\".\n").arg(args[0]));
        return 1;
    }
    for (const QString &path : written)
        ToolOut(path + u'\n');
    return 0;
}

int RunEmbed(int, char **, const QStringList &mArgs) {
    TToolArgs options(mArgs);
    const bool compress = options.TakeFlag(QStringLiteral("--compress"));
    const QStringList args = options.Positional();
    if (args.size() < 3)
        throw EUsage();
    // The source executable is checked first, so a missing source is not reported as an output
    // that could not be created.
    if (!FileExists(args[1])) {
        ToolErr(QStringLiteral("Cannot open file \"%1\".\n").arg(args[1]));
        return 1;
    }
    // EmbedFiles takes its arguments in a different order from the command line: members, output,
    // compression, source.
    if (!EmbedFiles(args.mid(2), args[0], compress, args[1])) {
        ToolErr(QStringLiteral("Cannot create file \"%1\".\n").arg(args[0]));
        return 1;
    }
    return 0;
}

int RunExtractEmbedded(int, char **, const QStringList &mArgs) {
    TToolArgs options(mArgs);
    // All options are taken out before Positional, so only the executable and the folder remain;
    // these values are the defaults.
    const int first = options.TakeIntOption(QStringLiteral("--first"), 0);
    const int last = options.TakeIntOption(QStringLiteral("--last"), 9999);
    const int searchSize = options.TakeIntOption(QStringLiteral("--search-size"), 20000);
    const bool keepFolders = options.TakeFlag(QStringLiteral("--keep-folders"));
    const bool decompress = options.TakeFlag(QStringLiteral("--decompress"));
    const QStringList args = options.Positional();
    if (args.size() != 2 || args[0].isEmpty())
        throw EUsage();
    const QString written =
        ExtractEmbeddedFiles(first, last, AbsoluteFolder(args[1]), keepFolders, decompress, searchSize, args[0]);
    // An empty result means nothing was extracted, and the command exits 1.
    if (written.isEmpty()) {
        ToolErr(QStringLiteral("No embedded files were found in \"%1\".\n").arg(args[0]));
        return 1;
    }
    // ExtractEmbeddedFiles returns the paths as one text separated by CR LF; here they are printed
    // one per line.
    for (const QString &path : written.split(QStringLiteral("\r\n")))
        ToolOut(path + u'\n');
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("pack", "OUT.stif ENTRY...   (ENTRY is PATH or PATH=NAME)", akCore, RunPack);
INKVALE_TOOL_COMMAND("unpack", "PACKAGE DESTDIR", akCore, RunUnpack);
INKVALE_TOOL_COMMAND("embed", "OUT SOURCE_EXE FILE... [--compress]", akCore, RunEmbed);
INKVALE_TOOL_COMMAND("extract-embedded",
                     "EXE DESTDIR [--first N] [--last N] [--keep-folders] [--decompress] [--search-size N]", akCore,
                     RunExtractEmbedded);
