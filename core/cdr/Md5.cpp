#include "core/cdr/Md5.h"

// The one-shot digest of the library's low-level interface works on a
// context on the stack: the generic interface fetches the algorithm and
// allocates a provider context on every call (three allocations, several
// lock pairs, about four times the time), which every keyed write would pay.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "core/cdr/TypeCode.h"
#include "core/osapi/Heap.h"

bool OVXCdrStream_computeMd5(const void *data, std::size_t length, unsigned char digest[16]) {
    if ((data == nullptr && length != 0) || digest == nullptr) {
        return false;
    }
    static_assert(MD5_DIGEST_LENGTH == 16);
    // The steps of the one-shot call without its wipe of the context: a key
    // hash is no secret, and the wipe is a fifth of a short key's digest.
    // A null pointer with no bytes is the digest of the empty stream.
    static const unsigned char empty = 0;
    MD5_CTX context;
    return MD5_Init(&context) == 1 &&
           MD5_Update(&context, data != nullptr ? data : &empty, length) == 1 &&
           MD5_Final(digest, &context) == 1;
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
