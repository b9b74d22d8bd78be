// The host and instance identifiers of the GUIDs this process makes: words
// of the machine's hardware address, read once, and a counter of instances
// under the generator's own lock.
#include "src/runtime/RtpsAppIdGenerator.h"

#include <cstddef>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Process.h"
#include "core/reda/LockGuard.h"
#include "dds_c/dds_c_log.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// The generator's mutex for a scope; a failure to take or give it is
// logged under method.
class GeneratorLock {
public:
    // The constructor only logs a failed take, so each user must check taken() before touching the
    // generator's fields.
    GeneratorLock(DDS_RtpsAppIdGenerator *generator, const char *method) : lock_(generator->mutex), method_(method) {
        if (!lock_.held()) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        }
    }
    // Also runs after an explicit give(), so release() is then called a second time on the same
    // guard.
    ~GeneratorLock() { give(); }
    GeneratorLock(const GeneratorLock &) = delete;
    GeneratorLock &operator=(const GeneratorLock &) = delete;
    bool taken() const { return lock_.held(); }
    // False, logged, when the mutex cannot be given.
    bool give() {
        if (!lock_.release()) {
            DDSLog_exception(kSubmodule, method_, OVX_LOG_MUTEX_GIVE_FAILURE, 0);
            return false;
        }
        return true;
    }

private:
    REDALockGuard lock_;
    // Only the pointer is kept, so the name must outlive the lock; the callers here pass string
    // literals.
    const char *method_;
};

// An all-zero hwAddress marks the address as not yet read, so a read that leaves it zero is
// repeated on the next call. The caller must hold the generator's mutex.
void readHardwareAddressOnce(DDS_RtpsAppIdGenerator *self) {
    bool allZero = true;
    for (std::uint8_t b : self->hwAddress) {
        allZero = allZero && b == 0;
    }
    if (allZero) {
        OVXOsapiHost_getHWAddress(self->hwAddress);
    }
}

// The first byte becomes the highest: 0x0A, 0x0B, 0x0C, 0x0D give 0x0A0B0C0D, whatever the byte
// order of the machine. The casts come before the shifts so that a first byte of 0x80 or more is
// not shifted into the sign bit of an int.
std::uint32_t bigEndianWord(const std::uint8_t *bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

// The hardware-address word at offset (0 or 4), read once.
std::uint32_t hardwareAddressWord(DDS_RtpsAppIdGenerator *self, std::size_t offset, const char *method) {
    GeneratorLock lock(self, method);
    if (!lock.taken()) {
        return 0;
    }
    readHardwareAddressOnce(self);
    // Copied while the mutex is held; offset 4 reads bytes 4 to 7, so hwAddress must hold at least
    // eight bytes.
    const std::uint32_t word = bigEndianWord(self->hwAddress + offset);
    // A failed give discards the word, so callers see 0 for either lock failure.
    return lock.give() ? word : 0;
}

}  // namespace

DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_new(std::uint32_t processId) {
    static const char *const METHOD_NAME = "DDS_RtpsAppIdGenerator_new";
    auto *self = OVXOsapiHeap_allocateStructure<DDS_RtpsAppIdGenerator>("struct DDS_RtpsAppIdGenerator");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_RtpsAppIdGenerator)));
        return nullptr;
    }
    *self = DDS_RtpsAppIdGenerator{};
    self->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "RtpsAppIdGenerator mutex");
        // No mutex exists yet, so the structure alone is released.
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->processId = processId;
    return self;
}

void DDS_RtpsAppIdGenerator_delete(DDS_RtpsAppIdGenerator *self) {
    if (self == nullptr) {
        return;
    }
    // Must come before the record is reset, which would lose the mutex pointer.
    OVXOsapiSemaphore_delete(self->mutex);
    *self = DDS_RtpsAppIdGenerator{};
    OVXOsapiHeap_freeStructure(self);
}

std::uint32_t DDS_RtpsAppIdGenerator_get_rtps_host_id(DDS_RtpsAppIdGenerator *self) {
    GeneratorLock lock(self, "DDS_RtpsAppIdGenerator_get_rtps_host_id");
    if (!lock.taken()) {
        return self->hostId;
    }
    // Zero means not looked up yet; a nonzero identifier is kept for later calls.
    if (self->hostId == 0) {
        self->hostId = OVXOsapiHost_getId();
    }
    return self->hostId;
}

std::uint32_t DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(DDS_RtpsAppIdGenerator *self) {
    return hardwareAddressWord(self, 0, "DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac");
}

// Leaves instanceCounter alone, so repeated calls give the same word once the address is read.
std::uint32_t DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(DDS_RtpsAppIdGenerator *self) {
    return hardwareAddressWord(self, 4, "DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac");
}

std::uint32_t DDS_RtpsAppIdGenerator_generate_rtps_instance_id(DDS_RtpsAppIdGenerator *self) {
    GeneratorLock lock(self, "DDS_RtpsAppIdGenerator_generate_rtps_instance_id");
    if (!lock.taken()) {
        return 0;
    }
    // Incremented before it is returned, and still under the lock: a counter at 0 yields 1, then
    // 2, which keeps these apart from the 0 of a failed take.
    return ++self->instanceCounter;
}
