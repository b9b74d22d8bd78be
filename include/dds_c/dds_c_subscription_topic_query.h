/* The value types of topic queries (a selection of samples already in the
 * matched writers' histories, and the request that carries it) and the
 * sequences of topic queries and of those values. */
#ifndef dds_c_subscription_topic_query_h
#define dds_c_subscription_topic_query_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_sequence.h"

DDS_C_BEGIN_DECLS

/* A topic query of a data reader. */
typedef struct DDS_TopicQueryImpl DDS_TopicQuery;
/* References to topic queries: the sequence neither creates nor deletes
 * the queries it lists. */
DDS_SEQUENCE_DECLARE(DDS_TopicQuerySeq, DDS_TopicQuery *, DDS_C_API)

typedef enum DDS_TopicQuerySelectionKind {
    /* The samples in the writers' histories when the query arrives. */
    DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT = 0,
    /* The query stays active for samples written later. */
    DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS = 1
} DDS_TopicQuerySelectionKind;
/* A new element is DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT. */
DDS_SEQUENCE_DECLARE(DDS_TopicQuerySelectionKindSeq, DDS_TopicQuerySelectionKind, DDS_C_API)

/* Which samples a topic query asks for. The strings and the parameters
 * belong to the value. */
typedef struct DDS_TopicQuerySelection {
    /* Optional: NULL stands for the SQL filter. */
    char *filter_class_name;
    char *filter_expression;
    DDS_StringSeq filter_parameters;
    DDS_TopicQuerySelectionKind kind;
} DDS_TopicQuerySelection;

/* No filter class, an empty expression, no parameters, kind 0. FALSE for
 * a NULL self or an exhausted heap (what was allocated is released). */
DDS_C_API DDS_Boolean DDS_TopicQuerySelection_initialize(DDS_TopicQuerySelection *self);
/* As initialize, with an empty filter class name when params asks for
 * optional members; with allocate_memory false it only resets the strings
 * already there to empty ones. */
DDS_C_API DDS_Boolean DDS_TopicQuerySelection_initialize_w_params(DDS_TopicQuerySelection *self,
                                                                  const DDS_TypeAllocationParams_t *params);
/* Frees the strings (NULL afterwards) and the parameters; kind is left. */
DDS_C_API void DDS_TopicQuerySelection_finalize(DDS_TopicQuerySelection *self);
/* Deep copy into an initialized value; FALSE for a NULL argument or an
 * exhausted heap (the destination is then partly copied). */
DDS_C_API DDS_Boolean DDS_TopicQuerySelection_copy(DDS_TopicQuerySelection *self, const DDS_TopicQuerySelection *src);
DDS_SEQUENCE_DECLARE(DDS_TopicQuerySelectionSeq, DDS_TopicQuerySelection, DDS_C_API)

/* A topic query as its reader sends it to the writers. */
typedef struct DDS_TopicQueryData {
    DDS_TopicQuerySelection topic_query_selection;
    DDS_SequenceNumber_t sync_sequence_number;
    char *topic_name;
    /* The reader on whose behalf the query is made. */
    DDS_GUID_t original_related_reader_guid;
} DDS_TopicQueryData;

/* An initialized selection, sequence number 0, an empty topic name and a
 * zero GUID. FALSE for a NULL self or an exhausted heap. */
DDS_C_API DDS_Boolean DDS_TopicQueryData_initialize(DDS_TopicQueryData *self);
/* Finalizes the selection and frees the topic name (NULL afterwards). */
DDS_C_API void DDS_TopicQueryData_finalize(DDS_TopicQueryData *self);
DDS_C_API DDS_Boolean DDS_TopicQueryData_copy(DDS_TopicQueryData *self, const DDS_TopicQueryData *src);
DDS_SEQUENCE_DECLARE(DDS_TopicQueryDataSeq, DDS_TopicQueryData, DDS_C_API)

DDS_C_END_DECLS

#endif
