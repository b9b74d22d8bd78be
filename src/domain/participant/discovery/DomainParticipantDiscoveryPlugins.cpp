// Outside discovery plug-ins: their registration with the participant's
// plug-in manager, the forwarders through which the manager reaches them,
// and the configurator's loading of those named in the properties (from a
// shared library or a create function's address) with their cleanup.
//
// Locks: loading runs under DP_TABLE_EA, inside the configurator's enable;
// the cleanup runs holding nothing of the participant. The forwarders run
// with nothing of the manager held: on the enabling or destroying thread,
// the participant's event thread (remote participants) or the thread that
// enables, changes or deletes a local endpoint.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Library.h"
#include "dds_c/dds_c_discovery_plugin.h"
#include "src/domain/DomainParticipantEndpoints.h"
#include "src/domain/participant/DomainParticipantImpl.h"

using ddsparticipant::kSubmodule;

namespace {

// Packs the four GUID words in the order host, app, instance, object into the key array that
// plug-ins receive. The result is a value, so each forwarder keeps its own copy on the stack and
// passes its address for the length of the callback.
DDS_BuiltinTopicKey_t keyOf(const MIGRtpsGuid &guid) {
    return DDS_BuiltinTopicKey_t{{guid.hostId, guid.appId, guid.instanceId, guid.objectId}};
}

// Converts a core record into a DDS sample of type Sample for the length of
// one call of tell; a record that does not convert is not told (the
// transform logs).
template <typename Sample, typename Record, typename Fill, typename Tell>
bool withSample(const Record *record, Fill fill, Tell tell) {
    Sample sample;
    if constexpr (std::is_same_v<Sample, DDS_ParticipantBuiltinTopicData>) {
        DDS_ParticipantBuiltinTopicData_initialize(&sample);
    } else if constexpr (std::is_same_v<Sample, DDS_PublicationBuiltinTopicData>) {
        DDS_PublicationBuiltinTopicData_initialize(&sample);
    } else {
        DDS_SubscriptionBuiltinTopicData_initialize(&sample);
    }
    // The cleanup below runs whether or not the conversion worked, so a fill that stops halfway
    // still has its partly filled sample finalized. An early return here would skip that.
    const bool converted = fill(&sample, record);
    if (converted) {
        tell(&sample);
    }
    if constexpr (std::is_same_v<Sample, DDS_ParticipantBuiltinTopicData>) {
        // The participant transform works without a pool, so what it allocated is released by its
        // own function first, while the sample still refers to it; finalize then handles the rest.
        // After this point, pointers a plug-in kept into the sample are no longer valid, so it
        // must copy what it needs during the callback.
        DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&sample);
        DDS_ParticipantBuiltinTopicData_finalize(&sample);
    } else if constexpr (std::is_same_v<Sample, DDS_PublicationBuiltinTopicData>) {
        DDS_PublicationBuiltinTopicData_finalize(&sample);
    } else {
        DDS_SubscriptionBuiltinTopicData_finalize(&sample);
    }
    return converted;
}

// Binds the worker into the fill step, because the participant transform needs one while the
// endpoint conversions passed to withSample take just the sample and the record. The comparison
// turns the DDS boolean into the bool that withSample tests.
template <typename Tell>
bool withParticipantSample(const DISCParticipantRecord *record, REDAWorker *worker, Tell tell) {
    return withSample<DDS_ParticipantBuiltinTopicData>(
        record,
        [worker](DDS_ParticipantBuiltinTopicData *s, const DISCParticipantRecord *r) {
            return DDS_ParticipantBuiltinTopicDataTransform_NoPool(s, r, worker) != DDS_BOOLEAN_FALSE;
        },
        tell);
}

// The forwarders of one record kind: the listener parameter's word is the
// application's record.
template <typename Record>
struct Forward {
    // The param is the address of a word holding the record pointer, as registerPlugin passes it,
    // so it takes one more dereference to reach the record. Casting param straight to Record *
    // would read that word as if it were the record's first field.
    static Record *recordOf(void *param) { return *static_cast<Record **>(param); }

