// The property policy: value operations, the core helpers that add, assert,
// remove and look up properties, the consistency check and the XML writer
// shared with the data-tag policy.
#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Utility.h"
#include "src/infrastructure/property/Property.h"

extern "C" {
// The name's last letters follow the format's arguments: string, integer, string, integer. Callers
// have to pass the two descriptions and the two numbers in that order, as reportLimit does.
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_sdsd = {0x0f0381,
                                                                  "inconsistent QoS policies: %s (%d) and %s (%d)\n"};
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_sdsds = {
    0x0f0382, "inconsistent QoS policies: %s (%d) and %s (%d). %s\n"};
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_ONE_PREFIX_POSTFIX_sss = {
    0x0f0383, "inconsistent QoS policies: %s and %s%s\n"};
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_PROPERTY_sss = {0x0f0384, "inconsistent %s's %s property: %s\n"};
}

namespace {

// Each entry is a full ending with its leading dot. Longer forms need their own entry because the
// match is on the end of the name: ".private_key" does not match "x.private_key_file".
const char *const kSecretSuffixes[] = {
    ".cryptography.key", ".key_material_key",     ".password",
    ".private_key",      ".private_key_file",     ".private_key_password",
    ".rsa_private_key",  ".rsa_private_key_file", ".rtps_psk_secret_passphrase",
};

// Makes a string fit for a %s argument, since printing a null pointer through %s is undefined.
const char *orNull(const char *s) { return s != nullptr ? s : "NULL"; }

// Logs under the name of the lookup function, its only caller here, so the message points to the
// public call.
void logPolicyMissing() {
    DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicyHelper_lookup_property",
                     OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Provided policy does not exist.\n");
}

}  // namespace

// The writer below calls this to decide whether a value may appear in the XML. Matching is
// case-sensitive and needs the dot: "a.password" is secret, while "password" and "a.Password" are
// not. A null name counts as not secret.
bool DDS_Property_is_secretI(const char *name) {
    if (name == nullptr) {
        return false;
    }
    const std::string_view n(name);
    for (const char *suffix : kSecretSuffixes) {
        // An ending is enough, so any prefix in front of it, however long, still matches.
        if (n.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

// Writes one sequence as nested blocks: the outer element, then the list, then one "element" block
// per entry. Every block opened here is closed in reverse order, so a new early exit would leave
// the XML unbalanced. With redact set, a secret entry keeps its name and only its value is
// replaced.
template <typename Seq>
void DDS_NameValueSeq_saveI(const char *element, const char *list, const Seq *seq, bool redact,
                            OVXXMLSaveContext *context) {
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s", element);
    // Without the marker the sequence was never initialized and its length means nothing, so it is
    // written as empty.
    const DDS_Long length = seq->init_marker == DDS_SEQUENCE_MAGIC_NUMBER ? seq->length : 0;
    // An empty sequence yields the outer element alone, with no list block inside it.
    if (length > 0) {
        DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s", list);
        for (DDS_Long i = 0; i < length; ++i) {
            // A discontiguous buffer holds pointers to elements and a contiguous one holds the
            // elements themselves, hence the address-of in the second case only.
            const auto *e =
                seq->discontiguous_buffer != nullptr ? seq->discontiguous_buffer[i] : &seq->contiguous_buffer[i];
            // The skip comes before the opening tag, so an incomplete entry leaves no half-written
            // block behind.
            if (e->name == nullptr || e->value == nullptr) {
                continue;
            }
            DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "element");
            DDS_XMLHelper_save_string("name", e->name, nullptr, DDS_BOOLEAN_FALSE, context);
            DDS_XMLHelper_save_string("value", redact && DDS_Property_is_secretI(e->name) ? "[redacted]" : e->value,
                                      nullptr, DDS_BOOLEAN_FALSE, context);
            // The XML reader takes propagate back; false is its default.
            if constexpr (std::is_same_v<Seq, DDS_PropertySeq>) {
                // The test is made at compile time because only the property instantiation needs
                // the flag; for the tag sequence this access is discarded and never compiled.
                if (e->propagate) {
                    DDS_XMLHelper_save_bool("propagate", e->propagate, nullptr, DDS_BOOLEAN_FALSE, context);
                }
            }
            DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_CLOSE_BLOCK, context, "element");
        }
        DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_CLOSE_BLOCK, context, "%s", list);
    }
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_CLOSE_BLOCK, context, "%s", element);
}

