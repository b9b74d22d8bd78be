// The participant's builtin entities: the builtin subscriber and publisher,
// the discovery topics and their readers, and the announcer of durable
// subscriptions. A discovery reader is made when the application first
// looks it up on the builtin subscriber; it is then registered with the
// participant's discovery, which feeds it a sample per discovered
// participant, writer or reader of the other participants of the domain
// (never the participant's own), and disposes the instance of each that
// goes. The "DCPSTopic" reader is registered too but converts nothing: a
// participant's topics are read through the participant.
//
// Locks: the builtin record's mutex guards its slots and is a leaf: it is
// never held while an entity is made or deleted, nor while discovery is
// told of a reader. Entities are made under the participant's entity lock
// only long enough to keep one of each.
#include "src/builtinchannel/BuiltinSubscriber.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <new>
#include <type_traits>

#include "core/cdr/Md5.h"
#include "core/disc/PluginManager.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/PsBuiltinFeed.h"
#include "src/builtin/BuiltinTopicKey.h"
#include "src/builtin/DiscoveryEndpointLimits.h"
#include "src/builtin/DiscoveryTypes.h"
#include "src/builtin/ParticipantBuiltinTopicDataTransform.h"
#include "src/builtinchannel/BuiltinListeners.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/TypeLookupResolver.h"
#include "src/domain/DomainParticipantEndpoints.h"
#include "src/domain/ParticipantAccess.h"
#include "src/publication/PublisherImpl.h"
#include "src/publication/PublisherQos.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/security/ParticipantSecurity.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicImpl.h"
#include "src/topic/TopicQos.h"
#include "src/infrastructure/entity/Entity.h"

namespace {
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
}  // namespace

namespace {

// store() reads the key by casting the untyped sample pointer to a key pointer, without knowing
// which of the four sample types it has. That holds only while the key is the first member of each
// type.
static_assert(offsetof(DDS_ParticipantBuiltinTopicData, key) == 0 &&
                  offsetof(DDS_PublicationBuiltinTopicData, key) == 0 &&
                  offsetof(DDS_SubscriptionBuiltinTopicData, key) == 0 && offsetof(DDS_TopicBuiltinTopicData, key) == 0,
              "a discovery sample starts with its key");

// One discovery topic: its names, its discovery kind, the entity id of the
// remote builtin writer its samples are said to come from, and its sample
// operations (the transform fills a sample that owns its memory).
struct DiscoveryTopic {
    // The lookups compare this name exactly, and it is also the name under which the topic is
    // created and later found again in the participant's topic table.
    const char *topicName;
    const char *typeName;
    DISCBuiltinTopicKind kind;
    DDS_UnsignedLong sourceEntityId;
    // Called each time the topic has to be created, before the topic itself, because the topic
    // refers to the type by typeName.
    DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *);
    // create and release must match: a sample made by one is freed by the other, either by
    // returnSample or by the reader core, which receives release together with the sample. Both
    // are untyped so that one set of callbacks serves all the topics.
    void *(*create)();
    void (*release)(void *sample);
    DISCBuiltinTopicTransform transform;
};

// These two adapters hide the sample type behind void pointers, so that the table can hold plain
// function pointers for each topic.
template <typename D>
void *createSample() {
    return ddsdiscovery::Traits<D>::create();
}

template <typename D>
void destroySample(void *sample) {
    ddsdiscovery::Traits<D>::destroy(static_cast<D *>(sample));
}

// A discovered entity whose data exceeds the reader's limits is not shown.
template <typename D>
bool admitted(void *limits, D *sample, const char *method) {
    // No limits means that everything is admitted. Otherwise the sample must already be filled,
    // since the check looks at its contents; method is the name passed on for the check's
    // messages.
    return limits == nullptr ||
           DDS_DiscoveryEndpointLimits_admit(*static_cast<const DDS_DiscoveryEndpointLimits *>(limits), sample, method);
}

// The transforms are given the reader's binding (below).
void *limitsOf(void *binding);
// Declared ahead because the table below needs its address, while its body needs the binding type,
// which in turn needs the table's entry type.
template <typename D>
bool transformEndpoint(void *sample, const void *record, void *binding);

// Participant samples need their own release: the transform allocates buffers inside the sample,
// and these are freed first, while the sample that points to them still exists. Reversing the two
// steps would read freed memory.
void releaseParticipant(void *sample) {
    auto *s = static_cast<DDS_ParticipantBuiltinTopicData *>(sample);
    DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(s);
    DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data(s);
}

// The position of an entry is its index in the builtin state's topics and bindings, and bindings
// keep pointers into this table. Entries must therefore be used in place and not copied. A new
// entry enlarges both arrays through kTopicCount, but its kind also needs a case in
// discoveryReaderQos to get more than the default settings.
const DiscoveryTopic kDiscoveryTopics[] = {
    {DDS_PARTICIPANT_TOPIC_NAME, DDS_PARTICIPANT_TYPE_NAME, DISC_BUILTIN_TOPIC_PARTICIPANT,
     MIG_RTPS_ENTITYID_SPDP_WRITER, DDS_ParticipantBuiltinTopicDataTypeSupport_register_type,
     createSample<DDS_ParticipantBuiltinTopicData>, releaseParticipant,
     [](void *sample, const void *record, void *binding) {
         // The conversion runs first and the limits are checked on the filled sample. If either
         // fails the result is false and the participant is not shown to the reader.
         auto *s = static_cast<DDS_ParticipantBuiltinTopicData *>(sample);
         return DDS_ParticipantBuiltinTopicDataTransform_NoPool(s, static_cast<const DISCParticipantRecord *>(record),
                                                                nullptr) != DDS_BOOLEAN_FALSE &&
                admitted(limitsOf(binding), s, "DDS_ParticipantBuiltinTopicDataTransform");
     }},
    {DDS_PUBLICATION_TOPIC_NAME, DDS_PUBLICATION_TYPE_NAME, DISC_BUILTIN_TOPIC_PUBLICATION,
     MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER, DDS_PublicationBuiltinTopicDataTypeSupport_register_type,
     createSample<DDS_PublicationBuiltinTopicData>, destroySample<DDS_PublicationBuiltinTopicData>,
     transformEndpoint<DDS_PublicationBuiltinTopicData>},
    {DDS_SUBSCRIPTION_TOPIC_NAME, DDS_SUBSCRIPTION_TYPE_NAME, DISC_BUILTIN_TOPIC_SUBSCRIPTION,
     MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER, DDS_SubscriptionBuiltinTopicDataTypeSupport_register_type,
     createSample<DDS_SubscriptionBuiltinTopicData>, destroySample<DDS_SubscriptionBuiltinTopicData>,
     transformEndpoint<DDS_SubscriptionBuiltinTopicData>},
    // Topics are read through the participant (get_discovered_topics): the
    // reader of "DCPSTopic" converts no record and stays empty.
    {DDS_TOPIC_TOPIC_NAME, DDS_TOPIC_TYPE_NAME, DISC_BUILTIN_TOPIC_TOPIC, MIG_RTPS_ENTITYID_SEDP_TOPICS_WRITER,
     DDS_TopicBuiltinTopicDataTypeSupport_register_type, createSample<DDS_TopicBuiltinTopicData>,
     destroySample<DDS_TopicBuiltinTopicData>, [](void *, const void *, void *) { return false; }},
};
// Derived from the table, which has four entries now, so the per-topic arrays have four slots with
// indexes 0 to 3.
constexpr int kTopicCount = static_cast<int>(sizeof kDiscoveryTopics / sizeof kDiscoveryTopics[0]);

