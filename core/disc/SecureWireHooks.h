// What discovery on the wire asks of security: a secure participant
// authenticates the participants it hears of before their endpoints are
// discovered, and announces its protection with its discovery data.
//
// Security registers one table of functions (static, never unregistered;
// registering it again changes nothing). Until it does, discovery runs as
// for a participant that is not secure: no secure wire is created, there is
// nothing to announce or to tell, and every participant heard may go on to
// endpoint discovery. Readers never test for NULL.
#pragma once

#include <cstddef>
#include <vector>

#include "core/netio/Locator.h"
#include "core/rtps/Message.h"

struct DISCWireEndpointData;
struct DISCWireParticipantData;
struct DISCWireParticipantSecurity;
struct DISCWireSecurityInfo;
struct MIGRtpsMessageReceiver;
struct OVXNetioConfigurator;
struct PRESParticipant;
struct REDAWorker;

struct DISCSecureWireListener {
    // A remote participant was authenticated: endpoint discovery may go on
    // with it.
    void (*onAuthenticated)(void *param, const MIGRtpsGuidPrefix &remote, REDAWorker *worker);
    // The worker of the calling thread (receive threads).
    REDAWorker *(*worker)(void *param);
    void *param;
};

// wire: what create answered (NULL for a participant that is not secure;
// every function accepts it).
struct DISCSecureWireHooks {
    // NULL when the participant is not secure (nothing to do on the wire)
    // or its endpoints cannot be registered (logged).
    void *(*create)(PRESParticipant *participant, MIGRtpsMessageReceiver *receiver, OVXNetioConfigurator *transports,
                    std::size_t maxMessageSize, const DISCSecureWireListener &listener);
    // No lock may be held; no listener call runs once it returns.
    void (*destroy)(void *wire, REDAWorker *worker);
    // What the participant's discovery data announces.
    void (*describeParticipant)(void *wire, DISCWireParticipantData *data);
    void (*describeEndpoint)(void *wire, DISCWireEndpointData *data);
    // A participant heard on the wire: its authentication begins (or its
    // last handshake message goes again). With no discovery lock held.
    void (*onParticipant)(void *wire, const MIGRtpsGuidPrefix &remote, const DISCWireParticipantSecurity &security,
                          const std::vector<OVXNetioLocator> &locators, REDAWorker *worker);
    // Whether endpoint discovery may go on with the participant. The
    // discovery's mutex may be held.
    bool (*isAuthenticated)(void *wire, const MIGRtpsGuidPrefix &remote);
    // A remote endpoint announced itself (info: its endpoint security info,
    // NULL when it announced none). The discovery's mutex may be held.
    void (*onRemoteEndpoint)(void *wire, const MIGRtpsGuid &remote, const DISCWireSecurityInfo *info);
    // With no discovery lock held.
    void (*onRemoteEndpointLost)(void *wire, const MIGRtpsGuid &remote, REDAWorker *worker);
    void (*onLocalEndpointDeleted)(void *wire, const MIGRtpsGuid &local, REDAWorker *worker);
    void (*onParticipantLost)(void *wire, const MIGRtpsGuidPrefix &remote, REDAWorker *worker);
};

void DISCSecureWireHooks_register(const DISCSecureWireHooks *hooks);
// The registered table, or the one of a participant that is not secure.
const DISCSecureWireHooks &DISCSecureWireHooks_get();
