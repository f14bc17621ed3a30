#pragma once
// Hands an address to the desktop: the browser for web addresses, the mail client for mailto:,
// the default application for a file. Tests install a recorder so nothing ever leaves the process.
#include <functional>
#include <string>

namespace UI {

class DesktopServices {
public:
    // Opens `url` with the desktop's handler for it; false when none took it. A mailto: address
    // goes only to the program the desktop names for mailto: (xdg-mime), through xdg-open: false
    // when the desktop names none, since starting xdg-open says nothing about whether a mail
    // client got the message.
    static bool openUrl(const std::string& url);

    // Whether the desktop names a program for addresses of `scheme` ("mailto"): the answer of
    // `xdg-mime query default x-scheme-handler/<scheme>`, run without a shell. False when
    // xdg-mime is missing, fails, answers nothing or has not answered within a few seconds (it
    // is then stopped).
    static bool hasHandlerForScheme(const std::string& scheme);

    // While a recorder is set, every address goes to it instead of the desktop, and its answer is
    // openUrl's answer. An empty function restores the desktop.
    using Recorder = std::function<bool(const std::string& url)>;
    static void setRecorder(Recorder recorder);
};

} // namespace UI
