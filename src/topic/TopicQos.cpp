// The topic QoS value: its default as constant data, its rows for the
// entity engine, and its conversion to the core topic's record.
#include "src/topic/TopicQos.h"

#include <cstddef>

#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/runtime/Arguments.h"
#include "src/topic/QosCoreConversion.h"

extern "C" {
// Every value written out, so that the whole default is constant data.
const DDS_TopicQos DDS_TOPIC_QOS_DEFAULT = {
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_VOLATILE_DURABILITY_QOS,
     DDS_BOOLEAN_TRUE,
     0,
     {DDS_BOOLEAN_FALSE,
      nullptr,
      nullptr,
      DDS_WAL_PERSISTENT_JOURNAL,
      DDS_NORMAL_PERSISTENT_SYNCHRONIZATION,
      DDS_BOOLEAN_TRUE,
      DDS_BOOLEAN_TRUE,
      {-2, -2, -1},
      {32, 32, -2},
      DDS_BOOLEAN_TRUE,
      1}},
    {{0, 0}, DDS_KEEP_LAST_HISTORY_QOS, 1, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED},
    {{DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE}},
    {{0, 0}},
    {DDS_AUTOMATIC_LIVELINESS_QOS, {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE}, 3},
    {DDS_BEST_EFFORT_RELIABILITY_QOS,
     {0, 100000000},
     DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,
     DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY},
    {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {30, 0}},
    {DDS_KEEP_LAST_HISTORY_QOS, 1},
    {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 32, 32, 1},
    {0},
    {{DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE}},
    {DDS_SHARED_OWNERSHIP_QOS},
    {DDS_SEQUENCE_INITIALIZER, {DDS_COMPRESSION_ID_MASK_NONE, 10, 8192}},
    {DDS_BOOLEAN_FALSE},
};

// Points at the default itself and not at a copy, so the two share one address and a comparison of
// pointers cannot tell them apart.
const DDS_TopicQos *const DDS_TOPIC_QOS_PRINT_ALL = &DDS_TOPIC_QOS_DEFAULT;
}

