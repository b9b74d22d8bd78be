// The builtin types' registration, typed writers and typed readers on
// entities of two participants of one domain: narrowing, the argument
// checks of their own, octet sequences, loans and the string writer's
// samples. The data flow of every type is the C program
// tests/c/builtin_dataflow_c.c.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dds_c/dds_c.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/LogCapture.h"

namespace {

// Both participants of the fixture join this one domain, because a writer and a reader in
// different domains would not find each other.
constexpr DDS_DomainId_t kDomain = 93;

// The crypto library's allocations bypass the core heap and operator new;
// counted here, they show when a keyed write digests its key through an
// interface that allocates.
std::atomic<long> g_cryptoAllocations{0};
// The two unnamed parameters are the source file and line that the crypto library passes to its
// allocation hooks. The three hooks must stay on one heap: memory handed out here may later reach
// cryptoRealloc or cryptoFree.
void *cryptoMalloc(std::size_t n, const char *, int) {
    // Counted before the attempt, so a request that malloc refuses still shows up in the total.
    // The step is atomic because the library may call the hook from whichever thread it runs on.
    g_cryptoAllocations.fetch_add(1);
    return std::malloc(n);
}
void *cryptoRealloc(void *p, std::size_t n, const char *, int) {
    // A growing buffer counts as an allocation too; without this, a digest that only resized
    // memory it already held would go unnoticed.
    g_cryptoAllocations.fetch_add(1);
    return std::realloc(p, n);
}
// Releases are not counted, as the steady-state test asks only whether new memory was requested.
void cryptoFree(void *p, const char *, int) { std::free(p); }
// Set before the library's first allocation, or refused.
const bool g_cryptoCounted = CRYPTO_set_mem_functions(cryptoMalloc, cryptoRealloc, cryptoFree) == 1;

using RegisterType = DDS_ReturnCode_t (*)(DDS_DomainParticipant *, const char *);

// Ties a builtin type's name to the function that registers it, so that open can set up endpoints
// for any row of the table.
struct TypeRow {
    // Serves as the trace text when a check fails, and in most tests also as the name under which
    // the type is registered.
    const char *typeName;
    RegisterType registerType;
};

// The position in this table is the type number used elsewhere: the switches in writerNarrows and
// readerNarrows count 0 to 3 in this order, and the steady-state test picks 2 and 3 for the two
// octet types. Reordering the rows means changing those places too.
const TypeRow kTypes[] = {
    {"DDS::String", DDS_StringTypeSupport_register_type},
    {"DDS::KeyedString", DDS_KeyedStringTypeSupport_register_type},
    {"DDS::Octets", DDS_OctetsTypeSupport_register_type},
    {"DDS::KeyedOctets", DDS_KeyedOctetsTypeSupport_register_type},
};

// Two participants; endpoints are made on demand, writer in the first and
// reader in the second.
class BuiltinTypedEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // The loop variable is a reference to the pointer, so what is created lands in
        // participants_ itself and TearDown can find it.
        for (DDS_DomainParticipant *&p : participants_) {
            p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                nullptr, 0);
            ASSERT_NE(p, nullptr);
        }
    }
    // The tests leave their topics, publishers, subscribers, writers and readers behind; they are
    // all removed here. Contained entities go first, since a participant that still has some
    // refuses to be deleted. A reader with samples on loan refuses deletion as well, so a test has
    // to return its loans before it ends.
    void TearDown() override {
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
    }

    // A writer and a reader of topic (type registered under registeredName).
    void open(const TypeRow &type, const char *topic, const char *registeredName, DDS_DataWriter **writer,
              DDS_DataReader **reader) {
        // A topic and a type registration belong to one participant, so each side needs its own
        // pair, even though topic name and type name are the same. The writer is then built on
        // topics[0] and the reader on topics[1].
        DDS_Topic *topics[2];
        for (int i = 0; i < 2; ++i) {
            // Registration comes before the topic, because create_topic looks the type up by its
            // registered name.
            ASSERT_EQ(type.registerType(participants_[i], registeredName), DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants_[i], topic, registeredName,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[i], nullptr);
        }
        DDS_Publisher *pub =
            DDS_DomainParticipant_create_publisher(participants_[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *sub =
            DDS_DomainParticipant_create_subscriber(participants_[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        *writer = DDS_Publisher_create_datawriter(pub, topics[0], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        *reader = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topics[1]),
                                                   &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        // An ASSERT leaves the function with a plain return, so open has to be void and hands the
        // endpoints out through pointers. The tests write right after this call and take with no
        // wait, so they depend on the pair having matched by now and on a written sample being in
        // the reader when write returns.
        ASSERT_NE(*writer, nullptr);
        ASSERT_NE(*reader, nullptr);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Index 0 is the writing side and index 1 the reading side in open.
    DDS_DomainParticipant *participants_[2] = {};
};

// Narrowing hands back the very pointer it was given when the type fits and null when it does not,
// so comparing with w turns the result into a yes or no. The type number follows the order of
// kTypes, with 3 falling to the default branch.
bool writerNarrows(int type, DDS_DataWriter *w) {
    switch (type) {
        case 0:
            return DDS_StringDataWriter_narrow(w) == w;
        case 1:
            return DDS_KeyedStringDataWriter_narrow(w) == w;
        case 2:
            return DDS_OctetsDataWriter_narrow(w) == w;
        default:
            return DDS_KeyedOctetsDataWriter_narrow(w) == w;
    }
}

// Works as writerNarrows does, for the reading side and with the same type numbers.
bool readerNarrows(int type, DDS_DataReader *r) {
    switch (type) {
        case 0:
            return DDS_StringDataReader_narrow(r) == r;
        case 1:
            return DDS_KeyedStringDataReader_narrow(r) == r;
        case 2:
            return DDS_OctetsDataReader_narrow(r) == r;
        default:
            return DDS_KeyedOctetsDataReader_narrow(r) == r;
    }
}

// Crosses the endpoints of four types with four narrow functions. Of the 16 combinations, the 4
// where both numbers agree must succeed and the other 12 must be refused with a message.
TEST_F(BuiltinTypedEndpointsTest, NarrowAcceptsOnlyTheEntitiesOfItsType) {
    for (int topicType = 0; topicType < 4; ++topicType) {
        SCOPED_TRACE(kTypes[topicType].typeName);
        DDS_DataWriter *w = nullptr;
        DDS_DataReader *r = nullptr;
        // The participants live through the whole loop and keep the topics of earlier rounds, so
        // each round needs a topic name of its own, "Narrow0" to "Narrow3".
        const std::string topic = std::string("Narrow") + std::to_string(topicType);
        open(kTypes[topicType], topic.c_str(), kTypes[topicType].typeName, &w, &r);
        for (int narrowType = 0; narrowType < 4; ++narrowType) {
            // A fresh capture for each combination keeps a message from an earlier refusal from
            // answering the checks below.
            LogCapture log;
            EXPECT_EQ(writerNarrows(narrowType, w), narrowType == topicType);
            EXPECT_EQ(readerNarrows(narrowType, r), narrowType == topicType);
            // Checked in both directions: a refusal has to log its message, and a successful
            // narrowing must not.
            EXPECT_EQ(log.contains("wrong type writer"), narrowType != topicType);
            EXPECT_EQ(log.contains("wrong type reader"), narrowType != topicType);
        }
    }
    // Null is refused on the way down (narrow) and on the way up (the as_ functions). Two of the
    // four calls concern writers and two concern readers, so each message is expected exactly
    // twice.
    LogCapture log;
    EXPECT_EQ(DDS_KeyedStringDataWriter_narrow(nullptr), nullptr);
    EXPECT_EQ(DDS_OctetsDataReader_narrow(nullptr), nullptr);
    EXPECT_EQ(DDS_StringDataWriter_as_datawriter(nullptr), nullptr);
    EXPECT_EQ(DDS_KeyedOctetsDataReader_as_datareader(nullptr), nullptr);
    EXPECT_EQ(log.count("null writer"), 2u);
    EXPECT_EQ(log.count("null reader"), 2u);
}

TEST_F(BuiltinTypedEndpointsTest, RegistrationIsTheParticipantsUnderTheNameGiven) {
    {
        LogCapture log;
        // A null participant gives a plain ERROR and, as the count of zero shows, logs nothing. A
        // null name on a real participant, further down, gives BAD_PARAMETER instead.
        EXPECT_EQ(DDS_OctetsTypeSupport_register_type(nullptr, "DDS::Octets"), DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_OctetsTypeSupport_unregister_type(nullptr, "DDS::Octets"), DDS_RETCODE_ERROR);
        EXPECT_EQ(log.count(), 0u);
    }
    EXPECT_EQ(DDS_OctetsTypeSupport_register_type(participants_[0], nullptr), DDS_RETCODE_BAD_PARAMETER);
    // No topic uses "Pair", so nothing stands in the way of unregistering it again. The two
    // queries around that step show that the name is known to the participant and then forgotten.
    ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(participants_[0], "Pair"), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participants_[0], "Pair"));
    EXPECT_EQ(DDS_KeyedStringTypeSupport_unregister_type(participants_[0], "Pair"), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(participants_[0], "Pair"));

    // Under a name of the application's own, the endpoints still carry
    // strings and narrow as string endpoints.
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    // Type 0 is the plain string. "Greeting" becomes both the registered name and the type name
    // the two topics are created with.
    open(kTypes[0], "Renamed", "Greeting", &w, &r);
    // The type's own name does not follow the name it was registered under.
    EXPECT_STREQ(DDS_StringTypeSupport_get_type_name(), "DDS::String");
    ASSERT_EQ(DDS_StringDataWriter_narrow(w), w);
    ASSERT_EQ(DDS_StringDataReader_narrow(r), r);
    ASSERT_EQ(DDS_StringDataWriter_write(w, "renamed", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Both sequences are empty and have no memory of their own, so the reader lends them its
    // samples instead of copying. The string compared below is the reader's memory, which is why
    // it is looked at before return_loan.
    ASSERT_EQ(DDS_StringDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                        DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&data), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&data, 0), "renamed");
    EXPECT_EQ(DDS_StringDataReader_return_loan(r, &data, &infos), DDS_RETCODE_OK);
}

// Each refused call must name the argument it objects to in the log. The keyed octets writer
// treats a null sample as an error, while the string writer accepts one, so the two halves differ
// on purpose.
TEST_F(BuiltinTypedEndpointsTest, WriterSampleCreationChecksItsArguments) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[3], "Made", kTypes[3].typeName, &w, &r);
    DDS_TypeAllocationParams_t unusual = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    // With this off, the new sample comes without buffers for its pointer members, so key and
    // value are null and the length is 0.
    unusual.allocate_pointers = DDS_BOOLEAN_FALSE;
    LogCapture log;

    DDS_KeyedOctets *s = DDS_KeyedOctetsDataWriter_create_data_w_params(w, &unusual);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->key, nullptr);
    EXPECT_EQ(s->length, 0);
    EXPECT_EQ(s->value, nullptr);
    EXPECT_EQ(DDS_KeyedOctetsDataWriter_create_data(nullptr), nullptr);
    EXPECT_EQ(DDS_KeyedOctetsDataWriter_create_data_w_params(w, nullptr), nullptr);
    EXPECT_FALSE(DDS_KeyedOctetsDataWriter_delete_data(w, nullptr));
    // The refusal leaves s alive, so the same sample can still be deleted with proper parameters
    // at the end of this half.
    EXPECT_FALSE(DDS_KeyedOctetsDataWriter_delete_data_w_params(w, s, nullptr));
    // The refusals above share one capture, so the words are looked for together once all of the
    // calls have been made.
    EXPECT_TRUE(log.contains("writer") && log.contains("alloc_params") && log.contains("sample") &&
                log.contains("dealloc_params"));
    EXPECT_TRUE(DDS_KeyedOctetsDataWriter_delete_data_w_params(w, s, &DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT));

    // The string writer's: a NULL sample is nothing to delete.
    log.clear();
    // From here on w, a keyed octets writer, is passed to the string functions. The outcomes rest
    // on which arguments are null, not on the type of the writer.
    EXPECT_EQ(DDS_StringDataWriter_create_data(nullptr), nullptr);
    EXPECT_EQ(DDS_StringDataWriter_create_data_w_params(w, nullptr), nullptr);
    // A null writer is refused even though the null sample alone would be acceptable; the same
    // holds for null deallocation parameters in the next call.
    EXPECT_FALSE(DDS_StringDataWriter_delete_data(nullptr, nullptr));
    EXPECT_FALSE(DDS_StringDataWriter_delete_data_w_params(w, nullptr, nullptr));
    EXPECT_TRUE(log.contains("null writer") && log.contains("null alloc_params") &&
                log.contains("null dealloc_params"));
    EXPECT_TRUE(DDS_StringDataWriter_delete_data(w, nullptr));
}

