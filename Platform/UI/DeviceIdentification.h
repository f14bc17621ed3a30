#pragma once
// The system identification record of the device the app runs on, as the platform's uname call
// gives it: the real kernel's fields, except the machine field, which names the model of the
// current device profile (Screen.h; "iPhone14,5" by default). Every call is counted so tests can
// see how often the record was asked for.
#include <cstdint>
#include <sys/utsname.h>

namespace UI {

// Fills `record` (when not null) and returns 0, or -1 when the kernel's uname fails (the record
// then keeps what it held, apart from the machine field).
int deviceUname(struct utsname* record);

// How many times deviceUname was called in this process.
std::uint64_t deviceUnameCallCount();

} // namespace UI
