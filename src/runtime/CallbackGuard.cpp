// Which operations are legal inside a listener callback: the callback
// record a thread carries while it runs one, and the check every public
// operation makes against it.
#include "src/runtime/CallbackGuard.h"

#include <algorithm>

#include "core/log/RedaTemplates.h"
#include "core/osapi/Heap.h"
#include "src/runtime/DomainParticipantGlobals.h"

extern "C" {
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION = {0x020F0042, "INTERNAL ERROR: illegal operation\n"};
// The two placeholders take the level already held and then the level asked for. A caller must
// pass two ints in that order, or the message reads the wrong way round.
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_EA_dd = {
    0x020F0043,
    "INTERNAL ERROR: illegal operation due to exclusive area problem. Cannot enter EA from level %d to level %d\n"};
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK = {0x020F0044,
                                                                     "ERROR: This operation is illegal in callback\n"};
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK = {
    0x020F0045, "ERROR: Cannot delete entity within the entity's callback\n"};
// Logged when an operation is tried inside a callback that forbids recursion. The template below
// is for a nested callback that was refused entry.
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK = {
    0x020F0046, "ERROR: Callback does not allow recursive operation\n"};
const OVXLogMessageTemplate DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd = {
    0x020F0047, "INTERNAL ERROR: recursive callback detected, previous status kind: %d current status kind: %d\n"};
}

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// NULL until the worker factory and its callback information have been built, and NULL again after
// teardown.
REDAObjectPerWorker *callbackInfoHandle() {
    return DDS_DomainParticipantGlobals_get_instanceI()->callbackInfoPerWorker.load(std::memory_order_acquire);
}

// Follows the length of the array in the header, at present seven, so the bounds tests here keep
// step when that length changes.
constexpr DDS_Long kListed = static_cast<DDS_Long>(sizeof(DDS_CallbackInfo::nested) / sizeof(DDS_Entity *));

// Whether a callback of the entity runs on the worker, outermost or nested.
bool isRunning(const DDS_CallbackInfo &info, const DDS_Entity *entity) {
    if (entity == info.entity) {
        return true;
    }
    // Depth counts the outermost callback too: depth 1 gives no listed entities, depth 3 gives
    // two, and depth 9 or more stops at seven. The lower bound keeps the end from falling before
    // the start at depth 0.
    DDS_Entity *const *end = info.nested + std::clamp<DDS_Long>(info.depth - 1, 0, kListed);
    return std::find(info.nested, end, entity) != end;
}

}  // namespace

// The first rule that fails decides which reason is logged. A worker that runs no callback passes
// at once, whatever the area or entity.
DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals *globals,
                                                             REDAExclusiveArea *area, DDS_Entity *entity,
                                                             REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_is_operation_legalI";
    const DDS_CallbackInfo *info = DDS_DomainParticipantGlobals_running_callbackI(globals, worker);
    if (info == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (info->recursionForbidden) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK, 0);
        return DDS_BOOLEAN_FALSE;
    }
    // With no area there is no level to compare, so such an operation is refused in every
    // callback.
    if (area == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK, 0);
        return DDS_BOOLEAN_FALSE;
    }
    // Tested before the areas, since an entity's own area equals the recorded one and its deletion
    // would otherwise pass below.
    if (entity != nullptr && isRunning(*info, entity)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK, 0);
        return DDS_BOOLEAN_FALSE;
    }
    if (info->exclusiveArea == nullptr || info->exclusiveArea == area) {
        return DDS_BOOLEAN_TRUE;
    }
    const int held = REDAExclusiveArea_getLevel(info->exclusiveArea);
    const int requested = REDAExclusiveArea_getLevel(area);
    // Areas are entered in rising level order, which keeps two threads from waiting for each
    // other. From level 20, another area at 10 or 20 is refused and one at 30 is allowed.
    if (requested <= held) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION_EA_dd, held, requested);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *entity, DDS_UnsignedLong statusKind,
                                          DDS_Boolean recursionForbidden, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Entity_set_callback_infoI";
    REDAObjectPerWorker *handle = callbackInfoHandle();
    auto *info = static_cast<DDS_CallbackInfo *>(REDAWorker_assertObject(worker, handle));
    if (info == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, REDA_LOG_WORKER_CREATE_OBJECT_FAILURE, 0);
        return DDS_BOOLEAN_FALSE;
    }
    if (info->entity != nullptr) {
        // The refusal comes before any change to the record, so the outer callback's entry stays
        // as it was.
        if (info->recursionForbidden) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd,
                             static_cast<int>(info->statusKind), static_cast<int>(statusKind));
            return DDS_BOOLEAN_FALSE;
        }
        // At depth 1 the first nested entity goes to slot 0. At depth 8 the index would be 7, one
        // past the end, so that entity is counted but not stored.
        if (info->depth - 1 < kListed) {
            info->nested[info->depth - 1] = entity;
        }
        // Area and status kind keep the outermost callback's values, so operations in a nested
        // callback are judged against the outermost area.
        ++info->depth;
    } else {
        info->entity = entity;
        info->exclusiveArea = entity != nullptr ? entity->_ea : nullptr;
        info->statusKind = statusKind;
        info->depth = 1;
    }
    // Overwriting loses nothing: a nested callback gets here just when the outer one allowed
    // recursion.
    info->recursionForbidden = recursionForbidden;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Entity_clear_callback_infoI";
    REDAObjectPerWorker *handle = callbackInfoHandle();
    auto *info = worker != nullptr && handle != nullptr
                     ? static_cast<DDS_CallbackInfo *>(REDAWorker_getObject(worker, handle))
                     : nullptr;
    if (info == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, REDA_LOG_WORKER_GET_OBJECT_FAILURE, 0);
        return DDS_BOOLEAN_FALSE;
    }
    // An unbalanced clear leaves the record idle rather than negative.
    if (--info->depth <= 0) {
        info->depth = 0;
        info->entity = nullptr;
        info->exclusiveArea = nullptr;
    }
    // A callback that is still running allowed the nested one, so false is its own value again.
    // The nested entity needs no erasing, as the lower depth puts it out of reach of isRunning.
    info->recursionForbidden = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

void *DDS_DomainParticipantGlobals_create_callbackInfoI(void *, REDAWorker *) {
    auto *info = OVXOsapiHeap_allocateStructure<DDS_CallbackInfo>("DDS_CallbackInfo");
    // The cleared record has a NULL entity and depth 0, the idle state that the next entry tests
    // for.
    if (info != nullptr) {
        *info = DDS_CallbackInfo{};
    }
    return info;
}

void DDS_DomainParticipantGlobals_destroy_callbackInfoI(void *info, void *, REDAWorker *) {
    if (info != nullptr) {
        OVXOsapiHeap_freeStructure(static_cast<DDS_CallbackInfo *>(info));
    }
}
