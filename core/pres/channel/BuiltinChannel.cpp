#include "core/pres/channel/BuiltinChannel.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/reda/Result.h"
#include "core/log/CommonTemplates.h"
#include "core/reda/LockOrder.h"

namespace {

struct ChannelState {
    PRESParticipant *participant = nullptr;
    PRESPsService *service = nullptr;
    PRESContentFilterTypeTable *filters = nullptr;
    DDS_Long domainId = 0;
    std::uint32_t mask = 0;
    void *owner = nullptr;
    int busy = 0;  // dispatches under way, guarded by g_mutex
};

std::mutex g_mutex;
// The condition and the table are never destroyed: the participants'
// threads may still dispatch while a process that did not delete them
// runs its static teardown.
auto &g_idle = *new std::condition_variable;  // with g_mutex: a dispatch ended
PRESBuiltinChannelForwarder g_forwarder{};     // guarded by g_mutex
PRESGenericMessageHandlers g_messages{};       // guarded by g_mutex
auto &g_states = *new std::map<PRESParticipant *, std::shared_ptr<ChannelState>>;  // guarded by g_mutex

bool enabled(const ChannelState &s, std::uint32_t channel) { return (s.mask & channel) == channel; }

// The state of a participant whose channel is enabled, marked busy; NULL
// otherwise.
std::shared_ptr<ChannelState> acquire(PRESParticipant *p, std::uint32_t channel) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_states.find(p);
    if (it == g_states.end() || !enabled(*it->second, channel)) {
        return nullptr;
    }
    ++it->second->busy;
    return it->second;
}

void release(const std::shared_ptr<ChannelState> &s) {
    std::lock_guard<std::mutex> lock(g_mutex);
    --s->busy;
    g_idle.notify_all();
}

struct ChannelName {
    const char *topicName;
    std::uint32_t channel;
};

constexpr ChannelName kChannels[] = {
    {"DDSServiceRequest", PRES_BUILTIN_CHANNEL_SERVICE_REQUEST},
    // Instance-state responses answer service requests.
    {"DDSInstanceStateDataResponse", PRES_BUILTIN_CHANNEL_SERVICE_REQUEST},
    {"DDSTypeLookupServiceRequest", PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REQUEST},
    {"DDSTypeLookupServiceReply", PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REPLY},
};

std::uint32_t channelOf(const char *topicName) {
    for (const ChannelName &c : kChannels) {
        if (topicName != nullptr && std::strcmp(topicName, c.topicName) == 0) {
            return c.channel;
        }
    }
    return 0;
}

void deliver(const ChannelState &s, void *sender, const MIGRtpsGuid *writer, const char *topicName,
             PRESPsChangeKind kind, const unsigned char *cdr, std::uint32_t length, REDAWorker *worker) {
    PRESBuiltinChannelForwarder forwarder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        forwarder = g_forwarder;
    }
    if (forwarder.deliverChannelSample != nullptr) {
        forwarder.deliverChannelSample(forwarder.param, s.owner, sender, writer, topicName, kind, cdr, length,
                                       worker);
    }
}

std::uint32_t dispatchRequest(const ChannelState &s, const char *topicName, DDS_Long id, const void *sample,
                              REDAWorker *worker) {
    const char *const method = "PRESParticipant_dispatchBuiltinChannelSample";
    PRESBuiltinChannelForwarder forwarder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        forwarder = g_forwarder;
    }
    if (forwarder.transformSampleToPres == nullptr) {
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    PRESServiceRequest request{};
    if (!forwarder.transformSampleToPres(forwarder.param, topicName, id, sample, &request)) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    std::uint32_t code = PRES_RETCODE_ERROR;
    switch (request.serviceId) {
    case PRES_TOPIC_QUERY_SERVICE_REQUEST_ID:
        request.topicQuery.domainId = s.domainId;
        // Kept first: a writer that matches a reader of another process
        // after the dispatch looked answers when it matches.
        PRESServiceRequestWire_rememberQuery(s.service, s.filters, &request.topicQuery);
        if (PRESPsService_dispatchTopicQuery(s.service, s.filters, &request.topicQuery, nullptr, worker)) {
            code = PRES_RETCODE_OK;
        }
        break;
    default:
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_s,
                             "dispatch a request of a service this participant does not offer");
        break;
    }
    if (forwarder.returnPresSampleLoan != nullptr) {
        forwarder.returnPresSampleLoan(forwarder.param, topicName, &request);
    }
    return code;
}

}  // namespace

