// The rules of a usable writer QoS, as a table of rules the first broken one
// of which decides. They read the participant the writer belongs to and the
// topic it is for, not only the value, so they live apart from the value's
// own operations.
#include "src/publication/DataWriterQos.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/qos/QosRuleTable.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/runtime/Arguments.h"

namespace {

using Qos = DDS_DataWriterQos;

// Judges whether a writer can be used with a given QoS and logs the reason when it cannot.
// DDS_DataWriterQos_is_consistentI gathers the QoS, the participant, the topic and a few derived
// facts into one WriterCheck and runs kPolicyRules over it. It then reads the participant's
// property validation action, which kPropertyAndLaterRules depends on, and runs that second table
// only if the first one passed. The rules leave the QoS unchanged, so their order decides only
// which problem is reported. Two of them merely warn and accept the value.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// Used as a whole mask: both bits must be set in enabled_builtin_channels, so 0x1 or 0x2 alone
// does not count as enabled.
constexpr DDS_UnsignedLong kServiceRequestChannel = 0x3;
// The presence of this property marks the writer as having a durable history; the rules here do
// not read its value.
constexpr const char *kDurableHistoryDsn = "dds.data_writer.history.odbc_plugin.builtin.dsn";
constexpr const char *kCheckMethod = "DDS_DataWriterQos_is_consistentI";
constexpr DDS_Long kWriterEntityKind = DDS_PROPERTY_ENTITY_KIND_DATA_WRITER;
// In seconds: 365 days of 86400 seconds make 31536000. It bounds the publication period in
// periodConsistent.
constexpr DDS_Long kOneYear = 31536000;
constexpr DDS_UnsignedLong kNanosecPerSec = 1000000000u;
constexpr DDS_Long kMaxOwnershipStrength = 1000000;
constexpr DDS_Long kMaxDispatchSamplesPerPeriod = 100000000;
// The test against it is >=, so a name of 255 characters passes and one of 256 is refused, which
// leaves room for the terminating null.
constexpr std::size_t kMaxFilterNameLength = 256;
constexpr const char *kRetiredPoolProperty = "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size";

// A message naming a policy is written as a policy's own check writes it
// (under the infrastructure submodule); the rules that are the writer's
// alone write under its own.
constexpr ddsqos::QosRuleLog kPolicyLog{DDS_SUBMODULE_MASK_INFRASTRUCTURE, kCheckMethod};
constexpr ddsqos::QosRuleLog kWriterLog{kSubmodule, kCheckMethod};

// What the rules read: the writer's QoS, the participant and topic it is
// for, and the facts several rules share.
struct WriterCheck {
    // The references and pointers are borrowed from the caller for one check, so a WriterCheck
    // must not outlive it. The entry point fills the struct by position: a member moved here must
    // be moved in that initializer as well.
    const Qos &q;
    const DDS_DataWriterQosParticipantI &participant;
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits;
    // May be null when the caller has nothing to say about the object id, so it has to be tested
    // before it is read.
    const DDS_Boolean *objectIdAutomatic;
    // May be null, and each rule that reads it then falls back on an assumption of its own, such
    // as a keyed type or the default representations.
    const DDS_DataWriterQosTopicI *topic;
    bool serviceRequest;
    bool batching;
    bool flatData;
    bool durableHistory;
    DDS_Long channels;
    // The participant's property validation action, read between the two
    // tables of rules.
    DDS_Long validationAction;
};

using Rule = ddsqos::QosRule<WriterCheck>;

// A rule whose check has logged its reason already.
DDS_ReturnCode_t verdict(bool holds) { return holds ? DDS_RETCODE_OK : DDS_RETCODE_INCONSISTENT_POLICY; }

// The limit itself is allowed: with a limit of 10, the value 10 is inside while 11 and -1 are
// outside. A negative limit would put every value outside, so callers must deal with an unlimited
// setting before they ask.
bool outside(DDS_Long value, DDS_Long limit) { return value < 0 || value > limit; }

// A field's own message written before the policy's: holds, or logs text
// and answers false.
bool innerRule(bool holds, const char *text) {
    if (!holds) {
        kPolicyLog.inconsistent(text);
    }
    return holds;
}

bool hasProperty(const DDS_PropertyQosPolicy &property, const char *name) {
    // Only the lookup's pointer is tested, so a property with an empty value still counts as
    // present.
    return DDS_PropertyQosPolicyHelper_lookup_property(&property, name) != nullptr;
}

// The channels of a multi-channel writer against the participant's limits;
// the first broken rule is logged.
bool channelsConsistent(const DDS_MultiChannelQosPolicy &policy, const DDS_DataWriterQosParticipantI &participant) {
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits = participant.qos->resource_limits;
    const DDS_Long count = DDS_ChannelSettingsSeq_get_length(&policy.channels);
    const char *problem = nullptr;
    // The tests of the policy as a whole come first, and the loop below runs only while no problem
    // was found. multiChannelRule calls this only when there are channels, so a null filter name
    // does no harm to a writer without any.
    if (count > limits.channel_seq_max_length) {
        problem = "too many locators";
    } else if (policy.filter_name == nullptr) {
        problem = "filter name NULL";
    } else if (std::strlen(policy.filter_name) >= kMaxFilterNameLength) {
        problem = "filter name too long";
    }
    for (DDS_Long i = 0; problem == nullptr && i < count; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy.channels, i);
        // This test must stay ahead of the next two, which read through the pointers it checks. A
        // channel without a filter expression is refused, not taken to match everything.
        if (channel == nullptr || channel->filter_expression == nullptr) {
            problem = "bad structure";
        } else if (DDS_TransportMulticastSettingsSeq_get_length(&channel->multicast_settings) >
                   participant.max_locators_per_channel) {
            problem = "too many locators";
        } else if (static_cast<DDS_Long>(std::strlen(channel->filter_expression)) >
                   limits.channel_filter_expression_max_length) {
            problem = "filter expression too long";
        }
    }
    if (problem != nullptr) {
        // Logged under the name of the multi-channel policy's own check; multiChannelRule then
        // adds the line that names the policy.
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                                  "DDS_MultiChannelQosPolicy_is_consistentI", OVX_LOG_ANY_FAILURE_s, "%s", problem);
    }
    return problem == nullptr;
}

