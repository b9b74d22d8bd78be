// The priority filter: what compiles, and which priorities pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dds_c/dds_c_sqlfilter.h"
#include "support/LogCapture.h"

namespace {

// The last argument, an old program to be replaced, is null here, so each call starts afresh. The
// recompile test calls DDS_PriFilter_compile directly because it needs that argument.
DDS_ReturnCode_t compile(const char *expression, void **compiled) {
    return DDS_PriFilter_compile(nullptr, compiled, expression, nullptr, nullptr, nullptr, nullptr);
}

// These results pin how the compiler splits text as much as its grammar. Blanks are required
// around the operator, so "@priority=1" is a syntax error, and a number is read as far as it goes,
// so "5abc" compiles while "abc" does not. Blanks around parentheses matter too: "((@priority = 1)
// )" compiles but "( ( @priority = 1 ))" is reported as unmatched nesting.
TEST(PriFilter, CompileResults) {
    struct Case {
        const char *expression;
        const char *error;  // NULL: compiles
    } cases[] = {
        {"@priority = 1", nullptr},
        {"@PRIORITY = 1", nullptr},
        {"@priority=1", "SYNTAX_ERROR"},
        {"", "EMPTY_EXPRESSION"},
        {nullptr, "EMPTY_EXPRESSION"},
        {"     ", "UNMATCHED_NESTING"},
        {"@priority > 0x10", nullptr},
        {"@priority = 5abc", nullptr},
        {"@priority = abc", "SYNTAX_ERROR"},
        {"@priority == 3", "SYNTAX_ERROR"},
        {"@priority != 3", "SYNTAX_ERROR"},
        {"(@priority = 1)", nullptr},
        {"( @priority = 1 )", nullptr},
        {"((@priority = 1) )", nullptr},
        {"( ( @priority = 1 ))", "UNMATCHED_NESTING"},
        {"( @priority = 1", "UNMATCHED_NESTING"},
        {"@priority = 1 (@priority = 2)", "SYNTAX_ERROR"},
        {"@priority = 1 ( @priority = 2 )", "SYNTAX_ERROR"},
        {"@priority = 1 )", "UNMATCHED_NESTING"},
        {"@priority = 1 OR", "UNMATCHED_NESTING"},
        {"@priority = 1 AND", "UNMATCHED_NESTING"},
        {"@priority = 1 XOR @priority = 2", "SYNTAX_ERROR"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // Starting from a non-null value shows that a failed compilation clears the output itself;
        // with a null start the check below would prove nothing.
        void *compiled = reinterpret_cast<void *>(1);
        const DDS_ReturnCode_t rc = compile(c.expression, &compiled);
        if (c.error == nullptr) {
            EXPECT_EQ(rc, DDS_RETCODE_OK) << c.expression;
            EXPECT_NE(compiled, nullptr);
        } else {
            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << (c.expression ? c.expression : "NULL");
            EXPECT_EQ(compiled, nullptr);
            EXPECT_TRUE(log.contains(std::string("PRIORITY FILTER compiler failed with error-code ") + c.error))
                << log.all();
        }
        // Runs after failures as well, where the pointer is null, so finalizing must accept null.
        DDS_PriFilter_finalize(nullptr, compiled);
    }
}

// Each list holds every priority between -5 and 12 that must pass, and the loop requires all
// others in that range to fail. The second case fixes precedence: AND binds tighter than OR, so 1
// passes, whereas reading from left to right as (1 or 2) and 3 would let nothing through.
TEST(PriFilter, PrioritiesThatPass) {
    struct Case {
        const char *expression;
        std::vector<int> pass;
    } cases[] = {
        {"@priority >= -3", {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"@priority = 1   OR   @priority = 2   AND   @priority = 3", {1}},
        {"@priority < 5   AND   @priority > 1   OR   @priority = 9", {2, 3, 4, 9}},
        {"( @priority > 5 ) OR @priority = 1", {1, 6, 7, 8, 9, 10, 11, 12}},
        {"@priority <> 4", {-5, -4, -3, -2, -1, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Two groups side by side stay two groups.
        {"( @priority = 1 OR @priority = 2 ) AND ( @priority = 2 OR @priority = 3 )                    ", {2}},
        {"( @priority = 1 OR @priority = 2 ) AND ( @priority = 3 OR @priority = 4 )                    ", {}},
        {"@priority > 0 AND ( @priority < 3 OR ( @priority > 8 AND @priority < 11 ) )                      ",
         {1, 2, 9, 10}},
    };
    for (const Case &c : cases) {
        void *compiled = nullptr;
        ASSERT_EQ(compile(c.expression, &compiled), DDS_RETCODE_OK) << c.expression;
        for (int p = -5; p <= 12; ++p) {
            DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
            info.priority = p;
            const bool expected = std::find(c.pass.begin(), c.pass.end(), p) != c.pass.end();
            // The result is compared with zero first, so that a non-zero value other than 1 would
            // also count as a pass.
            EXPECT_EQ(DDS_PriFilter_evaluate(nullptr, compiled, nullptr, &info) != 0, expected)
                << c.expression << " priority " << p;
        }
        // Without sample information this function rejects, even for "@priority >= -3", which
        // accepts priority 0. The multi-channel wrapper differs: it treats the same situation as
        // priority 0.
        EXPECT_FALSE(DDS_PriFilter_evaluate(nullptr, compiled, nullptr, nullptr));
        // Evaluation moves the position forward as it consumes the program. The return value is
        // dropped on purpose, since only the movement away from 0 holds for all these expressions.
        DDS_Long position = 0;
        DDS_PriFilter_evaluateCompoundExpression(static_cast<DDS_PriFilterProgram *>(compiled), &position, 0);
        EXPECT_GT(position, 0);
        EXPECT_FALSE(DDS_PriFilter_query(nullptr, compiled));
        DDS_PriFilter_finalize(nullptr, compiled);
    }
    EXPECT_FALSE(DDS_PriFilter_evaluate(nullptr, nullptr, nullptr, &DDS_FILTERSAMPLEINFO_DEFAULT));
    DDS_PriFilter_finalize(nullptr, nullptr);
}

TEST(PriFilter, RecompileReleasesTheOldProgram) {
    void *first = nullptr;
    ASSERT_EQ(compile("@priority = 1", &first), DDS_RETCODE_OK);
    void *second = nullptr;
    // Passing the first program as the last argument gives it up to the compiler. Only the second
    // is finalized afterwards; finalizing the first as well would release it twice.
    ASSERT_EQ(DDS_PriFilter_compile(nullptr, &second, "@priority = 2", nullptr, nullptr, nullptr, first),
              DDS_RETCODE_OK);
    DDS_PriFilter_finalize(nullptr, second);
}

}  // namespace
