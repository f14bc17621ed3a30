#pragma once
// The app bundle: its resources folder and its information values.
#include <optional>
#include <string>

namespace Foundation {

class Bundle {
public:
    static Bundle& main();

    // $THRUMBELT_RESOURCES, else "Resources" beside the program, else ../share/thrumbelt/Resources,
    // else the source tree's Resources folder (builds run from the build tree).
    const std::string& resourcePath() const { return resourcePath_; }
    // Full path of resource `name` with extension `ext` ("" when `name` has it), searched in the
    // resources folder and its subfolders; none when missing.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& ext = "") const;
    // An image by name: the name as given when it has an extension, else name.png/.jpg/.jpeg/
    // .gif/.webp/.svg, then the @2x and @3x variants; none when missing.
    std::optional<std::string> pathForImage(const std::string& name) const;
    // "CFBundleShortVersionString" and "CFBundleVersion" (the project's version),
    // "CFBundleDisplayName" and "CFBundleName" ("Thrumbelt"), "CFBundleIdentifier"; none for
    // other keys.
    // Replacements set by setInfoValueOverride come first.
    std::optional<std::string> infoValue(const std::string& key) const;

    // Replaces the information value `key` (none: the key is absent) until
    // clearInfoValueOverrides(). Tests use it to try other versions and a missing display name.
    void setInfoValueOverride(const std::string& key, std::optional<std::string> value);
    void clearInfoValueOverrides();

    void setResourcePathForTesting(const std::string& path) { resourcePath_ = path; }

private:
    Bundle();
    std::string resourcePath_;
};

} // namespace Foundation
