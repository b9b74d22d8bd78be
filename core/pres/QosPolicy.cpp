/*
 * Releases the heap memory held by durability and availability policies and turns numeric policy
 * kinds into text. The finalizers accept null and free only what a policy points to, not the
 * policy itself.
 */
#include "core/pres/QosPolicy.h"

#include "core/osapi/Heap.h"

void PRESDurabilityQosPolicy_finalize(PRESDurabilityQosPolicy *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_freeString(self->file_name);
    OVXOsapiHeap_freeString(self->trace_file_name);
    // Clearing the pointers keeps the policy from referring to freed strings.
    self->file_name = nullptr;
    self->trace_file_name = nullptr;
}

const char *PRESPersistentJournalKind_toStr(DDS_Long kind) {
    static const char *const names[] = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
    // Any kind outside 0 to 5 is shown as the last name, so -1 and 9 both give "OFF".
    return names[(kind < 0 || kind > 5) ? 5 : kind];
}

const char *PRESPersistentSynchronizationKind_toStr(DDS_Long kind) {
    static const char *const names[] = {"NORMAL", "FULL", "OFF"};
    // Out-of-range kinds fall back to index 2, "OFF".
    return names[(kind < 0 || kind > 2) ? 2 : kind];
}

const char *PRESDataRepresentationId_toString(DDS_Short id) {
    switch (id) {
    case 0:
        return "XCDR";
    case 1:
        return "XML";
    case 2:
        return "XCDR2";
    case -1:
        return "AUTO";
    default:
        return "UNKNOWN";
    }
}

void PRESAvailabilityQosPolicy_finalize(PRESAvailabilityQosPolicy *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_freeArray(self->required_matched_endpoint_groups.array);
    self->required_matched_endpoint_groups = {0, 0, nullptr};
}
