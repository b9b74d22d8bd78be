/* The message channel types from C: generic messages and instance-state
 * responses through their typed writers and readers between two
 * participants, message identities, data-holder CDR and the QoS of a
 * builtin channel reader. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Two participants in one domain exchange builtin message types: a writes, b takes, and the
   contents are compared field by field. Each exchange calls pair for a matching writer and reader,
   fills a sample, writes it, deletes it, then takes the received one on loan. The last group,
   values, sends nothing and works on copies, CDR buffers and QoS through a alone. Topics, writers
   and readers are not deleted one by one; main removes them with their participants at the end. */
#define DOMAIN 94

/* Both calls use the same domain, which lets the two participants discover each other. The result
   may be NULL; main checks before using it. */
static DDS_DomainParticipant *participant(void) {
    return DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), DOMAIN,
                                                           &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
}

/* A reliable keep-all writer on a and reader on b of topic_name. */
static int pair(DDS_DomainParticipant *a, DDS_DomainParticipant *b, const char *topic_name, const char *type_name,
                DDS_DataWriter **w, DDS_DataReader **r) {
    /* A topic belongs to one participant, so each side makes its own; equal topic and type names
       are what let them match. The type name must already be known to both. */
    DDS_Topic *ta = DDS_DomainParticipant_create_topic(a, topic_name, type_name, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    DDS_Topic *tb = DDS_DomainParticipant_create_topic(b, topic_name, type_name, &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(b, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, 0);
    DDS_DataWriterQos wqos;
    DDS_DataReaderQos rqos;

    CHECK(ta != NULL && tb != NULL && pub != NULL && sub != NULL);
    /* The failure is already counted by CHECK; returning 0 tells the caller to skip its exchange. */
    if (ta == NULL || tb == NULL || pub == NULL || sub == NULL) {
        return 0;
    }
    DDS_DataWriterQos_initialize(&wqos);
    DDS_DataReaderQos_initialize(&rqos);
    /* Starts from the defaults so that only reliability and history differ from them. */
    DDS_Publisher_get_default_datawriter_qos(pub, &wqos);
    DDS_Subscriber_get_default_datareader_qos(sub, &rqos);
    /* Set on both sides: a reader that asks for reliable delivery does not match a best-effort
       writer, and keep-all stops a newer sample from replacing an older one. */
    wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wqos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rqos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    *r = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(tb), &rqos, NULL, 0);
    *w = DDS_Publisher_create_datawriter(pub, ta, &wqos, NULL, 0);
    /* The entities have their own copies of the QoS by now, so these can go whether or not
       creation worked. */
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos_finalize(&rqos);
    CHECK(*r != NULL && *w != NULL);
    return *r != NULL && *w != NULL;
}

static void generic_messages(DDS_DomainParticipant *a, DDS_DomainParticipant *b) {
    DDS_DataWriter *w = NULL;
    DDS_DataReader *r = NULL;
    DDS_ParticipantGenericMessage *message;
    DDS_ParticipantGenericMessageSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_DataHolder *holder;

    /* No register_type call comes first here, unlike in instance_state_responses; creating the
       topics depends on the participants knowing this type already. */
    if (!pair(a, b, "Handshakes", DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME, &w, &r)) {
        return;
    }
    message = DDS_ParticipantGenericMessageTypeSupport_create_data();
    CHECK(message != NULL);
    if (message == NULL) {
        return;
    }
    message->message_identity.sequence_number = 12;
    /* A new message has no data holders; this makes length and maximum 1, so that element 0 exists
       when it is fetched below. */
    CHECK(DDS_DataHolderSeq_ensure_length(&message->message_data, 1, 1));
    holder = DDS_DataHolderSeq_get_reference(&message->message_data, 0);
    /* Frees the old string and stores a copy of the literal, which delete_data later frees with
       the message. */
    CHECK(DDS_String_replace(&holder->class_id, "auth.request") != NULL);
    CHECK(DDS_ParticipantGenericMessageDataWriter_write(DDS_ParticipantGenericMessageDataWriter_narrow(w), message,
                                                        &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    /* The sample can go as soon as write returns; what b takes below does not depend on it. */
    CHECK(DDS_ParticipantGenericMessageTypeSupport_delete_data(message) == DDS_RETCODE_OK);

    CHECK(DDS_ParticipantGenericMessageDataReader_take(DDS_ParticipantGenericMessageDataReader_narrow(r), &data, &infos,
                                                       DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_ParticipantGenericMessageSeq_get_length(&data) == 1);
    if (DDS_ParticipantGenericMessageSeq_get_length(&data) == 1) {
        /* From here message points into the loan, so it is given back with return_loan and not
           deleted. */
        message = DDS_ParticipantGenericMessageSeq_get_reference(&data, 0);
        CHECK(message->message_identity.sequence_number == 12);
        CHECK(DDS_DataHolderSeq_get_length(&message->message_data) == 1 &&
              strcmp(DDS_DataHolderSeq_get_reference(&message->message_data, 0)->class_id, "auth.request") == 0);
    }
    CHECK(DDS_ParticipantGenericMessageDataReader_return_loan(DDS_ParticipantGenericMessageDataReader_narrow(r), &data,
                                                              &infos) == DDS_RETCODE_OK);
}

static void instance_state_responses(DDS_DomainParticipant *a, DDS_DomainParticipant *b) {
    DDS_DataWriter *w = NULL;
    DDS_DataReader *r = NULL;
    DDS_InstanceStateDataResponse *response;
    DDS_InstanceStateDataResponseSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    /* All three allocation flags are set so that the sample comes with its lists in place. */
    DDS_TypeAllocationParams_t lists = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};

    CHECK(DDS_InstanceStateDataResponseTypeSupport_register_type(a, DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME) ==
          DDS_RETCODE_OK);
    CHECK(DDS_InstanceStateDataResponseTypeSupport_register_type(b, DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME) ==
          DDS_RETCODE_OK);
    if (!pair(a, b, DDS_INSTANCE_STATE_TOPIC_NAME, DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME, &w, &r)) {
        return;
    }
    response = DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&lists);
    /* alive_instances is a pointer to a sequence, not a sequence inside the sample, so it is
       tested before it is resized. */
    CHECK(response != NULL && response->alive_instances != NULL);
    if (response == NULL || response->alive_instances == NULL) {
        return;
    }
    /* The three elements keep their initial contents; only their number is compared on the other
       side. */
    CHECK(DDS_InstanceUpdateDataSeq_ensure_length(response->alive_instances, 3, 3));
    response->complete_snapshot = DDS_BOOLEAN_TRUE;
    CHECK(DDS_InstanceStateDataResponseDataWriter_write(DDS_InstanceStateDataResponseDataWriter_narrow(w), response,
                                                        &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    /* Goes with the create call of the same plugin support and releases the lists too. */
    DDS_InstanceStateDataResponsePluginSupport_destroy_data(response);

    CHECK(DDS_InstanceStateDataResponseDataReader_take(DDS_InstanceStateDataResponseDataReader_narrow(r), &data, &infos,
                                                       DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK);
    CHECK(DDS_InstanceStateDataResponseSeq_get_length(&data) == 1);
    if (DDS_InstanceStateDataResponseSeq_get_length(&data) == 1) {
        response = DDS_InstanceStateDataResponseSeq_get_reference(&data, 0);
        CHECK(response->complete_snapshot);
        CHECK(response->alive_instances != NULL &&
              DDS_InstanceUpdateDataSeq_get_length(response->alive_instances) == 3);
        /* This list was not filled by the writer; it must arrive as an empty list, not as NULL. */
        CHECK(response->disposed_instances != NULL &&
              DDS_InstanceUpdateDataSeq_get_length(response->disposed_instances) == 0);
    }
    CHECK(DDS_InstanceStateDataResponseDataReader_return_loan(DDS_InstanceStateDataResponseDataReader_narrow(r), &data,
                                                              &infos) == DDS_RETCODE_OK);
}

static void values(DDS_DomainParticipant *a) {
    /* The first GUID byte is 1, the others are 0, and the sequence number is 5. y starts all zero,
       so the copied values are visible. */
    DDS_MessageIdentity x = {{{1}}, 5};
    DDS_MessageIdentity y = {{{0}}, 0};
    DDS_DataHolderSeq holders = DDS_SEQUENCE_INITIALIZER;
    DDS_DataHolderSeq back = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLong length = 0;
    char buffer[256];
    DDS_DataReaderQos qos;

    CHECK(DDS_MessageIdentity_copy(&y, &x) && y.sequence_number == 5 && y.source_guid.value[0] == 1);
    /* A NULL destination is reported as false. */
    CHECK(!DDS_MessageIdentity_copy(NULL, &x));
    DDS_MessageIdentity_finalize(&y);

    CHECK(DDS_DataHolderSeq_ensure_length(&holders, 2, 2));
    /* With no buffer the call only works out the size and puts it in length. The second call
       writes the bytes, and the same length then tells the decoder how much to read. */
    CHECK(DDS_DataHolderSeq_serialize_to_cdr_buffer(NULL, &length, &holders) && length <= sizeof buffer);
    CHECK(DDS_DataHolderSeq_serialize_to_cdr_buffer(buffer, &length, &holders));
    CHECK(DDS_DataHolderSeq_deserialize_from_cdr_buffer(&back, buffer, length) &&
          DDS_DataHolderSeq_get_length(&back) == 2);
    DDS_DataHolderSeq_finalize(&back);
    DDS_DataHolderSeq_finalize(&holders);

    CHECK(DDS_Builtin_is_builtin_topicI(DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME));
    /* The QoS must be initialized before the call below fills it in. */
    DDS_DataReaderQos_initialize(&qos);
    CHECK(DDS_DomainParticipant_get_default_builtin_datareader_qosI(a, &qos, DDS_SERVICE_REQUEST_TOPIC_NAME) ==
          DDS_RETCODE_OK);
    /* Transient-local lets a reader that joins late still receive samples its writer has kept. */
    CHECK(qos.durability.kind == DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    DDS_DataReaderQos_finalize(&qos);
}

int main(void) {
    DDS_DomainParticipant *a = participant();
    DDS_DomainParticipant *b = participant();
    CHECK(a != NULL && b != NULL);
    if (a != NULL && b != NULL) {
        generic_messages(a, b);
        instance_state_responses(a, b);
        values(a);
    }
    /* Each participant is tested by itself, so if one could not be created the other is still
       deleted. */
    if (a != NULL) {
        /* delete_participant refuses a participant that still contains entities, such as those
           pair made. */
        CHECK(DDS_DomainParticipant_delete_contained_entities(a) == DDS_RETCODE_OK);
        CHECK(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), a) ==
              DDS_RETCODE_OK);
    }
    if (b != NULL) {
        CHECK(DDS_DomainParticipant_delete_contained_entities(b) == DDS_RETCODE_OK);
        CHECK(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), b) ==
              DDS_RETCODE_OK);
    }
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
