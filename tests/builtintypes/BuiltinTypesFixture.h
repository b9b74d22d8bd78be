// A builtin type's plug-in attached to a participant and one endpoint, as
// the core attaches it, with the four sample kinds reachable through the
// table's slots.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_string.h"

namespace bttest {

// Drives a type plug-in's function table by hand. An Endpoint makes the table for a Kind, attaches
// a participant to it and then an endpoint to that participant, and its destructor undoes these
// steps in reverse order. The data returned by the endpoint attach is what serialize and
// deserialize hand back to the table, with a byte vector as the wire. A test can thus compare
// encoded bytes with bytesOf, or feed bytes in and look at the sample.
enum class Kind { STRING, KEYED_STRING, OCTETS, KEYED_OCTETS };

// The kind must be the one the table was made with, since the delete function is chosen by it
// alone. A value without a case goes to keyed octets, the same choice newTable makes.
inline void deleteTable(Kind kind, PRESTypePlugin *table) {
    switch (kind) {
        case Kind::STRING:
            DDS_StringPlugin_delete(table);
            break;
        case Kind::KEYED_STRING:
            DDS_KeyedStringPlugin_delete(table);
            break;
        case Kind::OCTETS:
            DDS_OctetsPlugin_delete(table);
            break;
        default:
            DDS_KeyedOctetsPlugin_delete(table);
            break;
    }
}

inline PRESTypePlugin *newTable(Kind kind) {
    switch (kind) {
        case Kind::STRING:
            return DDS_StringPlugin_new();
        case Kind::KEYED_STRING:
            return DDS_KeyedStringPlugin_new();
        case Kind::OCTETS:
            return DDS_OctetsPlugin_new();
        default:
            return DDS_KeyedOctetsPlugin_new();
    }
}

class Endpoint {
public:
    // Alloc sizes of 0 take the participant's defaults.
    Endpoint(Kind kind, std::int32_t allocSize, std::int32_t allocKeySize,
             std::int32_t endpointKind = PRES_TYPEPLUGIN_ENDPOINT_WRITER,
             const PRESTypePluginParticipantInfo *participantInfo = nullptr)
        : kind(kind), table(newTable(kind)) {
        // Lives until the constructor returns, so the plug-in may use it during the attach but
        // must not keep its address.
        PRESTypePluginParticipantInfo defaults{};
        participant = table->onParticipantAttached(nullptr, participantInfo != nullptr ? participantInfo : &defaults, 1,
                                                   nullptr, table->typeCode);
        const PRESTypePluginEndpointInfo info = {endpointKind, allocSize, allocKeySize, 2, -1, 0};
        // When the participant attach is refused, data stays null and no endpoint attach is tried.
        // Tests of refusals look at the two pointers, and the helpers below need data to be
        // non-null.
        data = participant == nullptr ? nullptr : table->onEndpointAttached(participant, &info, 1, nullptr, nullptr);
    }
    // Runs the detach calls even after a refused attach, so they then receive null. The table goes
    // last because its own slots do the detaching.
    ~Endpoint() {
        table->onEndpointDetached(data);
        table->onParticipantDetached(participant);
        deleteTable(kind, table);
    }
    // A copy would detach and delete the same table a second time.
    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;

    PRESTypePluginDefaultEndpointData *endpoint() const {
        return static_cast<PRESTypePluginDefaultEndpointData *>(data);
    }
    const PRESTypePluginDefaultEndpointBuiltinTypeConfigData &config() const {
        return *static_cast<const PRESTypePluginDefaultEndpointBuiltinTypeConfigData *>(endpoint()->userData);
    }

    // The serialized sample (false and no bytes when serialize refuses).
    bool serialize(const void *sample, std::uint16_t id, std::vector<unsigned char> &bytes) const {
        const std::uint32_t size = table->getSerializedSampleSize(data, 1, id, 0, sample);
        // The filler is not zero, so an octet that serialize skips shows up as 0xEE when the
        // result is compared.
        bytes.assign(size, 0xEE);
        OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
        const bool ok = table->serialize(data, sample, &stream, 1, id, 1, nullptr) != 0;
        // A sample that was accepted must fill exactly the size announced before; a refused one
        // may stop anywhere.
        EXPECT_TRUE(!ok || stream.position() == size) << "size " << size << " wrote " << stream.position();
        bytes.resize(ok ? stream.position() : 0);
        return ok;
    }

    bool deserialize(void *sample, const std::vector<unsigned char> &bytes, std::size_t *end = nullptr) const {
        OVXCdrStream stream(static_cast<const unsigned char *>(bytes.data()), bytes.size(),
                            OVXCdrEncodingVersion::XCDR1, true);
        // The table gets the address of this local pointer, so a change to the pointer itself
        // would not reach the caller.
        void *slot = sample;
        const bool ok = table->deserialize(data, &slot, nullptr, &stream, 1, 1, nullptr) != 0;
        // Set on failure too, which lets a test see how far the reading came.
        if (end != nullptr) {
            *end = stream.position();
        }
        return ok;
    }

    Kind kind;
    PRESTypePlugin *table;
    void *participant = nullptr;
    void *data = nullptr;
};

// Keeps the low eight bits of each int: 0xEE stays 0xEE, while 0x1FF would become 0xFF.
inline std::vector<unsigned char> bytesOf(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) {
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

}  // namespace bttest
