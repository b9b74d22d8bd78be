// The one body of every sequence operation. Each typed sequence is a record
// with the layout of DDS_SequenceRecord plus a constant table of element
// hooks; its operations forward here, so this code exists once in the
// library however many element types there are. A NULL hook stands for plain
// bytes, which lets plain sequences move whole buffers with memcpy.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dds_c/dds_c_heap.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_sequence_body.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

namespace {

using Record = DDS_SequenceRecord;
using Ops = DDS_SequenceElementOps;

// The initializer the template hands to applications is the initial state.
constexpr Record kInitialState = DDS_SEQUENCE_INITIALIZER;

// The method a message is logged under: the sequence's type name followed by
// the operation. Only built when the message is written.
struct MethodName {
    // A longer name is cut off by snprintf and stays terminated. A type named DDS_OctetSeq with
    // the operation "_set_maximum" gives "DDS_OctetSeq_set_maximum".
    char text[192];
    MethodName(const Ops *ops, const char *operation) {
        std::snprintf(text, sizeof(text), "%s%s", ops->name, operation);
    }
};

// The temporary MethodName lives until the end of the full expression, so its text is valid during
// the log call but must not be kept. At least one argument has to follow the template, or the
// expansion ends in a stray comma.
#define SEQUENCE_LOG(OPS_, OPERATION_, TEMPLATE_, ...) \
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, MethodName((OPS_), (OPERATION_)).text, TEMPLATE_, __VA_ARGS__)

// A byte count as the %d of the allocation-failure message (-1: too large).
int logSizeI(size_t bytes) { return bytes > 0x7fffffffu ? -1 : static_cast<int>(bytes); }

// The cast relies on typed sequences sharing the record's layout. NULL passes through unchanged,
// so callers can convert first and test afterwards.
Record *recordI(void *self) { return static_cast<Record *>(self); }

const Record *recordI(const void *self) { return static_cast<const Record *>(self); }

// A record without the marker becomes an empty sequence in place; returns
// whether it was reset. A record that carries the marker is never written, so
// constant sequences in their initial state stay untouched.
bool resetI(const Record *self) {
    // The marker is the only sign that the other fields mean anything. Without it, the buffer
    // pointers are treated as garbage and overwritten, not freed. Callers use the result to skip
    // checks that make sense only for a record that already had a state.
    if (self->init_marker == DDS_SEQUENCE_MAGIC_NUMBER) {
        return false;
    }
    *const_cast<Record *>(self) = kInitialState;
    return true;
}

// A NULL self is reported under the operation's name; any other record is
// reset when it lacks the marker.
bool usableI(const Record *self, const Ops *ops, const char *operation) {
    if (self == nullptr) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    // The getters come through here too, so even a read can write to an unmarked record.
    resetI(self);
    return true;
}

// Both arguments present, else the missing one is reported.
bool argumentsI(const void *self, const void *other, const char *otherName, const Ops *ops, const char *operation) {
    // Unlike usableI this leaves the record as it is; callers that need a valid state call resetI
    // afterwards. When both are missing, self is the one named.
    if (self == nullptr || other == nullptr) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : otherName);
        return false;
    }
    return true;
}

// A maximum the record may take: not negative, within the ceiling.
bool validMaximumI(const Record *self, DDS_Long newMaximum, const Ops *ops, const char *operation) {
    // The sign has to be tested first, because the ceiling test below compares unsigned values,
    // where -1 would turn into 4294967295.
    if (newMaximum < 0) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "max size must be positive");
        return false;
    }
    // Comparing unsigned makes a negative ceiling act as no limit: with an absolute maximum of -1,
    // a new maximum of 10 is tested against 4294967295 and accepted.
    if (static_cast<DDS_UnsignedLong>(newMaximum) > static_cast<DDS_UnsignedLong>(self->absolute_maximum)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "new max cannot be larger than absolute maximum");
        return false;
    }
    return true;
}

// The index is widened before the multiplication so that the offset is computed in size_t: element
// 1000000000 of 8 bytes lies at 8000000000, beyond 32 bits.
void *slotI(void *buffer, size_t size, DDS_Long i) {
    return static_cast<char *>(buffer) + static_cast<size_t>(i) * size;
}

// Element i of whichever buffer the record has (NULL when it has none).
void *elementI(const Record *self, size_t size, DDS_Long i) {
    // A discontiguous buffer is an array of pointers to elements, and an entry may itself be NULL,
    // so callers test the result even when the record has a buffer.
    if (self->discontiguous_buffer != nullptr) {
        return self->discontiguous_buffer[i];
    }
    return self->contiguous_buffer != nullptr ? slotI(self->contiguous_buffer, size, i) : nullptr;
}

