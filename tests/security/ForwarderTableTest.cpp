// Every forwarder slot called directly, as the core calls it: which plug-in
// operation it reaches, what a refusal logs, how it maps categories, times
// and results, and that the secure channel's pools end balanced.
#include <cstring>
#include <functional>
#include <string>

#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/FastBufferPool.h"
#include "core/sec/Security.h"
#include "security/SecurityFixture.h"
#include "src/security/ParticipantSecurity.h"
#include "support/HeadAccess.h"
#include "support/LogCapture.h"

namespace {

// Takes entries out of the forwarder table by index, casts them to the signature each test names,
// and calls them with the core participant that the fixture created. The fixture's control block
// steers the plug-in: one field names the operation that is to refuse, another the operations a
// suite lacks, and the latter is filled in before a further participant is created. Results are
// then read from three places: the slot's return value and outputs, the count of calls per
// operation, and the captured log. Neither the index nor the signature is checked, so a wrong pair
// is undefined behaviour rather than a failed test.
template <typename F>
F slot(int index) {
    return reinterpret_cast<F>(const_cast<void *>(DDS_DOMAIN_PARTICIPANT_TRUST_PLUGINS_FORWARDER[index]));
}

using Plain = DDS_Boolean (*)(PRESParticipant *, void *, REDAWorker *);

}  // namespace

// Keeps one participant with security for each test, plus direct pointers to its core and its
// secure channel. Both are reached through the participant's head, so they are of use only while
// that participant exists.
class ForwarderTableTest : public SecurityFixture {
protected:
    // The base class goes first because create and the control block come from it. If no
    // participant results, the fatal assertion leaves before its head is read, and the test
    // framework then skips the test body.
    void SetUp() override {
        SecurityFixture::SetUp();
        participant_ = create(80);
        ASSERT_NE(participant_, nullptr);
        core_ = ddstest::headOf(participant_)->core;
        channel_ = &ddstest::headOf(participant_)->security->channel;
    }
    // Adds what is still taken from the message pool to what is still taken from the data holder
    // pool, so that one comparison with zero covers both. Tests that take messages compare it
    // after their last giveBack.
    std::size_t outstanding() const {
        return REDAFastBufferPool_getOutstandingBufferCount(channel_->messagePool) +
               REDAFastBufferPool_getOutstandingBufferCount(channel_->dataHolderPool);
    }
    // Takes a sample from the channel through the type plug-in's own function, as a request naming
    // the channel and an optional source message. The request lives on the stack and is good for
    // this call only. Each sample must go back through giveBack with the same kind, or outstanding
    // stays above zero.
    DDS_ParticipantGenericMessage *message(DDS_Long kind, const DDS_ParticipantGenericMessage *source = nullptr) {
        const DDS_TrustChannelSampleRequest request{channel_, source};
        return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &request, nullptr);
    }
    // The flag tells whether the message carries tokens that came from the plug-in. The tests
    // leave it true for messages that a slot populated and pass false where they set up the data
    // holders themselves, since the plug-in has nothing of its own to take back there.
    void giveBack(DDS_Long kind, DDS_ParticipantGenericMessage *m, bool tokens = true) {
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
            kind, channel_, m, tokens ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, nullptr);
    }
    // Names the one operation that is to refuse, replacing the name set before. It stays in force
    // until another name is written or the first character is cleared, so a test clears it before
    // it needs that operation to succeed again.
    void failOnly(const char *op) { std::snprintf(control_->fail, sizeof control_->fail, "%s", op); }

    DDS_DomainParticipant *participant_ = nullptr;
    PRESParticipant *core_ = nullptr;
    DDS_DomainParticipantTrustPluginsChannel *channel_ = nullptr;
};

