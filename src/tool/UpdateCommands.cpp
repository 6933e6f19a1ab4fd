// Update subcommands: the publisher's key and update folder, and the updater
// without a window.

#include "tool/ToolCommand.h"
#include "util/AtomicFileWriter.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "util/UpdateInfo.h"
#include "util/UpdateSignature.h"
#include "workflow/window/MainSettings.h"
#include "workflow/update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

/// Exit code of `update --check` when a newer version exists.
constexpr int cExitNewerExists = 3;
// Read size for CopyHashed: each file is hashed and copied one MiB at a time instead of being held
// whole in memory.
constexpr qint64 cCopyChunk = 1024 * 1024;
/// The private key is readable by its owner only.
constexpr mode_t cPrivateKeyMode = 0600;

// O_EXCL makes open fail with EEXIST when the file already exists. The file gets mMode, less the
// process umask, because it is created here.
void WriteNewFile(const QString &mFileName, const QByteArray &mData, mode_t mMode) {
    // Never over an existing key: a lost publisher key cannot sign again.
    const int fd = ::open(QFile::encodeName(mFileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mMode);
    if (fd < 0)
        throw EInkvale(QStringLiteral("\"%1\" cannot be created: %2")
                           .arg(mFileName, errno == EEXIST ? QStringLiteral("it exists already, and a key is never "
                                                                            "overwritten")
                                                           : QString::fromLocal8Bit(strerror(errno))));
    // A short write or a failed fsync both count as failure. errno is saved before close, which
    // could change it.
    const bool ok = ::write(fd, mData.constData(), size_t(mData.size())) == mData.size() && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(QFile::encodeName(mFileName).constData());
        throw EInkvale(QStringLiteral("\"%1\" cannot be written: %2").arg(mFileName, WriteErrorText(error)));
    }
}

int RunKeygen(int, char **, const QStringList &mArgs) {
    const QStringList args = TToolArgs(mArgs).Positional();
    // The private key goes to args[0] and the public key to args[1]; both names must be non-empty.
    if (args.size() != 2 || args[0].isEmpty() || args[1].isEmpty())
        throw EUsage();
    // The public file is checked before any key is made, so nothing is written when it exists. The
    // private file is guarded by the O_EXCL open instead.
    if (QFileInfo::exists(args[1]))
        throw EInkvale(QStringLiteral("\"%1\" exists already, and a key is never overwritten.").arg(args[1]));
    const TEd25519KeyPair key = GenerateEd25519Key();
    WriteNewFile(args[0], key.fPrivatePem, cPrivateKeyMode);
    // If saving the public key fails, the private key just written is removed, so a failed run
    // leaves neither file behind.
    try {
        SaveWholeFile(args[1], key.fPublicPem);
    } catch (...) {
        ::unlink(QFile::encodeName(args[0]).constData());
        throw;
    }
    ToolOut(QStringLiteral("Private key (keep it offline): %1\nPublic key (install it with the program as "
                           "inkvale-update.pub): %2\n")
                .arg(args[0], args[1]));
    return 0;
}

/// Copies `mSource` to `mTarget` and gives its size and SHA-256.
TUpdateFile CopyHashed(const QString &mSource, const QString &mTarget, const QString &mPath) {
    QFile in(mSource);
    if (!QFileInfo(mSource).isFile() || !in.open(QIODevice::ReadOnly))
        throw EInkvale(QStringLiteral("Cannot open file \"%1\".").arg(mSource));
    // The size limit is checked on the size at opening, before any output is made.
    if (in.size() > cMaxUpdateFileSize)
        throw EInkvale(QStringLiteral("\"%1\" is larger than %2 bytes.").arg(mSource).arg(cMaxUpdateFileSize));
    if (!QDir().mkpath(QFileInfo(mTarget).path()))
        throw EInkvale(QStringLiteral("The folder of \"%1\" cannot be made.").arg(mTarget));
    TAtomicFileWriter out(mTarget);
    TSha256 sha;
    TUpdateFile file;
    file.fPath = mPath;
    // Each chunk goes to both the hash and the output, so the recorded size and SHA-256 describe
    // exactly the bytes written.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(cCopyChunk);
        // An empty chunk is fatal only when the device reports an error.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw EInkvale(QStringLiteral("Cannot read file \"%1\".").arg(mSource));
        sha.Add(chunk);
        out.Write(chunk);
        file.fSize += chunk.size();
    }
    // Commit comes only after the whole source has been read; a thrown read error skips it.
    out.Commit();
    file.fSha256 = sha.Final();
    return file;
}

