// Writing type definitions back as XML, from the type codes the elements
// built, so that the text reads back to equal type codes: alias names,
// bounds, base types, modifiers, optional flags, member ids and signed
// enumerators are all written.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/xml/SaveContext.h"
#include "src/xml/XmlTypeHelpers.h"

using ddsxmltype::kindOf;

namespace {

// Entry test of the savers below. The error field is sticky, so after the first failure later
// elements add no text. With honourNoSave false, as for the dds and types containers, the object's
// noSave mark is ignored and its children still get their turn.
bool skip(const DDS_XMLObject *self, const OVXXMLSaveContext *dst, bool honourNoSave = true) {
    return dst->error != 0 || (honourNoSave && self->noSave);
}

// Replaces the four characters that could end or break a double-quoted attribute value; a<"b"
// becomes a&lt;&quot;b&quot;. An apostrophe may stay because attribute() quotes with double
// quotes. Bytes of multi-byte UTF-8 characters are 0x80 or higher, so they match no case and pass
// through unchanged. The text must not be null.
std::string escaped(const char *text) {
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += *p;
                break;
        }
    }
    return out;
}

// The leading space separates the attribute from whatever stands before it, so calls can follow
// one another in any number. The value is passed as an argument and not as the format, so a
// percent sign in it stays literal. Callers replace a null name by an empty string first, because
// a std::string cannot be built from null.
void attribute(OVXXMLSaveContext *dst, const char *name, const std::string &value) {
    OVXXMLSaveContext_freeform(dst, " %s=\"%s\"", name, escaped(value.c_str()).c_str());
}

// Gives the XML name of a primitive kind. Null is a normal answer that makes typeAttributes()
// refer to the type by its own name. Strings are absent because they also need a bound and are
// handled before this is called.
const char *basicName(DDS_TCKind kind) {
    switch (kind) {
        case DDS_TK_SHORT:
            return "short";
        case DDS_TK_LONG:
            return "long";
        case DDS_TK_USHORT:
            return "unsignedShort";
        case DDS_TK_ULONG:
            return "unsignedLong";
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
            return "longLong";
        case DDS_TK_ULONGLONG:
            return "unsignedLongLong";
        case DDS_TK_LONGDOUBLE:
            return "longDouble";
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

// UTF-16 text as UTF-8, as the reader takes a wide default.
std::string utf8(const DDS_Wchar *text) {
    // A null pointer gives an empty string, the same as empty text.
    std::string out;
    for (const DDS_Wchar *p = text; p != nullptr && *p != 0; ++p) {
        DDS_UnsignedLong cp = *p;
        // A high surrogate followed by a low one is joined into one code point, and the extra ++p
        // consumes the second unit. 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // written as F0 9F 98 80. Reading p[1] is within the text because *p is not zero, so p[1]
        // is at worst the terminator.
        if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        // The ranges choose one to four bytes: the first byte carries the length mark and the top
        // bits, the others six bits each. 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Turns one default, min or max value into attribute text. The kind stored in the value picks the
// union field to read, so it must agree with the field that was set. base matters only for
// enumerators and has to be past its aliases already, since its members are read directly. The
// buffer serves the numeric forms; strings of open length return without it.
std::string annotationText(const DDS_AnnotationParameterValue &v, const DDS_TypeCode *base) {
    char buffer[64];
    switch (v.kind) {
        case DDS_TK_SHORT:
            std::snprintf(buffer, sizeof(buffer), "%d", v.value.short_value);
            break;
        case DDS_TK_LONG:
            std::snprintf(buffer, sizeof(buffer), "%d", v.value.long_value);
            break;
        case DDS_TK_USHORT:
            std::snprintf(buffer, sizeof(buffer), "%u", v.value.ushort_value);
            break;
        case DDS_TK_ULONG:
            std::snprintf(buffer, sizeof(buffer), "%u", v.value.ulong_value);
            break;
        case DDS_TK_FLOAT:
            // Nine significant digits are enough for a 32-bit IEEE float to read back as the same
            // value, as 17 are for a double below. The float 0.1 is written as 0.100000001.
            std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(v.value.float_value));
            break;
        case DDS_TK_DOUBLE:
            std::snprintf(buffer, sizeof(buffer), "%.17g", v.value.double_value);
            break;
        case DDS_TK_BOOLEAN:
            return v.value.boolean_value ? "true" : "false";
        case DDS_TK_CHAR:
            // Characters are written as their numeric code, so 'A' becomes 65, and control
            // characters need no escaping.
            std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(v.value.char_value));
            break;
        case DDS_TK_OCTET:
            std::snprintf(buffer, sizeof(buffer), "%u", v.value.octet_value);
            break;
        case DDS_TK_INT8:
            std::snprintf(buffer, sizeof(buffer), "%d", v.value.int8_value);
            break;
        case DDS_TK_UINT8:
            std::snprintf(buffer, sizeof(buffer), "%u", v.value.uint8_value);
            break;
        case DDS_TK_WCHAR:
            std::snprintf(buffer, sizeof(buffer), "%u", static_cast<unsigned>(v.value.wchar_value));
            break;
        case DDS_TK_LONGLONG:
            std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(v.value.longlong_value));
            break;
        case DDS_TK_ULONGLONG:
            std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(v.value.ulonglong_value));
            break;
        case DDS_TK_STRING:
            return v.value.string_value != nullptr ? v.value.string_value : "";
        case DDS_TK_WSTRING:
            return utf8(v.value.wstring_value);
        case DDS_TK_ENUM:
            // An enumerator is written by name. If two share an ordinal, the first one is taken;
            // if none matches or there is no base, the number is written instead.
            for (DDS_UnsignedLong i = 0; base != nullptr && i < base->member_count; ++i) {
                if (base->members[i].ordinal == v.value.enum_value) {
                    return base->members[i].name;
                }
            }
            std::snprintf(buffer, sizeof(buffer), "%d", v.value.enum_value);
            break;
        default:
            return std::string();
    }
    return buffer;
}

