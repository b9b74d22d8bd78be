// XML profiles through the factory: each operation loads the documents when
// they are not loaded, then calls the factory's QoS provider under the
// factory mutex. Loading and element changes refresh the factory's default
// participant QoS (and the factory QoS the documents set) from the default
// profile.
#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_domain_profiles.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/config/Logger.h"
#include "src/runtime/Arguments.h"
#include "src/xml/XmlInternal.h"

namespace {

// Goes into the log calls and argument checks of this file, the macros included, so that their
// messages carry the domain submodule.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// The factory QoS policies the default profile's document set replace the
// factory's own; the logging policy is applied to the logger as set_qos
// applies it.
DDS_ReturnCode_t resetFactoryQos(DDS_DomainParticipantFactory *self) {
    // Zeroed first, so a policy the provider does not flag counts as not set and the factory keeps
    // its own value for it.
    DDS_XMLParticipantFactorySettings set{};
    const DDS_DomainParticipantFactoryQos *value =
        DDS_QosProvider_get_default_participant_factory_qos(self->qosProvider, &set);
    // Without a default factory QoS there is nothing to apply. That is a success, and the factory
    // QoS stays as it was.
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (set.entity_factory) {
        self->qos.entity_factory = value->entity_factory;
    }
    // The comparison is with the policy stored in the factory, not with the logger's state.
    // Reloading unchanged documents therefore gives equal policies and leaves the logger alone,
    // together with settings made on it directly.
    if (set.logging && !DDS_LoggingQosPolicy_equals(&self->qos.logging, &value->logging)) {
        // The returned instance is not used: the call is made for its effect, so that the logger
        // exists before the policy is applied to it.
        if (!KLUV_Config_Logger_is_initialized()) {
            KLUV_Config_Logger_get_instance();
        }
        // The logger is configured before the policy is stored. If that fails, self->qos.logging
        // still holds the old value, so the next refresh finds a difference again and makes
        // another attempt. An entity_factory policy taken over above stays in place.
        if (!KLUV_Config_Logger_configure_from_qos_policy(&value->logging)) {
            return DDS_RETCODE_ERROR;
        }
        DDS_LoggingQosPolicy_copy(&self->qos.logging, &value->logging);
    }
    return DDS_RETCODE_OK;
}

// After the documents changed: the default profile's participant QoS, then
// the factory QoS. The factory mutex is held.
DDS_ReturnCode_t refreshDefaults(DDS_DomainParticipantFactory *self, bool resetFactory, const char *method,
                                 const char *participantText, const char *factoryText) {
    // A null result means the documents give no default participant QoS. The factory then keeps
    // the one it has, whether it came from the application or from documents loaded earlier.
    const DDS_DomainParticipantQos *participant = DDS_QosProvider_get_default_participant_qos(self->qosProvider);
    if (participant != nullptr) {
        // The participant QoS goes first, and a failure ends the refresh, so in that case the
        // factory QoS has not been touched.
        const DDS_ReturnCode_t rc = DDS_DomainParticipantFactory_set_default_participant_qosI(self, participant);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, participantText);
            return rc;
        }
    }
    // The factory QoS comes second, so an error here leaves the new default participant QoS
    // already in effect. A caller that gets an error cannot assume that nothing changed.
    if (resetFactory) {
        const DDS_ReturnCode_t rc = resetFactoryQos(self);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, factoryText);
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

// Loads the documents, then runs call under the factory mutex.
template <typename Call>
DDS_ReturnCode_t withLoadedProfilesUnderMutex(DDS_DomainParticipantFactory *self, const char *method, Call call) {
    // Reload is false, so this does no loading when the documents are already there. The load has
    // its own turn under the factory mutex, which ends before call gets its turn, and another
    // thread may unload the documents in between. A call must therefore cope with a provider that
    // has none. Whatever code the load returns, the caller sees DDS_RETCODE_ERROR.
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // The public functions test self before they come here, because the lambdas they pass read
    // self->qosProvider without a test.
    return DDS_DomainParticipantFactory_underMutexI(self, method, call);
}

}  // namespace

// Hands out the factory's own provider pointer without loading documents and without the factory
// mutex. A caller that needs either has to arrange it.
DDS_QosProvider *DDS_DomainParticipantFactory_get_qos_providerI(DDS_DomainParticipantFactory *self) {
    return self != nullptr ? self->qosProvider : nullptr;
}

// Gives the root as the provider holds it now; no load is triggered, so the caller must have
// loaded the documents if it needs their content.
DDS_XMLObject *DDS_DomainParticipantFactory_get_xml_rootI(DDS_DomainParticipantFactory *self) {
    return self != nullptr ? DDS_QosProvider_get_xml_root(self->qosProvider) : nullptr;
}

