// The core heap: tagged blocks, typed helpers and a failure injector for
// tests.
//
// Blocks are aligned to 16 bytes, or to the alignment argument of
// OVXOsapiHeap_reallocateMemoryInternal when it is a power of two up to 4096
// (another value is logged and refused). A freed block stays with the heap
// for reuse; freeing it again is logged and ignored, in every build.
#pragma once

#include <cstddef>
#include <new>
#include "dds_c/dds_c_heap.h"

// Number of live blocks, and a switch that makes the n-th next allocation
// fail (0 disables it), so tests can show that no failure leaks or crashes.
// With repeat, every allocation from the n-th on fails until the switch is
// set again. Resizes count as allocations.
std::size_t OVXOsapiHeap_getLiveBlockCount();
void OVXOsapiHeap_failAfter(long allocations, bool repeat = false);
// Failures injected since the switch was last set.
std::size_t OVXOsapiHeap_getInjectedFailureCount();
// Allocations left before the switch fails one (0 when it is off): set it
// far away and read it after a run to count the run's allocations.
long OVXOsapiHeap_getFailureCountdown();
// Allocations the heap refused on this thread since it started (out of
// memory, or failed by the switch): a caller whose callee failed tells a
// shortage from bad input by whether this moved across the call.
std::size_t OVXOsapiHeap_getThreadFailureCount();
// Counts one allocation against the switch; true when it must fail. The heap
// asks it for each of its own; tests route other allocators through it.
bool OVXOsapiHeap_injectFailureI();

// The capacity of the freed blocks the heap keeps for reuse: the part of
// what the system's allocator counts as in use that no live block holds.
std::size_t OVXOsapiHeap_getKeptBytes();

// The size a live block was allocated (or last resized) with; 0 for NULL
// or for a block that is not live. block must come from this heap.
std::size_t OVXOsapiHeap_getBlockSize(const void *block);

// Typed helpers for the library's own code.
template <typename T>
inline T *OVXOsapiHeap_allocateStructure(const char *typeName) {
    void *p = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&p, sizeof(T), OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                               "OVXOsapiHeap_allocateStructure", OVX_OSAPI_HEAP_KIND_STRUCTURE,
                                               typeName)) {
        return nullptr;
    }
    return static_cast<T *>(p);
}

template <typename T>
inline void OVXOsapiHeap_freeStructure(T *p) {
    OVXOsapiHeap_freeMemoryInternal(p, 0, "OVXOsapiHeap_freeStructure", OVX_OSAPI_HEAP_KIND_STRUCTURE, -1);
}

// Arrays: the element count times the element size is checked for overflow.
template <typename T>
inline T *OVXOsapiHeap_allocateArray(std::size_t count, const char *typeName) {
    if (count != 0 && sizeof(T) > static_cast<std::size_t>(-1) / count) {
        return nullptr;
    }
    void *p = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&p, count * sizeof(T), OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                               "OVXOsapiHeap_allocateArray", OVX_OSAPI_HEAP_KIND_ARRAY, typeName)) {
        return nullptr;
    }
    return static_cast<T *>(p);
}

template <typename T>
inline void OVXOsapiHeap_freeArray(T *p) {
    OVXOsapiHeap_freeMemoryInternal(const_cast<void *>(static_cast<const void *>(p)), 0, "OVXOsapiHeap_freeArray",
                                    OVX_OSAPI_HEAP_KIND_ARRAY, -1);
}

char *OVXOsapiHeap_allocateString(std::size_t length);  // length + 1 bytes
void OVXOsapiHeap_freeString(char *s);

// Heap-backed object creation for C++ records: construct and destroy in a
// structure block. A constructor that throws gives the block back before
// the exception goes on.
template <typename T, typename... Args>
inline T *OVXOsapiHeap_new(const char *typeName, Args &&...args) {
    T *p = OVXOsapiHeap_allocateStructure<T>(typeName);
    if (p == nullptr) {
        return nullptr;
    }
    try {
        return new (p) T(static_cast<Args &&>(args)...);
    } catch (...) {
        OVXOsapiHeap_freeStructure(p);
        throw;
    }
}

template <typename T>
inline void OVXOsapiHeap_delete(T *p) {
    if (p != nullptr) {
        p->~T();
        OVXOsapiHeap_freeStructure(p);
    }
}
