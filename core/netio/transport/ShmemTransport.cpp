// The shared-memory transport: one queue per receive port
// (core/netio/ShmemQueue.h), between the processes of one host. It uses no
// interfaces: its one receive address is the host's own on shared memory.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/netio/ShmemQueue.h"
#include "core/netio/TransportAlias.h"
#include "core/netio/transport/BuiltinTransport.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Process.h"

KLUV_Transport_ShmemProperty KLUV_Transport_ShmemProperty_getDefault() {
    KLUV_Transport_ShmemProperty p{};
    p.parent.classid = KLUV_TRANSPORT_CLASSID_SHMEM;
    p.parent.address_bit_count = -96;
    p.parent.properties_bitmap = 2;
    p.parent.gather_send_buffer_count_max = 1024;
    p.parent.message_size_max = 65536;
    p.parent.max_interface_count = -1;
    p.received_message_count_max = 64;
    p.receive_buffer_size = 1048576;
    p.udp_debugging_address[12] = 239;
    p.udp_debugging_address[14] = 2;
    p.udp_debugging_address[15] = 2;
    p.udp_debugging_port = 7399;
    p.segmentKeyOffset = 0x400000;
    p.segmentKeyFactor = 1;
    p.semaphoreKeyOffset = 0x800000;
    p.semaphoreKeyFactor = 1;
    p.mutexKeyOffset = 0xB00000;
    p.mutexKeyFactor = 1;
    p.maxAllowedWriterDurationMillisec = 1000;
    p.compatibility_level = 2;
    return p;
}

namespace {

struct ShmemPlugin : OVXNetioBuiltinPlugin {
    OVXNetioAddress address{};
    // The ring of each receive queue.
    DDS_Long slotCount = 0;
    DDS_Long slotSize = 0;
    DDS_Long messageCountMax = 0;
    DDS_Long slotCountMax = 0;  // the longest it grows to
    std::mutex peerMutex;
    std::map<DDS_UnsignedLong, OVXNetioShmemPeer *> peers;  // guarded by peerMutex

    ShmemPlugin() = default;
    ShmemPlugin(const ShmemPlugin &) = delete;
    ShmemPlugin &operator=(const ShmemPlugin &) = delete;
    ~ShmemPlugin() {
        for (auto &peer : peers) {
            OVXNetioShmemPeer_close(peer.second);
        }
    }
};

ShmemPlugin &shmemOf(OVXNetioBuiltinPlugin &self) { return static_cast<ShmemPlugin &>(self); }

const ShmemPlugin &shmemOf(const OVXNetioBuiltinPlugin &self) { return static_cast<const ShmemPlugin &>(self); }

struct ShmemResource : OVXNetioReceiveResource {
    OVXNetioShmemQueue *queue = nullptr;

    ~ShmemResource() override { OVXNetioShmemQueue_delete(queue); }

    bool open(OVXNetioBuiltinPlugin &plugin) override {
        const ShmemPlugin &self = shmemOf(plugin);
        queue = OVXNetioShmemQueue_create(port, self.slotCount, self.slotSize, self.messageCountMax, self.slotCountMax);
        return queue != nullptr;
    }

    // No port of this transport is a multicast group.
    bool join(OVXNetioBuiltinPlugin &, const DDS_Octet *) override { return false; }

    DDS_Long receive(OVXNetioBuiltinPlugin &plugin, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                     OVXNetioLocator *source) override {
        return received(plugin, OVXNetioShmemQueue_receive(queue, buffer, size, length, nullptr), *length, source);
    }

    DDS_Long receiveInPlace(OVXNetioBuiltinPlugin &plugin, const DDS_Octet **message, DDS_Long *length,
                            OVXNetioLocator *source) override {
        return received(plugin, OVXNetioShmemQueue_receiveInPlace(queue, message, length, nullptr), *length, source);
    }

    void releaseReceived() override { OVXNetioShmemQueue_release(queue); }

