// The channel forwarder: each callback dispatches on the channel's topic
// name and, for the service-request channel, on the service id. A name or
// id a callback does not serve is refused with one message per kind of
// mismatch, spelled the same by every callback.
#include "src/builtinchannel/ChannelForwarder.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/reda/FastBufferPool.h"
#include "dds_c/dds_c_string.h"
#include "src/builtin/ChannelFamily.h"
#include "src/security/TrustPlugins.h"
#include "src/subscription/topicquery/TopicQueryImpl.h"
#include "src/topic/ContentFilterRegistry.h"

namespace {

// Makes, fills, reads and releases the channel samples that the core handles through the callback
// table at the end. On the way out, create_sample allocates a DDS sample,
// transform_sample_from_pres writes the core's request into it, return_sample_loan empties its
// type identifiers and delete_sample frees it. On the way in, transform_sample_to_pres fills the
// core's form, which may then hold a heap block or pool buffers until return_pres_sample_loan is
// called. Nothing is remembered here between calls: what must last hangs on the samples, and the
// pools and records arrive as channel_data. The topic name and id must therefore match across the
// calls for one sample.
enum class Channel { SERVICE_REQUEST, GENERIC_MESSAGE, TYPE_LOOKUP_REQUEST, OTHER };

// The result is false in every case, so a caller can log and refuse in one expression, as isTopic
// does. A null name is printed as an empty one.
bool unexpectedTopic(const char *topicName, const char *method) {
    char text[160];
    // The fixed text takes 33 characters, so names up to 126 characters appear whole; snprintf
    // cuts longer ones and still terminates the text.
    std::snprintf(text, sizeof text, "Unexpected channel topic name (%s).", topicName != nullptr ? topicName : "");
    DDS_ChannelLog_exception(method, DDS_LOG_BAD_PARAMETER_s, text);
    return false;
}

// Whether topicName is expected's; logged when it is not.
bool isTopic(const char *topicName, const char *expected, const char *method) {
    // The right side of the || runs only on a mismatch, so a matching name logs nothing and a null
    // name is never passed to strcmp.
    return (topicName != nullptr && std::strcmp(topicName, expected) == 0) || unexpectedTopic(topicName, method);
}

// Maps the topic name to the enum the callbacks switch on. A null name matches no channel and ends
// as OTHER, like the type-lookup reply topic, which has no case here.
Channel channelOf(const char *topicName, const char *method) {
    if (topicName != nullptr && std::strcmp(topicName, DDS_SERVICE_REQUEST_TOPIC_NAME) == 0) {
        return Channel::SERVICE_REQUEST;
    }
    if (topicName != nullptr && std::strcmp(topicName, DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME) == 0) {
        return Channel::GENERIC_MESSAGE;
    }
    if (topicName != nullptr && std::strcmp(topicName, DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME) == 0) {
        return Channel::TYPE_LOOKUP_REQUEST;
    }
    // Logged here once, so a caller that gets OTHER only has to return its failure value.
    unexpectedTopic(topicName, method);
    return Channel::OTHER;
}

// Generic in the result so that each callback can log and return its own failure value in one
// statement: false, a null pointer or DDS_BOOLEAN_FALSE.
template <class R>
R unexpectedService(DDS_Long id, const char *method, R result) {
    // Large enough for the longest id: 25 characters of fixed text, up to 11 for a negative 32-bit
    // number, and the terminator make 37.
    char text[48];
    std::snprintf(text, sizeof text, "Unexpected service ID (%d).", static_cast<int>(id));
    DDS_ChannelLog_exception(method, DDS_LOG_BAD_PARAMETER_s, text);
    return result;
}

// What a topic-query request holds while the core dispatches it.
struct TopicQueryHold {
    // Must outlive the core's use of the request, because the topic name given to the core points
    // into it.
    DDS_TopicQueryData data;
    // The core's form of the selection inside data; the request carries a pointer to this member,
    // not a copy.
    PRESTopicQuerySelection selection;
};

// Undoes topicQueryToPres in reverse order of its initialisation, then frees the block. Pointers
// the core got from the hold dangle afterwards. The hold must not be null, since its members are
// finalized unconditionally.
void releaseHold(TopicQueryHold *hold) {
    PRESTopicQuerySelection_finalize(&hold->selection);
    DDS_TopicQueryData_finalize(&hold->data);
    delete hold;
}

// Builds the core's view of a topic query on a heap block that out then refers to. On success the
// block belongs to out through forwarderData and is freed by return_pres_sample_loan; on failure
// out is untouched and nothing stays allocated.
bool topicQueryToPres(PRESServiceRequest *out, const DDS_ServiceRequest *request, const char *method) {
    // Checks the id inside the sample, whereas transform_sample_to_pres chose this path by the id
    // passed as an argument; the two can differ.
    if (request->service_id != DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) {
        return unexpectedService(request->service_id, method, false);
    }
    // The braces value-initialise both members, so releaseHold has defined contents to work on
    // even when the chain below stops before the selection is initialised.
    auto *hold = new (std::nothrow) TopicQueryHold{};
    // The order matters: both members are initialised before they are filled, and the selection is
    // converted last because it reads what the request was decoded into. The && chain stops at the
    // first failure, including a failed allocation.
    const bool ok = hold != nullptr && DDS_TopicQueryData_initialize(&hold->data) &&
                    PRESTopicQuerySelection_initialize(&hold->selection) &&
                    DDS_TopicQueryHelper_topic_query_data_from_service_request(&hold->data, request) &&
                    DDS_TopicQuerySelection_to_pres(&hold->data.topic_query_selection, &hold->selection);
    if (!ok) {
        if (hold != nullptr) {
            releaseHold(hold);
        }
        return false;
    }
    out->serviceId = request->service_id;
    std::memcpy(out->instanceId, request->instance_id.value, 16);
    // The request's instance id serves as the GUID of the query itself; the reader the query
    // belongs to comes from the decoded body instead.
    std::memcpy(out->topicQuery.guid, request->instance_id.value, 16);
    OVXOsapiGuid_fromOctets(hold->data.original_related_reader_guid.value, &out->topicQuery.reader);
    // This and the selection below are borrowed from the hold, which is why the hold is stored in
    // forwarderData rather than freed here.
    out->topicQuery.topicName = hold->data.topic_name;
    out->topicQuery.selection = &hold->selection;
    out->forwarderData = hold;
    return true;
}

// The type-identifier sequence the call's discriminator selects; NULL (logged) for another discriminator.
DDS_XTypes_TypeIdentifierSeq *typeIdsOf(DDS_XTypes_TypeLookup_Call &call, const char *method) {
    // The discriminator must already be set, since it decides which union member is valid. Both
    // the conversion and the loan return go through this choice, so they act on the same sequence.
    switch (call._d) {
        case DDS_XTypes_TypeLookup_getTypes_HashId:
            return &call._u.getTypes.type_ids;
        case DDS_XTypes_TypeLookup_getDependencies_HashId:
            return &call._u.getTypeDependencies.type_ids;
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "invalid TypeLookup request discriminator: %d", static_cast<int>(call._d));
            DDS_ChannelLog_exception(method, OVX_LOG_ANY_s, text);
            return nullptr;
        }
    }
}