// The octets of the sequence lie behind separate pointers, whereas a sample carries one contiguous
// run, so the write has to copy them together first. The test makes that copy fail, then lets it
// succeed.
TEST_F(BuiltinTypedEndpointsTest, AnOctetSequenceThatCannotBeCopiedIsNotWritten) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[2], "Borrowed", kTypes[2].typeName, &w, &r);
    DDS_Octet bytes[2] = {0x11, 0x22};
    // The pointers run against the order in memory: bytes holds 0x11, 0x22 but the sequence reads
    // 0x22, 0x11. A copy that took the array as it lies, without following the pointers, would
    // arrive the wrong way round.
    DDS_Octet *pointers[2] = {&bytes[1], &bytes[0]};
    DDS_OctetSeq borrowed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_loan_discontiguous(&borrowed, pointers, 2, 2));
    {
        LogCapture log;
        // The failure lasts until the end of this block, so the take and the second write below
        // run with memory again.
        AllocationFailure failure(1);
        EXPECT_EQ(DDS_OctetsDataWriter_write_octets_seq(w, &borrowed, &DDS_HANDLE_NIL), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("initializing sample"));
    }
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // NO_DATA shows that the failed write sent nothing at all, not even an empty sample. The two
    // sequences stay empty and are used again for the second take.
    EXPECT_EQ(DDS_OctetsDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                        DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);

    // With memory, the copy is written, and the sequence is left as it was.
    ASSERT_EQ(DDS_OctetsDataWriter_write_octets_seq(w, &borrowed, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_OctetsDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                        DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_OctetsSeq_get_length(&data), 1);
    const DDS_Octets *s = DDS_OctetsSeq_get_reference(&data, 0);
    ASSERT_EQ(s->length, 2);
    EXPECT_EQ(s->value[0], 0x22);
    EXPECT_EQ(s->value[1], 0x11);
    // The sequence must still refer to the caller's pointer array. Had the write swapped in its
    // contiguous copy, this address would differ.
    EXPECT_EQ(DDS_OctetSeq_get_discontiguous_bufferI(&borrowed), pointers);
    EXPECT_EQ(DDS_OctetsDataReader_return_loan(r, &data, &infos), DDS_RETCODE_OK);
    // The pointer array is a local of this test, so the sequence gives it up before both go out of
    // scope. Unloan succeeds only while a loan is in place.
    EXPECT_TRUE(DDS_OctetSeq_unloan(&borrowed));
}

