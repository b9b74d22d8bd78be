// What the core heap's blocks really hold, for storage that sizes itself to
// fill the block it is given rather than leave its rounding idle.
//
// A block's capacity is a power of two of bytes, at least 16. A block of
// 128 KiB or more is one the C allocator maps on its own and rounds up to
// whole pages, so its header and the allocator's take a page of their own:
// such a block also holds the rest of that page (a 4 KiB page; larger pages
// only leave more unused). Should the allocator serve it from its heap
// instead, the rest costs at most 3% of the block.
#pragma once

#include <bit>
#include <cstddef>

// Size classes: capacities 16, 32, 64, ... bytes, and the whole-page rest
// from OVX_OSAPI_HEAP_PAGED_FROM on.
inline constexpr int OVX_OSAPI_HEAP_SIZE_CLASSES = 56;
inline constexpr std::size_t OVX_OSAPI_HEAP_PAGED_FROM = std::size_t{128} * 1024;
// The rest of the last page once the heap's header (32 bytes) and the
// allocator's (at most 32 with its rounding) are in it.
inline constexpr std::size_t OVX_OSAPI_HEAP_PAGE_REST = 4096 - 64;

constexpr std::size_t OVXOsapiHeap_classCapacity(int sizeClass) {
    const std::size_t power = std::size_t{16} << sizeClass;
    return power >= OVX_OSAPI_HEAP_PAGED_FROM ? power + OVX_OSAPI_HEAP_PAGE_REST : power;
}

// The smallest class whose capacity holds size bytes; -1 when none does.
constexpr int OVXOsapiHeap_sizeClassOf(std::size_t size) {
    if (size <= 16) {
        return 0;
    }
    int c = static_cast<int>(std::bit_width(size - 1)) - 4;
    if (c > 0 && size <= OVXOsapiHeap_classCapacity(c - 1)) {
        --c;
    }
    return c < OVX_OSAPI_HEAP_SIZE_CLASSES ? c : -1;
}

// The bytes a block asked with size bytes can hold; 0 when the heap has no
// block that large.
constexpr std::size_t OVXOsapiHeap_capacityFor(std::size_t size) {
    const int c = OVXOsapiHeap_sizeClassOf(size);
    return c < 0 ? 0 : OVXOsapiHeap_classCapacity(c);
}
