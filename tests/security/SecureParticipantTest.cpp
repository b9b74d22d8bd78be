// Creating, enabling and destroying secure participants with the test
// suite: loading, validation, the local security state, and what goes back.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "security/SecurityFixture.h"
#include "support/LogCapture.h"
#include "tests/support/Fixture.h"

namespace {

// Whether `expected` appears in `calls` in this order (other calls may sit
// between).
bool inOrder(const std::vector<std::string> &calls, const std::vector<std::string> &expected) {
    // The search position only moves forward, so each expected name must be met after the one
    // before it. With calls a, b, a, the expected list a, a is found, while b, b is not. An empty
    // expected list is in order in any list of calls.
    auto it = calls.begin();
    for (const std::string &e : expected) {
        it = std::find(it, calls.end(), e);
        if (it == calls.end()) {
            return false;
        }
        // Stepping past the match keeps one call from answering for two equal names in a row. It
        // is valid here because the end of the list was ruled out just above.
        ++it;
    }
    return true;
}

// Puts a space after each name, for the message printed when an order check fails.
std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &e : v) {
        s += e + " ";
    }
    return s;
}

}  // namespace

using SecureParticipantTest = SecurityFixture;

// Takes one participant through its whole life and compares the calls the suite recorded with two
// ordered lists. Only the relative order is checked, so a new call between two listed ones does
// not break the test, but moving a listed one does.
TEST_F(SecureParticipantTest, CreationAndDestructionCallTheSuiteInOrderAndGiveEverythingBack) {
    DDS_DomainParticipant *p = create(61);
    ASSERT_NE(p, nullptr);
    // Each step builds on what earlier ones gave: the identity is validated before the
    // permissions, and the attributes are fetched before the participant is checked against access
    // control and registered. The attributes go back only after the registration, and the plug-ins
    // are handed the finished participant last.
    const std::vector<std::string> creation = {"create",
                                               "validate_local_identity",
                                               "get_identity_token",
                                               "validate_local_permissions",
                                               "get_participant_sec_attributes",
                                               "set_participant_sec_attributes",
                                               "check_create_participant",
                                               "get_permissions_credential_token",
                                               "set_permissions_credential_and_token",
                                               "get_permissions_token",
                                               "register_local_participant",
                                               "return_participant_sec_attributes",
                                               "logging.set_domain_participant",
                                               "authentication.set_domain_participant",
                                               "access_control.set_domain_participant"};
    EXPECT_TRUE(inOrder(calls(), creation)) << joined(calls());
    // The suite received its properties without the prefix, and the ones
    // loading adds.
    EXPECT_TRUE(received("prefix=com.ovx.serv.test."));
    EXPECT_TRUE(received("create_function=TestSecurityPlugin_create"));
    EXPECT_TRUE(received("property_validation_action=VALIDATION_ACTION_EXCEPTION"));
    // While the participant lives, its one suite is still out and so are some of its handles.
    // These are the counts that must fall back to zero once it is gone.
    EXPECT_EQ(control_->suites_out, 1);
    EXPECT_GT(control_->handles_out, 0);

    // Marks where the recorded calls stand now, so that the second order check sees just those
    // that the deletion makes and cannot be satisfied by a call from creation.
    const int before = control_->call_count;
    // The participant is deleted by hand below, so the fixture's list must not keep a pointer to
    // it.
    participants_.clear();
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    // Roughly the reverse of creation: the tokens go back first, then the registration is undone,
    // then the permission and identity handles it rested on are returned. The suite itself is
    // deleted last, since all the other calls go through it.
    const std::vector<std::string> destruction = {"logging.delete_function",
                                                  "return_permissions_token",
                                                  "return_identity_token",
                                                  "unregister_participant",
                                                  "return_permission_handle",
                                                  "return_identity_handle",
                                                  "delete"};
    EXPECT_TRUE(inOrder(calls(before), destruction)) << joined(calls(before));
}

