// Types and topics through the participant: registration, names, creation
// and deletion, lookup, find with its wait, listing, QoS and the deletion
// of contained entities.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include "core/osapi/Heap.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/topic/TopicImpl.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"
#include "tests/topic/TopicSupport.h"

namespace {

using topictest::TopicFixture;

TEST_F(TopicFixture, AnotherPluginUnderARegisteredNameIsRefusedAndTheFirstKept) {
    // This is a different object from the one SetUp registered, with equal contents. Its
    // acceptance shows that registering the same plug-in again is harmless and does not depend on
    // the address of the struct.
    const PRESTypePlugin same = topictest::plugin(false);
    const PRESTypePlugin other = topictest::plugin(true);
    EXPECT_EQ(DDS_DomainParticipant_register_type(participant_, "TestType", &same, nullptr), DDS_RETCODE_OK);
    {
        LogCapture log;
        // The name is taken and the key kind function differs, so the call must fail instead of
        // replacing what existing users of the type rely on.
        EXPECT_EQ(DDS_DomainParticipant_register_type(participant_, "TestType", &other, nullptr),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("register user type"));
    }
    // The first plug-in stands: the type has no key.
    const PRESTypePlugin *stored = DDS_DomainParticipant_get_type_pluginI(participant_, "TestType");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getKeyKind(), PRES_TYPEPLUGIN_NO_KEY);
}

TEST_F(TopicFixture, TypeNamesAreBoundedAndUnregisteringFollowsUse) {
    const PRESTypePlugin p = topictest::plugin(true);
    LogCapture log;
    // The limit is 255 characters: a name of exactly that length passes and one of 256 is a bad
    // parameter, as are a null name and a null plug-in below.
    EXPECT_EQ(DDS_DomainParticipant_register_type(participant_, std::string(255, 't').c_str(), &p, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_register_type(participant_, std::string(256, 't').c_str(), &p, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_register_type(participant_, nullptr, &p, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_register_type(participant_, "K", nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // Unregistering an unknown name succeeds, so callers need not check for it first.
    EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "NeverRegistered"), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_DomainParticipant_register_type(participant_, "Keyed", &p, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, "Keyed"));
    // The topic holds its type in use. Unregistering is refused while the topic exists and leaves
    // the registration intact, and the same call succeeds once the topic is deleted.
    DDS_Topic *t = topic("OnKeyed", "Keyed");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "Keyed"), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, "Keyed"));
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, t), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "Keyed"), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(participant_, "Keyed"));
    EXPECT_EQ(DDS_DomainParticipant_get_typecode(participant_, "Keyed"), nullptr);
}

TEST_F(TopicFixture, RegisteredUserTypesAreLentToAnOwningSequence) {
    const PRESTypePlugin p = topictest::plugin(true);
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "Second", &p, nullptr), DDS_RETCODE_OK);
    DDS_RegisteredTypeSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_registered_user_types(participant_, &seq), DDS_RETCODE_OK);
    // With the discovery types, the service-request, generic-message and
    // type-lookup channel types and the four builtin data types every
    // participant registers.
    ASSERT_EQ(DDS_RegisteredTypeSeq_get_length(&seq), 14);
    EXPECT_FALSE(DDS_RegisteredTypeSeq_has_ownership(&seq));
    std::vector<std::string> names;
    for (DDS_Long i = 0; i < DDS_RegisteredTypeSeq_get_length(&seq); ++i) {
        // The cast relies on a pointer to the name standing at the very start of what the sequence
        // hands back for each element.
        names.emplace_back(*reinterpret_cast<const char *const *>(DDS_RegisteredTypeSeq_get(&seq, i)));
    }
    // Sorting makes the comparison independent of the order in which the participant lists its
    // types. In ASCII a colon sorts before an underscore, which is why the DDS:: names lead the
    // expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "DDS::KeyedOctets", "DDS::KeyedString", "DDS::Octets", "DDS::String",
                         "DDS_ParticipantBuiltinTopicData", "DDS_PublicationBuiltinTopicData", "DDS_ServiceRequest",
                         "DDS_SubscriptionBuiltinTopicData", "DDS_TopicBuiltinTopicData", "DDS_XTypes_TypeLookup_Reply",
                         "DDS_XTypes_TypeLookup_Request", "ParticipantGenericMessage", "Second", "TestType"}));
    // The sequence does not own its buffer, so finalizing it would not release the memory. The
    // pointer has to be fetched before the unloan, which detaches the buffer from the sequence,
    // and is then freed by hand.
    DDS_RegisteredType *buffer = DDS_RegisteredTypeSeq_get_contiguous_buffer(&seq);
    ASSERT_TRUE(DDS_RegisteredTypeSeq_unloan(&seq));
    OVXOsapiHeap_freeArray(buffer);

    DDS_RegisteredType one = nullptr;
    EXPECT_EQ(DDS_DomainParticipant_get_registered_user_type(participant_, &one, "Second"), DDS_RETCODE_OK);
    EXPECT_NE(one, nullptr);
    // An unknown name is not an error: the call returns OK and sets the output to null. The
    // pointer was non-null from the lookup before, so the null seen here was really written by
    // this call.
    EXPECT_EQ(DDS_DomainParticipant_get_registered_user_type(participant_, &one, "Absent"), DDS_RETCODE_OK);
    EXPECT_EQ(one, nullptr);
}

