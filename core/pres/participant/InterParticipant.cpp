// The liveliness channel: the participant's automatic assertion on its
// event thread and the manual one it is asked for, both passed on to
// discovery.
#include "core/pres/participant/InterParticipant.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/ChannelRecord.h"
#include "core/reda/LockOrder.h"

// Keeps the participant's liveliness asserted and counts the assertions made by each of the two
// writers. Creation registers the manual callback with the participant; enabling marks automatic
// liveliness as on and, if it is not optimised away and the lease is positive, posts a periodic
// event. Both paths end in PRESInterParticipant_assertLiveliness, which checks and counts under
// the mutex and then notifies the participant after releasing it. Shutdown stops the event before
// it drops the participant pointer, and deletion runs shutdown first.
const PRESInterParticipantProperty PRES_INTER_PARTICIPANT_PROPERTY_DEFAULT = [] {
    PRESInterParticipantProperty p{};
    p.remoteParticipantPool = {16, -1, 1};
    p.remoteParticipantSamplePool = {16, -1, 1};
    p.maxSamplesPerRemoteParticipant = 2;
    p.dataMaxLength = 256;
    p.readerReliable = 1;
    p.cdrPaddingKind = 2;
    // With this default, enable marks the participant and returns before it posts a periodic
    // event, so the automatic count stays at 0 unless a caller asserts that writer directly.
    p.optimizeAutomaticLiveliness = 1;
    return p;
}();

struct PRESInterParticipant {
    // Read-only after creation.
    PRESInterParticipantProperty property{};
    OVXEvent *event = nullptr;

    // Mutable so that the const getter of the counts can lock it.
    mutable std::mutex mutex;
    // Guarded by mutex. participant is cleared at shutdown.
    PRESParticipant *participant = nullptr;
    bool enabled = false;
    bool shutdown = false;
    // Set one way: enable does not clear it, so a writer shut down alone stays refused.
    bool writerShutdown[PRES_INTER_PARTICIPANT_WRITER_COUNT] = {};
    std::int64_t assertions[PRES_INTER_PARTICIPANT_WRITER_COUNT] = {};
    // 0 while no event is posted; shutdown takes the handle out under the mutex and cancels it
    // afterwards.
    OVXEventHandle periodic = 0;
};

namespace {

// The automatic liveliness is asserted this many times per lease, so that
// a late or lost assertion or two still leave the lease alive.
constexpr std::int64_t kAssertionsPerLease = 3;

// Runs as the participant's liveliness asserter; data is the channel that was registered with it
// at creation.
bool assertManual(void *data, REDAWorker *worker) {
    return PRESInterParticipant_assertLiveliness(static_cast<PRESInterParticipant *>(data),
                                                 PRES_INTER_PARTICIPANT_WRITER_MANUAL, worker);
}

// The channel's mutex is held: the participant no longer asserts
// automatically.
void stopAutomatic(PRESInterParticipant *self) {
    OVX_ASSERT_HELD(self->mutex);
    PRESParticipant_setAutomaticLivelinessAsserted(self->participant, false);
}

// Returns true even when the assertion is refused, for example after the automatic writer alone
// was shut down.
bool onAutomatic(void *data, void *, REDAWorker *worker) {
    PRESInterParticipant_assertLiveliness(static_cast<PRESInterParticipant *>(data),
                                          PRES_INTER_PARTICIPANT_WRITER_AUTOMATIC, worker);
    return true;
}

}  // namespace

PRESInterParticipant *PRESInterParticipant_new(PRESParticipant *participant, PRESParticipantFacade *,
                                               REDAExclusiveArea *, REDAExclusiveArea *,
                                               const PRESInterParticipantProperty *property, REDAWorker *) {
    static const char *const METHOD_NAME = "PRESInterParticipant_new";
    auto *self = PRESChannel_newI<PRESInterParticipant>(METHOD_NAME, "PRESInterParticipant", "liveliness", participant,
                                                        property);
    if (self == nullptr) {
        return nullptr;
    }
    // The property was copied as given, so its alias list may lack a terminator. The array has one
    // element more than the maximum length, and this closes the last one.
    self->property.aliasList[PRES_ALIAS_LIST_MAX_LENGTH] = '\0';
    self->participant = participant;
    self->event = OVXEventActiveDatabase_getEvent(PRESParticipant_getActiveDatabase(participant));
    // The asserter may be called from here on, but assertions are refused until enable sets the
    // flag.
    PRESParticipant_setLivelinessAsserter(participant, assertManual, self);
    return self;
}

