// The participant-message service: the liveliness messages a participant
// sends to and stamps from the participants of other processes, over its
// own pair of reliable engines. Its own file because its history (the last
// message of each kind) and its peers (the remote participants the
// endpoints share) are unlike the request/reply channels, whose send it
// shares.
#include "core/pres/endpoint/PsParticipantMessage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "core/cdr/CdrStream.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/channel/PeerSend.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

namespace {

// Keeps a participant's liveliness known to other processes and records when theirs was last
// heard. An assertion encodes a 24-octet message into the slot of its kind and gives it to the
// reliable writer engine, which calls back for stored changes, for datagrams to send and for its
// timer. Incoming submessages go to the writer or reader engine, and the reader engine hands
// complete messages to a callback that stamps the sender's record. Both engines, the slots, the
// peer list and the armed time share one mutex, taken by the entry points that touch them and not
// by the callbacks, which run with it held.
constexpr std::int64_t kNsPerMs = 1000000;
// A peer that stops answering holds nothing back for long: the history
// keeps only the last message of each kind anyway.
constexpr std::int32_t kMaxHeartbeatRetries = 10;
// Messages are small and few: the last of each kind is all that counts.
constexpr std::int32_t kReceiveWindowSize = 4;
// The service's own messages take 24 octets, but a received one may carry a longer octet sequence,
// which decoding accepts and ignores.
constexpr std::uint32_t kMaxSampleSize = 1024;

// The last message of one kind: what the writer's history keeps.
struct Slot {
    // Sequence numbers are shared by both kinds, since one writer engine numbers them all.
    MIGRtpsSequenceNumber sn = 0;  // 0: never sent
    std::uint8_t payload[PRES_PS_PARTICIPANT_MESSAGE_SIZE]{};
};

}  // namespace

// One per local participant. The engines receive this object as their callback parameter, so it
// must stay at the same address for as long as they exist.
struct PRESPsParticipantMessage {
    std::mutex mutex;
    MIGRtpsGuidPrefix local{};
    PRESPsParticipantMessageSend send = nullptr;
    void *sendParam = nullptr;
    MIGRtpsWriterProtocol *writer = nullptr;
    // The engines hold raw pointers to the peer records as cookies, and the shared pointers in
    // peers keep those records alive. A record therefore has to leave both engines before it
    // leaves the list.
    MIGRtpsReaderProtocol *reader = nullptr;
    // Guarded by mutex.
    std::vector<std::shared_ptr<PRESPsRemoteParticipant>> peers;
    Slot slots[2];  // automatic, manual
    // INT64_MIN marks that nothing was sent yet and is tested before any subtraction, because
    // taking it from a current time would overflow.
    std::int64_t automaticSentNs = INT64_MIN;
    // The last assertion mark that went out as a message, not the last one seen: a mark held back
    // by the interval is not stored here.
    std::int64_t manualMark = INT64_MIN;
    std::int64_t manualSentNs = INT64_MIN;
    // The timer that runs the engines, and the time it runs by (INT64_MAX:
    // nothing due).
    OVXEvent *timerEvent = nullptr;
    OVXEventHandle timerHandle = 0;
    std::int64_t armedAt = INT64_MAX;

    // The body runs before the members are destroyed, so the peer records and the mutex still
    // exist while the engines are torn down.
    ~PRESPsParticipantMessage() {
        MIGRtpsWriterProtocol_delete(writer);
        MIGRtpsReaderProtocol_delete(reader);
    }
};

namespace {

typedef PRESPsParticipantMessage Service;

// The mutex held (the engines run under it): the timer runs by at.
void runTimerBy(void *param, MIGRtpsNanoseconds at) {
    auto *self = static_cast<Service *>(param);
    OVX_ASSERT_HELD(self->mutex);
    // Only an earlier time moves the timer. Armed for 500, a request for 700 changes nothing and
    // one for 300 arms it again; the later deadline is picked up when onTimer asks the engines for
    // their next one.
    if (at < self->armedAt) {
        self->armedAt = at;
        OVXEvent_runBy(self->timerEvent, self->timerHandle, at);
    }
}

void sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    auto *self = static_cast<Service *>(param);
    // The proxy is the cookie given in addPeer, and the peer list is what it is resolved against.
    // Locators are read under the same mutex that setPeerLocators takes, so they cannot be swapped
    // during a send.
    PRESBuiltinWire_sendToPeers<PRESPsRemoteParticipant>(self->peers, proxy, [&](const PRESPsRemoteParticipant &peer) {
        self->send(self->sendParam, peer.locators.data(), peer.locators.size(), datagram, length);
    });
}

