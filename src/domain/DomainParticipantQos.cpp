/*
 * Resets, checks, copies and logs the QoS of a domain participant. One constant table ties each
 * policy member to its helper functions, and the entity descriptor built on it serves the
 * macro-defined functions as well as copy and log. A second table holds the consistency rules: the
 * check packs the QoS, an optional participant and the domain id into one input and passes it to
 * the rules in turn until one fails. The reset to defaults works on a QoS that is already
 * initialized, policy by policy, and adds host and process information as properties once the
 * property list has been emptied.
 */
#include "src/domain/DomainParticipantQos.h"
#include "src/domain/DomainParticipantImpl.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/osapi/Process.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/publication/FlowController.h"

namespace {
// Shared by the event, receiver pool and database entries of the constant below. It is a macro
// because each use must expand to a nested brace initializer, and it is undefined again right
// after that constant.
#define DDS_PARTICIPANT_QOS_THREAD_INITIAL                                                                 \
    {DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_PRIORITY_DEFAULT, DDS_THREAD_STACK_SIZE_DEFAULT,  \
     DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0}
// Both numbers are zero in the constant default, whereas DDS_DomainParticipantQos_get_defaultI
// writes 0 and 8 into each entry.
constexpr DDS_UserObjectSettings_t kNoUserObject = {0, 0};
}  // namespace

extern "C" {
// The scalar policies hold their initial values; the sequences are empty.
// The resource limits are copied from their policy's constant default; the
// discovery configuration, whose default its policy computes, is left to
// DDS_DomainParticipantQos_initialize.
const DDS_DomainParticipantQos DDS_PARTICIPANT_QOS_DEFAULT = {
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_BOOLEAN_TRUE},
    {-1, 0, 0, 0, {7400, 250, 2, 0, 10, 1, 11}, DDS_RTPS_RESERVED_PORT_MASK_DEFAULT, DDS_RTPS_AUTO_ID_FROM_UUID,
     DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE},
    {DDS_TRANSPORTBUILTIN_MASK_DEFAULT},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, 0, DDS_BOOLEAN_TRUE,
     DDS_BOOLEAN_TRUE},
    DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,
    {DDS_PARTICIPANT_QOS_THREAD_INITIAL, 256, DDS_LENGTH_UNLIMITED},
    {DDS_PARTICIPANT_QOS_THREAD_INITIAL, 4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_AUTO, 16, DDS_BOOLEAN_TRUE},
    {DDS_PARTICIPANT_QOS_THREAD_INITIAL, {15, 0}, {61, 0}, {0, 10000000}, 1024, 7, 48, DDS_LENGTH_UNLIMITED, 2049},
    {},
    {DDS_SEQUENCE_INITIALIZER},
    {nullptr, nullptr},
    {DDS_SEQUENCE_INITIALIZER},
    {DDS_NO_SERVICE_QOS},
    {DDS_SEQUENCE_INITIALIZER},
    {kNoUserObject, kNoUserObject, kNoUserObject, kNoUserObject, kNoUserObject, kNoUserObject, kNoUserObject,
     kNoUserObject, kNoUserObject, kNoUserObject, kNoUserObject},
    {DDS_BOOLEAN_FALSE},
    {nullptr, DDS_AUTO_CDR_PADDING},
};
#undef DDS_PARTICIPANT_QOS_THREAD_INITIAL

// Holds the address of the default QoS itself, so a caller that passes
// &DDS_PARTICIPANT_QOS_DEFAULT passes this very pointer. Code that compares addresses cannot tell
// the two apart.
const DDS_DomainParticipantQos *const DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL = &DDS_PARTICIPANT_QOS_DEFAULT;
}

