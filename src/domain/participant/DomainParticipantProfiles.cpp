// The participant's QoS profiles: its default library and profile names and
// every operation that takes its QoS from a named profile.
//
// Profiles come from the factory's QoS provider. Names a call leaves out
// are resolved as the operations document (a missing profile is the default
// profile in its own library, a missing library the default library); a
// name the participant does not set falls back on the factory's. The
// lookup runs under the factory's mutex, which guards the names and the
// documents; the QoS found is applied (or the entity created) after the
// mutex is given back, so that no entity work runs under it.
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_domain_profiles.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/topic/TopicImpl.h"

using ddsparticipant::kSubmodule;

namespace {

// The provider's getter of each kind, with a topic name where it takes one.
DDS_ReturnCode_t fromProvider(DDS_QosProvider *p, DDS_DomainParticipantQos *q, const char *l, const char *n,
                              const char *) {
    // The topic name parameter stays unnamed because this getter takes none. It is kept in the
    // signature so that templates can call fromProvider the same way for each kind and let the QoS
    // pointer type choose the overload.
    return DDS_QosProvider_get_participant_qos_from_profile(p, q, l, n);
}
DDS_ReturnCode_t fromProvider(DDS_QosProvider *p, DDS_PublisherQos *q, const char *l, const char *n, const char *) {
    return DDS_QosProvider_get_publisher_qos_from_profile(p, q, l, n);
}
DDS_ReturnCode_t fromProvider(DDS_QosProvider *p, DDS_SubscriberQos *q, const char *l, const char *n, const char *) {
    return DDS_QosProvider_get_subscriber_qos_from_profile(p, q, l, n);
}
// From here on the kinds depend on a topic name, so one profile may give different QoS for
// different topics. The name may be NULL, as when a caller has no topic at hand.
DDS_ReturnCode_t fromProvider(DDS_QosProvider *p, DDS_TopicQos *q, const char *l, const char *n, const char *t) {
    return DDS_QosProvider_get_topic_qos_from_profile(p, q, l, n, t);
}
DDS_ReturnCode_t fromProvider(DDS_QosProvider *p, DDS_DataWriterQos *q, const char *l, const char *n, const char *t) {
    return DDS_QosProvider_get_datawriter_qos_from_profile(p, q, l, n, t);
}
DDS_ReturnCode_t fromProvider(DDS_QosProvider *p, DDS_DataReaderQos *q, const char *l, const char *n, const char *t) {
    return DDS_QosProvider_get_datareader_qos_from_profile(p, q, l, n, t);
}

// The default names a lookup falls back on.
struct DefaultNames {
    // Used for a profile that was named without its library, and as a last resort when the default
    // profile has no library of its own.
    const char *library;
    const char *profile;
    // Belongs to profile above: the two are taken together when a call names no profile.
    const char *profileLibrary;
};

// A group's own names first, then the participant's (which fall back on
// the factory's).
DefaultNames defaultsOf(DDS_DomainParticipant *self, const DDS_GroupProfileNames *own) {
    // Each name is picked on its own, so a group that has set only its library still gets the
    // participant's profile. With own->library "A" and the other two NULL, the result is "A" plus
    // the participant's default profile and profile library.
    auto pick = [](const char *mine, const char *participant) { return mine != nullptr ? mine : participant; };
    return {
        pick(own != nullptr ? own->library : nullptr, DDS_DomainParticipant_get_default_library(self)),
        pick(own != nullptr ? own->profile : nullptr, DDS_DomainParticipant_get_default_profile(self)),
        pick(own != nullptr ? own->profileLibrary : nullptr, DDS_DomainParticipant_get_default_profile_library(self))};
}

// Resolves the names left out; false (logged) when there is none to take.
bool resolve(const char **library, const char **profile, const DefaultNames &defaults, const char *method) {
    // A missing profile replaces the library too, even one the caller gave, since the default
    // profile lives in its own library. With defaults library "L", profile "P" and profileLibrary
    // "Q", the call ("A", NULL) resolves to Q::P, and (NULL, "X") to L::X.
    if (*profile == nullptr) {
        *profile = defaults.profile;
        *library = defaults.profileLibrary;
        if (*profile == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_NOT_FOUND_s, "profile");
            return false;
        }
    }
    // This step also serves the default profile: if profileLibrary was NULL above, the library is
    // still missing here and the plain default library fills it, giving L::P. The order of the two
    // blocks matters for that reason.
    if (*library == nullptr) {
        *library = defaults.library;
        if (*library == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_NOT_FOUND_s, "library");
            return false;
        }
    }
    // From here both names are non-null, which the callers rely on when they pass them to the
    // provider and to the log.
    return true;
}

