// The service-request endpoints of a participant and the listener that
// dispatches what its reader receives.
//
// Requests are read, not taken: one the core could not take for lack of
// resources stays in the reader and is dispatched again on the next
// data-available event; every other instance leaves the reader once
// dispatched. The listener walks the instances in handle order and starts
// again from the first after removing some; the instances it left for a
// later event are remembered so that the new walk skips them.
//
// The endpoints of a participant are a record its builtin state holds.
//
// Locks: a record's mutex is a leaf guarding its endpoints; no delivery or
// dispatch runs under it. Unbinding a reader waits for deliveries to it.
#include "src/builtinchannel/ServiceRequestChannel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/reda/Result.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_qos_protocol.h"
#include "dds_c/dds_c_qos_publication.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/BuiltinListeners.h"
#include "src/builtinchannel/BuiltinRecord.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "src/domain/ParticipantAccess.h"
#include "src/security/ParticipantSecurity.h"
#include "src/monitoring/MonitoringTemplates.h"
#include "src/monitoring/ParticipantMonitoring.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/reader/DataReaderRemoteWriterQueue.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/infrastructure/entity/Entity.h"

namespace {

// Plain, then secure: the secure twins exist only with security plug-ins.
constexpr const char *kInternalTopics[2] = {"PRESServiceRequest", "PRESServiceRequestSecure"};
// Both arrays are indexed by the secure flag, so their order must agree: entry 0 belongs to the
// plain channel and entry 1 to its secure twin. createReader puts the value into the reader's QoS
// as its object id.
constexpr DDS_UnsignedLong kObjectIds[2] = {0x000200u, 0xFF0200u};

// Held through shared pointers: a thread that fetched the record before the participant gave it up
// still has a valid mutex and condition to finish its delivery with.
struct Endpoints {
    std::mutex mutex;
    std::condition_variable idle;  // with mutex: a delivery ended
    // Guarded by mutex.
    DDS_Topic *topic = nullptr;
    DDS_DataReader *reader = nullptr;
    // Raised by receiveI under the mutex before it feeds the reader and lowered after the feed.
    // Whoever unbinds or deletes the reader waits for zero, so the pointer a delivery works with
    // stays good until the feed has returned.
    int busy = 0;         // deliveries to the reader under way
    // Taking the record off the participant does not stop a thread that already holds a pointer to
    // it. This flag does: receiveI tests it under the mutex before it raises busy.
    bool closed = false;  // taken from the participant: no delivery starts
    // On the builtin publisher, which outlives the record: the participant
    // deletes this record before its builtin entities.
    DDS_DataWriter *writer = nullptr;
    // Kept beside the writer so that writerI can ask the publisher whether it still holds the
    // writer, without going through a writer pointer that may be stale.
    DDS_Publisher *publisher = nullptr;
    // The secure twins, made at enabling.
    DDS_Topic *secureTopic = nullptr;
    DDS_DataReader *secureReader = nullptr;
    DDS_DataWriter *secureWriter = nullptr;

