// Participants of one process discover each other through the domain bus,
// exactly as from the wire, and lose each other on deletion and on lease
// expiry.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/disc/PluginManager.h"
#include "core/disc/SimpleDiscovery.h"
#include "core/pres/participant/InterParticipant.h"
#include "tests/core/disc/RemoteParticipantWatch.h"
#include "tests/core/pres/CoreParticipantFixture.h"

namespace {

using discwatch::keyText;

// What a manager's plug-in and builtin reader were told.
struct Recorder {
    // The callbacks capture this, so a Recorder must stay at its address once its watch is
    // installed. Each callback changes the lists under the mutex and leaves that scope before
    // raising the signal, so raise() runs without the lock.
    Recorder() {
        watch.report = [this](const std::string &event, const DISCParticipantRecord *record) {
            {
                std::lock_guard<std::mutex> lock(signal.mutex());
                // An event may come without a record; the values last remembered for that key then
                // stay as they were.
                if (record != nullptr) {
                    remember(record);
                }
                events.push_back(event);
            }
            signal.raise();
        };
        watch.sampled = [this](const std::string &sample) {
            {
                std::lock_guard<std::mutex> lock(signal.mutex());
                samples.push_back(sample);
            }
            signal.raise();
        };
    }
    TestSignal signal;
    discwatch::Watch watch;
    // Guarded by signal.mutex().
    std::vector<std::string> events;  // "+N", "~N", "-N:reason"
    std::map<std::string, std::string> userData;
    std::map<std::string, std::string> names;
    std::map<std::string, DISCParticipantRecord> records;  // pointers not kept
    std::map<std::string, std::string> tags;
    std::map<std::string, std::vector<std::string>> properties;
    std::map<std::string, std::string> partitions;
    std::vector<std::string> samples;  // builtin reader: "+N" stored, "-N" disposed

