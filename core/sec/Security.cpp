// Participant security records, the secure channel and the authentication
// of the participants of this process with one another. What the records
// do for endpoints and for the data between processes lives in
// SecurityEndpoints.cpp and SecurityProtection.cpp.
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
#include "core/osapi/Assert.h"
#include "core/sec/SecurityImpl.h"

using namespace pressecurity;

namespace {

// The secure participants of this process, in the order they were made
// secure (the order in which they meet one another), found by participant
// and by GUID prefix. Process-wide: the participants of this process
// authenticate one another through it, and the wire tells a peer of this
// process by its prefix. Guarded by PRESSecurityImpl_mutex().
struct Registry {
    // The pointers are borrowed from PRESParticipant_setSecurity, which makes and deletes the
    // records. A record therefore has to leave all three containers, by way of unfileRecord,
    // before it is deleted.
    std::vector<Secured *> ordered;
    std::map<const PRESParticipant *, Secured *> byParticipant;
    // The map's comparator is a plain function pointer, so it has to be given here. A
    // default-constructed map would hold a null one and call it at the first comparison.
    std::map<MIGRtpsGuidPrefix, Secured *, bool (*)(const MIGRtpsGuidPrefix &, const MIGRtpsGuidPrefix &)> byPrefix{
        PRESSecurityImpl_less};
};

Registry &registry() {
    static auto *r = new Registry;  // never destroyed: threads may outlive static teardown
    return *r;
}

// Files a new record (false, with nothing filed: out of memory).
bool fileRecord(Registry &r, Secured *s) {
    // Any of the three insertions may throw, so the handler undoes them all. Erasing what was not
    // yet inserted does nothing, and the caller files a participant only when it has no record, so
    // no older byParticipant entry is lost.
    try {
        r.ordered.push_back(s);
        r.byParticipant.emplace(s->participant, s);
        r.byPrefix.emplace(s->prefix, s);
    } catch (const std::bad_alloc &) {
        std::erase(r.ordered, s);
        r.byParticipant.erase(s->participant);
        auto it = r.byPrefix.find(s->prefix);
        // emplace leaves an existing entry alone. If another record already held this prefix, the
        // entry found is that one's and must stay, hence the comparison with s. unfileRecord
        // checks the same for the same reason.
        if (it != r.byPrefix.end() && it->second == s) {
            r.byPrefix.erase(it);
        }
        return false;
    }
    return true;
}

void unfileRecord(Registry &r, Secured *s) {
    std::erase(r.ordered, s);
    r.byParticipant.erase(s->participant);
    auto it = r.byPrefix.find(s->prefix);
    if (it != r.byPrefix.end() && it->second == s) {
        r.byPrefix.erase(it);
    }
}

// How many participants are secure: matching without any asks nothing.
// Process-wide like the records it counts.
std::atomic<int> g_secureCount{0};

// The one observer of the channels' messages (diagnostics watch every
// participant of the process at once).
std::atomic<void (*)(void *, const void *, int)> g_observer{nullptr};
std::atomic<void *> g_observerData{nullptr};

// The channels' token conversion: one sample plug-in serves every
// participant, so the first channel's is every channel's.
std::atomic<bool (*)(const void *, DISCWireToken *)> g_tokenToWire{nullptr};

// Hands the layers below this module's tables (defined with the answers).
void registerHooks();

}  // namespace

// Reads the count without the mutex, which keeps the question cheap for processes with no secure
// participant. The count changes under the mutex, after a record is filed or unfiled.
bool PRESSecurityImpl_anySecure() { return g_secureCount.load() != 0; }

// The mutex is recursive because functions that hold it call others of this module that take it
// again, and a plug-in called under it may come back on the same thread.
std::recursive_mutex &PRESSecurityImpl_mutex() {
    static auto *m = new std::recursive_mutex;  // never destroyed: threads may outlive static teardown
    return *m;
}

