// Data readers on a subscriber: creation, lookup, enabling with the
// participant and deletion refused while a loan is out. A core writer of
// the participant's data path writes DDS::String samples to them.
#include <gtest/gtest.h>

#include <string>

#include "core/pres/endpoint/PsEndpoint.h"
#include "core/pres/topic/TypeRegistry.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "support/HeadAccess.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/topic/TopicImpl.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// Each test runs against a fresh participant that the fixture opens and closes. Tests that need
// data call makeWriter and write, which push strings straight into the participant's presentation
// layer, while the readers under test are made through the DDS calls. Reads go through three
// levels (the core reader, the untyped operations and the typed string reader), and the loans they
// hand out must be returned before the reader can be deleted. TearDown removes what a test leaves
// behind, so several tests never delete their subscriber.
constexpr DDS_DomainId_t kDomain = 62;

// A participant with DDS::String registered, a topic of it and a core
// writer of that topic.
class DataReaderTest : public ::testing::Test {
protected:
    // Opening is a method of its own so that a test can close the participant and open another
    // under different factory settings, as the enabling test does.
    void SetUp() override { open(&DDS_PARTICIPANT_QOS_DEFAULT); }
    // Fills factory_, participant_ and topic_ anew. The type must be registered before the topic
    // is created, since the topic refers to it by name. A failed ASSERT leaves only this method,
    // so the members after that point keep their old values.
    void open(const DDS_DomainParticipantQos *qos) {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, qos, nullptr, 0);
        ASSERT_NE(participant_, nullptr);
        PRESTypePlugin *plugin = DDS_StringPlugin_new();
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, typeName(), plugin, nullptr), DDS_RETCODE_OK);
        // The local plugin goes as soon as the type is registered; makeWriter later asks the
        // participant for the plugin by type name rather than keeping this pointer.
        DDS_StringPlugin_delete(plugin);
        topic_ = DDS_DomainParticipant_create_topic(participant_, "Greetings", typeName(), &DDS_TOPIC_QOS_DEFAULT,
                                                    nullptr, 0);
        ASSERT_NE(topic_, nullptr);
    }
    // Undoes makeWriter and open in reverse order. It does not reset the pointers, so a test may
    // call it by hand only before makeWriter; otherwise the second run would destroy the same
    // writer again.
    void TearDown() override {
        // Null unless the test called makeWriter. Writer, group and plugin data go in that order,
        // as each was used to make the one before it, and all go while the participant whose
        // service and worker they need still exists.
        if (writer_ != nullptr) {
            EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(group_, writer_, nullptr, worker()));
            EXPECT_TRUE(
                PRESPsService_destroyWriterGroup(ddstest::headOf(participant_)->ps_service, group_, nullptr, worker()));
            plugin_->onParticipantDetached(writerParticipantData_);
        }
        // Takes the topic and whatever subscribers and readers the test left. The participant is
        // deleted only after its contents.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    static const char *typeName() { return DDS_StringTypeSupport_get_type_name(); }
    REDAWorker *worker() { return ddsparticipant::workerOf(participant_, "DataReaderTest"); }

    // Builds a core writer without a DDS_DataWriter. It needs an open participant, and it uses the
    // same topic name, "Greetings", and the same registered type as makeReader, so that its
    // samples reach those readers.
    void makeWriter() {
        plugin_ = DDS_DomainParticipant_get_type_pluginI(participant_, typeName());
        const PRESTypePluginParticipantInfo info{};
        // This data is handed to the writer through its topic description and kept in a member,
        // because TearDown must detach it once the writer is gone.
        writerParticipantData_ = plugin_->onParticipantAttached(
            PRESTypeRegistry_getRegistrationData(ddstest::headOf(participant_)->type_registry, typeName()), &info, 1,
            nullptr, plugin_->typeCode);
        PRESPsGroupQos gq{};
        group_ = PRESPsService_createWriterGroup(ddstest::headOf(participant_)->ps_service, &gq, nullptr, worker());
        ASSERT_NE(group_, nullptr);
        PRESPsWriterQos q{};
        q.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
        q.history = {0, 1};
        q.resource_limits = {-1, -1, -1, 4, 4, 1};
        q.deadline = {0x7fffffff, 0xffffffffu};
        q.liveliness.lease_duration = {0x7fffffff, 0xffffffffu};
        q.lifespan = {0x7fffffff, 0xffffffffu};
        const PRESPsEndpointTopic topic{"Greetings", typeName(), plugin_, writerParticipantData_};
        writer_ = PRESPsWriterGroup_createWriter(group_, &topic, 0x100102u, &q, nullptr, nullptr, worker());
        ASSERT_NE(writer_, nullptr);
        ASSERT_TRUE(PRESPsWriter_enable(writer_, nullptr, worker()));
    }
    // A DDS::String sample is the string's pointer.
    void write(const char *text) {
        // The write takes the address of a sample. A sample here is itself a char *, so the
        // address of the pointer is passed, and the tests dereference once more when they read a
        // sample back.
        ASSERT_TRUE(PRESPsWriter_writeInternal(writer_, nullptr, PRES_PS_CHANGE_WRITE, &text, nullptr, worker()));
    }
    // Returns null on failure instead of asserting, so the caller has to check the result before
    // using it.
    DDS_DataReader *makeReader(DDS_Subscriber *subscriber) {
        return DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_),
                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    const PRESTypePlugin *plugin_ = nullptr;
    void *writerParticipantData_ = nullptr;
    PRESPsWriterGroup *group_ = nullptr;
    // Also serves as the flag by which TearDown knows whether there is a writer side to take down.
    PRESPsWriter *writer_ = nullptr;
};

