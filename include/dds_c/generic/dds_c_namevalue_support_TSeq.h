/* Name/value support: the operations that treat a sequence of name/value
 * elements as a small dictionary (lookup, add or assert, remove, element
 * copy) and convert it to and from the core's property list.
 *
 * The element type must have the owned string members `name` and `value`
 * (heap strings of the library); the sequence itself is an instance of
 * dds_c/generic/dds_c_sequence_TSeq.h. Declaring the support of sequence
 * MySeq of MyPair:
 *
 *     DDS_NAMEVALUE_SUPPORT_DECLARE(MySeq, MyPair, )
 *
 * The definitions reach the core's property list and buffer pools, so they
 * live inside the library, which instantiates them for DDS_PropertySeq and
 * DDS_TagSeq. */
#ifndef dds_c_namevalue_support_TSeq_h
#define dds_c_namevalue_support_TSeq_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"

DDS_C_BEGIN_DECLS

/* The core's property list and buffer pool, seen only through pointers. */
struct PRESSequenceProperty;
struct REDAFastBufferPool;

/* "!new element. ELEMENT '%s' ALREADY EXISTS. ..." */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_ELEMENT_ALREADY_EXISTS_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd;
extern DDS_C_API const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d;

DDS_C_END_DECLS

/* Results of from_presentation_sequence besides DDS_RETCODE_OUT_OF_RESOURCES. */
#define DDS_NAMEVALUE_CONVERSION_OK 0
#define DDS_NAMEVALUE_CONVERSION_FAILED 1

/* Operations of name/value sequence TSEQ_ of elements T_; API_ is put on
 * the exported ones.
 *   copy_element(to, from): deep copy of name and value (and the propagate
 *       flag where the element has one); NULL (and `to` emptied) when a
 *       string of `from` is NULL or cannot be copied.
 *   lookup_element(self, name): the first element named name, or NULL; the
 *       scan stops at the first element without a name.
 *   add_or_assert_elementI(self, out element or NULL, name, value, is_add,
 *       caller): adds (is_add; an existing name is refused) or sets the value
 *       of the element named name, appending when it is new; a full sequence
 *       grows by 10. Messages carry caller as function name.
 *   remove_elementI(self, name, caller): removes the first element named
 *       name, moving the later ones forward; DDS_RETCODE_PRECONDITION_NOT_MET
 *       when absent.
 *   to_presentation_sequence(self, core): core gets a new element array (the
 *       caller frees it) sharing self's strings; 0, or 1 on failure.
 *   from_presentation_sequence(self, core): copies the core list into self;
 *       0, 1, or DDS_RETCODE_OUT_OF_RESOURCES for a NULL or uncopyable string.
 *   from_presentation_sequence_loan_from_pool / return_loan_to_pool: the
 *       same into a buffer loaned from a pool, and giving it back. */
#define DDS_NAMEVALUE_SUPPORT_DECLARE(TSEQ_, T_, API_)                                                              \
    DDS_C_BEGIN_DECLS                                                                                               \
    API_ T_ *TSEQ_##_copy_element(T_ *to, const T_ *from);                                                          \
    API_ T_ *TSEQ_##_lookup_element(const TSEQ_ *self, const char *name);                                           \
    DDS_ReturnCode_t TSEQ_##_add_or_assert_elementI(TSEQ_ *self, T_ **element, const char *name, const char *value, \
                                                    DDS_Boolean is_add, const char *caller);                        \
    DDS_ReturnCode_t TSEQ_##_remove_elementI(TSEQ_ *self, const char *name, const char *caller);                    \
    API_ DDS_Long TSEQ_##_to_presentation_sequence(const TSEQ_ *self, struct PRESSequenceProperty *core);           \
    API_ DDS_Long TSEQ_##_from_presentation_sequence(TSEQ_ *self, const struct PRESSequenceProperty *core);         \
    API_ DDS_Boolean TSEQ_##_from_presentation_sequence_loan_from_pool(                                             \
        TSEQ_ *self, const struct PRESSequenceProperty *core, struct REDAFastBufferPool *pool, DDS_Long maximum);   \
    API_ void TSEQ_##_return_loan_to_pool(TSEQ_ *self, struct REDAFastBufferPool *pool);                            \
    DDS_C_END_DECLS

#endif /* dds_c_namevalue_support_TSeq_h */
