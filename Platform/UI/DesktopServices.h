#pragma once
// Hands an address to the desktop: the browser for web addresses, the mail client for mailto:,
// the default application for a file. Tests install a recorder so nothing ever leaves the process.
#include <functional>
#include <string>

namespace UI {

class DesktopServices {
public:
    // Opens `url` with the desktop's handler for it; false when none took it.
    static bool openUrl(const std::string& url);

    // While a recorder is set, every address goes to it instead of the desktop, and its answer is
    // openUrl's answer. An empty function restores the desktop.
    using Recorder = std::function<bool(const std::string& url)>;
    static void setRecorder(Recorder recorder);
};

} // namespace UI
