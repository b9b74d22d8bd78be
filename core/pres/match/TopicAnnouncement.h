// Topic announcements on the domain bus: every enabled topic of a
// participant of this process is announced in its domain (id and tag), so
// that two participants that give one topic name types that are not
// consistent (different names, or type objects neither of which the other
// can be assigned to) each learn it. The listener of both topics is told
// once per such pair, when the second of them is announced. Endpoints
// heard from other processes are weighed against the announcements too:
// each announcement is told once per remote endpoint whose type is not
// consistent with its own.
//
// Locks: the bus's mutex is a leaf lock, never held while a listener runs.
// Listeners run on the thread that announces; withdrawing an announcement
// waits for the deliveries to it that other threads are making, so that its
// listener data may be freed once withdraw returns.
#pragma once
#include "core/pres/match/TypeMatch.h"
#include "dds_c/dds_c_types.h"

struct REDAWorker;
struct PRESTopicAnnouncement;

struct PRESTopicAnnouncementListener {
    void *data;
    void (*onInconsistentTopic)(void *data, REDAWorker *worker);
};

// owner tells participants apart: announcements of one owner are never
// inconsistent with each other. NULL (logged nowhere) for a missing name or
// an exhausted heap.
// type: what the topic's endpoints announce of its type, copied (NULL:
// the name alone).
PRESTopicAnnouncement *PRESTopicAnnouncement_announce(DDS_Long domainId, const char *domainTag, const void *owner,
                                                      const char *topicName, const char *typeName,
                                                      const PRESTopicAnnouncementListener *listener, REDAWorker *worker,
                                                      const PRESTypeView *type = nullptr);
// A writer or reader of another process, announced (again) in the domain.
void PRESTopicAnnouncement_noteRemoteEndpoint(DDS_Long domainId, const char *domainTag,
                                              const PRESPsRemoteEndpointRecord &endpoint, REDAWorker *worker);
void PRESTopicAnnouncement_withdraw(PRESTopicAnnouncement *self);
