#pragma once
// Compressed bodies for tests of code that reads HTTP answers.
#include <string>

namespace TestSupport {

// A gzip stream of `data` repeated `times` times, built from one compressed copy: each copy is
// deflated from a fresh dictionary (a full flush), so every copy is the same bytes. 1024 copies of
// a megabyte of zeros make a gigabyte from about a megabyte, at once.
std::string gzipOfRepeated(const std::string& data, int times);

} // namespace TestSupport
