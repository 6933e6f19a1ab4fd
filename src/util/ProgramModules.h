#pragma once

#include <QString>

/// Opens the program's module `mFileName` (beside the program, in
/// ../lib/inkvale/modules, or in the program's library folders) and returns
/// the address of its exported `mEntry`. Null when it cannot, with the reason
/// in `mProblem`. A module is never unloaded.
void *ProgramModuleEntry(const char *mFileName, const char *mEntry, QString &mProblem);
