// The bridge to the core participant: the QoS translated into the core
// participant's property and back, the core participant's creation and
// shutdown, and the receive ports of the participant index.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/Thread.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/entity/Condition.h"
#include "dds_c/dds_c_string.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/sequence/OctetSeq.h"
#include "src/infrastructure/value/Duration.h"
#include "src/infrastructure/value/ReturnCode.h"

using ddsparticipant::kSubmodule;

namespace {

// Rows in several helpers log under this one name, so a failure in them shows up in the log as a
// failure of the translation they belong to.
constexpr const char *kTranslate = "DDS_DomainParticipantPresentation_translate_qos";
constexpr const char *kInitialize = "DDS_DomainParticipantPresentation_initialize";
// Size in bytes of the stack buffers that initialize and get_qos lend to a property for its
// partition text. Such a buffer must live at least as long as the property that points at it.
constexpr int kPartitionBufferSize = 256;

// A count times factor; a negative count (unlimited) stays as it is, and a
// product that does not fit in 32 bits becomes unlimited.
DDS_Long times(DDS_Long v, std::int64_t factor) {
    if (v < 0) {
        return v;
    }
    // The count is widened to 64 bits before it is multiplied, so the test against INT32_MAX sees
    // the true product. For example 1073741824 times 2 is 2147483648, one more than fits, and
    // gives -1, while 32 times 4 gives 128.
    const std::int64_t product = static_cast<std::int64_t>(v) * factor;
    return product > INT32_MAX ? -1 : static_cast<DDS_Long>(product);
}

// Scales the three counts independently, so one of them can become unlimited while the others stay
// finite. With factor 4, the settings {16, 32, -1} become {64, 128, -1}; with factor 1 the
// settings are simply converted to the core's type.
PRESAllocationSettings scaled(const DDS_AllocationSettings_t &a, std::int64_t factor) {
    return PRESAllocationSettings{times(a.initial_count, factor), times(a.max_count, factor),
                                  times(a.incremental_count, factor)};
}

// Two counts added; unlimited when either is, or when the sum does not fit.
DDS_Long sumOrUnlimited(DDS_Long a, DDS_Long b) {
    // Added in 64 bits so that the overflow test below is meaningful: 2000000000 plus 500000000 is
    // 2500000000, above INT32_MAX, and yields -1. A negative operand also gives -1, even when the
    // plain sum would be positive, as with -1 and 32.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return a < 0 || b < 0 || sum > INT32_MAX ? -1 : static_cast<DDS_Long>(sum);
}

// Mask, priority and stack size pass unchanged, while the list of CPUs becomes a bitmap in the
// core's form. fromThread is the reverse and must be changed along with this one, or get_qos would
// report thread settings that differ from those applied.
void toThread(PRESThreadProperty *out, const DDS_ThreadSettings_t &in) {
    out->mask = in.mask;
    out->priority = in.priority;
    out->stack_size = in.stack_size;
    DDS_ThreadSettings_cpuListToBitmap(&out->cpu_bitmap, &in);
}

// Used by get_qos for the event and receive threads. The bitmap is expanded back into a CPU list
// inside the caller's settings.
void fromThread(DDS_ThreadSettings_t *out, const PRESThreadProperty &in) {
    out->mask = in.mask;
    out->priority = in.priority;
    out->stack_size = in.stack_size;
    DDS_ThreadSettings_CpuListFromBitmap(&in.cpu_bitmap, out);
}

// Logs and returns false in one expression, so a row can end with a single return statement when a
// step fails.
bool translateFail(const OVXLogMessageTemplate &message, const char *what) {
    DDSLog_exception(kSubmodule, kTranslate, message, what);
    return false;
}

// Who the participant is on the wire and what it announces of itself.
void translateIdentity(PRESParticipantProperty *p, const DDS_DomainParticipantQos *qos) {
    // The property points at the QoS's own octets instead of copying them, so the QoS must outlive
    // the use of the property, and nothing here may free this pointer through the property. The
    // const_cast is needed because the core's field is not const. Without a contiguous buffer,
    // length and maximum become 0 so that no count goes with a null pointer.
    p->userData.buffer = const_cast<DDS_Octet *>(DDS_OctetSeq_get_contiguous_buffer(&qos->user_data.value));
    p->userData.length = p->userData.buffer != nullptr ? DDS_OctetSeq_get_length(&qos->user_data.value) : 0;
    p->userData.maximum = p->userData.buffer != nullptr ? DDS_OctetSeq_get_maximum(&qos->user_data.value) : 0;
    p->autoenableCreatedEntities = qos->entity_factory.autoenable_created_entities ? 1 : 0;
    // These three ids are provisional. When the rows have succeeded, translate_qos overwrites them
    // with the ids of the participant's GUID; the automatic id kind below stays as the QoS gives
    // it.
    p->rtpsHostId = qos->wire_protocol.rtps_host_id;
    p->rtpsAppId = qos->wire_protocol.rtps_app_id;
    p->rtpsInstanceId = qos->wire_protocol.rtps_instance_id;
    p->rtpsAutoIdKind = static_cast<DDS_Long>(qos->wire_protocol.rtps_auto_id_kind);
    // The two CRC switches turn on only for exactly DDS_BOOLEAN_TRUE, unlike the auto-enable flag
    // above, which takes any nonzero value as on.
    p->computeCrc = qos->wire_protocol.compute_crc == DDS_BOOLEAN_TRUE;
    p->checkCrc = qos->wire_protocol.check_crc == DDS_BOOLEAN_TRUE;
}

// The core's tables and pools, sized from the resource limits (several
// core records stand for more than one of the entities a limit counts).
void translateResourceLimits(PRESParticipantProperty *p, const DDS_DomainParticipantResourceLimitsQosPolicy &r) {
    const DDS_AllocationSettings_t &wr = r.matching_writer_reader_pair_allocation;
    const DDS_AllocationSettings_t &rw = r.matching_reader_writer_pair_allocation;
    // One core table holds the pairs of both directions, so the two limits are added field by
    // field: 32 writer-reader pairs and 32 reader-writer pairs give an initial 64. If either
    // direction is unlimited, the sum is too. get_qos halves the growth and bucket sums again,
    // which restores the original numbers only when both directions were equal.
    p->matchingPairTable = PRESTableSizing{
        sumOrUnlimited(wr.initial_count, rw.initial_count), sumOrUnlimited(wr.max_count, rw.max_count),
        sumOrUnlimited(wr.incremental_count, rw.incremental_count),
        sumOrUnlimited(r.matching_writer_reader_pair_hash_buckets, r.matching_reader_writer_pair_hash_buckets)};
    // Three starting sizes derive from the one participant count: an initial count of 64 gives
    // 128, 256 and 1024. An unlimited count stays negative in each of them.
    const DDS_Long remoteInitial = r.remote_participant_allocation.initial_count;
    p->remoteParticipantInitialSizes[0] = times(remoteInitial, 2);
    p->remoteParticipantInitialSizes[1] = times(remoteInitial, 4);
    p->remoteParticipantInitialSizes[2] = times(remoteInitial, 16);
    // The factor 2 is undone by the halving in get_qos; change both together, or a QoS that is
    // read back would no longer match the one that was set.
    p->outstandingAsynchronousSampleAllocation = scaled(r.outstanding_asynchronous_sample_allocation, 2);
    p->localWriterAllocation = scaled(r.local_writer_allocation, 4);
    p->localPublisherAllocation = scaled(r.local_publisher_allocation, 1);
    p->flowControllerAllocation = scaled(r.flow_controller_allocation, 1);
    // The factor 5 for a writer-reader pair appears again in the per-pair sample sizing below, and
    // the two have to stay in step.
    p->matchingWriterReaderPairAllocation = scaled(wr, 5);
    const DDS_AllocationSettings_t &out = r.outstanding_asynchronous_sample_allocation;
    // Sizes the samples for the largest possible number of pair records. With at most 32 pairs the
    // factor is 160, so an initial count of 64 becomes 10240. When the pair maximum is zero or
    // unlimited there is no usable factor, so the plain initial count is kept, and the maximum and
    // the growth become unlimited.
    p->outstandingSamplesPerMatchingPair = wr.max_count <= 0 ? PRESAllocationSettings{out.initial_count, -1, -1}
                                                             : scaled(out, static_cast<std::int64_t>(wr.max_count) * 5);
    // Remote writers and readers share one table, so it starts with the larger of the two initial
    // counts: 64 writers and 32 readers give 64.
    const DDS_Long remoteEndpoints = r.remote_writer_allocation.initial_count > r.remote_reader_allocation.initial_count
                                         ? r.remote_writer_allocation.initial_count
                                         : r.remote_reader_allocation.initial_count;
    // The table has no upper bound here, whatever maxima the writer and reader limits give; its
    // maximum and growth are fixed at -1. The bucket count is likewise the larger of the two, so
    // the smaller one cannot be recovered by get_qos.
    p->remoteEndpointTable =
        PRESTableSizing{remoteEndpoints, -1, -1,
                        r.remote_writer_hash_buckets > r.remote_reader_hash_buckets ? r.remote_writer_hash_buckets
                                                                                    : r.remote_reader_hash_buckets};
    p->flowControllerHashBuckets = r.flow_controller_hash_buckets;
    p->localTopicAllocation = scaled(r.local_topic_allocation, 1);
    p->localTopicHashBuckets = r.local_topic_hash_buckets;
    p->topicDataMaxLength = r.topic_data_max_length;
    p->remoteParticipantAllocation = scaled(r.remote_participant_allocation, 1);
    p->remoteParticipantHashBuckets = r.remote_participant_hash_buckets;
    // One unsigned comparison catches two cases. A negative count turns into a huge unsigned
    // number, and 715827883 is the first count whose triple exceeds 32 signed bits; both give -1.
    // The largest count that is still multiplied, 715827882, gives 2147483646.
    auto tripled = [](DDS_Long v) { return static_cast<DDS_UnsignedLong>(v) >= 715827883u ? -1 : v * 3; };
    // Three records stand for each remote participant, so 64 participants give 192 initial
    // records. The growth is the constant 2 and does not follow the QoS, while the bucket count is
    // not tripled.
    p->remoteParticipantRecordTable =
        PRESTableSizing{tripled(r.remote_participant_allocation.initial_count),
                        tripled(r.remote_participant_allocation.max_count), 2, r.remote_participant_hash_buckets};
    p->ignoredEntityAllocation = scaled(r.ignored_entity_allocation, 1);
    p->ignoredEntityHashBuckets = r.ignored_entity_hash_buckets;
    p->contentFilteredTopicAllocation = scaled(r.content_filtered_topic_allocation, 1);
    p->contentFilteredTopicHashBuckets = r.content_filtered_topic_hash_buckets;
    p->contentFilterAllocation = scaled(r.content_filter_allocation, 1);
    p->contentFilterHashBuckets = r.content_filter_hash_buckets;
    p->participantUserDataMaxLength = r.participant_user_data_max_length;
    p->typeCodeMaxSerializedLength = r.type_code_max_serialized_length;
    p->typeObjectMaxSerializedLength = r.type_object_max_serialized_length;
    p->typeObjectMaxDeserializedLength = r.type_object_max_deserialized_length;
    p->contentfilterPropertyMaxLength = r.contentfilter_property_max_length;
    p->channelSeqMaxLength = r.channel_seq_max_length;
    p->channelFilterExpressionMaxLength = r.channel_filter_expression_max_length;
    p->participantPropertyListMaxLength = r.participant_property_list_max_length;
    p->participantPropertyStringMaxLength = r.participant_property_string_max_length;
    p->transportInfoListMaxLength = r.transport_info_list_max_length;
    // The unsigned limit is stored in a signed field; get_qos casts it back the other way.
    p->shmemRefTransferModeMaxSegments = static_cast<DDS_Long>(r.shmem_ref_transfer_mode_max_segments);
    p->maxPartitionCumulativeCharacters = r.max_partition_cumulative_characters;
    p->defaultPartitionMatchesAll = r.default_partition_matches_all;
    p->allowNoPartitions = r.allow_no_partitions;
    // A threshold above the maximum size would have no use, so it is lowered to that maximum: a
    // threshold of 10000 with a maximum of 8192 becomes 8192. A maximum of -1 means there is no
    // limit and leaves the threshold alone.
    auto threshold = [](DDS_Long max, DDS_Long t) { return max == -1 ? t : (t < max ? t : max); };
    p->serializedTypeObjectDynamicAllocationThreshold =
        threshold(r.type_object_max_serialized_length, r.serialized_type_object_dynamic_allocation_threshold);
    p->deserializedTypeObjectDynamicAllocationThreshold =
        threshold(r.type_object_max_deserialized_length, r.deserialized_type_object_dynamic_allocation_threshold);
    // A kind other than these two is not an error: the property keeps the kind it came with, which
    // is the default at creation or the core's present value on a later change. get_qos applies
    // the same filter on the way back.
    if (r.ignored_entity_replacement_kind == DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT ||
        r.ignored_entity_replacement_kind == DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT) {
        p->ignoredEntityReplacementKind = static_cast<DDS_Long>(r.ignored_entity_replacement_kind);
    }
}

// The event and receive threads, how they receive, and the periods of
// liveliness and clean-up.
bool translateThreads(PRESParticipantProperty *p, const DDS_DomainParticipantQos *qos) {
    // Both thread groups follow the same pattern: settings, initial count and maximum from the
    // QoS, and a growth fixed at -1, which has no QoS counterpart here.
    toThread(&p->eventThreads.thread, qos->event.thread);
    p->eventThreads.initialCount = qos->event.initial_count;
    p->eventThreads.maxCount = qos->event.max_count;
    p->eventThreads.growth = -1;
    toThread(&p->receiveThreads.thread, qos->receiver_pool.thread);
    p->receiveThreads.initialCount = qos->receiver_pool.initial_receive_threads;
    p->receiveThreads.maxCount = qos->receiver_pool.max_receive_threads;
    p->receiveThreads.growth = -1;
    p->receiveBufferSize = qos->receiver_pool.buffer_size;
    p->receiveBufferAlignment = qos->receiver_pool.buffer_alignment;
    // The core's flag is the opposite of the QoS field: the bit is set when timestamps are off.
    // Only this one bit is touched, because the property may already carry other receive flags,
    // from the default or from the existing core participant.
    if (qos->receiver_pool.is_timestamp_enabled) {
        p->receiveFlags &= ~PRES_PARTICIPANT_RECEIVE_FLAG_NO_TIMESTAMP;
    } else {
        p->receiveFlags |= PRES_PARTICIPANT_RECEIVE_FLAG_NO_TIMESTAMP;
    }
    static const char *const kBinding = "dds.participant.receiver_pool.enable_resource_binding";
    // Binding is on unless the property list says otherwise, so an absent property ends up setting
    // the flag below. A value that cannot be read as a Boolean fails the whole translation instead
    // of falling back to the default.
    DDS_Boolean binding = DDS_BOOLEAN_TRUE;
    if (DDS_PropertyQosPolicyHelper_lookup_boolean_property(&qos->property, &binding, kBinding, DDS_BOOLEAN_TRUE) ==
        DDS_RETCODE_ERROR) {
        DDSLog_exception(kSubmodule, kTranslate, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Invalid property \"%s\" value.\n",
                         kBinding);
        return false;
    }
    // The bit is set or cleared explicitly, since the property may still hold the value of an
    // earlier translation.
    if (binding) {
        p->receiveFlags |= PRES_PARTICIPANT_RECEIVE_FLAG_RESOURCE_BINDING;
    } else {
        p->receiveFlags &= ~PRES_PARTICIPANT_RECEIVE_FLAG_RESOURCE_BINDING;
    }
    DDS_Duration_to_ntp_time(&qos->database.shutdown_cleanup_period, &p->shutdownCleanupPeriod);
    DDS_Duration_to_ntp_time(&qos->discovery_config.participant_liveliness_lease_duration,
                             &p->participantLivelinessLeaseDuration);
    // The core knows only a yes or no here. Kind 0 becomes true and any other kind becomes false,
    // which get_qos reports as kind 1.
    p->purgeRemoteParticipantOnLivelinessLoss = qos->discovery_config.remote_participant_purge_kind == 0;
    DDS_Duration_to_ntp_time(&qos->discovery_config.max_liveliness_loss_detection_period,
                             &p->maxLivelinessLossDetectionPeriod);
    p->enabledBuiltinChannels = qos->discovery_config.enabled_builtin_channels;
    return true;
}

// The room the core reserves for the application's object in each of its
// records.
bool translateUserObjects(PRESParticipantProperty *p, const DDS_DomainParticipantQos *qos) {
    // One row of the conversion: where the result goes, the QoS setting, the size of the object
    // that is stored ahead of the application's room, and the name to log when the setting is
    // rejected.
    struct Setting {
        PRESUserObjectSize *out;
        const DDS_UserObjectSettings_t *in;
        std::size_t base;
        const char *name;
    };
    const DDS_UserObjectQosPolicy &u = qos->user_object;
    // The participant's record must hold the whole DDS_DomainParticipantImpl, while the other
    // three hold a DDS_Entity. If one of these records comes to hold a larger type, its base size
    // has to change here too, or the core would reserve too little room.
    const Setting settings[] = {
        {&p->userObject.participant, &u.participant_user_object, sizeof(DDS_DomainParticipantImpl),
         "dst->participantUserObjectSize"},
        {&p->userObject.topic, &u.topic_user_object, sizeof(DDS_Entity), "dst->topicUserObjectSize"},
        {&p->userObject.content_filtered_topic, &u.content_filtered_topic_user_object, sizeof(DDS_Entity),
         "dst->contentFilteredTopicUserObjectSize"},
        {&p->userObject.flow_controller, &u.flow_controller_user_object, sizeof(DDS_Entity),
         "dst->flowControllerUserObjectSize"},
    };
    // Stops at the first setting that is rejected. Results already written for earlier rows stay
    // in the property, which is harmless because the caller drops a property whose translation
    // failed.
    for (const Setting &s : settings) {
        std::int64_t size = 0;
        std::int64_t alignment = 0;
        if (!DDS_UserObjectSettings_to_core_sizeI(s.in, s.base, &size, &alignment)) {
            // Two messages are logged: this one names the setting at fault, the next one tells
            // that the user object QoS as a whole was refused.
            DDSLog_exception(kSubmodule, "DDS_UserObjectQosPolicy_to_participant_property", OVX_LOG_UNEXPECTED_VALUE_sd,
                             s.name, -1);
            return translateFail(DDS_LOG_SET_FAILURE_s, "UserObject Qos could not be converted");
        }
        *s.out = PRESUserObjectSize{static_cast<DDS_Long>(size), static_cast<DDS_Long>(alignment)};
    }
    return true;
}

// Partitions, properties (and the domain tag among them), names, service,
// type support and whether security is loaded.
bool translateNamesAndProperties(PRESParticipantProperty *p, const DDS_DomainParticipantQos *qos) {
    // This view borrows the property's own buffer and its capacity, so the converted names land
    // directly in p->partition. The caller must therefore have given the property a partition
    // buffer before the translation starts.
    PRESPartitionQosPolicy partition{};
    partition.buffer = p->partition;
    partition.capacity = p->partitionBufferSize;
    if (DDS_PartitionQosPolicy_to_presentation_policy(&qos->partition, &partition) != DDS_RETCODE_OK) {
        return translateFail(DDS_LOG_SET_FAILURE_s, "partition cannot be converted");
    }
    // Fills the property list that DDS_DomainParticipantPresentation_release_property later frees.
    // From this step on, a failure has something to release, which is why translate_qos calls that
    // function whenever a row fails.
    if (DDS_PropertySeq_to_presentation_sequence(&qos->property.value, &p->properties) != 0) {
        return translateFail(DDS_LOG_SET_FAILURE_s, "Property QoS could not be parsed");
    }
    // Cleared first, so that a tag from an earlier property does not survive when the new QoS has
    // none.
    p->domainTag = nullptr;
    for (DDS_Long i = 0; i < p->properties.length; ++i) {
        const PRESProperty &e = p->properties.elements[i];
        // An entry without a value, or with an empty one, counts as no tag. The loop does not stop
        // at a match, so if the name occurs twice the last nonempty value wins.
        if (e.name != nullptr && std::strcmp(e.name, "dds.domain_participant.domain_tag") == 0 && e.value != nullptr &&
            e.value[0] != '\0') {
            // The tag is a borrowed pointer taken from the list entry, not a copy, so it must not
            // be used once the property list has been released.
            p->domainTag = e.value;
        }
    }
    // Both names are borrowed from the QoS as well. Releasing the property leaves them alone, and
    // they are valid only as long as the QoS strings are.
    p->entityName.name = qos->participant_name.name;
    p->entityName.role_name = qos->participant_name.role_name;
    if (DDS_ServiceQosPolicy_to_presentation_service_kind(&qos->service, &p->serviceKind) != DDS_RETCODE_OK) {
        return translateFail(DDS_LOG_COPY_FAILURE_s, "Service QoS Policy");
    }
    p->typeSupportPluginData = qos->type_support.plugin_data;
    // An unknown padding kind is logged but does not fail the translation; the property keeps the
    // kind it already had. This differs from the service kind above, where a failed conversion
    // ends the row.
    const DDS_Long padding = static_cast<DDS_Long>(qos->type_support.cdr_padding_kind);
    if (padding >= 0 && padding <= 2) {
        p->cdrPaddingKind = padding;
    } else {
        DDSLog_exception(kSubmodule, kTranslate, OVX_LOG_INVALID_s, "cdr_padding_kind (unknown kind)");
    }
    // The mere presence of the property turns this on. Its value is not looked at here, so an
    // empty value counts as well.
    p->securityEnabled =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, "com.ovx.serv.load_plugin") != nullptr;
    // The core's flag is again the opposite of the QoS: a mask that contains the user unicast bit
    // gives false, a mask without it gives true. Since the other bits do not reach the property
    // here, the full mask is cached separately by cache_irreversible_qos.
    p->userUnicastPortNotReserved =
        (qos->wire_protocol.rtps_reserved_port_mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) == 0;
    return true;
}