// Three ways a property can reach the suite, then one that stops loading. The prefix is matched
// without regard to case and cut off, a dds.sec property arrives under its full name, and a value
// given by the user replaces the default that loading would add.
TEST_F(SecureParticipantTest, APropertyUnderThePrefixReachesTheSuiteAndCollidingOnesFailLoading) {
    ASSERT_NE(create(61, true,
                     {{"COM.OVX.SERV.TEST.foo", "bar"},
                      {"dds.sec.auth.identity_ca", "file:ca.pem"},
                      {"com.ovx.serv.test.property_validation_action", "mine"}}),
              nullptr);
    EXPECT_TRUE(received("foo=bar"));
    EXPECT_TRUE(received("dds.sec.auth.identity_ca=file:ca.pem"));
    EXPECT_TRUE(received("property_validation_action=mine"));

    LogCapture log;
    // Loading supplies this property itself. A user's value under the same name is not overridden
    // or ignored but makes creation fail, unlike property_validation_action above, which the user
    // may set.
    EXPECT_EQ(create(62, true, {{"com.ovx.serv.test.internal_plugin_context.worker_factory", "0x1"}}), nullptr);
    EXPECT_TRUE(log.contains("internal_plugin_context.worker_factory property.")) << log.all();
}

// Leaves out slots from three plug-ins at once, so that the log shows whether validation goes on
// after the first problem. All the missing functions and all three invalid plug-ins must be named
// in a single attempt.
TEST_F(SecureParticipantTest, ASuiteMissingSlotsIsRefusedNamingEveryOne) {
    // The slots to leave out are given as one string, each written as plug-in, dot, slot, with
    // spaces between them. Of the preunregister pair only the writer's half is left out, which is
    // what brings up the message about the other half being set.
    std::snprintf(control_->omit, sizeof control_->omit, "%s",
                  "authentication.begin_handshake_request access_control.check_create_topic "
                  "interceptor.preunregister_datawriter interceptor.activate_key_revision");
    LogCapture log;
    EXPECT_EQ(create(61), nullptr);
    for (const char *expected :
         {"begin_handshake_request function is not set", "check_create_topic function is not set",
          "preunregister_datawriter function is not set while preunregister_datareader is set",
          "'activate_key_revision' function is not set", "authentication plugin is invalid",
          "access control plugin is invalid", "interceptor plugin is invalid", "DP Security Plugins."}) {
        EXPECT_TRUE(log.contains(expected)) << expected << "\n" << log.all();
    }
    // The suite that failed validation was deleted and its library closed.
    EXPECT_EQ(callCount("delete"), 1);
}

// Optional slots and the all-or-none groups.
TEST_F(SecureParticipantTest, OptionalSlotsAndGroupsAreValidatedAsAWhole) {
    // The slots to leave out, and whether a suite without them is still accepted.
    struct Case {
        const char *omit;
        bool loads;
    };
    // The cases come in pairs around each group. Both preunregister slots may be absent but not
    // one alone, and the six key revision slots may be absent together, but leaving out just
    // retransform_outgoing_serialized_data is refused. The next case drops three slots that are
    // optional each on its own, and the last drops one that is required.
    const Case cases[] = {
        {"", true},
        {"interceptor.preunregister_datawriter interceptor.preunregister_datareader", true},
        {"interceptor.preunregister_datareader", false},
        {"interceptor.revise_local_entity_keys interceptor.create_local_key_revision_tokens "
         "interceptor.set_remote_key_revision_tokens interceptor.return_local_key_revision_tokens "
         "interceptor.activate_key_revision interceptor.retransform_outgoing_serialized_data",
         true},
        {"interceptor.retransform_outgoing_serialized_data", false},
        {"access_control.get_topic_sec_attributes authentication.set_local_trusted_state "
         "interceptor.retransform_outgoing_serialized_data_from_durable_writer_history",
         true},
        {"logging.log", false},
    };
    // Each case gets its own domain, 70 to 76 for the seven of them. Participants that load are
    // not deleted inside the loop, and in a shared domain they would become peers of the next
    // case's participant, whose suite has other slots.
    DDS_DomainId_t domain = 70;
    for (const Case &c : cases) {
        // Overwrites the list of the case before, so omissions do not add up. The empty string of
        // the first case leaves nothing out.
        std::snprintf(control_->omit, sizeof control_->omit, "%s", c.omit);
        LogCapture log;
        DDS_DomainParticipant *p = create(domain++);
        EXPECT_EQ(p != nullptr, c.loads) << c.omit << "\n" << log.all();
    }
}