namespace {

using Qos = DDS_DomainParticipantQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;
using ddsqos::SaveWhen;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Tells the property checks that the list belongs to a participant; both calls in propertyRule
// must pass the same kind.
constexpr DDS_Long kParticipantEntityKind = 1;
// The parsed action for which propertyRule leaves out the validation of property names.
constexpr DDS_Long kValidationActionSkip = 1;
// Tested as a bit in builtin_discovery_plugins, so other plug-ins may be selected along with it.
constexpr DDS_UnsignedLong kDiscoveryPluginDpse = 0x8;
// Combined by OR into the activity context's flags while headerExtensionRule reads its properties.
constexpr std::uint32_t kPropertyReadingFlag = 0x2;

// Fixes the submodule so that callers give just the argument and the names to report. A true
// result means the argument must not be used, and callers return at once.
bool badParameter(const void *argument, const char *method, const char *name) {
    return ddsqos::badParameter(argument, kSubmodule, method, name);
}

// Reduces the three-argument comparison to the two-argument form that entityPolicy takes as its
// template argument; the last argument is always FALSE here.
bool propertyEquals(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right) {
    return DDS_PropertyQosPolicy_equals(left, right, DDS_BOOLEAN_FALSE) != 0;
}

// The participant's policies in XML order, each with its place in the order
// equals compares and in the order copy copies (the values that own nothing
// first). Resource limits, event, receiver pool, database and discovery
// configuration show their hidden fields with print_private; the service and
// the protocol are written only with print_private or when they hold more
// than the initial value, the user objects only with print_private.
constexpr ddsqos::EntityPolicy kPolicies[] = {
    QOS_POLICY_ROW(Qos, user_data, UserData, 17, 18)(),
    QOS_PLAIN_POLICY_ROW(Qos, entity_factory, EntityFactory, 5, 1)(),
    QOS_PLAIN_POLICY_ROW(Qos, wire_protocol, WireProtocol, 19, 2)(),
    QOS_PLAIN_POLICY_ROW(Qos, transport_builtin, TransportBuiltin, 15, 3)(),
    QOS_POLICY_ROW(Qos, default_unicast, TransportUnicast, 2, 9)(),
    QOS_POLICY_ROW(Qos, discovery, Discovery, 3, 10)(),
    QOS_PLAIN_POLICY_ROW(Qos, resource_limits, DomainParticipantResourceLimits, 14, 4)(SaveFlag::PrintPrivate),
    QOS_POLICY_ROW(Qos, event, Event, 6, 11)(SaveFlag::PrintPrivate),
    QOS_POLICY_ROW(Qos, receiver_pool, ReceiverPool, 13, 12)(SaveFlag::PrintPrivate),
    QOS_POLICY_ROW(Qos, database, Database, 1, 13)(SaveFlag::PrintPrivate),
    QOS_POLICY_ROW(Qos, discovery_config, DiscoveryConfig, 4, 14)(SaveFlag::PrintPrivate),
    entityPolicy<propertyEquals>(QOS_ENTITY_MEMBER(Qos, property), "DDS_PropertyQosPolicy", 11, 19)
        .withOwnership<DDS_PropertyQosPolicy_initialize, DDS_PropertyQosPolicy_finalize, DDS_PropertyQosPolicy_copy>()
        .withSave<DDS_PropertyQosPolicy_save>(),
    QOS_POLICY_ROW(Qos, participant_name, EntityName, 10, 15)(),
    entityPolicy<DDS_TransportMulticastMappingQosPolicy_equals>(QOS_ENTITY_MEMBER(Qos, multicast_mapping),
                                                                "DDS_TransportMulticastQosPolicy", 7, 16)
        .withOwnership<DDS_TransportMulticastMappingQosPolicy_initialize, DDS_TransportMulticastMappingQosPolicy_finalize,
                       DDS_TransportMulticastMappingQosPolicy_copy>()
        .withSave<DDS_TransportMulticastMappingQosPolicy_save>(),
    QOS_PLAIN_POLICY_ROW(Qos, service, Service, 8, 6)(SaveFlag::False, SaveWhen::PrivateOrChanged),
    QOS_POLICY_ROW(Qos, partition, Partition, 9, 17)(),
    QOS_PLAIN_POLICY_ROW(Qos, user_object, UserObject, 18, 5)(SaveFlag::False, SaveWhen::PrivateOnly),
    QOS_PLAIN_POLICY_ROW(Qos, protocol, DomainParticipantProtocol, 12, 7)(SaveFlag::False, SaveWhen::PrivateOrChanged),
    QOS_PLAIN_POLICY_ROW(Qos, type_support, TypeSupport, 16, 8)(),
};

// Binds the policy table to the QoS type, its XML element name, its default value and its log
// submodule. The macro-defined family, copy and log all work from this one descriptor, so a policy
// missing from kPolicies is unknown to them.
DDS_QOS_ENTITY(kEntity, DDS_DomainParticipantQos, "domain_participant_qos", kPolicies, DDS_PARTICIPANT_QOS_DEFAULT,
               kSubmodule);

// ---- System information -----------------------------------------------------------------

// Each producer fills the buffer and answers whether the value is usable.
struct SystemProperty {
    // Used both as the property's name and as the text of the warning when adding it fails.
    const char *name;
    // A false result makes the caller drop the property, whatever the buffer then holds. The
    // lambdas capture nothing, which is what lets them convert to this plain function pointer.
    bool (*produce)(char *buffer, std::size_t size);
};

// The helpers differ in how they report failure: the host name call answers -1, while the path,
// target, timestamp and user name calls must answer exactly 1. Each lambda turns its own
// convention into a bool.
const SystemProperty kSystemProperties[] = {
    {"dds.sys_info.hostname", [](char *b, std::size_t n) { return OVXOsapiHost_getHostName(b, n) != -1; }},
    {"dds.sys_info.process_id",
     [](char *b, std::size_t) {
         char id[100];
         // The cast to unsigned long long matches the %llu format whatever integer type the
         // process id has on the platform.
         const int length = std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(OVXOsapiProcess_getId()));
         // Copies all 100 bytes whatever the length of the text, so the destination must have at
         // least that much room; the buffer in DDS_DomainParticipantQos_add_system_propertiesI has
         // 1024.
         std::memcpy(b, id, sizeof id);
         // snprintf returns the length without the terminator, or a negative value on error.
         // Process id 4321 gives 4 and is accepted; 100 or more would mean the text was cut to
         // fit.
         return length >= 1 && length <= 99;
     }},
    {"dds.sys_info.executable_filepath", [](char *b, std::size_t n) { return OVXOsapiUtility_getSelfFullpath(b, n) == 1; }},
    {"dds.sys_info.target", [](char *b, std::size_t n) { return OVXOsapiUtility_getTarget(b, n) == 1; }},
    {"dds.sys_info.creation_timestamp",
     [](char *b, std::size_t n) { return OVXOsapiUtility_getCreationTimestamp(b, n) == 1; }},
    {"dds.sys_info.execution_timestamp",
     [](char *b, std::size_t n) { return OVXOsapiUtility_getExecutionTimestamp(b, n) == 1; }},
    {"dds.sys_info.username", [](char *b, std::size_t n) { return OVXOsapiUtility_getUsername(b, n) == 1; }},
};

