// The type elements of type definitions: struct, valuetype, union,
// typedef, enum and bitset, each building its type code while the element
// is read, and the member processing they share.
#include <strings.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/osapi/Md5.h"
#include "core/osapi/Utf.h"
#include "src/typecode/TypeCodeImpl.h"
#include "src/xml/XmlInternal.h"

namespace {

struct PrimitiveName {
    const char *name;
    DDS_TCKind kind;
};

constexpr PrimitiveName kPrimitiveNames[] = {
    {"boolean", DDS_TK_BOOLEAN}, {"octet", DDS_TK_OCTET}, {"byte", DDS_TK_OCTET}, {"char", DDS_TK_CHAR},
    {"char8", DDS_TK_CHAR}, {"int8", DDS_TK_INT8}, {"uint8", DDS_TK_UINT8}, {"short", DDS_TK_SHORT},
    {"int16", DDS_TK_SHORT}, {"unsignedShort", DDS_TK_USHORT}, {"uint16", DDS_TK_USHORT},
    {"wchar", DDS_TK_WCHAR}, {"char16", DDS_TK_WCHAR}, {"char32", DDS_TK_WCHAR}, {"long", DDS_TK_LONG},
    {"int32", DDS_TK_LONG}, {"unsignedLong", DDS_TK_ULONG}, {"uint32", DDS_TK_ULONG}, {"float", DDS_TK_FLOAT},
    {"float32", DDS_TK_FLOAT}, {"double", DDS_TK_DOUBLE}, {"float64", DDS_TK_DOUBLE},
    {"longLong", DDS_TK_LONGLONG}, {"int64", DDS_TK_LONGLONG}, {"unsignedLongLong", DDS_TK_ULONGLONG},
    {"uint64", DDS_TK_ULONGLONG}, {"longDouble", DDS_TK_LONGDOUBLE}, {"float128", DDS_TK_LONGDOUBLE},
};

DDS_TypeCodeFactory *factory() {
    return DDS_TypeCodeFactory_get_instance();
}

DDS_XMLTypeCodeParserParams *paramsOf(const DDS_XMLObject *object) {
    return static_cast<DDS_XMLTypeCodeParserParams *>(object->extensionClass->userData);
}

const char *tagOf(const DDS_XMLObject *object) {
    return OVXXMLObject_getTagName(object);
}

bool is(const DDS_XMLObject *object, const char *tag) {
    return object != nullptr && DDS_XMLTag_equalsIgnoringCaseI(tagOf(object), tag);
}

DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCode_kind(tc, &ex);
}

const DDS_TypeCode *resolveAlias(const DDS_TypeCode *tc) {
    for (int i = 0; tc != nullptr && i < 64 && kindOf(tc) == DDS_TK_ALIAS; ++i) {
        tc = tc->content_type;
    }
    return tc;
}

DDS_XMLModule *enclosingModule(DDS_XMLObject *object) {
    return is(object->parent, "module") ? reinterpret_cast<DDS_XMLModule *>(object->parent) : nullptr;
}

DDS_ExtensibilityKind extensibilityOf(DDS_UnsignedLong flags) {
    if (flags & DDS_TK_FLAG_FINAL_EXTENSIBILITY) {
        return DDS_FINAL_EXTENSIBILITY;
    }
    return (flags & DDS_TK_FLAG_MUTABLE_EXTENSIBILITY) ? DDS_MUTABLE_EXTENSIBILITY : DDS_EXTENSIBLE_EXTENSIBILITY;
}

// Member ids hashed from a name: the first four bytes of its MD5 digest,
// little-endian, masked to 28 bits.
DDS_Long hashId(const std::string &text) {
    unsigned char digest[16] = {};
    OVXOsapiMd5_compute(text.data(), text.size(), digest);
    const DDS_UnsignedLong value = static_cast<DDS_UnsignedLong>(digest[0]) |
                                   (static_cast<DDS_UnsignedLong>(digest[1]) << 8) |
                                   (static_cast<DDS_UnsignedLong>(digest[2]) << 16) |
                                   (static_cast<DDS_UnsignedLong>(digest[3]) << 24);
    return static_cast<DDS_Long>(value & 0x0FFFFFFFu);
}

// Parses a boolean attribute; absent leaves the default. False (with the
// message and the error flag) for other text.
bool readBoolean(const char **attr, const char *name, bool *value, OVXXMLContext *ctx, const char *method) {
    const char *text = DDS_XMLAttributeI(attr, name);
    if (text == nullptr) {
        return true;
    }
    if (!DDS_XMLHelper_parseBooleanI(text, value)) {
        DDS_XMLLog_parseErrorI(ctx, method, "boolean expected");
        return false;
    }
    return true;
}

bool readAutoid(DDS_XMLObject *object, const char **attr, DDS_Long *autoid, OVXXMLContext *ctx, const char *method) {
    const char *text = DDS_XMLAttributeI(attr, "autoid");
    if (text == nullptr) {
        DDS_XMLModule *module = enclosingModule(object);
        *autoid = module != nullptr ? module->autoid : 0;
        return true;
    }
    if (strcasecmp(text, "sequential") == 0) {
        *autoid = 0;
    } else if (strcasecmp(text, "hash") == 0) {
        *autoid = 1;
    } else {
        DDS_XMLLog_parseErrorI(ctx, method, "expected values: 'sequential' or 'hash'");
        return false;
    }
    return true;
}

DDS_TypeCode *placeholder() {
    return const_cast<DDS_TypeCode *>(DDS_XMLTypeCode_unresolvedType());
}

// ---- Annotations --------------------------------------------------------

bool fitsKind(DDS_TCKind kind, const DDS_ExpressionValue &v) {
    switch (kind) {
    case DDS_TK_SHORT: return v.value.ll >= SHRT_MIN && v.value.ll <= SHRT_MAX;
    case DDS_TK_LONG: return v.value.ll >= INT_MIN && v.value.ll <= INT_MAX;
    case DDS_TK_CHAR:
    case DDS_TK_INT8: return v.value.ll >= -128 && v.value.ll <= (kind == DDS_TK_CHAR ? 255 : 127);
    case DDS_TK_WCHAR: return v.value.ll >= 0 && v.value.ll <= 0xFFFF;
    case DDS_TK_USHORT: return v.value.ull <= 0xFFFF;
    case DDS_TK_ULONG: return v.value.ull <= 0xFFFFFFFFull;
    case DDS_TK_BOOLEAN: return v.value.ull <= 1;
    case DDS_TK_OCTET:
    case DDS_TK_UINT8: return v.value.ull <= 0xFF;
    case DDS_TK_FLOAT: return !std::isfinite(v.value.d) || std::fabs(v.value.d) <= 3.4028234663852886e38;
    default: return true;
    }
}

void storeValue(DDS_AnnotationParameterValue *slot, DDS_TCKind kind, const DDS_ExpressionValue &v) {
    slot->kind = kind;
    slot->value.raw = 0;
    switch (kind) {
    case DDS_TK_SHORT: slot->value.short_value = static_cast<DDS_Short>(v.value.ll); break;
    case DDS_TK_LONG: slot->value.long_value = static_cast<DDS_Long>(v.value.ll); break;
    case DDS_TK_USHORT: slot->value.ushort_value = static_cast<DDS_UnsignedShort>(v.value.ull); break;
    case DDS_TK_ULONG: slot->value.ulong_value = static_cast<DDS_UnsignedLong>(v.value.ull); break;
    case DDS_TK_FLOAT: slot->value.float_value = static_cast<DDS_Float>(v.value.d); break;
    case DDS_TK_DOUBLE: slot->value.double_value = v.value.d; break;
    case DDS_TK_BOOLEAN: slot->value.boolean_value = static_cast<DDS_Boolean>(v.value.ull); break;
    case DDS_TK_CHAR: slot->value.char_value = static_cast<DDS_Char>(v.value.ll); break;
    case DDS_TK_OCTET: slot->value.octet_value = static_cast<DDS_Octet>(v.value.ull); break;
    case DDS_TK_INT8: slot->value.int8_value = static_cast<DDS_Int8>(v.value.ll); break;
    case DDS_TK_UINT8: slot->value.uint8_value = static_cast<DDS_UInt8>(v.value.ull); break;
    case DDS_TK_WCHAR: slot->value.wchar_value = static_cast<DDS_Wchar>(v.value.ll); break;
    case DDS_TK_LONGLONG: slot->value.longlong_value = v.value.ll; break;
    case DDS_TK_ULONGLONG: slot->value.ulonglong_value = v.value.ull; break;
    default: break;
    }
}