    // Taken and emptied with the channel topics.
    bool mayGo() const { return true; }
};

// The library's one dispatcher, installed for the whole process.
std::atomic<DDS_ServiceRequestDispatchFunction> g_dispatch{nullptr};

// A plain lookup unless create is set; a null result tells the callers below that the participant
// has no channel. Creation is asked for in createEndpointsI alone, once the reader is enabled.
std::shared_ptr<Endpoints> recordOf(DDS_DomainParticipant *participant, bool create = false, bool *made = nullptr) {
    return DDS_Builtin_channelRecord<Endpoints>(participant, DDS_BUILTIN_CHANNEL_RECORD_SERVICE_REQUEST, create, made);
}

// One endpoint of the participant's record; NULL without a record.
template <class Entity>
Entity *endpointOf(DDS_DomainParticipant *participant, Entity *Endpoints::*member) {
    // The pointer is read under the mutex but handed out bare. Unlike receiveI this does not raise
    // busy, so the caller gets a snapshot and must not count on it to hold off a deletion of the
    // endpoint.
    const std::shared_ptr<Endpoints> e = recordOf(participant);
    if (e == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(e->mutex);
    return (*e).*member;
}

// The library's dispatch: instance-state requests are answered here, topic
// queries and the other services by the core; replies of the monitoring
// library go nowhere, and commands for it need a loaded library this
// participant does not have.
std::uint32_t dispatchByLibrary(DDS_DomainParticipant *participant, const DDS_ServiceRequest *request,
                                const DDS_SampleInfo *info, REDAWorker *worker) {
    switch (request->service_id) {
        // Reporting success for a request nobody serves matters: the listener then removes its
        // instance, where a failure code would be logged, or would keep the request in the reader.
        case DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID:
        case DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID:
            return PRES_RETCODE_OK;
        case DDS_INSTANCE_STATE_SERVICE_REQUEST_ID:
            // A disposed or unregistered request arrives with its key fields alone, so there is no
            // body to answer. It still counts as handled, and its instance can leave the reader.
            if (info->valid_data) {
                DDS_InstanceStateService_answerI(participant, request, worker);
            }
            return PRES_RETCODE_OK;
        default: {
            // The result of the call is dropped; what counts is the code the core stores here.
            // Starting from OK means that a request for which nothing is stored is treated as
            // handled. An out-of-resources code is passed up and makes the listener keep the
            // request.
            std::uint32_t out = PRES_RETCODE_OK;
            (void)PRESParticipant_dispatchBuiltinChannelSample(DDS_ParticipantHead_of(participant)->core, &out,
                                                               DDS_SERVICE_REQUEST_TOPIC_NAME, request->service_id,
                                                               request, worker);
            return out;
        }
    }
}

std::uint32_t dispatchOne(DDS_DomainParticipant *participant, const DDS_ServiceRequest *request,
                          const DDS_SampleInfo *info, REDAWorker *worker) {
    // The acquire pairs with the release in setDispatcherI, so whatever the installing thread
    // prepared before the store is visible to the function called here. The pointer is loaded
    // once, so the test and the call use the same value.
    DDS_ServiceRequestDispatchFunction dispatch = g_dispatch.load(std::memory_order_acquire);
    return (dispatch != nullptr ? dispatch : &dispatchByLibrary)(participant, request, info, worker);
}

// The outcome of dispatching the samples of one instance.
enum class Outcome { REMOVE, REMOVE_FAILED, KEEP };

// Dispatches every sample of the instance, even after one fails, and then decides for the instance
// as a whole. With the codes OK, another error and out of resources, allOk ends false and retry
// true, so the result is KEEP. The whole instance is then dispatched again on a later event,
// including the sample that succeeded, so a dispatcher has to bear repeats.
Outcome dispatchInstance(DDS_DomainParticipant *participant, DDS_ServiceRequestDataReader *reader,
                         DDS_ServiceRequestSeq &samples, DDS_SampleInfoSeq &infos, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests";
    bool allOk = true;
    bool retry = false;
    bool stopped = false;
    // One holder serves all samples without data and is finalized after the loop. If it cannot be
    // initialized, samples with data are still dispatched and those without are passed over with a
    // warning.
    DDS_ServiceRequest key{};
    const bool keyReady = DDS_ServiceRequest_initialize(&key) != DDS_BOOLEAN_FALSE;
    const DDS_Long n = DDS_ServiceRequestSeq_get_length(&samples);
    for (DDS_Long i = 0; i < n && !stopped; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        const DDS_ServiceRequest *request = DDS_ServiceRequestSeq_get_reference(&samples, i);
        if (!info->valid_data) {
            // A disposed or unregistered request is dispatched by its key.
            if (!keyReady ||
                DDS_ServiceRequestDataReader_get_key_value(reader, &key, &info->instance_handle) != DDS_RETCODE_OK) {
                DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "get ServiceRequest key");
                // allOk is left as it was: a sample whose key cannot be had does not keep the
                // instance in the reader.
                continue;
            }
            // From here on the request has its key fields but not the other contents of the
            // original. Dispatchers tell this case by info->valid_data.
            request = &key;
        }
        const std::uint32_t code = dispatchOne(participant, request, info, worker);
        if (code != PRES_RETCODE_OK) {
            allOk = false;
            // Sticky: one shortage of resources among the samples is enough to keep the instance,
            // whatever the codes before or after it.
            retry = retry || code == PRES_RETCODE_OUT_OF_RESOURCES;
        }
    }
    if (keyReady) {
        DDS_ServiceRequest_finalize(&key);
    }
    if (allOk) {
        return Outcome::REMOVE;
    }
    // Trying again can help where resources were short. Other failures are final: the instance is
    // removed, and the listener logs the failure afterwards.
    return retry ? Outcome::KEEP : Outcome::REMOVE_FAILED;
}

// Set while the listener unregisters an instance it removes: the
// data-available event that unregister raises is the listener's own.
thread_local bool t_removing = false;

// Takes the instance off the reader. Its writers unregister it first: the
// reader forgets an instance only once nobody writes it, and a request
// that was handled must not hold one for ever.
void removeInstance(DDS_DataReader *untyped, DDS_ServiceRequestDataReader *reader, const DDS_InstanceHandle_t &handle,
                    const std::vector<DDS_GUID_t> &writers, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_ServiceRequestChannel_removeInstanceFromReader";
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    // The feeds below carry no sample, so this handle is what names the instance to the reader.
    params.handle = handle;
    // Without this flag the data-available event raised by the feed would enter onDataAvailable
    // again on this thread and start a second walk inside the first. It is thread-local, so events
    // on other threads are not held back.
    t_removing = true;
    for (const DDS_GUID_t &writer : writers) {
        // A writer whose unregistering fails is logged and the loop goes on, so the remaining
        // writers still let go of the instance.
        if (!DDS_DataReader_feed_remote_writer_queueI(untyped, &writer, nullptr, &params, PRES_PS_CHANGE_UNREGISTER,
                                                      worker)) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unregister");
        }
    }
    t_removing = false;
    DDS_ServiceRequestSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Comes after the unregistering, so that it also takes the samples without data which that
    // produced. The contents are not looked at: the samples were dispatched before, and the loan
    // goes straight back.
    if (DDS_ServiceRequestDataReader_take_instance(reader, &samples, &infos, DDS_LENGTH_UNLIMITED, &handle,
                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "take");
    } else if (DDS_ServiceRequestDataReader_return_loan(reader, &samples, &infos) != DDS_RETCODE_OK) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "return loan");
    }
    DDS_ServiceRequestSeq_finalize(&samples);
    DDS_SampleInfoSeq_finalize(&infos);
}

// The writers of the samples read from one instance, each once.
std::vector<DDS_GUID_t> writersOf(const DDS_SampleInfoSeq &infos) {
    // An empty result is allowed: removeInstance then unregisters nobody and goes straight to
    // taking the samples.
    std::vector<DDS_GUID_t> out;
    try {
        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
            DDS_GUID_t g{};
            // The 16 bytes of the publication handle's key hash are used as the GUID of the writer
            // that sent the sample; addToUserReader relies on the same rule.
            std::memcpy(g.value, DDS_SampleInfoSeq_get_reference(&infos, i)->publication_handle.key_hash.value, 16);
            // A linear search is enough for the few writers of one instance. Samples from writers
            // A, B and A give the list A, B, so each writer unregisters once.
            if (std::none_of(out.begin(), out.end(),
                             [&g](const DDS_GUID_t &o) { return std::memcmp(o.value, g.value, 16) == 0; })) {
                out.push_back(g);
            }
        }
    } catch (const std::bad_alloc &) {
        out.clear();  // taken, but kept by its writers until they unregister it
    }
    return out;
}

// Compares the key hash bytes and ignores the other fields of the handle.
bool sameHandle(const DDS_InstanceHandle_t &a, const DDS_InstanceHandle_t &b) {
    return std::memcmp(a.key_hash.value, b.key_hash.value, sizeof a.key_hash.value) == 0;
}

