// The participant discovery transforms: a discovery record into a sample
// from pools or from the heap, and a sample back into a record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/disc/ParticipantRecord.h"
#include "core/osapi/Heap.h"
#include "src/builtin/ParticipantBuiltinTopicDataTransform.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

using Data = DDS_ParticipantBuiltinTopicData;
using Pool = DDS_ParticipantBuiltinTopicDataPool;

// The domain tag is a plain string in a record but an entry of the property list in a sample. The
// tests look that entry up, and build their expected lists, with this name.
constexpr const char *kDomainTag = "dds.domain_participant.domain_tag";

// Only the last address byte is set and the value initialisation leaves the rest zero.
// Encapsulation ids count up from 1, so coreLocator(7400, 239, 2) carries the ids 1 and 2. The
// count is not checked here and must fit the locator's encapsulation array.
OVXNetioLocator coreLocator(DDS_UnsignedLong port, DDS_Octet last, DDS_UnsignedLong encapsulations) {
    OVXNetioLocator l{};
    l.kind = DDS_LOCATOR_KIND_UDPv4;
    l.address[15] = last;
    l.port = port;
    l.encapsulationCount = encapsulations;
    for (DDS_UnsignedLong i = 0; i < encapsulations; ++i) {
        l.encapsulations[i] = static_cast<DDS_UnsignedShort>(i + 1);
    }
    return l;
}

// A discovery record whose every member is away from its initial value,
// with the storage it refers to.
struct Record {
    // The parameter block points into the vectors and strings below, and the record points to the
    // block, so all of them live and die together in one Record.
    DISCParticipantParameter p{};
    DISCParticipantRecord r{};
    std::vector<PRESProperty> properties;
    std::vector<PRESTransportInfo> transports;
    std::vector<DDS_Octet> userData;
    std::string name = "sensor";
    std::string role = "edge";
    std::string partition = "plant*,lab";

    Record() {
        r.key = {0x01020304, 5, 6, 0x1c1};
        r.parameter = &p;
        r.partialConfiguration = 1;
        // The version and the vendor are each packed into one 16-bit value. In a sample they come
        // apart by bytes: 0x0205 is major 2 and minor 5, 0x01fe is the vendor bytes 0x01 and 0xfe.
        p.protocolVersion = 0x0205;
        p.vendorId = 0x01fe;
        p.leaseDuration = {100, 0};
        p.productVersion = {7, 6, 0, 1};
        p.builtinEndpointMask = 0x3f;
        p.extendedBuiltinEndpointMask = 0x1;
        p.domainId = 3;
        // The tag is a literal that refresh() does not touch, so a test can set it to "" or to
        // null directly and the change survives a later refresh().
        p.domainTag = "tagA";
        p.reachabilityLeaseDuration = {30, 0};
        p.vendorBuiltinEndpointMask = 9;
        p.trustProtectionInfo[0] = 0x100;
        p.trustProtectionInfo[1] = 0x101;
        p.serviceKind = DDS_SERVICE_2_QOS;
        // The ten values run from 0x200 to 0x209 and differ from one another, so an element copied
        // to the wrong index shows up.
        for (DDS_UnsignedLong i = 0; i < 10; ++i) {
            p.trustAlgorithmInfo[i] = 0x200 + i;
        }
        // The three locator lists have different lengths, 2, 1 and 3, so a transform that mixed
        // them up would fail on the count alone. The encapsulation counts 1, 0 and 2 also cover a
        // locator without any.
        p.metatrafficUnicastLocators.count = 2;
        p.metatrafficUnicastLocators.locators[0] = coreLocator(7410, 1, 1);
        p.metatrafficUnicastLocators.locators[1] = coreLocator(7410, 2, 0);
        p.metatrafficMulticastLocators.count = 1;
        p.metatrafficMulticastLocators.locators[0] = coreLocator(7400, 239, 2);
        p.defaultUnicastLocators.count = 3;
        for (int i = 0; i < 3; ++i) {
            p.defaultUnicastLocators.locators[i] = coreLocator(7411, static_cast<DDS_Octet>(i + 1), 1);
        }
        // The property elements take non-const strings, hence the casts. They point at literals,
        // so whoever receives the record may only read them. The last value is the propagate flag,
        // one property with it set and one without.
        properties = {{const_cast<char *>("dds.sys_info.host"), const_cast<char *>("h1"), 1},
                      {const_cast<char *>("app.region"), const_cast<char *>("north"), 0}};
        transports = {{1, 65507}, {0x01000000, 65536}};
        userData = {1, 2, 3};
        refresh();
    }
    // A copy would keep pointing at the parameter block, vectors and strings of its source, and
    // would dangle once the source was gone.
    Record(const Record &) = delete;

    // Points the parameter block at the storage, after a change of it.
    void refresh() {
        // A vector or string may move its storage when it grows, so the pointers and lengths are
        // all taken anew. This also overwrites anything a test wrote directly into these members
        // of the parameter block. An empty vector or name gives a null pointer, not a pointer to
        // no elements.
        const auto n = static_cast<DDS_Long>(properties.size());
        p.properties = {n, n, properties.empty() ? nullptr : properties.data(), nullptr, 0};
        const auto t = static_cast<DDS_Long>(transports.size());
        p.transportInfo = {t, t, transports.empty() ? nullptr : transports.data()};
        const auto u = static_cast<DDS_Long>(userData.size());
        p.userData = {u, u, userData.empty() ? nullptr : userData.data()};
        p.entityName = {name.empty() ? nullptr : name.data(), role.empty() ? nullptr : role.data()};
        // The first number includes the terminating null and the second does not: "plant*,lab"
        // gives 11 and 10. An empty partition string has length 0 but still a valid buffer, unlike
        // the names above.
        const auto j = static_cast<DDS_Long>(partition.size());
        p.partition = {j + 1, j, partition.data()};
    }
};

