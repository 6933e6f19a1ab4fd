#pragma once

#include <QPointF>
#include <QRectF>

/// The three spaces of the page view in one place: inches on the paper,
/// pixels of the page image and pixels of the screen. Inches and image
/// pixels convert at one resolution for both axes (the page's horizontal
/// one, as the map file does); the screen shows the image scaled by `fScale`
/// with its top-left corner at `fOrigin`. Painting, the rulers, hit-testing
/// and the item manager's inch conversions all go through it, so they agree
/// to the pixel.
struct TPageCoords {
    int fDpi = 300;      ///< image pixels per inch; never 0 (see UsableDpi)
    double fScale = 1.0; ///< screen pixels per image pixel
    QPointF fOrigin;     ///< the image's top-left corner on the screen

    /// Inches to image pixels, to the nearest pixel (ties to even); a value
    /// beyond any page is clamped, not wrapped.
    int InchToPixel(double mInch) const;
    /// Image pixels to inches.
    double PixelToInch(double mPixel) const { return mPixel / fDpi; }

    QPointF PixelToScreen(QPointF mPixel) const { return fOrigin + mPixel * fScale; }
    QRectF PixelToScreen(const QRectF &mPixels) const {
        return QRectF(PixelToScreen(mPixels.topLeft()), mPixels.size() * fScale);
    }
    QPointF ScreenToPixel(QPointF mScreen) const { return (mScreen - fOrigin) / fScale; }
    /// A length on the screen (a grip's reach) in image pixels.
    double ScreenToPixelLength(double mScreen) const { return mScreen / fScale; }
    /// Screen pixels per inch.
    double ScreenPixelsPerInch() const { return fDpi * fScale; }
    /// Where inch `mInch` of the paper lies on the screen, along one axis
    /// whose image origin is at screen position `mOrigin`.
    double InchToScreen(double mInch, double mOrigin) const { return mOrigin + mInch * fDpi * fScale; }
};
