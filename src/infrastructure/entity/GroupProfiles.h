// The QoS-profile operations a publisher and a subscriber share.
//
// Profiles come from the factory's QoS provider. A group's default names
// it does not set are its participant's (which fall back on the
// factory's). The QoS found is applied, or the endpoint created with it,
// once the factory's mutex is given back.
#pragma once

#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/entity/ParticipantHead.h"

// Generates the profile operations of a group type from one macro body, with a helper here for
// each step that depends on the topic's type or on the participant. A call first turns self into
// its participant, then fills a local QoS from the named profile and passes it to the ordinary
// create or set function; a guard finalizes that QoS on every return. The setters write the
// group's own names in self->_profile_names, and the getters answer those first, asking the
// participant only for a name that is NULL. The same names go into each profile lookup, so a
// default set earlier affects later calls that leave a name out.
inline const char *DDS_GroupProfiles_topic_nameI(DDS_Topic *topic) {
    // The C structs have no implicit conversion from a topic to its description, so the conversion
    // has to be a call. The create operation reaches this only after it has refused a NULL topic.
    // It uses the name for the profile lookup alone and never frees it, so the string stays the
    // topic's.
    return DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic));
}
// Overload for a TOPIC argument that is already a description, the type the DDS API takes when it
// creates a reader, while a writer takes a DDS_Topic. The macro writes the same call for both, and
// the static type of its topic parameter picks the function at compile time. Both overloads must
// therefore keep one name and one result type; without this one, the macro could not be expanded
// for an endpoint made on a description.
inline const char *DDS_GroupProfiles_topic_nameI(DDS_TopicDescription *topic) {
    return DDS_TopicDescription_get_name(topic);
}
// The participant's default names, which a group's unset names fall back on.
struct DDS_GroupProfileDefaults {
    // Stands alone: set_default_library writes the group's counterpart of this name and leaves the
    // profile pair as it was. After set_default_library("A") and set_default_profile("B", "P")
    // have both succeeded on a group, its default library is "A", its default profile "P" and its
    // default profile library "B".
    const char *library = nullptr;
    // Falls back separately from the library, since each getter tests only its own name. A group
    // that has set library "A" but no profile answers "A" for the library and the participant's
    // name for the profile, so the two answers can come from different owners.
    const char *profile = nullptr;
    // The library that the default profile is found in, which may differ from the default library
    // above. The setter passes this slot and the profile's slot in one call, so a change to how
    // one is stored has to keep the other in step.
    const char *profileLibrary = nullptr;
};
// Needs a participant that is not NULL, because it goes straight through the head's operations
// table; each getter tests p before it gets here. The call sits in the last branch of the getter's
// conditional, so it does not run when the group has a name of its own. All three names are
// fetched every time, though each getter keeps just one of them.
inline DDS_GroupProfileDefaults DDS_GroupProfiles_participant_defaultsI(DDS_DomainParticipant *p) {
    // The member initializers make all three names NULL before the call, so a name that the
    // operation does not write reads as NULL rather than as an indeterminate pointer. The getter
    // passes such a NULL on to its caller as the answer.
    DDS_GroupProfileDefaults names;
    // The table is used because only the participant's head is known here, not its own
    // declaration. The three out-parameters share one type, const char **, so the compiler would
    // accept them in a wrong order: they must stay library, profile, profile library, as the table
    // declares them.
    DDS_ParticipantHead_of(p)->ops->defaultNames(p, &names.library, &names.profile, &names.profileLibrary);
    // Returned by value, which copies three pointers and no text. Unlike DDS_GroupProfileNames,
    // this struct has no destructor and frees nothing: the strings belong to whoever supplied
    // them, and a caller that needs one beyond that owner's next change must make its own copy.
    return names;
}

