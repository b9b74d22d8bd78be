// The builtin request channels of participants: service requests (topic
// queries among them) travel from a participant's channel writer to the
// channel readers of the participants of its domain. Within one process
// they go over the domain bus: every enabled participant of the domain,
// the sender included, receives the serialized sample and dispatches it.
// On the wire the same samples use the builtin endpoints whose entity ids
// are given below.
//
// The library gives one forwarder table through which the core turns a
// serialized channel sample into the request it dispatches.
//
// Locks: a participant's channel record has a leaf mutex, taken before the
// leaf mutex of its domain's bus, which guards the bus's members and their
// dispatches under way; participants of different domains share no lock.
// No forwarder call or dispatch runs under either. Disabling a
// participant's channels waits for the dispatches to it that are under way.
#pragma once

#include <cstdint>

#include "core/pres/endpoint/PsTopicQuery.h"
#include "core/rtps/WireIds.h"

struct PRESParticipant;
struct PRESContentFilterTypeTable;

// The channel bits of the enabled-builtin-channels mask: both bits of a
// channel enable it.
inline constexpr std::uint32_t PRES_BUILTIN_CHANNEL_SERVICE_REQUEST = 0x3u;
inline constexpr std::uint32_t PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REQUEST = 0x3000u;
inline constexpr std::uint32_t PRES_BUILTIN_CHANNEL_TYPE_LOOKUP_REPLY = 0xC000u;

// The largest serialized service request a participant writes or takes:
// a larger one is refused (every receiver, in this process or another,
// reassembles requests up to this size).
inline constexpr std::uint32_t PRES_SERVICE_REQUEST_MAX_SIZE = 1024u * 1024u;

// Service ids.
inline constexpr DDS_Long PRES_TOPIC_QUERY_SERVICE_REQUEST_ID = 1;
inline constexpr DDS_Long PRES_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID = 2;
inline constexpr DDS_Long PRES_INSTANCE_STATE_SERVICE_REQUEST_ID = 3;

// A service request as the core dispatches it. The forwarder fills it and
// gives back what it allocated in returnPresSample.
struct PRESServiceRequest {
    DDS_Long serviceId;
    unsigned char instanceId[16];
    // Topic queries: the query (its guid is instanceId, its domain is set
    // by the channel).
    PRESTopicQueryRequest topicQuery;
    void *forwarderData;  // the forwarder's own
};

struct PRESBuiltinChannelForwarder {
    // The request a received sample of the channel carries (for the
    // service request channel a DDS_ServiceRequest of service id). False
    // when the sample cannot be read (logged by the forwarder).
    bool (*transformSampleToPres)(void *param, const char *topicName, DDS_Long id, const void *sample,
                                  PRESServiceRequest *request);
    void (*returnPresSampleLoan)(void *param, const char *topicName, PRESServiceRequest *request);
    void *param;
    // Every sample that reaches a participant's channel: the library
    // answers type lookups, files service requests with the participant's
    // service-request reader (whose listener dispatches them) and feeds
    // the readers the application made on the channel topics. receiver
    // and sender are the owners given at enabling (sender NULL for a
    // participant of another process). writer is the writer that sent the
    // sample when the channel knows it, NULL for the sender's channel
    // writer. NULL: nothing is done. kind: a write, or the dispose or
    // unregister of the instance of the sample's key (the sample carries
    // its key).
    void (*deliverChannelSample)(void *param, void *receiver, void *sender, const MIGRtpsGuid *writer,
                                 const char *topicName, PRESPsChangeKind kind, const unsigned char *cdr,
                                 std::uint32_t length, REDAWorker *worker);
    // The service-request writer of sender (NULL: writer, of a participant
    // of another process) no longer reaches receiver's channel: sender
    // left the domain's bus, or writer's participant was unpaired. NULL:
    // nothing is done.
    void (*serviceRequestWriterLeft)(void *param, void *receiver, void *sender, const MIGRtpsGuid *writer,
                                     REDAWorker *worker);
};

