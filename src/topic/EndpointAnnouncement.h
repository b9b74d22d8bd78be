// What a writer's or reader's announcement carries beyond its core QoS:
// the library's view of its group and topic, handed to the core endpoint
// before it is enabled.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "core/pres/service/PsService.h"
#include "core/reda/LockOrder.h"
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

// Made once per topic, on the first call: the topic and each of its
// writers and readers announce the same bytes, and making them walks the
// whole type. Never NULL (empty without a topic or a type).
inline std::shared_ptr<const DDS_TopicTypeDescriptionI> DDS_Topic_typeDescriptionI(DDS_Topic *topic) {
    static const auto none = std::make_shared<const DDS_TopicTypeDescriptionI>();
    if (topic == nullptr) {
        return none;
    }
    {
        REDALeafLock lock(topic->_mutex);
        if (topic->_type_description != nullptr) {
            return topic->_type_description;
        }
    }
    // The topics of one type share what they announce of it. One that
    // could not be made for want of memory is made again by the next call.
    std::shared_ptr<const DDS_TopicTypeDescriptionI> type;
    try {
        type = std::static_pointer_cast<const DDS_TopicTypeDescriptionI>(PRESTypeRegistry_shareDescription(
            DDS_ParticipantHead_of(topic->_description._participant)->type_registry,
            DDS_TopicDescription_get_type_name(&topic->_description),
            [](const PRESTypePlugin &plugin) -> std::shared_ptr<const void> {
                auto made = std::make_shared<DDS_TopicTypeDescriptionI>();
                made->information = DDS_TypeInformation_fromTypeCodeI(plugin.typeCode);
                if (!made->information.empty()) {
                    made->object = DDS_TypeConsistency_serializedTypeObjectI(plugin.typeCode);
                }
                return made;
            }));
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, "DDS_Topic_typeDescriptionI", DDS_LOG_OUT_OF_RESOURCES_s,
                         "type description");
        return none;
    }
    if (type == nullptr) {
        return none;
    }
    // Another thread may have made it meanwhile: the first one kept wins,
    // so that every endpoint holds the same.
    REDALeafLock lock(topic->_mutex);
    if (topic->_type_description == nullptr) {
        topic->_type_description = std::move(type);
    }
    return topic->_type_description;
}

// topic is the topic whose writers or readers the endpoint matches;
// filteredTopicName names a reader's content-filtered topic (else NULL);
// type (of topic's type) must outlive the extras.
inline PRESPsAnnouncementExtras DDS_Endpoint_announcementExtrasI(DDS_UnsignedLong groupObjectId,
                                                                 const DDS_GroupDataQosPolicy &groupData,
                                                                 const DDS_Topic *topic, const char *filteredTopicName,
                                                                 const DDS_TopicTypeDescriptionI &type) {
    return PRESPsAnnouncementExtras{
        groupObjectId,
        topic != nullptr ? DDS_OctetSeq_viewI(topic->_qos.topic_data.value) : PRESSequenceOctet{0, 0, nullptr},
        DDS_OctetSeq_viewI(groupData.value),
        filteredTopicName,
        type.view(type.information),
        type.view(type.object)};
}