// The slots that pass the core's arguments through: the operation each
// reaches and the message of its refusal.
TEST_F(ForwarderTableTest, PassThroughSlotsReachTheirOperationAndLogARefusalWithThePluginMessage) {
    // Zeroed and aligned memory for the arguments that the slots take as untyped pointers; these
    // rows check which operation is reached, not what it does with a handle.
    alignas(8) unsigned char dummy[128] = {};
    DDS_Octet plainBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DDS_Octet wireBytes[16] = {};
    DDS_SecurityBuffer plain{8, plainBytes};
    DDS_SecurityBuffer wire{16, wireBytes};
    // The transform rows pass the local participant's real crypto handle instead of the dummy
    // memory.
    void *crypto = ddstest::headOf(participant_)->security->local.handles.crypto;
    // One slot under test. The operation's name serves twice, as the key of the call count and as
    // the operation told to refuse; the refusal text is only searched for within the log, so it
    // may be the beginning of a longer message.
    struct Row {
        int slot;
        const char *op;
        const char *refusal;
        std::function<DDS_Boolean(PRESParticipant *)> call;
    };
    // The slot number is captured by value because it is a parameter of the outer lambda and is
    // gone once that returns. The dummy memory is captured by reference, which holds because the
    // rows are used only inside this test.
    auto plainCall = [&](int s) { return [&, s](PRESParticipant *c) { return slot<Plain>(s)(c, dummy, nullptr); }; };
    const Row rows[] = {
        {0, "return_identity_handle", "Identity handle. Plugin message: refused by the test", plainCall(0)},
        {1, "return_identity_token", "Identity token. Plugin message: refused by the test", plainCall(1)},
        {2, "return_permission_handle", "Permissions handle. Plugin message: refused by the test", plainCall(2)},
        {3, "return_permissions_token", "Permissions token. Plugin message: refused by the test", plainCall(3)},
        {4, "unregister_participant", "DP. Plugin message: refused by the test", plainCall(4)},
        {7, "return_handshake_handle", "Handshake handle. Plugin message", plainCall(7)},
        {11, "return_sharedsecret_handle", "Shared secret handle. Plugin message", plainCall(11)},
        {23, "preunregister_datareader", "DR. Plugin message", plainCall(23)},
        {24, "preunregister_datawriter", "DW. Plugin message", plainCall(24)},
        {25, "unregister_datareader", "DR. Plugin message", plainCall(25)},
        {26, "unregister_datawriter", "DW. Plugin message", plainCall(26)},
        {47, "transform_outgoing_serialized_data", "Outgoing serialized data. Plugin message",
         [&](PRESParticipant *c) {
             // The rows share this buffer and each row is called twice, so its length is set to
             // the full 16 octets before every transform. Otherwise a length changed by one call
             // would be the room offered to the next.
             wire.length = 16;
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, REDAWorker *)>(
                 47)(c, &wire, &plain, 1, crypto, nullptr);
         }},
        {41, "transform_outgoing_rtps_message", "Outgoing RTPS message. Plugin message",
         [&](PRESParticipant *c) {
             wire.length = 16;
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, void *,
                                         DDS_Boolean, REDAWorker *)>(41)(c, &wire, &plain, 1, crypto, nullptr, 1,
                                                                         nullptr);
         }},
        {39, "transform_outgoing_datawriter_submessage", "Outgoing DW submessage. Plugin message",
         [&](PRESParticipant *c) {
             wire.length = 16;
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, void *,
                                         REDAWorker *)>(39)(c, &wire, &plain, 1, crypto, nullptr, nullptr);
         }},
        {40, "transform_outgoing_datareader_submessage", "Outgoing DR submessage. Plugin message",
         [&](PRESParticipant *c) {
             wire.length = 16;
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_UnsignedLong, void *, void *,
                                         REDAWorker *)>(40)(c, &wire, &plain, 1, crypto, nullptr, nullptr);
         }},
        {55, "retransform_outgoing_serialized_data", "Outgoing serialized data. Plugin message",
         [&](PRESParticipant *c) {
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, REDAWorker *)>(55)(c, dummy, dummy,
                                                                                                       dummy, nullptr);
         }},
        {49, "set_local_datawriter_interceptor_state", "Local DW interceptor state. Plugin message",
         [&](PRESParticipant *c) {
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, REDAWorker *)>(49)(c, dummy, nullptr,
                                                                                               nullptr);
         }},
        {36, "set_remote_datawriter_interceptor_state", "Remote DW interceptor state. Plugin message",
         [&](PRESParticipant *c) {
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, REDAWorker *)>(36)(
                 c, dummy, dummy, nullptr, nullptr);
         }},
        {34, "check_local_datareader_match", "Permissions of local and remote endpoints. Plugin message",
         [&](PRESParticipant *c) {
             // Slot 34 serves two operations and the number chooses between them: 2 reaches the
             // local reader's check, 1 in the next row the local writer's.
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_Long, REDAWorker *)>(34)(
                 c, dummy, dummy, 2, nullptr);
         }},
        {34, "check_local_datawriter_match", "Permissions of local and remote endpoints. Plugin message",
         [&](PRESParticipant *c) {
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, DDS_Long, REDAWorker *)>(34)(
                 c, dummy, dummy, 1, nullptr);
         }},
        {56, "retransform_outgoing_serialized_data_from_durable_writer_history",
         "retransform outgoing serialized data from durable writer history. Plugin message",
         [&](PRESParticipant *c) {
             return slot<DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, void *, DDS_Boolean, REDAWorker *)>(
                 56)(c, dummy, dummy, dummy, nullptr, 1, nullptr);
         }},
    };
    // Every row runs twice. The first call must succeed and raise the operation's count by exactly
    // one, compared with a count taken just before because creating the participant may already
    // have used the operation. The second call has that operation refuse, and must return false
    // and log the row's text.
    for (const Row &row : rows) {
        control_->fail[0] = '\0';
        const int before = callCount(row.op);
        EXPECT_TRUE(row.call(core_)) << row.op;
        EXPECT_EQ(callCount(row.op), before + 1) << row.op;
        failOnly(row.op);
        // Declared inside the loop, so each row searches a capture of its own and cannot pass on
        // the text of an earlier row; several rows expect the same message.
        LogCapture log;
        EXPECT_FALSE(row.call(core_)) << row.op;
        EXPECT_TRUE(log.contains(row.refusal)) << row.op << "\n" << log.all();
    }
    control_->fail[0] = '\0';
}