// Follows typedefs to the type behind them. The limit of 64 steps ends the walk even if aliases
// form a loop; a longer chain yields the alias reached at that point, and null stays null.
const DDS_TypeCode *resolved(const DDS_TypeCode *tc) {
    for (int i = 0; tc != nullptr && i < 64 && kindOf(tc) == DDS_TK_ALIAS; ++i) {
        tc = tc->content_type;
    }
    return tc;
}

// The attributes that describe a type as a member or typedef reads it:
// type, nonBasicTypeName, string and sequence bounds, array dimensions.
void typeAttributes(OVXXMLSaveContext *dst, const DDS_TypeCode *type) {
    // Peels the type from the outside in: array, then sequence, then element. An array [2][3] of
    // sequences of up to 5 strings of up to 10 characters gives type="string" stringMaxLength="10"
    // sequenceMaxLength="5" arrayDimensions="2,3". Aliases are not followed, so a typedef is
    // written by name and its bounds stay with its own definition.
    std::string dims;
    if (kindOf(type) == DDS_TK_ARRAY) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        const DDS_UnsignedLong count = DDS_TypeCode_array_dimension_count(type, &ex);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            if (i != 0) {
                dims += ',';
            }
            dims += std::to_string(DDS_TypeCode_array_dimension(type, i, &ex));
        }
        // The dimensions have to be collected before this step, because type now means the element
        // and the array is out of reach.
        type = type->content_type;
    }
    std::string sequenceBound;
    if (kindOf(type) == DDS_TK_SEQUENCE) {
        sequenceBound = std::to_string(type->length);
        type = type->content_type;
    }
    // The kind is taken after both layers are gone, so the type attribute names the element and
    // not its container.
    const DDS_TCKind kind = kindOf(type);
    std::string stringBound;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        attribute(dst, "type", kind == DDS_TK_STRING ? "string" : "wstring");
        stringBound = std::to_string(type->length);
    } else if (const char *basic = basicName(kind); basic != nullptr) {
        attribute(dst, "type", basic);
    } else {
        // Structs, enums, typedefs and other kinds without a basic name end here and are referred
        // to by name.
        attribute(dst, "type", "nonBasic");
        attribute(dst, "nonBasicTypeName", type->name != nullptr ? type->name : "");
    }
    if (!stringBound.empty()) {
        attribute(dst, "stringMaxLength", stringBound);
    }
    if (!sequenceBound.empty()) {
        attribute(dst, "sequenceMaxLength", sequenceBound);
    }
    if (!dims.empty()) {
        attribute(dst, "arrayDimensions", dims);
    }
}