// The limits other than maximalBuffers give the room of a single buffer: bytes for user data and
// partition characters, elements for the lists. maximalBuffers bounds how many buffers each pool
// may have, and the exhaustion test sets it to 1.
struct PoolLimits {
    DDS_Long userData = 16;
    DDS_Long properties = 4;
    DDS_Long transports = 2;
    DDS_Long partitions = 2;
    DDS_Long partitionCharacters = 32;
    int maximalBuffers = -1;
};

// The endpoint pools, with the limits the test gives them.
struct Pools {
    Pool record{};

    explicit Pools(const PoolLimits &limits = PoolLimits()) {
        const REDAFastBufferPoolGrowthProperty growth = {0, limits.maximalBuffers, -1};
        // Sizes are in bytes, so the callers below multiply element counts by the element size.
        // The pools share one growth setting, so a limit on the buffers applies to each of them
        // separately.
        auto make = [&](std::size_t size, const char *name) {
            return REDAFastBufferPool_newWithParams(size, -1, &growth, name);
        };
        record.userDataPool = make(limits.userData, "user data");
        record.propertyPool = make(limits.properties * sizeof(DDS_Property_t), "property");
        record.transportInfoPool = make(limits.transports * sizeof(DDS_TransportInfo_t), "transport info");
        for (REDAFastBufferPool **locators :
             {&record.metatrafficUnicastLocatorsPool, &record.metatrafficMulticastLocatorsPool,
              &record.defaultUnicastLocatorsPool}) {
            *locators = make(16 * sizeof(DDS_Locator_t), "locators");
        }
        // A buffer takes 255 characters and the terminating null. The name and the role name each
        // use a buffer of their own from this pool.
        record.participantNamePool = make(256, "participant name");
        record.partitionPointerPool = make(limits.partitions * sizeof(char *), "partition pointers");
        record.partitionPool = make(limits.partitionCharacters, "partition characters");
        // These maxima state in elements what the buffers above hold in bytes. Both must come from
        // the same limits, or a sequence could be given more elements than its buffer has room
        // for.
        record.propertyListMaximumLength = limits.properties;
        record.transportInfoListMaximumLength = limits.transports;
        record.maximumPartitions = limits.partitions;
    }
    // Samples must have given their buffers back by now. The fixture does so in TearDown, which
    // runs before its members are destroyed.
    ~Pools() {
        for (REDAFastBufferPool *pool : all()) {
            REDAFastBufferPool_delete(pool);
        }
    }
    // A copy would hold the same pool pointers, and both destructors would delete them.
    Pools(const Pools &) = delete;

    // The destructor and outstanding() both go through this list. A pool added to the record but
    // not here would be neither deleted nor counted.
    std::vector<REDAFastBufferPool *> all() const {
        return {record.userDataPool,
                record.propertyPool,
                record.transportInfoPool,
                record.metatrafficUnicastLocatorsPool,
                record.metatrafficMulticastLocatorsPool,
                record.defaultUnicastLocatorsPool,
                record.participantNamePool,
                record.partitionPointerPool,
                record.partitionPool};
    }
    // Adds up the buffers lent and not yet returned over the nine pools. A sample of the full
    // record accounts for ten, because the name pool lends two.
    std::size_t outstanding() const {
        std::size_t n = 0;
        for (const REDAFastBufferPool *pool : all()) {
            n += REDAFastBufferPool_getOutstandingBufferCount(pool);
        }
        return n;
    }
};

// Copies the names out in sequence order, so that two samples can be compared by content and the
// copy outlives the sample. A null element becomes "<null>", since a std::string cannot be made
// from a null pointer.
std::vector<std::string> partitionNames(const Data &d) {
    std::vector<std::string> names;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&d.partition.name); ++i) {
        const char *name = *DDS_StringSeq_get_reference(&d.partition.name, i);
        names.emplace_back(name != nullptr ? name : "<null>");
    }
    return names;
}

// The counts are asserted before the loops, so that neither list is read past its end. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void expectSameLocators(const PRESLocatorQosPolicy &want, const PRESLocatorQosPolicy &got) {
    ASSERT_EQ(want.count, got.count);
    for (DDS_Long i = 0; i < want.count; ++i) {
        const OVXNetioLocator &w = want.locators[i];
        const OVXNetioLocator &g = got.locators[i];
        EXPECT_EQ(w.kind, g.kind);
        EXPECT_EQ(w.port, g.port);
        EXPECT_EQ(0, std::memcmp(w.address, g.address, sizeof(w.address)));
        ASSERT_EQ(w.encapsulationCount, g.encapsulationCount);
        for (DDS_UnsignedLong e = 0; e < w.encapsulationCount; ++e) {
            EXPECT_EQ(w.encapsulations[e], g.encapsulations[e]);
        }
    }
}

