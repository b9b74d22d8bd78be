// The readers an application looks up on the builtin subscriber for a
// channel topic ("DDSServiceRequest", "DDSTypeLookupServiceRequest",
// "DDSTypeLookupServiceReply"), and on any subscriber for the instance-state
// responses to its readers ("DDSInstanceStateDataResponse"). They have no
// writer of their own: every sample that reaches the participant's channel
// is fed to them as a change of the writer that sent it, so each remote
// writer keeps its own order and read, take, listeners and conditions work
// as for any reader.
//
// Locks: g_mutex is a leaf; no feed runs under it. Unbinding a reader waits
// for the feeds to it that are under way.
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/GenericMessageEndpoints.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/PsBuiltinFeed.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/domain/ParticipantAccess.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/topic/TopicImpl.h"
#include "src/topic/TopicQos.h"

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
     MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER, false, &destroyOf<DDS_ServiceRequest, DDS_ServiceRequestPluginSupport_destroy_data>},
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
    DDS_DomainParticipant *participant;
    const ChannelTopic *topic;
    DDS_Subscriber *subscriber;
    std::uint32_t groupOid;  // the subscriber's
    DDS_DataReader *reader;
    PRESPsReader *core;
    int busy;  // feeds under way
};

std::mutex g_mutex;
std::condition_variable g_idle;       // with g_mutex: a feed ended
std::vector<Binding *> g_bindings;    // guarded by g_mutex

// subscriber NULL: any subscriber.
Binding *findBinding(DDS_DomainParticipant *participant, const ChannelTopic *topic, const DDS_Subscriber *subscriber) {
    for (Binding *b : g_bindings) {
        if (b->participant == participant && b->topic == topic &&
            (subscriber == nullptr || b->subscriber == subscriber)) {
            return b;
        }
    }
    return nullptr;
}

std::uint32_t groupOidOf(DDS_Subscriber *subscriber) {
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_Subscriber_as_entity(subscriber));
    return OVXOsapiGuid_readWordBigEndian(handle.key_hash.value + 12);
}

// Feeds sample to binding (marked busy by the caller) and ends the mark.
bool feed(Binding *binding, const MIGRtpsGuid &source, void *sample, REDAWorker *worker) {
    const unsigned char key[16] = {};
    const bool kept = PRESPsReader_feedSample(binding->core, key, &source, sample, binding->topic->release, worker);
    std::lock_guard<std::mutex> lock(g_mutex);
    --binding->busy;
    g_idle.notify_all();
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
    auto *binding = reader == nullptr ? nullptr
                                      : new (std::nothrow) Binding{participant, &t, subscriber, groupOidOf(subscriber),
                                                                   reader, reader->_reader, 0};
    bool bound = false;
    if (binding != nullptr) {
        try {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_bindings.push_back(binding);
            bound = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!bound) {
        delete binding;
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
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Binding *b = findBinding(participant, t, subscriber)) {
            return b->reader;
        }
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr || DDS_Entity_lock(&DDS_ParticipantHead_of(participant)->entity) != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_DataReader *reader = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Binding *b = findBinding(participant, t, subscriber)) {
            reader = b->reader;
        }
    }
    if (reader == nullptr) {
        reader = createReader(subscriber, participant, *t, worker, METHOD_NAME);
    }
    DDS_Entity_unlock(&DDS_ParticipantHead_of(participant)->entity);
    return reader;
}

void DDS_Builtin_unbindChannelReaderI(DDS_DataReader *reader) {
    DDS_ServiceRequestChannel_unbindReaderI(reader);
    DDS_InstanceStateEndpoints_unbindReaderI(reader);
    DDS_GenericMessageEndpoints_unbindReaderI(reader);
    std::unique_lock<std::mutex> lock(g_mutex);
    for (auto it = g_bindings.begin(); it != g_bindings.end(); ++it) {
        Binding *b = *it;
        if (b->reader == reader) {
            g_bindings.erase(it);
            g_idle.wait(lock, [b] { return b->busy == 0; });
            delete b;
            return;
        }
    }
}

void DDS_Builtin_deleteChannelTopicsI(DDS_DomainParticipant *participant) {
    DDS_ServiceRequestChannel_deleteEndpointsI(participant);
    DDS_GenericMessageEndpoints_deleteI(participant);
    for (const ChannelTopic &t : kTopics) {
        {
            // A topic a reader still uses goes with the participant's
            // other topics.
            std::lock_guard<std::mutex> lock(g_mutex);
            if (findBinding(participant, &t, nullptr) != nullptr) {
                continue;
            }
        }
        if (DDS_Topic *topic = findTopic(participant, t.topicName)) {
            (void)DDS_DomainParticipant_delete_topic(participant, topic);
        }
    }
}

bool DDS_Builtin_hasChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name) {
    const ChannelTopic *t = topicNamed(topic_name);
    std::lock_guard<std::mutex> lock(g_mutex);
    return t != nullptr && findBinding(participant, t, nullptr) != nullptr;
}

bool DDS_Builtin_feedChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name,
                                    const DDS_GUID_t *senderParticipant, void *sample, REDAWorker *worker) {
    const ChannelTopic *t = topicNamed(topic_name);
    if (t == nullptr || sample == nullptr) {
        return false;
    }
    Binding *binding = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        binding = findBinding(participant, t, nullptr);
        if (binding != nullptr) {
            ++binding->busy;
        }
    }
    if (binding == nullptr) {
        t->release(sample);
        return true;  // nobody reads the channel: the sample is dropped
    }
    MIGRtpsGuid source{};
    OVXOsapiGuid_fromOctets(senderParticipant->value, &source);
    source.objectId = t->writerEntityId;
    return feed(binding, source, sample, worker);
}

bool DDS_Builtin_withChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name,
                                    const std::function<void(DDS_DataReader *)> &use,
                                    const DDS_Subscriber *subscriber) {
    const ChannelTopic *t = topicNamed(topic_name);
    Binding *binding = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        binding = t != nullptr ? findBinding(participant, t, subscriber) : nullptr;
        if (binding == nullptr) {
            return false;
        }
        ++binding->busy;
    }
    use(binding->reader);
    std::lock_guard<std::mutex> lock(g_mutex);
    --binding->busy;
    g_idle.notify_all();
    return true;
}
