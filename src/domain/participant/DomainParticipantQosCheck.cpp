// The rules of a usable participant QoS. Some of them ask the participant
// whose QoS is to change (its flow controllers, its current properties), so
// they live with the participant rather than with the QoS value.
#include "src/domain/participant/DomainParticipantQosCheck.h"
#include "src/domain/participant/DomainParticipantImpl.h"

#include <cstring>
#include <strings.h>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/publication/FlowController.h"
#include "src/runtime/Arguments.h"

namespace {

using Qos = DDS_DomainParticipantQos;

// Submodule under which nearly all messages here are logged; resourceLimitsRule uses the
// infrastructure one for its message about a single field.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Passed to both the consistency check and the name validation in propertyRule, so the two judge
// the list for the same kind of entity.
constexpr DDS_Long kParticipantEntityKind = 1;
// The one validation action for which propertyRule leaves out the check of property names; any
// other value is handed on to that check.
constexpr DDS_Long kValidationActionSkip = 1;
// Tested as a bit in builtin_discovery_plugins, so other plug-ins may be selected at the same
// time.
constexpr DDS_UnsignedLong kDiscoveryPluginDpse = 0x8;
constexpr std::uint32_t kPropertyReadingFlag = 0x2;

// What every rule receives, so that all of them share one signature and fit in kRules. The QoS is
// held by reference and must outlive the check. The participant is null when the QoS is for one
// that does not exist yet, so a rule must test it before use.
struct ConsistencyInput {
    const Qos &qos;
    DDS_DomainParticipant *participant;
    DDS_Long domainId;
};

// Named in the messages of the rules and their helpers, so a log entry points to the public check
// rather than to an internal function. booleanProperty reports under a name of its own.
constexpr const char *kCheckMethod = "DDS_DomainParticipantQos_is_consistentI";

// Logs and returns the code in one step, so a rule can end with a single return statement and
// cannot fail without a message.
DDS_ReturnCode_t inconsistent(const char *field) {
    DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s, field);
    return DDS_RETCODE_INCONSISTENT_POLICY;
}

// For a conflict between two fields, where neither is wrong by itself; the message names both.
DDS_ReturnCode_t inconsistentPair(const char *a, const char *b) {
    DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICIES_ss, a, b);
    return DDS_RETCODE_INCONSISTENT_POLICY;
}

// A policy's own check, followed by the participant message naming it.
DDS_ReturnCode_t policyRule(bool holds, const char *field) { return holds ? DDS_RETCODE_OK : inconsistent(field); }