// The rows of the translation, first failure first.
bool translateRows(PRESParticipantProperty *p, const DDS_DomainParticipantQos *qos) {
    // The first two rows cannot fail. The remaining three are chained with &&, so a failing row
    // keeps the later ones from running.
    translateIdentity(p, qos);
    translateResourceLimits(p, qos->resource_limits);
    return translateThreads(p, qos) && translateUserObjects(p, qos) && translateNamesAndProperties(p, qos);
}

// A decimal integer property: 1 absent, 0 present and parsed, -1 not a number.
int parseLong(const DDS_PropertyQosPolicy *policy, const char *name, long *value) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    // A property that exists without a value is treated like one that is missing. In both cases
    // *value is not written, so a default that the caller stored beforehand stays in force.
    if (p == nullptr || p->value == nullptr) {
        return 1;
    }
    char *end = nullptr;
    // strtol reports overflow through errno and does not reset it on success, so an old error
    // would otherwise make a good number look bad.
    errno = 0;
    *value = std::strtol(p->value, &end, 10);
    // Three cases are refused: no digits at all ("abc"), text left after the number ("12x"), and a
    // number too large for a long. Range checks beyond that are left to the callers.
    return end == p->value || *end != '\0' || errno != 0 ? -1 : 0;
}

}  // namespace

