#pragma once

#include "imaging/SaveSettings.h"

#include <QStringList>

class IUserInteraction;
class TWizardAnswers;
struct TMainSettings;

/// The Setup command's two-page question form: the working folders, stamp
/// format, switches and line break of the settings, and the format of saved
/// documents. The form is written with the current values in it, run, and
/// its answers read back by the rules below; the caller then stores the
/// settings (the save format is never stored).
class TSetupWizard {
public:
    static constexpr int kHeight = 600;
    static constexpr int kMinLineBreak = 25;
    static constexpr int kDefaultDpi = 300;

    /// The form's script with the current values filled in.
    static QStringList Script(const TMainSettings &mSettings, const TSaveSettings &mSave);
    /// Reads the answers back into the settings.
    static void ReadAnswers(const TWizardAnswers &mAnswers, TMainSettings &mSettings, TSaveSettings &mSave);
    /// Builds, runs and reads the form. False, changing nothing, when the
    /// person cancelled it.
    static bool Run(IUserInteraction &mUi, TMainSettings &mSettings, TSaveSettings &mSave);
};
