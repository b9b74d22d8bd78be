// The discovery parameter lists: what we announce comes back whole in both
// byte orders; what other peers send (their layouts built here by hand) is
// read with the standard defaults for what they leave out; every bound and
// every lie in a length is refused with a reason, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/disc/WireData.h"
#include "tests/core/disc/WireDataFixture.h"

using namespace wiredata;

namespace {

bool sameLocators(const PRESLocatorQosPolicy &a, const PRESLocatorQosPolicy &b) {
    if (a.count != b.count) {
        return false;
    }
    for (DDS_Long i = 0; i < a.count; ++i) {
        const OVXNetioLocator &x = a.locators[i];
        const OVXNetioLocator &y = b.locators[i];
        if (x.kind != y.kind || x.port != y.port || std::memcmp(x.address, y.address, sizeof x.address) != 0) {
            return false;
        }
    }
    return true;
}

std::string str(const char *s) { return s != nullptr ? s : "<null>"; }

class DiscWireParticipantTest : public ::testing::TestWithParam<bool> {};

TEST_P(DiscWireParticipantTest, OurAnnouncementComesBackWhole) {
    const bool le = GetParam();
    FilledParticipant f;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, le, &payload).ok);
    ASSERT_GE(payload.size(), 4u);
    EXPECT_EQ(payload[1], le ? 0x03 : 0x02);

    DISCWireParticipantData d;
    const DISCWireDataResult r = DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, nullptr, nullptr, &d);
    ASSERT_TRUE(r.ok) << r.reason << " " << r.parameterId;
    const DISCParticipantParameter &p = d.parameter;
    EXPECT_TRUE(sameGuid(d.guid, PARTICIPANT_GUID));
    EXPECT_EQ(p.protocolVersion, DISC_PROTOCOL_VERSION);
    EXPECT_EQ(p.vendorId, DISC_VENDOR_ID);
    EXPECT_TRUE(OVXNtpTime_equal(p.leaseDuration, f.p.leaseDuration));
    EXPECT_EQ(std::memcmp(&p.productVersion, &DISC_PRODUCT_VERSION, 4), 0);
    EXPECT_EQ(p.builtinEndpointMask, f.p.builtinEndpointMask);
    EXPECT_EQ(p.extendedBuiltinEndpointMask, 3u);
    EXPECT_EQ(p.domainId, 3);
    EXPECT_EQ(str(p.domainTag), "tag");
    ASSERT_EQ(p.transportInfo.length, 2);
    EXPECT_EQ(p.transportInfo.buffer[1].classId, 0x01000000);
    EXPECT_EQ(p.transportInfo.buffer[1].messageSizeMax, 65536);
    EXPECT_TRUE(OVXNtpTime_equal(p.reachabilityLeaseDuration, OVX_NTP_TIME_INFINITE));
    EXPECT_EQ(p.vendorBuiltinEndpointMask, 0x40u);
    EXPECT_EQ(p.trustProtectionInfo[0], 7u);
    EXPECT_EQ(p.trustAlgorithmInfo[9], 9u);
    EXPECT_EQ(p.serviceKind, 2);
    EXPECT_TRUE(sameLocators(p.metatrafficUnicastLocators, f.p.metatrafficUnicastLocators));
    EXPECT_TRUE(sameLocators(p.metatrafficMulticastLocators, f.p.metatrafficMulticastLocators));
    EXPECT_TRUE(sameLocators(p.defaultUnicastLocators, f.p.defaultUnicastLocators));
    EXPECT_TRUE(sameLocators(d.defaultMulticastLocators, f.defaultMulticast));
    ASSERT_EQ(p.userData.length, 5);
    EXPECT_EQ(std::memcmp(p.userData.buffer, f.userData, 5), 0);
    // Only the propagated properties travel.
    ASSERT_EQ(p.properties.length, 2);
    EXPECT_EQ(str(p.properties.elements[0].name), "dds.sys_info.hostname");
    EXPECT_EQ(str(p.properties.elements[0].value), "host");
    EXPECT_EQ(str(p.properties.elements[1].name), "app.empty");
    EXPECT_EQ(str(p.properties.elements[1].value), "");
    EXPECT_EQ(p.properties.elements[1].propagate, 1);
    EXPECT_EQ(str(p.entityName.name), "participant A");
    EXPECT_EQ(str(p.entityName.role_name), "role");
    EXPECT_EQ(std::string(p.partition.buffer, static_cast<std::size_t>(p.partition.length)), "p1,p2");

    // A copy points at its own storage and encodes to the same octets.
    std::vector<std::uint8_t> again;
    {
        DISCWireParticipantData copy(d);
        d = DISCWireParticipantData();
        EXPECT_EQ(str(copy.record().parameter->entityName.name), "participant A");
        ASSERT_TRUE(DISCWireData_encodeParticipantData(copy, le, &again).ok);
        d = copy;
    }
    EXPECT_EQ(again, payload);
    EXPECT_EQ(str(d.parameter.domainTag), "tag");
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, DiscWireParticipantTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "LE" : "BE"; });