void fillChange(const Slot &slot, MIGRtpsWriterChange *change) {
    *change = MIGRtpsWriterChange{};
    // The offset of 4 skips the encapsulation header; 12 octets of prefix and 4 of kind make up
    // the 16 copied. The payload is not copied: the change points into the slot, so it is valid
    // only while the mutex keeps the slot from being rewritten.
    change->hasKeyHash = true;
    // The key is the prefix and the kind: the first 16 octets of the data.
    std::memcpy(change->keyHash, slot.payload + 4, 16);
    change->payload = slot.payload;
    change->payloadLength = sizeof slot.payload;
}

// Only the last message of each kind is kept: earlier ones are gapped.
MIGRtpsChangeAvailability getChange(void *param, void *, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
    auto *self = static_cast<Service *>(param);
    for (const Slot &slot : self->slots) {
        // With the automatic message at 5 and the manual one at 3, a request for 4 finds no slot
        // and is answered as irrelevant, since a newer message of its kind replaced it.
        if (slot.sn == sn) {
            fillChange(slot, change);
            return MIG_RTPS_CHANGE_AVAILABLE;
        }
    }
    return MIG_RTPS_CHANGE_IRRELEVANT;
}

MIGRtpsSequenceNumber firstAvailable(void *param) {
    auto *self = static_cast<Service *>(param);
    // Starts one past the last number written, which stands for an empty history when neither slot
    // was used. With 7 written last and the slots at 7 and 4, the result is 4, although 5 and 6
    // are gone; getChange reports those as irrelevant.
    MIGRtpsSequenceNumber first = MIGRtpsWriterProtocol_lastSequenceNumber(self->writer) + 1;
    for (const Slot &slot : self->slots) {
        if (slot.sn != 0) {
            first = std::min(first, slot.sn);
        }
    }
    return first;
}

// A message from a remote participant stamps it; one naming another
// participant than its sender is ignored (no one asserts for another).
bool deliver(void *, void *proxy, const MIGRtpsReceivedChange &change) {
    // This is the cookie addPeer gave the reader engine, so the sender is known without searching
    // the list.
    auto *peer = static_cast<PRESPsRemoteParticipant *>(proxy);
    MIGRtpsGuidPrefix prefix{};
    std::uint8_t kind = 0;
    // A key-only payload or a nonzero status tells of an instance's state and not of an assertion,
    // so it must not renew a lease.
    if (change.payloadIsKey || change.statusInfo != 0 ||
        !PRESPsParticipantMessage_decode(change.payload, change.payloadLength, &prefix, &kind) ||
        !(prefix == peer->prefix)) {
        // The result is true whether the message was stamped or ignored, so the engine sees no
        // difference between the two.
        return true;
    }
    // The stamp is the local monotonic time of receipt, so leases do not depend on the clocks of
    // two machines agreeing. A kind that is neither of the two leaves both stamps alone.
    const std::int64_t now = OVXOsapi_monotonicNs();
    if (kind == PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC) {
        peer->automaticNs.store(now, std::memory_order_release);
    } else if (kind == PRES_PS_PARTICIPANT_MESSAGE_MANUAL) {
        peer->manualNs.store(now, std::memory_order_release);
    }
    return true;
}

void write(Service *self, PRESPsParticipantMessageKind kind, std::int64_t now) {
    Slot &slot = self->slots[kind == PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC ? 0 : 1];
    PRESPsParticipantMessage_encode(self->local, kind, slot.payload);
    MIGRtpsWriterChange change;
    fillChange(slot, &change);
    const MIGRtpsSequenceNumber previous = slot.sn;
    // The slot takes its number before the engine runs, so a getChange or firstAvailable call made
    // from within the write already finds the new message. The number has to be the one the engine
    // is about to assign, which the held mutex guarantees.
    slot.sn = MIGRtpsWriterProtocol_lastSequenceNumber(self->writer) + 1;
    // Zero means that no number was assigned; the slot then gets its earlier number back, so that
    // it does not claim one the next write will use.
    if (MIGRtpsWriterProtocol_write(self->writer, change, now) == 0) {
        slot.sn = previous;
    }
}

}  // namespace

const char *const PRES_PS_PARTICIPANT_MESSAGE_NOT_CDR = "not a CDR payload";

