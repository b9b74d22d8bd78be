// Fuzzes the SQL filter: an expression and its parameters, taken from the
// input, are compiled for a small type with a member of every kind the
// grammar reaches, and evaluated on fixed samples of it in every form a
// filter meets: dynamic-data objects (in values and in CDR form), samples in
// the generated-type layout and serialized samples. The forms of one sample
// must agree. What follows the parameters, when asked for, is evaluated as
// a serialized sample of the type, through a stream and in CDR form.
//
// Input: byte 0 holds the parameter count (bits 0-2) and whether a payload
// follows (bit 3); then the expression, the parameters and the payload,
// separated by NUL bytes (the payload is the rest of the input).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cdr/Interpreter.h"
#include "core/log/Log.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_sqlfilter.h"
#include "dds_c/dds_c_typecode.h"

namespace {

DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_stateless_instance(); }

struct Member {
    const char *name;
    const DDS_TypeCode *type;
    bool key = false;
    bool optional = false;
};

DDS_TypeCode *structOf(const char *name, std::vector<Member> members) {
    DDS_StructMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
    const auto n = static_cast<DDS_Long>(members.size());
    DDS_StructMemberSeq_ensure_length(&seq, n, n);
    for (DDS_Long i = 0; i < n; ++i) {
        DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&seq, i);
        m->name = const_cast<char *>(members[static_cast<std::size_t>(i)].name);
        m->type = const_cast<DDS_TypeCode *>(members[static_cast<std::size_t>(i)].type);
        m->is_key = members[static_cast<std::size_t>(i)].key;
        m->is_optional = members[static_cast<std::size_t>(i)].optional;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc =
        DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name, DDS_EXTENSIBLE_EXTENSIBILITY, &seq, &ex);
    DDS_StructMemberSeq_finalize(&seq);
    return tc;
}

