#pragma once

// Small helpers shared by the tests: scratch folders, whole-file reads and
// writes, and running `inkvale-tool`.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

/// Settings lines of section "FormMain" that put the five working folders
/// below `mFolder`: a window test then makes no folders beside the test
/// program.
QByteArray DeskFolderKeys(const QString &mFolder);

/// A scratch folder removed at the end of the test.
class TScratchDir {
public:
    TScratchDir();
    QString Path() const { return fDir.path(); }
    /// Full path of `mName` inside the folder.
    QString File(const QString &mName) const;

private:
    QTemporaryDir fDir;
};

/// Sets an environment variable for the life of the object; the tools a
/// test runs meanwhile inherit it. The earlier value comes back afterwards.
class TEnvScope {
public:
    TEnvScope(const char *mName, const QString &mValue);
    ~TEnvScope();
    TEnvScope(const TEnvScope &) = delete;
    TEnvScope &operator=(const TEnvScope &) = delete;

private:
    const char *fName;
    bool fHadOld;
    QByteArray fOld;
};

/// A temporary folder of the test's own for as long as the object lives
/// (TMPDIR points into it), so the temporary folders that tests running
/// beside it make never count as left behind by this one.
class TPrivateTempFolder {
public:
    TPrivateTempFolder();
    ~TPrivateTempFolder();
    TPrivateTempFolder(const TPrivateTempFolder &) = delete;
    TPrivateTempFolder &operator=(const TPrivateTempFolder &) = delete;
    QString Path() const { return fDir.Path(); }

private:
    TScratchDir fDir;
    bool fHadOld;
    QByteArray fOld;
};

QByteArray ReadBytes(const QString &mFileName);
void WriteBytes(const QString &mFileName, const QByteArray &mData);

/// Writes a file named like a to-sign package into `mFolder` for each of
/// `mNames`, holding the package mark and an empty header: a whole package
/// for listing and following a to-sign folder, with nothing to open.
void PutPackageStandIns(const QString &mFolder, const QStringList &mNames);

/// Runs the event loop until `mDone` holds or `mTimeoutMs` pass; returns
/// `mDone()` at the end, so a timeout reads as false.
bool WaitUntil(const std::function<bool()> &mDone, int mTimeoutMs = 2000);

/// Sorted names of the entries of a folder (files and folders, recursive,
/// relative paths).
QStringList ListTree(const QString &mFolder);

struct TToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// How RunTool waits: blocking, or running the test's event loop meanwhile
/// (a loopback server of the test must keep answering the tool).
enum class TToolWait { Blocking, ServeEvents };

/// Runs the command-line tool with `mArguments` and waits for it. An
/// environment that is not empty replaces the inherited one.
TToolResult RunTool(const QStringList &mArguments, const QString &mWorkDir = QString(),
                    const QProcessEnvironment &mEnvironment = QProcessEnvironment(),
                    TToolWait mWait = TToolWait::Blocking);

/// The four little-endian bytes of a signed 32-bit integer, as the package
/// formats store lengths.
QByteArray Int32LE(qint32 mValue);

/// Package bytes made by hand: the package mark, the length of `mHeader`,
/// `mHeader` (lines "name=size") and `mBody`, for damaged and hostile cases.
QByteArray RawPackage(const QByteArray &mHeader, const QByteArray &mBody);

/// The message of the EInkvale that `mAction` raises; the empty text when it
/// raises none.
QString MessageOf(const std::function<void()> &mAction);

/// Path of a file of tests/fixtures.
QString FixturePath(const QString &mName);
/// The inkvale-tool built with the tests.
QString ToolPath();

/// GoogleTest prints these as text in failure messages, not as bytes.
void PrintTo(const QString &mText, std::ostream *mOut);
void PrintTo(const QStringList &mList, std::ostream *mOut);