bool PRESInterParticipant_delete(PRESInterParticipant *self, REDAWorker *worker) {
    return PRESChannel_deleteI(self, PRESInterParticipant_shutdown, worker);
}

bool PRESInterParticipant_enable(PRESInterParticipant *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    OVXNtpTime period{};
    {
        REDALeafLock lock(self->mutex);
        const PRESChannelEnable step = PRESChannel_beginEnableLocked(self);
        if (step != PRESChannelEnable::ENABLING) {
            return step == PRESChannelEnable::ALREADY_ENABLED;
        }
        // Done before the two early returns below, so the participant counts as automatically
        // asserted even when no event is posted.
        PRESParticipant_setAutomaticLivelinessAsserted(self->participant, true);
        if (self->property.optimizeAutomaticLiveliness) {
            return true;
        }
        const PRESParticipantProperty property = PRESChannel_participantPropertyI(self->participant);
        const std::int64_t lease = OVXEvent_ntpTimeToNanosec(&property.participantLivelinessLeaseDuration);
        if (lease <= 0) {
            return true;
        }
        // A lease of 10 s gives 3,333,333,333 ns. A lease of 2 ns would divide to 0, so the period
        // is raised to 1 ns.
        period = OVXEvent_ntpTimeFromNanosec(std::max<std::int64_t>(lease / kAssertionsPerLease, 1));
    }
    // The mutex is released by now because this call locks it again. If posting fails, enabled
    // goes back to false and stopAutomatic takes back the mark set above.
    return PRESChannel_startPeriodicI(self, period, onAutomatic, stopAutomatic);
}

bool PRESInterParticipant_shutdown(PRESInterParticipant *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    // Must come before the pointer is cleared below, since stopAutomatic uses the participant. It
    // takes the mutex itself, so the lock follows it.
    PRESChannel_shutdownI(self, stopAutomatic);
    REDALeafLock lock(self->mutex);
    // The pointer is null once a shutdown has completed, and the asserter has then already been
    // withdrawn.
    if (self->participant != nullptr) {
        PRESParticipant_setLivelinessAsserter(self->participant, nullptr, nullptr);
        self->participant = nullptr;
    }
    return true;
}

bool PRESInterParticipant_shutdownWriter(PRESInterParticipant *self, DDS_Long writer, REDAWorker *) {
    if (self == nullptr || writer < 0 || writer >= PRES_INTER_PARTICIPANT_WRITER_COUNT) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->writerShutdown[writer] = true;
    return true;
}

bool PRESInterParticipant_assertLiveliness(PRESInterParticipant *self, DDS_Long writer, REDAWorker *worker) {
    if (self == nullptr || writer < 0 || writer >= PRES_INTER_PARTICIPANT_WRITER_COUNT) {
        return false;
    }
    PRESParticipant *participant = nullptr;
    {
        REDALeafLock lock(self->mutex);
        // Refused assertions leave the count unchanged and notify nobody.
        if (!self->enabled || self->writerShutdown[writer] || self->participant == nullptr) {
            return false;
        }
        ++self->assertions[writer];
        // Copied out so that the notification runs without the leaf mutex held.
        participant = self->participant;
    }
    PRESParticipant_notifyLivelinessAsserted(participant, worker);
    return true;
}

// An invalid writer or null channel gives 0, the same as a writer that has not asserted yet.
// Counts survive shutdown.
std::int64_t PRESInterParticipant_getAssertionCount(const PRESInterParticipant *self, DDS_Long writer) {
    if (self == nullptr || writer < 0 || writer >= PRES_INTER_PARTICIPANT_WRITER_COUNT) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->assertions[writer];
}

// Needs no lock, as the property does not change after creation.
bool PRESInterParticipant_getProperty(const PRESInterParticipant *self, PRESInterParticipantProperty *property) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    *property = self->property;
    return true;
}