    // Runs with signal.mutex() held by the report callback. It copies the text out into strings,
    // so tests can compare the values after the callback has returned.
    void remember(const DISCParticipantRecord *r) {
        const std::string k = keyText(r->key);
        const DISCParticipantParameter &p = *r->parameter;
        userData[k] =
            std::string(reinterpret_cast<const char *>(p.userData.buffer), static_cast<std::size_t>(p.userData.length));
        // A missing name is stored as "(null)", which keeps it distinct from an empty one. The
        // domain tag below is treated alike.
        names[k] = p.entityName.name != nullptr ? p.entityName.name : "(null)";
        tags[k] = p.domainTag != nullptr ? p.domainTag : "(null)";
        partitions[k] = std::string(p.partition.buffer, static_cast<std::size_t>(p.partition.length));
        std::vector<std::string> props;
        for (DDS_Long i = 0; i < p.properties.length; ++i) {
            props.push_back(std::string(p.properties.elements[i].name) + "=" + p.properties.elements[i].value);
        }
        properties[k] = props;
        records[k] = *r;
    }
    // Takes the mutex itself, so it must not be called while the caller holds signal.mutex().
    int countOf(const std::string &event) {
        std::lock_guard<std::mutex> lock(signal.mutex());
        int n = 0;
        for (const auto &e : events) {
            n += e == event;
        }
        return n;
    }
    // Searches the whole history, so an event that arrived before the call satisfies it at once.
    // To wait for a second occurrence of the same event, a test has to count instead.
    bool waitEvent(const std::string &event, std::chrono::seconds bound = std::chrono::seconds(20)) {
        return signal.waitUntil(
            [&] {
                for (const auto &e : events) {
                    if (e == event) {
                        return true;
                    }
                }
                return false;
            },
            bound);
    }
};

// One participant with its discovery objects. The fixture's TearDown deletes the manager and both
// plug-ins, while core refers to an object obtained from make().
struct DiscParticipant {
    TestCoreParticipant *core = nullptr;
    DISCPluginManager *manager = nullptr;
    DISCSimpleParticipantDiscoveryPlugin *spdp = nullptr;
    DISCSimpleEndpointDiscoveryPlugin *sedp = nullptr;
    Recorder recorder;
    // Lets a test shut discovery down itself without TearDown doing it a second time.
    bool shutDown = false;
};

// Event-database threads of this process (named "rDtb" and the id).
int eventThreadCount() {
    int n = 0;
    // Linux lists each thread of the process as a directory here, with the thread's name in its
    // comm file.
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            // A thread can end between the directory read and this open; it is then simply not
            // counted.
            if (FILE *f = std::fopen(path.c_str(), "r")) {
                char name[32] = {};
                // Adds 1 only if a name was read and its first four characters match, so the id
                // that follows does not matter.
                n += std::fgets(name, sizeof name, f) != nullptr && std::strncmp(name, "rDtb", 4) == 0;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return n;
}

class DomainBusTest : public CoreParticipantTest {
protected:
    void TearDown() override {
        // Discovery of all participants is shut down first, while the participants can still be
        // used, and the plug-ins and managers are deleted only after the base class has torn down
        // its part.
        for (auto &p : parts_) {
            shutdownDiscovery(*p);
        }
        CoreParticipantTest::TearDown();
        for (auto &p : parts_) {
            DISCSimpleParticipantDiscoveryPlugin_delete(p->spdp, nullptr);
            DISCSimpleEndpointDiscoveryPlugin_delete(p->sedp, nullptr);
            DISCPluginManager_delete(p->manager, nullptr);
        }
    }

    // A participant with its discovery, not yet enabled.
    DiscParticipant &participant(DDS_UnsignedLong instance, DDS_Long domain, const char *name,
                                 OVXNtpTime lease = {100, 0}, OVXNtpTime period = {0, 0x28f5c28} /* 10 ms */,
                                 const char *tag = nullptr, PRESParticipantProperty *property = nullptr) {
        // Held by pointer so that the returned reference, and the recorder address given to the
        // manager, stay valid when the vector grows.
        parts_.push_back(std::make_unique<DiscParticipant>());
        DiscParticipant &d = *parts_.back();
        // Works on a copy: domain, name, lease and tag come from the arguments even when a
        // property is passed, while its other fields, such as user data and partition, are kept.
        PRESParticipantProperty p = property != nullptr ? *property : baseProperty(domain);
        p.domainId = domain;
        p.entityName.name = const_cast<char *>(name);
        p.participantLivelinessLeaseDuration = lease;
        p.domainTag = tag;
        d.core = &make(p, instance);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_NE(d.core->participant, nullptr);
        DISCPluginManagerProperty mp = DISC_PLUGIN_MANAGER_PROPERTY_DEFAULT;
        mp.domainId = domain;
        // The manager gets the same domain and tag as the participant's own property, so both
        // describe one domain.
        mp.domainTag = tag;
        // Created before the two plug-ins, since both take the manager as an argument.
        d.manager = DISCPluginManager_new(d.core->participant, OVXEventActiveDatabase_getEvent(d.core->database),
                                          d.core->tableEA, d.core->tableEA, &mp, worker_);
        EXPECT_NE(d.manager, nullptr);
        DISCSimpleParticipantDiscoveryPluginProperty sp{};
        DISCSimpleParticipantDiscoveryPluginProperty_initialize(&sp);
        // The default fraction 0x28f5c28 is 42949672 parts of 2^32, about 0.01 s, so tests see
        // repeated announcements quickly.
        sp.base.announcementPeriod = period;
        d.spdp = DISCSimpleParticipantDiscoveryPlugin_new(nullptr, d.core->participant, d.manager, 0, 0,
                                                          d.core->tableEA, d.core->tableEA, &sp, worker_);
        EXPECT_NE(d.spdp, nullptr);
        d.sedp = DISCSimpleEndpointDiscoveryPlugin_new(d.core->participant, d.core->tableEA, d.core->tableEA,
                                                       &DISC_SIMPLE_ENDPOINT_DISCOVERY_PLUGIN_PROPERTY_DEFAULT,
                                                       d.manager, worker_);
        EXPECT_NE(d.sedp, nullptr);
        // Installed before the participant is enabled, so the recorder also gets the first events.
        discwatch::watch(d.manager, &d.recorder.watch, worker_);
        return d;
    }

    void enable(DiscParticipant &d) {
        // One locator serves for both unicast arguments. The first test reads back one default
        // unicast locator and no metatraffic multicast locator.
        PRESLocatorQosPolicy unicast{};
        unicast.count = 1;
        unicast.locators[0].kind = 1;
        unicast.locators[0].port = 7411;
        const PRESTransportInfo info[] = {{1, 65507}};
        // Endpoint discovery is enabled before the participant, and postEnable comes last. Since
        // these are ASSERTs, a failing step leaves the remaining ones undone.
        ASSERT_TRUE(DISCSimpleEndpointDiscoveryPlugin_enable(d.sedp, worker_));
        ASSERT_TRUE(
            PRESParticipant_enable(d.core->participant, nullptr, &unicast, &unicast, nullptr, 1, info, worker_));
        ASSERT_TRUE(PRESParticipant_postEnable(d.core->participant, worker_));
    }

    // What the library does when a participant is disabled or destroyed.
    void shutdownDiscovery(DiscParticipant &d) {
        if (d.shutDown) {
            return;
        }
        // Set before the work starts, so a later call returns at once even if one of the
        // expectations below fails.
        d.shutDown = true;
        // The participant may already be gone when a test destroyed it directly; the plug-ins and
        // the manager are still shut down.
        if (d.core != nullptr && d.core->participant != nullptr) {
            PRESParticipant_preShutdown(d.core->participant, worker_);
        }
        if (d.spdp != nullptr) {
            EXPECT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_shutdown(d.spdp->base, worker_, 1));
        }
        DISCSimpleEndpointDiscoveryPlugin_shutdown(d.sedp, worker_);
        if (d.manager != nullptr) {
            // The manager goes last, after both plug-ins that were created on it.
            EXPECT_TRUE(DISCPluginManager_shutdown(d.manager, worker_));
        }
    }

    std::vector<std::unique_ptr<DiscParticipant>> parts_;
};

// Follows one remote participant through its whole life as b sees it: found, looked up, changed
// and lost. The user data, properties, partition and service kind set on a must come out of b's
// record.
TEST_F(DomainBusTest, TwoParticipantsOfADomainDiscoverEachOtherWithTheAnnouncedRecord) {
    PRESParticipantProperty property = baseProperty(3);
    DDS_Octet userData[] = {'h', 'i'};
    property.userData = {2, 2, userData};
    // The last field decides whether a property is announced: "shown" has 1 and must arrive,
    // "hidden" has 0 and must not.
    PRESProperty props[] = {{const_cast<char *>("shown"), const_cast<char *>("yes"), 1},
                            {const_cast<char *>("hidden"), const_cast<char *>("no"), 0}};
    property.properties = {2, 2, props, nullptr, 0};
    char partition[] = "a,b*";
    property.partition = partition;
    property.serviceKind = 4;
    DiscParticipant &a = participant(1, 3, "alpha", {100, 0}, {0, 0x28f5c28}, "blue", &property);
    DiscParticipant &b = participant(2, 3, "beta", {100, 0}, {0, 0x28f5c28}, "blue");
    Recorder &heardByB = b.recorder;
    ASSERT_TRUE(discwatch::registerReader(b.manager, &heardByB.watch, worker_));
    // A second registration while the first still stands is refused.
    EXPECT_FALSE(discwatch::registerReader(b.manager, &heardByB.watch, worker_));

    enable(a);
    // Not enabled: b hears nothing yet.
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(b.manager), 0);
    enable(b);
    // Discovery runs on other threads, so both directions are awaited before anything recorded is
    // read.
    ASSERT_TRUE(a.recorder.waitEvent("+2"));
    ASSERT_TRUE(heardByB.waitEvent("+1"));