// A writer that requires subscriptions must be able to deliver every sample:
// every violation is logged before the answer.
bool requiredSubscriptionsConsistent(const Qos &qos) {
    static const char *const kTail =
        " because not all samples can be guaranteed to be delivered to the required DataReaders";
    // Holds one violation's text followed by the common tail. snprintf cuts anything beyond 511
    // characters, so a longer text is shortened and cannot overrun the buffer.
    char text[512];
    auto violated = [&](const char *what) {
        std::snprintf(text, sizeof text, "%s%s", what, kTail);
        kWriterLog.inconsistentPair("availability.enable_required_subscriptions", text);
        return false;
    };
    // Goes from true to false and is never set back, so a test that passes later does not hide an
    // earlier violation.
    bool ok = true;
    const DDS_Long depth = qos.durability.writer_depth;
    // With a history depth of 10, a writer_depth of 10 passes and one of 5 is a violation, since
    // the writer would then keep fewer samples for late readers than its history holds. The values
    // 0 and -1 are exempt.
    if (depth != 0 && depth != -1 && depth != qos.history.depth) {
        ok = violated(
            "durability.writer_depth. A DataWriter enabling required subscriptions cannot be used with a "
            "finite writer_depth");
    }
    // The remaining demands apply only when endpoint groups are listed. With an empty list, a best
    // effort or volatile writer may still have required subscriptions enabled.
    if (DDS_EndpointGroupSeq_get_length(&qos.availability.required_matched_endpoint_groups) == 0) {
        return ok;
    }
    if (qos.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        ok = violated(
            "reliability.kind. A DataWriter enabling required subscriptions cannot be used with best effort "
            "reliability kind");
    }
    if (qos.durability.kind == DDS_VOLATILE_DURABILITY_QOS) {
        ok = violated(
            "durability.kind. A DataWriter enabling required subscriptions cannot be used with volatile "
            "durability kind");
    }
    if (qos.history.kind != DDS_KEEP_ALL_HISTORY_QOS) {
        ok = violated(
            "history.kind. A DataWriter enabling required subscriptions cannot be used with KEEP_LAST history kind");
    }
    return ok;
}

