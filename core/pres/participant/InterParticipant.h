// The inter-participant channel: the participant's liveliness.
//
// It carries two liveliness writers: the automatic one (asserted on the
// participant's event thread every third of the participant's lease, unless
// automatic liveliness is optimised into the participant announcements) and
// the manual one (asserted by PRESParticipant_assertLiveliness). Every
// assertion is passed to discovery, which refreshes the participant's lease
// with every remote participant that knows it.
//
// Life: new -> enable -> shutdown (the periodic assertion stops; the
// channel no longer refers to the participant) -> delete. A writer may be
// shut down alone. Delete after the participant is gone is allowed, as
// long as the channel was shut down first.
//
// Locks: a leaf mutex guards the counters and states; the periodic event
// is cancelled with no lock held.
#pragma once

#include <cstdint>

#include "core/pres/participant/Participant.h"

struct PRESInterParticipant;

enum : DDS_Long {
    PRES_INTER_PARTICIPANT_WRITER_AUTOMATIC = 0,
    PRES_INTER_PARTICIPANT_WRITER_MANUAL = 1,
    PRES_INTER_PARTICIPANT_WRITER_COUNT = 2,
};

struct PRESInterParticipantProperty {
    DDS_Long metatrafficTransportPriority;
    char aliasList[PRES_ALIAS_LIST_MAX_LENGTH + 1];
    PRESAllocationSettings remoteParticipantPool;
    PRESAllocationSettings remoteParticipantSamplePool;
    DDS_Long maxSamplesPerRemoteParticipant;  // -1 unlimited
    DDS_Long dataMaxLength;
    PRESReliableWriterProperty writer;
    PRESSrReaderProperty reader;
    DDS_Long readerReliable;
    DDS_Long cdrPaddingKind;
    DDS_Long optimizeAutomaticLiveliness;
};

extern const PRESInterParticipantProperty PRES_INTER_PARTICIPANT_PROPERTY_DEFAULT;

// NULL (logged) without a participant or property, or for an exhausted heap.
PRESInterParticipant *PRESInterParticipant_new(PRESParticipant *participant, PRESParticipantFacade *facade,
                                               REDAExclusiveArea *ea1, REDAExclusiveArea *ea2,
                                               const PRESInterParticipantProperty *property, REDAWorker *worker);
bool PRESInterParticipant_delete(PRESInterParticipant *self, REDAWorker *worker);
// Starts the automatic assertion (when not optimised away). False after
// shutdown or when the event cannot be posted.
bool PRESInterParticipant_enable(PRESInterParticipant *self, REDAWorker *worker);
bool PRESInterParticipant_shutdown(PRESInterParticipant *self, REDAWorker *worker);
// False for a selector other than the two writers.
bool PRESInterParticipant_shutdownWriter(PRESInterParticipant *self, DDS_Long writer, REDAWorker *worker);
// False when the writer is shut down or the channel is not enabled.
bool PRESInterParticipant_assertLiveliness(PRESInterParticipant *self, DDS_Long writer, REDAWorker *worker);
std::int64_t PRESInterParticipant_getAssertionCount(const PRESInterParticipant *self, DDS_Long writer);
bool PRESInterParticipant_getProperty(const PRESInterParticipant *self, PRESInterParticipantProperty *property);
