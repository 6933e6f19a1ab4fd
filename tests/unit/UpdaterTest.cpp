// The updater against a loopback HTTP server of the test's own: what a
// signed newer version installs, and that every refused update leaves the
// program folder as it was, byte for byte.

#include "ScriptedUi.h"
#include "TestSupport.h"

#include "Version.h"
#include "util/InkvaleError.h"
#include "util/UpdateInfo.h"
#include "util/UpdateSignature.h"
#include "workflow/window/MainState.h"
#include "workflow/update/UpdateCheck.h"
#include "workflow/update/Updater.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace {

/// How often a trickling server sends its next byte: well inside the silence
/// the updater allows.
constexpr int kTrickleMs = 300;

/// A small HTTP/1.1 server on 127.0.0.1 serving a folder, with paths that
/// misbehave on purpose. It runs on the test's thread: the updater's local
/// event loop serves it.
class TUpdateServer {
public:
    // The updater must refuse each misbehaving mode. smHang and smCut share the code that
    // announces the whole file's length but sends only its first half.
    enum TMode {
        smServe,        // the file as it is
        smRedirect,     // 302 to another host
        smHang,         // half the file, then silence
        smCut,          // half the file, then the connection closes
        smHuge,         // announces 100 MB and sends 2 MB
        smHugeNoLength, // 2 MB without a length, then closes
        smTrickle,      // the file one byte at a time, never silent for long
        smRedirectPort, // 302 to another port of the same address
    };

