#include "core/pres/qos/QosPolicyTransport.h"

#include <algorithm>
#include <cstring>

#include "core/osapi/Heap.h"

void PRESTransportEncapsulationQosPolicy_reset_property(PRESTransportEncapsulationProperty *property) {
    if (property != nullptr) {
        std::memset(property, 0, sizeof(*property));
    }
}

int PRESTransportEncapsulationQosPolicy_assert_property(PRESTransportEncapsulationQosPolicy *self,
                                                        const PRESTransportEncapsulationProperty *property,
                                                        DDS_Long count, const DDS_UnsignedShort *ids,
                                                        DDS_Boolean writerSide, int *index) {
    if (self == nullptr || property == nullptr || (count > 0 && ids == nullptr) || self->properties == nullptr ||
        self->count >= self->maximum) {
        return 0;
    }
    PRESTransportEncapsulationProperty &slot = self->properties[self->count];
    slot = *property;
    slot.encapsulationCount = std::clamp<DDS_Long>(count, 0, PRES_TRANSPORT_ENCAPSULATION_MAX);
    std::copy(ids, ids + slot.encapsulationCount, slot.encapsulations);
    slot.writerSide = writerSide ? 1 : 0;
    if (index != nullptr) {
        *index = self->count;
    }
    ++self->count;
    return 1;
}

void PRESTransportEncapsulationQosPolicy_finalize(PRESTransportEncapsulationQosPolicy *self) {
    if (self == nullptr) {
        return;
    }
    if (self->properties != nullptr) {
        OVXOsapiHeap_freeArray(self->properties);
    }
    self->properties = nullptr;
    self->maximum = 0;
    self->count = 0;
}

void PRESLocatorFilterPolicy_finalize(PRESLocatorFilterPolicy *self) {
    if (self == nullptr) {
        return;
    }
    if (self->entries != nullptr) {
        for (DDS_Long i = 0; i < self->maximum; ++i) {
            PRESLocatorFilterPolicyEntry &entry = self->entries[i];
            if (entry.compiled != nullptr && self->finalize != nullptr) {
                self->finalize(self->callbackParam, self->filterData, entry.compiled);
            }
        }
        OVXOsapiHeap_freeArray(self->entries);
    }
    if (self->classTable != nullptr && self->className != nullptr) {
        PRESContentFilterTypeTable_release(self->classTable, self->className, nullptr);
    }
    OVXOsapiHeap_freeString(self->className);
    *self = PRESLocatorFilterPolicy{};
}