// Each test starts with a full record, unused pools and an initialised sample. A test may fill
// sample_ from pools_ or from the heap and leave the release to TearDown, but a sample or pool set
// of its own it must clean up itself.
class ParticipantTransform : public ::testing::Test {
protected:
    void SetUp() override {
        // The record and the pools are already built here, so their blocks are part of the
        // baseline. Tests compare with it while sample_ is still initialised, so they also rely on
        // initialisation alone leaving no block on the heap.
        baseline_ = OVXOsapiHeap_getLiveBlockCount();
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&sample_));
    }
    void TearDown() override {
        // Pool buffers go back first, so the heap release and the finalisation no longer meet
        // them. All three steps run after every test, so a test that finalises sample_ itself has
        // to initialise it again.
        DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&sample_, &pools_.record);
        DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&sample_);
        DDS_ParticipantBuiltinTopicData_finalize(&sample_);
        // Any test that leaves a buffer of pools_ outside sample_ fails here, even if it checks no
        // counts itself.
        EXPECT_EQ(0u, pools_.outstanding());
    }
    // Transforms the fixture's record, changed by change, with the pools and
    // gives every buffer back: the transform's result.
    bool pooledOnce(const std::function<void(Record &)> &change) {
        // The change is applied to a new record, so record_ and later cases are not affected by
        // it.
        Record record;
        change(record);
        // Lets a change simply edit the vectors and strings. In return, a change made directly to
        // the lengths or pointers that refresh() sets is lost.
        record.refresh();
        Data pooled;
        EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&pooled));
        const bool ok = DDS_ParticipantBuiltinTopicDataTransform(&pooled, &record.r, &pools_.record) != 0;
        // Runs after a failed transform as well, because a failure part way may leave buffers lent
        // to the sample. The count that follows proves that the sample still knew all of them.
        DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&pooled, &pools_.record);
        EXPECT_EQ(0u, pools_.outstanding());
        DDS_ParticipantBuiltinTopicData_finalize(&pooled);
        return ok;
    }
    // The sample of the heap transform, for comparison.
    void heapSample(Data *out) {
        // The target must not be in use, as it is initialised here without being released first.
        // The asserts leave only this helper, so a failure does not stop the calling test.
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(out));
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(out, &record_.r, nullptr));
    }
    // The counterpart of heapSample, also used on samples of a failed heap transform. The
    // transform's buffers are only lent to the sample, so they are freed before finalize instead
    // of by it.
    void releaseHeapSample(Data *d) {
        DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(d);
        DDS_ParticipantBuiltinTopicData_finalize(d);
    }

    std::size_t baseline_ = 0;
    Record record_;
    Pools pools_;
    // Holds nothing usable until SetUp initialises it.
    Data sample_;
};

TEST_F(ParticipantTransform, PooledAndHeapGiveTheSameSampleOfEveryMember) {
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &record_.r, &pools_.record));
    EXPECT_EQ(0x01020304u, sample_.key.value[0]);
    EXPECT_EQ(0x1c1u, sample_.key.value[3]);
    ASSERT_EQ(3, DDS_OctetSeq_get_length(&sample_.user_data.value));
    EXPECT_EQ(3, *DDS_OctetSeq_get_reference(&sample_.user_data.value, 2));
    // The record lists two properties, and the domain tag is added as the third.
    ASSERT_EQ(3, DDS_PropertySeq_get_length(&sample_.property.value));
    const DDS_Property_t *tag = DDS_PropertyQosPolicyHelper_lookup_property(&sample_.property, kDomainTag);
    ASSERT_NE(nullptr, tag);
    EXPECT_STREQ("tagA", tag->value);
    // The added tag is marked as not propagated, while the record's own properties keep the flag
    // they came with.
    EXPECT_FALSE(tag->propagate);
    EXPECT_TRUE(DDS_PropertySeq_get_reference(&sample_.property.value, 0)->propagate);
    EXPECT_EQ(2, sample_.rtps_protocol_version.major);
    EXPECT_EQ(5, sample_.rtps_protocol_version.minor);
    EXPECT_EQ(0x01, sample_.rtps_vendor_id.vendorId[0]);
    EXPECT_EQ(0xfe, sample_.rtps_vendor_id.vendorId[1]);
    EXPECT_EQ(0x3fu, sample_.dds_builtin_endpoints);
    EXPECT_EQ(0x1u, sample_.available_builtin_endpoints_ext);
    EXPECT_EQ(2, DDS_LocatorSeq_get_length(&sample_.metatraffic_unicast_locators));
    EXPECT_EQ(1, DDS_LocatorSeq_get_length(&sample_.metatraffic_multicast_locators));
    ASSERT_EQ(3, DDS_LocatorSeq_get_length(&sample_.default_unicast_locators));
    const DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(&sample_.default_unicast_locators, 2);
    EXPECT_EQ(7411u, locator->port);
    // The third locator was built with i = 2, so its last address byte is 3.
    EXPECT_EQ(3, locator->address[15]);
    EXPECT_EQ(1, DDS_EncapsulationIdSeq_get_length(&locator->encapsulations));
    EXPECT_EQ(100, sample_.lease_duration.sec);
    EXPECT_EQ(1, sample_.product_version.revision);
    EXPECT_STREQ("sensor", sample_.participant_name.name);
    EXPECT_STREQ("edge", sample_.participant_name.role_name);
    EXPECT_EQ(3, sample_.domain_id);
    ASSERT_EQ(2, DDS_TransportInfoSeq_get_length(&sample_.transport_info));
    EXPECT_EQ(0x01000000, DDS_TransportInfoSeq_get_reference(&sample_.transport_info, 1)->class_id);
    EXPECT_EQ(30, sample_.reachability_lease_duration.sec);
    // The record's single string is split at the comma, and the wildcard stays part of the name.
    EXPECT_EQ((std::vector<std::string>{"plant*", "lab"}), partitionNames(sample_));
    EXPECT_EQ(0x101u, sample_.trust_protection_info.value[1]);
    EXPECT_EQ(0x209u, sample_.trust_algorithm_info.value[9]);
    EXPECT_TRUE(sample_.partial_configuration);
    EXPECT_EQ(9u, sample_.vendor_builtin_endpoints);
    EXPECT_EQ(DDS_SERVICE_2_QOS, sample_.service.kind);

    // The literal checks above pin the pooled sample to the record, and the comparison extends
    // them to the heap sample. Equality alone would also accept two samples that were wrong in the
    // same way.
    Data heap;
    heapSample(&heap);
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&sample_, &heap));
    EXPECT_EQ(partitionNames(sample_), partitionNames(heap));
    releaseHeapSample(&heap);
}

