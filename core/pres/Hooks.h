// What the presentation layer asks of the modules above it (discovery,
// security), through tables of functions those modules register.
//
// Every table here follows the same rules:
// - The module above defines a const table with static storage and
//   registers its address; the table is never unregistered, so it outlives
//   every caller and no reader needs a lock or a reference count.
// - Until a table is registered, a default table answers what the module
//   above would answer when it has nothing to say (no discovery manager, no
//   secure participant). Readers therefore never test for NULL.
// - Each table is process-wide: the modules above are linked once into the
//   process and answer for every participant of it.
// - Registering publishes with release and reading loads with acquire;
//   registering the same table again changes nothing, so registration may
//   sit on a path that runs many times.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dds_c/dds_c_guid.h"

struct PRESParticipant;
struct PRESPsRemoteEndpointRecord;
struct REDAWorker;

// ---- Discovery ----------------------------------------------------------------------------------

struct PRESDiscoveryHooks {
    // A local endpoint's announcement is new or changed (record) or
    // withdrawn (NULL). Discovery finds the participant by the GUID's
    // prefix and ignores a GUID of no participant it runs for. Called with
    // whatever locks the endpoint's caller holds: discovery takes only its
    // own after them.
    void (*setLocalEndpoint)(const MIGRtpsGuid *guid, bool isWriter,
                             std::shared_ptr<const PRESPsRemoteEndpointRecord> record, REDAWorker *worker);
};

// Without discovery: nobody to tell.
extern const PRESDiscoveryHooks kPRESDiscoveryHooksNone;
inline constinit std::atomic<const PRESDiscoveryHooks *> PRESDiscoveryHooks_current{&kPRESDiscoveryHooksNone};

void PRESDiscoveryHooks_register(const PRESDiscoveryHooks *hooks);

inline void PRESDiscoveryHooks_setLocalEndpoint(const MIGRtpsGuid *guid, bool isWriter,
                                                std::shared_ptr<const PRESPsRemoteEndpointRecord> record,
                                                REDAWorker *worker) {
    PRESDiscoveryHooks_current.load(std::memory_order_acquire)
        ->setLocalEndpoint(guid, isWriter, std::move(record), worker);
}

// ---- Security -----------------------------------------------------------------------------------

enum PRESSecurityPayloadResult {
    PRES_SECURITY_PAYLOAD_PLAIN,        // nothing to transform: the payload goes as it is
    PRES_SECURITY_PAYLOAD_TRANSFORMED,  // *out holds the transformed payload
    PRES_SECURITY_PAYLOAD_FAILED,       // refused (logged): nothing may go or be delivered
    PRES_SECURITY_PAYLOAD_NOT_YET,      // the keys of the pair have not come yet: hold it, try again later
};

// What matching and the remote data path ask of security. Without security
// every pair may match and payloads go and come as they are.
struct PRESSecurityHooks {
    // Before a writer and a reader of different participants are matched;
    // runs inside the endpoint bus's pairing.
    bool (*allowMatch)(const MIGRtpsGuid &writer, const MIGRtpsGuid &reader, const char *topicName,
                       const char *typeName);
    // A local writer's serialized payload on its way to other processes.
    PRESSecurityPayloadResult (*encodePayload)(PRESParticipant *local, const MIGRtpsGuid &writer,
                                               const std::uint8_t *payload, std::size_t length,
                                               std::vector<std::uint8_t> *out);
    // A payload of a remote writer, before the local reader takes it.
    PRESSecurityPayloadResult (*decodePayload)(PRESParticipant *local, const MIGRtpsGuid &writer,
                                               const MIGRtpsGuid &reader, const std::uint8_t *payload,
                                               std::size_t length, std::vector<std::uint8_t> *out);
};

extern const PRESSecurityHooks kPRESSecurityHooksNone;
inline constinit std::atomic<const PRESSecurityHooks *> PRESSecurityHooks_current{&kPRESSecurityHooksNone};

void PRESSecurityHooks_register(const PRESSecurityHooks *hooks);

inline bool PRESSecurityHooks_allowMatch(const MIGRtpsGuid &writer, const MIGRtpsGuid &reader, const char *topicName,
                                         const char *typeName) {
    return PRESSecurityHooks_current.load(std::memory_order_acquire)->allowMatch(writer, reader, topicName, typeName);
}
inline PRESSecurityPayloadResult PRESSecurityHooks_encodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                                 const std::uint8_t *payload, std::size_t length,
                                                                 std::vector<std::uint8_t> *out) {
    return PRESSecurityHooks_current.load(std::memory_order_acquire)
        ->encodePayload(local, writer, payload, length, out);
}
inline PRESSecurityPayloadResult PRESSecurityHooks_decodePayload(PRESParticipant *local, const MIGRtpsGuid &writer,
                                                                 const MIGRtpsGuid &reader, const std::uint8_t *payload,
                                                                 std::size_t length, std::vector<std::uint8_t> *out) {
    return PRESSecurityHooks_current.load(std::memory_order_acquire)
        ->decodePayload(local, writer, reader, payload, length, out);
}

// Security questions about a participant, answered from the security
// plug-ins. Without security, authentication and key regeneration are off,
// and regeneration and signature checks are refused.
struct PRESParticipantSecurityQueries {
    bool (*isAuthenticationEnabled)(const PRESParticipant *self);
    bool (*isRemoteParticipantAuthenticated)(const PRESParticipant *self, const MIGRtpsGuid *guid);
    bool (*isKeyRegenerationEnabled)(const PRESParticipant *self);
    bool (*triggerKeyRegeneration)(PRESParticipant *self, REDAWorker *worker);
    // data and signature are the caller's octet sequences.
    bool (*verifyRemoteParticipantSignedData)(PRESParticipant *self, const MIGRtpsGuid *remote, const void *data,
                                              const void *signature, REDAWorker *worker);
};

extern const PRESParticipantSecurityQueries kPRESParticipantSecurityQueriesNone;
inline constinit std::atomic<const PRESParticipantSecurityQueries *> PRESParticipantSecurityQueries_current{
    &kPRESParticipantSecurityQueriesNone};

void PRESParticipantSecurityQueries_register(const PRESParticipantSecurityQueries *queries);
