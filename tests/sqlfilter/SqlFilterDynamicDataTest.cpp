// The SQL filter on a type registered through a dynamic-data type support:
// content-filtered topics and query conditions of dynamic-data readers
// select what a dynamic-data writer sent, whether the reader keeps its
// samples in values or serialized; and a filter handed a dynamic-data
// object it cannot read rejects it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "sqlfilter/SqlFilterFixture.h"

namespace {

using namespace sqltest;

// One struct type serves two participants in the same domain, each with its own type support,
// topic and subscriber: index 0 keeps received samples as values, index 1 keeps them serialized.
// The end-to-end test creates its readers, lets participant 0 write three samples, and compares
// the ids each reader or query condition returns with a table of expected ids. The other two tests
// use no reader or writer: they compile filters for the first support's type and evaluate them on
// objects built by hand, one of them while other threads create and delete supports.
constexpr DDS_DomainId_t kDomain = 67;
constexpr const char *kTypeName = "T";

// What a filter over T selects among the samples written.
struct Selection {
    const char *expression;
    // Texts for %0, %1 and so on, written as filter literals, so a string parameter carries its
    // own single quotes, as in 'bc'.
    std::vector<const char *> parameters;
    // Listed in the order the samples are written, because the results are compared as whole
    // vectors.
    std::vector<DDS_Long> ids;
};

//   struct T { long id; string<16> name; double x; };
// written as {1, "a", 0.5}, {2, "b", 1.5}, {3, "bc", 2.5}.
class SqlFilterDynamicData : public ::testing::Test {
protected:
    // A failed assertion here skips the test body but still runs TearDown, which is why the
    // handles start as null and TearDown checks the participants.
    void SetUp() override {
        tctest::Ex ex = DDS_TC_EXCEPTION_NONE;
        name_ = DDS_TypeCodeFactory_create_string_tc(tctest::factory(), 16, &ex);
        type_ = tctest::makeStruct(kTypeName, {{"id", &DDS_g_tc_long}, {"name", name_}, {"x", &DDS_g_tc_double}});
        ASSERT_NE(type_, nullptr);
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // The second participant's readers keep what they receive serialized.
        DDS_DynamicDataTypeSupportProperty property = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
        for (int p = 0; p < 2; ++p) {
            // The property belongs to the type support and not to a reader, so each participant
            // needs a support of its own to differ in how samples are kept.
            property.serialization.keep_serialized = p == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            supports_[p] = DDS_DynamicDataTypeSupport_new(type_, &property);
            ASSERT_NE(supports_[p], nullptr);
            participants_[p] = DDS_DomainParticipantFactory_create_participant(
                factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(participants_[p], nullptr);
            // Registration has to come before the topic, which refers to the type by this
            // registered name.
            ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(supports_[p], participants_[p], kTypeName),
                      DDS_RETCODE_OK);
            // Both participants use the same topic name and type name, so the writer of
            // participant 0 also matches the readers of participant 1.
            topics_[p] = DDS_DomainParticipant_create_topic(participants_[p], "Ts", kTypeName, &DDS_TOPIC_QOS_DEFAULT,
                                                            nullptr, 0);
            ASSERT_NE(topics_[p], nullptr);
            subscribers_[p] =
                DDS_DomainParticipant_create_subscriber(participants_[p], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(subscribers_[p], nullptr);
        }
    }
    // Undoes SetUp in reverse: entities before the type they use is unregistered, the participant
    // after that, and its type support last.
    void TearDown() override {
        for (int p = 0; p < 2; ++p) {
            if (participants_[p] != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[p]), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(supports_[p], participants_[p], kTypeName),
                          DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participants_[p]), DDS_RETCODE_OK);
            }
            DDS_DynamicDataTypeSupport_delete(supports_[p]);
        }
        // The factory can be finalized only once both participants are deleted, so this follows
        // the loop.
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        // The struct was built with name_ as a member type, so it is destroyed first, and both go
        // only after the supports made from them.
        tctest::destroy(type_);
        tctest::destroy(name_);
    }

    // A reliable reader keeping every sample, of a topic description of
    // participant p.
    DDS_DataReader *reader(int p, DDS_TopicDescription *description) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscribers_[p], &qos), DDS_RETCODE_OK);
        // Reliable on both the reader and the writer side, so that a missing id means the filter
        // dropped the sample and not the transport.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // Keeps later samples from replacing earlier ones before the test reads them, as a
        // keep-last history could.
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *r = DDS_Subscriber_create_datareader(subscribers_[p], description, &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        EXPECT_NE(r, nullptr);
        return r;
    }

    // A selection's parameters lent as a string sequence for one call.
    class Lent {
    public:
        // Copies the pointers and not the characters, because the loan needs an array of non-const
        // pointers and the selection is const. The characters stay with the selection, which must
        // outlive this object.
        explicit Lent(const Selection &s) : texts_(s.parameters) {
            // Without parameters there is nothing to lend, and seq stays the empty sequence it was
            // initialized to. With {"1", "2"} both the length and the maximum become 2.
            if (!texts_.empty()) {
                DDS_StringSeq_loan_contiguous(&seq, const_cast<char **>(texts_.data()),
                                              static_cast<DDS_Long>(texts_.size()),
                                              static_cast<DDS_Long>(texts_.size()));
            }
        }
        // The destructor body runs before the members are destroyed, so the loan ends while the
        // pointer array still exists. The test matches the one in the constructor, so only a
        // sequence that was lent is unloaned.
        ~Lent() {
            if (!texts_.empty()) {
                DDS_StringSeq_unloan(&seq);
            }
        }
        // A copy would leave two sequences holding the same lent array, each ending the loan.
        Lent(const Lent &) = delete;
        Lent &operator=(const Lent &) = delete;
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;

    private:
        std::vector<const char *> texts_;
    };

    // The name has to be unique within participant p only; the test gives both participants the
    // same set of names.
    DDS_ContentFilteredTopic *filtered(int p, const std::string &name, const Selection &s) {
        Lent parameters(s);
        DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic(
            participants_[p], name.c_str(), topics_[p], s.expression, &parameters.seq);
        EXPECT_NE(cft, nullptr) << s.expression;
        return cft;
    }

    // The masks accept samples in any state. The test reads the plain reader before it creates its
    // conditions, and a read marks samples as read, so a mask of unread samples would leave the
    // conditions nothing to select.
    DDS_QueryCondition *query(DDS_DataReader *r, const Selection &s) {
        Lent parameters(s);
        DDS_QueryCondition *q = DDS_DataReader_create_querycondition(
            r, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, s.expression, &parameters.seq);
        EXPECT_NE(q, nullptr) << s.expression;
        return q;
    }

    // A fatal assertion in here leaves only this method. The calling test then goes on and fails
    // on the ids it does not find.
    void writeAll() {
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants_[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DynamicDataWriter *writer =
            DDS_DynamicDataWriter_narrow(DDS_Publisher_create_datawriter(publisher, topics_[0], &qos, nullptr, 0));
        // The settings have served their purpose once the writer is created, and finalizing them
        // before the assertion releases them on failure too.
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
        const struct {
            DDS_Long id;
            const char *name;
            DDS_Double x;
        } samples[] = {{1, "a", 0.5}, {2, "b", 1.5}, {3, "bc", 2.5}};
        for (const auto &s : samples) {
            // Each sample is a fresh object, so no value can carry over from the one before, and
            // it goes back to the support that created it.
            DDS_DynamicData *dd = DDS_DynamicDataTypeSupport_create_data(supports_[0]);
            ASSERT_NE(dd, nullptr);
            EXPECT_EQ(DDS_DynamicData_set_long(dd, "id", 0, s.id), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_string(dd, "name", 0, s.name), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_double(dd, "x", 0, s.x), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicDataWriter_write(writer, dd, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(supports_[0], dd), DDS_RETCODE_OK);
        }
    }

    // The id of a received sample, read through a copy when the reader kept
    // it serialized.
    DDS_Long idOf(const DDS_DynamicData *sample) {
        // No written sample has this id, so a failed read shows up in the compared vectors as
        // well.
        DDS_Long id = -1;
        if (!DDS_DynamicData_is_cdr(sample)) {
            EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", 0), DDS_RETCODE_OK);
            return id;
        }
        DDS_UnsignedLong length = 0;
        // The call returns the bytes and sets length to their count.
        const char *bytes = DDS_DynamicData_get_cdr_buffer(sample, &length);
        // The first support serves samples from either participant, since both supports were made
        // from the same type code.
        DDS_DynamicData *copy = DDS_DynamicDataTypeSupport_create_data(supports_[0]);
        // Decodes the bytes into member values, unlike DDS_DynamicData_set_cdr_buffer, which
        // leaves the object in CDR form and would not help here.
        EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(copy, bytes, length), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_get_long(copy, &id, "id", 0), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(supports_[0], copy), DDS_RETCODE_OK);
        return id;
    }

    // The ids a reader holds (with a condition: those it selects); serialized
    // counts the samples kept in CDR form.
    std::vector<DDS_Long> ids(DDS_DataReader *r, DDS_ReadCondition *condition = nullptr, int *serialized = nullptr) {
        DDS_DynamicDataReader *typed = DDS_DynamicDataReader_narrow(r);
        DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Reads and does not take, so the samples stay in the reader and the same reader can be
        // asked again with the next condition.
        const DDS_ReturnCode_t rc =
            condition == nullptr
                ? DDS_DynamicDataReader_read(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE)
                : DDS_DynamicDataReader_read_w_condition(typed, &data, &infos, DDS_LENGTH_UNLIMITED, condition);
        std::vector<DDS_Long> out;
        if (rc == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&data); ++i) {
                const DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&data, i);
                out.push_back(idOf(sample));
                if (serialized != nullptr && DDS_DynamicData_is_cdr(sample)) {
                    // Adds to the caller's counter without resetting it, so the caller must start
                    // it at zero.
                    ++*serialized;
                }
            }
            // The samples are on loan from the reader, so the ids are copied out first and the
            // loan is returned after the last access.
            EXPECT_EQ(DDS_DynamicDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
        } else {
            // A reader with nothing to give reports no data, which becomes an empty vector; that
            // is the expected result for "name = NULL". Other codes fail the test.
            EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
        }
        return out;
    }

    DDS_TypeCode *name_ = nullptr;
    DDS_TypeCode *type_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Index p in this and the following arrays means the same participant throughout.
    DDS_DynamicDataTypeSupport *supports_[2] = {nullptr, nullptr};
    DDS_DomainParticipant *participants_[2] = {nullptr, nullptr};
    DDS_Topic *topics_[2] = {nullptr, nullptr};
    DDS_Subscriber *subscribers_[2] = {nullptr, nullptr};
};

