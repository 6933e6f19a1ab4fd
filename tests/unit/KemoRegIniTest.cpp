// Settings store: the access rule of opening, floats, awkward texts, and key
// paths that try to leave the store.

#include "TestSupport.h"
#include "util/InkvaleError.h"
#include "util/KemoRegIni.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Points XDG_CONFIG_HOME into a scratch folder, so each test's store starts empty and lives only
// there; TearDown restores the old value and the default locale that one test changes.
class KemoRegIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        // qgetenv gives a null array when the variable is unset, which TearDown uses to tell unset
        // from empty.
        fOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fDir.File("config")));
    }
    void TearDown() override {
        if (fOldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", fOldConfig);
        QLocale::setDefault(QLocale::c());
    }
    TScratchDir fDir;
    QByteArray fOldConfig;
};

TEST_F(KemoRegIniTest, ReadAccessCreatesNothing) {
    TKemoRegIni reader("Software\\Brenwick\\Wizards", kRegReadAccess);
    EXPECT_FALSE(reader.HasKey());
    // Filled in advance to show that ReadSectionValues clears the list rather than appending to
    // it.
    QStringList values = {"stale=1"};
    reader.ReadSectionValues("Setup", values);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(reader.ReadString("Setup", "Name", "default"), "default");
    EXPECT_THROW(reader.WriteString("Setup", "Name", "x"), EInkvale);
    // An empty scratch tree shows read access made neither folder nor file.
    EXPECT_TRUE(ListTree(fDir.Path()).isEmpty());

    TKemoRegIni writer("Software\\Brenwick\\Wizards", kRegWriteAccess);
    EXPECT_TRUE(writer.HasKey());
    // Each backslash-separated part becomes a folder below the configuration folder, and the last
    // part becomes the .ini file.
    EXPECT_EQ(writer.IniFileName(), fDir.File("config/Brenwick/Inkvale/registry/Software/Brenwick/Wizards.ini"));
    writer.WriteString("Setup", "Name", "Ann");
    // Forward slashes name the same key as backslashes.
    TKemoRegIni again("Software/Brenwick/Wizards", kRegReadAccess);
    EXPECT_TRUE(again.HasKey());
    EXPECT_EQ(again.ReadString("setup", "NAME", ""), "Ann"); // sections and names ignore case
    // Read access refuses writes even once the key exists.
    EXPECT_THROW(again.WriteString("Setup", "Name", "x"), EInkvale);
}

TEST_F(KemoRegIniTest, FloatsUseAPeriodWhateverTheLocale) {
    // The German locale uses a comma as decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TKemoRegIni store("Key", kRegWriteAccess);
    store.WriteFloat("S", "Half", 2.5);
    store.WriteFloat("S", "Third", 1.0 / 3.0);
    store.WriteString("S", "Comma", "2,5");
    store.WriteString("S", "Text", "abc");
    EXPECT_EQ(store.ReadString("S", "Half", ""), "2.5");
    EXPECT_EQ(store.ReadFloat("S", "Half", 0), 2.5);
    // A third is stored with 15 significant digits.
    EXPECT_EQ(store.ReadString("S", "Third", ""), "0.333333333333333");
    // A comma is not read as a decimal point, so the default comes back.
    EXPECT_EQ(store.ReadFloat("S", "Comma", -1), -1);
    EXPECT_EQ(store.ReadFloat("S", "Text", -1), -1);
    EXPECT_EQ(store.ReadFloat("S", "Missing", 7), 7);
    EXPECT_EQ(store.ReadFloat("Missing", "Half", 7), 7);
    store.WriteInteger("S", "Count", -42);
    store.WriteBool("S", "On", true);
    EXPECT_EQ(store.ReadInteger("S", "Count", 0), -42);
    EXPECT_EQ(store.ReadInteger("S", "Text", 9), 9);
    EXPECT_TRUE(store.ReadBool("S", "On", false));
}

TEST_F(KemoRegIniTest, AwkwardTextsSurviveARoundTrip) {
    const QList<QPair<QString, QString>> entries = {
        {"Plain", "value"},
        {"Equals", "a=b=c"},
        {"Semicolon", ";not a comment"},
        {"Hash", "#not a comment"},
        {"Brackets", "[Not A Section]"},
        {"Quotes", "\"quoted\" 'single'"},
        {"NonAscii", QStringLiteral("Müller € 東京")},
        {"Breaks", "line1\r\nline2\nline3`nl`"},
        {"Blanks", "  padded\t "},
        {"Percent", "100% %41 %%"},
        {"Empty", ""},
        {"name=with=equals", "v"},
        {"[bracketed name", "v"},
        {";semi name", "v"},
        {" spaced name ", "v"},
    };
    // A section name holding a backslash, a closing bracket and percent signs must survive as is.
    const QString section = "Wizard\\Page]1 %20";
    {
        TKemoRegIni store("Software\\Wiz", kRegWriteAccess);
        store.WriteString("Other", "X", "1");
        for (const auto &e : entries)
            store.WriteString(section, e.first, e.second);
        // Rewriting an existing name keeps its place, so the expected list has the new value in
        // the first slot.
        store.WriteString(section, "Plain", "changed"); // replaced in place
    }
    TKemoRegIni store("Software\\Wiz", kRegReadAccess);
    QStringList expected;
    for (const auto &e : entries)
        expected << e.first + '=' + (e.first == "Plain" ? QString("changed") : e.second);
    QStringList values;
    store.ReadSectionValues(section, values);
    EXPECT_EQ(values, expected);
    QStringList sections;
    store.ReadSections(sections);
    // Sections come back in the order they were first written.
    EXPECT_EQ(sections, QStringList({"Other", section}));
}

TEST_F(KemoRegIniTest, KeyPathsStayInsideTheStore) {
    // Paths that climb out with "..", an empty path and a path of separators alone are all
    // refused.
    for (const QString &path : {QString("..\\..\\..\\escape"), QString("a/../../b"), QString(""), QString("\\\\")}) {
        SCOPED_TRACE(path.toStdString());
        TKemoRegIni store(path, kRegWriteAccess);
        EXPECT_FALSE(store.HasKey());
        EXPECT_THROW(store.WriteString("S", "N", "v"), EInkvale);
        EXPECT_EQ(store.ReadString("S", "N", "d"), "d");
    }
    EXPECT_TRUE(ListTree(fDir.Path()).isEmpty());

    // Absolute paths and hidden names are names inside the store.
    TKemoRegIni store("/etc/.hidden\\x.ini", kRegWriteAccess);
    store.WriteString("S", "N", "v");
    // A leading slash names no root, and dots are stored as %2E, so x.ini becomes the file
    // x%2Eini.ini.
    EXPECT_EQ(ListTree(fDir.File("config/Brenwick/Inkvale/registry")),
              QStringList({"etc", "etc/%2Ehidden", "etc/%2Ehidden/x%2Eini.ini"}));
    TKemoRegIni sibling("/etc/.hidden\\x.ini\\y", kRegWriteAccess);
    EXPECT_TRUE(sibling.HasKey()); // the folder of x.ini's sub-keys does not clash with its file
}

} // namespace
