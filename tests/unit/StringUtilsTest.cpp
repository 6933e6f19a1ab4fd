// The shared text helpers, against the examples the file formats rely on.
#include "util/StringUtils.h"

#include <gtest/gtest.h>

// Each case gives the text, the delimiter, takeRest, the token and what the text holds afterwards.
// Without the delimiter, "abc" yields an empty token and stays whole, unless takeRest moves all of
// it into the token. An empty delimiter counts as absent.
TEST(CutToken, CutsAtDelimiterOrTakesRest) {
    struct {
        QString text, delim;
        bool takeRest;
        QString token, rest;
    } cases[] = {
        {"a,b", ",", false, "a", "b"}, {"abc", ",", false, "", "abc"},
        {"abc", ",", true, "abc", ""}, {"one\r\ntwo", "\r\n", false, "one", "two"},
        {"", ",", true, "", ""},       {"abc", "", false, "", "abc"},
        {",x", ",", true, "", "x"},
    };
    for (auto &c : cases) {
        // CutToken shortens the text it is given, so a copy is cut and then compared with the rest
        // expected.
        QString text = c.text;
        EXPECT_EQ(CutToken(text, c.delim, c.takeRest), c.token) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(Replace, CaseRulesAndNoRescan) {
    EXPECT_EQ(ReplaceTextAll("Value=|EDTDPI|", "|edtDPI|", "300"), "Value=300");
    EXPECT_EQ(ReplaceAll("Value=|EDTDPI|", "|edtDPI|", "300"), "Value=|EDTDPI|");
    // Inserted text is not searched again: each of the three "a" becomes "aa" once, giving six.
    // Likewise "aaaa" below holds two matches, not three.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(ReplaceTextAll("abc", "", "x"), "abc");
    // Only a-z fold: an accented letter keeps its case.
    EXPECT_EQ(ReplaceTextAll(QString::fromUtf8("Ä-ä"), QString::fromUtf8("ä"), "x"), QString::fromUtf8("Ä-x"));
    EXPECT_EQ(ReplaceChar("First Name", ' ', "_"), "First_Name");
}

TEST(ExpandPlaceholders, MarkersNamesAndLookupErrors) {
    auto lookup = [](const QString &name) -> QString {
        if (name == "fail")
            throw std::runtime_error("no");
        return "<" + name + ">";
    };
    // A doubled marker gives one literal marker and a name is trimmed before lookup. An unpaired
    // marker is dropped, and a lookup that throws or a blank name adds nothing.
    EXPECT_EQ(ExpandPlaceholders("Total: $$5", '$', lookup), "Total: $5");
    EXPECT_EQ(ExpandPlaceholders("Hi $ name $!", '$', lookup), "Hi <name>!");
    EXPECT_EQ(ExpandPlaceholders("cost $abc", '$', lookup), "cost abc");
    EXPECT_EQ(ExpandPlaceholders("a$fail$b", '$', lookup), "ab");
    EXPECT_EQ(ExpandPlaceholders("a$ $b", '$', lookup), "ab");
    EXPECT_EQ(ExpandPlaceholders("", '$', lookup), "");
    EXPECT_EQ(ExpandPlaceholders("end$", '$', lookup), "end");
}

TEST(ExtractQuoted, BetweenQuotes) {
    // The result runs from the first quote to the next one, or to the end when none closes; with
    // no quote at all the whole text is kept.
    EXPECT_EQ(ExtractQuoted("say \"hello\" now", "\""), "hello");
    EXPECT_EQ(ExtractQuoted("say \"hello", "\""), "hello");
    EXPECT_EQ(ExtractQuoted("plain", "\""), "plain");
    EXPECT_EQ(ExtractQuoted("\"", "\""), "");
}

TEST(FileNames, PartsWithEitherSeparator) {
    // Either separator or a drive colon ends the folder part, and only the last extension is
    // dropped.
    EXPECT_EQ(ExtractFileNameNoExt("C:\\A\\b.c.txt"), "b.c");
    EXPECT_EQ(ExtractFileNameNoExt("C:\\A\\noext"), "noext");
    EXPECT_EQ(ExtractFileName("forms\\lease.tif"), "lease.tif");
    EXPECT_EQ(ExtractFileName("/tmp/x/lease.tif"), "lease.tif");
    EXPECT_EQ(ExtractFileName("C:lease.tif"), "lease.tif");
    EXPECT_EQ(ExtractFilePath("/tmp/x/lease.tif"), "/tmp/x/");
    EXPECT_EQ(ExtractFileExt("/tmp/a.b/c"), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
}

TEST(Digits, LastNonDigitPosAndPosText) {
    // Positions are 1-based and 0 means none: the last non-digit of "abc123" is "c" at 3, and
    // "DEF" is found in "abcdef" at 4 whatever the case.
    EXPECT_EQ(LastNonDigitPos("abc123"), 3);
    EXPECT_EQ(LastNonDigitPos("123"), 0);
    EXPECT_EQ(LastNonDigitPos(""), 0);
    EXPECT_EQ(PosText("DEF", "abcdef"), 4);
    EXPECT_EQ(PosText("x", "abc"), 0);
    EXPECT_EQ(PosText("", "abc"), 0);
    EXPECT_EQ(FitRange(5, 10, 20), 10);
    EXPECT_EQ(FitRange(25, 10, 20), 20);
    EXPECT_EQ(FitRange(15, 10, 20), 15);
}

// The trailing number counts up in its own width, "07" to "08", and grows as needed, "9" to "10",
// but wraps to "00" when 99 would pass mMax. With no number in the name, a numbered extension
// counts up; otherwise the name gets 1.
TEST(NextNumberedName, CountsUpNameOrExtension) {
    struct {
        QString in;
        int max;
        QString out;
    } cases[] = {
        {"Lease_07.pdf", 99999999, "Lease_08.pdf"},
        {"Lease_9.pdf", 99999999, "Lease_10.pdf"},
        {"Lease.pdf", 99999999, "Lease1.pdf"},
        {"scan.t01", 99999999, "scan.t02"},
        {"Doc_99.pdf", 99, "Doc_00.pdf"},
        {"123.pdf", 99999999, "123124.pdf"},
        {".pdf", 99999999, "1.pdf"},
        {"/a/b/x_1", 99999999, "/a/b/x_2"},
    };
    for (auto &c : cases)
        EXPECT_EQ(NextNumberedName(c.in, c.max), c.out) << c.in.toStdString();
}

TEST(Trim, DropsControlCharactersOnly) {
    // Control characters and spaces go from both ends; the no-break space U+00A0 lies above that
    // range and stays.
    EXPECT_EQ(Trim(QString("\x01 a b\r\n")), "a b");
    EXPECT_EQ(Trim(QString(QChar(0xA0)) + "a"), QString(QChar(0xA0)) + "a");
}
