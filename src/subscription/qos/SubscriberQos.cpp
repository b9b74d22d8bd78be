// The subscriber QoS value: its policy table, copying, defaults, the
// consistency check and the conversion to and from the core's group QoS.
#include <cstdio>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/sequence/OctetSeq.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/qos/SubscriptionQos.h"

extern "C" {
// The initializers are positional, so their order must follow the member order of the struct:
// presentation, partition, group_data, entity_factory, protocol, subscriber_name. The value owns
// no memory, since both sequences are empty and both names are null.
const DDS_SubscriberQos DDS_SUBSCRIBER_QOS_DEFAULT = {
    {DDS_INSTANCE_PRESENTATION_QOS, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_BOOLEAN_TRUE},
    {DDS_BOOLEAN_FALSE},
    {nullptr, nullptr},
};
// This is the address of the default object itself, not a second value, so a caller passing the
// default's address and one passing this pointer cannot be told apart.
const DDS_SubscriberQos *const DDS_SUBSCRIBER_QOS_PRINT_ALL = &DDS_SUBSCRIBER_QOS_DEFAULT;
}

namespace {

using Qos = DDS_SubscriberQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
constexpr DDS_Long kEntityNameMaxLength = 255;

// The protocol is written as a comment, and only when it says more than the
// default or internal fields are asked for.
void saveProtocol(const DDS_SubscriberProtocolQosPolicy *self, const DDS_SubscriberProtocolQosPolicy *base,
                  DDS_Boolean includeInternal, OVXXMLSaveContext *context) {
    DDS_SubscriberProtocolQosPolicy_save(self, base, DDS_BOOLEAN_TRUE, includeInternal, context);
}

// The policies in XML order, each with its place in the order equals
// compares and copy copies (the values that own nothing first).
constexpr ddsqos::EntityPolicy kPolicies[] = {
    QOS_PLAIN_POLICY_ROW(Qos, presentation, Presentation, 4, 1)(),
    QOS_POLICY_ROW(Qos, partition, Partition, 3, 4)(),
    QOS_POLICY_ROW(Qos, group_data, GroupData, 2, 5)(),
    QOS_PLAIN_POLICY_ROW(Qos, entity_factory, EntityFactory, 1, 2)(),
    entityPolicy<DDS_SubscriberProtocolQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, protocol),
                                                         "DDS_SubscriberProtocolQosPolicy", 5, 3)
        .withSave<saveProtocol>(SaveFlag::PrintPrivate),
    entityPolicy<DDS_EntityNameQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, subscriber_name),
                                                 "DDS_EntityNameQosPolicy_equals", 6, 6)
        .withOwnership<DDS_EntityNameQosPolicy_initialize, DDS_EntityNameQosPolicy_finalize,
                       DDS_EntityNameQosPolicy_copy>()
        .withSave<DDS_EntityNameQosPolicy_save>(),
};

// Ties the policy table, the default value and the log submodule together. Copying, resetting to
// the default and logging below all reach the policies through this one descriptor.
DDS_QOS_ENTITY(kEntity, DDS_SubscriberQos, "subscriber_qos", kPolicies, DDS_SUBSCRIBER_QOS_DEFAULT, kSubmodule);

// A null name counts as unset and passes. The length excludes the terminator and the limit is
// inclusive: 255 characters pass, 256 do not.
bool nameTooLong(const char *name) {
    return name != nullptr && std::strlen(name) > static_cast<std::size_t>(kEntityNameMaxLength);
}

}  // namespace

DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_SubscriberQos, kEntity)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_SubscriberQos_copy(Qos *out, const Qos *in) {
    // Evaluation stops at the first missing argument, so when both are null only "out" is
    // reported.
    if (DDS_Argument_isMissingI(out, kSubmodule, "DDS_SubscriberQos_copy", "out") ||
        DDS_Argument_isMissingI(in, kSubmodule, "DDS_SubscriberQos_copy", "in")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return ddsqos::copyReported(kEntity, out, in);
}

void DDS_SubscriberQos_get_defaultI(Qos *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_SubscriberQos_get_defaultI", "self")) {
        return;
    }
    // The order matters: finalize releases the strings and sequences self still holds, and
    // initialize alone would overwrite those pointers and leak them. For the same reason self must
    // already be initialized, because finalize would otherwise act on garbage pointers.
    ddsqos::finalize(kEntity, self);
    ddsqos::initialize(kEntity, self);
}

