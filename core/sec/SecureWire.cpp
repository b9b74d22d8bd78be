// Authentication with secure participants of other processes (SecureWire.h).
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
#include "core/pres/participant/Participant.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"
#include "core/sec/SecurityImpl.h"

// A message of the volatile secure writer: each goes to one peer.
struct PRESSecurityWireChange {
    const PRESSecurityWirePeer *destination;
    std::vector<std::uint8_t> payload;
};

struct PRESSecurityWire {
    PRESParticipant *participant = nullptr;
    MIGRtpsGuidPrefix prefix{};
    MIGRtpsMessageReceiver *receiver = nullptr;
    OVXNetioConfigurator *transports = nullptr;
    DISCSecureWireListener listener{};
    std::size_t maxMessageSize = 0;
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
    std::map<MIGRtpsSequenceNumber, PRESSecurityWireChange> history;
    // The thread that runs the engines' timers and the handshake resends.
    std::thread timer;
    std::mutex timerMutex;  // leaf: taken after the records' mutex
    std::condition_variable timerWake;
    bool timerPoked = false;  // guarded by timerMutex
    bool stopping = false;    // guarded by timerMutex
};

namespace {

const char *const METHOD = "PRESSecurityWire";
const char *const AUTH_CLASS_ID = "dds.sec.auth";
const char *const CRYPTO_CLASS_ID = "dds.sec.participant_crypto_tokens";
const char *const KEY_REVISION_CLASS_ID = "dds.sec.key_revision_tokens";
// A peer's participant messages kept until its authentication finishes.
constexpr std::size_t MAX_EARLY_TOKENS = 16;

const char *classOf(int kind) {
    switch (kind) {
    case PRES_SEC_MESSAGE_HANDSHAKE:
        return AUTH_CLASS_ID;
    case PRES_SEC_MESSAGE_DATAWRITER_CRYPTO_TOKENS:
        return PRES_SEC_DATAWRITER_TOKENS_CLASS_ID;
    case PRES_SEC_MESSAGE_DATAREADER_CRYPTO_TOKENS:
        return PRES_SEC_DATAREADER_TOKENS_CLASS_ID;
    case PRES_SEC_MESSAGE_KEY_REVISION_TOKENS:
        return KEY_REVISION_CLASS_ID;
    default:
        return CRYPTO_CLASS_ID;
    }
}

// Resends of an unfinished handshake's last message: at most this many, the
// first a period after the message, each further one twice as late, up to
// the longest period.
constexpr int MAX_RESENDS = 20;
constexpr MIGRtpsNanoseconds RESEND_PERIOD = 200000000;
constexpr MIGRtpsNanoseconds LONGEST_RESEND_PERIOD = 2000000000;
// Messages of the volatile secure writer kept for peers that have not
// acknowledged them; beyond it the oldest is given up (logged).
constexpr std::size_t MAX_VOLATILE_HISTORY = 256;

MIGRtpsNanoseconds now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using Secured = PRESSecured;
using PeerState = PRESSecurityPeerState;

void warn(const char *what) {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_WARN, METHOD, OVX_LOG_ANY_FAILURE_s, what);
}

// The channel's sample plug-in and record, when the channel reaches the
// wire.
struct ChannelAccess {
    const PRESSecurityChannelSamplePlugin *plugin;
    void *record;
};

bool channelOf(Secured *s, ChannelAccess *out) {
    if (s->channel == nullptr || !PRESSecurityChannel_access(s->channel, &out->plugin, &out->record)) {
        return false;
    }
    return out->plugin->messageToWire != nullptr && out->plugin->messageFromWire != nullptr &&
           out->plugin->tokenToWire != nullptr && out->plugin->tokenFromWire != nullptr &&
           out->plugin->returnToken != nullptr;
}

MIGRtpsGuid participantGuid(const MIGRtpsGuidPrefix &prefix) {
    return MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_PARTICIPANT);
}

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
    std::vector<std::uint8_t> payload;
    const DISCWireDataResult encoded = DISCWireData_encodeGenericMessage(message, true, &payload);
    if (!encoded.ok) {
        warn(encoded.reason);
        return false;
    }
    std::vector<std::uint8_t> datagram;
    try {
        datagram.resize(std::max<std::size_t>(wire->maxMessageSize, 1024));
    } catch (const std::bad_alloc &) {
        warn("room for a secure builtin message");
        return false;
    }
    MIGRtpsMessageBuilder builder(datagram.data(), datagram.size());
    if (!MIGRtpsProtocol_beginMessage(builder, wire->prefix, MIG_RTPS_VENDOR_ID, &peer.prefix)) {
        return false;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA;
    s.flags = static_cast<std::uint8_t>((MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0) |
                                        MIG_RTPS_DATA_FLAG_D);
    s.u.data.readerId = MIG_RTPS_ENTITYID_STATELESS_READER;
    s.u.data.writerId = MIG_RTPS_ENTITYID_STATELESS_WRITER;
    s.u.data.writerSN = message.sequenceNumber;
    s.u.data.payload = payload.data();
    s.u.data.payloadLength = payload.size();
    if (builder.add(s) != MIG_RTPS_BUILD_OK) {
        warn("secure builtin message larger than the message size");
        return false;
    }
    sendTo(wire, peer.locators, builder.buffer(), builder.length());
    sent->assign(builder.buffer(), builder.buffer() + builder.length());
    return true;
}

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
        warn(encoded.reason);
        return false;
    }
    if (wire->history.size() >= MAX_VOLATILE_HISTORY) {
        warn("unacknowledged secure builtin message given up");
        wire->history.erase(wire->history.begin());
    }
    const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(wire->volatileWriter) + 1;
    PRESSecurityWireChange &kept = wire->history[sn];
    kept.destination = &peer;
    kept.payload = std::move(payload);
    MIGRtpsWriterChange change{};
    change.payload = kept.payload.data();
    change.payloadLength = kept.payload.size();
    if (MIGRtpsWriterProtocol_write(wire->volatileWriter, change, now()) == 0) {
        wire->history.erase(sn);
        return false;
    }
    poke(wire);
    return true;
}

