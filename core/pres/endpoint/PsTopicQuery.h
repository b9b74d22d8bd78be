// Topic queries: a reader's request to the matched writers for samples
// already in their histories that pass a selection.
//
// The reader side keeps the queries of each reader (their GUIDs, their
// selections) and calls the library's enable and finalize callbacks; the
// library announces a query on the service-request channel. The writer side
// (PRESPsService_dispatchTopicQuery) answers a query that reached the
// participant: each writer of the query's topic that is matched with the
// querying reader sends that reader alone the samples of its history that
// pass the selection, each marked as a reply to the query.
//
// Locks: a reader's queries are guarded by its mutex; no callback, filter
// or delivery runs under it. Dispatch takes the
// writers' and the reader's locks as a write does.
#pragma once

#include <cstdint>

#include "core/pres/endpoint/PsEndpoint.h"

struct PRESTopicQuery;
struct PRESContentFilterTypeTable;

// A sample info's flag bit for a sample sent in reply to a topic query;
// the query's GUID is then in the info's auxiliary_guid.
inline constexpr DDS_Long PRES_TOPIC_QUERY_REPLY_SAMPLE_FLAG = 0x00010000;

// The selection in core form. Strings from the core heap (NULL: none); the
// parameters are consecutive zero-terminated strings followed by one more
// zero byte, filterParametersLength bytes in all (0: none).
struct PRESTopicQuerySelection {
    char *filterClassName;
    char *filterExpression;
    char *filterParameters;
    DDS_Long filterParametersLength;
    DDS_Long filterParametersMaximum;
    DDS_Long kind;
};

bool PRESTopicQuerySelection_initialize(PRESTopicQuerySelection *self);
void PRESTopicQuerySelection_finalize(PRESTopicQuerySelection *self);
// Deep copy into an initialized selection; false when the heap refuses.
bool PRESTopicQuerySelection_copy(PRESTopicQuerySelection *self, const PRESTopicQuerySelection *src);
// The parameters as a list of pointers into the selection's buffer.
DDS_Long PRESTopicQuerySelection_getParameterCount(const PRESTopicQuerySelection *self);

// What the library is told: a query is enabled (it announces it; false
// refuses the enabling) and a query is going (it withdraws the announcement
// and forgets its own record). Set once by the library.
typedef bool (*PRESTopicQueryEnableFunction)(void *param, PRESTopicQuery *query);
typedef void (*PRESTopicQueryFinalizeFunction)(void *param, PRESTopicQuery *query, REDAWorker *worker);
void PRESTopicQuery_setCallbacks(PRESTopicQueryEnableFunction enable, void *enableParam,
                                 PRESTopicQueryFinalizeFunction finalize, void *finalizeParam);

// A new disabled query of reader. NULL for a bad argument, a GUID the
// reader already has, or an exhausted heap.
PRESTopicQuery *PRESPsReader_createTopicQuery(PRESPsReader *reader, const unsigned char guid[16],
                                              const PRESTopicQuerySelection *selection, REDAWorker *worker);
// Runs the finalize callback and frees the query; false (reason
// PRES_RETCODE_PRECONDITION_NOT_MET) when reader does not own it.
bool PRESPsReader_deleteTopicQuery(PRESPsReader *reader, std::uint32_t *failReason, PRESTopicQuery *query,
                                   REDAWorker *worker);
// Every query of the reader, as deleteTopicQuery does.
void PRESPsReader_deleteAllTopicQueries(PRESPsReader *reader, REDAWorker *worker);
PRESTopicQuery *PRESPsReader_lookupTopicQueryByGuid(PRESPsReader *reader, const unsigned char guid[16],
                                                    REDAWorker *worker);
DDS_Long PRESPsReader_getTopicQueryCount(PRESPsReader *reader);
// In creation order; NULL after the last.
PRESTopicQuery *PRESPsReader_getFirstTopicQuery(PRESPsReader *reader);
PRESTopicQuery *PRESPsReader_getNextTopicQuery(PRESPsReader *reader, const PRESTopicQuery *query);

// Runs the enable callback once; true when the query is (now) enabled.
bool PRESTopicQuery_enable(PRESTopicQuery *self, REDAWorker *worker);
const unsigned char *PRESTopicQuery_getGuid(const PRESTopicQuery *self);
const PRESTopicQuerySelection *PRESTopicQuery_getSelection(const PRESTopicQuery *self);
PRESPsReader *PRESTopicQuery_getReader(const PRESTopicQuery *self);
void PRESTopicQuery_setUserObject(PRESTopicQuery *self, void *userObject);
void *PRESTopicQuery_getUserObject(const PRESTopicQuery *self);

// ------------------------------------------------------------ writer side

// A query as it reached a participant. Everything is borrowed.
struct PRESTopicQueryRequest {
    DDS_Long domainId;
    unsigned char guid[16];
    MIGRtpsGuid reader;  // the querying reader
    const char *topicName;
    const PRESTopicQuerySelection *selection;
};

// Every writer of service on the request's topic that dispatches topic
// queries (its topic_query_dispatch) and is matched with the querying
// reader sends it the samples of its history (alive ones, oldest
// first) that pass the selection, filtered with the class of filters the
// selection names. *sent (when not NULL) receives the number of samples
// sent. False when the selection cannot be compiled.
bool PRESPsService_dispatchTopicQuery(PRESPsService *service, PRESContentFilterTypeTable *filters,
                                      const PRESTopicQueryRequest *request, DDS_Long *sent, REDAWorker *worker);
// The request answered by one writer alone, when it dispatches topic
// queries and is matched with the querying reader of another process (a
// query that came before the two matched). False otherwise or when the
// selection cannot be compiled.
bool PRESPsWriter_dispatchTopicQuery(PRESPsWriter *writer, PRESContentFilterTypeTable *filters,
                                     const PRESTopicQueryRequest *request, REDAWorker *worker);