// The comparison is exact and case-sensitive. The name must not be null because it goes straight
// to strcmp; null as the result tells the callers that the name is not a discovery topic.
const DiscoveryTopic *discoveryTopicNamed(const char *name) {
    for (const DiscoveryTopic &t : kDiscoveryTopics) {
        if (std::strcmp(t.topicName, name) == 0) {
            return &t;
        }
    }
    return nullptr;
}

}  // namespace

// A discovery reader as discovery feeds it.
struct DDS_BuiltinReaderBinding {
    // The callbacks reach everything they need through this object: the participant for its
    // discovery and worker, the topic for the sample operations, and the core for feeding. It must
    // stay allocated for as long as the reader is registered with discovery.
    DDS_DomainParticipant *participant = nullptr;
    const DiscoveryTopic *topic = nullptr;
    DDS_DataReader *reader = nullptr;
    // The reader's core, taken from the reader when the binding is made. Samples and disposals are
    // fed to it directly, without going through the reader's public interface.
    PRESPsReader *core = nullptr;
    // What the reader's properties allow of discovery data.
    DDS_DiscoveryEndpointLimits limits;
};

namespace {

using Binding = DDS_BuiltinReaderBinding;

}  // namespace

// The participant's builtin entities; the participant holds it as its
// builtin state.
struct DDS_BuiltinState {
    // An ordinary mutex that the same thread cannot take twice. Code that runs under it, such as a
    // record's make and mayGo functions, must not call anything here that locks it again.
    std::mutex mutex;
    // Guarded by mutex.
    DDS_Subscriber *subscriber = nullptr;
    // The subscriber of the channel readers, made when the participant is
    // enabled; the application never sees it.
    DDS_Subscriber *metaSubscriber = nullptr;
    DDS_Publisher *publisher = nullptr;
    // A slot may point to a topic that the application has deleted since, so it must not be
    // dereferenced as it stands. standingTopic checks it against the topic table and clears it
    // when it is stale.
    DDS_Topic *topics[kTopicCount] = {};
    // A null slot means that discovery has no reader for that topic, and the next lookup then
    // makes one. The state owns no separate copy: whoever takes a binding out of its slot must
    // pass it to DDS_Builtin_end_unbindI.
    Binding *bindings[kTopicCount] = {};
    // The announcer of durable subscriptions, made on first need and kept
    // until the participant goes (under the participant's entity lock).
    DDS_Topic *virtualTopic = nullptr;
    // The three virtual members are built in the order topic, publisher, writer and deleted in
    // reverse. A writer that is set means that the other two are set as well.
    DDS_Publisher *virtualPublisher = nullptr;
    DDS_DataWriter *virtualWriter = nullptr;
    // The channels' records of the participant, and whether each may go
    // (guarded by mutex).
    std::shared_ptr<void> channelRecords[DDS_BUILTIN_CHANNEL_RECORD_KIND_COUNT];
    // Runs parallel to channelRecords. An entry is meaningful only while the record of the same
    // kind is set, because taking a record away leaves its function behind until the next one is
    // made.
    bool (*channelRecordMayGo[DDS_BUILTIN_CHANNEL_RECORD_KIND_COUNT])(void *) = {};
};

namespace {

using BuiltinState = DDS_BuiltinState;

// The slot is read without a lock (every reader deletion looks): it is
// set once, under the participant's lock, and published with release.
BuiltinState *loadState(DDS_DomainParticipant *self) {
    // Acquire pairs with the release in storeState: a thread that sees the pointer also sees the
    // fully constructed state behind it.
    return __atomic_load_n(DDS_DomainParticipant_builtinStateSlotI(self), __ATOMIC_ACQUIRE);
}

void storeState(DDS_DomainParticipant *self, BuiltinState *state) {
    __atomic_store_n(DDS_DomainParticipant_builtinStateSlotI(self), state, __ATOMIC_RELEASE);
}

// Returns the state, making it if create is true. The first look costs no lock; only a missing
// state leads to the participant's entity lock. Callers must handle null, which means that there
// is no state yet, that the lock was not obtained or that memory ran out.
BuiltinState *stateOf(DDS_DomainParticipant *self, bool create) {
    auto *state = loadState(self);
    if (state != nullptr || !create) {
        return state;
    }
    DDS_EntityLock locked(&DDS_ParticipantHead_of(self)->entity);
    if (!locked.held()) {
        return nullptr;
    }
    // Looked at again under the lock, since another thread may have made the state between the
    // first look and this point. Without it the second thread would replace the first one's state
    // and its contents would be lost.
    state = loadState(self);
    if (state == nullptr) {
        try {
            state = OVXOsapiHeap_new<BuiltinState>("DDS_BuiltinState");
        } catch (const std::bad_alloc &) {
            state = nullptr;
        }
        storeState(self, state);
    }
    return state;
}

}  // namespace

