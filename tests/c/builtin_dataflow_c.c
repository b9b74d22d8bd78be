/* The four builtin types flow from a typed writer in one participant to a
 * typed reader in another participant of the same domain. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Sends samples of the string, keyed string, octets and keyed octets types from one participant to
   another and checks what the reader returns. One Flow passes through four functions; each calls
   open_flow for a topic of its own, narrows the two endpoints to its type, writes, and then reads
   or takes. The reads follow the writes without a wait, so the checks rely on samples having
   arrived when write returns. Topics and endpoints pile up in the two participants until main
   deletes them together at the end. */
#define DOMAIN 91

/* The register functions of the four types share this signature, which is what lets open_flow
   serve them all. */
typedef DDS_ReturnCode_t (*RegisterType)(DDS_DomainParticipant *participant, const char *type_name);

/* Takes an address, so a handle returned by a call has to be stored in a variable first. */
static int is_nil(const DDS_InstanceHandle_t *handle) { return DDS_InstanceHandle_equals(handle, &DDS_HANDLE_NIL); }

/* The participants are set once by main, while open_flow replaces writer and reader for each
   topic. The replaced endpoints are not deleted at that point; they live on in their participants. */
typedef struct Flow {
    DDS_DomainParticipant *pub_side;
    DDS_DomainParticipant *sub_side;
    DDS_DataWriter *writer;
    DDS_DataReader *reader;
} Flow;

/* A writer and a reader of topic_name, keeping the last 16 samples of each
 * instance, the type registered on both sides under its builtin name. */