// Takes no lock itself. The caller holds the mutex for the lookup and for as long as it uses the
// record, since PRESParticipant_setSecurity may delete it. Null for a participant that is not
// secure.
PRESSecured *PRESSecurityImpl_find(const PRESParticipant *p) {
    const auto &byParticipant = registry().byParticipant;
    auto it = byParticipant.find(p);
    return it != byParticipant.end() ? it->second : nullptr;
}

PRESSecured *PRESSecurityImpl_find(const MIGRtpsGuidPrefix &prefix) {
    const auto &byPrefix = registry().byPrefix;
    auto it = byPrefix.find(prefix);
    return it != byPrefix.end() ? it->second : nullptr;
}

// The plug-in table is a copy, so the caller's may go once PRESSecurityChannel_new returns. The
// participant and the sample record are kept as pointers and must outlive the channel. A new
// channel takes no part in authentication until PRESSecurityChannel_enable puts it into the
// participant's record.
struct PRESSecurityChannel {
    PRESParticipant *participant;
    const void *sampleRecord;
    PRESSecurityChannelSamplePlugin plugin;
    REDAFastBufferPool *dataHolderPool;
    REDAFastBufferPool *messagePool;
    // Atomic because PRESSecurityChannel_getMessageCount reads it without the mutex. It counts
    // what this channel's participant sent, not what it received.
    std::atomic<std::uint64_t> messages{0};
};

// Null security removes the participant's record and succeeds even when there is none. Otherwise
// the record is made, or an existing one is updated in place and keeps its peers, its endpoints
// and its channel. False means a null participant or no memory, and then nothing is filed.
bool PRESParticipant_setSecurity(PRESParticipant *self, const PRESParticipantSecurity *security,
                                 const void *identityToken, const void *permissionsToken) {
    if (self == nullptr) {
        return false;
    }
    if (security != nullptr) {
        registerHooks();
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Registry &r = registry();
    Secured *found = PRESSecurityImpl_find(self);
    if (security == nullptr) {
        // No plug-in handle is given back here. PRESSecurityChannel_delete does that and finds
        // what to give back through this record, so the channel has to be deleted first.
        if (found != nullptr) {
            unfileRecord(r, found);
            delete found;
            OVX_ASSERT(g_secureCount.load() > 0);
            g_secureCount.fetch_sub(1);
        }
        return true;
    }
    if (found == nullptr) {
        found = new (std::nothrow) Secured;
        if (found == nullptr) {
            return false;
        }
        // A participant's GUID does not change: its prefix is its key for good.
        MIGRtpsGuid guid{};
        PRESParticipant_getGuid(self, &guid);
        found->participant = self;
        found->prefix = MIGRtpsGuid_prefix(guid);
        if (!fileRecord(r, found)) {
            delete found;
            return false;
        }
        // Counted only for a record just filed, so that a second call for the same participant
        // leaves the count at one and the single removal brings it back to zero.
        g_secureCount.fetch_add(1);
    }
    found->security = *security;
    // The token pointers are kept as given and read later, when another participant of this
    // process meets this one in beginWith and finishAuthentication. The tokens must live as long
    // as the record does.
    found->identityToken = identityToken;
    found->permissionsToken = permissionsToken;
    found->domainId = PRESParticipant_getDomainId(self);
    return true;
}

// Copies the settings out under the mutex, so the caller can use them after the lock is gone. On
// false *out is left untouched.
bool PRESParticipant_getSecurity(const PRESParticipant *self, PRESParticipantSecurity *out) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const Secured *s = PRESSecurityImpl_find(self);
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

// True from the moment the record is filed, which is before the channel is enabled and before any
// peer has been authenticated.
bool isAuthenticationEnabled(const PRESParticipant *p) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    return PRESSecurityImpl_find(p) != nullptr;
}

// Caller holds the mutex.
const PeerState *authenticatedPeerLocked(const Secured *s, const MIGRtpsGuid &remote) {
    if (s == nullptr) {
        return nullptr;
    }
    // Only the prefix of the GUID counts, so the GUID of any entity of the remote participant
    // finds its state. The pointer returned leads into the peers map and must not be used after
    // the mutex is released.
    const auto it = s->peers.find(MIGRtpsGuid_prefix(remote));
    return it != s->peers.end() && it->second.authenticated ? &it->second : nullptr;
}

