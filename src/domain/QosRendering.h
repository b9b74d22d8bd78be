// The text renderings that every QoS value of the factory and the
// participant shares: to_string_w_params over a save context, to_string
// (what differs from the initial value) and print (to the log output).
#pragma once

#include <cstring>
#include <strings.h>

#include "core/osapi/Heap.h"
#include "core/xml/SaveContext.h"
#include "dds_c/dds_c_domain.h"

namespace ddsqosrender {

// How one QoS type is rendered.
template <typename Qos>
struct Renderer {
    // Used in log messages; it takes no part in the rendered text.
    const char *typeName;         // "DDS_DomainParticipantFactoryQos"
    // print compares the rendered text with this, ignoring case, and stays silent on a match. It
    // has to follow whatever save writes for a value without differences, or print would log an
    // empty element.
    const char *emptyElement;     // the text of a value equal to its base
    // Compared by address, not by content: a base that merely holds the same values is still
    // treated as a real base.
    const Qos *printAll;          // the base that means "no base"
    // toString hands this zeroed memory and returns its failure code unchanged, in which case
    // finalize is not called.
    DDS_ReturnCode_t (*initialize)(Qos *);
    DDS_ReturnCode_t (*finalize)(Qos *);
    // Has no return value, so a failure must be left in context->error, where toStringWithParams
    // looks for it. A null base means there is nothing to compare with.
    void (*save)(const Qos *self, const Qos *base, const char *name, OVXXMLSaveContext *context,
                 const DDS_QosPrintFormat *format);
    DDS_UnsignedLong submodule;
};

// Logs the missing argument and answers true. Callers chain the calls with ||, so just the first
// missing argument is reported.
inline bool badParameter(const void *argument, DDS_UnsignedLong submodule, const char *method, const char *name) {
    if (argument == nullptr) {
        DDSLog_exception(submodule, method, DDS_LOG_BAD_PARAMETER_s, name);
        return true;
    }
    return false;
}

template <typename Qos>
DDS_ReturnCode_t toStringWithParams(const Renderer<Qos> &r, const char *method, const Qos *self, char *string,
                                    DDS_UnsignedLong *stringSize, const Qos *base, const DDS_QosPrintFormat *format) {
    // A null string is accepted, because it asks for the size alone; stringSize is needed in both
    // modes.
    if (badParameter(self, r.submodule, method, "self") || badParameter(stringSize, r.submodule, method, "string_size") ||
        badParameter(format, r.submodule, method, "format") || badParameter(base, r.submodule, method, "base")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXXMLSaveContext context;
    // With a null string the capacity is 0 and the incoming *stringSize is not read, so a caller
    // that is measuring may leave it unset.
    if (!OVXXMLSaveContext_initialize(&context, string, string != nullptr ? *stringSize : 0)) {
        DDSLog_exception(r.submodule, "DDS_QosPolicy_setupOvxXmlSaveContext", DDS_LOG_INITIALIZE_FAILURE_s,
                         "saveContext");
        DDSLog_exception(r.submodule, method, DDS_LOG_INITIALIZE_FAILURE_s, "saveContext");
        return DDS_RETCODE_ERROR;
    }
    context.depth = format->indent;
    // The printAll address becomes a null base here, so save functions need to know nothing of the
    // sentinel.
    r.save(self, base == r.printAll ? nullptr : base, nullptr, &context, format);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The length leaves out the terminator. A text of 120 characters measures as 121; a buffer of
    // 120 fails because 120 <= 120, and *stringSize becomes 121 for the retry; a buffer of 121
    // passes and *stringSize keeps its value.
    const auto length = static_cast<DDS_UnsignedLong>(context.length);
    if (context.error != 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, r.submodule, method, OVX_LOG_ANY_FAILURE_s, "Failed to save %s",
                                  r.typeName);
        // A failed save leaves *stringSize as it was, since the length of a broken rendering is no
        // use to the caller.
        result = DDS_RETCODE_ERROR;
    } else if (string == nullptr) {
        *stringSize = length + 1;
    } else if (*stringSize <= length) {
        DDSLog_exception(r.submodule, method, DDS_LOG_BUFFER_TOO_SMALL_d, static_cast<int>(length));
        *stringSize = length + 1;
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    // Reached on success and on failure alike once the context is initialized; the length was
    // copied out before this.
    OVXXMLSaveContext_finalize(&context);
    return result;
}

// Only the members that differ from the initial value.
template <typename Qos>
DDS_ReturnCode_t toString(const Renderer<Qos> &r, const char *method, const Qos *self, char *string,
                          DDS_UnsignedLong *stringSize) {
    if (badParameter(self, r.submodule, method, "self") || badParameter(stringSize, r.submodule, method, "string_size")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Qos initial;
    // Gives initialize a defined starting state instead of stack contents.
    std::memset(static_cast<void *>(&initial), 0, sizeof initial);
    DDS_ReturnCode_t result = r.initialize(&initial);
    if (result != DDS_RETCODE_OK) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, r.submodule, method, DDS_LOG_INITIALIZE_FAILURE_s,
                                  "%s defaultQos", r.typeName);
        return result;
    }
    // Everything set here is false or zero, so the text starts at indentation depth 0.
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    // The base is the address of a local, so it can't be the printAll sentinel and the comparison
    // with the initial values takes place.
    result = toStringWithParams(r, method, self, string, stringSize, &initial, &format);
    if (result != DDS_RETCODE_OK) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, r.submodule, method, OVX_LOG_ANY_FAILURE_s,
                                  "Failed to obtain string for %s object", r.typeName);
    }
    // Runs whether or not the rendering succeeded, because initial was fully set up by then.
    r.finalize(&initial);
    return result;
}

