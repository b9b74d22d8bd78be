// What a writer's or reader's QoS inherits from its topic's QoS: the
// policies they share, copied over the endpoint's. A writer also takes the
// durability service and the lifespan, and keeps only the topic's first
// data representation (it writes exactly one); a reader takes every
// representation the topic lists.
#pragma once

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/runtime/Arguments.h"

template <typename EndpointQos>
DDS_ReturnCode_t DDS_EndpointQos_copy_from_topic_qosI(EndpointQos *self, const DDS_TopicQos *topic_qos,
                                                      DDS_UnsignedLong submodule, const char *method) {
    constexpr bool kWriter = requires { self->lifespan; };
    if (DDS_Argument_isMissingI(self, submodule, method, "self") ||
        DDS_Argument_isMissingI(topic_qos, submodule, method, "topic_qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->deadline = topic_qos->deadline;
    self->latency_budget = topic_qos->latency_budget;
    self->liveliness = topic_qos->liveliness;
    self->reliability = topic_qos->reliability;
    self->destination_order = topic_qos->destination_order;
    self->history = topic_qos->history;
    self->resource_limits = topic_qos->resource_limits;
    self->ownership = topic_qos->ownership;
    self->transport_priority = topic_qos->transport_priority;
    if constexpr (kWriter) {
        self->durability_service = topic_qos->durability_service;
        self->lifespan = topic_qos->lifespan;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_DataRepresentationQosPolicy_copyI(&self->representation, &topic_qos->representation,
                                              kWriter ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) == nullptr) {
        DDSLog_exception(submodule, method, DDS_LOG_COPY_FAILURE_s, "representation");
        result = DDS_RETCODE_ERROR;
    } else if (kWriter && DDS_DataRepresentationIdSeq_get_length(&self->representation.value) > 1) {
        DDS_DataRepresentationIdSeq_set_length(&self->representation.value, 1);
    }
    if (DDS_DurabilityQosPolicy_copy(&self->durability, &topic_qos->durability) == nullptr) {
        DDSLog_exception(submodule, method, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "durability");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}
