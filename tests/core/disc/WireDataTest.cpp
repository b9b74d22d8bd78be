// The discovery parameter lists: what we announce comes back whole in both
// byte orders; what other peers send (their layouts built here by hand) is
// read with the standard defaults for what they leave out; every bound and
// every lie in a length is refused with a reason, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/disc/WireData.h"
#include "tests/core/disc/WireDataFixture.h"
#include "tests/support/AllocationFailure.h"

using namespace wiredata;

namespace {

// The four-iterator form of std::equal also compares the lengths, so a list that is only the
// beginning of the other is not equal. Kind, port and the whole address array must agree, in the
// same order.
bool sameLocators(std::span<const OVXNetioLocator> a, std::span<const OVXNetioLocator> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OVXNetioLocator &x, const OVXNetioLocator &y) {
        return x.kind == y.kind && x.port == y.port && std::memcmp(x.address, y.address, sizeof x.address) == 0;
    });
}
// Compares the counts themselves and then the entries that the spans cover.
bool sameLocators(const PRESLocatorQosPolicy &a, const PRESLocatorQosPolicy &b) {
    return a.count == b.count && sameLocators(PRESLocatorQosPolicy_span(a), PRESLocatorQosPolicy_span(b));
}

// Building a std::string from a null pointer is undefined, so null gets a text of its own. That
// also keeps a name that was not sent apart from one sent empty: "" does not equal "<null>".
std::string str(const char *s) { return s != nullptr ? s : "<null>"; }

// Every prefix of a whole payload is refused; every payload with one octet
// changed decodes or is refused, and neither crashes (the sanitizers watch).
template <typename Decode>
void expectDamageIsHandled(const std::vector<std::uint8_t> &payload, std::uint8_t flip, Decode decode) {
    // The loop stops short of the full size, since the whole payload is valid. It holds only for
    // payloads whose end is needed, such as a parameter list with its closing sentinel.
    for (std::size_t n = 0; n < payload.size(); ++n) {
        EXPECT_FALSE(decode(payload.data(), n).ok) << "prefix of " << n;
    }
    // Starts after the four octets of the encapsulation header, so the damage falls on the
    // parameters. The result is not checked, because a changed octet inside a name or a number may
    // still make a valid sample.
    for (std::size_t i = 4; i < payload.size(); ++i) {
        std::vector<std::uint8_t> damaged = payload;
        // Exclusive-or with a flip that is not zero changes the octet whatever it held: 0x03 with
        // 0xa5 becomes 0xa6. A flip of 0 would test nothing.
        damaged[i] ^= flip;
        decode(damaged.data(), damaged.size());
    }
}

// The parameter is the byte order, true for little-endian.
class DiscWireParticipantTest : public ::testing::TestWithParam<bool> {};