// Copies one received sample into the application's reader through the
// queue of the writer that sent it. A disposed instance of an unkeyed
// channel (keyed false) cannot be told to the reader: refused (logged).
bool addToUserReader(DDS_DataReader *user, const void *sample, const DDS_SampleInfo *info, bool keyed,
                     const char *topicName) {
    // The feed goes into a queue of the reader kept per writer, so the original writer's GUID is
    // needed here. Filed under it, the queue can later be dropped when that writer leaves.
    DDS_GUID_t writer{};
    std::memcpy(writer.value, info->publication_handle.key_hash.value, 16);
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    DDS_WriteParams_from_sample_info(&params, info);
    // The instance is the handle's: the same key hash in both readers.
    DDS_Long kind = PRES_PS_CHANGE_WRITE;
    // Samples with data stay a write whatever the instance state says; the state decides the kind
    // of change for samples without data.
    if (!info->valid_data) {
        switch (info->instance_state) {
            case DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE:
                if (!keyed) {
                    char text[128];
                    std::snprintf(text, sizeof text, "received dispose sample for unkeyed topic %s", topicName);
                    DDS_ChannelLog_exception("DDS_Builtin_addSamplesToUnkeyedUserReader", OVX_LOG_ANY_s, text);
                    return false;
                }
                kind = PRES_PS_CHANGE_DISPOSE;
                break;
            case DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE:
                kind = PRES_PS_CHANGE_UNREGISTER;
                break;
            default:
                // No data and an instance still alive: there is nothing to pass on, and this
                // counts as success so that the caller goes on to the next sample.
                return true;
        }
    }
    REDAWorker *worker =
        ddsparticipant::workerOf(DDS_Builtin_participantOfReaderI(user), "DDS_Builtin_addSamplesToUserReader");
    // For a dispose or an unregister no sample is passed, since the contents are not valid then;
    // the reader finds the instance by the handle in params.
    return DDS_DataReader_feed_remote_writer_queueI(user, &writer, kind == PRES_PS_CHANGE_WRITE ? sample : nullptr,
                                                    &params, kind, worker);
}

bool addSamplesToUser(DDS_DomainParticipant *participant, DDS_Long count, const DDS_ServiceRequest *const *samples,
                      const DDS_SampleInfo *const *infos) {
    static const char *const METHOD_NAME = "DDS_ServiceRequestChannel_addSamplesToUserReader";
    // Stays true if the function below is not run, so an application that has no reader for the
    // topic is not an error.
    bool ok = true;
    DDS_Builtin_withChannelReaderI(participant, DDS_SERVICE_REQUEST_TOPIC_NAME, [&](DDS_DataReader *user) {
        // Stops at the first failure: samples copied before it stay in the application's reader,
        // and those after it are not tried.
        for (DDS_Long i = 0; i < count && ok; ++i) {
            // Tested first because the next branch reads through both pointers. The wrapper for
            // sequences uses a null info to mark a sample that has none.
            if (samples[i] == nullptr || infos[i] == nullptr) {
                DDS_ChannelLog_exception(
                    METHOD_NAME, DDS_LOG_GET_FAILURE_s,
                    samples[i] == nullptr ? "reference to DDS_ServiceRequest sample" : "SampleInfo reference");
                ok = false;
            } else if (infos[i]->sample_state != DDS_READ_SAMPLE_STATE &&  // else copied when first read
                       !addToUserReader(user, samples[i], infos[i], true, DDS_SERVICE_REQUEST_TOPIC_NAME)) {
                DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sample to cache data reader");
                ok = false;
            }
        }
    });
    return ok;
}

// A withdrawn request: its instance in the application's reader (if that
// reader has it) is disposed or unregistered by the request's writer.
void withdraw(DDS_DomainParticipant *receiver, const DDS_GUID_t &writer, const DDS_ServiceRequest *request,
              PRESPsChangeKind kind, REDAWorker *worker) {
    // Touches the application's reader alone. The channel's own reader is not fed and nothing is
    // dispatched for a withdrawal that comes this way.
    DDS_Builtin_withChannelReaderI(receiver, DDS_SERVICE_REQUEST_TOPIC_NAME, [&](DDS_DataReader *user) {
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        // The instance is looked up by the key fields of request, so the caller needs to have
        // filled in no more than those.
        params.handle = DDS_DataReader_lookup_instance_untypedI(user, request);
        if (DDS_InstanceHandle_equals(&params.handle, &DDS_HANDLE_NIL)) {
            return;  // never seen, or already forgotten
        }
        // A caller without a worker may pass null; the participant's own is then looked up, and
        // not before the instance is known to exist.
        REDAWorker *w =
            worker != nullptr ? worker : ddsparticipant::workerOf(receiver, "DDS_ServiceRequestChannel_withdraw");
        if (!DDS_DataReader_feed_remote_writer_queueI(user, &writer, nullptr, &params, kind, w)) {
            DDS_ChannelLog_exception("DDS_ServiceRequestChannel_withdraw", OVX_LOG_ANY_FAILURE_s,
                                     "withdraw service request");
        }
    });
}

}  // namespace

void DDS_ServiceRequestChannel_setDispatcherI(DDS_ServiceRequestDispatchFunction dispatch) {
    // Release, to pair with the acquire in dispatchOne. Storing null brings the library's own
    // dispatch back. Requests already being dispatched finish with the function they were started
    // with.
    g_dispatch.store(dispatch, std::memory_order_release);
}

namespace {

// The channel's writer, on the builtin publisher with the fixed object id
// of the channel; NULL (logged) on failure.
DDS_DataWriter *createWriter(DDS_DomainParticipant *participant, DDS_Topic *topic, bool secure = false) {
    static const char *const METHOD_NAME = "DDS_Builtin_create_service_request_datawriter";
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriter *writer = nullptr;
    DDS_Publisher *publisher = nullptr;
    // Each step runs when the one before it succeeded, and each logs its own failure. All ways out
    // of the chain pass the finalize below, with writer still null unless the last step succeeded.
    if (!DDS_Builtin_get_service_request_datawriter_qosI(&qos, participant, secure)) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "writer qos");
    } else if ((publisher = DDS_DomainParticipant_get_builtin_publisher(participant)) == nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "builtin publisher");
    } else if ((writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, DDS_STATUS_MASK_NONE)) ==
               nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                                 secure ? "service request secure data writer" : "service request data writer");
    }
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

