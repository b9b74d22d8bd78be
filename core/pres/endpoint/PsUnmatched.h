// The endpoints of the other kind on a local endpoint's topic that it does
// not match, each with the policy in the way, for its discovery snapshot.
// Every function is called with the local endpoint's mutex held.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>

#include "core/osapi/Guid.h"
#include "dds_c/dds_c_infrastructure.h"

// The policy that last kept other apart (DDS_INVALID_QOS_POLICY_ID: none noted).
template <typename List>
DDS_Long PRESPsUnmatched_policy(const List &list, const MIGRtpsGuid &other) {
    for (const auto &entry : list) {
        if (OVXOsapiGuid_equals(entry.first, other)) {
            return entry.second;
        }
    }
    return DDS_INVALID_QOS_POLICY_ID;
}

template <typename List>
void PRESPsUnmatched_forget(List &list, const MIGRtpsGuid &other) {
    std::erase_if(list, [&](const auto &entry) { return OVXOsapiGuid_equals(entry.first, other); });
}

// Kept only when the heap allows.
template <typename List>
void PRESPsUnmatched_note(List &list, const MIGRtpsGuid &other, DDS_Long policy) {
    try {
        list.emplace_back(other, policy);
    } catch (const std::bad_alloc &) {
    }
}
