// The subscriber QoS value: defaults, copying, equality, rendering, the
// consistency rules and the core group record.
#include <gtest/gtest.h>

#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

// Checks the subscriber QoS value: its defaults, equality, text form, copying, consistency with a
// participant's limits, and conversion to the core group record and back. The helpers
// setPartitions, setGroupData and fill build values that differ from the default, and most results
// are judged with DDS_SubscriberQos_equals. Where a return code does not say enough, a LogCapture
// shows which policy or rule was meant. The two wrapper structs initialize in the constructor and
// finalize in the destructor, so a value is released even when an ASSERT leaves a test early.
struct SubscriberQos {
    DDS_SubscriberQos qos;
    SubscriberQos() { DDS_SubscriberQos_initialize(&qos); }
    ~SubscriberQos() { DDS_SubscriberQos_finalize(&qos); }
};

// Supplies the limits that DDS_SubscriberQos_is_consistentI measures a subscriber value against,
// such as the longest group data.
struct ParticipantQos {
    DDS_DomainParticipantQos qos;
    ParticipantQos() {
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantQos_get_defaultI(&qos);
    }
    ~ParticipantQos() { DDS_DomainParticipantQos_finalize(&qos); }
};

// Length and maximum are both set to the number of names before any element is referenced.
// ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper only, not
// the test that called it.
void setPartitions(DDS_SubscriberQos &q, std::initializer_list<const char *> names) {
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&q.partition.name, static_cast<DDS_Long>(names.size()),
                                            static_cast<DDS_Long>(names.size())));
    DDS_Long i = 0;
    for (const char *name : names) {
        // The slot gets its own copy of the text, so callers may pass the characters of a
        // temporary string.
        DDS_String_replace(DDS_StringSeq_get_reference(&q.partition.name, i++), name);
    }
}

// Fills the octets with their own index, so a lost or shifted octet shows up in a comparison:
// length 5 gives 0, 1, 2, 3, 4. Past 255 the cast wraps, so octet 256 is 0 again.
void setGroupData(DDS_SubscriberQos &q, DDS_Long length) {
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&q.group_data.value, length, length));
    for (DDS_Long i = 0; i < length; ++i) {
        *DDS_OctetSeq_get_reference(&q.group_data.value, i) = static_cast<DDS_Octet>(i);
    }
}

// Every member away from its default.
void fill(DDS_SubscriberQos &q) {
    // Leaves coherent_access and the protocol policy as they are, so the rendering test still has
    // vendor_specific_entity set after calling fill.
    q.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    q.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    q.presentation.drop_incomplete_coherent_set = DDS_BOOLEAN_FALSE;
    setPartitions(q, {"A", "sensor*", ""});
    setGroupData(q, 5);
    q.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_String_replace(&q.subscriber_name.name, "subscriber one");
    DDS_String_replace(&q.subscriber_name.role_name, "role");
}

// Calls the function twice: with a null buffer it only reports the size needed, then it writes
// into a buffer of that size. Members equal to those in base are left out of the text.
std::string render(const DDS_SubscriberQos &q, const DDS_SubscriberQos *base, DDS_Boolean internal) {
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, internal, 0};
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_SubscriberQos_to_string_w_params(&q, nullptr, &size, base, &format), DDS_RETCODE_OK);
    std::string text(size, '\0');
    EXPECT_EQ(DDS_SubscriberQos_to_string_w_params(&q, text.data(), &size, base, &format), DDS_RETCODE_OK);
    // The reported size counts the terminating zero, which is cut off so that the string holds the
    // text alone.
    text.resize(size - 1);
    return text;
}

