// The data reader QoS in the core's reader record, and back.
#include <cstring>
#include <strings.h>

#include "core/clock/NtpTime.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/rtps/WireIds.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/sequence/OctetSeq.h"
#include "src/topic/QosCoreConversion.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/runtime/Arguments.h"

namespace {

using Qos = DDS_DataReaderQos;

// Used for the log lines that speak for the reader. Some failures further down name
// DDS_QOS_SUBMODULE or the infrastructure submodule instead.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
constexpr const char *kToMethod = "DDS_DataReaderQos_to_presentation_qos";
constexpr const char *kFromMethod = "DDS_DataReaderQos_from_presentation_qos";
constexpr DDS_UnsignedLong kBuiltinObjectBit = 0x80;
// Bits 0 and 2, the same fallback that the consistency check uses for a reader without topic
// information. Both have to change together, or a QoS would be checked against one mask and
// converted with another.
constexpr DDS_UnsignedLong kDefaultRepresentationMask = 0x5;

// This looks at the object id inside the QoS. statelessReader then chooses by the object_id
// argument of the conversion, so the two ids have to belong together for a builtin reader.
bool statelessEntity(const DDS_DataReaderProtocolQosPolicy &protocol) {
    return protocol.meta_entity && (protocol.rtps_object_id == 0x201 || protocol.rtps_object_id == 0x100);
}

// Passes the given code through after logging, so that a failed step can log and return in one
// statement without losing the reason it failed.
DDS_ReturnCode_t setFailure(const char *what, DDS_ReturnCode_t result) {
    DDSLog_exception(kSubmodule, kToMethod, DDS_LOG_SET_FAILURE_s, what);
    return result;
}

void unsupported(const char *what) {
    DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kToMethod, "unsupported %s\n", what);
}

// The builtin readers without state: which one object_id names.
DDS_ReturnCode_t statelessReader(DDS_UnsignedLong objectId, PRESPsReaderQos *core) {
    // A reader without state cannot take part in the reliable protocol, so one flag goes in and
    // the other comes out. This happens before the id is examined, so the flags are changed even
    // when the function returns an error.
    core->protocol_flags |= PRES_READER_PROTOCOL_FLAG_STATELESS;
    core->protocol_flags &= ~PRES_READER_PROTOCOL_FLAG_RELIABLE_READER;
    switch (objectId) {
        case MIG_RTPS_ENTITYID_SPDP_READER:
            unsupported("spdp participant reader");
            return DDS_RETCODE_UNSUPPORTED;
        case MIG_RTPS_ENTITYID_LOCATOR_PING_READER:
            unsupported("locator ping reader");
            return DDS_RETCODE_UNSUPPORTED;
        case MIG_RTPS_ENTITYID_SPDP_BOOTSTRAP_READER:
            unsupported("SPDP2 participant bootstrap reader");
            return DDS_RETCODE_OK;
        case MIG_RTPS_ENTITYID_STATELESS_READER:
            // Of the ids listed here, this is the one whose record also names a counterpart, the
            // stateless writer.
            core->associated_object_id = MIG_RTPS_ENTITYID_STATELESS_WRITER;
            return DDS_RETCODE_OK;
        default:
            // An id outside the list cannot be converted as a stateless reader. The error stops
            // the whole conversion before any policy has been written.
            DDSLog_exception(kSubmodule, kToMethod, DDS_LOG_BAD_PARAMETER_s, "object-id");
            return DDS_RETCODE_BAD_PARAMETER;
    }
}

// Reads a yes/no property by hand. "TRUE", "Yes" and "1" count as isolated, since the two words
// are compared without regard to case. A missing property, a null value or another text such as
// "on" means not isolated.
bool isolated(const DDS_PropertyQosPolicy &property) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&property, "dds.data_reader.is_isolated");
    return p != nullptr && p->value != nullptr &&
           (strcasecmp(p->value, "true") == 0 || strcasecmp(p->value, "yes") == 0 || std::strcmp(p->value, "1") == 0);
}

// The core's fraction of a second, truncated.
OVXNtpTime truncatedNtp(const DDS_Duration_t &d) {
    // The time-based filter is converted through this function; the other durations go through
    // ntp(). The seconds are taken over unchanged.
    return OVXNtpTime{d.sec, OVXNtpTime_fractionFromNanosec(d.nanosec)};
}