TEST_F(DataReaderTest, CreatedLookedUpAndDeleted) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    DDS_DataReader *first = makeReader(sub);
    {
        // The topic of a reader refuses deletion.
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic_), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    DDS_DataReaderQos named;
    DDS_DataReaderQos_initialize(&named);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(sub, &named), DDS_RETCODE_OK);
    // The QoS owns this string and frees it when finalized, so it must be an allocated copy and
    // not a literal. The lookup by name further down runs after that finalize, which shows that
    // the reader does not depend on the caller's string.
    named.subscription_name.name = DDS_String_dup("second");
    DDS_DataReader *second =
        DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topic_), &named, nullptr, 0);
    DDS_DataReaderQos_finalize(&named);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader_by_name(sub, "second"), second);
    // "first" is only the variable's name in this test; that reader was created without a
    // subscription name.
    EXPECT_EQ(DDS_Subscriber_lookup_datareader_by_name(sub, "first"), nullptr);
    DDS_DataReaderSeq all = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(sub, &all), DDS_RETCODE_OK);
    // An ASSERT, because the two references below are valid only if the sequence holds two
    // elements. They are expected in order of creation.
    ASSERT_EQ(DDS_DataReaderSeq_get_length(&all), 2);
    EXPECT_EQ(*DDS_DataReaderSeq_get_reference(&all, 0), first);
    EXPECT_EQ(*DDS_DataReaderSeq_get_reference(&all, 1), second);
    DDS_DataReaderSeq_finalize(&all);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(first)));
    EXPECT_EQ(DDS_DataReader_get_subscriber(first), sub);
    EXPECT_EQ(DDS_DataReader_get_topicdescription(first), DDS_Topic_as_topicdescription(topic_));
    // Two readers share this topic, and the lookup gives the one created earlier. Once that one is
    // deleted, the same lookup gives the second.
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(sub, "Greetings"), first);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(sub, "Other"), nullptr);
    {
        LogCapture log;
        // A subscriber with readers stays; a reader of another subscriber is refused.
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, sub), DDS_RETCODE_PRECONDITION_NOT_MET);
        DDS_Subscriber *other =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        // Both arguments are live entities; only the pairing is wrong. That gives BAD_PARAMETER,
        // whereas a subscriber that still has readers gives PRECONDITION_NOT_MET.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(other, first), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, other), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, first), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(sub, "Greetings"), second);
    {
        LogCapture log;
        // A reader that is already gone gets the same answer as one belonging to another
        // subscriber: this subscriber does not have it.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, first), DDS_RETCODE_BAD_PARAMETER);
    }
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, sub), DDS_RETCODE_OK);
}