TEST(SubscriberQos, InitialValueIsTheDefault) {
    SubscriberQos q;
    EXPECT_EQ(q.qos.presentation.access_scope, DDS_INSTANCE_PRESENTATION_QOS);
    EXPECT_FALSE(q.qos.presentation.coherent_access);
    EXPECT_TRUE(q.qos.presentation.drop_incomplete_coherent_set);
    EXPECT_TRUE(q.qos.entity_factory.autoenable_created_entities);
    EXPECT_FALSE(q.qos.protocol.vendor_specific_entity);
    EXPECT_EQ(q.qos.subscriber_name.name, nullptr);
    LogCapture log;
    EXPECT_TRUE(DDS_SubscriberQos_equals(&q.qos, &DDS_SUBSCRIBER_QOS_DEFAULT));
    // Compared by address: the sentinel is the default constant itself, not an equal copy.
    EXPECT_EQ(DDS_SubscriberQos_get_print_all_sentinelI(), &DDS_SUBSCRIBER_QOS_DEFAULT);
    EXPECT_EQ(DDS_SubscriberQos_initialize(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

// Two values that start equal are made to differ step by step, and the log must name the policy at
// which the comparison stopped.
TEST(SubscriberQos, EqualityReportsTheFirstDifference) {
    SubscriberQos a, b;
    b.qos.presentation.drop_incomplete_coherent_set = DDS_BOOLEAN_FALSE;
    LogCapture log;
    EXPECT_FALSE(DDS_SubscriberQos_equals(&a.qos, &b.qos));
    EXPECT_TRUE(log.contains("DDS_SubscriberQos_equals_w_params: DDS_PresentationQosPolicy unequal")) << log.all();
    // entity_factory is compared before the presentation.
    b.qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    // Without this the message from the first comparison would still be in the log. The
    // presentation still differs, but entity_factory is reached first and is the one reported.
    log.clear();
    EXPECT_FALSE(DDS_SubscriberQos_equals(&a.qos, &b.qos));
    EXPECT_TRUE(log.contains("DDS_EntityFactoryQosPolicy unequal")) << log.all();
    // Two nulls count as equal, a null and a value do not.
    EXPECT_TRUE(DDS_SubscriberQos_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_SubscriberQos_equals(&a.qos, nullptr));
}

TEST(SubscriberQos, RenderingShowsOnlyWhatDiffers) {
    SubscriberQos q;
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_SubscriberQos_to_string(&q.qos, nullptr, &size), DDS_RETCODE_OK);
    std::string text(size, '\0');
    ASSERT_EQ(DDS_SubscriberQos_to_string(&q.qos, text.data(), &size), DDS_RETCODE_OK);
    // A value equal to the default leaves just the outer element. The buffer includes the
    // terminating zero, so the text is compared as a C string.
    EXPECT_STREQ(text.c_str(), "<subscriber_qos>\n</subscriber_qos>\n");
    {
        LogCapture log;
        EXPECT_EQ(DDS_SubscriberQos_print(&q.qos), DDS_RETCODE_OK);
        // With nothing that differs from the default, printing logs no message at all.
        EXPECT_EQ(log.count(), 0u);
    }
    // A vendor-specific subscriber writes its protocol inside a comment.
    q.qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    // With the default as base, the one changed member is what gets written.
    const std::string vendor = render(q.qos, &DDS_SUBSCRIBER_QOS_DEFAULT, DDS_BOOLEAN_FALSE);
    const std::size_t comment = vendor.find("<!--");
    ASSERT_NE(comment, std::string::npos) << vendor;
    EXPECT_GT(vendor.find("<vendor_specific_entity>true</vendor_specific_entity>"), comment) << vendor;
    EXPECT_NE(vendor.find("-->"), std::string::npos) << vendor;

    fill(q.qos);
    const std::string all = render(q.qos, DDS_SUBSCRIBER_QOS_PRINT_ALL, DDS_BOOLEAN_FALSE);
    // Each element must start after the one before it, which fixes the order of the policies in
    // the text. Starting at 0 works for the first one too, because the outer tag stands before it.
    std::size_t previous = 0;
    for (const char *element :
         {"<presentation>", "<partition>", "<group_data>", "<entity_factory>", "<protocol>", "<subscriber_name>"}) {
        const std::size_t at = all.find(element);
        ASSERT_NE(at, std::string::npos) << element << "\n" << all;
        EXPECT_GT(at, previous) << element;
        previous = at;
    }
}

// Under every allocation failure a copy either succeeds with an equal value
// or reports the failure.
TEST(SubscriberQos, CopyReportsEveryFailure) {
    SubscriberQos source;
    fill(source.qos);
    SubscriberQos target;
    // The sweep takes three steps: reset the target, copy, judge the result. The reset keeps a
    // value left by one run from passing as the result of the next.
    const long runs = allocationSweep([&] { DDS_SubscriberQos_get_defaultI(&target.qos); },
                                      [&] { return DDS_SubscriberQos_copy(&target.qos, &source.qos); },
                                      [&](DDS_ReturnCode_t rc, long n, bool failed) {
                                          // Without an injected failure the copy has to succeed.
                                          // With one it may still succeed, but then the value must
                                          // be complete.
                                          if (!failed) {
                                              EXPECT_EQ(rc, DDS_RETCODE_OK) << n;
                                          }
                                          if (rc == DDS_RETCODE_OK) {
                                              EXPECT_TRUE(DDS_SubscriberQos_equals(&target.qos, &source.qos)) << n;
                                          } else {
                                              EXPECT_EQ(rc, DDS_RETCODE_ERROR) << n;
                                          }
                                      });
    // Guards against a sweep that ends after a single run and so proves little about failures.
    EXPECT_GT(runs, 1);
}

// The default releases what the value held (the leak checker watches).
TEST(SubscriberQos, DefaultReleasesWhatTheValueHeld) {
    SubscriberQos q;
    fill(q.qos);
    // The value is not finalized first, so this call itself has to let go of the partition names,
    // the group data and both name strings.
    DDS_SubscriberQos_get_defaultI(&q.qos);
    EXPECT_TRUE(DDS_SubscriberQos_equals(&q.qos, &DDS_SUBSCRIBER_QOS_DEFAULT));
    EXPECT_EQ(DDS_StringSeq_get_length(&q.qos.partition.name), 0);
    EXPECT_EQ(q.qos.subscriber_name.name, nullptr);
}

TEST(SubscriberQos, ConsistencyRules) {
    struct Row {
        const char *rule;
        // A plain function pointer, which works because the lambdas below capture nothing, and
        // which lets fill serve as a row directly.
        void (*change)(DDS_SubscriberQos &);
        bool consistent;
        const char *message;
    };
    // Most limits are tried from one side or both: 256 octets of group data pass and 257 do not, a
    // role name of 255 characters passes and a subscriber name of 256 does not.
    const Row rows[] = {
        {"group data too long", [](auto &q) { setGroupData(q, 257); }, false,
         "group_data.value.length and DDS_DomainParticipantQos.resource_limits.subscriber_group_data_max_length"},
        {"group data at the limit", [](auto &q) { setGroupData(q, 256); }, true, nullptr},
        {"too many partitions",
         [](auto &q) {
             // Uses 65 names of one letter each, so it is the number of names and not their length
             // that gets refused.
             DDS_StringSeq_ensure_length(&q.partition.name, 65, 65);
             for (DDS_Long i = 0; i < 65; ++i) {
                 DDS_String_replace(DDS_StringSeq_get_reference(&q.partition.name, i), "p");
             }
         },
         false, "inconsistent QoS policy: partition"},
        {"name too long", [](auto &q) { DDS_String_replace(&q.subscriber_name.name, std::string(256, 'n').c_str()); },
         false, "inconsistent QoS policy: subscriber_name"},
        {"role name at the limit",
         [](auto &q) { DDS_String_replace(&q.subscriber_name.role_name, std::string(255, 'r').c_str()); }, true,
         nullptr},
        {"every member set", fill, true, nullptr},
    };
    ParticipantQos participant;
    for (const Row &row : rows) {
        SubscriberQos q;
        row.change(q.qos);
        LogCapture log;
        // The result is a DDS_Boolean, compared with 0 to get a bool that can be matched against
        // the row.
        EXPECT_EQ(DDS_SubscriberQos_is_consistentI(&q.qos, &participant.qos) != 0, row.consistent) << row.rule;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << row.rule << ": " << log.all();
        }
    }
}

// The group keeps the list: names holding commas (which the consistency
// rules refuse, but a conversion does not look at) and lists longer than
// any fixed buffer come back as they went.
TEST(SubscriberQos, CoreGroupRecordRoundTrip) {
    SubscriberQos q;
    fill(q.qos);
    const std::string longName(300, 'x');
    // Replaces the names set by fill with one that holds a comma and one of 300 characters. Three
    // names must still be counted as three, not four.
    setPartitions(q.qos, {"A,B", longName.c_str(), "C"});
    PRESPsSubscriberGroupQos core{};
    ASSERT_EQ(DDS_SubscriberQos_to_presentation_qos(&q.qos, DDS_BOOLEAN_TRUE, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.partition.length, 3);
    EXPECT_EQ(core.group_data.length, 5);
    EXPECT_EQ(core.autoenable_created_entities, 0);
    // The value itself never set this flag; the 1 comes from the DDS_BOOLEAN_TRUE passed to the
    // conversion.
    EXPECT_EQ(core.vendor_specific_entity, 1);
    SubscriberQos back;
    ASSERT_EQ(DDS_SubscriberQos_from_presentation_qosI(&back.qos, &core, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // Brings the source in line with the flag carried by the record, so that the whole values can
    // be compared.
    q.qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    EXPECT_TRUE(DDS_SubscriberQos_equals(&back.qos, &q.qos));
    EXPECT_STREQ(DDS_StringSeq_get(&back.qos.partition.name, 0), "A,B");

    // An empty list and absent names come back empty and absent.
    SubscriberQos initial;
    // The target is filled before the read-back, so the empty list and the absent names have to
    // clear what is there and not merely leave it alone.
    DDS_SubscriberQos_get_defaultI(&back.qos);
    fill(back.qos);
    ASSERT_EQ(DDS_SubscriberQos_to_presentation_qos(&initial.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_SubscriberQos_from_presentation_qosI(&back.qos, &core, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_SubscriberQos_equals(&back.qos, &initial.qos));
}

// Checks both directions, since an enumeration value can be out of range in the QoS value as well
// as in the record.
TEST(SubscriberQos, CoreGroupRecordRefusesAnUnknownAccessScope) {
    SubscriberQos q;
    q.qos.presentation.access_scope = static_cast<DDS_PresentationQosPolicyAccessScopeKind>(4);
    PRESPsSubscriberGroupQos core{};
    LogCapture log;
    EXPECT_EQ(DDS_SubscriberQos_to_presentation_qos(&q.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("presentation")) << log.all();

    // Put straight into the record, because the conversion above would refuse to produce it.
    // Reading it back gives a general error, where the other direction reports a bad parameter.
    core.presentation.access_scope = 7;
    log.clear();
    EXPECT_EQ(DDS_SubscriberQos_from_presentation_qosI(&q.qos, &core, DDS_BOOLEAN_FALSE), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Failed to get presentation")) << log.all();
}

// A failed read-back is reported, never answered OK.
TEST(SubscriberQos, CoreReadBackReportsFailedAllocations) {
    SubscriberQos q;
    fill(q.qos);
    PRESPsSubscriberGroupQos core{};
    // Done once outside the sweep, so the failures hit only the allocations of the read-back.
    ASSERT_EQ(DDS_SubscriberQos_to_presentation_qos(&q.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_OK);
    SubscriberQos back;
    // The target returns to the default before each run, so an equal value afterwards must come
    // from that run's read-back.
    allocationSweep([&] { DDS_SubscriberQos_get_defaultI(&back.qos); },
                    [&] { return DDS_SubscriberQos_from_presentation_qosI(&back.qos, &core, DDS_BOOLEAN_FALSE); },
                    [&](DDS_ReturnCode_t rc, long n, bool) {
                        // Success is accepted only with a complete value; any other outcome has to
                        // be DDS_RETCODE_ERROR.
                        if (rc == DDS_RETCODE_OK) {
                            EXPECT_TRUE(DDS_SubscriberQos_equals(&back.qos, &q.qos)) << n;
                        } else {
                            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << n;
                        }
                    });
}

}  // namespace