// Prints what differs from the initial value to the log output, after the
// header when one is given; a value equal to it prints nothing.
template <typename Qos>
DDS_ReturnCode_t print(const Renderer<Qos> &r, const char *method, const Qos *self, const char *header) {
    if (self == nullptr) {
        DDSLog_exception(r.submodule, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong size = 0;
    // First of two passes: the null string makes this one measure. The size that comes back counts
    // the terminator, so 120 characters give 121.
    DDS_ReturnCode_t result = toString(r, method, self, nullptr, &size);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(r.submodule, method, OVX_LOG_FAILURE_TEMPLATE, r.typeName);
        return result;
    }
    char *text = OVXOsapiHeap_allocateString(size);
    if (text == nullptr) {
        DDSLog_exception(r.submodule, method, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "string");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_UnsignedLong capacity = size + 1;
    // The second pass renders the same value again, so self must not change between the two calls.
    result = toString(r, method, self, text, &capacity);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(r.submodule, method, OVX_LOG_FAILURE_TEMPLATE, r.typeName);
    } else if (size != 0 && strcasecmp(text, r.emptyElement) != 0) {
        const char *failure = nullptr;
        // The header goes out first, and the text is tried only when there is no header or the
        // header was printed. A failed header therefore suppresses the text. Both lengths passed
        // count the terminator.
        if (header != nullptr && !OVXLogString_printWithParams(-1, 0, 0, __FILE__, __LINE__, nullptr, header,
                                                               std::strlen(header) + 1)) {
            failure = "Couldn't print string header to stdout";
        } else if (!OVXLogString_printWithParams(-1, 0, 0, __FILE__, __LINE__, nullptr, text, size)) {
            failure = "Couldn't print string to stdout";
        }
        if (failure != nullptr) {
            DDSLog_exception(r.submodule, method, OVX_LOG_FAILURE_TEMPLATE, failure);
            result = DDS_RETCODE_ERROR;
        }
    }
    // The printing branches record their failure in result instead of returning, so the text is
    // freed on each path after its allocation.
    OVXOsapiHeap_freeString(text);
    return result;
}

// Equality that names the first policy that differs: firstDifference
// answers its label, or NULL when the values are equal.
template <typename Qos>
DDS_Boolean equals(const Qos *left, const Qos *right, const char *(*firstDifference)(const Qos &, const Qos &),
                   const char *function) {
    if (left == nullptr || right == nullptr) {
        // Two null pointers count as equal, one null and one value as unequal; neither case prints
        // a message.
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // The callback takes references, which is why the null cases are settled before it. It stops
    // at a label, so a caller learns of one difference per comparison.
    const char *label = firstDifference(*left, *right);
    if (label != nullptr) {
        OVXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, nullptr, "%s: %s unequal\n", function, label);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The outcome of a member-by-member copy: failed names the member that
// could not be copied, or is NULL.
inline DDS_ReturnCode_t copyOutcome(const char *failed, DDS_UnsignedLong submodule, const char *method) {
    // Lets a copy function chain its member copies, keep the name of the one that failed, and turn
    // it into a log entry and a return code in one place.
    if (failed != nullptr) {
        DDSLog_exception(submodule, method, DDS_LOG_COPY_FAILURE_s, failed);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The standalone frame around an element: the XML declaration, "dds",
// "qos_library" and "qos_profile".
inline void openStandaloneFrame(OVXXMLSaveContext *context) {
    // The blocks open from the outside in, and each raises the depth. closeStandaloneFrame must
    // follow on the same context to bring the depth back.
    DDS_XMLHelper_save_xmlHeader(context);
    DDS_XMLHelper_save_ddsHeader(context);
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_library",
                                         "QosLibrary");
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_profile",
                                         "QosProfile");
}

inline void closeStandaloneFrame(OVXXMLSaveContext *context) {
    // Closes in the reverse order of openStandaloneFrame, since XML elements have to nest.
    DDS_XMLHelper_save_tag("qos_profile", DDS_XMLHELPER_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag("qos_library", DDS_XMLHELPER_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_ddsFooter(context);
    // The declaration raised the level like an opening tag.
    --context->depth;
}

inline void openElement(const char *tag, const char *name, OVXXMLSaveContext *context) {
    // A null name leaves the attribute out altogether. The tag "a" with the name "b" is written as
    // a name="b", and with no name as plain a.
    if (name != nullptr) {
        DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s name=\"%s\"", tag, name);
    } else {
        DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    }
}

}  // namespace ddsqosrender
