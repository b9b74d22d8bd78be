// The writer QoS value: its default, its rows for the entity engine (copy,
// compare, save, print), and the conversion to and from the core writer's
// record. The rules of a usable writer QoS are in DataWriterQosCheck.cpp.
#include "src/publication/DataWriterQos.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "core/rtps/WireIds.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/runtime/Arguments.h"
#include "src/topic/QosCoreConversion.h"
#include "src/topic/TopicQosOverlay.h"

namespace {
// Shared by the default value below. They are constexpr because kWriterDefault is, and a constexpr
// aggregate accepts only constant members.
constexpr DDS_Duration_t kInfinite = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
constexpr DDS_Duration_t k100ms = {0, 100000000};
constexpr DDS_Duration_t k200ms = {0, 200000000};

// The writer defaults, member by member; every pointer NULL (initialize
// gives the builtin names).
constexpr DDS_DataWriterQos kWriterDefault = {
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
    {kInfinite},
    {{0, 0}},
    {DDS_AUTOMATIC_LIVELINESS_QOS, kInfinite, 3},
    {DDS_RELIABLE_RELIABILITY_QOS, k100ms, DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY},
    {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, k100ms},
    {DDS_KEEP_LAST_HISTORY_QOS, 1},
    {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 32, 32, 1},
    {0},
    {kInfinite},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_SHARED_OWNERSHIP_QOS},
    {0},
    {DDS_BOOLEAN_FALSE, kInfinite, kInfinite},
    {DDS_SEQUENCE_INITIALIZER, {DDS_COMPRESSION_ID_MASK_NONE, 10, 8192}},
    {DDS_SEQUENCE_INITIALIZER},
    // writer_resource_limits
    {1,
     DDS_LENGTH_UNLIMITED,
     DDS_LENGTH_UNLIMITED,
     8,
     DDS_LENGTH_UNLIMITED,
     DDS_LENGTH_UNLIMITED,
     DDS_UNREGISTERED_INSTANCE_REPLACEMENT,
     DDS_BOOLEAN_FALSE,
     DDS_BOOLEAN_FALSE,
     1,
     DDS_LENGTH_UNLIMITED,
     DDS_LENGTH_UNLIMITED,
     DDS_LENGTH_UNLIMITED,
     1,
     DDS_LENGTH_UNLIMITED,
     {DDS_LENGTH_AUTO, DDS_LENGTH_AUTO, DDS_LENGTH_AUTO},
     DDS_BOOLEAN_FALSE},
    // protocol, with its reliable writer settings
    {{{0}},
     0,
     DDS_BOOLEAN_TRUE,
     DDS_BOOLEAN_FALSE,
     DDS_BOOLEAN_FALSE,
     DDS_BOOLEAN_FALSE,
     DDS_BOOLEAN_TRUE,
     {0,
      1,
      k200ms,
      k200ms,
      k200ms,
      {-1, 0},
      -1,
      150,
      DDS_BOOLEAN_FALSE,
      8,
      {0, 0},
      k200ms,
      {0, 0},
      131072,
      {0, 1000000},
      {1, 0},
      {0, 100000},
      DDS_BOOLEAN_TRUE,
      DDS_BOOLEAN_FALSE,
      95,
      150,
      DDS_LENGTH_UNLIMITED,
      DDS_LENGTH_UNLIMITED,
      {3, 0},
      105,
      70,
      DDS_BOOLEAN_FALSE,
      2,
      DDS_BOOLEAN_FALSE},
     {-1, 0xffffffffu},
     DDS_BOOLEAN_FALSE,
     DDS_BOOLEAN_FALSE},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, nullptr, DDS_PUBLICATION_PRIORITY_UNDEFINED},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_NO_SERVICE_QOS},
    {DDS_BOOLEAN_FALSE, 1024, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, kInfinite, kInfinite, DDS_BOOLEAN_TRUE},
    {DDS_SEQUENCE_INITIALIZER, nullptr},
    {DDS_BOOLEAN_FALSE, {-1, 0}, {-1, 0}, DDS_SEQUENCE_INITIALIZER},
    {nullptr, nullptr},
    {DDS_BOOLEAN_FALSE, {1, 0}, DDS_LENGTH_UNLIMITED},
    {{DDS_BOOLEAN_TRUE}},
    {nullptr, DDS_AUTO_CDR_PADDING},
};
}  // namespace

extern "C" {
const DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT = kWriterDefault;
// Holds the same contents as DDS_DATAWRITER_QOS_DEFAULT, so comparing values cannot tell the two
// apart; only the address can. It must stay an object of its own.
const DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS = kWriterDefault;
// This is the address of the default itself, not of a third object. Code that compares pointers
// sees the print-all sentinel and &DDS_DATAWRITER_QOS_DEFAULT as one and the same.
const DDS_DataWriterQos *const DDS_DATAWRITER_QOS_PRINT_ALL = &DDS_DATAWRITER_QOS_DEFAULT;
}

