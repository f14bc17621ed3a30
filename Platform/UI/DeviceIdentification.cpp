/*
 * Wraps the kernel's uname so that the machine field carries the current device profile's model
 * identifier. Each call, including one with a null record, bumps a relaxed atomic counter that
 * deviceUnameCallCount reads.
 */
#include "Platform/UI/DeviceIdentification.h"

#include "Platform/UI/Screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace UI {
namespace {
std::atomic<std::uint64_t> gCalls{0};
}

int deviceUname(struct utsname* record)
{
    gCalls.fetch_add(1, std::memory_order_relaxed);
    if (!record) return -1;
    const int result = ::uname(record);
    const auto& model = DeviceProfile::current().modelIdentifier;
    // At most size−1 bytes are copied, so a longer identifier is cut and the field always ends in
    // a zero byte.
    const std::size_t n = std::min(model.size(), sizeof(record->machine) - 1);
    // Clearing first removes any bytes the kernel wrote past the model's length.
    std::memset(record->machine, 0, sizeof(record->machine));
    std::memcpy(record->machine, model.data(), n);
    return result == 0 ? 0 : -1;
}

std::uint64_t deviceUnameCallCount()
{
    return gCalls.load(std::memory_order_relaxed);
}

} // namespace UI
