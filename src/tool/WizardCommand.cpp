// inkvale-tool wizard: runs a wizard script in the wizard window so that form
// authors can try their scripts; prints the answers when the user finishes.

#include "tool/ToolCommand.h"
#include "ui/AppSetup.h"
#include "ui/FormEasyWizard.h"
#include "util/CodePage.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "wizard/NameValueLines.h"

#include "workflow/interaction/FailureGuard.h"

#include <QApplication>
#include <QStringDecoder>

namespace {

// Scripts typed by hand are UTF-8 as a rule; older ones are in the code page.
QString DecodeScript(const QByteArray &mBytes) {
    // Copied so the UTF-8 byte-order mark can be dropped without changing the caller's bytes.
    QByteArray bytes = mBytes;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The decoder is stateless, so hasError reflects only this call. A single malformed UTF-8
    // sequence sends the whole script (mark already removed) through FromCodePage instead.
    return utf8.hasError() ? FromCodePage(bytes) : text;
}

// Options must be taken before Positional is called, because Positional throws on any "--"
// argument still left. So --caption and --default are removed from the list first.
int RunWizardCommand(int argc, char **argv, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const QString caption = args.TakeOption(QStringLiteral("--caption"), QStringLiteral("Wizard"));
    const QStringList defaults = args.TakeOptions(QStringLiteral("--default"));
    const QStringList positional = args.Positional();
    if (positional.size() != 1)
        throw EUsage("one wizard script expected");
    // A default needs a non-empty name. "=x" (index 0) and "x" (index -1) are rejected, while
    // "name=" is accepted and sets name to an empty value.
    for (const QString &d : defaults)
        if (d.indexOf(u'=') <= 0)
            throw EUsage(("--default needs NAME=VALUE, got " + d).toStdString());

    QByteArray bytes;
    if (!ReadWholeFile(positional[0], bytes))
        throw EInkvale(QStringLiteral("Cannot read the wizard script %1").arg(positional[0]));
    const QStringList script = SplitScriptLines(DecodeScript(bytes));
    if (script.isEmpty())
        throw EInkvale(QStringLiteral("The wizard script %1 is empty").arg(positional[0]));

    // Checked before any application object is built. Setting QT_QPA_PLATFORM, for example to
    // offscreen, skips the check.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw EInkvale(QStringLiteral("The wizard needs a display (DISPLAY is not set)"));

    // The command is registered as akOwn, so main builds no application object and this command
    // makes its own QApplication here, with widgets.
    TGuardedApplication<QApplication> app(argc, argv);
    SetUpApplication();
    TFormEasyWizard wizard;
    wizard.setWindowTitle(caption);
    wizard.WizardCodes() = script;
    // Each default is split at its first '=', so "a=b=c" sets a to "b=c". A later default with the
    // same name is applied after an earlier one.
    for (const QString &d : defaults)
        wizard.SetValue(d.left(d.indexOf(u'=')), d.mid(d.indexOf(u'=') + 1));
    if (!wizard.Execute())
        return 1;
    QStringList lines;
    wizard.GetAllValues(lines);
    // CRLF inside an answer becomes LF, so multi-line answers come out with one newline style, and
    // each answer ends with one newline.
    for (const QString &line : lines)
        ToolOut(ReplaceAll(line, QStringLiteral("\r\n"), QStringLiteral("\n")) + u'\n');
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("wizard",
                     "SCRIPT [--caption TEXT] [--default NAME=VALUE]...   run a wizard script; prints "
                     "name=[answer] lines and exits 0 when finished, exits 1 when cancelled",
                     akOwn, RunWizardCommand);
