// The factory's registry of named records: a record is made by its first
// assertion and destroyed with its last release, and the list has a lock
// of its own when the configuration asks for one.
#include "src/domain/Registry.h"

#include <cstddef>
#include <cstring>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockGuard.h"
#include "src/runtime/Arguments.h"

// The default initializer below fills the same eleven four-byte values: 1 + 1 + 7 + 2. A field
// added or widened stops the build here.
static_assert(sizeof(DDS_RegistryConfiguration) == 11 * 4, "registry configuration layout");
// DDS_Registry_new sizes the pool buffers from this offset. If the record's header grows, the 65
// used there has to change with it.
static_assert(offsetof(DDS_RegistryRecord, nameStorage) == 64, "registry record layout");

extern "C" {
const OVXLogMessageTemplate DDS_LOG_REGISTRY_LOCKING_FROM_STATE = {0x020F0060, "Locking the storage service\n"};
const OVXLogMessageTemplate DDS_LOG_REGISTRY_UNLOCKING_FROM_STATE = {0x020F0061, "Unlocking the storage service\n"};
const OVXLogMessageTemplate DDS_LOG_REGISTRY_LIST_NOT_EMPTY = {0x020F0062, "The list of records is not empty\n"};
const OVXLogMessageTemplate DDS_LOG_REGISTRY_RECORD_NOT_FOUND_s = {0x020F0063,
                                                                   "The record with key %s was not found\n"};
}

const DDS_RegistryConfiguration DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT = {128, 1, {2, -1, -1, 0, 0, 0, 0}, {0, 0}};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Holds the registry mutex for a scope when the registry is thread-safe.
class RegistryLock {
public:
    // take runs while lock_ is being built, so the locking message is logged before the mutex is
    // requested. A registry without a mutex passes null to the guard and logs nothing.
    explicit RegistryLock(DDS_Registry *registry) : threadSafe_(registry->mutex != nullptr), lock_(take(registry)) {}
    // The body of a destructor runs before its members are destroyed, so the unlocking message is
    // logged while the mutex is still held.
    ~RegistryLock() {
        if (threadSafe_) {
            DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, "DDS_Registry_unlock", DDS_LOG_REGISTRY_UNLOCKING_FROM_STATE,
                           0);
        }
    }
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;

private:
    static OVXOsapiSemaphore *take(DDS_Registry *registry) {
        if (registry->mutex != nullptr) {
            DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, "DDS_Registry_lock", DDS_LOG_REGISTRY_LOCKING_FROM_STATE, 0);
        }
        return registry->mutex;
    }
    bool threadSafe_;
    REDALockGuard lock_;
};

// A linear search that expects the caller to hold a RegistryLock. The pointer it returns is good
// only while that lock is held, unless the caller owns a reference.
DDS_RegistryRecord *findRecord(DDS_Registry *registry, const char *name) {
    const std::size_t length = std::strlen(name);
    for (REDAInlineListNode *n = REDAInlineList_getFirst(registry->records); n != nullptr; n = n->next) {
        // The cast relies on node being the first member of the record.
        auto *record = reinterpret_cast<DDS_RegistryRecord *>(n);
        // Names match exactly, case included. Comparing lengths first keeps "abc" from matching
        // "abcd" and keeps memcmp within both strings.
        if (std::strlen(record->name) == length && std::memcmp(record->name, name, length) == 0) {
            return record;
        }
    }
    return nullptr;
}

// Both arguments of a record operation are required.
bool badArguments(const DDS_Registry *registry, const char *name, const char *method) {
    // The registry is tested first, and || stops there, so one call reports at most one missing
    // argument.
    return DDS_Argument_isMissingI(registry, kSubmodule, method, "self") ||
           DDS_Argument_isMissingI(name, kSubmodule, method, "name");
}

// The ok output is optional for callers of the registry.
void setOk(int *ok, int value) {
    if (ok != nullptr) {
        *ok = value;
    }
}

}  // namespace

