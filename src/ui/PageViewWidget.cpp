#include "ui/PageViewWidget.h"

#include "imaging/VectorPage.h"
#include "workflow/window/MainState.h"

#include <optional>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>
#include <cstring>

namespace {
constexpr int kRulerSize = 22;
const QColor kGround(0xD1, 0xE3, 0xF8);
// How far a field's drawing may reach beyond its box, in screen pixels.
constexpr double kPaintMargin = 4;
const QColor kGripColour(0x1E, 0x5A, 0xD6);
const QColor kGridColour(0x9C, 0xB4, 0xD8);
// Grid dots closer than this on the screen would grey the page over.
constexpr double kMinGridSpacing = 6;
// How long the view stays still before a colour page is shrunk sharp.
constexpr int kShrinkDelayMs = 120;

Qt::CursorShape CursorShape(TEditCursor mCursor) {
    switch (mCursor) {
    case ecCross:
        return Qt::CrossCursor;
    case ecSizeAll:
        return Qt::SizeAllCursor;
    case ecSizeFDiag:
        return Qt::SizeFDiagCursor;
    case ecSizeBDiag:
        return Qt::SizeBDiagCursor;
    case ecSizeVer:
        return Qt::SizeVerCursor;
    case ecSizeHor:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}
} // namespace

/// Pages shrunk to their size on the screen, shared by the view and its
/// workers: a worker puts a page here and the view finds it at its next
/// paint, with no event to wait for. The last few are kept.
class TScreenPages {
public:
    QImage Find(qint64 mPage, QSize mSize) {
        std::lock_guard<std::mutex> guard(fLock);
        for (auto it = fPages.begin(); it != fPages.end(); ++it)
            if (it->fPage == mPage && it->fSize == mSize) {
                // The most recently used first.
                std::rotate(fPages.begin(), it, it + 1);
                return fPages.front().fImage;
            }
        return QImage();
    }
    bool Has(qint64 mPage, QSize mSize) {
        std::lock_guard<std::mutex> guard(fLock);
        return std::any_of(fPages.begin(), fPages.end(),
                           [&](const TEntry &e) { return e.fPage == mPage && e.fSize == mSize; });
    }
    void Put(qint64 mPage, QSize mSize, const QImage &mImage) {
        std::lock_guard<std::mutex> guard(fLock);
        fPages.erase(std::remove_if(fPages.begin(), fPages.end(),
                                    [&](const TEntry &e) { return e.fPage == mPage && e.fSize == mSize; }),
                     fPages.end());
        fPages.insert(fPages.begin(), TEntry{mPage, mSize, mImage});
        if (fPages.size() > kKept)
            fPages.resize(kKept);
    }
    /// True for the one caller that may start a prefetch now.
    bool StartPrefetch() { return !fPrefetching.exchange(true); }
    void PrefetchDone() { fPrefetching = false; }

private:
    // The page shown, the one it came from and the two beside it, with room.
    static constexpr size_t kKept = 6;
    struct TEntry {
        qint64 fPage;
        QSize fSize;
        QImage fImage;
    };
    std::mutex fLock;
    std::vector<TEntry> fPages;
    std::atomic<bool> fPrefetching{false};
};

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
        // Both axes in the map's inches: the page's horizontal resolution.
        const TPageCoords coords = fView->Coords();
        const double pixelsPerInch = coords.ScreenPixelsPerInch();
        if (pixelsPerInch <= 0)
            return;
        // Ticks every eighth of an inch when there is room, else every inch.
        const int steps = pixelsPerInch >= 80 ? 8 : pixelsPerInch >= 24 ? 2 : 1;
        const double start = horizontal ? coords.fOrigin.x() : coords.fOrigin.y();
        const int length = horizontal ? width() : height();
        const int firstInch = int(std::floor(-start / pixelsPerInch)) - 1;
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        for (int inch = std::max(0, firstInch);; ++inch) {
            const double base = coords.InchToScreen(inch, start);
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
    viewport()->setMouseTracking(true);
    fTopRuler = new TRulerWidget(this, mState, Qt::Horizontal);
    fLeftRuler = new TRulerWidget(this, mState, Qt::Vertical);
    fScreenPages = std::make_shared<TScreenPages>();
    fShrinkTimer = new QTimer(this);
    fShrinkTimer->setSingleShot(true);
    fShrinkTimer->setInterval(kShrinkDelayMs);
    connect(fShrinkTimer, &QTimer::timeout, this, &TPageViewWidget::StartShrink);
    connect(&fPage, &TVectorPage::Changed, this, &TPageViewWidget::PageChanged);
    connect(&fState, &TMainState::ZoomChanged, this, &TPageViewWidget::ZoomChanged);
    connect(&fState, &TMainState::StateChanged, this, [this] {
        UpdateRulers();
        // Add Text and its kind show the cross at once, not on the next move.
        if (Editing() && fState.fEditor.Adding())
            viewport()->setCursor(Qt::CrossCursor);
        else if (!fState.fEditor.Dragging())
            viewport()->unsetCursor();
        viewport()->update();
    });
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

TPageCoords TPageViewWidget::Coords() const {
    return TPageCoords{fPage.DpiX(), Scale(), QPointF(PageOrigin())};
}

QRect TPageViewWidget::PageOnScreen() const {
    const QSize page = fState.fDoc.fPageView.Image().size();
    if (page.isEmpty() || fState.ShownPage() < 0)
        return QRect();
    const QRect shown =
        Coords().PixelToScreen(QRectF(QPointF(0, 0), QSizeF(page))).toAlignedRect() & viewport()->rect();
    return shown.isEmpty() ? QRect() : QRect(viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

void TPageViewWidget::ScrollToTop() {
    verticalScrollBar()->setValue(0);
}

void TPageViewWidget::PageChanged() {
    // A drag repaints only where the fields were and are (mouseMoveEvent).
    if (fDragRepaint)
        return;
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
    if (fSourceKey != image.cacheKey()) {
        fSourceKey = image.cacheKey();
        fSource = image.convertToFormat(QImage::Format_RGB32);
    }
    return fSource;
}

const QImage &TPageViewWidget::Shrunk(const QImage &mImage, QSize mShown) {
    // Keyed to the image alone (any change of its pixels gives it a new key):
    // moving a field must not shrink the whole page again.
    if (fShrunkSize == mShown && fShrunkKey == mImage.cacheKey())
        return fShrunk;
    if (QImage ready = fScreenPages->Find(fPage.Page().CacheKey(), mShown); !ready.isNull()) {
        fShrunk = ready;
        fShrunkSize = mShown;
        fShrunkKey = mImage.cacheKey();
        return fShrunk;
    }
    const QImage::Format f = mImage.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) {
        // The painter would drop thin lines of a 1-bit or grey page, and
        // would need a 32-bit copy anyway: shrink it here.
        fShrunk = ScaleForScreen(mImage, mShown);
        fShrunkSize = mShown;
        fShrunkKey = mImage.cacheKey();
        fScreenPages->Put(fPage.Page().CacheKey(), mShown, fShrunk);
        return fShrunk;
    }
    if (fShrinkingSize != mShown || fShrinkingKey != mImage.cacheKey()) {
        fShrinkingSize = mShown;
        fShrinkingKey = mImage.cacheKey();
        fShrinkTimer->start();
    }
    static const QImage none;
    return none;
}

void TPageViewWidget::StartShrink() {
    const QImage image = fPage.Image();
    const QSize shown = fShrinkingSize;
    if (image.cacheKey() != fShrinkingKey || shown.isEmpty())
        return;
    QPointer<TPageViewWidget> view(this);
    QThreadPool::globalInstance()->start([view, image, shown, pages = fScreenPages, page = fPage.Page().CacheKey()] {
        QImage shrunk = ScaleForScreen(image, shown);
        pages->Put(page, shown, shrunk);
        // Posted to the application, which outlives the view: the view is
        // looked at on the window's thread, where it may have gone.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [view, shrunk = std::move(shrunk), key = image.cacheKey(), shown] {
                // A page, zoom or screen changed meanwhile asked for another.
                if (!view || view->fShrinkingKey != key || view->fShrinkingSize != shown)
                    return;
                view->fShrunk = shrunk;
                view->fShrunkSize = shown;
                view->fShrunkKey = key;
                view->viewport()->update();
            },
            Qt::QueuedConnection);
    });
}

void TPageViewWidget::PrefetchNeighbours(QSize mShown) {
    const int shown = fState.ShownPage();
    const TPageList &pages = fState.fDoc.fPages;
    if (shown < 0 || shown >= pages.Count() || pages.Page(shown).CacheKey() != fPage.Page().CacheKey())
        return;
    // Pages of the size of the one shown, not shrunk yet; a page of another
    // size would show at another size.
    std::vector<TPage> wanted;
    for (int index : {shown + 1, shown - 1})
        if (index >= 0 && index < pages.Count() && pages.Page(index).Size() == fPage.Page().Size() &&
            !fScreenPages->Has(pages.Page(index).CacheKey(), mShown))
            wanted.push_back(pages.Page(index));
    if (wanted.empty() || !fScreenPages->StartPrefetch())
        return;
    QThreadPool::globalInstance()->start([pages = fScreenPages, wanted = std::move(wanted), mShown] {
        for (const TPage &page : wanted) {
            // A page that cannot be decoded now shows as before: scaled at paint.
            const QImage image = page.TransientImage();
            if (!image.isNull())
                pages->Put(page.CacheKey(), mShown, ScaleForScreen(image, mShown));
        }
        pages->PrefetchDone();
    });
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
    const bool shrink = shown.width() < image.width() && shown.height() < image.height() && !shown.isEmpty();
    if (shrink && !Shrunk(image, shown).isNull())
        p.drawImage(QRectF(origin, size), fShrunk);
    else
        p.drawImage(QRectF(origin, size), PaintSource());
    if (shrink)
        PrefetchNeighbours(shown);
    const TPageCoords coords = Coords();
    if (!fPage.AllObjectsHidden() && fPage.ObjectsCount() > 0)
        PaintFields(p, coords, mEvent->rect());
    if (Editing())
        PaintEditing(p, coords);
}

void TPageViewWidget::PaintFieldObjects(QPainter &mPainter, const TPageCoords &mCoords, const QRectF &mArea) {
    // Objects are in page pixels and their fonts in points of the page's
    // resolution: scale the geometry, and the point sizes from page to screen.
    mPainter.save();
    mPainter.translate(mCoords.fOrigin);
    mPainter.scale(mCoords.fScale, mCoords.fScale);
    const double fontFactor = double(fPage.DpiY()) / std::max(1, logicalDpiY());
    // Only the fields in the area to paint: their text costs the most.
    const QRectF area = mArea.adjusted(-kPaintMargin, -kPaintMargin, kPaintMargin, kPaintMargin);
    for (int i = 0; i < fPage.ObjectsCount(); ++i) {
        const TVectObject &shown = fPage.Obj(fPage.GetObjFromIndex(i));
        if (!shown.fVisible ||
            !mCoords.PixelToScreen(QRectF(shown.fLeft, shown.fTop, shown.fWidth, shown.fHeight)).intersects(area))
            continue;
        TVectObject o = shown;
        o.fFont.fSize = std::max(1, int(std::lround(o.fFont.fSize * fontFactor)));
        PaintVectObject(mPainter, o, true);
    }
    mPainter.restore();
}

quint64 TPageViewWidget::FieldLayerKey(const TPageCoords &mCoords, QSize mLayerSize) const {
    quint64 key = 14695981039346656037ull;
    const auto mix = [&key](quint64 mValue) { key = (key ^ mValue) * 1099511628211ull + (key >> 29); };
    const auto mixReal = [&mix](double mValue) {
        quint64 bits;
        memcpy(&bits, &mValue, sizeof bits);
        mix(bits);
    };
    mixReal(mCoords.fScale);
    // Where the layer's pixels fall between the screen's.
    mixReal(mCoords.fOrigin.x() - std::floor(mCoords.fOrigin.x()));
    mixReal(mCoords.fOrigin.y() - std::floor(mCoords.fOrigin.y()));
    mixReal(devicePixelRatioF());
    mix(quint64(mLayerSize.width()) << 32 | quint64(mLayerSize.height()));
    mix(quint64(fPage.DpiY()) << 32 | quint64(logicalDpiY()));
    for (int i = 0; i < fPage.ObjectsCount(); ++i) {
        const TVectObject &o = fPage.Obj(fPage.GetObjFromIndex(i));
        if (!o.fVisible)
            continue;
        mix(quint64(o.fKind) << 48 | quint64(o.fBrushStyle) << 40 | quint64(o.fBorderStyle) << 32 |
            quint64(o.fCharsBrushStyle) << 24 | quint64(o.fTextAlign) << 16 | quint64(o.fFont.fBold) << 3 |
            quint64(o.fFont.fItalic) << 2 | quint64(o.fFont.fUnderline) << 1 | quint64(o.fFont.fStrikeOut));
        mix(quint64(quint32(o.fLeft)) << 32 | quint32(o.fTop));
        mix(quint64(quint32(o.fWidth)) << 32 | quint32(o.fHeight));
        mix(quint64(o.fBrushColor.rgba()) << 32 | o.fPenColor.rgba());
        mix(quint64(o.fBorderColor.rgba()) << 32 | quint32(o.fFont.fSize));
        mix(qHash(o.fText, 1));
        mix(qHash(o.fFont.fName, 2));
        mix(quint64(o.fPicture.cacheKey()));
    }
    return key;
}

void TPageViewWidget::PaintFields(QPainter &mPainter, const TPageCoords &mCoords, const QRect &mArea) {
    // The page's place on the screen, and the layer's pixels over it.
    const QRectF page = mCoords.PixelToScreen(QRectF(QPointF(0, 0), QSizeF(fPage.Image().size())));
    const qreal ratio = devicePixelRatioF();
    const QSize layerSize = (page.size() * ratio).toSize();
    // A layer as large as a page zoomed far in would cost more memory than it saves.
    constexpr qint64 kMaxLayerPixels = 4 << 20;
    if (fState.fUserMode == umEdit || layerSize.isEmpty() ||
        qint64(layerSize.width()) * layerSize.height() > kMaxLayerPixels) {
        PaintFieldObjects(mPainter, mCoords, mArea);
        return;
    }
    const quint64 key = FieldLayerKey(mCoords, layerSize);
    const TFieldLayer *layer = nullptr;
    for (const TFieldLayer &kept : fFieldLayers)
        if (kept.fKey == key && !kept.fImage.isNull())
            layer = &kept;
    const QPointF corner(std::floor(page.left()), std::floor(page.top()));
    if (!layer) {
        QImage image(layerSize, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            PaintFieldObjects(mPainter, mCoords, mArea);
            return;
        }
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            TPageCoords local = mCoords;
            local.fOrigin -= corner;
            PaintFieldObjects(painter, local, QRectF(QPointF(0, 0), page.size()));
        }
        TFieldLayer &slot = fFieldLayers[fNextFieldLayer];
        fNextFieldLayer = (fNextFieldLayer + 1) % fFieldLayers.size();
        slot.fKey = key;
        slot.fImage = std::move(image);
        layer = &slot;
    }
    mPainter.save();
    mPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    mPainter.drawImage(corner, layer->fImage);
    mPainter.restore();
}