// A failure at any step of the local security state fails creation and
// leaves nothing behind (the fixture checks that every handle, token and
// suite went back).
TEST_F(SecureParticipantTest, AFailingStepFailsCreationAndLeavesNothingBehind) {
    // The steps follow the order of creation, so each round has more to undo than the one before.
    // Even a failure to give the attributes back, or to hand the logging plug-in its participant,
    // fails the creation.
    for (const char *step :
         {"create", "validate_local_identity", "get_identity_token", "validate_local_permissions",
          "get_participant_sec_attributes", "set_participant_sec_attributes", "check_create_participant",
          "get_permissions_credential_token", "get_permissions_token", "register_local_participant",
          "return_participant_sec_attributes", "logging.set_domain_participant"}) {
        std::snprintf(control_->fail, sizeof control_->fail, "%s", step);
        LogCapture log;
        // The same domain serves every round, which also shows that a failed creation does not
        // hold on to it.
        EXPECT_EQ(create(61), nullptr) << step;
        // Checked after every step and not just at the end, so that a leak is reported with the
        // name of the step that caused it.
        EXPECT_EQ(control_->handles_out, 0) << step;
        EXPECT_EQ(control_->tokens_out, 0) << step;
        EXPECT_EQ(control_->suites_out, 0) << step;
        // These two steps are held only to failing and cleaning up. For the others the log must
        // also carry the plug-in's message, in either of two wordings.
        if (std::string(step) != "create" && std::string(step) != "logging.set_domain_participant") {
            EXPECT_TRUE(log.contains("refused by the test") || log.contains("Plugin message")) << step << log.all();
        }
    }
    // An empty string makes no step fail. The creation that follows must then succeed, so the
    // twelve failures before it left nothing that stands in its way.
    control_->fail[0] = '\0';
    EXPECT_NE(create(61), nullptr);
}

// Here no suite call is told to fail. Creation is refused because the attributes contradict each
// other or announce fewer algorithms than another plug-in supports, which the participant has to
// find out by comparing them.
TEST_F(SecureParticipantTest, InconsistentAttributesAreRefusedEvenWhenEveryCallSucceeds) {
    struct Case {
        // Not just a label: the loop below also searches this text to decide how the
        // authentication plug-in behaves.
        const char *name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*set)(DDS_ParticipantTrustAttributes &);
        const char *message;
    };
    const Case cases[] = {
        {"unauthenticated with RTPS protection",
         [](DDS_ParticipantTrustAttributes &a) {
             // Each flag is acceptable without the other. Participants that never authenticated
             // hold no keys for protected RTPS messages, so the two together are refused.
             a.allow_unauthenticated_participants = 1;
             a.is_rtps_protected = 1;
         },
         "is_rtps_axk_protected = TRUE is incompatible"},
        {"authentication masks wider than access control's",
         [](DDS_ParticipantTrustAttributes &a) { a.trust_chain.supported_mask = 3; },
         "signature.message_auth.supported_mask=0x00000005, signature.trust_chain.supported_mask=0x00000003, "
         "key_establishment.supported_mask=0x00000003. Authentication Plugin supported masks: "
         "signature.message_auth.supported_mask=0x00000005, signature.trust_chain.supported_mask=0x000000FF"},
        {"interceptor ciphers wider than access control's",
         [](DDS_ParticipantTrustAttributes &a) { a.symmetric_cipher.supported_mask = 1; },
         "The Interceptor Plugin's supported cryptographic algorithms (0x00000003)"},
    };
    for (const Case &c : cases) {
        // Every case starts again from attributes the suite agrees on and changes them last. The
        // refusal can then come only from what the case itself sets.
        DDS_ParticipantTrustAttributes a = TestSecurityPlugin_attributes();
        a.further_protection = 1;
        c.set(a);
        control_->attributes = a;
        control_->attributes_set = 1;
        // True only for the second case. The first one's name has "unauthenticated", which does
        // not contain "authentication", so renaming a case can change what it tests. With the
        // wider masks, authentication reports 0xFF for the trust chain while access control allows
        // 0x03, and the bits outside 0x03 cause the refusal.
        control_->widen_authentication = std::string(c.name).find("authentication") != std::string::npos;
        LogCapture log;
        EXPECT_EQ(create(61), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
    }
}

// No call is told to fail here either: creation is refused for the value of the key that the suite
// hands back.
TEST_F(SecureParticipantTest, AnAllZeroAdjustedKeyIsRefused) {
    control_->zero_adjusted_key = 1;
    LogCapture log;
    EXPECT_EQ(create(61), nullptr);
    EXPECT_TRUE(log.contains("adjusted_participant_key with all zeros")) << log.all();
}

