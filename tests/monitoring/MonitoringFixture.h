// What the monitoring tests share: the two test monitoring libraries,
// loaded by path, and a factory whose participants they clean up.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/pres/service/PsRemote.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_monitoring.h"
#include "support/HeadAccess.h"
#include "tests/monitoring/lib/CollectingMonitoringLibrary.h"
#include "tests/monitoring/lib/RecordingMonitoringLibrary.h"

namespace monitoringtest {

// Announces a reader of topic (type "Text") of another process, reached on
// the loopback ports given.
inline bool assertRemoteReader(DDS_DomainParticipant *participant, const char *topic,
                               const std::vector<unsigned> &ports, std::uint32_t objectId = 0x107) {
    // The largest values the two fields are given here stand for no limit, so the announced reader
    // has no deadline to miss and no lease that runs out during a test.
    const OVXNtpTime infinite{0x7fffffff, 0xffffffffu};
    PRESPsRemoteEndpointRecord record;
    record.isWriter = false;
    // Just the object id varies between calls. Two calls with the same id name the same endpoint,
    // so a test that wants a second remote reader has to pass another id.
    record.guid = {0x0a0b0c0d, 0x01020304, 0x05060708, objectId};
    record.topicName = topic;
    record.typeName = "Text";
    record.deadline = infinite;
    record.liveliness.lease_duration = infinite;
    record.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    std::vector<OVXNetioLocator> locators;
    // Each port becomes one locator of the same reader. An empty list announces the reader with a
    // locator count of 0.
    for (unsigned p : ports) {
        OVXNetioLocator l{};
        l.kind = 1;  // UDPv4
        l.port = p;
        // The address field is 16 bytes long with the IPv4 address in its last four: bytes 12 to
        // 15 become 127, 0, 0, 1, the two zeros coming from the value initialisation above.
        l.address[12] = 127;
        l.address[15] = 1;
        locators.push_back(l);
    }
    std::uint32_t reason = 0;
    return PRESPsService_assertRemoteEndpoint(ddstest::headOf(participant)->ps_service, &reason, &record,
                                              locators.data(), static_cast<DDS_Long>(locators.size()), nullptr);
}

// A test library's functions, found in the loaded object.
class TestLibrary {
public:
    // RTLD_NOW resolves the undefined symbols during the load, so a library with a missing
    // dependency gives a null handle here instead of failing at a later call.
    explicit TestLibrary(const char *path) : handle_(dlopen(path, RTLD_NOW)) {}
    ~TestLibrary() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    // A copy would hold the same handle and close it a second time.
    TestLibrary(const TestLibrary &) = delete;
    TestLibrary &operator=(const TestLibrary &) = delete;
    bool loaded() const { return handle_ != nullptr; }
    template <typename F>
    F *get(const char *name) const {
        // F is a function type, so F * is the pointer type that a member declared with
        // decltype(&name) expects. A name that the object does not export comes back as a null
        // pointer.
        return reinterpret_cast<F *>(dlsym(handle_, name));
    }

private:
    void *handle_;
};

// The recording library, as the tests call it.
struct Recording {
    // Declared first because members are initialised in declaration order and each initialiser
    // below looks its function up in this object.
    TestLibrary lib{DDS_C_TEST_RECORDING_MONITORING};
    // decltype does not evaluate its operand, so the header's declaration supplies just the type,
    // and the address comes from the loaded object.
    decltype(&RecordingMonitoring_create) create =
        lib.get<decltype(RecordingMonitoring_create)>("RecordingMonitoring_create");
    decltype(&RecordingMonitoring_configure) configure =
        lib.get<decltype(RecordingMonitoring_configure)>("RecordingMonitoring_configure");
    decltype(&RecordingMonitoring_reset) reset =
        lib.get<decltype(RecordingMonitoring_reset)>("RecordingMonitoring_reset");
    decltype(&RecordingMonitoring_counters) counters =
        lib.get<decltype(RecordingMonitoring_counters)>("RecordingMonitoring_counters");
    decltype(&RecordingMonitoring_eventCount) eventCount =
        lib.get<decltype(RecordingMonitoring_eventCount)>("RecordingMonitoring_eventCount");
    decltype(&RecordingMonitoring_eventCode) eventCode =
        lib.get<decltype(RecordingMonitoring_eventCode)>("RecordingMonitoring_eventCode");
    decltype(&RecordingMonitoring_eventEntity) eventEntity =
        lib.get<decltype(RecordingMonitoring_eventEntity)>("RecordingMonitoring_eventEntity");

