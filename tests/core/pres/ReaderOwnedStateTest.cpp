// What a reader's record owns besides its cache: its topic queries and its
// remote-writer queues live and die with it, so that a reader made later
// under the same GUID starts with none of its predecessor's.
#include <gtest/gtest.h>

#include <cstring>

#include "core/pres/PsWriterQueue.h"
#include "core/pres/endpoint/PsTopicQuery.h"
#include "tests/core/pres/PsGroupsFixture.h"

namespace {

using ReaderOwnedStateTest = PsGroupsTest;

// Readers here get fixed ids, so that a test can destroy one and make another under the same GUID.
// The fixture numbers its own readers from 0x200 and would reach 0x2fe only with its 255th.
constexpr DDS_UnsignedLong kReaderId = 0x2fe;
constexpr DDS_UnsignedLong kOtherReaderId = 0x2ff;

// Wraps the bytes in a struct because a function cannot return a bare array.
struct QueryGuid {
    unsigned char value[16];
};

// GUIDs differ in the last byte only: queryGuid(7) is fifteen zero bytes and a 7.
QueryGuid queryGuid(unsigned char last) {
    QueryGuid g{};
    g.value[15] = last;
    return g;
}

// Ties a reader's life to a scope. The reader is not entered in the fixture's readers_, so the
// destructor alone destroys it, and that has to happen before TearDown destroys the group. It is
// never enabled; the tests use only its queries and queues.
class ReaderUnderTest {
public:
    ReaderUnderTest(PRESPsReaderGroup *group, const PRESTypePlugin *plugin, REDAWorker *worker,
                    DDS_UnsignedLong id = kReaderId)
        : group_(group), worker_(worker) {
        const PRESPsEndpointTopic topic{"Squares", "Sample", plugin, nullptr};
        const PRESPsReaderQos qos = PsGroupsTest::readerQos();
        reader = PRESPsReaderGroup_createReader(group, &topic, id, &qos, nullptr, nullptr, worker);
    }
    ~ReaderUnderTest() {
        if (reader != nullptr) {
            EXPECT_TRUE(PRESPsReaderGroup_destroyReader(group_, reader, nullptr, worker_));
        }
    }
    // A copy would destroy the same reader a second time.
    ReaderUnderTest(const ReaderUnderTest &) = delete;
    ReaderUnderTest &operator=(const ReaderUnderTest &) = delete;

    // Returns null when the reader already has a query with this GUID. The query belongs to the
    // reader, so the caller need not delete it.
    PRESTopicQuery *query(unsigned char last) {
        PRESTopicQuerySelection selection{};
        PRESTopicQuerySelection_initialize(&selection);
        const QueryGuid g = queryGuid(last);
        return PRESPsReader_createTopicQuery(reader, g.value, &selection, worker_);
    }

    // Null if creation failed; tests assert on it before use.
    PRESPsReader *reader = nullptr;

private:
    PRESPsReaderGroup *group_;
    REDAWorker *worker_;
};

TEST_F(ReaderOwnedStateTest, TopicQueriesAreKeptInOrderAndOwnedByTheirReader) {
    PRESPsReaderGroup *g = subscriber({""});
    ReaderUnderTest first(g, &plugin_, worker_);
    ASSERT_NE(first.reader, nullptr);
    PRESTopicQuery *a = first.query(1);
    PRESTopicQuery *b = first.query(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(first.query(1), nullptr) << "a GUID the reader has already";
    // The refused duplicate added nothing, and the walk below follows the order of creation.
    EXPECT_EQ(PRESPsReader_getTopicQueryCount(first.reader), 2);
    EXPECT_EQ(PRESPsReader_getFirstTopicQuery(first.reader), a);
    EXPECT_EQ(PRESPsReader_getNextTopicQuery(first.reader, a), b);
    EXPECT_EQ(PRESPsReader_getNextTopicQuery(first.reader, b), nullptr);
    const QueryGuid bGuid = queryGuid(2);
    EXPECT_EQ(PRESPsReader_lookupTopicQueryByGuid(first.reader, bGuid.value, worker_), b);

    // A second reader in the same group, so that only the reader differs from the owner of a and
    // b.
    ReaderUnderTest other(g, &plugin_, worker_, kOtherReaderId);
    ASSERT_NE(other.reader, nullptr);
    std::uint32_t reason = 0;
    // Only the owner can delete a query. The refusal leaves a intact, as its deletion through
    // first shows further down.
    EXPECT_FALSE(PRESPsReader_deleteTopicQuery(other.reader, &reason, a, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(PRESPsReader_lookupTopicQueryByGuid(other.reader, bGuid.value, worker_), nullptr);

    EXPECT_TRUE(PRESPsReader_deleteTopicQuery(first.reader, &reason, a, worker_));
    EXPECT_EQ(PRESPsReader_getFirstTopicQuery(first.reader), b);
    // b is left to the reader's end: the record frees it (a leak would show
    // in the sanitizer build).
}

TEST_F(ReaderOwnedStateTest, AReaderMadeAgainUnderTheSameGuidStartsWithoutQueuesOrQueries) {
    PRESPsReaderGroup *g = subscriber({""});
    // No writer with this GUID is made: a queue is added by GUID alone.
    const MIGRtpsGuid writer{1, 2, 3, 0x102};
    {
        ReaderUnderTest gone(g, &plugin_, worker_);
        ASSERT_NE(gone.reader, nullptr);
        ASSERT_EQ(PRESPsReader_addRemoteWriterQueue(gone.reader, &writer), PRES_RETCODE_OK);
        EXPECT_EQ(PRESPsReader_addRemoteWriterQueue(gone.reader, &writer), PRES_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(PRESPsReader_remoteWriterQueueExists(gone.reader, &writer));
        // Query and queue are both left in place when the scope ends, so only the reader's
        // destruction can remove them.
        ASSERT_NE(gone.query(7), nullptr);
    }
    // Same group and same default id as the reader just destroyed, hence the same GUID.
    ReaderUnderTest again(g, &plugin_, worker_);
    ASSERT_NE(again.reader, nullptr);
    EXPECT_FALSE(PRESPsReader_remoteWriterQueueExists(again.reader, &writer));
    // With no queue left, deleting one by GUID reports an unmet precondition and deleting all
    // returns false.
    EXPECT_EQ(PRESPsReader_deleteRemoteWriterQueue(again.reader, &writer), PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_FALSE(PRESPsReader_deleteAllRemoteWriterQueues(again.reader));
    EXPECT_EQ(PRESPsReader_getTopicQueryCount(again.reader), 0);
    const QueryGuid old = queryGuid(7);
    EXPECT_EQ(PRESPsReader_lookupTopicQueryByGuid(again.reader, old.value, worker_), nullptr);

    // The same writer GUID can be added afresh, where a leftover entry would make this a refused
    // duplicate.
    ASSERT_EQ(PRESPsReader_addRemoteWriterQueue(again.reader, &writer), PRES_RETCODE_OK);
    EXPECT_EQ(PRESPsReader_deleteRemoteWriterQueue(again.reader, &writer), PRES_RETCODE_OK);
    EXPECT_FALSE(PRESPsReader_remoteWriterQueueExists(again.reader, &writer));
}

}  // namespace
