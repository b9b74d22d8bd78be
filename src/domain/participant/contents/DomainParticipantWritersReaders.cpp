// Data writers and readers made directly on the participant: they live in
// its implicit publisher and subscriber, made on first need. Here are the
// forwarders to those groups, the lookup of a writer or reader by its full
// name ("group::endpoint", or a bare name for the implicit group), the
// participant's default writer and reader QoS, and the implicit groups'
// internal accessors.
//
// Both sides run one body over a side's traits. The forwarders add no lock
// of their own; the default QoS values are read and written under the
// participant's entity lock (DP_TABLE_EA), as the other defaults are.
#include <cstring>
#include <string>
#include <string_view>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockGuard.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_factory_plugin.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/participant/contents/ImplicitGroups.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/FlowController.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/infrastructure/entity/Entity.h"

using ddsparticipant::kSubmodule;

namespace {

// Compile-time traits for the writer side. The templates below reach every side-specific type,
// name and call through these static members, so a member added here for a template's use needs a
// twin of the same name in ReaderSide.
struct WriterSide {
    using Group = DDS_Publisher;
    using Endpoint = DDS_DataWriter;
    using Description = DDS_Topic;
    using Qos = DDS_DataWriterQos;
    using Listener = DDS_DataWriterListener;
    using Seq = DDS_DataWriterSeq;
    static constexpr const char *kCode = "DW";
    static constexpr const char *kGroup = "implicit publisher";
    static constexpr const char *kEndpoint = "datawriter";
    static constexpr const char *kFullNameArg = "datawriter_full_name";
    static constexpr const char *kParseFailure = "Parse data writer full name: ";
    static constexpr const char *kMalformed = "Malformed data writer full name: ";
    static constexpr const char *kTooManyNames =
        "Found more than two names in the data writer full name.\n"
        "Expected a maximum of two: <publisher_name>::<writer_name>";
    // Used as a marker by its address: setDefault compares pointers with it and never looks at the
    // contents.
    static constexpr const Qos *kDefault = &DDS_DATAWRITER_QOS_DEFAULT;
    // Gives the stored pointer itself by reference and takes no lock. Its one caller, implicitOf,
    // holds table_ea around the read.
    static Group *&implicit(DDS_DomainParticipant *p) { return p->contents.implicit_publisher; }
    // Unlike implicit(), which only reads the stored pointer, this goes through the public getter,
    // which makes the group when there is none. Paths that must not create a group use implicitOf
    // instead.
    static Group *getImplicit(DDS_DomainParticipant *p) { return DDS_DomainParticipant_get_implicit_publisher(p); }
    static Endpoint *create(Group *g, Description *d, const Qos *q, const Listener *l, DDS_StatusMask m) {
        return DDS_Publisher_create_datawriter(g, d, q, l, m);
    }
    static DDS_ReturnCode_t destroy(Group *g, Endpoint *e) { return DDS_Publisher_delete_datawriter(g, e); }
    static DDS_ReturnCode_t fromConfig(Group *g, Seq *s, const char *name) {
        return DDS_Publisher_create_datawriters_from_config(g, s, name);
    }
    static Group *lookupGroup(DDS_DomainParticipant *p, const char *name) {
        return DDS_DomainParticipant_lookup_publisher_by_name(p, name);
    }
    static Endpoint *lookup(Group *g, const char *name) { return DDS_Publisher_lookup_datawriter_by_name(g, name); }
    // Hands out the stored value by reference without locking, so callers pass its address to
    // copyUnderLock and leave the reading or writing of the contents to it.
    static Qos &defaults(DDS_DomainParticipant *p) { return p->contents.default_datawriter_qos; }
    static void initialize(Qos *q) { DDS_DataWriterQos_initialize(q); }
    static void finalize(Qos *q) { DDS_DataWriterQos_finalize(q); }
    static DDS_ReturnCode_t copy(Qos *out, const Qos *in) { return DDS_DataWriterQos_copy(out, in); }
    static DDS_ReturnCode_t libraryDefault(Qos *q) { return DDS_DataWriterQos_get_defaultI(q); }
    // Judges a QoS against this participant before setDefault stores it. Consistency comes first
    // and support second, so a QoS that fails both is reported as DDS_RETCODE_INCONSISTENT_POLICY,
    // and DDS_RETCODE_UNSUPPORTED means it was at least consistent. Each refusal is logged here
    // under the caller's method name.
    static DDS_ReturnCode_t check(DDS_DomainParticipant *p, const Qos *q, const char *method) {
        // The view built below keeps the address of this local, so it has to stay in scope until
        // the consistency check has returned.
        const DDS_FlowControllerLookupI lookup = DDS_DomainParticipant_get_flowcontroller_lookupI(p);
        DDS_DataWriterQosParticipantI view{};
        // Held in a named variable because the view takes a pointer from it. A temporary would be
        // gone at the end of its statement, before the check uses the pointer.
        const DDS_ParticipantQosSnapshot participantQos = DDS_ParticipantHead_qosI(p);
        view.qos = participantQos.get();
        view.flow_controllers = &lookup;
        // Both limits are constants set here; neither is taken from the participant's QoS.
        view.max_locators_per_channel = 16;
        view.max_unicast_locators = 16;
        if (!DDS_DataWriterQos_is_consistentI(q, &view, nullptr, nullptr)) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_INCONSISTENT_QOS, 0);
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
        if (!DDS_DataWriterQos_is_supportedI(q)) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "unsupported\n");
            return DDS_RETCODE_UNSUPPORTED;
        }
        return DDS_RETCODE_OK;
    }
};

