// A reader tells the first sample of each writer's that does not
// deserialize, keeps quiet about the next ones for a while, then tells one
// again with the count of those it kept quiet about.
#include <gtest/gtest.h>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/pres/endpoint/reader/PsDecodeFailures.h"
#include "support/LogCapture.h"

namespace {

bool failLogged() {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "decode", OVX_LOG_ANY_FAILURE_s, "undecodable sample");
    return false;
}

TEST(DecodeFailures, EachWritersFailuresAreToldAtABoundedPace) {
    LogCapture log;
    const MIGRtpsGuid reader{0x7d, 1, 1, 0x107};
    const MIGRtpsGuid writerA{0x7e, 1, 1, 0x102};
    const MIGRtpsGuid writerB{0x7e, 1, 1, 0x202};
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(PRESPsDecodeFailures_run(reader, writerA, failLogged));
    }
    EXPECT_EQ(log.count("undecodable sample"), 1u);
    // Another writer's first failure is told; what decodes is untouched.
    EXPECT_FALSE(PRESPsDecodeFailures_run(reader, writerB, failLogged));
    EXPECT_TRUE(PRESPsDecodeFailures_run(reader, writerA, [] { return true; }));
    EXPECT_EQ(log.count("undecodable sample"), 2u);
    EXPECT_FALSE(log.contains("more samples"));

    // A period later the next failure is told, with those kept quiet.
    const std::int64_t later = OVXOsapi_monotonicNs() + 6'000'000'000;
    ASSERT_FALSE(PRESPsDecodeFailures_quiet(reader, writerA, later));
    PRESPsDecodeFailures_fail(reader, writerA, false, later);
    EXPECT_TRUE(log.contains("9 more samples of a matched writer could not be deserialized"));
    EXPECT_TRUE(PRESPsDecodeFailures_quiet(reader, writerA, later + 1));
}

}  // namespace
