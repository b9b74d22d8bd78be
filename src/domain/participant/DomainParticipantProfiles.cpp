// The participant's QoS profiles: its default library and profile names and
// every operation that takes its QoS from a named profile.
//
// Profiles come from the factory's QoS provider, which holds no XML
// document in this library: every lookup resolves the names as the
// operations document (a missing profile is the default profile, a missing
// library the default library), then finds no profile. The default names
// can only be cleared, since setting one needs the profile or library to
// exist. A name the participant does not set falls back on the factory's,
// which likewise has none. All of it runs under the factory's mutex, which
// guards the names.
#include <cstddef>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockGuard.h"
#include "dds_c/dds_c_domain_contents.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/topic/TopicImpl.h"

using ddsparticipant::kSubmodule;

namespace {

// Takes the factory's mutex for the length of a profile operation.
struct FactoryLock {
    REDALockGuard guard;
    explicit FactoryLock(DDS_DomainParticipantFactory *factory) : guard(factory->mutex) {}
    explicit FactoryLock(DDS_DomainParticipant *self) : FactoryLock(DDS_DomainParticipant_get_participant_factoryI(self)) {}
    bool held(const char *method) const {
        if (!guard.held()) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "DomainParticipantFactory");
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "lock factory");
        }
        return guard.held();
    }
};

// The default names a lookup falls back on.
struct DefaultNames {
    const char *library;
    const char *profile;
    const char *profileLibrary;
};

// Resolves the names and looks the profile up; the caller holds the
// factory's mutex, which guards the default names.
DDS_ReturnCode_t resolveAndLookUp(const char *library, const char *profile, const DefaultNames &defaults,
                                  const char *method) {
    if (profile == nullptr) {
        profile = defaults.profile;
        library = defaults.profileLibrary;
        if (profile == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_NOT_FOUND_s, "profile");
            return DDS_RETCODE_ERROR;
        }
    }
    if (library == nullptr) {
        library = defaults.library;
        if (library == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_NOT_FOUND_s, "library");
            return DDS_RETCODE_ERROR;
        }
    }
    DDSLog_exception(kSubmodule, method, DDS_LOG_PROFILE_NOT_FOUND_ss, library, profile);
    return DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t lookUp(DDS_DomainParticipant *self, const char *library, const char *profile, const char *method) {
    FactoryLock lock(self);
    if (!lock.held(method)) {
        return DDS_RETCODE_ERROR;
    }
    return resolveAndLookUp(library, profile,
                            {self->default_library, self->default_profile, self->default_profile_library}, method);
}

}  // namespace

