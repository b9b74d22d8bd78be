// What a writer's or reader's announcement carries beyond its core QoS:
// the library's view of its group and topic, handed to the core endpoint
// before it is enabled.
#pragma once

#include "core/pres/PsService.h"
#include "src/topic/TopicImpl.h"

// A view of seq's bytes (valid while seq is unchanged).
inline PRESSequenceOctet DDS_OctetSeq_viewI(const DDS_OctetSeq &seq) {
    return PRESSequenceOctet{DDS_OctetSeq_get_maximum(&seq), DDS_OctetSeq_get_length(&seq),
                             const_cast<DDS_Octet *>(seq.contiguous_buffer)};
}

// topic is the topic whose writers or readers the endpoint matches;
// filteredTopicName names a reader's content-filtered topic (else NULL).
inline PRESPsAnnouncementExtras DDS_Endpoint_announcementExtrasI(DDS_UnsignedLong groupObjectId,
                                                                  const DDS_GroupDataQosPolicy &groupData,
                                                                  const DDS_Topic *topic,
                                                                  const char *filteredTopicName) {
    return PRESPsAnnouncementExtras{groupObjectId, topic != nullptr ? DDS_OctetSeq_viewI(topic->_qos.topic_data.value)
                                                                    : PRESSequenceOctet{0, 0, nullptr},
                                    DDS_OctetSeq_viewI(groupData.value), filteredTopicName};
}