    {
        // Further callbacks may arrive while the values are compared. The block also ends the lock
        // before countOf takes the same mutex further down.
        std::lock_guard<std::mutex> lock(heardByB.signal.mutex());
        EXPECT_EQ(heardByB.userData["1"], "hi");
        EXPECT_EQ(heardByB.names["1"], "alpha");
        EXPECT_EQ(heardByB.tags["1"], "blue");
        EXPECT_EQ(heardByB.partitions["1"], "a,b*");
        // Only propagated properties travel.
        EXPECT_EQ(heardByB.properties["1"], std::vector<std::string>{"shown=yes"});
        EXPECT_EQ(heardByB.samples.front(), "+1:alpha");
    }
    DISCParticipantRecordRef ref{};
    const MIGRtpsGuid aGuid = guidOf(1);
    // The lookup fills a reference that holds the record, so p below may be used only until the
    // release, which sets hold back to null.
    ASSERT_TRUE(DISCPluginManager_getRemoteParticipant(b.manager, &aGuid, &ref));
    const DISCParticipantParameter &p = *ref.record->parameter;
    EXPECT_EQ(ref.record->key.instanceId, 1u);
    // This is the RTPS entity id of a participant.
    EXPECT_EQ(ref.record->key.objectId, 0x000001c1u);
    EXPECT_EQ(p.protocolVersion, MIG_RTPS_PROTOCOL_VERSION);
    EXPECT_EQ(p.vendorId, MIG_RTPS_VENDOR_ID);
    EXPECT_EQ(p.productVersion.major, 7);
    EXPECT_EQ(p.productVersion.minor, 6);
    EXPECT_EQ(p.leaseDuration.sec, 100);
    EXPECT_EQ(p.domainId, 3);
    EXPECT_EQ(p.serviceKind, 4);
    EXPECT_NE(p.builtinEndpointMask & DISC_BUILTIN_ENDPOINT_PARTICIPANT_ANNOUNCER, 0u);
    EXPECT_NE(p.builtinEndpointMask & DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR, 0u);
    ASSERT_EQ(p.transportInfo.length, 1);
    EXPECT_EQ(p.transportInfo.buffer[0].messageSizeMax, 65507);
    EXPECT_EQ(p.defaultUnicastLocators.count, 1);
    EXPECT_EQ(p.metatrafficMulticastLocators.count, 0);
    DISCParticipantRecordRef_release(&ref);
    EXPECT_EQ(ref.hold, nullptr);

