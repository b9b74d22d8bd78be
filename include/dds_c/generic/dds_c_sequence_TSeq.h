/* The sequence container: one record layout and one family of operations
 * for every element type.
 *
 * Declaring a sequence of your own element type (C or C++):
 *
 *     #define T     MyPoint
 *     #define TSeq  MyPointSeq
 *     #include "dds_c/generic/dds_c_sequence_TSeq.h"
 *
 * or in one line, DDS_SEQUENCE(MyPointSeq, MyPoint). Either form declares
 * struct MyPointSeq (typedef MyPointSeq) and MyPointSeq_<operation> for every
 * operation listed in DDS_SEQUENCE_DECLARE below. Before the include, also
 * define TSEQ_HAS_EQUALS to declare MyPointSeq_equals, and
 * TSEQ_HAS_MEMORY_MANAGER for the three memory-manager operations. The
 * header #undefs T, TSeq and those switches, so it can be included again for
 * the next element type.
 *
 * Defining the operations, in exactly one .c file (after the declarations):
 *
 *     #define T     MyPoint
 *     #define TSeq  MyPointSeq
 *     #define TSEQ_ELEMENT_INITIALIZE(e, params)  MyPoint_init(e)
 *     #define TSEQ_ELEMENT_FINALIZE(e, params)    MyPoint_fini(e)
 *     #define TSEQ_ELEMENT_COPY(dst, src)         MyPoint_copy(dst, src)
 *     #define TSEQ_ELEMENT_EQUALS(a, b)           MyPoint_equals(a, b)
 *     #include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
 *
 * or in one line, DDS_SEQUENCE_DEFINE(MyPointSeq, MyPoint, , INIT, FINI,
 * COPY) with the names of three function-like macros or functions (the
 * plain-value hooks are DDS_SEQUENCE_PLAIN_INITIALIZE, _FINALIZE, _COPY and
 * _EQUALS, and DDS_SEQUENCE_BYTES_EQUALS compares integer or pointer
 * elements by their bytes), plus DDS_SEQUENCE_DEFINE_EQUALS(MyPointSeq,
 * MyPoint, , EQUALS) for equals. The empty third argument is where the library puts its export
 * attribute DDS_C_API (TSEQ_API in the include form) on its own instances.
 *
 * The element hooks, each given pointers to elements:
 *   TSEQ_ELEMENT_INITIALIZE(T *e, const DDS_TypeAllocationParams_t *params)
 *       -> DDS_Boolean; run on every slot of a buffer the sequence allocates.
 *   TSEQ_ELEMENT_FINALIZE(T *e, const DDS_TypeDeallocationParams_t *params)
 *       -> ignored; run on every slot of an owned buffer that is released.
 *   TSEQ_ELEMENT_COPY(T *dst, const T *src) -> DDS_Boolean; deep copy into
 *       an initialized slot.
 *   TSEQ_ELEMENT_EQUALS(const T *a, const T *b) -> DDS_Boolean; defining it
 *       (or TSEQ_HAS_EQUALS) generates equals.
 * Hooks left undefined behave as for plain values: initialize and finalize
 * do nothing, copy assigns, equals compares with ==. Optional switches:
 * TSEQ_API (an export attribute put on every definition; empty by default),
 * TSEQ_HAS_MEMORY_MANAGER (plain elements) or TSEQ_MM_STRING_COPY (the
 * memory-manager copy of a string element type) for the memory-manager
 * operations. The impl header #undefs all of these when it is done.
 *
 * A zero-filled record is a valid empty sequence: every operation resets a
 * record that lacks the initialization marker before using it. For a static
 * record, DDS_SEQUENCE_INITIALIZER gives the initial state. */
#ifndef dds_c_sequence_TSeq_h
#define dds_c_sequence_TSeq_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_memory_manager.h"
#include "dds_c/dds_c_sequence_body.h"

/* The initialization marker of an initialized record. */
#define DDS_SEQUENCE_MAGIC_NUMBER 0x7344u

/* Default ceiling of maximum and length (compared unsigned: -1 sets none). */
#define DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT 0x7fffffff

