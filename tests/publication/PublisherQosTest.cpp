// The publisher QoS value: defaults, equality, copying under failing
// allocations, rendering and log, the consistency rules and the conversion
// to and from the core writer-group QoS.
#include <gtest/gtest.h>

#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "src/publication/PublisherQos.h"
#include "support/LogCapture.h"
#include "topic/QosText.h"

namespace {

// Builds publisher QoS values on the stack and puts them through copying, comparison, text output,
// consistency checks and conversion to the core group QoS. Two small holders initialize the C
// struct when constructed and finalize it when destroyed, so its strings and sequences are
// released on every way out of a test, a failed ASSERT included. The set helpers and fill() put
// contents into the owning members. Results are then mostly judged by DDS_PublisherQos_equals, by
// searching the rendered text, or by a LogCapture opened shortly before the call under test.
struct PublisherQos {
    DDS_PublisherQos qos;
    PublisherQos() { DDS_PublisherQos_initialize(&qos); }
    ~PublisherQos() { DDS_PublisherQos_finalize(&qos); }
};

// Needed by the consistency rules alone: limits such as max_partitions belong to the participant's
// QoS, and a publisher's value is checked against them.
struct ParticipantQos {
    DDS_DomainParticipantQos qos;
    ParticipantQos() { DDS_DomainParticipantQos_initialize(&qos); }
    ~ParticipantQos() { DDS_DomainParticipantQos_finalize(&qos); }
};

// Sizes the sequence to exactly n elements, then replaces each string in place. A failing ASSERT
// returns from this helper only, so the calling test carries on with a partly set value.
void setStrings(DDS_StringSeq *seq, std::initializer_list<std::string> values) {
    const auto n = static_cast<DDS_Long>(values.size());
    ASSERT_TRUE(DDS_StringSeq_ensure_length(seq, n, n));
    DDS_Long i = 0;
    for (const std::string &v : values) {
        ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(seq, i++), v.c_str()), nullptr);
    }
}

// Gives the octets 1, 2, 3 and so on, so a count of 5 yields 1 to 5 and a shifted or zeroed copy
// differs from the source.
void setOctets(DDS_OctetSeq *seq, int count) {
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(seq, count, count));
    for (int i = 0; i < count; ++i) {
        *DDS_OctetSeq_get_reference(seq, i) = static_cast<DDS_Octet>(i + 1);
    }
}

// Takes the thread settings rather than the QoS, because the asynchronous publisher policy has two
// of them, each with its own CPU list.
void setCpus(DDS_ThreadSettings_t *thread, std::initializer_list<DDS_Long> cpus) {
    const auto n = static_cast<DDS_Long>(cpus.size());
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&thread->cpu_list, n, n));
    DDS_Long i = 0;
    for (DDS_Long cpu : cpus) {
        *DDS_LongSeq_get_reference(&thread->cpu_list, i++) = cpu;
    }
}

// A value holding something in every owning member.
void fill(DDS_PublisherQos &q) {
    setStrings(&q.partition.name, {"alpha", "beta*"});
    setOctets(&q.group_data.value, 5);
    // The two threads get lists of different content and length, {1, 3} and {0}, so a copy that
    // confused them would not match.
    setCpus(&q.asynchronous_publisher.thread, {1, 3});
    setCpus(&q.asynchronous_publisher.topic_query_publication_thread, {0});
    DDS_String_replace(&q.publisher_name.name, "pub");
    DDS_String_replace(&q.publisher_name.role_name, "role");
    // The plain fields also move away from their initial values, so a copy or a reset that skipped
    // one of them can be noticed.
    q.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
    q.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    q.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    q.asynchronous_publisher.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
    q.exclusive_area_level = 35;
}

