/* The one body of every sequence operation, written once for all element
 * types. It sees a sequence record through the untyped view
 * DDS_SequenceRecord and its element type through a constant table of
 * element hooks. The typed operations that dds_c/generic/dds_c_sequence_TSeq
 * declares are one-line calls into these functions; they are exported because
 * an application's own instances of the template call them too. */
#ifndef dds_c_sequence_body_h
#define dds_c_sequence_body_h

#include <stddef.h>

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_memory_manager.h"

DDS_C_BEGIN_DECLS

/* Every sequence record, with its element pointers untyped. Each typed
 * record (DDS_SEQUENCE_DECLARE) has exactly this layout, which the template
 * checks for every instance it defines. */
typedef struct DDS_SequenceRecord {
    void *contiguous_buffer;
    void **discontiguous_buffer;
    void *read_token1;
    void *read_token2;
    DDS_Long maximum;
    DDS_Long length;
    DDS_UnsignedLong init_marker;
    DDS_Boolean owned;
    DDS_TypeAllocationParams_t element_allocation_params;
    DDS_Long absolute_maximum;
    DDS_TypeDeallocationParams_t element_deallocation_params;
} DDS_SequenceRecord;

/* The state changes of a loan and of its end, with no checks: the
 * sequence's operations check first, and so does a reader lending in place.
 * A loan replaces any earlier loan of maximum 0 entirely, so the record
 * never points at two buffers. */
static inline void DDS_SequenceRecord_setLoanI(DDS_SequenceRecord *self, void *contiguous, void **discontiguous,
                                               DDS_Long newLength, DDS_Long newMaximum) {
    self->contiguous_buffer = contiguous;
    self->discontiguous_buffer = discontiguous;
    self->maximum = newMaximum;
    self->length = newLength;
    self->owned = DDS_BOOLEAN_FALSE;
}
static inline void DDS_SequenceRecord_endLoanI(DDS_SequenceRecord *self) {
    DDS_SequenceRecord_setLoanI(self, NULL, NULL, 0, 0);
    self->owned = DDS_BOOLEAN_TRUE;
}

/* Element hooks, given pointers to elements. */
typedef DDS_Boolean (*DDS_SequenceElementInitializeFn)(void *element, const DDS_TypeAllocationParams_t *params);
typedef void (*DDS_SequenceElementFinalizeFn)(void *element, const DDS_TypeDeallocationParams_t *params);
typedef DDS_Boolean (*DDS_SequenceElementCopyFn)(void *dst, const void *src);
typedef DDS_Boolean (*DDS_SequenceElementEqualsFn)(const void *left, const void *right);

/* What the body knows of an element type. A NULL hook means plain bytes:
 * initialize and finalize do nothing, copy copies the bytes and equals
 * compares them. name is the sequence's type name: logged method names are
 * name followed by the operation ("DDS_LongSeq_set_maximum"). */
typedef struct DDS_SequenceElementOps {
    const char *name;
    size_t element_size;
    DDS_SequenceElementInitializeFn initialize;
    DDS_SequenceElementFinalizeFn finalize;
    DDS_SequenceElementCopyFn copy;
    DDS_SequenceElementEqualsFn equals;
} DDS_SequenceElementOps;

/* Element hooks of the memory-manager operations. NULL hooks mean plain
 * bytes: slots are left as they are, released with the buffer, and copied
 * byte for byte. owned_buffer_copyable is 0 when a buffer the sequence owns
 * must not be copied into (its elements come from the heap, the copy's from
 * the manager). */
typedef struct DDS_SequenceMemoryManagerOps {
    void (*initialize)(void *element);
    void (*release)(void *element);
    int (*copy)(void *dst, REDAInlineMemory **manager, const void *src);
    int owned_buffer_copyable;
} DDS_SequenceMemoryManagerOps;

/* The operations, each on a record (self, left, right, src) of the element
 * type that ops describes. They behave as the typed operations of the same
 * name (see dds_c/generic/dds_c_sequence_TSeq.h). */
DDS_C_API DDS_Boolean DDS_SequenceBody_initialize(void *self, const DDS_SequenceElementOps *ops);
DDS_C_API DDS_Long DDS_SequenceBody_get_maximum(const void *self, const DDS_SequenceElementOps *ops);
DDS_C_API DDS_Long DDS_SequenceBody_get_length(const void *self, const DDS_SequenceElementOps *ops);
DDS_C_API void *DDS_SequenceBody_get_reference(const void *self, const DDS_SequenceElementOps *ops, DDS_Long i);
/* Copies element i to *value; a zero-filled element when there is none. */
DDS_C_API void DDS_SequenceBody_get(const void *self, const DDS_SequenceElementOps *ops, DDS_Long i, void *value);
DDS_C_API DDS_Boolean DDS_SequenceBody_has_ownership(const void *self, const DDS_SequenceElementOps *ops);
/* The contiguous (or discontiguous) buffer; operation is the logged name
 * of the calling operation without the type name ("_get_contiguous_buffer"). */
