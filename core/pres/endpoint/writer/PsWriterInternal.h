// What the writer's sources share: the few checks and helpers both the
// write path and the writer's other operations use. Called with the
// writer's mutex held where the name says Locked.
#pragma once

#include <algorithm>

#include "core/cdr/CdrStream.h"
#include "core/osapi/Assert.h"
#include "core/pres/endpoint/PsEndpointImpl.h"

namespace prespswriter {

inline constexpr DDS_Short kXcdr2Representation = 2;

// The encapsulation the writer's payloads go out with: the representation it
// offers (the first of its list), little endian. The plug-in frames it for
// the type's extensibility, so that the header names what the body holds.
inline std::uint16_t encapsulationOf(const PRESPsWriter *w) {
    const PRESDataRepresentationQosPolicy &r = w->qos.representation;
    return r.length > 0 && r.value[0] == kXcdr2Representation ? OVX_CDR_ENCAPSULATION_CDR2_LE
                                                              : OVX_CDR_ENCAPSULATION_CDR_LE;
}

// The writer's mutex held: moves a lent sample back to the pool; false
// when the writer did not lend it. The pool keeps its capacity, so that the
// move allocates nothing.
inline bool returnLoan(PRESPsWriter *w, const void *sample) {
    OVX_ASSERT_HELD(w->mutex);
    auto it = std::find(w->loans.begin(), w->loans.end(), sample);
    if (it == w->loans.end()) {
        return false;
    }
    w->freeLoans.push_back(*it);
    w->loans.erase(it);
    return true;
}

// Whether a writer whose mutex the caller holds is enabled; the reason when not.
inline bool enabledLocked(const PRESPsWriter *w, std::uint32_t *failReason) {
    OVX_ASSERT_HELD(w->mutex);
    if (!w->enabled) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_ENABLED);
        return false;
    }
    return true;
}

}  // namespace prespswriter

// The writer's mutex held: the instance's history let go and the instance
// forgotten (a write waiting for room is woken).
void PRESPsWriter_forgetInstanceLocked(PRESPsWriter *w, PRESPsWriterInstance *inst);
// With no lock held: the cookies of the changes the history let go, to the
// listener.
void PRESPsWriter_tellRemoved(PRESPsWriter *w, REDAWorker *worker);
// The writer's mutex held: when the instance, as it now stands, is to be
// forgotten by the writer's data lifecycle (PsWriterPurge.cpp).
void PRESPsWriter_notePurgeLocked(PRESPsWriter *w, PRESPsWriterInstance &inst);
// The purge of the instances the data lifecycle lets go: started at enable
// and after a QoS change when a delay is finite (stopped with
// PRESPsWriter_stopPurge).
void PRESPsWriter_startPurge(PRESPsWriter *w);
// A change reader refused for want of room, owed to it from now on (a
// reference of each taken). Without memory it is lost for that reader.
void PRESPsWriter_owe(PRESPsWriter *w, PRESPsReader *reader, PRESPsChange *change);
// With no lock held: offers what is owed to local readers again, in order,
// until each reader refuses; true when something is still owed to reader
// (NULL: to any).
bool PRESPsWriter_offerOwed(PRESPsWriter *w, const PRESPsReader *reader, REDAWorker *worker);
