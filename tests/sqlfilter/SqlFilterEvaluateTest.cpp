// SQL filter expressions over the test type, evaluated on one sample in
// every form a filter meets it in: in the generated-type layout, serialized,
// and as a dynamic-data object (of the type support the filter was compiled
// for, in CDR form, or with its own copy of the type). Every comparison
// operator on each primitive kind, strings with LIKE and MATCH, BETWEEN,
// precedence, parameters, nested members, arrays, sequences, enumerations,
// unions, optional members and meta fields.
#include <atomic>
#include <cstring>
#include <thread>

#include "core/cdr/Interpreter.h"
#include "dds_c/dds_c_dynamicdata.h"

#include "sqlfilter/SqlFilterFixture.h"

namespace {

using namespace sqltest;

// Expressions are paired with the result expected on one sample, and check() takes such a list
// through every form of that sample. It serializes the fixture's record in each encapsulation,
// builds dynamic-data objects from those bytes, and compiles each expression twice: once for the
// test type and once for the type a support hands out. Tests may change sample_ or info_ before
// calling check(), which serializes the sample anew each time. Tests of layout, null input, broken
// buffers, logging and threads compile their filters directly.
struct Case {
    const char *expression;
    bool expected;
    std::vector<std::string> parameters = {};
};

class SqlFilterEvaluate : public ::testing::Test {
protected:
    // The sequences and the wide string are backed by arrays in the fixture, so sample_ is usable
    // only as long as the fixture lives.
    void SetUp() override {
        fill(&sample_, inners_, seqValues_, wide_);
        info_ = DDS_FILTERSAMPLEINFO_DEFAULT;
        // These three values are what the meta-field cases look for; other fields keep their
        // defaults.
        info_.priority = 3;
        info_.sample_identity.sequence_number.low = 9;
        info_.source_guid.value[15] = 0xAB;
    }
    void TearDown() override {
        // The buffer of seq belongs to the fixture, so it is given back here and not freed by the
        // sequence. A test that changes the buffer pointer has to restore it first.
        DDS_LongSeq_unloan(&sample_.s.seq);
        // Also reached by tests that never initialized the programs, where the struct is still all
        // zero.
        OVXXCdrInterpreterPrograms_finalize(&programs_);
    }
    // Each expression on the in-memory sample, on its serialized forms and
    // on dynamic-data objects holding it.
    void check(const std::vector<Case> &cases) {
        // Set up on the first call and reused when a test calls check() again; the programs depend
        // on the type and not on the sample's values.
        if (programs_.layouts == nullptr) {
            ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs_, type_.type(), nullptr, OVXXCDR_PROGRAM_ALL));
        }
        std::vector<std::vector<unsigned char>> forms;
        for (std::uint16_t encapsulation : ENCAPSULATIONS) {
            forms.push_back(serialize(&programs_, &sample_, encapsulation));
        }
        // Declared after forms and so destroyed before it, which keeps the serialized bytes in
        // place for as long as the dynamic objects exist.
        DynamicForms dynamic(type_.type(), forms);
        for (const Case &c : cases) {
            Compiled compiled(type_.type(), c.expression, c.parameters);
            ASSERT_EQ(compiled.rc(), DDS_RETCODE_OK) << c.expression;
            EXPECT_EQ(compiled.evaluate(&sample_, &info_), c.expected) << c.expression;
            for (std::size_t f = 0; f < forms.size(); ++f) {
                EXPECT_EQ(compiled.evaluateSerialized(forms[f], &info_), c.expected)
                    << c.expression << " (encapsulation " << ENCAPSULATIONS[f] << ")";
            }
            // Compiled for the type as a dynamic-data type support hands it out.
            Compiled forDynamic(dynamic.type(), c.expression, c.parameters);
            ASSERT_EQ(forDynamic.rc(), DDS_RETCODE_OK) << c.expression;
            // The second filter is compiled for dynamic.type() because the objects refer to the
            // support's type and not to type_.
            for (const auto &[name, object] : dynamic.objects()) {
                EXPECT_EQ(forDynamic.evaluate(object, &info_), c.expected) << c.expression << " (" << name << ")";
            }
        }
    }

    // The sample as dynamic-data objects hold it: made by a type support of
    // the type (in values, and in CDR form in each encapsulation), and made
    // alone with its own copy of the type.
    class DynamicForms {
    public:
        DynamicForms(const DDS_TypeCode *type, const std::vector<std::vector<unsigned char>> &payloads) {
            support_ = DDS_DynamicDataTypeSupport_new(type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
            EXPECT_NE(support_, nullptr);
            DDS_DynamicData *values = DDS_DynamicDataTypeSupport_create_data(support_);
            // Decoded into member values here, whereas the objects in the loop below stay in CDR
            // form, one for each encapsulation.
            EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(values, bytes(payloads[0]), size(payloads[0])), DDS_RETCODE_OK);
            objects_.emplace_back("values", values);
            for (const std::vector<unsigned char> &payload : payloads) {
                DDS_DynamicData *cdr = DDS_DynamicDataTypeSupport_create_data(support_);
                EXPECT_EQ(DDS_DynamicData_set_cdr_buffer(cdr, bytes(payload), size(payload)), DDS_RETCODE_OK);
                objects_.emplace_back("CDR form", cdr);
            }
            alone_ = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
            // Uses the fourth payload, so ENCAPSULATIONS must hold at least four entries;
            // shortening it would read past the end.
            EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(alone_, bytes(payloads[3]), size(payloads[3])), DDS_RETCODE_OK);
            objects_.emplace_back("own type", alone_);
        }
        ~DynamicForms() {
            for (const auto &o : objects_) {
                // The object made without the support must not be returned through it, so it is
                // skipped here and deleted on its own. The support goes last, after the objects it
                // made.
                if (o.second != alone_) {
                    EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support_, o.second), DDS_RETCODE_OK);
                }
            }
            DDS_DynamicData_delete(alone_);
            DDS_DynamicDataTypeSupport_delete(support_);
        }
        DynamicForms(const DynamicForms &) = delete;
        DynamicForms &operator=(const DynamicForms &) = delete;

        // The type belongs to the support, so filters compiled for it must not outlive this
        // object.
        const DDS_TypeCode *type() const { return DDS_DynamicDataTypeSupport_get_data_type(support_); }
        const std::vector<std::pair<const char *, DDS_DynamicData *>> &objects() const { return objects_; }

    private:
        static const char *bytes(const std::vector<unsigned char> &p) {
            return reinterpret_cast<const char *>(p.data());
        }
        static DDS_UnsignedLong size(const std::vector<unsigned char> &p) {
            return static_cast<DDS_UnsignedLong>(p.size());
        }

        DDS_DynamicDataTypeSupport *support_ = nullptr;
        DDS_DynamicData *alone_ = nullptr;
        std::vector<std::pair<const char *, DDS_DynamicData *>> objects_;
    };

    TestType type_;
    Inner inners_[2] = {{1, 1.0}, {2, 2.0}};
    DDS_Long seqValues_[2] = {100, 200};
    DDS_Wchar wide_[5] = {'w', 'i', 'd', 'e', 0};
    SampleWithShade sample_;
    DDS_FilterSampleInfo info_;
    // Zeroed so that a null layouts pointer tells check() that the programs are not initialized
    // yet.
    OVXXCdrInterpreterPrograms programs_{};
};

