// Writer-side SQL filtering through the writer functions of the SQL class
// as a participant registers it: which readers a writer filters for, which
// of them a sample addressed to a GUID reaches, how changes of the readers'
// filters and the state's bounds act on the cached answers.
#include <cstring>
#include <string>
#include <vector>

#include <cstdio>

#include "dds_c/dds_c.h"
#include "src/topic/ContentFilterRegistry.h"
#include "sqlfilter/SqlFilterFixture.h"

namespace {

using namespace sqltest;

constexpr DDS_DomainId_t kDomain = 84;

// A 16-byte value whose every byte is b.
std::string hex(DDS_Octet b) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    std::string out = "&hex(";
    for (int i = 0; i < 16; ++i) {
        out += two;
    }
    return out + ")";
}

std::string toReader(DDS_Octet g) { return "@related_reader_guid.value = " + hex(g); }

class WriterFilter : public ::testing::Test {
protected:
    void SetUp() override {
        participant_ = DDS_DomainParticipantFactory_create_participant(
            DDS_DomainParticipantFactory_get_instance(), kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(participant_, nullptr);
        sql_ = DDS_DomainParticipant_acquire_contentfilterI(participant_, "DDSSQL");
        ASSERT_NE(sql_, nullptr);
        ASSERT_NE(sql_->writer_attach, nullptr);
        attach(nullptr);
    }
    void TearDown() override {
        sql_->writer_detach(sql_->filter_data, state_);
        DDS_DomainParticipant_release_contentfilterI(participant_, "DDSSQL");
        EXPECT_EQ(
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant_),
            DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    void attach(const DDS_Long *allocation) {
        if (state_ != nullptr) {
            sql_->writer_detach(sql_->filter_data, state_);
            state_ = nullptr;
        }
        ASSERT_EQ(sql_->writer_attach(sql_->filter_data, &state_, const_cast<DDS_Long *>(allocation)), DDS_RETCODE_OK);
        ASSERT_NE(state_, nullptr);
    }

    struct Outcome {
        DDS_ReturnCode_t rc;
        bool writerFilters;
        bool keyOnly;
    };

    // Compiles expression for the reader whose cookie is 16 bytes of r.
    Outcome compile(DDS_Octet r, const std::string &expression) {
        DDS_Octet bytes[16];
        std::memset(bytes, r, sizeof bytes);
        DDS_Cookie_t cookie;
        DDS_Cookie_t_initialize(&cookie);
        DDS_OctetSeq_from_array(&cookie.value, bytes, 16);
        DDS_ExpressionProperty property{DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
        DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
        const DDS_ReturnCode_t rc = sql_->writer_compile(sql_->filter_data, state_, &property, expression.c_str(),
                                                         &none, type_.type(), "Sample", &cookie);
        DDS_Cookie_t_finalize(&cookie);
        return {rc, property.writer_side_filter_optimization != 0, property.key_only_filter != 0};
    }

    void forget(DDS_Octet r) {
        DDS_Octet bytes[16];
        std::memset(bytes, r, sizeof bytes);
        DDS_Cookie_t cookie;
        DDS_Cookie_t_initialize(&cookie);
        DDS_OctetSeq_from_array(&cookie.value, bytes, 16);
        sql_->writer_finalize(sql_->filter_data, state_, &cookie);
        DDS_Cookie_t_finalize(&cookie);
    }

    // The readers (first cookie byte each) that a sample addressed to the
    // reader GUID of 16 bytes g reaches, in answer order.
    std::vector<int> reached(DDS_Octet g, bool serialized = false) {
        DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
        std::memset(info.related_reader_guid.value, g, 16);
        DDS_CookieSeq *cookies = serialized
                                     ? sql_->writer_evaluate_on_serialized(sql_->filter_data, state_, nullptr, &info)
                                     : sql_->writer_evaluate(sql_->filter_data, state_, nullptr, &info);
        std::vector<int> out;
        if (cookies == nullptr) {
            ADD_FAILURE() << "no answer";
            return {-1};
        }
        for (DDS_Long i = 0; i < DDS_CookieSeq_get_length(cookies); ++i) {
            const DDS_Cookie_t *c = DDS_CookieSeq_get_reference(cookies, i);
            EXPECT_EQ(DDS_OctetSeq_get_length(&c->value), 16);
            out.push_back(DDS_OctetSeq_get(&c->value, 0));
        }
        sql_->writer_return_loan(sql_->filter_data, state_, cookies);
        EXPECT_EQ(DDS_CookieSeq_get_length(cookies), 0);
        return out;
    }

    TestType type_;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_ContentFilterInternal *sql_ = nullptr;
    void *state_ = nullptr;
};

using Readers = std::vector<int>;

TEST_F(WriterFilter, WhichReadersTheWriterFiltersFor) {
    struct Case {
        std::string expression;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {toReader(1), {DDS_RETCODE_OK, true, false}},
        {toReader(1) + " OR " + toReader(2), {DDS_RETCODE_OK, true, false}},
        {"@rrg.v = " + hex(3), {DDS_RETCODE_OK, true, false}},
        {"i32 > 3", {DDS_RETCODE_OK, false, false}},
        {"id = 1", {DDS_RETCODE_OK, false, true}},
        {toReader(1) + " AND i32 = 1", {DDS_RETCODE_OK, false, false}},
        // Another GUID of the information than the one this writer keys on.
        {"@source_guid.value = " + hex(1), {DDS_RETCODE_OK, false, false}},
        // Does not compile: the reader filters for itself.
        {"i32 >", {DDS_RETCODE_OK, false, false}},
        {"nosuch = 1", {DDS_RETCODE_OK, false, false}},
    };
    for (const Case &c : cases) {
        LogCapture quiet;
        const Outcome o = compile(9, c.expression);
        EXPECT_EQ(o.rc, c.expected.rc) << c.expression;
        EXPECT_EQ(o.writerFilters, c.expected.writerFilters) << c.expression;
        EXPECT_EQ(o.keyOnly, c.expected.keyOnly) << c.expression;
    }
}

TEST_F(WriterFilter, ASampleReachesExactlyTheReadersItsGuidPasses) {
    ASSERT_TRUE(compile(1, toReader(0xA1)).writerFilters);
    ASSERT_TRUE(compile(2, toReader(0xA2)).writerFilters);
    // Passes for both GUIDs: each GUID's answer lists it.
    ASSERT_TRUE(compile(3, toReader(0xA1) + " OR " + toReader(0xA2)).writerFilters);
    for (int round = 0; round < 2; ++round) {  // computed, then cached
        EXPECT_EQ(reached(0xA1), (Readers{3, 1}));
        EXPECT_EQ(reached(0xA2), (Readers{3, 2}));
        EXPECT_EQ(reached(0xA3), Readers{});
    }
    EXPECT_EQ(reached(0xA1, true), (Readers{3, 1}));
    // A sample without a related reader reaches none of them.
    EXPECT_EQ(reached(0), Readers{});
}

TEST_F(WriterFilter, ChangedAndForgottenReadersChangeTheCachedAnswers) {
    ASSERT_TRUE(compile(1, toReader(0xA1)).writerFilters);
    ASSERT_TRUE(compile(2, toReader(0xA1)).writerFilters);
    EXPECT_EQ(reached(0xA1), (Readers{2, 1}));

    ASSERT_TRUE(compile(1, toReader(0xA2)).writerFilters);
    EXPECT_EQ(reached(0xA1), Readers{2});
    EXPECT_EQ(reached(0xA2), Readers{1});

    // A filter the writer cannot apply, or one that does not compile, takes
    // the reader out: its former filter decides nothing any more.
    EXPECT_FALSE(compile(1, "i32 > 3").writerFilters);
    EXPECT_EQ(reached(0xA2), Readers{});
    ASSERT_TRUE(compile(2, toReader(0xA2)).writerFilters);
    {
        LogCapture quiet;
        EXPECT_FALSE(compile(2, "i32 >").writerFilters);
    }
    EXPECT_EQ(reached(0xA2), Readers{});

    ASSERT_TRUE(compile(3, toReader(0xA3)).writerFilters);
    forget(7);  // not a reader of the writer: nothing happens
    EXPECT_EQ(reached(0xA3), Readers{3});
    forget(3);
    EXPECT_EQ(reached(0xA3), Readers{});
}

TEST_F(WriterFilter, ManyPassingReadersAreAllListed) {
    Readers expected;
    for (int r = 1; r <= 6; ++r) {
        ASSERT_TRUE(compile(static_cast<DDS_Octet>(r), toReader(0xA1)).writerFilters);
        expected.insert(expected.begin(), r);
    }
    EXPECT_EQ(reached(0xA1), expected);
    EXPECT_EQ(reached(0xA1), expected);
}

TEST_F(WriterFilter, BoundsRefuseExtraReadersAndRecycleCachedGuids) {
    // At most two readers and two cached GUID values.
    const DDS_Long allocation[4] = {1, 4, 1, 2};
    attach(allocation);
    ASSERT_TRUE(compile(1, toReader(0xA1)).writerFilters);
    ASSERT_TRUE(compile(2, toReader(0xA2)).writerFilters);
    {
        LogCapture log;
        const Outcome third = compile(3, toReader(0xA3));
        EXPECT_EQ(third.rc, DDS_RETCODE_ERROR);
        EXPECT_FALSE(third.writerFilters);
        EXPECT_TRUE(log.contains("reader filter"));
    }
    // Recompiling a reader already kept needs no room.
    ASSERT_TRUE(compile(2, toReader(0xA2)).writerFilters);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(reached(0xA1), Readers{1});
        EXPECT_EQ(reached(0xA2), Readers{2});
        EXPECT_EQ(reached(0xA3), Readers{});
    }
}

TEST_F(WriterFilter, BadArgumentsAreRefusedWithoutHarm) {
    LogCapture log;
    DDS_ExpressionProperty property{};
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_Cookie_t shortCookie;
    DDS_Cookie_t_initialize(&shortCookie);
    EXPECT_EQ(sql_->writer_compile(sql_->filter_data, state_, &property, toReader(1).c_str(), &none, type_.type(),
                                   nullptr, &shortCookie),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(property.writer_side_filter_optimization);
    EXPECT_EQ(sql_->writer_evaluate(sql_->filter_data, nullptr, nullptr, &DDS_FILTERSAMPLEINFO_DEFAULT), nullptr);
    sql_->writer_return_loan(sql_->filter_data, state_, nullptr);
    sql_->writer_detach(sql_->filter_data, nullptr);
    // A writer without filtered readers answers the empty list.
    EXPECT_EQ(reached(0xA1), Readers{});
}

}  // namespace
