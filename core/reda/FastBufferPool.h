// A pool of equally sized, zero-filled buffers that are handed out and given
// back without returning to the heap each time.
#pragma once

#include <cstddef>

struct REDAFastBufferPool;

// A pool of buffers of bufferSize bytes (at least 1); NULL when out of memory.
REDAFastBufferPool *REDAFastBufferPool_new(std::size_t bufferSize);
// Frees the pool and every buffer it holds; buffers still out are freed too.
void REDAFastBufferPool_delete(REDAFastBufferPool *self);

// A buffer of the pool's size (size -1, or any size up to it); NULL when
// size is larger or memory runs out. A new buffer is zero-filled; a reused
// one holds what it held when it was given back.
void *REDAFastBufferPool_getBufferWithSize(REDAFastBufferPool *self, int size);
// Gives a buffer of this pool back.
void REDAFastBufferPool_returnBuffer(REDAFastBufferPool *self, void *buffer);
// Number of buffers handed out and not given back.
std::size_t REDAFastBufferPool_getOutstandingBufferCount(const REDAFastBufferPool *self);