// Loads the documents and runs call under the factory's mutex.
template <typename Call>
DDS_ReturnCode_t withDocuments(DDS_DomainParticipantFactory *factory, const char *method, Call call) {
    // A failed load ends the operation before call runs, so call can take it that a load has
    // succeeded. The load comes before the names are resolved because the documents themselves may
    // mark the default profile.
    if (DDS_DomainParticipantFactory_load_profilesI(factory, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // The return code of call becomes the result, so call reports its own errors and logs them
    // itself.
    return DDS_DomainParticipantFactory_underMutexI(factory, method, call);
}

// Resolves the names left out and checks that the documents hold the
// profile, then runs call(provider, library, profile), all under the
// factory's mutex.
template <typename Call>
DDS_ReturnCode_t withProfile(DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
                             const DDS_GroupProfileNames *own, const char *method, Call call) {
    // self is used unchecked here: both callers, fromProfile and setDefaultWithProfile, run
    // checkSelf first.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    return withDocuments(factory, method, [&]() -> DDS_ReturnCode_t {
        // Resolving inside the mutex keeps the default name strings from being replaced, and so
        // freed, between reading them and using them. It changes this function's own copies of the
        // parameters, so the caller's pointers stay as they were, NULL included.
        if (!resolve(&library_name, &profile_name, defaultsOf(self, own), method)) {
            return DDS_RETCODE_ERROR;
        }
        // Checked before call so that a wrong name is logged with the library and profile that
        // were looked for, and so that call never receives a pair the documents do not hold.
        if (DDS_QosProvider_lookup_objectI(factory->qosProvider, library_name, profile_name) == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name, profile_name);
            return DDS_RETCODE_ERROR;
        }
        // call still runs under the mutex. It should do no more than read the QoS or replace
        // names; entity work belongs after withProfile has returned.
        return call(factory->qosProvider, library_name, profile_name);
    });
}

// A QoS value owned for the length of an operation.
template <typename Qos>
struct LocalQos;
// One specialization per QoS type, because the C API has a separate initialize and finalize
// function for each and the macro pastes their names from the type. The destructor finalizes on
// every way out of an operation. Copying is deleted because two copies would finalize the same
// members twice.
#define DDS_PARTICIPANT_LOCAL_QOS(QOS)                  \
    template <>                                         \
    struct LocalQos<QOS> {                              \
        QOS qos;                                        \
        LocalQos() { QOS##_initialize(&qos); }          \
        ~LocalQos() { QOS##_finalize(&qos); }           \
        LocalQos(const LocalQos &) = delete;            \
        LocalQos &operator=(const LocalQos &) = delete; \
    };
// The primary template is only declared, so using LocalQos with a QoS type that is not listed here
// fails to compile.
DDS_PARTICIPANT_LOCAL_QOS(DDS_DomainParticipantQos)
DDS_PARTICIPANT_LOCAL_QOS(DDS_PublisherQos)
DDS_PARTICIPANT_LOCAL_QOS(DDS_SubscriberQos)
DDS_PARTICIPANT_LOCAL_QOS(DDS_TopicQos)
DDS_PARTICIPANT_LOCAL_QOS(DDS_DataWriterQos)
DDS_PARTICIPANT_LOCAL_QOS(DDS_DataReaderQos)
#undef DDS_PARTICIPANT_LOCAL_QOS

// Names a participant keeps: set and cleared under the factory's mutex.
bool replaceName(char **slot, const char *value, const char *what, const char *method) {
    // The new string is made before the old one is freed. If the allocation fails the slot keeps
    // its old name, and value may point into the very string that is being replaced.
    char *copy = nullptr;
    // A NULL value skips the allocation and clears the slot, so clearing a name cannot fail.
    if (value != nullptr) {
        copy = OVXOsapiHeap_allocateString(std::strlen(value));
        if (copy == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, what);
            return false;
        }
        std::strcpy(copy, value);
    }
    // The slot owns its string, so any pointer handed out earlier from this slot ends here. That
    // is why names are read under the same mutex that guards this call.
    OVXOsapiHeap_freeString(*slot);
    *slot = copy;
    return true;
}

// Replaces a library and profile name pair. Both are copied first: either
// may be one of the strings replaced (an entity's own default names).
DDS_ReturnCode_t replaceNames(char **librarySlot, char **profileSlot, const char *library, const char *profile,
                              const char *method) {
    // Neither name may be NULL, as std::string cannot be built from a null pointer. Callers that
    // may lack a library pass an empty string instead.
    const std::string libraryCopy(library);
    const std::string profileCopy(profile);
    // The library goes first, and the profile is left alone if that fails. If the second copy
    // fails, the library is already the new one, so the pair no longer matches; referToProfile
    // lowers its flag in that case.
    return replaceName(librarySlot, libraryCopy.c_str(), "library name", method) &&
                   replaceName(profileSlot, profileCopy.c_str(), "profile name", method)
               ? DDS_RETCODE_OK
               : DDS_RETCODE_OUT_OF_RESOURCES;
}

// The participant's fields that tell where a default of kind Qos comes from.
template <typename Qos>
struct DefaultOrigin;
// The three specializations let the templates below handle topic, writer and reader defaults with
// one body. names and flag return references into the participant, so callers both read and write
// its fields through them.
template <>
struct DefaultOrigin<DDS_TopicQos> {
    // kCode labels the activity while a default is set; kWhat completes the log message when
    // reading the QoS fails.
    static constexpr const char *kCode = "Topic";
    static constexpr const char *kWhat = "topic qos from profile with topic name";
    static DDS_ProfileReference &names(DDS_DomainParticipant *p) { return p->profiles.default_topic_qos_profile; }
    // This flag is a DDS_Long while the writer's and reader's are DDS_Boolean. The templates
    // therefore use only 0 and 1 and never bind the reference to a fixed type.
    static DDS_Long &flag(DDS_DomainParticipant *p) { return p->profiles.default_topic_qos_profile_set; }
};
template <>
struct DefaultOrigin<DDS_DataWriterQos> {
    static constexpr const char *kCode = "DW";
    static constexpr const char *kWhat = "datawriter qos from profile with topic name";
    static DDS_ProfileReference &names(DDS_DomainParticipant *p) { return p->profiles.default_datawriter_qos_profile; }
    static DDS_Boolean &flag(DDS_DomainParticipant *p) { return p->profiles.default_datawriter_qos_profile_set; }
};
template <>
struct DefaultOrigin<DDS_DataReaderQos> {
    static constexpr const char *kCode = "DR";
    static constexpr const char *kWhat = "datareader qos from profile with topic name";
    static DDS_ProfileReference &names(DDS_DomainParticipant *p) { return p->profiles.default_datareader_qos_profile; }
    static DDS_Boolean &flag(DDS_DomainParticipant *p) { return p->profiles.default_datareader_qos_profile_set; }
};

// Under the factory mutex: the default of kind Qos refers to the profile.
template <typename Qos>
DDS_ReturnCode_t referToProfile(DDS_DomainParticipant *self, const char *library, const char *profile,
                                const char *method) {
    // Must be called under the mutex: fromDefaultProfile reads the flag and both names together
    // and must not see half of a change.
    DDS_ProfileReference &names = DefaultOrigin<Qos>::names(self);
    const DDS_ReturnCode_t rc = replaceNames(&names.library, &names.profile, library, profile, method);
    // The flag follows the outcome, and is lowered on failure because the stored pair may then mix
    // a new library with an old profile. While it is 0 the names are not read, whatever they hold.
    DefaultOrigin<Qos>::flag(self) = rc == DDS_RETCODE_OK ? 1 : 0;
    return rc;
}

}  // namespace

