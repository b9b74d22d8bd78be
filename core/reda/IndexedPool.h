// Records of one type named by 32-bit indices: links between records that
// are many (one per instance of a large cache) take half the room pointers
// would. The records sit in chunks that never move, so a pointer to one
// stays good until it is released; a record costs no header of its own.
// The owner's lock guards the pool; it constructs and destroys the records
// itself, in the storage allocate hands out.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/osapi/Heap.h"
#include "core/osapi/HeapCapacity.h"

template <typename T>
class REDAIndexedPool {
public:
    // The index that names no record.
    static constexpr std::uint32_t NONE = 0;

    explicit REDAIndexedPool(const char *typeName) : typeName_(typeName) {}
    REDAIndexedPool(const REDAIndexedPool &) = delete;
    REDAIndexedPool &operator=(const REDAIndexedPool &) = delete;
    // Frees the storage; the owner has destroyed the records still out.
    ~REDAIndexedPool() {
        for (std::uint32_t c = 0; c < chunkCount_; ++c) {
            OVXOsapiHeap_freeArray(chunks_[c]);
        }
        OVXOsapiHeap_freeArray(chunks_);
    }

    // Storage for count records made ahead, so that the first ones cost no
    // allocation; before any, it also sizes the first chunk (a pool told
    // how many records it will hold makes no small chunks first). False
    // when the heap is exhausted.
    bool reserve(std::size_t count) {
        if (chunkCount_ == 0) {
            firstChunk_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(count, 1, CHUNK_SLOTS));
        }
        while (capacity_ < count) {
            if (!addChunk()) {
                return false;
            }
        }
        return true;
    }

    // Sizes the first chunk for count records without making it: the first
    // record asked for makes it whole. A pool that may never hold a record
    // (a reader that receives nothing) then costs no memory; once it has
    // chunks, it does nothing.
    void plan(std::size_t count) {
        if (chunkCount_ == 0) {
            firstChunk_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(count, 1, CHUNK_SLOTS));
        }
    }

    // Storage for one record and its index; NONE when the heap is exhausted
    // or every index is taken.
    std::uint32_t allocate() {
        if (freeHead_ != NONE) {
            const std::uint32_t i = freeHead_;
            std::memcpy(&freeHead_, slot(i), sizeof freeHead_);
            return i;
        }
        if (used_ == room_) {
            if (chunkCount_ == 0) {
                if (!addChunk()) {
                    return NONE;
                }
            } else {
                if (filling_ + 1 == chunkCount_ && !addChunk()) {
                    return NONE;
                }
                ++filling_;
                used_ = 0;
                room_ = capacityOf(filling_);
            }
        }
        return (filling_ << CHUNK_SHIFT | used_++) + 1;
    }

    // Takes back the storage of a record its owner destroyed.
    void release(std::uint32_t i) {
        std::memcpy(slot(i), &freeHead_, sizeof freeHead_);
        freeHead_ = i;
    }

    // Where the record of an index allocate gave is to be made, and the
    // record once it is.
    void *storage(std::uint32_t i) const { return slot(i); }
    T *at(std::uint32_t i) const { return std::launder(reinterpret_cast<T *>(slot(i))); }

private:
    struct alignas(T) Slot {
        unsigned char bytes[sizeof(T)];
    };

    // The records a heap block asked for count of them holds: the heap
    // rounds blocks up, and the rest is records too.
    static constexpr std::uint32_t filled(std::uint64_t count) {
        return static_cast<std::uint32_t>(OVXOsapiHeap_capacityFor(count * sizeof(Slot)) / sizeof(Slot));
    }

    // A full chunk: the block of about 1,024 records, all it holds. An
    // index names its chunk above CHUNK_SHIFT bits, its record below.
    static constexpr std::uint32_t CHUNK_SLOTS = filled(1024);
    static constexpr std::uint32_t CHUNK_SHIFT = static_cast<std::uint32_t>(std::bit_width(CHUNK_SLOTS - 1));
    static constexpr std::uint32_t MAX_CHUNKS = (UINT32_MAX >> CHUNK_SHIFT) - 1;

    static_assert(sizeof(T) >= sizeof(std::uint32_t), "a free record holds the next free index");
    static_assert(alignof(T) <= 16, "chunks are heap blocks, aligned to 16");

    unsigned char *slot(std::uint32_t i) const {
        --i;
        return chunks_[i >> CHUNK_SHIFT][i & ((1u << CHUNK_SHIFT) - 1)].bytes;
    }

    // Chunks double from the first size up to CHUNK_SLOTS records: a small
    // cache holds little idle, a large one grows in few steps.
    std::uint32_t capacityOf(std::uint32_t chunk) const {
        const std::uint32_t doublings = std::min<std::uint32_t>(chunk, CHUNK_SHIFT);
        return std::min(CHUNK_SLOTS, filled(std::uint64_t{firstChunk_} << doublings));
    }

    bool addChunk() {
        if (chunkCount_ == MAX_CHUNKS) {
            return false;
        }
        if (chunkCount_ == chunkRoom_) {
            const std::uint32_t room = chunkRoom_ == 0 ? 4 : chunkRoom_ * 2;
            Slot **grown = OVXOsapiHeap_allocateArray<Slot *>(room, "REDAIndexedPool");
            if (grown == nullptr) {
                return false;
            }
            std::copy(chunks_, chunks_ + chunkCount_, grown);
            OVXOsapiHeap_freeArray(chunks_);
            chunks_ = grown;
            chunkRoom_ = room;
        }
        Slot *chunk = OVXOsapiHeap_allocateArray<Slot>(capacityOf(chunkCount_), typeName_);
        if (chunk == nullptr) {
            return false;
        }
        capacity_ += capacityOf(chunkCount_);
        chunks_[chunkCount_++] = chunk;
        if (chunkCount_ == 1) {
            room_ = capacityOf(0);
        }
        return true;
    }

    const char *typeName_;
    Slot **chunks_ = nullptr;
    std::uint32_t chunkCount_ = 0;
    std::uint32_t chunkRoom_ = 0;
    std::size_t capacity_ = 0;  // records of every chunk
    // The chunk records are handed from once the free ones are used up, how
    // many it holds and how many of it were; the chunks after it are still
    // untouched. No room before the first chunk.
    std::uint32_t filling_ = 0;
    std::uint32_t room_ = 0;
    std::uint32_t used_ = 0;
    std::uint32_t firstChunk_ = 8;
    std::uint32_t freeHead_ = NONE;
};
