// Prints one type-code declaration as IDL-like text. The printer measures
// and writes in the same walk, so that the size it reports is exactly what
// it writes.
#include "core/cdr/typecode/TypeCodePrint.h"

#include <cstring>
#include <string>

#include "core/cdr/typecode/TypeCode.h"
#include "core/osapi/Boundary.h"

namespace {

// Limits the nesting of sequences and arrays, the only kinds declarator descends into. Depth 256
// still prints; 257 makes the whole print fail.
constexpr unsigned kMaxDepth = 256;

// Null means the kind has no fixed keyword. declarator relies on that to go on to the kinds that
// need a bound, an element type or a name.
const char *primitiveName(DDS_UnsignedLong kind) {
    switch (kind) {
        case DDS_TK_NULL:
            return "null";
        case DDS_TK_SHORT:
            return "short";
        case DDS_TK_LONG:
            return "long";
        case DDS_TK_USHORT:
            return "unsigned short";
        case DDS_TK_ULONG:
            return "unsigned long";
        case DDS_TK_FLOAT:
            return "float";
        case DDS_TK_DOUBLE:
            return "double";
        case DDS_TK_BOOLEAN:
            return "boolean";
        case DDS_TK_CHAR:
            return "char";
        case DDS_TK_OCTET:
            return "octet";
        case DDS_TK_LONGLONG:
            return "long long";
        case DDS_TK_ULONGLONG:
            return "unsigned long long";
        case DDS_TK_LONGDOUBLE:
            return "long double";
        case DDS_TK_WCHAR:
            return "wchar";
        case DDS_TK_INT8:
            return "int8";
        case DDS_TK_UINT8:
            return "uint8";
        default:
            return nullptr;
    }
}

// Made for one declaration: the methods append to out from left to right and never take text back.
// When one returns false, out holds a partial text that must be discarded.
class Printer {
public:
    explicit Printer(const DDS_TypeCodeTextFormat *format) : indent_(format != nullptr ? format->indent : 0) {}

    std::string out;

    // Structs, value types, unions and enums print with their full body, an alias as a typedef,
    // and any other kind as a bare type expression.
    bool declaration(const DDS_TypeCode *tc) {
        DDS_TCKind kind;
        if (!OVXCdrTypeCode_get_kindFunc(tc, &kind)) {
            return false;
        }
        switch (kind) {
            case DDS_TK_STRUCT:
            case DDS_TK_VALUE:
                return aggregate(tc, kind);
            case DDS_TK_UNION:
                return unionDecl(tc);
            case DDS_TK_ENUM:
                return enumDecl(tc);
            case DDS_TK_ALIAS: {
                line();
                out += "typedef ";
                DDS_Boolean isPointer = 0;
                OVXCdrTypeCode_is_alias_pointer(tc, &isPointer);
                // Collects the array dimensions while the element type is printed, because they
                // belong after the alias name: an alias Grid of a 2 by 3 array of long prints as
                // "typedef long Grid[2][3];".
                std::string suffix;
                if (!declarator(OVXCdrTypeCode_get_content_type(tc), suffix, 0)) {
                    return false;
                }
                out += isPointer ? " *" : " ";
                out += nameOf(tc);
                out += suffix;
                out += ";";
                return true;
            }
            // There is no declared name here, so the dimensions follow the type directly, as in
            // "long[4]", and no semicolon ends the text.
            default: {
                line();
                std::string suffix;
                if (!declarator(tc, suffix, 0)) {
                    return false;
                }
                out += suffix;
                return true;
            }
        }
    }

private:
    // Counted in levels, not in spaces.
    DDS_UnsignedLong indent_;

    // Four spaces for each level: an indent of 1 with 2 extra gives 12. It starts no new line, so
    // the caller must have ended the previous one.
    void line(unsigned extra = 0) { out.append(4u * (indent_ + extra), ' '); }

    // A missing name prints as nothing; building a std::string from a null pointer would be
    // undefined.
    static std::string nameOf(const DDS_TypeCode *tc) {
        const char *name = OVXCdrTypeCode_get_name(tc);
        return name != nullptr ? name : "";
    }

    // An empty result stands for unbounded, and the callers test for it to leave the bound out. A
    // length of 16 gives "16", and one of 0x7FFFFFFF or more gives "".
    static std::string bound(const DDS_TypeCode *tc) {
        DDS_UnsignedLong length = 0;
        OVXCdrTypeCode_get_length(tc, &length);
        if (length >= OVXXCdrInterpreter_getUnboundedSize()) {
            return "";
        }
        return std::to_string(length);
    }

