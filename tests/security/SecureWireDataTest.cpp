// What secure participants put on the wire: the tokens and protection info
// of their discovery data and the generic messages of the secure builtin
// channels come back whole in both byte orders, every bound and every lie
// in a length is refused with a reason, and a secure submessage that
// nothing negotiated is dropped with a log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/disc/WireData.h"
#include "core/log/AdvLogger.h"
#include "core/rtps/MessageReceiver.h"
#include "core/reda/Result.h"
#include "core/rtps/Protocol.h"
#include "support/LogCapture.h"
#include "tests/core/disc/WireDataFixture.h"

namespace {

// The endpoint test takes the first three words from here and changes only the last, so its
// endpoint belongs to the same participant prefix.
constexpr MIGRtpsGuid kGuid{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x000001c1u};
// Passed to both the participant and the endpoint decoder as the sender's identity, so the
// payloads are read as coming from our own vendor and protocol version.
constexpr DISCWireDataSource kOurs{MIG_RTPS_VENDOR_ID, MIG_RTPS_PROTOCOL_VERSION, 0};

// Only the class id varies from token to token; the other arguments are fixed. Two tokens with
// different ids therefore show a swap, and equal ids give equal tokens.
DISCWireToken token(const std::string &classId) {
    return wiredata::tokenOf(classId, "dds.perm.ca.sn", "subject", "c.dh");
}

// Compares both property lists as well as the class id, so a decoder that kept the id but lost or
// reordered a property still fails.
bool sameToken(const DISCWireToken &a, const DISCWireToken &b) {
    return a.classId == b.classId && a.properties == b.properties && a.binaryProperties == b.binaryProperties;
}

// The parameter is the byte order handed to the encoders: true writes little-endian, false
// big-endian. The decoders are not told which, so they have to learn it from the payload itself.
class SecureWireDataTest : public ::testing::TestWithParam<bool> {};

TEST_P(SecureWireDataTest, ASecureParticipantsAnnouncementComesBackWhole) {
    DISCWireParticipantData data;
    data.guid = kGuid;
    data.parameter.domainId = 0;
    data.security.hasIdentityToken = true;
    data.security.identityToken = token("DDS:Auth:PKI-DH:1.0");
    data.security.hasPermissionsToken = true;
    data.security.permissionsToken = token("DDS:Access:Permissions:1.0");
    data.security.hasInfo = true;
    // The two masks differ, so a decoder that swapped them or read one twice would be caught by
    // the checks below.
    data.security.info = {0x80000003u, 0x80000001u};
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipantData(data, GetParam(), &payload).ok);

    DISCWireParticipantData back;
    const DISCWireDataResult r =
        DISCWireData_decodeParticipant(payload.data(), payload.size(), kOurs, nullptr, nullptr, &back);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(back.security.hasIdentityToken);
    EXPECT_TRUE(sameToken(back.security.identityToken, data.security.identityToken));
    EXPECT_TRUE(sameToken(back.security.permissionsToken, data.security.permissionsToken));
    EXPECT_EQ(back.security.info.attributes, 0x80000003u);
    EXPECT_EQ(back.security.info.pluginAttributes, 0x80000001u);
    // A copy keeps them (the holder copies its storage).
    const DISCWireParticipantData copy = back;
    EXPECT_TRUE(sameToken(copy.security.identityToken, data.security.identityToken));

    // An unsecured participant announces none of them.
    DISCWireParticipantData plain;
    plain.guid = kGuid;
    ASSERT_TRUE(DISCWireData_encodeParticipantData(plain, GetParam(), &payload).ok);
    // back still holds the secured announcement decoded above, so the three false flags below also
    // require the decoder to clear what an earlier call left in its output.
    ASSERT_TRUE(DISCWireData_decodeParticipant(payload.data(), payload.size(), kOurs, nullptr, nullptr, &back).ok);
    EXPECT_FALSE(back.security.hasIdentityToken);
    EXPECT_FALSE(back.security.hasPermissionsToken);
    EXPECT_FALSE(back.security.hasInfo);
}

TEST_P(SecureWireDataTest, AnEndpointsProtectionInfoComesBack) {
    DISCWireEndpointData data;
    DISCWireData_setEndpointDefaults(&data.record, true);
    data.record.guid = MIGRtpsGuid{kGuid.hostId, kGuid.appId, kGuid.instanceId, 0x00000102u};
    data.record.topicName = "Fruit";
    data.record.typeName = "Fruit::Type";
    data.hasSecurityInfo = true;
    // Again two different values, so that attributes and plug-in attributes cannot change places
    // unnoticed.
    data.securityInfo = {0x80000010u, 0x80000002u};
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeEndpoint(data, GetParam(), &payload).ok);
    DISCWireEndpointData back;
    const DISCWireDataResult r =
        DISCWireData_decodeEndpoint(payload.data(), payload.size(), true, kOurs, nullptr, nullptr, &back);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(back.hasSecurityInfo);
    EXPECT_EQ(back.securityInfo.attributes, 0x80000010u);
    EXPECT_EQ(back.securityInfo.pluginAttributes, 0x80000002u);
}