// Asks the plug-in for the encoded size by serializing to a null buffer, which writes no data and
// sets only the length. Zero stands for failure, so callers need no separate flag.
DDS_UnsignedLong serializedLength(const DDS_InstanceStateRequestData &data) {
    DDS_UnsignedLong length = 0;
    return DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &data) ? length : 0;
}

// Allocates a request and sets what is known before conversion. The caller admits two ids: a
// locator-reachability request gets the participant's GUID as instance id and leaves its body to
// locatorsToBody, while an instance-state request gets a body of the right size.
DDS_ServiceRequest *newServiceRequest(DDS_Long id, const MIGRtpsGuid &participant, const char *method) {
    DDS_ServiceRequest *sample = DDS_ServiceRequestPluginSupport_create_data();
    if (sample == nullptr) {
        DDS_ChannelLog_exception(method, OVX_LOG_CREATION_FAILURE_s, "DDS_ServiceRequest");
        return nullptr;
    }
    sample->service_id = id;
    if (id == DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID) {
        // An all-zero GUID, which is also what create_sample passes when it got no channel data,
        // is reported, but the sample is still returned.
        if (participant.hostId == 0 && participant.appId == 0 && participant.instanceId == 0 &&
            participant.objectId == 0) {
            DDS_ChannelLog_exception(method, OVX_LOG_ANY_s, "unexpected invalid participant guid");
        }
        OVXOsapiGuid_toOctets(&participant, sample->instance_id.value);
        return sample;
    }
    // The body has room for exactly one request's data.
    DDS_InstanceStateRequestData zero{};
    // The size is measured on a zeroed value, and instanceStateToBody later checks the real data
    // against it. A zero length means the measurement failed.
    const DDS_UnsignedLong length = serializedLength(zero);
    // Length and maximum are equal, so the sequence's length records the capacity that
    // instanceStateToBody reads back before serializing.
    if (length == 0 || !DDS_OctetSeq_ensure_length(&sample->request_body, static_cast<DDS_Long>(length),
                                                   static_cast<DDS_Long>(length))) {
        DDS_ChannelLog_exception(method, OVX_LOG_CREATION_FAILURE_s, "Instance state request request_body");
        // The sample has no other owner yet, so it has to be destroyed before the null return.
        DDS_ServiceRequestPluginSupport_destroy_data(sample);
        return nullptr;
    }
    return sample;
}