// A comparable double of a stored numeric annotation.
double numeric(const DDS_AnnotationParameterValue &v) {
    switch (v.kind) {
    case DDS_TK_SHORT: return v.value.short_value;
    case DDS_TK_LONG: return v.value.long_value;
    case DDS_TK_USHORT: return v.value.ushort_value;
    case DDS_TK_ULONG: return v.value.ulong_value;
    case DDS_TK_FLOAT: return v.value.float_value;
    case DDS_TK_DOUBLE: return v.value.double_value;
    case DDS_TK_CHAR: return v.value.char_value;
    case DDS_TK_OCTET: return v.value.octet_value;
    case DDS_TK_INT8: return v.value.int8_value;
    case DDS_TK_UINT8: return v.value.uint8_value;
    case DDS_TK_WCHAR: return v.value.wchar_value;
    case DDS_TK_LONGLONG: return static_cast<double>(v.value.longlong_value);
    case DDS_TK_ULONGLONG: return static_cast<double>(v.value.ulonglong_value);
    default: return 0;
    }
}

bool readAnnotation(DDS_XMLTypeObject *owner, const char **attr, OVXXMLContext *ctx, OVXXCdrTypeCodeAnnotations *ann,
                    const DDS_TypeCode *base, const char *which, bool optional, const char *method) {
    const char *text = DDS_XMLAttributeI(attr, which);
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
    const bool defaultOnly = kind == DDS_TK_BOOLEAN || kind == DDS_TK_ENUM || kind == DDS_TK_STRING ||
                             kind == DDS_TK_WSTRING;
    if (!numericKind && !(isDefault && defaultOnly)) {
        DDS_XMLLog_errorI(method, isDefault ? "Parse error at line %d: default annotation is not supported for this type"
                                            : "Parse error at line %d: min/max annotation is not supported for this type",
                          static_cast<int>(ctx->line));
        ctx->error = 1;
        return false;
    }
    if (isDefault && optional && !is(&owner->base, "union")) {
        DDS_XMLLog_errorI(method, "Parse error at line %d: default annotation is not supported for optional members",
                          static_cast<int>(ctx->line));
        ctx->error = 1;
        return false;
    }
    DDS_AnnotationParameterValue *slot = isDefault ? &ann->default_value
                                          : (std::strcmp(which, "min") == 0 ? &ann->min_value : &ann->max_value);
    if (kind == DDS_TK_STRING) {
        const std::size_t length = std::strlen(text);
        char *copy = OVXOsapiHeap_allocateString(length);
        if (copy == nullptr) {
            DDS_XMLLog_errorI(method, "Parse error at line %d: error setting default string", static_cast<int>(ctx->line));
            ctx->error = 1;
            return false;
        }
        std::memcpy(copy, text, length + 1);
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
            if (n == 0) {
                DDS_XMLLog_errorI(method, "Parse error at line %d: default '%s' is not valid UTF-8",
                                  static_cast<int>(ctx->line), text);
                ctx->error = 1;
                return false;
            }
            DDS_UnsignedShort high = 0;
            DDS_UnsignedShort low = 0;
            if (OVXOsapiUtility_stringUtf16ToSurrogatePair(&high, &low, cp)) {
                wide.push_back(high);
                wide.push_back(low);
            } else {
                wide.push_back(static_cast<DDS_Wchar>(cp));
            }
            p += n;
        }
        wide.push_back(0);
        auto *copy = OVXOsapiHeap_allocateArray<DDS_Wchar>(wide.size(), "DDS_Wchar");
        if (copy == nullptr) {
            DDS_XMLLog_errorI(method, "Parse error at line %d: error setting default string", static_cast<int>(ctx->line));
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
        const char *colon = std::strrchr(text, ':');
        const char *name = colon != nullptr ? colon + 1 : text;
        for (DDS_UnsignedLong i = 0; i < base->member_count; ++i) {
            if (std::strcmp(base->members[i].name, name) == 0) {
                slot->kind = DDS_TK_ENUM;
                slot->value.raw = 0;
                slot->value.enum_value = base->members[i].ordinal;
                return true;
            }
        }
        DDS_XMLLog_errorI(method, "Parse error at line %d: enumerator '%s' not found", static_cast<int>(ctx->line), text);
        ctx->error = 1;
        return false;
    }
    DDS_ExpressionValue v{};
    const bool isSignedKind = kind == DDS_TK_SHORT || kind == DDS_TK_LONG || kind == DDS_TK_CHAR ||
                              kind == DDS_TK_INT8 || kind == DDS_TK_WCHAR || kind == DDS_TK_LONGLONG;
    v.kind = (kind == DDS_TK_FLOAT || kind == DDS_TK_DOUBLE) ? DDS_TK_DOUBLE
                                                            : (isSignedKind ? DDS_TK_LONGLONG : DDS_TK_ULONGLONG);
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

bool checkAnnotations(const OVXXCdrTypeCodeAnnotations *ann, OVXXMLContext *ctx, const char *method) {
    const bool hasMin = ann->min_value.kind != 0;
    const bool hasMax = ann->max_value.kind != 0;
    const bool hasDefault = ann->default_value.kind != 0 && ann->default_value.kind != DDS_TK_STRING &&
                            ann->default_value.kind != DDS_TK_WSTRING &&
                            ann->default_value.kind != DDS_TK_ENUM && ann->default_value.kind != DDS_TK_BOOLEAN;
    bool ok = true;
    if (hasMin && hasMax && numeric(ann->min_value) > numeric(ann->max_value)) {
        ok = false;
    }
    if (hasDefault && ((hasMin && numeric(ann->default_value) < numeric(ann->min_value)) ||
                       (hasMax && numeric(ann->default_value) > numeric(ann->max_value)))) {
        ok = false;
    }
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
    v.kind = kind;
    const int rc = DDS_XMLObject_evaluate_expression(&owner->base, &v, text.c_str(), false, ctx->line, ctx);
    if (rc == DDS_XML_EXPRESSION_UNRESOLVED) {
        return 0;
    }
    if (rc != 0) {
        DDS_XMLLog_parseErrorI(ctx, method, "error evaluating expression");
        return -1;
    }
    return 1;
}

bool addSymbol(DDS_XMLObject *owner, DDS_XMLSymbolKind kind, const std::string &text, OVXXMLContext *ctx,
               DDS_TCKind tcKind, DDS_Long memberIndex, DDS_Long dimensionIndex, DDS_Long labelIndex) {
    return DDS_XMLTypes_addSymbolI(owner, kind, text, ctx, "DDS_XMLSymbol_new", tcKind, memberIndex, dimensionIndex,
                                   labelIndex);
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
        return addSymbol(&owner->base, DDS_XML_SYMBOL_EXPRESSION, DDS_XMLTrimI(text), ctx, tcKind, memberIndex, -1, -1);
    }
    if (v.value.ll > 2147483647 || v.value.ll < -1) {
        DDS_XMLLog_parseErrorI(ctx, method, "value of '%s' too %s: range is [0, 2147483647] or -1 for unbounded",
                               attribute, v.value.ll > 0 ? "large" : "small");
        return false;
    }
    *bound = static_cast<DDS_UnsignedLong>(v.value.ll == -1 ? unbounded : v.value.ll);
    return true;
}