    // Appends the type expression of tc; array dimensions go to suffix,
    // after the declared name.
    bool declarator(const DDS_TypeCode *tc, std::string &suffix, unsigned depth) {
        DDS_TCKind kind;
        // depth grows by one for each sequence or array entered, so a chain of contents that never
        // ends is cut off here.
        if (depth > kMaxDepth || !OVXCdrTypeCode_get_kindFunc(tc, &kind)) {
            return false;
        }
        if (const char *p = primitiveName(kind)) {
            out += p;
            return true;
        }
        switch (kind) {
            case DDS_TK_STRING:
            case DDS_TK_WSTRING: {
                out += kind == DDS_TK_STRING ? "string" : "wstring";
                std::string b = bound(tc);
                if (!b.empty()) {
                    out += "<" + b + ">";
                }
                return true;
            }
            case DDS_TK_SEQUENCE: {
                out += "sequence<";
                // The element's dimensions stay inside the angle brackets and must not reach the
                // outer suffix. A sequence of up to 10 arrays of four longs prints as
                // "sequence<long[4], 10>".
                std::string inner;
                if (!declarator(OVXCdrTypeCode_get_content_type(tc), inner, depth + 1)) {
                    return false;
                }
                out += inner;
                std::string b = bound(tc);
                if (!b.empty()) {
                    out += ", " + b;
                }
                out += ">";
                return true;
            }
            case DDS_TK_ARRAY: {
                DDS_UnsignedLong count = 0;
                if (!OVXCdrTypeCode_get_array_dimension_count(tc, &count)) {
                    return false;
                }
                // Dimensions are added before the element type is visited, so the outer ones come
                // first: an array of 2 arrays of 3 longs gives the suffix "[2][3]" after "long".
                for (DDS_UnsignedLong i = 0; i < count; ++i) {
                    DDS_UnsignedLong d = 0;
                    if (!OVXCdrTypeCode_get_array_dimension(tc, i, &d)) {
                        return false;
                    }
                    suffix += '[';
                    suffix += std::to_string(d);
                    suffix += ']';
                }
                // Passes the same suffix on, unlike the sequence case, so that nested arrays
                // gather their dimensions behind one name.
                return declarator(OVXCdrTypeCode_get_content_type(tc), suffix, depth + 1);
            }
            case DDS_TK_RAW_BYTES:
            case DDS_TK_RAW_BYTES_KEYED:
                out += kind == DDS_TK_RAW_BYTES ? "raw_bytes<" : "keyed_raw_bytes<";
                // The brackets are printed even for an unbounded length, which gives
                // "raw_bytes<>".
                out += bound(tc) + ">";
                return true;
            // Structs, unions, enums and aliases appear by name only, without their bodies. This
            // is also what keeps a type that contains itself from being expanded without end.
            default:
                out += nameOf(tc);
                return true;
        }
    }

    // Prints prefix, type, name, dimensions and bit width in that order. It ends after the
    // semicolon with no line break, so that aggregate can still add its key or optional remark on
    // the same line.
    bool member(const DDS_TypeCode *tc, DDS_UnsignedLong i, unsigned extra, const char *prefix) {
        line(extra);
        out += prefix;
        DDS_Boolean isPointer = 0;
        OVXCdrTypeCode_is_member_pointer(tc, i, &isPointer);
        std::string suffix;
        if (!declarator(OVXCdrTypeCode_get_member_typeFunc(tc, i), suffix, 0)) {
            return false;
        }
        out += isPointer ? " *" : " ";
        const char *name = OVXCdrTypeCode_get_member_nameFunc(tc, i);
        out += name != nullptr ? name : "";
        out += suffix;
        // -1 marks a member that is not a bit field; a width of 3 prints as " : 3" after the name.
        DDS_Short bits = -1;
        if (OVXCdrTypeCode_get_member_bitfield_bits(tc, i, &bits) && bits != -1) {
            out += " : " + std::to_string(bits);
        }
        out += ";";
        return true;
    }

    // Writes the annotation with a trailing space, so the type keyword can follow at once. Nothing
    // is printed for the extensible kind or when the kind cannot be read.
    void extensibility(const DDS_TypeCode *tc) {
        DDS_ExtensibilityKind e;
        if (!OVXCdrTypeCode_get_extensibility_kind(tc, &e)) {
            return;
        }
        if (e == DDS_FINAL_EXTENSIBILITY) {
            out += "@final ";
        } else if (e == DDS_MUTABLE_EXTENSIBILITY) {
            out += "@mutable ";
        }
    }

