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

#include "core/pres/Participant.h"

namespace {

bool operator<(const MIGRtpsGuidPrefix &a, const MIGRtpsGuidPrefix &b) {
    return std::tie(a.hostId, a.appId, a.instanceId) < std::tie(b.hostId, b.appId, b.instanceId);
}

MIGRtpsGuidPrefix prefixOf(const MIGRtpsGuid &g) { return MIGRtpsGuidPrefix{g.hostId, g.appId, g.instanceId}; }

// What one participant holds for one peer.
struct PeerState {
    void *identity = nullptr;
    void *handshake = nullptr;
    void *requestMessage = nullptr;
    void *permissions = nullptr;
    void *sharedSecret = nullptr;
    void *crypto = nullptr;
    bool authenticated = false;
    bool failed = false;
};

struct Secured {
    PRESParticipant *participant = nullptr;
    PRESParticipantSecurity security{};
    const void *identityToken = nullptr;
    const void *permissionsToken = nullptr;
    MIGRtpsGuidPrefix prefix{};
    DDS_Long domainId = 0;
    PRESSecurityChannel *channel = nullptr;  // set while enabled
    std::map<MIGRtpsGuidPrefix, PeerState, bool (*)(const MIGRtpsGuidPrefix &, const MIGRtpsGuidPrefix &)> peers{
        [](const MIGRtpsGuidPrefix &a, const MIGRtpsGuidPrefix &b) { return a < b; }};
};

// Recursive: the forwarders that run under it read the records again.
std::recursive_mutex &registryMutex() {
    static std::recursive_mutex m;
    return m;
}
std::vector<Secured *> &registry() {
    static std::vector<Secured *> r;
    return r;
}

Secured *findLocked(const PRESParticipant *p) {
    for (Secured *s : registry()) {
        if (s->participant == p) {
            return s;
        }
    }
    return nullptr;
}

Secured *findLocked(const MIGRtpsGuidPrefix &prefix) {
    for (Secured *s : registry()) {
        if (s->prefix == prefix) {
            return s;
        }
    }
    return nullptr;
}

// How many participants are secure: matching without any asks nothing.
std::atomic<int> g_secureCount{0};

std::atomic<void (*)(void *, const void *, int)> g_observer{nullptr};
std::atomic<void *> g_observerData{nullptr};

}  // namespace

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
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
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
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    const Secured *s = findLocked(self);
    if (s == nullptr) {
        return false;
    }
    *out = s->security;
    return true;
}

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
    return c;
}

