// The go a writer of the interoperability runs waits for (go=1): the
// harness writes "GO" on the writer's standard input once the reader has
// told its match. A volatile reader that learns of the writer only after
// the writer learnt of it (discovery is not symmetric in time) starts after
// what was written by then. Shared by our program and the C++ peer's; the
// C peer's program has its own.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace interop {

// Looks (look(), the statuses the writer keeps telling) while it waits.
// False when no GO came before untilMs (steady-clock milliseconds), or the
// harness closed the input without one.
template <typename Look>
bool awaitGo(long long untilMs, Look look) {
    const auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    std::string line;
    while (nowMs() < untilMs) {
        look();
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 5) <= 0) {
            continue;
        }
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1) {
            return false;
        }
        if (c != '\n') {
            line += c;
        } else if (line == "GO") {
            return true;
        } else {
            line.clear();
        }
    }
    return false;
}

}  // namespace interop