bool readDimensions(DDS_XMLTypeObject *owner, const char *text, DDS_Long memberIndex,
                    std::vector<DDS_UnsignedLong> &dims, OVXXMLContext *ctx, const char *method) {
    std::vector<std::string> items;
    std::string current;
    for (const char *p = text;; ++p) {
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
            if (!addSymbol(&owner->base, DDS_XML_SYMBOL_EXPRESSION, items[i], ctx, DDS_TK_ARRAY, memberIndex,
                           static_cast<DDS_Long>(i), -1)) {
                return false;
            }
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
        if (tc != nullptr) {
            try {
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

}  // namespace

std::string DDS_XMLTrimI(const char *text) {
    std::string s(text);
    const char *blanks = " \t\r\n\f\v";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

const char *DDS_XMLAttributeI(const char **attr, const char *name) {
    if (attr == nullptr) {
        return nullptr;
    }
    for (int i = 0; attr[i] != nullptr && attr[i + 1] != nullptr; i += 2) {
        if (std::strcmp(attr[i], name) == 0) {
            return attr[i + 1];
        }
    }
    return nullptr;
}

bool DDS_XMLObject_checkUniqueNameI(DDS_XMLObject *self, OVXXMLContext *ctx) {
    DDS_XMLObject *other = OVXXMLObject_findNamesake(self);
    if (other == nullptr || is(other, "module")) {
        return true;
    }
    DDS_XMLLog_parseErrorI(ctx, "DDS_XMLObject_checkUniqueNameI", "'%s' is already defined at line %d",
                           OVXXMLObject_getScopeName(self), static_cast<int>(other->line));
    return false;
}

bool DDS_XMLTypeObject_isTypeTag(const char *tag) {
    static const char *const tags[] = {"struct", "enum", "bitset", "typedef", "union", "valuetype"};
    for (const char *t : tags) {
        if (DDS_XMLTag_equalsIgnoringCaseI(tag, t)) {
            return true;
        }
    }
    return false;
}

std::string DDS_XMLTypeCode_get_dds_typecode_name(DDS_XMLObject *object) {
    const char *qualified = OVXXMLObject_getFullyQualifiedName(object);
    if (qualified == nullptr) {
        return std::string();
    }
    std::string name = qualified;
    if (name.compare(0, 2, "::") == 0) {
        name.erase(0, 2);
    }
    DDS_XMLObject *root = OVXXMLObject_getRoot(object);
    if (!is(root, "types") && !is(root, "type_library")) {
        const std::size_t sep = name.find("::");
        if (sep == std::string::npos) {
            return std::string();
        }
        name.erase(0, sep + 2);
    }
    return name;
}

bool DDS_XMLTypeObject_initialize(DDS_XMLTypeObject *self, const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent,
                                  const char **attr) {
    if (!OVXXMLObject_initialize(&self->base, cls, parent, DDS_XMLAttributeI(attr, "name"), nullptr)) {
        return false;
    }
    const char *tag = cls->tag;
    self->topLevel = DDS_XMLTag_equalsIgnoringCaseI(tag, "struct") || DDS_XMLTag_equalsIgnoringCaseI(tag, "union") ||
                     DDS_XMLTag_equalsIgnoringCaseI(tag, "valuetype");
    self->lastMemberId = DDS_XMLTag_equalsIgnoringCaseI(tag, "union") ? 0 : -1;
    self->dataRepresentationMask = 5;
    self->nextFlagValue = 1;
    return true;
}

void DDS_XMLTypeObject_delete(DDS_XMLObject *object) {
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (self->enumList != nullptr) {
        auto &enums = self->enumList->enums;
        for (auto it = enums.begin(); it != enums.end(); ++it) {
            if (*it == self) {
                enums.erase(it);
                break;
            }
        }
    }
    if (self->typeCode != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(factory(), self->typeCode, &ex);
    }
    OVXXMLObject_finalize(&self->base);
    OVXOsapiHeap_delete(self);
}

DDS_XMLTypeObject *DDS_XMLTypeObject_newI(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                                          OVXXMLContext *ctx, const char *what) {
    auto *self = OVXOsapiHeap_new<DDS_XMLTypeObject>("DDS_XMLTypeObject");
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLTypeObject)));
        ctx->error = 1;
        return nullptr;
    }
    if (!DDS_XMLTypeObject_initialize(self, cls, parent, attr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_LOG_INIT_FAILURE_s, what);
        OVXOsapiHeap_delete(self);
        ctx->error = 1;
        return nullptr;
    }
    if (!DDS_XMLObject_checkUniqueNameI(&self->base, ctx)) {
        DDS_XMLTypeObject_delete(&self->base);
        return nullptr;
    }
    return self;
}

// Fails a new: the object goes with its partial type code.
DDS_XMLObject *DDS_XMLTypeObject_failI(DDS_XMLTypeObject *self, OVXXMLContext *ctx, const char *what) {
    DDSLog_exception(DDS_SUBMODULE_MASK_XML, what, OVX_LOG_INIT_FAILURE_s, what);
    DDS_XMLTypeObject_delete(&self->base);
    ctx->error = 1;
    return nullptr;
}

bool DDS_XMLTypeCode_validateSymbol(DDS_XMLSymbolKind kind, DDS_XMLObject *owner, DDS_XMLObject *found,
                                    const char *name, DDS_Long line) {
    const char *method = "DDS_XMLTypeCode_validateSymbol";
    const char *tag = tagOf(found);
    switch (kind) {
    case DDS_XML_SYMBOL_MEMBER_TYPE:
        if (!DDS_XMLTypeObject_isTypeTag(tag)) {
            DDS_XMLLog_errorI(method,
                              "Parse error at line %d: type '%s' is not a struct, enum, bitset, typedef, valuetype or union",
                              static_cast<int>(line), name);
            return false;
        }
        return true;
    case DDS_XML_SYMBOL_BASE_TYPE:
        if (is(owner, "valuetype") && !is(found, "valuetype") && !is(found, "struct")) {
            DDS_XMLLog_errorI(method, "Parse error at line %d: base type '%s' is not a valuetype",
                              static_cast<int>(line), name);
            return false;
        }
        if (!DDS_XMLTypeObject_isTypeTag(tag)) {
            DDS_XMLLog_errorI(method, "Parse error at line %d: base type '%s' is not a type", static_cast<int>(line), name);
            return false;
        }
        return true;
    case DDS_XML_SYMBOL_DISCRIMINATOR_TYPE:
        if (!is(found, "typedef") && !is(found, "enum")) {
            DDS_XMLLog_errorI(method, "Parse error at line %d: type '%s' is not a valid discriminator type",
                              static_cast<int>(line), name);
            return false;
        }
        return true;
    case DDS_XML_SYMBOL_CONST_TYPE:
        return DDS_XMLConst_validateConstType(reinterpret_cast<DDS_XMLConst *>(owner), found, name, line);
    default:
        return true;
    }
}

void DDS_XMLTypeCode_reportNotFoundTypeSymbol(const char *name, DDS_Long line) {
    DDS_XMLLog_errorI("DDS_XMLTypeCode_reportNotFoundTypeSymbol", "Parse error at line %d: type '%s' not found",
                      static_cast<int>(line), name);
}

