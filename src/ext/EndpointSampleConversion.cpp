// The reverse of the announcement samples: what a remote endpoint's sample
// says, in the core's record. Writers and readers share the members of one
// template; each kind adds its own.
//
// The record owns copies of everything (strings, octets, parameters), so
// one layout serves both directions: the expression parameters are a list
// of strings here as in the samples made from records.
#include "src/ext/EndpointSampleConversion.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "core/log/CommonTemplates.h"
#include "src/builtin/BuiltinTopicKey.h"
#include "src/infrastructure/qos/QosPolicy.h"

namespace {

using Publication = DDS_PublicationBuiltinTopicData;
using Subscription = DDS_SubscriptionBuiltinTopicData;

constexpr int kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
// Characters of an endpoint name or role name, terminator excluded.
constexpr std::size_t kNameMax = 255;
// Locators a core list holds; a reader announces fewer multicast ones.
constexpr DDS_Long kUnicastMax = 16;
constexpr DDS_Long kMulticastMax = 4;
constexpr DDS_UnsignedLong kRepresentationMask = 5;

// A failed step: its message, with the log template of its kind.
struct Failure {
    // Null when the step succeeded, so the pointer doubles as the result flag in convertCommon's
    // table of policies.
    const OVXLogMessageTemplate *tmpl;
    const char *what;
};

// Logs the message and returns false in every case, so a step can end with "return failed(...)"
// and the reason is logged where it is known.
bool failed(const char *method, const OVXLogMessageTemplate &tmpl, const char *what) {
    DDSLog_exception(kSubmodule, method, tmpl, what);
    return false;
}

bool ok(DDS_ReturnCode_t rc) { return rc == DDS_RETCODE_OK; }

// Walks a C sequence in index order. Each sequence type has accessor functions of its own, so
// these come in as arguments. The length is read once, and put receives what get returned,
// possibly a pointer into the sample, so put must copy whatever the record is to keep.
template <typename Seq, typename GetLength, typename Get, typename Put>
void eachOf(const Seq *seq, GetLength length, Get get, Put put) {
    const DDS_Long n = length(seq);
    for (DDS_Long i = 0; i < n; ++i) {
        put(get(seq, i));
    }
}

void copyOctets(const DDS_OctetSeq &seq, std::vector<DDS_Octet> &out) {
    const DDS_Long n = DDS_OctetSeq_get_length(&seq);
    // Clearing first lets a record be filled a second time without the old octets staying in front
    // of the new ones.
    out.clear();
    for (DDS_Long i = 0; i < n; ++i) {
        out.push_back(DDS_OctetSeq_get(&seq, i));
    }
}

// A std::string must not be built from a null pointer, so NULL becomes the empty string. The
// difference between NULL and "" is lost here; where it matters, as in copyName, a separate flag
// keeps it.
std::string text(const char *s) { return s != nullptr ? std::string(s) : std::string(); }

// Checks both lengths before it writes anything, so a name that is too long leaves all four name
// members of the record as they were. A name of 255 characters passes and one of 256 fails; NULL
// is allowed and means that no name was given.
bool copyName(const DDS_EntityNameQosPolicy &policy, PRESPsRemoteEndpointRecord &r, bool publication,
              const char *method) {
    const char *name = publication ? "publication name exceeds max length" : "subscription name exceeds max length";
    const char *role =
        publication ? "publication role_name exceeds max length" : "subscription role_name exceeds max length";
    if (policy.name != nullptr && std::strlen(policy.name) > kNameMax) {
        return failed(method, DDS_LOG_BAD_PARAMETER_s, name);
    }
    if (policy.role_name != nullptr && std::strlen(policy.role_name) > kNameMax) {
        return failed(method, DDS_LOG_BAD_PARAMETER_s, role);
    }
    // The flag tells an absent name from an empty one, since text() gives "" for both.
    r.hasName = policy.name != nullptr;
    r.name = text(policy.name);
    r.hasRoleName = policy.role_name != nullptr;
    r.roleName = text(policy.role_name);
    return true;
}

// Packs two octets with the first in the upper half: major 2 and minor 1 give 0x0201, that is 513.
// Packed this way, protocol versions compare as numbers, major before minor.
std::uint16_t highFirst(DDS_Octet high, DDS_Octet low) { return static_cast<std::uint16_t>(high << 8 | low); }

// The members both kinds carry, in the order of the conversion's steps.
template <typename Sample>
bool convertCommon(const Sample &s, PRESPsRemoteEndpointRecord &r, const char *method) {
    constexpr bool kPublication = std::is_same_v<Sample, Publication>;
    // Set before any step that can fail, so even a partly filled record knows its kind, which
    // release() later preserves.
    r.isWriter = kPublication;
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(&s.key, &r.guid);
    if constexpr (kPublication) {
        // Only the fourth word of the parent's key is kept, as the object id of the publisher; the
        // subscriber is treated the same way below.
        r.groupObjectId = s.publisher_key.value[3];
    } else {
        r.groupObjectId = s.subscriber_key.value[3];
    }
    // Both names are required. The tests must come before the assignments below, because assigning
    // a null pointer to a std::string is undefined.
    if (s.topic_name == nullptr) {
        return failed(method, DDS_LOG_BAD_PARAMETER_s, "NULL topic name");
    }
    if (s.type_name == nullptr) {
        return failed(method, DDS_LOG_BAD_PARAMETER_s, "NULL type name");
    }
    r.topicName = s.topic_name;
    r.typeName = s.type_name;
    // Building this array runs all seven conversions, in the order listed, even when an early one
    // fails. Each entry holds null for success or the log template for its failure, and the loop
    // below looks at the results only afterwards.
    const Failure policies[] = {
        {ok(DDS_DurabilityQosPolicy_to_presentation_qos_policy(&s.durability, &r.durability)) ? nullptr
                                                                                              : &DDS_LOG_SET_FAILURE_s,
         "durability"},
        {ok(DDS_LivelinessQosPolicy_to_presentation_qos_policy(&s.liveliness, &r.liveliness)) ? nullptr
                                                                                              : &DDS_LOG_SET_FAILURE_s,
         "liveliness"},
        {ok(DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&s.reliability, &r.reliability))
             ? nullptr
             : &DDS_LOG_SET_FAILURE_s,
         "reliability"},
        {ok(DDS_OwnershipQosPolicy_to_presentation_qos_policy(&s.ownership, &r.ownership)) ? nullptr
                                                                                           : &DDS_LOG_SET_FAILURE_s,
         "ownership"},
        {ok(DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&s.destination_order, &r.destinationOrder))
             ? nullptr
             : &DDS_LOG_SET_FAILURE_s,
         "destination_order"},
        {ok(DDS_PresentationQosPolicy_to_presentation_qos_policy(&s.presentation, &r.presentation))
             ? nullptr
             : &DDS_LOG_SET_FAILURE_s,
         "presentation"},
        {ok(DDS_DataRepresentationQosPolicy_to_presentation_qos(&s.representation, &r.representation,
                                                                kRepresentationMask))
             ? nullptr
             : &DDS_LOG_GET_FAILURE_s,
         kPublication ? "representation" : "representations"},
    };
    // Only the first failure in list order is logged: if both durability and ownership fail, the
    // message names durability.
    for (const Failure &f : policies) {
        if (f.tmpl != nullptr) {
            return failed(method, *f.tmpl, f.what);
        }
    }
    DDS_Duration_to_ntp_time(&s.deadline.period, &r.deadline);
    DDS_Duration_to_ntp_time(&s.latency_budget.duration, &r.latencyBudget);
    copyOctets(s.user_data.value, r.userData);
    copyOctets(s.topic_data.value, r.topicData);
    copyOctets(s.group_data.value, r.groupData);
    // The lists are cleared before they are filled, for the same reason as in copyOctets. A NULL
    // partition name is stored as "", so the number and order of the entries match the sample.
    r.partitions.clear();
    eachOf(&s.partition.name, DDS_StringSeq_get_length, DDS_StringSeq_get,
           [&](const char *name) { r.partitions.push_back(text(name)); });
    // A sample that carries a type object is refused outright rather than converted without it.
    // The members above are already in the record by then, so the caller has to release it.
    if (s.type_object != nullptr) {
        return failed(method, OVX_LOG_NOT_SUPPORTED_TEMPLATE, "type object not supported in discovery plugins");
    }
    r.properties.clear();
    // The pointer refers to an element inside the sample; name and value are copied into strings
    // before the next element is fetched.
    eachOf(&s.property.value, DDS_PropertySeq_get_length, DDS_PropertySeq_get_reference,
           [&](const DDS_Property_t *p) { r.properties.emplace_back(text(p->name), text(p->value)); });
    r.dataTags.clear();
    eachOf(&s.data_tags.tags, DDS_TagSeq_get_length, DDS_TagSeq_get_reference,
           [&](const DDS_Tag *t) { r.dataTags.emplace_back(text(t->name), text(t->value)); });
    // Sixteen unicast locators pass, a seventeenth fails the whole conversion.
    if (DDS_LocatorSeq_get_length(&s.unicast_locators) > kUnicastMax) {
        return failed(method, DDS_LOG_SET_FAILURE_s, kPublication ? "unicast_locator" : "unicast locator");
    }
    DDS_GUID_copy_to_pres_guid(&s.virtual_guid, &r.virtualGuid);
    // The kind is range-checked before the cast below, so the record never receives a number
    // outside the span from DDS_NO_SERVICE_QOS to DDS_SERVICE_9_QOS.
    if (s.service.kind < DDS_NO_SERVICE_QOS || s.service.kind > DDS_SERVICE_9_QOS) {
        return failed(method, DDS_LOG_GET_FAILURE_s, "service");
    }
    r.serviceKind = static_cast<DDS_Long>(s.service.kind);
    r.protocolVersion = highFirst(s.rtps_protocol_version.major, s.rtps_protocol_version.minor);
    r.vendorId = highFirst(s.rtps_vendor_id.vendorId[0], s.rtps_vendor_id.vendorId[1]);
    r.productVersion = {s.product_version.major, s.product_version.minor, s.product_version.release,
                        s.product_version.revision};
    // Compared with FALSE rather than TRUE, so every nonzero value counts as true.
    r.disablePositiveAcks = s.disable_positive_acks != DDS_BOOLEAN_FALSE;
    if constexpr (kPublication) {
        return copyName(s.publication_name, r, true, method);
    } else {
        return copyName(s.subscription_name, r, false, method);
    }
}

