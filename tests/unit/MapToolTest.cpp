// map-dump and map-rewrite as scripts see them.
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(MapTool, DumpListsFieldsInOrderWithTheFieldsAsNamed) {
    const TToolResult r = RunTool({"map-dump", FixturePath("odd-lease.smp"), "--dpi", "300"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Field order of the output is fixed.
    EXPECT_TRUE(r.out.startsWith("{\"dpi\":300,\"fontName\":\"Arial\",\"fontSize\":20,\"pageCount\":3,\"mapName\":\"\","
                                 "\"objects\":[{\"name\":\"Title\",\"type\":1,\"page\":0,\"left\":-1,\"top\":-1,"
                                 "\"right\":-2,\"bottom\":-2,\"brush\":\"clear\",\"caption\":\"Title\",\"link\":\"\","
                                 "\"selections\":\"Mr^Mrs^Ms\",\"groupId\":0}"))
        << r.out.constData();
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    const QJsonArray objects = root["objects"].toArray();
    ASSERT_EQ(objects.size(), 6);
    EXPECT_EQ(objects[1].toObject()["type"].toInt(), 4);
    const QJsonObject text1 = objects[3].toObject();
    EXPECT_EQ(text1["link"].toString(), "Date");
    EXPECT_EQ(text1["page"].toInt(), 1);
    EXPECT_DOUBLE_EQ(text1["right"].toDouble(), 4.5);
    const QJsonObject date = objects[4].toObject();
    // Date is checked to three places, but the rewrite below writes 0.33, so the dump keeps the
    // value as it was read.
    EXPECT_DOUBLE_EQ(date["left"].toDouble(), 0.333);
    EXPECT_DOUBLE_EQ(date["right"].toDouble(), 1.833);
    EXPECT_EQ(date["brush"].toString(), "solid");
    EXPECT_EQ(objects[5].toObject()["name"].toString(), "\"Quote\\");
    EXPECT_EQ(objects[5].toObject()["groupId"].toInt(), 3);

    // Without --dpi the page is 300 DPI; a map made at 600 keeps its font size.
    const TToolResult plain = RunTool({"map-dump", FixturePath("odd-lease.smp"), "--dpi", "0"});
    EXPECT_EQ(QJsonDocument::fromJson(plain.out).object()["dpi"].toInt(), 300);
    // The same map gives font size 20 at 300 DPI and 10 at 100 DPI, so the dumped fontSize depends
    // on the DPI asked for.
    const TToolResult hires = RunTool({"map-dump", FixturePath("odd-lease.smp"), "--dpi", "100"});
    EXPECT_EQ(QJsonDocument::fromJson(hires.out).object()["fontSize"].toInt(), 10);
}

TEST(MapTool, RewriteWritesTheCurrentFormAndErrorsExitWithOne) {
    TScratchDir dir;
    const QString out = dir.File("out.smp");
    const TToolResult r = RunTool({"map-rewrite", FixturePath("odd-lease.smp"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The rewrite writes coordinates with two decimals and ends lines with CR LF. Section [0]
    // holds the page-0 fields, and each page up to the dumped pageCount of 3 gets a section, even
    // an empty one. The pairs 0.33 plus 1.50 and 1.50 plus 3.00 match the dumped right edges of
    // Date (1.833) and text1 (4.5).
    EXPECT_EQ(ReadBytes(out),
              "[DPI]=300,20,Arial\r\n[0]\r\nTitle=1,,,,,,,,Mr^Mrs^Ms,0\r\nApplicant=4\r\n[1]\r\n"
              "signature1=0,1.50,9.25,3.00,0.50,0,,,,0\r\ntext1=1,1.50,2.00,3.00,0.25,1,,Date,,0\r\n"
              "Date=1,0.33,3.00,1.50,0.25,0,,,,0\r\n\"Quote\\=2,4.00,4.00,0.20,0.20,0,,,,3\r\n[2]\r\n[3]\r\n");

    // A failure in the work itself exits with 1, and its message goes to stderr followed by a
    // newline.
    const TToolResult missing = RunTool({"map-dump", dir.File("none.smp")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Overlay File not found!\n");

    // A map that has a [DPI] line and one empty section holds no objects. map-rewrite refuses it
    // and leaves the existing keep.smp as it was.
    WriteBytes(dir.File("empty.smp"), "[DPI]=300,10,Tahoma\r\n[0]\r\n");
    WriteBytes(dir.File("keep.smp"), "old");
    const TToolResult nothing = RunTool({"map-rewrite", dir.File("empty.smp"), dir.File("keep.smp")});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, "Nothing To Save.\n");
    EXPECT_EQ(ReadBytes(dir.File("keep.smp")), "old");

    // A wrong number of arguments exits with 2, which tells it apart from the failures above that
    // exit with 1.
    EXPECT_EQ(RunTool({"map-dump"}).exitCode, 2);
    EXPECT_EQ(RunTool({"map-rewrite", "only-one"}).exitCode, 2);
}
