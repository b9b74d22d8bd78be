// A byte string kept in its owner's record when short (serialized keys
// mostly are), in a heap block of its own when longer: a record that keeps
// one spends 32 bytes on it and no heap block in the common case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/osapi/Heap.h"

class REDAShortBytes {
public:
    static constexpr std::size_t kInlineCapacity = 28;

    REDAShortBytes() = default;
    REDAShortBytes(const REDAShortBytes &) = delete;
    REDAShortBytes &operator=(const REDAShortBytes &) = delete;
    ~REDAShortBytes() { clear(); }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const unsigned char *data() const { return size_ <= kInlineCapacity ? bytes_ : heap(); }

    // Replaces the bytes by a copy of [p, p + n); false, left empty, when
    // the heap is exhausted or n does not fit 32 bits.
    bool assign(const unsigned char *p, std::size_t n) {
        clear();
        if (n > UINT32_MAX) {
            return false;
        }
        unsigned char *to = bytes_;
        if (n > kInlineCapacity) {
            to = OVXOsapiHeap_allocateArray<unsigned char>(n, "REDAShortBytes");
            if (to == nullptr) {
                return false;
            }
            std::memcpy(bytes_, &to, sizeof to);
        }
        if (n != 0) {
            std::memcpy(to, p, n);
        }
        size_ = static_cast<std::uint32_t>(n);
        return true;
    }

    void clear() {
        if (size_ > kInlineCapacity) {
            OVXOsapiHeap_freeArray(heap());
        }
        size_ = 0;
    }

private:
    unsigned char *heap() const {
        unsigned char *p = nullptr;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }

    unsigned char bytes_[kInlineCapacity] = {};  // the bytes, or the heap block's address
    std::uint32_t size_ = 0;
};
