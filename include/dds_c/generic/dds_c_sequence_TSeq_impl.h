/* The definitions of the sequence operations declared by
 * dds_c_sequence_TSeq.h (see there how to instantiate them and which element
 * hooks exist). Written in C that also compiles as C++; the definitions have
 * C linkage either way.
 *
 * An instance is its record, a constant table of its element hooks
 * (DDS_SequenceElementOps, dds_c/dds_c_sequence_body.h) and one-line typed
 * operations that call the sequence body, which the library compiles once
 * for every element type. The plain initialize, finalize and copy hooks,
 * DDS_SEQUENCE_BYTES_EQUALS and DDS_SEQUENCE_MM_PLAIN_* leave NULL in the
 * table, so the body treats such elements as bytes; any other hook is called
 * through a small adapter that gives it typed element pointers. */
#ifndef dds_c_sequence_TSeq_impl_h
#define dds_c_sequence_TSeq_impl_h

#include <stddef.h>
#include <string.h>

#include "dds_c/dds_c_memory_manager.h"
#include "dds_c/dds_c_sequence_body.h"
#define TSEQ_IMPLEMENTING
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#undef TSEQ_IMPLEMENTING

/* Element hooks of plain values. */
#define DDS_SEQUENCE_PLAIN_INITIALIZE(e_, params_) DDS_BOOLEAN_TRUE
/* Cast to void because the adapter uses a finalize hook as a statement and takes no result from
   it, while it tests the results of the initialize and copy hooks. An element that owns memory
   needs a hook of its own here, since this one gives nothing back. */
#define DDS_SEQUENCE_PLAIN_FINALIZE(e_, params_) ((void)0)
/* The comma expression assigns first and then yields DDS_BOOLEAN_TRUE, so a plain copy cannot
   fail. The copy is shallow: if the element holds a pointer, both elements point at the same
   memory afterwards. DDS_SEQUENCE_DEFINE recognizes this name and puts NULL in the table, so the
   expression itself is not run there; it states the result that the body's byte copy has to give. */
#define DDS_SEQUENCE_PLAIN_COPY(dst_, src_) (*(dst_) = *(src_), DDS_BOOLEAN_TRUE)
/* The default when TSEQ_HAS_EQUALS is defined without TSEQ_ELEMENT_EQUALS. It needs an element
   type that has ==, which a C struct does not, so a sequence of structs must name its own hook.
   For floating-point elements 0.0 equals -0.0 although their bytes differ, and a NaN is unequal
   even to itself although its bytes are the same. That is why this hook gets an adapter and is not
   replaced by a byte comparison. */
#define DDS_SEQUENCE_PLAIN_EQUALS(a_, b_) (*(a_) == *(b_) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)
/* equals for elements whose bytes are their value (integers, pointers):
 * the body compares whole elements with memcmp. Not for floating-point
 * values, whose == differs from their bytes. */
#define DDS_SEQUENCE_BYTES_EQUALS(a_, b_) \
    (memcmp((a_), (b_), sizeof(*(a_))) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)

/* Memory-manager element hooks: plain values are assigned; string elements
 * (char * or DDS_Wchar *) start NULL, are copied into the manager's memory by
 * COPYFN_ (called as COPYFN_(slot, manager, source, -1, 1)) and are given
 * back to the manager. A sequence of strings never copies into a buffer it
 * owns (its strings come from the heap). */
#define DDS_SEQUENCE_MM_PLAIN_INIT(e_) ((void)0)
/* A plain element holds none of the manager's memory, so there is nothing to give back and the
   table entry becomes NULL. */
#define DDS_SEQUENCE_MM_PLAIN_RELEASE(e_) ((void)0)
/* Yields 1 after the assignment, because a memory-manager copy hook reports success as a nonzero
   int. Neither mm_ nor fn_ appears in the replacement, so whatever is passed for them disappears.
   The include form relies on this when it passes the word none as the copy function: no function
   of that name has to exist. */
