// Authentication with secure participants of other processes (SecureWire.h):
// the handshake over the stateless channel, the reliable volatile channel
// and its timer, and what discovery asks of a participant's secure wire.
// What is done to every datagram is SecureWireGuard.cpp's.
#include "core/sec/SecureWire.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <new>
#include <thread>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/osapi/Guid.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/participant/Participant.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"
#include "core/sec/SecurityImpl.h"

using namespace pressecurity;

// A message of the volatile secure writer: each goes to one peer.
struct PRESSecurityWireChange {
    // Not owned. It is compared by address with the reader proxy the writer engine passes back, so
    // the peer's destructor has to drop its entries before the address goes away.
    const PRESSecurityWirePeer *destination;
    // The engine is given a pointer into this buffer, so it stays unchanged until the entry is
    // erased.
    std::vector<std::uint8_t> payload;
};

// One participant's side of the secure builtin traffic. The records' mutex covers the engines, the
// history and the peers; timerMutex covers just the two flags the timer thread waits on.
// PRESSecurityWire_new builds it in the order engines, endpoints, guard, timer, and
// PRESSecurityWire_delete takes it down so that neither a receive thread nor the timer can still
// reach the engines when they are deleted.
struct PRESSecurityWire {
    PRESParticipant *participant = nullptr;
    MIGRtpsGuidPrefix prefix{};
    MIGRtpsMessageReceiver *receiver = nullptr;
    OVXNetioConfigurator *transports = nullptr;
    DISCSecureWireListener listener{};
    std::size_t maxMessageSize = 0;
    // Indexed as kEndpoints is; lets unregister undo a construction that stopped halfway.
    bool registered[3] = {};
    // The participant protects its RTPS messages: the transports' send
    // transformation and the receiver's guard are set.
    bool guarding = false;
    // Guarded by the records' mutex.
    std::int64_t sequence = 0;
    // The volatile secure channel is reliable: its engines and the
    // writer's history (what a peer has not acknowledged yet).
    MIGRtpsWriterProtocol *volatileWriter = nullptr;
    MIGRtpsReaderProtocol *volatileReader = nullptr;
    // Ordered by sequence number, so begin() is the oldest message: the one given up when the map
    // is full and the one firstVolatileChange reports. Map nodes do not move, which keeps payload
    // pointers good while other entries come and go.
    std::map<MIGRtpsSequenceNumber, PRESSecurityWireChange> history;
    // The thread that runs the engines' timers and the handshake resends.
    std::thread timer;
    std::mutex timerMutex;  // leaf: taken after the records' mutex
    std::condition_variable timerWake;
    // Set by poke and cleared by runTimer before it looks at the deadlines, so that a change made
    // during the look is not slept over.
    bool timerPoked = false;  // guarded by timerMutex
    bool stopping = false;    // guarded by timerMutex
};

namespace {

const char *const METHOD_NAME = "PRESSecurityWire";
const char *const kAuthClassId = "dds.sec.auth";
const char *const kCryptoClassId = "dds.sec.participant_crypto_tokens";
const char *const kKeyRevisionClassId = "dds.sec.key_revision_tokens";
// A peer's participant messages kept until its authentication finishes.
constexpr std::size_t kMaxEarlyTokens = 16;

// Gives the class id that goes on the wire for a message kind. Kinds not named here, the
// participant crypto tokens among them, get the participant crypto class; decodeFrom sorts
// incoming messages by the same strings.
const char *classOf(int kind) {
    switch (kind) {
        case PRES_SEC_MESSAGE_HANDSHAKE:
            return kAuthClassId;
        case PRES_SEC_MESSAGE_DATAWRITER_CRYPTO_TOKENS:
            return PRES_SEC_DATAWRITER_TOKENS_CLASS_ID;
        case PRES_SEC_MESSAGE_DATAREADER_CRYPTO_TOKENS:
            return PRES_SEC_DATAREADER_TOKENS_CLASS_ID;
        case PRES_SEC_MESSAGE_KEY_REVISION_TOKENS:
            return kKeyRevisionClassId;
        default:
            return kCryptoClassId;
    }
}

// Resends of an unfinished handshake's last message: at most this many, the
// first a period after the message, each further one twice as late, up to
// the longest period.
constexpr int kMaxResends = 20;
// In nanoseconds: 200 ms, doubling up to the 2 s below. By the timer alone, the 20 resends come
// after gaps of 0.2, 0.4, 0.8 and 1.6 s and then 16 times 2 s, about 35 s in all.
constexpr MIGRtpsNanoseconds kResendPeriod = 200000000;
constexpr MIGRtpsNanoseconds kLongestResendPeriod = 2000000000;
// Messages of the volatile secure writer kept for peers that have not
// acknowledged them; beyond it the oldest is given up (logged).
constexpr std::size_t kMaxVolatileHistory = 256;

// The channel's sample plug-in and record, when the channel reaches the
// wire.
struct ChannelAccess {
    const PRESSecurityChannelSamplePlugin *plugin;
    void *record;
};

// The plug-in is looked up at each use, not kept, and is accepted only when all five conversions
// are present, so callers need not test them one by one. *out may be partly filled on false; use
// it only after true.
bool channelOf(Secured *s, ChannelAccess *out) {
    if (s->channel == nullptr || !PRESSecurityChannel_access(s->channel, &out->plugin, &out->record)) {
        return false;
    }
    return out->plugin->messageToWire != nullptr && out->plugin->messageFromWire != nullptr &&
           out->plugin->tokenToWire != nullptr && out->plugin->tokenFromWire != nullptr &&
           out->plugin->returnToken != nullptr;
}

// Peers are kept by prefix alone, while messages name a participant by a full GUID with the
// participant's entity id.
MIGRtpsGuid participantGuid(const MIGRtpsGuidPrefix &prefix) {
    return MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_PARTICIPANT);
}

// Best effort: the result of a send is not looked at, and an empty locator list sends nothing.
// Lost datagrams are made good by the handshake resends or by the volatile engines' repair.
void sendTo(PRESSecurityWire *wire, const std::vector<OVXNetioLocator> &locators, const std::uint8_t *datagram,
            std::size_t length) {
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), datagram};
    for (const OVXNetioLocator &l : locators) {
        OVXNetioConfigurator_send(wire->transports, &l, &buffer, 1, nullptr);
    }
}

