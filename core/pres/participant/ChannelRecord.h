// What a participant's channels (liveliness, locator ping) share: the
// arguments checked and the record made, with its property copied in; what
// they read of their participant; and their life around one periodic event.
//
// A channel record has `mutex` (a leaf lock) guarding `enabled`, `shutdown`
// and `periodic`, and `event`, read-only after creation. Its periodic event
// takes the mutex, so the event is cancelled with the mutex given back.
#pragma once

#include <new>

#include "core/event/ActiveDatabase.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/LockOrder.h"

// NULL (logged under method) for a missing argument or when the heap
// refuses; label names the channel in the message.
template <typename Channel, typename Property>
Channel *PRESChannel_newI(const char *method, const char *typeName, const char *label, PRESParticipant *participant,
                          const Property *property) {
    if (participant == nullptr || property == nullptr) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             participant == nullptr ? "participant" : "property");
        return nullptr;
    }
    Channel *self = nullptr;
    try {
        self = OVXOsapiHeap_new<Channel>(typeName);
    } catch (const std::bad_alloc &) {
        self = nullptr;
    }
    if (self == nullptr) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CREATION_FAILURE_s, label);
        return nullptr;
    }
    self->property = *property;
    return self;
}

// The participant's fixed property values, which a channel reads at
// creation or enable; the variable parts are left out (no buffers given).
inline PRESParticipantProperty PRESChannel_participantPropertyI(PRESParticipant *participant) {
    PRESParticipantProperty property = PRES_PARTICIPANT_PROPERTY_DEFAULT;
    property.userData = {};
    property.properties = {};
    property.entityName = {};
    property.partition = nullptr;
    property.partitionBufferSize = 0;
    PRESParticipant_getProperty(participant, &property, nullptr);
    return property;
}

enum class PRESChannelEnable { REFUSED, ALREADY_ENABLED, ENABLING };

// The first step of enable, under the channel's mutex: a channel shut down
// refuses, an enabled one has nothing to do, any other is enabled now.
template <typename Channel>
PRESChannelEnable PRESChannel_beginEnableLocked(Channel *self) {
    OVX_ASSERT_HELD(self->mutex);
    if (self->shutdown) {
        return PRESChannelEnable::REFUSED;
    }
    if (self->enabled) {
        return PRESChannelEnable::ALREADY_ENABLED;
    }
    self->enabled = true;
    return PRESChannelEnable::ENABLING;
}

// Posts the channel's periodic event (the mutex not held); when the event
// refuses, the channel goes back to disabled, undo(self) run under the
// mutex with it, and the answer is false.
template <typename Channel, typename Undo>
bool PRESChannel_startPeriodicI(Channel *self, const OVXNtpTime &period, OVXEventCallback onPeriod, Undo undo) {
    OVXEventHandle handle = 0;
    const bool posted = OVXEvent_post(self->event, &handle, &period, &period, onPeriod, self, nullptr);
    REDALeafLock lock(self->mutex);
    if (!posted) {
        self->enabled = false;
        undo(self);
        return false;
    }
    self->periodic = handle;
    return true;
}

// Shuts the channel down: no enable afterwards, stop(self) run under the
// mutex, then the periodic event cancelled with no lock held.
template <typename Channel, typename Stop>
void PRESChannel_shutdownI(Channel *self, Stop stop) {
    OVXEventHandle periodic = 0;
    {
        REDALeafLock lock(self->mutex);
        self->shutdown = true;
        self->enabled = false;
        stop(self);
        periodic = self->periodic;
        self->periodic = 0;
    }
    OVXEvent_cancel(self->event, periodic);
}

// Deletes the channel, shut down first.
template <typename Channel>
bool PRESChannel_deleteI(Channel *self, bool (*shutdown)(Channel *self, REDAWorker *worker), REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    shutdown(self, worker);
    OVXOsapiHeap_delete(self);
    return true;
}
