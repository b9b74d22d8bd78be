// Internal operations on write parameters, called by the data writers before
// a write with parameters.
#pragma once

#include "core/pres/WriteParams.h"
#include "dds_c/dds_c_infrastructure.h"

// Whether the parameters suit a writer with the given representation
// ("xcdr2" or not) and data-protection kind; the first problem is logged.
DDS_Boolean DDS_WriteParams_is_consistent(const DDS_WriteParams_t *self, DDS_Boolean is_xcdr2,
                                          DDS_Long protection_kind);

// Fills the core's record; it points into self, time and buffer, which must
// outlive the core call.
void DDS_WriteParams_to_presentation_params(const DDS_WriteParams_t *self, PRESWriteParams *record, OVXNtpTime *time,
                                            PRESCookieBuffer *buffer);
