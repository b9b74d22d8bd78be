// The participant's transport configurator: the builtin transports made
// from the participant's properties and QoS, the custom transports loaded
// from the properties, their installation in the network configurator and
// their removal. Enabling drives it; it is its own file because the
// transports' life is independent of the enabling steps around it.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/event/Deferral.h"
#include "core/clock/Clock.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Library.h"
#include "core/osapi/Utility.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/Property.h"
#include "core/disc/RtpsDiscovery.h"
#include "core/pres/service/PsRemote.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "core/reda/LockOrder.h"
#include "core/reda/StringConvert.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/DomainService.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/publication/PublisherImpl.h"

using ddsparticipant::kSubmodule;

namespace {

// The network configurator is made with a shutdown listener, and this callback does nothing with
// the notice: finalize calls shutdown and then delete in order and does not wait to be called
// back.
void onConfiguratorShutdown(void *, void *) {}

// One row per builtin transport. The row's index is also the slot in the configurator's builtin
// and builtin_storage arrays, so a reordering changes the creation order and the removal order
// together.
struct BuiltinTransport {
    // Tested against transport_builtin_mask, and also the key under which the network configurator
    // stores the transport's property record.
    DDS_UnsignedLong bit;
    const char *alias;
    const char *prefix;
    const char *what;  // in the parser's failure message
    // The name logged when messages do not fit the receive buffers. The shared memory row has none
    // because that check is made in the UDP branch alone.
    const char *sizeName;
};
// In creation order; the slot of each is its index.
constexpr BuiltinTransport kBuiltins[kBuiltinTransportCount] = {
    {0x2u, "builtin.shmem", "dds.transport.shmem.builtin", "shared memory transport properties.", nullptr},
    {0x1u, "builtin.udpv4", "dds.transport.UDPv4.builtin", "udpv4 transport properties.",
     "builtin_udpv4_transport_property.parent.message_size_max"},
    {0x10u, "builtin.udpv4_wan", "dds.transport.UDPv4_WAN.builtin", "udpv4 WAN transport properties.",
     "builtin_udpv4_transport_property.parent.message_size_max"},
    {0x8u, "builtin.udpv6", "dds.transport.UDPv6.builtin", "udpv6 transport properties.",
     "builtin_udpv6_transport_property.parent.message_size_max"},
};

// A misspelt name of the locator-kind switch is reported with the valid one
// (and otherwise ignored).
void reportMisspeltLocatorKindSwitch(const DDS_PropertyQosPolicy *transportProperties, const char *valid) {
    const char *const validNames[] = {valid, ""};
    const DDS_Long count = DDS_PropertySeq_get_length(&transportProperties->value);
    for (DDS_Long i = 0; i < count; ++i) {
        const char *name = DDS_PropertySeq_get_reference(&transportProperties->value, i)->name;
        // A name is looked at when it holds both fragments. With a final letter missing,
        // "dds.transport.use_510_compatible_locator_kind" still holds both and is reported, while
        // a name with the "_510_" part itself misspelt passes unnoticed.
        if (name != nullptr && std::strstr(name, "_510_") != nullptr && std::strstr(name, "dds.transport") != nullptr &&
            !REDAString_validateName(name, validNames, nullptr, nullptr)) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantConfigurator_setup_builtin_transports",
                             OVX_LOG_UNEXPECTED_PROPERTY_sssss, "", name, "", valid, "dds.participant.");
        }
    }
}

// Whether the transports use the locator kinds of the 5.1.0 releases: the
// minimum compatibility version below 5.2.0 says so, unless
// "dds.transport.use_510_compatible_locator_kinds" says otherwise.
bool use510LocatorKinds(const DDS_PropertyQosPolicy *transportProperties, DDS_UnsignedLong mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantConfigurator_setup_builtin_transports";
    static const char *const kName = "dds.transport.use_510_compatible_locator_kinds";
    // Four zeros mean that no version was given, so the comparison below has to rule them out
    // before it asks whether the version is below 5.2.
    DDS_Octet version[4] = {0, 0, 0, 0};
    DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(
        transportProperties, version, (mask & 0x2u) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    const PRESProductVersion given{version[0], version[1], version[2], version[3]};
    const PRESProductVersion none{0, 0, 0, 0};
    const PRESProductVersion first{5, 2, 0, 0};
    bool compatible = PRESProductVersion_compare(&given, &none) != 0 && PRESProductVersion_compare(&given, &first) < 0;
    reportMisspeltLocatorKindSwitch(transportProperties, kName);
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    const DDS_ReturnCode_t rc =
        DDS_PropertyQosPolicyHelper_lookup_boolean_property(transportProperties, &value, kName, DDS_BOOLEAN_FALSE);
    // A value that cannot be read turns the old kinds off, even when the version alone had asked
    // for them. A good value replaces the version's answer in either direction, and any other
    // return code leaves that answer standing.
    if (rc == DDS_RETCODE_ERROR) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, "invalid value for property: %s\n", kName);
        compatible = false;
    } else if (rc == DDS_RETCODE_OK) {
        compatible = value != DDS_BOOLEAN_FALSE;
    }
    return compatible;
}

