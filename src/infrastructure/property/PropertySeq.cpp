// The property, tag and binary-property sequences and their name/value
// support.
#include <cstring>

#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/property/NameValueSupport.h"
#include "src/infrastructure/property/Property.h"

// The unbraced extern "C" form gives this constant external linkage; an ordinary const at this
// scope would be visible in this file only.
extern "C" const OVXLogMessageTemplate DDS_LOG_SEQUENCE_ELEMENT_ALREADY_EXISTS_s = {
    0x0f0380, "!new element. ELEMENT '%s' ALREADY EXISTS. EITHER REMOVE THIS CALL OR CALL assert_element INSTEAD.\n"};

namespace {

// Overwrites the pointers without freeing them, so it is meant for new storage and would leak the
// strings of a live element. The requires test lets one template serve both element types: the
// propagate line is compiled only where that member exists.
template <typename E>
DDS_Boolean resetNameValueI(E *e, const DDS_TypeAllocationParams_t *) {
    e->name = nullptr;
    e->value = nullptr;
    if constexpr (requires { e->propagate; }) {
        e->propagate = DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Hands over the addresses of both pointers, not their values, so the helper is able to change
// them. Nothing else in the element owns storage.
template <typename E>
void finalizeNameValueI(E *e, const DDS_TypeDeallocationParams_t *) {
    DDS_NameValue_freeStringsI(&e->name, &e->value);
}

// Turns the pointer result of the element copy into the boolean form used for the copy hook of the
// sequence macro.
DDS_Boolean copyPropertyI(DDS_Property_t *to, const DDS_Property_t *from) {
    return DDS_PropertySeq_copy_element(to, from) != nullptr;
}

DDS_Boolean copyTagI(DDS_Tag *to, const DDS_Tag *from) { return DDS_TagSeq_copy_element(to, from) != nullptr; }

// Null equals only null, so a missing string and an empty one differ. The null test comes first
// because strcmp must not receive a null pointer.
bool stringsEqual(const char *a, const char *b) {
    return a == nullptr || b == nullptr ? a == b : std::strcmp(a, b) == 0;
}

DDS_Boolean tagEqualsI(const DDS_Tag *a, const DDS_Tag *b) {
    return stringsEqual(a->name, b->name) && stringsEqual(a->value, b->value);
}

// The name starts as an allocated empty string, not as null as in the other two element types. On
// failure the name is released and nulled, so the element keeps no allocation made for it here.
DDS_Boolean initializeBinaryPropertyI(DDS_BinaryProperty_t *e, const DDS_TypeAllocationParams_t *) {
    e->name = DDS_String_alloc(0);
    e->propagate = DDS_BOOLEAN_FALSE;
    if (e->name != nullptr) {
        e->name[0] = '\0';
    }
    // The tests run left to right and stop at the first failure, so the octet sequence is
    // initialized before its limits are set.
    if (e->name == nullptr || !DDS_OctetSeq_initialize(&e->value) ||
        !DDS_OctetSeq_set_absolute_maximum(&e->value, 0x7fffffff) || !DDS_OctetSeq_set_maximum(&e->value, 0)) {
        DDS_String_free(e->name);
        e->name = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// A loaned octet buffer is only given back to its lender, never freed.
void finalizeBinaryPropertyI(DDS_BinaryProperty_t *e, const DDS_TypeDeallocationParams_t *) {
    DDS_String_free(e->name);
    // Nulled so that a second finalize does not meet the freed pointer.
    e->name = nullptr;
    // Without the marker the owned flag is meaningless, so the sequence is initialized before
    // anything else is done with it.
    if (e->value.init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_OctetSeq_initialize(&e->value);
        DDS_OctetSeq_set_maximum(&e->value, 0);
    } else if (e->value.owned) {
        DDS_OctetSeq_set_maximum(&e->value, 0);
    } else {
        DDS_OctetSeq_unloan(&e->value);
    }
}

// The destination keeps its own propagate flag.
DDS_Boolean copyBinaryPropertyI(DDS_BinaryProperty_t *to, const DDS_BinaryProperty_t *from) {
    // A null source name clears the destination name, so the copy matches its source here too.
    if (from->name == nullptr) {
        DDS_String_free(to->name);
        to->name = nullptr;
    } else if (DDS_String_replace(&to->name, from->name) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The octets are copied last. If this fails, the name has already been replaced and the
    // destination holds a mix of old and new.
    return DDS_OctetSeq_copy(&to->value, &from->value) != nullptr;
}

#define PROPERTY_GET_PROPAGATE(e_) ((e_)->propagate)
// Stores one of the two boolean constants whatever nonzero value comes in, so 5 is kept as true.
// The void cast makes it usable as a statement only.
#define PROPERTY_SET_PROPAGATE(e_, v_) ((void)((e_)->propagate = (v_) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE))

}  // namespace

// The last three arguments are the initialize, finalize and copy hooks, in that order. Tags also
// get a generated equality from tagEqualsI, while properties use the handwritten comparison at the
// end, which can filter on propagate.
DDS_SEQUENCE_DEFINE(DDS_PropertySeq, DDS_Property_t, DDS_C_API, resetNameValueI, finalizeNameValueI, copyPropertyI)
DDS_SEQUENCE_DEFINE(DDS_TagSeq, DDS_Tag, DDS_C_API, resetNameValueI, finalizeNameValueI, copyTagI)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_TagSeq, DDS_Tag, , tagEqualsI)
DDS_SEQUENCE_DEFINE(DDS_BinaryPropertySeq, DDS_BinaryProperty_t, DDS_C_API, initializeBinaryPropertyI,
                    finalizeBinaryPropertyI, copyBinaryPropertyI)

extern "C" {
// Properties pass real accessors for the flag and tags pass the no-propagate pair, so the same
// name/value code serves both.
DDS_NAMEVALUE_SUPPORT_DEFINE(DDS_PropertySeq, DDS_Property_t, DDS_C_API, PROPERTY_GET_PROPAGATE, PROPERTY_SET_PROPAGATE)
DDS_NAMEVALUE_SUPPORT_DEFINE(DDS_TagSeq, DDS_Tag, DDS_C_API, DDS_NAMEVALUE_NO_PROPAGATE_GET,
                             DDS_NAMEVALUE_NO_PROPAGATE_SET)

DDS_C_API DDS_ReturnCode_t DDS_PropertySeq_add_or_assert_element(DDS_PropertySeq *self, DDS_Property_t **element,
                                                                 const char *name, const char *value,
                                                                 DDS_Boolean is_add, const char *caller) {
    return DDS_PropertySeq_add_or_assert_elementI(self, element, name, value, is_add, caller);
}

// This signature has no element output, so null is passed on in its place.
DDS_C_API DDS_ReturnCode_t DDS_TagSeq_add_or_assert_element(DDS_TagSeq *self, const char *name, const char *value,
                                                            DDS_Boolean is_add, const char *caller) {
    return DDS_TagSeq_add_or_assert_elementI(self, nullptr, name, value, is_add, caller);
}

// Prepares core with a single block that has room for n entries and s bytes of strings: n = 2 and
// s = 10 ask for two PRESProperty plus 10 bytes. Returns 0 on success and 1 on failure, the
// reverse of the boolean functions here.
DDS_C_API DDS_Long DDS_PropertySeq_setup_presentation_qosI(PRESSequenceProperty *core, DDS_Long n, DDS_Long s) {
    if (core == nullptr || n < 0 || s < 0) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertySeq_setup_presentation_qosI", OVX_LOG_ANY_FAILURE_s,
                         "allocation failure");
        return 1;
    }
    void *buffer = nullptr;
    const std::size_t size = static_cast<std::size_t>(s) + sizeof(PRESProperty) * static_cast<std::size_t>(n);
    // With n and s both 0 the size is 0, and one byte is requested instead so that the allocation
    // is never for nothing.
    if (!OVXOsapiHeap_reallocateMemoryInternal(&buffer, size != 0 ? size : 1, 8, 0, 0, "OVXOsapiHeap_allocateArray",
                                               OVX_OSAPI_HEAP_KIND_ARRAY, "PRESSequenceProperty buffer")) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertySeq_setup_presentation_qosI", OVX_LOG_ANY_FAILURE_s,
                         "allocation failure");
        return 1;
    }
    // Has to run before the loop, which writes through core->elements.
    PRESSequenceProperty_initializeFromBuffer(core, n, static_cast<std::size_t>(s), buffer);
    // Gives each entry a defined empty state, so none holds a stray pointer before it is filled
    // in.
    for (DDS_Long i = 0; i < n; ++i) {
        core->elements[i].name = nullptr;
        core->elements[i].value = nullptr;
        core->elements[i].propagate = 0;
    }
    return 0;
}
}

