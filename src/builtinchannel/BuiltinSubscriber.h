// The participant's builtin entities as the builtin channels and the
// domain's builtin service reach them (BuiltinSubscriber.cpp).
#pragma once

#include "dds_c/dds_c_builtin_discovery.h"

struct REDAWorker;

// The discovery reader of topic_name when subscriber is its participant's
// builtin subscriber, made on first call; NULL for any other subscriber or
// name, or on failure (logged).
DDS_DataReader *DDS_Builtin_lookup_discovery_datareaderI(DDS_Subscriber *subscriber, const char *topic_name);
// The builtin topic of a discovery topic's name (participant, publication,
// subscription or topic), made on first call and the same one afterwards;
// NULL for any other name, or on failure (logged).
DDS_TopicDescription *DDS_Builtin_lookup_discovery_topicI(DDS_DomainParticipant *self, const char *topic_name,
                                                          REDAWorker *worker, const char *method);
// A reader is about to be deleted: a discovery reader stops being fed
// (waiting for a delivery under way); its binding, NULL for any other
// reader. end_unbind frees the binding once the reader is gone, or feeds
// the reader again when it stays.
struct DDS_BuiltinReaderBinding;
DDS_BuiltinReaderBinding *DDS_Builtin_unbind_datareaderI(DDS_DataReader *reader);
void DDS_Builtin_end_unbindI(DDS_BuiltinReaderBinding *binding, bool readerDeleted);
// Deletes the builtin subscribers with their readers, the builtin publisher
// and the discovery topics; false when one of them refuses (it stays).
bool DDS_DomainParticipant_delete_builtin_entitiesI(DDS_DomainParticipant *self, REDAWorker *worker);
DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriberI(DDS_DomainParticipant *self);
// The subscriber of the participant's channel readers, made on first call:
// not the application's builtin subscriber, which is made when the
// application first asks for it.
DDS_Subscriber *DDS_DomainParticipant_get_builtin_meta_subscriberI(DDS_DomainParticipant *self);
// How many builtin subscribers (0 to 2) or publishers (0 or 1) the
// participant has.
DDS_Long DDS_DomainParticipant_get_builtin_group_countI(DDS_DomainParticipant *self, bool subscribers);
