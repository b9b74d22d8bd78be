// The topics a participant knows, as the application reads them: their
// handles, and what one holds as a "DCPSTopic" sample. The participant's
// core keeps its own topics with their QoS; a topic of another participant
// is known only by name through its endpoints, so it is listed but its
// data cannot be given. The builtin topics are the participant's
// machinery, not its topics.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/cdr/Md5.h"
#include "core/log/CommonTemplates.h"
#include "core/pres/service/PsService.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/topic/TopicImpl.h"

using ddsparticipant::kSubmodule;

namespace {

// The participant's topics other than the builtin ones. False (logged)
// when they cannot be listed.
bool topicsOf(DDS_DomainParticipant *self, std::vector<DDS_Topic *> *out, const char *method) {
    // Holds the listing just for this function and is finalized on both paths. The pointers pushed
    // to out are plain copies, so they outlive the sequence but give no ownership of the topics.
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DomainParticipant_get_topics(self, &topics) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "topics");
        DDS_TopicSeq_finalize(&topics);
        return false;
    }
    bool ok = true;
    // Growing out may throw. Catching it here lets the sequence below still be finalized and turns
    // the failure into a false return.
    try {
        for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
            DDS_Topic *topic = *DDS_TopicSeq_get_reference(&topics, i);
            const char *name = DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic));
            if (!DDS_Topic_is_builtin_topic_nameI(name)) {
                out->push_back(topic);
            }
        }
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "topics");
        ok = false;
    }
    DDS_TopicSeq_finalize(&topics);
    return ok;
}

// The topic's own entity handle. Listing and lookup both use it, so a handle from the list can be
// matched again later.
DDS_InstanceHandle_t handleOf(DDS_Topic *topic) { return DDS_Entity_get_instance_handle(DDS_Topic_as_entity(topic)); }

// A name into the sample's 256-character buffer, made when missing.
bool fillName(char **dst, const char *src) {
    // DDS_String_alloc(255) gives 255 characters plus the terminator. A buffer that is already
    // there is reused and must therefore hold at least 256 bytes. False means the allocation
    // failed.
    if (*dst == nullptr && (*dst = DDS_String_alloc(255)) == nullptr) {
        return false;
    }
    // strncpy writes no terminator when the source has 255 characters or more, hence the explicit
    // one at index 255. Longer names are cut, and a null source becomes an empty string.
    std::strncpy(*dst, src != nullptr ? src : "", 255);
    (*dst)[255] = '\0';
    return true;
}

// The handle of another participant's topic: that participant's prefix
// (so that the topic is told apart from the participant's own) and an
// object id from the topic's name, the same at every call.
DDS_InstanceHandle_t remoteTopicHandle(const MIGRtpsGuid &endpoint, const char *name) {
    unsigned char digest[16] = {};
    (void)OVXCdrStream_computeMd5(name, std::strlen(name), digest);
    // The first three digest bytes fill the upper 24 bits and the low byte is fixed: digest bytes
    // 12 34 56 (hex) give 0x1234560A. The remaining digest bytes play no part.
    const DDS_UnsignedLong objectId = static_cast<DDS_UnsignedLong>(digest[0]) << 24 |
                                      static_cast<DDS_UnsignedLong>(digest[1]) << 16 |
                                      static_cast<DDS_UnsignedLong>(digest[2]) << 8 | 0x0Au;
    // The prefix comes from the endpoint's participant, so the same topic name seen at two
    // participants would give two different handles.
    return ddsparticipant::handleFromGuid(MIGRtpsGuid{endpoint.hostId, endpoint.appId, endpoint.instanceId, objectId});
}

// The core's walk over one kind of remote endpoint.
struct RemoteWalk {
    // Opens the iterator. After it succeeds, end must be called, even when the walk stops early.
    bool (*begin)(PRESPsService *, PRESPsRemoteEndpointIterator *, DDS_Long *, REDAWorker *);
    // Steps to the next endpoint and writes its handle. False ends the loop.
    bool (*next)(PRESPsService *, DDS_Long, DDS_Boolean, PRESPsRemoteEndpointIterator *, DDS_InstanceHandle_t *,
                 REDAWorker *);
    bool (*end)(PRESPsService *, PRESPsRemoteEndpointIterator *, REDAWorker *);
    // Fills the property for one endpoint. Each successful get is paired with a give, and data
    // reached through the property is used only between the two.
    bool (*get)(PRESPsService *, std::uint32_t *, PRESPsRemoteEndpointProperty *, const MIGRtpsGuid *, REDAWorker *);
    void (*give)(PRESPsService *, PRESPsRemoteEndpointProperty *, REDAWorker *);
};

