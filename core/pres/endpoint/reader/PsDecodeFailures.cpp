// The pace at which a reader tells of samples that do not deserialize: the
// pairs of reader and writer that failed lately, when each was last told
// and how many failures it kept quiet since. Its own file so that the
// decode paths of the cache and of received data share one pace.
#include "core/pres/endpoint/reader/PsDecodeFailures.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/osapi/Guid.h"
#include "core/reda/LockOrder.h"

namespace {

constexpr std::int64_t kPeriodNs = 5'000'000'000;
// Pairs quiet that long are forgotten: their next failure is a first one.
constexpr std::int64_t kForgetNs = 12 * kPeriodNs;

const OVXLogMessageTemplate PRES_LOG_UNDECODED_SAMPLES_llu = {
    0x130101, "%llu more samples of a matched writer could not be deserialized\n"};

struct Entry {
    MIGRtpsGuid reader;
    MIGRtpsGuid writer;
    std::uint64_t untold;
    std::int64_t toldNs;
};

struct Reports {
    std::mutex mutex;
    // Its size is PRESPsDecodeFailures_entries, so that readers whose
    // samples all deserialize never take the mutex.
    std::vector<Entry> list;

    Entry *find(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer) {
        for (Entry &e : list) {
            if (OVXOsapiGuid_equals(e.reader, reader) && OVXOsapiGuid_equals(e.writer, writer)) {
                return &e;
            }
        }
        return nullptr;
    }
};

// One table for the process: the decode paths know the pair by GUIDs only,
// failures are rare and their entries expire. Never destroyed: threads may
// outlive static teardown.
Reports &reports() {
    static auto *instance = new Reports;
    return *instance;
}

}  // namespace

std::atomic<std::size_t> PRESPsDecodeFailures_entries{0};

bool PRESPsDecodeFailures_quiet(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, std::int64_t now) {
    if (!PRESPsDecodeFailures_any()) {
        return false;
    }
    Reports &r = reports();
    REDALeafLock lock(r.mutex);
    const Entry *e = r.find(reader, writer);
    return e != nullptr && now - e->toldNs < kPeriodNs;
}

void PRESPsDecodeFailures_fail(const MIGRtpsGuid &reader, const MIGRtpsGuid &writer, bool keptQuiet, std::int64_t now) {
    Reports &r = reports();
    std::uint64_t untold = 0;
    {
        REDALeafLock lock(r.mutex);
        Entry *e = r.find(reader, writer);
        if (e == nullptr) {
            r.list.erase(std::remove_if(r.list.begin(), r.list.end(),
                                        [now](const Entry &old) { return now - old.toldNs > kForgetNs; }),
                         r.list.end());
            try {
                r.list.push_back(Entry{reader, writer, 0, now});
            } catch (const std::bad_alloc &) {
            }
            PRESPsDecodeFailures_entries.store(r.list.size(), std::memory_order_release);
            return;
        }
        if (keptQuiet) {
            ++e->untold;
            return;
        }
        untold = std::exchange(e->untold, 0);
        e->toldNs = now;
    }
    if (untold > 0) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsReader_deserialize", PRES_LOG_UNDECODED_SAMPLES_llu,
                             static_cast<unsigned long long>(untold));
    }
}