// Computes how many bytes a core record must reserve for a base object followed by the
// application's own object. The base is first rounded up to the requested alignment, then the
// application's size is added. False means that the setting is negative or that the total does not
// fit in an int; size and alignment may be used only after a true result.
bool DDS_UserObjectSettings_to_core_sizeI(const DDS_UserObjectSettings_t *setting, std::size_t base, std::int64_t *size,
                                          std::int64_t *alignment) {
    if (setting->size < 0 || setting->alignment < 0) {
        return false;
    }
    // With no application object, the record holds the base alone at alignment 8, and the
    // requested alignment plays no part.
    if (setting->size == 0) {
        *size = static_cast<std::int64_t>(base);
        *alignment = 8;
        return true;
    }
    // An alignment of 0 means none was asked for; it becomes 1, which avoids a division by zero
    // below and leaves the base size unrounded.
    const std::int64_t align = setting->alignment > 0 ? setting->alignment : 1;
    // Rounds up to the next multiple. For a base of 100 and an alignment of 16, (100 + 15) / 16 is
    // 7 and the result is 112; an application size of 24 then gives a total of 136. The reported
    // alignment does not go below 8.
    const std::int64_t rounded = (static_cast<std::int64_t>(base) + align - 1) / align * align;
    *size = rounded + setting->size;
    *alignment = setting->alignment > 8 ? setting->alignment : 8;
    // The caller narrows the result to 32 bits, so a total above INT_MAX has to be refused rather
    // than cut off.
    return *size <= INT_MAX;
}