// The reader-side twin of WriterSide, with the same member names so that the same templates fit.
// It differs in two ways: endpoints are made from a DDS_TopicDescription rather than a DDS_Topic,
// and check() has a single step.
struct ReaderSide {
    using Group = DDS_Subscriber;
    using Endpoint = DDS_DataReader;
    using Description = DDS_TopicDescription;
    using Qos = DDS_DataReaderQos;
    using Listener = DDS_DataReaderListener;
    using Seq = DDS_DataReaderSeq;
    static constexpr const char *kCode = "DR";
    static constexpr const char *kGroup = "implicit subscriber";
    static constexpr const char *kEndpoint = "datareader";
    static constexpr const char *kFullNameArg = "datareader_full_name";
    static constexpr const char *kParseFailure = "Parse data reader full name: ";
    static constexpr const char *kMalformed = "Malformed data reader full name: ";
    static constexpr const char *kTooManyNames =
        "Found more than two names in the data reader full name.\n"
        "Expected a maximum of two: <subscriber_name>::<reader_name>";
    static constexpr const Qos *kDefault = &DDS_DATAREADER_QOS_DEFAULT;
    static Group *&implicit(DDS_DomainParticipant *p) { return p->contents.implicit_subscriber; }
    static Group *getImplicit(DDS_DomainParticipant *p) { return DDS_DomainParticipant_get_implicit_subscriber(p); }
    static Endpoint *create(Group *g, Description *d, const Qos *q, const Listener *l, DDS_StatusMask m) {
        return DDS_Subscriber_create_datareader(g, d, q, l, m);
    }
    static DDS_ReturnCode_t destroy(Group *g, Endpoint *e) { return DDS_Subscriber_delete_datareader(g, e); }
    static DDS_ReturnCode_t fromConfig(Group *g, Seq *s, const char *name) {
        return DDS_Subscriber_create_datareaders_from_config(g, s, name);
    }
    static Group *lookupGroup(DDS_DomainParticipant *p, const char *name) {
        return DDS_DomainParticipant_lookup_subscriber_by_name(p, name);
    }
    static Endpoint *lookup(Group *g, const char *name) { return DDS_Subscriber_lookup_datareader_by_name(g, name); }
    static Qos &defaults(DDS_DomainParticipant *p) { return p->contents.default_datareader_qos; }
    static void initialize(Qos *q) { DDS_DataReaderQos_initialize(q); }
    static void finalize(Qos *q) { DDS_DataReaderQos_finalize(q); }
    static DDS_ReturnCode_t copy(Qos *out, const Qos *in) { return DDS_DataReaderQos_copy(out, in); }
    static DDS_ReturnCode_t libraryDefault(Qos *q) { return DDS_DataReaderQos_get_defaultI(q); }
    // Tests consistency with the participant's QoS only. There is no separate support test as on
    // the writer side, so this returns either DDS_RETCODE_OK or DDS_RETCODE_INCONSISTENT_POLICY.
    static DDS_ReturnCode_t check(DDS_DomainParticipant *p, const Qos *q, const char *method) {
        DDS_DataReaderQosCheckI check{};
        // Must outlive the consistency call, since check.participant points at what this snapshot
        // gives out.
        const DDS_ParticipantQosSnapshot participantQos = DDS_ParticipantHead_qosI(p);
        check.participant = participantQos.get();
        if (!DDS_DataReaderQos_is_consistentI(q, check)) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_INCONSISTENT_QOS, 0);
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
        return DDS_RETCODE_OK;
    }
};

