// Type consistency at matching: the decision the core takes for a reader
// and a writer of one topic name, from what each announces of its type,
// and what two participants of one process see of a pair it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "core/pres/match/TypeMatch.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/typeobject/TypeConsistencyMatch.h"
#include "src/typeobject/TypeInformation.h"
#include "typecode/TypeCodeFixture.h"

namespace {

using namespace tctest;

// The shapes of one type name that the cases weigh.
struct Shapes {
    // This type and doubleX share a name and a member name and differ only in the member's type,
    // so a decision based on names alone cannot tell them apart.
    DDS_TypeCode *longX = makeStruct("Shape", {{"x", &DDS_g_tc_long}});
    DDS_TypeCode *doubleX = makeStruct("Shape", {{"x", &DDS_g_tc_double}});
    // Must stay above optionalY: members are initialized in the order they are declared, and
    // optionalY reads y.
    const StructMember y{"y", &DDS_g_tc_long};
    DDS_TypeCode *optionalY = makeStruct("Shape", {{"x", &DDS_g_tc_long}, {y.name, y.type, y.id, false, true}});
    DDS_TypeCode *otherName = makeStruct("Figure", {{"x", &DDS_g_tc_double}});
    DDS_TypeCode *sameOtherName = makeStruct("Figure", {{"x", &DDS_g_tc_long}});

    // The list names every type code the struct makes. One added above must be added here too, or
    // it is never deleted.
    ~Shapes() {
        for (DDS_TypeCode *tc : {longX, doubleX, optionalY, otherName, sameOtherName}) {
            Ex ex = DDS_TC_EXCEPTION_NONE;
            DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
        }
    }
};

// What an endpoint of tc announces: how much of it the case keeps.
enum class Announced { ALL, INFORMATION, NAME };

// Owns the serialized bytes that one endpoint announces. The name is only a pointer, so the type
// code it came from has to outlive the Side.
struct Side {
    std::vector<DDS_Octet> information;
    std::vector<DDS_Octet> object;
    const char *name;

    // ALL fills both vectors, INFORMATION leaves object empty, and NAME leaves both empty. An
    // unknownName replaces the name taken from the type code.
    Side(const DDS_TypeCode *tc, Announced what, const char *unknownName = nullptr) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        name = unknownName != nullptr ? unknownName : DDS_TypeCode_name(tc, &ex);
        if (what != Announced::NAME) {
            information = DDS_TypeInformation_fromTypeCodeI(tc);
        }
        if (what == Announced::ALL) {
            object = DDS_TypeConsistency_serializedTypeObjectI(tc);
        }
    }
    // The view points into the vectors without copying them, so it is valid only while this Side
    // exists unchanged. A part that was not announced appears with size 0.
    PRESTypeView view() const {
        return PRESTypeView{name, information.data(), information.size(), object.data(), object.size()};
    }
};

constexpr PRESTypeConsistencyEnforcementQosPolicy kAllow = {1, 1, 1, 0, 0, 0, 0};
// Differs from kAllow in the first field only, so a different result for the same pair of types
// comes from that field.
constexpr PRESTypeConsistencyEnforcementQosPolicy kDisallow = {0, 1, 1, 0, 0, 0, 0};

TEST(TypeConsistencyMatch, ReaderPolicyWeighsTheAnnouncedTypes) {
    // Must run before the first match call, so that the rows are decided by the type-object
    // matcher.
    DDS_TypeConsistency_installMatcherI();
    // Declared before the rows and so destroyed after them, which keeps the names held by the
    // Sides valid.
    Shapes s;
    using R = PRESTypeMatchResult;
    struct Row {
        const char *name;
        // A reference is enough here, as both policies are constants at namespace scope and
        // outlive the table.
        const PRESTypeConsistencyEnforcementQosPolicy &policy;
        Side reader;
        Side writer;
        R expected;
    };
    // Each row gives the reader first and the writer second. For example, with a reader of {x} and
    // a writer of {x, optional y}, kAllow gives MATCH and kDisallow gives REFUSED. When the writer
    // announces only its name, long against double still gives MATCH, because both are called
    // "Shape".
    const Row rows[] = {
        {"same type", kDisallow, {s.longX, Announced::ALL}, {s.longX, Announced::ALL}, R::MATCH},
        {"long read as double", kAllow, {s.doubleX, Announced::ALL}, {s.longX, Announced::ALL}, R::REFUSED},
        {"double read as long", kAllow, {s.longX, Announced::ALL}, {s.doubleX, Announced::ALL}, R::REFUSED},
        {"optional member added, allowed", kAllow, {s.longX, Announced::ALL}, {s.optionalY, Announced::ALL}, R::MATCH},
        {"optional member dropped, allowed",
         kAllow,
         {s.optionalY, Announced::ALL},
         {s.longX, Announced::ALL},
         R::MATCH},
        {"optional member added, disallowed",
         kDisallow,
         {s.longX, Announced::ALL},
         {s.optionalY, Announced::ALL},
         R::REFUSED},
        // Type objects make the name no part of the decision.
        {"other name, other type", kAllow, {s.longX, Announced::ALL}, {s.otherName, Announced::ALL}, R::REFUSED},
        {"other name, assignable", kAllow, {s.longX, Announced::ALL}, {s.sameOtherName, Announced::ALL}, R::MATCH},
        // A type of this process is known by its identifiers alone.
        {"identifiers of known types",
         kAllow,
         {s.longX, Announced::INFORMATION},
         {s.doubleX, Announced::INFORMATION},
         R::REFUSED},
        // Without a type object on one side, only the names are compared.
        {"names only, equal", kAllow, {s.longX, Announced::ALL}, {s.doubleX, Announced::NAME}, R::MATCH},
        {"names only, different",
         kAllow,
         {s.longX, Announced::NAME},
         {s.otherName, Announced::NAME},
         R::DIFFERENT_NAMES},
        {"unknown identifiers, equal names",
         kAllow,
         {s.longX, Announced::ALL},
         {s.doubleX, Announced::NAME, "Shape"},
         R::MATCH},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both views are temporaries that last until the call returns, and the bytes they point to
        // belong to the row.
        EXPECT_EQ(PRESTypeMatch_match(row.policy, row.reader.view(), row.writer.view()), row.expected);
    }
}