// Turns the out-parameter call into a value, so that a field of the record can be assigned in one
// expression. duration() does the same for the way back.
OVXNtpTime ntp(const DDS_Duration_t &d) {
    OVXNtpTime t;
    DDS_Duration_to_ntp_time(&d, &t);
    return t;
}

DDS_Duration_t duration(const OVXNtpTime &t) {
    DDS_Duration_t d;
    DDS_Duration_from_ntp_time(&d, &t);
    return d;
}

// The multicast settings the reader uses: as given, or one setting whose
// address the participant's multicast mapping chooses for the topic.
DDS_ReturnCode_t effectiveMulticast(const Qos &qos, DDS_TransportMulticastQosPolicy *out, const char *topicName,
                                    const DDS_DomainParticipantQos *participant) {
    // Only the first setting decides between the two ways. If it asks for an automatic address,
    // any settings after it are dropped, because the result then holds exactly one.
    const DDS_Long count = DDS_TransportMulticastSettingsSeq_get_length(&qos.multicast.value);
    const DDS_TransportMulticastSettings_t *first =
        count > 0 ? DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0) : nullptr;
    // A null address is folded into the empty string, so the comparisons below need no null test
    // and both forms are treated alike.
    const char *address = first != nullptr && first->receive_address != nullptr ? first->receive_address : "";
    // The word "AUTOMATIC" as the address asks for the mapping whatever the kind is. An empty
    // address does so only under the automatic kind; under another kind the settings are copied as
    // given.
    const bool automatic = std::strcmp(address, "AUTOMATIC") == 0 ||
                           (address[0] == '\0' && qos.multicast.kind == DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS);
    // An empty list is copied too, even under the automatic kind, because there is no setting
    // whose address could be chosen.
    if (first == nullptr || !automatic) {
        if (DDS_TransportMulticastQosPolicy_copy(out, &qos.multicast) == nullptr) {
            return setFailure("multicast", DDS_RETCODE_ERROR);
        }
        return DDS_RETCODE_OK;
    }
    // The port is remembered from the reader's own setting and put back at the end. It is the one
    // value of that setting that reaches the result; the rest is left to the mapping.
    const DDS_Long port = first->receive_port;
    if (!DDS_TransportMulticastSettingsSeq_ensure_length(&out->value, 1, 1)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, kToMethod, DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, 1u, 1u);
        return DDS_RETCODE_ERROR;
    }
    out->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
    DDS_TransportMulticastSettings_t *setting = DDS_TransportMulticastSettingsSeq_get_reference(&out->value, 0);
    // The mapping works by topic name and belongs to the participant. If either is missing the
    // call is not made, and PRECONDITION_NOT_MET takes its place as the result.
    const DDS_ReturnCode_t rc = participant == nullptr || topicName == nullptr
                                    ? DDS_RETCODE_PRECONDITION_NOT_MET
                                    : DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(
                                          &participant->multicast_mapping, topicName, setting);
    if (rc != DDS_RETCODE_OK) {
        // The list was given one element before the mapping ran. Emptying it again keeps the
        // caller from finding a setting without a chosen address.
        DDS_TransportMulticastSettingsSeq_set_length(&out->value, 0);
        return setFailure("multicast (participant's multicast mapping)", rc);
    }
    // This must come after the mapping call, which is handed the whole setting to fill. Set any
    // earlier, the reader's port could be overwritten.
    setting->receive_port = port;
    return DDS_RETCODE_OK;
}

// Takes the address of the pointer so that it can be cleared after the free, which makes a second
// call on the same pointer do nothing. The cast gives back the char type under which
// DDS_DataReaderQos_setup_presentation_qosI allocates its block.
void freeBlock(void **block) {
    if (*block != nullptr) {
        OVXOsapiHeap_freeArray(static_cast<char *>(*block));
        *block = nullptr;
    }
}

// freeBlock clears just the local copy of the pointer. The reset of the whole list that follows is
// what keeps the record from holding a freed address and a stale count.
void releaseList(PRESSequenceProperty *list) {
    void *block = list->elements;
    freeBlock(&block);
    *list = PRESSequenceProperty{0, 0, nullptr, nullptr, 0};
}

}  // namespace

