// The service-request channel between processes: what its requests,
// their disposal and the topic-query replies mean on top of the shared
// request/reply engine, with the replies' own encoding. Apart from the
// type-lookup channel, which shares the engine but not the meaning.
#include "core/pres/channel/ServiceRequestWire.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "core/cdr/CdrStream.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/channel/BuiltinWireEngines.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"

namespace {

const char *const kModule = "PRESServiceRequestWire";

// Requests kept for late peers (the last of each request); replies kept
// until their reader acknowledged them. Beyond these the oldest go (a GAP
// for whoever still lacks them).
constexpr std::size_t kMaxRequests = 1024;
constexpr std::size_t kMaxReplies = 256;
// The largest change a reader reassembles: replies to one query of one
// writer, or a request.
constexpr std::uint32_t kMaxRepliesSize = 64u * 1024u * 1024u;
constexpr std::uint32_t kMaxRequestSize = PRES_SERVICE_REQUEST_MAX_SIZE;

// ---- Encoding of replies ------------------------------------------------------------

// GUIDs travel as their 16 octets, whatever the byte order of the rest.
bool writeGuid(OVXCdrStream &out, const MIGRtpsGuid &g) {
    DDS_Octet b[16];
    OVXOsapiGuid_toOctets(&g, b);
    return out.writeBytes(b, 16);
}
bool readGuid(OVXCdrStream &in, MIGRtpsGuid *g) {
    const unsigned char *b = nullptr;
    if (!in.readView(16, &b)) {
        return false;
    }
    OVXOsapiGuid_fromOctets(b, g);
    return true;
}

// The encapsulation, three GUIDs and the count; then per reply its
// sequence number, timestamp, key hash and length, before its payload.
constexpr std::size_t kRepliesHeader = 4 + 3 * 16 + 4;
constexpr std::size_t kReplyFixed = 8 + 8 + 16 + 4;

// What a request's history entry is known by: the service id and the
// instance id of the DDS_ServiceRequest (its key).
struct RequestKey {
    std::uint8_t octets[20] = {};
    bool operator<(const RequestKey &o) const { return std::memcmp(octets, o.octets, sizeof octets) < 0; }
};

RequestKey keyOf(DDS_Long serviceId, const unsigned char instance[16]) {
    RequestKey k;
    const auto id = static_cast<std::uint32_t>(serviceId);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                               static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    std::memcpy(k.octets, b, 4);
    std::memcpy(k.octets + 4, instance, 16);
    return k;
}

bool keyOfRequest(const unsigned char *cdr, std::uint32_t length, RequestKey *key) {
    DDS_Long serviceId = 0;
    unsigned char instance[16];
    if (!PRESServiceRequestWire_requestKey(cdr, length, &serviceId, instance)) {
        return false;
    }
    *key = keyOf(serviceId, instance);
    return true;
}

}  // namespace

// ---- The key of a request ----------------------------------------------------------

// Plain or, in XCDR2, delimited: the service id and the instance id follow
// the encapsulation (and the delimiter).
bool PRESServiceRequestWire_requestKey(const unsigned char *cdr, std::uint32_t length, DDS_Long *serviceId,
                                       unsigned char instance[16]) {
    if (cdr == nullptr || length < 4 || cdr[0] != 0) {
        return false;
    }
    const std::uint16_t encapsulation = cdr[1];
    // The delimiter of XCDR2 is passed over as it stands.
    std::size_t delimiter = 0;
    switch (encapsulation) {
        case OVX_CDR_ENCAPSULATION_CDR_BE:
        case OVX_CDR_ENCAPSULATION_CDR_LE:
        case OVX_CDR_ENCAPSULATION_CDR2_BE:
        case OVX_CDR_ENCAPSULATION_CDR2_LE:
            break;
        case OVX_CDR_ENCAPSULATION_D_CDR2_BE:
        case OVX_CDR_ENCAPSULATION_D_CDR2_LE:
            delimiter = 4;
            break;
        default:
            return false;
    }
    OVXCdrStream in(cdr, length, OVXCdrEncapsulation_version(encapsulation),
                    OVXCdrEncapsulation_isLittleEndian(encapsulation));
    std::uint16_t id = 0;
    std::int32_t service = 0;
    const unsigned char *instanceAt = nullptr;
    if (!in.readEncapsulation(id) || !in.skip(delimiter) || !in.readI32(service) || !in.readView(16, &instanceAt)) {
        return false;
    }
    *serviceId = service;
    std::memcpy(instance, instanceAt, 16);
    return true;
}