    // Recovers the record from param, converts the core data and calls the plug-in inside the
    // lambda, so the callback is skipped when conversion fails. The context pointer is handed
    // through untouched, here and in the other forwarders.
    static void localParticipantEnabled(DISCDiscoveryPlugin *, void *context, const DISCParticipantRecord *record,
                                        void *param, REDAWorker *worker) {
        Record *plugin = recordOf(param);
        withParticipantSample(record, worker, [&](DDS_ParticipantBuiltinTopicData *sample) {
            plugin->on_after_local_participant_enabled(plugin, context, sample);
        });
    }

    // Acts for participant plug-ins alone. For the endpoint kind the body compiles to nothing, yet
    // the function still has to exist because both kinds fill the same listener table.
    static void localParticipantChanged(DISCDiscoveryPlugin *, void *context, const DISCParticipantRecord *record,
                                        void *param, REDAWorker *worker) {
        if constexpr (std::is_same_v<Record, KLUV_Discovery_ParticipantPlugin>) {
            Record *plugin = recordOf(param);
            withParticipantSample(record, worker, [&](DDS_ParticipantBuiltinTopicData *sample) {
                plugin->on_after_local_participant_changed(plugin, context, sample);
            });
        }
    }

    // A deletion carries just the key, so there is no sample to convert and nothing that can
    // suppress the call. The plug-in gets the address of a local copy that ends with this
    // function.
    static void localParticipantDeleted(DISCDiscoveryPlugin *, void *context, const MIGRtpsGuid *key, void *param) {
        Record *plugin = recordOf(param);
        const DDS_BuiltinTopicKey_t copy = keyOf(*key);
        plugin->on_before_local_participant_deleted(plugin, context, &copy);
    }

    static void remoteParticipantEnabled(DISCDiscoveryPlugin *, void *context, const DISCParticipantRecord *record,
                                         void *param, REDAWorker *worker) {
        Record *plugin = recordOf(param);
        withParticipantSample(record, worker, [&](DDS_ParticipantBuiltinTopicData *sample) {
            plugin->on_after_remote_participant_enabled(plugin, context, sample);
        });
    }

    // A participant plug-in hears of an ignored participant; an endpoint
    // plug-in of every participant that goes, for whatever reason.
    static void remoteParticipantGone(DISCDiscoveryPlugin *, void *context, const MIGRtpsGuid *key,
                                      DISCRemoteParticipantLostReason reason, void *param) {
        Record *plugin = recordOf(param);
        const DDS_BuiltinTopicKey_t copy = keyOf(*key);
        if constexpr (std::is_same_v<Record, KLUV_Discovery_ParticipantPlugin>) {
            if (reason == DISC_REMOTE_PARTICIPANT_LOST_IGNORED) {
                plugin->on_before_remote_participant_ignored(plugin, context, &copy);
            }
        } else {
            // The reason is not passed on to an endpoint plug-in, and its last argument is null in
            // every case, so the plug-in cannot tell an ignored participant from one lost in
            // another way.
            plugin->on_before_remote_participant_deleted(plugin, context, &copy, nullptr);
        }
    }