TEST_F(ParticipantTransform, ReverseGivesBackTheRecordOfEveryMember) {
    Data heap;
    heapSample(&heap);
    DISCParticipantParameter back{};
    DISCParticipantRecord r{};
    // The reverse transform writes into a parameter block supplied by the caller. Starting from a
    // zeroed one leaves no stray pointers for the release at the end.
    r.parameter = &back;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataReverseTransform(&heap, &r));

    const DISCParticipantParameter &want = record_.p;
    EXPECT_EQ(0, std::memcmp(&record_.r.key, &r.key, sizeof(r.key)));
    EXPECT_EQ(record_.r.partialConfiguration, r.partialConfiguration);
    EXPECT_EQ(want.protocolVersion, back.protocolVersion);
    EXPECT_EQ(want.vendorId, back.vendorId);
    EXPECT_EQ(want.leaseDuration.sec, back.leaseDuration.sec);
    EXPECT_EQ(want.leaseDuration.frac, back.leaseDuration.frac);
    EXPECT_EQ(0, PRESProductVersion_compare(&want.productVersion, &back.productVersion));
    EXPECT_EQ(want.builtinEndpointMask, back.builtinEndpointMask);
    EXPECT_EQ(want.extendedBuiltinEndpointMask, back.extendedBuiltinEndpointMask);
    EXPECT_EQ(want.domainId, back.domainId);
    ASSERT_NE(nullptr, back.domainTag);
    EXPECT_STREQ(want.domainTag, back.domainTag);
    // The loop below indexes both buffers, so it must not run unless the lengths agree.
    ASSERT_EQ(want.transportInfo.length, back.transportInfo.length);
    for (DDS_Long i = 0; i < want.transportInfo.length; ++i) {
        EXPECT_EQ(want.transportInfo.buffer[i].classId, back.transportInfo.buffer[i].classId);
        EXPECT_EQ(want.transportInfo.buffer[i].messageSizeMax, back.transportInfo.buffer[i].messageSizeMax);
    }
    EXPECT_EQ(want.reachabilityLeaseDuration.sec, back.reachabilityLeaseDuration.sec);
    EXPECT_EQ(want.vendorBuiltinEndpointMask, back.vendorBuiltinEndpointMask);
    EXPECT_EQ(0, std::memcmp(want.trustProtectionInfo, back.trustProtectionInfo, sizeof(want.trustProtectionInfo)));
    EXPECT_EQ(want.serviceKind, back.serviceKind);
    EXPECT_EQ(0, std::memcmp(want.trustAlgorithmInfo, back.trustAlgorithmInfo, sizeof(want.trustAlgorithmInfo)));
    expectSameLocators(want.metatrafficUnicastLocators, back.metatrafficUnicastLocators);
    expectSameLocators(want.metatrafficMulticastLocators, back.metatrafficMulticastLocators);
    expectSameLocators(want.defaultUnicastLocators, back.defaultUnicastLocators);
    ASSERT_EQ(want.userData.length, back.userData.length);
    // Three is the length of the user data in Record, just matched against the length that came
    // back.
    EXPECT_EQ(0, std::memcmp(want.userData.buffer, back.userData.buffer, 3));
    // The domain tag came as a property and goes back as one.
    ASSERT_EQ(want.properties.length + 1, back.properties.length);
    for (DDS_Long i = 0; i < want.properties.length; ++i) {
        EXPECT_STREQ(want.properties.elements[i].name, back.properties.elements[i].name);
        EXPECT_STREQ(want.properties.elements[i].value, back.properties.elements[i].value);
        EXPECT_EQ(want.properties.elements[i].propagate, back.properties.elements[i].propagate);
    }
    // Index 2 follows the record's two properties, so the tag keeps its place at the end of the
    // list.
    EXPECT_STREQ(kDomainTag, back.properties.elements[2].name);
    EXPECT_STREQ(want.entityName.name, back.entityName.name);
    EXPECT_STREQ(want.entityName.role_name, back.entityName.role_name);
    ASSERT_NE(nullptr, back.partition.buffer);
    EXPECT_EQ(want.partition.length, back.partition.length);
    EXPECT_STREQ(want.partition.buffer, back.partition.buffer);

    // A record back in the forward direction gives the same sample.
    Data again;
    // The record that came back has the tag twice, as domainTag and as a property. The forward
    // transform adds no second property when the list already names one, and only so can the two
    // samples be equal.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&again));
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&again, &r, nullptr));
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&heap, &again));
    releaseHeapSample(&again);

    // Releases the buffers the reverse transform allocated and clears the pointers to them. The
    // record and its parameter block are locals and stay, which allows the checks below.
    DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(&r);
    EXPECT_EQ(nullptr, back.properties.elements);
    EXPECT_EQ(nullptr, back.entityName.name);
    EXPECT_EQ(nullptr, back.partition.buffer);
    releaseHeapSample(&heap);
    // Both samples and the record's buffers are gone, so a higher count would mean a leak in one
    // of the two directions.
    EXPECT_EQ(baseline_, OVXOsapiHeap_getLiveBlockCount());
}