TEST_P(DiscWireParticipantTest, OurAnnouncementComesBackWhole) {
    const bool le = GetParam();
    FilledParticipant f;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, le, &payload).ok);
    // An ASSERT, because the next check reads the header by index.
    ASSERT_GE(payload.size(), 4u);
    // The second octet of the encapsulation id tells the parameter lists apart: 0x03 is
    // little-endian, 0x02 big-endian.
    EXPECT_EQ(payload[1], le ? 0x03 : 0x02);

    DISCWireParticipantData d;
    // No key hash is given, so the GUID can only have come from the payload itself.
    const DISCWireDataResult r =
        DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, nullptr, nullptr, &d);
    ASSERT_TRUE(r.ok) << r.reason << " " << r.parameterId;
    const DISCParticipantParameter &p = d.parameter;
    EXPECT_TRUE(sameGuid(d.guid, PARTICIPANT_GUID));
    EXPECT_EQ(p.protocolVersion, MIG_RTPS_PROTOCOL_VERSION);
    EXPECT_EQ(p.vendorId, MIG_RTPS_VENDOR_ID);
    EXPECT_TRUE(OVXNtpTime_equal(p.leaseDuration, f.p.leaseDuration));
    EXPECT_EQ(std::memcmp(&p.productVersion, &PRES_PRODUCT_VERSION, 4), 0);
    EXPECT_EQ(p.builtinEndpointMask, f.p.builtinEndpointMask);
    // The literals from here on repeat what FilledParticipant sets; a change to the fixture has to
    // be made here as well.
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
    // The length is asserted before five octets are compared, so a short buffer is not read past
    // its end.
    ASSERT_EQ(p.userData.length, 5);
    EXPECT_EQ(std::memcmp(p.userData.buffer, f.userData, 5), 0);
    // Only the propagated properties travel.
    ASSERT_EQ(p.properties.length, 2);
    EXPECT_EQ(str(p.properties.elements[0].name), "dds.sys_info.hostname");
    EXPECT_EQ(str(p.properties.elements[0].value), "host");
    // An empty value must come back as an empty string and not as null, which str() would show.
    EXPECT_EQ(str(p.properties.elements[1].name), "app.empty");
    EXPECT_EQ(str(p.properties.elements[1].value), "");
    EXPECT_EQ(p.properties.elements[1].propagate, 1);
    EXPECT_EQ(str(p.entityName.name), "participant A");
    EXPECT_EQ(str(p.entityName.role_name), "role");
    // Built from the pointer and the length, so the check does not count on a terminator after the
    // names. The two partitions travel as one text joined by a comma.
    EXPECT_EQ(std::string(p.partition.buffer, static_cast<std::size_t>(p.partition.length)), "p1,p2");

    // A copy points at its own storage and encodes to the same octets.
    std::vector<std::uint8_t> again;
    {
        DISCWireParticipantData copy(d);
        // Overwriting the source drops the storage it held. If the copy still pointed into it, the
        // two checks below would read freed memory, which the sanitizers report.
        d = DISCWireParticipantData();
        EXPECT_EQ(str(copy.record().parameter->entityName.name), "participant A");
        ASSERT_TRUE(DISCWireData_encodeParticipantData(copy, le, &again).ok);
        // The same question for assignment: the copy is destroyed at the end of this block, so d
        // must own what it holds by the time its tag is read below.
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
        // The list is rebuilt for each byte order from the same calls, so the expectations below
        // hold for both.
        HandList l(le);
        // The version and the vendor are written as single octets, not as a number, so both byte
        // orders must give 0x0204 and 0x0199.
        l.add(MIG_RTPS_PID_PROTOCOL_VERSION, l.value().u8(2).u8(4));
        l.add(MIG_RTPS_PID_VENDORID, l.value().u8(0x01).u8(0x99));
        l.add(MIG_RTPS_PID_PARTICIPANT_GUID, l.value().guid(PARTICIPANT_GUID));
        l.add(MIG_RTPS_PID_BUILTIN_ENDPOINT_SET, l.value().u32(0x3f));
        // Of the three unicast locators only this one, of kind 1, is expected to stay: the count
        // below is 1 and the port 7410. The two with other kinds are left out without refusing the
        // sample.
        l.add(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, l.value().locator(1, 7410, 192, 168, 1, 5));
        l.add(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, l.value().locator(0x01000000, 1, 0, 0, 0, 1));
        l.add(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, l.value().locator(16, 7410, 10, 0, 0, 1));  // not ours to know
        // The id means a product version only when the sender is ours. From this sender it must be
        // skipped, so the major number below is 0 and not 9.
        l.add(DISC_WIRE_PID_PRODUCT_VERSION, l.value().u8(9).u8(9).u8(9).u8(9));
        // The must-understand bit is set on a parameter specific to the sender's vendor. It must
        // be skipped, whereas the standard id 0x4abc with the same bit is refused in the table
        // further down.
        l.add(static_cast<std::uint16_t>(DISC_WIRE_PID_ROLE_NAME | 0x4000u), l.value().str("theirs"));
        // The id 0x0bad has the must-understand bit 0x4000 clear, so not knowing it is no reason
        // to refuse.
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
        // A sample that names no domain takes the one in the source passed by the caller.
        EXPECT_EQ(d.parameter.domainId, OTHER.domainId);
        // Null, not an empty string: the tag was never sent.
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
    // A plain function pointer, which lambdas without captures convert to, so the tables can be
    // constant arrays. The list is passed in because its value() starts a value in the list's own
    // byte order.
    std::vector<std::uint8_t> (*value)(const HandList &l);
    // Any other number is written as the parameter's length in place of the true one, while the
    // value stays as built: 400 over four octets, for example.
    int length;  // -1: the value's
    const char *reason;
};

// Each row breaks one rule. The length 0xfffffff0 lies so near 2^32 that adding 16 in 32 bits
// would wrap to 0 and pass a careless comparison. The count of 60 properties sits in a value that
// holds the count alone. The text "abcd" has length 4 with no zero among the four octets. As a
// signed number 0xfffffffe is -2, hence the negative lease. The user data really carries its 16385
// octets, so it fails on the bound and not on a short value.
const Refusal PARTICIPANT_REFUSALS[] = {
    {"unknown must-understand", 0x4abc, [](const HandList &l) { return l.value().u32(1).b; }, -1,
     "must-understand parameter not understood"},
    {"name over its bound", MIG_RTPS_PID_ENTITY_NAME,
     [](const HandList &l) { return l.value().str(std::string(256, 'n')).b; }, -1, "string longer than its bound"},
    {"string without terminator", MIG_RTPS_PID_ENTITY_NAME,
     [](const HandList &l) { return l.value().u32(4).u8('a').u8('b').u8('c').u8('d').b; }, -1,
     "string without its terminator"},
    {"terminator inside", MIG_RTPS_PID_DOMAIN_TAG,
     [](const HandList &l) { return l.value().u32(4).u8('a').u8(0).u8('c').u8(0).b; }, -1,
     "string with a terminator inside"},
    {"string length past the value", MIG_RTPS_PID_ENTITY_NAME,
     [](const HandList &l) { return l.value().u32(0xfffffff0u).b; }, -1, "parameter shorter than its value"},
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

// Each refusal of table in both byte orders: the parameters that make the
// rest of a valid sample (begin), then the one at fault, refused by decode.
template <std::size_t N, typename Begin, typename Decode>
void expectRefusals(const Refusal (&table)[N], Begin begin, Decode decode) {
    // The table is taken by reference to an array, so its size is deduced and a new row is picked
    // up without a count to change.
    for (const Refusal &c : table) {
        for (bool le : {false, true}) {
            HandList l(le);
            // The valid parameters come first, so that the decoder meets the one at fault in a
            // sample that is otherwise acceptable. The row is passed along so that begin can leave
            // out what the row itself supplies.
            begin(l, c);
            Value v = l.value();
            v.b = c.value(l);
            // The octets of the row go in with the row's length, which may contradict them on
            // purpose.
            l.add(c.id, v, c.length);
            const std::vector<std::uint8_t> payload = l.finish();
            const DISCWireDataResult r = decode(payload);
            EXPECT_FALSE(r.ok) << c.what;
            // The id is compared as it stood on the wire, with the must-understand bit: 0x4abc and
            // not 0x0abc.
            EXPECT_EQ(r.parameterId, c.id) << c.what;
            // Compares the text, so rewording a reason in the decoder means changing these tables
            // too.
            EXPECT_STREQ(r.reason, c.reason) << c.what;
        }
    }
}

TEST(DiscWireParticipantRefusalTest, EveryBoundAndLieIsRefusedWithItsReason) {
    // The GUID goes in first, otherwise a refusal could be for its absence. The row with the short
    // GUID therefore adds a second one after a valid one, and must still be refused.
    expectRefusals(
        PARTICIPANT_REFUSALS,
        [](HandList &l, const Refusal &) { l.add(MIG_RTPS_PID_PARTICIPANT_GUID, l.value().guid(PARTICIPANT_GUID)); },
        [](const std::vector<std::uint8_t> &payload) {
            // The record is gone when the caller reads the result, so the reason must not point
            // into it.
            DISCWireParticipantData d;
            return DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, nullptr, nullptr, &d);
        });
}

