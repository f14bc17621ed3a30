#pragma once
// Seconds as "mm:ss" for the player's time labels: whole minutes and remaining seconds, truncated
// toward zero, minutes not folded into hours; not a number or infinite gives "00:00".
#include <string>

std::string playerTimeText(double seconds);