bool periodConsistent(const DDS_Duration_t &period) {
    // Tested first because an infinite period is allowed although its fields would fail the range
    // tests below.
    if (ddsqos::isInfinite(period)) {
        return true;
    }
    // Exactly one year is the upper end: 31536000 seconds with 0 nanoseconds passes and with 1
    // nanosecond fails, while 31535999 seconds may carry up to 999999999. A period of zero passes
    // too.
    return period.sec >= 0 && period.sec <= kOneYear && period.nanosec < kNanosecPerSec &&
           (period.sec < kOneYear || period.nanosec == 0);
}

// ---- The rules, in the order they are checked

DDS_ReturnCode_t deadlineRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_DeadlineQosPolicy_is_consistentI(&in.q.deadline) != 0, "deadline");
}

DDS_ReturnCode_t livelinessRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_LivelinessQosPolicy_is_consistentI(&in.q.liveliness, DDS_BOOLEAN_TRUE) != 0,
                             "liveliness");
}

DDS_ReturnCode_t reliabilityRule(const WriterCheck &in) {
    const DDS_Boolean serviceRequest = in.serviceRequest ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return kPolicyLog.policy(DDS_ReliabilityQosPolicy_is_consistentI(&in.q.reliability, serviceRequest) != 0,
                             "reliability");
}

// Ordering each instance by source timestamps needs every sample's own
// timestamp in a batch, and batches written thread-safely.
DDS_ReturnCode_t destinationOrderRule(const WriterCheck &in) {
    const Qos &q = in.q;
    // Kind and scope must both match; a writer ordered by source timestamp with another scope is
    // not restricted by this rule.
    if (q.destination_order.kind != DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS ||
        q.destination_order.scope != DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS) {
        return DDS_RETCODE_OK;
    }
    // The timestamp resolution matters only to a batching writer, whereas thread_safe_write below
    // is tested whether batching is on or off.
    if (in.batching &&
        (q.batch.source_timestamp_resolution.sec != 0 || q.batch.source_timestamp_resolution.nanosec != 0)) {
        return kPolicyLog.inconsistent(
            "DataWriter with source timestamp destination order and instance scope can be "
            "used only with DDS_DURATION_ZERO source timestamp resolution in Batch Qos "
            "Policy");
    }
    if (!q.batch.thread_safe_write) {
        return kPolicyLog.inconsistent(
            "DataWriter with source timestamp destination order and instance scope has to "
            "be used with thread safe write set to true in Batch Qos Policy");
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t historyRule(const WriterCheck &in) {
    const Qos &q = in.q;
    if (!DDS_HistoryQosPolicy_is_consistentI(&q.history)) {
        return kPolicyLog.inconsistent("history");
    }
    // With KEEP_LAST and a history depth of 5, a writer_depth of 8 is refused because the history
    // could never hold that many samples per instance. Other history kinds skip the comparison.
    if (q.history.kind == DDS_KEEP_LAST_HISTORY_QOS && q.durability.writer_depth > q.history.depth) {
        DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICIES_WITH_VALUES_sdssd,
                         "When using KEEP_LAST, durability.writer_depth", q.durability.writer_depth,
                         "must be less than or equal to", "history.depth", q.history.depth);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // The call compares two policies that each may be valid alone, such as a history depth against
    // the samples allowed.
    return verdict(DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&q.resource_limits, &q.history) != 0);
}

DDS_ReturnCode_t durabilityRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_DurabilityQosPolicy_isConsistent(&in.q.durability) != 0, "durability");
}

// Without a topic the writer is taken to be keyed.
DDS_ReturnCode_t resourceLimitsRule(const WriterCheck &in) {
    const DDS_Boolean keyed = in.topic == nullptr || in.topic->keyed ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return kPolicyLog.policy(DDS_ResourceLimitsQosPolicy_is_consistentI(&in.q.resource_limits, keyed) != 0,
                             "resource_limits");
}

DDS_ReturnCode_t lifespanRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_LifespanQosPolicy_is_consistentI(&in.q.lifespan) != 0, "lifespan");
}