    // Two choices pick one of four callbacks: isWriter selects the sample type and its conversion,
    // and isNew selects enabled or changed. For example, isWriter false with isNew true builds a
    // subscription sample and calls on_after_local_reader_enabled. For a participant plug-in the
    // body is empty.
    static void localEndpoint(DISCDiscoveryPlugin *, void *context, const PRESPsRemoteEndpointRecord *record,
                              bool isNew, void *param, REDAWorker *) {
        if constexpr (std::is_same_v<Record, KLUV_Discovery_EndpointPlugin>) {
            Record *plugin = recordOf(param);
            if (record->isWriter) {
                withSample<DDS_PublicationBuiltinTopicData>(
                    record, DDS_PublicationBuiltinTopicData_from_recordI, [&](DDS_PublicationBuiltinTopicData *s) {
                        (isNew ? plugin->on_after_local_writer_enabled : plugin->on_after_local_writer_changed)(
                            plugin, context, s);
                    });
            } else {
                withSample<DDS_SubscriptionBuiltinTopicData>(
                    record, DDS_SubscriptionBuiltinTopicData_from_recordI, [&](DDS_SubscriptionBuiltinTopicData *s) {
                        (isNew ? plugin->on_after_local_reader_enabled : plugin->on_after_local_reader_changed)(
                            plugin, context, s);
                    });
            }
        }
    }

    // By now just the key is supplied, so isWriter is what tells the plug-in which kind of
    // endpoint went. Participant plug-ins are not told of endpoints.
    static void localEndpointDeleted(DISCDiscoveryPlugin *, void *context, const MIGRtpsGuid *key, bool isWriter,
                                     void *param) {
        if constexpr (std::is_same_v<Record, KLUV_Discovery_EndpointPlugin>) {
            Record *plugin = recordOf(param);
            const DDS_BuiltinTopicKey_t copy = keyOf(*key);
            (isWriter ? plugin->on_after_local_writer_deleted : plugin->on_after_local_reader_deleted)(plugin, context,
                                                                                                       &copy);
        }
    }

    // The initializers are positional, so their order must follow the fields of
    // DISCDiscoveryPluginListener and not the order of the functions above; note that deleted
    // comes before changed here. Static storage keeps the table's address good after registration
    // returns, and there is one table per record kind.
    static constexpr DISCDiscoveryPluginListener kListener = {
        localParticipantEnabled, localParticipantDeleted, localParticipantChanged, remoteParticipantEnabled,
        remoteParticipantGone,   localEndpoint,           localEndpointDeleted};
};

// What differs between the two kinds of plug-in.
template <typename Record>
struct Kind;

// Traits for endpoint plug-ins. The templates below take the property name, log texts,
// registration call and slot array from here, so a choice made for one kind cannot be mixed with
// the other's.
template <>
struct Kind<KLUV_Discovery_EndpointPlugin> {
    static constexpr const char *kList = "dds.discovery.endpoint.load_plugins";
    static constexpr const char *kEntries = "Endpoint-discovery plugins to load from property qos";
    static constexpr const char *kNoDelete = "KLUV_Discovery_EndpointPlugin.delete_plugin function not defined";
    // Makes gatherProperties add the participant's address to the properties, which the create
    // function of an endpoint plug-in receives and that of a participant plug-in does not.
    static constexpr bool kGetsParticipant = true;
    static DISCDiscoveryPlugin *registerWith(DISCPluginManager *manager, void *const *param, REDAWorker *worker) {
        return DISCPluginManager_registerEndpointDiscoveryPlugin(
            manager, &Forward<KLUV_Discovery_EndpointPlugin>::kListener, param, worker);
    }
    // Each kind has its own slot array in the configurator, so the limit kDiscoveryPluginMax
    // applies to each kind separately. Loading and cleanup both go through this function, which
    // keeps the untyped plugin pointer in a slot matched to the right Record.
    static DDS_DomainParticipantDiscoveryPluginSlot *slots(DDS_DomainParticipantConfigurator *c) {
        return c->endpoint_discovery;
    }
};

// Traits for participant plug-ins, with the same members as the endpoint version so that the
// shared templates compile for both.
template <>
struct Kind<KLUV_Discovery_ParticipantPlugin> {
    static constexpr const char *kList = "dds.discovery.participant.load_plugins";
    static constexpr const char *kEntries = "Participant-discovery plugins to load from property qos";
    static constexpr const char *kNoDelete = "KLUV_Discovery_ParticipantPlugin.delete_plugin function not defined";
    static constexpr bool kGetsParticipant = false;
    static DISCDiscoveryPlugin *registerWith(DISCPluginManager *manager, void *const *param, REDAWorker *worker) {
        return DISCPluginManager_registerParticipantDiscoveryPlugin(
            manager, &Forward<KLUV_Discovery_ParticipantPlugin>::kListener, param, worker);
    }
    static DDS_DomainParticipantDiscoveryPluginSlot *slots(DDS_DomainParticipantConfigurator *c) {
        return c->participant_discovery;
    }
};