// Writers first, then readers. The lambdas capture nothing, so they convert to plain function
// pointers, and they pass null for the one extra argument so that both property getters fit the
// same get signature.
const RemoteWalk kRemoteWalks[] = {
    {PRESPsService_beginGetRemoteWriters, PRESPsService_getNextRemoteWriter, PRESPsService_endGetRemoteWriters,
     [](PRESPsService *s, std::uint32_t *r, PRESPsRemoteEndpointProperty *p, const MIGRtpsGuid *g, REDAWorker *w) {
         return PRESPsService_getRemoteWriterProperty(s, r, p, nullptr, g, w);
     },
     PRESPsService_returnRemoteWriterProperty},
    {PRESPsService_beginGetRemoteReaders, PRESPsService_getNextRemoteReader, PRESPsService_endGetRemoteReaders,
     [](PRESPsService *s, std::uint32_t *r, PRESPsRemoteEndpointProperty *p, const MIGRtpsGuid *g, REDAWorker *w) {
         return PRESPsService_getRemoteReaderProperty(s, r, p, nullptr, g, w);
     },
     PRESPsService_returnRemoteReaderProperty},
};

// Appends a handle for each topic that the other participants' endpoints
// name and that is none of the participant's own (names in known), once
// per name. False (logged) when the core cannot be walked.
bool remoteTopicsOf(DDS_DomainParticipant *self, std::unordered_set<std::string> *known,
                    std::vector<DDS_InstanceHandle_t> *out, REDAWorker *worker, const char *method) {
    // known is shared by both walks, so a topic with a remote writer and a remote reader yields
    // one handle. It carries the prefix of the endpoint met first, which is the writer's.
    for (const RemoteWalk &walk : kRemoteWalks) {
        PRESPsRemoteEndpointIterator iterator{};
        DDS_Long count = 0;
        // A failed begin returns at once without end, as no walk was opened.
        if (!walk.begin(self->ps_service, &iterator, &count, worker)) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "PRESParticipant_beginGetTopicTypes");
            return false;
        }
        // Errors inside the loop clear this flag instead of returning, so that the property is
        // given back and the walk is closed first.
        bool ok = true;
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        while (ok && walk.next(self->ps_service, 0, DDS_BOOLEAN_FALSE, &iterator, &handle, worker)) {
            const MIGRtpsGuid guid = ddsparticipant::guidFromHandle(handle);
            PRESPsRemoteEndpointProperty property{};
            std::uint32_t reason = 0;
            // On failure there is no property to give back, so the loop moves on without calling
            // give.
            if (!walk.get(self->ps_service, &reason, &property, &guid, worker)) {
                continue;  // gone since the walk began
            }
            // A reference into the record, not a copy, so it must not be used after give. The set
            // makes its own copy on insert.
            const std::string &name = property.record->topicName;
            try {
                // The insert stands last so that empty and builtin names never enter known. Its
                // second member is true only for a name not seen before, which makes this both the
                // test and the registration.
                if (!name.empty() && !DDS_Topic_is_builtin_topic_nameI(name.c_str()) && known->insert(name).second) {
                    out->push_back(remoteTopicHandle(guid, name.c_str()));
                }
            } catch (const std::bad_alloc &) {
                DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "topics");
                ok = false;
            }
            walk.give(self->ps_service, &property, worker);
        }
        // Runs before ok is looked at, so the walk is closed after a memory failure too.
        if (!walk.end(self->ps_service, &iterator, worker)) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "PRESParticipant_endGetTopicTypes");
            return false;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Lists the participant's own topics first, then those known through remote endpoints. The result