// The template body lives in this file, so other files can link only to the instantiations listed
// here. A further sequence type needs its own line, and its entries need name and value members.
template void DDS_NameValueSeq_saveI<DDS_PropertySeq>(const char *, const char *, const DDS_PropertySeq *, bool,
                                                      OVXXMLSaveContext *);
template void DDS_NameValueSeq_saveI<DDS_TagSeq>(const char *, const char *, const DDS_TagSeq *, bool,
                                                 OVXXMLSaveContext *);

extern "C" {

// Sets up the sequence without looking at its previous contents, so it suits raw memory. Calling
// it on a policy that already holds properties would lose track of them; finalize those first.
DDS_C_API void DDS_PropertyQosPolicy_initialize(DDS_PropertyQosPolicy *policy) {
    if (policy == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_PropertyQosPolicy_initialize", OVX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_PropertySeq_initialize(&policy->value);
}

// A loaned or never initialized sequence is not the policy's to free.
DDS_C_API void DDS_PropertyQosPolicy_finalize(DDS_PropertyQosPolicy *policy) {
    if (policy == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_PropertyQosPolicy_finalize", OVX_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    // The marker is tested before the owned flag, because in memory that was never initialized the
    // flag could hold anything.
    if (policy->value.init_marker == DDS_SEQUENCE_MAGIC_NUMBER && policy->value.owned) {
        DDS_PropertySeq_set_maximum(&policy->value, 0);
    } else {
        // Resets the sequence to its initial state without going through the buffer, which stays
        // with whoever lent it.
        DDS_PropertySeq_initialize(&policy->value);
    }
}

// Returns dst on success and null on failure, so the result can be tested or chained. Neither
// argument may be null.
DDS_C_API DDS_PropertyQosPolicy *DDS_PropertyQosPolicy_copy(DDS_PropertyQosPolicy *dst,
                                                            const DDS_PropertyQosPolicy *src) {
    if (dst == nullptr || src == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_PropertyQosPolicy_copy", OVX_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    if (DDS_PropertySeq_copy(&dst->value, &src->value) == nullptr) {
        DDSLog_warn(kPropertySubmodule, "DDS_PropertyQosPolicy_copy", OVX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return dst;
}

DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_equals(const DDS_PropertyQosPolicy *left,
                                                   const DDS_PropertyQosPolicy *right, DDS_Boolean only_propagated) {
    // Two null policies are equal, and a null policy differs from any other, even an empty one.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_PropertySeq_equalsWithParams(&left->value, &right->value, only_propagated);
}

// Checks in three steps: the number of entries, then that each has a name and a value, then the
// total string length. The first violation is logged and ends the check. Both limits are
// inclusive: with list_max 3, three properties pass and four fail.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_is_consistentI(const DDS_PropertyQosPolicy *policy, DDS_Long kind,
                                                           DDS_Long list_max, DDS_Long string_max) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_is_consistentI";
    static const char *const kHint =
        "By default, the property QoS policy in a participant QoS is populated with some system properties. "
        "Delete these properties or increase the resource limit ";
    // Any kind other than participant or data reader takes the writer stem, so a new entity kind
    // would be reported as a writer unless it gets a branch here.
    const char *stem =
        kind == DDS_PROPERTY_ENTITY_KIND_PARTICIPANT   ? "DDS_DomainParticipantQos.resource_limits.participant_"
        : kind == DDS_PROPERTY_ENTITY_KIND_DATA_READER ? "DDS_DomainParticipantQos.resource_limits.reader_"
                                                       : "DDS_DomainParticipantQos.resource_limits.writer_";
    // Reports "what (count) and <stem><limit> (max)", with the hint for a participant.
    auto reportLimit = [&](const char *what, DDS_Long count, const char *limit, DDS_Long max) {
        // Stem and limit join into the full name, for example
        // "DDS_DomainParticipantQos.resource_limits.reader_" and "property_list_max_length".
        OVXOsapiFixedText<256> name;
        name.append(stem);
        name.append(limit);
        // Only the participant gets the hint, since it speaks of the system properties found in a
        // participant's QoS. The limit name is appended so that the advice says what to increase.
        if (kind == DDS_PROPERTY_ENTITY_KIND_PARTICIPANT) {
            OVXOsapiFixedText<512> hint;
            hint.append(kHint);
            hint.append(name.c_str());
            DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_sdsds, what, count,
                             name.c_str(), max, hint.c_str());
        } else {
            DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_POLICIES_sdsd, what, count,
                             name.c_str(), max);
        }
    };
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_BOOLEAN_FALSE;
    }
    // The length is checked before the loop, so an oversized list is rejected without reading its
    // strings.
    const DDS_Long length = DDS_PropertySeq_get_length(&policy->value);
    if (length > list_max) {
        reportLimit("number of properties in the property QoS policy", length, "property_list_max_length", list_max);
        return DDS_BOOLEAN_FALSE;
    }
    // The sum is wider than DDS_Long so that it can pass the 32-bit maximum and be compared with
    // it instead of wrapping.
    unsigned long long sum = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *e = DDS_PropertySeq_get_reference(&policy->value, i);
        // This has to come before the strlen calls below, which must not be given null.
        if (e->name == nullptr || e->value == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME,
                                      OVX_LOG_INCONSISTENT_QOS_TEMPLATE,
                                      "Invalid property provided with (name=%s, value=%s) at index %d of the "
                                      "PropertyQosPolicy sequence with length %d.",
                                      orNull(e->name), orNull(e->value), i, length);
            return DDS_BOOLEAN_FALSE;
        }
        // Each string counts with its terminator: name "a" and value "bc" add 2 and 3, so 5.
        // Testing after each part stops the sum at the first excess.
        for (std::size_t part : {std::strlen(e->name) + 1, 1 + std::strlen(e->value)}) {
            sum += part;
            if (sum > 2147483647ull) {
                DDSLog_messageParamString(
                    OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE,
                    "cumulative string length of the properties (%zu) exceeds max. representable INT32",
                    static_cast<std::size_t>(sum));
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    // The cast keeps the value because the loop has already rejected sums above 2147483647. A sum
    // equal to string_max passes.
    if (static_cast<DDS_Long>(sum) > string_max) {
        reportLimit("cumulative string length of the properties in the property QoS policy", static_cast<DDS_Long>(sum),
                    "property_string_max_length", string_max);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Writes the policy only where it differs from base, which keeps inherited settings out of the
// XML. A null base means there is nothing to compare with, so the policy is written even when
// empty.
DDS_C_API void DDS_PropertyQosPolicy_save(const DDS_PropertyQosPolicy *policy, const DDS_PropertyQosPolicy *base,
                                          OVXXMLSaveContext *context) {
    if (policy == nullptr || context == nullptr) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicy_save", DDS_LOG_BAD_PARAMETER_s,
                         policy == nullptr ? "policy" : "context");
        return;
    }
    // Passing false compares all properties, not just the propagated ones, so a change in a local
    // property is still saved.
    if (base != nullptr && DDS_PropertySeq_equalsWithParams(&policy->value, &base->value, DDS_BOOLEAN_FALSE)) {
        return;
    }
    // An error recorded by an earlier save step stops this one from adding output.
    if (context->error != 0) {
        return;
    }
    // Redaction is on, so a secret value does not survive a save and reload: the reader would get
    // the text "[redacted]" in its place.
    DDS_NameValueSeq_saveI("property", "value", &policy->value, true, context);
}

// Returns -1 for a null policy, which callers must tell apart from 0 for an empty one.
DDS_C_API DDS_Long DDS_PropertyQosPolicyHelper_get_number_of_properties(const DDS_PropertyQosPolicy *policy) {
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicyHelper_get_number_of_properties",
                         DDS_LOG_BAD_PARAMETER_s, "policy");
        return -1;
    }
    return DDS_PropertySeq_get_length(&policy->value);
}

