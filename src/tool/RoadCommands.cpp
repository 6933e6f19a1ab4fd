// inkvale-tool prepare, package-info and sign: the counter road without a
// window. Each command runs the operations the window runs (prepare with
// its data entry, opening a package, page entry, the signing run, the signed
// output) on a desk whose person answers from files.

#include "imaging/ImageLoader.h"
#include "package/FileCombineExtract.h"
#include "tool/DeskSettings.h"
#include "tool/MapJson.h"
#include "tool/SaveOptions.h"
#include "tool/ToolCommand.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/SealCertificate.h"
#include "util/StringUtils.h"
#include "workflow/road/BatchPrepare.h"
#include "workflow/road/Claims.h"
#include "workflow/road/DataEntry.h"
#include "workflow/document/DocumentLoader.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/window/MainSettings.h"
#include "workflow/road/PackageFiles.h"
#include "workflow/road/Packages.h"
#include "workflow/document/SignDocument.h"
#include "workflow/road/SignedOutput.h"
#include "workflow/road/SigningRun.h"
#include "workflow/road/UnattendedInteraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// One open document with everything the window's operations ask for; the
// temporary folders of an opened package go with it.
struct TToolDesk {
    TUnattendedInteraction fUi;
    TSignDocument fDoc;
    THeadlessWindow fView{fDoc, umIdle};
    THeadlessPackageWindow fWindow{fDoc, [this](TSignUserMode mMode) { fView.SetUserMode(mMode); }};
    TDocumentLoader fLoader{fDoc, fView, fUi};
    TMainSettings fSettings = DeskSettings();
    TSaveSettings fSaveSettings;
    bool fExitAfterSign = false;
    bool fHasEmbedData = false;
    TPackages fPackages{fDoc, fLoader, fView, fWindow, fUi, fSettings, fSaveSettings, fExitAfterSign, fHasEmbedData};

    TToolDesk() = default;
    TToolDesk(const TToolDesk &) = delete;
    TToolDesk &operator=(const TToolDesk &) = delete;
    ~TToolDesk() { fPackages.ClearTempFolders(); }

    /// Warnings the operations showed (a backup that failed) go to stderr.
    void PassOnReports() {
        for (const QString &text : fUi.fReports)
            ToolErr(text + u'\n');
        fUi.fReports.clear();
    }
};

// The map folder the map options of prepare choose: a map named on its own
// brings its folder, where its history file lives.
void ApplyMapOptions(TMainSettings &mSettings, const QString &mMap, const QString &mMapFolder) {
    const QString folder = !mMapFolder.isEmpty() ? mMapFolder
                           : !mMap.isEmpty()     ? QFileInfo(mMap).absolutePath()
                                                 : QString();
    if (!folder.isEmpty())
        mSettings.fMapFileFolder = IncludeTrailingPathDelimiter(QFileInfo(folder).absoluteFilePath());
}

int RunPrepare(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    const QString map = args.TakeOption(QStringLiteral("--map"));
    const QString mapFolder = args.TakeOption(QStringLiteral("--map-folder"));
    const QString answers = args.TakeOption(QStringLiteral("--answers"));
    const QStringList files = args.Positional();
    if (files.size() != 2)
        throw EUsage();
    const QString &document = files[0], &package = files[1];

    TToolDesk desk;
    ApplyMapOptions(desk.fSettings, map, mapFolder);
    if (!answers.isEmpty())
        desk.fUi.fFormAnswers.LoadFromFile(answers, TNameValueList::TMarker::LineBreak);
    // The window's Data Entry command, with the answers file typed into the
    // global form.
    desk.fPackages.fDataEntry = [&desk] {
        TDataEntry(desk.fDoc, desk.fView, desk.fUi, desk.fSettings).DataEntryCommand();
    };
    desk.fPackages.Prepare(QFileInfo(document).absoluteFilePath(),
                           map.isEmpty() ? QString() : QFileInfo(map).absoluteFilePath());
    desk.fWindow.fSaveName = QFileInfo(package).absoluteFilePath();
    desk.fPackages.SavePackage(pkToSign, QString());
    desk.PassOnReports();
    return 0;
}

