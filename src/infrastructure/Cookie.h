// Helpers shared by the value types whose only field is an octet sequence
// (cookies, acknowledgment responses).
#pragma once

#include "dds_c/dds_c_infrastructure.h"

// Copies src into dst (dst grows as needed); logs "value" and returns false
// when the sequence copy fails.
bool DDS_OctetValue_copyI(DDS_OctetSeq *dst, const DDS_OctetSeq *src, const char *method);

// Releases the octets of value; a loaned buffer is left alone when
// keepLoan, else the refusal is logged under method.
void DDS_OctetValue_releaseI(DDS_OctetSeq *value, bool keepLoan, const char *method);

// Equal lengths and equal octets; NULL equals only NULL.
DDS_Boolean DDS_OctetValue_equalsI(const DDS_OctetSeq *left, const DDS_OctetSeq *right);
