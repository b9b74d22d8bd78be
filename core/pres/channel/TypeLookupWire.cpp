// The type-lookup channel between processes (TypeLookupWire.h).
#include "core/pres/channel/TypeLookupWire.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/channel/BuiltinWireEngines.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/MessageReceiver.h"

namespace {

const char *const MODULE = "PRESTypeLookupWire";
const char *const REQUEST_TOPIC = "DDSTypeLookupServiceRequest";
const char *const REPLY_TOPIC = "DDSTypeLookupServiceReply";

// Changes kept until every reader they are for acknowledged them; beyond
// this the oldest go (a GAP for whoever still lacks them): the asker asks
// again.
constexpr std::size_t MAX_CHANGES = 256;
// Replies carry whole type objects with their dependencies.
constexpr std::uint32_t MAX_SAMPLE_SIZE = 16u * 1024u * 1024u;

struct Peer {
    MIGRtpsGuidPrefix prefix{};
    std::vector<OVXNetioLocator> locators;
    bool inRequestWriter = false;
    bool inReplyWriter = false;
    bool inRequestReader = false;
    bool inReplyReader = false;
};

// A request or reply in its writer's history: for one peer, or for every
// peer (target NULL).
struct Change {
    const Peer *target = nullptr;
    std::vector<std::uint8_t> payload;
};

struct History {
    MIGRtpsWriterProtocol *engine = nullptr;
    std::map<MIGRtpsSequenceNumber, Change> changes;
};

struct Received {
    const char *topic = nullptr;
    MIGRtpsGuid writer{};
    std::vector<std::uint8_t> payload;
};

}  // namespace

struct PRESTypeLookupWire : PRESBuiltinWireBase {
    // Guarded by mutex.
    History requests;
    History replies;
    MIGRtpsReaderProtocol *requestReader = nullptr;
    MIGRtpsReaderProtocol *replyReader = nullptr;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<Received> received;

    ~PRESTypeLookupWire() {
        MIGRtpsWriterProtocol_delete(requests.engine);
        MIGRtpsWriterProtocol_delete(replies.engine);
        MIGRtpsReaderProtocol_delete(requestReader);
        MIGRtpsReaderProtocol_delete(replyReader);
    }
};

namespace {

using Wire = PRESTypeLookupWire;

PRESBuiltinWireTable<Wire> &registry() {
    static auto *r = new PRESBuiltinWireTable<Wire>();  // lives as long as the process
    return *r;
}

std::shared_ptr<Wire> wireOf(const PRESPsService *service) { return registry().find(service); }

// The participant whose request this thread is dispatching: replies go
// to it when their header names no paired participant (peers differ in
// what they put in a request's identity).
thread_local const MIGRtpsGuidPrefix *t_asker = nullptr;

Peer *findPeer(Wire *self, const MIGRtpsGuidPrefix &prefix) { return PRESBuiltinWire_findPeer(self, prefix); }

void sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    auto *self = static_cast<Wire *>(param);
    if (proxy != nullptr) {
        PRESBuiltinWire_sendTo(self->transports, static_cast<const Peer *>(proxy)->locators, datagram, length);
        return;
    }
    for (const auto &peer : self->peers) {
        PRESBuiltinWire_sendTo(self->transports, peer->locators, datagram, length);
    }
}

// A change is for its target alone: the others get a GAP.
template <History Wire::*H>
MIGRtpsChangeAvailability changeOf(void *param, void *proxy, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
    History &h = static_cast<Wire *>(param)->*H;
    auto it = h.changes.find(sn);
    if (it == h.changes.end() || (it->second.target != nullptr && proxy != nullptr && proxy != it->second.target)) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    *change = MIGRtpsWriterChange{};
    change->payload = it->second.payload.data();
    change->payloadLength = it->second.payload.size();
    return MIG_RTPS_CHANGE_AVAILABLE;
}

template <History Wire::*H>
MIGRtpsSequenceNumber firstOf(void *param) {
    History &h = static_cast<Wire *>(param)->*H;
    return h.changes.empty() ? MIGRtpsWriterProtocol_lastSequenceNumber(h.engine) + 1 : h.changes.begin()->first;
}

template <History Wire::*H>
void acknowledged(void *param, MIGRtpsSequenceNumber upTo) {
    History &h = static_cast<Wire *>(param)->*H;
    h.changes.erase(h.changes.begin(), h.changes.upper_bound(upTo));
}

