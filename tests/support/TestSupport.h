#pragma once
// Shared by every test program: the virtual clock, a temporary data root per test program,
// console capture. Between tests the main loop's schedule is emptied, its clock set back to 0,
// and the standard defaults store emptied. Background work a test starts must have handed back
// (MainLoop::runUntil) before the test ends, or its late blocks would run in the next test.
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
