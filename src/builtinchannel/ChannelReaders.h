// The readers of the channel topics on a participant's builtin subscriber,
// and the type-lookup service that answers from the participant's types.
#pragma once

#include <cstdint>
#include <functional>

#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_builtin_channel.h"
// The channels' topics are asserted in the participant's topic table.
#include "src/domain/InternalTopic.h"

struct REDAWorker;

// The reader of a channel topic, made on first lookup; NULL for any other
// name, and for a subscriber other than the builtin one (builtinSubscriber)
// unless the topic is that of instance-state responses.
DDS_DataReader *DDS_Builtin_lookupChannelReaderI(DDS_Subscriber *subscriber, const char *topic_name,
                                                 bool builtinSubscriber);
// The participant of reader (NULL for a NULL reader or one without a
// subscriber).
DDS_DomainParticipant *DDS_Builtin_participantOfReaderI(DDS_DataReader *reader);
// The reader is no longer fed; returns once no feed to it runs.
void DDS_Builtin_unbindChannelReaderI(DDS_DataReader *reader);
// Deletes the channel topics the readers of participant needed, those no
// reader of the participant uses any more.
void DDS_Builtin_deleteChannelTopicsI(DDS_DomainParticipant *participant);
// Calls use with the participant's reader of the channel topic (in
// subscriber, when given), which is not deleted meanwhile; false (use not
// called) without such a reader.
bool DDS_Builtin_withChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name,
                                    const std::function<void(DDS_DataReader *)> &use,
                                    const DDS_Subscriber *subscriber = nullptr);
// Takes everything typed holds (any state, no limit) with a loan through
// take, hands the samples and their infos to use, and gives the loan back
// through giveBack. The take's code (use is not called unless OK);
// *returned is false when the loan could not be given back.
template <class Typed, class Seq, class Take, class GiveBack, class Use>
DDS_ReturnCode_t DDS_Builtin_takeAllLoanedI(Typed *typed, Take take, GiveBack giveBack, Use &&use, bool *returned) {
    Seq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    *returned = true;
    const DDS_ReturnCode_t rc = take(typed, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    if (rc == DDS_RETCODE_OK) {
        use(samples, infos);
        *returned = giveBack(typed, &samples, &infos) == DDS_RETCODE_OK;
    }
    return rc;
}
bool DDS_Builtin_hasChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name);
// Feeds sample (a sample of the topic's type, owned from now on) to the
// participant's reader of the channel topic as written by the channel
// writer of senderParticipant. True when the reader kept it or there is
// no reader (the sample is dropped).
bool DDS_Builtin_feedChannelReaderI(DDS_DomainParticipant *participant, const char *topic_name,
                                    const DDS_GUID_t *senderParticipant, void *sample, REDAWorker *worker);
// The forwarder's delivery of a channel sample (see
// PRESBuiltinChannelForwarder): receiver and sender are participants.
void DDS_BuiltinChannel_deliverI(void *param, void *receiver, void *sender, const MIGRtpsGuid *writer,
                                 const char *topicName, PRESPsChangeKind kind, const unsigned char *cdr,
                                 std::uint32_t length, REDAWorker *worker);
// The instance-state service: answers a request (service id 3) for a writer
// of receiver, and feeds a response that reached receiver to the reader of
// the requesting subscriber's internal reader.
void DDS_InstanceStateService_answerI(DDS_DomainParticipant *receiver, const DDS_ServiceRequest *request,
                                      REDAWorker *worker);
// While one lives on a thread, the answers given on it are held back, and
// sent once the last one ends.
class DDS_InstanceStateServiceDeferral {
public:
    explicit DDS_InstanceStateServiceDeferral(REDAWorker *worker);
    ~DDS_InstanceStateServiceDeferral();
    DDS_InstanceStateServiceDeferral(const DDS_InstanceStateServiceDeferral &) = delete;
    DDS_InstanceStateServiceDeferral &operator=(const DDS_InstanceStateServiceDeferral &) = delete;

private:
    REDAWorker *worker_;
};
// responder: the writer that sent the response (NULL: unknown).
void DDS_InstanceStateService_onResponseI(DDS_DomainParticipant *receiver, const DDS_GUID_t *responder,
                                          const unsigned char *cdr, std::uint32_t length, REDAWorker *worker);
