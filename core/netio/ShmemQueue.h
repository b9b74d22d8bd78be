// The receive queues of the shared-memory transport: one POSIX shared-memory
// segment per receive port, named from the user and the port (the port
// already holds the domain: "/ovxnetio.<uid>.<port>"), so that every process
// of the user on the host finds it from a locator alone.
//
// A segment is a bounded ring of small fixed slots. Writers (any process) take a
// robust process-shared mutex, copy a message into as many consecutive slots
// as it needs, publish the new tail and wake the reader through a futex
// word. The one reader (the owner's receive thread) consumes from the head
// without the mutex. A writer that finds the ring full refuses the message
// at once, as a full socket buffer drops a datagram, and never waits for
// room: a reader that stopped reading must not slow the writer's sends to
// any other destination. Refusals are counted in the segment and logged
// (at the first and each doubling). Reliable writers send a refused message
// again later, as they repair a lost datagram.
//
// The ring holds at most received_message_count_max messages in
// receive_buffer_size bytes (the transport's properties), cut in slots much
// smaller than a message may be: a message takes as many consecutive slots
// as it needs, in one piece, so that the reader can parse it where it lies
// (the slots are freed once it is done). Small messages thus lie side by
// side, and a page of the segment costs memory in the owner only once
// messages reached it: a queue that little is sent to costs little,
// whatever its size.
//
// A ring may grow, up to a length its owner set: the segment spans the
// longest ring from the start, and a writer whose message does not fit
// before the end of the ring while its reader is behind at all (a burst,
// the fragments of a large sample), or whose message is longer than the
// ring, lengthens it there (doubling it at least) rather than go on at its
// start behind the reader, where only what the reader freed would be left
// for the rest of the burst; so does one that would pass the message count
// while the reader is behind by half the ring. Only a ring found empty, or
// at its longest, goes on at its start. All that while the reader was seen
// keeping up within a quarter of a second, or moved on since the last
// growth. So a burst finds room instead of being refused, a queue nobody
// sends bursts to keeps its first length, and one whose reader stopped
// grows once. The message count grows with the ring. A ring never shrinks;
// its new slots are given memory when it grows, so that a full file system
// refuses the growth rather than fault a process later. A writer of another
// process maps the header alone and writes messages through the segment's
// descriptor until a ring's worth went, then maps the ring: the queues of
// processes it sends little to (discovery, to every process of the host)
// cost it a page each.
// Nothing populates a mapping ahead, and a ring its reader finds empty
// starts over at its start, so that one its reader keeps up with goes
// round its first pages only.
//
// A reader that just finished a message looks at the ring for a few
// microseconds before it sleeps (on hosts with more than one CPU), so that
// a steady flow of messages neither puts it to sleep nor costs the writers
// a wake-up call; then it sleeps on the futex word with no time bound.
//
// The segment is created owner-only (0600) by the process that receives on
// the port, which writes its process id into it once the segment is ready,
// and is unlinked when that process deletes the queue. A segment whose
// owner no longer runs (a crashed process) is stale: creating the queue of
// that port reclaims it, and writers refuse to send to it.
//
// Locks: the segment's writer mutex only, held for the copy of one message
// (and the growth of the ring); a writer waits for it a few milliseconds
// at most, and the reader tries it, to start an empty ring over at its
// start, or waits for it as long, to start over a ring whose positions a
// faulty writer spoiled.
#pragma once

#include <cstdint>

#include "core/netio/TransportPlugin.h"
#include "dds_c/dds_c_types.h"

struct OVXNetioShmemQueue;
// The most slots a queue's ring has.
constexpr std::uint32_t OVX_NETIO_SHMEM_SLOT_COUNT_MAX = 1u << 20;
struct OVXNetioShmemPeer;

// The segment name of port into buffer; false when it does not fit.
bool OVXNetioShmemQueue_getName(char *buffer, unsigned long size, DDS_UnsignedLong port);

