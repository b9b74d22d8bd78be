// What the builtin channels use of topic queries.
#pragma once

#include "core/pres/endpoint/PsTopicQuery.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_subscription_topic_query.h"

// Fills an initialized core selection: the strings copied, the parameters
// joined into one buffer (each followed by a zero byte, then one more).
// False (logged) when a parameter is NULL or the heap refuses.
bool DDS_TopicQuerySelection_to_pres(const DDS_TopicQuerySelection *self, PRESTopicQuerySelection *core);
// The reverse, into an initialized selection.
DDS_ReturnCode_t DDS_TopicQuerySelection_from_presI(DDS_TopicQuerySelection *self, const PRESTopicQuerySelection *core);
// Sends the queries made while the reader was disabled, now that it is
// enabled (a query that cannot be sent stays unsent, logged).
void DDS_DataReader_enable_topic_queriesI(DDS_DataReader *self, REDAWorker *worker);
// Deletes the topic queries of a reader that is going.
void DDS_DataReader_delete_topic_queriesI(DDS_DataReader *self, REDAWorker *worker);
