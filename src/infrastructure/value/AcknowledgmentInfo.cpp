// Acknowledgment records (the reader's response and what the writer learns
// of an acknowledgment) and the coherent-set record.
#include <cstring>

#include "core/osapi/Guid.h"
#include "src/infrastructure/value/ValueType.h"

namespace {

constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

// Both octet sequences start empty and own no memory, so this constant can be assigned to a record
// as a whole.
const DDS_AcknowledgmentInfo kAcknowledgmentInfoDefault = {
    DDS_HANDLE_NIL_INITIALIZER, DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER, {DDS_SEQUENCE_INITIALIZER}, DDS_BOOLEAN_FALSE,
    {DDS_SEQUENCE_INITIALIZER},
};

}  // namespace

extern "C" {

// Both sequence numbers start as unknown and no flag is set.
const DDS_CoherentSetInfo DDS_COHERENTSETINFO_DEFAULT = {DDS_GUID_INITIALIZER, DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER,
                                                         DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER, 0};

// The four response-data functions hand over to shared octet-value helpers and add only their own
// method name for the log.
DDS_C_API void DDS_AckResponseData_t_initialize(DDS_AckResponseData_t *self) {
    DDS_OctetValue_initializeT(self, "DDS_AckResponseData_t_initialize");
}

DDS_C_API void DDS_AckResponseData_t_finalize(DDS_AckResponseData_t *self) {
    // Unlike a cookie, a response's loan is refused here: its lender must
    // end the loan first.
    DDS_OctetValue_finalizeT(self, false, "DDS_AckResponseData_t_finalize");
}

// A null result means failure; DDS_AcknowledgmentInfo_copy relies on that.
DDS_C_API DDS_AckResponseData_t *DDS_AckResponseData_t_copy(DDS_AckResponseData_t *self,
                                                            const DDS_AckResponseData_t *src) {
    return DDS_OctetValue_copyT(self, src, "DDS_AckResponseData_t_copy");
}

DDS_C_API DDS_Boolean DDS_AckResponseData_equals(const DDS_AckResponseData_t *self,
                                                 const DDS_AckResponseData_t *other) {
    return DDS_OctetValue_equalsT(self, other);
}

// Overwrites the record without releasing anything. Called on a record that already holds cookie
// or response octets, it would lose track of their storage, so such a record must be finalized
// first.
DDS_C_API void DDS_AcknowledgmentInfo_initialize(DDS_AcknowledgmentInfo *self) {
    if (DDS_ValueType_check_selfI(self, "DDS_AcknowledgmentInfo_initialize")) {
        *self = kAcknowledgmentInfoDefault;
    }
}

// Only the cookie and the response data can hold storage; the other members keep their values. A
// loan in the response data must have ended before this call.
DDS_C_API void DDS_AcknowledgmentInfo_finalize(DDS_AcknowledgmentInfo *self) {
    if (!DDS_ValueType_check_selfI(self, "DDS_AcknowledgmentInfo_finalize")) {
        return;
    }
    DDS_Cookie_t_finalize(&self->cookie);
    DDS_AckResponseData_t_finalize(&self->response_data);
}

// Copies into the existing octet sequences of self, so self must be initialized beforehand.
DDS_C_API DDS_AcknowledgmentInfo *DDS_AcknowledgmentInfo_copy(DDS_AcknowledgmentInfo *self,
                                                              const DDS_AcknowledgmentInfo *src) {
    static const char *const METHOD_NAME = "DDS_AcknowledgmentInfo_copy";
    if (!DDS_ValueType_check_copy_argumentsI(self, src, METHOD_NAME)) {
        return nullptr;
    }
    // The plain members are assigned before the two copies that can fail. After a null result self
    // is therefore a mixture: if response_data fails, it already has the new flag, handle,
    // identity and cookie.
    self->response_flag = src->response_flag;
    self->handle = src->handle;
    self->sample_identity = src->sample_identity;
    if (DDS_Cookie_t_copy(&self->cookie, &src->cookie) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "cookie");
        return nullptr;
    }
    if (DDS_AckResponseData_t_copy(&self->response_data, &src->response_data) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "response_data");
        return nullptr;
    }
    return self;
}

DDS_C_API DDS_Boolean DDS_AcknowledgmentInfo_equals(const DDS_AcknowledgmentInfo *self,
                                                    const DDS_AcknowledgmentInfo *other) {
    // Two null pointers count as equal, and one null pointer differs from any record. The members
    // can be read without further checks after this.
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The number is split into two halves and both must match: high 1, low 5 is not the same
    // sample as high 0, low 5.
    const DDS_SequenceNumber_t &a = self->sample_identity.sequence_number;
    const DDS_SequenceNumber_t &b = other->sample_identity.sequence_number;
    // The comparisons stop at the first difference. The writer GUID takes part along with the
    // sequence number, because two writers can use the same number.
    const bool equal =
        DDS_OctetValue_equalsI(&self->response_data.value, &other->response_data.value) &&
        DDS_OctetValue_equalsI(&self->cookie.value, &other->cookie.value) && a.high == b.high && a.low == b.low &&
        (self == other ||
         OVXOsapiGuid_equalOctets(self->sample_identity.writer_guid.value, other->sample_identity.writer_guid.value)) &&
        DDS_InstanceHandle_equals(&self->handle, &other->handle) && self->response_flag == other->response_flag;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The record holds no sequences, so a plain assignment is a full copy. As nothing is returned, a
// caller learns of refused arguments only by self being unchanged.
DDS_C_API void DDS_CoherentSetInfo_copy(DDS_CoherentSetInfo *self, const DDS_CoherentSetInfo *src) {
    if (DDS_ValueType_check_copy_argumentsI(self, src, "DDS_CoherentSetInfo_copy")) {
        *self = *src;
    }
}

// Follows the same null rule as the acknowledgment record: equal if both are null, different if
// one is.
DDS_C_API DDS_Boolean DDS_CoherentSetInfo_equals(const DDS_CoherentSetInfo *self, const DDS_CoherentSetInfo *other) {
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Used for both the writer's and the group's coherent-set number, so that high and low are
    // compared alike in each.
    const auto sameNumber = [](const DDS_SequenceNumber_t &a, const DDS_SequenceNumber_t &b) {
        return a.high == b.high && a.low == b.low;
    };
    // Two records match only if the group GUID, both numbers and the flags agree. The same set
    // number in another group is a different set.
    return OVXOsapiGuid_equalOctets(self->group_guid.value, other->group_guid.value) &&
                   sameNumber(self->coherent_set_sequence_number, other->coherent_set_sequence_number) &&
                   sameNumber(self->group_coherent_set_sequence_number, other->group_coherent_set_sequence_number) &&
                   self->flags == other->flags
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