// Two participants of this process give one topic name a long and a double.
class TypeConsistencyInProcess : public ::testing::Test {
protected:
    // Index 0 is the side with the long and index 1 the side with the double. Both register their
    // type as "Shape" and create the topic "Shapes" in the same domain, so only the member type
    // sets them apart. Each type must be registered with its participant before a topic can name
    // it.
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_TypeCode *types[2] = {shapes_.longX, shapes_.doubleX};
        for (int i = 0; i < 2; ++i) {
            supports_[i] = DDS_DynamicDataTypeSupport_new(types[i], &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
            ASSERT_NE(supports_[i], nullptr);
            participants_[i] =
                DDS_DomainParticipantFactory_create_participant(factory_, 67, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(participants_[i], nullptr);
            ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(supports_[i], participants_[i], "Shape"),
                      DDS_RETCODE_OK);
            topics_[i] = DDS_DomainParticipant_create_topic(participants_[i], "Shapes", "Shape", &DDS_TOPIC_QOS_DEFAULT,
                                                            nullptr, 0);
            ASSERT_NE(topics_[i], nullptr);
        }
    }
    // Runs even when SetUp stopped halfway, so the null checks skip whatever was not created. The
    // topics and endpoints go first, then the participant that contains them, and then the type
    // support that was registered with it.
    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            if (participants_[i] != nullptr) {
                DDS_DomainParticipant_delete_contained_entities(participants_[i]);
                DDS_DomainParticipantFactory_delete_participant(factory_, participants_[i]);
            }
            if (supports_[i] != nullptr) {
                DDS_DynamicDataTypeSupport_delete(supports_[i]);
            }
        }
    }

    // Returns the running total, which reading does not reset, so a test can call this again later
    // and compare. EXPECT is used because ASSERT cannot return from a function that has a result.
    DDS_Long inconsistent(int i) {
        DDS_InconsistentTopicStatus status{};
        EXPECT_EQ(DDS_Topic_get_inconsistent_topic_status(topics_[i], &status), DDS_RETCODE_OK);
        return status.total_count;
    }

    // As a member, this is destroyed after TearDown has run, so the type codes outlive the type
    // supports built from them.
    Shapes shapes_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // The null start values are what TearDown relies on to tell which entries were created.
    DDS_DynamicDataTypeSupport *supports_[2] = {};
    DDS_DomainParticipant *participants_[2] = {};
    DDS_Topic *topics_[2] = {};
};

TEST_F(TypeConsistencyInProcess, UnassignableTypesUnderOneNameAreRefusedAndTold) {
    // The second topic's announcement finds the first inconsistent with it.
    EXPECT_EQ(inconsistent(0), 1);
    // The first topic hears of the second as well as the other way round, so each side counts one
    // inconsistency before any endpoint exists.
    EXPECT_EQ(inconsistent(1), 1);
    // The writer belongs to participant 0 and writes the long. The reader below belongs to
    // participant 1 and reads the double, so the pair shares a topic name but has types that
    // cannot be assigned.
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
        DDS_DomainParticipant_create_publisher(participants_[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), topics_[0],
        &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(
        DDS_DomainParticipant_create_subscriber(participants_[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
        DDS_Topic_as_topicdescription(topics_[1]), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    DDS_PublicationMatchedStatus matched{};
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &matched), DDS_RETCODE_OK);
    // The statuses are read straight after creation, with no wait, so the pair has to be decided
    // by the time the create calls return.
    EXPECT_EQ(matched.total_count, 0);
    DDS_OfferedIncompatibleQosStatus offered{};
    ASSERT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(writer, &offered), DDS_RETCODE_OK);
    EXPECT_EQ(offered.total_count, 1);
    // The refusal is reported as an incompatible QoS, and the policy id names type consistency as
    // the cause.
    EXPECT_EQ(offered.last_policy_id, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
    // The status holds a sequence of policy counts that belongs to the caller after the get, so it
    // is finalized here.
    DDS_QosPolicyCountSeq_finalize(&offered.policies);
    DDS_RequestedIncompatibleQosStatus requested{};
    ASSERT_EQ(DDS_DataReader_get_requested_incompatible_qos_status(reader, &requested), DDS_RETCODE_OK);
    // The reader is told of the same refusal from its own side, once and with the same policy id.
    EXPECT_EQ(requested.total_count, 1);
    EXPECT_EQ(requested.last_policy_id, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
    DDS_QosPolicyCountSeq_finalize(&requested.policies);
    // Told once: the topics' count does not grow with their endpoints.
    EXPECT_EQ(inconsistent(0), 1);
    EXPECT_EQ(inconsistent(1), 1);
}

}  // namespace
