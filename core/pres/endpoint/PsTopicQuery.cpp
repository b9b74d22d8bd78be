// Topic queries: the reader side keeps each reader's queries in its record
// and hands them to the library's callbacks; the writer side compiles a
// query's selection and answers it from the matched writers' histories.
// One file for both ends because they share the query's record and its
// selection's form.
#include "core/pres/endpoint/PsTopicQuery.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsStatus.h"
#include "core/pres/topic/ContentFilterType.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"

// Keeps the topic queries of each reader and answers queries from the histories of writers. On the
// reader side a query is created disabled, listed under the reader's mutex, enabled through a
// process-wide callback, and on deletion unlinked first, then withdrawn, reported to the finalize
// callback and freed outside that mutex. On the writer side a dispatch finds the writers that
// answer the request, compiles the selection anew for each of them, tests their history changes
// one by one, and hands marked copies of those that pass to a local reader or to the wire.
struct PRESTopicQuery {
    // Creating a query takes no reference on the reader, and finalizeQuery reads reader->service
    // through this pointer, so a query has to be deleted while its reader still exists.
    PRESPsReader *reader = nullptr;
    unsigned char guid[16] = {};
    PRESTopicQuerySelection selection{};
    void *userObject = nullptr;
    // Set by PRESTopicQuery_enable once the callback agrees, and not cleared again for the life of
    // the query.
    bool enabled = false;
};

namespace {

// The filter class a selection without one stands for.
constexpr const char *kDefaultFilterClass = "DDSSQL";

// A function left NULL is skipped: enabling then succeeds without asking anyone, and deletion goes
// straight on to freeing.
struct Callbacks {
    PRESTopicQueryEnableFunction enable = nullptr;
    void *enableParam = nullptr;
    PRESTopicQueryFinalizeFunction finalize = nullptr;
    void *finalizeParam = nullptr;
};

// The library sets its callbacks once for every reader of the process.
std::mutex g_callbacksMutex;
Callbacks g_callbacks;  // guarded by g_callbacksMutex

// Returns a copy so that the caller runs a callback after g_callbacksMutex is released; a callback
// that calls PRESTopicQuery_setCallbacks therefore does not block on it.
Callbacks callbacks() {
    REDALeafLock lock(g_callbacksMutex);
    return g_callbacks;
}

// Replaces the string at *dst, which must be NULL or a core heap string. The old one is freed
// first, so src must not point into it. A NULL src leaves *dst NULL and counts as success; false
// means that the duplicate could not be made.
bool copyString(char **dst, const char *src) {
    OVXOsapiHeap_freeString(*dst);
    *dst = nullptr;
    if (src == nullptr) {
        return true;
    }
    *dst = OVXOsapiUtility_strDuplicate(src);
    return *dst != nullptr;
}

void freeQuery(PRESTopicQuery *q) {
    PRESTopicQuerySelection_finalize(&q->selection);
    OVXOsapiHeap_delete(q);
}

// Unlinks the query of reader; false when reader does not own it.
bool unlink(PRESPsReader *reader, PRESTopicQuery *query) {
    // Only the pointer value is compared, so query is not dereferenced before it is known to be in
    // the list.
    REDALeafLock lock(reader->mutex);
    auto &list = reader->topicQueries.list;
    auto at = std::find(list.begin(), list.end(), query);
    if (at == list.end()) {
        return false;
    }
    list.erase(at);
    return true;
}

// Expects a query that is already out of its reader's list, so that lookups no longer find it. The
// callback still receives a complete query with its GUID, selection and user object; the memory
// goes last.
void finalizeQuery(PRESTopicQuery *query, REDAWorker *worker) {
    // The participants of other processes forget it: none answers it any
    // more, even a writer that matches the reader later.
    PRESServiceRequestWire_withdraw(query->reader->service, PRES_TOPIC_QUERY_SERVICE_REQUEST_ID, query->guid);
    const Callbacks cb = callbacks();
    if (cb.finalize != nullptr) {
        cb.finalize(cb.finalizeParam, query, worker);
    }
    freeQuery(query);
}

// ------------------------------------------------------------ writer side

// A compiled selection for one type.
struct CompiledSelection {
    PRESContentFilterTypeTable *table = nullptr;
    std::string className;
    PRESContentFilterType type{};
    void *compiled = nullptr;
    // Kept apart from compiled because compile can fail after the filter class was acquired, and
    // the class must then still be released.
    bool acquired = false;

