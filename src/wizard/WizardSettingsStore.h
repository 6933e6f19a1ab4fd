#pragma once

// Where a wizard keeps the answers of a finished run, to offer them as default
// answers next time: an INI file, or the registry-backed store. The runner
// sees both through this small interface.

#include <QString>
#include <QStringList>

#include "util/KemoRegIni.h"

#include <memory>

class IWizardSettingsStore {
public:
    virtual ~IWizardSettingsStore() = default;
    /// The `name=value` lines of a section; empty when the section or the store is missing.
    virtual QStringList ReadSectionValues(const QString &mSection) = 0;
    /// Sets one entry; raises EInkvale when the store cannot be written.
    virtual void WriteString(const QString &mSection, const QString &mName, const QString &mValue) = 0;
};

/// An INI file in the program's code page (UTF-8 when an answer does not fit
/// the code page; both are read). Reads load the file once; writes
/// collect in memory and reach the disk, through a temporary file renamed
/// into place, when `UpdateFile` is called or the store is destroyed.
class TWizardIniStore : public IWizardSettingsStore {
public:
    explicit TWizardIniStore(QString mFileName);
    ~TWizardIniStore() override;

    QStringList ReadSectionValues(const QString &mSection) override;
    void WriteString(const QString &mSection, const QString &mName, const QString &mValue) override;
    /// Writes pending changes; raises EInkvale naming the file when that fails.
    void UpdateFile();

private:
    void Load();
    qsizetype FindSection(const QString &mSection) const;

    QString fFileName;
    QStringList fLines;
    bool fLoaded = false;
    bool fDirty = false;
};

/// The registry-backed store (`TKemoRegIni`) on key path `mKeyPath` below
/// `mRoot`: opened read-only (nothing created) unless `mWrite`.
std::unique_ptr<IWizardSettingsStore> OpenWizardRegistryStore(const QString &mKeyPath, bool mWrite, TRegRootKey mRoot);
