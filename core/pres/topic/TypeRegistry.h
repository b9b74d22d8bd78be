// A participant's registered types: type name -> the registry's own copy
// of the type-plug-in table and the registration datum.
//
// A name is registered once: registering it again with an equal table
// counts one more registration (PRES_RETCODE_NOT_UNIQUE is reported so that
// the caller may treat it as success); a different table under a taken
// name is refused with PRES_RETCODE_PRECONDITION_NOT_MET and the first
// registration is kept. Unregistering takes one registration back; the
// entry goes with the last one. Topics hold a use on the entry, and
// unregistering the last registration is refused
// (PRES_RETCODE_PRECONDITION_NOT_MET) while any topic uses it.
//
// Locks: the registry's mutex is a leaf lock; plug-in tables handed out stay
// valid while the name is registered or used.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_monitoring_handle.h"

struct PRESTypeRegistry;

// The record a registered type is known by: the name first, then the
// monitoring handle of the type.
struct PRESRegisteredType {
    const char *typeName;
    PRESMonitoringResourceHandle monitoringHandle;
    const PRESTypePlugin *plugin;  // the registry's copy, as long as the record
};

PRESTypeRegistry *PRESTypeRegistry_new();
void PRESTypeRegistry_delete(PRESTypeRegistry *self);

bool PRESTypeRegistry_registerType(PRESTypeRegistry *self, std::uint32_t *failReason, const PRESTypePlugin *plugin,
                                   const char *typeName, void *registrationData);
// PRES_RETCODE_NOT_FOUND for a name that is not registered.
bool PRESTypeRegistry_unregisterType(PRESTypeRegistry *self, std::uint32_t *failReason, const char *typeName);
// The stored table, or NULL.
const PRESTypePlugin *PRESTypeRegistry_lookupTypePlugin(PRESTypeRegistry *self, const char *typeName);
void *PRESTypeRegistry_getRegistrationData(PRESTypeRegistry *self, const char *typeName);
// The record of a name, or NULL.
PRESRegisteredType *PRESTypeRegistry_getRegisteredType(PRESTypeRegistry *self, const char *typeName);
// Copies up to capacity record pointers into array (NULL: count only);
// returns the number of registered types.
std::int32_t PRESTypeRegistry_getRegisteredTypes(PRESTypeRegistry *self, PRESRegisteredType **array,
                                                 std::int32_t capacity);
// The participant data of the name's plug-in (plugin, which attaches it),
// attached with the registration datum once and shared by every endpoint
// of the type in the participant; detached when the last holder lets go,
// whether or not the name is still registered. A plug-in other than the
// registered one, or of a name not registered, attaches data of its own
// (without registration datum for the latter). NULL when the plug-in
// attaches nothing or attaching failed. Called with no lock held:
// attaching takes the type-code factory's lock.
std::shared_ptr<void> PRESTypeRegistry_shareParticipantData(PRESTypeRegistry *self, const char *typeName,
                                                            const PRESTypePlugin *plugin);
// What every topic of a registered name announces of its type, made once by
// make (called with no lock held, with the registry's plug-in table) and
// kept while the name is registered. NULL for a name not registered, or
// when make gives NULL (nothing is kept then). The caller's topic uses the
// name throughout.
std::shared_ptr<const void> PRESTypeRegistry_shareDescription(
    PRESTypeRegistry *self, const char *typeName,
    const std::function<std::shared_ptr<const void>(const PRESTypePlugin &plugin)> &make);
// A topic's use of a registered name: false when the name is not registered.
bool PRESTypeRegistry_addUse(PRESTypeRegistry *self, const char *typeName);
void PRESTypeRegistry_removeUse(PRESTypeRegistry *self, const char *typeName);
