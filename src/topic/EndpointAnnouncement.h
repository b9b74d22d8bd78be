// What a writer's or reader's announcement carries beyond its core QoS:
// the library's view of its group and topic, handed to the core endpoint
// before it is enabled.
#pragma once

#include <vector>

#include "core/pres/PsService.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/topic/TopicImpl.h"
#include "src/typeobject/TypeConsistencyMatch.h"
#include "src/typeobject/TypeInformation.h"

// A view of seq's bytes (valid while seq is unchanged).
inline PRESSequenceOctet DDS_OctetSeq_viewI(const DDS_OctetSeq &seq) {
    return PRESSequenceOctet{DDS_OctetSeq_get_maximum(&seq), DDS_OctetSeq_get_length(&seq),
                             const_cast<DDS_Octet *>(seq.contiguous_buffer)};
}

// What endpoints announce of the topic's registered type: its serialized
// TypeInformation and type object, both empty when it has no type object.
struct DDS_TopicTypeDescriptionI {
    std::vector<DDS_Octet> information;
    std::vector<DDS_Octet> object;

    PRESSequenceOctet view(const std::vector<DDS_Octet> &bytes) const {
        return PRESSequenceOctet{static_cast<DDS_Long>(bytes.size()), static_cast<DDS_Long>(bytes.size()),
                                 const_cast<DDS_Octet *>(bytes.data())};
    }
};

inline DDS_TopicTypeDescriptionI DDS_Topic_typeDescriptionI(DDS_Topic *topic) {
    if (topic == nullptr) {
        return {};
    }
    const PRESTypePlugin *plugin =
        DDS_ParticipantHead_typePluginI(DDS_ParticipantHead_of(topic->_description._participant),
                                        DDS_TopicDescription_get_type_name(&topic->_description));
    if (plugin == nullptr) {
        return {};
    }
    DDS_TopicTypeDescriptionI type{DDS_TypeInformation_fromTypeCodeI(plugin->typeCode), {}};
    if (!type.information.empty()) {
        type.object = DDS_TypeConsistency_serializedTypeObjectI(plugin->typeCode);
    }
    return type;
}

// topic is the topic whose writers or readers the endpoint matches;
// filteredTopicName names a reader's content-filtered topic (else NULL);
// type (of topic's type) must outlive the extras.
inline PRESPsAnnouncementExtras DDS_Endpoint_announcementExtrasI(DDS_UnsignedLong groupObjectId,
                                                                  const DDS_GroupDataQosPolicy &groupData,
                                                                  const DDS_Topic *topic,
                                                                  const char *filteredTopicName,
                                                                  const DDS_TopicTypeDescriptionI &type) {
    return PRESPsAnnouncementExtras{
        groupObjectId,
        topic != nullptr ? DDS_OctetSeq_viewI(topic->_qos.topic_data.value) : PRESSequenceOctet{0, 0, nullptr},
        DDS_OctetSeq_viewI(groupData.value), filteredTopicName, type.view(type.information), type.view(type.object)};
}