TEST_F(ForwarderTableTest, TheSwappedInterceptorStateSlotsHandThePluginTheSecondArgumentFirst) {
    // The remote crypto handle comes second from the core, first to the
    // plug-in, which reads the peer's key from the tokens into it.
    void *remote = ddstest::headOf(participant_)->security->local.handles.crypto;
    DDS_ParticipantGenericMessage *tokens = message(3);
    ASSERT_NE(tokens, nullptr);
    DDS_DataHolder holder{};
    DDS_PropertySeq_initialize(&holder.properties);
    DDS_BinaryPropertySeq_initialize(&holder.binary_properties);
    holder.class_id = const_cast<char *>("test.crypto:77");
    // The sequence borrows the holder from this stack frame with length 1 and maximum 1. It has to
    // be unloaned before the message goes back, or the pooled message would keep pointing at
    // memory that ends with the test.
    ASSERT_TRUE(DDS_DataHolderSeq_loan_contiguous(&tokens->message_data, &holder, 1, 1));
    using Swapped = DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, REDAWorker *);
    EXPECT_TRUE(
        slot<Swapped>(PRES_SEC_SET_REMOTE_PARTICIPANT_INTERCEPTOR_STATE)(core_, nullptr, remote, tokens, nullptr));
    EXPECT_EQ(callCount("set_remote_participant_interceptor_state"), 1);
    DDS_DataHolderSeq_unloan(&tokens->message_data);
    giveBack(3, tokens, false);
    EXPECT_EQ(outstanding(), 0u);
}