namespace {

using Qos = DDS_DataWriterQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;
using namespace ddsqoscore;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
// Name of the property that selects the writer's history plugin. DDS_DataWriterQos_is_supportedI
// looks it up and compares its value with the constant below.
constexpr const char *kHistoryPluginProperty = "dds.data_writer.history.plugin_name";
constexpr const char *kDurableHistoryPlugin = "dds.data_writer.history.odbc_plugin.builtin";

// ---- Row adapters -------------------------------------------------------------------------

bool latencyBudgetEquals(const DDS_LatencyBudgetQosPolicy *left, const DDS_LatencyBudgetQosPolicy *right) {
    // The rows take comparison functions that return bool and have exactly two arguments. The
    // adapters in this group bring the policy functions into that shape.
    return DDS_LatencyBudgetQosPolicy_equalI(left, right) != 0;
}
void saveLatencyBudget(const DDS_LatencyBudgetQosPolicy *self, const DDS_LatencyBudgetQosPolicy *base,
                       OVXXMLSaveContext *context) {
    // The save function also wants the element's tag and a flag, which a row's save function has
    // no parameters for, so both are fixed here. The tag is what appears in the saved XML.
    DDS_LatencyBudgetQosPolicy_save("latency_budget", self, base, DDS_BOOLEAN_FALSE, context);
}
void savePublishMode(const DDS_PublishModeQosPolicy *self, const DDS_PublishModeQosPolicy *base,
                     OVXXMLSaveContext *context) {
    DDS_PublishModeQosPolicy_save("publish_mode", self, base, DDS_BOOLEAN_FALSE, context);
}
bool propertyEquals(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right) {
    // The third argument of the policy's comparison is fixed to FALSE, which leaves the
    // two-argument form that the table needs.
    return DDS_PropertyQosPolicy_equals(left, right, DDS_BOOLEAN_FALSE) != 0;
}
// The transfer mode takes no part in comparisons.
bool alwaysEqual(const DDS_DataWriterTransferModeQosPolicy *, const DDS_DataWriterTransferModeQosPolicy *) {
    // Two QoS values that differ only in transfer_mode therefore compare equal, although its
    // enable_data_consistency_check does reach the core record in
    // DDS_DataWriterQos_to_presentation_qosI.
    return true;
}

// ---- Core conversions of single policies ----------------------------------------------------

void userDataToCore(const DDS_UserDataQosPolicy *self, PRESSequenceOctet *core) { octetsToCore(self, core); }
// Filling the QoS side can fail, so this direction returns a code, while the one to the core
// returns nothing. The rows accept both kinds of function.
DDS_ReturnCode_t userDataFromCore(DDS_UserDataQosPolicy *self, const PRESSequenceOctet *core) {
    return octetsFromCore(self, core);
}
void strengthToCore(const DDS_OwnershipStrengthQosPolicy *self, DDS_Long *core) { *core = self->value; }
void strengthFromCore(DDS_OwnershipStrengthQosPolicy *self, const DDS_Long *core) { self->value = *core; }
void lifecycleToCore(const DDS_WriterDataLifecycleQosPolicy *self, PRESWriterDataLifecycle *core) {
    // The flag is reduced to 1 or 0 on the way in, so any non-zero boolean becomes 1. The two
    // delays change from the DDS duration to the core's time form.
    core->autodispose_unregistered_instances = self->autodispose_unregistered_instances ? 1 : 0;
    DDS_Duration_to_ntp_time(&self->autopurge_unregistered_instances_delay,
                             &core->autopurge_unregistered_instances_delay);
    DDS_Duration_to_ntp_time(&self->autopurge_disposed_instances_delay, &core->autopurge_disposed_instances_delay);
}
// Mirrors lifecycleToCore field by field. A field added to one of the pair has to be added to the
// other, or it is lost when a QoS is read back from the core.
void lifecycleFromCore(DDS_WriterDataLifecycleQosPolicy *self, const PRESWriterDataLifecycle *core) {
    self->autodispose_unregistered_instances = core->autodispose_unregistered_instances != 0;
    DDS_Duration_from_ntp_time(&self->autopurge_unregistered_instances_delay,
                               &core->autopurge_unregistered_instances_delay);
    DDS_Duration_from_ntp_time(&self->autopurge_disposed_instances_delay, &core->autopurge_disposed_instances_delay);
}
// Leaves out rtps_object_id and meta_entity. Those two are read straight from the QoS by
// metaWriterToCore and the transport helper and have no counterpart written here.
void protocolToCore(const DDS_DataWriterProtocolQosPolicy *self, PRESWriterProtocol *core) {
    DDS_GUID_copy_to_pres_guid(&self->virtual_guid, &core->virtual_guid);
    core->push_on_write = self->push_on_write ? 1 : 0;
    core->disable_positive_acks = self->disable_positive_acks ? 1 : 0;
    core->disable_inline_keyhash = self->disable_inline_keyhash ? 1 : 0;
    core->serialize_key_with_dispose = self->serialize_key_with_dispose ? 1 : 0;
    core->propagate_app_ack_with_no_response = self->propagate_app_ack_with_no_response ? 1 : 0;
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&self->rtps_reliable_writer, &core->reliable_writer);
    core->initial_virtual_sequence_number = self->initial_virtual_sequence_number;
}
// Since rtps_object_id and meta_entity are not among the fields read back, self keeps whatever it
// held for them before the call.
void protocolFromCore(DDS_DataWriterProtocolQosPolicy *self, const PRESWriterProtocol *core) {
    DDS_GUID_copy_from_pres_guid(&self->virtual_guid, &core->virtual_guid);
    self->push_on_write = core->push_on_write != 0;
    self->disable_positive_acks = core->disable_positive_acks != 0;
    self->disable_inline_keyhash = core->disable_inline_keyhash != 0;
    self->serialize_key_with_dispose = core->serialize_key_with_dispose != 0;
    self->propagate_app_ack_with_no_response = core->propagate_app_ack_with_no_response != 0;
    DDS_RtpsReliableWriterProtocol_from_presentation_qosI(&self->rtps_reliable_writer, &core->reliable_writer);
    self->initial_virtual_sequence_number = core->initial_virtual_sequence_number;
}
// Copies the plugin data as it stands, then the padding kind if it is a known one. The opposite
// direction uses the policy's general conversion directly in the table.
DDS_ReturnCode_t typeSupportFromCore(DDS_TypeSupportQosPolicy *self, const PRESTypeSupportQosPolicy *core) {
    self->plugin_data = core->plugin_data;
    // Valid kinds run from DDS_ZERO_CDR_PADDING to DDS_AUTO_CDR_PADDING inclusive. A value outside
    // that range is logged, self keeps its earlier kind, and the conversion still counts as
    // successful, so one odd value does not stop the rest of the QoS from being read.
    if (core->cdr_padding_kind < DDS_ZERO_CDR_PADDING || core->cdr_padding_kind > DDS_AUTO_CDR_PADDING) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, "DDS_TypeSupportQosPolicy_from_presentation_qos_policy",
                         DDS_LOG_GET_FAILURE_s, "cdr_padding_kind (unknown kind)");
        return DDS_RETCODE_OK;
    }
    self->cdr_padding_kind = core->cdr_padding_kind;
    return DDS_RETCODE_OK;
}