MIGRtpsNanoseconds resendPeriod(int resends) {
    MIGRtpsNanoseconds period = RESEND_PERIOD;
    for (int i = 0; i < resends && period < LONGEST_RESEND_PERIOD; ++i) {
        period *= 2;
    }
    return std::min(period, LONGEST_RESEND_PERIOD);
}

// When the last handshake message goes again (MIG_RTPS_NEVER: it does not).
MIGRtpsNanoseconds resendDeadline(const PRESSecurityWirePeer &peer) {
    if (peer.lastSent.empty() || peer.resends >= MAX_RESENDS) {
        return MIG_RTPS_NEVER;
    }
    return peer.lastSentAt + resendPeriod(peer.resends);
}

void resend(PRESSecurityWire *wire, PRESSecurityWirePeer &peer) {
    if (peer.lastSent.empty()) {
        return;
    }
    sendTo(wire, peer.locators, peer.lastSent.data(), peer.lastSent.size());
    peer.lastSentAt = now();
    ++peer.resends;
}

// A message of the channel to the peer; the message stays the caller's.
// Caller holds the mutex.
void carry(Secured *me, PeerState &state, const MIGRtpsGuidPrefix &remote, int kind, void *message,
           const DISCWireGenericMessage *related, const MIGRtpsGuid *sourceEndpoint,
           const MIGRtpsGuid *destinationEndpoint) {
    ChannelAccess c{};
    PRESSecurityWire *wire = me->wire;
    if (wire != nullptr && channelOf(me, &c)) {
        DISCWireGenericMessage m;
        try {
            if (c.plugin->messageToWire(message, &m)) {
                const bool stateless = kind == PRES_SEC_MESSAGE_HANDSHAKE;
                m.sourceGuid = MIGRtpsGuid_make(me->prefix, stateless ? MIG_RTPS_ENTITYID_STATELESS_WRITER
                                                                      : MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER);
                m.sequenceNumber = ++wire->sequence;
                if (related != nullptr) {
                    m.relatedSourceGuid = related->sourceGuid;
                    m.relatedSequenceNumber = related->sequenceNumber;
                }
                m.destinationParticipant = participantGuid(remote);
                if (sourceEndpoint != nullptr && destinationEndpoint != nullptr) {
                    m.sourceEndpoint = *sourceEndpoint;
                    m.destinationEndpoint = *destinationEndpoint;
                }
                m.classId = classOf(kind);
                PRESSecurityImpl_carried(me, message, kind);
                if (!stateless) {
                    writeVolatile(wire, *state.wire, m);
                } else if (sendStateless(wire, *state.wire, m, &state.wire->lastSent)) {
                    state.wire->lastSentAt = now();
                    state.wire->resends = 0;
                    poke(wire);
                }
            }
        } catch (const std::bad_alloc &) {
            warn("secure builtin message");
        }
    }
}

// The same, the message going back to the plug-ins once sent.
void sendToPeer(Secured *me, PeerState &state, const MIGRtpsGuidPrefix &remote, int kind, void *message,
                const DISCWireGenericMessage *related, REDAWorker *worker,
                const MIGRtpsGuid *sourceEndpoint = nullptr, const MIGRtpsGuid *destinationEndpoint = nullptr) {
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
        warn("crypto tokens of a remote participant");
        return;
    }
    auto set = PRESSecurity_slot<PRESSecSetRemoteInterceptorStateFn>(me->security,
                                                                      PRES_SEC_SET_REMOTE_PARTICIPANT_INTERCEPTOR_STATE);
    if (set(me->participant, me->security.cryptoHandle, state.crypto, message, worker)) {
        state.keysReceived = true;
    }
    PRESSecurityImpl_giveBack(me, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, message, false, worker);
}