// Takes the QoS of type QOS from the profile into a local value and hands
// it to APPLY (an expression of qos); FAILED is answered when the profile
// gives none. OWN: the group's own default names.
#define DDS_GROUP_PROFILE_WITH_QOS(P, OWN, QOS, LIBRARY, PROFILE, TOPIC_NAME, METHOD, FAILED, APPLY)        \
    QOS qos_;                                                                                               \
    QOS##_initialize(&qos_);                                                                                \
    struct QosGuard_ {                                                                                      \
        QOS *q;                                                                                             \
        ~QosGuard_() { QOS##_finalize(q); }                                                                 \
    } qosGuard_{&qos_};                                                                                     \
    if (DDS_DomainParticipant_get_qos_from_profileI(P, &qos_, LIBRARY, PROFILE, TOPIC_NAME, METHOD, OWN) != \
        DDS_RETCODE_OK) {                                                                                   \
        return FAILED;                                                                                      \
    }                                                                                                       \
    const QOS *qos = &qos_;                                                                                 \
    return APPLY;

// TYPE: DDS_Publisher or DDS_Subscriber with its QoS GROUP_QOS; ENDPOINT:
// datawriter or datareader, made as ENDPOINT_TYPE with ENDPOINT_QOS
// (activity kind KIND) on a TOPIC with a LISTENER; PARTICIPANT_OF(self,
// method): the group's participant, NULL (with "self" logged) when self is
// not a valid group.
#define DDS_GROUP_PROFILE_OPERATIONS(TYPE, GROUP_QOS, ENDPOINT, ENDPOINT_TYPE, ENDPOINT_QOS, TOPIC, LISTENER, KIND,   \
                                     PARTICIPANT_OF, SUBMODULE)                                                       \
    extern "C" DDS_C_API ENDPOINT_TYPE *TYPE##_create_##ENDPOINT##_with_profile(                                      \
        TYPE *self, TOPIC *topic, const char *library_name, const char *profile_name, const LISTENER *listener,       \
        DDS_StatusMask mask) {                                                                                        \
        static const char *const METHOD_NAME = #TYPE "_create_" #ENDPOINT "_with_profile";                            \
        OVXOsapiActivityGuard activity(0, "CREATE %s", KIND);                                                         \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, METHOD_NAME);                                                 \
        if (p == nullptr) {                                                                                           \
            return nullptr;                                                                                           \
        }                                                                                                             \
        if (topic == nullptr) {                                                                                       \
            DDSLog_exception(SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");                               \
            return nullptr;                                                                                           \
        }                                                                                                             \
        DDS_GROUP_PROFILE_WITH_QOS(                                                                                   \
            p, &self->_profile_names, ENDPOINT_QOS, library_name, profile_name, DDS_GroupProfiles_topic_nameI(topic), \
            METHOD_NAME, nullptr,                                                                                     \
            DDS_DomainParticipant_profile_resultI(TYPE##_create_##ENDPOINT(self, topic, qos, listener, mask), p,      \
                                                  &self->_profile_names, library_name, profile_name, METHOD_NAME))    \
    }                                                                                                                 \
    extern "C" DDS_C_API const char *TYPE##_get_default_library(TYPE *self) {                                         \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_get_default_library");                                \
        return p == nullptr                              ? nullptr                                                    \
               : self->_profile_names.library != nullptr ? self->_profile_names.library                               \
                                                         : DDS_GroupProfiles_participant_defaultsI(p).library;        \
    }                                                                                                                 \
    extern "C" DDS_C_API const char *TYPE##_get_default_profile(TYPE *self) {                                         \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_get_default_profile");                                \
        return p == nullptr                              ? nullptr                                                    \
               : self->_profile_names.profile != nullptr ? self->_profile_names.profile                               \
                                                         : DDS_GroupProfiles_participant_defaultsI(p).profile;        \
    }                                                                                                                 \
    extern "C" DDS_C_API const char *TYPE##_get_default_profile_library(TYPE *self) {                                 \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_get_default_profile_library");                        \
        return p == nullptr ? nullptr                                                                                 \
               : self->_profile_names.profileLibrary != nullptr                                                       \
                   ? self->_profile_names.profileLibrary                                                              \
                   : DDS_GroupProfiles_participant_defaultsI(p).profileLibrary;                                       \
    }                                                                                                                 \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_default_library(TYPE *self, const char *library_name) {          \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_set_default_library");                                \
        return p == nullptr ? DDS_RETCODE_BAD_PARAMETER                                                               \
                            : DDS_DomainParticipant_set_default_library_nameI(                                        \
                                  p, &self->_profile_names.library, library_name, #TYPE "_set_default_library");      \
    }                                                                                                                 \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_default_profile(TYPE *self, const char *library_name,            \
                                                                     const char *profile_name) {                      \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, #TYPE "_set_default_profile");                                \
        return p == nullptr ? DDS_RETCODE_BAD_PARAMETER                                                               \
                            : DDS_DomainParticipant_set_default_profile_namesI(                                       \
                                  p, &self->_profile_names.profileLibrary, &self->_profile_names.profile,             \
                                  library_name, profile_name, &self->_profile_names, #TYPE "_set_default_profile");   \
    }                                                                                                                 \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_default_##ENDPOINT##_qos_with_profile(                           \
        TYPE *self, const char *library_name, const char *profile_name) {                                             \
        static const char *const METHOD_NAME = #TYPE "_set_default_" #ENDPOINT "_qos_with_profile";                   \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, METHOD_NAME);                                                 \
        if (p == nullptr) {                                                                                           \
            return DDS_RETCODE_BAD_PARAMETER;                                                                         \
        }                                                                                                             \
        DDS_GROUP_PROFILE_WITH_QOS(p, &self->_profile_names, ENDPOINT_QOS, library_name, profile_name, nullptr,       \
                                   METHOD_NAME, DDS_RETCODE_ERROR, TYPE##_set_default_##ENDPOINT##_qos(self, qos))    \
    }                                                                                                                 \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_set_qos_with_profile(TYPE *self, const char *library_name,           \
                                                                      const char *profile_name) {                     \
        static const char *const METHOD_NAME = #TYPE "_set_qos_with_profile";                                         \
        DDS_DomainParticipant *p = PARTICIPANT_OF(self, METHOD_NAME);                                                 \
        if (p == nullptr) {                                                                                           \
            return DDS_RETCODE_BAD_PARAMETER;                                                                         \
        }                                                                                                             \
        OVXOsapiActivityGuard activity(0, "SET QOS");                                                                 \
        DDS_GROUP_PROFILE_WITH_QOS(p, &self->_profile_names, GROUP_QOS, library_name, profile_name, nullptr,          \
                                   METHOD_NAME, DDS_RETCODE_ERROR, TYPE##_set_qos(self, qos))                         \
    }
