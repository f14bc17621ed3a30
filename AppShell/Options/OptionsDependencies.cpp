/*
 * Defines the two replaceable fact providers and their defaults. resetToDefaults assigns the same
 * two helpers back, which undoes any start-up or test override.
 */
#include "AppShell/Options/OptionsDependencies.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Screen.h"

namespace OptionsDependencies {

namespace {

std::string bundleDisplayName()
{
    // A missing key yields an empty name.
    return Foundation::Bundle::main().infoValue("CFBundleDisplayName").value_or("");
}

std::string profileModelIdentifier()
{
    return UI::Screen::main().profile().modelIdentifier;
}

} // namespace

std::function<std::string()> appDisplayName = bundleDisplayName;
std::function<std::string()> deviceModelName = profileModelIdentifier;

void resetToDefaults()
{
    appDisplayName = bundleDisplayName;
    deviceModelName = profileModelIdentifier;
}

} // namespace OptionsDependencies
