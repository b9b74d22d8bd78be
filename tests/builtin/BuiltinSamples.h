// Samples of the discovery types as the tests look at them: the typed
// operations of each type, and everything a reader holds taken as copies.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "dds_c/dds_c.h"

namespace builtintest {

// One sample as a test looks at it: the copied data (when valid) and its
// information.
template <typename D>
struct Taken {
    // Initialized by takeAll even when the sample has no valid data. It may own memory that only
    // finalize frees, and copying this struct copies just the pointers, so finalize one copy
    // alone.
    D data;
    DDS_SampleInfo info;
};

// The typed operations of one discovery type.
template <typename D>
struct Typed;

// D_ is the type name without its DDS_ prefix, pasted into each function name:
// ParticipantBuiltinTopicData gives DDS_ParticipantBuiltinTopicDataSeq and
// DDS_ParticipantBuiltinTopicDataDataReader_take.
#define BUILTIN_SAMPLES_TYPED(D_)                                                                               \
    template <>                                                                                                 \
    struct Typed<DDS_##D_> {                                                                                    \
        using Seq = DDS_##D_##Seq;                                                                              \
        static DDS_ReturnCode_t take(DDS_DataReader *r, Seq *s, DDS_SampleInfoSeq *i) {                         \
            return DDS_##D_##DataReader_take(DDS_##D_##DataReader_narrow(r), s, i, DDS_LENGTH_UNLIMITED,        \
                                             DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE); \
        }                                                                                                       \
        static DDS_ReturnCode_t returnLoan(DDS_DataReader *r, Seq *s, DDS_SampleInfoSeq *i) {                   \
            return DDS_##D_##DataReader_return_loan(DDS_##D_##DataReader_narrow(r), s, i);                      \
        }                                                                                                       \
        static DDS_Long length(const Seq *s) { return DDS_##D_##Seq_get_length(s); }                            \
        static const DDS_##D_ *at(const Seq *s, DDS_Long i) { return DDS_##D_##Seq_get_reference(s, i); }       \
        static void initialize(DDS_##D_ *d) { DDS_##D_##_initialize(d); }                                       \
        static void copy(DDS_##D_ *d, const DDS_##D_ *s) { DDS_##D_##_copy(d, s); }                             \
        static void finalize(DDS_##D_ *d) { DDS_##D_##_finalize(d); }                                           \
    };
// The primary template has no body, so takeAll and release compile just for the types listed here.
BUILTIN_SAMPLES_TYPED(ParticipantBuiltinTopicData)
BUILTIN_SAMPLES_TYPED(PublicationBuiltinTopicData)
BUILTIN_SAMPLES_TYPED(SubscriptionBuiltinTopicData)
#undef BUILTIN_SAMPLES_TYPED

// Takes everything the reader holds, as copies.
template <typename D>
std::vector<Taken<D>> takeAll(DDS_DataReader *reader) {
    using T = Typed<D>;
    // Empty sequences make take lend the reader's own memory, which is why the samples are copied
    // and the loan is returned below.
    typename T::Seq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    std::vector<Taken<D>> out;
    // Any other result, no data included, gives an empty vector and leaves no loan to return.
    if (T::take(reader, &seq, &infos) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < T::length(&seq); ++i) {
            out.emplace_back();
            T::initialize(&out.back().data);
            out.back().info = *DDS_SampleInfoSeq_get_reference(&infos, i);
            // A sample that only reports a state change, such as a disposal, carries no data; its
            // element stays as initialized.
            if (out.back().info.valid_data) {
                T::copy(&out.back().data, T::at(&seq, i));
            }
        }
        // Comes after the last copy, because the lent samples may not be read once returned. A
        // failure marks the test but still hands the copies back.
        EXPECT_EQ(T::returnLoan(reader, &seq, &infos), DDS_RETCODE_OK);
    }
    return out;
}

// The vector's destructor does not finalize the samples, so whoever called takeAll must call this
// when done with them.
template <typename D>
void release(std::vector<Taken<D>> &all) {
    for (auto &t : all) {
        Typed<D>::finalize(&t.data);
    }
    all.clear();
}

}  // namespace builtintest
