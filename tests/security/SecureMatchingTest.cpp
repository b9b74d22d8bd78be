// Two secure participants of one process authenticate each other over the
// secure channel before their endpoints match; access control decides
// which remote endpoints match.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/pres/participant/Participant.h"
#include "core/sec/SecureWire.h"
#include "core/sec/Security.h"
#include "security/SecurityFixture.h"
#include "src/security/ParticipantSecurity.h"
#include "support/HeadAccess.h"
#include "support/LogCapture.h"

namespace {

// What the secure channel carried, by class id.
struct Carried {
    std::mutex mutex;
    std::multiset<std::string> classes;
};

void observe(void *data, const void *message, int) {
    auto *c = static_cast<Carried *>(data);
    const auto *m = static_cast<const DDS_ParticipantGenericMessage *>(message);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->classes.insert(m->message_class_id != nullptr ? m->message_class_id : "");
}

struct Pair {
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
};

DDS_Topic *topicOn(DDS_DomainParticipant *p, const char *name) {
    if (DDS_StringTypeSupport_register_type(p, "DDS::String") != DDS_RETCODE_OK) {
        return nullptr;
    }
    return DDS_DomainParticipant_create_topic(p, name, "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
}

Pair endpoints(DDS_DomainParticipant *a, DDS_DomainParticipant *b, const char *topic) {
    Pair pair;
    DDS_Topic *ta = topicOn(a, topic);
    DDS_Topic *tb = topicOn(b, topic);
    if (ta == nullptr || tb == nullptr) {
        return pair;
    }
    pair.writer = DDS_DomainParticipant_create_datawriter(a, ta, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    pair.reader = DDS_DomainParticipant_create_datareader(b, DDS_Topic_as_topicdescription(tb),
                                                          &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    return pair;
}

DDS_Long matchedReaders(DDS_DataWriter *w) {
    DDS_PublicationMatchedStatus s;
    DDS_PublicationMatchedStatus_initialize(&s);
    DDS_DataWriter_get_publication_matched_status(w, &s);
    return s.current_count;
}

MIGRtpsGuidPrefix prefixOf(DDS_DomainParticipant *p) {
    return MIGRtpsGuidPrefix{ddstest::headOf(p)->guid.hostId, ddstest::headOf(p)->guid.appId,
                             ddstest::headOf(p)->guid.instanceId};
}

// The suite's participant attributes: the algorithms it agrees on, with
// the flags set gives.
template <typename Set>
void useAttributes(TestSecurityPluginControl *control, Set set) {
    DDS_ParticipantTrustAttributes attributes = TestSecurityPlugin_attributes();
    set(attributes);
    control->attributes = attributes;
    control->attributes_set = 1;
}

}  // namespace

class SecureMatchingTest : public SecurityFixture {
protected:
    void SetUp() override {
        SecurityFixture::SetUp();
        PRESSecurityChannel_setMessageObserver(observe, &carried_);
    }
    void TearDown() override {
        SecurityFixture::TearDown();
        PRESSecurityChannel_setMessageObserver(nullptr, nullptr);
    }
    Carried carried_;
};

TEST_F(SecureMatchingTest, TwoSecureParticipantsAuthenticateOverTheSecureChannelBeforeTheirEndpointsMatch) {
    // Join access control and protected RTPS messages: every step runs.
    useAttributes(control_, [](DDS_ParticipantTrustAttributes &a) {
        a.is_access_protected = 1;
        a.is_rtps_protected = 1;
    });
    DDS_DomainParticipant *a = create(63);
    DDS_DomainParticipant *b = create(63);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The handshake: a request and its reply, then the crypto tokens each
    // side sends the other.
    EXPECT_EQ(carried_.classes.count("dds.sec.auth"), 2u);
    EXPECT_EQ(carried_.classes.count("dds.sec.participant_crypto_tokens"), 2u);
    for (const char *step :
         {"validate_remote_identity", "get_authenticated_peer_credential_token", "validate_remote_permissions",
          "check_remote_participant", "get_shared_secret", "register_matched_remote_participant",
          "create_local_participant_interceptor_state", "set_remote_participant_interceptor_state"}) {
        EXPECT_EQ(callCount(step), 2) << step;
    }
    EXPECT_EQ(callCount("begin_handshake_request"), 1);
    EXPECT_EQ(callCount("begin_handshake_reply"), 1);
    EXPECT_EQ(callCount("process_handshake"), 1);
    EXPECT_TRUE(PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(prefixOf(a), prefixOf(b)));
    EXPECT_TRUE(PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(prefixOf(b), prefixOf(a)));

    const Pair pair = endpoints(a, b, "Allowed");
    ASSERT_NE(pair.writer, nullptr);
    ASSERT_NE(pair.reader, nullptr);
    EXPECT_EQ(matchedReaders(pair.writer), 1);
    EXPECT_GE(callCount("check_remote_datawriter"), 1);
    EXPECT_GE(callCount("check_remote_datareader"), 1);
}

TEST_F(SecureMatchingTest, ARemoteEndpointThatAccessControlRefusesIsNotMatched) {
    DDS_DomainParticipant *a = create(64);
    DDS_DomainParticipant *b = create(64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::snprintf(control_->deny_remote_topic, sizeof control_->deny_remote_topic, "%s", "Denied");
    LogCapture log;
    const Pair denied = endpoints(a, b, "Denied");
    ASSERT_NE(denied.writer, nullptr);
    EXPECT_EQ(matchedReaders(denied.writer), 0);
    EXPECT_TRUE(log.contains("Invalid remote DW configuration. Plugin message: remote endpoint not permitted"))
        << log.all();
    const Pair allowed = endpoints(a, b, "Allowed");
    ASSERT_NE(allowed.writer, nullptr);
    EXPECT_EQ(matchedReaders(allowed.writer), 1);
}

TEST_F(SecureMatchingTest, AFailedHandshakeKeepsTheParticipantsApart) {
    std::snprintf(control_->fail, sizeof control_->fail, "%s", "begin_handshake_reply");
    LogCapture log;
    DDS_DomainParticipant *a = create(65);
    DDS_DomainParticipant *b = create(65);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(log.contains("begin_handshake_reply returned VALIDATION_FAILED")) << log.all();
    EXPECT_FALSE(PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(prefixOf(a), prefixOf(b)));
    const Pair pair = endpoints(a, b, "Topic");
    ASSERT_NE(pair.writer, nullptr);
    EXPECT_EQ(matchedReaders(pair.writer), 0);
}

TEST_F(SecureMatchingTest, ASecureAndAnUnsecuredParticipantDoNotMatchAndOtherDomainsAreNotAsked) {
    DDS_DomainParticipant *secure = create(66);
    DDS_DomainParticipant *plain = create(66, false);
    DDS_DomainParticipant *elsewhere = create(67);
    ASSERT_NE(secure, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(callCount("validate_remote_identity"), 0);
    const Pair pair = endpoints(secure, plain, "Topic");
    ASSERT_NE(pair.writer, nullptr);
    EXPECT_EQ(matchedReaders(pair.writer), 0);
    // Two unsecured participants match as before.
    DDS_DomainParticipant *other = create(66, false);
    const Pair plainPair = endpoints(plain, other, "Plain");
    ASSERT_NE(plainPair.writer, nullptr);
    EXPECT_EQ(matchedReaders(plainPair.writer), 1);
}

TEST_F(SecureMatchingTest, AnUnsecuredParticipantAllowedInMeetsOnlyTheSecureReaders) {
    useAttributes(control_, [](DDS_ParticipantTrustAttributes &a) { a.allow_unauthenticated_participants = 1; });
    DDS_DomainParticipant *secure = create(68);
    DDS_DomainParticipant *plain = create(68, false);
    ASSERT_NE(secure, nullptr);
    ASSERT_NE(plain, nullptr);
    // The plain writer's samples reach the secure reader as they are; the
    // secure writer's would reach the plain reader transformed, which it
    // cannot restore: those two do not match.
    const Pair toSecure = endpoints(plain, secure, "In");
    const Pair toPlain = endpoints(secure, plain, "Out");
    ASSERT_NE(toSecure.writer, nullptr);
    ASSERT_NE(toPlain.writer, nullptr);
    EXPECT_EQ(matchedReaders(toSecure.writer), 1);
    EXPECT_EQ(matchedReaders(toPlain.writer), 0);
}

TEST_F(SecureMatchingTest, PayloadsTransformedByOneParticipantAreRestoredByItsPeer) {
    DDS_DomainParticipant *a = create(68);
    DDS_DomainParticipant *b = create(68);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PRESParticipant *coreA = ddstest::headOf(a)->core;
    PRESParticipant *coreB = ddstest::headOf(b)->core;
    using Outgoing = DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, REDAWorker *);
    using Incoming = DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, void *, REDAWorker *);
    auto out = reinterpret_cast<Outgoing>(const_cast<void *>(
        DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER[PRES_SEC_TRANSFORM_OUTGOING_SERIALIZED_DATA]));
    auto in = reinterpret_cast<Incoming>(const_cast<void *>(
        DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER[PRES_SEC_TRANSFORM_INCOMING_SERIALIZED_DATA]));
    DDS_Octet plain[] = "a sample's serialized bytes";
    DDS_Octet wire[64] = {};
    DDS_Octet back[64] = {};
    DDS_SecurityBuffer plainBuffer{static_cast<DDS_Long>(sizeof plain), plain};
    DDS_SecurityBuffer wireBuffer{static_cast<DDS_Long>(sizeof wire), wire};
    DDS_SecurityBuffer backBuffer{static_cast<DDS_Long>(sizeof back), back};
    ASSERT_TRUE(out(coreA, &wireBuffer, &plainBuffer, 1, ddstest::headOf(a)->security->local.handles.crypto, nullptr));
    EXPECT_EQ(wireBuffer.length, static_cast<DDS_Long>(sizeof plain) + 4);
    EXPECT_NE(std::memcmp(wire + 4, plain, sizeof plain), 0);
    void *sender = PRESSecurity_getPeerCryptoHandle(coreB, prefixOf(a));
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(
        in(coreB, &backBuffer, &wireBuffer, ddstest::headOf(b)->security->local.handles.crypto, sender, nullptr));
    ASSERT_EQ(backBuffer.length, static_cast<DDS_Long>(sizeof plain));
    EXPECT_EQ(std::memcmp(back, plain, sizeof plain), 0);
    // Damaged data is refused, not restored.
    wire[1] ^= 0x40;
    backBuffer.length = sizeof back;
    LogCapture log;
    EXPECT_FALSE(
        in(coreB, &backBuffer, &wireBuffer, ddstest::headOf(b)->security->local.handles.crypto, sender, nullptr));
    EXPECT_TRUE(log.contains("Incoming serialized data. Plugin message: malformed transformed data")) << log.all();
}

// A submessage one participant's endpoint protects leaves as SEC_PREFIX
// (the category and the endpoint), SEC_BODY and SEC_POSTFIX, transformed
// with the endpoint's own handle: an endpoint the plug-ins did not
// register sends nothing protected. A peer restores it only with the keys
// of a pair it registered (between processes): before, it is refused, as
// is one naming the other side's category.
TEST_F(SecureMatchingTest, ASubmessageIsProtectedWithItsEndpointsHandleAndRestoredOnlyWithThePairsKeys) {
    DDS_DomainParticipant *a = create(70);
    DDS_DomainParticipant *b = create(70);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PRESParticipant *coreA = ddstest::headOf(a)->core;
    PRESParticipant *coreB = ddstest::headOf(b)->core;
    // A little-endian HEARTBEAT of writer 0x102 to reader 0x107.
    const std::vector<std::uint8_t> heartbeat = {0x07, 0x01, 28, 0, 0, 0, 1, 0x07, 0, 0, 1, 0x02, 0, 0, 0, 0,
                                                 1,    0,    0,  0, 0, 0, 0, 0,    3, 0, 0, 0,    1, 0, 0, 0};
    const MIGRtpsGuid writer = MIGRtpsGuid_make(prefixOf(a), 0x102u);
    std::vector<std::uint8_t> sealed;
    EXPECT_EQ(PRESSecurity_encodeSubmessage(coreA, writer, heartbeat.data(), heartbeat.size(), &sealed),
              PRES_SECURITY_PAYLOAD_FAILED);
    const int registered = callCount("register_local_datawriter");
    PRESSecurity_protectsSubmessages(coreA, writer, "Fruit");
    EXPECT_EQ(callCount("register_local_datawriter"), registered + 1);
    ASSERT_EQ(PRESSecurity_encodeSubmessage(coreA, writer, heartbeat.data(), heartbeat.size(), &sealed),
              PRES_SECURITY_PAYLOAD_TRANSFORMED);
    auto lengthAt = [&](std::size_t at) { return static_cast<std::size_t>(sealed[at + 2] | sealed[at + 3] << 8); };
    ASSERT_GE(sealed.size(), 12u);
    ASSERT_EQ(sealed[0], MIG_RTPS_SEC_PREFIX);
    ASSERT_EQ(lengthAt(0), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(sealed.begin() + 4, sealed.begin() + 12),
              (std::vector<std::uint8_t>{0, 0, 0, 2, 0, 0, 1, 0x02}));
    ASSERT_EQ(sealed[12], MIG_RTPS_SEC_BODY);
    const std::size_t bodyLength = lengthAt(12);
    ASSERT_EQ(bodyLength % 4, 0u);
    ASSERT_EQ(sealed.size(), 16 + bodyLength + 8);
    EXPECT_EQ(sealed[16 + bodyLength], MIG_RTPS_SEC_POSTFIX);
    EXPECT_EQ(lengthAt(16 + bodyLength), 4u);  // never 0: that would reach the datagram's end
    EXPECT_FALSE(std::search(sealed.begin(), sealed.end(), heartbeat.begin() + 4, heartbeat.end()) != sealed.end());

    std::vector<std::uint8_t> plain;
    for (const MIGRtpsGuidPrefix &from : {prefixOf(a), MIGRtpsGuidPrefix{0x0a0b0c0du, 1, 2}}) {
        EXPECT_EQ(
            PRESSecurity_decodeSubmessage(coreB, from, sealed.data() + 4, 8, sealed.data() + 16, bodyLength, &plain),
            PRES_SECURITY_PAYLOAD_FAILED);
    }
}

// A datagram that mixes what must be hidden with what must travel plain
// (here a user heartbeat and a handshake message) leaves with the heartbeat
// protected and the handshake readable after the protected part, each
// with the destination; once the participant's security is gone nothing
// but what travels plain may leave.
TEST_F(SecureMatchingTest, WhatTravelsPlainNeverTakesProtectedSubmessagesWithIt) {
    useAttributes(control_, [](DDS_ParticipantTrustAttributes &a) { a.is_rtps_protected = 1; });
    DDS_DomainParticipant *a = create(71);
    ASSERT_NE(a, nullptr);
    using Bytes = std::vector<std::uint8_t>;
    const Bytes header = {'R', 'T', 'P', 'S', 2, 3, 0x01, 0x0f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes infoDst = {0x0e, 0x01, 12, 0, 0xc0, 0xa8, 0, 7, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // A user writer's HEARTBEAT, and a DATA of the stateless writer.
    const Bytes heartbeat = {0x07, 0x01, 28, 0, 0, 0, 1, 0x07, 0, 0, 1, 0x02, 0, 0, 0, 0,
                             1,    0,    0,  0, 0, 0, 0, 0,    3, 0, 0, 0,    1, 0, 0, 0};
    const Bytes handshake = {0x15, 0x01, 20,   0,    0, 0, 16, 0, 0x00, 0x02, 0x01, 0xc4,
                             0x00, 0x02, 0x01, 0xc3, 0, 0, 0,  0, 1,    0,    0,    0};
    auto send = [](void *participant, const std::vector<Bytes> &parts, Bytes *out) {
        Bytes whole;
        for (const Bytes &p : parts) {
            whole.insert(whole.end(), p.begin(), p.end());
        }
        const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(whole.size()), whole.data()};
        return PRESSecurityWire_protectDatagram(participant, &buffer, 1, out);
    };
    auto contains = [](const Bytes &in, const Bytes &what) {
        return std::search(in.begin(), in.end(), what.begin(), what.end()) != in.end();
    };

    Bytes out;
    ASSERT_TRUE(send(ddstest::headOf(a)->core, {header, infoDst, heartbeat, handshake}, &out));
    ASSERT_GT(out.size(), header.size() + 4);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), out.begin()));
    EXPECT_EQ(out[20], MIG_RTPS_SRTPS_PREFIX);
    EXPECT_FALSE(contains(out, heartbeat));
    const std::size_t postfix = 24 + (out[22] | out[23] << 8);
    ASSERT_LT(postfix, out.size());
    EXPECT_EQ(out[postfix], MIG_RTPS_SRTPS_POSTFIX);
    EXPECT_EQ(out[postfix + 2], 4);  // not 0: that would reach over the plain part
    Bytes plainPart = infoDst;
    plainPart.insert(plainPart.end(), handshake.begin(), handshake.end());
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(postfix + 8), out.end()), plainPart);

    // Only what travels plain: as it is.
    out.clear();
    ASSERT_TRUE(send(ddstest::headOf(a)->core, {header, infoDst, handshake}, &out));
    EXPECT_TRUE(out.empty());

    // No security (any more): the heartbeat may not leave, the handshake may.
    int gone = 0;
    EXPECT_FALSE(send(&gone, {header, infoDst, heartbeat, handshake}, &out));
    out.clear();
    EXPECT_TRUE(send(&gone, {header, infoDst, handshake}, &out));
    EXPECT_TRUE(out.empty());
}