// The limit is inclusive: with a maximum of 256, user data of 256 octets passes and 257 is
// refused.
DDS_ReturnCode_t userDataRule(const ConsistencyInput &in) {
    if (DDS_OctetSeq_get_length(&in.qos.user_data.value) > in.qos.resource_limits.participant_user_data_max_length) {
        return inconsistentPair("user_data.value.length", "resource_limits.participant_user_data_max_length");
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t defaultUnicastRule(const ConsistencyInput &in) {
    return policyRule(DDS_TransportUnicastQosPolicy_is_consistentI(&in.qos.default_unicast), "default_unicast");
}

// Does not go through policyRule because the message is a warning here, not an exception. The
// result is still a failure and ends the whole check.
DDS_ReturnCode_t multicastMappingRule(const ConsistencyInput &in) {
    if (!DDS_TransportMulticastMappingQosPolicy_is_consistentI(&in.qos.multicast_mapping)) {
        DDSLog_warn(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s, "multicast_mapping");
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    return DDS_RETCODE_OK;
}

// The only rule that needs the domain id: the same wire protocol settings are judged together with
// the domain they are to be used in.
DDS_ReturnCode_t wireProtocolRule(const ConsistencyInput &in) {
    return policyRule(DDS_WireProtocolQosPolicy_is_consistentI(&in.qos.wire_protocol, in.domainId), "wire_protocol");
}

DDS_ReturnCode_t discoveryRule(const ConsistencyInput &in) {
    return policyRule(DDS_DiscoveryQosPolicy_is_consistentI(&in.qos.discovery), "discovery");
}

// The writer allocation is checked by itself before the policy as a whole. If it fails, two
// messages are logged, first the field and then the policy that contains it.
DDS_ReturnCode_t resourceLimitsRule(const ConsistencyInput &in) {
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits = in.qos.resource_limits;
    if (!DDS_AllocationSettings_is_consistent_with_limit(&limits.local_writer_allocation, 0, 1000000, 1000000)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s,
                         "local_writer_allocation");
        return inconsistent("resource_limits");
    }
    return policyRule(DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&limits), "resource_limits");
}

DDS_ReturnCode_t eventRule(const ConsistencyInput &in) {
    return policyRule(DDS_EventQosPolicy_is_consistentI(&in.qos.event), "event");
}

DDS_ReturnCode_t receiverPoolRule(const ConsistencyInput &in) {
    return policyRule(DDS_ReceiverPoolQosPolicy_is_consistentI(&in.qos.receiver_pool), "receiver_pool");
}

DDS_ReturnCode_t databaseRule(const ConsistencyInput &in) {
    return policyRule(DDS_DatabaseQosPolicy_is_consistentI(&in.qos.database), "database");
}

// An existing participant's builtin writers may only name its own flow
// controllers; a participant still to be created has only the properties
// that will define them.
DDS_ReturnCode_t discoveryConfigRule(const ConsistencyInput &in) {
    // Filled only for an existing participant; otherwise a null pointer is passed below instead of
    // this empty lookup. It lives on the stack, so it serves for the duration of that call only.
    DDS_FlowControllerLookupI lookup{};
    if (in.participant != nullptr) {
        lookup = DDS_DomainParticipant_get_flowcontroller_lookupI(in.participant);
    }
    return policyRule(DDS_DiscoveryConfigQosPolicy_is_consistent(
                          &in.qos.discovery_config, in.participant != nullptr ? &lookup : nullptr, &in.qos.property),
                      "discovery_config");
}

DDS_ReturnCode_t userObjectRule(const ConsistencyInput &in) {
    return policyRule(DDS_UserObjectQosPolicy_is_consistentI(&in.qos.user_object), "user_object");
}

// Whether a property may change is decided against the participant's
// current properties; a QoS for a new participant changes nothing, and the
// QoS itself may turn the validation off. The QoS's own list is compared
// (not the copy naming the endpoint discovery plug-in, which the current
// properties never hold).
bool propertyMutabilityHolds(const ConsistencyInput &in) {
    // Used both to read the switch for the validation and as the new side of the comparison.
    const DDS_PropertyQosPolicy *list = &in.qos.property;
    // Must come before the steps below, which reach into the participant for its current QoS and
    // its enabled state.
    if (in.participant == nullptr) {
        return true;
    }
    // Validation is on unless the QoS clearly turns it off. A value that cannot be read resets the
    // variable to TRUE, so a mistyped switch does not disable the check.
    DDS_Boolean validate = DDS_BOOLEAN_TRUE;
    if (DDS_PropertyQosPolicyHelper_lookup_boolean_property(
            list, &validate, "dds.participant.validate_property_mutability", DDS_BOOLEAN_TRUE) == DDS_RETCODE_ERROR) {
        validate = DDS_BOOLEAN_TRUE;
    }
    const DDS_ParticipantQosSnapshot current = DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(in.participant));
    // The order of the operands matters: current is dereferenced only once it is known not to be
    // null, and with validation off no comparison is made. The enabled state is passed along
    // because some properties can still change between creation and enablement.
    if (!validate || current == nullptr ||
        DDS_PropertyQosPolicy_isMutabilityConsistent(
            list, &current->property,
            DDS_DomainParticipant_is_enabledI(reinterpret_cast<DDS_Entity *>(in.participant)))) {
        return true;
    }
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCheckMethod, OVX_LOG_ANY_s,
                              "A property is immutable and cannot be modified: some properties can't be changed "
                              "after %s creation, some not after enablement\n",
                              "DomainParticipant");
    return false;
}

