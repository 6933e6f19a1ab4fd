// Printing with Qt Print Support: the print module's side of
// ui/PrintModule.h, built as libinkvale-print.so so that the window starts
// without Qt Print Support.
#include "ui/PrintModule.h"

#include "ui/PagePrinter.h"
#include "ui/PageViewWidget.h"
#include "util/StringUtils.h"

#include "Version.h"

#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace {

// About the resolution of a screen showing a whole sheet.
constexpr double kPreviewDpi = 150;

// Where an image of `mSize` (device pixels) goes inside `mArea` for the
// settings' size mode and position.
QRectF PlaceImage(const QSizeF &mNatural, const QRectF &mArea, const TPrintSettings &mSettings, double mDeviceDpi) {
    QSizeF size = mNatural;
    switch (mSettings.fSize) {
    case 1: // fit: shrink or grow to the area, aspect kept
    case 3: // fill: also keeps the aspect, covering the area as far as it fits
        size.scale(mArea.size(), Qt::KeepAspectRatio);
        break;
    case 2:
        size = mArea.size();
        break;
    case 4:
        if (mSettings.fWidth > 0 && mSettings.fHeight > 0)
            size = QSizeF(mSettings.fWidth * mDeviceDpi, mSettings.fHeight * mDeviceDpi);
        break;
    default:
        break;
    }
    const int column = mSettings.fPosition % 3;
    const int row = std::min(2, mSettings.fPosition / 3);
    const double x = mArea.left() + (mArea.width() - size.width()) * column / 2.0;
    const double y = mArea.top() + (mArea.height() - size.height()) * row / 2.0;
    return QRectF(QPointF(x, y), size);
}

void DrawPages(QPrinter &mPrinter, const TPageList &mPages, const TPrintSettings &mSettings) {
    QPainter painter;
    if (!painter.begin(&mPrinter))
        return;
    const double dpi = mPrinter.resolution();
    // The painter's origin is the corner of the printable area inside the margins.
    const QRectF area(QPointF(0, 0), mPrinter.pageLayout().paintRectPixels(mPrinter.resolution()).size());
    for (int i = 0; i < mPages.Count(); ++i) {
        if (i > 0)
            mPrinter.newPage();
        const TPage &page = mPages.Page(i);
        const QSizeF natural(page.Width() * dpi / std::max(1, page.fDpiX),
                             page.Height() * dpi / std::max(1, page.fDpiY));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRectF target = PlaceImage(natural, area, mSettings, dpi);
        QImage image = page.TransientImage();
        // The preview records the sheet and shrinks it to the screen later;
        // give it a page already shrunk by averaging, about screen size.
        QSize shown = target.size().toSize();
        if (mPrinter.paintEngine() && mPrinter.paintEngine()->type() == QPaintEngine::Picture)
            shown = (target.size() * kPreviewDpi / dpi).toSize();
        if (shown.width() < image.width() && shown.height() < image.height() && !shown.isEmpty())
            image = ScaleForScreen(image, shown); // averages areas
        painter.drawImage(target, image);
    }
    painter.end();
}

bool RunPrintPreview(QWidget *mParent, const TPageList &mPages, TPrintSettings &mSettings, const QString &mJobName,
                     const QString &mPdfFolder, QString *mPrintedTo) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(mJobName);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PrintOutFileName(mPdfFolder, mJobName));
    }
    if (!mPages.IsEmpty()) {
        const TPage &first = mPages.Page(0);
        if (const QPageSize paper = PaperOfPage(first); paper.isValid())
            printer.setPageSize(paper);
        printer.setPageOrientation(first.Width() * first.fDpiY > first.Height() * first.fDpiX ? QPageLayout::Landscape
                                                                                              : QPageLayout::Portrait);
    }
    printer.setPageMargins(
        QMarginsF(mSettings.fMarginLeft, mSettings.fMarginTop, mSettings.fMarginRight, mSettings.fMarginBottom),
        QPageLayout::Inch);

    QPrintPreviewDialog dialog(&printer, mParent);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    if (mSettings.fDlgWidth > 0 && mSettings.fDlgHeight > 0)
        dialog.resize(mSettings.fDlgWidth, mSettings.fDlgHeight);
    else if (mParent)
        dialog.resize(mParent->window()->size() * 0.9);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *mPrinter) { DrawPages(*mPrinter, mPages, mSettings); });
    const bool printed = dialog.exec() == QDialog::Accepted;
    if (printed) {
        const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Inch);
        mSettings.fMarginLeft = margins.left();
        mSettings.fMarginTop = margins.top();
        mSettings.fMarginRight = margins.right();
        mSettings.fMarginBottom = margins.bottom();
        mSettings.fDlgWidth = dialog.width();
        mSettings.fDlgHeight = dialog.height();
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            *mPrintedTo = IncludeTrailingPathDelimiter(ExtractFilePath(printer.outputFileName()));
    }
    return printed;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const TPrintModuleEntries *InkvalePrintModuleEntries() {
    static const TPrintModuleEntries entries{cPrintModuleVersion, INKVALE_VERSION_TEXT, &RunPrintPreview, &DrawPages};
    return &entries;
}