#define DDS_SEQUENCE_MM_PLAIN_COPY(dst_, mm_, src_, fn_) (*(dst_) = *(src_), 1)
/* The slot must be NULL before the first copy into it, because DDS_SEQUENCE_MM_STRING_COPY reads
   the slot to decide whether an old string has to be released. With an indeterminate pointer
   there, copying a NULL source would release an address that was never allocated. */
#define DDS_SEQUENCE_MM_STRING_INIT(e_) ((void)(*(e_) = NULL))
/* The order matters: the pointer is read for the release first and cleared afterwards. Clearing it
   leaves the slot as DDS_SEQUENCE_MM_STRING_INIT would, so a later copy of a NULL source does not
   release the same string a second time. The result of the release is discarded, since a release
   hook has no way to report failure. */
#define DDS_SEQUENCE_MM_STRING_RELEASE(e_) ((void)REDAInlineMemBuffer_release(*(e_)), (void)(*(e_) = NULL))
/* Nonzero means success. A source string goes to fn_, whose result is passed on; what happens to
   the old string in the slot is then up to fn_. For a NULL source the slot has to end up NULL: an
   empty slot gives 1 at once, a filled one is released first and gives 1 only if the release
   succeeds. If it fails, the result is 0 and the slot keeps its pointer, so the string is not
   lost. The arguments are evaluated more than once and must have no side effects. */
#define DDS_SEQUENCE_MM_STRING_COPY(dst_, mm_, src_, fn_) \
    (*(src_) != NULL ? fn_((dst_), (mm_), *(src_), -1, 1) \
                     : (*(dst_) == NULL || REDAInlineMemBuffer_release(*(dst_)) ? ((void)(*(dst_) = NULL), 1) : 0))

/* Recognizing the hooks that the body carries out itself on the bytes:
 * DDS_SEQUENCE_IS_PLAIN(HOOK_) is 1 for them and 0 for any other identifier.
 * DDS_SEQUENCE_PLAIN_EQUALS is not one of them: it keeps the meaning of ==. */
#define DDS_SEQUENCE_PROBE_DDS_SEQUENCE_PLAIN_INITIALIZE ~, 1
/* The comma is what makes a probe work. Pasting a recognized hook name to the probe prefix yields
   two arguments in place of one, which pushes the 1 into second position ahead of the fallback 0.
   The ~ only fills the first position and is never part of the final text. */
#define DDS_SEQUENCE_PROBE_DDS_SEQUENCE_PLAIN_FINALIZE ~, 1
#define DDS_SEQUENCE_PROBE_DDS_SEQUENCE_PLAIN_COPY ~, 1
/* The only equals hook with a probe. Giving DDS_SEQUENCE_PLAIN_EQUALS one as well would silently
   turn == into a byte comparison for sequences of floating-point elements. */
#define DDS_SEQUENCE_PROBE_DDS_SEQUENCE_BYTES_EQUALS ~, 1
/* The memory-manager hooks need probes too, because their table is built by the same
   DDS_SEQUENCE_HOOK_ENTRY. A further plain hook must get its probe here and also be something the
   body can do on bytes alone: a NULL entry drops whatever the hook's own text says. */
#define DDS_SEQUENCE_PROBE_DDS_SEQUENCE_MM_PLAIN_INIT ~, 1
#define DDS_SEQUENCE_PROBE_DDS_SEQUENCE_MM_PLAIN_RELEASE ~, 1
#define DDS_SEQUENCE_PROBE_DDS_SEQUENCE_MM_PLAIN_COPY ~, 1
/* The variadic part takes what follows the second argument: nothing but ~ for an unknown hook, and
   0, ~ for a plain one. It must not be empty in C99 or older C++, which is why
   DDS_SEQUENCE_IS_PLAIN adds the last ~. */
#define DDS_SEQUENCE_SECOND_(a_, b_, ...) b_
/* This extra step lets the probe expand before the arguments are counted. Passed straight to
   DDS_SEQUENCE_SECOND_, an unexpanded probe would be one argument whatever it stands for, and the
   second would be 0 for every hook. */