void annotationAttributes(OVXXMLSaveContext *dst, const OVXXCdrTypeCodeAnnotations &ann, const DDS_TypeCode *type) {
    // Aliases are removed so that a default on a typedef of an enum can still be written as an
    // enumerator name. With RED = 0 and GREEN = 1, a stored enum default of 1 becomes
    // default="GREEN".
    const DDS_TypeCode *base = resolved(type);
    const char *names[] = {"default", "min", "max"};
    const DDS_AnnotationParameterValue *values[] = {&ann.default_value, &ann.min_value, &ann.max_value};
    for (int i = 0; i < 3; ++i) {
        // Kind 0 marks a value that was not set, and such a value gets no attribute.
        if (values[i]->kind != 0) {
            attribute(dst, names[i], annotationText(*values[i], base));
        }
    }
}

void mask(OVXXMLSaveContext *dst, DDS_UnsignedLong value) {
    // The mask is itself the index: bit 1 is xcdr, bit 2 xml and bit 4 xcdr2, so 6 selects
    // "xml|xcdr2". The order of the entries must therefore not change.
    static const char *const kRepresentationMaskNames[] = {"",      "xcdr",       "xml",       "xcdr|xml",
                                                           "xcdr2", "xcdr|xcdr2", "xml|xcdr2", "xcdr|xml|xcdr2"};
    // For 5 the attribute is left out. The upper limit keeps larger masks from indexing past the
    // eight names.
    if (value != 5 && value < 8) {
        attribute(dst, "allowed_data_representation", kRepresentationMaskNames[value]);
    }
}

// Writes the start of a type element but leaves out the closing ">", so that callers can add
// attributes of their own; they have to write ">" before any content. The type code is read
// without a test and must not be null.
void openTag(const DDS_XMLTypeObject *self, OVXXMLSaveContext *dst, const char *tag) {
    const DDS_TypeCode *tc = self->typeCode;
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<%s", tag);
    attribute(dst, "name", self->base.name != nullptr ? self->base.name : "");
    // The flags share kind_word with the kind, which is why kinds are compared through kindOf()
    // elsewhere. Final is tested first and wins over mutable; with neither flag no extensibility
    // is written.
    if (tc->kind_word & DDS_TK_FLAG_FINAL_EXTENSIBILITY) {
        attribute(dst, "extensibility", "final");
    } else if (tc->kind_word & DDS_TK_FLAG_MUTABLE_EXTENSIBILITY) {
        attribute(dst, "extensibility", "mutable");
    }
    if (tc->kind_word & DDS_TK_FLAG_FLAT_DATA) {
        attribute(dst, "languageBinding", "flat_data");
    }
    if (tc->kind_word & DDS_TK_FLAG_SHMEM_REF) {
        attribute(dst, "transferMode", "shmem_ref");
    }
    mask(dst, tc->annotations.allowed_data_representation_mask);
}

// Indents by the current depth, so the caller must have brought dst->depth back to the value it
// had at the opening tag.
void closeTag(OVXXMLSaveContext *dst, const char *tag) {
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "</%s>\n", tag);
}

