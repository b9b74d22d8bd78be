// The plug-in manager's wire: participants heard from other processes join
// the same table as the domain bus's, are renewed by repeated
// announcements, lost on their lease or their dispose, and told back to
// the wire; a participant of this process is never taken from the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/disc/PluginManager.h"
#include "core/disc/RemoteParticipant.h"
#include "support/Fixture.h"
#include "tests/core/disc/RemoteParticipantWatch.h"
#include "tests/core/pres/CoreParticipantFixture.h"

namespace {

struct Events {
    Events() {
        watch.report = [this](const std::string &event, const DISCParticipantRecord *) { add(event); };
    }
    discwatch::Watch watch;
    TestSignal signal;
    std::vector<std::string> seen;  // guarded by signal.mutex()

    void add(const std::string &event) {
        {
            std::lock_guard<std::mutex> lock(signal.mutex());
            seen.push_back(event);
        }
        signal.raise();
    }
    bool waitFor(const std::string &event, std::chrono::seconds bound = std::chrono::seconds(20)) {
        return signal.waitUntil(
            [&] {
                for (const std::string &e : seen) {
                    if (e == event) {
                        return true;
                    }
                }
                return false;
            },
            bound);
    }
    int count(const std::string &event) {
        std::lock_guard<std::mutex> lock(signal.mutex());
        int n = 0;
        for (const std::string &e : seen) {
            n += e == event;
        }
        return n;
    }
};

std::string idOf(const MIGRtpsGuid &guid) { return std::to_string(guid.instanceId); }

class WireParticipantTest : public CoreParticipantTest {
protected:
    void TearDown() override {
        for (DISCPluginManager *m : managers_) {
            DISCPluginManager_setWire(m, nullptr, worker_);
            DISCPluginManager_shutdown(m, worker_);
        }
        CoreParticipantTest::TearDown();
        for (DISCPluginManager *m : managers_) {
            DISCPluginManager_delete(m, worker_);
        }
    }

    // An enabled participant of this process with its manager, whose
    // plug-in and builtin reader report to events.
    DISCPluginManager *participant(DDS_UnsignedLong instance, Events *events) {
        TestCoreParticipant &core = make(baseProperty(3), instance);
        DISCPluginManagerProperty mp = DISC_PLUGIN_MANAGER_PROPERTY_DEFAULT;
        mp.domainId = 3;
        DISCPluginManager *m = DISCPluginManager_new(core.participant, OVXEventActiveDatabase_getEvent(core.database),
                                                     core.tableEA, core.tableEA, &mp, worker_);
        EXPECT_NE(m, nullptr);
        managers_.push_back(m);
        discwatch::watch(m, &events->watch, worker_);
        EXPECT_TRUE(discwatch::registerReader(m, &events->watch, worker_));
        PRESLocatorQosPolicy unicast{};
        unicast.count = 1;
        unicast.locators[0].kind = 1;
        unicast.locators[0].port = 7411;
        const PRESTransportInfo info[] = {{1, 65507}};
        EXPECT_TRUE(PRESParticipant_enable(core.participant, nullptr, &unicast, &unicast, nullptr, 1, info, worker_));
        EXPECT_TRUE(PRESParticipant_postEnable(core.participant, worker_));
        return m;
    }

    static DISCPluginManagerWire wireTo(Events *events) {
        DISCPluginManagerWire w{};
        w.data = events;
        w.onLocalParticipant = [](void *data, const DISCParticipantRecord *r, REDAWorker *) {
            static_cast<Events *>(data)->add("announce " + idOf(r->key));
        };
        w.onRemoteParticipantLost = [](void *data, const MIGRtpsGuid *g, REDAWorker *) {
            static_cast<Events *>(data)->add("wire lost " + idOf(*g));
        };
        return w;
    }

