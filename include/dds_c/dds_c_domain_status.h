/* The statuses of a domain participant: what the participant's RTPS
 * message interpreter counted, and the notice that a local security
 * artifact is about to expire. Plain values that own nothing.
 *
 * Each has initialize, finalize and copy, which return
 * DDS_RETCODE_BAD_PARAMETER (logged, naming "self" or "source") for a NULL
 * argument and DDS_RETCODE_OK otherwise, and equals, under which two NULL
 * values are equal and a NULL value differs from any other. Times compare
 * field by field, so a special time equals only itself. */
#ifndef dds_c_domain_status_h
#define dds_c_domain_status_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_DomainParticipantProtocolStatus {
    DDS_UnsignedLongLong count;
    DDS_UnsignedLongLong count_change;
    DDS_Time_t last_timestamp;
} DDS_DomainParticipantProtocolStatus;

/* Counters 0, last_timestamp DDS_TIME_INVALID. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_initialize(DDS_DomainParticipantProtocolStatus *self);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_finalize(DDS_DomainParticipantProtocolStatus *self);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_copy(DDS_DomainParticipantProtocolStatus *self,
                                                                    const DDS_DomainParticipantProtocolStatus *source);
/* count, count_change, then last_timestamp. */
DDS_C_API DDS_Boolean DDS_DomainParticipantProtocolStatus_equals(const DDS_DomainParticipantProtocolStatus *left,
                                                                 const DDS_DomainParticipantProtocolStatus *right);

typedef struct DDS_InvalidLocalAdvanceNoticeStatus {
    DDS_Time_t expiration_time; /* when the artifact expires */
    DDS_Long notice_value;      /* as the core's notice carries them */
    DDS_LongLong notice_data;
} DDS_InvalidLocalAdvanceNoticeStatus;

/* All zero. */
DDS_C_API DDS_ReturnCode_t DDS_InvalidLocalAdvanceNoticeStatus_initialize(DDS_InvalidLocalAdvanceNoticeStatus *self);
DDS_C_API DDS_ReturnCode_t DDS_InvalidLocalAdvanceNoticeStatus_finalize(DDS_InvalidLocalAdvanceNoticeStatus *self);
DDS_C_API DDS_ReturnCode_t DDS_InvalidLocalAdvanceNoticeStatus_copy(DDS_InvalidLocalAdvanceNoticeStatus *self,
                                                                    const DDS_InvalidLocalAdvanceNoticeStatus *source);
/* expiration_time, then notice_value; notice_data takes no part. */
DDS_C_API DDS_Boolean DDS_InvalidLocalAdvanceNoticeStatus_equals(const DDS_InvalidLocalAdvanceNoticeStatus *left,
                                                                 const DDS_InvalidLocalAdvanceNoticeStatus *right);

DDS_C_END_DECLS

#endif /* dds_c_domain_status_h */
