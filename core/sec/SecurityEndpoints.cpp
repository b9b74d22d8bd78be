// The security of endpoints matched across processes: whether a pair may
// match, the crypto handle of each matched pair, and the endpoint crypto
// tokens that travel between the peers over the volatile secure channel.
#include <algorithm>
#include <new>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/pres/participant/Participant.h"
#include "core/sec/SecurityImpl.h"

using namespace pressecurity;

namespace {

const char *const METHOD_NAME = "PRESSecurity_endpointCrypto";
// Endpoint crypto tokens of peers kept before their pair is matched here.
constexpr std::size_t kMaxEarlyEndpointTokens = 256;

}  // namespace

void PRESSecurityImpl_logEndpointFailure(const char *what) {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, what);
}

namespace {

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
        PRESSecurityImpl_logEndpointFailure("endpoint crypto tokens message");
        return;
    }
    if (!PRESSecurity_slot<AssertLocalStateFn>(s->security, PRES_SEC_ASSERT_LOCAL_ENTITY_INTERCEPTOR_STATE)(
            s->participant, message, e.crypto, remoteCrypto, &local, &remote, s->security.cryptoTokenOption, nullptr)) {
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
    PRESSecurityLocalEndpoint *e = PRESSecurityImpl_localEndpoint(s, local, topicName);
    if (e == nullptr || e->crypto == nullptr) {
        return false;
    }
    for (const PRESSecurityMatchedRemote &r : e->remotes) {
        if (OVXOsapiGuid_equals(r.guid, remote)) {
            return true;
        }
    }
    void *handle =
        PRESSecurity_slot<PRESSecRegisterMatchedRemoteFn>(s->security, PRES_SEC_REGISTER_MATCHED_REMOTE_ENDPOINT)(
            s->participant, e->crypto, peer.crypto, peer.sharedSecret,
            MIGRtpsEntityId_isReader(remote.objectId) ? 1 : 2, nullptr);
    if (handle == nullptr) {
        return false;
    }
    try {
        e->remotes.push_back(PRESSecurityMatchedRemote{remote, handle});
    } catch (const std::bad_alloc &) {
        PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRESSecurityImpl_unregisterSlot(remote.objectId),
                                                             handle, nullptr);
        return false;
    }
    sendEndpointTokens(s, *e, local, remote, handle);
    // The peer may have matched the pair first.
    for (auto it = s->earlyEndpointTokens.begin(); it != s->earlyEndpointTokens.end();) {
        if (OVXOsapiGuid_equals(it->destinationEndpoint, local) && OVXOsapiGuid_equals(it->sourceEndpoint, remote)) {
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
    const MIGRtpsGuidPrefix w = MIGRtpsGuid_prefix(writer);
    const MIGRtpsGuidPrefix r = MIGRtpsGuid_prefix(reader);
    if (w == r || !PRESSecurityImpl_anySecure()) {
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *ws = PRESSecurityImpl_find(w);
    Secured *rs = PRESSecurityImpl_find(r);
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
    if (!(MIGRtpsGuid_prefix(m.destinationEndpoint) == s->prefix) ||
        !(fromWriter ? MIGRtpsEntityId_isWriter(m.sourceEndpoint.objectId) &&
                           MIGRtpsEntityId_isReader(m.destinationEndpoint.objectId)
                     : MIGRtpsEntityId_isReader(m.sourceEndpoint.objectId) &&
                           MIGRtpsEntityId_isWriter(m.destinationEndpoint.objectId))) {
        PRESSecurityImpl_logEndpointFailure("endpoint crypto tokens naming no pair");
        return;
    }
    auto local = s->endpoints.find(m.destinationEndpoint.objectId);
    PRESSecurityMatchedRemote *pair = nullptr;
    if (local != s->endpoints.end()) {
        for (PRESSecurityMatchedRemote &r : local->second.remotes) {
            if (OVXOsapiGuid_equals(r.guid, m.sourceEndpoint)) {
                pair = &r;
            }
        }
    }
    if (pair == nullptr) {
        try {
            if (s->earlyEndpointTokens.size() >= kMaxEarlyEndpointTokens) {
                s->earlyEndpointTokens.erase(s->earlyEndpointTokens.begin());
            }
            s->earlyEndpointTokens.push_back(m);
        } catch (const std::bad_alloc &) {
            PRESSecurityImpl_logEndpointFailure("room for early endpoint crypto tokens");
        }
        return;
    }
    const PRESSecurityChannelSamplePlugin *plugin = nullptr;
    void *record = nullptr;
    if (!PRESSecurityChannel_access(s->channel, &plugin, &record) || plugin->messageFromWire == nullptr) {
        return;
    }
    const int kind = fromWriter ? PRES_SEC_MESSAGE_DATAWRITER_CRYPTO_TOKENS : PRES_SEC_MESSAGE_DATAREADER_CRYPTO_TOKENS;
    void *message = plugin->messageFromWire(kind, record, &m, worker);
    if (message == nullptr) {
        return;
    }
    // Refusals are logged by the forwarder.
    pair->keysReceived = PRESSecurity_slot<PRESSecSetRemoteInterceptorStateFn>(
        s->security, fromWriter ? PRES_SEC_SET_REMOTE_DATAWRITER_INTERCEPTOR_STATE
                                : PRES_SEC_SET_REMOTE_DATAREADER_INTERCEPTOR_STATE)(
        s->participant, local->second.crypto, pair->crypto, message, worker);
    PRESSecurityImpl_giveBack(s, kind, message, false, worker);
}

void PRESSecurityImpl_forgetRemoteEndpoint(PRESSecured *s, const MIGRtpsGuid &remote, REDAWorker *worker) {
    auto names = [&](const MIGRtpsGuid &g) { return OVXOsapiGuid_equals(g, remote); };
    s->protectedRemotes.erase(remote);
    std::erase_if(s->earlyEndpointTokens, [&](const DISCWireGenericMessage &m) { return names(m.sourceEndpoint); });
    for (auto &entry : s->endpoints) {
        PRESSecurityImpl_forgetRemotesWhere(s, entry.second, names, worker);
    }
}

void PRESSecurityImpl_forgetLocalEndpoint(PRESSecured *s, const MIGRtpsGuid &local, REDAWorker *worker) {
    std::erase_if(s->earlyEndpointTokens,
                  [&](const DISCWireGenericMessage &m) { return OVXOsapiGuid_equals(m.destinationEndpoint, local); });
    auto it = s->endpoints.find(local.objectId);
    if (it == s->endpoints.end()) {
        return;
    }
    PRESSecurityImpl_preunregister(s, local.objectId, it->second.crypto, worker);
    PRESSecurityImpl_forgetRemotesWhere(
        s, it->second, [](const MIGRtpsGuid &) { return true; }, worker);
    PRESSecurityImpl_returnHandle<PRESSecReturnHandleFn>(s, PRESSecurityImpl_unregisterSlot(local.objectId),
                                                         it->second.crypto, worker);
    s->endpoints.erase(it);
}

void *PRESSecurity_getPeerCryptoHandle(const PRESParticipant *local, const MIGRtpsGuidPrefix &remote) {
    std::lock_guard<std::recursive_mutex> lock(PRESSecurityImpl_mutex());
    Secured *s = PRESSecurityImpl_find(local);
    if (s == nullptr) {
        return nullptr;
    }
    auto it = s->peers.find(remote);
    return it != s->peers.end() ? it->second.crypto : nullptr;
}
