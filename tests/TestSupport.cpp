/*
 * Provides shared helpers for the tests: scratch folders, scoped environment variables, reading
 * and writing raw files, waiting on the event loop, running the command-line tool, and building
 * package bytes and printable values. Failures inside the helpers are reported with ADD_FAILURE or
 * ASSERT, so the calling test is marked failed.
 */
#include "TestSupport.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "package/FileCombineExtract.h"
#include "util/InkvaleError.h"

#include <gtest/gtest.h>

TScratchDir::TScratchDir() : fDir(QDir::tempPath() + QStringLiteral("/inkvale-test-XXXXXX")) {}

QString TScratchDir::File(const QString &mName) const {
    return fDir.filePath(mName);
}

// Both whether TMPDIR was set and its old value are kept, so the destructor can tell "unset" apart
// from "set to empty".
TPrivateTempFolder::TPrivateTempFolder() : fHadOld(qEnvironmentVariableIsSet("TMPDIR")), fOld(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(fDir.Path()));
}

TPrivateTempFolder::~TPrivateTempFolder() {
    if (fHadOld)
        qputenv("TMPDIR", fOld);
    else
        qunsetenv("TMPDIR");
}

TEnvScope::TEnvScope(const char *mName, const QString &mValue)
    : fName(mName), fHadOld(qEnvironmentVariableIsSet(mName)), fOld(qgetenv(mName)) {
    // The value is converted with the local file-name encoding, matching how the process reads
    // paths from the environment.
    qputenv(fName, QFile::encodeName(mValue));
}

TEnvScope::~TEnvScope() {
    if (fHadOld)
        qputenv(fName, fOld);
    else
        qunsetenv(fName);
}

QByteArray ReadBytes(const QString &mFileName) {
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // This failure is non-fatal: the test goes on and receives empty bytes.
        ADD_FAILURE() << "cannot read " << mFileName.toStdString();
        return {};
    }
    return file.readAll();
}

void WriteBytes(const QString &mFileName, const QByteArray &mData) {
    QFile file(mFileName);
    // ASSERT in a void helper returns only from WriteBytes, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << mFileName.toStdString();
    ASSERT_EQ(file.write(mData), mData.size());
}

void PutPackageStandIns(const QString &mFolder, const QStringList &mNames) {
    static const QByteArray kPackageMark = "K@E!M&O";
    for (const QString &name : mNames)
        WriteBytes(mFolder + u'/' + name, kPackageMark + Int32LE(0)); // whole: not shown as arriving
}

bool WaitUntil(const std::function<bool()> &mDone, int mTimeoutMs) {
    QEventLoop loop;
    QTimer poll;
    // Polling every 5 ms inside a nested event loop lets queued signals and timers run while the
    // condition is waited for.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (mDone())
            loop.quit();
    });
    constexpr int kPollMs = 5;
    poll.start(kPollMs);
    QTimer::singleShot(mTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The condition is checked once more, so it counts even if it became true just as the timeout
    // fired.
    return mDone();
}

QStringList ListTree(const QString &mFolder) {
    QStringList names;
    QDir root(mFolder);
    // Hidden and system entries are included, and the sorted relative paths make comparisons
    // independent of listing order.
    QDirIterator it(mFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << root.relativeFilePath(it.next());
    names.sort();
    return names;
}

TToolResult RunTool(const QStringList &mArguments, const QString &mWorkDir, const QProcessEnvironment &mEnvironment,
                    TToolWait mWait) {
    constexpr int kToolTimeoutMs = 120000;
    QProcess process;
    if (!mWorkDir.isEmpty())
        process.setWorkingDirectory(mWorkDir);
    if (!mEnvironment.isEmpty())
        process.setProcessEnvironment(mEnvironment);
    QEventLoop loop;
    // ServeEvents keeps this thread's event loop running while the tool works; otherwise the
    // thread blocks in waitForFinished.
    if (mWait == TToolWait::ServeEvents) {
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kToolTimeoutMs, &loop, &QEventLoop::quit);
    }
    process.start(ToolPath(), mArguments);
    TToolResult result;
    const bool finished = mWait == TToolWait::ServeEvents ? (loop.exec(), process.state() == QProcess::NotRunning)
                                                          : process.waitForFinished(kToolTimeoutMs);
    if (!finished) {
        // The process is killed and waited for, so no child outlives the test; the result stays
        // default.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "inkvale-tool did not finish";
        return result;
    }
    // A crash reports exit code -1 instead of whatever exitCode() returns.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString FixturePath(const QString &mName) {
    return QStringLiteral(INKVALE_FIXTURES_DIR "/") + mName;
}

QString ToolPath() {
    return QStringLiteral(INKVALE_TOOL_PATH);
}

QByteArray Int32LE(qint32 mValue) {
    // Bytes are written least significant first: 1 gives 01 00 00 00, and -1 gives FF FF FF FF.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(mValue) >> (8 * i)) & 0xFF);
    return b;
}

QByteArray RawPackage(const QByteArray &mHeader, const QByteArray &mBody) {
    // The layout is the magic, the header length as 4 little-endian bytes, the header, then the
    // body.
    return QByteArray(kDefaultPackageMagic) + Int32LE(qint32(mHeader.size())) + mHeader + mBody;
}

QString MessageOf(const std::function<void()> &mAction) {
    try {
        mAction();
    } catch (const EInkvale &e) {
        // Only EInkvale is caught; any other exception propagates, and a normal return gives an
        // empty string.
        return e.Message();
    }
    return QString();
}

void PrintTo(const QString &mText, std::ostream *mOut) {
    *mOut << '"' << mText.toStdString() << '"';
}

void PrintTo(const QStringList &mList, std::ostream *mOut) {
    *mOut << '{';
    for (qsizetype i = 0; i < mList.size(); ++i) {
        if (i > 0)
            *mOut << ", ";
        PrintTo(mList[i], mOut);
    }
    *mOut << '}';
}

QByteArray DeskFolderKeys(const QString &mFolder) {
    QByteArray keys;
    for (const char *key : {"MapFolder=Map", "TemplateFolder=Templates", "ToSignFolder=ToSign",
                            "IncompleteFolder=Incomplete", "SignedFolder=Signed"}) {
        const QByteArray line(key);
        const qsizetype eq = line.indexOf('=');
        // Each key becomes a CRLF line: with mFolder "/tmp/x", the first is
        // "MapFolder=/tmp/x/Map/".
        keys += line.left(eq + 1) + mFolder.toUtf8() + '/' + line.mid(eq + 1) + "/\r\n";
    }
    return keys;
}
