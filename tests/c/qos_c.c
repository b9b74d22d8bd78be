/* The QoS policy headers compile as C, and their operations are exported:
 * a few policies are initialized, copied, compared, saved and finalized. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Exercises QoS policy structs as plain values, without creating a participant. Each function
   builds pairs of policies, changes one, copies it to the other and compares the two, and two of
   them also save a policy as XML into a local buffer and search the text. The functions share
   nothing but the failure count, so their order does not matter. */
static void durability(void) {
    DDS_DurabilityQosPolicy a, b;
    char buffer[2048];
    OVXXMLSaveContext context;

    DDS_DurabilityQosPolicy_initialize(&a);
    DDS_DurabilityQosPolicy_initialize(&b);
    CHECK(DDS_DurabilityQosPolicy_equals(&a, &b));
    a.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    /* The name is a library-allocated duplicate and not a literal, because finalizing the policy
       releases it. */
    a.storage_settings.file_name = DDS_String_dup("store.db");
    CHECK(!DDS_DurabilityQosPolicy_equals(&a, &b));
    CHECK(DDS_DurabilityQosPolicy_copy(&b, &a) == &b);
    CHECK(DDS_DurabilityQosPolicy_equals(&a, &b));
    /* The copy must own a string of its own. With a shared pointer, the two finalize calls below
       would free the same memory twice. */
    CHECK(b.storage_settings.file_name != a.storage_settings.file_name);

    OVXXMLSaveContext_initialize(&context, buffer, sizeof(buffer));
    DDS_DurabilityQosPolicy_save(&a, NULL, &context);
    CHECK(strstr(buffer, "<kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind>") != NULL);
    CHECK(strstr(buffer, "<file_name>store.db</file_name>") != NULL);
    OVXXMLSaveContext_finalize(&context);

    DDS_DurabilityQosPolicy_finalize(&a);
    DDS_DurabilityQosPolicy_finalize(&b);
    /* Looks at the policy after its finalize: the name must be reset to NULL so that no dangling
       pointer stays behind. */
    CHECK(a.storage_settings.file_name == NULL);
}

static void reliable_writer(void) {
    DDS_DataWriterProtocolQosPolicy a;
    DDS_RtpsReliableWriterProtocol_t copy;
    char buffer[8192];
    OVXXMLSaveContext context;

    /* This struct gets no initialize call, so zeroing gives defined values to the fields that are
       not set below. */
    memset(&a, 0, sizeof(a));
    a.rtps_reliable_writer.heartbeat_period = DDS_DURATION_INFINITE;
    a.rtps_reliable_writer.multicast_resend_threshold = 2;
    /* The target is uninitialized before this call, so the equality check that follows relies on
       the copy writing each field it compares. */
    CHECK(DDS_RtpsReliableWriterProtocol_copy(&copy, &a.rtps_reliable_writer) == &copy);
    CHECK(DDS_RtpsReliableWriterProtocol_equals(&copy, &a.rtps_reliable_writer));
    /* A difference in a single field, 3 against 2, has to be enough to make the two unequal. */
    copy.multicast_resend_threshold = 3;
    CHECK(!DDS_RtpsReliableWriterProtocol_equals(&copy, &a.rtps_reliable_writer));

    OVXXMLSaveContext_initialize(&context, buffer, sizeof(buffer));
    DDS_RtpsReliableWriterProtocol_save("rtps_reliable_writer", &copy, &a.rtps_reliable_writer, DDS_BOOLEAN_FALSE,
                                        DDS_BOOLEAN_FALSE, &context);
    /* The two structs passed to save hold 3 and 2 in this field; the text must show the 3 of the
       first one. */
    CHECK(strstr(buffer, "<multicast_resend_threshold>3</multicast_resend_threshold>") != NULL);
    OVXXMLSaveContext_finalize(&context);
}

