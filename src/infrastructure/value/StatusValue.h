// The method family of the status values (initialize, finalize, copy,
// equals) written once for every entity's statuses, and the field tables
// that describe the plain status records: a status is a list of runs of
// fields of one kind, which drives its initial value, its equality and,
// for the extension statuses, its conversion to and from the core's records
// of 64-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_log.h"

enum class DDS_StatusFieldKind : unsigned char {
    Long,      // DDS_Long, or a 32-bit enumeration
    LongLong,  // 64-bit count
    Sequence,  // DDS_SequenceNumber_t, initially unknown
    Handle,    // DDS_InstanceHandle_t, initially nil; two core words of GUID
    Policies,  // DDS_QosPolicyCountSeq: no core word
};

// count consecutive fields of kind from offset. word is the first core
// word (numbered from 1) they come from and go to, 0 for none; readZero
// fields go to the core but read back as their initial value.
struct DDS_StatusField {
    std::size_t offset;
    DDS_StatusFieldKind kind;
    unsigned char count;
    unsigned char word;
    bool readZero;
};

using DDS_StatusFields = std::span<const DDS_StatusField>;

constexpr std::size_t DDS_StatusField_strideI(DDS_StatusFieldKind kind) {
    switch (kind) {
        case DDS_StatusFieldKind::Long:
            return sizeof(DDS_Long);
        case DDS_StatusFieldKind::LongLong:
            return sizeof(DDS_LongLong);
        case DDS_StatusFieldKind::Sequence:
            return sizeof(DDS_SequenceNumber_t);
        case DDS_StatusFieldKind::Handle:
            return sizeof(DDS_InstanceHandle_t);
        case DDS_StatusFieldKind::Policies:
            return sizeof(DDS_QosPolicyCountSeq);
    }
    return 1;
}

// The run of FIRST to LAST (members of S, both of KIND) to core words from
// WORD on.
#define DDS_STATUS_RUN(S, FIRST, LAST, KIND, WORD)                                                                  \
    DDS_StatusField {                                                                                               \
        offsetof(S, FIRST), DDS_StatusFieldKind::KIND,                                                              \
            static_cast<unsigned char>(                                                                             \
                (offsetof(S, LAST) - offsetof(S, FIRST)) / DDS_StatusField_strideI(DDS_StatusFieldKind::KIND) + 1), \
            WORD, false                                                                                             \
    }
#define DDS_STATUS_FIELD(S, MEMBER, KIND) DDS_STATUS_RUN(S, MEMBER, MEMBER, KIND, 0)

void DDS_StatusFields_initializeI(void *status, DDS_StatusFields fields);
bool DDS_StatusFields_equalI(const void *left, const void *right, DDS_StatusFields fields);
// Fields without a word, and readZero ones, take their initial value.
void DDS_StatusFields_fromWordsI(void *status, const std::uint64_t *words, DDS_StatusFields fields);
// Words no field goes to are left as they are.
void DDS_StatusFields_toWordsI(const void *status, std::uint64_t *words, DDS_StatusFields fields);

// What the family needs of a status: its field table, and, for a status
// that owns memory, copy and finalize hooks.
template <typename Status>
struct DDS_StatusValueTraits;

namespace ddsstatusvalue {

bool given(const void *argument, const char *name, const char *method, DDS_UnsignedLong submodule);

template <typename Status>
DDS_ReturnCode_t initialize(Status *self, const char *method, DDS_UnsignedLong submodule) {
    if (!given(self, "self", method, submodule)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_StatusValueTraits<Status>::initialize(*self);
    return DDS_RETCODE_OK;
}

template <typename Status>
DDS_ReturnCode_t finalize(Status *self, const char *method, DDS_UnsignedLong submodule) {
    if (!given(self, "self", method, submodule)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if constexpr (requires { DDS_StatusValueTraits<Status>::finalize(*self); }) {
        DDS_StatusValueTraits<Status>::finalize(*self);
    }
    return DDS_RETCODE_OK;
}

template <typename Status>
DDS_ReturnCode_t copy(Status *self, const Status *source, const char *method, DDS_UnsignedLong submodule) {
    if (!given(self, "self", method, submodule) || !given(source, "source", method, submodule)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if constexpr (requires { DDS_StatusValueTraits<Status>::copy(*self, *source, method, submodule); }) {
        return DDS_StatusValueTraits<Status>::copy(*self, *source, method, submodule);
    } else {
        *self = *source;
        return DDS_RETCODE_OK;
    }
}

template <typename Status>
DDS_Boolean equals(const Status *left, const Status *right) {
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_StatusValueTraits<Status>::same(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace ddsstatusvalue

// Traits of a status described by a field table.
template <typename Status, const auto &Fields>
struct DDS_StatusTableTraits {
    static constexpr DDS_StatusFields fields{Fields};
    static void initialize(Status &s) { DDS_StatusFields_initializeI(&s, fields); }
    static bool same(const Status &l, const Status &r) { return DDS_StatusFields_equalI(&l, &r, fields); }
};

// Both incompatible-QoS statuses: the policies sequence is owned.
DDS_ReturnCode_t DDS_QosPolicyCountSeq_copy_checkedI(DDS_QosPolicyCountSeq *self, const DDS_QosPolicyCountSeq *source,
                                                     const char *method, DDS_UnsignedLong submodule);

#define DDS_STATUS_VALUE_DEFINE(STATUS_, SUBMODULE_)                                               \
    extern "C" DDS_C_API DDS_ReturnCode_t STATUS_##_initialize(STATUS_ *self) {                    \
        return ddsstatusvalue::initialize(self, #STATUS_ "_initialize", SUBMODULE_);               \
    }                                                                                              \
    extern "C" DDS_C_API DDS_ReturnCode_t STATUS_##_finalize(STATUS_ *self) {                      \
        return ddsstatusvalue::finalize(self, #STATUS_ "_finalize", SUBMODULE_);                   \
    }                                                                                              \
    extern "C" DDS_C_API DDS_ReturnCode_t STATUS_##_copy(STATUS_ *self, const STATUS_ *source) {   \
        return ddsstatusvalue::copy(self, source, #STATUS_ "_copy", SUBMODULE_);                   \
    }                                                                                              \
    extern "C" DDS_C_API DDS_Boolean STATUS_##_equals(const STATUS_ *left, const STATUS_ *right) { \
        return ddsstatusvalue::equals(left, right);                                                \
    }

template <typename Status, const auto &Fields>
struct DDS_IncompatibleQosStatusTraits : DDS_StatusTableTraits<Status, Fields> {
    static void finalize(Status &s) { DDS_QosPolicyCountSeq_finalize(&s.policies); }
    static DDS_ReturnCode_t copy(Status &self, const Status &source, const char *method, DDS_UnsignedLong submodule) {
        self.total_count = source.total_count;
        self.total_count_change = source.total_count_change;
        self.last_policy_id = source.last_policy_id;
        return DDS_QosPolicyCountSeq_copy_checkedI(&self.policies, &source.policies, method, submodule);
    }
};