TEST_F(BuiltinTypedEndpointsTest, LoansGoBackOnlyWithTheSequencesThatTookThem) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[1], "Loans", kTypes[1].typeName, &w, &r);
    DDS_KeyedStringDataReader *reader = DDS_KeyedStringDataReader_narrow(r);
    // Two pairs of sequences play different parts: data and infos stay without memory and receive
    // a loan, while other and otherInfos get room of their own and never hold one.
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER, other = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER, otherInfos = DDS_SEQUENCE_INITIALIZER;

    // Nothing to read: NO_DATA and an empty sequence.
    ASSERT_TRUE(DDS_KeyedStringSeq_set_maximum(&other, 2) && DDS_SampleInfoSeq_set_maximum(&otherInfos, 2));
    // With room for 2 samples in each sequence and a limit of 2, this read would copy into them,
    // so they remain owners whatever the result.
    EXPECT_EQ(DDS_KeyedStringDataReader_read(reader, &other, &otherInfos, 2, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                             DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
    EXPECT_EQ(DDS_KeyedStringSeq_get_length(&other), 0);

    ASSERT_EQ(
        DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(w), "k", "v", &DDS_HANDLE_NIL),
        DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringDataReader_read(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringSeq_get_length(&data), 1);
    // Lost ownership is the sign that the sequence now points into the reader's memory.
    EXPECT_FALSE(DDS_KeyedStringSeq_has_ownership(&data));
    {
        LogCapture log;
        // Owned sequences hold no loan: nothing to do. A loan is not
        // returned with an info sequence of another read.
        EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &other, &otherInfos), DDS_RETCODE_OK);
        // The refusal must leave the loan as it stands, since the matching pair is returned
        // successfully right after this block.
        EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &data, &otherInfos), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader, nullptr, &infos), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("received_data"));
    }
    EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    // Once returned, the sequence is back in its initial state, with length 0, maximum 0 and its
    // ownership restored, so it could take another loan.
    EXPECT_EQ(DDS_KeyedStringSeq_get_length(&data), 0);
    EXPECT_EQ(DDS_KeyedStringSeq_get_maximum(&data), 0);
    EXPECT_TRUE(DDS_KeyedStringSeq_has_ownership(&data));
    EXPECT_TRUE(DDS_SampleInfoSeq_has_ownership(&infos));
    // These two hold memory of their own from set_maximum and must free it; data and infos own
    // nothing after the return.
    EXPECT_TRUE(DDS_KeyedStringSeq_finalize(&other) && DDS_SampleInfoSeq_finalize(&otherInfos));
}