DDS_ReturnCode_t userDataRule(const WriterCheck &in) {
    // A length equal to the limit passes. The limit is the participant's, so the same writer QoS
    // may pass in one participant and fail in another.
    if (DDS_OctetSeq_get_length(&in.q.user_data.value) > in.limits.writer_user_data_max_length) {
        return kPolicyLog.inconsistentPair("user_data.value.length",
                                           "DomainParticipantQos.resource_limits.writer_user_data_max_length");
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t ownershipStrengthRule(const WriterCheck &in) {
    // innerRule is evaluated as the argument, so a strength out of range writes two messages,
    // first for the field "value" and then for the policy.
    return kPolicyLog.policy(
        innerRule(ddsqos::inRange(in.q.ownership_strength.value, 0, kMaxOwnershipStrength), "value"),
        "ownership_strength");
}

DDS_ReturnCode_t writerResourceLimitsRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&in.q.writer_resource_limits) != 0,
                             "writer_resource_limits");
}

// A reliable writer's watermarks count samples it keeps; a batching writer's
// heartbeats count batches (checked with the batch limits below).
DDS_ReturnCode_t reliableProtocolRule(const WriterCheck &in) {
    const Qos &q = in.q;
    const DDS_RtpsReliableWriterProtocol_t &rw = q.protocol.rtps_reliable_writer;
    const DDS_Long maxSamples = q.resource_limits.max_samples;
    // The settings of the reliable protocol are not judged for a best effort writer, so bad values
    // there stay unnoticed until the writer is made reliable.
    if (q.reliability.kind != DDS_RELIABLE_RELIABILITY_QOS) {
        return DDS_RETCODE_OK;
    }
    if (!DDS_RtpsReliableWriterProtocol_is_consistentI(&rw)) {
        return kPolicyLog.inconsistent("protocol");
    }
    // A negative max_samples means no limit, so there is nothing to compare with. Without this
    // return, outside would refuse every value below.
    if (maxSamples < 0) {
        return DDS_RETCODE_OK;
    }
    // With max_samples 100, a high watermark of 100 passes and one of 101 is refused: a writer
    // that can hold only 100 samples could never reach it.
    if (outside(rw.high_watermark, maxSamples)) {
        return kPolicyLog.inconsistentPair("protocol.rtps_reliable_writer.high_watermark",
                                           "resource_limits.max_samples");
    }
    // The same field is measured in different units. Without batching it is held against
    // max_samples here; with batching, batchHeartbeatsRule holds it against max_batches.
    if (!in.batching && outside(rw.heartbeats_per_max_samples, maxSamples)) {
        return kPolicyLog.inconsistentPair("protocol.rtps_reliable_writer.heartbeats_per_max_samples",
                                           "resource_limits.max_samples");
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t transportSelectionRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_TransportSelectionQosPolicy_is_consistentI(&in.q.transport_selection) != 0,
                             "transport_selection");
}

DDS_ReturnCode_t unicastRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_TransportUnicastQosPolicy_is_consistentI(&in.q.unicast) != 0, "unicast");
}

DDS_ReturnCode_t encapsulationRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_TransportEncapsulationQosPolicy_is_consistentI(&in.q.encapsulation) != 0,
                             "encapsulation");
}

DDS_ReturnCode_t publishModeRule(const WriterCheck &in) {
    // The participant's lookup goes along so that a flow controller named in the QoS can be sought
    // among the participant's own.
    return kPolicyLog.policy(
        DDS_PublishModeQosPolicy_is_consistentI(&in.q.publish_mode, in.participant.flow_controllers, nullptr) != 0,
        "publish_mode");
}

// The library's own meta writers carry properties beyond a user writer's
// limits.
DDS_ReturnCode_t propertyRule(const WriterCheck &in) {
    if (in.q.protocol.meta_entity) {
        return DDS_RETCODE_OK;
    }
    return kPolicyLog.policy(DDS_PropertyQosPolicy_is_consistentI(&in.q.property, kWriterEntityKind,
                                                                  in.limits.writer_property_list_max_length,
                                                                  in.limits.writer_property_string_max_length) != 0,
                             "property");
}

