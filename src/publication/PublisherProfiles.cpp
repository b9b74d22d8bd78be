// The publisher's QoS profiles: its default library and profile names and
// the operations that take a QoS from a named profile.
//
// Profiles come from the participant's QoS provider, which holds no XML
// document in this library: a name can only be cleared (setting one needs
// its library or profile to exist), so the publisher's names are always the
// participant's, and every lookup resolves the names as documented and
// then finds no profile (logged, DDS_RETCODE_ERROR).
#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_domain_contents.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// The publisher's participant when self is a valid publisher; NULL with
// "self" logged otherwise.
DDS_DomainParticipant *participantOf(DDS_Publisher *self, const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return nullptr;
    }
    if (!DDS_Publisher_is_validI(self)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_entity._participant;
}

// Resolves and looks up a profile for method: never found.
DDS_ReturnCode_t lookUp(DDS_Publisher *self, const char *library, const char *profile, const char *method) {
    DDS_DomainParticipant *participant = participantOf(self, method);
    if (participant == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipant_lookup_profileI(participant, library, profile, method);
}

}  // namespace

extern "C" DDS_C_API const char *DDS_Publisher_get_default_library(DDS_Publisher *self) {
    DDS_DomainParticipant *p = participantOf(self, "DDS_Publisher_get_default_library");
    return p != nullptr ? DDS_DomainParticipant_get_default_library(p) : nullptr;
}

extern "C" DDS_C_API const char *DDS_Publisher_get_default_profile(DDS_Publisher *self) {
    DDS_DomainParticipant *p = participantOf(self, "DDS_Publisher_get_default_profile");
    return p != nullptr ? DDS_DomainParticipant_get_default_profile(p) : nullptr;
}

extern "C" DDS_C_API const char *DDS_Publisher_get_default_profile_library(DDS_Publisher *self) {
    DDS_DomainParticipant *p = participantOf(self, "DDS_Publisher_get_default_profile_library");
    return p != nullptr ? DDS_DomainParticipant_get_default_profile_library(p) : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_library(DDS_Publisher *self,
                                                                       const char *library_name) {
    static const char *const METHOD_NAME = "DDS_Publisher_set_default_library";
    if (participantOf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (library_name == nullptr) {
        return DDS_RETCODE_OK;  // nothing of the publisher's own to clear
    }
    DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);
    return DDS_RETCODE_ERROR;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_profile(DDS_Publisher *self,
                                                                       const char *library_name,
                                                                       const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_Publisher_set_default_profile";
    if (profile_name == nullptr) {
        return participantOf(self, METHOD_NAME) != nullptr ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
    }
    return lookUp(self, library_name, profile_name, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos_with_profile(
    DDS_Publisher *self, const char *library_name, const char *profile_name) {
    return lookUp(self, library_name, profile_name, "DDS_Publisher_set_default_datawriter_qos_with_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_qos_with_profile(DDS_Publisher *self,
                                                                        const char *library_name,
                                                                        const char *profile_name) {
    OVXOsapiActivityGuard activity(0, "SET QOS");
    return lookUp(self, library_name, profile_name, "DDS_Publisher_set_qos_with_profile");
}