// A new key revision of an authenticated peer: its latest tokens, which
// decode what the peer protects from now on.
void applyKeyRevision(Secured *me, PeerState &state, const DISCWireGenericMessage &m, REDAWorker *worker) {
    ChannelAccess c{};
    if (!channelOf(me, &c) || state.crypto == nullptr) {
        return;
    }
    void *message = c.plugin->messageFromWire(PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, c.record, &m, worker);
    if (message == nullptr) {
        warn("key revision tokens of a remote participant");
        return;
    }
    auto take = PRESSecurity_slot<PRESSecSetRemoteKeyRevisionFn>(me->security, PRES_SEC_SET_REMOTE_KEY_REVISION_TOKENS);
    if (!take(me->participant, state.crypto, message, worker)) {
        warn("key revision tokens of a remote participant");
    }
    PRESSecurityImpl_giveBack(me, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, message, false, worker);
}

// A participant message of an authenticated peer: its crypto tokens or a
// key revision.
void applyParticipantTokens(Secured *me, PeerState &state, const DISCWireGenericMessage &m, REDAWorker *worker) {
    if (m.classId == KEY_REVISION_CLASS_ID) {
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
        warn("authentication of a remote participant");
    }
    if (cryptoTokens != nullptr) {
        sendToPeer(me, state, remote, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, cryptoTokens, nullptr, worker);
    }
    if (state.authenticated) {
        *authenticated = true;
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
    if (!channelOf(me, &c) || state.identity != nullptr || state.failed) {
        return;
    }
    PRESSecurityWirePeer &peer = *state.wire;
    if (peer.identityToken == nullptr) {
        peer.identityToken = c.plugin->tokenFromWire(c.record, &peer.announced.identityToken);
    }
    if (peer.permissionsToken == nullptr && peer.announced.hasPermissionsToken) {
        peer.permissionsToken = c.plugin->tokenFromWire(c.record, &peer.announced.permissionsToken);
    }
    if (peer.identityToken == nullptr) {
        warn("identity token of a remote participant");
        return;
    }
    void *request = nullptr;
    const int result = PRESSecurityImpl_begin(me, state, peer.identityToken, remote, &request, worker);
    if (request != nullptr) {
        sendToPeer(me, state, remote, PRES_SEC_MESSAGE_HANDSHAKE, request, nullptr, worker);
    } else if (PRESSecurityImpl_isOk(result)) {
        finishWith(me, state, remote, authenticated, worker);
    } else if (result != 4) {
        state.failed = true;
        warn("identity of a remote participant");
    }
}

void tellAuthenticated(PRESSecurityWire *wire, const MIGRtpsGuidPrefix &remote, REDAWorker *worker) {
    if (wire->listener.onAuthenticated != nullptr) {
        wire->listener.onAuthenticated(wire->listener.param, remote, worker);
    }
}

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
        warn(decoded.reason);
        return false;
    }
    const MIGRtpsGuid unknown{};
    if (!MIGRtpsProtocol_sameGuid(m->destinationParticipant, participantGuid(wire->prefix)) &&
        !MIGRtpsProtocol_sameGuid(m->destinationParticipant, unknown)) {
        return false;  // for another participant
    }
    const bool expected = stateless ? m->classId == AUTH_CLASS_ID
                                    : m->classId == CRYPTO_CLASS_ID || m->classId == KEY_REVISION_CLASS_ID ||
                                          m->classId == PRES_SEC_DATAWRITER_TOKENS_CLASS_ID ||
                                          m->classId == PRES_SEC_DATAREADER_TOKENS_CLASS_ID;
    if (!(MIGRtpsGuid_prefix(m->sourceGuid) == remote) || !expected) {
        warn("secure builtin message of an unexpected kind or source");
        return false;
    }
    return true;
}

// The wire's own record and the state it holds for a peer of the wire.
// Caller holds the mutex.
bool stateOf(PRESSecurityWire *wire, const MIGRtpsGuidPrefix &remote, Secured **s, PeerState **state) {
    ChannelAccess c{};
    *s = PRESSecurityImpl_find(wire->participant);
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
        if (state.identity == nullptr || state.failed || m.sequenceNumber <= peer.lastReceivedSn) {
            // A repeat: the answer may have been lost.
            if (m.sequenceNumber <= peer.lastReceivedSn && peer.resends < MAX_RESENDS) {
                resend(wire, peer);
            }
            return;
        }
        if (state.authenticated) {
            return;
        }
        peer.lastReceivedSn = m.sequenceNumber;
        void *in = c.plugin->messageFromWire(PRES_SEC_MESSAGE_HANDSHAKE, c.record, &m, worker);
        if (in == nullptr) {
            warn("handshake message of a remote participant");
            return;
        }
        PRESSecurityImpl_carried(s, in, PRES_SEC_MESSAGE_HANDSHAKE);
        void *reply = nullptr;
        const int result = PRESSecurityImpl_receive(s, state, in, remote, &reply, worker);
        PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_HANDSHAKE, in, false, worker);
        if (reply != nullptr) {
            sendToPeer(s, state, remote, PRES_SEC_MESSAGE_HANDSHAKE, reply, &m, worker);
        }
        if (PRESSecurityImpl_isOk(result)) {
            finishWith(s, state, remote, &authenticated, worker);
        } else if (result != 4) {
            state.failed = true;
            warn("handshake with a remote participant");
        }
    }
    if (authenticated) {
        tellAuthenticated(wire, remote, worker);
    }
}