// "12/500 rows, 85.3 rows/s, 6 s left" on one line, redrawn at most a few
// times a second; nothing when stderr is no terminal.
class TProgressLine {
public:
    bool Show(int mDone, int mTotal) {
        if (!fTerminal || (mDone < mTotal && fShown.isValid() && fShown.elapsed() < kRedrawMs))
            return true;
        fShown.start();
        const double seconds = std::max(fStart.elapsed(), qint64(1)) / 1000.0;
        const double rate = mDone / seconds;
        const qint64 left = rate > 0 ? qint64((mTotal - mDone) / rate + 0.5) : 0;
        ToolErr(QStringLiteral("\r%1/%2 rows, %3 rows/s, %4 s left\x1b[K")
                    .arg(mDone)
                    .arg(mTotal)
                    .arg(rate, 0, 'f', 1)
                    .arg(left));
        fDrawn = true;
        return true;
    }
    /// Ends the line before anything else is written to stderr.
    void Break() {
        if (fDrawn)
            ToolErr(QStringLiteral("\r\x1b[K"));
        fDrawn = false;
    }

private:
    static constexpr qint64 kRedrawMs = 200;
    const bool fTerminal = isatty(STDERR_FILENO) == 1;
    QElapsedTimer fStart = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    QElapsedTimer fShown;
    bool fDrawn = false;
};

int RunPrepareBatch(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    TBatchOptions options;
    options.fMap = args.TakeOption(QStringLiteral("--map"));
    const QString mapFolder = args.TakeOption(QStringLiteral("--map-folder"));
    options.fNameColumn = args.TakeOption(QStringLiteral("--name-column"));
    options.fJobs = args.TakeIntOption(QStringLiteral("--jobs"), 0);
    const bool dryRun = args.TakeFlag(QStringLiteral("--dry-run"));
    const QStringList files = args.Positional();
    if (files.size() != 3)
        throw EUsage();
    if (options.fJobs < 0)
        throw EUsage("--jobs needs a number of 1 or more");
    options.fDocument = files[0];
    options.fTable = files[1];
    options.fOutFolder = files[2];

    TMainSettings settings = DeskSettings();
    ApplyMapOptions(settings, options.fMap, mapFolder);
    TBatchPrepare batch(options, settings, TSaveSettings());
    TProgressLine progress;
    const auto showProgress = [&](int mDone, int mTotal) { return progress.Show(mDone, mTotal); };

    if (dryRun) {
        const TBatchCheck check = batch.Check();
        if (!check.fHeaderError.fReason.isEmpty()) {
            ToolErr(check.fHeaderError.Text() + u'\n');
            ToolOut(QStringLiteral("0 packages would be written, the table is refused.\n"));
            return 1;
        }
        for (const TBatchRefusal &r : check.fRefused)
            ToolErr(r.Text() + u'\n');
        if (check.fRefusedCount > check.fRefused.size())
            ToolErr(QStringLiteral("... and %1 more refused.\n").arg(check.fRefusedCount - check.fRefused.size()));
        ToolOut(QStringLiteral("%1 would be written, %2 refused (dry run: nothing written).\n")
                    .arg(CountedText(check.fRows - check.fRefusedCount, QStringLiteral("package")),
                         CountedText(check.fRefusedCount, QStringLiteral("row"))));
        return check.fRefusedCount > 0 ? 1 : 0;
    }
    const TBatchResult result = batch.Run(showProgress, [&](const TBatchRefusal &mRefusal) {
        progress.Break();
        ToolErr(mRefusal.Text() + u'\n');
    });
    progress.Break();
    if (result.fHeaderRefused) {
        ToolOut(QStringLiteral("0 packages written, the table is refused.\n"));
        return 1;
    }
    ToolOut(QStringLiteral("%1 written, %2 refused.\n")
                .arg(CountedText(result.fWritten, QStringLiteral("package")),
                     CountedText(result.fRefused, QStringLiteral("row"))));
    return result.fRefused > 0 ? 1 : 0;
}

