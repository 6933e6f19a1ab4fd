// Answers and history lists and their files.
#include "TestSupport.h"
#include "model/NameValueList.h"
#include "util/InkvaleError.h"

#include <gtest/gtest.h>

TEST(NameValueList, LookupSetAndRemoveIgnoreCase) {
    TNameValueList list;
    list.SetLines({"Name=Jane", "no equals sign", "City=", "name=second", "Expr=a=b"});
    EXPECT_EQ(list.Value("NAME"), "Jane");
    EXPECT_EQ(list.Value("expr"), "a=b");
    EXPECT_EQ(list.Value("no equals sign"), "");
    EXPECT_EQ(list.Value("Missing"), "");

    list.SetValue("nAmE", "Joan");
    EXPECT_EQ(list.Lines()[0], "nAmE=Joan");
    list.SetValue("Zip", "12345");
    EXPECT_EQ(list.Lines().last(), "Zip=12345");
    list.SetValue("NAME", "");
    EXPECT_EQ(list.Value("name"), "second"); // only the first line of the name went
    list.SetValue("Unknown", "");
    EXPECT_EQ(list.Count(), 5);
}

TEST(NameValueList, FilesUseTheCodePageAndCrLfAndReadAnyLineEnd) {
    TScratchDir dir;
    TNameValueList list;
    list.SetValue(QString::fromUtf8("Straße"), QString::fromUtf8("Köln €"));
    list.SetValue("Memo", "line one\r\nline two");
    list.SaveToFile(dir.File("a.ans"));
    EXPECT_EQ(ReadBytes(dir.File("a.ans")), "Stra\xDF"
                                            "e=K\xF6ln \x80\r\nMemo=line one`nl`line two\r\n");

    TNameValueList back;
    back.LoadFromFile(dir.File("a.ans"), TNameValueList::TMarker::LineBreak);
    EXPECT_EQ(back.Value(QString::fromUtf8("STRAßE")), QString::fromUtf8("Köln €"));
    EXPECT_EQ(back.Count(), 2);

    WriteBytes(dir.File("b.hst"), "\xEF\xBB\xBF"
                                  "A=1\rB=\xC3\xA4\nC=3");
    back.LoadFromFile(dir.File("b.hst"), TNameValueList::TMarker::Kept);
    EXPECT_EQ(back.Lines(), (QStringList{"A=1", QString::fromUtf8("B=ä"), "C=3"}));

    // Answers of other programs: UTF-8 without a mark reads as UTF-8; bytes
    // that are not valid UTF-8 stay the code page, even when some of them
    // would be ("\xC3\xA4" beside a lone "\xE9").
    const struct {
        QByteArray bytes;
        const char *value;
    } guesses[] = {
        {"Name=Zo\xC3\xAB M\xC3\xBCller\r\n", "Zoë Müller"},
        {"Name=Zo\xEB M\xFCller\r\n", "Zoë Müller"},
        {"Name=\xC3\xA4 caf\xE9\r\n", "Ã¤ café"},
        {"Name=plain\r\n", "plain"},
    };
    for (const auto &g : guesses) {
        WriteBytes(dir.File("c.ans"), g.bytes);
        back.LoadFromFile(dir.File("c.ans"), TNameValueList::TMarker::LineBreak);
        EXPECT_EQ(back.Value("Name"), QString::fromUtf8(g.value)) << g.bytes.toStdString();
    }
    back.LoadFromFile(dir.File("b.hst"), TNameValueList::TMarker::Kept);

    EXPECT_THROW(back.LoadFromFile(dir.File("missing.ans"), TNameValueList::TMarker::LineBreak), EInkvale);
    EXPECT_EQ(back.Count(), 3);
}

// A memo answer stays one entry through its file, whatever line ends it holds;
// history keeps the marker that joins its entries.
TEST(NameValueList, LineBreaksInValuesTravelAsTheMarker) {
    TScratchDir dir;
    TNameValueList list;
    list.SetValue("Terms", "No pets.\r\nBike may be kept in the hall.\r\n");
    list.SetValue("Unix", "a\nb\rc");
    list.SetValue("Plain", "one line");
    list.SaveToFile(dir.File("a.ans"));
    EXPECT_EQ(ReadBytes(dir.File("a.ans")),
              "Terms=No pets.`nl`Bike may be kept in the hall.`nl`\r\nUnix=a`nl`b`nl`c\r\nPlain=one line\r\n");

    TNameValueList back;
    back.LoadFromFile(dir.File("a.ans"), TNameValueList::TMarker::LineBreak);
    EXPECT_EQ(back.Lines(), (QStringList{"Terms=No pets.\r\nBike may be kept in the hall.\r\n", "Unix=a\r\nb\r\nc",
                                         "Plain=one line"}));

    WriteBytes(dir.File("a.hst"), "Street=Elm St`nl`Oak Ave\r\n");
    back.LoadFromFile(dir.File("a.hst"), TNameValueList::TMarker::Kept);
    EXPECT_EQ(back.Value("Street"), "Elm St`nl`Oak Ave");
    back.SaveToFile(dir.File("b.hst"));
    EXPECT_EQ(ReadBytes(dir.File("b.hst")), "Street=Elm St`nl`Oak Ave\r\n");
}

