/*
 * Computes the zoom percentage for a view mode from the page and viewport sizes. Each size is
 * clamped to at least one pixel to avoid division by zero, and the result never goes below
 * kMinZoom.
 */
#include "workflow/window/ViewZoom.h"

#include <algorithm>

namespace {
constexpr double kMinZoom = 0.1;
}

std::optional<double> FitZoom(int mViewMode, QSize mPage, QSize mViewport, int mScrollBarExtent) {
    const double w = std::max(1, mPage.width());
    const double h = std::max(1, mPage.height());
    const double vw = std::max(1, mViewport.width());
    const double vh = std::max(1, mViewport.height());
    double zoom = 100.0;
    switch (mViewMode) {
    case vmAutoFit:
        // For example, an 850×1100 page in an 800×600 view gives min(0.941, 0.545) × 100 = 54.5 %.
        zoom = std::min(vw / w, vh / h) * 100.0;
        break;
    case vmFitHeight:
        zoom = vh / h * 100.0;
        // Wider than the view: the horizontal bar takes its height.
        if (w * vh / h > vw)
            zoom = std::max(1.0, vh - mScrollBarExtent) / h * 100.0;
        break;
    case vmFitWidth:
        zoom = vw / w * 100.0;
        // Taller than the view: the vertical bar takes its width.
        if (h * vw / w > vh)
            zoom = std::max(1.0, vw - mScrollBarExtent) / w * 100.0;
        break;
    case vmFullSize:
        break;
    default:
        return std::nullopt;
    }
    return std::max(zoom, kMinZoom);
}
