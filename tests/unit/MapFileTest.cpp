// The signature map file: the reader's rules, the writer's exact bytes, and
// damaged input.
#include "TestSupport.h"
#include "model/SignatureItemsManager.h"
#include "model/TextLines.h"
#include "util/InkvaleError.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kExample = "[DPI]=300,10,Tahoma\r\n"
                            "[0]\r\n"
                            "Title=1,,,,,,,,Mr^Mrs^Ms,0\r\n"
                            "Applicant=4\r\n"
                            "[1]\r\n"
                            "signature1=0,1.50,9.25,3.00,0.50,0,,,,0\r\n"
                            "text1=1,1.50,2.00,3.00,0.25,1,,,,0\r\n";

// The manager reads and writes through a scratch folder and is tied to a view whose page carries
// only a resolution, and to a font it may change; the view's page must be set before any load,
// since the reader scales the font against it.
struct TMap {
    TScratchDir dir;
    TVectorPage view;
    TFontSpec font;
    TSignatureItemsManager manager{&view, &font};

    // The default of 300 matches the example's DPI line, so loading the example leaves the font
    // size as the file gives it.
    explicit TMap(int mDpi = 300) {
        TPage page;
        page.fDpiX = page.fDpiY = mDpi;
        view.SetPage(page);
    }
    // Every load overwrites the same "in.smp", so one fixture can load several texts in turn.
    void Load(const QByteArray &mBytes) {
        WriteBytes(dir.File("in.smp"), mBytes);
        manager.LoadFile(dir.File("in.smp"));
    }
    // With an empty map name no "[MAP]" line is written; compare the example's output with the
    // "Lease" test.
    QByteArray Save(const QString &mMapName = QString()) {
        manager.SaveFile(dir.File("out.smp"), mMapName);
        return ReadBytes(dir.File("out.smp"));
    }
    // Indexes the list in the order the fields were read or pushed; at() throws rather than
    // reading past the end.
    const TSignObject &At(size_t mIndex) const { return *manager.ObjList().at(mIndex); }
};

} // namespace

TEST(MapFile, ExampleReadsAndIsWrittenBackByteForByte) {
    TMap m;
    m.Load(kExample);
    ASSERT_EQ(m.manager.ObjList().size(), 4u);
    EXPECT_EQ(m.manager.PageCount(), 1);
    EXPECT_EQ(m.manager.OverlayDPI(), 300);

    const TSignObject &title = m.At(0);
    EXPECT_EQ(title.fName, "Title");
    EXPECT_EQ(title.fPage, 0);
    EXPECT_EQ(title.fObjType, otText);
    // Columns left empty read as -1, so a field without a box gets left -1, top -1 and, adding
    // width -1 and height -1, right -2 and bottom -2.
    EXPECT_EQ(title.fRect, (TFloatRect{-1, -1, -2, -2}));
    EXPECT_EQ(title.fBStyle, bsClear);
    // With the caption column empty, the caption reads as the field's name.
    EXPECT_EQ(title.fCaption, "Title");
    EXPECT_EQ(title.fSelections, "Mr^Mrs^Ms");

    const TSignObject &applicant = m.At(1);
    EXPECT_EQ(applicant.fObjType, otBreak);
    EXPECT_EQ(applicant.fRect, (TFloatRect{-1, -1, -2, -2}));

    const TSignObject &signature = m.At(2);
    EXPECT_EQ(signature.fPage, 1);
    EXPECT_EQ(signature.fObjType, otSignature);
    EXPECT_DOUBLE_EQ(signature.fRect.Left, 1.5);
    // The file stores width and height, the object right and bottom: 9.25 + 0.50 = 9.75.
    EXPECT_DOUBLE_EQ(signature.fRect.Bottom, 9.75);
    // A border column of exactly "0" gives a solid border; "1" and an empty column give a clear
    // one.
    EXPECT_EQ(signature.fBStyle, bsSolid);
    EXPECT_EQ(m.At(3).fBStyle, bsClear);

    // CR LF ends, two decimals and the page markers all come back unchanged.
    EXPECT_EQ(m.Save(), kExample);
}

