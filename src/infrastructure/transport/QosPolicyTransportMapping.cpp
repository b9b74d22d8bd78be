// The transport multicast mapping: which multicast address a reader of a
// topic receives on, chosen by a user function or by a digest of the topic
// name.
#include <fnmatch.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cdr/Md5.h"
#include "core/log/CommonTemplates.h"
#include "core/log/OsapiTemplates.h"
#include "core/netio/Address.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/Library.h"
#include "core/osapi/Utility.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

// Chooses one receive address for a topic and stores it in a multicast setting. The mappings are
// searched in order for the first whose topic patterns match; its addresses are counted, an index
// is picked by the user function or, without one, by the name digest, and the address at that
// index is copied out. The consistency check tries the address strings and the library lookups
// beforehand without calling the function. Libraries are opened and closed within a single call,
// so no handle or symbol is kept between the check and the choice. The remaining operations
// manage, compare and save the strings that a mapping owns.
#define DDS_MAPPING_INITIALIZE(e_, params_) ((void)(params_), DDS_TransportMulticastMapping_t_initialize(e_))
#define DDS_MAPPING_FINALIZE(e_, params_) ((void)(params_), DDS_TransportMulticastMapping_t_finalize(e_))
// Elements are copied and finalized through the mapping operations below, which is what gives each
// element of a sequence its own strings.
DDS_SEQUENCE_DEFINE(DDS_TransportMulticastMappingSeq, DDS_TransportMulticastMapping_t, DDS_C_API,
                    DDS_MAPPING_INITIALIZE, DDS_MAPPING_FINALIZE, DDS_TransportMulticastMapping_t_copy)

using namespace ddsqos;

namespace {

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

constexpr std::size_t kAddressTextSize = 40;
// The largest value of a signed 32-bit integer. The user function takes the address count as a
// DDS_Long, so a larger count could not be passed to it unchanged.
constexpr DDS_UnsignedLong kMaxAddresses = 2147483647u;
// Shared by the consistency check and the address choice, so that a library is tried in the same
// mode in which it is later used.
constexpr int kOpenMode = 2;

// Whether one of the comma-separated expressions (shell patterns, blanks
// around them ignored) matches name.
bool hasMatchingElement(const char *expressions, const char *name) {
    // A missing expression or name matches nothing, which makes the search move on to the next
    // mapping.
    if (expressions == nullptr || name == nullptr) {
        return false;
    }
    std::string_view rest(expressions);
    // Takes one item per round. For the name "Alarm1" and the expressions " Sensor*, ,Alarm*", the
    // first item is trimmed to "Sensor*" and fails, the blank item is skipped, and "Alarm*"
    // matches. Commas are split before a pattern is read, so a bracket set that contains a comma
    // is cut in two.
    while (true) {
        const auto comma = rest.find(',');
        // On the last item comma is npos, and substr then takes everything that is left.
        std::string_view item = rest.substr(0, comma);
        const auto first = item.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            // Trims both ends: for "  ab " the first non-blank is at 2 and the last at 3, so the
            // length is 3 - 2 + 1 = 2. The last search must succeed because the first one did.
            item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
            // The view is not terminated, hence the string copy, which can throw when memory runs
            // out. fnmatch answers 0 for a match; with no flags, "*" also matches slashes and a
            // leading period.
            if (fnmatch(std::string(item).c_str(), name, 0) == 0) {
                return true;
            }
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        // After a trailing comma this leaves an empty view, which the next round skips before it
        // ends the loop.
        rest = rest.substr(comma + 1);
    }
}

// Both names are required. A mapping with only one of them set is treated as having no function,
// and its address is chosen by the digest.
bool hasFunction(const DDS_TransportMulticastMappingFunction_t &f) {
    return f.dll != nullptr && f.function_name != nullptr;
}

// Closes a library the address choice opened; false (logged) when the
// loader refuses.
bool closeLibrary(OVXOsapiLibrary *library, const char *method) {
    // Null counts as closed, so the address choice can call this at its end whether or not it
    // opened a library.
    if (library == nullptr || OVXOsapiLibrary_close(library)) {
        return true;
    }
    DDSLog_exception(DDS_QOS_SUBMODULE, method, OVX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY,
                     OVXOsapiLibrary_lastError());
    return false;
}

// The digest rule: the MD5 of the name read as four little-endian words,
// summed without wrapping, modulo the number of addresses.
bool digestIndex(const char *topicName, DDS_UnsignedLong count, DDS_UnsignedLong *index) {
    // The count must not be zero, since it is the divisor below; the caller rejects an empty
    // address list first.
    unsigned char digest[16];
    if (!OVXCdrStream_computeMd5(topicName, std::strlen(topicName), digest)) {
        return false;
    }
    // Built from bytes with shifts, the words do not depend on the host's byte order, so a topic
    // gets the same index on any machine. 64 bits hold the sum of four 32-bit words without loss,
    // and this affects the result: words adding up to 4294967300 give index 2 for three addresses,
    // while a sum wrapped to 32 bits would be 4 and give index 1.
    std::uint64_t sum = 0;
    for (int k = 0; k < 4; ++k) {
        sum += std::uint64_t{digest[4 * k]} | (std::uint64_t{digest[4 * k + 1]} << 8) |
               (std::uint64_t{digest[4 * k + 2]} << 16) | (std::uint64_t{digest[4 * k + 3]} << 24);
    }
    *index = static_cast<DDS_UnsignedLong>(sum % count);
    return true;
}

}  // namespace