// The load step shared by the operations here that need documents. With reload false and documents
// present it does nothing; otherwise it has the provider load them and then refreshes the
// defaults. Inside this function the parameter resetFactoryQos hides the function of the same
// name, which is reached through refreshDefaults.
DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profilesI(DDS_DomainParticipantFactory *self, DDS_Boolean reload,
                                                             DDS_Boolean resetFactoryQos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_load_profilesI";
    return DDS_DomainParticipantFactory_underMutexI(self, METHOD_NAME, [&]() -> DDS_ReturnCode_t {
        // The test is made under the mutex, so when two threads ask for the first load together,
        // the second finds the documents loaded and returns. Returning before refreshDefaults also
        // matters: a default participant QoS the application has set since the load is not
        // overwritten by a later lookup.
        if (!reload && DDS_QosProvider_are_profiles_loaded(self->qosProvider)) {
            return DDS_RETCODE_OK;
        }
        const DDS_ReturnCode_t rc = DDS_QosProvider_load_profilesI(self->qosProvider, reload);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "load profiles");
            return rc;
        }
        // Reached after a real load or reload, still inside the same turn under the mutex, so no
        // other operation that takes it sees new documents with old defaults.
        return refreshDefaults(self, resetFactoryQos != DDS_BOOLEAN_FALSE, METHOD_NAME,
                               "set default DomainParticipant Qos", "set default DomainParticipantFactory Qos");
    });
}

// Like a load without reload, except that it skips the work when the provider would read nothing
// but its built-in documents. If they are not loaded and reads_only_builtin is true, it returns OK
// with nothing loaded. If they are already loaded, builtinOnly is false and load_profilesI returns
// early.
DDS_ReturnCode_t DDS_DomainParticipantFactory_load_defaultsI(DDS_DomainParticipantFactory *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_load_defaultsI";
    // Captured by reference because the lambda's return value is taken up by the return code.
    bool builtinOnly = false;
    const DDS_ReturnCode_t rc = DDS_DomainParticipantFactory_underMutexI(self, METHOD_NAME, [&] {
        builtinOnly = !DDS_QosProvider_are_profiles_loaded(self->qosProvider) &&
                      DDS_QosProvider_reads_only_builtinI(self->qosProvider);
        return DDS_RETCODE_OK;
    });
    // An error is passed on as it is; in the built-in case rc is DDS_RETCODE_OK, so skipping the
    // load counts as success.
    if (rc != DDS_RETCODE_OK || builtinOnly) {
        return rc;
    }
    // Called after the first lambda has ended, since load_profilesI enters the mutex itself. It
    // repeats the loaded test there, so a load by another thread in the meantime is not done
    // twice.
    return DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
}

// ---- Loading and unloading -----------------------------------------------------------

namespace {

// Common body of the public load and reload. The method argument makes messages name the function
// the application called. Failures of the load or of the refresh after it are both reported as
// DDS_RETCODE_ERROR.
DDS_ReturnCode_t load(DDS_DomainParticipantFactory *self, DDS_Boolean reload, const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DomainParticipantFactory_load_profilesI(self, reload, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// Calling this again while the documents are loaded changes nothing, the defaults included.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profiles(DDS_DomainParticipantFactory *self) {
    return load(self, DDS_BOOLEAN_FALSE, "DDS_DomainParticipantFactory_load_profiles");
}

// Goes to the provider even when documents are loaded, and the refresh that follows replaces a
// default participant QoS set by the application if the default profile supplies one.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_reload_profiles(DDS_DomainParticipantFactory *self) {
    return load(self, DDS_BOOLEAN_TRUE, "DDS_DomainParticipantFactory_reload_profiles");
}

// Does not call refreshDefaults, so the default participant QoS and the factory QoS keep the
// values the documents gave them. The provider object stays with the factory, and a later
// operation that needs documents loads them again once the provider reports none loaded.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_unload_profiles(DDS_DomainParticipantFactory *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_unload_profiles";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipantFactory_underMutexI(self, METHOD_NAME, [&] {
        DDS_QosProvider_finalize_profilesI(self->qosProvider);
        return DDS_RETCODE_OK;
    });
}

// ---- QoS from profiles ---------------------------------------------------------------