// The expected ids follow from the samples {1, "a", 0.5}, {2, "b", 1.5} and {3, "bc", 2.5}.
// BETWEEN 1 AND 2 accepts only x = 1.5, so id 2, and compares integer parameters with a double.
// MATCH 'a,bc' is a list of two patterns: "a" and "bc" match, while "b" matches neither. Every
// sample sets its name, so "name = NULL" selects none.
const std::vector<Selection> SELECTIONS = {
    {"id > 1", {}, {2, 3}},
    {"name <> 'a'", {}, {2, 3}},
    {"name LIKE 'b%'", {}, {2, 3}},
    {"name = 'b'", {}, {2}},
    {"name MATCH 'a,bc'", {}, {1, 3}},
    {"x BETWEEN %0 AND %1", {"1", "2"}, {2}},
    {"id >= 2 AND name = %0", {"'bc'"}, {3}},
    {"x < 1.0 OR name = 'b'", {}, {1, 2}},
    {"name = NULL", {}, {}},
};

// Readers in values (participant 0, the writer's) and kept serialized
// (participant 1): each content-filtered topic's reader receives what its
// expression selects, and a query condition on a reader of the topic
// selects the same.
TEST_F(SqlFilterDynamicData, ContentFilteredTopicsAndQueryConditionsSelectWhatTheExpressionSays) {
    struct Filtered {
        int participant;
        // Points into SELECTIONS, which is constant and so never moves its elements.
        const Selection *selection;
        DDS_DataReader *reader;
    };
    std::vector<Filtered> filteredReaders;
    DDS_DataReader *plain[2];
    for (int p = 0; p < 2; ++p) {
        // An unfiltered reader on the topic itself, which later carries the query conditions.
        plain[p] = reader(p, DDS_Topic_as_topicdescription(topics_[p]));
        for (std::size_t i = 0; i < SELECTIONS.size(); ++i) {
            DDS_ContentFilteredTopic *cft = filtered(p, "Filtered" + std::to_string(i), SELECTIONS[i]);
            ASSERT_NE(cft, nullptr);
            filteredReaders.push_back(
                {p, &SELECTIONS[i], reader(p, DDS_ContentFilteredTopic_as_topicdescription(cft))});
        }
    }
    // All readers exist by now. With the default volatile durability, a reader created later would
    // not be sent samples already written.
    writeAll();
    for (const Filtered &f : filteredReaders) {
        EXPECT_EQ(ids(f.reader), f.selection->ids)
            << f.selection->expression << " (participant " << f.participant << ")";
    }
    for (int p = 0; p < 2; ++p) {
        int serialized = 0;
        // Shows that all three samples arrived, so the smaller results of the filtered readers
        // come from their expressions.
        EXPECT_EQ(ids(plain[p], nullptr, &serialized), (std::vector<DDS_Long>{1, 2, 3}));
        // Checks that the setting took effect: all three samples of participant 1 are in CDR form
        // and none of participant 0. Otherwise both rounds would exercise the same way of reading
        // a sample.
        EXPECT_EQ(serialized, p == 1 ? 3 : 0);
        for (const Selection &s : SELECTIONS) {
            DDS_QueryCondition *q = query(plain[p], s);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(ids(plain[p], q), s.ids) << s.expression << " (query, participant " << p << ")";
            EXPECT_EQ(DDS_DataReader_delete_readcondition(plain[p], q), DDS_RETCODE_OK);
        }
    }
}