// Allocates a type-lookup request and fills its header: the instance name of the service and the
// identity of the requesting writer, both derived from the participant's GUID. The body is left to
// transform_sample_from_pres.
DDS_XTypes_TypeLookup_Request *newTypeLookupRequest(const MIGRtpsGuid &participant, const char *method) {
    DDS_XTypes_TypeLookup_Request *sample = DDS_XTypes_TypeLookup_RequestPluginSupport_create_data();
    if (sample == nullptr) {
        DDS_ChannelLog_exception(method, OVX_LOG_CREATION_FAILURE_s, "TypeLookupService request");
        return nullptr;
    }
    char name[256];
    // Four words of eight hex digits follow a 16-character prefix, 48 characters in all. With host
    // 1, application 2 and instance 3 the digits start 000000010000000200000003; the last word is
    // the participant entity id constant, not the GUID's own objectId.
    const int n = std::snprintf(name, sizeof name, "dds.builtin.TOS.%08x%08x%08x%08x",
                                static_cast<unsigned>(participant.hostId), static_cast<unsigned>(participant.appId),
                                static_cast<unsigned>(participant.instanceId), MIG_RTPS_ENTITYID_PARTICIPANT);
    // A negative result or a truncated name gives no copy, so both end in the same failure path as
    // a failed duplication.
    char *copy = n > 0 && n < static_cast<int>(sizeof name) ? DDS_String_dup(name) : nullptr;
    if (copy == nullptr) {
        DDS_ChannelLog_exception(method, OVX_LOG_CREATION_FAILURE_s, "type lookup service instance name");
        DDS_ChannelLog_exception(method, OVX_LOG_CREATION_FAILURE_s, "type lookup service instance name");
        DDS_XTypes_TypeLookup_RequestPluginSupport_destroy_data(sample);
        return nullptr;
    }
    // The sample owns its name string, so the one it was created with is freed first. The copy was
    // made before this point, so a failure above leaves the sample whole for its destroy call.
    DDS_String_free(sample->header.instanceName);
    sample->header.instanceName = copy;
    // Same participant prefix with the entity id of the request writer, so the request is
    // identified by that writer and not by the participant.
    MIGRtpsGuid writer = participant;
    writer.objectId = MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER;
    OVXOsapiGuid_toOctets(&writer, sample->header.requestId.writer_guid.value);
    sample->header.requestId.sequence_number = {-1, 0xffffffffu};
    return sample;
}

