// Text printers of the QoS policies and values inside discovery samples.
// Every line goes to the log output; a heading names the value at the
// printer's level and its fields follow one level deeper.
#include "core/log/OsapiTemplates.h"
#include "core/osapi/Utility.h"
#include "src/builtin/BuiltinPrint.h"

namespace {

// The heading of a value; for a NULL value the NULL line follows and the
// caller prints nothing more.
bool heading(const void *value, const char *label, int indent) {
    // A NULL label becomes an empty string, because %s must not be given a NULL pointer; the line
    // then holds just the colon.
    OVXCdrType_printLine(indent, "%s:", label != nullptr ? label : "");
    if (value == nullptr) {
        OVXCdrType_printLine(indent + 1, "NULL");
        return false;
    }
    return true;
}

// A named enumerator: its preamble, then the value one level deeper.
void printEnum(const DDS_Long *value, const char *desc, const char *enumName, int indent) {
    // The value is read only when the preamble printer returns true, so a policy's enum field can
    // be handed over by address without a check here.
    if (OVXCdrType_printPreamble(value, desc, indent)) {
        OVXCdrType_printEnum(value, enumName, indent + 1);
    }
}

// The unsigned long printer reads a full DDS_UnsignedLong through its pointer. Passing the octet's
// own address would make it read the neighbouring bytes too, so the octet is first widened into a
// local.
void printOctetAsUnsigned(DDS_Octet octet, const char *desc, int indent) {
    const DDS_UnsignedLong widened = octet;
    OVXCdrType_printUnsignedLong(&widened, desc, indent);
}

// The "name[i]"-style labels of the property and data-tag printers, cut at
// limit bytes; false when the label could not be made.
template <std::size_t N>
bool label(char (&buffer)[N], std::size_t limit, const char *stem, DDS_Long i, bool logFailure) {
    // The smaller of limit and N bounds the write, so a limit larger than the buffer cannot
    // overrun it. Both limits in use fit the largest index: "propagate[2147483647]" is 21
    // characters plus the terminator, 22 of 23 bytes, and "value[2147483647]" takes 18 of 20.
    const int n = OVXOsapiUtility_snprintf(buffer, limit < N ? limit : N, "%s[%d]", stem, static_cast<int>(i));
    // A finished label has at least its brackets and a digit, so zero counts as a failure just as
    // a negative result does.
    if (n < 1) {
        if (logFailure) {
            DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, "DDS_PropertyQosPolicyPlugin_print",
                             OVX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd, static_cast<int>(limit),
                             static_cast<int>(i), n);
        }
        return false;
    }
    return true;
}

// Properties and data tags: maximum and length, then name[i], value[i] (and
// for properties propagate[i]) of every element.
template <typename Seq, typename Element, typename Get>
void printNameValues(const Seq &seq, DDS_Long maximum, DDS_Long length, const char *desc, std::size_t limit,
                     bool logFailure, int indent, Get get) {
    // The sequence's address serves as the value for the preamble; when that printer returns
    // false, neither the counts nor the elements are touched.
    if (!OVXCdrType_printPreamble(&seq, desc, indent)) {
        return;
    }
    // The counts arrive by value, and the addresses of these parameters are what the long printer
    // reads. Both lines appear for an empty sequence as well.
    OVXCdrType_printLong(&maximum, "maximum", indent + 1);
    OVXCdrType_printLong(&length, "length", indent + 1);
    // One buffer serves every label in turn, so each label has to be printed before the next one
    // is made. Its 24 bytes cover both limits the callers pass, 23 and 20.
    char text[24];
    for (DDS_Long i = 0; i < length; ++i) {
        // The getter may yield NULL for an element. Its name and value are then printed from NULL
        // pointers and propagate as false, so the numbering of the later elements does not shift.
        const Element *e = get(i);
        if (!label(text, limit, "name", i, logFailure)) {
            // A label that cannot be made ends the whole list, not just this element.
            return;
        }
        OVXCdrType_printString(e != nullptr ? e->name : nullptr, text, indent + 1);
        if (!label(text, limit, "value", i, logFailure)) {
            return;
        }
        OVXCdrType_printString(e != nullptr ? e->value : nullptr, text, indent + 1);
        // Decided at compile time per element type. For an element without a propagate member the
        // block is discarded, which lets data tags share this template with properties.
        if constexpr (requires { e->propagate; }) {
            if (!label(text, limit, "propagate", i, logFailure)) {
                return;
            }
            const DDS_Boolean propagate = e != nullptr ? e->propagate : DDS_BOOLEAN_FALSE;
            OVXCdrType_printBoolean(&propagate, text, indent + 1);
        }
    }
}

}  // namespace

