#pragma once

#include "imaging/PageCoords.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <array>
#include <memory>

class TMainState;
class QImage;

/// `mImage` smoothly scaled to `mSize` for the screen, whatever its format.
QImage ScaleForScreen(const QImage &mImage, QSize mSize);
class TVectorPage;
class TRulerWidget;

/// Shows the page view's model: the page image at the state's zoom with the
/// field objects over it, centred on a light blue ground, with inch rulers
/// while the state asks for them.
class QTimer;
class TScreenPages;

class TPageViewWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    TPageViewWidget(TMainState &mState, QWidget *mParent = nullptr);

    /// The size the page is fitted into (the viewport without scroll bars).
    QSize FitSize() const;
    /// Top-left of the page in viewport pixels.
    QPoint PageOrigin() const;
    /// Screen pixels per page-image pixel.
    double Scale() const;
    /// Inches, page pixels and viewport pixels of the page shown now.
    TPageCoords Coords() const;
    /// Where the page shows on the screen (global pixels, clipped to the
    /// view); empty when no page is shown.
    QRect PageOnScreen() const;
    void ScrollToTop();

protected:
    void paintEvent(QPaintEvent *mEvent) override;
    void resizeEvent(QResizeEvent *mEvent) override;
    void wheelEvent(QWheelEvent *mEvent) override;
    void scrollContentsBy(int mDx, int mDy) override;
    void mousePressEvent(QMouseEvent *mEvent) override;
    void mouseMoveEvent(QMouseEvent *mEvent) override;
    void mouseReleaseEvent(QMouseEvent *mEvent) override;
    void keyPressEvent(QKeyEvent *mEvent) override;

private:
    void PageChanged();
    void ZoomChanged();
    void UpdateScrollBars();
    void UpdateRulers();
    QImage PaintSource();
    /// The page averaged down to mShown, or null while a worker makes it.
    const QImage &Shrunk(const QImage &mImage, QSize mShown);
    void StartShrink();
    /// Shrinks the pages before and after the one shown, on a worker, for
    /// the screen size `mShown` of the page shown: turning the page shows them
    /// at once, sharp.
    void PrefetchNeighbours(QSize mShown);
    /// True while the mouse edits the page's fields.
    bool Editing() const;
    void UpdateCursor(QPointF mPixel);
    void PaintEditing(QPainter &mPainter, const TPageCoords &mCoords);
    /// Paints the page's fields over the area `mArea` of the viewport: from a
    /// layer kept for the page where it can, else one by one.
    void PaintFields(QPainter &mPainter, const TPageCoords &mCoords, const QRect &mArea);
    void PaintFieldObjects(QPainter &mPainter, const TPageCoords &mCoords, const QRectF &mArea);
    /// Tells apart everything that changes how the fields look on the screen.
    quint64 FieldLayerKey(const TPageCoords &mCoords, QSize mLayerSize) const;
    /// The selected fields with their grips, in viewport pixels.
    QRect SelectionArea() const;

    TMainState &fState;
    TVectorPage &fPage;
    TRulerWidget *fTopRuler;
    TRulerWidget *fLeftRuler;
    QImage fSource;
    // The page shrunk to its size on the screen by averaging (thin lines of
    // a 1-bit page stay), kept until the page, the zoom or the screen changes.
    QImage fShrunk;
    QSize fShrunkSize;
    qint64 fShrunkKey = 0;
    // The page and size a shrink on a worker thread is making or about to
    // make: a colour page shows at once through the painter's scaling, and
    // sharp once the view has been still for a moment (paging through pages
    // does not queue a shrink per page).
    QSize fShrinkingSize;
    qint64 fShrinkingKey = 0;
    QTimer *fShrinkTimer;
    // Pages shrunk for the screen, by this thread or a worker, for the last
    // pages shown and their neighbours.
    std::shared_ptr<TScreenPages> fScreenPages;
    qint64 fSourceKey = 0;
    // Set while a drag moves fields: the page's change repaints nothing itself.
    bool fDragRepaint = false;
    // The fields of the last pages shown, drawn at their size on the screen
    // over a clear ground: turning back to a page, scrolling and repainting
    // after a dialog lay out no text again. Not used while fields are edited
    // (a drag changes them at every move).
    struct TFieldLayer {
        quint64 fKey = 0;
        QImage fImage;
    };
    std::array<TFieldLayer, 4> fFieldLayers;
    size_t fNextFieldLayer = 0;
};