// A take lends to and takes back from sequences in place only when the
// sequence itself would: one that never carried its marker is reset first,
// one whose ceiling is below the samples refuses with its own message, and
// the loan already made goes back.
TEST_F(BuiltinTypedEndpointsTest, TakeTreatsItsSequencesAsTheirOwnOperationsWould) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[2], "Records", kTypes[2].typeName, &w, &r);
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(w);
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(r);
    // What is done to a sequence before the take: nothing, overwriting it so that it looks like
    // memory nobody initialized, or forbidding it to hold even one sample.
    enum Spoil { NONE, NO_MARKER, CEILING_0 };
    // Gives the state of both sequences, the result the take must have and a piece of the message
    // to look for; a null message means the log is not checked.
    const struct {
        const char *name;
        Spoil data;
        Spoil infos;
        DDS_ReturnCode_t taken;
        const char *logged;
    } cases[] = {
        {"data never initialized", NO_MARKER, NONE, DDS_RETCODE_OK, nullptr},
        {"infos never initialized", NONE, NO_MARKER, DDS_RETCODE_OK, nullptr},
        {"both never initialized", NO_MARKER, NO_MARKER, DDS_RETCODE_OK, nullptr},
        {"data below its ceiling", CEILING_0, NONE, DDS_RETCODE_ERROR, "absolute maximum"},
        {"infos below their ceiling", NONE, CEILING_0, DDS_RETCODE_ERROR, "loan sample infos"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (c.data == NO_MARKER) {
            // The pattern covers the entire structure, so its pointers, lengths and flags are junk
            // along with the marker. Unless the take resets the sequence first, it would act on
            // those values.
            std::memset(static_cast<void *>(&data), 0xA5, sizeof(data));
        } else if (c.data == CEILING_0) {
            // One sample is written per case, so a ceiling of 0 is exceeded by exactly that sample
            // and the loan cannot be made.
            ASSERT_TRUE(DDS_OctetsSeq_set_absolute_maximum(&data, 0));
        }
        if (c.infos == NO_MARKER) {
            std::memset(static_cast<void *>(&infos), 0xA5, sizeof(infos));
        } else if (c.infos == CEILING_0) {
            ASSERT_TRUE(DDS_SampleInfoSeq_set_absolute_maximum(&infos, 0));
        }
        const DDS_Octet payload[3] = {1, 2, 3};
        // The reader is shared by all cases, so every case starts from exactly one new sample and
        // has to leave the reader empty for the next.
        ASSERT_EQ(DDS_OctetsDataWriter_write_octets(writer, payload, 3, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
        {
            LogCapture log;
            ASSERT_EQ(DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                      c.taken);
            if (c.logged != nullptr) {
                EXPECT_TRUE(log.contains(c.logged));
            }
        }
        if (c.taken == DDS_RETCODE_OK) {
            ASSERT_EQ(DDS_OctetsSeq_get_length(&data), 1);
            ASSERT_EQ(DDS_SampleInfoSeq_get_length(&infos), 1);
            EXPECT_FALSE(DDS_OctetsSeq_has_ownership(&data));
            // The payload is compared while the loan is still out, as the octets belong to the
            // reader.
            EXPECT_EQ(std::memcmp(DDS_OctetsSeq_get_reference(&data, 0)->value, payload, 3), 0);
            EXPECT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, 0)->valid_data);
            EXPECT_EQ(DDS_OctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
        }
        // Either way nothing stays on loan and the sample is gone.
        EXPECT_TRUE(DDS_OctetsSeq_has_ownership(&data));
        EXPECT_TRUE(DDS_SampleInfoSeq_has_ownership(&infos));
        EXPECT_EQ(DDS_OctetsSeq_get_length(&data), 0);
        EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);
        // The reader has nothing left even after a take that ended in ERROR: the refused sample
        // was consumed. With no sample to lend, a ceiling of 0 does not matter and the answer is
        // NO_DATA.
        EXPECT_EQ(DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                            DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                  DDS_RETCODE_NO_DATA);
        EXPECT_TRUE(DDS_OctetsSeq_finalize(&data) && DDS_SampleInfoSeq_finalize(&infos));
    }
}

