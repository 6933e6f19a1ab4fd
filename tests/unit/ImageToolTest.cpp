// inkvale-tool doc-info and convert.

#include "ImagingTestSupport.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <tiffio.h>

// doc-info reports every page of a TIFF as loading sees it.
TEST(ImageTool, DocInfoListsPages) {
    TScratchDir dir;
    const QImage form = MakeFormImage(300, 390, 1);
    const QString file = dir.File(QStringLiteral("scan.tif"));
    // The second page stores 40 pixels per centimetre, so doc-info is expected to report 40 × 2.54
    // = 101.6, rounded to 102 DPI on both axes. The first page keeps its 200 DPI and 1 bit per
    // pixel.
    WriteTestTiff(file, {TTestTiffPage{ToTestMono(form), COMPRESSION_CCITTFAX4, true, 200, 200},
                         TTestTiffPage{form.convertToFormat(QImage::Format_Grayscale8), COMPRESSION_LZW, true, 40, 40,
                                       RESUNIT_CENTIMETER}});
    const TToolResult run = RunTool({QStringLiteral("doc-info"), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Both sides are parsed and compared as objects, so the check ignores key order and whitespace
    // in the tool's output.
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object(), QJsonDocument::fromJson(R"({"pages":[
                  {"width":300,"height":390,"dpiX":200,"dpiY":200,"bitsPerPixel":1},
                  {"width":300,"height":390,"dpiX":102,"dpiY":102,"bitsPerPixel":8}]})")
                                                             .object());
}