// ---- Mapping function ------------------------------------------------------

extern "C" DDS_C_API void DDS_TransportMulticastMappingFunction_t_initialize(
    DDS_TransportMulticastMappingFunction_t *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastMappingFunction_t_initialize",
                                 "self")) {
        // Overwrites the pointers without releasing them, so this is for fresh memory. With both
        // null, hasFunction is false and the digest rule applies.
        self->dll = nullptr;
        self->function_name = nullptr;
    }
}

extern "C" DDS_C_API void DDS_TransportMulticastMappingFunction_t_finalize(
    DDS_TransportMulticastMappingFunction_t *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastMappingFunction_t_finalize", "self")) {
        freeString(&self->dll);
        freeString(&self->function_name);
    }
}

extern "C" DDS_C_API DDS_TransportMulticastMappingFunction_t *DDS_TransportMulticastMappingFunction_t_copy(
    DDS_TransportMulticastMappingFunction_t *self, const DDS_TransportMulticastMappingFunction_t *src) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastMappingFunction_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src")) {
        return nullptr;
    }
    // Stops at the first string that cannot be replaced and does not restore the other, so after a
    // null return self may hold the new dll with its former function name.
    if (!replaceString(&self->dll, src->dll) || !replaceString(&self->function_name, src->function_name)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "mapping_function");
        return nullptr;
    }
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastMappingFunction_t_is_equal(
    const DDS_TransportMulticastMappingFunction_t *left, const DDS_TransportMulticastMappingFunction_t *right) {
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Compares the names as text. Two different paths to the same library are therefore unequal.
    return toBoolean(stringEquals(left->dll, right->dll) && stringEquals(left->function_name, right->function_name));
}

// ---- Mapping -------------------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastMapping_t_initialize(DDS_TransportMulticastMapping_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastMapping_t_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    // As with the function names, the old pointers are not released; a mapping that already holds
    // strings has to be finalized before it is initialized again.
    self->addresses = nullptr;
    self->topic_expression = nullptr;
    DDS_TransportMulticastMappingFunction_t_initialize(&self->mapping_function);
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportMulticastMapping_t_finalize(DDS_TransportMulticastMapping_t *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastMapping_t_finalize", "self")) {
        // The mapping owns these strings, so they must come from an allocation that freeString can
        // release, not from literals or borrowed buffers.
        freeString(&self->addresses);
        freeString(&self->topic_expression);
        DDS_TransportMulticastMappingFunction_t_finalize(&self->mapping_function);
    }
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastMapping_t_copy(DDS_TransportMulticastMapping_t *self,
                                                                      const DDS_TransportMulticastMapping_t *src) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastMapping_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The function names are copied last and only if both strings here succeeded. A failure leaves
    // self partly updated.
    if (!replaceString(&self->addresses, src->addresses) ||
        !replaceString(&self->topic_expression, src->topic_expression)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "mapping");
        return DDS_BOOLEAN_FALSE;
    }
    // Nothing is logged at this point because the function copy reports its own failure.
    return toBoolean(DDS_TransportMulticastMappingFunction_t_copy(&self->mapping_function, &src->mapping_function) !=
                     nullptr);
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastMapping_t_is_equal(
    const DDS_TransportMulticastMapping_t *left, const DDS_TransportMulticastMapping_t *right) {
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // A textual comparison: "A*,B*" and "B*,A*" are unequal although they match the same topics.
    return toBoolean(
        stringEquals(left->addresses, right->addresses) &&
        stringEquals(left->topic_expression, right->topic_expression) &&
        DDS_TransportMulticastMappingFunction_t_is_equal(&left->mapping_function, &right->mapping_function));
}