// ---- Implicit groups ------------------------------------------------------------------------

// The pointer, read under the table area that guards its changes.
template <typename Side>
typename Side::Group *implicitOf(DDS_DomainParticipant *self, const char *method) {
    // The table lock is taken on behalf of a worker, so without one the pointer cannot be read.
    // Null from this function therefore has three meanings: no worker, lock not taken, or no
    // implicit group yet. Callers treat them alike.
    REDAWorker *worker = ddsparticipant::workerOf(self, method);
    if (worker == nullptr) {
        return nullptr;
    }
    // The guard covers the read of the pointer alone and ends with this function, so callers go on
    // to use the group, or to create one, without holding table_ea.
    REDALockGuard lock(worker, self->table_ea);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "tableEA");
        return nullptr;
    }
    return Side::implicit(self);
}

// Shared body of the internal accessors: it reads the stored pointer first and turns to the
// creating getter only if there is none and the caller asked for creation. With create false, a
// null result can simply mean that the group has not been made.
template <typename Side>
typename Side::Group *getImplicitI(DDS_DomainParticipant *self, bool *created, bool *needsEnable, bool create,
                                   const char *method) {
    // Both flags are cleared before anything can fail, so a caller that gets null still reads
    // defined values. Either pointer may be null when the caller has no interest in it.
    // needsEnable is not set again further down.
    for (bool *flag : {created, needsEnable}) {
        if (flag != nullptr) {
            *flag = false;
        }
    }
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return nullptr;
    }
    typename Side::Group *group = implicitOf<Side>(self, method);
    if (group != nullptr || !create) {
        return group;
    }
    // Reached only after implicitOf has let go of the table lock, so the getter does not run under
    // it.
    group = Side::getImplicit(self);
    // True means that the group came from the creating getter and not from the first read; a
    // failed creation leaves it false.
    if (created != nullptr) {
        *created = group != nullptr;
    }
    return group;
}

// ---- Forwarders -----------------------------------------------------------------------------

// The discovery category is added to the thread's log categories for the
// length of a creation.
struct DiscoveryCategory {
    // Fetched once, so the constructor and destructor work on the same context; it may be null,
    // and then both do nothing. It has to stay declared before saved, whose initializer reads it,
    // because members are initialized in order of declaration.
    OVXOsapiActivityContext *context = OVXOsapiContextSupport_getContext();
    std::uint32_t saved = context != nullptr ? context->categories : 0;
    DiscoveryCategory() {
        if (context != nullptr) {
            // Sets the lowest bit and keeps the others: saved categories of 6 become 7, while 7
            // stays 7.
            context->categories = saved | 1u;
        }
    }
    ~DiscoveryCategory() {
        if (context != nullptr) {
            // Writes the whole saved value back instead of clearing the bit, so a category that
            // was already on before the creation stays on. Other changes made to the categories in
            // between are undone as well.
            context->categories = saved;
        }
    }
    // A copy would restore the saved value a second time, at the end of its own scope, so copying
    // is ruled out.
    DiscoveryCategory(const DiscoveryCategory &) = delete;
    DiscoveryCategory &operator=(const DiscoveryCategory &) = delete;
};

