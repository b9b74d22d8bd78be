// Internal operations of the QoS policies: consistency checks, conversions
// to and from the core's forms, and the defaults that the entity QoS code
// starts from.
#pragma once

#include "core/pres/qos/QosPolicy.h"
#include "dds_c/dds_c_qos.h"

// ---- Allocation settings -------------------------------------------------

DDS_Boolean DDS_AllocationSettings_is_consistentI(const DDS_AllocationSettings_t *self);
DDS_Boolean DDS_AllocationSettings_equalsI(const DDS_AllocationSettings_t *left, const DDS_AllocationSettings_t *right);

// ---- Durability ------------------------------------------------------------

extern const DDS_DurabilityQosPolicy DDS_DURABILITY_QOS_POLICY_DEFAULT;

// Like the other consistency checks in this header, it takes the policy by const pointer: it gives
// a verdict and corrects nothing, so the caller must refuse a policy that fails.
DDS_Boolean DDS_DurabilityQosPolicy_isConsistent(const DDS_DurabilityQosPolicy *self);
// The destination comes last when converting to the core's form and first when converting from it.
// In both directions the DDS policy is the first argument and the core's form the second, with
// const marking the side that is only read.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_qos_policy(const DDS_DurabilityQosPolicy *self,
                                                                    PRESDurabilityQosPolicy *core);
DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy(DDS_DurabilityQosPolicy *self,
                                                                      const PRESDurabilityQosPolicy *core);
// Neither side is const here, unlike in the two conversions above, so a caller can't hand over a
// shared constant such as the default policy.
DDS_ReturnCode_t DDS_DurabilityQosPolicy_setup_presentation_policy(DDS_DurabilityQosPolicy *self,
                                                                   PRESDurabilityQosPolicy *core);
// TRANSIENT and PERSISTENT ask for a persistence service, which this
// library does not have: their endpoints keep and receive history as
// TRANSIENT_LOCAL ones do. Says so (warning level) for an endpoint made
// with either kind; entity names it ("DataWriter", "DataReader").
void DDS_DurabilityQosPolicy_warnServedAsTransientLocalI(const DDS_DurabilityQosPolicy *self,
                                                         DDS_UnsignedLong submodule, const char *method,
                                                         const char *entity);

// ---- Timing, reliability, ordering and ownership --------------------------

extern const DDS_DeadlineQosPolicy DDS_DEADLINE_QOS_POLICY_DEFAULT;
// These defaults need extern: in C++ a const object at namespace scope otherwise has internal
// linkage. A source file that defines one must include this header first, or its definition stays
// private to that file and the other users fail to link.
extern const DDS_LatencyBudgetQosPolicy DDS_LATENCY_BUDGET_QOS_POLICY_DEFAULT;
extern const DDS_LivelinessQosPolicy DDS_LIVELINESS_QOS_POLICY_DEFAULT;
extern const DDS_LifespanQosPolicy DDS_LIFESPAN_QOS_POLICY_DEFAULT;
extern const DDS_TimeBasedFilterQosPolicy DDS_TIME_BASED_FILTER_QOS_POLICY_DEFAULT;
// Writer default (reliable); topic and reader default to best effort.
extern const DDS_ReliabilityQosPolicy DDS_RELIABILITY_QOS_POLICY_WRITER_DEFAULT;
// Code that sets up a writer must not start from this one. Under the DDS matching rules a
// best-effort writer can't serve a reader that asks for reliable delivery, while the reliable
// writer default also matches a best-effort reader.
extern const DDS_ReliabilityQosPolicy DDS_RELIABILITY_QOS_POLICY_DEFAULT;
// Writer tolerance 100 ms; topic and reader 30 s.
extern const DDS_DestinationOrderQosPolicy DDS_DESTINATION_ORDER_QOS_POLICY_WRITER_DEFAULT;
// The choice between the two matters: a writer started from this default would have a tolerance of
// 30 s instead of 100 ms, 300 times as long.
extern const DDS_DestinationOrderQosPolicy DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT;
extern const DDS_OwnershipQosPolicy DDS_OWNERSHIP_QOS_POLICY_DEFAULT;
extern const DDS_OwnershipStrengthQosPolicy DDS_OWNERSHIP_STRENGTH_QOS_POLICY_DEFAULT;
extern const DDS_PresentationQosPolicy DDS_PRESENTATION_QOS_POLICY_DEFAULT;