// One DATA of the stateless writer to one peer; *sent keeps the datagram
// for the resends. Caller holds the mutex.
bool sendStateless(PRESSecurityWire *wire, PRESSecurityWirePeer &peer, const DISCWireGenericMessage &message,
                   std::vector<std::uint8_t> *sent) {
    // The submessage points into this buffer, so it must live until builder.add has run.
    std::vector<std::uint8_t> payload;
    const DISCWireDataResult encoded = DISCWireData_encodeGenericMessage(message, true, &payload);
    if (!encoded.ok) {
        PRESSecurityImpl_warnWire(encoded.reason);
        return false;
    }
    std::vector<std::uint8_t> datagram;
    try {
        // The full message size is reserved because the encoded length is known only after add; a
        // message that does not fit is refused, not split.
        datagram.resize(std::max<std::size_t>(wire->maxMessageSize, 1024));
    } catch (const std::bad_alloc &) {
        PRESSecurityImpl_warnWire("room for a secure builtin message");
        return false;
    }
    MIGRtpsMessageBuilder builder(datagram.data(), datagram.size());
    if (!MIGRtpsProtocol_beginMessage(builder, wire->prefix, MIG_RTPS_VENDOR_ID, &peer.prefix)) {
        return false;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA;
    // E tells the receiver the byte order, D that the DATA carries serialized content and not just
    // a key; onHandshake drops a DATA without D.
    s.flags =
        static_cast<std::uint8_t>((MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0) | MIG_RTPS_DATA_FLAG_D);
    s.u.data.readerId = MIG_RTPS_ENTITYID_STATELESS_READER;
    s.u.data.writerId = MIG_RTPS_ENTITYID_STATELESS_WRITER;
    // The message and its DATA carry the same number; the receiving side's test for repeats reads
    // the one in the message.
    s.u.data.writerSN = message.sequenceNumber;
    s.u.data.payload = payload.data();
    s.u.data.payloadLength = payload.size();
    if (builder.add(s) != MIG_RTPS_BUILD_OK) {
        PRESSecurityImpl_warnWire("secure builtin message larger than the message size");
        return false;
    }
    sendTo(wire, peer.locators, builder.buffer(), builder.length());
    // Kept only once all before has succeeded, so a message that could not be built leaves the
    // earlier one in place for the resends. A resend is this very datagram with its old sequence
    // number, by which the peer knows a repeat.
    sent->assign(builder.buffer(), builder.buffer() + builder.length());
    return true;
}

// Makes the timer thread look at the deadlines again after something that may have brought one
// forward. Callers may hold the records' mutex, as timerMutex comes after it. Notifying after the
// unlock spares the woken thread a wait for the lock.
void poke(PRESSecurityWire *wire) {
    {
        std::lock_guard<std::mutex> lock(wire->timerMutex);
        wire->timerPoked = true;
    }
    wire->timerWake.notify_one();
}

// One message of the volatile secure writer to one peer: kept until the
// peer acknowledges it, repaired when the peer asks. Caller holds the
// mutex.
bool writeVolatile(PRESSecurityWire *wire, PRESSecurityWirePeer &peer, const DISCWireGenericMessage &message) {
    std::vector<std::uint8_t> payload;
    const DISCWireDataResult encoded = DISCWireData_encodeGenericMessage(message, true, &payload);
    if (!encoded.ok) {
        PRESSecurityImpl_warnWire(encoded.reason);
        return false;
    }
    // A full history loses its oldest entry whichever peer it was for. From then on volatileChange
    // answers irrelevant for that number, so the peer gets no more repair of it.
    if (wire->history.size() >= kMaxVolatileHistory) {
        PRESSecurityImpl_warnWire("unacknowledged secure builtin message given up");
        wire->history.erase(wire->history.begin());
    }
    // The number the engine is about to give. The prediction holds because the mutex keeps other
    // writes out until the write below.
    const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(wire->volatileWriter) + 1;
    // Entered before the write, so that volatileChange finds the message and its destination if
    // the engine asks while writing. Without the entry the message would count as irrelevant to
    // its own peer.
    PRESSecurityWireChange &kept = wire->history[sn];
    kept.destination = &peer;
    kept.payload = std::move(payload);
    MIGRtpsWriterChange change{};
    change.payload = kept.payload.data();
    change.payloadLength = kept.payload.size();
    // Zero means the engine did not take the message, so the entry made for it is removed again.
    if (MIGRtpsWriterProtocol_write(wire->volatileWriter, change, OVXOsapi_monotonicNs()) == 0) {
        wire->history.erase(sn);
        return false;
    }
    poke(wire);
    return true;
}

// Doubles once for each resend made: 0 gives 200 ms, 1 gives 400, 2 gives 800, 3 gives 1600, and 4
// reaches 3200 but is cut to 2000. The loop stops once the limit is reached, so a large count
// cannot overflow.
MIGRtpsNanoseconds resendPeriod(int resends) {
    MIGRtpsNanoseconds period = kResendPeriod;
    for (int i = 0; i < resends && period < kLongestResendPeriod; ++i) {
        period *= 2;
    }
    return std::min(period, kLongestResendPeriod);
}

// When the last handshake message goes again (MIG_RTPS_NEVER: it does not).
MIGRtpsNanoseconds resendDeadline(const PRESSecurityWirePeer &peer) {
    // Either nothing has been sent yet or the resends are used up; carry starts the count again
    // with each new handshake message.
    if (peer.lastSent.empty() || peer.resends >= kMaxResends) {
        return MIG_RTPS_NEVER;
    }
    return peer.lastSentAt + resendPeriod(peer.resends);
}

// Sends the stored datagram unchanged and counts it, whoever asked: the timer, a repeat from the
// peer or a new announcement. They all draw on the one count, and each resend also puts off the
// timer's next one. Caller holds the mutex.
void resend(PRESSecurityWire *wire, PRESSecurityWirePeer &peer) {
    if (peer.lastSent.empty()) {
        return;
    }
    sendTo(wire, peer.locators, peer.lastSent.data(), peer.lastSent.size());
    peer.lastSentAt = OVXOsapi_monotonicNs();
    ++peer.resends;
}

// A message of the channel to the peer; the message stays the caller's.
// Caller holds the mutex.
void carry(Secured *me, PeerState &state, const MIGRtpsGuidPrefix &remote, int kind, void *message,
           const DISCWireGenericMessage *related, const MIGRtpsGuid *sourceEndpoint,
           const MIGRtpsGuid *destinationEndpoint) {
    // What cannot be sent is dropped here and the caller is not told. state.wire must be set; the
    // callers make sure of that first.
    ChannelAccess c{};
    PRESSecurityWire *wire = me->wire;
    if (wire != nullptr && channelOf(me, &c)) {
        DISCWireGenericMessage m;
        // Encoding and storing allocate; running out of memory costs this one message and does not
        // unwind into the caller.
        try {
            if (c.plugin->messageToWire(message, &m)) {
                // Handshake messages go stateless and have resends of their own; every other kind
                // goes through the reliable volatile writer.
                const bool stateless = kind == PRES_SEC_MESSAGE_HANDSHAKE;
                m.sourceGuid = MIGRtpsGuid_make(me->prefix, stateless ? MIG_RTPS_ENTITYID_STATELESS_WRITER
                                                                      : MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER);
                // One counter serves both channels and all peers, so a peer sees rising numbers
                // with gaps. onHandshake needs no more than that: a newer message has a higher
                // number than those before it.
                m.sequenceNumber = ++wire->sequence;
                // A reply names the message it answers by that message's source and number.
                if (related != nullptr) {
                    m.relatedSourceGuid = related->sourceGuid;
                    m.relatedSequenceNumber = related->sequenceNumber;
                }
                m.destinationParticipant = participantGuid(remote);
                // Both endpoints or neither: messages between participants leave these fields at
                // their defaults.
                if (sourceEndpoint != nullptr && destinationEndpoint != nullptr) {
                    m.sourceEndpoint = *sourceEndpoint;
                    m.destinationEndpoint = *destinationEndpoint;
                }
                m.classId = classOf(kind);
                PRESSecurityImpl_carried(me, message, kind);
                if (!stateless) {
                    writeVolatile(wire, *state.wire, m);
                } else if (sendStateless(wire, *state.wire, m, &state.wire->lastSent)) {
                    // A new message starts a new resend schedule, and the poke makes the timer
                    // thread reckon with it instead of sleeping on to the deadline it knew.
                    state.wire->lastSentAt = OVXOsapi_monotonicNs();
                    state.wire->resends = 0;
                    poke(wire);
                }
            }
        } catch (const std::bad_alloc &) {
            PRESSecurityImpl_warnWire("secure builtin message");
        }
    }
}

// The same, the message going back to the plug-ins once sent.
void sendToPeer(Secured *me, PeerState &state, const MIGRtpsGuidPrefix &remote, int kind, void *message,
                const DISCWireGenericMessage *related, REDAWorker *worker, const MIGRtpsGuid *sourceEndpoint = nullptr,
                const MIGRtpsGuid *destinationEndpoint = nullptr) {
    // The message is given back whether or not carry managed to send it, so the caller must not
    // use it after this call.
    carry(me, state, remote, kind, message, related, sourceEndpoint, destinationEndpoint);
    PRESSecurityImpl_giveBack(me, kind, message, true, worker);
}

// Applies crypto tokens of an authenticated peer.
void applyCryptoTokens(Secured *me, PeerState &state, const DISCWireGenericMessage &m, REDAWorker *worker) {
    ChannelAccess c{};
    if (!channelOf(me, &c)) {
        return;
    }
    void *message = c.plugin->messageFromWire(PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, c.record, &m, worker);
    if (message == nullptr) {
        PRESSecurityImpl_warnWire("crypto tokens of a remote participant");
        return;
    }
    auto set = PRESSecurity_slot<PRESSecSetRemoteInterceptorStateFn>(me->security,
                                                                     PRES_SEC_SET_REMOTE_PARTICIPANT_INTERCEPTOR_STATE);
    // Only tokens the plug-in accepts set the flag; the message is given back either way.
    if (set(me->participant, me->security.cryptoHandle, state.crypto, message, worker)) {
        state.keysReceived = true;
    }
    // false marks a message made from the wire; sendToPeer passes true for one made on this side.
    PRESSecurityImpl_giveBack(me, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, message, false, worker);
}

// A new key revision of an authenticated peer: its latest tokens, which
// decode what the peer protects from now on.
void applyKeyRevision(Secured *me, PeerState &state, const DISCWireGenericMessage &m, REDAWorker *worker) {
    ChannelAccess c{};
    // A revision is applied to the peer's crypto handle, so without that handle there is nothing
    // to apply it to.
    if (!channelOf(me, &c) || state.crypto == nullptr) {
        return;
    }
    void *message = c.plugin->messageFromWire(PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, c.record, &m, worker);
    if (message == nullptr) {
        PRESSecurityImpl_warnWire("key revision tokens of a remote participant");
        return;
    }
    auto take = PRESSecurity_slot<PRESSecSetRemoteKeyRevisionFn>(me->security, PRES_SEC_SET_REMOTE_KEY_REVISION_TOKENS);
    if (!take(me->participant, state.crypto, message, worker)) {
        PRESSecurityImpl_warnWire("key revision tokens of a remote participant");
    }
    PRESSecurityImpl_giveBack(me, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, message, false, worker);
}

// A participant message of an authenticated peer: its crypto tokens or a
// key revision.
void applyParticipantTokens(Secured *me, PeerState &state, const DISCWireGenericMessage &m, REDAWorker *worker) {
    // Callers let only the two participant classes through to here, so what is not a key revision
    // is the crypto tokens.
    if (m.classId == kKeyRevisionClassId) {
        applyKeyRevision(me, state, m, worker);
    } else {
        applyCryptoTokens(me, state, m, worker);
    }
}

// The peer is authenticated here: its crypto tokens go to it and endpoint
// discovery may go on. Caller holds the mutex; *authenticated tells the
// caller to call the listener once it is released.
void finishWith(Secured *me, PeerState &state, const MIGRtpsGuidPrefix &remote, bool *authenticated,
                REDAWorker *worker) {
    void *cryptoTokens = nullptr;
    if (!PRESSecurityImpl_finish(me, state, state.wire->permissionsToken, remote, &cryptoTokens, worker)) {
        PRESSecurityImpl_warnWire("authentication of a remote participant");
    }
    // Sent whenever finish handed some out, whatever it returned, because sendToPeer is also what
    // gives them back to the plug-ins.
    if (cryptoTokens != nullptr) {
        sendToPeer(me, state, remote, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, cryptoTokens, nullptr, worker);
    }
    if (state.authenticated) {
        *authenticated = true;
        // These came in before this side was done and were kept as raw payloads. They passed
        // decodeFrom on arrival, so sender, destination and class need no second test here. They
        // are applied in the order they came, then dropped.
        for (const std::vector<std::uint8_t> &payload : state.wire->earlyTokens) {
            DISCWireGenericMessage early;
            if (DISCWireData_decodeGenericMessage(payload.data(), payload.size(), nullptr, &early).ok) {
                applyParticipantTokens(me, state, early, worker);
            }
        }
        state.wire->earlyTokens.clear();
    }
}

// Validates the peer's identity and, when this side begins, sends the
// handshake request. Caller holds the mutex; the channel is enabled.
void beginWith(Secured *me, PeerState &state, const MIGRtpsGuidPrefix &remote, bool *authenticated,
               REDAWorker *worker) {
    ChannelAccess c{};
    // A peer whose identity is already held has been begun with, so calling again does nothing,
    // and a failed peer is not tried again.
    if (!channelOf(me, &c) || state.identity != nullptr || state.failed) {
        return;
    }
    PRESSecurityWirePeer &peer = *state.wire;
    // Both tokens are converted once and stay with the peer, so a later attempt uses them again.
    // The permissions token is optional at this point; finishWith hands it on.
    if (peer.identityToken == nullptr) {
        peer.identityToken = c.plugin->tokenFromWire(c.record, &peer.announced.identityToken);
    }
    if (peer.permissionsToken == nullptr && peer.announced.hasPermissionsToken) {
        peer.permissionsToken = c.plugin->tokenFromWire(c.record, &peer.announced.permissionsToken);
    }
    // The peer is not marked failed here, so the next announcement or
    // PRESSecurityWire_beginPending tries again.
    if (peer.identityToken == nullptr) {
        PRESSecurityImpl_warnWire("identity token of a remote participant");
        return;
    }
    void *request = nullptr;
    const int result = PRESSecurityImpl_begin(me, state, peer.identityToken, remote, &request, worker);
    // A request means this side begins, and the peer's answer arrives in onHandshake. Without a
    // request, an ok result needs no further exchange and the peer is finished at once. 4 leaves
    // the state open, and any other result rules the peer out for as long as its entry exists.
    if (request != nullptr) {
        sendToPeer(me, state, remote, PRES_SEC_MESSAGE_HANDSHAKE, request, nullptr, worker);
    } else if (PRESSecurityImpl_isOk(result)) {
        finishWith(me, state, remote, authenticated, worker);
    } else if (result != 4) {
        state.failed = true;
        PRESSecurityImpl_warnWire("identity of a remote participant");
    }
}

// onHandshake and PRESSecurityWire_onParticipant call this after their locked block, so that the
// listener does not run inside it. That is why they carry the outcome out in a local flag.
void tellAuthenticated(PRESSecurityWire *wire, const MIGRtpsGuidPrefix &remote, REDAWorker *worker) {
    if (wire->listener.onAuthenticated != nullptr) {
        wire->listener.onAuthenticated(wire->listener.param, remote, worker);
    }
}

// The receiver's and engines' callbacks are handed no worker, so they ask the listener for one;
// null when it offers none.
REDAWorker *workerOf(PRESSecurityWire *wire) {
    return wire->listener.worker != nullptr ? wire->listener.worker(wire->listener.param) : nullptr;
}

// The participant generic message of a DATA from the peer's secure builtin
// writer, when it is one addressed to this participant (or to every one),
// from its sender and of the channel's class.
bool decodeFrom(PRESSecurityWire *wire, const MIGRtpsGuidPrefix &remote, const std::uint8_t *payload,
                std::size_t length, bool stateless, DISCWireGenericMessage *m) {
    const DISCWireDataResult decoded = DISCWireData_decodeGenericMessage(payload, length, nullptr, m);
    if (!decoded.ok) {
        PRESSecurityImpl_warnWire(decoded.reason);
        return false;
    }
    const MIGRtpsGuid unknown{};
    if (!OVXOsapiGuid_equals(m->destinationParticipant, participantGuid(wire->prefix)) &&
        !OVXOsapiGuid_equals(m->destinationParticipant, unknown)) {
        return false;  // for another participant
    }
    // Each channel has classes of its own: tokens on the stateless channel or a handshake on the
    // volatile one are refused.
    const bool expected = stateless ? m->classId == kAuthClassId
                                    : m->classId == kCryptoClassId || m->classId == kKeyRevisionClassId ||
                                          m->classId == PRES_SEC_DATAWRITER_TOKENS_CLASS_ID ||
                                          m->classId == PRES_SEC_DATAREADER_TOKENS_CLASS_ID;
    // The message names its own source, which must agree with the participant the datagram or the
    // matched writer belongs to. Unlike a message for another participant, which left above
    // without a word, a mismatch is logged.
    if (!(MIGRtpsGuid_prefix(m->sourceGuid) == remote) || !expected) {
        PRESSecurityImpl_warnWire("secure builtin message of an unexpected kind or source");
        return false;
    }
    return true;
}

// The wire's own record and the state it holds for a peer of the wire.
// Caller holds the mutex.
bool stateOf(PRESSecurityWire *wire, const MIGRtpsGuidPrefix &remote, Secured **s, PeerState **state) {
    ChannelAccess c{};
    *s = PRESSecurityImpl_find(wire->participant);
    // While the wire is still being made, the record does not point at it yet; that counts as not
    // knowing the peer.
    if (*s == nullptr || (*s)->wire != wire || !channelOf(*s, &c)) {
        return false;
    }
    auto it = (*s)->peers.find(remote);
    if (it == (*s)->peers.end() || it->second.wire == nullptr) {
        return false;  // not heard of yet: it sends again
    }
    *state = &it->second;
    return true;
}

// A DATA of a remote stateless writer (receive thread).
void onHandshake(PRESSecurityWire *wire, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &sub,
                 REDAWorker *worker) {
    if (sub.id != MIG_RTPS_DATA || (sub.flags & MIG_RTPS_DATA_FLAG_D) == 0 || sub.u.data.payload == nullptr) {
        return;
    }
    const MIGRtpsGuidPrefix remote = context.sourceGuidPrefix;
    DISCWireGenericMessage m;
    if (!decodeFrom(wire, remote, sub.u.data.payload, sub.u.data.payloadLength, true, &m)) {
        return;
    }
    bool authenticated = false;
    {
        std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
        Secured *s = nullptr;
        PeerState *found = nullptr;
        ChannelAccess c{};
        if (!stateOf(wire, remote, &s, &found) || !channelOf(s, &c)) {
            return;
        }
        PeerState &state = *found;
        PRESSecurityWirePeer &peer = *state.wire;
        // Not begun with, ruled out, or not newer than the last message taken. Before the peer has
        // been begun with, lastReceivedSn is left alone, so the peer's resend of the same message
        // still counts as new once the identity is held.
        if (state.identity == nullptr || state.failed || m.sequenceNumber <= peer.lastReceivedSn) {
            // A repeat: the answer may have been lost.
            if (m.sequenceNumber <= peer.lastReceivedSn && peer.resends < kMaxResends) {
                // This comes before the test for an authenticated peer on purpose: the side that
                // finished first must still repeat its last message for a peer that missed it.
                // With lastReceivedSn at 5, message 5 brings a resend and message 6 is processed.
                resend(wire, peer);
            }
            return;
        }
        // A new message does not reopen a finished handshake; only the repeats above still get an
        // answer.
        if (state.authenticated) {
            return;
        }
        // Recorded before the conversion, so each number is processed at most once, even when the
        // conversion fails.
        peer.lastReceivedSn = m.sequenceNumber;
        void *in = c.plugin->messageFromWire(PRES_SEC_MESSAGE_HANDSHAKE, c.record, &m, worker);
        if (in == nullptr) {
            PRESSecurityImpl_warnWire("handshake message of a remote participant");
            return;
        }
        PRESSecurityImpl_carried(s, in, PRES_SEC_MESSAGE_HANDSHAKE);
        void *reply = nullptr;
        const int result = PRESSecurityImpl_receive(s, state, in, remote, &reply, worker);
        PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_HANDSHAKE, in, false, worker);
        // The reply leaves before finishWith sends the crypto tokens. The two travel on different
        // channels and may still arrive the other way round, which is why the receiving side keeps
        // early tokens.
        if (reply != nullptr) {
            sendToPeer(s, state, remote, PRES_SEC_MESSAGE_HANDSHAKE, reply, &m, worker);
        }
        // As in beginWith, 4 keeps the state open, here for the peer's next message.
        if (PRESSecurityImpl_isOk(result)) {
            finishWith(s, state, remote, &authenticated, worker);
        } else if (result != 4) {
            state.failed = true;
            PRESSecurityImpl_warnWire("handshake with a remote participant");
        }
    }
    if (authenticated) {
        tellAuthenticated(wire, remote, worker);
    }
}

