// The data-tag policy of writers and readers and its helper.
#include <cstring>

#include "dds_c/dds_c_qos.h"
#include "src/infrastructure/property/Property.h"
#include "src/runtime/Arguments.h"

extern "C" {

// Manages the tag list inside a data-tag policy: setup, release, copying, comparison, limit
// checks, saving, and editing by name. The methods keep no state of their own; each checks its
// arguments and then hands the work to the tag sequence in the structure passed in. A structure
// goes through initialize before use and finalize at the end. Failures are logged here and
// reported as nullptr, false, a return code or -1, except where the method returns nothing.
DDS_C_API void DDS_DataTags_initialize(DDS_DataTags *self) {
    if (self == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_DataTags_initialize", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_TagSeq_initialize(&self->tags);
}

DDS_C_API void DDS_DataTags_finalize(DDS_DataTags *self) {
    if (self == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_DataTags_finalize", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Lowering the maximum to 0 is how the tags are given up. A refusal can only be logged, since
    // the method returns nothing.
    if (!DDS_TagSeq_set_maximum(&self->tags, 0)) {
        DDSLog_exception(kPropertySubmodule, "DDS_DataTags_finalize", DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

// Gives back out itself on success, so nullptr is the one sign of failure, whether for a missing
// argument or a failed sequence copy.
DDS_C_API DDS_DataTags *DDS_DataTags_copy(DDS_DataTags *out, const DDS_DataTags *in) {
    if (out == nullptr || in == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_DataTags_copy", DDS_LOG_BAD_PARAMETER_s, out == nullptr ? "out" : "in");
        return nullptr;
    }
    if (DDS_TagSeq_copy(&out->tags, &in->tags) == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_DataTags_copy", OVX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return out;
}

DDS_C_API DDS_Boolean DDS_DataTagQosPolicy_equals(const DDS_DataTagQosPolicy *left, const DDS_DataTagQosPolicy *right) {
    if (left == nullptr || right == nullptr) {
        // Reached when at least one side is nullptr: two nullptrs count as equal, while nullptr
        // against a policy does not.
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_TagSeq_equals(&left->tags, &right->tags);
}

// Checks the cheap count first and then the total text size. Both limits are inclusive: with
// list_max 4, four tags pass and five fail. A tag without a name or value fails whatever the
// limits are.
DDS_C_API DDS_Boolean DDS_DataTagQosPolicy_is_consistent(const DDS_DataTagQosPolicy *policy, DDS_Long kind,
                                                         DDS_Long list_max, DDS_Long string_max) {
    static const char *const METHOD_NAME = "DDS_DataTagQosPolicy_is_consistent";
    // The kind changes nothing but the wording of the log messages; anything other than the reader
    // kind gets the writer text.
    const char *stem = kind == DDS_PROPERTY_ENTITY_KIND_DATA_READER
                           ? "DDS_DomainParticipantQos.resource_limits.reader_"
                           : "DDS_DomainParticipantQos.resource_limits.writer_";
    if (DDS_Argument_isMissingI(policy, kPropertySubmodule, METHOD_NAME, "policy")) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_TagSeq_get_length(&policy->tags);
    if (length > list_max) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss,
                         "number of data tags in the DataTag QoS policy", stem, "data_tag_list_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    // Counted wide: a signed 32-bit sum could wrap past string_max.
    long long sum = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag *tag = DDS_TagSeq_get_reference(&policy->tags, i);
        if (tag == nullptr) {
            DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "reference of TagSeq");
            return DDS_BOOLEAN_FALSE;
        }
        // This test has to come before the sum, because strlen must not be given a null pointer.
        if (tag->name == nullptr || tag->value == nullptr) {
            DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICY_s, "tag");
            return DDS_BOOLEAN_FALSE;
        }
        // Each tag costs its two string lengths plus 2, so name "color" with value "red" adds 5 +
        // 3 + 2 = 10. Empty strings still cost 2.
        sum += static_cast<long long>(std::strlen(tag->name) + std::strlen(tag->value) + 2);
    }
    // Compared once after the loop, so a malformed tag is reported ahead of an excessive total.
    if (sum > string_max) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss,
                         "cumulative string length of the data tags in the DataTag QoS policy", stem,
                         "data_tag_string_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_DataTagQosPolicy_save(const DDS_DataTagQosPolicy *policy, const DDS_DataTagQosPolicy *base,
                                         OVXXMLSaveContext *context) {
    if (DDS_Argument_isMissingI(policy, kPropertySubmodule, "DDS_DataTagQosPolicy_save", "policy") ||
        DDS_Argument_isMissingI(context, kPropertySubmodule, "DDS_DataTagQosPolicy_save", "context")) {
        return;
    }
    // An error already recorded in the context stops further output. Tags equal to those of base
    // are left out, so only a difference is written; without a base the tags go to the writer
    // unconditionally.
    if (context->error != 0 || (base != nullptr && DDS_TagSeq_equals(&policy->tags, &base->tags))) {
        return;
    }
    DDS_NameValueSeq_saveI("data_tags", "tags", &policy->tags, false, context);
}

DDS_C_API DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_add_tag(DDS_DataTagQosPolicy *policy, const char *name,
                                                              const char *value) {
    static const char *const METHOD_NAME = "DDS_DataTagQosPolicyHelper_add_tag";
    if (DDS_Argument_isMissingI(policy, kPropertySubmodule, METHOD_NAME, "policy")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The TRUE flag is what sets adding apart from asserting, which passes FALSE to the same
    // sequence call. The code it returns goes back to the caller unchanged after logging.
    DDS_ReturnCode_t rc =
        DDS_TagSeq_add_or_assert_element(&policy->tags, name, value, DDS_BOOLEAN_TRUE, "DDS_TagSeq_add_element");
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_ADD_FAILURE_s, "element");
    }
    return rc;
}

DDS_C_API DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_assert_tag(DDS_DataTagQosPolicy *policy, const char *name,
                                                                 const char *value) {
    static const char *const METHOD_NAME = "DDS_DataTagQosPolicyHelper_assert_tag";
    if (DDS_Argument_isMissingI(policy, kPropertySubmodule, METHOD_NAME, "policy")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Same call as in add_tag, with FALSE to ask for assert behaviour.
    DDS_ReturnCode_t rc =
        DDS_TagSeq_add_or_assert_element(&policy->tags, name, value, DDS_BOOLEAN_FALSE, "DDS_TagSeq_assert_element");
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_ASSERT_FAILURE_s, "element");
    }
    return rc;
}

DDS_C_API DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_remove_tag(DDS_DataTagQosPolicy *policy, const char *name) {
    if (DDS_Argument_isMissingI(policy, kPropertySubmodule, "DDS_TagSeq_remove_element", "policy")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Nothing is logged at this level when removal fails; the caller has to look at the returned
    // code.
    return DDS_TagSeq_remove_elementI(&policy->tags, name, "DDS_TagSeq_remove_element");
}

DDS_C_API DDS_Tag *DDS_DataTagQosPolicyHelper_lookup_tag(const DDS_DataTagQosPolicy *policy, const char *name) {
    if (DDS_Argument_isMissingI(policy, kPropertySubmodule, "DDS_DataTagQosPolicyHelper_lookup_tag", "policy")) {
        return nullptr;
    }
    // The lookup result is passed through as it is, so nullptr can come from here as well as from
    // a missing policy.
    return DDS_TagSeq_lookup_element(&policy->tags, name);
}

DDS_C_API DDS_Long DDS_DataTagQosPolicyHelper_get_number_of_tags(const DDS_DataTagQosPolicy *policy) {
    if (DDS_Argument_isMissingI(policy, kPropertySubmodule, "DDS_DataTagQosPolicyHelper_get_number_of_tags",
                                "policy")) {
        // No sequence has a length of -1, which keeps a missing policy distinct from an empty one,
        // whose count is 0.
        return -1;
    }
    return DDS_TagSeq_get_length(&policy->tags);
}

}  // extern "C"
