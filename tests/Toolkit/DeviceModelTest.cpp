/*
 * Tests the toolkit's device-model lookup: modelNameForIdentifier maps hardware identifiers
 * through a table and otherwise returns the identifier unchanged, while simulator identifiers are
 * named from the SIMULATOR_MODEL_IDENTIFIER environment variable or, when it is unset, as a
 * generic simulator. deviceModelName keeps the name it first resolves from the device profile's
 * uname record, and appDisplayName reads the main bundle's display name afresh on each call.
 * SimulatorVariable sets or clears the environment variable for one scope and restores it on
 * destruction, so no test leaks it into another.
 */
#include "Toolkit/DeviceModel.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/DeviceIdentification.h"
#include "Platform/UI/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets or removes SIMULATOR_MODEL_IDENTIFIER for one test and puts it back afterwards.
class SimulatorVariable {
public:
    // Saves any existing value before changing it; a null value removes the variable.
    explicit SimulatorVariable(const char* value)
    {
        if (const char* old = std::getenv(kName)) saved_ = old;
        if (value) ::setenv(kName, value, 1);
        else ::unsetenv(kName);
    }
    // Puts back the saved value, or removes the variable when there was none before.
    ~SimulatorVariable()
    {
        if (saved_) ::setenv(kName, saved_->c_str(), 1);
        else ::unsetenv(kName);
    }

private:
    static constexpr const char* kName = "SIMULATOR_MODEL_IDENTIFIER";
    std::optional<std::string> saved_;
};

} // namespace

TEST(DeviceModel, NamesIdentifiersFromTheTableAndFallsBackToTheIdentifier)
{
    // The variable is removed so that simulator identifiers take the generic simulator name rather
    // than a model from the environment.
    SimulatorVariable none(nullptr);
    const std::pair<const char*, const char*> rows[] = {
        {"iPhone7,2", "iPhone 6"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPad8,1", "iPad Pro (11-inch) (1st generation)"},
        {"iPad8,4", "iPad Pro (11-inch) (1st generation)"},
        {"iPhone14,2", "iPhone 13 Pro"},
        {"iPhone16,2", "iPhone 15 Pro Max"},
        {"iPod5,1", "iPod touch (5th generation)"},
        {"AudioAccessory5,1", "HomePod mini"},
        {"iPad8,12", "iPad Pro (12.9-inch) (4th generation)"},
        // Not in the table: a newer model, an arm64 simulator host, wrong case, nothing.
        {"iPhone17,1", "iPhone17,1"},
        {"arm64", "arm64"},
        {"iphone7,2", "iphone7,2"},
        {"", ""},
        // Simulators without the variable.
        {"x86_64", "Simulator iOS"},
        {"i386", "Simulator iOS"},
    };
    // Unknown identifiers come back unchanged, matching is case-sensitive, and an empty identifier
    // stays empty.
    for (const auto& [identifier, name] : rows) EXPECT_EQ(modelNameForIdentifier(identifier), name) << identifier;
}

TEST(DeviceModel, ASimulatorNamesTheModelOfItsEnvironmentVariableOnce)
{
    // Each row gives the host identifier, the variable's value and the expected name: the
    // variable's value is looked up in the table and prefixed with "Simulator ", and an unknown
    // value is used as it stands.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"x86_64", "iPhone14,2", "Simulator iPhone 13 Pro"},
        {"i386", "iPad5,1", "Simulator iPad mini 4"},
        {"x86_64", "iPhone99,9", "Simulator iPhone99,9"},
        // A simulator identifier in the variable is not taken for a simulator again.
        {"x86_64", "x86_64", "Simulator x86_64"},
        {"i386", "i386", "Simulator i386"},
    };
    for (const auto& [identifier, variable, name] : rows) {
        // A new scope for each row, so the destructor restores the variable before the next row
        // sets it.
        SimulatorVariable set(variable);
        EXPECT_EQ(modelNameForIdentifier(identifier), name) << identifier << " / " << variable;
    }
}

TEST(DeviceModel, TheModelNameComesFromOneUnameCallOfTheDeviceProfile)
{
    // The profile is process-wide, so it is saved here and restored at the end.
    const auto saved = UI::DeviceProfile::current();
    auto profile = saved;
    profile.modelIdentifier = "iPhone12,8";
    UI::DeviceProfile::setCurrent(profile);
    // resolveDeviceModelName computes the name from the current profile on each call.
    EXPECT_EQ(resolveDeviceModelName(), "iPhone SE (2nd generation)");

    // The first read computes the name; later reads keep it even when the device changes.
    const auto before = UI::deviceUnameCallCount();
    const std::string first = deviceModelName();
    EXPECT_EQ(first, "iPhone SE (2nd generation)");
    profile.modelIdentifier = "iPad7,1";
    UI::DeviceProfile::setCurrent(profile);
    // The profile now names another model, yet the stored name is returned unchanged.
    EXPECT_EQ(deviceModelName(), first);
    // The same address on both calls shows a reference to one stored string.
    EXPECT_EQ(&deviceModelName(), &deviceModelName());
    EXPECT_EQ(UI::deviceUnameCallCount(), before + 1);

    // The rest of the record is the kernel's own.
    struct utsname record {};
    // The record's machine field follows the profile, while sysname comes from the real kernel and
    // is not empty.
    EXPECT_EQ(UI::deviceUname(&record), 0);
    EXPECT_STREQ(record.machine, "iPad7,1");
    EXPECT_STRNE(record.sysname, "");
    UI::DeviceProfile::setCurrent(saved);
}

TEST(DeviceModel, AppDisplayNameIsReadAgainOnEveryCall)
{
    auto& bundle = Foundation::Bundle::main();
    EXPECT_EQ(appDisplayName(), "Thrumbelt");
    // An override of std::nullopt removes the key, and the display name then reads as an empty
    // string on every call.
    bundle.setInfoValueOverride("CFBundleDisplayName", std::nullopt);
    EXPECT_EQ(appDisplayName(), "");
    EXPECT_EQ(appDisplayName(), "");
    bundle.setInfoValueOverride("CFBundleDisplayName", "Louder");
    EXPECT_EQ(appDisplayName(), "Louder");
    // Clearing the overrides lets later tests see the bundle's own values.
    bundle.clearInfoValueOverrides();
}
