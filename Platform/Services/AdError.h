#pragma once
// The errors of the advertising kit: domain "com.thrumbelt.ads" and one code per cause. The
// descriptions are what placements print after their own fixed prefixes.
#include "Platform/Foundation/Error.h"

#include <string>

namespace Services {

inline constexpr const char* kAdErrorDomain = "com.thrumbelt.ads";

enum class AdErrorCode {
    InvalidRequest = 0,      // empty or unknown unit id, a unit of another format, no ad size
    NoFill = 1,              // nothing to show for this request
    NetworkError = 2,        // offline
    Timeout = 5,             // the answer did not come in time
    AdsDisabled = 6,         // ad serving switched off on this device
    AdAlreadyUsed = 19,      // a full-screen ad presented a second time
    PresenterBusy = 20,      // the root controller already presents another controller
    NoRootViewController = 21, // nothing to present from, or its view is not in a window
};

Foundation::Error makeAdError(AdErrorCode code, const std::string& description);

} // namespace Services