// The destination must be an initialized element: a copy hook such as the string one replaces what
// is already there instead of writing to raw memory.
bool copyElementI(const Ops *ops, void *to, const void *from) {
    if (ops->copy == nullptr) {
        std::memcpy(to, from, ops->element_size);
        return true;
    }
    return ops->copy(to, from) != DDS_BOOLEAN_FALSE;
}

// The count is the number of initialized slots, not the sequence's length. Too small a count would
// leave elements unfinalized, and too large a one would finalize raw memory.
void releaseBufferI(const Ops *ops, void *buffer, DDS_Long count, const DDS_TypeDeallocationParams_t *params) {
    if (ops->finalize != nullptr) {
        for (DDS_Long i = 0; i < count; ++i) {
            ops->finalize(slotI(buffer, ops->element_size, i), params);
        }
    }
    OVXOsapiHeap_freeMemoryInternal(buffer, 0, "OVXOsapiHeap_freeArray", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
}

// An unmarked source counts as empty but is not reset here, so the copy engine does not write to
// its source.
DDS_Long sourceLengthI(const Record *src) { return src->init_marker == DDS_SEQUENCE_MAGIC_NUMBER ? src->length : 0; }

// The copy engine: never grows self; not atomic (a failing element leaves
// the length set and the earlier elements copied).
DDS_Boolean copyNoAllocI(Record *self, const Ops *ops, const Record *src) {
    const char *operation = "_copy_no_allocI";
    const DDS_Long n = sourceLengthI(src);
    resetI(self);
    // This test is what keeps the engine from allocating: once n fits the maximum,
    // DDS_SequenceBody_set_length just stores it and does not go on to
    // DDS_SequenceBody_ensure_length.
    if (n > self->maximum) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, self->maximum, n);
        return DDS_BOOLEAN_FALSE;
    }
    // This can still fail when the absolute maximum is below n.
    if (!DDS_SequenceBody_set_length(self, ops, n)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, self->absolute_maximum, n);
        return DDS_BOOLEAN_FALSE;
    }
    // A length above 0 says nothing about a buffer being there, so both sides are checked before
    // elements are addressed. An empty copy needs no buffer on either side.
    if (n > 0 && ((self->contiguous_buffer == nullptr && self->discontiguous_buffer == nullptr) ||
                  (src->contiguous_buffer == nullptr && src->discontiguous_buffer == nullptr))) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "Unexpected NULL discontiguous buffer in the sequence");
        return DDS_BOOLEAN_FALSE;
    }
    // Whole blocks can be moved only when the elements are plain bytes and both sides are
    // contiguous; five 4-byte elements then take one move of 20 bytes. memmove is used because the
    // two buffers may overlap, as when a sequence is copied onto itself.
    if (ops->copy == nullptr && self->discontiguous_buffer == nullptr && src->discontiguous_buffer == nullptr) {
        if (n > 0) {
            std::memmove(self->contiguous_buffer, src->contiguous_buffer, static_cast<size_t>(n) * ops->element_size);
        }
        return DDS_BOOLEAN_TRUE;
    }
    // Elements with a copy hook, or a discontiguous buffer on either side, are copied one at a
    // time. The first failure ends the copy.
    for (DDS_Long i = 0; i < n; ++i) {
        void *to = elementI(self, ops->element_size, i);
        const void *from = elementI(src, ops->element_size, i);
        if (to == nullptr || from == nullptr || !copyElementI(ops, to, from)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// The two kinds of loan have different pointer types, so the caller passes just whether its buffer
// is missing. Nothing but a possible reset is written to the record here.
DDS_Boolean checkLoanI(Record *self, const Ops *ops, bool noBuffer, DDS_Long newLength, DDS_Long newMaximum,
                       const char *operation) {
    if (!usableI(self, ops, operation)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A maximum above 0 means the record already has a buffer, owned or lent, which the new loan
    // would displace. The caller must first end that loan or set the maximum to 0.
    if (self->maximum != 0) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "max size must be 0");
        return DDS_BOOLEAN_FALSE;
    }
    if (newLength < 0 || newMaximum < 0) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "negative argument");
        return DDS_BOOLEAN_FALSE;
    }
    if (newMaximum < newLength) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, newMaximum, newLength);
        return DDS_BOOLEAN_FALSE;
    }
    // A NULL buffer with maximum 0 passes as an empty loan. DDS_SequenceBody_from_array with a
    // count of 0 and a memory-manager request for 0 elements depend on this.
    if (newMaximum > 0 && noBuffer) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "NULL buffer can't have non-zero maximum");
        return DDS_BOOLEAN_FALSE;
    }
    if (static_cast<DDS_UnsignedLong>(newMaximum) > static_cast<DDS_UnsignedLong>(self->absolute_maximum)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "new max cannot be larger than absolute maximum");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

