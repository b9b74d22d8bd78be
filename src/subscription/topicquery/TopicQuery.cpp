// Topic queries of a reader: creation with a GUID, the announcement on the
// service-request channel, lookup, listing and deletion, and the callbacks
// through which the core enables and finalizes a query.
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_domain_services.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_topic_query.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/subscription/topicquery/TopicQueryImpl.h"

// Each topic query gets a record tied to its reader, and the record and the core's query point at
// each other: query leads to the core object, whose user object leads back. Creation derives a
// GUID, hands the selection to the core and enables the query at once if the reader is enabled;
// otherwise DDS_DataReader_enable_topic_queriesI does so later. On enabling, a callback writes the
// serialized query as a service request; on finalizing, another disposes that request and frees
// the record. Deletion therefore goes through the core, and lookup and listing read the records
// back from the core's user objects.
struct DDS_TopicQueryImpl {
    // Set by createQuery once the core has made the query. GUID and selection are read through it
    // and are not copied into the record.
    PRESTopicQuery *query;
    // Valid once the query was sent.
    DDS_InstanceHandle_t handle;
    // The application's pointer, stored and returned as given; nothing here dereferences or frees
    // it.
    void *user_object;
    // The reader that made the query. Deletion compares it with the reader it is called on, and
    // the callbacks reach the participant through it.
    DDS_DataReader *reader;
    // Copied into the announced data. DDS_DataReader_create_topic_query passes the creating
    // reader's own GUID.
    DDS_GUID_t original_related_reader_guid;
};

namespace {

// The submodule the messages are logged under; only a null filter parameter is logged under
// infrastructure instead.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// Numbers the queries for their GUIDs: two queries never share one.
// Process-wide because a GUID must be unique whatever reader made it.
std::atomic<DDS_UnsignedLongLong> g_nextQuery{0};

// A reader's GUID is the 16-byte key hash of its instance handle, so the core need not be asked
// for it.
DDS_GUID_t guidOf(DDS_DataReader *reader) {
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(&reader->_entity);
    DDS_GUID_t guid{};
    std::memcpy(guid.value, handle.key_hash.value, 16);
    return guid;
}

DDS_DomainParticipant *participantOf(DDS_DataReader *reader) { return reader->_entity._participant; }

// Replaces the owned string in *dst by a copy of src. The old string is freed first, so src must
// not point into it. A null src clears *dst and counts as success; false means that the copy
// failed, and *dst is then null.
bool copyString(char **dst, const char *src) {
    DDS_String_free(*dst);
    *dst = src == nullptr ? nullptr : DDS_String_dup(src);
    return src == nullptr || *dst != nullptr;
}

// The request body of the query: its data as CDR in a service request.
DDS_ReturnCode_t announce(DDS_TopicQuery *tq) {
    static const char *const METHOD_NAME = "DDS_DataReader_announce_topic_query";
    DDS_DataReader *reader = tq->reader;
    // Both records are zeroed here because the end of the function finalizes both, even when the
    // first initialize fails and the second is not reached.
    DDS_TopicQueryData data{};
    DDS_ServiceRequest request{};
    // ERROR stands until the write has succeeded: the failing branches only log and fall through
    // to the finalizers.
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    if (!DDS_TopicQueryData_initialize(&data) || !DDS_ServiceRequest_initialize(&request)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s, "service request");
    } else if (DDS_TopicQuerySelection_from_presI(&data.topic_query_selection,
                                                  PRESTopicQuery_getSelection(tq->query)) != DDS_RETCODE_OK ||
               !copyString(&data.topic_name, reader->_topic_name) ||
               (data.topic_query_selection.filter_class_name == nullptr &&
                !copyString(&data.topic_query_selection.filter_class_name, "DDSSQL"))) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s, "topic query data");
    } else {
        // At this point an absent filter class name has been filled in as DDSSQL, so the announced
        // selection names its filter while the core's own selection is left unchanged.
        data.original_related_reader_guid = tq->original_related_reader_guid;
        request.service_id = DDS_TOPIC_QUERY_SERVICE_REQUEST_ID;
        // The query's GUID becomes the instance id of the request, which lets withdraw address the
        // same instance later.
        std::memcpy(request.instance_id.value, PRESTopicQuery_getGuid(tq->query), 16);
        DDS_UnsignedLong size = 0;
        std::vector<unsigned char> bytes;
        // The query is serialized in two layers: its data becomes the octets of request_body, then
        // the whole request is measured with a null buffer. The body has to be filled first, or
        // the size would not include it.
        if (!DDS_TopicQueryHelper_topic_query_to_octet_seq(&data, &request.request_body) ||
            !DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(nullptr, &size, &request)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "serialize the topic query");
        } else {
            // An allocation failure must not leave as an exception, since this runs inside a
            // callback from the core. The empty vector carries the failure to the test below.
            try {
                bytes.resize(size);
            } catch (const std::bad_alloc &) {
                bytes.clear();
            }
            REDAWorker *worker = ddsparticipant::workerOf(participantOf(reader), METHOD_NAME);
            // An empty buffer stands for a failed resize as well as for a size of 0. Buffer and
            // worker are tested before the request is serialized, and the write comes last, so
            // nothing is sent unless the earlier steps worked.
            if (bytes.empty() || worker == nullptr ||
                !DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(bytes.data()), &size,
                                                                  &request) ||
                !PRESParticipant_writeBuiltinChannelSample(DDS_ParticipantHead_of(participantOf(reader))->core,
                                                           DDS_SERVICE_REQUEST_TOPIC_NAME, bytes.data(), size, nullptr,
                                                           worker)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "service request write");
            } else {
                // The handle is filled in only after a successful write. Its kind is what withdraw
                // looks at: a query that was not announced keeps DDS_HANDLE_NIL and causes no
                // dispose.
                std::memcpy(tq->handle.key_hash.value, request.instance_id.value, 16);
                tq->handle.key_hash.length = 16;
                tq->handle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
                rc = DDS_RETCODE_OK;
            }
        }
    }
    DDS_ServiceRequest_finalize(&request);
    DDS_TopicQueryData_finalize(&data);
    return rc;
}