namespace {

// One handshake message on its way from one participant to another.
struct InFlight {
    Secured *from;
    Secured *to;
    void *message;
};

void *takeMessage(Secured *s, int kind, REDAWorker *worker) {
    PRESSecurityChannel *c = s->channel;
    return c->plugin.getSample(kind, const_cast<void *>(c->sampleRecord), nullptr, worker);
}

void giveBack(Secured *s, int kind, void *message, REDAWorker *worker) {
    if (message != nullptr) {
        PRESSecurityChannel *c = s->channel;
        c->plugin.returnSample(kind, const_cast<void *>(c->sampleRecord), message, true, worker);
    }
}

void carried(Secured *from, const void *message, int kind) {
    from->channel->messages.fetch_add(1);
    if (auto observer = g_observer.load(); observer != nullptr) {
        observer(g_observerData.load(), message, kind);
    }
}

bool isOk(int result) { return result == 0 || result == 5; }

// The peer is authenticated: the permissions, the shared secret and the
// crypto registration, then the participant crypto tokens to the peer.
void finishAuthentication(Secured *self, Secured *peer, REDAWorker *worker) {
    PeerState &state = self->peers[peer->prefix];
    void *cryptoTokens = nullptr;
    auto fn = PRESSecurity_slot<PRESSecGetAuthenticatedFn>(self->security, PRES_SEC_GET_AUTHENTICATED_STATE);
    const bool ok = fn(self->participant, &state.permissions, &state.sharedSecret, &state.crypto, &cryptoTokens,
                       state.handshake, state.identity, self->security.identityHandle, nullptr, nullptr,
                       self->security.cryptoHandle, &self->security.attributes, peer->permissionsToken, &peer->prefix,
                       worker);
    state.authenticated = ok;
    state.failed = !ok;
    if (cryptoTokens != nullptr) {
        carried(self, cryptoTokens, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS);
        PeerState &back = peer->peers[self->prefix];
        auto set = PRESSecurity_slot<PRESSecSetRemoteInterceptorStateFn>(
            peer->security, PRES_SEC_SET_REMOTE_PARTICIPANT_INTERCEPTOR_STATE);
        set(peer->participant, peer->security.cryptoHandle, back.crypto, cryptoTokens, worker);
        giveBack(self, PRES_SEC_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, cryptoTokens, worker);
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
            giveBack(from, PRES_SEC_MESSAGE_HANDSHAKE, m.message, worker);
            continue;
        }
        carried(from, m.message, PRES_SEC_MESSAGE_HANDSHAKE);
        PeerState &state = to->peers[from->prefix];
        void *out = takeMessage(to, PRES_SEC_MESSAGE_HANDSHAKE, worker);
        int result = 1;
        if (out != nullptr && state.identity != nullptr) {
            if (state.handshake == nullptr) {
                auto reply =
                    PRESSecurity_slot<PRESSecBeginHandshakeReplyFn>(to->security, PRES_SEC_BEGIN_HANDSHAKE_REPLY);
                result = reply(to->participant, &state.handshake, out, m.message, state.identity,
                               to->security.identityHandle, &from->prefix, nullptr, worker);
            } else {
                auto process = PRESSecurity_slot<PRESSecProcessHandshakeFn>(to->security, PRES_SEC_PROCESS_HANDSHAKE);
                result = process(to->participant, out, m.message, state.handshake, &from->prefix, worker);
            }
        }
        giveBack(from, PRES_SEC_MESSAGE_HANDSHAKE, m.message, worker);
        if (result == 4 || result == 5) {  // a message for the peer
            queue.push_back(InFlight{to, from, out});
            out = nullptr;
        }
        giveBack(to, PRES_SEC_MESSAGE_HANDSHAKE, out, worker);
        if (isOk(result)) {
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
    void *handshakeOut = takeMessage(self, PRES_SEC_MESSAGE_HANDSHAKE, worker);
    if (handshakeOut == nullptr) {
        state.failed = true;
        return;
    }
    auto fn = PRESSecurity_slot<PRESSecGetPreAuthenticatedFn>(self->security, PRES_SEC_GET_PRE_AUTHENTICATED_STATE);
    const int result = fn(self->participant, &state.identity, &state.handshake, &state.requestMessage, handshakeOut,
                          nullptr, self->security.identityHandle, peer->identityToken, &peer->prefix, nullptr, nullptr,
                          worker);
    // The authorization request is for peers on the wire; within the
    // process the identity tokens are known already.
    giveBack(self, 6, state.requestMessage, worker);
    state.requestMessage = nullptr;
    if (result == 4 && state.handshake != nullptr) {
        queue.push_back(InFlight{self, peer, handshakeOut});
        return;
    }
    giveBack(self, PRES_SEC_MESSAGE_HANDSHAKE, handshakeOut, worker);
    if (isOk(result)) {
        finishAuthentication(self, peer, worker);
    } else if (result != 4) {
        state.failed = true;
    }
}

template <typename F>
void returnHandle(Secured *s, PRESSecurityForwarderSlot slot, void *&handle, REDAWorker *worker) {
    if (handle != nullptr) {
        PRESSecurity_slot<F>(s->security, slot)(s->participant, handle, worker);
        handle = nullptr;
    }
}

// Gives back what s held for one peer.
void forgetPeer(Secured *s, PeerState &state, REDAWorker *worker) {
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_UNREGISTER_PARTICIPANT, state.crypto, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_SHARED_SECRET_HANDLE, state.sharedSecret, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_PERMISSIONS_HANDLE, state.permissions, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_HANDSHAKE_HANDLE, state.handshake, worker);
    returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_IDENTITY_HANDLE, state.identity, worker);
    state.authenticated = false;
}

}  // namespace

