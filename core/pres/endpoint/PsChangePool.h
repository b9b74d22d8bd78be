// Change records with their payloads, sized to the payload.
//
// A block holds the record and, after it, room for the payload, in one of
// a few size classes (from none to 4 KiB, each at most 1.5 times the one
// below); a larger payload sits in a heap block of its own, which the pool
// keeps for a later payload of about its size when it comes back (a few
// such blocks, a few MiB or two of the largest it keeps, the oldest going
// first; freed with the pool). Each class is a
// buffer pool made on first use that grows by a bounded step; released
// blocks stay aside, one in a spare slot and the others in a lock-free
// chain per class, for the next gets, so that a pool that has released
// blocks takes no lock to serve one.
//
// Locks: get and put may run on any thread; each class's pool has its own
// mutex, a leaf (taken when the class grows), and so do the kept large
// blocks.
#pragma once

#include <cstdint>

struct PRESPsChange;
struct PRESPsChangePool;

// The largest payload a block holds; larger ones go to the heap.
inline constexpr std::uint32_t PRES_PS_CHANGE_POOL_LARGEST_ROOM = 4096;

// A pool whose class pools are named typeName (for the heap's accounting);
// initial blocks are made in a class when it is first used (at least 1).
// NULL when the heap is exhausted.
PRESPsChangePool *PRESPsChangePool_new(int initial, const char *typeName);
// Frees the pool and every block it holds, out or not.
void PRESPsChangePool_delete(PRESPsChangePool *self);
// A change record (its members at their initial values) whose payload
// points at payloadCapacity bytes (NULL when 0); payloadLength is left 0.
// NULL when memory runs out.
PRESPsChange *PRESPsChangePool_get(PRESPsChangePool *self, std::uint32_t payloadCapacity);
// The payload room of the change's own block and its size in *capacity
// (NULL and 0 when the block has none).
unsigned char *PRESPsChangePool_room(PRESPsChange *change, std::uint32_t *capacity);
// Gives a change of this pool back, its record ended: a payload on the heap
// (payloadOnHeap, a block of OVXOsapiHeap_allocateArray) is kept for reuse
// or freed.
void PRESPsChangePool_put(PRESPsChangePool *self, PRESPsChange *change);
