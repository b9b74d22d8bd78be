// A change of partitions or of endpoint QoS that matching reads matches the
// endpoints again: pairs that part are unmatched, new pairs matched (with
// durable history for the reader), pairs that still match left alone.
#include <gtest/gtest.h>

#include "dds_c/dds_c_infrastructure.h"
#include "tests/core/pres/PsGroupsFixture.h"

namespace {

using RematchTest = PsGroupsTest;

enum class Side { PUBLISHER_PARTITION, SUBSCRIBER_PARTITION, WRITER, READER };

struct Row {
    const char *name;
    Side side;
    // Partition rows: the new names joined with ",". Endpoint rows: the new
    // deadline and latency budget (milliseconds, -1 infinite).
    const char *partition;
    int deadlineMs;
    int latencyMs;
    // After the change: whether the pair matches, and the policy both sides
    // report as incompatible (DDS_INVALID_QOS_POLICY_ID: none).
    bool matched;
    DDS_Long policy;
};

// Starting point: publisher "A" and subscriber "A"; the writer offers a
// deadline of 1 s and no latency budget, the reader asks for neither.
const Row ROWS[] = {
    {"publisher leaves the partition", Side::PUBLISHER_PARTITION, "B", 0, 0, false, DDS_INVALID_QOS_POLICY_ID},
    {"subscriber leaves the partition", Side::SUBSCRIBER_PARTITION, "B", 0, 0, false, DDS_INVALID_QOS_POLICY_ID},
    {"publisher adds a partition", Side::PUBLISHER_PARTITION, "A,C", 0, 0, true, DDS_INVALID_QOS_POLICY_ID},
    {"subscriber takes a wildcard", Side::SUBSCRIBER_PARTITION, "*", 0, 0, true, DDS_INVALID_QOS_POLICY_ID},
    {"reader asks a shorter deadline", Side::READER, nullptr, 500, -1, false, PRES_DEADLINE_QOS_POLICY_ID},
    {"reader asks a deadline still offered", Side::READER, nullptr, 2000, -1, true, DDS_INVALID_QOS_POLICY_ID},
    {"writer offers a longer deadline", Side::WRITER, nullptr, 2000, 0, true, DDS_INVALID_QOS_POLICY_ID},
    {"writer offers a latency budget", Side::WRITER, nullptr, 1000, 100, false, PRES_LATENCYBUDGET_QOS_POLICY_ID},
    {"reader sets what it had", Side::READER, nullptr, -1, 0, true, DDS_INVALID_QOS_POLICY_ID},
};

OVXNtpTime millis(int ms) { return ms < 0 ? OVXNtpTime{0x7fffffff, 0xffffffffu} : testMillis(ms); }

class Pair {
public:
    Pair(RematchTest &t, const std::string &topic) {
        pub_ = t.publisher("A");
        sub_ = t.subscriber({"A"});
        wq_ = RematchTest::writerQos();
        wq_.durability.kind = 1;
        wq_.deadline = millis(1000);
        rq_ = RematchTest::readerQos();
        rq_.durability.kind = 1;
        w_ = t.writer(pub_, wq_, topic.c_str());
        t.write(w_, 1, 7);
        r_ = t.reader(sub_, rq_, topic.c_str());
    }
    // Sets the side's value: the row's, or back to the starting point.
    void set(const Row &row, bool forward, REDAWorker *worker) {
        std::uint32_t reason = PRES_RETCODE_OK;
        switch (row.side) {
            case Side::PUBLISHER_PARTITION: {
                std::string joined = forward ? row.partition : "A";
                PRESPsGroupQos gq{};
                gq.partition = {static_cast<DDS_Long>(joined.size() + 1), static_cast<DDS_Long>(joined.size()),
                                joined.data()};
                EXPECT_TRUE(PRESPsWriterGroup_setQos(pub_, &gq, &reason, worker));
                break;
            }
            case Side::SUBSCRIBER_PARTITION: {
                const char *names[] = {forward ? row.partition : "A"};
                PRESPsSubscriberGroupQos gq{};
                gq.partition = {1, const_cast<char **>(names)};
                EXPECT_TRUE(PRESPsReaderGroup_setQos(sub_, &gq, &reason, worker));
                break;
            }
            case Side::WRITER: {
                PRESPsWriterQos q = wq_;
                if (forward) {
                    q.deadline = millis(row.deadlineMs);
                    q.latency_budget = millis(row.latencyMs);
                }
                EXPECT_TRUE(PRESPsWriter_setQos(w_, &reason, &q, worker));
                break;
            }
            case Side::READER: {
                PRESPsReaderQos q = rq_;
                if (forward) {
                    q.deadline = millis(row.deadlineMs);
                    q.latency_budget = millis(row.latencyMs);
                }
                EXPECT_TRUE(PRESPsReader_setQos(r_, &reason, &q, worker));
                break;
            }
        }
        EXPECT_EQ(reason, PRES_RETCODE_OK);
    }
    // currentCount and totalCount of both sides' matched statuses, and the
    // incompatible-QoS totals and last policies.
    void expect(DDS_Long current, DDS_Long total, DDS_Long incompatible, DDS_Long policy, REDAWorker *worker) {
        PRESPublicationMatchStatus pm{};
        PRESSubscriptionMatchStatus sm{};
        PRESPsWriter_getPublicationMatchStatus(w_, &pm, false, worker);
        PRESPsReader_getSubscriptionMatchStatus(r_, &sm, false, worker);
        EXPECT_EQ(pm.currentCount, current);
        EXPECT_EQ(sm.currentCount, current);
        EXPECT_EQ(pm.totalCount, total);
        EXPECT_EQ(sm.totalCount, total);
        PRESOfferedIncompatibleQosStatus offered{};
        PRESRequestedIncompatibleQosStatus requested{};
        PRESPsWriter_getOfferedIncompatibleQosStatus(w_, &offered, false, worker);
        PRESPsReader_getRequestedIncompatibleQosStatus(r_, &requested, false, worker);
        EXPECT_EQ(offered.totalCount, incompatible);
        EXPECT_EQ(requested.totalCount, incompatible);
        if (incompatible > 0) {
            EXPECT_EQ(offered.lastPolicyId, policy);
            EXPECT_EQ(requested.lastPolicyId, policy);
        }
    }
    PRESPsReader *reader() const { return r_; }
    PRESPsWriter *writer() const { return w_; }

private:
    PRESPsWriterGroup *pub_ = nullptr;
    PRESPsReaderGroup *sub_ = nullptr;
    PRESPsWriterQos wq_{};
    PRESPsReaderQos rq_{};
    PRESPsWriter *w_ = nullptr;
    PRESPsReader *r_ = nullptr;
};

TEST_F(RematchTest, ChangesMatchThePairAgainOnBothSides) {
    int n = 0;
    for (const Row &row : ROWS) {
        SCOPED_TRACE(row.name);
        Pair pair(*this, "Rematch" + std::to_string(n++));
        ASSERT_EQ(takeValues(pair.reader(), worker_), (std::map<int, int>{{7, 1}}));
        pair.expect(1, 1, 0, 0, worker_);

        pair.set(row, true, worker_);
        const bool incompatible = row.policy != DDS_INVALID_QOS_POLICY_ID;
        pair.expect(row.matched ? 1 : 0, 1, incompatible ? 1 : 0, row.policy, worker_);
        // A pair left alone receives no second copy of the history; one
        // that parted receives nothing new.
        EXPECT_TRUE(write(pair.writer(), 1, 8));
        EXPECT_EQ(takeValues(pair.reader(), worker_),
                  (row.matched ? std::map<int, int>{{8, 1}} : std::map<int, int>{}));

        // Setting the same value again changes nothing and tells nothing.
        pair.set(row, true, worker_);
        pair.expect(row.matched ? 1 : 0, 1, incompatible ? 1 : 0, row.policy, worker_);

        // Back to the start: a parted pair matches again as a late joiner.
        pair.set(row, false, worker_);
        pair.expect(1, row.matched ? 1 : 2, incompatible ? 1 : 0, row.policy, worker_);
        EXPECT_EQ(takeValues(pair.reader(), worker_),
                  (row.matched ? std::map<int, int>{} : std::map<int, int>{{8, 1}}));
    }
}

// A live writer refuses to change what its history was built on, and a
// group refuses a new presentation while it holds endpoints.
TEST_F(RematchTest, FixedPoliciesAndPresentationAreRefusedUnchanged) {
    PRESPsWriterGroup *pub = publisher("A");
    PRESPsWriterQos q = writerQos();
    PRESPsWriter *w = writer(pub, q);
    q.history.depth = 5;
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESPsWriter_setQos(w, &reason, &q, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_IMMUTABLE_POLICY);
    EXPECT_FALSE(PRESPsWriter_setQos(nullptr, &reason, &q, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);

    PRESPsGroupQos gq{};
    gq.presentation = {1, 1, 0, 1};
    EXPECT_FALSE(PRESPsWriterGroup_setQos(pub, &gq, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_FALSE(PRESPsWriterGroup_setQos(nullptr, &gq, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);
    // Refused as a whole: the partition of the refused record did not
    // replace "A".
    PRESPsReader *r = reader(subscriber({"A"}));
    EXPECT_EQ(matchedCount(r), 1);
}

}  // namespace