// Turns a QoS into a complete core property, both for a new participant and for a change on an
// existing one. It returns 0 on success, when the caller owns the property list and must release
// it, and 1 on failure. The property must come with a partition buffer, and it borrows pointers
// from qos, which has to stay alive while the property is in use.
DDS_Long DDS_DomainParticipantPresentation_translate_qos(DDS_DomainParticipantPresentation *self,
                                                         PRESParticipantProperty *property,
                                                         const DDS_DomainParticipantQos *qos, const MIGRtpsGuid *guid,
                                                         REDAWorker *worker) {
    // With an existing core participant, its current property is the starting point, so fields
    // that no row writes, such as the locator reachability lease, keep their present value. During
    // initialize the participant is still null and the caller's defaults serve as the base.
    if (self->participant != nullptr && !PRESParticipant_getProperty(self->participant, property, worker)) {
        DDSLog_exception(kSubmodule, kTranslate, OVX_LOG_GET_FAILURE_s, "PRESParticipant property");
        return 1;
    }
    // A failed row fails the translation: the core keeps what it had.
    if (!translateRows(property, qos)) {
        // The property list may already have been built when a later step of the last row fails,
        // so it is released before returning.
        DDS_DomainParticipantPresentation_release_property(property);
        return 1;
    }
    // Must come after the rows: translateIdentity stored the ids of the wire protocol QoS, and the
    // GUID the participant really has takes their place here.
    property->rtpsHostId = guid->hostId;
    property->rtpsAppId = guid->appId;
    property->rtpsInstanceId = guid->instanceId;
    property->domainId = self->domain_id;
    // The event, receive and asynchronous threads get the same suffix. A fixed number of bytes is
    // copied, so each of the three buffers must hold at least kThreadParticipantIdSize bytes.
    for (char *suffix :
         {property->eventThreadNameSuffix, property->receiveThreadNameSuffix, property->asynchronousThreadNameSuffix}) {
        std::memcpy(suffix, self->thread_participant_id, kThreadParticipantIdSize);
    }
    static const char *const kTimeout = "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout";
    long timeout = 0;
    const int parsed = parseLong(&qos->property, kTimeout, &timeout);
    // Both ends of the range are allowed: 0 and 60 pass, 61 and -1 fail, and so does text that is
    // not a number. An absent property gives 1 from parseLong and passes.
    if (parsed < 0 || (parsed == 0 && (timeout < 0 || timeout > 60))) {
        DDSLog_exception(kSubmodule, kTranslate, DDS_LOG_INCONSISTENT_PROPERTY_sss, "Domain Participant", kTimeout,
                         "expected integer within [0-60] range");
        // By now the rows have succeeded and the list exists, so this late failure has to release
        // it as well.
        DDS_DomainParticipantPresentation_release_property(property);
        return 1;
    }
    // Without the property, the timeout already in the structure stays, be it the default or the
    // core's current one.
    if (parsed == 0) {
        property->asynchronousPublisherThreadDestructionTimeout = static_cast<DDS_Long>(timeout);
    }
    return 0;
}

// Frees the array of the property list and nothing else: the user data, the names and the
// partition text belong to others. The list is then reset so that it no longer refers to freed
// memory, but a domain tag that was set still points at an old entry and must not be read
// afterwards.
void DDS_DomainParticipantPresentation_release_property(PRESParticipantProperty *property) {
    OVXOsapiHeap_freeArray(property->properties.elements);
    property->properties = PRESSequenceProperty{};
}

