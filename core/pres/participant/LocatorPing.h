// The locator-ping channel: the participant's check that its locators are
// reachable. It lives for the participant's locator-reachability lease;
// with an infinite lease the channel exists but stays idle. Enabled, it
// pings on the participant's event thread at the assert period.
//
// Life: new -> enable -> shutdown (no reference to the participant after
// it) -> delete.
#pragma once

#include <cstdint>

#include "core/pres/participant/Participant.h"

struct PRESLocatorPingChannel;

struct PRESLocatorPingChannelProperty {
    OVXNtpTime assertPeriod;
    OVXNtpTime changeDetectionPeriod;
    PRESAllocationSettings remoteParticipantAllocation;
    PRESAllocationSettings remoteLocatorAllocation;
    DDS_Long enabled;
    DDS_Long transportPriority;
};

PRESLocatorPingChannel *PRESLocatorPingChannel_new(PRESParticipant *participant, PRESParticipantFacade *facade,
                                                   REDAExclusiveArea *ea1, REDAExclusiveArea *ea2,
                                                   const PRESLocatorPingChannelProperty *property, REDAWorker *worker);
bool PRESLocatorPingChannel_delete(PRESLocatorPingChannel *self, REDAWorker *worker);
bool PRESLocatorPingChannel_enable(PRESLocatorPingChannel *self, REDAWorker *worker);
bool PRESLocatorPingChannel_shutdown(PRESLocatorPingChannel *self, REDAWorker *worker);
// Whether the lease is finite (the channel pings once enabled).
bool PRESLocatorPingChannel_isActive(const PRESLocatorPingChannel *self);
std::int64_t PRESLocatorPingChannel_getPingCount(const PRESLocatorPingChannel *self);
OVXNtpTime PRESLocatorPingChannel_getLeaseDuration(const PRESLocatorPingChannel *self);