extern "C" {

// The record is overwritten without a look at its old content, so it must not hold a buffer that
// still has to be released.
DDS_C_API DDS_Boolean DDS_SequenceBody_initialize(void *self, const Ops *ops) {
    if (self == nullptr) {
        SEQUENCE_LOG(ops, "_initialize", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    *recordI(self) = kInitialState;
    return DDS_BOOLEAN_TRUE;
}

// A NULL self is logged and reads as 0, so callers that combine the getters can treat it as an
// empty sequence.
DDS_C_API DDS_Long DDS_SequenceBody_get_maximum(const void *self, const Ops *ops) {
    return usableI(recordI(self), ops, "_get_maximum") ? recordI(self)->maximum : 0;
}

DDS_C_API DDS_Long DDS_SequenceBody_get_length(const void *self, const Ops *ops) {
    return usableI(recordI(self), ops, "_get_length") ? recordI(self)->length : 0;
}

// Both element accessors share this lookup; the operation name is passed in so that each logs
// under its own name.
static void *referenceI(const Record *self, const Ops *ops, DDS_Long i, const char *operation) {
    if (!usableI(self, ops, operation)) {
        return nullptr;
    }
    // The bound is the length, not the maximum. With length 2 and maximum 5, slots 2 to 4 exist
    // but index 2 is refused.
    if (i < 0 || i >= self->length) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "index out of bounds");
        return nullptr;
    }
    return elementI(self, ops->element_size, i);
}

DDS_C_API void *DDS_SequenceBody_get_reference(const void *self, const Ops *ops, DDS_Long i) {
    return referenceI(recordI(self), ops, i, "_get_reference");
}

// Out of range (or without self) the result is a zero-filled element: there
// may be no buffer to read from.
DDS_C_API void DDS_SequenceBody_get(const void *self, const Ops *ops, DDS_Long i, void *value) {
    const void *element = referenceI(recordI(self), ops, i, "_get");
    // The bytes are copied without the copy hook, so for a string sequence the caller receives the
    // pointer and the sequence still owns the string.
    if (element != nullptr) {
        std::memcpy(value, element, ops->element_size);
    } else {
        std::memset(value, 0, ops->element_size);
    }
}

DDS_C_API DDS_Boolean DDS_SequenceBody_has_ownership(const void *self, const Ops *ops) {
    return usableI(recordI(self), ops, "_has_ownership") ? recordI(self)->owned : DDS_BOOLEAN_FALSE;
}

// The operation comes from the caller because one function serves both buffer accessors. Asking
// for the kind of buffer the record does not have gives NULL without a message.
DDS_C_API void *DDS_SequenceBody_get_buffer(const void *self, const Ops *ops, DDS_Boolean discontiguous,
                                            const char *operation) {
    if (!usableI(recordI(self), ops, operation)) {
        return nullptr;
    }
    return discontiguous ? static_cast<void *>(recordI(self)->discontiguous_buffer) : recordI(self)->contiguous_buffer;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_set_absolute_maximum(void *self, const Ops *ops, DDS_Long newAbsoluteMaximum) {
    Record *record = recordI(self);
    if (record == nullptr) {
        SEQUENCE_LOG(ops, "_set_absolute_maximum", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A ceiling below the present capacity is refused: with maximum 8, a new value of 4 fails and
    // 8 is accepted. A record that was just reset skips the comparison. As the comparison is
    // unsigned, -1 passes and lifts the limit.
    if (!resetI(record) &&
        static_cast<DDS_UnsignedLong>(newAbsoluteMaximum) < static_cast<DDS_UnsignedLong>(record->maximum)) {
        SEQUENCE_LOG(ops, "_set_absolute_maximum", OVX_LOG_ASSERT_FAILURE_s,
                     "new absolute max cannot be smaller than max");
        return DDS_BOOLEAN_FALSE;
    }
    record->absolute_maximum = newAbsoluteMaximum;
    return DDS_BOOLEAN_TRUE;
}

// The parameter accessors work on the record as it is (no reset).
DDS_C_API void DDS_SequenceBody_get_element_allocation_params(const void *self, const Ops *ops,
                                                              DDS_TypeAllocationParams_t *params) {
    if (argumentsI(self, params, "params", ops, "_get_element_allocation_params")) {
        *params = recordI(self)->element_allocation_params;
    }
}

DDS_C_API DDS_Boolean DDS_SequenceBody_set_element_allocation_params(void *self, const Ops *ops,
                                                                     const DDS_TypeAllocationParams_t *params) {
    const char *operation = "_set_element_allocation_params";
    if (!argumentsI(self, params, "params", ops, operation)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The parameters are used when a buffer's elements are initialized, so they may change only
    // while there are none. Otherwise existing elements would have been built under other settings
    // than the record states.
    if (recordI(self)->maximum != 0) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s,
                     "Member allocation parameters can be configured only when the maximum size of the sequence is 0");
        return DDS_BOOLEAN_FALSE;
    }
    recordI(self)->element_allocation_params = *params;
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_SequenceBody_get_element_deallocation_params(const void *self, const Ops *ops,
                                                                DDS_TypeDeallocationParams_t *params) {
    if (argumentsI(self, params, "params", ops, "_get_element_deallocation_params")) {
        *params = recordI(self)->element_deallocation_params;
    }
}

DDS_C_API DDS_Boolean DDS_SequenceBody_set_element_deallocation_params(void *self, const Ops *ops,
                                                                       const DDS_TypeDeallocationParams_t *params) {
    if (!argumentsI(self, params, "params", ops, "_set_element_deallocation_params")) {
        return DDS_BOOLEAN_FALSE;
    }
    // There is no test of the maximum here: these values are read when elements are finalized, so
    // a change also applies to elements that already exist.
    recordI(self)->element_deallocation_params = *params;
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_get_element_pointers_allocation(const void *self, const Ops *ops) {
    if (self == nullptr) {
        SEQUENCE_LOG(ops, "_get_element_pointers_allocation", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return recordI(self)->element_allocation_params.allocate_pointers;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_set_element_pointers_allocation(void *self, const Ops *ops,
                                                                       DDS_Boolean allocate) {
    const char *operation = "_set_element_pointers_allocation";
    Record *record = recordI(self);
    if (record == nullptr) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // As with the whole parameter set, elements already built under the old policy would no longer
    // match it.
    if (record->maximum != 0) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s,
                     "Pointers allocation policy can be configured only when the maximum size of the sequence is 0");
        return DDS_BOOLEAN_FALSE;
    }
    // The two flags change together so that pointers allocated when elements are initialized are
    // also deleted when they are finalized.
    record->element_allocation_params.allocate_pointers = allocate;
    record->element_deallocation_params.delete_pointers = allocate;
    return DDS_BOOLEAN_TRUE;
}

// The tokens are stored as given; nothing in this code follows or frees them.
DDS_C_API void DDS_SequenceBody_set_read_token(void *self, const Ops *ops, void *token1, void *token2) {
    if (usableI(recordI(self), ops, "_set_read_tokenI")) {
        recordI(self)->read_token1 = token1;
        recordI(self)->read_token2 = token2;
    }
}

DDS_C_API void DDS_SequenceBody_get_read_token(const void *self, const Ops *ops, void **token1, void **token2) {
    if (!usableI(recordI(self), ops, "_get_read_tokenI")) {
        return;
    }
    // Both outputs are checked before either is written, so a failed call leaves the caller's
    // variables as they were.
    if (token1 == nullptr || token2 == nullptr) {
        SEQUENCE_LOG(ops, "_get_read_tokenI", DDS_LOG_GET_FAILURE_s, "token (NULL)");
        return;
    }
    *token1 = recordI(self)->read_token1;
    *token2 = recordI(self)->read_token2;
}

// The only place where a sequence allocates, fills and releases its own
// buffer. Atomic in effect: a failure keeps the old buffer and value.
DDS_C_API DDS_Boolean DDS_SequenceBody_set_maximum(void *self, const Ops *ops, DDS_Long newMaximum) {
    const char *operation = "_set_maximum";
    Record *record = recordI(self);
    const size_t size = ops->element_size;
    void *buffer = nullptr;
    DDS_Long kept = 0;
    if (record == nullptr) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A record that was just reset has the initial state, so its flag is not consulted. Resetting
    // first also gives the checks below a valid ceiling, ownership and maximum.
    if (!resetI(record) && !record->element_allocation_params.allocate_memory) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "allocate_memory must be true");
        return DDS_BOOLEAN_FALSE;
    }
    if (!validMaximumI(record, newMaximum, ops, operation)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A lent buffer belongs to someone else and must be neither replaced nor freed here. As this
    // comes before the equality test, a loan is refused even when the maximum would not change.
    if (!record->owned) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "buffer must not be loaned");
        return DDS_BOOLEAN_FALSE;
    }
    if (newMaximum == record->maximum) {
        return DDS_BOOLEAN_TRUE;
    }
    // With a new maximum of 0 this whole block is skipped: buffer stays NULL, kept stays 0, and
    // the exchange below releases the old buffer and empties the sequence.
    if (newMaximum > 0) {
        // Dividing avoids the overflow that multiplying first could hide. With a 32-bit size_t and
        // 8-byte elements the limit is 536870911, so 600000000 elements are refused.
        if (static_cast<size_t>(newMaximum) > SIZE_MAX / size) {
            SEQUENCE_LOG(ops, operation, OVX_LOG_MALLOC_FAILURE_d, -1);
            return DDS_BOOLEAN_FALSE;
        }
        const size_t bytes = static_cast<size_t>(newMaximum) * size;
        if (!OVXOsapiHeap_reallocateMemoryInternal(&buffer, bytes, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                                   "OVXOsapiHeap_allocateArray", OVX_OSAPI_HEAP_KIND_ARRAY, "T")) {
            SEQUENCE_LOG(ops, operation, OVX_LOG_MALLOC_FAILURE_d, logSizeI(bytes));
            return DDS_BOOLEAN_FALSE;
        }
        // All the new slots are initialized, not just those about to be filled, because a later
        // release finalizes as many slots as the maximum says.
        if (ops->initialize != nullptr) {
            for (DDS_Long i = 0; i < newMaximum; ++i) {
                if (!ops->initialize(slotI(buffer, size, i), &record->element_allocation_params)) {
                    SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "initialize_w_params");
                    // Slot i is the one that failed, so exactly the i slots before it are
                    // finalized. The record has not been touched yet.
                    releaseBufferI(ops, buffer, i, &record->element_deallocation_params);
                    return DDS_BOOLEAN_FALSE;
                }
            }
        }
        // Shrinking cuts the value and growing keeps it: length 5 with a new maximum of 3 keeps 3
        // elements, length 2 with a new maximum of 8 keeps 2.
        kept = record->length < newMaximum ? record->length : newMaximum;
        if (ops->copy == nullptr) {
            // On the first allocation the old buffer is NULL, and memcpy must not be given a NULL
            // pointer even for zero bytes.
            if (kept > 0) {
                std::memcpy(buffer, record->contiguous_buffer, static_cast<size_t>(kept) * size);
            }
        } else {
            // The hook makes separate copies, so the old elements can be finalized afterwards
            // without harming the new ones.
            for (DDS_Long i = 0; i < kept; ++i) {
                if (!ops->copy(slotI(buffer, size, i), slotI(record->contiguous_buffer, size, i))) {
                    SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "copy contiguous buffer");
                    // By now all the new slots are initialized, so the count is newMaximum and not
                    // i.
                    releaseBufferI(ops, buffer, newMaximum, &record->element_deallocation_params);
                    return DDS_BOOLEAN_FALSE;
                }
            }
        }
    }
    // The exchange starts only after the last step that can fail, which is what keeps the old
    // value intact on error. The old maximum is saved because it is the number of slots to
    // finalize, including those past the old length.
    void *oldBuffer = record->contiguous_buffer;
    const DDS_Long oldMaximum = record->maximum;
    record->contiguous_buffer = buffer;
    record->maximum = newMaximum;
    record->length = kept;
    if (oldBuffer != nullptr) {
        releaseBufferI(ops, oldBuffer, oldMaximum, &record->element_deallocation_params);
    }
    return DDS_BOOLEAN_TRUE;
}

// The last argument is the capacity to allocate if growth is needed, not a limit to apply. From a
// maximum of 4, length 6 and max 10 give capacity 10, while length 3 and max 10 leave it at 4.
DDS_C_API DDS_Boolean DDS_SequenceBody_ensure_length(void *self, const Ops *ops, DDS_Long length, DDS_Long max) {
    const char *operation = "_ensure_length";
    if (max < length) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, length, max);
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long current = DDS_SequenceBody_get_maximum(self, ops);
    if (current < length) {
        // Ownership is tested before growing so that a loan that is too small is reported as such
        // and not just as a lack of space.
        if (!DDS_SequenceBody_has_ownership(self, ops)) {
            SEQUENCE_LOG(ops, operation, DDS_LOG_SEQUENCE_NOT_OWNER, "");
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_SequenceBody_set_maximum(self, ops, max)) {
            SEQUENCE_LOG(ops, operation, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, current, max);
            return DDS_BOOLEAN_FALSE;
        }
    }
    // The maximum is at least length by now, so this call stores the value and does not come back
    // here, which ends the mutual recursion.
    if (!DDS_SequenceBody_set_length(self, ops, length)) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_set_length(void *self, const Ops *ops, DDS_Long newLength) {
    Record *record = recordI(self);
    if (!usableI(record, ops, "_set_length")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The negative test must come first here too, as the ceiling is compared unsigned.
    if (newLength < 0 ||
        static_cast<DDS_UnsignedLong>(newLength) > static_cast<DDS_UnsignedLong>(record->absolute_maximum)) {
        SEQUENCE_LOG(ops, "_set_length", OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, record->absolute_maximum, newLength);
        return DDS_BOOLEAN_FALSE;
    }
    // Growth is to exactly the new length: from a maximum of 4, length 5 gives capacity 5.
    // Appending one by one therefore reallocates at each step unless capacity is reserved
    // beforehand.
    if (newLength > record->maximum) {
        return DDS_SequenceBody_ensure_length(self, ops, newLength, newLength);
    }
    // Shortening finalizes nothing. The elements past the new length keep their values and show up
    // again if the length is raised within the maximum.
    record->length = newLength;
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_copy_no_alloc(void *self, const Ops *ops, const void *src) {
    if (!argumentsI(self, src, "src", ops, "_copy_no_alloc")) {
        return DDS_BOOLEAN_FALSE;
    }
    Record *record = recordI(self);
    resetI(record);
    // A loan that is too small gets its own message here; an owned buffer that is too small is
    // reported as lacking space by the copy engine.
    if (!record->owned && record->maximum < sourceLengthI(recordI(src))) {
        SEQUENCE_LOG(ops, "_copy_no_alloc", DDS_LOG_SEQUENCE_NOT_OWNER, "");
        return DDS_BOOLEAN_FALSE;
    }
    return copyNoAllocI(record, ops, recordI(src));
}

// A self that is too small takes the source's capacity, then the copy.
DDS_C_API void *DDS_SequenceBody_copy(void *self, const Ops *ops, const void *src) {
    if (!argumentsI(self, src, "src", ops, "_copy")) {
        return nullptr;
    }
    resetI(recordI(self));
    // The capacity is taken from the source's maximum, not its length: a source of length 3 and
    // maximum 8 makes a self of maximum 2 grow to 8, while a self of maximum 3 stays as it is. A
    // loaned self that is too small cannot grow, and the copy fails.
    if (DDS_SequenceBody_get_maximum(self, ops) < DDS_SequenceBody_get_length(src, ops) &&
        !DDS_SequenceBody_set_maximum(self, ops, DDS_SequenceBody_get_maximum(src, ops))) {
        return nullptr;
    }
    return DDS_SequenceBody_copy_no_alloc(self, ops, src) ? self : nullptr;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_from_array(void *self, const Ops *ops, const void *array, DDS_Long count) {
    const char *operation = "_from_array";
    // A temporary record on the stack borrows the array so that the ordinary copy can read it as a
    // sequence. The constness cast below is acceptable because the record serves purely as the
    // source.
    Record lent = kInitialState;
    if (!DDS_SequenceBody_loan_contiguous(&lent, ops, const_cast<void *>(array), count, count)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "loan contiguous array");
        return DDS_BOOLEAN_FALSE;
    }
    // The loan must end on this path too. After a failed copy self may already have grown or hold
    // part of the elements.
    if (DDS_SequenceBody_copy(self, ops, &lent) == nullptr) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "copy array sequence");
        DDS_SequenceBody_unloan(&lent, ops);
        return DDS_BOOLEAN_FALSE;
    }
    // The elements are in self by this point, so a failed unloan is logged but does not change the
    // result.
    if (!DDS_SequenceBody_unloan(&lent, ops)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "unloan contiguous array");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_to_array(const void *self, const Ops *ops, void *array, DDS_Long count) {
    const char *operation = "_to_array";
    // Here the array is lent as the destination, with count as its fixed capacity.
    Record lent = kInitialState;
    if (self == nullptr) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_SequenceBody_loan_contiguous(&lent, ops, array, count, count)) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_SET_FAILURE_s, "loan contiguous array");
        return DDS_BOOLEAN_FALSE;
    }
    // The engine does not grow its target, so a sequence of length 3 and a count of 2 fail before
    // the array is written. With a copy hook the array's entries must be initialized, since the
    // hook acts on what they already hold.
    if (!copyNoAllocI(&lent, ops, recordI(self))) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_SET_FAILURE_s, "copying array sequence");
        DDS_SequenceBody_unloan(&lent, ops);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_SequenceBody_unloan(&lent, ops)) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_SET_FAILURE_s, "unloan contiguous array");
    }
    return DDS_BOOLEAN_TRUE;
}

