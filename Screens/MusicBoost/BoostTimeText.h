#pragma once
// The time text of the boost screens' elapsed and duration labels ("mm:ss").
#include <string>

std::string boostTimeText(double seconds);