// Adds the members only a writer has. reverse() calls it after convertCommon has succeeded, so the
// shared members are already in place.
bool convertWriter(const Publication &s, PRESPsRemoteEndpointRecord &r, const char *method) {
    if (!ok(DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&s.durability_service, &r.durabilityService))) {
        return failed(method, DDS_LOG_SET_FAILURE_s, "durability_service");
    }
    DDS_Duration_to_ntp_time(&s.lifespan.duration, &r.lifespan);
    r.ownershipStrength = s.ownership_strength.value;
    const DDS_Long filters = DDS_LocatorFilterSeq_get_length(&s.locator_filter.locator_filters);
    for (DDS_Long i = 0; i < filters; ++i) {
        const DDS_LocatorFilter_t *f = DDS_LocatorFilterSeq_get_reference(&s.locator_filter.locator_filters, i);
        // One filter with more than sixteen locators, or without an expression, fails the whole
        // writer.
        if (DDS_LocatorSeq_get_length(&f->locators) > kUnicastMax || f->filter_expression == nullptr) {
            // Two lines are logged: first the inner step that failed, then the member of the
            // sample it belongs to.
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s,
                             "DDS_LocatorSeq_to_presentation_qos_policy failure");
            return failed(method, DDS_LOG_SET_FAILURE_s, "locator_filter");
        }
    }
    return true;
}

