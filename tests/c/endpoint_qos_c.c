/* The topic, publisher and data writer QoS values through the public
 * headers alone, compiled as C: initialized, changed, copied, compared,
 * rendered and finalized. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Takes three QoS types through the same cycle: two values are initialized, one is changed, copied
   to the other, compared, printed and finalized. Each function owns its pair a and b and shares
   nothing with the others, so main can call them in any order. Along the way a few defaults are
   pinned down, some by value and some by address. */
static void topic_qos(void) {
    DDS_TopicQos a, b;
    char text[1024];
    DDS_UnsignedLong size = sizeof(text);

    CHECK(DDS_TopicQos_initialize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_TopicQos_initialize(&b) == DDS_RETCODE_OK);
    CHECK(a.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS);
    a.history.depth = 5;
    /* Gives a nested sequence a length of two, so a differs from b in its topic data as well as in
       history depth, and copy has to carry both. */
    CHECK(DDS_OctetSeq_ensure_length(&a.topic_data.value, 2, 2));
    CHECK(!DDS_TopicQos_equals(&a, &b));
    CHECK(DDS_TopicQos_copy(&b, &a) == DDS_RETCODE_OK);
    CHECK(DDS_TopicQos_equals(&a, &b));
    CHECK(DDS_TopicQos_to_string(&a, text, &size) == DDS_RETCODE_OK);
    CHECK(strstr(text, "<depth>5</depth>") != NULL);
    /* Compares addresses, not contents: the print-all name stands for the default object itself. */
    CHECK(DDS_TOPIC_QOS_PRINT_ALL == &DDS_TOPIC_QOS_DEFAULT);
    CHECK(DDS_TopicQos_finalize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_TopicQos_finalize(&b) == DDS_RETCODE_OK);
}

static void publisher_qos(void) {
    DDS_PublisherQos a, b;
    char text[1024];
    DDS_UnsignedLong size = sizeof(text);

    CHECK(DDS_PublisherQos_initialize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_PublisherQos_initialize(&b) == DDS_RETCODE_OK);
    CHECK(a.exclusive_area_level == -1);
    a.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    /* Duplicated, not assigned as a literal, because the QoS owns its string: finalize is what
       releases it. */
    a.publisher_name.name = DDS_String_dup("publisher");
    CHECK(DDS_PublisherQos_copy(&b, &a) == DDS_RETCODE_OK);
    CHECK(DDS_PublisherQos_equals(&a, &b));
    CHECK(DDS_PublisherQos_to_string(&b, text, &size) == DDS_RETCODE_OK);
    CHECK(strstr(text, "TOPIC_PRESENTATION_QOS") != NULL);
    CHECK(strstr(text, "<name>publisher</name>") != NULL);
    CHECK(DDS_PublisherQos_log(&b) == DDS_RETCODE_OK);
    CHECK(DDS_PublisherQos_finalize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_PublisherQos_finalize(&b) == DDS_RETCODE_OK);
}

static void writer_qos(void) {
    DDS_DataWriterQos a, b;
    DDS_UnsignedLong size = 0;

    CHECK(DDS_DataWriterQos_initialize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriterQos_initialize(&b) == DDS_RETCODE_OK);
    /* A pointer comparison: a fresh QoS refers to the name constant itself, not to a copy of its
       text. */
    CHECK(a.publish_mode.flow_controller_name == DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    CHECK(a.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS);
    a.transfer_mode.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_FALSE;
    CHECK(DDS_DataWriterQos_equals_w_params(&a, &b, DDS_BOOLEAN_FALSE));
    /* Unlike the consistency-check setting above, this change must break equality under the same
       last argument. */
    a.ownership_strength.value = 3;
    CHECK(!DDS_DataWriterQos_equals_w_params(&a, &b, DDS_BOOLEAN_FALSE));
    CHECK(DDS_DataWriterQos_copy(&b, &a) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriterQos_equals(&a, &b));
    /* A NULL buffer makes this a measuring call: it succeeds and raises size from 0 to the space
       needed. */
    CHECK(DDS_DataWriterQos_to_string(&a, NULL, &size) == DDS_RETCODE_OK);
    CHECK(size > 1);
    CHECK(DDS_DATAWRITER_QOS_PRINT_ALL == &DDS_DATAWRITER_QOS_DEFAULT);
    CHECK(DDS_DATAWRITER_QOS_USE_TOPIC_QOS.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS);
    CHECK(DDS_DataWriterQos_finalize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriterQos_finalize(&b) == DDS_RETCODE_OK);
}

int main(void) {
    topic_qos();
    publisher_qos();
    writer_qos();
    return failures == 0 ? 0 : 1;
}
