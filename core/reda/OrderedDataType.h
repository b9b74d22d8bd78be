// Ordered search over arrays whose elements are reached through a callback.
#pragma once

#include "dds_c/dds_c_types.h"

// Returns element index of array (param is passed through).
typedef const void *(*REDAOrderedDataType_GetElementFunction)(const void *array, const void *param, DDS_Long index);
// Three-way comparison of two elements (or of a key and an element).
typedef int (*REDAOrderedDataType_CompareFunction)(const void *left, const void *right);

// Binary search of key among the count elements of array, in ascending
// order of compare(key, element). Returns non-zero when an element compares
// equal and writes its position into *index; otherwise returns 0 and writes
// the insertion index (0 to count) that keeps the order. index may be NULL.
int REDAOrderedDataType_binarySearch(DDS_Long *index, const void *key, const void *array, DDS_Long count,
                                     const void *param, REDAOrderedDataType_GetElementFunction getElement,
                                     REDAOrderedDataType_CompareFunction compare);

// Compares the DDS_Long values that left and right point to.
int REDAOrderedDataType_compareInt(const void *left, const void *right);

// Orders NULL before non-NULL; two NULL or two non-NULL pointers compare
// equal (their contents are the caller's to compare next).
int REDAOrderedDataType_comparePointerNullness(const void *left, const void *right);