TEST(DiscWireParticipantRefusalTest, TooManyLocatorsAndNoGuid) {
    HandList l(true);
    l.add(MIG_RTPS_PID_PARTICIPANT_GUID, l.value().guid(PARTICIPANT_GUID));
    // Each of the five is valid by itself, so the refusal can only be for their number.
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
    // For something missing, the id reported is that of the parameter that should have been there.
    EXPECT_EQ(r.parameterId, MIG_RTPS_PID_PARTICIPANT_GUID);
    // The key hash of the sample stands in for a missing GUID.
    r = DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, &PARTICIPANT_GUID, nullptr, &d);
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(sameGuid(d.guid, PARTICIPANT_GUID));

    // Not a parameter list at all, and no sentinel.
    const std::uint8_t cdr[8] = {0x00, 0x01, 0x00, 0x00, 1, 0, 0, 0};
    EXPECT_FALSE(DISCWireData_decodeParticipant(cdr, sizeof cdr, OURS, nullptr, nullptr, &d).ok);
    // With no payload at all, the length of 0 must be looked at before the pointer is read.
    EXPECT_FALSE(DISCWireData_decodeParticipant(nullptr, 0, OURS, nullptr, nullptr, &d).ok);
    // The last four octets are the sentinel, its id and its length. The parameter before it stays
    // whole and the key hash supplies the GUID, so the sentinel is the only thing missing.
    payload.resize(payload.size() - 4);
    r = DISCWireData_decodeParticipant(payload.data(), payload.size(), OURS, &PARTICIPANT_GUID, nullptr, &d);
    EXPECT_STREQ(r.reason, "parameter list without sentinel");
}

TEST(DiscWireParticipantRefusalTest, DamagedAnnouncementsNeverCrash) {
    FilledParticipant f;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, true, &payload).ok);
    DISCWireParticipantData d;
    // All runs decode into the same record, so each one also starts from whatever an earlier
    // refused or damaged payload left there.
    expectDamageIsHandled(payload, 0xa5, [&](const std::uint8_t *data, std::size_t n) {
        return DISCWireData_decodeParticipant(data, n, OURS, nullptr, nullptr, &d);
    });
}

}  // namespace

