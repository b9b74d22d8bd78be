// The type-lookup channel between processes: what its requests and
// replies mean on top of the shared request/reply engine (a request is
// numbered by its writer, a reply goes to whoever asked), apart from the
// service-request channel, which shares the engine but not the meaning.
#include "core/pres/channel/TypeLookupWire.h"

#include <memory>
#include <new>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/channel/BuiltinWireEngines.h"
#include "core/reda/LockOrder.h"

namespace {

const char *const kModule = "PRESTypeLookupWire";
const char *const kRequestTopic = "DDSTypeLookupServiceRequest";
const char *const kReplyTopic = "DDSTypeLookupServiceReply";

// Changes kept until every reader they are for acknowledged them; beyond
// this the oldest go (a GAP for whoever still lacks them): the asker asks
// again.
constexpr std::size_t kMaxChanges = 256;
// Replies carry whole type objects with their dependencies.
constexpr std::uint32_t kMaxSampleSize = 16u * 1024u * 1024u;

constexpr PRESBuiltinWireIds kIds = {
    MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_READER,
    MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER, MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_READER};

using Peer = PRESBuiltinWirePeer;

struct Received {
    const char *topic = nullptr;
    MIGRtpsGuid writer{};
    std::vector<std::uint8_t> payload;
};

}  // namespace

struct PRESTypeLookupWire : PRESBuiltinWire {
    PRESTypeLookupWire() : PRESBuiltinWire(kIds) {}

    // Guarded by mutex. A request goes to one peer or to every peer.
    PRESBuiltinWireHistory requests{kMaxChanges, false};
    PRESBuiltinWireHistory replies{kMaxChanges, false};
    std::vector<Received> received;

    void deliverReceived(std::vector<Received> &changes);
};

namespace {

using Wire = PRESTypeLookupWire;

PRESBuiltinWireTable<Wire> &registry() { return PRESBuiltinWireTable<Wire>::instance(); }

std::shared_ptr<Wire> wireOf(const PRESPsService *service) { return registry().find(service); }

// The participant whose request this thread is dispatching: replies go
// to it when their header names no paired participant (peers differ in
// what they put in a request's identity).
thread_local const MIGRtpsGuidPrefix *t_asker = nullptr;

template <bool REPLY>
bool deliver(void *param, void *, const MIGRtpsReceivedChange &change) {
    Wire *self = PRESBuiltinWire_of<Wire>(param);
    if (change.statusInfo != 0 || change.payloadIsKey || change.payload == nullptr || change.payloadLength == 0) {
        return true;
    }
    try {
        Received r;
        r.topic = REPLY ? kReplyTopic : kRequestTopic;
        r.writer = change.writer;
        r.payload.assign(change.payload, change.payload + change.payloadLength);
        self->received.push_back(std::move(r));
    } catch (const std::bad_alloc &) {
        return false;  // held by the engine until memory comes back
    }
    return true;
}

std::shared_ptr<Wire> create(PRESPsService *service, MIGRtpsMessageReceiver *receiver, OVXNetioConfigurator *transports,
                             PRESPsWorkerOfThread workerOfThread, void *workerContext) {
    const PRESBuiltinWireEngines engines{
        PRESBuiltinWire_historyCallbacks<Wire, &Wire::requests, &PRESBuiltinWire::requestWriter>(),
        PRESBuiltinWire_historyCallbacks<Wire, &Wire::replies, &PRESBuiltinWire::replyWriter>(),
        deliver<false>,
        deliver<true>,
        kMaxSampleSize,
        kMaxSampleSize,
        true,
        PRESBuiltinWire_onSubmessage<Wire>};
    return PRESBuiltinWire_create<Wire>(service, receiver, transports, workerOfThread, workerContext, engines);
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

// The mutex held: payload as a change of the request (reply false) or
// reply writer for target (NULL: every peer). Throws bad_alloc.
bool queueLocked(Wire *self, bool reply, const Peer *target, const unsigned char *cdr, std::uint32_t length) {
    OVX_ASSERT_HELD(self->mutex);
    PRESBuiltinWireHistory &h = reply ? self->replies : self->requests;
    MIGRtpsWriterProtocol *engine = reply ? self->replyWriter : self->requestWriter;
    const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(engine) + 1;
    PRESBuiltinWireChange &c = h.add(sn);
    c.target = target;
    c.payload.assign(cdr, cdr + length);
    if (!reply) {
        // A request's identity is its sample's: the writer and sequence
        // number a reply relates to.
        numberRequest(self->local, sn, &c.payload);
    }
    return h.write(engine, sn, OVXOsapi_monotonicNs());
}

}  // namespace

void PRESTypeLookupWire::deliverReceived(std::vector<Received> &changes) {
    REDAWorker *w = worker();
    for (Received &r : changes) {
        // A request is answered during its dispatch, on this thread.
        const MIGRtpsGuidPrefix asker = MIGRtpsGuid_prefix(r.writer);
        t_asker = r.topic == kRequestTopic ? &asker : nullptr;
        PRESParticipant_dispatchBuiltinChannelSample(participant, r.topic, r.payload.data(),
                                                     static_cast<std::uint32_t>(r.payload.size()), w, &r.writer);
        t_asker = nullptr;
    }
}

bool PRESTypeLookupWire_attach(PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                               OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                               void *workerContext) {
    if (service == nullptr) {
        return true;
    }
    if (std::shared_ptr<Wire> old = registry().take(service); old != nullptr) {
        PRESBuiltinWire_stop(old.get());
    }
    PRESParticipant *participant = PRESPsService_getParticipant(service);
    if (receiver == nullptr || transports == nullptr ||
        !PRESParticipant_isBuiltinChannelEnabled(participant, PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REQUEST) ||
        !PRESParticipant_isBuiltinChannelEnabled(participant, PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REPLY)) {
        return true;
    }
    try {
        std::shared_ptr<Wire> fresh = create(service, receiver, transports, workerOfThread, workerContext);
        if (fresh != nullptr) {
            registry().put(service, std::move(fresh));
            return true;
        }
    } catch (const std::exception &) {
    }
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_CREATION_FAILURE_s,
                         "type lookup endpoints for other processes");
    return false;
}

