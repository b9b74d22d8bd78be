/* The participant's status values and the participant discovery
 * transforms, compiled as C and linked against the shared library. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Takes two status value types through initialize, copy, equals and finalize, then calls the
   participant discovery transforms without a discovery record. Each function works on its own
   stack values and shares none of them, so their order in main is free. In both status functions b
   gets its first contents from copy, which is why a is initialized first. main turns the failures
   count into the exit code. */
static void protocol_status(void) {
    DDS_DomainParticipantProtocolStatus a;
    DDS_DomainParticipantProtocolStatus b;

    CHECK(DDS_DomainParticipantProtocolStatus_initialize(&a) == DDS_RETCODE_OK);
    CHECK(a.count == 0 && a.count_change == 0);
    CHECK(a.last_timestamp.sec == DDS_TIME_INVALID.sec && a.last_timestamp.nanosec == DDS_TIME_INVALID.nanosec);
    a.count = 12;
    a.last_timestamp.sec = 40;
    CHECK(DDS_DomainParticipantProtocolStatus_copy(&b, &a) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantProtocolStatus_equals(&a, &b));
    /* count is 12 in both by now, so a count_change of 1 against 0 is the sole difference, and
       equality has to notice it. */
    b.count_change = 1;
    CHECK(!DDS_DomainParticipantProtocolStatus_equals(&a, &b));
    CHECK(DDS_DomainParticipantProtocolStatus_copy(&b, NULL) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipantProtocolStatus_finalize(&b) == DDS_RETCODE_OK);
}

static void advance_notice_status(void) {
    DDS_InvalidLocalAdvanceNoticeStatus a;
    DDS_InvalidLocalAdvanceNoticeStatus b;

    CHECK(DDS_InvalidLocalAdvanceNoticeStatus_initialize(&a) == DDS_RETCODE_OK);
    CHECK(a.expiration_time.sec == 0 && a.notice_value == 0 && a.notice_data == 0);
    a.notice_value = 3;
    CHECK(DDS_InvalidLocalAdvanceNoticeStatus_copy(&b, &a) == DDS_RETCODE_OK);
    /* a.notice_data is still 0 here, yet the next check expects the two to be equal: the
       comparison leaves this field out. */
    b.notice_data = 99;
    CHECK(DDS_InvalidLocalAdvanceNoticeStatus_equals(&a, &b));
    /* equals accepts NULL on either side: two NULLs are equal, one is not. initialize reports NULL
       as a bad parameter instead. */
    CHECK(DDS_InvalidLocalAdvanceNoticeStatus_equals(NULL, NULL));
    CHECK(!DDS_InvalidLocalAdvanceNoticeStatus_equals(&a, NULL));
    CHECK(DDS_InvalidLocalAdvanceNoticeStatus_initialize(NULL) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_InvalidLocalAdvanceNoticeStatus_finalize(&b) == DDS_RETCODE_OK);
}

/* Without a discovery record the transforms refuse; releasing a sample
 * that holds nothing lent leaves it as it was. */
static void participant_transforms(void) {
    DDS_ParticipantBuiltinTopicData sample;

    CHECK(DDS_ParticipantBuiltinTopicData_initialize(&sample));
    CHECK(!DDS_ParticipantBuiltinTopicDataTransform(&sample, NULL, NULL));
    CHECK(!DDS_ParticipantBuiltinTopicDataTransform_NoPool(&sample, NULL, NULL));
    CHECK(!DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(&sample, NULL));
    CHECK(!DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(&sample, NULL));
    CHECK(!DDS_ParticipantBuiltinTopicDataReverseTransform(&sample, NULL));
    DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(NULL);
    /* A marker value: if either release call below reset the sample, domain_id would no longer be
       4. */
    sample.domain_id = 4;
    DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(&sample, NULL);
    DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(&sample);
    CHECK(sample.domain_id == 4 && sample.participant_name.name == NULL);
    DDS_ParticipantBuiltinTopicData_finalize(&sample);
}

int main(void) {
    protocol_status();
    advance_notice_status();
    participant_transforms();
    return failures == 0 ? 0 : 1;
}