// ---- Replies on the wire ---------------------------------------------------------------

// Encapsulation (CDR_LE), writer, reader, query, the number of replies,
// then each: sequence number (high, low), source timestamp (seconds,
// fraction), key hash, payload length and payload, padded to 4.
void PRESTopicQueryWire_encodeReplies(const MIGRtpsGuid &writer, const MIGRtpsGuid &reader,
                                      const unsigned char query[16], const PRESTopicQueryWireReply *replies,
                                      std::size_t count, std::vector<std::uint8_t> *out) {
    std::vector<std::uint8_t> bytes;
    OVXCdrStream o(&bytes, OVXCdrEncodingVersion::XCDR1, true);
    o.writeEncapsulation(OVX_CDR_ENCAPSULATION_CDR_LE);
    writeGuid(o, writer);
    writeGuid(o, reader);
    o.writeBytes(query, 16);
    o.writeU32(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const PRESTopicQueryWireReply &r = replies[i];
        o.writeI32(r.sn.high);
        o.writeU32(r.sn.low);
        o.writeI32(r.sourceTimestamp.sec);
        o.writeU32(r.sourceTimestamp.frac);
        o.writeBytes(r.keyHash, 16);
        o.writeU32(static_cast<std::uint32_t>(r.length));
        o.writeBytes(r.payload, r.length);
        o.align(4);
    }
    // A growing stream fails only when memory runs out.
    if (o.failed()) {
        throw std::bad_alloc();
    }
    if (out->empty()) {
        out->swap(bytes);
    } else {
        out->insert(out->end(), bytes.begin(), bytes.end());
    }
}

void PRESTopicQueryWire_splitReplies(const PRESTopicQueryWireReply *replies, std::size_t count, std::size_t maxSize,
                                     std::vector<std::pair<std::size_t, std::size_t>> *runs, std::size_t *tooLarge) {
    constexpr std::size_t kHeader = kRepliesHeader;
    constexpr std::size_t kPerReply = kReplyFixed;
    runs->clear();
    *tooLarge = 0;
    std::size_t begin = 0;
    std::size_t size = kHeader;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = replies[i].length;
        const std::size_t one = length > maxSize ? maxSize + 1 : kPerReply + ((length + 3) & ~std::size_t{3});
        if (kHeader + one > maxSize) {
            ++*tooLarge;
            if (i > begin) {
                runs->emplace_back(begin, i);
            }
            begin = i + 1;
            size = kHeader;
            continue;
        }
        if (size + one > maxSize) {
            runs->emplace_back(begin, i);
            begin = i;
            size = kHeader;
        }
        size += one;
    }
    if (count > begin || (runs->empty() && *tooLarge == 0)) {
        runs->emplace_back(begin, count);
    }
}

