#pragma once

// A private scratch folder for one fuzz run, and a check that a reader wrote
// nothing outside the destination it was given.

#include "util/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdlib>

class TFuzzScratch {
public:
    TFuzzScratch() : fRoot(CreateTempFolder(QString(), QStringLiteral("inkvale-fuzz-"))) {
        if (fRoot.isEmpty())
            abort();
    }
    ~TFuzzScratch() { QDir(fRoot).removeRecursively(); }
    QString File(const QString &mName) const { return fRoot + mName; }

    /// Aborts (a finding) when anything but `mInput` and `mDest` sits in the root.
    void CheckOnly(const QString &mInput, const QString &mDest) const {
        QDirIterator it(fRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QString name = it.next().mid(fRoot.size());
            if (name != mInput && name != mDest)
                abort();
        }
    }
    /// Empties the destination for the next input.
    void Clear(const QString &mDest) const { QDir(fRoot + mDest).removeRecursively(); }

private:
    QString fRoot;
};
