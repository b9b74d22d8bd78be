// Creating an endpoint never waits for endpoint discovery: while the
// participant's discovery is stuck inside a send to a peer (a transport that
// holds every endpoint-discovery datagram until the test lets it go),
// creating a writer returns at once, and its announcement goes out once the
// transport moves again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "core/netio/TransportPlugin.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_transport.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

constexpr DDS_DomainId_t kDomain = 41;

// A UDPv4 transport that, while closed, holds every datagram carrying an
// endpoint-discovery entity (the builtin publication and subscription
// writers and readers) until it is opened.
class Gate {
public:
    static Gate &instance() {
        static Gate gate;
        return gate;
    }

    OVXNetioTransportPlugin *wrap(OVXNetioTransportPlugin *plugin) {
        realSend_ = plugin->send;
        plugin->send = &Gate::send;
        return plugin;
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        held_ = 0;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = false;
        }
        changed_.notify_all();
    }
    // Whether a sender came to wait at the closed gate within timeout.
    bool awaitHeld(std::chrono::seconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return held_ > 0; });
    }

private:
    static bool discoveryTraffic(const std::vector<std::uint8_t> &d) {
        static const std::uint8_t ids[][4] = {{0, 0, 3, 0xc2}, {0, 0, 3, 0xc7}, {0, 0, 4, 0xc2}, {0, 0, 4, 0xc7}};
        return std::any_of(std::begin(ids), std::end(ids), [&](const std::uint8_t(&id)[4]) {
            return std::search(d.begin(), d.end(), std::begin(id), std::end(id)) != d.end();
        });
    }

    static bool send(OVXNetioTransportPlugin *self, const OVXNetioLocator *destination, const OVXNetioBuffer *buffers,
                     DDS_Long count, REDAWorker *worker) {
        Gate &g = instance();
        std::vector<std::uint8_t> datagram;
        for (DDS_Long i = 0; i < count; ++i) {
            datagram.insert(datagram.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
        }
        if (discoveryTraffic(datagram)) {
            std::unique_lock<std::mutex> lock(g.mutex_);
            if (g.closed_) {
                ++g.held_;
                g.changed_.notify_all();
                // Bounded: a test that fails never leaves a sender behind.
                g.changed_.wait_for(lock, std::chrono::seconds(30), [&g] { return !g.closed_; });
            }
        }
        return g.realSend_(self, destination, buffers, count, worker);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int held_ = 0;
    decltype(OVXNetioTransportPlugin::send) realSend_ = nullptr;
};

// A participant that finds its peers over UDPv4 at 127.0.0.1 alone, over
// the gate's transport in place of the builtin one.
DDS_DomainParticipant *gatedParticipant() {
    DDS_DomainParticipant *p = nullptr;
    {
        ddstest::FactoryAutoenableOff off;
        p = openParticipant(kDomain, [](DDS_DomainParticipantQos &qos) {
            qos.wire_protocol.participant_id = 0;
            const bool peers = discoverOnlyOver(&qos, Kind::UDPV4);
            qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_MASK_NONE;
            return peers;
        });
    }
    if (p == nullptr) {
        return nullptr;
    }
    DDS_StringSeq aliases;
    DDS_StringSeq_initialize(&aliases);
    const bool named = setStringList(&aliases, "builtin.udpv4");
    const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH] = {};
    const KLUV_Transport_Handle handle =
        named ? KLUV_Transport_Support_register_transport(
                    p, Gate::instance().wrap(KLUV_Transport_UDPv4_create(nullptr, nullptr)), &aliases, address)
              : KLUV_TRANSPORT_HANDLE_NIL;
    DDS_StringSeq_finalize(&aliases);
    if (KLUV_Transport_Handle_is_nil(&handle) ||
        DDS_Entity_enable(DDS_DomainParticipant_as_entity(p)) != DDS_RETCODE_OK) {
        closeParticipant(p);
        return nullptr;
    }
    return p;
}

// A reader of another process (the discovery tests' peer) discovers the
// gated participant; the gated participant's answers to it are held at the
// gate while it creates a writer of the reader's topic.
TEST(CreateBesideDiscovery, CreatingAWriterDoesNotWaitForADiscoverySendUnderWay) {
    DDS_DomainParticipant *gated = gatedParticipant();
    ASSERT_NE(gated, nullptr);
    DDS_Topic *topic = keyedStringTopic(gated, "DiscoveredFruit");
    ASSERT_NE(topic, nullptr);

    Gate &gate = Gate::instance();
    gate.close();
    Child reader = spawnChild("disc-reader", {std::to_string(kDomain), "unicast", "0", "0", "0"});
    if (!gate.awaitHeld(std::chrono::seconds(20))) {
        gate.open();
        closeParticipant(gated);
        FAIL() << "discovery never sent through the gate";
    }

    auto creation = std::async(std::launch::async, [&] {
        return DDS_DomainParticipant_create_datawriter(gated, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                       DDS_STATUS_MASK_NONE);
    });
    // Generous: the call does no waiting of its own, while discovery stays
    // held until the gate opens.
    const bool returned = creation.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    gate.open();
    EXPECT_TRUE(returned) << "creating a writer waited for a discovery send";
    DDS_DataWriter *writer = creation.get();
    EXPECT_NE(writer, nullptr);

    // Its announcement, made while discovery was held, goes out after.
    EXPECT_EQ(lineStarting(reader, "MATCHED", 30000), "MATCHED") << "the reader never matched the writer";
    closeParticipant(gated);
}

}  // namespace