TEST_F(ParticipantTransform, DomainTagTravelsAsAPropertyUnlessTheListNamesOne) {
    struct Case {
        const char *label;
        std::function<void(Record &)> change;
        // Concerns the pooled transform alone. The heap transform is expected to succeed in every
        // case and to give the listed properties.
        bool pooledOk;
        std::vector<std::string> expected;  // "name=value/propagate"
    };
    const Case cases[] = {
        {"tag alone", [](Record &r) { r.properties.clear(); }, true, {std::string(kDomainTag) + "=tagA/0"}},
        {"list names its own",
         [](Record &r) {
             r.properties = {{const_cast<char *>(kDomainTag), const_cast<char *>("own"), 1}};
         },
         true,
         {std::string(kDomainTag) + "=own/1"}},
        {"empty tag", [](Record &r) { r.p.domainTag = ""; }, true, {"dds.sys_info.host=h1/1", "app.region=north/0"}},
        // The added property does not fit a full lent list; the heap grows.
        {"full list",
         [](Record &r) {
             // With the record's own two these make four, the limit of the property pool's list.
             // The domain tag would be the fifth.
             r.properties.push_back({const_cast<char *>("c"), const_cast<char *>("3"), 0});
             r.properties.push_back({const_cast<char *>("d"), const_cast<char *>("4"), 0});
         },
         false,
         {"dds.sys_info.host=h1/1", "app.region=north/0", "c=3/0", "d=4/0", std::string(kDomainTag) + "=tagA/0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The block ends the capture before the heap transform runs, so the check sees only
            // messages of the pooled one. The message about the tag has to appear exactly in the
            // cases that fail.
            LogCapture log;
            EXPECT_EQ(c.pooledOk, pooledOnce(c.change));
            EXPECT_EQ(!c.pooledOk, log.contains("Failed to add domain tag."));
        }
        Record record;
        // pooledOnce changed a record of its own, so the change is repeated here on a new one for
        // the heap transform.
        c.change(record);
        record.refresh();
        Data heap;
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&heap));
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&heap, &record.r, nullptr));
        std::vector<std::string> got;
        for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&heap.property.value); ++i) {
            const DDS_Property_t *p = DDS_PropertySeq_get_reference(&heap.property.value, i);
            // Name, value and flag are joined into one string, such as "app.region=north/0", so a
            // single comparison covers content, order and number.
            got.push_back(std::string(p->name) + "=" + p->value + "/" + (p->propagate ? "1" : "0"));
        }
        EXPECT_EQ(c.expected, got);
        releaseHeapSample(&heap);
    }
}

TEST_F(ParticipantTransform, TransportInfoBeyondThePoolLimitIsCutWithAWarning) {
    // This is the third entry, and a pooled list has room for two. Unlike user data, locators or
    // partitions beyond their limits, this does not fail the transform.
    record_.transports.push_back({2, 1400});
    record_.refresh();
    LogCapture log;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &record_.r, &pools_.record));
    ASSERT_EQ(2, DDS_TransportInfoSeq_get_length(&sample_.transport_info));
    // The second entry is still the record's second, so the list was cut at its end.
    EXPECT_EQ(0x01000000, DDS_TransportInfoSeq_get_reference(&sample_.transport_info, 1)->class_id);
    ASSERT_EQ(1u, log.count("not enough room for all transport info"));
    EXPECT_EQ(OVX_LOG_BIT_WARN, log.entries().back().level);

    Data heap;  // sized to the data, nothing is cut
    heapSample(&heap);
    EXPECT_EQ(3, DDS_TransportInfoSeq_get_length(&heap.transport_info));
    releaseHeapSample(&heap);
}

TEST_F(ParticipantTransform, AnUnknownServiceKindFailsBothWays) {
    // The value 12 is not a service kind the transforms accept. They must refuse it instead of
    // passing it through.
    record_.p.serviceKind = 12;
    {
        LogCapture log;
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &record_.r, &pools_.record));
        EXPECT_TRUE(log.contains("Failed to get service"));
        Data heap;
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&heap));
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&heap, &record_.r, nullptr));
        EXPECT_TRUE(log.contains("transform members"));
        // The failed transform may have filled members before it reached the service, so the
        // sample is released like a complete one.
        releaseHeapSample(&heap);
    }

    // The kind is made valid again so that a good sample can be built, and the bad kind is then
    // put into the sample for the reverse direction.
    record_.p.serviceKind = DDS_SERVICE_2_QOS;
    Data heap;
    heapSample(&heap);
    heap.service.kind = 12;
    DISCParticipantParameter back{};
    // This differs both from the sample's 12 and from the record's kind, so the check after the
    // failure can tell an untouched member from an overwritten one.
    back.serviceKind = DDS_SERVICE_5_QOS;
    DISCParticipantRecord r{};
    r.parameter = &back;
    LogCapture log;
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(&heap, &r));
    EXPECT_TRUE(log.contains("service (unknown kind)"));
    EXPECT_EQ(DDS_SERVICE_5_QOS, back.serviceKind);
    // The reverse transform may have allocated buffers before it failed, and the caller releases
    // them in that case too.
    DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(&r);
    releaseHeapSample(&heap);
}

