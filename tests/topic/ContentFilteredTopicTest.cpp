// Content-filtered topics over a filter class of the test's own: creation,
// parameters and expression changed and read back, refusals, lookup,
// listing and deletion; and the string-match rewrite on its own.
#include <atomic>
#include <string>
#include <vector>

#include "dds_c/dds_c_string.h"
#include "src/topic/TopicImpl.h"
#include "support/LogCapture.h"
#include "tests/topic/TopicSupport.h"

namespace {

using topictest::TopicFixture;

// What the test class compiled: the expression and parameters it was given.
struct Compiled {
    std::string expression;
    std::vector<std::string> parameters;
};

std::atomic<int> g_live{0};

DDS_ReturnCode_t compile(void *, void **out, const char *expression, const DDS_StringSeq *parameters,
                         const DDS_TypeCode *, const char *, void *) {
    if (std::string(expression) == "invalid") {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    auto *c = new Compiled{expression, {}};
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(parameters); ++i) {
        c->parameters.emplace_back(DDS_StringSeq_get(parameters, i));
    }
    ++g_live;
    *out = c;
    return DDS_RETCODE_OK;
}

DDS_Boolean evaluate(void *, void *, const void *, const struct DDS_FilterSampleInfo *) { return DDS_BOOLEAN_TRUE; }

void finalize(void *, void *compiled) {
    if (compiled != nullptr) {
        --g_live;
        delete static_cast<Compiled *>(compiled);
    }
}

DDS_StringSeq strings(const std::vector<const char *> &values) {
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_ensure_length(&seq, static_cast<DDS_Long>(values.size()), static_cast<DDS_Long>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        *DDS_StringSeq_get_reference(&seq, static_cast<DDS_Long>(i)) =
            values[i] != nullptr ? DDS_String_dup(values[i]) : nullptr;
    }
    return seq;
}

std::vector<std::string> texts(const DDS_StringSeq &seq) {
    std::vector<std::string> out;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq); ++i) {
        out.emplace_back(DDS_StringSeq_get(&seq, i));
    }
    return out;
}

class ContentFilteredTopic : public TopicFixture {
protected:
    void SetUp() override {
        TopicFixture::SetUp();
        g_live = 0;
        DDS_ContentFilter filter{};
        filter.compile = compile;
        filter.evaluate = evaluate;
        filter.finalize = finalize;
        filter.filter_data = &g_live;
        ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "TestFilter", &filter), DDS_RETCODE_OK);
        related_ = topic("Related");
        ASSERT_NE(related_, nullptr);
    }
    void TearDown() override {
        TopicFixture::TearDown();
        EXPECT_EQ(g_live, 0);  // every compiled filter was finalized
    }
    DDS_ContentFilteredTopic *create(const char *name, const char *expression, std::vector<const char *> params,
                                     const char *filter = "TestFilter") {
        DDS_StringSeq seq = strings(params);
        DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant_, name, related_, expression, &seq, filter);
        DDS_StringSeq_finalize(&seq);
        return cft;
    }
    DDS_Topic *related_ = nullptr;
};