// The member elements of a struct, value type or union. An id is written
// where sequential numbering would not give it.
void members(const DDS_XMLTypeObject *self, OVXXMLSaveContext *dst, DDS_Long lastId) {
    // lastId is the id just before the first member: with -1 on entry and ids 0, 1, 5, 6, just the
    // third member gets an id attribute, since 6 follows 5 again.
    const DDS_TypeCode *tc = self->typeCode;
    const bool isUnion = kindOf(tc) == DDS_TK_UNION;
    for (DDS_UnsignedLong i = 0; i < tc->member_count; ++i) {
        const DDS_TypeCode_Member &m = tc->members[i];
        // In a union each member is wrapped in its own case element, with its labels ahead of it.
        // The depth raised here is lowered after the member, before the case is closed.
        if (isUnion) {
            OVXXMLSaveContext_indent(dst);
            OVXXMLSaveContext_freeform(dst, "<case>\n");
            ++dst->depth;
            for (DDS_Long j = 0; j < m.label_count; ++j) {
                // Without a labels array the single label field is used.
                const DDS_Long label = m.labels != nullptr ? m.labels[j] : m.label;
                OVXXMLSaveContext_indent(dst);
                OVXXMLSaveContext_freeform(dst, "<caseDiscriminator");
                // This one label value is written as the word default; other labels are written as
                // signed numbers, also when the discriminator is an enum.
                attribute(dst, "value", label == 1073741825 ? std::string("default") : std::to_string(label));
                OVXXMLSaveContext_freeform(dst, "/>\n");
            }
        }
        OVXXMLSaveContext_indent(dst);
        OVXXMLSaveContext_freeform(dst, "<member");
        attribute(dst, "name", m.name != nullptr ? m.name : "");
        typeAttributes(dst, m.type);
        if (static_cast<DDS_Long>(m.id) != lastId + 1) {
            attribute(dst, "id", std::to_string(m.id));
        }
        // Updated for each member, with or without a written id, so that numbering continues from
        // an explicit id.
        lastId = static_cast<DDS_Long>(m.id);
        // Key, optional, bit field and visibility marks are written for struct and value type
        // members, not for union members.
        if (!isUnion) {
            if (m.flags == DDS_TYPECODE_MEMBER_KEY) {
                attribute(dst, "key", "true");
            } else if (m.flags == DDS_TYPECODE_MEMBER_OPTIONAL) {
                attribute(dst, "optional", "true");
            }
            // DDS_TYPECODE_NOT_BITFIELD marks an ordinary member, so a width is written for real
            // bit fields alone.
            if (m.bits != DDS_TYPECODE_NOT_BITFIELD) {
                attribute(dst, "bitField", std::to_string(m.bits));
            }
            // Visibility is written for value types, and just when private; a member without the
            // attribute is not private.
            if (kindOf(tc) == DDS_TK_VALUE && m.visibility == DDS_PRIVATE_MEMBER) {
                attribute(dst, "visibility", "private");
            }
        }
        if (m.is_pointer) {
            attribute(dst, "pointer", "true");
        }
        // Default, min and max describe a single value, so members declared directly as arrays or
        // sequences do not get them.
        if (kindOf(m.type) != DDS_TK_ARRAY && kindOf(m.type) != DDS_TK_SEQUENCE) {
            annotationAttributes(dst, m.annotations, m.type);
        }
        OVXXMLSaveContext_freeform(dst, "/>\n");
        if (isUnion) {
            --dst->depth;
            closeTag(dst, "case");
        }
    }
}

}  // namespace

// Root of the saved text. A noSave mark on it is not honoured, but an earlier error still stops
// it.
void DDS_XMLDds_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst, false)) {
        return;
    }
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, dst, "%s %s", "dds",
                                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    // This raises and restores the depth for the children itself, so no ++dst->depth is needed
    // here or in the types and module savers. The member, case and enumerator loops elsewhere do
    // it by hand because they do not go through child objects.
    DDS_XMLObject_save_children(self, dst);
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_CLOSE_BLOCK, dst, "%s", "dds");
}

void DDS_XMLTypes_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst, false)) {
        return;
    }
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<types>\n");
    DDS_XMLObject_save_children(self, dst);
    closeTag(dst, "types");
}

// Children are written from inside this call, so a module marked noSave drops its whole subtree.
void DDS_XMLModule_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    const auto *module = reinterpret_cast<const DDS_XMLModule *>(self);
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<module");
    attribute(dst, "name", self->name != nullptr ? self->name : "");
    if (module->autoid == 1) {
        attribute(dst, "autoid", "hash");
    }
    // The same flag bits as in a type's kind_word, but kept in a field of the module, which has no
    // type code here. Types inside the module write their own attributes from their own flags.
    if (module->flags & DDS_TK_FLAG_FLAT_DATA) {
        attribute(dst, "languageBinding", "flat_data");
    }
    if (module->flags & DDS_TK_FLAG_SHMEM_REF) {
        attribute(dst, "transferMode", "shmem_ref");
    }
    mask(dst, module->dataRepresentationMask);
    OVXXMLSaveContext_freeform(dst, ">\n");
    DDS_XMLObject_save_children(self, dst);
    closeTag(dst, "module");
}

