// A publication or subscription sample turned into the core's record of a
// remote endpoint, for an endpoint discovery plug-in that asserts the
// endpoint by hand. The sample is read only; the record receives copies,
// so the sample may change once the conversion returns.
#pragma once

#include "core/pres/service/PsService.h"
#include "dds_c/dds_c_builtin_topic_data.h"

// False (logged with the member that failed) when the sample cannot be
// converted; the record then holds what was converted before, which the
// release below clears.
DDS_Boolean DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(const DDS_PublicationBuiltinTopicData *sample,
                                                                   PRESPsRemoteEndpointRecord *record);
DDS_Boolean DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(const DDS_SubscriptionBuiltinTopicData *sample,
                                                                    PRESPsRemoteEndpointRecord *record);
// Releases what a conversion gave the record, also after a failed one.
void DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(PRESPsRemoteEndpointRecord *record);
void DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(PRESPsRemoteEndpointRecord *record);