// The fixture's C record is the layout the sample interpreter gives the type.
TEST_F(SqlFilterEvaluate, TestRecordIsTheInterpreterLayout) {
    OVXXCdrInterpreterPrograms programs;
    ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs, type_.type(), nullptr, OVXXCDR_PROGRAM_ALL));
    // Comparing the size as well catches a member added at the end or different trailing padding,
    // which the selected offsets below would miss.
    EXPECT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(&programs), sizeof(SampleWithShade));
    const struct {
        DDS_UnsignedLong index;
        std::size_t offset;
        // True for the optional members opt and ostr, which the record holds by pointer so that
        // null can mean absent.
        bool pointer;
    } places[] = {
        {0, offsetof(Sample, id), false},     {15, offsetof(Sample, name), false},
        {18, offsetof(Sample, inner), false}, {22, offsetof(Sample, inners), false},
        {23, offsetof(Sample, u), false},     {24, offsetof(Sample, opt), true},
        {26, offsetof(Sample, ostr), true},   {27, offsetof(SampleWithShade, shade), false},
    };
    // Offsets taken within Sample apply to the whole record only because that part comes first in
    // SampleWithShade; shade, at index 27, is measured from the larger struct.
    for (const auto &p : places) {
        std::uint32_t offset = 0;
        bool pointer = false;
        ASSERT_TRUE(OVXXCdrInterpreterPrograms_getMemberPlace(&programs, type_.type(), p.index, &offset, &pointer));
        EXPECT_EQ(offset, p.offset) << p.index;
        EXPECT_EQ(pointer, p.pointer) << p.index;
    }
    OVXXCdrInterpreterPrograms_finalize(&programs);
}

