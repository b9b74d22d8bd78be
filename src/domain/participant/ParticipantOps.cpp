// The participant's operations table: what the entities inside a
// participant ask of it, answered by the participant's own code. Every
// participant's head points to the one table.
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_domain_qos.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/DomainParticipantEndpoints.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/InternalTopic.h"
#include "src/publication/FlowController.h"

namespace {

// Calls f with qos as the record of kind, when kind is one of Qos...;
// otherwise answers refused.
template <typename... Qos, typename R, typename F>
R withKind(DDS_QosKind kind, void *qos, R refused, F f) {
    // Holds the answer for a kind that matches nothing. The fold below tries the listed types from
    // left to right; the comma expression yields true after a match whatever f returned, so an
    // answer of false or of return code zero still ends the search and is not taken for a
    // mismatch.
    R result = refused;
    (void)((kind == DDS_QosKindOf<Qos> ? (result = f(static_cast<Qos *>(qos)), true) : false) || ...);
    return result;
}

// The generic lambda receives qos with its real type, which picks the fromProfile instance.
// Profiles.h only declares that template, so a type added to this list also needs an instantiation
// where the template is defined. The cast is unchecked: kind must describe the record that qos
// points to.
DDS_ReturnCode_t qosFromProfile(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *library,
                                const char *profile, const char *topic, const char *method,
                                const DDS_GroupProfileNames *own) {
    return withKind<DDS_TopicQos, DDS_PublisherQos, DDS_SubscriberQos, DDS_DataWriterQos, DDS_DataReaderQos,
                    DDS_DomainParticipantQos>(kind, qos, DDS_RETCODE_BAD_PARAMETER, [&](auto *q) {
        return ddsprofile::fromProfile(p, q, library, profile, topic, method, own);
    });
}

// Only writer and reader QoS are handled; for another kind the answer is false and qos is left
// untouched.
bool topicDefault(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *topic,
                  const DDS_GroupProfileNames *own) {
    return withKind<DDS_DataWriterQos, DDS_DataReaderQos>(
        kind, qos, false, [&](auto *q) { return ddsprofile::topicDefault(p, q, topic, own); });
}

// The flag is cleared before the dispatch, so a caller can rely on it even when the kind is not
// handled.
DDS_ReturnCode_t qosFromDefaultProfile(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *topic,
                                       bool *fromProfile, const char *method, DDS_GroupProfileNames *inherit) {
    *fromProfile = false;
    // Unlike qosFromProfile, a kind outside this list is not an error: for a publisher's QoS the
    // answer is DDS_RETCODE_OK with *fromProfile false and qos unchanged. Callers must therefore
    // look at the flag, not only at the return code, to know whether a profile was used.
    return withKind<DDS_TopicQos, DDS_DataWriterQos, DDS_DataReaderQos>(kind, qos, DDS_RETCODE_OK, [&](auto *q) {
        return ddsprofile::fromDefaultProfile(p, q, topic, fromProfile, method, inherit);
    });
}

// The default profile comes with a library of its own, which the participant keeps apart from the
// default library; a caller must pair the profile with *profileLibrary and not with *library.
void defaultNames(DDS_DomainParticipant *p, const char **library, const char **profile, const char **profileLibrary) {
    *library = DDS_DomainParticipant_get_default_library(p);
    *profile = DDS_DomainParticipant_get_default_profile(p);
    *profileLibrary = DDS_DomainParticipant_get_default_profile_library(p);
}

// The topic name matters for topic, writer and reader QoS, whose defaults can depend on it. For
// publisher and subscriber it is ignored.
DDS_ReturnCode_t defaultQos(DDS_DomainParticipant *p, DDS_QosKind kind, void *qos, const char *topic) {
    switch (kind) {
        case DDS_QOS_KIND_TOPIC:
            return DDS_DomainParticipant_get_default_topic_qos_w_topic_name(p, static_cast<DDS_TopicQos *>(qos), topic);
        case DDS_QOS_KIND_PUBLISHER:
            return DDS_DomainParticipant_get_default_publisher_qos(p, static_cast<DDS_PublisherQos *>(qos));
        case DDS_QOS_KIND_SUBSCRIBER:
            return DDS_DomainParticipant_get_default_subscriber_qos(p, static_cast<DDS_SubscriberQos *>(qos));
        case DDS_QOS_KIND_DATAWRITER:
            return DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(
                p, static_cast<DDS_DataWriterQos *>(qos), topic);
        case DDS_QOS_KIND_DATAREADER:
            return DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(
                p, static_cast<DDS_DataReaderQos *>(qos), topic);
        // Participant QoS has no default to give at this level and falls through to the refusal
        // below. It is listed, with no default label in the switch, so that a compiler checking
        // enum switches can point out a kind added later.
        case DDS_QOS_KIND_PARTICIPANT:
            break;
    }
    return DDS_RETCODE_BAD_PARAMETER;
}

// Read from the participant's factory at each call and not cached in the participant, so the
// participant must still be attached to its factory.
DDS_FactoryEntityListener entityHooks(DDS_DomainParticipant *p) {
    return DDS_DomainParticipant_get_participant_factoryI(p)->entityListener;
}

// The builtin readers and the instance-state endpoints are the builtin
// service's.
DDS_DataReader *lookupDiscoveryReader(DDS_Subscriber *subscriber, const char *topic) {
    // The table holds plain function pointers, which cannot name a member function of an object,
    // so this wrapper and those after it fetch the service and forward the call.
    return DDS_BuiltinService_getI()->lookupDiscoveryReader(subscriber, topic);
}
// First half of a pair: the binding returned here is what endUnbind takes once the caller knows
// whether the reader was deleted.
DDS_BuiltinReaderBinding *unbindReader(DDS_DataReader *reader) {
    return DDS_BuiltinService_getI()->unbindReader(reader);
}
void endUnbind(DDS_BuiltinReaderBinding *binding, bool readerDeleted) {
    DDS_BuiltinService_getI()->endUnbind(binding, readerDeleted);
}
bool assertInstanceStateWriter(DDS_Publisher *publisher, bool secure, REDAWorker *worker) {
    return DDS_BuiltinService_getI()->assertInstanceStateWriter(publisher, secure, worker);
}
bool assertInstanceStateReader(DDS_Subscriber *subscriber, bool secure, REDAWorker *worker) {
    return DDS_BuiltinService_getI()->assertInstanceStateReader(subscriber, secure, worker);
}

}  // namespace