// No filter when no name is given; a filter needs every name.
bool convertFilter(const DDS_ContentFilterProperty_t &cf, PRESPsRemoteEndpointRecord &r, const char *method) {
    // Starts as "no filter" and becomes true only after everything has been copied, so a failure
    // on the way cannot leave a half-filled filter marked as present. The filter's strings are not
    // reset here, so read them only when this flag is true.
    r.hasContentFilter = false;
    r.filterParameters.clear();
    if (cf.content_filter_topic_name == nullptr) {
        // With all four names NULL the reader simply has no filter, which is a success. One of the
        // others given without the topic name is an error.
        if (cf.related_topic_name == nullptr && cf.filter_class_name == nullptr && cf.filter_expression == nullptr) {
            return true;
        }
        return failed(method, DDS_LOG_BAD_PARAMETER_s, "NULL content_filter_topic_name");
    }
    // Picks the first missing name in this order; if all three are NULL, the message is about
    // related_topic_name.
    const char *missing = cf.related_topic_name == nullptr  ? "NULL related_topic_name"
                          : cf.filter_class_name == nullptr ? "NULL filter_class_name"
                          : cf.filter_expression == nullptr ? "NULL filter_expression"
                                                            : nullptr;
    if (missing != nullptr) {
        return failed(method, DDS_LOG_BAD_PARAMETER_s, missing);
    }
    r.contentFilterTopicName = cf.content_filter_topic_name;
    r.filterClassName = cf.filter_class_name;
    r.filterExpression = cf.filter_expression;
    // Filter expressions refer to their parameters by position, %0 being the first, so the order
    // is kept and a NULL parameter becomes "" instead of being dropped, which would shift the
    // later ones.
    eachOf(&cf.expression_parameters, DDS_StringSeq_get_length, DDS_StringSeq_get,
           [&](const char *p) { r.filterParameters.push_back(text(p)); });
    r.hasContentFilter = true;
    return true;
}