bool isRemoteParticipantAuthenticated(const PRESParticipant *p, const MIGRtpsGuid *guid) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    return authenticatedPeerLocked(PRESSecurityImpl_find(p), *guid) != nullptr;
}

// A history depth of 0 answers false, and so does a participant without a record.
bool isKeyRegenerationEnabled(const PRESParticipant *p) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    const Secured *s = PRESSecurityImpl_find(p);
    return s != nullptr && s->security.keyRevisionMaxHistoryDepth > 0;
}

// A new local key revision: the authenticated peers of this process take
// its tokens, those on the wire are sent them over the volatile secure
// channel (after the tokens they had, which the channel delivers in order),
// then it becomes the one in use. A participant banished after this holds
// only keys that no longer protect anything.
bool triggerKeyRegeneration(PRESParticipant *p, REDAWorker *worker) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(p);
    if (s == nullptr || s->channel == nullptr) {
        return false;
    }
    DDS_UnsignedLong revision = 0;
    void *latest = nullptr;
    void *all = nullptr;
    auto create = PRESSecurity_slot<CreateKeyRevisionFn>(s->security, PRES_SEC_CREATE_LOCAL_KEY_REVISION);
    // On failure both messages are handed back. PRESSecurityImpl_giveBack ignores a null one, so
    // it does not matter how many of the two the plug-in had filled in.
    if (!create(p, &revision, &latest, &all, s->security.cryptoTokenOption, s->security.cryptoHandle, worker)) {
        PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, latest, true, worker);
        PRESSecurityImpl_giveBack(s, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS, all, true, worker);
        return false;
    }
    bool ok = true;
    // Revision 0 means there is nothing new to hand out: no peer is sent tokens, nothing is
    // activated, and the result stays true.
    if (revision > 0 && latest != nullptr) {
        for (auto &[prefix, state] : s->peers) {
            // For a peer on the wire the tokens are handed to the volatile channel and nothing
            // waits for their arrival, so ok says nothing about such peers.
            if (state.authenticated && state.wire != nullptr) {
                PRESSecurityImpl_sendKeyRevision(s, state, prefix, latest, worker);
                continue;
            }
            Secured *peer = state.authenticated && state.wire == nullptr ? PRESSecurityImpl_find(prefix) : nullptr;
            if (peer == nullptr) {
                continue;
            }
            // The tokens have to be filed under the handle the peer holds for this participant,
            // not the one held here for the peer. A peer with no such handle yet has nothing to
            // file them under and is passed over.
            const auto mine = peer->peers.find(s->prefix);
            if (mine == peer->peers.end() || mine->second.crypto == nullptr) {
                continue;
            }
            auto take = PRESSecurity_slot<PRESSecSetRemoteKeyRevisionFn>(peer->security,
                                                                         PRES_SEC_SET_REMOTE_KEY_REVISION_TOKENS);
            PRESSecurityImpl_carried(s, latest, PRES_SEC_MESSAGE_KEY_REVISION_TOKENS);
            // The call stands left of the && so that it is made for this peer even after an
            // earlier one refused. One refusal makes the final result false without keeping the
            // tokens from the others.
            ok = take(peer->participant, mine->second.crypto, latest, worker) && ok;
        }
    }
    if (revision > 0) {
        // Activation comes after the loop because a peer of this process must hold the new keys
        // before data protected with them reaches it. It runs even when a peer refused the tokens,
        // and the false result tells the caller.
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
    Secured *s = PRESSecurityImpl_find(p);
    // A null record yields a null peer, so the check below covers both and s can be used after it.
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

const PRESSecurityHooks kEndpointHooks{PRESSecurity_allowMatch, PRESSecurity_encodePayload, PRESSecurity_decodePayload};

// Passes the same static tables each time, so it makes no difference that
// PRESParticipant_setSecurity calls it for every participant and every update.
void registerHooks() {
    PRESParticipantSecurityQueries_register(&kQueries);
    PRESSecurityHooks_register(&kEndpointHooks);
    DISCSecureWireHooks_register(&kSecurityWireHooks);
}

}  // namespace