// Fills the record policy by policy and returns at the first failure, leaving the earlier ones
// written. The entity names are borrowed from qos, so qos must outlive the record's use of them.
// For the same reason such a record must go to DDS_DataReaderQos_release_presentation_qosI and not
// to the finalize function, which frees the name strings.
DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qos(const Qos *qos, DDS_TransportMulticastQosPolicy *multicast_out,
                                                       PRESPsReaderQos *core, const char *topic_name,
                                                       const DDS_DomainParticipantQos *participant,
                                                       DDS_UnsignedLong object_id, const DDS_ReaderTopicInfoI *topic,
                                                       const DDS_ReaderTransportContextI *transports) {
    if (DDS_Argument_isMissingI(qos, kSubmodule, kToMethod, "qos") ||
        DDS_Argument_isMissingI(multicast_out, kSubmodule, kToMethod, "multicast_out") ||
        DDS_Argument_isMissingI(core, kSubmodule, kToMethod, "core_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The mark is set but not cleared here, so the caller has to start from an initialised record.
    // An object_id ending in 0xC7 has the bit, one ending in 0x47 does not.
    if ((object_id & kBuiltinObjectBit) != 0) {
        core->builtin = 1;
    }
    const bool stateless = statelessEntity(qos->protocol);
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    // The assignment inside the condition runs only for stateless readers. For other readers rc
    // keeps DDS_RETCODE_OK and the protocol flags stay as the caller set them.
    if (stateless && (rc = statelessReader(object_id, core)) != DDS_RETCODE_OK) {
        return rc;
    }
    if ((rc = DDS_DurabilityQosPolicy_to_presentation_qos_policy(&qos->durability, &core->durability)) !=
        DDS_RETCODE_OK) {
        return setFailure("durability", rc);
    }
    core->deadline = ntp(qos->deadline.period);
    core->latency_budget = ntp(qos->latency_budget.duration);
    if ((rc = DDS_LivelinessQosPolicy_to_presentation_qos_policy(&qos->liveliness, &core->liveliness)) !=
        DDS_RETCODE_OK) {
        return setFailure("liveliness", rc);
    }
    if ((rc = DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&qos->reliability, &core->reliability)) !=
        DDS_RETCODE_OK) {
        return setFailure("reliability", rc);
    }
    // An isolated reader is made best effort whatever its QoS says. This has to follow the
    // reliability conversion, which would otherwise write the QoS kind over it.
    if (isolated(qos->property)) {
        core->reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
        core->instance_state_recovery = 0;
    }
    if ((rc = DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&qos->destination_order,
                                                                       &core->destination_order)) != DDS_RETCODE_OK) {
        return setFailure("destination_order", rc);
    }
    if ((rc = ddsqoscore::historyToCore(&qos->history, &core->history)) != DDS_RETCODE_OK) {
        return setFailure("history", rc);
    }
    ddsqoscore::resourceLimitsToCore(&qos->resource_limits, &core->resource_limits);
    DDS_OctetSeq_to_presentation_sequenceI(&qos->user_data.value, &core->user_data);
    if ((rc = DDS_OwnershipQosPolicy_to_presentation_qos_policy(&qos->ownership, &core->ownership)) != DDS_RETCODE_OK) {
        return setFailure("ownership", rc);
    }
    core->time_based_filter = truncatedNtp(qos->time_based_filter.minimum_separation);
    const DDS_ReaderDataLifecycleQosPolicy &lifecycle = qos->reader_data_lifecycle;
    core->autopurge_nowriter_samples_delay = ntp(lifecycle.autopurge_nowriter_samples_delay);
    core->autopurge_disposed_samples_delay = ntp(lifecycle.autopurge_disposed_samples_delay);
    core->autopurge_disposed_instances_delay = ntp(lifecycle.autopurge_disposed_instances_delay);
    core->autopurge_nowriter_instances_delay = ntp(lifecycle.autopurge_nowriter_instances_delay);
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&qos->reader_resource_limits,
                                                                     &core->reader_resource_limits);
    // The limit is also kept in a field of its own, next to the converted reader_resource_limits,
    // so both places have to follow the QoS value.
    core->max_samples_per_remote_writer = qos->reader_resource_limits.max_samples_per_remote_writer;

    const DDS_DataReaderProtocolQosPolicy &protocol = qos->protocol;
    DDS_GUID_copy_to_pres_guid(&protocol.virtual_guid, &core->virtual_guid);
    core->expects_inline_qos = protocol.expects_inline_qos;
    core->disable_positive_acks = protocol.disable_positive_acks;
    core->propagate_dispose_of_unregistered_instances = protocol.propagate_dispose_of_unregistered_instances;
    core->propagate_unregister_of_disposed_instances = protocol.propagate_unregister_of_disposed_instances;
    // The reliable reader settings mean nothing without state, so they are left out.
    // DDS_DataReaderQos_from_presentation_qosI skips the same part on the way back, guided by the
    // flag that statelessReader set.
    if (!stateless) {
        DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&protocol.rtps_reliable_reader, &core->reliable_reader);
    }
    // The alias list must be in the record before the transport policies are converted, because
    // the helper reads core->enabled_transports to work out the locators.
    if ((rc = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(
             core->enabled_transports, &qos->transport_selection.enabled_transports)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kToMethod, DDS_LOG_ENABLED_TRANSPORT_ALIASES, 0);
        return rc;
    }
    // From here on the multicast policy in use is multicast_out and not the one in qos, since an
    // automatic address may have been replaced by one from the mapping.
    if ((rc = effectiveMulticast(*qos, multicast_out, topic_name, participant)) != DDS_RETCODE_OK) {
        return rc;
    }
    // A count of -1 says that multicast is ruled out, which differs from an empty list with count
    // 0. It is set here as well as in the helper because the helper does not run when transports
    // is null.
    if (multicast_out->kind == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS) {
        core->multicast_locators.count = -1;
    }
    // Without a transport context the locators cannot be worked out, so the step is skipped
    // without an error and the record's unicast list stays as it was.
    if (transports != nullptr &&
        (rc = DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
             core, &qos->transport_selection, &qos->unicast, multicast_out, &qos->encapsulation, transports,
             qos->protocol.meta_entity, DDS_BOOLEAN_TRUE)) != DDS_RETCODE_OK) {
        return setFailure("transport Qos policies", rc);
    }

    if ((rc = DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&qos->type_support, &core->type_support)) !=
        DDS_RETCODE_OK) {
        return setFailure("type_support", rc);
    }
    // The two sequence conversions report failure as a non-zero number and not as a DDS return
    // code, so a fixed DDS_RETCODE_ERROR is returned in its place.
    if (DDS_PropertySeq_to_presentation_sequence(&qos->property.value, &core->property) != 0) {
        return setFailure("property", DDS_RETCODE_ERROR);
    }
    if (DDS_TagSeq_to_presentation_sequence(&qos->data_tags.tags, &core->data_tags) != 0) {
        return setFailure("data_tags", DDS_RETCODE_ERROR);
    }
    if ((rc = DDS_ServiceQosPolicy_to_presentation_service_kind(&qos->service, &core->service_kind)) !=
        DDS_RETCODE_OK) {
        return setFailure("service", rc);
    }
    if ((rc = DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&qos->availability, &core->availability)) !=
        DDS_RETCODE_OK) {
        return setFailure("availability", rc);
    }
    // The record borrows the names.
    core->entity_name = PRESEntityNameQosPolicy{qos->subscription_name.name, qos->subscription_name.role_name};
    core->transport_priority = qos->transport_priority.value;

    // True only for a known topic without flat data whose reader lists at least one encapsulation
    // setting. With one setting and flat data, or with no topic information, it stays false.
    const bool disallow = topic != nullptr &&
                          DDS_TransportEncapsulationSettingsSeq_get_length(&qos->encapsulation.value) > 0 &&
                          !topic->flat_data;
    if ((rc = DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
             &qos->type_consistency, &core->type_consistency, disallow ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kToMethod, DDS_LOG_GET_FAILURE_s, "type_consistency");
        return rc;
    }
    const DDS_UnsignedLong mask = topic != nullptr ? topic->allowed_representations : kDefaultRepresentationMask;
    if ((rc = DDS_DataRepresentationQosPolicy_to_presentation_qos(&qos->representation, &core->representation, mask)) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kToMethod, DDS_LOG_GET_FAILURE_s, "data representation");
        return rc;
    }
    // Readers of these two topics carry the instance state responses themselves, so recovery is
    // switched off for them. The names must match exactly, and the test stands last so that no
    // earlier step can switch it on again.
    if (topic_name != nullptr && (std::strcmp(topic_name, "PRESInstanceStateDataResponse") == 0 ||
                                  std::strcmp(topic_name, "PRESInstanceStateDataResponseSecure") == 0)) {
        core->instance_state_recovery = 0;
    }
    return DDS_RETCODE_OK;
}

