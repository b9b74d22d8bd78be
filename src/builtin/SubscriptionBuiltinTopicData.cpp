// The sample of the "DCPSSubscription" builtin topic: one data reader that
// discovery knows. Its value operations, its text printer, its heap
// factory and its sequence.
#include "src/builtin/EndpointBuiltinTopicData.h"

namespace {

using Data = DDS_SubscriptionBuiltinTopicData;
namespace ep = ddsendpointdata;

// What a subscription copies beyond the shared members.
const ep::CopyStep<Data> kOwnSteps[] = {
    {nullptr,
     [](Data &d, const Data &s) {
         // These members hold plain values and cannot fail to copy, hence no name on the step. A
         // member that owns memory needs a step of its own, like those below.
         d.subscriber_key = s.subscriber_key;
         d.time_based_filter = s.time_based_filter;
         d.expects_inline_qos = s.expects_inline_qos;
         d.max_samples_per_remote_writer = s.max_samples_per_remote_writer;
         return true;
     }},
    {"multicast_locators",
     [](Data &d, const Data &s) {
         // Copies the elements into the destination's own sequence. Plain assignment would leave
         // both samples with one buffer, which finalize would then release twice.
         return DDS_LocatorSeq_copy(&d.multicast_locators, &s.multicast_locators) != nullptr;
     }},
    {"content_filter_property",
     [](Data &d, const Data &s) {
         // The property has its own finalize function, so each sample must own its contents; the
         // deep copy ensures that, and a NULL result fails the step.
         return DDS_ContentFilterProperty_t_copy(&d.content_filter_property, &s.content_filter_property) != nullptr;
     }},
    {"subscription_name",
     [](Data &d, const Data &s) {
         // Stops at the first string that cannot be replaced. A failure on role_name comes after
         // name has changed, so the destination may then hold one new and one old string.
         return DDS_BuiltinString_replaceI(&d.subscription_name.name, s.subscription_name.name) &&
                DDS_BuiltinString_replaceI(&d.subscription_name.role_name, s.subscription_name.role_name);
     }},
    {nullptr,
     [](Data &d, const Data &s) {
         d.type_consistency = s.type_consistency;
         d.related_datawriter_key = s.related_datawriter_key;
         return true;
     }},
};

}  // namespace

extern "C" {

// Prepares raw memory without allocating the entity names, which stay NULL. It frees nothing, so a
// sample in use must be finalized before it comes here again.
DDS_C_API void DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI(DDS_SubscriptionBuiltinTopicData *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr,
                                     "DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI")) {
        return;
    }
    ep::initializeCommon(self);
    // Zero separation means that no samples are dropped for arriving too close together.
    self->time_based_filter.minimum_separation = DDS_DURATION_ZERO;
    // Filled by position: the kind, then six flags of which the first two are on. The flags share
    // one type, so a change in their order in the structure would compile and silently switch on
    // different ones.
    self->type_consistency = {DDS_AUTO_TYPE_COERCION, DDS_BOOLEAN_TRUE,  DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,
                              DDS_BOOLEAN_FALSE,      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    self->subscriber_key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
    // The sequence and the filter property must be in a valid empty state before copy or finalize
    // works on them.
    DDS_LocatorSeq_initialize(&self->multicast_locators);
    DDS_ContentFilterProperty_t_initialize(&self->content_filter_property);
    self->expects_inline_qos = DDS_BOOLEAN_FALSE;
    self->max_samples_per_remote_writer = 1;
    // Set to NULL so that no stray pointer from fresh memory is later taken for a string to
    // replace or free.
    self->subscription_name.name = nullptr;
    self->subscription_name.role_name = nullptr;
    self->related_datawriter_key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
}