//   enum Color { RED, GREEN, BLUE };
//   struct Inner { long a; string<8> t; };
//   union U switch (long) { case 1: long l; case 2: case 3: string s; default: double d; };
//   struct F { @key long id; short s; unsigned short us; unsigned long ul; long long ll;
//              unsigned long long ull; float f; double d; boolean b; char c; octet o; int8 i8;
//              uint8 u8; wchar wc; string<16> name; wstring<8> wname; Color color; Inner inner;
//              long arr[3]; sequence<long, 4> seq; sequence<Inner> inners; U u;
//              @optional long opt; @optional string ostr; octet bytes[4]; };
DDS_TypeCode *makeType() {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_EnumMemberSeq enumerators = DDS_SEQUENCE_INITIALIZER;
    DDS_EnumMemberSeq_ensure_length(&enumerators, 3, 3);
    const char *names[] = {"RED", "GREEN", "BLUE"};
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_EnumMemberSeq_get_reference(&enumerators, i)->name = const_cast<char *>(names[i]);
        DDS_EnumMemberSeq_get_reference(&enumerators, i)->ordinal = i;
    }
    DDS_TypeCode *color = DDS_TypeCodeFactory_create_enum_tc(factory(), "Color", &enumerators, &ex);
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_EnumMemberSeq_get_reference(&enumerators, i)->name = nullptr;
    }
    DDS_EnumMemberSeq_finalize(&enumerators);
    DDS_TypeCode *string8 = DDS_TypeCodeFactory_create_string_tc(factory(), 8, &ex);
    DDS_TypeCode *string16 = DDS_TypeCodeFactory_create_string_tc(factory(), 16, &ex);
    DDS_TypeCode *unbounded = DDS_TypeCodeFactory_create_string_tc(factory(), 0x7FFFFFFF, &ex);
    DDS_TypeCode *wstring8 = DDS_TypeCodeFactory_create_wstring_tc(factory(), 8, &ex);
    DDS_TypeCode *inner = structOf("Inner", {{"a", &DDS_g_tc_long}, {"t", string8}});

    DDS_UnionMemberSeq cases = DDS_SEQUENCE_INITIALIZER;
    DDS_UnionMemberSeq_ensure_length(&cases, 3, 3);
    const struct {
        const char *name;
        const DDS_TypeCode *type;
        std::vector<DDS_Long> labels;
    } caseList[] = {{"l", &DDS_g_tc_long, {1}}, {"s", unbounded, {2, 3}}, {"d", &DDS_g_tc_double, {4}}};
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_UnionMember *c = DDS_UnionMemberSeq_get_reference(&cases, i);
        c->name = const_cast<char *>(caseList[i].name);
        c->type = const_cast<DDS_TypeCode *>(caseList[i].type);
        DDS_LongSeq_from_array(&c->labels, caseList[i].labels.data(), static_cast<DDS_Long>(caseList[i].labels.size()));
    }
    DDS_TypeCode *u = DDS_TypeCodeFactory_create_union_tc(factory(), "U", &DDS_g_tc_long, 2, &cases, &ex);
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_UnionMemberSeq_get_reference(&cases, i)->name = nullptr;
        DDS_UnionMemberSeq_get_reference(&cases, i)->type = nullptr;
    }
    DDS_UnionMemberSeq_finalize(&cases);

    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLong three = 3;
    DDS_UnsignedLongSeq_from_array(&dims, &three, 1);
    DDS_TypeCode *arr = DDS_TypeCodeFactory_create_array_tc(factory(), &dims, &DDS_g_tc_long, &ex);
    *DDS_UnsignedLongSeq_get_reference(&dims, 0) = 4;
    DDS_TypeCode *bytes = DDS_TypeCodeFactory_create_array_tc(factory(), &dims, &DDS_g_tc_octet, &ex);
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode *seq = DDS_TypeCodeFactory_create_sequence_tc(factory(), 4, &DDS_g_tc_long, &ex);
    DDS_TypeCode *inners = DDS_TypeCodeFactory_create_sequence_tc(factory(), 0x7FFFFFFF, inner, &ex);

    DDS_TypeCode *type = structOf("F", {{"id", &DDS_g_tc_long, true},
                                        {"s", &DDS_g_tc_short},
                                        {"us", &DDS_g_tc_ushort},
                                        {"ul", &DDS_g_tc_ulong},
                                        {"ll", &DDS_g_tc_longlong},
                                        {"ull", &DDS_g_tc_ulonglong},
                                        {"f", &DDS_g_tc_float},
                                        {"d", &DDS_g_tc_double},
                                        {"b", &DDS_g_tc_boolean},
                                        {"c", &DDS_g_tc_char},
                                        {"o", &DDS_g_tc_octet},
                                        {"i8", &DDS_g_tc_int8},
                                        {"u8", &DDS_g_tc_uint8},
                                        {"wc", &DDS_g_tc_wchar},
                                        {"name", string16},
                                        {"wname", wstring8},
                                        {"color", color},
                                        {"inner", inner},
                                        {"arr", arr},
                                        {"seq", seq},
                                        {"inners", inners},
                                        {"u", u},
                                        {"opt", &DDS_g_tc_long, false, true},
                                        {"ostr", unbounded, false, true},
                                        {"bytes", bytes}});
    // The struct holds copies of its member types.
    for (DDS_TypeCode *tc : {inners, seq, bytes, arr, u, inner, wstring8, unbounded, string16, string8, color}) {
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
    }
    return type;
}

const char *const SAMPLES[] = {
    R"({"id": 7, "s": -5, "us": 65000, "ul": 4000000000, "ll": -5000000000, "ull": 18000000000000000000,
        "f": 1.5, "d": 0.1, "b": true, "c": "x", "o": 200, "i8": -1, "u8": 250, "wc": "W",
        "name": "hello world", "wname": "wide", "color": "GREEN", "inner": {"a": 42, "t": "in"},
        "arr": [10, 20, 30], "seq": [100, 200], "inners": [{"a": 1, "t": "one"}, {"a": 2, "t": "two"}],
        "u": {"s": "union str"}, "bytes": [1, 2, 3, 4]})",
    R"({"id": -3, "s": 32767, "f": -0.0, "d": -1e300, "b": false, "c": "%", "name": "a_b%c",
        "wname": "", "color": "BLUE", "arr": [0, -1, 2147483647], "u": {"l": 1}, "opt": 5,
        "ostr": "opt", "inners": []})",
    R"({"id": 0, "u": {"d": 2.5}, "name": "", "seq": [1, 2, 3, 4]})",
};

// Swallows what the library logs: the messages are formatted, and printed
// only when SQL_FILTER_FUZZ_LOG is set.
int dropLog(const OVXLogRecord *record, void *) {
    static const bool print = std::getenv("SQL_FILTER_FUZZ_LOG") != nullptr;
    if (print) {
        std::fprintf(stderr, "%s: %s", record->method != nullptr ? record->method : "", record->text);
    }
    return 1;
}