template <bool REPLY>
bool deliver(void *param, void *, const MIGRtpsReceivedChange &change) {
    auto *self = static_cast<Wire *>(param);
    if (change.statusInfo != 0 || change.payloadIsKey || change.payload == nullptr || change.payloadLength == 0) {
        return true;
    }
    try {
        Received r;
        r.topic = REPLY ? REPLY_TOPIC : REQUEST_TOPIC;
        r.writer = change.writer;
        r.payload.assign(change.payload, change.payload + change.payloadLength);
        self->received.push_back(std::move(r));
    } catch (const std::bad_alloc &) {
        return false;  // held by the engine until memory comes back
    }
    return true;
}

void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *localEndpoint) {
    auto *self = static_cast<Wire *>(param);
    const std::int64_t now = PRESBuiltinWire_now();
    std::vector<Received> received;
    {
        REDALeafLock lock(self->mutex);
        switch (localEndpoint->objectId) {
        case MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER:
            MIGRtpsWriterProtocol_receive(self->requests.engine, context->sourceGuidPrefix, *submessage, now);
            break;
        case MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER:
            MIGRtpsWriterProtocol_receive(self->replies.engine, context->sourceGuidPrefix, *submessage, now);
            break;
        case MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_READER:
            MIGRtpsReaderProtocol_receive(self->requestReader, *context, *submessage, now);
            break;
        case MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_READER:
            MIGRtpsReaderProtocol_receive(self->replyReader, *context, *submessage, now);
            break;
        default:
            break;
        }
        received.swap(self->received);
    }
    self->wake.notify_all();
    REDAWorker *worker = self->worker();
    for (Received &r : received) {
        // A request is answered during its dispatch, on this thread.
        const MIGRtpsGuidPrefix asker = MIGRtpsGuid_prefix(r.writer);
        t_asker = r.topic == REQUEST_TOPIC ? &asker : nullptr;
        PRESParticipant_dispatchBuiltinChannelSample(self->participant, r.topic, r.payload.data(),
                                                     static_cast<std::uint32_t>(r.payload.size()), worker, &r.writer);
        t_asker = nullptr;
    }
}

std::vector<PRESBuiltinWireEndpoint> endpointsOf(Wire *self) {
    return {{MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER, {onSubmessage, nullptr, self}},
            {MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_READER,
             {onSubmessage, PRESBuiltinWire_acceptsWriter<Wire, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER>, self}},
            {MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER, {onSubmessage, nullptr, self}},
            {MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_READER,
             {onSubmessage, PRESBuiltinWire_acceptsWriter<Wire, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER>, self}}};
}

bool makeEngines(Wire *self) {
    self->requests.engine = PRESBuiltinWire_newWriter(
        self->local, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER,
        {self, sendDatagram, changeOf<&Wire::requests>, firstOf<&Wire::requests>, acknowledged<&Wire::requests>,
         nullptr, nullptr, nullptr, nullptr, PRESBuiltinWire_onDeadline<Wire>});
    self->replies.engine = PRESBuiltinWire_newWriter(
        self->local, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER,
        {self, sendDatagram, changeOf<&Wire::replies>, firstOf<&Wire::replies>, acknowledged<&Wire::replies>,
         nullptr, nullptr, nullptr, nullptr, PRESBuiltinWire_onDeadline<Wire>});
    self->requestReader = PRESBuiltinWire_newReader(self->local, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_READER,
                                                    MAX_SAMPLE_SIZE,
                                                    {self, sendDatagram, deliver<false>, nullptr, nullptr,
                                                     PRESBuiltinWire_onDeadline<Wire>});
    self->replyReader = PRESBuiltinWire_newReader(self->local, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_READER,
                                                  MAX_SAMPLE_SIZE,
                                                  {self, sendDatagram, deliver<true>, nullptr, nullptr,
                                                   PRESBuiltinWire_onDeadline<Wire>});
    for (MIGRtpsWriterProtocol *w : {self->requests.engine, self->replies.engine}) {
        if (w != nullptr) {
            MIGRtpsWriterProtocol_setFilterPerReader(w, true);
        }
    }
    return self->requests.engine != nullptr && self->replies.engine != nullptr && self->requestReader != nullptr &&
           self->replyReader != nullptr;
}

void destroy(const std::shared_ptr<Wire> &self) { PRESBuiltinWire_stop(self.get(), endpointsOf(self.get())); }

std::shared_ptr<Wire> create(PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                             OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                             void *workerContext) {
    auto self = std::make_shared<Wire>();
    PRESBuiltinWire_initialize(self.get(), service, receiver, transports, workerOfThread, workerContext);
    if (!makeEngines(self.get()) || !PRESBuiltinWire_addEndpoints(self.get(), endpointsOf(self.get()))) {
        return nullptr;
    }
    Wire *raw = self.get();
    self->timer = std::thread([raw] {
        PRESBuiltinWire_runTimers(raw, {raw->requests.engine, raw->replies.engine},
                                  {raw->requestReader, raw->replyReader});
    });
    return self;
}

