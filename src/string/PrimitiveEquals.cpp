// The equals operations of the primitive types, from one template.
#include "dds_c/dds_c_string.h"

namespace {

template <typename T>
DDS_Boolean valueEquals(const T *a, const T *b) {
    // Two nulls compare equal, a null and a value do not; returning here also keeps the
    // dereference below off a null pointer.
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return *a == *b;
}

}  // namespace

// The name is pasted from the type: DDS_Long yields the exported DDS_Long_equals.
#define DDS_PRIMITIVE_EQUALS(TYPE) \
    extern "C" DDS_C_API DDS_Boolean TYPE##_equals(const TYPE *a, const TYPE *b) { return valueEquals(a, b); }

DDS_PRIMITIVE_EQUALS(DDS_Boolean)
DDS_PRIMITIVE_EQUALS(DDS_Octet)
DDS_PRIMITIVE_EQUALS(DDS_UInt8)
DDS_PRIMITIVE_EQUALS(DDS_Int8)
DDS_PRIMITIVE_EQUALS(DDS_Short)
DDS_PRIMITIVE_EQUALS(DDS_Wchar)
DDS_PRIMITIVE_EQUALS(DDS_Long)
