// The sample of the "DCPSParticipant" builtin topic: one participant that
// discovery knows. Its value operations, its text printer and its sequence.
#include <cstring>

#include "src/builtin/BuiltinPrint.h"
#include "src/builtin/BuiltinValue.h"

namespace {

using Data = DDS_ParticipantBuiltinTopicData;

// Both log calls in this code, the one for a failed copy and the one for an unequal member, pass
// this mask.
constexpr int kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;

// Compares position by position, so order counts: class ids {1, 2} and {2, 1} are unequal although
// they hold the same transports. Two empty sequences are equal because the loop never runs.
bool sameTransportInfo(const DDS_TransportInfoSeq &left, const DDS_TransportInfoSeq &right) {
    const DDS_Long length = DDS_TransportInfoSeq_get_length(&left);
    // Must come before the loop, which uses one index for both sequences. With lengths 2 and 3 the
    // answer is false before any element is read; without this check, index 2 would run past the
    // end of the shorter one.
    if (length != DDS_TransportInfoSeq_get_length(&right)) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportInfo_t *l = DDS_TransportInfoSeq_get_reference(&left, i);
        const DDS_TransportInfo_t *r = DDS_TransportInfoSeq_get_reference(&right, i);
        // An element is judged by these two values alone. If the element type gains a member that
        // should count, it has to be added here.
        if (l->class_id != r->class_id || l->message_size_max != r->message_size_max) {
            return false;
        }
    }
    return true;
}

// A template because the two trust members it serves have different types but both keep their data
// in a member called value. That member must be an array: were it a pointer, sizeof would give the
// size of the pointer and memcmp would look at only that many bytes.
template <typename Words>
bool sameWords(const Words &left, const Words &right) {
    return std::memcmp(left.value, right.value, sizeof(left.value)) == 0;
}

// The members that take part in equality, in the order they are compared.
struct Comparison {
    // Text for the %s of the unequal message; it plays no part in the comparison itself.
    const char *member;
    // True when the member matches. A plain function pointer is enough because the lambdas in the
    // table capture nothing.
    bool (*same)(const Data &, const Data &);
};