// Type and value are written from the stored text, with no type code involved. The cast relies on
// the XML object being the first part of DDS_XMLConst, as it must be for the other element types
// too.
void DDS_XMLConst_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    const auto *c = reinterpret_cast<const DDS_XMLConst *>(self);
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<const");
    attribute(dst, "name", self->name != nullptr ? self->name : "");
    attribute(dst, "type", c->typeText);
    if (c->hasNonBasicTypeName) {
        attribute(dst, "nonBasicTypeName", c->nonBasicTypeName);
    }
    attribute(dst, "value", c->valueText);
    OVXXMLSaveContext_freeform(dst, "/>\n");
}

// Writes just the reference to the file and does not visit children.
void DDS_XMLInclude_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<include");
    attribute(dst, "file", reinterpret_cast<const DDS_XMLInclude *>(self)->fileName);
    OVXXMLSaveContext_freeform(dst, "/>\n");
}

void DDS_XMLStruct_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    const auto *t = reinterpret_cast<const DDS_XMLTypeObject *>(self);
    const DDS_TypeCode *tc = t->typeCode;
    // The tag comes from the object, so elements of different tags can share this saver, and the
    // closing tag matches the opening one.
    const char *tag = OVXXMLObject_getTagName(self);
    openTag(t, dst, tag);
    const bool isValue = kindOf(tc) == DDS_TK_VALUE;
    // With -1 the first member of a type without a base has the implied id 0.
    DDS_Long lastId = -1;
    // A base is written for value types only, and a DDS_TK_NULL content type counts as no base,
    // just like a null pointer.
    if (isValue && tc->content_type != nullptr && kindOf(tc->content_type) != DDS_TK_NULL) {
        // The attribute name depends on the tag: a struct element names its base in baseType,
        // other tags in baseClass.
        attribute(dst, DDS_XMLTag_equalsIgnoringCaseI(tag, "struct") ? "baseType" : "baseClass",
                  tc->content_type->name != nullptr ? tc->content_type->name : "");
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        // The base may be named through a typedef, so its aliases are removed before its members
        // are read. The loop leaves the id of the base's last member: with ids 0, 1, 2 lastId
        // becomes 2, and a first own member with id 3 needs no id attribute.
        const DDS_TypeCode *base = resolved(tc->content_type);
        // Members continue after the base's last id.
        for (DDS_UnsignedLong i = 0; base != nullptr && i < DDS_TypeCode_member_count(base, &ex); ++i) {
            lastId = static_cast<DDS_Long>(base->members[i].id);
        }
    }
    if (isValue && tc->type_modifier != 0) {
        static const char *const kModifiers[] = {"none", "custom", "abstract", "truncatable"};
        // The range test protects the table lookup; a modifier outside 1 to 3 is left out.
        if (tc->type_modifier > 0 && tc->type_modifier < 4) {
            attribute(dst, "typeModifier", kModifiers[tc->type_modifier]);
        }
    }
    // Nested takes precedence, so topLevel="false" is written just when nested is not set.
    if (t->nested) {
        attribute(dst, "nested", "true");
    } else if (!t->topLevel) {
        attribute(dst, "topLevel", "false");
    }
    if (t->autoid == 1) {
        attribute(dst, "autoid", "hash");
    }
    // Ends the tag that openTag() left open, so further attributes have to go above this line.
    OVXXMLSaveContext_freeform(dst, ">\n");
    ++dst->depth;
    members(t, dst, lastId);
    --dst->depth;
    closeTag(dst, tag);
}