// Called by the core when a query is enabled; the result tells it whether the announcement went
// out.
bool enableCallback(void *, PRESTopicQuery *query) {
    auto *tq = static_cast<DDS_TopicQuery *>(PRESTopicQuery_getUserObject(query));
    // A query without a record has no reader or topic name to announce, so it counts as a failure
    // just like a failed write.
    if (tq == nullptr || announce(tq) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_DataReader_enable_topic_queryI", OVX_LOG_ANY_FAILURE_s,
                         "announce TopicQuery");
        return false;
    }
    return true;
}

// An announced query that goes is withdrawn: its request is disposed and
// unregistered, so that no reader of the requests keeps it alive.
void withdraw(DDS_TopicQuery *tq, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DataReader_withdraw_topic_query";
    PRESParticipant *participant = DDS_ParticipantHead_of(participantOf(tq->reader))->core;
    // There is nothing to withdraw when the query was never announced, for example because it was
    // deleted while its reader was still disabled, or when the service-request channel is off.
    if (tq->handle.kind != DDS_INSTANCE_HANDLE_KIND_XCDR ||
        !PRESParticipant_isBuiltinChannelEnabled(participant, PRES_BUILTIN_CHANNEL_SERVICE_REQUEST)) {
        return;
    }
    DDS_ServiceRequest request{};
    DDS_UnsignedLong size = 0;
    std::vector<unsigned char> bytes;
    // From here ok carries the first failure forward: the later steps are skipped, but the log
    // message and the finalizer at the end are still reached.
    bool ok = DDS_ServiceRequest_initialize(&request);
    if (ok) {
        // The service id and the GUID kept in the handle are the same two values that announce
        // wrote. The body is left as initialized, because the change concerns the instance and not
        // its contents.
        request.service_id = DDS_TOPIC_QUERY_SERVICE_REQUEST_ID;
        std::memcpy(request.instance_id.value, tq->handle.key_hash.value, 16);
        ok = DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(nullptr, &size, &request);
    }
    try {
        // After a failure the size counts as 0, so that a value left behind by an unsuccessful
        // call does not decide the allocation.
        bytes.resize(ok ? size : 0);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    ok =
        ok && DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(bytes.data()), &size, &request);
    // Dispose goes first, because unregistering gives up the writer's hold on the instance. The
    // same bytes serve both changes, and a failed dispose skips the unregister.
    for (PRESPsChangeKind kind : {PRES_PS_CHANGE_DISPOSE, PRES_PS_CHANGE_UNREGISTER}) {
        ok = ok && PRESParticipant_writeBuiltinChannelChange(participant, DDS_SERVICE_REQUEST_TOPIC_NAME, kind,
                                                             bytes.data(), size, nullptr, worker);
    }
    // A failure is only logged: the query is going in any case, and this callback has no result to
    // return.
    if (!ok) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "service request dispose");
    }
    DDS_ServiceRequest_finalize(&request);
}

