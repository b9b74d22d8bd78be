// The presentation layer's wait-set: blocks one thread at a time until an
// attached condition triggers or a timeout passes.
//
// Wake-up options: the waiting thread is woken once maxEventCount trigger
// events have come (conditions already triggered when the wait starts count
// as events), or maxEventDelay after the first event, whichever is first.
// A masked condition stays attached but neither wakes the wait-set nor is
// listed among the active conditions.
//
// A wait that found nothing active spins a few tens of microseconds before
// it sleeps, when the previous wait was answered soon and the process may
// use more than one CPU: an answer that comes meanwhile then costs its
// trigger no wake-up.
//
// Protocol: after a successful wait the caller iterates the active
// conditions and then calls PRESWaitSet_end_wait; until then the wait-set
// refuses another wait and its deletion. A wait that times out or fails
// ends by itself.
//
// Locks: the operations enter the wait-set's exclusive area with the
// caller's worker (the iteration holds it from start to end), then take the
// leaf locks (a condition's mutex, then the wait-set's state mutex); the
// waiting thread spins or sleeps on a word of its own holding nothing.
#pragma once

#include <cstdint>

#include "core/clock/NtpTime.h"
#include "core/pres/condition/Condition.h"

// NULL for a count below 1, a NULL area or an exhausted heap.
PRESWaitSet *PRESWaitSet_new_ex(std::int32_t maxEventCount, const OVXNtpTime *maxEventDelay, REDAExclusiveArea *area,
                                REDAWorker *worker);
// Detaches every condition and frees the wait-set; PRES_RETCODE_WAITING
// (nothing changed) while a thread waits in it.
std::uint32_t PRESWaitSet_delete(PRESWaitSet *self, REDAWorker *worker);

// Attaching an attached condition again changes nothing. The flag is
// reserved and passed through.
std::uint32_t PRESWaitSet_attach_condition(PRESWaitSet *self, PRESCondition *condition, REDAWorker *worker, int flag);
// PRES_RETCODE_PRECONDITION_NOT_MET for a condition that is not attached.
std::uint32_t PRESWaitSet_detach_condition(PRESWaitSet *self, PRESCondition *condition, REDAWorker *worker);
std::uint32_t PRESWaitSet_mask_condition(PRESWaitSet *self, PRESCondition *condition, bool enabled, REDAWorker *worker);

// PRES_RETCODE_OK when conditions are active, PRES_RETCODE_TIMEOUT when the
// timeout (NULL or infinite: none) passed without any, PRES_RETCODE_WAITING
// when another wait has not ended.
std::uint32_t PRESWaitSet_wait(PRESWaitSet *self, const OVXNtpTime *timeout, REDAWorker *worker);
void PRESWaitSet_end_wait(PRESWaitSet *self, REDAWorker *worker);

// Iteration over the attached (or only the active) conditions, in the order
// they were attached. start answers their number (0 when the area cannot be
// entered); next answers NULL at the end.
std::int32_t PRESWaitSet_start_conditions_iterator(PRESWaitSet *self, bool activeOnly, REDAWorker *worker);
PRESCondition *PRESWaitSet_get_next_condition(PRESWaitSet *self, REDAWorker *worker);
void PRESWaitSet_end_conditions_iterator(PRESWaitSet *self, REDAWorker *worker);

std::uint32_t PRESWaitSet_setWakeupOptions(PRESWaitSet *self, std::int32_t maxEventCount,
                                           const OVXNtpTime *maxEventDelay, REDAWorker *worker);
std::uint32_t PRESWaitSet_getWakeupOptions(PRESWaitSet *self, std::int32_t *maxEventCount, OVXNtpTime *maxEventDelay,
                                           REDAWorker *worker);

// Called by a condition, under its mutex, when its trigger rises.
void PRESWaitSet_onConditionTriggeredI(PRESWaitSet *self, const PRESCondition *condition);
// Called by a condition, under its mutex, when it is deleted.
void PRESWaitSet_forgetConditionI(PRESWaitSet *self, const PRESCondition *condition);

// How many threads are blocked in wait (they found no active condition and
// spin or sleep until a trigger, an option change or their deadline). Lets a test
// know that a wait really blocks before it triggers a condition.
std::int32_t PRESWaitSet_getBlockedWaiterCountI(const PRESWaitSet *self);
// Whether the waiting thread has stopped looking and sleeps: lets a test
// raise a trigger that must wake a sleeper rather than meet a looking one.
bool PRESWaitSet_isWaiterAsleepI(const PRESWaitSet *self);
