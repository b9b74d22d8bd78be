/* The QoS most applications set first, each shown in one process: the
 * profile of guide_qos.xml, the same settings in code (checked to give the
 * same QoS), and what the application sees when the policy applies.
 *
 *   guide_qos          every policy of the table below
 *   guide_qos write    writes a reading every 100 ms until killed
 *   guide_qos watch    tells how soon a killed writer's process is noticed */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <string.h>
#include <time.h>

#define GUIDE_PROFILE_FILES "file://sensor_types.xml,file://guide_qos.xml"
#include "sensor.h"

struct bench {
    DDS_DomainParticipant *participant;
    DDS_Topic *topic;
    DDS_Publisher *publisher;
    DDS_Subscriber *subscriber;
    DDS_DynamicData *sample;
};

static void pause_ms(long ms) {
    const struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* guide: qos-code */
/* Each profile of guide_qos.xml in code, on top of the Sensors profile. */
static const DDS_Duration_t ms_100 = {0, 100000000};

static void keep_last(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    (void)p;
    w->history.kind = r->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    w->history.depth = r->history.depth = 2;
}

static void keep_all(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    const DDS_Duration_t ms_200 = {0, 200000000};
    (void)p;
    w->reliability.max_blocking_time = ms_200;
    r->resource_limits.max_samples = r->resource_limits.initial_samples = 2;
}

static void late_joiner(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    (void)p;
    (void)r;
    w->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    w->history.depth = 1;
}

static void deadline(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    (void)p;
    w->deadline.period = r->deadline.period = ms_100;
}

static void lifespan(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    (void)p;
    (void)r;
    w->lifespan.duration = ms_100;
}

static void time_filter(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    const DDS_Duration_t one_second = {1, 0};
    (void)p;
    (void)w;
    r->time_based_filter.minimum_separation = one_second;
}

static void exclusive(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    (void)p;
    w->ownership.kind = r->ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    w->ownership_strength.value = 10;
}

static void lease(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
    const DDS_Duration_t lease_duration = {1, 0};
    const DDS_Duration_t assert_period = {0, 250000000};
    (void)w;
    (void)r;
    p->discovery_config.participant_liveliness_lease_duration = lease_duration;
    p->discovery_config.participant_liveliness_assert_period = assert_period;
}
/* guide: end */

static DDS_DataWriter *new_writer(struct bench *b, const DDS_DataWriterQos *qos) {
    return DDS_Publisher_create_datawriter(b->publisher, b->topic, qos, NULL, DDS_STATUS_MASK_NONE);
}

static DDS_DataReader *new_reader(struct bench *b, const DDS_DataReaderQos *qos) {
    return DDS_Subscriber_create_datareader(b->subscriber, DDS_Topic_as_topicdescription(b->topic), qos, NULL,
                                            DDS_STATUS_MASK_NONE);
}

/* guide: qos-shows */
/* What the application sees. Each writes readings of sensor 1 (and 2),
 * takes them and checks what arrived; 1 when it is as the policy says. */
static int shows_keep_last(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r) {
    /* Four writes, a history of two: the reader has the newest two. */
    int i;
    for (i = 1; i <= 4; ++i) {
        guide_write_reading(w, b->sample, 1, i);
    }
    return guide_take_readings(r, NULL, "guide_qos: KeepLast: the reader has") == 2;
}

static int shows_keep_all(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r) {
    /* The reader's cache is full after two: the third write waits
     * max_blocking_time for room, then fails. */
    DDS_ReturnCode_t third;
    guide_write_reading(w, b->sample, 1, 1);
    guide_write_reading(w, b->sample, 1, 2);
    third = DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(w), b->sample, &DDS_HANDLE_NIL);
    printf("guide_qos: KeepAll: the third write: %s\n", third == DDS_RETCODE_TIMEOUT ? "TIMEOUT" : "accepted");
    return third == DDS_RETCODE_TIMEOUT && guide_take_readings(r, NULL, "guide_qos: KeepAll: the reader has") == 2;
}

static int shows_late_joiner(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r) {
    /* r was created after these writes: it still gets the last of each. */
    (void)b;
    (void)w;
    return guide_take_readings(r, NULL, "guide_qos: LateJoiner: the late reader has") == 2;
}

static int shows_deadline(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r) {
    /* One write, then silence for 350 ms: both sides count missed
     * deadlines of the instance. */
    DDS_OfferedDeadlineMissedStatus offered;
    DDS_RequestedDeadlineMissedStatus requested;
    guide_write_reading(w, b->sample, 1, 1);
    pause_ms(350);
    if (DDS_DataWriter_get_offered_deadline_missed_status(w, &offered) != DDS_RETCODE_OK ||
        DDS_DataReader_get_requested_deadline_missed_status(r, &requested) != DDS_RETCODE_OK) {
        return 0;
    }
    printf("guide_qos: Deadline: missed by the writer: %s, by the reader: %s\n", offered.total_count > 0 ? "yes" : "no",
           requested.total_count > 0 ? "yes" : "no");
    return offered.total_count > 0 && requested.total_count > 0;
}

