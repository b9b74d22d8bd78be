// The core flow controllers: named token buckets that pace the samples of
// the flows (writers) attached to them.
//
// A controller holds a bucket of tokens. At every period, on the event
// thread of the table's database, tokensLeakedPerPeriod of the unused
// tokens leak away (-1: all of them), then tokensAddedPerPeriod are added
// (-1: the bucket fills), up to maxTokens (-1: no limit). A sample costs
// its size divided by bytesPerToken, rounded up (-1: one token whatever its
// size), at least one token; one dearer than a full bucket is paid over the
// periods it takes, so that a token never carries more than bytesPerToken. A controller with
// an infinite period gets its tokens from trigger only, one period's worth
// at each call. An unlimited grant (tokensAddedPerPeriod -1, maxTokens -1)
// of a bucket that leaks pays for the samples pending at its period only.
//
// Pending samples are released while their tokens are there, in the order
// of the scheduling policy: earliest deadline first (ties: the sample
// queued first), highest priority first (a sample's own priority, else
// its flow's; a flow's samples leave in order, so the flow whose pending
// samples hold the highest goes first; ties: the sample queued first), or
// round robin over the flows, one sample of each flow in turn
// in the order the flows were added. A sample that cannot be paid for
// stops the release until more tokens come: samples are never overtaken
// by cheaper ones.
//
// Release runs where tokens appear: in the enqueuing thread when the
// bucket can pay at once, on the event thread at each period, in the
// triggering thread. The release callback runs with no lock of the
// controller held, so it may enqueue again; a release round hands its
// samples over in scheduling order.
//
// Locks: each table's and each controller's mutex are leaf locks, taken
// one at a time; a writer's repair pays (PRESFlowController_payNow), and
// its paced send reads the property, under its links mutex, which no
// controller takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/clock/NtpTime.h"
#include "dds_c/dds_c_types.h"

struct REDAWorker;
struct OVXEvent;
struct PRESFlowController;
struct PRESFlowControllerTable;
struct PRESFlowControllerFlow;

enum PRESFlowControllerSchedPolicy : DDS_Long {
    PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF = 0,
    PRES_FLOW_CONTROLLER_SCHED_POLICY_HPF = 1,
    PRES_FLOW_CONTROLLER_SCHED_POLICY_RR = 2,
};

struct PRESFlowControllerProperty {
    DDS_Long schedPolicy;
    DDS_Long isPeriodInfinite;  // 1: tokens come from trigger only
    DDS_Long bytesPerToken;
    DDS_Long maxTokens;
    DDS_Long tokensAddedPerPeriod;
    DDS_Long tokensLeakedPerPeriod;
    OVXNtpTime period;
};

// Called when a controller goes away, with its user-object area.
typedef void (*PRESFlowController_FinalizeFunction)(void *data, void *userObject, REDAWorker *worker);

// Releases one sample of a flow: flowData as given when the flow was
// added, sample as enqueued.
typedef void (*PRESFlowController_ReleaseFunction)(void *flowData, void *sample, REDAWorker *worker);

// ---- Table ----------------------------------------------------------------------------

// event: where the periods run (NULL: periods never run; trigger still
// does). userObjectSize and alignment size each controller's user-object
// area (size 0: none). finalize may be NULL. NULL when the heap refuses.
PRESFlowControllerTable *PRESFlowControllerTable_new(OVXEvent *event, DDS_Long userObjectSize,
                                                     DDS_Long userObjectAlignment,
                                                     PRESFlowController_FinalizeFunction finalize, void *finalizeData);
// Destroys every controller left (finalizer called for each, flows or
// not) and the table.
void PRESFlowControllerTable_delete(PRESFlowControllerTable *self, REDAWorker *worker);

// NULL with *failReason PRES_RETCODE_NOT_UNIQUE for a name in use,
// PRES_RETCODE_BAD_PARAMETER for a missing name or an unknown policy,
// PRES_RETCODE_OUT_OF_RESOURCES when the heap refuses.
PRESFlowController *PRESFlowControllerTable_create(PRESFlowControllerTable *self, std::uint32_t *failReason,
                                                   const char *name, bool vendorSpecific,
                                                   const PRESFlowControllerProperty *property, REDAWorker *worker);
