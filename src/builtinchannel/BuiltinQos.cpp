// The reserved names of builtin topics and the QoS that the readers and
// writers of builtin topics and channels start from. One table of reader
// profiles and one of discovery size-limit properties drive the reader
// QoS; the writer QoS has three profiles.
#include <cstdio>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "src/builtin/ChannelFamily.h"
#include "src/publication/DataWriterQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicImpl.h"

namespace {

// The text has no placeholder, so onlyXcdr logs it with an empty argument.
const OVXLogMessageTemplate kSetRepresentationXcdr = {0x0f0c01, "!set data representation to XCDR\n"};

// The helpers log under the name of the public function they serve, so a failure deep in a profile
// is reported against the entry point the caller used.
constexpr const char *kReaderMethod = "DDS_Builtin_getDefaultCacheDataReaderQos";
constexpr const char *kWriterMethod = "DDS_Builtin_get_default_datawriter_qosI";

// The discovery readers' size-limit properties: the participant QoS member
// each reader takes its value from (NULL: the reader has no such
// property); positiveOnly rows are added only for a value above 0.
using LimitMember = DDS_Long DDS_DomainParticipantResourceLimitsQosPolicy::*;
// One row per property. The four member pointers say where each kind of discovery reader finds the
// value, so a limit can come from a different participant setting for each reader while the
// property name stays the same.
struct LimitProperty {
    const char *name;
    const char *description;
    LimitMember participant;
    LimitMember publication;
    LimitMember subscription;
    LimitMember topic;
    bool positiveOnly;
};

using R = DDS_DomainParticipantResourceLimitsQosPolicy;

// Publication and subscription rows in this order; the participant's go in
// the order of kParticipantOrder, the topic reader's single one alone.
constexpr LimitProperty kLimitProperties[] = {
    {"DiscBuiltinUserDataMaxLength", "user data max length property", &R::participant_user_data_max_length,
     &R::writer_user_data_max_length, &R::reader_user_data_max_length, nullptr, false},
    {"DiscBuiltinTopicGroupDataMaxLength", "group data max length property", nullptr,
     &R::publisher_group_data_max_length, &R::subscriber_group_data_max_length, nullptr, false},
    {"DiscBuiltinTopicDataMaxLength", "topic data max length property", nullptr, &R::topic_data_max_length,
     &R::topic_data_max_length, &R::topic_data_max_length, false},
    {"DiscBuiltinMaxPartitions", "max partitions property", &R::max_partitions, &R::max_partitions, &R::max_partitions,
     nullptr, false},
    {"DiscBuiltinPartitionMaxLength", "partition maximum cumulative length property",
     &R::max_partition_cumulative_characters, &R::max_partition_cumulative_characters,
     &R::max_partition_cumulative_characters, nullptr, false},
    {"DiscBuiltinTypeCodeMaxLength", "type code max length property", nullptr, &R::type_code_max_serialized_length,
     &R::type_code_max_serialized_length, nullptr, false},
    {"DiscBTOMSL", "type object max serialized length property", nullptr, &R::type_object_max_serialized_length,
     &R::type_object_max_serialized_length, nullptr, false},
    {"DiscBSTODAT", "serialized type object allocation threshold property", nullptr,
     &R::serialized_type_object_dynamic_allocation_threshold, &R::serialized_type_object_dynamic_allocation_threshold,
     nullptr, false},
    {"DiscBTOMDL", "type object max deserialized length property", nullptr, &R::type_object_max_deserialized_length,
     &R::type_object_max_deserialized_length, nullptr, false},
    {"DiscBDTODAT", "deserialized type object allocation threshold property", nullptr,
     &R::deserialized_type_object_dynamic_allocation_threshold,
     &R::deserialized_type_object_dynamic_allocation_threshold, nullptr, false},
    {"DiscBuiltinPropertyListMaxLength", "property list max length property", &R::participant_property_list_max_length,
     &R::writer_property_list_max_length, &R::reader_property_list_max_length, nullptr, false},
    {"DiscBuiltinPropertyStringMaxLength", "property string max length property",
     &R::participant_property_string_max_length, &R::writer_property_string_max_length,
     &R::reader_property_string_max_length, nullptr, false},
    {"DiscTransportInfoListMaxLength", "transport info max length property", &R::transport_info_list_max_length,
     nullptr, nullptr, nullptr, false},
    {"DiscBuiltinDataTagListMaxLength", "data tag list max length property", nullptr,
     &R::writer_data_tag_list_max_length, &R::reader_data_tag_list_max_length, nullptr, false},
    {"DiscBuiltinDataTagStringMaxLength", "data tag string max length property", nullptr,
     &R::writer_data_tag_string_max_length, &R::reader_data_tag_string_max_length, nullptr, false},
    {"DiscBuiltinCFTPropertyMaxLength", "content filter property max length property", nullptr, nullptr,
     &R::contentfilter_property_max_length, nullptr, true},
    {"DiscBuiltinLocatorFilterSeqMaxLength", "channel seq max length property", nullptr, &R::channel_seq_max_length,
     nullptr, nullptr, true},
    {"DiscBuiltinLocatorFilterExpMaxLength", "channel filter expression max length property", nullptr,
     &R::channel_filter_expression_max_length, nullptr, nullptr, true},
};

// Rows of kLimitProperties in the participant reader's order.
constexpr int kParticipantOrder[] = {0, 10, 11, 12, 4, 3};

enum class Column { Participant, Publication, Subscription, Topic };

// Picks the row's member pointer for one reader kind; the default branch stands for Topic.
LimitMember memberOf(const LimitProperty &p, Column column) {
    switch (column) {
        case Column::Participant:
            return p.participant;
        case Column::Publication:
            return p.publication;
        case Column::Subscription:
            return p.subscription;
        default:
            return p.topic;
    }
}

// Returns true both when the property was added and when the row does not apply; false means only
// that adding it failed, which is logged here.
bool addLimit(DDS_PropertyQosPolicy *policy, const LimitProperty &p, const R &limits, Column column) {
    const LimitMember member = memberOf(p, column);
    // The null test must come first, since a null member pointer cannot be applied to limits. With
    // a value of 0, a positiveOnly row such as DiscBuiltinCFTPropertyMaxLength is skipped, while
    // DiscBuiltinUserDataMaxLength is still added as "0".
    if (member == nullptr || (p.positiveOnly && limits.*member <= 0)) {
        return true;
    }
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
    // enough.
    char value[16];
    std::snprintf(value, sizeof value, "%d", static_cast<int>(limits.*member));
    if (DDS_PropertyQosPolicyHelper_add_property(policy, p.name, value, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_CREATION_FAILURE_s, p.description);
        return false;
    }
    return true;
}

// Adds the properties of one reader kind and stops at the first failure. Properties added before
// that stay in the QoS, so after false the caller must not use it.
bool addLimits(DDS_DataReaderQos *qos, const R &limits, Column column) {
    switch (column) {
        case Column::Participant:
            // The numbers are positions in kLimitProperties: user data, property list, property
            // string, transport info, partition length, max partitions. Inserting or moving a row
            // there shifts them, and row 2 used for the topic reader as well, so both must be
            // changed along with the table.
            for (int row : kParticipantOrder) {
                if (!addLimit(&qos->property, kLimitProperties[row], limits, column)) {
                    DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_CREATION_FAILURE_s,
                                             "participant built-in propertie");
                    return false;
                }
            }
            return true;
        case Column::Topic:
            // A topic reader without its property still works.
            (void)addLimit(&qos->property, kLimitProperties[2], limits, column);
            return true;
        default:
            // Rows without a member for this column fall through addLimit as successes. A
            // publication reader thus gets 14 properties, plus up to 2 for channel limits above 0;
            // a subscription reader gets 14, plus 1 when the content filter limit is above 0.
            for (const LimitProperty &p : kLimitProperties) {
                if (!addLimit(&qos->property, p, limits, column)) {
                    DDS_ChannelLog_exception(
                        kReaderMethod, OVX_LOG_CREATION_FAILURE_s,
                        column == Column::Publication ? "publication built-in properties" : "subscription properties");
                    return false;
                }
            }
            return true;
    }
}

