// The participant's status values and their method family. Both are plain
// records: one template gives each its initialize, finalize, copy and
// equals; a status differs only in its initial value and in the fields that
// equality compares.
#include "dds_c/dds_c_domain_status.h"

#include "dds_c/dds_c_log.h"

namespace {

constexpr int kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Compares field by field without normalizing, so {1 s, 0 ns} and {0 s, 1000000000 ns} count as
// different.
bool sameTime(const DDS_Time_t &left, const DDS_Time_t &right) {
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

// Declared but not defined, so using the templates below with a status that has no specialization
// fails to compile instead of getting a default.
template <typename Status>
struct StatusTraits;

template <>
struct StatusTraits<DDS_DomainParticipantProtocolStatus> {
    // The values are positional and must follow the field order of the struct. The timestamp
    // starts as the invalid time, not as zero, which would read as a real time.
    static constexpr DDS_DomainParticipantProtocolStatus initial() {
        return {0, 0, {DDS_TIME_INVALID_SEC_VALUE, DDS_TIME_INVALID_NSEC_VALUE}};
    }
    // The change counter takes part too: two values with count 3 but count_change 1 and 0 are
    // unequal.
    static bool same(const DDS_DomainParticipantProtocolStatus &l, const DDS_DomainParticipantProtocolStatus &r) {
        return l.count == r.count && l.count_change == r.count_change && sameTime(l.last_timestamp, r.last_timestamp);
    }
};

template <>
struct StatusTraits<DDS_InvalidLocalAdvanceNoticeStatus> {
    static constexpr DDS_InvalidLocalAdvanceNoticeStatus initial() { return {{0, 0}, 0, 0}; }
    // notice_data is the core's and takes no part.
    static bool same(const DDS_InvalidLocalAdvanceNoticeStatus &l, const DDS_InvalidLocalAdvanceNoticeStatus &r) {
        // Values that differ only in notice_data are equal here, although copyT carries that field
        // over as well.
        return sameTime(l.expiration_time, r.expiration_time) && l.notice_value == r.notice_value;
    }
};

// Logs the missing argument under the public method's name, so callers only have to return the
// error code.
bool given(const void *argument, const char *name, const char *method) {
    if (argument == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, name);
        return false;
    }
    return true;
}

// Overwrites the whole value without reading it, so self may be uninitialized memory.
template <typename Status>
DDS_ReturnCode_t initializeT(Status *self, const char *method) {
    if (!given(self, "self", method)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = StatusTraits<Status>::initial();
    return DDS_RETCODE_OK;
}

// A status owns nothing to release: only the NULL check is made and the value stays as it was.
template <typename Status>
DDS_ReturnCode_t finalizeT(Status *self, const char *method) {
    return given(self, "self", method) ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
}

template <typename Status>
DDS_ReturnCode_t copyT(Status *self, const Status *source, const char *method) {
    // The check stops at the first NULL, so one message is logged even if both are missing, and
    // self is not written.
    if (!given(self, "self", method) || !given(source, "source", method)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = *source;
    return DDS_RETCODE_OK;
}

template <typename Status>
DDS_Boolean equalsT(const Status *left, const Status *right) {
    // Two NULLs are equal, one NULL is unequal to any value, and neither case is logged.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return StatusTraits<Status>::same(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

// The argument must be the exact type name, as it is pasted into the function names and turned
// into the logged text, such as "DDS_InvalidLocalAdvanceNoticeStatus_copy".
#define DDS_DOMAIN_STATUS_DEFINE(STATUS_)                                                               \
    extern "C" DDS_C_API DDS_ReturnCode_t STATUS_##_initialize(STATUS_ *self) {                          \
        return initializeT(self, #STATUS_ "_initialize");                                                \
    }                                                                                                    \
    extern "C" DDS_C_API DDS_ReturnCode_t STATUS_##_finalize(STATUS_ *self) {                            \
        return finalizeT(self, #STATUS_ "_finalize");                                                    \
    }                                                                                                    \
    extern "C" DDS_C_API DDS_ReturnCode_t STATUS_##_copy(STATUS_ *self, const STATUS_ *source) {         \
        return copyT(self, source, #STATUS_ "_copy");                                                    \
    }                                                                                                    \
    extern "C" DDS_C_API DDS_Boolean STATUS_##_equals(const STATUS_ *left, const STATUS_ *right) {       \
        return equalsT(left, right);                                                                     \
    }

// A further status needs its StatusTraits specialization above and a line here.
DDS_DOMAIN_STATUS_DEFINE(DDS_DomainParticipantProtocolStatus)
DDS_DOMAIN_STATUS_DEFINE(DDS_InvalidLocalAdvanceNoticeStatus)
