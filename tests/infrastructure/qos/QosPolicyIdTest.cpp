/*
 * Checks how QoS policy identifiers map to names, to dense indexes and to the core's own
 * numbering, and how the incompatible-QoS statuses convert to and from the core's record. The
 * identifier tests walk tables of expected values, while the status tests build a record, convert
 * it and inspect the resulting slots or list. Unknown identifiers are expected to be logged as
 * well as answered with -1 in the core translations, so those tests count messages through a log
 * capture that is cleared between stages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "src/infrastructure/qos/QosPolicyId.h"
#include "support/LogCapture.h"

namespace {

TEST(QosPolicyId, NamesAndIndexes) {
    // The rows sit on the edges of the assigned ranges, where a lookup would slip first. Up to 22
    // the index is the identifier minus one (22 gives 21), but 23, 24 and 25 break the pattern
    // with 61, 58 and 60. Identifier 1012 is a hole between 1011 (index 32) and 1013 (index 34).
    const struct {
        DDS_QosPolicyId_t id;
        const char *name;
        DDS_Long index;
    } cases[] = {
        {0, "Unknown", -1},
        {26, "Unknown", -1},
        {999, "Unknown", -1},
        {1002, "Unknown", -1},
        {1012, "Unknown", -1},
        {1024, "Unknown", -1},
        {1041, "Unknown", -1},
        {-1, "Unknown", -1},
        {1, "UserData", 0},
        {15, "EntityFactory", 14},
        {22, "DurabilityService", 21},
        {23, "DataRepresentation", 61},
        {24, "TypeConsistencyEnforcement", 58},
        {25, "DataTag", 60},
        {1011, "DiscoveryConfig", 32},
        {1013, "UserObject", 34},
        {1025, "Service", 45},
        {1038, "TopicQueryDispatch", 59},
        {1040, "Monitoring", 63},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(DDS_QosPolicyId_to_string(c.id), c.name) << c.id;
        EXPECT_EQ(DDS_QosPolicyId_to_index(c.id), c.index) << c.id;
    }
    // The name objects are the very texts to_string gives.
    EXPECT_EQ(DDS_QosPolicyId_to_string(DDS_SERVICE_QOS_POLICY_ID), DDS_SERVICE_QOS_POLICY_NAME);

    // Every assigned identifier has its own index; 33 belongs to none.
    std::set<DDS_Long> indexes;
    // Scanning past the last assigned identifier also catches a stray index given to an unassigned
    // one.
    for (DDS_QosPolicyId_t id = 0; id <= 1100; ++id) {
        const DDS_Long index = DDS_QosPolicyId_to_index(id);
        if (index >= 0) {
            // insert() reports false in second when the index was already taken, so a duplicate
            // fails with the identifier that caused it.
            EXPECT_TRUE(indexes.insert(index).second) << id;
        }
    }
    // Indexes run from 0 to 63 with one hole, hence 64 - 1 = 63 distinct values.
    EXPECT_EQ(indexes.size(), 63u);
    EXPECT_EQ(indexes.count(33), 0u);
    EXPECT_EQ(*indexes.rbegin(), 63);
}

TEST(QosPolicyId, CoreIdTranslation) {
    LogCapture log;
    // Core numbers drift from the public ones: 14 stays 14, 16 becomes 15 and 21 jumps to 1022.
    // The last three rows have no public counterpart and give -1.
    const struct {
        DDS_Long core;
        DDS_QosPolicyId_t id;
    } fromCore[] = {{0, 0},   {14, 14},   {16, 15},   {20, 19},   {21, 1022}, {22, 20},
                    {24, 22}, {25, 1021}, {26, 1025}, {27, 1026}, {28, 1028}, {29, 1035},
                    {30, 24}, {31, 1038}, {32, 23},   {15, -1},   {33, -1},   {-5, -1}};
    for (const auto &c : fromCore) {
        EXPECT_EQ(DDS_QosPolicyId_from_presentation_idI(c.core), c.id) << c.core;
        // The way back is tested only for real identifiers. Zero and -1 name no policy, and the
        // locator filter translates from the core but not to it, as checked below.
        if (c.id > 0 && c.id != DDS_LOCATORFILTER_QOS_POLICY_ID) {
            EXPECT_EQ(DDS_QosPolicyId_to_presentation_idI(c.id), c.core) << c.id;
        }
    }
    // One message for each of the three -1 rows; core value 0 translates to 0 without it.
    EXPECT_EQ(log.count("Failed to get policy ID (unknown ID)"), 3u);

    log.clear();
    EXPECT_EQ(DDS_QosPolicyId_to_presentation_idI(DDS_LOCATORFILTER_QOS_POLICY_ID), -1);
    EXPECT_EQ(DDS_QosPolicyId_to_presentation_idI(DDS_DATATAG_QOS_POLICY_ID), -1);
    EXPECT_EQ(log.count("Failed to set policy ID (unknown ID)"), 2u);

    log.clear();
    // These are positions in the core's slot array, which the status conversions below rely on:
    // reliability goes to slot 0 and destination order to slot 7.
    EXPECT_EQ(DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI(DDS_RELIABILITY_QOS_POLICY_ID), 0);
    EXPECT_EQ(DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI(DDS_DESTINATIONORDER_QOS_POLICY_ID), 7);
    EXPECT_EQ(DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI(DDS_HISTORY_QOS_POLICY_ID), -1);
    EXPECT_EQ(DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI(DDS_WIREPROTOCOL_QOS_POLICY_ID), -1);
    EXPECT_EQ(log.count("No corresponding pres qos incompatible index"), 2u);
}

DDS_QosPolicyCount count(DDS_QosPolicyId_t id, DDS_Long n) { return DDS_QosPolicyCount{id, n}; }

TEST(IncompatibleQosStatus, ToCoreRecord) {
    LogCapture log;
    DDS_OfferedIncompatibleQosStatus status = {};
    status.total_count = 6;
    status.total_count_change = 2;
    status.last_policy_id = DDS_DEADLINE_QOS_POLICY_ID;
    // Policy 11 belongs in slot 0 and policy 4 in slot 5. Policy 13 has no slot, so it is logged
    // and dropped while the conversion still returns OK.
    const DDS_QosPolicyCount policies[] = {count(11, 3), count(4, 2), count(13, 1)};
    ASSERT_TRUE(DDS_QosPolicyCountSeq_from_array(&status.policies, policies, 3));

    PRESOfferedIncompatibleQosStatus out;
    // A non-zero fill makes any slot the conversion forgets to write show up in the loop below,
    // which expects unused slots to be zero in both fields.
    std::memset(&out, 0x5a, sizeof(out));
    EXPECT_EQ(DDS_OfferedIncompatibleQosStatus_to_presentation_status(&status, &out), DDS_RETCODE_OK);
    EXPECT_EQ(out.totalCount, 6);
    EXPECT_EQ(out.totalCountChange, 2);
    EXPECT_EQ(out.lastPolicyId, 4);
    for (int k = 0; k < PRES_QOS_POLICY_COUNT_SLOTS; ++k) {
        const PRESQosPolicyCount expected = k == 0   ? PRESQosPolicyCount{11, 3}
                                            : k == 5 ? PRESQosPolicyCount{4, 2}
                                                     : PRESQosPolicyCount{0, 0};
        EXPECT_EQ(out.policies[k].policyId, expected.policyId) << k;
        EXPECT_EQ(out.policies[k].count, expected.count) << k;
    }
    EXPECT_TRUE(log.contains("No corresponding pres qos incompatible index"));

    // Only the first nine elements are looked at; a later element of the same
    // policy replaces an earlier one.
    std::vector<DDS_QosPolicyCount> twelve(8, count(13, 1));
    // This is the ninth element and the last one read. The final count(2, 8) comes twelfth, so
    // slot 4 keeps 9, and the two entries for policy 3 come too late to reach slot 2.
    twelve.push_back(count(2, 9));
    twelve.push_back(count(3, 7));
    twelve.push_back(count(3, 7));
    twelve.push_back(count(2, 8));
    ASSERT_TRUE(DDS_QosPolicyCountSeq_from_array(&status.policies, twelve.data(), 12));
    EXPECT_EQ(DDS_OfferedIncompatibleQosStatus_to_presentation_status(&status, &out), DDS_RETCODE_OK);
    EXPECT_EQ(out.policies[4].count, 9);
    EXPECT_EQ(out.policies[2].count, 0);
    DDS_QosPolicyCountSeq_finalize(&status.policies);
}

TEST(IncompatibleQosStatus, FromCoreRecord) {
    PRESRequestedIncompatibleQosStatus in = {};
    in.totalCount = 4;
    in.totalCountChange = 1;
    in.lastPolicyId = 11;
    in.policies[0] = {11, 3};
    // A slot with a policy but a zero count is left out of the list. Slots 0 and 7 therefore
    // become elements 0 and 1, without gaps.
    in.policies[4] = {2, 0};
    in.policies[7] = {12, 1};

    DDS_RequestedIncompatibleQosStatus status = {};  // zero-filled sequence
    ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_from_presentation_status(&status, &in), DDS_RETCODE_OK);
    EXPECT_EQ(status.total_count, 4);
    EXPECT_EQ(status.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    ASSERT_EQ(DDS_QosPolicyCountSeq_get_length(&status.policies), 2);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&status.policies, 0).policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&status.policies, 0).count, 3);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&status.policies, 1).policy_id, DDS_DESTINATIONORDER_QOS_POLICY_ID);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&status.policies, 1).count, 1);

    // No incompatibility recorded: the list is emptied, the slots unread.
    in.lastPolicyId = 0;
    ASSERT_EQ(DDS_RequestedIncompatibleQosStatus_from_presentation_status(&status, &in), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_length(&status.policies), 0);
    DDS_QosPolicyCountSeq_finalize(&status.policies);

    // A lent list too small for the nine slots.
    LogCapture log;
    DDS_QosPolicyCount lent[4];
    DDS_OfferedIncompatibleQosStatus offered = {};
    // Borrowed memory cannot be grown by the sequence, so a maximum of 4 makes the resize fail.
    ASSERT_TRUE(DDS_QosPolicyCountSeq_loan_contiguous(&offered.policies, lent, 0, 4));
    in.lastPolicyId = 11;
    EXPECT_EQ(DDS_OfferedIncompatibleQosStatus_from_presentation_status(&offered, &in), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(log.contains("unable to resize sequence"));
    // The totals are copied before the list is resized, so they are set even when the call fails.
    EXPECT_EQ(offered.total_count, 4);
    // The loan has to be returned while the array still exists.
    EXPECT_TRUE(DDS_QosPolicyCountSeq_unloan(&offered.policies));
}

}  // namespace
