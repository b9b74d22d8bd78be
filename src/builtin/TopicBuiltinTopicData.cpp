// The sample of the "DCPSTopic" builtin topic: one topic with its
// topic-level QoS. Its value operations, its text printer, its heap factory
// and its sequence.
//
// The two names live in 256-character buffers of the sample's own: a copy
// writes into them (or makes them) and refuses a longer name rather than
// writing past them; a NULL source name frees the buffer, never leaks it.
#include "src/builtin/EndpointBuiltinTopicData.h"
#include "dds_c/dds_c_builtin_discovery.h"

namespace {

using Data = DDS_TopicBuiltinTopicData;
namespace ep = ddsendpointdata;

// Given to the argument check and to each failure log of the copy, so they all report under one
// method name.
const char *const kCopy = "DDS_TopicBuiltinTopicData_copy";

// src's name into *dst's buffer, made when missing; NULL frees it.
bool copyName(char **dst, const char *src) {
    // A NULL source counts as success: the copy then has no name either, just like its source.
    if (src == nullptr) {
        DDS_String_free(*dst);
        *dst = nullptr;
        // With *dst back at NULL, finalize cannot free the old buffer a second time, and the next
        // copy of a real name makes a new one.
        return true;
    }
    // The terminator needs a place too: with a capacity of 256, a name of 255 characters passes
    // and one of 256 is refused. The test comes before any write, so a refused name leaves *dst as
    // it was.
    if (std::strlen(src) >= ep::kNameCapacity) {
        return false;
    }
    // An existing buffer is reused without being measured, so *dst must be NULL or have room for
    // kNameCapacity characters, as the buffers made here and in initialize do.
    if (*dst == nullptr && (*dst = DDS_String_alloc(ep::kNameCapacity - 1)) == nullptr) {
        return false;
    }
    std::strcpy(*dst, src);
    return true;
}

// Turns the DDS_Boolean result into the bool that create_data's factory helper is given.
bool initialize(Data *self) { return DDS_TopicBuiltinTopicData_initialize(self) != DDS_BOOLEAN_FALSE; }

}  // namespace

