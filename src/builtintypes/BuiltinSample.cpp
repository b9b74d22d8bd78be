// Builtin sample values: initialize, finalize, copy, heap samples.
//
// One template serves the keyed-string, octets and keyed-octets samples;
// the string sample (a bare char *) has its own few lines. A copy never
// writes past a destination buffer: buffers come from the library heap,
// which knows their capacity. A copy allocates a buffer the destination
// lacks, refuses one that is too small, and changes nothing when it fails.
#include <cstring>

#include "core/osapi/Heap.h"
#include "core/log/CommonTemplates.h"
#include "src/builtintypes/BuiltinSampleImpl.h"

// ---------------------------------------------------------------- buffers

char *DDS_BuiltinTypes_allocStringI(std::int32_t bytes) {
    // Must come before the subtraction below: for 0 bytes, the unsigned result would wrap round to
    // the largest size_t.
    if (bytes < 1) {
        return nullptr;
    }
    // DDS_String_alloc takes the number of characters and adds the terminator itself, hence the
    // minus 1: 6 bytes ask for 5 characters, enough for "hello".
    char *s = DDS_String_alloc(static_cast<std::size_t>(bytes) - 1);
    if (s != nullptr) {
        // Makes the new buffer a valid empty string, so it can be measured, printed or copied
        // before anything is stored in it.
        s[0] = '\0';
    }
    return s;
}

DDS_Octet *DDS_BuiltinTypes_allocOctetsI(std::int32_t count) {
    // A count of 0 gives NULL just as a failed allocation does. The sample template therefore
    // handles 0 octets before calling here, and can read NULL as out of memory.
    if (count < 1) {
        return nullptr;
    }
    return OVXOsapiHeap_allocateArray<DDS_Octet>(static_cast<std::size_t>(count), "DDS_Octet");
}

void DDS_BuiltinTypes_freeOctetsI(DDS_Octet *octets) { OVXOsapiHeap_freeArray(octets); }

// The buffer must be one that the library heap handed out, given by its start; a stack array or a
// pointer into the middle of a block has no size to look up.
std::size_t DDS_BuiltinTypes_capacityI(const void *buffer) { return OVXOsapiHeap_getBlockSize(buffer); }

bool DDS_BuiltinTypes_copyStringIntoI(char *dst, const char *src) {
    if (dst == nullptr || src == nullptr) {
        return false;
    }
    // The terminator counts: "abc" needs 4 bytes, so a block of 3 is refused. The check comes
    // before the first write, which leaves dst as it was on failure.
    const std::size_t bytes = std::strlen(src) + 1;
    if (DDS_BuiltinTypes_capacityI(dst) < bytes) {
        return false;
    }
    // memmove and not memcpy, because src and dst may overlap or be the same string.
    std::memmove(dst, src, bytes);
    return true;
}