// The order decides which member gets reported, since the walk stops at the first mismatch. A new
// member of the sample needs an entry here, a step in kCopySteps and a start value in initialize,
// and also a release in finalize if it owns memory.
const Comparison kComparisons[] = {
    {"key", [](const Data &l, const Data &r) { return DDS_BuiltinTopicKey_equals(&l.key, &r.key) != 0; }},
    {"user_data",
     [](const Data &l, const Data &r) { return DDS_UserDataQosPolicy_equals(&l.user_data, &r.user_data) != 0; }},
    {"property",
     [](const Data &l, const Data &r) {
         return DDS_PropertyQosPolicy_equals(&l.property, &r.property, DDS_BOOLEAN_FALSE) != 0;
     }},
    {"transport_info",
     [](const Data &l, const Data &r) { return sameTransportInfo(l.transport_info, r.transport_info); }},
    {"rtps_protocol_version",
     [](const Data &l, const Data &r) {
         // Both halves must match, so 2.1 and 2.3 differ although the major number is the same.
         return l.rtps_protocol_version.major == r.rtps_protocol_version.major &&
                l.rtps_protocol_version.minor == r.rtps_protocol_version.minor;
     }},
    {"rtps_vendor_id",
     [](const Data &l, const Data &r) {
         return l.rtps_vendor_id.vendorId[0] == r.rtps_vendor_id.vendorId[0] &&
                l.rtps_vendor_id.vendorId[1] == r.rtps_vendor_id.vendorId[1];
     }},
    {"dds_builtin_endpoints",
     [](const Data &l, const Data &r) { return l.dds_builtin_endpoints == r.dds_builtin_endpoints; }},
    {"available_builtin_endpoints_ext",
     [](const Data &l, const Data &r) {
         return l.available_builtin_endpoints_ext == r.available_builtin_endpoints_ext;
     }},
    {"domain_id", [](const Data &l, const Data &r) { return l.domain_id == r.domain_id; }},
    {"metatraffic_unicast_locators",
     [](const Data &l, const Data &r) {
         return DDS_LocatorSeq_equals(&l.metatraffic_unicast_locators, &r.metatraffic_unicast_locators) != 0;
     }},
    {"metatraffic_multicast_locators",
     [](const Data &l, const Data &r) {
         return DDS_LocatorSeq_equals(&l.metatraffic_multicast_locators, &r.metatraffic_multicast_locators) != 0;
     }},
    {"default_unicast_locators",
     [](const Data &l, const Data &r) {
         return DDS_LocatorSeq_equals(&l.default_unicast_locators, &r.default_unicast_locators) != 0;
     }},
    {"lease_duration",
     [](const Data &l, const Data &r) { return DDS_Duration_compare(&l.lease_duration, &r.lease_duration) == 0; }},
    {"product_version",
     [](const Data &l, const Data &r) {
         return DDS_ProductVersion_compare(&l.product_version, &r.product_version) == 0;
     }},
    {"participant_name",
     [](const Data &l, const Data &r) {
         // The two strings share one entry, so a difference in either is logged as
         // participant_name.
         return DDS_BuiltinString_equalsI(l.participant_name.name, r.participant_name.name) &&
                DDS_BuiltinString_equalsI(l.participant_name.role_name, r.participant_name.role_name);
     }},
    {"reachability_lease_duration",
     [](const Data &l, const Data &r) {
         return DDS_Duration_compare(&l.reachability_lease_duration, &r.reachability_lease_duration) == 0;
     }},
    {"vendor_builtin_endpoints",
     [](const Data &l, const Data &r) { return l.vendor_builtin_endpoints == r.vendor_builtin_endpoints; }},
    {"service", [](const Data &l, const Data &r) { return l.service.kind == r.service.kind; }},
    {"trust_protection_info",
     [](const Data &l, const Data &r) { return sameWords(l.trust_protection_info, r.trust_protection_info); }},
    {"trust_algorithm_info",
     [](const Data &l, const Data &r) { return sameWords(l.trust_algorithm_info, r.trust_algorithm_info); }},
    {"partial_configuration",
     [](const Data &l, const Data &r) { return (l.partial_configuration != 0) == (r.partial_configuration != 0); }},
    // Participants in different partitions are different participants.
    {"partition",
     [](const Data &l, const Data &r) { return DDS_PartitionQosPolicy_equals(&l.partition, &r.partition) != 0; }},
};

// The copy, in order. A step that may fail names the member its failure
// reports; the plain members between them cannot fail.
struct CopyStep {
    // Null marks a step that always returns true, so the null never reaches the log message.
    const char *member;
    // Returns false when the member could not be copied, which ends the whole copy.
    bool (*copy)(Data &, const Data &);
};

