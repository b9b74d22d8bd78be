// A reader's matched publications: the data of a matched writer and of its
// participant, whether it is alive, and the reader's discovery snapshot.
#include "src/infrastructure/value/HandleGuid.h"
#include "src/subscription/reader/DataReaderMatched.h"

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/subscription/reader/DataReaderRequest.h"
#include "src/topic/EndpointAnnouncement.h"
#include "src/infrastructure/entity/EndpointSnapshot.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/SubscriberImpl.h"

namespace {

// Answers a reader's questions about the writers it is matched with and composes what the reader
// announces about itself. The public calls first check the reader, then hand the work to the
// participant's ops table, the shared snapshot code or the core reader. Both snapshot calls pass
// gatherSnapshot as a callback; it and the announcement code resolve a content-filtered topic to
// its related topic in the same way. The liveliness query does its own steps here: arguments,
// worker, callable check, then a lookup by GUIDs.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// The topic whose writers the reader matches, and its content-filtered
// topic when it reads one.
DDS_Topic *matchedTopic(DDS_DataReader *self, DDS_ContentFilteredTopic **filtered) {
    *filtered = self->_topic != nullptr && self->_topic->_kind == DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTEREDTOPIC
                    ? DDS_ContentFilteredTopic_narrow(self->_topic)
                    : nullptr;
    // The out parameter is written on both paths, so a caller can test it afterwards: null means
    // the reader's own description was narrowed, non-null that the result is the related topic.
    return *filtered != nullptr ? DDS_ContentFilteredTopic_get_related_topic(*filtered)
                                : DDS_Topic_narrow(self->_topic);
}

// What the reader's snapshot shows; names are those of the related topic
// when it reads a content-filtered topic.
bool gatherSnapshot(void *endpoint, DDS_EndpointSnapshotSource *source, const char *method) {
    // The endpoint arrives untyped, so the cast holds only as long as a DDS_DataReader is passed
    // along with this callback, as both snapshot calls below do.
    auto *self = static_cast<DDS_DataReader *>(endpoint);
    source->isWriter = false;
    PRESPsReader_getGuid(self->_reader, &source->guid);
    DDS_ContentFilteredTopic *filtered = nullptr;
    DDS_TopicDescription *topic = DDS_Topic_as_topicdescription(matchedTopic(self, &filtered));
    source->topicName = DDS_TopicDescription_get_name(topic);
    source->typeName = DDS_TopicDescription_get_type_name(topic);
    source->name = self->_qos.subscription_name.name;
    // Arguments tell the shared gatherer which side it works on: the subscriber with the functions
    // that initialize, fetch and finalize its QoS, and the core reader with the getters of its
    // matched and unmatched writers.
    return DDS_EndpointSnapshot_gatherSharedT<DDS_SubscriberQos>(
        source, self->_subscriber, DDS_SubscriberQos_initialize, DDS_Subscriber_get_qos, DDS_SubscriberQos_finalize,
        "localSubscriberQos", self->_reader, PRESPsReader_getMatchedWriters, PRESPsReader_getUnmatchedWriters,
        "matched writers", kSubmodule, method);
}

}  // namespace

// Must run once the core reader exists, since the extras are stored there. They combine the
// subscriber's object id and group data with the related topic and its type description.
void DDS_DataReader_set_announcement_extrasI(DDS_DataReaderImpl *self) {
    DDS_ContentFilteredTopic *filtered = nullptr;
    DDS_Topic *topic = matchedTopic(self, &filtered);
    // Holding the shared pointer in a local keeps the description alive until the extras have been
    // handed over. It is dereferenced below, so the topic must have a description.
    const std::shared_ptr<const DDS_TopicTypeDescriptionI> type = DDS_Topic_typeDescriptionI(topic);
    // By now `topic` is the related topic, so the content-filtered topic's own name has to be
    // passed separately; a reader of a plain topic passes null there.
    const PRESPsAnnouncementExtras extras = DDS_Endpoint_announcementExtrasI(
        self->_subscriber->_object_id, self->_subscriber->_qos.group_data, topic,
        filtered != nullptr ? DDS_TopicDescription_get_name(self->_topic) : nullptr, *type);
    PRESPsReader_setAnnouncementExtras(self->_reader, &extras);
}

// Only the reader is tested here, because it must be dereferenced to reach the participant. The
// output and the handle are passed on as they came, and the op's return code is the result.
extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DataReader_get_matched_publication_data(DDS_DataReader *self, DDS_PublicationBuiltinTopicData *publication_data,
                                            const DDS_InstanceHandle_t *publication_handle) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_matched_publication_data";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ParticipantOps *ops = DDS_Entity_participantHeadI(&self->_entity)->ops;
    return ops->matchedData(&self->_entity, self->_reader, true, publication_data, publication_handle, kSubmodule,
                            METHOD_NAME);
}