TEST_F(ContentFilteredTopic, IsCreatedChangedReadBackAndDeleted) {
    DDS_ContentFilteredTopic *cft = create("Filtered", "x > %0", {"1"});
    ASSERT_NE(cft, nullptr);
    EXPECT_EQ(g_live, 1);
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "x > %0");
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_class_name(cft), "TestFilter");
    EXPECT_EQ(DDS_ContentFilteredTopic_get_related_topic(cft), related_);
    DDS_TopicDescription *d = DDS_ContentFilteredTopic_as_topicdescription(cft);
    EXPECT_STREQ(DDS_TopicDescription_get_name(d), "Filtered");
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(d), "TestType");
    EXPECT_EQ(DDS_ContentFilteredTopic_narrow(d), cft);
    EXPECT_EQ(DDS_Topic_narrow(d), nullptr);

    DDS_StringSeq params = strings({"5", "6"});
    ASSERT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(cft, &params), DDS_RETCODE_OK);
    DDS_StringSeq read = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_ContentFilteredTopic_get_expression_parameters(cft, &read), DDS_RETCODE_OK);
    EXPECT_EQ(texts(read), (std::vector<std::string>{"5", "6"}));
    ASSERT_EQ(DDS_ContentFilteredTopic_set_expression(cft, "y < %1", &params), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "y < %1");
    EXPECT_EQ(g_live, 1);  // the replaced compilation was finalized

    {
        // A refused change leaves the expression and parameters in force.
        LogCapture log;
        DDS_StringSeq one = strings({"9"});
        EXPECT_EQ(DDS_ContentFilteredTopic_set_expression(cft, "invalid", &one), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_ContentFilteredTopic_set_expression(cft, nullptr, &one), DDS_RETCODE_BAD_PARAMETER);
        DDS_StringSeq withNull = strings({"a", nullptr});
        EXPECT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(cft, &withNull), DDS_RETCODE_BAD_PARAMETER);
        DDS_StringSeq_finalize(&withNull);
        DDS_StringSeq_finalize(&one);
    }
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "y < %1");
    ASSERT_EQ(DDS_ContentFilteredTopic_get_expression_parameters(cft, &read), DDS_RETCODE_OK);
    EXPECT_EQ(texts(read), (std::vector<std::string>{"5", "6"}));

    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
    EXPECT_EQ(g_live, 0);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Filtered"), nullptr);
    DDS_StringSeq_finalize(&read);
    DDS_StringSeq_finalize(&params);
}

TEST_F(ContentFilteredTopic, TheRelatedTopicAndTheClassStayWhileItExists) {
    DDS_ContentFilteredTopic *cft = create("Filtered", "x > 1", {});
    ASSERT_NE(cft, nullptr);
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, related_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "TestFilter"),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "TestFilter"), &g_live);
    ASSERT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, related_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "TestFilter"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_contentfilter(participant_, "TestFilter"), nullptr);
}

TEST_F(ContentFilteredTopic, CreationRefusals) {
    LogCapture log;
    EXPECT_NE(create(std::string(255, 'c').c_str(), "x", {}), nullptr);
    EXPECT_EQ(create(std::string(256, 'c').c_str(), "x", {}), nullptr);
    EXPECT_TRUE(log.contains("name"));
    // A class of the application accepts an empty expression; the SQL
    // classes do not.
    EXPECT_NE(create("Empty", "", {}), nullptr);
    EXPECT_EQ(create("EmptySql", "", {}, "DDSSQL"), nullptr);
    EXPECT_TRUE(log.contains("filter_expression empty"));
    std::vector<const char *> hundred(100, "p");
    EXPECT_NE(create("Hundred", "x", hundred), nullptr);
    hundred.push_back("p");
    EXPECT_EQ(create("HundredAndOne", "x", hundred), nullptr);
    EXPECT_TRUE(log.contains("filter_parameters length not in range [0,100]"));
    EXPECT_EQ(create("NullParameter", "x", {"a", nullptr}), nullptr);
    EXPECT_EQ(create("Invalid", "invalid", {}), nullptr);
    EXPECT_EQ(create("NoClass", "x", {}, "Unregistered"), nullptr);
    EXPECT_EQ(create("Empty", "x", {}), nullptr);  // the name is taken

    DDS_DomainParticipant *other = make();
    ASSERT_NE(other, nullptr);
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_create_contentfilteredtopic_with_filter(other, "Foreign", related_, "x", &none,
                                                                            "TestFilter"),
              nullptr);
    EXPECT_TRUE(log.contains("not in same participant"));
}

TEST_F(ContentFilteredTopic, NullParametersMeanNone) {
    DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant_, "NoParameters", related_, "x", nullptr, "TestFilter");
    ASSERT_NE(cft, nullptr);
    DDS_StringSeq read = strings({"stale"});
    ASSERT_EQ(DDS_ContentFilteredTopic_get_expression_parameters(cft, &read), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&read), 0);
    DDS_StringSeq_finalize(&read);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
}