// The properties a builtin transport gets from the participant rather than
// from the application: the names of its threads (unless given) and, on
// the WAN transport, the participant's GUID prefix. False (logged) when
// memory ran out.
template <typename Record>
bool addParticipantSettings(Record &property, DDS_TransportPropertyStorage **storage,
                            const DDS_DomainParticipant *participant) {
    // Works for both record types because they share the parent part. A prefix that the properties
    // have already set is kept.
    if (property.parent.thread_name_prefix == nullptr) {
        // Nine bytes hold "rTr", at most five characters of the id and the terminator. An id
        // "Parnt" gives "rTrParnt".
        char prefix[9];
        std::snprintf(prefix, sizeof(prefix), "rTr%.05s", DDS_DomainParticipant_get_thread_participant_id(participant));
        // The record outlives this local buffer, so it takes the pointer that the storage hands
        // back and not prefix itself. A null here becomes the false answer below.
        property.parent.thread_name_prefix = DDS_TransportPropertyStorage_keepI(storage, prefix);
    }
    return property.parent.thread_name_prefix != nullptr;
}

// What a failed read of a transport's properties answers.
DDS_ReturnCode_t parseFailure(DDS_Long parsed, const char *method, const char *what) {
    DDSLog_exception(kSubmodule, method, OVX_LOG_PARSER_FAILURE_s, what);
    // Running out of resources keeps its own return code; other failed reads become a plain error.
    return parsed == DDS_TRANSPORT_PROPERTY_OUT_OF_RESOURCES ? DDS_RETCODE_OUT_OF_RESOURCES : DDS_RETCODE_ERROR;
}