// Finds the record of a kind or, when type is given, makes it. A null type turns the call into a
// pure lookup that creates neither the state nor the record. made is true only for the call that
// made the record, so exactly that caller can do the one-time work that follows.
std::shared_ptr<void> DDS_Builtin_channelRecordI(DDS_DomainParticipant *self, DDS_BuiltinChannelRecordKind kind,
                                                 const DDS_BuiltinChannelRecordType *type, bool *made) {
    if (made != nullptr) {
        *made = false;
    }
    BuiltinState *state = self != nullptr ? stateOf(self, type != nullptr) : nullptr;
    if (state == nullptr) {
        return nullptr;
    }
    OVX_ASSERT(kind >= 0 && kind < DDS_BUILTIN_CHANNEL_RECORD_KIND_COUNT);
    // Held across the test and the making, so two callers asking for the same kind at once share
    // one record and only one of them sees made as true.
    std::lock_guard<std::mutex> lock(state->mutex);
    std::shared_ptr<void> &record = state->channelRecords[kind];
    if (record == nullptr && type != nullptr) {
        try {
            // make runs under the state's mutex and so must not come back to the state. If memory
            // runs out the slot stays null, and a later call can try again.
            record = type->make();
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        state->channelRecordMayGo[kind] = type->mayGo;
        if (made != nullptr) {
            *made = true;
        }
    }
    // The caller receives its own shared reference, so the record outlives its removal from the
    // state for as long as the caller holds it.
    return record;
}

// Removes the record from the state and gives the state's reference to the caller. The record is
// destroyed when the last holder lets go, which happens outside the mutex taken here. It never
// creates a state just to find it empty.
std::shared_ptr<void> DDS_Builtin_takeChannelRecordI(DDS_DomainParticipant *self, DDS_BuiltinChannelRecordKind kind) {
    BuiltinState *state = self != nullptr ? stateOf(self, false) : nullptr;
    if (state == nullptr) {
        return nullptr;
    }
    OVX_ASSERT(kind >= 0 && kind < DDS_BUILTIN_CHANNEL_RECORD_KIND_COUNT);
    std::lock_guard<std::mutex> lock(state->mutex);
    // Moving out of a shared pointer leaves it null, so a second call for the same kind returns
    // null and DDS_Builtin_channelRecordI can make a new record.
    return std::move(state->channelRecords[kind]);
}

namespace {

// Without a binding there are no limits, which admitted takes to mean that the sample passes.
void *limitsOf(void *binding) { return binding != nullptr ? &static_cast<Binding *>(binding)->limits : nullptr; }

// An endpoint whose type information names a type this process does not
// know is shown without its type, and the type is asked of its
// participant: the reader receives the endpoint again once it is learned.
template <typename D>
bool transformEndpoint(void *sample, const void *record, void *binding) {
    auto *s = static_cast<D *>(sample);
    const auto *r = static_cast<const PRESPsRemoteEndpointRecord *>(record);
    // Both branches of the choice below are compiled for each D, although only one is ever taken.
    // The casts there exist to make the branch that is not taken compile; in the one taken they
    // convert the type to itself.
    constexpr bool publication = std::is_same_v<D, DDS_PublicationBuiltinTopicData>;
    const bool filled =
        publication
            ? DDS_PublicationBuiltinTopicData_from_recordI(reinterpret_cast<DDS_PublicationBuiltinTopicData *>(s), r)
            : DDS_SubscriptionBuiltinTopicData_from_recordI(reinterpret_cast<DDS_SubscriptionBuiltinTopicData *>(s), r);
    // The limits are checked after filling and before the type is asked for, so an endpoint that
    // is not shown causes no type lookup.
    if (!filled || !admitted(limitsOf(binding), s,
                             publication ? "DDS_PublicationBuiltinTopicDataTransform"
                                         : "DDS_SubscriptionBuiltinTopicDataTransform")) {
        return false;
    }
    // Three conditions must meet: the sample has no type, the record carries information with
    // which to ask for it, and there is a binding that names the participant to ask through. The
    // sample is still shown in this case, with its type code null.
    if (s->type_code == nullptr && !r->typeInformation.empty() && binding != nullptr) {
        DDS_TypeLookup_resolveI(static_cast<Binding *>(binding)->participant, r->guid, r->typeInformation);
    }
    return true;
}

// Pointer distance from the start of the table: the subscription entry, third in the table, gives
// 2. The pointer must point into kDiscoveryTopics itself; the address of a copy would give a
// meaningless index.
int indexOf(const DiscoveryTopic *topic) { return static_cast<int>(topic - kDiscoveryTopics); }

// ---- What discovery calls -----------------------------------------------------------------------

REDAWorker *workerOf(const Binding *b) {
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_ParticipantHead_of(b->participant)->globals);
}

// Keeps the three parts that identify the remote participant and replaces the entity id with that
// of its builtin writer. All publications of one participant thus seem to come from a single
// writer, whichever endpoint they describe, which suits the reader's limit of one sample and one
// instance owner per remote writer.
MIGRtpsGuid sourceOf(const Binding *b, const MIGRtpsGuid &entity) {
    return MIGRtpsGuid{entity.hostId, entity.appId, entity.instanceId, b->topic->sourceEntityId};
}

// The data pointer of this and the next three callbacks is the binding that register_ put first in
// the feed.
void *takeSample(void *data) { return static_cast<Binding *>(data)->topic->create(); }

// For a sample that was taken but not stored; stored samples go to the reader core with the same
// release function.
void returnSample(void *data, void *sample) { static_cast<Binding *>(data)->topic->release(sample); }

// Turns a filled sample into an arrival at the reader. The instance is chosen by the hash of the
// sample's own key, while the GUID given as key only determines the source. The release function
// goes along so that the core can free the sample through the operation that matches its creation.
void store(void *data, void *sample, const MIGRtpsGuid *key) {
    auto *b = static_cast<Binding *>(data);
    unsigned char hash[16];
    ddsdiscovery::keyHashOf(*static_cast<const DDS_BuiltinTopicKey_t *>(sample), hash);
    const MIGRtpsGuid source = sourceOf(b, *key);
    PRESPsReader_feedSample(b->core, hash, &source, sample, b->topic->release, workerOf(b));
}

// Marks the instance of an entity that has gone as disposed. There is no sample to take the key
// from, so it is rebuilt from the GUID. The hash must be the one store() got for the same entity,
// or the disposal would reach another instance; both therefore use keyHashOf on the same key form.
void dispose(void *data, const MIGRtpsGuid *key) {
    auto *b = static_cast<Binding *>(data);
    DDS_BuiltinTopicKey_t builtinKey{};
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&builtinKey, key);
    unsigned char hash[16];
    ddsdiscovery::keyHashOf(builtinKey, hash);
    // The same source as in store(), so the disposal comes from the writer that brought the
    // sample.
    const MIGRtpsGuid source = sourceOf(b, *key);
    PRESPsReader_feedDispose(b->core, hash, &source, workerOf(b));
}

// Hands the reader to discovery, which gives it what it knows now.
void register_(Binding *b) {
    // The binding goes to discovery twice: here as the data of the callbacks, and below as the
    // last but one argument for the transform, which reads the limits and the participant from it.
    // Callers must not hold the state's mutex, since discovery may deliver samples before the call
    // returns.
    const DISCBuiltinTopicReader feed{b, takeSample, returnSample, store, dispose};
    if (!DISCPluginManager_registerBuiltinTopic(DDS_ParticipantHead_of(b->participant)->disc_manager, b->topic->kind,
                                                b->topic->transform, &feed, b, workerOf(b))) {
        // The reader stays, empty: discovery has nothing to feed it.
        DDSLog_warn(kSubmodule, "DDS_Builtin_registerDiscoveryReaderI", OVX_LOG_ANY_FAILURE_s,
                    "register builtin topic with discovery");
    }
}

// ---- Making the entities --------------------------------------------------------------------------

DDS_Subscriber *createSubscriber(DDS_DomainParticipant *self, REDAWorker *worker) {
    // The QoS is initialized before use and finalized after the creation whatever its outcome. The
    // presentation settings are stated explicitly so that each builtin reader delivers its samples
    // on its own, without coherent or ordered groups.
    DDS_SubscriberQos qos;
    DDS_SubscriberQos_initialize(&qos);
    DDS_SubscriberQos_get_defaultI(&qos);
    qos.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    qos.presentation.coherent_access = DDS_BOOLEAN_FALSE;
    qos.presentation.ordered_access = DDS_BOOLEAN_FALSE;
    // A reader made on an enabled subscriber is enabled at once, so no separate enable call is
    // needed for it. The subscriber itself starts in the participant's present state, passed
    // below.
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_Subscriber *subscriber =
        DDS_Subscriber_createI(self, &qos, DDS_DomainParticipant_defaultDataReaderQosI(self), DDS_STATUS_MASK_NONE,
                               DDS_DomainParticipant_enabledI(self), worker);
    DDS_SubscriberQos_finalize(&qos);
    return subscriber;
}

// The meta subscriber takes data arrival for the channel readers it holds
// and hands it to each reader's own listener.
DDS_Subscriber *createMetaSubscriber(DDS_DomainParticipant *self, REDAWorker *worker) {
    DDS_Subscriber *subscriber = createSubscriber(self, worker);
    // A meta subscriber without its listener would leave the channel readers without word of their
    // data. It is destroyed rather than returned half set up, and the caller sees an ordinary
    // creation failure.
    if (subscriber != nullptr && DDS_Subscriber_set_listener(subscriber, &DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL,
                                                             DDS_DATA_ON_READERS_STATUS) != DDS_RETCODE_OK) {
        DDS_Subscriber_destroyI(subscriber, worker);
        return nullptr;
    }
    return subscriber;
}

