// inkvale-tool make-sample: the working folders, the three-page sample form
// and a map whose fields sit on the form's printed lines and boxes.
#include "TestSupport.h"
#include "workflow/road/PackageFiles.h"
#include "imaging/ImageLoader.h"
#include "model/NameValueList.h"
#include "model/SignatureItemsManager.h"
#include "util/StringUtils.h"
#include "workflow/window/MainSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Owns the scratch folder that make-sample fills, and gives the paths of the three files the tool
// reports, in the order it prints them: form, map, answers.
struct TSample {
    TScratchDir fDir;
    QString Form() const { return fDir.File("Templates/Lease Agreement.tif"); }
    QString Map() const { return fDir.File("Map/Lease.smp"); }
    QString Answers() const { return fDir.File("Map/Lease.ans"); }
};

/// Share of dark pixels on the row `mY` between `mLeft` and `mRight` (inclusive).
double DarkShareOfRow(const QImage &mGrey, int mY, int mLeft, int mRight) {
    // A pixel counts as dark when its grey value is below 128, and the share is taken over the
    // inclusive width; for example, columns 10 to 19 with 9 dark pixels give 0.9. Nothing is
    // clamped here, so mY, mLeft and mRight must lie inside the image.
    int dark = 0;
    for (int x = mLeft; x <= mRight; ++x)
        dark += mGrey.constScanLine(mY)[x] < 128;
    return double(dark) / (mRight - mLeft + 1);
}

/// The best-covered row within `mSlack` pixels of `mY`: a printed line of a
/// few pixels' thickness is found wherever its centre falls.
double LineNear(const QImage &mGrey, int mY, int mLeft, int mRight, int mSlack = 3) {
    // Rows are clamped to the image, and the highest share wins. A line three pixels thick whose
    // centre is two rows from mY still scores near 1, while one more than mSlack rows away scores
    // as the blank rows do.
    double best = 0;
    for (int y = std::max(0, mY - mSlack); y <= std::min(mGrey.height() - 1, mY + mSlack); ++y)
        best = std::max(best, DarkShareOfRow(mGrey, y, mLeft, mRight));
    return best;
}

// The column counterpart of LineNear keeps the best share over the columns mX-mSlack to mX+mSlack.
// Unlike LineNear it does not clamp x, so mX must be at least mSlack pixels inside the image.
double DarkShareOfColumn(const QImage &mGrey, int mX, int mTop, int mBottom, int mSlack = 3) {
    double best = 0;
    for (int x = mX - mSlack; x <= mX + mSlack; ++x) {
        int dark = 0;
        for (int y = mTop; y <= mBottom; ++y)
            dark += mGrey.constScanLine(y)[x] < 128;
        best = std::max(best, double(dark) / (mBottom - mTop + 1));
    }
    return best;
}

} // namespace

