// The rules for names: what the code page of the program's files can hold,
// the stand-in for names the program makes itself, and what a person may type
// as a field name, a link or choices.
#include "TestSupport.h"
#include "model/FieldNames.h"
#include "util/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, FirstCharacterOutsideAndTheRefusalNamesIt) {
    EXPECT_EQ(FirstOutsideCodePage(QString::fromUtf8("Größe €")), QString());
    EXPECT_EQ(FirstOutsideCodePage(QString::fromUtf8("Łódź")), QString::fromUtf8("Ł"));
    // A character beyond the 16-bit range is named whole, not half.
    EXPECT_EQ(FirstOutsideCodePage(QString::fromUtf8("a😀b")), QString::fromUtf8("😀"));

    EXPECT_EQ(MessageOf([] { RequireCodePage(QString::fromUtf8("Größe"), "The name"); }), QString());
    EXPECT_EQ(MessageOf([] { RequireCodePage(QString::fromUtf8("Łódź.tif"), "The member name"); }),
              QString::fromUtf8("The member name \"Łódź.tif\" holds \"Ł\" (U+0141), a character that cannot be "
                                "written in the program's files (Windows-1252)."));
    EXPECT_TRUE(MessageOf([] { RequireCodePage(QString::fromUtf8("x😀"), "The name"); }).contains("U+1F600"));
}

TEST(CodePage, StandInKeepsWhatFitsAndNeverBringsInAFileNameSeparator) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"Łódź.tif", "Lódz.tif"}, // stroke letter by table, accent dropped, ó fits as it is
        {"Straße Œuvre €.tif", "Straße Œuvre €.tif"},
        {"Ščř-ǅ.stif", "Šcr-Dz.stif"}, // Š fits; ǅ decomposes to D, z and a caron
        {"日本.tif", "__.tif"},
        {"😀.tif", "_.tif"},                   // one stand-in for one character, however it is stored
        {"ﬁle.tif", "file.tif"},              // ligature by compatibility
        {"a／b＼c：d？.tif", "a_b_c_d_.tif"}, // full-width separators never become real ones
    };
    for (const auto &c : cases) {
        const QString out = CodePageStandIn(QString::fromUtf8(c.in));
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.in;
        EXPECT_TRUE(FirstOutsideCodePage(out).isEmpty()) << c.in;
    }
}

TEST(FieldNames, WhatAPersonTypesIsRefusedWithTheReason) {
    EXPECT_EQ(FieldNameFault("Tenant_Name"), QString());
    EXPECT_EQ(FieldNameFault(QString::fromUtf8("Größe")), QString());
    EXPECT_EQ(FieldColumnFault("", "The link"), QString());
    EXPECT_EQ(FieldColumnFault("Mr^Mrs^Ms", "The choices"), QString());

    const struct {
        QString name;
        const char *says;
    } refused[] = {
        {"", "needs a name"},
        {"  ", "needs a name"},
        {"a=b", "\"=\""},
        {"a,b", "\",\""},
        {"a;b", "\";\""},
        {"a[1]", "\"[\""},
        {"a\nb", "line break"},
        {"a\tb", "control character"},
        {QString::fromUtf8("Łódź"), "\"Ł\""},
    };
    for (const auto &c : refused) {
        const QString fault = FieldNameFault(c.name);
        EXPECT_TRUE(fault.contains(c.says)) << c.name.toStdString() << ": " << fault.toStdString();
        EXPECT_EQ(MessageOf([&] { RequireFieldName(c.name); }), fault);
    }
    // Links and choices are columns: "," ";" "[" stay refused there, "=" does not.
    EXPECT_TRUE(FieldColumnFault("Yes, please^No", "The choices").startsWith("The choices"));
    EXPECT_TRUE(FieldColumnFault("x;y", "The link").contains("\";\""));
    EXPECT_EQ(FieldColumnFault("a=b", "The link"), QString());
}
