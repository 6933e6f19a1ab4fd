#pragma once

#include "imaging/SaveSettings.h"
#include "workflow/road/SignaturePad.h"

#include <QStringList>

#include <optional>

class IUserInteraction;
class TWizardAnswers;
struct TMainSettings;

/// The Setup command's question form: the working folders, stamp format,
/// switches and line break of the settings; the format of saved documents;
/// and the Desk page, with the way the signature pad is reached. The form is
/// written with the current values in it, run, and its answers read back by
/// the rules below; the caller then stores the settings (the save format is
/// never stored; the pad's mode is written by `Run` itself).
class TSetupWizard {
public:
    static constexpr int kHeight = 600;
    static constexpr int kMinLineBreak = 25;
    static constexpr int kDefaultDpi = 300;

    /// The form's script with the current values filled in; an unset pad
    /// mode shows as "Automatic".
    static QStringList Script(const TMainSettings &mSettings, const TSaveSettings &mSave,
                              std::optional<TSignWriteMode> mPadMode = std::nullopt);
    /// Reads the answers back into the settings, and the pad mode chosen
    /// (unset for "Automatic") into `mPadMode` when given.
    static void ReadAnswers(const TWizardAnswers &mAnswers, TMainSettings &mSettings, TSaveSettings &mSave,
                            std::optional<TSignWriteMode> *mPadMode = nullptr);
    /// Builds, runs and reads the form. False, changing nothing, when the
    /// person cancelled it. A pad mode other than the one in section
    /// "SignaturePad" of `mSettingsFile` is written there at once; throws
    /// EInkvale naming the file when it cannot be written.
    static bool Run(IUserInteraction &mUi, TMainSettings &mSettings, TSaveSettings &mSave,
                    const QString &mSettingsFile);
};