    // listen without a port takes any free port on the loopback address, and Base reads it back.
    // Every accepted socket is wired to Read and deleted once it disconnects.
    explicit TUpdateServer(QString mFolder) : fFolder(std::move(mFolder)) {
        fServer.listen(QHostAddress::LocalHost);
        QObject::connect(&fServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = fServer.nextPendingConnection()) {
                // The socket is the context object, so the connection goes away with the socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Read strips the "/updates" prefix again, leaving a path relative to the served folder.
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1/updates").arg(fServer.serverPort()); }

    // A path without an entry is served as it is, through value's default of smServe.
    QHash<QString, TMode> fModes; ///< by path below the base, e.g. "Update.xml"
    QStringList fRequests;        ///< paths asked for, in order

private:
    // Bytes are gathered per socket until the blank line that ends the head, so a request split
    // over several reads waits for the rest. The second word of the request line, percent-decoded
    // and stripped of "/updates/", is the path: "GET /updates/lib/libink.so HTTP/1.1" gives
    // "lib/libink.so".
    void Read(QTcpSocket *mSocket) {
        QByteArray &buffer = fBuffers[mSocket];
        buffer += mSocket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // The head is taken off the buffer, so a next request on the same open connection is read
        // from its own start.
        buffer.remove(0, end + 4);
        QString path = QUrl::fromPercentEncoding(requestLine.value(1));
        path.remove(QRegularExpression(QStringLiteral("^/updates/")));
        fRequests << path;
        Answer(mSocket, path);
    }

    // Redirects and the two huge modes answer without the file, and a missing file gets 404.
    // Otherwise the Content-Length is the file's true size, which smHang and smCut then do not
    // deliver in full.
    void Answer(QTcpSocket *mSocket, const QString &mPath) {
        const TMode mode = fModes.value(mPath, smServe);
        // 2 MiB, more than the 1048576 bytes the tests expect the information file to be limited
        // to.
        const QByteArray hugeChunk(2 * 1024 * 1024, 'x');
        QFile file(fFolder + u'/' + mPath);
        QByteArray body;
        if (mode == smRedirect) {
            // This keeps the same port on another loopback address, and the tests expect the
            // updater to refuse to follow it.
            mSocket->write(
                "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:" + QByteArray::number(fServer.serverPort()) +
                "/updates/" + mPath.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (mode == smRedirectPort) {
            // This keeps the same address on the next port, which the tests expect to count as
            // another server too.
            mSocket->write(
                "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + QByteArray::number(fServer.serverPort() + 1) +
                "/updates/" + mPath.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (mode == smHuge) {
            // The connection stays open after the chunk, so only the updater's own byte limit can
            // end this download.
            mSocket->write("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n" + hugeChunk);
            return;
        }
        if (mode == smHugeNoLength) {
            // With no Content-Length the body ends only when the connection closes, so the updater
            // has to count bytes as they arrive.
            mSocket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + hugeChunk);
            mSocket->disconnectFromHost();
            return;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            mSocket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        body = file.readAll();
        // The head is left open so the modes below can add a header before the blank line.
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (mode == smServe) {
            mSocket->write(head + "\r\n" + body);
            return;
        }
        if (mode == smTrickle) {
            mSocket->write(head + "\r\n");
            // The timer is a child of the socket and dies with it. The lambda keeps its own copy
            // of the body and a mutable count of bytes sent, one byte per tick, so a 64-byte file
            // takes 64 × 300 ms, about 19 s, while no gap exceeds 300 ms.
            auto *drip = new QTimer(mSocket);
            QObject::connect(drip, &QTimer::timeout, mSocket, [mSocket, drip, body, sent = qsizetype(0)]() mutable {
                if (sent < body.size())
                    mSocket->write(body.mid(sent++, 1));
                else
                    drip->stop();
            });
            drip->start(kTrickleMs);
            return;
        }
        // smHang and smCut end here. For "new library" the head announces 11 bytes and 5 are sent,
        // then smHang keeps the socket open and silent.
        mSocket->write(head + "Connection: close\r\n\r\n" + body.left(body.size() / 2));
        if (mode == smCut)
            mSocket->disconnectFromHost();
    }

    QString fFolder;
    QTcpServer fServer;
    // Unfinished request heads, one buffer per connection.
    QHash<QTcpSocket *, QByteArray> fBuffers;
};

/// Every file below `mFolder` with its bytes and permissions, the log left
/// out: what "unchanged" means for a program folder.
QMap<QString, QByteArray> Snapshot(const QString &mFolder) {
    // Names come from ListTree, relative to the folder. A link records its target, a folder an
    // empty entry under a trailing slash, and a file its bytes plus its permission bits, so two
    // snapshots are equal only when contents, kinds and modes all agree. The log is skipped
    // because every run appends to it.
    QMap<QString, QByteArray> files;
    for (const QString &name : ListTree(mFolder)) {
        const QString path = mFolder + u'/' + name;
        if (name == cUpdateLogFileName)
            continue;
        const QFileInfo info(path);
        if (info.isSymLink())
            files.insert(name, "link to " + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            files.insert(name + u'/', QByteArray());
        else
            files.insert(name, ReadBytes(path) + " mode " + QByteArray::number(int(info.permissions())));
    }
    return files;
}

// A file to publish: its path relative to the program folder and its bytes.
struct TPublished {
    QString fPath;
    QByteArray fBytes;
};

/// A publisher with a key, its server folder and a program folder to update.
class UpdaterTest : public ::testing::Test {
protected:
    // Each test gets a new key pair, a server folder, and a program folder holding an executable
    // program and a library. The journal test calls SetUp again after wiping the program folder,
    // which also replaces the key and the server.
    void SetUp() override {
        fKey = GenerateEd25519Key();
        fServerFolder = fScratch.File(QStringLiteral("server"));
        fProgram = fScratch.File(QStringLiteral("program"));
        QDir().mkpath(fServerFolder + QStringLiteral("/updates"));
        QDir().mkpath(fProgram + QStringLiteral("/lib"));
        WriteBytes(fProgram + QStringLiteral("/inkvale"), "old program");
        // Owner gets read, write and execute, group and others read and execute, so a test can
        // check that the replaced program keeps its execute bit.
        QFile::setPermissions(fProgram + QStringLiteral("/inkvale"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        WriteBytes(fProgram + QStringLiteral("/lib/libink.so"), "old library");
        // Only the public half goes to the file the settings name; Publish signs with the private
        // half.
        WriteBytes(KeyFile(), fKey.fPublicPem);
        fServer = std::make_unique<TUpdateServer>(fServerFolder + QStringLiteral("/updates"));
    }

    QString KeyFile() const { return fScratch.File(QStringLiteral("inkvale-update.pub")); }
    QString Published(const QString &mName) const { return fServerFolder + QStringLiteral("/updates/") + mName; }

    /// Puts version `mVersion` with `mFiles` on the server, signed by the
    /// publisher's key (or `mSigner`); `mEdit` may change the information
    /// file before it is signed.
    void Publish(const QString &mVersion, const QList<TPublished> &mFiles,
                 const std::function<void(QByteArray &)> &mEdit = {}, const QByteArray &mSigner = QByteArray()) {
        // Each file's path, size and SHA-256 are taken from exactly the bytes written to the
        // server, so a test that rewrites a published file afterwards makes the two disagree.
        TUpdateInfo info;
        info.fVersion = *ParseUpdateVersion(mVersion);
        info.fNotes = QStringLiteral("Faster & safer.");
        for (const TPublished &p : mFiles) {
            info.fFiles << TUpdateFile{p.fPath, p.fBytes.size(), Sha256Of(p.fBytes)};
            QDir().mkpath(QFileInfo(Published(p.fPath)).path());
            WriteBytes(Published(p.fPath), p.fBytes);
        }
        QByteArray xml = WriteUpdateInfo(info);
        // The edit comes before signing, so a changed information file still carries a valid
        // signature and only the parser can refuse it.
        if (mEdit)
            mEdit(xml);
        WriteBytes(Published(cUpdateInfoFileName), xml);
        WriteBytes(Published(cUpdateSignatureFileName),
                   EncodeSignatureFile(SignEd25519(mSigner.isEmpty() ? fKey.fPrivatePem : mSigner, xml)));
    }
    void PublishNewer(const QString &mVersion = QStringLiteral("1.2.0.0")) {
        Publish(mVersion, {{QStringLiteral("inkvale"), "new program"},
                           {QStringLiteral("lib/libink.so"), "new library"},
                           {QStringLiteral("share/help.txt"), "new help"}});
    }

    TUpdaterSettings Settings() const {
        TUpdaterSettings s;
        s.fServer = fServer->Base();
        s.fPublicKeyFile = KeyFile();
        s.fProgramFolder = fProgram;
        s.fCurrentVersion = QStringLiteral("1.1.0.0");
        // Only one second of silence is allowed, so the hanging cases end quickly; no deadline is
        // set here.
        s.fTimeoutSeconds = 1;
        return s;
    }
    /// Start, with the reason of an unexpected failure in the test's output.
    static TUpdateOutcome Run(TWebUpdater &mUpdater, bool mInstall) {
        // An unexpected EInkvale becomes a test failure showing its full text. uoCancelled is
        // returned so the outcome check fails as well.
        try {
            return mUpdater.Start(mInstall);
        } catch (const EInkvale &e) {
            ADD_FAILURE() << e.FullText().toStdString();
            return uoCancelled;
        }
    }
    // Lets a temporary updater be run within one expression.
    static TUpdateOutcome Run(TWebUpdater &&mUpdater, bool mInstall) { return Run(mUpdater, mInstall); }
    QString Log() const {
        QFile log(fProgram + u'/' + cUpdateLogFileName);
        // Without a log file this gives an empty string.
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    /// The file paths the server was asked for, besides the information file and its signature.
    QStringList FilesRequested() const {
        // removeAll drops every request for the information file and its signature, so what
        // remains shows whether any listed file was downloaded.
        QStringList files = fServer->fRequests;
        files.removeAll(cUpdateInfoFileName);
        files.removeAll(cUpdateSignatureFileName);
        return files;
    }

    TScratchDir fScratch;
    TEd25519KeyPair fKey;
    QString fServerFolder;
    QString fProgram;
    std::unique_ptr<TUpdateServer> fServer;
};

// --- the information file and its signature -----------------------------------

TEST(UpdateSignatureTest, ChecksOnlyTheExactBytesWithTheRightKey) {
    const TEd25519KeyPair key = GenerateEd25519Key();
    const TEd25519KeyPair other = GenerateEd25519Key();
    const QByteArray message = "<update/>";
    const QByteArray signature = SignEd25519(key.fPrivatePem, message);
    EXPECT_TRUE(VerifyEd25519(key.fPublicPem, message, signature));
    EXPECT_FALSE(VerifyEd25519(other.fPublicPem, message, signature));
    EXPECT_FALSE(VerifyEd25519(key.fPublicPem, message + ' ', signature));
    QByteArray flipped = signature;
    flipped[10] = char(flipped[10] ^ 1);
    EXPECT_FALSE(VerifyEd25519(key.fPublicPem, message, flipped));
    // A private key where the public one belongs, or no key at all, is an error, not a "no".
    EXPECT_FALSE(MessageOf([&] { VerifyEd25519("junk", message, signature); }).isEmpty());
    EXPECT_FALSE(MessageOf([&] { SignEd25519(key.fPublicPem, message); }).isEmpty());

    // Spaces around the encoded signature and a trailing line end are ignored when decoding.
    EXPECT_EQ(DecodeSignatureFile(" " + EncodeSignatureFile(signature) + "\r\n"), signature);
    // An empty file, text that is not base64, and a signature one byte short or one byte long all
    // decode to empty.
    for (const QByteArray &bad :
         {QByteArray(), QByteArray("!!!!"), signature.left(63).toBase64(), (signature + 'x').toBase64()})
        EXPECT_TRUE(DecodeSignatureFile(bad).isEmpty()) << bad.constData();
}

TEST(UpdateInfoTest, RoundTripsAndRefusesWhatItCannotTrust) {
    TUpdateInfo info;
    // 65535 is the largest part that round-trips; the cases below refuse 65536 and -1.
    info.fVersion = {2, 0, 10, 65535};
    info.fNotes = QStringLiteral("Less <waiting> & more \"signing\"");
    info.fFiles << TUpdateFile{QStringLiteral("inkvale"), 5, Sha256Of("hello")}
                << TUpdateFile{QStringLiteral("share/ünï code.txt"), 0, Sha256Of("")};
    const QByteArray xml = WriteUpdateInfo(info);
    const TUpdateInfo back = ParseUpdateInfo(xml);
    EXPECT_EQ(back.fVersion, info.fVersion);
    EXPECT_EQ(back.fNotes, info.fNotes);
    ASSERT_EQ(back.fFiles.size(), 2);
    EXPECT_EQ(back.fFiles[1].fPath, info.fFiles[1].fPath);
    EXPECT_EQ(back.fFiles[0].fSha256, Sha256Of("hello"));

    // Every file element below carries this valid digest, so only the attribute a case changes can
    // cause its refusal.
    const QString digest = QString::fromLatin1(Sha256Of("x").toHex());
    const auto file = [&](const QString &mPath, const QString &mSize = QStringLiteral("1")) {
        return QStringLiteral("<file path=\"%1\" size=\"%2\" sha256=\"%3\"/>").arg(mPath, mSize, digest);
    };
    const auto doc = [](const QString &mBody, const QString &mVersion = QStringLiteral("1.0.0.0")) {
        return QStringLiteral("<update application=\"Inkvale\" version=\"%1\">%2</update>").arg(mVersion, mBody);
    };
    // Names compare without regard to case, so "A" and "a" count as one name given twice. Each of
    // these is refused: a name also used as a folder; a path that is absolute, climbs out, has an
    // empty part or uses a backslash; and the updater's own Updates, Backup and Updater.txt in any
    // case.
    const QString ok = file(QStringLiteral("a"));
    // Each refusal with the reason it must give.
    const std::pair<QString, const char *> cases[] = {
        {QString(), "Premature end of document"},
        {QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE u [<!ENTITY e \"x\">]>") + doc(ok),
         "declares a document type"},
        {doc(ok, QStringLiteral("1.0.0")), "its version is not four numbers"},
        {doc(ok, QStringLiteral("1.0.0.65536")), "its version is not four numbers"},
        {doc(ok, QStringLiteral("1.0.0.-1")), "its version is not four numbers"},
        {doc(ok).replace(QStringLiteral("Inkvale"), QStringLiteral("Other")), "it is not for Inkvale"},
        {doc(QString()), "it names no file"},
        {doc(ok + QStringLiteral("<script/>")), "unknown element <script>"},
        {doc(ok + ok), "it names \"a\" twice"},
        {doc(file(QStringLiteral("A")) + file(QStringLiteral("a"))), "it names \"a\" twice"},
        {doc(file(QStringLiteral("a")) + file(QStringLiteral("a/b"))), "\"a\" is a file and a folder"},
        {doc(file(QStringLiteral("../evil"))), "the path \"../evil\" leaves the program folder"},
        {doc(file(QStringLiteral("a/../../evil"))), "the path \"a/../../evil\" leaves the program folder"},
        {doc(file(QStringLiteral("/etc/passwd"))), "the path \"/etc/passwd\" is absolute"},
        {doc(file(QStringLiteral("a//b"))), "has an empty part"},
        {doc(file(QStringLiteral("./a"))), "the path \"./a\" leaves the program folder or has an empty part"},
        {doc(file(QStringLiteral("a\\..\\b"))), "holds a control character or \"\\\""},
        {doc(file(QStringLiteral("a&#10;b"))), "holds a control character"},
        {doc(file(QStringLiteral("Updates/x"))), "\"Updates/x\" is one of the updater's own"},
        {doc(file(QStringLiteral("backup/x"))), "\"backup/x\" is one of the updater's own"},
        {doc(file(QStringLiteral("Updater.txt"))), "\"Updater.txt\" is one of the updater's own"},
        {doc(file(QStringLiteral("a"), QStringLiteral("-1"))), "the size of \"a\" is not a number of bytes"},
        {doc(file(QStringLiteral("a"), QStringLiteral("+1"))), "the size of \"a\" is not a number of bytes"},
        {doc(file(QStringLiteral("a"), QStringLiteral("3000000000"))), "the size of \"a\" is not a number of bytes"},
        {doc(file(QStringLiteral("a")).replace(digest, digest.left(63))), "is not 64 hexadecimal digits"},
        {doc(file(QStringLiteral("a")).replace(digest, digest.left(63) + u'g')), "is not 64 hexadecimal digits"},
        {doc(ok).left(40), "Premature end of document"},
        {doc(ok + QStringLiteral("<notes>") + QString(cMaxUpdateInfoSize, u'x') + QStringLiteral("</notes>")),
         "it is larger than 1048576 bytes"},
    };
    // Each reason only has to appear somewhere after the lead that names the information file. A
    // failure shows the input, cut to 200 characters.
    for (const auto &[text, reason] : cases) {
        const QString message = MessageOf([&] { ParseUpdateInfo(text.toUtf8()); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("The information file Update.xml is not valid: ")) &&
                    message.contains(QLatin1String(reason)))
            << text.left(200).toStdString() << "\n  gave: " << message.toStdString() << "\n  expected: " << reason;
    }
    // The unchanged document parses, so each refusal above comes from its own change.
    EXPECT_TRUE(MessageOf([&] { ParseUpdateInfo(doc(ok).toUtf8()); }).isEmpty());
}

// Section "Update": the silence allowed and the overall deadline, each with
// its default when missing or not above 0.
TEST(UpdaterSettingsTest, TimeoutAndDeadlineKeys) {
    // A settings file that does not exist gives both defaults, and DeadlineSeconds=0 falls back to
    // 300 just like a missing key.
    TScratchDir dir;
    const TUpdaterSettings none = ReadUpdaterSettings(TIniFile(dir.File("none.INI")), dir.Path(), "1.0.0.0");
    EXPECT_EQ(none.fTimeoutSeconds, cDefaultUpdateTimeoutSeconds);
    EXPECT_EQ(none.fDeadlineSeconds, 300);
    WriteBytes(dir.File("a.INI"), "[Update]\nTimeoutSeconds=5\nDeadlineSeconds=60\n");
    const TUpdaterSettings set = ReadUpdaterSettings(TIniFile(dir.File("a.INI")), dir.Path(), "1.0.0.0");
    EXPECT_EQ(set.fTimeoutSeconds, 5);
    EXPECT_EQ(set.fDeadlineSeconds, 60);
    WriteBytes(dir.File("b.INI"), "[Update]\nDeadlineSeconds=0\n");
    EXPECT_EQ(ReadUpdaterSettings(TIniFile(dir.File("b.INI")), dir.Path(), "1.0.0.0").fDeadlineSeconds, 300);
}

// --- the updater against the loopback server -------------------------------------

TEST_F(UpdaterTest, NewerVersionReplacesFilesKeepsTheOldOnesAndLogsEachStep) {
    PublishNewer();
    TWebUpdater updater(Settings());
    EXPECT_EQ(Run(updater, true), uoUpdated);

    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/inkvale")), "new program");
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/lib/libink.so")), "new library");
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/share/help.txt")), "new help");
    // Each replaced file's old bytes go to Backup/ under the same relative path. The file new to
    // the folder has nothing to back up, and the staging folder Updates/ is gone afterwards.
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/Backup/inkvale")), "old program");
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/Backup/lib/libink.so")), "old library");
    EXPECT_FALSE(QFileInfo::exists(fProgram + QStringLiteral("/Backup/share/help.txt")));
    EXPECT_FALSE(QFileInfo::exists(fProgram + QStringLiteral("/Updates")));
    // The program stays a program; a file new to it is no program.
    EXPECT_TRUE(QFileInfo(fProgram + QStringLiteral("/inkvale")).isExecutable());
    EXPECT_FALSE(QFileInfo(fProgram + QStringLiteral("/share/help.txt")).isExecutable());

    const QString log = Log();
    EXPECT_TRUE(log.contains(cUpdateSuccessMessage)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1.2.0.0")));
    // Every log line begins with a date, a time and two spaces.
    for (const QString &line : log.trimmed().split(u'\n'))
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ")).match(line).hasMatch())
            << line.toStdString();

    // The log is kept and grows: a second run finds the version installed.
    TUpdaterSettings again = Settings();
    again.fCurrentVersion = QStringLiteral("1.2.0.0");
    EXPECT_EQ(Run(TWebUpdater(again), true), uoUpToDate);
    EXPECT_TRUE(Log().startsWith(log));
    EXPECT_TRUE(Log().contains(QStringLiteral("up to date")));
}

TEST_F(UpdaterTest, SameVersionOrCheckOnlyDownloadsNothing) {
    // The same version as the one running counts as up to date, and nothing is downloaded.
    PublishNewer(QStringLiteral("1.1.0.0"));
    const auto before = Snapshot(fProgram);
    EXPECT_EQ(Run(TWebUpdater(Settings()), true), uoUpToDate);

    PublishNewer(QStringLiteral("1.1.0.1"));
    TWebUpdater checker(Settings());
    // Start(false) only checks: it reports uoNewer and fills Info from the signed information file
    // without fetching any listed file or changing the folder.
    EXPECT_EQ(Run(checker, false), uoNewer);
    EXPECT_EQ(UpdateVersionText(checker.Info().fVersion), QStringLiteral("1.1.0.1"));
    EXPECT_EQ(checker.Info().fNotes, QStringLiteral("Faster & safer."));

    EXPECT_EQ(FilesRequested(), QStringList());
    EXPECT_EQ(Snapshot(fProgram), before);
    EXPECT_TRUE(Log().contains(QStringLiteral("A newer version 1.1.0.1 exists.")));
}

TEST_F(UpdaterTest, EveryRefusalLeavesTheProgramFolderAsItWasAndSaysWhy) {
    // A second key pair whose signatures the updater must reject.
    const TEd25519KeyPair stranger = GenerateEd25519Key();
    struct TCase {
        const char *fName;
        std::function<void()> fArrange;
        const char *fReason; // in the error's details and the log
        bool fFilesFetched;  // whether any file was asked for
        // The overall deadline of the run; only the trickle case lowers it.
        int fDeadlineSeconds = 30;
    };
    const QList<TPublished> files{{QStringLiteral("inkvale"), "new program"},
                                  {QStringLiteral("lib/libink.so"), "new library"}};
    const TCase cases[] = {
        {"hash does not match",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // Same 11 bytes as "new library", so the size agrees and only the SHA-256 tells them
             // apart.
             WriteBytes(Published(QStringLiteral("lib/libink.so")), "evil librar");
         },
         "does not match its SHA-256", true},
        {"signed by another key", [&] { Publish(QStringLiteral("2.0.0.0"), files, {}, stranger.fPrivatePem); },
         "does not match the publisher's key", false},
        {"changed after signing",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             QByteArray xml = ReadBytes(Published(cUpdateInfoFileName));
             // The edit follows the signing, so the signature no longer covers the bytes served.
             WriteBytes(Published(cUpdateInfoFileName), xml.replace("2.0.0.0", "3.0.0.0"));
         },
         "does not match the publisher's key", false},
        {"unsigned",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // With the signature file gone the server answers 404, and that status is the reason
             // given.
             QFile::remove(Published(cUpdateSignatureFileName));
         },
         "404", false},
        {"older version", [&] { Publish(QStringLiteral("1.0.9.0"), files); }, "older than this version", false},
        {"malformed but signed",
         [&] { Publish(QStringLiteral("2.0.0.0"), files, [](QByteArray &x) { x.replace("sha256", "sha1"); }); },
         "not valid", false},
        {"path out of the program folder",
         [&] { Publish(QStringLiteral("2.0.0.0"), files, [](QByteArray &x) { x.replace("\"lib/", "\"../"); }); },
         "leaves the program folder", false},
        {"truncated download",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // The library arrives half sent and the connection closes; the reason names the file.
             fServer->fModes.insert(QStringLiteral("lib/libink.so"), TUpdateServer::smCut);
         },
         "lib/libink.so", true},
        {"server stops mid-file",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // Half the library arrives, then a silence longer than the 1-second timeout of
             // Settings.
             fServer->fModes.insert(QStringLiteral("lib/libink.so"), TUpdateServer::smHang);
         },
         "sent nothing for 1 seconds", true},
        {"server trickles a byte at a time",
         [&] {
             // 64 bytes at one every 300 ms need about 19 s, far past this case's 2-second
             // deadline. No pause reaches the 1-second silence limit, though, so only the deadline
             // can stop it.
             Publish(QStringLiteral("2.0.0.0"), {{QStringLiteral("inkvale"), QByteArray(64, 'p')}});
             fServer->fModes.insert(QStringLiteral("inkvale"), TUpdateServer::smTrickle);
         },
         "took longer than 2 seconds", true, 2},
        {"redirect to another port of the same address",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // The redirect keeps the address but changes the port, and still counts as another
             // server.
             fServer->fModes.insert(QStringLiteral("inkvale"), TUpdateServer::smRedirectPort);
         },
         "on to another server", true},
        {"longer than announced",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // The server sends all 20 bytes with an honest Content-Length, so the 11-byte limit
             // comes from the signed information file.
             WriteBytes(Published(QStringLiteral("inkvale")), "new program and more");
         },
         "more than the 11 bytes allowed", true},
        {"redirect to another host",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             fServer->fModes.insert(QStringLiteral("inkvale"), TUpdateServer::smRedirect);
         },
         "on to another server", true},
        {"information file redirected",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // Redirecting the information file itself ends the run before any listed file is
             // asked for.
             fServer->fModes.insert(cUpdateInfoFileName, TUpdateServer::smRedirect);
         },
         "on to another server", false},
        {"information file of 100 MB",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             fServer->fModes.insert(cUpdateInfoFileName, TUpdateServer::smHuge);
         },
         "more than the 1048576 bytes allowed", false},
        {"information file without a length that does not end",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), files);
             // No length is announced, so the refusal has to come from counting the bytes
             // received.
             fServer->fModes.insert(cUpdateInfoFileName, TUpdateServer::smHugeNoLength);
         },
         "larger than the 1048576 bytes allowed", false},
        {"a link in the program folder",
         [&] {
             Publish(QStringLiteral("2.0.0.0"), {{QStringLiteral("plugins/x.so"), "x"}});
             // plugins becomes a link to the scratch folder, outside the program. The run stops
             // before downloading, and the snapshot records the link itself.
             QFile::link(fScratch.Path(), fProgram + QStringLiteral("/plugins"));
         },
         "is a link", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fName);
        // Each case starts with an empty published folder, no link, default modes and no recorded
        // requests, so nothing carries over from the previous case.
        QDir(fServerFolder + QStringLiteral("/updates")).removeRecursively();
        QFile::remove(fProgram + QStringLiteral("/plugins"));
        fServer->fModes.clear();
        fServer->fRequests.clear();
        c.fArrange();
        const auto before = Snapshot(fProgram);
        // Only the log text this case adds is checked below.
        const qsizetype logBefore = Log().size();

        // If Start returns instead of throwing, the error stays empty and the message check fails.
        EInkvale error(QString{});
        TUpdaterSettings settings = Settings();
        settings.fDeadlineSeconds = c.fDeadlineSeconds;
        try {
            TWebUpdater(settings).Start(true);
        } catch (const EInkvale &e) {
            error = e;
        }
        EXPECT_EQ(error.Message(), cUpdateErrorMessage);
        EXPECT_TRUE(error.Details().contains(QLatin1String(c.fReason))) << error.Details().toStdString();
        // A refused update leaves every file, link and permission as it was.
        EXPECT_EQ(Snapshot(fProgram), before);
        // fFilesFetched tells whether the refusal came before or after a listed file was
        // requested.
        EXPECT_EQ(!FilesRequested().isEmpty(), c.fFilesFetched) << FilesRequested().join(u' ').toStdString();
        const QString logged = Log().mid(logBefore);
        EXPECT_TRUE(logged.contains(cUpdateErrorMessage + u' ')) << logged.toStdString();
        EXPECT_TRUE(logged.contains(QLatin1String(c.fReason))) << logged.toStdString();
    }
}

