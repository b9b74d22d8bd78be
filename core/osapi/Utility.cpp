// Bounded string copies and formatting over heap blocks of string kind, so
// that strings made here are freed by the heap's string free.
#include "core/osapi/Utility.h"

#include <cstdio>
#include <cstring>

#include "core/osapi/Heap.h"

char *OVXOsapiUtility_strDuplicate(const char *s) {
    if (s == nullptr) {
        return nullptr;
    }
    const std::size_t n = std::strlen(s);
    char *copy = OVXOsapiHeap_allocateString(n);
    if (copy != nullptr) {
        std::memcpy(copy, s, n + 1);
    }
    return copy;
}

int OVXOsapiUtility_strReplaceSized(char **slot, const char *s, std::size_t n) {
    if (slot == nullptr || s == nullptr || n == static_cast<std::size_t>(-1)) {
        return 0;
    }
    char *old = *slot;
    // A source inside the block being replaced is moved to its front first:
    // resizing could move or cut the block under it.
    if (old != nullptr && s >= old && s <= old + std::strlen(old)) {
        n = strnlen(s, n);
        std::memmove(old, s, n);
        old[n] = '\0';
        s = old;
    }
    void *block = old;
    // Resizing keeps the block (and so the caller's pointer) when it can;
    // a NULL slot gets a new block.
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, n + 1, OVX_OSAPI_ALIGNMENT_DEFAULT, block != nullptr ? 1 : 0, 0,
                                               "OVXOsapiHeap_reallocateString", OVX_OSAPI_HEAP_KIND_STRING, "char")) {
        return 0;
    }
    char *dst = static_cast<char *>(block);
    if (s != old) {
        std::memcpy(dst, s, n);
    }
    dst[n] = '\0';
    *slot = dst;
    return 1;
}

int OVXOsapiUtility_strcat(char *dst, std::size_t bound, const char *s) {
    if (dst == nullptr || s == nullptr) {
        return 0;
    }
    const std::size_t used = strnlen(dst, bound + 1);
    const std::size_t add = std::strlen(s);
    if (used > bound || add > bound - used) {
        return 0;
    }
    std::memcpy(dst + used, s, add + 1);
    return 1;
}

int OVXOsapiUtility_strcpy(char *dst, std::size_t bound, const char *s) {
    if (dst == nullptr || s == nullptr) {
        return 0;
    }
    const std::size_t n = std::strlen(s);
    if (n > bound) {
        return 0;
    }
    std::memcpy(dst, s, n + 1);
    return 1;
}

int OVXOsapiUtility_strncpy(char *dst, std::size_t bound, const char *s, std::size_t n) {
    if (dst == nullptr || s == nullptr) {
        return 0;
    }
    const std::size_t len = strnlen(s, n);
    if (len > bound) {
        return 0;
    }
    std::memcpy(dst, s, len);
    dst[len] = '\0';
    return 1;
}

int OVXOsapiUtility_vsnprintf(char *dst, std::size_t size, const char *format, va_list ap) {
    return std::vsnprintf(dst, size, format, ap);
}

int OVXOsapiUtility_snprintf(char *dst, std::size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = OVXOsapiUtility_vsnprintf(dst, size, format, ap);
    va_end(ap);
    return n;
}
