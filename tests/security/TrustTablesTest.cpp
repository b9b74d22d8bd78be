// The secure channel's samples and their owners, the classification and
// names of builtin endpoints, overheads, endpoint attribute forms, ROS
// names, and releasing a suite.
#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "core/reda/FastBufferPool.h"
#include "security/SecurityFixture.h"
#include "src/security/ParticipantSecurity.h"
#include "support/HeadAccess.h"
#include "support/LogCapture.h"

// Checks the secure channel's message pools, the tables that classify and name builtin endpoints,
// the overhead and attribute helpers, and the release of a suite against fixed expected values.
// The channel tests create a participant, reach into its security record for the channel, and pair
// a get with a giveBack while two pool counts tell whether the buffers came back. The plug-in's
// call record shows which operations a return triggered. The remaining tests need no participant
// and call the helpers directly with records, properties and callbacks built on the stack.
class SecureChannelTest : public SecurityFixture {
protected:
    void SetUp() override {
        SecurityFixture::SetUp();
        participant_ = create(82);
        ASSERT_NE(participant_, nullptr);
        channel_ = &ddstest::headOf(participant_)->security->channel;
    }
    // Buffers the pool has lent and not yet got back; a count of 0 after a step means that nothing
    // leaked.
    std::size_t messagesOut() const { return REDAFastBufferPool_getOutstandingBufferCount(channel_->messagePool); }
    std::size_t holdersOut() const { return REDAFastBufferPool_getOutstandingBufferCount(channel_->dataHolderPool); }
    // Wraps the channel and an optional source in one request. With a null source no tokens are
    // copied in. The result is null when the message could not be built, so callers check it.
    DDS_ParticipantGenericMessage *get(DDS_Long kind, const DDS_ParticipantGenericMessage *source = nullptr) {
        const DDS_TrustChannelSampleRequest request{channel_, source};
        return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &request, nullptr);
    }
    // Counterpart of get, needed once per message. The flag tokens decides whether the security
    // plug-in is asked to take its tokens back; with false the return makes no plug-in call.
    void giveBack(DDS_Long kind, DDS_ParticipantGenericMessage *m, bool tokens) {
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
            kind, channel_, m, tokens ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, nullptr);
    }
    DDS_DomainParticipant *participant_ = nullptr;
    // Points into the participant's security record and is not owned here, so it must not be used
    // once the participant is gone.
    DDS_DomainParticipantTrustPluginsChannel *channel_ = nullptr;
};

// One message is out at a time: the loop gives it back before the next get, so both pool counts
// are exact.
TEST_F(SecureChannelTest, EachKindGetsItsClassIdAndItsHolder) {
    struct Case {
        DDS_Long kind;
        const char *classId;
        bool lendsHolder;
    };
    const Case cases[] = {{1, "dds.sec.auth", true},
                          {2, "com.ovx.sec.auth.request", true},
                          {3, "dds.sec.participant_crypto_tokens", false},
                          {6, "dds.sec.auth_request", true},
                          {7, "dds.sec.key_revision_tokens", false},
                          {8, "UNKNOWN", false},
                          {11, "dds.sec.permissions_credential_token", true},
                          {42, "UNKNOWN", false}};
    for (const Case &c : cases) {
        DDS_ParticipantGenericMessage *m = get(c.kind);
        ASSERT_NE(m, nullptr) << c.kind;
        EXPECT_STREQ(m->message_class_id, c.classId);
        // The maximum rather than the length shows the loan: a lent holder gives the sequence room
        // for one, and a kind without a holder starts at 0.
        EXPECT_EQ(DDS_DataHolderSeq_get_maximum(&m->message_data), c.lendsHolder ? 1 : 0) << c.kind;
        EXPECT_EQ(holdersOut(), c.lendsHolder ? 1u : 0u) << c.kind;
        giveBack(c.kind, m, false);
        EXPECT_EQ(messagesOut(), 0u);
        EXPECT_EQ(holdersOut(), 0u);
    }
}

