// The subscriber's QoS profiles: its default library and profile names and
// the operations that take a QoS from a named profile (GroupProfiles.h);
// and the overlay of a topic's QoS on a reader QoS.
#include "core/log/CommonTemplates.h"
#include "src/infrastructure/entity/GroupProfiles.h"
#include "src/runtime/Arguments.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/subscription/qos/SubscriptionQos.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

// The subscriber's participant when self is a valid subscriber; NULL with
// "self" logged otherwise.
DDS_DomainParticipant *participantOf(DDS_Subscriber *self, const char *method) {
    if (!DDS_Subscriber_is_validI(self, nullptr)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_entity._participant;
}

}  // namespace

DDS_GROUP_PROFILE_OPERATIONS(DDS_Subscriber, DDS_SubscriberQos, datareader, DDS_DataReader, DDS_DataReaderQos,
                             DDS_TopicDescription, DDS_DataReaderListener, "DR", participantOf, kSubmodule)

extern "C" DDS_C_API DDS_ReturnCode_t DDS_Subscriber_copy_from_topic_qos(DDS_Subscriber *self,
                                                                         DDS_DataReaderQos *datareader_qos,
                                                                         const DDS_TopicQos *topic_qos) {
    static const char *const METHOD_NAME = "DDS_Subscriber_copy_from_topic_qos";
    if (participantOf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(datareader_qos, kSubmodule, METHOD_NAME, "datareader_qos") ||
        DDS_Argument_isMissingI(topic_qos, kSubmodule, METHOD_NAME, "topic_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A failed copy of a policy is reported, not hidden behind OK.
    return DDS_DataReaderQos_copy_from_topic_qosI(datareader_qos, topic_qos);
}
