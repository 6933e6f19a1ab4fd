#pragma once

// The recently opened files of the File menu: documents, maps and to-sign
// packages the person opened, newest first. The list is kept in the settings
// file (section "RecentFiles", keys File1 to File8) and holds full paths.

#include "workflow/window/Commands.h"

#include <QString>
#include <QStringList>

class TIniFile;

/// At most this many files are remembered.
constexpr int kRecentFilesMax = 8;

class TRecentFiles {
public:
    /// Newest first.
    const QStringList &Files() const { return fFiles; }
    /// Puts `mFile` first; an entry naming the same file goes, the oldest
    /// beyond `kRecentFilesMax` too. Relative names are taken as absolute.
    void Add(const QString &mFile);
    void Remove(const QString &mFile);
    void Clear() { fFiles.clear(); }

    /// Reads the list; empty keys, duplicates and relative paths are skipped.
    void Restore(const TIniFile &mIni);
    /// Writes the list over what the file held.
    void Store(TIniFile &mIni) const;

private:
    QStringList fFiles;
};

/// The command that opens `mFile` as if chosen in its open dialog: packages
/// open for signing, maps in the map editor, scanned documents as documents.
/// `cmCommandCount` for a file of another kind.
TCommand OpenCommandFor(const QString &mFile);
