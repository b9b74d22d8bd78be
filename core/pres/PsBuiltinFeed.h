// Builtin-topic readers: core readers whose samples come from discovery
// rather than from a writer. Discovery fills a sample of the reader's type
// (the type plug-in of a builtin topic serializes nothing) and feeds it; the
// reader files it under the instance of its 16-octet key as a change of the
// source it names, so that read, take, conditions, listeners, history and
// instance states behave as for any other reader. Each read copies the fed
// sample into a sample of the reader's pool with the plug-in's copy.
//
// Locks: none of its own. Feeding takes the reader's locks and calls its
// listeners; the caller holds nothing the reader's listeners may need.
#pragma once

#include "core/pres/endpoint/PsEndpoint.h"

struct PRESPsEndpointBase;

// Files sample (owned from now on, freed with release when the reader
// drops it, also on failure) as the alive value of the instance of key,
// from source. False when the reader refused it or the heap is exhausted.
bool PRESPsReader_feedSample(PRESPsReader *reader, const unsigned char key[16], const MIGRtpsGuid *source, void *sample,
                             void (*release)(void *sample), REDAWorker *worker);
// What a change fed on behalf of a writer carries beyond its source (the
// reader's remote-writer queues): fields left unset keep the feed's own
// (the time of the feed, the source's GUID and the feed's number).
struct PRESPsFeedInfo {
    bool hasSourceTimestamp = false;
    OVXNtpTime sourceTimestamp{};
    bool hasIdentity = false;
    MIGRtpsGuid identityGuid{};
    DDS_SequenceNumber_t identitySn{};
    MIGRtpsGuid relatedGuid{};
    DDS_SequenceNumber_t relatedSn{};
    MIGRtpsGuid relatedSourceGuid{};
    bool topicQueryReply = false;
    unsigned char topicQueryGuid[16] = {};
};
// Files one change of the instance of key from source: a write carries
// sample (owned from now on, freed with release, also on failure), a
// dispose or unregister none. info may be NULL.
bool PRESPsReader_feedChange(PRESPsReader *reader, PRESPsChangeKind kind, const unsigned char key[16],
                             const MIGRtpsGuid *source, void *sample, void (*release)(void *sample),
                             const PRESPsFeedInfo *info, REDAWorker *worker);
// The instance of key is gone: disposed, then unregistered by source.
bool PRESPsReader_feedDispose(PRESPsReader *reader, const unsigned char key[16], const MIGRtpsGuid *source,
                              REDAWorker *worker);

// What the local endpoint now announces (announce) or that it is withdrawn
// goes to discovery, which tells the builtin readers of the other
// participants; called after the endpoint went on or off the domain bus.
void PRESPsEndpoint_tellDiscovery(PRESPsEndpointBase *endpoint, bool announce, REDAWorker *worker);
// After a change of what endpoints announce (rematch): the endpoint, and
// every endpoint of group, announce anew.
void PRESPsEndpoint_tellDiscoveryChanged(PRESPsEndpointBase *endpoint, const void *group, REDAWorker *worker);
