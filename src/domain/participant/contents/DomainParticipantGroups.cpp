// The participant's publishers and subscribers as a whole: their
// enumeration into a sequence, the lookup by entity name, the count, the
// lock that keeps the set fixed, and the search of a group or endpoint by
// its instance handle.
//
// Both kinds are listed by the participant (newest first) under its entity
// lock (DP_TABLE_EA) once their core group exists; their endpoints are
// listed by the group under the group's own lock, which comes after the
// participant's.
#include <cstring>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockGuard.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/runtime/SequenceFill.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/infrastructure/entity/Entity.h"

using ddsparticipant::kSubmodule;

// Lists, finds and counts a participant's publishers and subscribers, and locks the set of them.
// Two kind structures give publishers and subscribers the same static interface, so enumeration
// and lookup by name are written once as templates and the exported functions merely pick a kind.
// Lookup by name runs on top of enumeration, whereas the search by handle walks the participant's
// lists directly and goes down into the endpoints of a group. The lists are read under the
// participant's lock, and a group's own lock is taken after it.
DDS_SEQUENCE_DEFINE(DDS_SubscriberSeq, DDS_Subscriber *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

namespace {

// What the enumeration and the lookup by name need of a group kind.
struct PublisherKind {
    using Group = DDS_Publisher;
    using Seq = DDS_PublisherSeq;
    using Qos = DDS_PublisherQos;
    // The k... constants supply the texts for logs and activities, so the shared templates report
    // under the name of the exported function that was called.
    static constexpr const char *kGet = "DDS_DomainParticipant_get_publishers";
    static constexpr const char *kLookup = "DDS_DomainParticipant_lookup_publisher_by_name";
    static constexpr const char *kSeqName = "publishers";
    static constexpr const char *kNameArg = "publisher_name";
    static constexpr const char *kActivity = "GET PUBS";
    static constexpr const char *kLookupCode = "Pu";
    static constexpr const char *kListName = "Publishers";
    static constexpr const char *kQosName = "PublisherQos";
    // Head of the participant's list. The caller must hold the participant's lock while it follows
    // the links.
    static Group *first(const DDS_DomainParticipant *p) { return p->contents.publisher_list; }
    static Group *next(const Group *g) { return g->_next; }
    // The return type is left to the compiler because it comes from the macro that builds the
    // operations for this sequence type.
    static auto fillOps() { return DDS_SEQUENCE_FILL_OPS(DDS_PublisherSeq); }
    static DDS_Long length(const Seq *s) { return DDS_PublisherSeq_get_length(s); }
    static DDS_Boolean setLength(Seq *s, DDS_Long n) { return DDS_PublisherSeq_set_length(s, n); }
    // Returns the address of the slot, so the caller dereferences once to get the group.
    static Group **at(Seq *s, DDS_Long i) { return DDS_PublisherSeq_get_reference(s, i); }
    // Overloaded for the sequence and the QoS, so the templates use one name and the argument type
    // decides.
    static void initialize(Seq *s) { DDS_PublisherSeq_initialize(s); }
    static void finalize(Seq *s) { DDS_PublisherSeq_finalize(s); }
    static void initialize(Qos *q) { DDS_PublisherQos_initialize(q); }
    static void finalize(Qos *q) { DDS_PublisherQos_finalize(q); }
    static DDS_ReturnCode_t getQos(Group *g, Qos *q) { return DDS_Publisher_get_qos(g, q); }
    static const char *nameOf(const Qos &q) { return q.publisher_name.name; }
    // Goes through the exported function, with its own argument and legality checks, rather than
    // straight to the list.
    static DDS_ReturnCode_t list(DDS_DomainParticipant *p, Seq *s) {
        return DDS_DomainParticipant_get_publishers(p, s);
    }
};

// Must offer the same member names as PublisherKind, because the templates refer to them by name;
// one missing that a template uses stops the build.
struct SubscriberKind {
    using Group = DDS_Subscriber;
    using Seq = DDS_SubscriberSeq;
    using Qos = DDS_SubscriberQos;
    static constexpr const char *kGet = "DDS_DomainParticipant_get_subscribers";
    static constexpr const char *kLookup = "DDS_DomainParticipant_lookup_subscriber_by_name";
    static constexpr const char *kSeqName = "subscribers";
    static constexpr const char *kNameArg = "subscriber_name";
    static constexpr const char *kActivity = "GET SUBS";
    static constexpr const char *kLookupCode = "Su";
    static constexpr const char *kListName = "Subscribers";
    static constexpr const char *kQosName = "SubscriberQos";
    static Group *first(const DDS_DomainParticipant *p) { return p->contents.subscribers; }
    static Group *next(const Group *g) { return g->_next; }
    static auto fillOps() { return DDS_SEQUENCE_FILL_OPS(DDS_SubscriberSeq); }
    static DDS_Long length(const Seq *s) { return DDS_SubscriberSeq_get_length(s); }
    static DDS_Boolean setLength(Seq *s, DDS_Long n) { return DDS_SubscriberSeq_set_length(s, n); }
    static Group **at(Seq *s, DDS_Long i) { return DDS_SubscriberSeq_get_reference(s, i); }
    static void initialize(Seq *s) { DDS_SubscriberSeq_initialize(s); }
    static void finalize(Seq *s) { DDS_SubscriberSeq_finalize(s); }
    static void initialize(Qos *q) { DDS_SubscriberQos_initialize(q); }
    static void finalize(Qos *q) { DDS_SubscriberQos_finalize(q); }
    static DDS_ReturnCode_t getQos(Group *g, Qos *q) { return DDS_Subscriber_get_qos(g, q); }
    static const char *nameOf(const Qos &q) { return q.subscriber_name.name; }
    static DDS_ReturnCode_t list(DDS_DomainParticipant *p, Seq *s) {
        return DDS_DomainParticipant_get_subscribers(p, s);
    }
};

// Fills the sequence under the participant's entity lock, which keeps the
// set of groups fixed meanwhile. What was stored before a failure stays.
template <typename Kind>
DDS_ReturnCode_t fill(DDS_DomainParticipant *self, typename Kind::Seq *seq, REDAWorker *worker) {
    // Held until return, so the walk and the filling of the sequence see the same set of groups.
    REDALockGuard lock(worker, self->table_ea);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, Kind::kGet, DDS_LOG_GET_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    try {
        // The list is copied to a vector because the shared fill routine takes its elements from
        // one; the order, newest first, is kept.
        std::vector<typename Kind::Group *> groups;
        for (typename Kind::Group *g = Kind::first(self); g != nullptr; g = Kind::next(g)) {
            groups.push_back(g);
        }
        return DDS_Sequence_fillI(seq, Kind::fillOps(), groups, kSubmodule, "length inconsistent with max_length",
                                  Kind::kGet);
    } catch (const std::bad_alloc &) {
        // Caught here so that a C++ exception does not pass through the exported C function.
        DDSLog_exception(kSubmodule, Kind::kGet, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "group list");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
}

// Makes the checks in a fixed order: arguments, worker, service, legality. The lock is taken last,
// inside fill, so a call that fails a check has neither locked anything nor touched the sequence.
template <typename Kind>
DDS_ReturnCode_t getGroups(DDS_DomainParticipant *self, typename Kind::Seq *seq) {
    // The second test runs only for a valid participant, so one bad argument is reported per call.
    if (ddsparticipant::checkSelf(self, Kind::kGet) == nullptr ||
        DDS_Argument_isMissingI(seq, kSubmodule, Kind::kGet, Kind::kSeqName)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, Kind::kGet);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, Kind::kActivity);
    if (self->ps_service == nullptr) {
        DDSLog_exception(kSubmodule, Kind::kGet, DDS_LOG_GET_FAILURE_s, "service");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, Kind::kGet, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return fill<Kind>(self, seq, worker);
}

// Lists the groups, then compares the name in the QoS of one after another. NULL stands for an
// error as well as for no match; the log tells them apart.
template <typename Kind>
typename Kind::Group *lookupByName(DDS_DomainParticipant *self, const char *name) {
    if (ddsparticipant::checkSelf(self, Kind::kLookup) == nullptr ||
        DDS_Argument_isMissingI(name, kSubmodule, Kind::kLookup, Kind::kNameArg)) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP %s %s", Kind::kLookupCode, name);
    // Held across listing and comparison so that no group leaves the set while its QoS is read.
    // The listing takes the participant's lock again, so the same worker enters it a second time.
    DDS_EntityLock locked(&self->entity);
    // Returns before the sequence and the QoS are initialised, so there is nothing to finalise on
    // this path.
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, Kind::kLookup, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return nullptr;
    }
    typename Kind::Seq groups;
    Kind::initialize(&groups);
    // One QoS structure serves the whole loop and is finalised once after it.
    typename Kind::Qos qos;
    Kind::initialize(&qos);
    typename Kind::Group *found = nullptr;
    if (Kind::list(self, &groups) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, Kind::kLookup, DDS_LOG_GET_FAILURE_s, Kind::kListName);
    } else {
        // Ends at the first match. As the list is newest first, the most recently made of several
        // groups with the same name is returned.
        for (DDS_Long i = 0; i < Kind::length(&groups) && found == nullptr; ++i) {
            typename Kind::Group *group = *Kind::at(&groups, i);
            if (Kind::getQos(group, &qos) != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, Kind::kLookup, DDS_LOG_GET_FAILURE_s, Kind::kQosName);
                // A QoS that cannot be read ends the search with NULL, even if a later group would
                // have matched.
                break;
            }
            const char *groupName = Kind::nameOf(qos);
            // A group without a name has a null pointer here and is passed over, as strcmp needs
            // two real strings.
            if (groupName != nullptr && std::strcmp(groupName, name) == 0) {
                found = group;
            }
        }
    }
    // Released by hand rather than by the destructor so that a failure can be logged. The group
    // found is still returned in that case.
    if (!locked.release()) {
        DDSLog_exception(kSubmodule, Kind::kLookup, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
    }
    Kind::finalize(&qos);
    Kind::finalize(&groups);
    return found;
}

// Asks the entity for its handle through its own function pointer, so one comparison serves
// groups, readers and writers alike.
bool sameHandle(DDS_Entity *entity, const DDS_InstanceHandle_t &handle) {
    const DDS_InstanceHandle_t own = entity->_get_instance_handle(entity);
    return DDS_InstanceHandle_equals(&own, &handle) != 0;
}

// The first of a group's endpoints with that handle, under the group's lock.
template <typename Group, typename Endpoint>
DDS_Entity *endpointWithHandle(Group *group, Endpoint *first, const DDS_InstanceHandle_t &handle) {
    // Taken while the caller holds the participant's lock. Code that needs both must keep that
    // order, participant first, or two threads could block each other.
    DDS_EntityLock locked(&group->_entity);
    // A group that cannot be locked counts as having no match, and the caller goes on with the
    // next group.
    if (!locked.held()) {
        return nullptr;
    }
    DDS_Entity *found = nullptr;
    for (Endpoint *e = first; e != nullptr && found == nullptr; e = e->_next) {
        if (sameHandle(&e->_entity, handle)) {
            found = &e->_entity;
        }
    }
    return found;
}

}  // namespace