TEST_F(ForwarderTableTest, CategoriesTimesAndResultCodesAreMapped) {
    using Preprocess =
        DDS_Boolean (*)(PRESParticipant *, DDS_UnsignedLong *, void *, void *, void *, void *, void *, REDAWorker *);
    struct Category {
        DDS_UnsignedLong plugin;
        DDS_UnsignedLong core;
        bool ok;
    };
    // Plug-in category 2 stays 2, 3 becomes 1, and 0 makes the slot fail with 0 written. The
    // output starts at 99 on each pass, so a category that was never written would show.
    for (const Category &c : {Category{2, 2, true}, Category{3, 1, true}, Category{0, 0, false}}) {
        DDS_UnsignedLong pluginCategory = c.plugin;
        DDS_UnsignedLong coreCategory = 99;
        EXPECT_EQ(slot<Preprocess>(PRES_SEC_PREPROCESS_INTERCEPTOR_SUBMSG)(
                      core_, &coreCategory, &pluginCategory, nullptr, nullptr, nullptr, nullptr, nullptr) != 0,
                  c.ok);
        EXPECT_EQ(coreCategory, c.core);
    }
    using Validate = DDS_Long (*)(PRESParticipant *, PRESSecurityTime *, void *, DDS_UnsignedLong);
    PRESSecurityTime next{};
    int dummy = 0;
    EXPECT_EQ(slot<Validate>(PRES_SEC_VALIDATE_IDENTITY_STATUS)(core_, &next, &dummy, 0), 0);
    EXPECT_EQ(next.sec, 1);
    // The fraction is in units of 1/2^32 second: 0x80000000 is 2^31, one half, so together with
    // the whole second the time is 1.5 seconds.
    EXPECT_EQ(next.fraction, 0x80000000u);
    EXPECT_EQ(slot<Validate>(PRES_SEC_VALIDATE_IDENTITY_STATUS)(core_, nullptr, nullptr, 0), 1);
    EXPECT_EQ(slot<Validate>(PRES_SEC_VALIDATE_PERMISSIONS_STATUS)(core_, &next, nullptr, 0), 0);

    using Subject = std::uint32_t (*)(PRESParticipant *, char *, DDS_UnsignedLong *, void *, REDAWorker *);
    char buffer[16];
    // The size goes in as the room offered and comes out as the room needed. Here 2 is too little
    // for "CN=test", which takes 7 characters and a terminator, so the first call reports that and
    // sets 8; the second call uses that 8 unchanged and gets the string.
    DDS_UnsignedLong size = 2;
    EXPECT_EQ(slot<Subject>(PRES_SEC_GET_SUBJECT_NAME_STRING)(core_, buffer, &size, &dummy, nullptr), 0x020D100Du);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(slot<Subject>(PRES_SEC_GET_SUBJECT_NAME_STRING)(core_, buffer, &size, &dummy, nullptr), 0x020D1000u);
    EXPECT_STREQ(buffer, "CN=test");
    // The size is still 8 here, so the different result code comes from the refused handle lookup
    // and not from a buffer that is too small.
    failOnly("get_subject_name_handle_from_identity_handle");
    EXPECT_EQ(slot<Subject>(PRES_SEC_GET_SUBJECT_NAME_STRING)(core_, buffer, &size, &dummy, nullptr), 0x020D1018u);
    control_->fail[0] = '\0';

    using Register = void *(*)(PRESParticipant *, void *, void *, void *, DDS_Long, REDAWorker *);
    // The kind decides the operation, 2 for a remote writer and 1 for a remote reader, as the two
    // counts below confirm. Each handle then goes back through the unregister slot of its own
    // kind.
    void *writer =
        slot<Register>(PRES_SEC_REGISTER_MATCHED_REMOTE_ENDPOINT)(core_, nullptr, nullptr, nullptr, 2, nullptr);
    void *reader =
        slot<Register>(PRES_SEC_REGISTER_MATCHED_REMOTE_ENDPOINT)(core_, nullptr, nullptr, nullptr, 1, nullptr);
    EXPECT_NE(writer, nullptr);
    EXPECT_NE(reader, nullptr);
    EXPECT_EQ(callCount("register_matched_remote_datawriter"), 1);
    EXPECT_EQ(callCount("register_matched_remote_datareader"), 1);
    EXPECT_TRUE(slot<Plain>(PRES_SEC_UNREGISTER_DATAWRITER)(core_, writer, nullptr));
    EXPECT_TRUE(slot<Plain>(PRES_SEC_UNREGISTER_DATAREADER)(core_, reader, nullptr));
    failOnly("register_matched_remote_datawriter");
    LogCapture log;
    EXPECT_EQ(slot<Register>(PRES_SEC_REGISTER_MATCHED_REMOTE_ENDPOINT)(core_, nullptr, nullptr, nullptr, 2, nullptr),
              nullptr);
    EXPECT_TRUE(log.contains("Matched remote DW. Plugin message: refused by the test")) << log.all();
    control_->fail[0] = '\0';

    using Size = DDS_Long (*)(PRESParticipant *, DDS_UnsignedLong);
    // The 100 octets of plain data grow by 4 under the test suite.
    EXPECT_EQ(slot<Size>(PRES_SEC_GET_TRANSFORMED_OUTGOING_SERIALIZED_SAMPLE_SIZE)(core_, 100), 104);
}

