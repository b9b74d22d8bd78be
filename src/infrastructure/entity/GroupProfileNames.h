// The default library and profile names a publisher or subscriber keeps of
// its own (NULL: its participant's), owned and freed with the group.
#pragma once

#include <atomic>

#include "core/osapi/Heap.h"

struct DDS_GroupProfileNames {
    char *library = nullptr;
    char *profile = nullptr;
    char *profileLibrary = nullptr;
    // The participant's default endpoint profile when the group was made
    // (NULL: its default endpoint QoS was a value): the group's default
    // endpoint QoS goes by topic name in it, below a profile of its own.
    char *endpointProfileLibrary = nullptr;
    char *endpointProfile = nullptr;
    // Set once the group's default endpoint QoS is given explicitly: from
    // then on it is what the default endpoint QoS means, for every topic.
    std::atomic<bool> endpointDefaultSet{false};
    DDS_GroupProfileNames() = default;
    DDS_GroupProfileNames(const DDS_GroupProfileNames &) = delete;
    DDS_GroupProfileNames &operator=(const DDS_GroupProfileNames &) = delete;
    ~DDS_GroupProfileNames() {
        OVXOsapiHeap_freeString(library);
        OVXOsapiHeap_freeString(profile);
        OVXOsapiHeap_freeString(profileLibrary);
        OVXOsapiHeap_freeString(endpointProfileLibrary);
        OVXOsapiHeap_freeString(endpointProfile);
    }
};
