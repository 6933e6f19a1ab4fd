#pragma once

// Fixtures and outside checks for the imaging tests: page images drawn with
// QPainter, TIFF files written with libtiff directly, PDFs made with
// QPdfWriter, and runs of the command-line tools that check our files.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "imaging/PageList.h"

/// Sets the decoded-page budget for one test.
class TBudgetScope {
public:
    explicit TBudgetScope(qint64 mBytes) { SetDecodedPageBudget(mBytes); }
    ~TBudgetScope() { SetDecodedPageBudget(cDefaultDecodedPageBudget); }
    TBudgetScope(const TBudgetScope &) = delete;
    TBudgetScope &operator=(const TBudgetScope &) = delete;
};

/// A blank white page of that format and resolution (1-bit pages get a
/// white-black colour table).
TPage BlankPage(int mWidth, int mHeight, QImage::Format mFormat, int mDpi);
/// An 8-bit grey page of one even grey level.
TPage GreyPage(int mWidth, int mHeight, int mGrey, int mDpi);

/// A form page: white paper, black frame and boxes, text, and `mBars` short
/// black bars in a row near the top (so pages can be told apart); a red and
/// a blue block when `mColour`.
QImage MakeFormImage(int mWidth, int mHeight, int mBars, bool mColour = true);

/// How one page goes into a test TIFF.
struct TTestTiffPage {
    QImage fImage;                  // Format_Mono, Format_Grayscale8 or Format_RGB888
    uint16_t fCompression = 1;      // COMPRESSION_NONE
    bool fMinIsWhite = true;        // 1-bit pages: bit 1 = black
    float fResX = 300, fResY = 300; // <= 0: tag left out
    uint16_t fUnit = 2;             // RESUNIT_INCH
};

/// Writes the pages with libtiff (not through our writer).
void WriteTestTiff(const QString &mFileName, const QList<TTestTiffPage> &mPages);

/// A 1-bit copy of a page, black where the grey is below 128.
QImage ToTestMono(const QImage &mImage);

/// Writes a PDF with QPdfWriter whose page k (from 1) carries k bars; each page
/// is a picture of the form and a drawn mark, so it is rendered, not taken.
void WriteTestPdf(const QString &mFileName, int mPages);

/// Number of black bars in the bar row of a page (as MakeFormImage draws them),
/// for an image of the form at any scale.
int CountBars(const QImage &mImage);

/// Share of pixels of `mA` whose grey level differs by more than `mTolerance`
/// from every pixel of `mB` within `mReach` pixels (0: the same pixel only);
/// 1 when the sizes differ. A reach of 1 forgives a renderer's sub-pixel
/// shift of edges and still catches wrong or missing content.
double DiffFraction(const QImage &mA, const QImage &mB, int mTolerance, int mReach = 0);

struct TProcessResult {
    int fExitCode = -1;
    QString fOut;
    QString fErr;
};

/// Runs an outside program and waits for it.
TProcessResult RunProgram(const QString &mProgram, const QStringList &mArguments);

/// Renders page `mPage` (from 1) of a PDF at `mDpi` as a grey image with pdftoppm,
/// or with Ghostscript when `mGhostscript`.
QImage RenderPdfPage(const QString &mPdf, int mPage, int mDpi, bool mGhostscript = false);
