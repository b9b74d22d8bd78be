// The service's view of the other participants' endpoints: each endpoint's
// announcement, made when it goes on the domain bus, and the queries that
// read the announcements of the endpoints the bus holds.
//
// Locks: the bus's mutex is held while announcements are looked up and
// while an endpoint found there is read (which keeps it announced, and so
// alive); endpoint mutexes are taken under it, one at a time.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/osapi/Guid.h"
#include "core/pres/FailReason.h"
#include "core/pres/Property.h"
#include "core/pres/service/PsService.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/WireIds.h"

namespace {

using Record = PRESPsRemoteEndpointRecord;

// A GUID whose four parts are all zero stands for "no endpoint named": anyMatchedRelated takes any
// other value as a related endpoint that has been set.
bool isZero(const MIGRtpsGuid &g) { return g.hostId == 0 && g.appId == 0 && g.instanceId == 0 && g.objectId == 0; }

// An empty vector for a NULL buffer or a length of zero or less. The test comes first because a
// negative length would give the vector's constructor an end before its beginning.
std::vector<DDS_Octet> octets(const PRESSequenceOctet &s) {
    if (s.buffer == nullptr || s.length <= 0) {
        return {};
    }
    return std::vector<DDS_Octet>(s.buffer, s.buffer + s.length);
}

// With propagatedOnly, entries whose propagate flag is zero are left out: flags 1, 0, 1 give two
// pairs, in the list's order. A NULL name or value becomes an empty string, since std::string
// cannot be made from NULL. The strings are copies, so the record does not depend on the
// endpoint's QoS.
std::vector<std::pair<std::string, std::string>> pairs(const PRESSequenceProperty &list, bool propagatedOnly) {
    std::vector<std::pair<std::string, std::string>> out;
    for (DDS_Long i = 0; list.elements != nullptr && i < list.length; ++i) {
        const PRESProperty &p = list.elements[i];
        if (!propagatedOnly || p.propagate != 0) {
            out.emplace_back(p.name != nullptr ? p.name : "", p.value != nullptr ? p.value : "");
        }
    }
    return out;
}

// The endpoint's own locators when it has them (a negative count: none).
void assignLocators(std::vector<OVXNetioLocator> &to, const PRESLocatorList &from, bool own) {
    const std::span<const OVXNetioLocator> list = PRESLocatorList_span(from);
    // Without own the range is empty (begin to begin), which also clears locators that a refreshed
    // record copied from the one before it.
    to.assign(list.begin(), own ? list.end() : list.begin());
}

// The flags keep a name that is not set apart from one that is set but empty; both leave an empty
// string in the record.
void setName(Record &r, const PRESEntityNameQosPolicy &n) {
    r.hasName = n.name != nullptr;
    r.name = n.name != nullptr ? n.name : "";
    r.hasRoleName = n.role_name != nullptr;
    r.roleName = n.role_name != nullptr ? n.role_name : "";
}

// What both kinds share; qos is the endpoint's core QoS.
template <typename Qos>
void fillCommon(Record &r, const PRESPsEndpointBase &e, const Qos &qos) {
    // Runs for the first announcement and again for each refresh, so every field is assigned anew
    // and nothing is appended to what the record held.
    r.guid = e.guid;
    r.topicName = e.topicName;
    r.typeName = e.typeName;
    r.durability = qos.durability;
    // These two are pointers, and a query may hold the record longer than the endpoint's QoS
    // lives, so they are cleared instead of being carried along.
    r.durability.file_name = nullptr;
    r.durability.trace_file_name = nullptr;
    r.deadline = qos.deadline;
    r.latencyBudget = qos.latency_budget;
    r.liveliness = qos.liveliness;
    r.reliability = qos.reliability;
    r.ownership = qos.ownership;
    r.destinationOrder = qos.destination_order;
    r.representation = qos.representation;
    r.userData = octets(qos.user_data);
    // Properties go out only when marked for propagation, whereas data tags go out whatever their
    // flag says.
    r.properties = pairs(qos.property, true);
    r.dataTags = pairs(qos.data_tags, false);
    r.serviceKind = qos.service_kind;
    r.protocolVersion = MIG_RTPS_PROTOCOL_VERSION;
    r.vendorId = MIG_RTPS_VENDOR_ID;
    r.productVersion = PRES_PRODUCT_VERSION;
}

// Presentation, partitions and group data are copied under one hold of the group's mutex, so the
// record gets a consistent set of them. The callers hold no endpoint mutex here, which keeps this
// a leaf lock.
template <typename Group>
void fillGroup(Record &r, Group *group) {
    REDALeafLock lock(group->mutex);
    r.presentation = group->qos.presentation;
    r.partitions = group->partitions;
    r.groupData = group->groupData;
}

// May throw std::bad_alloc part way through, leaving the record half filled. Both callers catch
// it: recordAnnouncement drops the record, refreshAnnouncement drops only its fresh copy.
void fillWriter(Record &r, PRESPsWriter *w) {
    fillCommon(r, *w, w->qos);
    fillGroup(r, w->group);
    r.durabilityService = w->qos.durability_service;
    r.lifespan = w->qos.lifespan;
    r.ownershipStrength = w->qos.ownership_strength;
    r.virtualGuid = w->qos.protocol.virtual_guid;
    r.disablePositiveAcks = w->qos.protocol.disable_positive_acks != 0;
    setName(r, w->qos.publication_name);
    // A writer that uses the participant's unicast locators announces an empty list here, even
    // when its QoS carries locators of its own.
    assignLocators(r.unicastLocators, w->qos.unicast_locators, w->qos.use_participant_unicast == 0);
}

// The reader's counterpart of fillWriter, with the same rule about exceptions. It also takes the
// reader's own mutex for the filter, so it must not be called with that mutex held.
void fillReader(Record &r, PRESPsReader *rd) {
    fillCommon(r, *rd, rd->qos);
    fillGroup(r, rd->group);
    r.timeBasedFilter = rd->qos.time_based_filter;
    r.typeConsistency = rd->qos.type_consistency;
    r.virtualGuid = rd->qos.virtual_guid;
    r.disablePositiveAcks = rd->qos.disable_positive_acks != 0;
    r.expectsInlineQos = rd->qos.expects_inline_qos != 0;
    r.maxSamplesPerRemoteWriter = rd->qos.max_samples_per_remote_writer;
    setName(r, rd->qos.entity_name);
    assignLocators(r.unicastLocators, rd->qos.unicast_locators, rd->qos.uses_participant_unicast == 0);
    // Multicast locators have no participant default to fall back on here, so the reader's list is
    // copied as it is.
    assignLocators(r.multicastLocators, rd->qos.multicast_locators, true);
    std::shared_ptr<const PRESPsReaderFilterProperty> filter;
    {
        REDALeafLock lock(rd->mutex);
        // Only the pointer is taken under the mutex. The shared reference keeps this filter
        // property alive while its strings are copied below without the lock, even if the reader
        // is given another filter meanwhile.
        filter = rd->filterProperty;
    }
    // This flag has to be tested before the other filter fields: when the reader has no filter
    // they are left as they were, which in a refreshed record means the values copied from the old
    // one.
    r.hasContentFilter = filter != nullptr;
    if (filter != nullptr) {
        r.filterClassName = filter->className;
        r.filterExpression = filter->expression;
        r.filterParameters.clear();
        // The parameters lie one after another in a single block, each ended by a NUL. For "10",
        // NUL, "red", NUL and a count of 2, the first pass takes "10" and moves p by 3, and the
        // second takes "red". The count ends the loop, so it must agree with the block.
        const char *p = filter->parameterBlock.c_str();
        for (DDS_Long i = 0; i < filter->parameterCount; ++i) {
            r.filterParameters.emplace_back(p);
            p += std::strlen(p) + 1;
        }
    }
}

// Adds what the endpoint itself does not know to its record. The record is changed in place, so
// this belongs before the endpoint goes on the bus: a query that already holds the record reads it
// without a lock.
bool setExtras(PRESPsEndpointBase *e, const PRESPsAnnouncementExtras *extras) {
    if (e == nullptr || extras == nullptr) {
        return false;
    }
    try {
        // The extras may come before the announcement is recorded. The record made here is then
        // found and completed by PRESPsEndpoint_recordAnnouncement, not replaced.
        if (e->announcement == nullptr) {
            e->announcement = std::make_shared<Record>();
        }
        Record &r = *e->announcement;
        r.groupObjectId = extras->groupObjectId;
        r.topicData = octets(extras->topicData);
        r.groupData = octets(extras->groupData);
        r.contentFilterTopicName = extras->contentFilterTopicName != nullptr ? extras->contentFilterTopicName : "";
        r.typeInformation = octets(extras->typeInformation);
        // A type object beyond the participant's limit is not propagated:
        // peers ask for it by its identifier.
        const DDS_Long limit =
            PRESParticipant_getTypeObjectMaxSerializedLength(PRESPsService_getParticipant(e->service));
        // With a limit of 100, an object of 100 octets is kept and one of 101 is dropped. A
        // negative limit lets any length through.
        if (limit >= 0 && extras->typeObject.length > limit) {
            r.typeObject.clear();
        } else {
            r.typeObject = octets(extras->typeObject);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// The bus is walked by domain id, so this picks the endpoints a query sees; the domain tag is a
// further test, made by inDomainOf.
DDS_Long domainOf(const PRESPsService *service) {
    return PRESParticipant_getDomainId(PRESPsService_getParticipant(service));
}

// Endpoints of another domain tag are of another domain.
bool inDomainOf(const PRESPsService *service, const PRESPsEndpointBase *e) {
    return PRESEndpointBus_sameDomainTag(e->busEntry.domainTag,
                                         PRESParticipant_getDomainTag(PRESPsService_getParticipant(service)));
}

// Used for its prefix: endpoints that share it belong to this service's own participant and do not
// count as remote.
const MIGRtpsGuid &ownGuid(const PRESPsService *service) {
    return *PRESParticipant_getGuidRef(PRESPsService_getParticipant(service));
}

// ---- Walks -------------------------------------------------------------------------------------

struct Walk {
    // A snapshot taken when the walk begins. An endpoint may leave before its handle is used, in
    // which case asking for its property gives NOT_FOUND; one that arrives later is not seen.
    std::vector<MIGRtpsGuid> guids;
    // Index of the GUID handed out next; the walk is over when it reaches the size of guids.
    std::size_t next = 0;
};

// Collects the GUIDs first and hands them out later, so the bus's mutex is not held between the
// caller's calls. On success the iterator owns the Walk until endWalk frees it. A walk still open
// in the iterator is not freed here, so it has to be ended before the iterator is used again.
bool beginWalk(PRESPsService *self, PRESPsRemoteEndpointIterator *iterator, DDS_Long *count, bool writers) {
    if (self == nullptr || iterator == nullptr || count == nullptr) {
        return false;
    }
    // Cleared before anything can fail, so that next and end are harmless on an iterator whose
    // begin ran out of memory.
    iterator->state = nullptr;
    Walk *walk = nullptr;
    try {
        walk = new Walk();
        const MIGRtpsGuid &own = ownGuid(self);
        PRESEndpointBus_forEach(domainOf(self), writers, [&](void *endpoint) {
            auto *e = static_cast<PRESPsEndpointBase *>(endpoint);
            // Three tests: the endpoint has an announcement (it has none if the heap ran out when
            // it was recorded), it is of another participant, and its domain tag agrees. The
            // prefix is the GUID without its object id, so two endpoints that differ in objectId
            // alone are of the same participant.
            if (e->announcement != nullptr && !OVXOsapiGuid_samePrefix(e->guid, own) && inDomainOf(self, e)) {
                walk->guids.push_back(e->guid);
            }
            return true;
        });
        // Then those of other processes, known through their proxies (once:
        // an endpoint of this process may be known both ways).
        std::vector<MIGRtpsGuid> proxies;
        PRESPsRemote_appendGuids(self, writers, &proxies);
        for (const MIGRtpsGuid &g : proxies) {
            const auto same = [&](const MIGRtpsGuid &k) { return OVXOsapiGuid_equals(k, g); };
            // Compared with everything gathered so far, proxies included: A and B from the bus
            // with B and C from the proxies give A, B, C and a count of 3. The cost grows with the
            // product of the two numbers.
            if (std::none_of(walk->guids.begin(), walk->guids.end(), same)) {
                walk->guids.push_back(g);
            }
        }
    } catch (const std::bad_alloc &) {
        // The partly filled walk is freed, or nothing is when the allocation of the walk itself
        // failed. The iterator's state is still NULL and the caller's count untouched.
        delete walk;
        return false;
    }
    *count = static_cast<DDS_Long>(walk->guids.size());
    iterator->state = walk;
    return true;
}

// False at the end of the walk, and also for an iterator with no walk in it; the handle is left
// alone in these cases.
bool nextOfWalk(PRESPsRemoteEndpointIterator *iterator, DDS_InstanceHandle_t *handle) {
    auto *walk = iterator != nullptr ? static_cast<Walk *>(iterator->state) : nullptr;
    if (walk == nullptr || handle == nullptr || walk->next >= walk->guids.size()) {
        return false;
    }
    *handle = DDS_InstanceHandle_t{};
    // The GUID's four parts of four octets fill the 16 octets of the key hash, so the handle
    // identifies the endpoint without any table behind it.
    OVXOsapiGuid_toOctets(&walk->guids[walk->next++], handle->key_hash.value);
    handle->key_hash.length = 16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    return true;
}

// Ending twice is harmless, as the state is cleared and deleting NULL does nothing. The walk need
// not have reached its end.
bool endWalk(PRESPsRemoteEndpointIterator *iterator) {
    if (iterator == nullptr) {
        return false;
    }
    delete static_cast<Walk *>(iterator->state);
    iterator->state = nullptr;
    return true;
}

// ---- Lookups -----------------------------------------------------------------------------------

// Calls use(endpoint) with the announced endpoint of guid, under the
// bus's mutex; false when the bus holds none.
template <typename Use>
bool withAnnounced(DDS_Long domainId, bool writers, const MIGRtpsGuid &guid, Use use) {
    bool found = false;
    PRESEndpointBus_forEach(domainId, writers, [&](void *endpoint) {
        auto *e = static_cast<PRESPsEndpointBase *>(endpoint);
        // The callback's result steers the walk: true goes on to the next endpoint, false stops
        // it. GUIDs are unique, so the first match is enough.
        if (!OVXOsapiGuid_equals(e->guid, guid)) {
            return true;
        }
        found = true;
        use(e);
        return false;
    });
    return found;
}

// The list belongs to an endpoint, whose mutex the caller must hold: the pointers in it are
// followed here.
template <typename Other>
bool matchedWith(const std::vector<Other *> &matched, const MIGRtpsGuid &guid) {
    return std::any_of(matched.begin(), matched.end(),
                       [&](const Other *o) { return OVXOsapiGuid_equals(o->guid, guid); });
}

// Looks on the bus first and among the proxies second. Given a local endpoint, the remote one must
// be matched with it; without one, any endpoint found on the bus will do unless it is of the
// service's own participant. On success the property holds a reference to the record, which the
// caller gives back through returnProperty.
template <typename Local>
bool getProperty(PRESPsService *self, std::uint32_t *failReason, PRESPsRemoteEndpointProperty *property, Local *local,
                 const MIGRtpsGuid *guid, bool writers) {
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr || property == nullptr || guid == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    // Cleared so that a failure below leaves a property that can still be returned. A reference
    // already held in it is not released, so the property must have been returned before it is
    // used again.
    property->record = nullptr;
    property->holder = nullptr;
    std::shared_ptr<const Record> record;
    withAnnounced(domainOf(self), writers, *guid, [&](PRESPsEndpointBase *e) {
        if (inDomainOf(self, e)) {
            // Taking a share of the record under the bus's mutex is what allows the rest to run
            // without it: the endpoint may then leave, or be given a newer record, while this one
            // stays as it is. An endpoint with no announcement leaves record NULL and so falls
            // through to the proxies.
            record = e->announcement;
        }
    });
    bool known = record != nullptr;
    if (!known) {
        // An endpoint of another process, known through its proxy.
        record = PRESPsRemote_recordOf(self, local, *guid, writers);
        known = record != nullptr;
    } else if (local != nullptr) {
        // The bus's mutex has been left by now, so the local endpoint's mutex is taken alone. A
        // reader is matched with writers and a writer with readers, hence the two lists.
        REDALeafLock lock(local->mutex);
        if constexpr (std::is_same_v<Local, PRESPsReader>) {
            known = matchedWith(local->writers, *guid);
        } else {
            known = matchedWith(local->readers, *guid);
        }
    } else if (known) {
        known = !OVXOsapiGuid_samePrefix(*guid, ownGuid(self));
    }
    if (!known) {
        PRESFailReason_set(failReason, PRES_RETCODE_NOT_FOUND);
        return false;
    }
    // The property has only plain pointers, so the shared reference is put on the heap and its
    // address kept in holder. The record stays valid until that object is deleted, whatever
    // happens to the endpoint.
    auto *holder = new (std::nothrow) std::shared_ptr<const Record>(std::move(record));
    if (holder == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    property->record = holder->get();
    property->holder = holder;
    return true;
}

// Drops the reference that getProperty took, which frees the record if it was the last. Both
// pointers are cleared, so returning a property twice, or one that was never filled, does nothing
// more.
void returnProperty(PRESPsRemoteEndpointProperty *property) {
    if (property != nullptr) {
        delete static_cast<std::shared_ptr<const Record> *>(property->holder);
        property->holder = nullptr;
        property->record = nullptr;
    }
}

// Whether an endpoint of the other kind that self is matched with names a
// related endpoint. Matched lists are read under self's mutex, the others'
// related GUIDs under the bus's and their own.
template <typename Self, typename GetRelated>
bool anyMatchedRelated(Self *self, bool othersAreWriters, GetRelated related) {
    if (self == nullptr) {
        return false;
    }
    std::vector<MIGRtpsGuid> matched;
    try {
        // GUIDs are copied, not pointers: once the mutex is left a matched endpoint may go away.
        // The lock ends with this block, before the bus is walked, because elsewhere endpoint
        // mutexes are taken under the bus's; holding this one across the walk would reverse that
        // order and could deadlock.
        REDALeafLock lock(self->mutex);
        if constexpr (std::is_same_v<Self, PRESPsReader>) {
            for (const PRESPsWriter *w : self->writers) {
                matched.push_back(w->guid);
            }
        } else {
            for (const PRESPsReader *r : self->readers) {
                matched.push_back(r->guid);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    bool any = false;
    PRESEndpointBus_forEach(self->busEntry.domainId, othersAreWriters, [&](void *endpoint) {
        auto *e = static_cast<PRESPsEndpointBase *>(endpoint);
        // An endpoint that self is not matched with is passed over before its mutex is taken.
        if (std::none_of(matched.begin(), matched.end(),
                         [&](const MIGRtpsGuid &g) { return OVXOsapiGuid_equals(g, e->guid); })) {
            return true;
        }
        REDALeafLock lock(e->mutex);
        // The walk stops at the first matched endpoint that names a related one. If none does, any
        // ends as false.
        any = !isZero(related(e));
        return !any;
    });
    return any;
}

}  // namespace

// Fills the record in place, keeping any extras already set, so it has to run before queries can
// reach the endpoint. If memory runs out the record is dropped as a whole: walks then skip the
// endpoint, and later refreshes leave it unannounced.
void PRESPsEndpoint_recordAnnouncement(PRESPsEndpointBase *self, bool isWriter) {
    try {
        if (self->announcement == nullptr) {
            self->announcement = std::make_shared<Record>();
        }
        Record &r = *self->announcement;
        r.isWriter = isWriter;
        if (isWriter) {
            fillWriter(r, static_cast<PRESPsWriter *>(self));
        } else {
            fillReader(r, static_cast<PRESPsReader *>(self));
        }
    } catch (const std::bad_alloc &) {
        self->announcement.reset();
    }
}

// Brings the announcement up to date after the endpoint's QoS, group or filter changed. The copy
// carries over what the fill functions do not set, such as the type object and topic data given as
// extras.
void PRESPsEndpoint_refreshAnnouncement(void *endpoint) {
    auto *self = static_cast<PRESPsEndpointBase *>(endpoint);
    if (self->announcement == nullptr) {
        return;  // it went on the bus without heap: still unannounced to queries
    }
    try {
        // A new record, not the old one changed: a query may still hold the
        // old one, with no lock, after the bus's mutex was left.
        auto fresh = std::make_shared<Record>(*self->announcement);
        // The kind was stored when the announcement was first recorded; the untyped pointer gives
        // no other way to tell which cast is right.
        if (fresh->isWriter) {
            fillWriter(*fresh, static_cast<PRESPsWriter *>(self));
        } else {
            fillReader(*fresh, static_cast<PRESPsReader *>(self));
        }
        self->announcement = std::move(fresh);
    } catch (const std::bad_alloc &) {
        // The announcement stays what it was.
    }
}

bool PRESPsWriter_setAnnouncementExtras(PRESPsWriter *self, const PRESPsAnnouncementExtras *extras) {
    return setExtras(self, extras);
}

bool PRESPsReader_setAnnouncementExtras(PRESPsReader *self, const PRESPsAnnouncementExtras *extras) {
    return setExtras(self, extras);
}

// Begins a walk that getNext continues and that must be closed by the matching end call, also when
// it is given up early, or its list of GUIDs leaks.
bool PRESPsService_beginGetRemoteWriters(PRESPsService *self, PRESPsRemoteEndpointIterator *iterator, DDS_Long *count,
                                         REDAWorker *) {
    return beginWalk(self, iterator, count, true);
}

bool PRESPsService_beginGetRemoteReaders(PRESPsService *self, PRESPsRemoteEndpointIterator *iterator, DDS_Long *count,
                                         REDAWorker *) {
    return beginWalk(self, iterator, count, false);
}

// The iterator alone decides what comes next; the service and the two unnamed arguments after it
// have no effect.
bool PRESPsService_getNextRemoteWriter(PRESPsService *, DDS_Long, DDS_Boolean, PRESPsRemoteEndpointIterator *iterator,
                                       DDS_InstanceHandle_t *handle, REDAWorker *) {
    return nextOfWalk(iterator, handle);
}

bool PRESPsService_getNextRemoteReader(PRESPsService *, DDS_Long, DDS_Boolean, PRESPsRemoteEndpointIterator *iterator,
                                       DDS_InstanceHandle_t *handle, REDAWorker *) {
    return nextOfWalk(iterator, handle);
}

bool PRESPsService_endGetRemoteWriters(PRESPsService *, PRESPsRemoteEndpointIterator *iterator, REDAWorker *) {
    return endWalk(iterator);
}

bool PRESPsService_endGetRemoteReaders(PRESPsService *, PRESPsRemoteEndpointIterator *iterator, REDAWorker *) {
    return endWalk(iterator);
}

// Readers are matched with writers, so the local endpoint is a reader here. A NULL localReader
// asks without regard to matching.
bool PRESPsService_getRemoteWriterProperty(PRESPsService *self, std::uint32_t *failReason,
                                           PRESPsRemoteEndpointProperty *property, PRESPsReader *localReader,
                                           const MIGRtpsGuid *guid, REDAWorker *) {
    return getProperty(self, failReason, property, localReader, guid, true);
}

bool PRESPsService_getRemoteReaderProperty(PRESPsService *self, std::uint32_t *failReason,
                                           PRESPsRemoteEndpointProperty *property, PRESPsWriter *localWriter,
                                           const MIGRtpsGuid *guid, REDAWorker *) {
    return getProperty(self, failReason, property, localWriter, guid, false);
}

void PRESPsService_returnRemoteWriterProperty(PRESPsService *, PRESPsRemoteEndpointProperty *property, REDAWorker *) {
    returnProperty(property);
}

void PRESPsService_returnRemoteReaderProperty(PRESPsService *, PRESPsRemoteEndpointProperty *property, REDAWorker *) {
    returnProperty(property);
}

// Answers for one pair of reader and writer. True means that the writer is matched with the reader
// and *alive is its state; false means that there is no such pair, not that the writer is dead.
bool PRESPsService_remoteWriterIsAlive(PRESPsService *self, bool *alive, std::uint32_t *failReason,
                                       const MIGRtpsGuid *readerGuid, const MIGRtpsGuid *writerGuid, REDAWorker *) {
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr || alive == nullptr || readerGuid == nullptr || writerGuid == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    bool matched = false;
    PRESPsReader *held = nullptr;
    withAnnounced(domainOf(self), false, *readerGuid, [&](PRESPsEndpointBase *e) {
        auto *reader = static_cast<PRESPsReader *>(e);
        // A reader of another service is treated as not found: neither matched nor held is set,
        // and the call ends with NOT_FOUND.
        if (reader->service != self) {
            return;
        }
        // As the reader last heard it: what its liveliness status counts
        // (the writer's own flag turns before its readers are told).
        REDALeafLock lock(reader->mutex);
        auto it = std::find_if(reader->writers.begin(), reader->writers.end(),
                               [&](const PRESPsWriter *w) { return OVXOsapiGuid_equals(w->guid, *writerGuid); });
        if (it != reader->writers.end()) {
            matched = true;
            *alive = PRESPsReader_writerAliveLocked(reader, *it);
        } else {
            // The reference is taken while the bus still keeps the reader alive, so that the
            // reader can be used after the bus's mutex is left. It is paired with the
            // PRESPsEndpoint_release below. Relaxed order is enough, as the count only has to go
            // up.
            reader->refs.fetch_add(1, std::memory_order_relaxed);
            held = reader;
        }
    });
    if (held != nullptr) {
        // A writer of another process: its lease as the reader's link holds
        // it, read once the bus is left.
        matched = PRESPsRemote_writerAlive(held, *writerGuid, alive);
        PRESPsEndpoint_release(held, false);
    }
    if (!matched) {
        PRESFailReason_set(failReason, PRES_RETCODE_NOT_FOUND);
    }
    return matched;
}

// Copied under the mutex, so a concurrent set cannot leave the caller with half of an old and half
// of a new GUID.
bool PRESPsReader_getRelatedWriterGuid(PRESPsReader *self, MIGRtpsGuid *guid, REDAWorker *) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    *guid = self->relatedWriter;
    return true;
}

// A writer matched with this reader sees the value through
// PRESPsWriter_hasMatchedSubscriptionsWithRelatedWriter. Setting an all-zero GUID makes the reader
// count as having no related writer again.
bool PRESPsReader_setRelatedWriterGuid(PRESPsReader *self, const MIGRtpsGuid *guid, REDAWorker *) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->relatedWriter = *guid;
    return true;
}

// The bus is searched for writers, since those are what a reader is matched with; the cast in the
// callback relies on that flag.
bool PRESPsReader_hasMatchedPublicationsWithRelatedReader(PRESPsReader *self, REDAWorker *) {
    return anyMatchedRelated(self, true,
                             [](PRESPsEndpointBase *e) { return static_cast<PRESPsWriter *>(e)->relatedReader; });
}

// The mirror of the query above: readers are searched, and each matched one is asked for its
// relatedWriter.
bool PRESPsWriter_hasMatchedSubscriptionsWithRelatedWriter(PRESPsWriter *self, REDAWorker *) {
    return anyMatchedRelated(self, false,
                             [](PRESPsEndpointBase *e) { return static_cast<PRESPsReader *>(e)->relatedWriter; });
}

// Checks that the call is allowed and stores nothing. The failures are told apart in order: NULL
// arguments, a reader not yet enabled, then a writer that is not in the reader's matched list.
bool PRESPsReader_setLastReceivedSn(PRESPsReader *self, std::uint32_t *failReason, const MIGRtpsGuid *writer, DDS_Long,
                                    const DDS_SequenceNumber_t *sn, REDAWorker *) {
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr || writer == nullptr || sn == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (!self->enabled.load()) {
        PRESFailReason_set(failReason, PRES_RETCODE_NOT_ENABLED);
        return false;
    }
    // Within the process every change reaches the reader as it is written:
    // nothing before the number is missing, so there is nothing to skip.
    if (!matchedWith(self->writers, *writer)) {
        PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    return true;
}
