// Participant security records, the secure channel and the authentication
// of the participants of this process with one another.
#include "core/sec/Security.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/pres/participant/Participant.h"
#include "core/sec/SecureWire.h"
#include "core/sec/SecurityImpl.h"

namespace {

MIGRtpsGuidPrefix prefixOf(const MIGRtpsGuid &g) { return MIGRtpsGuidPrefix{g.hostId, g.appId, g.instanceId}; }

using Secured = PRESSecured;
using PeerState = PRESSecurityPeerState;

std::vector<Secured *> &registry() {
    static auto *r = new std::vector<Secured *>;  // never destroyed: threads may outlive static teardown
    return *r;
}

Secured *findLocked(const PRESParticipant *p) { return PRESSecurityImpl_find(p); }
Secured *findLocked(const MIGRtpsGuidPrefix &prefix) { return PRESSecurityImpl_findByPrefix(prefix); }

// How many participants are secure: matching without any asks nothing.
std::atomic<int> g_secureCount{0};

std::atomic<void (*)(void *, const void *, int)> g_observer{nullptr};
std::atomic<void *> g_observerData{nullptr};

std::atomic<bool (*)(const void *, DISCWireToken *)> g_tokenToWire{nullptr};

// Hands the layers below this module's tables (defined with the answers).
void registerHooks();

}  // namespace

std::recursive_mutex &PRESSecurityImpl_mutex() {
    static auto *m = new std::recursive_mutex;  // never destroyed: threads may outlive static teardown
    return *m;
}

PRESSecured *PRESSecurityImpl_find(const PRESParticipant *p) {
    for (Secured *s : registry()) {
        if (s->participant == p) {
            return s;
        }
    }
    return nullptr;
}

PRESSecured *PRESSecurityImpl_findByPrefix(const MIGRtpsGuidPrefix &prefix) {
    for (Secured *s : registry()) {
        if (s->prefix == prefix) {
            return s;
        }
    }
    return nullptr;
}

struct PRESSecurityChannel {
    PRESParticipant *participant;
    const void *sampleRecord;
    PRESSecurityChannelSamplePlugin plugin;
    REDAFastBufferPool *dataHolderPool;
    REDAFastBufferPool *messagePool;
    std::atomic<std::uint64_t> messages{0};
};

bool PRESParticipant_setSecurity(PRESParticipant *self, const PRESParticipantSecurity *security,
                                 const void *identityToken, const void *permissionsToken) {
    if (self == nullptr) {
        return false;
    }
    if (security != nullptr) {
        registerHooks();
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    auto &r = registry();
    Secured *found = findLocked(self);
    if (security == nullptr) {
        if (found != nullptr) {
            r.erase(std::find(r.begin(), r.end(), found));
            delete found;
            g_secureCount.fetch_sub(1);
        }
        return true;
    }
    if (found == nullptr) {
        found = new (std::nothrow) Secured;
        if (found == nullptr) {
            return false;
        }
        try {
            r.push_back(found);
        } catch (const std::bad_alloc &) {
            delete found;
            return false;
        }
        g_secureCount.fetch_add(1);
    }
    found->participant = self;
    found->security = *security;
    found->identityToken = identityToken;
    found->permissionsToken = permissionsToken;
    MIGRtpsGuid guid{};
    PRESParticipant_getGuid(self, &guid);
    found->prefix = prefixOf(guid);
    found->domainId = PRESParticipant_getDomainId(self);
    return true;
}

bool PRESParticipant_getSecurity(const PRESParticipant *self, PRESParticipantSecurity *out) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const Secured *s = findLocked(self);
    if (s == nullptr) {
        return false;
    }
    *out = s->security;
    return true;
}

namespace {

using CreateKeyRevisionFn = bool (*)(PRESParticipant *, DDS_UnsignedLong *revision, void **latest, void **all,
                                     DDS_UnsignedLong option, void *handle, REDAWorker *);
using ActivateKeyRevisionFn = bool (*)(PRESParticipant *, void *handle, DDS_UnsignedLong revision, REDAWorker *);
using VerifySignatureFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, REDAWorker *);

bool isAuthenticationEnabled(const PRESParticipant *p) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    return findLocked(p) != nullptr;
}

// Caller holds the mutex.
const PeerState *authenticatedPeerLocked(const Secured *s, const MIGRtpsGuid &remote) {
    if (s == nullptr) {
        return nullptr;
    }
    const auto it = s->peers.find(prefixOf(remote));
    return it != s->peers.end() && it->second.authenticated ? &it->second : nullptr;
}

bool isRemoteParticipantAuthenticated(const PRESParticipant *p, const MIGRtpsGuid *guid) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    return authenticatedPeerLocked(findLocked(p), *guid) != nullptr;
}

bool isKeyRegenerationEnabled(const PRESParticipant *p) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const Secured *s = findLocked(p);
    return s != nullptr && s->security.keyRevisionMaxHistoryDepth > 0;
}

// A new local key revision: the authenticated peers of this process take
// its tokens, those on the wire are sent them over the volatile secure
// channel (after the tokens they had, which the channel delivers in order),
// then it becomes the one in use. A participant banished after this holds
// only keys that no longer protect anything.
bool triggerKeyRegeneration(PRESParticipant *p, REDAWorker *worker) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(p);
    if (s == nullptr || s->channel == nullptr) {
        return false;
    }
    DDS_UnsignedLong revision = 0;
    void *latest = nullptr;
    void *all = nullptr;
    auto create = PRESSecurity_slot<CreateKeyRevisionFn>(s->security, PRES_SEC_CREATE_LOCAL_KEY_REVISION);
    if (!create(p, &revision, &latest, &all, s->security.cryptoTokenOption, s->security.cryptoHandle, worker)) {
        PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, latest, true, worker);
        PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, all, true, worker);
        return false;
    }
    bool ok = true;
    if (revision > 0 && latest != nullptr) {
        for (auto &[prefix, state] : s->peers) {
            if (state.authenticated && state.wire != nullptr) {
                PRESSecurityImpl_sendKeyRevision(s, state, prefix, latest, worker);
                continue;
            }
            Secured *peer = state.authenticated && state.wire == nullptr ? findLocked(prefix) : nullptr;
            if (peer == nullptr) {
                continue;
            }
            const auto mine = peer->peers.find(s->prefix);
            if (mine == peer->peers.end() || mine->second.crypto == nullptr) {
                continue;
            }
            auto take = PRESSecurity_slot<PRESSecSetRemoteKeyRevisionFn>(peer->security, PRES_SEC_SET_REMOTE_KEY_REVISION_TOKENS);
            PRESSecurityImpl_carried(s, latest, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS);
            ok = take(peer->participant, mine->second.crypto, latest, worker) && ok;
        }
    }
    if (revision > 0) {
        auto activate = PRESSecurity_slot<ActivateKeyRevisionFn>(s->security, PRES_SEC_ACTIVATE_LOCAL_KEY_REVISION);
        ok = activate(p, s->security.cryptoHandle, revision, worker) && ok;
    }
    PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, latest, true, worker);
    PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, all, true, worker);
    return ok;
}

