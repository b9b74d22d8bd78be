// The endpoints of instance-state recovery. A subscriber with a keyed reader
// that recovers its instance states holds an internal reader of the
// responses to its requests; a publisher with a keyed writer that answers
// them holds an internal writer of the responses. Both are meta entities on
// the participant's internal topic "PRESInstanceStateDataResponse" (or its
// secure twin), made once per group and channel, and live as long as the
// group's other contents.
#pragma once

#include <cstdint>

#include "core/pres/endpoint/PsInstanceState.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

struct REDAWorker;

// Makes sure the group holds its internal endpoint of the channel; false
// (logged) on failure, the slot then empty.
bool DDS_Subscriber_assertInstanceStateReader(DDS_Subscriber *subscriber, bool secure, REDAWorker *worker);
bool DDS_Publisher_assertInstanceStateWriter(DDS_Publisher *publisher, bool secure, REDAWorker *worker);
// The group's internal endpoint of the channel; NULL without one.
DDS_DataReader *DDS_Subscriber_instanceStateReaderI(DDS_Subscriber *subscriber, bool secure);
DDS_DataWriter *DDS_Publisher_instanceStateWriterI(DDS_Publisher *publisher, bool secure);
// Whether writer is still one of publisher's writers (the library's own
// writers are deleted with the publisher's contents without telling it).
bool DDS_Publisher_holdsWriterI(DDS_Publisher *publisher, const DDS_DataWriter *writer);
// The reader is being deleted (any reader: others are ignored); returns
// once no response is being filed with it.
void DDS_InstanceStateEndpoints_unbindReaderI(DDS_DataReader *reader);

// The QoS of an instance-state response writer (participant NULL: without
// its transports). qos must be initialized.
bool DDS_Builtin_getInstanceStateDataWriterQos(DDS_DataWriterQos *qos, DDS_DomainParticipant *participant, bool secure,
                                               REDAWorker *worker);

// The internal response writer of the publisher of participant that holds
// the writer of GUID writer; false when there is none.
bool DDS_Publisher_responseWriterOfI(DDS_DomainParticipant *participant, const DDS_GUID_t &writer,
                                     DDS_GUID_t *responder);

// A response (not owned) that reached participant for its subscriber of
// group object id groupOid: filed with that subscriber's internal reader as
// a change of responder, the writer that sent it (NULL: the writer the
// response reports on), whose listener hands it on. True when filed, or
// dropped for want of such a reader.
bool DDS_InstanceStateEndpoints_fileResponseI(DDS_DomainParticipant *participant, std::uint32_t groupOid,
                                              const DDS_GUID_t *responder,
                                              const DDS_InstanceStateDataResponse *response, REDAWorker *worker);

// A recovering reader asks the participants of its domain for the current
// state of the instances of writer: the answer brings its instances of that
// writer up to date.
DDS_ReturnCode_t DDS_DataReader_request_instance_statesI(DDS_DataReader *reader, const DDS_GUID_t *writer);
// The core's recovery listener: a recovering reader regained contact with a
// writer that kept some of its instances alive when contact was lost, and
// asks it for their states.
void DDS_InstanceStateEndpoints_onWriterRegainedI(PRESPsReader *core, const MIGRtpsGuid *writer, REDAWorker *worker);

extern "C" {
extern DDS_C_API const DDS_DataReaderListener DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL;
extern DDS_C_API const DDS_DataWriterListener DDS_INSTANCE_STATE_WRITER_LISTENER_GLOBAL;
DDS_C_API void DDS_InstanceStateListener_onDataAvailable(void *listener_data, DDS_DataReader *reader);
DDS_C_API void DDS_InstanceStateListener_onSubscriptionMatched(void *listener_data, DDS_DataReader *reader,
                                                               const DDS_SubscriptionMatchedStatus *status);
DDS_C_API DDS_Boolean DDS_InstanceStateListener_addSamplesToUserReader(DDS_DataReader *reader,
                                                                       DDS_InstanceStateDataResponseSeq *samples,
                                                                       DDS_SampleInfoSeq *infos);
}
