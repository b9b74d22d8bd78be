// String copies into a memory manager's buffers, one template for both
// character widths, exported with C linkage for the sequences that
// applications instantiate themselves.
#include "core/cdr/StringCopy.h"

#include <cstring>

namespace {

template <typename C>
std::size_t lengthOf(const C *s) {
    std::size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

// One copy for both character widths: the buffer the destination already
// holds is reused when it is large enough (the source may lie inside it),
// else a new one is reserved and only then the old one released.
template <typename C>
int copyWithManager(C **dst, REDAInlineMemory **manager, const C *src, DDS_Long maxLength, int allocate) {
    if (dst == nullptr || src == nullptr) {
        return 0;
    }
    const std::size_t length = lengthOf(src);
    if (maxLength >= 0 && length > static_cast<std::size_t>(maxLength)) {
        return 0;
    }
    if (length >= 0xffffffffu / sizeof(C)) {
        return 0;
    }
    const std::size_t bytes = (length + 1) * sizeof(C);
    if (*dst != nullptr && REDAInlineMemBuffer_getSize(*dst) >= bytes) {
        std::memmove(*dst, src, bytes);
        return 1;
    }
    if (!allocate) {
        return 0;
    }
    auto *buffer =
        static_cast<C *>(REDAInlineMemory_reserveBufferI(manager, static_cast<DDS_UnsignedLong>(bytes), alignof(C)));
    if (buffer == nullptr) {
        return 0;
    }
    std::memcpy(buffer, src, bytes);
    if (*dst != nullptr) {
        REDAInlineMemBuffer_release(*dst);
    }
    *dst = buffer;
    return 1;
}

}  // namespace

extern "C" DDS_C_API int OVXCdrType_copyStringExWMemoryManager(char **dst, REDAInlineMemory **manager, const char *src,
                                                               DDS_Long maxLength, int allocate) {
    return copyWithManager(dst, manager, src, maxLength, allocate);
}

extern "C" DDS_C_API int OVXCdrType_copyWstringExWMemoryManager(DDS_Wchar **dst, REDAInlineMemory **manager,
                                                                const DDS_Wchar *src, DDS_Long maxLength,
                                                                int allocate) {
    return copyWithManager(dst, manager, src, maxLength, allocate);
}

DDS_UnsignedLong OVXXCdrType_getWstringLength(const DDS_Wchar *s) {
    return s != nullptr ? static_cast<DDS_UnsignedLong>(lengthOf(s)) : 0;
}
