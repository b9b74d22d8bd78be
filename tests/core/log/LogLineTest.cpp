/*
 * Checks what reaches the log when a message is too long, when the heap fails and when the masks
 * change during logging. Most checks log through the public calls and read the result from a
 * LogCapture, while the line formatter is called directly on hand-made records. Heap failure and
 * masks are state shared by the whole process, so the tests that touch them set them again before
 * they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "support/LogCapture.h"

// The log path builds messages in fixed buffers: a message longer than the
// buffer is cut, visibly, and no allocation is made.
TEST(LogLine, LongMessageIsCutAndEndsInAnEllipsis) {
    LogCapture log;
    const std::string longName(5000, 'x');
    // Three ways into the log get the same long name, one entry each, so each path has to do its
    // own cutting correctly.
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_BAD_PARAMETER_s, longName.c_str());
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_SEQUENCE, "f", OVX_LOG_ANY_FAILURE_s, "%s",
                              longName.c_str());
    DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_SEQUENCE, "f", "%s", longName.c_str());
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto &e : entries) {
        // The dots count towards the capacity: the text keeps its first kCapacity - 3 characters
        // and ends in "...".
        EXPECT_EQ(e.text.size(), OVXLogText::kCapacity);
        EXPECT_EQ(e.text.substr(e.text.size() - 3), "...");
    }
    // Searching backwards from position 0 can only match at the start, so this tests the prefix:
    // the cut takes the end and leaves the beginning readable.
    EXPECT_EQ(entries[0].text.rfind("ERROR: Bad parameter: xxx", 0), 0u);
}

TEST(LogLine, FormattedLineAlwaysEndsInOneNewline) {
    const OVXLogRecord shortRecord{OVX_LOG_BIT_EXCEPTION, DDS_LOG_MODULE_ID, "f.cpp", 1, "m", 0, "text", nullptr, 0};
    OVXLogText line;
    OVXLog_formatLineI(shortRecord, line);
    const std::string s = line.c_str(true);
    EXPECT_EQ(s.back(), '\n');
    EXPECT_NE(s.find("m:text"), std::string::npos);

    // The text alone fills the buffer, so whatever the formatter puts before it, such as "m:",
    // forces a cut.
    const std::string full(OVXLogText::kCapacity, 'y');
    const OVXLogRecord longRecord{OVX_LOG_BIT_EXCEPTION, DDS_LOG_MODULE_ID, "f.cpp", 1, "m", 0,
                                  full.c_str(),          nullptr,           0};
    OVXLogText cut;
    OVXLog_formatLineI(longRecord, cut);
    const std::string c = cut.c_str(true);
    // The newline has its place inside the capacity too, so a cut line keeps kCapacity - 4
    // characters before "...\n".
    EXPECT_EQ(c.size(), OVXLogText::kCapacity);
    EXPECT_EQ(c.substr(c.size() - 4), "...\n");
}

TEST(LogLine, LoggingWhileTheHeapFailsStillWritesTheMessage) {
    LogCapture log;
    // Armed for the one log call and set back before the check.
    OVXOsapiHeap_failAfter(1, true);
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_OUT_OF_RESOURCES_s, "everything");
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("Out of resources for everything"));
}

// Every thread that logs reads the masks while the configuration changes
// them: the accesses are atomic (ThreadSanitizer shows it).
TEST(LogMasks, ReadWhileAnotherThreadSetsThem) {
    LogCapture log;
    std::uint32_t userCategory = 0;
    // Saved so that the category can be put back after the setter has overwritten it.
    OVXLogCategory_getCategoryInstrumentation(&userCategory, 4);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Even rounds clear the bits and odd rounds set them, so how many messages get through
            // is left to chance and is not checked.
            DDSLog_setBitmaps(DDS_SUBMODULE_MASK_ALL, (i & 1) != 0 ? OVX_LOG_BIT_EXCEPTION : 0u);
            OVXLogCategory_setCategoryBitmaps(4, (i & 1) != 0 ? 3u : 0u);
        }
    });
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; ++t) {
        loggers.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_BAD_PARAMETER_s, "x");
                std::uint32_t mask = 0;
                OVXLogCategory_getCategoryInstrumentation(&mask, 4);
            }
        });
    }
    for (auto &t : loggers) {
        t.join();
    }
    // Set only after the loggers are joined, so the masks keep changing during all their calls;
    // the setter loops until it sees this.
    stop = true;
    setter.join();
    DDSLog_setBitmaps(DDS_SUBMODULE_MASK_ALL, OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION | OVX_LOG_BIT_WARN);
    OVXLogCategory_setCategoryBitmaps(4, userCategory);
    std::uint32_t sub = 0;
    std::uint32_t instr = 0;
    DDSLog_getBitmaps(&sub, &instr);
    // With the threads gone, the getter and a direct read of each mask must agree.
    EXPECT_EQ(instr, DDSLog_getMask(DDSLog_g_instrumentationMask));
    EXPECT_EQ(sub, DDSLog_getMask(DDSLog_g_submoduleMask));
}