// qos must already be initialized; withProfileQos passes one held by a LocalQos. own carries a
// group's default names, or is NULL when just the participant's names and the factory's apply.
template <typename Qos>
DDS_ReturnCode_t ddsprofile::fromProfile(DDS_DomainParticipant *self, Qos *qos, const char *library_name,
                                         const char *profile_name, const char *topic_name, const char *method,
                                         const DDS_GroupProfileNames *own) {
    // Done first because everything after it reads through self: the factory, its mutex and the
    // default names.
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return withProfile(self, library_name, profile_name, own, method,
                       [&](DDS_QosProvider *provider, const char *library, const char *profile) {
                           // Runs under the factory's mutex, so the documents cannot be swapped
                           // while the QoS is read. topic_name has no effect for participant,
                           // publisher and subscriber QoS.
                           return fromProvider(provider, qos, library, profile, topic_name);
                       });
}

// Resolves the names again, by the same rules as the lookup, so that the message shows the profile
// really used rather than the NULL a caller may have passed. It logs and returns nothing, leaving
// the caller's result as it is.
void ddsprofile::logRefused(DDS_DomainParticipant *self, const DDS_GroupProfileNames *own, const char *library_name,
                            const char *profile_name, const char *method) {
    // When the names cannot be resolved, resolve has already logged why, and there is no profile
    // to name in a second message.
    if (self == nullptr || !resolve(&library_name, &profile_name, defaultsOf(self, own), method)) {
        return;
    }
    DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, "the QoS of profile '%s::%s' was not accepted\n",
                       library_name != nullptr ? library_name : "", profile_name);
}

// The template's body is in this source file, so other sources can link only against the kinds
// instantiated here. A new kind needs an overload of fromProvider as well as a line in this list.
template DDS_ReturnCode_t ddsprofile::fromProfile(DDS_DomainParticipant *, DDS_DomainParticipantQos *, const char *,
                                                  const char *, const char *, const char *,
                                                  const DDS_GroupProfileNames *);
template DDS_ReturnCode_t ddsprofile::fromProfile(DDS_DomainParticipant *, DDS_PublisherQos *, const char *,
                                                  const char *, const char *, const char *,
                                                  const DDS_GroupProfileNames *);
template DDS_ReturnCode_t ddsprofile::fromProfile(DDS_DomainParticipant *, DDS_SubscriberQos *, const char *,
                                                  const char *, const char *, const char *,
                                                  const DDS_GroupProfileNames *);
template DDS_ReturnCode_t ddsprofile::fromProfile(DDS_DomainParticipant *, DDS_TopicQos *, const char *, const char *,
                                                  const char *, const char *, const DDS_GroupProfileNames *);
template DDS_ReturnCode_t ddsprofile::fromProfile(DDS_DomainParticipant *, DDS_DataWriterQos *, const char *,
                                                  const char *, const char *, const char *,
                                                  const DDS_GroupProfileNames *);
template DDS_ReturnCode_t ddsprofile::fromProfile(DDS_DomainParticipant *, DDS_DataReaderQos *, const char *,
                                                  const char *, const char *, const char *,
                                                  const DDS_GroupProfileNames *);

