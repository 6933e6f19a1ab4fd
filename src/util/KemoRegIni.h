#pragma once

// TKemoRegIni: the hierarchical settings store the wizard runner keeps its
// answers in, with the interface of an INI file. A key path
// ("Software\Brenwick\Wizards") names one store; its sections are sub-keys and its
// entries named text values. Each key path is one INI file below
// $XDG_CONFIG_HOME/Brenwick/Inkvale/registry/ (~/.config when unset), e.g.
// registry/Software/Brenwick/Wizards.ini.
//
// The file is our own small format, not QSettings': "[section]" lines and
// "name=value" lines in UTF-8, order kept, nothing trimmed or sorted. A "%"
// and control characters are written as "%XX" (in names also "=" and a
// leading "[", ";" or "#"), so any text survives a round trip. Sections and
// names are matched ignoring the case of ASCII letters, as registry keys are.
// Every operation reads the file afresh; every write rewrites it atomically.
//
// Numbers are written with a period and no grouping, whatever the locale
// (floats in the shortest form of up to 15 significant digits), and read back
// only in that form.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

/// Root keys of the store.
enum TRegRootKey : quint32 { rkCurrentUser = 0x80000001u, rkLocalMachine = 0x80000002u };

/// Access masks the callers pass: reading only, and reading with writing.
inline constexpr quint32 kRegReadAccess = 131097;
inline constexpr quint32 kRegWriteAccess = 131078;

class TKemoRegIni {
public:
    /// Opens the key `mFileName` below the root key `mSection`. With exactly
    /// `kRegReadAccess` the key is opened only when it exists and nothing is
    /// created; any other mask creates it. A key that cannot be opened (or a
    /// path with a ".." part, which would leave the store) leaves the store
    /// without a key: reads give their defaults and writes raise.
    TKemoRegIni(const QString &mFileName, quint32 AAccess, quint32 mSection = rkCurrentUser);

    /// True when a key is open.
    bool HasKey() const { return fOpen; }
    /// The INI file holding the key (empty when the path was refused).
    const QString &IniFileName() const { return fIniFile; }
    /// The folder of all keys of the current user.
    static QString RegistryFolder();

    QString ReadString(const QString &mSection, const QString &mName, const QString &mDefault) const;
    /// Stores `mValue` (any text) under `mName` in section `mSection`,
    /// creating the section. Raises EInkvale "Failed to set data for ..."
    /// without write access or an open key, or when the file cannot be written.
    void WriteString(const QString &mSection, const QString &mName, const QString &mValue);

    /// `mDefault` when the value is missing or is no number.
    double ReadFloat(const QString &mSection, const QString &mName, double mDefault) const;
    void WriteFloat(const QString &mSection, const QString &mName, double mValue);
    int ReadInteger(const QString &mSection, const QString &mName, int mDefault) const;
    void WriteInteger(const QString &mSection, const QString &mName, int mValue);
    /// A stored whole number other than 0 is true.
    bool ReadBool(const QString &mSection, const QString &mName, bool mDefault) const;
    void WriteBool(const QString &mSection, const QString &mName, bool mValue);

    /// Replaces the contents of `mValues` with the "name=value" lines of the
    /// section, in stored order (empty when the section is missing).
    void ReadSectionValues(const QString &mSection, QStringList &mValues) const;
    /// Replaces the contents of `mNames` with the entry names of the section.
    void ReadSection(const QString &mSection, QStringList &mNames) const;
    /// Replaces the contents of `mSections` with the section names.
    void ReadSections(QStringList &mSections) const;
    bool SectionExists(const QString &mSection) const;
    bool ValueExists(const QString &mSection, const QString &mName) const;
    void DeleteKey(const QString &mSection, const QString &mName);
    void EraseSection(const QString &mSection);

private:
    struct TSection {
        QString name;
        QList<QPair<QString, QString>> values;
    };
    using TSections = QList<TSection>;

    TSections Load() const;
    void Save(const TSections &mSections, const QString &mFailedName);
    void CheckWritable(const QString &mName) const;

    QString fIniFile;
    bool fOpen = false;
    bool fWritable = false;
    QString fOpenError; // why the empty file could not be made, for the failure that follows
};