/* The initial state of any sequence record, for static storage. */
#define DDS_SEQUENCE_INITIALIZER                                                           \
    {                                                                                      \
        NULL, NULL, NULL, NULL, 0, 0, DDS_SEQUENCE_MAGIC_NUMBER, DDS_BOOLEAN_TRUE,         \
            DDS_TYPE_ALLOCATION_PARAMS_INITIALIZER, DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT, \
            DDS_TYPE_DEALLOCATION_PARAMS_INITIALIZER                                       \
    }

/* The record and the common operations of sequence TSEQ_ of elements T_;
 * API_ is put before every declaration (empty, or an export attribute). */
#define DDS_SEQUENCE_DECLARE(TSEQ_, T_, API_)                                                                          \
    struct TSEQ_ {                                                                                                     \
        T_ *contiguous_buffer;                                                                                         \
        T_ **discontiguous_buffer;                                                                                     \
        void *read_token1;                                                                                             \
        void *read_token2;                                                                                             \
        DDS_Long maximum;                                                                                              \
        DDS_Long length;                                                                                               \
        DDS_UnsignedLong init_marker;                                                                                  \
        DDS_Boolean owned;                                                                                             \
        DDS_TypeAllocationParams_t element_allocation_params;                                                          \
        DDS_Long absolute_maximum;                                                                                     \
        DDS_TypeDeallocationParams_t element_deallocation_params;                                                      \
    };                                                                                                                 \
    typedef struct TSEQ_ TSEQ_;                                                                                        \
    DDS_C_BEGIN_DECLS                                                                                                  \
    API_ DDS_Boolean TSEQ_##_initialize(TSEQ_ *self);                                                                  \
    API_ DDS_Boolean TSEQ_##_finalize(TSEQ_ *self);                                                                    \
    API_ DDS_Long TSEQ_##_get_maximum(const TSEQ_ *self);                                                              \
    API_ DDS_Long TSEQ_##_get_length(const TSEQ_ *self);                                                               \
    API_ T_ TSEQ_##_get(const TSEQ_ *self, DDS_Long i);                                                                \
    API_ T_ *TSEQ_##_get_reference(const TSEQ_ *self, DDS_Long i);                                                     \
    API_ DDS_Boolean TSEQ_##_has_ownership(const TSEQ_ *self);                                                         \
    API_ T_ *TSEQ_##_get_contiguous_buffer(const TSEQ_ *self);                                                         \
    API_ T_ *TSEQ_##_get_contiguous_bufferI(const TSEQ_ *self);                                                        \
    API_ T_ **TSEQ_##_get_discontiguous_buffer(const TSEQ_ *self);                                                     \
    API_ T_ **TSEQ_##_get_discontiguous_bufferI(const TSEQ_ *self);                                                    \
    API_ DDS_Boolean TSEQ_##_set_absolute_maximum(TSEQ_ *self, DDS_Long new_absolute_maximum);                         \
    API_ void TSEQ_##_get_element_allocation_params(const TSEQ_ *self, DDS_TypeAllocationParams_t *params);            \
    API_ DDS_Boolean TSEQ_##_set_element_allocation_params(TSEQ_ *self, const DDS_TypeAllocationParams_t *params);     \
    API_ void TSEQ_##_get_element_deallocation_params(const TSEQ_ *self, DDS_TypeDeallocationParams_t *params);        \
    API_ DDS_Boolean TSEQ_##_set_element_deallocation_params(TSEQ_ *self, const DDS_TypeDeallocationParams_t *params); \
    API_ DDS_Boolean TSEQ_##_get_element_pointers_allocation(const TSEQ_ *self);                                       \
    API_ DDS_Boolean TSEQ_##_set_element_pointers_allocation(TSEQ_ *self, DDS_Boolean allocate);                       \
    API_ void TSEQ_##_set_read_tokenI(TSEQ_ *self, void *token1, void *token2);                                        \
    API_ void TSEQ_##_get_read_tokenI(const TSEQ_ *self, void **token1, void **token2);                                \
    API_ DDS_Boolean TSEQ_##_set_maximum(TSEQ_ *self, DDS_Long new_maximum);                                           \
    API_ DDS_Boolean TSEQ_##_set_length(TSEQ_ *self, DDS_Long new_length);                                             \
    API_ DDS_Boolean TSEQ_##_ensure_length(TSEQ_ *self, DDS_Long length, DDS_Long max);                                \
    API_ TSEQ_ *TSEQ_##_copy(TSEQ_ *self, const TSEQ_ *src);                                                           \
    API_ DDS_Boolean TSEQ_##_copy_no_alloc(TSEQ_ *self, const TSEQ_ *src);                                             \
    API_ DDS_Boolean TSEQ_##_from_array(TSEQ_ *self, T_ const *array, DDS_Long count);                                 \
    API_ DDS_Boolean TSEQ_##_to_array(const TSEQ_ *self, T_ *array, DDS_Long count);                                   \
    API_ DDS_Boolean TSEQ_##_loan_contiguous(TSEQ_ *self, T_ *buffer, DDS_Long new_length, DDS_Long new_maximum);      \
    API_ DDS_Boolean TSEQ_##_loan_discontiguous(TSEQ_ *self, T_ **buffer, DDS_Long new_length, DDS_Long new_maximum);  \
    API_ DDS_Boolean TSEQ_##_unloan(TSEQ_ *self);                                                                      \
    DDS_C_END_DECLS