DDS_Publisher *createPublisher(DDS_DomainParticipant *self, REDAWorker *worker) {
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    DDS_Publisher *publisher = nullptr;
    // Each failure leaves publisher null and still passes through the finalization at the end, so
    // the QoS is released on every path.
    if (DDS_PublisherQos_get_defaultI(&qos) == DDS_RETCODE_OK) {
        qos.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
        qos.presentation.coherent_access = DDS_BOOLEAN_FALSE;
        qos.presentation.ordered_access = DDS_BOOLEAN_FALSE;
        publisher = DDS_DomainParticipant_makeBuiltinPublisherI(self, &qos, worker);
        // Enabled here only if the participant already is; DDS does not allow an entity to be
        // enabled before the one that contains it. A publisher that cannot be enabled is
        // destroyed, so the caller gets either a usable one or null.
        if (publisher != nullptr && DDS_DomainParticipant_enabledI(self) &&
            DDS_Entity_enable(&publisher->_entity) != DDS_RETCODE_OK) {
            DDS_DomainParticipant_destroyBuiltinPublisherI(self, publisher, worker);
            publisher = nullptr;
        }
    }
    DDS_PublisherQos_finalize(&qos);
    return publisher;
}

// A group of the builtin record, made on first call.
template <typename Group>
Group *builtinGroup(DDS_DomainParticipant *self, Group *BuiltinState::*slot,
                    Group *(*create)(DDS_DomainParticipant *, REDAWorker *), const char *what, const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return nullptr;
    }
    // The worker is needed for the creation further down and is obtained first, so that without
    // one no state is made either.
    REDAWorker *worker = ddsparticipant::workerOf(self, method);
    BuiltinState *state = worker != nullptr ? stateOf(self, true) : nullptr;
    if (state == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, what);
        return nullptr;
    }
    {
        // The usual path: once the group exists, this short look is the whole cost and the entity
        // lock is not touched.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->*slot != nullptr) {
            return state->*slot;
        }
    }
    // Made under the participant's lock so that concurrent callers get one.
    DDS_EntityLock locked(&DDS_ParticipantHead_of(self)->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return nullptr;
    }
    Group *group = nullptr;
    {
        // Second look, now with the entity lock held. If two threads both found the slot empty
        // above, the one that gets the entity lock first makes the group and the other finds it
        // here.
        std::lock_guard<std::mutex> lock(state->mutex);
        group = state->*slot;
    }
    if (group == nullptr) {
        // Runs with the entity lock but without the mutex, since making an entity must not happen
        // under the leaf lock. The mutex is taken again below just to store the result. After a
        // failure the slot stays null, so the next call tries again.
        group = create(self, worker);
        if (group == nullptr) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, what);
        } else {
            DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, method, OVX_LOG_ANY_s, what);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->*slot = group;
        }
    }
    return group;
}

DDS_Topic *createTopic(DDS_DomainParticipant *self, const DiscoveryTopic &t, REDAWorker *worker, const char *method) {
    // The type registered here when participant creation has not.
    if (t.registerType(self, t.typeName) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, t.typeName);
        return nullptr;
    }
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    DDS_Topic *topic = nullptr;
    if (DDS_TopicQos_get_defaultI(&qos) == DDS_RETCODE_OK) {
        // Matches what the discovery readers request, durable for late joiners and reliable, so
        // the topic and its readers carry consistent settings.
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        bool needsEnable = false;
        // The creation reports through needsEnable whether enabling is left to this function. If
        // that fails the topic is deleted again, since a disabled topic left in the table would
        // keep its name occupied.
        topic = DDS_Topic_createI(&needsEnable, self, DDS_ParticipantHead_of(self)->topic_table, t.topicName,
                                  t.typeName, &qos, nullptr, DDS_STATUS_MASK_NONE, worker);
        if (topic != nullptr && needsEnable && DDS_Entity_enable(&topic->_entity) != DDS_RETCODE_OK) {
            DDS_DomainParticipant_delete_topic(self, topic);
            topic = nullptr;
        }
    }
    DDS_TopicQos_finalize(&qos);
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "topic");
    } else {
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, method, OVX_LOG_ANY_s, t.topicName);
    }
    return topic;
}

// The participant's topic of the slot, when it still stands: the
// application may have deleted it since (the pointer is only compared).
DDS_Topic *standingTopic(DDS_DomainParticipant *self, BuiltinState *state, const DiscoveryTopic &t) {
    // Done before the mutex is taken, because the table has its own locking and the state's mutex
    // must remain the innermost one.
    PRESTopic *core = PRESTopicTable_lookupTopic(DDS_ParticipantHead_of(self)->topic_table, t.topicName);
    auto *found = core != nullptr ? static_cast<DDS_Topic *>(PRESTopic_getUserObject(core)) : nullptr;
    std::lock_guard<std::mutex> lock(state->mutex);
    DDS_Topic *&slot = state->topics[indexOf(&t)];
    // Three cases: the slot equals the table's topic and is returned; the topic is gone, so the
    // slot is cleared; or the table holds another topic of that name, which is not adopted. The
    // last two return null, as does a slot that was never set.
    if (slot != found) {
        slot = nullptr;
    }
    return slot;
}

// The builtin topic of t, made on first need. Caller holds the
// participant's entity lock.
DDS_Topic *assertTopic(DDS_DomainParticipant *self, BuiltinState *state, const DiscoveryTopic &t, REDAWorker *worker,
                       const char *method) {
    // The caller's entity lock makes this check and the creation below one step. Without it two
    // threads could both find no topic and both try to create it under the same name.
    if (DDS_Topic *topic = standingTopic(self, state, t)) {
        return topic;
    }
    DDS_Topic *topic = createTopic(self, t, worker, method);
    if (topic != nullptr) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->topics[indexOf(&t)] = topic;
    }
    return topic;
}