// Registers the record with the participant's manager and tells it its
// handle; the registration goes to *registration when asked for.
template <typename Record>
DDS_ReturnCode_t registerPlugin(DDS_DomainParticipant *participant, Record *plugin, const char *method,
                                DISCDiscoveryPlugin **registration) {
    // Both pointers are tested before anything is read through them, and each gets its own
    // message. The participant then still has to pass checkSelf before its plug-in manager is
    // used.
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "disabled_participant must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "discovery_plugin must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (ddsparticipant::checkSelf(participant, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The manager takes the address of a word and not the record itself, which is why recordOf
    // dereferences twice. The record must stay alive for as long as it is registered, since the
    // forwarders call through it.
    void *const param = plugin;
    DISCDiscoveryPlugin *handle = Kind<Record>::registerWith(participant->discovery.plugin_manager, &param, worker);
    if (handle == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The factory is attached before on_registered runs, so a plug-in that looks at the handle's
    // user data from that callback already finds it. Keep these two steps in this order.
    DISCDiscoveryPlugin_setUserData(handle, DDS_DomainParticipant_get_participant_factoryI(participant));
    plugin->on_registered(plugin, reinterpret_cast<KLUV_Discovery_PluginHandle>(handle));
    // Callers that own a slot ask for the handle so that cleanup can unregister it later; the
    // public registration functions pass null. It is written after on_registered has returned, so
    // the slot is still empty during that callback.
    if (registration != nullptr) {
        *registration = handle;
    }
    return DDS_RETCODE_OK;
}

// Builds the full name from prefix and suffix, and returns null both when the property is absent
// and when the name does not fit. The buffer takes 511 characters plus the terminator: a name of
// 512 makes snprintf return 512, which is rejected, so a truncated name is never looked up. The
// value returned belongs to the properties.
const char *propertyValue(const DDS_PropertyQosPolicy *properties, const char *prefix, const char *suffix) {
    char name[512];
    if (std::snprintf(name, sizeof(name), "%s%s", prefix, suffix) >= static_cast<int>(sizeof(name))) {
        return nullptr;
    }
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(properties, name);
    return p != nullptr ? p->value : nullptr;
}

// The create function of entry prefix, from its address or its library
// (kept in the slot); NULL (logged) when it cannot be found.
void *findCreateFunction(const DDS_PropertyQosPolicy *properties, const char *prefix,
                         DDS_DomainParticipantDiscoveryPluginSlot *slot, const char *method) {
    // An address takes precedence over a library. Once this property is present the library
    // properties are not consulted, so a malformed address fails the entry instead of falling
    // back.
    if (const char *pointer = propertyValue(properties, prefix, ".create_function_ptr")) {
        char *end = nullptr;
        errno = 0;
        // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0. The whole text
        // must be a number: "0x7f10" passes, "12ab" stops at the a and is rejected, and empty text
        // leaves end at the start. Because strtoull reports overflow through errno, errno is
        // cleared beforehand.
        const unsigned long long value = std::strtoull(pointer, &end, 0);
        if (end == pointer || *end != '\0' || errno != 0 || value == 0) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                             "Discovery plugin create function pointer from property");
            return nullptr;
        }
        return reinterpret_cast<void *>(static_cast<std::uintptr_t>(value));
    }
    const char *library = propertyValue(properties, prefix, ".library");
    if (library == nullptr) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, "Discovery plugin library: %s.library\n", prefix);
        return nullptr;
    }
    // The static endpoint discovery plug-in is carried inside this library.
    if (std::strcmp(library, "ovxlbedisc") == 0) {
        // Both names must match for the built-in function to be used. No library is opened then
        // and the slot's library stays null, so cleanup has nothing to close. With another
        // function name, control falls through and a library of this name is opened like any
        // other.
        const char *function = propertyValue(properties, prefix, ".create_function");
        if (function != nullptr && std::strcmp(function, "DDS_LBEDiscoveryPlugin_create") == 0) {
            return reinterpret_cast<void *>(&DDS_LBEDiscoveryPlugin_create);
        }
    }
    OVXOsapiLibrary *handle = OVXOsapiLibrary_open(library, 2);
    if (handle == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, OVX_LOG_FAILED_TO_LOAD_TEMPLATE,
                                  "Library %s", library);
        return nullptr;
    }
    // Stored before the function is looked up, so that when the name is missing or the symbol is
    // not found, the open library is still in the slot and gets closed by the cleanup.
    slot->library = handle;
    const char *function = propertyValue(properties, prefix, ".create_function");
    if (function == nullptr) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method,
                           "Pointer to create_function for discovery plugin %s\n", prefix);
        return nullptr;
    }
    void *symbol = OVXOsapiLibrary_getSymbolAddress(handle, function);
    if (symbol == nullptr) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method,
                           "Pointer to discovery plugin create function from library %s\n", library);
    }
    // May be null, after the log above. The caller casts the address to the create function's type
    // without being able to check it, so the named function must really have the signature used in
    // loadPlugins.
    return symbol;
}