TEST_F(SqlFilterEvaluate, LayoutMatchesTheCRecord) {
    // Not const, since compiling changes it.
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    Compiled c(type_.type(), "id = 7", {}, &qos);
    ASSERT_EQ(c.rc(), DDS_RETCODE_OK);
    EXPECT_TRUE(c.evaluate(&sample_));
    // Compile writes the alignment defaults back into the settings.
    EXPECT_EQ(qos.alignment[0], 1);
    EXPECT_EQ(qos.alignment[7], 8);
}

// For each primitive member holding v: the six operators against v and its
// neighbours (below, v, above as literals).
TEST_F(SqlFilterEvaluate, EveryOperatorOnEveryPrimitiveKind) {
    struct Member {
        const char *name;
        const char *below;
        const char *value;
        const char *above;
    };
    // Several values sit where a wrong conversion would show. 4000000000 does not fit a signed
    // 32-bit integer, nor 18000000000000000000 a signed 64-bit one, and a double cannot tell the
    // latter from its neighbours. For strings, 'hello' sorts below 'hello world' as its prefix,
    // and 'help' sorts above it because 'p' follows 'l' at the fourth character.
    const Member members[] = {
        {"s16", "-6", "-5", "-4"},
        {"u16", "64999", "65000", "65001"},
        {"i32", "-100001", "-100000", "-99999"},
        {"u32", "3999999999", "4000000000", "4000000001"},
        {"i64", "-5000000001L", "-5000000000L", "-4999999999L"},
        {"u64", "17999999999999999999L", "18000000000000000000L", "18000000000000000001L"},
        {"f32", "1.25", "1.5", "1.75"},
        {"f64", "0.05", "0.1", "0.2"},
        {"oc", "199", "200", "201"},
        {"i8", "-2", "-1", "0"},
        {"u8", "249", "250", "251"},
        {"ch", "'w'", "'x'", "'y'"},
        {"wc", "'V'", "'W'", "'X'"},
        {"name", "'hello'", "'hello world'", "'help'"},
        {"wname", "'wid'", "'wide'", "'wider'"},
        {"color", "0", "1", "2"},
        {"inner.b", "2.25", "2.5", "2.75"},
    };
    std::vector<Case> cases;
    // Owns the expression texts that the cases only point to. All of them are added before the
    // first pointer is taken, because a growing vector moves its strings and a short string's
    // characters move with it.
    std::vector<std::string> texts;
    for (const Member &m : members) {
        const std::string n = m.name;
        const struct {
            const char *op;
            bool below, equal, above;  // m op below, m op value, m op above
        } ops[] = {{"=", false, true, false}, {"<>", true, false, true}, {"<", false, false, true},
                   {"<=", false, true, true}, {">", true, false, false}, {">=", true, true, false}};
        // Yields 18 texts for each member, operator by operator and, within an operator, below,
        // value, above. With 17 members that makes 306 expressions.
        for (const auto &o : ops) {
            texts.push_back(n + " " + o.op + " " + m.below);
            texts.push_back(n + " " + o.op + " " + m.value);
            texts.push_back(n + " " + o.op + " " + m.above);
        }
    }
    std::size_t t = 0;
    for (const Member &m : members) {
        (void)m;
        // The rows must stay in the order of the operators above, since results are matched to
        // texts by position only. For s16, which holds -5, the second row gives true for "<> -6",
        // false for "<> -5" and true for "<> -4".
        const bool table[6][3] = {{false, true, false}, {true, false, true},  {false, false, true},
                                  {false, true, true},  {true, false, false}, {true, true, false}};
        for (const auto &row : table) {
            for (bool expected : row) {
                // The index t runs on across members, so both passes must visit members, operators
                // and neighbours in the same order.
                cases.push_back({texts[t++].c_str(), expected});
            }
        }
    }
    check(cases);
}

