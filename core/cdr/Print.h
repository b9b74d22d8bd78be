// The core's value printers: each writes named lines of text to the log
// output, indented by level. Element printers take the address of one value.
#pragma once

#include "dds_c/dds_c_types.h"

typedef void (*OVXCdrTypePrintFunction)(const void *value, const char *desc, int indent);

// Spaces per indentation level.
inline constexpr int OVX_CDR_PRINT_INDENT_WIDTH = 3;

// Indents the next line that a printer of this family writes on the calling
// thread by the given level (added to the printer's own level).
void OVXCdrType_printIndent(int indent);

// "desc: value" lines. A NULL desc prints the value alone.
void OVXCdrType_printString(const char *value, const char *desc, int indent);
void OVXCdrType_printOctet(const void *value, const char *desc, int indent);
void OVXCdrType_printLongLong(const void *value, const char *desc, int indent);
void OVXCdrType_printLong(const void *value, const char *desc, int indent);
void OVXCdrType_printUnsignedLong(const void *value, const char *desc, int indent);
void OVXCdrType_printShort(const void *value, const char *desc, int indent);
// "true" or "false".
void OVXCdrType_printBoolean(const void *value, const char *desc, int indent);
// The enumerator's number, named by its enumeration's type name.
void OVXCdrType_printEnum(const void *value, const char *enumName, int indent);

// The heading of a member: a "desc:" line. For a NULL value it adds a
// "NULL" line one level deeper and returns 0 (nothing more is printed for
// the member); otherwise returns 1.
int OVXCdrType_printPreamble(const void *value, const char *desc, int indent);

// One line of literal text made from a printf format, at the given level;
// the line end is added.
void OVXCdrType_printLine(int indent, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A "desc:" line, then each element with its index as "[i]" one level
// deeper; elements count in bytes of elementSize each, or by pointer.
void OVXCdrType_printArray(const void *array, DDS_UnsignedLong count, DDS_UnsignedLong elementSize,
                           OVXCdrTypePrintFunction print, const char *desc, int indent);
void OVXCdrType_printPointerArray(const void *const *array, DDS_UnsignedLong count, OVXCdrTypePrintFunction print,
                                  const char *desc, int indent);
// The same for strings (NULL entries print as NULL), held in one array or
// by pointer.
void OVXCdrType_printStringArray(const char *const *array, DDS_UnsignedLong count, const char *desc, int indent);
void OVXCdrType_printStringPointerArray(const char *const *const *array, DDS_UnsignedLong count, const char *desc,
                                        int indent);
