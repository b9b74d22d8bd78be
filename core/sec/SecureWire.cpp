// Authentication with secure participants of other processes (SecureWire.h).
#include "core/sec/SecureWire.h"

#include <chrono>
#include <cstring>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/osapi/Guid.h"
#include "core/pres/Participant.h"
#include "core/rtps/MessageReceiver.h"
#include "core/sec/SecurityImpl.h"

struct PRESSecurityWire {
    PRESParticipant *participant = nullptr;
    MIGRtpsGuidPrefix prefix{};
    MIGRtpsMessageReceiver *receiver = nullptr;
    OVXNetioConfigurator *transports = nullptr;
    PRESSecurityWireListener listener{};
    std::size_t maxMessageSize = 0;
    bool registered[2] = {};
    // Guarded by the records' mutex.
    std::int64_t sequence = 0;
};

namespace {

const char *const METHOD = "PRESSecurityWire";
const char *const AUTH_CLASS_ID = "dds.sec.auth";
const char *const CRYPTO_CLASS_ID = "dds.sec.participant_crypto_tokens";

// Resends of an unanswered handshake message: at most this many, at most
// one per period (the peer's announcements prompt them).
constexpr int MAX_RESENDS = 20;
constexpr MIGRtpsNanoseconds RESEND_PERIOD = 200000000;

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

// One DATA of a secure builtin writer to one peer. Caller holds the mutex.
bool sendMessage(PRESSecurityWire *wire, PRESSecurityWirePeer &peer, const MIGRtpsGuidPrefix &remote,
                 bool stateless, const DISCWireGenericMessage &message, std::vector<std::uint8_t> *sent) {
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
    if (!MIGRtpsProtocol_beginMessage(builder, wire->prefix, DISC_VENDOR_ID, &remote)) {
        return false;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA;
    s.flags = static_cast<std::uint8_t>((MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0) |
                                        MIG_RTPS_DATA_FLAG_D);
    s.u.data.readerId = stateless ? PRES_SEC_ENTITYID_STATELESS_READER : PRES_SEC_ENTITYID_VOLATILE_SECURE_READER;
    s.u.data.writerId = stateless ? PRES_SEC_ENTITYID_STATELESS_WRITER : PRES_SEC_ENTITYID_VOLATILE_SECURE_WRITER;
    s.u.data.writerSN = message.sequenceNumber;
    s.u.data.payload = payload.data();
    s.u.data.payloadLength = payload.size();
    if (builder.add(s) != MIG_RTPS_BUILD_OK) {
        warn("secure builtin message larger than the message size");
        return false;
    }
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(builder.length()), builder.buffer()};
    for (const OVXNetioLocator &l : peer.locators) {
        OVXNetioConfigurator_send(wire->transports, &l, &buffer, 1, nullptr);
    }
    if (sent != nullptr) {
        sent->assign(builder.buffer(), builder.buffer() + builder.length());
    }
    return true;
}

void resend(PRESSecurityWire *wire, PRESSecurityWirePeer &peer) {
    if (peer.lastSent.empty()) {
        return;
    }
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(peer.lastSent.size()), peer.lastSent.data()};
    for (const OVXNetioLocator &l : peer.locators) {
        OVXNetioConfigurator_send(wire->transports, &l, &buffer, 1, nullptr);
    }
    peer.lastSentAt = now();
    ++peer.resends;
}