static int shows_lifespan(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r) {
    /* Not taken within 100 ms: gone. */
    guide_write_reading(w, b->sample, 1, 1);
    pause_ms(300);
    return guide_take_readings(r, NULL, "guide_qos: Lifespan: after 300 ms the reader has") == 0;
}

static int shows_time_filter(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r) {
    /* Three writes within a second: the reader keeps the first. */
    guide_write_reading(w, b->sample, 1, 1);
    guide_write_reading(w, b->sample, 1, 2);
    guide_write_reading(w, b->sample, 1, 3);
    return guide_take_readings(r, NULL, "guide_qos: TimeFilter: the reader has") == 1;
}

static int shows_exclusive(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r) {
    /* A second writer of strength 20: once it writes the instance, the
     * weaker writer's samples of it are dropped. */
    DDS_DataWriterQos qos;
    DDS_DataWriter *strong;
    int ok;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriter_get_qos(w, &qos);
    qos.ownership_strength.value = 20;
    strong = new_writer(b, &qos);
    DDS_DataWriterQos_finalize(&qos);
    ok = strong != NULL && guide_write_reading(w, b->sample, 1, 1) && guide_write_reading(strong, b->sample, 1, 2) &&
         guide_write_reading(w, b->sample, 1, 3) &&
         guide_take_readings(r, NULL, "guide_qos: Exclusive: the reader has") == 2;
    return ok;
}
/* guide: end */

/* guide: qos-table */
struct qos_case {
    const char *profile; /* of the QosGuide library */
    void (*in_code)(DDS_DomainParticipantQos *p, DDS_DataWriterQos *w, DDS_DataReaderQos *r);
    int (*shows)(struct bench *b, DDS_DataWriter *w, DDS_DataReader *r); /* NULL: shown by watch */
    int write_first;                                                     /* samples written before the reader exists */
};

static const struct qos_case cases[] = {
    {"KeepLast", keep_last, shows_keep_last, 0},       {"KeepAll", keep_all, shows_keep_all, 0},
    {"LateJoiner", late_joiner, shows_late_joiner, 1}, {"Deadline", deadline, shows_deadline, 0},
    {"Lifespan", lifespan, shows_lifespan, 0},         {"TimeFilter", time_filter, shows_time_filter, 0},
    {"Exclusive", exclusive, shows_exclusive, 0},      {"Lease", lease, NULL, 0},
};
/* guide: end */

/* The QoS of the guide's Sensors profile with c's settings made in code,
 * or those of c's profile in guide_qos.xml. */
static int qos_of(const struct qos_case *c, int from_xml, DDS_DomainParticipantQos *p, DDS_DataWriterQos *w,
                  DDS_DataReaderQos *r) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const char *library = from_xml ? "QosGuide" : GUIDE_LIBRARY;
    const char *profile = from_xml ? c->profile : GUIDE_PROFILE;
    if (DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory, p, library, profile) != DDS_RETCODE_OK ||
        DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(factory, w, library, profile) != DDS_RETCODE_OK ||
        DDS_DomainParticipantFactory_get_datareader_qos_from_profile(factory, r, library, profile) != DDS_RETCODE_OK) {
        return 0;
    }
    if (!from_xml) {
        c->in_code(p, w, r);
    }
    return 1;
}

/* Checks that the profile and the code agree, then shows the policy. */
static int run_case(struct bench *b, const struct qos_case *c) {
    DDS_DomainParticipantQos p[2];
    DDS_DataWriterQos w[2];
    DDS_DataReaderQos r[2];
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *reader = NULL;
    int i, ok = 1;
    for (i = 0; i < 2; ++i) {
        DDS_DomainParticipantQos_initialize(&p[i]);
        DDS_DataWriterQos_initialize(&w[i]);
        DDS_DataReaderQos_initialize(&r[i]);
        ok = ok && qos_of(c, i, &p[i], &w[i], &r[i]);
    }
    ok = ok && DDS_DomainParticipantQos_equals(&p[0], &p[1]) && DDS_DataWriterQos_equals(&w[0], &w[1]) &&
         DDS_DataReaderQos_equals(&r[0], &r[1]);
    printf("guide_qos: %s: the profile and the code %s\n", c->profile, ok ? "agree" : "differ");
    if (ok && c->shows != NULL) {
        writer = new_writer(b, &w[0]);
        if (writer != NULL && c->write_first) {
            ok = guide_write_reading(writer, b->sample, 1, 1) && guide_write_reading(writer, b->sample, 1, 2) &&
                 guide_write_reading(writer, b->sample, 2, 3);
        }
        reader = new_reader(b, &r[0]);
        ok = ok && writer != NULL && reader != NULL && c->shows(b, writer, reader);
        DDS_Subscriber_delete_datareader(b->subscriber, reader);
        DDS_Publisher_delete_contained_entities(b->publisher);
    }
    for (i = 0; i < 2; ++i) {
        DDS_DomainParticipantQos_finalize(&p[i]);
        DDS_DataWriterQos_finalize(&w[i]);
        DDS_DataReaderQos_finalize(&r[i]);
    }
    return ok;
}

