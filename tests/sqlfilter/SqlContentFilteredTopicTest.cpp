// Content-filtered topics with SQL expressions: the participant's SQL class
// compiles them against the related topic's type, a change of expression
// or parameters is compiled before it takes effect, and what does not
// compile is refused with the compiler's own texts, leaving what was in
// force.
#include <string>
#include <vector>

#include "sqlfilter/SqlFilterFixture.h"
#include "topic/TopicSupport.h"

namespace {

using namespace sqltest;

// Registers a type plugin carrying the type code of TestType and creates the topic "Samples" on
// it, which the filtered topics of the tests relate to. The expressions are compiled against that
// type code, so member names such as i32 or inner.a resolve through it.
class SqlContentFilteredTopic : public topictest::TopicFixture {
protected:
    void SetUp() override {
        // The base class goes first, since registering the type and creating the topic both need
        // participant_.
        TopicFixture::SetUp();
        PRESTypePlugin p = topictest::plugin(false);
        p.endpointTypeName = "Sample";
        p.typeCode = type_.type();
        // Kept in a member because its address is handed to the registration, so it must outlive
        // this function.
        plugin_ = p;
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "Sample", &plugin_, nullptr), DDS_RETCODE_OK);
        related_ = topic("Samples", "Sample");
        ASSERT_NE(related_, nullptr);
    }
    void TearDown() override {
        // The topics use the registered type, so they are deleted before it is unregistered, and
        // the base class tears down last.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "Sample"), DDS_RETCODE_OK);
        TopicFixture::TearDown();
    }

    // Lends a list of texts to a DDS string sequence without copying them. The vector owns the
    // pointer array, so it must live as long as the loan, and the destructor ends the loan before
    // the vector is destroyed. An empty list is never lent, and the sequence then stays in its
    // initial state.
    struct Params {
        explicit Params(std::vector<const char *> texts) : texts_(std::move(texts)) {
            if (!texts_.empty()) {
                // The element type of the sequence is char *, hence the cast. Length and maximum
                // are equal because the array has no spare room.
                DDS_StringSeq_loan_contiguous(&seq, const_cast<char **>(texts_.data()),
                                              static_cast<DDS_Long>(texts_.size()),
                                              static_cast<DDS_Long>(texts_.size()));
            }
        }
        ~Params() {
            if (!texts_.empty()) {
                DDS_StringSeq_unloan(&seq);
            }
        }
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;

    private:
        std::vector<const char *> texts_;
    };

    DDS_ContentFilteredTopic *create(const char *name, const char *expression, std::vector<const char *> params,
                                     const char *filter = "DDSSQL") {
        // The loan lasts only until this function returns, so the created topic cannot rely on the
        // sequence passed here.
        Params p(std::move(params));
        return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(participant_, name, related_, expression,
                                                                             &p.seq, filter);
    }

    // Copies the parameters into std::string objects before the sequence is finalized, so the
    // result does not point into released memory.
    std::vector<std::string> parameters(DDS_ContentFilteredTopic *cft) {
        DDS_StringSeq read = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_ContentFilteredTopic_get_expression_parameters(cft, &read), DDS_RETCODE_OK);
        std::vector<std::string> out;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&read); ++i) {
            out.emplace_back(DDS_StringSeq_get(&read, i));
        }
        DDS_StringSeq_finalize(&read);
        return out;
    }

    TestType type_;
    PRESTypePlugin plugin_;
    DDS_Topic *related_ = nullptr;
};