// Searches subscribers with their readers first, then publishers with their writers. Within a
// group its own handle is compared before its endpoints, so the group's lock is taken only when
// the group itself does not match.
DDS_Entity *DDS_DomainParticipant_find_group_entityI(DDS_DomainParticipant *self, const DDS_InstanceHandle_t &handle) {
    DDS_EntityLock locked(&self->entity);
    // A failed lock gives NULL without a log entry, just like a handle that is not found.
    if (!locked.held()) {
        return nullptr;
    }
    DDS_Entity *found = nullptr;
    for (DDS_Subscriber *s = self->contents.subscribers; s != nullptr && found == nullptr; s = s->_next) {
        found = sameHandle(&s->_entity, handle) ? &s->_entity : endpointWithHandle(s, s->_readers, handle);
    }
    // Not entered when the subscriber side has already found the entity, since found is part of
    // the loop condition.
    for (DDS_Publisher *p = self->contents.publisher_list; p != nullptr && found == nullptr; p = p->_next) {
        found = sameHandle(&p->_entity, handle) ? &p->_entity : endpointWithHandle(p, p->_writers, handle);
    }
    return found;
}

// Also serves as the listing step of the lookup by name, through PublisherKind::list.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publishers(DDS_DomainParticipant *self,
                                                                           DDS_PublisherSeq *publishers) {
    return getGroups<PublisherKind>(self, publishers);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscribers(DDS_DomainParticipant *self,
                                                                            DDS_SubscriberSeq *subscribers) {
    return getGroups<SubscriberKind>(self, subscribers);
}

extern "C" DDS_C_API DDS_Publisher *DDS_DomainParticipant_lookup_publisher_by_name(DDS_DomainParticipant *self,
                                                                                   const char *publisher_name) {
    return lookupByName<PublisherKind>(self, publisher_name);
}

// The name compared is the one in the subscriber's QoS at the time of the call, not one recorded
// at creation.
extern "C" DDS_C_API DDS_Subscriber *DDS_DomainParticipant_lookup_subscriber_by_name(DDS_DomainParticipant *self,
                                                                                     const char *subscriber_name) {
    return lookupByName<SubscriberKind>(self, subscriber_name);
}

// Asks the core service for its group count instead of walking the participant's lists. An error
// also gives 0, so a caller cannot tell it from an empty participant except by the log.
extern "C" DDS_C_API DDS_Long DDS_DomainParticipant_get_user_group_countI(DDS_DomainParticipant *self,
                                                                          DDS_Long group_kind) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_user_group_countI";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return 0;
    }
    if (group_kind != DDS_PUBLISHER_GROUP_KIND && group_kind != DDS_SUBSCRIBER_GROUP_KIND) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "groupKind");
        return 0;
    }
    if (self->ps_service == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "service");
        return 0;
    }
    // The builtin groups are the participant's own, not the user's.
    const bool subscribers = group_kind == DDS_SUBSCRIBER_GROUP_KIND;
    // Both counts must be for the same kind. If the service has 5 reader groups and the builtin
    // service accounts for 2 of them, the result is 3.
    return (subscribers ? PRESPsService_getReaderGroupCount(self->ps_service)
                        : PRESPsService_getWriterGroupCount(self->ps_service)) -
           DDS_BuiltinService_getI()->groupCount(self, subscribers);
}

