// The shared-memory ring itself: making, mapping and checking segments,
// writing messages into slots under the writers' robust mutex, and the
// reader that looks, then sleeps on a futex word shared between processes.
// Nothing a writer of another process wrote is trusted beyond the ring's
// bounds.
#include "core/netio/ShmemQueue.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/log/Throttle.h"
#include "core/netio/Failure.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/MonotonicClock.h"
#include "core/osapi/Process.h"
#include "core/osapi/thread/Futex.h"

namespace {

constexpr std::uint32_t kMagic = 0x4f565851;  // "OVXQ"
constexpr std::uint32_t kVersion = 7;
constexpr std::uint32_t kSlotCountMax = OVX_NETIO_SHMEM_SLOT_COUNT_MAX;
constexpr std::uint32_t kSlotSizeMin = 64;
constexpr std::uint32_t kSlotSizeMax = 1u << 24;
// How long a sender waits for the writer mutex: another writer only copies
// a message under it, and one that was stopped holding it must not stall
// every other sender of the host for longer.
constexpr DDS_UnsignedLong kLockMs = 5;
// How long after its reader was last seen keeping up a ring may grow
// without waiting for the reader to move on: the fragments of a large
// sample, written faster than a busy machine schedules the reader, find
// the room they need, and a stopped reader costs what was written to it
// in this time.
constexpr std::int64_t kBurstNs = 250'000'000;

// What a segment is, written once by its owner before it publishes its
// process id and read by writers (also without mapping the segment). The
// segment is as long as the largest ring, slotCountMax slots; the ring
// starts with slotCount of them and grows on demand.
struct Geometry {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t slotCount;
    std::uint32_t slotSize;
    std::uint64_t segmentSize;
    std::uint32_t messageCountMax;  // of a ring of slotCount slots
    std::uint32_t slotCountMax;
};

// A ring position and the messages that went past it, in one word, so that
// a look at it is a consistent pair: the low half is a slot index and the
// lap's parity (its top bit), the high half a count of messages that wraps
// freely. An index runs from 0 to the ring's length included: a position
// at the very end stays in its lap until the next message goes to the
// start, so that the ring can still grow beyond it. The index is kept
// apart from the length, so that the ring grows without a position
// changing its meaning.
using Position = std::uint64_t;
constexpr std::uint32_t kLap = 0x80000000u;
std::uint32_t slotOf(Position p) { return static_cast<std::uint32_t>(p); }
std::uint32_t indexOf(Position p) { return slotOf(p) & ~kLap; }
std::uint32_t lapOf(Position p) { return slotOf(p) & kLap; }
std::uint32_t messagesOf(Position p) { return static_cast<std::uint32_t>(p >> 32); }
Position position(std::uint32_t slot, std::uint32_t messages) { return (Position{messages} << 32) | slot; }
// The start of the next lap.
Position wrapped(Position p) { return position(lapOf(p) ^ kLap, messagesOf(p)); }

struct Header {
    Geometry geometry;
    // 0 while the segment is being made and after its owner deleted it.
    std::atomic<std::int32_t> ownerPid;
    // The ring's length in slots, from the geometry's slotCount up to its
    // slotCountMax: a writer that needs room makes it longer (under
    // writerMutex, never shorter) while its tail is in the head's lap, so
    // that nothing lies beyond the tail.
    std::atomic<std::uint32_t> slotCount;
    pthread_mutex_t writerMutex;
    // Where the reader's head was when the ring last grew (under
    // writerMutex): past a burst it grows again only once the reader moved
    // on, so that a reader that stopped reading costs one growth, not the
    // longest ring.
    Position headAtGrowth;
    // Under writerMutex: the head as a writer last saw it when the ring was
    // short of room, and when the reader was last seen keeping up (the ring
    // found empty, or that head moved on), on the monotonic clock.
    Position headSeen;
    std::int64_t keptUpAt;
    alignas(64) std::atomic<Position> head;  // written by the reader only: consumed slots and messages
    alignas(64) std::atomic<Position> tail;  // written under writerMutex: published slots and messages
    std::atomic<std::uint32_t> signal;       // futex word: bumped after each publish and unblock
    // Set by the reader before it sleeps on signal: writers skip the wake-up
    // (a system call per message) while it is busy.
    std::atomic<std::uint32_t> readerSleeps;
    // Messages refused because the ring was full (added to by any writer,
    // read by anyone).
    std::atomic<std::uint64_t> refused;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free &&
                  std::atomic<Position>::is_always_lock_free,
              "atomics in shared memory must be lock-free");
static_assert(offsetof(Header, geometry) == 0, "the geometry is read from the start of a segment");

// Heads the first slot of a message. The message's bytes follow it
// without a break, over the heads of the other slots it takes, so that the
// reader can hand it on where it lies. A message never runs past the end of
// the ring: a writer fills the slots left before the end with padding and
// puts the message at the start.
struct SlotHead {
    std::uint32_t total;  // message length
    std::uint32_t count;  // slots the message takes
    std::uint32_t sourcePid;
    std::uint32_t flags;
};
// The slots up to the end of the ring carry nothing.
constexpr std::uint32_t kPadding = 0x1;

std::uint64_t headerSize() { return (sizeof(Header) + 63) & ~std::uint64_t{63}; }
std::uint64_t slotStride(std::uint32_t slotSize) { return (sizeof(SlotHead) + slotSize + 7) & ~std::uint64_t{7}; }
std::uint64_t segmentSize(std::uint32_t slotCount, std::uint32_t slotSize) {
    return headerSize() + std::uint64_t{slotCount} * slotStride(slotSize);
}

// Whether geometry describes a well-formed segment of size octets.
bool describes(const Geometry &g, std::uint64_t size) {
    return g.magic == kMagic && g.version == kVersion && g.slotCount != 0 && g.slotCount <= g.slotCountMax &&
           g.slotCountMax <= kSlotCountMax && g.slotSize >= kSlotSizeMin && g.slotSize <= kSlotSizeMax &&
           g.messageCountMax != 0 && g.segmentSize == size && segmentSize(g.slotCountMax, g.slotSize) == size;
}

// This process's id, asked of the system once (and again after a fork):
// every message carries it.
std::atomic<std::int32_t> g_ownPid{0};

std::int32_t ownPid() {
    std::int32_t pid = g_ownPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const int forgetOnFork =
            pthread_atfork(nullptr, nullptr, [] { g_ownPid.store(0, std::memory_order_relaxed); });
        (void)forgetOnFork;
        pid = static_cast<std::int32_t>(getpid());
        g_ownPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// A process killed but not yet reaped by its parent still answers kill(),
// yet will never read its queue again: its state in /proc says so.
bool isZombie(std::int32_t pid) {
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char stat[512];
    const ssize_t got = read(fd, stat, sizeof(stat) - 1);
    close(fd);
    if (got <= 0) {
        return false;
    }
    stat[got] = '\0';
    // "pid (command) S ...": the command may hold spaces and parentheses.
    const char *end = std::strrchr(stat, ')');
    return end != nullptr && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

bool processRuns(std::int32_t pid) {
    if (pid <= 0) {
        return false;
    }
    if (pid == ownPid()) {
        return true;
    }
    return (kill(pid, 0) == 0 || errno == EPERM) && !isZombie(pid);
}

// A writer asks the system whether a queue's owner still runs at most this
// often (a system call per message otherwise); an owner that deleted its
// queue is seen at once through the segment.
constexpr std::int64_t kOwnerCheckNs = 100L * 1000 * 1000;

// One mapping of a segment. Writers in the owner's own process share the
// owner's mapping, so that one process never sees the ring at two addresses.
//
// A writer of another process's queue maps the header alone at first, in
// a mapping of its own: the system, asked for one page of a file mapping,
// brings in the neighbours it holds as well, and the ring's busiest pages
// lie right after the header. The ring is mapped once a ring's worth of
// octets went to the queue; until then messages are written through the
// segment's descriptor, so that the few messages discovery sends to every
// process of the host leave no page resident in every sender, and a flow
// that carries more pays no system call per message.
struct Mapping {
    Header *header = nullptr;
    std::uint64_t headerSpan = 0;  // of the header's own mapping; 0: the header lies in ring's
    char *ring = nullptr;          // the whole segment, or NULL while written through fd
    std::uint64_t size = 0;
    DDS_UnsignedLong port = 0;
    // The geometry as checked when mapped: what another process later
    // writes over the segment's copy never moves a slot out of the mapping.
    Geometry geometry{};
    // The segment's descriptor: messages go through it while ring is not
    // mapped, and a ring that grows has its new slots allocated through
    // it. Guarded by the segment's writer mutex, as are ring once the
    // mapping is shared and writtenThrough, the octets written through fd.
    int fd = -1;
    std::uint64_t writtenThrough = 0;

    ~Mapping() {
        if (ring != nullptr) {
            munmap(ring, size);
        }
        if (headerSpan != 0) {
            munmap(header, headerSpan);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    std::uint64_t offsetOf(std::uint32_t index) const {
        // The geometry was checked against the segment before it was kept.
        OVX_ASSERT(index < geometry.slotCountMax);
        const std::uint64_t offset = headerSize() + std::uint64_t{index} * slotStride(geometry.slotSize);
        OVX_ASSERT(offset + slotStride(geometry.slotSize) <= geometry.segmentSize);
        return offset;
    }
    SlotHead *slot(std::uint32_t index) const { return reinterpret_cast<SlotHead *>(ring + offsetOf(index)); }
    DDS_Octet *data(std::uint32_t index) const { return reinterpret_cast<DDS_Octet *>(slot(index) + 1); }
};

// The queues this process owns, by port, and the other processes' queues
// it writes to: every participant of the process sends through one mapping
// of each queue rather than a mapping of its own (each mapping costs the
// page faults of the whole ring as the ring goes round).
struct Registry {
    std::mutex mutex;
    std::map<DDS_UnsignedLong, std::weak_ptr<Mapping>> owned;
    std::map<DDS_UnsignedLong, std::weak_ptr<Mapping>> peers;
};
Registry &registry() {
    static Registry *r = new Registry();
    return *r;
}

// A writer's view of an open segment, which keeps its descriptor: the
// header mapped, its geometry checked; NULL (fd closed) when the header
// does not describe the segment.
std::shared_ptr<Mapping> mapSegment(int fd, DDS_UnsignedLong port) {
    struct stat st {};
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t span = (headerSize() + page - 1) / page * page;
    void *base = MAP_FAILED;
    if (fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= headerSize()) {
        base = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (base == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto mapping = std::make_shared<Mapping>();
    mapping->header = static_cast<Header *>(base);
    mapping->headerSpan = span;
    mapping->fd = fd;
    mapping->size = static_cast<std::uint64_t>(st.st_size);
    mapping->port = port;
    mapping->geometry = mapping->header->geometry;
    return describes(mapping->geometry, mapping->size) ? mapping : nullptr;
}

// Caller holds the writer mutex: maps the ring of a view written through
// its descriptor until now. Not populated: a page costs memory here only
// once a message was copied into it. A ring that cannot be mapped is
// written through the descriptor still.
void mapRing(Mapping &m) {
    void *base = mmap(nullptr, m.size, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
    if (base != MAP_FAILED) {
        m.ring = static_cast<char *>(base);
    }
}

// Writes pieces at offset, the rest again after a short write; false
// (errno set) when the system refused.
bool writeAll(int fd, iovec *pieces, int n, off_t offset) {
    while (n > 0) {
        const ssize_t done = pwritev(fd, pieces, n, offset);
        if (done <= 0) {
            if (done < 0 && errno == EINTR) {
                continue;
            }
            errno = done == 0 ? ENOSPC : errno;
            return false;
        }
        offset += done;
        auto left = static_cast<std::size_t>(done);
        for (; n > 0 && left >= pieces->iov_len; ++pieces, --n) {
            left -= pieces->iov_len;
        }
        if (n > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

// Caller holds the writer mutex: writes a message's slot head and its
// pieces from slot index on, through the descriptor until the ring is
// mapped. False (errno set) when the system refused the write: nothing is
// published then.
bool putMessage(Mapping &m, std::uint32_t index, const SlotHead &head, const OVXNetioBuffer *buffers, DDS_Long count) {
    if (m.ring != nullptr) {
        *m.slot(index) = head;
        DDS_Octet *to = m.data(index);
        for (DDS_Long i = 0; i < count; ++i) {
            if (buffers[i].length > 0) {
                std::memcpy(to, buffers[i].pointer, buffers[i].length);
                to += buffers[i].length;
            }
        }
        return true;
    }
    constexpr int kPieces = 64;  // per system call
    iovec pieces[kPieces];
    int n = 0;
    auto offset = static_cast<off_t>(m.offsetOf(index));
    std::uint64_t written = 0;
    // The head, then each piece; a full batch or the last goes out.
    for (DDS_Long i = -1; i < count; ++i) {
        if (i < 0) {
            pieces[n++] = iovec{const_cast<SlotHead *>(&head), sizeof(head)};
        } else if (buffers[i].length > 0) {
            pieces[n++] = iovec{const_cast<DDS_Octet *>(buffers[i].pointer), buffers[i].length};
        }
        if (n == kPieces || (i + 1 == count && n > 0)) {
            std::uint64_t batch = 0;
            for (int k = 0; k < n; ++k) {
                batch += pieces[k].iov_len;
            }
            if (!writeAll(m.fd, pieces, n, offset)) {
                return false;
            }
            offset += static_cast<off_t>(batch);
            written += batch;
            n = 0;
        }
    }
    m.writtenThrough += written;
    if (m.writtenThrough >= std::uint64_t{m.geometry.slotCount} * m.geometry.slotSize) {
        mapRing(m);
    }
    return true;
}

// Whether the writer mutex, taken with outcome rc, is held after all: its
// last holder died holding it.
bool repaired(Header *h, int rc) {
    if (rc != EOWNERDEAD) {
        return false;
    }
    // A writer died in the middle of a message: the tail was not moved, so
    // the ring is whole; the half-written slots are simply free.
    pthread_mutex_consistent(&h->writerMutex);
    return true;
}

// Enters the writer mutex, repairing it when its last holder died. Most
// often nobody holds it: only a taken one waits, tried again every 100 µs
// (a writer holds it only while it copies a message) until the deadline on
// the monotonic clock, so that a step of the system clock neither cuts the
// wait short nor stretches it; a timed lock on that clock is not one every
// thread checker follows.
bool lockWriters(Header *h, DDS_UnsignedLong timeoutMs) {
    const std::int64_t until = OVXOsapi_monotonicNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
    for (;;) {
        const int rc = pthread_mutex_trylock(&h->writerMutex);
        if (rc != EBUSY) {
            return rc == 0 || repaired(h, rc);
        }
        if (OVXOsapi_monotonicNs() >= until) {
            return false;
        }
        const timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
    }
}

// Tells the reader that the tail moved; only a sleeping one costs a system
// call.
void wakeReader(Header *h) {
    h->signal.fetch_add(1, std::memory_order_acq_rel);
    if (h->readerSleeps.load(std::memory_order_seq_cst) != 0) {
        OVXOsapiFutex_wake(&h->signal, 1, true);
    }
}

// Moves by what one message or one padding run takes, which never runs
// past the end of the ring: the index may reach the end, not go round it.
// The high half of a position counts messages: each adds one.
Position advance(Position at, std::uint32_t slots, std::uint32_t messages) {
    return position(lapOf(at) | (indexOf(at) + slots), messagesOf(at) + messages);
}

// What used answers for a head and tail that no ring of length slots has:
// a faulty writer spoiled them.
constexpr std::uint32_t kSpoiled = UINT32_MAX;

// Slots between head and tail in a ring of length slots: the tail is ahead
// in the same lap, or behind in the next (the head lap's end is then where
// the length was when the tail went to the start: a ring grows only while
// head and tail are in one lap). A full ring is told from an empty one by
// the laps.
std::uint32_t used(std::uint32_t slots, Position head, Position tail) {
    const std::uint32_t h = indexOf(head), t = indexOf(tail);
    if (h > slots || t > slots) {
        return kSpoiled;
    }
    if (lapOf(head) == lapOf(tail)) {
        return t >= h ? t - h : kSpoiled;
    }
    return t <= h ? slots - h + t : kSpoiled;
}

// The ring's length now, as far as this view's own geometry allows: a
// length another process spoiled never takes an index out of the mapping.
// Read after the tail, so that it is at least the length the messages
// before the tail were written for.
std::uint32_t ringSlots(const Mapping &m) {
    const std::uint32_t slots = m.header->slotCount.load(std::memory_order_acquire);
    return std::clamp(slots, m.geometry.slotCount, m.geometry.slotCountMax);
}

// The messages a ring of length slots holds at most: the geometry's count
// for its first length, as many more as it grew.
std::uint64_t messageCountMax(const Geometry &g, std::uint32_t slots) {
    return std::uint64_t{g.messageCountMax} * slots / g.slotCount;
}

// Caller holds the writer mutex, the tail at index from and in the head's
// lap (nothing lies beyond it): lengthens the ring of length slots so that a message of needed
// slots fits from there, to twice its length at least, within the segment.
// The new slots are given memory in the segment's file system first, so
// that a full one refuses here, logged, rather than faulting the process
// that first writes a page. The ring's length after; slots when it could
// not grow.
std::uint32_t grow(Mapping &m, std::uint32_t slots, std::uint32_t from, std::uint64_t needed) {
    const Geometry &g = m.geometry;
    const std::uint64_t fits = std::uint64_t{from} + needed;
    const std::uint64_t longer = std::min<std::uint64_t>(std::max(2 * std::uint64_t{slots}, fits), g.slotCountMax);
    if (longer < fits || longer <= slots || m.fd < 0) {
        return slots;
    }
    const std::uint64_t stride = slotStride(g.slotSize);
    const int rc = posix_fallocate(m.fd, static_cast<off_t>(headerSize() + slots * stride),
                                   static_cast<off_t>((longer - slots) * stride));
    if (rc != 0) {
        static std::atomic<std::uint64_t> failures{0};
        if (OVXLog_worthLogging(failures.fetch_add(1, std::memory_order_relaxed) + 1)) {
            OVXNetio_logFailure("OVXNetioShmemPeer_send", "grow shared-memory queue: ", std::strerror(rc));
        }
        return slots;
    }
    m.header->slotCount.store(static_cast<std::uint32_t>(longer), std::memory_order_release);
    return static_cast<std::uint32_t>(longer);
}

// Whether a writer whose message does not fit before the end of a ring of
// length slots, room slots before it, or would pass its message count,
// taken slots of the ring being in use, lengthens the ring rather than go
// on at its start (or be refused). A message longer than the ring always
// does. One that does not fit before the end does whenever the reader is
// behind at all: a tail gone on to the start lies behind the head, with
// room up to it alone, and the ring cannot grow again until the reader
// followed it there, so a reader only a little behind, then held up for a
// moment (a busy machine), would have the rest of a burst refused once the
// writer caught up with it, however long the ring could still grow. Only
// a ring found empty goes on at its start, with its whole length free; a
// reader that keeps up finds it empty and starts it over there itself, so
// its tail seldom reaches the end and the ring keeps its length. One that
// would only pass the message count does when the reader is behind by half
// the ring once the message is in.
bool wantsLonger(std::uint32_t slots, std::uint32_t room, std::uint32_t taken, std::uint64_t needed) {
    if (needed > room) {
        return taken > 0 || needed > slots;
    }
    return 2 * (std::uint64_t{taken} + needed) > slots;
}

// Frees the ring up to head.
void consumed(Header *h, Position head) { h->head.store(head, std::memory_order_release); }

// Refusals are logged at the first and then at each doubling, so that a
// reader that stopped reading leaves a trace without flooding the log.
void noteRefusal(Header *h, DDS_UnsignedLong port) {
    const std::uint64_t n = h->refused.fetch_add(1, std::memory_order_relaxed) + 1;
    if (OVXLog_worthLogging(n)) {
        char detail[96];
        std::snprintf(detail, sizeof(detail), "port %u, %llu messages refused so far", static_cast<unsigned>(port),
                      static_cast<unsigned long long>(n));
        OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_WARN, "OVXNetioShmemPeer_send", OVX_LOG_ANY_FAILURE_ss,
                             "shared-memory queue full: message refused: ", detail);
    }
}

}  // namespace

struct OVXNetioShmemQueue {
    std::shared_ptr<Mapping> mapping;
    std::atomic<bool> unblocked{false};
    // Read and written by the receiving thread only.
    std::uint32_t lent = 0;  // slots of the message handed out in place, still to free
    // Open once a message handed out was given back: the next empty ring
    // is looked at for a while before the thread sleeps, since a stream or
    // a ping-pong usually brings the next message within it, and then
    // neither the reader's futex sleep and wake-up nor the writer's futex
    // wake (a system call each, costly on a virtual machine) happen.
    // Bounded per message, so an idle port costs nothing; shut after a
    // message the thread slept long for (a quiet source).
    OVXOsapiSpinWindow window;
    // How long the thread slept for the message it hands out next.
    std::int64_t sleptNs = 0;
    char name[64];
};

struct OVXNetioShmemPeer {
    std::shared_ptr<Mapping> mapping;
    // When the owner was last found running (monotonic ns), and the
    // reader's head then.
    mutable std::atomic<std::int64_t> ownerSeenNs{0};
    mutable std::atomic<Position> headSeen{0};
};

bool OVXNetioShmemQueue_getName(char *buffer, unsigned long size, DDS_UnsignedLong port) {
    if (buffer == nullptr) {
        return false;
    }
    // Asked of the system once: names are built for every look at a peer.
    static const uid_t uid = getuid();
    const int n =
        std::snprintf(buffer, size, "/ovxnetio.%u.%u", static_cast<unsigned>(uid), static_cast<unsigned>(port));
    return n > 0 && static_cast<unsigned long>(n) < size;
}

namespace {

// The octets the last queue this process could not give memory to needed
// (0 once a queue was made since): the probe below asks the file system
// for as much, so that a file system with room for a page but not for a
// ring is found unusable.
std::atomic<std::uint64_t> g_unreservedBytes{0};

// Gives a new segment's first length octets memory in its file system
// (tmpfs allocates nothing on ftruncate, and a page first touched in a
// full one faults the process with SIGBUS); the system's error, or 0.
int reserve(int fd, std::uint64_t length) {
    int rc = 0;
    do {
        rc = posix_fallocate(fd, 0, static_cast<off_t>(length));
    } while (rc == EINTR);
    return rc;
}

}  // namespace

bool OVXNetioShmemQueue_canCreateSegments() {
    char name[64];
    std::snprintf(name, sizeof(name), "/ovxnetio.%u.probe.%d", static_cast<unsigned>(getuid()),
                  static_cast<int>(getpid()));
    const int fd = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        OVXNetio_logSystemFailure("OVXNetioShmemQueue_canCreateSegments", "create shared-memory segments: ", errno);
        return false;
    }
    const int error = reserve(fd, std::max<std::uint64_t>(4096, g_unreservedBytes.load(std::memory_order_relaxed)));
    close(fd);
    shm_unlink(name);
    if (error != 0) {
        OVXNetio_logFailure("OVXNetioShmemQueue_canCreateSegments",
                            "size shared-memory segments: ", std::strerror(error));
    }
    return error == 0;
}

OVXNetioShmemQueue *OVXNetioShmemQueue_create(DDS_UnsignedLong port, DDS_Long slotCount, DDS_Long slotSize,
                                              DDS_Long messageCountMax, DDS_Long slotCountMax) {
    static const char *const METHOD_NAME = "OVXNetioShmemQueue_create";
    if (messageCountMax == 0) {
        messageCountMax = slotCount;
    }
    if (slotCountMax == 0) {
        slotCountMax = slotCount;
    }
    if (slotCount <= 0 || slotCountMax < slotCount || static_cast<std::uint32_t>(slotCountMax) > kSlotCountMax ||
        slotSize <= 0 || static_cast<std::uint32_t>(slotSize) < kSlotSizeMin ||
        static_cast<std::uint32_t>(slotSize) > kSlotSizeMax || messageCountMax < 0) {
        OVXNetio_logFailure(METHOD_NAME, "create shared-memory queue: ", "slot count or size out of range");
        return nullptr;
    }
    return OVXOsapi_guardedCall(METHOD_NAME, static_cast<OVXNetioShmemQueue *>(nullptr), [&]() -> OVXNetioShmemQueue * {
        auto self = std::make_unique<OVXNetioShmemQueue>();
        if (!OVXNetioShmemQueue_getName(self->name, sizeof(self->name), port)) {
            return nullptr;
        }
        int fd = -1;
        for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
            fd = shm_open(self->name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0 || errno != EEXIST) {
                break;
            }
            // A segment is there: reclaim it unless its owner still runs.
            const int old = shm_open(self->name, O_RDONLY | O_CLOEXEC, 0);
            std::int32_t owner = 0;
            if (old >= 0) {
                if (pread(old, &owner, sizeof(owner), static_cast<off_t>(offsetof(Header, ownerPid))) !=
                    static_cast<ssize_t>(sizeof(owner))) {
                    owner = 0;
                }
                close(old);
            }
            if (processRuns(owner)) {
                OVXNetio_logFailure(METHOD_NAME,
                                    "create shared-memory queue: in use by a running process: ", self->name);
                return nullptr;
            }
            OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_WARN, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss,
                                 "reclaim stale shared-memory queue ", self->name);
            shm_unlink(self->name);
        }
        if (fd < 0) {
            OVXNetio_logSystemFailure(METHOD_NAME, "create shared-memory queue: ", errno);
            return nullptr;
        }
        // The segment spans the longest ring at once: its pages cost memory
        // only once written, or once the ring grows over them.
        const std::uint64_t size =
            segmentSize(static_cast<std::uint32_t>(slotCountMax), static_cast<std::uint32_t>(slotSize));
        fchmod(fd, 0600);
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            OVXNetio_logFailure(METHOD_NAME, "size shared-memory queue: ", std::strerror(errno));
            close(fd);
            shm_unlink(self->name);
            return nullptr;
        }
        // The header and the first ring have their memory before anything
        // is written: a full file system refuses the queue here, and the
        // ring only ever grows over slots given memory the same way.
        const std::uint64_t first =
            segmentSize(static_cast<std::uint32_t>(slotCount), static_cast<std::uint32_t>(slotSize));
        if (const int rc = reserve(fd, first); rc != 0) {
            g_unreservedBytes.store(first, std::memory_order_relaxed);
            OVXNetio_logFailure(METHOD_NAME, "reserve shared-memory queue: ", std::strerror(rc));
            close(fd);
            shm_unlink(self->name);
            return nullptr;
        }
        g_unreservedBytes.store(0, std::memory_order_relaxed);
        // Only the header is written here: the slots stay untouched (and
        // uncommitted) until messages come.
        void *base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            OVXNetio_logFailure(METHOD_NAME, "map shared-memory queue: ", std::strerror(errno));
            close(fd);
            shm_unlink(self->name);
            return nullptr;
        }
        auto mapping = std::make_shared<Mapping>();
        mapping->fd = fd;  // writers of this process grow the ring through it
        mapping->ring = static_cast<char *>(base);
        mapping->header = new (base) Header{};
        mapping->size = size;
        mapping->port = port;
        Header &h = *mapping->header;
        h.geometry = Geometry{kMagic,
                              kVersion,
                              static_cast<std::uint32_t>(slotCount),
                              static_cast<std::uint32_t>(slotSize),
                              size,
                              static_cast<std::uint32_t>(messageCountMax),
                              static_cast<std::uint32_t>(slotCountMax)};
        h.slotCount.store(static_cast<std::uint32_t>(slotCount), std::memory_order_relaxed);
        h.headAtGrowth = ~Position{0};
        mapping->geometry = h.geometry;
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        const int rc = pthread_mutex_init(&h.writerMutex, &attr);
        pthread_mutexattr_destroy(&attr);
        if (rc != 0) {
            OVXNetio_logFailure(METHOD_NAME, "initialize shared-memory queue mutex: ", std::strerror(rc));
            shm_unlink(self->name);
            return nullptr;
        }
        h.ownerPid.store(ownPid(), std::memory_order_release);
        self->mapping = mapping;
        self->window = OVXOsapiSpinWindow(OVXOsapi_severalCpus());
        {
            Registry &r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.owned[port] = mapping;
        }
        return self.release();
    });
}

void OVXNetioShmemQueue_delete(OVXNetioShmemQueue *self) {
    if (self == nullptr) {
        return;
    }
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.owned.find(self->mapping->port);
        if (it != r.owned.end() && it->second.lock() == self->mapping) {
            r.owned.erase(it);
        }
    }
    Header *h = self->mapping->header;
    // Writers that still hold the mapping see a queue without owner.
    if (h->ownerPid.load(std::memory_order_acquire) == ownPid()) {
        h->ownerPid.store(0, std::memory_order_release);
        shm_unlink(self->name);
    }
    delete self;
}

namespace {

// The ring found empty at position at starts over at its start, unless a
// writer holds the mutex (it then carries on where it is): a queue that
// its reader keeps up with goes round its first pages only, and the rest
// of the segment is never touched, nor costs memory, in the owner or in
// any writer. Where the ring then starts.
Position rewind(Header *h, Position at) {
    if (indexOf(at) == 0) {
        return at;
    }
    const int rc = pthread_mutex_trylock(&h->writerMutex);
    if (rc != 0 && !repaired(h, rc)) {
        return at;
    }
    // Under the mutex no writer reads head or tail: they move together.
    if (h->tail.load(std::memory_order_relaxed) == at) {
        at = position(lapOf(at), messagesOf(at));
        h->tail.store(at, std::memory_order_relaxed);
        consumed(h, at);
    }
    pthread_mutex_unlock(&h->writerMutex);
    return at;
}

// A head and tail that no ring has (a faulty writer's): both start over at
// the ring's start, under the writer mutex so that no writer is between
// reading and moving the tail. When the mutex stays taken the next receive
// tries again.
void restart(Header *h, Position tail) {
    if (!lockWriters(h, kLockMs)) {
        return;
    }
    const Position start = position(0, messagesOf(tail));
    h->tail.store(start, std::memory_order_relaxed);
    consumed(h, start);
    pthread_mutex_unlock(&h->writerMutex);
}

// Waits until the ring holds more than head or the queue is unblocked:
// first looking at the ring for what is left of the polling time after the
// last message, then sleeping on the futex word, with no time bound: a
// writer wakes a sleeping reader, and so does OVXNetioShmemQueue_unblock.
void awaitMessage(OVXNetioShmemQueue *self, Header *h, Position head, std::uint32_t signal) {
    // Each look yields, as the UDP receive thread's do: on a busy machine
    // the thread that is to answer (often this process's own, taking what
    // this one delivered) may be waiting for this CPU, and the yield gives
    // the looker the short slice with which a wake-up displaces a busy
    // thread at once. A look that only spun kept the usual slice, and its
    // next futex wake-up waited for the busy thread's slice to end.
    while (self->window.lookAgain()) {
        if (h->tail.load(std::memory_order_acquire) != head || self->unblocked.load(std::memory_order_acquire)) {
            return;
        }
        OVXOsapi_yield();
    }
    h->readerSleeps.store(1, std::memory_order_seq_cst);
    // A message published between the look above and the flag would find
    // no sleeper to wake: look again before sleeping.
    if (h->tail.load(std::memory_order_seq_cst) == head) {
        const std::int64_t start = OVXOsapi_monotonicNs();
        OVXOsapiFutex_wait(&h->signal, signal, -1, true);
        self->sleptNs += OVXOsapi_monotonicNs() - start;
    }
    h->readerSleeps.store(0, std::memory_order_relaxed);
}

}  // namespace

DDS_Long OVXNetioShmemQueue_receiveInPlace(OVXNetioShmemQueue *self, const DDS_Octet **message, DDS_Long *length,
                                           DDS_UnsignedLong *sourcePid) {
    if (self == nullptr || message == nullptr || length == nullptr) {
        return OVX_NETIO_RECEIVE_FAILED;
    }
    OVXNetioShmemQueue_release(self);
    const Mapping &m = *self->mapping;
    Header *h = m.header;
    while (true) {
        // The word before the flag: an unblock after this look changes the
        // word, so the sleep below cannot miss it.
        const std::uint32_t signal = h->signal.load(std::memory_order_acquire);
        if (self->unblocked.exchange(false, std::memory_order_acq_rel)) {
            return OVX_NETIO_RECEIVE_UNBLOCKED;
        }
        Position head = h->head.load(std::memory_order_relaxed);
        const Position tail = h->tail.load(std::memory_order_acquire);
        const std::uint32_t slots = ringSlots(m);
        const std::uint32_t pending = used(slots, head, tail);
        if (pending == kSpoiled) {
            // Writers are other processes: nothing they wrote is trusted
            // beyond the ring's own bounds. What the ring held is lost.
            restart(h, tail);
            return OVX_NETIO_RECEIVE_DROPPED;
        }
        if (pending == 0) {
            if (tail != head) {
                // An empty ring holds no message, whatever a faulty writer
                // counted: the count starts again from here.
                consumed(h, tail);
            }
            awaitMessage(self, h, rewind(h, tail), signal);
            continue;
        }
        if (indexOf(head) == slots) {
            // The writers went on at the start.
            head = wrapped(head);
            consumed(h, head);
        }
        const SlotHead first = *m.slot(indexOf(head));
        const std::uint32_t slotSize = m.geometry.slotSize;
        const std::uint32_t room = slots - indexOf(head);  // slots before the end of the ring
        if ((first.flags & kPadding) != 0) {
            if (first.count != room || first.count > pending) {
                consumed(h, tail);
                return OVX_NETIO_RECEIVE_DROPPED;
            }
            consumed(h, advance(head, first.count, 0));
            continue;
        }
        if (first.count == 0 || first.count > pending || first.count > room ||
            first.total > std::uint64_t{first.count} * slotSize ||
            (first.count > 1 && first.total <= std::uint64_t{first.count - 1} * slotSize)) {
            consumed(h, tail);
            return OVX_NETIO_RECEIVE_DROPPED;
        }
        self->lent = first.count;
        self->window.slept(self->sleptNs);
        self->sleptNs = 0;
        *message = m.data(indexOf(head));
        *length = static_cast<DDS_Long>(first.total);
        if (sourcePid != nullptr) {
            *sourcePid = first.sourcePid;
        }
        return OVX_NETIO_RECEIVE_DATAGRAM;
    }
}

void OVXNetioShmemQueue_release(OVXNetioShmemQueue *self) {
    if (self == nullptr || self->lent == 0) {
        return;
    }
    Header *h = self->mapping->header;
    consumed(h, advance(h->head.load(std::memory_order_relaxed), self->lent, 1));
    self->lent = 0;
    self->window.openIfAnswered();
}

DDS_Long OVXNetioShmemQueue_receive(OVXNetioShmemQueue *self, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                                    DDS_UnsignedLong *sourcePid) {
    if (self == nullptr || buffer == nullptr || length == nullptr) {
        return OVX_NETIO_RECEIVE_FAILED;
    }
    const DDS_Octet *message = nullptr;
    DDS_Long got = 0;
    const DDS_Long outcome = OVXNetioShmemQueue_receiveInPlace(self, &message, &got, sourcePid);
    if (outcome != OVX_NETIO_RECEIVE_DATAGRAM) {
        return outcome;
    }
    const bool fits = size >= 0 && got <= size;
    if (fits) {
        std::memcpy(buffer, message, static_cast<std::size_t>(got));
        *length = got;
    }
    OVXNetioShmemQueue_release(self);
    return fits ? OVX_NETIO_RECEIVE_DATAGRAM : OVX_NETIO_RECEIVE_DROPPED;
}

void OVXNetioShmemQueue_unblock(OVXNetioShmemQueue *self) {
    if (self == nullptr) {
        return;
    }
    self->unblocked.store(true, std::memory_order_release);
    Header *h = self->mapping->header;
    h->signal.fetch_add(1, std::memory_order_acq_rel);
    OVXOsapiFutex_wake(&h->signal, 1, true);
}

OVXNetioShmemPeer *OVXNetioShmemPeer_open(DDS_UnsignedLong port) {
    return OVXOsapi_guardedCall(
        "OVXNetioShmemPeer_open", static_cast<OVXNetioShmemPeer *>(nullptr), [&]() -> OVXNetioShmemPeer * {
            const auto runs = [](const std::shared_ptr<Mapping> &m) {
                return m != nullptr && processRuns(m->header->ownerPid.load(std::memory_order_acquire));
            };
            Registry &r = registry();
            std::shared_ptr<Mapping> mapping;
            {
                std::lock_guard<std::mutex> lock(r.mutex);
                auto it = r.owned.find(port);
                if (it != r.owned.end()) {
                    mapping = it->second.lock();
                }
                it = r.peers.find(port);
                if (mapping == nullptr && it != r.peers.end()) {
                    mapping = it->second.lock();
                }
            }
            // A known queue whose owner went is the old segment of the port:
            // a new owner's queue is mapped afresh.
            if (!runs(mapping)) {
                char name[64];
                if (!OVXNetioShmemQueue_getName(name, sizeof(name), port)) {
                    return nullptr;
                }
                int fd = -1;
                OVXOsapiProcess_withSpareDescriptor(OVX_OSAPI_SPARE_QUEUE, [&] {
                    fd = shm_open(name, O_RDWR | O_CLOEXEC, 0);
                    return fd >= 0 || errno != EMFILE;
                });
                if (fd < 0) {
                    return nullptr;
                }
                mapping = mapSegment(fd, port);
                if (!runs(mapping)) {
                    return nullptr;
                }
                std::lock_guard<std::mutex> lock(r.mutex);
                for (auto it = r.peers.begin(); it != r.peers.end();) {
                    it = it->second.expired() ? r.peers.erase(it) : std::next(it);
                }
                r.peers[port] = mapping;
            }
            auto *peer = new OVXNetioShmemPeer();
            peer->mapping = std::move(mapping);
            return peer;
        });
}

bool OVXNetioShmemPeer_isAlive(const OVXNetioShmemPeer *self) {
    if (self == nullptr) {
        return false;
    }
    const std::int32_t owner = self->mapping->header->ownerPid.load(std::memory_order_acquire);
    if (owner <= 0) {
        return false;
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    if (now - self->ownerSeenNs.load(std::memory_order_relaxed) < kOwnerCheckNs) {
        return true;
    }
    // A reader whose head moved on since the last look runs: the system is
    // asked (a signal and a read of its process's state, tens of
    // microseconds on a writer's path) only about an owner that read
    // nothing meanwhile.
    const Position head = self->mapping->header->head.load(std::memory_order_acquire);
    if (head == self->headSeen.exchange(head, std::memory_order_relaxed) && !processRuns(owner)) {
        return false;
    }
    self->ownerSeenNs.store(now, std::memory_order_relaxed);
    return true;
}

bool OVXNetioShmemPeer_send(OVXNetioShmemPeer *self, const OVXNetioBuffer *buffers, DDS_Long count) {
    if (self == nullptr || (buffers == nullptr && count > 0) || count < 0) {
        return false;
    }
    Mapping &m = *self->mapping;
    const Geometry &g = m.geometry;
    Header *h = m.header;
    std::uint64_t total = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        total += buffers[i].length;
    }
    const std::uint32_t slotSize = g.slotSize;
    const std::uint64_t needed = total == 0 ? 1 : (total + slotSize - 1) / slotSize;
    if (needed > g.slotCountMax) {
        errno = EMSGSIZE;
        return false;
    }
    // A full ring refuses at once, as a full socket buffer drops a
    // datagram: waiting for this reader's room would hold up every
    // destination after it, and a stopped reader would cost each message
    // the whole wait. Reliable writers send what was refused again later.
    if (!lockWriters(h, kLockMs)) {
        errno = EAGAIN;
        return false;
    }
    const Position head = h->head.load(std::memory_order_acquire);
    Position tail = h->tail.load(std::memory_order_relaxed);
    std::uint32_t slots = ringSlots(m);
    const std::uint32_t taken = used(slots, head, tail);
    // A spoiled head or tail leaves no room: the reader drops what they
    // hold and puts them right. So does a spoiled message count.
    std::uint32_t free = taken <= slots ? slots - taken : 0;
    const std::uint32_t pending = messagesOf(tail) - messagesOf(head);
    bool countFull = pending >= messageCountMax(g, slots);
    std::uint32_t room = taken <= slots ? slots - indexOf(tail) : 0;  // before the end of the ring
    bool padded = false;
    // Only with the tail in the head's lap does nothing lie beyond it: the
    // ring can grow then, for a reader that is behind or a message longer
    // than the ring; and only such a tail goes on at the start (one in the
    // next lap would pass the head).
    if (taken == 0) {
        h->keptUpAt = OVXOsapi_monotonicNs();
    }
    if (taken <= slots && (needed > room || countFull) && lapOf(head) == lapOf(tail)) {
        const std::int64_t now = OVXOsapi_monotonicNs();
        if (head != h->headSeen) {
            h->headSeen = head;
            h->keptUpAt = now;
        }
        const bool inBurst = now - h->keptUpAt < kBurstNs;
        if ((inBurst || head != h->headAtGrowth) && wantsLonger(slots, room, taken, needed)) {
            const std::uint32_t longer = grow(m, slots, indexOf(tail), needed);
            h->headAtGrowth = longer > slots ? head : h->headAtGrowth;
            free += longer - slots;
            room += longer - slots;
            slots = longer;
            countFull = pending >= messageCountMax(g, slots);
        }
        if (!countFull && needed > room && free >= room) {
            // The message starts over at the ring's start. The padding goes
            // in even when the message then does not fit: sent again, it
            // finds the whole ring before it once the reader catches up, so
            // a message of nearly the ring's size is never refused for ever.
            if (room > 0 &&
                !putMessage(m, indexOf(tail), SlotHead{0, room, static_cast<std::uint32_t>(ownPid()), kPadding},
                            nullptr, 0)) {
                pthread_mutex_unlock(&h->writerMutex);
                return false;
            }
            tail = wrapped(advance(tail, room, 0));
            free -= room;
            room = slots;
            padded = true;
            h->tail.store(tail, std::memory_order_release);
        }
    }
    if (countFull || free < needed || needed > room) {
        pthread_mutex_unlock(&h->writerMutex);
        if (padded) {
            // The reader frees the padding before the message is sent again.
            wakeReader(h);
        }
        noteRefusal(h, m.port);
        errno = EAGAIN;
        return false;
    }
    // The pieces one after the other, over as many slots as they take.
    if (!putMessage(m, indexOf(tail),
                    SlotHead{static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(needed),
                             static_cast<std::uint32_t>(ownPid()), 0},
                    buffers, count)) {
        pthread_mutex_unlock(&h->writerMutex);
        return false;
    }
    h->tail.store(advance(tail, static_cast<std::uint32_t>(needed), 1), std::memory_order_seq_cst);
    pthread_mutex_unlock(&h->writerMutex);
    wakeReader(h);
    return true;
}

std::uint64_t OVXNetioShmemQueue_getCapacityOf(DDS_UnsignedLong port) {
    char name[64];
    if (!OVXNetioShmemQueue_getName(name, sizeof(name), port)) {
        return 0;
    }
    const int fd = shm_open(name, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    // The geometry and the owner in one read. Whether the owner still runs
    // is not asked (three more system calls, for each reader a writer
    // matches): a size is all the answer gives, and a message to a queue
    // whose owner died is refused when it is sent.
    struct Prefix {
        Geometry geometry;
        std::int32_t owner;
    } prefix{};
    static_assert(offsetof(Prefix, owner) == offsetof(Header, ownerPid), "the prefix is the header's start");
    struct stat st {};
    const bool read =
        fstat(fd, &st) == 0 && pread(fd, &prefix, sizeof(prefix), 0) == static_cast<ssize_t>(sizeof(prefix));
    close(fd);
    if (!read || prefix.owner <= 0 || !describes(prefix.geometry, static_cast<std::uint64_t>(st.st_size))) {
        return 0;
    }
    return std::uint64_t{prefix.geometry.slotCount} * prefix.geometry.slotSize;
}

std::uint64_t OVXNetioShmemPeer_getCapacity(const OVXNetioShmemPeer *self) {
    if (self == nullptr) {
        return 0;
    }
    const Geometry &g = self->mapping->geometry;
    return std::uint64_t{g.slotCount} * g.slotSize;
}

void OVXNetioShmemPeer_close(OVXNetioShmemPeer *self) { delete self; }

std::uint64_t OVXNetioShmemQueue_getRefusedCount(const OVXNetioShmemQueue *self) {
    return self == nullptr ? 0 : self->mapping->header->refused.load(std::memory_order_relaxed);
}
