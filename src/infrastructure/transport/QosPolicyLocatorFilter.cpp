// Locator filters and the multi-channel policy: filter expressions with the
// locators (or multicast destinations) of the samples that pass them, and
// the name of the content filter that evaluates them.
#include <cstring>

#include "core/osapi/Utility.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"

// Manages two policies that pair filter expressions with delivery addresses: locator filters and
// channels. Each element type has its own initialize, finalize and copy functions, and the
// sequence definitions plug these in, so that policy code handles whole lists through sequence
// calls. Both policies also carry a filter name, which is either a shared builtin constant or heap
// text, and the helpers at the top decide which of the two may be freed. Locator filters can also
// be filled from the presentation layer's property, into owned or loaned memory, while channels
// can be saved as XML. A policy has to be initialized before it is copied into, compared or
// finalized.
#define DDS_LOCATOR_FILTER_INITIALIZE(e_, params_) ((void)(params_), DDS_LocatorFilter_t_initialize(e_))
#define DDS_LOCATOR_FILTER_FINALIZE(e_, params_) ((void)(params_), DDS_LocatorFilter_t_finalize(e_))
// The macros adapt the one-argument element functions to the two-argument form used here, and the
// cast to void keeps the unused parameter from raising a warning. A change to what an element owns
// must be made in its initialize, finalize and copy functions together, since the sequence relies
// on all three.
DDS_SEQUENCE_DEFINE(DDS_LocatorFilterSeq, DDS_LocatorFilter_t, DDS_C_API, DDS_LOCATOR_FILTER_INITIALIZE,
                    DDS_LOCATOR_FILTER_FINALIZE, DDS_LocatorFilter_t_copy)

#define DDS_CHANNEL_INITIALIZE(e_, params_) ((void)(params_), DDS_ChannelSettings_t_initialize(e_))
#define DDS_CHANNEL_FINALIZE(e_, params_) ((void)(params_), DDS_ChannelSettings_t_finalize(e_))
DDS_SEQUENCE_DEFINE(DDS_ChannelSettingsSeq, DDS_ChannelSettings_t, DDS_C_API, DDS_CHANNEL_INITIALIZE,
                    DDS_CHANNEL_FINALIZE, DDS_ChannelSettings_t_copy)

extern "C" DDS_C_API const char *const DDS_SQLFILTER_NAME = "DDSSQL";
// The address of this constant matters as much as its text, because isBuiltinName compares
// pointers. A heap copy with the same characters does not count as builtin and has to be freed
// like any other string.
extern "C" DDS_C_API const char *const DDS_STRINGMATCHFILTER_NAME = "DDSSTRINGMATCH";
extern "C" DDS_C_API const char *const DDS_PRIFILTER_NAME = "DDSPRIFLTR";

using namespace ddsqos;

