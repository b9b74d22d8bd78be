// What a writer's or reader's announcement carries beyond its core QoS:
// the library's view of its group and topic, handed to the core endpoint
// before it is enabled.
#pragma once

#include <vector>

#include "core/pres/PsService.h"
#include "src/topic/TopicImpl.h"
#include "src/typeobject/TypeInformation.h"

// A view of seq's bytes (valid while seq is unchanged).
inline PRESSequenceOctet DDS_OctetSeq_viewI(const DDS_OctetSeq &seq) {
    return PRESSequenceOctet{DDS_OctetSeq_get_maximum(&seq), DDS_OctetSeq_get_length(&seq),
                             const_cast<DDS_Octet *>(seq.contiguous_buffer)};
}

// The serialized TypeInformation of the topic's registered type; empty
// when the type has no type object.
inline std::vector<DDS_Octet> DDS_Topic_typeInformationI(DDS_Topic *topic) {
    if (topic == nullptr) {
        return {};
    }
    const PRESTypePlugin *plugin = DDS_DomainParticipant_get_type_pluginI(
        topic->_description._participant, DDS_TopicDescription_get_type_name(&topic->_description));
    return plugin != nullptr ? DDS_TypeInformation_fromTypeCodeI(plugin->typeCode) : std::vector<DDS_Octet>();
}

// topic is the topic whose writers or readers the endpoint matches;
// filteredTopicName names a reader's content-filtered topic (else NULL);
// typeInformation (of topic's type) must outlive the extras.
inline PRESPsAnnouncementExtras DDS_Endpoint_announcementExtrasI(DDS_UnsignedLong groupObjectId,
                                                                  const DDS_GroupDataQosPolicy &groupData,
                                                                  const DDS_Topic *topic,
                                                                  const char *filteredTopicName,
                                                                  const std::vector<DDS_Octet> &typeInformation) {
    return PRESPsAnnouncementExtras{
        groupObjectId,
        topic != nullptr ? DDS_OctetSeq_viewI(topic->_qos.topic_data.value) : PRESSequenceOctet{0, 0, nullptr},
        DDS_OctetSeq_viewI(groupData.value), filteredTopicName,
        PRESSequenceOctet{static_cast<DDS_Long>(typeInformation.size()), static_cast<DDS_Long>(typeInformation.size()),
                          const_cast<DDS_Octet *>(typeInformation.data())}};
}
