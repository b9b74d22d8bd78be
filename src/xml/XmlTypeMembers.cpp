// The members of type elements: every attribute of a member element (its
// kind, id, shape, access and annotations) read into the type code of the
// struct, value type, union or typedef that holds it. The type elements
// themselves are next door; this file is what all of them share.
#include <strings.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/osapi/Md5.h"
#include "core/osapi/Utf.h"
#include "src/typecode/TypeCodeImpl.h"
#include "src/xml/XmlTypeHelpers.h"

namespace ddsxmltype {

// Callers record a name here and then build the type with a provisional value, so the three
// indexes must identify the exact place that waits for it. An index of -1 means that level does
// not apply: a string or sequence bound passes -1 for the dimension and label, and a typedef
// passes -1 for the member.
bool addSymbol(DDS_XMLObject *owner, DDS_XMLSymbolKind kind, const std::string &text, OVXXMLContext *ctx,
               DDS_TCKind tcKind, DDS_Long memberIndex, DDS_Long dimensionIndex, DDS_Long labelIndex) {
    return DDS_XMLTypes_addSymbolI(owner, kind, text, ctx, "DDS_XMLSymbol_new", tcKind, memberIndex, dimensionIndex,
                                   labelIndex);
}

}  // namespace ddsxmltype

using namespace ddsxmltype;