    // There is room for four, so a count of 1 shows that b lists a and not itself.
    MIGRtpsGuid listed[4];
    DDS_Long count = 0;
    ASSERT_TRUE(DISCPluginManager_getRemoteParticipantGuids(b.manager, listed, 4, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(listed[0].instanceId, 1u);
    EXPECT_TRUE(DISCPluginManager_resumeEndpointDiscovery(b.manager, &aGuid, worker_));

    // A change of what a announces reaches b as a change, once.
    DDS_Octet changed[] = {'y', 'o'};
    PRESParticipantProperty update = property;
    update.userData = {2, 2, changed};
    // The name has to be set again: participant() wrote it only into its own copy, not into the
    // property this update is built from.
    update.entityName.name = const_cast<char *>("alpha");
    ASSERT_TRUE(PRESParticipant_setProperty(a.core->participant, &update, nullptr, worker_));
    ASSERT_TRUE(heardByB.waitEvent("~1"));
    {
        std::lock_guard<std::mutex> lock(heardByB.signal.mutex());
        EXPECT_EQ(heardByB.userData["1"], "yo");
    }
    // The update was told as "~1", so the number of "+1" events must not have grown.
    EXPECT_EQ(heardByB.countOf("+1"), 1);

    // Deleting a: b loses it, its builtin instance is disposed.
    shutdownDiscovery(a);
    // The number after the colon is the reason: 0 here for a participant that leaves by shutdown,
    // 1 in the lease test and 2 in the ignore test.
    ASSERT_TRUE(heardByB.waitEvent("-1:0"));
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(b.manager), 0);
    {
        std::lock_guard<std::mutex> lock(heardByB.signal.mutex());
        EXPECT_EQ(heardByB.samples.back(), "-1");
    }
    // With a lost, its GUID no longer resolves, though the same lookup succeeded above.
    EXPECT_FALSE(DISCPluginManager_getRemoteParticipant(b.manager, &aGuid, &ref));
}

// Only a and d share both domain 0 and the absence of a tag. b differs by its domain and c by its
// tag, so the expected counts are 1, 0, 0 and 1.
TEST_F(DomainBusTest, OtherDomainsAndTagsAreNotHeard) {
    DiscParticipant &a = participant(1, 0, "a");
    DiscParticipant &b = participant(2, 1, "b");
    DiscParticipant &c = participant(3, 0, "c", {100, 0}, {0, 0x28f5c28}, "tagged");
    DiscParticipant &d = participant(4, 0, "d");
    enable(a);
    enable(b);
    enable(c);
    enable(d);
    // d is the last to join domain 0 without a tag: by then a is known.
    ASSERT_TRUE(a.recorder.waitEvent("+4"));
    ASSERT_TRUE(d.recorder.waitEvent("+1"));
    // b and c were enabled before d, so by now their announcements had a chance to be heard
    // wrongly.
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(a.manager), 1);
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(b.manager), 0);
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(c.manager), 0);
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(d.manager), 1);

    // A builtin reader registered late first receives what is known.
    ASSERT_TRUE(discwatch::registerReader(a.manager, &a.recorder.watch, worker_));
    {
        std::lock_guard<std::mutex> lock(a.recorder.signal.mutex());
        // Read without waiting: the known participants have to be delivered before registerReader
        // returns. The whole list is compared, so an extra sample for b or c would fail too.
        EXPECT_EQ(a.recorder.samples, std::vector<std::string>{"+4:d"});
    }
    EXPECT_TRUE(DISCPluginManager_unregisterBuiltinTopic(a.manager, DISC_BUILTIN_TOPIC_PARTICIPANT, worker_));
}