bool PRESPsParticipantMessage_write(OVXCdrStream &out, const PRESPsParticipantMessageRecord &record) {
    // The header must name the stream's own byte order, because the reader takes the order of the
    // sequence length from it.
    out.writeEncapsulation(out.littleEndian() ? OVX_CDR_ENCAPSULATION_CDR_LE : OVX_CDR_ENCAPSULATION_CDR_BE);
    // The prefix and the kind are octets, high first in either order.
    out.writeBigEndianU32(record.prefix.hostId);
    out.writeBigEndianU32(record.prefix.appId);
    out.writeBigEndianU32(record.prefix.instanceId);
    out.writeBigEndianU32(record.kind);
    return out.writeOctetSequence(record.data, record.dataLength);
}

const char *PRESPsParticipantMessage_read(const std::uint8_t *payload, std::size_t length, std::uint32_t dataMax,
                                          PRESPsParticipantMessageRecord *record) {
    // Senders differ in the id they give the payload: only the byte-order
    // bit of a known one counts.
    bool little = false;
    // This check comes first because the subtraction and the offset of 4 below need a payload that
    // holds a whole header.
    if (!OVXCdrEncapsulation_readHeader(payload, length, &little)) {
        return PRES_PS_PARTICIPANT_MESSAGE_NOT_CDR;
    }
    OVXCdrStream in(payload + 4, length - 4, OVXCdrEncodingVersion::XCDR1, little);
    // Fields are read into a local record, so the caller's record is untouched when a read fails
    // partway.
    PRESPsParticipantMessageRecord r;
    std::uint32_t n = 0;
    // The order is the wire order: prefix, kind, count, data. The data is a view into the payload
    // and not a copy, so the record must not outlive the buffer it was read from.
    if (!in.readBigEndianU32(r.prefix.hostId) || !in.readBigEndianU32(r.prefix.appId) ||
        !in.readBigEndianU32(r.prefix.instanceId) || !in.readBigEndianU32(r.kind) || !in.readCount(n, 1, dataMax) ||
        !in.readView(n, &r.data)) {
        return in.failure();
    }
    r.dataLength = n;
    *record = r;
    return nullptr;
}

void PRESPsParticipantMessage_encode(const MIGRtpsGuidPrefix &prefix, PRESPsParticipantMessageKind kind,
                                     std::uint8_t out[PRES_PS_PARTICIPANT_MESSAGE_SIZE]) {
    // The buffer fits exactly: 4 octets of header, 12 of prefix, 4 of kind and 4 for a sequence
    // length of zero.
    OVXCdrStream stream(out, PRES_PS_PARTICIPANT_MESSAGE_SIZE, OVXCdrEncodingVersion::XCDR1, true);
    PRESPsParticipantMessage_write(stream, PRESPsParticipantMessageRecord{prefix, kind, nullptr, 0});
}

bool PRESPsParticipantMessage_decode(const std::uint8_t *payload, std::size_t length, MIGRtpsGuidPrefix *prefix,
                                     std::uint8_t *kind) {
    // Only our two kinds fit the octet the service keeps.
    PRESPsParticipantMessageRecord r;
    // Kinds above 255 are refused before the cast, which would otherwise cut 0x101 down to 1 and
    // pass it off as an automatic message. Longer payloads are accepted, as the data may hold
    // anything.
    if (length < PRES_PS_PARTICIPANT_MESSAGE_SIZE ||
        PRESPsParticipantMessage_read(payload, length, UINT32_MAX, &r) != nullptr || r.kind > 0xffu) {
        return false;
    }
    *prefix = r.prefix;
    *kind = static_cast<std::uint8_t>(r.kind);
    return true;
}