namespace {

using Qos = DDS_TopicQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;
using namespace ddsqoscore;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;
// Bits 0 and 1 of the participant's enabled builtin channels: the service
// request channel.
constexpr DDS_UnsignedLong kServiceRequestChannel = 0x3;

// Turns the policy function's DDS_Boolean into the bool the row wants, so that it can be given as
// a template argument.
bool latencyBudgetEquals(const DDS_LatencyBudgetQosPolicy *left, const DDS_LatencyBudgetQosPolicy *right) {
    return DDS_LatencyBudgetQosPolicy_equalI(left, right) != 0;
}
// Supplies the two arguments a row has no place for: the tag "latency_budget" and a fixed false
// flag.
void saveLatencyBudget(const DDS_LatencyBudgetQosPolicy *self, const DDS_LatencyBudgetQosPolicy *base,
                       OVXXMLSaveContext *context) {
    DDS_LatencyBudgetQosPolicy_save("latency_budget", self, base, DDS_BOOLEAN_FALSE, context);
}
// The protocol stands in a comment; print_private shows it when false too.
void saveProtocol(const DDS_TopicProtocolQosPolicy *self, const DDS_TopicProtocolQosPolicy *base,
                  DDS_Boolean printPrivate, OVXXMLSaveContext *context) {
    // The third argument is fixed to true, while printPrivate is handed on as received. The
    // protocol's row is marked SaveFlag::PrintPrivate to go with this longer signature.
    DDS_TopicProtocolQosPolicy_save(self, base, DDS_BOOLEAN_TRUE, printPrivate, context);
}
// Gives the library's conversion the two-argument form withCore takes and hands its return code on
// unchanged.
DDS_ReturnCode_t representationFromCore(DDS_DataRepresentationQosPolicy *self,
                                        const PRESDataRepresentationQosPolicy *core) {
    return DDS_DataRepresentationQosPolicy_from_presentation_qos(self, core);
}

// The rows hold byte offsets into PRESTopicQos instead of pointers, so one constant table serves
// every core record. The macro is undefined again right after the table.
#define CORE_FIELD(MEMBER) offsetof(PRESTopicQos, MEMBER)

// The topic's policies in XML order, each with its place in the order
// equals compares and the order copy copies, and its place in the core
// topic property. The protocol has none: the caller gives the core's
// vendor-specific word.
constexpr ddsqos::EntityPolicy kPolicies[] = {
    QOS_POLICY_ROW(Qos, topic_data, TopicData, 13, 14)()
        .withCore<octetsToCore<DDS_TopicDataQosPolicy>, octetsFromCore<DDS_TopicDataQosPolicy>>(CORE_FIELD(topic_data)),
    QOS_POLICY_ROW(Qos, durability, Durability, 3, 1)()
        .withCore<DDS_DurabilityQosPolicy_to_presentation_qos_policy,
                  DDS_DurabilityQosPolicy_from_presentation_qos_policy>(CORE_FIELD(durability)),
    QOS_PLAIN_POLICY_ROW(Qos, durability_service, DurabilityService, 4, 2)()
        .withCore<DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy,
                  DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy>(CORE_FIELD(durability_service)),
    QOS_PLAIN_POLICY_ROW(Qos, deadline, Deadline, 1, 3)()
        .withCore<durationToCore<DDS_DeadlineQosPolicy, &DDS_DeadlineQosPolicy::period>,
                  durationFromCore<DDS_DeadlineQosPolicy, &DDS_DeadlineQosPolicy::period>>(CORE_FIELD(deadline)),
    entityPolicy<latencyBudgetEquals>(QOS_ENTITY_MEMBER(Qos, latency_budget), "DDS_LatencyBudgetQosPolicy", 6, 4)
        .withSave<saveLatencyBudget>()
        .withCore<durationToCore<DDS_LatencyBudgetQosPolicy, &DDS_LatencyBudgetQosPolicy::duration>,
                  durationFromCore<DDS_LatencyBudgetQosPolicy, &DDS_LatencyBudgetQosPolicy::duration>>(
            CORE_FIELD(latency_budget)),
    QOS_PLAIN_POLICY_ROW(Qos, liveliness, Liveliness, 8, 5)()
        .withCore<DDS_LivelinessQosPolicy_to_presentation_qos_policy,
                  DDS_LivelinessQosPolicy_from_presentation_qos_policy>(CORE_FIELD(liveliness)),
    QOS_PLAIN_POLICY_ROW(Qos, reliability, Reliability, 11, 6)(SaveFlag::PrintPrivate)
        .withCore<DDS_ReliabilityQosPolicy_to_presentation_qos_policy,
                  DDS_ReliabilityQosPolicy_from_presentation_qos_policy>(CORE_FIELD(reliability)),
    QOS_PLAIN_POLICY_ROW(Qos, destination_order, DestinationOrder, 2, 7)()
        .withCore<DDS_DestinationOrderQosPolicy_to_presentation_qos_policy,
                  DDS_DestinationOrderQosPolicy_from_presentation_qos_policy>(CORE_FIELD(destination_order)),
    QOS_PLAIN_POLICY_ROW(Qos, history, History, 5, 8)().withCore<historyToCore, historyFromCore>(CORE_FIELD(history)),
    QOS_PLAIN_POLICY_ROW(Qos, resource_limits, ResourceLimits, 12, 9)()
        .withCore<resourceLimitsToCore, resourceLimitsFromCore>(CORE_FIELD(resource_limits)),
    QOS_PLAIN_POLICY_ROW(Qos, transport_priority, TransportPriority, 14, 11)()
        .withCore<transportPriorityToCore, transportPriorityFromCore>(CORE_FIELD(transport_priority)),
    QOS_PLAIN_POLICY_ROW(Qos, lifespan, Lifespan, 7, 10)()
        .withCore<durationToCore<DDS_LifespanQosPolicy, &DDS_LifespanQosPolicy::duration>,
                  durationFromCore<DDS_LifespanQosPolicy, &DDS_LifespanQosPolicy::duration>>(CORE_FIELD(lifespan)),
    QOS_PLAIN_POLICY_ROW(Qos, ownership, Ownership, 9, 12)()
        .withCore<DDS_OwnershipQosPolicy_to_presentation_qos_policy,
                  DDS_OwnershipQosPolicy_from_presentation_qos_policy>(CORE_FIELD(ownership)),
    QOS_POLICY_ROW(Qos, representation, DataRepresentation, 15, 15)()
        .withCore<representationToCore, representationFromCore>(CORE_FIELD(representation)),
    entityPolicy<DDS_TopicProtocolQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, protocol), "DDS_TopicProtocolQosPolicy", 10,
                                                    13)
        .withSave<saveProtocol>(SaveFlag::PrintPrivate),
};