// Uses the watcher's view to compare a participant that falls silent with one that keeps
// announcing. quiet has an 80 ms lease and no periodic announcement; chatty announces about 40
// times within each 400 ms lease.
TEST_F(DomainBusTest, ALeaseThatRunsOutLosesTheParticipantAndAnnouncementsKeepItAlive) {
    const OVXNtpTime never = OVX_NTP_TIME_INFINITE;
    DiscParticipant &watcher = participant(1, 5, "watcher");
    // Announces once, at enable, with a short lease.
    DiscParticipant &quiet = participant(2, 5, "quiet", testMillis(80), never);
    // Announces every 10 ms with a lease well above it.
    DiscParticipant &chatty = participant(3, 5, "chatty", testMillis(400));
    enable(watcher);
    enable(quiet);
    enable(chatty);
    ASSERT_TRUE(watcher.recorder.waitEvent("+2"));
    ASSERT_TRUE(watcher.recorder.waitEvent("+3"));
    // Nothing renews quiet's lease after its announcement at enable, so it expires, which is
    // reason 1.
    ASSERT_TRUE(watcher.recorder.waitEvent("-2:1"));
    EXPECT_EQ(watcher.recorder.countOf("-3:1"), 0);
    // Several of chatty's leases pass without a loss.
    EXPECT_FALSE(watcher.recorder.waitEvent("-3:1", std::chrono::seconds(2)));
    // The two seconds just waited cover five of chatty's 400 ms leases. The one participant left
    // is chatty, since quiet has expired.
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(watcher.manager), 1);

    // Liveliness asserted by quiet brings it back.
    PRESInterParticipant *channel = PRESInterParticipant_new(quiet.core->participant, nullptr, nullptr, nullptr,
                                                             &PRES_INTER_PARTICIPANT_PROPERTY_DEFAULT, worker_);
    ASSERT_NE(channel, nullptr);
    // The channel is enabled before liveliness is asserted through quiet's participant.
    ASSERT_TRUE(PRESInterParticipant_enable(channel, worker_));
    ASSERT_TRUE(PRESParticipant_assertLiveliness(quiet.core->participant, worker_));
    // waitEvent would return at once on the first "+2", so this waits for a second one. The loop
    // reads the events directly because countOf would lock the signal's mutex itself.
    ASSERT_TRUE(watcher.recorder.signal.waitUntil([&] {
        int n = 0;
        for (const auto &e : watcher.recorder.events) {
            n += e == "+2";
        }
        return n == 2;
    }));
    // Shut down and deleted here because the fixture does not know of this channel, which was
    // created on quiet's participant.
    PRESInterParticipant_shutdown(channel, worker_);
    PRESInterParticipant_delete(channel, worker_);
}