// The mixed-sign cases would turn out wrong on bit patterns: s16 = -5 read as unsigned is 65531,
// above u16 = 65000, and i8 = -1 would be 255, above u8 = 250. 0xC8 is 200, the value of oc.
TEST_F(SqlFilterEvaluate, BooleansLiteralsAndValueComparisons) {
    check({
        {"flag = TRUE", true},
        {"flag <> FALSE", true},
        {"flag = FALSE", false},
        {"1 = 1", true},
        {"1 > 2", false},
        {"%0 > %1", true, {"2", "1"}},
        // Signed against unsigned compares values, not bit patterns.
        {"s16 < u16", true},
        {"i8 < u8", true},
        {"i32 < u32", true},
        {"i64 < u64", true},
        {"u32 > -1", true},
        {"i8 < 0", true},
        {"f32 = 1.5", true},
        {"f64 = 0.1", true},
        {"i32 = 0x10", false},
        {"oc = 0xC8", true},
        {"i64 < 0L", true},
        {"u32 = 4000000000", true},
        {"f32 < i32", false},
        {"i32 < f64", true},
    });
}

// LIKE and MATCH have to cover the whole string, so 'hello' alone does not match "hello world",
// and case counts. The doubled backslash reaches the filter as one, making the percent sign a
// literal character the name lacks. The unset ostr fails even LIKE '%', yet equals NULL on either
// side.
TEST_F(SqlFilterEvaluate, StringsWithLikeAndMatch) {
    check({
        {"name LIKE 'hello%'", true},
        {"name LIKE 'h_llo world'", true},
        {"name LIKE 'hello'", false},
        {"name LIKE 'HELLO%'", false},
        {"name LIKE '%world'", true},
        {"name LIKE '%o w%'", true},
        {"name MATCH 'hello*'", true},
        {"name MATCH '?ello world'", true},
        {"name MATCH '[gh]ello*'", true},
        {"name MATCH '[!h]ello*'", false},
        {"name MATCH '[a-z]ello*'", true},
        {"name MATCH 'bye*,hello*'", true},
        {"name MATCH 'bye*,ciao*'", false},
        {"name LIKE %0", true, {"'%world'"}},
        {"name LIKE 'hello\\%'", false},
        {"ostr LIKE '%'", false},
        {"wname LIKE %0", true, {"'w%'"}},
        {"name = 'hello world'", true},
        {"name > 'hello'", true},
        {"name < 'help'", true},
        {"wname = 'wide'", true},
        {"name = NULL", false},
        {"name <> NULL", true},
        {"ostr = NULL", true},
        {"NULL = ostr", true},
    });
}