void PRESParticipant_setBuiltinChannelForwarder(const PRESBuiltinChannelForwarder *forwarder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_forwarder = forwarder != nullptr ? *forwarder : PRESBuiltinChannelForwarder{};
}

bool PRESParticipant_enableBuiltinChannels(PRESParticipant *self, PRESPsService *service,
                                           PRESContentFilterTypeTable *filters, DDS_Long domainId,
                                           std::uint32_t mask, void *owner) {
    if (self == nullptr || service == nullptr) {
        return false;
    }
    try {
        auto state = std::make_shared<ChannelState>();
        state->participant = self;
        state->service = service;
        state->filters = filters;
        state->domainId = domainId;
        state->mask = mask;
        state->owner = owner;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_states[self] = std::move(state);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void PRESParticipant_disableBuiltinChannels(PRESParticipant *self) {
    std::vector<std::shared_ptr<ChannelState>> reached;
    std::shared_ptr<ChannelState> state;
    PRESBuiltinChannelForwarder forwarder;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        auto it = g_states.find(self);
        if (it == g_states.end()) {
            return;
        }
        state = it->second;
        g_states.erase(it);
        g_idle.wait(lock, [&] { return state->busy == 0; });
        forwarder = g_forwarder;
        if (forwarder.serviceRequestWriterLeft != nullptr && enabled(*state, PRES_BUILTIN_CHANNEL_SERVICE_REQUEST)) {
            for (auto &[participant, other] : g_states) {
                if (other->domainId == state->domainId && enabled(*other, PRES_BUILTIN_CHANNEL_SERVICE_REQUEST)) {
                    try {
                        reached.push_back(other);
                        ++other->busy;
                    } catch (const std::bad_alloc &) {
                        break;  // the others keep the writer's queue until they go
                    }
                }
            }
        }
    }
    for (auto &other : reached) {
        forwarder.serviceRequestWriterLeft(forwarder.param, other->owner, state->owner, nullptr, nullptr);
        release(other);
    }
}

void PRESParticipant_onServiceRequestWriterLeft(PRESParticipant *self, const MIGRtpsGuid *writer,
                                                REDAWorker *worker) {
    std::shared_ptr<ChannelState> state = acquire(self, PRES_BUILTIN_CHANNEL_SERVICE_REQUEST);
    if (state == nullptr) {
        return;
    }
    PRESBuiltinChannelForwarder forwarder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        forwarder = g_forwarder;
    }
    if (forwarder.serviceRequestWriterLeft != nullptr && writer != nullptr) {
        forwarder.serviceRequestWriterLeft(forwarder.param, state->owner, nullptr, writer, worker);
    }
    release(state);
}

bool PRESParticipant_isBuiltinChannelEnabled(PRESParticipant *self, std::uint32_t channel) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_states.find(self);
    return it != g_states.end() && enabled(*it->second, channel);
}

static bool writeChange(PRESParticipant *self, const char *topicName, PRESPsChangeKind kind,
                        const unsigned char *cdr, std::uint32_t length, DDS_Long *receivers, REDAWorker *worker,
                        const MIGRtpsGuid *writer) {
    if (receivers != nullptr) {
        *receivers = 0;
    }
    const std::uint32_t channel = channelOf(topicName);
    if (channel == 0 || cdr == nullptr) {
        return false;
    }
    if (length > PRES_SERVICE_REQUEST_MAX_SIZE && std::strcmp(topicName, "DDSServiceRequest") == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "write a service request of %u bytes (at most %u)", length,
                      PRES_SERVICE_REQUEST_MAX_SIZE);
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESParticipant_writeBuiltinChannelSample",
                             OVX_LOG_ANY_FAILURE_s, text);
        return false;
    }
    std::vector<std::shared_ptr<ChannelState>> targets;
    void *sender = nullptr;
    PRESPsService *service = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto own = g_states.find(self);
        if (own == g_states.end() || !enabled(*own->second, channel)) {
            return false;
        }
        sender = own->second->owner;
        service = own->second->service;
        try {
            for (auto &[participant, state] : g_states) {
                if (state->domainId == own->second->domainId && enabled(*state, channel)) {
                    ++state->busy;
                    targets.push_back(state);
                }
            }
        } catch (const std::bad_alloc &) {
            for (auto &state : targets) {
                --state->busy;
            }
            g_idle.notify_all();
            return false;
        }
    }
    for (auto &state : targets) {
        deliver(*state, sender, writer, topicName, kind, cdr, length, worker);
        release(state);
    }
    // Service requests reach the participants of other processes too; their
    // withdrawal travels there on its own (PRESServiceRequestWire_withdraw).
    if (kind == PRES_PS_CHANGE_WRITE && channel == PRES_BUILTIN_CHANNEL_SERVICE_REQUEST &&
        std::strcmp(topicName, "DDSServiceRequest") == 0) {
        PRESServiceRequestWire_write(service, cdr, length);
    }
    // Type lookups reach the participants of other processes: a request
    // every paired one, a reply the one whose request it answers.
    if (kind == PRES_PS_CHANGE_WRITE && channel == PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REQUEST) {
        (void)PRESTypeLookupWire_sendRequest(service, nullptr, cdr, length);
    } else if (kind == PRES_PS_CHANGE_WRITE && channel == PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REPLY) {
        (void)PRESTypeLookupWire_sendReply(service, cdr, length);
    }
    if (receivers != nullptr) {
        *receivers = static_cast<DDS_Long>(targets.size());
    }
    return true;
}

