// The QoS records of a participant and its contents, named by one kind for
// the operations that take any of them through an untyped pointer.
#pragma once

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"

enum DDS_QosKind : int {
    DDS_QOS_KIND_TOPIC,
    DDS_QOS_KIND_PUBLISHER,
    DDS_QOS_KIND_SUBSCRIBER,
    DDS_QOS_KIND_DATAWRITER,
    DDS_QOS_KIND_DATAREADER,
    DDS_QOS_KIND_PARTICIPANT,
};
inline constexpr int DDS_QOS_KIND_COUNT = DDS_QOS_KIND_PARTICIPANT + 1;

// The kind of a QoS record type; only the six records have one.
template <typename Qos>
struct DDS_QosKindTraits;
#define DDS_QOS_KIND_OF(QOS, KIND)                \
    template <>                                   \
    struct DDS_QosKindTraits<QOS> {               \
        static constexpr DDS_QosKind kind = KIND; \
    };
DDS_QOS_KIND_OF(DDS_TopicQos, DDS_QOS_KIND_TOPIC)
DDS_QOS_KIND_OF(DDS_PublisherQos, DDS_QOS_KIND_PUBLISHER)
DDS_QOS_KIND_OF(DDS_SubscriberQos, DDS_QOS_KIND_SUBSCRIBER)
DDS_QOS_KIND_OF(DDS_DataWriterQos, DDS_QOS_KIND_DATAWRITER)
DDS_QOS_KIND_OF(DDS_DataReaderQos, DDS_QOS_KIND_DATAREADER)
DDS_QOS_KIND_OF(DDS_DomainParticipantQos, DDS_QOS_KIND_PARTICIPANT)
#undef DDS_QOS_KIND_OF
template <typename Qos>
inline constexpr DDS_QosKind DDS_QosKindOf = DDS_QosKindTraits<Qos>::kind;