// A message of a peer's volatile secure writer, in order and once (the
// reader engine's delivery, under the mutex).
bool onVolatileMessage(void *param, void *writerProxy, const MIGRtpsReceivedChange &change) {
    // Every path returns true to the engine, those that drop the message included. The mutex is
    // already held, so the record and the peer can be used directly.
    auto *wire = static_cast<PRESSecurityWire *>(param);
    // The proxy is the peer that meetOnVolatileChannel registered, so the matched writer and not
    // the payload says whose message this is.
    const auto *peer = static_cast<const PRESSecurityWirePeer *>(writerProxy);
    DISCWireGenericMessage m;
    Secured *s = nullptr;
    PeerState *state = nullptr;
    if (change.payloadIsKey || change.payload == nullptr ||
        !decodeFrom(wire, peer->prefix, change.payload, change.payloadLength, false, &m) ||
        !stateOf(wire, peer->prefix, &s, &state)) {
        return true;
    }
    if (m.classId != kCryptoClassId && m.classId != kKeyRevisionClassId) {
        // An endpoint's tokens: taken once this side has matched the pair,
        // which it does only once the peer is authenticated.
        PRESSecurityImpl_takeEndpointTokens(s, m, workerOf(wire));
        return true;
    }
    // The peer may finish first and send its tokens before this side has authenticated it. Such
    // messages are copied and wait for finishWith.
    if (state->authenticated) {
        applyParticipantTokens(s, *state, m, workerOf(wire));
        return true;
    }
    // Bounded, since a peer that never finishes could otherwise pile up memory. Here the newest
    // message is given up, while the writer's history drops its oldest.
    if (state->wire->earlyTokens.size() >= kMaxEarlyTokens) {
        PRESSecurityImpl_warnWire("early tokens of a remote participant given up");
        return true;
    }
    try {
        state->wire->earlyTokens.emplace_back(change.payload, change.payload + change.payloadLength);
    } catch (const std::bad_alloc &) {
        PRESSecurityImpl_warnWire("crypto tokens of a remote participant");
    }
    return true;
}

