// Liveliness messages between participants (PsParticipantMessage.h).
#include "core/pres/endpoint/PsParticipantMessage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "core/cdr/CdrStream.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

namespace {

constexpr std::int64_t NS_PER_MS = 1000000;

void putWord(std::uint8_t *out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t getWord(const std::uint8_t *in) {
    return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
           static_cast<std::uint32_t>(in[2]) << 8 | in[3];
}

// The last message of one kind: what the writer's history keeps.
struct Slot {
    MIGRtpsSequenceNumber sn = 0;  // 0: never sent
    std::uint8_t payload[PRES_PS_PARTICIPANT_MESSAGE_SIZE]{};
};

}  // namespace

struct PRESPsParticipantMessage {
    std::mutex mutex;
    MIGRtpsGuidPrefix local{};
    PRESPsParticipantMessageSend send = nullptr;
    void *sendParam = nullptr;
    MIGRtpsWriterProtocol *writer = nullptr;
    MIGRtpsReaderProtocol *reader = nullptr;
    // Guarded by mutex.
    std::vector<std::shared_ptr<PRESPsRemoteParticipant>> peers;
    Slot slots[2];  // automatic, manual
    std::int64_t automaticSentNs = INT64_MIN;
    std::int64_t manualMark = INT64_MIN;
    std::int64_t manualSentNs = INT64_MIN;

    ~PRESPsParticipantMessage() {
        MIGRtpsWriterProtocol_delete(writer);
        MIGRtpsReaderProtocol_delete(reader);
    }
};

namespace {

typedef PRESPsParticipantMessage Service;

void sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    auto *self = static_cast<Service *>(param);
    if (proxy != nullptr) {
        const auto *peer = static_cast<const PRESPsRemoteParticipant *>(proxy);
        self->send(self->sendParam, peer->locators.data(), peer->locators.size(), datagram, length);
        return;
    }
    for (const auto &peer : self->peers) {
        self->send(self->sendParam, peer->locators.data(), peer->locators.size(), datagram, length);
    }
}

void fillChange(const Slot &slot, MIGRtpsWriterChange *change) {
    *change = MIGRtpsWriterChange{};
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
        if (slot.sn == sn) {
            fillChange(slot, change);
            return MIG_RTPS_CHANGE_AVAILABLE;
        }
    }
    return MIG_RTPS_CHANGE_IRRELEVANT;
}

MIGRtpsSequenceNumber firstAvailable(void *param) {
    auto *self = static_cast<Service *>(param);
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
    auto *peer = static_cast<PRESPsRemoteParticipant *>(proxy);
    MIGRtpsGuidPrefix prefix{};
    std::uint8_t kind = 0;
    if (change.payloadIsKey || change.statusInfo != 0 ||
        !PRESPsParticipantMessage_decode(change.payload, change.payloadLength, &prefix, &kind) ||
        !(prefix == peer->prefix)) {
        return true;
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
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
    slot.sn = MIGRtpsWriterProtocol_lastSequenceNumber(self->writer) + 1;
    if (MIGRtpsWriterProtocol_write(self->writer, change, now) == 0) {
        slot.sn = previous;
    }
}

}  // namespace

void PRESPsParticipantMessage_encode(const MIGRtpsGuidPrefix &prefix, PRESPsParticipantMessageKind kind,
                                     std::uint8_t out[PRES_PS_PARTICIPANT_MESSAGE_SIZE]) {
    const std::uint8_t header[4] = {0x00, 0x01, 0x00, 0x00};  // CDR_LE
    std::memcpy(out, header, 4);
    putWord(out + 4, prefix.hostId);
    putWord(out + 8, prefix.appId);
    putWord(out + 12, prefix.instanceId);
    const std::uint8_t kindOctets[4] = {0, 0, 0, kind};
    std::memcpy(out + 16, kindOctets, 4);
    std::memset(out + 20, 0, 4);  // an empty octet sequence
}

bool PRESPsParticipantMessage_decode(const std::uint8_t *payload, std::size_t length, MIGRtpsGuidPrefix *prefix,
                                     std::uint8_t *kind) {
    // Encapsulation (any id, either order), prefix, kind, sequence length.
    bool little = false;
    if (length < PRES_PS_PARTICIPANT_MESSAGE_SIZE || !OVXCdrEncapsulation_readHeader(payload, length, &little)) {
        return false;
    }
    const std::uint8_t *n = payload + 20;
    const std::uint32_t dataLength = little ? static_cast<std::uint32_t>(n[0]) | static_cast<std::uint32_t>(n[1]) << 8 |
                                                  static_cast<std::uint32_t>(n[2]) << 16 |
                                                  static_cast<std::uint32_t>(n[3]) << 24
                                            : getWord(n);
    if (dataLength > length - PRES_PS_PARTICIPANT_MESSAGE_SIZE || payload[16] != 0 || payload[17] != 0 ||
        payload[18] != 0) {
        return false;
    }
    *prefix = MIGRtpsGuidPrefix{getWord(payload + 4), getWord(payload + 8), getWord(payload + 12)};
    *kind = payload[19];
    return true;
}