// Sets what the participant, publication and subscription readers have in common, then the
// protocol timing of the participant reader alone. It expects qos to hold the defaults already,
// since it leaves the other fields as they are. The topic reader does not come through here.
void discoveryReader(DDS_DataReaderQos *qos, const DDS_DomainParticipantQos &p, Column column) {
    const R &limits = p.resource_limits;
    // Two sources are combined: sample, info and read limits come from the reader's own discovery
    // settings, while the instance count follows the number of remote entities that the reader is
    // to describe.
    const DDS_BuiltinTopicReaderResourceLimits_t &own =
        column == Column::Participant   ? p.discovery_config.participant_reader_resource_limits
        : column == Column::Publication ? p.discovery_config.publication_reader_resource_limits
                                        : p.discovery_config.subscription_reader_resource_limits;
    const DDS_AllocationSettings_t &instances = column == Column::Participant   ? limits.remote_participant_allocation
                                                : column == Column::Publication ? limits.remote_writer_allocation
                                                                                : limits.remote_reader_allocation;
    // Transient local with reliable delivery lets a reader that matches late still obtain what was
    // announced earlier. A depth of 1 keeps just the latest sample of each instance, as an older
    // announcement is superseded by a newer one.
    qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos->history.depth = 1;
    qos->resource_limits.initial_samples = own.initial_samples;
    qos->resource_limits.initial_instances = instances.initial_count;
    DDS_DataReaderResourceLimitsQosPolicy &r = qos->reader_resource_limits;
    // Remote writers are sized by participants in all three cases, even where instances are sized
    // by remote writers or readers. With an initial participant count of 16, the publication and
    // subscription readers start with room for 16 writers and the participant reader with 17.
    r.max_remote_writers = limits.remote_participant_allocation.max_count;
    r.max_remote_writers_per_instance = 1;
    r.max_samples_per_remote_writer = 1;
    // The participant reader also hears its own participant.
    r.initial_remote_writers =
        limits.remote_participant_allocation.initial_count + (column == Column::Participant ? 1 : 0);
    r.initial_remote_writers_per_instance = 1;
    r.initial_infos = own.initial_infos;
    r.max_infos = own.max_infos;
    r.initial_outstanding_reads = own.initial_outstanding_reads;
    r.max_outstanding_reads = own.max_outstanding_reads;
    r.max_samples_per_read = own.max_samples_per_read;
    // These settings are fixed values for the participant reader; the publication and subscription
    // readers keep the default protocol settings.
    if (column == Column::Participant) {
        r.max_query_condition_filters = 0;
        DDS_RtpsReliableReaderProtocol_t &rr = qos->protocol.rtps_reliable_reader;
        // With both response delays at zero, the reader answers a heartbeat without waiting.
        rr.min_heartbeat_response_delay = {0, 0};
        rr.max_heartbeat_response_delay = {0, 0};
        // Durations are seconds and nanoseconds, so this is 62.5 milliseconds, while the nack
        // period below is 5 seconds.
        rr.heartbeat_suppression_duration = {0, 62500000};
        rr.nack_period = {5, 0};
        rr.receive_window_size = 256;
        rr.round_trip_time = {0, 0};
        rr.app_ack_period = {5, 0};
        rr.min_app_ack_response_keep_duration = {0, 0};
        rr.samples_per_app_ack = 1;
    }
}

