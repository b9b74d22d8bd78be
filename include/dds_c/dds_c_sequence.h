/* The library's sequences of numbers, characters, Booleans, strings and
 * wide strings, with the operations that only some of them have. */
#ifndef dds_c_sequence_h
#define dds_c_sequence_h

#include "dds_c/dds_c_types.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

/* Every library instance has the common and the memory-manager operations. */
#define DDS_SEQUENCE_LIBRARY_INSTANCE(TSEQ_, T_) \
    DDS_SEQUENCE_DECLARE(TSEQ_, T_, DDS_C_API)   \
    DDS_SEQUENCE_DECLARE_MEMORY_MANAGER(TSEQ_, DDS_C_API)

DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_BooleanSeq, DDS_Boolean)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_CharSeq, DDS_Char)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_WcharSeq, DDS_Wchar)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_OctetSeq, DDS_Octet)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_Int8Seq, DDS_Int8)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_UInt8Seq, DDS_UInt8)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_ShortSeq, DDS_Short)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_UnsignedShortSeq, DDS_UnsignedShort)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_LongSeq, DDS_Long)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_UnsignedLongSeq, DDS_UnsignedLong)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_LongLongSeq, DDS_LongLong)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_UnsignedLongLongSeq, DDS_UnsignedLongLong)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_FloatSeq, DDS_Float)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_DoubleSeq, DDS_Double)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_LongDoubleSeq, DDS_LongDouble)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_StringSeq, char *)
DDS_SEQUENCE_LIBRARY_INSTANCE(DDS_WstringSeq, DDS_Wchar *)

DDS_SEQUENCE_DECLARE_EQUALS(DDS_BooleanSeq, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_WcharSeq, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_OctetSeq, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_Int8Seq, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_UInt8Seq, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_ShortSeq, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_LongSeq, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_StringSeq, DDS_C_API)

DDS_C_BEGIN_DECLS

/* A string sequence in the initial state. */
extern DDS_C_API const DDS_StringSeq DDS_STRING_SEQUENCE_EMPTY;

/* ------------------------------------------------ string sequences */

/* Splits source at every delimiter into self (no trimming, no escaping; a
 * final delimiter gives an empty last element). A NULL or empty source
 * empties self. DDS_RETCODE_OUT_OF_RESOURCES when self cannot hold the
 * elements. */
DDS_C_API DDS_ReturnCode_t DDS_StringSeq_from_delimited_string(DDS_StringSeq *self, const char *source, char delimiter);
/* The filling step of from_delimited_string: the first count tokens of
 * source become elements 0 to count - 1 of self, whose length is at least
 * count. A sequence that owns its buffer gets copies; a loaned one has each
 * token copied into the string its element already points to, which must
 * hold it (else DDS_RETCODE_OUT_OF_RESOURCES, nothing written).
 * DDS_RETCODE_BAD_PARAMETER for a NULL source or a count self cannot take. */
DDS_C_API DDS_ReturnCode_t DDS_StringSeq_tokenize_source_string(DDS_StringSeq *self, const char *source, char delimiter,
                                                                DDS_Long count);

/* Joins the elements with delimiter into buffer (at least 1 byte; always
 * terminated). The buffer must hold the sum of the element lengths plus the
 * number of elements plus 1. DDS_RETCODE_BAD_PARAMETER for a NULL element,
 * DDS_RETCODE_OUT_OF_RESOURCES when the buffer is too small; both leave the
 * empty string in buffer. */
DDS_C_API DDS_ReturnCode_t DDS_StringSeq_to_delimited_string(const DDS_StringSeq *self, char *buffer,
                                                             size_t buffer_size, char delimiter);

DDS_C_API DDS_Boolean DDS_StringSeq_contains_empty_strings(const DDS_StringSeq *self);
DDS_C_API DDS_Boolean DDS_StringSeq_contains_null_strings(const DDS_StringSeq *self);

/* Appends a copy of string. */
DDS_C_API DDS_Boolean DDS_StringSeq_addElement(DDS_StringSeq *self, const char *string);

/* Makes self hold copies of the count strings (NULL entries give NULL
 * elements). count 0 leaves self unchanged. */
DDS_C_API DDS_Boolean DDS_StringSeq_from_string_array(DDS_StringSeq *self, const char **array, DDS_Long count);

/* Sorted string sets: inserts a copy of string at its place unless it is
 * already there (TRUE either way), and finds a string by binary search (the
 * insertion index goes to *index when index is not NULL). */
DDS_C_API DDS_Boolean DDS_StringSeq_assertStringToSortedSeq(DDS_StringSeq *self, const char *string);
DDS_C_API DDS_Boolean DDS_StringSeq_lookupStringInSortedSeq(const DDS_StringSeq *self, DDS_Long *index,
                                                            const char *string);

/* ------------------------------------------------ byte sequences */

/* Print every element on one line of the log output, each followed by ':'. */
DDS_C_API void DDS_OctetSeq_print(const DDS_OctetSeq *self);
DDS_C_API void DDS_Int8Seq_print(const DDS_Int8Seq *self);
DDS_C_API void DDS_UInt8Seq_print(const DDS_UInt8Seq *self);

/* ------------------------------------------------ sequence members */

struct OVXXCdrSampleAccessInfo;
struct OVXCdrTypeCodeMember;

/* Releases the sequence member at sample + member_offset of a generated
 * type (a pointer-held member: the record the member points to, which is
 * then freed and the member set to NULL). */
DDS_C_API void DDS_Sequence_finalize(void *sample, DDS_UnsignedLong member_offset,
                                     const struct OVXCdrTypeCodeMember *member);

/* The sample-access description shared by every sequence member. */
extern DDS_C_API struct OVXXCdrSampleAccessInfo DDS_g_sai_seq;

DDS_C_END_DECLS

#endif