// One row of the name test: a topic name and whether creating a topic under it succeeds. The name
// is a std::string so that rows at the length limit can be built by repetition.
struct NameCase {
    std::string name;
    bool accepted;
};

TEST_F(TopicFixture, TopicNamesFollowTheRules) {
    // The rows cover an ordinary name, both sides of the 255 character limit, and names that are
    // refused although they are short and well formed, because they are reserved for builtin
    // topics.
    const NameCase cases[] = {
        {"Ordinary", true},
        {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
        {"DCPSParticipant", false},
        {"DCPSPublication", false},
        {"DCPSSubscription", false},
        {"DCPSTopic", false},
        {"DCPSParticipantStatelessMessage", false},
        {"DCPSParticipantVolatileMessageSecure", false},
        {"DDSServiceRequest", false},
        {"DDSTypeLookupServiceRequest", false},
        {"DDSTypeLookupServiceReply", false},
        {"PRESServiceRequest", false},
    };
    LogCapture log;
    for (const NameCase &c : cases) {
        DDS_Topic *t = topic(c.name.c_str());
        EXPECT_EQ(t != nullptr, c.accepted) << c.name;
        // An accepted topic is deleted at once, so no row runs with a topic left over from an
        // earlier one.
        if (t != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, t), DDS_RETCODE_OK);
        }
    }
    // Besides the name, the type name is checked too: one over the length limit and one that was
    // never registered both yield no topic.
    EXPECT_EQ(topic(nullptr), nullptr);
    EXPECT_EQ(topic("Typed", std::string(256, 't').c_str()), nullptr);
    EXPECT_EQ(topic("Untyped", "NotRegistered"), nullptr);
}

TEST_F(TopicFixture, ASecondTopicOfOneNameIsRefused) {
    DDS_Topic *first = topic("Once");
    ASSERT_NE(first, nullptr);
    LogCapture log;
    EXPECT_EQ(topic("Once"), nullptr);
    EXPECT_TRUE(log.contains("name in use"));
    // The refusal left the first untouched.
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(first)), "Once");
}

TEST_F(TopicFixture, DescriptionsNameTheirTopicAndNarrowBack) {
    DDS_Topic *t = topic("Described");
    ASSERT_NE(t, nullptr);
    // The lookup gives back the description of the very topic created above, not a copy, so the
    // pointers can be compared.
    DDS_TopicDescription *d = DDS_DomainParticipant_lookup_topicdescription(participant_, "Described");
    ASSERT_EQ(d, DDS_Topic_as_topicdescription(t));
    EXPECT_STREQ(DDS_TopicDescription_get_name(d), "Described");
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(d), "TestType");
    EXPECT_EQ(DDS_TopicDescription_get_participant(d), participant_);
    EXPECT_EQ(DDS_Topic_narrow(d), t);
    EXPECT_EQ(DDS_Topic_narrow_from_entity(DDS_Topic_as_entity(t)), t);
    // Narrowing checks the kind of the entity: a participant passed as an entity gives null
    // instead of a wrongly cast topic.
    EXPECT_EQ(DDS_Topic_narrow_from_entity(DDS_DomainParticipant_as_entity(participant_)), nullptr);
    // Nothing enabled this topic explicitly. The participant enables new entities by default, and
    // a later test turns that off.
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(t)));
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Absent"), nullptr);
}