TEST_F(ContentFilteredTopic, LookupListingAndDeletionThroughAnotherParticipant) {
    DDS_ContentFilteredTopic *cft = create("Related2", "x", {});
    ASSERT_NE(cft, nullptr);
    // A content-filtered topic of a name wins over a topic of that name.
    ASSERT_NE(topic("Related2"), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Related2"),
              DDS_ContentFilteredTopic_as_topicdescription(cft));

    DDS_ContentFilteredTopicSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_contentfilteredtopics(participant_, &seq), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ContentFilteredTopicSeq_get_length(&seq), 1);
    EXPECT_EQ(DDS_ContentFilteredTopicSeq_get(&seq, 0), cft);
    DDS_ContentFilteredTopicSeq_finalize(&seq);

    DDS_DomainParticipant *other = make();
    ASSERT_NE(other, nullptr);
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(other, cft), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_create_multitopic(participant_, "M", "TestType", "x", nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_multitopic(participant_, nullptr), DDS_RETCODE_UNSUPPORTED);
    // Delete-contained takes the content-filtered topic with the topics.
}

// The builtin string-match class compiles the rewritten form: the pattern
// joins the parameter list.
TEST_F(ContentFilteredTopic, TheStringMatchClassSeesTheRewrittenForm) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *type = DDS_TypeCodeFactory_create_struct_tc(factory, "Named", nullptr, &ex);
    DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(factory, 0x7FFFFFFF, &ex);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_GE(
        DDS_TypeCode_add_member(type, "name", DDS_TYPECODE_MEMBER_ID_INVALID, text, DDS_TYPECODE_MEMBER_REQUIRED, &ex),
        0);
    PRESTypePlugin named = topictest::plugin(false);
    named.endpointTypeName = "Named";
    named.typeCode = type;
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "Named", &named, nullptr), DDS_RETCODE_OK);
    related_ = topic("NamedTopic", "Named");
    ASSERT_NE(related_, nullptr);
    DDS_ContentFilteredTopic *cft = create("Matched", "name MATCH 'A*'", {"B*"}, "DDSSTRINGMATCH");
    ASSERT_NE(cft, nullptr);
    EXPECT_STREQ(DDS_ContentFilteredTopic_get_filter_expression(cft), "name MATCH %0");
    DDS_StringSeq read = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_ContentFilteredTopic_get_expression_parameters(cft, &read), DDS_RETCODE_OK);
    EXPECT_EQ(texts(read), (std::vector<std::string>{"'A*,B*'"}));
    DDS_StringSeq_finalize(&read);
    {
        LogCapture log;
        EXPECT_EQ(create("Twice", "name MATCH %0", {"a", "b"}, "DDSSTRINGMATCH"), nullptr);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, related_), DDS_RETCODE_OK);
    related_ = nullptr;
    EXPECT_EQ(DDS_DomainParticipant_unregister_type(participant_, "Named"), DDS_RETCODE_OK);
    DDS_TypeCodeFactory_delete_tc(factory, text, &ex);
    DDS_TypeCodeFactory_delete_tc(factory, type, &ex);
}