// The tool's stdout must list exactly the form, the map and the answers, one per line, and every
// working folder, backups included, must exist afterwards.
TEST(SampleForm, MakesTheWorkingFoldersAThreePageFormAndItsMap) {
    TSample s;
    const TToolResult r = RunTool({"make-sample", s.fDir.Path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts), QStringList({s.Form(), s.Map(), s.Answers()}));
    for (const char *folder :
         {"Map", "Templates", "ToSign", "Signed", "Incomplete", "ToSign/backup", "Incomplete/backup"})
        EXPECT_TRUE(QFileInfo(s.fDir.File(folder)).isDir()) << folder;
    // The prepare command finds a map whose name starts the document's name.
    EXPECT_EQ(FindMatchingMapFile(s.Form(), s.fDir.File("Map")), s.Map());

    // 2550 by 3300 pixels at 300 dpi is 8.5 by 11 inches, stored at one bit per pixel.
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(s.Form(), pages));
    ASSERT_EQ(pages.Count(), 3);
    for (const TPage &page : pages.Pages()) {
        EXPECT_EQ(page.Image().size(), QSize(2550, 3300));
        EXPECT_EQ(page.fDpiX, 300);
        EXPECT_EQ(page.fDpiY, 300);
        EXPECT_EQ(page.BitsPerPixel(), 1);
    }

    // The map is loaded against a view of the first page, with a font the manager is given.
    TVectorPage view;
    view.SetPage(pages.Page(0));
    TFontSpec font;
    TSignatureItemsManager map(&view, &font);
    map.LoadFile(s.Map());
    EXPECT_EQ(map.PageCount(), 3);
    QStringList pageNames, globals;
    // Index 0 counts the page-0 (global) fields and indexes 1 to 3 count the form's pages. The
    // ASSERTs just before the increment keep the index inside the array.
    int perPage[4] = {};
    for (const auto &o : map.ObjList()) {
        ASSERT_GE(o->fPage, 0);
        ASSERT_LE(o->fPage, 3);
        ++perPage[o->fPage];
        if (o->fPage == 0) {
            globals << o->fName;
            continue;
        }
        pageNames << o->fName;
        // Page fields must fit within 0.5 to 8.0 inches across and 1.3 to 10.3 inches down, and
        // must have a positive width and height.
        EXPECT_TRUE(o->fRect.Left >= 0.5 && o->fRect.Right <= 8.0 && o->fRect.Top >= 1.3 && o->fRect.Bottom <= 10.3 &&
                    o->fRect.Left < o->fRect.Right && o->fRect.Top < o->fRect.Bottom)
            << o->fName.toStdString();
        if (o->fObjType == otSignature && !o->fLink.isEmpty()) {
            // The date a signature stamps is a text field on its page.
            const auto target = std::find_if(map.ObjList().begin(), map.ObjList().end(), [&](const auto &t) {
                return t->fPage == o->fPage && SameText(t->fName, o->fLink) && t->fObjType == otText;
            });
            EXPECT_NE(target, map.ObjList().end()) << o->fLink.toStdString();
        }
    }
    // Each of the three pages carries at least one field.
    EXPECT_GT(perPage[1], 0);
    EXPECT_GT(perPage[2], 0);
    EXPECT_GT(perPage[3], 0);
    // Every global field is answered once for the fields of that name on the pages.
    ASSERT_FALSE(globals.isEmpty());
    for (const QString &name : globals)
        EXPECT_TRUE(pageNames.contains(name)) << name.toStdString();
    // Each of the five field kinds appears on at least one page; page-0 entries do not count.
    for (TSignObjType kind : {otSignature, otText, otCheckBox, otMemo, otHistory})
        EXPECT_TRUE(std::any_of(map.ObjList().begin(), map.ObjList().end(), [&](const auto &o) {
            return o->fPage > 0 && o->fObjType == kind;
        })) << int(kind);

    // The answers are read with line breaks as the marker, and the landlord's name must come back
    // as written.
    TNameValueList answers;
    answers.LoadFromFile(s.Answers(), TNameValueList::TMarker::LineBreak);
    EXPECT_EQ(answers.Value("Landlord"), "Brenwick Property Services");
}

TEST(SampleForm, EveryFieldSitsOnItsPrintedLineOrBox) {
    TSample s;
    ASSERT_EQ(RunTool({"make-sample", s.fDir.Path()}).exitCode, 0);
    TPageList pages;
    ASSERT_TRUE(LoadDocumentPages(s.Form(), pages));
    TVectorPage view;
    view.SetPage(pages.Page(0));
    TFontSpec font;
    TSignatureItemsManager map(&view, &font);
    map.LoadFile(s.Map());
    QList<QImage> greys;
    for (const TPage &page : pages.Pages())
        greys << page.Image().convertToFormat(QImage::Format_Grayscale8);

    // Page-0 fields have no place on a page and are skipped; a field on page 1 is checked against
    // greys[0].
    for (const auto &o : map.ObjList()) {
        if (o->fPage < 1)
            continue;
        const QImage &grey = greys[o->fPage - 1];
        const TPixelRect r = map.InchToPixelRect(o->fRect);
        const std::string name = o->fName.toStdString();
        // A memo's frame stands 0.05 in outside it; every other line or box
        // is on the field's edges.
        const int gap = o->fObjType == otMemo ? 15 : 0;
        // Inset by 3 pixels at each end, so that rounded corners and the field's own rounding
        // cannot lower the share.
        const int left = r.Left - gap, top = r.Top - gap, right = r.Right + gap, bottom = r.Bottom + gap;
        // A line (or a box's lower edge) along the whole bottom of the field.
        EXPECT_GT(LineNear(grey, bottom, left + 3, right - 3), 0.95) << name;
        // Nothing printed inside: no label or other line runs into the field.
        int dark = 0, all = 0;
        // The inside is inset 6 pixels from each edge, which keeps the border lines out of the
        // count. The limit is under 1% plus one pixel; for example, 10000 inside pixels allow at
        // most 100 dark ones.
        for (int y = r.Top + 6; y < r.Bottom - 6; ++y)
            for (int x = r.Left + 6; x < r.Right - 6; ++x, ++all)
                dark += grey.constScanLine(y)[x] < 128;
        EXPECT_LT(dark, all / 100 + 1) << name;
        // Checkboxes and memos are whole boxes, so the top, left and right edges must be printed
        // as well as the bottom.
        if (o->fObjType == otCheckBox || o->fObjType == otMemo) {
            EXPECT_GT(LineNear(grey, top, left + 3, right - 3), 0.95) << name;
            EXPECT_GT(DarkShareOfColumn(grey, left, top + 3, bottom - 3), 0.95) << name;
            EXPECT_GT(DarkShareOfColumn(grey, right, top + 3, bottom - 3), 0.95) << name;
        }
    }
}