namespace {

// Several spellings share one kind, so a member declared "long" and one declared "int32" get the
// same primitive type code. The lookup in memberElementType compares names exactly, including
// case. "string", "wstring" and "nonBasic" are handled before the table is searched, so adding
// them here would have no effect.
constexpr PrimitiveName kPrimitiveNames[] = {
    {"boolean", DDS_TK_BOOLEAN},
    {"octet", DDS_TK_OCTET},
    {"byte", DDS_TK_OCTET},
    {"char", DDS_TK_CHAR},
    {"char8", DDS_TK_CHAR},
    {"int8", DDS_TK_INT8},
    {"uint8", DDS_TK_UINT8},
    {"short", DDS_TK_SHORT},
    {"int16", DDS_TK_SHORT},
    {"unsignedShort", DDS_TK_USHORT},
    {"uint16", DDS_TK_USHORT},
    {"wchar", DDS_TK_WCHAR},
    {"char16", DDS_TK_WCHAR},
    {"char32", DDS_TK_WCHAR},
    {"long", DDS_TK_LONG},
    {"int32", DDS_TK_LONG},
    {"unsignedLong", DDS_TK_ULONG},
    {"uint32", DDS_TK_ULONG},
    {"float", DDS_TK_FLOAT},
    {"float32", DDS_TK_FLOAT},
    {"double", DDS_TK_DOUBLE},
    {"float64", DDS_TK_DOUBLE},
    {"longLong", DDS_TK_LONGLONG},
    {"int64", DDS_TK_LONGLONG},
    {"unsignedLongLong", DDS_TK_ULONGLONG},
    {"uint64", DDS_TK_ULONGLONG},
    {"longDouble", DDS_TK_LONGDOUBLE},
    {"float128", DDS_TK_LONGDOUBLE},
};

// The cast is unchecked, so the object must belong to an extension class whose userData really is
// a DDS_XMLTypeCodeParserParams. The readers take the unbounded string and sequence lengths from
// it.
DDS_XMLTypeCodeParserParams *paramsOf(const DDS_XMLObject *object) {
    return static_cast<DDS_XMLTypeCodeParserParams *>(object->extensionClass->userData);
}

// Member ids hashed from a name: the first four bytes of its MD5 digest,
// little-endian, masked to 28 bits.
DDS_Long hashId(const std::string &text) {
    unsigned char digest[16] = {};
    OVXOsapiMd5_compute(text.data(), text.size(), digest);
    // The bytes are put together by hand so that the id does not depend on the byte order of the
    // machine that parses the document.
    const DDS_UnsignedLong value =
        static_cast<DDS_UnsignedLong>(digest[0]) | (static_cast<DDS_UnsignedLong>(digest[1]) << 8) |
        (static_cast<DDS_UnsignedLong>(digest[2]) << 16) | (static_cast<DDS_UnsignedLong>(digest[3]) << 24);
    // With a digest that begins 11 22 33 44 (hex), value is 0x44332211 and the id becomes
    // 0x04332211. Clearing the top four bits also keeps the result non-negative once it is a
    // signed DDS_Long.
    return static_cast<DDS_Long>(value & 0x0FFFFFFFu);
}

// ---- Annotations --------------------------------------------------------

bool fitsKind(DDS_TCKind kind, const DDS_ExpressionValue &v) {
    switch (kind) {
        case DDS_TK_SHORT:
            return v.value.ll >= SHRT_MIN && v.value.ll <= SHRT_MAX;
        case DDS_TK_LONG:
            return v.value.ll >= INT_MIN && v.value.ll <= INT_MAX;
        case DDS_TK_CHAR:
        case DDS_TK_INT8:
            // A char takes both the signed and the unsigned spelling of a byte, while int8 stops
            // at 127: 200 passes for a char and is refused for an int8.
            return v.value.ll >= -128 && v.value.ll <= (kind == DDS_TK_CHAR ? 255 : 127);
        case DDS_TK_WCHAR:
            // wchar is evaluated as a signed number although its range starts at 0, which lets a
            // negative value be recognised as such and refused.
            return v.value.ll >= 0 && v.value.ll <= 0xFFFF;
        case DDS_TK_USHORT:
            return v.value.ull <= 0xFFFF;
        case DDS_TK_ULONG:
            return v.value.ull <= 0xFFFFFFFFull;
        case DDS_TK_BOOLEAN:
            return v.value.ull <= 1;
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
            return v.value.ull <= 0xFF;
        case DDS_TK_FLOAT:
            // Infinities and NaN pass, since a float can hold them. A finite double beyond the
            // largest float, such as 1e39, is refused because the conversion in storeValue could
            // not represent it.
            return !std::isfinite(v.value.d) || std::fabs(v.value.d) <= 3.4028234663852886e38;
        default:
            // The remaining numeric kinds, double and the two 64-bit integers, are as wide as the
            // field they were evaluated in, so there is nothing left to narrow.
            return true;
    }
}

// Expects a value that fitsKind has accepted for the same kind. raw is zeroed before the field of
// the kind is written, so a kind without a case of its own ends up with its kind set and a value
// of zero. Strings and enumerators do not come through here; readAnnotation fills their slots
// directly.
void storeValue(DDS_AnnotationParameterValue *slot, DDS_TCKind kind, const DDS_ExpressionValue &v) {
    slot->kind = kind;
    slot->value.raw = 0;
    switch (kind) {
        case DDS_TK_SHORT:
            slot->value.short_value = static_cast<DDS_Short>(v.value.ll);
            break;
        case DDS_TK_LONG:
            slot->value.long_value = static_cast<DDS_Long>(v.value.ll);
            break;
        case DDS_TK_USHORT:
            slot->value.ushort_value = static_cast<DDS_UnsignedShort>(v.value.ull);
            break;
        case DDS_TK_ULONG:
            slot->value.ulong_value = static_cast<DDS_UnsignedLong>(v.value.ull);
            break;
        case DDS_TK_FLOAT:
            slot->value.float_value = static_cast<DDS_Float>(v.value.d);
            break;
        case DDS_TK_DOUBLE:
            slot->value.double_value = v.value.d;
            break;
        case DDS_TK_BOOLEAN:
            slot->value.boolean_value = static_cast<DDS_Boolean>(v.value.ull);
            break;
        case DDS_TK_CHAR:
            slot->value.char_value = static_cast<DDS_Char>(v.value.ll);
            break;
        case DDS_TK_OCTET:
            slot->value.octet_value = static_cast<DDS_Octet>(v.value.ull);
            break;
        case DDS_TK_INT8:
            slot->value.int8_value = static_cast<DDS_Int8>(v.value.ll);
            break;
        case DDS_TK_UINT8:
            slot->value.uint8_value = static_cast<DDS_UInt8>(v.value.ull);
            break;
        case DDS_TK_WCHAR:
            slot->value.wchar_value = static_cast<DDS_Wchar>(v.value.ll);
            break;
        case DDS_TK_LONGLONG:
            slot->value.longlong_value = v.value.ll;
            break;
        case DDS_TK_ULONGLONG:
            slot->value.ulonglong_value = v.value.ull;
            break;
        default:
            break;
    }
}

// A comparable double of a stored numeric annotation.
double numeric(const DDS_AnnotationParameterValue &v) {
    switch (v.kind) {
        case DDS_TK_SHORT:
            return v.value.short_value;
        case DDS_TK_LONG:
            return v.value.long_value;
        case DDS_TK_USHORT:
            return v.value.ushort_value;
        case DDS_TK_ULONG:
            return v.value.ulong_value;
        case DDS_TK_FLOAT:
            return v.value.float_value;
        case DDS_TK_DOUBLE:
            return v.value.double_value;
        case DDS_TK_CHAR:
            return v.value.char_value;
        case DDS_TK_OCTET:
            return v.value.octet_value;
        case DDS_TK_INT8:
            return v.value.int8_value;
        case DDS_TK_UINT8:
            return v.value.uint8_value;
        case DDS_TK_WCHAR:
            return v.value.wchar_value;
        case DDS_TK_LONGLONG:
            return static_cast<double>(v.value.longlong_value);
        case DDS_TK_ULONGLONG:
            return static_cast<double>(v.value.ulonglong_value);
        default:
            return 0;
    }
}

// Reads one of "default", "min" or "max" into its slot of ann. base must already have its aliases
// resolved, because the kind taken from it decides which attributes are allowed and how the text
// is parsed. Strings are copied, enumerators are looked up by name, and everything else is
// evaluated as an expression, checked for range and stored.
bool readAnnotation(DDS_XMLTypeObject *owner, const char **attr, OVXXMLContext *ctx, OVXXCdrTypeCodeAnnotations *ann,
                    const DDS_TypeCode *base, const char *which, bool optional, const char *method) {
    const char *text = DDS_XMLAttributeI(attr, which);
    // An absent attribute is a success that leaves the slot untouched. checkAnnotations takes a
    // slot kind of 0 to mean "not given", so this relies on the annotations of a new member
    // starting out that way.
    if (text == nullptr) {
        return true;
    }
    const DDS_TCKind kind = kindOf(base);
    const bool isDefault = std::strcmp(which, "default") == 0;
    const bool numericKind = kind == DDS_TK_SHORT || kind == DDS_TK_LONG || kind == DDS_TK_USHORT ||
                             kind == DDS_TK_ULONG || kind == DDS_TK_FLOAT || kind == DDS_TK_DOUBLE ||
                             kind == DDS_TK_CHAR || kind == DDS_TK_OCTET || kind == DDS_TK_LONGLONG ||
                             kind == DDS_TK_ULONGLONG || kind == DDS_TK_WCHAR || kind == DDS_TK_INT8 ||
                             kind == DDS_TK_UINT8;
    // These kinds can have a default but no order to compare by, so min and max on them are
    // refused, as is any annotation on a kind in neither group, such as a struct.
    const bool defaultOnly =
        kind == DDS_TK_BOOLEAN || kind == DDS_TK_ENUM || kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
    if (!numericKind && !(isDefault && defaultOnly)) {
        DDS_XMLLog_errorI(method,
                          isDefault ? "Parse error at line %d: default annotation is not supported for this type"
                                    : "Parse error at line %d: min/max annotation is not supported for this type",
                          static_cast<int>(ctx->line));
        // The log call above is not given the context, so the error flag has to be raised by hand
        // on each failure path of this method.
        ctx->error = 1;
        return false;
    }
    // Union members are exempt because readMemberKind marks every one of them optional; without
    // the exception no union member could have a default.
    if (isDefault && optional && !DDS_XMLObject_tagEqualsIgnoringCaseI(&owner->base, "union")) {
        DDS_XMLLog_errorI(method, "Parse error at line %d: default annotation is not supported for optional members",
                          static_cast<int>(ctx->line));
        ctx->error = 1;
        return false;
    }
    // Any name other than "default" and "min" selects the max slot, so which has to be one of the
    // three names that the caller loops over.
    DDS_AnnotationParameterValue *slot =
        isDefault ? &ann->default_value : (std::strcmp(which, "min") == 0 ? &ann->min_value : &ann->max_value);
    if (kind == DDS_TK_STRING) {
        const std::size_t length = std::strlen(text);
        char *copy = OVXOsapiHeap_allocateString(length);
        if (copy == nullptr) {
            DDS_XMLLog_errorI(method, "Parse error at line %d: error setting default string",
                              static_cast<int>(ctx->line));
            ctx->error = 1;
            return false;
        }
        // The copy is needed because the type code outlives the attribute text. It takes length +
        // 1 bytes so that the terminator comes along.
        std::memcpy(copy, text, length + 1);
        // Marks the string in the slot as belonging to the annotations. It is set only once the
        // copy exists, so a failed allocation leaves neither the flag nor the slot changed.
        ann->_owns_strings = 1;
        slot->kind = DDS_TK_STRING;
        slot->value.string_value = copy;
        return true;
    }
    if (kind == DDS_TK_WSTRING) {
        // The UTF-8 text becomes UTF-16, as wide strings hold it.
        std::vector<DDS_Wchar> wide;
        for (const char *p = text; *p != '\0';) {
            DDS_UnsignedLong cp = 0;
            const int n = OVXOsapiUtility_stringUtf8ToCodepoint(&cp, p);
            // A decoded length of 0 is the failure signal. It must end the loop, since p would
            // otherwise never advance.
            if (n == 0) {
                DDS_XMLLog_errorI(method, "Parse error at line %d: default '%s' is not valid UTF-8",
                                  static_cast<int>(ctx->line), text);
                ctx->error = 1;
                return false;
            }
            DDS_UnsignedShort high = 0;
            DDS_UnsignedShort low = 0;
            // A code point above U+FFFF takes two units: U+1F600 is stored as D83D DE00. One that
            // fits in 16 bits is stored as a single unit.
            if (OVXOsapiUtility_stringUtf16ToSurrogatePair(&high, &low, cp)) {
                wide.push_back(high);
                wide.push_back(low);
            } else {
                wide.push_back(static_cast<DDS_Wchar>(cp));
            }
            p += n;
        }
        // The terminator is added before the allocation, so wide.size() already counts it both
        // there and in the memcpy.
        wide.push_back(0);
        auto *copy = OVXOsapiHeap_allocateArray<DDS_Wchar>(wide.size(), "DDS_Wchar");
        if (copy == nullptr) {
            DDS_XMLLog_errorI(method, "Parse error at line %d: error setting default string",
                              static_cast<int>(ctx->line));
            ctx->error = 1;
            return false;
        }
        std::memcpy(copy, wide.data(), wide.size() * sizeof(DDS_Wchar));
        ann->_owns_strings = 1;
        slot->kind = DDS_TK_WSTRING;
        slot->value.wstring_value = copy;
        return true;
    }
    if (kind == DDS_TK_ENUM) {
        // Only the part after the last colon is compared, so "Color::RED" and "RED" both find the
        // enumerator RED. The qualifier itself is not checked against the enum's name.
        const char *colon = std::strrchr(text, ':');
        const char *name = colon != nullptr ? colon + 1 : text;
        for (DDS_UnsignedLong i = 0; i < base->member_count; ++i) {
            if (std::strcmp(base->members[i].name, name) == 0) {
                slot->kind = DDS_TK_ENUM;
                slot->value.raw = 0;
                // The slot holds the enumerator's ordinal, not its position i: in an enum with A =
                // 10 and B = 20, a default of B stores 20.
                slot->value.enum_value = base->members[i].ordinal;
                return true;
            }
        }
        DDS_XMLLog_errorI(method, "Parse error at line %d: enumerator '%s' not found", static_cast<int>(ctx->line),
                          text);
        ctx->error = 1;
        return false;
    }
    DDS_ExpressionValue v{};
    const bool isSignedKind = kind == DDS_TK_SHORT || kind == DDS_TK_LONG || kind == DDS_TK_CHAR ||
                              kind == DDS_TK_INT8 || kind == DDS_TK_WCHAR || kind == DDS_TK_LONGLONG;
    // Evaluating in the widest type of the same family keeps an out-of-range value intact until
    // fitsKind sees it. For a short, "40000" arrives as the 64-bit number 40000 and is refused
    // instead of wrapping to a negative value.
    v.kind = (kind == DDS_TK_FLOAT || kind == DDS_TK_DOUBLE) ? DDS_TK_DOUBLE
                                                             : (isSignedKind ? DDS_TK_LONGLONG : DDS_TK_ULONGLONG);
    // Any nonzero result is a failure here. Unlike a bound or dimension in evaluateBound, an
    // annotation cannot wait for a constant that is defined later.
    if (DDS_XMLObject_evaluate_expression(&owner->base, &v, text, true, ctx->line, ctx) != 0) {
        DDS_XMLLog_errorI(method, "Parse error at line %d: error evaluating annotation expression",
                          static_cast<int>(ctx->line));
        ctx->error = 1;
        return false;
    }
    if (!fitsKind(kind, v)) {
        DDS_XMLLog_errorI(method, "Parse error at line %d: %s value '%s' is out of the range of the member's type",
                          static_cast<int>(ctx->line), which, text);
        ctx->error = 1;
        return false;
    }
    storeValue(slot, kind, v);
    return true;
}

// Runs once all three annotations have been read, because each test needs more than one of them.
// The comparisons are strict, so a default equal to min or max is accepted, and so is min equal to
// max.
bool checkAnnotations(const OVXXCdrTypeCodeAnnotations *ann, OVXXMLContext *ctx, const char *method) {
    const bool hasMin = ann->min_value.kind != 0;
    const bool hasMax = ann->max_value.kind != 0;
    // String, enum and boolean defaults are left out because numeric has no meaningful value for
    // them. readAnnotation refuses min and max for those kinds, so the last test below finds
    // nothing to complain about for them either.
    const bool hasDefault = ann->default_value.kind != 0 && ann->default_value.kind != DDS_TK_STRING &&
                            ann->default_value.kind != DDS_TK_WSTRING && ann->default_value.kind != DDS_TK_ENUM &&
                            ann->default_value.kind != DDS_TK_BOOLEAN;
    bool ok = true;
    if (hasMin && hasMax && numeric(ann->min_value) > numeric(ann->max_value)) {
        ok = false;
    }
    if (hasDefault && ((hasMin && numeric(ann->default_value) < numeric(ann->min_value)) ||
                       (hasMax && numeric(ann->default_value) > numeric(ann->max_value)))) {
        ok = false;
    }
    // Without a default the implied one is 0, and it must lie within the limits. min 5 with max 10
    // is refused unless a default is given; min -5 with max 10 passes.
    if (!hasDefault && ((hasMin && numeric(ann->min_value) > 0) || (hasMax && numeric(ann->max_value) < 0))) {
        ok = false;
    }
    if (!ok) {
        DDS_XMLLog_errorI(method,
                          "Parse error at line %d: annotation values are inconsistent. You must have min <= default <= "
                          "max. If min or max is specified and min > 0 or max < 0, you must specify the default",
                          static_cast<int>(ctx->line));
        ctx->error = 1;
    }
    return ok;
}

// ---- Numbers of member attributes ---------------------------------------

// Evaluates a bound or dimension expression. Returns 1 for a value, 0 for a
// name that waits for the end of the types element, -1 for a failure.
int evaluateBound(DDS_XMLTypeObject *owner, const std::string &text, DDS_TCKind kind, DDS_ExpressionValue &v,
                  OVXXMLContext *ctx, const char *method) {
    // The kind set here asks the evaluator for a result of that type, so the caller must read the
    // matching field: ll for a length, ull for a dimension.
    v.kind = kind;
    const int rc = DDS_XMLObject_evaluate_expression(&owner->base, &v, text.c_str(), false, ctx->line, ctx);
    // This test has to precede the general one, as an unresolved name is also a nonzero result but
    // must not fail the element.
    if (rc == DDS_XML_EXPRESSION_UNRESOLVED) {
        return 0;
    }
    if (rc != 0) {
        DDS_XMLLog_parseErrorI(ctx, method, "error evaluating expression");
        return -1;
    }
    return 1;
}

// A length attribute (stringMaxLength, sequenceMaxLength): -1 and absence
// mean the type context's unbounded length.
bool readLength(DDS_XMLTypeObject *owner, const char *text, const char *attribute, DDS_TCKind tcKind,
                DDS_Long memberIndex, DDS_Long unbounded, DDS_UnsignedLong *bound, OVXXMLContext *ctx,
                const char *method) {
    if (text == nullptr) {
        *bound = static_cast<DDS_UnsignedLong>(unbounded);
        return true;
    }
    DDS_ExpressionValue v{};
    const int rc = evaluateBound(owner, DDS_XMLTrimI(text), DDS_TK_LONGLONG, v, ctx, method);
    if (rc < 0) {
        return false;
    }
    if (rc == 0) {
        *bound = 1;
        // The bound has been set to 1 for now, so that a valid type code can be built. The symbol
        // entry records the kind and member whose bound the expression belongs to, for use once
        // the name is known.
        return addSymbol(&owner->base, DDS_XML_SYMBOL_EXPRESSION, DDS_XMLTrimI(text), ctx, tcKind, memberIndex, -1, -1);
    }
    // -1 passes and becomes the unbounded length, while 0 and 2147483647 are the ends of the
    // ordinary range. -2 is reported as too small and 2147483648 as too large. Evaluating in 64
    // bits is what makes the second case detectable.
    if (v.value.ll > 2147483647 || v.value.ll < -1) {
        DDS_XMLLog_parseErrorI(ctx, method, "value of '%s' too %s: range is [0, 2147483647] or -1 for unbounded",
                               attribute, v.value.ll > 0 ? "large" : "small");
        return false;
    }
    *bound = static_cast<DDS_UnsignedLong>(v.value.ll == -1 ? unbounded : v.value.ll);
    return true;
}

// Appends one entry to dims for each comma-separated expression. An expression that cannot be
// resolved yet still gets an entry, so positions in dims match positions in the text.
bool readDimensions(DDS_XMLTypeObject *owner, const char *text, DDS_Long memberIndex,
                    std::vector<DDS_UnsignedLong> &dims, OVXXMLContext *ctx, const char *method) {
    std::vector<std::string> items;
    std::string current;
    for (const char *p = text;; ++p) {
        // The terminator is treated like a comma, so the last item is stored before the loop ends.
        // Empty text therefore gives one empty item rather than none.
        if (*p == ',' || *p == '\0') {
            items.push_back(DDS_XMLTrimI(current.c_str()));
            current.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            current += *p;
        }
    }
    // One trailing comma is tolerated: "3,4," gives 3 and 4. Only a single empty item is dropped,
    // so "3,4,," still fails below as an empty dimension, and "," is left with one empty item and
    // fails as having no dimension.
    if (items.size() > 1 && items.back().empty()) {
        items.pop_back();
    }
    if (items.size() == 1 && items[0].empty()) {
        DDS_XMLLog_parseErrorI(ctx, method, "at least one dimension is required");
        return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) {
            DDS_XMLLog_parseErrorI(ctx, method, "error processing array dimensions: empty dimension");
            return false;
        }
        DDS_ExpressionValue v{};
        const int rc = evaluateBound(owner, items[i], DDS_TK_ULONGLONG, v, ctx, method);
        if (rc < 0) {
            return false;
        }
        if (rc == 0) {
            // The entry carries the position i, so for "3,N" with N unknown it points at dimension
            // 1 of the member.
            if (!addSymbol(&owner->base, DDS_XML_SYMBOL_EXPRESSION, items[i], ctx, DDS_TK_ARRAY, memberIndex,
                           static_cast<DDS_Long>(i), -1)) {
                return false;
            }
            // A provisional size of 1 keeps the number of dimensions right and lets the array be
            // created; 0 would lie outside the range that resolved dimensions must meet.
            dims.push_back(1);
            continue;
        }
        if (v.value.ull == 0 || v.value.ull > 4294967295ull) {
            DDS_XMLLog_parseErrorI(ctx, method, "value of 'arrayDimensions' too %s: range is [1, 4294967295]",
                                   v.value.ull == 0 ? "small" : "large");
            return false;
        }
        dims.push_back(static_cast<DDS_UnsignedLong>(v.value.ull));
    }
    return true;
}