// Works out the unicast and multicast locators in local lists and hands them to the record at the
// end, so an error before that point leaves the record's own lists untouched. The caller must
// already have filled core->enabled_transports.
DDS_ReturnCode_t DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
    PRESPsReaderQos *core, const DDS_TransportSelectionQosPolicy *transport_selection,
    const DDS_TransportUnicastQosPolicy *unicast, const DDS_TransportMulticastQosPolicy *multicast,
    const DDS_TransportEncapsulationQosPolicy *encapsulation, const DDS_ReaderTransportContextI *participant,
    DDS_Boolean meta_entity, DDS_Boolean with_encapsulation) {
    static const char *const METHOD_NAME = "DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos";
    // The two arrays run in parallel: an argument added to one needs its name at the same position
    // in the other, or the log would blame the wrong one. The first missing argument ends the
    // check.
    const void *arguments[] = {core, transport_selection, unicast, multicast, encapsulation, participant};
    const char *const names[] = {"core_qos",  "transport_selection", "unicast",
                                 "multicast", "encapsulation",       "participant"};
    for (std::size_t i = 0; i < sizeof(arguments) / sizeof(arguments[0]); ++i) {
        if (DDS_Argument_isMissingI(arguments[i], kSubmodule, METHOD_NAME, names[i])) {
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    const DDS_ReaderTransportContextI &p = *participant;
    // Worked out in full lists, then kept in lists sized to what they hold.
    PRESLocatorQosPolicy unicastLocators{};
    PRESLocatorQosPolicy multicastLocators{};
    // The working list starts with the count already in the record, so a -1 placed there by the
    // conversion is carried along.
    multicastLocators.count = core->multicast_locators.count;
    // The flag core->uses_participant_unicast is written straight into the record by this call,
    // unlike the locators, so it may have changed even when a later step fails.
    DDS_ReturnCode_t rc = DDS_TransportUnicastQosPolicy_to_endpoint_locatorsI(
        unicast, transport_selection, &unicastLocators, PRES_LOCATOR_LIST_MAX_LENGTH, core->enabled_transports, p,
        meta_entity, &core->uses_participant_unicast, kSubmodule, METHOD_NAME);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // Unicast only needs no translation of settings; the mark -1 is enough. For the other kinds
    // the settings are turned into locators, with the full list length as the bound.
    if (multicast->kind == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS) {
        multicastLocators.count = -1;
    } else if ((rc = DDS_TransportMulticastSettingsSeq_to_locators(
                    &multicast->value, &multicastLocators, PRES_LOCATOR_LIST_MAX_LENGTH, p.domain_id,
                    p.well_known_ports, core->enabled_transports, p.configurator, DDS_BOOLEAN_TRUE, p.worker,
                    METHOD_NAME)) != DDS_RETCODE_OK) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, "%s",
                           "!determine multicast transport locators\n");
        return rc;
    }
    // This step is given both working lists, so it has to run after they have been filled. It is
    // skipped when the caller does not want encapsulation or when the policy has no settings.
    if (with_encapsulation && DDS_TransportEncapsulationSettingsSeq_get_length(&encapsulation->value) > 0 &&
        (rc = DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
             encapsulation, &unicastLocators, PRES_LOCATOR_LIST_MAX_LENGTH, &multicastLocators, p.domain_id,
             p.participant_index, p.well_known_ports, core->enabled_transports, p.configurator, p.worker)) !=
            DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ENABLED_TRANSPORT_ALIASES, 0);
        return rc;
    }
    // The unicast list is assigned first. If the multicast assignment then fails, the record
    // already holds the new unicast locators, and the caller still has to release them.
    if (!PRESLocatorList_assign(&core->unicast_locators, unicastLocators) ||
        !PRESLocatorList_assign(&core->multicast_locators, multicastLocators)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "locators");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// The counterpart of the conversion from a QoS. It leaves the entity names alone because the