// The channel's reader on subscriber (the builtin meta subscriber) with the
// fixed object id of the channel; NULL (logged) on failure.
DDS_DataReader *createReader(DDS_DomainParticipant *participant, DDS_Subscriber *subscriber, DDS_Topic *topic,
                             bool secure) {
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    DDS_DataReader *reader = nullptr;
    if (DDS_Builtin_getDefaultCacheDataReaderQos(&readerQos, participant, DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        // The bool serves as the index: false picks entry 0, true entry 1.
        readerQos.protocol.rtps_object_id = kObjectIds[secure];
        readerQos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        readerQos.protocol.meta_entity = DDS_BOOLEAN_TRUE;
        // The two statuses in the mask drive the channel: data available starts the dispatch walk,
        // and a change of matching drops the queue of a writer that has left.
        reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &readerQos,
                                                  &DDS_SERVICE_REQUEST_SUBSCRIPTION_LISTENER_GLOBAL,
                                                  DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
    }
    DDS_DataReaderQos_finalize(&readerQos);
    // Covers a failure to get the QoS as well as one to create the reader, so the caller sees one
    // null and the log one line.
    if (reader == nullptr) {
        DDS_ChannelLog_exception("DDS_Builtin_create_service_request_datareader", OVX_LOG_CREATION_FAILURE_s,
                                 secure ? "service request secure data reader" : "service request data reader");
    }
    return reader;
}

// The builtin subscriber and publisher are shared and may have been enabled before, so an entity
// that is already enabled counts as a success.
bool enable(DDS_Entity *e) { return DDS_Entity_is_enabled(e) || DDS_Entity_enable(e) == DDS_RETCODE_OK; }

// A secure twin needs the participant's security plug-ins.
bool secureRefused(DDS_DomainParticipant *participant, bool secure, const char *method) {
    // The plain channel passes without a look at the security settings; a secure one is refused,
    // with a log line, unless the participant has its plug-ins on.
    if (!secure || DDS_ParticipantSecurity_isOnI(participant)) {
        return false;
    }
    DDS_ChannelLog_exception(method, OVX_LOG_PRECONDITION_FAILURE_s, "security is not enabled");
    return true;
}

// The secure twins of a participant with security plug-ins: topic, reader
// and writer, enabled. False (logged) on failure; what was made is kept.
bool createSecureEndpoints(DDS_DomainParticipant *participant, DDS_Subscriber *subscriber, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Builtin_enableI";
    DDS_Topic *topic =
        DDS_Builtin_assertChannelTopicI(participant, kInternalTopics[1], DDS_SERVICE_REQUEST_TYPE_NAME,
                                        DDS_ServiceRequestTypeSupport_register_type, worker, METHOD_NAME);
    // A failed topic falls through as a null reader, so both end in the one failure branch below.
    DDS_DataReader *reader = topic != nullptr ? createReader(participant, subscriber, topic, true) : nullptr;
    if (reader == nullptr || !enable(DDS_DataReader_as_entity(reader))) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_ENABLE_TEMPLATE, "service request secure data reader");
        return false;
    }
    DDS_DataWriter *writer = createWriter(participant, topic, true);
    // The publisher goes first because DDS refuses to enable an entity whose factory is not
    // enabled yet. The short circuit keeps a null writer from being asked for its publisher.
    const bool ok = writer != nullptr && enable(DDS_Publisher_as_entity(DDS_DataWriter_get_publisher(writer))) &&
                    enable(DDS_DataWriter_as_entity(writer));
    if (!ok) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_FAILED_TO_ENABLE_TEMPLATE, "service request secure data writer");
    }
    // Runs also when the writer failed, so that the topic and the reader are on record and
    // deleteEndpointsI can delete them. The record has to exist by now, which is why
    // createEndpointsI makes it before it calls this function.
    if (const std::shared_ptr<Endpoints> e = recordOf(participant)) {
        std::lock_guard<std::mutex> lock(e->mutex);
        e->secureTopic = topic;
        e->secureReader = reader;
        e->secureWriter = writer;
    }
    return ok;
}

}  // namespace

bool DDS_Builtin_get_service_request_datawriter_qosI(DDS_DataWriterQos *qos, DDS_DomainParticipant *participant,
                                                     bool secure) {
    static const char *const METHOD_NAME = "DDS_Builtin_get_service_request_datawriter_qosI";
    // The defaults go in first, because the participant's settings below overwrite parts of them;
    // the other way round the settings would be lost.
    if (!DDS_Builtin_get_default_datawriter_qosI(qos, DDS_SERVICE_REQUEST_TOPIC_NAME,
                                                 secure ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
        return false;
    }
    DDS_DomainParticipantQos p;
    DDS_DomainParticipantQos_initialize(&p);
    // Doubles as the success flag: null means that every step worked, otherwise it is the text for
    // the log. Using it in place of early returns lets every path reach the finalize of the
    // participant QoS.
    const char *failure = nullptr;
    if (DDS_DomainParticipant_get_qos(participant, &p) != DDS_RETCODE_OK) {
        failure = "participant QoS";
    } else if (DDS_StringSeq_copy(&qos->transport_selection.enabled_transports, &p.discovery.enabled_transports) ==
               nullptr) {
        failure = "enabled transports";
    } else {
        // Plain values are assigned, while the protocol and publish mode policies go through their
        // copy functions, which can fail and are checked.
        qos->writer_data_lifecycle = p.discovery_config.service_request_writer_data_lifecycle;
        qos->transport_priority.value = p.discovery.metatraffic_transport_priority;
        const DDS_DiscoveryConfigQosPolicy &config = p.discovery_config;
        if (DDS_RtpsReliableWriterProtocol_copy(&qos->protocol.rtps_reliable_writer, &config.service_request_writer) ==
                nullptr ||
            DDS_PublishModeQosPolicy_copy(&qos->publish_mode, &config.service_request_writer_publish_mode) == nullptr) {
            failure = "service request writer publish mode";
        }
    }
    if (failure != nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, failure);
    }
    DDS_DomainParticipantQos_finalize(&p);
    return failure == nullptr;
}