// A package's members unpacked into a temporary folder of their own, removed
// with the object.
struct TUnpackedPackage {
    QString fTemp = CreatePackageTempFolder();
    QStringList fFiles;

    explicit TUnpackedPackage(const QString &mPackage) {
        try {
            if (!ExtractFiles(mPackage, fTemp, &fFiles))
                throw EInkvale(QStringLiteral("Cannot open file \"%1\".").arg(mPackage));
        } catch (...) {
            ClearTempFolder(fTemp);
            throw;
        }
    }
    ~TUnpackedPackage() { ClearTempFolder(fTemp); }
    TUnpackedPackage(const TUnpackedPackage &) = delete;
    TUnpackedPackage &operator=(const TUnpackedPackage &) = delete;
};

int RunPackageInfo(int, char **, const QStringList &mArgs) {
    const QStringList files = TToolArgs(mArgs).Positional();
    if (files.size() != 1)
        throw EUsage();
    // A package being signed is read from its claim, and the claim is shown.
    QString source = files[0];
    QString claimJson = QStringLiteral("null");
    const QList<TClaim> claims = ClaimsOf(QFileInfo(files[0]).absoluteFilePath());
    std::optional<TClaim> claim = ParseClaim(QFileInfo(files[0]).absoluteFilePath());
    if (!claim && !FileExists(files[0]) && !claims.isEmpty())
        claim = claims.first();
    if (claim) {
        source = claim->fFile;
        claimJson = QStringLiteral("{\"desk\":%1,\"pid\":%2,\"since\":%3,\"file\":%4}")
                        .arg(JsonString(claim->fDesk), QString::number(claim->fPid),
                             JsonString(claim->fSince.toUTC().toString(Qt::ISODate)),
                             JsonString(ExtractFileName(claim->fFile)));
    }
    const TUnpackedPackage unpacked(source);
    const TOpenedMembers found = FindPackageMembers(unpacked.fFiles);
    // What the signer's open would refuse is refused here too.
    if (found.fDocument.isEmpty() || found.fMap.isEmpty())
        throw EInkvale(QStringLiteral("Sorry, cannot find file."));

    QString members;
    for (const QString &file : unpacked.fFiles) {
        members += members.isEmpty() ? QStringLiteral("[") : QStringLiteral(",");
        members += QStringLiteral("{\"name\":%1,\"size\":%2}")
                       .arg(JsonString(QFileInfo(file).fileName()), QString::number(QFileInfo(file).size()));
    }
    members += u']';

    QString pages;
    for (const TPageInfo &info : ReadDocumentInfo(found.fDocument)) {
        pages += pages.isEmpty() ? QStringLiteral("[") : QStringLiteral(",");
        pages += QStringLiteral("{\"width\":%1,\"height\":%2,\"dpiX\":%3,\"dpiY\":%4,\"bitsPerPixel\":%5}")
                     .arg(info.fWidth)
                     .arg(info.fHeight)
                     .arg(info.fDpiX)
                     .arg(info.fDpiY)
                     .arg(info.fBitsPerPixel);
    }
    pages += u']';

    TMapContext map(TMapContext::kDefaultDpi);
    map.manager.LoadFile(found.fMap);

    // The first line of a name is the one the program reads.
    TNameValueList answers;
    if (!found.fAnswers.isEmpty())
        answers.LoadFromFile(found.fAnswers, TNameValueList::TMarker::LineBreak);
    QString answersJson;
    QStringList namesSeen;
    for (const QString &line : answers.Lines()) {
        const QString name = line.section(u'=', 0, 0);
        if (namesSeen.contains(name, Qt::CaseInsensitive))
            continue;
        namesSeen << name;
        answersJson += answersJson.isEmpty() ? QStringLiteral("{") : QStringLiteral(",");
        answersJson += JsonString(name) + u':' + JsonString(answers.Value(name));
    }
    answersJson = answersJson.isEmpty() ? QStringLiteral("{}") : answersJson + u'}';

    const QString documentName = QFileInfo(found.fDocument).fileName();
    QString json = QStringLiteral("{\"members\":") + members;
    json += QStringLiteral(",\"document\":{\"name\":") + JsonString(documentName) + QStringLiteral(",\"pages\":") +
            pages + u'}';
    json += QStringLiteral(",\"overlay\":") +
            (documentName.contains(kOverlayMarker) ? QStringLiteral("true") : QStringLiteral("false"));
    json += QStringLiteral(",\"map\":{\"name\":") + JsonString(QFileInfo(found.fMap).fileName()) +
            QStringLiteral(",\"mapName\":") + JsonString(map.manager.MapName()) + QStringLiteral(",\"fields\":") +
            FieldsJson(map.manager) + u'}';
    json += QStringLiteral(",\"answers\":") + answersJson;
    json += QStringLiteral(",\"claim\":") + claimJson + QStringLiteral("}\n");
    ToolOut(json);
    return 0;
}

