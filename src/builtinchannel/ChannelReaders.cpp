// The readers an application looks up on the builtin subscriber for a
// channel topic ("DDSServiceRequest", "DDSTypeLookupServiceRequest",
// "DDSTypeLookupServiceReply"), and on any subscriber for the instance-state
// responses to its readers ("DDSInstanceStateDataResponse"). They have no
// writer of their own: every sample that reaches the participant's channel
// is fed to them as a change of the writer that sent it, so each remote
// writer keeps its own order and read, take, listeners and conditions work
// as for any reader.
//
// A participant's channel readers are a record its builtin state holds.
//
// Locks: the record's mutex is a leaf; no feed runs under it. Unbinding a
// reader waits for the feeds to it that are under way.
#include "src/builtinchannel/ChannelReaders.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/pres/PsBuiltinFeed.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "src/builtinchannel/GenericMessageEndpoints.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/domain/ParticipantAccess.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/topic/TopicImpl.h"
#include "src/topic/TopicQos.h"
#include "src/infrastructure/entity/Entity.h"

namespace {

struct ChannelTopic {
    const char *topicName;
    const char *typeName;
    DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *);
    std::uint32_t writerEntityId;  // of the channel writers that feed the reader
    bool anySubscriber;            // else the builtin subscriber's alone
    void (*release)(void *sample);
};

template <class T, void (*Destroy)(T *)>
void destroyOf(void *sample) {
    Destroy(static_cast<T *>(sample));
}

constexpr ChannelTopic kTopics[] = {
    {DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_SERVICE_REQUEST_TYPE_NAME, DDS_ServiceRequestTypeSupport_register_type,
     MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER, false,
     &destroyOf<DDS_ServiceRequest, DDS_ServiceRequestPluginSupport_destroy_data>},
    {DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME,
     DDS_XTypes_TypeLookup_RequestTypeSupport_register_type, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER, false,
     &destroyOf<DDS_XTypes_TypeLookup_Request, DDS_XTypes_TypeLookup_RequestPluginSupport_destroy_data>},
    {DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME, DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME,
     DDS_XTypes_TypeLookup_ReplyTypeSupport_register_type, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER, false,
     &destroyOf<DDS_XTypes_TypeLookup_Reply, DDS_XTypes_TypeLookup_ReplyPluginSupport_destroy_data>},
    // The writer's own GUID names the source of a response.
    {DDS_INSTANCE_STATE_TOPIC_NAME, DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME,
     DDS_InstanceStateDataResponseTypeSupport_register_type, 0, true,
     &destroyOf<DDS_InstanceStateDataResponse, DDS_InstanceStateDataResponsePluginSupport_destroy_data>},
};

const ChannelTopic *topicNamed(const char *name) {
    for (const ChannelTopic &t : kTopics) {
        if (name != nullptr && std::strcmp(name, t.topicName) == 0) {
            return &t;
        }
    }
    return nullptr;
}

struct Binding {
    const ChannelTopic *topic;
    DDS_Subscriber *subscriber;
    std::uint32_t groupOid;  // the subscriber's
    DDS_DataReader *reader;
    PRESPsReader *core;
    int busy;  // feeds under way
};

// The channel readers of one participant, a record its builtin state holds.
struct Readers {
    std::mutex mutex;
    std::condition_variable idle;                    // with mutex: a feed ended
    std::vector<std::unique_ptr<Binding>> bindings;  // guarded by mutex

    // A reader of an application's subscriber may outlive the builtin
    // entities.
    bool mayGo() {
        std::lock_guard<std::mutex> lock(mutex);
        return bindings.empty();
    }
};

std::shared_ptr<Readers> readersOf(DDS_DomainParticipant *participant, bool create = false) {
    return DDS_Builtin_channelRecord<Readers>(participant, DDS_BUILTIN_CHANNEL_RECORD_CHANNEL_READERS, create);
}

// r's mutex held; subscriber NULL: any subscriber.
Binding *findBindingLocked(Readers &r, const ChannelTopic *topic, const DDS_Subscriber *subscriber) {
    OVX_ASSERT_HELD(r.mutex);
    for (const auto &b : r.bindings) {
        if (b->topic == topic && (subscriber == nullptr || b->subscriber == subscriber)) {
            return b.get();
        }
    }
    return nullptr;
}