// Serializes the core's request into the body that newServiceRequest sized. The body is never
// grown here, so a sample whose body was not prepared that way is refused.
bool instanceStateToBody(DDS_ServiceRequest &sample, const PRESInstanceStateRequest &core, const MIGRtpsGuid *reader,
                         const char *method) {
    // Without a reader the instance id keeps its earlier value; instanceStateFromBody reads those
    // octets back as the requesting reader.
    if (reader != nullptr) {
        OVXOsapiGuid_toOctets(reader, sample.instance_id.value);
    }
    DDS_InstanceStateRequestData data{};
    data.last_physical_sn = core.lastPhysicalSn;
    OVXOsapiGuid_toOctets(&core.writer, data.writer_guid.value);
    data.writer_group_oid = core.writerGroupOid;
    data.reader_group_oid = core.readerGroupOid;
    data.writer_session_id = core.writerSessionId;
    // Goes in as the room available in the buffer; the serializer receives its address and may
    // change it.
    DDS_UnsignedLong length = static_cast<DDS_UnsignedLong>(DDS_OctetSeq_get_length(&sample.request_body));
    DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_buffer(&sample.request_body);
    // The needed size is compared with the room before any byte is written, so oversized data
    // fails with the body unchanged.
    if (buffer == nullptr || serializedLength(data) > length ||
        !DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(buffer), &length, &data)) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "Instance State Request Data.");
        return false;
    }
    return true;
}

// Copies the core's linked list into a temporary sequence and encodes that into the request body.
// Each failure only clears ok, so the sequence is finalized at the single exit.
bool locatorsToBody(DDS_ServiceRequest &sample, const PRESLocatorReachabilityRequest &core, const char *method) {
    DDS_LocatorReachabilityLocator_tSeq locators = DDS_SEQUENCE_INITIALIZER;
    bool ok = DDS_LocatorReachabilityLocator_tSeq_ensure_length(&locators, core.count, core.count);
    if (!ok) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s,
                                 "ensure length for LocatorSeq for the provided locator list");
    }
    DDS_Long i = 0;
    // Stops at the end of the list or at count, whichever comes first, so no index passes the
    // length set above even if the list is longer.
    for (const PRESLocatorNode *n = core.locators; ok && n != nullptr && i < core.count; n = n->next, ++i) {
        DDS_LocatorReachabilityLocator_t *l = DDS_LocatorReachabilityLocator_tSeq_get_reference(&locators, i);
        l->kind = n->kind;
        l->port = n->port;
        std::memcpy(l->address, n->address, 16);
    }
    if (ok && !DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(&locators, &sample.request_body)) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "serialize the LocatorReachabilityData");
        ok = false;
    }
    DDS_LocatorReachabilityLocator_tSeq_finalize(&locators);
    return ok;
}

// Empties the list from the front, giving each node back to the pool it came from. As the head
// ends up null, a second call does nothing.
void returnLocators(PRESLocatorReachabilityRequest &core, REDAFastBufferPool *pool) {
    while (core.locators != nullptr) {
        PRESLocatorNode *n = core.locators;
        // The successor must be read before the node goes back, since the pool may hand the buffer
        // out again.
        core.locators = n->next;
        n->next = nullptr;
        --core.count;
        REDAFastBufferPool_returnBuffer(pool, n);
    }
}