// A name/value list as the core's list over the same strings; the element
// array is the record's.
template <typename Seq, typename Element>
DDS_ReturnCode_t namesToCore(const Seq *seq, DDS_Long length, const Element *(*at)(const Seq *, DDS_Long),
                             PRESSequenceProperty *core, const char *what) {
    // The record may already hold a list from an earlier conversion, so that array is released
    // first. The record must therefore have been initialized. Clearing it straight afterwards
    // means that an empty source or a failed allocation leaves an empty list and no pointer to
    // freed memory.
    OVXOsapiHeap_freeArray(core->elements);
    *core = PRESSequenceProperty{};
    if (length == 0) {
        return DDS_RETCODE_OK;
    }
    core->elements = OVXOsapiHeap_allocateArray<PRESProperty>(static_cast<std::size_t>(length), "PRESProperty");
    if (core->elements == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DataWriterQos_to_presentation_qosI", OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, what);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The counts are set only once the array exists, so a record never claims entries it does not
    // have. The array has exactly length entries, with no room to grow.
    core->maximum = length;
    core->length = length;
    for (DDS_Long i = 0; i < length; ++i) {
        const Element *e = at(seq, i);
        // The name and value pointers are taken over without duplicating the strings, so the QoS
        // must outlive the core record's use of them. The last member is propagate, which starts
        // at 0 and is set afterwards by propertyToCore.
        core->elements[i] = PRESProperty{e->name, e->value, 0};
    }
    return DDS_RETCODE_OK;
}
// Gives the sequence's accessor the exact signature of the at parameter in namesToCore, so that
// one template serves properties and tags alike. tagAt does the same for tags.
const DDS_Property_t *propertyAt(const DDS_PropertySeq *seq, DDS_Long i) {
    return DDS_PropertySeq_get_reference(seq, i);
}
const DDS_Tag *tagAt(const DDS_TagSeq *seq, DDS_Long i) { return DDS_TagSeq_get_reference(seq, i); }

// Names and values go through namesToCore; the propagate flag exists only on properties, so it is
// added in a second pass over the same indexes.
DDS_ReturnCode_t propertyToCore(const DDS_PropertyQosPolicy *self, PRESSequenceProperty *core) {
    const DDS_ReturnCode_t rc =
        namesToCore(&self->value, DDS_PropertySeq_get_length(&self->value), propertyAt, core, "property");
    // The result code is part of the loop condition. If the list could not be built, the pass is
    // skipped and the error is returned unchanged.
    for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < core->length; ++i) {
        core->elements[i].propagate = DDS_PropertySeq_get_reference(&self->value, i)->propagate ? 1 : 0;
    }
    return rc;
}
// Replaces the list and does not merge into it: the old properties are dropped first, then the
// core's entries are added one by one. If adding the third fails, the first two stay in self and
// the error is returned.
DDS_ReturnCode_t propertyFromCore(DDS_PropertyQosPolicy *self, const PRESSequenceProperty *core) {
    if (!DDS_PropertySeq_set_length(&self->value, 0)) {
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < core->length; ++i) {
        const PRESProperty &p = core->elements[i];
        const DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_add_property(
            self, p.name, p.value, p.propagate != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}
// Tags have no propagate flag, so the 0 that namesToCore stores is left in place.
DDS_ReturnCode_t tagsToCore(const DDS_DataTagQosPolicy *self, PRESSequenceProperty *core) {
    return namesToCore(&self->tags, DDS_TagSeq_get_length(&self->tags), tagAt, core, "data_tags");
}
// Works as propertyFromCore does: the list is emptied, then refilled, and the first failure ends
// it with the tags added so far still in place.
DDS_ReturnCode_t tagsFromCore(DDS_DataTagQosPolicy *self, const PRESSequenceProperty *core) {
    if (!DDS_TagSeq_set_length(&self->tags, 0)) {
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < core->length; ++i) {
        const DDS_ReturnCode_t rc =
            DDS_DataTagQosPolicyHelper_add_tag(self, core->elements[i].name, core->elements[i].value);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}
DDS_ReturnCode_t serviceToCore(const DDS_ServiceQosPolicy *self, DDS_Long *core) {
    return DDS_ServiceQosPolicy_to_presentation_service_kind(self, core);
}
DDS_ReturnCode_t serviceFromCore(DDS_ServiceQosPolicy *self, const DDS_Long *core) {
    // The policy's function takes the kind by value, while a row hands over a pointer to the
    // field, so the adapter dereferences it.
    return DDS_ServiceQosPolicy_from_presentation_service_kind(self, *core);
}
DDS_ReturnCode_t availabilityToCore(const DDS_AvailabilityQosPolicy *self, PRESAvailabilityQosPolicy *core) {
    return DDS_AvailabilityQosPolicy_to_presentation_qos_policy(self, core);
}
DDS_ReturnCode_t nameToCore(const DDS_EntityNameQosPolicy *self, PRESEntityNameQosPolicy *core) {
    // A row hands its source over as const, but the conversion is declared to take a non-const
    // policy. The cast bridges the two declarations.
    return DDS_EntityNameQosPolicy_to_presentation_qos_policy(const_cast<DDS_EntityNameQosPolicy *>(self), core);
}
void nameFromCore(DDS_EntityNameQosPolicy *self, const PRESEntityNameQosPolicy *core) {
    DDS_EntityNameQosPolicy_from_endpoint_property(self, core);
}
// The period is converted to the core's time form and the enable flag reduced to 1 or 0; the
// sample count is copied as it is, so a special value such as DDS_LENGTH_UNLIMITED passes through
// unchanged.
void dispatchToCore(const DDS_TopicQueryDispatchQosPolicy *self, PRESTopicQueryDispatch *core) {
    core->enable = self->enable ? 1 : 0;
    DDS_Duration_to_ntp_time(&self->publication_period, &core->publication_period);
    core->samples_per_period = self->samples_per_period;
}
void dispatchFromCore(DDS_TopicQueryDispatchQosPolicy *self, const PRESTopicQueryDispatch *core) {
    self->enable = core->enable != 0;
    DDS_Duration_from_ntp_time(&self->publication_period, &core->publication_period);
    self->samples_per_period = core->samples_per_period;
}

// A row stores where its field lies in PRESPsWriterQos as a byte offset. An offset carries no
// type, so the conversion functions named on the same row must be the ones for that member's type;
// the compiler cannot find a mismatch here.
#define CORE_FIELD(MEMBER) offsetof(PRESPsWriterQos, MEMBER)
// Names both directions for a policy whose only converted content is one duration, such as the
// deadline's period. The expansion ends before the offset, which is why each use is followed by
// CORE_FIELD in its own parentheses.
#define DURATION_CORE(POLICY, MEMBER) \
    withCore<durationToCore<POLICY, &POLICY::MEMBER>, durationFromCore<POLICY, &POLICY::MEMBER>>

// The writer's policies in XML order, each with its place in the order
// equals compares (availability first) and the order copy copies (the
// values that own nothing first), and, where the conversion is the
// policy's alone, its place in the core record. Reliability, writer
// resource limits and protocol show their hidden fields with print_private.
constexpr ddsqos::EntityPolicy kPolicies[] = {
    QOS_POLICY_ROW(Qos, durability, Durability, 5, 1)()
        .withCore<DDS_DurabilityQosPolicy_to_presentation_qos_policy,
                  DDS_DurabilityQosPolicy_from_presentation_qos_policy>(CORE_FIELD(durability)),
    QOS_PLAIN_POLICY_ROW(Qos, durability_service, DurabilityService, 6, 2)()
        .withCore<DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy,
                  DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy>(CORE_FIELD(durability_service)),
    QOS_PLAIN_POLICY_ROW(Qos, deadline, Deadline, 3, 3)().DURATION_CORE(DDS_DeadlineQosPolicy,
                                                                        period)(CORE_FIELD(deadline)),
    entityPolicy<latencyBudgetEquals>(QOS_ENTITY_MEMBER(Qos, latency_budget), "DDS_LatencyBudgetQosPolicy", 9, 4)
        .withSave<saveLatencyBudget>()
        .DURATION_CORE(DDS_LatencyBudgetQosPolicy, duration)(CORE_FIELD(latency_budget)),
    QOS_PLAIN_POLICY_ROW(Qos, liveliness, Liveliness, 11, 5)()
        .withCore<DDS_LivelinessQosPolicy_to_presentation_qos_policy,
                  DDS_LivelinessQosPolicy_from_presentation_qos_policy>(CORE_FIELD(liveliness)),
    QOS_PLAIN_POLICY_ROW(Qos, reliability, Reliability, 20, 6)(SaveFlag::PrintPrivate)
        .withCore<DDS_ReliabilityQosPolicy_to_presentation_qos_policy,
                  DDS_ReliabilityQosPolicy_from_presentation_qos_policy>(CORE_FIELD(reliability)),
    QOS_PLAIN_POLICY_ROW(Qos, destination_order, DestinationOrder, 4, 7)()
        .withCore<DDS_DestinationOrderQosPolicy_to_presentation_qos_policy,
                  DDS_DestinationOrderQosPolicy_from_presentation_qos_policy>(CORE_FIELD(destination_order)),
    QOS_PLAIN_POLICY_ROW(Qos, history, History, 8, 8)().withCore<historyToCore, historyFromCore>(CORE_FIELD(history)),
    QOS_PLAIN_POLICY_ROW(Qos, resource_limits, ResourceLimits, 21, 9)()
        .withCore<resourceLimitsToCore, resourceLimitsFromCore>(CORE_FIELD(resource_limits)),
    QOS_PLAIN_POLICY_ROW(Qos, transport_priority, TransportPriority, 23, 10)()
        .withCore<transportPriorityToCore, transportPriorityFromCore>(CORE_FIELD(transport_priority)),
    QOS_PLAIN_POLICY_ROW(Qos, lifespan, Lifespan, 10, 11)().DURATION_CORE(DDS_LifespanQosPolicy,
                                                                          duration)(CORE_FIELD(lifespan)),
    QOS_POLICY_ROW(Qos, user_data, UserData, 27, 17)().withCore<userDataToCore, userDataFromCore>(
        CORE_FIELD(user_data)),
    QOS_PLAIN_POLICY_ROW(Qos, ownership, Ownership, 13, 12)()
        .withCore<DDS_OwnershipQosPolicy_to_presentation_qos_policy,
                  DDS_OwnershipQosPolicy_from_presentation_qos_policy>(CORE_FIELD(ownership)),
    QOS_PLAIN_POLICY_ROW(Qos, ownership_strength, OwnershipStrength, 14, 13)()
        .withCore<strengthToCore, strengthFromCore>(CORE_FIELD(ownership_strength)),
    QOS_PLAIN_POLICY_ROW(Qos, writer_data_lifecycle, WriterDataLifecycle, 28, 14)()
        .withCore<lifecycleToCore, lifecycleFromCore>(CORE_FIELD(writer_data_lifecycle)),
    QOS_POLICY_ROW(Qos, representation, DataRepresentation, 31, 31)(),
    entityPolicy<DDS_DataTagQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, data_tags), "DDS_DataTagQosPolicy", 16, 23)
        .withOwnership<DDS_DataTags_initialize, DDS_DataTags_finalize, DDS_DataTags_copy>()
        .withSave<DDS_DataTagQosPolicy_save>()
        .withCore<tagsToCore, tagsFromCore>(CORE_FIELD(data_tags)),
    QOS_PLAIN_POLICY_ROW(Qos, writer_resource_limits, DataWriterResourceLimits, 29, 15)(SaveFlag::PrintPrivate),
    QOS_PLAIN_POLICY_ROW(Qos, protocol, DataWriterProtocol, 17, 16)(SaveFlag::PrintPrivate)
        .withCore<protocolToCore, protocolFromCore>(CORE_FIELD(protocol)),
    QOS_POLICY_ROW(Qos, transport_selection, TransportSelection, 24, 18)(),
    QOS_POLICY_ROW(Qos, unicast, TransportUnicast, 26, 19)(),
    QOS_POLICY_ROW(Qos, encapsulation, TransportEncapsulation, 7, 20)(),
    entityPolicy<DDS_PublishModeQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, publish_mode), "DDS_PublishModeQosPolicy", 19,
                                                  21)
        .withOwnership<DDS_PublishModeQosPolicy_initialize, DDS_PublishModeQosPolicy_finalize,
                       DDS_PublishModeQosPolicy_copy>()
        .withSave<savePublishMode>(),
    entityPolicy<propertyEquals>(QOS_ENTITY_MEMBER(Qos, property), "DDS_PropertyQosPolicy", 15, 22)
        .withOwnership<DDS_PropertyQosPolicy_initialize, DDS_PropertyQosPolicy_finalize, DDS_PropertyQosPolicy_copy>()
        .withSave<DDS_PropertyQosPolicy_save>()
        .withCore<propertyToCore, propertyFromCore>(CORE_FIELD(property)),
    QOS_PLAIN_POLICY_ROW(Qos, service, Service, 22, 25)().withCore<serviceToCore, serviceFromCore>(
        CORE_FIELD(service_kind)),
    QOS_PLAIN_POLICY_ROW(Qos, batch, Batch, 2, 26)()
        .withCore<DDS_BatchQosPolicy_to_presentation_qos_policy, DDS_BatchQosPolicy_from_presentation_qos_policy>(
            CORE_FIELD(batch)),
    QOS_POLICY_ROW(Qos, multi_channel, MultiChannel, 12, 27)(),
    QOS_POLICY_ROW(Qos, availability, Availability, 1, 28)()
        .withCore<availabilityToCore, DDS_AvailabilityQosPolicy_from_presentation_qos_policy>(CORE_FIELD(availability)),
    QOS_POLICY_ROW(Qos, publication_name, EntityName, 18, 29)().withCore<nameToCore, nameFromCore>(
        CORE_FIELD(publication_name)),
    QOS_PLAIN_POLICY_ROW(Qos, topic_query_dispatch, TopicQueryDispatch, 30, 30)()
        .withCore<dispatchToCore, dispatchFromCore>(CORE_FIELD(topic_query_dispatch)),
    entityPolicy<alwaysEqual>(QOS_ENTITY_MEMBER(Qos, transfer_mode), "DDS_DataWriterTransferModeQosPolicy", 32, 32)
        .withSave<DDS_DataWriterTransferModeQosPolicy_save>(),
    QOS_PLAIN_POLICY_ROW(Qos, type_support, TypeSupport, 25, 24)()
        .withCore<DDS_TypeSupportQosPolicy_to_presentation_qos_policy, typeSupportFromCore>(CORE_FIELD(type_support)),
};