bool TPageViewWidget::Editing() const {
    return fState.fUserMode == umEdit && fState.MouseInteraction() != miNone && fState.ShownPage() >= 0 &&
           !fPage.Image().isNull();
}

void TPageViewWidget::PaintEditing(QPainter &mPainter, const TPageCoords &mCoords) {
    const TMapEditor &editor = fState.fEditor;
    mPainter.save();
    mPainter.setRenderHint(QPainter::Antialiasing, false);
    if (editor.ShowGrid()) {
        const double step = mCoords.ScreenPixelsPerInch() * TMapEditor::kGridInch;
        if (step >= kMinGridSpacing) {
            const QRectF page = mCoords.PixelToScreen(QRectF(fPage.Image().rect()));
            const QRectF area = page.intersected(QRectF(viewport()->rect()));
            mPainter.setPen(QPen(kGridColour, 1));
            const double x0 = page.left() + std::ceil((area.left() - page.left()) / step) * step;
            const double y0 = page.top() + std::ceil((area.top() - page.top()) / step) * step;
            QList<QPointF> dots;
            for (double y = y0; y <= area.bottom(); y += step)
                for (double x = x0; x <= area.right(); x += step)
                    dots << QPointF(x, y);
            mPainter.drawPoints(dots.constData(), int(dots.size()));
        }
    }
    // Selected fields: a dashed frame and the eight grips, at screen size.
    const double grip = TMapEditor::kGripSize;
    for (int handle : fPage.SelectedObjects()) {
        const TVectObject &o = fPage.Obj(handle);
        const QRectF box = mCoords.PixelToScreen(QRectF(o.fLeft, o.fTop, o.fWidth, o.fHeight));
        mPainter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        mPainter.setBrush(Qt::NoBrush);
        mPainter.drawRect(box.adjusted(0, 0, -1, -1));
        mPainter.setPen(QPen(Qt::white, 1));
        mPainter.setBrush(kGripColour);
        const double cx = box.center().x(), cy = box.center().y();
        for (const QPointF &c :
             {box.topLeft(), QPointF(cx, box.top()), box.topRight(), QPointF(box.right(), cy), box.bottomRight(),
              QPointF(cx, box.bottom()), box.bottomLeft(), QPointF(box.left(), cy)})
            mPainter.drawRect(QRectF(c.x() - grip / 2, c.y() - grip / 2, grip, grip));
    }
    if (const std::optional<QRect> outline = editor.DragOutline()) {
        mPainter.setPen(QPen(kGripColour, 1, Qt::DashLine));
        mPainter.setBrush(QColor(kGripColour.red(), kGripColour.green(), kGripColour.blue(), 32));
        mPainter.drawRect(mCoords.PixelToScreen(QRectF(*outline)));
    }
    mPainter.restore();
}

