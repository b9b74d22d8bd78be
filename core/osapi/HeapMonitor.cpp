// The heap monitor. It is one per process, as the heap it watches is, and
// outlives static destruction because blocks are freed until the process
// ends.
#include "core/osapi/HeapMonitor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <unordered_set>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"

// Keeps the set of heap blocks recorded while monitoring runs and turns it into totals per tag or
// a text file. The heap's hooks add and remove addresses only; tag, kind and size are asked of the
// heap through OVXOsapiHeap_describeBlockI when a report is made. The state sits in one Monitor
// behind one mutex, and this atomic mirrors its active field so that it can be tested without the
// lock. Recording starts with an enable call, and disabling forgets what was recorded.
constinit std::atomic<bool> OVXOsapiHeap_g_monitoring{false};

namespace {

// The recorded blocks. A block is taken out before the heap reuses its
// header, and the fast flag changes only under the mutex, so a block in the
// set is live while the mutex is held.
struct Monitor {
    std::mutex mutex;
    bool active = false;
    bool paused = false;
    OVXOsapiHeapMonitoringParams params{};
    std::unordered_set<void *> blocks;
};

Monitor &monitor() {
    static Monitor *m = new Monitor;  // outlives every static that frees at exit
    return *m;
}

}  // namespace

bool OVXOsapiHeap_enableMonitoringWithParams(const OVXOsapiHeapMonitoringParams *params) {
    if (params == nullptr || params->snapshotOutputFormat > 1) {
        return false;
    }
    Monitor &m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    // A second enable is refused and leaves the running parameters and the recorded blocks as they
    // were.
    if (m.active) {
        return false;
    }
    m.active = true;
    m.paused = false;
    m.params = *params;
    OVXOsapiHeap_g_monitoring.store(true, std::memory_order_seq_cst);
    return true;
}

bool OVXOsapiHeap_enableMonitoring() {
    const OVXOsapiHeapMonitoringParams defaults{0, 0};
    return OVXOsapiHeap_enableMonitoringWithParams(&defaults);
}

void OVXOsapiHeap_disableMonitoring() {
    Monitor &m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.active = false;
    m.paused = false;
    // An address left in the set after monitoring stops could later be described from a header the
    // heap has reused.
    m.blocks.clear();
    OVXOsapiHeap_g_monitoring.store(false, std::memory_order_seq_cst);
}

namespace {

bool setPaused(bool paused) {
    Monitor &m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Asking for the state already in force fails: of two pauses in a row, the second answers
    // false.
    if (!m.active || m.paused == paused) {
        return false;
    }
    m.paused = paused;
    return true;
}

}  // namespace

bool OVXOsapiHeap_pauseMonitoring() { return setPaused(true); }
bool OVXOsapiHeap_resumeMonitoring() { return setPaused(false); }

void OVXOsapiHeap_recordAllocationI(void *block) {
    Monitor &m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Monitoring may be turned off while this thread waits for the mutex. Without a check under
    // it, a block could enter the set just after disable had cleared it.
    if (!m.active || m.paused) {
        return;
    }
    try {
        m.blocks.insert(block);
    } catch (const std::bad_alloc &) {
        // The block goes unrecorded; the application's allocation stands.
    }
}

void OVXOsapiHeap_recordFreeI(void *block) {
    Monitor &m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The paused field is not looked at, because a recorded block freed during a pause must leave
    // the set too. Erasing a block that was never recorded does nothing.
    m.blocks.erase(block);
}

namespace {

// Under the monitor's mutex: the recorded blocks of at least minimum bytes
// per (tag, kind); kind 0 when kinds are not told apart.
std::vector<OVXOsapiHeapTagUsage> usageLocked(const Monitor &m, bool byKind, std::size_t minimum) {
    OVX_ASSERT_HELD(const_cast<Monitor &>(m).mutex);
    std::map<std::tuple<std::string, std::uint32_t>, OVXOsapiHeapTagUsage> usage;
    for (void *block : m.blocks) {
        const char *tag = nullptr;
        std::uint32_t kind = 0;
        std::size_t size = 0;
        if (!OVXOsapiHeap_describeBlockI(block, &tag, &kind, &size) || size < minimum) {
            continue;
        }
        const std::string name = tag != nullptr ? tag : "";
        // A new entry starts from zero counts. Blocks of 16 and 48 bytes with one tag and kinds 1
        // and 2 give two entries by kind, otherwise one entry of 2 blocks and 64 bytes.
        OVXOsapiHeapTagUsage &u = usage[{name, byKind ? kind : 0u}];
        u.tag = name;
        u.kind = byKind ? kind : 0u;
        ++u.blocks;
        u.bytes += size;
    }
    std::vector<OVXOsapiHeapTagUsage> out;
    for (auto &[key, u] : usage) {
        out.push_back(u);
    }
    return out;
}

}  // namespace

std::vector<OVXOsapiHeapTagUsage> OVXOsapiHeap_getTagUsage() {
    Monitor &m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The snapshot's minimum block size does not apply here, and a paused monitor still reports.
    return m.active ? usageLocked(m, true, 0) : std::vector<OVXOsapiHeapTagUsage>{};
}

bool OVXOsapiHeap_snapshot(const char *fileName, int printDetails, const char *header) {
    if (fileName == nullptr) {
        return false;
    }
    Monitor &m = monitor();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.active) {
        return false;
    }
    // Opened only once monitoring is known to be on, since "w" empties an existing file. The mutex
    // stays held until the file is closed, so recording threads wait for the writing.
    std::FILE *file = std::fopen(fileName, "w");
    if (file == nullptr) {
        return false;
    }
    const bool byKind = m.params.snapshotOutputFormat == 1;
    const std::vector<OVXOsapiHeapTagUsage> usage = usageLocked(m, byKind, m.params.snapshotMinimumBlockSize);
    std::size_t blocks = 0;
    std::size_t bytes = 0;
    for (const OVXOsapiHeapTagUsage &u : usage) {
        blocks += u.blocks;
        bytes += u.bytes;
    }
    bool written = std::fprintf(file, "%s\n", header != nullptr ? header : "") >= 0 &&
                   std::fprintf(file, "Live blocks: %zu\nLive bytes: %zu\n", blocks, bytes) >= 0 &&
                   std::fprintf(file, byKind ? "blocks\tbytes\tkind\ttag\n" : "blocks\tbytes\ttag\n") >= 0;
    for (const OVXOsapiHeapTagUsage &u : usage) {
        written =
            written && (byKind ? std::fprintf(file, "%zu\t%zu\t%#x\t%s\n", u.blocks, u.bytes, u.kind, u.tag.c_str())
                               : std::fprintf(file, "%zu\t%zu\t%s\n", u.blocks, u.bytes, u.tag.c_str())) >= 0;
    }
    if (printDetails != 0) {
        written = written && std::fprintf(file, "address\tbytes\ttag\n") >= 0;
        for (void *block : m.blocks) {
            const char *tag = nullptr;
            std::uint32_t kind = 0;
            std::size_t size = 0;
            if (OVXOsapiHeap_describeBlockI(block, &tag, &kind, &size) && size >= m.params.snapshotMinimumBlockSize) {
                written = written && std::fprintf(file, "%p\t%zu\t%s\n", block, size, tag != nullptr ? tag : "") >= 0;
            }
        }
    }
    // fclose comes first so that the file is closed even after a failed print. Its result counts
    // because buffered text may be written out only now.
    return std::fclose(file) == 0 && written;
}
