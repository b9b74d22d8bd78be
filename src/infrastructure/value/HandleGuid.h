// Instance handles and the core's GUIDs: an entity's handle carries its
// GUID (words big-endian), and the core lists matched endpoints as GUIDs.
#pragma once

#include <cstddef>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_infrastructure.h"

namespace ddsparticipant {

// A handle's key read as the core's GUID, and back.
inline MIGRtpsGuid guidFromHandle(const DDS_InstanceHandle_t &handle) {
    auto word = [&handle](int i) {
        const DDS_Octet *b = handle.key_hash.value + 4 * i;
        return (static_cast<DDS_UnsignedLong>(b[0]) << 24) | (static_cast<DDS_UnsignedLong>(b[1]) << 16) |
               (static_cast<DDS_UnsignedLong>(b[2]) << 8) | b[3];
    };
    return MIGRtpsGuid{word(0), word(1), word(2), word(3)};
}

inline DDS_InstanceHandle_t handleFromGuid(const MIGRtpsGuid &guid) {
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    OVXOsapiGuid_toOctets(&guid, handle.key_hash.value);
    handle.key_hash.length = 16;
    handle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    return handle;
}

// The GUIDs a core endpoint lists (matched readers or writers), however
// many there are; false when the core refuses. Throws std::bad_alloc.
template <typename Endpoint>
bool listGuids(bool (*list)(Endpoint *, MIGRtpsGuid *, DDS_Long, DDS_Long *, REDAWorker *), Endpoint *endpoint,
               REDAWorker *worker, std::vector<MIGRtpsGuid> *guids) {
    // The list may change between the count and the copy.
    DDS_Long count = 0;
    guids->resize(8);
    for (;;) {
        if (!list(endpoint, guids->data(), static_cast<DDS_Long>(guids->size()), &count, worker)) {
            guids->clear();
            return false;
        }
        if (count <= static_cast<DDS_Long>(guids->size())) {
            guids->resize(static_cast<std::size_t>(count));
            return true;
        }
        guids->resize(static_cast<std::size_t>(count));
    }
}
// The same list as instance handles.
template <typename Endpoint>
std::vector<DDS_InstanceHandle_t> listHandles(bool (*list)(Endpoint *, MIGRtpsGuid *, DDS_Long, DDS_Long *,
                                                           REDAWorker *),
                                              Endpoint *endpoint, REDAWorker *worker) {
    std::vector<MIGRtpsGuid> guids;
    listGuids(list, endpoint, worker, &guids);
    std::vector<DDS_InstanceHandle_t> handles;
    handles.reserve(guids.size());
    for (const MIGRtpsGuid &guid : guids) {
        handles.push_back(handleFromGuid(guid));
    }
    return handles;
}

}  // namespace ddsparticipant