// Shares its work with assert_property below; the two differ in the is_add flag handed to the
// sequence function. On failure the return code is passed on unchanged.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                                    const char *value, DDS_Boolean propagate) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicyHelper_add_property";
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Property_t *element = nullptr;
    DDS_ReturnCode_t rc = DDS_PropertySeq_add_or_assert_element(&policy->value, &element, name, value, DDS_BOOLEAN_TRUE,
                                                                "DDS_PropertySeq_add_element");
    if (rc != DDS_RETCODE_OK) {
        // The name comes straight from the caller and may be null, so it goes through orNull
        // before being logged.
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss, "Add property: ", orNull(name));
        return rc;
    }
    // The sequence call takes no propagate argument, so the flag is set through the element it
    // hands back. That pointer is used only after a success code.
    element->propagate = propagate;
    return DDS_RETCODE_OK;
}

// Same path as add_property, but with is_add false.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                                       const char *value, DDS_Boolean propagate) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicyHelper_assert_property";
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Property_t *element = nullptr;
    DDS_ReturnCode_t rc = DDS_PropertySeq_add_or_assert_element(&policy->value, &element, name, value,
                                                                DDS_BOOLEAN_FALSE, "DDS_PropertySeq_assert_element");
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_ADD_FAILURE_s, "element");
        return rc;
    }
    // The flag is written on every success, so callers have to pass the value they want and cannot
    // leave the current one as it is.
    element->propagate = propagate;
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_remove_property(DDS_PropertyQosPolicy *policy,
                                                                       const char *name) {
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertySeq_remove_element", DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_PropertySeq_remove_elementI(&policy->value, name, "DDS_PropertySeq_remove_element");
}

