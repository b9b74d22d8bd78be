// Helpers shared by the infrastructure value types: the argument checks of
// their copies, and the operations of the types whose only field is an octet
// sequence `value` (cookies, acknowledgment responses).
#pragma once

#include "dds_c/dds_c_infrastructure.h"

// Logs the bad-parameter message naming "self" or srcName and returns false
// when either is NULL.
bool DDS_ValueType_check_copy_argumentsI(const void *self, const void *src, const char *method,
                                         const char *srcName = "src");

// Logs the bad-parameter message naming "self" and returns false for NULL.
bool DDS_ValueType_check_selfI(const void *self, const char *method);

// Copies src into dst (dst grows as needed); logs "value" and returns false
// when the sequence copy fails.
bool DDS_OctetValue_copyI(DDS_OctetSeq *dst, const DDS_OctetSeq *src, const char *method);

// Releases the octets of value; a loaned buffer is left alone when
// keepLoan, else the refusal is logged under method.
void DDS_OctetValue_releaseI(DDS_OctetSeq *value, bool keepLoan, const char *method);

// Equal lengths and equal octets.
DDS_Boolean DDS_OctetValue_equalsI(const DDS_OctetSeq *left, const DDS_OctetSeq *right);

// The value operations of a record V holding one DDS_OctetSeq `value`.
template <typename V>
void DDS_OctetValue_initializeT(V *self, const char *method) {
    if (DDS_ValueType_check_selfI(self, method)) {
        DDS_OctetSeq_initialize(&self->value);
    }
}

template <typename V>
void DDS_OctetValue_finalizeT(V *self, bool keepLoan, const char *method) {
    if (DDS_ValueType_check_selfI(self, method)) {
        DDS_OctetValue_releaseI(&self->value, keepLoan, method);
    }
}

template <typename V>
V *DDS_OctetValue_copyT(V *self, const V *src, const char *method) {
    if (!DDS_ValueType_check_copy_argumentsI(self, src, method)) {
        return nullptr;
    }
    return DDS_OctetValue_copyI(&self->value, &src->value, method) ? self : nullptr;
}

template <typename V>
DDS_Boolean DDS_OctetValue_equalsT(const V *self, const V *other) {
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_OctetValue_equalsI(&self->value, &other->value);
}