// Answers true only when the provider filled qos for this topic name. False covers both having
// nothing to choose from and a failed lookup, so the caller cannot tell them apart and must have
// another QoS to use.
template <typename Qos>
bool ddsprofile::topicDefault(DDS_DomainParticipant *self, Qos *qos, const char *topic_name,
                              const DDS_GroupProfileNames *own) {
    // Settled before the mutex is touched: without a topic name or a group there is no choice to
    // make, and a group with endpointDefaultSet raised does not choose by topic name.
    if (self == nullptr || topic_name == nullptr || own == nullptr || own->endpointDefaultSet) {
        return false;
    }
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_topic_defaultI";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    // Only a group with a profile of its own (the one it was made with, or
    // its default profile), else the one its participant's default referred
    // to when it was made, chooses by topic name: the profile, NULL when
    // none is named. The names are read under the factory's mutex.
    auto named = [&](const char **library) {
        // The group's own profile wins over the inherited endpoint pair. With profile "P", no
        // profileLibrary and library "L", this gives L::P. With profile NULL, endpointProfile "E"
        // and endpointProfileLibrary "M", it gives M::E, and the library found on the line below
        // is dropped.
        const char *profile = own->profile;
        *library = own->profileLibrary != nullptr ? own->profileLibrary : defaultsOf(self, own).library;
        if (profile == nullptr) {
            profile = own->endpointProfile;
            *library = own->endpointProfileLibrary;
        }
        // A profile without a library cannot be looked up, so it counts as none named.
        return *library != nullptr ? profile : nullptr;
    };
    // Without a name there is nothing to choose: no document is read for
    // it (an endpoint made with default QoS parses no XML).
    bool anyNamed = false;
    // The return code is not needed: if the mutex cannot be had and the lambda does not run,
    // anyNamed stays false and the function answers false. Only the yes or no leaves the lambda,
    // not the strings, which could be replaced once the mutex is given back.
    DDS_DomainParticipantFactory_underMutexI(factory, METHOD_NAME, [&] {
        const char *library = nullptr;
        anyNamed = named(&library) != nullptr;
        return DDS_RETCODE_OK;
    });
    // The short circuit is what keeps withDocuments, and with it the load, from running when no
    // name was found.
    return anyNamed && withDocuments(factory, METHOD_NAME, [&]() -> DDS_ReturnCode_t {
                           const char *library = nullptr;
                           // The names are worked out a second time because the mutex was released
                           // since the first look. They may have been changed or cleared in
                           // between, hence the repeated NULL check.
                           const char *profile = named(&library);
                           if (profile == nullptr ||
                               DDS_QosProvider_lookup_objectI(factory->qosProvider, library, profile) == nullptr) {
                               // Unlike withProfile, a profile that the documents do not hold is
                               // not logged here. The code simply makes the comparison below
                               // false.
                               return DDS_RETCODE_NO_DATA;
                           }
                           return fromProvider(factory->qosProvider, qos, library, profile, topic_name);
                       }) == DDS_RETCODE_OK;
}

template bool ddsprofile::topicDefault(DDS_DomainParticipant *, DDS_DataWriterQos *, const char *,
                                       const DDS_GroupProfileNames *);
template bool ddsprofile::topicDefault(DDS_DomainParticipant *, DDS_DataReaderQos *, const char *,
                                       const DDS_GroupProfileNames *);

namespace {

// Takes the QoS of kind Qos from the profile, then hands it to apply
// (outside the factory's mutex); apply answers a return code or an entity.
template <typename Qos, typename Apply>
auto withProfileQos(DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
                    const char *topic_name, const char *method, Apply apply) -> decltype(apply(nullptr)) {
    // Lives until after apply has returned, then is finalized. apply may use the pointer it gets
    // during the call but must not keep it.
    LocalQos<Qos> local;
    const DDS_ReturnCode_t rc =
        ddsprofile::fromProfile(self, &local.qos, library_name, profile_name, topic_name, method, nullptr);
    // fromProfile has checked self and logged any naming error by now, so the failure is just
    // passed on in whatever form apply would answer.
    if (rc != DDS_RETCODE_OK) {
        // if constexpr is needed because the function has two possible result types: a return code
        // could not be made from nullptr, nor an entity pointer from rc. The branch not taken is
        // dropped at compile time. apply(nullptr) inside decltype is never run; it only gives the
        // type.
        if constexpr (std::is_same_v<decltype(apply(nullptr)), DDS_ReturnCode_t>) {
            return rc;
        } else {
            return nullptr;
        }
    }
    // By now the mutex has been released, so apply can create entities or set QoS. library_name
    // and profile_name are still as the caller gave them, possibly NULL, because fromProfile
    // resolved copies of its own.
    return DDS_DomainParticipant_profile_resultI(apply(&local.qos), self, nullptr, library_name, profile_name, method);
}

}  // namespace

// The profile's default QoS values become the participant's defaults when
// it is created: the provider's default profile, as the documents mark it
// or as the application set it on the factory.
bool DDS_DomainParticipant_apply_default_profileI(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_apply_default_profileI";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    // Having no provider means there is no default profile to apply, which counts as success.
    if (factory == nullptr || factory->qosProvider == nullptr) {
        return true;
    }
    const DDS_ReturnCode_t rc = DDS_DomainParticipantFactory_underMutexI(factory, METHOD_NAME, [&] {
        DDS_QosProvider *provider = factory->qosProvider;
        const char *library = DDS_QosProvider_get_default_profile_library(provider);
        const char *profile = DDS_QosProvider_get_default_profile(provider);
        // With no default profile, or with documents that are not loaded, the participant's
        // defaults stay untouched and creation goes on. Nothing is loaded here, so creating a
        // participant does not start parsing by this path.
        if (profile == nullptr || !DDS_QosProvider_are_profiles_loaded(provider)) {
            return DDS_RETCODE_OK;
        }
        // Shared by take and refer: after the first failure each later step does nothing, and that
        // first code is what gets returned.
        DDS_ReturnCode_t result = DDS_RETCODE_OK;
        auto take = [&](auto *target) {
            if (result == DDS_RETCODE_OK) {
                result = fromProvider(provider, target, library, profile, nullptr);
            }
        };
        // Until set otherwise, the default topic, writer and reader QoS are
        // the profile's for each topic name.
        auto refer = [&](auto *kind) {
            // kind is a null pointer that only carries the QoS type into the generic lambda. It is
            // never dereferenced; decltype turns it back into the template argument. An absent
            // library is passed as an empty string because replaceNames cannot take NULL.
            if (result == DDS_RETCODE_OK) {
                result = referToProfile<std::remove_pointer_t<decltype(kind)>>(self, library != nullptr ? library : "",
                                                                               profile, METHOD_NAME);
            }
        };
        // These three kinds depend on the topic name, which is not known yet, so names are stored
        // rather than values. fromDefaultProfile reads the QoS later, when an entity brings its
        // topic.
        refer(static_cast<DDS_TopicQos *>(nullptr));
        refer(static_cast<DDS_DataWriterQos *>(nullptr));
        refer(static_cast<DDS_DataReaderQos *>(nullptr));
        // Publisher and subscriber QoS do not depend on a topic, so their values can be read once
        // and kept in the participant.
        take(&self->contents.default_publisher_qos);
        take(&self->contents.default_subscriber_qos);
        return result;
    });
    // Logged after the mutex is released. The caller learns of the failure from the false returned
    // below.
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "default QoS from the default profile");
    }
    return rc == DDS_RETCODE_OK;
}