// Makes an endpoint in the implicit group, creating that group first if needed. The description,
// QoS, listener and mask are handed on unexamined; judging them is left to the group's own create
// call.
template <typename Side>
typename Side::Endpoint *createEndpoint(DDS_DomainParticipant *self, typename Side::Description *description,
                                        const typename Side::Qos *qos, const typename Side::Listener *listener,
                                        DDS_StatusMask mask, const char *method) {
    typename Side::Group *group = Side::getImplicit(self);
    if (group == nullptr) {
        // A null participant gets no message from here, only the null result. The message is for a
        // real participant whose implicit group could not be had.
        if (self != nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, Side::kGroup);
        }
        return nullptr;
    }
    // Declared after the group has been fetched, so making the group itself does not run with the
    // added category. The activity below is destroyed first, and the categories are restored last,
    // after a failure has been logged.
    DiscoveryCategory category;
    OVXOsapiActivityGuard activity(0, "CREATE %s", Side::kCode);
    typename Side::Endpoint *endpoint = Side::create(group, description, qos, listener, mask);
    if (endpoint == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_CREATE_FAILURE_s, Side::kEndpoint);
    }
    return endpoint;
}

// Same start as createEndpoint, but it returns a code and does not raise the discovery category.
// Once there is a group, the group's own result is passed on unchanged and no further message is
// logged.
template <typename Side>
DDS_ReturnCode_t createFromConfig(DDS_DomainParticipant *self, typename Side::Seq *endpoints,
                                  const char *configurationName, const char *method) {
    typename Side::Group *group = Side::getImplicit(self);
    if (group == nullptr) {
        if (self != nullptr) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, Side::kGroup);
        }
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "CREATE %s", Side::kCode);
    return Side::fromConfig(group, endpoints, configurationName);
}

// Deleting through the participant never makes the implicit group: an
// endpoint can only be one of a group that exists.
template <typename Side>
DDS_ReturnCode_t deleteEndpoint(DDS_DomainParticipant *self, typename Side::Endpoint *endpoint, const char *method) {
    // Only the participant is checked here. The endpoint goes to the group's delete call as given,
    // and that call's result is returned, also for an endpoint that belongs to another group.
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s", Side::kCode);
    typename Side::Group *group = implicitOf<Side>(self, method);
    // Since implicitOf also gives null when the worker or the lock cannot be had, those cases end
    // in DDS_RETCODE_PRECONDITION_NOT_MET too, just like a participant that never had an implicit
    // group.
    if (group == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, Side::kGroup);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return Side::destroy(group, endpoint);
}