void onStateless(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                 const MIGRtpsGuid *) {
    // No lock is taken here: onHandshake takes it itself, because it has to release it before the
    // listener is called.
    auto *wire = static_cast<PRESSecurityWire *>(param);
    onHandshake(wire, *context, *submessage, workerOf(wire));
}

// What the peers' volatile secure writers send to the reader, and what
// their readers answer to the writer: into the engines.
void onVolatile(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                const MIGRtpsGuid *local) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    {
        std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
        // Both volatile endpoints share this callback. The local endpoint's id tells the peers'
        // answers to our writer from what their writers send to our reader.
        if (local->objectId == MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER) {
            MIGRtpsWriterProtocol_receive(wire->volatileWriter, context->sourceGuidPrefix, *submessage,
                                          OVXOsapi_monotonicNs());
        } else {
            MIGRtpsReaderProtocol_receive(wire->volatileReader, *context, *submessage, OVXOsapi_monotonicNs());
        }
    }
    // Received traffic can move the engines' deadlines, so the timer thread has to look again.
    poke(wire);
}

// Keeps writers of other kinds away from the stateless reader, as acceptsVolatile does for the
// volatile one. The volatile writer is registered without such a test, since what reaches it comes
// from readers.
bool acceptsStateless(void *, const MIGRtpsGuid *writer) {
    return writer->objectId == MIG_RTPS_ENTITYID_STATELESS_WRITER;
}