// Writes the request writer's GUID and sn into the identity that opens a
// serialized request (XCDR2, either byte order).
void numberRequest(const MIGRtpsGuidPrefix &local, MIGRtpsSequenceNumber sn, std::vector<std::uint8_t> *payload) {
    if (payload->size() < 4 + 24 || (((*payload)[1]) & 0xfeu) != 0x06u) {
        return;
    }
    const MIGRtpsGuid writer = MIGRtpsGuid_make(local, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER);
    OVXOsapiGuid_toOctets(&writer, payload->data() + 4);
    const bool little = ((*payload)[1] & 1u) != 0;
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(sn >> 32), static_cast<std::uint32_t>(sn)};
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < 4; ++i) {
            (*payload)[static_cast<std::size_t>(4 + 16 + 4 * w + (little ? i : 3 - i))] =
                static_cast<std::uint8_t>(words[w] >> (8 * i));
        }
    }
}

// The mutex held: payload as a change of the writer of H for target
// (NULL: every peer).
template <History Wire::*H>
bool queue(Wire *self, const Peer *target, const unsigned char *cdr, std::uint32_t length) {
    History &h = self->*H;
    const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(h.engine) + 1;
    if (h.changes.size() >= MAX_CHANGES) {
        h.changes.erase(h.changes.begin());
    }
    Change &c = h.changes[sn];
    c.target = target;
    c.payload.assign(cdr, cdr + length);
    if constexpr (H == &Wire::requests) {
        // A request's identity is its sample's: the writer and sequence
        // number a reply relates to.
        numberRequest(self->local, sn, &c.payload);
    }
    MIGRtpsWriterChange change;
    changeOf<H>(self, nullptr, sn, &change);
    if (MIGRtpsWriterProtocol_write(h.engine, change, PRESBuiltinWire_now()) == 0) {
        h.changes.erase(sn);
        return false;
    }
    return true;
}

}  // namespace

void PRESTypeLookupWire_attach(PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                               OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                               void *workerContext) {
    if (service == nullptr) {
        return;
    }
    if (std::shared_ptr<Wire> old = registry().take(service); old != nullptr) {
        destroy(old);
    }
    PRESParticipant *participant = PRESPsService_getParticipant(service);
    if (receiver == nullptr || transports == nullptr ||
        !PRESParticipant_isBuiltinChannelEnabled(participant, PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REQUEST) ||
        !PRESParticipant_isBuiltinChannelEnabled(participant, PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REPLY)) {
        return;
    }
    try {
        std::shared_ptr<Wire> fresh = create(service, receiver, transports, workerOfThread, workerContext);
        if (fresh != nullptr) {
            registry().put(service, std::move(fresh));
            return;
        }
    } catch (const std::exception &) {
    }
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_CREATION_FAILURE_s,
                         "type lookup endpoints for other processes");
}

DDS_UnsignedLong PRESTypeLookupWire_announcedEndpoints(PRESPsService *service) {
    return wireOf(service) != nullptr ? PRES_TYPE_LOOKUP_BUILTIN_ALL : 0u;
}

void PRESTypeLookupWire_onPeer(PRESPsService *service, const MIGRtpsGuidPrefix &prefix,
                               DDS_UnsignedLong builtinEndpoints, const OVXNetioLocator *locators,
                               std::size_t count) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr) {
        return;
    }
    // Asking needs its request reader and reply writer, answering its
    // request writer and reply reader: a peer with either half is paired.
    const DDS_UnsignedLong asks = PRES_TYPE_LOOKUP_BUILTIN_REQUEST_READER | PRES_TYPE_LOOKUP_BUILTIN_REPLY_WRITER;
    const DDS_UnsignedLong answers = PRES_TYPE_LOOKUP_BUILTIN_REQUEST_WRITER | PRES_TYPE_LOOKUP_BUILTIN_REPLY_READER;
    if (((builtinEndpoints & asks) != asks && (builtinEndpoints & answers) != answers) || count == 0 ||
        locators == nullptr || registry().hasLocal(prefix)) {
        PRESTypeLookupWire_removePeer(service, prefix);
        return;
    }
    {
        REDALeafLock lock(self->mutex);
        try {
            Peer *peer = findPeer(self.get(), prefix);
            if (peer == nullptr) {
                self->peers.push_back(std::make_unique<Peer>());
                peer = self->peers.back().get();
                peer->prefix = prefix;
            }
            peer->locators.assign(locators, locators + count);
            const std::int64_t now = PRESBuiltinWire_now();
            if ((builtinEndpoints & asks) == asks) {
                if (!peer->inRequestWriter) {
                    peer->inRequestWriter = MIGRtpsWriterProtocol_addReader(
                        self->requests.engine, MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_READER),
                        peer, true, false, now);
                }
                if (!peer->inReplyReader) {
                    peer->inReplyReader = MIGRtpsReaderProtocol_addWriter(
                        self->replyReader, MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER), peer,
                        true, now);
                }
            }
            if ((builtinEndpoints & answers) == answers) {
                if (!peer->inReplyWriter) {
                    peer->inReplyWriter = MIGRtpsWriterProtocol_addReader(
                        self->replies.engine, MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_READER),
                        peer, true, false, now);
                }
                if (!peer->inRequestReader) {
                    peer->inRequestReader = MIGRtpsReaderProtocol_addWriter(
                        self->requestReader, MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER),
                        peer, true, now);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "type lookup peer");
            return;
        }
    }
    self->wake.notify_all();
}

