/* Availability: which groups of endpoints a writer or reader requires, and
 * how long it waits for data and endpoints. */
#ifndef dds_c_qos_availability_h
#define dds_c_qos_availability_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
#include "dds_c/dds_c_xml_helper.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_EndpointGroup_t {
    char *role_name; /* owned */
    DDS_Long quorum_count;
} DDS_EndpointGroup_t;

DDS_C_API DDS_Boolean DDS_EndpointGroup_t_initialize(DDS_EndpointGroup_t *self);
DDS_C_API DDS_Boolean DDS_EndpointGroup_t_finalize(DDS_EndpointGroup_t *self);
/* FALSE when the role name cannot be copied. */
DDS_C_API DDS_Boolean DDS_EndpointGroup_t_copy(DDS_EndpointGroup_t *dst, const DDS_EndpointGroup_t *src);
DDS_C_API DDS_Boolean DDS_EndpointGroup_t_equals(const DDS_EndpointGroup_t *left, const DDS_EndpointGroup_t *right);

DDS_SEQUENCE_DECLARE(DDS_EndpointGroupSeq, DDS_EndpointGroup_t, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_EndpointGroupSeq, DDS_C_API)
/* An element named tag with one "element" per group; nothing when a base is
 * given and equal. */
DDS_C_API void DDS_EndpointGroupSeq_save(const char *tag, const DDS_EndpointGroupSeq *self,
                                         const DDS_EndpointGroupSeq *base, OVXXMLSaveContext *context);

typedef struct DDS_AvailabilityQosPolicy {
    DDS_Boolean enable_required_subscriptions;
    DDS_Duration_t max_data_availability_waiting_time;
    DDS_Duration_t max_endpoint_availability_waiting_time;
    DDS_EndpointGroupSeq required_matched_endpoint_groups;
} DDS_AvailabilityQosPolicy;

DDS_C_API void DDS_AvailabilityQosPolicy_initialize(DDS_AvailabilityQosPolicy *self);
DDS_C_API void DDS_AvailabilityQosPolicy_finalize(DDS_AvailabilityQosPolicy *self);
DDS_C_API DDS_AvailabilityQosPolicy *DDS_AvailabilityQosPolicy_copy(DDS_AvailabilityQosPolicy *self,
                                                                    const DDS_AvailabilityQosPolicy *src);
DDS_C_API DDS_Boolean DDS_AvailabilityQosPolicy_equals(const DDS_AvailabilityQosPolicy *left,
                                                       const DDS_AvailabilityQosPolicy *right);
DDS_C_API void DDS_AvailabilityQosPolicy_save(const DDS_AvailabilityQosPolicy *self,
                                              const DDS_AvailabilityQosPolicy *base, OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