// Type codes a member creates for itself and deletes when it is added.
struct Owned {
    std::vector<DDS_TypeCode *> list;
    ~Owned() {
        for (DDS_TypeCode *tc : list) {
            DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
            DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
        }
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc) {
        // A null passes straight through without being recorded, so callers can wrap a factory
        // call in keep and test the result for failure.
        if (tc != nullptr) {
            try {
                // Growing the list can throw. The type code is not yet owned by anyone at that
                // point, so it is deleted before the exception goes on.
                list.push_back(tc);
            } catch (...) {
                DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
                DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
                throw;
            }
        }
        return tc;
    }
};

// What the attributes of a member element say, read in document order
// before the member is added.
struct MemberSpec {
    bool isTypedef = false;
    bool isUnion = false;
    const char *type = nullptr;
    std::string name;
    bool optional = false;
    DDS_Octet flag = DDS_TYPECODE_MEMBER_REQUIRED;
    DDS_Long id = 0;
    bool hashed = false;  // the id came from "hashid"
    DDS_Long index = -1;  // the member's place in its type; -1 for a typedef
    std::vector<DDS_UnsignedLong> dims;
    bool sequence = false;
    // Has a meaning only while sequence is true; shapeMember does not look at it otherwise.
    DDS_UnsignedLong sequenceBound = 0;
    DDS_Long bits = DDS_TYPECODE_NOT_BITFIELD;
    DDS_Short visibility = DDS_PUBLIC_MEMBER;
    bool pointer = false;
};