TEST_F(ForwarderTableTest, OptionalSlotsAnswerWithoutAPluginOperation) {
    // A suite without the signature operations; the test suite leaves the
    // trusted-state ones unset anyway.
    std::snprintf(control_->omit, sizeof control_->omit, "%s",
                  "authentication.private_sign authentication.get_max_private_signature_size "
                  "authentication.verify_private_signature");
    // The omissions are written before this participant is created, while the one from SetUp was
    // created without them. That leaves two cores to compare: the local one lacks the signature
    // operations, the fixture's still has them.
    DDS_DomainParticipant *bare = create(82);
    ASSERT_NE(bare, nullptr);
    PRESParticipant *core = ddstest::headOf(bare)->core;
    using Sign = DDS_Boolean (*)(PRESParticipant *, void *, void *, REDAWorker *);
    // Both words start at 99 so that the zero expected in the first must have been written by the
    // slot. An absent signing operation thus counts as success with an empty result, in line with
    // the maximum size of 0 below.
    std::uint32_t signature[2] = {99, 99};
    EXPECT_TRUE(slot<Sign>(PRES_SEC_PRIVATE_SIGN)(core, signature, nullptr, nullptr));
    EXPECT_EQ(signature[0], 0u);
    using MaxSize = DDS_Long (*)(PRESParticipant *, REDAWorker *);
    EXPECT_EQ(slot<MaxSize>(PRES_SEC_GET_MAX_PRIVATE_SIGNATURE_SIZE)(core, nullptr), 0);
    using Three = DDS_Boolean (*)(PRESParticipant *, void *, void *, void *, REDAWorker *);
    EXPECT_TRUE(slot<Three>(PRES_SEC_VERIFY_PRIVATE_SIGNATURE)(core, nullptr, nullptr, nullptr, nullptr));
    // The fixture's own core will do here, since its suite has no trusted-state operation either.
    EXPECT_TRUE(slot<Three>(PRES_SEC_VERIFY_REMOTE_TRUSTED_STATE)(core_, nullptr, nullptr, nullptr, nullptr));
    using Log = DDS_Boolean (*)(PRESParticipant *, DDS_UnsignedLong, void *, void *, void *, REDAWorker *);
    failOnly("log");
    LogCapture log;
    EXPECT_FALSE(slot<Log>(PRES_SEC_LOG)(core_, 3, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.contains("Security plugin returned error message: \"refused by the test\".")) << log.all();
    control_->fail[0] = '\0';
}

TEST_F(ForwarderTableTest, TrustedTokensAndInterceptorStateMessagesKeepThePoolsBalanced) {
    using Populate = bool (*)(PRESParticipant *, void *, REDAFastBufferPool *, bool, DDS_Long, REDAWorker *);
    // The number 9 is used both as the message kind and as the service id given to the slot, which
    // chooses the token by it. The later call with 4 is refused and logged, and the message keeps
    // the token it had.
    DDS_ParticipantGenericMessage *m = message(9);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(slot<Populate>(PRES_SEC_POPULATE_TRUSTED_TOKEN)(core_, m, channel_->dataHolderPool, true, 9, nullptr));
    EXPECT_STREQ(m->message_class_id, "dds.sec.identity_credential_token");
    ASSERT_EQ(DDS_DataHolderSeq_get_length(&m->message_data), 1);
    EXPECT_STREQ(DDS_DataHolderSeq_get_reference(&m->message_data, 0)->class_id, "test.identity_credential");
    // A second population replaces the token and gives the old one back.
    ASSERT_TRUE(slot<Populate>(PRES_SEC_POPULATE_TRUSTED_TOKEN)(core_, m, channel_->dataHolderPool, false, 9, nullptr));
    EXPECT_EQ(callCount("return_identity_credential_token"), 1);
    LogCapture log;
    EXPECT_FALSE(
        slot<Populate>(PRES_SEC_POPULATE_TRUSTED_TOKEN)(core_, m, channel_->dataHolderPool, false, 4, nullptr));
    EXPECT_TRUE(log.contains("Unexpected serviceId 4"));
    giveBack(9, m);

    using SetTrusted = bool (*)(PRESParticipant *, void *, void *, DDS_Long, REDAWorker *);
    DDS_ParticipantGenericMessage *received = message(9);
    ASSERT_NE(received, nullptr);
    // Gives the message one data holder, made by the test and not by the plug-in, which is why it
    // goes back with the flag false. Token kind 0 is accepted, kind 1 is refused.
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&received->message_data, 1));
    EXPECT_TRUE(slot<SetTrusted>(PRES_SEC_SET_REMOTE_TRUSTED_TOKEN)(core_, nullptr, received, 0, nullptr));
    EXPECT_FALSE(slot<SetTrusted>(PRES_SEC_SET_REMOTE_TRUSTED_TOKEN)(core_, nullptr, received, 1, nullptr));
    EXPECT_TRUE(log.contains("unexpected trusted token kind 1"));
    giveBack(9, received, false);

    // The crypto-tokens message of a local entity: its header and the
    // operation by the entity's kind.
    using Assert = bool (*)(PRESParticipant *, void *, void *, void *, const MIGRtpsGuid *, const MIGRtpsGuid *,
                            DDS_UnsignedLong, REDAWorker *);
    // The low octet of the object id tells the entity's kind: 0x02 is a writer, 0x07 a reader and
    // 0xc1 the participant itself. The class id and the operation expected follow from it.
    struct Entity {
        std::uint32_t objectId;
        const char *classId;
        const char *op;
    };
    for (const Entity &e :
         {Entity{0x102, "dds.sec.datawriter_crypto_tokens", "create_local_datawriter_interceptor_state"},
          Entity{0x107, "dds.sec.datareader_crypto_tokens", "create_local_datareader_interceptor_state"},
          Entity{0x1c1, "dds.sec.participant_crypto_tokens", "create_local_participant_interceptor_state"}}) {
        DDS_ParticipantGenericMessage *tokens = message(3);
        ASSERT_NE(tokens, nullptr);
        const MIGRtpsGuid local{1, 2, 3, e.objectId};
        const MIGRtpsGuid remote{4, 5, 6, 0x107};
        EXPECT_TRUE(slot<Assert>(PRES_SEC_ASSERT_LOCAL_ENTITY_INTERCEPTOR_STATE)(
            core_, tokens, ddstest::headOf(participant_)->security->local.handles.crypto, nullptr, &local, &remote, 0,
            nullptr));
        EXPECT_STREQ(tokens->message_class_id, e.classId);
        EXPECT_EQ(callCount(e.op), e.objectId == 0x1c1 ? 1 : 1) << e.op;
        // The key is the remote identifier written big-endian. Its first word, 4, becomes the
        // octets 0, 0, 0, 4, so the value sits at index 3. The last octet is 0xc1 although the
        // remote object id ends in 0x07, because the message is addressed to the participant that
        // owns the endpoint.
        EXPECT_EQ(tokens->destination_participant_key.value[3], 4);
        EXPECT_EQ(tokens->destination_participant_key.value[15], 0xc1);
        // Tokens there already: the plug-in is not asked again.
        EXPECT_TRUE(slot<Assert>(PRES_SEC_ASSERT_LOCAL_ENTITY_INTERCEPTOR_STATE)(
            core_, tokens, ddstest::headOf(participant_)->security->local.handles.crypto, nullptr, &local, &remote, 0,
            nullptr));
        EXPECT_EQ(callCount(e.op), 1) << e.op;
        // Given back on every pass; a message kept by any of the three entities would show in the
        // final pool count.
        giveBack(3, tokens);
    }
    EXPECT_EQ(outstanding(), 0u);
}

