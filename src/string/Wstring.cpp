// Wide strings (16-bit units): allocation, length and duplication, with
// sizes that never wrap.
#include <cstring>

#include "core/cdr/StringCopy.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_string.h"

namespace {

constexpr const char *kArrayTypeName = "DDS_Wchar";

size_t unitCount(const DDS_Wchar *s) { return OVXXCdrType_getWstringLength(s); }

// Bytes for units plus the terminator, or 0 when that does not fit in
// size_t (sizes are never computed in 32 bits, where they would wrap).
size_t blockSize(size_t units) {
    if (units > static_cast<size_t>(-1) / sizeof(DDS_Wchar) - 1) {
        return 0;
    }
    return (units + 1) * sizeof(DDS_Wchar);
}

DDS_Wchar *allocateUnits(size_t units) {
    const size_t size = blockSize(units);
    void *block = nullptr;
    if (size == 0 || !OVXOsapiHeap_reallocateMemoryInternal(&block, size, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                                            "OVXOsapiHeap_allocateArray", OVX_OSAPI_HEAP_KIND_ARRAY,
                                                            kArrayTypeName)) {
        return nullptr;
    }
    return static_cast<DDS_Wchar *>(block);
}

bool checkNotNull(const void *dst, const void *src, const char *method) {
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, method, DDS_LOG_BAD_PARAMETER_s, "dst");
        return false;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, method, DDS_LOG_BAD_PARAMETER_s, "src");
        return false;
    }
    return true;
}

// Each byte zero-extended, terminator included; returns the position past
// the terminator.
DDS_Wchar *widen(DDS_Wchar *dst, const char *src) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(src);
    do {
        *dst++ = static_cast<DDS_Wchar>(*p);
    } while (*p++ != 0);
    return dst;
}

}  // namespace

extern "C" {

DDS_C_API DDS_Wchar *DDS_Wstring_alloc(DDS_UnsignedLong length) { return allocateUnits(length); }

DDS_C_API DDS_UnsignedLong DDS_Wstring_length(const DDS_Wchar *s) {
    if (s == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, "DDS_Wstring_length", DDS_LOG_BAD_PARAMETER_s, "string");
        return 0;
    }
    return static_cast<DDS_UnsignedLong>(unitCount(s));
}

DDS_C_API DDS_Wchar *DDS_Wstring_dup(const DDS_Wchar *s) {
    if (s == nullptr) {
        return nullptr;
    }
    const size_t n = unitCount(s);
    DDS_Wchar *copy = allocateUnits(n);
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, "DDS_Wstring_dup", DDS_LOG_OUT_OF_RESOURCES_s, "allocating string");
        return nullptr;
    }
    std::memcpy(copy, s, (n + 1) * sizeof(DDS_Wchar));
    return copy;
}

DDS_C_API DDS_Wchar *DDS_Wstring_dup_and_widen(const char *s) {
    if (s == nullptr) {
        return nullptr;
    }
    DDS_Wchar *copy = allocateUnits(std::strlen(s));
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, "DDS_Wstring_dup_and_widen", DDS_LOG_OUT_OF_RESOURCES_s,
                         "allocating string");
        return nullptr;
    }
    widen(copy, s);
    return copy;
}

DDS_C_API DDS_Wchar *DDS_Wstring_copy(DDS_Wchar *dst, const DDS_Wchar *src) {
    if (!checkNotNull(dst, src, "DDS_Wstring_copy")) {
        return nullptr;
    }
    std::memmove(dst, src, (unitCount(src) + 1) * sizeof(DDS_Wchar));
    return dst;
}

DDS_C_API DDS_Wchar *DDS_Wstring_copy_and_widen(DDS_Wchar *dst, const char *src) {
    if (!checkNotNull(dst, src, "DDS_Wstring_copy_and_widen")) {
        return nullptr;
    }
    return widen(dst, src);
}

DDS_C_API DDS_Wchar *DDS_Wstring_replace(DDS_Wchar **string_ptr, const DDS_Wchar *new_value) {
    if (string_ptr == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, "DDS_Wstring_replace", DDS_LOG_BAD_PARAMETER_s, "string_ptr");
        return nullptr;
    }
    if (new_value == nullptr) {
        DDS_Wstring_free(*string_ptr);
        *string_ptr = nullptr;
        return nullptr;
    }
    DDS_Wchar *old = *string_ptr;
    const size_t n = unitCount(new_value);
    // A part of the string itself already fits in its block: move it to the
    // front there (resizing first could cut off the part being moved).
    if (old != nullptr && new_value >= old && new_value <= old + unitCount(old)) {
        std::memmove(old, new_value, n * sizeof(DDS_Wchar));
        old[n] = 0;
        return old;
    }
    const size_t size = blockSize(n);
    void *block = old;
    if (size == 0 || !OVXOsapiHeap_reallocateMemoryInternal(&block, size, OVX_OSAPI_ALIGNMENT_DEFAULT, 1, 0,
                                                            "OVXOsapiHeap_reallocateArray", OVX_OSAPI_HEAP_KIND_ARRAY,
                                                            kArrayTypeName)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_STRING, "DDS_Wstring_replace", DDS_LOG_OUT_OF_RESOURCES_s,
                         "reallocating string");
        return nullptr;
    }
    DDS_Wchar *s = static_cast<DDS_Wchar *>(block);
    std::memcpy(s, new_value, n * sizeof(DDS_Wchar));
    s[n] = 0;
    *string_ptr = s;
    return s;
}

// A lexicographic order: at the first position i where the strings differ
// (a proper prefix differing by its terminator) the result is i, or 1 when
// i is 0, negated when a's unit is the smaller. Only the sign carries
// meaning for callers; equal-length strings keep the magnitudes they have
// always had. NULL orders before every string.
DDS_C_API DDS_Long DDS_Wstring_cmp(const DDS_Wchar *a, const DDS_Wchar *b) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    }
    size_t i = 0;
    while (a[i] == b[i]) {
        if (a[i] == 0) {
            return 0;
        }
        ++i;
    }
    const DDS_Long magnitude = i == 0 ? 1 : (i > 0x7fffffffu ? 0x7fffffff : static_cast<DDS_Long>(i));
    return a[i] < b[i] ? -magnitude : magnitude;
}

DDS_C_API void DDS_Wstring_free(DDS_Wchar *s) {
    OVXOsapiHeap_freeMemoryInternal(s, 0, "OVXOsapiHeap_freeArray", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
}

}  // extern "C"