DDS_Boolean DDS_DeadlineQosPolicy_is_consistentI(const DDS_DeadlineQosPolicy *self);
DDS_Boolean DDS_LifespanQosPolicy_is_consistentI(const DDS_LifespanQosPolicy *self);
// The flag comes from the caller, so the same policy can get a different verdict depending on
// where it is used. Pass the value that fits the entity being checked.
DDS_Boolean DDS_LivelinessQosPolicy_is_consistentI(const DDS_LivelinessQosPolicy *self, DDS_Boolean check_assertions);
// Whether service requests are enabled is not something this check can find by itself, so the
// caller has to supply it along with the policy.
DDS_Boolean DDS_ReliabilityQosPolicy_is_consistentI(const DDS_ReliabilityQosPolicy *self,
                                                    DDS_Boolean service_request_enabled);

// The result is a return code and the core's form is filled through the pointer, so test the code
// before using core. The batch conversions further down return nothing.
DDS_ReturnCode_t DDS_LivelinessQosPolicy_to_presentation_qos_policy(const DDS_LivelinessQosPolicy *self,
                                                                    PRESLivelinessQosPolicy *core);
// Writes into a policy that the caller provides; core is only read, so a live core property can be
// passed directly.
DDS_ReturnCode_t DDS_LivelinessQosPolicy_from_presentation_qos_policy(DDS_LivelinessQosPolicy *self,
                                                                      const PRESLivelinessQosPolicy *core);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_qos_policy(const DDS_ReliabilityQosPolicy *self,
                                                                     PRESReliabilityQosPolicy *core);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_qos_policy(DDS_ReliabilityQosPolicy *self,
                                                                       const PRESReliabilityQosPolicy *core);
// The writer's default tolerance differs from the one of topics and readers, but there is a single
// conversion for all: it gets no hint of the entity kind and has only the values in self to go by.
DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(const DDS_DestinationOrderQosPolicy *self,
                                                                          PRESDestinationOrderQosPolicy *core);
DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(DDS_DestinationOrderQosPolicy *self,
                                                                            const PRESDestinationOrderQosPolicy *core);
DDS_ReturnCode_t DDS_OwnershipQosPolicy_to_presentation_qos_policy(const DDS_OwnershipQosPolicy *self,
                                                                   PRESOwnershipQosPolicy *core);
DDS_ReturnCode_t DDS_OwnershipQosPolicy_from_presentation_qos_policy(DDS_OwnershipQosPolicy *self,
                                                                     const PRESOwnershipQosPolicy *core);
// Access scope and the coherent and ordered flags belong to publishers and subscribers in DDS, so
// this pair serves those entities rather than single writers or readers.
DDS_ReturnCode_t DDS_PresentationQosPolicy_to_presentation_qos_policy(const DDS_PresentationQosPolicy *self,
                                                                      PRESPresentationQosPolicy *core);
DDS_ReturnCode_t DDS_PresentationQosPolicy_from_presentation_qos_policy(DDS_PresentationQosPolicy *self,
                                                                        const PRESPresentationQosPolicy *core);

// ---- History, limits, durability service, lifecycle, entity factory -------

extern const DDS_HistoryQosPolicy DDS_HISTORY_QOS_POLICY_DEFAULT;
extern const DDS_ResourceLimitsQosPolicy DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
extern const DDS_DurabilityServiceQosPolicy DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT;
extern const DDS_WriterDataLifecycleQosPolicy DDS_WRITER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT;
extern const DDS_ReaderDataLifecycleQosPolicy DDS_READER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT;
extern const DDS_EntityFactoryQosPolicy DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT;

