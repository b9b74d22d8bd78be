// Text-to-value helpers of the element classes, the XML submodule's log
// helpers, and the file-info list.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/osapi/Md5.h"
#include "src/xml/XmlInternal.h"

namespace {

// Formats only once the level is known to be enabled, so disabled messages cost no formatting.
// Text beyond 1023 characters is cut off. The argument list is used up here; the calling wrapper
// starts and ends it.
void logV(int level, const char *method, const char *format, va_list ap) {
    if (!DDSLog_isEnabled(level, DDS_SUBMODULE_MASK_XML)) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, ap);
    // The finished text travels as an argument of "%s\n", so a percent sign that came in from the
    // XML is not read as a format again. File and line are those of this call, so only the method
    // name tells messages of different callers apart.
    OVXLogParamString_printWithParams(-1, level, DDS_LOG_MODULE_ID, __FILE__, __LINE__, method, "%s\n", text);
}

// Must run before checkValueAndText, conversionFailure and noDigit, which all write to the context
// without testing it. With no context there is nowhere to store an error, so the log entry is the
// only trace.
bool checkContext(OVXXMLContext *context, const char *method) {
    if (context == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, "context");
        return false;
    }
    return true;
}

// Needs a context that is not null. When both pointers are null, only "value" is reported.
bool checkValueAndText(const void *value, const char *str, OVXXMLContext *context, const char *method) {
    if (value == nullptr || str == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_BAD_PARAMETER_s, value == nullptr ? "value" : "str");
        context->error = 1;
        return false;
    }
    return true;
}

// Adds the line number only while a parse is attached to the context. The error flag is set in
// both cases, and it is how the void converters tell their caller that they failed.
void conversionFailure(OVXXMLContext *context, const char *method, const char *what) {
    if (context->parse != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVXXML_LOG_PARSER_PARSE_FAILURE_ds, context->line, what);
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVXXML_LOG_PARSER_PARSE_FAILURE_s, what);
    }
    context->error = 1;
}

void noDigit(OVXXMLContext *context, const char *method) {
    if (context->parse != nullptr) {
        DDS_XMLLog_errorI(method, "Line %d: No valid digit found", static_cast<int>(context->line));
    } else {
        DDS_XMLLog_errorI(method, "No valid digit found");
    }
    context->error = 1;
}

// The value is 64 bits wide so that one table type, and one result variable, can hold both the
// signed and the unsigned 32-bit range.
struct SymbolicValue {
    const char *name;
    DDS_LongLong value;
};

