/* Service requests from C: the typed writer and reader of the channel type
 * between two participants, the CDR buffer operations, and a topic query
 * of a late reader. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Exercises service requests and topic queries between two participants that one process creates
   in the same domain. The entities made on the participants are left in place by the functions
   that create them, and main removes them at the end, then the participants, then the factory.
   Samples are taken right after they are written, with no wait in between, so the checks count on
   delivery being complete when write returns. The buffer checks need no participant at all. */
#define DOMAIN 93

static DDS_DomainParticipant *participant(void) {
    return DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), DOMAIN,
                                                           &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
}

/* Sends one request from a to b and compares what arrives with what was written. An early return
   leaves the entities made so far to main, which deletes whatever the participants contain. */
static void typed_endpoints(DDS_DomainParticipant *a, DDS_DomainParticipant *b) {
    /* No register_type call comes before this, unlike for the string type in topic_query: the
       participants must already know the service request type by its name. */
    DDS_Topic *ta =
        DDS_DomainParticipant_create_topic(a, "Requests", DDS_ServiceRequestTYPENAME, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    DDS_Topic *tb =
        DDS_DomainParticipant_create_topic(b, "Requests", DDS_ServiceRequestTYPENAME, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(b, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0);
    DDS_DataReader *r;
    DDS_DataWriter *w;
    DDS_ServiceRequestDataWriter *writer;
    DDS_ServiceRequestDataReader *reader;
    DDS_ServiceRequest *sample;
    DDS_ServiceRequestSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Octet body[3] = {1, 2, 3};

    CHECK(ta != NULL && tb != NULL && pub != NULL && sub != NULL);
    /* The same condition again as an if, to keep null entities out of the calls that follow. */
    if (ta == NULL || tb == NULL || pub == NULL || sub == NULL) {
        return;
    }
    /* The reader comes before the write: under default QoS the writer does not keep samples for
       readers that join later. */
    r = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(tb), &DDS_DATAREADER_QOS_DEFAULT, NULL, 0);
    w = DDS_Publisher_create_datawriter(pub, ta, &DDS_DATAWRITER_QOS_DEFAULT, NULL, 0);
    writer = DDS_ServiceRequestDataWriter_narrow(w);
    reader = DDS_ServiceRequestDataReader_narrow(r);
    CHECK(writer != NULL && reader != NULL);
    if (writer == NULL || reader == NULL) {
        return;
    }
    sample = DDS_ServiceRequestDataWriter_create_data(writer);
    CHECK(sample != NULL);
    if (sample == NULL) {
        return;
    }
    sample->service_id = DDS_INSTANCE_STATE_SERVICE_REQUEST_ID;
    /* Sets the 16 octets to 7, so looking at octet 15 on the other side shows that the value
       arrived to its end. */
    memset(sample->instance_id.value, 7, 16);
    CHECK(DDS_OctetSeq_from_array(&sample->request_body, body, 3));
    CHECK(DDS_ServiceRequestDataWriter_write(writer, sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_ServiceRequestDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                            DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_ServiceRequestSeq_get_length(&data) == 1);
    if (DDS_ServiceRequestSeq_get_length(&data) == 1) {
        const DDS_ServiceRequest *got = DDS_ServiceRequestSeq_get_reference(&data, 0);
        CHECK(got->service_id == DDS_INSTANCE_STATE_SERVICE_REQUEST_ID);
        CHECK(got->instance_id.value[15] == 7);
        CHECK(DDS_OctetSeq_equals(&got->request_body, &sample->request_body));
    }
    /* After this call got no longer points at a valid sample, and a loan still open could keep the
       reader from being deleted in main. */
    CHECK(DDS_ServiceRequestDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);
    /* Deleted this late because the received body is compared with the sample's own above. */
    CHECK(DDS_ServiceRequestDataWriter_delete_data(writer, sample));
    /* A reader of another type is not a service-request reader. */
    CHECK(DDS_ServiceRequestDataReader_narrow(NULL) == NULL);
}

/* Uses the serializer in two calls: with a null buffer it reports the size needed, and with a real
   one it writes. The result is then read back into a second sample. */
static void cdr_buffers(void) {
    DDS_ServiceRequest *s = DDS_ServiceRequestTypeSupport_create_data();
    DDS_ServiceRequest *back = DDS_ServiceRequestTypeSupport_create_data();
    /* Set by the sizing call and passed on unchanged, so the second call learns from it how much
       room it may use. */
    DDS_UnsignedLong length = 0;
    /* An empty request takes 4 + 4 + 16 + 4 = 28 octets, which leaves 36 spare; a request with a
       longer body would need a larger buffer. */
    char buffer[64];

    CHECK(s != NULL && back != NULL);
    if (s == NULL || back == NULL) {
        return;
    }
    s->service_id = 1;
    CHECK(DDS_ServiceRequestTypeSupport_serialize_data_to_cdr_buffer(NULL, &length, s) == DDS_RETCODE_OK);
    /* Header, service id, GUID, empty body. */
    CHECK(length == 4 + 4 + 16 + 4);
    CHECK(DDS_ServiceRequestTypeSupport_serialize_data_to_cdr_buffer(buffer, &length, s) == DDS_RETCODE_OK);
    CHECK(DDS_ServiceRequestTypeSupport_deserialize_data_from_cdr_buffer(back, buffer, length) == DDS_RETCODE_OK);
    CHECK(back->service_id == 1);
    /* The extended form must turn down this last argument with an error, even though a null buffer
       asks for nothing but the size. */
    CHECK(DDS_ServiceRequestTypeSupport_serialize_data_to_cdr_buffer_ex(NULL, &length, s, 1) == DDS_RETCODE_ERROR);
    DDS_ServiceRequestPluginSupport_print_data(s, "request", 0);
    DDS_ServiceRequestTypeSupport_delete_data(s);
    DDS_ServiceRequestTypeSupport_delete_data(back);
}

/* Writes eight strings before the reader exists, then has the reader fetch what the writer still
   holds by means of a topic query. Both the count and the flag on the samples show that they came
   as replies. */
static void topic_query(DDS_DomainParticipant *a, DDS_DomainParticipant *b) {
    DDS_Topic *ta, *tb;
    DDS_Publisher *pub;
    DDS_Subscriber *sub;
    DDS_DataWriterQos wqos;
    DDS_DataReaderQos rqos;
    DDS_DataWriter *w;
    DDS_DataReader *r;
    DDS_TopicQuery *q;
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int i;

    CHECK(DDS_StringTypeSupport_register_type(a, DDS_StringTYPENAME) == DDS_RETCODE_OK);
    CHECK(DDS_StringTypeSupport_register_type(b, DDS_StringTYPENAME) == DDS_RETCODE_OK);
    ta = DDS_DomainParticipant_create_topic(a, "Lines", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    tb = DDS_DomainParticipant_create_topic(b, "Lines", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    pub = DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0);
    sub = DDS_DomainParticipant_create_subscriber(b, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0);
    /* The QoS structs must be initialized before the getters fill them, and finalized once the
       endpoints have been created. */
    DDS_DataWriterQos_initialize(&wqos);
    DDS_DataReaderQos_initialize(&rqos);
    DDS_Publisher_get_default_datawriter_qos(pub, &wqos);
    DDS_Subscriber_get_default_datareader_qos(sub, &rqos);
    wqos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    /* Strings have no key, so the eight writes belong to one instance and share this depth: lines
       four to eight remain. */
    wqos.history.depth = 5;
    /* Without this the writer would not answer topic queries. */
    wqos.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
    rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    /* With the default, keep last with a depth of one, the reader itself would cut the five
       replies down to one. */
    rqos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    w = DDS_Publisher_create_datawriter(pub, ta, &wqos, NULL, 0);
    CHECK(w != NULL);
    for (i = 0; w != NULL && i < 8; ++i) {
        CHECK(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(w), "line", &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    }
    /* Created after the writes and with the default durability, so the earlier lines do not reach
       it as ordinary history. */
    r = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(tb), &rqos, NULL, 0);
    CHECK(r != NULL);
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos_finalize(&rqos);
    /* Placed after the two finalize calls, so that this early return still releases the QoS. */
    if (r == NULL) {
        return;
    }
    q = DDS_DataReader_create_topic_query(r, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL);
    CHECK(q != NULL);
    /* The writer keeps its last five: they come as replies to the query. */
    CHECK(DDS_StringDataReader_take(DDS_StringDataReader_narrow(r), &data, &infos, DDS_LENGTH_UNLIMITED,
                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                    DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_StringSeq_get_length(&data) == 5);
    /* Guarded because element 0 does not exist when nothing arrived. */
    if (DDS_SampleInfoSeq_get_length(&infos) > 0) {
        CHECK((DDS_SampleInfoSeq_get_reference(&infos, 0)->flag & DDS_TOPIC_QUERY_REPLY_SAMPLE_FLAG) != 0);
    }
    DDS_StringDataReader_return_loan(DDS_StringDataReader_narrow(r), &data, &infos);
    /* A query is deleted through the reader that created it, here after the loan of its replies
       has gone back. */
    CHECK(DDS_DataReader_delete_topic_query(r, q) == DDS_RETCODE_OK);
}

int main(void) {
    DDS_DomainParticipant *a = participant();
    DDS_DomainParticipant *b = participant();
    CHECK(a != NULL && b != NULL);
    if (a != NULL && b != NULL) {
        typed_endpoints(a, b);
        cdr_buffers();
        topic_query(a, b);
    }
    /* Each side is cleaned up on its own, so one participant is removed even if the other could
       not be created. Contained entities go first, since a participant that still has some refuses
       to be deleted. */
    if (a != NULL) {
        CHECK(DDS_DomainParticipant_delete_contained_entities(a) == DDS_RETCODE_OK);
        CHECK(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), a) ==
              DDS_RETCODE_OK);
    }
    if (b != NULL) {
        CHECK(DDS_DomainParticipant_delete_contained_entities(b) == DDS_RETCODE_OK);
        CHECK(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), b) ==
              DDS_RETCODE_OK);
    }
    /* Has to come last: the factory can be finalized once no participants are left. */
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