// ---- Default names ------------------------------------------------------------------------

// Each name the participant does not set is the factory's.
#define DDS_PARTICIPANT_DEFAULT_NAME(WHAT)                                                           \
    extern "C" DDS_C_API const char *DDS_DomainParticipant_get_##WHAT(DDS_DomainParticipant *self) { \
        if (ddsparticipant::checkSelf(self, "DDS_DomainParticipant_get_" #WHAT) == nullptr) {        \
            return nullptr;                                                                          \
        }                                                                                            \
        return self->profiles.WHAT != nullptr                                                        \
                   ? self->profiles.WHAT                                                             \
                   : DDS_QosProvider_get_##WHAT(DDS_DomainParticipantFactory_get_qos_providerI(      \
                         DDS_DomainParticipant_get_participant_factoryI(self)));                     \
    }
// The one argument names the function, the participant's field and the provider's getter, so this
// line defines DDS_DomainParticipant_get_default_library over profiles.default_library. The result
// points at the stored string, not at a copy: setting that name again frees it. defaultsOf calls
// all three getters under the factory's mutex for that reason.
DDS_PARTICIPANT_DEFAULT_NAME(default_library)
DDS_PARTICIPANT_DEFAULT_NAME(default_profile_library)
DDS_PARTICIPANT_DEFAULT_NAME(default_profile)
#undef DDS_PARTICIPANT_DEFAULT_NAME

DDS_ReturnCode_t ddsprofile::setDefaultLibraryName(DDS_DomainParticipant *self, char **slot, const char *library_name,
                                                   const char *method) {
    // self only leads to the factory and its mutex; slot says whose name is set, so a group can
    // use this for its own library name. The caller must have checked self.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    return withDocuments(factory, method, [&]() -> DDS_ReturnCode_t {
        // NULL clears the slot, after which the getters and defaultsOf fall back on the next
        // level. There is nothing to look up in that case.
        if (library_name != nullptr) {
            DDS_XMLObject *root = DDS_QosProvider_get_xml_root(factory->qosProvider);
            DDS_XMLObject *library = root != nullptr ? DDS_XMLObject_lookup(root, library_name) : nullptr;
            // The lookup finds an element by name whatever its kind, so the tag is checked as
            // well. An element with this name but another tag is refused, since no profile could
            // be resolved in it later.
            if (library == nullptr || std::strcmp(DDS_XMLObject_get_tag_name(library), "qos_library") != 0) {
                DDSLog_exception(kSubmodule, method, DDS_LOG_LIBRARY_NOT_FOUND_s, library_name);
                return DDS_RETCODE_ERROR;
            }
        }
        // The old name is freed only after the new one is copied, so running out of memory leaves
        // the earlier default in force.
        return replaceName(slot, library_name, "library name", method) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
    });
}

DDS_ReturnCode_t ddsprofile::setDefaultProfileNames(DDS_DomainParticipant *self, char **profileLibrarySlot,
                                                    char **profileSlot, const char *library_name,
                                                    const char *profile_name, const DDS_GroupProfileNames *own,
                                                    const char *method) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    return withDocuments(factory, method, [&]() -> DDS_ReturnCode_t {
        // A NULL profile clears both names and ignores library_name. This is why resolve is not
        // used here: it would put the current default in place of the NULL. Clearing allocates
        // nothing, so the results of replaceName need no check.
        if (profile_name == nullptr) {
            replaceName(profileSlot, nullptr, "profile name", method);
            replaceName(profileLibrarySlot, nullptr, "library name", method);
            return DDS_RETCODE_OK;
        }
        if (library_name == nullptr) {
            // Only the library can be left out when setting. It comes from the group's own library
            // if own has one, else from the participant's or the factory's, and the library found
            // is stored. A later change of the default library therefore does not move this
            // profile.
            library_name = defaultsOf(self, own).library;
            if (library_name == nullptr) {
                DDSLog_exception(kSubmodule, method, DDS_LOG_NOT_FOUND_s, "library");
                return DDS_RETCODE_ERROR;
            }
        }
        // Checked when the name is set, so that a mistyped name fails here and not when some later
        // entity relies on the default.
        if (DDS_QosProvider_lookup_objectI(factory->qosProvider, library_name, profile_name) == nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name, profile_name);
            return DDS_RETCODE_ERROR;
        }
        return replaceNames(profileLibrarySlot, profileSlot, library_name, profile_name, method);
    });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_library(DDS_DomainParticipant *self,
                                                                                const char *library_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_library";
    // Must come first, since the slot's address below is formed through self.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return ddsprofile::setDefaultLibraryName(self, &self->profiles.default_library, library_name, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_profile(DDS_DomainParticipant *self,
                                                                                const char *library_name,
                                                                                const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_profile";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // No group is involved, so own is NULL and a missing library is the participant's default
    // library or, failing that, the factory's.
    return ddsprofile::setDefaultProfileNames(self, &self->profiles.default_profile_library,
                                              &self->profiles.default_profile, library_name, profile_name, nullptr,
                                              METHOD_NAME);
}

