// The receive thread of a shared-memory port: the listener is handed each
// message where it lies in the ring, and its slots stay out of the
// writers' reach until the listener returns.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

struct Delivery {
    OVXNetioConfigurator *configurator = nullptr;
    OVXNetioLocator locator{};
    std::vector<DDS_Octet> first = std::vector<DDS_Octet>(1000, 0xa1);
    std::vector<DDS_Octet> filler = std::vector<DDS_Octet>(100, 0xb2);
    std::atomic<int> datagrams{0};
    std::atomic<int> acceptedWhileDelivering{-1};
    std::atomic<bool> intact{false};
};

// On the first message, fills the ring from inside the listener and looks
// whether the message it was handed changed meanwhile.
void fillWhileDelivering(void *context, const DDS_Octet *data, DDS_Long length, const OVXNetioLocator *,
                         DDS_UnsignedLong) {
    auto *d = static_cast<Delivery *>(context);
    if (d->datagrams.fetch_add(1) > 0) {
        return;
    }
    const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(d->filler.size()), d->filler.data()};
    int accepted = 0;
    for (int i = 0; i < 1000 && OVXNetioConfigurator_send(d->configurator, &d->locator, &piece, 1, nullptr); ++i) {
        ++accepted;
    }
    // Intact first: the test reads it once the count is out.
    d->intact =
        length == static_cast<DDS_Long>(d->first.size()) && std::memcmp(data, d->first.data(), d->first.size()) == 0;
    d->acceptedWhileDelivering = accepted;
}

TEST(ShmemReceiveThread, AMessageStaysIntactUntilItsListenerReturns) {
    OVXNetioTransportPlugin *plugin = nullptr;
    OVXNetioConfigurator *configurator = makeConfigurator(Kind::SHMEM, &plugin);
    ASSERT_NE(configurator, nullptr);
    Delivery d;
    d.configurator = configurator;
    d.locator = makeLocator(configurator, Kind::SHMEM, nullptr, freePort());
    OVXNetioEntryPort *entry = nullptr;
    ASSERT_TRUE(OVXNetioConfigurator_reserveEntryPort(configurator, &entry, &d.locator, nullptr, nullptr));
    const OVXNetioReceiveListener listener{fillWhileDelivering, &d, nullptr, nullptr};
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator, &listener, nullptr));
    const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(d.first.size()), d.first.data()};
    ASSERT_TRUE(OVXNetioConfigurator_send(configurator, &d.locator, &piece, 1, nullptr));
    ASSERT_TRUE(ddstest::waitFor([&] { return d.acceptedWhileDelivering.load() >= 0; }));
    EXPECT_TRUE(d.intact.load());
    // Every slot of the default ring but the one being delivered.
    EXPECT_EQ(d.acceptedWhileDelivering.load(), 63);
    EXPECT_TRUE(ddstest::waitFor([&] { return d.datagrams.load() == 1 + d.acceptedWhileDelivering.load(); }));
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator, nullptr, nullptr));
    OVXNetioConfigurator_releaseEntryPort(configurator, entry, nullptr);
    deleteConfigurator(configurator, plugin);
}

}  // namespace