bool PRESTopicQueryWire_decodeReplies(const std::uint8_t *data, std::size_t length, MIGRtpsGuid *writer,
                                      MIGRtpsGuid *reader, unsigned char query[16],
                                      std::vector<PRESTopicQueryWireReply> *replies) {
    replies->clear();
    bool little = false;
    if (!OVXCdrEncapsulation_readHeader(data, length, &little)) {
        return false;
    }
    // Only the byte order of the header counts; the replies are aligned to
    // 4 from the body, and the last one may come without its padding.
    OVXCdrStream in(data, length, OVXCdrEncodingVersion::XCDR1, little);
    OVXCdrLimits limits;
    limits.endCountsAligned = true;
    in.setLimits(limits);
    std::uint16_t id = 0;
    const unsigned char *q = nullptr;
    std::uint32_t count = 0;
    // A count beyond what the octets left can hold is a lie, not a reason to
    // reserve memory.
    if (!in.readEncapsulation(id) || !readGuid(in, writer) || !readGuid(in, reader) || !in.readView(16, &q) ||
        !in.readCount(count, kReplyFixed + 4)) {
        return false;
    }
    std::memcpy(query, q, 16);
    try {
        replies->reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            PRESTopicQueryWireReply r{};
            std::int32_t high = 0, sec = 0;
            std::uint32_t size = 0;
            const unsigned char *key = nullptr;
            if (!in.readI32(high) || !in.readU32(r.sn.low) || !in.readI32(sec) || !in.readU32(r.sourceTimestamp.frac) ||
                !in.readView(16, &key) || !in.readU32(size) || !in.readView(size, &r.payload) || !in.align(4)) {
                replies->clear();
                return false;
            }
            r.sn.high = high;
            r.sourceTimestamp.sec = sec;
            std::memcpy(r.keyHash, key, 16);
            r.length = size;
            replies->push_back(r);
        }
    } catch (const std::bad_alloc &) {
        replies->clear();
        return false;
    }
    // Octets after the last reply: the count or a length was not what the
    // sender meant, so none of the replies can be trusted.
    if (in.remaining() != 0) {
        replies->clear();
        return false;
    }
    return true;
}

// ---- The participant's endpoints --------------------------------------------------------

namespace {

// A paired participant joins an engine only when there is something to
// exchange with it: the request writer once it has requests, the reply
// writer with the first replies for it, a reader with the first submessage
// of its writer. Pairs with nothing to say cost nothing, however many
// participants discover each other at once.
using Peer = PRESBuiltinWirePeer;

constexpr PRESBuiltinWireIds kIds = {MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER, MIG_RTPS_ENTITYID_SERVICE_REQUEST_READER,
                                     MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_WRITER,
                                     MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_READER};

struct Request {
    RequestKey key;
    std::vector<std::uint8_t> payload;
    bool disposed = false;
};

// A topic query of a reader of another process, as dispatched here.
struct Remembered {
    PRESTopicQueryRequest request{};
    std::string topicName;
    PRESTopicQuerySelection selection{};
    PRESContentFilterTypeTable *filters = nullptr;
    Remembered() = default;
    Remembered(const Remembered &) = delete;
    Remembered &operator=(const Remembered &) = delete;
    ~Remembered() { PRESTopicQuerySelection_finalize(&selection); }
};

// A change an engine delivered, handled once the mutex is released: a
// request, its dispose (the key hash only), replies or an instance-state
// response.
struct Received {
    bool reply = false;
    bool disposed = false;
    bool instanceState = false;
    MIGRtpsGuid writer{};
    std::uint8_t keyHash[16] = {};
    std::vector<std::uint8_t> payload;
};

}  // namespace

struct PRESServiceRequestWire : PRESBuiltinWire {
    PRESServiceRequestWire() : PRESBuiltinWire(kIds) { joinsWritersWhenHeard = true; }

    // Guarded by mutex. A change of the reply writer is for one
    // participant: replies to a topic query, or (keyed by the asking
    // reader's GUID) an instance-state response.
    std::map<MIGRtpsSequenceNumber, Request> requests;
    std::map<RequestKey, MIGRtpsSequenceNumber> requestIndex;
    PRESBuiltinWireHistory replies{kMaxReplies, true};
    std::vector<std::shared_ptr<Remembered>> remembered;
    std::vector<Received> received;

    void deliverReceived(std::vector<Received> &changes);
};