// Decodes the body and appends one pool node per locator to what core already holds, so the caller
// must pass in a valid list head and count. The participant is set even when decoding then fails.
bool locatorsFromBody(PRESLocatorReachabilityRequest &core, const DDS_ServiceRequest &sample, REDAFastBufferPool *pool,
                      const char *method) {
    OVXOsapiGuid_fromOctets(sample.instance_id.value, &core.participant);
    DDS_LocatorReachabilityLocator_tSeq locators = DDS_SEQUENCE_INITIALIZER;
    if (!DDS_LocatorReachabilityHelper_locator_reachability_from_octet_seq(&locators, &sample.request_body)) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "deserialize LocatorReachabilityData from cdr buffer");
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "deserialize the LocatorReachabilityData");
        DDS_LocatorReachabilityLocator_tSeq_finalize(&locators);
        return false;
    }
    bool ok = true;
    for (DDS_Long i = 0; ok && i < DDS_LocatorReachabilityLocator_tSeq_get_length(&locators); ++i) {
        auto *n =
            pool != nullptr ? static_cast<PRESLocatorNode *>(REDAFastBufferPool_getBufferWithSize(pool, -1)) : nullptr;
        // Nodes linked before the failure stay in core with a matching count, so
        // return_pres_sample_loan can still give them back.
        if (n == nullptr) {
            DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "locator node buffer");
            ok = false;
            break;
        }
        const DDS_LocatorReachabilityLocator_t *l = DDS_LocatorReachabilityLocator_tSeq_get_reference(&locators, i);
        n->kind = l->kind;
        n->port = l->port;
        std::memcpy(n->address, l->address, 16);
        // At the front: the list holds the locators in reverse order.
        n->next = core.locators;
        // For locators A, B, C the head moves from A to B to C, giving C, B, A with a count of 3.
        // The count rises with each link, so the two agree at every exit.
        core.locators = n;
        ++core.count;
    }
    DDS_LocatorReachabilityLocator_tSeq_finalize(&locators);
    return ok;
}

// Decodes into a local value first, so core is unchanged when the body has no buffer or does not
// decode.
bool instanceStateFromBody(PRESInstanceStateRequest &core, const DDS_ServiceRequest &sample, const char *method) {
    DDS_InstanceStateRequestData data{};
    // The const_cast is there because the accessor takes a non-const sequence; the buffer is only
    // read.
    const DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_buffer(const_cast<DDS_OctetSeq *>(&sample.request_body));
    if (buffer == nullptr || !DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(
                                 &data, reinterpret_cast<const char *>(buffer),
                                 static_cast<DDS_UnsignedLong>(DDS_OctetSeq_get_length(&sample.request_body)))) {
        DDS_ChannelLog_exception(method, OVX_LOG_ANY_FAILURE_s, "Instance State Request Data.");
        return false;
    }
    core.lastPhysicalSn = data.last_physical_sn;
    OVXOsapiGuid_fromOctets(data.writer_guid.value, &core.writer);
    core.writerGroupOid = data.writer_group_oid;
    core.readerGroupOid = data.reader_group_oid;
    core.writerSessionId = data.writer_session_id;
    OVXOsapiGuid_fromOctets(sample.instance_id.value, &core.reader);
    return true;
}

// Generic messages: the message kind of the security exchange, or a data
// holder.
constexpr DDS_Long kDataHolderId = -1;

// Splits the 64-bit sequence number into two words. 4294967298, which is 2^32 + 2, becomes high 1
// and low 2; -1 becomes high -1 and low 0xffffffff.
void identityToPres(PRESMessageIdentity &core, const DDS_MessageIdentity &dds) {
    OVXOsapiGuid_fromOctets(dds.source_guid.value, &core.source);
    const auto sn = static_cast<DDS_UnsignedLongLong>(dds.sequence_number);
    core.sn.high = static_cast<DDS_Long>(sn >> 32);
    core.sn.low = static_cast<DDS_UnsignedLong>(sn);
}