#define DDS_SEQUENCE_SECOND(...) DDS_SEQUENCE_SECOND_(__VA_ARGS__)
/* For DDS_SEQUENCE_PLAIN_COPY the pasted name expands to ~, 1, so the list becomes ~, 1, 0, ~ and
   the second item is 1. For a hook named Foo_copy the pasted name is no macro, so the list stays
   at that name, 0, ~ and the second item is 0. The test goes by name alone: a hook that does the
   same as a plain one under another name still counts as not plain. HOOK_ must be a single
   identifier, or the paste is not a valid token. */
#define DDS_SEQUENCE_IS_PLAIN(HOOK_) DDS_SEQUENCE_SECOND(DDS_SEQUENCE_PROBE_##HOOK_, 0, ~)
/* Pastes its arguments exactly as written, because operands of ## are not expanded. Use
   DDS_SEQUENCE_CAT when an argument is itself a macro call. */
#define DDS_SEQUENCE_CAT_(a_, b_) a_##b_
/* Expands both arguments before the paste. The selectors below need this:
   DDS_SEQUENCE_IS_PLAIN(HOOK_) has to become 0 or 1 first, so that the result is the name of a
   macro such as DDS_SEQUENCE_IF_HOOK_0 and not a paste onto the words DDS_SEQUENCE_IS_PLAIN. */
#define DDS_SEQUENCE_CAT(a_, b_) DDS_SEQUENCE_CAT_(a_, b_)

/* The adapter definition given after HOOK_, unless HOOK_ is plain. */
#define DDS_SEQUENCE_IF_HOOK(HOOK_, ...) \
    DDS_SEQUENCE_CAT(DDS_SEQUENCE_IF_HOOK_, DDS_SEQUENCE_IS_PLAIN(HOOK_))(__VA_ARGS__)
/* Not plain, so the adapter definition is emitted unchanged. It is variadic because braces do not
   protect commas in macro arguments: a comma outside parentheses in the adapter's body would
   otherwise split the definition. */
#define DDS_SEQUENCE_IF_HOOK_0(...) __VA_ARGS__
/* Plain, so the definition vanishes. The table then holds NULL and nothing would refer to the
   adapter; keeping it would leave an unused static function in each instance. */
#define DDS_SEQUENCE_IF_HOOK_1(...)
/* The table entry of HOOK_: its adapter ADAPTER_, or NULL when plain. */
#define DDS_SEQUENCE_HOOK_ENTRY(HOOK_, ADAPTER_) \
    DDS_SEQUENCE_CAT(DDS_SEQUENCE_HOOK_ENTRY_, DDS_SEQUENCE_IS_PLAIN(HOOK_))(ADAPTER_)
/* Taken under the same DDS_SEQUENCE_IS_PLAIN test that decides whether the adapter is defined, so
   the address names a function that exists. With sequence FooSeq and copy hook Foo_copy, the test
   gives 0 and the copy entry is &FooSeq_copy_elementI. */
#define DDS_SEQUENCE_HOOK_ENTRY_0(ADAPTER_) &ADAPTER_
/* ADAPTER_ must not be mentioned here, because DDS_SEQUENCE_IF_HOOK_1 has removed its definition.
   NULL is also the sign to the body that it may work on the bytes. */
#define DDS_SEQUENCE_HOOK_ENTRY_1(ADAPTER_) NULL

/* A compile-time check, usable where a declaration may stand. */
#if defined(__cplusplus)
#define DDS_SEQUENCE_STATIC_ASSERT(NAME_, COND_) static_assert(COND_, #NAME_);
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
/* The semicolon belongs to the macro, in all three forms, so DDS_SEQUENCE_CHECK_LAYOUT is used
   without one. NAME_ becomes the text of the compiler's message and here declares nothing. */
#define DDS_SEQUENCE_STATIC_ASSERT(NAME_, COND_) _Static_assert(COND_, #NAME_);
#else
/* Before C11 the check is an array type: a false condition gives it size -1, which the compiler
   must reject, while a true one gives a harmless char[1] type. NAME_ becomes a real typedef here
   and so must be unique in its scope, which the sequence name at its front ensures. */
#define DDS_SEQUENCE_STATIC_ASSERT(NAME_, COND_) typedef char NAME_[(COND_) ? 1 : -1];
#endif

