// The types a participant registers when it is created. One table holds
// every such registration with the condition under which it is made, so
// that the builtin-topic and channel types join it as rows.
#include <strings.h>

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_builtin_types.h"
#include "src/builtin/DiscoveryTypes.h"
#include "src/domain/participant/DomainParticipantImpl.h"

using ddsparticipant::kSubmodule;

namespace {

// When a row is registered.
enum class When {
    WITH_BUILTINS,  // a participant made with its builtin entities
    ALWAYS,
    AUTO_REGISTER,  // unless "dds.builtin_type.auto_register" says no
};

struct Registration {
    const char *typeName;
    PRESTypePlugin *(*create)();
    void (*destroy)(PRESTypePlugin *);
    When when;
    // The plug-in's registration data, or NULL for none.
    void *(*registrationData)(DDS_DomainParticipant *);
    // What the creation failure names.
    const char *failure;
};

void *builtinTypeBounds(DDS_DomainParticipant *participant) {
    return DDS_DomainParticipant_get_builtin_type_infoI(participant);
}

// In registration order. The builtin-topic types (WITH_BUILTINS, "register
// builtin types") and the channel types (ALWAYS, "register builtin types")
// go before the builtin data types.
const Registration kRegistrations[] = {
    {DDS_SERVICE_REQUEST_TYPE_NAME, DDS_ServiceRequestPlugin_new, DDS_ServiceRequestPlugin_delete, When::ALWAYS,
     nullptr, "register builtin types"},
    {DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME, DDS_ParticipantGenericMessagePlugin_new,
     DDS_ParticipantGenericMessagePlugin_delete, When::ALWAYS, nullptr, "register builtin types"},
    {DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME, DDS_XTypes_TypeLookup_RequestPlugin_new,
     DDS_XTypes_TypeLookup_RequestPlugin_delete, When::ALWAYS, nullptr, "register builtin types"},
    {DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME, DDS_XTypes_TypeLookup_ReplyPlugin_new,
     DDS_XTypes_TypeLookup_ReplyPlugin_delete, When::ALWAYS, nullptr, "register builtin types"},
    {"DDS::String", DDS_StringPlugin_new, DDS_StringPlugin_delete, When::AUTO_REGISTER, builtinTypeBounds,
     "register predef types"},
    {"DDS::Octets", DDS_OctetsPlugin_new, DDS_OctetsPlugin_delete, When::AUTO_REGISTER, builtinTypeBounds,
     "register predef types"},
    {"DDS::KeyedString", DDS_KeyedStringPlugin_new, DDS_KeyedStringPlugin_delete, When::AUTO_REGISTER,
     builtinTypeBounds, "register predef types"},
    {"DDS::KeyedOctets", DDS_KeyedOctetsPlugin_new, DDS_KeyedOctetsPlugin_delete, When::AUTO_REGISTER,
     builtinTypeBounds, "register predef types"},
};

// "0", "false" and "no" (any case) turn the automatic registration off.
bool autoRegister(const DDS_DomainParticipantQos *qos) {
    const DDS_Property_t *p =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, "dds.builtin_type.auto_register");
    if (p == nullptr || p->value == nullptr) {
        return true;
    }
    return strcasecmp(p->value, "0") != 0 && strcasecmp(p->value, "false") != 0 && strcasecmp(p->value, "no") != 0;
}

}  // namespace

void *DDS_DomainParticipant_get_builtin_type_infoI(DDS_DomainParticipant *self) {
    return self != nullptr ? &self->builtin_type_info : nullptr;
}

bool DDS_DomainParticipant_register_creation_typesI(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos,
                                                    bool withBuiltins) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_participant_disabledI";
    const bool automatic = autoRegister(qos);
    if (withBuiltins) {
        for (const DDS_DiscoveryTypeRegistration &r : DDS_DISCOVERY_TYPE_REGISTRATIONS) {
            if (r.registerType(self, r.typeName) != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "register builtin types");
                return false;
            }
        }
    }
    for (const Registration &r : kRegistrations) {
        if ((r.when == When::WITH_BUILTINS && !withBuiltins) || (r.when == When::AUTO_REGISTER && !automatic)) {
            continue;
        }
        PRESTypePlugin *plugin = r.create();
        const DDS_ReturnCode_t rc =
            plugin == nullptr
                ? DDS_RETCODE_OUT_OF_RESOURCES
                : DDS_DomainParticipant_register_type(
                      self, r.typeName, plugin, r.registrationData != nullptr ? r.registrationData(self) : nullptr);
        if (plugin != nullptr) {
            r.destroy(plugin);
        }
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, r.failure);
            return false;
        }
    }
    return true;
}
