// inkvale-tool burn: answers drawn into a document's pages and written out.
#include "TestSupport.h"
#include "workflow/sample/SampleForm.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Counts pixels with grey below 128 inside mArea, edges included.
int DarkPixels(const QImage &mImage, const QRect &mArea) {
    int dark = 0;
    for (int y = mArea.top(); y <= mArea.bottom(); ++y)
        for (int x = mArea.left(); x <= mArea.right(); ++x)
            dark += qGray(mImage.pixel(x, y)) < 128;
    return dark;
}

} // namespace

TEST(BurnTool, DrawsAnswersIntoTheFieldsAndWritesThePages) {
    TScratchDir dir;
    QImage scan(600, 600, QImage::Format_RGB32);
    scan.fill(Qt::white);
    // Dividing 200 by 0.0254 turns 200 dots per inch into dots per meter, the unit QImage stores,
    // so the saved PNG carries 200 DPI.
    scan.setDotsPerMeterX(qRound(200 / 0.0254));
    scan.setDotsPerMeterY(qRound(200 / 0.0254));
    ASSERT_TRUE(scan.save(dir.File("form.png")));
    // After its first number, each field line gives left, top, width and height in inches, as the
    // expected rectangles show: Name at 0.5, 0.5, 2.0, 0.3 becomes QRect(100, 100, 400, 60) at 200
    // DPI.
    WriteBytes(dir.File("form.smp"), "[DPI]=200,10,Tahoma\r\n[0]\r\nGlobal=1,,,,,,,,,0\r\n[1]\r\n"
                                     "Name=1,0.50,0.50,2.00,0.30,0,,,,0\r\n"
                                     "Agree=2,0.50,1.50,0.20,0.20,0,,,,0\r\n"
                                     "Empty=1,0.50,2.00,2.00,0.30,0,,,,0\r\n");
    // Empty is in the map but not in the answers, so it must stay blank.
    WriteBytes(dir.File("form.ans"), "Name=Jane Doe\r\nAgree=1\r\n");

    const TToolResult r = RunTool({"burn", dir.File("form.png"), dir.File("form.smp"), dir.File("form.ans"),
                                   dir.File("signed.png"), "--dpi", "200"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QImage out(dir.File("signed.png"));
    ASSERT_EQ(out.size(), QSize(600, 600));
    const QRect name(100, 100, 400, 60), agree(100, 300, 40, 40);
    EXPECT_GT(DarkPixels(out, name), 100);
    EXPECT_GT(DarkPixels(out, agree), 10);
    // All ink lies in Name and Agree: the unanswered field and the rest of the page stay white.
    EXPECT_EQ(DarkPixels(out, out.rect()), DarkPixels(out, name) + DarkPixels(out, agree));
}

// burn and sign size the answers' text by one rule: a 100-DPI document with
// a 100-DPI map comes out the same from both (the map is read against the
// document's resolution, not the empty view's).
TEST(BurnTool, DrawsTextAsLargeAsSignDoes) {
    TScratchDir dir;
    QImage scan(850, 400, QImage::Format_RGB32);
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(qRound(100 / 0.0254));
    scan.setDotsPerMeterY(qRound(100 / 0.0254));
    // The scan goes in as a one-page TIFF at 100 DPI, 8.5 by 4 inches.
    WriteMultiPageTiff(dir.File("form.tif"), {scan});
    WriteBytes(dir.File("form.smp"), "[DPI]=100,10,Tahoma\r\n[1]\r\nName=1,0.50,0.50,7.00,2.00,0,,,,0\r\n");
    WriteBytes(dir.File("form.ans"), "Name=Jane Doe\r\n");

    TToolResult r = RunTool({"burn", dir.File("form.tif"), dir.File("form.smp"), dir.File("form.ans"),
                             dir.File("burned.png"), "--dpi", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The pack step bundles the answers, the TIFF under the given member name and the map into one
    // package for sign to render.
    r = RunTool({"pack", dir.File("form.stif"), dir.File("form.ans"), dir.File("form.tif") + "=form~^~^OVERLAY.tif",
                 dir.File("form.smp")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    r = RunTool({"sign", dir.File("form.stif"), dir.File("signed.png"), "--dpi", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();

    const QImage burned(dir.File("burned.png")), signedPage(dir.File("signed.png"));
    ASSERT_EQ(burned.size(), QSize(850, 400));
    ASSERT_EQ(signedPage.size(), burned.size());
    const int ink = DarkPixels(burned, burned.rect());
    EXPECT_GT(ink, 100);
    // Equal ink on both outputs means burn and sign drew the same text at the same size.
    EXPECT_EQ(ink, DarkPixels(signedPage, signedPage.rect()));
    // 10-point text at 100 DPI stays in the upper part of the box.
    EXPECT_EQ(DarkPixels(burned, QRect(50, 110, 700, 140)), 0) << "text drawn larger than its point size";
}

TEST(BurnTool, MissingInputsAreNamed) {
    TScratchDir dir;
    QImage scan(50, 50, QImage::Format_RGB32);
    scan.fill(Qt::white);
    ASSERT_TRUE(scan.save(dir.File("form.png")));
    WriteBytes(dir.File("form.smp"), "[1]\r\nA=1,0.10,0.10,0.20,0.20,0,,,,0\r\n");

    // none.smp does not exist, so the missing map is reported first, as the overlay file.
    TToolResult r = RunTool({"burn", dir.File("form.png"), dir.File("none.smp"), dir.File("a.ans"), dir.File("o.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.endsWith("Overlay File not found!\n")) << r.err.constData();

    // With the map present, the missing answers file is reported by its path and no output file is
    // written.
    r = RunTool({"burn", dir.File("form.png"), dir.File("form.smp"), dir.File("a.ans"), dir.File("o.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(dir.File("a.ans").toUtf8())) << r.err.constData();
    EXPECT_FALSE(QFile::exists(dir.File("o.png")));

    // Too few arguments give exit code 2, kept apart from the failures above that give 1.
    EXPECT_EQ(RunTool({"burn", dir.File("form.png")}).exitCode, 2);
}