// name, type, key, optional, required and mustUnderstand.
bool readMemberKind(const char **attr, MemberSpec &m, OVXXMLContext *ctx, const char *method) {
    const char *name = DDS_XMLAttributeI(attr, "name");
    // A bit field may go without a name, and a typedef takes its name from its own element, so in
    // those two cases the name is left empty.
    if (name == nullptr && DDS_XMLAttributeI(attr, "bitField") == nullptr && !m.isTypedef) {
        DDS_XMLLog_requiredAttributeI(ctx, method, "name");
        return false;
    }
    m.name = name != nullptr ? name : "";
    m.type = DDS_XMLAttributeI(attr, "type");
    if (m.type == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, method, "type");
        return false;
    }
    bool key = false;
    if (!readBoolean(attr, "key", &key, ctx, method)) {
        return false;
    }
    bool optionalValue = false;
    bool requiredValue = false;
    const bool hasOptional = DDS_XMLAttributeI(attr, "optional") != nullptr;
    const bool hasRequired = DDS_XMLAttributeI(attr, "required") != nullptr;
    if (!readBoolean(attr, "optional", &optionalValue, ctx, method) ||
        !readBoolean(attr, "required", &requiredValue, ctx, method)) {
        return false;
    }
    // The two attributes say opposite things, so equal values contradict each other.
    // optional="true" with required="false" is redundant but accepted; both "true" or both "false"
    // is an error.
    if (hasOptional && hasRequired && optionalValue == requiredValue) {
        DDS_XMLLog_parseErrorI(ctx, method, "inconsistent values for attributes 'required' and 'optional'");
        return false;
    }
    // Starts from the default, which is optional for a union member and required elsewhere, and
    // lets a given attribute override it. required="false" alone makes a struct member optional.
    m.optional = m.isUnion;
    if (hasOptional) {
        m.optional = optionalValue;
    } else if (hasRequired) {
        m.optional = !requiredValue;
    }
    if (key && m.optional && !m.isUnion) {
        DDS_XMLLog_parseErrorI(ctx, method, "keyed members can't be optional");
        return false;
    }
    // Since a union member starts as optional, m.optional can be false here only if the document
    // said so, through optional="false" or required="true". Keys are refused for the same members.
    if (m.isUnion && (key || !m.optional)) {
        DDS_XMLLog_parseErrorI(ctx, method, "members in unions are always optional");
        return false;
    }
    m.flag = m.isUnion ? DDS_TYPECODE_MEMBER_OPTIONAL
                       : (key ? DDS_TYPECODE_MEMBER_KEY
                              : (m.optional ? DDS_TYPECODE_MEMBER_OPTIONAL : DDS_TYPECODE_MEMBER_REQUIRED));
    bool mustUnderstand = false;
    if (!readBoolean(attr, "mustUnderstand", &mustUnderstand, ctx, method)) {
        return false;
    }
    // An explicit "false" is accepted because it changes nothing; only "true" asks for something
    // this reader does not support.
    if (mustUnderstand) {
        DDS_XMLLog_parseErrorI(ctx, method, "Attribute 'mustUnderstand' cannot be 'True'");
        return false;
    }
    return true;
}