// Members that own memory go through their own copy functions, whose result is tested; the rest
// are assigned. In the single-line assignments the comma operator discards the assigned value and
// yields true, giving the lambda the bool it must return.
const CopyStep kCopySteps[] = {
    {nullptr, [](Data &d, const Data &s) { return (d.key = s.key, true); }},
    {"user_data",
     [](Data &d, const Data &s) { return DDS_UserDataQosPolicy_copy(&d.user_data, &s.user_data) != nullptr; }},
    {"property",
     [](Data &d, const Data &s) { return DDS_PropertyQosPolicy_copy(&d.property, &s.property) != nullptr; }},
    {" transport properties",
     [](Data &d, const Data &s) { return DDS_TransportInfoSeq_copy(&d.transport_info, &s.transport_info) != nullptr; }},
    {nullptr,
     [](Data &d, const Data &s) {
         // Plain values that own no memory, so assignment is a full copy and nothing has to be
         // released first.
         d.rtps_protocol_version = s.rtps_protocol_version;
         d.rtps_vendor_id = s.rtps_vendor_id;
         d.dds_builtin_endpoints = s.dds_builtin_endpoints;
         d.available_builtin_endpoints_ext = s.available_builtin_endpoints_ext;
         d.domain_id = s.domain_id;
         return true;
     }},
    {"metatraffic_unicast_locators",
     [](Data &d, const Data &s) {
         return DDS_LocatorSeq_copy(&d.metatraffic_unicast_locators, &s.metatraffic_unicast_locators) != nullptr;
     }},
    {"metatraffic_multicast_locators",
     [](Data &d, const Data &s) {
         return DDS_LocatorSeq_copy(&d.metatraffic_multicast_locators, &s.metatraffic_multicast_locators) != nullptr;
     }},
    {"default_unicast_locators",
     [](Data &d, const Data &s) {
         return DDS_LocatorSeq_copy(&d.default_unicast_locators, &s.default_unicast_locators) != nullptr;
     }},
    {nullptr,
     [](Data &d, const Data &s) {
         d.lease_duration = s.lease_duration;
         DDS_ProductVersion_copyI(&d.product_version, &s.product_version);
         return true;
     }},
    // A name that cannot be duplicated fails the copy rather than arrive
    // as NULL, which would read as "no name".
    {"participant_name",
     [](Data &d, const Data &s) {
         // The && stops at the first failure: if name cannot be replaced, role_name in the
         // destination is left as it was.
         return DDS_BuiltinString_replaceI(&d.participant_name.name, s.participant_name.name) &&
                DDS_BuiltinString_replaceI(&d.participant_name.role_name, s.participant_name.role_name);
     }},
    {nullptr,
     [](Data &d, const Data &s) {
         d.reachability_lease_duration = s.reachability_lease_duration;
         d.vendor_builtin_endpoints = s.vendor_builtin_endpoints;
         d.trust_protection_info = s.trust_protection_info;
         d.trust_algorithm_info = s.trust_algorithm_info;
         d.service = s.service;
         return true;
     }},
    {"partition",
     [](Data &d, const Data &s) { return DDS_PartitionQosPolicy_copy(&d.partition, &s.partition) != nullptr; }},
    {nullptr, [](Data &d, const Data &s) { return (d.partial_configuration = s.partial_configuration, true); }},
};

// Setting the maximum to 0 gives back the storage a sequence owns. The sequences inside user_data,
// property and partition are not handled here; finalize releases those through their policies.
void releaseSequences(Data *self) {
    // set_maximum refuses a lent buffer (the template logs it) and leaves it.
    DDS_TransportInfoSeq_set_maximum(&self->transport_info, 0);
    DDS_LocatorSeq_set_maximum(&self->metatraffic_unicast_locators, 0);
    DDS_LocatorSeq_set_maximum(&self->metatraffic_multicast_locators, 0);
    DDS_LocatorSeq_set_maximum(&self->default_unicast_locators, 0);
}

}  // namespace

extern "C" {

// The single %s is filled with the member name from kComparisons, so a text with another number of
// placeholders would no longer fit the call in equals.
const OVXLogMessageTemplate DDS_LOG_COMPARE_UNEQUAL_s = {0x0f0201, "ERROR: Field %s unequal\n"};

// Meant for raw storage: it overwrites pointers and sequence headers without releasing what they
// held. A sample already in use must be finalized first or its memory leaks. It has to run before
// copy or finalize, since both work on the strings and sequences it finds in the sample.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize(DDS_ParticipantBuiltinTopicData *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_ParticipantBuiltinTopicData_initialize")) {
        return DDS_BOOLEAN_FALSE;
    }
    self->key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
    DDS_OctetSeq_initialize(&self->user_data.value);
    DDS_PropertySeq_initialize(&self->property.value);
    self->rtps_protocol_version = {0, 0};
    self->rtps_vendor_id = {{0, 0}};
    self->dds_builtin_endpoints = 0;
    self->available_builtin_endpoints_ext = 0;
    DDS_LocatorSeq_initialize(&self->metatraffic_unicast_locators);
    DDS_LocatorSeq_initialize(&self->metatraffic_multicast_locators);
    DDS_LocatorSeq_initialize(&self->default_unicast_locators);
    // Infinite rather than zero, so a sample nobody has filled in does not look like one whose
    // lease has already run out.
    self->lease_duration = DDS_DURATION_INFINITE;
    self->product_version = {0, 0, 0, 0};
    // Null means "no name". It also lets finalize run on a sample that was never filled in,
    // because there is then no string to free.
    self->participant_name.name = nullptr;
    self->participant_name.role_name = nullptr;
    // Domain ids start at 0, so -1 cannot be mistaken for a real domain, as a zeroed field would
    // be.
    self->domain_id = -1;
    DDS_TransportInfoSeq_initialize(&self->transport_info);
    self->reachability_lease_duration = DDS_DURATION_INFINITE;
    DDS_StringSeq_initialize(&self->partition.name);
    self->trust_protection_info = {};
    self->trust_algorithm_info = {};
    self->partial_configuration = DDS_BOOLEAN_FALSE;
    self->vendor_builtin_endpoints = 0;
    self->service.kind = DDS_NO_SERVICE_QOS;
    return DDS_BOOLEAN_TRUE;
}