// Walks the table and, for each bit set in the mask, reads the stored record, lays the properties
// over it, stores it back and creates the plugin from it. An early error return leaves the plugins
// made so far in their slots, where cleanupTransports finds them.
DDS_ReturnCode_t setupBuiltinTransports(DDS_DomainParticipantConfigurator *self, DDS_DomainParticipant *participant,
                                        const DDS_PropertyQosPolicy *transportProperties, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantConfigurator_setup_builtin_transports";
    const DDS_UnsignedLong mask = self->transport_builtin_mask;
    // With no builtin transport asked for, success is returned before the network configurator's
    // settings are touched.
    if (mask == 0) {
        return DDS_RETCODE_OK;
    }
    OVXNetioConfigurator *netio = self->netio_configurator;
    const bool compatible = use510LocatorKinds(transportProperties, mask);
    OVXNetioConfiguratorProperty netioProperty{};
    // The property is read, changed in one field and written back, so its other fields keep their
    // values.
    bool propertySet = OVXNetioConfigurator_getProperty(netio, &netioProperty);
    if (propertySet) {
        // Written for both answers, so a setting made in initialize is cleared again if the
        // properties given at enabling say otherwise.
        netioProperty.use510CompatibleLocatorKinds = compatible ? 1 : 0;
        propertySet = OVXNetioConfigurator_setProperty(netio, &netioProperty);
    }
    if (!propertySet) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "NETIO property");
        return DDS_RETCODE_ERROR;
    }
    // One working transport is enough. A plugin that cannot be created is logged and skipped, and
    // the call fails on that account only when none was created.
    bool created = false;
    for (int i = 0; i < kBuiltinTransportCount; ++i) {
        const BuiltinTransport &t = kBuiltins[i];
        if ((mask & t.bit) == 0) {
            continue;
        }
        OVXNetioTransportPlugin *plugin = nullptr;
        DDS_TransportPropertyStorage **storage = &self->builtin_storage[i];
        // Each transport starts from the participant's stored record (the
        // application may have set it) and keeps what the properties say in
        // it, for the getter to report.
        if (t.bit == 0x2u) {
            KLUV_Transport_ShmemProperty property{};
            OVXNetioConfigurator_getBuiltinTransportProperty(netio, t.bit, &property);
            // The class id is switched only while it is the ordinary one, so a record that already
            // carries the 5.1.0 id, or another id, is left alone.
            if (compatible && property.parent.classid == KLUV_TRANSPORT_CLASSID_SHMEM) {
                property.parent.classid = KLUV_TRANSPORT_CLASSID_SHMEM_510;
            }
            const DDS_Long parsed =
                DDS_TransportProperty_parse_shmemI(&property, storage, transportProperties, t.prefix, METHOD_NAME);
            if (parsed < 0) {
                return parseFailure(parsed, METHOD_NAME, t.what);
            }
            if (!addParticipantSettings(property, storage, participant)) {
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            // Stored before the plugin is created, so the record shows the settings that were
            // tried even when creation then fails.
            OVXNetioConfigurator_setBuiltinTransportProperty(netio, t.bit, &property);
            plugin = OVXNetioConfiguratorUtil_setupShmemPlugin(nullptr, nullptr, netio, t.alias, &property, worker);
        } else {
            KLUV_Transport_UDPProperty property{};
            OVXNetioConfigurator_getBuiltinTransportProperty(netio, t.bit, &property);
            // Among the UDP transports only UDPv6 changes its class id for the old locator kinds;
            // the two UDPv4 rows go through unchanged.
            if (compatible && t.bit == 0x8u && property.parent.classid == KLUV_TRANSPORT_CLASSID_UDPv6) {
                property.parent.classid = KLUV_TRANSPORT_CLASSID_UDPv6_510;
            }
            const DDS_Long parsed =
                DDS_TransportProperty_parse_udpI(&property, storage, transportProperties, t.prefix, METHOD_NAME);
            if (parsed < 0) {
                return parseFailure(parsed, METHOD_NAME, t.what);
            }
            if (!addParticipantSettings(property, storage, participant)) {
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            // The WAN transport carries the participant's identity in its record. It is set after
            // the properties are read, so it replaces whatever the record held in these three
            // fields.
            if (t.bit == 0x10u) {
                property.parent.guid_prefix_host_id = participant->guid.hostId;
                property.parent.guid_prefix_app_id = participant->guid.appId;
                property.parent.guid_prefix_instance_id = participant->guid.instanceId;
            }
            OVXNetioConfigurator_setBuiltinTransportProperty(netio, t.bit, &property);
            // A message larger than the receive buffer is refused here. A buffer of 9216 with
            // message_size_max 65507 fails, equal sizes pass, and a buffer size of -2 turns the
            // check off.
            if (self->receiver_buffer_size != -2 && self->receiver_buffer_size < property.parent.message_size_max) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_ss, t.sizeName,
                                 "participant_qos.receiver_pool.buffer_size");
                return DDS_RETCODE_INCONSISTENT_POLICY;
            }
            // The bit picks the constructor. Shared memory was handled above, so the last arm is
            // reached by the UDPv6 row alone.
            plugin =
                t.bit == 0x1u
                    ? OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, netio, nullptr, t.alias, &property, worker)
                : t.bit == 0x10u
                    ? OVXNetioConfiguratorUtil_setupUDPv4WanPlugin(nullptr, netio, nullptr, t.alias, &property, worker)
                    : OVXNetioConfiguratorUtil_setupUDPv6Plugin(nullptr, netio, nullptr, t.alias, &property, worker);
        }
        if (plugin == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, t.alias);
            continue;
        }
        self->builtin[i] = plugin;
        created = true;
    }
    if (!created) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "*. Failed to create builtin transports.");
        return DDS_RETCODE_ERROR;
    }
    // Set once at least one builtin plugin stands; cleanupTransports clears it again.
    OVXNetioConfigurator_setBuiltinTransportsRegistered(netio, true);
    return DDS_RETCODE_OK;
}

// The properties of one custom transport: those under prefix with the
// prefix cut off, whose names end in a value.
const char *customValue(const DDS_PropertyQosPolicy *properties, const char *prefix, const char *name) {
    // Joins prefix and name with a dot: "dds.transport.mine" and "library" look up
    // "dds.transport.mine.library". The answer is null when there is no such property, which
    // callers use to fall back to a default.
    char full[512];
    std::snprintf(full, sizeof(full), "%s.%s", prefix, name);
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(properties, full);
    return p != nullptr ? p->value : nullptr;
}

