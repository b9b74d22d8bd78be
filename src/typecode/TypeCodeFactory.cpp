// The process-wide type-code factory and the static primitive type codes.
#include <cstring>

#include "core/osapi/Heap.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/typecode/TypeCodeFactoryImpl.h"

// Builds a single shared record on first request, hands out its address afterwards, and empties it
// when the participant globals call back for teardown. Creation and teardown both run under two
// locks, the process-wide one first and the factory's own second, while an atomic flag lets later
// callers skip both. Besides this life cycle, the code supplies static type codes for the
// primitive kinds and helpers that allocate, move and reset type-code and member records. The
// statics are initialized with DDS_BOOLEAN_FALSE where the helpers pass DDS_BOOLEAN_TRUE.
#define DDS_PRIMITIVE_TC(NAME, KIND) \
    DDS_C_API DDS_TypeCode NAME = DDS_TYPECODE_NATIVE_INITIALIZER(KIND, DDS_BOOLEAN_FALSE)

extern "C" {
DDS_PRIMITIVE_TC(DDS_g_tc_null, DDS_TK_NULL);
DDS_PRIMITIVE_TC(DDS_g_tc_short, DDS_TK_SHORT);
DDS_PRIMITIVE_TC(DDS_g_tc_long, DDS_TK_LONG);
DDS_PRIMITIVE_TC(DDS_g_tc_ushort, DDS_TK_USHORT);
DDS_PRIMITIVE_TC(DDS_g_tc_ulong, DDS_TK_ULONG);
DDS_PRIMITIVE_TC(DDS_g_tc_float, DDS_TK_FLOAT);
DDS_PRIMITIVE_TC(DDS_g_tc_double, DDS_TK_DOUBLE);
DDS_PRIMITIVE_TC(DDS_g_tc_boolean, DDS_TK_BOOLEAN);
DDS_PRIMITIVE_TC(DDS_g_tc_char, DDS_TK_CHAR);
DDS_PRIMITIVE_TC(DDS_g_tc_octet, DDS_TK_OCTET);
DDS_PRIMITIVE_TC(DDS_g_tc_longlong, DDS_TK_LONGLONG);
DDS_PRIMITIVE_TC(DDS_g_tc_ulonglong, DDS_TK_ULONGLONG);
DDS_PRIMITIVE_TC(DDS_g_tc_longdouble, DDS_TK_LONGDOUBLE);
DDS_PRIMITIVE_TC(DDS_g_tc_wchar, DDS_TK_WCHAR);
DDS_PRIMITIVE_TC(DDS_g_tc_int8, DDS_TK_INT8);
DDS_PRIMITIVE_TC(DDS_g_tc_uint8, DDS_TK_UINT8);
}

extern "C" {
// All fields are null and nothing here builds or tears them down, so this instance needs neither
// the flag nor the locks. Having no mutex, it makes DDS_TypeCodeFactory_lock log and return false.
DDS_C_API DDS_TypeCodeFactory DDS_TypeCodeFactory_g_stateless_instance = {nullptr, nullptr, nullptr};
}

// Serializes building and emptying g_factory. Code that needs the process-wide lock as well must
// take that one first; the opposite order could deadlock against get_instance.
OVXOsapiGlobalLock OVX_TypeCodeFactory_g_lock;
// Zero means g_factory holds nothing usable, one means all its parts are built. It is
// constant-initialized, so it already reads zero if another static initializer asks for the
// factory.
std::atomic<int> DDS_TypeCodeFactory_g_initialized{0};

namespace {

// The one type-code factory: the API hands out a single instance, shared by
// every participant and type support of the process.
DDS_TypeCodeFactory g_factory;

// Serves the messages that take one string argument; lock failures have none and call the logger
// directly with 0.
void log(const char *method, const OVXLogMessageTemplate &tmpl, const char *what) {
    DDS_TypeCodeLog_exception(method, tmpl, what);
}

// Builds every part of the record; on failure releases what it built, so
// that a later call starts again from nothing.
bool initializeInstance() {
    const char *const method = "DDS_TypeCodeFactory_initialize_instance";
    g_factory = DDS_TypeCodeFactory{};
    g_factory.mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (g_factory.mutex == nullptr) {
        log(method, OVX_LOG_CREATION_FAILURE_s, "mutex");
        return false;
    }
    g_factory.tcList = DDS_TypeCodeFactoryGlobalList_new();
    if (g_factory.tcList == nullptr) {
        log(method, OVX_LOG_INIT_FAILURE_s, "tcList");
        OVXOsapiSemaphore_delete(g_factory.mutex);
        g_factory = DDS_TypeCodeFactory{};
        return false;
    }
    g_factory.tcProgramsList = DDS_TypeCodeFactoryProgramsList_new();
    if (g_factory.tcProgramsList == nullptr) {
        log(method, OVX_LOG_INIT_FAILURE_s, "tcProgramsList");
        // If the programs list fails, the two parts already built are released in reverse order,
        // and the record is then cleared so that no dangling pointers remain.
        DDS_TypeCodeFactoryGlobalList_delete(g_factory.tcList);
        OVXOsapiSemaphore_delete(g_factory.mutex);
        g_factory = DDS_TypeCodeFactory{};
        return false;
    }
    return true;
}

// What the participant globals call to tear the factory down; they hold
// the process-wide lock, which comes before this one.
void teardownUnderLock() {
    // If the lock cannot be taken, the factory stays built and the flag stays set; the callback
    // has no return value, so the log is the only trace.
    if (!OVXOsapi_globalLock(&OVX_TypeCodeFactory_g_lock)) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_finalize_instance", OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return;
    }
    DDS_TypeCodeFactory_teardownI();
    OVXOsapi_globalUnlock(&OVX_TypeCodeFactory_g_lock);
}

}  // namespace