// Follows one string through a buffer that is too small, a null buffer and an ordinary take, then
// a second string into a buffer that is large enough. In every case the buffer stays the caller's
// to free.
TEST_F(BuiltinTypedEndpointsTest, TheStringReadersNextSampleLeavesTheCallersBufferItsOwn) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[0], "Next", kTypes[0].typeName, &w, &r);
    DDS_SampleInfo info;
    ASSERT_EQ(DDS_StringDataWriter_write(w, "longer than four", &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // A buffer too small for the sample is neither replaced nor freed.
    char *small = DDS_String_alloc(3);
    // Room was asked for 3 characters, and the terminator comes on top, so "abc" fills the buffer
    // exactly. The waiting sample has 16 characters and cannot fit.
    ASSERT_NE(small, nullptr);
    std::strcpy(small, "abc");
    {
        LogCapture log;
        EXPECT_EQ(DDS_StringDataReader_read_next_sample(r, small, &info), DDS_RETCODE_OUT_OF_RESOURCES);
        // The string reader reports a null buffer as a failed copy with ERROR, which is why that
        // message is expected twice. The keyed string reader instead checks the argument first and
        // answers BAD_PARAMETER.
        EXPECT_EQ(DDS_StringDataReader_read_next_sample(r, nullptr, &info), DDS_RETCODE_ERROR);
        EXPECT_EQ(log.count("Failed to copy sample"), 2u);
        EXPECT_EQ(DDS_KeyedStringDataReader_read_next_sample(r, nullptr, &info), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("received_data"));
    }
    // The old text is still whole, so nothing was partly copied, and the buffer is still valid to
    // free.
    EXPECT_STREQ(small, "abc");
    DDS_String_free(small);

    // The sample it could not hold is still there.
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // The state masks let everything through, so this asks only whether the sample is still held,
    // not whether the failed read marked it as read.
    ASSERT_EQ(DDS_StringDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                        DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&data), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&data, 0), "longer than four");
    EXPECT_EQ(DDS_StringDataReader_return_loan(r, &data, &infos), DDS_RETCODE_OK);

    // A buffer that holds it receives it in place.
    ASSERT_EQ(DDS_StringDataWriter_write(w, "fits", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    char *roomy = DDS_String_alloc(32);
    char *const before = roomy;
    // The text is copied into the caller's buffer, so there is no loan to give back, and the
    // buffer is freed by the test as usual.
    EXPECT_EQ(DDS_StringDataReader_take_next_sample(r, roomy, &info), DDS_RETCODE_OK);
    EXPECT_EQ(roomy, before);
    EXPECT_STREQ(roomy, "fits");
    DDS_String_free(roomy);
}

TEST_F(BuiltinTypedEndpointsTest, EveryReadFormRefusesAMissingSequenceOrCondition) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[3], "Forms", kTypes[3].typeName, &w, &r);
    DDS_KeyedOctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // One mask serves for sample, view and instance states alike and shuts none of them out.
    const DDS_UnsignedLong any = 0xffff;
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    // Must exist before the table below, because the calls are made while the rows are being
    // initialized.
    LogCapture log;
    struct Row {
        const char *method;
        DDS_ReturnCode_t missingSequence;
        DDS_ReturnCode_t missingCondition;
    };
    // Most rows drop the sequence in a take and the condition in a read, so both directions are
    // used. The last two forms have no condition to leave out, and their second column is filled
    // with the expected code. The method name serves only as trace text.
    const Row rows[] = {
        {"_read_or_take_w_conditionI", DDS_KeyedOctetsDataReader_take_w_condition(r, nullptr, &infos, 1, nullptr),
         DDS_KeyedOctetsDataReader_read_w_condition(r, &data, &infos, 1, nullptr)},
        {"_read_or_take_instance_w_conditionI",
         DDS_KeyedOctetsDataReader_take_instance_w_condition(r, nullptr, &infos, 1, &nil, nullptr),
         DDS_KeyedOctetsDataReader_read_instance_w_condition(r, &data, &infos, 1, &nil, nullptr)},
        {"_read_or_take_next_instance_w_conditionI",
         DDS_KeyedOctetsDataReader_take_next_instance_w_condition(r, nullptr, &infos, 1, &nil, nullptr),
         DDS_KeyedOctetsDataReader_read_next_instance_w_condition(r, &data, &infos, 1, &nil, nullptr)},
        {"_read_or_take_instanceI", DDS_KeyedOctetsDataReader_read_instance(r, nullptr, &infos, 1, &nil, any, any, any),
         DDS_RETCODE_BAD_PARAMETER},
        {"_read_or_take_next_instanceI",
         DDS_KeyedOctetsDataReader_read_next_instance(r, nullptr, &infos, 1, &nil, any, any, any),
         DDS_RETCODE_BAD_PARAMETER},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.method);
        EXPECT_EQ(row.missingSequence, DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(row.missingCondition, DDS_RETCODE_BAD_PARAMETER);
    }
    for (const auto &entry : log.entries()) {
        if (entry.text.find("received_data") != std::string::npos) {
            // Searching backwards from position 0 can match only at the start, so this demands
            // that the method name begin with the typed reader's prefix: the refusal has to come
            // from the typed layer.
            EXPECT_EQ(entry.method.rfind("DDS_KeyedOctetsDataReader_read_or_take", 0), 0u) << entry.method;
        }
    }
    // One for each of the five rows; the calls that lack only a condition must not complain about
    // the sequence.
    EXPECT_EQ(log.count("received_data"), 5u);
}

