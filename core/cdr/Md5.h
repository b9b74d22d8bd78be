// MD5 digests of CDR streams and of type codes.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_typecode.h"

// The MD5 digest of length bytes; false when the digest cannot be computed.
bool OVXCdrStream_computeMd5(const void *data, std::size_t length, unsigned char digest[16]);

// A digest that is equal for type codes that describe the same type (the
// MD5 of their serialized form), whatever form or record they are in.
bool OVXCdrTypeCode_computeDigest(const DDS_TypeCode *tc, unsigned char digest[16]);