// Consulted before any digits are parsed. Several names share a number, so a result cannot be
// turned back into the name that was written: LENGTH_AUTO and AUTO_COUNT both give -2. Each value
// must fit DDS_Long, because DDS_XMLHelper_str_to_int narrows it without a further check.
constexpr SymbolicValue kSignedNames[] = {
    {"DDS_LENGTH_UNLIMITED", -1},
    {"LENGTH_UNLIMITED", -1},
    {"DDS_ALLOCATIONSETTINGS_INCREMENTAL_COUNT_AUTO", -1},
    {"ALLOCATIONSETTINGS_INCREMENTAL_COUNT_AUTO", -1},
    {"DDS_DURATION_AUTO_SEC", -1},
    {"DURATION_AUTO_SEC", -1},
    {"DDS_THREAD_STACK_SIZE_DEFAULT", -1},
    {"THREAD_STACK_SIZE_DEFAULT", -1},
    {"KLUV_TRANSPORT_UDPV4_SOCKET_BUFFER_SIZE_OS_DEFAULT", -1},
    {"KLUV_TRANSPORT_UDPV6_SOCKET_BUFFER_SIZE_OS_DEFAULT", -1},
    {"DDS_LENGTH_AUTO", -2},
    {"LENGTH_AUTO", -2},
    {"DDS_AUTO_COUNT", -2},
    {"AUTO_COUNT", -2},
    {"KLUV_TRANSPORT_UDPV4_SOCKET_BUFFER_SIZE_OS_MAX", -2},
    {"KLUV_TRANSPORT_UDPV6_SOCKET_BUFFER_SIZE_OS_MAX", -2},
    {"DDS_AUTO_MAX_TOTAL_INSTANCES", 0},
    {"AUTO_MAX_TOTAL_INSTANCES", 0},
    {"DDS_DURATION_ZERO_SEC", 0},
    {"DURATION_ZERO_SEC", 0},
    {"DDS_DURATION_INFINITE_SEC", 2147483647},
    {"DURATION_INFINITE_SEC", 2147483647},
    {"DDS_THREAD_PRIORITY_DEFAULT", -9999999},
    {"THREAD_PRIORITY_DEFAULT", -9999999},
    {"DDS_THREAD_PRIORITY_HIGH", -9999999},
    {"THREAD_PRIORITY_HIGH", -9999999},
    {"MAX_PRIORITY", -9999999},
    {"DDS_THREAD_PRIORITY_ABOVE_NORMAL", -9999999},
    {"THREAD_PRIORITY_ABOVE_NORMAL", -9999999},
    {"DDS_THREAD_PRIORITY_NORMAL", -9999999},
    {"THREAD_PRIORITY_NORMAL", -9999999},
    {"NORM_PRIORITY", -9999999},
    {"DDS_THREAD_PRIORITY_BELOW_NORMAL", -9999999},
    {"THREAD_PRIORITY_BELOW_NORMAL", -9999999},
    {"DDS_THREAD_PRIORITY_LOW", -9999999},
    {"THREAD_PRIORITY_LOW", -9999999},
    {"MIN_PRIORITY", -9999999},
    {"KLUV_TRANSPORT_UDPV4_SEND_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
    {"KLUV_TRANSPORT_UDPV4_RECV_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
    {"KLUV_TRANSPORT_UDPV6_SEND_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
    {"KLUV_TRANSPORT_UDPV6_RECV_SOCKET_BUFFER_SIZE_DEFAULT", 2097152},
};

// Used only for unsigned conversion; signed names such as LENGTH_UNLIMITED are not accepted there,
// nor are these names by the signed converters.
constexpr SymbolicValue kUnsignedNames[] = {
    {"DDS_DURATION_INFINITE_NSEC", 2147483647},
    {"DURATION_INFINITE_NSEC", 2147483647},
    {"DDS_DURATION_AUTO_NSEC", 0},
    {"DURATION_AUTO_NSEC", 0},
    {"DDS_DURATION_ZERO_NSEC", 0},
    {"DURATION_ZERO_NSEC", 0},
    {"DDS_RTPS_AUTO_ID", 0},
    {"RTPS_AUTO_ID", 0},
    {"BEST_COMPRESSION", 10},
    {"COMPRESSION_LEVEL_BEST_COMPRESSION", 10},
    {"DEFAULT", 10},
    {"COMPRESSION_LEVEL_DEFAULT", 10},
    {"BEST_SPEED", 1},
    {"COMPRESSION_LEVEL_BEST_SPEED", 1},
};

// Compares the whole text, ignoring case, and takes the first match. On a miss the value is left
// alone, so callers can go straight on to parseInteger with the same variable.
template <std::size_t N>
bool symbolic(const SymbolicValue (&table)[N], const char *text, DDS_LongLong *value) {
    for (const SymbolicValue &entry : table) {
        if (strcasecmp(entry.name, text) == 0) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

// A whole text of digits in base 10, or 16 after "0x"/"0X", with an optional
// leading minus for the signed case; the value must fit 32 bits.
bool parseInteger(const char *text, bool isSigned, DDS_LongLong *value) {
    std::string_view s(text);
    bool negative = false;
    // In the unsigned case the minus stays in the text, and from_chars refuses it for an unsigned
    // target. That also rejects a second minus, as in "--5".
    if (isSigned && !s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    // from_chars does not understand the prefix itself, so it is removed here, after the sign:
    // "-0x10" gives -16. A bare "0x" is too short for this branch and fails below, because the "x"
    // is left over.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    DDS_UnsignedLongLong magnitude = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // Comparing the end pointer rejects trailing characters: "12ab" stops after two digits and
    // fails. Leading blanks and a plus sign fail too, since from_chars skips neither, and a number
    // too large for 64 bits is reported through ec.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) {
        return false;
    }
    if (isSigned) {
        // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
        // Hexadecimal text is judged by its magnitude as well, so "0xFFFFFFFF" is refused as a
        // signed number and does not become -1.
        if (negative ? magnitude > 2147483648ULL : magnitude > 2147483647ULL) {
            return false;
        }
        *value = negative ? -static_cast<DDS_LongLong>(magnitude) : static_cast<DDS_LongLong>(magnitude);
    } else {
        if (magnitude > 4294967295ULL) {
            return false;
        }
        *value = static_cast<DDS_LongLong>(magnitude);
    }
    return true;
}

}  // namespace

// Only logs. It has no context to mark, so a caller that wants the parse to fail must set the
// error flag itself, as noDigit does.
void DDS_XMLLog_errorI(const char *method, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    logV(OVX_LOG_BIT_EXCEPTION, method, format, ap);
    va_end(ap);
}

// For conditions that do not stop the work, such as a mask name that is known but not supported.
void DDS_XMLLog_warnI(const char *method, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    logV(OVX_LOG_BIT_WARN, method, format, ap);
    va_end(ap);
}

void DDS_XMLLog_statusI(const char *method, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    logV(OVX_LOG_BIT_LOCAL, method, format, ap);
    va_end(ap);
}

// Logs and marks the context in one step. The text is formatted first because the log template
// takes a single finished string; it is cut at 899 characters. Without a context the line is given
// as 0 and no flag is set.
void DDS_XMLLog_parseErrorI(OVXXMLContext *context, const char *method, const char *format, ...) {
    char text[900];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVXXML_LOG_PARSER_PARSE_FAILURE_ds,
                     context != nullptr ? context->line : 0, text);
    if (context != nullptr) {
        context->error = 1;
    }
}

// Takes no context, so the caller has to pass the failure on by its own return value or flag.
void DDS_XMLLog_outOfResourcesI(const char *method) {
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, DDS_LOG_OUT_OF_RESOURCES_s, "memory");
}

// Does not look for the attribute; the caller has already found it absent. A context, if given, is
// marked as failed.
void DDS_XMLLog_requiredAttributeI(OVXXMLContext *context, const char *method, const char *attribute) {
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVXXML_LOG_PARSER_REQUIRED_ATTRIBUTE_FAILURE_ds,
                     context != nullptr ? context->line : 0, attribute);
    if (context != nullptr) {
        context->error = 1;
    }
}

// Matches the whole text, ignoring case, so "Yes" is true while " true" with a blank is not
// recognised. The return value says whether the text was understood, not what it means; on false
// the value is untouched and nothing is logged. The text must not be null.
bool DDS_XMLHelper_parseBooleanI(const char *text, bool *value) {
    static const char *const kTrueNames[] = {"true", "yes", "1", "DDS_BOOLEAN_TRUE", "BOOLEAN_TRUE"};
    static const char *const kFalseNames[] = {"false", "no", "0", "DDS_BOOLEAN_FALSE", "BOOLEAN_FALSE"};
    for (const char *name : kTrueNames) {
        if (strcasecmp(name, text) == 0) {
            *value = true;
            return true;
        }
    }
    for (const char *name : kFalseNames) {
        if (strcasecmp(name, text) == 0) {
            *value = false;
            return true;
        }
    }
    return false;
}

// A null context gives 0 after a log entry.
extern "C" DDS_C_API DDS_Long DDS_XMLContext_get_current_line_number(const OVXXMLContext *context) {
    if (context == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLContext_get_current_line_number", DDS_LOG_BAD_PARAMETER_s,
                         "context");
        return 0;
    }
    return context->line;
}

