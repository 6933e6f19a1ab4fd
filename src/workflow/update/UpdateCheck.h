#pragma once

#include "workflow/update/Updater.h"

class IUserInteraction;

/// The "Check for Update..." command: runs the updater under the wait window
/// "Wait while updating...", asks before installing a newer version (with
/// what changed), and says how it ended: up to date, "Update is done
/// successfully.", "Cancelled", or nothing when the person declined. Without
/// a server address it warns that none is set (naming `mSettingsFile`, where
/// it goes) and fetches nothing. A failed update raises EInkvale with
/// "An error occurred while updating." after the wait window has closed; its
/// details give the reason and the log file.
void CheckForUpdate(IUserInteraction &mUi, const TUpdaterSettings &mSettings, const QString &mSettingsFile);
