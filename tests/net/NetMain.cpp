// The entry of test_net: GoogleTest, or with DDS_C_NET_CHILD set, one of
// the peer roles that the tests start as child processes.
//
//   receive KIND ADDRESS PORT COUNT   reserve the port (joining ADDRESS when
//                                     it is a multicast group), print READY,
//                                     then one GOT line per datagram
//   send KIND ADDRESS PORT COUNT SIZE send COUNT datagrams of SIZE bytes,
//                                     each gathered from a header and a body
//   hold-queue PORT [SLOTS SIZE]      own the shared-memory queue of PORT
//                                     until killed
//   die-sending PORT                  die sending to the queue of PORT from
//                                     memory it may not read
//   dds-writer, dds-reader ...        see RemoteDataRoles.h
//   disc-writer, disc-reader ...      see DiscoveryRoles.h
//   flood-target ...                  see FloodRoles.h
//   fc-writer, fc-reader ...          see FlowControlRoles.h
//   sr-writer, sr-reader ...          see SlowReaderRoles.h
//   static-writer, static-reader ...  see StaticDiscoveryRoles.h
//   sec-writer, sec-reader ...        see SecureRoles.h
//   builtin-peer ...                  see BuiltinTopicsNet.h
//   tq-writer, tq-reader, tq-plain    see TopicQueryRoles.h
//   rec-peer ...                      see RecursiveTypeRoles.h
//   tc-writer, tc-reader              see TypeConsistencyRoles.h
//   ss-writer ...                     see SampleStatusRoles.h
//   readonly-shm, exit-* ...          see NetTestSupport.h
//   rep-writer, rep-reader            see RepairRoles.h
//   big-writer, big-reader            see LargeSampleRoles.h
//   lj-writer, lj-reader              see LateJoinerRoles.h
//   ur-writer, ur-flood, ur-reader    see StoppedReaderRoles.h
//   ll-writer, ll-reader, ll-bridge   see LossyLinkRoles.h
//   ls-writer, ls-reader, ls-keys-writer see ListenerRoles.h
//   aa-reader                         see AppAckRoles.h
//   coh-writer, coh-reader            see CoherentSetRoles.h
//   churn-peer, churn-soak            see ChurnRoles.h
//   nc-writer, nc-reader              see NetworkChangeRoles.h
//   cr-echo                           see CallbackReentryRoles.h
//   fd-limit                          see NetTestSupport.h
//   cs-filter-reader ...              see ClockStepRoles.h
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/netio/ShmemQueue.h"
#include "net/AppAckRoles.h"
#include "net/BuiltinTopicsNet.h"
#include "net/CallbackReentryRoles.h"
#include "net/ChurnRoles.h"
#include "net/ClockStepRoles.h"
#include "net/CoherentSetRoles.h"
#include "net/DiscoveryRoles.h"
#include "net/FloodRoles.h"
#include "net/FlowControlRoles.h"
#include "net/LargeSampleRoles.h"
#include "net/LateJoinerRoles.h"
#include "net/ListenerRoles.h"
#include "net/LossyLinkRoles.h"
#include "net/NetTestSupport.h"
#include "net/NetworkChangeRoles.h"
#include "net/RecursiveTypeRoles.h"
#include "net/RemoteDataRoles.h"
#include "net/RepairRoles.h"
#include "net/SampleStatusRoles.h"
#include "net/SecureRoles.h"
#include "net/SlowReaderRoles.h"
#include "net/StaticDiscoveryRoles.h"
#include "net/StoppedReaderRoles.h"
#include "net/TopicQueryRoles.h"
#include "net/TypeConsistencyRoles.h"
#include "net/TypeLookupNet.h"