// The getters with and without a topic name, over the provider's getter of
// each kind.
#define DDS_FACTORY_QOS_FROM_PROFILE(KIND, QOS)                                                                       \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_##KIND##_qos_from_profile(                 \
        DDS_DomainParticipantFactory *self, QOS *qos, const char *library_name, const char *profile_name) {           \
        static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_" #KIND "_qos_from_profile";         \
        if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {                                         \
            return DDS_RETCODE_BAD_PARAMETER;                                                                         \
        }                                                                                                             \
        return withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {                                                  \
            return DDS_QosProvider_get_##KIND##_qos_from_profile(self->qosProvider, qos, library_name, profile_name); \
        });                                                                                                           \
    }
// For the kinds whose provider getter also takes a topic name. It defines two functions: the one
// without a topic name forwards to the other with nullptr, so its messages carry the _w_topic_name
// name. With KIND topic these are get_topic_qos_from_profile_w_topic_name and
// get_topic_qos_from_profile. The qos pointer and the names go to the provider unchecked.
#define DDS_FACTORY_QOS_FROM_PROFILE_W_TOPIC(KIND, QOS)                                                              \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_##KIND##_qos_from_profile_w_topic_name(   \
        DDS_DomainParticipantFactory *self, QOS *qos, const char *library_name, const char *profile_name,            \
        const char *topic_name) {                                                                                    \
        static const char *const METHOD_NAME =                                                                       \
            "DDS_DomainParticipantFactory_get_" #KIND "_qos_from_profile_w_topic_name";                              \
        if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {                                        \
            return DDS_RETCODE_BAD_PARAMETER;                                                                        \
        }                                                                                                            \
        return withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {                                                 \
            return DDS_QosProvider_get_##KIND##_qos_from_profile(self->qosProvider, qos, library_name, profile_name, \
                                                                 topic_name);                                        \
        });                                                                                                          \
    }                                                                                                                \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_##KIND##_qos_from_profile(                \
        DDS_DomainParticipantFactory *self, QOS *qos, const char *library_name, const char *profile_name) {          \
        return DDS_DomainParticipantFactory_get_##KIND##_qos_from_profile_w_topic_name(self, qos, library_name,      \
                                                                                       profile_name, nullptr);       \
    }
// KIND is pasted into both the factory's and the provider's function name, so a new kind needs a
// provider getter with the same spelling. Which macro it takes depends on whether that getter
// accepts a topic name.
DDS_FACTORY_QOS_FROM_PROFILE(participant_factory, DDS_DomainParticipantFactoryQos)
DDS_FACTORY_QOS_FROM_PROFILE(participant, DDS_DomainParticipantQos)
DDS_FACTORY_QOS_FROM_PROFILE(publisher, DDS_PublisherQos)
DDS_FACTORY_QOS_FROM_PROFILE(subscriber, DDS_SubscriberQos)
DDS_FACTORY_QOS_FROM_PROFILE_W_TOPIC(topic, DDS_TopicQos)
DDS_FACTORY_QOS_FROM_PROFILE_W_TOPIC(datawriter, DDS_DataWriterQos)
DDS_FACTORY_QOS_FROM_PROFILE_W_TOPIC(datareader, DDS_DataReaderQos)
#undef DDS_FACTORY_QOS_FROM_PROFILE
#undef DDS_FACTORY_QOS_FROM_PROFILE_W_TOPIC

// ---- Names and types -----------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos_profiles(DDS_DomainParticipantFactory *self,
                                                                                    DDS_StringSeq *profile_names,
                                                                                    const char *library_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_qos_profiles";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(profile_names, kSubmodule, METHOD_NAME, "profile_names")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // library_name is not tested above; the provider receives it as the caller gave it, null
    // included.
    return withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {
        // Loaded is tested again inside the mutex, because a successful load step does not promise
        // documents at this point. Without them the result is OK and profile_names stays as the
        // caller passed it; it is not emptied here.
        return DDS_QosProvider_are_profiles_loaded(self->qosProvider)
                   ? DDS_QosProvider_get_qos_profiles(self->qosProvider, profile_names, library_name)
                   : DDS_RETCODE_OK;
    });
}