// Looks at the history alone. A depth that passes here can still clash with the resource limits,
// which takes the combined check below.
DDS_Boolean DDS_HistoryQosPolicy_is_consistentI(const DDS_HistoryQosPolicy *self);
// The policy doesn't say whether the topic's type has a key, so the caller passes it. Limits on
// instances mean something different without keys, since DDS then treats the whole topic as one
// instance.
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistentI(const DDS_ResourceLimitsQosPolicy *self, DDS_Boolean keyed);
// A rule across two policies, which neither single check can see. DDS requires, for example, that
// a KEEP_LAST depth not exceed max_samples_per_instance: a depth of 10 with a limit of 5 is
// inconsistent although each value is valid by itself. Run it again when either policy changes.
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(const DDS_ResourceLimitsQosPolicy *self,
                                                                 const DDS_HistoryQosPolicy *history);
// The durability service policy carries history and resource limit settings of its own in DDS,
// separate from the entity's history and limits. Converting those two does not cover this one.
DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(const DDS_DurabilityServiceQosPolicy *self,
                                                                           PRESDurabilityServiceQosPolicy *core);
DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(
    DDS_DurabilityServiceQosPolicy *self, const PRESDurabilityServiceQosPolicy *core);
// The verdict is the return value and the kind comes back through out, so read out only after the
// return value has been tested.
DDS_Boolean DDS_DataReaderInstanceRemovalKind_parse(DDS_DataReaderInstanceRemovalKind *out, const char *text);

// ---- Data, partition, name and type policies --------------------------------

#include "dds_c/dds_c_qos_data.h"

// The user, topic and group data policies share one core form, PRESSequenceOctet. The compiler
// therefore can't tell when the core field of another data policy is passed; check the pairing by
// hand when adding a call. The length limit is an argument because the policy doesn't hold it.
DDS_ReturnCode_t DDS_UserDataQosPolicy_setup_presentation_policyI(DDS_UserDataQosPolicy *self, PRESSequenceOctet *core,
                                                                  DDS_Long max_length);
// Same form as the user data function, with its own limit argument: the limit for one data policy
// need not be the one for another.
DDS_ReturnCode_t DDS_TopicDataQosPolicy_setup_presentation_policyI(DDS_TopicDataQosPolicy *self,
                                                                   PRESSequenceOctet *core, DDS_Long max_length);
// The core sequence and self are both writable here, so neither may be a shared constant.
DDS_ReturnCode_t DDS_GroupDataQosPolicy_setup_presentation_policyI(DDS_GroupDataQosPolicy *self,
                                                                   PRESSequenceOctet *core, DDS_Long max_length);
// Two independent limits, one on the number of partitions and one on their total text. Few long
// names can break the second while keeping the first, and many short ones the reverse.
DDS_Boolean DDS_PartitionQosPolicy_is_consistent(const DDS_PartitionQosPolicy *self, DDS_Long max_partitions,
                                                 DDS_Long max_partition_cumulative_characters);
// Fills the partition with loaned memory: pointers (length, maximum) for the
// elements and characters (one byte longer than the core string) for the
// text. 0 on success, 1 when the loan fails or there are more names than
// elements. The caller frees both buffers after use.
int DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(DDS_PartitionQosPolicy *self,
                                                             const PRESPartitionQosPolicy *core, char **pointers,
                                                             DDS_Long length, DDS_Long maximum, char *characters);
DDS_Boolean DDS_EntityNameQosPolicy_is_consistentI(const DDS_EntityNameQosPolicy *self);
// The entity name has a setup function and a conversion with the same arguments. Neither takes
// self as const.
DDS_ReturnCode_t DDS_EntityNameQosPolicy_setup_presentation_policyI(DDS_EntityNameQosPolicy *self,
                                                                    PRESEntityNameQosPolicy *core);
// Here self is not const, unlike in the conversions to the core's form of the other policies, so a
// caller that holds a const policy needs a copy of its own.
DDS_ReturnCode_t DDS_EntityNameQosPolicy_to_presentation_qos_policy(DDS_EntityNameQosPolicy *self,
                                                                    PRESEntityNameQosPolicy *core);
