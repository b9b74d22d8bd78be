// Internal operations of the publisher QoS value: the default, the
// consistency rules of publisher creation and set_qos, and the conversions
// to and from the core writer-group QoS.
#pragma once

#include "core/pres/qos/PsGroupQos.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"

// Releases what self owns and fills it with the publisher default.
DDS_ReturnCode_t DDS_PublisherQos_get_defaultI(DDS_PublisherQos *self);
// The rules of a usable publisher QoS against the limits of the
// participant's QoS, first broken rule first (logged).
DDS_Boolean DDS_PublisherQos_is_consistentI(const DDS_PublisherQos *self, const DDS_DomainParticipantQos *participant);
// Fills the core record policy by policy. The group data and the names are
// lent (self must outlive the record's use); the partition buffer is the
// record's, sized to the names, and PRESPsGroupQos_finalize releases it.
DDS_ReturnCode_t DDS_PublisherQos_to_presentation_qos(const DDS_PublisherQos *self, DDS_Boolean vendor_specific,
                                                      PRESPsGroupQos *core);
// The reverse, into an initialized value; exclusive_area_level is left.
DDS_ReturnCode_t DDS_PublisherQos_from_presentation_qos(DDS_PublisherQos *self, const PRESPsGroupQos *core);
const DDS_PublisherQos *DDS_PublisherQos_get_print_all_sentinelI();
