// A pool of equally sized buffers that are handed out and given back without
// returning to the heap each time.
//
// Get and return are O(1): every buffer sits in a slot whose header links it
// into the pool's free list while it is free. A pool grows by chunks of
// slots, as its growth property allows, and never beyond its maximal count.
// A return of a buffer that is not out from this pool (returned twice, or
// never the pool's) is logged and ignored; checked builds also recognise a
// foreign buffer before touching it, and fill returned buffers with junk so
// that a stale user shows.
//
// Locks: each pool has one mutex, held while the free list or the chunk
// list changes.
#pragma once

#include <cstddef>

struct REDAFastBufferPool;

// How a pool grows: initial buffers made at creation, the most it ever holds
// (-1: no limit), and how many it adds when empty (-1 or 0: as many as it
// holds, at least one, but no more than incrementCap when that is above 0,
// so that a large pool grows by a bounded step).
struct REDAFastBufferPoolGrowthProperty {
    int initial;
    int maximal;
    int increment;
    int incrementCap = 0;
};

inline constexpr REDAFastBufferPoolGrowthProperty REDA_FAST_BUFFER_POOL_GROWTH_PROPERTY_DEFAULT = {0, -1, -1};

// A pool of buffers of bufferSize bytes (at least 1), aligned to alignment
// (-1: the heap's default, 16; else a power of two up to 4096, raised to 8
// when below), growing as
// property says (NULL: the default). NULL, logged, when the property is
// inconsistent or the initial buffers cannot be made.
REDAFastBufferPool *REDAFastBufferPool_newWithParams(std::size_t bufferSize, int alignment,
                                                     const REDAFastBufferPoolGrowthProperty *property,
                                                     const char *typeName);
// The same with the default alignment and growth.
REDAFastBufferPool *REDAFastBufferPool_new(std::size_t bufferSize);
// Frees the pool and every buffer it holds; buffers still out are freed too.
void REDAFastBufferPool_delete(REDAFastBufferPool *self);

// A buffer of the pool's size whose first size bytes are zero (size -1: all
// of them; the rest holds what its last user left, so a caller that writes
// the whole buffer anyway asks for 0); NULL when size is larger than the
// pool's, the pool is at its maximal count, or memory runs out.
void *REDAFastBufferPool_getBufferWithSize(REDAFastBufferPool *self, int size);
// Gives a buffer of this pool back.
void REDAFastBufferPool_returnBuffer(REDAFastBufferPool *self, void *buffer);
// Number of buffers handed out and not given back.
std::size_t REDAFastBufferPool_getOutstandingBufferCount(const REDAFastBufferPool *self);
// A growth cap of about count buffers of bufferSize (alignment as for a
// pool): the most whose chunk fills one of the heap's block capacities,
// between half of count and count plus a sixteenth (at least 1). The heap
// rounds blocks up to its capacities, so a chunk of count buffers could
// leave up to half its block idle.
int REDAFastBufferPool_fillingCap(std::size_t bufferSize, int alignment, int count);
std::size_t REDAFastBufferPool_getBufferSize(const REDAFastBufferPool *self);