bool PRESSecurityChannel_enable(PRESSecurityChannel *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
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
        // Each side validates the other's identity; the plug-ins tell which
        // one begins the handshake.
        beginWith(me, peer, queue, worker);
        beginWith(peer, me, queue, worker);
        deliver(queue, worker);
    }
    return true;
}

void PRESSecurityChannel_delete(PRESSecurityChannel *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(registryMutex());
        Secured *me = findLocked(self->participant);
        if (me != nullptr && me->channel == self) {
            for (Secured *peer : registry()) {
                if (peer == me) {
                    continue;
                }
                auto it = peer->peers.find(me->prefix);
                if (it != peer->peers.end()) {
                    forgetPeer(peer, it->second, worker);
                    peer->peers.erase(it);
                }
            }
            for (auto &[prefix, state] : me->peers) {
                forgetPeer(me, state, worker);
            }
            me->peers.clear();
            me->channel = nullptr;
        }
    }
    delete self;
}

bool PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(const MIGRtpsGuidPrefix &local,
                                                              const MIGRtpsGuidPrefix &remote) {
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return false;
    }
    auto it = s->peers.find(remote);
    return it != s->peers.end() && it->second.authenticated;
}

bool PRESSecurity_allowMatch(const MIGRtpsGuid &writer, const MIGRtpsGuid &reader, const char *topicName,
                             const char *typeName) {
    const MIGRtpsGuidPrefix w = prefixOf(writer);
    const MIGRtpsGuidPrefix r = prefixOf(reader);
    if (w == r || g_secureCount.load() == 0) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    Secured *ws = findLocked(w);
    Secured *rs = findLocked(r);
    if (ws == nullptr && rs == nullptr) {
        return true;
    }
    if (ws == nullptr || rs == nullptr) {
        // A secure participant meets an unsecured one only when it allows
        // unauthenticated participants.
        const Secured *secure = ws != nullptr ? ws : rs;
        return secure->security.attributes.allowUnauthenticated != 0;
    }
    auto wp = ws->peers.find(r);
    auto rp = rs->peers.find(w);
    if (wp == ws->peers.end() || rp == rs->peers.end() || !wp->second.authenticated || !rp->second.authenticated) {
        return false;
    }
    // Each side's access control judges the other side's endpoint.
    const PRESSecurityRemoteEndpoint remoteWriter{writer, topicName, typeName, nullptr};
    const PRESSecurityRemoteEndpoint remoteReader{reader, topicName, typeName, nullptr};
    auto checkWriter = PRESSecurity_slot<PRESSecCheckRemoteEndpointFn>(rs->security, PRES_SEC_CHECK_REMOTE_DATAWRITER);
    auto checkReader = PRESSecurity_slot<PRESSecCheckRemoteEndpointFn>(ws->security, PRES_SEC_CHECK_REMOTE_DATAREADER);
    return checkWriter(rs->participant, rp->second.permissions, &remoteWriter, nullptr) &&
           checkReader(ws->participant, wp->second.permissions, &remoteReader, nullptr);
}

void *PRESSecurity_getPeerCryptoHandle(const PRESParticipant *local, const MIGRtpsGuidPrefix &remote) {
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    Secured *s = findLocked(local);
    if (s == nullptr) {
        return nullptr;
    }
    auto it = s->peers.find(remote);
    return it != s->peers.end() ? it->second.crypto : nullptr;
}