// Adds the property without logging; each caller reports a failure in its own words.
bool isolated(DDS_DataReaderQos *qos) {
    return DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.data_reader.is_isolated", "true",
                                                    DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
}

// Clears both entity flags on the channel readers. With meta_entity false,
// DDS_Builtin_fixedObjectIdI returns 0 whatever rtps_object_id holds, so the id is left to the
// library.
void channelEndpoint(DDS_DataReaderQos *qos) {
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
    qos->protocol.meta_entity = DDS_BOOLEAN_FALSE;
}

// Reliable, transient local and one sample deep, so a reader that matches late can still get the
// latest state of each request. False means that a property could not be added, and the QoS is
// then only partly filled.
bool serviceRequestReader(DDS_DataReaderQos *qos, const DDS_DomainParticipantQos &p) {
    qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos->history.depth = 1;
    // Buffers for fragmented samples are allocated as needed, so memory is not set aside in
    // advance for the largest sample.
    qos->reader_resource_limits.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_TRUE;
    // This and the zero purge delay below work together: a disposed instance is purged at once and
    // no minimum state is kept for it, so finished requests do not pile up.
    qos->reader_resource_limits.keep_minimum_state_for_instances = DDS_BOOLEAN_FALSE;
    qos->reader_data_lifecycle.autopurge_disposed_instances_delay = {0, 0};
    // The whole protocol block is taken from the participant's discovery settings, so any change
    // to single fields of it belongs after this line.
    qos->protocol.rtps_reliable_reader = p.discovery_config.service_request_reader;
    channelEndpoint(qos);
    // Holds the description of the first step that failed. The else-if chain skips the second
    // property once the first has failed, so one cause is logged, followed by the line naming the
    // QoS that could not be built.
    const char *failed = nullptr;
    if (DDS_PropertyQosPolicyHelper_add_property(
            &qos->property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "512",
            DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        failed = "memory manager fast pool, pool buffer max size property";
    } else if (!isolated(qos)) {
        failed = "data reader is_isolated property";
    }
    if (failed != nullptr) {
        DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_CREATION_FAILURE_s, failed);
        DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_GET_FAILURE_s, "service request datareader qos");
        return false;
    }
    return true;
}