    std::vector<DISCPluginManager *> managers_;
    // Members, so that they outlive the managers (shut down in TearDown)
    // that report to them.
    Events events_;
    Events other_;
    Events wire_;
};

// A participant of another process (another host id) with a lease.
DISCParticipantRecord remoteRecord(DISCParticipantParameter *parameter, DDS_UnsignedLong instance, int leaseMs) {
    *parameter = {};
    parameter->protocolVersion = MIG_RTPS_PROTOCOL_VERSION;
    parameter->vendorId = 0x0101;  // another vendor's
    parameter->leaseDuration = testMillis(leaseMs);
    parameter->domainId = 3;
    return {{0x0b000002u, 0x77u, instance, 0x000001c1u}, parameter, 0};
}

TEST_F(WireParticipantTest, AWireParticipantIsRenewedByItsAnnouncementsAndLostOnItsLeaseOrDispose) {
    Events &events = events_;
    Events &wire = wire_;
    DISCPluginManager *m = participant(1, &events);
    const DISCPluginManagerWire w = wireTo(&wire);
    DISCPluginManager_setWire(m, &w, worker_);
    // The wire hears the participant's announcement at once.
    EXPECT_TRUE(wire.waitFor("announce 1"));

    DISCParticipantParameter parameter;
    const DISCParticipantRecord fast = remoteRecord(&parameter, 40, 300);
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &fast, 7, worker_), DISC_WIRE_PARTICIPANT_NEW);
    ASSERT_TRUE(events.waitFor("+40"));
    // Repeated within its lease it stays, unchanged; with new content it
    // is changed.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &fast, 7, worker_), DISC_WIRE_PARTICIPANT_KNOWN);
    }
    // Leases run out in deadline order on the participant's one event
    // queue: once a short lease given now has run out, an expiry of the
    // refreshed one (due before, had the refreshes not counted) came first.
    DISCParticipantParameter quickParameter;
    const DISCParticipantRecord quick = remoteRecord(&quickParameter, 42, 50);
    EXPECT_TRUE(ddstest::absentBefore(
        [&] { EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &quick, 1, worker_), DISC_WIRE_PARTICIPANT_NEW); },
        [&] { return events.count("-42:1") == 1; }, [&] { return events.count("-40:1") == 0; }));
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &fast, 8, worker_), DISC_WIRE_PARTICIPANT_KNOWN);
    EXPECT_TRUE(events.waitFor("~40"));
    DISCParticipantRecordRef ref{};
    ASSERT_TRUE(DISCPluginManager_getRemoteParticipant(m, &fast.key, &ref));
    EXPECT_EQ(ref.record->parameter->vendorId, 0x0101);
    DISCParticipantRecordRef_release(&ref);
    // Then silent: lost when the lease runs out, and the wire is told.
    EXPECT_TRUE(events.waitFor("-40:1"));
    EXPECT_TRUE(wire.waitFor("wire lost 40"));

    // A dispose loses it at once.
    const DISCParticipantRecord slow = remoteRecord(&parameter, 41, 100000);
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &slow, 1, worker_), DISC_WIRE_PARTICIPANT_NEW);
    ASSERT_TRUE(events.waitFor("+41"));
    EXPECT_TRUE(DISCPluginManager_removeWireParticipant(m, &slow.key, worker_));
    EXPECT_TRUE(events.waitFor("-41:0"));
    EXPECT_FALSE(DISCPluginManager_removeWireParticipant(m, &slow.key, worker_));
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(m), 0);
}

// The wire keeps its state of a participant in the manager's record: one
// record from the announcement that files it until the manager loses it,
// and a new one when it comes back.
TEST_F(WireParticipantTest, TheWireSharesTheManagersRecordForAsLongAsTheManagerKeepsIt) {
    DISCPluginManager *m = participant(1, &events_);
    DISCParticipantParameter parameter;
    const DISCParticipantRecord remote = remoteRecord(&parameter, 60, 100000);
    std::shared_ptr<DISCRemoteParticipant> first;
    std::shared_ptr<DISCRemoteParticipant> again;
    ASSERT_EQ(DISCPluginManager_assertWireParticipant(m, &remote, 1, worker_, &first), DISC_WIRE_PARTICIPANT_NEW);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(OVXOsapiGuid_equals(first->guid, remote.key));
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &remote, 2, worker_, &again), DISC_WIRE_PARTICIPANT_KNOWN);
    EXPECT_EQ(again, first);
    EXPECT_FALSE(first->lost.load());

    ASSERT_TRUE(DISCPluginManager_removeWireParticipant(m, &remote.key, worker_));
    EXPECT_TRUE(first->lost.load());
    std::shared_ptr<DISCRemoteParticipant> back;
    ASSERT_EQ(DISCPluginManager_assertWireParticipant(m, &remote, 3, worker_, &back), DISC_WIRE_PARTICIPANT_NEW);
    EXPECT_NE(back, first);
    EXPECT_FALSE(back->lost.load());
    // Refused: nothing is filed.
    std::shared_ptr<DISCRemoteParticipant> refused;
    DISCParticipantRecord own = remote;
    own.key = guidOf(1);
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &own, 1, worker_, &refused), DISC_WIRE_PARTICIPANT_REFUSED);
    EXPECT_EQ(refused, nullptr);
}

