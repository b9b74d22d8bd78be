// What the core heap's blocks really hold, for storage that sizes itself to
// fill the block it is given rather than leave its rounding idle.
//
// Capacities are 16, 32 and 64 bytes, then four steps per doubling (128,
// 160, 192, 224, 256, 320, ...): a block of more than 128 bytes leaves at
// most a fifth of itself idle, where powers of two alone would leave up to
// half (a record of 4.2 KiB would take 8 KiB). A block of 128 KiB or more is one the C
// allocator maps on its own and rounds up to whole pages, so its header
// and the allocator's take a page of their own: such a block also holds
// the rest of that page (a 4 KiB page; larger pages only leave more
// unused). Should the allocator serve it from its heap instead, the rest
// costs at most 3% of the block.
#pragma once

#include <bit>
#include <cstddef>

// Size classes: the capacities above up to four steps past 2^59 bytes, and
// the whole-page rest from OVX_OSAPI_HEAP_PAGED_FROM on.
inline constexpr int OVX_OSAPI_HEAP_SIZE_CLASSES = 215;
inline constexpr std::size_t OVX_OSAPI_HEAP_PAGED_FROM = std::size_t{128} * 1024;
// The rest of the last page once the heap's header (32 bytes) and the
// allocator's (at most 32 with its rounding) are in it.
inline constexpr std::size_t OVX_OSAPI_HEAP_PAGE_REST = 4096 - 64;
// The classes below the first stepped one (16, 32, 64) and the steps per
// doubling from 128 on.
inline constexpr int OVX_OSAPI_HEAP_POWER_CLASSES = 3;
inline constexpr int OVX_OSAPI_HEAP_STEPS = 4;

constexpr std::size_t OVXOsapiHeap_classCapacity(int sizeClass) {
    if (sizeClass < OVX_OSAPI_HEAP_POWER_CLASSES) {
        return std::size_t{16} << sizeClass;
    }
    const int stepped = sizeClass - OVX_OSAPI_HEAP_POWER_CLASSES;
    const std::size_t base = std::size_t{128} << (stepped / OVX_OSAPI_HEAP_STEPS);
    const std::size_t capacity = base / OVX_OSAPI_HEAP_STEPS * (OVX_OSAPI_HEAP_STEPS + stepped % OVX_OSAPI_HEAP_STEPS);
    return capacity >= OVX_OSAPI_HEAP_PAGED_FROM ? capacity + OVX_OSAPI_HEAP_PAGE_REST : capacity;
}

// The smallest class whose capacity holds size bytes; -1 when none does.
constexpr int OVXOsapiHeap_sizeClassOf(std::size_t size) {
    if (size <= 128) {
        return size <= 16 ? 0 : static_cast<int>(std::bit_width(size - 1)) - 4;
    }
    // size is in (base, 2 base]: the step of base / 4 that reaches it.
    const int width = static_cast<int>(std::bit_width(size - 1));
    if (width > 60) {
        return -1;
    }
    const std::size_t base = std::size_t{1} << (width - 1);
    const std::size_t step = base / OVX_OSAPI_HEAP_STEPS;
    const auto steps = static_cast<int>((size - base + step - 1) / step);  // 1 to 4
    int c = OVX_OSAPI_HEAP_POWER_CLASSES + (width - 8) * OVX_OSAPI_HEAP_STEPS + steps;
    // A paged class holds the rest of its last page too.
    if (size <= OVXOsapiHeap_classCapacity(c - 1)) {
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