// Both callers hold the factory lock, and this function does not take it itself. The flag check
// makes a repeated call do nothing, so the parts are not deleted twice.
void DDS_TypeCodeFactory_teardownI() {
    if (DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire) == 0) {
        return;
    }
    DDS_TypeCodeFactoryGlobalList_delete(g_factory.tcList);
    DDS_TypeCodeFactoryProgramsList_delete(g_factory.tcProgramsList);
    OVXOsapiSemaphore_delete(g_factory.mutex);
    g_factory = DDS_TypeCodeFactory{};
    DDS_TypeCodeFactory_g_initialized.store(0, std::memory_order_release);
}

extern "C" {

DDS_C_API DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_instance(void) {
    const char *const method = "DDS_TypeCodeFactory_get_instance";
    // The flag is published with release after every field is built, so a
    // reader that sees it set (acquire) sees the whole record.
    if (DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire) != 0) {
        return &g_factory;
    }
    // The process-wide lock comes first, as for every holder of the
    // participant globals, whose reference count it guards.
    if (!OVXOsapi_globalLock(&OVXOsapi_global_lock)) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return nullptr;
    }
    if (!OVXOsapi_globalLock(&OVX_TypeCodeFactory_g_lock)) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        OVXOsapi_globalUnlock(&OVXOsapi_global_lock);
        return nullptr;
    }
    DDS_TypeCodeFactory *result = &g_factory;
    // The flag is read again because another thread may have finished between the first check and
    // the lock. If A and B both read 0, A builds and stores 1 while B waits; B then reads 1 here
    // and returns the same record without building.
    if (DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire) == 0) {
        if (initializeInstance()) {
            // The flag has to be set before the participant globals are called: teardownI returns
            // at once while it is zero, so the failure branch below would otherwise leak the mutex
            // and both lists.
            DDS_TypeCodeFactory_g_initialized.store(1, std::memory_order_release);
            // The factory holds one reference on the participant globals;
            // they tear it down when that is the last reference left.
            if (DDS_DomainParticipantGlobals_initialize_for_type_code_factoryI(
                    DDS_DomainParticipantGlobals_get_instanceI(), teardownUnderLock) != DDS_RETCODE_OK) {
                log(method, OVX_LOG_CREATION_FAILURE_s, "participant globals");
                // This calls teardownI directly because the factory lock is already held here;
                // teardownUnderLock would try to take it a second time.
                DDS_TypeCodeFactory_teardownI();
                result = nullptr;
            }
        } else {
            log(method, OVX_LOG_INIT_FAILURE_s, "typecode factory");
            result = nullptr;
        }
    }
    // A failed unlock is only logged, and the result stands. The locks are released in the reverse
    // of the order they were taken.
    if (!OVXOsapi_globalUnlock(&OVX_TypeCodeFactory_g_lock)) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_MUTEX_GIVE_FAILURE, 0);
    }
    OVXOsapi_globalUnlock(&OVXOsapi_global_lock);
    return result;
}

DDS_C_API DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_stateless_instance(void) {
    return &DDS_TypeCodeFactory_g_stateless_instance;
}

// A factory that was never built, or is already gone, gives DDS_RETCODE_OK without touching the
// globals. Only the process-wide lock is taken here, because the teardown callback takes the
// factory lock itself. After a teardown the flag is zero again, so the next get_instance builds a
// new record.
DDS_C_API DDS_ReturnCode_t DDS_TypeCodeFactory_finalize_instance(void) {
    if (!OVXOsapi_globalLock(&OVXOsapi_global_lock)) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_finalize_instance", OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Only the factory's own reference being the last one lets go of the
    // globals, which tear the factory down with them.
    if (DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire) != 0 &&
        DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE,
                                               DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_finalize_instance", OVX_LOG_DESTRUCTION_FAILURE_s,
                                  "participant globals");
        result = DDS_RETCODE_ERROR;
    }
    OVXOsapi_globalUnlock(&OVXOsapi_global_lock);
    return result;
}