// Whether this process can make segments at all: false where the
// segments' file system is missing or read-only (as in many containers),
// with the reason logged. Makes and removes a small segment of its own.
bool OVXNetioShmemQueue_canCreateSegments();

// Creates the queue of port with a ring of slotCount slots of slotSize
// bytes each, holding at most messageCountMax messages (0: as many as
// slots), that grows up to slotCountMax slots (0: never grows), its
// message count in proportion. NULL (logged) when a running process owns
// the port's segment, the sizes are out of range or the system refuses.
OVXNetioShmemQueue *OVXNetioShmemQueue_create(DDS_UnsignedLong port, DDS_Long slotCount, DDS_Long slotSize,
                                              DDS_Long messageCountMax = 0, DDS_Long slotCountMax = 0);
// Unlinks the segment and frees the queue; NULL does nothing.
void OVXNetioShmemQueue_delete(OVXNetioShmemQueue *self);
// Waits for the next message (an OVX_NETIO_RECEIVE_ outcome) and copies it
// into buffer; *sourcePid gets the writer's process id. A message larger
// than size is dropped. The wait has no time bound: only a message or
// OVXNetioShmemQueue_unblock wakes a sleeping receiver.
DDS_Long OVXNetioShmemQueue_receive(OVXNetioShmemQueue *self, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                                    DDS_UnsignedLong *sourcePid);
// The same without the copy: *message points at the message in the ring,
// which stays there, left alone by writers that keep to the ring, until OVXNetioShmemQueue_release
// or the next receive. A faulty process can still write the segment: what
// the message holds is as untrusted as a datagram's.
DDS_Long OVXNetioShmemQueue_receiveInPlace(OVXNetioShmemQueue *self, const DDS_Octet **message, DDS_Long *length,
                                           DDS_UnsignedLong *sourcePid);
// Frees the slots of the message received in place; nothing when there is
// none.
void OVXNetioShmemQueue_release(OVXNetioShmemQueue *self);
// Makes the waiting receive (or the next one) return
// OVX_NETIO_RECEIVE_UNBLOCKED.
void OVXNetioShmemQueue_unblock(OVXNetioShmemQueue *self);
// Messages writers (of any process) refused because the queue was full.
std::uint64_t OVXNetioShmemQueue_getRefusedCount(const OVXNetioShmemQueue *self);

// The largest message the queue of port takes in one piece in the ring it
// was made with, read from its segment without mapping it; 0 when there is none, it is being made or
// deleted, or the segment is malformed (a segment whose owner died still
// answers: a peer opened on it refuses what is sent).
std::uint64_t OVXNetioShmemQueue_getCapacityOf(DDS_UnsignedLong port);

// A writer's view of the queue of port: NULL when there is none, its owner
// no longer runs or the segment is malformed.
OVXNetioShmemPeer *OVXNetioShmemPeer_open(DDS_UnsignedLong port);
// Whether the queue's owner still runs (and has not deleted it). A deleted
// queue is seen at once, an owner that died without deleting it within a
// tenth of a second: the system is asked at most that often.
bool OVXNetioShmemPeer_isAlive(const OVXNetioShmemPeer *self);
// Appends one message gathered from count buffers, without waiting for
// room, growing the ring when it may; false (errno EAGAIN) when the queue
// is full (counted and logged) or the writer mutex stayed taken, false
// (EMSGSIZE) when the message is larger than the longest ring, false (the system's errno, EFAULT for a
// buffer it cannot read) when it refused to write the message.
bool OVXNetioShmemPeer_send(OVXNetioShmemPeer *self, const OVXNetioBuffer *buffers, DDS_Long count);
// The largest message the queue takes in one piece in the ring it was
// made with: that whole ring.
std::uint64_t OVXNetioShmemPeer_getCapacity(const OVXNetioShmemPeer *self);
void OVXNetioShmemPeer_close(OVXNetioShmemPeer *self);