// Ignoring works in one direction: a loses b at once and stays deaf to its announcements, while b
// keeps a. The loss carries reason 2.
TEST_F(DomainBusTest, AnIgnoredParticipantIsDroppedAndNotAddedAgain) {
    DiscParticipant &a = participant(1, 6, "a");
    DiscParticipant &b = participant(2, 6, "b");
    // Its reader would tell a change of b.
    ASSERT_TRUE(discwatch::registerReader(a.manager, &a.recorder.watch, worker_));
    enable(a);
    enable(b);
    ASSERT_TRUE(a.recorder.waitEvent("+2"));
    const MIGRtpsGuid bGuid = guidOf(2);
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(a.core->participant, &bGuid, worker_));
    ASSERT_TRUE(a.recorder.waitEvent("-2:2"));
    // b keeps announcing (every 10 ms) and changes: a does not hear it.
    PRESParticipantProperty update = baseProperty(6);
    // A changed name would show up as "~2" if a still listened to b.
    update.entityName.name = const_cast<char *>("b2");
    ASSERT_TRUE(PRESParticipant_setProperty(b.core->participant, &update, nullptr, worker_));
    const MIGRtpsGuid aGuid = guidOf(1);
    // b still hears a: only a ignores.
    EXPECT_TRUE(DISCPluginManager_resumeEndpointDiscovery(b.manager, &aGuid, worker_));
    // The wait is bounded to one second, long enough for about 100 of b's announcements, and is
    // expected to run out.
    EXPECT_FALSE(a.recorder.waitEvent("~2", std::chrono::seconds(1)));
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(a.manager), 0);
    // The count is still 1, so the later announcements did not bring b back as a new participant.
    EXPECT_EQ(a.recorder.countOf("+2"), 1);
}

// Destroys a participant without shutting its discovery down first; the other side must still be
// told, and no event thread may remain at the end.
TEST_F(DomainBusTest, DeletingTheParticipantUnannouncesItAndLeavesNoThreadBehind) {
    // Taken before any participant exists, as the baseline for the comparison at the end.
    const int before = eventThreadCount();
    {
        DiscParticipant &a = participant(1, 7, "a");
        DiscParticipant &b = participant(2, 7, "b");
        enable(a);
        enable(b);
        ASSERT_TRUE(b.recorder.waitEvent("+1"));
        EXPECT_GT(eventThreadCount(), before);
        // The participant goes without an explicit discovery shutdown.
        destroy(*a.core);
        // Reason 0, the same as after an explicit shutdown, and not the reason for an expired
        // lease.
        ASSERT_TRUE(b.recorder.waitEvent("-1:0"));
    }
    // The cleanup is done here and not left to TearDown, because the threads have to be counted
    // after it and within the test. The shutDown flags keep TearDown from repeating the discovery
    // part.
    for (auto &p : parts_) {
        shutdownDiscovery(*p);
    }
    // Participants are destroyed in the reverse order of their creation.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        destroy(**it);
    }
    EXPECT_EQ(eventThreadCount(), before);
}

