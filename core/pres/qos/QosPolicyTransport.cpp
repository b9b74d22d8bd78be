// The transport-facing policies: encapsulations per transport, locator
// filters with their compiled expressions, locator lists sized to what
// they hold, and locator lists as text.
#include "core/pres/qos/QosPolicyTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/netio/Address.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_transport.h"

// The effective limit is the smaller of capacity and the array's fixed length, so a capacity
// larger than the array cannot push a write past its end. A full list is left unchanged.
bool PRESLocators_append(PRESLocatorQosPolicy *list, const OVXNetioLocator &l, DDS_Long capacity) {
    if (list->count >= std::min<DDS_Long>(capacity, PRES_LOCATOR_LIST_MAX_LENGTH)) {
        return false;
    }
    list->locators[list->count++] = l;
    return true;
}

bool PRESLocators_append(std::vector<OVXNetioLocator> *list, const OVXNetioLocator &l, DDS_Long capacity) {
    // A negative capacity is raised to 0 before the cast. Converted directly to an unsigned size
    // it would become huge and the list would never count as full.
    if (list->size() >= static_cast<std::size_t>(std::max<DDS_Long>(capacity, 0))) {
        return false;
    }
    list->push_back(l);
    return true;
}

namespace {

// Shared by assign and copy. The old array is freed first, so self must already be initialised and
// from must not view the array self owns. If the allocation fails, self stays empty.
bool assignLocators(PRESLocatorList *self, std::span<const OVXNetioLocator> from, DDS_Long count) {
    PRESLocatorList_finalize(self);
    if (!from.empty()) {
        self->locators = OVXOsapiHeap_allocateArray<OVXNetioLocator>(from.size(), "OVXNetioLocator");
        if (self->locators == nullptr) {
            return false;
        }
        std::copy(from.begin(), from.end(), self->locators);
    }
    // A negative count is a setting in its own right and is kept: -1 arrives with an empty span
    // and leaves count -1 with no array. Otherwise the count is what was actually copied.
    self->count = count < 0 ? count : static_cast<DDS_Long>(from.size());
    return true;
}

}  // namespace

bool PRESLocatorList_assign(PRESLocatorList *self, const PRESLocatorQosPolicy &list) {
    return assignLocators(self, PRESLocatorQosPolicy_span(list), list.count);
}

bool PRESLocatorList_copy(PRESLocatorList *self, const PRESLocatorList &list) {
    return assignLocators(self, PRESLocatorList_span(list), list.count);
}

void PRESLocatorList_finalize(PRESLocatorList *self) {
    if (self != nullptr) {
        OVXOsapiHeap_freeArray(self->locators);
        *self = PRESLocatorList{0, nullptr};
    }
}

void PRESTransportEncapsulationQosPolicy_reset_property(PRESTransportEncapsulationProperty *property) {
    if (property != nullptr) {
        std::memset(property, 0, sizeof(*property));
    }
}

int PRESTransportEncapsulationQosPolicy_assert_property(PRESTransportEncapsulationQosPolicy *self,
                                                        const PRESTransportEncapsulationProperty *property,
                                                        DDS_Long count, const DDS_UnsignedShort *ids,
                                                        DDS_Boolean writerSide, int *index) {
    // A null ids is accepted when count is zero or negative, since nothing is then read from it.
    if (self == nullptr || property == nullptr || (count > 0 && ids == nullptr) || self->properties == nullptr ||
        self->count >= self->maximum) {
        return 0;
    }
    PRESTransportEncapsulationProperty &slot = self->properties[self->count];
    slot = *property;
    // Surplus identifiers are dropped without failing the call: a count of 20 stores 16 and still
    // returns 1, while -3 stores none.
    slot.encapsulationCount = std::clamp<DDS_Long>(count, 0, PRES_TRANSPORT_ENCAPSULATION_MAX);
    // Only the first encapsulationCount elements are overwritten; the rest keep what the copied
    // property held.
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
    // With no array and a maximum of 0, a later assert_property returns 0 instead of writing to
    // freed memory.
    self->properties = nullptr;
    self->maximum = 0;
    self->count = 0;
}

void PRESLocatorFilterPolicy_finalize(PRESLocatorFilterPolicy *self) {
    if (self == nullptr) {
        return;
    }
    if (self->entries != nullptr) {
        // Walks maximum, not length, so every allocated entry must have compiled either null or
        // valid, including those past the channels in use.
        for (DDS_Long i = 0; i < self->maximum; ++i) {
            PRESLocatorFilterPolicyEntry &entry = self->entries[i];
            if (entry.compiled != nullptr && self->finalize != nullptr) {
                self->finalize(self->callbackParam, self->filterData, entry.compiled);
            }
        }
        OVXOsapiHeap_freeArray(self->entries);
    }
    // The class is given back only after its finalize callback has run on the entries, and before
    // the name that identifies it is freed.
    if (self->classTable != nullptr && self->className != nullptr) {
        PRESContentFilterTypeTable_release(self->classTable, self->className, nullptr);
    }
    OVXOsapiHeap_freeString(self->className);
    *self = PRESLocatorFilterPolicy{};
}

namespace {

const char *transportName(DDS_Long kind) {
    switch (kind) {
        case KLUV_TRANSPORT_CLASSID_UDPv4:
            return "udpv4";
        case KLUV_TRANSPORT_CLASSID_UDPv6:
        case KLUV_TRANSPORT_CLASSID_UDPv6_510:
            return "udpv6";
        case KLUV_TRANSPORT_CLASSID_SHMEM:
            return "shmem";
        case KLUV_TRANSPORT_CLASSID_UDPv4_WAN:
            return "udpv4_wan";
        default:
            // Null makes the caller print the kind as a number.
            return nullptr;
    }
}

}  // namespace

bool PRESLocatorQosPolicy_toString(const PRESLocatorQosPolicy *self, char *buffer, std::size_t size) {
    if (self == nullptr || buffer == nullptr || size == 0) {
        return false;
    }
    buffer[0] = '\0';
    std::size_t used = 0;
    // A zero or negative count skips the loop, giving an empty string and success.
    const DDS_Long count = std::min<DDS_Long>(self->count, PRES_LOCATOR_LIST_MAX_LENGTH);
    for (DDS_Long i = 0; i < count; ++i) {
        const OVXNetioLocator &l = self->locators[i];
        char address[64];
        if (!KLUV_Transport_Address_to_string(l.address, address, sizeof(address))) {
            return false;
        }
        const char *name = transportName(l.kind);
        // Sixteen bytes hold any 32-bit decimal: -2147483648 takes 11 characters plus the
        // terminator.
        char kind[16];
        if (name == nullptr) {
            std::snprintf(kind, sizeof(kind), "%d", static_cast<int>(l.kind));
            name = kind;
        }
        const int n = std::snprintf(buffer + used, size - used, "%s%s://%s:%u", i == 0 ? "" : ", ", name, address,
                                    static_cast<unsigned>(l.port));
        // snprintf returns the length it needed, without the terminator. With 10 bytes left, 9
        // characters fit but 10 mean the text was cut.
        if (n < 0 || static_cast<std::size_t>(n) >= size - used) {
            return false;
        }
        // The check above keeps used below size, so size - used stays positive on the next pass.
        used += static_cast<std::size_t>(n);
    }
    return true;
}