// ---- Consistency ---------------------------------------------------------------------------

struct ConsistencyInput {
    // A reference, not a copy: the QoS must outlive the check, and no rule may modify it.
    const Qos &qos;
    // Null when the QoS is meant for a participant that does not exist yet. The discovery
    // configuration and property mutability checks then leave out what needs a live participant.
    DDS_DomainParticipant *participant;
    // Read only by the wire protocol rule.
    DDS_Long domainId;
};

// The rules log under the name of the public entry point rather than their own, so a message
// points to the call the application can recognise.
constexpr const char *kCheckMethod = "DDS_DomainParticipantQos_is_consistentI";

// Logs and returns the error code together, so that a rule can report and fail in one return
// statement.
DDS_ReturnCode_t inconsistent(const char *field) {
    DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s, field);
    return DDS_RETCODE_INCONSISTENT_POLICY;
}

// For a conflict between two fields, each acceptable on its own; the message names both because
// changing either one can resolve it.
DDS_ReturnCode_t inconsistentPair(const char *a, const char *b) {
    DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICIES_ss, a, b);
    return DDS_RETCODE_INCONSISTENT_POLICY;
}

// A policy's own check, followed by the participant message naming it.
DDS_ReturnCode_t policyRule(bool holds, const char *field) {
    return holds ? DDS_RETCODE_OK : inconsistent(field);
}