// WHAT names both the factory function and the provider function it calls. As with
// get_qos_profiles, a provider without documents gives OK and an untouched sequence, so a caller
// that reuses a sequence may still find its old content there.
#define DDS_FACTORY_LIBRARY_NAMES(WHAT)                                                                               \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_##WHAT(DDS_DomainParticipantFactory *self, \
                                                                                  DDS_StringSeq *library_names) {     \
        static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_" #WHAT;                             \
        if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||                                         \
            DDS_Argument_isMissingI(library_names, kSubmodule, METHOD_NAME, "library_names")) {                       \
            return DDS_RETCODE_BAD_PARAMETER;                                                                         \
        }                                                                                                             \
        return withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {                                                  \
            return DDS_QosProvider_are_profiles_loaded(self->qosProvider)                                             \
                       ? DDS_QosProvider_get_##WHAT(self->qosProvider, library_names)                                 \
                       : DDS_RETCODE_OK;                                                                              \
        });                                                                                                           \
    }
DDS_FACTORY_LIBRARY_NAMES(qos_profile_libraries)
DDS_FACTORY_LIBRARY_NAMES(type_libraries)
#undef DDS_FACTORY_LIBRARY_NAMES

extern "C" DDS_C_API DDS_TypeCode *DDS_DomainParticipantFactory_get_typecode_from_type_library(
    DDS_DomainParticipantFactory *self, const char *library_name, const char *type_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_typecode_from_type_library";
    // A missing argument is logged and answered with null, as this function has no return code to
    // give. library_name is left for the provider to judge.
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "type_name")) {
        return nullptr;
    }
    // Starts as null and is set from inside the lambda. If the load fails, the lambda does not run
    // and null is what the caller gets.
    DDS_TypeCode *result = nullptr;
    // The return code is dropped on purpose of the signature: failure and an unknown type both
    // reach the caller as null, and the log tells a failed load apart.
    withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {
        result = DDS_QosProvider_get_typecode_from_type_library(self->qosProvider, library_name, type_name);
        return DDS_RETCODE_OK;
    });
    return result;
}

// Finds a type by name without being told its library. It takes the first entry of the provider's
// type libraries: a named one is searched through the provider, a null one through the XML root.
// With the list {"A"} the lookup is in "A"; with {null} it is type_name directly under the root.
extern "C" DDS_C_API DDS_TypeCode *DDS_DomainParticipantFactory_get_typecode_from_config(
    DDS_DomainParticipantFactory *self, const char *type_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_typecode_from_config";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "type_name")) {
        return nullptr;
    }
    DDS_TypeCode *result = nullptr;
    withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {
        // Owned by this lambda. The branches below have no early return, so the finalize at the
        // end runs after a failed listing too; keep it so when adding a branch.
        DDS_StringSeq libraries = DDS_SEQUENCE_INITIALIZER;
        if (DDS_QosProvider_get_type_libraries(self->qosProvider, &libraries) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "get type libraries");
        } else if (DDS_StringSeq_get_length(&libraries) > 0) {
            // The first library is the unnamed types element when there is
            // one: its types are found from the root by their own names.
            const char *library = DDS_StringSeq_get(&libraries, 0);
            // A null name is kept away from the provider's library lookup and handled by the root
            // lookup that follows.
            result = library != nullptr
                         ? DDS_QosProvider_get_typecode_from_type_library(self->qosProvider, library, type_name)
                         : nullptr;
            if (library == nullptr) {
                // Both steps may come up empty, with no root or no object of that name, and result
                // then stays null.
                DDS_XMLObject *root = DDS_QosProvider_get_xml_root(self->qosProvider);
                DDS_XMLObject *type = root != nullptr ? DDS_XMLObject_lookup(root, type_name) : nullptr;
                result = type != nullptr ? DDS_XMLTypeCode_get_dds_typecode(type) : nullptr;
            }
        }
        DDS_StringSeq_finalize(&libraries);
        // OK even when nothing was found or the listing failed; the outcome travels in result.
        return DDS_RETCODE_OK;
    });
    return result;
}

// ---- Default names -------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipantFactory_set_default_library(DDS_DomainParticipantFactory *self, const char *library_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_default_library";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The load comes first, and if it fails the name is not set. library_name goes to the provider
    // unchecked, and its return code decides whether the name was accepted.
    return withLoadedProfilesUnderMutex(
        self, METHOD_NAME, [&] { return DDS_QosProvider_set_default_library(self->qosProvider, library_name); });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_profile(
    DDS_DomainParticipantFactory *self, const char *library_name, const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_default_profile";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // This sets the names in the provider and does not call refreshDefaults. The factory's default
    // participant QoS therefore stays as it is until a reload or an element change refreshes it;
    // to take it from a profile at once there is set_default_participant_qos_with_profile.
    return withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {
        return DDS_QosProvider_set_default_profile(self->qosProvider, library_name, profile_name);
    });
}

// Unlike the setters, these getters neither load documents nor enter the factory mutex; they
// report what the provider holds at that moment. The string is the provider's pointer, passed on
// without a copy, and null is also the answer to a missing self.
#define DDS_FACTORY_DEFAULT_NAME(WHAT)                                                                             \
    extern "C" DDS_C_API const char *DDS_DomainParticipantFactory_get_##WHAT(DDS_DomainParticipantFactory *self) { \
        return DDS_Argument_isMissingI(self, kSubmodule, "DDS_DomainParticipantFactory_get_" #WHAT, "self")        \
                   ? nullptr                                                                                       \
                   : DDS_QosProvider_get_##WHAT(self->qosProvider);                                                \
    }