// The QoS a discovery reader starts from, made from the participant's
// discovery configuration and resource limits: it keeps the last sample of
// every instance, reliably, including those discovered before it was made,
// and carries the size limits of discovery data as properties.
bool discoveryReaderQos(DDS_DomainParticipant *self, const DiscoveryTopic &t, DDS_DataReaderQos *qos,
                        const char *method) {
    if (DDS_DataReaderQos_get_defaultI(qos) != DDS_RETCODE_OK) {
        return false;
    }
    DDS_DomainParticipantQos participant;
    DDS_DomainParticipantQos_initialize(&participant);
    if (DDS_DomainParticipant_get_qos(self, &participant) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "participant QoS");
        DDS_DomainParticipantQos_finalize(&participant);
        return false;
    }
    // A reference into the participant QoS, as are the pointers set below. All of them are used up
    // to the call that adds the properties, so the participant QoS must not be finalized before
    // that.
    const DDS_DomainParticipantResourceLimitsQosPolicy &limits = participant.resource_limits;
    const DDS_BuiltinTopicReaderResourceLimits_t *builtin = nullptr;
    const DDS_AllocationSettings_t *remote = nullptr;
    // Picks two sources for each kind: the reader's own limits from the discovery configuration,
    // and the allocation settings for the kind of remote entity it lists. They are set together,
    // so testing builtin alone below covers remote as well.
    switch (t.kind) {
        case DISC_BUILTIN_TOPIC_PARTICIPANT:
            builtin = &participant.discovery_config.participant_reader_resource_limits;
            remote = &limits.remote_participant_allocation;
            break;
        case DISC_BUILTIN_TOPIC_PUBLICATION:
            builtin = &participant.discovery_config.publication_reader_resource_limits;
            remote = &limits.remote_writer_allocation;
            break;
        case DISC_BUILTIN_TOPIC_SUBSCRIPTION:
            builtin = &participant.discovery_config.subscription_reader_resource_limits;
            remote = &limits.remote_reader_allocation;
            break;
        // The topic reader, which receives no samples, matches no case and keeps the default
        // history and resource settings.
        default:
            break;
    }
    if (builtin != nullptr) {
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        // One sample for each instance is enough because a sample describes the present state of
        // an entity; a newer description replaces the older one.
        qos->history.depth = 1;
        qos->resource_limits.initial_samples = builtin->initial_samples;
        qos->resource_limits.initial_instances = remote->initial_count;
        DDS_DataReaderResourceLimitsQosPolicy &r = qos->reader_resource_limits;
        // Writers are counted by participants, not by endpoints, because sourceOf gives each
        // remote participant one builtin writer for each topic. With an initial participant count
        // of 16, the publication reader starts with 16 writers and the participant reader with 17.
        const DDS_AllocationSettings_t &participants = limits.remote_participant_allocation;
        r.max_remote_writers = participants.max_count;
        r.max_remote_writers_per_instance = 1;
        r.max_samples_per_remote_writer = 1;
        // The participant reader also hears its own participant's writer.
        r.initial_remote_writers = participants.initial_count + (t.kind == DISC_BUILTIN_TOPIC_PARTICIPANT ? 1 : 0);
        r.initial_remote_writers_per_instance = 1;
        r.initial_infos = builtin->initial_infos;
        r.max_infos = builtin->max_infos;
        r.initial_outstanding_reads = builtin->initial_outstanding_reads;
        r.max_outstanding_reads = builtin->max_outstanding_reads;
        r.max_samples_per_read = builtin->max_samples_per_read;
    }
    if (t.kind == DISC_BUILTIN_TOPIC_PARTICIPANT) {
        // Protocol settings from here on concern the participant reader alone; the other kinds
        // keep the defaults.
        qos->reader_resource_limits.max_query_condition_filters = 0;
        DDS_RtpsReliableReaderProtocol_t &reliable = qos->protocol.rtps_reliable_reader;
        // Zero as both minimum and maximum leaves no random delay, so heartbeats are answered at
        // once.
        reliable.min_heartbeat_response_delay = DDS_Duration_t{0, 0};
        reliable.max_heartbeat_response_delay = DDS_Duration_t{0, 0};
        // The second member counts nanoseconds, so 62500000 is 62.5 milliseconds; the nack period
        // below is 5 whole seconds.
        reliable.heartbeat_suppression_duration = DDS_Duration_t{0, 62500000};
        reliable.nack_period = DDS_Duration_t{5, 0};
        reliable.receive_window_size = 256;
        reliable.round_trip_time = DDS_Duration_t{0, 0};
        reliable.app_ack_period = DDS_Duration_t{5, 0};
        reliable.min_app_ack_response_keep_duration = DDS_Duration_t{0, 0};
        reliable.samples_per_app_ack = 1;
    }
    // Builtin readers are the participant's own business: never announced.
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    // createReader reads these properties back from the same QoS to get the limits it stores in
    // the binding. This must come before the finalization on the next line, because limits refers
    // into the participant QoS.
    bool ok = DDS_DiscoveryEndpointLimits_addProperties(&qos->property, t.kind, limits, method);
    DDS_DomainParticipantQos_finalize(&participant);
    // Length and maximum of one: the sequence gets a single element, which is set below. It is
    // touched only if ok, since a failed allocation would leave no element to write to.
    if (ok && (DDS_DataRepresentationIdSeq_ensure_length(&qos->representation.value, 1, 1) == DDS_BOOLEAN_FALSE)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_s, "!set data representation to XCDR\n");
        ok = false;
    }
    if (ok) {
        *DDS_DataRepresentationIdSeq_get_reference(&qos->representation.value, 0) = DDS_XCDR_DATA_REPRESENTATION;
    }
    return ok;
}

// Makes the reader of t on the builtin subscriber and hands it to
// discovery, which gives it what it knows now. Caller holds the
// participant's entity lock.
DDS_DataReader *createReader(DDS_DomainParticipant *self, BuiltinState *state, DDS_Subscriber *subscriber,
                             const DiscoveryTopic &t, REDAWorker *worker, const char *method) {
    const int i = indexOf(&t);
    // The topic comes first because the reader is created on it. If a later step fails the topic
    // stays in its slot, and the next attempt uses it again.
    DDS_Topic *topic = assertTopic(self, state, t, worker, method);
    if (topic == nullptr) {
        return nullptr;
    }
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_DataReader *reader = nullptr;
    // Filled from the reader's properties and not from the participant's limits, so the binding
    // applies exactly what the reader's QoS states.
    DDS_DiscoveryEndpointLimits limits;
    if (!discoveryReaderQos(self, t, &qos, method)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "builtin reader QoS");
    } else if (DDS_DiscoveryEndpointLimits_read(&limits, &qos.property, t.kind, method)) {
        reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &qos, nullptr,
                                                  DDS_STATUS_MASK_NONE);
    }
    DDS_DataReaderQos_finalize(&qos);
    // Reached by each of the failures above: the QoS, the reading of the limits and the creation
    // itself. The QoS has been finalized by then on all paths.
    if (reader == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "builtin reader");
        return nullptr;
    }
    auto *binding = OVXOsapiHeap_allocateStructure<Binding>("DDS_BuiltinReaderBinding");
    if (binding == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "builtin reader");
        // Without a binding the reader could not be fed or found again by a lookup, so it is
        // deleted instead of being returned.
        DDS_Subscriber_delete_datareader(subscriber, reader);
        return nullptr;
    }
    *binding = Binding{self, &t, reader, reader->_reader, limits};
    {
        // The binding is stored before discovery hears of the reader. From here on a deletion of
        // the reader finds it in its slot and can end the registration; the other way round,
        // discovery could be feeding a reader that nothing knows how to unregister.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->bindings[i] = binding;
    }
    (void)worker;
    // Called after the block that held the mutex has ended. A failure to register is logged in
    // register_ and does not fail the creation, so the caller still receives the reader.
    register_(binding);
    return reader;
}

// Takes a reader's binding out of the record (NULL when it has none).
Binding *unbind(DDS_DomainParticipant *participant, const DDS_DataReader *reader) {
    BuiltinState *state = stateOf(participant, false);
    if (state == nullptr) {
        return nullptr;
    }
    // Search and removal happen under one lock, so of two threads unbinding the same reader only
    // one gets the binding and with it the duty to free it or put it back.
    std::lock_guard<std::mutex> lock(state->mutex);
    for (Binding *&b : state->bindings) {
        // The reader's address is compared and not followed. Most readers have no binding here,
        // and for those the loop ends without a match.
        if (b != nullptr && b->reader == reader) {
            Binding *found = b;
            b = nullptr;
            return found;
        }
    }
    return nullptr;
}

// ---- Durable subscriptions ----------------------------------------------------------------------

// The longest durable subscription name.
constexpr std::size_t kDurableNameMax = 512;

const OVXLogMessageTemplate kFailedToSend = {0x020D0F10, "Failed to send %s\n"};