TEST(MapFile, NumbersAreWrittenWithTwoDecimalsAndAPeriod) {
    TMap m;
    auto field = std::make_unique<TSignObject>();
    field->fName = "f";
    field->fPage = 1;
    // Width 1.5 is kept through right - left; 0.333 is written as "0.33" and so reads back as
    // 0.33, with right 0.33 + 1.5 = 1.83.
    field->fRect = {0.333, 2, 0.333 + 1.5, 2.25};
    field->fGroupID = 12;
    m.manager.ObjList().push_back(std::move(field));
    // Sets the page count to 3, so a marker is written for every page from 0 to 3 even though only
    // page 1 has a field.
    m.manager.ObjectsToList(3); // page count 3 (the view is empty)
    EXPECT_EQ(m.Save("Lease"), "[DPI]=300,10,Tahoma\r\n[MAP]=Lease\r\n[0]\r\n[1]\r\nf=1,0.33,2.00,1.50,0.25,0,,,,12\r\n"
                               "[2]\r\n[3]\r\n");
    m.manager.LoadFile(m.dir.File("out.smp"));
    EXPECT_EQ(m.manager.MapName(), "Lease");
    EXPECT_EQ(m.manager.PageCount(), 3);
    EXPECT_DOUBLE_EQ(m.At(0).fRect.Left, 0.33);
    EXPECT_DOUBLE_EQ(m.At(0).fRect.Top, 2.0);
    EXPECT_DOUBLE_EQ(m.At(0).fRect.Right, 1.83);
    EXPECT_DOUBLE_EQ(m.At(0).fRect.Bottom, 2.25);
    EXPECT_EQ(m.At(0).fGroupID, 12);
}

TEST(MapFile, DpiLineSetsTheDefaultFont) {
    struct {
        const char *line;
        int viewDpi;
        const char *face;
        int size;
    } cases[] = {
        {"[DPI]=150,10,Arial", 300, "Arial", 20},
        {"[DPI]=600,10,Arial", 300, "Arial", 10},
        {"[dpi]=200,9,Courier New", 300, "Courier New", 14}, // 13.5 rounds to even
        {"[DPI]=300", 300, "Tahoma", 12},
        {"[DPI]=abc,11", 300, "Tahoma", 11},
        {"[DPI]=300,big,Arial", 300, "Arial", 12},
        {"[DPI]=0,10,Arial", 300, "Arial", 10}, // no usable file resolution: no scaling
        {"[DPI]=-50,10,Arial", 300, "Arial", 10},
        {"[DPI]=1,2000000000", 300, "Tahoma", 2147483647},
    };
    // Cases from the table: a 150 DPI file with size 10 seen at 300 DPI gives 10 * 300 / 150 = 20,
    // and 200 DPI gives 13.5, written down as 14; a 600 DPI file, an unreadable or non-positive
    // resolution all leave the size as written; 2000000000 scaled by 300 ends at the int maximum.
    for (const auto &c : cases) {
        TMap m(c.viewDpi);
        // The font is reset for each case so a column the line leaves out shows through as Tahoma
        // 12.
        m.font = TFontSpec{"Tahoma", 12};
        // A field line follows the DPI line, so each case also checks that an odd DPI line does
        // not stop the rest of the file from being read.
        m.Load(QByteArray(c.line) + "\r\n[1]\r\nx=1,1.00,1.00,1.00,1.00,0,,,,0\r\n");
        EXPECT_EQ(m.font.fName, c.face) << c.line;
        EXPECT_EQ(m.font.fSize, c.size) << c.line;
        EXPECT_EQ(m.manager.OverlayDPI(), c.viewDpi) << c.line;
        EXPECT_EQ(m.manager.ObjList().size(), 1u) << c.line;
    }
}