TEST_F(DataReaderTest, BadArgumentsAreRefused) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    LogCapture log;
    DDS_TopicDescription *td = DDS_Topic_as_topicdescription(topic_);
    // Each of these three calls nulls one argument and keeps the others valid, so the refusal can
    // only come from that argument.
    EXPECT_EQ(DDS_Subscriber_create_datareader(nullptr, td, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_Subscriber_create_datareader(sub, nullptr, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_Subscriber_create_datareader(sub, td, nullptr, nullptr, 0), nullptr);
    DDS_DataReaderQos bad;
    DDS_DataReaderQos_initialize(&bad);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(sub, &bad), DDS_RETCODE_OK);
    // Starting from the subscriber's valid defaults makes the zero depth the only thing wrong with
    // this QoS.
    bad.history.depth = 0;
    EXPECT_EQ(DDS_Subscriber_create_datareader(sub, td, &bad, nullptr, 0), nullptr);
    DDS_DataReaderQos_finalize(&bad);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(sub, nullptr), nullptr);
    // Asks for at least one log message from all the refusals together, not one for each.
    EXPECT_GT(log.count(), 0u);
}

// USE_TOPIC_QOS: the subscriber's default reader QoS with the topic's
// policies over it.
TEST_F(DataReaderTest, UseTopicQosOverlaysTheTopicOnTheDefault) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    DDS_TopicQos tq;
    DDS_TopicQos_initialize(&tq);
    // The topic's current QoS is the starting point, so the policies not changed below stay valid
    // and consistent.
    ASSERT_EQ(DDS_Topic_get_qos(topic_, &tq), DDS_RETCODE_OK);
    tq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    tq.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    tq.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    tq.history.depth = 7;
    DDS_Topic *tuned = DDS_DomainParticipant_create_topic(participant_, "Tuned", typeName(), &tq, nullptr, 0);
    DDS_TopicQos_finalize(&tq);
    ASSERT_NE(tuned, nullptr);

    DDS_DataReaderQos defaults;
    DDS_DataReaderQos_initialize(&defaults);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(sub, &defaults), DDS_RETCODE_OK);
    // A topic has no time-based filter, so this value can reach the reader only from the
    // subscriber's default. It marks the base of the overlay, as the depth of 7 marks the topic's
    // part.
    defaults.time_based_filter.minimum_separation = {0, 5000};
    ASSERT_EQ(DDS_Subscriber_set_default_datareader_qos(sub, &defaults), DDS_RETCODE_OK);
    DDS_DataReaderQos_finalize(&defaults);

    // The QoS passed here is a marker, not a set of values to use: it tells the call to combine
    // the default just set with the QoS of the topic given.
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(tuned),
                                                              &DDS_DATAREADER_QOS_USE_TOPIC_QOS, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderQos q;
    DDS_DataReaderQos_initialize(&q);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &q), DDS_RETCODE_OK);
    EXPECT_EQ(q.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(q.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(q.history.depth, 7);
    // Together with the depth of 7 above, this proves both sources were used: a reader built from
    // the topic alone would lack the 5000 ns, and one built from the default alone would lack the
    // topic's depth.
    EXPECT_EQ(q.time_based_filter.minimum_separation.nanosec, 5000u);
    DDS_DataReaderQos_finalize(&q);
}

TEST_F(DataReaderTest, AWrittenSampleArrivesAndItsLoanBlocksDeletion) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = makeReader(sub);
    ASSERT_NE(reader, nullptr);
    makeWriter();
    write("hello");
    // There is no wait before this check: the test relies on the sample being in the reader's
    // queue by the time the write returns.
    ASSERT_EQ(PRESPsReader_getSampleCount(reader->_reader), 1);

    void **data = nullptr;
    DDS_SampleInfo **infos = nullptr;
    DDS_Long n = 0;
    // Takes at the core level, below the DDS reader, with no limit on the count. The arrays that
    // come back are on loan and must go back through PRESPsReader_finish.
    ASSERT_TRUE(PRESPsReader_take(reader->_reader, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE,
                                  PRES_ANY_STATE, worker()));
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(*static_cast<char *const *>(data[0]), "hello");
    {
        LogCapture log;
        // The sample has already been taken out, so it is the outstanding loan, not unread data,
        // that blocks the deletion. After the finish below, the same call succeeds.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, reader), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    ASSERT_TRUE(PRESPsReader_finish(reader->_reader, data, infos, n, false, worker()));
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, reader), DDS_RETCODE_OK);
}