TEST_F(UpdaterTest, AddressesAndKeysAreCheckedBeforeAnythingIsFetched) {
    PublishNewer();
    const auto before = Snapshot(fProgram);
    struct TCase {
        QString fServer;
        QString fKeyFile;
        const char *fReason;
    };
    // Plain http to another host and ftp are refused, while the loopback http Base works in the
    // other tests. An unparsable address, no address and a missing key file each stop the run with
    // their own reason.
    const TCase cases[] = {
        {QStringLiteral("http://updates.example.com/inkvale"), KeyFile(), "only fetched over https"},
        {QStringLiteral("ftp://127.0.0.1/"), KeyFile(), "only fetched over https"},
        {QStringLiteral("not an address"), KeyFile(), "not a valid server address"},
        {QString(), KeyFile(), "No update server is set."},
        {fServer->Base(), fScratch.File(QStringLiteral("missing.pub")), "cannot be read"},
    };
    for (const TCase &c : cases) {
        TUpdaterSettings s = Settings();
        s.fServer = c.fServer;
        s.fPublicKeyFile = c.fKeyFile;
        const QString why = [&] {
            try {
                TWebUpdater(s).Start(true);
            } catch (const EInkvale &e) {
                return e.Details();
            }
            return QString();
        }();
        EXPECT_TRUE(why.contains(QLatin1String(c.fReason))) << c.fServer.toStdString() << ": " << why.toStdString();
    }
    // No case sent the server a single request, so each check came before any connection.
    EXPECT_EQ(fServer->fRequests, QStringList());
    EXPECT_EQ(Snapshot(fProgram), before);
}