TEST(MapFile, ReaderRulesForOddLines) {
    TMap m;
    m.Load("early=2,0.10,0.20,0.30,0.40,0,,,,0\n"
           "; a comment\n"
           "[2]\n"
           "plain letters\n"
           "skip=1,1.00;x\n"
           "short=1,2.00\n"
           "  spaced = 1 , 1.00 , 2.00 , 3.00 , 4.00 , 0 , Cap , L , S , 7 \n"
           "[5]\n"
           "\n"
           "empty=\n");
    ASSERT_EQ(m.manager.ObjList().size(), 5u);
    EXPECT_EQ(m.manager.PageCount(), 5);

    // A field before any page marker goes to page 0; kind 2 is a check box.
    EXPECT_EQ(m.At(0).fPage, 0); // before the first marker
    EXPECT_EQ(m.At(0).fObjType, otCheckBox);

    EXPECT_EQ(m.At(1).fName, "");
    EXPECT_EQ(m.At(1).fPage, 2);
    EXPECT_EQ(m.At(1).fObjType, otText);
    EXPECT_EQ(m.At(1).fRect, TFloatRect{});

    const TSignObject &shortLine = m.At(2);
    EXPECT_EQ(shortLine.fObjType, otText);
    // Too few columns give the same -1 box as a field with none.
    EXPECT_EQ(shortLine.fRect, (TFloatRect{-1, -1, -2, -2}));
    EXPECT_EQ(shortLine.fBStyle, bsClear);
    EXPECT_EQ(shortLine.fCaption, "2.00");

    const TSignObject &spaced = m.At(3);
    // The name keeps its leading spaces and the space before "=", while the numbers and texts
    // after it are read without their spaces.
    EXPECT_EQ(spaced.fName, "  spaced ");
    // Left 1, top 2, width 3 and height 4 give right 4 and bottom 6.
    EXPECT_EQ(spaced.fRect, (TFloatRect{1, 2, 4, 6}));
    EXPECT_EQ(spaced.fBStyle, bsClear); // " 0 " is not exactly "0"
    EXPECT_EQ(spaced.fCaption, "Cap");
    EXPECT_EQ(spaced.fLink, "L");
    EXPECT_EQ(spaced.fSelections, "S");
    EXPECT_EQ(spaced.fGroupID, 7);

    EXPECT_EQ(m.At(4).fPage, 5);
    EXPECT_EQ(m.At(4).fRect, TFloatRect{});
}

TEST(MapFile, EncodingsAndLineEnds) {
    auto Utf16Le = [](const QString &mText) {
        // Puts the little-endian mark before the string's 16-bit units as they lie in memory.
        return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(mText.utf16()), 2 * mText.size());
    };
    const QString name = QString::fromUtf8("Größe_€");
    struct {
        const char *label;
        QByteArray bytes;
    } cases[] = {
        {"1252 CRLF", "[1]\r\nGr\xF6\xDF"
                      "e_\x80=1,1.00,1.00,1.00,1.00,0,,,,0\r\n"},
        {"1252 LF", "[1]\nGr\xF6\xDF"
                    "e_\x80=1,1.00,1.00,1.00,1.00,0,,,,0"},
        {"1252 CR", "[1]\rGr\xF6\xDF"
                    "e_\x80=1,1.00,1.00,1.00,1.00,0,,,,0\r"},
        {"UTF-8 BOM", "\xEF\xBB\xBF[1]\r\n" + name.toUtf8() + "=1,1.00,1.00,1.00,1.00,0,,,,0\r\n"},
        {"UTF-16LE BOM", Utf16Le(QStringLiteral("[1]\r\n") + name + "=1,1.00,1.00,1.00,1.00,0,,,,0\n")},
    };
    // The big-endian text is built by hand: after the FE FF mark, each unit's high byte and then
    // its low byte.
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar c : QStringLiteral("[1]\n") + name + "=1,1.00,1.00,1.00,1.00,0,,,,0")
        utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xff);
    for (const auto &c : cases) {
        TMap m;
        m.Load(c.bytes);
        ASSERT_EQ(m.manager.ObjList().size(), 1u) << c.label;
        EXPECT_EQ(m.At(0).fName, name) << c.label;
        EXPECT_EQ(m.At(0).fPage, 1) << c.label;
        // Always written back in the code page with CR LF.
        EXPECT_TRUE(m.Save().contains("\r\nGr\xF6\xDF"
                                      "e_\x80=1,1.00,"))
            << c.label;
    }
    TMap be;
    be.Load(utf16be);
    ASSERT_EQ(be.manager.ObjList().size(), 1u);
    EXPECT_EQ(be.At(0).fName, name);
    // An empty line in the middle is kept; a newline at the end adds no empty last line.
    EXPECT_EQ(SplitTextLines("a\r\n\r\nb\n"), (QStringList{"a", "", "b"}));
}