// A type name that refers to a type element: the element's type code, or
// the placeholder with an entry that waits for the end of the types element.
// NULL after a failure.
const DDS_TypeCode *DDS_XMLTypeObject_typeByName(DDS_XMLTypeObject *owner, const char *name, DDS_XMLSymbolKind kind,
                                                 DDS_Long memberIndex, const DDS_TypeCode *standIn,
                                                 DDS_XMLObject **foundOut, OVXXMLContext *ctx) {
    DDS_XMLObject *found = OVXXMLObject_lookUp(&owner->base, name);
    if (found != nullptr && found != &owner->base &&
        (!DDS_XMLTypeObject_isTypeTag(tagOf(found)) ||
         !DDS_TypeCode_has_unresolved_symbols(reinterpret_cast<DDS_XMLTypeObject *>(found)->typeCode))) {
        if (!DDS_XMLTypeCode_validateSymbol(kind, &owner->base, found, name, ctx->line)) {
            ctx->error = 1;
            return nullptr;
        }
        const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeObject *>(found)->typeCode;
        if (tc == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, "DDS_XMLTypeCode_process_member", "type '%s' is not complete here", name);
            return nullptr;
        }
        if (foundOut != nullptr) {
            *foundOut = found;
        }
        return tc;
    }
    if (!addSymbol(&owner->base, kind, name, ctx, DDS_TK_NULL, memberIndex, -1, -1)) {
        return nullptr;
    }
    return standIn;
}

bool DDS_XMLTypeCode_process_member(DDS_XMLTypeObject *owner, const char **attr, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLTypeCode_process_member";
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_XMLTypeCodeParserParams *params = paramsOf(&owner->base);
    const bool isTypedef = is(&owner->base, "typedef");
    const bool isUnion = is(&owner->base, "union");

    const char *name = DDS_XMLAttributeI(attr, "name");
    const char *bitField = DDS_XMLAttributeI(attr, "bitField");
    if (name == nullptr && bitField == nullptr && !isTypedef) {
        DDS_XMLLog_requiredAttributeI(ctx, method, "name");
        return false;
    }
    const char *type = DDS_XMLAttributeI(attr, "type");
    if (type == nullptr) {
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
    if (hasOptional && hasRequired && optionalValue == requiredValue) {
        DDS_XMLLog_parseErrorI(ctx, method, "inconsistent values for attributes 'required' and 'optional'");
        return false;
    }
    bool optional = isUnion;
    if (hasOptional) {
        optional = optionalValue;
    } else if (hasRequired) {
        optional = !requiredValue;
    }
    if (key && optional && !isUnion) {
        DDS_XMLLog_parseErrorI(ctx, method, "keyed members can't be optional");
        return false;
    }
    if (isUnion && (key || !optional)) {
        DDS_XMLLog_parseErrorI(ctx, method, "members in unions are always optional");
        return false;
    }
    const DDS_Octet memberFlag = isUnion ? DDS_TYPECODE_MEMBER_OPTIONAL
                                         : (key ? DDS_TYPECODE_MEMBER_KEY
                                                : (optional ? DDS_TYPECODE_MEMBER_OPTIONAL : DDS_TYPECODE_MEMBER_REQUIRED));
    bool mustUnderstand = false;
    if (!readBoolean(attr, "mustUnderstand", &mustUnderstand, ctx, method)) {
        return false;
    }
    if (mustUnderstand) {
        DDS_XMLLog_parseErrorI(ctx, method, "Attribute 'mustUnderstand' cannot be 'True'");
        return false;
    }

    // Member id.
    const char *idText = DDS_XMLAttributeI(attr, "id");
    const char *hashText = DDS_XMLAttributeI(attr, "hashid");
    DDS_Long id = 0;
    if (idText != nullptr && hashText != nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "Attributes 'id' or 'hashid' cannot be set simultaneously");
        return false;
    }
    if (isTypedef && (idText != nullptr || hashText != nullptr)) {
        DDS_XMLLog_parseErrorI(ctx, method, "id attribute is only applicable to valuetype, struct, and union");
        return false;
    }
    const std::string memberName = name != nullptr ? name : "";
    if (isTypedef) {
        id = static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_AUTO);
    } else if (idText != nullptr || hashText != nullptr || owner->autoid == 1) {
        if (idText != nullptr) {
            DDS_XMLHelper_str_to_int(&id, idText, ctx);
            if (ctx->error) {
                return false;
            }
        } else {
            id = hashId(hashText != nullptr && hashText[0] != '\0' ? std::string(hashText) : memberName);
        }
        if (id < 0 || id > static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_MAX)) {
            DDS_XMLLog_parseErrorI(ctx, method, "id attribute must be in the interval [0,%d]",
                                   static_cast<int>(DDS_TYPECODE_MEMBER_ID_MAX));
            return false;
        }
    } else {
        id = owner->lastMemberId + 1;
    }

    DDS_Long memberIndex = -1;
    if (!isTypedef) {
        memberIndex = owner->typeCode != nullptr ? static_cast<DDS_Long>(owner->typeCode->member_count) : 0;
        if (static_cast<std::size_t>(memberIndex) >= owner->explicitIds.size()) {
            owner->explicitIds.resize(static_cast<std::size_t>(memberIndex) + 1, false);
        }
        // Given and hashed ids stay when a late base renumbers the others.
        owner->explicitIds[static_cast<std::size_t>(memberIndex)] =
            idText != nullptr || hashText != nullptr || owner->autoid == 1;
    }

    Owned owned;
    std::vector<DDS_UnsignedLong> dims;
    const char *dimsText = DDS_XMLAttributeI(attr, "arrayDimensions");
    if (dimsText != nullptr && !readDimensions(owner, dimsText, memberIndex, dims, ctx, method)) {
        return false;
    }
    const char *seqText = DDS_XMLAttributeI(attr, "sequenceMaxLength");
    DDS_UnsignedLong seqBound = 0;
    if (seqText != nullptr && !readLength(owner, seqText, "sequenceMaxLength", DDS_TK_SEQUENCE, memberIndex,
                                          params->unboundedSequenceLength, &seqBound, ctx, method)) {
        return false;
    }
    DDS_Long bits = DDS_TYPECODE_NOT_BITFIELD;
    if (bitField != nullptr) {
        DDS_XMLHelper_str_to_int(&bits, bitField, ctx);
        if (ctx->error) {
            return false;
        }
        static const char *const allowed[] = {"octet", "char", "wchar", "short", "unsignedShort", "long",
                                              "unsignedLong", "nonBasic"};
        bool ok = false;
        for (const char *t : allowed) {
            ok = ok || std::strcmp(t, type) == 0;
        }
        if (!ok) {
            DDS_XMLLog_parseErrorI(ctx, method, "bit fields are not allowed with this member type");
            return false;
        }
    }

    const DDS_TypeCode *element = nullptr;
    DDS_XMLObject *foundType = nullptr;
    if (std::strcmp(type, "string") == 0 || std::strcmp(type, "wstring") == 0) {
        const bool wide = type[0] == 'w';
        DDS_UnsignedLong bound = 0;
        if (!readLength(owner, DDS_XMLAttributeI(attr, "stringMaxLength"), "stringMaxLength",
                        wide ? DDS_TK_WSTRING : DDS_TK_STRING, memberIndex, params->unboundedStringLength, &bound, ctx,
                        method)) {
            return false;
        }
        element = owned.keep(wide ? DDS_TypeCodeFactory_create_wstring_tc(factory(), bound, &ex)
                                  : DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex));
        if (element == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "error creating string typecode");
            return false;
        }
    } else if (std::strcmp(type, "nonBasic") == 0) {
        const char *nonBasic = DDS_XMLAttributeI(attr, "nonBasicTypeName");
        if (nonBasic == nullptr) {
            DDS_XMLLog_requiredAttributeI(ctx, method, "nonBasicTypeName");
            return false;
        }
        element = DDS_XMLTypeObject_typeByName(owner, nonBasic, DDS_XML_SYMBOL_MEMBER_TYPE, memberIndex,
                                               placeholder(), &foundType, ctx);
        if (element == nullptr) {
            return false;
        }
    } else {
        for (const PrimitiveName &p : kPrimitiveNames) {
            if (std::strcmp(p.name, type) == 0) {
                element = DDS_TypeCodeFactory_get_primitive_tc(factory(), p.kind);
            }
        }
        if (element == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "type '%s' is not a valid member type", type);
            return false;
        }
    }

    // Shape: sequence of the element, array of it (or of the sequence).
    const DDS_TypeCode *shaped = element;
    if (seqText != nullptr) {
        shaped = owned.keep(DDS_TypeCodeFactory_create_sequence_tc(factory(), seqBound, shaped, &ex));
        if (shaped == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "error creating sequence typecode");
            return false;
        }
    }
    if (!dims.empty()) {
        DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
        const bool ok = DDS_UnsignedLongSeq_from_array(&seq, dims.data(), static_cast<DDS_Long>(dims.size()));
        DDS_TypeCode *array = ok ? DDS_TypeCodeFactory_create_array_tc(factory(), &seq, shaped, &ex) : nullptr;
        DDS_UnsignedLongSeq_finalize(&seq);
        shaped = owned.keep(array);
        if (shaped == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "error creating array typecode");
            return false;
        }
    }
    const DDS_TypeCode *annotationBase = (seqText == nullptr && dims.empty()) ? resolveAlias(element) : nullptr;

    DDS_Short visibility = DDS_PUBLIC_MEMBER;
    if (const char *vis = DDS_XMLAttributeI(attr, "visibility"); vis != nullptr) {
        if (std::strcmp(vis, "private") == 0) {
            visibility = DDS_PRIVATE_MEMBER;
        } else if (std::strcmp(vis, "public") != 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "visibility value not valid (expected 'private' or 'public')");
            return false;
        }
    }
    bool pointer = false;
    if (DDS_XMLAttributeI(attr, "external") != nullptr) {
        if (!readBoolean(attr, "external", &pointer, ctx, method)) {
            return false;
        }
    } else if (!readBoolean(attr, "pointer", &pointer, ctx, method)) {
        return false;
    }

    OVXXCdrTypeCodeAnnotations *ann = nullptr;
    if (isTypedef) {
        const std::string tcName = DDS_XMLTypeCode_get_dds_typecode_name(&owner->base);
        if (tcName.empty()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, method, OVX_LOG_INIT_FAILURE_s, "XML alias object");
            ctx->error = 1;
            return false;
        }
        owner->typeCode = DDS_TypeCodeFactory_create_alias_tc(factory(), tcName.c_str(), shaped, pointer, &ex);
        if (owner->typeCode == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "error creating typedef typecode");
            return false;
        }
        ann = &owner->typeCode->annotations;
        if (foundType != nullptr) {
            owner->lastMemberId = reinterpret_cast<DDS_XMLTypeObject *>(foundType)->lastMemberId;
        }
    } else {
        if (owner->typeCode == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "member before the union's discriminator");
            return false;
        }
        DDS_Long index;
        if (isUnion) {
            if (owner->pendingLabels.empty()) {
                DDS_XMLLog_parseErrorI(ctx, method, "Missing discriminator value(s) for union member");
                return false;
            }
            DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
            const bool ok = DDS_LongSeq_from_array(&labels, owner->pendingLabels.data(),
                                                   static_cast<DDS_Long>(owner->pendingLabels.size()));
            index = ok ? DDS_TypeCode_add_member_to_union(owner->typeCode, memberName.c_str(),
                                                          static_cast<DDS_UnsignedLong>(id), &labels, shaped, pointer, &ex)
                       : -1;
            DDS_LongSeq_finalize(&labels);
        } else {
            index = DDS_TypeCode_add_member_ex(owner->typeCode, memberName.c_str(), static_cast<DDS_UnsignedLong>(id),
                                               shaped, memberFlag, visibility, pointer, static_cast<DDS_Short>(bits),
                                               &ex);
        }
        if (index < 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "error adding member to type");
            return false;
        }
        ann = &owner->typeCode->members[index].annotations;
        if (hashText == nullptr) {
            owner->lastMemberId = id;
        }
    }
    if (annotationBase != nullptr) {
        for (const char *which : {"default", "min", "max"}) {
            if (!readAnnotation(owner, attr, ctx, ann, annotationBase, which, optional, method)) {
                return false;
            }
        }
        if (!checkAnnotations(ann, ctx, method)) {
            return false;
        }
    }
    return true;
}