// A lent holder returns to its pool exactly once, even when the message
// that borrowed it could not be built.
TEST_F(SecureChannelTest, AMessageThatCannotBeBuiltLeavesBothPoolsAsTheyWere) {
    // The source carries two holders, but a message of kind 1 borrows a single one, so the copy
    // cannot fit and get has to undo what it took.
    DDS_ParticipantGenericMessage source{};
    DDS_DataHolderSeq_initialize(&source.message_data);
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&source.message_data, 2));
    DDS_String_replace(&DDS_DataHolderSeq_get_reference(&source.message_data, 0)->class_id, "a");
    DDS_String_replace(&DDS_DataHolderSeq_get_reference(&source.message_data, 1)->class_id, "b");
    // A non-zero fill makes a copied destination visible: the copies further down must still read
    // 0 in this key.
    std::memset(&source.destination_participant_key, 0xab, sizeof source.destination_participant_key);
    LogCapture log;
    EXPECT_EQ(get(1, &source), nullptr);
    EXPECT_TRUE(log.contains("DataHolderSeq.")) << log.all();
    EXPECT_EQ(messagesOut(), 0u);
    EXPECT_EQ(holdersOut(), 0u);
    // Another message and holder come out of the pools intact afterwards,
    // and are distinct buffers.
    DDS_ParticipantGenericMessage *a = get(1);
    // Both are held at once on purpose. A holder put back twice by the failed build could be lent
    // to both messages, and the comparison would then find equal addresses.
    DDS_ParticipantGenericMessage *b = get(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(DDS_DataHolderSeq_get_contiguous_buffer(&a->message_data),
              DDS_DataHolderSeq_get_contiguous_buffer(&b->message_data));
    giveBack(1, a, false);
    giveBack(1, b, false);

    // Copied tokens belong to their message and go with it, whatever its
    // kind and whether or not its tokens went back to the plug-in.
    for (DDS_Long kind : {3L, 7L, 12L}) {
        // Kinds 3 and 7 borrow no holder, as the first test's table shows, so the limit of one
        // does not apply and both source holders fit.
        DDS_ParticipantGenericMessage *copy = get(kind, &source);
        ASSERT_NE(copy, nullptr) << kind;
        EXPECT_EQ(DDS_DataHolderSeq_get_length(&copy->message_data), 2);
        EXPECT_EQ(copy->destination_participant_key.value[0], 0) << "the destination is not copied";
        giveBack(kind, copy, false);
    }
    EXPECT_EQ(messagesOut(), 0u);
    EXPECT_EQ(holdersOut(), 0u);
    // The source still owns its two holders after the copies are gone.
    DDS_DataHolderSeq_finalize(&source.message_data);
}

TEST_F(SecureChannelTest, ReturningTokensOffersEveryHolderToItsPlugin) {
    DDS_ParticipantGenericMessage *m = get(4);
    ASSERT_NE(m, nullptr);
    giveBack(4, m, true);
    EXPECT_EQ(callCount("return_interceptor_state"), 1);
    // Kind 8 has no holder of its own yet goes back like kind 7.
    DDS_ParticipantGenericMessage *k8 = get(8);
    giveBack(8, k8, true);
    EXPECT_EQ(callCount("return_local_key_revision_tokens"), 1);
    // Flag clear: no plug-in is asked.
    DDS_ParticipantGenericMessage *quiet = get(11);
    // Read after get and before giveBack, so calls made while building the message do not count.
    const int before = control_->call_count;
    giveBack(11, quiet, false);
    EXPECT_EQ(control_->call_count, before);
    EXPECT_EQ(messagesOut(), 0u);
    EXPECT_EQ(holdersOut(), 0u);
}

TEST(TrustTablesTest, BuiltinEndpointsAreClassifiedAndNamedAsThePluginsKnowThem) {
    struct Name {
        const char *internal;
        const char *external;
    };
    for (const Name &n :
         {Name{"DISCPublicationsSecure", "DCPSPublicationSecure"}, Name{"PRESServiceRequest", "DDSServiceRequest"},
          Name{"DISCParticipant", "DCPSParticipantMessage"},
          Name{"PRESTypeLookupServiceReplySecure", "DDSTypeLookupServiceReplySecure"}}) {
        EXPECT_STREQ(DDS_DomainParticipantTrustPlugins_getExternalTopicName(n.internal), n.external);
    }
    const char *user = "Square";
    // Compares addresses, not text: a name outside the table must come back as the very pointer
    // that was passed in.
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getExternalTopicName(user), user);
    struct Typed {
        const char *name;
        DDS_Long type;
    };
    // Type 10 is the answer for a name that is no builtin topic, here Square.
    for (const Typed &t : {Typed{"DCPSParticipant", 0}, Typed{"DCPSParticipantVolatileMessageSecure", 1},
                           Typed{"DCPSPublicationSecure", 2}, Typed{"DDSServiceRequestSecure", 3},
                           Typed{"DCPSParticipantMessageSecure", 4}, Typed{"PRESInstanceStateDataResponseSecure", 5},
                           Typed{"DDS:Security:LogTopic", 6}, Typed{"DCPSLoggingStatusMonitoring", 8},
                           Typed{"DDSTypeLookupServiceReplySecure", 9}, Typed{"Square", 10}}) {
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName(t.name), t.type) << t.name;
    }
    struct Oid {
        DDS_UnsignedLong id;
        DDS_Long type;
    };
    for (const Oid &o : {Oid{0x2c2, 0}, Oid{0xff0202c4, 1}, Oid{0xff0101c7, 2}, Oid{0xff020087, 3}, Oid{0xff0200c2, 4},
                         Oid{0x4008c, 5}, Oid{0x383, 8}, Oid{0x1c1, 10}}) {
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(o.id), o.type) << std::hex << o.id;
    }
    struct Kind {
        DDS_UnsignedLong id;
        DDS_Long kind;
        const char *word;
    };
    // The word alone does not tell the kind: 0x01 yields kind 0 and still the word DR.
    for (const Kind &k :
         {Kind{0x0c, 2, "DW"}, Kind{0x03, 2, "DW"}, Kind{0x3d, 1, "DR"}, Kind{0x07, 1, "DR"}, Kind{0x01, 0, "DR"}}) {
        // Reset for each id, so a lookup that left the word alone would fail the comparison
        // instead of passing on the previous word.
        const char *word = nullptr;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_endpointKindFromOid(k.id, &word), k.kind) << k.id;
        EXPECT_STREQ(word, k.word);
    }
}