// Only reads qos and stops at the first broken rule, so one call logs at most one inconsistency
// even if several policies are wrong. Presentation, entity_factory and protocol are not checked
// here.
DDS_Boolean DDS_SubscriberQos_is_consistentI(const Qos *qos, const DDS_DomainParticipantQos *participant) {
    static const char *const METHOD_NAME = "DDS_SubscriberQos_is_consistentI";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(participant, kSubmodule, METHOD_NAME, "participant")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits = participant->resource_limits;
    // The limit is inclusive: with a maximum of 256, a length of 256 passes and 257 is refused.
    if (DDS_OctetSeq_get_length(&qos->group_data.value) > limits.subscriber_group_data_max_length) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_ss, "group_data.value.length",
                         "DDS_DomainParticipantQos.resource_limits.subscriber_group_data_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    // Two participant limits apply to the partition: one on the number of names, one on their
    // characters taken together.
    if (!DDS_PartitionQosPolicy_is_consistent(&qos->partition, limits.max_partitions,
                                              limits.max_partition_cumulative_characters)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, "partition");
        return DDS_BOOLEAN_FALSE;
    }
    // Unlike the checks above, this limit is the fixed kEntityNameMaxLength and not a participant
    // setting. Both names share one log message, so the log does not tell which was too long.
    if (nameTooLong(qos->subscriber_name.name) || nameTooLong(qos->subscriber_name.role_name)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, "subscriber_name");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Fills core step by step with no rollback. After a failure the fields set so far stay written, so
// core is usable only when the result is OK.
DDS_ReturnCode_t DDS_SubscriberQos_to_presentation_qos(const Qos *qos, DDS_Boolean vendor_specific,
                                                       PRESPsSubscriberGroupQos *core) {
    static const char *const METHOD_NAME = "DDS_SubscriberQos_to_presentation_qos";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "core_group_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The flag comes from the argument; the value in qos->protocol is not consulted.
    core->vendor_specific_entity = vendor_specific ? 1 : 0;
    DDS_ReturnCode_t result =
        DDS_PresentationQosPolicy_to_presentation_qos_policy(&qos->presentation, &core->presentation);
    // Whatever code the policy conversion gave, the caller sees BAD_PARAMETER.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "presentation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_OctetSeq_to_presentation_sequenceI(&qos->group_data.value, &core->group_data);
    core->autoenable_created_entities = qos->entity_factory.autoenable_created_entities ? 1 : 0;

    // The group views the names; a list whose names are not laid out in
    // one array (a discontiguous loan) cannot be viewed.
    const DDS_Long count = DDS_StringSeq_get_length(&qos->partition.name);
    char **names = DDS_StringSeq_get_contiguous_bufferI(&qos->partition.name);
    // A null buffer is an error only when there are names to view; an empty list may have no
    // buffer at all.
    if (count > 0 && names == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "partition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A list of 2 names gives {2, names}. An empty list gives {0, nullptr} even if the sequence
    // still has a buffer, so core never keeps a pointer it has no names for.
    core->partition = PRESPartitionNameList{count, count > 0 ? names : nullptr};

    // Only the pointers are stored, so replacing or freeing either string in qos leaves core
    // dangling.
    core->entity_name = PRESEntityNameQosPolicy{qos->subscriber_name.name, qos->subscriber_name.role_name};
    return DDS_RETCODE_OK;
}

// Each policy is converted only if the ones before it succeeded. On failure qos keeps a mix of new
// and old values, but can still be finalized by its owner.
DDS_ReturnCode_t DDS_SubscriberQos_from_presentation_qosI(Qos *qos, const PRESPsSubscriberGroupQos *core,
                                                          DDS_Boolean vendor_specific) {
    static const char *const METHOD_NAME = "DDS_SubscriberQos_from_presentation_qos";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, METHOD_NAME, "core_group_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *failed = nullptr;
    // Taken from the argument, as in the opposite conversion; the flag held in core is not read.
    qos->protocol.vendor_specific_entity = vendor_specific;
    if (DDS_PresentationQosPolicy_from_presentation_qos_policy(&qos->presentation, &core->presentation) !=
        DDS_RETCODE_OK) {
        failed = "presentation";
    } else if (!(core->partition.length > 0
                     ? DDS_StringSeq_from_string_array(&qos->partition.name,
                                                       const_cast<const char **>(core->partition.names),
                                                       core->partition.length)
                     : DDS_StringSeq_set_length(&qos->partition.name, 0))) {
        failed = "partition";
    } else if (DDS_OctetSeq_from_presentation_sequenceI(&qos->group_data.value, &core->group_data) != DDS_RETCODE_OK) {
        failed = "group_data";
    } else if (!ddsqos::replaceString(&qos->subscriber_name.name, core->entity_name.name) ||
               !ddsqos::replaceString(&qos->subscriber_name.role_name, core->entity_name.role_name)) {
        failed = "subscriber_name";
    }
    // Stands outside the chain above, so it is set even when an earlier policy failed. Nonzero
    // values in core all become DDS_BOOLEAN_TRUE.
    qos->entity_factory.autoenable_created_entities =
        core->autoenable_created_entities != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // Logs the policy that failed first, then the failure of the whole QoS. Each conversion
    // failure is returned as ERROR.
    if (failed != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, failed);
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_SubscriberQos_log(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_SubscriberQos_log";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Qos scratch;
    // The scratch QoS lives on this stack frame, so it is valid only until the call returns.
    return ddsqos::logWithNames(kEntity, METHOD_NAME, self, self->subscriber_name, &scratch);
}

// The result points to a static constant, so the caller must neither finalize nor free it.
const Qos *DDS_SubscriberQos_get_print_all_sentinelI() { return DDS_SUBSCRIBER_QOS_PRINT_ALL; }