// Each prefix in the load list names one transport. Its create function comes from a pointer or a
// library, gets the transport's own properties and address, and the plugin it returns is installed
// under its aliases. The first failure ends the loop, and the transports installed before it stay
// in their slots.
DDS_ReturnCode_t setupCustomTransports(DDS_DomainParticipantConfigurator *self,
                                       const DDS_PropertyQosPolicy *transportProperties, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantConfigurator_setup_custom_transports";
    const DDS_Property_t *list =
        DDS_PropertyQosPolicyHelper_lookup_property(transportProperties, "dds.transport.load_plugins");
    // Custom transports are optional, so a missing or empty list is a success.
    if (list == nullptr || list->value == nullptr || list->value[0] == '\0') {
        return DDS_RETCODE_OK;
    }
    DDS_StringSeq prefixes;
    DDS_StringSeq_initialize(&prefixes);
    if (DDS_StringSeq_from_delimited_string(&prefixes, list->value, ',') != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s, "dds.transport.load_plugins");
        DDS_StringSeq_finalize(&prefixes);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const DDS_Long count = DDS_StringSeq_get_length(&prefixes);
    // The position in the list is also the slot in custom, which bounds the loop: entries past
    // kCustomTransportMax are not loaded.
    for (DDS_Long i = 0; i < count && i < kCustomTransportMax && result == DDS_RETCODE_OK; ++i) {
        const char *prefix = DDS_StringSeq_get(&prefixes, i);
        OVXNetioTransportCreateFunction create = nullptr;
        // A given function pointer goes before a library. The slot's library then stays null, and
        // cleanup has nothing to close for it.
        if (const char *pointer = customValue(transportProperties, prefix, "create_function_ptr")) {
            char *end = nullptr;
            // strtoull reports overflow through errno and does not clear it on success, so an old
            // error would otherwise look like a new one.
            errno = 0;
            const unsigned long long value = std::strtoull(pointer, &end, 0);
            // Base 0 takes decimal, 0x hexadecimal and leading-zero octal text. The whole text
            // must be a number, in range and not zero, so "0x1000z" is refused for its last
            // letter.
            if (end == pointer || *end != '\0' || errno != 0 || value == 0) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s, "create_function_ptr");
                result = DDS_RETCODE_BAD_PARAMETER;
                break;
            }
            create = reinterpret_cast<OVXNetioTransportCreateFunction>(static_cast<std::uintptr_t>(value));
        } else {
            const char *library = customValue(transportProperties, prefix, "library");
            const char *function = customValue(transportProperties, prefix, "create_function");
            OVXOsapiLibrary *handle = library != nullptr ? OVXOsapiLibrary_open(library, 0) : nullptr;
            void *symbol =
                handle != nullptr && function != nullptr ? OVXOsapiLibrary_getSymbolAddress(handle, function) : nullptr;
            if (symbol == nullptr) {
                DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME,
                                          OVX_LOG_FAILED_TO_LOAD_TEMPLATE, "transport plugin %s", prefix);
                // The handle has not been put in the slot yet, so cleanupTransports could not
                // close it later.
                if (handle != nullptr) {
                    OVXOsapiLibrary_close(handle);
                }
                result = DDS_RETCODE_ERROR;
                break;
            }
            // Recorded before the create function runs. If creation or installation fails below,
            // the slot still names the library and cleanup closes it.
            self->custom[i].library = handle;
            create = reinterpret_cast<OVXNetioTransportCreateFunction>(symbol);
        }
        DDS_PropertyQosPolicy own;
        DDS_PropertyQosPolicy_initialize(&own);
        char cut[512];
        // The dot belongs to the cut text, so for the prefix "dds.transport.mine" the properties
        // of "dds.transport.mine2" are not taken along.
        std::snprintf(cut, sizeof(cut), "%s.", prefix);
        DDS_PropertyQosPolicyHelper_get_properties_without_prefix(transportProperties, &own.value, cut,
                                                                  DDS_BOOLEAN_TRUE);
        // The address stays all zeros when no network_address is given.
        DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH] = {};
        if (const char *text = customValue(transportProperties, prefix, "network_address")) {
            KLUV_Transport_Address_from_string(address, text);
        }
        OVXNetioTransportPlugin *plugin = create(address, &own);
        // The property list ends here, right after the call. A create function that needs a value
        // later has to make its own copy.
        DDS_PropertyQosPolicy_finalize(&own);
        const char *aliases = customValue(transportProperties, prefix, "aliases");
        OVXNetioTransportEntry *entry = nullptr;
        // Without an aliases property the transport is installed under its prefix.
        if (plugin == nullptr ||
            !OVXNetioConfigurator_installTransportPlugin(self->netio_configurator, &entry, plugin,
                                                         aliases != nullptr ? aliases : prefix, address, worker)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, prefix);
            // A plugin that could not be installed is in no slot, so it is deleted on the spot.
            if (plugin != nullptr) {
                OVXNetioTransportPlugin_delete(plugin, worker);
            }
            result = DDS_RETCODE_ERROR;
            break;
        }
        // The slot gets the plugin only after installation succeeded, so a filled slot means an
        // installed plugin that cleanup must uninstall and delete.
        self->custom[i].plugin = plugin;
        self->custom_count = i + 1;
    }
    DDS_StringSeq_finalize(&prefixes);
    return result;
}