// convert takes the option names in any case and writes what they say.
TEST(ImageTool, ConvertAppliesOptions) {
    TScratchDir dir;
    const QString pdf = dir.File(QStringLiteral("form.pdf"));
    WriteTestPdf(pdf, 2);
    const QString tif = dir.File(QStringLiteral("out.tif"));
    // The lower-case value checks that option values are matched without regard to case. The test
    // PDF's pages render to 2550 x 3300 at 300 DPI, so at 200 DPI they become 1700 x 2200.
    TToolResult run = RunTool({QStringLiteral("convert"), pdf, tif, QStringLiteral("--tiff-compression"),
                               QStringLiteral("g4fax"), QStringLiteral("--dpi"), QStringLiteral("200")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const TProcessResult info = RunProgram(QStringLiteral("tiffinfo"), {tif});
    // tiffinfo prints one block per directory, so each expected line appears once for each of the
    // two pages.
    EXPECT_EQ(info.fOut.count(QStringLiteral("Compression Scheme: CCITT Group 4")), 2);
    EXPECT_EQ(info.fOut.count(QStringLiteral("Image Width: 1700 Image Length: 2200")), 2);

    const QString out = dir.File(QStringLiteral("out.pdf"));
    // This option uses the --name=value form with a mixed-case value. A4 is 210 x 297 mm, which
    // pdfinfo shows as 595 x 842 points.
    run = RunTool({QStringLiteral("convert"), tif, out, QStringLiteral("--pdf-compression=Lzw"),
                   QStringLiteral("--paper"), QStringLiteral("a4"), QStringLiteral("--jpeg-quality"),
                   QStringLiteral("40")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(RunProgram(QStringLiteral("pdfinfo"), {out}).fOut.contains(QStringLiteral("595 x 842 pts")));
    // A PDF stream compressed with LZW names the /LZWDecode filter, so the raw bytes are searched
    // for it.
    EXPECT_TRUE(ReadBytes(out).contains("/LZWDecode"));
    EXPECT_EQ(RunProgram(QStringLiteral("pdfinfo"), {out}).fOut.count(QStringLiteral("Pages:           2")), 1);
}

// Wrong names and numbers are usage errors (exit 2); a document that cannot
// be read is a refusal (exit 1) naming the file.
TEST(ImageTool, BadArgumentsAndInput) {
    TScratchDir dir;
    const QString in = dir.File(QStringLiteral("in.png"));
    ASSERT_TRUE(MakeFormImage(100, 130, 1).save(in));
    const QString out = dir.File(QStringLiteral("out.pdf"));
    // Each entry pairs a known option with a value it does not accept, and every run must stop
    // with the usage exit code 2.
    const QStringList bad[] = {
        {QStringLiteral("--tiff-compression"), QStringLiteral("ZSTD")},
        {QStringLiteral("--pdf-compression"), QStringLiteral("CCITT1D")},
        {QStringLiteral("--paper"), QStringLiteral("A7")},
        {QStringLiteral("--dpi"), QStringLiteral("high")},
        {QStringLiteral("--colour"), QStringLiteral("red")},
    };
    for (const QStringList &options : bad) {
        const TToolResult run = RunTool(QStringList{QStringLiteral("convert"), in, out} + options);
        EXPECT_EQ(run.exitCode, 2) << options.join(u' ').toStdString();
    }
    // Too few positional arguments are also usage errors: convert without an output, and doc-info
    // without an input.
    EXPECT_EQ(RunTool({QStringLiteral("convert"), in}).exitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("doc-info")}).exitCode, 2);

    // A missing file passes the argument checks but fails to load. The exit code is therefore 1,
    // and stderr must name the path.
    const QString missing = dir.File(QStringLiteral("missing.tif"));
    const TToolResult run = RunTool({QStringLiteral("doc-info"), missing});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(missing.toUtf8())) << run.err.toStdString();
    // An unsupported output extension is a refusal with exit code 1, not a usage error.
    const TToolResult gif = RunTool({QStringLiteral("convert"), in, dir.File(QStringLiteral("out.gif"))});
    EXPECT_EQ(gif.exitCode, 1);
    EXPECT_TRUE(gif.err.contains(".gif")) << gif.err.toStdString();
}

// doc-info says of each PDF page whether it was taken from the scan or rendered.
TEST(ImageTool, DocInfoSaysHowPdfPagesWereMade) {
    TScratchDir dir;
    const QString tif = dir.File(QStringLiteral("scan.tif"));
    WriteTestTiff(tif, {TTestTiffPage{ToTestMono(MakeFormImage(300, 390, 1)), COMPRESSION_CCITTFAX4, true, 200, 200}});
    const QString scan = dir.File(QStringLiteral("scan.pdf"));
    // With these options, doc-info is expected to find the scan in the PDF at its own 300 x 390
    // pixels, 200 DPI and 1 bit, and to mark it as taken.
    ASSERT_EQ(
        RunTool({QStringLiteral("convert"), tif, scan, QStringLiteral("--pdf-compression"), QStringLiteral("G4FAX"),
                 QStringLiteral("--paper"), QStringLiteral("Auto"), QStringLiteral("--dpi"), QStringLiteral("0")})
            .exitCode,
        0);
    // A page drawn by WriteTestPdf is expected to be rendered at 300 DPI, into 2550 x 3300 pixels
    // of 8-bit grey.
    const QString text = dir.File(QStringLiteral("form.pdf"));
    WriteTestPdf(text, 1);
    const struct {
        QString fFile;
        const char *fExpected;
    } cases[] = {
        {scan, R"({"pages":[{"width":300,"height":390,"dpiX":200,"dpiY":200,"bitsPerPixel":1,"pdfPage":"taken"}]})"},
        {text,
         R"({"pages":[{"width":2550,"height":3300,"dpiX":300,"dpiY":300,"bitsPerPixel":8,"pdfPage":"rendered"}]})"},
    };
    for (const auto &c : cases) {
        const TToolResult run = RunTool({QStringLiteral("doc-info"), c.fFile});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // On a mismatch the raw output is printed, so the differing field can be seen.
        EXPECT_EQ(QJsonDocument::fromJson(run.out).object(), QJsonDocument::fromJson(c.fExpected).object())
            << run.out.toStdString();
    }
}