// Has to run before the name is copied in, because a buffer from the pool doesn't yet point at its
// own storage.
void DDS_RegistryConfiguration_initializeRecord(DDS_RegistryRecord *record) { record->name = record->nameStorage; }

// The name lives inside the record, so there is no separate memory to give back.
void DDS_RegistryConfiguration_finalizeRecord(DDS_RegistryRecord *) {}

extern "C" DDS_C_API DDS_Registry *DDS_Registry_new(int *ok, const DDS_RegistryConfiguration *configuration) {
    static const char *const METHOD_NAME = "DDS_Registry_new";
    // Starting from 0 means the failure returns below needn't touch ok again.
    setOk(ok, 0);
    if (configuration == nullptr) {
        configuration = &DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT;
    }
    auto *self = OVXOsapiHeap_allocateStructure<DDS_Registry>("struct DDS_Registry");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry");
        return nullptr;
    }
    *self = DDS_Registry{nullptr, *configuration, nullptr, nullptr};
    // Serves as both the failure flag and the label for the log, so the three allocations share
    // one cleanup path.
    const char *failed = nullptr;
    self->records = OVXOsapiHeap_allocateStructure<REDAInlineList>("struct REDAInlineList");
    if (self->records == nullptr) {
        failed = "dds registry list";
    } else {
        REDAInlineList_init(self->records);
        // 64 bytes come before the name and one byte holds its terminator, so a limit of 128 gives
        // buffers of 193 bytes. A negative limit counts as 0 and gives 65.
        const std::size_t bufferSize =
            static_cast<std::size_t>(configuration->max_name_length > 0 ? configuration->max_name_length : 0) + 65;
        const REDAFastBufferPoolGrowthProperty growth = {configuration->record_pool_growth[0],
                                                         configuration->record_pool_growth[1],
                                                         configuration->record_pool_growth[2]};
        self->recordPool =
            REDAFastBufferPool_newWithParams(bufferSize, alignof(DDS_RegistryRecord), &growth, "DDS_RegistryRecord");
        if (self->recordPool == nullptr) {
            failed = "dds registry record pool";
        } else if (configuration->thread_safe) {
            // Without thread_safe the mutex stays null, and that null is what later tells
            // RegistryLock to do no locking.
            self->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
            if (self->mutex == nullptr) {
                failed = "dds registry mutex";
            }
        }
    }
    if (failed != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, failed);
        // The structure was filled with nulls before the first allocation, so the delete function
        // can tell a missing list from a real one.
        DDS_Registry_delete(self);
        return nullptr;
    }
    setOk(ok, 1);
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_Registry_delete(DDS_Registry *self) {
    if (self == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // Remaining records are reported but don't stop the deletion, and their destroy callbacks are
    // not called.
    if (self->records != nullptr && REDAInlineList_getSize(self->records) != 0) {
        // The records' values stay with whoever holds them.
        DDSLog_exception(kSubmodule, "DDS_Registry_delete", DDS_LOG_REGISTRY_LIST_NOT_EMPTY, 0);
    }
    OVXOsapiHeap_freeStructure(self->records);
    REDAFastBufferPool_delete(self->recordPool);
    // The registry takes no lock while deleting itself, so the caller must make sure that no other
    // thread is still using it.
    OVXOsapiSemaphore_delete(self->mutex);
    OVXOsapiHeap_freeStructure(self);
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void *DDS_Registry_assertRecord(int *ok, DDS_Registry *self, const char *name,
                                                     DDS_Registry_CreateFunction create, void *create_param,
                                                     DDS_Registry_DestroyFunction destroy, void *destroy_param) {
    static const char *const METHOD_NAME = "DDS_Registry_assertRecord";
    setOk(ok, 0);
    if (badArguments(self, name, METHOD_NAME)) {
        return nullptr;
    }
    // This bound is what makes the later strcpy fit its buffer. With a limit of 128, a name of 128
    // characters passes and one of 129 is refused.
    if (std::strlen(name) > static_cast<std::size_t>(self->configuration.max_name_length)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "name length too long");
        return nullptr;
    }
    RegistryLock lock(self);
    // A repeated assertion just adds a reference. Its create and destroy arguments are ignored,
    // and those of the first assertion stay in force.
    if (DDS_RegistryRecord *record = findRecord(self, name)) {
        ++record->refCount;
        setOk(ok, 1);
        return record->value;
    }
    auto *record = static_cast<DDS_RegistryRecord *>(REDAFastBufferPool_getBufferWithSize(self->recordPool, -1));
    if (record == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry record");
        return nullptr;
    }
    DDS_RegistryConfiguration_initializeRecord(record);
    std::strcpy(record->name, name);
    // create runs under the lock and before the record is in the list. A null value, from create
    // or for want of it, is still registered and reported with ok 1, so ok and not the pointer
    // tells success.
    record->value = create != nullptr ? create(name, create_param) : nullptr;
    // This reference belongs to the caller, who gives it back with DDS_Registry_releaseRecord.
    record->refCount = 1;
    record->destroy = destroy;
    record->destroyParam = destroy_param;
    // The record joins the list after its fields are set, so a search never meets a half-filled
    // one.
    REDAInlineList_addNodeToFrontEA(self->records, &record->node);
    setOk(ok, 1);
    return record->value;
}

extern "C" DDS_C_API void *DDS_Registry_findRecord(int *result, DDS_Registry *self, const char *name) {
    if (result != nullptr) {
        *result = DDS_REGISTRY_RECORD_NOT_FOUND;
    }
    if (badArguments(self, name, "DDS_Registry_findRecord")) {
        return nullptr;
    }
    RegistryLock lock(self);
    DDS_RegistryRecord *record = findRecord(self, name);
    if (record == nullptr) {
        // Logged as a local message and not as an exception, because a missing name is an ordinary
        // answer to a search.
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, "DDS_Registry_findRecord", DDS_LOG_REGISTRY_RECORD_NOT_FOUND_s,
                       name);
        return nullptr;
    }
    // A record without a value answers "not found"; it takes no reference,
    // which the caller would then never give back.
    if (record->value == nullptr) {
        return nullptr;
    }
    // A successful find counts as an assertion does: the caller owes one release for it.
    ++record->refCount;
    if (result != nullptr) {
        *result = DDS_REGISTRY_RECORD_FOUND;
    }
    return record->value;
}

