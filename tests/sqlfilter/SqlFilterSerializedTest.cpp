// The SQL filter on serialized samples: a mutable type in its parameter-list
// encapsulations, bad data, programs that read the information only, and
// the multi-channel callback.
#include "sqlfilter/SqlFilterFixture.h"
#include "src/sqlfilter/MultiChannelFilter.h"

namespace {

using namespace sqltest;

// @mutable struct M { long a; string s; @optional long o; }
struct M {
    // The fields keep the member order of the type code, since the programs find members by
    // position in this record. A null o means that the optional member is absent.
    DDS_Long a;
    char *s;
    DDS_Long *o;
};

// Holds one type, its programs and one sample. Tests change sample_ in place, and the next
// payload() call encodes the changed sample, so both views of the data stay in step.
class SqlFilterSerialized : public ::testing::Test {
protected:
    void SetUp() override {
        tctest::Ex ex = DDS_TC_EXCEPTION_NONE;
        string_ = DDS_TypeCodeFactory_create_string_tc(tctest::factory(), UNBOUNDED, &ex);
        type_ = tctest::makeStruct(
            "M",
            {{"a", &DDS_g_tc_long},
             {"s", string_},
             {"o", &DDS_g_tc_long, static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID), false, true}},
            DDS_MUTABLE_EXTENSIBILITY);
        // The programs are built from type_, so they come after it here and go before it in
        // TearDown.
        ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs_, type_, nullptr, OVXXCDR_PROGRAM_ALL));
        // Guards the hand-written record: if M and the computed layout differed in size, the
        // programs would read the wrong memory, so set-up stops here.
        ASSERT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(&programs_), sizeof(M));
        sample_ = {3, const_cast<char *>("xyz"), nullptr};
    }
    void TearDown() override {
        OVXXCdrInterpreterPrograms_finalize(&programs_);
        // The struct goes before the string type code that it was built with, in the reverse of
        // the order of creation.
        tctest::destroy(type_);
        tctest::destroy(string_);
    }
    std::vector<unsigned char> payload(std::uint16_t encapsulation) {
        return serialize(&programs_, &sample_, encapsulation);
    }

    DDS_TypeCode *string_ = nullptr;
    DDS_TypeCode *type_ = nullptr;
    OVXXCdrInterpreterPrograms programs_{};
    M sample_{};
};

TEST_F(SqlFilterSerialized, MutableTypeInEveryEncapsulation) {
    // Must outlive the loops, because sample_.o points at it.
    DDS_Long seven = 7;
    const std::uint16_t encapsulations[] = {OVX_CDR_ENCAPSULATION_PL_CDR_BE, OVX_CDR_ENCAPSULATION_PL_CDR_LE,
                                            OVX_CDR_ENCAPSULATION_PL_CDR2_BE, OVX_CDR_ENCAPSULATION_PL_CDR2_LE};
    // With a = 3 the last expression fails both ways: a <> 3 is false, 7 > 7 is false, and an
    // absent o does not satisfy o > 7 either.
    const struct {
        const char *expression;
        bool absent;   // o absent
        bool present;  // o = 7
    } cases[] = {
        {"a = 3 AND s LIKE 'x%'", true, true},
        {"o = NULL", true, false},
        {"o = 7 AND s = 'xyz'", false, true},
        {"a <> 3 OR o > 7", false, false},
    };
    for (const auto &c : cases) {
        // One compiled filter serves both states of o, in memory and in the four encapsulations,
        // so it also has to carry nothing over from one evaluation to the next.
        Compiled compiled(type_, c.expression);
        ASSERT_EQ(compiled.rc(), DDS_RETCODE_OK) << c.expression;
        for (DDS_Long *o : {static_cast<DDS_Long *>(nullptr), &seven}) {
            sample_.o = o;
            const bool expected = o == nullptr ? c.absent : c.present;
            EXPECT_EQ(compiled.evaluate(&sample_), expected) << c.expression;
            for (std::uint16_t encapsulation : encapsulations) {
                EXPECT_EQ(compiled.evaluateSerialized(payload(encapsulation)), expected)
                    << c.expression << " (encapsulation " << encapsulation << ")";
            }
        }
    }
}