// Adds the members only a reader has and leaves the content filter to the end, so the result of
// convertFilter is the result of the whole step.
bool convertReader(const Subscription &s, PRESPsRemoteEndpointRecord &r, const char *method) {
    // An infinite separation stays infinite.
    DDS_Duration_to_ntp_time(&s.time_based_filter.minimum_separation, &r.timeBasedFilter);
    if (!ok(DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&s.type_consistency, &r.typeConsistency,
                                                                               DDS_BOOLEAN_FALSE))) {
        return failed(method, DDS_LOG_GET_FAILURE_s, "type_consistency");
    }
    if (DDS_LocatorSeq_get_length(&s.multicast_locators) > kMulticastMax) {
        return failed(method, DDS_LOG_SET_FAILURE_s, "multicast locator");
    }
    r.expectsInlineQos = s.expects_inline_qos != DDS_BOOLEAN_FALSE;
    r.maxSamplesPerRemoteWriter = s.max_samples_per_remote_writer;
    return convertFilter(s.content_filter_property, r, method);
}

// Shared body of both public conversions. It checks the pointers, runs convertCommon and then the
// step of the kind, own, which is skipped when the common part failed. The record is not rolled
// back on failure; the caller clears it with the matching free function.
template <typename Sample, typename Own>
DDS_Boolean reverse(const Sample *sample, PRESPsRemoteEndpointRecord *record, Own own, const char *method) {
    if (sample == nullptr || record == nullptr) {
        // When both pointers are NULL, the sample is the one reported.
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    try {
        return convertCommon(*sample, *record, method) && own(*sample, *record, method) ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "endpoint record");
        return DDS_BOOLEAN_FALSE;
    }
}

// Assigning a fresh record destroys the old strings and vectors and with them their memory. The
// kind survives, NULL is ignored, and a second call finds nothing left to free.
void release(PRESPsRemoteEndpointRecord *record) {
    if (record != nullptr) {
        const bool isWriter = record->isWriter;
        *record = PRESPsRemoteEndpointRecord{};
        record->isWriter = isWriter;
    }
}

}  // namespace

DDS_Boolean DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(const DDS_PublicationBuiltinTopicData *sample,
                                                                   PRESPsRemoteEndpointRecord *record) {
    return reverse(sample, record, convertWriter, "DDS_PublicationBuiltinTopicDataReverseTransform_NoPool");
}

DDS_Boolean DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(const DDS_SubscriptionBuiltinTopicData *sample,
                                                                    PRESPsRemoteEndpointRecord *record) {
    return reverse(sample, record, convertReader, "DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool");
}

void DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(PRESPsRemoteEndpointRecord *record) {
    release(record);
}

void DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(
    PRESPsRemoteEndpointRecord *record) {
    release(record);
}
