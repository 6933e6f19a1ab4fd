#pragma once

// The subcommands of `inkvale-tool`. Each lives in a file of its own and
// registers itself with INKVALE_TOOL_COMMAND, so adding one needs no edit
// elsewhere.
//
// A command returns its exit code: 0 done, 1 refused or failed. It throws
// EUsage for wrong arguments (exit 2, usage printed) and EInkvale for a refusal
// whose text goes to stderr (exit 1).

#include <QString>
#include <QStringList>

#include <stdexcept>

/// Which Qt application object a command needs before it runs.
enum TToolAppKind {
    akCore, // QCoreApplication: files only
    akGui,  // QGuiApplication: fonts and painting (offscreen when no display)
    akOwn   // the command makes its own (a window program)
};

struct TToolCommand {
    const char *fName;
    const char *fUsage;
    TToolAppKind fAppKind;
    int (*fRun)(int argc, char **argv, const QStringList &mArgs);
};

class EUsage : public std::runtime_error {
public:
    explicit EUsage(const std::string &mText = "wrong arguments") : std::runtime_error(mText) {}
};

bool RegisterToolCommand(const TToolCommand &mCommand);

/// Writes UTF-8 text to stdout / stderr.
void ToolOut(const QString &mText);
void ToolErr(const QString &mText);

/// Small argument reader: positional arguments in order, options by name.
class TToolArgs {
public:
    explicit TToolArgs(const QStringList &mArgs) : fArgs(mArgs) {}

    /// Takes "--name VALUE" out of the list; `mDefault` when absent.
    QString TakeOption(const QString &mName, const QString &mDefault = QString());
    /// Takes "--name VALUE" out of the list as a whole number.
    int TakeIntOption(const QString &mName, int mDefault);
    /// Takes every "--name VALUE" out of the list, in order.
    QStringList TakeOptions(const QString &mName);
    /// Takes the switch "--name" out of the list.
    bool TakeFlag(const QString &mName);
    /// What is left; refuses unknown options.
    QStringList Positional() const;

private:
    QStringList fArgs;
};

#define INKVALE_TOOL_CONCAT2(a, b) a##b
#define INKVALE_TOOL_CONCAT(a, b) INKVALE_TOOL_CONCAT2(a, b)
#define INKVALE_TOOL_COMMAND(...)                                                                                      \
    static const bool INKVALE_TOOL_CONCAT(gToolCommandRegistered, __LINE__) =                                          \
        RegisterToolCommand(TToolCommand{__VA_ARGS__})