PRESPsParticipantMessage *PRESPsParticipantMessage_new(const MIGRtpsGuidPrefix &local,
                                                       PRESPsParticipantMessageSend send, void *param) {
    auto *self = OVXOsapiHeap_new<Service>("PRESPsParticipantMessage");
    if (self == nullptr) {
        return nullptr;
    }
    self->local = local;
    self->send = send;
    self->sendParam = param;
    MIGRtpsWriterProtocolProperty wp;
    MIGRtpsWriterProtocolProperty_initialize(&wp, PRESPsParticipantMessage_writerGuid(self));
    wp.heartbeatPeriod = 100 * NS_PER_MS;
    wp.fastHeartbeatPeriod = 100 * NS_PER_MS;
    wp.lateJoinerHeartbeatPeriod = 20 * NS_PER_MS;
    wp.maxNackResponseDelay = 5 * NS_PER_MS;
    // A peer that stops answering holds nothing back: the history keeps
    // only the last message of each kind anyway.
    wp.maxHeartbeatRetries = 10;
    const MIGRtpsWriterProtocolCallbacks wc{self, sendDatagram, getChange, firstAvailable, nullptr, nullptr, nullptr};
    self->writer = MIGRtpsWriterProtocol_new(wp, wc);
    MIGRtpsReaderProtocolProperty rp;
    MIGRtpsReaderProtocolProperty_initialize(&rp, PRESPsParticipantMessage_readerGuid(self));
    rp.maxHeartbeatResponseDelay = 5 * NS_PER_MS;
    rp.nackPeriod = 100 * NS_PER_MS;
    rp.receiveWindowSize = 4;
    rp.maxSampleSize = 1024;
    rp.maxFragmentedSamples = 1;
    const MIGRtpsReaderProtocolCallbacks rc{self, sendDatagram, deliver, nullptr, nullptr};
    self->reader = MIGRtpsReaderProtocol_new(rp, rc);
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
    if (std::any_of(self->peers.begin(), self->peers.end(), [&](const auto &p) { return p.get() == peer.get(); })) {
        return true;
    }
    try {
        self->peers.push_back(peer);
    } catch (const std::bad_alloc &) {
        return false;
    }
    void *cookie = peer.get();
    const bool added =
        MIGRtpsWriterProtocol_addReader(self->writer,
                                        MIGRtpsGuid_make(peer->prefix, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER),
                                        cookie, true, true, nowNs) &&
        MIGRtpsReaderProtocol_addWriter(self->reader,
                                        MIGRtpsGuid_make(peer->prefix, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER),
                                        cookie, true, nowNs);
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
    void *cookie = it->get();
    MIGRtpsWriterProtocol_removeReader(self->writer, cookie);
    MIGRtpsReaderProtocol_removeWriter(self->reader, cookie);
    self->peers.erase(it);
}

void PRESPsParticipantMessage_setPeerLocators(PRESPsParticipantMessage *self, PRESPsRemoteParticipant *peer,
                                              std::vector<OVXNetioLocator> locators) {
    REDALeafLock lock(self->mutex);
    peer->locators.swap(locators);
}

void PRESPsParticipantMessage_assertAutomatic(PRESPsParticipantMessage *self, std::int64_t intervalNs,
                                              std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    if (self->peers.empty() ||
        (self->automaticSentNs != INT64_MIN && nowNs - self->automaticSentNs < intervalNs)) {
        return;
    }
    self->automaticSentNs = nowNs;
    write(self, PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC, nowNs);
}

void PRESPsParticipantMessage_assertManual(PRESPsParticipantMessage *self, std::int64_t mark,
                                           std::int64_t intervalNs, std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    if (self->peers.empty() || mark == self->manualMark ||
        (self->manualSentNs != INT64_MIN && nowNs - self->manualSentNs < intervalNs)) {
        return;
    }
    self->manualMark = mark;
    self->manualSentNs = nowNs;
    write(self, PRES_PS_PARTICIPANT_MESSAGE_MANUAL, nowNs);
}

bool PRESPsParticipantMessage_acceptsWriter(PRESPsParticipantMessage *self, const MIGRtpsGuid &writer) {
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
    if (localEndpoint.objectId == MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER) {
        MIGRtpsWriterProtocol_receive(self->writer, context.sourceGuidPrefix, submessage, nowNs);
    } else {
        MIGRtpsReaderProtocol_receive(self->reader, context, submessage, nowNs);
    }
}

void PRESPsParticipantMessage_onTimer(PRESPsParticipantMessage *self, std::int64_t nowNs) {
    REDALeafLock lock(self->mutex);
    if (MIGRtpsWriterProtocol_nextDeadline(self->writer) <= nowNs) {
        MIGRtpsWriterProtocol_onTimer(self->writer, nowNs);
    }
    if (MIGRtpsReaderProtocol_nextDeadline(self->reader) <= nowNs) {
        MIGRtpsReaderProtocol_onTimer(self->reader, nowNs);
    }
}