DDS_ReturnCode_t DDS_EntityNameQosPolicy_from_presentation_qos_policy(DDS_EntityNameQosPolicy *self,
                                                                      const PRESEntityNameQosPolicy *core);
// Takes the same core type as the conversion above but returns nothing, so a caller that must know
// whether the name arrived has to use the one with a return code.
void DDS_EntityNameQosPolicy_from_endpoint_property(DDS_EntityNameQosPolicy *self, const PRESEntityNameQosPolicy *src);
// The flag is the caller's decision and is not stored in the policy. The reverse conversion takes
// no such flag, so it has only the core's values to work from.
DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
    const DDS_TypeConsistencyEnforcementQosPolicy *self, PRESTypeConsistencyEnforcementQosPolicy *core,
    DDS_Boolean auto_disallows);
DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
    DDS_TypeConsistencyEnforcementQosPolicy *self, const PRESTypeConsistencyEnforcementQosPolicy *core);

// ---- Reliable writer and reader protocols ---------------------------------------

#include "dds_c/dds_c_qos_protocol.h"

// The reliable settings have a default apart from the one for the whole protocol policy. Use this
// for the nested struct alone and the next one for the complete policy.
extern const DDS_RtpsReliableWriterProtocol_t DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
extern const DDS_DataWriterProtocolQosPolicy DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT;
extern const DDS_RtpsReliableReaderProtocol_t DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;
extern const DDS_DataReaderProtocolQosPolicy DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT;

// Compares the reliable settings only. Equality here says nothing about the other members of the
// writer's protocol policy.
DDS_Boolean DDS_RtpsReliableWriterProtocol_is_equalI(const DDS_RtpsReliableWriterProtocol_t *a,
                                                     const DDS_RtpsReliableWriterProtocol_t *b);
// Runs every rule and logs each one that fails.
DDS_Boolean DDS_RtpsReliableWriterProtocol_is_consistentI(const DDS_RtpsReliableWriterProtocol_t *self);
// Returns nothing, so it can't report a bad value. The consistency check has to come first if the
// settings are not known to be valid.
void DDS_RtpsReliableWriterProtocol_to_presentation_qosI(const DDS_RtpsReliableWriterProtocol_t *self,
                                                         PRESReliableWriterProperty *core);
// The reverse, as the writer's get_qos reads the core back.
void DDS_RtpsReliableWriterProtocol_from_presentation_qosI(DDS_RtpsReliableWriterProtocol_t *self,
                                                           const PRESReliableWriterProperty *core);
// The writer's protocol check: the reliable settings only for a reliable writer.
DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_consistentI(const DDS_DataWriterProtocolQosPolicy *self,
                                                           DDS_Boolean reliable);

// The reader's counterpart of the writer's comparison, under a slightly different name: equalI
// here, is_equalI there.
DDS_Boolean DDS_RtpsReliableReaderProtocol_equalI(const DDS_RtpsReliableReaderProtocol_t *a,
                                                  const DDS_RtpsReliableReaderProtocol_t *b);
// Stops at the first failing rule.
DDS_Boolean DDS_RtpsReliableReaderProtocol_is_consistentI(const DDS_RtpsReliableReaderProtocol_t *self);
// The core keeps the reader's reliable settings inside PRESSrReaderProperty and not in a struct of
// their own, as it does for the writer. The caller passes that larger property, which must exist
// before this call.
void DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(const DDS_RtpsReliableReaderProtocol_t *self,
                                                        PRESSrReaderProperty *core);
// Reads the settings back out of the same property. Like the conversion to it, it has no way to
// report a failure.
void DDS_RtpsReliableReaderProtocol_from_SrReaderPropertyI(DDS_RtpsReliableReaderProtocol_t *self,
                                                           const PRESSrReaderProperty *core);
// Takes no flag for reliability, unlike the writer's check, so the verdict can't depend on whether
// the reader is reliable.
DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_consistentI(const DDS_DataReaderProtocolQosPolicy *self);

