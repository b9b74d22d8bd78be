// Typed and prefixed access to properties: numbers, flags, durations and
// pointers written as text, names composed from a prefix, and the
// properties gathered under a prefix.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log/CommonTemplates.h"
#include "core/log/OsapiTemplates.h"
#include "core/osapi/Utility.h"
#include "core/pres/Property.h"
#include "core/reda/StringConvert.h"
#include "src/infrastructure/property/Property.h"

namespace {

// Shared by lookupText and the boolean lookup with a default. The message carries the name of the
// plain lookup function, so the log does not show which typed helper was called.
void logPolicyMissing() {
    DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicyHelper_lookup_property",
                     OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Provided policy does not exist.\n");
}

// prefix + "." + name in a new heap string, or NULL.
char *joinName(const char *prefix, const char *name) {
    // The length counts both strings and the dot, and DDS_String_alloc reserves one more byte for
    // the terminator. Joining "ab" and "cd" gives 2 + 1 + 2 = 5, so snprintf may write 6 bytes.
    const std::size_t length = std::strlen(prefix) + 1 + std::strlen(name);
    char *full = DDS_String_alloc(length);
    if (full != nullptr) {
        std::snprintf(full, length + 1, "%s.%s", prefix, name);
    }
    // The caller owns the string and must release it with DDS_String_free.
    return full;
}

// The value text of the named property, or NULL (policy missing logged).
const char *lookupText(const DDS_PropertyQosPolicy *policy, const char *name) {
    if (policy == nullptr) {
        logPolicyMissing();
        return nullptr;
    }
    // The returned text still belongs to the policy, so it must not be freed or kept beyond a
    // change to that property. A property without a value gives NULL just like an absent one.
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    return p != nullptr ? p->value : nullptr;
}

// Reads the named property with convert(text, out); FALSE when absent or
// not convertible, out untouched.
template <typename T, typename Convert>
DDS_Boolean lookupTyped(const DDS_PropertyQosPolicy *policy, T *out, const char *name, Convert convert) {
    // The lookup runs before out is tested, so a missing policy is logged even when out is NULL.
    // The && chain then keeps convert from being called with a NULL text or a NULL out.
    const char *text = lookupText(policy, name);
    return text != nullptr && out != nullptr && convert(text, out) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// 1 for a true word, 0 for a false word, -1 otherwise.
int parseBoolean(const char *text) {
    // Words match in any letter case, so "TRUE" and "Yes" count as true, while digits must match
    // exactly. Nothing is trimmed or parsed as a number: "01" and " true" both end in -1.
    if (strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0 || std::strcmp(text, "1") == 0) {
        return 1;
    }
    if (strcasecmp(text, "false") == 0 || strcasecmp(text, "no") == 0 || std::strcmp(text, "0") == 0) {
        return 0;
    }
    return -1;
}

// Adds (or asserts) text with propagate FALSE, as the core helpers do.
DDS_ReturnCode_t addText(DDS_PropertyQosPolicy *policy, const char *name, const char *text, bool assert) {
    return assert ? DDS_PropertyQosPolicyHelper_assert_property(policy, name, text, DDS_BOOLEAN_FALSE)
                  : DDS_PropertyQosPolicyHelper_add_property(policy, name, text, DDS_BOOLEAN_FALSE);
}

// Stores the address as text that DDS_PropertyQosPolicyHelper_lookup_pointer_property reads back
// with the same %p conversion. The text has meaning only inside the running process, which fits
// the propagate FALSE set by addText. The object pointed to is not owned and must outlive the
// property's use.
DDS_ReturnCode_t addPointer(DDS_PropertyQosPolicy *policy, const char *name, void *value, bool assert,
                            const char *method) {
    // Room for "0x", sixteen hexadecimal digits and the terminator, 2 + 16 + 1 = 19, the usual
    // printed form of a 64-bit address.
    char text[19];
    if (std::snprintf(text, sizeof(text), "%p", value) < 1) {
        DDSLog_exception(kPropertySubmodule, method, OVX_LOG_ANY_FAILURE_s, "snprintf");
        return DDS_RETCODE_ERROR;
    }
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, method, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return addText(policy, name, text, assert);
}

// Writes text over *slot when the string there is long enough, else into a
// fresh copy. Returns false when no copy could be made.
bool overwriteString(char **slot, const char *text) {
    const std::size_t length = std::strlen(text);
    // The room in the slot is judged by the string now in it, since no capacity is stored. A slot
    // holding "abcdef" takes "abc" in place, but from then on counts as three characters long, so
    // a later "abcd" gets a fresh copy.
    if (*slot != nullptr && std::strlen(*slot) >= length) {
        std::memcpy(*slot, text, length + 1);
        return true;
    }
    // The copy is made before the old string is freed, so a failed allocation leaves the slot with
    // its former, still valid string.
    char *copy = OVXOsapiUtility_strDuplicate(text);
    if (copy == nullptr) {
        return false;
    }
    DDS_String_free(*slot);
    *slot = copy;
    return true;
}

// Appends one slot to seq, growing the maximum by exactly one when full.
DDS_Property_t *appendSlot(DDS_PropertySeq *seq) {
    // The old length is also the index of the new element, so it is read before the sequence grows
    // and used again for the final reference. NULL means that the maximum or the length could not
    // be raised; the length is then not increased here.
    const DDS_Long length = DDS_PropertySeq_get_length(seq);
    if (length == DDS_PropertySeq_get_maximum(seq) && !DDS_PropertySeq_set_maximum(seq, length + 1)) {
        return nullptr;
    }
    if (!DDS_PropertySeq_set_length(seq, length + 1)) {
        return nullptr;
    }
    return DDS_PropertySeq_get_reference(seq, length);
}

}  // namespace

extern "C" {

// Searches for prefix, a dot and name, so "a.b" with "c" looks for "a.b.c". The dot is always
// added, so the prefix must come without one. NULL is returned both for an absent property and for
// a failed allocation; only the latter is logged here.
DDS_C_API DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(const DDS_PropertyQosPolicy *policy,
                                                                                  const char *prefix,
                                                                                  const char *name) {
    // Without a prefix the plain name is searched. A NULL name also goes this way, because
    // joinName would take the length of both strings.
    if (prefix == nullptr || name == nullptr) {
        return DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    }
    char *full = joinName(prefix, name);
    if (full == nullptr) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicyHelper_lookup_property_with_prefix",
                         DDS_LOG_OUT_OF_RESOURCES_s, "property name");
        return nullptr;
    }
    DDS_Property_t *found = DDS_PropertyQosPolicyHelper_lookup_property(policy, full);
    // The joined name serves only the search and is released whether or not the property was
    // found.
    DDS_String_free(full);
    return found;
}

