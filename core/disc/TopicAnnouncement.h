// Topic announcements on the domain bus: every enabled topic of a
// participant of this process is announced in its domain (id and tag), so
// that two participants that give one topic name different type names
// each learn it. The listener of both topics is told once per such pair,
// when the second of them is announced.
//
// Locks: the bus's mutex is a leaf lock, never held while a listener runs.
// Listeners run on the thread that announces; withdrawing an announcement
// waits for the deliveries to it that other threads are making, so that its
// listener data may be freed once withdraw returns.
#pragma once
#include "dds_c/dds_c_types.h"

struct REDAWorker;
struct DISCTopicAnnouncement;

struct DISCTopicAnnouncementListener {
    void *data;
    void (*onInconsistentTopic)(void *data, REDAWorker *worker);
};

// owner tells participants apart: announcements of one owner are never
// inconsistent with each other. NULL (logged nowhere) for a missing name or
// an exhausted heap.
DISCTopicAnnouncement *DISCTopicAnnouncement_announce(DDS_Long domainId, const char *domainTag, const void *owner,
                                                      const char *topicName, const char *typeName,
                                                      const DISCTopicAnnouncementListener *listener,
                                                      REDAWorker *worker);
void DISCTopicAnnouncement_withdraw(DISCTopicAnnouncement *self);