extern "C" DDS_C_API int DDS_Registry_releaseRecord(DDS_Registry *self, const char *name) {
    if (badArguments(self, name, "DDS_Registry_releaseRecord")) {
        return DDS_REGISTRY_RECORD_NOT_FOUND;
    }
    RegistryLock lock(self);
    DDS_RegistryRecord *record = findRecord(self, name);
    if (record == nullptr) {
        return DDS_REGISTRY_RECORD_NOT_FOUND;
    }
    // A record leaves the list with its last reference.
    OVX_ASSERT(record->refCount > 0);
    // Assert, find, release, release takes the count through 1, 2, 1, 0, and the last step
    // destroys the record.
    if (--record->refCount == 0) {
        if (record->destroy != nullptr) {
            // The callback gets the name from the record's own storage, so it must run before the
            // buffer goes back and must not keep that pointer.
            record->destroy(record->name, record->value, record->destroyParam);
        }
        REDAInlineList_removeNodeEA(self->records, &record->node);
        DDS_RegistryConfiguration_finalizeRecord(record);
        // Comes last because the list node and the name are both part of this buffer.
        REDAFastBufferPool_returnBuffer(self->recordPool, record);
    }
    // Also the answer when other references remain; it says that the name was known, not that the
    // record is gone.
    return DDS_REGISTRY_RECORD_FOUND;
}
