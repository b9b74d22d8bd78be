/* Reading the builtin topics: the participant lists the participants and
 * the readers that discovery finds in its domain, as they come, and ends
 * once it has seen the guide's subscriber and that subscriber's reader of
 * the sensor topic (at most 20 s). */
#include <stdio.h>
#include <string.h>

#include "sensor.h"

/* guide: participants */
/* Takes what the "DCPSParticipant" reader holds; 1 when the participant
 * named wanted was among it. */
static int take_participants(DDS_DataReader *reader, const char *wanted) {
    DDS_ParticipantBuiltinTopicDataDataReader *participants = DDS_ParticipantBuiltinTopicDataDataReader_narrow(reader);
    DDS_ParticipantBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int seen = 0;
    DDS_Long i;
    if (DDS_ParticipantBuiltinTopicDataDataReader_take(participants, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    for (i = 0; i < DDS_ParticipantBuiltinTopicDataSeq_get_length(&data); ++i) {
        const DDS_ParticipantBuiltinTopicData *p = DDS_ParticipantBuiltinTopicDataSeq_get_reference(&data, i);
        const char *name = p->participant_name.name != NULL ? p->participant_name.name : "(no name)";
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            continue; /* a participant that left */
        }
        printf("guide_builtin: participant '%s' key %08x:%08x:%08x\n", name, (unsigned)p->key.value[0],
               (unsigned)p->key.value[1], (unsigned)p->key.value[2]);
        seen = seen || strcmp(name, wanted) == 0;
    }
    DDS_ParticipantBuiltinTopicDataDataReader_return_loan(participants, &data, &infos);
    return seen;
}
/* guide: end */

/* guide: subscriptions */
/* Takes what the "DCPSSubscription" reader holds; 1 when a reader of the
 * topic named wanted was among it. "DCPSPublication" is read the same way,
 * with the Publication types. */
static int take_subscriptions(DDS_DataReader *reader, const char *wanted) {
    DDS_SubscriptionBuiltinTopicDataDataReader *subscriptions =
        DDS_SubscriptionBuiltinTopicDataDataReader_narrow(reader);
    DDS_SubscriptionBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int seen = 0;
    DDS_Long i;
    if (DDS_SubscriptionBuiltinTopicDataDataReader_take(subscriptions, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    for (i = 0; i < DDS_SubscriptionBuiltinTopicDataSeq_get_length(&data); ++i) {
        const DDS_SubscriptionBuiltinTopicData *s = DDS_SubscriptionBuiltinTopicDataSeq_get_reference(&data, i);
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            continue;
        }
        printf("guide_builtin: reader of '%s' (type '%s', %s) in participant %08x:%08x:%08x\n", s->topic_name,
               s->type_name, s->reliability.kind == DDS_RELIABLE_RELIABILITY_QOS ? "reliable" : "best effort",
               (unsigned)s->participant_key.value[0], (unsigned)s->participant_key.value[1],
               (unsigned)s->participant_key.value[2]);
        seen = seen || strcmp(s->topic_name, wanted) == 0;
    }
    DDS_SubscriptionBuiltinTopicDataDataReader_return_loan(subscriptions, &data, &infos);
    return seen;
}
/* guide: end */

int main(void) {
    DDS_DynamicDataTypeSupport *support = NULL;
    DDS_Topic *topic = NULL;
    DDS_DomainParticipant *participant = guide_open("guide_builtin", &support, &topic);
    DDS_Subscriber *builtin;
    DDS_DataReader *participants = NULL;
    DDS_DataReader *subscriptions = NULL;
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t timeout = {20, 0};
    int saw_participant = 0, saw_reader = 0;

    /* guide: builtin-readers */
    /* The builtin subscriber holds one reader per builtin topic, found by
     * the topic's name. */
    if (participant != NULL && waitset != NULL) {
        builtin = DDS_DomainParticipant_get_builtin_subscriber(participant);
        participants = DDS_Subscriber_lookup_datareader(builtin, DDS_PARTICIPANT_TOPIC_NAME);
        subscriptions = DDS_Subscriber_lookup_datareader(builtin, DDS_SUBSCRIPTION_TOPIC_NAME);
    }
    if (participants != NULL && subscriptions != NULL) {
        DDS_StatusCondition *p = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(participants));
        DDS_StatusCondition *s = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(subscriptions));
        DDS_StatusCondition_set_enabled_statuses(p, DDS_DATA_AVAILABLE_STATUS);
        DDS_StatusCondition_set_enabled_statuses(s, DDS_DATA_AVAILABLE_STATUS);
        DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)p);
        DDS_WaitSet_attach_condition(waitset, (DDS_Condition *)s);
        while (!(saw_participant && saw_reader) && DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
            saw_participant = take_participants(participants, "guide_subscriber") || saw_participant;
            saw_reader = take_subscriptions(subscriptions, GUIDE_TOPIC_NAME) || saw_reader;
            fflush(stdout);
        }
        DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)p);
        DDS_WaitSet_detach_condition(waitset, (DDS_Condition *)s);
    }
    /* guide: end */
    if (!(saw_participant && saw_reader)) {
        fprintf(stderr, "guide_builtin: the subscriber or its reader was not discovered\n");
    }
    DDS_ConditionSeq_finalize(&active);
    DDS_WaitSet_delete(waitset);
    guide_close(participant, support);
    return saw_participant && saw_reader ? 0 : 1;
}
