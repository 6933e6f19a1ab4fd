#include "imaging/PageCoords.h"

#include <algorithm>
#include <cmath>

namespace {
// Far beyond any page, but never outside what an int holds.
constexpr double kPixelLimit = 1.0e9;
} // namespace

int TPageCoords::InchToPixel(double mInch) const {
    const double pixels = mInch * fDpi;
    if (!std::isfinite(pixels))
        return 0;
    return int(std::nearbyint(std::clamp(pixels, -kPixelLimit, kPixelLimit)));
}