TEST_F(DataReaderTest, EnablingTheParticipantEnablesItsReaders) {
    // Reopen with a factory that makes participants disabled.
    TearDown();
    {
        // Lives only while open creates the participant, so that the participant starts out
        // disabled.
        ddstest::FactoryAutoenableOff off;
        open(&DDS_PARTICIPANT_QOS_DEFAULT);
    }
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(participant_)));

    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    DDS_DataReader *reader = makeReader(sub);
    ASSERT_NE(reader, nullptr);
    // A reader made under a disabled participant starts disabled, even though nothing in the QoS
    // given here asks for that.
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(reader)));
    {
        LogCapture log;
        // A reader cannot be enabled ahead of the entities that contain it. The test accepts any
        // code but OK here.
        EXPECT_NE(DDS_Entity_enable(DDS_DataReader_as_entity(reader)), DDS_RETCODE_OK);
    }
    // One call on the participant is enough: it reaches the subscriber and, through it, the
    // reader.
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant_)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(sub)));
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(reader)));
}

// A loaning read or take through the untyped operation, as a typed reader
// makes it with an empty data sequence.
struct Loan {
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // An array of pointers to samples, owned by the reader. The same pointer identifies the loan
    // when it is returned.
    void **data = nullptr;
    DDS_Long count = 0;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    // The two zeros, the ownership flag and the null buffer describe an empty data sequence that
    // owns its storage, which is what makes the call lend samples instead of copying them. Results
    // land in the members, so an earlier loan must be returned before get is called again.
    DDS_ReturnCode_t get(DDS_DataReader *reader, bool take, DDS_Long max = DDS_LENGTH_UNLIMITED,
                         DDS_SampleStateKind sampleStates = DDS_ANY_SAMPLE_STATE) {
        return DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &data, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(char *), max, sampleStates,
            DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    }
    // Usable only for an index below count and only until the loan is returned, since the text
    // lies in the reader's memory.
    const char *text(DDS_Long i) const { return *static_cast<char *const *>(data[i]); }
    // Frees the info sequence only. It does not return the loan, so a test must do that itself
    // before the reader is deleted.
    ~Loan() { DDS_SampleInfoSeq_finalize(&infos); }
};