// Needs no enabled participant: it works directly on the destination list, the DNS tracker period
// and the base plug-in that both discovery plug-ins share.
TEST_F(DomainBusTest, PeersAreKeptOnTheParticipantPluginAndSpdp2SharesItsBase) {
    DiscParticipant &a = participant(1, 8, "a");
    DISCSimpleParticipantDiscoveryBasePlugin *base = a.spdp->base;
    OVXNetioLocator peers[2] = {};
    peers[0].kind = 1;
    peers[0].address[15] = 1;
    peers[0].port = 7410;
    // The two peers differ only in their port and must still count as two destinations.
    peers[1] = peers[0];
    peers[1].port = 7412;
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_assertInitialDestinations(base, peers, 2, worker_));
    // Asserting a known peer again succeeds without adding it, so the count stays at 2.
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_assertInitialDestinations(base, peers, 1, worker_));
    EXPECT_EQ(DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementChannelDestinationCount(base, worker_), 2);
    OVXNetioLocator broadcast{};
    broadcast.kind = 1;
    broadcast.address[12] = 239;
    broadcast.address[13] = 255;
    broadcast.address[15] = 1;
    broadcast.port = 7400;
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_assertDomainBroadcastDestination(base, &broadcast, worker_));
    // Two peers and the broadcast destination share one count. Removing peers[0] below leaves two:
    // peers[1] and the broadcast.
    EXPECT_EQ(DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementChannelDestinationCount(base, worker_), 3);
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_removeDestinations(base, &peers[0], 1, worker_));
    EXPECT_FALSE(DISCSimpleParticipantDiscoveryBasePlugin_hasDestination(base, &peers[0]));
    EXPECT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_hasDestination(base, &peers[1]));

    OVXNtpTime period{};
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_getDnsTrackerPeriod(base, &period, worker_));
    // Until a period is set, the getter returns the largest number of seconds.
    EXPECT_EQ(period.sec, OVX_NTP_TIME_SEC_MAX);
    const OVXNtpTime tenSeconds = {10, 0};
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_setDnsTrackerPeriod(base, &tenSeconds, worker_));
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryBasePlugin_getDnsTrackerPeriod(base, &period, worker_));
    EXPECT_EQ(period.sec, 10);

    DISCSimpleParticipantDiscoveryPlugin2Property p2{};
    DISCSimpleParticipantDiscoveryPlugin2Property_initialize(&p2);
    // The second number is the pool's maximum, read back as 9 through getProperty further down.
    p2.participantConfigurationWriter.pool = {3, 9, 1};
    DISCSimpleParticipantDiscoveryPlugin2 *spdp2 = DISCSimpleParticipantDiscoveryPlugin2_new(
        base, a.core->participant, a.manager, 0, 0, a.core->tableEA, a.core->tableEA, &p2, worker_);
    ASSERT_NE(spdp2, nullptr);
    // The second plug-in takes over the base it was given instead of making its own.
    EXPECT_EQ(spdp2->base, base);
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin2_assertRTPSPeer(spdp2, peers, 2, worker_));
    EXPECT_EQ(DISCSimpleParticipantDiscoveryPlugin2_getRTPSPeerCount(spdp2), 2);
    DISCSimpleParticipantDiscoveryPlugin2Property back{};
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin2_getProperty(spdp2, &back));
    EXPECT_EQ(back.participantConfigurationWriter.pool.max, 9);
    // The base lives while either plug-in does.
    ASSERT_TRUE(DISCSimpleParticipantDiscoveryPlugin2_delete(spdp2, worker_));
    // The base still answers after spdp2 is deleted because a.spdp uses it too. The 2 matches the
    // destinations left after the removal above.
    EXPECT_EQ(DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementChannelDestinationCount(base, worker_), 2);
}

}  // namespace