PRESPsParticipantMessage *PRESPsParticipantMessage_new(const MIGRtpsGuidPrefix &local,
                                                       PRESPsParticipantMessageSend send, void *param) {
    auto *self = OVXOsapiHeap_new<Service>("PRESPsParticipantMessage");
    if (self == nullptr) {
        return nullptr;
    }
    // Must be set before the properties below are filled in, since both GUID functions build on
    // it.
    self->local = local;
    self->send = send;
    self->sendParam = param;
    MIGRtpsWriterProtocolProperty wp;
    MIGRtpsWriterProtocolProperty_initialize(&wp, PRESPsParticipantMessage_writerGuid(self));
    wp.heartbeatPeriod = 100 * kNsPerMs;
    wp.fastHeartbeatPeriod = 100 * kNsPerMs;
    wp.lateJoinerHeartbeatPeriod = 20 * kNsPerMs;
    wp.maxNackResponseDelay = 5 * kNsPerMs;
    wp.maxHeartbeatRetries = kMaxHeartbeatRetries;
    // The first member is the parameter handed back to each callback. The order is positional, so
    // a callback placed one slot off would be called for another purpose if its type happened to
    // fit.
    const MIGRtpsWriterProtocolCallbacks wc{self,    sendDatagram, getChange, firstAvailable, nullptr,
                                            nullptr, nullptr,      nullptr,   nullptr,        runTimerBy};
    self->writer = MIGRtpsWriterProtocol_new(wp, wc);
    MIGRtpsReaderProtocolProperty rp;
    MIGRtpsReaderProtocolProperty_initialize(&rp, PRESPsParticipantMessage_readerGuid(self));
    rp.maxHeartbeatResponseDelay = 5 * kNsPerMs;
    rp.nackPeriod = 100 * kNsPerMs;
    rp.receiveWindowSize = kReceiveWindowSize;
    rp.maxSampleSize = kMaxSampleSize;
    rp.maxFragmentedSamplesPerWriter = 1;
    const MIGRtpsReaderProtocolCallbacks rc{self, sendDatagram, deliver, nullptr, nullptr, runTimerBy};
    self->reader = MIGRtpsReaderProtocol_new(rp, rc);
    // Both engines are tried before this check; deleting the service runs its destructor, which
    // releases the one that was created.
    if (self->writer == nullptr || self->reader == nullptr) {
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    return self;
}

void PRESPsParticipantMessage_delete(PRESPsParticipantMessage *self) { OVXOsapiHeap_delete(self); }

MIGRtpsGuid PRESPsParticipantMessage_writerGuid(const PRESPsParticipantMessage *self) {
    return MIGRtpsGuid_make(self->local, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER);
}

MIGRtpsGuid PRESPsParticipantMessage_readerGuid(const PRESPsParticipantMessage *self) {
    return MIGRtpsGuid_make(self->local, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER);
}

bool PRESPsParticipantMessage_addPeer(PRESPsParticipantMessage *self,
                                      const std::shared_ptr<PRESPsRemoteParticipant> &peer, std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    // Peers are compared by record and not by prefix. Adding the same record twice succeeds
    // without registering it with the engines again.
    if (std::any_of(self->peers.begin(), self->peers.end(), [&](const auto &p) { return p.get() == peer.get(); })) {
        return true;
    }
    try {
        // The list comes first: it owns the record behind the cookie, and datagrams sent while the
        // engines register the peer are resolved through it.
        self->peers.push_back(peer);
    } catch (const std::bad_alloc &) {
        return false;
    }
    void *cookie = peer.get();
    const bool added = MIGRtpsWriterProtocol_addReader(
                           self->writer, MIGRtpsGuid_make(peer->prefix, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER),
                           cookie, true, true, nowNs) &&
                       MIGRtpsReaderProtocol_addWriter(
                           self->reader, MIGRtpsGuid_make(peer->prefix, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER),
                           cookie, true, nowNs);
    // The second registration is skipped when the first fails, yet both are undone here. The mutex
    // has been held since the push, so the last entry is still this peer.
    if (!added) {
        MIGRtpsWriterProtocol_removeReader(self->writer, cookie);
        MIGRtpsReaderProtocol_removeWriter(self->reader, cookie);
        self->peers.pop_back();
    }
    return added;
}

void PRESPsParticipantMessage_removePeer(PRESPsParticipantMessage *self, const PRESPsRemoteParticipant *peer) {
    REDALeafLock lock(self->mutex);
    auto it = std::find_if(self->peers.begin(), self->peers.end(), [&](const auto &p) { return p.get() == peer; });
    if (it == self->peers.end()) {
        return;
    }
    // The engines let go of the cookie before the erase, which may drop the last reference to the
    // record.
    void *cookie = it->get();
    MIGRtpsWriterProtocol_removeReader(self->writer, cookie);
    MIGRtpsReaderProtocol_removeWriter(self->reader, cookie);
    self->peers.erase(it);
}

void PRESPsParticipantMessage_setPeerLocators(PRESPsParticipantMessage *self, PRESPsRemoteParticipant *peer,
                                              std::vector<OVXNetioLocator> locators) {
    REDALeafLock lock(self->mutex);
    // A swap allocates nothing, and the old list is freed with the parameter, after the lock is
    // released.
    peer->locators.swap(locators);
}

std::int64_t PRESPsParticipantMessage_assertAutomatic(PRESPsParticipantMessage *self, std::int64_t intervalNs,
                                                      std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    // Without peers no time or mark is recorded, so the first call after a peer arrives is not
    // held back by a message nobody received.
    if (self->peers.empty()) {
        return INT64_MAX;
    }
    // With an interval of 100 and a message sent at 1000, a call at 1050 sends nothing and returns
    // 1100, the time the next one is due.
    if (self->automaticSentNs == INT64_MIN || nowNs - self->automaticSentNs >= intervalNs) {
        self->automaticSentNs = nowNs;
        write(self, PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC, nowNs);
    }
    // Comparing before adding keeps a very long interval from overflowing; the sum is capped at
    // INT64_MAX.
    return self->automaticSentNs > INT64_MAX - intervalNs ? INT64_MAX : self->automaticSentNs + intervalNs;
}

std::int64_t PRESPsParticipantMessage_assertManual(PRESPsParticipantMessage *self, std::int64_t mark,
                                                   std::int64_t intervalNs, std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    if (self->peers.empty()) {
        return INT64_MAX;
    }
    // Mark 7 sent at 1000 with an interval of 100 holds back mark 8 at 1050; manualMark stays 7,
    // so the call at 1150 still sees a new mark and sends it. Marks that changed several times in
    // between cost one message.
    if (mark != self->manualMark && (self->manualSentNs == INT64_MIN || nowNs - self->manualSentNs >= intervalNs)) {
        self->manualMark = mark;
        self->manualSentNs = nowNs;
        write(self, PRES_PS_PARTICIPANT_MESSAGE_MANUAL, nowNs);
    }
    // An assertion tells nothing here: the mark is looked at again once
    // the interval allows another message.
    return nowNs > INT64_MAX - intervalNs ? INT64_MAX : nowNs + intervalNs;
}

bool PRESPsParticipantMessage_acceptsWriter(PRESPsParticipantMessage *self, const MIGRtpsGuid &writer) {
    // The entity id is tested before locking, so data from other writers does not contend for the
    // mutex.
    if (writer.objectId != MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return std::any_of(self->peers.begin(), self->peers.end(),
                       [&](const auto &p) { return p->prefix == MIGRtpsGuid_prefix(writer); });
}

void PRESPsParticipantMessage_receive(PRESPsParticipantMessage *self, const MIGRtpsReceiveContext &context,
                                      const MIGRtpsSubmessage &submessage, const MIGRtpsGuid &localEndpoint,
                                      std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    // Anything not addressed to the writer goes to the reader, including data that names no
    // particular reader. Stamping and replies happen inside these calls, under the lock.
    if (localEndpoint.objectId == MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER) {
        MIGRtpsWriterProtocol_receive(self->writer, context.sourceGuidPrefix, submessage, nowNs);
    } else {
        MIGRtpsReaderProtocol_receive(self->reader, context, submessage, nowNs);
    }
}

void PRESPsParticipantMessage_setTimer(PRESPsParticipantMessage *self, OVXEvent *event, OVXEventHandle handle) {
    REDALeafLock lock(self->mutex);
    self->timerEvent = event;
    self->timerHandle = handle;
    // Forgets the time armed on the previous event; otherwise an earlier time left there would
    // keep the new event from being armed.
    self->armedAt = INT64_MAX;
    runTimerBy(self, std::min(MIGRtpsWriterProtocol_nextDeadline(self->writer),
                              MIGRtpsReaderProtocol_nextDeadline(self->reader)));
}

void PRESPsParticipantMessage_onTimer(PRESPsParticipantMessage *self, std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    // Whatever the engines set while they run arms the timer again.
    self->armedAt = nowNs;
    // The event may run for one engine alone, so each is run only if its own deadline has passed.
    if (MIGRtpsWriterProtocol_nextDeadline(self->writer) <= nowNs) {
        MIGRtpsWriterProtocol_onTimer(self->writer, nowNs);
    }
    if (MIGRtpsReaderProtocol_nextDeadline(self->reader) <= nowNs) {
        MIGRtpsReaderProtocol_onTimer(self->reader, nowNs);
    }
    // While the engines ran, armedAt was nowNs, so their requests for later times were not passed
    // on. The reset lets one call arm the earliest deadline left: with the writer due in 20 ms and
    // the reader in 5, it is 5.
    self->armedAt = INT64_MAX;
    runTimerBy(self, std::min(MIGRtpsWriterProtocol_nextDeadline(self->writer),
                              MIGRtpsReaderProtocol_nextDeadline(self->reader)));
    if (self->armedAt == INT64_MAX) {
        // Nothing due: the event waits for the engines' next deadline.
        OVXEvent_runBy(self->timerEvent, self->timerHandle, -1);
    }
}