void TPageViewWidget::UpdateCursor(QPointF mPixel) {
    viewport()->setCursor(Editing() ? CursorShape(fState.fEditor.CursorAt(mPixel)) : Qt::ArrowCursor);
}

void TPageViewWidget::mousePressEvent(QMouseEvent *mEvent) {
    setFocus(Qt::MouseFocusReason);
    if (!Editing() || mEvent->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(mEvent);
        return;
    }
    const TPageCoords coords = Coords();
    fState.fEditor.SetScreenScale(coords.fScale);
    fState.fEditor.Press(coords.ScreenToPixel(mEvent->position()), mEvent->modifiers());
    UpdateCursor(coords.ScreenToPixel(mEvent->position()));
    viewport()->update();
    mEvent->accept();
}

void TPageViewWidget::mouseMoveEvent(QMouseEvent *mEvent) {
    if (!Editing()) {
        viewport()->unsetCursor();
        QAbstractScrollArea::mouseMoveEvent(mEvent);
        return;
    }
    const QPointF pixel = Coords().ScreenToPixel(mEvent->position());
    if (fState.fEditor.Dragging()) {
        // Moving or resizing fields repaints where they were and where they
        // are, not the whole page: a drag over a page of many fields keeps up
        // with the pointer. The band, the outline of a new field and the grid
        // repaint the view.
        const QRect before = SelectionArea();
        fDragRepaint = true;
        fState.fEditor.Move(pixel);
        fDragRepaint = false;
        if (fState.fEditor.DragOutline() || fState.fEditor.ShowGrid())
            viewport()->update();
        else
            viewport()->update(before.united(SelectionArea()));
    }
    UpdateCursor(pixel);
    mEvent->accept();
}

QRect TPageViewWidget::SelectionArea() const {
    const TPageCoords coords = Coords();
    QRectF area;
    for (int handle : fPage.SelectedObjects()) {
        const TVectObject &o = fPage.Obj(handle);
        area = area.united(coords.PixelToScreen(QRectF(o.fLeft, o.fTop, o.fWidth, o.fHeight)));
    }
    // The grips stand half outside the frame.
    const double margin = TMapEditor::kGripSize / 2 + 2;
    return area.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

void TPageViewWidget::mouseReleaseEvent(QMouseEvent *mEvent) {
    if (!Editing() || mEvent->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(mEvent);
        return;
    }
    const QPointF pixel = Coords().ScreenToPixel(mEvent->position());
    fState.fEditor.Release(pixel);
    UpdateCursor(pixel);
    viewport()->update();
    Q_EMIT fState.StateChanged();
    mEvent->accept();
}

void TPageViewWidget::keyPressEvent(QKeyEvent *mEvent) {
    if (Editing() && fState.fEditor.KeyPress(mEvent->key(), mEvent->modifiers())) {
        viewport()->update();
        mEvent->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(mEvent);
}
