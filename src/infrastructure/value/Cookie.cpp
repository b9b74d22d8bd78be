// Cookies: an application's opaque token, kept in an octet sequence.
#include "src/infrastructure/value/ValueType.h"

#include <cstring>

#include "dds_c/dds_c_qos_data.h"

namespace {
constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
}

bool DDS_ValueType_check_selfI(const void *self, const char *method) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    return true;
}

bool DDS_ValueType_check_copy_argumentsI(const void *self, const void *src, const char *method, const char *srcName) {
    if (!DDS_ValueType_check_selfI(self, method)) {
        return false;
    }
    if (src == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, srcName);
        return false;
    }
    return true;
}

bool DDS_OctetValue_copyI(DDS_OctetSeq *dst, const DDS_OctetSeq *src, const char *method) {
    if (DDS_OctetSeq_copy(dst, src) == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, "value");
        return false;
    }
    return true;
}

void DDS_OctetValue_releaseI(DDS_OctetSeq *value, bool keepLoan, const char *method) {
    // A record that was never initialized is reset here and owns nothing.
    if (keepLoan && !DDS_OctetSeq_has_ownership(value)) {
        return;
    }
    if (!DDS_OctetSeq_set_maximum(value, 0)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

DDS_Boolean DDS_OctetValue_equalsI(const DDS_OctetSeq *left, const DDS_OctetSeq *right) {
    // The value types share the layout of the user-data policy.
    static_assert(sizeof(DDS_UserDataQosPolicy) == sizeof(DDS_OctetSeq));
    return DDS_UserDataQosPolicy_equals(reinterpret_cast<const DDS_UserDataQosPolicy *>(left),
                                        reinterpret_cast<const DDS_UserDataQosPolicy *>(right));
}

extern "C" {

DDS_C_API void DDS_Cookie_t_initialize(DDS_Cookie_t *self) {
    DDS_OctetValue_initializeT(self, "DDS_Cookie_t_initialize");
}

DDS_C_API void DDS_Cookie_t_finalize(DDS_Cookie_t *self) {
    // A lent buffer belongs to its lender.
    DDS_OctetValue_finalizeT(self, true, "DDS_Cookie_t_finalize");
}

DDS_C_API DDS_Cookie_t *DDS_Cookie_t_copy(DDS_Cookie_t *self, const DDS_Cookie_t *src) {
    return DDS_OctetValue_copyT(self, src, "DDS_Cookie_t_copy");
}

DDS_C_API DDS_Boolean DDS_Cookie_equals(const DDS_Cookie_t *self, const DDS_Cookie_t *other) {
    return DDS_OctetValue_equalsT(self, other);
}

DDS_C_API DDS_Boolean DDS_Cookie_from_pointer(DDS_Cookie_t *self, void *pointer) {
    static const char *const METHOD_NAME = "DDS_Cookie_from_pointer";
    constexpr DDS_Long kSize = static_cast<DDS_Long>(sizeof(void *));
    if (self == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME,
                                  OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_set_maximum(&self->value, kSize)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "%s",
                                  "Maximum length of the cookie");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_set_length(&self->value, kSize)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "%s",
                                  "Length of the cookie");
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(&self->value), &pointer, sizeof(pointer));
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void *DDS_Cookie_to_pointer(DDS_Cookie_t *self) {
    if (!DDS_ValueType_check_selfI(self, "DDS_Cookie_to_pointer")) {
        return nullptr;
    }
    // Element 0 is asked for first so that an empty cookie is reported as
    // the container reports it. A cookie shorter than a pointer gives NULL:
    // reading the missing octets would run past its buffer.
    if (DDS_OctetSeq_get_reference(&self->value, 0) == nullptr ||
        DDS_OctetSeq_get_length(&self->value) < static_cast<DDS_Long>(sizeof(void *))) {
        return nullptr;
    }
    // Octet by octet, so that a discontiguous buffer is read safely too.
    unsigned char octets[sizeof(void *)];
    for (DDS_Long i = 0; i < static_cast<DDS_Long>(sizeof(void *)); ++i) {
        octets[i] = *DDS_OctetSeq_get_reference(&self->value, i);
    }
    void *pointer = nullptr;
    std::memcpy(&pointer, octets, sizeof(pointer));
    return pointer;
}

}  // extern "C"

// The cookie sequence: deep-copying elements that own their octets.
static DDS_Boolean cookieSeqInitialize(DDS_Cookie_t *e) {
    DDS_Cookie_t_initialize(e);
    return DDS_BOOLEAN_TRUE;
}
static DDS_Boolean cookieSeqCopy(DDS_Cookie_t *dst, const DDS_Cookie_t *src) {
    return DDS_Cookie_t_copy(dst, src) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

#define T DDS_Cookie_t
#define TSeq DDS_CookieSeq
#define TSEQ_API DDS_C_API
#define TSEQ_ELEMENT_INITIALIZE(e, params) cookieSeqInitialize(e)
#define TSEQ_ELEMENT_FINALIZE(e, params) DDS_Cookie_t_finalize(e)
#define TSEQ_ELEMENT_COPY(dst, src) cookieSeqCopy(dst, src)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