// Keeps the parts of the QoS that the core property does not carry in a form that can be turned
// back, so that get_qos can later answer from self. The sequences in self must have been
// initialized before. Returns 0, or 1 at the first copy that fails; copies made until then stay in
// self and are released by finalize.
DDS_Long DDS_DomainParticipantPresentation_cache_irreversible_qos(DDS_DomainParticipantPresentation *self,
                                                                  const DDS_DomainParticipantQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantPresentation_cache_irreversible_qos";
    if (DDS_TransportUnicastSettingsSeq_copy(&self->default_unicast, &qos->default_unicast.value) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "default_unicast");
        return 1;
    }
    if (DDS_TransportMulticastMappingSeq_copy(&self->multicast_mapping, &qos->multicast_mapping.value) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "multicast_mapping");
        return 1;
    }
    if (DDS_DiscoveryQosPolicy_copy(&self->discovery_qos, &qos->discovery) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "discovery");
        return 1;
    }
    // Plain values, stored once the copies that can fail are done. get_qos hands them back
    // unchanged.
    self->rtps_well_known_ports = qos->wire_protocol.rtps_well_known_ports;
    self->rtps_reserved_port_mask = qos->wire_protocol.rtps_reserved_port_mask;
    return 0;
}

namespace {

// The time-based logging that is not a plain duration: the exclusive-area
// threshold, set on the calling worker with its tracked level, and the
// tracked ports, duplicated into the property. False (logged) when the
// ports cannot be duplicated.
bool readTimeBasedLogging(PRESParticipantProperty *property, const DDS_PropertyQosPolicy *properties,
                          REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantPresentation_setTimeBasedLoggingConfiguration";
    static const char *const kEaTimeout = "dds.participant.logging.time_based_logging.ea.timeout";
    static const char *const kTrackedPorts =
        "dds.participant.logging.time_based_logging.process_received_message.tracked_ports";
    const DDS_Property_t *ea = DDS_PropertyQosPolicyHelper_lookup_property(properties, kEaTimeout);
    DDS_Duration_t timeout{};
    // The threshold is applied only if the property is there, has a value and parses as a
    // duration. Otherwise the worker keeps its settings and no error is raised.
    if (ea != nullptr && ea->value != nullptr && PRESSequenceProperty_parseDurationString(ea->value, &timeout) == 1) {
        long level = 10;
        // A tracked level that does not read keeps the default.
        parseLong(properties, "dds.participant.logging.time_based_logging.ea.tracked_level", &level);
        // An infinite timeout is passed on as 0. Otherwise seconds and nanoseconds are joined in
        // 64 bits: 2 s and 500000000 ns give 2500000000, which would not fit in 32 bits, hence the
        // cast before the multiplication.
        const std::int64_t nanoseconds =
            DDS_Duration_is_infiniteI(&timeout)
                ? 0
                : static_cast<std::int64_t>(timeout.sec) * 1000000000 + static_cast<std::int64_t>(timeout.nanosec);
        // This changes the calling worker, not the property, so it takes effect at once and is not
        // undone if the creation of the participant fails later.
        REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(REDAWorker_getEaTimeBasedLogging(worker),
                                                          static_cast<int>(level), nanoseconds);
    }
    const DDS_Property_t *ports = DDS_PropertyQosPolicyHelper_lookup_property(properties, kTrackedPorts);
    if (ports != nullptr && ports->value != nullptr) {
        // The property owns this copy, unlike the strings it borrows from the QoS.
        // releaseCreationProperty frees it, while the plain release_property does not.
        property->processReceivedMessageTrackedPorts = DDS_String_dup(ports->value);
        if (property->processReceivedMessageTrackedPorts == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, kTrackedPorts);
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "time-based logging configuration");
            return false;
        }
    }
    return true;
}

// The switches read only when the core participant is made: two Booleans and
// the time-based logging of sending, received-message processing and
// authentication. False (logged) for a value that does not read.
bool readCreationProperties(PRESParticipantProperty *property, const DDS_PropertyQosPolicy *properties,
                            REDAWorker *worker) {
    // Pairs a property name with the member that receives it, so another Boolean switch needs just
    // one more row in the table.
    struct Switch {
        const char *name;
        DDS_Long PRESParticipantProperty::*field;
    };
    const Switch switches[] = {
        {"dds.participant.use_45d_compatible_alignment_enforcement",
         &PRESParticipantProperty::use45dAlignmentEnforcement},
        {"dds.participant.discovery_config.log_discovery_mismatch", &PRESParticipantProperty::logDiscoveryMismatch},
    };
    for (const Switch &sw : switches) {
        DDS_Boolean value = DDS_BOOLEAN_FALSE;
        const DDS_ReturnCode_t rc =
            DDS_PropertyQosPolicyHelper_lookup_boolean_property(properties, &value, sw.name, DDS_BOOLEAN_FALSE);
        // An unreadable value ends the creation, while any result other than an error or OK leaves
        // the field as the property defaults have it.
        if (rc == DDS_RETCODE_ERROR) {
            DDSLog_exception(kSubmodule, kInitialize, OVX_LOG_INVALID_s, sw.name);
            return false;
        }
        if (rc == DDS_RETCODE_OK) {
            property->*sw.field = value ? 1 : 0;
        }
    }
    // The same table technique for durations. Unlike the Booleans, a bad value here does not stop
    // the creation.
    struct Timeout {
        const char *name;
        DDS_Duration_t PRESParticipantProperty::*field;
    };
    const Timeout timeouts[] = {
        {"dds.participant.logging.time_based_logging.send.timeout",
         &PRESParticipantProperty::sendTimeBasedLoggingTimeout},
        {"dds.participant.logging.time_based_logging.process_received_message.timeout",
         &PRESParticipantProperty::processReceivedMessageTimeBasedLoggingTimeout},
        {"dds.participant.logging.time_based_logging.authentication.timeout",
         &PRESParticipantProperty::authenticationTimeBasedLoggingTimeout},
    };
    for (const Timeout &t : timeouts) {
        const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(properties, t.name);
        DDS_Duration_t value{};
        // A duration that does not parse is ignored.
        if (p != nullptr && p->value != nullptr && PRESSequenceProperty_parseDurationString(p->value, &value) == 1) {
            property->*t.field = value;
        }
    }
    // Comes last, so that an invalid Boolean switch above returns before the worker's logging
    // settings are changed.
    return readTimeBasedLogging(property, properties, worker);
}

// Frees what the creation switches put into the property besides what
// DDS_DomainParticipantPresentation_release_property frees.
void releaseCreationProperty(PRESParticipantProperty *property) {
    DDS_DomainParticipantPresentation_release_property(property);
    DDS_String_free(property->processReceivedMessageTrackedPorts);
    // Cleared after the free so that the property does not keep a pointer to released memory.
    property->processReceivedMessageTrackedPorts = nullptr;
}

}  // namespace

