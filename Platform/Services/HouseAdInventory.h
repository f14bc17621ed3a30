#pragma once
// The house ads the advertising kit serves: which unit identifiers exist (and for which
// format), the creatives (drawn by us: Resources/Ads/*.svg), and how a load turns out.
//
// A load's outcome, first that applies:
//   1. the "ads" switch (THRUMBELT_ADS or the settings file) is "off": AdsDisabled;
//   2. the unit id is empty, unknown, or a unit of another format: InvalidRequest;
//   3. the network monitor reports no network: NetworkError;
//   4. the "ads" switch is "nofill": NoFill;
//   5. otherwise ("fill", or unset) the next creative of the format, in turn.
// The answer comes on the main queue after the "ads-latency" setting's seconds (THRUMBELT_ADS_LATENCY,
// default 0.4), never inside the call; a latency beyond the kit's 10-second timeout ends in a
// Timeout error at the timeout.
#include "Platform/Foundation/Error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Services {

enum class AdFormat { Banner, Interstitial, AppOpen, Native };
std::string toString(AdFormat format); // "banner", "interstitial", "app open", "native"

struct HouseAdCreative {
    std::string id;           // "tintaria", "boost", "surround"
    std::string headline;
    std::string body;
    std::string callToAction;
    std::string advertiser;
    std::optional<std::string> store;
    std::optional<std::string> price;
    std::optional<double> starRating;
    std::string iconImage;    // image names in Resources/Ads
    std::string artImage;
    std::optional<std::string> destinationUrl; // opened on a click; none for the app's own features
};

inline constexpr double kAdLoadTimeout = 10.0;
inline constexpr double kDefaultAdLatency = 0.4;

class HouseAdInventory {
public:
    // The unit identifiers the kit knows, with their formats.
    static const std::vector<std::pair<std::string, AdFormat>>& units();
    static std::optional<AdFormat> formatOfUnit(const std::string& unitID);
    static const std::vector<HouseAdCreative>& creatives();
    static const HouseAdCreative* creative(const std::string& id);

    struct Outcome {
        const HouseAdCreative* creative = nullptr; // set on success
        std::optional<Foundation::Error> error;    // set on failure
    };
    // Starts a load: `done` runs on the main queue on a later pass with the outcome. `who` names
    // the caller in the trace ("BannerView", "InterstitialAd", ...). Returns an id for cancel().
    static std::uint64_t load(AdFormat format, const std::string& unitID, const std::string& who,
                              std::function<void(const Outcome&)> done);
    static void cancel(std::uint64_t loadID);

    // Tests: the next creative of every format is the first one again.
    static void resetRotationForTesting();
};

} // namespace Services