TEST_F(ContentFilteredTopic, ListParametersGrowAndShrinkByItem) {
    DDS_ContentFilteredTopic *cft = create("Listed", "x", {"'a,b'"});
    ASSERT_NE(cft, nullptr);
    EXPECT_EQ(DDS_ContentFilteredTopic_append_to_expression_parameter(cft, 0, "c"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ContentFilteredTopic_remove_from_expression_parameter(cft, 0, "a"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ContentFilteredTopic_append_to_expression_parameter(cft, 0, nullptr), DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_ContentFilteredTopic_remove_from_expression_parameter(cft, 0, "z"), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_ContentFilteredTopic_append_to_expression_parameter(cft, 1, "d"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("index"));
    DDS_StringSeq read = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_ContentFilteredTopic_get_expression_parameters(cft, &read), DDS_RETCODE_OK);
    EXPECT_EQ(texts(read), (std::vector<std::string>{"'b,c'"}));
    DDS_StringSeq_finalize(&read);
}

struct ListCase {
    const char *list;
    const char *value;
    const char *appended;
    const char *removed;  // nullptr: no whole item equals value
};

TEST(ExpressionParameterList, Table) {
    const ListCase cases[] = {
        {"'a,b'", "c", "'a,b,c'", nullptr},     {"''", "x", "'x'", nullptr},
        {"abc", "'d'", "abc,d", nullptr},       {"", "'x'", "x", nullptr},
        {"'a,b,c'", "b", "'a,b,c,b'", "'a,c'"}, {"'a,b,c'", "a", "'a,b,c,a'", "'b,c'"},
        {"'a,b,c'", "c", "'a,b,c,c'", "'a,b'"}, {"a,b", "a", "a,b,a", "b"},
        {"'a'", "'a'", "'a,a'", "''"},          {"'abc,d'", "b", "'abc,d,b'", nullptr},
        {"'ab,b'", "b", "'ab,b,b'", "'ab'"},    {"\"x,y\"", "y", "\"x,y,y\"", "\"x\""},
    };
    for (const ListCase &c : cases) {
        EXPECT_EQ(DDS_ContentFilteredTopic_append_to_listI(c.list, c.value), c.appended) << c.list << " + " << c.value;
        std::string removed;
        const bool found = DDS_ContentFilteredTopic_remove_from_listI(c.list, c.value, &removed);
        EXPECT_EQ(found, c.removed != nullptr) << c.list << " - " << c.value;
        if (found && c.removed != nullptr) {
            EXPECT_EQ(removed, c.removed) << c.list << " - " << c.value;
        }
    }
}

struct RewriteCase {
    const char *expression;
    std::vector<const char *> parameters;
    DDS_ReturnCode_t result;
    const char *newExpression;
    const char *newParameter;
};

TEST(StringMatchRewrite, Table) {
    const RewriteCase cases[] = {
        {"name MATCH 'A*'", {}, DDS_RETCODE_OK, "name MATCH %0", "'A*'"},
        {"name MATCH 'A*'", {"B*"}, DDS_RETCODE_OK, "name MATCH %0", "'A*,B*'"},
        {"name MATCH %0", {"'B*'"}, DDS_RETCODE_OK, "name MATCH %0", "'B*'"},
        {"name MATCH %0", {"B*"}, DDS_RETCODE_OK, "name MATCH %0", "'B*'"},
        {"name MATCH   \"A\"", {"\"\""}, DDS_RETCODE_OK, "name MATCH %0", "'A'"},
        {"name MATCH ''", {""}, DDS_RETCODE_OK, "name MATCH %0", "''"},
        {"name MATCH %0", {}, DDS_RETCODE_OK, "name MATCH %0", "''"},
        {"name MATCH A", {nullptr}, DDS_RETCODE_OK, "name MATCH %0", "'A'"},
        {"name MATCH '", {"'"}, DDS_RETCODE_OK, "name MATCH %0", "''"},
        {"name MATCH %1", {"B*"}, DDS_RETCODE_BAD_PARAMETER, nullptr, nullptr},
        {"name = 'A'", {}, DDS_RETCODE_BAD_PARAMETER, nullptr, nullptr},
        {"nameMATCH 'A'", {}, DDS_RETCODE_BAD_PARAMETER, nullptr, nullptr},
        {"name MATCH %0", {"a", "b"}, DDS_RETCODE_BAD_PARAMETER, nullptr, nullptr},
    };
    LogCapture log;
    for (const RewriteCase &c : cases) {
        DDS_StringSeq params = strings(c.parameters);
        std::string expression;
        std::string parameter;
        EXPECT_EQ(DDS_ContentFilteredTopic_rewrite_string_matchI(c.expression, &params, &expression, &parameter),
                  c.result)
            << c.expression;
        if (c.result == DDS_RETCODE_OK) {
            EXPECT_EQ(expression, c.newExpression) << c.expression;
            EXPECT_EQ(parameter, c.newParameter) << c.expression;
        }
        DDS_StringSeq_finalize(&params);
    }
    EXPECT_TRUE(log.contains("parameter index out of range"));
    EXPECT_TRUE(log.contains("too many filter_parameters"));
}

}  // namespace