TEST_F(ParticipantTransform, PooledLimits) {
    struct Case {
        const char *label;
        std::function<void(Record &)> change;
        const char *failure;  // nullptr: the transform succeeds
    };
    // The two lengths lie on either side of a 256-byte name buffer: 255 characters and the null
    // just fit, 256 need 257 bytes. The lambdas refer to these strings, which therefore live as
    // long as the case table.
    const std::string name255(255, 'n');
    const std::string name256(256, 'n');
    // The limits are the defaults of PoolLimits and the fixed sizes in Pools. In partitions each
    // comma starts another name, so "a,b," counts as three, the last one empty, against a limit of
    // two. The string of 32 characters fails because its terminating null would be byte 33 of a
    // 32-byte buffer.
    const Case cases[] = {
        {"user data at the limit", [](Record &r) { r.userData.assign(16, 7); }, nullptr},
        {"user data beyond", [](Record &r) { r.userData.assign(17, 7); }, "unmatched user data max length"},
        {"16 locators",
         [](Record &r) {
             // The locators lie inside the parameter block, which refresh() leaves alone, so the
             // count set here reaches the transform.
             r.p.metatrafficUnicastLocators.count = 16;
             for (auto &l : r.p.metatrafficUnicastLocators.locators) {
                 l = coreLocator(1, 1, 0);
             }
         },
         nullptr},
        {"17 locators", [](Record &r) { r.p.defaultUnicastLocators.count = 17; },
         "unmatched default unicast locators max length"},
        {"name of 255", [&](Record &r) { r.name = name255; }, nullptr},
        {"name of 256", [&](Record &r) { r.name = name256; }, "participant name exceeds max length"},
        {"role name of 256", [&](Record &r) { r.role = name256; }, "participant roleName exceeds max length"},
        {"two partitions", [](Record &r) { r.partition = "a,b"; }, nullptr},
        {"three partitions", [](Record &r) { r.partition = "a,b,c"; }, "unmatched partition max length"},
        {"a final comma counts", [](Record &r) { r.partition = "a,b,"; }, "unmatched partition max length"},
        {"partition characters beyond", [](Record &r) { r.partition = std::string(32, 'p'); },
         "unmatched partition max length"},
        {"more properties than the list holds",
         [](Record &r) {
             // Without a tag, the failure can come only from the five listed properties and not
             // from an added one. The list holds four.
             r.p.domainTag = nullptr;
             r.properties.assign(5, {const_cast<char *>("x"), const_cast<char *>("y"), 0});
         },
         "Failed to get property"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        // Whatever was lent before a failure goes back (pooledOnce checks).
        EXPECT_EQ(c.failure == nullptr, pooledOnce(c.change));
        if (c.failure != nullptr) {
            EXPECT_TRUE(log.contains(c.failure)) << log.all();
        } else {
            // A transform at its limit has to be silent too. A warning about cut data would
            // otherwise pass for success.
            EXPECT_EQ(0u, log.count()) << log.all();
        }
    }
}

TEST_F(ParticipantTransform, WithoutPoolsOnlyARecordWithoutVariableMembersTransforms) {
    LogCapture log;
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &record_.r, nullptr));
    // The user data is the member whose missing pool is reported for the full record.
    EXPECT_TRUE(log.contains("NULL userDataPool"));

    Record bare;
    bare.properties.clear();
    bare.transports.clear();
    bare.userData.clear();
    bare.name.clear();
    bare.role.clear();
    bare.partition.clear();
    // A tag would become a property and need a buffer of the property pool, even with an empty
    // property list.
    bare.p.domainTag = nullptr;
    bare.p.metatrafficUnicastLocators.count = 0;
    bare.p.metatrafficMulticastLocators.count = 0;
    bare.p.defaultUnicastLocators.count = 0;
    // The parameter block still has the old lengths and pointers of the cleared vectors and
    // strings, so they must be taken again before use.
    bare.refresh();
    Data plain;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&plain));
    EXPECT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&plain, &bare.r, nullptr));
    EXPECT_EQ(3, plain.domain_id);
    // No pool took part and nothing was lent, so finalising is enough.
    DDS_ParticipantBuiltinTopicData_finalize(&plain);

    // Only locators: only the locator pools lend.
    bare.p.defaultUnicastLocators.count = 1;
    // Locators are stored in the parameter block itself, so no refresh() is needed after this
    // change.
    bare.p.defaultUnicastLocators.locators[0] = coreLocator(9, 9, 1);
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &bare.r, &pools_.record));
    // The one buffer is the default unicast list's. Empty members borrow nothing even when their
    // pools are there, and TearDown gives this buffer back.
    EXPECT_EQ(1u, pools_.outstanding());
}