// A UTF-8 mark before bytes that are no UTF-8: the text is the code page's, and
// no letter is lost to a replacement character (the crash the fuzz target found).
TEST(NameValueList, MarkBeforeCodePageBytesKeepsTheLetters) {
    TScratchDir dir;
    const QString file = dir.File("a.ans");
    WriteBytes(file, "\xEF\xBB\xBF"
                     "City=K\xF6ln\r\n");
    TNameValueList answers;
    answers.LoadFromFile(file, TNameValueList::TMarker::LineBreak);
    EXPECT_EQ(answers.Value("City"), QString::fromUtf8("Köln"));
    answers.SaveToFile(file);
    TNameValueList again;
    again.LoadFromFile(file, TNameValueList::TMarker::LineBreak);
    EXPECT_EQ(again.Lines(), answers.Lines());
}

// Answers whose code-page bytes would read back as something else (a mark,
// UTF-8) are written so that they read back as they are.
TEST(NameValueList, AnswersThatLookLikeAMarkOrUtf8ReadBackAsTheyAre) {
    TScratchDir dir;
    const QString file = dir.File("a.ans");
    for (const QString &first :
         {QString::fromUtf8("\u00EF\u00BB\u00BFName=Jos"), QString::fromUtf8("\u00FF\u00FEName=x"),
          QString::fromUtf8("Name=\u00C3\u00A9t\u00C3\u00A9")}) {
        SCOPED_TRACE(first.toStdString());
        TNameValueList answers;
        answers.SetLines({first, QStringLiteral("City=Bonn")});
        answers.SaveToFile(file);
        TNameValueList again;
        again.LoadFromFile(file, TNameValueList::TMarker::LineBreak);
        EXPECT_EQ(again.Lines(), answers.Lines());
    }
}

// A lone surrogate in a UTF-16 file reads as the replacement character, so
// the list written back reads back the same.
TEST(NameValueList, LoneSurrogatesInUtf16ReadAsTheReplacementCharacter) {
    TScratchDir dir;
    const QString file = dir.File("a.ans");
    for (const QByteArray &bytes : {QByteArray("\xFE\xFF\x00N\x00=\xDD\xFF\x00\r\x00\n", 12),
                                    QByteArray("\xFF\xFEN\x00=\x00\x00\xD8\r\x00\n\x00", 12)}) {
        WriteBytes(file, bytes);
        TNameValueList answers;
        answers.LoadFromFile(file, TNameValueList::TMarker::LineBreak);
        EXPECT_EQ(answers.Lines(), QStringList{QStringLiteral("N=\uFFFD")});
        answers.SaveToFile(file);
        TNameValueList again;
        again.LoadFromFile(file, TNameValueList::TMarker::LineBreak);
        EXPECT_EQ(again.Lines(), answers.Lines());
    }
}

// Only the first mark says the encoding: a mark after it is a character of
// the first line, kept by a save (it was dropped, so each save lost one).
TEST(NameValueList, OnlyTheFirstMarkIsTakenOff) {
    TScratchDir dir;
    const QString file = dir.File("a.ans");
    for (const QByteArray &bytes : {QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFNae"),
                                    QByteArray("\xFF\xFE\xFF\xFEN\x00", 6), QByteArray("\xFE\xFF\xFE\xFF\x00N", 6)}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        WriteBytes(file, bytes);
        TNameValueList answers;
        answers.LoadFromFile(file, TNameValueList::TMarker::LineBreak);
        ASSERT_FALSE(answers.Lines().isEmpty());
        EXPECT_TRUE(answers.Lines().first().startsWith(QChar(0xFEFF)));
        answers.SaveToFile(file);
        TNameValueList again;
        again.LoadFromFile(file, TNameValueList::TMarker::LineBreak);
        EXPECT_EQ(again.Lines(), answers.Lines());
    }
}
