/* Subscribers from C: one made with the participant's default QoS, its QoS
 * and default reader QoS read back, the implicit subscriber, and the
 * participant emptied and deleted. */
#include "dds_c/dds_c.h"

#include "check.h"

/* Creates a subscriber in a participant of its own, reads QoS values back from it and tears
   everything down from the inside out. Both QoS structs are initialized before the library fills
   them and finalized afterwards, because they can own memory. */
int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, 62, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    DDS_Subscriber *sub;
    DDS_SubscriberQos qos;
    DDS_DataReaderQos reader_qos;

    CHECK(p != NULL);
    sub = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
    CHECK(sub != NULL);
    CHECK(DDS_Subscriber_get_participant(sub) == p);
    /* No enable call is made: with the default QoS, the participant enables what it creates. */
    CHECK(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(sub)));

    DDS_SubscriberQos_initialize(&qos);
    CHECK(DDS_Subscriber_get_qos(sub, &qos) == DDS_RETCODE_OK);
    CHECK(qos.entity_factory.autoenable_created_entities);
    DDS_SubscriberQos_finalize(&qos);

    DDS_DataReaderQos_initialize(&reader_qos);
    CHECK(DDS_Subscriber_get_default_datareader_qos(sub, &reader_qos) == DDS_RETCODE_OK);
    CHECK(reader_qos.history.depth >= 1);
    DDS_DataReaderQos_finalize(&reader_qos);

    /* Fetched before the cleanup. The explicit subscriber is deleted by name, which leaves the
       implicit one for delete_contained_entities to remove. */
    CHECK(DDS_DomainParticipant_get_implicit_subscriber(p) != NULL);
    CHECK(DDS_DomainParticipant_delete_subscriber(p, sub) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_delete_contained_entities(p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