// ---- Operations with a profile --------------------------------------------------------------

#define DDS_PARTICIPANT_SET_WITH_PROFILE(NAME, QOS, ACTIVITY, KIND)                                          \
    extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_##NAME##_with_profile(                       \
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name) {                   \
        OVXOsapiActivityGuard activity(0, ACTIVITY, KIND);                                                   \
        return withProfileQos<QOS>(self, library_name, profile_name, nullptr,                                \
                                   "DDS_DomainParticipant_" #NAME "_with_profile",                           \
                                   [&](const QOS *qos) { return DDS_DomainParticipant_##NAME(self, qos); }); \
    }
// Defines DDS_DomainParticipant_set_default_publisher_qos_with_profile, which reads the QoS into a
// LocalQos and hands it to the plain setter once the mutex is free. Values are stored here, so a
// later change to the documents does not reach this default. The check of self is made inside
// fromProfile.
DDS_PARTICIPANT_SET_WITH_PROFILE(set_default_publisher_qos, DDS_PublisherQos, "SET_DEFAULT_QOS %s", "Pu")
DDS_PARTICIPANT_SET_WITH_PROFILE(set_default_subscriber_qos, DDS_SubscriberQos, "SET_DEFAULT_QOS %s", "Su")
DDS_PARTICIPANT_SET_WITH_PROFILE(set_qos, DDS_DomainParticipantQos, "SET QOS", nullptr)
#undef DDS_PARTICIPANT_SET_WITH_PROFILE

namespace {

// The default keeps the profile's names, not its QoS: each entity takes
// the profile's QoS for its own topic name, as the documents hold it at the
// time.
template <typename Qos>
DDS_ReturnCode_t setDefaultWithProfile(DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
                                       const char *method) {
    // Checked here because withProfile does not do it, and the names and flag are written through
    // self.
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", DefaultOrigin<Qos>::kCode);
    // Resolved names are what gets stored. If the call leaves both out while the default is Q::P,
    // the topic default becomes Q::P and stays so even if the default profile is later set to
    // R::S. A profile that the documents lack is refused before the old reference is touched.
    return withProfile(self, library_name, profile_name, nullptr, method,
                       [&](DDS_QosProvider *, const char *library, const char *profile) {
                           // Runs under the mutex, so the flag and both names change as one for
                           // anybody who reads them through fromDefaultProfile.
                           return referToProfile<Qos>(self, library, profile, method);
                       });
}

// Copies a profile's names into a group's inherited pair.
DDS_ReturnCode_t inheritNames(DDS_GroupProfileNames *inherit, const DDS_ProfileReference &names, const char *method) {
    // The group gets copies, so it goes on using the profile that was the participant's default at
    // this moment even after that default is changed or cleared. topicDefault later reads this
    // pair when the group has no profile of its own. names.profile must not be NULL.
    return replaceNames(&inherit->endpointProfileLibrary, &inherit->endpointProfile,
                        names.library != nullptr ? names.library : "", names.profile, method);
}

}  // namespace

// The plain code behind the three wrappers is the same; the QoS type picks the participant's
// fields through DefaultOrigin.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name) {
    return setDefaultWithProfile<DDS_TopicQos>(self, library_name, profile_name,
                                               "DDS_DomainParticipant_set_default_topic_qos_with_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name) {
    return setDefaultWithProfile<DDS_DataWriterQos>(self, library_name, profile_name,
                                                    "DDS_DomainParticipant_set_default_datawriter_qos_with_profile");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name) {
    return setDefaultWithProfile<DDS_DataReaderQos>(self, library_name, profile_name,
                                                    "DDS_DomainParticipant_set_default_datareader_qos_with_profile");
}

// Reads the participant's default of kind Qos when that default refers to a profile. An OK result
// with *fromProfile false means that no profile is referred to and qos was not written, so the
// caller has to take the default from elsewhere. inherit may be NULL when no group is to remember
// the names.
template <typename Qos>
DDS_ReturnCode_t ddsprofile::fromDefaultProfile(DDS_DomainParticipant *self, Qos *qos, const char *topic_name,
                                                bool *fromProfile, const char *method, DDS_GroupProfileNames *inherit) {
    *fromProfile = false;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    // Without a factory there are neither documents nor a mutex, so this is reported as a default
    // that does not come from a profile.
    if (factory == nullptr) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t rc = DDS_DomainParticipantFactory_underMutexI(factory, method, [&]() -> DDS_ReturnCode_t {
        // The flag is read under the same mutex as the names, so that a default being set or
        // cleared at the same time is seen either wholly or not at all.
        if (DefaultOrigin<Qos>::flag(self) == 0) {
            return DDS_RETCODE_OK;
        }
        *fromProfile = true;
        // The documents may have been unloaded since the profile was set;
        // the factory's mutex is recursive, so they load under it.
        if (DDS_DomainParticipantFactory_load_profilesI(factory, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) !=
            DDS_RETCODE_OK) {
            // *fromProfile is already true here, so a failed load is reported as a failure of the
            // profile and not mistaken for a default that has none.
            DDSLog_exception(kSubmodule, method, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
            return DDS_RETCODE_ERROR;
        }
        const DDS_ProfileReference &names = DefaultOrigin<Qos>::names(self);
        // The names were resolved when the default was set, so nothing is left to fill in. The QoS
        // is read afresh on each call, for the topic of the entity at hand.
        const DDS_ReturnCode_t got = fromProvider(factory->qosProvider, qos, names.library, names.profile, topic_name);
        // The group inherits the names only once the QoS has been found, so a failed read leaves
        // its earlier pair alone. If copying the names fails, that error becomes the result even
        // though qos has been filled.
        return got == DDS_RETCODE_OK && inherit != nullptr ? inheritNames(inherit, names, method) : got;
    });
    // Adds which kind of default was being read to whatever was logged further down. Without a
    // profile in play this message would mislead, hence the first condition.
    if (*fromProfile && rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_GET_FAILURE_s, DefaultOrigin<Qos>::kWhat);
    }
    return rc;
}

// Only lowers the flag. The name strings stay allocated but unread, and the next referToProfile
// frees them when it replaces them.
template <typename Qos>
DDS_ReturnCode_t DDS_DomainParticipant_clear_default_qos_profileI(DDS_DomainParticipant *self, const char *method) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    // With no factory there is no mutex to take, so the flag is written directly.
    if (factory == nullptr) {
        DefaultOrigin<Qos>::flag(self) = 0;
        return DDS_RETCODE_OK;
    }
    return DDS_DomainParticipantFactory_underMutexI(factory, method, [&] {
        DefaultOrigin<Qos>::flag(self) = 0;
        return DDS_RETCODE_OK;
    });
}

#define DDS_PARTICIPANT_DEFAULT_ORIGIN(QOS)                                                                        \
    template DDS_ReturnCode_t ddsprofile::fromDefaultProfile(DDS_DomainParticipant *, QOS *, const char *, bool *, \
                                                             const char *, DDS_GroupProfileNames *);               \
    template DDS_ReturnCode_t DDS_DomainParticipant_clear_default_qos_profileI<QOS>(DDS_DomainParticipant *,       \
                                                                                    const char *);
// Limited to the kinds that have a DefaultOrigin; publisher and subscriber defaults are kept as
// values and have no flag to clear.
DDS_PARTICIPANT_DEFAULT_ORIGIN(DDS_TopicQos)
DDS_PARTICIPANT_DEFAULT_ORIGIN(DDS_DataWriterQos)
DDS_PARTICIPANT_DEFAULT_ORIGIN(DDS_DataReaderQos)
#undef DDS_PARTICIPANT_DEFAULT_ORIGIN

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_with_profile(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id, const char *library_name, const char *profile_name,
    const DDS_DomainParticipantListener *listener, DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_participant_with_profile";
    OVXOsapiActivityGuard activity(0, "CREATE %s", "DP");
    // Checked before the load, which would otherwise run on a NULL factory.
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    LocalQos<DDS_DomainParticipantQos> local;
    const DDS_ReturnCode_t rc = withDocuments(self, METHOD_NAME, [&]() -> DDS_ReturnCode_t {
        DDS_QosProvider *provider = self->qosProvider;
        // No participant exists yet, so the defaults come straight from the provider. The braces
        // fill DefaultNames by position: library, profile, profileLibrary. All three are strings,
        // so swapping two of them would still compile.
        if (!resolve(&library_name, &profile_name,
                     {DDS_QosProvider_get_default_library(provider), DDS_QosProvider_get_default_profile(provider),
                      DDS_QosProvider_get_default_profile_library(provider)},
                     METHOD_NAME)) {
            return DDS_RETCODE_ERROR;
        }
        return DDS_QosProvider_get_participant_qos_from_profile(provider, &local.qos, library_name, profile_name);
    });
    // local is finalized on this return too; the reason for the failure lies in the lambda or in
    // withDocuments.
    if (rc != DDS_RETCODE_OK) {
        return nullptr;
    }
    // Called after withDocuments has returned, so the participant is created without that hold on
    // the mutex. local outlives the call.
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(self, domain_id, &local.qos, listener, mask);
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "domain participant");
        DDSLog_paramString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME,
                           "the QoS of profile '%s::%s' was not accepted\n",
                           library_name != nullptr ? library_name : "", profile_name != nullptr ? profile_name : "");
    }
    return participant;
}