// A usable number in the property wins; otherwise the largest size function or the default of 56
// decides.
TEST(TrustTablesTest, OverheadsComeFromThePropertyOrTheLargestSizeFunction) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    struct Case {
        const char *value;  // NULL: no property
        DDS_Long expected;
    };
    const char *name = "dds.participant.trust_plugins.metadata_protection.max_overhead";
    // Unusable values fall back to the default: -5 and abc both give 60, which fits 56 plus the
    // extra 2, or 58, taken up to a multiple of four. The value 5 becomes 8, 0 stays 0, and
    // 1000001 is one over the limit and gives -1.
    for (const Case &c : {Case{"-5", 60}, Case{"abc", 60}, Case{"5", 8}, Case{"1000001", -1}, Case{"0", 0}}) {
        DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name, c.value, DDS_BOOLEAN_FALSE);
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getOverhead(&qos, name, 56, 2, nullptr, 0, nullptr), c.expected)
            << c.value;
        EXPECT_EQ(log.contains("overhead exceeds 1000000 bytes."), c.expected == -1);
    }
    DDS_PropertyQosPolicyHelper_remove_property(&qos.property, name);
    // With the property gone and both functions null there is nothing to measure, so the default
    // 56 comes back unchanged, the extra being 0 here.
    DDS_TrustOverheadFunction none[2] = {nullptr, nullptr};
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getOverhead(&qos, name, 56, 0, nullptr, 2, none), 56);
    DDS_TrustOverheadFunction sizes[2] = {
        [](void *, void *, DDS_SecurityException *) -> DDS_UnsignedLong { return 10; },
        [](void *, void *, DDS_SecurityException *) -> DDS_UnsignedLong { return 33; }};
    // The larger of 10 and 33 is taken, and 33 goes up to 36. The default 56 plays no part
    // although it is larger.
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getOverhead(&qos, name, 56, 0, nullptr, 2, sizes), 36);
    DDS_DomainParticipantQos_finalize(&qos);
}

TEST(TrustTablesTest, EndpointAttributesCrossBetweenThePluginAndTheCoreForms) {
    DDS_EndpointTrustAttributes trust{};
    DDS_PropertySeq_initialize(&trust.properties);
    trust.flags[0] = trust.flags[3] = trust.flags[6] = DDS_BOOLEAN_TRUE;
    trust.plugin_endpoint_attributes = 0x55;
    trust.algorithm = 9;
    trust.algorithm_mask = 12;
    PRESEndpointSecurityAttributes core{};
    ASSERT_TRUE(DDS_EndpointTrustAttributes_toSecAttributes(&core, &trust));
    // The top bit marks the mask as valid and the other three stand for the three flags. A flag's
    // index is not its bit number: flag 3 does not appear as 0x8.
    EXPECT_EQ(core.mask, 0x80000000u | 0x1u | 0x40u | 0x20u);
    EXPECT_EQ(core.pluginAttributes, 0x55u);
    ASSERT_NE(core.properties, nullptr);
    DDS_EndpointTrustAttributes back{};
    ASSERT_TRUE(DDS_EndpointTrustAttributes_fromSecAttributes(&back, &core));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(back.flags[i], trust.flags[i]) << i;
    }
    EXPECT_EQ(back.algorithm, 9u);
    EXPECT_EQ(back.algorithm_mask, 12u);
    // The conversion allocated this sequence on the library's heap and left it to the caller to
    // free.
    OVXOsapiHeap_freeStructure(static_cast<DDS_PropertySeq *>(core.properties));
    // Without the valid bit no flag is taken.
    core = PRESEndpointSecurityAttributes{0x7f, 0, nullptr, 0, 0, 0};
    // The mask 0x7f has the seven low bits set but not 0x80000000, so flag 0 must come out false
    // even though back still held true from the round trip.
    ASSERT_TRUE(DDS_EndpointTrustAttributes_fromSecAttributes(&back, &core));
    EXPECT_FALSE(back.flags[0]);
}