// A remote endpoint that announced it protects its submessages may not
// send plain ones: each is refused, and logged at the 1st, 2nd, 4th, ...
// time; once it announces it no longer does, they are taken again.
TEST_F(SecureMatchingTest, PlainSubmessagesOfAnEndpointThatAnnouncedProtectionAreRefused) {
    DDS_DomainParticipant *a = create(72);
    ASSERT_NE(a, nullptr);
    PRESParticipant *core = ddstest::headOf(a)->core;
    const MIGRtpsGuid remote{0x0a0b0c0du, 1, 2, 0x00000102u};
    const MIGRtpsGuid other{0x0a0b0c0du, 1, 2, 0x00000202u};
    PRESSecurity_setRemoteProtection(core, remote, true);
    std::uint32_t submodules = 0;
    std::uint32_t levels = 0;
    PRESLog_getBitmaps(&submodules, &levels);
    PRESLog_setBitmaps(0xffffffffu, levels | OVX_LOG_BIT_WARN);
    LogCapture log;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(PRESSecurity_isDowngraded(core, remote));
        EXPECT_FALSE(PRESSecurity_isDowngraded(core, other));
    }
    PRESLog_setBitmaps(submodules, levels);
    EXPECT_EQ(log.count("protects its submessages"), 3u) << log.all();
    PRESSecurity_setRemoteProtection(core, remote, false);
    EXPECT_FALSE(PRESSecurity_isDowngraded(core, remote));
}

TEST_F(SecureMatchingTest, DestroyingAParticipantMakesItsPeersGiveBackWhatTheyHeldForIt) {
    DDS_DomainParticipant *a = create(69);
    DDS_DomainParticipant *b = create(69);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const MIGRtpsGuidPrefix pa = prefixOf(a);
    const MIGRtpsGuidPrefix pb = prefixOf(b);
    const int before = callCount("unregister_participant");
    participants_.pop_back();
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, b), DDS_RETCODE_OK);
    // b's own, b's record of a, and a's record of b.
    EXPECT_EQ(callCount("unregister_participant") - before, 3);
    EXPECT_FALSE(PRESParticipant_isRemoteParticipantAuthenticatedByPrefix(pa, pb));
}