// ---- Policy ------------------------------------------------------------------

DDS_Boolean DDS_TransportMulticastMappingSeq_is_equalI(const DDS_TransportMulticastMappingQosPolicy *left,
                                                       const DDS_TransportMulticastMappingQosPolicy *right,
                                                       DDS_Boolean report) {
    // A null policy is measured as a null sequence. That has to count as empty, because the loop
    // below reads through both pointers once the lengths agree.
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(left != nullptr ? &left->value : nullptr);
    if (length != DDS_TransportMulticastMappingSeq_get_length(right != nullptr ? &right->value : nullptr)) {
        // Only the length difference can be reported; a differing mapping is answered with false
        // and no log, whatever report says.
        if (report) {
            DDSLog_exception(DDS_QOS_SUBMODULE, "DDS_TransportMulticastMappingQosPolicy_is_equalI",
                             DDS_LOG_IMMUTABLE_POLICY_s, "sequence length");
        }
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        // Position matters here, since the first matching mapping wins when an address is chosen:
        // the same mappings in another order can send a topic to another address.
        if (!DDS_TransportMulticastMapping_t_is_equal(
                DDS_TransportMulticastMappingSeq_get_reference(&left->value, i),
                DDS_TransportMulticastMappingSeq_get_reference(&right->value, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportMulticastMappingQosPolicy_initialize(
    DDS_TransportMulticastMappingQosPolicy *self) {
    if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_TransportMulticastMappingQosPolicy_initialize",
                                 "self")) {
        DDS_TransportMulticastMappingSeq_initialize(&self->value);
    }
}

extern "C" DDS_C_API void DDS_TransportMulticastMappingQosPolicy_finalize(
    DDS_TransportMulticastMappingQosPolicy *self) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastMappingQosPolicy_finalize";
    // A sequence that was not initialized, or whose buffer it does not own, is left alone. Setting
    // the maximum is attempted only where there is an owned buffer to release.
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        self->value.init_marker != DDS_SEQUENCE_MAGIC_NUMBER || !self->value.owned) {
        return;
    }
    if (!DDS_TransportMulticastMappingSeq_set_maximum(&self->value, 0)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SEQUENCE_NOT_OWNER, "");
    }
}

extern "C" DDS_C_API DDS_TransportMulticastMappingQosPolicy *DDS_TransportMulticastMappingQosPolicy_copy(
    DDS_TransportMulticastMappingQosPolicy *self, const DDS_TransportMulticastMappingQosPolicy *src) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastMappingQosPolicy_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, METHOD_NAME, "src")) {
        return nullptr;
    }
    return DDS_TransportMulticastMappingSeq_copy(&self->value, &src->value) != nullptr ? self : nullptr;
}

