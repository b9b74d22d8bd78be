/* Compiled as C: a dynamic-data sample built, read, rendered as JSON, read
 * back from JSON and from its CDR buffer through the exported interface, and
 * its type registered with a participant through a type support. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Builds a two-member struct type and carries one sample of it through JSON and CDR, comparing the
   result with the original after each trip. The same type then backs a type support, which is
   registered with a participant, used for a topic and asked to create and copy a sample.
   Everything happens in one function, and teardown follows dependency: topic, registration,
   participant, support, factory, samples and finally the type. */
int main(void) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    DDS_StructMember *m;
    DDS_TypeCode *text;
    DDS_TypeCode *tc;
    DDS_DynamicData *dd;
    DDS_DynamicData *back;
    DDS_Long id = 0;
    char *label = NULL;
    char json[128];
    char cdr[64];
    DDS_UnsignedLong size = sizeof(json);
    /* Goes in as the buffer's capacity, 64, and comes back from to_cdr_buffer as the number of
       bytes written. */
    DDS_UnsignedLong length = sizeof(cdr);
    DDS_DynamicDataTypeSupport *support;
    DDS_DynamicData *made;
    DDS_DomainParticipantFactory *participants = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant;

    text = DDS_TypeCodeFactory_create_string_tc(factory, 16, &ex);
    CHECK(DDS_StructMemberSeq_ensure_length(&members, 2, 2));
    m = DDS_StructMemberSeq_get_reference(&members, 0);
    m->name = (char *)"id";
    m->type = &DDS_g_tc_long;
    m->is_key = DDS_BOOLEAN_TRUE;
    m = DDS_StructMemberSeq_get_reference(&members, 1);
    m->name = (char *)"label";
    m->type = text;
    tc = DDS_TypeCodeFactory_create_struct_tc(factory, "Sensor", &members, &ex);
    CHECK(tc != NULL);
    /* The struct type is complete at this point. The member list and the string type can both be
       released, although tc stays in use to the end. */
    DDS_StructMemberSeq_finalize(&members);
    DDS_TypeCodeFactory_delete_tc(factory, text, &ex);

    dd = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    back = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    CHECK(dd != NULL && back != NULL);
    CHECK(DDS_DynamicData_set_long(dd, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 7) == DDS_RETCODE_OK);
    /* With a NULL name the member is chosen by its ID. IDs count from 1 in member order, so id is
       1 and label is 2. */
    CHECK(DDS_DynamicData_set_string(dd, NULL, 2, "seven") == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_get_long(dd, &id, NULL, 1) == DDS_RETCODE_OK && id == 7);
    /* label goes in as NULL and comes back pointing to a string that the caller has to release
       with DDS_String_free. */
    CHECK(DDS_DynamicData_get_string(dd, &label, NULL, "label", 0) == DDS_RETCODE_OK);
    CHECK(label != NULL && strcmp(label, "seven") == 0);
    DDS_String_free(label);
    /* id is a long, and a short is not widened to fit: the call is refused and the value stays 7,
       as the JSON below shows. */
    CHECK(DDS_DynamicData_set_short(dd, "id", 0, 1) == DDS_RETCODE_ILLEGAL_OPERATION);

    CHECK(DDS_DynamicDataFormatter_to_json(dd, json, &size, 0) == DDS_RETCODE_OK);
    CHECK(strcmp(json, "{\n\"id\":7,\n\"label\":\"seven\"\n}\n") == 0);
    CHECK(DDS_DynamicDataFormatter_from_json(back, json) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_equal(back, dd));

    /* Empties back, so that the equality after the CDR read cannot be left over from the JSON
       read. */
    CHECK(DDS_DynamicData_clear_all_members(back) == DDS_RETCODE_OK);
    CHECK(!DDS_DynamicData_equal(back, dd));
    CHECK(DDS_DynamicData_to_cdr_buffer(dd, cdr, &length) == DDS_RETCODE_OK);
    /* Four bytes of encapsulation header, four for the long, four for the string's length and six
       for "seven" with its terminating zero, 18 in all. */
    CHECK(length == 4 + 4 + 4 + 6);
    CHECK(DDS_DynamicData_from_cdr_buffer(back, cdr, length) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_equal(back, dd));

    support = DDS_DynamicDataTypeSupport_new(tc, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    CHECK(support != NULL);
    CHECK(strcmp(DDS_DynamicDataTypeSupport_get_type_name(support), "Sensor") == 0);
    participant =
        DDS_DomainParticipantFactory_create_participant(participants, 86, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    CHECK(participant != NULL);
    /* Registration comes before create_topic, which refers to the type by this registered name. */
    CHECK(DDS_DynamicDataTypeSupport_register_type(support, participant, "Sensor") == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_create_topic(participant, "Sensors", "Sensor", &DDS_TOPIC_QOS_DEFAULT, NULL, 0) !=
          NULL);
    made = DDS_DynamicDataTypeSupport_create_data(support);
    CHECK(made != NULL);
    CHECK(DDS_DynamicDataTypeSupport_copy_data(support, made, dd) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicData_equal(made, dd));
    CHECK(DDS_DynamicDataTypeSupport_delete_data(support, made) == DDS_RETCODE_OK);
    /* Removes the topic first, since it uses the type that the next call unregisters. */
    CHECK(DDS_DomainParticipant_delete_contained_entities(participant) == DDS_RETCODE_OK);
    CHECK(DDS_DynamicDataTypeSupport_unregister_type(support, participant, "Sensor") == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(participants, participant) == DDS_RETCODE_OK);
    DDS_DynamicDataTypeSupport_delete(support);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);

    DDS_DynamicData_delete(back);
    DDS_DynamicData_delete(dd);
    DDS_TypeCodeFactory_delete_tc(factory, tc, &ex);
    return failures == 0 ? 0 : 1;
}
