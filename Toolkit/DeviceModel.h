#pragma once
// Two facts about the running device and the app, for texts the person sees or sends: the
// device's marketing model name ("iPhone 13 Pro") and the app's display name.
#include <string>

// The device's model name, worked out on the first read (once, thread-safe) and the same for the
// rest of the process.
const std::string& deviceModelName();

// Reads the machine identifier (the platform's uname record) and names it.
std::string resolveDeviceModelName();

// The marketing name of a machine identifier: the fixed table's name; for a simulator ("i386",
// "x86_64") "Simulator " followed by the name of $SIMULATOR_MODEL_IDENTIFIER ("iOS" when it is
// not set), that name looked up in the table only; any other identifier is its own name.
std::string modelNameForIdentifier(const std::string& identifier);

// The bundle's "CFBundleDisplayName", read again on every call; "" when it has none.
std::string appDisplayName();
