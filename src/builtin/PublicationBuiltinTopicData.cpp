// The sample of the "DCPSPublication" builtin topic: one data writer that
// discovery knows. Its value operations, its text printer, its heap
// factory and its sequence.
#include "src/builtin/EndpointBuiltinTopicData.h"

namespace {

using Data = DDS_PublicationBuiltinTopicData;
namespace ep = ddsendpointdata;

// What a publication copies beyond the shared members.
const ep::CopyStep<Data> kOwnSteps[] = {
    {nullptr,
     [](Data &d, const Data &s) {
         // A step has a name here if it can fail; this one is plain assignment and returns true,
         // so it has none. Members belong in this step as long as they own no memory, because
         // assignment would leave two samples holding the same pointer.
         d.publisher_key = s.publisher_key;
         d.opaque_writer_value = s.opaque_writer_value;
         d.durability_service = s.durability_service;
         d.lifespan = s.lifespan;
         d.ownership_strength = s.ownership_strength;
         d.opaque_endpoint_value = s.opaque_endpoint_value;
         return true;
     }},
    {"locator_filter",
     [](Data &d, const Data &s) {
         // The filter holds a name and a sequence that finalize releases for each sample, so it
         // goes through the policy's own copy instead of an assignment. A NULL result turns into
         // false and fails the step.
         return DDS_LocatorFilterQosPolicy_copy(&d.locator_filter, &s.locator_filter) != nullptr;
     }},
    {"publication_name",
     [](Data &d, const Data &s) {
         // The two strings are replaced one after the other. If the first fails, role_name is not
         // touched; if the second fails, name already has its new value, so a failed copy can
         // leave the destination partly updated.
         return DDS_BuiltinString_replaceI(&d.publication_name.name, s.publication_name.name) &&
                DDS_BuiltinString_replaceI(&d.publication_name.role_name, s.publication_name.role_name);
     }},
    {nullptr, [](Data &d, const Data &s) { return (d.related_datareader_key = s.related_datareader_key, true); }},
};

}  // namespace

extern "C" {

// Sets defaults over whatever the memory held and releases nothing. Use it on fresh or finalized
// memory; on a live sample it would lose the strings and sequences that the sample owns.
DDS_C_API void DDS_PublicationBuiltinTopicData_initialize_no_string_allocI(DDS_PublicationBuiltinTopicData *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr,
                                     "DDS_PublicationBuiltinTopicData_initialize_no_string_allocI")) {
        return;
    }
    ep::initializeCommon(self);
    self->opaque_writer_value = 0;
    // By position: no cleanup delay, keep-last history of depth 1, then three resource limits
    // where -1 means unlimited.
    self->durability_service = {DDS_DURATION_ZERO, DDS_KEEP_LAST_HISTORY_QOS, 1, -1, -1, -1};
    // An infinite lifespan means that samples do not expire unless the writer says otherwise.
    self->lifespan.duration = DDS_DURATION_INFINITE;
    self->ownership_strength.value = 0;
    self->publisher_key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
    DDS_LocatorFilterQosPolicy_initialize(&self->locator_filter);
    self->opaque_endpoint_value = 1;
    // Fresh memory may hold stray pointers. NULL gives code that later replaces or frees these
    // strings a defined value to start from.
    self->publication_name.name = nullptr;
    self->publication_name.role_name = nullptr;
    self->related_datareader_key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
}

// Works in two stages: the defaults first, which cannot report failure, then the strings, whose
// allocation decides the result. The order matters, since the first stage would overwrite pointers
// that the second had stored.
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_initialize(DDS_PublicationBuiltinTopicData *self) {
    static const char *const METHOD_NAME = "DDS_PublicationBuiltinTopicData_initialize";
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_PublicationBuiltinTopicData_initialize_no_string_allocI(self);
    return ep::allocateNames(self, METHOD_NAME) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Both flags are unnamed and ignored: the sample gets the same full initialization, strings
// included, whatever the caller passes.
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_initialize_ex(DDS_PublicationBuiltinTopicData *self, DDS_Boolean,
                                                                    DDS_Boolean) {
    return DDS_PublicationBuiltinTopicData_initialize(self);
}

// The allocation parameters have no effect; a caller cannot use them to leave out strings or other
// members.
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_initialize_w_params(DDS_PublicationBuiltinTopicData *self,
                                                                          const DDS_TypeAllocationParams_t *) {
    return DDS_PublicationBuiltinTopicData_initialize(self);
}

// Releases what the sample owns but not the sample itself, so it also suits samples that live on
// the stack or inside a sequence. Heap samples from create_data go through destroy_data, which
// calls this first.
DDS_C_API void DDS_PublicationBuiltinTopicData_finalize(DDS_PublicationBuiltinTopicData *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_PublicationBuiltinTopicData_finalize")) {
        return;
    }
    self->opaque_writer_value = 0;
    ep::finalizeCommon(self);
    // The locator filter exists in publications and not in subscriptions, so it is released here
    // beside the shared cleanup. A new member that owns memory needs the same treatment, plus a
    // default and a copy step.
    DDS_LocatorFilterQosPolicy_finalize(&self->locator_filter);
}