DDS_C_API void *DDS_SequenceBody_get_buffer(const void *self, const DDS_SequenceElementOps *ops,
                                            DDS_Boolean discontiguous, const char *operation);
DDS_C_API DDS_Boolean DDS_SequenceBody_set_absolute_maximum(void *self, const DDS_SequenceElementOps *ops,
                                                            DDS_Long new_absolute_maximum);
DDS_C_API void DDS_SequenceBody_get_element_allocation_params(const void *self, const DDS_SequenceElementOps *ops,
                                                              DDS_TypeAllocationParams_t *params);
DDS_C_API DDS_Boolean DDS_SequenceBody_set_element_allocation_params(void *self, const DDS_SequenceElementOps *ops,
                                                                     const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_SequenceBody_get_element_deallocation_params(const void *self, const DDS_SequenceElementOps *ops,
                                                                DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_SequenceBody_set_element_deallocation_params(void *self, const DDS_SequenceElementOps *ops,
                                                                       const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_SequenceBody_get_element_pointers_allocation(const void *self,
                                                                       const DDS_SequenceElementOps *ops);
DDS_C_API DDS_Boolean DDS_SequenceBody_set_element_pointers_allocation(void *self, const DDS_SequenceElementOps *ops,
                                                                       DDS_Boolean allocate);
DDS_C_API void DDS_SequenceBody_set_read_token(void *self, const DDS_SequenceElementOps *ops, void *token1,
                                               void *token2);
DDS_C_API void DDS_SequenceBody_get_read_token(const void *self, const DDS_SequenceElementOps *ops, void **token1,
                                               void **token2);
DDS_C_API DDS_Boolean DDS_SequenceBody_set_maximum(void *self, const DDS_SequenceElementOps *ops, DDS_Long new_maximum);
DDS_C_API DDS_Boolean DDS_SequenceBody_set_length(void *self, const DDS_SequenceElementOps *ops, DDS_Long new_length);
DDS_C_API DDS_Boolean DDS_SequenceBody_ensure_length(void *self, const DDS_SequenceElementOps *ops, DDS_Long length,
                                                     DDS_Long max);
/* self, or NULL on failure. */
DDS_C_API void *DDS_SequenceBody_copy(void *self, const DDS_SequenceElementOps *ops, const void *src);
DDS_C_API DDS_Boolean DDS_SequenceBody_copy_no_alloc(void *self, const DDS_SequenceElementOps *ops, const void *src);
DDS_C_API DDS_Boolean DDS_SequenceBody_from_array(void *self, const DDS_SequenceElementOps *ops, const void *array,
                                                  DDS_Long count);
DDS_C_API DDS_Boolean DDS_SequenceBody_to_array(const void *self, const DDS_SequenceElementOps *ops, void *array,
                                                DDS_Long count);
DDS_C_API DDS_Boolean DDS_SequenceBody_loan_contiguous(void *self, const DDS_SequenceElementOps *ops, void *buffer,
                                                       DDS_Long new_length, DDS_Long new_maximum);
DDS_C_API DDS_Boolean DDS_SequenceBody_loan_discontiguous(void *self, const DDS_SequenceElementOps *ops, void **buffer,
                                                          DDS_Long new_length, DDS_Long new_maximum);
DDS_C_API DDS_Boolean DDS_SequenceBody_unloan(void *self, const DDS_SequenceElementOps *ops);
/* Uses ops->equals (NULL: the element bytes are compared). */
DDS_C_API DDS_Boolean DDS_SequenceBody_equals(const void *left, const void *right, const DDS_SequenceElementOps *ops);

DDS_C_API DDS_Boolean DDS_SequenceBody_new_buffer_and_loan_w_memory_manager(void *self,
                                                                            const DDS_SequenceElementOps *ops,
                                                                            const DDS_SequenceMemoryManagerOps *mm_ops,
                                                                            REDAInlineMemory **memory_manager,
                                                                            DDS_Long new_maximum);
DDS_C_API DDS_Boolean DDS_SequenceBody_unloan_and_finalize_w_memory_manager(void *self,
                                                                            const DDS_SequenceElementOps *ops,
                                                                            const DDS_SequenceMemoryManagerOps *mm_ops);
/* self, or NULL on failure. */
DDS_C_API void *DDS_SequenceBody_copy_w_memory_manager(void *self, const DDS_SequenceElementOps *ops,
                                                       const DDS_SequenceMemoryManagerOps *mm_ops,
                                                       REDAInlineMemory **memory_manager, const void *src);

DDS_C_END_DECLS

#endif /* dds_c_sequence_body_h */
