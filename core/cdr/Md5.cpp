#include "core/cdr/Md5.h"

#include <openssl/evp.h>

#include "core/cdr/TypeCode.h"
#include "core/osapi/Heap.h"

bool OVXCdrStream_computeMd5(const void *data, std::size_t length, unsigned char digest[16]) {
    if ((data == nullptr && length != 0) || digest == nullptr) {
        return false;
    }
    unsigned int size = 0;
    return EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr) == 1 && size == 16;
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
    const bool ok = OVXCdrTypeCode_serialize(tc, buffer, size, &written) &&
                    OVXCdrStream_computeMd5(buffer, written, digest);
    OVXOsapiHeap_freeArray(buffer);
    return ok;
}