namespace {

// Shared by the lock and unlock functions, which differ in one call and in the name they log
// under. On a successful lock it returns with the area still held.
DDS_ReturnCode_t lockOrUnlockGroups(DDS_DomainParticipant *self, bool lock) {
    const char *method = lock ? "DDS_DomainParticipant_lock_all_groupsI" : "DDS_DomainParticipant_unlock_all_groupsI";
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->ps_service == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "service");
        return DDS_RETCODE_ERROR;
    }
    // An exclusive area is entered and left on behalf of a worker, so the unlock has to come from
    // the same worker as the lock.
    REDAWorker *worker = ddsparticipant::workerOf(self, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Groups are linked and unlinked under the participant's entity lock.
    const bool done = lock ? REDAWorker_enterExclusiveArea(worker, self->table_ea)
                           : REDAWorker_leaveExclusiveArea(worker, self->table_ea);
    if (!done) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, lock ? "lock" : "unlock");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// Must be paired with DDS_DomainParticipant_unlock_all_groupsI after a successful return. Until
// then, other workers cannot change the set of groups.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_lock_all_groupsI(DDS_DomainParticipant *self) {
    return lockOrUnlockGroups(self, true);
}

// Call it once for each successful lock; after a failed lock there is nothing to leave.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unlock_all_groupsI(DDS_DomainParticipant *self) {
    return lockOrUnlockGroups(self, false);
}

// Has no return code: with a bad argument *qos is left unwritten, so the caller should give it
// usable values beforehand.
extern "C" DDS_C_API void DDS_DomainParticipant_get_user_object_qosI(DDS_DomainParticipant *self,
                                                                     DDS_UserObjectQosPolicy *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_user_object_qosI";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return;
    }
    *qos = self->user_object_qos;
}