// A message of a peer's volatile secure writer, in order and once (the
// reader engine's delivery, under the mutex).
bool onVolatileMessage(void *param, void *writerProxy, const MIGRtpsReceivedChange &change) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    const auto *peer = static_cast<const PRESSecurityWirePeer *>(writerProxy);
    DISCWireGenericMessage m;
    Secured *s = nullptr;
    PeerState *state = nullptr;
    if (change.payloadIsKey || change.payload == nullptr ||
        !decodeFrom(wire, peer->prefix, change.payload, change.payloadLength, false, &m) ||
        !stateOf(wire, peer->prefix, &s, &state)) {
        return true;
    }
    if (m.classId != CRYPTO_CLASS_ID && m.classId != KEY_REVISION_CLASS_ID) {
        // An endpoint's tokens: taken once this side has matched the pair,
        // which it does only once the peer is authenticated.
        PRESSecurityImpl_takeEndpointTokens(s, m, workerOf(wire));
        return true;
    }
    if (state->authenticated) {
        applyParticipantTokens(s, *state, m, workerOf(wire));
        return true;
    }
    if (state->wire->earlyTokens.size() >= MAX_EARLY_TOKENS) {
        warn("early tokens of a remote participant given up");
        return true;
    }
    try {
        state->wire->earlyTokens.emplace_back(change.payload, change.payload + change.payloadLength);
    } catch (const std::bad_alloc &) {
        warn("crypto tokens of a remote participant");
    }
    return true;
}

void onStateless(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                 const MIGRtpsGuid *) {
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
        if (local->objectId == MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER) {
            MIGRtpsWriterProtocol_receive(wire->volatileWriter, context->sourceGuidPrefix, *submessage, now());
        } else {
            MIGRtpsReaderProtocol_receive(wire->volatileReader, *context, *submessage, now());
        }
    }
    poke(wire);
}

bool acceptsStateless(void *, const MIGRtpsGuid *writer) {
    return writer->objectId == MIG_RTPS_ENTITYID_STATELESS_WRITER;
}

bool acceptsVolatile(void *, const MIGRtpsGuid *writer) {
    return writer->objectId == MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER;
}

// ---- The volatile secure writer's history and the engines' sends ----------------------------

void sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    if (proxy != nullptr) {
        sendTo(wire, static_cast<const PRESSecurityWirePeer *>(proxy)->locators, datagram, length);
        return;
    }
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
    if (it == wire->history.end() || it->second.destination != readerProxy) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    *change = MIGRtpsWriterChange{};
    change->payload = it->second.payload.data();
    change->payloadLength = it->second.payload.size();
    return MIG_RTPS_CHANGE_AVAILABLE;
}

MIGRtpsSequenceNumber firstVolatileChange(void *param) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    return wire->history.empty() ? MIGRtpsWriterProtocol_lastSequenceNumber(wire->volatileWriter) + 1
                                 : wire->history.begin()->first;
}

// What a peer acknowledged is not kept for it any more.
void onVolatileAcknowledged(void *param, void *readerProxy, MIGRtpsSequenceNumber ackedUpTo) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    for (auto it = wire->history.begin(); it != wire->history.end() && it->first <= ackedUpTo;) {
        it = it->second.destination == readerProxy ? wire->history.erase(it) : std::next(it);
    }
}

bool makeEngines(PRESSecurityWire *self) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    MIGRtpsWriterProtocolProperty wp;
    MIGRtpsWriterProtocolProperty_initialize(&wp, MIGRtpsGuid_make(self->prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER));
    wp.vendorId = MIG_RTPS_VENDOR_ID;
    wp.maxMessageSize = self->maxMessageSize;
    wp.heartbeatPeriod = 100 * MS;
    wp.fastHeartbeatPeriod = 100 * MS;
    wp.lateJoinerHeartbeatPeriod = 100 * MS;
    wp.maxNackResponseDelay = 5 * MS;
    // A peer stays until it is lost; what it has not acknowledged is
    // repaired however long that takes.
    wp.maxHeartbeatRetries = -1;
    wp.filterPerReader = true;
    const MIGRtpsWriterProtocolCallbacks wc{self,    sendDatagram, volatileChange, firstVolatileChange,
                                            nullptr, onVolatileAcknowledged, nullptr};
    self->volatileWriter = MIGRtpsWriterProtocol_new(wp, wc);
    MIGRtpsReaderProtocolProperty rp;
    MIGRtpsReaderProtocolProperty_initialize(&rp, MIGRtpsGuid_make(self->prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER));
    rp.vendorId = MIG_RTPS_VENDOR_ID;
    rp.maxHeartbeatResponseDelay = 5 * MS;
    rp.nackPeriod = 100 * MS;
    const MIGRtpsReaderProtocolCallbacks rc{self, sendDatagram, onVolatileMessage, nullptr, nullptr};
    self->volatileReader = MIGRtpsReaderProtocol_new(rp, rc);
    return self->volatileWriter != nullptr && self->volatileReader != nullptr;
}

