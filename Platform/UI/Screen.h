#pragma once
// The device the app pretends to run on: a profile (idiom, screen size in points, scale, safe
// area, appearance, model and system version) and the main screen built from it.
//
// The profile comes from, in increasing precedence:
//   1. the defaults of the idiom (phone: 390 x 844 points at scale 3, safe area 47 / 34);
//   2. the setting file <data root>/Library/Preferences/device-profile.json, e.g.
//        {"idiom": "tablet", "appearance": "dark", "width": 820, "height": 1180, "scale": 2}
//   3. the environment: THRUMBELT_DEVICE (phone|tablet), THRUMBELT_SCREEN (WxH),
//      THRUMBELT_SCALE, THRUMBELT_SAFE_AREA (top,left,bottom,right), THRUMBELT_APPEARANCE
//      (light|dark), THRUMBELT_MODEL, THRUMBELT_SYSTEM_VERSION;
//   4. the command line: --device=, --screen=, --scale=, --safe-area=, --appearance=, --model=,
//      --system-version= (same values).
#include "Platform/UI/Color.h"
#include "Platform/UI/Geometry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace UI {

enum class DeviceIdiom { Phone, Pad };

struct DeviceProfile {
    DeviceIdiom idiom = DeviceIdiom::Phone;
    Size screenSize{390, 844};
    double scale = 3;
    EdgeInsets safeAreaInsets{47, 0, 34, 0};
    Appearance appearance = Appearance::Light;
    std::string modelIdentifier = "iPhone14,5";
    std::string systemName = "iOS";
    std::string systemVersion = "17.0";

    // Size of the screen in pixels (2532 high by default).
    Size nativeSize() const { return {screenSize.width * scale, screenSize.height * scale}; }

    static DeviceProfile phone();
    static DeviceProfile tablet();

    // Applies settings given as key -> text ("device", "screen", "scale", "safe-area",
    // "appearance", "model", "system-version"). Unknown keys are ignored; a bad value leaves the
    // field unchanged and is reported in `errors`.
    void apply(const std::map<std::string, std::string>& settings, std::vector<std::string>* errors = nullptr);

    // Builds the profile from the setting file, the environment and `args` (see above).
    static DeviceProfile load(const std::vector<std::string>& args, std::vector<std::string>* errors = nullptr);

    // The profile of this run (phone defaults until set). Setting it also sets the colour
    // appearance.
    static const DeviceProfile& current();
    static void setCurrent(const DeviceProfile& profile);
};

class Screen {
public:
    static Screen& main();
    // In points, from the current profile.
    Rect bounds() const;
    double scale() const;
    // In pixels.
    Rect nativeBounds() const;
    double nativeScale() const { return scale(); }
    const DeviceProfile& profile() const { return DeviceProfile::current(); }
};

} // namespace UI