// record only borrows them, and it accepts null.
void DDS_DataReaderQos_release_presentation_qosI(PRESPsReaderQos *core) {
    if (core == nullptr) {
        return;
    }
    releaseList(&core->property);
    releaseList(&core->data_tags);
    PRESAvailabilityQosPolicy_finalize(&core->availability);
    PRESLocatorList_finalize(&core->unicast_locators);
    PRESLocatorList_finalize(&core->multicast_locators);
}

// Prepares a record with room for the largest values the participant's limits allow, so the
// storage is sized by limits and not by the current QoS. If a later step fails, what was allocated
// before it stays in the record for DDS_DataReaderQos_finalize_presentation_qosI to free.
DDS_ReturnCode_t DDS_DataReaderQos_setup_presentation_qosI(
    Qos *qos, PRESPsReaderQos *core, DDS_Long reader_user_data_max_length, DDS_Long reader_property_list_max_length,
    DDS_Long reader_property_string_max_length, DDS_Long reader_data_tag_list_max_length,
    DDS_Long reader_data_tag_string_max_length, DDS_Long max_endpoint_groups,
    DDS_Long max_endpoint_group_cumulative_characters) {
    static const char *const METHOD_NAME = "DDS_DataReaderQos_setup_presentation_qosI";
    if (DDS_Argument_isMissingI(qos, DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(core, DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, "core_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The limits become sizes below, where a negative one would turn into a huge unsigned number:
    // -1 cast to std::size_t is its largest value. Zero is allowed.
    if (reader_user_data_max_length < 0 || reader_property_list_max_length < 0 ||
        reader_property_string_max_length < 0 || reader_data_tag_list_max_length < 0 ||
        reader_data_tag_string_max_length < 0 || max_endpoint_groups < 0 ||
        max_endpoint_group_cumulative_characters < 0) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "limit");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_UserDataQosPolicy_setup_presentation_policyI(&qos->user_data, &core->user_data,
                                                         reader_user_data_max_length) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The groups, then the characters of their role names, in one block.
    const std::size_t groupBytes = static_cast<std::size_t>(max_endpoint_groups) * sizeof(PRESEndpointGroup);
    // With limits of 4 groups and 100 characters the block takes 4 * sizeof(PRESEndpointGroup) +
    // 100 bytes. The groups come first because they need the alignment of the block's start, while
    // characters can begin anywhere.
    const std::size_t blockSize = groupBytes + static_cast<std::size_t>(max_endpoint_group_cumulative_characters);
    // With both limits at zero one byte is still requested, so a null result can be read as a
    // failed allocation.
    char *block = OVXOsapiHeap_allocateArray<char>(blockSize != 0 ? blockSize : 1, "PRESEndpointGroup");
    if (block == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    // The list starts with its capacity set and a length of 0. Its array pointer is also the start
    // of the block, and the block is later freed through it.
    core->availability.required_matched_endpoint_groups =
        PRESEndpointGroupList{max_endpoint_groups, 0, reinterpret_cast<PRESEndpointGroup *>(block)};
    // Points into the same block just behind the groups, so it must not be freed by itself. With
    // no groups it equals the start of the block.
    core->endpoint_group_strings = block + groupBytes;
    core->endpoint_group_string_capacity = max_endpoint_group_cumulative_characters;
    if (DDS_PropertySeq_setup_presentation_qosI(&core->property, reader_property_list_max_length,
                                                reader_property_string_max_length) != 0 ||
        DDS_PropertySeq_setup_presentation_qosI(&core->data_tags, reader_data_tag_list_max_length,
                                                reader_data_tag_string_max_length) != 0) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The counterpart of the setup function, for a record that owns its strings. The record is left
// with empty lists and null pointers, and a null record is accepted.
void DDS_DataReaderQos_finalize_presentation_qosI(PRESPsReaderQos *core) {
    if (core == nullptr) {
        return;
    }
    // The array pointer is the start of the block from the setup, so this one free also releases
    // the role name characters. That is why endpoint_group_strings is merely set to null
    // afterwards.
    void *groups = core->availability.required_matched_endpoint_groups.array;
    freeBlock(&groups);
    core->availability.required_matched_endpoint_groups = PRESEndpointGroupList{0, 0, nullptr};
    core->endpoint_group_strings = nullptr;
    core->endpoint_group_string_capacity = 0;
    releaseList(&core->property);
    releaseList(&core->data_tags);
    PRESLocatorList_finalize(&core->unicast_locators);
    PRESLocatorList_finalize(&core->multicast_locators);
    // The addresses of the fields are collected, not their values, so that the loop can set each
    // field to null after freeing its string.
    char **strings[] = {&core->entity_name.name, &core->entity_name.role_name, &core->durability.file_name,
                        &core->durability.trace_file_name};
    for (char **s : strings) {
        OVXOsapiHeap_freeString(*s);
        *s = nullptr;
    }
}

// Rebuilds the QoS in stages. The variable failed holds the first policy that went wrong, and
// later stages run only while it is null, so an error leaves qos partly overwritten. The transport
// selection, unicast, multicast and encapsulation policies are not filled here;
// DDS_DataReaderQos_from_reader_recordI takes them from the stored QoS.
DDS_ReturnCode_t DDS_DataReaderQos_from_presentation_qosI(Qos *qos, const PRESPsReaderQos *core) {
    if (DDS_Argument_isMissingI(qos, kSubmodule, kFromMethod, "qos") ||
        DDS_Argument_isMissingI(core, kSubmodule, kFromMethod, "core_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Durability comes first and returns directly, so after this failure nothing else in qos has
    // been touched by this function.
    if (DDS_DurabilityQosPolicy_from_presentation_qos_policy(&qos->durability, &core->durability) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kFromMethod, DDS_LOG_COPY_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    const char *failed = nullptr;
    qos->deadline.period = duration(core->deadline);
    qos->latency_budget.duration = duration(core->latency_budget);
    if (DDS_LivelinessQosPolicy_from_presentation_qos_policy(&qos->liveliness, &core->liveliness) != DDS_RETCODE_OK) {
        failed = "liveliness";
    } else if (DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&qos->reliability, &core->reliability) !=
               DDS_RETCODE_OK) {
        failed = "reliability";
    } else if (DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&qos->destination_order,
                                                                          &core->destination_order) != DDS_RETCODE_OK) {
        failed = "destination_order";
    }
    if (failed == nullptr && ddsqoscore::historyFromCore(&qos->history, &core->history) != DDS_RETCODE_OK) {
        failed = "history";
    }
    if (failed == nullptr) {
        ddsqoscore::resourceLimitsFromCore(&qos->resource_limits, &core->resource_limits);
        if (DDS_OctetSeq_from_presentation_sequenceI(&qos->user_data.value, &core->user_data) != DDS_RETCODE_OK) {
            failed = "user_data";
        } else if (DDS_OwnershipQosPolicy_from_presentation_qos_policy(&qos->ownership, &core->ownership) !=
                   DDS_RETCODE_OK) {
            failed = "ownership";
        }
    }
    if (failed == nullptr) {
        qos->time_based_filter.minimum_separation = duration(core->time_based_filter);
        DDS_ReaderDataLifecycleQosPolicy &lifecycle = qos->reader_data_lifecycle;
        lifecycle.autopurge_nowriter_samples_delay = duration(core->autopurge_nowriter_samples_delay);
        lifecycle.autopurge_disposed_samples_delay = duration(core->autopurge_disposed_samples_delay);
        lifecycle.autopurge_disposed_instances_delay = duration(core->autopurge_disposed_instances_delay);
        lifecycle.autopurge_nowriter_instances_delay = duration(core->autopurge_nowriter_instances_delay);
        DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(&qos->reader_resource_limits,
                                                                           &core->reader_resource_limits);
        DDS_DataReaderProtocolQosPolicy &protocol = qos->protocol;
        DDS_GUID_copy_from_pres_guid(&protocol.virtual_guid, &core->virtual_guid);
        // The record's numbers are reduced to 0 or 1, so a value of 4 would come out as true and
        // not as an unusual DDS_Boolean.
        protocol.expects_inline_qos = static_cast<DDS_Boolean>(core->expects_inline_qos != 0);
        protocol.disable_positive_acks = static_cast<DDS_Boolean>(core->disable_positive_acks != 0);
        protocol.propagate_dispose_of_unregistered_instances =
            static_cast<DDS_Boolean>(core->propagate_dispose_of_unregistered_instances != 0);
        protocol.propagate_unregister_of_disposed_instances =
            static_cast<DDS_Boolean>(core->propagate_unregister_of_disposed_instances != 0);
        // For a stateless reader the conversion did not fill reliable_reader. Skipping it leaves
        // the settings that qos already had instead of copying unset ones.
        if ((core->protocol_flags & PRES_READER_PROTOCOL_FLAG_STATELESS) == 0) {
            DDS_RtpsReliableReaderProtocol_from_SrReaderPropertyI(&protocol.rtps_reliable_reader,
                                                                  &core->reliable_reader);
        }
        qos->type_support.plugin_data = core->type_support.plugin_data;
        // The range is tested before the cast, so no value outside the known kinds gets into the
        // enum. An unknown kind is logged and qos keeps the padding it had; the conversion goes on
        // and can still succeed.
        if (core->type_support.cdr_padding_kind >= DDS_ZERO_CDR_PADDING &&
            core->type_support.cdr_padding_kind <= DDS_AUTO_CDR_PADDING) {
            qos->type_support.cdr_padding_kind = static_cast<DDS_CdrPaddingKind>(core->type_support.cdr_padding_kind);
        } else {
            DDSLog_exception(DDS_QOS_SUBMODULE, kFromMethod, DDS_LOG_SET_FAILURE_s, "cdr_padding_kind (unknown kind)");
        }
        // The two sequence functions signal failure by a non-zero result, the others in this chain
        // by a return code or by false, so the comparisons differ on purpose.
        if (DDS_PropertySeq_from_presentation_sequence(&qos->property.value, &core->property) != 0) {
            failed = "property";
        } else if (DDS_TagSeq_from_presentation_sequence(&qos->data_tags.tags, &core->data_tags) != 0) {
            failed = "data tags";
        } else if (DDS_ServiceQosPolicy_from_presentation_service_kind(&qos->service, core->service_kind) !=
                   DDS_RETCODE_OK) {
            failed = "service";
        } else if (DDS_AvailabilityQosPolicy_from_presentation_qos_policy(&qos->availability, &core->availability) !=
                   DDS_RETCODE_OK) {
            failed = "availability";
        } else if (!ddsqos::replaceString(&qos->subscription_name.name, core->entity_name.name) ||
                   !ddsqos::replaceString(&qos->subscription_name.role_name, core->entity_name.role_name)) {
            failed = "subscription_name";
        }
    }
    if (failed == nullptr) {
        qos->transport_priority.value = core->transport_priority;
        if (DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
                &qos->type_consistency, &core->type_consistency) != DDS_RETCODE_OK) {
            failed = "type_consistency";
        } else if (DDS_DataRepresentationQosPolicy_from_presentation_qos(&qos->representation, &core->representation) !=
                   DDS_RETCODE_OK) {
            failed = "data representation";
        }
    }
    if (failed != nullptr) {
        // Two lines are logged: the first names the policy that failed, the second says that the
        // QoS as a whole was not copied.
        DDSLog_exception(kSubmodule, kFromMethod, DDS_LOG_GET_FAILURE_s, failed);
        DDSLog_exception(kSubmodule, kFromMethod, DDS_LOG_COPY_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Fills in what the core record does not give back, taking it from the QoS stored with the reader.
// The representation and the type consistency kind are also written by
// DDS_DataReaderQos_from_presentation_qosI, so whichever call comes later decides them.
DDS_ReturnCode_t DDS_DataReaderQos_from_reader_recordI(Qos *qos, const Qos *stored, DDS_UnsignedLong entity_id) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_qos";
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos") ||
        DDS_Argument_isMissingI(stored, kSubmodule, METHOD_NAME, "stored")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    qos->protocol.vendor_specific_entity = stored->protocol.vendor_specific_entity;
    qos->protocol.meta_entity = stored->protocol.meta_entity;
    const char *failed = nullptr;
    // The copy functions return null on failure. The chain stops there, so the policies copied
    // before the failure keep their new values and those after it keep their old ones.
    if (DDS_TransportSelectionQosPolicy_copy(&qos->transport_selection, &stored->transport_selection) == nullptr) {
        failed = "transport_selection";
    } else if (DDS_TransportUnicastQosPolicy_copy(&qos->unicast, &stored->unicast) == nullptr) {
        failed = "unicast";
    } else if (DDS_TransportEncapsulationQosPolicy_copy(&qos->encapsulation, &stored->encapsulation) == nullptr) {
        failed = "encapsulation";
    } else if (DDS_TransportMulticastQosPolicy_copy(&qos->multicast, &stored->multicast) == nullptr) {
        failed = "multicast";
    } else if (DDS_DataRepresentationQosPolicy_copy(&qos->representation, &stored->representation) == nullptr) {
        failed = "dataRepresentationQosPolicy";
    }
    if (failed != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, failed);
        return DDS_RETCODE_ERROR;
    }
    qos->type_consistency.kind = stored->type_consistency.kind;
    // An RTPS entity id keeps its kind in the lowest octet, and the shift drops it. From
    // 0x000201C7 the result is 0x201, the form in which statelessEntity compares object ids.
    qos->protocol.rtps_object_id = entity_id >> 8;
    return DDS_RETCODE_OK;
}
