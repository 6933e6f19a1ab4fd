// Prepare from Table: inkvale-tool prepare-batch and the window's command
// against prepare's own packages, refused rows and tables, names that never
// overwrite, the history added once, and the window's check and Cancel.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "imaging/VectorPage.h"
#include "model/NameValueList.h"
#include "model/SignatureItemsManager.h"
#include "workflow/road/BatchPrepare.h"
#include "workflow/sample/SampleForm.h"
#include "workflow/window/MainState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The sample folders, with a memo and a check box added to the lease's global
// questions so a table can fill every kind of field.
struct TBatchFixture {
    // The scratch folder holds the sample templates, maps, config and runtime folders; removing it
    // when the test ends discards everything written.
    TScratchDir fDir;
    // Private temp folder whose tree each test checks is left empty, showing batch runs remove
    // their working files.
    TPrivateTempFolder fTemp;
    // Both environment variables point into the scratch folder for the fixture's lifetime, so the
    // tool keeps its config and runtime files out of the user's own folders.
    TEnvScope fConfig{"XDG_CONFIG_HOME", fDir.File("config")};
    TEnvScope fRuntime{"XDG_RUNTIME_DIR", fDir.File("runtime")};

    TBatchFixture() {
        MakeSampleFolders(fDir.Path());
        QDir().mkpath(fDir.File("runtime"));
        // The runtime folder is limited to its owner, as XDG_RUNTIME_DIR is required to be.
        QFile::setPermissions(fDir.File("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TVectorPage view;
        TPage page;
        // A 300 dpi page gives the items manager a scale to load and save the map against.
        page.fDpiX = page.fDpiY = 300;
        view.SetPage(page);
        TFontSpec font;
        TSignatureItemsManager map(&view, &font);
        map.LoadFile(MapFile());
        // A memo Notes and a check box Parking are appended to the lease map and saved, so tables
        // can fill both kinds besides the sample's own fields.
        for (const auto &[type, name] : {std::pair{otMemo, "Notes"}, std::pair{otCheckBox, "Parking"}}) {
            auto o = std::make_unique<TSignObject>();
            o->fPage = 0;
            o->fObjType = type;
            o->fName = QString::fromLatin1(name);
            o->fRect = {0.5, 0.5, 3.0, 1.5};
            map.ObjList().push_back(std::move(o));
        }
        map.SaveFile(MapFile());
    }

    QString Document() const { return fDir.File("Templates/Lease Agreement.tif"); }
    QString MapFolder() const { return fDir.File("Map"); }
    QString MapFile() const { return fDir.File("Map/Lease.smp"); }
    QString Table(const QByteArray &mBytes) const {
        WriteBytes(fDir.File("table.csv"), mBytes);
        return fDir.File("table.csv");
    }
    // Only .stif files directly in the folder are listed, sorted by name, so tests compare exact
    // lists.
    QStringList Packages(const QString &mFolder) const {
        return QDir(mFolder).entryList({"*.stif"}, QDir::Files, QDir::Name);
    }
};

QJsonObject AnswersOf(const QString &mPackage) {
    // The tool's package-info reports the package as JSON; only its answers object is returned,
    // and a failing run is reported through a test failure.
    const TToolResult r = RunTool({"package-info", mPackage});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object()["answers"].toObject();
}

} // namespace

TEST(PrepareBatch, EachRowIsThePackagePrepareWritesWithTheRowsAnswers) {
    TBatchFixture f;
    // The table starts with a UTF-8 byte-order mark, uses semicolons, and has quoted cells with
    // doubled quotes, a comma, a CRLF break and a semicolon inside them.
    const QString table = f.Table("\xEF\xBB\xBF"
                                  "Tenant;MonthlyRent;AgentName;Notes;Parking\r\n"
                                  "\"Kowalski, Łukasz\";\"1,250\";Zoë Müller;"
                                  "\"He said \"\"yes\"\"\r\nsecond line\";1\r\n"
                                  "Smith;950;Ødegård 😀;;0\r\n"
                                  "Smith;700;;\"a;b\";\r\n");
    const QString out = f.fDir.File("out");
    // Tenant is matched without case, and is not a field, so it only names the packages; two jobs
    // write rows in parallel yet names still follow row order.
    const TToolResult r = RunTool({"prepare-batch", f.Document(), table, out, "--map-folder", f.MapFolder(),
                                   "--name-column", "tenant", "--jobs", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "3 packages written, 0 rows refused.\n");
    // Not a terminal: no progress line.
    EXPECT_EQ(r.err, "");
    // Names made safe for any desk's share; the second Smith numbered.
    ASSERT_EQ(f.Packages(out), QStringList({"Kowalski, Lukasz.stif", "Smith.stif", "Smith_1.stif"}));

    const QString landlord = "Brenwick Property Services";
    // Landlord comes from the map's own value; a field is left out of the answers when its cell is
    // empty, except the check box, which an empty cell sets to 0.
    EXPECT_EQ(AnswersOf(out + "/Kowalski, Lukasz.stif"), QJsonObject({{"Landlord", landlord},
                                                                      {"MonthlyRent", "1,250"},
                                                                      {"AgentName", "Zoë Müller"},
                                                                      {"Notes", "He said \"yes\"\r\nsecond line"},
                                                                      {"Parking", "1"}}));
    EXPECT_EQ(
        AnswersOf(out + "/Smith.stif"),
        QJsonObject({{"Landlord", landlord}, {"MonthlyRent", "950"}, {"AgentName", "Ødegård 😀"}, {"Parking", "0"}}));
    EXPECT_EQ(AnswersOf(out + "/Smith_1.stif"),
              QJsonObject({{"Landlord", landlord}, {"MonthlyRent", "700"}, {"Notes", "a;b"}, {"Parking", "0"}}));

    // prepare with an answers file of the same values writes the same bytes.
    const QList<QPair<QString, QStringList>> rows = {
        {"Kowalski, Lukasz.stif",
         {"MonthlyRent=1,250", "AgentName=Zoë Müller", "Notes=He said \"yes\"\r\nsecond line", "Parking=1"}},
        {"Smith_1.stif", {"MonthlyRent=700", "AgentName=", "Notes=a;b", "Parking="}},
    };
    // Each package must equal, byte for byte, what prepare writes from an answers file holding the
    // same row's values, empty ones included.
    for (const auto &[package, lines] : rows) {
        SCOPED_TRACE(package.toStdString());
        TNameValueList answers;
        answers.SetLines(lines);
        answers.SaveToFile(f.fDir.File("row.ans"));
        const QString single = f.fDir.File("single.stif");
        const TToolResult p = RunTool(
            {"prepare", f.Document(), single, "--map-folder", f.MapFolder(), "--answers", f.fDir.File("row.ans")});
        ASSERT_EQ(p.exitCode, 0) << p.err.constData();
        EXPECT_EQ(ReadBytes(out + u'/' + package), ReadBytes(single));
        QFile::remove(single);
    }

    // The new agents went into the history once, beside what was there.
    TNameValueList history;
    // The history file gains the agents used; both new names are there alongside the existing
    // entries.
    history.LoadFromFile(f.fDir.File("Map/Lease.hst"), TNameValueList::TMarker::Kept);
    EXPECT_TRUE(history.Value("AgentName").contains("Zoë Müller"));
    EXPECT_TRUE(history.Value("AgentName").contains("Ødegård 😀"));
    // The private temp folder is left empty after the run.
    EXPECT_EQ(ListTree(f.fTemp.Path()), QStringList());
}

TEST(PrepareBatch, RefusedRowsWriteNothingAndTheOthersGoOn) {
    TBatchFixture f;
    const QString table = f.Table("MonthlyRent,AgentName,Parking\n"
                                  "100,A,1\n"
                                  "200,B,1,extra\n"
                                  "300,\"C`nl`D\",\n"
                                  "\"400\",\"two\nlines\",yes\n"
                                  "500,E,0\n");
    const QString out = f.fDir.File("out");
    QDir().mkpath(out);
    // A package already there is never replaced.
    WriteBytes(out + "/Lease Agreement 1.stif", "keep");

    const TToolResult dry =
        RunTool({"prepare-batch", f.Document(), table, out, "--map-folder", f.MapFolder(), "--dry-run"});
    // Any refused row gives exit code 1, on a dry run as on a real one.
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_EQ(dry.out, "2 packages would be written, 3 rows refused (dry run: nothing written).\n");
    EXPECT_EQ(f.Packages(out), QStringList({"Lease Agreement 1.stif"}));

    const TToolResult r = RunTool({"prepare-batch", f.Document(), table, out, "--map-folder", f.MapFolder()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "2 packages written, 3 rows refused.\n");
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(err.contains("line 3: the row has 4 fields, the header 3")) << err.toStdString();
    EXPECT_TRUE(err.contains("line 4: the value of \"AgentName\" holds \"`nl`\"")) << err.toStdString();
    // Lines are counted as the file has them: the row after a two-line value.
    EXPECT_TRUE(err.contains("line 5: the value of \"Parking\" is a check box")) << err.toStdString();
    EXPECT_EQ(f.Packages(out),
              QStringList({"Lease Agreement 1.stif", "Lease Agreement 1_1.stif", "Lease Agreement 5.stif"}));
    EXPECT_EQ(ReadBytes(out + "/Lease Agreement 1.stif"), "keep");
    EXPECT_EQ(AnswersOf(out + "/Lease Agreement 5.stif")["AgentName"].toString(), "E");
    EXPECT_EQ(ListTree(f.fTemp.Path()), QStringList());
}

TEST(PrepareBatch, AHeaderNamingNoFieldRefusesTheWholeTable) {
    TBatchFixture f;
    const QString out = f.fDir.File("out");
    struct TCase {
        QByteArray fTable;
        QStringList fArgs;
        const char *fError;
    } cases[] = {
        {"MonthlyRent,Colour\n1,red\n", {}, "line 1: the column \"Colour\" is neither a global field"},
        {"\n\nMonthlyRent,monthlyrent\n1,2\n", {}, "line 3: the column \"monthlyrent\" is named twice"},
        {"MonthlyRent\n1\n", {"--name-column", "Tenant"}, "line 1: the name column \"Tenant\" is not in the header"},
        {"", {}, "the table is empty"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.fError);
        const TToolResult r = RunTool(
            QStringList({"prepare-batch", f.Document(), f.Table(c.fTable), out, "--map-folder", f.MapFolder()}) +
            c.fArgs);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.fError)) << r.err.constData();
        EXPECT_EQ(f.Packages(out), QStringList());
    }
    // A job count that is not a number is a usage error, exit code 2, unlike a refused table.
    EXPECT_EQ(RunTool({"prepare-batch", f.Document(), f.Table("A\n"), out, "--jobs", "x"}).exitCode, 2);
}

TEST(PrepareBatch, ANameColumnThatIsAFieldNamesThePackageAndFillsTheField) {
    TBatchFixture f;
    const QString out = f.fDir.File("out");
    const TToolResult r = RunTool({"prepare-batch", f.Document(), f.Table("AgentName,MonthlyRent\nAnn,1\n,2\n"), out,
                                   "--map-folder", f.MapFolder(), "--name-column", "agentname"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // A row without a name takes the document's name and its row number.
    EXPECT_EQ(f.Packages(out), QStringList({"Ann.stif", "Lease Agreement 2.stif"}));
    EXPECT_EQ(AnswersOf(out + "/Ann.stif")["AgentName"].toString(), "Ann");
}

TEST(PrepareBatch, AddHistoryValuesKeepsWhatOtherDesksAddedAndTheSortedOrder) {
    TScratchDir dir;
    const QString file = dir.File("Lease.hst");
    WriteBytes(file, "AgentName=Bea`nl`dora\r\nOther=x\r\n");
    // DORA matches the existing dora without case and is not added again; the stored spelling
    // wins.
    AddHistoryValues(file, {{"AgentName", {"Carl", "DORA", "al"}}, {"New", {"n"}}});
    TNameValueList history;
    history.LoadFromFile(file, TNameValueList::TMarker::Kept);
    // Values are sorted without case (al, Bea, Carl, dora), other keys are kept, and a new key is
    // appended after them.
    EXPECT_EQ(history.Lines(), QStringList({"AgentName=al`nl`Bea`nl`Carl`nl`dora", "Other=x", "New=n"}));
}

TEST(PrepareBatch, TheWindowShowsTheCheckFirstAndCancelKeepsThePackagesWritten) {
    TBatchFixture f;
    TScriptedUi ui;
    TMainState window(ui, f.fDir.Path(), f.fDir.File("cfg/Inkvale.INI"));
    window.fSettings.fShowToSign = false;
    const QString toSign = window.fSettings.fToSignFolder;
    ASSERT_TRUE(window.CanRun(cmPrepareFromTable));

    // The check, answered No: nothing written.
    const QString refusing = f.Table("MonthlyRent,AgentName\n1,A\n2,B,extra\n3,C\n");
    ui.fBatchFiles = {TBatchFiles{f.Document(), refusing, toSign, QString(), QString()}};
    // No to the check ends the command before anything is written, yet Execute still succeeds.
    ui.fConfirmAnswers = {daNo};
    ASSERT_TRUE(window.Execute(cmPrepareFromTable)) << ui.fErrors.join('\n').toStdString();
    ASSERT_EQ(ui.fBatchAsked.size(), 1);
    EXPECT_EQ(ui.fBatchAsked[0].fFolder, toSign);
    ASSERT_EQ(ui.fAsked.size(), 1);
    const QString check = ui.fAsked[0];
    EXPECT_TRUE(check.startsWith("3 rows, 2 to write, 1 refused.")) << check.toStdString();
    EXPECT_TRUE(check.contains("Columns that fill fields: MonthlyRent, AgentName")) << check.toStdString();
    EXPECT_TRUE(check.contains("line 3: the row has 3 fields, the header 2")) << check.toStdString();
    EXPECT_EQ(f.Packages(toSign), QStringList());

    // Yes, then Cancel at the second row written: the first two stay.
    const QString five = f.Table("MonthlyRent\n1\n2\n3\n4\n5\n");
    ui.fBatchFiles = {TBatchFiles{f.Document(), five, toSign, QString(), QString()}};
    ui.fConfirmAnswers = {daYes};
    ui.fProgress.clear();
    // The scripted UI cancels at the seventh progress report: one per row checked, five, then one
    // per package written, two.
    ui.fCancelAtProgress = 5 + 2; // five rows checked, then two written
    ASSERT_TRUE(window.Execute(cmPrepareFromTable)) << ui.fErrors.join('\n').toStdString();
    EXPECT_EQ(f.Packages(toSign), QStringList({"Lease Agreement 1.stif", "Lease Agreement 2.stif"}));
    ASSERT_FALSE(ui.fMessages.isEmpty());
    EXPECT_TRUE(ui.fMessages.last().startsWith("2 packages written")) << ui.fMessages.last().toStdString();
    EXPECT_TRUE(ui.fMessages.last().contains("Cancelled")) << ui.fMessages.last().toStdString();
    // Every wait indicator shown was hidden again, cancellation included.
    EXPECT_EQ(ui.fWaitShown, ui.fWaitHidden);
    // The window's own document was never touched.
    EXPECT_EQ(window.fDoc.PageCount(), 0);
    EXPECT_EQ(ListTree(f.fTemp.Path()), QStringList());
}