namespace {

typedef PRESServiceRequestWire Wire;

PRESBuiltinWireTable<Wire> &registry() { return PRESBuiltinWireTable<Wire>::instance(); }

std::shared_ptr<Wire> wireOf(const PRESPsService *service) { return registry().find(service); }

void fillChange(const std::vector<std::uint8_t> &payload, MIGRtpsWriterChange *change) {
    *change = MIGRtpsWriterChange{};
    change->payload = payload.data();
    change->payloadLength = payload.size();
}

MIGRtpsChangeAvailability requestChange(void *param, void *, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
    Wire *self = PRESBuiltinWire_of<Wire>(param);
    auto it = self->requests.find(sn);
    if (it == self->requests.end()) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    fillChange(it->second.payload, change);
    change->hasKeyHash = true;
    std::memcpy(change->keyHash, it->second.key.octets + 4, 16);
    if (it->second.disposed) {
        change->statusInfo = MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED;
        change->payload = nullptr;
        change->payloadLength = 0;
    }
    return MIG_RTPS_CHANGE_AVAILABLE;
}

MIGRtpsSequenceNumber requestFirst(void *param) {
    Wire *self = PRESBuiltinWire_of<Wire>(param);
    return self->requests.empty() ? MIGRtpsWriterProtocol_lastSequenceNumber(self->requestWriter) + 1
                                  : self->requests.begin()->first;
}

template <bool REPLY>
bool deliver(void *param, void *, const MIGRtpsReceivedChange &change) {
    Wire *self = PRESBuiltinWire_of<Wire>(param);
    const bool disposed = !REPLY && change.statusInfo != 0 && change.hasKeyHash;
    if (!disposed &&
        (change.statusInfo != 0 || change.payloadIsKey || change.payload == nullptr || change.payloadLength == 0)) {
        return true;
    }
    try {
        Received r;
        r.reply = REPLY;
        r.disposed = disposed;
        r.writer = change.writer;
        // Replies to topic queries carry no key; instance-state responses do.
        r.instanceState = REPLY && change.hasKeyHash;
        std::memcpy(r.keyHash, change.keyHash, 16);
        if (!disposed) {
            r.payload.assign(change.payload, change.payload + change.payloadLength);
        }
        self->received.push_back(std::move(r));
    } catch (const std::bad_alloc &) {
        return false;  // held by the engine until memory comes back
    }
    return true;
}

// The mutex held: the peers join the request writer, from its history's
// start.
void joinRequestWriterLocked(Wire *self, std::int64_t now) {
    OVX_ASSERT_HELD(self->mutex);
    for (const auto &peer : self->peers) {
        PRESBuiltinWire_joinWriterLocked(self, peer.get(), false, true, now);
    }
}

std::shared_ptr<Wire> create(PRESPsService *service, MIGRtpsMessageReceiver *receiver, OVXNetioConfigurator *transports,
                             PRESPsWorkerOfThread workerOfThread, void *workerContext) {
    // Requests stay for the peers paired later; replies go once acknowledged.
    MIGRtpsWriterProtocolCallbacks requests{};
    requests.getChange = requestChange;
    requests.firstAvailable = requestFirst;
    const PRESBuiltinWireEngines engines{
        requests,        PRESBuiltinWire_historyCallbacks<Wire, &Wire::replies, &PRESBuiltinWire::replyWriter>(),
        deliver<false>,  deliver<true>,
        kMaxRequestSize, kMaxRepliesSize,
        false,           PRESBuiltinWire_onSubmessage<Wire>};
    return PRESBuiltinWire_create<Wire>(service, receiver, transports, workerOfThread, workerContext, engines);
}

}  // namespace

// With no lock held: the changes received go to the channel (requests) or
// to their reader (replies).
void PRESServiceRequestWire::deliverReceived(std::vector<Received> &changes) {
    if (changes.empty()) {
        return;
    }
    REDAWorker *w = worker();
    std::vector<PRESTopicQueryWireReply> replies;
    for (Received &r : changes) {
        if (r.disposed) {
            // A topic query disposed by its reader's participant.
            REDALeafLock lock(mutex);
            std::erase_if(remembered,
                          [&](const auto &m) { return OVXOsapiGuid_equalOctets(m->request.guid, r.keyHash); });
            continue;
        }
        if (!r.reply || r.instanceState) {
            PRESParticipant_dispatchBuiltinChannelSample(
                participant, r.instanceState ? "DDSInstanceStateDataResponse" : "DDSServiceRequest", r.payload.data(),
                static_cast<std::uint32_t>(r.payload.size()), w, &r.writer);
            continue;
        }
        MIGRtpsGuid writer{}, reader{};
        unsigned char query[16];
        if (!PRESTopicQueryWire_decodeReplies(r.payload.data(), r.payload.size(), &writer, &reader, query, &replies)) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_WARN, kModule, OVX_LOG_ANY_FAILURE_s, "read topic query replies");
            continue;
        }
        PRESPsRemote_deliverTopicQueryReplies(service, reader, writer, query, replies.data(), replies.size(), w);
    }
    changes.clear();
}