namespace {

DDS_Boolean toBoolean(bool b) { return b ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// The builtin names are shared: recognised by their address, never freed.
bool isBuiltinName(const char *name) {
    // Comparing addresses instead of text is what separates a constant from a duplicate of it. A
    // strdup'ed "DDSSQL" gives false here and is therefore released by its owner.
    return name != nullptr &&
           (name == DDS_SQLFILTER_NAME || name == DDS_STRINGMATCHFILTER_NAME || name == DDS_PRIFILTER_NAME);
}

// Leaves the slot null in both cases, so a builtin name is merely detached while heap text is
// freed. Calling it twice on the same slot is harmless.
void releaseName(char **slot) {
    if (!isBuiltinName(*slot)) {
        freeString(slot);
    }
    *slot = nullptr;
}

// Makes *slot name source. With keepBuiltinOnNull a NULL source leaves a
// builtin name in place. A builtin name is replaced, never freed. False
// when the copy cannot be made (*slot unchanged).
bool assignName(char **slot, const char *source, bool keepBuiltinOnNull) {
    if (source == nullptr) {
        // With the flag set, a slot holding DDS_SQLFILTER_NAME keeps it when the source is null,
        // but a slot holding heap text is still freed and cleared. Without the flag both end up
        // null.
        if (!(keepBuiltinOnNull && isBuiltinName(*slot))) {
            releaseName(slot);
        }
        return true;
    }
    // Equal text leaves the slot's pointer as it is, so a builtin name stays builtin when it is
    // assigned a copy of itself. This also covers a source that is the slot's own string.
    if (*slot != nullptr && std::strcmp(*slot, source) == 0) {
        return true;
    }
    // The duplicate is made before the old name is released, so a failed allocation loses nothing
    // and a source that points into the old name is still readable. The slot then owns heap text,
    // even if source was a builtin constant.
    char *copy = OVXOsapiUtility_strDuplicate(source);
    if (copy == nullptr) {
        return false;
    }
    releaseName(slot);
    *slot = copy;
    return true;
}

// Names differ only when both are set, distinct and different text.
bool namesMatch(const char *left, const char *right) {
    // A missing name acts as a wildcard: null against "DDSSQL" matches, "DDSSQL" against
    // "DDSSTRINGMATCH" does not. The relation is therefore not transitive, and two different names
    // can both match null.
    return left == nullptr || right == nullptr || left == right || std::strcmp(left, right) == 0;
}

// An expression copy that reuses the destination's buffer when it is
// large enough.
bool copyExpression(char **slot, const char *source) {
    if (source == nullptr) {
        freeString(slot);
        return true;
    }
    // The current text length serves as a lower bound for the buffer size, since no capacity is
    // stored. A slot with "x > 10" (6 characters) takes "x > 1" in place; after that only 5
    // characters are known to fit, so going back to "x > 10" allocates again.
    if (*slot != nullptr && std::strlen(*slot) >= std::strlen(source)) {
        // The extra byte carries the terminator. memmove is used because source may lie in the
        // same buffer as the destination, which memcpy does not permit.
        std::memmove(*slot, source, std::strlen(source) + 1);
        return true;
    }
    // The old expression is freed only once the longer copy exists, so on failure the slot still
    // holds its previous text.
    char *copy = OVXOsapiUtility_strDuplicate(source);
    if (copy == nullptr) {
        return false;
    }
    freeString(slot);
    *slot = copy;
    return true;
}

// Finalizes an owned, initialized sequence; otherwise only forgets it.
template <typename Seq>
void releaseOrReset(Seq *seq, DDS_Boolean (*setMaximum)(Seq *, DDS_Long), DDS_Boolean (*initialize)(Seq *)) {
    // The marker is tested first because the owned flag means something only in an initialized
    // sequence. Memory on loan belongs to someone else, so a loaned sequence is reset without
    // releasing its elements.
    if (seq->init_marker == DDS_SEQUENCE_MAGIC_NUMBER && seq->owned) {
        setMaximum(seq, 0);
    } else {
        initialize(seq);
    }
}

void warnBadParameter(const char *method) {
    DDSLog_warn(DDS_QOS_SUBMODULE, method, OVX_LOG_ANY_FAILURE_s, "bad parameter");
}

}  // namespace

// ---- Locator filter --------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_LocatorFilter_t_initialize(DDS_LocatorFilter_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_LocatorFilter_t_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Previous contents are overwritten, not released. A filter that already holds locators or an
    // expression must be finalized first, or that memory is lost.
    DDS_LocatorSeq_initialize(&self->locators);
    self->filter_expression = nullptr;
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_LocatorFilter_t_finalize(DDS_LocatorFilter_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_LocatorFilter_t_finalize", "self")) {
        return;
    }
    // Lowering the maximum to zero is how an owned sequence gives up its buffer; the sequence
    // structure itself remains part of the filter.
    DDS_LocatorSeq_set_maximum(&self->locators, 0);
    freeString(&self->filter_expression);
}

extern "C" DDS_C_API DDS_Boolean DDS_LocatorFilter_t_copy(DDS_LocatorFilter_t *self, const DDS_LocatorFilter_t *from) {
    static const char *const METHOD_NAME = "DDS_LocatorFilter_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The expression is copied before the locators, and nothing is rolled back. If the locator
    // copy fails, self already has the new expression with its earlier or partly copied locators,
    // so a false result means the element should not be used as a copy.
    if (!copyExpression(&self->filter_expression, from->filter_expression)) {
        return DDS_BOOLEAN_FALSE;
    }
    return toBoolean(DDS_LocatorSeq_copy(&self->locators, &from->locators) != nullptr);
}