// A repeat of the announcement a record holds renews its lease alone; one
// the record no longer holds (changed since, or lost) is refused, so that
// the wire files it in full.
TEST_F(WireParticipantTest, ARepeatRenewsOnlyTheAnnouncementTheRecordHolds) {
    Events &events = events_;
    DISCPluginManager *m = participant(1, &events);
    DISCParticipantParameter parameter;
    const DISCParticipantRecord remote = remoteRecord(&parameter, 43, 300);
    std::shared_ptr<DISCRemoteParticipant> filed;
    ASSERT_EQ(DISCPluginManager_assertWireParticipant(m, &remote, 7, worker_, &filed), DISC_WIRE_PARTICIPANT_NEW);
    ASSERT_TRUE(events.waitFor("+43"));
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(DISCPluginManager_renewWireParticipant(m, filed.get(), 7));
    }
    EXPECT_FALSE(DISCPluginManager_renewWireParticipant(m, filed.get(), 8));
    // As in the test above: a short lease given now runs out after any
    // expiry of the renewed one that the renewals did not put off.
    DISCParticipantParameter quickParameter;
    const DISCParticipantRecord quick = remoteRecord(&quickParameter, 44, 50);
    EXPECT_TRUE(ddstest::absentBefore(
        [&] { EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &quick, 1, worker_), DISC_WIRE_PARTICIPANT_NEW); },
        [&] { return events.count("-44:1") == 1; }, [&] { return events.count("-43:1") == 0; }));
    EXPECT_EQ(events.count("~43"), 0);

    EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &remote, 8, worker_), DISC_WIRE_PARTICIPANT_KNOWN);
    EXPECT_TRUE(events.waitFor("~43"));
    EXPECT_FALSE(DISCPluginManager_renewWireParticipant(m, filed.get(), 7));
    EXPECT_TRUE(DISCPluginManager_renewWireParticipant(m, filed.get(), 8));
    // Lost on its lease: no repeat brings the record back, a full
    // announcement files a new one.
    EXPECT_TRUE(events.waitFor("-43:1"));
    EXPECT_FALSE(DISCPluginManager_renewWireParticipant(m, filed.get(), 8));
    std::shared_ptr<DISCRemoteParticipant> back;
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(m, &remote, 8, worker_, &back), DISC_WIRE_PARTICIPANT_NEW);
    EXPECT_NE(back, filed);
    EXPECT_TRUE(events.signal.waitUntil([&] { return std::count(events.seen.begin(), events.seen.end(), "+43") == 2; },
                                        std::chrono::seconds(20)));
}

TEST_F(WireParticipantTest, ParticipantsOfThisProcessAndIgnoredOnesAreRefused) {
    Events &a = events_;
    DISCPluginManager *first = participant(1, &a);
    participant(2, &other_);
    ASSERT_TRUE(a.waitFor("+2"));  // over the bus
    // The bus's participant heard again from the wire: refused.
    DISCParticipantParameter parameter;
    DISCParticipantRecord ofThisProcess = remoteRecord(&parameter, 2, 100000);
    ofThisProcess.key = guidOf(2);
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(first, &ofThisProcess, 1, worker_),
              DISC_WIRE_PARTICIPANT_REFUSED);
    ofThisProcess.key = guidOf(1);  // its own
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(first, &ofThisProcess, 1, worker_),
              DISC_WIRE_PARTICIPANT_REFUSED);
    EXPECT_FALSE(DISCPluginManager_removeWireParticipant(first, &ofThisProcess.key, worker_));
    // An ignored participant of another process never comes in.
    const DISCParticipantRecord other = remoteRecord(&parameter, 50, 100000);
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(made_[0]->participant, &other.key, worker_));
    EXPECT_EQ(DISCPluginManager_assertWireParticipant(first, &other, 1, worker_), DISC_WIRE_PARTICIPANT_REFUSED);
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(first), 1);
}

}  // namespace
