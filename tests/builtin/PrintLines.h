// The lines a printer wrote, as one text, for comparing with the expected
// rendering.
#pragma once

#include <string>

#include "support/LogCapture.h"

inline std::string printedText(const LogCapture &log) {
    std::string text;
    for (const auto &e : log.entries()) {
        text += e.text;
    }
    return text;
}

// Runs print with a fresh capture and returns what it wrote.
template <typename Print>
std::string printed(Print print) {
    LogCapture log;
    print();
    return printedText(log);
}