TEST_F(ForwarderTableTest, KeyRevisionsHandOutOnlyTheMessagesThePluginFilled) {
    using Create =
        bool (*)(PRESParticipant *, DDS_UnsignedLong *, void **, void **, DDS_UnsignedLong, void *, REDAWorker *);
    DDS_UnsignedLong revision = 99;
    void *latest = nullptr;
    void *all = nullptr;
    ASSERT_TRUE(slot<Create>(PRES_SEC_CREATE_LOCAL_KEY_REVISION)(
        core_, &revision, &latest, &all, 0, ddstest::headOf(participant_)->security->local.handles.crypto, nullptr));
    EXPECT_EQ(revision, 1u);
    ASSERT_NE(latest, nullptr);
    // No message was filled for this second output, so it stays null and only the latest one has
    // to be given back.
    EXPECT_EQ(all, nullptr);
    EXPECT_STREQ(static_cast<DDS_ParticipantGenericMessage *>(latest)->message_class_id, "dds.sec.key_revision_tokens");
    giveBack(7, static_cast<DDS_ParticipantGenericMessage *>(latest));
    using Activate = bool (*)(PRESParticipant *, void *, DDS_UnsignedLong, REDAWorker *);
    EXPECT_TRUE(slot<Activate>(PRES_SEC_ACTIVATE_LOCAL_KEY_REVISION)(core_, nullptr, 1, nullptr));
    failOnly("revise_local_entity_keys");
    // The pointer still holds the message already given back. Clearing it lets the check after the
    // refused call tell whether the slot handed anything out.
    latest = nullptr;
    LogCapture log;
    EXPECT_FALSE(
        slot<Create>(PRES_SEC_CREATE_LOCAL_KEY_REVISION)(core_, &revision, &latest, &all, 0, nullptr, nullptr));
    EXPECT_TRUE(log.contains("Local DP key revision. Plugin message: refused by the test")) << log.all();
    EXPECT_EQ(latest, nullptr);
    control_->fail[0] = '\0';
    // Covers the refused call too: whatever it took from the pools before the plug-in refused must
    // have been returned, as the caller got no message to give back.
    EXPECT_EQ(outstanding(), 0u);
}

