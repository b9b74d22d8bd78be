// The test type of the SQL filter tests, its type code and an in-memory
// sample of it in the generated-type layout that the sample interpreter
// gives it (a C record with natural alignment; a union holds its
// discriminator, then its cases overlaid; an optional member is a pointer to
// its value).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cdr/Interpreter.h"
#include "dds_c/dds_c_sqlfilter.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

namespace sqltest {

struct Inner {
    DDS_Long a;
    DDS_Double b;
};

// union U switch (long) { case 1: long l; case 2, 3: string s; case 4: default: double d; }
struct U {
    DDS_Long _d;
    union {
        DDS_Long l;
        char *s;
        DDS_Double d;
    };
};

struct Sample {
    DDS_Long id;  // key
    DDS_Short s16;
    DDS_UnsignedShort u16;
    DDS_Long i32;
    DDS_UnsignedLong u32;
    DDS_LongLong i64;
    DDS_UnsignedLongLong u64;
    DDS_Float f32;
    DDS_Double f64;
    DDS_Boolean flag;
    DDS_Char ch;
    DDS_Octet oc;
    DDS_Int8 i8;
    DDS_UInt8 u8;
    DDS_Wchar wc;
    char *name;
    DDS_Wchar *wname;
    DDS_Long color;  // enum Color { RED, GREEN, BLUE }
    Inner inner;
    DDS_Long arr[3];
    DDS_Long grid[2][3];
    DDS_LongSeq seq;     // sequence<long, 10>
    DDS_LongSeq inners;  // sequence<Inner>, read through the common record
    U u;
    DDS_Long *opt;  // @optional long
    DDS_Octet bytes[4];
    char **ostr;  // @optional string
};

constexpr DDS_UnsignedLong UNBOUNDED = 0x7FFFFFFF;

// Type codes of the test type, deleted with the fixture.
class TestType {
public:
    TestType() {
        using tctest::makeStruct;
        color_ = tctest::makeEnum("Color", {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}});
        shade_ = tctest::makeEnum("Shade", {{"RED", 0}, {"DARK", 1}});
        inner_ = makeStruct("Inner", {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_double}});
        tctest::Ex ex = DDS_TC_EXCEPTION_NONE;
        string_ = DDS_TypeCodeFactory_create_string_tc(tctest::factory(), UNBOUNDED, &ex);
        wstring_ = DDS_TypeCodeFactory_create_wstring_tc(tctest::factory(), UNBOUNDED, &ex);
        union_ = tctest::makeUnion("U", &DDS_g_tc_long, 2,
                                   {{"l", &DDS_g_tc_long, {1}}, {"s", string_, {2, 3}}, {"d", &DDS_g_tc_double, {4}}});
        arr_ = tctest::makeArray({3}, &DDS_g_tc_long);
        grid_ = tctest::makeArray({2, 3}, &DDS_g_tc_long);
        seq_ = tctest::makeSequence(10, &DDS_g_tc_long);
        inners_ = tctest::makeSequence(UNBOUNDED, inner_);
        bytes_ = tctest::makeArray({4}, &DDS_g_tc_octet);
        sample_ = makeStruct(
            "Sample", {{"id", &DDS_g_tc_long, static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID), true},
                       {"s16", &DDS_g_tc_short},
                       {"u16", &DDS_g_tc_ushort},
                       {"i32", &DDS_g_tc_long},
                       {"u32", &DDS_g_tc_ulong},
                       {"i64", &DDS_g_tc_longlong},
                       {"u64", &DDS_g_tc_ulonglong},
                       {"f32", &DDS_g_tc_float},
                       {"f64", &DDS_g_tc_double},
                       {"flag", &DDS_g_tc_boolean},
                       {"ch", &DDS_g_tc_char},
                       {"oc", &DDS_g_tc_octet},
                       {"i8", &DDS_g_tc_int8},
                       {"u8", &DDS_g_tc_uint8},
                       {"wc", &DDS_g_tc_wchar},
                       {"name", string_},
                       {"wname", wstring_},
                       {"color", color_},
                       {"inner", inner_},
                       {"arr", arr_},
                       {"grid", grid_},
                       {"seq", seq_},
                       {"inners", inners_},
                       {"u", union_},
                       {"opt", &DDS_g_tc_long, static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID), false, true},
                       {"bytes", bytes_},
                       {"ostr", string_, static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID), false, true},
                       {"shade", shade_}});
    }
    ~TestType() {
        for (DDS_TypeCode *tc :
             {sample_, bytes_, inners_, seq_, grid_, arr_, union_, wstring_, string_, inner_, shade_, color_}) {
            tctest::destroy(tc);
        }
    }
    const DDS_TypeCode *type() const { return sample_; }

private:
    DDS_TypeCode *color_, *shade_, *inner_, *string_, *wstring_, *union_, *arr_, *grid_, *seq_, *inners_, *bytes_,
        *sample_;
};

// The sample that the expression tables are written against; shade is a
// trailing enum member outside the C record's fields above.
struct SampleWithShade {
    Sample s;
    DDS_Long shade;
};