TEST_F(TopicFixture, TopicsAreFoundByKeyAndHandle) {
    DDS_Topic *t = topic("Keyed");
    ASSERT_NE(t, nullptr);
    // The second participant shows that handle and key lookups are scoped: what one participant
    // contains is not found through the other.
    DDS_DomainParticipant *other = make();
    ASSERT_NE(other, nullptr);
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_Topic_as_entity(t));
    EXPECT_TRUE(DDS_DomainParticipant_contains_entity(participant_, &handle));
    EXPECT_FALSE(DDS_DomainParticipant_contains_entity(other, &handle));
    const MIGRtpsGuid guid = ddsparticipant::guidFromHandle(handle);
    // A builtin topic key is the GUID as four words, in the order host, application, instance and
    // object. Swapping any two would make the lookup miss.
    const DDS_BuiltinTopicKey_t key = {{guid.hostId, guid.appId, guid.instanceId, guid.objectId}};
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant_, &key), DDS_Topic_as_entity(t));
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(other, &key), nullptr);
    const DDS_InstanceHandle_t self = DDS_DomainParticipant_get_instance_handle(participant_);
    const MIGRtpsGuid own = ddsparticipant::guidFromHandle(self);
    const DDS_BuiltinTopicKey_t participantKey = {{own.hostId, own.appId, own.instanceId, own.objectId}};
    // A participant does not find itself by its own key, since the lookup covers the entities it
    // contains.
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant_, &participantKey), nullptr);
    LogCapture log;
    // The nil handle is rejected as an argument and logged, which sets it apart from a valid
    // handle that merely belongs elsewhere.
    EXPECT_FALSE(DDS_DomainParticipant_contains_entity(participant_, &DDS_HANDLE_NIL));
    EXPECT_TRUE(log.contains("a-handle"));
}

TEST_F(TopicFixture, ATopicWaitsForEnableWhenTheParticipantDoesNotAutoenable) {
    // The setting has to be changed before the topic is created, because it decides the state in
    // which the topic starts.
    ASSERT_EQ(ddstest::setAutoenable(participant_, false), DDS_RETCODE_OK);
    DDS_Topic *t = topic("Manual");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(t)));
    EXPECT_EQ(DDS_Entity_enable(DDS_Topic_as_entity(t)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Topic_as_entity(t)));
}

TEST_F(TopicFixture, AllowedRepresentationsComeFromTheTypeCode) {
    DDS_Topic *plain = topic("NoTypeCode");
    ASSERT_NE(plain, nullptr);
    // The mask starts at 0, so the value 5 must have been written by the call. It has bits 0 and 2
    // set, 1 + 4, which stand for XCDR and XCDR2: without a type code both are allowed.
    DDS_UnsignedLong mask = 0;
    DDS_Boolean flat = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_DomainParticipant_get_topic_allowed_data_representation(
        participant_, DDS_Topic_as_topicdescription(plain), &mask, &flat));
    EXPECT_EQ(mask, 5u);
    EXPECT_TRUE(flat);  // untouched without a type code

    // The registration keeps the address of this local, as the typecode lookup below shows by
    // returning the same pointer. The topic and then the type must therefore be removed before the
    // test ends, in that order, since a type in use cannot be unregistered.
    DDS_TypeCode tc;
    std::memset(&tc, 0, sizeof(tc));
    tc.annotations.allowed_data_representation_mask = 4;
    tc.kind_word = DDS_TK_FLAG_FLAT_DATA;
    PRESTypePlugin withCode = topictest::plugin(true);
    withCode.typeCode = &tc;
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "Flat", &withCode, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_get_typecode(participant_, "Flat"), &tc);
    DDS_Topic *flatTopic = topic("FlatTopic", "Flat");
    ASSERT_NE(flatTopic, nullptr);
    ASSERT_TRUE(DDS_DomainParticipant_get_topic_allowed_data_representation(
        participant_, DDS_Topic_as_topicdescription(flatTopic), &mask, &flat));
    // Only bit 2 is left, taken from the annotation, so the type narrows the default of 5 down to
    // XCDR2.
    EXPECT_EQ(mask, 4u);
    EXPECT_TRUE(flat);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, flatTopic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "Flat"), DDS_RETCODE_OK);  // tc goes with the test
}

