// Dynamic-data samples travel between two participants of one domain: a
// writer and a reader of a type registered through dynamic-data type
// supports exchange keyed samples with a sequence and a string, lent or
// copied, disposed and looked up by instance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "core/pres/topic/TypePlugin.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

namespace {

using namespace tctest;

// Sends dynamic-data samples between live participants and checks what comes out on the reading
// side. The fixture builds a keyed struct type, registers one type support with two participants
// and leaves a writer on the first and a reader on the second; its tests write, read, take and
// dispose through these, or push samples straight into a queue of the reader. The tests without
// the fixture pair a builtin keyed-string writer with a dynamic or builtin reader through
// notesPair. Types are registered before the topics that name them, loans go back before their
// sequences are reused, and participants are deleted before the type support registered with them.
constexpr DDS_DomainId_t kDomain = 65;
constexpr const char *kTypeName = "Reading";
constexpr const char *kTopicName = "Readings";

//   struct Reading { @key long id; sequence<short> values; string text; };
class DynamicDataExchange : public ::testing::Test {
protected:
    // Builds from the inside out: member type codes, the struct, its type support, participants,
    // then topics and endpoints. Googletest runs TearDown even when an assertion here fails, so
    // what was created before the failure must already be stored in the fields.
    void SetUp() override {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // The bound is the largest signed 32-bit value, so in practice neither the string nor the
        // sequence limits what a test can put in.
        DDS_TypeCode *text = own_(DDS_TypeCodeFactory_create_string_tc(factory(), 0x7FFFFFFF, &ex));
        DDS_TypeCode *values = own_(makeSequence(0x7FFFFFFF, &DDS_g_tc_short));
        // The trailing true makes id the key. Samples with equal ids therefore belong to one
        // instance, which the lookup and dispose steps depend on.
        type_ = own_(makeStruct(
            kTypeName,
            {{"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_ID_INVALID, true}, {"values", values}, {"text", text}}));
        support_ = DDS_DynamicDataTypeSupport_new(type_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support_, nullptr);
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // Iterates by reference so that each new participant lands in the array at once; if the
        // second creation fails, TearDown still finds the first.
        for (DDS_DomainParticipant *&p : participants_) {
            p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                nullptr, 0);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, p, kTypeName), DDS_RETCODE_OK);
        }
        // A topic belongs to one participant, so each side creates its own. The endpoints match
        // because the topic name and the type name are the same on both sides.
        DDS_Topic *writerTopic = DDS_DomainParticipant_create_topic(participants_[0], kTopicName, kTypeName,
                                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *readerTopic = DDS_DomainParticipant_create_topic(participants_[1], kTopicName, kTypeName,
                                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writerTopic, nullptr);
        ASSERT_NE(readerTopic, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants_[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participants_[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        writer_ = DDS_Publisher_create_datawriter(publisher, writerTopic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        // The defaults are copied into the structure, which is why it has to be initialized first.
        // Just the two policies below then differ from a default reader.
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        // Readers are best effort by default. Reliable delivery is asked for because the tests
        // count exact samples.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // Depth counts samples per instance. The first test has "two" and "two again" of instance
        // 2 in the reader together; with the default depth of 1 the later one would push out the
        // earlier, and the final take would come up short.
        qos.history.depth = 4;
        reader_ =
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(readerTopic), &qos, nullptr, 0);
        // Finalized ahead of the two assertions, so a writer or reader that came back null does
        // not leave the QoS memory behind.
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(writer_, nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    // Undoes SetUp in reverse. Samples go first because deleting them needs the type support, and
    // the support goes after the participants that have its type registered.
    void TearDown() override {
        for (DDS_DynamicData *dd : made_) {
            EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support_, dd), DDS_RETCODE_OK);
        }
        for (DDS_DomainParticipant *p : participants_) {
            if (p != nullptr) {
                // Topics, endpoints and their parents must be gone before the type can be
                // unregistered, and a participant that still contains entities refuses deletion.
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support_, p, kTypeName), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        // Finalizing the factory requires that no participant is left, so this also checks that
        // the loop above removed both.
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // A sample of the type with the given key, readings and text.
    DDS_DynamicData *sample(DDS_Long id, std::vector<DDS_Short> values, const char *text) {
        DDS_DynamicData *dd = DDS_DynamicDataTypeSupport_create_data(support_);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_NE(dd, nullptr);
        EXPECT_EQ(DDS_DynamicData_set_long(dd, "id", 0, id), DDS_RETCODE_OK);
        // The vector's size is the element count: {10, 20, 30} passes 3, while {} passes 0, in
        // which case data() may be null.
        EXPECT_EQ(DDS_DynamicData_set_short_array(dd, "values", 0, static_cast<DDS_UnsignedLong>(values.size()),
                                                  values.data()),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_set_string(dd, "text", 0, text), DDS_RETCODE_OK);
        // The fixture keeps ownership and deletes the sample in TearDown. Tests can pass the
        // result of sample() straight into a call and must not delete it themselves.
        made_.push_back(dd);
        return dd;
    }
    static std::string textOf(const DDS_DynamicData *dd) {
        char *text = nullptr;
        DDS_UnsignedLong size = 0;
        // A null text pointer with size 0 asks the getter to allocate the string, so the caller
        // has to release it with DDS_String_free.
        EXPECT_EQ(DDS_DynamicData_get_string(dd, &text, &size, "text", 0), DDS_RETCODE_OK);
        // Copied before the free below. If the getter failed and left the pointer null, the result
        // is an empty string.
        std::string out = text != nullptr ? text : "";
        DDS_String_free(text);
        return out;
    }
    // Holds the type codes made in SetUp. As a member of the fixture it is destroyed after
    // TearDown has run, so the codes outlast the type support built from them.
    Owned own_;
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // The null start values let TearDown skip a participant that SetUp never got to create.
    DDS_DomainParticipant *participants_[2] = {nullptr, nullptr};
    DDS_DataWriter *writer_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
    std::vector<DDS_DynamicData *> made_;
};

// Copies of the samples a sequence holds, in order, for checks that
// outlive a loan.
std::vector<DDS_Long> idsOf(const DDS_DynamicDataSeq &seq) {
    std::vector<DDS_Long> ids;
    for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&seq); ++i) {
        // Starts at -1, an id no test writes, so a failed get also shows up as a wrong entry in
        // the compared list.
        DDS_Long id = -1;
        EXPECT_EQ(DDS_DynamicData_get_long(DDS_DynamicDataSeq_get_reference(&seq, i), &id, "id", 0), DDS_RETCODE_OK);
        ids.push_back(id);
    }
    return ids;
}

// Follows two instances through their life: written, read on loan, looked up by key, one disposed
// and the other written again, then taken as copies. Each read or take comes right after the
// writes without a wait, so the test expects samples to have reached the reader by then.
TEST_F(DynamicDataExchange, KeyedSamplesAreLentCopiedDisposedAndLookedUp) {
    DDS_DynamicDataWriter *writer = DDS_DynamicDataWriter_narrow(writer_);
    DDS_DynamicDataReader *reader = DDS_DynamicDataReader_narrow(reader_);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    DDS_DynamicData *first = sample(1, {10, 20, 30}, "one");
    DDS_DynamicData *second = sample(2, {}, "two");
    // With a nil handle the writer works out the instance from the key field, so ids 1 and 2
    // become two instances without being registered first.
    ASSERT_EQ(DDS_DynamicDataWriter_write(writer, first, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataWriter_write(writer, second, &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // Lent: the reader's own samples, equal to what was written.
    DDS_DynamicDataSeq lent = DDS_SEQUENCE_INITIALIZER;
    // Both sequences start empty with a maximum of 0. That is what makes read lend its own samples
    // instead of copying into caller memory.
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Read, unlike take, leaves the samples in the reader and marks them as read. The later steps
    // depend on both effects.
    ASSERT_EQ(DDS_DynamicDataReader_read(reader, &lent, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    // A sequence that does not own its elements is holding a loan.
    EXPECT_FALSE(DDS_DynamicDataSeq_has_ownership(&lent));
    // An ASSERT, because the lines below index elements 0 and 1 and would be out of range with
    // fewer samples.
    ASSERT_EQ(idsOf(lent), (std::vector<DDS_Long>{1, 2}));
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&lent, 0), first));
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&lent, 1), second));
    // Copied by value, since the info it sits in goes back to the reader with the loan while the
    // handle is still compared afterwards.
    const DDS_InstanceHandle_t firstHandle = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
    EXPECT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, 0)->valid_data);
    // Different keys have to give different instance handles; otherwise the lookup checks below
    // would prove nothing.
    EXPECT_FALSE(DDS_InstanceHandle_equals(&firstHandle, &DDS_SampleInfoSeq_get_reference(&infos, 1)->instance_handle));
    // Ends the loan, after which the references into lent are no longer valid. The infos sequence
    // is empty again and can be given its own memory further down.
    ASSERT_EQ(DDS_DynamicDataReader_return_loan(reader, &lent, &infos), DDS_RETCODE_OK);

    // The writer finds an instance by a key holder: a sample with the key alone.
    DDS_DynamicData *key = sample(1, {}, "");
    // Just the key counts here: the holder has no values and an empty text, yet must lead to the
    // same handle the reader reported for the full sample.
    const DDS_InstanceHandle_t found = DDS_DynamicDataWriter_lookup_instance(writer, key);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &firstHandle));
    // Id 9 was never written, so the writer knows no such instance and answers with the nil
    // handle.
    const DDS_InstanceHandle_t none = DDS_DynamicDataWriter_lookup_instance(writer, sample(9, {}, ""));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&none, &DDS_HANDLE_NIL));

    // Disposed through the key holder; a later sample of the other instance
    // is copied into the caller's sequence, whose slots take the type.
    ASSERT_EQ(DDS_DynamicDataWriter_dispose(writer, key, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // Has the same key as second, so it is another sample of instance 2. Its text is what tells
    // the two apart in the loop below.
    DDS_DynamicData *again = sample(2, {7}, "two again");
    ASSERT_EQ(DDS_DynamicDataWriter_write(writer, again, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_DynamicDataSeq copies = DDS_SEQUENCE_INITIALIZER;
    // A nonzero maximum gives the sequences memory of their own, and take then copies into it
    // instead of lending. Both need the same maximum; 8 leaves ample room for the two entries
    // expected, and it also caps a take of unlimited length.
    ASSERT_TRUE(DDS_DynamicDataSeq_set_maximum(&copies, 8));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 8));
    // The not-read filter passes over the two samples already seen by the earlier read. What
    // remains is the disposal of instance 1 and the new sample of instance 2.
    ASSERT_EQ(DDS_DynamicDataReader_take(reader, &copies, &infos, DDS_LENGTH_UNLIMITED, DDS_NOT_READ_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicDataSeq_has_ownership(&copies));
    bool disposed = false;
    bool copiedAgain = false;
    // Scans all entries instead of fixing positions, so the checks do not depend on the order in
    // which the two instances come out.
    for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        if (info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            // The instance must be the one found by key lookup; a disposal reported for another
            // instance does not count.
            disposed = disposed || DDS_InstanceHandle_equals(&info->instance_handle, &found);
        }
        // The valid_data test has to come first: an entry that just reports a change of state has
        // no data from which to read a text.
        if (info->valid_data && textOf(DDS_DynamicDataSeq_get_reference(&copies, i)) == "two again") {
            copiedAgain = DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&copies, i), again);
        }
    }
    EXPECT_TRUE(disposed);
    EXPECT_TRUE(copiedAgain);
    // What is left are the two samples read before; then nothing.
    for (DDS_ReturnCode_t expected : {DDS_RETCODE_OK, DDS_RETCODE_NO_DATA}) {
        // The first pass accepts any sample state and removes the two samples that were read but
        // not taken. The second finds the reader empty. No loan is returned between passes because
        // the sequences own their memory.
        EXPECT_EQ(DDS_DynamicDataReader_take(reader, &copies, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                  expected);
    }
    // A take without data must also reset the length, or the entries copied by the previous pass
    // would still look current.
    EXPECT_EQ(DDS_DynamicDataSeq_get_length(&copies), 0);
    // Releases the element memory that set_maximum gave the sequence.
    DDS_DynamicDataSeq_finalize(&copies);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Checks creation and deletion of samples through the writer, then how null arguments are refused,
// and last that narrowing goes by the kind of type and not by its registered name.
TEST_F(DynamicDataExchange, TheWriterMakesSamplesOfItsTypeAndTheReaderIsConsistent) {
    DDS_DynamicDataWriter *writer = DDS_DynamicDataWriter_narrow(writer_);
    DDS_DynamicData *made = DDS_DynamicDataWriter_create_data_w_property(writer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(made, nullptr);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // Compares the two type codes by content, so the sample's type may be a different object from
    // type_.
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_DynamicData_get_type(made), type_, &ex));
    // Goes back through the writer that created it. It is not in made_, so TearDown does not
    // delete it a second time.
    EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(writer, made));
    // Starts false, so the check after the call passes just when the reader has really filled in a
    // true.
    DDS_Boolean consistent = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(
        DDS_DynamicDataReader_is_data_consistent(DDS_DynamicDataReader_narrow(reader_), &consistent, nullptr, nullptr),
        DDS_RETCODE_OK);
    EXPECT_TRUE(consistent);

    // Begins after the successful calls, ahead of the calls with null arguments whose messages are
    // searched for.
    LogCapture log;
    EXPECT_EQ(DDS_DynamicDataWriter_create_data_w_property(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT), nullptr);
    EXPECT_EQ(DDS_DynamicDataWriter_create_data_w_property(writer, nullptr), nullptr);
    EXPECT_FALSE(DDS_DynamicDataWriter_delete_data(writer, nullptr));
    EXPECT_FALSE(DDS_DynamicDataWriter_delete_data(nullptr, made));
    EXPECT_TRUE(log.contains("null data"));
    // Registers the same type support a second time under another name, in the participant that
    // already has it as "Reading".
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participants_[0], "Alias"), DDS_RETCODE_OK);
    DDS_Topic *aliasTopic =
        DDS_DomainParticipant_create_topic(participants_[0], "Aliased", "Alias", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(aliasTopic, nullptr);
    // Reuses the publisher of the fixture's writer, which keeps the new writer in the same
    // participant as aliasTopic.
    DDS_DataWriter *aliasWriter = DDS_Publisher_create_datawriter(DDS_DataWriter_get_publisher(writer_), aliasTopic,
                                                                  &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(aliasWriter, nullptr);
    // Narrowed whatever name the type was registered under.
    EXPECT_NE(DDS_DynamicDataWriter_narrow(aliasWriter), nullptr);
    // A null writer must give null and leave a message, not crash.
    EXPECT_EQ(DDS_DynamicDataWriter_narrow(nullptr), nullptr);
    EXPECT_TRUE(log.contains("null writer"));
}

// A remote-writer queue takes dynamic-data samples, disposals and
// unregistrations as if the queue's writer had sent them.
TEST_F(DynamicDataExchange, TheReadersRemoteWriterQueueTakesSamplesDisposalsAndUnregistrations) {
    // The fixture's own writer sends nothing in this test, so whatever the reader hands out came
    // in through the queue.
    DDS_DynamicDataReader *reader = DDS_DynamicDataReader_narrow(reader_);
    ASSERT_NE(reader, nullptr);
    // This GUID plays the part of the remote writer: the queue is added under it, each later call
    // names it, and takeOne expects it back as the publication handle.
    DDS_GUID_t guid = DDS_GUID_INITIALIZER;
    guid.value[0] = 7;
    guid.value[15] = 0x02;
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &guid, &writerQos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&writerQos);

    // Each instance arrives as a sample, then leaves as the case says.
    struct Case {
        const char *what;
        // Dispose and unregister share one signature, so the loop can call either through this
        // pointer.
        DDS_ReturnCode_t (*add)(DDS_DynamicDataReader *, const DDS_GUID_t *, const DDS_WriteParams_t *);
        DDS_InstanceStateKind state;
    };
    const Case cases[] = {
        {"dispose", DDS_DynamicDataReader_add_dispose_to_remote_writer_queue, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE},
        {"unregister", DDS_DynamicDataReader_add_unregister_to_remote_writer_queue,
         DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE},
    };
    // Declared outside takeOne because the loan has to survive it: the caller still reads the
    // instance handle from infos before returning the loan.
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Takes exactly one entry and leaves the loan open for the caller to return. A null expected
    // means an entry that reports a state change without data. A failing ASSERT in here leaves
    // just the lambda, and the test carries on.
    const auto takeOne = [&](DDS_DynamicData *expected, DDS_InstanceStateKind state) {
        ASSERT_EQ(DDS_DynamicDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_SampleInfoSeq_get_length(&infos), 1);
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, 0);
        // Compares the two conditions with each other, so data that is missing and data that
        // should not be there both fail.
        EXPECT_EQ(info->valid_data != 0, expected != nullptr);
        if (expected != nullptr) {
            EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&data, 0), expected));
        }
        EXPECT_EQ(info->instance_state, state);
        // The 16 bytes of the publication handle are the GUID of the writer the sample is
        // attributed to.
        EXPECT_EQ(std::memcmp(info->publication_handle.key_hash.value, guid.value, 16), 0);
    };
    // Each case uses a new key, 3 for dispose and 4 for unregister, so the second starts from an
    // instance that no earlier case has ended.
    DDS_Long id = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DynamicData *queued = sample(id++, {4, 5}, "queued");
        ASSERT_EQ(
            DDS_DynamicDataReader_add_sample_to_remote_writer_queue(reader, queued, &guid, &DDS_WRITEPARAMS_DEFAULT),
            DDS_RETCODE_OK);
        takeOne(queued, DDS_ALIVE_INSTANCE_STATE);
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        // Dispose and unregister get no sample from which to read a key, so the handle names the
        // instance. It is read while the loan is still open.
        params.handle = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
        ASSERT_EQ(DDS_DynamicDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
        ASSERT_EQ(c.add(reader, &guid, &params), DDS_RETCODE_OK);
        // Unregistering leads to the no-writers state because the queue's writer is the one writer
        // that supplied this instance.
        takeOne(nullptr, c.state);
        ASSERT_EQ(DDS_DynamicDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    }
    DDS_DynamicDataSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);

    // The arguments that are not under test are valid, so each call below can be refused just for
    // its single null.
    const DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    LogCapture log;
    EXPECT_EQ(DDS_DynamicDataReader_add_sample_to_remote_writer_queue(reader, nullptr, &guid, &params),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("local_data"));
    EXPECT_EQ(DDS_DynamicDataReader_add_dispose_to_remote_writer_queue(reader, &guid, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("write_params"));
    EXPECT_EQ(DDS_DynamicDataReader_add_unregister_to_remote_writer_queue(nullptr, &guid, &params),
              DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace

namespace {

// A "Notes" writer in one participant and its reader in the other, of the
// keyed-string type name each registered, with default QoS.
std::pair<DDS_DataWriter *, DDS_DataReader *> notesPair(DDS_DomainParticipant *writing,
                                                        DDS_DomainParticipant *reading) {
    // Expects the keyed-string name to be registered in both participants already. Results are not
    // checked here; the callers assert on the pair.
    DDS_Topic *out = DDS_DomainParticipant_create_topic(writing, "Notes", DDS_KeyedStringTYPENAME,
                                                        &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *in = DDS_DomainParticipant_create_topic(reading, "Notes", DDS_KeyedStringTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    // The braces evaluate left to right, so the writer exists before the reader. The participants
    // own the new entities, and callers remove them through delete_contained_entities.
    return {DDS_Publisher_create_datawriter(
                DDS_DomainParticipant_create_publisher(writing, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), out,
                &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0),
            DDS_Subscriber_create_datareader(
                DDS_DomainParticipant_create_subscriber(reading, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
                DDS_Topic_as_topicdescription(in), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0)};
}

// A dynamic-data reader of the keyed-string type receives what the
// builtin type's writer in another participant sends: the same bytes.
TEST(DynamicDataExchangeWithBuiltin, ADynamicReaderReceivesABuiltinWritersSamples) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // Domain 66 differs from the fixture's 65, so this pair does not meet the participants of the
    // tests above.
    DDS_DomainParticipant *writing =
        DDS_DomainParticipantFactory_create_participant(factory, 66, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    DDS_DomainParticipant *reading =
        DDS_DomainParticipantFactory_create_participant(factory, 66, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writing, nullptr);
    ASSERT_NE(reading, nullptr);
    PRESTypePlugin *builtin = DDS_KeyedStringPlugin_new();
    ASSERT_EQ(DDS_DomainParticipant_register_type(writing, DDS_KeyedStringTYPENAME, builtin, nullptr), DDS_RETCODE_OK);
    // Deleted before the topic and writer exist, so the registration has to stand without this
    // object.
    DDS_KeyedStringPlugin_delete(builtin);
    // Built from the builtin type's own type code, so the dynamic reader has the same members in
    // the same order as the writer.
    DDS_DynamicDataTypeSupport *support =
        DDS_DynamicDataTypeSupport_new(DDS_KeyedString_get_typecode(), &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    // The participant registered the builtin plug-in under the name at its
    // creation; the dynamic one takes its place.
    ASSERT_EQ(DDS_DomainParticipant_unregister_type(reading, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, reading, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
    const auto [writer, untyped] = notesPair(writing, reading);
    ASSERT_NE(writer, nullptr);
    DDS_DynamicDataReader *reader = DDS_DynamicDataReader_narrow(untyped);
    ASSERT_NE(reader, nullptr);
    {
        LogCapture log;
        // The writer's participant still has the builtin plug-in under this name, so narrowing to
        // a dynamic writer must fail even though the reader's side is dynamic.
        EXPECT_EQ(DDS_DynamicDataWriter_narrow(writer), nullptr);
        EXPECT_TRUE(log.contains("wrong type writer"));
    }

    // The members are plain char pointers, hence the casts; writing the sample does not modify the
    // literals.
    DDS_KeyedString note = {const_cast<char *>("shelf"), const_cast<char *>("three books")};
    ASSERT_EQ(DDS_KeyedStringDataWriter_write(DDS_KeyedStringDataWriter_narrow(writer), &note, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DynamicDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataSeq_get_length(&data), 1);
    // Reads both members by name from the single sample, which shows that the builtin writer's
    // encoding was split correctly into key and value.
    for (const char *member : {"key", "value"}) {
        char *text = nullptr;
        DDS_UnsignedLong size = 0;
        ASSERT_EQ(DDS_DynamicData_get_string(DDS_DynamicDataSeq_get_reference(&data, 0), &text, &size, member, 0),
                  DDS_RETCODE_OK);
        EXPECT_STREQ(text, std::string(member) == "key" ? "shelf" : "three books");
        DDS_String_free(text);
    }
    ASSERT_EQ(DDS_DynamicDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    DDS_DynamicDataSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);

    for (DDS_DomainParticipant *p : {writing, reading}) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
    // Comes after the participants are gone, since the reading one had this support's type
    // registered until then.
    DDS_DynamicDataTypeSupport_delete(support);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// A reader whose type cannot hold what another participant's writer sends
// (a value longer than its bound) loses that sample: a take hands out the
// others, never a valid sample without data, whether the reader's type is
// dynamic or builtin.
TEST(DynamicDataExchangeWithBuiltin, ASampleTheReadersTypeCannotHoldIsLostNotTaken) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_TypeCodeFactory *types = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The keyed string's members, the value bounded to 8 characters.
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    // Starts without members but with the builtin type's name; key and value are added below in
    // the builtin order.
    DDS_TypeCode *shortNote = DDS_TypeCodeFactory_create_struct_tc(types, DDS_KeyedStringTYPENAME, &none, &ex);
    DDS_TypeCode *keyType = DDS_TypeCodeFactory_create_string_tc(types, DDS_TYPECODE_LENGTH_UNBOUNDED, &ex);
    // Of the two values written later, "ok" has 2 characters and fits, while "three books" has 11
    // and exceeds the bound of 8.
    DDS_TypeCode *valueType = DDS_TypeCodeFactory_create_string_tc(types, 8, &ex);
    ASSERT_NE(shortNote, nullptr);
    DDS_TypeCode_add_member(shortNote, "key", DDS_TYPECODE_MEMBER_ID_INVALID, keyType, DDS_TYPECODE_MEMBER_KEY, &ex);
    DDS_TypeCode_add_member(shortNote, "value", DDS_TYPECODE_MEMBER_ID_INVALID, valueType, DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);

    // Each pass creates and deletes its own participants, so the lost-sample count starts at zero
    // for the second reader too.
    for (const bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "dynamic reader" : "builtin reader");
        DDS_DomainParticipant *writing =
            DDS_DomainParticipantFactory_create_participant(factory, 67, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        if (!dynamic) {
            // The builtin type takes its limit from a participant property instead of a type code,
            // so it has to be in the QoS before the reading participant is created. The writing
            // one keeps the default and can send the long value.
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.keyed_string.max_size", "8",
                                                     DDS_BOOLEAN_FALSE);
        }
        DDS_DomainParticipant *reading = DDS_DomainParticipantFactory_create_participant(factory, 67, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(writing, nullptr);
        ASSERT_NE(reading, nullptr);
        ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(writing, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
        DDS_DynamicDataTypeSupport *support = nullptr;
        if (dynamic) {
            support = DDS_DynamicDataTypeSupport_new(shortNote, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
            ASSERT_NE(support, nullptr);
            // The builtin type already occupies this name in the new participant and must make
            // room before the dynamic one can be registered.
            ASSERT_EQ(DDS_DomainParticipant_unregister_type(reading, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
            ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, reading, DDS_KeyedStringTYPENAME),
                      DDS_RETCODE_OK);
        } else {
            ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(reading, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
        }
        const auto [writer, reader] = notesPair(writing, reading);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);

        DDS_KeyedStringDataWriter *notes = DDS_KeyedStringDataWriter_narrow(writer);
        // The sample that fits goes first, so the reader has something to hand out and the take
        // below returns OK instead of no data.
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(notes, "a", "ok", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(notes, "b", "three books", &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        // The keys of the valid samples a take hands out, each with its data.
        std::vector<std::string> taken;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // The two readers fill different sequence types, so the same checks are written once for
        // each.
        if (dynamic) {
            DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
            ASSERT_EQ(
                DDS_DynamicDataReader_take(DDS_DynamicDataReader_narrow(reader), &data, &infos, DDS_LENGTH_UNLIMITED,
                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                DDS_RETCODE_OK);
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&data, i);
                // An entry without valid data would mean the undecodable sample had been handed
                // out as an empty shell.
                ASSERT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data);
                ASSERT_NE(sample, nullptr);
                char *key = nullptr;
                DDS_UnsignedLong size = 0;
                ASSERT_EQ(DDS_DynamicData_get_string(sample, &key, &size, "key", 0), DDS_RETCODE_OK);
                taken.emplace_back(key);
                DDS_String_free(key);
            }
            ASSERT_EQ(DDS_DynamicDataReader_return_loan(DDS_DynamicDataReader_narrow(reader), &data, &infos),
                      DDS_RETCODE_OK);
            DDS_DynamicDataSeq_finalize(&data);
        } else {
            DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_KeyedStringDataReader *strings = DDS_KeyedStringDataReader_narrow(reader);
            ASSERT_EQ(DDS_KeyedStringDataReader_take(strings, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                      DDS_RETCODE_OK);
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                const DDS_KeyedString *sample = DDS_KeyedStringSeq_get_reference(&data, i);
                ASSERT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data);
                ASSERT_NE(sample, nullptr);
                ASSERT_NE(sample->key, nullptr);
                // Makes a string copy, because sample->key points into the loan that is returned
                // after the loop.
                taken.emplace_back(sample->key);
            }
            ASSERT_EQ(DDS_KeyedStringDataReader_return_loan(strings, &data, &infos), DDS_RETCODE_OK);
            DDS_KeyedStringSeq_finalize(&data);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        // Key "b" must be absent altogether, not present with a shortened value.
        EXPECT_EQ(taken, (std::vector<std::string>{"a"}));
        DDS_SampleLostStatus lost;
        ASSERT_EQ(DDS_DataReader_get_sample_lost_status(reader, &lost), DDS_RETCODE_OK);
        // The dropped sample has to be reported: two were written, one was taken and one counts as
        // lost.
        EXPECT_EQ(lost.total_count, 1);

        for (DDS_DomainParticipant *p : {writing, reading}) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
        }
        // Null in the builtin pass, which has no dynamic type support to delete.
        if (support != nullptr) {
            DDS_DynamicDataTypeSupport_delete(support);
        }
    }
    // Deleted after both passes, because the dynamic pass builds its type support from shortNote.
    for (DDS_TypeCode *tc : {shortNote, keyType, valueType}) {
        DDS_TypeCodeFactory_delete_tc(types, tc, &ex);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