TEST_F(ParticipantTransform, ReturnBuffersEmptiesEveryLentMemberAndIgnoresAnUnlentSample) {
    // Once the pools hold their buffers, a sample given back leaves nothing
    // of the heap behind (the locators' encapsulation lists included).
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &record_.r, &pools_.record));
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&sample_, &pools_.record);
    // Taken after a first round of lending and returning. The blocks the pools keep for reuse are
    // thus counted already, and a second round must not add to them.
    const std::size_t warm = OVXOsapiHeap_getLiveBlockCount();
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &record_.r, &pools_.record));
    EXPECT_EQ(10u, pools_.outstanding());  // every pool lends, names twice
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&sample_, &pools_.record);
    EXPECT_EQ(0u, pools_.outstanding());
    EXPECT_EQ(nullptr, sample_.participant_name.name);
    EXPECT_EQ(nullptr, sample_.participant_name.role_name);
    // A sequence with a lent buffer does not own it. Ownership is back only after the buffer was
    // detached, which is what lets the sample be finalised or filled again.
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&sample_.user_data.value));
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&sample_.property.value));
    EXPECT_TRUE(DDS_StringSeq_has_ownership(&sample_.partition.name));
    EXPECT_TRUE(DDS_TransportInfoSeq_has_ownership(&sample_.transport_info));
    EXPECT_TRUE(DDS_LocatorSeq_has_ownership(&sample_.default_unicast_locators));
    EXPECT_EQ(0, DDS_LocatorSeq_get_maximum(&sample_.metatraffic_unicast_locators));

    EXPECT_EQ(warm, OVXOsapiHeap_getLiveBlockCount());

    // A sample that owns its sequences keeps them (names are always the
    // name pool's).
    Data heap;
    heapSample(&heap);
    Data owned;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&owned));
    // The copy owns its sequences, while those of the heap sample only borrow theirs. Only the
    // copy can show that returnBuffers leaves owned sequences alone.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_copy(&owned, &heap));
    releaseHeapSample(&heap);
    // returnBuffers hands any name it finds to the name pool. These two are heap strings, so they
    // are freed and cleared first, or the pool would receive buffers that are not its own.
    DDS_String_free(owned.participant_name.name);
    DDS_String_free(owned.participant_name.role_name);
    owned.participant_name = {nullptr, nullptr};
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&owned, &pools_.record);
    EXPECT_EQ(3, DDS_LocatorSeq_get_length(&owned.default_unicast_locators));
    EXPECT_EQ(3, DDS_OctetSeq_get_length(&owned.user_data.value));
    EXPECT_EQ(2, DDS_StringSeq_get_length(&owned.partition.name));
    DDS_ParticipantBuiltinTopicData_finalize(&owned);
    EXPECT_EQ(warm, OVXOsapiHeap_getLiveBlockCount());
    LogCapture log;  // nothing is lent any more
    // Finalising straight after the buffers went back must not log anything, which shows that no
    // member is still marked as lent.
    DDS_ParticipantBuiltinTopicData_finalize(&sample_);
    EXPECT_EQ(0u, log.count()) << log.all();
    // TearDown releases and finalises sample_ once more and needs it initialised.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&sample_));
}

TEST_F(ParticipantTransform, AnExhaustedPoolWarnsAndKeepsWhatWasLent) {
    PoolLimits limits;
    // Every pool can now lend one buffer at a time, so the first sample takes all there is and the
    // second one finds the pools empty.
    limits.maximalBuffers = 1;
    Pools small(limits);
    record_.role.clear();  // one name buffer per sample
    record_.refresh();
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&sample_, &record_.r, &small.record));
    Data second;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&second));
    LogCapture log;
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform(&second, &record_.r, &small.record));
    ASSERT_TRUE(log.contains("Out of resources for user data"));
    EXPECT_EQ(OVX_LOG_BIT_WARN, log.entries().front().level);
    // A failed transform leaves the release to the caller, so the second sample goes through the
    // same return as a complete one.
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&second, &small.record);
    DDS_ParticipantBuiltinTopicData_finalize(&second);
    // These buffers belong to the local pools, which are deleted when the test ends. TearDown
    // would hand them to pools_ instead, so they have to go back here.
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&sample_, &small.record);
    EXPECT_EQ(0u, small.outstanding());
}

TEST_F(ParticipantTransform, ReverseLimits) {
    struct Case {
        const char *label;
        std::function<void(Data &)> change;
        // Null means that the reverse transform has to succeed. Otherwise this text has to appear
        // in the log.
        const char *failure;
    };
    // The accepted and refused sizes are neighbours: four and five multicast locators, names of
    // 255 and 256 characters. An ASSERT inside a change leaves only the lambda, so the case would
    // still run on with its sample unchanged or half changed.
    const Case cases[] = {
        {"four multicast locators",
         [](Data &d) { ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&d.metatraffic_multicast_locators, 4, 4)); }, nullptr},
        {"five multicast locators",
         [](Data &d) { ASSERT_TRUE(DDS_LocatorSeq_ensure_length(&d.metatraffic_multicast_locators, 5, 5)); },
         "Failed to set metatraffic_multicast_locators"},
        {"name of 255",
         [](Data &d) {
             ASSERT_NE(nullptr, DDS_String_replace(&d.participant_name.name, std::string(255, 'n').c_str()));
         },
         nullptr},
        {"name of 256",
         [](Data &d) {
             ASSERT_NE(nullptr, DDS_String_replace(&d.participant_name.name, std::string(256, 'n').c_str()));
         },
         "participant name exceeds max length"},
        {"partition names beyond the buffer",
         [](Data &d) {
             // The list is cut to a single name first, so its 300 characters alone exceed the room
             // for the partition string.
             ASSERT_TRUE(DDS_StringSeq_ensure_length(&d.partition.name, 1, 1));
             ASSERT_NE(nullptr, DDS_String_replace(DDS_StringSeq_get_reference(&d.partition.name, 0),
                                                   std::string(300, 'p').c_str()));
         },
         "Failed to set partition"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Data d;
        heapSample(&d);
        // The heap sample's buffers are lent: copy into an owned sample to change it.
        Data owned;
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&owned));
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_copy(&owned, &d));
        releaseHeapSample(&d);
        c.change(owned);
        DISCParticipantParameter back{};
        DISCParticipantRecord r{};
        r.parameter = &back;
        LogCapture log;
        // The transform returns a DDS_Boolean, and the comparison with 0 makes it a bool that can
        // be matched with the expectation.
        EXPECT_EQ(c.failure == nullptr, DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(&owned, &r) != 0);
        if (c.failure != nullptr) {
            EXPECT_TRUE(log.contains(c.failure)) << log.all();
        }
        DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(&r);
        DDS_ParticipantBuiltinTopicData_finalize(&owned);
    }
    // Checked once after all the cases, failed ones included, so a failure part way through the
    // reverse transform must not leave a block behind either.
    EXPECT_EQ(baseline_, OVXOsapiHeap_getLiveBlockCount());
}