DDS_C_API void DDS_PublicationBuiltinTopicData_finalize_ex(DDS_PublicationBuiltinTopicData *self, DDS_Boolean) {
    DDS_PublicationBuiltinTopicData_finalize(self);
}

DDS_C_API void DDS_PublicationBuiltinTopicData_finalize_w_params(DDS_PublicationBuiltinTopicData *self,
                                                                 const DDS_TypeDeallocationParams_t *) {
    DDS_PublicationBuiltinTopicData_finalize(self);
}

// self must be initialized beforehand, because the copy steps replace strings and sequences that
// it already holds. On false, treat its contents as a possible mix of old and new values, still to
// be finalized.
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_copy(DDS_PublicationBuiltinTopicData *self,
                                                           const DDS_PublicationBuiltinTopicData *src) {
    return ep::copy(self, src, kOwnSteps, "DDS_PublicationBuiltinTopicData_copy") ? DDS_BOOLEAN_TRUE
                                                                                  : DDS_BOOLEAN_FALSE;
}

DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_print_data(const DDS_PublicationBuiltinTopicData *sample,
                                                                       const char *desc, int indent) {
    // The heading and the body are independent. A NULL desc drops the heading and still prints the
    // members, while a NULL sample ends the output after the heading.
    if (desc != nullptr) {
        OVXCdrType_printLine(indent, "%s:", desc);
    }
    if (sample == nullptr) {
        return;
    }
    // Members sit one step deeper than the heading, even when no heading was printed: with indent
    // 0 they start at level 1.
    const int level = indent + 1;
    const Data &s = *sample;
    ep::printKey(s.key, "key", level);
    ep::printKey(s.participant_key, "participant_key", level);
    ep::printKey(s.publisher_key, "publisher_key", level);
    OVXCdrType_printString(s.topic_name, "topic_name", level);
    OVXCdrType_printString(s.type_name, "type_name", level);
    DDS_DurabilityQosPolicyPlugin_print(&s.durability, level);
    DDS_DurabilityServiceQosPolicyPlugin_print(&s.durability_service, "durability_service", level);
    ep::printDurationPolicy(&s.deadline, s.deadline.period, "deadline", "period", level);
    ep::printDurationPolicy(&s.latency_budget, s.latency_budget.duration, "latency_budget", "duration", level);
    ep::printLiveliness(s, level);
    ep::printReliability(s, level);
    ep::printDurationPolicy(&s.lifespan, s.lifespan.duration, "lifespan", "duration", level);
    ep::printOctets(&s.user_data, s.user_data.value, "user_data", level);
    DDS_DataRepresentationQosPolicyPlugin_print(&s.representation, level);
    // The preamble prints the member's heading and its result decides whether the value below it
    // is printed, one level deeper.
    if (OVXCdrType_printPreamble(&s.ownership, "ownership", level)) {
        OVXCdrType_printEnum(&s.ownership.kind, "DDS_OwnershipQosPolicyKind", level + 1);
    }
    if (OVXCdrType_printPreamble(&s.ownership_strength, "ownership_strength", level)) {
        OVXCdrType_printLong(&s.ownership_strength.value, "value", level + 1);
    }
    DDS_DestinationOrderQosPolicyPlugin_print(&s.destination_order, level);
    DDS_PresentationQosPolicyPlugin_print(&s.presentation, level);
    ep::printGroupPolicies(s, level);
    ep::printTypeAndProperties(s, level);
    ep::printVersions(s, level);
    // Nesting grows by one per layer. With indent 0, the heading is at level 1, filter_name and
    // the sequence heading at 2, the counts and element headings at 3, and the fields of an
    // element at 4.
    if (OVXCdrType_printPreamble(&s.locator_filter, "locator_filter", level)) {
        OVXCdrType_printString(s.locator_filter.filter_name, "filter_name", level + 1);
        const DDS_LocatorFilterSeq &filters = s.locator_filter.locator_filters;
        // The counts are held in locals because the print function takes the address of a value,
        // and the sequence functions return theirs by value.
        const DDS_Long maximum = DDS_LocatorFilterSeq_get_maximum(&filters);
        const DDS_Long length = DDS_LocatorFilterSeq_get_length(&filters);
        if (OVXCdrType_printPreamble(&filters, "locator_filters", level + 1)) {
            OVXCdrType_printLong(&maximum, "maximum", level + 2);
            OVXCdrType_printLong(&length, "length", level + 2);
            // Runs to length, not maximum: slots between the two are reserved room and hold no
            // filter that belongs to the sample.
            for (DDS_Long i = 0; i < length; ++i) {
                const DDS_LocatorFilter_t *f = DDS_LocatorFilterSeq_get_reference(&filters, i);
                OVXCdrType_printLine(level + 2, "locator filter[%d]:", static_cast<int>(i));
                // A filter without an expression prints the word NULL in its place, so the print
                // function is not handed a NULL string here.
                OVXCdrType_printString(f->filter_expression != nullptr ? f->filter_expression : "NULL",
                                       "filter_expression", level + 3);
                DDS_BuiltinPrint_sequenceT(f->locators, DDS_Locator_tPlugin_print, "locators", level + 3);
            }
        }
    }
    OVXCdrType_printBoolean(&s.disable_positive_acks, "disable_positive_acks", level);
    DDS_EntityNameQosPolicyPlugin_print(&s.publication_name, "publication_name", level);
    ep::printKey(s.related_datareader_key, "related_datareader_key", level);
}