// AND binds tighter than OR: "s16 = -5 OR i32 = 0 AND u16 = 1" is true through its first term,
// while the same terms with the OR in parentheses are false. BETWEEN includes both ends, as the
// range from -100000 to -100000 shows, and the AND inside it is not the logical operator.
TEST_F(SqlFilterEvaluate, BetweenAndPrecedence) {
    check({
        {"i32 BETWEEN -200000 AND 0", true},
        {"i32 BETWEEN 0 AND 5", false},
        {"i32 NOT BETWEEN 0 AND 5", true},
        {"NOT i32 BETWEEN -200000 AND 0", false},
        {"i32 BETWEEN %0 AND %1", true, {"-100000", "-100000"}},
        {"i32 = 0 OR s16 = -5 AND u16 = 65000", true},
        {"i32 = 0 OR s16 = -5 AND u16 = 1", false},
        {"s16 = -5 OR i32 = 0 AND u16 = 1", true},
        {"(s16 = -5 OR i32 = 0) AND u16 = 1", false},
        {"i32 = 0 AND s16 = -5 OR u16 = 65000", true},
        {"NOT (s16 = -5 AND u16 = 1)", true},
        {"NOT (s16 = -5)", false},
        {"NOT s16 = -5", false},
        {"NOT (s16 = 0 OR u16 = 1)", true},
        {"s16 = -5 AND (u16 = 1 OR (i32 = -100000 AND i8 = -1))", true},
    });
}

TEST_F(SqlFilterEvaluate, ParametersUpToNinetyNine) {
    // Fills %0 to %99. Only entries 42 and 99 hold the values looked for, so picking a wrong
    // entry, such as the "0" at %9 for %99, makes the case fail.
    std::vector<std::string> hundred(100, "0");
    hundred[99] = "-5";
    hundred[42] = "'hello world'";
    check({
        {"s16 = %0", true, {"-5"}},
        {"name = %1", true, {"1", "'hello world'"}},
        {"s16 = %99 AND name = %42", true, hundred},
        {"flag = %0", true, {"TRUE"}},
        {"i64 = %0", true, {"-5000000000L"}},
        {"f64 > %0", true, {"0.05"}},
        {"color = %0", true, {"'GREEN'"}},
        {"ostr = %0", true, {"NULL"}},
    });
}

// A member that is not there makes both = and <> false, as for seq[2] in a sequence of two, the
// unselected union members, and the unset opt. NOT does not turn such a result into true either,
// so "NOT (opt = 5)" is false; only the NULL tests see the absence. Byte arrays compare in order,
// so 01020304 is unequal to its prefix 0102 and greater than it.
TEST_F(SqlFilterEvaluate, NestedArraysSequencesEnumsUnionsOptionals) {
    check({
        {"inner.a = 42", true},
        {"inner.b > 2.0", true},
        {"arr[1] = 20", true},
        {"arr[ 2 ] = 30", true},
        {"arr[0x0] = 10", true},
        {"grid[1][2] = 6", true},
        {"grid[0][1] = 2", true},
        {"seq[1] = 200", true},
        {"seq[2] = 0", false},
        {"seq[2] <> 0", false},
        {"inners[1].a = 2", true},
        {"inners[0].b < 1.5", true},
        {"color = 'GREEN'", true},
        {"color <> 'RED'", true},
        {"color = 1", true},
        {"shade = 'DARK'", true},
        {"u._d = 2", true},
        {"u.s = 'union str'", true},
        {"u.l = 0", false},
        {"u.l <> 0", false},
        {"u.d = 0", false},
        {"opt = NULL", true},
        {"opt <> NULL", false},
        {"opt = 5", false},
        {"opt <> 5", false},
        {"NOT (opt = 5)", false},
        {"(i32 = 1 OR opt = 2) AND s16 = -5", false},
        {"bytes = &hex(01020304)", true},
        {"bytes = &hex(0102)", false},
        {"bytes > &hex(0102)", true},
        {"id = 7", true},
    });
}

