#pragma once
// Shared by every test program: the virtual clock, a temporary data root per test, console capture.
#include "LogCapture.h"

#include <string>

namespace TestSupport {

// Runs the tests of a program after setting up the virtual main loop and a temporary data root.
int runAllTests(int argc, char** argv);

// The temporary folder the current test program uses as its data root.
const std::string& temporaryRoot();

// Advances the virtual clock in `step` increments up to `seconds` (animations and timers see each step).
void advanceBy(double seconds, double step = 0.01);

} // namespace TestSupport
