// Heap monitoring: the blocks the heap hands out while it runs, counted
// under their tags, and the snapshot file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/osapi/Heap.h"
#include "core/osapi/HeapMonitor.h"
#include "dds_c/dds_c_utility.h"
#include "support/LogCapture.h"

namespace {

// Sizes are checked through sizeof, so the width of long does not matter: with 8-byte longs a
// block is 32 bytes and three of them are 96.
struct Tagged {
    long value[4];
};

// The result points into the vector passed in and dies when that vector is reassigned, so the
// tests look a tag up again after every new getTagUsage. Null means the tag has no entry.
const OVXOsapiHeapTagUsage *find(const std::vector<OVXOsapiHeapTagUsage> &usage, const char *tag) {
    for (const OVXOsapiHeapTagUsage &u : usage) {
        if (u.tag == tag) {
            return &u;
        }
    }
    return nullptr;
}

// A file that cannot be opened reads as an empty string, so a missing snapshot shows up as a
// failed content check.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HeapMonitoring : public ::testing::Test {
protected:
    // TearDown also runs after a failed ASSERT, so monitoring does not stay on when a test stops
    // early. Removing a file that was never written merely returns an error, which is ignored.
    void TearDown() override {
        KLUV_Utility_disable_heap_monitoring();
        std::remove(path_.c_str());
    }
    // ctest runs each test as its own process, side by side: the file must be
    // this test's alone.
    std::string path_ = ::testing::TempDir() + "heap_snapshot_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                        std::to_string(getpid()) + ".txt";
};

TEST_F(HeapMonitoring, CountsTheLiveBlocksOfEachTag) {
    // Allocated ahead of the enable call on purpose, to have a block the monitor has never seen.
    Tagged *before = OVXOsapiHeap_allocateStructure<Tagged>("HeapMonitoringTest.before");
    ASSERT_TRUE(KLUV_Utility_enable_heap_monitoring());
    EXPECT_FALSE(KLUV_Utility_enable_heap_monitoring());  // runs already
    std::vector<Tagged *> blocks;
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(OVXOsapiHeap_allocateStructure<Tagged>("HeapMonitoringTest.tagged"));
    }
    char *text = OVXOsapiHeap_allocateArray<char>(100, "HeapMonitoringTest.text");
    std::vector<OVXOsapiHeapTagUsage> usage = OVXOsapiHeap_getTagUsage();
    const OVXOsapiHeapTagUsage *tagged = find(usage, "HeapMonitoringTest.tagged");
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->blocks, 3u);
    EXPECT_EQ(tagged->bytes, 3 * sizeof(Tagged));
    EXPECT_EQ(tagged->kind, OVX_OSAPI_HEAP_KIND_STRUCTURE);
    ASSERT_NE(find(usage, "HeapMonitoringTest.text"), nullptr);
    EXPECT_EQ(find(usage, "HeapMonitoringTest.text")->bytes, 100u);
    // Made before monitoring started: not recorded, and freeing it is fine.
    EXPECT_EQ(find(usage, "HeapMonitoringTest.before"), nullptr);
    OVXOsapiHeap_freeStructure(before);

    ASSERT_TRUE(KLUV_Utility_take_heap_snapshot(path_.c_str(), DDS_BOOLEAN_FALSE));
    const std::string snapshot = readFile(path_);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(snapshot.rfind("Product Version: ", 0), 0u) << snapshot;
    // A line holds the block count, the bytes and the tag, separated by tabs; with 8-byte longs it
    // begins with 3 and 96.
    EXPECT_NE(snapshot.find("3\t" + std::to_string(3 * sizeof(Tagged)) + "\tHeapMonitoringTest.tagged\n"),
              std::string::npos)
        << snapshot;

    // Paused: new blocks go unrecorded, frees still count.
    ASSERT_TRUE(KLUV_Utility_pause_heap_monitoring());
    // This block shares the tag of the recorded ones. If the pause failed to hide it, the count
    // below would be 3 - 1 + 1 = 3 instead of 2.
    Tagged *unseen = OVXOsapiHeap_allocateStructure<Tagged>("HeapMonitoringTest.tagged");
    OVXOsapiHeap_freeStructure(blocks.back());
    blocks.pop_back();
    ASSERT_TRUE(KLUV_Utility_resume_heap_monitoring());
    usage = OVXOsapiHeap_getTagUsage();
    ASSERT_NE(find(usage, "HeapMonitoringTest.tagged"), nullptr);
    EXPECT_EQ(find(usage, "HeapMonitoringTest.tagged")->blocks, 2u);

    for (Tagged *b : blocks) {
        OVXOsapiHeap_freeStructure(b);
    }
    // Freed after monitoring has resumed although it was never recorded; the tag must still end up
    // with no entry.
    OVXOsapiHeap_freeStructure(unseen);
    OVXOsapiHeap_freeArray(text);
    usage = OVXOsapiHeap_getTagUsage();
    // A tag whose last recorded block is freed drops out of the usage list instead of staying with
    // a count of zero.
    EXPECT_EQ(find(usage, "HeapMonitoringTest.tagged"), nullptr);
    EXPECT_EQ(find(usage, "HeapMonitoringTest.text"), nullptr);
}