TEST(MapFile, WriterKeepsSeparatorsFromCorruptingTheFileAndNamesAsRead) {
    TMap m;
    auto add = [&](int mPage, const QString &mName, const QString &mLink, const QString &mSelections) {
        auto field = std::make_unique<TSignObject>();
        field->fPage = mPage;
        field->fName = mName;
        field->fLink = mLink;
        field->fSelections = mSelections;
        field->fRect = {1, 1, 2, 2};
        m.manager.ObjList().push_back(std::move(field));
    };
    // The "[" and "=" in the name, the ";" in the link and the "," in the choices are each written
    // as "_"; the "," in the name stays.
    add(1, "a[2]=b, c", "x;y", "Yes, please^No");
    add(1, "after", "", "");
    m.manager.ObjectsToList(2);
    // Added after the list was rebuilt, and still written; its CR and LF each become "_", giving
    // "c__d".
    add(1, "c\r\nd", "", "");
    const QByteArray saved = m.Save();
    // A "," in a name is harmless and kept, so the name keeps its answers.
    EXPECT_TRUE(saved.contains("\r\na_2]_b, c=1,1.00,1.00,1.00,1.00,0,,x_y,Yes_ please^No,0\r\n")) << saved.constData();
    m.manager.LoadFile(m.dir.File("out.smp"));
    ASSERT_EQ(m.manager.ObjList().size(), 3u);
    // Because "[" was replaced, "a[2]" in the first name is not read back as a page marker, so
    // every field stays on page 1.
    for (const auto &f : m.manager.ObjList())
        EXPECT_EQ(f->fPage, 1);
    EXPECT_EQ(m.At(0).fName, "a_2]_b, c");
    EXPECT_EQ(m.At(1).fName, "after");
    EXPECT_EQ(m.At(2).fName, "c__d");
    // Read and written again: unchanged.
    EXPECT_EQ(m.Save(), saved);
}

TEST(MapFile, TextsOutsideTheCodePageAreRefusedNotWrittenAsQuestionMarks) {
    const QString city = QString::fromUtf8("Łódź");
    struct {
        const char *label;
        QByteArray line;
        QString what;
    } cases[] = {
        {"name", city.toUtf8() + "=1,1.00,1.00,1.00,1.00,0,,,,0", "The field name"},
        {"link", "a=1,1.00,1.00,1.00,1.00,0,," + city.toUtf8() + ",,0", "The link of field \"a\""},
        {"choices", "a=1,1.00,1.00,1.00,1.00,0,,,x^" + city.toUtf8() + ",0", "The choices of field \"a\""},
    };
    for (const auto &c : cases) {
        TMap m;
        // The byte-order mark makes the reader take the line as UTF-8, so "Ł" reaches the field.
        m.Load("\xEF\xBB\xBF[1]\r\n" + c.line + "\r\n");
        // Known contents show that a refused save leaves the earlier file as it was.
        WriteBytes(m.dir.File("out.smp"), "keep me");
        const QString message = MessageOf([&] { m.Save(); });
        EXPECT_TRUE(message.startsWith(c.what)) << c.label << ": " << message.toStdString();
        // The message names the first character that cannot be written, with its code point.
        EXPECT_TRUE(message.contains(QString::fromUtf8("\"Ł\" (U+0141)"))) << c.label << ": " << message.toStdString();
        EXPECT_EQ(ReadBytes(m.dir.File("out.smp")), "keep me") << c.label;
    }
}