#undef DURATION_CORE
#undef CORE_FIELD

// Binds the rows, the XML element name and the default into the description that the generic
// functions work from. In each row the first number is the compare position and the second the
// copy position: durability, with 5 and 1, is compared fifth and copied first. Both columns use 1
// to 32 once each, so a new policy needs a free number in both.
DDS_QOS_ENTITY(kEntity, DDS_DataWriterQos, "datawriter_qos", kPolicies, DDS_DATAWRITER_QOS_DEFAULT, kSubmodule);

}  // namespace

DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_DataWriterQos, kEntity)

extern "C" DDS_C_API DDS_Boolean DDS_DataWriterQos_equals_w_params(const Qos *left, const Qos *right,
                                                                   DDS_Boolean report) {
    // Reporting takes a separate path that receives the pointers as they are, null included.
    // Without it, null is settled here first: two nulls are equal, and one null and one value are
    // not.
    if (report) {
        return ddsqos::equalsReported(kEntity, left, right);
    }
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The engine returns the first policy that differs in compare order, so a null result means
    // that no difference was found.
    return ddsqos::firstDifference(kEntity, left, right) == nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriterQos_copy(Qos *self, const Qos *other) {
    // The log names the destination "out" and the source "in", not by the parameter names. If both
    // are null, only "out" is reported.
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DataWriterQos_copy", OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         self == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return ddsqos::copyReported(kEntity, self, other);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriterQos_log(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_DataWriterQos_log";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Working space for the engine, handed over without being initialized here. The publication
    // name is passed separately so that the log can identify whose QoS it is.
    Qos scratch;
    return ddsqos::logWithNames(kEntity, METHOD_NAME, self, self->publication_name, &scratch);
}

const Qos *DDS_DataWriterQos_get_print_all_sentinelI() { return DDS_DATAWRITER_QOS_PRINT_ALL; }

// Resets an existing QoS value to the default that a new writer gets. Its representation differs
// from DDS_DATAWRITER_QOS_DEFAULT, where the list is empty.
DDS_ReturnCode_t DDS_DataWriterQos_get_defaultI(Qos *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_DataWriterQos_get_defaultI", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // What self owns is released before it is set up again, so self must already be an initialized
    // value. On raw memory, finalize would act on meaningless pointers.
    ddsqos::finalize(kEntity, self);
    ddsqos::initialize(kEntity, self);
    self->representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_MASK_NONE;
    // Puts the single entry DDS_AUTO_DATA_REPRESENTATION in the list. This can fail for lack of
    // memory; self is then still an initialized default, without that entry, and must still be
    // finalized by its owner.
    if (!DDS_DataRepresentationQosPolicy_setOneElement(&self->representation, DDS_AUTO_DATA_REPRESENTATION)) {
        DDSLog_exception(kSubmodule, "DDS_DataWriterQos_get_defaultI", OVX_LOG_GET_FAILURE_s,
                         "writer default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The copying is shared with the other endpoint kind through DDS_EndpointQos_copy_from_topic_qosI.
// The submodule and method name are passed along so that its messages point to the writer.
DDS_ReturnCode_t DDS_DataWriterQos_copy_from_topic_qosI(Qos *self, const DDS_TopicQos *topic_qos) {
    return DDS_EndpointQos_copy_from_topic_qosI(self, topic_qos, kSubmodule, "DDS_DataWriterQos_copy_from_topic_qosI");
}

// Looks for one kind of conflict: durable writer history together with batching or with
// multi-channel. Other inconsistencies in the QoS are not examined, so TRUE does not mean that the
// value is usable as a whole.
DDS_Boolean DDS_DataWriterQos_is_supportedI(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_DataWriterQos_is_supportedI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    const bool channels = DDS_ChannelSettingsSeq_get_length(&self->multi_channel.channels) > 0;
    const bool batching = self->batch.enable != 0;
    // With neither feature in use there is nothing that could conflict, so the property lookup is
    // skipped.
    if (!batching && !channels) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_Property_t *plugin = DDS_PropertyQosPolicyHelper_lookup_property(&self->property, kHistoryPluginProperty);
    // Absence of the property, a null value and any other plugin name all count as no durable
    // history. The comparison is exact, including case.
    if (plugin == nullptr || plugin->value == nullptr || std::strcmp(plugin->value, kDurableHistoryPlugin) != 0) {
        return DDS_BOOLEAN_TRUE;
    }
    // The two conflicts are tested separately, so a QoS with both batching and channels logs both
    // messages before the single FALSE.
    if (batching) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_UNSUPPORTED_s, "durable writer history and batch");
    }
    if (channels) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_UNSUPPORTED_s, "durable writer history and multi-channel");
    }
    return DDS_BOOLEAN_FALSE;
}