// A second run without --force succeeds but prints no paths, points to --force on stderr, and
// leaves the hand-edited map byte for byte.
TEST(SampleForm, KeepsExistingFilesUnlessForced) {
    TSample s;
    ASSERT_EQ(RunTool({"make-sample", s.fDir.Path()}).exitCode, 0);
    WriteBytes(s.Map(), "[DPI]=300,10,Tahoma\r\n[0]\r\nMine=1,,,,,,,,,0\r\n");
    const QByteArray form = ReadBytes(s.Form());

    const TToolResult again = RunTool({"make-sample", s.fDir.Path()});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.isEmpty());
    EXPECT_TRUE(again.err.contains("--force")) << again.err.constData();
    EXPECT_EQ(ReadBytes(s.Map()), "[DPI]=300,10,Tahoma\r\n[0]\r\nMine=1,,,,,,,,,0\r\n");

    // With --force the three paths are printed again, the map is rewritten (it again names
    // TenantSignature), and the form comes out identical to the first run's.
    const TToolResult forced = RunTool({"make-sample", s.fDir.Path(), "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.constData();
    EXPECT_EQ(QString::fromUtf8(forced.out).count('\n'), 3);
    EXPECT_TRUE(ReadBytes(s.Map()).contains("TenantSignature="));
    EXPECT_EQ(ReadBytes(s.Form()), form); // the same form every time

    // A missing folder argument exits with 2. A target that is an ordinary file exits with 1, and
    // the error names it.
    EXPECT_EQ(RunTool({"make-sample"}).exitCode, 2);
    WriteBytes(s.fDir.File("file"), "x");
    const TToolResult blocked = RunTool({"make-sample", s.fDir.File("file")});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_TRUE(blocked.err.contains("file")) << blocked.err.constData();
}

// The config home is pointed at a scratch folder that holds settings with a prompt flag and a map
// folder of their own, so the test can tell which values the tool changes.
TEST(SampleForm, SaysHowToUseItsFoldersAndSetsThemWhenAsked) {
    TSample s;
    TScratchDir config;
    const TEnvScope home("XDG_CONFIG_HOME", config.Path());
    const QString settings = config.File("Brenwick/Inkvale/Inkvale.INI");
    QDir().mkpath(config.File("Brenwick/Inkvale"));
    WriteBytes(settings, "[FormMain]\r\nShowPrompt=FALSE\r\nMapFolder=/elsewhere/Map\r\n");

    // Without --set-folders the tool only mentions the option on stderr, and the stored map folder
    // is left as it was.
    const TToolResult told = RunTool({"make-sample", s.fDir.Path()});
    ASSERT_EQ(told.exitCode, 0) << told.err.constData();
    EXPECT_TRUE(told.err.contains("--set-folders")) << told.err.constData();
    EXPECT_TRUE(ReadBytes(settings).contains("MapFolder=/elsewhere/Map"));

    const TToolResult set = RunTool({"make-sample", s.fDir.Path(), "--set-folders"});
    ASSERT_EQ(set.exitCode, 0) << set.err.constData();
    // The settings are read back over the defaults; the Incomplete folder is expected with a
    // trailing slash, unlike the other folders.
    TMainSettings read = TMainSettings::Defaults("/program");
    TWindowPlacement placement;
    RestoreMainSettings(TIniFile(settings), "/program", read, placement);
    EXPECT_EQ(read.fMapFileFolder, s.fDir.File("Map"));
    EXPECT_EQ(read.fTemplateFolder, s.fDir.File("Templates"));
    EXPECT_EQ(read.fToSignFolder, s.fDir.File("ToSign"));
    EXPECT_EQ(read.fSignedFolder, s.fDir.File("Signed"));
    EXPECT_EQ(read.fIncompleteFolder, s.fDir.File("Incomplete/"));
    EXPECT_FALSE(read.fShowPrompt); // the other settings stay
}