TEST(TrustTablesTest, RosNamesAreTriedInTurnAndOnlyTheLastIsFinal) {
    // A packed list of three names of 1, 2 and 6 characters.
    const char packed[] = "a\0bb\0cccccc";
    // The length counts the terminators as well: 1+1, 2+1 and 6+1 octets make 12.
    const PRESSequenceString names{12, packed};
    struct Seen {
        std::string names;
        std::string finals;
    } seen;
    // Answers 0, not accepted, to each candidate, so the walk has to go through the whole list and
    // the record shows its order.
    auto check = [](DDS_DomainParticipantTrustPlugins *, const char *candidate, DDS_Boolean finalAttempt, REDAWorker *,
                    void *arguments) -> int {
        auto *s = static_cast<Seen *>(arguments);
        s->names += std::string(candidate) + ",";
        s->finals += finalAttempt ? "1" : "0";
        return 0;
    };
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(nullptr, "t", &names, 1, check, nullptr, &seen),
              0);
    EXPECT_EQ(seen.names, "a,bb,cccccc,");
    EXPECT_EQ(seen.finals, "001");
    // Generated forms: the third succeeds.
    seen = {};
    auto third = [](DDS_DomainParticipantTrustPlugins *, const char *candidate, DDS_Boolean, REDAWorker *,
                    void *arguments) -> int {
        auto *s = static_cast<Seen *>(arguments);
        s->names += std::string(candidate) + ",";
        // The non-zero 7 ends the walk and is handed back as the result, so no candidate after
        // rq/Square appears in the record.
        return std::string(candidate) == "rq/Square" ? 7 : 0;
    };
    EXPECT_EQ(
        DDS_DomainParticipantTrustPlugins_checkWithRosTopicNames(nullptr, "Square", nullptr, 1, third, nullptr, &seen),
        7);
    EXPECT_EQ(seen.names, "Square,rt/Square,rq/Square,");

    struct Endpoint {
        const char *interoperability;  // NULL: absent
        DDS_UnsignedLong participant;
        DDS_UnsignedLong expected;
    };
    // Sets the endpoint's own property against the participant's flags: false clears 0x7 to 0, an
    // unreadable value such as maybe leaves 0x5 alone, and true turns 0 into 0x3. With the
    // property absent, 0x1 becomes 0x5.
    for (const Endpoint &e : {Endpoint{"false", 0x7, 0x0}, Endpoint{"maybe", 0x5, 0x5}, Endpoint{"true", 0x0, 0x3},
                              Endpoint{nullptr, 0x1, 0x5}}) {
        DDS_PropertyQosPolicy properties;
        DDS_PropertyQosPolicy_initialize(&properties);
        if (e.interoperability != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(&properties, "dds.ros.enable_interoperability", e.interoperability,
                                                     DDS_BOOLEAN_FALSE);
        }
        DDS_PropertyQosPolicyHelper_add_property(&properties, "dds.ros.use_mangled_names_as_default", "false",
                                                 DDS_BOOLEAN_FALSE);
        PRESEndpointSecurityAttributes attributes{};
        DDS_DomainParticipantTrustPlugins_configureRosEndpointSecurity(&attributes, e.participant, &properties, 0x02);
        EXPECT_EQ(attributes.rosFlags, e.expected) << (e.interoperability ? e.interoperability : "absent");
        DDS_PropertyQosPolicy_finalize(&properties);
    }
}

// A finalized record holds nothing, even when its suite offered no delete
// operation to release it with.
TEST(TrustTablesTest, FinalizingLetsGoOfASuiteWithoutDelete) {
    // An empty suite: its function pointers are null, delete included. It lives on the stack, so
    // finalize may do no more than drop the pointer.
    DDS_TrustPluginSuite suite{};
    DDS_DomainParticipantTrustPlugins record{};
    record.plugins = &suite;
    EXPECT_TRUE(DDS_DomainParticipantTrustPlugins_finalize(&record, nullptr));
    EXPECT_EQ(record.plugins, nullptr);
    // And returning handles then calls nothing.
    DDS_LocalParticipantSecurityHandles handles{&suite, &suite, &suite};
    // The handles are just non-null addresses. With no suite left in the record there is nobody to
    // give them back to, so the call must leave them as they are.
    DDS_DomainParticipantTrustPlugins_returnLocalParticipantSecurityHandles(&record, &handles, nullptr);
    EXPECT_EQ(handles.crypto, &suite);
}
