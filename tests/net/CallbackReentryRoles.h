// A reader listener that re-enters the library from its callback, as an
// echo, a request/reply or a relay does: it takes what it has, then writes
// on a writer (perhaps the one that fed it) while its nesting depth allows,
// and makes one more call at the first level. Used in this process by
// CallbackReentryTest.cpp and in a child by the role below.
//
//   cr-echo DOMAIN TOPIC DEPTH
//
// A participant with a reliable reader and a reliable writer of TOPIC
// (keyed strings); the reader's listener takes and writes on that writer up
// to DEPTH. It prints "READY" once both exist and, once released, one line
// "ECHO TAKEN v1,v2,... DEPTH d FAILED f" (the values it took in order, the
// deepest nesting seen, the takes that failed) and ends.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dds_c/dds_c.h"

namespace nettest {

struct Echo {
    // Written on while the callback's depth is at most writeUpTo (1: the
    // outermost callback only), each write an instance of its own, so that
    // a KEEP_LAST history replaces none of them.
    DDS_KeyedStringDataWriter *writer = nullptr;
    int writeUpTo = 1;
    // Made once, in the first callback at depth 1, after its write.
    std::function<DDS_ReturnCode_t()> extra;

    std::mutex mutex;
    std::vector<std::string> taken;
    int deepest = 0;
    int writes = 0;
    int failedTakes = 0;
    std::vector<DDS_ReturnCode_t> results;  // of the writes and the extra call
    bool extraMade = false;

    // The listener whose data is this.
    DDS_DataReaderListener listener();
    std::string takenText();
};

// A safety bound on an echo's writes: a listener that is never told at a
// deeper level stops here instead of writing forever.
constexpr int kEchoMostWrites = 50;

int callbackReentryRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