bool PRESServiceRequestWire_attach(PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                                   OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                                   void *workerContext) {
    if (service == nullptr) {
        return true;
    }
    std::shared_ptr<Wire> old = registry().take(service);
    // The endpoints' bits of the participant's vendor builtin endpoint mask
    // follow them.
    static constexpr std::uint32_t kEndpoints[] = {kIds.requestWriter, kIds.requestReader, kIds.replyWriter,
                                                   kIds.replyReader};
    const auto reserve = [service](bool set) {
        for (std::uint32_t id : kEndpoints) {
            (void)PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(PRESPsService_getParticipant(service),
                                                                                nullptr, id, set);
        }
    };
    if (old != nullptr) {
        PRESBuiltinWire_stop(old.get());
        reserve(false);
    }
    if (receiver == nullptr || transports == nullptr ||
        !PRESParticipant_isBuiltinChannelEnabled(PRESPsService_getParticipant(service),
                                                 PRES_BUILTIN_CHANNEL_SERVICE_REQUEST)) {
        return true;
    }
    std::shared_ptr<Wire> fresh;
    try {
        fresh = create(service, receiver, transports, workerOfThread, workerContext);
        if (fresh != nullptr) {
            registry().put(service, fresh);
            reserve(true);
            return true;
        }
    } catch (const std::exception &) {
        if (fresh != nullptr) {
            PRESBuiltinWire_stop(fresh.get());
        }
    }
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_CREATION_FAILURE_s,
                         "service request endpoints for other processes");
    return false;
}

DDS_UnsignedLong PRESServiceRequestWire_announcedEndpoints(PRESPsService *service) {
    return wireOf(service) != nullptr
               ? PRESParticipant_getVendorBuiltinEndpointMask(PRESPsService_getParticipant(service))
               : 0u;
}

void PRESServiceRequestWire_onPeer(PRESPsService *service, const MIGRtpsGuidPrefix &prefix,
                                   DDS_UnsignedLong vendorEndpoints, const OVXNetioLocator *locators,
                                   std::size_t count) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr) {
        return;
    }
    if ((vendorEndpoints & PRES_VENDOR_BUILTIN_SERVICE_REQUEST_ALL) != PRES_VENDOR_BUILTIN_SERVICE_REQUEST_ALL ||
        count == 0 || locators == nullptr) {
        PRESServiceRequestWire_removePeer(service, prefix);
        return;
    }
    {
        REDALeafLock lock(self->mutex);
        bool added = false;
        try {
            PRESBuiltinWire_pairLocked(self.get(), prefix, locators, count, &added);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "service request peer");
            return;
        }
        if (!added) {
            return;
        }
        if (!self->requests.empty()) {
            joinRequestWriterLocked(self.get(), OVXOsapi_monotonicNs());
        }
    }
    self->wake.notify_all();
}

void PRESServiceRequestWire_removePeer(PRESPsService *service, const MIGRtpsGuidPrefix &prefix) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr) {
        return;
    }
    {
        REDALeafLock lock(self->mutex);
        std::unique_ptr<Peer> gone = PRESBuiltinWire_unpairLocked(self.get(), prefix);
        if (gone == nullptr) {
            return;
        }
        // Its replies have no one left to go to, its queries no one to answer.
        self->replies.forget(gone.get());
        std::erase_if(self->remembered, [&](const auto &m) { return MIGRtpsGuid_prefix(m->request.reader) == prefix; });
    }
    // Its requests' writer stops matching the channel's reader.
    const MIGRtpsGuid writer = MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER);
    PRESParticipant_onServiceRequestWriterLeft(self->participant, &writer, nullptr);
}

