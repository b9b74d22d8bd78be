// What a writer tells a reader that asks for the state of its instances:
// the last change of every instance its history holds.
//
// Locks: takes the writer's history snapshot as a late joiner does; none
// of its own.
#pragma once

#include <vector>

#include "core/pres/endpoint/PsEndpoint.h"

struct PRESInstanceStateEntry {
    unsigned char keyHash[16];
    PRESPsChangeKind state;  // write: alive
    OVXNtpTime timestamp;
    DDS_SequenceNumber_t sn;
};

// The instances of service's writer of GUID writer in domainId, in the order
// of their last changes. False when the participant has no such writer or
// the heap runs out.
bool PRESPsService_collectInstanceStates(PRESPsService *service, DDS_Long domainId, const MIGRtpsGuid *writer,
                                         std::vector<PRESInstanceStateEntry> *out);