inline void fill(SampleWithShade *w, Inner inners[2], DDS_Long seqValues[2], DDS_Wchar *wide) {
    Sample &s = w->s;
    s = Sample{};
    s.id = 7;
    s.s16 = -5;
    s.u16 = 65000;
    s.i32 = -100000;
    s.u32 = 4000000000u;
    s.i64 = -5000000000LL;
    s.u64 = 18000000000000000000ULL;
    s.f32 = 1.5f;
    s.f64 = 0.1;
    s.flag = 1;
    s.ch = 'x';
    s.oc = 200;
    s.i8 = -1;
    s.u8 = 250;
    s.wc = 'W';
    s.name = const_cast<char *>("hello world");
    s.wname = wide;
    s.color = 1;
    s.inner = {42, 2.5};
    s.arr[0] = 10;
    s.arr[1] = 20;
    s.arr[2] = 30;
    for (int i = 0; i < 6; ++i) {
        s.grid[i / 3][i % 3] = i + 1;
    }
    DDS_LongSeq_initialize(&s.seq);
    DDS_LongSeq_loan_contiguous(&s.seq, seqValues, 2, 2);
    DDS_LongSeq_initialize(&s.inners);
    s.inners.contiguous_buffer = reinterpret_cast<DDS_Long *>(inners);
    s.inners.length = 2;
    s.inners.maximum = 2;
    s.u._d = 2;
    s.u.s = const_cast<char *>("union str");
    s.opt = nullptr;
    s.bytes[0] = 1;
    s.bytes[1] = 2;
    s.bytes[2] = 3;
    s.bytes[3] = 4;
    s.ostr = nullptr;
    w->shade = 1;
}

// A sample serialized by the interpreter in one encapsulation.
inline std::vector<unsigned char> serialize(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                                            std::uint16_t encapsulation) {
    std::size_t length = 0;
    if (!OVXXCdrSample_serialize(programs, sample, encapsulation, false, nullptr, 0, &length)) {
        ADD_FAILURE() << "sample not measured";
        return {};
    }
    std::vector<unsigned char> bytes(length);
    if (!OVXXCdrSample_serialize(programs, sample, encapsulation, false, bytes.data(), bytes.size(), &length)) {
        ADD_FAILURE() << "sample not serialized";
        return {};
    }
    bytes.resize(length);
    return bytes;
}

// The encapsulations a sample of a final type travels in.
constexpr std::uint16_t ENCAPSULATIONS[] = {OVX_CDR_ENCAPSULATION_CDR_BE, OVX_CDR_ENCAPSULATION_CDR_LE,
                                            OVX_CDR_ENCAPSULATION_CDR2_BE, OVX_CDR_ENCAPSULATION_CDR2_LE};

// Compiles with the default settings; the compiled filter is finalized
// when the holder goes.
class Compiled {
public:
    Compiled(const DDS_TypeCode *type, const char *expression, std::vector<std::string> parameters = {},
             DDS_SqlFilterGeneratorQos *qos = nullptr) {
        DDS_StringSeq params = DDS_SEQUENCE_INITIALIZER;
        std::vector<char *> pointers;
        for (std::string &p : parameters) {
            pointers.push_back(p.data());
        }
        if (!pointers.empty()) {
            DDS_StringSeq_loan_contiguous(&params, pointers.data(), static_cast<DDS_Long>(pointers.size()),
                                          static_cast<DDS_Long>(pointers.size()));
        }
        DDS_SqlFilterGeneratorQos defaults = DDS_SQLFILTER_QOS_DEFAULT;
        rc_ = DDS_SqlFilter_compile(qos != nullptr ? qos : &defaults, &compiled_, expression, &params, type, "DDSSQL",
                                    nullptr);
        if (!pointers.empty()) {
            DDS_StringSeq_unloan(&params);
        }
    }
    ~Compiled() { DDS_SqlFilter_finalize(nullptr, compiled_); }
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;

    DDS_ReturnCode_t rc() const { return rc_; }
    void *get() const { return compiled_; }
    bool evaluate(const void *sample, const DDS_FilterSampleInfo *info = &DDS_FILTERSAMPLEINFO_DEFAULT) const {
        return DDS_SqlFilter_evaluate(nullptr, compiled_, sample, info) != 0;
    }
    // Evaluates a serialized payload (encapsulation header first) through a
    // stream positioned after the header, as the core hands it; the stream
    // must come back unmoved.
    bool evaluateSerialized(const std::vector<unsigned char> &payload,
                            const DDS_FilterSampleInfo *info = &DDS_FILTERSAMPLEINFO_DEFAULT) const {
        if (payload.size() < 4) {
            ADD_FAILURE() << "payload without a header";
            return false;
        }
        const std::uint16_t id = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
        OVXCdrStream stream(payload.data(), payload.size(), OVXCdrEncapsulation_version(id),
                            OVXCdrEncapsulation_isLittleEndian(id));
        std::uint16_t read = 0;
        EXPECT_TRUE(stream.readEncapsulation(read));
        const std::size_t position = stream.position();
        const bool passed = DDS_SqlFilter_evaluateOnSerialized(nullptr, compiled_, &stream, info) != 0;
        EXPECT_EQ(stream.position(), position);
        return passed;
    }

private:
    void *compiled_ = nullptr;
    DDS_ReturnCode_t rc_;
};

}  // namespace sqltest