// Designated initializers must follow the order in which DDS_ParticipantOps declares its members,
// and a member left out becomes null, so a new operation needs its row here in the right place.
// Functions whose signatures already fit are entered directly; the local ones above choose a type
// by kind or reach another object first. The table is const and shared by the participants, so it
// can hold no state of a single one: the operations receive their object as an argument.
const DDS_ParticipantOps DDS_DomainParticipant_g_ops = {
    .qosFromProfile = qosFromProfile,
    .topicDefault = topicDefault,
    .qosFromDefaultProfile = qosFromDefaultProfile,
    .logProfileRefused = ddsprofile::logRefused,
    .defaultNames = defaultNames,
    .setDefaultLibraryName = ddsprofile::setDefaultLibraryName,
    .setDefaultProfileNames = ddsprofile::setDefaultProfileNames,
    .defaultQos = defaultQos,
    .flowControllerLookup = DDS_DomainParticipant_get_flowcontroller_lookupI,
    .defaultFlowControllerProperty = DDS_DomainParticipant_get_default_flowcontroller_property,
    .endpointTransports = ddsparticipant::endpointTransports,
    .matchedData = DDS_DomainEntity_get_matched_dataI,
    .matchedParticipantData = DDS_DomainEntity_get_matched_participant_dataI,
    .checkMatchedRelated = DDS_DomainEntity_check_matched_relatedI,
    .lookupDiscoveryReader = lookupDiscoveryReader,
    .unbindReader = unbindReader,
    .endUnbind = endUnbind,
    .assertInstanceStateWriter = assertInstanceStateWriter,
    .assertInstanceStateReader = assertInstanceStateReader,
    .assertInternalTopic = DDS_Builtin_assertChannelTopicI,
    .lookupTopicDescription = DDS_DomainParticipant_lookup_topicdescription,
    .deleteTopic = DDS_DomainParticipant_delete_topic,
    .registerType = DDS_DomainParticipant_register_type,
    .unregisterType = DDS_DomainParticipant_unregister_type,
    .typeCode = DDS_DomainParticipant_get_typecode,
    .returnExclusiveArea = DDS_DomainParticipant_return_ref_counting_exclusive_area,
    .entityHooks = entityHooks,
};