// The query is going: its record goes with it.
void finalizeCallback(void *, PRESTopicQuery *query, REDAWorker *worker) {
    auto *tq = static_cast<DDS_TopicQuery *>(PRESTopicQuery_getUserObject(query));
    // The user object is null when the core drops a query that never had a record attached.
    if (tq != nullptr) {
        // The withdrawal needs the reader and the handle from the record, so it comes before the
        // free. This is where the record of a created query is released; code that deletes a query
        // through the core must not free or read the record afterwards.
        withdraw(tq, worker);
        OVXOsapiHeap_freeStructure(tq);
    }
}

// The core keeps one set of query callbacks for the whole process.
void installCallbacks() {
    // Run by the first creation. With call_once, threads that create their first queries at the
    // same time wait until the callbacks are set, so none of those queries is made without them.
    static std::once_flag once;
    std::call_once(once, [] { PRESTopicQuery_setCallbacks(&enableCallback, nullptr, &finalizeCallback, nullptr); });
}

// The selection a query of reader uses in place of the reader's content
// filter; false (logged) when the filter cannot be read.
bool readerFilterSelection(DDS_DataReader *reader, DDS_TopicQuerySelection *out, const char *method) {
    // A reader on a topic without a content filter has nothing to take over, so its query selects
    // all samples.
    DDS_ContentFilteredTopic *cft = DDS_ContentFilteredTopic_narrow(reader->_topic);
    if (cft == nullptr) {
        return DDS_TopicQuerySelection_copy(out, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL) == DDS_BOOLEAN_TRUE;
    }
    // out must be initialized, since the steps below replace what it holds. A failure can leave it
    // partly filled, and the caller finalizes it then.
    if (DDS_ContentFilteredTopic_get_expression_parameters(cft, &out->filter_parameters) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "expression parameters");
        return false;
    }
    if (!copyString(&out->filter_expression, DDS_ContentFilteredTopic_get_filter_expression(cft))) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "filter expression");
        return false;
    }
    if (!copyString(&out->filter_class_name, DDS_ContentFilteredTopic_get_filter_class_name(cft))) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "filter name");
        return false;
    }
    // A content filter has no kind of its own, so the query gets the snapshot kind, as in the
    // select-all selection.
    out->kind = DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    return true;
}

// The common path of creation. selection must not be null. original is only stored in the record,
// while seed goes into the GUID digest together with the reader's own GUID and the query number.
// The result is null on failure.
DDS_TopicQuery *createQuery(DDS_DataReader *reader, const DDS_TopicQuerySelection *selection,
                            const DDS_GUID_t *original, const DDS_GUID_t *seed) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_topic_queryI";
    installCallbacks();
    DDS_TopicQuerySelection local{};
    if (!DDS_TopicQuerySelection_initialize(&local)) {
        return nullptr;
    }
    const DDS_TopicQuerySelection *chosen = selection;
    // The constant is recognized by its address and not by its contents. A caller's own copy of it
    // has a null filter_expression, so it ends in the branch below and is refused as a bad
    // parameter.
    if (selection == &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER) {
        if (!readerFilterSelection(reader, &local, METHOD_NAME)) {
            DDS_TopicQuerySelection_finalize(&local);
            return nullptr;
        }
        chosen = &local;
    } else if (selection->filter_expression == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "filter_expression cannot be NULL");
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "selection");
        DDS_TopicQuerySelection_finalize(&local);
        return nullptr;
    }
    DDS_TopicQuery *result = nullptr;
    DDS_GUID_t guid{};
    const DDS_GUID_t readerGuid = guidOf(reader);
    PRESTopicQuerySelection core{};
    REDAWorker *worker = ddsparticipant::workerOf(participantOf(reader), METHOD_NAME);
    // A number is used up even if creation fails later, so gaps can occur. Relaxed order is enough
    // because only the uniqueness of the number counts; no other data is passed between threads
    // through it.
    if (DDS_TopicQueryHelper_compute_topic_query_guid(
            &guid, chosen, &readerGuid, seed, g_nextQuery.fetch_add(1, std::memory_order_relaxed)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "TopicQuery GUID");
    } else if (auto *tq = OVXOsapiHeap_allocateStructure<DDS_TopicQuery>("struct DDS_TopicQueryImpl"); tq == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "TopicQuery");
    } else {
        tq->reader = reader;
        tq->handle = DDS_HANDLE_NIL;
        tq->original_related_reader_guid = *original;
        PRESTopicQuerySelection_initialize(&core);
        if (worker == nullptr || !DDS_TopicQuerySelection_to_pres(chosen, &core) ||
            (tq->query = PRESPsReader_createTopicQuery(reader->_reader, guid.value, &core, worker)) == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s, "TopicQuery");
            // The core has no query at this point, so no finalize callback will come and the
            // record is freed directly.
            OVXOsapiHeap_freeStructure(tq);
        } else {
            // This must precede enabling: enableCallback finds the record through the user object
            // and fails without it. From here on the record belongs to finalizeCallback.
            PRESTopicQuery_setUserObject(tq->query, tq);
            result = tq;
            // On a disabled reader the query is only created, and it counts as a success. It is
            // announced when the reader's queries are enabled.
            if (DDS_Entity_is_enabled(&reader->_entity) && !PRESTopicQuery_enable(tq->query, worker)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enable TopicQuery");
                std::uint32_t reason = 0;
                // Deleting through the core runs finalizeCallback, which frees the record, so a
                // free here would be a second one. The reason is not evaluated.
                PRESPsReader_deleteTopicQuery(reader->_reader, &reason, tq->query, worker);
                result = nullptr;
            }
        }
        PRESTopicQuerySelection_finalize(&core);
    }
    // local is finalized even when the caller's selection was used; it is then still as
    // initialized.
    DDS_TopicQuerySelection_finalize(&local);
    return result;
}

}  // namespace