// Each typed form reaches the checks of its own untyped form: a refusal is
// logged under that form's name. A kind no form has is refused.
TEST_F(BuiltinTypedEndpointsTest, EveryReadFormIsCheckedAsItsUntypedForm) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[3], "Kinds", kTypes[3].typeName, &w, &r);
    DDS_KeyedOctetsDataReader *reader = DDS_KeyedOctetsDataReader_narrow(r);
    // A real condition is needed so that the condition forms get past that argument and fail on
    // the sample limit alone.
    DDS_ReadCondition *cond =
        DDS_DataReader_create_readcondition(r, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(cond, nullptr);
    DDS_KeyedOctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_UnsignedLong any = 0xffff;
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    const DDS_Long bad = -5;  // neither a count nor "unlimited"
    // All six forms are brought to one signature so that a single loop can call them; each lambda
    // ignores the arguments its form has no use for. Lambdas without captures convert to plain
    // function pointers.
    struct Row {
        const char *method;
        DDS_ReturnCode_t (*call)(DDS_KeyedOctetsDataReader *, DDS_KeyedOctetsSeq *, DDS_SampleInfoSeq *, DDS_Long,
                                 const DDS_InstanceHandle_t *, DDS_ReadCondition *, DDS_UnsignedLong);
    };
    const Row rows[] = {
        {"DDS_DataReader_read_or_take_untypedI",
         [](DDS_KeyedOctetsDataReader *r, DDS_KeyedOctetsSeq *d, DDS_SampleInfoSeq *i, DDS_Long n,
            const DDS_InstanceHandle_t *, DDS_ReadCondition *,
            DDS_UnsignedLong a) { return DDS_KeyedOctetsDataReader_take(r, d, i, n, a, a, a); }},
        {"DDS_DataReader_read_or_take_w_condition_untypedI",
         [](DDS_KeyedOctetsDataReader *r, DDS_KeyedOctetsSeq *d, DDS_SampleInfoSeq *i, DDS_Long n,
            const DDS_InstanceHandle_t *, DDS_ReadCondition *c,
            DDS_UnsignedLong) { return DDS_KeyedOctetsDataReader_read_w_condition(r, d, i, n, c); }},
        {"DDS_DataReader_read_or_take_instance_untypedI",
         [](DDS_KeyedOctetsDataReader *r, DDS_KeyedOctetsSeq *d, DDS_SampleInfoSeq *i, DDS_Long n,
            const DDS_InstanceHandle_t *h, DDS_ReadCondition *,
            DDS_UnsignedLong a) { return DDS_KeyedOctetsDataReader_take_instance(r, d, i, n, h, a, a, a); }},
        {"DDS_DataReader_read_or_take_instance_w_condition_untypedI",
         [](DDS_KeyedOctetsDataReader *r, DDS_KeyedOctetsSeq *d, DDS_SampleInfoSeq *i, DDS_Long n,
            const DDS_InstanceHandle_t *h, DDS_ReadCondition *c,
            DDS_UnsignedLong) { return DDS_KeyedOctetsDataReader_read_instance_w_condition(r, d, i, n, h, c); }},
        {"DDS_DataReader_read_or_take_next_instance_untypedI",
         [](DDS_KeyedOctetsDataReader *r, DDS_KeyedOctetsSeq *d, DDS_SampleInfoSeq *i, DDS_Long n,
            const DDS_InstanceHandle_t *h, DDS_ReadCondition *,
            DDS_UnsignedLong a) { return DDS_KeyedOctetsDataReader_take_next_instance(r, d, i, n, h, a, a, a); }},
        {"DDS_DataReader_read_or_take_next_instance_w_condition_untypedI",
         [](DDS_KeyedOctetsDataReader *r, DDS_KeyedOctetsSeq *d, DDS_SampleInfoSeq *i, DDS_Long n,
            const DDS_InstanceHandle_t *h, DDS_ReadCondition *c,
            DDS_UnsignedLong) { return DDS_KeyedOctetsDataReader_read_next_instance_w_condition(r, d, i, n, h, c); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.method);
        LogCapture log;
        // Reader, sequences, handle and condition are all valid, leaving the limit of -5 as the
        // one thing to refuse. The sequences come back untouched and serve the next row.
        EXPECT_EQ(row.call(reader, &data, &infos, bad, &nil, cond, any), DDS_RETCODE_BAD_PARAMETER);
        bool named = false;
        for (const auto &entry : log.entries()) {
            // Name and text have to match in the same entry. The names are compared whole, since
            // some forms differ only by a part such as "_w_condition" or "_next".
            named = named || (entry.method == row.method && entry.text.find("max_samples") != std::string::npos);
        }
        EXPECT_TRUE(named) << log.all();
    }
    {
        LogCapture log;
        // None of the typed calls takes a kind as an argument, so an unknown one can be tried only
        // by calling the function that accepts a selection directly. The cast puts a number into
        // the enumeration that stands for no form.
        DDS_TypedReadSelection unknown{
            static_cast<DDS_TypedReadKind>(7), 1, nullptr, nullptr, any, any, any, DDS_BOOLEAN_TRUE};
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        EXPECT_EQ(DDS_DataReader_read_or_take_selectedI(r, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                        nullptr, sizeof(DDS_KeyedOctets), &unknown),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("selection->kind"));
    }
    EXPECT_EQ(DDS_DataReader_delete_readcondition(r, cond), DDS_RETCODE_OK);
}

// The sample arrives before the condition is configured and before the wait set exists, so waking
// depends on the reader's lasting status and not on witnessing the arrival.
TEST_F(BuiltinTypedEndpointsTest, DataThatArrivedBeforeTheWaitWakesTheWaitSet) {
    DDS_DataWriter *w = nullptr;
    DDS_DataReader *r = nullptr;
    open(kTypes[2], "Early", kTypes[2].typeName, &w, &r);
    const DDS_Octet byte = 7;
    ASSERT_EQ(DDS_OctetsDataWriter_write_octets(w, &byte, 1, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(r)) & DDS_DATA_AVAILABLE_STATUS, 0u);

    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(r));
    // Limits the condition to this one status. Others, such as the match with the writer, could
    // otherwise trigger it and hide a missing data status.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(condition)));
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitset, reinterpret_cast<DDS_Condition *>(condition)), DDS_RETCODE_OK);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t zero = {0, 0};
    // With a zero timeout the wait cannot sit out a late arrival: it returns OK only if the
    // condition is already triggered, and a timeout otherwise.
    EXPECT_EQ(DDS_WaitSet_wait(waitset, &active, &zero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&active), 1);
    // The condition belongs to the reader, which outlives the wait set, so it is detached before
    // the wait set is deleted.
    EXPECT_EQ(DDS_WaitSet_detach_condition(waitset, reinterpret_cast<DDS_Condition *>(condition)), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_ConditionSeq_finalize(&active));
}

}  // namespace