/* The record must be declared as a struct whose tag is the sequence name, not just as a typedef.
   Only positions are compared, not types, so a field whose type changed while its offset stayed
   the same is not noticed here. A field added to DDS_SequenceRecord has to be added to the
   sequence records in the same place and to the list in DDS_SEQUENCE_CHECK_LAYOUT; otherwise the
   body would read and write the wrong parts of a record. */
#define DDS_SEQUENCE_SAME_OFFSET(TSEQ_, FIELD_) (offsetof(struct TSEQ_, FIELD_) == offsetof(DDS_SequenceRecord, FIELD_))

/* The record of TSEQ_ is seen by the body as a DDS_SequenceRecord. */
#define DDS_SEQUENCE_CHECK_LAYOUT(TSEQ_)                                                                             \
    DDS_SEQUENCE_STATIC_ASSERT(                                                                                      \
        TSEQ_##_layout_matches_DDS_SequenceRecord,                                                                   \
        sizeof(struct TSEQ_) == sizeof(DDS_SequenceRecord) && DDS_SEQUENCE_SAME_OFFSET(TSEQ_, contiguous_buffer) &&  \
            DDS_SEQUENCE_SAME_OFFSET(TSEQ_, discontiguous_buffer) && DDS_SEQUENCE_SAME_OFFSET(TSEQ_, read_token1) && \
            DDS_SEQUENCE_SAME_OFFSET(TSEQ_, read_token2) && DDS_SEQUENCE_SAME_OFFSET(TSEQ_, maximum) &&              \
            DDS_SEQUENCE_SAME_OFFSET(TSEQ_, length) && DDS_SEQUENCE_SAME_OFFSET(TSEQ_, init_marker) &&               \
            DDS_SEQUENCE_SAME_OFFSET(TSEQ_, owned) && DDS_SEQUENCE_SAME_OFFSET(TSEQ_, element_allocation_params) &&  \
            DDS_SEQUENCE_SAME_OFFSET(TSEQ_, absolute_maximum) &&                                                     \
            DDS_SEQUENCE_SAME_OFFSET(TSEQ_, element_deallocation_params))

/* The common operations of sequence TSEQ_ of elements T_, with API_ on every
 * exported definition and the element hooks INIT_, FINI_ and COPY_: the
 * table TSEQ_##_opsI and the typed operations. */