// The result is not const although the policy is, so a caller can change the property through it.
DDS_C_API DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property(const DDS_PropertyQosPolicy *policy,
                                                                      const char *name) {
    if (policy == nullptr) {
        logPolicyMissing();
        return nullptr;
    }
    return DDS_PropertySeq_lookup_element(&policy->value, name);
}

// Scans from the front and returns the zero-based index of the first exact, case-sensitive match,
// or -1. With names "a", "b", "b", looking up "b" gives 1. The element argument is optional and
// receives the matching entry.
DDS_C_API DDS_Long DDS_PropertyQosPolicyHelper_lookup_property_index(const DDS_PropertyQosPolicy *policy,
                                                                     const char *name, DDS_Property_t **element) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicyHelper_lookup_property_index";
    if (policy == nullptr || name == nullptr) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         policy == nullptr ? "Provided policy does not exist." : "Provided name does not exist.");
        return -1;
    }
    // Cleared before the search so that a miss leaves null and not an old pointer. The
    // bad-parameter return above happens earlier and leaves the caller's pointer untouched.
    if (element != nullptr) {
        *element = nullptr;
    }
    const DDS_Long length = DDS_PropertySeq_get_length(&policy->value);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_Property_t *e = DDS_PropertySeq_get_reference(&policy->value, i);
        if (e->name == nullptr) {
            return -1;
        }
        if (std::strcmp(e->name, name) == 0) {
            if (element != nullptr) {
                *element = e;
            }
            return i;
        }
    }
    return -1;
}

}  // extern "C"