// The library's forwarder (copied); NULL removes it.
void PRESParticipant_setBuiltinChannelForwarder(const PRESBuiltinChannelForwarder *forwarder);

// The participant's channels of mask (both bits of a channel) go on the
// domain's bus; requests reaching it are dispatched to service's writers,
// filtered with filters. owner is what the forwarder's delivery is told of
// the participant. False for a bad argument or an exhausted heap.
bool PRESParticipant_enableBuiltinChannels(PRESParticipant *self, PRESPsService *service,
                                           PRESContentFilterTypeTable *filters, DDS_Long domainId, std::uint32_t mask,
                                           void *owner = nullptr);
// Off the bus; returns once no dispatch to the participant runs. The
// participants its service requests reached are told that its writer left.
void PRESParticipant_disableBuiltinChannels(PRESParticipant *self);
// The service-request writer of a participant of another process no longer
// reaches self.
void PRESParticipant_onServiceRequestWriterLeft(PRESParticipant *self, const MIGRtpsGuid *writer, REDAWorker *worker);
bool PRESParticipant_isBuiltinChannelEnabled(PRESParticipant *self, std::uint32_t channel);

// Writes a serialized sample (encapsulation header first) of the channel
// topic: every participant of the domain whose channel is enabled receives
// it. *receivers (when not NULL) counts them. writer (when not NULL) is
// the writer the receivers learn it from, in place of the participant's
// channel writer. False when this participant's channel is not enabled, or
// for a service request larger than PRES_SERVICE_REQUEST_MAX_SIZE (logged).
bool PRESParticipant_writeBuiltinChannelSample(PRESParticipant *self, const char *topicName, const unsigned char *cdr,
                                               std::uint32_t length, DDS_Long *receivers, REDAWorker *worker,
                                               const MIGRtpsGuid *writer = nullptr);
// The same for any change: kind a dispose or an unregister of the instance
// of the key the sample carries.
bool PRESParticipant_writeBuiltinChannelChange(PRESParticipant *self, const char *topicName, PRESPsChangeKind kind,
                                               const unsigned char *cdr, std::uint32_t length, DDS_Long *receivers,
                                               REDAWorker *worker);
// One serialized channel sample that reached the participant from writer
// of another process: handed to the forwarder's delivery. False when the
// participant's channel of the topic is not enabled.
bool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, const char *topicName,
                                                  const unsigned char *cdr, std::uint32_t length, REDAWorker *worker,
                                                  const MIGRtpsGuid *writer = nullptr);
// One received sample of the channel (a DDS_ServiceRequest of service id
// for "DDSServiceRequest"), read through the forwarder and dispatched by
// service id. False when it could not be read or the service refused it;
// *outCode (when not NULL) is then PRES_RETCODE_OUT_OF_RESOURCES when the
// service lacked resources and may take it later, else another code.
bool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, std::uint32_t *outCode, const char *topicName,
                                                  DDS_Long id, const void *sample, REDAWorker *worker);

// The participant generic messages of the security exchange are served by
// whoever runs that exchange: it installs its handlers (NULL: none, and
// messages are refused). message is a DDS_ParticipantGenericMessage of the
// kind its class id names; false refuses it.
struct PRESGenericMessageHandlers {
    bool (*onMessage)(PRESParticipant *participant, DDS_Long kind, const void *message, REDAWorker *worker);
    // A remote participant's secure volatile reader went inactive.
    bool (*onSecureVolatileReaderInactive)(PRESParticipant *participant, const MIGRtpsGuid *reader, REDAWorker *worker);
};
void PRESParticipant_setGenericMessageHandlers(const PRESGenericMessageHandlers *handlers);
bool PRESParticipant_onAfterRemoteParticipantSecureVolatileReaderInactivated(PRESParticipant *self,
                                                                             const MIGRtpsGuid *reader,
                                                                             REDAWorker *worker);
