// MD5 digests. libcrypto is loaded with the first digest: a process that
// hashes no long key and no type never maps it.
#pragma once

#include <cstddef>

// A digest fed in pieces (begin, add..., end). The state lives in the
// record, so that digests on hot paths allocate nothing.
struct OVXOsapiMd5 {
    alignas(8) unsigned char state[96];
};

// Each is false when libcrypto cannot be loaded or refuses.
bool OVXOsapiMd5_begin(OVXOsapiMd5 *self);
bool OVXOsapiMd5_add(OVXOsapiMd5 *self, const void *data, std::size_t length);
bool OVXOsapiMd5_end(OVXOsapiMd5 *self, unsigned char digest[16]);

// Whether libcrypto is loaded, loading it when it is not (a load that
// failed is tried again on every call); the loader's reason in *why when
// it cannot be.
bool OVXOsapiMd5_isAvailable(const char **why);

// The digest of length bytes at data in one call.
bool OVXOsapiMd5_compute(const void *data, std::size_t length, unsigned char digest[16]);