// The binding of the participant's reader of topic (in subscriber, when
// given), marked busy; NULL when there is none.
Binding *acquire(Readers *r, const ChannelTopic *topic, const DDS_Subscriber *subscriber) {
    if (r == nullptr || topic == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(r->mutex);
    Binding *b = findBindingLocked(*r, topic, subscriber);
    if (b != nullptr) {
        ++b->busy;
    }
    return b;
}

void release(Readers &r, Binding *binding) {
    std::lock_guard<std::mutex> lock(r.mutex);
    OVX_ASSERT(binding->busy > 0);
    --binding->busy;
    r.idle.notify_all();
}

// The reader the participant has of topic in subscriber, NULL for none.
DDS_DataReader *boundReader(DDS_DomainParticipant *participant, const ChannelTopic *topic,
                            const DDS_Subscriber *subscriber) {
    const std::shared_ptr<Readers> r = readersOf(participant);
    if (r == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(r->mutex);
    Binding *b = findBindingLocked(*r, topic, subscriber);
    return b != nullptr ? b->reader : nullptr;
}

std::uint32_t groupOidOf(DDS_Subscriber *subscriber) {
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_Subscriber_as_entity(subscriber));
    return OVXOsapiGuid_readWordBigEndian(handle.key_hash.value + 12);
}

// Feeds sample to binding (marked busy by the caller) and ends the mark.
bool feed(Readers &r, Binding *binding, const MIGRtpsGuid &source, void *sample, REDAWorker *worker) {
    const unsigned char key[16] = {};
    const bool kept = PRESPsReader_feedSample(binding->core, key, &source, sample, binding->topic->release, worker);
    release(r, binding);
    return kept;
}

DDS_Topic *findTopic(DDS_DomainParticipant *participant, const char *name) {
    DDS_TopicDescription *description = DDS_DomainParticipant_lookup_topicdescription(participant, name);
    return description != nullptr ? DDS_Topic_narrow(description) : nullptr;
}

DDS_Topic *assertTopic(DDS_DomainParticipant *participant, const ChannelTopic &t, REDAWorker *worker,
                       const char *method) {
    return DDS_Builtin_assertChannelTopicI(participant, t.topicName, t.typeName, t.registerType, worker, method);
}

DDS_DataReader *createReader(DDS_Subscriber *subscriber, DDS_DomainParticipant *participant, const ChannelTopic &t,
                             REDAWorker *worker, const char *method) {
    DDS_Topic *topic = assertTopic(participant, t, worker, method);
    if (topic == nullptr) {
        return nullptr;
    }
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_DataReader *reader = nullptr;
    if (DDS_Builtin_getDefaultCacheDataReaderQos(&qos, participant, t.topicName)) {
        reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &qos, nullptr,
                                                  DDS_STATUS_MASK_NONE);
    }
    DDS_DataReaderQos_finalize(&qos);
    bool bound = false;
    const std::shared_ptr<Readers> r = reader != nullptr ? readersOf(participant, true) : nullptr;
    if (r != nullptr) {
        try {
            auto binding =
                std::make_unique<Binding>(Binding{&t, subscriber, groupOidOf(subscriber), reader, reader->_reader, 0});
            std::lock_guard<std::mutex> lock(r->mutex);
            r->bindings.push_back(std::move(binding));
            bound = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!bound) {
        if (reader != nullptr) {
            DDS_Subscriber_delete_datareader(subscriber, reader);
        }
        DDS_ChannelLog_exception(method, OVX_LOG_CREATION_FAILURE_s, "builtin channel reader");
        return nullptr;
    }
    return reader;
}

}  // namespace