namespace {

// Passes the group through so that it can wrap the create call directly. The type of
// setDefaultProfile is tied to Group, so a publisher cannot be paired with the subscriber's
// setter.
template <typename Group>
Group *keepProfile(Group *group, const char *library, const char *profile,
                   DDS_ReturnCode_t (*setDefaultProfile)(Group *, const char *, const char *)) {
    // Nothing is kept if creation failed, or if the caller named no profile: the group then falls
    // back on the participant's default names anyway. A failure to keep the names is logged but
    // the group is still returned, since it already exists and the caller has to own it.
    if (group != nullptr && profile != nullptr && setDefaultProfile(group, library, profile) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_create_group_with_profile", OVX_LOG_ANY_FAILURE_s,
                         "keep the group's profile");
    }
    return group;
}

}  // namespace

extern "C" DDS_C_API DDS_Publisher *DDS_DomainParticipant_create_publisher_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
    const DDS_PublisherListener *listener, DDS_StatusMask mask) {
    OVXOsapiActivityGuard activity(0, "CREATE %s", "Pu");
    // The QoS lookup and the creation share one path: withProfileQos returns NULL without calling
    // the lambda if the profile cannot be read.
    return withProfileQos<DDS_PublisherQos>(
        self, library_name, profile_name, nullptr, "DDS_DomainParticipant_create_publisher_with_profile",
        [&](const DDS_PublisherQos *qos) {
            // The group keeps the profile it was made with: its writers made
            // with the default QoS take the profile's writer QoS for their
            // topic.
            return keepProfile(DDS_DomainParticipant_create_publisher(self, qos, listener, mask), library_name,
                               profile_name, DDS_Publisher_set_default_profile);
        });
}

