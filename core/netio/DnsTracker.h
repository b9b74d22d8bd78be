// The DNS tracker: resolves host names on a thread of its own at a polling
// period and tells a listener when the addresses of a name change. Peers
// named by host name (rather than by address) follow their host through
// address changes this way; a name that does not resolve yet is tracked
// until it does.
#pragma once

#include <cstddef>

#include "core/clock/NtpTime.h"
#include "core/netio/Address.h"
#include "dds_c/dds_c_types.h"

struct OVXOsapiThreadFactory;
struct OVXNetioDnsTracker;

// The most addresses kept for one name.
#define OVX_NETIO_DNS_ADDRESS_MAX 16

// Told, on the tracker's thread, the new addresses of name (count 0: it no
// longer resolves). The callback may add or remove names but must not
// delete the tracker.
typedef void (*OVXNetioDnsTrackerCallback)(void *listenerData, const char *name,
                                           const DDS_Octet (*addresses)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long count);
struct OVXNetioDnsTrackerListener {
    void *listenerData;
    OVXNetioDnsTrackerCallback onAddressesChanged;
};

// Resolves name now on the calling thread: numeric addresses and
// "localhost" without a lookup, other names through the system's resolver
// (IPv4 and IPv6). Up to max addresses (each once) go to addresses, the
// number found to *count. False when the name does not resolve.
bool OVXNetioDnsTracker_resolve(const char *name, DDS_Octet (*addresses)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long max,
                                DDS_Long *count);

// A tracker polling every period (OVX_NTP_TIME_INFINITE: never, until the
// period is set), reporting to listener (may be NULL). Its thread is made
// through threadFactory (NULL: a plain thread) and named threadName (NULL:
// "rDnsTrk"). NULL for a period that is not positive, or when the thread
// cannot be started.
OVXNetioDnsTracker *OVXNetioDnsTracker_new(const OVXNtpTime *period, const OVXNetioDnsTrackerListener *listener,
                                           OVXOsapiThreadFactory *threadFactory, const char *threadName);
// Stops and joins the thread, then frees the tracker. When it returns no
// callback is running or will run. Not from inside a callback.
void OVXNetioDnsTracker_delete(OVXNetioDnsTracker *self);

// The polling period.
bool OVXNetioDnsTracker_getPeriod(OVXNetioDnsTracker *self, OVXNtpTime *period);
// Changes the polling period; the thread's next poll follows it at once.
// False for a period that is not positive.
bool OVXNetioDnsTracker_setPeriod(OVXNetioDnsTracker *self, const OVXNtpTime *period);

// Tracks name (counted: adding it twice needs two removals). Its addresses
// are looked up at the next poll, and the listener hears them when they
// differ from the last ones (the first resolution included). False for an
// empty name.
bool OVXNetioDnsTracker_addName(OVXNetioDnsTracker *self, const char *name);
// Stops tracking name; false when it is not tracked.
bool OVXNetioDnsTracker_removeName(OVXNetioDnsTracker *self, const char *name);
// Wakes the thread for a poll now, whatever the period.
void OVXNetioDnsTracker_pollNow(OVXNetioDnsTracker *self);
// The last addresses of a tracked name (count 0 when it did not resolve or
// was not polled yet); false when it is not tracked.
bool OVXNetioDnsTracker_getAddresses(OVXNetioDnsTracker *self, const char *name,
                                     DDS_Octet (*addresses)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long max,
                                     DDS_Long *count);
