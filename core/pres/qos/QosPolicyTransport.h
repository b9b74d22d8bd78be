// The core's forms of the transport-encapsulation policy and of the
// locator-filter property.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/netio/Locator.h"
#include "core/pres/topic/ContentFilterType.h"
#include "dds_c/dds_c_types.h"

// The locators a fixed-capacity list holds (its count kept within its
// capacity; a negative count holds none).
inline std::span<const OVXNetioLocator> PRESLocatorQosPolicy_span(const PRESLocatorQosPolicy &list) {
    return {list.locators, static_cast<std::size_t>(std::clamp<DDS_Long>(list.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH))};
}

// Adds l to a list that holds fewer than capacity; false when it is full.
bool PRESLocators_append(PRESLocatorQosPolicy *list, const OVXNetioLocator &l, DDS_Long capacity);
bool PRESLocators_append(std::vector<OVXNetioLocator> *list, const OVXNetioLocator &l, DDS_Long capacity);

// An endpoint's own locators in an endpoint QoS, sized to what it has (most
// endpoints have none): the list views an array that the QoS record owns
// (PRESLocatorList_assign, PRESLocatorList_finalize), except in the copy an
// endpoint keeps, which views the endpoint's storage. A negative count, with
// no locators, where a policy says "none at all" (a reader's multicast).
struct PRESLocatorList {
    DDS_Long count;
    OVXNetioLocator *locators;
};
inline std::span<const OVXNetioLocator> PRESLocatorList_span(const PRESLocatorList &list) {
    return {list.locators, list.locators != nullptr ? static_cast<std::size_t>(std::max<DDS_Long>(list.count, 0)) : 0};
}
// Gives self a copy of list (its count, a negative one too) in an array of
// its own, the array it owned freed; false when the heap is exhausted (self
// then empty).
bool PRESLocatorList_assign(PRESLocatorList *self, const PRESLocatorQosPolicy &list);
bool PRESLocatorList_copy(PRESLocatorList *self, const PRESLocatorList &list);
// Frees the array self owns; self is then empty.
void PRESLocatorList_finalize(PRESLocatorList *self);

// Identifiers one encapsulation property keeps.
#define PRES_TRANSPORT_ENCAPSULATION_MAX 16

struct PRESTransportEncapsulationProperty {
    // Non-zero: applies to every transport.
    DDS_Long isDefault;
    OVXNetioTransportPlugin *plugin;
    DDS_Octet networkAddress[OVX_NETIO_ADDRESS_LENGTH];
    DDS_Long encapsulationCount;
    DDS_UnsignedShort encapsulations[PRES_TRANSPORT_ENCAPSULATION_MAX];
    DDS_Long writerSide;
};

struct PRESTransportEncapsulationQosPolicy {
    DDS_Long maximum;
    DDS_Long count;
    // Array of maximum records, "struct PRESTransportEncapsulationProperty".
    PRESTransportEncapsulationProperty *properties;
};

// Clears a property record.
void PRESTransportEncapsulationQosPolicy_reset_property(PRESTransportEncapsulationProperty *property);

// Appends a copy of property holding (up to PRES_TRANSPORT_ENCAPSULATION_MAX
// of) the count identifiers. Returns 1; 0 when the array is full or an
// argument is NULL. *index receives the position of the new record.
int PRESTransportEncapsulationQosPolicy_assert_property(PRESTransportEncapsulationQosPolicy *self,
                                                        const PRESTransportEncapsulationProperty *property,
                                                        DDS_Long count, const DDS_UnsignedShort *ids,
                                                        DDS_Boolean writerSide, int *index);

// Frees the property array.
void PRESTransportEncapsulationQosPolicy_finalize(PRESTransportEncapsulationQosPolicy *self);

struct PRESLocatorFilter {
    PRESLocatorQosPolicy locators;
    // Bytes of expression, terminator included.
    DDS_Long expressionLength;
    char *expression;
};

struct PRESLocatorFilterProperty {
    DDS_Long maximum;
    DDS_Long length;
    PRESLocatorFilter *filters;
    const char *filterName;
};

// One channel of a multi-channel writer as its filter was compiled.
struct PRESLocatorFilterPolicyEntry {
    // What the filter compiled; NULL for an empty expression.
    void *compiled;
    // 1: the expression was empty and nothing was compiled.
    DDS_Long isEmpty;
    // The filter's query answer for the compiled expression.
    DDS_Long queryResult;
    // 1: compiled by the priority filter.
    DDS_Long isPriority;
};

// The compiled channel filters of a multi-channel writer: one filter class
// evaluates every channel's compiled expression, through the callbacks
// below with filterData; each entry's compiled data is released with
// finalize. Filled while the writer is built, read-only afterwards.
struct PRESLocatorFilterPolicy {
    // Handed as first argument to the callbacks.
    void *callbackParam;
    PRESContentFilterType_CompileFunction compile;
    PRESContentFilterType_EvaluateFunction evaluate;
    PRESContentFilterType_EvaluateFunction evaluateOnSerialized;
    PRESContentFilterType_QueryFunction query;
    PRESContentFilterType_FinalizeFunction finalize;
    // 1 for the SQL filters, 0 for the priority filter, a registered
    // class's builtin flag otherwise.
    DDS_Long flag;
    void *filterData;
    DDS_Long maximum;
    DDS_Long length;
    // maximum entries, "struct PRESLocatorFilterPolicy"; the first length
    // are the channels in order.
    PRESLocatorFilterPolicyEntry *entries;
    // A registered class the policy keeps in use (so that it cannot be
    // unregistered under the compiled entries): its registry and a heap copy
    // of its name; NULL for the builtin classes.
    PRESContentFilterTypeTable *classTable;
    char *className;
};

// Releases every compiled entry with the policy's finalize callback and the
// entry array, gives back the class it keeps in use, and clears the policy;
// NULL does nothing.
void PRESLocatorFilterPolicy_finalize(PRESLocatorFilterPolicy *self);

// The text of a locator list, "<transport>://<address>:<port>" per locator
// separated by ", " (empty for an empty list). False when it does not fit
// in size bytes (buffer then holds what fitted, terminated).
bool PRESLocatorQosPolicy_toString(const PRESLocatorQosPolicy *self, char *buffer, std::size_t size);