// The properties handed to entry prefix's create function; false (logged).
template <typename Record>
bool gatherProperties(DDS_PropertyQosPolicy *out, const DDS_PropertyQosPolicy *properties, const char *prefix,
                      DDS_DomainParticipant *participant, const char *method) {
    // The entry's own properties come first and the ones supplied by the participant are added
    // after them. On failure out may be partly filled; the caller finalizes it either way.
    if (DDS_PropertyQosPolicyHelper_get_properties_without_prefix(properties, &out->value, prefix, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method,
                           "%s properties from discovery properties plugin\n", prefix);
        return false;
    }
    if (!DDS_PropertyQosPolicy_add_property_validation_action(out, participant->life.property_validation_action)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "Property_validation_action property");
        return false;
    }
    if (Kind<Record>::kGetsParticipant) {
        // Room for "0x", sixteen hexadecimal digits and the terminator: 2 + 16 + 1 = 19. Since
        // snprintf returns the length without the terminator, 18 fits and 19 or more is refused,
        // so a cut-off address is never handed to a plug-in.
        char address[19];
        if (std::snprintf(address, sizeof(address), "%p", static_cast<void *>(participant)) >=
                static_cast<int>(sizeof(address)) ||
            DDS_PropertyQosPolicyHelper_add_property(out, "domain_participant_ptr", address, DDS_BOOLEAN_FALSE) !=
                DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "Property domain_participant_ptr");
            return false;
        }
    }
    return true;
}