TEST_F(DataReaderTest, ReadThenTakeLendSamplesWithTheirStates) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(sub, &qos), DDS_RETCODE_OK);
    // The type is unkeyed, so both strings belong to one instance. With a keep-last depth of 1,
    // the second write would push out "one"; a depth of 4 leaves room for both.
    qos.history.depth = 4;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);
    makeWriter();
    Loan read;
    // A read that finds nothing lends nothing, so the same Loan can be used again below without a
    // return.
    EXPECT_EQ(read.get(reader, false), DDS_RETCODE_NO_DATA);
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&read.infos), 0);
    write("one");
    write("two");

    ASSERT_EQ(read.get(reader, false), DDS_RETCODE_OK);
    ASSERT_TRUE(read.isLoan);
    ASSERT_EQ(read.count, 2);
    ASSERT_EQ(DDS_SampleInfoSeq_get_length(&read.infos), 2);
    EXPECT_STREQ(read.text(0), "one");
    EXPECT_STREQ(read.text(1), "two");
    for (DDS_Long i = 0; i < 2; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&read.infos, i);
        // The infos show the states as they were when the read began. This read marks the samples
        // as read, which shows only in the next access.
        EXPECT_EQ(info->sample_state, DDS_NOT_READ_SAMPLE_STATE);
        EXPECT_EQ(info->view_state, DDS_NEW_VIEW_STATE);
        EXPECT_EQ(info->instance_state, DDS_ALIVE_INSTANCE_STATE);
        EXPECT_TRUE(info->valid_data);
    }
    {
        LogCapture log;
        // Only the reader's own token for that buffer ends the loan.
        void *other[1] = {nullptr};
        // The info sequence is the right one and only the data pointer is foreign, yet the return
        // is refused and the loan stays out, as the refused deletion after it shows.
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, other, &read.infos), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, reader), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, read.data, &read.infos), DDS_RETCODE_OK);
    // The info sequence is back in its starting state, owning an empty buffer, so it could receive
    // another loan.
    EXPECT_TRUE(DDS_SampleInfoSeq_has_ownership(&read.infos));
    EXPECT_EQ(DDS_SampleInfoSeq_get_maximum(&read.infos), 0);
    {
        LogCapture log;
        // The pointer was passed by value, so read.data still holds the old address. It no longer
        // names a loan, and the second return is refused.
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, read.data, &read.infos),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
    }

    // The samples were read: a take of not-read samples finds none; a take of any takes them once.
    Loan take;
    // The read above left both samples marked as read, so this mask matches neither, though both
    // are still in the queue.
    EXPECT_EQ(take.get(reader, true, DDS_LENGTH_UNLIMITED, DDS_NOT_READ_SAMPLE_STATE), DDS_RETCODE_NO_DATA);
    // Of the two samples held, a limit of 1 takes the older, "one", and leaves "two" for the next
    // take.
    ASSERT_EQ(take.get(reader, true, 1), DDS_RETCODE_OK);
    ASSERT_EQ(take.count, 1);
    EXPECT_STREQ(take.text(0), "one");
    EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&take.infos, 0)->sample_state, DDS_READ_SAMPLE_STATE);
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, take.data, &take.infos), DDS_RETCODE_OK);
    ASSERT_EQ(take.get(reader, true), DDS_RETCODE_OK);
    EXPECT_STREQ(take.text(0), "two");
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, take.data, &take.infos), DDS_RETCODE_OK);
    EXPECT_EQ(take.get(reader, true), DDS_RETCODE_NO_DATA);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, reader), DDS_RETCODE_OK);
}