bool DDS_ServiceRequestChannel_createEndpointsI(DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_Builtin_enableI";
    const DDS_DomainParticipantMonitoringInternalScope internal;
    // The presence of the record is what makes this repeatable:
    // DDS_Builtin_create_service_request_datareader calls it each time, and a second call makes no
    // second reader.
    if (recordOf(participant) != nullptr) {
        return true;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    DDS_Topic *topic = worker == nullptr ? nullptr
                                         : DDS_Builtin_assertChannelTopicI(
                                               participant, kInternalTopics[0], DDS_SERVICE_REQUEST_TYPE_NAME,
                                               DDS_ServiceRequestTypeSupport_register_type, worker, METHOD_NAME);
    DDS_Subscriber *subscriber =
        topic != nullptr ? DDS_DomainParticipant_get_builtin_meta_subscriberI(participant) : nullptr;
    // A missing worker, a topic that could not be made and a missing subscriber all arrive here as
    // null. Nothing has been put on record by then, so a later call starts afresh.
    if (subscriber == nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "builtin meta subscriber");
        return false;
    }
    DDS_DataReader *reader = createReader(participant, subscriber, topic, false);
    if (reader == nullptr) {
        return false;
    }
    // Enabled as their participant's enabling does: the subscriber, then
    // its reader.
    const bool enabled = enable(DDS_Subscriber_as_entity(subscriber)) && enable(DDS_DataReader_as_entity(reader));
    // The record is made after both entities are enabled, so a failed enabling leaves none behind.
    // A failure to enable and a failure to make the record both end in the deletion of the reader
    // below.
    if (const std::shared_ptr<Endpoints> record = enabled ? recordOf(participant, true) : nullptr) {
        {
            // The record can be found by other threads as soon as it exists. Until the reader is
            // stored here, receiveI sees a null reader and dispatches what arrives at once.
            std::lock_guard<std::mutex> lock(record->mutex);
            record->topic = topic;
            record->reader = reader;
        }
        // Without security the plain endpoints are all there is. With it, a failure of the secure
        // twins makes the call fail, but the plain endpoints stay on record and in use until
        // deleteEndpointsI.
        return !DDS_ParticipantSecurity_isOnI(participant) || createSecureEndpoints(participant, subscriber, worker);
    }
    (void)DDS_Subscriber_delete_datareader(subscriber, reader);
    DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "service request data reader");
    return false;
}

bool DDS_Builtin_create_service_request_datareader(DDS_Builtin *builtin, DDS_DomainParticipant *participant,
                                                   bool secure) {
    static const char *const METHOD_NAME = "DDS_Builtin_create_service_request_datareader";
    // The order matters: the null checks protect the calls after them, and a secure request
    // without plug-ins is refused before any endpoint is made.
    if (builtin == nullptr || participant == nullptr || secureRefused(participant, secure, METHOD_NAME) ||
        !DDS_ServiceRequestChannel_createEndpointsI(participant)) {
        return false;
    }
    // The result is stored in builtin even when it is null, so the field follows the record and a
    // stale reader does not linger there.
    DDS_DataReader *reader = endpointOf(participant, secure ? &Endpoints::secureReader : &Endpoints::reader);
    (secure ? builtin->secure_service_request_reader : builtin->service_request_reader) = reader;
    return reader != nullptr;
}

DDS_DataWriter *DDS_Builtin_create_service_request_datawriter(DDS_Builtin *builtin, DDS_DomainParticipant *participant,
                                                              bool secure) {
    static const char *const METHOD_NAME = "DDS_Builtin_create_service_request_datawriter";
    if (builtin == nullptr || participant == nullptr) {
        return nullptr;
    }
    // A reference to the field, so that the refusal and the normal path below work on the same
    // member for either kind of channel.
    DDS_DataWriter *&field = secure ? builtin->secure_service_request_writer : builtin->service_request_writer;
    if (secureRefused(participant, secure, METHOD_NAME)) {
        // A refused request leaves the field alone and returns what it already holds.
        return field;
    }
    field =
        secure ? DDS_ServiceRequestChannel_secureWriterI(participant) : DDS_ServiceRequestChannel_writerI(participant);
    return field;
}

DDS_DataReader *DDS_ServiceRequestChannel_secureReaderI(DDS_DomainParticipant *participant) {
    return endpointOf(participant, &Endpoints::secureReader);
}

DDS_DataWriter *DDS_ServiceRequestChannel_secureWriterI(DDS_DomainParticipant *participant) {
    // Unlike the plain writer this one is made at enabling and not made again here: if the builtin
    // publisher has been emptied since, the answer is NULL.
    DDS_DataWriter *writer = endpointOf(participant, &Endpoints::secureWriter);
    // The application may have emptied the builtin publisher.
    return writer != nullptr &&
                   DDS_Publisher_holdsWriterI(DDS_DomainParticipant_get_builtin_publisher(participant), writer)
               ? writer
               : nullptr;
}

// Makes the plain writer on first use, and again if the application has deleted it. The first look
// takes no participant lock; when it finds no writer, the function locks, looks again and creates.
DDS_DataWriter *DDS_ServiceRequestChannel_writerI(DDS_DomainParticipant *participant) {
    // The writer while the builtin publisher still holds it: the application
    // may have emptied that publisher.
    const auto current = [participant](DDS_Topic **topic) -> DDS_DataWriter * {
        DDS_DataWriter *writer = nullptr;
        DDS_Publisher *publisher = nullptr;
        const std::shared_ptr<Endpoints> e = recordOf(participant);
        if (e == nullptr) {
            return nullptr;
        }
        {
            // The fields are copied out and the publisher is asked after this lock is gone, which
            // keeps the record's mutex a leaf.
            std::lock_guard<std::mutex> lock(e->mutex);
            *topic = e->topic;
            writer = e->writer;
            publisher = e->publisher;
        }
        // The stored pointer alone proves nothing, since the writer may have been deleted with the
        // publisher's contents; the publisher's own list decides.
        return DDS_Publisher_holdsWriterI(publisher, writer) ? writer : nullptr;
    };
    DDS_Topic *topic = nullptr;
    DDS_DataWriter *writer = current(&topic);
    if (writer != nullptr || topic == nullptr) {
        return writer;  // NULL topic: no channel
    }
    // Serializes creation. Of two threads that both found no writer, the second waits here.
    DDS_EntityLock locked(&DDS_ParticipantHead_of(participant)->entity);
    if (!locked.held()) {
        return nullptr;
    }
    // Looks again under the lock, because another thread may have made the writer in the meantime.
    // The topic is fetched anew too: if the record was taken away, current leaves the old topic
    // but finds no writer.
    if ((writer = current(&topic)) == nullptr && topic != nullptr) {
        const DDS_DomainParticipantMonitoringInternalScope internal;
        writer = createWriter(participant, topic);
        if (const std::shared_ptr<Endpoints> e = recordOf(participant)) {
            std::lock_guard<std::mutex> lock(e->mutex);
            // Stored even when null, which replaces a pointer to a writer that no longer exists;
            // the next call then tries to create one again.
            e->writer = writer;
            e->publisher = writer != nullptr ? DDS_DataWriter_get_publisher(writer) : nullptr;
        }
    }
    return writer;
}

