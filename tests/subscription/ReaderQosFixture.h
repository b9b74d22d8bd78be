// Reader QoS values for the subscription tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "dds_c/dds_c_string.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/subscription/qos/SubscriptionQos.h"

// A reader QoS holding the library default.
struct ReaderQos {
    DDS_DataReaderQos qos;
    // Initialize comes first so that reading the default finds members in a defined state to
    // overwrite, not stack garbage.
    ReaderQos() {
        DDS_DataReaderQos_initialize(&qos);
        DDS_DataReaderQos_get_defaultI(&qos);
    }
    ~ReaderQos() { DDS_DataReaderQos_finalize(&qos); }
    // The QoS owns strings and sequences through pointers. A memberwise copy would share them, and
    // both destructors would then finalize the same memory.
    ReaderQos(const ReaderQos &) = delete;
    ReaderQos &operator=(const ReaderQos &) = delete;
};

// A participant QoS holding the participant default.
struct ParticipantQosValue {
    DDS_DomainParticipantQos qos;
    ParticipantQosValue() {
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantQos_get_defaultI(&qos);
    }
    ~ParticipantQosValue() { DDS_DomainParticipantQos_finalize(&qos); }
};

// Replaces the whole list: length and maximum both become the number of values, and each string is
// then set in its place. A failed ASSERT leaves this helper but not its caller, which goes on
// running.
inline void setStrings(DDS_StringSeq *seq, std::initializer_list<const char *> values) {
    const auto n = static_cast<DDS_Long>(values.size());
    ASSERT_TRUE(DDS_StringSeq_ensure_length(seq, n, n));
    DDS_Long i = 0;
    for (const char *v : values) {
        DDS_String_replace(DDS_StringSeq_get_reference(seq, i++), v);
    }
}

// Fills the sequence with 1, 2, 3 and so on, so 7 gives the octets 1 to 7. No octet is zero as
// long as n stays below 256, where the cast wraps.
inline void setOctets(DDS_OctetSeq *seq, DDS_Long n) {
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(seq, n, n));
    for (DDS_Long i = 0; i < n; ++i) {
        *DDS_OctetSeq_get_reference(seq, i) = static_cast<DDS_Octet>(i + 1);
    }
}

// Appends one entry. The old length n is also the index of the new last element: on an empty list
// n is 0, the length becomes 1 and entry 0 is filled.
inline void addMulticast(DDS_DataReaderQos &q, const char *address, DDS_Long port) {
    const DDS_Long n = DDS_TransportMulticastSettingsSeq_get_length(&q.multicast.value);
    ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&q.multicast.value, n + 1, n + 1));
    DDS_TransportMulticastSettings_t *s = DDS_TransportMulticastSettingsSeq_get_reference(&q.multicast.value, n);
    DDS_String_replace(&s->receive_address, address);
    s->receive_port = port;
}

// Most members away from their defaults, with something in every list and
// string the value owns.
inline void fillReaderQos(DDS_DataReaderQos &q) {
    q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    // Strings are set through DDS_String_replace and not by assigning a literal, because the QoS
    // owns them and its finalize will free them.
    DDS_String_replace(&q.durability.storage_settings.file_name, "reader.db");
    q.deadline.period = {10, 0};
    q.latency_budget.duration = {0, 5000};
    q.liveliness.lease_duration = {20, 0};
    q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    q.history = {DDS_KEEP_LAST_HISTORY_QOS, 5};
    // The limits have to agree with the history above: a depth of 5 fits under the 10 samples
    // allowed per instance, and those 10 under the 100 in total.
    q.resource_limits = {100, 10, 10, 16, 4, 3};
    setOctets(&q.user_data.value, 7);
    q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    // DDS requires the minimum separation not to exceed the deadline period; 1 second stays below
    // the 10 set above. Change the two together.
    q.time_based_filter.minimum_separation = {1, 0};
    q.reader_data_lifecycle.autopurge_nowriter_samples_delay = {60, 0};
    q.type_consistency.ignore_member_names = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&q.data_tags, "tag", "value"), DDS_RETCODE_OK);
    q.reader_resource_limits.max_remote_writers = 8;
    q.reader_resource_limits.max_samples_per_remote_writer = 50;
    q.protocol.expects_inline_qos = DDS_BOOLEAN_TRUE;
    q.protocol.rtps_reliable_reader.nack_period = {2, 0};
    setStrings(&q.transport_selection.enabled_transports, {"udpv4"});
    addMulticast(q, "239.255.1.1", 7777);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(
                  &q.property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "1024",
                  DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    q.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
    // The sequence needs its length before element 0 can be referenced; the pointer taken next is
    // valid while the sequence is not resized.
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&q.availability.required_matched_endpoint_groups, 1, 1));
    DDS_EndpointGroup_t *group =
        DDS_EndpointGroupSeq_get_reference(&q.availability.required_matched_endpoint_groups, 0);
    DDS_String_replace(&group->role_name, "archiver");
    group->quorum_count = 2;
    DDS_String_replace(&q.subscription_name.name, "reader one");
    DDS_String_replace(&q.subscription_name.role_name, "listener");
    q.transport_priority.value = 9;
    q.type_support.cdr_padding_kind = DDS_NOT_SET_CDR_PADDING;
}

// The to_string_w_params text.
inline std::string renderReaderQos(const DDS_DataReaderQos &q, const DDS_DataReaderQos *base,
                                   DDS_Boolean internal = DDS_BOOLEAN_FALSE) {
    // Renders in two passes: the call without a buffer stores the needed size, the second one
    // writes into a string of that size. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, internal, 0};
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_DataReaderQos_to_string_w_params(&q, nullptr, &size, base, &format), DDS_RETCODE_OK);
    std::string text(size, '\0');
    EXPECT_EQ(DDS_DataReaderQos_to_string_w_params(&q, text.data(), &size, base, &format), DDS_RETCODE_OK);
    // The size counts the terminating NUL, which a std::string does not want as content: a text of
    // 5 characters reports 6 and is cut back to 5.
    text.resize(size - 1);
    return text;
}
