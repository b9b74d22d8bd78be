// The builtin request channels within one process: each domain has a bus
// that carries a participant's channel samples to every participant of the
// domain whose channel is enabled, and a participant's enabled channels
// live in its own channel record. Apart from the wires, which carry the
// same samples to other processes.
#include "core/pres/channel/BuiltinChannel.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/pres/channel/ParticipantChannels.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Result.h"

namespace {

// The participants of one domain whose channels are enabled.
struct DomainBus {
    std::mutex mutex;              // leaf, after a participant's channel record's
    std::condition_variable idle;  // with mutex: a dispatch ended
    // Guarded by mutex.
    std::vector<std::shared_ptr<PRESBuiltinChannelState>> members;
};

}  // namespace

// One enabling of a participant's channels. enableBuiltinChannels fills it and publishes it in the
// participant's channel record; from then on its mask, owner and service stay as they are, and a
// later enabling makes a new state instead of changing this one. Shared pointers hold it, so a
// writer that picked it as a target can still use it after it left the bus.
struct PRESBuiltinChannelState {
    PRESParticipant *participant = nullptr;
    PRESPsService *service = nullptr;
    PRESContentFilterTypeTable *filters = nullptr;
    DDS_Long domainId = 0;
    std::uint32_t mask = 0;
    void *owner = nullptr;
    // Set by joinBus and kept after leaveBus: release and the wait in disableBuiltinChannels still
    // lock this bus when the domain map has already dropped it.
    std::shared_ptr<DomainBus> bus;
    int busy = 0;  // dispatches under way, guarded by bus->mutex
};