DDS_DataReader *DDS_ServiceRequestChannel_readerI(DDS_DomainParticipant *participant) {
    return endpointOf(participant, &Endpoints::reader);
}

void DDS_ServiceRequestChannel_unbindReaderI(DDS_DataReader *reader) {
    const std::shared_ptr<Endpoints> e = recordOf(DDS_Builtin_participantOfReaderI(reader));
    if (e == nullptr || reader == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> lock(e->mutex);
    // Readers that are neither of the two on record match no branch, so this may be called for any
    // reader of the participant.
    if (e->reader == reader) {
        // Waiting releases the mutex, which a delivery needs in order to lower busy. A thread must
        // not come here from inside its own delivery to this reader, because it would wait for
        // itself.
        e->idle.wait(lock, [&e] { return e->busy == 0; });
        // The mutex is held again after the wait, so no delivery can slip in between the last one
        // ending and this line. From now on receiveI finds no reader and dispatches directly.
        e->reader = nullptr;
    } else if (e->secureReader == reader) {
        e->secureReader = nullptr;  // nothing is delivered to it
    }
}

void DDS_ServiceRequestChannel_deleteEndpointsI(DDS_DomainParticipant *participant) {
    const DDS_DomainParticipantMonitoringInternalScope internal;
    // Taking the record first makes it invisible to new lookups and lets a second call return at
    // once. The local pointer keeps it alive until its entities are gone.
    const std::shared_ptr<Endpoints> record = std::static_pointer_cast<Endpoints>(
        DDS_Builtin_takeChannelRecordI(participant, DDS_BUILTIN_CHANNEL_RECORD_SERVICE_REQUEST));
    if (record == nullptr) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(record->mutex);
        // Set before the wait, so that no thread already holding the record can start a delivery
        // while this one waits for the count to fall to zero.
        record->closed = true;
        record->idle.wait(lock, [&record] { return record->busy == 0; });
    }
    // The mutex has been released, since no deletion may run under it. Readers and writers go
    // before the topics because DDS refuses to delete a topic that a reader or writer still uses.
    for (DDS_DataReader *reader : {record->reader, record->secureReader}) {
        if (reader != nullptr) {
            (void)DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(reader), reader);
        }
    }
    // An application that emptied the publisher has deleted the writer already; asking first
    // avoids deleting it twice.
    if (DDS_Publisher_holdsWriterI(record->publisher, record->writer)) {
        (void)DDS_Publisher_delete_datawriter(record->publisher, record->writer);
    }
    // The record keeps no publisher for the secure writer, so the participant's builtin publisher
    // is asked instead.
    if (record->secureWriter != nullptr) {
        DDS_Publisher *publisher = DDS_DomainParticipant_get_builtin_publisher(participant);
        if (DDS_Publisher_holdsWriterI(publisher, record->secureWriter)) {
            (void)DDS_Publisher_delete_datawriter(publisher, record->secureWriter);
        }
    }
    (void)DDS_DomainParticipant_delete_topic(participant, record->topic);
    if (record->secureTopic != nullptr) {
        (void)DDS_DomainParticipant_delete_topic(participant, record->secureTopic);
    }
}

// Keeps the first 12 bytes, the participant's prefix, and replaces the last four with the entity
// id of the channel's writer.
DDS_GUID_t DDS_ServiceRequestChannel_writerGuidOfI(const DDS_GUID_t &participant) {
    DDS_GUID_t guid = participant;
    const std::uint32_t id = MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER;
    for (int i = 0; i < 4; ++i) {
        // Writes the id with its highest byte first: an id of 0x01020304 would give 01, 02, 03, 04
        // in bytes 12 to 15, as the shift goes 24, 16, 8, 0.
        guid.value[12 + i] = static_cast<DDS_Octet>(id >> (24 - 8 * i));
    }
    return guid;
}