// Splits the name at its first "::" and asks the named group, or the implicit group for a bare
// name. Null covers a bad argument, a malformed name, an absent group and an absent endpoint; this
// function logs the malformed names but adds no message when a well-formed name finds nothing.
template <typename Side>
typename Side::Endpoint *lookupByFullName(DDS_DomainParticipant *self, const char *fullName, const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr ||
        DDS_Argument_isMissingI(fullName, kSubmodule, method, Side::kFullNameArg)) {
        return nullptr;
    }
    // Placed after the argument check because the activity text formats the name as a string,
    // which a null pointer would break.
    OVXOsapiActivityGuard activity(0, "LOOKUP %s %s", Side::kCode, fullName);
    try {
        const std::string_view name(fullName);
        // For "pub::w" split is 3, first is "pub" and second is "w", taken from position 5. For
        // the bare "w" split is npos, so first is the whole name and second is empty.
        const std::size_t split = name.find("::");
        const std::string_view first = name.substr(0, split);
        // A found separator takes two characters, so split + 2 is at most the length and substr
        // cannot throw: "pub::" has length 5 and gives an empty second from position 5.
        const std::string_view second = split == std::string_view::npos ? std::string_view{} : name.substr(split + 2);
        // Looks for another separator after the first one: "a::b::c" leaves "b::c" and is refused.
        // "a:::b" leaves ":b", which has none, so it passes as group "a" and endpoint ":b". This
        // test comes before the empty-part test, so "::a::b" is reported as having too many names.
        if (second.find("::") != std::string_view::npos) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, Side::kTooManyNames);
            return nullptr;
        }
        // Refuses "", "::w" and "pub::". The test on split is needed because second is also empty
        // for a bare name, which is valid.
        if (first.empty() || (split != std::string_view::npos && second.empty())) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_ss, Side::kMalformed, fullName);
            return nullptr;
        }
        if (split == std::string_view::npos) {
            // Reads the stored pointer instead of calling the getter, so looking up a name never
            // creates the implicit group. If there is none, it holds no endpoint to find.
            typename Side::Group *group = implicitOf<Side>(self, method);
            return group != nullptr ? Side::lookup(group, fullName) : nullptr;
        }
        // The view is not null-terminated where the group name ends; its data runs on into "::w".
        // The lookup takes a C string, so the part is copied out first.
        const std::string groupName(first);
        typename Side::Group *group = Side::lookupGroup(self, groupName.c_str());
        // The temporary string lives until the end of the full expression, so its c_str() stays
        // valid during the lookup call.
        return group != nullptr ? Side::lookup(group, std::string(second).c_str()) : nullptr;
    } catch (const std::bad_alloc &) {
        // The two std::string copies above can run out of memory. This turns that into a logged
        // null result, so std::bad_alloc does not pass out through the extern "C" functions that
        // call here.
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_ss, Side::kParseFailure, fullName);
        return nullptr;
    }
}

// ---- Default QoS ----------------------------------------------------------------------------

template <typename Side>
DDS_ReturnCode_t copyUnderLock(DDS_DomainParticipant *self, typename Side::Qos *out, const typename Side::Qos *in,
                               const char *method) {
    // Serves both directions: getDefault copies from the stored value and setDefault copies into
    // it, so neither meets the other's half-made copy. If the lock is not held, the function
    // returns before touching out.
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = Side::copy(out, in);
    return result;
}

// The participant's provider holds no profile, so the default is always
// the stored value, whatever the topic.
template <typename Side>
DDS_ReturnCode_t getDefault(DDS_DomainParticipant *self, typename Side::Qos *qos, const char *topic_name,
                            const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, method, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET_DEFAULT_QOS %s", Side::kCode);
    // The profile first, under the factory mutex alone; the stored value
    // after it, under the participant's lock.
    bool fromProfile = false;
    // There are three outcomes. If fromProfile is set, rc is the answer and the stored value is
    // not read. If it is unset but rc is an error, that error is returned with no fallback. Only
    // DDS_RETCODE_OK with the flag unset goes on to copy the stored value.
    const DDS_ReturnCode_t rc = ddsprofile::fromDefaultProfile(self, qos, topic_name, &fromProfile, method);
    return fromProfile || rc != DDS_RETCODE_OK ? rc : copyUnderLock<Side>(self, qos, &Side::defaults(self), method);
}

// Replaces the stored default in the order resolve, check, store, clear profile. Each step runs
// only if the one before it succeeded, and a failure before the store leaves the old default in
// place.
template <typename Side>
DDS_ReturnCode_t setDefault(DDS_DomainParticipant *self, const typename Side::Qos *qos, const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, method, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", Side::kCode);
    typename Side::Qos initial;
    // Done even when the caller brings its own QoS, so that the one finalize at the end is valid
    // on every path.
    Side::initialize(&initial);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Compares addresses, not values. Passing the library's default constant itself asks for the
    // library default, while a caller's copy of it is treated like any other QoS.
    if (qos == Side::kDefault) {
        result = Side::libraryDefault(&initial);
        // From here on qos may point at the local, so the local must not be finalized until the
        // copy into the participant is done.
        qos = &initial;
    }
    if (result == DDS_RETCODE_OK) {
        // Runs before the entity lock is taken, on the caller's QoS or the local one, so a refused
        // QoS never reaches the stored value.
        result = Side::check(self, qos, method);
    }
    if (result == DDS_RETCODE_OK) {
        result = copyUnderLock<Side>(self, &Side::defaults(self), qos, method);
        if (result == DDS_RETCODE_OK) {
            // getDefault asks the profile before the stored value, so a default profile left in
            // place could hide the value just set. If this step fails, its code is returned
            // although the new value has already been stored.
            result = DDS_DomainParticipant_clear_default_qos_profileI<typename Side::Qos>(self, method);
        }
    }
    Side::finalize(&initial);
    return result;
}

}  // namespace