bool acceptsVolatile(void *, const MIGRtpsGuid *writer) {
    return writer->objectId == MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER;
}

// ---- The volatile secure writer's history and the engines' sends ----------------------------

void sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    // The proxies are the PRESSecurityWirePeer pointers given to both engines, so one cast serves
    // the writer's readers and the reader's writers alike. Without a proxy the datagram goes to
    // every peer on the wire.
    if (proxy != nullptr) {
        sendTo(wire, static_cast<const PRESSecurityWirePeer *>(proxy)->locators, datagram, length);
        return;
    }
    // The engines run under the records' mutex, so the peers can be walked here without taking it.
    if (Secured *s = PRESSecurityImpl_find(wire->participant); s != nullptr && s->wire == wire) {
        for (const auto &[prefix, state] : s->peers) {
            if (state.wire != nullptr) {
                sendTo(wire, state.wire->locators, datagram, length);
            }
        }
    }
}

// A message is for its one peer; the others are told it is not for them.
MIGRtpsChangeAvailability volatileChange(void *param, void *readerProxy, MIGRtpsSequenceNumber sn,
                                         MIGRtpsWriterChange *change) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    auto it = wire->history.find(sn);
    // A number already acknowledged or given up gets the same answer as one meant for another
    // peer, so no reader is left waiting for a message that can no longer be sent.
    if (it == wire->history.end() || it->second.destination != readerProxy) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    *change = MIGRtpsWriterChange{};
    // Points into the history and is good until the entry is erased, which needs the same mutex.
    change->payload = it->second.payload.data();
    change->payloadLength = it->second.payload.size();
    return MIG_RTPS_CHANGE_AVAILABLE;
}

// With nothing kept, the first number is one past the last, an empty range: after message 7 it is
// 8. Otherwise it is the oldest number kept, whichever peer that message is for.
MIGRtpsSequenceNumber firstVolatileChange(void *param) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    return wire->history.empty() ? MIGRtpsWriterProtocol_lastSequenceNumber(wire->volatileWriter) + 1
                                 : wire->history.begin()->first;
}

// What a peer acknowledged is not kept for it any more.
void onVolatileAcknowledged(void *param, void *readerProxy, MIGRtpsSequenceNumber ackedUpTo) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    // The map is ordered, so the walk stops at the first number above ackedUpTo; entries for other
    // peers are passed over. With 4 and 6 kept for one peer and 5 for another, the first peer's
    // acknowledgement of 6 leaves just 5.
    for (auto it = wire->history.begin(); it != wire->history.end() && it->first <= ackedUpTo;) {
        it = it->second.destination == readerProxy ? wire->history.erase(it) : std::next(it);
    }
}

// Makes the engines without any peers; those join later through meetOnVolatileChannel. On false
// one of the two may exist, and the caller's destroy deals with it.
bool makeEngines(PRESSecurityWire *self) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    MIGRtpsWriterProtocolProperty wp;
    MIGRtpsWriterProtocolProperty_initialize(&wp,
                                             MIGRtpsGuid_make(self->prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER));
    wp.vendorId = MIG_RTPS_VENDOR_ID;
    wp.maxMessageSize = self->maxMessageSize;
    // All in nanoseconds: a heartbeat period of 100 ms in each of the three modes, and at most 5
    // ms before a repair request is answered.
    wp.heartbeatPeriod = 100 * MS;
    wp.fastHeartbeatPeriod = 100 * MS;
    wp.lateJoinerHeartbeatPeriod = 100 * MS;
    wp.maxNackResponseDelay = 5 * MS;
    // A peer stays until it is lost; what it has not acknowledged is
    // repaired however long that takes.
    wp.maxHeartbeatRetries = -1;
    // Goes with volatileChange, whose answer depends on the reader: a message is data for its
    // destination and irrelevant for the rest.
    wp.filterPerReader = true;
    // Filled by position, so the order has to follow the fields of the callback type; the same
    // holds for the reader's callbacks below.
    const MIGRtpsWriterProtocolCallbacks wc{self,    sendDatagram,           volatileChange, firstVolatileChange,
                                            nullptr, onVolatileAcknowledged, nullptr};
    self->volatileWriter = MIGRtpsWriterProtocol_new(wp, wc);
    MIGRtpsReaderProtocolProperty rp;
    MIGRtpsReaderProtocolProperty_initialize(&rp,
                                             MIGRtpsGuid_make(self->prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER));
    rp.vendorId = MIG_RTPS_VENDOR_ID;
    rp.maxHeartbeatResponseDelay = 5 * MS;
    rp.nackPeriod = 100 * MS;
    const MIGRtpsReaderProtocolCallbacks rc{self, sendDatagram, onVolatileMessage, nullptr, nullptr};
    self->volatileReader = MIGRtpsReaderProtocol_new(rp, rc);
    return self->volatileWriter != nullptr && self->volatileReader != nullptr;
}

// ---- The timer: the engines' deadlines and the handshake resends ---------------------------

