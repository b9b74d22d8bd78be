// The locator-ping channel: counts its pings on the participant's event
// thread while the participant's locator-reachability lease is finite.
#include "core/pres/participant/LocatorPing.h"

#include <mutex>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/ChannelRecord.h"
#include "core/reda/LockOrder.h"

// Counts periodic pings for a participant whose locator lease is not negative. Creation copies the
// lease and the event source from the participant; enabling sets the flag and posts the periodic
// event only if the lease and the ping period allow it. Each firing adds one to the count under
// the mutex, and shutdown or deletion cancels the event.
struct PRESLocatorPingChannel {
    // Read-only after creation.
    PRESLocatorPingChannelProperty property{};
    OVXNtpTime lease{};
    OVXEvent *event = nullptr;

    mutable std::mutex mutex;
    // Guarded by mutex.
    bool enabled = false;
    bool shutdown = false;
    std::int64_t pings = 0;
    // 0 when no event is posted, as with an inactive lease or after shutdown.
    OVXEventHandle periodic = 0;
};

namespace {

// Takes the channel's mutex on the event thread, so cancelling the event must not happen with that
// mutex held.
bool onPing(void *data, void *, REDAWorker *) {
    auto *self = static_cast<PRESLocatorPingChannel *>(data);
    REDALeafLock lock(self->mutex);
    ++self->pings;
    return true;
}

}  // namespace

PRESLocatorPingChannel *PRESLocatorPingChannel_new(PRESParticipant *participant, PRESParticipantFacade *,
                                                   REDAExclusiveArea *, REDAExclusiveArea *,
                                                   const PRESLocatorPingChannelProperty *property, REDAWorker *) {
    static const char *const METHOD_NAME = "PRESLocatorPingChannel_new";
    auto *self = PRESChannel_newI<PRESLocatorPingChannel>(METHOD_NAME, "PRESLocatorPingChannel", "locator ping channel",
                                                          participant, property);
    if (self == nullptr) {
        return nullptr;
    }
    // Read once here; a later change of the participant's lease does not reach this channel.
    self->lease = PRESChannel_participantPropertyI(participant).locatorReachabilityLeaseDuration;
    self->event = OVXEventActiveDatabase_getEvent(PRESParticipant_getActiveDatabase(participant));
    return self;
}

bool PRESLocatorPingChannel_delete(PRESLocatorPingChannel *self, REDAWorker *worker) {
    // Shutdown cancels the event before the memory is freed, as the event holds a pointer to the
    // channel.
    return PRESChannel_deleteI(self, PRESLocatorPingChannel_shutdown, worker);
}

bool PRESLocatorPingChannel_enable(PRESLocatorPingChannel *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        const PRESChannelEnable step = PRESChannel_beginEnableLocked(self);
        if (step != PRESChannelEnable::ENABLING) {
            // A repeated enable succeeds without posting a second event; one after shutdown fails.
            return step == PRESChannelEnable::ALREADY_ENABLED;
        }
    }
    const std::int64_t period = OVXEvent_ntpTimeToNanosec(&self->property.assertPeriod);
    // The channel still counts as enabled without an event. A lease of 5 s with a period of 0
    // returns true here, and the count stays 0.
    if (!PRESLocatorPingChannel_isActive(self) || period <= 0) {
        return true;
    }
    // The undo step is empty because enable changed nothing but the flag, which the call resets
    // itself when posting fails.
    return PRESChannel_startPeriodicI(self, self->property.assertPeriod, onPing, [](PRESLocatorPingChannel *) {});
}

bool PRESLocatorPingChannel_shutdown(PRESLocatorPingChannel *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    PRESChannel_shutdownI(self, [](PRESLocatorPingChannel *) {});
    return true;
}

// Looks at the lease alone, so it can be true before enable and after shutdown. A lease of 0 is
// active, a negative one is not.
bool PRESLocatorPingChannel_isActive(const PRESLocatorPingChannel *self) {
    return self != nullptr && OVXEvent_ntpTimeToNanosec(&self->lease) >= 0;
}

std::int64_t PRESLocatorPingChannel_getPingCount(const PRESLocatorPingChannel *self) {
    if (self == nullptr) {
        return 0;
    }
    // Locked because the event thread may be adding to the count.
    REDALeafLock lock(self->mutex);
    return self->pings;
}

OVXNtpTime PRESLocatorPingChannel_getLeaseDuration(const PRESLocatorPingChannel *self) {
    return self != nullptr ? self->lease : OVX_NTP_TIME_INFINITE;
}