bool PRESParticipant_postIdentityStatusValidationEvent(PRESParticipant *self, REDAWorker *) {
    // Identity status tokens are not exchanged between participants of one
    // process: their status is the one their handshake established.
    return self != nullptr;
}

void PRESSecurityChannel_setMessageObserver(void (*observer)(void *, const void *, int), void *data) {
    // The data is stored before the function, so a thread that sees a newly set observer already
    // finds the data that goes with it.
    g_observerData.store(data);
    g_observer.store(observer);
}

std::uint64_t PRESSecurityChannel_getMessageCount(const PRESSecurityChannel *self) {
    return self != nullptr ? self->messages.load() : 0;
}

PRESSecurityChannel *PRESSecurityChannel_new(PRESParticipant *participant, const void *sampleRecord,
                                             const PRESSecurityChannelSamplePlugin *plugin, REDAWorker *,
                                             REDAFastBufferPool *dataHolderPool, REDAFastBufferPool *messagePool) {
    // Taking and returning samples are required, since PRESSecurityImpl_takeMessage and
    // PRESSecurityImpl_giveBack call them unchecked. The converter tokenToWire and returnToken may
    // be missing and are tested where they are used.
    if (participant == nullptr || plugin == nullptr || plugin->getSample == nullptr ||
        plugin->returnSample == nullptr) {
        return nullptr;
    }
    auto *c = new (std::nothrow) PRESSecurityChannel{participant, sampleRecord, *plugin, dataHolderPool, messagePool};
    if (c != nullptr && plugin->tokenToWire != nullptr) {
        g_tokenToWire.store(plugin->tokenToWire);
    }
    return c;
}

bool (*PRESSecurityImpl_tokenToWire())(const void *, DISCWireToken *) { return g_tokenToWire.load(); }

// The record must have a channel, which is not checked here. The result may be null, and whoever
// takes a message gives it back with PRESSecurityImpl_giveBack and the same kind.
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
    // The observer is loaded once into a local, so that clearing it from another thread between
    // the test and the call cannot lead to a call through null. The sender must have a channel,
    // because its counter is raised first.
    if (auto observer = g_observer.load(); observer != nullptr) {
        observer(g_observerData.load(), message, kind);
    }
}

int PRESSecurityImpl_begin(PRESSecured *self, PRESSecurityPeerState &state, const void *identityToken,
                           const MIGRtpsGuidPrefix &peer, void **request, REDAWorker *worker) {
    *request = nullptr;
    // The message is taken before it is known whether this side begins, because the plug-in writes
    // the request into it during the same call. If no request comes of it, it goes back below.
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
    // Result 4 with a handshake handle means this side begins, and the caller now owns *request.
    // Result 4 without a handle leaves *request null: the peer is the one to begin, and this state
    // waits for its message.
    if (result == 4 && state.handshake != nullptr) {
        *request = handshakeOut;
        return result;
    }
    PRESSecurityImpl_giveBack(self, PRES_SEC_MESSAGE_HANDSHAKE, handshakeOut, true, worker);
    return result;
}