// goes into the caller's sequence, which may be filled only in part when it cannot grow.
extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipant_get_discovered_topics(DDS_DomainParticipant *self, DDS_InstanceHandleSeq *topic_handles) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_discovered_topics";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (topic_handles == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "topic_handles");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "GET DISCOVERED %s", "Topic");
    // Needs the worker, so it comes after workerOf. Its return code is handed to the caller
    // unchanged.
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, METHOD_NAME);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    std::vector<DDS_Topic *> topics;
    if (!topicsOf(self, &topics, METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    std::vector<DDS_InstanceHandle_t> handles;
    try {
        std::unordered_set<std::string> known;
        // Each own topic gives its handle and also enters its name in known. A remote endpoint on
        // the same topic then adds nothing: with an own "Square" and a remote writer of "Square",
        // only the own handle is listed.
        for (DDS_Topic *topic : topics) {
            handles.push_back(handleOf(topic));
            known.insert(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)));
        }
        if (!remoteTopicsOf(self, &known, &handles, worker, METHOD_NAME)) {
            return DDS_RETCODE_ERROR;
        }
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "topics");
        return DDS_RETCODE_ERROR;
    }
    const DDS_Long found = static_cast<DDS_Long>(handles.size());
    const bool owned = DDS_InstanceHandleSeq_has_ownership(topic_handles);
    // Only a sequence that owns its memory is enlarged, and only when it is too small; a loaned
    // one keeps the caller's maximum.
    if (owned && DDS_InstanceHandleSeq_get_maximum(topic_handles) < found &&
        !DDS_InstanceHandleSeq_set_maximum(topic_handles, found)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    // Read again after the possible growth. If 5 handles are found and a loaned sequence has room
    // for 3, the first 3 are stored and the call returns DDS_RETCODE_OUT_OF_RESOURCES.
    const DDS_Long room = DDS_InstanceHandleSeq_get_maximum(topic_handles);
    const DDS_Long stored = found < room ? found : room;
    // The length has to be set before the loop, because references are taken to elements within
    // the length.
    DDS_InstanceHandleSeq_set_length(topic_handles, stored);
    for (DDS_Long i = 0; i < stored; ++i) {
        *DDS_InstanceHandleSeq_get_reference(topic_handles, i) = handles[static_cast<std::size_t>(i)];
    }
    if (stored < found) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_topic_data(
    DDS_DomainParticipant *self, DDS_TopicBuiltinTopicData *topic_data, const DDS_InstanceHandle_t *topic_handle) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_discovered_topic_data";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A nil handle is refused like a null pointer. The log names topic_data first when both
    // arguments are bad.
    if (topic_data == nullptr || topic_handle == nullptr || topic_handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         topic_data == nullptr ? "topic_data" : "topic_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "GET DISCOVERED %s DATA", "Topic");
    const DDS_ReturnCode_t check = ddsparticipant::checkEnabledAndLegal(self, worker, METHOD_NAME);
    if (check != DDS_RETCODE_OK) {
        return check;
    }
    // The handle's prefix tells whose topic it is, which works because remoteTopicHandle builds
    // handles with the other participant's prefix. Such a topic is known by name only, so the
    // answer is DDS_RETCODE_UNSUPPORTED with a warning, not an error.
    const MIGRtpsGuid guid = ddsparticipant::guidFromHandle(*topic_handle);
    if (guid.hostId != self->guid.hostId || guid.appId != self->guid.appId ||
        guid.instanceId != self->guid.instanceId) {
        DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "discovered_topic_data (remote)");
        return DDS_RETCODE_UNSUPPORTED;
    }
    std::vector<DDS_Topic *> topics;
    if (!topicsOf(self, &topics, METHOD_NAME)) {
        return DDS_RETCODE_ERROR;
    }
    // Found by comparing handles across the list from topicsOf. That list leaves out builtin
    // topics, so the handle of one ends as not found.
    DDS_Topic *topic = nullptr;
    for (DDS_Topic *t : topics) {
        const DDS_InstanceHandle_t h = handleOf(t);
        if (DDS_InstanceHandle_equals(&h, topic_handle)) {
            topic = t;
            break;
        }
    }
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    // The null test comes first, so get_qos is never called without a topic. An unknown handle and
    // a failed QoS read end alike, with DDS_RETCODE_PRECONDITION_NOT_MET.
    if (topic == nullptr || DDS_Topic_get_qos(topic, &qos) != DDS_RETCODE_OK) {
        DDS_TopicQos_finalize(&qos);
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "discovered_topic_data");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_TopicBuiltinTopicData &d = *topic_data;
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    // Names the first field that could not be filled, for the log, and skips the later ones. It
    // points to string literals, so it stays valid after qos is finalized.
    const char *failed = nullptr;
    if (!fillName(&d.name, DDS_TopicDescription_get_name(description))) {
        failed = "name";
    } else if (!fillName(&d.type_name, DDS_TopicDescription_get_type_name(description))) {
        failed = "type_name";
    }
    if (failed != nullptr) {
        DDS_TopicQos_finalize(&qos);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, failed);
        return DDS_RETCODE_ERROR;
    }
    // These policies are copied by plain assignment. The three below go through their copy
    // functions, which can fail, so each result is checked.
    d.durability_service = qos.durability_service;
    d.deadline = qos.deadline;
    d.latency_budget = qos.latency_budget;
    d.liveliness = qos.liveliness;
    d.reliability = qos.reliability;
    d.transport_priority = qos.transport_priority;
    d.lifespan = qos.lifespan;
    d.destination_order = qos.destination_order;
    d.history = qos.history;
    d.resource_limits = qos.resource_limits;
    d.ownership = qos.ownership;
    if (DDS_DurabilityQosPolicy_copy(&d.durability, &qos.durability) == nullptr) {
        failed = "durability";
    } else if (DDS_TopicDataQosPolicy_copy(&d.topic_data, &qos.topic_data) == nullptr) {
        failed = "topic_data";
    } else if (DDS_DataRepresentationQosPolicy_copy(&d.representation, &qos.representation) == nullptr) {
        failed = "representation";
    }
    // Comes after the last read of qos and before the failure test, so one call serves both
    // outcomes.
    DDS_TopicQos_finalize(&qos);
    if (failed != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, failed);
        return DDS_RETCODE_ERROR;
    }
    // The key is derived from the handle the caller passed and is written only once everything
    // else has succeeded. After an error the sample may already hold some of the new values.
    DDS_BuiltinTopicKey_from_instance_handle(&d.key, topic_handle);
    return DDS_RETCODE_OK;
}