TEST_F(HeapMonitoring, ParametersChooseTheSnapshotsLines) {
    const KLUV_Utility_HeapMonitoringParams_t unknown{7, 0};
    // Neither refused call may start monitoring: the enable with valid parameters below would then
    // fail, as a second enable does in the first test.
    EXPECT_FALSE(KLUV_Utility_enable_heap_monitoring_w_params(&unknown));
    EXPECT_FALSE(KLUV_Utility_enable_heap_monitoring_w_params(nullptr));
    // The 64 is a lower bound in bytes for what the snapshot lists: the 10-byte array falls below
    // it and the 200-byte one passes.
    const KLUV_Utility_HeapMonitoringParams_t params{KLUV_UTILITY_HEAP_SNAPSHOT_OUTPUT_FORMAT_BY_TAG_AND_KIND, 64};
    ASSERT_TRUE(KLUV_Utility_enable_heap_monitoring_w_params(&params));
    char *small = OVXOsapiHeap_allocateArray<char>(10, "HeapMonitoringTest.small");
    char *large = OVXOsapiHeap_allocateArray<char>(200, "HeapMonitoringTest.large");
    ASSERT_TRUE(KLUV_Utility_take_heap_snapshot(path_.c_str(), DDS_BOOLEAN_TRUE));
    const std::string snapshot = readFile(path_);
    EXPECT_NE(snapshot.find("\tHeapMonitoringTest.large\n"), std::string::npos) << snapshot;
    // The bare tag is searched for, without tabs or line end, so the small block must not turn up
    // in any part of the snapshot.
    EXPECT_EQ(snapshot.find("HeapMonitoringTest.small"), std::string::npos) << snapshot;
    EXPECT_NE(snapshot.find("kind"), std::string::npos);
    // The column header of a listing by address, expected in this snapshot, which is taken with
    // DDS_BOOLEAN_TRUE.
    EXPECT_NE(snapshot.find("address\tbytes\ttag\n"), std::string::npos);
    OVXOsapiHeap_freeArray(small);
    OVXOsapiHeap_freeArray(large);
}

TEST_F(HeapMonitoring, SnapshotsNeedMonitoringAndAName) {
    LogCapture log;
    // These two calls must come before the enable, since they check that snapshot and pause are
    // refused while nothing is being monitored.
    EXPECT_FALSE(KLUV_Utility_take_heap_snapshot(path_.c_str(), DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(KLUV_Utility_pause_heap_monitoring());
    ASSERT_TRUE(KLUV_Utility_enable_heap_monitoring());
    EXPECT_FALSE(KLUV_Utility_take_heap_snapshot(nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("filename"));
    // Monitoring runs and a name is given, so what fails here is opening a file in a directory
    // that does not exist.
    EXPECT_FALSE(KLUV_Utility_take_heap_snapshot("/nonexistent-dir/snapshot.txt", DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(KLUV_Utility_resume_heap_monitoring());  // not paused
}

}  // namespace