// ---- Conversion to and from the core --------------------------------------------------------

namespace {

constexpr const char *kToCoreMethod = "DDS_DataWriterQos_to_presentation_qosI";

// Logs a failure and returns the code unchanged, so that a conversion can be wrapped and its
// result tested in one condition. A code of OK passes through silently.
DDS_ReturnCode_t setFailure(DDS_ReturnCode_t rc, const char *what) {
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kToCoreMethod, DDS_LOG_SET_FAILURE_s, what);
    }
    return rc;
}

// The builtin meta writers the library creates itself: only the
// participant-message writer is one this conversion serves.
DDS_ReturnCode_t metaWriterToCore(const Qos &qos, PRESPsWriterQos *core, DDS_UnsignedLong objectId) {
    // A writer counts as meta only when the meta_entity flag is set and its object id is one of
    // these two values. Either condition alone sends it down the ordinary path.
    const bool meta =
        qos.protocol.meta_entity && (qos.protocol.rtps_object_id == 0x201 || qos.protocol.rtps_object_id == 0x100);
    if (!meta) {
        // The volatile secure writer is marked as built in but keeps its endpoint flags, because
        // it does not go through the meta branch. Other ordinary writers leave builtin_writer as
        // the record had it.
        if (objectId == MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER) {
            core->builtin_writer = 1;
        }
        return DDS_RETCODE_OK;
    }
    // The user flag is cleared and the meta flag set, with the other bits kept. The arithmetic is
    // done in a wider integer type, hence the cast back to the field's type.
    core->endpoint_flags =
        static_cast<DDS_UnsignedShort>((core->endpoint_flags & ~PRES_WRITER_FLAG_USER) | PRES_WRITER_FLAG_META);
    core->builtin_writer = 1;
    // The choice is made on the objectId argument, not on the QoS's rtps_object_id that was tested
    // above, so the caller must pass the one that belongs to this writer. In the failing cases the
    // flags have already been changed, and the record should not be used.
    switch (objectId) {
        case MIG_RTPS_ENTITYID_SPDP_WRITER:
            DDSLog_exception(kSubmodule, kToCoreMethod, DDS_LOG_UNSUPPORTED_s, "spdp participant writer");
            return DDS_RETCODE_ERROR;
        case MIG_RTPS_ENTITYID_SPDP_BOOTSTRAP_WRITER:
            DDSLog_exception(kSubmodule, kToCoreMethod, DDS_LOG_UNSUPPORTED_s, "SPDP2 participant bootstrap writer");
            return DDS_RETCODE_ERROR;
        case MIG_RTPS_ENTITYID_LOCATOR_PING_WRITER:
            DDSLog_exception(kSubmodule, kToCoreMethod, DDS_LOG_UNSUPPORTED_s, "locator ping writer");
            return DDS_RETCODE_ERROR;
        case MIG_RTPS_ENTITYID_STATELESS_WRITER:
            core->endpoint_flags |= PRES_WRITER_FLAG_PARTICIPANT_MESSAGE;
            // Besides naming the companion reader, this value is read again by
            // DDS_DataWriterQos_to_presentation_qosI, which recognizes the participant-message
            // writer by it and sets its blocking-thread limits.
            core->companion_object_id = MIG_RTPS_ENTITYID_STATELESS_READER;
            return DDS_RETCODE_OK;
        default:
            DDSLog_exception(kSubmodule, kToCoreMethod, DDS_LOG_BAD_PARAMETER_s, "object-id");
            return DDS_RETCODE_ERROR;
    }
}