// Uninstalls plugin from the network configurator and deletes it.
void removePlugin(DDS_DomainParticipantConfigurator *self, OVXNetioTransportPlugin *&plugin, REDAWorker *worker) {
    // Empty slots are passed over, which lets the cleanup loops run over whole arrays.
    if (plugin == nullptr) {
        return;
    }
    OVXNetioTransportEntry *entry = nullptr;
    // The entry is looked up by plugin pointer and cleaned up before the plugin is deleted, as the
    // entry refers to it. When no entry is found, only the deletion is done.
    if (self->netio_configurator != nullptr &&
        OVXNetioConfigurator_queryTransportPlugin(self->netio_configurator, nullptr, 0, &entry, plugin, worker)) {
        OVXNetioConfiguratorUtil_cleanupTransportPlugin(self->netio_configurator, entry, worker);
    }
    OVXNetioTransportPlugin_delete(plugin, worker);
    // The parameter is a reference to the slot itself, so clearing it keeps a second cleanup from
    // deleting the plugin again.
    plugin = nullptr;
}

void cleanupTransports(DDS_DomainParticipantConfigurator *self, REDAWorker *worker) {
    auto remove = [self, worker](OVXNetioTransportPlugin *&plugin) { removePlugin(self, plugin, worker); };
    // Runs over the whole array and not up to custom_count, because a failed setup can leave a
    // library in a slot that was never counted. Slots go in the reverse of their creation order.
    for (int i = kCustomTransportMax - 1; i >= 0; --i) {
        remove(self->custom[i].plugin);
        // The library is closed after its plugin is deleted: the plugin's code may live in it, and
        // deleting the plugin afterwards would call into unloaded code.
        if (self->custom[i].library != nullptr) {
            OVXOsapiLibrary_close(static_cast<OVXOsapiLibrary *>(self->custom[i].library));
            self->custom[i].library = nullptr;
        }
    }
    self->custom_count = 0;
    // What the records' strings and lists point to stays until the
    // participant is deleted: the stored records refer to it.
    for (int i = kBuiltinTransportCount - 1; i >= 0; --i) {
        remove(self->builtin[i]);
    }
    if (self->netio_configurator != nullptr) {
        OVXNetioConfigurator_setBuiltinTransportsRegistered(self->netio_configurator, false);
    }
}

// Called by finalize after the network configurator is gone, because the records it stored point
// into this storage.
void deleteStorage(DDS_DomainParticipantConfigurator *self) {
    for (DDS_TransportPropertyStorage *&storage : self->builtin_storage) {
        DDS_TransportPropertyStorage_delete(storage);
        storage = nullptr;
    }
}

// Calls f for the filled builtin slots and then for the filled custom slots.
template <typename F>
void forEachPlugin(DDS_DomainParticipantConfigurator *self, F f) {
    for (OVXNetioTransportPlugin *p : self->builtin) {
        if (p != nullptr) {
            f(p);
        }
    }
    for (const DDS_DomainParticipantCustomTransport &c : self->custom) {
        if (c.plugin != nullptr) {
            f(c.plugin);
        }
    }
}

}  // namespace

// ---- Configurator ------------------------------------------------------------------------------