// ---- Writer, reader and participant resource limits ------------------------------

extern const DDS_DataWriterResourceLimitsQosPolicy DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
extern const DDS_DataReaderResourceLimitsQosPolicy DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
extern const DDS_DomainParticipantResourceLimitsQosPolicy DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;

// Sees this policy alone. The standard resource limits, which the conversion below needs, are not
// part of this check.
DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(const DDS_DataWriterResourceLimitsQosPolicy *self);
// resource_limits: the writer's standard limits, which resolve the automatic
// counts of the loaned-sample allocation.
DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(
    const DDS_DataWriterResourceLimitsQosPolicy *self, PRESWriterResourceLimits *core,
    const DDS_ResourceLimitsQosPolicy *resource_limits);
// Takes no standard limits, unlike the conversion to the core: it can only give back what the core
// holds, so do not expect the user's automatic settings to return unchanged.
DDS_ReturnCode_t DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(
    DDS_DataWriterResourceLimitsQosPolicy *self, const PRESWriterResourceLimits *core);
// The kind is supplied by the caller, which makes this a check across settings: when the kind
// changes, the limits have to be checked again even if they stay the same.
DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(const DDS_DataReaderResourceLimitsQosPolicy *self,
                                                                 DDS_InstanceStateConsistencyKind isc_kind);
// Returns nothing in both directions, while the writer's conversions return a code. A shared call
// pattern for the two can't rely on a result.
void DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(const DDS_DataReaderResourceLimitsQosPolicy *self,
                                                                      PRESReaderResourceLimits *core);
void DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(DDS_DataReaderResourceLimitsQosPolicy *self,
                                                                        const PRESReaderResourceLimits *core);
// Goes one way only: this header declares no reverse, so the participant's limits must be kept in
// their QoS form if they have to be read back.
DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, PRESParticipantDiscoveryLimits *out);

// ---- Thread settings, event, receiver pool, database -------------------------------

#include "core/osapi/thread/CpuBitmap.h"
#include "dds_c/dds_c_qos_thread.h"

// The CPU list conversions below work on settings of this type, so a settings object started from
// this default can be passed to them.
extern const DDS_ThreadSettings_t DDS_THREAD_SETTINGS_DEFAULT;
extern const DDS_EventQosPolicy DDS_EVENT_QOS_POLICY_DEFAULT;
extern const DDS_ReceiverPoolQosPolicy DDS_RECEIVER_POOL_QOS_POLICY_DEFAULT;
extern const DDS_DatabaseQosPolicy DDS_DATABASE_QOS_POLICY_DEFAULT;
extern const DDS_SystemResourceLimitsQosPolicy DDS_SYSTEM_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;

// CPUs outside 0 to 1023 are dropped; a rotation other than 0 or 1 gives
// DDS_RETCODE_BAD_PARAMETER with the bitmap still filled (rotation 0).
DDS_ReturnCode_t DDS_ThreadSettings_cpuListToBitmap(OVXOsapiCpuBitmap *bitmap, const DDS_ThreadSettings_t *self);
// The set CPUs in ascending order; DDS_RETCODE_OUT_OF_RESOURCES when the
// list cannot hold them.
DDS_ReturnCode_t DDS_ThreadSettings_CpuListFromBitmap(const OVXOsapiCpuBitmap *bitmap, DDS_ThreadSettings_t *self);
DDS_Boolean DDS_EventQosPolicy_is_consistentI(const DDS_EventQosPolicy *self);
DDS_Boolean DDS_ReceiverPoolQosPolicy_is_consistentI(const DDS_ReceiverPoolQosPolicy *self);
DDS_Boolean DDS_DatabaseQosPolicy_is_consistentI(const DDS_DatabaseQosPolicy *self);

// ---- Data representation ------------------------------------------------------------

#include "dds_c/dds_c_qos_representation.h"

extern const DDS_DataRepresentationQosPolicy DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT;