// Serves the type lookup request and reply readers and the instance state reader. Their QoS is
// identical; typeLookup only chooses the wording of the error.
bool requestReplyReader(DDS_DataReaderQos *qos, bool typeLookup) {
    // Volatile, because a request or reply sent before the reader matched is of no use to it.
    // Keeping all history with unlimited samples means unread messages are not replaced by newer
    // ones; 32 is just the starting allocation, not a bound.
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    qos->resource_limits.initial_samples = 32;
    channelEndpoint(qos);
    if (!isolated(qos)) {
        DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_FAILED_TO_ADD_TEMPLATE,
                                 "'dds.data_reader.is_isolated' property to data reader QoS");
        if (typeLookup) {
            DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                                     "type lookup service request/reply data reader qos");
        } else {
            DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_GET_FAILURE_s, "instance state datareader qos");
        }
        return false;
    }
    return true;
}

// Best effort and volatile: a lost message is not repaired by the protocol and earlier ones are
// not replayed. It starts with room for a single sample, instance and writer and grows from there.
bool statelessMessageReader(DDS_DataReaderQos *qos) {
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
    qos->resource_limits.max_instances = DDS_LENGTH_UNLIMITED;
    qos->resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
    qos->resource_limits.initial_samples = 1;
    qos->resource_limits.initial_instances = 1;
    DDS_DataReaderResourceLimitsQosPolicy &r = qos->reader_resource_limits;
    // The overall sample limits above are unlimited, so this is what bounds the queue: with 10
    // remote writers, at most 10 of their samples are held.
    r.max_samples_per_remote_writer = 1;
    r.initial_remote_writers = 1;
    r.initial_remote_writers_per_instance = 1;
    r.initial_infos = 1;
    r.initial_outstanding_reads = 1;
    // Only one read or take may have its loan outstanding at a time, so a loan must be returned
    // before the next one is requested.
    r.max_outstanding_reads = 1;
    r.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_TRUE;
    r.initial_remote_virtual_writers = 1;
    r.initial_remote_virtual_writers_per_instance = 1;
    channelEndpoint(qos);
    if (!isolated(qos)) {
        DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_CREATION_FAILURE_s, "data reader is_isolated property");
        DDS_ChannelLog_exception(kReaderMethod, OVX_LOG_GET_FAILURE_s, "participant stateless message datareader qos");
        return false;
    }
    return true;
}