struct Fixture {
    DDS_TypeCode *type = nullptr;
    DDS_DynamicDataTypeSupport *support = nullptr;
    OVXXCdrInterpreterPrograms programs{};
    // Per sample: the object in values, its serialized forms, an object in
    // CDR form per serialized form, and generated-layout samples.
    struct Sample {
        DDS_DynamicData *values = nullptr;
        std::vector<std::vector<unsigned char>> payloads;
        std::vector<DDS_DynamicData *> cdr;
        std::vector<void *> generated;
    };
    std::vector<Sample> samples;

    Fixture() {
        DDSLog_setMask(DDSLog_g_instrumentationMask, OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION | OVX_LOG_BIT_WARN);
        DDSLog_setMask(DDSLog_g_submoduleMask, DDS_SUBMODULE_MASK_ALL);
        OVXLog_setMessageHook(&dropLog, nullptr, nullptr);
        type = makeType();
        support = DDS_DynamicDataTypeSupport_new(type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        if (type == nullptr || support == nullptr ||
            !OVXXCdrInterpreterPrograms_initialize(&programs, type, nullptr, OVXXCDR_PROGRAM_ALL)) {
            std::abort();
        }
        for (const char *json : SAMPLES) {
            Sample s;
            s.values = DDS_DynamicDataTypeSupport_create_data(support);
            if (DDS_DynamicDataFormatter_from_json(s.values, json) != DDS_RETCODE_OK) {
                std::abort();
            }
            // Serialized by the object, then by the interpreter in the
            // encapsulations tried.
            DDS_UnsignedLong length = 0;
            if (DDS_DynamicData_to_cdr_buffer(s.values, nullptr, &length) != DDS_RETCODE_OK) {
                std::abort();
            }
            std::vector<unsigned char> own(length);
            if (DDS_DynamicData_to_cdr_buffer(s.values, reinterpret_cast<char *>(own.data()), &length) !=
                DDS_RETCODE_OK) {
                std::abort();
            }
            void *decoded = newGenerated(own);
            for (std::uint16_t encapsulation : {OVX_CDR_ENCAPSULATION_CDR_LE, OVX_CDR_ENCAPSULATION_CDR2_BE}) {
                std::size_t size = 0;
                if (!OVXXCdrSample_serialize(&programs, decoded, encapsulation, false, nullptr, 0, &size)) {
                    std::abort();
                }
                std::vector<unsigned char> payload(size);
                if (!OVXXCdrSample_serialize(&programs, decoded, encapsulation, false, payload.data(), size, &size)) {
                    std::abort();
                }
                s.payloads.push_back(payload);
            }
            OVXXCdrSample_finalize(&programs, decoded);
            std::free(decoded);
            s.payloads.push_back(own);
            for (const std::vector<unsigned char> &payload : s.payloads) {
                DDS_DynamicData *cdr = DDS_DynamicDataTypeSupport_create_data(support);
                if (DDS_DynamicData_set_cdr_buffer(cdr, reinterpret_cast<const char *>(payload.data()),
                                                   static_cast<DDS_UnsignedLong>(payload.size())) != DDS_RETCODE_OK) {
                    std::abort();
                }
                s.cdr.push_back(cdr);
                s.generated.push_back(newGenerated(payload));
            }
            samples.push_back(std::move(s));
        }
    }

    // A sample in the generated-type layout read from a payload.
    void *newGenerated(const std::vector<unsigned char> &payload) {
        void *generated = std::calloc(1, OVXXCdrInterpreterPrograms_getSampleSize(&programs));
        if (generated == nullptr || !OVXXCdrSample_initialize(&programs, generated) ||
            !OVXXCdrSample_deserialize(&programs, generated, payload.data(), payload.size(), false)) {
            std::abort();
        }
        return generated;
    }
};

Fixture &fixture() {
    static Fixture *const f = new Fixture;
    return *f;
}

// The encapsulation a payload starts with; false without a known one.
bool encapsulationOf(const unsigned char *payload, std::size_t length, std::uint16_t *id) {
    if (length < 4) {
        return false;
    }
    *id = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
    return OVXCdrEncapsulation_isKnown(*id);
}

class Filter {
public:
    Filter(const DDS_TypeCode *type, const char *expression, DDS_StringSeq *parameters) {
        DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
        ok_ = DDS_SqlFilter_compile(&qos, &compiled_, expression, parameters, type, "F", nullptr) == DDS_RETCODE_OK;
    }
    ~Filter() { DDS_SqlFilter_finalize(nullptr, compiled_); }
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    bool ok() const { return ok_; }
    bool evaluate(const void *sample, const DDS_FilterSampleInfo *info) const {
        return DDS_SqlFilter_evaluate(nullptr, compiled_, sample, info) != 0;
    }
    bool evaluateSerialized(const unsigned char *payload, std::size_t length, const DDS_FilterSampleInfo *info) const {
        std::uint16_t id = 0;
        if (!encapsulationOf(payload, length, &id)) {
            return false;
        }
        // Positioned after the header, as the core hands serialized samples.
        OVXCdrStream stream(payload, length, OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
        std::uint16_t read = 0;
        if (!stream.readEncapsulation(read)) {
            return false;
        }
        const std::size_t position = stream.position();
        const bool passed = DDS_SqlFilter_evaluateOnSerialized(nullptr, compiled_, &stream, info) != 0;
        // The caller's stream comes back unmoved.
        if (stream.position() != position) {
            __builtin_trap();
        }
        return passed;
    }
    void *get() const { return compiled_; }

private:
    void *compiled_ = nullptr;
    bool ok_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    Fixture &f = fixture();
    const unsigned parameterCount = data[0] & 7u;
    const bool withPayload = (data[0] & 8u) != 0;
    // Expression and parameters: NUL-terminated texts; the payload is the rest.
    std::vector<std::string> texts;
    std::size_t at = 1;
    while (texts.size() < 1 + parameterCount && at <= size) {
        std::size_t end = at;
        while (end < size && data[end] != 0) {
            ++end;
        }
        texts.emplace_back(reinterpret_cast<const char *>(data + at), end - at);
        at = end + 1;
    }
    if (texts.empty()) {
        return 0;
    }
    const std::vector<unsigned char> payload =
        withPayload && at < size ? std::vector<unsigned char>(data + at, data + size) : std::vector<unsigned char>{};

    std::vector<char *> pointers;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        pointers.push_back(texts[i].data());
    }
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    if (!pointers.empty()) {
        DDS_StringSeq_loan_contiguous(&parameters, pointers.data(), static_cast<DDS_Long>(pointers.size()),
                                      static_cast<DDS_Long>(pointers.size()));
    }
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    info.priority = 3;
    info.related_reader_guid.value[15] = 1;

