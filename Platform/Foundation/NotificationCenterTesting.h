#pragma once
// Test hook of the notification centre: what it holds, for tests that check that an observer let
// go of its registrations.
#include "Platform/Foundation/NotificationCenter.h"

#include <cstddef>
#include <string>

namespace Foundation {

// How many registrations `owner` holds in `center` for `name` (an observer of every name is
// registered under the empty name). 0 for a centre that no longer exists.
std::size_t registrationCountForTesting(const NotificationCenter& center, const void* owner, const std::string& name);

} // namespace Foundation