// Works like the publication data call, except that the op gets no core reader: the entity and the
// writer's handle are enough to ask for the participant.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_matched_publication_participant_data(
    DDS_DataReader *self, DDS_ParticipantBuiltinTopicData *participant_data,
    const DDS_InstanceHandle_t *publication_handle) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_matched_publication_participant_data";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ParticipantOps *ops = DDS_Entity_participantHeadI(&self->_entity)->ops;
    return ops->matchedParticipantData(&self->_entity, participant_data, publication_handle, "publication_handle",
                                       kSubmodule, METHOD_NAME);
}

// Writes *is_alive only on success, so after an error the caller's value is unchanged. A writer
// that is found but not alive still gives OK, with *is_alive false.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_is_matched_publication_alive(
    DDS_DataReader *self, DDS_Boolean *is_alive, const DDS_InstanceHandle_t *publication_handle) {
    static const char *const METHOD_NAME = "DDS_DataReader_is_matched_publication_alive";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET REMOTE %s LIVELINESS", "DW");
    // Both pointers are tested before the handle's kind is read below; the first one missing ends
    // the test.
    if (DDS_Argument_isMissingI(is_alive, kSubmodule, METHOD_NAME, "is_alive") ||
        DDS_Argument_isMissingI(publication_handle, kSubmodule, METHOD_NAME, "publication_handle")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A nil handle names no writer, so it is refused before being turned into a GUID.
    if (publication_handle->kind == DDS_INSTANCE_HANDLE_KIND_NIL) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "publication_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker is needed by both the callable check and the lookup, so it is fetched before
    // either.
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The code of the refusal is returned unchanged, so the caller learns why the reader could not
    // be used.
    if (const DDS_ReturnCode_t refused = ddsreader::callable(&self->_entity, self->_enabled, METHOD_NAME, worker);
        refused != DDS_RETCODE_OK) {
        return refused;
    }
    MIGRtpsGuid reader{};
    PRESPsReader_getGuid(self->_reader, &reader);
    const MIGRtpsGuid writer = ddsparticipant::guidFromHandle(*publication_handle);
    bool alive = false;
    // Starts as OK, so a failed lookup that sets no reason falls through to the general error
    // below rather than counting as not found.
    std::uint32_t reason = PRES_RETCODE_OK;
    if (!PRESPsService_remoteWriterIsAlive(DDS_Entity_participantHeadI(&self->_entity)->ps_service, &alive, &reason,
                                           &reader, &writer, worker)) {
        // An unknown writer is treated as a bad handle: a warning and BAD_PARAMETER. Other
        // failures are logged as exceptions and give ERROR.
        if (reason == PRES_RETCODE_NOT_FOUND) {
            DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "publication liveliness");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "publication liveliness");
        return DDS_RETCODE_ERROR;
    }
    *is_alive = alive ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

// False covers more than "no such match": a bad reader or a failed participant check gives it too.
extern "C" DDS_C_API DDS_Boolean DDS_DataReader_has_matched_publications_with_related_readerI(DDS_DataReader *self) {
    static const char *const METHOD_NAME = "DDS_DataReader_has_matched_publications_with_related_readerI";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    OVXOsapiActivityGuard activity(0, "GET MATCHED %s", "Pubs");
    // The check yields the worker to go on with, or null when it fails; the null test then keeps
    // the core reader from being asked.
    REDAWorker *worker = DDS_Entity_participantHeadI(&self->_entity)
                             ->ops->checkMatchedRelated(&self->_entity, "DataReader", kSubmodule, METHOD_NAME);
    return worker != nullptr && PRESPsReader_hasMatchedPublicationsWithRelatedReader(self->_reader, worker)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// Requires the reader and `size` only. The buffer goes on untested, so the handling of a null one
// is up to DDS_EndpointSnapshot_toStringI.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_discovery_snapshot_as_string(DDS_DataReader *self,
                                                                                      char *buffer,
                                                                                      DDS_UnsignedLong *size) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_discovery_snapshot_as_string";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(size, kSubmodule, METHOD_NAME, "size")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_EndpointSnapshot_toStringI(self, gatherSnapshot, buffer, size, kSubmodule, METHOD_NAME);
}

// Gathers the same content as the string form, through the same callback; the file name is passed
// on untested.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_take_discovery_snapshot(DDS_DataReader *self,
                                                                             const char *file_name) {
    static const char *const METHOD_NAME = "DDS_DataReader_take_discovery_snapshot";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_EndpointSnapshot_takeI(self, gatherSnapshot, file_name, "DataReader", kSubmodule, METHOD_NAME);
}
