// The participant's status values and their method family, on the shared
// status-value template: a status differs only in its initial value and in
// the fields that equality compares.
#include "dds_c/dds_c_domain_status.h"

#include "src/infrastructure/value/StatusValue.h"

namespace {

bool sameTime(const DDS_Time_t &left, const DDS_Time_t &right) {
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

}  // namespace

template <>
struct DDS_StatusValueTraits<DDS_DomainParticipantProtocolStatus> {
    static void initialize(DDS_DomainParticipantProtocolStatus &s) {
        s = {0, 0, {DDS_TIME_INVALID_SEC_VALUE, DDS_TIME_INVALID_NSEC_VALUE}};
    }
    static bool same(const DDS_DomainParticipantProtocolStatus &l, const DDS_DomainParticipantProtocolStatus &r) {
        return l.count == r.count && l.count_change == r.count_change && sameTime(l.last_timestamp, r.last_timestamp);
    }
};

template <>
struct DDS_StatusValueTraits<DDS_InvalidLocalAdvanceNoticeStatus> {
    static void initialize(DDS_InvalidLocalAdvanceNoticeStatus &s) { s = {{0, 0}, 0, 0}; }
    // notice_data is the core's and takes no part.
    static bool same(const DDS_InvalidLocalAdvanceNoticeStatus &l, const DDS_InvalidLocalAdvanceNoticeStatus &r) {
        return sameTime(l.expiration_time, r.expiration_time) && l.notice_value == r.notice_value;
    }
};

DDS_STATUS_VALUE_DEFINE(DDS_DomainParticipantProtocolStatus, DDS_SUBMODULE_MASK_DOMAIN)
DDS_STATUS_VALUE_DEFINE(DDS_InvalidLocalAdvanceNoticeStatus, DDS_SUBMODULE_MASK_DOMAIN)
