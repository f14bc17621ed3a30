/*
 * Decides how a house ad load turns out and hands the outcome to the caller later on the main
 * loop. load runs decide at once, so the settings, the unit check, the network check and the
 * creative rotation are all read during the call. It then schedules delivery after the latency
 * setting, capped at the load timeout. A per-format rotation counter, kept in a function-local
 * static map, is shared by every load of that format until resetRotationForTesting clears it.
 * cancel drops a scheduled delivery by the id that load returned.
 */
#include "Platform/Services/HouseAdInventory.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/AdError.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/ServicesSettings.h"

#include <cmath>
#include <map>

namespace Services {
namespace {

// Holds each format's index of its next creative. operator[] in decide adds a format at zero the
// first time it is asked for, so every format starts with the first creative.
std::map<AdFormat, std::size_t>& rotation()
{
    static std::map<AdFormat, std::size_t> next;
    return next;
}

// Picks the article from the first letter of the format's name: "interstitial" and "app open" get
// "an", while "banner" and "native" get "a".
std::string withArticle(AdFormat format)
{
    const std::string name = toString(format);
    return (name[0] == 'a' || name[0] == 'i' ? "an " : "a ") + name;
}

// A missing, infinite, NaN or negative setting falls back to the default, and zero is kept as a
// zero delay.
double latency()
{
    auto seconds = ServicesSettings::number("ads-latency", "THRUMBELT_ADS_LATENCY");
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return kDefaultAdLatency;
    return *seconds;
}

HouseAdInventory::Outcome decide(AdFormat format, const std::string& unitID)
{
    // Any mode other than "off" and "nofill" serves like "fill". "off" is checked first, so it
    // wins even over an empty or unknown unit id.
    const std::string mode = ServicesSettings::value("ads", "THRUMBELT_ADS").value_or("fill");
    if (mode == "off") return {nullptr, makeAdError(AdErrorCode::AdsDisabled, "Ad serving is turned off on this device.")};
    if (unitID.empty()) {
        return {nullptr, makeAdError(AdErrorCode::InvalidRequest, "Invalid ad unit ID: the ad unit ID is empty.")};
    }
    const auto unitFormat = HouseAdInventory::formatOfUnit(unitID);
    if (!unitFormat) {
        return {nullptr, makeAdError(AdErrorCode::InvalidRequest, "Invalid ad unit ID: \"" + unitID + "\" is not a known ad unit.")};
    }
    // A unit of another format is refused with both formats named. For example,
    // "house-banner-boost" asked for as an interstitial gives "... is a banner unit, not an
    // interstitial unit."
    if (*unitFormat != format) {
        return {nullptr, makeAdError(AdErrorCode::InvalidRequest, "Invalid ad unit ID: \"" + unitID + "\" is " +
                                                                      withArticle(*unitFormat) + " unit, not " +
                                                                      withArticle(format) + " unit.")};
    }
    // The network check comes after the unit checks, so a bad unit id is reported as invalid even
    // offline. It comes before "nofill", so being offline wins over no fill.
    if (!isNetworkReachable()) {
        return {nullptr, makeAdError(AdErrorCode::NetworkError, "The Internet connection appears to be offline.")};
    }
    if (mode == "nofill") return {nullptr, makeAdError(AdErrorCode::NoFill, "Request Error: No ad to show.")};

    const auto& all = HouseAdInventory::creatives();
    // The rotation moves on here, when the load starts, not when it is delivered, so a load that
    // is later cancelled still uses up its creative. With three creatives, successive loads of one
    // format take indexes 0, 1, 2, 0, and each format counts on its own.
    auto& next = rotation()[format];
    // The pointer is into the static creatives vector, so it stays valid after the scheduled
    // delivery copies the outcome.
    const HouseAdCreative* chosen = &all[next % all.size()];
    next = (next + 1) % all.size();
    return {chosen, std::nullopt};
}

} // namespace

std::string toString(AdFormat format)
{
    switch (format) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::AppOpen: return "app open";
    case AdFormat::Native: return "native";
    }
    // Reached only for a value outside the four enumerators, since each case returns.
    return "unknown";
}

