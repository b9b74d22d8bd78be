// Exclusive areas: named locks with a level, created by a worker factory and
// entered with a worker. An area is re-entrant for the worker that holds it.
// Areas are entered in increasing level: a worker that holds areas may enter
// only an area of a higher level than all of them (or one it already
// holds). Debug builds check this, log the offending pair and refuse the
// enter, so that a lock-order fault shows up as a failed call rather than a
// deadlock much later. They also refuse an enter by a thread that holds a
// leaf lock (core/reda/LockOrder.h lists the levels and every lock).
//
// Enter and leave do not allocate. core/reda/LockGuard.h holds an area for
// a scope.
#pragma once

#include <cstdint>

#include "core/reda/Worker.h"

// NULL for an exhausted heap.
REDAExclusiveArea *REDAWorkerFactory_createExclusiveAreaEx(REDAWorkerFactory *factory, int level, const char *name);
// Destroying a NULL area does nothing; the area must not be held. An area
// retained is freed once the last holder of a reference released it: work
// put off past its owner's deletion may still enter it, and finds the owner
// gone.
void REDAWorkerFactory_destroyExclusiveArea(REDAWorkerFactory *factory, REDAExclusiveArea *area);
void REDAExclusiveArea_retain(REDAExclusiveArea *area);
void REDAExclusiveArea_release(REDAExclusiveArea *area);

int REDAExclusiveArea_getLevel(const REDAExclusiveArea *area);
const char *REDAExclusiveArea_getName(const REDAExclusiveArea *area);

// False for a NULL worker or area, for a worker that already holds
// REDA_WORKER_MAX_HELD_AREAS areas, and (debug builds) for an enter out of
// level order or while the thread holds a leaf lock.
bool REDAWorker_enterExclusiveArea(REDAWorker *worker, REDAExclusiveArea *area);
// False when the worker does not hold the area.
bool REDAWorker_leaveExclusiveArea(REDAWorker *worker, REDAExclusiveArea *area);
bool REDAWorker_isInExclusiveArea(const REDAWorker *worker, const REDAExclusiveArea *area);
// Calls run(param) once, on the worker's thread, as soon as the worker
// leaves the last area it holds (after the area's lock is given back), so
// that work which enters other entities' areas runs outside the caller's.
// False, with nothing registered, when the worker holds no area or a call
// already waits: the caller then does the work itself.
bool REDAWorker_callWhenAreasLeft(REDAWorker *worker, void (*run)(void *), void *param);
