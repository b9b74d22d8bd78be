/* Primitive types and return codes shared by the whole interface. */
#ifndef dds_c_types_h
#define dds_c_types_h

#include <stddef.h>
#include <stdint.h>
#include "dds_c/dds_c_dll.h"

DDS_C_BEGIN_DECLS

typedef unsigned char DDS_Boolean;
typedef unsigned char DDS_Char;
typedef unsigned char DDS_Octet;
typedef uint16_t DDS_Wchar;
typedef int8_t DDS_Int8;
typedef uint8_t DDS_UInt8;
typedef int16_t DDS_Short;
typedef uint16_t DDS_UnsignedShort;
typedef int32_t DDS_Long;
typedef uint32_t DDS_UnsignedLong;
typedef int64_t DDS_LongLong;
typedef uint64_t DDS_UnsignedLongLong;
typedef float DDS_Float;
typedef double DDS_Double;
typedef long double DDS_LongDouble;
typedef DDS_Long DDS_Enum;

/* The last enumerators of every public enumeration. They make the type span
 * every 32-bit value, from INT32_MIN to INT32_MAX, so that whatever integer
 * a caller passes is a value of the type on both sides of the interface and
 * the type is 4 bytes wide. Operations refuse or interpret values that are
 * not among the named ones. */
#define DDS_ENUM_32BIT_RANGE(PREFIX) PREFIX##_MIN_32BIT = -0x7fffffff - 1, PREFIX##_MAX_32BIT = 0x7fffffff

#define DDS_BOOLEAN_TRUE ((DDS_Boolean)1)
#define DDS_BOOLEAN_FALSE ((DDS_Boolean)0)

/* Length and size sentinels. */
#define DDS_LENGTH_UNLIMITED (-1)
#define DDS_LENGTH_AUTO (-2)

typedef DDS_Long DDS_ReturnCode_t;
#define DDS_RETCODE_OK 0
#define DDS_RETCODE_ERROR 1
#define DDS_RETCODE_UNSUPPORTED 2
#define DDS_RETCODE_BAD_PARAMETER 3
#define DDS_RETCODE_PRECONDITION_NOT_MET 4
#define DDS_RETCODE_OUT_OF_RESOURCES 5
#define DDS_RETCODE_NOT_ENABLED 6
#define DDS_RETCODE_IMMUTABLE_POLICY 7
#define DDS_RETCODE_INCONSISTENT_POLICY 8
#define DDS_RETCODE_ALREADY_DELETED 9
#define DDS_RETCODE_TIMEOUT 10
#define DDS_RETCODE_NO_DATA 11
#define DDS_RETCODE_ILLEGAL_OPERATION 12
#define DDS_RETCODE_NOT_ALLOWED_BY_SECURITY 1000

/* Printable name of a return code; "UNKNOWN" for any other value. */
DDS_C_API const char *DDS_ReturnCode_toString(DDS_ReturnCode_t retcode);

DDS_C_END_DECLS

#endif
