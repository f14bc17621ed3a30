#pragma once
// The desktop's clipboard (in-process on the offscreen platform the tests use).
#include <string>
#include <vector>

namespace UI::Clipboard {

// Puts plain text on the clipboard, with `urls` as a URI list beside it (file and web addresses).
void set(const std::string& text, const std::vector<std::string>& urls = {});
std::string text();
std::vector<std::string> urls();

} // namespace UI::Clipboard