// Only a peer this participant authenticated has an identity to check the
// signature against.
bool verifyRemoteParticipantSignedData(PRESParticipant *p, const MIGRtpsGuid *remote, const void *data,
                                       const void *signature, REDAWorker *worker) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(p);
    const PeerState *peer = authenticatedPeerLocked(s, *remote);
    if (peer == nullptr) {
        return false;
    }
    auto verify = PRESSecurity_slot<VerifySignatureFn>(s->security, PRES_SEC_VERIFY_PRIVATE_SIGNATURE);
    return verify(p, peer->identity, const_cast<void *>(data), const_cast<void *>(signature), worker) !=
           DDS_BOOLEAN_FALSE;
}

const PRESParticipantSecurityQueries kQueries{isAuthenticationEnabled, isRemoteParticipantAuthenticated,
                                              isKeyRegenerationEnabled, triggerKeyRegeneration,
                                              verifyRemoteParticipantSignedData};

const PRESSecurityHooks kEndpointHooks{PRESSecurity_allowMatch, PRESSecurity_encodePayload,
                                        PRESSecurity_decodePayload};

void registerHooks() {
    PRESParticipantSecurityQueries_register(&kQueries);
    PRESSecurityHooks_register(&kEndpointHooks);
    DISCSecureWireHooks_register(&PRES_SECURITY_WIRE_HOOKS);
}

}  // namespace

bool PRESParticipant_postIdentityStatusValidationEvent(PRESParticipant *self, REDAWorker *) {
    // Identity status tokens are not exchanged between participants of one
    // process: their status is the one their handshake established.
    return self != nullptr;
}

void PRESSecurityChannel_setMessageObserver(void (*observer)(void *, const void *, int), void *data) {
    g_observerData.store(data);
    g_observer.store(observer);
}

std::uint64_t PRESSecurityChannel_getMessageCount(const PRESSecurityChannel *self) {
    return self != nullptr ? self->messages.load() : 0;
}

PRESSecurityChannel *PRESSecurityChannel_new(PRESParticipant *participant, const void *sampleRecord,
                                             const PRESSecurityChannelSamplePlugin *plugin, REDAWorker *,
                                             REDAFastBufferPool *dataHolderPool, REDAFastBufferPool *messagePool) {
    if (participant == nullptr || plugin == nullptr || plugin->getSample == nullptr || plugin->returnSample == nullptr) {
        return nullptr;
    }
    auto *c = new (std::nothrow) PRESSecurityChannel{participant, sampleRecord, *plugin, dataHolderPool, messagePool};
    if (c != nullptr && plugin->tokenToWire != nullptr) {
        g_tokenToWire.store(plugin->tokenToWire);
    }
    return c;
}

bool (*PRESSecurityImpl_tokenToWire())(const void *, DISCWireToken *) { return g_tokenToWire.load(); }

void *PRESSecurityImpl_takeMessage(PRESSecured *s, int kind, REDAWorker *worker) {
    PRESSecurityChannel *c = s->channel;
    return c->plugin.getSample(kind, const_cast<void *>(c->sampleRecord), nullptr, worker);
}

void PRESSecurityImpl_giveBack(PRESSecured *s, int kind, void *message, bool returnTokens, REDAWorker *worker) {
    if (message != nullptr && s->channel != nullptr) {
        PRESSecurityChannel *c = s->channel;
        c->plugin.returnSample(kind, const_cast<void *>(c->sampleRecord), message, returnTokens, worker);
    }
}

void PRESSecurityImpl_carried(PRESSecured *from, const void *message, int kind) {
    from->channel->messages.fetch_add(1);
    if (auto observer = g_observer.load(); observer != nullptr) {
        observer(g_observerData.load(), message, kind);
    }
}

int PRESSecurityImpl_begin(PRESSecured *self, PRESSecurityPeerState &state, const void *identityToken,
                           const MIGRtpsGuidPrefix &peer, void **request, REDAWorker *worker) {
    *request = nullptr;
    void *handshakeOut = PRESSecurityImpl_takeMessage(self, PRES_SEC_MESSAGE_HANDSHAKE, worker);
    if (handshakeOut == nullptr) {
        return 1;
    }
    auto fn = PRESSecurity_slot<PRESSecGetPreAuthenticatedFn>(self->security, PRES_SEC_GET_PRE_AUTHENTICATED_STATE);
    const int result = fn(self->participant, &state.identity, &state.handshake, &state.requestMessage, handshakeOut,
                          nullptr, self->security.identityHandle, identityToken, &peer, nullptr, nullptr, worker);
    // The authorization request asks a peer for its identity token, which
    // every peer here has announced already.
    PRESSecurityImpl_giveBack(self, PRES_SEC_MESSAGE_AUTH_REQUEST, state.requestMessage, true, worker);
    state.requestMessage = nullptr;
    if (result == 4 && state.handshake != nullptr) {
        *request = handshakeOut;
        return result;
    }
    PRESSecurityImpl_giveBack(self, PRES_SEC_MESSAGE_HANDSHAKE, handshakeOut, true, worker);
    return result;
}

int PRESSecurityImpl_receive(PRESSecured *self, PRESSecurityPeerState &state, void *message,
                             const MIGRtpsGuidPrefix &peer, void **reply, REDAWorker *worker) {
    *reply = nullptr;
    void *out = PRESSecurityImpl_takeMessage(self, PRES_SEC_MESSAGE_HANDSHAKE, worker);
    int result = 1;
    if (out != nullptr && state.identity != nullptr) {
        if (state.handshake == nullptr) {
            auto fn = PRESSecurity_slot<PRESSecBeginHandshakeReplyFn>(self->security, PRES_SEC_BEGIN_HANDSHAKE_REPLY);
            result = fn(self->participant, &state.handshake, out, message, state.identity,
                        self->security.identityHandle, &peer, nullptr, worker);
        } else {
            auto fn = PRESSecurity_slot<PRESSecProcessHandshakeFn>(self->security, PRES_SEC_PROCESS_HANDSHAKE);
            result = fn(self->participant, out, message, state.handshake, &peer, worker);
        }
    }
    if (result == 4 || result == 5) {  // a message for the peer
        *reply = out;
    } else {
        PRESSecurityImpl_giveBack(self, PRES_SEC_MESSAGE_HANDSHAKE, out, true, worker);
    }
    return result;
}

bool PRESSecurityImpl_finish(PRESSecured *self, PRESSecurityPeerState &state, const void *permissionsToken,
                             const MIGRtpsGuidPrefix &peer, void **cryptoTokens, REDAWorker *worker) {
    *cryptoTokens = nullptr;
    auto fn = PRESSecurity_slot<PRESSecGetAuthenticatedFn>(self->security, PRES_SEC_GET_AUTHENTICATED_STATE);
    const bool ok = fn(self->participant, &state.permissions, &state.sharedSecret, &state.crypto, cryptoTokens,
                       state.handshake, state.identity, self->security.identityHandle, nullptr, nullptr,
                       self->security.cryptoHandle, &self->security.attributes, permissionsToken, &peer, worker);
    state.authenticated = ok;
    state.failed = !ok;
    return ok;
}