#define DDS_SEQUENCE_DEFINE(TSEQ_, T_, API_, INIT_, FINI_, COPY_)                                                      \
    DDS_SEQUENCE_CHECK_LAYOUT(TSEQ_)                                                                                   \
    DDS_C_BEGIN_DECLS                                                                                                  \
    DDS_SEQUENCE_IF_HOOK(                                                                                              \
        INIT_, static DDS_Boolean TSEQ_##_initialize_elementI(void *e, const DDS_TypeAllocationParams_t *params) {     \
            (void)params;                                                                                              \
            return INIT_((T_ *)e, params) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;                                      \
        })                                                                                                             \
    DDS_SEQUENCE_IF_HOOK(                                                                                              \
        FINI_, static void TSEQ_##_finalize_elementI(void *e, const DDS_TypeDeallocationParams_t *params) {            \
            (void)params;                                                                                              \
            FINI_((T_ *)e, params);                                                                                    \
        })                                                                                                             \
    DDS_SEQUENCE_IF_HOOK(                                                                                              \
        COPY_, static DDS_Boolean TSEQ_##_copy_elementI(void *dst, const void *src) {                                  \
            return COPY_((T_ *)dst, (T_ const *)src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;                           \
        })                                                                                                             \
    static const DDS_SequenceElementOps TSEQ_##_opsI = {#TSEQ_,                                                        \
                                                        sizeof(T_),                                                    \
                                                        DDS_SEQUENCE_HOOK_ENTRY(INIT_, TSEQ_##_initialize_elementI),   \
                                                        DDS_SEQUENCE_HOOK_ENTRY(FINI_, TSEQ_##_finalize_elementI),     \
                                                        DDS_SEQUENCE_HOOK_ENTRY(COPY_, TSEQ_##_copy_elementI),         \
                                                        NULL};                                                         \
    API_ DDS_Boolean TSEQ_##_initialize(TSEQ_ *self) { return DDS_SequenceBody_initialize(self, &TSEQ_##_opsI); }      \
    API_ DDS_Boolean TSEQ_##_finalize(TSEQ_ *self) { return DDS_SequenceBody_set_maximum(self, &TSEQ_##_opsI, 0); }    \
    API_ DDS_Long TSEQ_##_get_maximum(const TSEQ_ *self) { return DDS_SequenceBody_get_maximum(self, &TSEQ_##_opsI); } \
    API_ DDS_Long TSEQ_##_get_length(const TSEQ_ *self) { return DDS_SequenceBody_get_length(self, &TSEQ_##_opsI); }   \
    API_ T_ TSEQ_##_get(const TSEQ_ *self, DDS_Long i) {                                                               \
        T_ value;                                                                                                      \
        DDS_SequenceBody_get(self, &TSEQ_##_opsI, i, &value);                                                          \
        return value;                                                                                                  \
    }                                                                                                                  \
    API_ T_ *TSEQ_##_get_reference(const TSEQ_ *self, DDS_Long i) {                                                    \
        return (T_ *)DDS_SequenceBody_get_reference(self, &TSEQ_##_opsI, i);                                           \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_has_ownership(const TSEQ_ *self) {                                                        \
        return DDS_SequenceBody_has_ownership(self, &TSEQ_##_opsI);                                                    \
    }                                                                                                                  \
    API_ T_ *TSEQ_##_get_contiguous_buffer(const TSEQ_ *self) {                                                        \
        return (T_ *)DDS_SequenceBody_get_buffer(self, &TSEQ_##_opsI, DDS_BOOLEAN_FALSE, "_get_contiguous_buffer");    \
    }                                                                                                                  \
    API_ T_ *TSEQ_##_get_contiguous_bufferI(const TSEQ_ *self) {                                                       \
        return (T_ *)DDS_SequenceBody_get_buffer(self, &TSEQ_##_opsI, DDS_BOOLEAN_FALSE, "_get_contiguous_bufferI");   \
    }                                                                                                                  \
    API_ T_ **TSEQ_##_get_discontiguous_buffer(const TSEQ_ *self) {                                                    \
        return (T_ **)DDS_SequenceBody_get_buffer(self, &TSEQ_##_opsI, DDS_BOOLEAN_TRUE, "_get_discontiguous_buffer"); \
    }                                                                                                                  \
    API_ T_ **TSEQ_##_get_discontiguous_bufferI(const TSEQ_ *self) {                                                   \
        return (T_ **)DDS_SequenceBody_get_buffer(self, &TSEQ_##_opsI, DDS_BOOLEAN_TRUE,                               \
                                                  "_get_discontiguous_bufferI");                                       \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_set_absolute_maximum(TSEQ_ *self, DDS_Long new_absolute_maximum) {                        \
        return DDS_SequenceBody_set_absolute_maximum(self, &TSEQ_##_opsI, new_absolute_maximum);                       \
    }                                                                                                                  \
    API_ void TSEQ_##_get_element_allocation_params(const TSEQ_ *self, DDS_TypeAllocationParams_t *params) {           \
        DDS_SequenceBody_get_element_allocation_params(self, &TSEQ_##_opsI, params);                                   \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_set_element_allocation_params(TSEQ_ *self, const DDS_TypeAllocationParams_t *params) {    \
        return DDS_SequenceBody_set_element_allocation_params(self, &TSEQ_##_opsI, params);                            \
    }                                                                                                                  \
    API_ void TSEQ_##_get_element_deallocation_params(const TSEQ_ *self, DDS_TypeDeallocationParams_t *params) {       \
        DDS_SequenceBody_get_element_deallocation_params(self, &TSEQ_##_opsI, params);                                 \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_set_element_deallocation_params(TSEQ_ *self,                                              \
                                                             const DDS_TypeDeallocationParams_t *params) {             \
        return DDS_SequenceBody_set_element_deallocation_params(self, &TSEQ_##_opsI, params);                          \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_get_element_pointers_allocation(const TSEQ_ *self) {                                      \
        return DDS_SequenceBody_get_element_pointers_allocation(self, &TSEQ_##_opsI);                                  \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_set_element_pointers_allocation(TSEQ_ *self, DDS_Boolean allocate) {                      \
        return DDS_SequenceBody_set_element_pointers_allocation(self, &TSEQ_##_opsI, allocate);                        \
    }                                                                                                                  \
    API_ void TSEQ_##_set_read_tokenI(TSEQ_ *self, void *token1, void *token2) {                                       \
        DDS_SequenceBody_set_read_token(self, &TSEQ_##_opsI, token1, token2);                                          \
    }                                                                                                                  \
    API_ void TSEQ_##_get_read_tokenI(const TSEQ_ *self, void **token1, void **token2) {                               \
        DDS_SequenceBody_get_read_token(self, &TSEQ_##_opsI, token1, token2);                                          \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_set_maximum(TSEQ_ *self, DDS_Long new_maximum) {                                          \
        return DDS_SequenceBody_set_maximum(self, &TSEQ_##_opsI, new_maximum);                                         \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_set_length(TSEQ_ *self, DDS_Long new_length) {                                            \
        return DDS_SequenceBody_set_length(self, &TSEQ_##_opsI, new_length);                                           \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_ensure_length(TSEQ_ *self, DDS_Long length, DDS_Long max) {                               \
        return DDS_SequenceBody_ensure_length(self, &TSEQ_##_opsI, length, max);                                       \
    }                                                                                                                  \
    API_ TSEQ_ *TSEQ_##_copy(TSEQ_ *self, const TSEQ_ *src) {                                                          \
        return (TSEQ_ *)DDS_SequenceBody_copy(self, &TSEQ_##_opsI, src);                                               \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_copy_no_alloc(TSEQ_ *self, const TSEQ_ *src) {                                            \
        return DDS_SequenceBody_copy_no_alloc(self, &TSEQ_##_opsI, src);                                               \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_from_array(TSEQ_ *self, T_ const *array, DDS_Long count) {                                \
        return DDS_SequenceBody_from_array(self, &TSEQ_##_opsI, array, count);                                         \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_to_array(const TSEQ_ *self, T_ *array, DDS_Long count) {                                  \
        return DDS_SequenceBody_to_array(self, &TSEQ_##_opsI, array, count);                                           \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_loan_contiguous(TSEQ_ *self, T_ *buffer, DDS_Long new_length, DDS_Long new_maximum) {     \
        return DDS_SequenceBody_loan_contiguous(self, &TSEQ_##_opsI, buffer, new_length, new_maximum);                 \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_loan_discontiguous(TSEQ_ *self, T_ **buffer, DDS_Long new_length, DDS_Long new_maximum) { \
        return DDS_SequenceBody_loan_discontiguous(self, &TSEQ_##_opsI, (void **)buffer, new_length, new_maximum);     \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_unloan(TSEQ_ *self) { return DDS_SequenceBody_unloan(self, &TSEQ_##_opsI); }              \
    DDS_C_END_DECLS

/* equals, with the element hook EQUALS_. Its own table: equals reads only the
 * name, the element size and the equals hook. */
#define DDS_SEQUENCE_DEFINE_EQUALS(TSEQ_, T_, API_, EQUALS_)                                              \
    DDS_C_BEGIN_DECLS                                                                                     \
    DDS_SEQUENCE_IF_HOOK(                                                                                 \
        EQUALS_, static DDS_Boolean TSEQ_##_equals_elementI(const void *a, const void *b) {               \
            return EQUALS_((T_ const *)a, (T_ const *)b) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;          \
        })                                                                                                \
    static const DDS_SequenceElementOps TSEQ_##_equals_opsI = {                                           \
        #TSEQ_, sizeof(T_), NULL, NULL, NULL, DDS_SEQUENCE_HOOK_ENTRY(EQUALS_, TSEQ_##_equals_elementI)}; \
    API_ DDS_Boolean TSEQ_##_equals(const TSEQ_ *left, const TSEQ_ *right) {                              \
        return DDS_SequenceBody_equals(left, right, &TSEQ_##_equals_opsI);                                \
    }                                                                                                     \
    DDS_C_END_DECLS

/* The memory-manager operations (after DDS_SEQUENCE_DEFINE of the same
 * sequence). MM_OWNED_OK_ is 0 when a buffer owned by the sequence must not
 * be copied into (string elements). */
#define DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(TSEQ_, T_, API_, MM_INIT_, MM_RELEASE_, MM_COPY_, MM_COPYFN_, MM_OWNED_OK_) \
    DDS_C_BEGIN_DECLS                                                                                                  \
    DDS_SEQUENCE_IF_HOOK(                                                                                              \
        MM_INIT_, static void TSEQ_##_mm_initialize_elementI(void *e) { MM_INIT_((T_ *)e); })                          \
    DDS_SEQUENCE_IF_HOOK(                                                                                              \
        MM_RELEASE_, static void TSEQ_##_mm_release_elementI(void *e) { MM_RELEASE_((T_ *)e); })                       \
    DDS_SEQUENCE_IF_HOOK(                                                                                              \
        MM_COPY_, static int TSEQ_##_mm_copy_elementI(void *dst, REDAInlineMemory **memory_manager, const void *src) { \
            return MM_COPY_((T_ *)dst, memory_manager, (T_ const *)src, MM_COPYFN_);                                   \
        })                                                                                                             \
    static const DDS_SequenceMemoryManagerOps TSEQ_##_mm_opsI = {                                                      \
        DDS_SEQUENCE_HOOK_ENTRY(MM_INIT_, TSEQ_##_mm_initialize_elementI),                                             \
        DDS_SEQUENCE_HOOK_ENTRY(MM_RELEASE_, TSEQ_##_mm_release_elementI),                                             \
        DDS_SEQUENCE_HOOK_ENTRY(MM_COPY_, TSEQ_##_mm_copy_elementI), MM_OWNED_OK_};                                    \
    API_ DDS_Boolean TSEQ_##_new_buffer_and_loan_w_memory_manager(TSEQ_ *self, REDAInlineMemory **memory_manager,      \
                                                                  DDS_Long new_maximum) {                              \
        return DDS_SequenceBody_new_buffer_and_loan_w_memory_manager(self, &TSEQ_##_opsI, &TSEQ_##_mm_opsI,            \
                                                                     memory_manager, new_maximum);                     \
    }                                                                                                                  \
    API_ DDS_Boolean TSEQ_##_unloan_and_finalize_w_memory_manager(TSEQ_ *self) {                                       \
        return DDS_SequenceBody_unloan_and_finalize_w_memory_manager(self, &TSEQ_##_opsI, &TSEQ_##_mm_opsI);           \
    }                                                                                                                  \
    API_ TSEQ_ *TSEQ_##_copy_w_memory_manager(TSEQ_ *self, REDAInlineMemory **memory_manager, const TSEQ_ *src) {      \
        return (TSEQ_ *)DDS_SequenceBody_copy_w_memory_manager(self, &TSEQ_##_opsI, &TSEQ_##_mm_opsI, memory_manager,  \
                                                               src);                                                   \
    }                                                                                                                  \
    DDS_C_END_DECLS

/* Expand macro arguments before they are pasted. */
#define DDS_SEQUENCE_DEFINE_X(TSEQ_, T_, API_, INIT_, FINI_, COPY_) \
    DDS_SEQUENCE_DEFINE(TSEQ_, T_, API_, INIT_, FINI_, COPY_)
/* If TSeq stands for FooSeq, the call made directly would define TSeq_equals and a table named
   "TSeq", since neither ## nor # expands its operand. Through this step it defines FooSeq_equals
   with the name "FooSeq". An empty TSEQ_API simply becomes an empty argument. */
#define DDS_SEQUENCE_DEFINE_EQUALS_X(TSEQ_, T_, API_, EQUALS_) DDS_SEQUENCE_DEFINE_EQUALS(TSEQ_, T_, API_, EQUALS_)
/* The operations defined here also pass the address of the sequence's _opsI table, which is
   static, so DDS_SEQUENCE_DEFINE_X must come earlier in the same translation unit. The include
   form keeps that order. MM_COPYFN_ reaches the compiler only through the copy adapter, so it has
   to be a real function for string elements but not for plain ones. MM_OWNED_OK_ goes into the
   table as it is: 0 for strings, 1 for plain elements. */
#define DDS_SEQUENCE_DEFINE_MEMORY_MANAGER_X(TSEQ_, T_, API_, MM_INIT_, MM_RELEASE_, MM_COPY_, MM_COPYFN_, \
                                             MM_OWNED_OK_)                                                 \
    DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(TSEQ_, T_, API_, MM_INIT_, MM_RELEASE_, MM_COPY_, MM_COPYFN_, MM_OWNED_OK_)

#endif /* dds_c_sequence_TSeq_impl_h */

/* The include form: define the sequence named by the macros T and TSeq. */
#if defined(T) && defined(TSeq)
#ifndef TSEQ_API
#define TSEQ_API
#endif
#ifndef TSEQ_ELEMENT_INITIALIZE
/* Defaults are given as hook names, not as calls. A function-like macro name that is not followed
   by a parenthesis stays unexpanded, so the name reaches DDS_SEQUENCE_IS_PLAIN intact and the
   table entry becomes NULL. A hook of the includer's takes the element pointer and the allocation
   parameters and returns nonzero on success; the adapter turns that into a DDS_Boolean. */
#define TSEQ_ELEMENT_INITIALIZE DDS_SEQUENCE_PLAIN_INITIALIZE
#endif
#ifndef TSEQ_ELEMENT_FINALIZE
/* The three element hooks have to suit each other. If initialize or copy gives an element memory
   of its own, this default would leak it, so such a type must define TSEQ_ELEMENT_FINALIZE too.
   The hook takes the element pointer and the deallocation parameters. */
#define TSEQ_ELEMENT_FINALIZE DDS_SEQUENCE_PLAIN_FINALIZE
#endif
#ifndef TSEQ_ELEMENT_COPY
/* Right for elements that are complete in their own bytes. For elements that own memory, a byte
   copy leaves two elements with the same pointer, and finalizing both would free it twice. A
   replacement takes destination and source pointers, the source const, and returns nonzero on
   success. */
#define TSEQ_ELEMENT_COPY DDS_SEQUENCE_PLAIN_COPY
#endif
/* With T as Foo, TSeq as FooSeq and no hooks defined, this yields the layout check, the table
   FooSeq_opsI holding "FooSeq", sizeof(Foo) and NULL for all hooks, and the operations from
   FooSeq_initialize to FooSeq_unloan. The last entry, for equals, is NULL in any case, since
   FooSeq_equals has its own table. T may be a pointer type such as char *: the definitions write
   T_ const, which makes the element constant and not the characters it points to. This part stands
   outside the include guard and undefines its macros at the end, so the header can be included
   again for another sequence. */
DDS_SEQUENCE_DEFINE_X(TSeq, T, TSEQ_API, TSEQ_ELEMENT_INITIALIZE, TSEQ_ELEMENT_FINALIZE, TSEQ_ELEMENT_COPY)
#if defined(TSEQ_HAS_EQUALS) || defined(TSEQ_ELEMENT_EQUALS)
#ifndef TSEQ_ELEMENT_EQUALS
#define TSEQ_ELEMENT_EQUALS DDS_SEQUENCE_PLAIN_EQUALS
#endif
DDS_SEQUENCE_DEFINE_EQUALS_X(TSeq, T, TSEQ_API, TSEQ_ELEMENT_EQUALS)
#endif
#if defined(TSEQ_MM_STRING_COPY)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER_X(TSeq, T, TSEQ_API, DDS_SEQUENCE_MM_STRING_INIT, DDS_SEQUENCE_MM_STRING_RELEASE,
                                     DDS_SEQUENCE_MM_STRING_COPY, TSEQ_MM_STRING_COPY, 0)
#elif defined(TSEQ_HAS_MEMORY_MANAGER)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER_X(TSeq, T, TSEQ_API, DDS_SEQUENCE_MM_PLAIN_INIT, DDS_SEQUENCE_MM_PLAIN_RELEASE,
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