TEST_P(SecureWireDataTest, AGenericMessageComesBackWhole) {
    DISCWireGenericMessage m;
    m.sourceGuid = MIGRtpsGuid{1, 2, 3, 0x000201c3u};
    // Both 32-bit halves are set and differ: 7 * 2^32 + 9 = 30064771081. A lost high half would
    // read back as 9, and swapped halves as 9 * 2^32 + 7.
    m.sequenceNumber = (INT64_C(7) << 32) | 9;
    m.relatedSourceGuid = MIGRtpsGuid{4, 5, 6, 0x000201c3u};
    m.relatedSequenceNumber = 3;
    m.destinationParticipant = kGuid;
    m.classId = "dds.sec.auth";
    // Two tokens with different class ids show that the sequence keeps both its length and its
    // order.
    m.data = {token("request"), token("")};
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeGenericMessage(m, GetParam(), &payload).ok);
    // The second octet of the CDR encapsulation header names the byte order, 1 for little-endian
    // and 0 for big-endian. The round trip alone would not notice an encoder that ignored its
    // flag.
    EXPECT_EQ(payload[1], GetParam() ? 0x01 : 0x00);
    DISCWireGenericMessage back;
    const DISCWireDataResult r = DISCWireData_decodeGenericMessage(payload.data(), payload.size(), nullptr, &back);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(OVXOsapiGuid_equals(back.sourceGuid, m.sourceGuid));
    EXPECT_EQ(back.sequenceNumber, m.sequenceNumber);
    EXPECT_TRUE(OVXOsapiGuid_equals(back.relatedSourceGuid, m.relatedSourceGuid));
    EXPECT_EQ(back.relatedSequenceNumber, 3);
    EXPECT_TRUE(OVXOsapiGuid_equals(back.destinationParticipant, kGuid));
    EXPECT_EQ(back.classId, "dds.sec.auth");
    ASSERT_EQ(back.data.size(), 2u);
    EXPECT_TRUE(sameToken(back.data[0], m.data[0]));
    EXPECT_TRUE(sameToken(back.data[1], m.data[1]));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SecureWireDataTest, ::testing::Values(true, false));

// Every cut of a message and every count or length that lies is refused;
// nothing is read past the payload (the sanitizers watch).
TEST(SecureWireDataLimits, DamagedGenericMessagesAreRefused) {
    DISCWireGenericMessage m;
    m.classId = "dds.sec.auth";
    m.data = {token("request")};
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeGenericMessage(m, true, &payload).ok);
    DISCWireGenericMessage back;
    // Each proper prefix has to fail, so only the full length decodes. At n = 0 the vector is
    // empty and its data() may be null, so the size has to be checked before the first read.
    for (std::size_t n = 0; n < payload.size(); ++n) {
        // The copy makes the allocation end at the cut, which lets a sanitizer see a read one
        // octet too far. Passing a smaller size with the full buffer would hide it.
        std::vector<std::uint8_t> cut(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(DISCWireData_decodeGenericMessage(cut.data(), cut.size(), nullptr, &back).ok) << n;
    }
    // The token count (after the encapsulation, 96 octets of identities and
    // 4 + 13 of class id, aligned) claims more than the octets hold, or more
    // than the bound.
    const std::size_t countAt = 120;
    // CDR aligns from the end of the 4-octet encapsulation: 96 + 4 + 13 = 113 rounds up to 116,
    // and 4 + 116 = 120. A change to the class id's length moves this offset. The claim of 2 is
    // just one more than the single token present.
    for (std::uint32_t claim : {2u, 0x7fffffffu}) {
        std::vector<std::uint8_t> lie = payload;
        // The payload was encoded little-endian while memcpy writes in host order, so the claim is
        // read as the value named here when the host is little-endian too.
        std::memcpy(lie.data() + countAt, &claim, 4);
        const DISCWireDataResult r = DISCWireData_decodeGenericMessage(lie.data(), lie.size(), nullptr, &back);
        EXPECT_FALSE(r.ok) << claim;
    }
    // A token's binary value over its bound.
    DISCWireDataLimits limits = DISC_WIRE_DATA_LIMITS_DEFAULT;
    // Only this local copy of the limits is lowered, and the payload is the undamaged one, so the
    // bound is the sole cause of the refusal. The reason text is matched exactly and must change
    // together with the decoder's.
    limits.octetSequenceMaxLength = 4;
    const DISCWireDataResult r = DISCWireData_decodeGenericMessage(payload.data(), payload.size(), &limits, &back);
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(r.reason, "sequence longer than its bound");
    // Not a CDR payload at all.
    const std::uint8_t pl[] = {0x00, 0x03, 0x00, 0x00};
    EXPECT_FALSE(DISCWireData_decodeGenericMessage(pl, sizeof pl, nullptr, &back).ok);
}