namespace {

using ChannelState = PRESBuiltinChannelState;

// What the library installs once for the whole process: the forwarder and
// the security exchange's handlers. Never destroyed: the participants'
// threads may still dispatch while a process that did not delete them
// runs its static teardown.
struct Hooks {
    std::mutex mutex;  // leaf
    PRESBuiltinChannelForwarder forwarder{};
    PRESGenericMessageHandlers messages{};
};
// The function-local static is built once even when several threads arrive first at the same time.
Hooks &hooks() {
    static auto *h = new Hooks;
    return *h;
}

// Returns a copy, so callers run the callbacks without holding the hooks' mutex. A call already
// under way goes on with the table it copied when another one is installed meanwhile.
PRESBuiltinChannelForwarder forwarderNow() {
    Hooks &h = hooks();
    REDALeafLock lock(h.mutex);
    return h.forwarder;
}

PRESGenericMessageHandlers messageHandlersNow() {
    Hooks &h = hooks();
    REDALeafLock lock(h.mutex);
    return h.messages;
}

// The domains' buses, by domain id: process-wide, since a bus joins the
// participants of this process. A bus goes when its last participant
// leaves; joining and leaving hold this lock (and then the bus's), so a
// bus is never left behind with a member.
struct Buses {
    // Taken before a bus's mutex, never after it. joinBus and leaveBus are called with no channel
    // record's mutex held.
    std::mutex mutex;
    std::map<DDS_Long, std::shared_ptr<DomainBus>> byDomain;
};
Buses &buses() {
    static auto *b = new Buses;  // never destroyed, like the hooks
    return *b;
}

// Both bits have to be set: a mask of 0x1 gives 0x1 for the service-request channel 0x3 and so
// does not enable it, while 0x3003 enables service requests and type lookup requests.
bool enabled(const ChannelState &s, std::uint32_t channel) { return (s.mask & channel) == channel; }

// NULL both for a participant without a slot and for a slot that has no record to show; callers
// treat either as no channel enabled.
PRESParticipantChannels *channelsOf(PRESParticipant *p) {
    PRESParticipantChannelSlot *slot = PRESParticipant_getChannelSlot(p);
    return slot != nullptr ? slot->peek() : nullptr;
}

// The state of a participant whose channel is enabled, marked busy; NULL
// otherwise.
std::shared_ptr<ChannelState> acquire(PRESParticipant *p, std::uint32_t channel) {
    PRESParticipantChannels *channels = channelsOf(p);
    if (channels == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(channels->mutex);
    std::shared_ptr<ChannelState> state = channels->state;
    if (state == nullptr || !enabled(*state, channel)) {
        return nullptr;
    }
    // Counted while the channel record's mutex is still held. disableBuiltinChannels takes that
    // mutex to withdraw the state, so it either comes first and acquire finds nothing, or comes
    // later and its wait sees this count. Each state returned from here needs one release.
    REDALeafLock busLock(state->bus->mutex);
    ++state->busy;
    return state;
}

void release(const std::shared_ptr<ChannelState> &s) {
    // s keeps the bus alive through its own pointer, so this works even when the participant has
    // left the bus since it was acquired.
    REDALeafLock lock(s->bus->mutex);
    OVX_ASSERT(s->busy > 0);
    --s->busy;
    // All waiters are woken because the members of a domain share this condition: a single wake
    // could go to a participant whose own count is not yet 0, and the one that could go on would
    // sleep.
    s->bus->idle.notify_all();
}

// The participant's enabled channels, NULL when none are.
std::shared_ptr<ChannelState> stateOf(PRESParticipant *p) {
    PRESParticipantChannels *channels = channelsOf(p);
    if (channels == nullptr) {
        return nullptr;
    }
    // Unlike acquire this does not mark the state busy. The shared pointer keeps the record itself
    // in memory, but disabling does not wait for whoever holds it.
    REDALeafLock lock(channels->mutex);
    return channels->state;
}

// state joins (join) or leaves its domain's bus.
void joinBus(const std::shared_ptr<ChannelState> &state) {
    Buses &b = buses();
    REDALeafLock lock(b.mutex);
    // A reference into the map: a domain seen for the first time gets an empty entry here, which
    // the next lines fill with a new bus.
    std::shared_ptr<DomainBus> &bus = b.byDomain[state->domainId];
    if (bus == nullptr) {
        bus = std::make_shared<DomainBus>();
    }
    REDALeafLock busLock(bus->mutex);
    // The member is added and its bus set under one hold of the bus mutex, so a sender that walks
    // the members never meets one whose bus is still unset.
    bus->members.push_back(state);
    state->bus = bus;
}

void leaveBus(const std::shared_ptr<ChannelState> &state) {
    Buses &b = buses();
    REDALeafLock lock(b.mutex);
    REDALeafLock busLock(state->bus->mutex);
    std::erase(state->bus->members, state);
    // The map drops its pointer while the bus's mutex is locked; state->bus still owns the bus, so
    // the mutex outlives the lock. Both mutexes are held from the erase to this test, so no
    // participant can join in between and be left on a bus the map no longer knows.
    if (state->bus->members.empty()) {
        b.byDomain.erase(state->domainId);
    }
}

// Maps a topic to the channel that carries it. Two topics share the service-request channel, which
// is why writeChange compares the topic name again where only real service requests are meant.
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

// 0 for an unknown topic and for NULL.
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
    // The table is copied first and the call made with no lock held, so the library may come back
    // into the channel functions from its delivery.
    const PRESBuiltinChannelForwarder forwarder = forwarderNow();
    if (forwarder.deliverChannelSample != nullptr) {
        forwarder.deliverChannelSample(forwarder.param, s.owner, sender, writer, topicName, kind, cdr, length, worker);
    }
}

// Turns a received sample into a request, acts on its service id and gives the request back to the
// forwarder. Runs while the caller holds s busy, so the service and filters are used before a
// disabling of the participant can return.
std::uint32_t dispatchRequest(const ChannelState &s, const char *topicName, DDS_Long id, const void *sample,
                              REDAWorker *worker) {
    static const char *const METHOD_NAME = "PRESParticipant_dispatchBuiltinChannelSample";
    const PRESBuiltinChannelForwarder forwarder = forwarderNow();
    if (forwarder.transformSampleToPres == nullptr) {
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    PRESServiceRequest request{};
    // A sample that cannot be read leaves here before the loan is returned: returnPresSampleLoan
    // is called only for requests that were filled.
    if (!forwarder.transformSampleToPres(forwarder.param, topicName, id, sample, &request)) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    // Stays an error both for a query the service did not take and for a service id without a case
    // below.
    std::uint32_t code = PRES_RETCODE_ERROR;
    switch (request.serviceId) {
        case PRES_TOPIC_QUERY_SERVICE_REQUEST_ID:
            // The query takes the domain this participant was enabled in, and needs it before it
            // is remembered or dispatched.
            request.topicQuery.domainId = s.domainId;
            // Kept first: a writer that matches a reader of another process
            // after the dispatch looked answers when it matches.
            PRESServiceRequestWire_rememberQuery(s.service, s.filters, &request.topicQuery);
            if (PRESPsService_dispatchTopicQuery(s.service, s.filters, &request.topicQuery, nullptr, worker)) {
                code = PRES_RETCODE_OK;
            }
            break;
        default:
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                 "dispatch a request of a service this participant does not offer");
            break;
    }
    // Reached by every service id, the unsupported ones included, so what the forwarder allocated
    // for the request is given back whatever the outcome.
    if (forwarder.returnPresSampleLoan != nullptr) {
        forwarder.returnPresSampleLoan(forwarder.param, topicName, &request);
    }
    return code;
}

}  // namespace