// The tests run left to right, so a null factory or null mutex never reaches the semaphore call.
// The mutex is held only when this returns true, and that caller must then pair it with
// DDS_TypeCodeFactory_unlock.
DDS_C_API DDS_Boolean DDS_TypeCodeFactory_lock(DDS_TypeCodeFactory *self) {
    if (self == nullptr || self->mutex == nullptr ||
        OVXOsapiSemaphore_take(self->mutex) != OVX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_lock", OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_TypeCodeFactory_unlock(DDS_TypeCodeFactory *self) {
    if (self == nullptr || !OVXOsapiSemaphore_give(self->mutex)) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_unlock", OVX_LOG_MUTEX_GIVE_FAILURE, 0);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The factory argument is ignored, so any pointer, even null, will do. The kind is compared as a
// whole value, and one outside these cases gives null without a log entry. The result points to a
// static object and must not be freed.
DDS_C_API const DDS_TypeCode *DDS_TypeCodeFactory_get_primitive_tc(DDS_TypeCodeFactory *, DDS_UnsignedLong kind) {
    switch (kind) {
        case DDS_TK_NULL:
            return &DDS_g_tc_null;
        case DDS_TK_SHORT:
            return &DDS_g_tc_short;
        case DDS_TK_LONG:
            return &DDS_g_tc_long;
        case DDS_TK_USHORT:
            return &DDS_g_tc_ushort;
        case DDS_TK_ULONG:
            return &DDS_g_tc_ulong;
        case DDS_TK_FLOAT:
            return &DDS_g_tc_float;
        case DDS_TK_DOUBLE:
            return &DDS_g_tc_double;
        case DDS_TK_BOOLEAN:
            return &DDS_g_tc_boolean;
        case DDS_TK_CHAR:
            return &DDS_g_tc_char;
        case DDS_TK_OCTET:
            return &DDS_g_tc_octet;
        case DDS_TK_LONGLONG:
            return &DDS_g_tc_longlong;
        case DDS_TK_ULONGLONG:
            return &DDS_g_tc_ulonglong;
        case DDS_TK_LONGDOUBLE:
            return &DDS_g_tc_longdouble;
        case DDS_TK_WCHAR:
            return &DDS_g_tc_wchar;
        case DDS_TK_INT8:
            return &DDS_g_tc_int8;
        case DDS_TK_UINT8:
            return &DDS_g_tc_uint8;
        default:
            return nullptr;
    }
}

}  // extern "C"

// ------------------------------------------------------------ records

void DDS_TypeCodeFactory_initialize_tc_recordI(DDS_TypeCode *tc, DDS_UnsignedLong kindWord) {
    *tc = DDS_TypeCode DDS_TYPECODE_NATIVE_INITIALIZER(kindWord, DDS_BOOLEAN_TRUE);
}

// The record comes from the heap and belongs to the caller; null means the allocation failed.
DDS_TypeCode *DDS_TypeCodeFactory_create_typecodeI(DDS_UnsignedLong kind) {
    DDS_TypeCode *tc = OVXOsapiHeap_allocateStructure<DDS_TypeCode>("DDS_TypeCode");
    if (tc == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_create_typecodeI", DDS_LOG_OUT_OF_RESOURCES_s,
                                  "allocating type code");
        return nullptr;
    }
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, kind);
    return tc;
}

// Moves the contents into a new heap record by a shallow copy, so whatever the old record pointed
// to now belongs to the new one. The source must not be null. The allocation comes first, so on
// failure the source is unchanged and still owns its contents.
DDS_TypeCode *DDS_TypeCodeFactory_move_tc(DDS_TypeCode *tc) {
    DDS_TypeCode *moved = OVXOsapiHeap_allocateStructure<DDS_TypeCode>("DDS_TypeCode");
    if (moved == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_move_tc", OVX_LOG_ANY_FAILURE_s, "allocate typecode");
        return nullptr;
    }
    std::memcpy(static_cast<void *>(moved), tc, sizeof *moved);
    // The new record is a plain one: an index stays behind and goes.
    if (tc->kind_word & DDS_TK_FLAG_INDEXED) {
        // The index is reached through the source, since only the DDS_TypeCode part was copied.
        // Deletion must come before the reset below, which overwrites the flag that tells an index
        // exists. For a kind word of K | DDS_TK_FLAG_INDEXED, the new record ends up with K.
        DDS_TypeCodeIndex_delete(reinterpret_cast<DDS_IndexedTypeCode *>(tc)->index);
        moved->kind_word &= ~DDS_TK_FLAG_INDEXED;
    }
    // The source becomes a plain long, so it no longer shares pointers with the new record and
    // finalizing both cannot release the same data twice.
    DDS_TypeCodeFactory_initialize_tc_recordI(tc, DDS_TK_LONG);
    return moved;
}

// Earlier contents are overwritten, not released, so a member that owns anything must be finalized
// first. A null member is ignored.
void DDS_TypeCodeFactory_initialize_memberI(DDS_TypeCode_Member *member) {
    if (member == nullptr) {
        return;
    }
    // Zeroing must come first, because it would wipe the defaults set below; fields not named
    // there stay zero or null.
    std::memset(static_cast<void *>(member), 0, sizeof *member);
    member->id = DDS_TYPECODE_MEMBER_ID_INVALID;
    member->bits = DDS_TYPECODE_NOT_BITFIELD;
    member->flags = DDS_TYPECODE_MEMBER_REQUIRED;
    member->visibility = DDS_PUBLIC_MEMBER;
    OVXXCdrTypeCodeAnnotations_initialize(&member->annotations);
}