// The signer's Page Entry of page `mPage`. The history of what was typed is
// the desk's: it goes to the map folder, and a desk without one keeps none.
void PageEntry(TToolDesk &mDesk, int mPage) {
    TDataEntry entry(mDesk.fDoc, mDesk.fView, mDesk.fUi, mDesk.fSettings);
    if (FolderExists(mDesk.fSettings.fMapFileFolder))
        entry.PageEntryCommand(mPage);
    else if (entry.ExecuteProcess(sePageEntry, mPage))
        mDesk.fDoc.fSignDirty = true;
}

// A signature image as given: the run scales it to its field and makes its
// background transparent where the field asks, as for a captured one.
QImage ReadSignatureImage(const QString &mFileName) {
    const QImage image(mFileName);
    if (image.isNull())
        throw EInkvale(QStringLiteral("Cannot read the signature image \"%1\".").arg(mFileName));
    return image;
}

// The password of a seal from its file: one trailing line break is the
// file's, not the password's.
QByteArray ReadPasswordFile(const QString &mFileName) {
    QFile file(mFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInkvale(QStringLiteral("Cannot read the password file \"%1\".").arg(mFileName), file.errorString());
    QByteArray password = file.readAll();
    if (password.endsWith("\r\n"))
        password.chop(2);
    else if (password.endsWith('\n'))
        password.chop(1);
    return password;
}

struct TNamedSignature {
    QString fName;
    QImage fImage;
};

int RunSign(int, char **, const QStringList &mArgs) {
    TToolArgs args(mArgs);
    TSaveSettings settings;
    ParseSaveOptions(args, settings);
    const QString answers = args.TakeOption(QStringLiteral("--answers"));
    const QStringList named = args.TakeOptions(QStringLiteral("--signature"));
    const QString forAll = args.TakeOption(QStringLiteral("--signature-all"));
    const QString sealFile = args.TakeOption(QStringLiteral("--seal"));
    const QString passwordFile = args.TakeOption(QStringLiteral("--seal-password-file"));
    const bool backup = args.TakeFlag(QStringLiteral("--backup"));
    const QStringList files = args.Positional();
    if (files.size() != 2)
        throw EUsage();
    const QString &package = files[0], &output = files[1];
    if (sealFile.isEmpty() != passwordFile.isEmpty())
        throw EUsage("--seal and --seal-password-file go together");
    if (!sealFile.isEmpty() && ExtractFileExt(output).toLower() != QStringLiteral(".pdf"))
        throw EUsage("--seal needs a .pdf output");

    // The certificate is opened before anything else: a wrong password or an
    // expired certificate costs nothing.
    TAuditOptions audit;
    if (!sealFile.isEmpty()) {
        QByteArray password = ReadPasswordFile(passwordFile);
        audit.fSeal = TSealCertificate::Load(sealFile, password);
        password.fill('\0');
    }

    // Every image is read before anything is opened, so a wrong path costs nothing.
    QList<TNamedSignature> signatures;
    for (const QString &entry : named) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals <= 0 || equals == entry.size() - 1)
            throw EUsage("--signature needs NAME=IMAGE");
        signatures << TNamedSignature{entry.left(equals), ReadSignatureImage(entry.mid(equals + 1))};
    }
    const QImage allImage = forAll.isEmpty() ? QImage() : ReadSignatureImage(forAll);

    TToolDesk desk;
    audit.fRecordUserName = desk.fSettings.fRecordUserName;
    if (!answers.isEmpty())
        desk.fUi.fFormAnswers.LoadFromFile(answers, TNameValueList::TMarker::LineBreak);
    if (!desk.fPackages.OpenToSignDocument(QFileInfo(package).absoluteFilePath()))
        throw EInkvale(QStringLiteral("No page could be read from \"%1\".").arg(package));

    // The signer's Page Entry on every page that asks something, the answers
    // file typed into each form.
    if (!answers.isEmpty())
        for (int n = 1; n <= desk.fDoc.PageCount(); ++n)
            if (desk.fDoc.fItemManager.ObjectCount(DataKinds(), n) > 0)
                PageEntry(desk, n);

    TSigningRun run(desk.fDoc, desk.fView, desk.fUi, desk.fSettings);
    desk.fUi.fSignature = [&](const TSignatureRequest &) {
        for (const TNamedSignature &s : signatures)
            if (SameText(s.fName, run.CurrentFieldName()))
                return s.fImage;
        if (!allImage.isNull())
            return allImage;
        throw EInkvale(QStringLiteral("No signature given for field \"%1\" on page %2.")
                           .arg(run.CurrentFieldName(), QString::number(run.CurrentPage())));
    };
    if (!run.ExecuteProcess())
        throw EInkvale(QStringLiteral("The signing was cancelled."));
    desk.fDoc.fSignDirty = true;

    const QString target = QFileInfo(output).absoluteFilePath();
    {
        // As at the desk: a run killed before the package is in backup
        // leaves the record, and the next listing of the folder finishes it.
        std::optional<TSigningRecord> record;
        if (backup)
            record.emplace(desk.fDoc.ToSignFileOnDisk(), desk.fDoc.fToSignIdentity, target);
        if (!TSignedOutput::WriteSignedDocument(desk.fDoc, desk.fView, target, settings, audit))
            throw EInkvale(QStringLiteral("No page could be read from \"%1\".").arg(package));
        if (backup && !BackupFile(desk.fDoc.ToSignFileOnDisk(), desk.fUi, desk.fDoc.fToSignIdentity).isEmpty())
            desk.fDoc.fClaimFile.clear();
    }
    desk.PassOnReports();
    return 0;
}

} // namespace

INKVALE_TOOL_COMMAND("prepare", "DOC OUT.stif [--map MAP] [--map-folder DIR] [--answers ANS]", akGui, RunPrepare);
INKVALE_TOOL_COMMAND("prepare-batch",
                     "DOC TABLE.csv OUTDIR [--map MAP] [--map-folder DIR] [--name-column COL] [--jobs N] [--dry-run]",
                     akGui, RunPrepareBatch);
INKVALE_TOOL_COMMAND("package-info", "PKG", akCore, RunPackageInfo);
INKVALE_TOOL_COMMAND(
    "sign",
    "PKG OUT [--answers ANS] [--signature NAME=IMAGE]... [--signature-all IMAGE] [--seal P12 --seal-password-file "
    "FILE] [--backup] " INKVALE_SAVE_OPTIONS_USAGE,
    akGui, RunSign);
