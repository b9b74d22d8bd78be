// Exclusive ownership follows the deadline: the owner of an instance is the
// strongest writer that keeps its deadline for it, so a weaker writer that
// keeps writing takes an instance over once its owner missed the deadline,
// and the stronger one takes it back when it writes again.
#include "subscription/KeyedReaderFixture.h"

#include <chrono>
#include <string>

#include "support/Fixture.h"

namespace {

using OwnershipDeadlineTest = KeyedReaderFixture;

TEST_F(OwnershipDeadlineTest, AWriterThatMissesItsDeadlineLosesTheInstance) {
    // Long enough that a busy machine does not make the owner miss it
    // between two calls of the test.
    const DDS_Duration_t deadline{1, 0};
    DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &q) {
        q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        q.deadline.period = deadline;
    });
    const auto writerOf = [&](DDS_Long strength) {
        return makeWriter([&](DDS_DataWriterQos &q) {
            q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
            q.ownership_strength.value = strength;
            q.deadline.period = deadline;
        });
    };
    DDS_DataWriter *strong = writerOf(10);
    DDS_DataWriter *weak = writerOf(5);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(strong, nullptr);
    ASSERT_NE(weak, nullptr);

    write("k", "s1", strong);
    write("k", "w0", weak);
    EXPECT_EQ(takeText(reader), "k=s1");

    // The strong writer falls silent, alive all the same: the weak one's
    // samples are refused until the owner misses its deadline.
    std::string taken;
    int n = 1;
    const bool tookOver = ddstest::waitFor(
        [&] {
            write("k", ("w" + std::to_string(n++)).c_str(), weak);
            taken = takeText(reader);
            return !taken.empty();
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(tookOver);
    EXPECT_EQ(taken.rfind("k=w", 0), 0u) << taken;
    DDS_RequestedDeadlineMissedStatus missed{};
    ASSERT_EQ(DDS_DataReader_get_requested_deadline_missed_status(reader, &missed), DDS_RETCODE_OK);
    EXPECT_GE(missed.total_count, 1);

    // Writing again, the stronger writer is the owner again.
    write("k", "s2", strong);
    write("k", "w-late", weak);
    EXPECT_EQ(takeText(reader), "k=s2");
}

}  // namespace