// ---- Implicit groups ----------------------------------------------------------------------------

DDS_Publisher *DDS_DomainParticipant_get_implicit_publisherI(DDS_DomainParticipant *self, bool *created,
                                                             bool *needsEnable, bool createIfMissing) {
    // Both flags may be null. With createIfMissing false this is a plain read that never makes a
    // publisher.
    return getImplicitI<WriterSide>(self, created, needsEnable, createIfMissing,
                                    "DDS_DomainParticipant_get_implicit_publisherI");
}

DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriberI(DDS_DomainParticipant *self, bool *created,
                                                               bool *needsEnable, bool createIfMissing) {
    return getImplicitI<ReaderSide>(self, created, needsEnable, createIfMissing,
                                    "DDS_DomainParticipant_get_implicit_subscriberI");
}

// The null test on publisher is not just caution: with no implicit publisher yet, implicitOf gives
// null, and a null argument would compare equal and be taken for the implicit one. A failed read
// of the pointer also answers false. The const_cast is there because implicitOf takes a non-const
// participant.
bool DDS_DomainParticipant_is_implicit_publisherI(const DDS_DomainParticipant *self, const DDS_Publisher *publisher) {
    return self != nullptr && publisher != nullptr &&
           implicitOf<WriterSide>(const_cast<DDS_DomainParticipant *>(self),
                                  "DDS_DomainParticipant_is_implicit_publisherI") == publisher;
}

// Refuses a null subscriber for the same reason as the publisher test above: null would otherwise
// match a participant that has no implicit subscriber.
bool DDS_DomainParticipant_is_implicit_subscriberI(const DDS_DomainParticipant *self,
                                                   const DDS_Subscriber *subscriber) {
    return self != nullptr && subscriber != nullptr &&
           implicitOf<ReaderSide>(const_cast<DDS_DomainParticipant *>(self),
                                  "DDS_DomainParticipant_is_implicit_subscriberI") == subscriber;
}

// Only forgets the two groups and deletes neither, so their destruction is the business of other
// code. Once the pointers are null, bare-name lookups find nothing and deletes through the
// participant report a missing group. With a null participant or no worker, nothing changes.
void DDS_DomainParticipant_set_implicit_entities_nullI(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_implicit_entities_nullI";
    REDAWorker *worker = self != nullptr ? ddsparticipant::workerOf(self, METHOD_NAME) : nullptr;
    if (worker == nullptr) {
        return;
    }
    REDALockGuard lock(worker, self->table_ea);
    self->contents.implicit_publisher = nullptr;
    self->contents.implicit_subscriber = nullptr;
}

// ---- Writers and readers --------------------------------------------------------------------------

extern "C" DDS_C_API DDS_DataWriter *DDS_DomainParticipant_create_datawriter(DDS_DomainParticipant *self,
                                                                             DDS_Topic *topic,
                                                                             const DDS_DataWriterQos *qos,
                                                                             const DDS_DataWriterListener *listener,
                                                                             DDS_StatusMask mask) {
    return createEndpoint<WriterSide>(self, topic, qos, listener, mask, "DDS_DomainParticipant_create_datawriter");
}

// Takes any DDS_TopicDescription, where the writer counterpart asks for a DDS_Topic.
extern "C" DDS_C_API DDS_DataReader *DDS_DomainParticipant_create_datareader(DDS_DomainParticipant *self,
                                                                             DDS_TopicDescription *topic,
                                                                             const DDS_DataReaderQos *qos,
                                                                             const DDS_DataReaderListener *listener,
                                                                             DDS_StatusMask mask) {
    return createEndpoint<ReaderSide>(self, topic, qos, listener, mask, "DDS_DomainParticipant_create_datareader");
}

