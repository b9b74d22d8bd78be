// Capture files: pcap records of what a configurator sends and receives,
// written under the capture's own mutex. Whether capture is on, and the
// defaults new captures take, are one setting for the process, as the
// switch that turns capture on is.
#include "core/netio/Capture.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/netio/Address.h"
#include "core/osapi/Boundary.h"

namespace {

// Process-wide: capture is switched on for the process, before its
// configurators are made.
std::atomic<bool> g_enabled{false};

// Records of this link type start directly with the IPv4 header, so no Ethernet header is written.
constexpr std::uint32_t kLinkTypeIpv4 = 228;
constexpr std::size_t kHeaders = 20 + 8;  // IPv4 and UDP
// Keeps headers plus payload within the 16-bit total length field of IPv4, leaving 65507 bytes.
constexpr std::size_t kPayloadMax = 65535 - kHeaders;

// Writes in network byte order, high byte first; out must already hold at + 2 bytes.
void put16(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

// The IPv4 address of a peer, or loopback for other kinds of address.
void ipv4Of(const OVXNetioLocator *peer, std::uint8_t out[4]) {
    static const std::uint8_t kLoopback[4] = {127, 0, 0, 1};
    if (peer != nullptr && peer->kind == KLUV_TRANSPORT_CLASSID_UDPv4 &&
        KLUV_Transport_Address_is_ipv4(peer->address)) {
        std::memcpy(out, peer->address + 12, 4);
    } else {
        std::memcpy(out, kLoopback, 4);
    }
}

// The process-wide defaults (set once for the captures that configurators
// make later), read and written under their own leaf mutex.
std::mutex g_defaultsMutex;
OVXNetioCapParams g_defaults = {
    "", 0u, OVX_NETIO_CAP_TRAFFIC_OUTBOUND | OVX_NETIO_CAP_TRAFFIC_INBOUND, 0u, 2u, -9999999, -1, 2097152};

}  // namespace

bool OVXNetioCapManager_getDefaultParams(OVXNetioCapParams *params) {
    if (params == nullptr) {
        return false;
    }
    // The whole struct is copied under the lock, so a reader never sees a half-replaced set of
    // defaults.
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    *params = g_defaults;
    return true;
}

bool OVXNetioCapManager_setDefaultParams(const OVXNetioCapParams *params) {
    // A transports text with no terminator inside its array is refused before anything changes.
    if (params == nullptr || std::memchr(params->transports, '\0', sizeof(params->transports)) == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults = *params;
    // Any non-zero flag is stored as 1.
    g_defaults.content_flag = params->content_flag != 0 ? 1u : 0u;
    return true;
}

// State of one capture. An open file means started, and pausing keeps it open. The functions that
// change active do so with mutex held, while OVXNetioCapture_record first reads it without the
// lock.
struct OVXNetioCapture {
    std::mutex mutex;
    std::FILE *file = nullptr;  // guarded by mutex
    bool paused = false;
    std::uint32_t traffic = 0;        // the traffic mask of the running capture, guarded by mutex
    std::atomic<bool> active{false};  // started and not paused: a quick check before the lock
};

bool OVXNetioCap_enableNetworkCapture() {
    bool expected = false;
    // Succeeds only for the call that really turns the switch on; enabling twice returns false the
    // second time.
    return g_enabled.compare_exchange_strong(expected, true);
}

bool OVXNetioCap_disableNetworkCapture() {
    bool expected = true;
    // Returns false when capture was already off. Only the switch changes here; a running capture
    // is not stopped.
    return g_enabled.compare_exchange_strong(expected, false);
}

bool OVXNetioCap_isNetworkCaptureEnabled() { return g_enabled.load(); }

// The caller owns the result and releases it with OVXNetioCapture_delete. A new capture has no
// file until it is started.
OVXNetioCapture *OVXNetioCapture_new() {
    return OVXOsapi_guardedCall("OVXNetioCapture_new", static_cast<OVXNetioCapture *>(nullptr),
                                [] { return new OVXNetioCapture(); });
}

void OVXNetioCapture_delete(OVXNetioCapture *self) {
    if (self != nullptr) {
        // Stopping closes the file, which the struct's own destruction would not do. No other
        // thread may still be using the capture, since its mutex is destroyed next.
        OVXNetioCapture_stop(self);
        delete self;
    }
}

bool OVXNetioCapture_start(OVXNetioCapture *self, const char *fileName) {
    return OVXNetioCapture_startWithParams(self, fileName, nullptr);
}

bool OVXNetioCapture_isStarted(OVXNetioCapture *self) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // A paused capture still counts as started.
    return self->file != nullptr;
}

// Opens the file and writes its header before touching the capture's state, so a failed start
// leaves it stopped. Null params mean the process defaults as they are at this moment; they are
// fetched before the capture's mutex is taken, so the two locks are never held together.
bool OVXNetioCapture_startWithParams(OVXNetioCapture *self, const char *fileName, const OVXNetioCapParams *params) {
    OVXNetioCapParams defaults{};
    if (self == nullptr || fileName == nullptr ||
        (params == nullptr && !OVXNetioCapManager_getDefaultParams(&defaults))) {
        return false;
    }
    // The traffic mask is the one setting taken from the parameters here.
    const std::uint32_t traffic = (params != nullptr ? params : &defaults)->traffic_mask;
    std::lock_guard<std::mutex> lock(self->mutex);
    // Checked before fopen, because opening with "wb" would empty an existing file, possibly the
    // one being recorded.
    if (self->file != nullptr) {
        return false;
    }
    std::FILE *file = std::fopen(fileName, "wb");
    if (file == nullptr) {
        return false;
    }
    // The pcap file header, in this host's byte order (the magic tells it).
    struct {
        // The member order is the file's layout: 24 bytes, with each member naturally aligned and
        // so no padding between them.
        std::uint32_t magic = 0xa1b2c3d4u;
        std::uint16_t major = 2;
        std::uint16_t minor = 4;
        std::int32_t zone = 0;
        std::uint32_t accuracy = 0;
        std::uint32_t snapshot = 65535;
        std::uint32_t link = kLinkTypeIpv4;
    } header;
    if (std::fwrite(&header, sizeof(header), 1, file) != 1) {
        std::fclose(file);
        return false;
    }
    self->file = file;
    self->traffic = traffic;
    self->paused = false;
    self->active = true;
    return true;
}

void OVXNetioCapture_stop(OVXNetioCapture *self) {
    if (self == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Cleared first so that new packets turn back at the quick check; a recorder already past it
    // finds file null once it gets the lock.
    self->active = false;
    if (self->file != nullptr) {
        std::fclose(self->file);
        self->file = nullptr;
    }
}

bool OVXNetioCapture_pause(OVXNetioCapture *self) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->file == nullptr) {
        return false;
    }
    // The file stays open, so recording continues in it after a resume. Pausing twice also returns
    // true.
    self->paused = true;
    self->active = false;
    return true;
}