// Chooses the settings by topic name on top of the defaults already in qos. A name matching none
// of the tests keeps those defaults and still succeeds, whereas the writer function below refuses
// unknown names.
bool profile(DDS_DataReaderQos *qos, const DDS_DomainParticipantQos &p, const char *topicName) {
    auto is = [topicName](const char *name) { return std::strcmp(topicName, name) == 0; };
    if (is(DDS_PARTICIPANT_TOPIC_NAME) || is(DDS_PUBLICATION_TOPIC_NAME) || is(DDS_SUBSCRIPTION_TOPIC_NAME)) {
        const Column column = is(DDS_PARTICIPANT_TOPIC_NAME)   ? Column::Participant
                              : is(DDS_PUBLICATION_TOPIC_NAME) ? Column::Publication
                                                               : Column::Subscription;
        discoveryReader(qos, p, column);
        return addLimits(qos, p.resource_limits, column);
    }
    // The topic reader gets its single property but skips discoveryReader, so its reliability,
    // history and limits remain the defaults.
    if (is(DDS_TOPIC_TOPIC_NAME)) {
        return addLimits(qos, p.resource_limits, Column::Topic);
    }
    if (is(DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        return serviceRequestReader(qos, p);
    }
    if (is(DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME) || is(DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME)) {
        return requestReplyReader(qos, true);
    }
    if (is(DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME)) {
        return statelessMessageReader(qos);
    }
    if (is(DDS_INSTANCE_STATE_TOPIC_NAME)) {
        return requestReplyReader(qos, false);
    }
    return true;
}

// Makes XCDR the only entry by replacing the sequence contents with a one-element array. The
// method name is a parameter because the reader and writer paths share this step.
bool onlyXcdr(DDS_DataRepresentationQosPolicy *representation, const char *method) {
    const DDS_DataRepresentationId_t xcdr = DDS_XCDR_DATA_REPRESENTATION;
    if (!DDS_DataRepresentationIdSeq_from_array(&representation->value, &xcdr, 1)) {
        DDS_ChannelLog_exception(method, kSetRepresentationXcdr, "");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Converts the result of the name test to the C API's boolean constants.
DDS_C_API DDS_Boolean DDS_Builtin_is_builtin_topicI(const char *topic_name) {
    return DDS_Topic_is_builtin_topic_nameI(topic_name) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Builds the QoS in layers: library defaults, then the profile for the topic, which may take
// values from the participant's QoS, then the data representation. On false, qos may already hold
// some of these layers and must not be used to create a reader.
DDS_C_API DDS_Boolean DDS_Builtin_getDefaultCacheDataReaderQos(DDS_DataReaderQos *qos,
                                                               DDS_DomainParticipant *participant,
                                                               const char *topic_name) {
    // When several arguments are null, the log names the first one in parameter order.
    if (qos == nullptr || participant == nullptr || topic_name == nullptr) {
        DDS_ChannelLog_exception(kReaderMethod, DDS_LOG_BAD_PARAMETER_s,
                                 qos == nullptr           ? "qos"
                                 : participant == nullptr ? "participant"
                                                          : "topic_name");
        return DDS_BOOLEAN_FALSE;
    }
    // This must come before the profile, which sets only the fields where a builtin reader
    // differs; loading the defaults later would overwrite them.
    if (DDS_DataReaderQos_get_defaultI(qos) != DDS_RETCODE_OK) {
        DDS_ChannelLog_exception(kReaderMethod, DDS_LOG_GET_FAILURE_s, "default data reader QoS");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipantQos p;
    // The participant QoS must be initialized before get_qos fills it and finalized once
    // afterwards. Failures from here on are therefore carried in ok; an early return would skip
    // the finalize and leak what the QoS holds.
    DDS_DomainParticipantQos_initialize(&p);
    bool ok = DDS_DomainParticipant_get_qos(participant, &p) == DDS_RETCODE_OK;
    if (!ok) {
        DDS_ChannelLog_exception(kReaderMethod, DDS_LOG_GET_FAILURE_s, "participant QoS");
    } else {
        // The representation is set only if the profile succeeded, and each helper has logged its
        // own failure, so nothing more is logged here.
        ok = profile(qos, p, topic_name) && onlyXcdr(&qos->representation, kReaderMethod);
    }
    DDS_DomainParticipantQos_finalize(&p);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Writer counterpart of the reader function. It needs no participant because no value here depends
// on participant QoS. The secure flag matters only for the service request topic; the instance
// state writers are told apart by name instead.
DDS_C_API DDS_Boolean DDS_Builtin_get_default_datawriter_qosI(DDS_DataWriterQos *qos, const char *topic_name,
                                                              DDS_Boolean secure) {
    if (qos == nullptr || topic_name == nullptr) {
        DDS_ChannelLog_exception(kWriterMethod, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "topic_name");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DataWriterQos_get_defaultI(qos) != DDS_RETCODE_OK) {
        DDS_ChannelLog_exception(kWriterMethod, DDS_LOG_GET_FAILURE_s, "default data writer QoS");
        return DDS_BOOLEAN_FALSE;
    }
    auto is = [topic_name](const char *name) { return std::strcmp(topic_name, name) == 0; };
    if (is(DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos->history.depth = 1;
        // The object id feeds the form built by DDS_Builtin_fixedObjectIdI. For kind 0x02 and a
        // vendor-specific entity, 0x200 gives 0x00020042 and the secure 0xff0200 gives 0xff020042,
        // so the plain and secure writers have distinct ids.
        qos->protocol.rtps_object_id = secure ? 0xff0200u : 0x200u;
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    } else if (is(DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME)) {
        qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        // One slot is enough, as a best-effort volatile writer keeps nothing for later repair or
        // late readers.
        qos->resource_limits.max_samples = 1;
        qos->resource_limits.max_instances = 1;
        qos->resource_limits.max_samples_per_instance = 1;
        qos->resource_limits.initial_samples = 1;
        qos->resource_limits.initial_instances = 1;
        // Not vendor-specific, so the builtin bits 0xC0 apply: with kind 0x03 the full id is
        // 0x000201C3.
        qos->protocol.rtps_object_id = 0x201u;
        // The heartbeat count may not exceed max_samples, so it has to come down to 1 together
        // with it.
        qos->protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
        qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
        qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    } else if (is(DDS_INSTANCE_STATE_RESPONSE_WRITER_NAME) || is(DDS_INSTANCE_STATE_RESPONSE_SECURE_WRITER_NAME)) {
        // Both response writers keep the default reliability, durability and history; only the
        // meta flag is set, and no object id is assigned in this branch.
        qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    } else {
        // By now qos already holds the defaults, so callers must go by the returned value and not
        // by whether qos was filled.
        DDS_ChannelLog_exception(kWriterMethod, OVX_LOG_ANY_FAILURE_s, "unexpected builtin topic name");
        return DDS_BOOLEAN_FALSE;
    }
    return onlyXcdr(&qos->representation, kWriterMethod) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The same operation with the participant first and a return code as result. Every failure,
// including a null argument, becomes DDS_RETCODE_ERROR; the log tells them apart.
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_builtin_datareader_qosI(DDS_DomainParticipant *self,
                                                                                     DDS_DataReaderQos *qos,
                                                                                     const char *topic_name) {
    return DDS_Builtin_getDefaultCacheDataReaderQos(qos, self, topic_name) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

}  // extern "C"
