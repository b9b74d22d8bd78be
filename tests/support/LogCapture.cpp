/*
 * Collects log messages in memory by putting its own hook in the logger and widening the log
 * masks, then puts both back. The hook appends to the instance it was installed with, and the
 * readers work on the same list under one lock, so messages may arrive from other threads while a
 * test reads.
 */
#include "support/LogCapture.h"

#include <mutex>

#include "support/AllocationFailure.h"

namespace {
// Shared by all instances and held for each access to entries_.
std::mutex g_entriesMutex;
}

LogCapture::LogCapture()
    : savedInstrumentation_(DDSLog_getMask(DDSLog_g_instrumentationMask)),
      savedSubmodules_(DDSLog_getMask(DDSLog_g_submoduleMask)) {
    DDSLog_setMask(DDSLog_g_instrumentationMask, OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION | OVX_LOG_BIT_WARN);
    DDSLog_setMask(DDSLog_g_submoduleMask, DDS_SUBMODULE_MASK_ALL);
    // The masks were saved in the initializer list, before the two calls above overwrite them.
    previous_ = OVXLog_setMessageHook(&LogCapture::hook, this, &previousParam_);
}

LogCapture::~LogCapture() {
    OVXLog_setMessageHook(previous_, previousParam_, nullptr);
    DDSLog_setMask(DDSLog_g_instrumentationMask, savedInstrumentation_);
    DDSLog_setMask(DDSLog_g_submoduleMask, savedSubmodules_);
}

int LogCapture::hook(const OVXLogRecord *record, void *param) {
    auto *self = static_cast<LogCapture *>(param);
    // Must come before the push_back, whose allocations would otherwise shift the n-th allocation
    // of a sweep.
    AllocationCountingPause pause;  // the capture's own bookkeeping
    std::lock_guard<std::mutex> lock(g_entriesMutex);
    self->entries_.push_back({record->level, record->method ? record->method : "", record->text});
    return 1;
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard<std::mutex> lock(g_entriesMutex);
    return entries_;
}

std::size_t LogCapture::count() const {
    std::lock_guard<std::mutex> lock(g_entriesMutex);
    return entries_.size();
}

// Takes no lock itself: count() does, and std::mutex cannot be locked twice by one thread.
bool LogCapture::contains(const std::string &fragment) const { return count(fragment) > 0; }

std::size_t LogCapture::count(const std::string &fragment) const {
    std::lock_guard<std::mutex> lock(g_entriesMutex);
    std::size_t n = 0;
    for (const auto &e : entries_) {
        if (e.text.find(fragment) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

std::string LogCapture::all() const {
    std::lock_guard<std::mutex> lock(g_entriesMutex);
    std::string out;
    for (const auto &e : entries_) {
        out += e.method + ":" + e.text;
    }
    return out;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(g_entriesMutex);
    entries_.clear();
}