TEST(PublisherQos, InitialValueRendersAsAnEmptyElement) {
    PublisherQos p;
    EXPECT_EQ(p.qos.exclusive_area_level, -1);
    EXPECT_TRUE(p.qos.presentation.drop_incomplete_coherent_set);
    EXPECT_TRUE(p.qos.entity_factory.autoenable_created_entities);
    EXPECT_EQ(p.qos.asynchronous_publisher.thread.priority, DDS_THREAD_PRIORITY_DEFAULT);
    EXPECT_EQ(qosText(DDS_PublisherQos_to_string, p.qos), "<publisher_qos>\n</publisher_qos>\n");
    LogCapture log;
    // With the local bit on, an empty log means that the initial value has nothing to say, not
    // that the mask held the text back.
    DDSLog_g_instrumentationMask |= OVX_LOG_BIT_LOCAL;
    EXPECT_EQ(DDS_PublisherQos_print(&p.qos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherQos_log(&p.qos), DDS_RETCODE_OK);
    EXPECT_EQ(log.count(), 0u) << log.all();
}

// The exclusive-area level is copied but takes no part in comparing or
// saving.
TEST(PublisherQos, ExclusiveAreaLevelIsNotAPolicy) {
    PublisherQos a, b;
    // The levels are now -1 and 40, yet the values compare equal and b rendered against a is an
    // empty element; only the copy below carries the 40 over.
    b.qos.exclusive_area_level = 40;
    EXPECT_TRUE(DDS_PublisherQos_equals(&a.qos, &b.qos));
    EXPECT_EQ(qosText(DDS_PublisherQos_to_string_w_params, b.qos, &a.qos), "<publisher_qos>\n</publisher_qos>\n");
    ASSERT_EQ(DDS_PublisherQos_copy(&a.qos, &b.qos), DDS_RETCODE_OK);
    EXPECT_EQ(a.qos.exclusive_area_level, 40);
    // Two null pointers count as equal and one null as unequal, and neither case is treated as an
    // error worth logging.
    EXPECT_TRUE(DDS_PublisherQos_equals(nullptr, nullptr));
    LogCapture log;
    EXPECT_FALSE(DDS_PublisherQos_equals(&a.qos, nullptr));
    EXPECT_EQ(log.count(), 0u);
}

TEST(PublisherQos, EqualityReportsTheFirstDifferenceInCompareOrder) {
    PublisherQos a, b;
    // Two policies differ here. The message names the entity factory, so that one is compared
    // before the protocol, whatever the order in which they were changed.
    b.qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    b.qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    LogCapture log;
    EXPECT_FALSE(DDS_PublisherQos_equals(&a.qos, &b.qos));
    EXPECT_TRUE(log.contains("DDS_PublisherQos_equals_w_params: DDS_EntityFactoryQosPolicy unequal")) << log.all();
}

TEST(PublisherQos, CopyReportsEveryFailedAllocation) {
    PublisherQos source;
    fill(source.qos);
    bool succeeded = false;
    // Each round makes a later allocation fail, until n lies beyond the last one the copy needs.
    // Were there three allocations, rounds 1 to 3 would fail and round 4 would succeed and end the
    // loop.
    for (long n = 1; n < 200 && !succeeded; ++n) {
        // A fresh target per round keeps one failure from affecting the next, and its destructor
        // has to cope with a value that was copied only in part.
        PublisherQos target;
        LogCapture log;
        // Armed after the target and the log exist, so that their own allocations do not use up
        // the count.
        OVXOsapiHeap_failAfter(n);
        const DDS_ReturnCode_t rc = DDS_PublisherQos_copy(&target.qos, &source.qos);
        // Switched off directly after the copy, before the comparison, the messages and the
        // destructors can run into the failure.
        OVXOsapiHeap_failAfter(0);
        if (rc == DDS_RETCODE_OK) {
            EXPECT_TRUE(DDS_PublisherQos_equals(&target.qos, &source.qos)) << "failure " << n;
            succeeded = true;
        } else {
            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << "failure " << n;
            EXPECT_TRUE(log.contains("ERROR: Failed to copy ")) << "failure " << n << log.all();
        }
    }
    // Without this, a copy that still failed at n = 199 would end the loop unnoticed.
    EXPECT_TRUE(succeeded);
}

// The default releases what the value held (the sanitizer sees any leak).
TEST(PublisherQos, DefaultReleasesWhatTheValueHeld) {
    PublisherQos p;
    fill(p.qos);
    ASSERT_EQ(DDS_PublisherQos_get_defaultI(&p.qos), DDS_RETCODE_OK);
    PublisherQos initial;
    EXPECT_TRUE(DDS_PublisherQos_equals(&p.qos, &initial.qos));
    // Checked on its own because equality ignores this field: fill() had set it to 35.
    EXPECT_EQ(p.qos.exclusive_area_level, -1);
    EXPECT_EQ(p.qos.publisher_name.name, nullptr);
}

TEST(PublisherQos, RenderingWithEveryFieldAndInADocument) {
    PublisherQos p;
    // The print-all marker stands where the base value would go and makes fields appear even at
    // their defaults. With both format flags on, the element also comes inside a complete
    // document.
    const std::string all = qosText(DDS_PublisherQos_to_string_w_params, p.qos, DDS_PUBLISHER_QOS_PRINT_ALL,
                                    DDS_QosPrintFormat{DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, 0});
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(all.rfind("<?xml", 0), 0u) << all;
    for (const char *element :
         {"<presentation>", "<access_scope>INSTANCE_PRESENTATION_QOS</access_scope>", "<partition>", "<group_data>",
          "<entity_factory>", "<asynchronous_publisher>", "<asynchronous_batch_blocking_kind>", "<!--",
          "<vendor_specific_entity>false</vendor_specific_entity>", "</qos_library>", "</dds>"}) {
        EXPECT_NE(all.find(element), std::string::npos) << element << "\n" << all;
    }
    // Against a separate copy of the defaults only the differences appear.
    PublisherQos changed;
    changed.qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    const std::string diff = qosText(DDS_PublisherQos_to_string_w_params, changed.qos, &p.qos);
    EXPECT_NE(diff.find("<autoenable_created_entities>false"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("<presentation>"), std::string::npos) << diff;

    // Size query, and a buffer of exactly the text length refused.
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_PublisherQos_to_string_w_params(&changed.qos, nullptr, &size, &p.qos, &format), DDS_RETCODE_OK);
    // The reported size counts the terminating null as well, hence one more than the text.
    EXPECT_EQ(size, diff.size() + 1);
    std::string buffer(diff.size(), '\0');
    DDS_UnsignedLong small = static_cast<DDS_UnsignedLong>(diff.size());
    LogCapture log;
    EXPECT_EQ(DDS_PublisherQos_to_string_w_params(&changed.qos, buffer.data(), &small, &p.qos, &format),
              DDS_RETCODE_BAD_PARAMETER);
    // The refused call still writes the needed size back, so a caller can allocate that much and
    // try again.
    EXPECT_EQ(small, diff.size() + 1);
}

TEST(PublisherQos, LogHeaderNamesTheEntity) {
    PublisherQos p;
    // Only the role name is set. The entity name stays null, which the header shows as '<unset>'.
    DDS_String_replace(&p.qos.publisher_name.role_name, "backup");
    LogCapture log;
    DDSLog_g_instrumentationMask |= OVX_LOG_BIT_LOCAL;
    EXPECT_EQ(DDS_PublisherQos_log(&p.qos), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("Entity name: '<unset>', Role name: 'backup', Using the following QoS")) << log.all();
    EXPECT_TRUE(log.contains("<publisher_name>")) << log.all();
}

TEST(PublisherQos, ConsistencyRules) {
    struct Row {
        const char *name;
        // A plain function pointer, so the lambdas in the rows cannot capture and must work
        // through their two parameters.
        void (*change)(DDS_PublisherQos &, DDS_DomainParticipantQos &);
        bool consistent;
        const char *logged;
    };
    const Row rows[] = {
        {"initial", [](DDS_PublisherQos &, DDS_DomainParticipantQos &) {}, true, nullptr},
        {"group data at the limit",
         [](DDS_PublisherQos &q, DDS_DomainParticipantQos &p) {
             // The limit is inclusive: 3 octets pass under a limit of 3, and the next row's 4 are
             // refused.
             p.resource_limits.publisher_group_data_max_length = 3;
             setOctets(&q.group_data.value, 3);
         },
         true, nullptr},
        {"group data one above",
         [](DDS_PublisherQos &q, DDS_DomainParticipantQos &p) {
             p.resource_limits.publisher_group_data_max_length = 3;
             setOctets(&q.group_data.value, 4);
         },
         false, "publisher_group_data_max_length"},
        {"too many partitions",
         [](DDS_PublisherQos &q, DDS_DomainParticipantQos &p) {
             p.resource_limits.max_partitions = 1;
             setStrings(&q.partition.name, {"a", "b"});
         },
         false, "partition"},
        {"highest offered scope",
         [](DDS_PublisherQos &q, DDS_DomainParticipantQos &) {
             // This scope is meant for subscribers, so a publisher may not offer it, although the
             // core conversion further down accepts it.
             q.presentation.access_scope = DDS_HIGHEST_OFFERED_PRESENTATION_QOS;
         },
         false, "HIGHEST_OFFERED"},
        {"name of 255 characters",
         [](DDS_PublisherQos &q, DDS_DomainParticipantQos &) {
             // 255 characters is the longest name accepted; the next row goes one beyond, on the
             // role name, which falls under the same policy.
             DDS_String_replace(&q.publisher_name.name, std::string(255, 'n').c_str());
         },
         true, nullptr},
        {"role name of 256 characters",
         [](DDS_PublisherQos &q, DDS_DomainParticipantQos &) {
             DDS_String_replace(&q.publisher_name.role_name, std::string(256, 'n').c_str());
         },
         false, "publisher_name"},
    };
    for (const Row &row : rows) {
        PublisherQos q;
        ParticipantQos p;
        // The change is made before the log is opened, so the capture holds only what the
        // consistency check reports.
        row.change(q.qos, p.qos);
        LogCapture log;
        EXPECT_EQ(DDS_PublisherQos_is_consistentI(&q.qos, &p.qos) != 0, row.consistent) << row.name << log.all();
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.contains(row.logged)) << row.name << ": " << log.all();
        }
    }
}