TEST_F(TopicFixture, UserAreasFollowTheRecordsAtTheirAlignment) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
    // The pair is size and alignment: 40 bytes that start on a 64 byte boundary. It must be set
    // before the participant is created, as the participant's QoS governs the areas of its topics.
    qos.user_object.topic_user_object = {40, 64};
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory_, topictest::kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    // This participant needs its own QoS and so bypasses make(). It has to be recorded by hand for
    // TearDown, and it needs its own registration of TestType.
    made_.push_back(p);
    const PRESTypePlugin plain = topictest::plugin(false);
    ASSERT_EQ(DDS_DomainParticipant_register_type(p, "TestType", &plain, nullptr), DDS_RETCODE_OK);
    DDS_Topic *t = topic("WithArea", "TestType", p);
    ASSERT_NE(t, nullptr);
    auto *area = static_cast<unsigned char *>(DDS_Entity_get_user_dataI(DDS_Topic_as_entity(t)));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area) % 64, 0u);
    // The area must begin past the end of the topic record, or writing to it would overwrite the
    // topic's own fields.
    EXPECT_GE(area, reinterpret_cast<unsigned char *>(t) + sizeof(DDS_TopicImpl));
    // Filling all 40 bytes also puts the later deletion of the topic to the test, since an area
    // that was too small would have damaged its surroundings.
    std::memset(area, 0xab, 40);  // the whole area is the application's
    EXPECT_EQ(DDS_Topic_as_topicdescription(t)->_user_object, area);

    // Without a setting there is no area.
    DDS_Topic *none = topic("WithoutArea");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(DDS_Entity_get_user_dataI(DDS_Topic_as_entity(none)), nullptr);
}

TEST_F(TopicFixture, FindTopicWaitsForAnotherThreadToCreateIt) {
    const DDS_Duration_t zero = {0, 0};
    // A zero timeout makes the find a plain lookup that returns at once, and confirms that the
    // topic does not exist yet.
    EXPECT_EQ(DDS_DomainParticipant_find_topic(participant_, "Later", &zero), nullptr);

    std::atomic<DDS_Topic *> created{nullptr};
    std::thread creator([&] {
        // The delay gives the main thread time to enter its wait. Should the topic be created
        // first after all, the find still succeeds, so the result does not hang on the timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        created = topic("Later");
    });
    const DDS_Duration_t infinite = {DDS_DURATION_INFINITE_SEC_VALUE, 0x7fffffff};
    DDS_Topic *found = DDS_DomainParticipant_find_topic(participant_, "Later", &infinite);
    creator.join();
    ASSERT_NE(found, nullptr);
    // The creator has been joined, so the stored pointer is final. The find returns that same
    // topic object.
    EXPECT_EQ(found, created.load());

    // This is 50,000,000 nanoseconds, or 50 ms. Only the lower bound is checked, against a steady
    // clock, so a slow machine cannot fail the test but a wait that gives up early does.
    const DDS_Duration_t brief = {0, 50000000};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DDS_DomainParticipant_find_topic(participant_, "Never", &brief), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    // A type name narrows the search.
    EXPECT_EQ(DDS_DomainParticipant_find_topic_w_type_name(participant_, "Later", "OtherType", &zero), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_find_topic_w_type_name(participant_, "Later", "TestType", &zero), found);
    LogCapture log;
    // The topic exists at this point, so the null result comes from the refused timeout and not
    // from a failed search.
    const DDS_Duration_t negative = {-1, 0};
    EXPECT_EQ(DDS_DomainParticipant_find_topic(participant_, "Later", &negative), nullptr);
    EXPECT_TRUE(log.contains("timeout"));
}

