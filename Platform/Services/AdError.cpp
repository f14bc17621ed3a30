/*
 * Wraps an ad error code and its description into a Foundation error in the ad domain.
 */
#include "Platform/Services/AdError.h"

namespace Services {

Foundation::Error makeAdError(AdErrorCode code, const std::string& description)
{
    return Foundation::Error(kAdErrorDomain, static_cast<int>(code), description);
}

} // namespace Services