// A typed loan goes back once; sequences that never held one, or that a
// later read found nothing for, give nothing back and say so with OK.
TEST_F(DataReaderTest, ATypedLoanIsGivenBackOnce) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = makeReader(sub);
    ASSERT_NE(reader, nullptr);
    makeWriter();
    DDS_StringDataReader *typed = DDS_StringDataReader_narrow(reader);
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Captures by reference, so each take reuses the same pair of sequences, and a loan must be
    // returned before the next take.
    const auto take = [&] {
        return DDS_StringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    };
    EXPECT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
    write("one");
    ASSERT_EQ(take(), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&data), 1);
    ASSERT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(take(), DDS_RETCODE_NO_DATA);
    // The take that found nothing left the pair with no loan to give back, so this return succeeds
    // although the previous loan was already returned.
    EXPECT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
    write("two");
    ASSERT_EQ(take(), DDS_RETCODE_OK);
    // Struct copies of lent sequences name the same loan: once it is given
    // back, through the sequences or their copies, it is not outstanding.
    const DDS_StringSeq dataCopy = data;
    // A struct assignment copies the buffer pointers, not the elements. These copies therefore own
    // nothing and must never be finalized; only data and infos are.
    const DDS_SampleInfoSeq infosCopy = infos;
    ASSERT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
    // Checks the reason as well as the code: a stale return must be reported as a loan that is not
    // outstanding, not as an internal error.
    const auto refusedAgain = [&](DDS_StringSeq *d, DDS_SampleInfoSeq *i) {
        LogCapture log;
        EXPECT_EQ(DDS_StringDataReader_return_loan(typed, d, i), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("not outstanding")) << log.all();
        EXPECT_FALSE(log.contains("INTERNAL ERROR")) << log.all();
    };
    DDS_StringSeq staleData = dataCopy;
    DDS_SampleInfoSeq staleInfos = infosCopy;
    refusedAgain(&staleData, &staleInfos);
    // The original pair is refused too. After a successful return it is not treated like the fresh
    // pair at the start of the test, which got OK; it takes another take to change that.
    refusedAgain(&data, &infos);
    // The next loan of the reader is not ended by the stale copies either.
    write("three");
    ASSERT_EQ(take(), DDS_RETCODE_OK);
    // Copied again because the earlier refused call was given pointers to these structs and could
    // have changed them.
    staleData = dataCopy;
    staleInfos = infosCopy;
    {
        LogCapture log;
        EXPECT_EQ(DDS_StringDataReader_return_loan(typed, &staleData, &staleInfos), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    ASSERT_EQ(DDS_StringSeq_get_length(&data), 1);
    // The refused return must leave the current loan alone: its length is still 1 and its text
    // still readable.
    EXPECT_STREQ(DDS_StringSeq_get(&data, 0), "three");
    ASSERT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, reader), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

// max_samples 0 asks for nothing: the answer is that of a reader with
// nothing to give, loaning or copying, read or take, whatever it holds.
TEST_F(DataReaderTest, MaxSamplesZeroAsksForNothing) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = makeReader(sub);
    ASSERT_NE(reader, nullptr);
    makeWriter();
    DDS_StringDataReader *typed = DDS_StringDataReader_narrow(reader);
    using ReadFn = DDS_ReturnCode_t (*)(DDS_StringDataReader *, DDS_StringSeq *, DDS_SampleInfoSeq *, DDS_Long,
                                        DDS_SampleStateMask, DDS_ViewStateMask, DDS_InstanceStateMask);
    const struct {
        const char *name;
        ReadFn fn;
    } operations[] = {{"read", DDS_StringDataReader_read}, {"take", DDS_StringDataReader_take}};
    // The empty reader comes first, since "kept" is written once and has to outlast the four
    // combinations that follow, including the takes.
    for (const bool holding : {false, true}) {
        if (holding) {
            write("kept");
        }
        for (const auto &op : operations) {
            for (const DDS_Long maximum : {0, 2}) {  // a loan, or copies into the caller's buffers
                SCOPED_TRACE(std::string(op.name) + (holding ? " holding a sample" : " on an empty reader") +
                             ", maximum " + std::to_string(maximum));
                DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                // This selects the path: a maximum of 0 leaves the sequences without buffers, so a
                // read would lend, while 2 gives them buffers of their own, so it would copy.
                ASSERT_TRUE(DDS_StringSeq_set_maximum(&data, maximum));
                ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, maximum));
                LogCapture log;
                EXPECT_EQ(
                    op.fn(typed, &data, &infos, 0, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                    DDS_RETCODE_NO_DATA);
                // Asking for zero samples is a valid request, so nothing may be logged. A maximum
                // of -2, by contrast, is a bad parameter in the untyped test below.
                EXPECT_EQ(log.count(), 0u) << log.all();
                EXPECT_EQ(DDS_StringSeq_get_length(&data), 0);
                EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);
                EXPECT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
                DDS_StringSeq_finalize(&data);
                DDS_SampleInfoSeq_finalize(&infos);
            }
        }
    }
    // Nothing was lost, and nothing is left lent.
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Finding "kept" here proves that the takes with a maximum of 0 removed nothing.
    ASSERT_EQ(DDS_StringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                        DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&data), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&data, 0), "kept");
    ASSERT_EQ(DDS_StringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, reader), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