// The list alternates names and values and ends with a null pointer. The result points into that
// list, so it lives no longer than the list does. Null is returned both for an absent attribute
// and for bad arguments, but only the latter are logged.
extern "C" DDS_C_API const char *DDS_XMLHelper_get_attribute_value(const char **attr_list, const char *name) {
    static const char *const METHOD_NAME = "DDS_XMLHelper_get_attribute_value";
    if (attr_list == nullptr || name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         attr_list == nullptr ? "attr_list" : "name");
        return nullptr;
    }
    // Testing both halves of a pair stops the loop at a name without a value instead of stepping
    // over the terminator. Names are compared with case, and the first of two equal names wins.
    for (int i = 0; attr_list[i] != nullptr && attr_list[i + 1] != nullptr; i += 2) {
        if (std::strcmp(attr_list[i], name) == 0) {
            return attr_list[i + 1];
        }
    }
    return nullptr;
}

// The value is written only on success, so a default stored there beforehand survives a bad text.
// The caller learns of failure from the context's error flag.
extern "C" DDS_C_API void DDS_XMLHelper_str_to_boolean(DDS_Boolean *value, const char *str, OVXXMLContext *context) {
    static const char *const METHOD_NAME = "DDS_XMLHelper_str_to_boolean";
    if (!checkContext(context, METHOD_NAME) || !checkValueAndText(value, str, context, METHOD_NAME)) {
        return;
    }
    bool result = false;
    if (!DDS_XMLHelper_parseBooleanI(str, &result)) {
        conversionFailure(context, METHOD_NAME, "boolean expected");
        return;
    }
    *value = result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The quiet form of DDS_XMLHelper_str_to_int: the same names and digits, but no log entry and no
// error flag. Although the type is 64 bits wide, results stay within the signed 32-bit range.
bool DDS_XMLHelper_parseLongI(const char *text, DDS_LongLong *value) {
    return text != nullptr && (symbolic(kSignedNames, text, value) || parseInteger(text, true, value));
}

// Tries names first, then digits: "length_auto" gives -2 and "0x7f" gives 127. Numbers out of
// range are reported through noDigit like any other unusable text, and the value then keeps its
// old content.
extern "C" DDS_C_API void DDS_XMLHelper_str_to_int(DDS_Long *value, const char *str, OVXXMLContext *context) {
    static const char *const METHOD_NAME = "DDS_XMLHelper_str_to_int";
    if (!checkContext(context, METHOD_NAME) || !checkValueAndText(value, str, context, METHOD_NAME)) {
        return;
    }
    DDS_LongLong result = 0;
    if (!symbolic(kSignedNames, str, &result) && !parseInteger(str, true, &result)) {
        noDigit(context, METHOD_NAME);
        return;
    }
    *value = static_cast<DDS_Long>(result);
}

// Accepts 0 to 4294967295 and the unsigned names. Negative text fails instead of wrapping round.
extern "C" DDS_C_API void DDS_XMLHelper_str_to_unsigned_int(DDS_UnsignedLong *value, const char *str,
                                                            OVXXMLContext *context) {
    static const char *const METHOD_NAME = "DDS_XMLHelper_str_to_unsigned_int";
    if (!checkContext(context, METHOD_NAME) || !checkValueAndText(value, str, context, METHOD_NAME)) {
        return;
    }
    DDS_LongLong result = 0;
    if (!symbolic(kUnsignedNames, str, &result) && !parseInteger(str, false, &result)) {
        noDigit(context, METHOD_NAME);
        return;
    }
    *value = static_cast<DDS_UnsignedLong>(result);
}

// Knows only the two spellings of LENGTH_UNLIMITED; other symbolic names, such as LENGTH_AUTO,
// fail as having no digits. The bounds are inclusive and apply to the symbolic -1 too, so a caller
// that wants to allow it must pass a lowest of -1 or less.
extern "C" DDS_C_API void DDS_XMLHelper_str_to_int_with_interval(DDS_Long *value, const char *str, DDS_Long lowest,
                                                                 DDS_Long highest, OVXXMLContext *context) {
    static const char *const METHOD_NAME = "DDS_XMLHelper_str_to_int_with_interval";
    if (!checkContext(context, METHOD_NAME) || !checkValueAndText(value, str, context, METHOD_NAME)) {
        return;
    }
    DDS_LongLong result = 0;
    if (strcasecmp(str, "DDS_LENGTH_UNLIMITED") == 0 || strcasecmp(str, "LENGTH_UNLIMITED") == 0) {
        result = -1;
    } else if (!parseInteger(str, true, &result)) {
        noDigit(context, METHOD_NAME);
        return;
    }
    *value = static_cast<DDS_Long>(result);
    // By now the number has been stored, so an out-of-range value reaches the caller together with
    // the error flag, while unusable text leaves the value unchanged. Callers must go by the flag.
    if (result < lowest || result > highest) {
        char message[100];
        // The longest message, with two bounds of 11 characters each, has 58 characters and fits
        // the buffer.
        std::snprintf(message, sizeof(message), "integer in the interval [%d,%d] expected", static_cast<int>(lowest),
                      static_cast<int>(highest));
        conversionFailure(context, METHOD_NAME, message);
    }
}

extern "C" DDS_C_API void DDS_XMLHelper_str_to_double(DDS_Double *value, const char *str, OVXXMLContext *context) {
    static const char *const METHOD_NAME = "DDS_XMLHelper_str_to_double";
    if (!checkContext(context, METHOD_NAME) || !checkValueAndText(value, str, context, METHOD_NAME)) {
        return;
    }
    // from_chars reads the C locale's form whatever the process's locale.
    double result = 0;
    const char *end = str + std::strlen(str);
    const auto r = std::from_chars(str, end, result);
    // The whole text must be consumed: "1.5" passes, "1,5" stops at the comma and fails. A number
    // beyond the range of a double, such as "1e400", fails through ec.
    if (r.ec != std::errc() || r.ptr != end) {
        conversionFailure(context, METHOD_NAME, "double expected");
        return;
    }
    *value = result;
}

// Splits the text at '|', trims each piece, looks it up and ORs its bits into the mask. The mask
// is never cleared here, so callers set its starting value. Work stops at the first bad piece, and
// bits added by earlier pieces remain.
static DDS_Boolean DDS_XMLHelper_get_bitmask_values_unguardedI(DDS_Long *mask, const char *element_name,
                                                               const char *str, const DDS_XMLHelperMaskName *table,
                                                               DDS_UnsignedLong table_length, OVXXMLContext *context) {
    static const char *const METHOD_NAME = "DDS_XMLHelper_get_bitmask_values";
    OVXXMLContext local{};
    OVXXMLContext *ctx = context != nullptr ? context : &local;
    if (mask == nullptr || str == nullptr || table == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         mask == nullptr ? "mask" : (str == nullptr ? "str" : "table"));
        ctx->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    const char *element = element_name != nullptr ? element_name : "";
    // The limit counts the whole text, blanks and bars included: 2046 characters pass, 2047 do
    // not.
    if (std::strlen(str) > 2046) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_dss, ctx->line, element,
                         "mask too long");
        ctx->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    std::string_view text(str);
    // Empty text is a valid mask that adds nothing. Text made only of blanks is not caught here
    // and ends as malformed below.
    if (text.empty()) {
        return DDS_BOOLEAN_TRUE;
    }
    std::size_t start = 0;
    while (true) {
        // With "STDIO | REALTIME_PRIORITY" the bar is at index 6, so the first piece is "STDIO "
        // and the next search starts at 7. With the thread settings table the result is 0x02 |
        // 0x08 = 0x0a.
        const std::size_t bar = text.find('|', start);
        std::string_view piece =
            text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        // The cast matters because std::isspace is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes.
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) {
            piece.remove_suffix(1);
        }
        // A piece is not null-terminated inside the text, and both strcasecmp and the log call
        // need a terminated string.
        const std::string name(piece);
        // Reached by a doubled bar as well as by one at the start or end: for "STDIO|" the last
        // piece begins at the end of the text and is empty.
        if (name.empty()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_dss, ctx->line,
                             element, "is malformed");
            ctx->error = 1;
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_XMLHelperMaskName *match = nullptr;
        // The inner break leaves only the loop over names, so the outer condition also tests
        // match. The first matching row wins.
        for (DDS_UnsignedLong i = 0; i < table_length && match == nullptr; ++i) {
            // The second bound keeps the index within three names whatever count the row gives.
            for (DDS_UnsignedLong n = 0; n < table[i].name_count && n < 3; ++n) {
                if (table[i].names[n] != nullptr && strcasecmp(table[i].names[n], name.c_str()) == 0) {
                    match = &table[i];
                    break;
                }
            }
        }
        if (match == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVXXML_LOG_PARSER_PARSE_FAILURE_dss, ctx->line,
                             name.c_str(), "is not a valid mask");
            ctx->error = 1;
            return DDS_BOOLEAN_FALSE;
        }
        // An unsupported name is still a valid one: it adds no bits, is reported as a warning, and
        // the remaining pieces are processed.
        if (match->not_supported) {
            DDS_XMLLog_warnI(METHOD_NAME, "Parse warning at line %d: value '%s' is not supported",
                             static_cast<int>(ctx->line), name.c_str());
        } else {
            *mask |= match->value;
        }
        if (bar == std::string_view::npos) {
            return DDS_BOOLEAN_TRUE;
        }
        start = bar + 1;
    }
}