// Partitions longer than any fixed buffer survive the round trip whole.
TEST(PublisherQos, CoreRoundTripGivesTheSameValue) {
    PublisherQos source;
    fill(source.qos);
    setStrings(&source.qos.partition.name, {std::string(300, 'p'), "second", std::string(200, 'q')});
    PRESPsGroupQos core{};
    ASSERT_EQ(DDS_PublisherQos_to_presentation_qos(&source.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.presentation.access_scope, 2);
    // The names are joined into one text with a single separator between neighbours: 300, 6 and
    // 200 characters plus 2 separators make 508, with no terminator counted.
    EXPECT_EQ(core.partition.length, 300 + 1 + 6 + 1 + 200);
    // The core value borrows the octets instead of copying them, so the source must outlive it and
    // keep its group data unchanged meanwhile.
    EXPECT_EQ(core.group_data.buffer, DDS_OctetSeq_get_contiguous_buffer(&source.qos.group_data.value));
    PublisherQos back;
    ASSERT_EQ(DDS_PublisherQos_from_presentation_qos(&back.qos, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PublisherQos_equals(&back.qos, &source.qos));
    PRESPsGroupQos_finalize(&core);

    // The vendor-specific word is the caller's flag, or the protocol's.
    PublisherQos initial;
    PRESPsGroupQos plain{};
    ASSERT_EQ(DDS_PublisherQos_to_presentation_qos(&initial.qos, DDS_BOOLEAN_TRUE, &plain), DDS_RETCODE_OK);
    // The protocol's own flag is still false in an initial value, so the 1 can come only from the
    // argument.
    EXPECT_EQ(plain.vendor_specific, 1);
    EXPECT_EQ(plain.autoenable_created_entities, 1);
    PRESPsGroupQos_finalize(&plain);
}

TEST(PublisherQos, CoreConversionOfTheAccessScope) {
    PublisherQos p;
    p.qos.presentation.access_scope = DDS_HIGHEST_OFFERED_PRESENTATION_QOS;
    PRESPsGroupQos core{};
    ASSERT_EQ(DDS_PublisherQos_to_presentation_qos(&p.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.presentation.access_scope, 3);
    // One above the highest known scope, 3. The conversion reports the policy by name instead of
    // passing the number on.
    p.qos.presentation.access_scope = 4;
    LogCapture log;
    EXPECT_EQ(DDS_PublisherQos_to_presentation_qos(&p.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("presentation (unknown kind)")) << log.all();
    PRESPsGroupQos_finalize(&core);
}

}  // namespace