DDS_ReturnCode_t propertyNamesRule(const WriterCheck &in) {
    // Belongs in the second table, because validationAction holds the participant's choice only
    // once the entry point has parsed it. With the SKIP action the names are not examined at all.
    if (in.validationAction != DDS_PROPERTY_VALIDATION_ACTION_SKIP &&
        !DDS_PropertyQosPolicy_validate_property_names_per_entity(&in.q.property, kWriterEntityKind,
                                                                  in.validationAction)) {
        DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_PROPERTY, 0);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    return DDS_RETCODE_OK;
}

// A property that once sized the writer's sample pool is accepted but warned
// about: it no longer does anything.
DDS_ReturnCode_t retiredPropertyRule(const WriterCheck &in) {
    // The result is OK on both paths, so a configuration that still names the property keeps
    // working.
    if (hasProperty(in.q.property, kRetiredPoolProperty)) {
        DDSLog_messageParamString(OVX_LOG_BIT_WARN, kSubmodule, kCheckMethod, OVX_LOG_ANY_s,
                                  "the %s property is no longer supported and does not have any effect on "
                                  "DataWriter sample allocation.",
                                  kRetiredPoolProperty);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t dataTagsRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_DataTagQosPolicy_is_consistent(&in.q.data_tags, kWriterEntityKind,
                                                                in.limits.writer_data_tag_list_max_length,
                                                                in.limits.writer_data_tag_string_max_length) != 0,
                             "data tags");
}

DDS_ReturnCode_t batchRule(const WriterCheck &in) {
    // Batch settings are not judged while batching is off, so a bad value among them shows up only
    // when batch.enable is set.
    if (!in.batching) {
        return DDS_RETCODE_OK;
    }
    return kPolicyLog.policy(DDS_BatchQosPolicy_is_consistentI(&in.q.batch) != 0, "batch");
}

DDS_ReturnCode_t flatDataRule(const WriterCheck &in) {
    // A writer with both batching and a durable history is told about the batching only. flatData
    // is false without a topic, so a default QoS can pass here and still be refused for a topic
    // with a flat-data type.
    if (in.flatData && in.batching) {
        return kPolicyLog.inconsistent("batching not supported with FlatData language binding");
    }
    if (in.flatData && in.durableHistory) {
        return kPolicyLog.inconsistent("ODBC writer history not supported with FlatData language binding");
    }
    return DDS_RETCODE_OK;
}

// A durable history that keeps fewer samples than the writer's history must
// keep its state in memory and cannot wait for application acknowledgments.
DDS_ReturnCode_t durableWriterDepthRule(const WriterCheck &in) {
    const Qos &q = in.q;
    // Leaves when no shortened durable history is asked for. With a history depth of 10, a
    // writer_depth of 0, -1 or 10 returns here, while 4 goes on if the durable history property is
    // present.
    if (q.durability.writer_depth <= 0 || q.durability.writer_depth == q.history.depth || !in.durableHistory) {
        return DDS_RETCODE_OK;
    }
    // Both the starting value and the lookup's default are true, so a QoS that does not mention
    // the property passes and an explicit false is what gets refused.
    DDS_Boolean inMemory = DDS_BOOLEAN_TRUE;
    DDS_PropertyQosPolicyHelper_lookup_boolean_property(
        &q.property, &inMemory, "dds.data_writer.history.odbc_plugin.builtin.in_memory_state", DDS_BOOLEAN_TRUE);
    if (!inMemory) {
        return kPolicyLog.inconsistent(
            "ODBC writer history with in_memory_state set to false is not supported when "
            "DataWriter is configured with durability.writer_depth.");
    }
    if (q.reliability.acknowledgment_kind != DDS_PROTOCOL_ACKNOWLEDGMENT_MODE) {
        return kPolicyLog.inconsistent(
            "durability.writer_depth not supported with ODBC writer history and "
            "reliability.acknowledgment_kind set to APPLICATION_AUTO_ACKNOWLEDGMENT_MODE or "
            "APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE.");
    }
    return DDS_RETCODE_OK;
}