int RunUpdatePack(int, char **, const QStringList &mArgs) {
    TToolArgs options(mArgs);
    const QString keyFile = options.TakeOption(QStringLiteral("--key"));
    const QString notes = options.TakeOption(QStringLiteral("--notes"));
    const QStringList args = options.Positional();
    // The command needs VERSION, OUT_DIR, at least one FILE=RELATIVE_PATH and --key.
    if (args.size() < 3 || keyFile.isEmpty())
        throw EUsage();
    const auto version = ParseUpdateVersion(args[0]);
    if (!version)
        throw EUsage("VERSION must be four numbers major.minor.release.build");
    QByteArray privateKey;
    if (!ReadWholeFile(keyFile, privateKey))
        throw EInkvale(QStringLiteral("Cannot open file \"%1\".").arg(keyFile));

    TUpdateInfo info;
    info.fVersion = *version;
    info.fNotes = notes.trimmed();
    QStringList sources;
    for (const QString &entry : args.mid(2)) {
        // The last '=' splits the entry, so a source name may itself contain '='. For example,
        // "build/a=b.dll=bin/a.dll" gives source "build/a=b.dll" and path "bin/a.dll". eq <= 0
        // rejects an entry with no '=' and one with an empty source.
        const qsizetype eq = entry.lastIndexOf(u'=');
        if (eq <= 0)
            throw EUsage("each file is given as FILE=RELATIVE_PATH");
        TUpdateFile file;
        file.fPath = entry.mid(eq + 1);
        file.fSha256 = QByteArray(cSha256Size, '\0'); // until the copy gives the real one
        // Each path is checked here, before any file is copied.
        const QString problem = UpdatePathProblem(file.fPath);
        if (!problem.isEmpty())
            throw EInkvale(problem);
        sources << entry.left(eq);
        info.fFiles << file;
    }
    // The same rules the program reads with, before anything is written.
    ParseUpdateInfo(WriteUpdateInfo(info));

    // out ends with a path delimiter, so the relative paths and the info file names are appended
    // to it directly.
    const QString out = IncludeTrailingPathDelimiter(QFileInfo(args[1]).absoluteFilePath());
    // sources and info.fFiles were filled in the same order, so index i pairs each source with its
    // entry. CopyHashed then replaces the placeholder with the real size and hash.
    for (int i = 0; i < info.fFiles.size(); ++i)
        info.fFiles[i] = CopyHashed(sources[i], out + info.fFiles[i].fPath, info.fFiles[i].fPath);
    const QByteArray xml = WriteUpdateInfo(info);
    // The signature is made over the final XML, which holds the real hashes, and the same bytes
    // are saved next to it.
    const QByteArray signature = SignEd25519(privateKey, xml);
    SaveWholeFile(out + cUpdateInfoFileName, xml);
    SaveWholeFile(out + cUpdateSignatureFileName, EncodeSignatureFile(signature));

    // The summary on stdout gives the version, the folder and, for each file, its path, size and
    // hex SHA-256.
    QJsonArray files;
    for (const TUpdateFile &file : std::as_const(info.fFiles))
        files.append(QJsonObject{{QStringLiteral("path"), file.fPath},
                                 {QStringLiteral("size"), file.fSize},
                                 {QStringLiteral("sha256"), QString::fromLatin1(file.fSha256.toHex())}});
    ToolOut(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("version"), UpdateVersionText(info.fVersion)},
                                                        {QStringLiteral("folder"), out},
                                                        {QStringLiteral("files"), files}})
                                  .toJson()));
    return 0;
}

int RunUpdate(int, char **, const QStringList &mArgs) {
    TToolArgs options(mArgs);
    // With --check, Start receives false, so it only asks the server.
    const bool checkOnly = options.TakeFlag(QStringLiteral("--check"));
    const QString server = options.TakeOption(QStringLiteral("--server"));
    const QString programFolder =
        options.TakeOption(QStringLiteral("--program-folder"), QCoreApplication::applicationDirPath());
    const QString keyFile = options.TakeOption(QStringLiteral("--key"));
    if (!options.Positional().isEmpty())
        throw EUsage();

    // Settings come from the Inkvale settings file first; --server and --key then override them
    // only when they are given.
    TUpdaterSettings settings =
        ReadUpdaterSettings(TIniFile(InkvaleSettingsFileName()), QFileInfo(programFolder).absoluteFilePath(),
                            GetFileVersionText(QCoreApplication::applicationFilePath()));
    if (!server.isEmpty())
        settings.fServer = server;
    if (!keyFile.isEmpty())
        settings.fPublicKeyFile = keyFile;
    // A server name made only of blanks counts as unset.
    if (settings.fServer.trimmed().isEmpty())
        throw EInkvale(cUpdateErrorMessage,
                       QStringLiteral("No update server is set: give --server URL, or set \"Server=\" in section "
                                      "[Update] of %1.")
                           .arg(InkvaleSettingsFileName()));

    TWebUpdater updater(settings);
    const TUpdateOutcome outcome = updater.Start(!checkOnly);
    // Beside the answer, which stays the same for scripts.
    if (!updater.Recovered().isEmpty())
        ToolErr(updater.Recovered() + u'\n');
    if (checkOnly) {
        // Only uoNewer counts as newer. The exit code is 3 for newer and 0 otherwise, so scripts
        // can test it without parsing the JSON.
        const bool newer = outcome == uoNewer;
        ToolOut(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("current"), settings.fCurrentVersion},
                                      {QStringLiteral("newest"), UpdateVersionText(updater.Info().fVersion)},
                                      {QStringLiteral("newer"), newer},
                                      {QStringLiteral("notes"), updater.Info().fNotes}})
                .toJson()));
        return newer ? cExitNewerExists : 0;
    }
    // Without --check, any outcome other than uoUpdated is reported as up to date.
    if (outcome == uoUpdated)
        ToolOut(cUpdateSuccessMessage + QStringLiteral("\nVersion %1 is installed in %2.\n")
                                            .arg(UpdateVersionText(updater.Info().fVersion), settings.fProgramFolder));
    else
        ToolOut(QStringLiteral("%1 %2 is up to date.\n").arg(cUpdateApplicationName, settings.fCurrentVersion));
    return 0;
}

} // namespace

// Each registration runs at static initialisation through the macro. akCore is enough because
// these commands work only with files and the network, never painting.
INKVALE_TOOL_COMMAND("keygen", "PRIVATE PUBLIC", akCore, RunKeygen);
INKVALE_TOOL_COMMAND("update-pack", "VERSION OUT_DIR --key PRIVATE [--notes TEXT] FILE=RELATIVE_PATH...", akCore,
                     RunUpdatePack);
INKVALE_TOOL_COMMAND("update", "[--check] [--server URL] [--program-folder DIR] [--key FILE]", akCore, RunUpdate);