// Both flags are ignored: whatever the caller passes, the sequences start empty and the names
// null.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize_ex(DDS_ParticipantBuiltinTopicData *self, DDS_Boolean,
                                                                    DDS_Boolean) {
    return DDS_ParticipantBuiltinTopicData_initialize(self);
}

DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize_w_params(DDS_ParticipantBuiltinTopicData *self,
                                                                          const DDS_TypeAllocationParams_t *params) {
    // Only the presence of params is checked; its contents are not read. A null self is caught by
    // the call below and reported under the name of the plain initialize.
    if (!DDS_Builtin_argumentsGivenI(params, "params", nullptr, nullptr,
                                     "DDS_ParticipantBuiltinTopicData_initialize_w_params")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_ParticipantBuiltinTopicData_initialize(self);
}

// Releases what the sample owns and leaves the plain members as they were. To be filled again from
// a known state, the sample should go through initialize.
DDS_C_API void DDS_ParticipantBuiltinTopicData_finalize(DDS_ParticipantBuiltinTopicData *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_ParticipantBuiltinTopicData_finalize")) {
        return;
    }
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_PropertyQosPolicy_finalize(&self->property);
    releaseSequences(self);
    DDS_String_free(self->participant_name.name);
    // Cleared after the free so that a second finalize, or a later copy into this sample, does not
    // meet a dangling pointer.
    self->participant_name.name = nullptr;
    DDS_String_free(self->participant_name.role_name);
    self->participant_name.role_name = nullptr;
    DDS_PartitionQosPolicy_finalize(&self->partition);
}

// The flag has no effect; the names and sequences are released either way.
DDS_C_API void DDS_ParticipantBuiltinTopicData_finalize_ex(DDS_ParticipantBuiltinTopicData *self, DDS_Boolean) {
    DDS_ParticipantBuiltinTopicData_finalize(self);
}

// Unlike initialize_w_params, this does not look at its parameters at all, so null is accepted for
// them.
DDS_C_API void DDS_ParticipantBuiltinTopicData_finalize_w_params(DDS_ParticipantBuiltinTopicData *self,
                                                                 const DDS_TypeDeallocationParams_t *) {
    DDS_ParticipantBuiltinTopicData_finalize(self);
}

