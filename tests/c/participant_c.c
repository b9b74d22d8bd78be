/* Participants from C: two of one domain find each other, a QoS change holds
 * and an immutable one is refused, deletion and the factory's teardown. */
#include <string.h>
#include <time.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Creates two named participants in one domain, waits until the first has discovered the second,
   and reads the peer's data by its handle. The first then has its listener, protocol status and
   QoS checked. Discovery runs in the background, so main polls through small predicate functions
   instead of checking at once. Teardown is ordered: b goes first so that a can be seen losing it,
   then a, and then the factory can be finalized. */
static DDS_DomainParticipant *create(DDS_DomainParticipantFactory *factory, const char *name) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipant *p;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.participant_name.name = DDS_String_dup(name);
    p = DDS_DomainParticipantFactory_create_participant(factory, 42, &qos, NULL, DDS_STATUS_MASK_NONE);
    /* Releases the duplicated name too. The participant keeps its own, which the peer later reads
       as "c-beta". */
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

static DDS_Long discovered_count(DDS_DomainParticipant *p) {
    struct DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    /* Stays -1 if the query fails, which matches neither 0 nor 1, so a failed query does not
       satisfy either predicate below. */
    DDS_Long n = -1;
    if (DDS_DomainParticipant_get_discovered_participants(p, &handles) == DDS_RETCODE_OK) {
        n = DDS_InstanceHandleSeq_get_length(&handles);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return n;
}

static int discovered_one(void *p) { return discovered_count((DDS_DomainParticipant *)p) == 1; }
static int discovered_none(void *p) { return discovered_count((DDS_DomainParticipant *)p) == 0; }

/* Does nothing when called; the listener check needs its address to recognize the record it gets
   back. */
static void on_notice(void *data, DDS_DomainParticipant *participant,
                      const DDS_InvalidLocalAdvanceNoticeStatus *status) {
    (void)data;
    (void)participant;
    (void)status;
}

/* The listener record is filled part by part from C. */
static void set_and_read_listener(DDS_DomainParticipant *p) {
    DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
    DDS_DomainParticipantListener back;
    /* The listener points to this local variable, so the listener must be cleared before the
       function returns. */
    int data = 0;
    listener.listener_data = &data;
    listener.on_invalid_local_status_advance_notice = on_notice;
    CHECK(DDS_DomainParticipant_set_listener(p, &listener, DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS) == DDS_RETCODE_OK);
    back = DDS_DomainParticipant_get_listener(p);
    CHECK(back.listener_data == &data && back.on_invalid_local_status_advance_notice == on_notice);
    /* The mask names a status for which no callback was filled in above, and the call is refused. */
    CHECK(DDS_DomainParticipant_set_listener(p, &listener, DDS_DATA_ON_READERS_STATUS) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipant_set_listener(p, NULL, 0) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_get_listener(p).listener_data == NULL);
}

int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *a;
    DDS_DomainParticipant *b;
    DDS_DomainParticipantQos qos;
    DDS_ParticipantBuiltinTopicData data;
    DDS_InstanceHandle_t handle;

    CHECK(factory != NULL);
    if (factory == NULL) {
        return 1;
    }
    a = create(factory, "c-alpha");
    b = create(factory, "c-beta");
    CHECK(a != NULL && b != NULL);
    if (a == NULL || b == NULL) {
        return 1;
    }
    CHECK(wait_until(discovered_one, a, 10000));
    /* The handle comes from b itself but is used to query a: both know the participant by the same
       handle. */
    handle = DDS_DomainParticipant_get_instance_handle(b);
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    CHECK(DDS_DomainParticipant_get_discovered_participant_data(a, &data, &handle) == DDS_RETCODE_OK);
    CHECK(data.participant_name.name != NULL && strcmp(data.participant_name.name, "c-beta") == 0);
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    set_and_read_listener(a);
    {
        /* No RTPS message reaches a participant through an interpreter here. */
        DDS_DomainParticipantProtocolStatus protocol;
        /* Seeded with a nonzero value, so the count of 0 below proves that the call wrote the
           record. */
        protocol.count = 7;
        CHECK(DDS_DomainParticipant_get_participant_protocol_status(a, &protocol) == DDS_RETCODE_OK);
        CHECK(protocol.count == 0 && protocol.count_change == 0);
        CHECK(protocol.last_timestamp.sec == DDS_TIME_INVALID_SEC_VALUE);
        CHECK(DDS_DomainParticipant_get_participant_protocol_status_ex(a, NULL, DDS_BOOLEAN_FALSE) ==
              DDS_RETCODE_BAD_PARAMETER);
    }

    DDS_DomainParticipantQos_initialize(&qos);
    CHECK(DDS_DomainParticipant_get_qos(a, &qos) == DDS_RETCODE_OK);
    CHECK(qos.wire_protocol.participant_id >= 0);
    CHECK(DDS_DomainParticipant_set_property(a, "c.test.setting", "1", DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK);
    /* Starts from the participant's own QoS and raises a value that is fixed at creation, so
       set_qos has to refuse it. */
    qos.database.initial_records += 1;
    CHECK(DDS_DomainParticipant_set_qos(a, &qos) == DDS_RETCODE_IMMUTABLE_POLICY);
    DDS_DomainParticipantQos_finalize(&qos);

    /* With a and b still alive the factory must refuse and remain usable, since the calls below
       still go through it. */
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_PRECONDITION_NOT_MET);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, b) == DDS_RETCODE_OK);
    /* a learns of the deletion through discovery, not at once, so its count is polled until it
       drops to 0. */
    CHECK(wait_until(discovered_none, a, 10000));
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, a) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