// Gives DDS_RETCODE_ERROR if the implicit publisher cannot be had; otherwise the result is that of
// the publisher's own call, which also receives the sequence and the configuration name unchecked.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_datawriters_from_config(
    DDS_DomainParticipant *self, DDS_DataWriterSeq *writers, const char *configuration_name) {
    return createFromConfig<WriterSide>(self, writers, configuration_name,
                                        "DDS_DomainParticipant_create_datawriters_from_config");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_create_datareaders_from_config(
    DDS_DomainParticipant *self, DDS_DataReaderSeq *readers, const char *configuration_name) {
    return createFromConfig<ReaderSide>(self, readers, configuration_name,
                                        "DDS_DomainParticipant_create_datareaders_from_config");
}

// Looks only to the implicit publisher, and returns DDS_RETCODE_PRECONDITION_NOT_MET when there is
// none, whatever writer is passed.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_datawriter(DDS_DomainParticipant *self,
                                                                              DDS_DataWriter *writer) {
    return deleteEndpoint<WriterSide>(self, writer, "DDS_DomainParticipant_delete_datawriter");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_datareader(DDS_DomainParticipant *self,
                                                                              DDS_DataReader *reader) {
    return deleteEndpoint<ReaderSide>(self, reader, "DDS_DomainParticipant_delete_datareader");
}

// "w" searches the implicit publisher only, not the other publishers of the participant; "pub::w"
// searches the publisher found under the name "pub".
extern "C" DDS_C_API DDS_DataWriter *DDS_DomainParticipant_lookup_datawriter_by_name(DDS_DomainParticipant *self,
                                                                                     const char *datawriter_full_name) {
    return lookupByFullName<WriterSide>(self, datawriter_full_name, "DDS_DomainParticipant_lookup_datawriter_by_name");
}

// The same name rules hold for readers: "r" means the implicit subscriber, "sub::r" the subscriber
// found as "sub".
extern "C" DDS_C_API DDS_DataReader *DDS_DomainParticipant_lookup_datareader_by_name(DDS_DomainParticipant *self,
                                                                                     const char *datareader_full_name) {
    return lookupByFullName<ReaderSide>(self, datareader_full_name, "DDS_DomainParticipant_lookup_datareader_by_name");
}

// ---- Default writer and reader QoS ------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                                       DDS_DataWriterQos *qos) {
    return getDefault<WriterSide>(self, qos, nullptr, "DDS_DomainParticipant_get_default_datawriter_qos");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(
    DDS_DomainParticipant *self, DDS_DataWriterQos *qos, const char *topic_name) {
    return getDefault<WriterSide>(self, qos, topic_name,
                                  "DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name");
}

// Pass the address of DDS_DATAWRITER_QOS_DEFAULT to go back to the library's default. A null qos
// is refused with DDS_RETCODE_BAD_PARAMETER and does not mean a reset.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                                       const DDS_DataWriterQos *qos) {
    return setDefault<WriterSide>(self, qos, "DDS_DomainParticipant_set_default_datawriter_qos");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos(DDS_DomainParticipant *self,
                                                                                       DDS_DataReaderQos *qos) {
    return getDefault<ReaderSide>(self, qos, nullptr, "DDS_DomainParticipant_get_default_datareader_qos");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(
    DDS_DomainParticipant *self, DDS_DataReaderQos *qos, const char *topic_name) {
    return getDefault<ReaderSide>(self, qos, topic_name,
                                  "DDS_DomainParticipant_get_default_datareader_qos_w_topic_name");
}

// As for writers, DDS_DATAREADER_QOS_DEFAULT passed by its own address brings back the library
// default, and an inconsistent QoS leaves the stored one as it was.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos(DDS_DomainParticipant *self,
                                                                                       const DDS_DataReaderQos *qos) {
    return setDefault<ReaderSide>(self, qos, "DDS_DomainParticipant_set_default_datareader_qos");
}