/* guide: qos-watch */
/* Waits for a writer's readings, then for its loss: with the Lease
 * profile on both sides, a killed writer's process is noticed about a
 * second after its last announcement. Prints how long after the last
 * reading that was. */
static int watch(struct bench *b) {
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader_with_profile(b->subscriber, DDS_Topic_as_topicdescription(b->topic),
                                                      GUIDE_LIBRARY, GUIDE_PROFILE, NULL, DDS_STATUS_MASK_NONE);
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_LivelinessChangedStatus liveliness;
    const DDS_Duration_t timeout = {20, 0};
    struct timespec last = {0, 0}, now;
    DDS_StatusCondition *condition;
    int seen = 0;

    DDS_LivelinessChangedStatus_initialize(&liveliness);
    if (reader == NULL || waitset == NULL) {
        return 0;
    }
    condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
    DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition);
    printf("guide_qos: watching\n");
    fflush(stdout);
    while (DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
        if (guide_take_readings(reader, NULL, "guide_qos: watch: readings") > 0) {
            clock_gettime(CLOCK_MONOTONIC, &last);
            seen = 1;
        }
        DDS_DataReader_get_liveliness_changed_status(reader, &liveliness);
        if (seen && liveliness.alive_count == 0) {
            break; /* the writer is gone */
        }
        fflush(stdout);
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (seen && liveliness.alive_count == 0) {
        printf("guide_qos: watch: writer lost %.1f s after its last reading\n",
               (double)(now.tv_sec - last.tv_sec) + (double)(now.tv_nsec - last.tv_nsec) / 1e9);
    }
    DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition);
    DDS_WaitSet_delete(waitset);
    DDS_ConditionSeq_finalize(&active);
    return seen && liveliness.alive_count == 0;
}
/* guide: end */

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "table";
    struct bench b = {NULL, NULL, NULL, NULL, NULL};
    DDS_DynamicDataTypeSupport *support = NULL;
    DDS_DataWriter *writer = NULL;
    int ok = 1, i;
    size_t c;

    /* The processes of watch and write take the Lease profile. */
    b.participant = strcmp(mode, "table") == 0
                        ? guide_open("guide_qos", &support, &b.topic)
                        : guide_open_with_profile("guide_qos", "QosGuide", "Lease", &support, &b.topic);
    if (b.topic != NULL) {
        b.publisher = DDS_DomainParticipant_create_publisher(b.participant, &DDS_PUBLISHER_QOS_DEFAULT, NULL,
                                                             DDS_STATUS_MASK_NONE);
        b.subscriber = DDS_DomainParticipant_create_subscriber(b.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL,
                                                               DDS_STATUS_MASK_NONE);
        b.sample = DDS_DynamicDataTypeSupport_create_data(support);
    }
    ok = b.publisher != NULL && b.subscriber != NULL && b.sample != NULL;
    if (ok && strcmp(mode, "write") == 0) {
        writer = DDS_Publisher_create_datawriter_with_profile(b.publisher, b.topic, GUIDE_LIBRARY, GUIDE_PROFILE, NULL,
                                                              DDS_STATUS_MASK_NONE);
        printf("guide_qos: writing\n");
        fflush(stdout);
        for (i = 0; writer != NULL && i < 200; ++i) {
            guide_write_reading(writer, b.sample, 1, i);
            pause_ms(100);
        }
    } else if (ok && strcmp(mode, "watch") == 0) {
        ok = watch(&b);
    } else {
        for (c = 0; ok && c < sizeof cases / sizeof cases[0]; ++c) {
            ok = run_case(&b, &cases[c]);
        }
    }
    if (b.sample != NULL) {
        DDS_DynamicDataTypeSupport_delete_data(support, b.sample);
    }
    guide_close(b.participant, support);
    return ok ? 0 : 1;
}