void DDS_DomainParticipantConfigurator_removeTransportI(DDS_DomainParticipantConfigurator *self,
                                                        OVXNetioTransportPlugin *plugin, REDAWorker *worker) {
    // The loop variable is a reference, so removePlugin empties the slot and not a copy of it.
    for (OVXNetioTransportPlugin *&p : self->builtin) {
        if (p == plugin) {
            removePlugin(self, p, worker);
            return;
        }
    }
    // Only the plugin goes. A library loaded for it stays open in the slot until cleanupTransports
    // closes it.
    for (DDS_DomainParticipantCustomTransport &c : self->custom) {
        if (c.plugin == plugin) {
            removePlugin(self, c.plugin, worker);
            return;
        }
    }
    // A plugin found in no slot is not owned here: it is uninstalled if an entry exists, but not
    // deleted.
    OVXNetioTransportEntry *entry = nullptr;
    if (OVXNetioConfigurator_queryTransportPlugin(self->netio_configurator, nullptr, 0, &entry, plugin, worker)) {
        OVXNetioConfiguratorUtil_cleanupTransportPlugin(self->netio_configurator, entry, worker);
    }
}

bool DDS_DomainParticipantConfigurator_initialize(DDS_DomainParticipantConfigurator *self,
                                                  const DDS_DomainParticipantQos *qos,
                                                  DDS_DomainParticipantDatabase *database,
                                                  DDS_DomainParticipantConcurrency *concurrency,
                                                  OVXOsapiThreadFactory *threadFactory, const char *threadParticipantId,
                                                  REDAWorker *worker) {
    *self = DDS_DomainParticipantConfigurator{};
    // The values that enabling needs later are taken from the QoS and the database now. The
    // network configurator shares the same active database, which therefore has to exist already
    // and outlive this object.
    self->database = database->active_database;
    self->shutdown_timeout = qos->database.shutdown_timeout;
    self->transport_builtin_mask = qos->transport_builtin.mask;
    self->receiver_buffer_size = qos->receiver_pool.buffer_size;
    self->remote_participant_incremental_count = qos->resource_limits.remote_participant_allocation.incremental_count;
    self->table_ea = concurrency->table_ea;
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "rTr%.05s", threadParticipantId);
    const OVXNetioConfiguratorConcurrency netioConcurrency{concurrency->netio_concurrency[0],
                                                           concurrency->netio_concurrency[1],
                                                           concurrency->netio_concurrency[2], threadFactory, prefix};
    const OVXNetioShutdownListener listener{onConfiguratorShutdown, nullptr};
    self->netio_configurator = OVXNetioConfigurator_newWithConcurrency(nullptr, database->active_database,
                                                                       &netioConcurrency, &listener, worker);
    // The null pointer left behind is what finalize tests, so finalize may be called after this
    // failure.
    if (self->netio_configurator == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantConfigurator_initialize", OVX_LOG_CREATION_FAILURE_s,
                         "pluggable transports configurator");
        return false;
    }
    // The locator kinds are known now, so that the stored records carry
    // their class ids before the application reads or replaces them.
    OVXNetioConfiguratorProperty netioProperty{};
    // The tests run in this order so that the properties are examined, and misspelt names
    // reported, only when some builtin transport is wanted.
    if (self->transport_builtin_mask != 0 &&
        OVXNetioConfigurator_getProperty(self->netio_configurator, &netioProperty) &&
        use510LocatorKinds(&qos->property, self->transport_builtin_mask)) {
        netioProperty.use510CompatibleLocatorKinds = 1;
        OVXNetioConfigurator_setProperty(self->netio_configurator, &netioProperty);
        // Starts from the transport's defaults and changes the class id alone. Both this record
        // and the UDPv6 one are stored whichever of the two the mask selects.
        KLUV_Transport_ShmemProperty shmem = KLUV_Transport_ShmemProperty_getDefault();
        shmem.parent.classid = KLUV_TRANSPORT_CLASSID_SHMEM_510;
        OVXNetioConfigurator_setBuiltinTransportProperty(self->netio_configurator, 0x2u, &shmem);
        KLUV_Transport_UDPProperty udpv6 = KLUV_Transport_UDPv6Property_getDefault();
        udpv6.parent.classid = KLUV_TRANSPORT_CLASSID_UDPv6_510;
        OVXNetioConfigurator_setBuiltinTransportProperty(self->netio_configurator, 0x8u, &udpv6);
    }
    return true;
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_enable(DDS_DomainParticipantConfigurator *self,
                                                          DDS_DomainParticipant *participant,
                                                          const DDS_PropertyQosPolicy *transportProperties,
                                                          const DDS_PropertyQosPolicy *discoveryProperties,
                                                          REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantConfigurator_enable";
    // Enabling twice is a success without effect. The flag is set at the very end, so after a
    // failure a new call starts from the first step.
    if (self->enabled) {
        return DDS_RETCODE_OK;
    }
    // A failing step returns without undoing the earlier ones; what they installed stays recorded
    // in self until disable or finalize removes it.
    DDS_ReturnCode_t result = setupBuiltinTransports(self, participant, transportProperties, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "install builtin transports");
        return result;
    }
    result = setupCustomTransports(self, transportProperties, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "install custom transports");
        return result;
    }
    if (DDS_DomainParticipantConfigurator_load_endpoint_discovery_plugins(self, participant, discoveryProperties) !=
        0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "load endpoint-discovery plugins");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantConfigurator_load_participant_discovery_plugins(self, participant, discoveryProperties) !=
        0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "load participant-discovery plugins");
        return DDS_RETCODE_ERROR;
    }
    // Default routes come last, when the transports are in place. With no transport installed
    // there is nothing to route, and enabling still succeeds.
    if (OVXNetioConfigurator_getTransportCount(self->netio_configurator) > 0 &&
        !OVXNetioConfigurator_addDefaultRoutes(self->netio_configurator, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "add default routes");
        return DDS_RETCODE_ERROR;
    }
    self->enabled = true;
    return DDS_RETCODE_OK;
}

