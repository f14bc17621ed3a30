/*
 * Builds an Error's description and its text form. The first constructor stores the given
 * description both in a field and under localizedDescriptionKey in the user info. The second
 * constructor takes the description from the user info or makes a generic one.
 */
#include "Platform/Foundation/Error.h"

namespace Foundation {

Error::Error(std::string domain, int code, std::string localizedDescription, UserInfo userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)), description_(std::move(localizedDescription))
{
    // insert_or_assign lets the explicit description replace any description entry already in
    // `userInfo`.
    userInfo_.insert_or_assign(localizedDescriptionKey, description_);
}

Error::Error(std::string domain, int code, UserInfo userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo))
{
    if (auto it = userInfo_.find(localizedDescriptionKey); it != userInfo_.end()) {
        description_ = it->second;
    } else {
        // The generic text is kept out of the user info, so an error made without entries still
        // has none, and fullDescription shows "(null)".
        description_ = "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
    }
}

std::string Error::fullDescription() const
{
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " ";
    const auto described = userInfo_.find(localizedDescriptionKey);
    text += described != userInfo_.end() ? "\"" + described->second + "\"" : std::string("\"(null)\"");
    if (!userInfo_.empty()) {
        text += " UserInfo={";
        bool first = true;
        // std::map lists keys in sorted order, so the description entry appears in alphabetical
        // order among the others.
        for (const auto& [key, value] : userInfo_) {
            if (!first) text += ", ";
            first = false;
            text += key + "=" + value;
        }
        text += "}";
    }
    return text;
}

} // namespace Foundation