// ---------------------------------------------------------- conversions

bool DDS_TopicQuerySelection_to_pres(const DDS_TopicQuerySelection *self, PRESTopicQuerySelection *core) {
    static const char *const METHOD_NAME = "DDS_TopicQuerySelection_to_pres";
    // The result is built in made and reaches core only at the end, so a failure leaves core as it
    // was.
    PRESTopicQuerySelection made{};
    made.kind = static_cast<DDS_Long>(self->kind);
    const auto dup = [](const char *s) { return s == nullptr ? nullptr : OVXOsapiUtility_strDuplicate(s); };
    made.filterClassName = dup(self->filter_class_name);
    made.filterExpression = dup(self->filter_expression);
    // A null copy is a failure only where the source was not null; an absent name or expression
    // stays null in the core's form.
    if ((self->filter_class_name != nullptr && made.filterClassName == nullptr) ||
        (self->filter_expression != nullptr && made.filterExpression == nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy filter expression");
        PRESTopicQuerySelection_finalize(&made);
        return false;
    }
    const DDS_Long count = DDS_StringSeq_get_length(&self->filter_parameters);
    // Without parameters the block stays null and both lengths stay 0.
    if (count > 0) {
        // The parameters are packed into one block, each with its terminator, followed by two more
        // zero bytes. For "10" and "abc" that makes 2 + 3 + 4 = 9 bytes: the strings start at
        // offsets 0 and 3, and offsets 7 and 8 hold the closing zeros.
        std::size_t total = 2;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *p = DDS_StringSeq_get(&self->filter_parameters, i);
            // A null element has no form in the packed block, so it fails the whole conversion.
            // The second loop relies on this test and calls strlen without one.
            if (p == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "string value");
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                 "convert filter parameters to a formatted string");
                PRESTopicQuerySelection_finalize(&made);
                return false;
            }
            total += std::strlen(p) + 1;
        }
        made.filterParameters = OVXOsapiHeap_allocateArray<char>(total, "PRESTopicQueryParameters");
        if (made.filterParameters == nullptr) {
            PRESTopicQuerySelection_finalize(&made);
            return false;
        }
        // Zeroing supplies the terminators: the loop below copies only the characters and steps
        // one byte past them.
        std::memset(made.filterParameters, 0, total);
        char *at = made.filterParameters;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *p = DDS_StringSeq_get(&self->filter_parameters, i);
            const std::size_t n = std::strlen(p);
            std::memcpy(at, p, n);
            at += n + 1;
        }
        made.filterParametersLength = static_cast<DDS_Long>(total);
        made.filterParametersMaximum = static_cast<DDS_Long>(total);
    }
    // What core held before is released first, so core must be initialized. The assignment then
    // hands over the strings and the block of made, which is why made is not finalized on this
    // path.
    PRESTopicQuerySelection_finalize(core);
    *core = made;
    return true;
}