// The member id (given, hashed, or the one after the last) and the
// member's place in its type.
bool readMemberId(DDS_XMLTypeObject *owner, const char **attr, MemberSpec &m, OVXXMLContext *ctx, const char *method) {
    const char *idText = DDS_XMLAttributeI(attr, "id");
    const char *hashText = DDS_XMLAttributeI(attr, "hashid");
    if (idText != nullptr && hashText != nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "Attributes 'id' or 'hashid' cannot be set simultaneously");
        return false;
    }
    if (m.isTypedef && (idText != nullptr || hashText != nullptr)) {
        DDS_XMLLog_parseErrorI(ctx, method, "id attribute is only applicable to valuetype, struct, and union");
        return false;
    }
    m.hashed = hashText != nullptr;
    // With an autoid of 1 every member id of the owner is hashed, so it counts as fixed even when
    // the member has neither attribute.
    const bool explicitId = idText != nullptr || hashText != nullptr || owner->autoid == 1;
    if (m.isTypedef) {
        m.id = static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_AUTO);
    } else if (explicitId) {
        if (idText != nullptr) {
            DDS_XMLHelper_str_to_int(&m.id, idText, ctx);
            if (ctx->error) {
                return false;
            }
        } else {
            // An empty hashid, or an owner with autoid 1, hashes the member's own name; any other
            // hashid text is hashed in its place.
            m.id = hashId(hashText != nullptr && hashText[0] != '\0' ? std::string(hashText) : m.name);
        }
        if (m.id < 0 || m.id > static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_MAX)) {
            DDS_XMLLog_parseErrorI(ctx, method, "id attribute must be in the interval [0,%d]",
                                   static_cast<int>(DDS_TYPECODE_MEMBER_ID_MAX));
            return false;
        }
    } else {
        // Continues from the last counted id: after a member with id 7 this one gets 8.
        m.id = owner->lastMemberId + 1;
    }
    if (m.isTypedef) {
        return true;
    }
    // The count is taken before the member is added, so it is the place the new member is about to
    // take. A union without its discriminator has no type code yet; 0 stands in for its index, and
    // addMember then refuses the member.
    m.index = owner->typeCode != nullptr ? static_cast<DDS_Long>(owner->typeCode->member_count) : 0;
    const auto slot = static_cast<std::size_t>(m.index);
    if (slot >= owner->explicitIds.size()) {
        // Places skipped by the growth are marked false, meaning their ids are not fixed. Without
        // it the assignment below could write past the end.
        owner->explicitIds.resize(slot + 1, false);
    }
    // Given and hashed ids stay when a late base renumbers the others.
    owner->explicitIds[slot] = explicitId;
    return true;
}

