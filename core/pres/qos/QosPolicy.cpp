#include "core/pres/qos/QosPolicy.h"

#include <cstddef>

#include "core/osapi/Heap.h"

void PRESDurabilityQosPolicy_finalize(PRESDurabilityQosPolicy *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_freeString(self->file_name);
    OVXOsapiHeap_freeString(self->trace_file_name);
    self->file_name = nullptr;
    self->trace_file_name = nullptr;
}

const char *PRESPersistentJournalKind_toStr(DDS_Long kind) {
    static const char *const names[] = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
    return names[(kind < 0 || kind > 5) ? 5 : kind];
}

const char *PRESPersistentSynchronizationKind_toStr(DDS_Long kind) {
    static const char *const names[] = {"NORMAL", "FULL", "OFF"};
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

// The durability record's prescribed order, Booleans widened to 32 bits.
static_assert(offsetof(PRESDurabilityQosPolicy, kind) == 0 &&
              offsetof(PRESDurabilityQosPolicy, direct_communication) == 4 &&
              offsetof(PRESDurabilityQosPolicy, writer_depth) == 8 && offsetof(PRESDurabilityQosPolicy, enable) == 12 &&
              offsetof(PRESDurabilityQosPolicy, file_name) < offsetof(PRESDurabilityQosPolicy, trace_file_name) &&
              offsetof(PRESDurabilityQosPolicy, trace_file_name) < offsetof(PRESDurabilityQosPolicy, journal_kind) &&
              offsetof(PRESDurabilityQosPolicy, writer_memory_state) + 4 ==
                  offsetof(PRESDurabilityQosPolicy, reader_checkpoint_frequency));
static_assert(sizeof(PRESDataRepresentationQosPolicy::value) / sizeof(DDS_Short) == 4);