namespace {

template <typename F>
void returnHandle(Secured *s, PRESSecurityForwarderSlot slot, void *&handle, REDAWorker *worker) {
    if (handle != nullptr) {
        PRESSecurity_slot<F>(s->security, slot)(s->participant, handle, worker);
        handle = nullptr;
    }
}

using RegisterLocalEndpointFn = void *(*)(PRESParticipant *, DDS_UnsignedLongLong *, void *,
                                          const PRESSecurityPropertyList *, const PRESEndpointSecurityAttributes *,
                                          const MIGRtpsGuid *, REDAWorker *);
using RegisterMatchedRemoteFn = void *(*)(PRESParticipant *, void *localEndpoint, void *remoteParticipant,
                                          void *sharedSecret, DDS_Long kind, REDAWorker *);

bool sameGuid(const MIGRtpsGuid &a, const MIGRtpsGuid &b) { return prefixOf(a) == prefixOf(b) && a.objectId == b.objectId; }

PRESSecurityForwarderSlot unregisterSlot(MIGRtpsEntityId id) {
    return MIGRtpsEntityId_isReader(id) ? PRES_SEC_UNREGISTER_DATAREADER : PRES_SEC_UNREGISTER_DATAWRITER;
}

// Gives back the handles of the matched remote endpoints that match names,
// and drops the early tokens it names by their source.
template <typename Names>
void forgetRemotesWhere(Secured *s, PRESSecurityLocalEndpoint &e, Names names, REDAWorker *worker) {
    std::erase_if(e.remotes, [&](PRESSecurityMatchedRemote &r) {
        if (!names(r.guid)) {
            return false;
        }
        returnHandle<PRESSecReturnHandleFn>(s, unregisterSlot(r.guid.objectId), r.crypto, worker);
        return true;
    });
}

// The handles of the matched remote endpoints of one peer (all peers for
// NULL).
void forgetMatchedRemotes(Secured *s, const MIGRtpsGuidPrefix *peer, REDAWorker *worker) {
    auto names = [&](const MIGRtpsGuid &g) { return peer == nullptr || prefixOf(g) == *peer; };
    std::erase_if(s->earlyEndpointTokens, [&](const DISCWireGenericMessage &m) { return names(m.sourceEndpoint); });
    std::erase_if(s->protectedRemotes, names);
    for (auto &entry : s->endpoints) {
        forgetRemotesWhere(s, entry.second, names, worker);
    }
}

// A local endpoint's handle is about to go, with its pairs': a suite that
// wants to know is told first.
void preunregister(Secured *s, MIGRtpsEntityId id, void *crypto, REDAWorker *worker) {
    if (crypto != nullptr && s->security.attributes.hasPreunregister != 0) {
        PRESSecurity_slot<PRESSecReturnHandleFn>(s->security, MIGRtpsEntityId_isReader(id)
                                                                  ? PRES_SEC_PREUNREGISTER_DATAREADER
                                                                  : PRES_SEC_PREUNREGISTER_DATAWRITER)(
            s->participant, crypto, worker);
    }
}

// Every local endpoint's handles, the matched remote ones first.
void forgetLocalEndpoints(Secured *s, REDAWorker *worker) {
    for (auto &[id, endpoint] : s->endpoints) {
        preunregister(s, id, endpoint.crypto, worker);
    }
    forgetMatchedRemotes(s, nullptr, worker);
    for (auto &[id, endpoint] : s->endpoints) {
        returnHandle<PRESSecReturnHandleFn>(s, unregisterSlot(id), endpoint.crypto, worker);
    }
    s->endpoints.clear();
}

// One handshake message on its way from one participant to another.
struct InFlight {
    Secured *from;
    Secured *to;
    void *message;
};

// The peer is authenticated: its participant crypto tokens go to the peer.
void finishAuthentication(Secured *self, Secured *peer, REDAWorker *worker) {
    void *cryptoTokens = nullptr;
    PRESSecurityImpl_finish(self, self->peers[peer->prefix], peer->permissionsToken, peer->prefix, &cryptoTokens,
                            worker);
    if (cryptoTokens != nullptr) {
        PRESSecurityImpl_carried(self, cryptoTokens, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS);
        PeerState &back = peer->peers[self->prefix];
        auto set = PRESSecurity_slot<PRESSecSetRemoteInterceptorStateFn>(
            peer->security, PRES_SEC_SET_REMOTE_PARTICIPANT_INTERCEPTOR_STATE);
        if (set(peer->participant, peer->security.cryptoHandle, back.crypto, cryptoTokens, worker)) {
            back.keysReceived = true;
        }
        PRESSecurityImpl_giveBack(self, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, cryptoTokens, true, worker);
    }
}

// Delivers handshake messages until none is left (at most a few: a
// handshake is a bounded exchange, and a plug-in that keeps answering is
// cut off).
void deliver(std::vector<InFlight> &queue, REDAWorker *worker) {
    constexpr int kMaxMessages = 16;
    int delivered = 0;
    while (!queue.empty()) {
        InFlight m = queue.front();
        queue.erase(queue.begin());
        Secured *to = m.to;
        Secured *from = m.from;
        if (++delivered > kMaxMessages) {
            PRESSecurityImpl_giveBack(from, PRES_SEC_MESSAGE_HANDSHAKE, m.message, true, worker);
            continue;
        }
        PRESSecurityImpl_carried(from, m.message, PRES_SEC_MESSAGE_HANDSHAKE);
        PeerState &state = to->peers[from->prefix];
        void *reply = nullptr;
        const int result = PRESSecurityImpl_receive(to, state, m.message, from->prefix, &reply, worker);
        PRESSecurityImpl_giveBack(from, PRES_SEC_MESSAGE_HANDSHAKE, m.message, true, worker);
        if (reply != nullptr) {
            queue.push_back(InFlight{to, from, reply});
        }
        if (PRESSecurityImpl_isOk(result)) {
            finishAuthentication(to, from, worker);
        } else if (result != 4) {
            state.failed = true;
        }
    }
}

// Validates the peer's identity; a handshake request, when the plug-in
// makes this participant the initiator, goes on the queue.
void beginWith(Secured *self, Secured *peer, std::vector<InFlight> &queue, REDAWorker *worker) {
    PeerState &state = self->peers[peer->prefix];
    void *request = nullptr;
    const int result = PRESSecurityImpl_begin(self, state, peer->identityToken, peer->prefix, &request, worker);
    if (request != nullptr) {
        queue.push_back(InFlight{self, peer, request});
    } else if (PRESSecurityImpl_isOk(result)) {
        finishAuthentication(self, peer, worker);
    } else if (result != 4) {
        state.failed = true;
    }
}

}  // namespace