void DDS_XMLUnion_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    const auto *t = reinterpret_cast<const DDS_XMLTypeObject *>(self);
    // Tested before openTag(), which reads the type code. Nothing has been written yet, and the
    // error makes the savers that follow skip their output.
    if (t->typeCode == nullptr) {
        dst->error = 1;
        return;
    }
    openTag(t, dst, "union");
    if (!t->topLevel) {
        attribute(dst, "nested", "true");
    }
    if (t->autoid == 1) {
        attribute(dst, "autoid", "hash");
    }
    OVXXMLSaveContext_freeform(dst, ">\n");
    ++dst->depth;
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<discriminator");
    // In a union's type code content_type is the discriminator type. It goes through the same
    // attributes as a member's type, so an enum is written by name.
    typeAttributes(dst, t->typeCode->content_type);
    OVXXMLSaveContext_freeform(dst, "/>\n");
    // Starting from 0 makes 1 the implied id of the first union member, whereas a struct without a
    // base starts at 0.
    members(t, dst, 0);
    --dst->depth;
    closeTag(dst, "union");
}

void DDS_XMLTypedef_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    const auto *t = reinterpret_cast<const DDS_XMLTypeObject *>(self);
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<typedef");
    attribute(dst, "name", self->name != nullptr ? self->name : "");
    // One step only: a typedef of another typedef keeps that name instead of the final type.
    typeAttributes(dst, t->typeCode->content_type);
    if (t->typeCode->is_pointer) {
        attribute(dst, "pointer", "true");
    }
    // Given the aliased type, not the typedef itself; the call removes further aliases on its own.
    annotationAttributes(dst, t->typeCode->annotations, t->typeCode->content_type);
    OVXXMLSaveContext_freeform(dst, "/>\n");
}

void DDS_XMLEnum_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    const auto *t = reinterpret_cast<const DDS_XMLTypeObject *>(self);
    const DDS_TypeCode *tc = t->typeCode;
    openTag(t, dst, "enum");
    OVXXMLSaveContext_freeform(dst, ">\n");
    ++dst->depth;
    for (DDS_UnsignedLong i = 0; i < tc->member_count; ++i) {
        OVXXMLSaveContext_indent(dst);
        OVXXMLSaveContext_freeform(dst, "<enumerator");
        attribute(dst, "name", tc->members[i].name != nullptr ? tc->members[i].name : "");
        // Values are written for all enumerators, including consecutive ones, so reading back does
        // not depend on implied numbering.
        attribute(dst, "value", std::to_string(tc->members[i].ordinal));
        // The default is stored as an ordinal, not as a position. With RED = 0 and GREEN = 1 and a
        // default of 1, GREEN gets the mark; enumerators sharing that ordinal would all get it.
        if (tc->annotations.default_value.kind == DDS_TK_ENUM &&
            tc->annotations.default_value.value.enum_value == tc->members[i].ordinal) {
            attribute(dst, "defaultLiteral", "true");
        }
        OVXXMLSaveContext_freeform(dst, "/>\n");
    }
    --dst->depth;
    closeTag(dst, "enum");
}

// Built from the fields of the XML object and not from its type code, so openTag() is not used and
// no extensibility or representation attributes appear.
void DDS_XMLBitset_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst) {
    if (skip(self, dst)) {
        return;
    }
    const auto *t = reinterpret_cast<const DDS_XMLTypeObject *>(self);
    OVXXMLSaveContext_indent(dst);
    OVXXMLSaveContext_freeform(dst, "<bitset");
    attribute(dst, "name", self->name != nullptr ? self->name : "");
    attribute(dst, "bitBound", std::to_string(t->bitBound));
    OVXXMLSaveContext_freeform(dst, ">\n");
    ++dst->depth;
    for (std::size_t i = 0; i < t->flagNames.size(); ++i) {
        OVXXMLSaveContext_indent(dst);
        OVXXMLSaveContext_freeform(dst, "<flag");
        attribute(dst, "name", t->flagNames[i]);
        // Names and values are parallel lists and the names set the count. If the value list is
        // shorter, the remaining flags are written with 0 instead of reading past its end.
        attribute(dst, "value", std::to_string(i < t->flagValues.size() ? t->flagValues[i] : 0));
        OVXXMLSaveContext_freeform(dst, "/>\n");
    }
    --dst->depth;
    closeTag(dst, "bitset");
}