TEST_F(SqlContentFilteredTopic, IsCreatedAndChangedThroughTheSqlClass) {
    // %0 stands for the first parameter and %1 for the second. A string parameter carries its own
    // single quotes, which is why the text is 'h%' with quotes inside the C string.
    DDS_ContentFilteredTopic *cft = create("Big", "i32 > %0 AND name LIKE %1", {"3", "'h%'"});
    ASSERT_NE(cft, nullptr);
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_class_name(cft), "DDSSQL");

    {
        Params changed({"-7", "'x%'"});
        EXPECT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(cft, &changed.seq), DDS_RETCODE_OK);
    }
    EXPECT_EQ(parameters(cft), (std::vector<std::string>{"-7", "'x%'"}));

    // One attempted change that must fail. A null expression changes the parameters alone,
    // otherwise expression and parameters are changed together.
    struct Refusal {
        const char *expression;  // NULL: keep the expression
        std::vector<const char *> parameters;
        DDS_ReturnCode_t rc;
        const char *logged;
    };
    // The attempts run one after another on the same topic, so a change that wrongly took effect
    // would show after the loop. The quoted 'abc' is a valid literal of the wrong type for i32,
    // while the bare abc is no literal at all. 4294967296 is 2 to the power 32, one more than 32
    // bits can hold, and gives BAD_PARAMETER instead of ERROR. A single parameter leaves %1
    // without a value.
    const std::vector<Refusal> refusals = {
        {nullptr, {"'abc'", "'x%'"}, DDS_RETCODE_ERROR, "error-code: -2 (Types not compatible)"},
        {nullptr, {"abc", "'x%'"}, DDS_RETCODE_ERROR, "failed to parse parameter string 'abc'"},
        {nullptr, {"4294967296", "'x%'"}, DDS_RETCODE_BAD_PARAMETER, "failed to parse parameter string '4294967296'"},
        {nullptr, {"1"}, DDS_RETCODE_ERROR, "error-code: -7 (Unknown param used)"},
        {"i32 = 1 i32",
         {},
         DDS_RETCODE_ERROR,
         "syntax error, unexpected FIELDNAMESTART, expecting end of file or OR or AND\n"},
        {"nosuch = 1", {}, DDS_RETCODE_ERROR, "member starting with [nosuch"},
    };
    for (const Refusal &r : refusals) {
        LogCapture log;
        Params p(r.parameters);
        const DDS_ReturnCode_t rc = r.expression == nullptr
                                        ? DDS_ContentFilteredTopic_set_expression_parameters(cft, &p.seq)
                                        : DDS_ContentFilteredTopic_set_expression(cft, r.expression, &p.seq);
        // The first parameter labels the cases without an expression; those all have at least one.
        EXPECT_EQ(rc, r.rc) << (r.expression != nullptr ? r.expression : r.parameters[0]);
        EXPECT_TRUE(log.contains(r.logged)) << log.all();
    }
    // What was in force stays.
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "i32 > %0 AND name LIKE %1");
    // The values from the successful change are still there, not those the topic was created with.
    EXPECT_EQ(parameters(cft), (std::vector<std::string>{"-7", "'x%'"}));

    {
        // The new expression refers to no parameter, so an empty list fits it and replaces the two
        // old values.
        Params none({});
        EXPECT_EQ(DDS_ContentFilteredTopic_set_expression(cft, "inner.a = 42 OR u.s = 'union str'", &none.seq),
                  DDS_RETCODE_OK);
    }
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "inner.a = 42 OR u.s = 'union str'");
    EXPECT_EQ(parameters(cft), std::vector<std::string>{});
}

// A failed compilation must leave neither a topic nor a reserved name behind. The name "Syntax" is
// therefore used again after the loop, with an expression that compiles.
TEST_F(SqlContentFilteredTopic, ExpressionsThatDoNotCompileCreateNothing) {
    struct Case {
        const char *name;
        const char *expression;
        std::vector<const char *> parameters;
        const char *logged;
    };
    // An empty expression is turned down with a text of its own, unlike a direct call of the SQL
    // compiler, which reports a syntax error for it. In the "Parameter" case the expression is
    // fine and the unclosed quote in the parameter value is what fails.
    const std::vector<Case> cases = {
        {"Empty", "", {}, "filter_expression empty"},
        {"Syntax", "(i32 = 1", {}, "syntax error, unexpected end of file, expecting ) or OR or AND\n"},
        {"Member", "inner.c = 1", {}, "member starting with [c"},
        {"Types", "name = 1", {}, "error-code: -2 (Types not compatible)"},
        {"Parameter", "s16 = %0", {"'open"}, "error-code: -13 (Invalid parameter string)"},
        {"Index", "arr[-1] = 1", {}, "out of range"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(create(c.name, c.expression, c.parameters), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << "\n" << log.all();
    }
    // None of them took its name.
    EXPECT_NE(create("Syntax", "i32 = 1", {}), nullptr);
}

}  // namespace
