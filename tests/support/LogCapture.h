// Captures what the library logs while an instance is alive, so tests can
// check that a failure was reported (and with which argument name).
#pragma once

#include <string>
#include <vector>

#include "core/log/Log.h"

class LogCapture {
public:
    struct Entry {
        int level;
        std::string method;
        std::string text;
    };

    // Enables error and warning logging for every submodule while alive.
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<Entry> entries() const;
    std::size_t count() const;
    // Whether some message's text contains the fragment.
    bool contains(const std::string &fragment) const;
    // Number of messages whose text contains the fragment.
    std::size_t count(const std::string &fragment) const;
    std::string all() const;
    void clear();

private:
    static int hook(const OVXLogRecord *record, void *param);
    std::vector<Entry> entries_;
    OVXLogMessageHook previous_;
    void *previousParam_;
    DDS_UnsignedLong savedInstrumentation_;
    DDS_UnsignedLong savedSubmodules_;
};