// The reverse of DDS_TopicQuerySelection_to_pres. self must be initialized, because its old
// strings are freed as they are replaced. On failure it can be partly overwritten and is left to
// the caller to finalize.
DDS_ReturnCode_t DDS_TopicQuerySelection_from_presI(DDS_TopicQuerySelection *self,
                                                    const PRESTopicQuerySelection *core) {
    if (!copyString(&self->filter_class_name, core->filterClassName) ||
        !copyString(&self->filter_expression, core->filterExpression)) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_Long count = PRESTopicQuerySelection_getParameterCount(core);
    if (!DDS_StringSeq_ensure_length(&self->filter_parameters, count, count)) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Walks the packed block string by string: with "10" and "abc", p goes from offset 0 to 3.
    // With a count of 0 the loop does not run, so a null block is not touched.
    const char *p = core->filterParameters;
    for (DDS_Long i = 0; i < count; ++i) {
        char **slot = DDS_StringSeq_get_reference(&self->filter_parameters, i);
        if (slot == nullptr || !copyString(slot, p)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        p += std::strlen(p) + 1;
    }
    self->kind = static_cast<DDS_TopicQuerySelectionKind>(core->kind);
    return DDS_RETCODE_OK;
}

// Enables the queries the core lists for the reader, among them those created while it was
// disabled. A query that fails does not stop the others, and the caller is not told.
void DDS_DataReader_enable_topic_queriesI(DDS_DataReader *self, REDAWorker *worker) {
    for (PRESTopicQuery *q = PRESPsReader_getFirstTopicQuery(self->_reader); q != nullptr;
         q = PRESPsReader_getNextTopicQuery(self->_reader, q)) {
        (void)PRESTopicQuery_enable(q, worker);
    }
}

// Accepts a null reader and one without a core reader. The records go with the queries through
// finalizeCallback, so pointers the application still holds become invalid.
void DDS_DataReader_delete_topic_queriesI(DDS_DataReader *self, REDAWorker *worker) {
    if (self != nullptr && self->_reader != nullptr) {
        PRESPsReader_deleteAllTopicQueries(self->_reader, worker);
    }
}

// ---------------------------------------------------------- the API

extern "C" {

// The returned query stays tied to its reader. The application ends it with
// DDS_DataReader_delete_topic_query and does not free it itself.
DDS_C_API DDS_TopicQuery *DDS_DataReader_create_topic_query(DDS_DataReader *self,
                                                            const DDS_TopicQuerySelection *selection) {
    static const char *const METHOD_NAME = "DDS_DataReader_create_topic_query";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(selection, kSubmodule, METHOD_NAME, "selection")) {
        return nullptr;
    }
    const DDS_UnsignedLong channels = DDS_ParticipantHead_of(participantOf(self))->enabled_builtin_channels;
    // Without this channel the query could not be announced, so it is refused before anything is
    // made. The comparison is with the full mask, so each of its bits must be set.
    if ((channels & DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL) != DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s,
                         "topic query because the service request channel is disabled by the "
                         "discovery_config.enabled_builtin_channels QoS policy.");
        return nullptr;
    }
    const DDS_GUID_t guid = guidOf(self);
    // The reader's GUID serves as original and as seed, so it enters the digest twice. Two equal
    // selections on one reader therefore differ only by the query number.
    return createQuery(self, selection, &guid, &guid);
}

// After success topic_query is gone: the core's finalize callback has withdrawn its request and
// freed the record.
DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_topic_query(DDS_DataReader *self, DDS_TopicQuery *topic_query) {
    static const char *const METHOD_NAME = "DDS_DataReader_delete_topic_query";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(topic_query, kSubmodule, METHOD_NAME, "topic_query")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The core is handed this reader together with the query, so the two must belong together
    // before the call is made.
    if (topic_query->reader != self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "DataReader is not owner of the specified TopicQuery");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participantOf(self), METHOD_NAME);
    std::uint32_t reason = 0;
    // The core's reason is not passed on; the caller sees ERROR both for a missing worker and for
    // a refused deletion.
    if (worker == nullptr || !PRESPsReader_deleteTopicQuery(self->_reader, &reason, topic_query->query, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "TopicQuery");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Null stands for a missing argument and also for a GUID that no query of this reader has; the
// second case is not logged here.
DDS_C_API DDS_TopicQuery *DDS_DataReader_lookup_topic_query(DDS_DataReader *self, const DDS_GUID_t *guid) {
    static const char *const METHOD_NAME = "DDS_DataReader_lookup_topic_query";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(guid, kSubmodule, METHOD_NAME, "guid")) {
        return nullptr;
    }
    PRESTopicQuery *q = PRESPsReader_lookupTopicQueryByGuid(self->_reader, guid->value, nullptr);
    return q == nullptr ? nullptr : static_cast<DDS_TopicQuery *>(PRESTopicQuery_getUserObject(q));
}