extern "C" {

// Sets every field without releasing what was there, so it is for raw memory or a finalized
// sample; on a live sample the old names would leak. Both name buffers are made at full size here,
// so later copies can write into them without allocating.
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_initialize(DDS_TopicBuiltinTopicData *self) {
    static const char *const METHOD_NAME = "DDS_TopicBuiltinTopicData_initialize";
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    Data &s = *self;
    s.key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
    // Both names are NULL before anything can fail. If the first allocation below fails, type_name
    // is then NULL and not a stray pointer that finalize would try to free.
    s.name = nullptr;
    s.type_name = nullptr;
    DDS_DurabilityQosPolicy_initialize(&s.durability);
    // The braces fill the members by position, here and for the other policies set this way, so
    // these lines depend on the declared member order. The three -1 values mean unlimited.
    s.durability_service = {DDS_DURATION_ZERO, DDS_KEEP_LAST_HISTORY_QOS, 1, -1, -1, -1};
    s.deadline.period = DDS_DURATION_INFINITE;
    s.latency_budget.duration = DDS_DURATION_ZERO;
    s.liveliness = {DDS_AUTOMATIC_LIVELINESS_QOS, DDS_DURATION_INFINITE, 3};
    // The blocking time is given as seconds and nanoseconds: 0 s and 100000000 ns make 0.1 s.
    s.reliability = {DDS_BEST_EFFORT_RELIABILITY_QOS,
                     {0, 100000000u},
                     DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,
                     DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY};
    s.transport_priority.value = 0;
    s.lifespan.duration = DDS_DURATION_INFINITE;
    s.destination_order = {
        DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {30, 0}};
    s.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    s.history.depth = 1;
    // -1 means no limit; the initial counts below are only starting sizes.
    s.resource_limits.max_samples = -1;
    s.resource_limits.max_instances = -1;
    s.resource_limits.max_samples_per_instance = -1;
    s.resource_limits.initial_samples = 32;
    s.resource_limits.initial_instances = 32;
    s.resource_limits.instance_hash_buckets = 1;
    s.ownership.kind = DDS_SHARED_OWNERSHIP_QOS;
    DDS_TopicDataQosPolicy_initialize(&s.topic_data);
    DDS_DataRepresentationQosPolicy_initialize(&s.representation);
    // The allocations come last, so a failure leaves every other field already set. Nothing is
    // undone here: a name that was already made stays in the sample until it is finalized.
    if ((s.name = DDS_String_alloc(ep::kNameCapacity - 1)) == nullptr) {
        DDSLog_exception(ep::kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "allocate name");
        return DDS_BOOLEAN_FALSE;
    }
    if ((s.type_name = DDS_String_alloc(ep::kNameCapacity - 1)) == nullptr) {
        DDSLog_exception(ep::kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "allocate type_name");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Both flags are ignored: the name buffers are made whatever the caller asks for.
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_initialize_ex(DDS_TopicBuiltinTopicData *self, DDS_Boolean,
                                                              DDS_Boolean) {
    return DDS_TopicBuiltinTopicData_initialize(self);
}

// The allocation parameters are ignored in the same way; the result is that of the plain
// initialize.
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_initialize_w_params(DDS_TopicBuiltinTopicData *self,
                                                                    const DDS_TypeAllocationParams_t *) {
    return DDS_TopicBuiltinTopicData_initialize(self);
}

// Releases what the sample owns but not the sample itself, which may be a sequence element or a
// caller's variable. The key and the policies not named here are plain values with nothing to
// release.
DDS_C_API void DDS_TopicBuiltinTopicData_finalize(DDS_TopicBuiltinTopicData *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_TopicBuiltinTopicData_finalize")) {
        return;
    }
    DDS_String_free(self->name);
    // Cleared so that a second finalize, or a copy into this sample, does not touch the freed
    // buffer.
    self->name = nullptr;
    DDS_String_free(self->type_name);
    self->type_name = nullptr;
    DDS_TopicDataQosPolicy_finalize(&self->topic_data);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
    // The durability's storage strings are the sample's too.
    DDS_DurabilityQosPolicy_finalize(&self->durability);
}

// The flag is ignored: the names and policies are released in every case.
DDS_C_API void DDS_TopicBuiltinTopicData_finalize_ex(DDS_TopicBuiltinTopicData *self, DDS_Boolean) {
    DDS_TopicBuiltinTopicData_finalize(self);
}

DDS_C_API void DDS_TopicBuiltinTopicData_finalize_w_params(DDS_TopicBuiltinTopicData *self,
                                                           const DDS_TypeDeallocationParams_t *) {
    DDS_TopicBuiltinTopicData_finalize(self);
}

// The destination must already be initialized, because its buffers and policies are reused. Fields
// are copied one after another and a failure stops there, so after DDS_BOOLEAN_FALSE the
// destination holds a mixture: with a type_name that is too long, the key and name are already new
// and the rest is still old.
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_copy(DDS_TopicBuiltinTopicData *self,
                                                     const DDS_TopicBuiltinTopicData *src) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", src, "src", kCopy)) {
        return DDS_BOOLEAN_FALSE;
    }
    Data &d = *self;
    const Data &s = *src;
    d.key = s.key;
    if (!copyName(&d.name, s.name)) {
        DDSLog_exception(ep::kSubmodule, kCopy, DDS_LOG_COPY_FAILURE_s, "name");
        return DDS_BOOLEAN_FALSE;
    }
    if (!copyName(&d.type_name, s.type_name)) {
        DDSLog_exception(ep::kSubmodule, kCopy, DDS_LOG_COPY_FAILURE_s, "type_name");
        return DDS_BOOLEAN_FALSE;
    }
    // These policies are plain values, so assignment is a full copy. The three that finalize
    // releases go through their own copy functions below; assigning them would leave two samples
    // owning the same storage.
    d.durability_service = s.durability_service;
    d.deadline = s.deadline;
    d.latency_budget = s.latency_budget;
    d.liveliness = s.liveliness;
    d.reliability = s.reliability;
    d.transport_priority = s.transport_priority;
    d.lifespan = s.lifespan;
    d.destination_order = s.destination_order;
    d.history = s.history;
    d.resource_limits = s.resource_limits;
    d.ownership = s.ownership;
    // The policy copy functions report failure by returning NULL.
    if (DDS_TopicDataQosPolicy_copy(&d.topic_data, &s.topic_data) == nullptr) {
        DDSLog_exception(ep::kSubmodule, kCopy, DDS_LOG_COPY_FAILURE_s, "topic_data");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DataRepresentationQosPolicy_copy(&d.representation, &s.representation) == nullptr) {
        DDSLog_exception(ep::kSubmodule, kCopy, DDS_LOG_COPY_FAILURE_s, "representation");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DurabilityQosPolicy_copy(&d.durability, &s.durability) == nullptr) {
        DDSLog_exception(ep::kSubmodule, kCopy, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "durability");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_print_data(const DDS_TopicBuiltinTopicData *sample,
                                                                 const char *desc, int indent) {
    // When the preamble returns false there is nothing more to print, and the sample is not read.
    if (!OVXCdrType_printPreamble(sample, desc, indent)) {
        return;
    }
    // Members are printed one level below the sample's heading and the fields of a policy one
    // level further: with indent 0, "history" is at level 1 and its "depth" at level 2.
    const int l = indent + 1;
    const Data &s = *sample;
    ep::printKey(s.key, "key", l);
    OVXCdrType_printString(s.name, "name", l);
    OVXCdrType_printString(s.type_name, "type_name", l);
    DDS_DurabilityQosPolicyPlugin_print(&s.durability, l);
    DDS_DurabilityServiceQosPolicyPlugin_print(&s.durability_service, "durability_service", l);
    ep::printDurationPolicy(&s.deadline, s.deadline.period, "deadline", "period", l);
    ep::printDurationPolicy(&s.latency_budget, s.latency_budget.duration, "latency_budget", "duration", l);
    ep::printLiveliness(s, l);
    ep::printReliability(s, l);
    if (OVXCdrType_printPreamble(&s.transport_priority, "transport_priority", l)) {
        OVXCdrType_printLong(&s.transport_priority.value, "value", l + 1);
    }
    ep::printDurationPolicy(&s.lifespan, s.lifespan.duration, "lifespan", "duration", l);
    DDS_DestinationOrderQosPolicyPlugin_print(&s.destination_order, l);
    if (OVXCdrType_printPreamble(&s.history, "history", l)) {
        // The printer takes a pointer to a DDS_Long, so the enum goes through a local of that type
        // and appears as a number.
        const DDS_Long kind = static_cast<DDS_Long>(s.history.kind);
        OVXCdrType_printLong(&kind, "kind", l + 1);
        OVXCdrType_printLong(&s.history.depth, "depth", l + 1);
    }
    if (OVXCdrType_printPreamble(&s.resource_limits, "resource_limits", l)) {
        OVXCdrType_printLong(&s.resource_limits.max_samples, "max_samples", l + 1);
        OVXCdrType_printLong(&s.resource_limits.max_instances, "max_instances", l + 1);
        OVXCdrType_printLong(&s.resource_limits.max_samples_per_instance, "max_samples_per_instance", l + 1);
        OVXCdrType_printLong(&s.resource_limits.initial_samples, "initial_samples", l + 1);
        OVXCdrType_printLong(&s.resource_limits.initial_instances, " initial_instances", l + 1);
    }
    if (OVXCdrType_printPreamble(&s.ownership, "ownership", l)) {
        OVXCdrType_printEnum(&s.ownership.kind, "DDS_OwnershipQosPolicyKind", l + 1);
    }
    ep::printOctets(&s.topic_data, s.topic_data.value, "topic_data", l);
    DDS_DataRepresentationQosPolicyPlugin_print(&s.representation, l);
}

// Prints the sample as a top-level value, without a description and unindented.
DDS_C_API void DDS_TopicBuiltinTopicDataTypeSupport_print_data(const DDS_TopicBuiltinTopicData *sample) {
    DDS_TopicBuiltinTopicDataPluginSupport_print_data(sample, nullptr, 0);
}

// Hands the file's bool wrapper of initialize to the shared factory helper. A sample made here is
// to be given back through destroy_data.
DDS_C_API DDS_TopicBuiltinTopicData *DDS_TopicBuiltinTopicDataPluginSupport_create_data(void) {
    return ep::createData<Data>(initialize, "struct DDS_TopicBuiltinTopicData");
}

DDS_C_API DDS_TopicBuiltinTopicData *DDS_TopicBuiltinTopicDataPluginSupport_create_data_ex(DDS_Boolean) {
    return DDS_TopicBuiltinTopicDataPluginSupport_create_data();
}

DDS_C_API DDS_TopicBuiltinTopicData *DDS_TopicBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *) {
    return DDS_TopicBuiltinTopicDataPluginSupport_create_data();
}

DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_data(DDS_TopicBuiltinTopicData *sample) {
    // Finalize has to come first: once the structure is freed, the pointers to its names and
    // policy storage are gone.
    DDS_TopicBuiltinTopicData_finalize(sample);
    OVXOsapiHeap_freeStructure(sample);
}

DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_TopicBuiltinTopicData *sample, DDS_Boolean) {
    DDS_TopicBuiltinTopicDataPluginSupport_destroy_data(sample);
}

DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_data_w_params(DDS_TopicBuiltinTopicData *sample,
                                                                            const DDS_TypeDeallocationParams_t *) {
    DDS_TopicBuiltinTopicDataPluginSupport_destroy_data(sample);
}

// Only allocates the key; no value is written to it here.
DDS_C_API DDS_BuiltinTopicKey_t *DDS_TopicBuiltinTopicDataPluginSupport_create_key(void) {
    return OVXOsapiHeap_allocateStructure<DDS_BuiltinTopicKey_t>("DDS_BuiltinTopicKey_t");
}

// A key owns no further storage, so it is freed without a finalize step.
DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_key(DDS_BuiltinTopicKey_t *key) {
    OVXOsapiHeap_freeStructure(key);
}

}  // extern "C"

// These macros are the parameters of the sequence template included last, so they must be defined
// before it. The element operations are the sample's own functions, which gives each element its
// own name buffers; the params argument is dropped.
#define T DDS_TopicBuiltinTopicData
#define TSeq DDS_TopicBuiltinTopicDataSeq
#define TSEQ_API DDS_C_API
#define TSEQ_ELEMENT_INITIALIZE(e, params) DDS_TopicBuiltinTopicData_initialize(e)
#define TSEQ_ELEMENT_FINALIZE(e, params) DDS_TopicBuiltinTopicData_finalize(e)
#define TSEQ_ELEMENT_COPY(dst, src) DDS_TopicBuiltinTopicData_copy(dst, src)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