// Loads the listed plug-ins in order and stops at the first failure. Returns 0 on success and 1 on
// failure. Nothing is undone here: plug-ins already loaded, and whatever the failing entry had
// acquired, stay in their slots until the cleanup function is called.
template <typename Record>
DDS_Long loadPlugins(DDS_DomainParticipantConfigurator *self, DDS_DomainParticipant *participant,
                     const DDS_PropertyQosPolicy *properties, const char *method) {
    const DDS_Property_t *list = DDS_PropertyQosPolicyHelper_lookup_property(properties, Kind<Record>::kList);
    // No list means no plug-ins were asked for, which counts as success. The configurator is left
    // untouched.
    if (list == nullptr || list->value == nullptr) {
        return 0;
    }
    DDS_StringSeq entries;
    DDS_StringSeq_initialize(&entries);
    if (DDS_StringSeq_from_delimited_string(&entries, list->value, ',') != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_GET_TEMPLATE, Kind<Record>::kEntries);
        DDS_StringSeq_finalize(&entries);
        return 1;
    }
    DDS_Long count = DDS_StringSeq_get_length(&entries);
    if (count > kDiscoveryPluginMax) {
        DDSLog_messageParamString(OVX_LOG_BIT_WARN, kSubmodule, method, OVX_LOG_IGNORE_TEMPLATE,
                                  "More discovery plugins specified than allowed. Only allowed number of plugins "
                                  "(%d) will be loaded.",
                                  kDiscoveryPluginMax);
        // Keeps the index within the slot array, which cleanup walks up to the same limit. The
        // surplus is not an error: with two entries too many, the first kDiscoveryPluginMax are
        // loaded, the last two are skipped, and the result can still be 0.
        count = kDiscoveryPluginMax;
    }
    // Cleanup receives just the configurator, so it needs the manager from here to unregister. Set
    // before the loop, so that a load failing partway can still be cleaned up.
    self->discovery_plugin_manager = participant->discovery.plugin_manager;
    DDS_DomainParticipantDiscoveryPluginSlot *slots = Kind<Record>::slots(self);
    DDS_Long result = 0;
    for (DDS_Long i = 0; i < count && result == 0; ++i) {
        // The prefix points into entries, which is why the sequence is finalized after the loop
        // and not before.
        const char *prefix = DDS_StringSeq_get(&entries, i);
        DDS_DomainParticipantDiscoveryPluginSlot &slot = slots[i];
        // Assumes failure until the entry is registered, so each way out of this round that does
        // not reach the reset to 0 both reports the error and ends the loop.
        result = 1;
        using Create = Record *(*)(const DDS_PropertyQosPolicy *);
        auto create = reinterpret_cast<Create>(findCreateFunction(properties, prefix, &slot, method));
        if (create == nullptr) {
            break;
        }
        DDS_PropertyQosPolicy own;
        DDS_PropertyQosPolicy_initialize(&own);
        if (gatherProperties<Record>(&own, properties, prefix, participant, method)) {
            Record *plugin = create(&own);
            if (plugin == nullptr) {
                DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Custom discovery plugin");
            } else {
                // Recorded before registration, so that a plug-in which was created but could not
                // be registered is still deleted by the cleanup. Its registration is then null,
                // and the unregister step is skipped.
                slot.plugin = plugin;
                if (registerPlugin(participant, plugin, method, &slot.registration) != DDS_RETCODE_OK) {
                    DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE,
                                     "Custom discovery plugin");
                } else {
                    result = 0;
                }
            }
        }
        // The properties last just for this round, so a create function must copy whatever it
        // wants to keep. Finalizing here, outside the if, also covers a failed gatherProperties.
        DDS_PropertyQosPolicy_finalize(&own);
    }
    DDS_StringSeq_finalize(&entries);
    return result;
}

// Undoes the loading from the last slot to the first. Each step depends on its own field being
// non-null, so unused slots and half-loaded entries are handled alike, and since the fields are
// reset a second call finds nothing to do.
template <typename Record>
void cleanupPlugins(DDS_DomainParticipantConfigurator *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantConfigurator_cleanup_discovery_plugins";
    DDS_DomainParticipantDiscoveryPluginSlot *slots = Kind<Record>::slots(self);
    for (int i = kDiscoveryPluginMax - 1; i >= 0; --i) {
        DDS_DomainParticipantDiscoveryPluginSlot &slot = slots[i];
        // Unregistered first: the manager must not reach a deleted record.
        if (slot.registration != nullptr) {
            DISCPluginManager_unregisterDiscoveryPlugin(self->discovery_plugin_manager, slot.registration, nullptr);
            slot.registration = nullptr;
        }
        if (auto *plugin = static_cast<Record *>(slot.plugin)) {
            // The plug-in's own function deletes the record, because just the plug-in knows how it
            // was allocated. Without one the omission is logged and cleanup carries on with the
            // library and the remaining slots.
            if (plugin->delete_plugin != nullptr) {
                plugin->delete_plugin(plugin);
            } else {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, Kind<Record>::kNoDelete);
            }
            slot.plugin = nullptr;
        }
        // Closed last, because the code of delete_plugin may lie in this library and must still be
        // mapped while it runs.
        if (slot.library != nullptr) {
            OVXOsapiLibrary_close(static_cast<OVXOsapiLibrary *>(slot.library));
            slot.library = nullptr;
        }
    }
}

}  // namespace

