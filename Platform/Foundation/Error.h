#pragma once
// Errors with a domain, a code and a localized description; thrown as exceptions.
#include <exception>
#include <utility>
#include <string>

namespace Foundation {

class Error : public std::exception {
public:
    Error(std::string domain, int code, std::string localizedDescription)
        : domain_(std::move(domain)), code_(code), description_(std::move(localizedDescription)) {}

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string domain_;
    int code_;
    std::string description_;
};

} // namespace Foundation