TEST_F(DataReaderTest, CopiesGoIntoTheCallersBuffers) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = makeReader(sub);
    ASSERT_NE(reader, nullptr);
    makeWriter();
    write("copied");
    // A typed reader's owned data sequence of two initialized samples and
    // an info sequence of the same shape.
    char *samples[2] = {DDS_String_alloc(16), DDS_String_alloc(16)};
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Must equal the data maximum of 2 that the lambda below passes, because the two sequences are
    // required to have the same shape.
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 2));
    void **data = nullptr;
    DDS_Long count = 0;
    // Starts as true so that the false checked later can only have been written by the call.
    DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
    auto take = [&](DDS_Long max, void *buffer) {
        return DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &data, &count, &infos, 0, 2, DDS_BOOLEAN_TRUE,
                                                    buffer, sizeof(char *), max, DDS_ANY_SAMPLE_STATE,
                                                    DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
    };
    {
        LogCapture log;
        // Asking for 3 with room for 2 is refused before anything is removed: "copied" is still
        // there for the successful take below.
        EXPECT_EQ(take(3, samples), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("the sequences hold 2 samples at most, fewer than max_samples (3)")) << log.all();
        EXPECT_EQ(take(DDS_LENGTH_UNLIMITED, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    // With no limit given, the buffers set the bound: at most 2 samples could be copied, and here
    // 1 is.
    ASSERT_EQ(take(DDS_LENGTH_UNLIMITED, samples), DDS_RETCODE_OK);
    EXPECT_FALSE(isLoan);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(samples[0], "copied");
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 1);
    EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, 0)->sample_state, DDS_NOT_READ_SAMPLE_STATE);
    // The lambda always passes a data length of 0, while the last take set the info length to 1.
    // Without this reset, the mismatch would be refused before the queue was looked at.
    ASSERT_TRUE(DDS_SampleInfoSeq_set_length(&infos, 0));
    EXPECT_EQ(take(DDS_LENGTH_UNLIMITED, samples), DDS_RETCODE_NO_DATA);
    // Nothing is left lent: the reader goes.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, reader), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    // The strings were allocated by the test and the reader only filled them, so the test frees
    // each one itself.
    DDS_String_free(samples[0]);
    DDS_String_free(samples[1]);
}

TEST_F(DataReaderTest, UntypedReadRefusesBadArguments) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = makeReader(sub);
    ASSERT_NE(reader, nullptr);
    LogCapture log;
    Loan loan;
    EXPECT_EQ(loan.get(nullptr, true), DDS_RETCODE_BAD_PARAMETER);
    // A negative limit other than DDS_LENGTH_UNLIMITED is refused, not read as "no limit".
    EXPECT_EQ(loan.get(reader, true, -2), DDS_RETCODE_BAD_PARAMETER);
    // The info sequence must match the data sequence.
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &loan.isLoan, &loan.data, &loan.count, &loan.infos, 1, 0,
                                                   DDS_BOOLEAN_TRUE, nullptr, sizeof(char *), -1, DDS_ANY_SAMPLE_STATE,
                                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DataReaderTest, AnUnkeyedTypeHasOneInstanceAndNoKeys) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = makeReader(sub);
    ASSERT_NE(reader, nullptr);
    makeWriter();
    write("only");
    DDS_InstanceHandle_t some = DDS_HANDLE_NIL;
    // Changing the kind is enough to make the handle differ from NIL; it names no instance of this
    // reader.
    some.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    char *holder = DDS_String_dup("untouched");
    Loan loan;
    // Reads rather than takes, and lends the samples, so a successful call must be followed by a
    // return of the loan.
    auto readInstance = [&](const DDS_InstanceHandle_t *handle) {
        return DDS_DataReader_read_or_take_instance_untypedI(
            reader, &loan.isLoan, &loan.data, &loan.count, &loan.infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(char *),
            DDS_LENGTH_UNLIMITED, handle, nullptr, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
            DDS_BOOLEAN_FALSE);
    };
    {
        LogCapture log;
        // Asking for the key of an unkeyed type is not treated as a failure: the call returns OK,
        // logs a message and leaves the holder as it was, which is checked below.
        EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder, &some), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("get key for unkeyed type"));
        EXPECT_EQ(DDS_DataReader_lookup_instance_untypedI(reader, &holder).kind, DDS_INSTANCE_HANDLE_KIND_NIL);
        EXPECT_TRUE(log.contains("lookup instance for unkeyed type"));
        EXPECT_EQ(readInstance(&some), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("a_handle (not NIL)"));
    }
    EXPECT_STREQ(holder, "untouched");
    // For an unkeyed type, NIL stands for its single instance, so this finds the sample that the
    // non-NIL handle could not reach.
    ASSERT_EQ(readInstance(&DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_STREQ(loan.text(0), "only");
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, loan.data, &loan.infos), DDS_RETCODE_OK);
    DDS_String_free(holder);
}

}  // namespace