extern "C" {

// The nanoseconds are padded to nine digits so that the line reads as a decimal fraction: sec 1
// and nanosec 5000000 give "1.005000000 s", where unpadded digits would read as one and a half
// seconds. An infinite duration gets no special text; its raw fields are printed.
DDS_C_API void DDS_Duration_tPlugin_print(const DDS_Duration_t *self, const char *desc, int indent) {
    if (OVXCdrType_printPreamble(self, desc, indent)) {
        OVXCdrType_printLine(indent + 1, "%d.%09d s", static_cast<int>(self->sec), static_cast<int>(self->nanosec));
    }
}

DDS_C_API void DDS_DurabilityQosPolicyPlugin_print(const DDS_DurabilityQosPolicy *self, int indent) {
    if (heading(self, "durability", indent)) {
        printEnum(&self->kind, "kind", "DDS_DurabilityQosPolicyKind", indent + 1);
    }
}

DDS_C_API void DDS_DurabilityServiceQosPolicyPlugin_print(const DDS_DurabilityServiceQosPolicy *self, const char *desc,
                                                          int indent) {
    if (!OVXCdrType_printPreamble(self, desc, indent)) {
        return;
    }
    // The duration prints its own preamble at the level given here and its value one level deeper,
    // two levels below this policy's preamble.
    DDS_Duration_tPlugin_print(&self->service_cleanup_delay, "service_cleanup_delay", indent + 1);
    printEnum(&self->history_kind, "history_kind", "DDS_HistoryQosPolicyKind", indent + 1);
    OVXCdrType_printLong(&self->history_depth, "history_depth", indent + 1);
    OVXCdrType_printLong(&self->max_samples, "max_samples", indent + 1);
    OVXCdrType_printLong(&self->max_instances, "max_instances", indent + 1);
    OVXCdrType_printLong(&self->max_samples_per_instance, "max_samples_per_instance", indent + 1);
}

DDS_C_API void DDS_DestinationOrderQosPolicyPlugin_print(const DDS_DestinationOrderQosPolicy *self, int indent) {
    if (heading(self, "destination_order", indent)) {
        printEnum(&self->kind, "kind", "DDS_DestinationOrderQosPolicyKind", indent + 1);
        printEnum(&self->scope, "scope", "DDS_DestinationOrderQosPolicyScopeKind", indent + 1);
    }
}

DDS_C_API void DDS_PresentationQosPolicyPlugin_print(const DDS_PresentationQosPolicy *self, int indent) {
    if (heading(self, "presentation", indent)) {
        printEnum(&self->access_scope, "access_scope", "DDS_PresentationQosPolicyAccessScopeKind", indent + 1);
        OVXCdrType_printBoolean(&self->coherent_access, "coherent_access", indent + 1);
        OVXCdrType_printBoolean(&self->ordered_access, "ordered_access", indent + 1);
    }
}

// A NULL policy prints nothing at all, unlike the printers built on heading(), which leave a
// heading and a NULL line. The test has to come first because the arguments below take the address
// of a member of self.
DDS_C_API void DDS_PropertyQosPolicyPlugin_print(const DDS_PropertyQosPolicy *self, int indent) {
    if (self != nullptr) {
        // Elements are fetched through the sequence's own accessor, so this printer does not
        // depend on which kind of buffer the sequence uses.
        printNameValues<DDS_PropertySeq, DDS_Property_t>(
            self->value, DDS_PropertySeq_get_maximum(&self->value), DDS_PropertySeq_get_length(&self->value),
            "property", 23, true, indent, [&](DDS_Long i) { return DDS_PropertySeq_get_reference(&self->value, i); });
    }
}

DDS_C_API void DDS_DataRepresentationQosPolicyPlugin_print(const DDS_DataRepresentationQosPolicy *self, int indent) {
    if (!OVXCdrType_printPreamble(self, "representation", indent)) {
        return;
    }
    DDS_BuiltinPrint_sequenceT(self->value, OVXCdrType_printShort, "value", indent + 1);
    // compression_settings sits at the level of "representation" itself.
    const DDS_CompressionSettings_t *compression = &self->compression_settings;
    if (OVXCdrType_printPreamble(compression, "compression_settings", indent)) {
        OVXCdrType_printUnsignedLong(&compression->compression_ids, "compression_ids", indent + 1);
        OVXCdrType_printUnsignedLong(&compression->writer_compression_level, "writer_compression_level", indent + 1);
        OVXCdrType_printLong(&compression->writer_compression_threshold, "writer_compression_threshold", indent + 1);
    }
}

// Works as the property printer does, with a NULL value printing nothing, but logFailure is false:
// a label that cannot be made ends the list without a log message.
DDS_C_API void DDS_DataTagQosPolicyPlugin_print(const DDS_DataTags *self, int indent) {
    if (self != nullptr) {
        printNameValues<DDS_TagSeq, DDS_Tag>(self->tags, DDS_TagSeq_get_maximum(&self->tags),
                                             DDS_TagSeq_get_length(&self->tags), "data_tags", 20, false, indent,
                                             [&](DDS_Long i) { return DDS_TagSeq_get_reference(&self->tags, i); });
    }
}

// The heading text comes from the caller, so one printer can serve differently named entities;
// heading() copes with a NULL desc.
DDS_C_API void DDS_EntityNameQosPolicyPlugin_print(const DDS_EntityNameQosPolicy *self, const char *desc, int indent) {
    if (heading(self, desc, indent)) {
        OVXCdrType_printString(self->name, "name", indent + 1);
        OVXCdrType_printString(self->role_name, "role_name", indent + 1);
    }
}

// name is the address of a string pointer, not the string itself, as a sequence element would be
// passed. A NULL address and a NULL string both print NULL. With desc "[0]" and the string A the
// line is [0]: "A"; with a NULL desc it is just "A" in its quotes.
DDS_C_API void DDS_PartitionQosPolicyPlugin_printPartitionName(const void *name, const char *desc, int indent) {
    const char *text = name != nullptr ? *static_cast<const char *const *>(name) : nullptr;
    const char *prefix = desc != nullptr ? desc : "";
    const char *separator = desc != nullptr ? ": " : "";
    if (text == nullptr) {
        OVXCdrType_printLine(indent, "%s%sNULL", prefix, separator);
    } else {
        OVXCdrType_printLine(indent, "%s%s\"%s\"", prefix, separator, text);
    }
}

DDS_C_API void DDS_Locator_tPlugin_print(const void *value, const char *desc, int indent) {
    const DDS_Locator_t *locator = static_cast<const DDS_Locator_t *>(value);
    // Without a desc the heading is left out, yet the fields keep their level of indent + 1.
    if (desc != nullptr) {
        OVXCdrType_printLine(indent, "%s:", desc);
    }
    if (locator == nullptr) {
        OVXCdrType_printLine(indent + 1, "NULL");
        return;
    }
    OVXCdrType_printLong(&locator->kind, "kind", indent + 1);
    OVXCdrType_printUnsignedLong(&locator->port, "port", indent + 1);
    // Each address byte takes three characters, two hex digits and a space, and the one extra byte
    // holds the final terminator.
    char address[3 * DDS_LOCATOR_ADDRESS_LENGTH_MAX + 1];
    for (int i = 0; i < DDS_LOCATOR_ADDRESS_LENGTH_MAX; ++i) {
        // The size of 4 covers three characters and a terminator. Each terminator lands at 3 * i +
        // 3, where the next byte's digits overwrite it, and the last one fills the final element
        // of the array. The precision keeps a leading zero, so 10 is written as "0a".
        OVXOsapiUtility_snprintf(address + 3 * i, 4, "%.2x ", static_cast<unsigned>(locator->address[i]));
    }
    OVXCdrType_printLine(indent + 1, "address:  %s", address);
}

DDS_C_API void DDS_ProductVersion_tPlugin_print(const DDS_ProductVersion_t *self, int indent) {
    if (heading(self, "product_version", indent)) {
        // These octets go to the unsigned long printer, while the protocol version below hands its
        // octets to the octet printer.
        printOctetAsUnsigned(self->major, "major", indent + 1);
        printOctetAsUnsigned(self->minor, "minor", indent + 1);
        printOctetAsUnsigned(self->release, "release", indent + 1);
        printOctetAsUnsigned(self->revision, "revision", indent + 1);
    }
}

DDS_C_API void DDS_ProtocolVersion_tPlugin_print(const DDS_ProtocolVersion_t *self, int indent) {
    if (heading(self, "rtps_protocol_version", indent)) {
        OVXCdrType_printOctet(&self->major, "major", indent + 1);
        OVXCdrType_printOctet(&self->minor, "minor", indent + 1);
    }
}

DDS_C_API void DDS_VendorId_tPlugin_print(const DDS_VendorId_t *self, int indent) {
    if (heading(self, "rtps_vendor_id", indent)) {
        OVXCdrType_printArray(self->vendorId, DDS_VENDOR_ID_LENGTH_MAX, 1, OVXCdrType_printOctet, "vendorId",
                              indent + 1);
    }
}

DDS_C_API void DDS_ContentFilterProperty_tPlugin_print(const DDS_ContentFilterProperty_t *self, int indent) {
    if (!heading(self, "content_filter_property", indent)) {
        return;
    }
    OVXCdrType_printString(self->content_filter_topic_name, "content_filter_topic_name", indent + 1);
    OVXCdrType_printString(self->related_topic_name, "related_topic_name", indent + 1);
    OVXCdrType_printString(self->filter_class_name, "filter_class_name", indent + 1);
    OVXCdrType_printString(self->filter_expression, "filter_expression", indent + 1);
    const DDS_StringSeq &parameters = self->expression_parameters;
    // A negative length is turned into 0 before the conversion to unsigned; -1 would otherwise
    // become 4294967295 elements.
    const DDS_UnsignedLong length = parameters.length > 0 ? static_cast<DDS_UnsignedLong>(parameters.length) : 0;
    // The pointer array is used only when it is the sole buffer set. If both buffers are set the
    // contiguous one wins, and if neither is, the other branch prints an empty array.
    if (parameters.contiguous_buffer == nullptr && parameters.discontiguous_buffer != nullptr) {
        OVXCdrType_printStringPointerArray(const_cast<const char *const *const *>(parameters.discontiguous_buffer),
                                           length, "expression_parameters", indent + 1);
    } else {
        // With no contiguous buffer the length is forced to 0, so the printer is never asked to
        // read elements through a NULL pointer.
        OVXCdrType_printStringArray(parameters.contiguous_buffer, parameters.contiguous_buffer != nullptr ? length : 0,
                                    "expression_parameters", indent + 1);
    }
}

}  // extern "C"