// The defaults come first and the strings second, since the defaults would overwrite string
// pointers already stored. A failed allocation is reported as false.
DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize(DDS_SubscriptionBuiltinTopicData *self) {
    static const char *const METHOD_NAME = "DDS_SubscriptionBuiltinTopicData_initialize";
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI(self);
    return ep::allocateNames(self, METHOD_NAME) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Neither flag is read, so asking for a sample without allocated strings has no effect here;
// initialize_no_string_allocI is the function that offers that.
DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize_ex(DDS_SubscriptionBuiltinTopicData *self,
                                                                     DDS_Boolean, DDS_Boolean) {
    return DDS_SubscriptionBuiltinTopicData_initialize(self);
}

// The parameters are ignored and the sample gets its usual defaults and strings.
DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize_w_params(DDS_SubscriptionBuiltinTopicData *self,
                                                                           const DDS_TypeAllocationParams_t *) {
    return DDS_SubscriptionBuiltinTopicData_initialize(self);
}

// Gives back the memory behind the members and leaves the structure itself to its owner, be it the
// stack, a sequence or destroy_data.
DDS_C_API void DDS_SubscriptionBuiltinTopicData_finalize(DDS_SubscriptionBuiltinTopicData *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_SubscriptionBuiltinTopicData_finalize")) {
        return;
    }
    ep::finalizeCommon(self);
    // A maximum of 0 makes the sequence give up its element buffer. The locators and the filter
    // property belong to subscriptions alone, so the shared cleanup does not cover them.
    DDS_LocatorSeq_set_maximum(&self->multicast_locators, 0);
    DDS_ContentFilterProperty_t_finalize(&self->content_filter_property);
}

DDS_C_API void DDS_SubscriptionBuiltinTopicData_finalize_ex(DDS_SubscriptionBuiltinTopicData *self, DDS_Boolean) {
    DDS_SubscriptionBuiltinTopicData_finalize(self);
}

// The deallocation parameters are ignored; the whole sample is finalized.
DDS_C_API void DDS_SubscriptionBuiltinTopicData_finalize_w_params(DDS_SubscriptionBuiltinTopicData *self,
                                                                  const DDS_TypeDeallocationParams_t *) {
    DDS_SubscriptionBuiltinTopicData_finalize(self);
}

// Runs the shared copy with this file's own steps. self must already be initialized, as the steps
// replace what it holds, and after a false result it may be partly updated but still has to be
// finalized.
DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_copy(DDS_SubscriptionBuiltinTopicData *self,
                                                            const DDS_SubscriptionBuiltinTopicData *src) {
    return ep::copy(self, src, kOwnSteps, "DDS_SubscriptionBuiltinTopicData_copy") ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_print_data(const DDS_SubscriptionBuiltinTopicData *sample,
                                                                        const char *desc, int indent) {
    // The preamble prints the heading and says whether a body should follow. The separate NULL
    // test guards the dereference below whatever the preamble answers.
    if (!OVXCdrType_printPreamble(sample, desc, indent) || sample == nullptr) {
        return;
    }
    // The body is indented one step beyond the caller's indent: 0 puts the members at level 1 and
    // their nested values at level 2.
    const int level = indent + 1;
    const Data &s = *sample;
    ep::printKey(s.key, "key", level);
    ep::printKey(s.participant_key, "participant_key", level);
    ep::printKey(s.subscriber_key, "subscriber_key", level);
    OVXCdrType_printString(s.topic_name, "topic_name", level);
    OVXCdrType_printString(s.type_name, "type_name", level);
    DDS_DurabilityQosPolicyPlugin_print(&s.durability, level);
    // The policy's address and its duration are passed separately: the first goes with the heading
    // "deadline", the second with the value "period" below it. The calls for latency_budget and
    // time_based_filter follow the same pattern.
    ep::printDurationPolicy(&s.deadline, s.deadline.period, "deadline", "period", level);
    ep::printDurationPolicy(&s.latency_budget, s.latency_budget.duration, "latency_budget", "duration", level);
    ep::printLiveliness(s, level);
    ep::printReliability(s, level);
    if (OVXCdrType_printPreamble(&s.ownership, "ownership", level)) {
        OVXCdrType_printEnum(&s.ownership.kind, "DDS_OwnershipQosPolicyKind", level + 1);
    }
    DDS_DestinationOrderQosPolicyPlugin_print(&s.destination_order, level);
    ep::printOctets(&s.user_data, s.user_data.value, "user_data", level);
    DDS_DataRepresentationQosPolicyPlugin_print(&s.representation, level);
    ep::printDurationPolicy(&s.time_based_filter, s.time_based_filter.minimum_separation, "time_based_filter",
                            "minimum_separation", level);
    DDS_PresentationQosPolicyPlugin_print(&s.presentation, level);
    ep::printGroupPolicies(s, level);
    ep::printTypeAndProperties(s, level);
    // The sequence printer gets the function that prints one locator, so this file needs no loop
    // of its own.
    DDS_BuiltinPrint_sequenceT(s.multicast_locators, DDS_Locator_tPlugin_print, "multicast_locators", level);
    DDS_ContentFilterProperty_tPlugin_print(&s.content_filter_property, level);
    ep::printVersions(s, level);
    OVXCdrType_printBoolean(&s.disable_positive_acks, "disable_positive_acks", level);
    DDS_EntityNameQosPolicyPlugin_print(&s.subscription_name, "subscription_name", level);
    ep::printKey(s.related_datawriter_key, "related_datawriter_key", level);
}

// Passes no description and indent 0, for output that stands by itself.
DDS_C_API void DDS_SubscriptionBuiltinTopicDataTypeSupport_print_data(const DDS_SubscriptionBuiltinTopicData *sample) {
    DDS_SubscriptionBuiltinTopicDataPluginSupport_print_data(sample, nullptr, 0);
}

DDS_C_API DDS_SubscriptionBuiltinTopicData *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data(void) {
    // The shared factory allocates the structure and uses this lambda to initialize it; the lambda
    // adapts the DDS_Boolean result to bool. The caller owns the sample and hands it back through
    // destroy_data.
    return ep::createData<Data>(
        [](Data *d) { return DDS_SubscriptionBuiltinTopicData_initialize(d) != DDS_BOOLEAN_FALSE; },
        "struct DDS_SubscriptionBuiltinTopicData");
}

DDS_C_API DDS_SubscriptionBuiltinTopicData *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data_ex(DDS_Boolean) {
    return DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data();
}

// The parameters do not reach the factory, so the sample is the same as one from create_data.
DDS_C_API DDS_SubscriptionBuiltinTopicData *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *) {
    return DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data();
}