// ---- Structures and value types ----------------------------------------

namespace {

// Annotation flags of a type element or module (Part of every type element).
bool parseFlags(DDS_XMLModule *module, const char **attr, const DDS_TypeCode *base, DDS_UnsignedLong *flags,
                OVXXMLContext *ctx, const char *method) {
    *flags = 0;
    if (const char *e = DDS_XMLAttributeI(attr, "extensibility"); e != nullptr) {
        if (std::strcmp(e, "mutable") == 0) {
            *flags |= DDS_TK_FLAG_MUTABLE_EXTENSIBILITY;
        } else if (std::strcmp(e, "final") == 0) {
            *flags |= DDS_TK_FLAG_FINAL_EXTENSIBILITY;
        } else if (std::strcmp(e, "extensible") != 0 && std::strcmp(e, "appendable") != 0) {
            DDS_XMLLog_parseErrorI(ctx, method,
                                   "extensibility value not valid (expected 'final', 'extensible', 'appendable', or 'mutable')");
            return false;
        }
    } else if (base != nullptr && base != placeholder()) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_ExtensibilityKind k = DDS_TypeCode_extensibility_kind(base, &ex);
        *flags |= k == DDS_FINAL_EXTENSIBILITY ? DDS_TK_FLAG_FINAL_EXTENSIBILITY
                                               : (k == DDS_MUTABLE_EXTENSIBILITY ? DDS_TK_FLAG_MUTABLE_EXTENSIBILITY : 0);
    }
    if (const char *t = DDS_XMLAttributeI(attr, "transferMode"); t != nullptr) {
        if (std::strcmp(t, "shmem_ref") == 0) {
            *flags |= DDS_TK_FLAG_SHMEM_REF;
        } else if (std::strcmp(t, "inband") != 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "transferMode value not valid (expected 'inband' or 'shmem_ref')");
            return false;
        }
    } else if (module != nullptr) {
        *flags |= module->flags & DDS_TK_FLAG_SHMEM_REF;
    }
    if (const char *l = DDS_XMLAttributeI(attr, "languageBinding"); l != nullptr) {
        if (std::strcmp(l, "flat_data") == 0) {
            *flags |= DDS_TK_FLAG_FLAT_DATA;
        } else if (std::strcmp(l, "plain") != 0) {
            DDS_XMLLog_parseErrorI(ctx, method, "languageBinding value not valid (expected 'plain' or 'flat_data')");
            return false;
        }
    } else if (module != nullptr) {
        *flags |= module->flags & DDS_TK_FLAG_FLAT_DATA;
    }
    return true;
}

}  // namespace

bool DDS_XMLModule_parseAnnotationFlags(DDS_XMLModule *module, const char **attr, const DDS_TypeCode *base,
                                        DDS_UnsignedLong *flags, OVXXMLContext *ctx) {
    return parseFlags(module, attr, base, flags, ctx, "DDS_XMLModule_parseAnnotationFlags");
}