// ---- The timer: the engines' deadlines and the handshake resends ---------------------------

MIGRtpsNanoseconds onTimer(PRESSecurityWire *wire) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const MIGRtpsNanoseconds t = now();
    if (MIGRtpsWriterProtocol_nextDeadline(wire->volatileWriter) <= t) {
        MIGRtpsWriterProtocol_onTimer(wire->volatileWriter, t);
    }
    if (MIGRtpsReaderProtocol_nextDeadline(wire->volatileReader) <= t) {
        MIGRtpsReaderProtocol_onTimer(wire->volatileReader, t);
    }
    MIGRtpsNanoseconds next = std::min(MIGRtpsWriterProtocol_nextDeadline(wire->volatileWriter),
                                       MIGRtpsReaderProtocol_nextDeadline(wire->volatileReader));
    Secured *s = PRESSecurityImpl_find(wire->participant);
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
        next = std::min(next, resendDeadline(*state.wire));
    }
    return next;
}

void runTimer(PRESSecurityWire *wire) {
    std::unique_lock<std::mutex> lock(wire->timerMutex);
    while (!wire->stopping) {
        wire->timerPoked = false;
        lock.unlock();
        const MIGRtpsNanoseconds next = onTimer(wire);
        lock.lock();
        // At most a second between looks, however far the next deadline.
        const MIGRtpsNanoseconds wait = std::clamp<MIGRtpsNanoseconds>(next - now(), 0, 1000000000);
        wire->timerWake.wait_for(lock, std::chrono::nanoseconds(wait),
                                 [wire] { return wire->stopping || wire->timerPoked; });
    }
}

const MIGRtpsEntityId ENDPOINTS[3] = {MIG_RTPS_ENTITYID_STATELESS_READER, MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER,
                                      MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER};

void unregister(PRESSecurityWire *self) {
    for (int i = 0; i < 3; ++i) {
        if (self->registered[i]) {
            const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, ENDPOINTS[i]);
            MIGRtpsMessageReceiver_removeEndpoint(self->receiver, &g);
            self->registered[i] = false;
        }
    }
}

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

void destroy(PRESSecurityWire *self) {
    MIGRtpsWriterProtocol_delete(self->volatileWriter);
    MIGRtpsReaderProtocol_delete(self->volatileReader);
    delete self;
}

// ---- Whole messages: protected on the way out, restored on the way in --------------------

// Entity submessages that travel plain whatever the protection: participant
// discovery, the handshake and the key exchange (a peer must read them
// before it holds keys).
bool travelsPlain(const MIGRtpsSubmessage &sub) {
    static constexpr MIGRtpsEntityId PLAIN[] = {
        MIG_RTPS_ENTITYID_SPDP_WRITER,         MIG_RTPS_ENTITYID_SPDP_READER,
        MIG_RTPS_ENTITYID_STATELESS_WRITER,    MIG_RTPS_ENTITYID_STATELESS_READER,
        MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER, MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER};
    return std::any_of(std::begin(PLAIN), std::end(PLAIN), [&](MIGRtpsEntityId id) {
        return sub.u.entity.writerId == id || sub.u.entity.readerId == id;
    });
}

// Where the submessage just read from at ends (the iterator's rule: a length
// of 0 stretches to the datagram's end, except for PAD and INFO_TS).
std::size_t endOf(const std::vector<DDS_Octet> &whole, std::size_t at, const MIGRtpsSubmessage &sub) {
    const bool toEnd = sub.octetsToNextHeader == 0 && sub.id != MIG_RTPS_PAD && sub.id != MIG_RTPS_INFO_TS;
    return std::min(whole.size(), toEnd ? whole.size() : at + 4u + sub.octetsToNextHeader);
}

bool isContext(std::uint8_t id) {
    return id == MIG_RTPS_INFO_TS || id == MIG_RTPS_INFO_SRC || id == MIG_RTPS_INFO_DST || id == MIG_RTPS_INFO_REPLY ||
           id == MIG_RTPS_INFO_REPLY_IP4;
}

