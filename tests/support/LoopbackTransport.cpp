// The loopback test transport (see LoopbackTransport.h). It fills the
// library's transport plug-in record and links to nothing of the library.
#include "LoopbackTransport.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "core/netio/Locator.h"
#include "core/netio/TransportPlugin.h"

// Keeps the two entry points visible in the shared library even when it is built with hidden
// symbols by default.
#define LOOPBACK_EXPORT __attribute__((visibility("default")))

namespace {

// One receive port: the datagrams waiting and a flag that ends one wait.
struct Queue {
    // Whoever reserved the port first; reserve() turns away a different owner.
    const void *owner = nullptr;
    // Successful reservations not yet released. The queue is deleted when this falls to 0.
    int references = 0;
    std::deque<std::vector<DDS_Octet>> datagrams;
    // Stays set until a receive consumes it, so an unblock that comes before the wait is not lost.
    bool unblocked = false;
};

std::mutex g_mutex;
// One condition for all queues, so wake-ups use notify_all: notify_one could wake a thread waiting
// on another port.
std::condition_variable g_changed;
std::map<DDS_UnsignedLong, Queue *> g_queues;  // by port, guarded by g_mutex
// The counters are atomic because LoopbackTransport_counts reads them without g_mutex.
std::atomic<unsigned long long> g_sent{0};
std::atomic<unsigned long long> g_received{0};
std::atomic<unsigned long long> g_created{0};
std::atomic<unsigned long long> g_deleted{0};

// Every plug-in of the library has this one address.
const DDS_Octet kAddress[KLUV_TRANSPORT_ADDRESS_LENGTH] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1};

// The count is 1 even when max is 0 and nothing is copied, so a caller can ask for the number
// first.
bool addresses(OVXNetioTransportPlugin *, DDS_Octet (*out)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long max,
               DDS_Long *count, REDAWorker *) {
    if (max > 0) {
        std::memcpy(out[0], kAddress, sizeof(kAddress));
    }
    *count = 1;
    return true;
}

// The same owner reserving a port twice gets the same queue with references at 2, and must release
// it twice. Another owner gets false and leaves the queue as it was.
bool reserve(OVXNetioTransportPlugin *, void **resource, const void *owner, const DDS_Octet *, DDS_UnsignedLong port,
             REDAWorker *) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A reference to the map's slot: operator[] adds a null entry for a new port, and the
    // assignment below fills it in place.
    Queue *&q = g_queues[port];
    if (q == nullptr) {
        q = new Queue();
        q->owner = owner;
    } else if (q->owner != owner) {
        return false;
    }
    ++q->references;
    *resource = q;
    return true;
}

void release(OVXNetioTransportPlugin *, void *resource, REDAWorker *) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto *q = static_cast<Queue *>(resource);
    if (--q->references > 0) {
        return;
    }
    // A queue does not know its port, so its entry is found by pointer. It must leave the map
    // before the delete, or send() would find a dangling pointer.
    for (auto it = g_queues.begin(); it != g_queues.end(); ++it) {
        if (it->second == q) {
            g_queues.erase(it);
            break;
        }
    }
    delete q;
}

// Joins the buffers into one datagram, so buffers of 20 and 100 bytes arrive as a single one of
// 120. This copying is done before the lock is taken.
bool send(OVXNetioTransportPlugin *, const OVXNetioLocator *to, const OVXNetioBuffer *buffers, DDS_Long count,
          REDAWorker *) {
    std::vector<DDS_Octet> datagram;
    for (DDS_Long i = 0; i < count; ++i) {
        datagram.insert(datagram.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // A datagram for a port nobody reserved, or for another address, is refused with false and not
    // counted as sent.
    auto it = g_queues.find(to->port);
    if (it == g_queues.end() || std::memcmp(to->address, kAddress, sizeof(kAddress)) != 0) {
        return false;
    }
    it->second->datagrams.push_back(std::move(datagram));
    ++g_sent;
    g_changed.notify_all();
    return true;
}

// Blocks until the queue has a datagram or is unblocked. The lock is released while waiting, so
// send() and unblock() can get in.
DDS_Long receive(OVXNetioTransportPlugin *self, void *resource, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                 OVXNetioLocator *source, REDAWorker *) {
    auto *q = static_cast<Queue *>(resource);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait(lock, [q] { return q->unblocked || !q->datagrams.empty(); });
    // Unblocking wins over waiting datagrams, which stay queued for the next call. Clearing the
    // flag makes one unblock end one receive.
    if (q->unblocked) {
        q->unblocked = false;
        return OVX_NETIO_RECEIVE_UNBLOCKED;
    }
    // Taken off the queue before the size is checked, so a datagram larger than the buffer is
    // dropped and does not hold up those behind it. It then counts as sent but not as received.
    std::vector<DDS_Octet> datagram = std::move(q->datagrams.front());
    q->datagrams.pop_front();
    if (static_cast<DDS_Long>(datagram.size()) > size) {
        return OVX_NETIO_RECEIVE_DROPPED;
    }
    std::memcpy(buffer, datagram.data(), datagram.size());
    *length = static_cast<DDS_Long>(datagram.size());
    // The source is optional. Its port stays 0, as the queue does not record who sent a datagram.
    if (source != nullptr) {
        std::memset(source, 0, sizeof(*source));
        source->kind = self->property.classId;
        std::memcpy(source->address, kAddress, sizeof(kAddress));
    }
    ++g_received;
    return OVX_NETIO_RECEIVE_DATAGRAM;
}

void unblock(OVXNetioTransportPlugin *, void *resource, REDAWorker *) {
    std::lock_guard<std::mutex> lock(g_mutex);
    static_cast<Queue *>(resource)->unblocked = true;
    g_changed.notify_all();
}

bool listen(OVXNetioTransportPlugin *, const OVXNetioTransportListener *, REDAWorker *) { return true; }

const char *name(OVXNetioTransportPlugin *) { return "loopback"; }

void destroy(OVXNetioTransportPlugin *self, REDAWorker *) {
    ++g_deleted;
    delete self;
}

}  // namespace

extern "C" LOOPBACK_EXPORT OVXNetioTransportPlugin *LoopbackTransport_create(DDS_Octet *, const void *) {
    // The braces zero the record, so callbacks not assigned below are null. destroy() is the
    // matching delete.
    auto *p = new OVXNetioTransportPlugin{};
    p->property.classId = LOOPBACK_TRANSPORT_CLASSID;
    p->property.addressBitCount = 0;
    p->messageSizeMax = 9000;
    p->flags = 0;
    p->getClassName = name;
    p->getReceiveAddresses = addresses;
    p->reserveReceivePort = reserve;
    p->releaseReceivePort = release;
    p->registerListener = listen;
    p->deletePlugin = destroy;
    p->send = send;
    p->receive = receive;
    p->unblockReceive = unblock;
    ++g_created;
    return p;
}

extern "C" LOOPBACK_EXPORT LoopbackTransportCounts LoopbackTransport_counts(void) {
    // The four loads are separate, so while traffic flows the numbers may come from slightly
    // different moments.
    return LoopbackTransportCounts{g_sent.load(), g_received.load(), g_created.load(), g_deleted.load()};
}