// arrayDimensions, sequenceMaxLength and bitField.
bool readMemberShape(DDS_XMLTypeObject *owner, const char **attr, MemberSpec &m, OVXXMLContext *ctx,
                     const char *method) {
    const char *dimsText = DDS_XMLAttributeI(attr, "arrayDimensions");
    if (dimsText != nullptr && !readDimensions(owner, dimsText, m.index, m.dims, ctx, method)) {
        return false;
    }
    const char *seqText = DDS_XMLAttributeI(attr, "sequenceMaxLength");
    m.sequence = seqText != nullptr;
    // The presence of the attribute is what makes the member a sequence, so an unbounded one is
    // written as sequenceMaxLength="-1" rather than by leaving it out.
    if (m.sequence && !readLength(owner, seqText, "sequenceMaxLength", DDS_TK_SEQUENCE, m.index,
                                  paramsOf(&owner->base)->unboundedSequenceLength, &m.sequenceBound, ctx, method)) {
        return false;
    }
    const char *bitField = DDS_XMLAttributeI(attr, "bitField");
    if (bitField == nullptr) {
        return true;
    }
    // m.bits keeps DDS_TYPECODE_NOT_BITFIELD when the attribute is absent. The conversion reports
    // failure through ctx->error alone, so the flag has to be tested right after it.
    DDS_XMLHelper_str_to_int(&m.bits, bitField, ctx);
    if (ctx->error) {
        return false;
    }
    static const char *const kBitFieldTypes[] = {"octet",         "char", "wchar",        "short",
                                                 "unsignedShort", "long", "unsignedLong", "nonBasic"};
    bool ok = false;
    for (const char *t : kBitFieldTypes) {
        // The comparison uses the type name as written in the document. "nonBasic" passes whatever
        // type it refers to, since that type is not looked up until later.
        ok = ok || std::strcmp(t, m.type) == 0;
    }
    if (!ok) {
        DDS_XMLLog_parseErrorI(ctx, method, "bit fields are not allowed with this member type");
        return false;
    }
    return true;
}

