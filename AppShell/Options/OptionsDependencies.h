#pragma once
// What the options screen takes from the app's start-up pieces: the two device and app facts its
// feedback mail writes. Each is a replaceable function so that start-up can point it at the real
// helper and tests can put in known values.
//
// Defaults, until start-up points them elsewhere:
//   appDisplayName   the main bundle's "CFBundleDisplayName", or "" without one;
//   deviceModelName  the machine identifier of the device profile (e.g. "iPhone14,5"), not yet
//                    its marketing name.
#include <functional>
#include <string>

namespace OptionsDependencies {

extern std::function<std::string()> appDisplayName;
extern std::function<std::string()> deviceModelName;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace OptionsDependencies