// The sequence receives pointers to the records, not copies, so an entry is valid only as long as
// its query. A sequence that owns its memory is grown to fit, while a loaned one is filled as far
// as it goes.
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_all_topic_queries(DDS_DataReader *self,
                                                                DDS_TopicQuerySeq *topic_queries) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_all_topic_queries";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(topic_queries, kSubmodule, METHOD_NAME, "topic_queries")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_Long count = PRESPsReader_getTopicQueryCount(self->_reader);
    const bool owned = DDS_TopicQuerySeq_has_ownership(topic_queries);
    if (owned && DDS_TopicQuerySeq_get_maximum(topic_queries) < count &&
        !DDS_TopicQuerySeq_set_maximum(topic_queries, count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "sequence maximum");
        return DDS_RETCODE_ERROR;
    }
    // Earlier elements are dropped first. The loop then appends one at a time, so the length
    // matches the filled entries at each early return inside it.
    if (!DDS_TopicQuerySeq_set_length(topic_queries, 0)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    for (PRESTopicQuery *q = PRESPsReader_getFirstTopicQuery(self->_reader); q != nullptr;
         q = PRESPsReader_getNextTopicQuery(self->_reader, q)) {
        const DDS_Long length = DDS_TopicQuerySeq_get_length(topic_queries);
        // With a loaned maximum of 2 and 3 queries, the first two stay in the sequence and the
        // third ends the call with OUT_OF_RESOURCES. An owned sequence had room for the counted
        // queries, so reaching this point means the walk found more than the count said.
        if (length >= DDS_TopicQuerySeq_get_maximum(topic_queries)) {
            if (owned) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "length inconsistent with max_length");
                return DDS_RETCODE_ERROR;
            }
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (!DDS_TopicQuerySeq_set_length(topic_queries, length + 1)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        *DDS_TopicQuerySeq_get_reference(topic_queries, length) =
            static_cast<DDS_TopicQuery *>(PRESTopicQuery_getUserObject(q));
    }
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_ReturnCode_t DDS_TopicQuery_get_guid(const DDS_TopicQuery *self, DDS_GUID_t *guid) {
    static const char *const METHOD_NAME = "DDS_TopicQuery_get_guid";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(guid, kSubmodule, METHOD_NAME, "guid")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::memcpy(guid->value, PRESTopicQuery_getGuid(self->query), 16);
    return DDS_RETCODE_OK;
}

// selection must be initialized, as its old contents are released while the core's selection is
// copied in.
DDS_C_API DDS_ReturnCode_t DDS_TopicQuery_get_selection(const DDS_TopicQuery *self,
                                                        DDS_TopicQuerySelection *selection) {
    static const char *const METHOD_NAME = "DDS_TopicQuery_get_selection";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(selection, kSubmodule, METHOD_NAME, "selection")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t rc = DDS_TopicQuerySelection_from_presI(selection, PRESTopicQuery_getSelection(self->query));
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "TopicQuery selection filter parameters");
        // A partly copied selection is not left to the caller; it has to be initialized again
        // before further use.
        DDS_TopicQuerySelection_finalize(selection);
    }
    return rc;
}

DDS_C_API DDS_DataReader *DDS_TopicQuery_get_datareader(const DDS_TopicQuery *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_TopicQuery_get_datareader", "topic query")) {
        return nullptr;
    }
    return self->reader;
}

// A null query gives null without a log message, unlike in DDS_TopicQuery_get_datareader.
DDS_C_API void *DDS_TopicQuery_get_user_object(const DDS_TopicQuery *self) {
    return self == nullptr ? nullptr : self->user_object;
}

// A null query is ignored. The object set before is not released, so it remains the application's
// to clean up.
DDS_C_API void DDS_TopicQuery_set_user_object(DDS_TopicQuery *self, void *user_object) {
    if (self != nullptr) {
        self->user_object = user_object;
    }
}

}  // extern "C"
