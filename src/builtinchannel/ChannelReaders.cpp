// The readers an application looks up on the builtin subscriber for a
// channel topic ("DDSServiceRequest", "DDSTypeLookupServiceRequest",
// "DDSTypeLookupServiceReply"). They have no writer of their own: every
// sample that reaches the participant's channel is fed to them as a change
// of the channel writer that sent it, so each remote writer keeps its own
// order and read, take, listeners and conditions work as for any reader.
//
// Locks: g_mutex is a leaf; no feed runs under it. Unbinding a reader waits
// for the feeds to it that are under way.
#include "src/builtinchannel/ChannelReaders.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/PsBuiltinFeed.h"
#include "src/builtinchannel/ChannelFamily.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/subscription/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/topic/TopicImpl.h"
#include "src/topic/TopicQos.h"

namespace {

struct ChannelTopic {
    const char *topicName;
    const char *typeName;
    DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *);
    std::uint32_t writerEntityId;  // of the channel writers that feed the reader
};

constexpr ChannelTopic kTopics[] = {
    {DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_SERVICE_REQUEST_TYPE_NAME, DDS_ServiceRequestTypeSupport_register_type,
     0x000200c2u},
    {DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME,
     DDS_XTypes_TypeLookup_RequestTypeSupport_register_type, 0x000300c3u},
    {DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME, DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME,
     DDS_XTypes_TypeLookup_ReplyTypeSupport_register_type, 0x000301c3u},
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
    DDS_DataReader *reader;
    PRESPsReader *core;
    int busy;  // feeds under way
};

struct TopicSlot {
    DDS_DomainParticipant *participant;
    DDS_Topic *topic;
};

std::mutex g_mutex;
std::condition_variable g_idle;       // with g_mutex: a feed ended
std::vector<Binding *> g_bindings;    // guarded by g_mutex
std::vector<TopicSlot> g_topics;      // guarded by g_mutex

Binding *findBinding(DDS_DomainParticipant *participant, const ChannelTopic *topic) {
    for (Binding *b : g_bindings) {
        if (b->participant == participant && b->topic == topic) {
            return b;
        }
    }
    return nullptr;
}

DDS_Topic *findTopic(DDS_DomainParticipant *participant, const char *name) {
    for (const TopicSlot &s : g_topics) {
        if (s.participant == participant &&
            std::strcmp(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(s.topic)), name) == 0) {
            return s.topic;
        }
    }
    return nullptr;
}

DDS_Topic *assertTopic(DDS_DomainParticipant *participant, const ChannelTopic &t, REDAWorker *worker,
                       const char *method) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (DDS_Topic *topic = findTopic(participant, t.topicName)) {
            return topic;
        }
    }
    if (!DDS_DomainParticipant_is_type_registered(participant, t.typeName) &&
        t.registerType(participant, t.typeName) != DDS_RETCODE_OK) {
        DDS_ChannelLog_exception(method, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, t.typeName);
        return nullptr;
    }
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    DDS_Topic *topic = nullptr;
    if (DDS_TopicQos_get_defaultI(&qos) == DDS_RETCODE_OK) {
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        bool needsEnable = false;
        topic = DDS_Topic_createI(&needsEnable, participant, participant->topic_table, t.topicName, t.typeName, &qos,
                                  nullptr, DDS_STATUS_MASK_NONE, worker);
        if (topic != nullptr && needsEnable && DDS_Entity_enable(&topic->_entity) != DDS_RETCODE_OK) {
            DDS_DomainParticipant_delete_topic(participant, topic);
            topic = nullptr;
        }
    }
    DDS_TopicQos_finalize(&qos);
    if (topic == nullptr) {
        DDS_ChannelLog_exception(method, OVX_LOG_CREATION_FAILURE_s, t.topicName);
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_topics.push_back({participant, topic});
    } catch (const std::bad_alloc &) {
        DDS_DomainParticipant_delete_topic(participant, topic);
        return nullptr;
    }
    return topic;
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
    auto *binding =
        reader == nullptr ? nullptr : new (std::nothrow) Binding{participant, &t, reader, reader->_reader, 0};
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

void releaseSample(const ChannelTopic *t, void *sample) {
    if (t == &kTopics[0]) {
        DDS_ServiceRequestPluginSupport_destroy_data(static_cast<DDS_ServiceRequest *>(sample));
    } else if (t == &kTopics[1]) {
        DDS_XTypes_TypeLookup_RequestPluginSupport_destroy_data(static_cast<DDS_XTypes_TypeLookup_Request *>(sample));
    } else {
        DDS_XTypes_TypeLookup_ReplyPluginSupport_destroy_data(static_cast<DDS_XTypes_TypeLookup_Reply *>(sample));
    }
}

template <const ChannelTopic *T>
void releaseOf(void *sample) {
    releaseSample(T, sample);
}

using Release = void (*)(void *);
constexpr Release kReleases[] = {&releaseOf<&kTopics[0]>, &releaseOf<&kTopics[1]>, &releaseOf<&kTopics[2]>};

}  // namespace

DDS_DataReader *DDS_Builtin_lookupChannelReaderI(DDS_Subscriber *subscriber, const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_Builtin_lookupChannelReaderI";
    const ChannelTopic *t = topicNamed(topic_name);
    DDS_DomainParticipant *participant = subscriber != nullptr ? subscriber->_entity._participant : nullptr;
    if (t == nullptr || participant == nullptr) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Binding *b = findBinding(participant, t)) {
            return b->reader;
        }
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    if (worker == nullptr || DDS_Entity_lock(&participant->entity) != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_DataReader *reader = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Binding *b = findBinding(participant, t)) {
            reader = b->reader;
        }
    }
    if (reader == nullptr) {
        reader = createReader(subscriber, participant, *t, worker, METHOD_NAME);
    }
    DDS_Entity_unlock(&participant->entity);
    return reader;
}

void DDS_Builtin_unbindChannelReaderI(DDS_DataReader *reader) {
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

bool DDS_Builtin_deleteChannelTopicsI(DDS_DomainParticipant *participant) {
    std::vector<DDS_Topic *> topics;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = g_topics.begin(); it != g_topics.end();) {
            if (it->participant == participant) {
                topics.push_back(it->topic);
                it = g_topics.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool all = true;
    for (DDS_Topic *topic : topics) {
        all = DDS_DomainParticipant_delete_topic(participant, topic) == DDS_RETCODE_OK && all;
    }
    return all;
}

bool DDS_Builtin_hasChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name) {
    const ChannelTopic *t = topicNamed(topic_name);
    std::lock_guard<std::mutex> lock(g_mutex);
    return t != nullptr && findBinding(participant, t) != nullptr;
}

bool DDS_Builtin_feedChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name,
                                    const DDS_GUID_t *senderParticipant, void *sample, REDAWorker *worker) {
    const ChannelTopic *t = topicNamed(topic_name);
    if (t == nullptr || sample == nullptr) {
        return false;
    }
    const Release release = kReleases[t - kTopics];
    Binding *binding = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        binding = findBinding(participant, t);
        if (binding != nullptr) {
            ++binding->busy;
        }
    }
    if (binding == nullptr) {
        release(sample);
        return true;  // nobody reads the channel: the sample is dropped
    }
    MIGRtpsGuid source{};
    OVXOsapiGuid_fromOctets(senderParticipant->value, &source);
    source.objectId = t->writerEntityId;
    const unsigned char key[16] = {};
    const bool kept = PRESPsReader_feedSample(binding->core, key, &source, sample, release, worker);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        --binding->busy;
        g_idle.notify_all();
    }
    return kept;
}