namespace {

// One comparison per kind of member, so that the list below names members
// only.
bool same(const OVXNtpTime &a, const OVXNtpTime &b) { return OVXNtpTime_equal(a, b); }
bool same(const MIGRtpsGuid &a, const MIGRtpsGuid &b) { return sameGuid(a, b); }
bool same(const std::vector<OVXNetioLocator> &a, const std::vector<OVXNetioLocator> &b) { return sameLocators(a, b); }
bool same(const PRESProductVersion &a, const PRESProductVersion &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Compares only the entries in use. The length is clamped to the size of the array, so a negative
// length compares none and one that is too large does not read past the end.
bool same(const PRESDataRepresentationQosPolicy &a, const PRESDataRepresentationQosPolicy &b) {
    return a.length == b.length &&
           std::equal(a.value, a.value + std::clamp<DDS_Long>(a.length, 0, PRES_DATA_REPRESENTATION_MAX_IDS), b.value);
}
// An overload written for the exact type wins over this template, so it serves what is left:
// numbers, strings and containers that have their own ==.
template <typename T>
bool same(const T &a, const T &b) {
    return a == b;
}

// The member's name is turned into text and added to the message, since a failed EXPECT_TRUE would
// otherwise not say plainly which member differs.
#define EXPECT_SAME_MEMBER(a, b, member) EXPECT_TRUE(same((a).member, (b).member)) << #member

// Nothing ties this list to the record's definition: a member added there is compared here only
// once it is named below.
void expectSameEndpoint(const DISCWireEndpointData &a, const DISCWireEndpointData &b) {
    const PRESPsRemoteEndpointRecord &x = a.record;
    const PRESPsRemoteEndpointRecord &y = b.record;
#define SAME_RECORD(member) EXPECT_SAME_MEMBER(x, y, member)
    SAME_RECORD(isWriter);
    SAME_RECORD(guid);
    SAME_RECORD(groupObjectId);
    SAME_RECORD(topicName);
    SAME_RECORD(typeName);
    SAME_RECORD(durability.kind);
    SAME_RECORD(deadline);
    SAME_RECORD(latencyBudget);
    SAME_RECORD(liveliness.kind);
    SAME_RECORD(liveliness.lease_duration);
    SAME_RECORD(reliability.kind);
    SAME_RECORD(reliability.max_blocking_time);
    SAME_RECORD(ownership.kind);
    SAME_RECORD(destinationOrder.kind);
    SAME_RECORD(presentation.access_scope);
    SAME_RECORD(presentation.coherent_access);
    SAME_RECORD(presentation.ordered_access);
    SAME_RECORD(representation);
    SAME_RECORD(partitions);
    SAME_RECORD(userData);
    SAME_RECORD(topicData);
    SAME_RECORD(groupData);
    SAME_RECORD(properties);
    SAME_RECORD(dataTags);
    SAME_RECORD(hasName);
    SAME_RECORD(name);
    SAME_RECORD(hasRoleName);
    SAME_RECORD(roleName);
    SAME_RECORD(virtualGuid);
    SAME_RECORD(serviceKind);
    SAME_RECORD(protocolVersion);
    SAME_RECORD(vendorId);
    SAME_RECORD(productVersion);
    SAME_RECORD(disablePositiveAcks);
    SAME_RECORD(durabilityService.service_cleanup_delay);
    SAME_RECORD(durabilityService.history_kind);
    SAME_RECORD(durabilityService.history_depth);
    SAME_RECORD(durabilityService.resource_limits.max_samples);
    SAME_RECORD(durabilityService.resource_limits.max_samples_per_instance);
    SAME_RECORD(lifespan);
    // Each member is compared for writers and readers alike. One that a kind does not send must
    // therefore hold, in the fixture, the value that the decoder leaves for it.
    SAME_RECORD(ownershipStrength);
    SAME_RECORD(timeBasedFilter);
    SAME_RECORD(typeConsistency.kind);
    SAME_RECORD(typeConsistency.ignore_sequence_bounds);
    SAME_RECORD(typeConsistency.ignore_enum_literal_names);
    SAME_RECORD(expectsInlineQos);
    SAME_RECORD(maxSamplesPerRemoteWriter);
    SAME_RECORD(hasContentFilter);
    SAME_RECORD(contentFilterTopicName);
    SAME_RECORD(filterClassName);
    SAME_RECORD(filterExpression);
    SAME_RECORD(filterParameters);
    SAME_RECORD(typeInformation);
    SAME_RECORD(unicastLocators);
    SAME_RECORD(multicastLocators);
#undef SAME_RECORD
    // These belong to the decoded sample around the record, so they are compared on a and b
    // directly.
    EXPECT_SAME_MEMBER(a, b, participantGuid);
    EXPECT_SAME_MEMBER(a, b, groupGuid);
    EXPECT_SAME_MEMBER(a, b, hasHistory);
    EXPECT_SAME_MEMBER(a, b, history.kind);
    EXPECT_SAME_MEMBER(a, b, hasResourceLimits);
    EXPECT_SAME_MEMBER(a, b, resourceLimits.max_instances);
    EXPECT_SAME_MEMBER(a, b, transportPriority);
}

// The kind of endpoint chooses both the fixture and the way the payload is read; le is the byte
// order of the encoding.
struct EndpointCase {
    bool isWriter;
    bool le;
};

class DiscWireEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(DiscWireEndpointTest, OurAnnouncementComesBackWhole) {
    const EndpointCase c = GetParam();
    const DISCWireEndpointData sent = filledEndpoint(c.isWriter);
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeEndpoint(sent, c.le, &payload).ok);
    DISCWireEndpointData got;
    const DISCWireDataResult r =
        DISCWireData_decodeEndpoint(payload.data(), payload.size(), c.isWriter, OURS, nullptr, nullptr, &got);
    ASSERT_TRUE(r.ok) << r.reason << " " << r.parameterId;
    // Members and octets are both compared, as each misses something. A member that both the
    // encoder and the decoder forget leaves the octets equal, while one missing from the member
    // list can still show in the octets.
    expectSameEndpoint(sent, got);
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(DISCWireData_encodeEndpoint(got, c.le, &again).ok);
    EXPECT_EQ(again, payload);

    // Runs last because it decodes into got again and again, after the comparisons that need its
    // content are done.
    expectDamageIsHandled(payload, 0x5a, [&](const std::uint8_t *data, std::size_t n) {
        return DISCWireData_decodeEndpoint(data, n, c.isWriter, OURS, nullptr, nullptr, &got);
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiscWireEndpointTest,
                         ::testing::Values(EndpointCase{true, true}, EndpointCase{true, false},
                                           EndpointCase{false, true}, EndpointCase{false, false}),
                         [](const ::testing::TestParamInfo<EndpointCase> &i) {
                             // The test framework wants unique names made of letters and digits,
                             // here WriterLE, WriterBE, ReaderLE and ReaderBE.
                             return std::string(i.param.isWriter ? "Writer" : "Reader") + (i.param.le ? "LE" : "BE");
                         });

// The least another vendor may send: the GUID, the names, and (for the
// reader) a time-based filter in the writer's place, our own parameters
// and an old four-octet type consistency.
TEST(DiscWireEndpointForeignTest, AbsentQosIsTheDefaultOfTheEntityKind) {
    const MIGRtpsGuid writer{0x01990001u, 2, 3, 0x00000102u};
    for (bool le : {false, true}) {
        for (bool isWriter : {true, false}) {
            HandList l(le);
            l.add(MIG_RTPS_PID_ENDPOINT_GUID, l.value().guid(writer));
            l.add(MIG_RTPS_PID_TOPIC_NAME, l.value().str("Square"));
            l.add(MIG_RTPS_PID_TYPE_NAME, l.value().str("ShapeType"));
            // Each kind gets a parameter that belongs to the other: a filter for the writer, a
            // lifespan for the reader. The one second it carries must not be taken, so below the
            // lifespan stays infinite and the filter zero for both.
            l.add(isWriter ? MIG_RTPS_PID_TIME_BASED_FILTER : MIG_RTPS_PID_LIFESPAN, l.value().u32(1).u32(0));
            // One of our own parameters sent by another vendor: the 4 must not reach the record,
            // where 0 is expected.
            l.add(DISC_WIRE_PID_SERVICE_KIND, l.value().u32(4));
            // Four zero octets read the same in both byte orders. The reader takes kind 0 from
            // them, while the writer ignores them and keeps the default 1.
            l.add(MIG_RTPS_PID_TYPE_CONSISTENCY, l.value().u32(0));
            const std::vector<std::uint8_t> payload = l.finish();
            DISCWireEndpointData d;
            const DISCWireDataResult r =
                DISCWireData_decodeEndpoint(payload.data(), payload.size(), isWriter, OTHER, nullptr, nullptr, &d);
            ASSERT_TRUE(r.ok) << r.reason;
            const PRESPsRemoteEndpointRecord &e = d.record;
            EXPECT_EQ(e.isWriter, isWriter);
            EXPECT_EQ(e.topicName, "Square");
            // The one default here that depends on the kind: an absent reliability means reliable
            // for a writer and best effort for a reader.
            EXPECT_EQ(e.reliability.kind, isWriter ? PRES_RELIABLE_RELIABILITY_QOS : PRES_BEST_EFFORT_RELIABILITY_QOS);
            EXPECT_EQ(e.durability.kind, 0);
            EXPECT_TRUE(same(e.deadline, OVX_NTP_TIME_INFINITE));
            EXPECT_TRUE(same(e.liveliness.lease_duration, OVX_NTP_TIME_INFINITE));
            EXPECT_TRUE(same(e.lifespan, OVX_NTP_TIME_INFINITE));
            EXPECT_TRUE(same(e.timeBasedFilter, OVXNtpTime{0, 0}));
            // An absent representation does not leave the list empty: it becomes one entry with
            // the value 0. The length is asserted before that entry is read.
            ASSERT_EQ(e.representation.length, 1);
            EXPECT_EQ(e.representation.value[0], 0);
            EXPECT_EQ(e.serviceKind, 0);  // not ours to read
            // The payload names neither vendor nor version, so both come from the source that the
            // caller passed.
            EXPECT_EQ(e.vendorId, OTHER.vendorId);
            EXPECT_EQ(e.protocolVersion, OTHER.protocolVersion);
            EXPECT_EQ(e.typeConsistency.kind, isWriter ? 1 : 0);  // a writer has none: the default stays
            // The participant's GUID was not sent either. It is derived from the endpoint's: the
            // same three prefix words, with the entity id replaced by 0x1c1.
            EXPECT_TRUE(
                sameGuid(d.participantGuid, MIGRtpsGuid{writer.hostId, writer.appId, writer.instanceId, 0x000001c1u}));
            EXPECT_EQ(e.groupObjectId, 0u);
            EXPECT_TRUE(d.record.typeInformation.empty());
        }
    }
}

TEST(DiscWireEndpointForeignTest, OlderEncodingsAreRead) {
    HandList l(false);
    l.add(MIG_RTPS_PID_ENDPOINT_GUID, l.value().guid(PARTICIPANT_GUID));
    // A string's length normally counts its terminator, so even an empty one has 1. The length 0
    // must be read as an empty name and still count as a topic name that was sent.
    l.add(MIG_RTPS_PID_TOPIC_NAME, l.value().u32(0));  // a length without even the terminator
    l.add(MIG_RTPS_PID_TYPE_NAME, l.value().str("T"));
    // The kind 3 is read as reliable.
    l.add(MIG_RTPS_PID_RELIABILITY, l.value().u32(3).u32(0).u32(0));
    // The short form: a 16-bit kind and two single-octet flags, four octets in all. The flags
    // after those two are absent and keep their defaults.
    l.add(MIG_RTPS_PID_TYPE_CONSISTENCY, l.value().u16(1).u8(0).u8(0));
    const std::vector<std::uint8_t> payload = l.finish();
    DISCWireEndpointData d;
    const DISCWireDataResult r =
        DISCWireData_decodeEndpoint(payload.data(), payload.size(), false, OTHER, nullptr, nullptr, &d);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(d.record.topicName, "");
    EXPECT_EQ(d.record.reliability.kind, PRES_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(d.record.typeConsistency.kind, 1);
    EXPECT_EQ(d.record.typeConsistency.ignore_sequence_bounds, 0);
    EXPECT_EQ(d.record.typeConsistency.ignore_string_bounds, 0);
    EXPECT_EQ(d.record.typeConsistency.ignore_member_names, 0);  // not sent: the default
}

// Values that only this library knows go out as what they mean on the wire.
TEST(DiscWireEndpointForeignTest, LocalOnlyValuesGoOutAsTheirWireMeaning) {
    DISCWireEndpointData sent = filledEndpoint(false);
    // The three values set here cannot be sent as they are; scope 3, for one, is refused by the
    // decoder in the table below. The encoder has to turn them into 0, 0 and 1, as checked after
    // the decoding.
    sent.record.representation.length = 1;
    sent.record.representation.value[0] = -1;   // automatic
    sent.record.presentation.access_scope = 3;  // highest offered
    sent.record.typeConsistency.kind = 2;       // automatic
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeEndpoint(sent, true, &payload).ok);
    DISCWireEndpointData got;
    // Read as from another vendor, so the result is what a foreign sender's sample with these
    // octets would give.
    ASSERT_TRUE(DISCWireData_decodeEndpoint(payload.data(), payload.size(), false, OTHER, nullptr, nullptr, &got).ok);
    ASSERT_EQ(got.record.representation.length, 1);
    EXPECT_EQ(got.record.representation.value[0], 0);
    EXPECT_EQ(got.record.presentation.access_scope, 0);
    EXPECT_EQ(got.record.typeConsistency.kind, 1);
}

// The enumeration rows step just outside the accepted range, below it (reliability 0) or above it
// (durability 4, liveliness 3). The deadline of 0x80000000 seconds is the most negative 32-bit
// number. Rows that break a bound carry all the content they announce, as with the five
// representations, so they are refused for the bound and not for a value that ends too soon.
const Refusal ENDPOINT_REFUSALS[] = {
    {"presentation scope 3", MIG_RTPS_PID_PRESENTATION, [](const HandList &l) { return l.value().u32(3).u32(0).b; }, -1,
     "enumeration value out of range"},
    {"durability out of range", MIG_RTPS_PID_DURABILITY, [](const HandList &l) { return l.value().u32(4).b; }, -1,
     "enumeration value out of range"},
    {"reliability kind 0", MIG_RTPS_PID_RELIABILITY, [](const HandList &l) { return l.value().u32(0).u32(0).u32(0).b; },
     -1, "enumeration value out of range"},
    {"liveliness kind 3", MIG_RTPS_PID_LIVELINESS, [](const HandList &l) { return l.value().u32(3).u32(0).u32(0).b; },
     -1, "enumeration value out of range"},
    {"partitions over their count", MIG_RTPS_PID_PARTITION,
     [](const HandList &l) {
         Value v = l.value().u32(65);
         // All 65 names are really written, so the value is as long as its count claims and only
         // the number of names is at fault.
         for (int i = 0; i < 65; ++i) {
             v.str("p");
         }
         return v.b;
     },
     -1, "sequence longer than its bound"},
    {"five representations", MIG_RTPS_PID_DATA_REPRESENTATION,
     [](const HandList &l) { return l.value().u32(5).u16(0).u16(0).u16(0).u16(0).u16(0).b; }, -1,
     "sequence longer than its bound"},
    {"type name over its bound", MIG_RTPS_PID_TYPE_NAME,
     [](const HandList &l) { return l.value().str(std::string(1024, 't')).b; }, -1, "string longer than its bound"},
    {"filter expression over its bound", MIG_RTPS_PID_CONTENT_FILTER_PROPERTY,
     [](const HandList &l) {
         // The first three strings are within bounds and the parameter list is empty, which leaves
         // the expression of 4097 characters as the only fault.
         return l.value().str("cft").str("Square").str("DDSSQL").str(std::string(4097, 'x')).u32(0).b;
     },
     -1, "string longer than its bound"},
    {"type information over its bound", MIG_RTPS_PID_TYPE_INFORMATION,
     [](const HandList &) { return std::vector<std::uint8_t>(16388, 0); }, -1, "sequence longer than its bound"},
    {"negative deadline", MIG_RTPS_PID_DEADLINE, [](const HandList &l) { return l.value().u32(0x80000000u).u32(0).b; },
     -1, "negative duration"},
};

TEST(DiscWireEndpointRefusalTest, EveryBoundAndEnumerationIsChecked) {
    expectRefusals(
        ENDPOINT_REFUSALS,
        [](HandList &l, const Refusal &c) {
            l.add(MIG_RTPS_PID_ENDPOINT_GUID, l.value().guid(PARTICIPANT_GUID));
            l.add(MIG_RTPS_PID_TOPIC_NAME, l.value().str("Square"));
            // The row about the type name brings its own, so a valid one is not put before it. The
            // other rows need it, as a missing type name is refused too.
            if (c.id != MIG_RTPS_PID_TYPE_NAME) {
                l.add(MIG_RTPS_PID_TYPE_NAME, l.value().str("T"));
            }
        },
        [](const std::vector<std::uint8_t> &payload) {
            DISCWireEndpointData d;
            // Every row is read as a reader, since some parameters are skipped for a writer.
            return DISCWireData_decodeEndpoint(payload.data(), payload.size(), false, OTHER, nullptr, nullptr, &d);
        });
}

TEST(DiscWireEndpointRefusalTest, TheGuidAndTheNamesAreRequired) {
    struct Case {
        bool guid, topic, type;
        std::uint16_t failedId;
    };
    // Each case leaves out exactly one of the three, so the id reported can point at nothing else.
    for (const Case &c :
         {Case{false, true, true, MIG_RTPS_PID_ENDPOINT_GUID}, Case{true, false, true, MIG_RTPS_PID_TOPIC_NAME},
          Case{true, true, false, MIG_RTPS_PID_TYPE_NAME}}) {
        HandList l(true);
        if (c.guid) {
            l.add(MIG_RTPS_PID_ENDPOINT_GUID, l.value().guid(PARTICIPANT_GUID));
        }
        if (c.topic) {
            l.add(MIG_RTPS_PID_TOPIC_NAME, l.value().str("Square"));
        }
        if (c.type) {
            l.add(MIG_RTPS_PID_TYPE_NAME, l.value().str("T"));
        }
        const std::vector<std::uint8_t> payload = l.finish();
        DISCWireEndpointData d;
        // No key hash is passed, so nothing can stand in for the missing endpoint GUID.
        const DISCWireDataResult r =
            DISCWireData_decodeEndpoint(payload.data(), payload.size(), true, OTHER, nullptr, nullptr, &d);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.parameterId, c.failedId);
    }
}

// ---- Keys and participant messages --------------------------------------------------------------

TEST(DiscWireKeyTest, KeysCarryTheGuidAndTheHashIsItsOctets) {
    std::uint8_t hash[16];
    DISCWireData_keyHash(PARTICIPANT_GUID, hash);
    // The hash holds the GUID's four words with the most significant octet first, whatever the
    // machine's own order: the host id 0x01fe... starts with 0x01 and 0xfe, and the entity id ends
    // in 0xc1.
    EXPECT_EQ(hash[0], 0x01);
    EXPECT_EQ(hash[1], 0xfe);
    EXPECT_EQ(hash[15], 0xc1);
    EXPECT_TRUE(sameGuid(DISCWireData_guidFromKeyHash(hash), PARTICIPANT_GUID));

    for (bool participant : {true, false}) {
        for (bool le : {true, false}) {
            std::vector<std::uint8_t> payload;
            ASSERT_TRUE(DISCWireData_encodeKey(PARTICIPANT_GUID, participant, le, &payload).ok);
            // The header takes 4 octets, the parameter 4 for id and length plus 16 for the GUID,
            // and the sentinel 4, which makes 28.
            EXPECT_EQ(payload.size(), 4u + 20u + 4u);
            MIGRtpsGuid guid{};
            ASSERT_TRUE(DISCWireData_decodeKey(payload.data(), payload.size(), participant, OTHER, &guid).ok);
            EXPECT_TRUE(sameGuid(guid, PARTICIPANT_GUID));
            // The other kind's key is not this one.
            EXPECT_FALSE(DISCWireData_decodeKey(payload.data(), payload.size(), !participant, OTHER, &guid).ok);
        }
    }
    // A peer that sends the key hash in the payload instead.
    HandList l(false);
    // The GUID parameter itself is absent, so the decoder has to accept this one in its place.
    l.add(MIG_RTPS_PID_KEY_HASH, l.value().guid(PARTICIPANT_GUID));
    // The same id makes a participant announcement fail, so the key decoder follows a looser rule
    // of its own.
    l.add(0x4abc, l.value().u32(0));  // not ours to understand, and no matter for a key
    const std::vector<std::uint8_t> payload = l.finish();
    MIGRtpsGuid guid{};
    ASSERT_TRUE(DISCWireData_decodeKey(payload.data(), payload.size(), false, OTHER, &guid).ok);
    EXPECT_TRUE(sameGuid(guid, PARTICIPANT_GUID));
}

TEST(DiscWireParticipantMessageTest, RoundTripAndBounds) {
    for (bool le : {true, false}) {
        DISCWireParticipantMessage m;
        m.prefix = {0x01fe0001u, 2, 3};
        m.kind = DISC_WIRE_PARTICIPANT_MESSAGE_MANUAL;
        m.data = {9, 8, 7};
        std::vector<std::uint8_t> payload;
        ASSERT_TRUE(DISCWireData_encodeParticipantMessage(m, le, &payload).ok);
        // Header, prefix, kind, length and three octets of data make 27: nothing is added to fill
        // the last word.
        ASSERT_EQ(payload.size(), 4u + 12u + 4u + 4u + 3u);
        EXPECT_EQ(payload[1], le ? 0x01 : 0x00);
        // Index 19 holds 0x02 in both byte orders, so the kind is written as four octets in a
        // fixed order and is not swapped like the length.
        EXPECT_EQ(payload[4 + 12 + 3], 0x02);  // the kind's last octet
        DISCWireParticipantMessage got;
        ASSERT_TRUE(DISCWireData_decodeParticipantMessage(payload.data(), payload.size(), nullptr, &got).ok);
        EXPECT_TRUE(got.prefix == m.prefix);
        EXPECT_EQ(got.kind, m.kind);
        EXPECT_EQ(got.data, m.data);
        // Unlike a parameter list, this message has no sentinel. The cuts inside the data are
        // noticed because the length still says 3.
        for (std::size_t n = 0; n < payload.size(); ++n) {
            EXPECT_FALSE(DISCWireData_decodeParticipantMessage(payload.data(), n, nullptr, &got).ok);
        }
        DISCWireDataLimits limits = DISC_WIRE_DATA_LIMITS_DEFAULT;
        // A bound of 2 against three octets of data. The message itself is whole, so the refusal
        // shows that the caller's limits are applied.
        limits.octetSequenceMaxLength = 2;
        const DISCWireDataResult r =
            DISCWireData_decodeParticipantMessage(payload.data(), payload.size(), &limits, &got);
        EXPECT_FALSE(r.ok);
        EXPECT_STREQ(r.reason, "sequence longer than its bound");
    }
    // A parameter list with nothing but its sentinel: four octets after the header, where prefix,
    // kind and length alone need 20.
    const std::uint8_t pl[8] = {0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    DISCWireParticipantMessage got;
    EXPECT_FALSE(DISCWireData_decodeParticipantMessage(pl, sizeof pl, nullptr, &got).ok);
    // Peers give the same bytes a parameter-list id: the byte-order bit
    // decides, an unknown id refuses.
    DISCWireParticipantMessage m;
    m.prefix = {0x01fe0001u, 2, 3};
    m.data = {5};
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipantMessage(m, true, &payload).ok);
    // The lowest bit of 0x03 is set as in 0x01, so the little-endian length is still read
    // correctly. In 0x05 that bit is set as well, yet the message is refused: the id is checked,
    // not only the bit.
    payload[1] = 0x03;
    ASSERT_TRUE(DISCWireData_decodeParticipantMessage(payload.data(), payload.size(), nullptr, &got).ok);
    EXPECT_EQ(got.data, m.data);
    payload[1] = 0x05;
    EXPECT_FALSE(DISCWireData_decodeParticipantMessage(payload.data(), payload.size(), nullptr, &got).ok);
}

// An exhausted heap at any allocation of an encode or a decode is reported
// as such, never thrown, and the next call works.
TEST(DiscWireAllocationTest, EveryFailedAllocationIsReported) {
    // The inputs of all four sweeps are built before any allocation is made to fail, so the
    // failures fall on the calls under test.
    FilledParticipant f;
    const DISCWireEndpointData reader = filledEndpoint(false);
    std::vector<std::uint8_t> participantPayload;
    std::vector<std::uint8_t> readerPayload;
    ASSERT_TRUE(
        DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, true, &participantPayload).ok);
    ASSERT_TRUE(DISCWireData_encodeEndpoint(reader, false, &readerPayload).ok);
    // Judges one run: when an allocation was made to fail, the call must refuse with exactly this
    // reason, otherwise it must succeed. The number n is printed to tell which allocation it was.
    const auto check = [](const DISCWireDataResult &r, long n, bool failed) {
        if (failed) {
            EXPECT_FALSE(r.ok) << n;
            EXPECT_STREQ(r.reason, "out of memory") << n;
        } else {
            EXPECT_TRUE(r.ok) << r.reason;
        }
    };
    // The outputs are shared by all runs of a sweep, so each call also has to cope with what a
    // failed one left in them.
    std::vector<std::uint8_t> out;
    DISCWireParticipantData participant;
    DISCWireEndpointData endpoint;
    // Does nothing, so the outputs are not reset here between runs.
    const auto nothing = [] {};
    EXPECT_GT(
        allocationSweep(
            nothing,
            [&] { return DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, true, &out); },
            check),
        1);
    // The payload to read was encoded above, so only the decoder's own allocations are swept.
    EXPECT_GT(allocationSweep(
                  nothing,
                  [&] {
                      return DISCWireData_decodeParticipant(participantPayload.data(), participantPayload.size(), OURS,
                                                            nullptr, nullptr, &participant);
                  },
                  check),
              1);
    EXPECT_GT(allocationSweep(
                  nothing, [&] { return DISCWireData_encodeEndpoint(reader, true, &out); }, check),
              1);
    EXPECT_GT(allocationSweep(
                  nothing,
                  [&] {
                      return DISCWireData_decodeEndpoint(readerPayload.data(), readerPayload.size(), false, OURS,
                                                         nullptr, nullptr, &endpoint);
                  },
                  check),
              1);
    // Read after the sweeps: the records hold their full content although failed runs wrote to the
    // same objects before.
    EXPECT_EQ(str(participant.parameter.entityName.name), "participant A");
    EXPECT_EQ(endpoint.record.filterExpression, "x > %0");
}

}  // namespace
