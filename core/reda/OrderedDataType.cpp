// Binary search through an element callback, and the comparisons it is
// used with.
#include "core/reda/OrderedDataType.h"

// Halves the range [low, high) until compare reports a match or the range is empty, when low is
// the insertion index; the other two functions are ready-made comparisons for such ordering.
int REDAOrderedDataType_binarySearch(DDS_Long *index, const void *key, const void *array, DDS_Long count,
                                     const void *param, REDAOrderedDataType_GetElementFunction getElement,
                                     REDAOrderedDataType_CompareFunction compare) {
    DDS_Long low = 0;
    DDS_Long high = count;  // the answer lies in [low, high]
    int found = 0;
    while (low < high) {
        // With 10, 20, 30 and key 25, mid 1 moves low to 2, mid 2 moves high to 2, and 2 is
        // written as the insertion index.
        const DDS_Long mid = low + (high - low) / 2;
        const int c = compare(key, getElement(array, param, mid));
        if (c == 0) {
            low = mid;
            found = 1;
            break;
        }
        if (c < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    if (index != nullptr) {
        *index = low;
    }
    return found;
}

int REDAOrderedDataType_compareInt(const void *left, const void *right) {
    const DDS_Long l = *static_cast<const DDS_Long *>(left);
    const DDS_Long r = *static_cast<const DDS_Long *>(right);
    // Subtracting instead would overflow for operands far apart.
    return (l > r) - (l < r);
}

int REDAOrderedDataType_comparePointerNullness(const void *left, const void *right) {
    return (left != nullptr) - (right != nullptr);
}