// Composes the name as the prefixed lookup does, so a property written here is found there with
// the same prefix and name. Unlike the number and pointer helpers it lets the caller choose
// propagate.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assertPropertyWithPrefix(DDS_PropertyQosPolicy *policy,
                                                                                const char *prefix, const char *name,
                                                                                const char *value,
                                                                                DDS_Boolean propagate) {
    if (prefix == nullptr || name == nullptr) {
        return DDS_PropertyQosPolicyHelper_assert_property(policy, name, value, propagate);
    }
    char *full = joinName(prefix, name);
    if (full == nullptr) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicyHelper_assertPropertyWithPrefix",
                         OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "auxilary property name");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_assert_property(policy, full, value, propagate);
    // The joined name is freed on success and failure alike, so the policy must hold its own copy
    // of it. The result of the assertion is kept in rc and passed on unchanged.
    DDS_String_free(full);
    return rc;
}

// A NULL policy reaches the sequence operations through the helper, which
// refuses it; the result is then an error rather than a bad parameter.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_integer_property(DDS_PropertyQosPolicy *policy,
                                                                            const char *name, DDS_Long value) {
    // The longest value, "-2147483648", takes 11 characters and a terminator, so 32 bytes leave
    // ample room. A result below 1 can then only mean a formatting error.
    char text[32];
    int written = std::snprintf(text, sizeof(text), "%d", value);
    if (written < 1) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicyHelper_add_integer_property",
                         OVX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd, 32, value, written);
        return DDS_RETCODE_ERROR;
    }
    // The missing policy is caught here before addText runs, and gives DDS_RETCODE_ERROR, whereas
    // the unsigned and pointer variants return DDS_RETCODE_BAD_PARAMETER for the same mistake.
    // Callers that tell the codes apart depend on this difference.
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, "DDS_PropertyQosPolicyHelper_add_integer_property", DDS_LOG_SET_FAILURE_s,
                         "length");
        return DDS_RETCODE_ERROR;
    }
    return addText(policy, name, text, false);
}

