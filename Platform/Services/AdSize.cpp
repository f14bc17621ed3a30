/*
 * Computes the anchored adaptive banner size: the given width with the phone or tablet height, or
 * a zero size for unusable widths.
 */
#include "Platform/Services/AdSize.h"

#include "Platform/UI/Screen.h"

#include <cmath>

namespace Services {

AdSize currentOrientationAnchoredAdaptiveBannerAdSize(double width)
{
    if (!std::isfinite(width) || width <= 0) return {};
    const bool tablet = UI::DeviceProfile::current().idiom == UI::DeviceIdiom::Pad;
    return {width, tablet ? kTabletBannerHeight : kPhoneBannerHeight};
}

} // namespace Services