void PRESServiceRequestWire_write(PRESPsService *service, const unsigned char *cdr, std::uint32_t length) {
    std::shared_ptr<Wire> self = wireOf(service);
    RequestKey key;
    if (self == nullptr || !keyOfRequest(cdr, length, &key)) {
        return;
    }
    {
        REDALeafLock lock(self->mutex);
        try {
            const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(self->requestWriter) + 1;
            // The last of each request is kept, and a bounded number of them.
            if (auto old = self->requestIndex.find(key); old != self->requestIndex.end()) {
                self->requests.erase(old->second);
            }
            if (self->requests.size() >= kMaxRequests) {
                self->requestIndex.erase(self->requests.begin()->second.key);
                self->requests.erase(self->requests.begin());
            }
            Request &r = self->requests[sn];
            r.key = key;
            r.payload.assign(cdr, cdr + length);
            self->requestIndex[key] = sn;
            joinRequestWriterLocked(self.get(), OVXOsapi_monotonicNs());
            MIGRtpsWriterChange change;
            requestChange(self.get(), nullptr, sn, &change);
            if (MIGRtpsWriterProtocol_write(self->requestWriter, change, OVXOsapi_monotonicNs()) == 0) {
                self->requests.erase(sn);
                self->requestIndex.erase(key);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "service request for other processes");
        }
    }
    self->wake.notify_all();
}

void PRESServiceRequestWire_withdraw(PRESPsService *service, DDS_Long serviceId, const unsigned char instance[16]) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr || instance == nullptr) {
        return;
    }
    {
        REDALeafLock lock(self->mutex);
        auto it = self->requestIndex.find(keyOf(serviceId, instance));
        auto entry = it != self->requestIndex.end() ? self->requests.find(it->second) : self->requests.end();
        if (entry == self->requests.end() || entry->second.disposed) {
            return;
        }
        // The dispose takes the request's place in the history.
        const RequestKey key = entry->second.key;
        self->requests.erase(entry);
        const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(self->requestWriter) + 1;
        try {
            Request &d = self->requests[sn];
            d.key = key;
            d.disposed = true;
            it->second = sn;
        } catch (const std::bad_alloc &) {
            self->requestIndex.erase(it);
            return;
        }
        MIGRtpsWriterChange change;
        requestChange(self.get(), nullptr, sn, &change);
        if (MIGRtpsWriterProtocol_write(self->requestWriter, change, OVXOsapi_monotonicNs()) == 0) {
            self->requests.erase(sn);
            self->requestIndex.erase(it);
        }
    }
    self->wake.notify_all();
}

void PRESServiceRequestWire_rememberQuery(PRESPsService *service, PRESContentFilterTypeTable *filters,
                                          const PRESTopicQueryRequest *request) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr || request == nullptr || request->topicName == nullptr || request->selection == nullptr) {
        return;
    }
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(request->reader);
    {
        REDALeafLock lock(self->mutex);
        if (PRESBuiltinWire_findPeerLocked(self.get(), prefix) == nullptr) {
            return;  // a reader of this process
        }
    }
    try {
        auto m = std::make_shared<Remembered>();
        m->request = *request;
        m->topicName = request->topicName;
        m->request.topicName = m->topicName.c_str();
        if (!PRESTopicQuerySelection_copy(&m->selection, request->selection)) {
            throw std::bad_alloc();
        }
        m->request.selection = &m->selection;
        m->filters = filters;
        REDALeafLock lock(self->mutex);
        std::erase_if(self->remembered,
                      [&](const auto &o) { return OVXOsapiGuid_equalOctets(o->request.guid, request->guid); });
        if (self->remembered.size() >= kMaxRequests) {
            self->remembered.erase(self->remembered.begin());
        }
        self->remembered.push_back(std::move(m));
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "topic query of another process");
    }
}

void PRESServiceRequestWire_onRemoteReaderMatched(PRESPsService *service, PRESPsWriter *writer,
                                                  const MIGRtpsGuid &reader, REDAWorker *worker) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr) {
        return;
    }
    std::vector<std::shared_ptr<Remembered>> queries;
    {
        REDALeafLock lock(self->mutex);
        try {
            for (const auto &m : self->remembered) {
                if (OVXOsapiGuid_equals(m->request.reader, reader)) {
                    queries.push_back(m);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "topic queries of a matched reader");
        }
    }
    for (const auto &m : queries) {
        PRESPsWriter_dispatchTopicQuery(writer, m->filters, &m->request, worker);
    }
}