bool PRESParticipant_writeBuiltinChannelSample(PRESParticipant *self, const char *topicName,
                                               const unsigned char *cdr, std::uint32_t length, DDS_Long *receivers,
                                               REDAWorker *worker, const MIGRtpsGuid *writer) {
    return writeChange(self, topicName, PRES_PS_CHANGE_WRITE, cdr, length, receivers, worker, writer);
}

bool PRESParticipant_writeBuiltinChannelChange(PRESParticipant *self, const char *topicName, PRESPsChangeKind kind,
                                               const unsigned char *cdr, std::uint32_t length, DDS_Long *receivers,
                                               REDAWorker *worker) {
    return writeChange(self, topicName, kind, cdr, length, receivers, worker, nullptr);
}

bool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, const char *topicName,
                                                  const unsigned char *cdr, std::uint32_t length,
                                                  REDAWorker *worker, const MIGRtpsGuid *writer) {
    std::shared_ptr<ChannelState> state = acquire(self, channelOf(topicName));
    if (state == nullptr || cdr == nullptr) {
        if (state != nullptr) {
            release(state);
        }
        return false;
    }
    deliver(*state, nullptr, writer, topicName, PRES_PS_CHANGE_WRITE, cdr, length, worker);
    release(state);
    return true;
}

void PRESParticipant_setGenericMessageHandlers(const PRESGenericMessageHandlers *handlers) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages = handlers != nullptr ? *handlers : PRESGenericMessageHandlers{};
}

bool PRESParticipant_onAfterRemoteParticipantSecureVolatileReaderInactivated(PRESParticipant *self,
                                                                              const MIGRtpsGuid *reader,
                                                                              REDAWorker *worker) {
    PRESGenericMessageHandlers handlers;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handlers = g_messages;
    }
    return self != nullptr && reader != nullptr && handlers.onSecureVolatileReaderInactive != nullptr &&
           handlers.onSecureVolatileReaderInactive(self, reader, worker);
}

bool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, std::uint32_t *outCode,
                                                  const char *topicName, DDS_Long id, const void *sample,
                                                  REDAWorker *worker) {
    std::uint32_t code = PRES_RETCODE_PRECONDITION_NOT_MET;
    // The security exchange's messages need no channel of the domain.
    if (topicName != nullptr && std::strcmp(topicName, "[ParticipantGenericMessage]") == 0) {
        PRESGenericMessageHandlers handlers;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            handlers = g_messages;
        }
        if (self == nullptr || sample == nullptr) {
            code = PRES_RETCODE_BAD_PARAMETER;
        } else if (handlers.onMessage != nullptr) {
            code = handlers.onMessage(self, id, sample, worker) ? PRES_RETCODE_OK : PRES_RETCODE_ERROR;
        }
        if (outCode != nullptr) {
            *outCode = code;
        }
        return code == PRES_RETCODE_OK;
    }
    if (std::shared_ptr<ChannelState> state = acquire(self, channelOf(topicName))) {
        code = sample != nullptr ? dispatchRequest(*state, topicName, id, sample, worker) : PRES_RETCODE_BAD_PARAMETER;
        release(state);
    }
    if (outCode != nullptr) {
        *outCode = code;
    }
    return code == PRES_RETCODE_OK;
}
