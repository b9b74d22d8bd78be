// The default library and profile names a publisher or subscriber keeps of
// its own (NULL: its participant's), owned and freed with the group.
#pragma once

#include "core/osapi/Heap.h"

struct DDS_GroupProfileNames {
    char *library = nullptr;
    char *profile = nullptr;
    char *profileLibrary = nullptr;
    DDS_GroupProfileNames() = default;
    DDS_GroupProfileNames(const DDS_GroupProfileNames &) = delete;
    DDS_GroupProfileNames &operator=(const DDS_GroupProfileNames &) = delete;
    ~DDS_GroupProfileNames() {
        OVXOsapiHeap_freeString(library);
        OVXOsapiHeap_freeString(profile);
        OVXOsapiHeap_freeString(profileLibrary);
    }
};
