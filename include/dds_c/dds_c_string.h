/* Strings, wide strings and octet buffers on the library heap, and the
 * equality predicates of primitive values.
 *
 * A string is a NUL-terminated char array in a string-kind heap block; a
 * wide string is a 0-terminated array of 16-bit units in an array-kind block;
 * an octet buffer is an array-kind block whose size only its owner knows.
 * Whoever holds the pointer owns the block and frees it with the matching
 * free operation. */
#ifndef dds_c_string_h
#define dds_c_string_h

#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

/* ---- Strings ---------------------------------------------------------- */

/* A new string block of length + 1 bytes (contents not written), or NULL. */
DDS_C_API char *DDS_String_alloc(size_t length);

/* A new string block holding a copy of s, or NULL. */
DDS_C_API char *DDS_String_dup(const char *s);

/* Releases a string block; NULL is ignored. */
DDS_C_API void DDS_String_free(char *s);

/* Makes *string_ptr a copy of new_value, reusing its block when it can.
 * NULL new_value frees the string and leaves NULL. Returns *string_ptr, or
 * NULL on failure or when string_ptr is NULL. */
DDS_C_API char *DDS_String_replace(char **string_ptr, const char *new_value);

/* Appends suffix to *string_ptr (NULL counts as empty). Returns *string_ptr;
 * on a failed resize the string is returned unchanged. */
DDS_C_API char *DDS_String_append(char **string_ptr, const char *suffix);

/* ---- Wide strings ----------------------------------------------------- */

/* A new block for length units plus the terminator, or NULL (also when the
 * size does not fit in memory). */
DDS_C_API DDS_Wchar *DDS_Wstring_alloc(DDS_UnsignedLong length);

/* Number of units before the terminator; 0 (logged) for NULL. */
DDS_C_API DDS_UnsignedLong DDS_Wstring_length(const DDS_Wchar *s);

/* A new copy of s; NULL for NULL s or when the heap refuses (logged). */
DDS_C_API DDS_Wchar *DDS_Wstring_dup(const DDS_Wchar *s);

/* A new wide string holding each byte of s zero-extended; NULL for NULL s or
 * when the heap refuses (logged). */
DDS_C_API DDS_Wchar *DDS_Wstring_dup_and_widen(const char *s);

/* Copies src with its terminator into dst; returns dst (NULL, logged, when
 * either is NULL). */
DDS_C_API DDS_Wchar *DDS_Wstring_copy(DDS_Wchar *dst, const DDS_Wchar *src);

/* Stores each byte of src, terminator included, zero-extended into dst and
 * returns the position just past the written terminator (NULL, logged, when
 * either argument is NULL). */
DDS_C_API DDS_Wchar *DDS_Wstring_copy_and_widen(DDS_Wchar *dst, const char *src);

/* Makes *string_ptr a copy of new_value (NULL frees it). Returns *string_ptr,
 * or NULL (logged) on failure or when string_ptr is NULL. */
DDS_C_API DDS_Wchar *DDS_Wstring_replace(DDS_Wchar **string_ptr, const DDS_Wchar *new_value);

/* Lexicographic order of two wide strings, units compared as unsigned 16-bit
 * values, a proper prefix ordered first. 0 when equal; otherwise negative
 * when a orders first and positive when b does. */
DDS_C_API DDS_Long DDS_Wstring_cmp(const DDS_Wchar *a, const DDS_Wchar *b);

/* Releases a wide-string block; NULL is ignored. */
DDS_C_API void DDS_Wstring_free(DDS_Wchar *s);

/* ---- Octet buffers ---------------------------------------------------- */

/* A new block of size bytes (contents not written), or NULL (logged). */
DDS_C_API unsigned char *DDS_OctetBuffer_alloc(DDS_UnsignedLong size);

/* A new copy of size bytes of buffer; NULL for NULL buffer (not logged) or
 * when the heap refuses (logged). */
DDS_C_API unsigned char *DDS_OctetBuffer_dup(const unsigned char *buffer, DDS_UnsignedLong size);

/* Releases an octet buffer; NULL is ignored. */
DDS_C_API void DDS_OctetBuffer_free(unsigned char *buffer);

/* ---- Primitive equality ----------------------------------------------- */
/* TRUE when both pointers are NULL, FALSE when exactly one is, otherwise
 * whether the two values are equal. */

DDS_C_API DDS_Boolean DDS_Boolean_equals(const DDS_Boolean *a, const DDS_Boolean *b);
DDS_C_API DDS_Boolean DDS_Octet_equals(const DDS_Octet *a, const DDS_Octet *b);
DDS_C_API DDS_Boolean DDS_UInt8_equals(const DDS_UInt8 *a, const DDS_UInt8 *b);
DDS_C_API DDS_Boolean DDS_Int8_equals(const DDS_Int8 *a, const DDS_Int8 *b);
DDS_C_API DDS_Boolean DDS_Short_equals(const DDS_Short *a, const DDS_Short *b);
DDS_C_API DDS_Boolean DDS_Wchar_equals(const DDS_Wchar *a, const DDS_Wchar *b);
DDS_C_API DDS_Boolean DDS_Long_equals(const DDS_Long *a, const DDS_Long *b);

DDS_C_END_DECLS

#endif