TEST(MapFile, RefusalsLeaveFilesAndStateAlone) {
    TMap m;
    EXPECT_EQ(MessageOf([&] { m.manager.LoadFile(m.dir.File("missing.smp")); }), "Overlay File not found!");
    // A folder path is refused with the same message as a missing file.
    EXPECT_EQ(MessageOf([&] { m.manager.LoadFile(m.dir.Path()); }), "Overlay File not found!");

    WriteBytes(m.dir.File("out.smp"), "keep me");
    // An empty list is refused before the target file is touched.
    EXPECT_EQ(MessageOf([&] { m.manager.SaveFile(m.dir.File("out.smp"), QString()); }), "Nothing To Save.");
    EXPECT_EQ(ReadBytes(m.dir.File("out.smp")), "keep me");

    // A file without lines empties the list.
    m.Load(kExample);
    // After the example was loaded, an empty file leaves the list empty and the page count at 1.
    m.Load("");
    EXPECT_TRUE(m.manager.IsEmpty());
    EXPECT_EQ(m.manager.PageCount(), 1);

    // A page number no document has: a clear error naming the file, nothing changed.
    m.Load(kExample);
    // Page 1 is valid, so the error comes from the marker that follows it; the list of four and
    // the font from the earlier load stay.
    WriteBytes(m.dir.File("bad.smp"), "[1]\r\na=1\r\n[2000000000]\r\nb=1\r\n");
    const QString message = MessageOf([&] { m.manager.LoadFile(m.dir.File("bad.smp")); });
    EXPECT_TRUE(message.contains(m.dir.File("bad.smp"))) << message.toStdString();
    EXPECT_EQ(m.manager.ObjList().size(), 4u);
    EXPECT_EQ(m.font.fName, "Tahoma");

    // An unwritable target names the file; nothing half-written is left.
    const QString target = m.dir.File("no-such-folder/out.smp");
    EXPECT_TRUE(MessageOf([&] { m.manager.SaveFile(target, QString()); }).contains(target));
}

TEST(MapFile, KindBeyondTheNamedOnesIsKeptAsTypeOnly) {
    TMap m;
    // Kind 300 is kept as 300 % 256 = 44 and -1 as 255; for such kinds the box is dropped, and
    // each is written back as a line holding only its kind.
    m.Load("[1]\r\nodd=300,1.00,1.00,1.00,1.00,0,,,,0\r\nneg=-1\r\n");
    EXPECT_EQ(int(m.At(0).fObjType), 300 % 256);
    EXPECT_EQ(int(m.At(1).fObjType), 255);
    EXPECT_EQ(m.Save(), "[DPI]=300,10,Tahoma\r\n[0]\r\n[1]\r\nodd=44\r\nneg=255\r\n");
}

// Numbers out of all reason read as unreadable ones do (the column's default),
// and a negative page marker as page 0: what is read is also written.
TEST(MapFile, AbsurdNumbersAndNegativePagesSurviveARewrite) {
    TMap m;
    // The "[-3]" marker puts "neg" on page 0, so the rewrite starts with "[0]".
    m.Load("[DPI]=300,10,Tahoma\r\n"
           "[-3]\r\n"
           "neg=4\r\n"
           "[1]\r\n"
           "huge=1,1e308,2.00,-1e308,inf,0,,,,0\r\n");
    ASSERT_EQ(m.manager.ObjList().size(), 2u);
    EXPECT_EQ(m.At(0).fPage, 0);
    // 1e308 for left reads as -1; width -1e308 reads as -1, so right is -1 + -1 = -2; height "inf"
    // reads as -1, so bottom is 2 + -1 = 1.
    EXPECT_EQ(m.At(1).fRect, (TFloatRect{-1, 2, -2, 1}));
    const QByteArray saved = m.Save();
    // The rewrite shows the values as read: left, width and height each become -1.00.
    EXPECT_EQ(saved,
              QByteArray("[DPI]=300,10,Tahoma\r\n[0]\r\nneg=4\r\n[1]\r\nhuge=1,-1.00,2.00,-1.00,-1.00,0,,,,0\r\n"));
}
