// What a secure participant answers from its plug-ins: whether it
// authenticates and whom it authenticated, key regeneration (and the
// banishing that needs it), and signing with the local identity.
#include <cstring>
#include <string>

#include "core/pres/participant/Participant.h"
#include "security/SecurityFixture.h"
#include "support/HeadAccess.h"
#include "support/LogCapture.h"

namespace {

constexpr const char *kDepth = "dds.participant.trust_plugins.key_revision_max_history_depth";

PRESParticipant *coreOf(DDS_DomainParticipant *p) { return ddstest::headOf(p)->core; }

// The participant's GUID as its key: each word in network order.
DDS_GUID_t keyOf(DDS_DomainParticipant *p) {
    const DDS_UnsignedLong words[4] = {ddstest::headOf(p)->guid.hostId, ddstest::headOf(p)->guid.appId,
                                       ddstest::headOf(p)->guid.instanceId, ddstest::headOf(p)->guid.objectId};
    DDS_GUID_t key{};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            key.value[4 * i + k] = static_cast<DDS_Octet>(words[i] >> (24 - 8 * k));
        }
    }
    return key;
}

class ParticipantSecurityQueries : public SecurityFixture {};

TEST_F(ParticipantSecurityQueries, AuthenticationAndKeyRegenerationAnswerFromTheSuite) {
    DDS_DomainParticipant *a = create(65, true, {{kDepth, "2"}});
    DDS_DomainParticipant *b = create(65);
    DDS_DomainParticipant *plain = create(65, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(PRESParticipant_isAuthenticationEnabled(coreOf(a)));
    EXPECT_FALSE(PRESParticipant_isAuthenticationEnabled(coreOf(plain)));
    EXPECT_TRUE(PRESParticipant_isRemoteParticipantAuthenticated(coreOf(a), &ddstest::headOf(b)->guid));
    EXPECT_FALSE(PRESParticipant_isRemoteParticipantAuthenticated(coreOf(a), &ddstest::headOf(plain)->guid));
    EXPECT_TRUE(PRESParticipant_isKeyRegenerationEnabled(coreOf(a)));
    EXPECT_FALSE(PRESParticipant_isKeyRegenerationEnabled(coreOf(b)));

    // Banishing renews a's keys: a new revision whose tokens b takes, then
    // made the one in use.
    EXPECT_EQ(DDS_DomainParticipant_banish_ignored_participants(a), DDS_RETCODE_OK);
    EXPECT_EQ(callCount("revise_local_entity_keys"), 1);
    EXPECT_EQ(callCount("create_local_key_revision_tokens"), 1);
    EXPECT_EQ(callCount("set_remote_key_revision_tokens"), 1);
    EXPECT_EQ(callCount("activate_key_revision"), 1);
    // Banishing an authenticated participant renews them again.
    const DDS_InstanceHandle_t handleOfB = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(b));
    EXPECT_EQ(DDS_DomainParticipant_banish_participant(a, &handleOfB), DDS_RETCODE_OK);
    EXPECT_EQ(callCount("activate_key_revision"), 2);
    // A failing revision fails the banishing.
    std::strcpy(control_->fail, "create_local_key_revision_tokens");
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_banish_ignored_participants(a), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Trigger key regeneration."));
    }
    control_->fail[0] = '\0';

    // Without the depth, or without security, banishing is refused.
    struct Refused {
        DDS_DomainParticipant *participant;
        const char *reason;
    };
    for (const Refused &r :
         {Refused{b, "has not enabled key regeneration"}, Refused{plain, "has not enabled security"}}) {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_banish_ignored_participants(r.participant), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains(r.reason)) << log.all();
    }
}

TEST_F(ParticipantSecurityQueries, SigningAndVerifyingGoThroughTheSuite) {
    DDS_DomainParticipant *a = create(66);
    DDS_DomainParticipant *b = create(66);
    DDS_DomainParticipant *plain = create(66, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(plain, nullptr);
    DDS_OctetSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetSeq signature = DDS_SEQUENCE_INITIALIZER;
    const DDS_Octet bytes[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&data, bytes, 3));

    EXPECT_EQ(DDS_DomainParticipant_get_max_private_signature_sizeI(a), 64);
    EXPECT_TRUE(DDS_DomainParticipant_private_signI(a, &signature, &data));
    EXPECT_EQ(callCount("private_sign"), 1);
    const DDS_GUID_t keyOfB = keyOf(b);
    EXPECT_TRUE(DDS_DomainParticipant_verify_remote_participant_signed_dataI(a, &keyOfB, &data, &signature));
    EXPECT_EQ(callCount("verify_private_signature"), 1);

    // The suite's refusal is the answer; a participant that a did not
    // authenticate has no identity to verify against; without security
    // nothing signs.
    std::strcpy(control_->fail, "private_sign verify_private_signature");
    EXPECT_FALSE(DDS_DomainParticipant_private_signI(a, &signature, &data));
    EXPECT_FALSE(DDS_DomainParticipant_verify_remote_participant_signed_dataI(a, &keyOfB, &data, &signature));
    control_->fail[0] = '\0';
    const DDS_GUID_t keyOfPlain = keyOf(plain);
    EXPECT_FALSE(DDS_DomainParticipant_verify_remote_participant_signed_dataI(a, &keyOfPlain, &data, &signature));
    EXPECT_EQ(DDS_DomainParticipant_get_max_private_signature_sizeI(plain), 0);
    EXPECT_FALSE(DDS_DomainParticipant_private_signI(plain, &signature, &data));
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_max_private_signature_sizeI(nullptr), 0);
        EXPECT_FALSE(DDS_DomainParticipant_private_signI(nullptr, &signature, &data));
        EXPECT_FALSE(DDS_DomainParticipant_verify_remote_participant_signed_dataI(nullptr, &keyOfB, &data, &signature));
    }
    DDS_OctetSeq_finalize(&data);
    DDS_OctetSeq_finalize(&signature);
}

}  // namespace