// A suite without the key-revision group revises nothing: the forwarder
// refuses cleanly instead of calling an unset operation, and the two other
// key-revision slots succeed without a call.
TEST_F(ForwarderTableTest, KeyRevisionWithoutTheGroupFailsCleanly) {
    // Must be in place before the participant is created, so that its suite comes up without these
    // operations; the fixture's participant keeps the whole group.
    std::snprintf(control_->omit, sizeof control_->omit, "%s",
                  "interceptor.revise_local_entity_keys interceptor.create_local_key_revision_tokens "
                  "interceptor.set_remote_key_revision_tokens interceptor.return_local_key_revision_tokens "
                  "interceptor.activate_key_revision interceptor.retransform_outgoing_serialized_data");
    DDS_DomainParticipant *bare = create(81);
    ASSERT_NE(bare, nullptr);
    PRESParticipant *core = ddstest::headOf(bare)->core;
    using Create =
        bool (*)(PRESParticipant *, DDS_UnsignedLong *, void **, void **, DDS_UnsignedLong, void *, REDAWorker *);
    DDS_UnsignedLong revision = 5;
    void *latest = nullptr;
    void *all = nullptr;
    LogCapture log;
    EXPECT_FALSE(slot<Create>(PRES_SEC_CREATE_LOCAL_KEY_REVISION)(core, &revision, &latest, &all, 0, nullptr, nullptr));
    EXPECT_TRUE(log.contains("key revision functions are not set")) << log.all();
    EXPECT_EQ(latest, nullptr);
    EXPECT_EQ(all, nullptr);
    using Activate = bool (*)(PRESParticipant *, void *, DDS_UnsignedLong, REDAWorker *);
    using SetTokens = bool (*)(PRESParticipant *, void *, void *, REDAWorker *);
    EXPECT_TRUE(slot<Activate>(PRES_SEC_ACTIVATE_LOCAL_KEY_REVISION)(core, nullptr, 1, nullptr));
    EXPECT_TRUE(slot<SetTokens>(PRES_SEC_SET_REMOTE_KEY_REVISION_TOKENS)(core, nullptr, nullptr, nullptr));
}

// The security marking pushes the participant's entry and a label only when
// both fit, and pops exactly what it pushed: a deep stack is never run past.
TEST_F(ForwarderTableTest, ActivitiesNeverRunPastTheStack) {
    OVXOsapiActivityContext *context = OVXOsapiContextSupport_getContext();
    ASSERT_NE(context, nullptr);
    const int base = context->depth;
    int pushed = 0;
    // Fills the stack until a single entry is free, or until a push is refused. The marking needs
    // two entries, its own and the label, so one free entry is the case where pushing without
    // looking ahead would run over. Only pushes that succeeded are counted.
    while (context->depth < OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH - 1 &&
           OVXOsapiActivityContext_push(context, 0, "FILLER")) {
        ++pushed;
    }
    const int full = context->depth;
    const std::uint32_t categories = context->categories;
    {
        // The inner block ends the marking's life before the checks that follow. With no room it
        // pushes nothing, yet still sets the 0x2 category bit while it lives; its destructor must
        // then restore the categories without popping a filler.
        ddssecurity::SecurityActivity activity(true, "GET SECURITY STATE");
        EXPECT_EQ(activity.pushed(), 0);
        EXPECT_LE(context->depth, OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH);
        EXPECT_NE(context->categories & 0x2u, 0u);
    }
    EXPECT_EQ(context->depth, full);
    EXPECT_EQ(context->categories, categories);
    // The context was there before the test and is used by other code too, so exactly the counted
    // fillers are removed and the depth returns to where it began.
    for (int i = 0; i < pushed; ++i) {
        OVXOsapiActivityContext_pop(context);
    }
    EXPECT_EQ(context->depth, base);
}
