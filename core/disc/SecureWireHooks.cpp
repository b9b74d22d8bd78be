// The one place where discovery on the wire reaches security, which lives
// on a higher floor: security registers its answers here once, and until
// it does every participant is taken as not secure.
#include "core/disc/SecureWireHooks.h"

#include <atomic>

namespace {

void *notSecure(PRESParticipant *, MIGRtpsMessageReceiver *, OVXNetioConfigurator *, std::size_t,
                const DISCSecureWireListener &) {
    return nullptr;
}
void nothingToDestroy(void *, REDAWorker *) {}
void nothingToAnnounceOfParticipant(void *, DISCWireParticipantData *) {}
void nothingToAnnounceOfEndpoint(void *, DISCWireEndpointData *) {}
void noAuthentication(void *, const MIGRtpsGuidPrefix &, const DISCWireParticipantSecurity &,
                      const std::vector<OVXNetioLocator> &, REDAWorker *) {}
bool anyParticipant(void *, const MIGRtpsGuidPrefix &) { return true; }
void noEndpointProtection(void *, const MIGRtpsGuid &, const DISCWireSecurityInfo *) {}
void nothingHeldForEndpoint(void *, const MIGRtpsGuid &, REDAWorker *) {}
void nothingHeldForParticipant(void *, const MIGRtpsGuidPrefix &, REDAWorker *) {}

const DISCSecureWireHooks kNotSecure{notSecure,
                                     nothingToDestroy,
                                     nothingToAnnounceOfParticipant,
                                     nothingToAnnounceOfEndpoint,
                                     noAuthentication,
                                     anyParticipant,
                                     noEndpointProtection,
                                     nothingHeldForEndpoint,
                                     nothingHeldForEndpoint,
                                     nothingHeldForParticipant};

// Process-wide: security is one library, registered once for every
// participant; atomic so that a participant starting meanwhile reads either.
constinit std::atomic<const DISCSecureWireHooks *> g_hooks{&kNotSecure};

}  // namespace

void DISCSecureWireHooks_register(const DISCSecureWireHooks *hooks) {
    if (hooks != nullptr) {
        g_hooks.store(hooks, std::memory_order_release);
    }
}

const DISCSecureWireHooks &DISCSecureWireHooks_get() { return *g_hooks.load(std::memory_order_acquire); }