static int open_flow(Flow *flow, const char *topic_name, const char *type_name, RegisterType register_type) {
    DDS_DataWriterQos wqos;
    DDS_DataReaderQos rqos;
    DDS_Topic *pub_topic, *sub_topic;
    DDS_Publisher *publisher;
    DDS_Subscriber *subscriber;

    /* Registration is per participant, and a topic can be created only with a type name its
       participant knows. */
    CHECK(register_type(flow->pub_side, type_name) == DDS_RETCODE_OK);
    CHECK(register_type(flow->sub_side, type_name) == DDS_RETCODE_OK);
    pub_topic =
        DDS_DomainParticipant_create_topic(flow->pub_side, topic_name, type_name, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    sub_topic =
        DDS_DomainParticipant_create_topic(flow->sub_side, topic_name, type_name, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    publisher = DDS_DomainParticipant_create_publisher(flow->pub_side, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0);
    subscriber = DDS_DomainParticipant_create_subscriber(flow->sub_side, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0);
    CHECK(pub_topic != NULL && sub_topic != NULL && publisher != NULL && subscriber != NULL);
    if (pub_topic == NULL || sub_topic == NULL || publisher == NULL || subscriber == NULL) {
        return 0;
    }
    /* Initialize, fill from the defaults, change, create, finalize: the getters need an
       initialized struct to write into. */
    DDS_DataWriterQos_initialize(&wqos);
    DDS_DataReaderQos_initialize(&rqos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &wqos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &rqos);
    wqos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    /* More than a flow writes to one instance, so nothing is pushed out before the reader looks.
       With the default depth of one, just the last string of string_flow would be left. */
    wqos.history.depth = 16;
    rqos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    rqos.history.depth = 16;
    /* Readers default to best effort and writers to reliable, so this is the one side that needs
       changing. */
    rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    /* The reader is made before the writer, so no sample can be written while there is nobody to
       receive it. */
    flow->reader =
        DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(sub_topic), &rqos, NULL, 0);
    flow->writer = DDS_Publisher_create_datawriter(publisher, pub_topic, &wqos, NULL, 0);
    /* Released before the result is examined, so a failed create does not skip it. */
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos_finalize(&rqos);
    CHECK(flow->writer != NULL && flow->reader != NULL);
    /* Nonzero when both endpoints exist. On 0 the caller returns at once and leaves whatever was
       created to main. */
    return flow->writer != NULL && flow->reader != NULL;
}

/* Goes through the string type in stages that build on each other: the loaned read leaves its
   three samples in the reader, the copying take removes them, and the next-sample calls start from
   an empty reader. */
static void string_flow(Flow *flow) {
    DDS_StringDataWriter *writer;
    DDS_StringDataReader *reader;
    DDS_StringSeq loaned = DDS_SEQUENCE_INITIALIZER, owned = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq loaned_infos = DDS_SEQUENCE_INITIALIZER, owned_infos = DDS_SEQUENCE_INITIALIZER;
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    /* The nanosecond part is half a second. Both parts are compared at the reader, which shows
       that the writer's time travels with the sample. */
    const DDS_Time_t stamp = {1700000000, 500000000};
    DDS_SampleInfo info;
    char *buffer;

    if (!open_flow(flow, "Greetings", DDS_StringTypeSupport_get_type_name(), DDS_StringTypeSupport_register_type)) {
        return;
    }
    writer = DDS_StringDataWriter_narrow(flow->writer);
    reader = DDS_StringDataReader_narrow(flow->reader);
    /* Narrowing returns the same pointer under another type, so there is no second object to
       release. */
    CHECK(writer == flow->writer && reader == flow->reader);
    /* An endpoint of another type narrows to null, which makes the result a usable type check. */
    CHECK(DDS_OctetsDataWriter_narrow(flow->writer) == NULL);
    CHECK(DDS_KeyedStringDataReader_narrow(flow->reader) == NULL);
    CHECK(DDS_StringDataWriter_as_datawriter(writer) == flow->writer);
    CHECK(DDS_StringDataReader_as_datareader(reader) == flow->reader);

    /* The string sample is the char * itself, from the writer or not. */
    buffer = DDS_StringDataWriter_create_data(writer);
    CHECK(buffer != NULL && buffer[0] == '\0');
    CHECK(DDS_StringDataWriter_write(writer, "hello", &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_StringDataWriter_write_w_timestamp(writer, "stamped", &DDS_HANDLE_NIL, &stamp) == DDS_RETCODE_OK);
    CHECK(DDS_StringDataWriter_write_w_params(writer, "with params", &params) == DDS_RETCODE_OK);
    /* A null string must be refused, and the length of 3 found below confirms that it left no
       sample behind. */
    CHECK(DDS_StringDataWriter_write(writer, NULL, &DDS_HANDLE_NIL) != DDS_RETCODE_OK);
    CHECK(DDS_StringDataWriter_delete_data(writer, buffer));
    /* Deleting null counts as success here; the keyed string writer answers the same call with
       false. */
    CHECK(DDS_StringDataWriter_delete_data(writer, NULL));

    /* A read into new sequences lends the reader's samples. */
    CHECK(DDS_StringDataReader_read(reader, &loaned, &loaned_infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                    DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_StringSeq_get_length(&loaned) == 3 && !DDS_StringSeq_has_ownership(&loaned));
    if (DDS_StringSeq_get_length(&loaned) == 3) {
        CHECK(strcmp(DDS_StringSeq_get(&loaned, 0), "hello") == 0);
        CHECK(strcmp(DDS_StringSeq_get(&loaned, 1), "stamped") == 0);
        CHECK(strcmp(DDS_StringSeq_get(&loaned, 2), "with params") == 0);
        /* Index 1 is "stamped", the sample that was written with the explicit time. */
        CHECK(DDS_SampleInfoSeq_get_reference(&loaned_infos, 1)->source_timestamp.sec == stamp.sec);
        CHECK(DDS_SampleInfoSeq_get_reference(&loaned_infos, 1)->source_timestamp.nanosec == stamp.nanosec);
    }
    CHECK(DDS_StringDataReader_return_loan(reader, &loaned, &loaned_infos) == DDS_RETCODE_OK);
    /* Returning the loan leaves the sequences empty and owning again, so they could be used for
       another read. */
    CHECK(DDS_StringSeq_get_length(&loaned) == 0 && DDS_StringSeq_get_maximum(&loaned) == 0);
    CHECK(DDS_StringSeq_has_ownership(&loaned) && DDS_SampleInfoSeq_has_ownership(&loaned_infos));

    /* A take into sequences with room copies; then nothing is left. */
    CHECK(DDS_StringSeq_set_maximum(&owned, 4) && DDS_SampleInfoSeq_set_maximum(&owned_infos, 4));
    CHECK(DDS_StringDataReader_take(reader, &owned, &owned_infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                    DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_StringSeq_get_length(&owned) == 3 && DDS_SampleInfoSeq_get_length(&owned_infos) == 3);
    if (DDS_StringSeq_get_length(&owned) == 3) {
        CHECK(strcmp(DDS_StringSeq_get(&owned, 2), "with params") == 0);
    }
    /* With copies there is nothing to give back: the call succeeds and the three strings stay in
       the sequence. */
    CHECK(DDS_StringDataReader_return_loan(reader, &owned, &owned_infos) == DDS_RETCODE_OK);
    CHECK(DDS_StringSeq_get_length(&owned) == 3);
    CHECK(DDS_StringDataReader_take(reader, &owned, &owned_infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                    DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_NO_DATA);
    /* A take that finds nothing still sets the length to 0, so the strings of the earlier take do
       not pass for new ones. */
    CHECK(DDS_StringSeq_get_length(&owned) == 0);
    /* The reader is empty at this point, so the result also shows that the missing sequence is
       reported ahead of the lack of data. */
    CHECK(DDS_StringDataReader_read(reader, NULL, &owned_infos, 1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                    DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_BAD_PARAMETER);

    /* Next sample: copied into a buffer of the caller's, which stays its. */
    CHECK(DDS_StringDataWriter_write(writer, "first", &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_StringDataWriter_write(writer, "second", &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    /* Handed over by value, so the reader cannot exchange it for a larger one: it needs room
       beforehand for "second", seven characters with the terminator. */
    buffer = DDS_StringDataWriter_create_data(writer);
    CHECK(DDS_StringDataReader_read_next_sample(reader, buffer, &info) == DDS_RETCODE_OK);
    CHECK(buffer != NULL && strcmp(buffer, "first") == 0 && info.valid_data);
    /* The next-sample calls consider samples not read before. The read above marked "first" as
       read but left it in the reader, so this one returns "second", and the call after it finds
       nothing although "first" is still there. */
    CHECK(DDS_StringDataReader_take_next_sample(reader, buffer, &info) == DDS_RETCODE_OK);
    CHECK(buffer != NULL && strcmp(buffer, "second") == 0);
    CHECK(DDS_StringDataReader_take_next_sample(reader, buffer, &info) == DDS_RETCODE_NO_DATA);
    CHECK(DDS_StringDataWriter_delete_data(writer, buffer));
    /* The strings in owned are copies that belong to the sequence, so finalize frees them. */
    CHECK(DDS_StringSeq_finalize(&owned) && DDS_SampleInfoSeq_finalize(&owned_infos));
}

/* Follows the instances "red" and "green" through registering, writing, disposing and
   unregistering, and checks that handles found by sample, by key and on either side agree. The
   final take sorts the samples by key, because their order across instances is not something to
   build on. */
static void keyed_string_flow(Flow *flow) {
    DDS_KeyedStringDataWriter *writer;
    DDS_KeyedStringDataReader *reader;
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_KeyedString sample = {"red", "apple"};
    /* Same key as sample with another value: a lookup must look at the key alone. */
    DDS_KeyedString key_only = {"red", "anything"};
    DDS_KeyedString *made;
    const DDS_Time_t stamp = {1700000001, 0};
    DDS_InstanceHandle_t red, green, blue;
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    char *key_buffer;
    DDS_Boolean saw_disposed = DDS_BOOLEAN_FALSE, saw_red = DDS_BOOLEAN_FALSE, saw_green = DDS_BOOLEAN_FALSE;
    DDS_Long i;

    if (!open_flow(flow, "Fruits", DDS_KeyedStringTypeSupport_get_type_name(),
                   DDS_KeyedStringTypeSupport_register_type)) {
        return;
    }
    writer = DDS_KeyedStringDataWriter_narrow(flow->writer);
    reader = DDS_KeyedStringDataReader_narrow(flow->reader);
    CHECK(writer != NULL && reader != NULL);
    CHECK(DDS_StringDataWriter_narrow(flow->writer) == NULL);

    made = DDS_KeyedStringDataWriter_create_data(writer);
    /* A new keyed sample has null members, unlike the string type, whose new sample is an empty
       string ready for use. */
    CHECK(made != NULL && made->key == NULL && made->value == NULL);
    CHECK(DDS_KeyedStringDataWriter_delete_data(writer, made));
    CHECK(!DDS_KeyedStringDataWriter_delete_data(writer, NULL));

    /* Instances by sample and by key alone name the same instance. */
    red = DDS_KeyedStringDataWriter_register_instance(writer, &sample);
    CHECK(!is_nil(&red));
    {
        DDS_InstanceHandle_t by_sample = DDS_KeyedStringDataWriter_lookup_instance(writer, &key_only);
        DDS_InstanceHandle_t by_key = DDS_KeyedStringDataWriter_lookup_instance_w_key(writer, "red");
        CHECK(DDS_InstanceHandle_equals(&by_sample, &red) && DDS_InstanceHandle_equals(&by_key, &red));
    }
    green = DDS_KeyedStringDataWriter_register_instance_w_key_w_timestamp(writer, "green", &stamp);
    CHECK(!is_nil(&green) && !DDS_InstanceHandle_equals(&green, &red));

    /* The handle given must belong to the key inside the sample; a nil handle would leave the
       writer to find the instance by that key. */
    CHECK(DDS_KeyedStringDataWriter_write(writer, &sample, &red) == DDS_RETCODE_OK);
    CHECK(DDS_KeyedStringDataWriter_write_string_w_key_w_timestamp(writer, "green", "pear", &green, &stamp) ==
          DDS_RETCODE_OK);
    /* With a nil handle the key picks the instance. These two calls follow the writes, so the
       reader should hold both the values and the changes of state. */
    CHECK(DDS_KeyedStringDataWriter_dispose_w_key(writer, "red", &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "green", &DDS_HANDLE_NIL) == DDS_RETCODE_OK);

    /* The writer gives a key back; its parameters receive the handle. */
    key_buffer = DDS_String_alloc(16);
    CHECK(DDS_KeyedStringDataWriter_get_key_value_w_key(writer, key_buffer, &red) == DDS_RETCODE_OK);
    CHECK(key_buffer != NULL && strcmp(key_buffer, "red") == 0);
    /* "blue" is registered but not written, so the take at the end looks for values of "red" and
       "green" alone. */
    blue = DDS_KeyedStringDataWriter_register_instance_w_key_w_params(writer, "blue", &params);
    CHECK(!is_nil(&blue) && DDS_InstanceHandle_equals(&blue, &params.handle));

    /* The reader knows the instances by key and reads one of them. */
    {
        DDS_InstanceHandle_t by_key = DDS_KeyedStringDataReader_lookup_instance_w_key(reader, "green");
        /* Again the value is filler, since the lookup uses the key. */
        DDS_KeyedString holder = {"green", "whatever"};
        DDS_InstanceHandle_t by_sample = DDS_KeyedStringDataReader_lookup_instance(reader, &holder);
        CHECK(!is_nil(&by_key) && DDS_InstanceHandle_equals(&by_key, &by_sample));
        CHECK(DDS_KeyedStringDataReader_get_key_value_w_key(reader, key_buffer, &by_key) == DDS_RETCODE_OK);
        CHECK(key_buffer != NULL && strcmp(key_buffer, "green") == 0);
        CHECK(DDS_KeyedStringDataReader_read_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &by_key,
                                                      DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                      DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
        /* Compares the handles in the infos rather than the keys in the data, because a sample
           that reports a change of state has no valid data to compare. */
        for (i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
            CHECK(DDS_InstanceHandle_equals(&DDS_SampleInfoSeq_get_reference(&infos, i)->instance_handle, &by_key));
        }
        /* Data and infos serve several reads in turn, and each loan has to go back before the next
           one starts. */
        CHECK(DDS_KeyedStringDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);
        /* From a nil handle the search starts at the first instance; a real handle would lead to
           the instance after it. Samples read before count too, since the sample state mask lets
           them through. */
        CHECK(DDS_KeyedStringDataReader_read_next_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &DDS_HANDLE_NIL,
                                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
        CHECK(DDS_KeyedStringSeq_get_length(&data) > 0);
        CHECK(DDS_KeyedStringDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);
    }
    DDS_String_free(key_buffer);

    /* The calls before this one were reads, which leave samples in place, so the take still finds
       the full set. */
    CHECK(DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    for (i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
        /* Has to be tested before key and value are touched: a dispose or unregister arrives as a
           sample without valid data. */
        if (!info->valid_data) {
            /* Collected with an or, since several samples without data may come and a later one
               must not erase the finding. */
            saw_disposed = saw_disposed || info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
        } else if (strcmp(s->key, "red") == 0) {
            saw_red = strcmp(s->value, "apple") == 0;
        } else if (strcmp(s->key, "green") == 0) {
            /* The time compared is the one given to write_string_w_key_w_timestamp, so this covers
               the value and the stamp of that call together. */
            saw_green = strcmp(s->value, "pear") == 0 && info->source_timestamp.sec == stamp.sec;
        }
    }
    CHECK(saw_red && saw_green && saw_disposed);
    CHECK(DDS_KeyedStringDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);
}

/* Writes the same five octets in four ways, as a struct, as pointer and length, as an owning
   sequence and as a borrowing one, and expects the reader to see four samples in that order. */
static void octets_flow(Flow *flow) {
    DDS_OctetsDataWriter *writer;
    DDS_OctetsDataReader *reader;
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetSeq contiguous = DDS_SEQUENCE_INITIALIZER, loaned = DDS_SEQUENCE_INITIALIZER;
    DDS_Octet bytes[5] = {1, 2, 3, 4, 5};
    DDS_Octet *pointers[3];
    /* Points into bytes with a length of 2, so the first sample carries 1 and 2 and the other
       octets stay out of it. */
    DDS_Octets sample = {2, bytes};
    DDS_Long i;

    if (!open_flow(flow, "Blobs", DDS_OctetsTypeSupport_get_type_name(), DDS_OctetsTypeSupport_register_type)) {
        return;
    }
    writer = DDS_OctetsDataWriter_narrow(flow->writer);
    reader = DDS_OctetsDataReader_narrow(flow->reader);
    CHECK(writer != NULL && reader != NULL);
    CHECK(DDS_KeyedOctetsDataReader_narrow(flow->reader) == NULL);

    /* A sample, octets given apart, a sequence with its own buffer, and a
     * sequence that only borrows pointers to its octets. */
    CHECK(DDS_OctetsDataWriter_write(writer, &sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_OctetsDataWriter_write_octets(writer, bytes, 5, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    /* Starts at the second octet and takes three: 2, 3, 4. */
    CHECK(DDS_OctetSeq_from_array(&contiguous, bytes + 1, 3));
    CHECK(DDS_OctetsDataWriter_write_octets_seq(writer, &contiguous, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    for (i = 0; i < 3; ++i) {
        /* For i = 0, 1, 2 this points at bytes[4], bytes[3] and bytes[2], giving 5, 4, 3. The
           falling order shows that the writer follows each pointer instead of reading on from the
           first. */
        pointers[i] = &bytes[4 - i];
    }
    CHECK(DDS_OctetSeq_loan_discontiguous(&loaned, pointers, 3, 3));
    CHECK(DDS_OctetsDataWriter_write_octets_seq(writer, &loaned, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    /* A missing sequence is refused, and the count of four below shows that it produced no sample. */
    CHECK(DDS_OctetsDataWriter_write_octets_seq(writer, NULL, &DDS_HANDLE_NIL) == DDS_RETCODE_BAD_PARAMETER);
    /* The loan ends before the take, so the reader's sample cannot depend on the borrowed
       pointers. */
    CHECK(DDS_OctetSeq_unloan(&loaned));

    CHECK(DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                    DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_OctetsSeq_get_length(&data) == 4);
    if (DDS_OctetsSeq_get_length(&data) == 4) {
        /* In each row the first number is the length and the octets follow; shorter rows are
           filled up with zeros. The last row, {3, 5, 4, 3}, is the borrowed sequence. */
        static const DDS_Octet expected[4][6] = {{2, 1, 2}, {5, 1, 2, 3, 4, 5}, {3, 2, 3, 4}, {3, 5, 4, 3}};
        for (i = 0; i < 4; ++i) {
            const DDS_Octets *s = DDS_OctetsSeq_get_reference(&data, i);
            /* The length is compared first, so memcmp runs only with a length known to fit the
               row. */
            CHECK(s->length == expected[i][0] && memcmp(s->value, &expected[i][1], (size_t)s->length) == 0);
        }
    }
    CHECK(DDS_OctetsDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);
    /* Frees the buffer of contiguous; loaned had none of its own and was emptied by unloan. */
    CHECK(DDS_OctetSeq_finalize(&contiguous));
}

/* Combines a key with octets: values and changes of state for two cells, then a third cell taken
   into a struct of the caller's. The first part reads and the second takes, and the second relies
   on samples already read being passed over. */
static void keyed_octets_flow(Flow *flow) {
    DDS_KeyedOctetsDataWriter *writer;
    DDS_KeyedOctetsDataReader *reader;
    DDS_KeyedOctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Octet bytes[3] = {7, 8, 9};
    DDS_KeyedOctets sample = {"cell-1", 3, bytes};
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    const DDS_Time_t stamp = {1700000002, 0};
    DDS_InstanceHandle_t cell;
    DDS_Long i;
    DDS_Boolean saw_value = DDS_BOOLEAN_FALSE, saw_disposed = DDS_BOOLEAN_FALSE;

    if (!open_flow(flow, "Cells", DDS_KeyedOctetsTypeSupport_get_type_name(),
                   DDS_KeyedOctetsTypeSupport_register_type)) {
        return;
    }
    writer = DDS_KeyedOctetsDataWriter_narrow(flow->writer);
    reader = DDS_KeyedOctetsDataReader_narrow(flow->reader);
    CHECK(writer != NULL && reader != NULL);

    cell = DDS_KeyedOctetsDataWriter_register_instance_w_key(writer, "cell-1");
    CHECK(!is_nil(&cell));
    {
        /* Registered by key and looked up by sample: both ways have to lead to one instance. */
        DDS_InstanceHandle_t again = DDS_KeyedOctetsDataWriter_lookup_instance(writer, &sample);
        CHECK(DDS_InstanceHandle_equals(&again, &cell));
    }
    CHECK(DDS_KeyedOctetsDataWriter_write_w_params(writer, &sample, &params) == DDS_RETCODE_OK);
    CHECK(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, "cell-2", bytes, 2, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    /* The loop below looks for this time in the info, so a sample caused by the unregister of
       "cell-2" cannot pass for this dispose. */
    CHECK(DDS_KeyedOctetsDataWriter_dispose_w_key_w_timestamp(writer, "cell-1", &cell, &stamp) == DDS_RETCODE_OK);
    CHECK(DDS_KeyedOctetsDataWriter_unregister_instance_w_key_w_params(writer, "cell-2", &params) == DDS_RETCODE_OK);

    /* A read, so these samples stay in the reader but count as read. That is why the next-sample
       calls further down go straight to "cell-3". */
    CHECK(DDS_KeyedOctetsDataReader_read(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    for (i = 0; i < DDS_KeyedOctetsSeq_get_length(&data); ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        const DDS_KeyedOctets *s = DDS_KeyedOctetsSeq_get_reference(&data, i);
        if (info->valid_data && strcmp(s->key, "cell-1") == 0) {
            /* Again the length comes first, which keeps memcmp within the three octets of bytes. */
            saw_value = s->length == 3 && memcmp(s->value, bytes, 3) == 0;
        } else if (!info->valid_data) {
            saw_disposed = saw_disposed || (info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE &&
                                            info->source_timestamp.sec == stamp.sec);
        }
    }
    CHECK(saw_value && saw_disposed);
    CHECK(DDS_KeyedOctetsDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);

    /* Next sample into a sample of the caller's, its buffers made to fit. */
    CHECK(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, "cell-3", bytes, 3, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    {
        /* Null members will do here, unlike in string_flow: the struct is passed by address, so
           the call can store new buffers in it. They then belong to holder, and
           DDS_KeyedOctets_finalize frees them. */
        DDS_KeyedOctets holder = {NULL, 0, NULL};
        DDS_SampleInfo info;
        CHECK(DDS_KeyedOctetsDataReader_take_next_sample(reader, &holder, &info) == DDS_RETCODE_OK);
        CHECK(holder.key != NULL && strcmp(holder.key, "cell-3") == 0 && holder.length == 3);
        CHECK(holder.value != NULL && memcmp(holder.value, bytes, 3) == 0);
        /* The samples of "cell-1" and "cell-2" may still be in the reader, but they were read
           before, so nothing new is left. */
        CHECK(DDS_KeyedOctetsDataReader_take_next_sample(reader, &holder, &info) == DDS_RETCODE_NO_DATA);
        DDS_KeyedOctets_finalize(&holder);
    }
}

/* Creates the two participants, runs the four flows on them, and takes everything down from the
   inside out. */
int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    Flow flow;

    /* Leaves writer and reader null until the first open_flow sets them. */
    memset(&flow, 0, sizeof flow);
    flow.pub_side =
        DDS_DomainParticipantFactory_create_participant(factory, DOMAIN, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    flow.sub_side =
        DDS_DomainParticipantFactory_create_participant(factory, DOMAIN, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    CHECK(flow.pub_side != NULL && flow.sub_side != NULL);
    if (flow.pub_side == NULL || flow.sub_side == NULL) {
        return 1;
    }
    /* The flows share the participants but not a topic name, so a reader sees just the samples of
       its own flow. */
    string_flow(&flow);
    keyed_string_flow(&flow);
    octets_flow(&flow);
    keyed_octets_flow(&flow);

    /* A participant with entities left in it cannot be deleted, and the factory cannot be
       finalized while participants exist, so the order here is fixed. */
    CHECK(DDS_DomainParticipant_delete_contained_entities(flow.pub_side) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_delete_contained_entities(flow.sub_side) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, flow.pub_side) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, flow.sub_side) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
    }
    return failures == 0 ? 0 : 1;
}