// Finalize must come first, because the pointers it releases are stored in the structure that the
// second call frees. Do not pass a stack sample or a sequence element; those take finalize alone.
DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data(DDS_SubscriptionBuiltinTopicData *sample) {
    DDS_SubscriptionBuiltinTopicData_finalize(sample);
    OVXOsapiHeap_freeStructure(sample);
}

DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_SubscriptionBuiltinTopicData *sample,
                                                                             DDS_Boolean) {
    DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data(sample);
}

// Ignores the parameters and releases everything, matching create_data_w_params, which allocates
// everything.
DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_SubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *) {
    DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data(sample);
}

// Allocates a key by itself, apart from any sample. The caller returns it with destroy_key.
DDS_C_API DDS_BuiltinTopicKey_t *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_key(void) {
    return OVXOsapiHeap_allocateStructure<DDS_BuiltinTopicKey_t>("DDS_BuiltinTopicKey_t");
}

DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_key(DDS_BuiltinTopicKey_t *key) {
    OVXOsapiHeap_freeStructure(key);
}

}  // extern "C"

// Parameters for the sequence template that follows; they must stand before the include, which
// reads them to generate DDS_SubscriptionBuiltinTopicDataSeq.
#define T DDS_SubscriptionBuiltinTopicData
#define TSeq DDS_SubscriptionBuiltinTopicDataSeq
#define TSEQ_API DDS_C_API
// An element starts with full defaults and strings, so it is ready as a copy destination; params
// is not used.
#define TSEQ_ELEMENT_INITIALIZE(e, params) DDS_SubscriptionBuiltinTopicData_initialize(e)
// Releases an element's contents but not its slot, which is part of the sequence's buffer.
// destroy_data would be wrong here, as it also frees the structure.
#define TSEQ_ELEMENT_FINALIZE(e, params) DDS_SubscriptionBuiltinTopicData_finalize(e)
#define TSEQ_ELEMENT_COPY(dst, src) DDS_SubscriptionBuiltinTopicData_copy(dst, src)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