// Clears the mask before parsing, so the result depends on the text alone:
// "STDIO|PRIORITY_ENFORCE" gives 0x12, and empty text gives 0. MASK_DEFAULT carries no bits and
// therefore changes nothing when combined with other names.
extern "C" DDS_C_API DDS_Boolean DDS_XMLHelper_str_to_thread_settings_kind_mask(DDS_Long *mask,
                                                                                const char *element_name,
                                                                                const char *str,
                                                                                OVXXMLContext *context) {
    static const DDS_XMLHelperMaskName kThreadSettingsMask[] = {
        {0, 3, {"MASK_DEFAULT", "DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT", "THREAD_SETTINGS_KIND_MASK_DEFAULT"}, 0},
        {0x01, 3, {"FLOATING_POINT", "DDS_THREAD_SETTINGS_FLOATING_POINT", "THREAD_SETTINGS_FLOATING_POINT"}, 0},
        {0x02, 3, {"STDIO", "DDS_THREAD_SETTINGS_STDIO", "THREAD_SETTINGS_STDIO"}, 0},
        {0x08,
         3,
         {"REALTIME_PRIORITY", "DDS_THREAD_SETTINGS_REALTIME_PRIORITY", "THREAD_SETTINGS_REALTIME_PRIORITY"},
         0},
        {0x10, 3, {"PRIORITY_ENFORCE", "DDS_THREAD_SETTINGS_PRIORITY_ENFORCE", "THREAD_SETTINGS_PRIORITY_ENFORCE"}, 0},
    };
    // A null mask is passed on as it is; the bitmask function reports it and returns false.
    if (mask != nullptr) {
        *mask = 0;
    }
    // The 5 is the number of rows in the table above and must change with it, or new rows would
    // not be searched.
    return DDS_XMLHelper_get_bitmask_values(mask, element_name, str, kThreadSettingsMask, 5, context);
}

