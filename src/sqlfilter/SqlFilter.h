// What the participant uses of the SQL filter when it registers the builtin
// classes.
#pragma once

#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_sqlfilter.h"

// Fills the compiler settings of one registration: the defaults, then the
// participant's properties
// "dds.content_filter.sql.deserialized_sample.min_buffer_size" (an
// integer), "dds.content_filter.sql.deserialized_sample.trim_to_size" ("1",
// "true" or "yes" in any case) and
// "dds.sample_assignability.accept_unknown_union_discriminator" (2 selects
// the second assignability mode). FALSE, logged, when the buffer size is
// not a number. The character encoding, normalization and escaped-character
// settings are the participant's to fill afterwards.
bool DDS_SqlFilterGeneratorQos_from_propertiesI(DDS_SqlFilterGeneratorQos *qos, const DDS_PropertyQosPolicy *policy);
