// The callback guard: what a worker records while a listener callback runs
// on it, and the rules that decide whether an operation called from inside
// a callback may run (which exclusive area it may enter, which entity it may
// delete, whether a nested callback may start).
#pragma once

#include "core/reda/ExclusiveArea.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_entity.h"

struct DDS_DomainParticipantGlobals;

// One per worker; used by the worker's thread only.
struct DDS_CallbackInfo {
    DDS_Entity *entity;                // NULL: no callback runs
    REDAExclusiveArea *exclusiveArea;  // the entity's area
    DDS_UnsignedLong statusKind;       // of the outermost callback
    DDS_Boolean recursionForbidden;
    DDS_Long depth;  // nested callbacks
    // The entities of the callbacks nested in the outermost one (a
    // subscriber's data-on-readers callback telling its readers), the
    // innermost last; none of them may be deleted either. Deeper nesting
    // is counted but not listed.
    DDS_Entity *nested[7];
};

// May the calling worker, perhaps inside a listener callback, enter `area`
// (NULL: the operation enters none) and delete `entity` (NULL: it deletes
// none)? Logs the reason of a refusal.
DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals *globals,
                                                             REDAExclusiveArea *area, DDS_Entity *entity,
                                                             REDAWorker *worker);

// Around every listener callback.
DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *entity, DDS_UnsignedLong statusKind,
                                          DDS_Boolean recursionForbidden, REDAWorker *worker);
DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *entity, REDAWorker *worker);

// The one way a listener forwarder calls an application callback: entering
// the callback records it on the worker; when the guard refuses the entry
// (a nested callback inside one that forbids recursion), the callback is
// not called and nothing is cleared, so the outer callback's record stays
// intact. Answers whether the callback ran.
template <typename Callback>
bool DDS_Entity_forwardCallbackI(DDS_Entity *entity, DDS_UnsignedLong statusKind, DDS_Boolean recursionForbidden,
                                 REDAWorker *worker, Callback &&callback) {
    if (!DDS_Entity_set_callback_infoI(entity, statusKind, recursionForbidden, worker)) {
        return false;
    }
    callback();
    DDS_Entity_clear_callback_infoI(entity, worker);
    return true;
}

// The object-per-worker functions of the callback information.
void *DDS_DomainParticipantGlobals_create_callbackInfoI(void *param, REDAWorker *worker);
void DDS_DomainParticipantGlobals_destroy_callbackInfoI(void *info, void *param, REDAWorker *worker);
