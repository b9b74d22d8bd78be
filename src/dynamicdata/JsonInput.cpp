// JSON input: a JSON document read with json-c into a copy of the sample,
// which replaces the sample only when the whole document was accepted.
#include <json-c/json.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "dds_c/dds_c_string.h"
#include "src/dynamicdata/DynamicDataImpl.h"

namespace {

const char *const kMethod = "DDS_DynamicDataFormatter_from_json";

DDS_ReturnCode_t refuse(const char *what, const char *member) {
    DDS_DynamicDataLog_text(kMethod, " JSON value refused for %s: %s\n", member == nullptr ? "element" : member, what);
    return DDS_RETCODE_BAD_PARAMETER;
}

// Decodes one UTF-8 sequence; false for malformed input or a code point
// beyond 16 bits.
bool nextUnit(const unsigned char *&p, DDS_Wchar &unit) {
    const unsigned c = *p;
    unsigned cp = 0;
    int extra = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else {
        return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        if ((*p & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (*p & 0x3F);
    }
    unit = static_cast<DDS_Wchar>(cp);
    return true;
}

bool readInteger(json_object *j, std::int64_t min, std::uint64_t max, std::uint64_t &bits) {
    if (!json_object_is_type(j, json_type_int)) {
        return false;
    }
    errno = 0;
    const std::int64_t v = json_object_get_int64(j);
    if (v < 0) {
        if (v < min) {
            return false;
        }
        bits = static_cast<std::uint64_t>(v);
        return true;
    }
    const std::uint64_t u = json_object_get_uint64(j);
    if (u > max) {
        return false;
    }
    bits = u;
    return true;
}

DDS_ReturnCode_t fill(const OVXXCdrLayout *l, void *p, json_object *j, const char *name);

DDS_ReturnCode_t fillPrimitive(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    const DDS_TCKind kind = DDS_DynamicData2_kindOfLayoutI(l);
    std::uint64_t bits = 0;
    auto store = [p](auto v) { std::memcpy(p, &v, sizeof(v)); };
    switch (kind) {
    case DDS_TK_BOOLEAN:
        if (!json_object_is_type(j, json_type_boolean)) {
            return refuse("not a Boolean", name);
        }
        store(static_cast<DDS_Boolean>(json_object_get_boolean(j) ? 1 : 0));
        return DDS_RETCODE_OK;
    case DDS_TK_OCTET: case DDS_TK_UINT8:
        if (!readInteger(j, 0, 0xFF, bits)) return refuse("not an integer from 0 to 255", name);
        store(static_cast<std::uint8_t>(bits));
        return DDS_RETCODE_OK;
    case DDS_TK_INT8:
        if (!readInteger(j, -128, 127, bits)) return refuse("not an integer from -128 to 127", name);
        store(static_cast<std::uint8_t>(bits));
        return DDS_RETCODE_OK;
    case DDS_TK_SHORT:
        if (!readInteger(j, -32768, 32767, bits)) return refuse("not a 16-bit integer", name);
        store(static_cast<std::uint16_t>(bits));
        return DDS_RETCODE_OK;
    case DDS_TK_USHORT:
        if (!readInteger(j, 0, 0xFFFF, bits)) return refuse("not an unsigned 16-bit integer", name);
        store(static_cast<std::uint16_t>(bits));
        return DDS_RETCODE_OK;
    case DDS_TK_LONG:
        if (!readInteger(j, INT32_MIN, INT32_MAX, bits)) return refuse("not a 32-bit integer", name);
        store(static_cast<std::uint32_t>(bits));
        return DDS_RETCODE_OK;
    case DDS_TK_ULONG:
        if (!readInteger(j, 0, UINT32_MAX, bits)) return refuse("not an unsigned 32-bit integer", name);
        store(static_cast<std::uint32_t>(bits));
        return DDS_RETCODE_OK;
    case DDS_TK_LONGLONG:
        if (!readInteger(j, INT64_MIN, INT64_MAX, bits)) return refuse("not a 64-bit integer", name);
        store(bits);
        return DDS_RETCODE_OK;
    case DDS_TK_ULONGLONG:
        if (!readInteger(j, 0, UINT64_MAX, bits)) return refuse("not an unsigned 64-bit integer", name);
        store(bits);
        return DDS_RETCODE_OK;
    case DDS_TK_FLOAT: case DDS_TK_DOUBLE: case DDS_TK_LONGDOUBLE: {
        double v = 0;
        if (json_object_is_type(j, json_type_double) || json_object_is_type(j, json_type_int)) {
            v = json_object_get_double(j);
        } else if (json_object_is_type(j, json_type_string) && std::strcmp(json_object_get_string(j), "NaN") == 0) {
            v = std::numeric_limits<double>::quiet_NaN();
        } else if (json_object_is_type(j, json_type_string) &&
                   std::strcmp(json_object_get_string(j), "Infinity") == 0) {
            v = std::numeric_limits<double>::infinity();
        } else {
            return refuse("not a number", name);
        }
        if (kind == DDS_TK_FLOAT) {
            if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
                return refuse("out of the range of a float", name);
            }
            store(static_cast<DDS_Float>(v));
        } else if (kind == DDS_TK_DOUBLE) {
            store(v);
        } else {
            store(static_cast<DDS_LongDouble>(v));
        }
        return DDS_RETCODE_OK;
    }
    case DDS_TK_CHAR: {
        if (!json_object_is_type(j, json_type_string) || json_object_get_string_len(j) > 1) {
            return refuse("not a string of one character", name);
        }
        store(static_cast<DDS_Char>(json_object_get_string(j)[0]));
        return DDS_RETCODE_OK;
    }
    case DDS_TK_WCHAR: {
        DDS_Wchar unit = 0;
        const auto *s = reinterpret_cast<const unsigned char *>(
            json_object_is_type(j, json_type_string) ? json_object_get_string(j) : nullptr);
        if (s == nullptr || (*s != 0 && (!nextUnit(s, unit) || *s != 0))) {
            return refuse("not a string of one character", name);
        }
        store(unit);
        return DDS_RETCODE_OK;
    }
    case DDS_TK_ENUM: {
        const DDS_TypeCode *tc = OVXXCdrLayout_getTypeCode(l);
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_Long value = 0;
        if (json_object_is_type(j, json_type_string)) {
            const DDS_Long index = DDS_TypeCode_find_member_by_name(tc, json_object_get_string(j), &ex);
            if (ex != DDS_TC_EXCEPTION_NONE || index < 0) {
                return refuse("not an enumerator", name);
            }
            value = DDS_TypeCode_member_ordinal(tc, static_cast<DDS_UnsignedLong>(index), &ex);
        } else if (readInteger(j, INT32_MIN, INT32_MAX, bits)) {
            value = static_cast<DDS_Long>(static_cast<std::uint32_t>(bits));
            if (DDS_TypeCode_find_member_by_label(tc, value, &ex) < 0 || ex != DDS_TC_EXCEPTION_NONE) {
                return refuse("not the value of an enumerator", name);
            }
        } else {
            return refuse("not an enumerator", name);
        }
        store(value);
        return DDS_RETCODE_OK;
    }
    case DDS_TK_STRING: {
        if (!json_object_is_type(j, json_type_string)) {
            return refuse("not a string", name);
        }
        const char *s = json_object_get_string(j);
        const std::uint32_t bound = OVXXCdrLayout_getBound(l);
        if (bound != OVXXCDR_LAYOUT_UNBOUNDED && std::strlen(s) > bound) {
            return refuse("longer than the bound", name);
        }
        return OVXXCdrLayout_copy(l, p, &s) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
    }
    case DDS_TK_WSTRING: {
        if (!json_object_is_type(j, json_type_string)) {
            return refuse("not a string", name);
        }
        const auto *s = reinterpret_cast<const unsigned char *>(json_object_get_string(j));
        const std::size_t bytes = std::strlen(reinterpret_cast<const char *>(s));
        DDS_Wchar *units = DDS_Wstring_alloc(static_cast<DDS_UnsignedLong>(bytes));
        if (units == nullptr) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        std::size_t n = 0;
        while (*s != 0) {
            if (!nextUnit(s, units[n])) {
                DDS_Wstring_free(units);
                return refuse("not UTF-8 text of 16-bit characters", name);
            }
            ++n;
        }
        units[n] = 0;
        const std::uint32_t bound = OVXXCdrLayout_getBound(l);
        DDS_ReturnCode_t rc = DDS_RETCODE_OK;
        if (bound != OVXXCDR_LAYOUT_UNBOUNDED && n > bound) {
            rc = refuse("longer than the bound", name);
        } else {
            const DDS_Wchar *source = units;
            rc = OVXXCdrLayout_copy(l, p, &source) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
        }
        DDS_Wstring_free(units);
        return rc;
    }
    default:
        return refuse("a kind JSON does not carry", name);
    }
}

// The member's storage, made when absent; NULL in *object when memory is short.
DDS_ReturnCode_t memberStorage(const DDS_DynamicData2MemberPlugin *plugin, const DDS_DynamicData2View &view,
                               const char *name, DDS_DynamicDataMemberId id, DDS_DynamicData2MemberLocation &loc) {
    const DDS_ReturnCode_t rc = plugin->locateMember(view, name, id, true, &loc);
    if (rc == DDS_RETCODE_NO_DATA) {
        return refuse("no such member", name);
    }
    return rc;
}

DDS_ReturnCode_t fillStruct(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    if (!json_object_is_type(j, json_type_object)) {
        return refuse("not an object", name);
    }
    const DDS_DynamicData2MemberPlugin *plugin = DDS_DynamicData2MemberPlugin_forLayoutI(l);
    const DDS_DynamicData2View view{l, p};
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    json_object_object_foreach(j, key, value) {
        DDS_DynamicData2MemberLocation loc;
        rc = plugin->findMemberInType(view, key, 0, &loc);
        if (rc != DDS_RETCODE_OK) {
            return refuse("no such member", key);
        }
        if (value == nullptr || json_object_is_type(value, json_type_null)) {
            if (!loc.optional) {
                return refuse("null for a member that is not optional", key);
            }
            plugin->locateMember(view, key, 0, false, &loc);
            if (loc.slot != nullptr) {
                OVXXCdrLayout_deleteObject(loc.type, *loc.slot);
                *loc.slot = nullptr;
            }
            continue;
        }
        rc = memberStorage(plugin, view, key, 0, loc);
        if (rc == DDS_RETCODE_OK) {
            rc = fill(loc.type, loc.value, value, key);
        }
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t fillUnion(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    if (!json_object_is_type(j, json_type_object)) {
        return refuse("not an object", name);
    }
    const DDS_DynamicData2MemberPlugin *plugin = DDS_DynamicData2MemberPlugin_forLayoutI(l);
    const DDS_DynamicData2View view{l, p};
    json_object *discriminator = nullptr;
    const char *caseName = nullptr;
    json_object *caseValue = nullptr;
    json_object_object_foreach(j, key, value) {
        if (std::strcmp(key, "$discriminator") == 0) {
            discriminator = value;
        } else if (caseName == nullptr) {
            caseName = key;
            caseValue = value;
        } else {
            return refuse("more than one case", key);
        }
    }
    DDS_DynamicDataMemberId label = 0;
    if (discriminator != nullptr) {
        const OVXXCdrLayoutMember d = OVXXCdrLayout_getDiscriminator(l);
        std::int64_t wide = 0;
        unsigned char raw[8] = {};
        DDS_ReturnCode_t rc = fillPrimitive(d.type, raw, discriminator, "$discriminator");
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        DDS_TypeCodeSupport2_copyPrimitive(&wide, raw, DDS_TK_LONGLONG,
                                           DDS_DynamicData2_kindOfLayoutI(d.type) == DDS_TK_BOOLEAN
                                               ? DDS_TK_OCTET : DDS_DynamicData2_kindOfLayoutI(d.type));
        label = static_cast<DDS_DynamicDataMemberId>(wide);
        if (caseName == nullptr) {
            return OVXXCdrLayout_selectCase(l, p, label) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
        }
    } else if (caseName == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DynamicData2MemberLocation loc;
    DDS_ReturnCode_t rc = memberStorage(plugin, view, caseName, label, loc);
    return rc == DDS_RETCODE_OK ? fill(loc.type, loc.value, caseValue, caseName) : rc;
}

DDS_ReturnCode_t fillCollection(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    if (!json_object_is_type(j, json_type_array)) {
        return refuse("not an array", name);
    }
    const std::size_t count = json_object_array_length(j);
    const bool sequence = OVXXCdrLayout_getKind(l) == OVXXCdrLayoutKind::Sequence;
    const OVXXCdrLayout *e = OVXXCdrLayout_getElement(l);
    if (sequence) {
        if (count > OVXXCdrLayout_getBound(l)) {
            return refuse("more elements than the bound", name);
        }
        // From empty, so every element starts from its default.
        static_cast<DDS_ShortSeq *>(p)->length = 0;
    } else if (count != OVXXCdrLayout_getElementCount(l)) {
        return refuse("not as many elements as the array", name);
    }
    const DDS_DynamicData2MemberPlugin *plugin = DDS_DynamicData2MemberPlugin_forLayoutI(l);
    const DDS_DynamicData2View view{l, p};
    for (std::size_t i = 0; i < count; ++i) {
        DDS_DynamicData2MemberLocation loc;
        DDS_ReturnCode_t rc = plugin->locateMember(view, nullptr, static_cast<DDS_DynamicDataMemberId>(i + 1), true, &loc);
        if (rc == DDS_RETCODE_OK) {
            rc = fill(e, loc.value, json_object_array_get_idx(j, i), name);
        }
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t fill(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    if (j == nullptr) {
        return refuse("null", name);
    }
    switch (OVXXCdrLayout_getKind(l)) {
    case OVXXCdrLayoutKind::Struct: return fillStruct(l, p, j, name);
    case OVXXCdrLayoutKind::Union: return fillUnion(l, p, j, name);
    case OVXXCdrLayoutKind::Sequence:
    case OVXXCdrLayoutKind::Array: return fillCollection(l, p, j, name);
    default: return fillPrimitive(l, p, j, name);
    }
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json(DDS_DynamicData *self, const char *str) {
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(object, kMethod);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (str == nullptr) {
        DDS_DynamicDataLog_exception(kMethod, DDS_LOG_BAD_PARAMETER_s, "str");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    json_tokener *tokener = json_tokener_new();
    if (tokener == nullptr) {
        DDS_DynamicDataLog_exception(kMethod, DDS_LOG_OUT_OF_RESOURCES_s, "JSON parser");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    json_object *root = json_tokener_parse_ex(tokener, str, static_cast<int>(std::strlen(str) + 1));
    const json_tokener_error error = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    if (root == nullptr || error != json_tokener_success) {
        DDS_DynamicDataLog_text(kMethod, " JSON text could not be parsed: %s\n", json_tokener_error_desc(error));
        json_object_put(root);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    void *fresh = OVXXCdrLayout_newObject(object->layout);
    if (fresh == nullptr || !OVXXCdrLayout_copy(object->layout, fresh, object->values)) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        json_object_put(root);
        DDS_DynamicDataLog_exception(kMethod, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    rc = fill(object->layout, fresh, root, nullptr);
    json_object_put(root);
    if (rc != DDS_RETCODE_OK) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        if (rc == DDS_RETCODE_OUT_OF_RESOURCES) {
            DDS_DynamicDataLog_exception(kMethod, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        }
        return rc;
    }
    return DDS_DynamicData2_replaceValuesI(object, fresh, kMethod);
}