extern "C" DDS_C_API DDS_Boolean DDS_TransportMulticastMappingQosPolicy_equals(
    const DDS_TransportMulticastMappingQosPolicy *left, const DDS_TransportMulticastMappingQosPolicy *right) {
    return DDS_TransportMulticastMappingSeq_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_consistentI(const DDS_TransportMulticastMappingQosPolicy *self) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastMappingQosPolicy_is_consistentI";
    // Logs the text and yields false, so each failed check can return in a single statement.
    auto fail = [&](const char *text) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, text);
        return DDS_BOOLEAN_FALSE;
    };
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(&self->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *m = DDS_TransportMulticastMappingSeq_get_reference(&self->value, i);
        DDS_UnsignedLong count = 0;
        if (m->topic_expression == nullptr) {
            return fail("topic_expression cannot be null");
        }
        if (m->addresses == nullptr) {
            return fail("addresses string cannot be null");
        }
        // Only whether the string can be parsed matters at this point. The count is needed as an
        // output argument and is not used further.
        if (!KLUV_Transport_get_number_of_addresses_in_string(&count, m->addresses)) {
            return fail("incorrect addresses string");
        }
        // Without a function the digest rule applies, which needs no library, so the mapping is
        // already complete.
        if (!hasFunction(m->mapping_function)) {
            continue;
        }
        // Loads the library for real to prove that the address choice will be able to. The
        // function is looked up but not called.
        OVXOsapiLibrary *library = OVXOsapiLibrary_open(m->mapping_function.dll, kOpenMode);
        if (library == nullptr) {
            return fail("load plugin shared library library");
        }
        // Only the presence of the symbol is remembered, as its address is of no use once the
        // library is closed. Closing before the result is examined means the missing-symbol path
        // does not leave the library open.
        const bool found = OVXOsapiLibrary_getSymbolAddress(library, m->mapping_function.function_name) != nullptr;
        const bool closed = closeLibrary(library, METHOD_NAME);
        if (!found) {
            return fail("load plugin's create function from library");
        }
        // closeLibrary has already logged the reason, so this returns directly instead of going
        // through fail.
        if (!closed) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_TransportMulticastMappingQosPolicy_save(
    const DDS_TransportMulticastMappingQosPolicy *self, const DDS_TransportMulticastMappingQosPolicy *base,
    OVXXMLSaveContext *context) {
    // An earlier error in the context, or a policy equal to its base, leads to no output. The
    // comparison is made without reporting, since a difference is the normal reason to save.
    if (context == nullptr || context->error || self == nullptr ||
        (base != nullptr && DDS_TransportMulticastMappingSeq_is_equalI(self, base, DDS_BOOLEAN_FALSE))) {
        return;
    }
    DDS_XMLHelper_save_tag("multicast_mapping", DDS_XMLHELPER_OPEN_BLOCK, context);
    DDS_XMLHelper_save_tag("value", DDS_XMLHELPER_OPEN_BLOCK, context);
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(&self->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const auto *m = DDS_TransportMulticastMappingSeq_get_reference(&self->value, i);
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string("addresses", m->addresses, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_string("topic_expression", m->topic_expression, nullptr, DDS_BOOLEAN_FALSE, context);
        // Written for each mapping, including those without a function, so the block's presence
        // does not show that a function is set.
        DDS_XMLHelper_save_tag("mapping_function", DDS_XMLHELPER_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string("dll", m->mapping_function.dll, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_string("function_name", m->mapping_function.function_name, nullptr, DDS_BOOLEAN_FALSE,
                                  context);
        DDS_XMLHelper_save_tag("mapping_function", DDS_XMLHELPER_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag("value", DDS_XMLHELPER_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag("multicast_mapping", DDS_XMLHELPER_CLOSE_BLOCK, context);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(
    const DDS_TransportMulticastMappingQosPolicy *self, const char *topic_name,
    DDS_TransportMulticastSettings_t *settings) {
    static const char *const METHOD_NAME = "DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(topic_name, DDS_QOS_SUBMODULE, METHOD_NAME, "topic_name") ||
        DDS_Argument_isMissingI(settings, DDS_QOS_SUBMODULE, METHOD_NAME, "settings")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Matching copies each pattern to terminate it: it may run out of memory.
    const DDS_TransportMulticastMapping_t *mapping = nullptr;
    // The result tells only whether the search ran to its end. Finding nothing leaves mapping null
    // and still returns true, which keeps running out of memory and having no match apart as two
    // different return codes.
    const bool searched = OVXOsapi_guardedCall(METHOD_NAME, false, [&] {
        const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(&self->value);
        // The first match ends the search: with "Sensor*" before "SensorA", the topic SensorA uses
        // the first mapping. A more specific expression therefore has to come earlier. The pointer
        // found refers into self and is not a copy.
        for (DDS_Long i = 0; i < length && mapping == nullptr; ++i) {
            const auto *m = DDS_TransportMulticastMappingSeq_get_reference(&self->value, i);
            if (hasMatchingElement(m->topic_expression, topic_name)) {
                mapping = m;
            }
        }
        return true;
    });
    if (!searched) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // A matching mapping without addresses is handled like no match at all; later mappings are not
    // tried in its place.
    if (mapping == nullptr || mapping->addresses == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_WARN, DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_FIND_TEMPLATE,
                                  "Topic %s does not match any topic_expression", topic_name);
        return DDS_RETCODE_ERROR;
    }
    DDS_UnsignedLong count = 0;
    // Zero addresses must be refused here: the digest divides by the count, and count - 1 in the
    // range check would wrap to the largest unsigned value and let any index through.
    if (!KLUV_Transport_get_number_of_addresses_in_string(&count, mapping->addresses) || count == 0) {
        return DDS_RETCODE_ERROR;
    }
    DDS_UnsignedLong index = 0;
    // Stays null under the digest rule, which closeLibrary accepts, so the code after the choice
    // is the same for both rules.
    OVXOsapiLibrary *library = nullptr;
    if (hasFunction(mapping->mapping_function)) {
        library = OVXOsapiLibrary_open(mapping->mapping_function.dll, kOpenMode);
        if (library == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_LOAD_TEMPLATE, "Plugin shared library (%s)",
                                      mapping->mapping_function.dll);
            return DDS_RETCODE_ERROR;
        }
        void *symbol = OVXOsapiLibrary_getSymbolAddress(library, mapping->mapping_function.function_name);
        // Once the library is open, each return from here on has to close it.
        if (symbol == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_LOAD_TEMPLATE, "Plugin's create function from library (%s)",
                                      mapping->mapping_function.function_name);
            closeLibrary(library, METHOD_NAME);
            return DDS_RETCODE_ERROR;
        }
        // Checked only for the user function, whose parameter is signed. The digest works with the
        // unsigned count and has no such limit.
        if (count > kMaxAddresses) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE,
                                      "number of IP addresses (%u) exceeds the maximum number supported by "
                                      "\"DDS_TransportMulticastMappingFunction_t\" (%d).",
                                      count, static_cast<int>(kMaxAddresses));
            closeLibrary(library, METHOD_NAME);
            return DDS_RETCODE_ERROR;
        }
        // The symbol carries no type, so nothing verifies the signature. The exported function
        // must take the topic name and a DDS_Long count and return a DDS_Long.
        auto function = reinterpret_cast<DDS_TransportMulticastMappingFunction>(symbol);
        const DDS_Long chosen = function(topic_name, static_cast<DDS_Long>(count));
        // Valid answers run from 0 to count - 1: with three addresses 2 is accepted, 3 and -1 are
        // refused. The sign is tested first because a negative value would turn into a large
        // unsigned one in the cast.
        if (chosen < 0 || static_cast<DDS_UnsignedLong>(chosen) > count - 1) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                      OVX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                      "Address index, plugin function returned invalid value");
            closeLibrary(library, METHOD_NAME);
            return DDS_RETCODE_ERROR;
        }
        index = static_cast<DDS_UnsignedLong>(chosen);
    } else if (!digestIndex(topic_name, count, &index)) {
        return DDS_RETCODE_ERROR;
    }
    char address[kAddressTextSize];
    // The index counts from 0, as both rules deliver it, and the address is written as text into
    // the local buffer.
    if (!KLUV_Transport_get_address(address, sizeof(address), mapping->addresses, index)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                                  "%s", "Final address");
        closeLibrary(library, METHOD_NAME);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The local buffer ends with this call, so the setting needs its own copy. It is made before
    // the old address is released, which leaves settings unchanged if the duplication fails.
    char *copy = OVXOsapiUtility_strDuplicate(address);
    if (copy == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, METHOD_NAME,
                                  OVX_LOG_FAILED_TO_COPY_TEMPLATE, "%s", "Final address");
        result = DDS_RETCODE_ERROR;
    } else {
        // The caller hands in a setting without an address; one it had is
        // released rather than leaked.
        freeString(&settings->receive_address);
        // Ownership passes to settings here, and whoever finalizes them releases the string.
        settings->receive_address = copy;
    }
    // Reached after a failed duplication too, so the library is closed in both cases. A failed
    // close turns the result into an error even though the address has already been stored in
    // settings.
    if (!closeLibrary(library, METHOD_NAME)) {
        result = DDS_RETCODE_ERROR;
    }
    return result;
}