// Compares one policy with another, which neither policy's own check can do. A length equal to the
// limit passes: with a limit of 256, 256 octets are accepted and 257 are not.
DDS_ReturnCode_t userDataRule(const ConsistencyInput &in) {
    if (DDS_OctetSeq_get_length(&in.qos.user_data.value) > in.qos.resource_limits.participant_user_data_max_length) {
        return inconsistentPair("user_data.value.length", "resource_limits.participant_user_data_max_length");
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t defaultUnicastRule(const ConsistencyInput &in) {
    return policyRule(DDS_TransportUnicastQosPolicy_is_consistentI(&in.qos.default_unicast), "default_unicast");
}

DDS_ReturnCode_t multicastMappingRule(const ConsistencyInput &in) {
    if (!DDS_TransportMulticastMappingQosPolicy_is_consistentI(&in.qos.multicast_mapping)) {
        // Logged as a warning, unlike the rules that go through policyRule, yet the result is the
        // same error code and ends the whole check.
        DDSLog_warn(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s, "multicast_mapping");
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t wireProtocolRule(const ConsistencyInput &in) {
    // The domain id takes part because RTPS derives its well-known port numbers from it, so the
    // same policy can be valid in one domain and invalid in another.
    return policyRule(DDS_WireProtocolQosPolicy_is_consistentI(&in.qos.wire_protocol, in.domainId), "wire_protocol");
}

DDS_ReturnCode_t discoveryRule(const ConsistencyInput &in) {
    return policyRule(DDS_DiscoveryQosPolicy_is_consistentI(&in.qos.discovery), "discovery");
}

DDS_ReturnCode_t resourceLimitsRule(const ConsistencyInput &in) {
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits = in.qos.resource_limits;
    // The writer allocation gets its own check against literal bounds before the policy's general
    // one. A failure is logged twice, first naming the allocation and then the resource_limits
    // policy that contains it.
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
    // Value-initialized so that it is never left indeterminate. It is filled, and its address
    // handed on, only when a participant exists; otherwise the check receives a null lookup and
    // the property list alone.
    DDS_FlowControllerLookupI lookup{};
    if (in.participant != nullptr) {
        lookup = DDS_DomainParticipant_get_flowcontroller_lookupI(in.participant);
    }
    return policyRule(DDS_DiscoveryConfigQosPolicy_is_consistent(&in.qos.discovery_config,
                                                                 in.participant != nullptr ? &lookup : nullptr,
                                                                 &in.qos.property),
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
    const DDS_PropertyQosPolicy *list = &in.qos.property;
    if (in.participant == nullptr) {
        return true;
    }
    // Validation is on unless the QoS turns it off. The value is set again after a failed lookup,
    // so an unreadable setting cannot switch validation off, even if the lookup wrote to the
    // variable.
    DDS_Boolean validate = DDS_BOOLEAN_TRUE;
    if (DDS_PropertyQosPolicyHelper_lookup_boolean_property(list, &validate,
                                                            "dds.participant.validate_property_mutability",
                                                            DDS_BOOLEAN_TRUE) == DDS_RETCODE_ERROR) {
        validate = DDS_BOOLEAN_TRUE;
    }
    // Short-circuit order matters: with validation turned off, the participant's current
    // properties and enabled state are not consulted at all. The enabled state is passed because
    // some properties may still change between creation and enablement.
    if (!validate ||
        DDS_PropertyQosPolicy_isMutabilityConsistent(
            list, DDS_DomainParticipant_get_current_propertiesI(in.participant),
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
    const Qos &qos = in.qos;
    // Initialized on every path, even when no copy is needed, so that the single finalize at the
    // end is always valid. Returning early from this function would skip that finalize.
    DDS_PropertyQosPolicy copy;
    DDS_PropertyQosPolicy_initialize(&copy);
    const DDS_PropertyQosPolicy *list = &qos.property;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if ((qos.discovery_config.builtin_discovery_plugins & kDiscoveryPluginDpse) != 0) {
        // The property is asserted on a copy because the caller's QoS is const and must not gain
        // an entry merely by being checked.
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
        // Set even when the copy or the assertion failed. That is harmless because each later step
        // runs only while the result is still OK, so an incomplete list is not examined.
        list = &copy;
    }
    // The length limits come from the resource limits of the same QoS. When the discovery plug-in
    // is selected, the entry added to the copy is part of the list measured against them.
    if (result == DDS_RETCODE_OK &&
        !DDS_PropertyQosPolicy_is_consistentI(list, kParticipantEntityKind,
                                              qos.resource_limits.participant_property_list_max_length,
                                              qos.resource_limits.participant_property_string_max_length)) {
        result = inconsistent("property");
    }
    if (result == DDS_RETCODE_OK) {
        // Starts at 0, which differs from the skip value, so names are validated unless the parser
        // sets the action to skip.
        DDS_Long action = 0;
        // A value that cannot be parsed is logged but does not reject the QoS by itself; the name
        // validation below still decides, using whatever the action then holds.
        if (!DDS_PropertyQosPolicy_parse_property_validation_action(&action, list)) {
            DDSLog_exception(kSubmodule, kCheckMethod, OVX_LOG_PARSER_FAILURE_s,
                             "dds.participant.property_validation_action");
        }
        if (action != kValidationActionSkip &&
            !DDS_PropertyQosPolicy_validate_property_names_per_entity(list, kParticipantEntityKind, action)) {
            DDSLog_exception(kSubmodule, kCheckMethod, OVX_LOG_ANY_s, "inconsistent QoS property\n");
            result = DDS_RETCODE_INCONSISTENT_POLICY;
        }
    }
    // Takes the whole input instead of the list, since it must compare the QoS's own properties.
    // Failure gives IMMUTABLE_POLICY, so a caller can tell a forbidden change from an inconsistent
    // value.
    if (result == DDS_RETCODE_OK && !propertyMutabilityHolds(in)) {
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (result == DDS_RETCODE_OK) {
        const DDS_Property_t *tag = DDS_PropertyQosPolicyHelper_lookup_property(list, "dds.domain_participant.domain_tag");
        if (tag != nullptr && tag->value != nullptr && std::strlen(tag->value) > 255) {
            DDSLog_exception(kSubmodule, kCheckMethod, DDS_LOG_INCONSISTENT_POLICY_s,
                             "dds.domain_participant.domain_tag");
        }
    }
    // Releases the copy on success and failure alike; list may point to it, so nothing may read
    // list after this.
    DDS_PropertyQosPolicy_finalize(&copy);
    return result;
}

DDS_ReturnCode_t partitionRule(const ConsistencyInput &in) {
    // Both bounds come from the same QoS, so lowering a resource limit can make an unchanged
    // partition list inconsistent.
    return policyRule(DDS_PartitionQosPolicy_is_consistent(&in.qos.partition, in.qos.resource_limits.max_partitions,
                                                           in.qos.resource_limits.max_partition_cumulative_characters),
                      "partition");
}

// A Boolean property read for the header-extension rule: absent is FALSE,
// an unreadable value is logged and counts as FALSE.
bool booleanProperty(const DDS_PropertyQosPolicy *list, const char *name) {
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    const DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_lookup_boolean_property(list, &value, name, DDS_BOOLEAN_FALSE);
    if (rc == DDS_RETCODE_ERROR) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "DDSDomainParticipantQos_isRtpsHeaderExtensionEnabled",
                           "Invalid property \"%s\" value.\n", name);
        return false;
    }
    // Needs both a successful lookup and a nonzero value; any other return code, such as one for
    // an absent property, counts as FALSE without a log message.
    return rc == DDS_RETCODE_OK && value != 0;
}

// An absent property and one with a null value both give null. The text is not copied, so the
// result is valid only while the list is unchanged.
const char *propertyValue(const DDS_PropertyQosPolicy *list, const char *name) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(list, name);
    return p != nullptr ? p->value : nullptr;
}

// Ignores case, so "crc_64" matches "CRC_64". A null value matches nothing, which lets callers
// pass the result of propertyValue directly.
bool valueIs(const char *value, const char *expected) {
    return value != nullptr && strcasecmp(value, expected) == 0;
}

// Decides first whether the RTPS header extension is in use, then rejects two combinations with a
// security plug-in: the extension with additional authenticated data explicitly disabled, and the
// legacy CRC without the extension. With no plug-in named, neither can fail.
DDS_ReturnCode_t headerExtensionRule(const ConsistencyInput &in) {
    const Qos &qos = in.qos;
    const DDS_PropertyQosPolicy *list = &qos.property;
    // The properties are read with the context's flag raised.
    OVXOsapiActivityContext *context = OVXOsapiContextSupport_getContext();
    // Saves all the flags rather than just clearing the bit later, because the caller may already
    // have raised it. Every path must reach the restore at the end, so do not return early in
    // between.
    const std::uint32_t savedFlags = context != nullptr ? context->flags : 0;
    if (context != nullptr) {
        context->flags |= kPropertyReadingFlag;
    }
    // If the first property is true the second is not read, so an unreadable value there goes
    // unreported.
    bool on = booleanProperty(list, "dds.participant.wire_protocol.enable_message_length_header_extension") ||
              booleanProperty(list, "dds.participant.wire_protocol.enable_timestamp_header_extension");
    const char *crcKind = propertyValue(list, "dds.participant.wire_protocol.computed_crc_kind");
    // Computing a CRC also turns the extension on, unless another kind is named. With compute_crc
    // set, no kind at all or "CRC_64" gives true, while "CRC_32_LEGACY" leaves it off and leads to
    // the legacy test below.
    if (!on && qos.wire_protocol.compute_crc &&
        (crcKind == nullptr || valueIs(crcKind, "CRC_32") || valueIs(crcKind, "CRC_64") || valueIs(crcKind, "CRC_128"))) {
        on = true;
    }
    const char *securityPlugin = propertyValue(list, "com.ovx.serv.load_plugin");
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (on && securityPlugin != nullptr) {
        // The value of the load-plugin property serves as the prefix for this lookup, so the
        // setting is looked for under the name of the plug-in actually selected.
        const DDS_Property_t *aad = DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(
            list, securityPlugin, "cryptography.enable_additional_authenticated_data");
        // Only an explicit FALSE, in any letter case, is a conflict; a missing property passes.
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
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, kCheckMethod,
                           "Legacy CRC can't be enabled when using security. Use Header Extension for a similar "
                           "functionality.\n");
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    }
    if (context != nullptr) {
        // Puts back the exact value seen on entry, so the flag stays raised if it was raised
        // before the call.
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
    // A negative maximum means there is no finite limit to exceed, so neither writer setting is
    // looked at.
    if (maxCount < 0) {
        return DDS_RETCODE_OK;
    }
    // Against a finite limit a negative, unbounded watermark is too large as well. With a limit of
    // 100, 100 passes while 101 and -1 both fail.
    if (writer.high_watermark < 0 || writer.high_watermark > maxCount) {
        return inconsistentPair(watermark, limit);
    }
    // The same range applies as for the watermark, and zero is accepted. This is reached only when
    // the watermark passed, so one call reports at most one conflict.
    if (writer.heartbeats_per_max_samples < 0 || writer.heartbeats_per_max_samples > maxCount) {
        return inconsistentPair(heartbeats, limit);
    }
    return DDS_RETCODE_OK;
}

// Each discovery writer is held to the count of the entities it announces: the publication writer
// to the local writers, the subscription writer to the local readers. The second pair is checked
// only if the first one passes.
DDS_ReturnCode_t discoveryWritersRule(const ConsistencyInput &in) {
    const Qos &qos = in.qos;
    const DDS_ReturnCode_t rc = writerWithinLimit(
        qos.discovery_config.publication_writer, qos.resource_limits.local_writer_allocation.max_count,
        "discovery_config.publication_writer.high_watermark",
        "discovery_config.publication_writer.heartbeats_per_max_samples", "resource_limits.local_writer_allocation.max_count");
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
    userDataRule,     defaultUnicastRule, multicastMappingRule, wireProtocolRule,    discoveryRule,
    resourceLimitsRule, eventRule,        receiverPoolRule,     databaseRule,        discoveryConfigRule,
    userObjectRule,   propertyRule,       partitionRule,        headerExtensionRule, participantNameRule,
    discoveryWritersRule,
};

}  // namespace

DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_DomainParticipantQos, kEntity)

DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(Qos *self) {
    // The QoS must already be initialized, not raw memory, because its sequences are resized and
    // several of its policies finalized in place.
    if (badParameter(self, "DDS_DomainParticipantQos_get_defaultI", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_OctetSeq_set_length(&self->user_data.value, 0);
    self->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    // Plain assignment is enough here and for the built-in transports, since neither policy owns
    // memory; the table above lists both as plain rows.
    self->wire_protocol = DDS_PARTICIPANT_QOS_DEFAULT.wire_protocol;
    DDS_TransportUnicastSettingsSeq_set_maximum(&self->default_unicast.value, 0);
    self->transport_builtin = DDS_PARTICIPANT_QOS_DEFAULT.transport_builtin;
    // If this fails, the policies set above stay reset and those below keep their earlier values,
    // so the caller should not treat the QoS as a default one.
    const DDS_ReturnCode_t discovery = DDS_DiscoveryQosPolicy_get_default(&self->discovery);
    if (discovery != DDS_RETCODE_OK) {
        return discovery;
    }
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&self->resource_limits);
    // Finalizing first releases what the policy holds; initializing alone would overwrite its
    // pointers and leak the memory. The same pair is used for the other policies below that own
    // memory.
    DDS_EventQosPolicy_finalize(&self->event);
    DDS_EventQosPolicy_initialize(&self->event);
    // Must follow the initialize call, which would otherwise overwrite the mask. The receiver pool
    // gets the same two bits, the database thread only the standard I/O bit.
    self->event.thread.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
    DDS_ReceiverPoolQosPolicy_finalize(&self->receiver_pool);
    DDS_ReceiverPoolQosPolicy_initialize(&self->receiver_pool);
    self->receiver_pool.thread.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
    DDS_DatabaseQosPolicy_finalize(&self->database);
    DDS_DatabaseQosPolicy_initialize(&self->database);
    self->database.thread.mask = DDS_THREAD_SETTINGS_STDIO;
    DDS_DiscoveryConfigQosPolicy_get_default(&self->discovery_config);
    // Walks the policy as an array of settings, with the count taken from its size. This relies on
    // participant_user_object being the first member and on the policy holding nothing but
    // DDS_UserObjectSettings_t members; a member of another type would be overwritten as if it
    // were one.
    DDS_UserObjectSettings_t *settings = &self->user_object.participant_user_object;
    for (std::size_t i = 0; i < sizeof(DDS_UserObjectQosPolicy) / sizeof(DDS_UserObjectSettings_t); ++i) {
        settings[i] = DDS_UserObjectSettings_t{0, 8};
    }
    DDS_PropertySeq_set_length(&self->property.value, 0);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_EntityNameQosPolicy_finalize(&self->participant_name);
    DDS_EntityNameQosPolicy_initialize(&self->participant_name);
    DDS_TransportMulticastMappingSeq_set_maximum(&self->multicast_mapping.value, 0);
    self->service.kind = DDS_NO_SERVICE_QOS;
    self->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
    self->type_support = DDS_TypeSupportQosPolicy{nullptr, DDS_AUTO_CDR_PADDING};
    // Has to come after the property list is emptied, or the entries would be lost. A default QoS
    // from this function therefore carries properties that DDS_PARTICIPANT_QOS_DEFAULT, with its
    // empty list, does not.
    DDS_DomainParticipantQos_add_system_propertiesI(&self->property);
    DDS_StringSeq_set_maximum(&self->partition.name, 0);
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantQos_add_system_propertiesI(DDS_PropertyQosPolicy *property) {
    // One buffer serves all the producers in turn; the process id producer needs at least 100
    // bytes of it.
    char value[1024];
    for (const SystemProperty &p : kSystemProperties) {
        // Cleared before each producer so that text from the previous property cannot be taken for
        // the next one's value.
        value[0] = '\0';
        // An unusable value is skipped silently, and a failed add is only logged as a warning. The
        // loop goes on in both cases, so one missing item of system information does not cost the
        // others or fail the caller.
        if (p.produce(value, sizeof value) &&
            DDS_PropertyQosPolicyHelper_add_property(property, p.name, value, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            DDSLog_warn(kSubmodule, "DDS_DomainParticipantQos_add_system_propertiesI", OVX_LOG_ADD_FAILURE_s, p.name);
        }
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantQos_copy(Qos *out, const Qos *in) {
    // The output is tested first, so when both pointers are bad only "out" is reported, and the
    // copy never starts with a bad pointer on either side.
    if (badParameter(out, "DDS_DomainParticipantQos_copy", "out") ||
        badParameter(in, "DDS_DomainParticipantQos_copy", "in")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return ddsqos::copyReported(kEntity, out, in);
}

DDS_ReturnCode_t DDS_DomainParticipantQos_is_consistentI(const Qos *qos, DDS_DomainParticipant *participant,
                                                         DDS_Long domainId) {
    if (badParameter(qos, kCheckMethod, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Built only after the null check, because the structure binds a reference to the QoS.
    const ConsistencyInput input{*qos, participant, domainId};
    // Stops at the first failure, so the log describes one broken rule even when several are
    // broken, and rules placed later may assume the earlier ones held.
    for (DDS_ReturnCode_t (*rule)(const ConsistencyInput &) : kRules) {
        const DDS_ReturnCode_t result = rule(input);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantQos_log(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantQos_log";
    if (badParameter(self, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Working storage for the helper, passed without being initialized; the QoS being logged is
    // only read.
    Qos scratch;
    return ddsqos::logWithNames(kEntity, METHOD_NAME, self, self->participant_name, &scratch);
}

// Returns the same address as the exported constant, so the two can be compared as pointers.
const Qos *DDS_DomainParticipantQos_get_print_all_sentinelI() {
    return DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL;
}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipantQos_is_security_enabled(const Qos *self) {
    // A null QoS gives the same answer as one without the property, but it is logged as a bad
    // parameter.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, "DDS_DomainParticipantQos_is_security_enabled",
                         DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The presence of the property decides; its value is not examined. headerExtensionRule looks
    // up the same name but also needs a value that is not null.
    return DDS_PropertyQosPolicyHelper_lookup_property(&self->property, "com.ovx.serv.load_plugin") != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