static void thread_and_representation(void) {
    DDS_ThreadSettings_t t1, t2;
    DDS_DataRepresentationQosPolicy r1, r2;
    DDS_Long cpus[2] = {3, 1};

    DDS_ThreadSettings_t_initialize(&t1);
    DDS_ThreadSettings_t_initialize(&t2);
    /* Fills the sequence inside the settings, so the copy below has to carry over a
       variable-length member as well as plain fields. Each struct then finalizes its own list. */
    CHECK(DDS_LongSeq_from_array(&t1.cpu_list, cpus, 2));
    CHECK(DDS_ThreadSettings_t_copy(&t2, &t1) == &t2);
    CHECK(DDS_ThreadSettings_is_equal(&t1, &t2));
    DDS_ThreadSettings_t_finalize(&t1);
    DDS_ThreadSettings_t_finalize(&t2);

    DDS_DataRepresentationQosPolicy_initialize(&r1);
    DDS_DataRepresentationQosPolicy_initialize(&r2);
    CHECK(DDS_DataRepresentationQosPolicy_setOneElement(&r1, DDS_AUTO_DATA_REPRESENTATION));
    CHECK(DDS_DataRepresentationQosPolicy_contains(&r1, DDS_AUTO_DATA_REPRESENTATION));
    CHECK(DDS_DataRepresentationQosPolicy_copy(&r2, &r1) == &r2);
    CHECK(DDS_DataRepresentationQosPolicy_equals(&r1, &r2));
    /* AUTO is only a placeholder. Given 0x4 as the second argument, it has to come back as the
       concrete XCDR2 representation. */
    CHECK(DDS_DataRepresentationQosPolicy_resolve_data_representation_id(DDS_AUTO_DATA_REPRESENTATION, 0x4) ==
          DDS_XCDR2_DATA_REPRESENTATION);
    DDS_DataRepresentationQosPolicy_finalize(&r1);
    DDS_DataRepresentationQosPolicy_finalize(&r2);
}

static void data_and_names(void) {
    DDS_UserDataQosPolicy u1, u2;
    DDS_PartitionQosPolicy p1, p2;
    DDS_PublishModeQosPolicy m1, m2;
    DDS_Octet bytes[2] = {7, 8};

    DDS_UserDataQosPolicy_initialize(&u1);
    DDS_UserDataQosPolicy_initialize(&u2);
    CHECK(DDS_OctetSeq_from_array(&u1.value, bytes, 2));
    CHECK(DDS_UserDataQosPolicy_copy(&u2, &u1) == &u2);
    CHECK(DDS_UserDataQosPolicy_equals(&u1, &u2));
    DDS_UserDataQosPolicy_finalize(&u1);
    DDS_UserDataQosPolicy_finalize(&u2);

    DDS_PartitionQosPolicy_initialize(&p1);
    DDS_PartitionQosPolicy_initialize(&p2);
    CHECK(DDS_StringSeq_addElement(&p1.name, "A"));
    CHECK(DDS_PartitionQosPolicy_copy(&p2, &p1) == &p2);
    CHECK(DDS_PartitionQosPolicy_equals(&p1, &p2));
    DDS_PartitionQosPolicy_finalize(&p1);
    DDS_PartitionQosPolicy_finalize(&p2);

    DDS_PublishModeQosPolicy_initialize(&m1);
    DDS_PublishModeQosPolicy_initialize(&m2);
    /* Compares pointers, not characters: a freshly initialized policy refers to the library's
       default name object. The copy and both finalize calls below run with that pointer in place. */
    CHECK(m1.flow_controller_name == DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    m1.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    CHECK(DDS_PublishModeQosPolicy_copy(&m2, &m1) == &m2);
    CHECK(DDS_PublishModeQosPolicy_equals(&m1, &m2));
    DDS_PublishModeQosPolicy_finalize(&m1);
    DDS_PublishModeQosPolicy_finalize(&m2);
}

/* Runs all four groups even when an earlier one has failed, so that the printed number is the
   total for the run. */
int main(void) {
    durability();
    reliable_writer();
    thread_and_representation();
    data_and_names();
    if (failures != 0) {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    return 0;
}
