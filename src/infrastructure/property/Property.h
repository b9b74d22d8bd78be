// Shared inside the property family: the private sequence operations and
// the one writer of name/value lists as XML.
#pragma once

#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_string.h"

constexpr DDS_UnsignedLong kPropertySubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

// Compares two property sequences; with onlyPropagated, the subsequences of
// propagated properties. NULL strings compare equal only to NULL.
DDS_Boolean DDS_PropertySeq_equalsWithParams(const DDS_PropertySeq *left, const DDS_PropertySeq *right,
                                             DDS_Boolean onlyPropagated);
extern "C" DDS_Boolean DDS_TagSeq_equals(const DDS_TagSeq *left, const DDS_TagSeq *right);

// Writes <element><list><element><name/><value/></element>...</list>
// </element> for the elements with both strings; with redact, secret
// values are written as "[redacted]".
template <typename Seq>
void DDS_NameValueSeq_saveI(const char *element, const char *list, const Seq *seq, bool redact,
                            OVXXMLSaveContext *context);

// Whether name ends with one of the suffixes that mark a secret.
bool DDS_Property_is_secretI(const char *name);
