// inkvale-tool: the command line over the same core as the desktop program.

#include "tool/ToolCommand.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "Version.h"

#include <QCoreApplication>
#include "workflow/interaction/FailureGuard.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A function-local static is built on first use, so it already exists when RegisterToolCommand is
// called from any static initializer, whatever order the files are initialised in.
std::vector<TToolCommand> &Commands() {
    static std::vector<TToolCommand> commands;
    return commands;
}

void PrintUsage(FILE *mTo) {
    // Sorts a copy, so the registration order that main's lookup walks stays as it was.
    std::vector<TToolCommand> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const TToolCommand &a, const TToolCommand &b) { return strcmp(a.fName, b.fName) < 0; });
    fprintf(mTo, "usage: inkvale-tool COMMAND [ARGS]\n       inkvale-tool --version\n\ncommands:\n");
    for (const auto &c : sorted)
        fprintf(mTo, "  inkvale-tool %s %s\n", c.fName, c.fUsage);
}

// The command table for the manual page and the shell completion made at
// build time: one "NAME<tab>USAGE" line per command, sorted by name.
void PrintCommandTable() {
    std::vector<TToolCommand> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const TToolCommand &a, const TToolCommand &b) { return strcmp(a.fName, b.fName) < 0; });
    for (const auto &c : sorted)
        printf("%s\t%s\n", c.fName, c.fUsage);
}

} // namespace

// Always returns true. Names are not checked for duplicates, and main's find_if picks the first
// command registered under a name.
bool RegisterToolCommand(const TToolCommand &mCommand) {
    Commands().push_back(mCommand);
    return true;
}

// Writes the UTF-8 bytes as they are and adds no newline, so callers append their own.
void ToolOut(const QString &mText) {
    const QByteArray bytes = mText.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void ToolErr(const QString &mText) {
    const QByteArray bytes = mText.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// The last occurrence wins: "--caption a --caption=b" gives "b". When the option is absent the
// result is mDefault, and TakeIntOption relies on a null result there to mean absent.
QString TToolArgs::TakeOption(const QString &mName, const QString &mDefault) {
    const QStringList all = TakeOptions(mName);
    return all.isEmpty() ? mDefault : all.last();
}

// Accepts both "--name value" and "--name=value" and removes each match from fArgs, so Positional
// sees only what remains. i is not advanced after a removal because the next argument has shifted
// into its place. The word after the name is taken as the value even if it starts with "--".
QStringList TToolArgs::TakeOptions(const QString &mName) {
    QStringList values;
    for (qsizetype i = 0; i < fArgs.size();) {
        if (fArgs[i] == mName) {
            if (i + 1 >= fArgs.size())
                throw EUsage(("option " + mName + " needs a value").toStdString());
            values << fArgs[i + 1];
            fArgs.remove(i, 2);
        } else if (fArgs[i].startsWith(mName + u'=')) {
            values << fArgs[i].mid(mName.size() + 1);
            fArgs.remove(i);
        } else {
            ++i;
        }
    }
    return values;
}

// For example, "--count 300" gives 300, while "--count 3x" throws EUsage. When the option is
// missing, mDefault is returned without parsing.
int TToolArgs::TakeIntOption(const QString &mName, int mDefault) {
    const QString text = TakeOption(mName);
    if (text.isNull())
        return mDefault;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw EUsage(("option " + mName + " needs a whole number").toStdString());
    return value;
}

// Removes every exact "--name" and reports whether there was any. A "--name=value" form is not
// matched and stays in fArgs.
bool TToolArgs::TakeFlag(const QString &mName) {
    return fArgs.removeAll(mName) > 0;
}

// Everything after the first bare "--" is positional, even if it starts with "--". Before it, any
// remaining "--" word throws as unknown, and single-dash words such as "-x" pass as positional.
QStringList TToolArgs::Positional() const {
    QStringList rest;
    bool onlyPositional = false;
    for (const QString &a : fArgs) {
        if (!onlyPositional && a == QStringLiteral("--")) {
            onlyPositional = true;
            continue;
        }
        if (!onlyPositional && a.startsWith(QStringLiteral("--")))
            throw EUsage(("unknown option " + a).toStdString());
        rest << a;
    }
    return rest;
}

// Exit codes: 0 on success, 2 for a missing or unknown command or an EUsage, and 1 for other
// thrown errors. --version, --commands and --help are answered before any application object
// exists.
int main(int argc, char **argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const char *name = argv[1];
    if (!strcmp(name, "--version")) {
        printf("inkvale-tool %s\n", INKVALE_VERSION_TEXT);
        return 0;
    }
    if (!strcmp(name, "--commands")) {
        PrintCommandTable();
        return 0;
    }
    if (!strcmp(name, "--help") || !strcmp(name, "-h") || !strcmp(name, "help")) {
        PrintUsage(stdout);
        return 0;
    }
    auto it = std::find_if(Commands().begin(), Commands().end(),
                           [&](const TToolCommand &c) { return !strcmp(c.fName, name); });
    if (it == Commands().end()) {
        fprintf(stderr, "inkvale-tool: unknown command '%s'\n\n", name);
        PrintUsage(stderr);
        return 2;
    }
    // Copied out of the table before the command runs.
    const TToolCommand command = *it;

    std::unique_ptr<QCoreApplication> app;
    // GUI commands get a QGuiApplication. With none of the display variables set, the offscreen
    // platform is chosen so they still run. akOwn gets no object here, and app stays empty.
    if (command.fAppKind == akGui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<TGuardedApplication<QGuiApplication>>(argc, argv);
    } else if (command.fAppKind == akCore) {
        app = std::make_unique<TGuardedApplication<QCoreApplication>>(argc, argv);
    }

    // Skips the program and command names. The raw argc and argv still go to fRun for commands
    // that build their own application.
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << FileNameFromNative(argv[i]); // a file name that is not UTF-8 keeps its bytes
    // app lives until main returns, so it outlasts fRun and the handlers. EUsage prints its reason
    // with the command's usage line, and EInkvale prints FullText as UTF-8.
    try {
        return command.fRun(argc, argv, args);
    } catch (const EUsage &e) {
        fprintf(stderr, "inkvale-tool %s: %s\nusage: inkvale-tool %s %s\n", command.fName, e.what(), command.fName,
                command.fUsage);
        return 2;
    } catch (const EInkvale &e) {
        ToolErr(e.FullText() + u'\n');
        return 1;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