extern "C" DDS_C_API DDS_Boolean DDS_LocatorFilter_t_equals(const DDS_LocatorFilter_t *left,
                                                            const DDS_LocatorFilter_t *right) {
    // Two null pointers are equal, and one null never equals a filter. The same convention is used
    // by the other equals functions here.
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    return toBoolean(DDS_LocatorSeq_equals(&left->locators, &right->locators) &&
                     stringEquals(left->filter_expression, right->filter_expression));
}

extern "C" DDS_C_API void DDS_LocatorFilterQosPolicy_initialize(DDS_LocatorFilterQosPolicy *self) {
    if (self == nullptr) {
        warnBadParameter("DDS_LocatorFilterQosPolicy_initialize");
        return;
    }
    DDS_LocatorFilterSeq_initialize(&self->locator_filters);
    // No name is chosen by default, unlike the multi-channel policy, which starts with a builtin
    // one.
    self->filter_name = nullptr;
}

extern "C" DDS_C_API void DDS_LocatorFilterQosPolicy_finalize(DDS_LocatorFilterQosPolicy *self) {
    if (self == nullptr) {
        warnBadParameter("DDS_LocatorFilterQosPolicy_finalize");
        return;
    }
    // A builtin name stays in the field, since it is not owned and needs no release. Heap text
    // goes through freeString.
    if (!isBuiltinName(self->filter_name)) {
        freeString(&self->filter_name);
    }
    // A filter list on loan is only detached here. This matters after a conversion into a loaned
    // buffer, where the expressions lie inside that buffer and are not separate heap strings.
    releaseOrReset(&self->locator_filters, DDS_LocatorFilterSeq_set_maximum, DDS_LocatorFilterSeq_initialize);
}

