#pragma once
// The time text of the players' elapsed-time and duration labels.
#include <string>

// Seconds as "mm:ss" ("%02d:%02d" of whole minutes and remaining seconds): the seconds are
// truncated toward zero, minutes are never folded into hours, and a negative time prints each
// part with its sign ("-1:-1" for -61.5). NaN gives "00:00". Values beyond what a 64-bit integer
// holds, infinities included, are first clamped to +/-9223372036854774784 (the largest double
// below 2^63), so 1e300 and +infinity both give "153722867280912913:04"
// and -infinity "-153722867280912913:-4".
std::string formatPlaybackTime(double seconds);
