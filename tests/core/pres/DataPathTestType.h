// A small keyed type and its type plug-in for the data-path tests and
// benchmark: a 32-bit key, a 32-bit value and 64 octets, serialized as they
// lie in memory after a little-endian encapsulation header.
#pragma once

#include <cstring>
#include <vector>

#include "core/pres/topic/TypePlugin.h"

namespace dataPathTestType {

// Lets an endpoint move one fixed-size record: plugin() fills the callback table, attach makes a
// free list for the endpoint and detach deletes it. getSample and returnSample work on that list,
// while serialize and deserialize copy the whole struct through the stream. A pointer or
// non-trivial member in the struct would break that raw copy.
struct Sample {
    std::int32_t key;
    std::int32_t value;
    unsigned char payload[64];
};

// Endpoint data: a free list of samples.
struct TypeEndpoint {
    // Holds returned samples only, so the destructor does not free one still on loan; return them
    // before detach.
    std::vector<Sample *> free;
    ~TypeEndpoint() {
        for (Sample *s : free) {
            delete s;
        }
    }
};

inline void *attach(void *, const PRESTypePluginEndpointInfo *, int, void *, void *) { return new TypeEndpoint(); }
inline void detach(void *e) { delete static_cast<TypeEndpoint *>(e); }
inline int keyKind() { return PRES_TYPEPLUGIN_USER_KEY; }
inline int keyHash(void *, PRESTypePluginKeyHash *h, const void *s) {
    *h = PRESTypePluginKeyHash{};
    // The key goes in first, in host byte order, over the reset above, so equal keys give equal
    // hashes.
    std::memcpy(h->value, &static_cast<const Sample *>(s)->key, 4);
    h->length = 16;
    return 1;
}
// 4 octets of header and 72 of struct (4 + 4 + 64) make 76, whatever the sample holds.
inline std::uint32_t maxSize(void *, int, std::uint16_t, std::uint32_t) { return 4 + sizeof(Sample); }
inline std::uint32_t sampleSize(void *, int, std::uint16_t, std::uint32_t, const void *) { return 4 + sizeof(Sample); }
inline int serialize(void *, const void *s, OVXCdrStream *stream, int, std::uint16_t id, int, void *) {
    return stream->writeEncapsulation(id) && stream->writeBytes(s, sizeof(Sample)) ? 1 : 0;
}
inline int deserialize(void *, void **s, int *, OVXCdrStream *stream, int, int, void *) {
    std::uint16_t id = 0;
    // Fills the caller's sample in place, so *s must already point at one; a failed header read
    // leaves it untouched.
    return stream->readEncapsulation(id) && stream->readBytes(*s, sizeof(Sample)) ? 1 : 0;
}
inline void *getSample(void *e) {
    auto *te = static_cast<TypeEndpoint *>(e);
    if (te->free.empty()) {
        return new Sample();
    }
    // The last one returned is reused first and keeps its old contents, whereas a new one starts
    // zeroed.
    Sample *s = te->free.back();
    te->free.pop_back();
    return s;
}
inline void returnSample(void *e, void *s) { static_cast<TypeEndpoint *>(e)->free.push_back(static_cast<Sample *>(s)); }

inline PRESTypePlugin plugin() {
    PRESTypePlugin p{};
    p.onEndpointAttached = attach;
    p.onEndpointDetached = detach;
    p.getKeyKind = keyKind;
    p.instanceToKeyHash = keyHash;
    p.getSerializedSampleMaxSize = maxSize;
    p.getSerializedSampleSize = sampleSize;
    p.serialize = serialize;
    p.deserialize = deserialize;
    p.getSample = getSample;
    p.returnSample = returnSample;
    return p;
}

}  // namespace dataPathTestType