DDS_FACTORY_DEFAULT_NAME(default_library)
DDS_FACTORY_DEFAULT_NAME(default_profile_library)
DDS_FACTORY_DEFAULT_NAME(default_profile)
#undef DDS_FACTORY_DEFAULT_NAME

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos_with_profile(
    DDS_DomainParticipantFactory *self, const char *library_name, const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_default_participant_qos_with_profile";
    // Created before the argument check and kept until the function returns, so the message about
    // a missing self, the load and the change itself all fall within this activity.
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", "DP");
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Lookup and change share one turn under the mutex, so the profile cannot be changed between
    // them by another operation that takes it.
    return withLoadedProfilesUnderMutex(self, METHOD_NAME, [&] {
        DDS_DomainParticipantQos qos;
        // The structure must be initialized before the provider fills it, and it needs the
        // matching finalize even if the lookup fails.
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_ReturnCode_t rc =
            DDS_QosProvider_get_participant_qos_from_profile(self->qosProvider, &qos, library_name, profile_name);
        // If the profile lookup fails, its code is returned as it is and the factory's default
        // participant QoS is left alone.
        if (rc == DDS_RETCODE_OK) {
            rc = DDS_DomainParticipantFactory_set_default_participant_qosI(self, &qos);
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "set default participant qos");
            }
        }
        // Single way out for both outcomes. The local QoS is released here, after the factory has
        // been given its values, so moving this above the set call would hand over finalized data.
        DDS_DomainParticipantQos_finalize(&qos);
        return rc;
    });
}

// ---- Elements at run time ------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_load_xml_element(DDS_DomainParticipantFactory *self,
                                                                                    const char **element_name,
                                                                                    const char *parent_path,
                                                                                    const char *xml_text) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_load_xml_element";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Goes straight to the mutex without loading the documents first, so the element is added to
    // whatever the provider holds now. The path, the text and element_name are passed on
    // unchecked.
    return DDS_DomainParticipantFactory_underMutexI(self, METHOD_NAME, [&] {
        const DDS_ReturnCode_t rc =
            DDS_QosProvider_load_xml_element(self->qosProvider, element_name, parent_path, xml_text);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "load xml element");
            return rc;
        }
        // The new element may supply or alter the default profile, so both defaults are taken
        // again. If that fails the caller gets the error, but nothing here takes the element out
        // again.
        return refreshDefaults(self, true, METHOD_NAME, "reset Domain Participant Qos",
                               "reset Domain Participant Factory Qos");
    });
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipantFactory_unload_xml_element(DDS_DomainParticipantFactory *self, const char *element_path) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_unload_xml_element";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // As with loading an element, no documents are loaded first: the path is looked up in what the
    // provider has at this moment.
    return DDS_DomainParticipantFactory_underMutexI(self, METHOD_NAME, [&] {
        const DDS_ReturnCode_t rc = DDS_QosProvider_unload_xml_element(self->qosProvider, element_path);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unload xml element");
            return rc;
        }
        // Removing an element can change what the default profile yields. If the provider then
        // gives no default participant QoS, refreshDefaults leaves the previous one in force; it
        // does not go back to built-in values.
        return refreshDefaults(self, true, METHOD_NAME, "reset Domain Participant Qos",
                               "reset Domain Participant Factory Qos");
    });
}

// Saving does not load documents either, so what is written is the provider's present content. The
// mutex is held throughout the provider call, which keeps loads, unloads and element changes made
// through this factory out while the element is written. dst and element_path are left to the
// provider.
#define DDS_FACTORY_SAVE(WHAT)                                                                                \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_##WHAT(                                \
        DDS_DomainParticipantFactory *self, OVXXMLSaveContext *dst, const char *element_path) {               \
        static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_" #WHAT;                         \
        if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {                                 \
            return DDS_RETCODE_BAD_PARAMETER;                                                                 \
        }                                                                                                     \
        return DDS_DomainParticipantFactory_underMutexI(                                                      \
            self, METHOD_NAME, [&] { return DDS_QosProvider_##WHAT(self->qosProvider, dst, element_path); }); \
    }
DDS_FACTORY_SAVE(save_xml_element)
DDS_FACTORY_SAVE(save_xml_element_children)
#undef DDS_FACTORY_SAVE
