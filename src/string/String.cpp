// Strings: allocation, duplication, replacement and appending, on the
// library's heap so that a string freed by the user was allocated there.
#include "src/string/String.h"

#include <cstring>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "dds_c/dds_c_log.h"

extern "C" {

DDS_C_API char *DDS_String_alloc(size_t length) {
    if (length == static_cast<size_t>(-1)) {
        return nullptr;
    }
    void *block = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, length + 1, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                               "OVXOsapiHeap_allocateString", OVX_OSAPI_HEAP_KIND_STRING, "char")) {
        return nullptr;
    }
    // An empty string rather than garbage: callers commonly append to it.
    static_cast<char *>(block)[0] = '\0';
    return static_cast<char *>(block);
}

DDS_C_API char *DDS_String_dup(const char *s) { return OVXOsapiUtility_strDuplicate(s); }

DDS_C_API void DDS_String_free(char *s) {
    OVXOsapiHeap_freeMemoryInternal(s, 0, "OVXOsapiHeap_freeString", OVX_OSAPI_HEAP_KIND_STRING, -1);
}

DDS_C_API char *DDS_String_replace(char **string_ptr, const char *new_value) {
    if (string_ptr == nullptr) {
        return nullptr;
    }
    if (new_value == nullptr) {
        DDS_String_free(*string_ptr);
        *string_ptr = nullptr;
        return nullptr;
    }
    const size_t length = std::strlen(new_value);
    // A part of the string itself already fits in its block: move it there
    // (a resize first could cut off the part being moved).
    char *old = *string_ptr;
    if (old != nullptr && new_value >= old && new_value <= old + std::strlen(old)) {
        std::memmove(old, new_value, length + 1);
        return old;
    }
    if (!OVXOsapiUtility_strReplaceSized(string_ptr, new_value, length)) {
        return nullptr;
    }
    return *string_ptr;
}

DDS_C_API char *DDS_String_append(char **string_ptr, const char *suffix) {
    if (string_ptr == nullptr) {
        return nullptr;
    }
    if (suffix == nullptr || suffix[0] == '\0') {
        return *string_ptr;
    }
    char *old = *string_ptr;
    const size_t oldLength = old != nullptr ? std::strlen(old) : 0;
    const size_t suffixLength = std::strlen(suffix);
    // The suffix may be (part of) the string itself: remember where it sits,
    // since the resize may move the block.
    const bool aliased = old != nullptr && suffix >= old && suffix <= old + oldLength;
    const size_t offset = aliased ? static_cast<size_t>(suffix - old) : 0;
    if (suffixLength > static_cast<size_t>(-1) - 1 - oldLength) {
        return old;
    }
    void *block = old;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, oldLength + suffixLength + 1, OVX_OSAPI_ALIGNMENT_DEFAULT, 1, 0,
                                               "OVXOsapiHeap_reallocateString", OVX_OSAPI_HEAP_KIND_STRING, "char")) {
        return old;
    }
    char *s = static_cast<char *>(block);
    std::memmove(s + oldLength, aliased ? s + offset : suffix, suffixLength);
    s[oldLength + suffixLength] = '\0';
    *string_ptr = s;
    return s;
}

}  // extern "C"

DDS_Boolean DDS_String_equals(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

DDS_Boolean DDS_String_safe_replace(char **dst, const char *src, const char *member_name) {
    if (*dst == nullptr) {
        if (src != nullptr) {
            char *copy = OVXOsapiUtility_strDuplicate(src);
            if (copy == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
            *dst = copy;
        }
        return DDS_BOOLEAN_TRUE;
    }
    if (src == nullptr) {
        DDSLog_paramString(OVX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_STRING, "DDS_String_safe_replace",
                           "%s: potentially leaking %s (%lu bytes)\n", "DDS_TopicBuiltinTopicData_copy", member_name,
                           static_cast<unsigned long>(std::strlen(*dst) + 1));
        *dst = nullptr;
        return DDS_BOOLEAN_TRUE;
    }
    // The only capacity this buffer is known to have is its current
    // contents: a value that fits is copied in place (the buffer may belong
    // to a sample pool that keeps it). A longer one grows the block, which
    // every such member in this library is (a string-kind heap block), so
    // nothing is written past its end.
    const size_t length = std::strlen(src);
    if (length <= std::strlen(*dst)) {
        std::memmove(*dst, src, length + 1);
        return DDS_BOOLEAN_TRUE;
    }
    return OVXOsapiUtility_strReplaceSized(dst, src, length) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