// First the addresses that must be refused, then a real one that must load. Text that is no number
// and a zero, which parses but gives a null pointer, end in the same message.
TEST_F(SecureParticipantTest, TheLibraryRouteNeedsItsPropertiesAndAPointerThatParses) {
    struct Case {
        const char *name;
        const char *value;
        const char *message;
    };
    const Case cases[] = {
        {"com.ovx.serv.test.create_function_ptr", "not a pointer", "create function from property"},
        {"com.ovx.serv.test.create_function_ptr", "0", "create function from property"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(create(61, true, {{c.name, c.value}}), nullptr) << c.value;
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
    // The create function given by address loads without a library.
    char address[64];
    // This local variable hides the fixture's create function for the rest of the test, so the
    // participant below is made directly through the factory.
    void *create = dlsym(library_, "TestSecurityPlugin_create");
    // Properties carry only text, so the address is printed here and parsed back during loading.
    // This works because the suite's library is open in the same process.
    std::snprintf(address, sizeof address, "%p", create);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    // Starting from the factory's default QoS and adding just two properties leaves the address as
    // the only way named here to find the create function.
    DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.ovx.serv.load_plugin", kPrefix, DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.ovx.serv.test.create_function_ptr", address,
                                             DDS_BOOLEAN_FALSE);
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, 61, &qos, nullptr, 0);
    // Done before the result is checked, because a failing ASSERT returns at once and would leak
    // the QoS.
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    // A participant made without the fixture's helper has to be put on its list by hand to be
    // cleaned up with the others.
    participants_.push_back(p);
}

// A topic refused by access control is not created, and the log has both the refusal and the
// participant's own error. The refusal concerns the named topic alone: another one on the same
// participant is still created.
TEST_F(SecureParticipantTest, TopicCreationAsksAccessControl) {
    DDS_DomainParticipant *p = create(61);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(DDS_StringTypeSupport_register_type(p, "DDS::String"), DDS_RETCODE_OK);
    std::snprintf(control_->deny_create_topic, sizeof control_->deny_create_topic, "%s", "Forbidden");
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_create_topic(p, "Forbidden", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0),
              nullptr);
    EXPECT_TRUE(log.contains("Access denied for topic \"Forbidden\"")) << log.all();
    EXPECT_TRUE(log.contains("Topic \"Forbidden\": permission denied."));
    EXPECT_NE(DDS_DomainParticipant_create_topic(p, "Allowed", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0),
              nullptr);
    // One question for the refused topic and one for the allowed one. The message topics that a
    // secure participant gets by itself are therefore not put to this check.
    EXPECT_EQ(callCount("check_create_topic"), 2);
}

// Setting the QoS hands the properties to both the authentication and the access control plug-in,
// and a refusal by one of them becomes the result of set_qos.
TEST_F(SecureParticipantTest, AQosChangeHandsTheSuiteItsNewProperties) {
    DDS_DomainParticipant *p = create(61);
    ASSERT_NE(p, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    // The current QoS is read first so that the new property is the only difference. A QoS built
    // from defaults could change policies that are fixed once the participant is enabled.
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.ovx.serv.test.extra", "1", DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_DomainParticipant_set_qos(p, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(callCount("authentication.set_property_qos"), 1);
    EXPECT_EQ(callCount("access_control.set_property_qos"), 1);
    std::snprintf(control_->fail, sizeof control_->fail, "%s", "access_control.set_property_qos");
    LogCapture log;
    // The QoS is the same as in the call that succeeded. The refusal still shows, so the plug-ins
    // are asked even when no property has changed.
    EXPECT_EQ(DDS_DomainParticipant_set_qos(p, &qos), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Property QoS. Plugin message: refused by the test")) << log.all();
    DDS_DomainParticipantQos_finalize(&qos);
}

// A plain participant has neither topic. A secure one has both as soon as it is created, even
// disabled, and they follow it through enabling and deletion.
TEST_F(SecureParticipantTest, ASecureParticipantHasItsMessageTopicsEnabledWithItAndGoneWithIt) {
    const char *const names[] = {"DCPSParticipantStatelessMessage", "DCPSParticipantVolatileMessageSecure"};
    DDS_DomainParticipant *plain = create(63, false);
    ASSERT_NE(plain, nullptr);
    for (const char *name : names) {
        EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(plain, name), nullptr) << name;
    }

    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    secureQos(&qos);
    // Created disabled so that the topics can be looked at before they are enabled. It is not put
    // on the fixture's list, since the test deletes it itself.
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant_disabled(factory_, 64, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    // Kept across the enabling, so that the second loop asks the very same topics again and does
    // not look up new ones.
    DDS_Topic *topics[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        DDS_TopicDescription *d = DDS_DomainParticipant_lookup_topicdescription(p, names[i]);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(DDS_TopicDescription_get_type_name(d), "ParticipantGenericMessage");
        topics[i] = DDS_Topic_narrow(d);
        ASSERT_NE(topics[i], nullptr);
        EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topics[i])));
    }
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(p)), DDS_RETCODE_OK);
    for (DDS_Topic *topic : topics) {
        EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)));
    }
    // They need no deleting of their own.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
}