DDS_UnsignedLong DDS_XMLModule_parseDataRepresentationMask(DDS_XMLModule *module, bool flatData, const char **attr,
                                                           OVXXMLContext *ctx) {
    const char *method = "DDS_XMLModule_parseDataRepresentationMask";
    const char *name = "allowed_data_representation";
    const char *text = DDS_XMLAttributeI(attr, name);
    if (text == nullptr) {
        text = DDS_XMLAttributeI(attr, "data_representation");
        if (text != nullptr) {
            name = "data_representation";
            DDS_XMLLog_warnI(method, "attribute '%s' is deprecated and will be removed in future versions. Use '%s' instead.",
                             "data_representation", "allowed_data_representation");
        }
    }
    if (text == nullptr) {
        if (flatData) {
            return 4;
        }
        return module != nullptr ? module->dataRepresentationMask : 5;
    }
    static const DDS_XMLHelperMaskName table[] = {
        {1, 1, {"xcdr", nullptr, nullptr}, 0}, {2, 1, {"xml", nullptr, nullptr}, 0}, {4, 1, {"xcdr2", nullptr, nullptr}, 0}};
    DDS_Long mask = 0;
    if (!DDS_XMLHelper_get_bitmask_values(&mask, name, text, table, 3, ctx)) {
        return 0;
    }
    if (mask == 0) {
        DDS_XMLLog_parseErrorI(ctx, method, "Invalid %s", name);
        return 0;
    }
    if (flatData && mask != 4) {
        DDS_XMLLog_parseErrorI(ctx, method,
                               "language_binding set to flat_data requires allowed_data_representation set to xcdr2");
        return 0;
    }
    return static_cast<DDS_UnsignedLong>(mask);
}

namespace {

// Settings shared by struct, valuetype and union: autoid, flags, mask.
bool readAggregateSettings(DDS_XMLTypeObject *self, const char **attr, const DDS_TypeCode *base, OVXXMLContext *ctx,
                           const char *what) {
    if (!readAutoid(&self->base, attr, &self->autoid, ctx, what)) {
        return false;
    }
    DDS_XMLModule *module = enclosingModule(&self->base);
    if (!parseFlags(module, attr, base, &self->flags, ctx, what)) {
        return false;
    }
    self->dataRepresentationMask =
        DDS_XMLModule_parseDataRepresentationMask(module, (self->flags & DDS_TK_FLAG_FLAT_DATA) != 0, attr, ctx);
    return self->dataRepresentationMask != 0;
}

void applySettings(DDS_XMLTypeObject *self) {
    self->typeCode->kind_word |= self->flags & (DDS_TK_FLAG_FLAT_DATA | DDS_TK_FLAG_SHMEM_REF);
    self->typeCode->is_nested = self->nested;
    self->typeCode->is_hash_autoid = self->autoid == 1;
    self->typeCode->annotations.allowed_data_representation_mask = self->dataRepresentationMask;
}

DDS_XMLObject *valueTypeNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                            OVXXMLContext *ctx) {
    const char *what = "XML valuetype object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    const char *baseName = DDS_XMLAttributeI(attr, "baseClass");
    if (baseName == nullptr) {
        baseName = DDS_XMLAttributeI(attr, "baseType");
    }
    bool nested = false;
    if (!readBoolean(attr, "nested", &nested, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->topLevel = !nested;
    self->nested = nested;
    const DDS_TypeCode *base = nullptr;
    if (baseName != nullptr) {
        DDS_XMLObject *found = nullptr;
        base = DDS_XMLTypeObject_typeByName(self, baseName, DDS_XML_SYMBOL_BASE_TYPE, -1, placeholder(), &found, ctx);
        if (base == nullptr) {
            return DDS_XMLTypeObject_failI(self, ctx, what);
        }
        self->lastMemberId = found != nullptr ? reinterpret_cast<DDS_XMLTypeObject *>(found)->lastMemberId : 0;
    }
    DDS_Short modifier = 0;
    if (const char *m = DDS_XMLAttributeI(attr, "typeModifier"); m != nullptr) {
        static const char *const names[] = {"none", "custom", "abstract", "truncatable"};
        modifier = -1;
        for (DDS_Short i = 0; i < 4; ++i) {
            if (std::strcmp(names[i], m) == 0) {
                modifier = i;
            }
        }
        if (modifier < 0) {
            DDS_XMLLog_parseErrorI(ctx, what, "typeModifier value not valid (expected 'custom', 'abstract', 'truncatable' or 'none')");
            return DDS_XMLTypeObject_failI(self, ctx, what);
        }
    }
    if (!readAggregateSettings(self, attr, base, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_value_tc_ex(factory(), name.c_str(),
                                        extensibilityOf(self->flags), modifier, base, nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating valuetype typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    applySettings(self);
    return &self->base;
}

DDS_XMLObject *structNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                         OVXXMLContext *ctx) {
    if (DDS_XMLAttributeI(attr, "baseType") != nullptr) {
        return valueTypeNew(cls, parent, attr, ctx);
    }
    const char *what = "XML struct object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    bool topLevel = true;
    bool nested = false;
    if (!readBoolean(attr, "topLevel", &topLevel, ctx, what) || !readBoolean(attr, "nested", &nested, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->topLevel = topLevel && !nested;
    self->nested = nested;
    if (!readAggregateSettings(self, attr, nullptr, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name.c_str(),
                                        extensibilityOf(self->flags), nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating struct typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    applySettings(self);
    return &self->base;
}

void memberStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "member")) {
        return;
    }
    if (!DDS_XMLTypeCode_process_member(self, attr, ctx)) {
        DDS_XMLLog_errorI("DDS_XMLStruct_on_start_tag", "error processing %s member", tagOf(object));
        ctx->error = 1;
    }
}

void nothingStart(DDS_XMLObject *, const char *, const char **, OVXXMLContext *) {}
void nothingEnd(DDS_XMLObject *, const char *, const char *, OVXXMLContext *) {}

// ---- Unions ----------------------------------------------------------------

DDS_XMLObject *unionNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                        OVXXMLContext *ctx) {
    const char *what = "XML union object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    bool topLevel = true;
    bool nested = false;
    if (!readBoolean(attr, "topLevel", &topLevel, ctx, what) || !readBoolean(attr, "nested", &nested, ctx, what) ||
        !readAggregateSettings(self, attr, nullptr, ctx, what)) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->topLevel = topLevel && !nested;
    // A union's nested flag is the opposite of its top-level flag.
    self->nested = !self->topLevel;
    return &self->base;
}

constexpr DDS_Long kDefaultLabel = 1073741825;

void unionDiscriminator(DDS_XMLTypeObject *self, const char **attr, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLUnion_on_start_tag";
    if (self->typeCode != nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "a union has one discriminator");
        return;
    }
    const char *type = DDS_XMLAttributeI(attr, "type");
    if (type == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, method, "type");
        return;
    }
    static const PrimitiveName allowed[] = {
        {"boolean", DDS_TK_BOOLEAN}, {"char", DDS_TK_CHAR}, {"char8", DDS_TK_CHAR}, {"int8", DDS_TK_INT8},
        {"uint8", DDS_TK_UINT8}, {"short", DDS_TK_SHORT}, {"int16", DDS_TK_SHORT}, {"unsignedShort", DDS_TK_USHORT},
        {"uint16", DDS_TK_USHORT}, {"long", DDS_TK_LONG}, {"int32", DDS_TK_LONG}, {"unsignedLong", DDS_TK_ULONG},
        {"uint32", DDS_TK_ULONG}, {"longLong", DDS_TK_LONGLONG}, {"int64", DDS_TK_LONGLONG},
        {"unsignedLongLong", DDS_TK_ULONGLONG}, {"uint64", DDS_TK_ULONGLONG}};
    const DDS_TypeCode *disc = nullptr;
    if (std::strcmp(type, "nonBasic") == 0) {
        const char *name = DDS_XMLAttributeI(attr, "nonBasicTypeName");
        if (name == nullptr) {
            DDS_XMLLog_requiredAttributeI(ctx, method, "nonBasicTypeName");
            return;
        }
        disc = DDS_XMLTypeObject_typeByName(self, name, DDS_XML_SYMBOL_DISCRIMINATOR_TYPE, -1, &DDS_g_tc_short, nullptr,
                                            ctx);
        if (disc == nullptr) {
            return;
        }
    } else {
        for (const PrimitiveName &p : allowed) {
            if (std::strcmp(p.name, type) == 0) {
                disc = DDS_TypeCodeFactory_get_primitive_tc(factory(), p.kind);
            }
        }
        if (disc == nullptr) {
            DDS_XMLLog_parseErrorI(ctx, method, "discriminator type not valid");
            return;
        }
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_union_tc_ex(factory(), name.c_str(),
                                        extensibilityOf(self->flags), disc, -1, nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "error creating union typecode");
        return;
    }
    applySettings(self);
}

void unionCaseLabel(DDS_XMLTypeObject *self, const char **attr, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLUnion_on_start_tag";
    const char *value = DDS_XMLAttributeI(attr, "value");
    if (value == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, method, "value");
        return;
    }
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, method, "case before the union's discriminator");
        return;
    }
    const std::string text = DDS_XMLTrimI(value);
    if (text == "default") {
        self->typeCode->default_index = self->memberCounter;
        self->pendingLabels.push_back(kDefaultLabel);
        return;
    }
    DDS_ExpressionValue v{};
    v.kind = DDS_TK_LONGLONG;
    const int rc = DDS_XMLObject_evaluate_expression(&self->base, &v, text.c_str(), false, ctx->line, ctx);
    DDS_Long label = 1;
    if (rc == DDS_XML_EXPRESSION_UNRESOLVED) {
        if (!addSymbol(&self->base, DDS_XML_SYMBOL_EXPRESSION, text, ctx, DDS_TK_UNION,
                       static_cast<DDS_Long>(self->typeCode->member_count),
                       -1, static_cast<DDS_Long>(self->pendingLabels.size()))) {
            return;
        }
    } else if (rc != 0) {
        DDS_XMLLog_parseErrorI(ctx, method, "case expression is not valid");
        return;
    } else if (v.value.ll < INT_MIN || v.value.ll > INT_MAX) {
        DDS_XMLLog_parseErrorI(ctx, method, "value of 'value' too %s: range is [-2147483648, 2147483647]",
                               v.value.ll > 0 ? "large" : "small");
        return;
    } else if (v.value.ll == kDefaultLabel) {
        // The default case is stored as this label: a real case of the
        // same value could not be told from it.
        DDS_XMLLog_parseErrorI(ctx, method, "case label %d is reserved for the default case", kDefaultLabel);
        return;
    } else {
        label = static_cast<DDS_Long>(v.value.ll);
    }
    self->pendingLabels.push_back(label);
}

void unionStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (DDS_XMLTag_equalsIgnoringCaseI(tag, "discriminator")) {
        unionDiscriminator(self, attr, ctx);
    } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "caseDiscriminator")) {
        unionCaseLabel(self, attr, ctx);
    } else if (DDS_XMLTag_equalsIgnoringCaseI(tag, "member")) {
        if (!DDS_XMLTypeCode_process_member(self, attr, ctx)) {
            DDS_XMLLog_errorI("DDS_XMLUnion_on_start_tag", "error processing union member");
            ctx->error = 1;
            return;
        }
        self->pendingLabels.clear();
        ++self->memberCounter;
    }
}

// ---- Typedefs -----------------------------------------------------------------

DDS_XMLObject *typedefNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                          OVXXMLContext *ctx) {
    const char *what = "XML typedef object";
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    if (!DDS_XMLTypeCode_process_member(self, attr, ctx)) {
        DDS_XMLLog_errorI(what, "error processing typedef");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    return &self->base;
}

// ---- Enumerations and bitsets ------------------------------------------------

DDS_XMLObject *enumNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                       OVXXMLContext *ctx) {
    const char *what = "XML enum object";
    DDS_UnsignedLong flags = 0;
    if (!parseFlags(nullptr, attr, nullptr, &flags, ctx, what)) {
        return nullptr;
    }
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    self->flags = flags;
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_enum_tc_ex(factory(), name.c_str(),
                                        extensibilityOf(flags), nullptr, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating enum typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->typeCode->kind_word |= flags & (DDS_TK_FLAG_FLAT_DATA | DDS_TK_FLAG_SHMEM_REF);
    self->dataRepresentationMask = DDS_XMLModule_parseDataRepresentationMask(enclosingModule(&self->base), false, attr, ctx);
    if (self->dataRepresentationMask == 0) {
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    self->typeCode->annotations.allowed_data_representation_mask = self->dataRepresentationMask;
    DDS_XMLTypes *list = DDS_XMLTypes_getEnumList(&self->base);
    if (list != nullptr) {
        list->enums.push_back(self);
        self->enumList = list;
    }
    return &self->base;
}

void enumStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLEnum_on_start_tag";
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "enumerator")) {
        return;
    }
    const char *name = DDS_XMLAttributeI(attr, "name");
    if (name == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, method, "name");
        return;
    }
    DDS_LongLong value = self->nextValue;
    if (const char *text = DDS_XMLAttributeI(attr, "value"); text != nullptr) {
        DDS_ExpressionValue v{};
        v.kind = DDS_TK_LONGLONG;
        if (DDS_XMLObject_evaluate_expression(object, &v, text, true, ctx->line, ctx) != 0) {
            DDS_XMLLog_errorI(method, "At Line: %d. Enumerator value '%s' cannot be evaluated.", static_cast<int>(ctx->line),
                              text);
            ctx->error = 1;
            return;
        }
        if (v.value.ll < INT_MIN || v.value.ll > INT_MAX) {
            DDS_XMLLog_errorI(method, "At Line: %d. Enumerator value '%s' outside range.", static_cast<int>(ctx->line), text);
            ctx->error = 1;
            return;
        }
        value = v.value.ll;
    } else if (value > INT_MAX) {
        DDS_XMLLog_errorI(method, "At Line: %d. Enumerator value '%lld' outside range.", static_cast<int>(ctx->line),
                          static_cast<long long>(value));
        ctx->error = 1;
        return;
    }
    bool isDefault = false;
    if (!readBoolean(attr, "defaultLiteral", &isDefault, ctx, method)) {
        return;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    if (DDS_TypeCode_add_member_to_enum(self->typeCode, name, static_cast<DDS_Long>(value), &ex) < 0) {
        DDS_XMLLog_parseErrorI(ctx, method, "error processing enumerator");
        return;
    }
    if (isDefault) {
        self->typeCode->annotations.default_value.kind = DDS_TK_ENUM;
        self->typeCode->annotations.default_value.value.raw = 0;
        self->typeCode->annotations.default_value.value.enum_value = static_cast<DDS_Long>(value);
    }
    self->nextValue = static_cast<DDS_LongLong>(value) + 1;
}