// Takes one handshake message from the peer and may produce an answer, which the caller then owns
// and must give back. The caller also gives back the incoming message. Without an identity from
// PRESSecurityImpl_begin, or without room for an answer, the plug-in is not asked and the result
// is 1.
int PRESSecurityImpl_receive(PRESSecured *self, PRESSecurityPeerState &state, void *message,
                             const MIGRtpsGuidPrefix &peer, void **reply, REDAWorker *worker) {
    *reply = nullptr;
    void *out = PRESSecurityImpl_takeMessage(self, PRES_SEC_MESSAGE_HANDSHAKE, worker);
    int result = 1;
    if (out != nullptr && state.identity != nullptr) {
        // The handle tells the role. A side that sent no request has none, so the first message it
        // gets is the request and the reply call creates the handle. Later messages, and the
        // replies an initiator receives, go on with the existing handle.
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
    // Turns a completed handshake into the permissions, shared secret and crypto handles kept in
    // the state, and sets authenticated and failed as opposites. The crypto tokens are made for
    // the peer. The caller passes them on and gives them back.
    auto fn = PRESSecurity_slot<PRESSecGetAuthenticatedFn>(self->security, PRES_SEC_GET_AUTHENTICATED_STATE);
    const bool ok = fn(self->participant, &state.permissions, &state.sharedSecret, &state.crypto, cryptoTokens,
                       state.handshake, state.identity, self->security.identityHandle, nullptr, nullptr,
                       self->security.cryptoHandle, &self->security.attributes, permissionsToken, &peer, worker);
    state.authenticated = ok;
    state.failed = !ok;
    return ok;
}

namespace {

// The handles of the matched remote endpoints of one peer (all peers for
// NULL).
void forgetMatchedRemotes(Secured *s, const MIGRtpsGuidPrefix *peer, REDAWorker *worker) {
    // With no peer given the test holds for any GUID, which is how forgetLocalEndpoints drops the
    // remotes of all peers at once. Otherwise the prefix decides, so all endpoints of that one
    // participant match.
    auto names = [&](const MIGRtpsGuid &g) { return peer == nullptr || MIGRtpsGuid_prefix(g) == *peer; };
    std::erase_if(s->earlyEndpointTokens, [&](const DISCWireGenericMessage &m) { return names(m.sourceEndpoint); });
    std::erase_if(s->protectedRemotes, names);
    for (auto &entry : s->endpoints) {
        PRESSecurityImpl_forgetRemotesWhere(s, entry.second, names, worker);
    }
}

}  // namespace

void PRESSecurityImpl_preunregister(PRESSecured *s, MIGRtpsEntityId id, void *crypto, REDAWorker *worker) {
    // Announces that an endpoint is about to go, while its handle is still valid. Plug-ins without
    // this step say so in hasPreunregister, and their slot is not called. The handle itself is
    // returned later by the unregister call.
    if (crypto != nullptr && s->security.attributes.hasPreunregister != 0) {
        PRESSecurity_slot<PRESSecReturnHandleFn>(s->security, MIGRtpsEntityId_isReader(id)
                                                                  ? PRES_SEC_PREUNREGISTER_DATAREADER
                                                                  : PRES_SEC_PREUNREGISTER_DATAWRITER)(s->participant,
                                                                                                       crypto, worker);
    }
}

namespace {

// Every local endpoint's handles, the matched remote ones first.
void forgetLocalEndpoints(Secured *s, REDAWorker *worker) {
    // Goes through the endpoints in separate passes: all are announced as leaving, then the
    // matched remote handles go, then the local handles themselves. The map is cleared last
    // because each pass reads its handles.
    for (auto &[id, endpoint] : s->endpoints) {
        PRESSecurityImpl_preunregister(s, id, endpoint.crypto, worker);
    }
    forgetMatchedRemotes(s, nullptr, worker);
    for (auto &[id, endpoint] : s->endpoints) {
        PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRESSecurityImpl_unregisterSlot(id), endpoint.crypto,
                                                             worker);
    }
    s->endpoints.clear();
}

// One handshake message on its way from one participant to another.
struct InFlight {
    // The message was taken from the sender's channel and is given back to that channel, also when
    // it is never delivered.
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
        // Between participants of one process the tokens are put straight into the peer's plug-in
        // instead of travelling as a message. keysReceived is set on the peer's side, since it is
        // the peer that now holds keys, and only if its plug-in accepted them.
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
        // Messages 1 to 16 are delivered. If the 16th is still answered, that answer is the 17th
        // taken from the queue: it goes back to its sender undelivered, nothing new is queued, and
        // the loop ends.
        if (++delivered > kMaxMessages) {
            PRESSecurityImpl_giveBack(from, PRES_SEC_MESSAGE_HANDSHAKE, m.message, true, worker);
            continue;
        }
        PRESSecurityImpl_carried(from, m.message, PRES_SEC_MESSAGE_HANDSHAKE);
        PeerState &state = to->peers[from->prefix];
        void *reply = nullptr;
        const int result = PRESSecurityImpl_receive(to, state, m.message, from->prefix, &reply, worker);
        PRESSecurityImpl_giveBack(from, PRES_SEC_MESSAGE_HANDSHAKE, m.message, true, worker);
        // A reply is queued before the result is looked at, because the side that completes the
        // handshake may still owe the peer its last message.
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
    // The first meeting creates the state here. deliver depends on this having run for both sides,
    // because PRESSecurityImpl_receive needs the identity that it fills in.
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
        // The state is recognised by its address, because the caller passes no prefix. It
        // therefore has to be the element inside s->peers and not a copy, and must still be there
        // when this runs.
        if (&known == &state) {
            forgetMatchedRemotes(s, &prefix, worker);
            break;
        }
    }
    // Handles go back in the reverse of the order they were obtained: crypto, shared secret and
    // permissions come from PRESSecurityImpl_finish, handshake and identity from the steps before
    // it.
    PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_UNREGISTER_PARTICIPANT, state.crypto, worker);
    PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_SHARED_SECRET_HANDLE, state.sharedSecret,
                                                         worker);
    PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_PERMISSIONS_HANDLE, state.permissions,
                                                         worker);
    PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_HANDSHAKE_HANDLE, state.handshake, worker);
    PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRES_SEC_RETURN_IDENTITY_HANDLE, state.identity, worker);
    state.authenticated = false;
    // The tokens of a peer on the wire were made with the channel's sample plug-in and need it to
    // be returned, so the record must still have its channel when a peer is forgotten.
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
        Secured *me = PRESSecurityImpl_find(self->participant);
        // The participant must have been made secure first; without a record there is nothing to
        // enable.
        if (me == nullptr) {
            return false;
        }
        me->channel = self;
        std::vector<InFlight> queue;
        // Walks a copy, so that a record filed by a plug-in call coming back on this thread cannot
        // invalidate the iteration.
        for (Secured *peer : std::vector<Secured *>(registry().ordered)) {
            // A participant whose channel is not enabled yet is skipped and meets this one when
            // its own turn comes. If A is enabled before B, A finds no channel on B, and the call
            // for B then runs both sides of the handshake.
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
    // Called after the lock is released. The listener may take the discovery's mutex, which comes
    // before the records' mutex, so calling it under the lock could deadlock.
    PRESSecurityWire_tellAuthenticated(wire, authenticated, worker);
    return true;
}