TEST_F(TopicFixture, GetTopicsGrowsAnOwnedSequenceAndStopsAtALoanedOnesMaximum) {
    ASSERT_NE(topic("A"), nullptr);
    ASSERT_NE(topic("B"), nullptr);
    // An owning sequence starts empty and is grown by the call to hold both topics. It has to be
    // finalized to release that memory.
    DDS_TopicSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_topics(participant_, &owned), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TopicSeq_get_length(&owned), 2);
    DDS_TopicSeq_finalize(&owned);

    DDS_Topic *slot[1] = {nullptr};
    DDS_TopicSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // The sequence borrows a one element array with length 0 and maximum 1. Borrowed memory cannot
    // be grown, so with two topics the call fills the single slot, sets the length to 1 and
    // reports that resources ran out. Callers can thus use a partial result despite the error.
    ASSERT_TRUE(DDS_TopicSeq_loan_contiguous(&loaned, slot, 0, 1));
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_get_topics(participant_, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_TopicSeq_get_length(&loaned), 1);
    EXPECT_NE(slot[0], nullptr);
    // The slot lives on the stack, so the sequence must give it back instead of finalizing it as
    // its own.
    DDS_TopicSeq_unloan(&loaned);
}

TEST_F(TopicFixture, DeletionChecksTheOwnerAndDeleteContainedEmptiesTheParticipant) {
    DDS_DomainParticipant *other = make();
    ASSERT_NE(other, nullptr);
    DDS_Topic *t = topic("Owned");
    ASSERT_NE(t, nullptr);
    LogCapture log;
    // A topic can be deleted only through the participant that created it. The refusal leaves it
    // alive, which the later steps depend on.
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(other, t), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    ASSERT_NE(topic("Second"), nullptr);
    // Topics keep the participant from being deleted until they are gone.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    // This removes both Owned and Second in one call, after which the deletion refused above goes
    // through, although TestType is still registered.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Owned"), nullptr);
    // Registered types are not contained entities.
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, "TestType"));
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
    // TearDown would otherwise delete this participant a second time. The other one stays
    // recorded.
    std::erase(made_, participant_);
}

TEST_F(TopicFixture, DefaultTopicQosIsStoredAndUsed) {
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    // Starting from the current default means that only the priority differs when it is stored
    // again.
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos(participant_, &qos), DDS_RETCODE_OK);
    qos.transport_priority.value = 9;
    ASSERT_EQ(DDS_DomainParticipant_set_default_topic_qos(participant_, &qos), DDS_RETCODE_OK);
    // The topic helper passes DDS_TOPIC_QOS_DEFAULT, which stands for the participant's current
    // default and not for the constant's own values. That is why the topic reads back 9 and not 0.
    DDS_Topic *t = topic("Prioritised");
    ASSERT_NE(t, nullptr);
    DDS_TopicQos read;
    DDS_TopicQos_initialize(&read);
    ASSERT_EQ(DDS_Topic_get_qos(t, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.transport_priority.value, 9);

    // A changeable policy changes; an immutable one is refused.
    read.transport_priority.value = 3;
    EXPECT_EQ(DDS_Topic_set_qos(t, &read), DDS_RETCODE_OK);
    read.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    {
        LogCapture log;
        EXPECT_EQ(DDS_Topic_set_qos(t, &read), DDS_RETCODE_IMMUTABLE_POLICY);
    }
    // Reading the QoS again discards the refused reliability from the local copy and shows that
    // the earlier change to 3 is still in place.
    ASSERT_EQ(DDS_Topic_get_qos(t, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.transport_priority.value, 3);

    // Passing the constant itself restores the builtin default, so the priority goes from 9 back
    // to 0.
    ASSERT_EQ(DDS_DomainParticipant_set_default_topic_qos(participant_, &DDS_TOPIC_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos(participant_, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.transport_priority.value, 0);
    DDS_TopicQos_finalize(&read);
    DDS_TopicQos_finalize(&qos);
}

}  // namespace