// One core entry per channel; the record's count never exceeds the entries
// filled, and a channel that cannot be converted fails the conversion.
DDS_ReturnCode_t channelsToCore(const DDS_MultiChannelQosPolicy &policy, PRESPsWriterQos *core,
                                const DDS_DataWriterQosParticipantI &participant) {
    // An earlier conversion may have left an array in the record. It is released and the record
    // cleared before anything else, so the early returns below leave an empty filter list.
    PRESLocatorFilterProperty &out = core->multi_channel;
    OVXOsapiHeap_freeArray(out.filters);
    out = PRESLocatorFilterProperty{};
    const DDS_Long count = DDS_ChannelSettingsSeq_get_length(&policy.channels);
    if (count == 0) {
        return DDS_RETCODE_OK;
    }
    // The array is sized by the sequence's maximum, not its length. A sequence with maximum 4 and
    // 2 channels gives 4 entries, of which 2 are filled and counted in length.
    const DDS_Long maximum = DDS_ChannelSettingsSeq_get_maximum(&policy.channels);
    out.filters = OVXOsapiHeap_allocateArray<PRESLocatorFilter>(static_cast<std::size_t>(maximum),
                                                                "struct PRESLocatorFilterProperty");
    if (out.filters == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, kToCoreMethod, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                         "Presentation Locator Filter Property");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    out.maximum = maximum;
    // The filter name, like each channel's expression below, is assigned and not duplicated, so
    // the policy has to stay alive for as long as the record refers to it.
    out.filterName = policy.filter_name;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy.channels, i);
        PRESLocatorFilter &filter = out.filters[i];
        filter = PRESLocatorFilter{};
        // Only a channel with multicast settings needs locators. For the others the entry keeps
        // the empty locator list from the reset above, and no configurator is required.
        if (DDS_TransportMulticastSettingsSeq_get_length(&channel->multicast_settings) > 0) {
            const DDS_ReturnCode_t rc =
                participant.configurator == nullptr
                    ? DDS_RETCODE_PRECONDITION_NOT_MET
                    : DDS_TransportMulticastSettingsSeq_to_locators(
                          &channel->multicast_settings, &filter.locators, participant.max_locators_per_channel,
                          participant.domain_id, &participant.qos->wire_protocol.rtps_well_known_ports,
                          core->enabled_transports, participant.configurator, DDS_BOOLEAN_FALSE, participant.worker,
                          kToCoreMethod);
            // Returning here leaves out.length at the number of finished channels: if the one at
            // index 2 fails, length is 2 and the half-built entry is not counted.
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, kToCoreMethod, OVX_LOG_ANY_FAILURE_s,
                                 "DDS_TransportMulticastSettingsSeq_to_locators failure");
                return rc;
            }
        }
        filter.expression = channel->filter_expression;
        // The length includes the terminating zero: an expression of 5 characters gives 6 and an
        // empty one gives 1. Null gives 0, which keeps it apart from an empty expression.
        filter.expressionLength = channel->filter_expression != nullptr
                                      ? static_cast<DDS_Long>(std::strlen(channel->filter_expression)) + 1
                                      : 0;
        out.length = i + 1;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// Runs the conversion in a fixed order, since later steps read what earlier ones wrote to core.
