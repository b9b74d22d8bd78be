/* The definitions of the sequence operations declared by
 * dds_c_sequence_TSeq.h (see there how to instantiate them and which element
 * hooks exist). Written in C that also compiles as C++; the definitions have
 * C linkage either way. */
#ifndef dds_c_sequence_TSeq_impl_h
#define dds_c_sequence_TSeq_impl_h

#include <string.h>

#include "dds_c/dds_c_heap.h"
#include "dds_c/dds_c_log.h"
#define TSEQ_IMPLEMENTING
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#undef TSEQ_IMPLEMENTING

/* Failures are logged at error level for the sequence submodule. */
#define DDS_SEQUENCE_LOG(METHOD_, TEMPLATE_, ...)                              \
    DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, METHOD_, TEMPLATE_, __VA_ARGS__)
/* A byte count as the %d of the allocation-failure message (-1: too large). */
#define DDS_SEQUENCE_LOG_SIZE(BYTES_)                                          \
    ((BYTES_) > 0x7fffffffu ? -1 : (int)(BYTES_))

/* Element hooks of plain values. */
#define DDS_SEQUENCE_PLAIN_INITIALIZE(e_, params_) DDS_BOOLEAN_TRUE
#define DDS_SEQUENCE_PLAIN_FINALIZE(e_, params_) ((void)0)
#define DDS_SEQUENCE_PLAIN_COPY(dst_, src_) (*(dst_) = *(src_), DDS_BOOLEAN_TRUE)
#define DDS_SEQUENCE_PLAIN_EQUALS(a_, b_)                                      \
    (*(a_) == *(b_) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)

/* Memory-manager element hooks: plain values are assigned; string elements
 * (char * or DDS_Wchar *) start NULL, are copied into the manager's memory by
 * COPYFN_ (called as COPYFN_(slot, manager, source, -1, 1)) and are given
 * back to the manager. A sequence of strings never copies into a buffer it
 * owns (its strings come from the heap). */
#define DDS_SEQUENCE_MM_PLAIN_INIT(e_) ((void)0)
#define DDS_SEQUENCE_MM_PLAIN_RELEASE(e_) ((void)0)
#define DDS_SEQUENCE_MM_PLAIN_COPY(dst_, mm_, src_, fn_) (*(dst_) = *(src_), 1)
#define DDS_SEQUENCE_MM_STRING_INIT(e_) ((void)(*(e_) = NULL))
#define DDS_SEQUENCE_MM_STRING_RELEASE(e_)                                     \
    ((void)REDAInlineMemBuffer_release(*(e_)), (void)(*(e_) = NULL))
#define DDS_SEQUENCE_MM_STRING_COPY(dst_, mm_, src_, fn_)                      \
    (*(src_) != NULL ? fn_((dst_), (mm_), *(src_), -1, 1)                      \
     : (*(dst_) == NULL || REDAInlineMemBuffer_release(*(dst_))                \
        ? ((void)(*(dst_) = NULL), 1) : 0))

/* The common operations of sequence TSEQ_ of elements T_, with API_ on every
 * exported definition and the element hooks INIT_, FINI_ and COPY_. */
#define DDS_SEQUENCE_DEFINE(TSEQ_, T_, API_, INIT_, FINI_, COPY_)              \
DDS_C_BEGIN_DECLS                                                              \
static void TSEQ_##_set_initial_stateI(TSEQ_ *self)                            \
{                                                                              \
    self->contiguous_buffer = NULL;                                            \
    self->discontiguous_buffer = NULL;                                         \
    self->read_token1 = NULL;                                                  \
    self->read_token2 = NULL;                                                  \
    self->maximum = 0;                                                         \
    self->length = 0;                                                          \
    self->init_marker = DDS_SEQUENCE_MAGIC_NUMBER;                             \
    self->owned = DDS_BOOLEAN_TRUE;                                            \
    self->element_allocation_params.allocate_pointers = DDS_BOOLEAN_TRUE;      \
    self->element_allocation_params.allocate_optional_members = DDS_BOOLEAN_FALSE; \
    self->element_allocation_params.allocate_memory = DDS_BOOLEAN_TRUE;        \
    self->absolute_maximum = DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT;            \
    self->element_deallocation_params.delete_pointers = DDS_BOOLEAN_TRUE;      \
    self->element_deallocation_params.delete_optional_members = DDS_BOOLEAN_TRUE; \
}                                                                              \
/* A record without the marker becomes an empty sequence in place; returns     \
 * whether it was reset. A record that carries the marker is never written,    \
 * so constant sequences in their initial state stay untouched. */             \
static int TSEQ_##_resetI(const TSEQ_ *self)                                   \
{                                                                              \
    if (self->init_marker == DDS_SEQUENCE_MAGIC_NUMBER) {                      \
        return 0;                                                              \
    }                                                                          \
    TSEQ_##_set_initial_stateI((TSEQ_ *)self);                                 \
    return 1;                                                                  \
}                                                                              \
/* A NULL self is reported under the operation's name; any other record is     \
 * reset when it lacks the marker. */                                          \