bool DDS_DomainParticipantConfigurator_installListenersI(DDS_DomainParticipantConfigurator *self,
                                                         const OVXNetioTransportListener *listener,
                                                         REDAWorker *worker) {
    // Passes the listener to the installed plugins that take one. A null listener uses the same
    // path to remove it.
    bool registered = true;
    forEachPlugin(self, [listener, worker, &registered](OVXNetioTransportPlugin *p) {
        if (p->registerListener != nullptr) {
            // The call stands before the && so that it is made even after an earlier plugin
            // failed; the other way round, the first failure would skip the rest.
            registered = p->registerListener(p, listener, worker) && registered;
        }
    });
    // Also when some failed: removing them is how the others go.
    self->listeners_installed = listener != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return registered;
}

void DDS_DomainParticipantConfigurator_removeListenersI(DDS_DomainParticipantConfigurator *self, REDAWorker *worker) {
    // Without this flag, plugins that never got a listener would be asked to remove one.
    if (self->listeners_installed) {
        DDS_DomainParticipantConfigurator_installListenersI(self, nullptr, worker);
    }
}

bool DDS_DomainParticipantConfigurator_disable(DDS_DomainParticipantConfigurator *self, REDAWorker *worker) {
    // The listeners first, holding nothing: their callback enters DP_TABLE_EA.
    DDS_DomainParticipantConfigurator_removeListenersI(self, worker);
    DDS_DomainParticipantConfigurator_cleanup_discovery_plugins(self);
    bool ok = true;
    // Routes are removed while the transports they use still exist. A failure is remembered for
    // the answer, but the transports are cleaned up all the same.
    if (OVXNetioConfigurator_hasDefaultRoutes(self->netio_configurator) &&
        !OVXNetioConfigurator_removeDefaultRoutes(self->netio_configurator, worker)) {
        ok = false;
    }
    cleanupTransports(self, worker);
    self->enabled = false;
    return ok;
}

bool DDS_DomainParticipantConfigurator_finalize(DDS_DomainParticipantConfigurator *self, REDAWorker *worker) {
    // Reached when creating the network configurator failed, and on a second finalize, because the
    // reset at the end leaves a null pointer. The other steps need a configurator and are left
    // out.
    if (self->netio_configurator == nullptr) {
        deleteStorage(self);
        *self = DDS_DomainParticipantConfigurator{};
        return true;
    }
    // Disabling also undoes a partly failed enable. Its answer is not used, since the configurator
    // is taken down either way.
    DDS_DomainParticipantConfigurator_disable(self, worker);
    OVXNetioConfigurator_shutdown(self->netio_configurator, worker);
    OVXNetioConfigurator_delete(self->netio_configurator, worker);
    deleteStorage(self);
    *self = DDS_DomainParticipantConfigurator{};
    return true;
}