// Sets up self and creates the core participant. The QoS is translated into a temporary property,
// the creation-only switches are added, PRESParticipant_new builds the core from the result, and
// the values for get_qos are cached. Returns 0 on success and 1 on failure. The property is
// released on either outcome; a failure after its allocation also takes down whatever part of the
// core exists.
DDS_Long DDS_DomainParticipantPresentation_initialize(
    DDS_DomainParticipantPresentation *self, DDS_DomainId_t domainId, const DDS_DomainParticipantQos *qos,
    const MIGRtpsGuid *guid, const char *threadParticipantId, DDS_Boolean participantIdGiven,
    const PRESParticipantListener *listener, DDS_StatusMask mask, DDS_DomainParticipantDatabase *database,
    DDS_DomainParticipantConcurrency *concurrency, OVXClock *internalClock, OVXClock *externalClock,
    OVXNetioConfigurator *configurator, REDAWorkerFactory *workers, const PRESThreadListener *threadListener,
    const PRESParticipantFinalizerTable *finalizers, OVXOsapiThreadFactory *threadFactory, REDAWorker *worker) {
    *self = DDS_DomainParticipantPresentation{};
    self->domain_id = domainId;
    // Copies a fixed number of bytes, so the caller's text must be at least
    // kThreadParticipantIdSize bytes long. translate_qos passes it on to the thread name suffixes.
    std::memcpy(self->thread_participant_id, threadParticipantId, kThreadParticipantIdSize);
    self->participant_id_given = participantIdGiven ? 1 : 0;
    self->netio_configurator = configurator;
    self->max_announced_locator_list_size = 16;
    // These three are initialized before the core is created because finalize releases them on the
    // failure path, even when cache_irreversible_qos has never filled them.
    DDS_TransportUnicastSettingsSeq_initialize(&self->default_unicast);
    DDS_TransportMulticastMappingSeq_initialize(&self->multicast_mapping);
    DDS_DiscoveryQosPolicy_initialize(&self->discovery_qos);
    for (PRESEntryPort *port : {&self->metatraffic_multicast_entryport, &self->default_multicast_entryport}) {
        *port = PRESEntryPort{nullptr, -1};
    }
    static const char *const kMaxLocators = "dds.domain_participant.max_announced_locator_list_size";
    // The default of 16 is also the upper limit. An absent property leaves it untouched, since
    // parseLong then does not write the variable.
    long maxLocators = 16;
    const int parsed = parseLong(&qos->property, kMaxLocators, &maxLocators);
    // Refuses text that is not a number as well as negative numbers; 0 is accepted.
    if (parsed < 0 || (parsed == 0 && maxLocators < 0)) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kInitialize,
                           "%s: the value of the property '%s' is not valid", kInitialize, kMaxLocators);
        return 1;
    }
    // Together with the check above this allows 0 to 16: 16 passes and 17 is refused. A separate
    // message tells the user about the limit.
    if (parsed == 0 && maxLocators > 16) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kInitialize,
                           "%s: the value of the property '%s' cannot exceed %d", kInitialize, kMaxLocators, 16);
        return 1;
    }
    self->max_announced_locator_list_size = static_cast<DDS_Long>(maxLocators);
    // From here on there is no early return, so the free near the end of the function is reached
    // on success and on failure alike.
    auto *property = OVXOsapiHeap_allocateStructure<PRESParticipantProperty>("struct PRESParticipantProperty");
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, kInitialize, OVX_LOG_CREATION_FAILURE_s, "participant property");
        return 1;
    }
    *property = PRES_PARTICIPANT_PROPERTY_DEFAULT;
    // The buffer lies in this function's frame and so outlives the property, which is freed before
    // the return. It has to be attached before the translation, because
    // translateNamesAndProperties writes the partition names into it.
    char partition[kPartitionBufferSize];
    PRESParticipantProperty_setPartitionBuffer(property, partition, kPartitionBufferSize);
    // An infinite lease has its own constant in the core, and self remembers that reachability is
    // disabled. A finite lease is just converted. This is set here and not in the rows, so
    // translate_qos leaves the lease alone on later QoS changes.
    if (DDS_Duration_is_infiniteI(&qos->discovery_config.locator_reachability_lease_duration)) {
        property->locatorReachabilityLeaseDuration = OVX_NTP_TIME_INFINITE;
        self->locator_reachability_disabled = 1;
    } else {
        DDS_Duration_to_ntp_time(&qos->discovery_config.locator_reachability_lease_duration,
                                 &property->locatorReachabilityLeaseDuration);
    }
    // Starts as a failure; only the innermost branch, reached when each step has succeeded, sets
    // it to 0.
    DDS_Long result = 1;
    // No release in this branch: translate_qos has already released the list when it reports a
    // failure.
    if (DDS_DomainParticipantPresentation_translate_qos(self, property, qos, guid, worker) != 0) {
        DDSLog_exception(kSubmodule, kInitialize, DDS_LOG_SET_FAILURE_s, "QoS");
    } else if (!readCreationProperties(property, &qos->property, worker)) {
        DDSLog_exception(kSubmodule, kInitialize, DDS_LOG_SET_FAILURE_s, "QoS");
        // The translation has succeeded at this point, so its property list has to be freed
        // although no core participant was made.
        releaseCreationProperty(property);
    } else {
        // Taken from a single bit of the plugin mask and read only at creation; translate_qos does
        // not touch this field.
        property->spdp2Enabled = (qos->discovery_config.builtin_discovery_plugins & 0x10u) != 0;
        static const char *const kSerialization = "dds.participant.directed_write_serialization_kind";
        long serialization = 0;
        const int kind = parseLong(&qos->property, kSerialization, &serialization);
        // A number outside 0 to 2 prevents the creation, because kind is 0 just when a number was
        // read. An absent or unreadable value is not refused and selects 0 below.
        if (kind == 0 && (serialization < 0 || serialization > 2)) {
            DDSLog_exception(kSubmodule, kInitialize, OVX_LOG_INVALID_s, kSerialization);
        } else {
            property->directedWriteSerializationKind = kind == 0 ? static_cast<DDS_Long>(serialization) : 0;
            // Once this returns a participant, self owns it. If a later step fails, it must be
            // shut down and deleted through the two calls at the end of this function.
            self->participant = PRESParticipant_new(
                guid, configurator, workers, database->active_database, internalClock, externalClock,
                concurrency->table_ea, concurrency->record_ea, concurrency->remote_ea, threadListener, finalizers,
                property, listener, DDS_StatusMask_get_presentation_maskI(mask), nullptr, threadFactory, threadFactory,
                threadFactory, worker);
            if (self->participant == nullptr) {
                DDSLog_exception(kSubmodule, kInitialize, OVX_LOG_CREATION_FAILURE_s, "participant core");
            } else if (DDS_DomainParticipantPresentation_cache_irreversible_qos(self, qos) != 0) {
                DDSLog_exception(kSubmodule, kInitialize, DDS_LOG_SET_FAILURE_s, "QoS");
            } else {
                result = 0;
            }
        }
        // Released on success too: the property only carries the settings into the creation, and
        // self keeps no pointer to it.
        releaseCreationProperty(property);
    }
    OVXOsapiHeap_freeStructure(property);
    if (result != 0) {
        // The core has to be shut down before it is deleted, so the order of these two matters.
        // Both accept a self without a core participant; finalize then still releases the cached
        // sequences. Their return codes are not used, as the result is already a failure.
        DDS_DomainParticipantPresentation_prefinalize(self, worker);
        DDS_DomainParticipantPresentation_finalize(self, worker);
    }
    return result;
}

