/* Topic queries: a reader asks the matched writers for samples already in
 * their histories that pass a selection. The writers answer that reader
 * alone; each reply sample carries DDS_TOPIC_QUERY_REPLY_SAMPLE_FLAG in its
 * sample info's flag and the query's GUID in its auxiliary_guid. The query
 * travels on the service-request channel, which the participant's
 * discovery_config.enabled_builtin_channels must enable. */
#ifndef dds_c_topic_query_h
#define dds_c_topic_query_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_subscription_topic_query.h"

DDS_C_BEGIN_DECLS

#define DDS_TOPIC_QUERY_REPLY_SAMPLE_FLAG ((DDS_Long)0x00010000)

/* A query of reader with selection (DDS_TOPIC_QUERY_SELECTION_SELECT_ALL,
 * DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER or one with a filter
 * expression). An enabled reader's query is sent at once; a disabled
 * reader's is kept unsent. NULL (logged) on failure. */
DDS_C_API DDS_TopicQuery *DDS_DataReader_create_topic_query(DDS_DataReader *self,
                                                            const DDS_TopicQuerySelection *selection);
/* PRECONDITION_NOT_MET for a query of another reader. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_topic_query(DDS_DataReader *self, DDS_TopicQuery *topic_query);
DDS_C_API DDS_TopicQuery *DDS_DataReader_lookup_topic_query(DDS_DataReader *self, const DDS_GUID_t *guid);
/* An owned sequence grows to hold every query; a loaned one too small
 * gives OUT_OF_RESOURCES with the queries that fit. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_all_topic_queries(DDS_DataReader *self, DDS_TopicQuerySeq *topic_queries);
DDS_C_API DDS_ReturnCode_t DDS_TopicQuery_get_guid(const DDS_TopicQuery *self, DDS_GUID_t *guid);
/* Fills an initialized selection with the query's. */
DDS_C_API DDS_ReturnCode_t DDS_TopicQuery_get_selection(const DDS_TopicQuery *self, DDS_TopicQuerySelection *selection);
DDS_C_API DDS_DataReader *DDS_TopicQuery_get_datareader(const DDS_TopicQuery *self);
DDS_C_API void *DDS_TopicQuery_get_user_object(const DDS_TopicQuery *self);
DDS_C_API void DDS_TopicQuery_set_user_object(DDS_TopicQuery *self, void *user_object);

DDS_C_END_DECLS

#endif