// Drops a leading "::", so "::Lib::Profile" becomes "Lib::Profile". The result points into the
// base's own name and is not a separate string. An object without a base gives null with no log
// entry.
extern "C" DDS_C_API const char *DDS_XMLHelper_get_qualified_base_name(DDS_XMLObject *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLHelper_get_qualified_base_name", DDS_LOG_BAD_PARAMETER_s,
                         "self");
        return nullptr;
    }
    DDS_XMLObject *base = DDS_XMLObject_get_base(self);
    if (base == nullptr) {
        return nullptr;
    }
    const char *name = OVXXMLObject_getFullyQualifiedName(base);
    if (name == nullptr) {
        return nullptr;
    }
    return std::strncmp(name, "::", 2) == 0 ? name + 2 : name;
}

// ---- File-info list ------------------------------------------------------

DDS_XMLFileInfoList *DDS_XMLFileInfoList_new() {
    auto *self = OVXOsapiHeap_allocateStructure<DDS_XMLFileInfoList>("DDS_XMLFileInfoList");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLFileInfoList_new", OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLFileInfoList)));
        return nullptr;
    }
    // Zeroing makes the list empty and its pool unused. The mark has to be set afterwards, or it
    // would be wiped out.
    std::memset(self, 0, sizeof(*self));
    self->initialized = DDS_XML_FILE_INFO_LIST_INITIALIZED;
    return self;
}