    {
        Filter dynamic(DDS_DynamicDataTypeSupport_get_data_type(f.support), texts[0].c_str(), &parameters);
        Filter generated(f.type, texts[0].c_str(), &parameters);
        // Compiling does not depend on the form the samples come in.
        if (dynamic.ok() != generated.ok()) {
            __builtin_trap();
        }
        if (dynamic.ok()) {
            DDS_SqlFilter_query(nullptr, dynamic.get());
            for (const Fixture::Sample &s : f.samples) {
                const bool expected = dynamic.evaluate(s.values, &info);
                for (std::size_t k = 0; k < s.payloads.size(); ++k) {
                    if (dynamic.evaluate(s.cdr[k], &info) != expected ||
                        generated.evaluate(s.generated[k], &info) != expected ||
                        generated.evaluateSerialized(s.payloads[k].data(), s.payloads[k].size(), &info) != expected) {
                        __builtin_trap();
                    }
                }
            }
            if (!payload.empty()) {
                generated.evaluateSerialized(payload.data(), payload.size(), &info);
                DDS_DynamicData *cdr = DDS_DynamicDataTypeSupport_create_data(f.support);
                if (DDS_DynamicData_set_cdr_buffer(cdr, reinterpret_cast<const char *>(payload.data()),
                                                   static_cast<DDS_UnsignedLong>(payload.size())) == DDS_RETCODE_OK) {
                    dynamic.evaluate(cdr, &info);
                }
                DDS_DynamicDataTypeSupport_delete_data(f.support, cdr);
            }
            dynamic.evaluate(nullptr, &info);
            generated.evaluate(nullptr, nullptr);
        }
    }
    if (!pointers.empty()) {
        DDS_StringSeq_unloan(&parameters);
    }
    return 0;
}