// Inverse of identityToPres: high 1 and low 2 give 4294967298 again. The shift is done on unsigned
// values, because shifting a negative signed one was undefined before C++20.
void identityFromPres(DDS_MessageIdentity &dds, const PRESMessageIdentity &core) {
    OVXOsapiGuid_toOctets(&core.source, dds.source_guid.value);
    dds.sequence_number = static_cast<DDS_LongLong>(
        (static_cast<DDS_UnsignedLongLong>(static_cast<DDS_UnsignedLong>(core.sn.high)) << 32) | core.sn.low);
}

// Copies identities and endpoint keys only; the message's payload is not carried over into the
// core's form.
void genericMessageToPres(PRESGenericMessage &core, const DDS_ParticipantGenericMessage &dds) {
    identityToPres(core.messageIdentity, dds.message_identity);
    identityToPres(core.relatedMessageIdentity, dds.related_message_identity);
    OVXOsapiGuid_fromOctets(dds.source_endpoint_key.value, &core.sourceEndpoint);
    OVXOsapiGuid_fromOctets(dds.destination_participant_key.value, &core.destinationParticipant);
    OVXOsapiGuid_fromOctets(dds.destination_endpoint_key.value, &core.destinationEndpoint);
}

}  // namespace

void *DDS_BuiltinChannelForwarder_create_sample(const char *topic_name, DDS_Long id, const void *channel_data,
                                                REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_BuiltinChannelForwarder_create_sample";
    // Missing channel data gives a zero GUID here instead of a null dereference.
    const MIGRtpsGuid participant =
        channel_data != nullptr ? *static_cast<const MIGRtpsGuid *>(channel_data) : MIGRtpsGuid{};
    switch (channelOf(topic_name, METHOD_NAME)) {
        case Channel::SERVICE_REQUEST:
            // Topic-query requests are converted for the core but not created by it, so their id
            // is refused here.
            if (id != DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID && id != DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
                // The type is spelled out because a bare nullptr would deduce nullptr_t as the
                // result.
                return unexpectedService<void *>(id, METHOD_NAME, nullptr);
            }
            return newServiceRequest(id, participant, METHOD_NAME);
        case Channel::GENERIC_MESSAGE: {
            // The channel data is the secure channel's record.
            const DDS_TrustChannelSampleRequest request{
                static_cast<DDS_DomainParticipantTrustPluginsChannel *>(const_cast<void *>(channel_data)), nullptr};
            if (request.record == nullptr) {
                return nullptr;
            }
            return id == kDataHolderId
                       ? static_cast<void *>(
                             DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&request, worker))
                       : DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(id, &request, worker);
        }
        case Channel::TYPE_LOOKUP_REQUEST:
            return newTypeLookupRequest(participant, METHOD_NAME);
        case Channel::OTHER:
            break;
    }
    return nullptr;
}

// Frees by the same topic and id that created the sample; a different id would send it to the
// wrong release routine. A null sample is ignored.
void DDS_BuiltinChannelForwarder_delete_sample(const char *topic_name, DDS_Long id, void *channel_data, void *sample,
                                               REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_BuiltinChannelForwarder_delete_sample";
    switch (channelOf(topic_name, METHOD_NAME)) {
        case Channel::SERVICE_REQUEST:
            if (id != DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID && id != DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
                unexpectedService(id, METHOD_NAME, 0);
            } else if (sample != nullptr) {
                DDS_ServiceRequestPluginSupport_destroy_data(static_cast<DDS_ServiceRequest *>(sample));
            }
            break;
        case Channel::GENERIC_MESSAGE: {
            auto *record = static_cast<DDS_DomainParticipantTrustPluginsChannel *>(channel_data);
            if (record == nullptr || sample == nullptr) {
                break;
            }
            if (id == kDataHolderId) {
                // The holder's contents are released first, because returning the buffer to the
                // pool gives back only the block itself.
                DDS_DataHolder_finalize(static_cast<DDS_DataHolder *>(sample));
                REDAFastBufferPool_returnBuffer(record->dataHolderPool, sample);
            } else {
                DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
                    id, record, static_cast<DDS_ParticipantGenericMessage *>(sample), DDS_BOOLEAN_TRUE, worker);
            }
            break;
        }
        case Channel::TYPE_LOOKUP_REQUEST:
            if (sample != nullptr) {
                DDS_XTypes_TypeLookup_RequestPluginSupport_destroy_data(
                    static_cast<DDS_XTypes_TypeLookup_Request *>(sample));
            }
            break;
        case Channel::OTHER:
            break;
    }
}