    void unblock() override { OVXNetioShmemQueue_unblock(queue); }

private:
    static DDS_Long received(OVXNetioBuiltinPlugin &plugin, DDS_Long outcome, DDS_Long length,
                             OVXNetioLocator *source) {
        if (outcome == OVX_NETIO_RECEIVE_DATAGRAM) {
            plugin.count(false, 2, static_cast<std::uint64_t>(length));
            if (source != nullptr) {
                std::memcpy(source->address, shmemOf(plugin).address, sizeof(OVXNetioAddress));
            }
        }
        return outcome;
    }
};

bool ownAddress(const OVXNetioBuiltinPlugin &self, OVXNetioAddress *out, DDS_Long max, DDS_Long *count) {
    if (max > 0) {
        std::memcpy(out[0], shmemOf(self).address, sizeof(OVXNetioAddress));
    }
    *count = 1;
    return true;
}

// A queue is named by the RTPS port itself.
DDS_UnsignedLong portOf(const OVXNetioBuiltinPlugin &, DDS_UnsignedLong port) { return port; }

// peerMutex held: the queue of port, opened on first use; NULL (errno
// ENOENT) when no process receives on it any more.
OVXNetioShmemPeer *peerLocked(ShmemPlugin &self, DDS_UnsignedLong port) {
    OVX_ASSERT_HELD(self.peerMutex);
    OVXNetioShmemPeer *&peer = self.peers[port];
    if (peer != nullptr && !OVXNetioShmemPeer_isAlive(peer)) {
        // Its owner is gone; a new owner of the port has a new segment.
        OVXNetioShmemPeer_close(peer);
        peer = nullptr;
    }
    if (peer == nullptr) {
        peer = OVXNetioShmemPeer_open(port);
        if (peer == nullptr) {
            self.peers.erase(port);
            errno = ENOENT;  // no process receives on that port any more
            return nullptr;
        }
    }
    return peer;
}

bool sendToPeer(ShmemPlugin &self, const OVXNetioLocator &destination, const OVXNetioBuffer *buffers, DDS_Long count,
                std::uint64_t total) {
    std::lock_guard<std::mutex> lock(self.peerMutex);
    OVXNetioShmemPeer *peer = peerLocked(self, destination.port);
    if (peer == nullptr) {
        return false;
    }
    // A full queue refuses at once (errno EAGAIN, as a full socket buffer):
    // a reliable writer learns of the refusal and sends what it carried
    // again later; no sender waits on one reader's room.
    if (!OVXNetioShmemPeer_send(peer, buffers, count)) {
        return false;
    }
    self.count(false, 0, total);
    return true;
}

bool send(OVXNetioBuiltinPlugin &plugin, const OVXNetioLocator &destination, const OVXNetioBuffer *buffers, iovec *,
          DDS_Long count, std::uint64_t total) {
    ShmemPlugin &self = shmemOf(plugin);
    // Only this host's queues: the address is the host's own.
    if (std::memcmp(destination.address, self.address, sizeof(OVXNetioAddress)) != 0) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioTransportPlugin_send", false,
                                [&] { return sendToPeer(self, destination, buffers, count, total); });
}

// The default message size of the record: a configuration that keeps it
// lets messages grow to what the receiver's ring carries; one that set
// another size has it kept.
constexpr DDS_Long kDefaultMessageSizeMax = 65536;
// A message takes at most this share of the receiver's ring, so that
// several stay in flight while the receiver works on one.
constexpr std::uint64_t kMessagesPerRing = 4;

DDS_Long messageSizeMaxTo(OVXNetioTransportPlugin *plugin, const OVXNetioLocator *destination, REDAWorker *) {
    ShmemPlugin &self = shmemOf(*OVXNetioBuiltinPlugin::of(plugin));
    const DDS_Long configured = self.base.messageSizeMax;
    if (destination == nullptr || configured != kDefaultMessageSizeMax ||
        std::memcmp(destination->address, self.address, sizeof(OVXNetioAddress)) != 0) {
        return configured;
    }
    std::uint64_t ring = 0;
    OVXOsapi_guardedCall("OVXNetioTransportPlugin_getMessageSizeMaxTo", false, [&] {
        // Asked when a reader is matched: its queue is read, not mapped,
        // until something is sent to it.
        std::lock_guard<std::mutex> lock(self.peerMutex);
        const auto known = self.peers.find(destination->port);
        ring = known != self.peers.end() && OVXNetioShmemPeer_isAlive(known->second)
                   ? OVXNetioShmemPeer_getCapacity(known->second)
                   : OVXNetioShmemQueue_getCapacityOf(destination->port);
        return true;
    });
    return static_cast<DDS_Long>(std::clamp<std::uint64_t>(ring / kMessagesPerRing, configured, INT32_MAX));
}