// A writer sending on channels needs an object id of the library's choice.
DDS_ReturnCode_t multiChannelRule(const WriterCheck &in) {
    // The limits are applied only when there are channels; a writer without any is not held to the
    // filter name rules.
    if (in.channels > 0 && !channelsConsistent(in.q.multi_channel, in.participant)) {
        return kPolicyLog.inconsistent("multi_channel");
    }
    // Needs a known flag, a flag that is false, an object id in the QoS and at least one channel.
    // The pointer is tested before it is read. setQosLocked passes true, so this refusal cannot
    // come from changing an existing writer.
    if (in.objectIdAutomatic != nullptr && in.q.protocol.rtps_object_id != 0 && !*in.objectIdAutomatic &&
        in.channels > 0) {
        return kPolicyLog.inconsistentPair("protocol.rtps_object_id", "multi_channel");
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t batchHeartbeatsRule(const WriterCheck &in) {
    // The batching counterpart of the test in reliableProtocolRule. With max_batches 10, a value
    // of 8 passes and 12 is refused; a negative max_batches is unlimited and skips the test. The
    // reliability kind is not consulted here.
    const DDS_Long maxBatches = in.q.writer_resource_limits.max_batches;
    if (in.batching && maxBatches >= 0 &&
        outside(in.q.protocol.rtps_reliable_writer.heartbeats_per_max_samples, maxBatches)) {
        return kPolicyLog.inconsistentPair("protocol.rtps_reliable_writer.heartbeats_per_max_samples",
                                           "writer_resource_limits.max_batches");
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t availabilityRule(const WriterCheck &in) {
    const Qos &q = in.q;
    if (!DDS_AvailabilityQosPolicy_is_consistentI(&q.availability, DDS_BOOLEAN_TRUE, in.limits.max_endpoint_groups,
                                                  in.limits.max_endpoint_group_cumulative_characters)) {
        return kPolicyLog.inconsistent("availability");
    }
    // The second check runs only for a writer that enables required subscriptions. It logs each
    // violation itself, so the answer is turned into a code without a further message.
    return verdict(!q.availability.enable_required_subscriptions || requiredSubscriptionsConsistent(q));
}

DDS_ReturnCode_t publicationNameRule(const WriterCheck &in) {
    return kPolicyLog.policy(DDS_EntityNameQosPolicy_is_consistentI(&in.q.publication_name) != 0, "publication_name");
}

// Accepted, but a late joiner would wait in vain for the history.
DDS_ReturnCode_t bestEffortHistoryRule(const WriterCheck &in) {
    // Each setting is valid alone, so the pair is only warned about: a best effort writer resends
    // nothing, and samples kept for late readers would stay unused.
    if (in.q.durability.kind != DDS_VOLATILE_DURABILITY_QOS &&
        in.q.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        DDSLog_warn(kSubmodule, kCheckMethod, OVX_LOG_ANY_s,
                    "DataWriter with best effort reliability and durability set to TRANSIENT_LOCAL or TRANSIENT or "
                    "PERSISTENT will not send historical data");
    }
    return DDS_RETCODE_OK;
}

// Topic queries are answered over the service request channel, one sample
// at a time.
DDS_ReturnCode_t topicQueryDispatchRule(const WriterCheck &in) {
    const DDS_TopicQueryDispatchQosPolicy &dispatch = in.q.topic_query_dispatch;
    // Logs a clash between this policy and a second one and hands the answer back, so that it can
    // stand as a link in the chain below.
    auto pair = [](bool holds, const char *second, const char *why) {
        if (!holds) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, kCheckMethod, DDS_LOG_INCONSISTENT_POLICIES_sss,
                             "topic_query_dispatch", second, why);
        }
        return holds;
    };
    // The chain stops at the first failure, so one detailed message is followed by the policy's
    // own. The period and the sample count are checked even when dispatch is disabled. A
    // samples_per_period of 0 is refused, being neither unlimited nor at least 1.
    const bool holds =
        pair(!(dispatch.enable && in.batching), "batch", "Both policies currently not supported together") &&
        pair(!dispatch.enable || in.serviceRequest, "enabled_builtin_channels",
             "the service request channel must be enabled to support topic_query_dispatch") &&
        innerRule(periodConsistent(dispatch.publication_period), "publication_period") &&
        innerRule(dispatch.samples_per_period == DDS_LENGTH_UNLIMITED ||
                      ddsqos::inRange(dispatch.samples_per_period, 1, kMaxDispatchSamplesPerPeriod),
                  "samples_per_period");
    return kPolicyLog.policy(holds, "topic_query_dispatch");
}

// Without a topic, any of the default representations; a writer writes one.
DDS_ReturnCode_t representationRule(const WriterCheck &in) {
    const DDS_DataWriterQosTopicI *topic = in.topic;
    if (!DDS_DataRepresentationQosPolicy_is_consistentI(
            &in.q.representation, topic != nullptr ? topic->topic_name : nullptr,
            topic != nullptr ? topic->type_name : nullptr,
            topic != nullptr ? topic->allowed_representations : kDataWriterQosDefaultRepresentations, DDS_BOOLEAN_TRUE,
            in.batching ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, in.flatData ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        return kPolicyLog.inconsistent("representation");
    }
    // An empty list and a single id get past this count; two ids fail even when the type allows
    // both.
    if (DDS_DataRepresentationIdSeq_get_length(&in.q.representation.value) > 1) {
        return kPolicyLog.inconsistent("representation. Writer can't have more than one.");
    }
    return DDS_RETCODE_OK;
}

// The rules before the participant's validation action is read, and after.
constexpr Rule kPolicyRules[] = {
    deadlineRule,
    livelinessRule,
    reliabilityRule,
    destinationOrderRule,
    historyRule,
    durabilityRule,
    resourceLimitsRule,
    lifespanRule,
    userDataRule,
    ownershipStrengthRule,
    writerResourceLimitsRule,
    reliableProtocolRule,
    transportSelectionRule,
    unicastRule,
    encapsulationRule,
    publishModeRule,
    propertyRule,
};
// propertyNamesRule must stay in this table. In the first one it would run before the
// participant's action is read, and would use the initial EXCEPTION action whatever the
// participant asked for.
constexpr Rule kPropertyAndLaterRules[] = {
    propertyNamesRule,      retiredPropertyRule,    dataTagsRule,        batchRule,        flatDataRule,
    durableWriterDepthRule, multiChannelRule,       batchHeartbeatsRule, availabilityRule, publicationNameRule,
    bestEffortHistoryRule,  topicQueryDispatchRule, representationRule,
};

}  // namespace

DDS_Boolean DDS_DataWriterQos_is_consistentI(const Qos *qos, const DDS_DataWriterQosParticipantI *participant,
                                             const DDS_Boolean *object_id_automatic,
                                             const DDS_DataWriterQosTopicI *topic) {
    // The order counts: participant is tested before participant->qos is read through it. A
    // missing argument gives the same false answer as a broken rule, so callers cannot tell the
    // two apart by the result.
    if (DDS_Argument_isMissingI(qos, kSubmodule, kCheckMethod, "qos") ||
        DDS_Argument_isMissingI(participant, kSubmodule, kCheckMethod, "participant") ||
        DDS_Argument_isMissingI(participant->qos, kSubmodule, kCheckMethod, "participant")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantQos &p = *participant->qos;
    // The derived facts are worked out once here so that the rules agree on them. The last member
    // is only a starting value, which the parse between the two tables may replace.
    WriterCheck input{*qos,
                      *participant,
                      p.resource_limits,
                      object_id_automatic,
                      topic,
                      (p.discovery_config.enabled_builtin_channels & kServiceRequestChannel) == kServiceRequestChannel,
                      qos->batch.enable != 0,
                      topic != nullptr && topic->flat_data,
                      hasProperty(qos->property, kDurableHistoryDsn),
                      DDS_ChannelSettingsSeq_get_length(&qos->multi_channel.channels),
                      DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION};
    const DDS_ReturnCode_t policies = ddsqos::firstBrokenRule(input, kPolicyRules);
    // Read (and a bad value reported) whether or not a rule above broke.
    DDS_PropertyQosPolicy_parse_property_validation_action(&input.validationAction, &p.property);
    // The second table is skipped once a rule of the first has failed, so a QoS already refused
    // produces no further messages from the later rules, their warnings included.
    return policies == DDS_RETCODE_OK && ddsqos::firstBrokenRule(input, kPropertyAndLaterRules) == DDS_RETCODE_OK
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