// A typical announcement of another vendor: big-endian, its own
// vendor-specific parameters (one with the must-understand bit), a
// locator kind of its own, an unknown standard parameter, no lease, no
// domain id, no product version.
TEST(DiscWireParticipantForeignTest, TakesWhatIsStandardAndDefaultsTheRest) {
    for (bool le : {false, true}) {
        HandList l(le);
        l.add(MIG_RTPS_PID_PROTOCOL_VERSION, l.value().u8(2).u8(4));
        l.add(MIG_RTPS_PID_VENDORID, l.value().u8(0x01).u8(0x99));
        l.add(MIG_RTPS_PID_PARTICIPANT_GUID, l.value().guid(PARTICIPANT_GUID));
        l.add(MIG_RTPS_PID_BUILTIN_ENDPOINT_SET, l.value().u32(0x3f));
        l.add(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, l.value().locator(1, 7410, 192, 168, 1, 5));
        l.add(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, l.value().locator(0x01000000, 1, 0, 0, 0, 1));
        l.add(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, l.value().locator(16, 7410, 10, 0, 0, 1));  // not ours to know
        l.add(DISC_WIRE_PID_PRODUCT_VERSION, l.value().u8(9).u8(9).u8(9).u8(9));
        l.add(static_cast<std::uint16_t>(DISC_WIRE_PID_ROLE_NAME | 0x4000u), l.value().str("theirs"));
        l.add(0x0bad, l.value().u32(1));
        const std::vector<std::uint8_t> payload = l.finish();

        DISCWireParticipantData d;
        const DISCWireDataResult r =
            DISCWireData_decodeParticipant(payload.data(), payload.size(), OTHER, nullptr, nullptr, &d);
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(d.parameter.protocolVersion, 0x0204);
        EXPECT_EQ(d.parameter.vendorId, 0x0199);
        EXPECT_EQ(d.parameter.builtinEndpointMask, 0x3fu);
        EXPECT_TRUE(OVXNtpTime_equal(d.parameter.leaseDuration, DISC_WIRE_DEFAULT_LEASE_DURATION));
        EXPECT_EQ(d.parameter.domainId, OTHER.domainId);
        EXPECT_EQ(d.parameter.domainTag, nullptr);
        EXPECT_EQ(d.parameter.productVersion.major, 0);
        EXPECT_EQ(d.parameter.entityName.role_name, nullptr);
        ASSERT_EQ(d.parameter.metatrafficUnicastLocators.count, 1);
        EXPECT_EQ(d.parameter.metatrafficUnicastLocators.locators[0].port, 7410u);
        EXPECT_EQ(d.parameter.metatrafficUnicastLocators.locators[0].address[12], 192);
        EXPECT_EQ(d.parameter.properties.length, 0);
        EXPECT_EQ(d.parameter.partition.length, 0);
    }
}

// What a sample must not hold, each refused with the parameter at fault.
struct Refusal {
    const char *what;
    std::uint16_t id;
    std::vector<std::uint8_t> (*value)(const HandList &l);
    int length;  // -1: the value's
    const char *reason;
};

