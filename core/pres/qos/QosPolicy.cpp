// The core policies' heap parts given back, the names of their kinds for
// logs, and checks that pin the layouts other code relies on.
#include "core/pres/qos/QosPolicy.h"

#include <cstddef>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_qos_representation.h"

void PRESDurabilityQosPolicy_finalize(PRESDurabilityQosPolicy *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_freeString(self->file_name);
    OVXOsapiHeap_freeString(self->trace_file_name);
    self->file_name = nullptr;
    self->trace_file_name = nullptr;
}

namespace {

// The name of kind in names; the last name ("OFF") for a kind out of range.
template <std::size_t N>
const char *nameOfKind(const char *const (&names)[N], DDS_Long kind) {
    return names[kind < 0 || static_cast<std::size_t>(kind) >= N ? N - 1 : static_cast<std::size_t>(kind)];
}

}  // namespace

const char *PRESPersistentJournalKind_toStr(DDS_Long kind) {
    static const char *const kNames[] = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
    return nameOfKind(kNames, kind);
}

const char *PRESPersistentSynchronizationKind_toStr(DDS_Long kind) {
    static const char *const kNames[] = {"NORMAL", "FULL", "OFF"};
    return nameOfKind(kNames, kind);
}

const char *PRESDataRepresentationId_toString(DDS_Short id) {
    switch (id) {
        case DDS_XCDR_DATA_REPRESENTATION:
            return "XCDR";
        case DDS_XML_DATA_REPRESENTATION:
            return "XML";
        case DDS_XCDR2_DATA_REPRESENTATION:
            return "XCDR2";
        case DDS_AUTO_DATA_REPRESENTATION:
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