// Reads the core's current property and maps it back into a QoS, then adds the values cached in
// self. It is not an exact inverse: limits that were merged come back as an even split or a shared
// value, and fields that are not read back keep what qos held before. qos must therefore be
// initialized already. Returns 0, or 1 on failure, when qos may be partly overwritten.
DDS_Long DDS_DomainParticipantPresentation_get_qos(DDS_DomainParticipantPresentation *self,
                                                   DDS_DomainParticipant *participant, DDS_DomainParticipantQos *qos,
                                                   REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantPresentation_get_qos";
    auto *property = OVXOsapiHeap_allocateStructure<PRESParticipantProperty>("struct PRESParticipantProperty");
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant property");
        return 1;
    }
    *property = PRES_PARTICIPANT_PROPERTY_DEFAULT;
    DDS_Long result = 1;
    char partition[kPartitionBufferSize];
    // The name buffers are lent to the property so that the core has somewhere to write the two
    // names. They end with this function, which is why the names are duplicated into the QoS
    // further down.
    char name[PRES_ENTITY_NAME_MAX_LENGTH];
    char roleName[PRES_ENTITY_NAME_MAX_LENGTH];
    property->entityName = PRESEntityNameQosPolicy{name, roleName};
    PRESParticipantProperty_setPartitionBuffer(property, partition, kPartitionBufferSize);
    // The user data and the property list also need room before the core fills them in; it is
    // sized from the limits stored in the participant.
    if (DDS_UserDataQosPolicy_setup_presentation_policyI(&qos->user_data, &property->userData,
                                                         participant->limits.participant_user_data_max_length) !=
            DDS_RETCODE_OK ||
        DDS_PropertySeq_setup_presentation_qosI(&property->properties,
                                                participant->limits.participant_property_list_max_length,
                                                participant->limits.participant_property_string_max_length) != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "DDS_DomainParticipantQos");
    }
    if (!PRESParticipant_getProperty(self->participant, property, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "QoS");
    } else {
        DDS_DomainParticipantResourceLimitsQosPolicy &r = qos->resource_limits;
        DDS_OctetSeq_from_presentation_sequenceI(&qos->user_data.value, &property->userData);
        qos->entity_factory.autoenable_created_entities = property->autoenableCreatedEntities ? 1 : 0;
        qos->wire_protocol.rtps_host_id = property->rtpsHostId;
        qos->wire_protocol.rtps_app_id = property->rtpsAppId;
        qos->wire_protocol.rtps_instance_id = property->rtpsInstanceId;
        qos->wire_protocol.rtps_auto_id_kind = static_cast<DDS_WireProtocolQosPolicyAutoKind>(property->rtpsAutoIdKind);
        qos->wire_protocol.compute_crc = property->computeCrc ? 1 : 0;
        qos->wire_protocol.check_crc = property->checkCrc ? 1 : 0;
        // Reverses the sum made by translateResourceLimits. A growth of 32 plus 32 was stored as
        // 64 and gives 32 for each direction again, while 10 plus 30 comes back as 20 and 20. A
        // negative value must not be halved, since -1 / 2 is 0 and unlimited would turn into none.
        // The initial and maximum counts of the pairs are not read back.
        const DDS_Long incremental = property->matchingPairTable.incremental;
        r.matching_writer_reader_pair_allocation.incremental_count = incremental < 0 ? -1 : incremental / 2;
        r.matching_reader_writer_pair_allocation.incremental_count = incremental < 0 ? -1 : incremental / 2;
        r.matching_writer_reader_pair_hash_buckets = property->matchingPairTable.hashBuckets / 2;
        r.matching_reader_writer_pair_hash_buckets = property->matchingPairTable.hashBuckets / 2;
        const PRESAllocationSettings &out = property->outstandingAsynchronousSampleAllocation;
        // Undoes the factor 2 of the translation, so 128 gives 64. Maximum and growth are checked
        // for a negative value first, so that unlimited stays -1.
        r.outstanding_asynchronous_sample_allocation = DDS_AllocationSettings_t{
            out.initial / 2, out.max < 0 ? -1 : out.max / 2, out.incremental < 0 ? -1 : out.incremental / 2};
        r.flow_controller_allocation =
            DDS_AllocationSettings_t{property->flowControllerAllocation.initial, property->flowControllerAllocation.max,
                                     property->flowControllerAllocation.incremental};
        // The writers' and readers' limits share one core table, so both get the same numbers:
        // bucket counts that were set to 16 and 32 both come back as 32.
        r.remote_writer_allocation.incremental_count = property->remoteEndpointTable.incremental;
        r.remote_reader_allocation.incremental_count = property->remoteEndpointTable.incremental;
        r.remote_writer_hash_buckets = property->remoteEndpointTable.hashBuckets;
        r.remote_reader_hash_buckets = property->remoteEndpointTable.hashBuckets;
        r.local_topic_allocation =
            DDS_AllocationSettings_t{property->localTopicAllocation.initial, property->localTopicAllocation.max,
                                     property->localTopicAllocation.incremental};
        r.local_topic_hash_buckets = property->localTopicHashBuckets;
        r.topic_data_max_length = property->topicDataMaxLength;
        r.remote_participant_allocation = DDS_AllocationSettings_t{property->remoteParticipantAllocation.initial,
                                                                   property->remoteParticipantAllocation.max,
                                                                   property->remoteParticipantAllocation.incremental};
        r.remote_participant_hash_buckets = property->remoteParticipantHashBuckets;
        r.participant_user_data_max_length = property->participantUserDataMaxLength;
        r.type_code_max_serialized_length = property->typeCodeMaxSerializedLength;
        r.type_object_max_serialized_length = property->typeObjectMaxSerializedLength;
        r.type_object_max_deserialized_length = property->typeObjectMaxDeserializedLength;
        // The two thresholds come back as they were after the translation, thus possibly lowered
        // to the maximum size, not as the application first gave them.
        r.serialized_type_object_dynamic_allocation_threshold =
            property->serializedTypeObjectDynamicAllocationThreshold;
        r.deserialized_type_object_dynamic_allocation_threshold =
            property->deserializedTypeObjectDynamicAllocationThreshold;
        r.ignored_entity_allocation =
            DDS_AllocationSettings_t{property->ignoredEntityAllocation.initial, property->ignoredEntityAllocation.max,
                                     property->ignoredEntityAllocation.incremental};
        r.ignored_entity_hash_buckets = property->ignoredEntityHashBuckets;
        r.content_filtered_topic_hash_buckets = property->contentFilteredTopicHashBuckets;
        r.content_filter_hash_buckets = property->contentFilterHashBuckets;
        r.contentfilter_property_max_length = property->contentfilterPropertyMaxLength;
        r.channel_seq_max_length = property->channelSeqMaxLength;
        r.channel_filter_expression_max_length = property->channelFilterExpressionMaxLength;
        r.participant_property_list_max_length = property->participantPropertyListMaxLength;
        r.participant_property_string_max_length = property->participantPropertyStringMaxLength;
        r.transport_info_list_max_length = property->transportInfoListMaxLength;
        // A kind unknown to the QoS is not copied, and qos keeps the one it has.
        if (property->ignoredEntityReplacementKind == DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT ||
            property->ignoredEntityReplacementKind == DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT) {
            r.ignored_entity_replacement_kind =
                static_cast<DDS_IgnoredEntityReplacementKind>(property->ignoredEntityReplacementKind);
        }
        r.shmem_ref_transfer_mode_max_segments =
            static_cast<DDS_UnsignedLong>(property->shmemRefTransferModeMaxSegments);
        r.max_partition_cumulative_characters = property->maxPartitionCumulativeCharacters;
        r.default_partition_matches_all = property->defaultPartitionMatchesAll ? 1 : 0;
        r.allow_no_partitions = property->allowNoPartitions ? 1 : 0;
        fromThread(&qos->event.thread, property->eventThreads.thread);
        qos->event.initial_count = property->eventThreads.initialCount;
        qos->event.max_count = property->eventThreads.maxCount;
        fromThread(&qos->receiver_pool.thread, property->receiveThreads.thread);
        qos->receiver_pool.initial_receive_threads = property->receiveThreads.initialCount;
        qos->receiver_pool.max_receive_threads = property->receiveThreads.maxCount;
        // Turns the inverted bit back: a cleared bit means that timestamps are enabled.
        qos->receiver_pool.is_timestamp_enabled =
            (property->receiveFlags & PRES_PARTICIPANT_RECEIVE_FLAG_NO_TIMESTAMP) == 0 ? 1 : 0;
        qos->receiver_pool.buffer_size = property->receiveBufferSize;
        qos->receiver_pool.buffer_alignment = property->receiveBufferAlignment;
        DDS_Duration_from_ntp_time(&qos->database.shutdown_cleanup_period, &property->shutdownCleanupPeriod);
        DDS_Duration_from_ntp_time(&qos->discovery_config.participant_liveliness_lease_duration,
                                   &property->participantLivelinessLeaseDuration);
        // The counterpart of the comparison in translateThreads: true gives kind 0, false gives
        // kind 1.
        qos->discovery_config.remote_participant_purge_kind =
            static_cast<DDS_RemoteParticipantPurgeKind>(property->purgeRemoteParticipantOnLivelinessLoss ? 0 : 1);
        DDS_Duration_from_ntp_time(&qos->discovery_config.max_liveliness_loss_detection_period,
                                   &property->maxLivelinessLossDetectionPeriod);
        qos->discovery_config.enabled_builtin_channels = property->enabledBuiltinChannels;
        DDS_PropertySeq_from_presentation_sequence(&qos->property.value, &property->properties);
        // Handles the participant's name and role name alike: slot is the string owned by the QoS,
        // text the one the core delivered.
        for (auto [slot, text] :
             {std::pair<char **, const char *>{&qos->participant_name.name, property->entityName.name},
              {&qos->participant_name.role_name, property->entityName.role_name}}) {
            // The core's empty string and a null pointer both mean that there is no name, which
            // the QoS expresses as null.
            if (text == nullptr || text[0] == '\0') {
                DDS_String_free(*slot);
                *slot = nullptr;
            } else if (*slot == nullptr || std::strcmp(*slot, text) != 0) {
                // Reached only if the text differs or the slot was empty. An equal string stays
                // where it is, which saves an allocation and keeps the existing pointer valid.
                DDS_String_free(*slot);
                *slot = DDS_String_dup(text);
            }
        }
        DDS_ServiceQosPolicy_from_presentation_service_kind(&qos->service, property->serviceKind);
        qos->type_support.plugin_data = property->typeSupportPluginData;
        qos->type_support.cdr_padding_kind = static_cast<DDS_CdrPaddingKind>(property->cdrPaddingKind);
        // The core keeps the partitions as one text separated by commas, so "A,B" becomes two
        // names. An empty text is passed as null.
        DDS_StringSeq_from_delimited_string(
            &qos->partition.name,
            property->partition != nullptr && property->partition[0] != '\0' ? property->partition : nullptr, ',');
        // These values are not taken from the core property but from the copies that
        // cache_irreversible_qos stored in self during initialize.
        if (DDS_TransportUnicastSettingsSeq_copy(&qos->default_unicast.value, &self->default_unicast) == nullptr ||
            DDS_TransportMulticastMappingSeq_copy(&qos->multicast_mapping.value, &self->multicast_mapping) == nullptr ||
            DDS_DiscoveryQosPolicy_copy(&qos->discovery, &self->discovery_qos) == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "discovery");
        } else {
            qos->wire_protocol.rtps_well_known_ports = self->rtps_well_known_ports;
            qos->wire_protocol.rtps_reserved_port_mask = self->rtps_reserved_port_mask;
            // Set only after the last copy, so a caller that sees 0 has a completely filled QoS.
            result = 0;
        }
    }
    // Frees the list array whether or not the core could be read. The name and partition buffers
    // are local and need no release.
    OVXOsapiHeap_freeArray(reinterpret_cast<char *>(property->properties.elements));
    OVXOsapiHeap_freeStructure(property);
    return result;
}