// A filter compiled for the type support's type rejects objects it cannot
// read, and reads an object without values as one whose members are all
// missing.
TEST_F(SqlFilterDynamicData, ObjectsTheFilterCannotReadAreRejected) {
    // Taken from the support and not from type_, because this is the type that objects made by the
    // support refer to.
    const DDS_TypeCode *type = DDS_DynamicDataTypeSupport_get_data_type(supports_[0]);
    // The two filters answer a missing name in opposite ways: this one says no and the next says
    // yes. Together they tell a missing member from a rejected object.
    Compiled byName(type, "name = 'b'");
    Compiled absent(type, "name = NULL");
    ASSERT_EQ(byName.rc(), DDS_RETCODE_OK);
    ASSERT_EQ(absent.rc(), DDS_RETCODE_OK);

    // Shares the member name with T but makes it a long, so finding a member by name alone would
    // not be enough to evaluate the filter.
    DDS_TypeCode *other = tctest::makeStruct("Other", {{"name", &DDS_g_tc_long}});
    DDS_DynamicData *foreign = DDS_DynamicData_new(other, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(foreign, nullptr);
    {
        LogCapture log;
        EXPECT_FALSE(byName.evaluate(foreign));
        // Were the foreign object merely treated as lacking the name, this filter would accept it;
        // the false result shows that the object is refused as a whole.
        EXPECT_FALSE(absent.evaluate(foreign));
        EXPECT_TRUE(log.contains("not of the filter's type")) << log.all();
    }

    DDS_DynamicData *untyped = DDS_DynamicData_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(untyped, nullptr);
    // Here the object is not refused: its name counts as missing, so the comparison is false and
    // the NULL test below is true.
    EXPECT_FALSE(byName.evaluate(untyped));
    EXPECT_TRUE(absent.evaluate(untyped));

    // A CDR buffer cut short: rejected, nothing read beyond it.
    DDS_DynamicData *sample = DDS_DynamicDataTypeSupport_create_data(supports_[0]);
    ASSERT_EQ(DDS_DynamicData_set_string(sample, "name", 0, "b"), DDS_RETCODE_OK);
    EXPECT_TRUE(byName.evaluate(sample));
    DDS_UnsignedLong length = 0;
    // With no buffer the call reports the size needed; the second call then fills a vector of that
    // size.
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(sample, nullptr, &length), DDS_RETCODE_OK);
    std::vector<char> bytes(length);
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(sample, bytes.data(), &length), DDS_RETCODE_OK);
    DDS_DynamicData *cut = DDS_DynamicDataTypeSupport_create_data(supports_[0]);
    // The four bytes dropped come after the name, since x follows it in the type. The filter needs
    // only the name, yet the object must still be rejected.
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(cut, bytes.data(), length - 4), DDS_RETCODE_OK);
    {
        LogCapture log;
        EXPECT_FALSE(byName.evaluate(cut));
        EXPECT_TRUE(log.contains("deserialize sample")) << log.all();
    }
    // The same object with the whole buffer is accepted, so the earlier rejection came from the
    // length alone. The vector bytes lives until after cut is deleted.
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(cut, bytes.data(), length), DDS_RETCODE_OK);
    EXPECT_TRUE(byName.evaluate(cut));

    // Objects made by the support are returned through it; those made by DDS_DynamicData_new are
    // deleted directly, and the foreign one before its type.
    for (DDS_DynamicData *dd : {sample, cut}) {
        EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(supports_[0], dd), DDS_RETCODE_OK);
    }
    DDS_DynamicData_delete(untyped);
    DDS_DynamicData_delete(foreign);
    tctest::destroy(other);
}