TEST_F(UpdaterTest, AFailureWhileReplacingRestoresEveryFileAlreadyReplaced) {
    PublishNewer();
    const auto before = Snapshot(fProgram);
    TWebUpdater updater(Settings());
    int replaced = 0;
    // fBeforeReplace runs before each file is put in place. Throwing at the third of the three
    // files leaves two already replaced.
    updater.fBeforeReplace = [&](const TUpdateFile &mFile) {
        if (++replaced == 3)
            throw EInkvale(QStringLiteral("disk gone while replacing %1").arg(mFile.fPath));
    };
    const QString why = MessageOf([&] { updater.Start(true); });
    EXPECT_EQ(why, cUpdateErrorMessage);
    EXPECT_EQ(replaced, 3);
    // The snapshot equals the one taken before, so the two replaced files are back and neither
    // Backup/ nor Updates/ remains.
    EXPECT_EQ(Snapshot(fProgram), before);
    EXPECT_TRUE(Log().contains(QStringLiteral("Every file already replaced was restored.")));
}

TEST_F(UpdaterTest, ProgramFolderOfThePackageManagerIsRefusedBeforeAnyDownload) {
    PublishNewer();
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    // For this folder the log goes under XDG_STATE_HOME, which points into the scratch folder here
    // and is restored at the end.
    qputenv("XDG_STATE_HOME", fScratch.File(QStringLiteral("state")).toUtf8());
    TUpdaterSettings s = Settings();
    // A folder the package manager owns must be refused before the server is contacted.
    s.fProgramFolder = QStringLiteral("/usr/bin");
    TWebUpdater updater(s);
    const QString why = [&] {
        try {
            updater.Start(true);
        } catch (const EInkvale &e) {
            return e.Details();
        }
        return QString();
    }();
    EXPECT_TRUE(why.contains(QStringLiteral("package manager"))) << why.toStdString();
    EXPECT_EQ(fServer->fRequests, QStringList());
    // The log lands under the state folder, not in the program folder.
    EXPECT_EQ(updater.LogFileName(), fScratch.File(QStringLiteral("state/Inkvale/Updater.txt")));
    EXPECT_TRUE(ReadBytes(updater.LogFileName()).contains("package manager"));
    // Asking whether a newer version exists writes nothing there, so it may.
    EXPECT_EQ(Run(TWebUpdater(s), false), uoNewer);
    // Puts the variable back as it was, or removes it, so later tests see the caller's
    // environment.
    if (oldState.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", oldState);
}

TEST_F(UpdaterTest, CancelWhileTheServerHangsChangesNothing) {
    PublishNewer();
    fServer->fModes.insert(QStringLiteral("lib/libink.so"), TUpdateServer::smHang);
    const auto before = Snapshot(fProgram);
    TUpdaterSettings s = Settings();
    s.fTimeoutSeconds = 60; // the person, not the timeout, ends it
    TWebUpdater updater(s);
    QStringList seen;
    // The callback gets a label, the bytes done and the total, and returning false cancels. It
    // lets the program file through and cancels once the hanging library starts; a total of 0
    // leaves the bound unchecked.
    updater.fOnProgress = [&](const QString &mWhat, qint64 mDone, qint64 mTotal) {
        seen << mWhat;
        EXPECT_LE(mDone, mTotal == 0 ? mDone : mTotal);
        return !mWhat.startsWith(QStringLiteral("lib/libink.so"));
    };
    // A cancel is an outcome, not an error: the folder stays as it was and the abort message is
    // the last line of the log.
    EXPECT_EQ(Run(updater, true), uoCancelled);
    EXPECT_EQ(Snapshot(fProgram), before);
    EXPECT_TRUE(seen.contains(QStringLiteral("inkvale (11 bytes)"))) << seen.join(u'|').toStdString();
    EXPECT_TRUE(Log().trimmed().endsWith(cUpdateAbortMessage));
}

// --- the command of the window ----------------------------------------------------

TEST_F(UpdaterTest, CommandAsksBeforeInstallingAndSaysHowItEnded) {
    PublishNewer();
    const QString ini = fScratch.File(QStringLiteral("config/Inkvale.INI"));
    TScriptedUi ui;
    {
        // No server: said plainly, nothing asked of the network.
        TMainState state(ui, fProgram, ini);
        // Without a server setting the command still returns true, warns once and names the INI
        // file to edit.
        EXPECT_TRUE(state.Execute(cmCheckforUpdate));
        ASSERT_EQ(ui.fWarnings.size(), 1);
        EXPECT_TRUE(ui.fWarnings[0].startsWith(QStringLiteral("No update server is set.")));
        EXPECT_TRUE(ui.fWarnings[0].contains(ini));
        EXPECT_EQ(fServer->fRequests, QStringList());
    }
    QDir().mkpath(QFileInfo(ini).path());
    // From here on the INI names the test server, the fixture's public key and a 1-second timeout.
    WriteBytes(ini, QStringLiteral("[Update]\nServer=%1\nPublicKey=%2\nTimeoutSeconds=1\n")
                        .arg(fServer->Base(), KeyFile())
                        .toUtf8());
    {
        // The running version is the build's; the server offers a far newer one.
        PublishNewer(QStringLiteral("999.0.0.0"));
        TMainState state(ui, fProgram, ini);
        // The answers are used in order. The first run is declined, so nothing is installed and no
        // message is shown; the second run is accepted.
        ui.fConfirmAnswers = {daNo, daYes};
        EXPECT_TRUE(state.Execute(cmCheckforUpdate));
        ASSERT_EQ(ui.fAsked.size(), 1);
        EXPECT_TRUE(ui.fAsked[0].contains(QStringLiteral("999.0.0.0")));
        EXPECT_TRUE(ui.fAsked[0].contains(QStringLiteral("Faster & safer.")));
        EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/inkvale")), "old program");
        EXPECT_TRUE(ui.fMessages.isEmpty());

        EXPECT_TRUE(state.Execute(cmCheckforUpdate));
        EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/inkvale")), "new program");
        ASSERT_EQ(ui.fMessages.size(), 1);
        EXPECT_TRUE(ui.fMessages[0].startsWith(cUpdateSuccessMessage));
        EXPECT_EQ(ui.fWaitShown > 0, true);
        EXPECT_EQ(ui.fErrors, QStringList());
        // Each progress entry holds the label followed by "|".
        EXPECT_TRUE(ui.fProgress.join(u'\n').contains(QStringLiteral("inkvale (11 bytes)|")))
            << ui.fProgress.join(u'\n').toStdString();

        // Cancel in the wait window while a file comes: said, and nothing changed.
        PublishNewer(QStringLiteral("999.1.0.0"));
        fServer->fModes.insert(QStringLiteral("lib/libink.so"), TUpdateServer::smHang);
        const auto before = Snapshot(fProgram);
        ui.fConfirmAnswers = {daYes};
        ui.fProgress.clear();
        // A non-zero fCancelAtProgress has the scripted window cancel while the library hangs; it
        // is set back to 0 after this case.
        ui.fCancelAtProgress = 4;
        EXPECT_TRUE(state.Execute(cmCheckforUpdate));
        EXPECT_EQ(ui.fMessages.last(), cUpdateAbortMessage);
        EXPECT_EQ(Snapshot(fProgram), before);
        ui.fCancelAtProgress = 0;
        fServer->fModes.clear();

        // A failure: the common error dialog with the Part's text and where the log is.
        fServer->fModes.insert(cUpdateSignatureFileName, TUpdateServer::smCut);
        // 200 signature characters, of which smCut sends half before closing, so no usable
        // signature arrives and Execute returns false.
        WriteBytes(Published(cUpdateSignatureFileName), QByteArray(200, 'A'));
        EXPECT_FALSE(state.Execute(cmCheckforUpdate));
        ASSERT_EQ(ui.fErrors.size(), 1);
        EXPECT_TRUE(ui.fErrors[0].startsWith(cUpdateErrorMessage + u'\n'));
        // The error text says where the log is, inside the program folder.
        EXPECT_TRUE(ui.fErrors[0].contains(fProgram + u'/' + cUpdateLogFileName)) << ui.fErrors[0].toStdString();
    }
}

// --- a replacement cut short ------------------------------------------------------

namespace {

/// A run killed where the test says.
struct EKilled {};

} // namespace

// A run killed at any rename (or by a lost power) leaves the program folder
// half old, half new: the next start finishes the update from Updates/ when
// every file waiting there checks, else puts the old files back from
// Backup/. Either way the folder is wholly one version, the journal goes, and
// a later update does not install the finished version again over Backup/.
TEST_F(UpdaterTest, AReplacementCutShortIsFinishedOrUndoneAtTheNextStart) {
    PublishNewer();
    const QStringList files = {QStringLiteral("inkvale"), QStringLiteral("lib/libink.so"),
                               QStringLiteral("share/help.txt")};
    // The three files' contents in order, with "-" for a file that is missing.
    const auto programFiles = [&] {
        QStringList contents;
        for (const QString &file : files) {
            const QString path = fProgram + u'/' + file;
            contents << (QFileInfo::exists(path) ? QString::fromUtf8(ReadBytes(path)) : QStringLiteral("-"));
        }
        return contents;
    };
    const QStringList oldFiles = programFiles();
    const QStringList newFiles = {QStringLiteral("new program"), QStringLiteral("new library"),
                                  QStringLiteral("new help")};
    const QString journal = fProgram + u'/' + cUpdateJournalFileName;
    constexpr int cRenames = 5; // two for each file replaced, one for the file added
    // Every rename is tried as a kill point, once with intact downloads and once with one download
    // damaged.
    for (int killAt = 0; killAt < cRenames; ++killAt) {
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "killed at rename " << killAt << (damaged ? ", a download damaged" : ""));
            // A fresh program folder, key pair and server for each try.
            QDir(fProgram).removeRecursively();
            SetUp();
            PublishNewer();
            TWebUpdater updater(Settings());
            int renames = 0;
            // fBeforeRename runs before each rename. EKilled is no EInkvale, so it passes through
            // the updater's handling the way a killed run would and leaves the journal behind.
            updater.fBeforeRename = [&](const QString &, const QString &) {
                if (renames++ == killAt)
                    throw EKilled();
            };
            EXPECT_THROW(updater.Start(true), EKilled);
            ASSERT_TRUE(QFileInfo::exists(journal));
            if (damaged) // the file about to be put in place is still waiting
                for (const QString &file : files)
                    if (QFileInfo::exists(fProgram + QStringLiteral("/Updates/") + file)) {
                        WriteBytes(fProgram + QStringLiteral("/Updates/") + file, "damaged!!!!");
                        break;
                    }

            // Recovery finishes the update when every waiting file checks and undoes it from
            // Backup/ otherwise; its report also goes into the log.
            const QString said = RecoverInterruptedUpdate(fProgram);
            EXPECT_TRUE(said.contains(damaged ? QStringLiteral("undone") : QStringLiteral("finished")))
                << said.toStdString();
            EXPECT_EQ(programFiles(), damaged ? oldFiles : newFiles);
            EXPECT_FALSE(QFileInfo::exists(journal));
            EXPECT_FALSE(QFileInfo::exists(fProgram + QStringLiteral("/Updates")));
            if (!damaged) {
                EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/Backup/inkvale")), "old program");
                EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/Backup/lib/libink.so")), "old library");
            }
            EXPECT_TRUE(Log().contains(said));
            // A second recovery finds no journal and reports nothing.
            EXPECT_EQ(RecoverInterruptedUpdate(fProgram), QString()) << "nothing is left to do";
        }
    }

    // The next update run settles a cut-short one first, and the version it
    // finished counts as installed: Backup/ keeps the old files.
    QDir(fProgram).removeRecursively();
    SetUp();
    PublishNewer();
    {
        TWebUpdater killed(Settings());
        // The run is killed just before the new file share/help.txt is put in place.
        killed.fBeforeRename = [](const QString &, const QString &mTo) {
            if (mTo.endsWith(QStringLiteral("share/help.txt")))
                throw EKilled();
        };
        EXPECT_THROW(killed.Start(true), EKilled);
    }
    TWebUpdater again(Settings());
    EXPECT_EQ(Run(again, true), uoUpToDate);
    EXPECT_TRUE(again.Recovered().contains(QStringLiteral("finished")));
    EXPECT_EQ(programFiles(), newFiles);
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/Backup/inkvale")), "old program");

    // A journal that cannot be trusted stops every update until it is settled.
    WriteBytes(journal, "Inkvale update journal 1\nversion 1.2.0.0\n1 3 00 ../../etc/passwd\n");
    EXPECT_EQ(MessageOf([&] { TWebUpdater(Settings()).Start(true); }), cUpdateErrorMessage);
    EXPECT_EQ(programFiles(), newFiles);
}

