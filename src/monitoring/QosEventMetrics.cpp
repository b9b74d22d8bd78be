// The event metrics of mutable QoS policies: when a set_qos changes one,
// the monitoring library gets the new value at once, in the metric group
// that carries it, instead of waiting for the next collection.
#include <array>
#include <type_traits>

#include "core/log/CommonTemplates.h"
#include "core/pres/service/Monitoring.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/domain/ParticipantAccess.h"
#include "src/monitoring/MonitoringHost.h"
#include "src/monitoring/MonitoringTemplates.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *METHOD_NAME = "DDS_Monitoring_pushQosChangesI";

// One mutable policy of a QoS: the metric group index that carries it,
// whether two values differ, and the value the group holds.
template <typename Qos>
struct QosMetric {
    using Record = Qos;
    DDS_UnsignedLong index;
    bool (*changed)(const Qos &, const Qos &);
    const void *(*value)(const Qos &);
    const char *what;  // for the failure message
};

template <typename Qos, auto Member, auto Field, auto Same>
constexpr QosMetric<Qos> metric(DDS_UnsignedLong index, const char *what) {
    return {index, [](const Qos &a, const Qos &b) { return !Same(&(a.*Member), &(b.*Member)); },
            [](const Qos &q) -> const void * { return &((q.*Member).*Field); }, what};
}

// Every property counts, propagated or not.
DDS_Boolean sameProperty(const DDS_PropertyQosPolicy *a, const DDS_PropertyQosPolicy *b) {
    return DDS_PropertyQosPolicy_equals(a, b, DDS_BOOLEAN_FALSE);
}

// The latency budget has no public equality of its own.
DDS_Boolean sameLatencyBudget(const DDS_LatencyBudgetQosPolicy *a, const DDS_LatencyBudgetQosPolicy *b) {
    return DDS_Duration_compare(&a->duration, &b->duration) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

#define QOS_METRIC(QOS_, MEMBER_, POLICY_, FIELD_, SAME_, INDEX_)           \
    metric<QOS_, &QOS_::MEMBER_, &DDS_##POLICY_##QosPolicy::FIELD_, SAME_>( \
        INDEX_, "DDS_" #POLICY_ "QosPolicy to Monitoring Library 2.0")
#define QOS_METRIC_EQ(QOS_, MEMBER_, POLICY_, FIELD_, INDEX_) \
    QOS_METRIC(QOS_, MEMBER_, POLICY_, FIELD_, DDS_##POLICY_##QosPolicy_equals, INDEX_)

const QosMetric<DDS_DataWriterQos> kWriterMetrics[] = {
    QOS_METRIC_EQ(DDS_DataWriterQos, deadline, Deadline, period, 11),
    QOS_METRIC(DDS_DataWriterQos, latency_budget, LatencyBudget, duration, sameLatencyBudget, 12),
    QOS_METRIC_EQ(DDS_DataWriterQos, lifespan, Lifespan, duration, 20),
    QOS_METRIC_EQ(DDS_DataWriterQos, user_data, UserData, value, 21),
    QOS_METRIC_EQ(DDS_DataWriterQos, ownership_strength, OwnershipStrength, value, 23),
    QOS_METRIC(DDS_DataWriterQos, property, Property, value, sameProperty, 26),
};

const QosMetric<DDS_DataReaderQos> kReaderMetrics[] = {
    QOS_METRIC_EQ(DDS_DataReaderQos, deadline, Deadline, period, 11),
    QOS_METRIC(DDS_DataReaderQos, latency_budget, LatencyBudget, duration, sameLatencyBudget, 12),
    QOS_METRIC_EQ(DDS_DataReaderQos, user_data, UserData, value, 19),
    QOS_METRIC(DDS_DataReaderQos, property, Property, value, sameProperty, 25),
};

const QosMetric<DDS_TopicQos> kTopicMetrics[] = {
    QOS_METRIC_EQ(DDS_TopicQos, topic_data, TopicData, value, 4),
    QOS_METRIC_EQ(DDS_TopicQos, deadline, Deadline, period, 7),
    QOS_METRIC(DDS_TopicQos, latency_budget, LatencyBudget, duration, sameLatencyBudget, 8),
    QOS_METRIC_EQ(DDS_TopicQos, lifespan, Lifespan, duration, 16),
};

const QosMetric<DDS_PublisherQos> kPublisherMetrics[] = {
    QOS_METRIC_EQ(DDS_PublisherQos, partition, Partition, name, 2),
    QOS_METRIC_EQ(DDS_PublisherQos, group_data, GroupData, value, 3),
};

const QosMetric<DDS_SubscriberQos> kSubscriberMetrics[] = {
    QOS_METRIC_EQ(DDS_SubscriberQos, partition, Partition, name, 2),
    QOS_METRIC_EQ(DDS_SubscriberQos, group_data, GroupData, value, 3),
};

const QosMetric<DDS_DomainParticipantQos> kParticipantMetrics[] = {
    QOS_METRIC_EQ(DDS_DomainParticipantQos, user_data, UserData, value, 4),
    QOS_METRIC(DDS_DomainParticipantQos, property, Property, value, sameProperty, 6),
};

#undef QOS_METRIC_EQ
#undef QOS_METRIC

template <typename Qos, std::size_t N>
void pushChanges(DDS_Entity *entity, const Qos &before, const Qos &after, const QosMetric<Qos> (&metrics)[N]) {
    // With the host off the core's hook is cleared: nothing is compared.
    if (entity == nullptr || PRESMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_acquire) == nullptr ||
        !DDS_Entity_canBeMonitored(entity)) {
        return;
    }
    for (const QosMetric<Qos> &m : metrics) {
        if (m.changed(before, after) &&
            !OVX_Monitoring_push_event_metric(m.value(after), entity->_monitoring_handle, m.index)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_PUSH_TEMPLATE, m.what);
        }
    }
}

// The records behind before and after are those the metrics read.
template <const auto &Metrics>
void pushAs(DDS_Entity *entity, const void *before, const void *after) {
    using Qos = typename std::remove_cvref_t<decltype(Metrics[0])>::Record;
    pushChanges(entity, *static_cast<const Qos *>(before), *static_cast<const Qos *>(after), Metrics);
}

using Push = void (*)(DDS_Entity *, const void *, const void *);
// Each metrics table's push at the kind of the record it reads.
template <const auto &...Metrics>
constexpr std::array<Push, DDS_QOS_KIND_COUNT> pushTable() {
    std::array<Push, DDS_QOS_KIND_COUNT> table{};
    ((table[DDS_QosKindOf<typename std::remove_cvref_t<decltype(Metrics[0])>::Record>] = pushAs<Metrics>), ...);
    return table;
}

}  // namespace

void OVX_Monitoring_pushQosChangesI(DDS_Entity *entity, DDS_QosKind kind, const void *before, const void *after) {
    static constexpr auto kPush = pushTable<kWriterMetrics, kReaderMetrics, kTopicMetrics, kPublisherMetrics,
                                            kSubscriberMetrics, kParticipantMetrics>();
    if (kind >= 0 && kind < DDS_QOS_KIND_COUNT && kPush[kind] != nullptr) {
        kPush[kind](entity, before, after);
    }
}