MIGRtpsNanoseconds onTimer(PRESSecurityWire *wire) {
    // Held for the whole pass, because the engines' callbacks reach the history and the peers
    // without locking.
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const MIGRtpsNanoseconds t = OVXOsapi_monotonicNs();
    if (MIGRtpsWriterProtocol_nextDeadline(wire->volatileWriter) <= t) {
        MIGRtpsWriterProtocol_onTimer(wire->volatileWriter, t);
    }
    if (MIGRtpsReaderProtocol_nextDeadline(wire->volatileReader) <= t) {
        MIGRtpsReaderProtocol_onTimer(wire->volatileReader, t);
    }
    // Asked again after the timers have run, since running them moves the deadlines.
    MIGRtpsNanoseconds next = std::min(MIGRtpsWriterProtocol_nextDeadline(wire->volatileWriter),
                                       MIGRtpsReaderProtocol_nextDeadline(wire->volatileReader));
    Secured *s = PRESSecurityImpl_find(wire->participant);
    // The timer thread starts before PRESSecurityWire_new ties the record to the wire; until then
    // it serves just the engines.
    if (s == nullptr || s->wire != wire) {
        return next;
    }
    for (auto &[prefix, state] : s->peers) {
        // Only an unfinished handshake goes again on its own; a finished
        // one answers the peer's repeats.
        if (state.wire == nullptr || state.identity == nullptr || state.authenticated || state.failed) {
            continue;
        }
        if (resendDeadline(*state.wire) <= t) {
            resend(wire, *state.wire);
        }
        // Read afresh because resend has just moved it. A peer whose resends are used up gives
        // MIG_RTPS_NEVER and so does not bring the next look forward.
        next = std::min(next, resendDeadline(*state.wire));
    }
    return next;
}

void runTimer(PRESSecurityWire *wire) {
    std::unique_lock<std::mutex> lock(wire->timerMutex);
    while (!wire->stopping) {
        // Cleared before the look, so that a poke during onTimer makes the wait below return at
        // once.
        wire->timerPoked = false;
        // onTimer takes the records' mutex, which comes before timerMutex. Keeping this lock
        // during the call would reverse that order and could deadlock with a poke made under the
        // records' mutex.
        lock.unlock();
        const MIGRtpsNanoseconds next = onTimer(wire);
        lock.lock();
        // At most a second between looks, however far the next deadline.
        const MIGRtpsNanoseconds wait = std::clamp<MIGRtpsNanoseconds>(next - OVXOsapi_monotonicNs(), 0, 1000000000);
        // The predicate covers spurious wakes, and a stop or poke that came before the wait began.
        wire->timerWake.wait_for(lock, std::chrono::nanoseconds(wait),
                                 [wire] { return wire->stopping || wire->timerPoked; });
    }
}

// The listeners in PRESSecurityWire_new and the registered flags use this same order; change them
// together.
const MIGRtpsEntityId kEndpoints[3] = {MIG_RTPS_ENTITYID_STATELESS_READER, MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER,
                                       MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER};

// Removes only what was added and clears each mark, so a half-built wire and a complete one are
// undone the same way.
void unregister(PRESSecurityWire *self) {
    for (int i = 0; i < 3; ++i) {
        if (self->registered[i]) {
            const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, kEndpoints[i]);
            MIGRtpsMessageReceiver_removeEndpoint(self->receiver, &g);
            self->registered[i] = false;
        }
    }
}

// Must be called without the records' mutex: the thread may be waiting for it in onTimer, and the
// join would then never return. The flag is set under timerMutex so that the thread cannot miss it
// between its test and its sleep.
void stopTimer(PRESSecurityWire *self) {
    {
        std::lock_guard<std::mutex> lock(self->timerMutex);
        self->stopping = true;
    }
    self->timerWake.notify_one();
    if (self->timer.joinable()) {
        self->timer.join();
    }
}

// The last step of taking a wire down. The endpoints, the timer and the peers must be gone by now,
// since all of them use the engines.
void destroy(PRESSecurityWire *self) {
    MIGRtpsWriterProtocol_delete(self->volatileWriter);
    MIGRtpsReaderProtocol_delete(self->volatileReader);
    delete self;
}

// Every secure participant on the wire restores what its peers protected;
// one that protects its messages also refuses what others send plain
// (except what travels plain), and its sends go through the transformation
// that protects what its endpoints' attributes ask for.
void guard(PRESSecurityWire *self) {
    PRESSecurityImpl_guardMessages(self->participant, self->transports, self->receiver);
    self->guarding = true;
}

// The send transformation stays: what the participant's endpoints still
// send while it is deleted must not leave plain.
void unguard(PRESSecurityWire *self) {
    if (self->guarding) {
        MIGRtpsMessageReceiver_setGuard(self->receiver, nullptr);
        self->guarding = false;
    }
}

// The peer's volatile secure endpoints match the wire's. Caller holds the
// mutex.
void meetOnVolatileChannel(PRESSecurityWire *wire, PRESSecurityWirePeer &peer) {
    // The peer's address becomes the proxy in both engines and comes back in their callbacks. It
    // stays the same because the peer's state holds the object by unique pointer, and
    // ~PRESSecurityWirePeer takes it out again.
    const MIGRtpsNanoseconds t = OVXOsapi_monotonicNs();
    if (!MIGRtpsWriterProtocol_addReader(wire->volatileWriter,
                                         MIGRtpsGuid_make(peer.prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER), &peer,
                                         true, false, t) ||
        !MIGRtpsReaderProtocol_addWriter(wire->volatileReader,
                                         MIGRtpsGuid_make(peer.prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER), &peer,
                                         true, t)) {
        PRESSecurityImpl_warnWire("volatile secure endpoints of a remote participant");
    }
    poke(wire);
}

}  // namespace

// Takes the peer out of all that holds its address: both engines and the history. The records'
// mutex must be held and the engines must still exist, so PRESSecurityWire_delete erases the peers
// before it calls destroy.
PRESSecurityWirePeer::~PRESSecurityWirePeer() {
    MIGRtpsWriterProtocol_removeReader(owner->volatileWriter, this);
    MIGRtpsReaderProtocol_removeWriter(owner->volatileReader, this);
    for (auto it = owner->history.begin(); it != owner->history.end();) {
        it = it->second.destination == this ? owner->history.erase(it) : std::next(it);
    }
}

// ---- Called with the records' mutex held by the enabling channel ---------------------------

std::vector<MIGRtpsGuidPrefix> PRESSecurityWire_beginPending(PRESSecured *self, REDAWorker *worker) {
    // Peers can be discovered before the channel is enabled, when beginWith does nothing for them.
    // This goes through them again and returns the ones finished on the spot, for
    // PRESSecurityWire_tellAuthenticated to report.
    std::vector<MIGRtpsGuidPrefix> done;
    if (self->wire == nullptr) {
        return done;
    }
    for (auto &[prefix, state] : self->peers) {
        bool authenticated = false;
        if (state.wire != nullptr) {
            beginWith(self, state, prefix, &authenticated, worker);
        }
        if (authenticated) {
            try {
                done.push_back(prefix);
            } catch (const std::bad_alloc &) {
                // The discovery connects it at its next announcement.
            }
        }
    }
    return done;
}

// self is used only when there are remotes, so the empty list that PRESSecurityWire_beginPending
// returns for a participant without a wire can come with a null self.
void PRESSecurityWire_tellAuthenticated(PRESSecurityWire *self, const std::vector<MIGRtpsGuidPrefix> &remotes,
                                        REDAWorker *worker) {
    for (const MIGRtpsGuidPrefix &remote : remotes) {
        tellAuthenticated(self, remote, worker);
    }
}

