// The engine's whole-entity operations on a small entity of two policies:
// the orders of its rank columns and the conversions to the core record.
#include <gtest/gtest.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "support/LogCapture.h"

namespace {

struct TwoQos {
    DDS_DurabilityQosPolicy durability;
    DDS_BatchQosPolicy batch;
};
struct TwoCore {
    PRESDurabilityQosPolicy durability;
    PRESBatchProperty batch;
};

const TwoQos kTwoDefault = {DDS_DURABILITY_QOS_POLICY_DEFAULT, DDS_BATCH_QOS_POLICY_DEFAULT};

// Rows in one order, compared and copied in the other.
constexpr ddsqos::EntityPolicy kTwoPolicies[] = {
    ddsqos::entityPolicy<DDS_DurabilityQosPolicy_equals>(QOS_ENTITY_MEMBER(TwoQos, durability),
                                                         "DDS_DurabilityQosPolicy", 2, 2)
        .withOwnership<DDS_DurabilityQosPolicy_initialize, DDS_DurabilityQosPolicy_finalize,
                       DDS_DurabilityQosPolicy_copy>()
        .withCore<DDS_DurabilityQosPolicy_to_presentation_qos_policy,
                  DDS_DurabilityQosPolicy_from_presentation_qos_policy>(offsetof(TwoCore, durability)),
    ddsqos::entityPolicy<DDS_BatchQosPolicy_equals>(QOS_ENTITY_MEMBER(TwoQos, batch), "DDS_BatchQosPolicy", 1, 1)
        .withCore<DDS_BatchQosPolicy_to_presentation_qos_policy, DDS_BatchQosPolicy_from_presentation_qos_policy>(
            offsetof(TwoCore, batch)),
};
DDS_QOS_ENTITY(kTwo, TwoQos, "two_qos", kTwoPolicies, kTwoDefault, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

struct Two {
    TwoQos qos;
    Two() { ddsqos::initialize(kTwo, &qos); }
    ~Two() { ddsqos::finalize(kTwo, &qos); }
};

TEST(EntityQos, RanksOrderComparisonAndCopy) {
    Two a, b;
    b.qos.durability.kind = DDS_TRANSIENT_DURABILITY_QOS;
    b.qos.batch.enable = DDS_BOOLEAN_TRUE;
    // The batch is compared first although its row comes second.
    EXPECT_STREQ(ddsqos::firstDifference(kTwo, &a.qos, &b.qos)->label, "DDS_BatchQosPolicy");
    // A failed durability copy leaves the batch, copied before it, copied.
    DDS_String_replace(&b.qos.durability.storage_settings.file_name, "store.db");
    const ddsqos::EntityPolicy *failed = nullptr;
    {
        LogCapture log;
        OVXOsapiHeap_failAfter(1);
        EXPECT_FALSE(ddsqos::copy(kTwo, &a.qos, &b.qos, &failed));
        OVXOsapiHeap_failAfter(0);
    }
    ASSERT_NE(failed, nullptr);
    EXPECT_STREQ(failed->tag, "durability");
    EXPECT_TRUE(DDS_BatchQosPolicy_equals(&a.qos.batch, &b.qos.batch));
    EXPECT_FALSE(DDS_DurabilityQosPolicy_equals(&a.qos.durability, &b.qos.durability));
    LogCapture log;
    EXPECT_EQ(ddsqos::copyReported(kTwo, &a.qos, &b.qos), DDS_RETCODE_OK);
    EXPECT_TRUE(ddsqos::equalsReported(kTwo, &a.qos, &b.qos));
    EXPECT_EQ(log.count(), 0u) << log.all();
}

TEST(EntityQos, ConversionsWalkTheRowsAndStopAtTheFirstFailure) {
    Two from, back;
    from.qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    from.qos.batch.enable = DDS_BOOLEAN_TRUE;
    from.qos.batch.max_samples = 12;
    TwoCore core;
    std::memset(&core, 0, sizeof(core));
    ASSERT_EQ(ddsqos::toCore(kTwo, &from.qos, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(core.batch.max_samples, 12);
    ASSERT_EQ(ddsqos::fromCore(kTwo, &back.qos, &core), DDS_RETCODE_OK);
    EXPECT_EQ(ddsqos::firstDifference(kTwo, &from.qos, &back.qos), nullptr);

    // An unknown durability kind fails its conversion: the answer is its
    // code and the batch after it is left alone.
    from.qos.durability.kind = static_cast<DDS_DurabilityQosPolicyKind>(9);
    from.qos.batch.max_samples = 99;
    LogCapture log;
    EXPECT_EQ(ddsqos::toCore(kTwo, &from.qos, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core.batch.max_samples, 12);
    EXPECT_TRUE(log.contains("durability (unknown kind)"));
    core.durability.kind = 9;
    EXPECT_EQ(ddsqos::fromCore(kTwo, &back.qos, &core), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