extern "C" DDS_C_API DDS_Subscriber *DDS_DomainParticipant_create_subscriber_with_profile(
    DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
    const DDS_SubscriberListener *listener, DDS_StatusMask mask) {
    OVXOsapiActivityGuard activity(0, "CREATE %s", "Su");
    // Same path as for a publisher, with the subscriber's own setter keeping the profile for its
    // readers.
    return withProfileQos<DDS_SubscriberQos>(
        self, library_name, profile_name, nullptr, "DDS_DomainParticipant_create_subscriber_with_profile",
        [&](const DDS_SubscriberQos *qos) {
            return keepProfile(DDS_DomainParticipant_create_subscriber(self, qos, listener, mask), library_name,
                               profile_name, DDS_Subscriber_set_default_profile);
        });
}

extern "C" DDS_C_API DDS_Topic *DDS_DomainParticipant_create_topic_with_profile(
    DDS_DomainParticipant *self, const char *topic_name, const char *type_name, const char *library_name,
    const char *profile_name, const DDS_TopicListener *listener, DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_topic_with_profile";
    OVXOsapiActivityGuard activity(0, "CREATE %s", "Topic");
    // Both names are checked before any document is loaded. topic_name is needed early, to choose
    // the topic QoS, while type_name is first used at creation; testing it here spares a lookup
    // for a call that cannot succeed. If both are NULL, topic_name is the one reported.
    if (topic_name == nullptr || type_name == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         topic_name == nullptr ? "topic_name" : "type_name");
        return nullptr;
    }
    // topic_name serves twice: it selects the QoS within the profile, and then names the topic
    // that is created.
    return withProfileQos<DDS_TopicQos>(
        self, library_name, profile_name, topic_name, METHOD_NAME, [&](const DDS_TopicQos *qos) {
            return DDS_DomainParticipant_create_topic(self, topic_name, type_name, qos, listener, mask);
        });
}

extern "C" DDS_C_API DDS_DataWriter *DDS_DomainParticipant_create_datawriter_with_profile(
    DDS_DomainParticipant *self, DDS_Topic *topic, const char *library_name, const char *profile_name,
    const DDS_DataWriterListener *listener, DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_datawriter_with_profile";
    OVXOsapiActivityGuard activity(0, "CREATE %s", "DW");
    // Must precede the call below, which reads the topic's name while the arguments are still
    // being put together.
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");
        return nullptr;
    }
    // The writer QoS is chosen for this topic's name, so two writers made from the same profile on
    // different topics can get different QoS.
    return withProfileQos<DDS_DataWriterQos>(
        self, library_name, profile_name, DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)),
        METHOD_NAME, [&](const DDS_DataWriterQos *qos) {
            return DDS_DomainParticipant_create_datawriter(self, topic, qos, listener, mask);
        });
}

extern "C" DDS_C_API DDS_DataReader *DDS_DomainParticipant_create_datareader_with_profile(
    DDS_DomainParticipant *self, DDS_TopicDescription *topic, const char *library_name, const char *profile_name,
    const DDS_DataReaderListener *listener, DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_datareader_with_profile";
    OVXOsapiActivityGuard activity(0, "CREATE %s", "DR");
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic");
        return nullptr;
    }
    // A reader is made on a topic description, so the name is read without the conversion that the
    // writer needs. It chooses the reader QoS in the profile, as for the writer.
    return withProfileQos<DDS_DataReaderQos>(self, library_name, profile_name, DDS_TopicDescription_get_name(topic),
                                             METHOD_NAME, [&](const DDS_DataReaderQos *qos) {
                                                 return DDS_DomainParticipant_create_datareader(self, topic, qos,
                                                                                                listener, mask);
                                             });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Topic_set_qos_with_profile(DDS_Topic *self, const char *library_name,
                                                                     const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_Topic_set_qos_with_profile";
    // The validity test has to pass before the participant is read out of the topic further down.
    if (self == nullptr || !DDS_Topic_is_validI(self)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    // A topic has no default names of its own, so missing ones are resolved through the
    // participant it belongs to. The new QoS is set after the mutex is released, and its return
    // code is what the caller gets through withProfileQos.
    return withProfileQos<DDS_TopicQos>(self->_description._participant, library_name, profile_name,
                                        DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(self)), METHOD_NAME,
                                        [&](const DDS_TopicQos *qos) { return DDS_Topic_set_qos(self, qos); });
}