void PRESSecurityImpl_forget(PRESSecured *s, PRESSecurityPeerState &state, REDAWorker *worker) {
    // The peer's endpoints were registered with its participant's handle:
    // they go first.
    for (auto &[prefix, known] : s->peers) {
        if (&known == &state) {
            forgetMatchedRemotes(s, &prefix, worker);
            break;
        }
    }
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_UNREGISTER_PARTICIPANT, state.crypto, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_SHARED_SECRET_HANDLE, state.sharedSecret, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_PERMISSIONS_HANDLE, state.permissions, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_HANDSHAKE_HANDLE, state.handshake, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_IDENTITY_HANDLE, state.identity, worker);
    state.authenticated = false;
    if (state.wire != nullptr && s->channel != nullptr) {
        PRESSecurityChannel *c = s->channel;
        for (void **token : {&state.wire->identityToken, &state.wire->permissionsToken}) {
            if (*token != nullptr && c->plugin.returnToken != nullptr) {
                c->plugin.returnToken(const_cast<void *>(c->sampleRecord), *token);
            }
            *token = nullptr;
        }
    }
}

bool PRESSecurityChannel_enable(PRESSecurityChannel *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    PRESSecurityWire *wire = nullptr;
    std::vector<MIGRtpsGuidPrefix> authenticated;
    {
        std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
        Secured *me = findLocked(self->participant);
        if (me == nullptr) {
            return false;
        }
        me->channel = self;
        std::vector<InFlight> queue;
        for (Secured *peer : std::vector<Secured *>(registry())) {
            if (peer == me || peer->channel == nullptr || peer->domainId != me->domainId) {
                continue;
            }
            // Each side validates the other's identity; the plug-ins tell
            // which one begins the handshake.
            beginWith(me, peer, queue, worker);
            beginWith(peer, me, queue, worker);
            deliver(queue, worker);
        }
        // Peers of other processes heard before now.
        wire = me->wire;
        authenticated = PRESSecurityWire_beginPending(me, worker);
    }
    PRESSecurityWire_tellAuthenticated(wire, authenticated, worker);
    return true;
}

bool PRESSecurityChannel_access(PRESSecurityChannel *channel, const PRESSecurityChannelSamplePlugin **plugin,
                                void **record) {
    if (channel == nullptr) {
        return false;
    }
    *plugin = &channel->plugin;
    *record = const_cast<void *>(channel->sampleRecord);
    return true;
}

void PRESSecurityChannel_delete(PRESSecurityChannel *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
        Secured *me = findLocked(self->participant);
        if (me != nullptr && me->channel == self) {
            for (Secured *peer : registry()) {
                if (peer == me) {
                    continue;
                }
                auto it = peer->peers.find(me->prefix);
                if (it != peer->peers.end()) {
                    PRESSecurityImpl_forget(peer, it->second, worker);
                    peer->peers.erase(it);
                }
            }
            for (auto &[prefix, state] : me->peers) {
                PRESSecurityImpl_forget(me, state, worker);
            }
            me->peers.clear();
            forgetLocalEndpoints(me, worker);
            me->channel = nullptr;
        }
    }
    delete self;
}

bool PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(const MIGRtpsGuidPrefix &local,
                                                              const MIGRtpsGuidPrefix &remote) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return false;
    }
    auto it = s->peers.find(remote);
    return it != s->peers.end() && it->second.authenticated;
}

namespace {

PRESSecurityLocalEndpoint *localEndpoint(Secured *s, const MIGRtpsGuid &endpoint, const char *topicName);

const char *const ENDPOINT_METHOD = "PRESSecurity_endpointCrypto";
// Endpoint crypto tokens of peers kept before their pair is matched here.
constexpr std::size_t MAX_EARLY_ENDPOINT_TOKENS = 256;

void logFailure(const char *what) {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, ENDPOINT_METHOD, OVX_LOG_ANY_FAILURE_s, what);
}

using AssertLocalStateFn = bool (*)(PRESParticipant *, void *message, void *localCrypto, void *remoteCrypto,
                                    const MIGRtpsGuid *local, const MIGRtpsGuid *remote, DDS_UnsignedLong option,
                                    REDAWorker *);

// The local endpoint's crypto tokens for a newly matched remote endpoint of
// a peer on the wire go to that peer. A loss is logged: what the endpoint
// protects then stays unreadable to the remote one.
void sendEndpointTokens(Secured *s, const PRESSecurityLocalEndpoint &e, const MIGRtpsGuid &local,
                        const MIGRtpsGuid &remote, void *remoteCrypto) {
    if (s->channel == nullptr) {
        return;
    }
    const int kind = MIGRtpsEntityId_isReader(local.objectId) ? PRES_SEC_MESSAGE_DATAREADER_CRYPTO_TOKENS
                                                                : PRES_SEC_MESSAGE_DATAWRITER_CRYPTO_TOKENS;
    void *message = PRESSecurityImpl_takeMessage(s, kind, nullptr);
    if (message == nullptr) {
        logFailure("endpoint crypto tokens message");
        return;
    }
    if (!PRESSecurity_slot<AssertLocalStateFn>(s->security, PRES_SEC_ASSERT_LOCAL_ENTITY_INTERCEPTOR_STATE)(
            s->participant, message, e.crypto, remoteCrypto, &local, &remote, s->security.cryptoTokenOption,
            nullptr)) {
        PRESSecurityImpl_giveBack(s, kind, message, true, nullptr);
        return;
    }
    PRESSecurityImpl_sendEndpointTokens(s, kind, message, local, remote, nullptr);
}

// The crypto handle of the pair of a local endpoint and a matched remote
// one of another process, registered once; false when the plug-ins cannot
// register either (the pair would share no keys).
bool registerMatch(Secured *s, const MIGRtpsGuid &local, const MIGRtpsGuid &remote, const char *topicName,
                   PeerState &peer) {
    PRESSecurityLocalEndpoint *e = localEndpoint(s, local, topicName);
    if (e == nullptr || e->crypto == nullptr) {
        return false;
    }
    for (const PRESSecurityMatchedRemote &r : e->remotes) {
        if (sameGuid(r.guid, remote)) {
            return true;
        }
    }
    void *handle = PRESSecurity_slot<RegisterMatchedRemoteFn>(s->security, PRES_SEC_REGISTER_MATCHED_REMOTE_ENDPOINT)(
        s->participant, e->crypto, peer.crypto, peer.sharedSecret, MIGRtpsEntityId_isReader(remote.objectId) ? 1 : 2,
        nullptr);
    if (handle == nullptr) {
        return false;
    }
    try {
        e->remotes.push_back(PRESSecurityMatchedRemote{remote, handle});
    } catch (const std::bad_alloc &) {
        returnHandle<PRESSecReturnHandleFn>(s, unregisterSlot(remote.objectId), handle, nullptr);
        return false;
    }
    sendEndpointTokens(s, *e, local, remote, handle);
    // The peer may have matched the pair first.
    for (auto it = s->earlyEndpointTokens.begin(); it != s->earlyEndpointTokens.end();) {
        if (sameGuid(it->destinationEndpoint, local) && sameGuid(it->sourceEndpoint, remote)) {
            const DISCWireGenericMessage early = std::move(*it);
            it = s->earlyEndpointTokens.erase(it);
            PRESSecurityImpl_takeEndpointTokens(s, early, nullptr);
        } else {
            ++it;
        }
    }
    return true;
}

}  // namespace

