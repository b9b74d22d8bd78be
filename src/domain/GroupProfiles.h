// The QoS-profile operations a publisher and a subscriber share.
//
// Profiles come from the participant's QoS provider, which holds no XML
// document in this library: a group's default names can only be cleared
// (setting one needs its library or profile to exist), so they are always
// its participant's, and every operation with a profile resolves the names
// through the participant's one lookup and then finds no profile (logged,
// DDS_RETCODE_ERROR; NULL for a creation).
#pragma once

#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_domain_contents.h"
#include "src/domain/DomainParticipantImpl.h"

// TYPE: DDS_Publisher or DDS_Subscriber; ENDPOINT: datawriter or
// datareader, made as ENDPOINT_TYPE (activity kind KIND) on a TOPIC with a
// LISTENER; PARTICIPANT_OF(self, method): the group's participant, NULL
// (with "self" logged) when self is not a valid group.
#define DDS_GROUP_PROFILE_OPERATIONS(TYPE, ENDPOINT, ENDPOINT_TYPE, TOPIC, LISTENER, KIND, PARTICIPANT_OF,         \
                                     SUBMODULE)                                                                    \
    extern "C" DDS_C_API ENDPOINT_TYPE *TYPE##_create_##ENDPOINT##_with_profile(                                   \
        TYPE *self, TOPIC *topic, const char *library_name, const char *profile_name, const LISTENER *,            \
        DDS_StatusMask) {                                                                                          \
        static const char *const METHOD_NAME = #TYPE "_create_" #ENDPOINT "_with_profile";                         \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, METHOD_NAME);                                              \
        if (p == nullptr) {                                                                                        \
            return nullptr;                                                                                        \
        }                                                                                                          \
        if (topic == nullptr) {                                                                                    \
            DDSLog_exception(SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");                            \
            return nullptr;                                                                                        \
        }                                                                                                          \
        return DDS_DomainParticipant_create_with_profileI(p, library_name, profile_name, KIND, METHOD_NAME);       \
    }                                                                                                              \
    extern "C" DDS_C_API const char *TYPE##_get_default_library(TYPE *self) {                                      \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_get_default_library");                             \
        return p != nullptr ? DDS_DomainParticipant_get_default_library(p) : nullptr;                              \
    }                                                                                                              \
    extern "C" DDS_C_API const char *TYPE##_get_default_profile(TYPE *self) {                                      \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_get_default_profile");                             \
        return p != nullptr ? DDS_DomainParticipant_get_default_profile(p) : nullptr;                              \
    }                                                                                                              \
    extern "C" DDS_C_API const char *TYPE##_get_default_profile_library(TYPE *self) {                              \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_get_default_profile_library");                     \
        return p != nullptr ? DDS_DomainParticipant_get_default_profile_library(p) : nullptr;                      \
    }                                                                                                              \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_default_library(TYPE *self, const char *library_name) {       \
        if (PARTICIPANT_OF(self, #TYPE "_set_default_library") == nullptr) {                                       \
            return DDS_RETCODE_BAD_PARAMETER;                                                                      \
        }                                                                                                          \
        if (library_name == nullptr) {                                                                             \
            return DDS_RETCODE_OK; /* nothing of the group's own to clear */                                       \
        }                                                                                                          \
        DDSLog_exception(SUBMODULE, #TYPE "_set_default_library", DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);      \
        return DDS_RETCODE_ERROR;                                                                                  \
    }                                                                                                              \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_default_profile(TYPE *self, const char *library_name,         \
                                                                     const char *profile_name) {                   \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_set_default_profile");                             \
        if (p == nullptr) {                                                                                        \
            return DDS_RETCODE_BAD_PARAMETER;                                                                      \
        }                                                                                                          \
        return profile_name == nullptr ? DDS_RETCODE_OK                                                            \
                                       : DDS_DomainParticipant_lookup_profileI(p, library_name, profile_name,      \
                                                                               #TYPE "_set_default_profile");      \
    }                                                                                                              \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_default_##ENDPOINT##_qos_with_profile(                        \
        TYPE *self, const char *library_name, const char *profile_name) {                                          \
        static const char *const METHOD_NAME = #TYPE "_set_default_" #ENDPOINT "_qos_with_profile";                \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, METHOD_NAME);                                              \
        return p != nullptr ? DDS_DomainParticipant_lookup_profileI(p, library_name, profile_name, METHOD_NAME)    \
                            : DDS_RETCODE_BAD_PARAMETER;                                                           \
    }                                                                                                              \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_qos_with_profile(TYPE *self, const char *library_name,        \
                                                                      const char *profile_name) {                  \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_set_qos_with_profile");                            \
        if (p == nullptr) {                                                                                        \
            return DDS_RETCODE_BAD_PARAMETER;                                                                      \
        }                                                                                                          \
        OVXOsapiActivityGuard activity(0, "SET QOS");                                                              \
        return DDS_DomainParticipant_lookup_profileI(p, library_name, profile_name, #TYPE "_set_qos_with_profile"); \
    }