// The record must be initialized on entry because old arrays in it are released. After a failure
// it can be partly converted, and the caller still has to release it.
DDS_ReturnCode_t DDS_DataWriterQos_to_presentation_qosI(const Qos *qos, PRESPsWriterQos *core,
                                                        const DDS_DataWriterQosParticipantI *participant,
                                                        DDS_UnsignedLong object_id,
                                                        const DDS_DataWriterQosTopicI *topic) {
    // The participant pointer is tested before its qos member, which the last test reads through
    // it. Both are logged as "participant".
    if (DDS_Argument_isMissingI(qos, kSubmodule, kToCoreMethod, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, kToCoreMethod, "core_qos") ||
        DDS_Argument_isMissingI(participant, kSubmodule, kToCoreMethod, "participant") ||
        DDS_Argument_isMissingI(participant->qos, kSubmodule, kToCoreMethod, "participant")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Done first so that a builtin writer that cannot be served is refused before the other steps
    // fill the record.
    DDS_ReturnCode_t rc = metaWriterToCore(*qos, core, object_id);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // Converts each policy whose table row names a core field. The steps that follow handle the
    // rest, which need a second policy, the participant or the topic as well as their own value.
    if ((rc = setFailure(ddsqos::toCore(kEntity, qos, core), "QoS policy")) != DDS_RETCODE_OK) {
        return rc;
    }
    // Needs the general resource limits beside the writer's own, which is why this policy has no
    // conversion in its table row.
    if ((rc = setFailure(DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(
                             &qos->writer_resource_limits, &core->writer_resource_limits, &qos->resource_limits),
                         "data writer resource limits")) != DDS_RETCODE_OK) {
        return rc;
    }
    // Has to come after the resource limits are converted, or that conversion would overwrite the
    // two values. The companion id was set by metaWriterToCore, so this applies to the
    // participant-message writer alone.
    if (core->companion_object_id == MIG_RTPS_ENTITYID_STATELESS_READER) {
        core->writer_resource_limits.initial_concurrent_blocking_threads = 1;
        core->writer_resource_limits.max_concurrent_blocking_threads = 1;
    }
    // Must precede the transport policies and the channels, since both read
    // core->enabled_transports. Whatever code the conversion gives, the caller sees
    // DDS_RETCODE_BAD_PARAMETER.
    if (DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(
            core->enabled_transports, &qos->transport_selection.enabled_transports) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kToCoreMethod, DDS_LOG_ENABLED_TRANSPORT_ALIASES, 0);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Without a configurator the transport policies are skipped and the conversion goes on. Only a
    // channel with multicast settings then fails, in channelsToCore.
    if (participant->configurator != nullptr &&
        (rc = setFailure(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                             core, &qos->transport_selection, &qos->unicast, &qos->encapsulation, participant,
                             qos->protocol.meta_entity, DDS_BOOLEAN_TRUE),
                         "transport Qos policies")) != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&qos->publish_mode, &core->publish_mode,
                                                        participant->flow_controllers);
    if ((rc = setFailure(channelsToCore(qos->multi_channel, core, *participant), "multi_channel")) != DDS_RETCODE_OK) {
        return rc;
    }
    core->enable_data_consistency_check = qos->transfer_mode.shmem_ref_settings.enable_data_consistency_check ? 1 : 0;
    // The topic limits which data representations the writer may use. When no topic is given, the
    // default set takes its place.
    const DDS_UnsignedLong mask =
        topic != nullptr ? topic->allowed_representations : kDataWriterQosDefaultRepresentations;
    if ((rc = setFailure(
             DDS_DataRepresentationQosPolicy_to_presentation_qos(&qos->representation, &core->representation, mask),
             "data representation")) != DDS_RETCODE_OK) {
        return rc;
    }
    // The topic and its name may both be null, so they are tested before the comparison. For any
    // other topic name instance_state_marker keeps the value the record came with.
    if (topic != nullptr && topic->topic_name != nullptr &&
        (std::strcmp(topic->topic_name, "PRESInstanceStateDataResponse") == 0 ||
         std::strcmp(topic->topic_name, "PRESInstanceStateDataResponseSecure") == 0)) {
        core->instance_state_marker = 0;
    }
    return DDS_RETCODE_OK;
}

// Reads a QoS back from a core record into an already initialized value. Transport selection,
// unicast, encapsulation, channels and transfer mode are not read back, so qos keeps its own
// values for them. The flow controller's name is an argument because the record holds only the
// controller.
DDS_ReturnCode_t DDS_DataWriterQos_from_presentation_qosI(Qos *qos, const PRESPsWriterQos *core,
                                                          const char *flow_controller_name) {
    static const char *const METHOD_NAME = "DDS_DataWriterQos_from_presentation_qosI";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "core_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t rc = ddsqos::fromCore(kEntity, qos, core);
    if (rc == DDS_RETCODE_OK) {
        // The loaned-sample allocation is the writer's, as created.
        const DDS_AllocationSettings_t loans = qos->writer_resource_limits.writer_loaned_sample_allocation;
        // Both loan settings are saved before the resource limits are converted and put back
        // afterwards, even if that conversion fails, so the values that qos came with survive it.
        const DDS_Boolean initializeLoans = qos->writer_resource_limits.initialize_writer_loaned_sample;
        rc = DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(&qos->writer_resource_limits,
                                                                                &core->writer_resource_limits);
        qos->writer_resource_limits.writer_loaned_sample_allocation = loans;
        qos->writer_resource_limits.initialize_writer_loaned_sample = initializeLoans;
    }
    // Each step runs only while rc is still OK. The first failure skips the rest and falls through
    // to the one log call at the end.
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DataRepresentationQosPolicy_from_presentation_qos(&qos->representation, &core->representation);
    }
    if (rc == DDS_RETCODE_OK) {
        // The name is the controller's, or the default controller's.
        DDS_PublishModeQosPolicy &mode = qos->publish_mode;
        // The publish mode is worked out from the record: a flow controller means asynchronous.
        // Without one the mode is synchronous and the name is the default controller's, even if
        // flow_controller_name was given.
        const bool asynchronous = core->publish_mode.flow_controller != nullptr;
        const char *name =
            asynchronous && flow_controller_name != nullptr ? flow_controller_name : DDS_DEFAULT_FLOW_CONTROLLER_NAME;
        // The new name is duplicated before the old one is freed. If memory runs out, the old name
        // is still intact, and a flow_controller_name that points to the policy's own current name
        // is read before it is released.
        char *copy = OVXOsapiUtility_strDuplicate(name);
        if (copy == nullptr) {
            rc = DDS_RETCODE_OUT_OF_RESOURCES;
        } else {
            DDS_PublishModeQosPolicy_free_name(&mode);
            mode.flow_controller_name = copy;
            mode.kind = asynchronous ? DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS : DDS_SYNCHRONOUS_PUBLISH_MODE_QOS;
            mode.priority = core->publish_mode.priority;
        }
    }
    // At this point qos can be partly converted. It is still a value that its owner has to
    // finalize.
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "QoS");
    }
    return rc;
}

