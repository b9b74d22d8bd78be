// What white-box tests outside the domain read of a participant: its head,
// the part every area below the domain sees, never its private declaration.
#pragma once

#include "src/infrastructure/entity/ParticipantHead.h"

namespace ddstest {

inline DDS_ParticipantHead *headOf(const DDS_DomainParticipant *p) {
    return DDS_ParticipantHead_of(const_cast<DDS_DomainParticipant *>(p));
}

// The calling thread's worker of the participant's globals.
inline REDAWorker *workerOf(const DDS_DomainParticipant *p) {
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(headOf(p)->globals);
}

}  // namespace ddstest
