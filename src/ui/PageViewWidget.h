#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>

class TMainState;
class QImage;

/// `mImage` smoothly scaled to `mSize` for the screen, whatever its format.
QImage ScaleForScreen(const QImage &mImage, QSize mSize);
class TVectorPage;
class TRulerWidget;

/// Shows the page view's model: the page image at the state's zoom with the
/// field objects over it, centred on a light blue ground, with inch rulers
/// while the state asks for them. The scaled page is kept between paints, so
/// scrolling and repainting cost a copy, not a rescale.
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
    void ScrollToTop();

protected:
    void paintEvent(QPaintEvent *mEvent) override;
    void resizeEvent(QResizeEvent *mEvent) override;
    void wheelEvent(QWheelEvent *mEvent) override;
    void scrollContentsBy(int mDx, int mDy) override;

private:
    void PageChanged();
    void ZoomChanged();
    void UpdateScrollBars();
    void UpdateRulers();
    const QPixmap &ScaledPage();

    TMainState &fState;
    TVectorPage &fPage;
    TRulerWidget *fTopRuler;
    TRulerWidget *fLeftRuler;
    QPixmap fScaled;
    quint64 fScaledRevision = ~0ull;
    double fScaledZoom = -1;
    qint64 fScaledKey = 0;
};
