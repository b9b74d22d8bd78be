// How often a fault that repeats is logged: at its first occurrence and then
// each time its count doubles, so that one that persists leaves a trace in
// the log without flooding it.
#pragma once

#include <cstdint>

// Whether the count-th occurrence (counted from 1) is logged.
inline bool OVXLog_worthLogging(std::uint64_t count) { return (count & (count - 1)) == 0; }
