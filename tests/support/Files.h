#pragma once
// Small file helpers for tests that lay out fixtures or inspect what the code wrote.
#include <string>

namespace TestSupport {

// Replaces the file at `path` with `bytes`.
void writeFile(const std::string& path, const std::string& bytes);
// The whole file at `path` ("" when it cannot be read).
std::string readFile(const std::string& path);

} // namespace TestSupport