// Filters are compiled and run for one type support's type while other
// type supports of the type come and go on other threads.
TEST_F(SqlFilterDynamicData, CompilingWhileOtherTypeSupportsComeAndGo) {
    DDS_DynamicData *sample = DDS_DynamicDataTypeSupport_create_data(supports_[0]);
    // Only the name is set. The filter below also asks for id = 0, which holds because an unset id
    // reads as zero.
    ASSERT_EQ(DDS_DynamicData_set_string(sample, "name", 0, "b"), DDS_RETCODE_OK);
    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    for (int t = 0; t < 2; ++t) {
        churn.emplace_back([&] {
            // Ends after 200 rounds, or sooner once the main thread has finished compiling.
            for (int i = 0; i < 200 && !stop.load(); ++i) {
                // Both threads build supports from the shared type_, so they must be joined before
                // TearDown destroys it.
                DDS_DynamicDataTypeSupport *other =
                    DDS_DynamicDataTypeSupport_new(type_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
                DDS_DynamicDataTypeSupport_delete(other);
            }
        });
    }
    // Failures are counted and checked after the join. A fatal assertion inside the loop would
    // return with threads still joinable, and destroying such a thread ends the program.
    int wrong = 0;
    for (int i = 0; i < 50; ++i) {
        // Compiled anew in each round, so that both compiling and evaluating overlap with the
        // other threads' work.
        Compiled c(DDS_DynamicDataTypeSupport_get_data_type(supports_[0]), "name = 'b' AND id = 0");
        if (c.rc() != DDS_RETCODE_OK || !c.evaluate(sample)) {
            ++wrong;
        }
    }
    stop.store(true);
    for (std::thread &t : churn) {
        t.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(supports_[0], sample), DDS_RETCODE_OK);
}

}  // namespace