    // Returns the codes of the recorded events by ascending index, so a test can compare the whole
    // sequence at once.
    std::vector<DDS_UnsignedLong> codes() const {
        std::vector<DDS_UnsignedLong> out;
        for (int i = 0; i < eventCount(); ++i) {
            out.push_back(eventCode(i));
        }
        return out;
    }
};

// The collecting library, bound like Recording. Besides the raw functions it offers searches over
// the resources and pushes which the library has recorded.
struct Collecting {
    // Has to stay the first member, since the lookups below use it while the object is being
    // built.
    TestLibrary lib{DDS_C_TEST_COLLECTING_MONITORING};
    decltype(&OVX_Monitoring_initialize) initialize =
        lib.get<decltype(OVX_Monitoring_initialize)>("OVX_Monitoring_initialize");
    decltype(&Collecting_configure) configure = lib.get<decltype(Collecting_configure)>("Collecting_configure");
    decltype(&Collecting_reset) reset = lib.get<decltype(Collecting_reset)>("Collecting_reset");
    decltype(&Collecting_counters) counters = lib.get<decltype(Collecting_counters)>("Collecting_counters");
    decltype(&Collecting_resourceCount) resourceCount =
        lib.get<decltype(Collecting_resourceCount)>("Collecting_resourceCount");
    decltype(&Collecting_resource) resource = lib.get<decltype(Collecting_resource)>("Collecting_resource");
    decltype(&Collecting_collectAll) collectAll = lib.get<decltype(Collecting_collectAll)>("Collecting_collectAll");
    decltype(&Collecting_pushCount) pushCount = lib.get<decltype(Collecting_pushCount)>("Collecting_pushCount");
    decltype(&Collecting_push) push = lib.get<decltype(Collecting_push)>("Collecting_push");

    // The pushes of index to resource, in order.
    std::vector<CollectingPush> pushesTo(const CollectingResource *resource, DDS_UnsignedLong index) const {
        std::vector<CollectingPush> out;
        for (int i = 0; i < pushCount(); ++i) {
            const CollectingPush p = push(i);
            // Both parts are needed: one resource receives pushes for several groups, and one
            // group index occurs on several resources.
            if (p.resource == resource && p.index == index) {
                out.push_back(p);
            }
        }
        return out;
    }

    // The live resource of kind whose user resource is user, or NULL.
    const CollectingResource *find(DDS_UnsignedLong kind, const void *user) const {
        // Goes from the newest record to the oldest. Deleted resources keep their record, so the
        // deleted flag is checked as well as kind and user resource.
        for (int i = resourceCount() - 1; i >= 0; --i) {
            const CollectingResource *r = resource(i);
            if (r->kind == kind && r->userResource == user && !r->deleted) {
                return r;
            }
        }
        return nullptr;
    }
    // Counts the records of a kind that are not marked deleted; the records of deleted resources
    // stay in the list and are skipped.
    int liveCount(DDS_UnsignedLong kind) const {
        int n = 0;
        for (int i = 0; i < resourceCount(); ++i) {
            n += resource(i)->kind == kind && !resource(i)->deleted ? 1 : 0;
        }
        return n;
    }
};

// Base of the monitoring tests. Participants made through make, or added to made_ by a derived
// fixture, are deleted in TearDown, after which the host is disabled and the factory finalized.
class MonitoringTest : public ::testing::Test {
protected:
    void SetUp() override { factory_ = DDS_DomainParticipantFactory_get_instance(); }
    void TearDown() override {
        // Runs in reverse order of creation.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            // A participant that still contains entities refuses to be deleted, so its contents go
            // first.
            DDS_DomainParticipant_delete_contained_entities(*it);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, *it), DDS_RETCODE_OK);
        }
        // Comes after the participants are gone and before the factory is finalized, so the host
        // is off by the time the factory it was enabled with disappears.
        OVX_Monitoring_disable();
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // A participant whose properties are props (name, value pairs).
    DDS_DomainParticipant *make(const std::vector<std::pair<std::string, std::string>> &props,
                                DDS_DomainId_t domain = 87) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        // Starts from the factory's default QoS, so the given properties are added to the
        // defaults.
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        for (const auto &[name, value] : props) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        // A failed creation is handed back as null and not recorded, so TearDown is left with real
        // participants.
        if (p != nullptr) {
            made_.push_back(p);
        }
        return p;
    }
    // For a test that deletes a participant itself: without this, TearDown would delete it again.
    // A pointer that is not in the list changes nothing.
    void forget(DDS_DomainParticipant *p) { std::erase(made_, p); }
    // The two properties that name the recording library: the path to load and the function in it
    // that creates the monitoring object.
    static std::vector<std::pair<std::string, std::string>> recordingProps() {
        return {{"ovx.monitor.library", DDS_C_TEST_RECORDING_MONITORING},
                {"ovx.monitor.create_function", "RecordingMonitoring_create"}};
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Participants that TearDown still has to delete, in order of creation.
    std::vector<DDS_DomainParticipant *> made_;
};

}  // namespace monitoringtest
