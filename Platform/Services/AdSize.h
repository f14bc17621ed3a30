#pragma once
// Banner sizes. The anchored adaptive size is the full width given and the height the device
// kind calls for: 50 points on a phone, 90 on a tablet (from the device profile).
namespace Services {

struct AdSize {
    double width = 0;
    double height = 0;
    bool isValid() const { return width > 0 && height > 0; }
    friend bool operator==(const AdSize&, const AdSize&) = default;
};

inline constexpr double kPhoneBannerHeight = 50;
inline constexpr double kTabletBannerHeight = 90;

// A width that is not a positive finite number gives an invalid (zero) size; a banner of that
// size fails its loads.
AdSize currentOrientationAnchoredAdaptiveBannerAdSize(double width);

} // namespace Services