// Refuses with PRES_RETCODE_PRECONDITION_NOT_MET while flows are attached
// and with PRES_RETCODE_BAD_PARAMETER for a controller of another table.
bool PRESFlowControllerTable_destroy(PRESFlowControllerTable *self, std::uint32_t *failReason,
                                     PRESFlowController *controller, REDAWorker *worker);
PRESFlowController *PRESFlowControllerTable_lookup(PRESFlowControllerTable *self, const char *name, REDAWorker *worker);
DDS_Long PRESFlowControllerTable_getCount(PRESFlowControllerTable *self);
// Visits the controllers in creation order with the table locked (visit
// must not create or destroy controllers); visiting stops when visit
// answers false.
void PRESFlowControllerTable_forEach(PRESFlowControllerTable *self,
                                     bool (*visit)(void *data, PRESFlowController *controller), void *data);

// ---- Controller -----------------------------------------------------------------------

const char *PRESFlowController_getName(const PRESFlowController *self);
void *PRESFlowController_getUserObject(const PRESFlowController *self);
PRESFlowController *PRESFlowController_fromUserObject(const void *userObject);
PRESFlowControllerTable *PRESFlowController_getTable(const PRESFlowController *self);
bool PRESFlowController_isVendorSpecific(const PRESFlowController *self);
bool PRESFlowController_getProperty(const PRESFlowController *self, PRESFlowControllerProperty *property,
                                    REDAWorker *worker);
// The most payload octets a paced writer's fragment may carry, so that each
// costs one token and no token carries more than its bytes (payload, not
// datagram, octets: samples and repairs are charged by their payload, and
// the headers cost no more fragmented than whole). 0: no cap (a NULL
// controller, one token per sample whatever its size, or a grant without
// bounds, which paces nothing and leaves fragments to the transport).
std::size_t PRESFlowController_getFragmentCap(const PRESFlowController *self);
// Octets as a controller counts them: what lies beyond its range costs
// as much as the largest count, which a bucket pays over its periods.
inline DDS_Long PRESFlowController_octets(std::size_t bytes) {
    return static_cast<DDS_Long>(bytes < 0x7fffffffu ? bytes : 0x7fffffffu);
}

// Applies a new property; the tokens held are cut to the new maximum. A
// new period takes effect from now. False for an unknown policy.
bool PRESFlowController_setProperty(PRESFlowController *self, const PRESFlowControllerProperty *property,
                                    REDAWorker *worker);
// One period's tokens now, then a release round.
bool PRESFlowController_triggerFlow(PRESFlowController *self, REDAWorker *worker);
// Pays at once, ahead of what waits, for bytes sent outside the queue (a
// repair): true when the bucket holds their cost (one dearer than a full
// bucket takes a full one) or its grant is unlimited; false sets
// *retryInNs, the time until the next period (its period, or 100 ms for a
// controller paid by trigger alone).
bool PRESFlowController_payNow(PRESFlowController *self, DDS_Long bytes, std::int64_t *retryInNs);
DDS_Long PRESFlowController_getTokens(const PRESFlowController *self);  // -1: unlimited
DDS_Long PRESFlowController_getPendingCount(const PRESFlowController *self);

// ---- Flows --------------------------------------------------------------------------------

// A flow's samples are released through release(flowData, ...); priority
// serves highest-priority-first scheduling. NULL when the heap refuses.
PRESFlowControllerFlow *PRESFlowController_addFlow(PRESFlowController *self, DDS_Long priority,
                                                   PRESFlowController_ReleaseFunction release, void *flowData);
// Drops the flow's pending samples unreleased; false for a flow of
// another controller. Returns once no release round is handing samples
// over, so that flowData may go: never called from a release callback.
bool PRESFlowController_removeFlow(PRESFlowController *self, PRESFlowControllerFlow *flow);
// Queues a sample of size bytes with its deadline (earliest-deadline
// scheduling; NULL: none, after every deadline) and priority
// (highest-priority-first scheduling; 0 or -1: the flow's), then releases
// what the bucket can pay for. continued: sample is a first part of the
// one the flow's next enqueue completes (a sample paid and sent a token at
// a time); round robin counts the parts as one sample.
bool PRESFlowController_enqueue(PRESFlowController *self, PRESFlowControllerFlow *flow, void *sample, DDS_Long bytes,
                                const OVXNtpTime *deadline, REDAWorker *worker, DDS_Long priority = 0,
                                bool continued = false);