// Takes the message over in either case: it is given back here when the remote's participant has
// no state on the wire, and by sendToPeer otherwise. True means the message was handed on, not
// that it was sent or arrived.
bool PRESSecurityImpl_sendEndpointTokens(PRESSecured *s, int kind, void *message, const MIGRtpsGuid &local,
                                         const MIGRtpsGuid &remote, REDAWorker *worker) {
    auto it = s->peers.find(MIGRtpsGuid_prefix(remote));
    if (s->wire == nullptr || it == s->peers.end() || it->second.wire == nullptr) {
        PRESSecurityImpl_giveBack(s, kind, message, true, worker);
        return false;
    }
    sendToPeer(s, it->second, it->first, kind, message, nullptr, worker, &local, &remote);
    return true;
}

// Uses carry and not sendToPeer, so the message stays the caller's and one revision can go to
// several peers in turn.
void PRESSecurityImpl_sendKeyRevision(PRESSecured *s, PRESSecurityPeerState &state, const MIGRtpsGuidPrefix &remote,
                                      void *message, REDAWorker *) {
    if (s->wire != nullptr && state.wire != nullptr) {
        carry(s, state, remote, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, message, nullptr, nullptr, nullptr);
    }
}

// ---- What discovery calls ---------------------------------------------------------------------

