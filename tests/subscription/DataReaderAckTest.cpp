// Application acknowledgment and historical data: what an enabled reader
// accepts and what it refuses.
#include "subscription/KeyedReaderFixture.h"
#include "support/Fixture.h"

#include <cstring>

namespace {

using DataReaderAckTest = KeyedReaderFixture;

// Runs the acknowledgment and historical-data calls on an enabled reader and then on a disabled
// one. The info of a sample really received is the valid argument, and a copy with another writer
// GUID is the one refused. For the disabled reader, the same kind of calls must answer NOT_ENABLED
// before anything else matters.
TEST_F(DataReaderAckTest, SamplesOfMatchedWritersAreAcknowledgedOthersRefused) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("a", "1");
    DDS_SampleInfo info{};
    {
        KeyedLoan loan(reader);
        ASSERT_EQ(loan.all(DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        // Copied by value, so the info stays usable after the loan's scope ends.
        info = loan.info(0);
    }
    EXPECT_EQ(DDS_DataReader_acknowledge_sample(reader, &info), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_acknowledge_up_through_sample_w_response(reader, &info, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_acknowledge_all(reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_acknowledge_sample(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_acknowledge_all(nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_SampleInfo stranger = info;
    // Inverting the last GUID octet, 0x02 to 0xfd for instance, names a writer the reader has not
    // matched. All else is equal, so the refusal comes from the writer's identity.
    stranger.sample_identity.writer_guid.value[15] ^= 0xff;
    EXPECT_EQ(DDS_DataReader_acknowledge_sample(reader, &stranger), DDS_RETCODE_PRECONDITION_NOT_MET);

    // With a wait of zero, OK means that nothing historical was outstanding.
    const DDS_Duration_t wait{0, 0};
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(reader, &wait), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DataReaderAckTest, ADisabledReaderRefusesWithNotEnabled) {
    // Must come before makeReader, because it decides whether a reader is enabled at creation.
    ASSERT_EQ(ddstest::setAutoenable(subscriber_, false), DDS_RETCODE_OK);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    const DDS_Duration_t wait{1, 0};
    EXPECT_EQ(DDS_DataReader_wait_for_historical_data(reader, &wait), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_acknowledge_all_w_response(reader, nullptr), DDS_RETCODE_NOT_ENABLED);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DataReader_get_matched_publications(reader, &handles), DDS_RETCODE_NOT_ENABLED);
    DDS_InstanceHandleSeq_finalize(&handles);
}

}  // namespace