/* equals, on the instances that have it. */
#define DDS_SEQUENCE_DECLARE_EQUALS(TSEQ_, API_)                            \
    DDS_C_BEGIN_DECLS                                                       \
    API_ DDS_Boolean TSEQ_##_equals(const TSEQ_ *left, const TSEQ_ *right); \
    DDS_C_END_DECLS

/* The memory-manager operations, on the instances that have them. */
#define DDS_SEQUENCE_DECLARE_MEMORY_MANAGER(TSEQ_, API_)                                                          \
    DDS_C_BEGIN_DECLS                                                                                             \
    API_ DDS_Boolean TSEQ_##_new_buffer_and_loan_w_memory_manager(TSEQ_ *self, REDAInlineMemory **memory_manager, \
                                                                  DDS_Long new_maximum);                          \
    API_ DDS_Boolean TSEQ_##_unloan_and_finalize_w_memory_manager(TSEQ_ *self);                                   \
    API_ TSEQ_ *TSEQ_##_copy_w_memory_manager(TSEQ_ *self, REDAInlineMemory **memory_manager, const TSEQ_ *src);  \
    DDS_C_END_DECLS

/* The one-line form for an application's own element type. */
#define DDS_SEQUENCE(TSEQ_, T_) DDS_SEQUENCE_DECLARE(TSEQ_, T_, )

/* Expand macro arguments (T, TSeq, TSEQ_API) before they are pasted. */
#define DDS_SEQUENCE_DECLARE_X(TSEQ_, T_, API_) DDS_SEQUENCE_DECLARE(TSEQ_, T_, API_)
#define DDS_SEQUENCE_DECLARE_EQUALS_X(TSEQ_, API_) DDS_SEQUENCE_DECLARE_EQUALS(TSEQ_, API_)
#define DDS_SEQUENCE_DECLARE_MEMORY_MANAGER_X(TSEQ_, API_) DDS_SEQUENCE_DECLARE_MEMORY_MANAGER(TSEQ_, API_)

#endif /* dds_c_sequence_TSeq_h */

/* The include form: declare the sequence named by the macros T and TSeq. */
#if defined(T) && defined(TSeq) && !defined(TSEQ_IMPLEMENTING)
#ifndef TSEQ_API
#define TSEQ_API
#endif
DDS_SEQUENCE_DECLARE_X(TSeq, T, TSEQ_API)
#if defined(TSEQ_HAS_EQUALS) || defined(TSEQ_ELEMENT_EQUALS)
DDS_SEQUENCE_DECLARE_EQUALS_X(TSeq, TSEQ_API)
#endif
#if defined(TSEQ_HAS_MEMORY_MANAGER) || defined(TSEQ_MM_STRING_COPY)
DDS_SEQUENCE_DECLARE_MEMORY_MANAGER_X(TSeq, TSEQ_API)
#endif
#undef T
#undef TSeq
#undef TSEQ_API
#undef TSEQ_HAS_EQUALS
#undef TSEQ_ELEMENT_EQUALS
#undef TSEQ_HAS_MEMORY_MANAGER
#undef TSEQ_MM_STRING_COPY
#endif