// for_writer: a writer keeps only the least significant compression id.
DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copyI(DDS_DataRepresentationQosPolicy *self,
                                                                       const DDS_DataRepresentationQosPolicy *from,
                                                                       DDS_Boolean for_writer);
// topic_name and type_name (either may be NULL) name the topic in the log
// line; log_level 0 logs nothing.
DDS_Boolean DDS_DataRepresentationQosPolicy_is_representation_allowed(DDS_DataRepresentationId_t id,
                                                                      DDS_UnsignedLong mask, const char *topic_name,
                                                                      const char *type_name, int log_level);
// The policy by itself can't be judged: the mask, the writer or reader role, batching and the flat
// data flag all come from the caller. Pass the values of the entity being made, as a list that is
// fine for a reader may not be for a writer. The names only serve the log.
DDS_Boolean DDS_DataRepresentationQosPolicy_is_consistentI(const DDS_DataRepresentationQosPolicy *self,
                                                           const char *topic_name, const char *type_name,
                                                           DDS_UnsignedLong mask, DDS_Boolean is_writer,
                                                           DDS_Boolean batching_enabled, DDS_Boolean is_flat_data);
// The mask is an input here as well as in the check. Give both the same value, or the list is
// converted under other conditions than those it was checked for.
DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_to_presentation_qos(const DDS_DataRepresentationQosPolicy *self,
                                                                     PRESDataRepresentationQosPolicy *core,
                                                                     DDS_UnsignedLong mask);
DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos(DDS_DataRepresentationQosPolicy *self,
                                                                       const PRESDataRepresentationQosPolicy *core);
// The same conversion with an upper bound on the elements chosen by the caller, for a destination
// whose capacity is fixed elsewhere.
DDS_ReturnCode_t DDS_DataRepresentationQosPolicy_from_presentation_qos_ext(DDS_DataRepresentationQosPolicy *self,
                                                                           const PRESDataRepresentationQosPolicy *core,
                                                                           DDS_UnsignedLong max_elements);

// ---- Publish mode, asynchronous publisher, batch, transfer mode, service, user objects

#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_publication.h"

extern const DDS_PublishModeQosPolicy DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT;
extern const DDS_AsynchronousPublisherQosPolicy DDS_ASYNCHRONOUS_PUBLISHER_QOS_POLICY_DEFAULT;
extern const DDS_BatchQosPolicy DDS_BATCH_QOS_POLICY_DEFAULT;
extern const DDS_DataWriterTransferModeQosPolicy DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT;
extern const DDS_UserObjectQosPolicy DDS_USER_OBJECT_QOS_POLICY_DEFAULT;

// How a participant's flow controllers are found by name (the participant
// code supplies it).
struct DDS_FlowControllerLookupI {
    // Handed back unchanged as the first argument of lookup. Being a void pointer, it keeps the
    // participant's type out of this header; the function must cast it to the type that was
    // stored, which the compiler can't check.
    void *participant;
    // A plain function pointer, so a lambda that captures can't be stored here; what the function
    // needs has to come through participant. The name is only read.
    PRESFlowController *(*lookup)(void *participant, const char *name);
};

// participant or properties may be NULL (the discovery configuration passes
// the participant's properties, the writer QoS the participant).
DDS_Boolean DDS_PublishModeQosPolicy_is_consistentI(const DDS_PublishModeQosPolicy *self,
                                                    const DDS_FlowControllerLookupI *participant,
                                                    const DDS_PropertyQosPolicy *properties);
// A controller that is not found is logged and leaves the property without one.
void DDS_PublishModeQosPolicy_to_presentation_qos_policy(const DDS_PublishModeQosPolicy *self,
                                                         PRESPublishModeProperty *core,
                                                         const DDS_FlowControllerLookupI *participant);
// Returns a code, while the batch conversions below do not; check it before the core's form is
// used.
DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(
    const DDS_AsynchronousPublisherQosPolicy *self, PRESAsynchronousPublisherQosPolicy *core);
DDS_ReturnCode_t DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(
    DDS_AsynchronousPublisherQosPolicy *self, const PRESAsynchronousPublisherQosPolicy *core);