bool PRESSecurity_allowMatch(const MIGRtpsGuid &writer, const MIGRtpsGuid &reader, const char *topicName,
                             const char *typeName) {
    const MIGRtpsGuidPrefix w = prefixOf(writer);
    const MIGRtpsGuidPrefix r = prefixOf(reader);
    if (w == r || g_secureCount.load() == 0) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *ws = findLocked(w);
    Secured *rs = findLocked(r);
    if (ws == nullptr && rs == nullptr) {
        return true;
    }
    const PRESSecurityRemoteEndpoint remoteWriter{writer, topicName, typeName, nullptr};
    const PRESSecurityRemoteEndpoint remoteReader{reader, topicName, typeName, nullptr};
    auto checkWriter = [&](Secured *local, void *permissions) {
        return PRESSecurity_slot<PRESSecCheckRemoteEndpointFn>(local->security, PRES_SEC_CHECK_REMOTE_DATAWRITER)(
            local->participant, permissions, &remoteWriter, nullptr);
    };
    auto checkReader = [&](Secured *local, void *permissions) {
        return PRESSecurity_slot<PRESSecCheckRemoteEndpointFn>(local->security, PRES_SEC_CHECK_REMOTE_DATAREADER)(
            local->participant, permissions, &remoteReader, nullptr);
    };
    if (ws == nullptr || rs == nullptr) {
        // One side is secure and of this process; the other is either an
        // unsecured participant, which it meets only when it allows
        // unauthenticated participants, or a secure one of another process,
        // which it meets once authenticated and as its access control says.
        Secured *secure = ws != nullptr ? ws : rs;
        auto peer = secure->peers.find(ws != nullptr ? r : w);
        if (peer == secure->peers.end() || peer->second.wire == nullptr) {
            // A secure writer's payloads leave transformed: an unsecured
            // reader, which holds no key, would take them as samples.
            if (ws != nullptr) {
                return false;
            }
            return secure->security.attributes.allowUnauthenticated != 0;
        }
        if (!peer->second.authenticated) {
            return false;
        }
        const bool allowed =
            ws != nullptr ? checkReader(ws, peer->second.permissions) : checkWriter(rs, peer->second.permissions);
        return allowed && registerMatch(secure, ws != nullptr ? writer : reader, ws != nullptr ? reader : writer,
                                        topicName, peer->second);
    }
    auto wp = ws->peers.find(r);
    auto rp = rs->peers.find(w);
    if (wp == ws->peers.end() || rp == rs->peers.end() || !wp->second.authenticated || !rp->second.authenticated) {
        return false;
    }
    // Each side's access control judges the other side's endpoint.
    return checkWriter(rs, rp->second.permissions) && checkReader(ws, wp->second.permissions);
}

void PRESSecurityImpl_takeEndpointTokens(PRESSecured *s, const DISCWireGenericMessage &m, REDAWorker *worker) {
    const bool fromWriter = m.classId == PRES_SEC_DATAWRITER_TOKENS_CLASS_ID;
    // A writer's tokens are for a local reader, a reader's for a local
    // writer; anything else names no pair of this side.
    if (!(prefixOf(m.destinationEndpoint) == s->prefix) ||
        !(fromWriter ? MIGRtpsEntityId_isWriter(m.sourceEndpoint.objectId) &&
                           MIGRtpsEntityId_isReader(m.destinationEndpoint.objectId)
                     : MIGRtpsEntityId_isReader(m.sourceEndpoint.objectId) &&
                           MIGRtpsEntityId_isWriter(m.destinationEndpoint.objectId))) {
        logFailure("endpoint crypto tokens naming no pair");
        return;
    }
    auto local = s->endpoints.find(m.destinationEndpoint.objectId);
    PRESSecurityMatchedRemote *pair = nullptr;
    if (local != s->endpoints.end()) {
        for (PRESSecurityMatchedRemote &r : local->second.remotes) {
            if (sameGuid(r.guid, m.sourceEndpoint)) {
                pair = &r;
            }
        }
    }
    if (pair == nullptr) {
        try {
            if (s->earlyEndpointTokens.size() >= MAX_EARLY_ENDPOINT_TOKENS) {
                s->earlyEndpointTokens.erase(s->earlyEndpointTokens.begin());
            }
            s->earlyEndpointTokens.push_back(m);
        } catch (const std::bad_alloc &) {
            logFailure("room for early endpoint crypto tokens");
        }
        return;
    }
    if (s->channel == nullptr || s->channel->plugin.messageFromWire == nullptr) {
        return;
    }
    const int kind = fromWriter ? PRES_SEC_MESSAGE_DATAWRITER_CRYPTO_TOKENS : PRES_SEC_MESSAGE_DATAREADER_CRYPTO_TOKENS;
    void *message =
        s->channel->plugin.messageFromWire(kind, const_cast<void *>(s->channel->sampleRecord), &m, worker);
    if (message == nullptr) {
        return;
    }
    // Refusals are logged by the forwarder.
    pair->keysReceived = PRESSecurity_slot<PRESSecSetRemoteInterceptorStateFn>(
        s->security, fromWriter ? PRES_SEC_SET_REMOTE_DATAWRITER_INTERCEPTOR_STATE
                                : PRES_SEC_SET_REMOTE_DATAREADER_INTERCEPTOR_STATE)(s->participant, local->second.crypto,
                                                                                     pair->crypto, message, worker);
    PRESSecurityImpl_giveBack(s, kind, message, false, worker);
}

void PRESSecurityImpl_forgetRemoteEndpoint(PRESSecured *s, const MIGRtpsGuid &remote, REDAWorker *worker) {
    auto names = [&](const MIGRtpsGuid &g) { return sameGuid(g, remote); };
    s->protectedRemotes.erase(remote);
    std::erase_if(s->earlyEndpointTokens, [&](const DISCWireGenericMessage &m) { return names(m.sourceEndpoint); });
    for (auto &entry : s->endpoints) {
        forgetRemotesWhere(s, entry.second, names, worker);
    }
}

void PRESSecurityImpl_forgetLocalEndpoint(PRESSecured *s, const MIGRtpsGuid &local, REDAWorker *worker) {
    std::erase_if(s->earlyEndpointTokens,
                  [&](const DISCWireGenericMessage &m) { return sameGuid(m.destinationEndpoint, local); });
    auto it = s->endpoints.find(local.objectId);
    if (it == s->endpoints.end()) {
        return;
    }
    preunregister(s, local.objectId, it->second.crypto, worker);
    forgetRemotesWhere(s, it->second, [](const MIGRtpsGuid &) { return true; }, worker);
    returnHandle<PRESSecReturnHandleFn>(s, unregisterSlot(local.objectId), it->second.crypto, worker);
    s->endpoints.erase(it);
}