// Returns 0 when the plug-ins were loaded or none were listed, and 1 on failure. After a failure
// the slots may still hold plug-ins and libraries, so the cleanup function remains necessary.
DDS_Long DDS_DomainParticipantConfigurator_load_endpoint_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                           DDS_DomainParticipant *participant,
                                                                           const DDS_PropertyQosPolicy *properties) {
    return loadPlugins<KLUV_Discovery_EndpointPlugin>(
        self, participant, properties, "DDS_DomainParticipantConfigurator_load_endpoint_discovery_plugins");
}

// Follows the same rules as the endpoint version but fills the participant slots, so a failure
// here leaves endpoint plug-ins that were loaded earlier in place.
DDS_Long DDS_DomainParticipantConfigurator_load_participant_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                              DDS_DomainParticipant *participant,
                                                                              const DDS_PropertyQosPolicy *properties) {
    return loadPlugins<KLUV_Discovery_ParticipantPlugin>(
        self, participant, properties, "DDS_DomainParticipantConfigurator_load_participant_discovery_plugins");
}

// Handles both kinds whether or not either was loaded, since empty slots are skipped. Endpoint
// plug-ins are unregistered and deleted before participant plug-ins.
void DDS_DomainParticipantConfigurator_cleanup_discovery_plugins(DDS_DomainParticipantConfigurator *self) {
    cleanupPlugins<KLUV_Discovery_EndpointPlugin>(self);
    cleanupPlugins<KLUV_Discovery_ParticipantPlugin>(self);
}

// Registers a record supplied by the application. No slot remembers it, so the configurator's
// cleanup neither unregisters nor deletes it. The participant is expected to be still disabled.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_Support_register_participant_plugin(
    DDS_DomainParticipant *disabled_participant, KLUV_Discovery_ParticipantPlugin *discovery_plugin) {
    return registerPlugin(disabled_participant, discovery_plugin, "KLUV_Discovery_Support_register_participant_plugin",
                          nullptr);
}

// The record type selects the endpoint traits and listener table inside registerPlugin. As with
// the participant version, the record is not entered in a slot and so stays outside the
// configurator's cleanup.
extern "C" DDS_C_API DDS_ReturnCode_t KLUV_Discovery_Support_register_endpoint_plugin(
    DDS_DomainParticipant *disabled_participant, KLUV_Discovery_EndpointPlugin *discovery_plugin) {
    return registerPlugin(disabled_participant, discovery_plugin, "KLUV_Discovery_Support_register_endpoint_plugin",
                          nullptr);
}

// Returns -1 on failure, which keeps an error distinct from a valid count of 0. The number comes
// from the manager and not from the slots, because plug-ins registered directly by the application
// have no slot.
extern "C" DDS_C_API DDS_Long
KLUV_Discovery_Support_get_num_registered_endpoint_plugins(DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "KLUV_Discovery_Support_get_num_registered_endpoint_plugins";
    if (ddsparticipant::checkSelf(participant, METHOD_NAME) == nullptr) {
        return -1;
    }
    if (participant->discovery.plugin_manager == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "DISCPluginManager");
        return -1;
    }
    return DISCPluginManager_getNumberOfEndpointPlugins(participant->discovery.plugin_manager);
}