// Everything secure applications normally do, and undo, logs nothing at
// warning level or above and every deletion answers OK: two participants
// authenticate, a writer of one matches a reader of the other, and all goes.
TEST_F(SecureParticipantTest, ANormalLifeCycleLogsNothing) {
    // Started before anything is created, so the count at the end covers creation, matching and
    // deletion alike.
    LogCapture log;
    struct Side {
        DDS_DomainParticipant *participant = nullptr;
        DDS_Topic *topic = nullptr;
        DDS_Publisher *publisher = nullptr;
        DDS_Subscriber *subscriber = nullptr;
        DDS_DataWriter *writer = nullptr;
        // Only the first side gets a writer and only the second a reader. The other two pointers
        // stay null, which is why the deletion loop tests them.
        DDS_DataReader *reader = nullptr;
    } sides[2];
    for (Side &s : sides) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        secureQos(&qos);
        s.participant = DDS_DomainParticipantFactory_create_participant(factory_, 65, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(s.participant, nullptr);
        ASSERT_EQ(DDS_StringTypeSupport_register_type(s.participant, "DDS::String"), DDS_RETCODE_OK);
        s.topic = DDS_DomainParticipant_create_topic(s.participant, "Life", "DDS::String", &DDS_TOPIC_QOS_DEFAULT,
                                                     nullptr, 0);
        ASSERT_NE(s.topic, nullptr);
        s.publisher = DDS_DomainParticipant_create_publisher(s.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        s.subscriber = DDS_DomainParticipant_create_subscriber(s.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(s.publisher, nullptr);
        ASSERT_NE(s.subscriber, nullptr);
    }
    sides[0].writer =
        DDS_Publisher_create_datawriter(sides[0].publisher, sides[0].topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    sides[1].reader = DDS_Subscriber_create_datareader(
        sides[1].subscriber, DDS_Topic_as_topicdescription(sides[1].topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sides[0].writer, nullptr);
    ASSERT_NE(sides[1].reader, nullptr);
    DDS_PublicationMatchedStatus matched;
    DDS_PublicationMatchedStatus_initialize(&matched);
    // Matching may complete on another thread, so the status is polled for up to five seconds. The
    // lambda writes to the outer variable, so after a timeout the check below still sees the last
    // count that was read.
    ddstest::waitFor(
        [&] {
            DDS_DataWriter_get_publication_matched_status(sides[0].writer, &matched);
            return matched.current_count != 0;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(matched.current_count, 1);
    // Within a side, what is contained goes before its container and the topic after the endpoints
    // that use it, as each deletion would otherwise be refused. The first side goes completely
    // while the second still lives, so losing a matched peer must not log anything either.
    for (Side &s : sides) {
        if (s.writer != nullptr) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(s.publisher, s.writer), DDS_RETCODE_OK);
        }
        if (s.reader != nullptr) {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(s.subscriber, s.reader), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(s.participant, s.publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(s.participant, s.subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(s.participant, s.topic), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, s.participant), DDS_RETCODE_OK);
    }
    // Without an argument every captured entry counts, whatever its text.
    EXPECT_EQ(log.count(), 0u) << log.all();
}

// What is still in use is not deleted, and the answer says so.
TEST_F(SecureParticipantTest, ADeletionRefusedForWhatIsInUseAnswersPreconditionNotMet) {
    // The writer is what keeps the topic in use. The same deletion is tried while it exists and
    // again after it is gone.
    DDS_DomainParticipant *p = create(66);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(DDS_StringTypeSupport_register_type(p, "DDS::String"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Used", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriter *w =
        DDS_DomainParticipant_create_datawriter(p, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(w, nullptr);
    {
        // The capture is limited to the deletion that is expected to fail.
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(p, topic), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("Failed to destroy PRESTopic")) << log.all();
    }
    // The refused deletion must leave the topic whole: the lookup still gives the same object, and
    // it can be deleted normally once the writer is gone.
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(p, "Used"), DDS_Topic_as_topicdescription(topic));
    EXPECT_EQ(DDS_DomainParticipant_delete_datawriter(p, w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(p, topic), DDS_RETCODE_OK);
}