// Both results point into or come from the channel and are not copies, so they are good only until
// the channel is deleted.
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
        Secured *me = PRESSecurityImpl_find(self->participant);
        // A channel that was never enabled, or that another has replaced in the record, has no
        // peers or endpoints to give back and is just freed.
        if (me != nullptr && me->channel == self) {
            for (Secured *peer : registry().ordered) {
                if (peer == me) {
                    continue;
                }
                auto it = peer->peers.find(me->prefix);
                if (it != peer->peers.end()) {
                    // The other participants forget this one as well, each through its own record
                    // and plug-in. The state is erased only after its handles are returned, since
                    // PRESSecurityImpl_forget looks it up in the map.
                    PRESSecurityImpl_forget(peer, it->second, worker);
                    peer->peers.erase(it);
                }
            }
            for (auto &[prefix, state] : me->peers) {
                PRESSecurityImpl_forget(me, state, worker);
            }
            me->peers.clear();
            forgetLocalEndpoints(me, worker);
            // Cleared last: returning messages and tokens above goes through the channel, and
            // without it they would not be given back.
            me->channel = nullptr;
        }
    }
    delete self;
}

// Starts from two prefixes, for callers that hold no participant pointer. It takes the records'
// mutex itself, and an unknown local or remote prefix answers false.
bool PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(const MIGRtpsGuidPrefix &local,
                                                              const MIGRtpsGuidPrefix &remote) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr) {
        return false;
    }
    auto it = s->peers.find(remote);
    return it != s->peers.end() && it->second.authenticated;
}
