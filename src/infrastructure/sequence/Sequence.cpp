// The library's sequences of numbers, characters, Booleans, strings and wide
// strings: one instantiation of the sequence template per element type.
#include <cstring>

#include "core/cdr/StringCopy.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

namespace {

// String elements: heap strings owned by the sequence, NULL at first. A NULL
// source cannot be copied: the destination is released and the copy fails.
DDS_Boolean initializeStringI(char **element) {
    *element = nullptr;
    // Storing NULL cannot fail, but the result is what the sequence code tests after each
    // initialize hook.
    return DDS_BOOLEAN_TRUE;
}

// An element that was never assigned is still NULL and takes the same path. Clearing the pointer
// afterwards keeps a second finalize from freeing the string twice.
void finalizeStringI(char **element) {
    OVXOsapiHeap_freeMemoryInternal(*element, 0, "OVXOsapiHeap_freeString", OVX_OSAPI_HEAP_KIND_STRING, -1);
    *element = nullptr;
}

// Each destination ends up with a string of its own, so source and copy can be finalized
// separately. Because a NULL source fails, a string sequence with a NULL element inside its length
// can be neither copied nor moved to a larger buffer.
DDS_Boolean copyStringI(char **dst, char *const *src) {
    if (*src == nullptr) {
        finalizeStringI(dst);
        return DDS_BOOLEAN_FALSE;
    }
    // The size passed is the character count without the terminator. The extra test of the
    // destination means that success implies a non-NULL string.
    return OVXOsapiUtility_strReplaceSized(dst, *src, std::strlen(*src)) && *dst != nullptr ? DDS_BOOLEAN_TRUE
                                                                                            : DDS_BOOLEAN_FALSE;
}

// Two NULL strings are equal; a NULL and a non-NULL one differ.
DDS_Boolean stringEqualsI(char *const *a, char *const *b) {
    // Once one side is NULL, comparing the pointers is enough, and strcmp is reached only with two
    // real strings.
    if (*a == nullptr || *b == nullptr) {
        return *a == *b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return std::strcmp(*a, *b) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Like the narrow version, this must run before copy or finalize sees the slot, because both act
// on the pointer already stored there.
DDS_Boolean initializeWstringI(DDS_Wchar **element) {
    *element = nullptr;
    return DDS_BOOLEAN_TRUE;
}

// Wide strings go back through DDS_Wstring_free, the counterpart of the DDS_Wstring_replace used
// for copying, and not through the narrow string's heap call.
void finalizeWstringI(DDS_Wchar **element) {
    DDS_Wstring_free(*element);
    *element = nullptr;
}

// The contract is that of copyStringI: a NULL source empties the destination and reports failure.
DDS_Boolean copyWstringI(DDS_Wchar **dst, DDS_Wchar *const *src) {
    if (*src == nullptr) {
        finalizeWstringI(dst);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_Wstring_replace(dst, *src) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

// The template passes allocation or deallocation parameters as a second argument. These adapters
// drop it, so string elements start as NULL and are freed whatever the sequence's element
// parameters say.
#define STRING_INITIALIZE(e_, params_) initializeStringI(e_)
#define STRING_FINALIZE(e_, params_) finalizeStringI(e_)
#define WSTRING_INITIALIZE(e_, params_) initializeWstringI(e_)
#define WSTRING_FINALIZE(e_, params_) finalizeWstringI(e_)

// Use this only for element types whose bytes can be copied as they stand; the plain hooks take no
// account of anything an element might point to.
#define PRIMITIVE_SEQUENCE(TSEQ_, T_)                                                                     \
    DDS_SEQUENCE_DEFINE(TSEQ_, T_, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE, \
                        DDS_SEQUENCE_PLAIN_COPY)                                                          \
    DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(TSEQ_, T_, DDS_C_API, DDS_SEQUENCE_MM_PLAIN_INIT,                  \
                                       DDS_SEQUENCE_MM_PLAIN_RELEASE, DDS_SEQUENCE_MM_PLAIN_COPY, none, 1)
// The primitive sequences with equals all hold integers: their bytes are
// their value.
#define PRIMITIVE_EQUALS(TSEQ_, T_) DDS_SEQUENCE_DEFINE_EQUALS(TSEQ_, T_, DDS_C_API, DDS_SEQUENCE_BYTES_EQUALS)

// Two copy functions are needed: COPY_ duplicates a string for a heap-owned sequence, while
// MM_COPYFN_ is the one used with a memory manager.
#define STRING_SEQUENCE(TSEQ_, T_, INIT_, FINI_, COPY_, MM_COPYFN_)                       \
    DDS_SEQUENCE_DEFINE(TSEQ_, T_, DDS_C_API, INIT_, FINI_, COPY_)                        \
    DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(TSEQ_, T_, DDS_C_API, DDS_SEQUENCE_MM_STRING_INIT, \
                                       DDS_SEQUENCE_MM_STRING_RELEASE, DDS_SEQUENCE_MM_STRING_COPY, MM_COPYFN_, 0)

PRIMITIVE_SEQUENCE(DDS_BooleanSeq, DDS_Boolean)
PRIMITIVE_SEQUENCE(DDS_CharSeq, DDS_Char)
PRIMITIVE_SEQUENCE(DDS_WcharSeq, DDS_Wchar)
PRIMITIVE_SEQUENCE(DDS_OctetSeq, DDS_Octet)
PRIMITIVE_SEQUENCE(DDS_Int8Seq, DDS_Int8)
PRIMITIVE_SEQUENCE(DDS_UInt8Seq, DDS_UInt8)
PRIMITIVE_SEQUENCE(DDS_ShortSeq, DDS_Short)
PRIMITIVE_SEQUENCE(DDS_UnsignedShortSeq, DDS_UnsignedShort)
PRIMITIVE_SEQUENCE(DDS_LongSeq, DDS_Long)
PRIMITIVE_SEQUENCE(DDS_UnsignedLongSeq, DDS_UnsignedLong)
PRIMITIVE_SEQUENCE(DDS_LongLongSeq, DDS_LongLong)
PRIMITIVE_SEQUENCE(DDS_UnsignedLongLongSeq, DDS_UnsignedLongLong)
PRIMITIVE_SEQUENCE(DDS_FloatSeq, DDS_Float)
PRIMITIVE_SEQUENCE(DDS_DoubleSeq, DDS_Double)
PRIMITIVE_SEQUENCE(DDS_LongDoubleSeq, DDS_LongDouble)
STRING_SEQUENCE(DDS_StringSeq, char *, STRING_INITIALIZE, STRING_FINALIZE, copyStringI,
                OVXCdrType_copyStringExWMemoryManager)
STRING_SEQUENCE(DDS_WstringSeq, DDS_Wchar *, WSTRING_INITIALIZE, WSTRING_FINALIZE, copyWstringI,
                OVXCdrType_copyWstringExWMemoryManager)

PRIMITIVE_EQUALS(DDS_BooleanSeq, DDS_Boolean)
PRIMITIVE_EQUALS(DDS_WcharSeq, DDS_Wchar)
PRIMITIVE_EQUALS(DDS_OctetSeq, DDS_Octet)
PRIMITIVE_EQUALS(DDS_Int8Seq, DDS_Int8)
PRIMITIVE_EQUALS(DDS_UInt8Seq, DDS_UInt8)
PRIMITIVE_EQUALS(DDS_ShortSeq, DDS_Short)
PRIMITIVE_EQUALS(DDS_LongSeq, DDS_Long)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_StringSeq, char *, DDS_C_API, stringEqualsI)

extern "C" DDS_C_API const DDS_StringSeq DDS_STRING_SEQUENCE_EMPTY = DDS_SEQUENCE_INITIALIZER;