// Converts the transport policies that need the participant's configurator. Unlike
// DDS_DataWriterQos_to_presentation_qosI, which skips this step when there is no configurator, a
// direct call without one is refused.
DDS_ReturnCode_t DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
    PRESPsWriterQos *core, const DDS_TransportSelectionQosPolicy *transport_selection,
    const DDS_TransportUnicastQosPolicy *unicast, const DDS_TransportEncapsulationQosPolicy *encapsulation,
    const DDS_DataWriterQosParticipantI *participant, DDS_Boolean meta_entity, DDS_Boolean convert_encapsulation) {
    static const char *const METHOD_NAME = "DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos";
    if (DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "core_qos") ||
        DDS_Argument_isMissingI(transport_selection, kSubmodule, METHOD_NAME, "transport_selection") ||
        DDS_Argument_isMissingI(unicast, kSubmodule, METHOD_NAME, "unicast") ||
        DDS_Argument_isMissingI(encapsulation, kSubmodule, METHOD_NAME, "encapsulation") ||
        DDS_Argument_isMissingI(participant, kSubmodule, METHOD_NAME, "participant") ||
        DDS_Argument_isMissingI(participant->configurator, kSubmodule, METHOD_NAME, "configurator")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Bundles what the locator conversion needs from the participant. The ports are reached
    // through participant->qos, which is not among the arguments tested above, so a direct caller
    // must have set it.
    const DDS_EndpointTransportContextI transports{
        participant->configurator, participant->domain_id, participant->participant_index,
        &participant->qos->wire_protocol.rtps_well_known_ports, participant->worker};
    // Worked out in a full list, then kept in one sized to what it holds.
    PRESLocatorQosPolicy locators{};
    // Reads core->enabled_transports, so the aliases must already be in the record. It also writes
    // core->use_participant_unicast, while the locators go to the local list and reach the record
    // only with the assignment below.
    const DDS_ReturnCode_t rc = DDS_TransportUnicastQosPolicy_to_endpoint_locatorsI(
        unicast, transport_selection, &locators, participant->max_unicast_locators, core->enabled_transports,
        transports, meta_entity, &core->use_participant_unicast, kSubmodule, METHOD_NAME);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // Failure here means that there was no memory for the list kept in the record, and it is
    // reported as such.
    if (!PRESLocatorList_assign(&core->unicast_locators, locators)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "locators");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The encapsulation is converted only on request and only when settings exist. An empty list
    // leaves core->encapsulation as it was.
    if (convert_encapsulation && DDS_TransportEncapsulationSettingsSeq_get_length(&encapsulation->value) > 0) {
        const DDS_ReturnCode_t rc = DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
            encapsulation, &core->encapsulation, DDS_BOOLEAN_TRUE, participant->configurator, participant->worker);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ENABLED_TRANSPORT_ALIASES, 0);
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

// Releases the whole record through the core's own finalizer.
// DDS_DataWriterQos_finalize_presentation_qosI below is the narrower one, which goes through
// selected members.
void DDS_DataWriterQos_free_presentation_qosI(PRESPsWriterQos *core) { PRESPsWriterQos_finalize(core); }

// Prepares a core record to receive a QoS of bounded size: the limits say how many octets, list
// entries and string bytes to make room for. Nothing is converted here.
DDS_ReturnCode_t DDS_DataWriterQos_setup_presentation_qosI(
    Qos *qos, PRESPsWriterQos *core, DDS_Long user_data_max_length, DDS_Long property_list_max_length,
    DDS_Long property_string_max_length, DDS_Long data_tag_list_max_length, DDS_Long data_tag_string_max_length,
    DDS_Long max_endpoint_groups) {
    static const char *const METHOD_NAME = "DDS_DataWriterQos_setup_presentation_qosI";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "core_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The calls stop at the first failure, and what was set up before it stays in the record, so
    // the caller has to release the record after an error too.
    if (DDS_UserDataQosPolicy_setup_presentation_policyI(&qos->user_data, &core->user_data, user_data_max_length) !=
            DDS_RETCODE_OK ||
        DDS_EntityNameQosPolicy_setup_presentation_policyI(&qos->publication_name, &core->publication_name) !=
            DDS_RETCODE_OK ||
        DDS_DurabilityQosPolicy_setup_presentation_policy(&qos->durability, &core->durability) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // Properties and tags share one setup function because both are kept as PRESSequenceProperty.
    // It reports failure with a non-zero value.
    if (DDS_PropertySeq_setup_presentation_qosI(&core->property, property_list_max_length,
                                                property_string_max_length) != 0 ||
        DDS_PropertySeq_setup_presentation_qosI(&core->data_tags, data_tag_list_max_length,
                                                data_tag_string_max_length) != 0) {
        return DDS_RETCODE_ERROR;
    }
    PRESEndpointGroupList &groups = core->availability.required_matched_endpoint_groups;
    // With a limit of 0 or less nothing is allocated and the array pointer stays as it was, but
    // the limit is still stored as given.
    if (max_endpoint_groups > 0) {
        groups.array = OVXOsapiHeap_allocateArray<PRESEndpointGroup>(static_cast<std::size_t>(max_endpoint_groups),
                                                                     "PRESEndpointGroup");
        if (groups.array == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "allocation failure");
            return DDS_RETCODE_ERROR;
        }
    }
    // Set only after the allocation has succeeded, so a failed one does not leave a maximum for
    // entries that do not exist. The length starts at 0 because no group is filled in yet.
    groups.maximum = max_endpoint_groups;
    groups.length = 0;
    return DDS_RETCODE_OK;
}

// Accepts null and does nothing then. Each path returns 0, so the result tells the caller nothing
// about what was released.
int DDS_DataWriterQos_finalize_presentation_qosI(PRESPsWriterQos *core) {
    if (core == nullptr) {
        return 0;
    }
    // Only the element array is released. For lists built by namesToCore the strings belong to the
    // QoS and must not be freed here. Clearing the list leaves no pointer to the freed array.
    for (PRESSequenceProperty *list : {&core->property, &core->data_tags}) {
        OVXOsapiHeap_freeArray(list->elements);
        *list = PRESSequenceProperty{};
    }
    PRESDurabilityQosPolicy_finalize(&core->durability);
    // The loop goes over the addresses of the two name fields, so that each field itself can be
    // set to null after its string is freed. Both strings must come from the heap's string
    // allocator, or be null.
    for (char **name : {&core->publication_name.name, &core->publication_name.role_name}) {
        OVXOsapiHeap_freeString(*name);
        *name = nullptr;
    }
    PRESAvailabilityQosPolicy_finalize(&core->availability);
    return 0;
}