// Once the endpoints have met their instances, writing and taking them again
// allocate nothing: every allocation fails meanwhile, and none is tried, nor
// does the crypto library allocate. The keyed row goes round three
// instances whose keys differ in length (each key hash is a digest: the
// type's key may be long).
TEST_F(BuiltinTypedEndpointsTest, SteadyWritesAndTakesAllocateNothing) {
    // Had the crypto library refused the hooks, its counter would stay at 0 and the last check
    // would pass without having measured anything.
    ASSERT_TRUE(g_cryptoCounted);
    struct Row {
        int type;
        DDS_ReturnCode_t (*write)(DDS_DataWriter *, DDS_Octet);
    };
    // Static so that the lambdas in the table can use it without a capture, which they need to
    // convert to function pointers. The first octet carries the round's number, and the rest stay
    // zero.
    static DDS_Octet payload[64];
    const Row rows[] = {
        {2,
         [](DDS_DataWriter *w, DDS_Octet first) {
             payload[0] = first;
             return DDS_OctetsDataWriter_write_octets(DDS_OctetsDataWriter_narrow(w), payload, sizeof payload,
                                                      &DDS_HANDLE_NIL);
         }},
        {3,
         [](DDS_DataWriter *w, DDS_Octet first) {
             static const char *const keys[] = {"instance", "sixteen-octets!",
                                                "a key of forty characters, well beyond 16"};
             payload[0] = first;
             // The round number picks the key by its remainder: round 1 uses the second key, round
             // 2 the third, round 3 the first, and so on in turn.
             return DDS_KeyedOctetsDataWriter_write_octets_w_key(DDS_KeyedOctetsDataWriter_narrow(w), keys[first % 3],
                                                                 payload, sizeof payload, &DDS_HANDLE_NIL);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(kTypes[row.type].typeName);
        DDS_DataWriter *w = nullptr;
        DDS_DataReader *r = nullptr;
        // Skipping five characters drops the "DDS::" prefix, so the topics are called "Octets" and
        // "KeyedOctets".
        open(kTypes[row.type], kTypes[row.type].typeName + 5, kTypes[row.type].typeName, &w, &r);
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_KeyedOctetsSeq keyedData = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // One write and take; the taken sample's first octet, -1 when the
        // take failed or found other than one sample.
        auto round = [&](DDS_Octet first) -> int {
            if (row.write(w, first) != DDS_RETCODE_OK) {
                return -1;
            }
            int got = -1;
            if (row.type == 2) {
                DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(r);
                if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    // An octet lies between 0 and 255, so -1 cannot be mistaken for a received
                    // value.
                    got = DDS_OctetsSeq_get_length(&data) == 1 ? DDS_OctetsSeq_get_reference(&data, 0)->value[0] : -1;
                    // The loan goes back in every round, so the same sequences and the reader's
                    // memory are free for the next one. EXPECT is used because ASSERT cannot
                    // return from a lambda that yields an int.
                    EXPECT_EQ(DDS_OctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
                }
            } else {
                DDS_KeyedOctetsDataReader *reader = DDS_KeyedOctetsDataReader_narrow(r);
                if (DDS_KeyedOctetsDataReader_take(reader, &keyedData, &infos, DDS_LENGTH_UNLIMITED,
                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    got = DDS_KeyedOctetsSeq_get_length(&keyedData) == 1
                              ? DDS_KeyedOctetsSeq_get_reference(&keyedData, 0)->value[0]
                              : -1;
                    EXPECT_EQ(DDS_KeyedOctetsDataReader_return_loan(reader, &keyedData, &infos), DDS_RETCODE_OK);
                }
            }
            return got;
        };
        // Warm-up with allocation still allowed: rounds 1 to 6 visit each of the three keys twice,
        // so every instance is known to both endpoints before the measured part begins.
        for (int i = 1; i <= 6; ++i) {
            ASSERT_EQ(round(static_cast<DDS_Octet>(i)), i);
        }
        long cryptoAllocations = 0;
        {
            // The counter runs for the whole process and is not reset, so only the difference
            // across the window counts.
            const long cryptoBefore = g_cryptoAllocations.load();
            AllocationFailure failure(1, true);
            // Nine rounds, 7 to 15, take each key three more times. Getting the round's number
            // back shows that the sample really travelled, not merely that no allocation was
            // tried.
            for (int i = 7; i < 16; ++i) {
                EXPECT_EQ(round(static_cast<DDS_Octet>(i)), i);
            }
            // An attempt that failed but was quietly worked around would still return the right
            // samples; this count reveals it.
            EXPECT_EQ(failure.failuresHit(), 0u);
            cryptoAllocations = g_cryptoAllocations.load() - cryptoBefore;
        }
        EXPECT_EQ(cryptoAllocations, 0);  // checked out of the window: a failure message allocates
    }
}