const std::vector<std::pair<std::string, AdFormat>>& HouseAdInventory::units()
{
    static const std::vector<std::pair<std::string, AdFormat>> all = {
        {"house-banner-creations", AdFormat::Banner},
        {"house-banner-boost", AdFormat::Banner},
        {"house-banner-player", AdFormat::Banner},
        {"house-banner-music-list", AdFormat::Banner},
        {"house-banner-speaker3d", AdFormat::Banner},
        {"house-interstitial-launch", AdFormat::Interstitial},
        {"house-interstitial-boost", AdFormat::Interstitial},
        {"house-interstitial-home", AdFormat::Interstitial},
        {"house-native-onboarding", AdFormat::Native},
        {"house-native-home", AdFormat::Native},
        {"house-app-open", AdFormat::AppOpen},
    };
    return all;
}

// A linear scan of the units table: the first match wins, and an unknown id gives no format.
std::optional<AdFormat> HouseAdInventory::formatOfUnit(const std::string& unitID)
{
    for (const auto& [id, format] : units()) {
        if (id == unitID) return format;
    }
    return std::nullopt;
}

const std::vector<HouseAdCreative>& HouseAdInventory::creatives()
{
    static const std::vector<HouseAdCreative> all = {
        {"tintaria", "Tintaria: Coloring Book", "Make your world more colorful with printable coloring pages.",
         "Install", "Tintaria Studio", "Store", "Free", 4.7, "ad_tintaria_icon", "ad_tintaria_art",
         "https://apps.thrumbelt.example/tintaria"},
        {"boost", "Make every song 10x louder", "Boost any song up to ten times and save it as a new track.",
         "Try Boost", "Thrumbelt", std::nullopt, std::nullopt, std::nullopt, "ad_boost_icon", "ad_boost_art",
         std::nullopt},
        {"surround", "Music all around your head", "3D Audio places a song anywhere around you. Put on headphones.",
         "Try 3D Audio", "Thrumbelt", std::nullopt, std::nullopt, std::nullopt, "ad_surround_icon",
         "ad_surround_art", std::nullopt},
    };
    return all;
}

// Looks up a creative by id with a linear scan; an unknown id gives a null pointer.
const HouseAdCreative* HouseAdInventory::creative(const std::string& id)
{
    for (const auto& c : creatives()) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

std::uint64_t HouseAdInventory::load(AdFormat format, const std::string& unitID, const std::string& who,
                                     std::function<void(const Outcome&)> done)
{
    Foundation::platformLog("ads", who + " load unit \"" + unitID + "\"");
    Outcome outcome = decide(format, unitID);
    double delay = latency();
    // The timeout replaces whatever decide chose, even a creative, and the delay is cut to the
    // timeout. A latency of 12 seconds gives a Timeout error after 10, while exactly 10 seconds
    // still delivers the decided outcome.
    if (delay > kAdLoadTimeout) {
        delay = kAdLoadTimeout;
        outcome = {nullptr, makeAdError(AdErrorCode::Timeout, "Request Error: The request timed out.")};
    }
    // The outcome, caller name and unit id are captured by value for the delayed run. A null done
    // is skipped after the result has been logged.
    return Foundation::MainLoop::instance().schedule(delay, [outcome, who, unitID, done = std::move(done)]() {
        if (outcome.error) {
            Foundation::platformLog("ads", who + " load failed unit \"" + unitID + "\": " +
                                               outcome.error->localizedDescription());
        } else {
            Foundation::platformLog("ads", who + " loaded unit \"" + unitID + "\" creative " + outcome.creative->id);
        }
        if (done) done(outcome);
    });
}

void HouseAdInventory::cancel(std::uint64_t loadID)
{
    // A zero id is skipped without reaching the main loop.
    if (loadID) Foundation::MainLoop::instance().cancel(loadID);
}

void HouseAdInventory::resetRotationForTesting()
{
    rotation().clear();
}

} // namespace Services