// The slot of a receive queue: a small message takes one, and the ring
// wastes less than a slot per message.
constexpr DDS_Long kSlotSize = 256;
// The default ring size of the record: a configuration that keeps it has
// rings that start there and grow on demand up to kRingBytesMax, so that
// a burst of fragments of samples of megabytes finds room; one that set
// another size has rings of that size, which never grow.
constexpr DDS_Long kDefaultRingBytes = 1048576;
// About two 16 MiB samples' fragments: room for the burst of one while the
// reader takes the last, and no more, since a reader that cannot keep up
// takes what waits in its ring first (a deeper ring only makes what it
// gets older). A ring gets there only when bursts fill it, its pages given
// memory as it grows.
constexpr DDS_Long kRingBytesMax = 32 * 1048576;

OVXNetioTransportPlugin *create(const KLUV_Transport_UDPProperty *, const KLUV_Transport_ShmemProperty *shmem,
                                OVXNetioInterfaceMonitor *monitor, const char *method) {
    return OVXNetioBuiltin_create<ShmemPlugin>(
        OVXNetioBuiltin_shmemKind, shmem != nullptr ? &shmem->parent : nullptr, monitor, method,
        [&](ShmemPlugin &self) {
            std::memcpy(self.address, shmem->network_address, sizeof(OVXNetioAddress));
            bool zero = true;
            for (DDS_Octet b : shmem->network_address) {
                zero = zero && b == 0;
            }
            if (zero) {
                // The host's own address on shared memory: who can share
                // memory with it, so that a peer elsewhere (another machine,
                // another /dev/shm) knows it cannot.
                OVXOsapiHost_getMemoryDomain(self.address + 4);
            }
            // Each queue holds received_message_count_max messages in
            // receive_buffer_size, cut in slots of kSlotSize (larger when
            // the longest ring would need too many), so that small messages
            // lie side by side and take few pages.
            const DDS_Long messages = shmem->received_message_count_max > 0 ? shmem->received_message_count_max : 64;
            const DDS_Long bytes = shmem->receive_buffer_size > 0 ? shmem->receive_buffer_size : kDefaultRingBytes;
            const DDS_Long bytesMax = bytes == kDefaultRingBytes ? kRingBytesMax : bytes;
            DDS_Long slotSize = kSlotSize;
            while (bytesMax / slotSize > static_cast<DDS_Long>(OVX_NETIO_SHMEM_SLOT_COUNT_MAX)) {
                slotSize *= 2;
            }
            self.slotSize = slotSize;
            self.slotCount = std::max<DDS_Long>(1, bytes / slotSize);
            self.slotCountMax = std::max<DDS_Long>(self.slotCount, bytesMax / slotSize);
            self.messageCountMax = messages;
            // A message is parsed where it lies in the ring.
            self.base.receiveInPlace = OVXNetioBuiltin_receiveInPlace;
            self.base.releaseReceived = OVXNetioBuiltin_releaseReceived;
            self.base.getMessageSizeMaxTo = messageSizeMaxTo;
            // maxAllowedWriterDurationMillisec stays in the record for the
            // configurations that set it; a sender never waits for room,
            // so there is nothing for it to bound.
            return true;
        });
}

}  // namespace

constinit const OVXNetioBuiltinKind OVXNetioBuiltin_shmemKind = {
    kOVXNetioBuiltinShmem,
    "shmem",
    OVX_NETIO_PORT_DOMAIN_SHMEM,
    0,
    false,
    false,
    nullptr,
    ownAddress,
    portOf,
    OVXNetioBuiltin_newResource<ShmemResource>,
    send,
    OVXNetioBuiltin_destroy<ShmemPlugin>,
    create,
};

OVXNetioTransportPlugin *KLUV_Transport_Shmem_newI(const KLUV_Transport_ShmemProperty *property) {
    return create(nullptr, property, nullptr, "KLUV_Transport_Shmem_newI");
}
