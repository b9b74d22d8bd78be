// Transport info: the transports of a remote participant, filled from the
// core's transport-info list.
#include "src/infrastructure/transport/TransportInfoSeq.h"
#include "src/infrastructure/value/ValueType.h"

#include <cstddef>

namespace {
constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
}

// The core writes its entries into the library's buffer directly.
static_assert(sizeof(PRESTransportInfo) == sizeof(DDS_TransportInfo_t));
// Together with the size check this guards the reinterpret_cast in
// DDS_TransportInfoSeq_setup_sequenceI: a member added or moved on one side stops the build
// instead of misplacing data.
static_assert(offsetof(PRESTransportInfo, messageSizeMax) == offsetof(DDS_TransportInfo_t, message_size_max));

extern "C" {

// Marks an entry as not yet filled, with class_id -1 and size 0. The generated sequence code calls
// it for its elements through the macro below.
DDS_C_API DDS_Boolean DDS_TransportInfo_t_initialize(DDS_TransportInfo_t *self) {
    if (!DDS_ValueType_check_selfI(self, "DDS_TransportInfo_t_initialize")) {
        return DDS_BOOLEAN_FALSE;
    }
    self->class_id = -1;
    self->message_size_max = 0;
    return DDS_BOOLEAN_TRUE;
}

// An element owns no storage, so there is nothing to release.
DDS_C_API void DDS_TransportInfo_t_finalize(DDS_TransportInfo_t *) {}

DDS_C_API DDS_Boolean DDS_TransportInfo_t_copy(DDS_TransportInfo_t *self, const DDS_TransportInfo_t *from) {
    if (!DDS_ValueType_check_copy_argumentsI(self, from, "DDS_TransportInfo_t_copy", "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    *self = *from;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"

// These macros configure the sequence implementation included after them and must be defined
// before it. The functions below use the sequence operations it provides.
#define T DDS_TransportInfo_t
#define TSeq DDS_TransportInfoSeq
#define TSEQ_API DDS_C_API
#define TSEQ_ELEMENT_INITIALIZE(e, params) DDS_TransportInfo_t_initialize(e)
#define TSEQ_ELEMENT_COPY(dst, src) DDS_TransportInfo_t_copy(dst, src)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

// Grows the sequence only if its maximum is below limit: 4 becomes 10 for a limit of 10, while 16
// stays. The list then points into the sequence's own buffer, so the sequence must not be resized
// or finalized while the list is in use.
bool DDS_TransportInfoSeq_setup_sequenceI(DDS_TransportInfoSeq *self, DDS_Long limit, PRESTransportInfoList *list) {
    if (DDS_TransportInfoSeq_get_maximum(self) < limit && !DDS_TransportInfoSeq_set_maximum(self, limit)) {
        DDSLog_exception(kSubmodule, "DDS_TransportInfoSeq_setup_sequenceI", DDS_LOG_SET_FAILURE_s, "maximum");
        return false;
    }
    list->length = DDS_TransportInfoSeq_get_length(self);
    list->maximum = DDS_TransportInfoSeq_get_maximum(self);
    list->buffer = reinterpret_cast<PRESTransportInfo *>(DDS_TransportInfoSeq_get_contiguous_bufferI(self));
    return true;
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_TransportInfoSeq_from_presentation_sequence(DDS_TransportInfoSeq *self, const PRESTransportInfoList *list) {
    static const char *const METHOD_NAME = "DDS_TransportInfoSeq_from_presentation_sequence";
    if (!DDS_ValueType_check_copy_argumentsI(self, list, METHOD_NAME, "list")) {
        return DDS_RETCODE_ERROR;
    }
    DDS_Long n = list->length;
    // If buffer, maximum and length all match, the list still describes this very sequence and the
    // entries are already in place.
    if (reinterpret_cast<const DDS_TransportInfo_t *>(list->buffer) ==
            DDS_TransportInfoSeq_get_contiguous_bufferI(self) &&
        list->maximum == DDS_TransportInfoSeq_get_maximum(self) && n == DDS_TransportInfoSeq_get_length(self)) {
        return DDS_RETCODE_OK;
    }
    // A negative length counts as empty, and an empty list is a success.
    if (n <= 0) {
        if (!DDS_TransportInfoSeq_set_length(self, 0)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Only an owned buffer may be reallocated. A lent one with room for 4 receives the first 4 of
    // 6 entries, and the call still returns OK with a warning.
    if (DDS_TransportInfoSeq_has_ownership(self)) {
        if (!DDS_TransportInfoSeq_ensure_length(self, n, n)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "not enough space to store sequence");
            return DDS_RETCODE_ERROR;
        }
    } else if (DDS_TransportInfoSeq_get_maximum(self) < n) {
        // A lent buffer is never grown: keep what fits.
        n = DDS_TransportInfoSeq_get_maximum(self);
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                    "not enough room for all transport info, only copying some values");
    }
    // The length has to be set before the loop, which asks for references to elements up to n - 1.
    if (!DDS_TransportInfoSeq_set_length(self, n)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "destination sequence length");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_TransportInfo_t *element = DDS_TransportInfoSeq_get_reference(self, i);
        if (element == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "ddsTransportInfo reference");
            return DDS_RETCODE_ERROR;
        }
        // Copies member by member, as the two element types are distinct. If a reference fails
        // midway, earlier elements stay written and the length stays n.
        element->class_id = list->buffer[i].classId;
        element->message_size_max = list->buffer[i].messageSizeMax;
    }
    return DDS_RETCODE_OK;
}