void *PRESSecurity_getPeerCryptoHandle(const PRESParticipant *local, const MIGRtpsGuidPrefix &remote) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return nullptr;
    }
    auto it = s->peers.find(remote);
    return it != s->peers.end() ? it->second.crypto : nullptr;
}

// ---- Serialized payloads between processes ----------------------------------------------------

namespace {

// The transformations' buffer (the plug-ins' security buffer).
struct SecurityBuffer {
    DDS_Long length;
    DDS_Octet *pointer;
};

using SampleSizeFn = DDS_Long (*)(PRESParticipant *, DDS_UnsignedLong);
using EncodeFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, REDAWorker *);
using DecodeFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, void *, REDAWorker *);
using EncodeMessageFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, void *,
                                        DDS_Boolean, REDAWorker *);
// Room for what a transformation adds to a whole message.
constexpr std::size_t MESSAGE_OVERHEAD = 1024;

const char *const PAYLOAD_METHOD = "PRESSecurity_payload";

constexpr std::size_t MAX_PAYLOAD = 0x7fffff00u;

// Runs one transformation of length octets from in into *out, which gets
// room octets first; the plug-in tells the length it wrote. what names the
// result in the log line of a failed allocation.
template <typename Call>
PRESSecurityPayloadResult transformInto(const char *what, const std::uint8_t *in, std::size_t length,
                                        std::size_t room, std::vector<std::uint8_t> *out, Call call) {
    try {
        out->resize(room);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, PAYLOAD_METHOD, OVX_LOG_ANY_FAILURE_s, what);
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    SecurityBuffer input{static_cast<DDS_Long>(length), const_cast<DDS_Octet *>(in)};
    SecurityBuffer output{static_cast<DDS_Long>(room), out->data()};
    if (!call(&output, &input) || output.length < 0 || static_cast<std::size_t>(output.length) > room) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    out->resize(static_cast<std::size_t>(output.length));
    return PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

// The state local holds for an authenticated peer, for restoring what it
// sent (NULL: it may not send protected data). Caller holds the mutex.
PeerState *authenticatedPeer(Secured *local, const MIGRtpsGuidPrefix &remote) {
    auto peer = local->peers.find(remote);
    return peer != local->peers.end() && peer->second.authenticated ? &peer->second : nullptr;
}

}  // namespace

namespace {

// The crypto handle of a local endpoint (NULL: not registered).
void *endpointCrypto(Secured *s, const MIGRtpsGuid &endpoint) {
    auto e = s->endpoints.find(endpoint.objectId);
    return e != s->endpoints.end() ? e->second.crypto : nullptr;
}

// The pair of a local endpoint and a matched remote one (NULL: none).
PRESSecurityMatchedRemote *matchedPair(Secured *s, const MIGRtpsGuid &local, const MIGRtpsGuid &remote) {
    auto e = s->endpoints.find(local.objectId);
    if (e == s->endpoints.end()) {
        return nullptr;
    }
    for (PRESSecurityMatchedRemote &r : e->second.remotes) {
        if (sameGuid(r.guid, remote)) {
            return &r;
        }
    }
    return nullptr;
}

}  // namespace

PRESSecurityPayloadResult PRESSecurity_encodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                     const std::uint8_t *payload, std::size_t length,
                                                     std::vector<std::uint8_t> *out) {
    if (g_secureCount.load() == 0 || payload == nullptr || length == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    void *const crypto = endpointCrypto(s, writer);
    const DDS_Long size = length > MAX_PAYLOAD || crypto == nullptr
                              ? -1
                              : PRESSecurity_slot<SampleSizeFn>(
                                    s->security, PRES_SEC_GET_TRANSFORMED_OUTGOING_SERIALIZED_SAMPLE_SIZE)(
                                    local, static_cast<DDS_UnsignedLong>(length));
    if (size < 0) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, PAYLOAD_METHOD, OVX_LOG_ANY_FAILURE_s,
                             crypto == nullptr ? "crypto handle of the writer" : "room for a transformed payload");
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    return transformInto("room for a transformed payload", payload, length, static_cast<std::size_t>(size), out,
                         [&](void *encoded, void *in) {
                             return PRESSecurity_slot<EncodeFn>(s->security, PRES_SEC_TRANSFORM_OUTGOING_SERIALIZED_DATA)(
                                 local, encoded, in, 0, crypto, nullptr);
                         });
}