// Deletes what assertVirtualWriter made; false when one refuses (kept).
bool deleteVirtualSubscriptionWriter(DDS_DomainParticipant *self, BuiltinState *state) {
    // Each of the three steps runs only when the one before left nothing behind, because DDS
    // refuses to delete a publisher that still has a writer or a topic that is still in use. If
    // the writer refuses, the publisher and topic stay too, the result is false and a later call
    // starts again at the writer.
    bool all = true;
    if (state->virtualWriter != nullptr) {
        if (DDS_Publisher_delete_datawriter(state->virtualPublisher, state->virtualWriter) == DDS_RETCODE_OK) {
            state->virtualWriter = nullptr;
        } else {
            all = false;
        }
    }
    if (state->virtualPublisher != nullptr && state->virtualWriter == nullptr) {
        if (DDS_DomainParticipant_delete_publisher(self, state->virtualPublisher) == DDS_RETCODE_OK) {
            state->virtualPublisher = nullptr;
        } else {
            all = false;
        }
    }
    if (state->virtualTopic != nullptr && state->virtualPublisher == nullptr) {
        if (DDS_DomainParticipant_delete_topic(self, state->virtualTopic) == DDS_RETCODE_OK) {
            state->virtualTopic = nullptr;
        } else {
            all = false;
        }
    }
    return all;
}

// Makes the type, topic, publisher and writer of "DDSVirtualSubscription"
// once; a failure undoes what this call made. Caller holds the
// participant's entity lock.
bool assertVirtualWriter(DDS_DomainParticipant *self, BuiltinState *state, const char *method) {
    // The writer is made last, so its presence proves that type, topic and publisher are in place.
    // This makes the function cheap to call before each announcement.
    if (state->virtualWriter != nullptr) {
        return true;
    }
    if (DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_register_type(
            self, DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_CREATE_FAILURE_s, "virtual subscription type");
        return false;
    }
    // The topic can be there without a writer, when an earlier failure was undone but the topic
    // could not be deleted. It is then used again, since creating it a second time under the same
    // name would fail.
    if (state->virtualTopic == nullptr) {
        DDS_TopicQos qos;
        DDS_TopicQos_initialize(&qos);
        if (DDS_DomainParticipant_get_default_topic_qos(self, &qos) == DDS_RETCODE_OK) {
            qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
            state->virtualTopic = DDS_DomainParticipant_create_topic(self, DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME,
                                                                     DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME,
                                                                     &qos, nullptr, DDS_STATUS_MASK_NONE);
        }
        DDS_TopicQos_finalize(&qos);
        if (state->virtualTopic == nullptr) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "virtual subscription topic");
            return false;
        }
    }
    state->virtualPublisher =
        DDS_DomainParticipant_create_publisher(self, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    // A missing publisher skips this block and ends in the same failure branch below as a missing
    // writer, so both are cleaned up in one place.
    if (state->virtualPublisher != nullptr) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        if (DDS_Publisher_get_default_datawriter_qos(state->virtualPublisher, &qos) == DDS_RETCODE_OK) {
            // Late joiners get the last sample of every durable subscription.
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            // The MD5 of its name is the key of a subscription, so a depth of 1 keeps one sample
            // for each durable subscription, not one for the whole topic.
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 1;
            qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
            state->virtualWriter = DDS_Publisher_create_datawriter(state->virtualPublisher, state->virtualTopic, &qos,
                                                                   nullptr, DDS_STATUS_MASK_NONE);
        }
        DDS_DataWriterQos_finalize(&qos);
    }
    if (state->virtualWriter == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "virtual subscription datawriter");
        // Removes whatever exists of the three and skips the null ones. Its result is not needed:
        // what refuses to go stays in the state for a later deletion.
        deleteVirtualSubscriptionWriter(self, state);
        return false;
    }
    return true;
}

// The sample of a durable subscription: its name's MD5 digest as the key,
// its octets in order whatever the host's byte order, its name, topic name
// and quorum. The strings are the caller's.
bool durableSample(const DDS_EndpointGroup_t &group, const char *topicName,
                   DDS_VirtualSubscriptionBuiltinTopicData *sample) {
    // An MD5 digest is 16 bytes long and is written straight over the key's storage, so a key of
    // another size would be overrun or partly unset.
    static_assert(sizeof sample->key.value == 16);
    const std::size_t length = std::strlen(group.role_name);
    // The digest covers the name without its terminating null. The same name thus gives the same
    // key for registering and deleting, whatever the topic name or quorum, and the deletion
    // reaches the instance that was registered.
    if (!OVXCdrStream_computeMd5(group.role_name, length, reinterpret_cast<unsigned char *>(sample->key.value))) {
        return false;
    }
    // Pointers are borrowed, not copied. The sample must not outlive the caller's strings and must
    // not be finalized with an operation that frees them.
    sample->name = group.role_name;
    sample->topic_name = const_cast<char *>(topicName != nullptr ? topicName : "");
    sample->quorum = group.quorum_count;
    return true;
}

// Registers (topic name given) or deletes a durable subscription.
DDS_ReturnCode_t announceDurable(DDS_DomainParticipant *self, const DDS_EndpointGroup_t *group, const char *topicName,
                                 bool registering, const char *method) {
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The order matters: the group is tested before its name is read, and the name before its
    // length is taken. The first failing test supplies the argument's name for the message; null
    // means that all is well. A missing topic name is an error only when registering.
    const char *bad = group == nullptr                                  ? "group"
                      : group->role_name == nullptr                     ? "group.role_name"
                      : std::strlen(group->role_name) > kDurableNameMax ? "group.role_name"
                      : registering && topicName == nullptr             ? "topic_name"
                                                                        : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (ddsparticipant::workerOf(self, method) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, registering ? "REGISTER DURABLE SUBSCRIPTION" : "DELETE DURABLE SUBSCRIPTION");
    DDS_VirtualSubscriptionBuiltinTopicData sample{};
    if (!durableSample(*group, topicName, &sample)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "durable subscription sample");
        return DDS_RETCODE_ERROR;
    }
    // Fetched before the entity lock is taken here, as stateOf takes and releases that lock itself
    // when it has to make the state. Both outcomes are then checked together.
    BuiltinState *state = stateOf(self, true);
    // Held to the end of the function, so the writer cannot be taken down by another holder of the
    // lock between its assertion and the last use of it.
    const DDS_EntityLock locked(&DDS_ParticipantHead_of(self)->entity);
    if (state == nullptr || !locked.held()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "Local DP.");
        return DDS_RETCODE_ERROR;
    }
    const std::string name = std::string("Durable Subscription '") + group->role_name + "'";
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Applies to deletions too: the writer is made even if nothing was registered through it
    // before, because the disposal has to be sent by some writer.
    if (!assertVirtualWriter(self, state, method)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_ASSERT_TEMPLATE, "virtual subscription datawriter.");
        result = DDS_RETCODE_ERROR;
    } else if (registering) {
        // Registering first gives a handle for the instance, which the write below uses. A nil
        // handle means that the registration failed, and nothing is written then.
        const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(state->virtualWriter, &sample);
        if (handle.kind == DDS_INSTANCE_HANDLE_KIND_NIL) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, (name + " instance").c_str());
            result = DDS_RETCODE_ERROR;
        } else if (DDS_DataWriter_write_untyped_generalI(state->virtualWriter, nullptr, nullptr, &sample, &handle) !=
                   DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, kFailedToSend, (name + " registration").c_str());
            result = DDS_RETCODE_ERROR;
        }
    } else if (DDS_DataWriter_dispose_untyped_generalI(state->virtualWriter, nullptr, nullptr, &sample,
                                                       &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, kFailedToSend, (name + " unregistration").c_str());
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

// Serves every subscriber, not just the builtin one. Names that are not discovery topics go to the
// channel readers; discovery names are answered only on the participant's builtin subscriber,
// where the reader is made on the first lookup and returned again on later ones.
DDS_DataReader *DDS_Builtin_lookup_discovery_datareaderI(DDS_Subscriber *subscriber, const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_Builtin_lookup_discovery_datareaderI";
    if (subscriber == nullptr || topic_name == nullptr) {
        return nullptr;
    }
    DDS_DomainParticipant *self = subscriber->_entity._participant;
    // No state is created here: without one the participant has no builtin subscriber, so the
    // given subscriber cannot be it.
    BuiltinState *state = self != nullptr ? stateOf(self, false) : nullptr;
    const DiscoveryTopic *t = discoveryTopicNamed(topic_name);
    bool builtin = false;
    if (state != nullptr) {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A comparison of addresses decides whether the subscriber is the builtin one. It can
        // become true only with a state, which is why the code after the test of builtin uses
        // state without checking it again.
        builtin = state->subscriber == subscriber;
    }
    if (t == nullptr) {
        return DDS_Builtin_lookupChannelReaderI(subscriber, topic_name, builtin);
    }
    if (!builtin) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Short path for a reader that exists already; it needs neither a worker nor the entity
        // lock.
        if (state->bindings[indexOf(t)] != nullptr) {
            return state->bindings[indexOf(t)]->reader;
        }
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP BUILTIN READER %s", topic_name);
    DDS_EntityLock locked(&DDS_ParticipantHead_of(self)->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return nullptr;
    }
    DDS_DataReader *reader = nullptr;
    {
        // Looked at again under the entity lock, since another thread may have made the reader
        // while this one waited. Without this there would be two readers for one topic and one
        // slot to hold them.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->bindings[indexOf(t)] != nullptr) {
            reader = state->bindings[indexOf(t)]->reader;
        }
    }
    if (reader == nullptr) {
        // The entity lock is held, as createReader requires, while the mutex has been left,
        // because the creation takes it several times itself.
        reader = createReader(self, state, subscriber, *t, worker, METHOD_NAME);
    }
    return reader;
}