static int TSEQ_##_usableI(const TSEQ_ *self, const char *method)              \
{                                                                              \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(method, DDS_LOG_BAD_PARAMETER_s, "self");             \
        return 0;                                                              \
    }                                                                          \
    TSEQ_##_resetI(self);                                                      \
    return 1;                                                                  \
}                                                                              \
/* Both arguments present, else the missing one is reported. */                \
static int TSEQ_##_argumentsI(const void *self, const void *other,             \
    const char *other_name, const char *method)                                \
{                                                                              \
    if (self == NULL || other == NULL) {                                       \
        DDS_SEQUENCE_LOG(method, DDS_LOG_BAD_PARAMETER_s, self == NULL ? "self" : other_name); \
        return 0;                                                              \
    }                                                                          \
    return 1;                                                                  \
}                                                                              \
/* A maximum the record may take: not negative, within the ceiling. */         \
static int TSEQ_##_valid_maximumI(const TSEQ_ *self, DDS_Long new_maximum, const char *method) \
{                                                                              \
    if (new_maximum < 0) {                                                     \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s, "max size must be positive"); \
        return 0;                                                              \
    }                                                                          \
    if ((DDS_UnsignedLong)new_maximum > (DDS_UnsignedLong)self->absolute_maximum) { \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s,                     \
            "new max cannot be larger than absolute maximum");                 \
        return 0;                                                              \
    }                                                                          \
    return 1;                                                                  \
}                                                                              \
/* Element i of whichever buffer the record has (NULL when it has none). */    \
static T_ *TSEQ_##_elementI(const TSEQ_ *self, DDS_Long i)                     \
{                                                                              \
    if (self->discontiguous_buffer != NULL) {                                  \
        return self->discontiguous_buffer[i];                                  \
    }                                                                          \
    return self->contiguous_buffer != NULL ? &self->contiguous_buffer[i] : NULL; \
}                                                                              \
static void TSEQ_##_release_bufferI(                                           \
    T_ *buffer, DDS_Long count, const DDS_TypeDeallocationParams_t *params)    \
{                                                                              \
    DDS_Long i;                                                                \
    (void)params;                                                              \
    for (i = 0; i < count; ++i) {                                              \
        FINI_(&buffer[i], params);                                             \
    }                                                                          \
    OVXOsapiHeap_freeMemoryInternal(buffer, 0, "OVXOsapiHeap_freeArray",       \
        OVX_OSAPI_HEAP_KIND_ARRAY, -1);                                        \
}                                                                              \
API_ DDS_Boolean TSEQ_##_initialize(TSEQ_ *self)                               \
{                                                                              \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(#TSEQ_ "_initialize", DDS_LOG_BAD_PARAMETER_s, "self"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    TSEQ_##_set_initial_stateI(self);                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_finalize(TSEQ_ *self)                                 \
{                                                                              \
    return TSEQ_##_set_maximum(self, 0);                                       \
}                                                                              \
API_ DDS_Long TSEQ_##_get_maximum(const TSEQ_ *self)                           \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_get_maximum")) {                       \
        return 0;                                                              \
    }                                                                          \
    return self->maximum;                                                      \
}                                                                              \
API_ DDS_Long TSEQ_##_get_length(const TSEQ_ *self)                            \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_get_length")) {                        \
        return 0;                                                              \
    }                                                                          \
    return self->length;                                                       \
}                                                                              \
API_ T_ *TSEQ_##_get_reference(const TSEQ_ *self, DDS_Long i)                  \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_get_reference")) {                     \
        return NULL;                                                           \
    }                                                                          \
    if (i < 0 || i >= self->length) {                                          \
        DDS_SEQUENCE_LOG(#TSEQ_ "_get_reference", OVX_LOG_ASSERT_FAILURE_s,    \
            "index out of bounds");                                            \
        return NULL;                                                           \
    }                                                                          \
    return TSEQ_##_elementI(self, i);                                          \
}                                                                              \
/* Out of range (or without self) the result is a zero-filled element: there   \
 * may be no buffer to read from. */                                           \
