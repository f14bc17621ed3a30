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
    // "CFBundleShortVersionString" (the project's version), "CFBundleDisplayName" ("Thrumbelt"),
    // "CFBundleName", "CFBundleIdentifier"; none for other keys.
    std::optional<std::string> infoValue(const std::string& key) const;

    void setResourcePathForTesting(const std::string& path) { resourcePath_ = path; }

private:
    Bundle();
    std::string resourcePath_;
};

} // namespace Foundation