// --- inkvale-tool -----------------------------------------------------------------

/// Runs inkvale-tool while the test's event loop keeps serving.
TToolResult RunToolServing(const QStringList &mArguments, const QProcessEnvironment &mEnvironment) {
    // ServeEvents keeps this thread's event loop turning while the tool runs, so the loopback
    // server can answer it.
    return RunTool(mArguments, QString(), mEnvironment, TToolWait::ServeEvents);
}

TEST_F(UpdaterTest, ToolPublishesChecksAndUpdates) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Config and state folders point into the scratch folder, so the tool reads no settings of the
    // user running the test.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), fScratch.File(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), fScratch.File(QStringLiteral("state")));
    const QString privateKey = fScratch.File(QStringLiteral("publisher.key"));
    const QString publicKey = fScratch.File(QStringLiteral("publisher.pub"));

    TToolResult r = RunToolServing({QStringLiteral("keygen"), privateKey, publicKey}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The private key must not be readable by group or others.
    EXPECT_EQ(QFileInfo(privateKey).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    r = RunToolServing({QStringLiteral("keygen"), privateKey, fScratch.File(QStringLiteral("other.pub"))}, env);
    EXPECT_EQ(r.exitCode, 1) << "a key is never overwritten";

    const QString newProgram = fScratch.File(QStringLiteral("build/inkvale"));
    QDir().mkpath(QFileInfo(newProgram).path());
    WriteBytes(newProgram, "new program");
    const QString newer = QStringLiteral("999.0.0.0");
    // Each source file is given as path=name, where the name is its place in the program folder.
    r = RunToolServing({QStringLiteral("update-pack"), newer, fServerFolder + QStringLiteral("/updates"),
                        QStringLiteral("--key"), privateKey, QStringLiteral("--notes"), QStringLiteral("Quicker."),
                        newProgram + QStringLiteral("=inkvale")},
                       env);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(ReadBytes(Published(QStringLiteral("inkvale"))), "new program");
    // A name that climbs out of the program folder fails with exit code 1 and creates no output
    // folder.
    r = RunToolServing({QStringLiteral("update-pack"), newer, fScratch.File(QStringLiteral("out2")),
                        QStringLiteral("--key"), privateKey, newProgram + QStringLiteral("=../inkvale")},
                       env);
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_FALSE(QFileInfo::exists(fScratch.File(QStringLiteral("out2"))));

    const QStringList base{QStringLiteral("update"),
                           QStringLiteral("--server"),
                           fServer->Base(),
                           QStringLiteral("--program-folder"),
                           fProgram,
                           QStringLiteral("--key"),
                           publicKey};
    // --check with a newer version available exits with 3, prints the newest version and installs
    // nothing.
    r = RunToolServing(base + QStringList{QStringLiteral("--check")}, env);
    EXPECT_EQ(r.exitCode, 3) << r.err.constData();
    EXPECT_TRUE(r.out.contains("\"newest\": \"999.0.0.0\"")) << r.out.constData();
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/inkvale")), "old program");

    // The publisher's key is the only one trusted.
    r = RunToolServing(QStringList(base).replaceInStrings(publicKey, KeyFile()), env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(cUpdateErrorMessage.toUtf8() + '\n')) << r.err.constData();
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/inkvale")), "old program");

    r = RunToolServing(base, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith(cUpdateSuccessMessage.toUtf8()));
    EXPECT_EQ(ReadBytes(fProgram + QStringLiteral("/inkvale")), "new program");

    // Published at the build's own version and signed with the fixture's key. The later --key on
    // the command line is the one used, so the check exits with 0 and reports nothing newer.
    Publish(QStringLiteral(INKVALE_VERSION_TEXT), {{QStringLiteral("inkvale"), "same"}});
    r = RunToolServing(base + QStringList{QStringLiteral("--check"), QStringLiteral("--key"), KeyFile()}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("\"newer\": false"));

    // Usage errors exit with 2: an extra argument, keygen without a public key path, and a version
    // of only two numbers.
    for (const QStringList &wrong :
         {QStringList{QStringLiteral("update"), QStringLiteral("extra")},
          QStringList{QStringLiteral("keygen"), privateKey},
          QStringList{QStringLiteral("update-pack"), QStringLiteral("1.2"), fScratch.Path(), QStringLiteral("--key"),
                      privateKey, newProgram + QStringLiteral("=a")}})
        EXPECT_EQ(RunToolServing(wrong, env).exitCode, 2) << wrong.join(u' ').toStdString();
    // Without a server anywhere, the tool says so.
    r = RunToolServing({QStringLiteral("update"), QStringLiteral("--program-folder"), fProgram}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("No update server is set")) << r.err.constData();
}

// An update refused because the program folder's disk is full says so, and
// leaves the program as it was.
TEST_F(UpdaterTest, AFullDiskSaysTheDiskIsFull) {
    // One MiB of program cannot fit into a 256 KB file system.
    Publish(QStringLiteral("1.2.0.0"), {{QStringLiteral("inkvale"), QByteArray(1 << 20, 'n')}});
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script reads its paths and addresses from these variables.
    env.insert(QStringLiteral("FULL"), fScratch.File(QStringLiteral("full")));
    env.insert(QStringLiteral("TOOL"), ToolPath());
    env.insert(QStringLiteral("SERVER"), fServer->Base());
    env.insert(QStringLiteral("KEY"), KeyFile());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), fScratch.File(QStringLiteral("config")));
    QDir().mkpath(fScratch.File(QStringLiteral("full")));
    process.setProcessEnvironment(env);
    // A 256 KB file system of its own, in a mount namespace.
    process.start(
        QStringLiteral("unshare"),
        {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$FULL\" || exit 77\n"
                        "mkdir \"$FULL/program\" && printf old > \"$FULL/program/inkvale\"\n"
                        "\"$TOOL\" update --server \"$SERVER\" --program-folder \"$FULL/program\" --key "
                        "\"$KEY\"; code=$?\n"
                        "cat \"$FULL/program/inkvale\"; LC_ALL=C ls -A \"$FULL/program\" | tr '\\n' ' '; exit $code")});
    // unshare maps the user to root in new user and mount namespaces, so tmpfs can be mounted
    // without privileges, and a failed mount exits with 77. The script then prints the program
    // file and the folder listing.
    ASSERT_TRUE(process.waitForStarted());
    // The test's server answers from this thread's events. Processing them may
    // also take the child's end, after which waitForFinished only says false:
    // the state is what tells.
    QDeadlineTimer deadline(120000);
    // Events must be processed for the server to answer the tool, so the wait polls in 10 ms steps
    // for up to 120 s.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(10);
        QCoreApplication::processEvents();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        FAIL() << "the update in a small file system did not finish: " << process.readAllStandardError().constData();
    }
    // 77 is the script's own exit code for a mount that failed.
    if (process.exitCode() == 77)
        GTEST_SKIP() << "no mount namespace for a small file system here";
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1) << err.constData();
    EXPECT_TRUE(err.contains("the disk is full")) << err.constData();
    // The program still holds "old", and only the log and the program are left, with no Backup/,
    // Updates/ or partial file.
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("oldUpdater.txt inkvale "));
}

} // namespace