namespace {

// Returns null for a missing argument or a participant without security, and when a step fails. A
// failing step first undoes the ones before it in reverse order, so nothing stays registered with
// the receiver for a wire that is gone.
PRESSecurityWire *PRESSecurityWire_new(PRESParticipant *participant, MIGRtpsMessageReceiver *receiver,
                                       OVXNetioConfigurator *transports, std::size_t maxMessageSize,
                                       const DISCSecureWireListener &listener) {
    if (participant == nullptr || receiver == nullptr || transports == nullptr) {
        return nullptr;
    }
    PRESParticipantSecurity security{};
    if (!PRESParticipant_getSecurity(participant, &security)) {
        return nullptr;
    }
    auto *self = new (std::nothrow) PRESSecurityWire;
    if (self == nullptr) {
        PRESSecurityImpl_warnWire("secure builtin endpoints");
        return nullptr;
    }
    self->participant = participant;
    MIGRtpsGuid guid{};
    PRESParticipant_getGuid(participant, &guid);
    self->prefix = MIGRtpsGuid_prefix(guid);
    self->receiver = receiver;
    self->transports = transports;
    self->listener = listener;
    // A size below 1024 is replaced by the default, not raised to 1024: 512 becomes
    // MIG_RTPS_MESSAGE_SIZE_DEFAULT, while 1024 stays.
    self->maxMessageSize = maxMessageSize < 1024 ? MIG_RTPS_MESSAGE_SIZE_DEFAULT : maxMessageSize;
    if (!makeEngines(self)) {
        PRESSecurityImpl_warnWire("secure builtin endpoints");
        destroy(self);
        return nullptr;
    }
    const MIGRtpsEndpointListener listeners[3] = {
        {onStateless, acceptsStateless, self}, {onVolatile, acceptsVolatile, self}, {onVolatile, nullptr, self}};
    // Messages can be dispatched from the first registration on, so the engines had to be made
    // before this loop. stateOf turns messages away until the record points at this wire.
    for (int i = 0; i < 3; ++i) {
        const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, kEndpoints[i]);
        if (MIGRtpsMessageReceiver_addEndpoint(receiver, &g, &listeners[i]) != PRES_RETCODE_OK) {
            PRESSecurityImpl_warnWire("register a secure builtin endpoint with the receiver");
            unregister(self);
            destroy(self);
            return nullptr;
        }
        self->registered[i] = true;
    }
    guard(self);
    try {
        self->timer = std::thread(runTimer, self);
    } catch (const std::system_error &) {
        PRESSecurityImpl_warnWire("secure builtin endpoints' timer");
        unguard(self);
        unregister(self);
        destroy(self);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    // From here on stateOf, onTimer and carry find the wire through the record, so this comes
    // after the last step that can fail.
    if (Secured *s = PRESSecurityImpl_find(participant); s != nullptr) {
        s->wire = self;
    }
    return self;
}

void PRESSecurityWire_delete(PRESSecurityWire *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    // No dispatch runs once the endpoints are off the receiver, no timer
    // once its thread is joined.
    unregister(self);
    stopTimer(self);
    unguard(self);
    {
        std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
        Secured *s = PRESSecurityImpl_find(self->participant);
        if (s != nullptr && s->wire == self) {
            for (auto it = s->peers.begin(); it != s->peers.end();) {
                // Only peers met over the wire go; those of this process have no wire part and
                // stay. They are erased while the engines still exist, because erasing one runs
                // ~PRESSecurityWirePeer.
                if (it->second.wire != nullptr) {
                    PRESSecurityImpl_forget(s, it->second, worker);
                    it = s->peers.erase(it);
                } else {
                    ++it;
                }
            }
            s->wire = nullptr;
        }
    }
    destroy(self);
}

void PRESSecurityWire_describeParticipant(PRESSecurityWire *self, DISCWireParticipantData *data) {
    if (self == nullptr || data == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(self->participant);
    const auto toWire = PRESSecurityImpl_tokenToWire();
    if (s == nullptr || toWire == nullptr) {
        return;
    }
    DISCWireParticipantSecurity &out = data->security;
    // A token that is absent or cannot be converted is not announced.
    // PRESSecurityWire_onParticipant ignores a participant without an identity token, so a
    // permissions token alone starts nothing.
    out.hasIdentityToken = s->identityToken != nullptr && toWire(s->identityToken, &out.identityToken);
    out.hasPermissionsToken = s->permissionsToken != nullptr && toWire(s->permissionsToken, &out.permissionsToken);
    out.hasInfo = true;
    out.info.attributes = s->security.attributes.mask | 0x80000000u;
    out.info.pluginAttributes = s->security.attributes.pluginAttributes | 0x80000000u;
    // Or-ed in, so that the endpoint bits already set in the announcement stay.
    data->parameter.builtinEndpointMask |= PRES_SEC_BUILTIN_STATELESS_WRITER | PRES_SEC_BUILTIN_STATELESS_READER |
                                           PRES_SEC_BUILTIN_VOLATILE_SECURE_WRITER |
                                           PRES_SEC_BUILTIN_VOLATILE_SECURE_READER;
}

void PRESSecurityWire_describeEndpoint(PRESSecurityWire *self, DISCWireEndpointData *data) {
    if (self == nullptr || data == nullptr) {
        return;
    }
    data->hasSecurityInfo = true;
    data->securityInfo.attributes = PRES_SEC_ENDPOINT_ATTRIBUTES;
    // PRESSecurityWire_onRemoteEndpoint reads this bit on the receiving side to learn that the
    // endpoint's submessages are protected.
    if (PRESSecurity_protectsSubmessages(self->participant, data->record.guid, data->record.topicName.c_str())) {
        data->securityInfo.attributes |= PRES_SEC_ENDPOINT_SUBMESSAGE_PROTECTED;
    }
    data->securityInfo.pluginAttributes = PRES_SEC_ENDPOINT_PLUGIN_ATTRIBUTES;
}

// Runs for each announcement: the first makes the peer's state, later ones follow changes of
// address and move an unfinished handshake on. A participant that announces no identity token gets
// no state here, so PRESSecurityWire_isAuthenticated judges it by allowUnauthenticated.
void PRESSecurityWire_onParticipant(PRESSecurityWire *self, const MIGRtpsGuidPrefix &remote,
                                    const DISCWireParticipantSecurity &security,
                                    const std::vector<OVXNetioLocator> &locators, REDAWorker *worker) {
    if (self == nullptr || !security.hasIdentityToken) {
        return;
    }
    bool authenticated = false;
    {
        std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
        Secured *s = PRESSecurityImpl_find(self->participant);
        // A participant of this process authenticates through the process.
        if (s == nullptr || s->wire != self || PRESSecurityImpl_find(remote) != nullptr) {
            return;
        }
        try {
            PeerState &state = s->peers[remote];
            if (state.wire == nullptr) {
                state.wire = std::make_unique<PRESSecurityWirePeer>(self, remote);
                state.wire->announced = security;
                // Set before the endpoints are matched, since the engines may send to the peer as
                // soon as they know it.
                state.wire->locators = locators;
                meetOnVolatileChannel(self, *state.wire);
            }
            // The latest locators replace the old ones, also for an authenticated peer, while the
            // tokens stay those of the first announcement.
            state.wire->locators = locators;
            if (state.authenticated || state.failed) {
                return;
            }
            if (state.identity == nullptr) {
                beginWith(s, state, remote, &authenticated, worker);
            } else if (resendDeadline(*state.wire) <= OVXOsapi_monotonicNs()) {
                // An announcement can bring a resend too, but no sooner than the timer would: the
                // same deadline and count apply.
                resend(self, *state.wire);
            }
        } catch (const std::bad_alloc &) {
            PRESSecurityImpl_warnWire("remote secure participant");
            return;
        }
    }
    if (authenticated) {
        tellAuthenticated(self, remote, worker);
    }
}

bool PRESSecurityWire_isAuthenticated(PRESSecurityWire *self, const MIGRtpsGuidPrefix &remote) {
    // Without a wire, or below without a security record, there is nothing to authenticate
    // against, so the answer is true.
    if (self == nullptr) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(self->participant);
    if (s == nullptr) {
        return true;
    }
    auto it = s->peers.find(remote);
    // Not known, or left without a wire part and no longer found in this process. For these the
    // participant's own setting decides. Once a peer is known the setting no longer counts, and an
    // unfinished or failed handshake gives false.
    if (it == s->peers.end() || (it->second.wire == nullptr && PRESSecurityImpl_find(remote) == nullptr)) {
        return s->security.attributes.allowUnauthenticated != 0;
    }
    return it->second.authenticated;
}

void PRESSecurityWire_onParticipantLost(PRESSecurityWire *self, const MIGRtpsGuidPrefix &remote, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(self->participant);
    if (s == nullptr) {
        return;
    }
    auto it = s->peers.find(remote);
    // A peer without a wire part belongs to this process and is not dropped here. Forget comes
    // first because it works on the state that erase destroys. Afterwards a new announcement
    // starts from nothing, also for a peer whose handshake had failed.
    if (it != s->peers.end() && it->second.wire != nullptr) {
        PRESSecurityImpl_forget(s, it->second, worker);
        s->peers.erase(it);
    }
}

namespace {

// Shares the null test, the lock and the lookup between the two calls below. forget runs under the
// records' mutex, and not at all when the participant has no record.
template <typename Forget>
void forgetEndpoint(PRESSecurityWire *self, const MIGRtpsGuid &guid, REDAWorker *worker, Forget forget) {
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    if (Secured *s = PRESSecurityImpl_find(self->participant); s != nullptr) {
        forget(s, guid, worker);
    }
}

}  // namespace

// An endpoint announced without security info counts as one whose submessages are not protected.
void PRESSecurityWire_onRemoteEndpoint(PRESSecurityWire *self, const MIGRtpsGuid &remote,
                                       const DISCWireSecurityInfo *info) {
    if (self != nullptr) {
        PRESSecurity_setRemoteProtection(
            self->participant, remote,
            info != nullptr && (info->attributes & PRES_SEC_ENDPOINT_SUBMESSAGE_PROTECTED) != 0);
    }
}

void PRESSecurityWire_onRemoteEndpointLost(PRESSecurityWire *self, const MIGRtpsGuid &remote, REDAWorker *worker) {
    forgetEndpoint(self, remote, worker, PRESSecurityImpl_forgetRemoteEndpoint);
}

void PRESSecurityWire_onLocalEndpointDeleted(PRESSecurityWire *self, const MIGRtpsGuid &local, REDAWorker *worker) {
    forgetEndpoint(self, local, worker, PRESSecurityImpl_forgetLocalEndpoint);
}

}  // namespace

namespace {
// The hooks pass the wire as a plain void pointer, so only what the first hook returned may come
// in here; null is let through, and the functions behind the hooks test for it.
PRESSecurityWire *wireOf(void *wire) { return static_cast<PRESSecurityWire *>(wire); }
}  // namespace

// The table through which discovery reaches the functions above. It is filled by position, so a
// new hook must stand where its field stands in DISCSecureWireHooks. The lambdas capture nothing;
// all state is behind the wire pointer.
const DISCSecureWireHooks kSecurityWireHooks{
    [](PRESParticipant *participant, MIGRtpsMessageReceiver *receiver, OVXNetioConfigurator *transports,
       std::size_t maxMessageSize, const DISCSecureWireListener &listener) -> void * {
        return PRESSecurityWire_new(participant, receiver, transports, maxMessageSize, listener);
    },
    [](void *wire, REDAWorker *worker) { PRESSecurityWire_delete(wireOf(wire), worker); },
    [](void *wire, DISCWireParticipantData *data) { PRESSecurityWire_describeParticipant(wireOf(wire), data); },
    [](void *wire, DISCWireEndpointData *data) { PRESSecurityWire_describeEndpoint(wireOf(wire), data); },
    [](void *wire, const MIGRtpsGuidPrefix &remote, const DISCWireParticipantSecurity &security,
       const std::vector<OVXNetioLocator> &locators,
       REDAWorker *worker) { PRESSecurityWire_onParticipant(wireOf(wire), remote, security, locators, worker); },
    [](void *wire, const MIGRtpsGuidPrefix &remote) { return PRESSecurityWire_isAuthenticated(wireOf(wire), remote); },
    [](void *wire, const MIGRtpsGuid &remote, const DISCWireSecurityInfo *info) {
        PRESSecurityWire_onRemoteEndpoint(wireOf(wire), remote, info);
    },
    [](void *wire, const MIGRtpsGuid &remote, REDAWorker *worker) {
        PRESSecurityWire_onRemoteEndpointLost(wireOf(wire), remote, worker);
    },
    [](void *wire, const MIGRtpsGuid &local, REDAWorker *worker) {
        PRESSecurityWire_onLocalEndpointDeleted(wireOf(wire), local, worker);
    },
    [](void *wire, const MIGRtpsGuidPrefix &remote, REDAWorker *worker) {
        PRESSecurityWire_onParticipantLost(wireOf(wire), remote, worker);
    },
};

// The argument names the thing that failed, not a whole sentence, as it becomes the single
// argument of a general failure message.
void PRESSecurityImpl_warnWire(const char *what) {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_WARN, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, what);
}
