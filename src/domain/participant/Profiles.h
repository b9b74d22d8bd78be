// A participant's default QoS library and profile, and the profile
// references its topic, writer and reader defaults may stand for.
//
// Lock: the factory's mutex, which also guards the documents the names
// resolve in (the QoS found is applied after it is given back).
#pragma once

#include "dds_c/dds_c_domain.h"
#include "src/infrastructure/entity/GroupProfileNames.h"

struct DDS_ProfileReference {
    char *library;
    char *profile;
};

struct DDS_ParticipantProfiles {
    char *default_library;
    char *default_profile_library;
    char *default_profile;
    DDS_ProfileReference default_topic_qos_profile;
    DDS_Long default_topic_qos_profile_set;
    DDS_ProfileReference default_datawriter_qos_profile;
    DDS_Boolean default_datawriter_qos_profile_set;
    DDS_Boolean default_datareader_qos_profile_set;
    DDS_ProfileReference default_datareader_qos_profile;
};

// The profile operations of the operations table (the documented forms,
// for every area, are in ParticipantHead.h).
namespace ddsprofile {
template <typename Qos>
DDS_ReturnCode_t fromProfile(DDS_DomainParticipant *self, Qos *qos, const char *library_name, const char *profile_name,
                             const char *topic_name, const char *method, const DDS_GroupProfileNames *own);
void logRefused(DDS_DomainParticipant *self, const DDS_GroupProfileNames *own, const char *library_name,
                const char *profile_name, const char *method);
template <typename Qos>
bool topicDefault(DDS_DomainParticipant *self, Qos *qos, const char *topic_name, const DDS_GroupProfileNames *own);
DDS_ReturnCode_t setDefaultLibraryName(DDS_DomainParticipant *self, char **slot, const char *library_name,
                                       const char *method);
DDS_ReturnCode_t setDefaultProfileNames(DDS_DomainParticipant *self, char **profileLibrarySlot, char **profileSlot,
                                        const char *library_name, const char *profile_name,
                                        const DDS_GroupProfileNames *own, const char *method);
template <typename Qos>
DDS_ReturnCode_t fromDefaultProfile(DDS_DomainParticipant *self, Qos *qos, const char *topic_name, bool *fromProfile,
                                    const char *method, DDS_GroupProfileNames *inherit = nullptr);
}  // namespace ddsprofile
// At creation: the factory's default profile becomes the participant's
// default: the group QoS as values, the topic, writer and reader QoS as a
// reference to the profile, resolved for each topic name.
bool DDS_DomainParticipant_apply_default_profileI(DDS_DomainParticipant *self);
// The stored default of kind Qos is in force again (under the factory mutex).
template <typename Qos>
DDS_ReturnCode_t DDS_DomainParticipant_clear_default_qos_profileI(DDS_DomainParticipant *self, const char *method);
