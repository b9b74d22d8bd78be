// The participant QoS value: its policy rows for the table engine, and the
// system information (host name, process id, executable) it carries as
// properties, which no table can describe.
#include "src/infrastructure/qos/DomainParticipantQos.h"

#include <cstdio>
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Process.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/runtime/Arguments.h"

namespace {
// The event, receiver pool and database policies share these thread settings.
// DDS_DomainParticipantQos_get_defaultI later replaces the mask of all three, so a change to the
// mask here does not show in the value that function produces.
#define DDS_PARTICIPANT_QOS_THREAD_INITIAL                                                                 \
    {                                                                                                      \
        DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_PRIORITY_DEFAULT, DDS_THREAD_STACK_SIZE_DEFAULT, \
            DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0                               \
    }
// Both fields are zero only in the initial value; DDS_DomainParticipantQos_get_defaultI writes {0,
// 8} into every user object slot instead.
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
    {-1,
     0,
     0,
     0,
     {7400, 250, 2, 0, 10, 1, 11},
     DDS_RTPS_RESERVED_PORT_MASK_DEFAULT,
     DDS_RTPS_AUTO_ID_FROM_UUID,
     DDS_BOOLEAN_FALSE,
     DDS_BOOLEAN_FALSE},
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

// Points at the constant itself, so comparing addresses tells this sentinel from any copy of the
// defaults, however equal its contents.
const DDS_DomainParticipantQos *const DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL = &DDS_PARTICIPANT_QOS_DEFAULT;
}

namespace {

using Qos = DDS_DomainParticipantQos;
using ddsqos::entityPolicy;
using ddsqos::SaveFlag;
using ddsqos::SaveWhen;

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Adapts the three-argument comparison to the two-argument form the table row names, fixing the
// last argument and turning the DDS_Boolean into a bool.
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
        .withOwnership<DDS_TransportMulticastMappingQosPolicy_initialize,
                       DDS_TransportMulticastMappingQosPolicy_finalize, DDS_TransportMulticastMappingQosPolicy_copy>()
        .withSave<DDS_TransportMulticastMappingQosPolicy_save>(),
    QOS_PLAIN_POLICY_ROW(Qos, service, Service, 8, 6)(SaveFlag::False, SaveWhen::PrivateOrChanged),
    QOS_POLICY_ROW(Qos, partition, Partition, 9, 17)(),
    QOS_PLAIN_POLICY_ROW(Qos, user_object, UserObject, 18, 5)(SaveFlag::False, SaveWhen::PrivateOnly),
    QOS_PLAIN_POLICY_ROW(Qos, protocol, DomainParticipantProtocol, 12, 7)(SaveFlag::False, SaveWhen::PrivateOrChanged),
    QOS_PLAIN_POLICY_ROW(Qos, type_support, TypeSupport, 16, 8)(),
};

// The default bound here is the initial value, not what DDS_DomainParticipantQos_get_defaultI
// yields. The two differ, for instance, in the thread masks, the user object settings and the
// system properties, so keep them apart when changing either.
DDS_QOS_ENTITY(kEntity, DDS_DomainParticipantQos, "domain_participant_qos", kPolicies, DDS_PARTICIPANT_QOS_DEFAULT,
               kSubmodule);

// ---- System information -----------------------------------------------------------------

// Each producer fills the buffer and answers whether the value is usable.
struct SystemProperty {
    const char *name;
    // A plain function pointer, so the lambdas in the table must not capture anything. Returning
    // false means the property is left out.
    bool (*produce)(char *buffer, std::size_t size);
};

// The rows are tried in this order. The calls do not share one success convention: the host name
// call signals failure with -1, while the other OVXOsapiUtility calls must return exactly 1, so a
// new row needs the test that fits its own call.
const SystemProperty kSystemProperties[] = {
    {"dds.sys_info.hostname", [](char *b, std::size_t n) { return OVXOsapiHost_getHostName(b, n) != -1; }},
    {"dds.sys_info.process_id",
     [](char *b, std::size_t) {
         // A 64-bit id needs at most 20 digits, so 100 bytes leave ample room for the text and its
         // terminator.
         char id[100];
         const int length =
             std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(OVXOsapiProcess_getId()));
         // The whole 100-byte array is copied, not just the digits, and the size argument is
         // ignored. The buffer must therefore hold at least 100 bytes;
         // DDS_DomainParticipantQos_add_system_propertiesI passes 1024.
         std::memcpy(b, id, sizeof id);
         // snprintf returns the length the full text needs, without the terminator, or a negative
         // number on error. Process id 4321 gives 4 and is accepted; 100 or more would mean the
         // text was cut off.
         return length >= 1 && length <= 99;
     }},
    {"dds.sys_info.executable_filepath",
     [](char *b, std::size_t n) { return OVXOsapiUtility_getSelfFullpath(b, n) == 1; }},
    {"dds.sys_info.target", [](char *b, std::size_t n) { return OVXOsapiUtility_getTarget(b, n) == 1; }},
    {"dds.sys_info.creation_timestamp",
     [](char *b, std::size_t n) { return OVXOsapiUtility_getCreationTimestamp(b, n) == 1; }},
    {"dds.sys_info.execution_timestamp",
     [](char *b, std::size_t n) { return OVXOsapiUtility_getExecutionTimestamp(b, n) == 1; }},
    {"dds.sys_info.username", [](char *b, std::size_t n) { return OVXOsapiUtility_getUsername(b, n) == 1; }},
};

}  // namespace

