/* A whole application from XML: guide_app.xml describes the type, the QoS,
 * the topic, the participant, its writer and its reader; one call creates
 * them. The program writes two statuses as dynamic data, one set member by
 * member and one from JSON, takes them back from the reader and prints each
 * as one line of JSON. Run it from the directory that holds the XML files. */
#include <stdio.h>

#include "dds_c/dds_c.h"
#include "profile_file.h"

#define APP_STATUS_COUNT 2

/* guide: app-fill */
/* Sets the members one by one: a nested struct by a dotted name, an enum
 * by its value, a sequence from an array. The optional note stays unset. */
static int fill_by_member(DDS_DynamicData *status) {
    const DDS_Double recent[3] = {20.5, 20.75, 21.0};
    return DDS_DynamicData_set_long(status, "sensor_id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 1) == DDS_RETCODE_OK &&
           DDS_DynamicData_set_long(status, "health", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 0) == DDS_RETCODE_OK &&
           DDS_DynamicData_set_double(status, "position.x", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 1.5) ==
               DDS_RETCODE_OK &&
           DDS_DynamicData_set_double(status, "position.y", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, -2.0) ==
               DDS_RETCODE_OK &&
           DDS_DynamicData_set_double_array(status, "recent", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 3, recent) ==
               DDS_RETCODE_OK;
}

/* The same from JSON: enums by enumerator name, members left out keep
 * their values (here the initial ones). */
static int fill_from_json(DDS_DynamicData *status) {
    return DDS_DynamicDataFormatter_from_json(status,
                                              "{\"sensor_id\": 2, \"health\": \"DEGRADED\", "
                                              "\"position\": {\"x\": 4.0, \"y\": 0.5}, "
                                              "\"recent\": [19.0], \"note\": \"recalibrate\"}") == DDS_RETCODE_OK;
}
/* guide: end */

/* guide: app-print */
/* Prints a sample as JSON on one line: DDS_DynamicData_to_string with
 * pretty_print off (the formatter's to_json puts a member per line). The
 * first call asks for the size. */
static void print_status(const DDS_DynamicData *status) {
    DDS_PrintFormatProperty format = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    DDS_UnsignedLong size = 0;
    char *json;
    format.kind = DDS_JSON_PRINT_FORMAT;
    format.pretty_print = DDS_BOOLEAN_FALSE;
    if (DDS_DynamicData_to_string(status, NULL, &size, &format) != DDS_RETCODE_OK ||
        (json = DDS_String_alloc(size)) == NULL) {
        return;
    }
    if (DDS_DynamicData_to_string(status, json, &size, &format) == DDS_RETCODE_OK) {
        printf("guide_app: %s\n", json);
    }
    DDS_String_free(json);
}
/* guide: end */

/* Waits (20 s at most) until the reader holds data, then takes and prints
 * it; the number of statuses printed. */
static int take_statuses(DDS_DataReader *untyped) {
    DDS_DynamicDataReader *reader = DDS_DynamicDataReader_narrow(untyped);
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(untyped));
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_DynamicDataSeq statuses = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {20, 0};
    int taken = 0;
    DDS_Long i;
    if (waitset == NULL) {
        return 0;
    }
    DDS_StatusCondition_set_enabled_statuses(condition, DDS_DATA_AVAILABLE_STATUS);
    DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)condition);
    while (taken < APP_STATUS_COUNT && DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
        if (DDS_DynamicDataReader_take(reader, &statuses, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            continue;
        }
        for (i = 0; i < DDS_DynamicDataSeq_get_length(&statuses); ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                print_status(DDS_DynamicDataSeq_get_reference(&statuses, i));
                ++taken;
            }
        }
        DDS_DynamicDataReader_return_loan(reader, &statuses, &infos);
    }
    DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)condition);
    DDS_ConditionSeq_finalize(&active);
    DDS_WaitSet_delete(waitset);
    return taken;
}

/* The writer's history as the profiles made it. */
static void print_writer_history(DDS_DataWriter *writer) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    if (DDS_DataWriter_get_qos(writer, &qos) == DDS_RETCODE_OK) {
        printf("guide_app: writer %s, %s, keeps the last %d samples\n",
               qos.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS ? "reliable" : "best effort",
               qos.durability.kind == DDS_TRANSIENT_LOCAL_DURABILITY_QOS ? "transient local" : "volatile",
               (int)qos.history.depth);
    }
    DDS_DataWriterQos_finalize(&qos);
}

int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *reader = NULL;
    DDS_DynamicDataWriter *status_writer = NULL;
    DDS_DynamicData *status = NULL;
    int ok = 0;

    /* guide: app-create */
    /* One call creates the participant of "GuideApps::StatusApp" with its
     * registered type, topic, publisher, subscriber, writer and reader;
     * the entities are then found by their names in the file. */
    if (guide_add_profile_file(factory, "file://guide_app.xml")) {
        participant = DDS_DomainParticipantFactory_create_participant_from_config(factory, "GuideApps::StatusApp");
    }
    if (participant != NULL) {
        writer = DDS_DomainParticipant_lookup_datawriter_by_name(participant, "Publisher::StatusWriter");
        reader = DDS_DomainParticipant_lookup_datareader_by_name(participant, "Subscriber::StatusReader");
    }
    /* guide: end */
    if (writer == NULL || reader == NULL) {
        fprintf(stderr, "guide_app: could not create the application from guide_app.xml\n");
    } else {
        print_writer_history(writer);
        /* guide: app-write */
        /* Types the file defines are registered through dynamic data: the
         * writer and the reader are the dynamic-data ones. */
        status_writer = DDS_DynamicDataWriter_narrow(writer);
        status = DDS_DynamicDataWriter_create_data_w_property(status_writer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ok = status != NULL && fill_by_member(status) &&
             DDS_DynamicDataWriter_write(status_writer, status, &DDS_HANDLE_NIL) == DDS_RETCODE_OK &&
             fill_from_json(status) &&
             DDS_DynamicDataWriter_write(status_writer, status, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
        /* guide: end */
        if (status != NULL) {
            DDS_DynamicDataWriter_delete_data(status_writer, status);
        }
        ok = ok && take_statuses(reader) == APP_STATUS_COUNT;
        printf("guide_app: %s\n", ok ? "both statuses written and read back" : "the statuses did not come back");
    }
    if (participant != NULL) {
        DDS_DomainParticipant_delete_contained_entities(participant);
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return ok ? 0 : 1;
}