namespace {

// The mutex held: payload goes, as one change of the reply writer, to the
// paired participant of prefix alone (keyHash, when not NULL, keys it).
// False when that participant is not paired or the engine refused it.
bool queueReplyLocked(Wire *self, const MIGRtpsGuidPrefix &prefix, std::vector<std::uint8_t> &&payload,
                      const unsigned char *keyHash) {
    OVX_ASSERT_HELD(self->mutex);
    Peer *target = PRESBuiltinWire_findPeerLocked(self, prefix);
    if (target == nullptr) {
        return false;
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    PRESBuiltinWire_joinWriterLocked(self, target, true, false, now);
    const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(self->replyWriter) + 1;
    PRESBuiltinWireChange &r = self->replies.add(sn);
    r.target = target;
    r.payload = std::move(payload);
    r.keyed = keyHash != nullptr;
    if (keyHash != nullptr) {
        std::memcpy(r.keyHash, keyHash, sizeof r.keyHash);
    }
    return self->replies.write(self->replyWriter, sn, now);
}

// The change that make gives (of what, for the log) to the paired
// participant of prefix alone.
template <class Make>
bool sendReply(Wire *self, const MIGRtpsGuidPrefix &prefix, const unsigned char *keyHash, const char *what, Make make) {
    try {
        std::vector<std::uint8_t> payload = make();
        {
            REDALeafLock lock(self->mutex);
            if (!queueReplyLocked(self, prefix, std::move(payload), keyHash)) {
                return false;
            }
        }
        self->wake.notify_all();
        return true;
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, what);
        return false;
    }
}

}  // namespace

bool PRESServiceRequestWire_sendReplies(PRESPsService *service, const MIGRtpsGuid &writer, const MIGRtpsGuid &reader,
                                        const unsigned char query[16], PRESPsChange *const *replies,
                                        std::size_t count) {
    std::shared_ptr<Wire> self = wireOf(service);
    if (self == nullptr) {
        return false;
    }
    std::vector<PRESTopicQueryWireReply> wire;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t tooLarge = 0;
    try {
        wire.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const PRESPsChange *c = replies[i];
            wire[i] = {c->sn, c->sourceTimestamp, {}, c->payload, c->payloadLength};
            std::memcpy(wire[i].keyHash, c->key.value, 16);
        }
        // A reader reassembles changes of a bounded size: the replies go in
        // as many changes as they need.
        PRESTopicQueryWire_splitReplies(wire.data(), wire.size(), kMaxRepliesSize, &runs, &tooLarge);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "topic query replies for another process");
        return false;
    }
    if (tooLarge > 0) {
        char text[128];
        std::snprintf(text, sizeof text, "send %zu topic query replies larger than a change of replies (%u bytes)",
                      tooLarge, kMaxRepliesSize);
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_ANY_FAILURE_s, text);
    }
    bool ok = tooLarge == 0;
    for (const auto &run : runs) {
        ok = sendReply(self.get(), MIGRtpsGuid_prefix(reader), nullptr, "topic query replies for another process",
                       [&] {
                           std::vector<std::uint8_t> payload;
                           PRESTopicQueryWire_encodeReplies(writer, reader, query, wire.data() + run.first,
                                                            run.second - run.first, &payload);
                           return payload;
                       }) &&
             ok;
    }
    return ok;
}

bool PRESServiceRequestWire_sendInstanceStateResponse(PRESPsService *service, const MIGRtpsGuid &reader,
                                                      const unsigned char *cdr, std::uint32_t length) {
    if (cdr == nullptr || length == 0) {
        return false;
    }
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(reader);
    // A participant of this process has the response from the domain's bus
    // already, even when discovery paired it on the wire too.
    if (registry().hasLocal(prefix)) {
        return false;
    }
    if (length > kMaxRepliesSize) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_ANY_FAILURE_s,
                             "send an instance state response larger than a change of replies");
        return false;
    }
    std::shared_ptr<Wire> self = wireOf(service);
    unsigned char key[16];
    OVXOsapiGuid_toOctets(&reader, key);
    return self != nullptr && sendReply(self.get(), prefix, key, "instance state response for another process",
                                        [&] { return std::vector<std::uint8_t>(cdr, cdr + length); });
}