// Wakes the core ahead of its shutdown without changing self. With no core participant there is
// nothing to wake, and the call succeeds.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_wakeup(DDS_DomainParticipantPresentation *self, REDAWorker *worker) {
    if (self == nullptr || self->participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    return PRESParticipant_preShutdownWakeup(self->participant, worker) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// First of the two steps that end the participant: it shuts the core down but leaves
// self->participant set, because finalize still needs it for the deletion. Calling it without a
// core participant is allowed and succeeds.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_prefinalize(DDS_DomainParticipantPresentation *self,
                                                               REDAWorker *worker) {
    if (self == nullptr || self->participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The built-in channels are disabled while the core participant is still running, before its
    // shutdown begins.
    DDS_BuiltinService_getI()->disableChannels(self->participant);
    std::uint32_t reason = 0;
    if (!PRESParticipant_shutdown(self->participant, &reason, worker)) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantPresentation_prefinalize", OVX_LOG_DESTRUCTION_FAILURE_s,
                         "participant core");
        // The core explains a refusal through its own reason code, which is mapped here to the DDS
        // return code the caller expects.
        return ddsparticipant::coreReason(reason);
    }
    return DDS_RETCODE_OK;
}

// Second step, after prefinalize: deletes the core participant, releases the cached QoS values and
// resets self. Without a core participant it still does the last two, which the failure path of
// initialize relies on.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_finalize(DDS_DomainParticipantPresentation *self,
                                                            REDAWorker *worker) {
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (self->participant != nullptr) {
        std::uint32_t reason = 0;
        if (!PRESParticipant_delete(self->participant, &reason, worker)) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantPresentation_finalize", OVX_LOG_DESTRUCTION_FAILURE_s,
                             "participant core");
            // Returns before anything in self is released, so after a failed deletion the pointer
            // and the cached values are still in place.
            return ddsparticipant::coreReason(reason);
        }
    }
    // Released after the core participant is gone. The reset that follows also clears the
    // participant pointer, so a later wakeup or prefinalize on this object does nothing and
    // reports success.
    DDS_TransportUnicastSettingsSeq_finalize(&self->default_unicast);
    DDS_DiscoveryQosPolicy_finalize(&self->discovery_qos);
    DDS_TransportMulticastMappingSeq_finalize(&self->multicast_mapping);
    *self = DDS_DomainParticipantPresentation{};
    return DDS_RETCODE_OK;
}
