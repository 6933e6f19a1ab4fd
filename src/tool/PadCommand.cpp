// inkvale-tool pad: shows the signature pad on its own, so a desk can try its
// mouse, tablet or touch screen, and writes the signature as an image.

#include "tool/ToolCommand.h"
#include "ui/FormSignaturePad.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "workflow/window/MainSettings.h"

#include "workflow/interaction/FailureGuard.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

namespace {

// Every option and the output path are checked before any window is created. argc and argv go only
// to the application object.
int RunPadCommand(int argc, char **argv, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const QString modeText = args.TakeOption(QStringLiteral("--mode"));
    const QString prompt = args.TakeOption(QStringLiteral("--prompt"));
    const int penSize = args.TakeIntOption(QStringLiteral("--pen-size"), PadDesign::kDefaultPenSize);
    const bool optional = args.TakeFlag(QStringLiteral("--optional"));
    const bool noClear = args.TakeFlag(QStringLiteral("--no-clear"));
    const QStringList positional = args.Positional();
    if (positional.size() != 1)
        throw EUsage("one output image expected");
    if (penSize < 1)
        throw EUsage("--pen-size needs a whole number of at least 1");
    // The stored pad settings are the base; --mode, when given, replaces only the write mode.
    TSignaturePadSettings settings = TSignaturePadSettings::Read(TIniFile(InkvaleSettingsFileName()));
    if (!modeText.isNull()) {
        TSignWriteMode mode;
        if (!ParseSignWriteMode(modeText, mode))
            throw EUsage(("--mode needs mouse, digitizer or touch, got " + modeText).toStdString());
        settings.fWriteMode = mode;
    }

    // Refused before anyone signs for nothing.
    const QString out = positional[0];
    const QFileInfo outInfo(out);
    // Checked before the pad is shown, so nobody signs and then loses the signature.
    if (!outInfo.absoluteDir().exists())
        throw EInkvale(QStringLiteral("The folder of %1 does not exist").arg(out));
    // The format comes from the lower-cased suffix. An unknown or missing suffix falls back to
    // PNG: "sig.out" is written as PNG under that same name.
    QByteArray format = outInfo.suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "png";

    // When QT_QPA_PLATFORM is set (to any platform), this check is skipped. Otherwise at least one
    // of DISPLAY or WAYLAND_DISPLAY must be non-empty.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw EInkvale(QStringLiteral("The signature pad needs a display (DISPLAY is not set)"));

    TGuardedApplication<QApplication> app(argc, argv);
    TformSignaturePad pad;
    // A write mode stored in the settings wins; otherwise the default depends on whether a pen
    // device is present.
    pad.SetWriteMode(settings.fWriteMode.value_or(DefaultWriteMode(PenDevicePresent())));
    pad.SetPressureWidth(settings.fPressureWidth);
    pad.SetPenSize(penSize);
    pad.SetRequired(!optional);
    pad.SetWantCancelButton(!noClear);
    if (!prompt.isNull())
        pad.SetPrompt(prompt);
    // When Execute returns false, the command exits 1 and nothing is written.
    if (!pad.Execute())
        return 1;

    // The image is encoded into memory first, so an encoding failure never touches the output
    // file. In that case `reason` stays empty.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!pad.Signature().save(&buffer, format.constData()) || !WriteWholeFile(out, bytes, &reason))
        throw EInkvale(QStringLiteral("Cannot write %1").arg(out), reason);
    return 0;
}

} // namespace

// Registered with akOwn: unlike the other commands, this one creates its own QApplication.
INKVALE_TOOL_COMMAND("pad",
                     "OUT.png [--mode mouse|digitizer|touch] [--prompt TEXT] [--pen-size N] [--optional] "
                     "[--no-clear]   show the signature pad; writes the signature (exit 0), exits 1 when "
                     "cancelled",
                     akOwn, RunPadCommand);