namespace {

using namespace nettest;

// The bytes of datagram i: its number, then a pattern of its own.
std::vector<DDS_Octet> body(int i, std::size_t size) {
    std::vector<DDS_Octet> out(size);
    for (std::size_t k = 0; k < size; ++k) {
        out[k] = static_cast<DDS_Octet>((k * 31 + static_cast<std::size_t>(i)) & 0xff);
    }
    return out;
}

unsigned long checksum(const DDS_Octet *data, std::size_t size) {
    unsigned long sum = 0;
    for (std::size_t k = 0; k < size; ++k) {
        sum = sum * 131 + data[k];
    }
    return sum;
}

struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

void onDatagram(void *context, const DDS_Octet *data, DDS_Long length, const OVXNetioLocator *source,
                DDS_UnsignedLong port) {
    auto *received = static_cast<Received *>(context);
    const std::string header(reinterpret_cast<const char *>(data), length >= 8 ? 8 : static_cast<std::size_t>(length));
    char line[160];
    std::snprintf(line, sizeof(line), "GOT %s %d %lu %u %d", header.c_str(), static_cast<int>(length),
                  length > 8 ? checksum(data + 8, static_cast<std::size_t>(length - 8)) : 0UL,
                  static_cast<unsigned>(port), static_cast<int>(source->kind));
    std::lock_guard<std::mutex> lock(received->mutex);
    received->lines.emplace_back(line);
    received->changed.notify_all();
}

int receiveRole(Kind kind, const char *address, DDS_UnsignedLong port, std::size_t count) {
    OVXNetioTransportPlugin *plugin = nullptr;
    OVXNetioConfigurator *c = makeConfigurator(kind, &plugin);
    if (c == nullptr) {
        return 2;
    }
    const OVXNetioLocator locator = makeLocator(c, kind, address, port);
    OVXNetioEntryPort *entry = nullptr;
    Received received;
    const OVXNetioReceiveListener listener{onDatagram, &received, nullptr, nullptr};
    if (!OVXNetioConfigurator_reserveEntryPort(c, &entry, &locator, nullptr, nullptr) ||
        !OVXNetioConfigurator_setReceiveListener(c, &listener, nullptr)) {
        deleteConfigurator(c, plugin);
        return 3;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    {
        std::unique_lock<std::mutex> lock(received.mutex);
        received.changed.wait_for(lock, std::chrono::seconds(20), [&] { return received.lines.size() >= count; });
    }
    OVXNetioConfigurator_releaseEntryPort(c, entry, nullptr);
    const bool stopped = OVXNetioConfigurator_getReceiveThreadCount(c) == 0;
    deleteConfigurator(c, plugin);
    for (const std::string &line : received.lines) {
        std::printf("%s\n", line.c_str());
    }
    std::printf("%s\n", stopped ? "STOPPED" : "RUNNING");
    std::fflush(stdout);
    return received.lines.size() >= count ? 0 : 1;
}

int sendRole(Kind kind, const char *address, DDS_UnsignedLong port, int count, std::size_t size) {
    OVXNetioTransportPlugin *plugin = nullptr;
    OVXNetioConfigurator *c = makeConfigurator(kind, &plugin);
    if (c == nullptr) {
        return 2;
    }
    const OVXNetioLocator locator = makeLocator(c, kind, address, port);
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        char header[16];
        std::snprintf(header, sizeof(header), "msg-%04d", i % 10000);
        const std::vector<DDS_Octet> data = body(i, size);
        const OVXNetioBuffer pieces[2] = {{8, reinterpret_cast<const DDS_Octet *>(header)},
                                          {static_cast<DDS_UnsignedLong>(data.size()), data.data()}};
        // A full shared-memory queue refuses at once (EAGAIN), as a full
        // socket buffer drops: sent again while its reader catches up.
        bool ok = false;
        for (int tries = 0; !ok && tries < 5000; ++tries) {
            errno = 0;
            ok = OVXNetioConfigurator_send(c, &locator, pieces, 2, nullptr);
            if (!ok && errno != EAGAIN) {
                break;
            }
            if (!ok) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        sent += ok ? 1 : 0;
    }
    deleteConfigurator(c, plugin);
    std::printf("SENT %d\n", sent);
    std::fflush(stdout);
    return sent == count ? 0 : 1;
}

int holdQueueRole(DDS_UnsignedLong port, DDS_Long slots, DDS_Long size) {
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, slots, size);
    if (queue == nullptr) {
        return 2;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    // Until the test kills it; bounded all the same.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    OVXNetioShmemQueue_delete(queue);
    return 0;
}

// Sends a message from memory it cannot read, which a writer that has not
// mapped the ring yet is refused, then count messages of 60,000 octets (so
// that it maps the ring), then the unreadable message again: it faults in
// the middle of copying it into the ring, so dies holding the queue's
// writer mutex.
int dieSendingRole(DDS_UnsignedLong port, int count) {
    OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (peer == nullptr || page == MAP_FAILED) {
        return 2;
    }
    const OVXNetioBuffer unreadable{4096, static_cast<const DDS_Octet *>(page)};
    if (OVXNetioShmemPeer_send(peer, &unreadable, 1) || errno != EFAULT) {
        return 4;
    }
    const std::vector<DDS_Octet> data(60000, 0x5c);
    const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(data.size()), data.data()};
    for (int i = 0; i < count; ++i) {
        // The receiver makes room as it takes them.
        int tries = 0;
        while (!OVXNetioShmemPeer_send(peer, &piece, 1)) {
            if (errno != EAGAIN || ++tries > 5000) {
                return 5;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Ends at the fault, quietly: a sanitizer's report of it would be noise.
    signal(SIGSEGV, [](int) { _exit(9); });
    // A ring still full of the ones before refuses it before copying: a
    // slow receiver makes room soon.
    for (int tries = 0; tries < 5000; ++tries) {
        if (OVXNetioShmemPeer_send(peer, &unreadable, 1) || errno != EAGAIN) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 3;
}

int childMain(const std::string &role, int argc, char **argv) {
    auto arg = [&](int i) -> const char * { return i < argc ? argv[i] : ""; };
    if (role == "receive") {
        return receiveRole(kindFromName(arg(1)), arg(2), std::strtoul(arg(3), nullptr, 10),
                           std::strtoul(arg(4), nullptr, 10));
    }
    if (role == "send") {
        return sendRole(kindFromName(arg(1)), arg(2), std::strtoul(arg(3), nullptr, 10),
                        static_cast<int>(std::strtol(arg(4), nullptr, 10)), std::strtoul(arg(5), nullptr, 10));
    }
    if (role == "hold-queue") {
        return argc > 3 ? holdQueueRole(std::strtoul(arg(1), nullptr, 10), std::atoi(arg(2)), std::atoi(arg(3)))
                        : holdQueueRole(std::strtoul(arg(1), nullptr, 10), 8, 1024);
    }
    if (role == "die-sending") {
        return dieSendingRole(std::strtoul(arg(1), nullptr, 10), std::atoi(arg(2)));
    }
    // Each family of roles answers -1 for a role it does not know.
    for (auto family :
         {remoteDataRole,      discoveryRole,    flowControlRole,   staticDiscoveryRole, secureRole,
          builtinTopicsRole,   topicQueryRole,   participantRole,   recursiveTypeRole,   typeLookupRole,
          typeConsistencyRole, sampleStatusRole, slowReaderRole,    repairRole,          floodRole,
          largeSampleRole,     lateJoinerRole,   stoppedReaderRole, lossyLinkRole,       listenerRole,
          appAckRole,          coherentSetRole,  churnRole,         networkChangeRole,   callbackReentryRole,
          descriptorLimitRole, clockStepRole}) {
        if (const int result = family(role, argc, argv); result >= 0) {
            return result;
        }
    }
    return 100;
}

}  // namespace

// Exposed for the tests that check what the child printed.
unsigned long nettestChecksumOfDatagram(int i, std::size_t size) {
    const std::vector<DDS_Octet> data = body(i, size);
    return checksum(data.data(), data.size());
}

int main(int argc, char **argv) {
    if (const char *role = std::getenv("DDS_C_NET_CHILD")) {
        return childMain(role, argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