bool OVXNetioCapture_resume(OVXNetioCapture *self) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->file == nullptr) {
        return false;
    }
    // Packets that passed during the pause are not recovered. Resuming a capture that is not
    // paused changes nothing and returns true.
    self->paused = false;
    self->active = true;
    return true;
}

void OVXNetioCapture_record(OVXNetioCapture *self, bool outbound, const OVXNetioLocator *peer,
                            DDS_UnsignedLong localPort, const OVXNetioBuffer *buffers, DDS_Long count) {
    // Relaxed order is enough for a hint: file, paused and traffic are checked again under the
    // mutex before anything is written.
    if (self == nullptr || !self->active.load(std::memory_order_relaxed)) {
        return;
    }
    OVXOsapi_guardedCall("OVXNetioCapture_record", [&] {
        std::size_t total = 0;
        for (DDS_Long i = 0; i < count; ++i) {
            total += buffers[i].length;
        }
        // Only the excess is cut; the full size still goes into the record header below.
        const std::size_t kept = total < kPayloadMax ? total : kPayloadMax;
        // Zero filling settles the header fields not set below, among them the UDP checksum, where
        // 0 means "not computed" over IPv4.
        std::vector<std::uint8_t> packet(kHeaders + kept, 0);
        std::size_t at = kHeaders;
        for (DDS_Long i = 0; i < count && at < packet.size(); ++i) {
            const std::size_t n = std::min<std::size_t>(buffers[i].length, packet.size() - at);
            std::memcpy(packet.data() + at, buffers[i].pointer, n);
            at += n;
        }
        std::uint8_t local[4] = {127, 0, 0, 1};
        std::uint8_t remote[4];
        ipv4Of(peer, remote);
        const std::uint32_t peerPort = peer != nullptr ? peer->port & 0xffffu : 0u;
        // Version 4 and a header of five 32-bit words, which is 20 bytes.
        packet[0] = 0x45;
        put16(packet, 2, static_cast<std::uint32_t>(packet.size()));
        packet[8] = 64;  // time to live
        packet[9] = 17;  // UDP
        // The local side is always shown as loopback; the direction decides which side is the
        // source.
        std::memcpy(&packet[12], outbound ? local : remote, 4);
        std::memcpy(&packet[16], outbound ? remote : local, 4);
        // The IPv4 header checksum adds ten 16-bit words, so it must come after the other header
        // fields are set and while its own bytes are still zero.
        std::uint32_t sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += (static_cast<std::uint32_t>(packet[i]) << 8) | packet[i + 1];
        }
        while ((sum >> 16) != 0) {
            // Folds the carry back in: 0x2abcd becomes 0xabcf, whose complement 0x5430 is stored.
            sum = (sum & 0xffffu) + (sum >> 16);
        }
        put16(packet, 10, ~sum & 0xffffu);
        // Outbound packets show source port 0; localPort is used only as the destination of
        // inbound ones.
        put16(packet, 20, outbound ? 0u : peerPort);
        put16(packet, 22, outbound ? peerPort : (localPort & 0xffffu));
        // The UDP length counts its own 8 header bytes, so 100 bytes of payload give 108.
        put16(packet, 24, static_cast<std::uint32_t>(8 + kept));
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        // The pcap record header: seconds, microseconds, bytes stored and original length. The
        // last two differ only when the payload was cut.
        const std::uint32_t record[4] = {
            static_cast<std::uint32_t>(micros / 1000000), static_cast<std::uint32_t>(micros % 1000000),
            static_cast<std::uint32_t>(packet.size()), static_cast<std::uint32_t>(kHeaders + total)};
        // Taken only now, so that allocating and copying do not hold up other threads.
        std::lock_guard<std::mutex> lock(self->mutex);
        const std::uint32_t direction = outbound ? OVX_NETIO_CAP_TRAFFIC_OUTBOUND : OVX_NETIO_CAP_TRAFFIC_INBOUND;
        if (self->file == nullptr || self->paused || (self->traffic & direction) == 0) {
            return;
        }
        // Both writes happen under one lock, so records from different threads cannot interleave.
        std::fwrite(record, sizeof(record), 1, self->file);
        std::fwrite(packet.data(), packet.size(), 1, self->file);
        // Hands each record to the system at once, so a later crash of the process does not lose
        // it in the stream's buffer.
        std::fflush(self->file);
    });
}