// Heap records can be reached only through the list, so they are released before the list itself.
// Null is accepted.
void DDS_XMLFileInfoList_delete(DDS_XMLFileInfoList *self) {
    if (self == nullptr) {
        return;
    }
    DDS_XMLFileInfoList_clear(self);
    OVXOsapiHeap_freeStructure(self);
}

// Empties the list but keeps it usable: the pool starts again from its first slot. Record pointers
// handed out earlier must not be used after this. Unlike the delete function, it needs a list that
// is not null.
void DDS_XMLFileInfoList_clear(DDS_XMLFileInfoList *self) {
    for (DDS_XMLFileInfo *record = self->head; record != nullptr;) {
        // Read before the record is freed, since the link is part of that memory.
        DDS_XMLFileInfo *next = record->next;
        // Pool records are part of the list's own allocation and must not be freed one by one.
        if (!record->fromPool) {
            OVXOsapiHeap_freeStructure(record);
        }
        record = next;
    }
    self->head = self->tail = nullptr;
    self->count = 0;
    self->poolInUse = 0;
}

namespace {

// The MD5 digest of a file's content, read in blocks of 1024 bytes.
bool digestFile(const char *fileName, unsigned char digest[16], const char *method) {
    // Checked before opening, because a path may name something other than a regular file, and
    // opening a FIFO, for example, can block. The check logs its own failures.
    if (DDS_XMLFile_checkI(fileName, method, true) != DDS_XMLFileState::Readable) {
        return false;
    }
    FILE *file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_FAILED_TO_OPEN_TEMPLATE, fileName);
        return false;
    }
    OVXOsapiMd5 md5;
    bool ok = OVXOsapiMd5_begin(&md5);
    unsigned char block[1024];
    while (ok) {
        const std::size_t n = std::fread(block, 1, sizeof(block), file);
        if (n > 0) {
            ok = OVXOsapiMd5_add(&md5, block, n);
        }
        // A short block means end of file or a read error, and ferror tells them apart. A file of
        // exactly 1024 bytes takes a second read that returns 0. An empty file gives the digest of
        // no bytes.
        if (n < sizeof(block)) {
            if (std::ferror(file)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_ANY_FAILURE_s, "read file");
                ok = false;
            }
            break;
        }
    }
    // The digest is completed only if every earlier step succeeded, but the file is closed either
    // way.
    ok = ok && OVXOsapiMd5_end(&md5, digest);
    std::fclose(file);
    return ok;
}

}  // namespace