TEST(SecureWireDataLimits, ADamagedTokenRefusesTheAnnouncement) {
    DISCWireParticipantData data;
    data.guid = kGuid;
    data.security.hasIdentityToken = true;
    data.security.identityToken = token("DDS:Auth:PKI-DH:1.0");
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipantData(data, true, &payload).ok);
    // The identity token's class id length, claimed past its parameter.
    const std::uint8_t pid[2] = {0x01, 0x10};
    // The pair is the parameter id 0x1001 as a little-endian payload stores it, which is why the
    // encoder above gets true. The search takes the first match; the parameterId check at the end
    // would expose a match elsewhere.
    auto at = std::search(payload.begin(), payload.end(), pid, pid + 2);
    ASSERT_NE(at, payload.end());
    const std::uint32_t huge = 0x1000;
    // Four octets past the match skip the parameter's id and length, two octets each, and land on
    // the class id's length word. It then claims 4096 octets.
    std::memcpy(&*(at + 4), &huge, 4);
    DISCWireParticipantData back;
    const DISCWireDataResult r =
        DISCWireData_decodeParticipant(payload.data(), payload.size(), kOurs, nullptr, nullptr, &back);
    EXPECT_FALSE(r.ok);
    // The result has to name the parameter that failed, not merely report a failure.
    EXPECT_EQ(r.parameterId, DISC_WIRE_PID_IDENTITY_TOKEN);
}

// Secure submessages of every id, whole or cut, from a peer: each is
// dropped with a log line and the rest of the datagram is still read.
TEST(SecureSubmessages, AreDroppedWithALogLine) {
    MIGRtpsMessageReceiver *receiver = MIGRtpsMessageReceiver_new();
    ASSERT_NE(receiver, nullptr);
    const MIGRtpsGuidPrefix local{0x0a, 0x0b, 0x0c};
    // The local prefix differs from the {1, 2, 3} used as the source in each header below, so the
    // datagrams count as coming from a peer.
    ASSERT_EQ(MIGRtpsMessageReceiver_addParticipant(receiver, &local), PRES_RETCODE_OK);
    std::uint32_t submodules = 0;
    std::uint32_t instrumentation = 0;
    // The log masks are set without reference to a receiver, so they outlive this test. They are
    // saved here and put back at the end, to keep other tests' logging as it was.
    MIGLog_getBitmaps(&submodules, &instrumentation);
    MIGLog_setBitmaps(0xffffffffu, OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION | OVX_LOG_BIT_WARN);
    LogCapture log;
    std::uint64_t sent = 0;
    // The counter is a uint8_t, so the loop ends only while MIG_RTPS_SECURE_LAST is below 0xff; at
    // 0xff it would wrap to 0 and go on.
    for (std::uint8_t id = MIG_RTPS_SECURE_FIRST; id <= MIG_RTPS_SECURE_LAST; ++id) {
        for (std::uint16_t length : {0, 4, 12}) {
            std::vector<std::uint8_t> datagram(20, 0);
            const MIGRtpsHeader header{2, 5, 0x0101, MIGRtpsGuidPrefix{1, 2, 3}};
            // The builder writes the RTPS header into the 20 octets reserved above. It was given a
            // raw pointer to them, and the push_back calls below may move the vector, so it must
            // not be used after begin().
            MIGRtpsMessageBuilder b(datagram.data(), datagram.size());
            ASSERT_EQ(b.begin(header), MIG_RTPS_BUILD_OK);
            datagram.push_back(id);
            datagram.push_back(MIG_RTPS_FLAG_E);
            // The E flag makes the length little-endian: low octet first, and a zero high octet
            // since no length here exceeds 12.
            datagram.push_back(static_cast<std::uint8_t>(length));
            datagram.push_back(0);
            // In RTPS a length of zero on the last submessage can mean that it runs to the end of
            // the message, so that case gets 7 octets behind its header. The others get exactly
            // what they announce.
            datagram.insert(datagram.end(), length == 0 ? 7 : length, 0xa5);
            MIGRtpsMessageReceiver_receive(receiver, datagram.data(), datagram.size(), nullptr);
            ++sent;
        }
    }
    MIGRtpsReceiverCounters counters{};
    MIGRtpsMessageReceiver_getCounters(receiver, &counters);
    const MIGRtpsSubmessageCounters &secure = counters.submessages[MIG_RTPS_COUNTER_SECURE];
    // Each submessage has to be counted exactly once, as dropped or as malformed, and the check
    // below needs at least one real drop, so refusing all of them as malformed would not pass.
    EXPECT_EQ(secure.dropped + secure.malformed, sent);
    EXPECT_EQ(secure.accepted, 0u);
    EXPECT_GT(secure.dropped, 0u) << secure.malformed;
    EXPECT_TRUE(log.contains("no protection to remove: dropped")) << log.all();
    MIGLog_setBitmaps(submodules, instrumentation);
    MIGRtpsMessageReceiver_removeParticipant(receiver, &local);
    MIGRtpsMessageReceiver_delete(receiver);
}

}  // namespace