// The type of one element of the member: a string, a named type or a
// primitive. foundType: the type element a name refers to.
const DDS_TypeCode *memberElementType(DDS_XMLTypeObject *owner, const char **attr, const MemberSpec &m, Owned &owned,
                                      DDS_XMLObject **foundType, OVXXMLContext *ctx, const char *method) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    if (std::strcmp(m.type, "string") == 0 || std::strcmp(m.type, "wstring") == 0) {
        // Only "string" and "wstring" reach this point, so the first letter is enough to tell them
        // apart.
        const bool wide = m.type[0] == 'w';
        DDS_UnsignedLong bound = 0;
        if (!readLength(owner, DDS_XMLAttributeI(attr, "stringMaxLength"), "stringMaxLength",
                        wide ? DDS_TK_WSTRING : DDS_TK_STRING, m.index, paramsOf(&owner->base)->unboundedStringLength,
                        &bound, ctx, method)) {
            return nullptr;
        }
        const DDS_TypeCode *element = owned.keep(wide ? DDS_TypeCodeFactory_create_wstring_tc(factory(), bound, &ex)
                                                      : DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex));
        if (element == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "error creating string typecode");
        }
        return element;
    }
    if (std::strcmp(m.type, "nonBasic") == 0) {
        const char *nonBasic = DDS_XMLAttributeI(attr, "nonBasicTypeName");
        if (nonBasic == nullptr) {
            DDS_XMLLog_requiredAttributeI(ctx, method, "nonBasicTypeName");
            return nullptr;
        }
        // A type that is not defined yet gives the placeholder, not null, so the member can be
        // added now and have its type filled in at the end of the types element. m.index tells the
        // waiting entry which member that is.
        return DDS_XMLTypeObject_typeByName(owner, nonBasic, DDS_XML_SYMBOL_MEMBER_TYPE, m.index, placeholder(),
                                            foundType, ctx);
    }
    const DDS_TypeCode *element = nullptr;
    for (const PrimitiveName &p : kPrimitiveNames) {
        if (std::strcmp(p.name, m.type) == 0) {
            element = DDS_TypeCodeFactory_get_primitive_tc(factory(), p.kind);
        }
    }
    if (element == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "type '%s' is not a valid member type", m.type);
    }
    return element;
}

// The member's type: a sequence of the element, an array of it (or of the
// sequence), or the element itself.
const DDS_TypeCode *shapeMember(const DDS_TypeCode *element, const MemberSpec &m, Owned &owned, OVXXMLContext *ctx,
                                const char *method) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *shaped = element;
    if (m.sequence) {
        shaped = owned.keep(DDS_TypeCodeFactory_create_sequence_tc(factory(), m.sequenceBound, shaped, &ex));
        if (shaped == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "error creating sequence typecode");
            return nullptr;
        }
    }
    if (!m.dims.empty()) {
        DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
        const bool ok = DDS_UnsignedLongSeq_from_array(&seq, m.dims.data(), static_cast<DDS_Long>(m.dims.size()));
        DDS_TypeCode *array = ok ? DDS_TypeCodeFactory_create_array_tc(factory(), &seq, shaped, &ex) : nullptr;
        // Released before the result is tested, so the failure path does not leak the dimension
        // list.
        DDS_UnsignedLongSeq_finalize(&seq);
        shaped = owned.keep(array);
        if (shaped == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "error creating array typecode");
            return nullptr;
        }
    }
    return shaped;
}

// visibility, and external (or its older name, pointer).
bool readMemberAccess(const char **attr, MemberSpec &m, OVXXMLContext *ctx, const char *method) {
    if (const char *vis = DDS_XMLAttributeI(attr, "visibility"); vis != nullptr) {
        if (std::strcmp(vis, "private") == 0) {
            m.visibility = DDS_PRIVATE_MEMBER;
        } else if (std::strcmp(vis, "public") != 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "visibility value not valid (expected 'private' or 'public')");
            return false;
        }
    }
    // If external is present it decides alone, and a pointer attribute beside it is not read at
    // all.
    return readBoolean(attr, DDS_XMLAttributeI(attr, "external") != nullptr ? "external" : "pointer", &m.pointer, ctx,
                       method);
}