API_ T_ TSEQ_##_get(const TSEQ_ *self, DDS_Long i)                             \
{                                                                              \
    T_ value;                                                                  \
    T_ *element;                                                               \
    memset(&value, 0, sizeof(value));                                          \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_get")) {                               \
        return value;                                                          \
    }                                                                          \
    if (i < 0 || i >= self->length) {                                          \
        DDS_SEQUENCE_LOG(#TSEQ_ "_get", OVX_LOG_ASSERT_FAILURE_s,              \
            "index out of bounds");                                            \
        return value;                                                          \
    }                                                                          \
    element = TSEQ_##_elementI(self, i);                                       \
    if (element != NULL) {                                                     \
        value = *element;                                                      \
    }                                                                          \
    return value;                                                              \
}                                                                              \
API_ DDS_Boolean TSEQ_##_has_ownership(const TSEQ_ *self)                      \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_has_ownership")) {                     \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    return self->owned;                                                        \
}                                                                              \
static T_ *TSEQ_##_contiguous_bufferI(const TSEQ_ *self, const char *method)   \
{                                                                              \
    if (!TSEQ_##_usableI(self, method)) {                                      \
        return NULL;                                                           \
    }                                                                          \
    return self->contiguous_buffer;                                            \
}                                                                              \
static T_ **TSEQ_##_discontiguous_bufferI(const TSEQ_ *self, const char *method) \
{                                                                              \
    if (!TSEQ_##_usableI(self, method)) {                                      \
        return NULL;                                                           \
    }                                                                          \
    return self->discontiguous_buffer;                                         \
}                                                                              \
API_ T_ *TSEQ_##_get_contiguous_buffer(const TSEQ_ *self)                      \
{                                                                              \
    return TSEQ_##_contiguous_bufferI(self, #TSEQ_ "_get_contiguous_buffer");  \
}                                                                              \
API_ T_ *TSEQ_##_get_contiguous_bufferI(const TSEQ_ *self)                     \
{                                                                              \
    return TSEQ_##_contiguous_bufferI(self, #TSEQ_ "_get_contiguous_bufferI"); \
}                                                                              \
API_ T_ **TSEQ_##_get_discontiguous_buffer(const TSEQ_ *self)                  \
{                                                                              \
    return TSEQ_##_discontiguous_bufferI(self, #TSEQ_ "_get_discontiguous_buffer"); \
}                                                                              \
API_ T_ **TSEQ_##_get_discontiguous_bufferI(const TSEQ_ *self)                 \
{                                                                              \
    return TSEQ_##_discontiguous_bufferI(self, #TSEQ_ "_get_discontiguous_bufferI"); \
}                                                                              \
API_ DDS_Boolean TSEQ_##_set_absolute_maximum(                                 \
    TSEQ_ *self, DDS_Long new_absolute_maximum)                                \
{                                                                              \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(#TSEQ_ "_set_absolute_maximum", DDS_LOG_BAD_PARAMETER_s, "self"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_resetI(self) && (DDS_UnsignedLong)new_absolute_maximum <      \
            (DDS_UnsignedLong)self->maximum) {                                 \
        DDS_SEQUENCE_LOG(#TSEQ_ "_set_absolute_maximum", OVX_LOG_ASSERT_FAILURE_s, \
            "new absolute max cannot be smaller than max");                    \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    self->absolute_maximum = new_absolute_maximum;                             \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
/* The parameter accessors work on the record as it is (no reset). */          \
API_ void TSEQ_##_get_element_allocation_params(                               \
    const TSEQ_ *self, DDS_TypeAllocationParams_t *params)                     \
{                                                                              \
    if (!TSEQ_##_argumentsI(self, params, "params", #TSEQ_ "_get_element_allocation_params")) { \
        return;                                                                \
    }                                                                          \
    *params = self->element_allocation_params;                                 \
}                                                                              \
API_ DDS_Boolean TSEQ_##_set_element_allocation_params(                        \
    TSEQ_ *self, const DDS_TypeAllocationParams_t *params)                     \
{                                                                              \
    if (!TSEQ_##_argumentsI(self, params, "params", #TSEQ_ "_set_element_allocation_params")) { \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (self->maximum != 0) {                                                  \
        DDS_SEQUENCE_LOG(#TSEQ_ "_set_element_allocation_params", OVX_LOG_ASSERT_FAILURE_s, \
            "Member allocation parameters can be configured only when the maximum size of the sequence is 0"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    self->element_allocation_params = *params;                                 \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ void TSEQ_##_get_element_deallocation_params(                             \
    const TSEQ_ *self, DDS_TypeDeallocationParams_t *params)                   \
{                                                                              \
    if (!TSEQ_##_argumentsI(self, params, "params", #TSEQ_ "_get_element_deallocation_params")) { \
        return;                                                                \
    }                                                                          \
    *params = self->element_deallocation_params;                               \
}                                                                              \
API_ DDS_Boolean TSEQ_##_set_element_deallocation_params(                      \
    TSEQ_ *self, const DDS_TypeDeallocationParams_t *params)                   \
{                                                                              \
    if (!TSEQ_##_argumentsI(self, params, "params", #TSEQ_ "_set_element_deallocation_params")) { \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    self->element_deallocation_params = *params;                               \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_get_element_pointers_allocation(const TSEQ_ *self)    \
{                                                                              \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(#TSEQ_ "_get_element_pointers_allocation",            \
            DDS_LOG_BAD_PARAMETER_s, "self");                                  \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    return self->element_allocation_params.allocate_pointers;                  \
}                                                                              \
API_ DDS_Boolean TSEQ_##_set_element_pointers_allocation(                      \
    TSEQ_ *self, DDS_Boolean allocate)                                         \
{                                                                              \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(#TSEQ_ "_set_element_pointers_allocation",            \
            DDS_LOG_BAD_PARAMETER_s, "self");                                  \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (self->maximum != 0) {                                                  \
        DDS_SEQUENCE_LOG(#TSEQ_ "_set_element_pointers_allocation", OVX_LOG_ASSERT_FAILURE_s, \
            "Pointers allocation policy can be configured only when the maximum size of the sequence is 0"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    self->element_allocation_params.allocate_pointers = allocate;              \
    self->element_deallocation_params.delete_pointers = allocate;              \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ void TSEQ_##_set_read_tokenI(TSEQ_ *self, void *token1, void *token2)     \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_set_read_tokenI")) {                   \
        return;                                                                \
    }                                                                          \
    self->read_token1 = token1;                                                \
    self->read_token2 = token2;                                                \
}                                                                              \
API_ void TSEQ_##_get_read_tokenI(const TSEQ_ *self, void **token1, void **token2) \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_get_read_tokenI")) {                   \
        return;                                                                \
    }                                                                          \
    if (token1 == NULL || token2 == NULL) {                                    \
        DDS_SEQUENCE_LOG(#TSEQ_ "_get_read_tokenI", DDS_LOG_GET_FAILURE_s, "token (NULL)"); \
        return;                                                                \
    }                                                                          \
    *token1 = self->read_token1;                                               \
    *token2 = self->read_token2;                                               \
}                                                                              \
/* The only place where a sequence allocates, fills and releases its own       \
 * buffer. Atomic in effect: a failure keeps the old buffer and value. */      \
API_ DDS_Boolean TSEQ_##_set_maximum(TSEQ_ *self, DDS_Long new_maximum)        \
{                                                                              \
    const char *method = #TSEQ_ "_set_maximum";                                \
    T_ *buffer = NULL;                                                         \
    T_ *old_buffer;                                                            \
    DDS_Long old_maximum;                                                      \
    DDS_Long kept = 0;                                                         \
    DDS_Long i;                                                                \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(method, DDS_LOG_BAD_PARAMETER_s, "self");             \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_resetI(self) && !self->element_allocation_params.allocate_memory) { \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s, "allocate_memory must be true"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_valid_maximumI(self, new_maximum, method)) {                  \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!self->owned) {                                                        \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s, "buffer must not be loaned"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_maximum == self->maximum) {                                        \
        return DDS_BOOLEAN_TRUE;                                               \
    }                                                                          \
    if (new_maximum > 0) {                                                     \
        void *block = NULL;                                                    \
        size_t bytes;                                                          \
        if ((size_t)new_maximum > SIZE_MAX / sizeof(T_)) {                     \
            DDS_SEQUENCE_LOG(method, OVX_LOG_MALLOC_FAILURE_d, -1);            \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
        bytes = (size_t)new_maximum * sizeof(T_);                              \
        if (!OVXOsapiHeap_reallocateMemoryInternal(&block, bytes,              \
                OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0, "OVXOsapiHeap_allocateArray", \
                OVX_OSAPI_HEAP_KIND_ARRAY, "T")) {                             \
            DDS_SEQUENCE_LOG(method, OVX_LOG_MALLOC_FAILURE_d, DDS_SEQUENCE_LOG_SIZE(bytes)); \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
        buffer = (T_ *)block;                                                  \
        for (i = 0; i < new_maximum; ++i) {                                    \
            if (!INIT_(&buffer[i], &self->element_allocation_params)) {        \
                DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "initialize_w_params"); \
                TSEQ_##_release_bufferI(buffer, i, &self->element_deallocation_params); \
                return DDS_BOOLEAN_FALSE;                                      \
            }                                                                  \
        }                                                                      \
        kept = self->length < new_maximum ? self->length : new_maximum;        \
        for (i = 0; i < kept; ++i) {                                           \
            if (!COPY_(&buffer[i], &self->contiguous_buffer[i])) {             \
                DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "copy contiguous buffer"); \
                TSEQ_##_release_bufferI(buffer, new_maximum, &self->element_deallocation_params); \
                return DDS_BOOLEAN_FALSE;                                      \
            }                                                                  \
        }                                                                      \
    }                                                                          \
    old_buffer = self->contiguous_buffer;                                      \
    old_maximum = self->maximum;                                               \
    self->contiguous_buffer = buffer;                                          \
    self->maximum = new_maximum;                                               \
    self->length = kept;                                                       \
    if (old_buffer != NULL) {                                                  \
        TSEQ_##_release_bufferI(old_buffer, old_maximum, &self->element_deallocation_params); \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_ensure_length(TSEQ_ *self, DDS_Long length, DDS_Long max) \
{                                                                              \
    const char *method = #TSEQ_ "_ensure_length";                              \
    DDS_Long current;                                                          \
    if (max < length) {                                                        \
        DDS_SEQUENCE_LOG(method, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, length, max); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    current = TSEQ_##_get_maximum(self);                                       \
    if (current < length) {                                                    \
        if (!TSEQ_##_has_ownership(self)) {                                    \
            DDS_SEQUENCE_LOG(method, DDS_LOG_SEQUENCE_NOT_OWNER, "");          \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
        if (!TSEQ_##_set_maximum(self, max)) {                                 \
            DDS_SEQUENCE_LOG(method, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, current, max); \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
    }                                                                          \
    if (!TSEQ_##_set_length(self, length)) {                                   \
        DDS_SEQUENCE_LOG(method, DDS_LOG_SET_FAILURE_s, "length");             \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_set_length(TSEQ_ *self, DDS_Long new_length)          \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_set_length")) {                        \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_length < 0 ||                                                      \
            (DDS_UnsignedLong)new_length > (DDS_UnsignedLong)self->absolute_maximum) { \
        DDS_SEQUENCE_LOG(#TSEQ_ "_set_length", OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, \
            self->absolute_maximum, new_length);                               \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_length > self->maximum) {                                          \
        return TSEQ_##_ensure_length(self, new_length, new_length);            \
    }                                                                          \
    self->length = new_length;                                                 \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
/* The copy engine: never grows self; not atomic (a failing element leaves     \
 * the length set and the earlier elements copied). */                         \
DDS_Boolean TSEQ_##_copy_no_allocI(TSEQ_ *self, const TSEQ_ *src)              \
{                                                                              \
    const char *method = #TSEQ_ "_copy_no_allocI";                             \
    DDS_Long n = src->init_marker == DDS_SEQUENCE_MAGIC_NUMBER ? src->length : 0; \
    DDS_Long i;                                                                \
    TSEQ_##_resetI(self);                                                      \
    if (n > self->maximum) {                                                   \
        DDS_SEQUENCE_LOG(method, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, self->maximum, n); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_set_length(self, n)) {                                        \
        DDS_SEQUENCE_LOG(method, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd,        \
            self->absolute_maximum, n);                                        \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (n > 0 && ((self->contiguous_buffer == NULL && self->discontiguous_buffer == NULL) || \
                  (src->contiguous_buffer == NULL && src->discontiguous_buffer == NULL))) { \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s,                        \
            "Unexpected NULL discontiguous buffer in the sequence");           \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    for (i = 0; i < n; ++i) {                                                  \
        T_ *to = TSEQ_##_elementI(self, i);                                    \
        T_ const *from = TSEQ_##_elementI(src, i);                             \
        if (to == NULL || from == NULL || !COPY_(to, from)) {                  \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_copy_no_alloc(TSEQ_ *self, const TSEQ_ *src)          \
{                                                                              \
    if (!TSEQ_##_argumentsI(self, src, "src", #TSEQ_ "_copy_no_alloc")) {      \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    TSEQ_##_resetI(self);                                                      \
    if (!self->owned && self->maximum <                                        \
            (src->init_marker == DDS_SEQUENCE_MAGIC_NUMBER ? src->length : 0)) { \
        DDS_SEQUENCE_LOG(#TSEQ_ "_copy_no_alloc", DDS_LOG_SEQUENCE_NOT_OWNER, ""); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    return TSEQ_##_copy_no_allocI(self, src);                                  \
}                                                                              \
/* A self that is too small takes the source's capacity, then the copy. */     \
API_ TSEQ_ *TSEQ_##_copy(TSEQ_ *self, const TSEQ_ *src)                        \
{                                                                              \
    if (!TSEQ_##_argumentsI(self, src, "src", #TSEQ_ "_copy")) {               \
        return NULL;                                                           \
    }                                                                          \
    TSEQ_##_resetI(self);                                                      \
    if (TSEQ_##_get_maximum(self) < TSEQ_##_get_length(src) &&                 \
            !TSEQ_##_set_maximum(self, TSEQ_##_get_maximum(src))) {            \
        return NULL;                                                           \
    }                                                                          \
    return TSEQ_##_copy_no_alloc(self, src) ? self : NULL;                     \
}                                                                              \
API_ DDS_Boolean TSEQ_##_from_array(TSEQ_ *self, T_ const *array, DDS_Long count) \
{                                                                              \
    const char *method = #TSEQ_ "_from_array";                                 \
    TSEQ_ lent;                                                                \
    TSEQ_##_set_initial_stateI(&lent);                                         \
    if (!TSEQ_##_loan_contiguous(&lent, (T_ *)array, count, count)) {          \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "loan contiguous array"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (TSEQ_##_copy(self, &lent) == NULL) {                                   \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "copy array sequence"); \
        TSEQ_##_unloan(&lent);                                                 \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_unloan(&lent)) {                                              \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "unloan contiguous array"); \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_to_array(const TSEQ_ *self, T_ *array, DDS_Long count) \
{                                                                              \
    const char *method = #TSEQ_ "_to_array";                                   \
    TSEQ_ lent;                                                                \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(method, DDS_LOG_BAD_PARAMETER_s, "self");             \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    TSEQ_##_set_initial_stateI(&lent);                                         \
    if (!TSEQ_##_loan_contiguous(&lent, array, count, count)) {                \
        DDS_SEQUENCE_LOG(method, DDS_LOG_SET_FAILURE_s, "loan contiguous array"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_copy_no_allocI(&lent, self)) {                                \
        DDS_SEQUENCE_LOG(method, DDS_LOG_SET_FAILURE_s, "copying array sequence"); \
        TSEQ_##_unloan(&lent);                                                 \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_unloan(&lent)) {                                              \
        DDS_SEQUENCE_LOG(method, DDS_LOG_SET_FAILURE_s, "unloan contiguous array"); \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
static DDS_Boolean TSEQ_##_check_loanI(TSEQ_ *self, int no_buffer,             \
    DDS_Long new_length, DDS_Long new_maximum, const char *method)             \
{                                                                              \
    if (!TSEQ_##_usableI(self, method)) {                                      \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (self->maximum != 0) {                                                  \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s, "max size must be 0"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_length < 0 || new_maximum < 0) {                                   \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s, "negative argument"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_maximum < new_length) {                                            \
        DDS_SEQUENCE_LOG(method, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, new_maximum, new_length); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_maximum > 0 && no_buffer) {                                        \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s,                     \
            "NULL buffer can't have non-zero maximum");                        \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if ((DDS_UnsignedLong)new_maximum > (DDS_UnsignedLong)self->absolute_maximum) { \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s,                     \
            "new max cannot be larger than absolute maximum");                 \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
/* A loan replaces any earlier loan of maximum 0 entirely, so the record       \
 * never points at two buffers. */                                             \
API_ DDS_Boolean TSEQ_##_loan_contiguous(                                      \
    TSEQ_ *self, T_ *buffer, DDS_Long new_length, DDS_Long new_maximum)        \
{                                                                              \
    if (!TSEQ_##_check_loanI(self, buffer == NULL, new_length, new_maximum,    \
            #TSEQ_ "_loan_contiguous")) {                                      \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    self->contiguous_buffer = buffer;                                          \
    self->discontiguous_buffer = NULL;                                         \
    self->maximum = new_maximum;                                               \
    self->length = new_length;                                                 \
    self->owned = DDS_BOOLEAN_FALSE;                                           \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_loan_discontiguous(                                   \
    TSEQ_ *self, T_ **buffer, DDS_Long new_length, DDS_Long new_maximum)       \
{                                                                              \
    if (!TSEQ_##_check_loanI(self, buffer == NULL, new_length, new_maximum,    \
            #TSEQ_ "_loan_discontiguous")) {                                   \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    self->contiguous_buffer = NULL;                                            \
    self->discontiguous_buffer = buffer;                                       \
    self->maximum = new_maximum;                                               \
    self->length = new_length;                                                 \
    self->owned = DDS_BOOLEAN_FALSE;                                           \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_unloan(TSEQ_ *self)                                   \
{                                                                              \
    if (!TSEQ_##_usableI(self, #TSEQ_ "_unloan")) {                            \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (self->owned) {                                                         \
        DDS_SEQUENCE_LOG(#TSEQ_ "_unloan", OVX_LOG_ASSERT_FAILURE_s, "buffer must be loaned"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    self->contiguous_buffer = NULL;                                            \
    self->discontiguous_buffer = NULL;                                         \
    self->maximum = 0;                                                         \
    self->length = 0;                                                          \
    self->owned = DDS_BOOLEAN_TRUE;                                            \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
DDS_C_END_DECLS

/* equals, with the element hook EQUALS_. */
#define DDS_SEQUENCE_DEFINE_EQUALS(TSEQ_, T_, API_, EQUALS_)                   \
DDS_C_BEGIN_DECLS                                                              \
API_ DDS_Boolean TSEQ_##_equals(const TSEQ_ *left, const TSEQ_ *right)         \
{                                                                              \
    DDS_Long length;                                                           \
    DDS_Long i;                                                                \
    if (left == NULL || right == NULL) {                                       \
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;           \
    }                                                                          \
    length = TSEQ_##_get_length(left);                                         \
    if (length != TSEQ_##_get_length(right)) {                                 \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    for (i = 0; i < length; ++i) {                                             \
        T_ const *a = TSEQ_##_get_reference(left, i);                          \
        T_ const *b = TSEQ_##_get_reference(right, i);                         \
        if (a == NULL || b == NULL) {                                          \
            if (a != b) {                                                      \
                return DDS_BOOLEAN_FALSE;                                      \
            }                                                                  \
        } else if (!EQUALS_(a, b)) {                                           \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
DDS_C_END_DECLS

/* The memory-manager operations. MM_OWNED_OK_ is 0 when a buffer owned by
 * the sequence must not be copied into (string elements). */
#define DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(TSEQ_, T_, API_, MM_INIT_, MM_RELEASE_, MM_COPY_, MM_COPYFN_, MM_OWNED_OK_) \
DDS_C_BEGIN_DECLS                                                              \
API_ DDS_Boolean TSEQ_##_new_buffer_and_loan_w_memory_manager(                 \
    TSEQ_ *self, REDAInlineMemory **memory_manager, DDS_Long new_maximum)      \
{                                                                              \
    const char *method = #TSEQ_ "_new_buffer_and_loan_w_memory_manager";       \
    T_ *buffer = NULL;                                                         \
    DDS_Long i;                                                                \
    if (!TSEQ_##_usableI(self, method)) {                                      \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (!TSEQ_##_valid_maximumI(self, new_maximum, method)) {                  \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_maximum == self->maximum) {                                        \
        return DDS_BOOLEAN_TRUE;                                               \
    }                                                                          \
    if (self->maximum != 0 && !TSEQ_##_unloan(self)) {                         \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "unloan contiguous array"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (new_maximum > 0) {                                                     \
        DDS_UnsignedLong bytes;                                                \
        if ((size_t)new_maximum > (size_t)0xffffffffu / sizeof(T_)) {          \
            DDS_SEQUENCE_LOG(method, OVX_LOG_MALLOC_FAILURE_d, -1);            \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
        bytes = (DDS_UnsignedLong)((size_t)new_maximum * sizeof(T_));          \
        buffer = (T_ *)REDAInlineMemory_reserveBufferI(memory_manager, bytes, 1); \
        if (buffer == NULL) {                                                  \
            DDS_SEQUENCE_LOG(method, OVX_LOG_MALLOC_FAILURE_d, DDS_SEQUENCE_LOG_SIZE(bytes)); \
            return DDS_BOOLEAN_FALSE;                                          \
        }                                                                      \
        for (i = 0; i < new_maximum; ++i) {                                    \
            MM_INIT_(&buffer[i]);                                              \
        }                                                                      \
    }                                                                          \
    if (!TSEQ_##_loan_contiguous(self, buffer, 0, new_maximum)) {              \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "loan contiguous buffer"); \
        REDAInlineMemBuffer_release(buffer);                                   \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
API_ DDS_Boolean TSEQ_##_unloan_and_finalize_w_memory_manager(TSEQ_ *self)     \
{                                                                              \
    const char *method = #TSEQ_ "_unloan_and_finalize_w_memory_manager";       \
    T_ *buffer;                                                                \
    DDS_Long count;                                                            \
    DDS_Long i;                                                                \
    if (self == NULL) {                                                        \
        DDS_SEQUENCE_LOG(method, DDS_LOG_BAD_PARAMETER_s, "self");             \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    if (self->contiguous_buffer == NULL) {                                     \
        return DDS_BOOLEAN_TRUE;                                               \
    }                                                                          \
    buffer = self->contiguous_buffer;                                          \
    count = self->maximum;                                                     \
    if (!TSEQ_##_unloan(self)) {                                               \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ANY_FAILURE_s, "unloan contiguous array"); \
        return DDS_BOOLEAN_FALSE;                                              \
    }                                                                          \
    for (i = 0; i < count; ++i) {                                              \
        MM_RELEASE_(&buffer[i]);                                               \
    }                                                                          \
    REDAInlineMemBuffer_release(buffer);                                       \
    return DDS_BOOLEAN_TRUE;                                                   \
}                                                                              \
/* Not atomic: a failing element leaves the length set and the earlier         \
 * elements copied. */                                                         \
API_ TSEQ_ *TSEQ_##_copy_w_memory_manager(                                     \
    TSEQ_ *self, REDAInlineMemory **memory_manager, const TSEQ_ *src)          \
{                                                                              \
    const char *method = #TSEQ_ "_copy_w_memory_manager";                      \
    DDS_Long n;                                                                \
    DDS_Long i;                                                                \
    if (!TSEQ_##_argumentsI(self, src, "src", method)) {                       \
        return NULL;                                                           \
    }                                                                          \
    TSEQ_##_resetI(self);                                                      \
    if (!(MM_OWNED_OK_) && self->owned && self->maximum > 0) {                 \
        /* heap-owned elements cannot be handed to the memory manager */       \
        DDS_SEQUENCE_LOG(method, OVX_LOG_ASSERT_FAILURE_s, "buffer must be loaned"); \
        return NULL;                                                           \
    }                                                                          \
    n = TSEQ_##_get_length(src);                                               \
    if (TSEQ_##_get_maximum(self) < n &&                                       \
            !TSEQ_##_new_buffer_and_loan_w_memory_manager(self, memory_manager, n)) { \
        return NULL;                                                           \
    }                                                                          \
    if (!TSEQ_##_set_length(self, n)) {                                        \
        DDS_SEQUENCE_LOG(method, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, self->absolute_maximum, n); \
        return NULL;                                                           \
    }                                                                          \
    for (i = 0; i < n; ++i) {                                                  \
        T_ *to = TSEQ_##_elementI(self, i);                                    \
        T_ const *from = TSEQ_##_elementI(src, i);                             \
        if (to == NULL || from == NULL || !MM_COPY_(to, memory_manager, from, MM_COPYFN_)) { \
            return NULL;                                                       \
        }                                                                      \
    }                                                                          \
    return self;                                                               \
}                                                                              \
DDS_C_END_DECLS

/* Expand macro arguments before they are pasted. */
#define DDS_SEQUENCE_DEFINE_X(TSEQ_, T_, API_, INIT_, FINI_, COPY_)            \
    DDS_SEQUENCE_DEFINE(TSEQ_, T_, API_, INIT_, FINI_, COPY_)
#define DDS_SEQUENCE_DEFINE_EQUALS_X(TSEQ_, T_, API_, EQUALS_)                 \
    DDS_SEQUENCE_DEFINE_EQUALS(TSEQ_, T_, API_, EQUALS_)
#define DDS_SEQUENCE_DEFINE_MEMORY_MANAGER_X(TSEQ_, T_, API_, MM_INIT_,        \
        MM_RELEASE_, MM_COPY_, MM_COPYFN_, MM_OWNED_OK_)                      \
    DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(TSEQ_, T_, API_, MM_INIT_,             \
        MM_RELEASE_, MM_COPY_, MM_COPYFN_, MM_OWNED_OK_)

#endif /* dds_c_sequence_TSeq_impl_h */

/* The include form: define the sequence named by the macros T and TSeq. */
#if defined(T) && defined(TSeq)
#ifndef TSEQ_API
#define TSEQ_API
#endif
#ifndef TSEQ_ELEMENT_INITIALIZE
#define TSEQ_ELEMENT_INITIALIZE DDS_SEQUENCE_PLAIN_INITIALIZE
#endif
#ifndef TSEQ_ELEMENT_FINALIZE
#define TSEQ_ELEMENT_FINALIZE DDS_SEQUENCE_PLAIN_FINALIZE
#endif
#ifndef TSEQ_ELEMENT_COPY
#define TSEQ_ELEMENT_COPY DDS_SEQUENCE_PLAIN_COPY
#endif
DDS_SEQUENCE_DEFINE_X(TSeq, T, TSEQ_API, TSEQ_ELEMENT_INITIALIZE,
                      TSEQ_ELEMENT_FINALIZE, TSEQ_ELEMENT_COPY)
#if defined(TSEQ_HAS_EQUALS) || defined(TSEQ_ELEMENT_EQUALS)
#ifndef TSEQ_ELEMENT_EQUALS
#define TSEQ_ELEMENT_EQUALS DDS_SEQUENCE_PLAIN_EQUALS
#endif
DDS_SEQUENCE_DEFINE_EQUALS_X(TSeq, T, TSEQ_API, TSEQ_ELEMENT_EQUALS)
#endif
#if defined(TSEQ_MM_STRING_COPY)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER_X(TSeq, T, TSEQ_API,
    DDS_SEQUENCE_MM_STRING_INIT, DDS_SEQUENCE_MM_STRING_RELEASE,
    DDS_SEQUENCE_MM_STRING_COPY, TSEQ_MM_STRING_COPY, 0)
#elif defined(TSEQ_HAS_MEMORY_MANAGER)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER_X(TSeq, T, TSEQ_API,
    DDS_SEQUENCE_MM_PLAIN_INIT, DDS_SEQUENCE_MM_PLAIN_RELEASE,
    DDS_SEQUENCE_MM_PLAIN_COPY, none, 1)
#endif
#undef T
#undef TSeq
#undef TSEQ_API
#undef TSEQ_ELEMENT_INITIALIZE
#undef TSEQ_ELEMENT_FINALIZE
#undef TSEQ_ELEMENT_COPY
#undef TSEQ_ELEMENT_EQUALS
#undef TSEQ_HAS_EQUALS
#undef TSEQ_HAS_MEMORY_MANAGER
#undef TSEQ_MM_STRING_COPY
#endif
