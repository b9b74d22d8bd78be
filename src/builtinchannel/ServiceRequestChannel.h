// A participant's service-request reader, on the internal topic
// "PRESServiceRequest", whose listener dispatches the requests that reach
// the participant. (Requests leave through the domain's channel: the
// participant's writer of them names their sender.)
#pragma once

#include <cstdint>

#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_builtin_channel.h"

struct DDS_Builtin;

struct REDAWorker;

// Creates the reader (on the builtin meta subscriber, with the fixed object
// id of the channel) and, in a participant with security plug-ins, the
// secure reader and writer (object id 0xFF0200, on "PRESServiceRequestSecure");
// false (logged) on failure.
bool DDS_ServiceRequestChannel_createEndpointsI(DDS_DomainParticipant *participant);
// The secure twins; NULL without security plug-ins (or once deleted).
DDS_DataReader *DDS_ServiceRequestChannel_secureReaderI(DDS_DomainParticipant *participant);
DDS_DataWriter *DDS_ServiceRequestChannel_secureWriterI(DDS_DomainParticipant *participant);
// The channel's reader or writer (secure: its secure twin), made when
// missing and stored in builtin. A secure one without security plug-ins is
// refused ("security is not enabled"): the reader gives false, the writer
// the record's field unchanged.
bool DDS_Builtin_create_service_request_datareader(DDS_Builtin *builtin, DDS_DomainParticipant *participant,
                                                   bool secure);
DDS_DataWriter *DDS_Builtin_create_service_request_datawriter(DDS_Builtin *builtin, DDS_DomainParticipant *participant,
                                                              bool secure);
// The participant's reader; NULL when it has none (or no more).
DDS_DataReader *DDS_ServiceRequestChannel_readerI(DDS_DomainParticipant *participant);
// The participant's writer of the channel, on the builtin publisher with
// the channel's fixed object id; made on first need, so that enabling a
// participant adds no publisher to the application's list. NULL without
// the channel, or on failure (logged).
DDS_DataWriter *DDS_ServiceRequestChannel_writerI(DDS_DomainParticipant *participant);
// The QoS of the channel's writer (secure: of its secure twin). qos must be
// initialized; false (logged) on failure.
bool DDS_Builtin_get_service_request_datawriter_qosI(DDS_DataWriterQos *qos, DDS_DomainParticipant *participant,
                                                     bool secure);
// The participant's reader is being deleted (any reader: others are
// ignored); returns once no delivery to it runs.
void DDS_ServiceRequestChannel_unbindReaderI(DDS_DataReader *reader);
// Deletes the reader when it is still there, and the internal topic.
void DDS_ServiceRequestChannel_deleteEndpointsI(DDS_DomainParticipant *participant);

// A request (owned by the caller) that reached receiver from the writer of
// GUID writer (a participant's channel writer, see
// DDS_ServiceRequestChannel_writerGuidOfI): filed with receiver's reader, whose listener dispatches it; a
// participant without the reader dispatches it at once. A request withdrawn
// (kind a dispose or unregister; request carries its key) needs no
// dispatch: only the application's reader hears of it.
// The GUID of the channel writer of participant.
DDS_GUID_t DDS_ServiceRequestChannel_writerGuidOfI(const DDS_GUID_t &participant);
void DDS_ServiceRequestChannel_receiveI(DDS_DomainParticipant *receiver, const DDS_GUID_t *writer,
                                        const DDS_ServiceRequest *request, PRESPsChangeKind kind, REDAWorker *worker);

// The dispatch of one request by the reader's listener: a core result code
// (PRES_RETCODE_OUT_OF_RESOURCES keeps the request in the reader for the
// next data-available event). NULL restores the library's own.
typedef std::uint32_t (*DDS_ServiceRequestDispatchFunction)(DDS_DomainParticipant *participant,
                                                            const DDS_ServiceRequest *request,
                                                            const DDS_SampleInfo *info, REDAWorker *worker);
void DDS_ServiceRequestChannel_setDispatcherI(DDS_ServiceRequestDispatchFunction dispatch);

// A writer stopped matching a channel reader of participant: the queue it
// had in the user reader of topicName (in subscriber, when given) goes.
void DDS_Builtin_deleteQueueOfUnmatchedWriterI(DDS_DomainParticipant *participant,
                                               const DDS_SubscriptionMatchedStatus *status, const char *topicName,
                                               const DDS_Subscriber *subscriber);
// The forwarder's word that a service-request writer left receiver's
// channel (see PRESBuiltinChannelForwarder).
void DDS_BuiltinChannel_serviceRequestWriterLeftI(void *param, void *receiver, void *sender, const MIGRtpsGuid *writer,
                                                  REDAWorker *worker);

extern "C" {
DDS_C_API void DDS_ServiceRequestChannel_onDataAvailable(void *listener_data, DDS_DataReader *reader);
DDS_C_API void DDS_ServiceRequestChannel_onSubscriptionMatched(void *listener_data, DDS_DataReader *reader,
                                                               const DDS_SubscriptionMatchedStatus *status);
// Copies samples of an unkeyed channel (samples parallel to infos) into
// user_reader as changes of their writers; a disposed instance is refused.
DDS_C_API DDS_Boolean DDS_Builtin_addSamplesToUnkeyedUserReader(DDS_DataReader *user_reader, const char *topic_name,
                                                                const DDS_SampleInfoSeq *infos, void *const *samples,
                                                                const struct DDS_DataWriterQos *writer_qos);
DDS_C_API DDS_Boolean DDS_ServiceRequestChannel_addSamplesToUserReader(DDS_DomainParticipant *participant,
                                                                       DDS_DataReader *reader, DDS_SampleInfoSeq *infos,
                                                                       DDS_ServiceRequestSeq *samples);
}