void PRESParticipant_setBuiltinChannelForwarder(const PRESBuiltinChannelForwarder *forwarder) {
    Hooks &h = hooks();
    REDALeafLock lock(h.mutex);
    h.forwarder = forwarder != nullptr ? *forwarder : PRESBuiltinChannelForwarder{};
}

// Enabling again replaces the former state. The new one joins its bus before the old one leaves,
// so a bus with this participant as its only member is not dropped and made anew when the domain
// stays the same.
bool PRESParticipant_enableBuiltinChannels(PRESParticipant *self, PRESPsService *service,
                                           PRESContentFilterTypeTable *filters, DDS_Long domainId, std::uint32_t mask,
                                           void *owner) {
    PRESParticipantChannelSlot *slot = PRESParticipant_getChannelSlot(self);
    PRESParticipantChannels *channels = slot != nullptr && service != nullptr ? slot->get() : nullptr;
    if (channels == nullptr) {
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
        // Joined before it is published: acquire reads state->bus without a check, so a state in
        // the channel record must already have its bus.
        joinBus(state);
        std::shared_ptr<ChannelState> old;
        {
            REDALeafLock lock(channels->mutex);
            old = std::exchange(channels->state, std::move(state));
        }
        // Done after the record's mutex is released, since leaveBus takes the lock of the domain
        // map, which comes before the bus locks.
        if (old != nullptr) {
            leaveBus(old);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

namespace {

// The participants of state's bus whose service-request channel is
// enabled, marked busy.
std::vector<std::shared_ptr<ChannelState>> acquireServiceRequestPeers(const ChannelState &state) {
    std::vector<std::shared_ptr<ChannelState>> reached;
    REDALeafLock lock(state.bus->mutex);
    for (auto &other : state.bus->members) {
        if (enabled(*other, PRES_BUILTIN_CHANNEL_SERVICE_REQUEST)) {
            try {
                // The count goes up only after the push succeeded, so a state that did not fit in
                // the list is not left busy with nobody to release it.
                reached.push_back(other);
                ++other->busy;
            } catch (const std::bad_alloc &) {
                break;  // the others keep the writer's queue until they go
            }
        }
    }
    return reached;
}

}  // namespace

// The order matters: first the state leaves the channel record, so acquire finds nothing; then it
// leaves the bus, so no writer picks it as a target; only then can the count do nothing but fall,
// and the wait ends. Must not be called from a delivery to the same participant, which would wait
// for itself. A second call finds no state and returns.
void PRESParticipant_disableBuiltinChannels(PRESParticipant *self) {
    std::shared_ptr<ChannelState> state;
    if (PRESParticipantChannels *channels = channelsOf(self)) {
        REDALeafLock lock(channels->mutex);
        state = std::move(channels->state);
        channels->state = nullptr;
    }
    if (state == nullptr) {
        return;
    }
    leaveBus(state);
    {
        std::unique_lock<std::mutex> lock(state->bus->mutex);
        state->bus->idle.wait(lock, [&] { return state->busy == 0; });
    }
    const PRESBuiltinChannelForwarder forwarder = forwarderNow();
    if (forwarder.serviceRequestWriterLeft == nullptr || !enabled(*state, PRES_BUILTIN_CHANNEL_SERVICE_REQUEST)) {
        return;
    }
    // The state has left the bus, so it is not among its own peers. Each peer is busy while it is
    // told, which keeps its disabling from returning as long as its owner is in use here.
    for (auto &other : acquireServiceRequestPeers(*state)) {
        forwarder.serviceRequestWriterLeft(forwarder.param, other->owner, state->owner, nullptr, nullptr);
        release(other);
    }
}

void PRESParticipant_onServiceRequestWriterLeft(PRESParticipant *self, const MIGRtpsGuid *writer, REDAWorker *worker) {
    // Held busy during the call, so state->owner is used only while the participant's channels
    // cannot finish being disabled.
    std::shared_ptr<ChannelState> state = acquire(self, PRES_BUILTIN_CHANNEL_SERVICE_REQUEST);
    if (state == nullptr) {
        return;
    }
    const PRESBuiltinChannelForwarder forwarder = forwarderNow();
    if (forwarder.serviceRequestWriterLeft != nullptr && writer != nullptr) {
        forwarder.serviceRequestWriterLeft(forwarder.param, state->owner, nullptr, writer, worker);
    }
    release(state);
}

bool PRESParticipant_isBuiltinChannelEnabled(PRESParticipant *self, std::uint32_t channel) {
    std::shared_ptr<ChannelState> state = stateOf(self);
    return state != nullptr && enabled(*state, channel);
}

// Checks the sample and the sender's channel, marks the enabled members of the bus busy, delivers
// to them one after another in the calling thread, then hands plain writes to the wires.
static bool writeChange(PRESParticipant *self, const char *topicName, PRESPsChangeKind kind, const unsigned char *cdr,
                        std::uint32_t length, DDS_Long *receivers, REDAWorker *worker, const MIGRtpsGuid *writer) {
    if (receivers != nullptr) {
        *receivers = 0;
    }
    const std::uint32_t channel = channelOf(topicName);
    // An unknown topic has to be refused here: enabled() holds for a channel of 0 whatever the
    // mask.
    if (channel == 0 || cdr == nullptr) {
        return false;
    }
    // Applies to the service requests themselves, not to the instance-state responses on the same
    // channel. 1048576 bytes still pass, 1048577 are refused.
    if (length > PRES_SERVICE_REQUEST_MAX_SIZE && std::strcmp(topicName, "DDSServiceRequest") == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "write a service request of %u bytes (at most %u)", length,
                      PRES_SERVICE_REQUEST_MAX_SIZE);
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESParticipant_writeBuiltinChannelSample",
                             OVX_LOG_ANY_FAILURE_s, text);
        return false;
    }
    std::shared_ptr<ChannelState> own = stateOf(self);
    if (own == nullptr || !enabled(*own, channel)) {
        return false;
    }
    void *sender = own->owner;
    PRESPsService *service = own->service;
    std::vector<std::shared_ptr<ChannelState>> targets;
    {
        // The targets are only collected under the bus mutex. Delivering under it would block for
        // good, since release locks the same mutex.
        REDALeafLock lock(own->bus->mutex);
        try {
            for (auto &state : own->bus->members) {
                if (enabled(*state, channel)) {
                    targets.push_back(state);
                    ++state->busy;
                }
            }
        } catch (const std::bad_alloc &) {
            // Takes back exactly the counts given so far: the state whose push failed was not
            // counted. The wake is for a participant that began to wait for its count meanwhile.
            for (auto &state : targets) {
                --state->busy;
            }
            own->bus->idle.notify_all();
            return false;
        }
    }
    for (auto &state : targets) {
        deliver(*state, sender, writer, topicName, kind, cdr, length, worker);
        // Released as soon as its own delivery ends, so a participant being disabled does not wait
        // for those behind it in the list, though it does for those before it.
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
    // Counts the deliveries in this process and nothing of the wires: with the sender and two
    // other participants enabled it is 3. What the wires return does not change the result either.
    if (receivers != nullptr) {
        *receivers = static_cast<DDS_Long>(targets.size());
    }
    return true;
}

bool PRESParticipant_writeBuiltinChannelSample(PRESParticipant *self, const char *topicName, const unsigned char *cdr,
                                               std::uint32_t length, DDS_Long *receivers, REDAWorker *worker,
                                               const MIGRtpsGuid *writer) {
    return writeChange(self, topicName, PRES_PS_CHANGE_WRITE, cdr, length, receivers, worker, writer);
}

bool PRESParticipant_writeBuiltinChannelChange(PRESParticipant *self, const char *topicName, PRESPsChangeKind kind,
                                               const unsigned char *cdr, std::uint32_t length, DDS_Long *receivers,
                                               REDAWorker *worker) {
    return writeChange(self, topicName, kind, cdr, length, receivers, worker, nullptr);
}

bool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, const char *topicName,
                                                  const unsigned char *cdr, std::uint32_t length, REDAWorker *worker,
                                                  const MIGRtpsGuid *writer) {
    std::shared_ptr<ChannelState> state = acquire(self, channelOf(topicName));
    if (state == nullptr || cdr == nullptr) {
        // The channel can be enabled while the sample is NULL; the count acquire took has to go
        // back then too, or a later disabling would wait forever.
        if (state != nullptr) {
            release(state);
        }
        return false;
    }
    // The sender is NULL because a participant of another process has no owner here; the receiver
    // tells the source by writer.
    deliver(*state, nullptr, writer, topicName, PRES_PS_CHANGE_WRITE, cdr, length, worker);
    release(state);
    return true;
}

void PRESParticipant_setGenericMessageHandlers(const PRESGenericMessageHandlers *handlers) {
    Hooks &h = hooks();
    REDALeafLock lock(h.mutex);
    h.messages = handlers != nullptr ? *handlers : PRESGenericMessageHandlers{};
}

bool PRESParticipant_onAfterRemoteParticipantSecureVolatileReaderInactivated(PRESParticipant *self,
                                                                             const MIGRtpsGuid *reader,
                                                                             REDAWorker *worker) {
    const PRESGenericMessageHandlers handlers = messageHandlersNow();
    // False also when no handler is installed, so the caller cannot tell that from a handler that
    // refused.
    return self != nullptr && reader != nullptr && handlers.onSecureVolatileReaderInactive != nullptr &&
           handlers.onSecureVolatileReaderInactive(self, reader, worker);
}

bool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, std::uint32_t *outCode, const char *topicName,
                                                  DDS_Long id, const void *sample, REDAWorker *worker) {
    // Remains the answer when no handler is installed for a generic message, or when the topic's
    // channel is not enabled.
    std::uint32_t code = PRES_RETCODE_PRECONDITION_NOT_MET;
    // The security exchange's messages need no channel of the domain.
    if (topicName != nullptr && std::strcmp(topicName, "[ParticipantGenericMessage]") == 0) {
        const PRESGenericMessageHandlers handlers = messageHandlersNow();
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
        // dispatchRequest runs between acquire and release; a NULL sample is refused before the
        // forwarder sees it.
        code = sample != nullptr ? dispatchRequest(*state, topicName, id, sample, worker) : PRES_RETCODE_BAD_PARAMETER;
        release(state);
    }
    if (outCode != nullptr) {
        *outCode = code;
    }
    return code == PRES_RETCODE_OK;
}
