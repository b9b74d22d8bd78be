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