DDS_TopicDescription *DDS_Builtin_lookup_discovery_topicI(DDS_DomainParticipant *self, const char *topic_name,
                                                          REDAWorker *worker, const char *method) {
    const DiscoveryTopic *t = discoveryTopicNamed(topic_name);
    // A name that is not a discovery topic ends here with null and creates nothing. For one that
    // is, the lookup may create both the state and the topic, so asking for a builtin topic is
    // enough to bring it into being.
    BuiltinState *state = t != nullptr ? stateOf(self, true) : nullptr;
    if (state == nullptr) {
        return nullptr;
    }
    DDS_EntityLock locked(&DDS_ParticipantHead_of(self)->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return nullptr;
    }
    DDS_Topic *topic = assertTopic(self, state, *t, worker, method);
    // The lock is given back as soon as the topic is secured; the conversion below needs no
    // protection.
    locked.release();
    return topic != nullptr ? DDS_Topic_as_topicdescription(topic) : nullptr;
}

// First half of deleting a reader: it takes the reader away from its channel or from discovery.
// Null is the normal result for a reader that discovery does not feed. Any other result must be
// passed to DDS_Builtin_end_unbindI with the outcome of the deletion, which frees it or restores
// it.
DDS_BuiltinReaderBinding *DDS_Builtin_unbind_datareaderI(DDS_DataReader *reader) {
    if (reader == nullptr || reader->_subscriber == nullptr) {
        return nullptr;
    }
    // Done for each reader that has a subscriber, before it is known whether discovery feeds it,
    // because channel readers have no binding in the state.
    DDS_Builtin_unbindChannelReaderI(reader);
    DDS_DomainParticipant *participant = reader->_subscriber->_entity._participant;
    // The slot is emptied before discovery is told. The binding itself must stay allocated through
    // the call below, since a delivery still under way uses it.
    Binding *binding = participant != nullptr ? unbind(participant, reader) : nullptr;
    if (binding != nullptr) {
        // Waits for a delivery to the reader under way on another thread.
        DISCPluginManager_unregisterBuiltinTopic(DDS_ParticipantHead_of(participant)->disc_manager,
                                                 binding->topic->kind, workerOf(binding));
    }
    return binding;
}

// Second half of deleting a reader. If it was deleted the binding is freed; if the deletion was
// refused the binding returns to its slot and discovery feeds the reader again. In both cases the
// caller must not use the binding as its own afterwards.
void DDS_Builtin_end_unbindI(DDS_BuiltinReaderBinding *binding, bool readerDeleted) {
    if (binding == nullptr) {
        return;
    }
    // A deleted reader is treated like a missing state: there is no slot to restore, so both lead
    // to the freeing below.
    BuiltinState *state = readerDeleted ? nullptr : stateOf(binding->participant, false);
    if (state == nullptr) {
        OVXOsapiHeap_freeStructure(binding);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Back in its slot before the registration, in the same order as in createReader, so that
        // a lookup finds the old reader instead of making a second one.
        state->bindings[indexOf(binding->topic)] = binding;
    }
    register_(binding);
}

namespace {

// Returns a copy of the slots, so that the callers can talk to discovery for each binding without
// holding the mutex. Null slots are copied as well and must be skipped.
std::array<Binding *, kTopicCount> boundReaders(BuiltinState *state) {
    std::array<Binding *, kTopicCount> bound{};
    std::lock_guard<std::mutex> lock(state->mutex);
    std::copy(std::begin(state->bindings), std::end(state->bindings), bound.begin());
    return bound;
}

// Takes every channel record of state away, unless one may not go yet
// (then none goes); they are freed once the state's mutex is left.
void releaseChannelRecords(BuiltinState *state) {
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
    // released first and the records go after it. Swapping the two lines would run the records'
    // destructors under the mutex, and one that came back to the state would block.
    std::shared_ptr<void> released[DDS_BUILTIN_CHANNEL_RECORD_KIND_COUNT];
    std::lock_guard<std::mutex> lock(state->mutex);
    // All kinds are asked before one is moved. With two records of which the second may not go,
    // the function returns here and the first stays too.
    for (int kind = 0; kind < DDS_BUILTIN_CHANNEL_RECORD_KIND_COUNT; ++kind) {
        void *record = state->channelRecords[kind].get();
        if (record != nullptr && !state->channelRecordMayGo[kind](record)) {
            return;
        }
    }
    std::move(std::begin(state->channelRecords), std::end(state->channelRecords), std::begin(released));
}

}  // namespace

// Asks and changes nothing. Both subscribers must have readers that can all be deleted; one that
// was never made does not stand in the way, nor does a missing state.
bool DDS_DomainParticipant_builtin_entities_deletableI(DDS_DomainParticipant *self) {
    BuiltinState *state = stateOf(self, false);
    if (state == nullptr) {
        return true;
    }
    for (DDS_Subscriber *BuiltinState::*slot : {&BuiltinState::subscriber, &BuiltinState::metaSubscriber}) {
        DDS_Subscriber *subscriber = nullptr;
        {
            // The mutex covers just the reading of the slot, since the question put to the
            // subscriber below takes its locks after the mutex has been left.
            std::lock_guard<std::mutex> lock(state->mutex);
            subscriber = state->*slot;
        }
        if (subscriber != nullptr && !DDS_Subscriber_readers_deletableI(subscriber)) {
            return false;
        }
    }
    return true;
}