    bool aggregate(const DDS_TypeCode *tc, DDS_TCKind kind) {
        line();
        extensibility(tc);
        out += kind == DDS_TK_STRUCT ? "struct " : "valuetype ";
        out += nameOf(tc);
        // A base of null kind counts as no base, the same as a null pointer, so neither prints a "
        // : " part.
        DDS_TCKind baseKind = DDS_TK_NULL;
        const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
        if (base != nullptr && OVXCdrTypeCode_get_kindFunc(base, &baseKind) && baseKind != DDS_TK_NULL) {
            out += " : " + nameOf(base);
        }
        out += " {\n";
        DDS_UnsignedLong count = 0;
        OVXCdrTypeCode_get_member_countFunc(tc, &count);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            const char *prefix = "";
            // Only value types name a visibility. Any value other than DDS_PRIVATE_MEMBER prints
            // as public.
            if (kind == DDS_TK_VALUE) {
                DDS_Short visibility = 1;
                OVXCdrTypeCode_get_member_visibility(tc, i, &visibility);
                prefix = visibility == DDS_PRIVATE_MEMBER ? "private " : "public ";
            }
            if (!member(tc, i, 1, prefix)) {
                return false;
            }
            DDS_Octet flags = DDS_TYPECODE_MEMBER_REQUIRED;
            OVXCdrTypeCode_get_member_flags(tc, i, &flags);
            // The flags are compared as one whole value and not tested bit by bit. A required
            // member gets no remark.
            if (flags == DDS_TYPECODE_MEMBER_KEY) {
                out += " //@key";
            } else if (flags == DDS_TYPECODE_MEMBER_OPTIONAL) {
                out += " //@optional";
            }
            out += "\n";
        }
        line();
        out += "};";
        return true;
    }

    bool unionDecl(const DDS_TypeCode *tc) {
        line();
        extensibility(tc);
        out += "union " + nameOf(tc) + " switch (";
        std::string suffix;
        if (!declarator(OVXCdrTypeCode_get_discriminator_type(tc), suffix, 0)) {
            return false;
        }
        out += ") {\n";
        DDS_UnsignedLong count = 0;
        // -1 matches no member index, so a union without a default prints no "default:" line.
        DDS_Long defaultIndex = -1;
        OVXCdrTypeCode_get_member_countFunc(tc, &count);
        OVXCdrTypeCode_get_default_index(tc, &defaultIndex);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_UnsignedLong labels = 0;
            OVXCdrTypeCode_get_member_label_count(tc, i, &labels);
            // One line for each label, all above the member they select: labels 1 and 2 give "case
            // 1:" and "case 2:" followed by a single member.
            for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                DDS_Long label = 0;
                OVXCdrTypeCode_get_member_label(tc, i, j, &label);
                line(1);
                out += "case " + std::to_string(label) + ":\n";
            }
            // Comes after the member's own labels, so a default member that also has label 5
            // prints "case 5:" and then "default:".
            if (static_cast<DDS_Long>(i) == defaultIndex) {
                line(1);
                out += "default:\n";
            }
            // Indented one level deeper than its case lines.
            if (!member(tc, i, 2, "")) {
                return false;
            }
            out += "\n";
        }
        line();
        out += "};";
        return true;
    }

    bool enumDecl(const DDS_TypeCode *tc) {
        line();
        extensibility(tc);
        out += "enum " + nameOf(tc) + " {\n";
        DDS_UnsignedLong count = 0;
        OVXCdrTypeCode_get_member_countFunc(tc, &count);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_Long ordinal = 0;
            OVXCdrTypeCode_get_member_ordinal(tc, i, &ordinal);
            const char *name = OVXCdrTypeCode_get_member_nameFunc(tc, i);
            line(1);
            // The ordinal is written for each enumerator, so gaps and values out of order survive
            // in the text.
            out += std::string(name != nullptr ? name : "") + " = " + std::to_string(ordinal);
            // The comma separates enumerators, and the last one gets only the line break.
            out += i + 1 < count ? ",\n" : "\n";
        }
        line();
        out += "};";
        return true;
    }
};

}  // namespace

// On entry length is the capacity of buffer, on success the size of the text with its terminator.
// With a null buffer the capacity is not read and only the size is reported, so a caller can ask
// first, allocate, and call again. A type printed as "long" needs 5.
bool OVXCdrTypeCodePrint_to_string_w_format(const DDS_TypeCode *tc, char *buffer, DDS_UnsignedLong *length,
                                            const DDS_TypeCodeTextFormat *format) {
    if (tc == nullptr || length == nullptr) {
        return false;
    }
    // The printer builds the text in a string before it is measured or
    // copied out.
    return OVXOsapi_guardedCall("OVXCdrTypeCodePrint_to_string_w_format", false, [&] {
        Printer printer(format);
        if (!printer.declaration(tc)) {
            return false;
        }
        const std::size_t needed = printer.out.size() + 1;
        // The size must fit the 32-bit length; the casts below would otherwise cut it short.
        if (needed > 0xFFFFFFFFu) {
            return false;
        }
        if (buffer == nullptr) {
            *length = static_cast<DDS_UnsignedLong>(needed);
            return true;
        }
        // A buffer that is too small is left untouched, and length still receives the size needed,
        // so the caller can retry after this false.
        if (*length < needed) {
            *length = static_cast<DDS_UnsignedLong>(needed);
            return false;
        }
        // needed counts the terminator that c_str supplies, so the copy ends the text as well.
        std::memcpy(buffer, printer.out.c_str(), needed);
        *length = static_cast<DDS_UnsignedLong>(needed);
        return true;
    });
}
