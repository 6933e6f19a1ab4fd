#pragma once

#include <QSize>

#include <optional>

/// The items of the view-mode list, in list order.
enum TViewMode : int { vmAutoFit, vmFitHeight, vmFitWidth, vmFullSize, vmCustom };

/// The zoom in percent that view mode `mViewMode` gives a page of `mPage`
/// pixels in a view of `mViewport` screen pixels, never below 0.1 %. A fit
/// to one side leaves room for the scroll bar (`mScrollBarExtent` pixels)
/// that the other side then needs. Nothing for `vmCustom`: the zoom stays.
std::optional<double> FitZoom(int mViewMode, QSize mPage, QSize mViewport, int mScrollBarExtent);
