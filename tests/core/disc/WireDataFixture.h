// What the discovery wire-data tests share: a hand builder of parameter
// lists in either byte order (for what other peers send), and filled
// participant and endpoint announcements.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/disc/WireData.h"
#include "core/cdr/CdrStream.h"

namespace wiredata {

// A parameter value written by hand in a byte order.
class Value {
public:
    explicit Value(bool le) : le_(le) {}
    Value &u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Alignment counts from the start of this value, not of the whole payload: after one u8, a u16
    // gets one zero octet and lands at offset 2.
    Value &u16(std::uint16_t v) {
        pad(2);
        std::uint8_t o[2];
        OVXCdr_store16(o, v, le_);
        b.insert(b.end(), o, o + 2);
        return *this;
    }
    Value &u32(std::uint32_t v) {
        pad(4);
        std::uint8_t o[4];
        OVXCdr_store32(o, v, le_);
        b.insert(b.end(), o, o + 4);
        return *this;
    }
    // The length counts the closing NUL: "abc" is written as 4, then a, b, c, 0. Nothing is padded
    // after it; the next u16 or u32, or the list, does that.
    Value &str(const std::string &s) {
        u32(static_cast<std::uint32_t>(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    // Raw octets with neither length nor alignment; for a sequence, write its count with u32
    // first.
    Value &bytes(const std::vector<std::uint8_t> &v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // The conversion takes no byte order, so these 16 octets are the same in a little and a big
    // endian list.
    Value &guid(const MIGRtpsGuid &g) {
        DDS_Octet o[16];
        OVXOsapiGuid_toOctets(&g, o);
        b.insert(b.end(), o, o + 16);
        return *this;
    }
    // Writes 24 octets: kind and port in the list's byte order, then a 16-octet address with the
    // IPv4 address in its last four. The second address octet is b2 because b would hide the
    // vector.
    Value &locator(std::int32_t kind, std::uint32_t port, std::uint8_t a, std::uint8_t b2, std::uint8_t c,
                   std::uint8_t d) {
        u32(static_cast<std::uint32_t>(kind));
        u32(port);
        for (int i = 0; i < 12; ++i) {
            b.push_back(0);
        }
        b.insert(b.end(), {a, b2, c, d});
        return *this;
    }
    // Offsets within it keep their alignment in the payload up to 4, since the list starts each
    // value at a multiple of 4.
    std::vector<std::uint8_t> b;

private:
    // Adds zeros up to the next multiple of a, which must not be 0: with 5 octets written and a =
    // 4, three are added.
    void pad(std::size_t a) {
        while (b.size() % a != 0) {
            b.push_back(0);
        }
    }
    bool le_;
};

// A PL_CDR payload built parameter by parameter.
class HandList {
public:
    // The encapsulation identifier is written octet by octet, since its order is fixed whatever le
    // says: 00 03 for little endian, 00 02 for big, then two option octets.
    explicit HandList(bool le) : le_(le) { out_ = {0x00, static_cast<std::uint8_t>(le ? 0x03 : 0x02), 0x00, 0x00}; }
    // Hands out a value in the list's own byte order, so headers and contents agree.
    Value value() const { return Value(le_); }
    // Adds a parameter with its value padded to 4; length overrides the
    // length field (for lies).
    HandList &add(std::uint16_t id, const Value &v, int length = -1) { return addBytes(id, v.b, length); }
    // Takes v by copy, so the padding leaves the caller's octets alone. The length field normally
    // tells the padded size: 5 octets go out as 8 with length 8. An override changes that field
    // only, the octets still follow in full, and 0 counts as an override.
    HandList &addBytes(std::uint16_t id, std::vector<std::uint8_t> v, int length = -1) {
        while (v.size() % 4 != 0) {
            v.push_back(0);
        }
        std::uint8_t h[4];
        OVXCdr_store16(h, id, le_);
        OVXCdr_store16(h + 2, static_cast<std::uint16_t>(length >= 0 ? length : static_cast<int>(v.size())), le_);
        out_.insert(out_.end(), h, h + 4);
        out_.insert(out_.end(), v.begin(), v.end());
        return *this;
    }
    // Closes a copy with the sentinel, so the list itself stays open: more parameters can be added
    // and finish called again.
    std::vector<std::uint8_t> finish() const {
        std::vector<std::uint8_t> p = out_;
        std::uint8_t h[4];
        OVXCdr_store16(h, MIG_RTPS_PID_SENTINEL, le_);
        OVXCdr_store16(h + 2, 0, le_);
        p.insert(p.end(), h, h + 4);
        return p;
    }

private:
    bool le_;
    std::vector<std::uint8_t> out_;
};

inline bool sameGuid(const MIGRtpsGuid &a, const MIGRtpsGuid &b) {
    return a.hostId == b.hostId && a.appId == b.appId && a.instanceId == b.instanceId && a.objectId == b.objectId;
}

// A token of classId whose properties hold one value and one empty
// string, and one octet string (1 to 5) and one empty one.
inline DISCWireToken tokenOf(const std::string &classId, const std::string &property, const std::string &value,
                             const std::string &binaryProperty) {
    DISCWireToken t;
    t.classId = classId;
    t.properties = {{property, value}, {"empty", ""}};
    t.binaryProperties = {{binaryProperty, {1, 2, 3, 4, 5}}, {"none", {}}};
    return t;
}

// The endpoints of filledEndpoint share the first three fields; the last is the RTPS entity id of
// a participant.
inline constexpr MIGRtpsGuid PARTICIPANT_GUID = {0x01fe0a0bu, 0x0c0d0e0fu, 0x10111213u, 0x000001c1u};
inline constexpr DISCWireDataSource OURS = {MIG_RTPS_VENDOR_ID, MIG_RTPS_PROTOCOL_VERSION, 3};
// Ends in the same 3 as OURS, so that field does not account for a difference between results for
// the two.
inline constexpr DISCWireDataSource OTHER = {0x0199, 0x0204, 3};

// IPv4 sits in octets 12 to 15 of the address: last = 2 gives 127.0.0.2.
inline OVXNetioLocator udp(std::uint32_t port, std::uint8_t last) {
    OVXNetioLocator l{};
    l.kind = 1;
    l.port = port;
    l.address[12] = 127;
    l.address[15] = last;
    return l;
}

// A participant's parameter block with every field set, and the storage
// it points into.
struct FilledParticipant {
    PRESTransportInfo transports[2] = {{1, 65507}, {0x01000000, 65536}};
    DDS_Octet userData[5] = {1, 2, 3, 4, 5};
    PRESProperty properties[3] = {{const_cast<char *>("dds.sys_info.hostname"), const_cast<char *>("host"), 1},
                                  {const_cast<char *>("secret"), const_cast<char *>("not sent"), 0},
                                  {const_cast<char *>("app.empty"), const_cast<char *>(""), 1}};
    char name[16] = "participant A";
    char role[8] = "role";
    char partition[16] = "p1,p2";
    // Points into the arrays above, so this object must outlive each use of p, and p in a copy
    // would still point into the original.
    DISCParticipantParameter p{};
    // Not reachable from p; a test has to pass it separately.
    PRESLocatorQosPolicy defaultMulticast{};

    FilledParticipant() {
        p.protocolVersion = MIG_RTPS_PROTOCOL_VERSION;
        p.vendorId = MIG_RTPS_VENDOR_ID;
        // The fraction counts in 1/2^32 of a second, so this is 30.5 s.
        p.leaseDuration = OVXNtpTime{30, 0x80000000u};
        p.productVersion = PRES_PRODUCT_VERSION;
        p.builtinEndpointMask = 0x00000c3fu;
        p.extendedBuiltinEndpointMask = 0x3;
        p.domainId = 3;
        p.domainTag = "tag";
        // Counts written here and for userData and properties repeat the array sizes; change them
        // together.
        p.transportInfo = {2, 2, transports};
        p.reachabilityLeaseDuration = OVX_NTP_TIME_INFINITE;
        p.vendorBuiltinEndpointMask = 0x40;
        p.trustProtectionInfo[0] = 7;
        p.serviceKind = 2;
        p.trustAlgorithmInfo[9] = 9;
        p.metatrafficUnicastLocators.count = 2;
        p.metatrafficUnicastLocators.locators[0] = udp(8160, 1);
        p.metatrafficUnicastLocators.locators[1] = udp(8160, 2);
        p.metatrafficUnicastLocators.locators[1].kind = 0x01000000;  // our shared memory
        p.metatrafficMulticastLocators.count = 1;
        p.metatrafficMulticastLocators.locators[0] = udp(8150, 1);
        p.defaultUnicastLocators.count = 1;
        p.defaultUnicastLocators.locators[0] = udp(8161, 1);
        p.userData = {5, 5, userData};
        p.properties = {3, 3, properties, nullptr, 0};
        p.entityName = {name, role};
        // 16 is the size of the array, 5 the length of "p1,p2" without its NUL.
        p.partition = {16, 5, partition};
        defaultMulticast.count = 1;
        defaultMulticast.locators[0] = udp(8151, 1);
    }
};

// A writer's or reader's announcement with no field left at its default.
inline DISCWireEndpointData filledEndpoint(bool isWriter) {
    DISCWireEndpointData d;
    // Goes first, so that the values below replace the defaults and not the other way round.
    DISCWireData_setEndpointDefaults(&d.record, isWriter);
    PRESPsRemoteEndpointRecord &r = d.record;
    // The last octet of the object id is the RTPS entity kind: 02 a keyed writer, 07 a keyed
    // reader.
    r.guid = {PARTICIPANT_GUID.hostId, PARTICIPANT_GUID.appId, PARTICIPANT_GUID.instanceId,
              isWriter ? 0x00000102u : 0x00000207u};
    r.groupObjectId = isWriter ? 0x00000108u : 0x00000109u;
    r.topicName = "Square";
    r.typeName = "ShapeType";
    r.durability.kind = 1;
    r.deadline = OVXNtpTime{5, 0};
    r.latencyBudget = OVXNtpTime{0, 1000};
    r.liveliness.kind = 2;
    r.liveliness.lease_duration = OVXNtpTime{7, 0};
    // Each side gets the opposite of its DDS default, which is reliable for a writer and best
    // effort for a reader.
    r.reliability.kind = isWriter ? PRES_BEST_EFFORT_RELIABILITY_QOS : PRES_RELIABLE_RELIABILITY_QOS;
    r.reliability.max_blocking_time = OVXNtpTime{1, 0};
    r.ownership.kind = 1;
    r.destinationOrder.kind = 1;
    r.presentation = {2, 1, 1, 1};
    r.representation.length = 2;
    // XCDR2 first, then XCDR1; length says how many entries of value count.
    r.representation.value[0] = 2;
    r.representation.value[1] = 0;
    r.partitions = {"a*", "b"};
    r.userData = {1, 2, 3};
    r.topicData = {4};
    r.groupData = {5, 6, 7, 8, 9};
    r.properties = {{"p", "v"}};
    r.dataTags = {{"tag", "value"}};
    r.hasName = true;
    r.name = "endpoint";
    r.hasRoleName = true;
    r.roleName = "role";
    r.virtualGuid = {1, 2, 3, 4};
    r.serviceKind = 1;
    r.protocolVersion = MIG_RTPS_PROTOCOL_VERSION;
    r.vendorId = MIG_RTPS_VENDOR_ID;
    r.productVersion = PRES_PRODUCT_VERSION;
    r.disablePositiveAcks = true;
    // Each branch fills what only that kind of endpoint has; the other kind's fields keep their
    // defaults.
    if (isWriter) {
        r.durabilityService = {{2, 0}, 1, 4, {10, 20, 30}};
        r.lifespan = OVXNtpTime{60, 0};
        r.ownershipStrength = 12;
    } else {
        // A quarter of a second: 0x40000000 / 2^32.
        r.timeBasedFilter = OVXNtpTime{0, 0x40000000u};
        r.typeConsistency = {0, 0, 1, 1, 1, 1, 1};
        r.expectsInlineQos = true;
        r.maxSamplesPerRemoteWriter = 8;
        r.hasContentFilter = true;
        r.contentFilterTopicName = "BigSquares";
        r.filterClassName = "DDSSQL";
        // %0 stands for the first of filterParameters, so the filter reads x > 10.
        r.filterExpression = "x > %0";
        r.filterParameters = {"10"};
    }
    d.record.unicastLocators = {udp(9000, 1)};
    d.record.multicastLocators = {udp(9001, 1)};
    d.hasHistory = true;
    d.history = {1, 0};
    d.hasResourceLimits = true;
    d.resourceLimits = {100, 10, 10};
    d.transportPriority = 5;
    d.record.typeInformation = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x11, 0x22};
    d.participantGuid = PARTICIPANT_GUID;
    // Needs guid and groupObjectId set above: a writer's group gets the participant's first three
    // fields and 0x108.
    d.groupGuid = {r.guid.hostId, r.guid.appId, r.guid.instanceId, r.groupObjectId};
    return d;
}

}  // namespace wiredata