const Refusal PARTICIPANT_REFUSALS[] = {
    {"unknown must-understand", 0x4abc, [](const HandList &l) { return l.value().u32(1).b; }, -1,
     "must-understand parameter not understood"},
    {"name over its bound", MIG_RTPS_PID_ENTITY_NAME, [](const HandList &l) { return l.value().str(std::string(256, 'n')).b; },
     -1, "string longer than its bound"},
    {"string without terminator", MIG_RTPS_PID_ENTITY_NAME,
     [](const HandList &l) { return l.value().u32(4).u8('a').u8('b').u8('c').u8('d').b; }, -1,
     "string without its terminator"},
    {"terminator inside", MIG_RTPS_PID_DOMAIN_TAG,
     [](const HandList &l) { return l.value().u32(4).u8('a').u8(0).u8('c').u8(0).b; }, -1,
     "string with a terminator inside"},
    {"string length past the value", MIG_RTPS_PID_ENTITY_NAME, [](const HandList &l) { return l.value().u32(0xfffffff0u).b; },
     -1, "parameter shorter than its value"},
    {"user data over its bound", MIG_RTPS_PID_USER_DATA,
     [](const HandList &l) { return l.value().u32(16385).bytes(std::vector<std::uint8_t>(16385, 1)).b; }, -1,
     "sequence longer than its bound"},
    {"property count past the value", MIG_RTPS_PID_PROPERTY_LIST, [](const HandList &l) { return l.value().u32(60).b; },
     -1, "parameter shorter than its value"},
    {"short GUID", MIG_RTPS_PID_PARTICIPANT_GUID, [](const HandList &l) { return l.value().u32(1).u32(2).b; }, -1,
     "parameter shorter than its value"},
    {"negative lease", MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION,
     [](const HandList &l) { return l.value().u32(0xfffffffeu).u32(0).b; }, -1, "negative duration"},
    {"length past the end", MIG_RTPS_PID_DOMAIN_ID, [](const HandList &l) { return l.value().u32(1).b; }, 400,
     "parameter length not a multiple of 4 or past the end"},
    {"length not a multiple of 4", MIG_RTPS_PID_DOMAIN_ID, [](const HandList &l) { return l.value().u32(1).b; }, 3,
     "parameter length not a multiple of 4 or past the end"},
};

TEST(DiscWireParticipantRefusalTest, EveryBoundAndLieIsRefusedWithItsReason) {
    for (const Refusal &c : PARTICIPANT_REFUSALS) {
        for (bool le : {false, true}) {
            HandList l(le);
            l.add(MIG_RTPS_PID_PARTICIPANT_GUID, l.value().guid(PARTICIPANT_GUID));
            Value v = l.value();
            v.b = c.value(l);
            l.add(c.id, v, c.length);
            const std::vector<std::uint8_t> payload = l.finish();
            DISCWireParticipantData d;
            const DISCWireDataResult r =
                DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, nullptr, nullptr, &d);
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.parameterId, c.id) << c.what;
            EXPECT_STREQ(r.reason, c.reason) << c.what;
        }
    }
}

TEST(DiscWireParticipantRefusalTest, TooManyLocatorsAndNoGuid) {
    HandList l(true);
    l.add(MIG_RTPS_PID_PARTICIPANT_GUID, l.value().guid(PARTICIPANT_GUID));
    for (int i = 0; i < 5; ++i) {
        l.add(MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR, l.value().locator(1, 7400, 239, 255, 0, 1));
    }
    std::vector<std::uint8_t> payload = l.finish();
    DISCWireParticipantData d;
    DISCWireDataResult r = DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, nullptr, nullptr, &d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.parameterId, MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR);
    EXPECT_STREQ(r.reason, "more locators than the list holds");

    HandList bare(false);
    bare.add(MIG_RTPS_PID_DOMAIN_ID, bare.value().u32(3));
    payload = bare.finish();
    r = DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, nullptr, nullptr, &d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.parameterId, MIG_RTPS_PID_PARTICIPANT_GUID);
    // The key hash of the sample stands in for a missing GUID.
    r = DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, &PARTICIPANT_GUID, nullptr, &d);
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(sameGuid(d.guid, PARTICIPANT_GUID));

    // Not a parameter list at all, and no sentinel.
    const std::uint8_t cdr[8] = {0x00, 0x01, 0x00, 0x00, 1, 0, 0, 0};
    EXPECT_FALSE(DISCWireData_decodeParticipant(cdr, sizeof cdr, OURS, nullptr, nullptr, &d).ok);
    EXPECT_FALSE(DISCWireData_decodeParticipant(nullptr, 0, OURS, nullptr, nullptr, &d).ok);
    payload.resize(payload.size() - 4);
    r = DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, &PARTICIPANT_GUID, nullptr, &d);
    EXPECT_STREQ(r.reason, "parameter list without sentinel");
}

// Every prefix and every single-octet change of a full announcement decodes
// or is refused; neither crashes (the sanitizers watch).
TEST(DiscWireParticipantRefusalTest, DamagedAnnouncementsNeverCrash) {
    FilledParticipant f;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, true, &payload).ok);
    DISCWireParticipantData d;
    for (std::size_t n = 0; n < payload.size(); ++n) {
        EXPECT_FALSE(DISCWireData_decodeParticipant(payload.data(), n, OURS, nullptr, nullptr, &d).ok);
    }
    for (std::size_t i = 4; i < payload.size(); ++i) {
        std::vector<std::uint8_t> damaged = payload;
        damaged[i] ^= 0xa5;
        DISCWireData_decodeParticipant(damaged.data(), damaged.size(), OURS, nullptr, nullptr, &d);
    }
}

}  // namespace
