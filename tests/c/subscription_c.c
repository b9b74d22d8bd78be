/* The subscriber and data reader QoS values and the subscriber listener
 * from C. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Checks the subscribing side's QoS structs first as plain values, then a listener on a live
   subscriber. The two QoS functions initialize, change, copy, compare, print and finalize local
   structs and need no participant. The listener function creates a participant and removes it
   again, together with the factory instance. All three report through the shared failure count,
   which main turns into the exit code. */
static void reader_qos(void) {
    DDS_DataReaderQos a, b;
    DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    char text[16384];
    DDS_UnsignedLong size = sizeof(text);

    CHECK(DDS_DataReaderQos_initialize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_DataReaderQos_initialize(&b) == DDS_RETCODE_OK);
    CHECK(DDS_DataReaderQos_equals(&a, &b));
    CHECK(a.history.depth == 1);
    CHECK(DDS_DATAREADER_QOS_DEFAULT.reader_resource_limits.max_samples_per_read == 1024);

    a.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    /* Duplicated because finalizing the QoS releases the name. */
    a.subscription_name.name = DDS_String_dup("reader");
    CHECK(DDS_PropertyQosPolicyHelper_add_property(&a.property, "dds.data_reader.is_isolated", "1",
                                                   DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK);
    CHECK(DDS_DataReaderQos_copy(&b, &a) == DDS_RETCODE_OK);
    CHECK(DDS_DataReaderQos_equals(&a, &b));
    /* Equal content at different addresses: each struct owns its name, so both can be finalized. */
    CHECK(b.subscription_name.name != a.subscription_name.name);

    CHECK(DDS_DataReaderQos_to_string(&a, text, &size) == DDS_RETCODE_OK);
    CHECK(strstr(text, "<kind>RELIABLE_RELIABILITY_QOS</kind>") != NULL);
    /* The size goes in as the buffer's capacity and comes back as the length of the text. Without
       this reset, the longer print below would be offered only the space the first one used. */
    size = sizeof(text);
    CHECK(DDS_DataReaderQos_to_string_w_params(&a, text, &size, DDS_DATAREADER_QOS_PRINT_ALL, &format) ==
          DDS_RETCODE_OK);
    /* This policy was left at its default, so it shows up because the print-all base asks for
       unchanged policies too. */
    CHECK(strstr(text, "<reader_resource_limits>") != NULL);
    CHECK(DDS_DataReaderQos_print(&a) == DDS_RETCODE_OK);
    CHECK(DDS_DataReaderQos_log(&a) == DDS_RETCODE_OK);

    CHECK(DDS_DataReaderQos_finalize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_DataReaderQos_finalize(&b) == DDS_RETCODE_OK);
    CHECK(a.subscription_name.name == NULL);
    /* A NULL argument has to be refused with a return code. */
    CHECK(DDS_DataReaderQos_initialize(NULL) == DDS_RETCODE_BAD_PARAMETER);
}

static void subscriber_qos(void) {
    DDS_SubscriberQos a, b;
    char text[4096];
    DDS_UnsignedLong size = sizeof(text);

    CHECK(DDS_SubscriberQos_initialize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_SubscriberQos_initialize(&b) == DDS_RETCODE_OK);
    CHECK(DDS_SubscriberQos_equals(&a, &DDS_SUBSCRIBER_QOS_DEFAULT));
    CHECK(a.presentation.drop_incomplete_coherent_set);

    /* Creates both slots before they are written through references. The names are duplicated
       because the sequence releases its strings when the QoS is finalized. */
    CHECK(DDS_StringSeq_ensure_length(&a.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&a.partition.name, 0) = DDS_String_dup("A");
    *DDS_StringSeq_get_reference(&a.partition.name, 1) = DDS_String_dup("B");
    CHECK(DDS_SubscriberQos_copy(&b, &a) == DDS_RETCODE_OK);
    CHECK(DDS_SubscriberQos_equals(&a, &b));
    CHECK(DDS_SubscriberQos_to_string(&b, text, &size) == DDS_RETCODE_OK);
    CHECK(strstr(text, "<partition>") != NULL);
    CHECK(DDS_SubscriberQos_log(&b) == DDS_RETCODE_OK);
    /* Compares addresses, not contents. */
    CHECK(DDS_SUBSCRIBER_QOS_PRINT_ALL == &DDS_SUBSCRIBER_QOS_DEFAULT);

    CHECK(DDS_SubscriberQos_finalize(&a) == DDS_RETCODE_OK);
    CHECK(DDS_SubscriberQos_finalize(&b) == DDS_RETCODE_OK);
}

/* Serves two purposes: it counts callback calls, and its address is the listener data that has to
   come back unchanged from the subscriber. */
static int data_on_readers_calls = 0;

static void on_data_on_readers(void *listener_data, DDS_Subscriber *subscriber) {
    (void)listener_data;
    (void)subscriber;
    ++data_on_readers_calls;
}

/* Sets, reads back, replaces and removes a listener. No reader is created, so no data arrives and
   the counting callback is expected to stay unused. */
static void subscriber_listener(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, 61, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    DDS_Subscriber *s;
    DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
    DDS_SubscriberListener back;
    CHECK(p != NULL);
    s = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0);
    CHECK(s != NULL);
    /* The mask asks for a status whose callback is still NULL, which must be refused. The same
       call succeeds below once the callback is filled in. */
    CHECK(DDS_Subscriber_set_listener(s, &listener, DDS_DATA_ON_READERS_STATUS) == DDS_RETCODE_BAD_PARAMETER);
    listener.on_data_on_readers = on_data_on_readers;
    listener.as_datareaderlistener.listener_data = &data_on_readers_calls;
    CHECK(DDS_Subscriber_set_listener(s, &listener, DDS_DATA_ON_READERS_STATUS) == DDS_RETCODE_OK);
    back = DDS_Subscriber_get_listener(s);
    CHECK(back.on_data_on_readers == on_data_on_readers);
    CHECK(back.as_datareaderlistener.listener_data == &data_on_readers_calls);
    /* The subscriber has no readers, so there is nobody to notify, and that still counts as
       success. */
    CHECK(DDS_Subscriber_notify_datareaders(s) == DDS_RETCODE_OK);
    /* A listener of no-ops covers every status. */
    listener.as_datareaderlistener.on_requested_deadline_missed =
        DDS_DataReaderListener_on_requested_deadline_missed_noop;
    listener.as_datareaderlistener.on_requested_incompatible_qos =
        DDS_DataReaderListener_on_requested_incompatible_qos_noop;
    listener.as_datareaderlistener.on_sample_rejected = DDS_DataReaderListener_on_sample_rejected_noop;
    listener.as_datareaderlistener.on_liveliness_changed = DDS_DataReaderListener_on_liveliness_changed_noop;
    listener.as_datareaderlistener.on_data_available = DDS_DataReaderListener_on_data_available_noop;
    listener.as_datareaderlistener.on_subscription_matched = DDS_DataReaderListener_on_subscription_matched_noop;
    listener.as_datareaderlistener.on_sample_lost = DDS_DataReaderListener_on_sample_lost_noop;
    listener.on_data_on_readers = DDS_SubscriberListener_on_data_on_readers_noop;
    /* The mask now names every status, so by the rule checked above each one needs a callback; the
       no-ops provide them. */
    CHECK(DDS_Subscriber_set_listener(s, &listener, DDS_STATUS_MASK_ALL) == DDS_RETCODE_OK);
    /* A NULL listener with an empty mask removes the current one, and the struct read back next
       has a NULL callback. */
    CHECK(DDS_Subscriber_set_listener(s, NULL, DDS_STATUS_MASK_NONE) == DDS_RETCODE_OK);
    CHECK(DDS_Subscriber_get_listener(s).on_data_on_readers == NULL);
    CHECK(data_on_readers_calls == 0);
    /* The subscriber has to go before its participant, and the participant before the factory
       instance. */
    CHECK(DDS_DomainParticipant_delete_contained_entities(p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
}

int main(void) {
    reader_qos();
    subscriber_qos();
    subscriber_listener();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
    }
    return failures == 0 ? 0 : 1;
}