TEST_F(SqlFilterEvaluate, UnionDefaultBranchAndOptionalSet) {
    // The optional member is held by pointer, so this local has to stay alive through the check()
    // call below.
    DDS_Long five = 5;
    sample_.s.opt = &five;
    sample_.s.u._d = 9;  // no label: the default member d
    sample_.s.u.d = 3.5;
    check({
        {"opt = 5", true},
        {"opt = NULL", false},
        {"u.d = 3.5", true},
        {"u.s = 'x'", false},
        {"u.l = 0", false},
    });
    // A second check() on the changed record serializes it again, so the filters see the new
    // discriminator in every form.
    sample_.s.u._d = 3;  // the second label of s
    sample_.s.u.s = const_cast<char *>("union str");
    check({{"u.s = 'union str'", true}, {"u.d = 3.5", false}});
}

// The long and the short spelling name the same field, as @priority and @py do. The high part of
// -1 is the default that SetUp leaves alone. The 32 hex digits spell the 16 GUID bytes in order,
// so the final AB is the byte at index 15.
TEST_F(SqlFilterEvaluate, MetaFieldsOfTheSampleInformation) {
    check({
        {"@priority = 3", true},
        {"@py = 3", true},
        {"@priority > 3", false},
        {"@sample_identity.sequence_number.low = 9", true},
        {"@si.sn.l = 9", true},
        {"@sample_identity.sequence_number.high = -1", true},
        {"@source_guid.value = &hex(000000000000000000000000000000AB)", true},
        {"@sg.v = &hex(0)", false},
        {"@related_reader_guid.value = &hex(0)", true},
        {"@priority = 3 AND name LIKE 'h%'", true},
    });
}

TEST_F(SqlFilterEvaluate, LiteralForms) {
    // Small values replace the usual ones so that one number can be written in several forms: 5L,
    // +5L and 0x5L, or 0x10 and 16.0 for 16.
    sample_.s.i64 = 5;
    sample_.s.i32 = 16;
    // With every byte set to 0xAA, "&hex(A)" can equal the field only if the single digit is
    // repeated over all 16 bytes. Spaces between the digits make no difference.
    std::memset(info_.related_reader_guid.value, 0xAA, 16);
    check({
        {"i64 = 5L", true},
        {"i64 = +5L", true},
        {"i64 = 0x5L", true},
        {"i32 = 0x10", true},
        {"i32 = 16.0", true},
        {"f32 = 1.5F", true},
        {"f32 = 15e-1", true},
        {"@rrg.v = &hex(A)", true},
        {"@rrg.v = &hex(AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA)", true},
        {"bytes = &hex(01 02 03 04)", true},
        {"bytes = &hex(0102030)", false},
    });
}

TEST_F(SqlFilterEvaluate, MissingSampleOrInformationRejects) {
    Compiled data(type_.type(), "i32 < 0");
    ASSERT_EQ(data.rc(), DDS_RETCODE_OK);
    // Without a sample there is no i32 to read, so the answer is false even though the expression
    // holds for the fixture's sample.
    EXPECT_FALSE(data.evaluate(nullptr));
    Compiled meta(type_.type(), "@priority = 0");
    ASSERT_EQ(meta.rc(), DDS_RETCODE_OK);
    // A filter on meta fields alone needs no sample; the information evaluate() supplies by
    // default has priority 0. Passing null for the information as well leaves nothing to read, so
    // the next call rejects.
    EXPECT_TRUE(meta.evaluate(nullptr));
    EXPECT_FALSE(meta.evaluate(nullptr, nullptr));
    // No compiled filter at all also gives false, although the sample and the information are
    // valid.
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, nullptr, &sample_, &info_));
}