TEST_F(ParticipantTransform, HeapTransformNeitherOverrunsNorOverreads) {
    // A name the sample already holds may be shorter than the new one.
    Data d;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&d));
    // The old name takes 3 bytes and "sensor" needs 7. Writing into the old buffer would overrun
    // it by 4, so the transform has to provide a larger one.
    d.participant_name.name = DDS_String_dup("ab");
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&d, &record_.r, nullptr));
    EXPECT_STREQ("sensor", d.participant_name.name);
    releaseHeapSample(&d);

    // Counts beyond what the record holds are refused, not read.
    const std::function<void(Record &)> corrupt[] = {
        [](Record &r) { r.p.metatrafficMulticastLocators.count = PRES_LOCATOR_LIST_MAX_LENGTH + 1; },
        [](Record &r) { r.p.transportInfo.buffer = nullptr; },
    };
    for (const auto &change : corrupt) {
        // refresh() is left out on purpose: it would take the transport pointer from the vector
        // again and undo the second change, which leaves a length of 2 with a null buffer.
        Record record;
        change(record);
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&d));
        LogCapture log;
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&d, &record.r, nullptr));
        // The second transform gets the sample just as the failed one left it, and must refuse the
        // same record. The sample is then released and initialised again for the next round.
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(&d, &record.r));
        releaseHeapSample(&d);
    }
    EXPECT_EQ(baseline_, OVXOsapiHeap_getLiveBlockCount());
}

TEST_F(ParticipantTransform, NullArgumentsAreRefused) {
    LogCapture log;
    // The record itself is valid but its parameter pointer is null, which is a separate case from
    // a null record.
    DISCParticipantRecord noParameter{};
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform(nullptr, &record_.r, &pools_.record));
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&sample_, nullptr, nullptr));
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(&sample_, &noParameter));
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataReverseTransform(nullptr, &noParameter));
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(nullptr, &pools_.record);
    DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(nullptr);
    DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(&noParameter);
    // The calls above are seven, four transforms and three releases. The releases return nothing
    // to check, so the log is the only sign that they noticed the bad argument.
    EXPECT_EQ(7u, log.count("Bad parameter"));
    EXPECT_TRUE(log.contains("Bad parameter: record parameter"));
}

TEST_F(ParticipantTransform, HeapTransformFailuresLeaveNothingAllocated) {
    Data reference;
    // Built before the sweep starts, so no allocation of the reference is made to fail.
    heapSample(&reference);
    LogCapture log;
    // The sweep is given three steps: prepare a sample, transform, then check and release. The
    // last is told whether an allocation failed in that run, and the transform must fail in
    // exactly those runs.
    const long runs =
        allocationSweep([&] { ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&sample_)); },
                        [&] { return DDS_ParticipantBuiltinTopicDataTransform_NoPool(&sample_, &record_.r, nullptr); },
                        [&](DDS_Boolean ok, long n, bool failed) {
                            EXPECT_EQ(!failed, ok != 0) << "allocation " << n;
                            if (!failed) {
                                EXPECT_TRUE(DDS_ParticipantBuiltinTopicData_equals(&reference, &sample_));
                                EXPECT_EQ(partitionNames(reference), partitionNames(sample_));
                            }
                            // Runs after failed and successful transforms alike, so a member left
                            // half filled has to be in a state that can be released.
                            DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&sample_);
                            DDS_ParticipantBuiltinTopicData_finalize(&sample_);
                        });
    // Guards against a sweep that hardly reached any allocation, in which case the checks above
    // would prove little.
    EXPECT_GT(runs, 10);
    releaseHeapSample(&reference);
    EXPECT_EQ(baseline_, OVXOsapiHeap_getLiveBlockCount());
    // The last run of the sweep finalised the sample, and TearDown expects an initialised one.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&sample_));
}

TEST_F(ParticipantTransform, ReverseTransformFailuresLeaveNothingAllocated) {
    Data heap;
    heapSample(&heap);
    DISCParticipantParameter back{};
    DISCParticipantRecord r{};
    r.parameter = &back;
    LogCapture log;
    // The block is cleared before each run so that no pointer of an earlier run remains. It is
    // assigned in place, so r.parameter stays valid. The heap sample is only the source and serves
    // all the runs.
    const long runs = allocationSweep([&] { back = DISCParticipantParameter{}; },
                                      [&] { return DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(&heap, &r); },
                                      [&](DDS_Boolean ok, long n, bool failed) {
                                          EXPECT_EQ(!failed, ok != 0) << "allocation " << n;
                                          if (!failed) {
                                              EXPECT_STREQ("plant*,lab", back.partition.buffer);
                                              EXPECT_STREQ("edge", back.entityName.role_name);
                                          }
                                          DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(&r);
                                      });
    // Ensures that the sweep got past the first few allocations, so failures in the middle of the
    // transform were covered as well.
    EXPECT_GT(runs, 3);
    releaseHeapSample(&heap);
    EXPECT_EQ(baseline_, OVXOsapiHeap_getLiveBlockCount());
}

TEST_F(ParticipantTransform, PluginManagerFormFillsTheSample) {
    // Takes the same arguments as the direct form and lends from the same pools, so TearDown can
    // return the buffers as usual. One member is enough to show that the sample was filled.
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransformI(&sample_, &record_.r, &pools_.record));
    EXPECT_STREQ("sensor", sample_.participant_name.name);
}

}  // namespace
