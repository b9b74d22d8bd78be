// The tables that answer for discovery and security until those modules
// register theirs: each says what the module would say with nothing to
// say.
#include "core/pres/Hooks.h"

namespace {

// The record comes by value, so this call's reference to it is dropped on return and nothing keeps
// it alive here.
void noLocalEndpoint(const MIGRtpsGuid *, bool, std::shared_ptr<const PRESPsRemoteEndpointRecord>, REDAWorker *) {}

bool anyMatch(const MIGRtpsGuid &, const MIGRtpsGuid &, const char *, const char *) { return true; }

// Leaves *out untouched: on a PLAIN answer the caller must go on with the payload it passed in,
// not with the output vector.
PRESSecurityPayloadResult plainOut(PRESParticipant *, const MIGRtpsGuid &, const std::uint8_t *, std::size_t,
                                   std::vector<std::uint8_t> *) {
    return PRES_SECURITY_PAYLOAD_PLAIN;
}

PRESSecurityPayloadResult plainIn(PRESParticipant *, const MIGRtpsGuid &, const MIGRtpsGuid &, const std::uint8_t *,
                                  std::size_t, std::vector<std::uint8_t> *) {
    return PRES_SECURITY_PAYLOAD_PLAIN;
}

// Fills two slots of the query table, the one for authentication and the one for key regeneration,
// because both have the same signature.
bool off(const PRESParticipant *) { return false; }
bool notAuthenticated(const PRESParticipant *, const MIGRtpsGuid *) { return false; }
bool refuseRegeneration(PRESParticipant *, REDAWorker *) { return false; }
bool refuseSignature(PRESParticipant *, const MIGRtpsGuid *, const void *, const void *, REDAWorker *) { return false; }

template <class Table>
void publish(std::atomic<const Table *> &current, const Table *table) {
    // A null table is ignored, so the current pointer stays at the previous table and readers can
    // call through it without a test.
    if (table != nullptr) {
        // Pairs with the acquire load in the readers: whoever sees the new pointer also sees the
        // contents of the table behind it.
        current.store(table, std::memory_order_release);
    }
}

}  // namespace

// Built from function addresses alone, so it is ready before dynamic initialisation starts and a
// hook called from a static constructor already finds it.
const PRESDiscoveryHooks kPRESDiscoveryHooksNone{noLocalEndpoint};
const PRESSecurityHooks kPRESSecurityHooksNone{anyMatch, plainOut, plainIn};
const PRESParticipantSecurityQueries kPRESParticipantSecurityQueriesNone{off, notAuthenticated, off, refuseRegeneration,
                                                                         refuseSignature};

void PRESDiscoveryHooks_register(const PRESDiscoveryHooks *hooks) { publish(PRESDiscoveryHooks_current, hooks); }

void PRESSecurityHooks_register(const PRESSecurityHooks *hooks) { publish(PRESSecurityHooks_current, hooks); }

void PRESParticipantSecurityQueries_register(const PRESParticipantSecurityQueries *queries) {
    publish(PRESParticipantSecurityQueries_current, queries);
}