extern "C" DDS_C_API DDS_LocatorFilterQosPolicy *DDS_LocatorFilterQosPolicy_copy(
    DDS_LocatorFilterQosPolicy *self, const DDS_LocatorFilterQosPolicy *from) {
    static const char *const METHOD_NAME = "DDS_LocatorFilterQosPolicy_copy";
    if (self == nullptr || from == nullptr) {
        warnBadParameter(METHOD_NAME);
        return nullptr;
    }
    // A null source name does not erase a builtin name already in self. The name is assigned
    // before the list, so a null result can leave self with the new name and an incomplete list.
    if (!assignName(&self->filter_name, from->filter_name, true) ||
        DDS_LocatorFilterSeq_copy(&self->locator_filters, &from->locator_filters) == nullptr) {
        DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_LocatorFilterQosPolicy_equals(const DDS_LocatorFilterQosPolicy *left,
                                                                   const DDS_LocatorFilterQosPolicy *right) {
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    if (!namesMatch(left->filter_name, right->filter_name)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_LocatorFilterSeq_get_length(&left->locator_filters);
    // Comparing lengths first keeps every index in the loop valid for both sequences. Filters are
    // then compared by position, so the same filters in another order count as different.
    if (length != DDS_LocatorFilterSeq_get_length(&right->locator_filters)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_LocatorFilter_t_equals(DDS_LocatorFilterSeq_get_reference(&left->locator_filters, i),
                                        DDS_LocatorFilterSeq_get_reference(&right->locator_filters, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Works in two modes after setting the name: an owned sequence is resized and gets its own copies
// of the expressions, while a loaned one is filled within the buffer it already has, with
// expressions packed behind the filters. On an error the name and the filters converted so far
// stay changed.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_from_presentation_qos_property(
    DDS_LocatorFilterQosPolicy *self, const PRESLocatorFilterProperty *src) {
    static const char *const METHOD_NAME = "DDS_LocatorFilterQosPolicy_from_presentation_qos_property";
    const char *seqMethod = "DDS_LocatorFilterSeq_from_presentation_sequence";
    if (self == nullptr || src == nullptr) {
        DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_LocatorFilterSeq *seq = &self->locator_filters;
    if (!assignName(&self->filter_name, src->filterName, true)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "filter_name");
        return DDS_RETCODE_ERROR;
    }
    // When the source already describes this sequence's own buffer, with equal maximum and length,
    // there is nothing to convert. Going on would make the buffer both source and destination.
    if (static_cast<const void *>(src->filters) == DDS_LocatorFilterSeq_get_contiguous_bufferI(seq) &&
        src->maximum == DDS_LocatorFilterSeq_get_maximum(seq) && src->length == DDS_LocatorFilterSeq_get_length(seq)) {
        return DDS_RETCODE_OK;
    }
    // A null array or a non-positive length is treated as an empty list, so the loops below never
    // read src->filters without elements behind it.
    const DDS_Long count = src->length > 0 && src->filters != nullptr ? src->length : 0;
    if (count == 0) {
        if (!DDS_LocatorFilterSeq_set_length(seq, 0)) {
            DDSLog_exception(DDS_QOS_SUBMODULE, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Shared by the owned and the loaned path, which differ only in where the expression text is
    // stored.
    auto fillLocators = [&](DDS_LocatorFilter_t *filter, const PRESLocatorFilter &item) {
        if (DDS_LocatorSeq_from_presentation_qos_policy(&filter->locators, &item.locators) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_QOS_SUBMODULE, seqMethod, OVX_LOG_ANY_FAILURE_s,
                             "DDS_LocatorSeq_from_presentation_qos_policy failure");
            return false;
        }
        return true;
    };
    if (DDS_LocatorFilterSeq_has_ownership(seq)) {
        if (src->maximum < count) {
            DDSLog_exception(DDS_QOS_SUBMODULE, seqMethod, OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, src->maximum, count);
        }
        // The room requested is the source's maximum, not merely its length: with length 2 and
        // maximum 8 the sequence is asked to provide for 8. A source whose maximum is below its
        // length is rejected before any resizing.
        if (src->maximum < count || !DDS_LocatorFilterSeq_ensure_length(seq, count, src->maximum)) {
            DDSLog_exception(DDS_QOS_SUBMODULE, seqMethod, OVX_LOG_ANY_FAILURE_s,
                             "not enough space to store DDS_LocatorFilterSeq");
            return DDS_RETCODE_ERROR;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(seq, i);
            const PRESLocatorFilter &item = src->filters[i];
            // Existing elements may still hold expressions from an earlier conversion, and
            // copyExpression reuses or frees those as needed. This is allowed here because the
            // sequence owns its elements.
            if (!copyExpression(&filter->filter_expression, item.expression) || !fillLocators(filter, item)) {
                return DDS_RETCODE_ERROR;
            }
        }
        return DDS_RETCODE_OK;
    }
    // A loaned buffer holds the filters and, behind them, their
    // expressions; nothing may be written past its maximum filters' bytes.
    if (DDS_LocatorFilterSeq_get_maximum(seq) < count || !DDS_LocatorFilterSeq_set_length(seq, count)) {
        DDSLog_exception(DDS_QOS_SUBMODULE, seqMethod, OVX_LOG_ANY_FAILURE_s, "not enough space in sequence");
        return DDS_RETCODE_ERROR;
    }
    DDS_LocatorFilter_t *buffer = DDS_LocatorFilterSeq_get_contiguous_bufferI(seq);
    if (buffer == nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, seqMethod, OVX_LOG_ANY_FAILURE_s, "not enough space in sequence");
        return DDS_RETCODE_ERROR;
    }
    // The text area starts right after the filters in use and ends at the buffer's full capacity.
    // With maximum 4 and count 1 the bytes of three unused filters are available; with count equal
    // to maximum there are none, and any non-empty expression fails.
    char *next = reinterpret_cast<char *>(buffer + count);
    char *const end = reinterpret_cast<char *>(buffer + DDS_LocatorFilterSeq_get_maximum(seq));
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_LocatorFilter_t *filter = &buffer[i];
        const PRESLocatorFilter &item = src->filters[i];
        if (item.expression == nullptr || item.expressionLength <= 0) {
            // The old pointer is overwritten and not freed, because in a loaned buffer it may
            // point into the text area itself.
            filter->filter_expression = nullptr;
        } else {
            const auto bytes = static_cast<std::size_t>(item.expressionLength);
            // The size is compared with the space left instead of forming next + bytes first, so
            // no pointer beyond the buffer is ever computed.
            if (bytes > static_cast<std::size_t>(end - next)) {
                DDSLog_exception(DDS_QOS_SUBMODULE, seqMethod, OVX_LOG_ANY_FAILURE_s,
                                 "not enough space in sequence for filter expressions");
                return DDS_RETCODE_ERROR;
            }
            std::memcpy(next, item.expression, bytes);
            // The length has to include the terminator: "x > 1" comes with 6, and the sixth byte
            // is written as zero. A length of 5 would cost the last character.
            next[bytes - 1] = '\0';
            // The expression now points into the loaned buffer and lives as long as that buffer.
            // It must not be passed to freeString.
            filter->filter_expression = next;
            next += bytes;
        }
        if (!fillLocators(filter, item)) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// ---- Multi-channel ---------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_ChannelSettings_t_initialize(DDS_ChannelSettings_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_ChannelSettings_t_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TransportMulticastSettingsSeq_initialize(&self->multicast_settings);
    self->filter_expression = nullptr;
    // Marks the priority as not set; the XML output has a symbolic name for this value.
    self->priority = DDS_PUBLICATION_PRIORITY_UNDEFINED;
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API void DDS_ChannelSettings_t_finalize(DDS_ChannelSettings_t *self) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, "DDS_ChannelSettings_t_finalize", "self")) {
        return;
    }
    DDS_TransportMulticastSettingsSeq_set_maximum(&self->multicast_settings, 0);
    freeString(&self->filter_expression);
}

extern "C" DDS_C_API DDS_Boolean DDS_ChannelSettings_t_copy(DDS_ChannelSettings_t *self,
                                                            const DDS_ChannelSettings_t *from) {
    static const char *const METHOD_NAME = "DDS_ChannelSettings_t_copy";
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, DDS_QOS_SUBMODULE, METHOD_NAME, "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    // Nothing is undone when the second copy fails, so self may then combine the new expression
    // with its old priority. The priority is taken over only after both copies succeed.
    if (!copyExpression(&self->filter_expression, from->filter_expression) ||
        DDS_TransportMulticastSettingsSeq_copy(&self->multicast_settings, &from->multicast_settings) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->priority = from->priority;
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean DDS_ChannelSettings_t_equals(const DDS_ChannelSettings_t *left,
                                                              const DDS_ChannelSettings_t *right) {
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    return toBoolean(DDS_TransportMulticastSettingsSeq_is_equalI(&left->multicast_settings, &right->multicast_settings,
                                                                 "DDS_ChannelSettings_t_equals", DDS_BOOLEAN_FALSE) &&
                     left->priority == right->priority &&
                     stringEquals(left->filter_expression, right->filter_expression));
}

// Compares position by position, so reordered channels make the lists unequal, while two empty
// lists are equal. Used both for policy equality and to decide whether saving can be skipped.
static bool channelsEqual(const DDS_ChannelSettingsSeq *left, const DDS_ChannelSettingsSeq *right) {
    const DDS_Long length = DDS_ChannelSettingsSeq_get_length(left);
    if (length != DDS_ChannelSettingsSeq_get_length(right)) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_ChannelSettings_t_equals(DDS_ChannelSettingsSeq_get_reference(left, i),
                                          DDS_ChannelSettingsSeq_get_reference(right, i))) {
            return false;
        }
    }
    return true;
}

extern "C" DDS_C_API void DDS_ChannelSettingsSeq_save(const char *tag, const DDS_ChannelSettingsSeq *self,
                                                      const DDS_ChannelSettingsSeq *base, OVXXMLSaveContext *context) {
    // A list equal to base produces no output at all, not even an empty block. Without a base the
    // list is written in any case, even when it has no channels.
    if (context == nullptr || context->error || self == nullptr || tag == nullptr ||
        (base != nullptr && channelsEqual(self, base))) {
        return;
    }
    static const NamedValue kPriorities[] = {
        {DDS_PUBLICATION_PRIORITY_AUTOMATIC, "PUBLICATION_PRIORITY_AUTOMATIC"},
        {DDS_PUBLICATION_PRIORITY_UNDEFINED, "PUBLICATION_PRIORITY_UNDEFINED"},
    };
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    const DDS_Long length = DDS_ChannelSettingsSeq_get_length(self);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(self, i);
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_OPEN_BLOCK, context);
        // Elements are saved with no base, because once the lists differ the list is written whole
        // and each channel has to be complete in itself.
        DDS_TransportMulticastSettingsSeq_save("multicast_settings", &channel->multicast_settings, nullptr, context);
        DDS_XMLHelper_save_string("filter_expression", channel->filter_expression, nullptr, DDS_BOOLEAN_FALSE, context);
        // The two special priorities are written by name and any other value as a plain number, so
        // a priority of 5 appears as 5.
        if (const char *name = nameOf(kPriorities, channel->priority)) {
            DDS_XMLHelper_save_string("priority", name, nullptr, DDS_BOOLEAN_FALSE, context);
        } else {
            DDS_XMLHelper_save_long("priority", channel->priority, nullptr, DDS_BOOLEAN_FALSE, context);
        }
        DDS_XMLHelper_save_tag("element", DDS_XMLHELPER_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag(tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
}

extern "C" DDS_C_API void DDS_MultiChannelQosPolicy_initialize(DDS_MultiChannelQosPolicy *self) {
    if (self == nullptr) {
        warnBadParameter("DDS_MultiChannelQosPolicy_initialize");
        return;
    }
    DDS_ChannelSettingsSeq_initialize(&self->channels);
    // The cast only fits the constant into a non-const field; the text must not be modified
    // through it. Storing the constant itself, not a copy, is what lets finalize and assignName
    // recognise it as not owned.
    self->filter_name = const_cast<char *>(DDS_STRINGMATCHFILTER_NAME);
}

extern "C" DDS_C_API void DDS_MultiChannelQosPolicy_finalize(DDS_MultiChannelQosPolicy *self) {
    if (self == nullptr) {
        warnBadParameter("DDS_MultiChannelQosPolicy_finalize");
        return;
    }
    if (!isBuiltinName(self->filter_name)) {
        freeString(&self->filter_name);
    }
    // Channels are released through the sequence only when it owns them; a loaned list is
    // detached.
    releaseOrReset(&self->channels, DDS_ChannelSettingsSeq_set_maximum, DDS_ChannelSettingsSeq_initialize);
}

extern "C" DDS_C_API DDS_MultiChannelQosPolicy *DDS_MultiChannelQosPolicy_copy(DDS_MultiChannelQosPolicy *self,
                                                                               const DDS_MultiChannelQosPolicy *src) {
    static const char *const METHOD_NAME = "DDS_MultiChannelQosPolicy_copy";
    if (self == nullptr || src == nullptr) {
        warnBadParameter(METHOD_NAME);
        return nullptr;
    }
    // Here a null source name clears self's name even if it is builtin, in contrast to the locator
    // filter policy. As there, the name may already have changed when the channel copy fails.
    if (!assignName(&self->filter_name, src->filter_name, false) ||
        DDS_ChannelSettingsSeq_copy(&self->channels, &src->channels) == nullptr) {
        DDSLog_warn(DDS_QOS_SUBMODULE, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

extern "C" DDS_C_API DDS_Boolean DDS_MultiChannelQosPolicy_equals(const DDS_MultiChannelQosPolicy *left,
                                                                  const DDS_MultiChannelQosPolicy *right) {
    if (left == nullptr || right == nullptr) {
        return toBoolean(left == right);
    }
    return toBoolean(namesMatch(left->filter_name, right->filter_name) &&
                     channelsEqual(&left->channels, &right->channels));
}

extern "C" DDS_C_API void DDS_MultiChannelQosPolicy_save(const DDS_MultiChannelQosPolicy *self,
                                                         const DDS_MultiChannelQosPolicy *base,
                                                         OVXXMLSaveContext *context) {
    if (context == nullptr || context->error || self == nullptr ||
        (base != nullptr && DDS_MultiChannelQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("multi_channel", DDS_XMLHELPER_OPEN_BLOCK, context);
    // The channel list is compared with base once more on its own, so if only the filter name
    // differs, the block is written without a channels element.
    DDS_ChannelSettingsSeq_save("channels", &self->channels, base != nullptr ? &base->channels : nullptr, context);
    DDS_XMLHelper_save_string("filter_name", self->filter_name, base != nullptr ? base->filter_name : nullptr,
                              DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("multi_channel", DDS_XMLHELPER_CLOSE_BLOCK, context);
}