// The properties checked: the QoS's own, or, with the lightweight endpoint
// discovery plug-in selected, a copy that also names it.
DDS_ReturnCode_t propertyRule(const ConsistencyInput &in) {
    // The steps run in a fixed order, each only while result is still OK: build the list, check
    // its consistency, validate the names, then compare with the current properties. Failures are
    // kept in result instead of being returned at once, because the copy has to be finalized at
    // the end.
    const Qos &qos = in.qos;
    DDS_PropertyQosPolicy copy;
    // Done even when no copy is needed, so that the finalize at the end is valid on every path.
    DDS_PropertyQosPolicy_initialize(&copy);
    const DDS_PropertyQosPolicy *list = &qos.property;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Asserting the property adds it or replaces an existing value, so the caller's QoS has to be
    // left alone and a copy changed instead.
    if ((qos.discovery_config.builtin_discovery_plugins & kDiscoveryPluginDpse) != 0) {
        if (DDS_PropertyQosPolicy_copy(&copy, &qos.property) == nullptr) {
            DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_COPY_FAILURE_s, "property");
            result = DDS_RETCODE_INCONSISTENT_POLICY;
        } else if (DDS_PropertyQosPolicyHelper_assert_property(&copy, "dds.discovery.endpoint.load_plugins",
                                                               "dds.discovery.endpoint.lbediscovery",
                                                               DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, kCheckMethod, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                             "LBED property dds.discovery.endpoint.load_plugins");
            result = DDS_RETCODE_INCONSISTENT_POLICY;
        }
        // Set even if the copy or the assertion failed; that is harmless because the later steps
        // are skipped once result is not OK.
        list = &copy;
    }
    // The limits are applied to the list including the added property. A QoS with 32 properties of
    // its own that does not yet name the plug-in is therefore checked as a list of 33.
    if (result == DDS_RETCODE_OK &&
        !DDS_PropertyQosPolicy_is_consistentI(list, kParticipantEntityKind,
                                              qos.resource_limits.participant_property_list_max_length,
                                              qos.resource_limits.participant_property_string_max_length)) {
        result = inconsistent("property");
    }
    if (result == DDS_RETCODE_OK) {
        DDS_Long action = 0;
        if (!DDS_PropertyQosPolicy_parse_property_validation_action(&action, list)) {
            DDSLog_exception(kSubmodule, kCheckMethod, OVX_LOG_PARSER_FAILURE_s,
                             "dds.participant.property_validation_action");
        }
        // The chosen action is passed on, so the validation itself decides what an unknown name
        // leads to; only a false return makes the QoS inconsistent.
        if (action != kValidationActionSkip &&
            !DDS_PropertyQosPolicy_validate_property_names_per_entity(list, kParticipantEntityKind, action)) {
            DDSLog_exception(kSubmodule, kCheckMethod, OVX_LOG_ANY_s, "inconsistent QoS property\n");
            result = DDS_RETCODE_INCONSISTENT_POLICY;
        }
    }
    // Reported with a code of its own, so a caller can tell a forbidden change from a QoS that is
    // inconsistent in itself. It comes after the consistency checks, so a list that is broken in
    // both ways is reported as inconsistent.
    if (result == DDS_RETCODE_OK && !propertyMutabilityHolds(in)) {
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (result == DDS_RETCODE_OK) {
        const DDS_Property_t *tag =
            DDS_PropertyQosPolicyHelper_lookup_property(list, "dds.domain_participant.domain_tag");
        if (tag != nullptr && tag->value != nullptr && std::strlen(tag->value) > 255) {
            DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s,
                             "dds.domain_participant.domain_tag");
        }
    }
    // The single exit of the function. From here on list may point to released contents and must
    // not be read.
    DDS_PropertyQosPolicy_finalize(&copy);
    return result;
}

// Both limits come from the same QoS as the partitions, so partitions and limits that are raised
// together are judged by their new values.
DDS_ReturnCode_t partitionRule(const ConsistencyInput &in) {
    return policyRule(DDS_PartitionQosPolicy_is_consistent(&in.qos.partition, in.qos.resource_limits.max_partitions,
                                                           in.qos.resource_limits.max_partition_cumulative_characters),
                      "partition");
}

