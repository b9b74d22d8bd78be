// MD5 through libcrypto, loaded on first use so that a process that never
// hashes never maps it.
#include "core/osapi/Md5.h"

// The low-level interface works on a context in the caller's record: the
// generic one fetches the algorithm and allocates a provider context on
// every call (three allocations, several lock pairs, about four times the
// time), which every keyed write would pay.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "core/osapi/Library.h"

namespace {

#define OVX_MD5_SYMBOLS(X) X(MD5_Init) X(MD5_Update) X(MD5_Final)

struct Crypto {
    static constexpr const char *kName = DDS_C_LIBCRYPTO_SONAME;
    OVX_OSAPI_LIBRARY_SYMBOLS(OVX_MD5_SYMBOLS)
};

static_assert(sizeof(MD5_CTX) <= sizeof(OVXOsapiMd5::state) && alignof(MD5_CTX) <= alignof(OVXOsapiMd5));

MD5_CTX *context(OVXOsapiMd5 *self) { return reinterpret_cast<MD5_CTX *>(self->state); }

}  // namespace

bool OVXOsapiMd5_isAvailable(const char **why) { return OVXOsapiLibrary_loadOnce<Crypto>(why) != nullptr; }

bool OVXOsapiMd5_begin(OVXOsapiMd5 *self) {
    const Crypto *crypto = OVXOsapiLibrary_loadOnce<Crypto>();
    return crypto != nullptr && crypto->MD5_Init(context(self)) == 1;
}

bool OVXOsapiMd5_add(OVXOsapiMd5 *self, const void *data, std::size_t length) {
    const Crypto *crypto = OVXOsapiLibrary_loadOnce<Crypto>();
    return crypto != nullptr && crypto->MD5_Update(context(self), data, length) == 1;
}

bool OVXOsapiMd5_end(OVXOsapiMd5 *self, unsigned char digest[16]) {
    static_assert(MD5_DIGEST_LENGTH == 16);
    const Crypto *crypto = OVXOsapiLibrary_loadOnce<Crypto>();
    return crypto != nullptr && crypto->MD5_Final(digest, context(self)) == 1;
}

// The steps of the one-shot call without its wipe of the context: a key
// hash is no secret, and the wipe is a fifth of a short key's digest.
bool OVXOsapiMd5_compute(const void *data, std::size_t length, unsigned char digest[16]) {
    OVXOsapiMd5 md5;
    return OVXOsapiMd5_begin(&md5) && OVXOsapiMd5_add(&md5, data, length) && OVXOsapiMd5_end(&md5, digest);
}
