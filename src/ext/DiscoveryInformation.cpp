// The discovery information records and their sequences: both families are
// one template over the record type.
#include "dds_c/dds_c_discovery_info.h"
#include "src/ext/ExtLog.h"

namespace {

using ddsext::kPreconditionNotMet;
using ddsext::kSubmodule;

// Puts a record into its empty state: zero numbers and an initialized value sequence. The old
// contents are not looked at, so a record that still owns a value buffer has to go through
// finalize first.
template <typename Record>
void initialize(Record *self) {
    // The numbers are set one by one rather than by clearing the whole record, because value needs
    // its own initializer to receive the marker that initializeValueIfNeeded tests.
    self->number1 = 0;
    self->number2 = 0;
    self->number3 = 0;
    DDS_OctetSeq_initialize(&self->value);
}

// A record that was zero-filled and never initialized lacks the marker.
template <typename Record>
void initializeValueIfNeeded(Record *self) {
    // A sequence that already carries the marker is left alone, so an existing buffer and its
    // settings survive repeated calls.
    if (self->value.init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_OctetSeq_initialize(&self->value);
    }
}

// Releases the value's buffer, but only when the sequence allocated it itself. The function
// returns nothing, so a refusal shows only in the log and leaves value as it was.
template <typename Record>
void finalize(Record *self, const char *method) {
    // Must come before the checks: in a zero-filled record allocate_memory reads as false, and
    // finalizing it would be refused.
    initializeValueIfNeeded(self);
    if (!self->value.element_allocation_params.allocate_memory) {
        DDSLog_exception(kSubmodule, method, kPreconditionNotMet, "allocate_memory must be true");
        return;
    }
    // A loaned buffer belongs to whoever lent it, so it has to be returned before the record is
    // finalized.
    if (!DDS_OctetSeq_has_ownership(&self->value)) {
        DDSLog_exception(kSubmodule, method, kPreconditionNotMet, "buffer must not be loaned");
        return;
    }
    DDS_OctetSeq_finalize(&self->value);
}

// Copies into a record that may be zero-filled or already in use, reusing its buffer where
// possible. On failure the three numbers already hold the source's values, so dst is then a mix of
// old and new.
template <typename Record>
DDS_Boolean copy(Record *dst, const Record *src) {
    dst->number1 = src->number1;
    dst->number2 = src->number2;
    dst->number3 = src->number3;
    initializeValueIfNeeded(dst);
    // Grows only when the source's length does not fit, and then to the source's maximum. With
    // length 6 and maximum 8 in src, a dst maximum of 4 becomes 8, while a dst maximum of 6 is
    // kept.
    if (DDS_OctetSeq_get_maximum(&dst->value) < DDS_OctetSeq_get_length(&src->value) &&
        !DDS_OctetSeq_set_maximum(&dst->value, DDS_OctetSeq_get_maximum(&src->value))) {
        return DDS_BOOLEAN_FALSE;
    }
    // Room was ensured above, so the copy without allocation suffices; its pointer or flag result
    // is reduced to a DDS boolean.
    return DDS_OctetSeq_copy_no_alloc(&dst->value, &src->value) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// As sequence elements: made in place, copied with the allocating copy, and
// let go by dropping the value's buffer.
template <typename Record>
DDS_Boolean initializeElement(Record *self, const char *method) {
    self->number1 = 0;
    self->number2 = 0;
    self->number3 = 0;
    if (!DDS_OctetSeq_initialize(&self->value)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "initialize");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Differs from copy in that it neither tests the marker nor sizes the buffer: dst must already
// have been through initializeElement, and the sequence copy allocates as needed.
template <typename Record>
DDS_Boolean copyElement(Record *dst, const Record *src, const char *method) {
    dst->number1 = src->number1;
    dst->number2 = src->number2;
    dst->number3 = src->number3;
    if (DDS_OctetSeq_copy(&dst->value, &src->value) == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "copy contiguous buffer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Unlike finalize, makes no ownership or allocation checks and takes no method name, since it logs
// nothing.
template <typename Record>
void finalizeElement(Record *self) {
    DDS_OctetSeq_set_maximum(&self->value, 0);
}

}  // namespace

// Generates the three exported C functions for one record type. The record's name is pasted into
// the function names and also turned into the method text for the log, such as
// DDS_Discovery_EndpointInformation_finalize.
#define DISCOVERY_INFORMATION_OPERATIONS(RECORD)                                                       \
    extern "C" DDS_C_API DDS_Boolean RECORD##_initialize(RECORD *self) {                               \
        initialize(self);                                                                              \
        return DDS_BOOLEAN_TRUE;                                                                       \
    }                                                                                                  \
    extern "C" DDS_C_API void RECORD##_finalize(RECORD *self) { finalize(self, #RECORD "_finalize"); } \
    extern "C" DDS_C_API DDS_Boolean RECORD##_copy(RECORD *dst, const RECORD *src) { return copy(dst, src); }

DISCOVERY_INFORMATION_OPERATIONS(DDS_Discovery_ParticipantInformation)
DISCOVERY_INFORMATION_OPERATIONS(DDS_Discovery_EndpointInformation)

#define T DDS_Discovery_ParticipantInformation
#define TSeq DDS_Discovery_ParticipantInformationSeq
#define TSEQ_API DDS_C_API
#define TSEQ_ELEMENT_INITIALIZE(e, params) initializeElement(e, "DDS_Discovery_ParticipantInformationSeq")
#define TSEQ_ELEMENT_FINALIZE(e, params) finalizeElement(e)
#define TSEQ_ELEMENT_COPY(dst, src) copyElement(dst, src, "DDS_Discovery_ParticipantInformationSeq")
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

#define T DDS_Discovery_EndpointInformation
#define TSeq DDS_Discovery_EndpointInformationSeq
#define TSEQ_API DDS_C_API
#define TSEQ_ELEMENT_INITIALIZE(e, params) initializeElement(e, "DDS_Discovery_EndpointInformationSeq")
#define TSEQ_ELEMENT_FINALIZE(e, params) finalizeElement(e)
#define TSEQ_ELEMENT_COPY(dst, src) copyElement(dst, src, "DDS_Discovery_EndpointInformationSeq")
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