// A union with a 64-bit discriminator, in memory and serialized.
TEST(SqlFilterSerializedUnion, WideDiscriminators) {
    // The -1 says that no case is the default, so the labels 5 and 6 are the two that select a
    // member.
    DDS_TypeCode *w =
        tctest::makeUnion("W", &DDS_g_tc_longlong, -1, {{"x", &DDS_g_tc_long, {5}}, {"y", &DDS_g_tc_double, {6}}});
    DDS_TypeCode *type = tctest::makeStruct("HoldsW", {{"w", w}}, DDS_FINAL_EXTENSIBILITY);
    // Stands for HoldsW, whose single member starts at offset 0. The discriminator takes 8 bytes
    // and the cases start at offset 8, which gives 16 bytes in all.
    struct {
        DDS_LongLong d;
        union {
            DDS_Long x;
            DDS_Double y;
        };
    } sample{5, {3}};
    OVXXCdrInterpreterPrograms programs;
    ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs, type, nullptr, OVXXCDR_PROGRAM_ALL));
    ASSERT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(&programs), sizeof(sample));
    {
        // The inner block finalizes the filter before the type codes it was compiled from are
        // deleted.
        Compiled compiled(type, "w.x = 3");
        ASSERT_EQ(compiled.rc(), DDS_RETCODE_OK);
        for (DDS_LongLong d : {5LL, 6LL}) {
            sample.d = d;
            if (d == 6) {
                // The selected case now holds a number equal to the literal, yet the comparison
                // must fail, because it names x and discriminator 6 selects y.
                sample.y = 3.0;
            }
            EXPECT_EQ(compiled.evaluate(&sample), d == 5);
            for (std::uint16_t encapsulation : ENCAPSULATIONS) {
                EXPECT_EQ(compiled.evaluateSerialized(serialize(&programs, &sample, encapsulation)), d == 5)
                    << d << " in encapsulation " << encapsulation;
            }
        }
    }
    OVXXCdrInterpreterPrograms_finalize(&programs);
    tctest::destroy(type);
    tctest::destroy(w);
}

TEST_F(SqlFilterSerialized, BadDataIsRefusedAndTheFilterStaysUsable) {
    Compiled compiled(type_, "a = 3");
    ASSERT_EQ(compiled.rc(), DDS_RETCODE_OK);
    std::vector<unsigned char> whole = payload(OVX_CDR_ENCAPSULATION_PL_CDR2_LE);
    // Cutting at the end leaves the 4-byte header whole, so the helper can still set up its stream
    // and the failure arises inside the filter.
    std::vector<unsigned char> cut(whole.begin(), whole.end() - 3);
    {
        LogCapture log;
        EXPECT_FALSE(compiled.evaluateSerialized(cut));
        EXPECT_TRUE(log.contains("deserialize sample"));
    }
    // The same compiled filter passes the uncut bytes, so the failed read left no state behind.
    EXPECT_TRUE(compiled.evaluateSerialized(whole));
    LogCapture log;
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnSerialized(nullptr, compiled.get(), nullptr, &DDS_FILTERSAMPLEINFO_DEFAULT));
    EXPECT_TRUE(log.contains("serialized_sample"));
    // This stream exists to make the missing filter the one bad argument of the next call.
    OVXCdrStream stream(whole.data(), whole.size(), OVXCdrEncodingVersion::XCDR2, true);
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnSerialized(nullptr, nullptr, &stream, &DDS_FILTERSAMPLEINFO_DEFAULT));
}

// A program whose comparisons all read one GUID of the information does not
// read the data: garbage passes or fails on the information alone.
TEST_F(SqlFilterSerialized, InformationOnlyProgramsSkipTheData) {
    Compiled compiled(type_, "@related_reader_guid.value = &hex(0) OR @related_reader_guid.value = &hex(01)");
    ASSERT_EQ(compiled.rc(), DDS_RETCODE_OK);
    // Bytes 0 and 3 name the little-endian parameter-list encapsulation. The single byte after the
    // header is too short to be a parameter list.
    const std::vector<unsigned char> garbage = {0, 3, 0, 0, 0xFF};
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    LogCapture log;
    EXPECT_TRUE(compiled.evaluateSerialized(garbage, &info));
    // A first byte of 2 matches neither literal, so the result turns to false although the payload
    // is the same.
    info.related_reader_guid.value[0] = 2;
    EXPECT_FALSE(compiled.evaluateSerialized(garbage, &info));
    EXPECT_FALSE(log.contains("deserialize sample"));
}

TEST_F(SqlFilterSerialized, MultiChannelCallbackOnSerializedSamples) {
    // A bare handle is used because the multi-channel finalizer at the end has to release it; the
    // Compiled holder would finalize it a second time.
    void *compiled = nullptr;
    ASSERT_EQ(DDS_SqlFilter_compile(nullptr, &compiled, "a = 3 AND @priority = 2", nullptr, type_, nullptr, nullptr),
              DDS_RETCODE_OK);
    std::vector<unsigned char> bytes = payload(OVX_CDR_ENCAPSULATION_PL_CDR_BE);
    OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, false);
    std::uint16_t id = 0;
    // The calls below share this one stream, so they depend on an evaluation leaving it just after
    // the header.
    ASSERT_TRUE(stream.readEncapsulation(id));
    PRESFilterSampleInfo info{};
    // The sample has a = 3, so the priority decides: 2 passes and 1 fails.
    info.priority = 2;
    EXPECT_EQ(DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(nullptr, nullptr, compiled, &stream, &info), 1);
    info.priority = 1;
    EXPECT_EQ(DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(nullptr, nullptr, compiled, &stream, &info), 0);
    EXPECT_EQ(DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(nullptr, nullptr, nullptr, &stream, &info), 0);
    {
        // Without information the defaults apply (priority 0).
        LogCapture log;
        EXPECT_EQ(
            DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(nullptr, nullptr, compiled, &stream, nullptr), 0);
        EXPECT_TRUE(log.contains("Bad parameter: other"));
    }
    DDS_MultiChannelFilter_SQL_finalize_wrapperI(nullptr, nullptr, compiled);
}

}  // namespace