// The submessages of local endpoints whose attributes ask for it, each
// replaced by SEC_PREFIX, SEC_BODY and SEC_POSTFIX (the header and the
// other submessages stay). False: one could not be protected, or the
// datagram cannot be read while one of its endpoints protects its
// submessages: it must not go. *changed: something was replaced.
bool protectSubmessages(PRESParticipant *participant, const MIGRtpsGuidPrefix &prefix,
                        const std::vector<DDS_Octet> &whole, std::vector<DDS_Octet> *out, bool *changed) {
    *changed = false;
    std::vector<std::uint8_t> sealed;
    out->assign(whole.begin(), whole.begin() + MIG_RTPS_HEADER_LENGTH);
    MIGRtpsSubmessageIterator it(whole.data(), whole.size());
    std::size_t at = MIG_RTPS_HEADER_LENGTH;
    while (it.hasNext()) {
        MIGRtpsSubmessage sub;
        if (it.next(&sub).status != MIG_RTPS_DECODE_OK) {
            // Not built by this library's engines: left as it is, unless
            // it may hide what should have been protected.
            const bool hid = *changed;
            *changed = false;
            return !hid;
        }
        const std::size_t end = endOf(whole, at, sub);
        const MIGRtpsGuid own = MIGRtpsGuid_make(
            prefix, MIGRtpsSubmessage_isToReader(sub.id) ? sub.u.entity.writerId : sub.u.entity.readerId);
        if (MIGRtpsSubmessage_isEntitySubmessage(sub.id) && PRESSecurity_protectsSubmessages(participant, own, nullptr)) {
            if (PRESSecurity_encodeSubmessage(participant, own, whole.data() + at, end - at, &sealed) !=
                PRES_SECURITY_PAYLOAD_TRANSFORMED) {
                return false;
            }
            out->insert(out->end(), sealed.begin(), sealed.end());
            *changed = true;
        } else {
            out->insert(out->end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                        whole.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    return true;
}

// A datagram split for whole-message protection: what must be hidden, and
// what must travel plain (participant discovery, the handshake, the key
// exchange: a peer reads them before it holds keys). Context submessages go
// to both, where they were, so that each part reads as the whole did.
struct MessageParts {
    std::vector<DDS_Octet> hidden;
    std::vector<DDS_Octet> plain;
    bool hides = false;      // hidden holds more than context
    bool plainOnes = false;  // plain holds an entity submessage
};

void splitForProtection(const std::vector<DDS_Octet> &whole, MessageParts *parts) {
    MIGRtpsSubmessageIterator it(whole.data(), whole.size());
    std::size_t at = MIG_RTPS_HEADER_LENGTH;
    auto append = [&](std::vector<DDS_Octet> *to, std::size_t end) {
        to->insert(to->end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                   whole.begin() + static_cast<std::ptrdiff_t>(end));
    };
    while (it.hasNext()) {
        MIGRtpsSubmessage sub;
        if (it.next(&sub).status != MIG_RTPS_DECODE_OK) {
            // What cannot be read is hidden, never sent plain.
            append(&parts->hidden, whole.size());
            parts->hides = true;
            return;
        }
        const std::size_t end = endOf(whole, at, sub);
        if (isContext(sub.id) || sub.id == MIG_RTPS_PAD) {
            append(&parts->hidden, end);
            append(&parts->plain, end);
        } else if (MIGRtpsSubmessage_isEntitySubmessage(sub.id) && travelsPlain(sub)) {
            append(&parts->plain, end);
            parts->plainOnes = true;
        } else {
            append(&parts->hidden, end);
            parts->hides = true;
        }
        at = end;
    }
}

}  // namespace

// The send transformation of a secure participant: first the submessages
// of endpoints that protect theirs; then, when the participant protects its
// messages, the header stays and what must be hidden goes transformed as
// the body of SRTPS_PREFIX, padded to four octets and followed by
// SRTPS_POSTFIX; what travels plain follows that postfix (which then has a
// length of its own, or it would stretch over them).
// param is the participant, not the wire: a send may still run while the
// wire is deleted, and after it (the transformation stays set until the
// transports go, so that nothing leaves plain then); the participant
// outlives the transports. Once its security is gone only what travels
// plain goes.

bool PRESSecurityWire_protectDatagram(void *param, const OVXNetioBuffer *buffers, DDS_Long count,
                                      std::vector<DDS_Octet> *out) {
    auto *participant = static_cast<PRESParticipant *>(param);
    std::vector<DDS_Octet> whole;
    std::vector<DDS_Octet> rebuilt;
    std::vector<std::uint8_t> transformed;
    bool changed = false;
    // The datagram goes with only its submessages protected (if any were).
    auto asIs = [&] {
        if (changed) {
            out->swap(whole);
        }
        return true;
    };
    try {
        for (DDS_Long i = 0; i < count; ++i) {
            whole.insert(whole.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
        }
        if (whole.size() <= MIG_RTPS_HEADER_LENGTH) {
            return true;
        }
        MessageParts parts;
        if (!PRESSecurity_isSecure(participant)) {
            splitForProtection(whole, &parts);
            return !parts.hides;
        }
        MIGRtpsGuid guid{};
        PRESParticipant_getGuid(participant, &guid);
        if (!protectSubmessages(participant, MIGRtpsGuid_prefix(guid), whole, &rebuilt, &changed)) {
            warn("protection of a submessage");
            return false;
        }
        if (changed) {
            whole.swap(rebuilt);
        }
        if (!PRESSecurity_protectsMessages(participant)) {
            return asIs();
        }
        splitForProtection(whole, &parts);
        if (!parts.hides) {
            return asIs();
        }
        const PRESSecurityPayloadResult r =
            PRESSecurity_encodeMessage(participant, parts.hidden.data(), parts.hidden.size(), &transformed);
        if (r != PRES_SECURITY_PAYLOAD_TRANSFORMED) {
            return false;
        }
        out->assign(whole.begin(), whole.begin() + MIG_RTPS_HEADER_LENGTH);
        if (!PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SRTPS_PREFIX, transformed.data(), transformed.size())) {
            warn("protected message larger than a submessage can hold");
            out->clear();
            return false;
        }
        // With plain submessages after it the postfix needs a length of its
        // own; otherwise it is the last one and may stretch to the end.
        const std::uint8_t postfix[4] = {};
        PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SRTPS_POSTFIX, postfix, parts.plainOnes ? sizeof postfix : 0);
        if (parts.plainOnes) {
            out->insert(out->end(), parts.plain.begin(), parts.plain.end());
        }
        return true;
    } catch (const std::bad_alloc &) {
        warn("room for a protected message");
        out->clear();
        return false;
    }
}

namespace {

bool restoreDatagram(void *param, const MIGRtpsGuidPrefix &source, const std::uint8_t *body, std::size_t length,
                     std::vector<std::uint8_t> *plain) {
    return PRESSecurity_decodeMessage(static_cast<PRESParticipant *>(param), source, body, length, plain) ==
           PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

bool acceptsPlain(void *, const MIGRtpsGuidPrefix &, const MIGRtpsSubmessage &sub) { return travelsPlain(sub); }

bool downgraded(void *param, const MIGRtpsGuidPrefix &source, const MIGRtpsSubmessage &sub) {
    const MIGRtpsEntityId own = MIGRtpsSubmessage_isToReader(sub.id) ? sub.u.entity.writerId : sub.u.entity.readerId;
    return PRESSecurity_isDowngraded(static_cast<PRESParticipant *>(param), MIGRtpsGuid_make(source, own));
}

bool restoreSubmessage(void *param, const MIGRtpsGuidPrefix &source, const std::uint8_t *prefix,
                       std::size_t prefixLength, const std::uint8_t *body, std::size_t bodyLength,
                       std::vector<std::uint8_t> *plain) {
    return PRESSecurity_decodeSubmessage(static_cast<PRESParticipant *>(param), source, prefix, prefixLength, body,
                                         bodyLength, plain) == PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

// Every secure participant on the wire restores what its peers protected;
// one that protects its messages also refuses what others send plain
// (except what travels plain), and its sends go through the transformation
// that protects what its endpoints' attributes ask for.
void guard(PRESSecurityWire *self) {
    const bool messages = PRESSecurity_protectsMessages(self->participant);
    OVXNetioConfigurator_setSendTransform(self->transports, PRESSecurityWire_protectDatagram, self->participant);
    const MIGRtpsMessageGuard g{restoreDatagram, messages ? acceptsPlain : nullptr, self->participant,
                                restoreSubmessage, downgraded};
    MIGRtpsMessageReceiver_setGuard(self->receiver, &g);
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
    const MIGRtpsNanoseconds t = now();
    if (!MIGRtpsWriterProtocol_addReader(wire->volatileWriter,
                                         MIGRtpsGuid_make(peer.prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER), &peer,
                                         true, false, t) ||
        !MIGRtpsReaderProtocol_addWriter(wire->volatileReader,
                                         MIGRtpsGuid_make(peer.prefix, MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER), &peer,
                                         true, t)) {
        warn("volatile secure endpoints of a remote participant");
    }
    poke(wire);
}

}  // namespace

PRESSecurityWirePeer::~PRESSecurityWirePeer() {
    MIGRtpsWriterProtocol_removeReader(owner->volatileWriter, this);
    MIGRtpsReaderProtocol_removeWriter(owner->volatileReader, this);
    for (auto it = owner->history.begin(); it != owner->history.end();) {
        it = it->second.destination == this ? owner->history.erase(it) : std::next(it);
    }
}

// ---- Called with the records' mutex held by the enabling channel ---------------------------

std::vector<MIGRtpsGuidPrefix> PRESSecurityWire_beginPending(PRESSecured *self, REDAWorker *worker) {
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

void PRESSecurityWire_tellAuthenticated(PRESSecurityWire *self, const std::vector<MIGRtpsGuidPrefix> &remotes,
                                        REDAWorker *worker) {
    for (const MIGRtpsGuidPrefix &remote : remotes) {
        tellAuthenticated(self, remote, worker);
    }
}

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

void PRESSecurityImpl_sendKeyRevision(PRESSecured *s, PRESSecurityPeerState &state, const MIGRtpsGuidPrefix &remote,
                                      void *message, REDAWorker *) {
    if (s->wire != nullptr && state.wire != nullptr) {
        carry(s, state, remote, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, message, nullptr, nullptr, nullptr);
    }
}

// ---- What discovery calls ---------------------------------------------------------------------

namespace {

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
        warn("secure builtin endpoints");
        return nullptr;
    }
    self->participant = participant;
    MIGRtpsGuid guid{};
    PRESParticipant_getGuid(participant, &guid);
    self->prefix = MIGRtpsGuid_prefix(guid);
    self->receiver = receiver;
    self->transports = transports;
    self->listener = listener;
    self->maxMessageSize = maxMessageSize < 1024 ? MIG_RTPS_MESSAGE_SIZE_DEFAULT : maxMessageSize;
    if (!makeEngines(self)) {
        warn("secure builtin endpoints");
        destroy(self);
        return nullptr;
    }
    const MIGRtpsEndpointListener listeners[3] = {
        {onStateless, acceptsStateless, self}, {onVolatile, acceptsVolatile, self}, {onVolatile, nullptr, self}};
    for (int i = 0; i < 3; ++i) {
        const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, ENDPOINTS[i]);
        if (MIGRtpsMessageReceiver_addEndpoint(receiver, &g, &listeners[i]) != PRES_RETCODE_OK) {
            warn("register a secure builtin endpoint with the receiver");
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
        warn("secure builtin endpoints' timer");
        unguard(self);
        unregister(self);
        destroy(self);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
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
    out.hasIdentityToken = s->identityToken != nullptr && toWire(s->identityToken, &out.identityToken);
    out.hasPermissionsToken = s->permissionsToken != nullptr && toWire(s->permissionsToken, &out.permissionsToken);
    out.hasInfo = true;
    out.info.attributes = s->security.attributes.mask | 0x80000000u;
    out.info.pluginAttributes = s->security.attributes.pluginAttributes | 0x80000000u;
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
    if (PRESSecurity_protectsSubmessages(self->participant, data->record.guid, data->record.topicName.c_str())) {
        data->securityInfo.attributes |= PRES_SEC_ENDPOINT_SUBMESSAGE_PROTECTED;
    }
    data->securityInfo.pluginAttributes = PRES_SEC_ENDPOINT_PLUGIN_ATTRIBUTES;
}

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
        if (s == nullptr || s->wire != self || PRESSecurityImpl_findByPrefix(remote) != nullptr) {
            return;
        }
        try {
            PeerState &state = s->peers[remote];
            if (state.wire == nullptr) {
                state.wire = std::make_unique<PRESSecurityWirePeer>(self, remote);
                state.wire->announced = security;
                state.wire->locators = locators;
                meetOnVolatileChannel(self, *state.wire);
            }
            state.wire->locators = locators;
            if (state.authenticated || state.failed) {
                return;
            }
            if (state.identity == nullptr) {
                beginWith(s, state, remote, &authenticated, worker);
            } else if (resendDeadline(*state.wire) <= now()) {
                resend(self, *state.wire);
            }
        } catch (const std::bad_alloc &) {
            warn("remote secure participant");
            return;
        }
    }
    if (authenticated) {
        tellAuthenticated(self, remote, worker);
    }
}

bool PRESSecurityWire_isAuthenticated(PRESSecurityWire *self, const MIGRtpsGuidPrefix &remote) {
    if (self == nullptr) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(self->participant);
    if (s == nullptr) {
        return true;
    }
    auto it = s->peers.find(remote);
    if (it == s->peers.end() || (it->second.wire == nullptr && PRESSecurityImpl_findByPrefix(remote) == nullptr)) {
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
    if (it != s->peers.end() && it->second.wire != nullptr) {
        PRESSecurityImpl_forget(s, it->second, worker);
        s->peers.erase(it);
    }
}

namespace {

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
PRESSecurityWire *wireOf(void *wire) { return static_cast<PRESSecurityWire *>(wire); }
}  // namespace

const DISCSecureWireHooks PRES_SECURITY_WIRE_HOOKS{
    [](PRESParticipant *participant, MIGRtpsMessageReceiver *receiver, OVXNetioConfigurator *transports,
       std::size_t maxMessageSize, const DISCSecureWireListener &listener) -> void * {
        return PRESSecurityWire_new(participant, receiver, transports, maxMessageSize, listener);
    },
    [](void *wire, REDAWorker *worker) { PRESSecurityWire_delete(wireOf(wire), worker); },
    [](void *wire, DISCWireParticipantData *data) { PRESSecurityWire_describeParticipant(wireOf(wire), data); },
    [](void *wire, DISCWireEndpointData *data) { PRESSecurityWire_describeEndpoint(wireOf(wire), data); },
    [](void *wire, const MIGRtpsGuidPrefix &remote, const DISCWireParticipantSecurity &security,
       const std::vector<OVXNetioLocator> &locators, REDAWorker *worker) {
        PRESSecurityWire_onParticipant(wireOf(wire), remote, security, locators, worker);
    },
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
