// The publisher: a DDS record kept beside its core writer group (the
// group's user-object area holds the record's address), and the internal
// operations the participant's side uses.
//
// Locks: the publisher's own area "PUBLISHER_EA" guards its QoS; the
// participant's entity lock guards the participant's list of publishers.
#pragma once

#include "core/pres/Condition.h"
#include "core/pres/PsEndpoint.h"
#include "dds_c/dds_c_publication.h"

struct DDS_PublisherImpl {
    DDS_Entity _entity;  // first: a publisher is its own entity
    DDS_Publisher *_self;  // the record's own address while it is valid
    PRESEntity _core_entity;
    PRESPsWriterGroup *_group;
    DDS_PublisherQos _qos;
    DDS_InstanceHandle_t _handle;
    bool _enabled;
    // The participant's list of its publishers.
    DDS_Publisher *_next;
    DDS_Publisher *_previous;
};

bool DDS_Publisher_is_validI(const DDS_Publisher *self);
// A new publisher of the participant with a consistent QoS and its own
// area (which it owns from here on, also on failure); NULL (logged) when
// the core group cannot be made. *needsEnable tells whether the
// participant's entity-factory policy enables it at once.
DDS_Publisher *DDS_Publisher_createI(bool *needsEnable, DDS_DomainParticipant *participant,
                                     const DDS_PublisherQos *qos, REDAExclusiveArea *ea, REDAWorker *worker);
// Deletes the core group and the record; PRECONDITION_NOT_MET while it
// holds writers.
DDS_ReturnCode_t DDS_Publisher_destroyI(DDS_Publisher *self, REDAWorker *worker);
// The participant's first publisher (the list's head), or NULL.
DDS_Publisher *DDS_DomainParticipant_first_publisherI(DDS_DomainParticipant *participant);
// Deletes every publisher of the participant; false when one refuses.
bool DDS_DomainParticipant_delete_publishersI(DDS_DomainParticipant *participant, REDAWorker *worker);