// Takes the builtin entities down from users to used: durable announcer, readers with their
// subscribers, channel and message topics, publisher, and finally the discovery topics. A refusal
// does not stop the later steps; it makes the result false. What is gone has a null slot, so a
// repeated call deals with the rest.
bool DDS_DomainParticipant_delete_builtin_entitiesI(DDS_DomainParticipant *self, REDAWorker *worker) {
    BuiltinState *state = stateOf(self, false);
    if (state == nullptr) {
        // Channel and message topics do not depend on the state and have to be removed even when
        // no builtin entity was ever asked for.
        DDS_Builtin_deleteChannelTopicsI(self);
        return DDS_DomainParticipantSecurity_deleteMessageTopicsI(self);
    }
    bool all = deleteVirtualSubscriptionWriter(self, state);
    // Discovery stops feeding the builtin readers before their subscriber's
    // lock is taken to delete them: a delivery under way may be waiting
    // for that lock to call a reader's listener, and unbinding waits for
    // that delivery.
    for (Binding *b : boundReaders(state)) {
        if (b != nullptr) {
            DISCPluginManager_unregisterBuiltinTopic(DDS_ParticipantHead_of(self)->disc_manager, b->topic->kind,
                                                     workerOf(b));
        }
    }
    // The same steps serve both subscribers through pointers to the two slots; the application's
    // builtin subscriber goes first, then that of the channel readers.
    for (DDS_Subscriber *BuiltinState::*slot : {&BuiltinState::subscriber, &BuiltinState::metaSubscriber}) {
        DDS_Subscriber *subscriber = nullptr;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            subscriber = state->*slot;
        }
        if (subscriber == nullptr) {
            continue;
        }
        // Deleting a reader unbinds it from discovery.
        if (DDS_Subscriber_delete_contained_entities(subscriber) != DDS_RETCODE_OK ||
            DDS_Subscriber_destroyI(subscriber, worker) != DDS_RETCODE_OK) {
            // The slot keeps the subscriber when its readers or the subscriber itself could not be
            // deleted, so that it stays in use and a later call can try again.
            all = false;
        } else {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->*slot = nullptr;
        }
    }
    // The readers that could not go are fed again.
    for (Binding *b : boundReaders(state)) {
        if (b != nullptr) {
            register_(b);
        }
    }
    // The secure channel's endpoints, which use the message topics, went
    // with the channels.
    DDS_Builtin_deleteChannelTopicsI(self);
    // The call stands before the test of all, because the other way round an earlier failure would
    // skip it and leave the message topics behind.
    all = DDS_DomainParticipantSecurity_deleteMessageTopicsI(self) && all;
    DDS_Publisher *publisher = nullptr;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        publisher = state->publisher;
    }
    if (publisher != nullptr) {
        if (DDS_DomainParticipant_destroyBuiltinPublisherI(self, publisher, worker) != DDS_RETCODE_OK) {
            // The slot is cleared only after a successful destruction, so a publisher that refused
            // is still returned by the getter and counted.
            all = false;
        } else {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->publisher = nullptr;
        }
    }
    // Topics come after the readers that use them, as DDS refuses to delete a topic in use. If a
    // reader stayed, its topic refuses here and all turns false.
    for (int i = 0; i < kTopicCount; ++i) {
        // The check against the topic table keeps a topic that the application has already deleted
        // from being deleted a second time; its slot is cleared on the way.
        DDS_Topic *topic = standingTopic(self, state, kDiscoveryTopics[i]);
        if (topic == nullptr) {
            continue;
        }
        if (DDS_DomainParticipant_delete_topic(self, topic) != DDS_RETCODE_OK) {
            all = false;
        } else {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->topics[i] = nullptr;
        }
    }
    // The records go unless one still serves the application's groups
    // (they go after the builtin entities; a later call releases them). The
    // state itself stays with the participant: its threads may still be
    // looking for a record under the state's mutex.
    if (all) {
        releaseChannelRecords(state);
    }
    return all;
}

// Ends the life of the state itself, which the deletion of the entities leaves in place. Entities
// must be gone and no other thread may be using the state, since it takes no lock and a pointer
// loaded earlier would dangle. The slot is cleared first, so later looks find no state.
void DDS_DomainParticipant_release_builtin_stateI(DDS_DomainParticipant *self) {
    BuiltinState *state = loadState(self);
    storeState(self, nullptr);
    OVXOsapiHeap_delete(state);
}

// Counts the groups that exist now and makes none. With both subscribers made the answer is 2 for
// subscribers; for publishers it is at most 1. A null participant or a missing state counts as 0.
DDS_Long DDS_DomainParticipant_get_builtin_group_countI(DDS_DomainParticipant *self, bool subscribers) {
    BuiltinState *state = self != nullptr ? stateOf(self, false) : nullptr;
    if (state == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    return subscribers ? (state->subscriber != nullptr ? 1 : 0) + (state->metaSubscriber != nullptr ? 1 : 0)
                       : (state->publisher != nullptr ? 1 : 0);
}

// The slot and the creating function together select the group; builtinGroup does the locking and
// makes it once. Null means an invalid participant, no worker, no lock or a failed creation.
DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriberI(DDS_DomainParticipant *self) {
    return builtinGroup(self, &BuiltinState::subscriber, createSubscriber, "Built-in subscriber.\n",
                        "DDS_DomainParticipant_get_builtin_subscriberI");
}

// Differs from the builtin subscriber in its slot and in the listener that its creating function
// installs.
DDS_Subscriber *DDS_DomainParticipant_get_builtin_meta_subscriberI(DDS_DomainParticipant *self) {
    return builtinGroup(self, &BuiltinState::metaSubscriber, createMetaSubscriber, "Built-in subscriber.\n",
                        "DDS_DomainParticipant_get_builtin_subscriberI");
}

extern "C" {

DDS_C_API DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriber(DDS_DomainParticipant *self) {
    OVXOsapiActivityGuard activity(0, "GET BUILTIN SUB");
    return DDS_DomainParticipant_get_builtin_subscriberI(self);
}

DDS_C_API DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self) {
    OVXOsapiActivityGuard activity(0, "GET BUILTIN PUB");
    // The publisher has no internal getter, so this is where it is first made; until then the
    // group count reports none.
    return builtinGroup(self, &BuiltinState::publisher, createPublisher, "Built-in publisher.\n",
                        "DDS_DomainParticipant_get_builtin_publisher");
}

DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_topic_key(DDS_DomainParticipant *self,
                                                                       DDS_BuiltinTopicKey_t *key) {
    if (self == nullptr || key == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The key is the participant's GUID in the form of a builtin topic key, made by the same
    // conversion that dispose() uses for remote entities. The GUID is copied first, so the
    // participant's own is not touched.
    MIGRtpsGuid guid = *PRESParticipant_getGuidRef(DDS_ParticipantHead_of(self)->core);
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(key, &guid);
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_durable_subscription(DDS_DomainParticipant *self,
                                                                               const DDS_EndpointGroup_t *group,
                                                                               const char *topic_name) {
    // Registering the same role name again writes the same instance once more, so a changed topic
    // name or quorum replaces the earlier one.
    return announceDurable(self, group, topic_name, true, "DDS_DomainParticipant_register_durable_subscription");
}

DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_durable_subscription(DDS_DomainParticipant *self,
                                                                             const DDS_EndpointGroup_t *group) {
    // No topic name is needed, because the role name alone determines the instance to dispose. The
    // quorum in the group plays no part in that choice.
    return announceDurable(self, group, nullptr, false, "DDS_DomainParticipant_delete_durable_subscription");
}

}  // extern "C"