// A typedef becomes the alias of the member's type.
OVXXCdrTypeCodeAnnotations *defineAlias(DDS_XMLTypeObject *owner, const DDS_TypeCode *shaped, const MemberSpec &m,
                                        DDS_XMLObject *foundType, OVXXMLContext *ctx, const char *method) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const std::string tcName = DDS_XMLTypeCode_get_dds_typecode_name(&owner->base);
    if (tcName.empty()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_INIT_FAILURE_s, "XML alias object");
        // DDSLog_exception does not receive the context, so the flag that tells the parser of the
        // failure is set here.
        ctx->error = 1;
        return nullptr;
    }
    owner->typeCode = DDS_TypeCodeFactory_create_alias_tc(factory(), tcName.c_str(), shaped, m.pointer, &ex);
    if (owner->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "error creating typedef typecode");
        return nullptr;
    }
    if (foundType != nullptr) {
        // The typedef takes over the last member id of the type element it names, so code that
        // reads the number from the typedef sees the same one as from the type. foundType stays
        // null for strings and primitives. The cast relies on names resolving to type elements.
        owner->lastMemberId = reinterpret_cast<DDS_XMLTypeObject *>(foundType)->lastMemberId;
    }
    return &owner->typeCode->annotations;
}

// A struct, value type or union gets the member (a union's under the
// labels its case element gave).
OVXXCdrTypeCodeAnnotations *addMember(DDS_XMLTypeObject *owner, const DDS_TypeCode *shaped, const MemberSpec &m,
                                      OVXXMLContext *ctx, const char *method) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    if (owner->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "member before the union's discriminator");
        return nullptr;
    }
    const auto id = static_cast<DDS_UnsignedLong>(m.id);
    DDS_Long index;
    if (m.isUnion) {
        // The case element has to put its labels in pendingLabels before the member is read. They
        // are only copied from here and stay there after the add.
        if (owner->pendingLabels.empty()) {
            DDS_XMLLog_parseErrorI(ctx, method, "Missing discriminator value(s) for union member");
            return nullptr;
        }
        DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
        const bool ok = DDS_LongSeq_from_array(&labels, owner->pendingLabels.data(),
                                               static_cast<DDS_Long>(owner->pendingLabels.size()));
        index =
            ok ? DDS_TypeCode_add_member_to_union(owner->typeCode, m.name.c_str(), id, &labels, shaped, m.pointer, &ex)
               : -1;
        DDS_LongSeq_finalize(&labels);
    } else {
        index = DDS_TypeCode_add_member_ex(owner->typeCode, m.name.c_str(), id, shaped, m.flag, m.visibility, m.pointer,
                                           static_cast<DDS_Short>(m.bits), &ex);
    }
    // Failure is judged by the returned index rather than by ex. A label list that could not be
    // built also arrives here, as -1.
    if (index < 0) {
        DDS_XMLLog_parseErrorI(ctx, method, "error adding member to type");
        return nullptr;
    }
    // An id from hashid is effectively random, so it must not move the counter. With members
    // id="5", hashid="x" and a plain one, the plain member gets 6.
    if (!m.hashed) {
        owner->lastMemberId = m.id;
    }
    return &owner->typeCode->members[index].annotations;
}

}  // namespace

// Works in two halves: the attributes are gathered into a MemberSpec and the type is built from
// them, and only then is owner's type code changed. Failures before defineAlias or addMember
// therefore leave the type code as it was, although ids and waiting symbols may already be
// recorded in owner. Annotations come last because they are written into the member once it
// exists.
bool DDS_XMLTypeCode_process_member(DDS_XMLTypeObject *owner, const char **attr, OVXXMLContext *ctx) {
    static const char *const METHOD_NAME = "DDS_XMLTypeCode_process_member";
    MemberSpec m;
    m.isTypedef = DDS_XMLObject_tagEqualsIgnoringCaseI(&owner->base, "typedef");
    m.isUnion = DDS_XMLObject_tagEqualsIgnoringCaseI(&owner->base, "union");
    if (!readMemberKind(attr, m, ctx, METHOD_NAME) || !readMemberId(owner, attr, m, ctx, METHOD_NAME)) {
        return false;
    }
    // Has to live until the function returns: for a string member annotationBase points to a type
    // code in this list, and readAnnotation still uses it after the member has been added.
    Owned owned;
    if (!readMemberShape(owner, attr, m, ctx, METHOD_NAME)) {
        return false;
    }
    DDS_XMLObject *foundType = nullptr;
    const DDS_TypeCode *element = memberElementType(owner, attr, m, owned, &foundType, ctx, METHOD_NAME);
    if (element == nullptr) {
        return false;
    }
    const DDS_TypeCode *shaped = shapeMember(element, m, owned, ctx, METHOD_NAME);
    if (shaped == nullptr) {
        return false;
    }
    // default, min and max of a plain member are values of the type it names.
    const DDS_TypeCode *annotationBase = (!m.sequence && m.dims.empty()) ? resolveAlias(element) : nullptr;
    if (!readMemberAccess(attr, m, ctx, METHOD_NAME)) {
        return false;
    }
    OVXXCdrTypeCodeAnnotations *ann = m.isTypedef ? defineAlias(owner, shaped, m, foundType, ctx, METHOD_NAME)
                                                  : addMember(owner, shaped, m, ctx, METHOD_NAME);
    if (ann == nullptr) {
        return false;
    }
    // Arrays and sequences have no single value for default, min or max to describe, so these
    // attributes are not looked at for them.
    if (annotationBase == nullptr) {
        return true;
    }
    // From here on the member is already part of the type, so returning false reports the error
    // but does not take the member out again.
    for (const char *which : {"default", "min", "max"}) {
        if (!readAnnotation(owner, attr, ctx, ann, annotationBase, which, m.optional, METHOD_NAME)) {
            return false;
        }
    }
    // Must follow the whole loop. With default="5" and min="1", checking after each attribute
    // would be premature, and min="1" can be accepted only because the default is known.
    return checkAnnotations(ann, ctx, METHOD_NAME);
}
