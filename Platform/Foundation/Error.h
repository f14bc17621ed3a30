#pragma once
// Errors with a domain, a code and a user-info dictionary (the localized description is its
// "NSLocalizedDescription" entry); thrown as exceptions.
#include <exception>
#include <map>
#include <string>
#include <utility>

namespace Foundation {

class Error : public std::exception {
public:
    using UserInfo = std::map<std::string, std::string>;
    static constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";

    // An error whose user info holds `localizedDescription` (and `userInfo`'s other entries).
    Error(std::string domain, int code, std::string localizedDescription, UserInfo userInfo = {});
    // An error with only the entries given (none: no user info at all).
    Error(std::string domain, int code, UserInfo userInfo = {});

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const UserInfo& userInfo() const { return userInfo_; }
    // The user info's description, or else "The operation couldn’t be completed. (<domain> error
    // <code>.)".
    const std::string& localizedDescription() const { return description_; }
    // The platform's full form: Error Domain=<domain> Code=<code> "<localized description>"
    // followed by UserInfo={key=value, ...} when there is user info; "(null)" stands for the
    // description when the user info has none.
    std::string fullDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string domain_;
    int code_;
    UserInfo userInfo_;
    std::string description_;
};

} // namespace Foundation