#undef CORE_FIELD

// Ties together the policy table, the "topic_qos" tag, the default value and the log submodule.
// The functions below pass this one description to the engine, so a policy added to the table
// reaches them all without a change to their bodies, apart from the consistency check, which names
// its policies one by one.
DDS_QOS_ENTITY(kEntity, DDS_TopicQos, "topic_qos", kPolicies, DDS_TOPIC_QOS_DEFAULT, kSubmodule);

}  // namespace

// DDS_TopicQos_copy is written out below and so must not be among the functions this macro
// defines, or it would be defined twice.
DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_TopicQos, kEntity)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_TopicQos_copy(Qos *out, const Qos *in) {
    // Both pointers are checked before the engine touches either, so a missing argument leaves out
    // unchanged.
    if (DDS_Argument_isMissingI(out, kSubmodule, "DDS_TopicQos_copy", "out") ||
        DDS_Argument_isMissingI(in, kSubmodule, "DDS_TopicQos_copy", "in")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The copy follows the second number of each table row, not the order of the rows: durability
    // (1) goes first, then durability_service (2) and deadline (3), while topic_data (14) and
    // representation (15) come last.
    return ddsqos::copyReported(kEntity, out, in);
}

// Resets self to the default a topic is given, which differs from the constant
// DDS_TOPIC_QOS_DEFAULT in one point: the constant's representation sequence is empty, and here it
// gets the single element DDS_AUTO_DATA_REPRESENTATION. Code that compares a QoS with "the
// default" must know which of the two it means.
DDS_ReturnCode_t DDS_TopicQos_get_defaultI(Qos *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_TopicQos_get_defaultI", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // What self held is released before it is set up anew, so self must already be an initialized
    // QoS. Raw memory would have its stray contents treated as sequences and strings to free. The
    // order matters as well: initializing first would lose the old pointers.
    ddsqos::finalize(kEntity, self);
    ddsqos::initialize(kEntity, self);
    self->representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_MASK_NONE;
    // Setting the element can fail. By then the old values are already gone, so a caller that gets
    // DDS_RETCODE_ERROR cannot go on with its former QoS.
    if (!DDS_DataRepresentationQosPolicy_setOneElement(&self->representation, DDS_AUTO_DATA_REPRESENTATION)) {
        DDSLog_exception(kSubmodule, "DDS_TopicQos_get_defaultI", OVX_LOG_GET_FAILURE_s,
                         "topic default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Judges the topic QoS in three ways: single policies on their own, history against resource
// limits, and the topic data against the participant's limit. It therefore needs the QoS of the
// participant the topic belongs to. The value has_key matters to the resource limits alone. A
// missing argument gives false, just as an inconsistent policy does.
DDS_Boolean DDS_TopicQos_is_consistentI(const Qos *qos, const DDS_DomainParticipantQos *participant,
                                        DDS_Boolean has_key) {
    static const char *const METHOD_NAME = "DDS_TopicQos_is_consistentI";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(participant, kSubmodule, METHOD_NAME, "participant")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Both bits have to be set; comparing with zero instead would accept one alone. Channels 0x1
    // give 0x1 & 0x3 = 0x1 and so false, while 0x7 gives 0x3 and so true.
    const bool serviceRequest =
        (participant->discovery_config.enabled_builtin_channels & kServiceRequestChannel) == kServiceRequestChannel;
    ddsqos::Checker c(METHOD_NAME);
    // The condition here states the conflict, whereas the lambdas after it return true when their
    // policy is consistent; a new check must use the sense of the call it is added to. A length
    // equal to the limit passes: with a maximum of 256, 256 octets are accepted and 257 are not.
    c.policies(DDS_OctetSeq_get_length(&qos->topic_data.value) > participant->resource_limits.topic_data_max_length,
               "topic_data.value.length", "DDS_DomainParticipantQos.resource_limits.topic_data_max_length")
        .nestedCheck([&] { return DDS_DeadlineQosPolicy_is_consistentI(&qos->deadline) != 0; }, "deadline")
        .nestedCheck([&] { return DDS_LivelinessQosPolicy_is_consistentI(&qos->liveliness, DDS_BOOLEAN_TRUE) != 0; },
                     "liveliness")
        .nestedCheck(
            [&] {
                // The reliability policy is judged in the light of the participant's channels,
                // which is why the flag is worked out before the chain starts.
                return DDS_ReliabilityQosPolicy_is_consistentI(
                           &qos->reliability, serviceRequest ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) != 0;
            },
            "reliability")
        .nestedCheck([&] { return DDS_HistoryQosPolicy_is_consistentI(&qos->history) != 0; }, "history")
        .nestedCheck(
            [&] {
                // This check spans two policies, so it is given no policy name of its own. The
                // limits are then checked by themselves under "resource_limits".
                return DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&qos->resource_limits, &qos->history) != 0;
            },
            nullptr)
        .nestedCheck([&] { return DDS_ResourceLimitsQosPolicy_is_consistentI(&qos->resource_limits, has_key) != 0; },
                     "resource_limits")
        .nestedCheck([&] { return DDS_DurabilityQosPolicy_isConsistent(&qos->durability) != 0; }, "durability")
        .nestedCheck([&] { return DDS_LifespanQosPolicy_is_consistentI(&qos->lifespan) != 0; }, "lifespan");
    // Representation stands outside the chain because it takes a fixed set of arguments and logs
    // its own warning. The test of c.active() comes first, so the policy is not even looked at
    // once the checker is no longer active. The mask admits both the XCDR and the XCDR2
    // representations.
    if (c.active() && !DDS_DataRepresentationQosPolicy_is_consistentI(
                          &qos->representation, nullptr, nullptr,
                          DDS_DATA_REPRESENTATION_MASK_XCDR | DDS_DATA_REPRESENTATION_MASK_XCDR2, DDS_BOOLEAN_FALSE,
                          DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) {
        DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, "representation");
        // The checker knows nothing of a test made outside its chain; without this call the
        // function would warn and still return true.
        c.fail();
    }
    return c.ok() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Whether the entity is vendor-specific is taken from the argument, and qos->protocol is not
// consulted: the protocol's row has no core conversion. A caller that wants the QoS's own flag to
// count has to pass it in.
DDS_ReturnCode_t DDS_TopicQos_to_presentation_qos(const Qos *qos, DDS_Boolean vendor_specific, PRESTopicQos *core) {
    static const char *const METHOD_NAME = "DDS_TopicQos_to_presentation_qos";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "property")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Any nonzero flag becomes 1. The word is written before the conversion, so it is set even
    // when the conversion fails.
    core->vendor_specific = vendor_specific ? 1 : 0;
    // The engine works through the rows that have a core conversion and uses each one's offset to
    // find the target in core. A failure is logged here and its code returned unchanged, and core
    // should then not be used as a complete record.
    const DDS_ReturnCode_t result = ddsqos::toCore(kEntity, qos, core);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "topic QoS");
    }
    return result;
}

DDS_ReturnCode_t DDS_TopicQos_from_presentation_qos(Qos *qos, const PRESTopicQos *core) {
    static const char *const METHOD_NAME = "DDS_TopicQos_from_presentation_qos";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "property")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The reverse way through the same rows. On failure the function returns before the protocol
    // is set, so qos must not be taken for a full picture of core.
    const DDS_ReturnCode_t result = ddsqos::fromCore(kEntity, qos, core);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "topic QoS");
        return result;
    }
    // Done by hand because the protocol has no core conversion in the table. Any nonzero core word
    // reads back as true, so a topic converted with the flag set returns with it set.
    qos->protocol.vendor_specific_entity = core->vendor_specific != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQos_printI(const Qos *self, const char *header) {
    // Working room for the engine, which is generic and reaches the type through kEntity; keeping
    // it on this function's stack means concurrent prints do not share it.
    Qos scratch;
    return ddsqos::print(kEntity, "DDS_TopicQos_printI", self, header, &scratch);
}

// Each call gives the same address of constant data, so the caller must neither change nor
// finalize what it points at.
const Qos *DDS_TopicQos_get_print_all_sentinelI() { return DDS_TOPIC_QOS_PRINT_ALL; }