DDS_XMLObject *bitsetNew(const DDS_XMLExtensionClass *cls, DDS_XMLObject *parent, const char **attr,
                         OVXXMLContext *ctx) {
    const char *what = "XML bitset object";
    DDS_Long bound = 32;
    if (const char *text = DDS_XMLAttributeI(attr, "bitBound"); text != nullptr) {
        DDS_XMLHelper_str_to_int(&bound, text, ctx);
        if (ctx->error) {
            return nullptr;
        }
    }
    DDS_XMLTypeObject *self = DDS_XMLTypeObject_newI(cls, parent, attr, ctx, what);
    if (self == nullptr) {
        return nullptr;
    }
    self->bitBound = bound;
    DDS_TCKind kind;
    if (bound >= 1 && bound <= 8) {
        kind = DDS_TK_OCTET;
    } else if (bound >= 9 && bound <= 16) {
        kind = DDS_TK_USHORT;
    } else if (bound >= 17 && bound <= 32) {
        kind = DDS_TK_ULONG;
    } else if (bound >= 33 && bound <= 64) {
        kind = DDS_TK_ULONGLONG;
    } else {
        DDS_XMLLog_parseErrorI(ctx, what, "invalid bitBound");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    const std::string name = DDS_XMLTypeCode_get_dds_typecode_name(&self->base);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    self->typeCode = name.empty() ? nullptr
                                  : DDS_TypeCodeFactory_create_alias_tc(factory(), name.c_str(),
                                        DDS_TypeCodeFactory_get_primitive_tc(factory(), kind), DDS_BOOLEAN_FALSE, &ex);
    if (self->typeCode == nullptr) {
        DDS_XMLLog_parseErrorI(ctx, what, "error creating bitset typecode");
        return DDS_XMLTypeObject_failI(self, ctx, what);
    }
    return &self->base;
}

void bitsetStartTag(DDS_XMLObject *object, const char *tag, const char **attr, OVXXMLContext *ctx) {
    const char *method = "DDS_XMLBitset_on_start_tag";
    auto *self = reinterpret_cast<DDS_XMLTypeObject *>(object);
    if (!DDS_XMLTag_equalsIgnoringCaseI(tag, "flag")) {
        return;
    }
    const char *name = DDS_XMLAttributeI(attr, "name");
    if (name == nullptr) {
        DDS_XMLLog_requiredAttributeI(ctx, method, "name");
        return;
    }
    DDS_Long value = self->nextFlagValue;
    if (const char *text = DDS_XMLAttributeI(attr, "value"); text != nullptr) {
        DDS_XMLHelper_str_to_int(&value, text, ctx);
        if (ctx->error) {
            return;
        }
    }
    self->flagNames.emplace_back(name);
    self->flagValues.push_back(value);
    self->nextFlagValue = value + 1;
}

}  // namespace

DDS_XMLExtensionClass *DDS_XMLTypeObject_createClassI(const char *tag, DDS_XMLTypeCodeParserParams *params,
                                                      bool flag1, bool withSave) {
    struct Entry {
        const char *tag;
        DDS_XMLExtensionClass_NewFcn create;
        DDS_XMLExtensionClass_OnStartTagFcn start;
        DDS_XMLExtensionClass_SaveFcn save;
    };
    static const Entry entries[] = {
        {"struct", structNew, memberStartTag, DDS_XMLStruct_save},
        {"valuetype", valueTypeNew, memberStartTag, DDS_XMLStruct_save},
        {"union", unionNew, unionStartTag, DDS_XMLUnion_save},
        {"typedef", typedefNew, nothingStart, DDS_XMLTypedef_save},
        {"enum", enumNew, enumStartTag, DDS_XMLEnum_save},
        {"bitset", bitsetNew, bitsetStartTag, DDS_XMLBitset_save},
    };
    for (const Entry &e : entries) {
        if (std::strcmp(e.tag, tag) == 0) {
            return DDS_XMLExtensionClass_newI(tag, params, flag1, DDS_BOOLEAN_FALSE, nullptr, e.start, nothingEnd,
                                              e.create, DDS_XMLTypeObject_delete, withSave ? e.save : nullptr);
        }
    }
    return nullptr;
}

extern "C" DDS_C_API DDS_TypeCode *DDS_XMLTypeCode_get_dds_typecode(const DDS_XMLObject *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLTypeCode_get_dds_typecode", DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (!DDS_XMLTypeObject_isTypeTag(tagOf(self))) {
        return nullptr;
    }
    return reinterpret_cast<const DDS_XMLTypeObject *>(self)->typeCode;
}

extern "C" DDS_C_API DDS_Boolean DDS_XMLTypeCode_is_top_level(const DDS_XMLObject *self) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, "DDS_XMLTypeCode_is_top_level", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLTypeObject_isTypeTag(tagOf(self))) {
        return DDS_BOOLEAN_FALSE;
    }
    return reinterpret_cast<const DDS_XMLTypeObject *>(self)->topLevel ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Names inside expressions ------------------------------------------------

int DDS_XMLTypeCode_get_const_value(DDS_XMLObject *object, const char *name, DDS_ExpressionValue *value, bool report) {
    const char *method = "DDS_XMLTypeCode_get_const_value";
    if (object == nullptr) {
        return DDS_XML_EXPRESSION_UNRESOLVED;
    }
    std::string full(name);
    const std::size_t lastSep = full.rfind("::");
    const std::string simple = lastSep == std::string::npos ? full : full.substr(lastSep + 2);
    // Case labels name the discriminator's enumerators without scope.
    if (object != nullptr && is(object, "union")) {
        const DDS_TypeCode *tc = reinterpret_cast<DDS_XMLTypeObject *>(object)->typeCode;
        const DDS_TypeCode *disc = tc != nullptr ? resolveAlias(tc->content_type) : nullptr;
        if (disc != nullptr && kindOf(disc) == DDS_TK_ENUM) {
            for (DDS_UnsignedLong i = 0; i < disc->member_count; ++i) {
                if (simple == disc->members[i].name) {
                    value->kind = DDS_TK_LONGLONG;
                    value->value.ll = disc->members[i].ordinal;
                    return 0;
                }
            }
        }
    }
    if (DDS_XMLObject *found = OVXXMLObject_lookUp(object, name); found != nullptr) {
        if (is(found, "const")) {
            auto *c = reinterpret_cast<DDS_XMLConst *>(found);
            if (c->evaluated) {
                *value = c->value;
                return 0;
            }
            if (report) {
                DDS_XMLLog_errorI(method, "Found constant object '%s' but the value is unresolved.", name);
            }
            return DDS_XML_EXPRESSION_UNRESOLVED;
        }
        if (report) {
            DDS_XMLLog_errorI(method, "Object with tag name '%s' is not a constant.", tagOf(found));
        }
        return DDS_XML_EXPRESSION_UNRESOLVED;
    }
    const std::string scope = lastSep == std::string::npos ? std::string() : full.substr(0, lastSep + 2);
    DDS_XMLTypes *list = DDS_XMLTypes_getEnumList(object);
    if (list != nullptr) {
        for (DDS_XMLTypeObject *e : list->enums) {
            const DDS_TypeCode *tc = e->typeCode;
            for (DDS_UnsignedLong i = 0; tc != nullptr && i < tc->member_count; ++i) {
                if (simple != tc->members[i].name) {
                    continue;
                }
                std::string enumName = tc->name != nullptr ? tc->name : "";
                const std::size_t colon = enumName.rfind(':');
                if (colon != std::string::npos) {
                    enumName = enumName.substr(colon + 1);
                }
                if (OVXXMLObject_lookUp(object, (scope + enumName).c_str()) == &e->base) {
                    value->kind = DDS_TK_LONGLONG;
                    value->value.ll = tc->members[i].ordinal;
                    return 0;
                }
            }
        }
    }
    if (report) {
        DDS_XMLLog_errorI(method, "Constant or enumerator object '%s' not found.", name);
    }
    return DDS_XML_EXPRESSION_UNRESOLVED;
}
