// The record of a participant's channel (liveliness, locator ping): the
// arguments checked and the record made, with its property copied in, and
// what the channels read of their participant.
#pragma once

#include <new>

#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/Participant.h"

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