DDS_QOS_DEFINE_ENTITY_FAMILY(DDS_DomainParticipantQos, kEntity)

DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(Qos *self) {
    // Beyond not being null, self must already be initialized: the steps below resize its
    // sequences and finalize its policies, which reads what those members hold.
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_DomainParticipantQos_get_defaultI", "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // This sets the length alone, whereas the unicast, multicast mapping and partition sequences
    // below have their maximum set to 0.
    DDS_OctetSeq_set_length(&self->user_data.value, 0);
    self->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    // A plain struct assignment is enough because this policy owns no storage. Policies that do
    // own some are reset through their own functions, since overwriting their pointers would leak
    // the old contents.
    self->wire_protocol = DDS_PARTICIPANT_QOS_DEFAULT.wire_protocol;
    DDS_TransportUnicastSettingsSeq_set_maximum(&self->default_unicast.value, 0);
    self->transport_builtin = DDS_PARTICIPANT_QOS_DEFAULT.transport_builtin;
    // A failure here ends the function at once with that code. The members handled above then
    // already hold their defaults, while those below still have their previous contents.
    const DDS_ReturnCode_t discovery = DDS_DiscoveryQosPolicy_get_default(&self->discovery);
    if (discovery != DDS_RETCODE_OK) {
        return discovery;
    }
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&self->resource_limits);
    // Finalize releases what the thread settings own before initialize writes over them. The
    // receiver pool and the database follow the same pattern.
    DDS_EventQosPolicy_finalize(&self->event);
    DDS_EventQosPolicy_initialize(&self->event);
    // The mask is set after initialize, which would otherwise overwrite it with the initial mask.
    self->event.thread.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
    DDS_ReceiverPoolQosPolicy_finalize(&self->receiver_pool);
    DDS_ReceiverPoolQosPolicy_initialize(&self->receiver_pool);
    self->receiver_pool.thread.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
    DDS_DatabaseQosPolicy_finalize(&self->database);
    DDS_DatabaseQosPolicy_initialize(&self->database);
    // Unlike the event and receiver pool threads, the database thread does not ask for floating
    // point.
    self->database.thread.mask = DDS_THREAD_SETTINGS_STDIO;
    DDS_DiscoveryConfigQosPolicy_get_default(&self->discovery_config);
    DDS_UserObjectSettings_t *settings = &self->user_object.participant_user_object;
    // The policy is walked as an array that starts at its first member, with the count taken from
    // the two sizes: eleven settings give eleven rounds. This relies on participant_user_object
    // being first and on every member having the type DDS_UserObjectSettings_t; a member of
    // another type would be overwritten.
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
    // This must come after the property policy has been reset above, or the reset would throw the
    // system information away again.
    DDS_DomainParticipantQos_add_system_propertiesI(&self->property);
    DDS_StringSeq_set_maximum(&self->partition.name, 0);
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantQos_add_system_propertiesI(DDS_PropertyQosPolicy *property) {
    // One buffer serves all the producers in turn, so a value has to be added to the policy before
    // the next round overwrites it.
    char value[1024];
    for (const SystemProperty &p : kSystemProperties) {
        // Clearing the first byte keeps the previous producer's text from being taken for the next
        // one's value.
        value[0] = '\0';
        // A producer that fails is skipped silently, and only a failed add is logged. Neither
        // stops the loop: if the host name cannot be read, that property is missing and the
        // process id is still tried. Callers get no result, because this information is optional.
        if (p.produce(value, sizeof value) &&
            DDS_PropertyQosPolicyHelper_add_property(property, p.name, value, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            DDSLog_warn(kSubmodule, "DDS_DomainParticipantQos_add_system_propertiesI", OVX_LOG_ADD_FAILURE_s, p.name);
        }
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantQos_copy(Qos *out, const Qos *in) {
    // The test on "in" is not reached when "out" is missing, so with both null only "out" is
    // named.
    if (DDS_Argument_isMissingI(out, kSubmodule, "DDS_DomainParticipantQos_copy", "out") ||
        DDS_Argument_isMissingI(in, kSubmodule, "DDS_DomainParticipantQos_copy", "in")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return ddsqos::copyReported(kEntity, out, in);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantQos_log(const Qos *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantQos_log";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Uninitialized storage of the concrete type for the engine to work in; nothing here
    // initializes or finalizes it.
    Qos scratch;
    // The participant's own name policy goes along with the value, which is why self has to be
    // checked for null before this call.
    return ddsqos::logWithNames(kEntity, METHOD_NAME, self, self->participant_name, &scratch);
}

const Qos *DDS_DomainParticipantQos_get_print_all_sentinelI() { return DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL; }

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipantQos_is_security_enabled(const Qos *self) {
    // A null value is logged and answered with false, so false alone does not tell a caller
    // whether the property was absent or the argument was missing.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, "DDS_DomainParticipantQos_is_security_enabled",
                         DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Only the presence of the property counts. Its text is not examined, so an entry with any
    // value at all makes the answer true.
    return DDS_PropertyQosPolicyHelper_lookup_property(&self->property, "com.ovx.serv.load_plugin") != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
