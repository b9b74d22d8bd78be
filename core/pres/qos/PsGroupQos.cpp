// What a writer or reader group's core QoS owns on the heap, given back.
#include "core/pres/qos/PsGroupQos.h"

#include "core/osapi/Heap.h"

void PRESPsGroupQos_finalize(PRESPsGroupQos *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_freeString(self->partition.buffer);
    self->partition = PRESPartitionQosPolicy{0, -1, nullptr};
}
