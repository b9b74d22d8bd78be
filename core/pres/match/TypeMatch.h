// Whether the types of a reader and a writer of one topic name match. The
// core knows types only as what endpoints announce (type name, serialized
// TypeInformation, serialized type object); weighing them takes the type
// system, which the library above registers once. Until it does, types
// match by name alone.
//
// A type object learned after an endpoint was first weighed (a lookup
// answered, a later announcement) is used as soon as the endpoint is
// weighed again: the functions keep nothing between calls.
#pragma once

#include <cstddef>

#include "core/pres/service/PsService.h"
#include "core/pres/qos/QosPolicy.h"
#include "dds_c/dds_c_types.h"

// One side's type as announced; empty information or object: none.
struct PRESTypeView {
    const char *typeName;
    const DDS_Octet *information;
    std::size_t informationLength;
    const DDS_Octet *object;
    std::size_t objectLength;
};

// The type an endpoint of typeName announces in r (NULL: the name alone).
inline PRESTypeView PRESTypeView_of(const char *typeName, const PRESPsRemoteEndpointRecord *r) {
    if (r == nullptr) {
        return PRESTypeView{typeName, nullptr, 0, nullptr, 0};
    }
    return PRESTypeView{typeName, r->typeInformation.data(), r->typeInformation.size(), r->typeObject.data(),
                        r->typeObject.size()};
}

enum class PRESTypeMatchResult {
    MATCH,
    // Only the names could be compared, and they differ: not one type.
    DIFFERENT_NAMES,
    // The reader's policy weighed the types and refused the writer's.
    REFUSED,
    // One name, but the identifiers differ and a side's full type is not
    // known (yet): never matched on the name alone, nothing told; the pair
    // is weighed again once the type is learned.
    UNKNOWN,
};

// policy: the reader's; reader and writer: the two types.
typedef PRESTypeMatchResult (*PRESTypeMatchFunction)(const PRESTypeConsistencyEnforcementQosPolicy *policy,
                                                     const PRESTypeView *reader, const PRESTypeView *writer);

// Replaces the function (NULL: names alone); process-wide.
void PRESTypeMatch_setFunction(PRESTypeMatchFunction function);

// Asks the participant of a remote endpoint, for the service's
// participant, for the type the endpoint's TypeInformation names (the
// answer makes the service weigh the endpoint again). Process-wide, set by
// the type system with the function above; called without locks.
typedef void (*PRESTypeMatchAskFunction)(PRESPsService *service, const MIGRtpsGuid *endpoint,
                                         const DDS_Octet *information, std::size_t informationLength);
void PRESTypeMatch_setAskFunction(PRESTypeMatchAskFunction function);
void PRESTypeMatch_ask(PRESPsService *service, const PRESPsRemoteEndpointRecord &remote);

PRESTypeMatchResult PRESTypeMatch_match(const PRESTypeConsistencyEnforcementQosPolicy &policy,
                                        const PRESTypeView &reader, const PRESTypeView &writer);

// The policy a topic's type is weighed with against the types of the
// endpoints of its name: coercion allowed, bounds ignored.
extern const PRESTypeConsistencyEnforcementQosPolicy kPRESTypeMatchTopicPolicy;