PRESSecurityPayloadResult PRESSecurity_decodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                     const MIGRtpsGuid &reader, const std::uint8_t *payload,
                                                     std::size_t length, std::vector<std::uint8_t> *out) {
    if (g_secureCount.load() == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    if (s->peers.find(prefixOf(writer)) == s->peers.end()) {
        // An unsecured writer this participant was allowed to meet.
        return s->security.attributes.allowUnauthenticated != 0 ? PRES_SECURITY_PAYLOAD_PLAIN
                                                                  : PRES_SECURITY_PAYLOAD_FAILED;
    }
    const PRESSecurityMatchedRemote *pair = matchedPair(s, reader, writer);
    if (authenticatedPeer(s, prefixOf(writer)) == nullptr || pair == nullptr || payload == nullptr ||
        length > MAX_PAYLOAD) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    // Never read before the writer's keys have come.
    if (!pair->keysReceived) {
        return PRES_SECURITY_PAYLOAD_NOT_YET;
    }
    void *const readerCrypto = endpointCrypto(s, reader);
    return transformInto("room for a restored payload", payload, length, length, out, [&](void *decoded, void *in) {
        return PRESSecurity_slot<DecodeFn>(s->security, PRES_SEC_TRANSFORM_INCOMING_SERIALIZED_DATA)(
            local, decoded, in, readerCrypto, pair->crypto, nullptr);
    });
}

bool PRESSecurity_isSecure(const PRESParticipant *local) {
    if (g_secureCount.load() == 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    return findLocked(local) != nullptr;
}

bool PRESSecurity_protectsMessages(const PRESParticipant *local) {
    if (g_secureCount.load() == 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const Secured *s = findLocked(local);
    return s != nullptr && (s->security.attributes.mask & 0x1u) != 0;
}

PRESSecurityPayloadResult PRESSecurity_encodeMessage(PRESParticipant *local, const std::uint8_t *submessages,
                                                     std::size_t length, std::vector<std::uint8_t> *out) {
    if (g_secureCount.load() == 0 || submessages == nullptr || length == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr || (s->security.attributes.mask & 0x1u) == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    if (length > MAX_PAYLOAD) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    return transformInto("room for a protected message", submessages, length, length + MESSAGE_OVERHEAD, out,
                         [&](void *encoded, void *in) {
                             return PRESSecurity_slot<EncodeMessageFn>(s->security,
                                                                       PRES_SEC_TRANSFORM_OUTGOING_RTPS_MESSAGE)(
                                 local, encoded, in, 0, s->security.cryptoHandle, nullptr, DDS_BOOLEAN_FALSE, nullptr);
                         });
}

PRESSecurityPayloadResult PRESSecurity_decodeMessage(PRESParticipant *local, const MIGRtpsGuidPrefix &source,
                                                     const std::uint8_t *body, std::size_t length,
                                                     std::vector<std::uint8_t> *out) {
    if (g_secureCount.load() == 0) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    PeerState *peer = s != nullptr ? authenticatedPeer(s, source) : nullptr;
    // Before the peer's keys have come nothing it protected can be read:
    // the datagram is dropped, and the peer's reliable writers repair it,
    // while the peer stays (it waits for the acknowledgments) until its
    // keys have been repaired too.
    if (peer == nullptr || !peer->keysReceived || body == nullptr || length == 0 || length > MAX_PAYLOAD) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    return transformInto("room for a restored message", body, length, length, out, [&](void *decoded, void *in) {
        return PRESSecurity_slot<DecodeFn>(s->security, PRES_SEC_TRANSFORM_INCOMING_RTPS_MESSAGE)(
            local, decoded, in, s->security.cryptoHandle, peer->crypto, nullptr);
    });
}

// ---- Single submessages between processes ------------------------------------------------

namespace {

using GetEndpointAttributesFn = bool (*)(PRESParticipant *, PRESEndpointSecurityAttributes *, const DDS_UnsignedLong *,
                                         void *, const char *, const PRESSequenceString *, DDS_UnsignedLong,
                                         REDAWorker *);
using ReturnEndpointAttributesFn = bool (*)(PRESParticipant *, PRESEndpointSecurityAttributes *, DDS_Long,
                                            REDAWorker *);
using EncodeSubmessageFn = DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, void *,
                                           REDAWorker *);
using PreprocessFn = DDS_Boolean (*)(PRESParticipant *, DDS_UnsignedLong *, void *, void *, void *, void *, void *,
                                     REDAWorker *);

// The endpoint attribute that asks for protected submessages.
constexpr std::uint32_t SUBMESSAGE_PROTECTED = 0x8u;
// The submessage categories: the plug-ins' as the SEC_PREFIX carries them,
// and the core's as the preprocessing gives them back.
constexpr DDS_UnsignedLong PLUGIN_WRITER_SUBMESSAGE = 2;
constexpr DDS_UnsignedLong PLUGIN_READER_SUBMESSAGE = 3;
constexpr DDS_UnsignedLong CORE_WRITER_SUBMESSAGE = 2;
constexpr DDS_UnsignedLong CORE_READER_SUBMESSAGE = 1;
// Room for what a transformation adds to one submessage.
constexpr std::size_t SUBMESSAGE_OVERHEAD = 256;
// SEC_PREFIX: the category and the sending endpoint's entity id.
constexpr std::size_t SEC_PREFIX_LENGTH = 8;

}  // namespace

bool PRESSecurityImpl_appendSubmessage(std::vector<std::uint8_t> *out, std::uint8_t id, const std::uint8_t *body,
                                       std::size_t length) {
    MIGRtpsSubmessage s{};
    s.id = id;
    s.flags = MIG_RTPS_FLAG_E;
    s.u.opaque.body = body;
    s.u.opaque.length = length;
    const std::size_t at = out->size();
    out->resize(at + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH + ((length + 3) & ~static_cast<std::size_t>(3)));
    std::size_t written = 0;
    if (MIGRtpsSubmessage_encode(s, out->data() + at, out->size() - at, &written) != MIG_RTPS_BUILD_OK) {
        out->resize(at);
        return false;
    }
    out->resize(at + written);
    return true;
}

namespace {

// The local endpoint's record: its attributes asked of the access control
// and its crypto registered the first time (topicName NULL: only a record
// made before). NULL when unknown or out of memory.
PRESSecurityLocalEndpoint *localEndpoint(Secured *s, const MIGRtpsGuid &endpoint, const char *topicName) {
    if (auto known = s->endpoints.find(endpoint.objectId); known != s->endpoints.end()) {
        return &known->second;
    }
    if (topicName == nullptr) {
        return nullptr;
    }
    PRESSecurityLocalEndpoint *e = nullptr;
    try {
        e = &s->endpoints[endpoint.objectId];
    } catch (const std::bad_alloc &) {
        // Asked again with the next announcement.
        return nullptr;
    }
    const PRESParticipantSecurityAttributes &p = s->security.attributes;
    const DDS_UnsignedLong algorithms[4] = {p.symmetricCipher[0], p.symmetricCipher[1], p.messageAuth[0],
                                            p.messageAuth[1]};
    PRESEndpointSecurityAttributes attributes{};
    attributes.rosFlags = p.rosFlags;
    const bool reader = MIGRtpsEntityId_isReader(endpoint.objectId);
    if (PRESSecurity_slot<GetEndpointAttributesFn>(s->security, PRES_SEC_GET_ENDPOINT_ATTRIBUTES)(
            s->participant, &attributes, algorithms, s->security.permissionsHandle, topicName, nullptr,
            endpoint.objectId, nullptr)) {
        e->submessageProtected = (attributes.mask & SUBMESSAGE_PROTECTED) != 0;
        // A failed registration is logged by the forwarder; the endpoint
        // then matches no remote endpoint of another process.
        DDS_UnsignedLongLong assigned = 0;
        e->crypto = PRESSecurity_slot<RegisterLocalEndpointFn>(
            s->security, reader ? PRES_SEC_REGISTER_LOCAL_DATAREADER : PRES_SEC_REGISTER_LOCAL_DATAWRITER)(
            s->participant, &assigned, s->security.cryptoHandle, nullptr, &attributes, &endpoint, nullptr);
        PRESSecurity_slot<ReturnEndpointAttributesFn>(s->security, PRES_SEC_RETURN_ENDPOINT_ATTRIBUTES)(
            s->participant, &attributes, reader ? 1 : 0, nullptr);
    }
    return e;
}

}  // namespace

bool PRESSecurity_protectsSubmessages(PRESParticipant *local, const MIGRtpsGuid &endpoint, const char *topicName) {
    if (g_secureCount.load() == 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    const PRESSecurityLocalEndpoint *e = s != nullptr ? localEndpoint(s, endpoint, topicName) : nullptr;
    return e != nullptr && e->submessageProtected;
}

void PRESSecurity_setRemoteProtection(PRESParticipant *local, const MIGRtpsGuid &remote, bool protects) {
    if (g_secureCount.load() == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return;
    }
    if (!protects) {
        s->protectedRemotes.erase(remote);
        return;
    }
    try {
        s->protectedRemotes.insert(remote);
    } catch (const std::bad_alloc &) {
        logFailure("room for the protection of a remote endpoint");
    }
}

bool PRESSecurity_isDowngraded(PRESParticipant *local, const MIGRtpsGuid &remote) {
    if (g_secureCount.load() == 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr || s->protectedRemotes.count(remote) == 0) {
        return false;
    }
    const std::uint64_t n = ++s->downgrades;
    if ((n & (n - 1)) == 0) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_WARN, PAYLOAD_METHOD, OVX_LOG_ANY_FAILURE_s,
                             "plain submessage of an endpoint that protects its submessages: dropped");
    }
    return true;
}

PRESSecurityPayloadResult PRESSecurity_encodeSubmessage(PRESParticipant *local, const MIGRtpsGuid &endpoint,
                                                        const std::uint8_t *submessage, std::size_t length,
                                                        std::vector<std::uint8_t> *out) {
    if (g_secureCount.load() == 0 || submessage == nullptr || length == 0) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return PRES_SECURITY_PAYLOAD_PLAIN;
    }
    void *const crypto = endpointCrypto(s, endpoint);
    if (length > 0xffffu || crypto == nullptr) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    const bool fromWriter = MIGRtpsEntityId_isWriter(endpoint.objectId);
    std::vector<std::uint8_t> body;
    const PRESSecurityPayloadResult r = transformInto(
        "room for a protected submessage", submessage, length, length + SUBMESSAGE_OVERHEAD, &body,
        [&](void *encoded, void *in) {
            return PRESSecurity_slot<EncodeSubmessageFn>(s->security,
                                                         fromWriter ? PRES_SEC_TRANSFORM_OUTGOING_DATAWRITER_SUBMESSAGE
                                                                    : PRES_SEC_TRANSFORM_OUTGOING_DATAREADER_SUBMESSAGE)(
                local, encoded, in, 0, crypto, nullptr, nullptr);
        });
    if (r != PRES_SECURITY_PAYLOAD_TRANSFORMED) {
        return r;
    }
    try {
        // The prefix names the category, so that the receiver knows which
        // transformation undoes the body, and the endpoint, so that it
        // knows whose keys (both big-endian).
        const DDS_UnsignedLong category = fromWriter ? PLUGIN_WRITER_SUBMESSAGE : PLUGIN_READER_SUBMESSAGE;
        std::uint8_t prefix[SEC_PREFIX_LENGTH];
        std::size_t at = 0;
        for (const DDS_UnsignedLong word : {category, static_cast<DDS_UnsignedLong>(endpoint.objectId)}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                prefix[at++] = static_cast<std::uint8_t>(word >> shift);
            }
        }
        // The postfix is not empty: a length of 0 would stretch it to the
        // datagram's end, over the submessages that follow.
        const std::uint8_t postfix[4] = {};
        out->clear();
        if (!PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SEC_PREFIX, prefix, sizeof prefix) ||
            !PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SEC_BODY, body.data(), body.size()) ||
            !PRESSecurityImpl_appendSubmessage(out, MIG_RTPS_SEC_POSTFIX, postfix, sizeof postfix)) {
            return PRES_SECURITY_PAYLOAD_FAILED;
        }
    } catch (const std::bad_alloc &) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    return PRES_SECURITY_PAYLOAD_TRANSFORMED;
}