// Formats with %u, so values above 2147483647 keep their unsigned form: 4294967295 is stored as
// those ten digits. The cast to int serves only the log message, where such a value may appear
// negative.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_unsigned_integer_property(DDS_PropertyQosPolicy *policy,
                                                                                     const char *name,
                                                                                     DDS_UnsignedLong value) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicyHelper_add_unsigned_integer_property";
    char text[32];
    int written = std::snprintf(text, sizeof(text), "%u", value);
    if (written < 1) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd, 32,
                         static_cast<int>(value), written);
        return DDS_RETCODE_ERROR;
    }
    if (policy == nullptr) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return addText(policy, name, text, false);
}

// Differs from the assert variant only in the flag that makes addText choose add_property over
// assert_property. The method name is passed along so that log messages name the public function.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_pointer_property(DDS_PropertyQosPolicy *policy,
                                                                            const char *name, void *value) {
    return addPointer(policy, name, value, false, "DDS_PropertyQosPolicyHelper_add_pointer_property");
}

DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_pointer_property(DDS_PropertyQosPolicy *policy,
                                                                               const char *name, void *value) {
    return addPointer(policy, name, value, true, "DDS_PropertyQosPolicyHelper_assert_pointer_property");
}

// FALSE covers a missing policy, an absent property, a property without a value, a NULL out
// pointer and text that does not convert. Callers that must tell these apart have to look up the
// property themselves.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_integer_property(const DDS_PropertyQosPolicy *policy,
                                                                          DDS_Long *value, const char *name) {
    return lookupTyped(policy, value, name, REDAString_strToLong);
}

DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(const DDS_PropertyQosPolicy *policy,
                                                                                   DDS_UnsignedLong *value,
                                                                                   const char *name) {
    return lookupTyped(policy, value, name, REDAString_strToUnsignedLong);
}

DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_long_long_property(const DDS_PropertyQosPolicy *policy,
                                                                            DDS_LongLong *value, const char *name) {
    return lookupTyped(policy, value, name, REDAString_strToLongLong);
}

// The accepted spelling of a duration is decided entirely by
// PRESSequenceProperty_parseDurationString; this function adds just the lookup and the NULL
// checks.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_duration_property(const DDS_PropertyQosPolicy *policy,
                                                                           DDS_Duration_t *value, const char *name) {
    return lookupTyped(policy, value, name, PRESSequenceProperty_parseDurationString);
}

DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_pointer_property(const DDS_PropertyQosPolicy *policy,
                                                                          void **value, const char *name) {
    // sscanf returns 1 once an address has been read and does not look at what follows it. When
    // nothing matches, the output pointer stays as it was.
    return lookupTyped(policy, value, name,
                       [](const char *text, void **out) { return std::sscanf(text, "%p", out) == 1; });
}

DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_lookup_boolean_property(const DDS_PropertyQosPolicy *policy,
                                                                               DDS_Boolean *value, const char *name,
                                                                               DDS_Boolean default_value) {
    // A missing policy is logged and then handled like an absent property: the default is stored
    // and DDS_RETCODE_NO_DATA returned.
    if (policy == nullptr) {
        logPolicyMissing();
    }
    const DDS_Property_t *p = policy != nullptr ? DDS_PropertyQosPolicyHelper_lookup_property(policy, name) : nullptr;
    // The default is used only when there is no property at all. DDS_RETCODE_NO_DATA is therefore
    // an ordinary outcome with a usable value, and it is returned even when value is NULL.
    if (p == nullptr) {
        if (value != nullptr) {
            *value = default_value;
        }
        return DDS_RETCODE_NO_DATA;
    }
    if (p->value == nullptr || value == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const int parsed = parseBoolean(p->value);
    // A property that exists but holds no known word, such as "maybe", is an error rather than a
    // reason to use the default, and the caller's variable keeps its former content.
    if (parsed < 0) {
        return DDS_RETCODE_ERROR;
    }
    *value = parsed != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

// Stores 1 or 0 in a DDS_Long and knows no default. An absent property and an unreadable one both
// give FALSE, unlike in the variant that returns a return code.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(const DDS_PropertyQosPolicy *policy,
                                                                           DDS_Long *value, const char *name) {
    return lookupTyped(policy, value, name, [](const char *text, DDS_Long *out) {
        const int parsed = parseBoolean(text);
        // Writing only after a successful parse keeps the promise of lookupTyped that out is
        // untouched on failure; otherwise -1 would reach the caller.
        if (parsed >= 0) {
            *out = parsed;
        }
        return parsed >= 0;
    });
}

// Common engine of the functions that gather properties by prefix. It scans the policy in order
// and copies each property whose name starts with prefix into out. keep_names decides between full
// and shortened names, and append between adding to out and replacing its content. The caller
// string is used just for logging. After an error out may hold a partial result.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_propertiesI(const DDS_PropertyQosPolicy *policy,
                                                                       DDS_PropertySeq *out, const char *prefix,
                                                                       const char *caller, DDS_Boolean keep_names,
                                                                       DDS_Boolean ignore_case, DDS_Boolean append) {
    if (policy == nullptr || out == nullptr || prefix == nullptr) {
        DDSLog_exception(kPropertySubmodule, caller, DDS_LOG_BAD_PARAMETER_s,
                         policy == nullptr ? "policy"
                         : out == nullptr  ? "out"
                                           : "prefix");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_PropertySeq *source = &policy->value;
    const DDS_Long sourceMaximum = DDS_PropertySeq_get_maximum(source);
    // An owned sequence is grown once up front to the source's maximum, which is enough for every
    // possible match when out starts empty. A loaned sequence cannot be resized and has to make do
    // with the room it has.
    if (DDS_PropertySeq_has_ownership(out) && DDS_PropertySeq_get_maximum(out) < sourceMaximum &&
        !DDS_PropertySeq_set_maximum(out, sourceMaximum)) {
        DDSLog_exception(kPropertySubmodule, caller, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    if (!append && !DDS_PropertySeq_set_length(out, 0)) {
        DDSLog_exception(kPropertySubmodule, caller, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    const std::size_t prefixLength = std::strlen(prefix);
    const DDS_Long length = DDS_PropertySeq_get_length(source);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *e = DDS_PropertySeq_get_reference(source, i);
        if (e->name == nullptr) {
            continue;
        }
        const char *at = ignore_case ? REDAString_iFindSubString(e->name, prefix) : std::strstr(e->name, prefix);
        // Requiring the match at the very start turns a substring search into a prefix test:
        // "x.a.b" contains "a.b" at offset 2 and is skipped. No separator is implied, so "a.b"
        // also matches "a.bc"; callers who want whole name parts must end the prefix with a dot.
        if (at != e->name) {
            continue;
        }
        const DDS_Long outLength = DDS_PropertySeq_get_length(out);
        // Without append an owned sequence already has enough room, so this is where a loaned one
        // runs out; the matches gathered so far stay in it. With append the earlier entries use up
        // room, so the maximum grows one step at a time: 3 old entries, a maximum of 5 and 4
        // matches lead to 6 and then 7.
        if (outLength == DDS_PropertySeq_get_maximum(out)) {
            if (!append) {
                DDSLog_warn(kPropertySubmodule, caller, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            if (!DDS_PropertySeq_set_maximum(out, outLength + 1)) {
                DDSLog_exception(kPropertySubmodule, caller, DDS_LOG_SET_FAILURE_s, "maximum");
                return DDS_RETCODE_ERROR;
            }
        }
        if (!DDS_PropertySeq_set_length(out, outLength + 1)) {
            DDSLog_exception(kPropertySubmodule, caller, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        // outLength was read before the length grew, so it is the index of the new last element.
        DDS_Property_t *slot = DDS_PropertySeq_get_reference(out, outLength);
        bool copied;
        if (keep_names) {
            copied = DDS_PropertySeq_copy_element(slot, e) != nullptr;
        } else {
            // Skips prefixLength characters of the name: with prefix "a.b." of length 4,
            // "a.b.host" becomes "host". A property without a value makes the whole call fail
            // here. overwriteString reads the old strings of the slot, so each must be NULL or a
            // valid string.
            copied = e->value != nullptr && overwriteString(&slot->name, e->name + prefixLength) &&
                     overwriteString(&slot->value, e->value);
            slot->propagate = e->propagate;
        }
        // The slot was already counted in the length, so after this error the last element of out
        // may be only partly filled.
        if (!copied) {
            DDSLog_exception(kPropertySubmodule, caller, OVX_LOG_ANY_FAILURE_s, "copy");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Replaces the content of out with the matching properties under their full names, comparing
// letter case exactly.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties(const DDS_PropertyQosPolicy *policy,
                                                                      DDS_PropertySeq *out, const char *prefix) {
    return DDS_PropertyQosPolicyHelper_get_propertiesI(policy, out, prefix,
                                                       "DDS_PropertyQosPolicyHelper_get_properties", DDS_BOOLEAN_TRUE,
                                                       DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}

// Gathers the properties below prefix with the prefix and its dot cut off, then appends one more
// property named "prefix" whose value is the dotted prefix. Its position at the end is part of the
// contract, so callers must allow for one element more than the matches.
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
    const DDS_PropertyQosPolicy *policy, DDS_PropertySeq *out, const char *prefix, DDS_Boolean ignore_case) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicyHelper_get_properties_without_prefix";
    char dotted[1024];
    if (prefix == nullptr || !OVXOsapiUtility_strcpy(dotted, sizeof(dotted) - 1, prefix)) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "Prefix name");
        return DDS_RETCODE_ERROR;
    }
    const std::size_t length = std::strlen(dotted);
    // Adds the dot only when it is missing, so "a.b" and "a.b." both search for "a.b.". The dot
    // keeps "a.bc.d" from matching, and makes the shortened names start after the separator.
    if ((length == 0 || dotted[length - 1] != '.') && !OVXOsapiUtility_strcat(dotted, sizeof(dotted) - 1, ".")) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "'.' to the prefix name");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_get_propertiesI(
        policy, out, dotted, METHOD_NAME, DDS_BOOLEAN_FALSE, ignore_case, DDS_BOOLEAN_FALSE);
    // With a NULL out the gathering has already returned DDS_RETCODE_BAD_PARAMETER; leaving here
    // keeps appendSlot from using the pointer. Other results, failures included, go on to the
    // prefix property and are returned at the end.
    if (out == nullptr) {
        return rc;
    }
    // The plug-in finds its prefix again in this last property.
    DDS_Property_t *slot = appendSlot(out);
    // Trouble with the prefix property is only a warning and does not change rc. A loaned sequence
    // filled completely by the matches ends up here, since its maximum cannot grow.
    if (slot == nullptr) {
        DDSLog_warn(kPropertySubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "Length for prefix property");
    } else if (DDS_String_replace(&slot->name, "prefix") == nullptr) {
        DDSLog_warn(kPropertySubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "Name of the prefix property");
        // appendSlot has already counted the slot, so the length is taken back by one to hide the
        // unfinished entry.
        DDS_PropertySeq_set_length(out, DDS_PropertySeq_get_length(out) - 1);
    } else if (DDS_String_replace(&slot->value, dotted) == nullptr) {
        DDSLog_warn(kPropertySubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "Value of the prefix property");
        DDS_PropertySeq_set_length(out, DDS_PropertySeq_get_length(out) - 1);
    }
    return rc;
}

// Fills out_policy with the matching properties under shortened names. The prefix must be given
// without its trailing separator, because one extra character is always cut: "a.b" turns
// "a.b.host" into "host", while "a.b." would leave "ost".
DDS_C_API DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_into_policy(const DDS_PropertyQosPolicy *policy,
                                                                                  DDS_PropertyQosPolicy *out_policy,
                                                                                  const char *prefix) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicyHelper_get_properties_into_policy";
    if (policy == nullptr || out_policy == nullptr || prefix == nullptr) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         policy == nullptr       ? "policy.\n"
                         : out_policy == nullptr ? "outPolicy.\n"
                                                 : "outPropertiesName.\n");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The gathered properties live in a local sequence that owns its copies. From here on failures
    // are recorded in rc instead of returned at once, so that the finalize at the end is reached
    // on each path.
    DDS_PropertySeq gathered;
    DDS_PropertySeq_initialize(&gathered);
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (DDS_PropertyQosPolicyHelper_get_propertiesI(policy, &gathered, prefix,
                                                    "DDS_PropertyQosPolicyHelper_get_properties", DDS_BOOLEAN_TRUE,
                                                    DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME,
                                  OVX_LOG_FAILED_TO_GET_TEMPLATE, "properties for the suffix %s.\n", prefix);
        // Whatever code the gathering returned, the caller sees DDS_RETCODE_ERROR.
        rc = DDS_RETCODE_ERROR;
    } else {
        const DDS_Long n = DDS_PropertySeq_get_length(&gathered);
        // Sets the length of the target to exactly n, so former entries of out_policy are
        // overwritten or dropped, not added to. With no matches it ends up empty.
        if (!DDS_PropertySeq_ensure_length(&out_policy->value, n, n)) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_SET_TEMPLATE,
                                      "length to the properties sequence for the suffix %s.\n", prefix);
            rc = DDS_RETCODE_ERROR;
        }
        // A name no longer than the prefix and its separator keeps nothing.
        const std::size_t cut = std::strlen(prefix) + 1;
        // Testing rc in the loop condition skips the copying when the length could not be set and
        // stops it after the first failed copy. Entries copied before that stay in out_policy.
        for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < n; ++i) {
            const DDS_Property_t *from = DDS_PropertySeq_get_reference(&gathered, i);
            DDS_Property_t *to = DDS_PropertySeq_get_reference(&out_policy->value, i);
            // With prefix "a.b" cut is 4: the name "a.b." has length 4 and yields its own empty
            // end, while "a.b" has length 3 and needs the literal, as from->name + 4 would point
            // past its terminator. The name is never NULL, since nameless properties are not
            // gathered.
            const char *shortName = std::strlen(from->name) >= cut ? from->name + cut : "";
            // Name and value are copied into strings of the target, because those in gathered are
            // released with it below.
            if (DDS_String_replace(&to->name, shortName) == nullptr) {
                DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME,
                                          OVX_LOG_FAILED_TO_COPY_TEMPLATE, "Property name '%s' with the suffix '%s'.\n",
                                          shortName, prefix);
                rc = DDS_RETCODE_ERROR;
            } else if (DDS_String_replace(&to->value, from->value) == nullptr) {
                DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME,
                                          OVX_LOG_FAILED_TO_COPY_TEMPLATE,
                                          "Property value '%s' with the suffix '%s'.\n", from->value, prefix);
                rc = DDS_RETCODE_ERROR;
            }
        }
    }
    // Runs after success and failure alike to release the temporary copies. A failure here turns
    // even a complete result into DDS_RETCODE_ERROR, though out_policy is already filled.
    if (!DDS_PropertySeq_finalize(&gathered)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME,
                                  OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "Property sequence for the suffix %s.\n",
                                  prefix);
        rc = DDS_RETCODE_ERROR;
    }
    return rc;
}

}  // extern "C"
