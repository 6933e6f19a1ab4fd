#include "ui/PageViewWidget.h"

#include "imaging/VectorPage.h"
#include "workflow/MainState.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr int kRulerSize = 22;
const QColor kGround(0xD1, 0xE3, 0xF8);
} // namespace

/// One inch ruler along the top or left edge of the page view.
class TRulerWidget : public QWidget {
public:
    TRulerWidget(TPageViewWidget *mView, TMainState &mState, Qt::Orientation mOrientation)
        : QWidget(mView), fView(mView), fState(mState), fOrientation(mOrientation) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(0x80, 0x80, 0x80));
        const bool horizontal = fOrientation == Qt::Horizontal;
        if (horizontal)
            p.drawLine(0, height() - 1, width(), height() - 1);
        else
            p.drawLine(width() - 1, 0, width() - 1, height());
        if (fState.ShownPage() < 0)
            return;
        const int dpi = horizontal ? fState.fDoc.fPageView.DpiX() : fState.fDoc.fPageView.DpiY();
        const double pixelsPerInch = dpi * fView->Scale();
        if (pixelsPerInch <= 0)
            return;
        // Ticks every eighth of an inch when there is room, else every inch.
        const int steps = pixelsPerInch >= 80 ? 8 : pixelsPerInch >= 24 ? 2 : 1;
        const QPoint origin = fView->PageOrigin();
        const double start = horizontal ? origin.x() : origin.y();
        const int length = horizontal ? width() : height();
        const int firstInch = int(std::floor(-start / pixelsPerInch)) - 1;
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        for (int inch = std::max(0, firstInch);; ++inch) {
            const double base = start + inch * pixelsPerInch;
            if (base > length)
                break;
            for (int s = 0; s < steps; ++s) {
                const int pos = int(std::lround(base + s * pixelsPerInch / steps));
                const int tick = s == 0 ? kRulerSize - 2 : (steps == 8 && s == 4) ? 10 : 5;
                if (horizontal)
                    p.drawLine(pos, kRulerSize - 1 - tick, pos, kRulerSize - 1);
                else
                    p.drawLine(kRulerSize - 1 - tick, pos, kRulerSize - 1, pos);
            }
            if (horizontal)
                p.drawText(int(base) + 3, 11, QString::number(inch));
            else
                p.drawText(2, int(base) + 12, QString::number(inch));
        }
    }

private:
    TPageViewWidget *fView;
    TMainState &fState;
    Qt::Orientation fOrientation;
};

