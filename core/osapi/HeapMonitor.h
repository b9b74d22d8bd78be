// Heap monitoring: while it runs, every block the heap hands out is
// recorded under its tag (the type name given at allocation) until it is
// freed, and a snapshot writes the live blocks per tag to a file. Off (the
// usual case), the heap pays one test of an atomic flag per allocation and
// per free.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the application chooses for the snapshots.
struct OVXOsapiHeapMonitoringParams {
    // 0: one line per tag; 1: one line per tag and kind.
    std::uint32_t snapshotOutputFormat;
    // 0: every block; else only blocks of at least that many bytes.
    std::uint32_t snapshotMinimumBlockSize;
};
static_assert(sizeof(OVXOsapiHeapMonitoringParams) == 8);

bool OVXOsapiHeap_enableMonitoring();
bool OVXOsapiHeap_enableMonitoringWithParams(const OVXOsapiHeapMonitoringParams *params);
void OVXOsapiHeap_disableMonitoring();
// Paused, new blocks are not recorded (frees of recorded ones still are).
bool OVXOsapiHeap_pauseMonitoring();
bool OVXOsapiHeap_resumeMonitoring();
// Writes header, then the live recorded blocks per tag (count and bytes),
// then with details every block. False when monitoring is off or the file
// cannot be written.
bool OVXOsapiHeap_snapshot(const char *fileName, int printDetails, const char *header);

// One tag's live recorded blocks.
struct OVXOsapiHeapTagUsage {
    std::string tag;
    std::uint32_t kind;
    std::size_t blocks;
    std::size_t bytes;
};
// The live recorded blocks per tag (and kind), sorted by tag.
std::vector<OVXOsapiHeapTagUsage> OVXOsapiHeap_getTagUsage();

// The bytes of every block the heap handed out since the process started,
// monitored or not (a resize that moves its block counts its new size): a
// path that allocates nothing leaves it as it was.
std::size_t OVXOsapiHeap_getAllocatedBytes();

// The heap's side: a block handed out or about to be freed. Each returns
// at once while monitoring is off; recordFree answers whether the block
// was recorded.
extern std::atomic<bool> OVXOsapiHeap_g_monitoring;
// The tag, kind and size of a live block; false for a block that is not.
bool OVXOsapiHeap_describeBlockI(const void *block, const char **tag, std::uint32_t *kind, std::size_t *size);
void OVXOsapiHeap_recordAllocationI(void *block);
void OVXOsapiHeap_recordFreeI(void *block);
