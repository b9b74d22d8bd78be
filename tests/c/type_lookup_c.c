/* Type-lookup requests and replies from C: every participant knows their
 * types, their typed writer and reader carry them between two
 * participants, and a participant answers a request for a type it
 * registered. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Creates two participants in one domain and uses them in two ways. typed_endpoints sends a
   request from the first to the second through ordinary typed endpoints, and answer then fills a
   reply on the second with a direct call, without any traffic. Both build requests the same way:
   set the union discriminator, then size and fill the list of type identifiers. main tears down
   whichever participants were created, and finalizes the factory last. */
#define DOMAIN 94

/* May return null, so main tests both results before using them. Both calls go through the same
   factory instance. */
static DDS_DomainParticipant *participant(void) {
    return DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), DOMAIN,
                                                           &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
}

static void typed_endpoints(DDS_DomainParticipant *a, DDS_DomainParticipant *b) {
    /* No type is registered beforehand: the topics can be created because a participant already
       knows this type name. */
    DDS_Topic *ta = DDS_DomainParticipant_create_topic(a, "Lookups", DDS_XTypes_TypeLookup_RequestTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    DDS_Topic *tb = DDS_DomainParticipant_create_topic(b, "Lookups", DDS_XTypes_TypeLookup_RequestTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(b, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0);
    DDS_DataWriterQos wqos;
    DDS_DataReaderQos rqos;
    DDS_XTypes_TypeLookup_RequestDataWriter *writer;
    DDS_XTypes_TypeLookup_RequestDataReader *reader;
    DDS_XTypes_TypeLookup_Request *sample;
    DDS_XTypes_TypeLookup_RequestSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_GUID_t guid;

    CHECK(ta != NULL && tb != NULL && pub != NULL && sub != NULL);
    /* CHECK records a failure and carries on, so this separate test is what prevents null pointers
       from being used below. */
    if (ta == NULL || tb == NULL || pub == NULL || sub == NULL) {
        return;
    }
    /* The types travel in XCDR2 only. */
    DDS_DataWriterQos_initialize(&wqos);
    DDS_DataReaderQos_initialize(&rqos);
    /* Loads the defaults so that the representation is the only setting that differs from them. */
    CHECK(DDS_Publisher_get_default_datawriter_qos(pub, &wqos) == DDS_RETCODE_OK);
    CHECK(DDS_Subscriber_get_default_datareader_qos(sub, &rqos) == DDS_RETCODE_OK);
    /* The sequence needs a length of 1 before a reference to element 0 can be taken and assigned. */
    CHECK(DDS_DataRepresentationIdSeq_ensure_length(&wqos.representation.value, 1, 1));
    *DDS_DataRepresentationIdSeq_get_reference(&wqos.representation.value, 0) = DDS_XCDR2_DATA_REPRESENTATION;
    CHECK(DDS_DataRepresentationIdSeq_ensure_length(&rqos.representation.value, 1, 1));
    *DDS_DataRepresentationIdSeq_get_reference(&rqos.representation.value, 0) = DDS_XCDR2_DATA_REPRESENTATION;
    /* The reader comes before the writer, and both exist before the write. Nothing below waits for
       them to match or for data to arrive, so the single sample must be available to the very next
       take. */
    reader = DDS_XTypes_TypeLookup_RequestDataReader_narrow(
        DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(tb), &rqos, NULL, 0));
    writer = DDS_XTypes_TypeLookup_RequestDataWriter_narrow(DDS_Publisher_create_datawriter(pub, ta, &wqos, NULL, 0));
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos_finalize(&rqos);
    CHECK(writer != NULL && reader != NULL);
    sample = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    CHECK(sample != NULL);
    if (writer == NULL || reader == NULL || sample == NULL) {
        return;
    }
    /* A GUID is 16 bytes; any fixed pattern will do, as it only has to travel through the header
       unchanged. */
    memset(guid.value, 0x21, 16);
    CHECK(DDS_RequestHeader_from_participant_guid(&sample->header, &guid));
    /* The discriminator says which union branch is valid, so it has to agree with the getTypes
       member filled in next. */
    sample->data._d = DDS_XTypes_TypeLookup_getTypes_HashId;
    CHECK(DDS_XTypes_TypeIdentifierSeq_ensure_length(&sample->data._u.getTypes.type_ids, 1, 1));
    /* Only the kind of the identifier is set, since this function tests transport of the request
       and nobody looks the type up. */
    DDS_XTypes_TypeIdentifierSeq_get_reference(&sample->data._u.getTypes.type_ids, 0)->_d = DDS_XTypes_EK_COMPLETE;
    CHECK(DDS_XTypes_TypeLookup_RequestDataWriter_write(writer, sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    /* Both sequences start out empty, so the reader lends its own samples, which must be handed
       back with return_loan. */
    CHECK(DDS_XTypes_TypeLookup_RequestDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_XTypes_TypeLookup_RequestSeq_get_length(&data) == 1);
    /* Reading element 0 is valid only when something was received; otherwise the failed length
       check above is the whole report. */
    if (DDS_XTypes_TypeLookup_RequestSeq_get_length(&data) == 1) {
        const DDS_XTypes_TypeLookup_Request *got = DDS_XTypes_TypeLookup_RequestSeq_get_reference(&data, 0);
        CHECK(got->data._d == DDS_XTypes_TypeLookup_getTypes_HashId);
        CHECK(strcmp(got->header.instanceName, sample->header.instanceName) == 0);
        CHECK(DDS_XTypes_TypeIdentifierSeq_get_length(&got->data._u.getTypes.type_ids) == 1);
    }
    /* Ends the life of the pointer taken above and leaves the sequence empty, so index 0 is out of
       range from here on. */
    CHECK(DDS_XTypes_TypeLookup_RequestDataReader_return_loan(reader, &data, &infos) == DDS_RETCODE_OK);
    /* Out of bounds is refused, not element 0. */
    CHECK(DDS_XTypes_TypeLookup_RequestSeq_get_reference(&data, 0) == NULL);
    /* Deleted this late because the received header was compared with the one in this sample. */
    DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(sample);
}

/* Asks a participant about a type it holds, then about an operation it does not support. The reply
   object is reused, so the second answer overwrites the first. */
static void answer(DDS_DomainParticipant *p) {
    DDS_XTypes_TypeLookup_Request *request = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    DDS_XTypes_TypeLookup_Reply *reply = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
    const DDS_TypeCode *tc = DDS_DomainParticipant_get_typecode(p, DDS_ServiceRequestTYPENAME);
    DDS_XTypes_TypeIdentifier *id;
    CHECK(request != NULL && reply != NULL && tc != NULL);
    if (request == NULL || reply == NULL || tc == NULL) {
        return;
    }
    request->data._d = DDS_XTypes_TypeLookup_getTypes_HashId;
    CHECK(DDS_XTypes_TypeIdentifierSeq_ensure_length(&request->data._u.getTypes.type_ids, 1, 1));
    id = DDS_XTypes_TypeIdentifierSeq_get_reference(&request->data._u.getTypes.type_ids, 0);
    /* Derives the identifier from the participant's own type code, so the request names something
       the participant is able to find. */
    CHECK(DDS_XTypes_TypeIdentifier_from_typecode(id, tc));
    /* Fills the reply in place. Its discriminator repeats the requested operation, and one
       requested identifier yields one pair of identifier and type object. */
    CHECK(DDS_XTypes_TypeLookup_answer(p, request, reply) == DDS_RETCODE_OK);
    CHECK(reply->_return._d == DDS_XTypes_TypeLookup_getTypes_HashId);
    CHECK(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(&reply->_return._u.getType._u.result.types) == 1);
    /* Another operation is not known. */
    request->data._d = 7;
    /* The call itself still succeeds: an unsupported operation is an outcome for the requester, so
       it is reported in the reply header instead of the return code. */
    CHECK(DDS_XTypes_TypeLookup_answer(p, request, reply) == DDS_RETCODE_OK);
    CHECK(reply->header.remoteEx == REMOTE_EX_UNKNOWN_OPERATION);
    DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(request);
    DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(reply);
}

int main(void) {
    DDS_DomainParticipant *a = participant();
    DDS_DomainParticipant *b = participant();
    CHECK(a != NULL && b != NULL);
    if (a != NULL && b != NULL) {
        CHECK(DDS_DomainParticipant_is_type_registered(a, DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME));
        typed_endpoints(a, b);
        answer(b);
    }
    if (a != NULL) {
        /* A participant that still has entities cannot be deleted, and the topics and endpoints
           made in typed_endpoints are left for this call to remove. */
        CHECK(DDS_DomainParticipant_delete_contained_entities(a) == DDS_RETCODE_OK);
        CHECK(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), a) ==
              DDS_RETCODE_OK);
    }
    /* Tested apart from a, so that one failed creation does not leave the other participant
       behind. */
    if (b != NULL) {
        CHECK(DDS_DomainParticipant_delete_contained_entities(b) == DDS_RETCODE_OK);
        CHECK(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), b) ==
              DDS_RETCODE_OK);
    }
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