TPageViewWidget::TPageViewWidget(TMainState &mState, QWidget *mParent)
    : QAbstractScrollArea(mParent), fState(mState), fPage(mState.fDoc.fPageView) {
    setObjectName(QStringLiteral("imvtSinglePage"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    fTopRuler = new TRulerWidget(this, mState, Qt::Horizontal);
    fLeftRuler = new TRulerWidget(this, mState, Qt::Vertical);
    connect(&fPage, &TVectorPage::Changed, this, &TPageViewWidget::PageChanged);
    connect(&fState, &TMainState::ZoomChanged, this, &TPageViewWidget::ZoomChanged);
    connect(&fState, &TMainState::StateChanged, this, &TPageViewWidget::UpdateRulers);
    connect(&fState, &TMainState::PageShown, this, [this] {
        ScrollToTop();
        setFocus();
    });
    UpdateRulers();
}

QSize TPageViewWidget::FitSize() const {
    const int ruler = fState.RulersVisible() ? kRulerSize : 0;
    return QSize(std::max(1, width() - ruler), std::max(1, height() - ruler));
}

double TPageViewWidget::Scale() const {
    return fState.Zoom() / 100.0;
}

QPoint TPageViewWidget::PageOrigin() const {
    const QSize page(int(std::lround(fPage.Image().width() * Scale())),
                     int(std::lround(fPage.Image().height() * Scale())));
    const QSize view = viewport()->size();
    const int x = page.width() < view.width() ? (view.width() - page.width()) / 2 : -horizontalScrollBar()->value();
    const int y = page.height() < view.height() ? (view.height() - page.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

void TPageViewWidget::ScrollToTop() {
    verticalScrollBar()->setValue(0);
}

void TPageViewWidget::PageChanged() {
    UpdateScrollBars();
    viewport()->update();
    fTopRuler->update();
    fLeftRuler->update();
}

void TPageViewWidget::ZoomChanged() {
    UpdateScrollBars();
    viewport()->update();
    fTopRuler->update();
    fLeftRuler->update();
}

void TPageViewWidget::UpdateRulers() {
    const bool on = fState.RulersVisible();
    setViewportMargins(on ? kRulerSize : 0, on ? kRulerSize : 0, 0, 0);
    fTopRuler->setVisible(on);
    fLeftRuler->setVisible(on);
    const QRect area = contentsRect();
    fTopRuler->setGeometry(area.left() + kRulerSize, area.top(), area.width() - kRulerSize, kRulerSize);
    fLeftRuler->setGeometry(area.left(), area.top() + kRulerSize, kRulerSize, area.height() - kRulerSize);
}

void TPageViewWidget::UpdateScrollBars() {
    const QSize page(int(std::lround(fPage.Image().width() * Scale())),
                     int(std::lround(fPage.Image().height() * Scale())));
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, page.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, page.height() - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(1, int(std::lround(view.height() / 3.0))));
    horizontalScrollBar()->setSingleStep(std::max(1, view.width() / 10));
}

void TPageViewWidget::resizeEvent(QResizeEvent *mEvent) {
    QAbstractScrollArea::resizeEvent(mEvent);
    UpdateRulers();
    fState.SetViewportSize(FitSize());
    fState.SetScrollBarExtent(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()));
    UpdateScrollBars();
    fState.FormResize();
}

void TPageViewWidget::scrollContentsBy(int, int) {
    viewport()->update();
    fTopRuler->update();
    fLeftRuler->update();
}

void TPageViewWidget::wheelEvent(QWheelEvent *mEvent) {
    if (mEvent->modifiers() & Qt::ControlModifier) {
        const double factor = mEvent->angleDelta().y() > 0 ? 1.25 : 0.8;
        fState.ViewZoomed(fState.Zoom() * factor);
        mEvent->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(mEvent);
}

QImage ScaleForScreen(const QImage &mImage, QSize mSize) {
    // Smooth scaling averages only in 32-bit: a 1-bit page scaled as it is
    // loses its thin lines.
    const bool direct = mImage.format() == QImage::Format_RGB32 || mImage.format() == QImage::Format_ARGB32 ||
                        mImage.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage source = direct ? mImage : mImage.convertToFormat(QImage::Format_RGB32);
    return source.scaled(mSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage TPageViewWidget::PaintSource() {
    // The painter scales 32-bit images smoothly on the fly; other formats are
    // converted once per page change, not on every paint.
    const QImage image = fPage.Image();
    const QImage::Format f = image.format();
    if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied)
        return image;
    if (fSourceRevision != fPage.Revision() || fSourceKey != image.cacheKey()) {
        fSourceRevision = fPage.Revision();
        fSourceKey = image.cacheKey();
        fSource = image.convertToFormat(QImage::Format_RGB32);
    }
    return fSource;
}

void TPageViewWidget::paintEvent(QPaintEvent *mEvent) {
    QPainter p(viewport());
    p.fillRect(mEvent->rect(), kGround);
    if (fState.ShownPage() < 0 || fPage.Image().isNull())
        return;
    const QPoint origin = PageOrigin();
    const QSizeF size(fPage.Image().width() * Scale(), fPage.Image().height() * Scale());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QImage &image = fPage.Image();
    // Device pixels, so a high-density screen gets the page at its own sharpness.
    const QSize shown = (size * devicePixelRatioF()).toSize();
    if (shown.width() < image.width() && shown.height() < image.height() && !shown.isEmpty()) {
        if (fShrunkSize != shown || fShrunkRevision != fPage.Revision() || fShrunkKey != image.cacheKey()) {
            fShrunk = ScaleForScreen(image, shown);
            fShrunkSize = shown;
            fShrunkRevision = fPage.Revision();
            fShrunkKey = image.cacheKey();
        }
        p.drawImage(QRectF(origin, size), fShrunk);
    } else {
        p.drawImage(QRectF(origin, size), PaintSource());
    }
    if (fPage.AllObjectsHidden() || fPage.ObjectsCount() == 0)
        return;
    // Objects are in page pixels and their fonts in points of the page's
    // resolution: scale the geometry, and the point sizes from page to screen.
    p.translate(origin);
    p.scale(Scale(), Scale());
    const double fontFactor = double(fPage.DpiY()) / std::max(1, logicalDpiY());
    for (int i = 0; i < fPage.ObjectsCount(); ++i) {
        const int handle = fPage.GetObjFromIndex(i);
        TVectObject o = fPage.Obj(handle);
        if (!o.fVisible)
            continue;
        o.fFont.fSize = std::max(1, int(std::lround(o.fFont.fSize * fontFactor)));
        PaintVectObject(p, o, true);
        if (fPage.IsSelected(handle)) {
            p.save();
            p.setPen(QPen(Qt::black, 0, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(o.Rect().adjusted(0, 0, -1, -1));
            p.restore();
        }
    }
}