    // The compiled form goes first: type.finalize belongs to the acquired class and uses its
    // type.internal, so the class is released only afterwards.
    ~CompiledSelection() {
        if (compiled != nullptr && type.finalize != nullptr) {
            type.finalize(nullptr, type.internal, compiled);
        }
        if (acquired) {
            PRESContentFilterTypeTable_release(table, className.c_str(), nullptr);
        }
    }
    // Call it once per object. On false the object may already hold the class or a compiled form;
    // the destructor gives back whatever was obtained.
    bool compile(PRESContentFilterTypeTable *filters, const PRESTopicQuerySelection &s, const void *typeCode) {
        table = filters;
        // A class name that is NULL or has no characters selects kDefaultFilterClass. The name is
        // kept in the object because the destructor needs it for the release.
        className =
            s.filterClassName != nullptr && s.filterClassName[0] != '\0' ? s.filterClassName : kDefaultFilterClass;
        if (filters == nullptr || !PRESContentFilterTypeTable_acquire(filters, className.c_str(), &type, nullptr)) {
            return false;
        }
        acquired = true;
        // The filter classes take a parameter array even when it is empty.
        std::vector<const char *> params;
        const char *p = s.filterParameters;
        for (DDS_Long i = 0, n = PRESTopicQuerySelection_getParameterCount(&s); i < n; ++i) {
            params.push_back(p);
            // Steps over the string and its zero byte: with the parameters 10 and RED, the second
            // pointer lies 3 bytes after the first. The pointers borrow the selection's buffer, so
            // it must stay unchanged during the compile call.
            p += std::strlen(p) + 1;
        }
        // With no parameters the call gets this one-element array and a count of 0, since data()
        // of an empty vector may be NULL.
        static const char *const kNone[1] = {nullptr};
        // Starts as a failure, so a filter class that returns without writing the status is not
        // taken for a success.
        DDS_Long status = 1;
        compiled = type.compile(nullptr, type.internal, s.filterExpression != nullptr ? s.filterExpression : "",
                                params.empty() ? kNone : params.data(), static_cast<DDS_Long>(params.size()), typeCode,
                                nullptr, nullptr, &status);
        return status == 0;
    }
    // Valid only after compile returned true, as it uses the class's evaluate function and the
    // compiled form.
    bool passes(const void *sample, const PRESPsChange *change) const {
        const PRESFilterSampleInfo info = PRESPsChange_filterInfo(change);
        return type.evaluate(nullptr, type.internal, compiled, sample, &info) != 0;
    }
};

// A copy of src that the reader files as a reply to the query.
PRESPsChange *replyOf(PRESPsWriter *w, const PRESPsChange *src, const unsigned char guid[16]) {
    // The reply is a separate change with its own payload, because the reply mark and the query
    // GUID must not appear on the change that stays in the history.
    PRESPsChange *c = PRESPsChangePool_get(w->changePool, src->payloadLength);
    if (c == nullptr) {
        return nullptr;
    }
    c->writer = w;
    // The one reference belongs to the caller. The writer's count goes up as well, because the new
    // change points to the writer.
    c->refs.store(1, std::memory_order_relaxed);
    w->refs.fetch_add(1, std::memory_order_relaxed);
    // The reply keeps the sequence number, key, timestamps and identity of the source change, so
    // it stands for the original sample and not for a new write.
    c->sn = src->sn;
    c->kind = src->kind;
    c->key = src->key;
    c->sourceTimestamp = src->sourceTimestamp;
    c->expiresAt = src->expiresAt;
    c->writerGuid = src->writerGuid;
    c->ownershipStrength = src->ownershipStrength;
    c->identityGuid = src->identityGuid;
    c->identitySn = src->identitySn;
    if (src->payloadLength != 0) {
        std::memcpy(c->payload, src->payload, src->payloadLength);
    }
    c->payloadLength = src->payloadLength;
    const PRESPsChangeRare &from = PRESPsChange_rareView(src);
    // The related identity is copied first; if that or getting the rare part fails, rare is NULL
    // and the half-built reply is released.
    PRESPsChangeRare *rare = PRESPsChange_setRelated(c, from.relatedGuid, from.relatedSn, from.relatedSourceGuid)
                                 ? PRESPsChange_rare(c)
                                 : nullptr;
    if (rare == nullptr) {
        PRESPsChange_release(c);
        return nullptr;
    }
    rare->topicQueryReply = true;
    std::memcpy(rare->topicQueryGuid, guid, 16);
    return c;
}

// Whether the writer's sample in change passes the selection.
bool selects(PRESPsWriter *w, const CompiledSelection &selection, const PRESPsChange *change) {
    // Changes of another kind, such as those that carry no written data, never match, nor do
    // samples of a type whose plugin cannot deserialize or create samples.
    if (change->kind != PRES_PS_CHANGE_WRITE || change->payload == nullptr || w->plugin.deserialize == nullptr ||
        w->plugin.createSample == nullptr) {
        return false;
    }
    void *sample = w->plugin.createSample(w->endpointData);
    if (sample == nullptr) {
        return false;
    }
    OVXCdrStream stream(static_cast<const unsigned char *>(change->payload), change->payloadLength,
                        OVXCdrEncodingVersion::XCDR1, true);
    int drop = 0;
    // The filter runs only on a sample that was deserialized successfully; a payload that cannot
    // be read counts as not selected. The temporary sample is destroyed in either case.
    const bool passes = w->plugin.deserialize(w->endpointData, &sample, &drop, &stream, 1, 1, nullptr) != 0 &&
                        selection.passes(sample, change);
    w->plugin.destroySample(w->endpointData, sample);
    return passes;
}

// The querying reader among the writer's matched readers, referenced; NULL
// when the writer is not matched with it or does not answer topic queries.
PRESPsReader *matchedReader(PRESPsWriter *w, const MIGRtpsGuid &guid) {
    REDALeafLock lock(w->mutex);
    if (!w->qos.topic_query_dispatch.enable) {
        return nullptr;
    }
    for (PRESPsReader *r : w->readers) {
        if (OVXOsapiGuid_equals(r->guid, guid)) {
            // The reference is taken while the writer's mutex is still held, so the reader stays
            // usable after the unlock. The caller must release it.
            r->refs.fetch_add(1, std::memory_order_relaxed);
            return r;
        }
    }
    return nullptr;
}

// Whether the writer answers topic queries and is matched with that reader
// of another process.
bool remotelyMatched(PRESPsWriter *w, const MIGRtpsGuid &reader) {
    {
        // The mutex is held only for the QoS check and is free again before the remote lookup. The
        // check is repeated here because a NULL from matchedReader can mean either no dispatch or
        // no local match.
        REDALeafLock lock(w->mutex);
        if (!w->qos.topic_query_dispatch.enable) {
            return false;
        }
    }
    return PRESPsRemote_isMatchedWithRemoteReader(w, reader);
}

// The writer's replies to the request: delivered to r, or, without r (a
// reader of another process), sent to the reader's participant. False when
// the selection cannot be compiled.
// The writer took the query on: its service-request status counts it and
// names it, and its listener hears of it. Queries are not followed to their
// end here, so the current count stays as it is.
void noteAccepted(PRESPsWriter *w, const PRESTopicQueryRequest *request, REDAWorker *worker) {
    PRESServiceRequestAcceptedStatus status{};
    {
        REDALeafLock lock(w->mutex);
        // A writer that is already deleted gets no count and no notification.
        if (w->deleted) {
            return;
        }
        PRESServiceRequestAcceptedStatus &s = w->serviceRequest;
        PRESPsStatus_addCount(1, s.totalCount, s.totalCountChange);
        std::memcpy(s.lastRequestHandle.key_hash.value, request->guid, 16);
        s.lastRequestHandle.key_hash.length = 16;
        s.lastRequestHandle.kind = 1;
        s.serviceId = 1;  // topic queries
        PRESPsEndpoint_raiseLocked(w, PRES_STATUS_SERVICE_REQUEST_ACCEPTED);
        // The status is copied under the lock so that the notification below can run without the
        // writer's mutex and still pass a consistent set of values.
        status = s;
    }
    PRESPsEndpoint_notify(w, PRES_STATUS_SERVICE_REQUEST_ACCEPTED, PRES_PS_SERVICE_LISTENER_ON_SERVICE_REQUEST_ACCEPTED,
                          &status, worker);
}

bool answer(PRESPsWriter *w, PRESPsReader *r, PRESContentFilterTypeTable *filters, const PRESTopicQueryRequest *request,
            DDS_Long *sent, REDAWorker *worker) {
    // Compiled per writer because the type code comes from that writer's plugin.
    CompiledSelection selection;
    if (!selection.compile(filters, *request->selection, w->plugin.typeCode)) {
        return false;
    }
    // Follows the successful compile and precedes the history scan, so a query counts as accepted
    // even if no sample passes.
    noteAccepted(w, request, worker);
    std::vector<PRESPsChange *> history;
    PRESPsWriter_snapshotHistory(w, &history);
    std::vector<PRESPsChange *> replies;
    for (PRESPsChange *c : history) {
        if (selects(w, selection, c)) {
            PRESPsChange *reply = replyOf(w, c, request->guid);
            // A reply that could not be allocated is left out; the rest are still sent and the
            // result stays true.
            if (reply != nullptr) {
                replies.push_back(reply);
            }
        }
        // Each entry of the snapshot is released here, selected or not, since a reply does not
        // depend on its source change.
        PRESPsChange_release(c);
    }
    // The replies arrive as one step, like a late joiner's history.
    std::uint64_t unused = 0;
    if (!replies.empty() && r != nullptr) {
        PRESPsReader_deliverSet(r, replies.data(), replies.size(), false, &unused, nullptr, worker);
    } else if (!replies.empty()) {
        PRESServiceRequestWire_sendReplies(w->service, w->guid, request->reader, request->guid, replies.data(),
                                           replies.size());
    }
    // Adds to the value instead of setting it, so that the service dispatch gets a total over its
    // writers: 3 replies from one and 2 from another give 5.
    if (sent != nullptr) {
        *sent += static_cast<DDS_Long>(replies.size());
    }
    // Gives up the reference that replyOf handed over, now that delivery or sending has returned.
    for (PRESPsChange *c : replies) {
        PRESPsChange_release(c);
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ selections

bool PRESTopicQuerySelection_initialize(PRESTopicQuerySelection *self) {
    // The fields are overwritten without being freed, so a selection that already holds strings
    // must go through PRESTopicQuerySelection_finalize first.
    if (self == nullptr) {
        return false;
    }
    *self = PRESTopicQuerySelection{};
    return true;
}

// The reset at the end clears the pointers, so a finalized selection can be filled again and holds
// nothing to free twice.
void PRESTopicQuerySelection_finalize(PRESTopicQuerySelection *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_freeString(self->filterClassName);
    OVXOsapiHeap_freeString(self->filterExpression);
    if (self->filterParameters != nullptr) {
        OVXOsapiHeap_freeArray(self->filterParameters);
    }
    *self = PRESTopicQuerySelection{};
}

// A failure can leave self with some fields already replaced. What it holds is still owned by it,
// so the caller finalizes it, as PRESPsReader_createTopicQuery does through freeQuery.
bool PRESTopicQuerySelection_copy(PRESTopicQuerySelection *self, const PRESTopicQuerySelection *src) {
    if (self == nullptr || src == nullptr) {
        return false;
    }
    if (!copyString(&self->filterClassName, src->filterClassName) ||
        !copyString(&self->filterExpression, src->filterExpression)) {
        return false;
    }
    if (self->filterParameters != nullptr) {
        OVXOsapiHeap_freeArray(self->filterParameters);
        self->filterParameters = nullptr;
    }
    self->filterParametersLength = 0;
    self->filterParametersMaximum = 0;
    if (src->filterParameters != nullptr && src->filterParametersLength > 0) {
        self->filterParameters = OVXOsapiHeap_allocateArray<char>(static_cast<std::size_t>(src->filterParametersLength),
                                                                  "PRESTopicQueryParameters");
        if (self->filterParameters == nullptr) {
            return false;
        }
        std::memcpy(self->filterParameters, src->filterParameters,
                    static_cast<std::size_t>(src->filterParametersLength));
        self->filterParametersLength = src->filterParametersLength;
        // The maximum is the size of the block just allocated, not the source's maximum, which may
        // be larger.
        self->filterParametersMaximum = src->filterParametersLength;
    }
    self->kind = src->kind;
    return true;
}

DDS_Long PRESTopicQuerySelection_getParameterCount(const PRESTopicQuerySelection *self) {
    if (self == nullptr || self->filterParameters == nullptr || self->filterParametersLength <= 2) {
        return 0;
    }
    // The block holds each parameter and its zero byte, then two more bytes.
    DDS_Long count = 0;
    for (DDS_Long i = 0; i < self->filterParametersLength - 2; ++i) {
        count += self->filterParameters[i] == '\0' ? 1 : 0;
    }
    return count;
}

// ------------------------------------------------------------ reader side

PRESPsReaderTopicQueries::~PRESPsReaderTopicQueries() {
    // Frees the memory only: nothing is withdrawn and no callback runs. After
    // PRESPsReader_deleteAllTopicQueries the list is empty and there is nothing left to do here.
    for (PRESTopicQuery *q : list) {
        freeQuery(q);
    }
}

void PRESTopicQuery_setCallbacks(PRESTopicQueryEnableFunction enable, void *enableParam,
                                 PRESTopicQueryFinalizeFunction finalize, void *finalizeParam) {
    REDALeafLock lock(g_callbacksMutex);
    // The four values are replaced together under the lock, so callbacks() cannot return a
    // function paired with the parameter of another setting.
    g_callbacks = Callbacks{enable, enableParam, finalize, finalizeParam};
}

PRESTopicQuery *PRESPsReader_createTopicQuery(PRESPsReader *reader, const unsigned char guid[16],
                                              const PRESTopicQuerySelection *selection, REDAWorker *worker) {
    // The lookup takes the reader's mutex itself, so it has to come before the lock further down.
    if (reader == nullptr || guid == nullptr || selection == nullptr ||
        PRESPsReader_lookupTopicQueryByGuid(reader, guid, worker) != nullptr) {
        return nullptr;
    }
    auto *q = OVXOsapiHeap_new<PRESTopicQuery>("PRESTopicQuery");
    if (q == nullptr) {
        return nullptr;
    }
    q->reader = reader;
    std::memcpy(q->guid, guid, 16);
    if (!PRESTopicQuerySelection_copy(&q->selection, selection)) {
        freeQuery(q);
        return nullptr;
    }
    // The query is listed only once its GUID and selection are complete, so a lookup cannot meet a
    // half-filled one.
    REDALeafLock lock(reader->mutex);
    try {
        reader->topicQueries.list.push_back(q);
    } catch (const std::bad_alloc &) {
        // A failed push_back leaves the list as it was, so the query is still owned here alone.
        freeQuery(q);
        return nullptr;
    }
    return q;
}

bool PRESPsReader_deleteTopicQuery(PRESPsReader *reader, std::uint32_t *failReason, PRESTopicQuery *query,
                                   REDAWorker *worker) {
    // Of two calls for the same query only the one that unlinks it goes on to finalize it; the
    // other fails with the reason set.
    if (reader == nullptr || query == nullptr || !unlink(reader, query)) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    finalizeQuery(query, worker);
    return true;
}

void PRESPsReader_deleteAllTopicQueries(PRESPsReader *reader, REDAWorker *worker) {
    if (reader == nullptr) {
        return;
    }
    std::vector<PRESTopicQuery *> queries;
    {
        REDALeafLock lock(reader->mutex);
        // The swap empties the reader's list in one step, so the count is already 0 when the first
        // callback runs, and the mutex is not held during the callbacks.
        queries.swap(reader->topicQueries.list);
    }
    for (PRESTopicQuery *q : queries) {
        finalizeQuery(q, worker);
    }
}

PRESTopicQuery *PRESPsReader_lookupTopicQueryByGuid(PRESPsReader *reader, const unsigned char guid[16], REDAWorker *) {
    if (reader == nullptr || guid == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(reader->mutex);
    for (PRESTopicQuery *q : reader->topicQueries.list) {
        if (OVXOsapiGuid_equalOctets(q->guid, guid)) {
            return q;
        }
    }
    return nullptr;
}

DDS_Long PRESPsReader_getTopicQueryCount(PRESPsReader *reader) {
    if (reader == nullptr) {
        return 0;
    }
    REDALeafLock lock(reader->mutex);
    return static_cast<DDS_Long>(reader->topicQueries.list.size());
}

PRESTopicQuery *PRESPsReader_getFirstTopicQuery(PRESPsReader *reader) {
    if (reader == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(reader->mutex);
    const auto &list = reader->topicQueries.list;
    // The pointer comes without a reference and is good only until the query is deleted.
    return list.empty() ? nullptr : list.front();
}

PRESTopicQuery *PRESPsReader_getNextTopicQuery(PRESPsReader *reader, const PRESTopicQuery *query) {
    if (reader == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(reader->mutex);
    const auto &list = reader->topicQueries.list;
    auto at = std::find(list.begin(), list.end(), query);
    // With the list A, B, C, the successor of A is B and that of C is NULL. A query no longer
    // listed also gives NULL, so deleting the current one during a walk ends it early.
    return at == list.end() || at + 1 == list.end() ? nullptr : *(at + 1);
}

bool PRESTopicQuery_enable(PRESTopicQuery *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    if (self->enabled) {
        return true;
    }
    const Callbacks cb = callbacks();
    // A refusal leaves the query disabled, so a later call asks the callback again.
    if (cb.enable != nullptr && !cb.enable(cb.enableParam, self)) {
        return false;
    }
    self->enabled = true;
    return true;
}

const unsigned char *PRESTopicQuery_getGuid(const PRESTopicQuery *self) { return self->guid; }
// Points into the query itself, so it must not be used after the query is deleted.
const PRESTopicQuerySelection *PRESTopicQuery_getSelection(const PRESTopicQuery *self) { return &self->selection; }
PRESPsReader *PRESTopicQuery_getReader(const PRESTopicQuery *self) { return self->reader; }
// Only stored: freeing the query does not touch the object, which stays the caller's to manage.
void PRESTopicQuery_setUserObject(PRESTopicQuery *self, void *userObject) { self->userObject = userObject; }
void *PRESTopicQuery_getUserObject(const PRESTopicQuery *self) { return self->userObject; }

// ------------------------------------------------------------ writer side

bool PRESPsService_dispatchTopicQuery(PRESPsService *service, PRESContentFilterTypeTable *filters,
                                      const PRESTopicQueryRequest *request, DDS_Long *sent, REDAWorker *worker) {
    // Cleared before the argument checks, so the caller reads 0 even when the request is rejected.
    if (sent != nullptr) {
        *sent = 0;
    }
    if (service == nullptr || request == nullptr || request->topicName == nullptr || request->selection == nullptr) {
        return false;
    }
    // The service's writers of the topic that are matched with the reader,
    // each with the reader referenced.
    std::vector<std::pair<PRESPsWriter *, PRESPsReader *>> targets;
    std::vector<PRESPsWriter *> writers;
    PRESEndpointBus_forEach(request->domainId, true, [&](void *endpoint) {
        auto *w = static_cast<PRESPsWriter *>(endpoint);
        if (w->service == service && w->topicName == request->topicName) {
            // Keeps the writer alive after the walk; each collected writer is released below,
            // either when it turns out not to match or after it has answered.
            w->refs.fetch_add(1, std::memory_order_relaxed);
            writers.push_back(w);
        }
        return true;
    });
    // A reader of another process is matched through the remote data path
    // (r stays NULL): its replies travel to its participant.
    for (PRESPsWriter *w : writers) {
        PRESPsReader *r = matchedReader(w, request->reader);
        // The local match is tried first. A reader found there is passed on for direct delivery,
        // while NULL in a target means that the replies go over the wire.
        if (r != nullptr || remotelyMatched(w, request->reader)) {
            targets.emplace_back(w, r);
        } else {
            PRESPsEndpoint_release(w, true);
        }
    }
    bool compiledAll = true;
    for (auto &[w, r] : targets) {
        // The call to answer stands on the left so that it runs for every target: if the second of
        // three fails to compile, the third still answers and the result is false.
        compiledAll = answer(w, r, filters, request, sent, worker) && compiledAll;
        if (r != nullptr) {
            PRESPsEndpoint_release(r, false);
        }
        PRESPsEndpoint_release(w, true);
    }
    // Stays true when no writer matched, with *sent at 0: having nobody to answer is not a
    // failure.
    return compiledAll;
}

bool PRESPsWriter_dispatchTopicQuery(PRESPsWriter *writer, PRESContentFilterTypeTable *filters,
                                     const PRESTopicQueryRequest *request, REDAWorker *worker) {
    // Only a match with a reader of another process counts here. No reference is taken, so the
    // caller must keep the writer alive during the call.
    if (writer == nullptr || request == nullptr || request->topicName == nullptr || request->selection == nullptr ||
        writer->topicName != request->topicName || !remotelyMatched(writer, request->reader)) {
        return false;
    }
    // The NULL reader makes answer send the replies over the wire, and the number sent is not
    // reported.
    return answer(writer, nullptr, filters, request, nullptr, worker);
}