DDS_Boolean DDS_BuiltinTypes_copyStringSampleI(char *dst, const char *src, const char *method) {
    // The caller passes its own name, so the log shows the public operation that failed. A null
    // pointer and a buffer that is too small give the same message.
    if (!DDS_BuiltinTypes_copyStringIntoI(dst, src)) {
        DDS_BuiltinTypesLog_exception(method, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ------------------------------------------------------------ the string

extern "C" {

DDS_C_API DDS_Boolean DDS_String_initialize(char *self) {
    if (self == nullptr) {
        DDS_BuiltinTypesLog_exception("DDS_String_initialize_ex", DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Writes the terminator and allocates nothing, so self must already point to at least one
    // byte.
    self[0] = '\0';
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_String_initialize_ex(char *self, DDS_Boolean) { return DDS_String_initialize(self); }

DDS_C_API DDS_Boolean DDS_String_initialize_w_params(char *self, const DDS_TypeAllocationParams_t *) {
    return DDS_String_initialize(self);
}

DDS_C_API DDS_Boolean DDS_String_initialize_w_size_ex(char *self, DDS_Long size) {
    if (size < 0) {
        DDS_BuiltinTypesLog_exception("DDS_String_initialize_w_size_ex", OVX_LOG_ANY_s, "size must be greater than 0");
    }
    if (self != nullptr) {
        self[0] = '\0';
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_String_initialize_w_size(char *self, DDS_Long size) {
    return DDS_String_initialize_w_size_ex(self, size);
}

DDS_C_API void DDS_String_finalize(char *self) {
    if (self != nullptr) {
        // Empties the string but keeps its memory, since the buffer is the sample itself. The
        // owner still has to free it, unlike the keyed and octets types, whose finalize frees the
        // member buffers.
        self[0] = '\0';
    }
}

DDS_C_API void DDS_String_finalize_ex(char *self, DDS_Boolean) { DDS_String_finalize(self); }

DDS_C_API void DDS_String_finalize_w_params(char *self, const DDS_TypeDeallocationParams_t *) {
    DDS_String_finalize(self);
}

DDS_C_API DDS_Boolean DDS_String_copy(char *dst, const char *src) {
    // Works on an existing buffer: a null dst fails, as the new address could not be handed back
    // through a pointer passed by value.
    return DDS_BuiltinTypes_copyStringSampleI(dst, src, "DDS_String_copy");
}

DDS_C_API DDS_Boolean DDS_StringWrapper_copy(DDS_StringWrapper *dst, const DDS_StringWrapper *src) {
    // The null tests must stay first, as the last operand dereferences both wrappers. A wrapper
    // whose value is NULL fails too; no buffer is allocated for it, unlike a missing member in the
    // keyed and octets types.
    if (dst == nullptr || src == nullptr || !DDS_BuiltinTypes_copyStringIntoI(dst->value, src->value)) {
        DDS_BuiltinTypesLog_exception("DDS_StringWrapper_copy", DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

// -------------------------------------------- the keyed and octets types

// One public family per type: the template's operations under the type's
// names.
#define BUILTIN_SAMPLE_FAMILY(T_, TRAITS_, SIZE_PARAMS_, SIZE_ARGS_)                                         \
    DDS_C_API DDS_Boolean T_##_initialize(T_ *self) { return DDS_BuiltinSample<TRAITS_>::initialize(self); } \
    DDS_C_API DDS_Boolean T_##_initialize_ex(T_ *self, DDS_Boolean) {                                        \
        return DDS_BuiltinSample<TRAITS_>::initialize(self);                                                 \
    }                                                                                                        \
    DDS_C_API DDS_Boolean T_##_initialize_w_params(T_ *self, const DDS_TypeAllocationParams_t *) {           \
        return DDS_BuiltinSample<TRAITS_>::initialize(self);                                                 \
    }                                                                                                        \
    DDS_C_API DDS_Boolean T_##_initialize_w_size SIZE_PARAMS_ {                                              \
        return DDS_BuiltinSample<TRAITS_>::initializeWithSize SIZE_ARGS_;                                    \
    }                                                                                                        \
    DDS_C_API DDS_Boolean T_##_initialize_w_size_ex SIZE_PARAMS_ {                                           \
        return DDS_BuiltinSample<TRAITS_>::initializeWithSize SIZE_ARGS_;                                    \
    }                                                                                                        \
    DDS_C_API void T_##_finalize(T_ *self) { DDS_BuiltinSample<TRAITS_>::finalize(self); }                   \
    DDS_C_API void T_##_finalize_ex(T_ *self, DDS_Boolean) { DDS_BuiltinSample<TRAITS_>::finalize(self); }   \
    DDS_C_API void T_##_finalize_w_params(T_ *self, const DDS_TypeDeallocationParams_t *) {                  \
        DDS_BuiltinSample<TRAITS_>::finalize(self);                                                          \
    }                                                                                                        \
    DDS_C_API DDS_Boolean T_##_copy(T_ *dst, const T_ *src) {                                                \
        if (dst == nullptr || src == nullptr ||                                                              \
            !DDS_BuiltinSample<TRAITS_>::copy(*dst, *src, DDS_BuiltinCopyMode::SAMPLE)) {                    \
            DDS_BuiltinTypesLog_exception(#T_ "_copy", DDS_LOG_COPY_FAILURE_s, "sample");                    \
            return DDS_BOOLEAN_FALSE;                                                                        \
        }                                                                                                    \
        return DDS_BOOLEAN_TRUE;                                                                             \
    }                                                                                                        \
    DDS_C_API T_ *T_##_new(void) { return DDS_BuiltinSample<TRAITS_>::create(); }                            \
    DDS_C_API void T_##_delete(T_ *self) { DDS_BuiltinSample<TRAITS_>::destroy(self); }

extern "C" {

// The initialize functions zero the structure without freeing, so a sample that already holds
// buffers must be finalized first or they leak. After finalize it is zeroed and can be used again.
// The public copy runs in SAMPLE mode: a NULL destination member is allocated, but a short buffer
// makes the copy fail.
BUILTIN_SAMPLE_FAMILY(DDS_KeyedString, DDS_KeyedStringTraits,
                      (DDS_KeyedString * self, DDS_Long key_size, DDS_Long size), (self, key_size, size))
BUILTIN_SAMPLE_FAMILY(DDS_Octets, DDS_OctetsTraits, (DDS_Octets * self, DDS_Long size), (self, 0, size))
BUILTIN_SAMPLE_FAMILY(DDS_KeyedOctets, DDS_KeyedOctetsTraits,
                      (DDS_KeyedOctets * self, DDS_Long key_size, DDS_Long size), (self, key_size, size))

DDS_C_API DDS_KeyedString *DDS_KeyedString_new_w_size(DDS_Long key_size, DDS_Long size) {
    // Both sizes must be above 0 and include the terminator: 8 and 16 give a key of up to 7
    // characters and a value of up to 15. On failure the structure is freed and NULL returned.
    // Release the result with DDS_KeyedString_delete, which frees the buffers as well.
    return DDS_BuiltinSample<DDS_KeyedStringTraits>::createWithSize(key_size, size);
}

DDS_C_API DDS_Octets *DDS_Octets_new_w_size(DDS_Long size) {
    // The 0 stands in the key size position, which an unkeyed type does not read. A size of 0 is
    // valid and leaves the octets NULL, while a negative one returns NULL. The length starts at 0
    // whatever the size, so the caller sets it when storing octets.
    return DDS_BuiltinSample<DDS_OctetsTraits>::createWithSize(0, size);
}

DDS_C_API DDS_KeyedOctets *DDS_KeyedOctets_new_w_size(DDS_Long key_size, DDS_Long size) {
    // The two limits differ: key_size must be at least 1 for the terminator, but size may be 0.
    // With 1 and 0 the sample gets an empty key and no octets buffer.
    return DDS_BuiltinSample<DDS_KeyedOctetsTraits>::createWithSize(key_size, size);
}

}  // extern "C"