// Compares in order, so the same properties in another sequence are unequal. With onlyPropagated,
// the others are stepped over on each side separately: left A (propagated), B and right C, A
// (propagated) are equal, as A meets A and both walks then reach the end.
DDS_Boolean DDS_PropertySeq_equalsWithParams(const DDS_PropertySeq *left, const DDS_PropertySeq *right,
                                             DDS_Boolean onlyPropagated) {
    const DDS_Long leftLength = DDS_PropertySeq_get_length(left);
    const DDS_Long rightLength = DDS_PropertySeq_get_length(right);
    // Walks both sequences, skipping the properties that take no part.
    auto next = [onlyPropagated](const DDS_PropertySeq *seq, DDS_Long i, DDS_Long length) {
        // The bound is tested before the element is fetched. When no further entry takes part, the
        // result is length, which ends the main loop.
        while (onlyPropagated && i < length && !DDS_PropertySeq_get_reference(seq, i)->propagate) {
            ++i;
        }
        return i;
    };
    // Lengths can settle the matter only without the filter; with it, sequences of different
    // length may still match.
    if (!onlyPropagated && leftLength != rightLength) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long i = next(left, 0, leftLength);
    DDS_Long j = next(right, 0, rightLength);
    while (i < leftLength && j < rightLength) {
        const DDS_Property_t *a = DDS_PropertySeq_get_reference(left, i);
        const DDS_Property_t *b = DDS_PropertySeq_get_reference(right, j);
        // The flags are compared as zero or nonzero, so 1 and 2 count as the same.
        if (!stringsEqual(a->name, b->name) || !stringsEqual(a->value, b->value) ||
            (a->propagate != 0) != (b->propagate != 0)) {
            return DDS_BOOLEAN_FALSE;
        }
        i = next(left, i + 1, leftLength);
        j = next(right, j + 1, rightLength);
    }
    // Both walks must be finished. If left is A and right is A, B, all propagated, i reaches 1 of
    // 1 but j only 1 of 2, so the result is false.
    return i == leftLength && j == rightLength ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