DDS_ReturnCode_t DDS_DomainParticipant_lookup_profileI(DDS_DomainParticipant *self, const char *library_name,
                                                       const char *profile_name, const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return lookUp(self, library_name, profile_name, method);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_lookup_profileI(DDS_DomainParticipantFactory *factory,
                                                              const char *library_name, const char *profile_name,
                                                              const char *method) {
    FactoryLock lock(factory);
    if (!lock.held(method)) {
        return DDS_RETCODE_ERROR;
    }
    // The factory's provider holds no document, and so no default names.
    return resolveAndLookUp(library_name, profile_name, {nullptr, nullptr, nullptr}, method);
}

// ---- Default names ------------------------------------------------------------------------

extern "C" DDS_C_API const char *DDS_DomainParticipant_get_default_library(DDS_DomainParticipant *self) {
    return ddsparticipant::checkSelf(self, "DDS_DomainParticipant_get_default_library") != nullptr
               ? self->default_library
               : nullptr;
}

extern "C" DDS_C_API const char *DDS_DomainParticipant_get_default_profile_library(DDS_DomainParticipant *self) {
    return ddsparticipant::checkSelf(self, "DDS_DomainParticipant_get_default_profile_library") != nullptr
               ? self->default_profile_library
               : nullptr;
}

extern "C" DDS_C_API const char *DDS_DomainParticipant_get_default_profile(DDS_DomainParticipant *self) {
    return ddsparticipant::checkSelf(self, "DDS_DomainParticipant_get_default_profile") != nullptr
               ? self->default_profile
               : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_library(DDS_DomainParticipant *self,
                                                                               const char *library_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_library";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    FactoryLock lock(self);
    if (!lock.held(METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    if (library_name == nullptr) {
        OVXOsapiHeap_freeString(self->default_library);
        self->default_library = nullptr;
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);
    return DDS_RETCODE_ERROR;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_profile(DDS_DomainParticipant *self,
                                                                               const char *library_name,
                                                                               const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_profile";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (profile_name != nullptr) {
        return lookUp(self, library_name, profile_name, METHOD_NAME);
    }
    FactoryLock lock(self);
    if (!lock.held(METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    for (char **name : {&self->default_profile, &self->default_profile_library}) {
        OVXOsapiHeap_freeString(*name);
        *name = nullptr;
    }
    return DDS_RETCODE_OK;
}

// ---- Operations with a profile --------------------------------------------------------------

// Each finds no profile (logged) and so changes or creates nothing.
#define DDS_PARTICIPANT_SET_WITH_PROFILE(NAME, ACTIVITY, KIND)                                                      \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_##NAME##_with_profile(                              \
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name) {                         \
        OVXOsapiActivityGuard activity(0, ACTIVITY, KIND);                                                          \
        return DDS_DomainParticipant_lookup_profileI(self, library_name, profile_name,                              \
                                                     "DDS_DomainParticipant_" #NAME "_with_profile");                \
    }
DDS_PARTICIPANT_SET_WITH_PROFILE(set_default_publisher_qos, "SET_DEFAULT_QOS %s", "Pu")
DDS_PARTICIPANT_SET_WITH_PROFILE(set_default_subscriber_qos, "SET_DEFAULT_QOS %s", "Su")
DDS_PARTICIPANT_SET_WITH_PROFILE(set_default_topic_qos, "SET_DEFAULT_QOS %s", "Topic")
DDS_PARTICIPANT_SET_WITH_PROFILE(set_default_datawriter_qos, "SET_DEFAULT_QOS %s", "DW")
DDS_PARTICIPANT_SET_WITH_PROFILE(set_default_datareader_qos, "SET_DEFAULT_QOS %s", "DR")
DDS_PARTICIPANT_SET_WITH_PROFILE(set_qos, "SET QOS", nullptr)
#undef DDS_PARTICIPANT_SET_WITH_PROFILE

std::nullptr_t DDS_DomainParticipant_create_with_profileI(DDS_DomainParticipant *self, const char *library_name,
                                                          const char *profile_name, const char *kind,
                                                          const char *method) {
    OVXOsapiActivityGuard activity(0, "CREATE %s", kind);
    if (DDS_DomainParticipant_lookup_profileI(self, library_name, profile_name, method) != DDS_RETCODE_BAD_PARAMETER) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, kind);
    }
    return nullptr;
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_with_profile(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t, const char *library_name, const char *profile_name,
    const DDS_DomainParticipantListener *, DDS_StatusMask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_participant_with_profile";
    OVXOsapiActivityGuard activity(0, "CREATE %s", "DP");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_DomainParticipantFactory_lookup_profileI(self, library_name, profile_name, METHOD_NAME);
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "domain participant");
    return nullptr;
}

extern "C" DDS_C_API DDS_Publisher *DDS_DomainParticipant_create_publisher_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
    const DDS_PublisherListener *, DDS_StatusMask) {
    return DDS_DomainParticipant_create_with_profileI(self, library_name, profile_name, "Pu",
                             "DDS_DomainParticipant_create_publisher_with_profile");
}

extern "C" DDS_C_API DDS_Subscriber *DDS_DomainParticipant_create_subscriber_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
    const DDS_SubscriberListener *, DDS_StatusMask) {
    return DDS_DomainParticipant_create_with_profileI(self, library_name, profile_name, "Su",
                             "DDS_DomainParticipant_create_subscriber_with_profile");
}

extern "C" DDS_C_API DDS_Topic *DDS_DomainParticipant_create_topic_with_profile(
    DDS_DomainParticipant *self, const char *topic_name, const char *type_name, const char *library_name,
    const char *profile_name, const DDS_TopicListener *, DDS_StatusMask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_topic_with_profile";
    if (topic_name == nullptr || type_name == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         topic_name == nullptr ? "topic_name" : "type_name");
        return nullptr;
    }
    return DDS_DomainParticipant_create_with_profileI(self, library_name, profile_name, "Topic", METHOD_NAME);
}

extern "C" DDS_C_API DDS_DataWriter *DDS_DomainParticipant_create_datawriter_with_profile(
    DDS_DomainParticipant *self, DDS_Topic *topic, const char *library_name, const char *profile_name,
    const DDS_DataWriterListener *, DDS_StatusMask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_datawriter_with_profile";
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");
        return nullptr;
    }
    return DDS_DomainParticipant_create_with_profileI(self, library_name, profile_name, "DW", METHOD_NAME);
}

extern "C" DDS_C_API DDS_DataReader *DDS_DomainParticipant_create_datareader_with_profile(
    DDS_DomainParticipant *self, DDS_TopicDescription *topic, const char *library_name, const char *profile_name,
    const DDS_DataReaderListener *, DDS_StatusMask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_datareader_with_profile";
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");
        return nullptr;
    }
    return DDS_DomainParticipant_create_with_profileI(self, library_name, profile_name, "DR", METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_set_qos_with_profile(DDS_Topic *self, const char *library_name,
                                                                    const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_Topic_set_qos_with_profile";
    if (self == nullptr || !DDS_Topic_is_validI(self)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    return DDS_DomainParticipant_lookup_profileI(self->_description._participant, library_name, profile_name,
                                                 METHOD_NAME);
}