// A Boolean property read for the header-extension rule: absent is FALSE,
// an unreadable value is logged and counts as FALSE.
bool booleanProperty(const DDS_PropertyQosPolicy *list, const char *name) {
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    const DDS_ReturnCode_t rc =
        DDS_PropertyQosPolicyHelper_lookup_boolean_property(list, &value, name, DDS_BOOLEAN_FALSE);
    if (rc == DDS_RETCODE_ERROR) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled",
                           "Invalid property \"%s\" value.\n", name);
        return false;
    }
    // Requires a successful lookup as well as a true value, so any other return code also counts
    // as FALSE.
    return rc == DDS_RETCODE_OK && value != 0;
}

// Returns null both for an absent property and for one without a value, so callers cannot tell
// these apart. The string still belongs to the list: it must not be freed, and it is usable only
// while the list is unchanged.
const char *propertyValue(const DDS_PropertyQosPolicy *list, const char *name) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(list, name);
    return p != nullptr ? p->value : nullptr;
}

// Compares the whole string without regard to case: "crc_32" matches "CRC_32", but "CRC_32_LEGACY"
// does not. A null value matches nothing.
bool valueIs(const char *value, const char *expected) { return value != nullptr && strcasecmp(value, expected) == 0; }

// First works out whether the header extension is in use, either asked for directly or implied by
// the CRC settings, and then looks for settings that clash with a security plug-in. Without such a
// plug-in the rule always passes.
DDS_ReturnCode_t headerExtensionRule(const ConsistencyInput &in) {
    const Qos &qos = in.qos;
    const DDS_PropertyQosPolicy *list = &qos.property;
    // The properties are read with the context's flag raised.
    OVXOsapiActivityContext *context = OVXOsapiContextSupport_getContext();
    // The whole flag word is saved rather than the one bit cleared later, so a flag that the
    // caller had already raised stays raised. The context may be null, in which case the flags are
    // left out altogether.
    const std::uint32_t savedFlags = context != nullptr ? context->flags : 0;
    if (context != nullptr) {
        context->flags |= kPropertyReadingFlag;
    }
    // The second property is read only if the first is not true, so an invalid value in it goes
    // unlogged when the first already turns the extension on.
    bool on = booleanProperty(list, "dds.participant.wire_protocol.enable_message_length_header_extension") ||
              booleanProperty(list, "dds.participant.wire_protocol.enable_timestamp_header_extension");
    const char *crcKind = propertyValue(list, "dds.participant.wire_protocol.computed_crc_kind");
    // A computed CRC implies the extension unless its kind says otherwise. With compute_crc set
    // and no kind given, on becomes true; with "CRC_32_LEGACY" it stays false and the legacy
    // branch below applies.
    if (!on && qos.wire_protocol.compute_crc &&
        (crcKind == nullptr || valueIs(crcKind, "CRC_32") || valueIs(crcKind, "CRC_64") ||
         valueIs(crcKind, "CRC_128"))) {
        on = true;
    }
    // The mere presence of a value counts as security being in use. The value also serves as the
    // prefix under which the plug-in's own properties are looked up.
    const char *securityPlugin = propertyValue(list, "com.ovx.serv.load_plugin");
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (on && securityPlugin != nullptr) {
        const DDS_Property_t *aad = DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(
            list, securityPlugin, "cryptography.enable_additional_authenticated_data");
        // Only an explicit FALSE is a conflict; if the property is absent, the rule passes.
        if (aad != nullptr && valueIs(aad->value, "FALSE")) {
            DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCheckMethod,
                               "RTPS Header Extension is enabled and Additional Authenticated Data (AAD) is "
                               "explicitly disabled. This is an invalid configuration when using security. Please "
                               "enable AAD (%s).\n",
                               "cryptography.enable_additional_authenticated_data");
            result = DDS_RETCODE_INCONSISTENT_POLICY;
        }
    } else if (!on && securityPlugin != nullptr && (qos.wire_protocol.compute_crc || qos.wire_protocol.check_crc) &&
               valueIs(crcKind, "CRC_32_LEGACY")) {
        // Reached also when the CRC is only checked and not computed: compute_crc off, check_crc
        // on and the legacy kind are enough to refuse the QoS.
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCheckMethod,
                           "Legacy CRC can't be enabled when using security. Use Header Extension for a similar "
                           "functionality.\n");
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // Both conflicts above store their result instead of returning, so that this restore is always
    // reached; an early return would leave the flag raised on the context.
    if (context != nullptr) {
        context->flags = savedFlags;
    }
    return result;
}