void DDS_ServiceRequestChannel_receiveI(DDS_DomainParticipant *receiver, const DDS_GUID_t *from,
                                        const DDS_ServiceRequest *request, PRESPsChangeKind kind, REDAWorker *worker) {
    // Withdrawals skip the channel's reader and the dispatcher: they are applied to the
    // application's reader and that is all.
    if (kind != PRES_PS_CHANGE_WRITE) {
        withdraw(receiver, *from, request, kind, worker);
        return;
    }
    std::shared_ptr<Endpoints> record = recordOf(receiver);
    DDS_DataReader *reader = nullptr;
    if (record != nullptr) {
        std::lock_guard<std::mutex> lock(record->mutex);
        // The test of closed and the raising of busy share one locked section. A deletion
        // therefore either finds this delivery counted and waits for it, or has set closed first
        // and the delivery does not start.
        reader = record->closed ? nullptr : record->reader;
        record->busy += reader != nullptr ? 1 : 0;
    }
    if (reader == nullptr) {
        // Folds the case of a record without a usable reader into that of no record, so the single
        // test below covers both. busy was not raised in either.
        record = nullptr;
    }
    const DDS_GUID_t writer = *from;
    if (record == nullptr) {
        // No reader (its builtin entities are gone): dispatched at once.
        DDS_SampleInfo info;
        // The info is put together by hand because no reader has made one. The writer's GUID goes
        // into the publication handle, where addToUserReader looks for the sender.
        DDS_SampleInfo_initialize(&info);
        info.valid_data = DDS_BOOLEAN_TRUE;
        info.instance_state = DDS_ALIVE_INSTANCE_STATE;
        std::memcpy(info.publication_handle.key_hash.value, writer.value, 16);
        // The application's reader gets its copy before the dispatch, as in the listener. The
        // dispatch result is dropped: no reader holds the request here, so one refused for lack of
        // resources is not tried again.
        const DDS_ServiceRequest *samples[] = {request};
        const DDS_SampleInfo *infos[] = {&info};
        (void)addSamplesToUser(receiver, 1, samples, infos);
        (void)dispatchOne(receiver, request, &info, worker);
        return;
    }
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    if (worker == nullptr) {
        worker = ddsparticipant::workerOf(receiver, "DDS_ServiceRequestChannel_receiveI");
    }
    {
        // The reader's listener answers instance-state requests once the
        // reader is left.
        const DDS_InstanceStateServiceDeferral deferral(worker);
        // A failed feed is logged and falls through, because busy has to be lowered on this path
        // as well; otherwise an unbinding or a deletion would wait for ever.
        if (!DDS_DataReader_feed_remote_writer_queueI(reader, &writer, request, &params, PRES_PS_CHANGE_WRITE,
                                                      worker)) {
            DDS_ChannelLog_exception("DDS_ServiceRequestChannel_receiveI", OVX_LOG_ANY_FAILURE_s,
                                     "file service request");
        }
        // Declared after the deferral and so destroyed before it: the mutex is free and this
        // delivery no longer counted when the deferral's destructor sends the waiting answers.
        std::lock_guard<std::mutex> lock(record->mutex);
        OVX_ASSERT(record->busy > 0);
        --record->busy;
        // Wakes all waiters, since an unbinding and a deletion may both be waiting on the
        // condition; each tests busy again for itself.
        record->idle.notify_all();
    }
}

void DDS_Builtin_deleteQueueOfUnmatchedWriterI(DDS_DomainParticipant *participant,
                                               const DDS_SubscriptionMatchedStatus *status, const char *topicName,
                                               const DDS_Subscriber *subscriber) {
    // Reacts to a loss of a match. A new match has a positive change and a zero change has nothing
    // to clear, so both leave at once, as does a missing status.
    if (status == nullptr || status->current_count_change >= 0) {
        return;
    }
    DDS_GUID_t writer{};
    std::memcpy(writer.value, status->last_publication_handle.key_hash.value, 16);
    DDS_Builtin_withChannelReaderI(
        participant, topicName,
        [&](DDS_DataReader *user) {
            const DDS_ReturnCode_t rc = DDS_DataReader_delete_remote_writer_queue(user, &writer);
            // A precondition that is not met is let pass in silence: the queue stays, and this is
            // not treated as a failure worth a log line.
            if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_PRECONDITION_NOT_MET) {
                char text[96];
                std::snprintf(text, sizeof text, "remote writer queue for cache data reader for topic %s", topicName);
                DDS_ChannelLog_exception("DDS_Builtin_onSubscriptionMatched", OVX_LOG_FAILED_TO_DELETE_TEMPLATE, text);
            }
        },
        subscriber);
}

void DDS_BuiltinChannel_serviceRequestWriterLeftI(void *, void *receiver, void *sender, const MIGRtpsGuid *writer,
                                                  REDAWorker *) {
    // The channel pairs its endpoints itself: a writer leaving it stops
    // matching the reader, as the reader's status would tell.
    DDS_SubscriptionMatchedStatus status{};
    // A negative change is what deleteQueueOfUnmatchedWriterI acts on; with zero the call below
    // would do nothing.
    status.current_count_change = -1;
    DDS_GUID_t guid{};
    // A writer named by the caller wins. Without one, the GUID is worked out from the sending
    // participant's prefix and the channel's fixed writer id, the same rule a receiver can apply
    // to a remote participant.
    if (writer != nullptr) {
        OVXOsapiGuid_toOctets(writer, guid.value);
    } else if (sender != nullptr) {
        DDS_GUID_t participant{};
        const DDS_ParticipantHead *head = DDS_ParticipantHead_of(static_cast<DDS_DomainParticipant *>(sender));
        OVXOsapiGuid_toOctets(&head->guid, participant.value);
        guid = DDS_ServiceRequestChannel_writerGuidOfI(participant);
    }
    std::memcpy(status.last_publication_handle.key_hash.value, guid.value, 16);
    DDS_Builtin_deleteQueueOfUnmatchedWriterI(static_cast<DDS_DomainParticipant *>(receiver), &status,
                                              DDS_SERVICE_REQUEST_TOPIC_NAME, nullptr);
}

