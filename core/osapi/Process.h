// Process and host identification of the core layer: the process id, the
// host id and hardware address, and the descriptive system information (host
// name, executable, build target, timestamps, user) that participants
// publish about themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The process id, read once and kept until reset (a child process created
// by fork resets it to see its own).
std::uint32_t OVXOsapiProcess_getId();
void OVXOsapiProcess_resetId();

// Descriptors held back for opens that need one only for a moment: kept
// from the participant factory's creation to its end, so that such an open
// still succeeds in a process whose every other descriptor is taken. One
// for each use, so that frequent mappings of other processes' queues never
// leave a library load without one.
enum OVXOsapiSpareUse {
    OVX_OSAPI_SPARE_LOADER,  // a library loaded on first use (the digest of a long key)
    OVX_OSAPI_SPARE_QUEUE,   // another process's queue, mapped at the first message to it
    OVX_OSAPI_SPARE_USES
};
void OVXOsapiProcess_keepSpareDescriptors();
void OVXOsapiProcess_releaseSpareDescriptors();
// Takes use's spare again if it is wanted, was lost (another thread took
// its number while it was lent) and a descriptor is free now.
void OVXOsapiProcess_retakeSpareDescriptor(OVXOsapiSpareUse use);
// Runs attempt(data) once more with use's spare given back to the system,
// taking it again after; false, without running it, when none is kept. One
// such attempt at a time.
bool OVXOsapiProcess_retryWithSpareDescriptor(OVXOsapiSpareUse use, bool (*attempt)(void *), void *data);
// Runs attempt(), which answers whether it is done (succeeded, or failed
// for another reason than a descriptor); when it is not, once more with
// use's spare. Whether it is done.
template <typename Attempt>
bool OVXOsapiProcess_withSpareDescriptor(OVXOsapiSpareUse use, Attempt &&attempt) {
    using Callable = std::remove_reference_t<Attempt>;
    if (attempt()) {
        OVXOsapiProcess_retakeSpareDescriptor(use);
        return true;
    }
    return OVXOsapiProcess_retryWithSpareDescriptor(
        use, [](void *a) { return (*static_cast<Callable *>(a))(); },
        const_cast<void *>(static_cast<const void *>(&attempt)));
}

// Seeds the core's pseudo-random generator.
void OVXOsapiUtility_srand(unsigned int seed);

// A 32-bit identifier of the host.
std::uint32_t OVXOsapiHost_getId();
// Who can share memory with this process, in 12 bytes: the first 8 name the
// running machine (the same in every network namespace of it, different on
// another machine or after a reboot), the last 4 the shared-memory file
// system in use (so processes whose /dev/shm differ, on one machine, tell
// each other apart). Read once and kept.
void OVXOsapiHost_getMemoryDomain(std::uint8_t domain[12]);
// The first hardware (link-layer) address of a non-loopback interface, in
// the first six bytes of an 8-byte buffer (the last two zero). False when
// the host has none; the buffer is then all zero.
bool OVXOsapiHost_getHWAddress(std::uint8_t address[8]);

// The host name into buffer (size bytes); the length written, or -1.
int OVXOsapiHost_getHostName(char *buffer, std::size_t size);

// Each fills buffer (size bytes) and returns 1, or returns 0 when the value
// cannot be obtained or does not fit.
int OVXOsapiUtility_getSelfFullpath(char *buffer, std::size_t size);
int OVXOsapiUtility_getTarget(char *buffer, std::size_t size);
// The executable's last modification and the process's start, as UTC
// "YYYY-MM-DD hh:mm:ssZ".
int OVXOsapiUtility_getCreationTimestamp(char *buffer, std::size_t size);
int OVXOsapiUtility_getExecutionTimestamp(char *buffer, std::size_t size);
int OVXOsapiUtility_getUsername(char *buffer, std::size_t size);

// The text of a system error number into buffer; returns buffer.
const char *OVXOsapiUtility_getErrorString(int error, char *buffer, std::size_t size);