DDS_ReturnCode_t participantNameRule(const ConsistencyInput &in) {
    return policyRule(DDS_EntityNameQosPolicy_is_consistentI(&in.qos.participant_name), "participant_name");
}

// A builtin discovery writer may not promise more than the local limit.
DDS_ReturnCode_t writerWithinLimit(const DDS_RtpsReliableWriterProtocol_t &writer, DDS_Long maxCount,
                                   const char *watermark, const char *heartbeats, const char *limit) {
    // A negative maximum sets no bound, so neither of the writer's values is looked at, not even
    // for being negative.
    if (maxCount < 0) {
        return DDS_RETCODE_OK;
    }
    // The accepted range is 0 to maxCount, both included. With a maximum of 16, a high watermark
    // of 16 passes and 17 is refused; with a maximum of 0, only 0 passes.
    if (writer.high_watermark < 0 || writer.high_watermark > maxCount) {
        return inconsistentPair(watermark, limit);
    }
    // Same range as for the watermark. It is tested second, so if both values are out of range
    // only the watermark is logged.
    if (writer.heartbeats_per_max_samples < 0 || writer.heartbeats_per_max_samples > maxCount) {
        return inconsistentPair(heartbeats, limit);
    }
    return DDS_RETCODE_OK;
}

// The publication writer announces the participant's own writers and the subscription writer its
// readers, so each is held to the matching local allocation. The texts passed along only name the
// fields in the log and must be kept in step with the values.
DDS_ReturnCode_t discoveryWritersRule(const ConsistencyInput &in) {
    const Qos &qos = in.qos;
    const DDS_ReturnCode_t rc = writerWithinLimit(qos.discovery_config.publication_writer,
                                                  qos.resource_limits.local_writer_allocation.max_count,
                                                  "discovery_config.publication_writer.high_watermark",
                                                  "discovery_config.publication_writer.heartbeats_per_max_samples",
                                                  "resource_limits.local_writer_allocation.max_count");
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    return writerWithinLimit(qos.discovery_config.subscription_writer,
                             qos.resource_limits.local_reader_allocation.max_count,
                             "discovery_config.subscription_writer.high_watermark",
                             "discovery_config.subscription_writer.heartbeats_per_max_samples",
                             "resource_limits.local_reader_allocation.max_count");
}

// The rules in the order they are checked; the first broken one decides.
DDS_ReturnCode_t (*const kRules[])(const ConsistencyInput &) = {
    userDataRule,  defaultUnicastRule,  multicastMappingRule, wireProtocolRule,     discoveryRule,  resourceLimitsRule,
    eventRule,     receiverPoolRule,    databaseRule,         discoveryConfigRule,  userObjectRule, propertyRule,
    partitionRule, headerExtensionRule, participantNameRule,  discoveryWritersRule,
};

}  // namespace

// Runs the rules of kRules one after another and returns the code of the first that fails, so one
// call reports one broken rule even if several are broken. A new rule takes effect once it is
// added to that table, and its place there decides which failure a caller sees first. The
// participant may be null for a QoS that is meant for creation.
DDS_ReturnCode_t DDS_DomainParticipantQos_is_consistentI(const Qos *qos, DDS_DomainParticipant *participant,
                                                         DDS_Long domainId) {
    // Has to precede the construction of the input, which binds a reference to the QoS.
    if (DDS_Argument_isMissingI(qos, kSubmodule, kCheckMethod, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const ConsistencyInput input{*qos, participant, domainId};
    for (DDS_ReturnCode_t (*rule)(const ConsistencyInput &) : kRules) {
        // The code is passed on unchanged, which lets IMMUTABLE_POLICY from propertyRule reach the
        // caller.
        const DDS_ReturnCode_t result = rule(input);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}