// A message of the channel to the peer; the message goes back to the
// plug-ins once sent. Caller holds the mutex.
void sendToPeer(Secured *me, PeerState &state, const MIGRtpsGuidPrefix &remote, int kind, void *message,
                const DISCWireGenericMessage *related, REDAWorker *worker) {
    ChannelAccess c{};
    PRESSecurityWire *wire = me->wire;
    if (wire != nullptr && channelOf(me, &c)) {
        DISCWireGenericMessage m;
        try {
            if (c.plugin->messageToWire(message, &m)) {
                const bool stateless = kind == PRES_SEC_MESSAGE_HANDSHAKE;
                m.sourceGuid = MIGRtpsGuid_make(me->prefix, stateless ? PRES_SEC_ENTITYID_STATELESS_WRITER
                                                                      : PRES_SEC_ENTITYID_VOLATILE_SECURE_WRITER);
                m.sequenceNumber = ++wire->sequence;
                if (related != nullptr) {
                    m.relatedSourceGuid = related->sourceGuid;
                    m.relatedSequenceNumber = related->sequenceNumber;
                }
                m.destinationParticipant = participantGuid(remote);
                m.classId = stateless ? AUTH_CLASS_ID : CRYPTO_CLASS_ID;
                PRESSecurityImpl_carried(me, message, kind);
                if (sendMessage(wire, *state.wire, remote, stateless, m, stateless ? &state.wire->lastSent : nullptr)) {
                    state.wire->lastSentAt = now();
                    state.wire->resends = 0;
                }
            }
        } catch (const std::bad_alloc &) {
            warn("secure builtin message");
        }
    }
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
    set(me->participant, me->security.cryptoHandle, state.crypto, message, worker);
    PRESSecurityImpl_giveBack(me, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, message, false, worker);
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
        if (!state.wire->earlyCryptoTokens.empty()) {
            DISCWireGenericMessage early;
            if (DISCWireData_decodeGenericMessage(state.wire->earlyCryptoTokens.data(),
                                                  state.wire->earlyCryptoTokens.size(), nullptr, &early)
                    .ok) {
                applyCryptoTokens(me, state, early, worker);
            }
            state.wire->earlyCryptoTokens.clear();
        }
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

// A DATA of a remote secure builtin writer (receive thread).
void onMessage(PRESSecurityWire *wire, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &sub,
               bool stateless, REDAWorker *worker) {
    if (sub.id != MIG_RTPS_DATA || (sub.flags & MIG_RTPS_DATA_FLAG_D) == 0 || sub.u.data.payload == nullptr) {
        return;
    }
    DISCWireGenericMessage m;
    const DISCWireDataResult decoded =
        DISCWireData_decodeGenericMessage(sub.u.data.payload, sub.u.data.payloadLength, nullptr, &m);
    if (!decoded.ok) {
        warn(decoded.reason);
        return;
    }
    const MIGRtpsGuid me = participantGuid(wire->prefix);
    const MIGRtpsGuid unknown{};
    if (!MIGRtpsProtocol_sameGuid(m.destinationParticipant, me) &&
        !MIGRtpsProtocol_sameGuid(m.destinationParticipant, unknown)) {
        return;  // for another participant
    }
    const MIGRtpsGuidPrefix remote = context.sourceGuidPrefix;
    if (!(MIGRtpsGuid_prefix(m.sourceGuid) == remote) ||
        m.classId != (stateless ? AUTH_CLASS_ID : CRYPTO_CLASS_ID)) {
        warn("secure builtin message of an unexpected kind or source");
        return;
    }
    bool authenticated = false;
    {
        std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
        Secured *s = PRESSecurityImpl_find(wire->participant);
        ChannelAccess c{};
        if (s == nullptr || s->wire != wire || !channelOf(s, &c)) {
            return;
        }
        auto it = s->peers.find(remote);
        if (it == s->peers.end() || it->second.wire == nullptr) {
            return;  // not heard of yet: it sends again
        }
        PeerState &state = it->second;
        PRESSecurityWirePeer &peer = *state.wire;
        if (!stateless) {
            if (state.authenticated) {
                applyCryptoTokens(s, state, m, worker);
            } else {
                try {
                    peer.earlyCryptoTokens.assign(sub.u.data.payload, sub.u.data.payload + sub.u.data.payloadLength);
                } catch (const std::bad_alloc &) {
                    warn("crypto tokens of a remote participant");
                }
            }
            return;
        }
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

REDAWorker *workerOf(PRESSecurityWire *wire) {
    return wire->listener.worker != nullptr ? wire->listener.worker(wire->listener.param) : nullptr;
}

void onStateless(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                 const MIGRtpsGuid *) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    onMessage(wire, *context, *submessage, true, workerOf(wire));
}

void onVolatile(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                const MIGRtpsGuid *) {
    auto *wire = static_cast<PRESSecurityWire *>(param);
    onMessage(wire, *context, *submessage, false, workerOf(wire));
}

bool acceptsStateless(void *, const MIGRtpsGuid *writer) {
    return writer->objectId == PRES_SEC_ENTITYID_STATELESS_WRITER;
}

bool acceptsVolatile(void *, const MIGRtpsGuid *writer) {
    return writer->objectId == PRES_SEC_ENTITYID_VOLATILE_SECURE_WRITER;
}

const MIGRtpsEntityId READERS[2] = {PRES_SEC_ENTITYID_STATELESS_READER, PRES_SEC_ENTITYID_VOLATILE_SECURE_READER};

void unregister(PRESSecurityWire *self) {
    for (int i = 0; i < 2; ++i) {
        if (self->registered[i]) {
            const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, READERS[i]);
            MIGRtpsMessageReceiver_removeEndpoint(self->receiver, &g);
            self->registered[i] = false;
        }
    }
}

}  // namespace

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

// ---- Public --------------------------------------------------------------------------------

PRESSecurityWire *PRESSecurityWire_new(PRESParticipant *participant, MIGRtpsMessageReceiver *receiver,
                                       OVXNetioConfigurator *transports, std::size_t maxMessageSize,
                                       const PRESSecurityWireListener &listener) {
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
    self->maxMessageSize = maxMessageSize < 1024 ? 65507 : maxMessageSize;
    const MIGRtpsEndpointListener listeners[2] = {{onStateless, acceptsStateless, self},
                                                  {onVolatile, acceptsVolatile, self}};
    for (int i = 0; i < 2; ++i) {
        const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, READERS[i]);
        if (MIGRtpsMessageReceiver_addEndpoint(receiver, &g, &listeners[i]) != PRES_RETCODE_OK) {
            warn("register a secure builtin reader with the receiver");
            unregister(self);
            delete self;
            return nullptr;
        }
        self->registered[i] = true;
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
    // No dispatch runs once the readers are off the receiver.
    unregister(self);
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
    delete self;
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
                state.wire = std::make_unique<PRESSecurityWirePeer>();
                state.wire->announced = security;
            }
            state.wire->locators = locators;
            if (state.authenticated || state.failed) {
                return;
            }
            if (state.identity == nullptr) {
                beginWith(s, state, remote, &authenticated, worker);
            } else if (state.wire->resends < MAX_RESENDS && now() - state.wire->lastSentAt >= RESEND_PERIOD) {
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
