// Expressions, parameters and settings the SQL filter refuses, with the
// result code and the message each failure logs; and the failures it must
// survive (allocation failures anywhere in a compilation).
#include "sqlfilter/SqlFilterFixture.h"
#include "support/AllocationFailure.h"

namespace {

using namespace sqltest;

// The parameters default to an empty list, so cases without %n can leave them out.
struct Refusal {
    const char *expression;
    DDS_ReturnCode_t rc;
    const char *message;  // a fragment of the logged text
    std::vector<std::string> parameters = {};
};

// Shares one type among the cases of a test. check compiles every case and requires the result
// code, a null program and the logged text together, so a refusal with the right code for the
// wrong reason still fails.
class SqlFilterCompile : public ::testing::Test {
protected:
    void check(const std::vector<Refusal> &cases) {
        for (const Refusal &r : cases) {
            // A capture for each case keeps the text of an earlier failure from satisfying a later
            // one. It is created before Compiled so that it is in place when the compilation logs.
            LogCapture log;
            Compiled compiled(type_.type(), r.expression, r.parameters);
            EXPECT_EQ(compiled.rc(), r.rc) << r.expression;
            EXPECT_EQ(compiled.get(), nullptr) << r.expression;
            EXPECT_TRUE(log.contains(r.message)) << r.expression << "\nlogged:\n" << log.all();
        }
    }
    TestType type_;
};

TEST_F(SqlFilterCompile, SyntaxErrorsNameTheUnexpectedAndExpectedTokens) {
    // A fragment ending in a line break also pins the end of the message: "unexpected NULL\n"
    // means that no list of expected tokens follows. "unexpected NOT" has no line break and leaves
    // the rest open. "NULLABLE = 1" fails as syntax, whereas an ordinary unknown name such as
    // nosuch gets as far as the member lookup.
    check({
        {"i32 = 1 i32", DDS_RETCODE_ERROR,
         "syntax error, unexpected FIELDNAMESTART, expecting end of file or OR or AND\n"},
        {"i32 BETWEEN 1", DDS_RETCODE_ERROR, "syntax error, unexpected end of file, expecting AND\n"},
        {"name = 'abc", DDS_RETCODE_ERROR, "syntax error, unexpected end of file, expecting STRINGVALUEEND\n"},
        {"i32 > NULL", DDS_RETCODE_ERROR, "syntax error, unexpected NULL\n"},
        {"NOT ostr = NULL", DDS_RETCODE_ERROR, "syntax error, unexpected NULL\n"},
        {"NOT NOT i32 = 1", DDS_RETCODE_ERROR, "syntax error, unexpected NOT"},
        {"NULLABLE = 1", DDS_RETCODE_ERROR, "syntax error, unexpected FIELDNAMESTART"},
        {"i32", DDS_RETCODE_ERROR, "syntax error, unexpected end of file"},
        {"1 BETWEEN 1 AND 2", DDS_RETCODE_ERROR, "syntax error, unexpected BETWEEN"},
        {"", DDS_RETCODE_ERROR, "syntax error, unexpected end of file\n"},
        {"(i32 = 1", DDS_RETCODE_ERROR, "syntax error, unexpected end of file, expecting ) or OR or AND\n"},
        {"i32 = 1 ;", DDS_RETCODE_ERROR, "Failed to parse Filter expression"},
        {"i32 = \"a\"", DDS_RETCODE_ERROR, "Failed to parse Filter expression"},
        {"bytes = &hex(0G)", DDS_RETCODE_ERROR, "Failed to parse Filter expression"},
        {"wname LIKE 'w%'", DDS_RETCODE_ERROR, "(Syntax error)"},
    });
}

TEST_F(SqlFilterCompile, GeneratorAndLookupErrors) {
    // These expressions parse, and fail when members are looked up or code is generated. The
    // bounds are pinned at the first bad index: arr has valid indexes 0 to 2, so 3 is refused, and
    // seq accepts up to 9, so 10 is refused. A parameter that is present but empty counts as
    // unknown, just like one beyond the list.
    check({
        {"flag < TRUE", DDS_RETCODE_ERROR, "error-code: -14 (Invalid expression)"},
        {"color = 'PURPLE'", DDS_RETCODE_ERROR, "error-code: -14 (Invalid expression)"},
        {"color = 'Green'", DDS_RETCODE_ERROR, "error-code: -14 (Invalid expression)"},
        {"color = name", DDS_RETCODE_ERROR, "error-code: -2 (Types not compatible)"},
        {"color = shade", DDS_RETCODE_ERROR, "error-code: -2 (Types not compatible)"},
        {"u32 < 1.5", DDS_RETCODE_ERROR, "error-code: -2 (Types not compatible)"},
        {"name = 1", DDS_RETCODE_ERROR, "error-code: -2 (Types not compatible)"},
        {"flag = 1", DDS_RETCODE_ERROR, "error-code: -2 (Types not compatible)"},
        {"s16 = %2", DDS_RETCODE_ERROR, "error-code: -7 (Unknown param used)", {"1", "2"}},
        {"s16 = %1", DDS_RETCODE_ERROR, "error-code: -7 (Unknown param used)", {"1", ""}},
        {"nosuch = 1", DDS_RETCODE_ERROR, "member starting with [nosuch"},
        {"inner.c = 1", DDS_RETCODE_ERROR, "member starting with [c"},
        {"arr[3] = 1", DDS_RETCODE_ERROR, "index < 0 || index > 2\n"},
        {"seq[10] = 1", DDS_RETCODE_ERROR, "sequence length out of range: 10 > 9\n"},
        {"i32[0] = 1", DDS_RETCODE_ERROR, "internal error: Neither array or sequence being indexed\n"},
        {"i32.x = 1", DDS_RETCODE_ERROR, "is not a union or struct\n"},
        {"i32 = NULL", DDS_RETCODE_ERROR, "cannot be compared to null\n"},
        {"inner = 1", DDS_RETCODE_ERROR, "is not a primitive\n"},
    });
}

TEST_F(SqlFilterCompile, OversizedLiteralsAndNegativeOrOversizedIndexesAreBadParameters) {
    // The literals lie just past their limits: 4294967296 is 2 to the power 32, -2147483649 is one
    // below the smallest signed 32-bit value, and 18446744073709551616 is 2 to the power 64.
    // Negative indexes belong here too, with BAD_PARAMETER, while arr[3] is a readable index that
    // the type refuses with plain ERROR.
    check({
        {"i32 = 4294967296", DDS_RETCODE_BAD_PARAMETER, "out of range"},
        {"i32 = -2147483649", DDS_RETCODE_BAD_PARAMETER, "out of range"},
        {"i64 = 18446744073709551616L", DDS_RETCODE_BAD_PARAMETER, "out of range"},
        {"arr[99999999999] = 1", DDS_RETCODE_BAD_PARAMETER, "out of range"},
        {"arr[-1] = 1", DDS_RETCODE_BAD_PARAMETER, "out of range"},
        {"seq[ -2 ] = 1", DDS_RETCODE_BAD_PARAMETER, "out of range"},
        {"s16 = %0", DDS_RETCODE_BAD_PARAMETER, "failed to parse parameter string '99999999999'", {"99999999999"}},
    });
}

TEST_F(SqlFilterCompile, ParametersHoldOneLiteralEach) {
    // A parameter is a single value. References to other parameters, comparisons and two values in
    // a row are refused, and so is &hex(...), although an expression itself may contain it.
    check({
        {"s16 = %0", DDS_RETCODE_ERROR, "failed to parse parameter string 'abc'", {"abc"}},
        {"s16 = %0", DDS_RETCODE_ERROR, "failed to parse parameter string '%0'", {"%0"}},
        {"s16 = %0", DDS_RETCODE_ERROR, "failed to parse parameter string '&hex(01)'", {"&hex(01)"}},
        {"s16 = %0", DDS_RETCODE_ERROR, "failed to parse parameter string '1 = 2'", {"1 = 2"}},
        {"s16 = %0", DDS_RETCODE_ERROR, "failed to parse parameter string '1 2'", {"1 2"}},
        {"s16 = %0", DDS_RETCODE_ERROR, "error-code: -13 (Invalid parameter string)", {"'open"}},
    });
    // The expression "1 = 1" uses no parameter, so neither type nor position can make it fail.
    // What is tested is that each of these texts is read as a literal, since unused parameters are
    // parsed as well.
    for (const char *accepted : {"5", "'abc'", "TRUE", "NULL", "1.5", "0x10L"}) {
        Compiled c(type_.type(), "1 = 1", {accepted});
        EXPECT_EQ(c.rc(), DDS_RETCODE_OK) << accepted;
    }
}

TEST_F(SqlFilterCompile, SettingsAndArguments) {
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    // One less than the smallest accepted size; 8 is used successfully further down.
    qos.max_nodes = 7;
    {
        LogCapture log;
        Compiled c(type_.type(), "i32 = 1", {}, &qos);
        EXPECT_EQ(c.rc(), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("error-code: -11 (Invalid QoS)"));
    }
    qos = DDS_SQLFILTER_QOS_DEFAULT;
    // The settings are reset first, so the missing free function is the only thing wrong with
    // them.
    qos.symbol_free = nullptr;
    {
        LogCapture log;
        Compiled c(type_.type(), "i32 = 1", {}, &qos);
        EXPECT_EQ(c.rc(), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("error-code: -10 (Invalid free)"));
    }
    // The smallest tables grow one entry at a time.
    qos = DDS_SQLFILTER_QOS_DEFAULT;
    qos.max_nodes = 8;
    // Twenty comparisons need more than the eight nodes available at the start, so with an
    // increment of 1 the table has to grow again and again during one compilation.
    qos.nodes_increment = 1;
    std::string twenty = "i32 = 0";
    for (int i = 1; i < 20; ++i) {
        twenty += " OR i32 = " + std::to_string(i);
    }
    Compiled grown(type_.type(), twenty.c_str(), {}, &qos);
    EXPECT_EQ(grown.rc(), DDS_RETCODE_OK);

    // The non-null start shows that the failed call below sets the output to null.
    void *compiled = reinterpret_cast<void *>(1);
    LogCapture log;
    EXPECT_EQ(DDS_SqlFilter_compile(nullptr, &compiled, "i32 = 1", nullptr, nullptr, nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(compiled, nullptr);
    EXPECT_TRUE(log.contains("error-code: -18 (No typecode)"));
    // Without a place for the result the call must fail before it writes anything, and it reports
    // BAD_PARAMETER.
    EXPECT_EQ(DDS_SqlFilter_compile(nullptr, nullptr, "i32 = 1", nullptr, type_.type(), nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    // A null expression is an invalid expression, code -14. An empty one is a syntax error
    // instead, as the syntax test shows.
    EXPECT_EQ(DDS_SqlFilter_compile(nullptr, &compiled, nullptr, nullptr, type_.type(), nullptr, nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("error-code: -14 (Invalid expression)"));
    // NULL settings mean the defaults.
    EXPECT_EQ(DDS_SqlFilter_compile(nullptr, &compiled, "i32 < 0", nullptr, type_.type(), nullptr, nullptr),
              DDS_RETCODE_OK);
    DDS_SqlFilter_finalize(nullptr, compiled);
    DDS_SqlFilter_finalize(nullptr, nullptr);
}

// -1 and -20 have texts of their own, and the values just outside that span, 0 and -21, fall back
// to "Unknown error".
TEST(SqlFilterRetcode, TextsOfTheErrorCodes) {
    EXPECT_STREQ(DDS_SqlFilter_getRetcodeString(-1), "Syntax error");
    EXPECT_STREQ(DDS_SqlFilter_getRetcodeString(-13), "Invalid parameter string");
    EXPECT_STREQ(DDS_SqlFilter_getRetcodeString(-20), "Out of memory");
    EXPECT_STREQ(DDS_SqlFilter_getRetcodeString(0), "Unknown error");
    EXPECT_STREQ(DDS_SqlFilter_getRetcodeString(-21), "Unknown error");
}

// Every allocation of a compilation, scanner and parser included, may fail:
// the compilation then reports a failure, leaks nothing and never ends the
// process; once allocations succeed it compiles.
TEST_F(SqlFilterCompile, AllocationFailuresAreReportedNotFatal) {
    // Combines LIKE, a parameter, a union member, an array index, BETWEEN and a hex literal, so
    // that the sweep reaches the allocations of many different parts of the compiler.
    const char *expression = "name LIKE 'h%' AND (u.s = %0 OR arr[1] BETWEEN 1 AND 30) AND bytes <> &hex(00)";
    char parameter[] = "'x'";
    char *pointers[] = {parameter};
    DDS_StringSeq params = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&params, pointers, 1, 1));
    void *compiled = nullptr;
    auto compile = [&] {
        return DDS_SqlFilter_compile(nullptr, &compiled, expression, &params, type_.type(), nullptr, nullptr);
    };
    // Compiling once without failures shows that the expression is valid. It also lets whatever is
    // allocated once and then kept come into being before live blocks are counted.
    ASSERT_EQ(compile(), DDS_RETCODE_OK);
    DDS_SqlFilter_finalize(nullptr, compiled);
    std::size_t live = 0;
    LogCapture log;
    // The first callback records the number of live blocks, the second compiles, and the third
    // checks the outcome against that number. The variables live and compiled are shared between
    // them by reference.
    const long runs = allocationSweep([&] { live = OVXOsapiHeap_getLiveBlockCount(); }, compile,
                                      [&](DDS_ReturnCode_t rc, long n, bool failed) {
                                          if (failed) {
                                              // A failure that a callee works around (the type-code copy
                                              // without its member index) may still compile.
                                              EXPECT_EQ(compiled == nullptr, rc != DDS_RETCODE_OK) << n;
                                              DDS_SqlFilter_finalize(nullptr, compiled);
                                              // Cleared so that the next run starts from null and
                                              // a finalized pointer is never finalized a second
                                              // time.
                                              compiled = nullptr;
                                              // Checked only after finalizing, so the count must
                                              // be back at its starting value whether the run
                                              // failed or compiled in spite of the failure.
                                              EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live) << n;
                                          } else {
                                              EXPECT_EQ(rc, DDS_RETCODE_OK);
                                              DDS_SqlFilter_finalize(nullptr, compiled);
                                          }
                                      });
    // Guards against a sweep that ends at once and so tests next to nothing.
    EXPECT_GT(runs, 10);
    DDS_StringSeq_unloan(&params);
}

}  // namespace

#include "src/sqlfilter/SqlFilterImpl.h"

namespace {

using namespace sqltest;

// Views the opaque compiled pointer as the internal structure. It needs a filter that compiled,
// since the pointer is null otherwise; the test therefore asserts the result codes first.
DDS_TypeCodeFactoryTypeCodeData *sharedType(const Compiled &c) {
    return static_cast<DDS_SqlFilterCompiledData *>(c.get())->shared_type;
}

// Filters of one type and one set of member names share one copy of the
// type, keyed by the type's content; the last filter releases it.
TEST(SqlFilterSharedType, SharedByMemberSetAndReleasedWithTheLastUser) {
    TestType type;
    { Compiled warm(type.type(), "i32 = 0"); }
    // Counted after a first filter has come and gone, so blocks that stay allocated after first
    // use are not mistaken for a leak.
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    {
        // The first two filters name the same members, arr and i32, in another order and with a
        // repetition, so they share one copy. The third names i32 and name and gets its own.
        Compiled a(type.type(), "arr[1] > 0 AND i32 = 1");
        Compiled b(type.type(), "i32 = 2 OR arr[2] < 5 OR i32 = 3");
        Compiled c(type.type(), "i32 = 2 OR name = 'x'");
        ASSERT_EQ(a.rc(), DDS_RETCODE_OK);
        ASSERT_EQ(b.rc(), DDS_RETCODE_OK);
        ASSERT_EQ(c.rc(), DDS_RETCODE_OK);
        EXPECT_EQ(sharedType(a), sharedType(b));
        EXPECT_NE(sharedType(a), sharedType(c));
        // Counts the first two filters only; the third holds a different copy.
        EXPECT_EQ(sharedType(a)->reference_count, 2);
        // The same content under another type-code object shares too.
        TestType twin;
        // Uses arr[0] where the others use arr[1] and arr[2] and still shares, so the element
        // index is not part of the key.
        Compiled d(twin.type(), "i32 = 5 AND arr[0] = 1");
        EXPECT_EQ(sharedType(a), sharedType(d));
    }
    // All filters have been destroyed at the end of the inner block, so an equal count shows that
    // both shared copies were released.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
}

}  // namespace

namespace {

// The instruction words run from code up to the place where paths begins, so the two pointers
// alone give the length. This relies on the paths directly following the code in memory.
std::vector<std::uint64_t> program(const Compiled &c) {
    const auto *d = static_cast<const DDS_SqlFilterCompiledData *>(c.get());
    return std::vector<std::uint64_t>(d->code, reinterpret_cast<const std::uint64_t *>(d->paths));
}

TEST(SqlFilterProgram, ShapesAndSummaryFlags) {
    sqltest::TestType type;
    // compare, two operands, branch-if "<" to true, return false, return true
    Compiled single(type.type(), "i32 < 5");
    ASSERT_EQ(single.rc(), DDS_RETCODE_OK);
    const std::vector<std::uint64_t> code = program(single);
    // Slot 0 is the comparison, 1 and 2 its operands, 3 the branch, 4 the false return and 5 the
    // true return.
    ASSERT_EQ(code.size(), 6u);
    // The operation sits in bits 28 to 31 of a word. In a branch, bits 25 to 27 hold the relation
    // and the low 25 bits the distance to jump.
    EXPECT_EQ(code[0] >> 28 & 0xF, DDS_SQLFILTER_OP_COMPARE);
    EXPECT_EQ(code[3] >> 28 & 0xF, DDS_SQLFILTER_OP_BRANCH);
    EXPECT_EQ(code[3] >> 25 & 7, static_cast<std::uint64_t>(DDS_SQLFILTER_REL_LT));
    // The distance counts from the branch itself: slot 3 plus 2 is slot 5. When the relation does
    // not hold, execution falls through to slot 4.
    EXPECT_EQ(code[3] & 0x1FFFFFF, 2u);  // to the return-true slot
    EXPECT_EQ(code[4], 0x10000000u);
    // The two return words differ only in the lowest bit, which carries the result.
    EXPECT_EQ(code[5], 0x10000001u);
    // De Morgan at parse time: NOT (a AND b) is the program of NOT a OR NOT b.
    Compiled negated(type.type(), "NOT (i32 = 1 AND s16 = 2)");
    Compiled spelled(type.type(), "i32 <> 1 OR s16 <> 2");
    // The programs are compared word for word, so no trace of the NOT may remain in the generated
    // code.
    EXPECT_EQ(program(negated), program(spelled));
    Compiled between(type.type(), "i32 NOT BETWEEN 1 AND 5");
    Compiled outside(type.type(), "i32 < 1 OR i32 > 5");
    // The negated range becomes two comparisons joined by OR, with 1 and 5 themselves outside the
    // result, exactly as when spelled out.
    EXPECT_EQ(program(between), program(outside));

    Compiled guid(type.type(), "@related_reader_guid.value = &hex(0) OR @related_reader_guid.value = &hex(1)");
    const auto *g = static_cast<const DDS_SqlFilterCompiledData *>(guid.get());
    // The flag is set when every comparison is on one and the same GUID field. The two filters
    // below each break one condition: the first adds an ordinary member, the second compares two
    // different GUID fields.
    EXPECT_EQ(g->guid_only, 1);
    EXPECT_EQ(g->guid_field, 7);
    Compiled mixed(type.type(), "@related_reader_guid.value = &hex(0) AND i32 = 1");
    EXPECT_EQ(static_cast<const DDS_SqlFilterCompiledData *>(mixed.get())->guid_only, 0);
    Compiled two(type.type(), "@rrg.v = &hex(0) OR @sg.v = &hex(0)");
    EXPECT_EQ(static_cast<const DDS_SqlFilterCompiledData *>(two.get())->guid_only, 0);
}

}  // namespace

namespace {

// Long expressions are generated without deep recursion; nesting beyond the
// parser's stack is refused.
TEST(SqlFilterLimits, LongChainsCompileAndDeepNestingIsRefused) {
    sqltest::TestType type;
    std::string chain = "i32 = 0";
    // Builds 3000 comparisons that alternate between OR and AND, beginning "i32 = 0 OR i32 = 1 AND
    // s16 <> 2 OR i32 = 3". The NOT put around the whole chain makes the negation reach every one
    // of them.
    for (int i = 1; i < 3000; ++i) {
        chain += (i % 2 != 0 ? " OR i32 = " : " AND s16 <> ") + std::to_string(i);
    }
    Compiled longChain(type.type(), ("NOT (" + chain + ")").c_str());
    EXPECT_EQ(longChain.rc(), DDS_RETCODE_OK);
    // Holds a single comparison inside 20000 pairs of parentheses, so the depth of nesting is what
    // gets refused and not the size of the condition.
    const std::string deep = std::string(20000, '(') + "i32 = 1" + std::string(20000, ')');
    LogCapture log;
    Compiled nested(type.type(), deep.c_str());
    EXPECT_EQ(nested.rc(), DDS_RETCODE_ERROR);
    // Reaching the limit of the parser's stack must end as an ordinary compile error with this
    // text, not as a crash.
    EXPECT_TRUE(log.contains("memory exhausted"));
}

}  // namespace