DDS_DataReader *DDS_Builtin_lookupChannelReaderI(DDS_Subscriber *subscriber, const char *topic_name,
                                                 bool builtinSubscriber) {
    static const char *const METHOD_NAME = "DDS_Builtin_lookupChannelReaderI";
    const ChannelTopic *t = topicNamed(topic_name);
    DDS_DomainParticipant *participant = subscriber != nullptr ? subscriber->_entity._participant : nullptr;
    if (t == nullptr || participant == nullptr || (!t->anySubscriber && !builtinSubscriber)) {
        return nullptr;
    }
    // Responses reach a subscriber only for its readers that recover.
    if (t->anySubscriber && DDS_Subscriber_instanceStateReaderI(subscriber, false) == nullptr &&
        DDS_Subscriber_instanceStateReaderI(subscriber, true) == nullptr) {
        return nullptr;
    }
    if (DDS_DataReader *reader = boundReader(participant, t, subscriber)) {
        return reader;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    const DDS_EntityLock locked(&DDS_ParticipantHead_of(participant)->entity);
    if (!locked.held()) {
        return nullptr;
    }
    DDS_DataReader *reader = boundReader(participant, t, subscriber);
    if (reader == nullptr) {
        reader = createReader(subscriber, participant, *t, worker, METHOD_NAME);
    }
    return reader;
}

DDS_DomainParticipant *DDS_Builtin_participantOfReaderI(DDS_DataReader *reader) {
    return reader != nullptr && reader->_subscriber != nullptr ? reader->_subscriber->_entity._participant : nullptr;
}

void DDS_Builtin_unbindChannelReaderI(DDS_DataReader *reader) {
    DDS_ServiceRequestChannel_unbindReaderI(reader);
    DDS_InstanceStateEndpoints_unbindReaderI(reader);
    DDS_GenericMessageEndpoints_unbindReaderI(reader);
    const std::shared_ptr<Readers> r = readersOf(DDS_Builtin_participantOfReaderI(reader));
    if (r == nullptr || reader == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> lock(r->mutex);
    auto it =
        std::find_if(r->bindings.begin(), r->bindings.end(), [reader](const auto &b) { return b->reader == reader; });
    if (it != r->bindings.end()) {
        const std::unique_ptr<Binding> b = std::move(*it);
        r->bindings.erase(it);
        r->idle.wait(lock, [&b] { return b->busy == 0; });
    }
}

void DDS_Builtin_deleteChannelTopicsI(DDS_DomainParticipant *participant) {
    DDS_ServiceRequestChannel_deleteEndpointsI(participant);
    DDS_GenericMessageEndpoints_deleteI(participant);
    for (const ChannelTopic &t : kTopics) {
        // A topic a reader still uses goes with the participant's other
        // topics.
        if (boundReader(participant, &t, nullptr) != nullptr) {
            continue;
        }
        if (DDS_Topic *topic = findTopic(participant, t.topicName)) {
            (void)DDS_DomainParticipant_delete_topic(participant, topic);
        }
    }
}

bool DDS_Builtin_hasChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name) {
    const ChannelTopic *t = topicNamed(topic_name);
    return t != nullptr && boundReader(participant, t, nullptr) != nullptr;
}

bool DDS_Builtin_feedChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name,
                                    const DDS_GUID_t *senderParticipant, void *sample, REDAWorker *worker) {
    const ChannelTopic *t = topicNamed(topic_name);
    if (t == nullptr || sample == nullptr) {
        return false;
    }
    const std::shared_ptr<Readers> r = readersOf(participant);
    Binding *binding = acquire(r.get(), t, nullptr);
    if (binding == nullptr) {
        t->release(sample);
        return true;  // nobody reads the channel: the sample is dropped
    }
    MIGRtpsGuid source{};
    OVXOsapiGuid_fromOctets(senderParticipant->value, &source);
    source.objectId = t->writerEntityId;
    return feed(*r, binding, source, sample, worker);
}

bool DDS_Builtin_withChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name,
                                    const std::function<void(DDS_DataReader *)> &use,
                                    const DDS_Subscriber *subscriber) {
    const std::shared_ptr<Readers> r = readersOf(participant);
    Binding *binding = acquire(r.get(), topicNamed(topic_name), subscriber);
    if (binding == nullptr) {
        return false;
    }
    use(binding->reader);
    release(*r, binding);
    return true;
}
