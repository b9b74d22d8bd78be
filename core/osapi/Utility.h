// String utilities of the core layer. Strings are string-kind heap blocks.
#pragma once

#include <cstddef>
#include <cstdarg>

#include "dds_c/dds_c_types.h"

// A new string-kind block holding a copy of s; NULL for NULL s or when the
// heap refuses.
char *OVXOsapiUtility_strDuplicate(const char *s);

// Makes *slot a string-kind block holding the first n characters of s and a
// terminator (the block already there is resized and reused). Returns 1 on
// success; on failure *slot is unchanged and 0 is returned.
int OVXOsapiUtility_strReplaceSized(char **slot, const char *s, std::size_t n);

// Appends s to dst, where dst is a buffer that can hold bound characters
// plus a terminator. Returns 1 on success; when the result would not fit it
// writes nothing and returns 0.
int OVXOsapiUtility_strcat(char *dst, std::size_t bound, const char *s);

// Copies s into dst of capacity bound characters plus a terminator; 0 when it
// does not fit (dst unchanged).
int OVXOsapiUtility_strcpy(char *dst, std::size_t bound, const char *s);
int OVXOsapiUtility_strncpy(char *dst, std::size_t bound, const char *s, std::size_t n);

// snprintf that reports truncation: returns the number of characters that
// the full text needs (as vsnprintf), or -1 on an encoding error.
int OVXOsapiUtility_snprintf(char *dst, std::size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int OVXOsapiUtility_vsnprintf(char *dst, std::size_t size, const char *format, va_list ap);
