#pragma once

#include <QString>
#include <QStringList>

/// The folders in the temporary folder that a run of ours named
/// `mPrefix` + its process id + "-" and left behind: ours (same user), real
/// folders (no links), of a process that no longer runs. The caller removes
/// them; a folder of this process or of a live one is never listed.
QStringList FoldersOfEndedRuns(const QString &mPrefix);