// Makes a deep copy by running kCopySteps in order. The destination must already be initialized,
// because the steps replace the strings and sequences it holds.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicData *dst,
                                                           const DDS_ParticipantBuiltinTopicData *src) {
    static const char *const METHOD_NAME = "DDS_ParticipantBuiltinTopicData_copy";
    if (!DDS_Builtin_argumentsGivenI(dst, "self", src, "src", METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Has to precede the steps: with one object on both sides, replacing a string would mean
    // replacing the very string being read.
    if (dst == src) {
        return DDS_BOOLEAN_TRUE;
    }
    // Nothing is rolled back on failure. If default_unicast_locators fails, dst already has the
    // new key and domain_id but still its old lease_duration and names. It should then be copied
    // again in full or finalized, not read as a sample.
    for (const CopyStep &step : kCopySteps) {
        if (!step.copy(*dst, *src)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, step.member);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Walks kComparisons and stops at the first difference, which is also logged. Samples that differ
// in user_data and domain_id report only user_data, the earlier entry.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicData_equals(const DDS_ParticipantBuiltinTopicData *left,
                                                             const DDS_ParticipantBuiltinTopicData *right) {
    // Two nulls are equal, and one null is unequal to any sample. Neither case is logged, unlike a
    // member that differs.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    for (const Comparison &c : kComparisons) {
        if (!c.same(*left, *right)) {
            DDSLog_exception(kSubmodule, "DDS_ParticipantBuiltinTopicData_equals", DDS_LOG_COMPARE_UNEQUAL_s, c.member);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// The text is a selection of the members: transport_info, the metatraffic locators, both lease
// durations and the trust members do not appear. Samples that print alike can therefore still
// compare unequal.
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(const DDS_ParticipantBuiltinTopicData *sample,
                                                                       const char *desc, int indent) {
    if (desc != nullptr) {
        OVXCdrType_printLine(indent, "%s:", desc);
    }
    // Members sit one level below the heading, even when desc is null and no heading is printed.
    // With indent 0 the heading is at level 0, domain_id at 1 and the kind inside service at 2.
    const int level = indent + 1;
    if (sample == nullptr) {
        OVXCdrType_printLine(level, "NULL");
        return;
    }
    // The element size is the stride by which the printer steps through the four words of the key.
    OVXCdrType_printArray(sample->key.value, 4, sizeof(sample->key.value[0]), OVXCdrType_printUnsignedLong, "key",
                          level);
    // The preamble's result decides whether the nested value is printed, one level deeper;
    // partition and service follow the same pattern.
    if (OVXCdrType_printPreamble(&sample->user_data, "user_data", level)) {
        DDS_BuiltinPrint_sequenceT(sample->user_data.value, OVXCdrType_printOctet, "value", level + 1);
    }
    if (OVXCdrType_printPreamble(&sample->partition, "partition", level)) {
        DDS_BuiltinPrint_sequenceT(sample->partition.name, DDS_PartitionQosPolicyPlugin_printPartitionName, "name",
                                   level + 1);
    }
    DDS_PropertyQosPolicyPlugin_print(&sample->property, level);
    DDS_ProtocolVersion_tPlugin_print(&sample->rtps_protocol_version, level);
    DDS_VendorId_tPlugin_print(&sample->rtps_vendor_id, level);
    OVXCdrType_printUnsignedLong(&sample->dds_builtin_endpoints, "dds_builtin_endpoints", level);
    OVXCdrType_printUnsignedLong(&sample->available_builtin_endpoints_ext, "available_builtin_endpoints_ext", level);
    DDS_BuiltinPrint_sequenceT(sample->default_unicast_locators, DDS_Locator_tPlugin_print, "default_unicast_locators",
                               level);
    DDS_ProductVersion_tPlugin_print(&sample->product_version, level);
    DDS_EntityNameQosPolicyPlugin_print(&sample->participant_name, "participant_name", level);
    OVXCdrType_printLong(&sample->domain_id, "domain_id", level);
    if (OVXCdrType_printPreamble(&sample->service, "service", level)) {
        OVXCdrType_printUnsignedLong(&sample->service.kind, "kind", level + 1);
    }
    OVXCdrType_printUnsignedLong(&sample->vendor_builtin_endpoints, "vendor_builtin_endpoints", level);
    OVXCdrType_printBoolean(&sample->partial_configuration, "partial_configuration", level);
}

}  // extern "C"

// These macros are the input of the sequence template included below, so they must be defined
// before it. T is the element type and TSeq the name of the sequence type that gets its functions.
#define T DDS_ParticipantBuiltinTopicData
#define TSeq DDS_ParticipantBuiltinTopicDataSeq
#define TSEQ_API DDS_C_API
// The params argument is dropped, so every element starts with the same defaults as a sample
// initialized on its own.
#define TSEQ_ELEMENT_INITIALIZE(e, params) DDS_ParticipantBuiltinTopicData_initialize(e)
#define TSEQ_ELEMENT_FINALIZE(e, params) DDS_ParticipantBuiltinTopicData_finalize(e)
// Elements are deep copied, so each one owns its strings and sequences. The expression yields
// false when a member cannot be copied.
#define TSEQ_ELEMENT_COPY(dst, src) DDS_ParticipantBuiltinTopicData_copy(dst, src)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