// The lent elements are neither initialized nor copied here: for types with hooks the first
// newLength slots must already hold valid elements. The lender has to keep the memory alive until
// the loan ends.
DDS_C_API DDS_Boolean DDS_SequenceBody_loan_contiguous(void *self, const Ops *ops, void *buffer, DDS_Long newLength,
                                                       DDS_Long newMaximum) {
    if (!checkLoanI(recordI(self), ops, buffer == nullptr, newLength, newMaximum, "_loan_contiguous")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SequenceRecord_setLoanI(recordI(self), buffer, nullptr, newLength, newMaximum);
    return DDS_BOOLEAN_TRUE;
}

// The buffer is an array of pointers to elements, which need not lie next to each other; elementI
// reads the pointer at the index instead of computing an address.
DDS_C_API DDS_Boolean DDS_SequenceBody_loan_discontiguous(void *self, const Ops *ops, void **buffer, DDS_Long newLength,
                                                          DDS_Long newMaximum) {
    if (!checkLoanI(recordI(self), ops, buffer == nullptr, newLength, newMaximum, "_loan_discontiguous")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SequenceRecord_setLoanI(recordI(self), nullptr, buffer, newLength, newMaximum);
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_unloan(void *self, const Ops *ops) {
    Record *record = recordI(self);
    if (!usableI(record, ops, "_unloan")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Refusing an owned buffer here prevents heap memory from being detached without being
    // released.
    if (record->owned) {
        SEQUENCE_LOG(ops, "_unloan", OVX_LOG_ASSERT_FAILURE_s, "buffer must be loaned");
        return DDS_BOOLEAN_FALSE;
    }
    // The lent elements are not finalized and their memory is not freed; both remain the lender's
    // business.
    DDS_SequenceRecord_endLoanI(record);
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_equals(const void *left, const void *right, const Ops *ops) {
    if (left == nullptr || right == nullptr) {
        // Two NULL sequences are equal and one NULL differs from a real one, without a message in
        // either case.
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Only length and elements count; capacity, ownership and ceiling may differ between equal
    // sequences.
    const DDS_Long length = DDS_SequenceBody_get_length(left, ops);
    if (length != DDS_SequenceBody_get_length(right, ops)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const void *a = DDS_SequenceBody_get_reference(left, ops, i);
        const void *b = DDS_SequenceBody_get_reference(right, ops, i);
        // An entry of a discontiguous loan can be NULL. Two absent elements match, while an absent
        // and a present one make the sequences differ.
        if (a == nullptr || b == nullptr) {
            if (a != b) {
                return DDS_BOOLEAN_FALSE;
            }
        } else if (ops->equals == nullptr ? std::memcmp(a, b, ops->element_size) != 0 : !ops->equals(a, b)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_new_buffer_and_loan_w_memory_manager(void *self, const Ops *ops,
                                                                            const DDS_SequenceMemoryManagerOps *mmOps,
                                                                            REDAInlineMemory **memoryManager,
                                                                            DDS_Long newMaximum) {
    const char *operation = "_new_buffer_and_loan_w_memory_manager";
    Record *record = recordI(self);
    const size_t size = ops->element_size;
    void *buffer = nullptr;
    if (!usableI(record, ops, operation) || !validMaximumI(record, newMaximum, ops, operation)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (newMaximum == record->maximum) {
        return DDS_BOOLEAN_TRUE;
    }
    // An existing buffer must be a loan, because DDS_SequenceBody_unloan refuses an owned one and
    // the request then stops with the record unchanged. Ending the loan also brings the maximum to
    // the 0 that a new loan requires.
    if (record->maximum != 0 && !DDS_SequenceBody_unloan(self, ops)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "unloan contiguous array");
        return DDS_BOOLEAN_FALSE;
    }
    if (newMaximum > 0) {
        // The limit is 32 bits even where size_t is wider, because the byte count is passed on as
        // DDS_UnsignedLong. For 8-byte elements that allows at most 536870911 of them.
        if (static_cast<size_t>(newMaximum) > static_cast<size_t>(0xffffffffu) / size) {
            SEQUENCE_LOG(ops, operation, OVX_LOG_MALLOC_FAILURE_d, -1);
            return DDS_BOOLEAN_FALSE;
        }
        const auto bytes = static_cast<DDS_UnsignedLong>(static_cast<size_t>(newMaximum) * size);
        buffer = REDAInlineMemory_reserveBufferI(memoryManager, bytes, 1);
        if (buffer == nullptr) {
            SEQUENCE_LOG(ops, operation, OVX_LOG_MALLOC_FAILURE_d, logSizeI(bytes));
            return DDS_BOOLEAN_FALSE;
        }
        // The whole capacity is prepared here, because the finalizing function below releases as
        // many slots as the maximum says.
        if (mmOps->initialize != nullptr) {
            for (DDS_Long i = 0; i < newMaximum; ++i) {
                mmOps->initialize(slotI(buffer, size, i));
            }
        }
    }
    // The reserved buffer is attached as a loan of length 0, so DDS_SequenceBody_set_maximum will
    // refuse to resize it and will not hand it to the heap.
    if (!DDS_SequenceBody_loan_contiguous(self, ops, buffer, 0, newMaximum)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "loan contiguous buffer");
        // The record did not take the buffer, so it has to be given back here.
        REDAInlineMemBuffer_release(buffer);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_SequenceBody_unloan_and_finalize_w_memory_manager(void *self, const Ops *ops,
                                                                            const DDS_SequenceMemoryManagerOps *mmOps) {
    const char *operation = "_unloan_and_finalize_w_memory_manager";
    Record *record = recordI(self);
    if (record == nullptr) {
        SEQUENCE_LOG(ops, operation, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Having no contiguous buffer is a success, so a repeated call does no harm. A discontiguous
    // loan also ends up here and is left in place.
    if (record->contiguous_buffer == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // Buffer and count are saved first, because after the unloan the record no longer describes
    // them.
    void *buffer = record->contiguous_buffer;
    const DDS_Long count = record->maximum;
    // An owned buffer makes this fail before an element is released, so heap memory does not reach
    // the memory manager's release call.
    if (!DDS_SequenceBody_unloan(self, ops)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_ANY_FAILURE_s, "unloan contiguous array");
        return DDS_BOOLEAN_FALSE;
    }
    if (mmOps->release != nullptr) {
        // The count is the old maximum and not the length, matching the slots initialized when the
        // buffer was reserved.
        for (DDS_Long i = 0; i < count; ++i) {
            mmOps->release(slotI(buffer, ops->element_size, i));
        }
    }
    REDAInlineMemBuffer_release(buffer);
    return DDS_BOOLEAN_TRUE;
}

// Not atomic: a failing element leaves the length set and the earlier
// elements copied.
DDS_C_API void *DDS_SequenceBody_copy_w_memory_manager(void *self, const Ops *ops,
                                                       const DDS_SequenceMemoryManagerOps *mmOps,
                                                       REDAInlineMemory **memoryManager, const void *src) {
    const char *operation = "_copy_w_memory_manager";
    if (!argumentsI(self, src, "src", ops, operation)) {
        return nullptr;
    }
    Record *record = recordI(self);
    resetI(record);
    if (!mmOps->owned_buffer_copyable && record->owned && record->maximum > 0) {
        // heap-owned elements cannot be handed to the memory manager
        SEQUENCE_LOG(ops, operation, OVX_LOG_ASSERT_FAILURE_s, "buffer must be loaned");
        return nullptr;
    }
    const DDS_Long n = DDS_SequenceBody_get_length(src, ops);
    // Capacity grows to exactly the source's length, unlike DDS_SequenceBody_copy, which takes
    // over the source's maximum. A self that is large enough keeps its buffer.
    if (DDS_SequenceBody_get_maximum(self, ops) < n &&
        !DDS_SequenceBody_new_buffer_and_loan_w_memory_manager(self, ops, mmOps, memoryManager, n)) {
        return nullptr;
    }
    // The maximum is at least n here, so this stores the length without a heap allocation; the
    // absolute maximum can still refuse it.
    if (!DDS_SequenceBody_set_length(self, ops, n)) {
        SEQUENCE_LOG(ops, operation, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, record->absolute_maximum, n);
        return nullptr;
    }
    // Addressing the slots through elementI lets either side be contiguous or discontiguous. The
    // memory manager is passed to the copy hook so that the hook can take an element's own storage
    // from it.
    for (DDS_Long i = 0; i < n; ++i) {
        void *to = elementI(record, ops->element_size, i);
        const void *from = elementI(recordI(src), ops->element_size, i);
        if (to == nullptr || from == nullptr) {
            return nullptr;
        }
        if (mmOps->copy == nullptr) {
            std::memcpy(to, from, ops->element_size);
        } else if (!mmOps->copy(to, memoryManager, from)) {
            return nullptr;
        }
    }
    return self;
}

}  // extern "C"
