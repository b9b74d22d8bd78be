// Digests of CDR octets and of type codes, both through the OS layer's MD5,
// so that the library loads its digest code in one place.
#include "core/cdr/Md5.h"

#include "core/cdr/typecode/TypeCode.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Md5.h"

bool OVXCdrStream_computeMd5(const void *data, std::size_t length, unsigned char digest[16]) {
    if ((data == nullptr && length != 0) || digest == nullptr) {
        return false;
    }
    // A null pointer with no bytes is the digest of the empty stream.
    static const unsigned char empty = 0;
    return OVXOsapiMd5_compute(data != nullptr ? data : &empty, length, digest);
}

bool OVXCdrTypeCode_computeDigest(const DDS_TypeCode *tc, unsigned char digest[16]) {
    const DDS_UnsignedLong body = OVXCdrTypeCode_get_serialized_size(6, tc);
    if (body == 0) {
        return false;
    }
    const DDS_UnsignedLong size = body + 6;
    unsigned char *buffer = OVXOsapiHeap_allocateArray<unsigned char>(size, "OVXCdrTypeCodeStream");
    if (buffer == nullptr) {
        return false;
    }
    DDS_UnsignedLong written = 0;
    const bool ok =
        OVXCdrTypeCode_serialize(tc, buffer, size, &written) && OVXCdrStream_computeMd5(buffer, written, digest);
    OVXOsapiHeap_freeArray(buffer);
    return ok;
}