PRESSecurityPayloadResult PRESSecurity_decodeSubmessage(PRESParticipant *local, const MIGRtpsGuidPrefix &source,
                                                        const std::uint8_t *prefix, std::size_t prefixLength,
                                                        const std::uint8_t *body, std::size_t bodyLength,
                                                        std::vector<std::uint8_t> *out) {
    if (g_secureCount.load() == 0 || prefix == nullptr || prefixLength != SEC_PREFIX_LENGTH || body == nullptr ||
        bodyLength == 0 || bodyLength > MAX_PAYLOAD) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = findLocked(local);
    PeerState *peer = s != nullptr ? authenticatedPeer(s, source) : nullptr;
    if (peer == nullptr) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    DDS_UnsignedLong announced = 0;
    DDS_UnsignedLong sender = 0;
    for (int i = 0; i < 4; ++i) {
        announced = announced << 8 | prefix[i];
        sender = sender << 8 | prefix[4 + i];
    }
    // The keys of the sending endpoint, as a local endpoint matched with it
    // holds them once its tokens came.
    const MIGRtpsGuid remote = MIGRtpsGuid_make(source, sender);
    void *localCrypto = nullptr;
    const PRESSecurityMatchedRemote *pair = nullptr;
    for (auto &[id, e] : s->endpoints) {
        for (const PRESSecurityMatchedRemote &r : e.remotes) {
            if (r.keysReceived && sameGuid(r.guid, remote)) {
                localCrypto = e.crypto;
                pair = &r;
            }
        }
    }
    if (pair == nullptr) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    SecurityBuffer prefixBuffer{static_cast<DDS_Long>(prefixLength), const_cast<DDS_Octet *>(prefix)};
    DDS_UnsignedLong category = 0;
    if (!PRESSecurity_slot<PreprocessFn>(s->security, PRES_SEC_PREPROCESS_INTERCEPTOR_SUBMSG)(
            local, &category, &announced, &prefixBuffer, s->security.cryptoHandle, peer->crypto, nullptr, nullptr) ||
        (category != CORE_WRITER_SUBMESSAGE && category != CORE_READER_SUBMESSAGE)) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    const PRESSecurityForwarderSlot slot = category == CORE_WRITER_SUBMESSAGE
                                               ? PRES_SEC_TRANSFORM_INCOMING_DATAWRITER_SUBMESSAGE
                                               : PRES_SEC_TRANSFORM_INCOMING_DATAREADER_SUBMESSAGE;
    const PRESSecurityPayloadResult r =
        transformInto("room for a restored submessage", body, bodyLength, bodyLength, out, [&](void *decoded, void *in) {
            return PRESSecurity_slot<DecodeFn>(s->security, slot)(local, decoded, in, localCrypto, pair->crypto,
                                                                  nullptr);
        });
    if (r != PRES_SECURITY_PAYLOAD_TRANSFORMED) {
        return r;
    }
    // A writer's category holds what the writer the prefix names sends, a
    // reader's what the reader sends: anything else was forged.
    std::vector<std::uint8_t> whole(MIG_RTPS_HEADER_LENGTH, 0);
    whole.insert(whole.end(), out->begin(), out->end());
    MIGRtpsSubmessageIterator it(whole.data(), whole.size());
    MIGRtpsSubmessage sub;
    const bool writerSide = category == CORE_WRITER_SUBMESSAGE;
    if (!it.hasNext() || it.next(&sub).status != MIG_RTPS_DECODE_OK ||
        !MIGRtpsSubmessage_isEntitySubmessage(sub.id) || MIGRtpsSubmessage_isToReader(sub.id) != writerSide ||
        (writerSide ? sub.u.entity.writerId : sub.u.entity.readerId) != sender ||
        MIGRtpsEntityId_isWriter(sender) != writerSide) {
        return PRES_SECURITY_PAYLOAD_FAILED;
    }
    return r;
}