// Identifies files by content, not by name: two paths with the same bytes share one record, and a
// file that has changed gets a new one. The list owns the returned record. Null means the file
// could not be digested or memory ran out, and alreadyListed is then false.
DDS_XMLFileInfo *DDS_XMLFileInfoList_assertFile(DDS_XMLFileInfoList *self, bool *alreadyListed, const char *fileName) {
    static const char *const METHOD_NAME = "DDS_XMLFileInfoList_assertFile";
    *alreadyListed = false;
    unsigned char digest[16];
    if (!digestFile(fileName, digest, METHOD_NAME)) {
        return nullptr;
    }
    for (DDS_XMLFileInfo *record = self->head; record != nullptr; record = record->next) {
        if (std::memcmp(record->digest, digest, sizeof(record->digest)) == 0) {
            *alreadyListed = true;
            return record;
        }
    }
    DDS_XMLFileInfo *record = nullptr;
    // Pool slots are handed out in order and come back only when the whole list is cleared. Once
    // they are used up, records come from the heap.
    if (self->poolInUse < DDS_XML_FILE_INFO_POOL_SIZE) {
        record = &self->pool[self->poolInUse++];
        // A slot used before a clear still holds its old links and digest, so it is wiped before
        // reuse.
        std::memset(record, 0, sizeof(*record));
        record->fromPool = true;
    } else {
        record = OVXOsapiHeap_allocateStructure<DDS_XMLFileInfo>("DDS_XMLFileInfo");
        if (record == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                             static_cast<int>(sizeof(DDS_XMLFileInfo)));
            return nullptr;
        }
        // Zeroing also leaves fromPool false, which is what makes the clear function free this
        // record.
        std::memset(record, 0, sizeof(*record));
    }
    std::memcpy(record->digest, digest, sizeof(record->digest));
    // Appends at the tail, so the list keeps the order in which files were first added. The next
    // link is already null from the zeroing, and head is set only for the first record.
    record->prev = self->tail;
    if (self->tail != nullptr) {
        self->tail->next = record;
    } else {
        self->head = record;
    }
    self->tail = record;
    ++self->count;
    return record;
}

