#include <gtest/gtest.h>

#include <string>

#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "support/LogCapture.h"

// The log path builds messages in fixed buffers: a message longer than the
// buffer is cut, visibly, and no allocation is made.
TEST(LogLine, LongMessageIsCutAndEndsInAnEllipsis) {
    LogCapture log;
    const std::string longName(5000, 'x');
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_BAD_PARAMETER_s, longName.c_str());
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_SEQUENCE, "f", OVX_LOG_ANY_FAILURE_s, "%s",
                              longName.c_str());
    DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_SEQUENCE, "f", "%s", longName.c_str());
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto &e : entries) {
        EXPECT_EQ(e.text.size(), OVXLogText::kCapacity);
        EXPECT_EQ(e.text.substr(e.text.size() - 3), "...");
    }
    EXPECT_EQ(entries[0].text.rfind("ERROR: Bad parameter: xxx", 0), 0u);
}

TEST(LogLine, FormattedLineAlwaysEndsInOneNewline) {
    const OVXLogRecord shortRecord{OVX_LOG_BIT_EXCEPTION, DDS_LOG_MODULE_ID, "f.cpp", 1, "m", 0, "text", nullptr, 0};
    OVXLogText line;
    OVXLog_formatLineI(shortRecord, line);
    const std::string s = line.c_str(true);
    EXPECT_EQ(s.back(), '\n');
    EXPECT_NE(s.find("m:text"), std::string::npos);

    const std::string full(OVXLogText::kCapacity, 'y');
    const OVXLogRecord longRecord{OVX_LOG_BIT_EXCEPTION, DDS_LOG_MODULE_ID, "f.cpp", 1, "m", 0, full.c_str(), nullptr, 0};
    OVXLogText cut;
    OVXLog_formatLineI(longRecord, cut);
    const std::string c = cut.c_str(true);
    EXPECT_EQ(c.size(), OVXLogText::kCapacity);
    EXPECT_EQ(c.substr(c.size() - 4), "...\n");
}

TEST(LogLine, LoggingWhileTheHeapFailsStillWritesTheMessage) {
    LogCapture log;
    OVXOsapiHeap_failAfter(1, true);
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "f", DDS_LOG_OUT_OF_RESOURCES_s, "everything");
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("Out of resources for everything"));
}