// Elements lent through a discontiguous buffer are read where they are.
TEST_F(SqlFilterEvaluate, DiscontiguousSequenceElements) {
    // The values differ from those in inners_, so reading the old elements could not pass.
    Inner far[2] = {{5, 0.5}, {6, 0.25}};
    Inner *pointers[2] = {&far[0], &far[1]};
    sample_.s.inners.contiguous_buffer = nullptr;
    // The cast is needed because the field is declared for DDS_Long elements while the sequence
    // here holds Inner. The filter must take the element type from the type code.
    sample_.s.inners.discontiguous_buffer = reinterpret_cast<DDS_Long **>(pointers);
    for (const char *expression : {"inners[0].a = 5", "inners[1].b = 0.25"}) {
        Compiled c(type_.type(), expression);
        ASSERT_EQ(c.rc(), DDS_RETCODE_OK);
        EXPECT_TRUE(c.evaluate(&sample_)) << expression;
    }
}

TEST_F(SqlFilterEvaluate, BrokenSequenceBufferIsMissingAndLoggedOnce) {
    // The second term is true for the sample, so the result shows that a missing first term does
    // not sink the whole OR.
    Compiled c(type_.type(), "seq[0] = 100 OR i32 = -100000");
    ASSERT_EQ(c.rc(), DDS_RETCODE_OK);
    DDS_Long *saved = sample_.s.seq.contiguous_buffer;
    sample_.s.seq.contiguous_buffer = nullptr;
    LogCapture log;
    EXPECT_TRUE(c.evaluate(&sample_));
    // Repeated on purpose: both evaluations meet the null buffer, but the log may hold the message
    // only once.
    EXPECT_TRUE(c.evaluate(&sample_));
    EXPECT_EQ(log.count("NULL pointer"), 1u);
    // Restored so that TearDown unloans the sequence in the state in which it was lent.
    sample_.s.seq.contiguous_buffer = saved;
}

TEST_F(SqlFilterEvaluate, EvaluationLeavesTheSampleUnchanged) {
    Compiled c(type_.type(), "seq[1] = 200 AND inners[1].a = 2 AND name LIKE 'h%'");
    ASSERT_EQ(c.rc(), DDS_RETCODE_OK);
    const SampleWithShade before = sample_;
    EXPECT_TRUE(c.evaluate(&sample_));
    // Compares the record's own bytes, including its pointers. What the pointers lead to is shared
    // by both copies, so a change there would not show.
    EXPECT_EQ(std::memcmp(&before, &sample_, sizeof(before)), 0);
}

TEST_F(SqlFilterEvaluate, OneCompiledFilterFromManyThreads) {
    Compiled c(type_.type(), "name LIKE 'hello%' AND seq[1] = 200 AND @priority = 3");
    ASSERT_EQ(c.rc(), DDS_RETCODE_OK);
    // Done by hand because this test serializes the sample without going through check().
    ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs_, type_.type(), nullptr, OVXXCDR_PROGRAM_ALL));
    const std::vector<unsigned char> payload = serialize(&programs_, &sample_, OVX_CDR_ENCAPSULATION_CDR2_LE);
    // Atomic because all four threads may add to it; it is compared only after they are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Half the threads read the sample in memory, half its serialized form.
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop goes on changing t while the
        // threads run; the rest is shared by reference and outlives the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (!(t % 2 == 0 ? c.evaluate(&sample_, &info_) : c.evaluateSerialized(payload, &info_))) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// The answer is true when the expression reads no member outside the key. "id = 7" qualifies,
// adding i32 spoils it, and "1 = 1" qualifies because it reads no member at all. Without a
// compiled filter the answer is false.
TEST_F(SqlFilterEvaluate, QueryReportsKeyOnlyExpressions) {
    Compiled key(type_.type(), "id = 7");
    Compiled notKey(type_.type(), "id = 7 AND i32 = 0");
    Compiled literals(type_.type(), "1 = 1");
    EXPECT_TRUE(DDS_SqlFilter_query(nullptr, key.get()));
    EXPECT_FALSE(DDS_SqlFilter_query(nullptr, notKey.get()));
    EXPECT_TRUE(DDS_SqlFilter_query(nullptr, literals.get()));
    EXPECT_FALSE(DDS_SqlFilter_query(nullptr, nullptr));
}

}  // namespace