// Keeps the trailing separator, so a file name can be appended directly: "/a/b.xml" gives "/a/". A
// path with no slash or backslash gives an empty string.
std::string DDS_XMLPath_directoryI(const std::string &path) {
    const std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

// Entry points: memory exhaustion becomes a failure, never an exception.

extern "C" DDS_C_API DDS_Boolean DDS_XMLHelper_get_bitmask_values(DDS_Long *mask, const char *element_name,
                                                                  const char *str, const DDS_XMLHelperMaskName *table,
                                                                  DDS_UnsignedLong table_length,
                                                                  OVXXMLContext *context) {
    return DDS_XMLGuardI("DDS_XMLHelper_get_bitmask_values", DDS_Boolean(DDS_BOOLEAN_FALSE), [&] {
        return DDS_XMLHelper_get_bitmask_values_unguardedI(mask, element_name, str, table, table_length, context);
    });
}

// Missing covers a null or empty name and any failure of stat, not just absence. The logMissing
// flag silences that case alone; a refusal is logged regardless. Since stat follows symbolic
// links, a link to a regular file is judged by its target.
DDS_XMLFileState DDS_XMLFile_checkI(const char *fileName, const char *method, bool logMissing) {
    struct stat info {};
    if (fileName == nullptr || fileName[0] == '\0' || ::stat(fileName, &info) != 0) {
        if (logMissing) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_FAILED_TO_OPEN_TEMPLATE,
                             fileName != nullptr ? fileName : "(null)");
        }
        return DDS_XMLFileState::Missing;
    }
    if (!S_ISREG(info.st_mode)) {
        DDS_XMLLog_errorI(method, "'%s' is not a regular file: not read", fileName);
        return DDS_XMLFileState::Refused;
    }
    // A file of exactly the maximum size is still readable.
    if (info.st_size > DDS_XML_FILE_SIZE_MAX) {
        DDS_XMLLog_errorI(method, "'%s' is larger than %lld bytes: not read", fileName, DDS_XML_FILE_SIZE_MAX);
        return DDS_XMLFileState::Refused;
    }
    return DDS_XMLFileState::Readable;
}