// Prints without a heading; because indent is 0, the members start at level 1.
DDS_C_API void DDS_PublicationBuiltinTopicDataTypeSupport_print_data(const DDS_PublicationBuiltinTopicData *sample) {
    DDS_PublicationBuiltinTopicDataPluginSupport_print_data(sample, nullptr, 0);
}

DDS_C_API DDS_PublicationBuiltinTopicData *DDS_PublicationBuiltinTopicDataPluginSupport_create_data(void) {
    // The lambda captures nothing and turns DDS_Boolean into the bool that the shared factory
    // expects. The factory thus runs the full initialization, strings included, and the result is
    // to be released with destroy_data.
    return ep::createData<Data>(
        [](Data *d) { return DDS_PublicationBuiltinTopicData_initialize(d) != DDS_BOOLEAN_FALSE; },
        "struct DDS_PublicationBuiltinTopicData");
}

DDS_C_API DDS_PublicationBuiltinTopicData *DDS_PublicationBuiltinTopicDataPluginSupport_create_data_ex(DDS_Boolean) {
    return DDS_PublicationBuiltinTopicDataPluginSupport_create_data();
}

DDS_C_API DDS_PublicationBuiltinTopicData *DDS_PublicationBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *) {
    return DDS_PublicationBuiltinTopicDataPluginSupport_create_data();
}

// The order matters: finalize reads the pointers stored in the sample, so the structure can be
// freed only afterwards. The sample must come from the heap, as create_data provides it.
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data(DDS_PublicationBuiltinTopicData *sample) {
    DDS_PublicationBuiltinTopicData_finalize(sample);
    OVXOsapiHeap_freeStructure(sample);
}

// The flag is ignored, so the sample's contents are released whatever its value.
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_PublicationBuiltinTopicData *sample,
                                                                            DDS_Boolean) {
    DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data(sample);
}

DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_PublicationBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *) {
    DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data(sample);
}

DDS_C_API DDS_BuiltinTopicKey_t *DDS_PublicationBuiltinTopicDataPluginSupport_create_key(void) {
    return OVXOsapiHeap_allocateStructure<DDS_BuiltinTopicKey_t>("DDS_BuiltinTopicKey_t");
}

// A key owns no further memory, so it is freed without a finalize step. It pairs with create_key,
// not with destroy_data.
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_key(DDS_BuiltinTopicKey_t *key) {
    OVXOsapiHeap_freeStructure(key);
}

}  // extern "C"

// These macros are the inputs of the sequence template included below and must be defined before
// it. They make the template produce DDS_PublicationBuiltinTopicDataSeq with the value operations
// above as its element hooks.
#define T DDS_PublicationBuiltinTopicData
#define TSeq DDS_PublicationBuiltinTopicDataSeq
#define TSEQ_API DDS_C_API
// The template's params argument is dropped, so elements get the same defaults and strings as a
// single sample.
#define TSEQ_ELEMENT_INITIALIZE(e, params) DDS_PublicationBuiltinTopicData_initialize(e)
#define TSEQ_ELEMENT_FINALIZE(e, params) DDS_PublicationBuiltinTopicData_finalize(e)
// Elements are copied with the deep copy, so two sequences do not share strings; its false result
// tells the template that an element failed.
#define TSEQ_ELEMENT_COPY(dst, src) DDS_PublicationBuiltinTopicData_copy(dst, src)
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