// Fills a sample made by create_sample from the core's request. The type core_sample is cast to
// follows from the topic and id alone, so a wrong id would misread memory. Null samples are
// refused without a message.
DDS_Boolean DDS_BuiltinChannelForwarder_transform_sample_from_pres(const char *topic_name, DDS_Long id,
                                                                   const void *channel_data, void *dds_sample,
                                                                   const void *core_sample) {
    static const char *const METHOD_NAME = "DDS_BuiltinChannelForwarder_transform_sample_from_pres";
    const Channel channel = channelOf(topic_name, METHOD_NAME);
    if (channel == Channel::OTHER || dds_sample == nullptr || core_sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (channel == Channel::GENERIC_MESSAGE) {
        // The plug-ins filled the rest when they made the sample.
        auto &message = *static_cast<DDS_ParticipantGenericMessage *>(dds_sample);
        const auto &core = *static_cast<const PRESGenericMessage *>(core_sample);
        identityFromPres(message.message_identity, core.messageIdentity);
        identityFromPres(message.related_message_identity, core.relatedMessageIdentity);
        return DDS_BOOLEAN_TRUE;
    }
    if (channel == Channel::TYPE_LOOKUP_REQUEST) {
        auto *request = static_cast<DDS_XTypes_TypeLookup_Request *>(dds_sample);
        const auto *core = static_cast<const PRESTypeLookupRequest *>(core_sample);
        // Set before typeIdsOf, which picks the union member by it.
        request->data._d = core->discriminator;
        DDS_XTypes_TypeIdentifierSeq *ids = typeIdsOf(request->data, METHOD_NAME);
        if (ids == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (DDS_XTypes_TypeIdentifierSeq_copy(ids, &core->typeIds) == nullptr) {
            DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "type_ids to TypeLookup request");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    auto &sample = *static_cast<DDS_ServiceRequest *>(dds_sample);
    switch (id) {
        case DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID:
            return locatorsToBody(sample, *static_cast<const PRESLocatorReachabilityRequest *>(core_sample),
                                  METHOD_NAME)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
        case DDS_INSTANCE_STATE_SERVICE_REQUEST_ID:
            return instanceStateToBody(sample, *static_cast<const PRESInstanceStateRequest *>(core_sample),
                                       static_cast<const MIGRtpsGuid *>(channel_data), METHOD_NAME)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
        default:
            return unexpectedService(id, METHOD_NAME, DDS_BOOLEAN_FALSE);
    }
}

DDS_Boolean DDS_BuiltinChannelForwarder_return_sample_loan(const char *topic_name, DDS_Long, void *, void *dds_sample) {
    static const char *const METHOD_NAME = "DDS_BuiltinChannelForwarder_return_sample_loan";
    // Only the type-lookup conversion places anything in the sample.
    if (!isTopic(topic_name, DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (dds_sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Relies on the discriminator that transform_sample_from_pres stored; an unknown one is
    // reported by typeIdsOf and then again below.
    DDS_XTypes_TypeIdentifierSeq *ids =
        typeIdsOf(static_cast<DDS_XTypes_TypeLookup_Request *>(dds_sample)->data, METHOD_NAME);
    if (ids == nullptr || !DDS_XTypes_TypeIdentifierSeq_set_length(ids, 0)) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "type_ids in TypeLookup request");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Serves the service-request and generic-message topics only; a type-lookup request is refused as
// an unexpected topic. For topic queries and locators, a success must be followed by
// return_pres_sample_loan.
DDS_Boolean DDS_BuiltinChannelForwarder_transform_sample_to_pres(const char *topic_name, DDS_Long id,
                                                                 void *channel_data, void *core_sample,
                                                                 const void *dds_sample) {
    static const char *const METHOD_NAME = "DDS_BuiltinChannelForwarder_transform_sample_to_pres";
    // Compared directly and not through isTopic, which would log a mismatch for every ordinary
    // service request.
    const bool message =
        topic_name != nullptr && std::strcmp(topic_name, DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME) == 0;
    if (!message && !isTopic(topic_name, DDS_SERVICE_REQUEST_TOPIC_NAME, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (core_sample == nullptr || dds_sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (message) {
        genericMessageToPres(*static_cast<PRESGenericMessage *>(core_sample),
                             *static_cast<const DDS_ParticipantGenericMessage *>(dds_sample));
        return DDS_BOOLEAN_TRUE;
    }
    const auto &sample = *static_cast<const DDS_ServiceRequest *>(dds_sample);
    switch (id) {
        case DDS_TOPIC_QUERY_SERVICE_REQUEST_ID:
            return topicQueryToPres(static_cast<PRESServiceRequest *>(core_sample), &sample, METHOD_NAME)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
        case DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID:
            return locatorsFromBody(*static_cast<PRESLocatorReachabilityRequest *>(core_sample), sample,
                                    static_cast<REDAFastBufferPool *>(channel_data), METHOD_NAME)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
        case DDS_INSTANCE_STATE_SERVICE_REQUEST_ID:
            return instanceStateFromBody(*static_cast<PRESInstanceStateRequest *>(core_sample), sample, METHOD_NAME)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
        default:
            return unexpectedService(id, METHOD_NAME, DDS_BOOLEAN_FALSE);
    }
}

// Gives back what transform_sample_to_pres attached to the core's request: the hold of a topic
// query or the pool nodes of a locator list. Instance-state requests hold only copied values, and
// their id is refused here.
DDS_Boolean DDS_BuiltinChannelForwarder_return_pres_sample_loan(const char *topic_name, DDS_Long id, void *channel_data,
                                                                void *core_sample) {
    static const char *const METHOD_NAME = "DDS_BuiltinChannelForwarder_return_pres_sample_loan";
    if (!isTopic(topic_name, DDS_SERVICE_REQUEST_TOPIC_NAME, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (id == DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) {
        auto *request = static_cast<PRESServiceRequest *>(core_sample);
        if (request != nullptr && request->forwarderData != nullptr) {
            releaseHold(static_cast<TopicQueryHold *>(request->forwarderData));
            // Cleared so that a repeated call finds nothing to free instead of releasing the hold
            // twice.
            request->forwarderData = nullptr;
        }
        return DDS_BOOLEAN_TRUE;
    }
    if (id != DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID) {
        return unexpectedService(id, METHOD_NAME, DDS_BOOLEAN_FALSE);
    }
    if (core_sample != nullptr && channel_data != nullptr) {
        returnLocators(*static_cast<PRESLocatorReachabilityRequest *>(core_sample),
                       static_cast<REDAFastBufferPool *>(channel_data));
    }
    return DDS_BOOLEAN_TRUE;
}

// The entries are matched to the struct's fields by position, so their order must follow the
// header; the final null fills the reserved field. The header's extern declaration is what gives
// this const object external linkage.
const DDS_BuiltinChannelForwarder DDS_BUILTIN_CHANNEL_FORWARDER = {
    &DDS_BuiltinChannelForwarder_create_sample,
    &DDS_BuiltinChannelForwarder_delete_sample,
    &DDS_BuiltinChannelForwarder_transform_sample_from_pres,
    &DDS_BuiltinChannelForwarder_return_sample_loan,
    &DDS_BuiltinChannelForwarder_transform_sample_to_pres,
    &DDS_BuiltinChannelForwarder_return_pres_sample_loan,
    nullptr,
};