DDS_UnsignedLong PRESTypeLookupWire_announcedEndpoints(PRESPsService *service) {
    return wireOf(service) != nullptr ? PRES_TYPE_LOOKUP_BUILTIN_ALL : 0u;
}

void PRESTypeLookupWire_onPeer(PRESPsService *service, const MIGRtpsGuidPrefix &prefix,
                               DDS_UnsignedLong builtinEndpoints, const OVXNetioLocator *locators, std::size_t count) {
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
            bool added = false;
            Peer *peer = PRESBuiltinWire_pairLocked(self.get(), prefix, locators, count, &added);
            const std::int64_t now = OVXOsapi_monotonicNs();
            // The engines of a half the peer lacks stay without it.
            for (const bool reply : {false, true}) {
                const DDS_UnsignedLong half = reply ? answers : asks;
                if ((builtinEndpoints & half) == half) {
                    PRESBuiltinWire_joinWriterLocked(self.get(), peer, reply, false, now);
                    PRESBuiltinWire_joinReaderLocked(self.get(), peer, !reply, now);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
    if (std::unique_ptr<Peer> gone = PRESBuiltinWire_unpairLocked(self.get(), prefix)) {
        self->requests.forget(gone.get());
        self->replies.forget(gone.get());
    }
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
    if (!in.readEncapsulation(id) || (id != OVX_CDR_ENCAPSULATION_CDR2_BE && id != OVX_CDR_ENCAPSULATION_CDR2_LE) ||
        !in.readView(16, &writer)) {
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
        const Peer *peer = target != nullptr ? PRESBuiltinWire_findPeerLocked(self.get(), *target) : nullptr;
        if ((target != nullptr && (peer == nullptr || !peer->inRequestWriter)) || self->peers.empty()) {
            return 0;
        }
        try {
            if (queueLocked(self.get(), false, peer, cdr, length)) {
                sent = MIGRtpsWriterProtocol_lastSequenceNumber(self->requestWriter);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
        const Peer *peer = PRESBuiltinWire_findPeerLocked(self.get(), asker);
        if ((peer == nullptr || !peer->inReplyWriter) && t_asker != nullptr) {
            peer = PRESBuiltinWire_findPeerLocked(self.get(), *t_asker);
        }
        if (peer == nullptr || !peer->inReplyWriter) {
            return false;
        }
        try {
            sent = queueLocked(self.get(), true, peer, cdr, length);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "type lookup reply for another process");
        }
    }
    self->wake.notify_all();
    return sent;
}
