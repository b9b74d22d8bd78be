// What a writer's core QoS owns on the heap, given back.
#include "core/pres/qos/PsWriterQos.h"

#include <initializer_list>

#include "core/osapi/Heap.h"

// Gives back the arrays a core writer's QoS record owns, directly or through the finalizers of its
// policies and lists.
void PRESPsWriterQos_finalize(PRESPsWriterQos *self) {
    if (self == nullptr) {
        return;
    }
    for (PRESSequenceProperty *list : {&self->property, &self->data_tags}) {
        // Names and values are borrowed, so only the array goes; emptying the list keeps a
        // repeated call from freeing it again.
        OVXOsapiHeap_freeArray(list->elements);
        *list = PRESSequenceProperty{};
    }
    OVXOsapiHeap_freeArray(self->multi_channel.filters);
    self->multi_channel = PRESLocatorFilterProperty{};
    PRESAvailabilityQosPolicy_finalize(&self->availability);
    PRESTransportEncapsulationQosPolicy_finalize(&self->encapsulation);
    PRESLocatorList_finalize(&self->unicast_locators);
}