void PRESTypeLookupWire_removePeer(PRESPsService *service, const MIGRtpsGuidPrefix &prefix) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    auto it = std::find_if(self->peers.begin(), self->peers.end(), [&](const auto &p) { return p->prefix == prefix; });
    if (it == self->peers.end()) {
        return;
    }
    Peer *peer = it->get();
    MIGRtpsWriterProtocol_removeReader(self->requests.engine, peer);
    MIGRtpsWriterProtocol_removeReader(self->replies.engine, peer);
    MIGRtpsReaderProtocol_removeWriter(self->requestReader, peer);
    MIGRtpsReaderProtocol_removeWriter(self->replyReader, peer);
    for (History *h : {&self->requests, &self->replies}) {
        for (auto c = h->changes.begin(); c != h->changes.end();) {
            c = c->second.target == peer ? h->changes.erase(c) : std::next(c);
        }
    }
    self->peers.erase(it);
}

bool PRESTypeLookupWire_headerParticipant(const unsigned char *cdr, std::uint32_t length,
                                          MIGRtpsGuidPrefix *participant) {
    if (cdr == nullptr) {
        return false;
    }
    // The header is the first member of a final structure: no DHEADER
    // before it, whatever the byte order.
    OVXCdrStream in(cdr, length, OVXCdrEncodingVersion::XCDR2, true);
    std::uint16_t id = 0;
    const unsigned char *writer = nullptr;
    if (!in.readEncapsulation(id) ||
        (id != OVX_CDR_ENCAPSULATION_CDR2_BE && id != OVX_CDR_ENCAPSULATION_CDR2_LE) || !in.readView(16, &writer)) {
        return false;
    }
    MIGRtpsGuid guid{};
    OVXOsapiGuid_fromOctets(writer, &guid);
    *participant = MIGRtpsGuid_prefix(guid);
    return true;
}

MIGRtpsSequenceNumber PRESTypeLookupWire_sendRequest(PRESPsService *service, const MIGRtpsGuidPrefix *target,
                                                     const unsigned char *cdr, std::uint32_t length) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr || cdr == nullptr || length == 0) {
        return 0;
    }
    MIGRtpsSequenceNumber sent = 0;
    {
        REDALeafLock lock(self->mutex);
        const Peer *peer = target != nullptr ? findPeer(self.get(), *target) : nullptr;
        if ((target != nullptr && (peer == nullptr || !peer->inRequestWriter)) || self->peers.empty()) {
            return 0;
        }
        try {
            if (queue<&Wire::requests>(self.get(), peer, cdr, length)) {
                sent = MIGRtpsWriterProtocol_lastSequenceNumber(self->requests.engine);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "type lookup request for another process");
        }
    }
    self->wake.notify_all();
    return sent;
}

bool PRESTypeLookupWire_sendReply(PRESPsService *service, const unsigned char *cdr, std::uint32_t length) {
    std::shared_ptr<Wire> self = wireOf(service);
    MIGRtpsGuidPrefix asker{};
    if (self == nullptr || !PRESTypeLookupWire_headerParticipant(cdr, length, &asker)) {
        return false;
    }
    bool sent = false;
    {
        REDALeafLock lock(self->mutex);
        const Peer *peer = findPeer(self.get(), asker);
        if ((peer == nullptr || !peer->inReplyWriter) && t_asker != nullptr) {
            peer = findPeer(self.get(), *t_asker);
        }
        if (peer == nullptr || !peer->inReplyWriter) {
            return false;
        }
        try {
            sent = queue<&Wire::replies>(self.get(), peer, cdr, length);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "type lookup reply for another process");
        }
    }
    self->wake.notify_all();
    return sent;
}