extern "C" {

DDS_C_API void DDS_ServiceRequestChannel_onDataAvailable(void *, DDS_DataReader *reader) {
    static const char *const METHOD_NAME = "DDS_ServiceRequestChannel_onDataAvailable";
    // The event comes from removeInstance further up this thread's stack. The walk that called it
    // goes on by itself, so nothing is missed by leaving.
    if (t_removing) {
        return;
    }
    DDS_ServiceRequestDataReader *typed = DDS_ServiceRequestDataReader_narrow(reader);
    DDS_DomainParticipant *participant = DDS_Builtin_participantOfReaderI(reader);
    if (typed == nullptr || participant == nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "narrow reader");
        return;
    }
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
    int removed = 0;
    // Instances left for the next event: a walk restarted after a removal
    // must not dispatch them again.
    std::vector<DDS_InstanceHandle_t> kept;
    // Take instances A, B and C, where B runs short of resources. The first walk removes A, keeps
    // B and removes C, then meets the end with removed at 2 and starts over. The second walk skips
    // B, meets the end with removed at 0 and returns. A new walk needs a removal in the one before
    // it.
    for (;;) {
        DDS_ServiceRequestSeq samples = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Reads all samples, including those read before, because a request kept on an earlier
        // event is already marked as read and would otherwise not be dispatched again.
        const DDS_ReturnCode_t rc = DDS_ServiceRequestDataReader_read_next_instance(
            typed, &samples, &infos, DDS_LENGTH_UNLIMITED, &previous, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
            DDS_ANY_INSTANCE_STATE);
        if (rc == DDS_RETCODE_NO_DATA) {
            DDS_ServiceRequestSeq_finalize(&samples);
            DDS_SampleInfoSeq_finalize(&infos);
            if (removed == 0) {
                return;
            }
            // Requests may have arrived while this walk ran, in instances ordered before its
            // position and with their events ignored during a removal; starting from the nil
            // handle picks them up.
            removed = 0;
            previous = DDS_HANDLE_NIL;
            continue;
        }
        if (rc != DDS_RETCODE_OK) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "take");
            DDS_ServiceRequestSeq_finalize(&samples);
            DDS_SampleInfoSeq_finalize(&infos);
            return;
        }
        const DDS_Long n = DDS_SampleInfoSeq_get_length(&infos);
        // Copied before the loan goes back, as the infos may not be used after that. It is both
        // the position for the next read and the name of the instance to remove.
        previous = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
        bool skip = false;
        for (const DDS_InstanceHandle_t &h : kept) {
            skip = skip || sameHandle(h, previous);
        }
        // KEEP is the default so that an instance skipped here takes the same way out as one just
        // kept: the loan is returned and the walk moves on.
        Outcome outcome = Outcome::KEEP;
        if (!skip) {
            // The application's copy comes first, while the samples are on loan and before a
            // removal can take them. A failure is logged but does not hold up the dispatch.
            if (!DDS_ServiceRequestChannel_addSamplesToUserReader(participant, reader, &infos, &samples)) {
                DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                         "samples to built-in ServiceRequest DataReader");
            }
            outcome = n == 0 ? Outcome::REMOVE : dispatchInstance(participant, typed, samples, infos, worker);
        }
        // Has to run before the loan is returned, since it reads the infos; removeInstance needs
        // the list afterwards. A kept instance needs none.
        const std::vector<DDS_GUID_t> writers = outcome == Outcome::KEEP ? std::vector<DDS_GUID_t>{} : writersOf(infos);
        const DDS_ReturnCode_t returned = DDS_ServiceRequestDataReader_return_loan(typed, &samples, &infos);
        DDS_ServiceRequestSeq_finalize(&samples);
        DDS_SampleInfoSeq_finalize(&infos);
        if (returned != DDS_RETCODE_OK) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "return loan");
            return;
        }
        if (outcome == Outcome::KEEP) {
            // An instance that was skipped is in the list already and is not added twice.
            if (!skip) {
                try {
                    kept.push_back(previous);
                } catch (const std::bad_alloc &) {
                    return;  // dispatched again on the next event
                }
            }
            continue;
        }
        // Counted for both kinds of removal, so that the end of this walk leads to another one.
        ++removed;
        removeInstance(reader, typed, previous, writers, worker);
        // Logged after the instance has gone: a request that failed for a reason other than
        // resources is dropped and not dispatched again.
        if (outcome == Outcome::REMOVE_FAILED) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "dispatch service requests");
        }
    }
}

DDS_C_API void DDS_ServiceRequestChannel_onSubscriptionMatched(void *, DDS_DataReader *reader,
                                                               const DDS_SubscriptionMatchedStatus *status) {
    DDS_Builtin_deleteQueueOfUnmatchedWriterI(DDS_Builtin_participantOfReaderI(reader), status,
                                              DDS_SERVICE_REQUEST_TOPIC_NAME, nullptr);
}

// The samples array has no length of its own, so the caller must supply at least as many entries
// as infos has. Copying stops at the first failure, and samples copied before it stay in the
// reader.
DDS_C_API DDS_Boolean DDS_Builtin_addSamplesToUnkeyedUserReader(DDS_DataReader *user_reader, const char *topic_name,
                                                                const DDS_SampleInfoSeq *infos, void *const *samples,
                                                                const struct DDS_DataWriterQos *) {
    static const char *const METHOD_NAME = "DDS_Builtin_addSamplesToUnkeyedUserReader";
    if (user_reader == nullptr || topic_name == nullptr || infos == nullptr || samples == nullptr) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "argument");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(infos); ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(infos, i);
        char text[160];
        if (samples[i] == nullptr || info == nullptr) {
            std::snprintf(
                text, sizeof text,
                samples[i] == nullptr ? "sample for channel with topic %s" : "sample info for channel with topic %s",
                topic_name);
            DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, text);
            return DDS_BOOLEAN_FALSE;
        }
        if (!addToUserReader(user_reader, samples[i], info, false, topic_name)) {
            // A refused dispose was already logged by addToUserReader with its own text, so it
            // gets no second line here; the result is false either way.
            if (info->valid_data || info->instance_state != DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                std::snprintf(text, sizeof text, "sample to cache data reader for topic %s", topic_name);
                DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, text);
            }
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Turns the two sequences into arrays of pointers, the form that the path without a reader in
// receiveI also uses, so both share addSamplesToUser. The pointers refer into the sequences, which
// must outlive the call.
DDS_C_API DDS_Boolean DDS_ServiceRequestChannel_addSamplesToUserReader(DDS_DomainParticipant *participant,
                                                                       DDS_DataReader *, DDS_SampleInfoSeq *infos,
                                                                       DDS_ServiceRequestSeq *samples) {
    if (infos == nullptr || samples == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long n = DDS_ServiceRequestSeq_get_length(samples);
    std::vector<const DDS_ServiceRequest *> s;
    std::vector<const DDS_SampleInfo *> i;
    try {
        for (DDS_Long k = 0; k < n; ++k) {
            s.push_back(DDS_ServiceRequestSeq_get_reference(samples, k));
            // The sample count rules. With three samples and two infos the third info is null: the
            // first two samples are copied, the third is reported as a failure, and the call
            // returns false.
            i.push_back(k < DDS_SampleInfoSeq_get_length(infos) ? DDS_SampleInfoSeq_get_reference(infos, k) : nullptr);
        }
    } catch (const std::bad_alloc &) {
        // The arrays are built before anything is copied, so running out of memory here leaves the
        // application's reader untouched.
        return DDS_BOOLEAN_FALSE;
    }
    return addSamplesToUser(participant, n, s.data(), i.data()) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