// Run this before the batch conversion, which returns nothing and so can't refuse a setting.
DDS_Boolean DDS_BatchQosPolicy_is_consistentI(const DDS_BatchQosPolicy *self);
void DDS_BatchQosPolicy_to_presentation_qos_policy(const DDS_BatchQosPolicy *self, PRESBatchProperty *core);
// Overwrites the caller's policy from the core; there is no result to test.
void DDS_BatchQosPolicy_from_presentation_qos_policy(DDS_BatchQosPolicy *self, const PRESBatchProperty *core);
// Judges the settings of one entity kind. The check below takes the whole policy.
DDS_Boolean DDS_UserObjectSettings_is_consistentI(const DDS_UserObjectSettings_t *settings);
DDS_Boolean DDS_UserObjectQosPolicy_is_consistentI(const DDS_UserObjectQosPolicy *self);

// The sizes of the library's own record of each entity kind, after which
// the user objects are placed.
struct DDS_UserObjectRecordSizesI {
    // These sizes decide where a user object starts: behind a record of 96 bytes it can't begin
    // before offset 96. A size smaller than the real record would let the user object overlap the
    // library's own data, so they must follow every change to the records.
    DDS_Long participant, topic, content_filtered_topic, flow_controller, publisher, data_writer, subscriber,
        data_reader, read_condition, query_condition, index_condition;
};
// Participant-level and service-level objects go to separate core properties through two calls.
// Both take the same record sizes, so fill the struct once, completely, and pass it to both.
DDS_ReturnCode_t DDS_UserObjectQosPolicy_to_participant_property(const DDS_UserObjectQosPolicy *self,
                                                                 const DDS_UserObjectRecordSizesI *records,
                                                                 PRESParticipantUserObjectProperty *dst);
DDS_ReturnCode_t DDS_UserObjectQosPolicy_to_service_property(const DDS_UserObjectQosPolicy *self,
                                                             const DDS_UserObjectRecordSizesI *records,
                                                             PRESServiceUserObjectProperty *dst);

// ---- Availability ---------------------------------------------------------------------

#include "dds_c/dds_c_qos_availability.h"

// Starts with required subscriptions off, both waiting times at -1 seconds and 0 nanoseconds, and
// no endpoint groups.
extern const DDS_AvailabilityQosPolicy DDS_AVAILABILITY_QOS_POLICY_DEFAULT;

// The limits come from the participant's resource limits.
DDS_Boolean DDS_AvailabilityQosPolicy_is_consistentI(const DDS_AvailabilityQosPolicy *self, DDS_Boolean is_writer,
                                                     DDS_Long max_endpoint_groups,
                                                     DDS_Long max_endpoint_group_cumulative_characters);
// The core's group array is (re)allocated; PRESAvailabilityQosPolicy_finalize
// releases it. Role names are borrowed.
DDS_ReturnCode_t DDS_AvailabilityQosPolicy_to_presentation_qos_policy(const DDS_AvailabilityQosPolicy *self,
                                                                      PRESAvailabilityQosPolicy *core);
// Copies the role names, so the policy stays valid after the core's form is gone; the conversion
// to the core only borrows them. The group sequence in self must own its memory, otherwise the
// call fails. On failure self may be partly overwritten.
DDS_ReturnCode_t DDS_AvailabilityQosPolicy_from_presentation_qos_policy(DDS_AvailabilityQosPolicy *self,
                                                                        const PRESAvailabilityQosPolicy *core);

// ---- Monitoring -----------------------------------------------------------------------

#include "dds_c/dds_c_qos_monitoring.h"

extern const DDS_MonitoringQosPolicy DDS_MONITORING_QOS_POLICY_DEFAULT;

// No argument check; the metric selections are copied only with
// copy_metrics (otherwise the destination keeps its own).
DDS_MonitoringQosPolicy *DDS_MonitoringQosPolicy_copyI(DDS_MonitoringQosPolicy *self,
                                                       const DDS_MonitoringQosPolicy *from, DDS_Boolean copy_metrics);
