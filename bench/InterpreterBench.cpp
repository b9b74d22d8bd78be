// The sample interpreter: serialization and deserialization of a struct
// holding a sequence of longs and a string, against a memcpy of the same
// number of bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/cdr/Interpreter.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_string.h"

namespace {

// The members mirror, in order and kind, those the Fixture adds to its type code. The interpreter
// programs built from that type code work directly on this struct, so a member changed here must
// be changed there too.
struct Sample {
    DDS_Long id;
    DDS_LongSeq values;
    char *name;
};

struct Fixture {
    DDS_TypeCode *type = nullptr;
    OVXXCdrInterpreterPrograms programs{};
    Sample sample{};

    // Builds the type code, then the programs from it, then a sample filled through those
    // programs; each step needs the one before.
    explicit Fixture(DDS_Long count) {
        DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_stateless_instance();
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        type = DDS_TypeCodeFactory_create_struct_tc_ex(f, "Bench", DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
        DDS_TypeCode *seq = DDS_TypeCodeFactory_create_sequence_tc(f, 0x7FFFFFFF, &DDS_g_tc_long, &ex);
        DDS_TypeCode *str = DDS_TypeCodeFactory_create_string_tc(f, 0x7FFFFFFF, &ex);
        DDS_TypeCode_add_member(type, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(type, "values", DDS_TYPECODE_MEMBER_ID_AUTO, seq, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(type, "name", DDS_TYPECODE_MEMBER_ID_AUTO, str, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // The member type codes are released only once add_member has used them; from here on only
        // type is kept, until the destructor.
        DDS_TypeCodeFactory_delete_tc(f, seq, &ex);
        DDS_TypeCodeFactory_delete_tc(f, str, &ex);
        OVXXCdrInterpreterPrograms_initialize(&programs, type, nullptr, OVXXCDR_PROGRAM_ALL);
        OVXXCdrSample_initialize(&programs, &sample);
        // Length and maximum both become count, so every index the loop below writes, 0 to count -
        // 1, has an element.
        DDS_LongSeq_ensure_length(&sample.values, count, count);
        for (DDS_Long i = 0; i < count; ++i) {
            *DDS_LongSeq_get_reference(&sample.values, i) = i;
        }
        // The string that initialization left in name is freed before the pointer is overwritten,
        // or it would leak. The copy then belongs to the sample.
        DDS_String_free(sample.name);
        sample.name = DDS_String_dup("a sample of the benchmark");
    }
    // Runs against the order of construction: finalizing the sample still needs the programs, and
    // the programs were built from the type code.
    ~Fixture() {
        OVXXCdrSample_finalize(&programs, &sample);
        OVXXCdrInterpreterPrograms_finalize(&programs);
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_stateless_instance(), type, &ex);
    }
};

void SerializeXcdr2(benchmark::State &state) {
    Fixture f(static_cast<DDS_Long>(state.range(0)));
    std::size_t length = 0;
    // With no buffer this call only reports the size needed, so the buffer is allocated once,
    // outside the timed loop.
    OVXXCdrSample_serialize(&f.programs, &f.sample, OVX_CDR_ENCAPSULATION_D_CDR2_LE, false, nullptr, 0, &length);
    std::vector<unsigned char> buffer(length);
    for (auto _ : state) {
        OVXXCdrSample_serialize(&f.programs, &f.sample, OVX_CDR_ENCAPSULATION_D_CDR2_LE, false, buffer.data(),
                                buffer.size(), &length);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(SerializeXcdr2)->Arg(16)->Arg(1024);

void DeserializeXcdr2(benchmark::State &state) {
    Fixture f(static_cast<DDS_Long>(state.range(0)));
    std::size_t length = 0;
    OVXXCdrSample_serialize(&f.programs, &f.sample, OVX_CDR_ENCAPSULATION_D_CDR2_LE, false, nullptr, 0, &length);
    std::vector<unsigned char> buffer(length);
    // The input is serialized once before timing, so the loop measures deserialization alone.
    OVXXCdrSample_serialize(&f.programs, &f.sample, OVX_CDR_ENCAPSULATION_D_CDR2_LE, false, buffer.data(),
                            buffer.size(), &length);
    Sample out{};
    // One initialized sample serves all iterations, so each pass after the first decodes over the
    // values of the one before.
    OVXXCdrSample_initialize(&f.programs, &out);
    for (auto _ : state) {
        OVXXCdrSample_deserialize(&f.programs, &out, buffer.data(), buffer.size(), false);
        benchmark::DoNotOptimize(&out);
    }
    OVXXCdrSample_finalize(&f.programs, &out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(DeserializeXcdr2)->Arg(16)->Arg(1024);

void MemcpyFloor(benchmark::State &state) {
    // A fixed 42 bytes plus 4 per long: 106 bytes for 16 longs, 4138 for 1024. It is computed
    // without the Fixture, so it does not follow a change to Sample or its string.
    const std::size_t length = 4 + 4 + 4 + 4 * static_cast<std::size_t>(state.range(0)) + 30;
    std::vector<unsigned char> from(length, 1);
    std::vector<unsigned char> to(length);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), length);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(MemcpyFloor)->Arg(16)->Arg(1024);

}  // namespace
