// JSON input: a JSON document read with json-c into a copy of the sample,
// which replaces the sample only when the whole document was accepted.
#include <json-c/json.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/osapi/Boundary.h"
#include "dds_c/dds_c_string.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/runtime/Arguments.h"

namespace {

// Also the name under which refuse() logs, whichever of the three entry points started the parse.
const char *const METHOD_NAME = "DDS_DynamicDataFormatter_from_json";

// Logs the reason and hands back BAD_PARAMETER, so a caller can refuse a value in one return
// statement. The name is null for the document's root and for the elements of a root collection,
// and the log then says "element".
DDS_ReturnCode_t refuse(const char *what, const char *member) {
    DDS_DynamicDataLog_text(METHOD_NAME, " JSON value refused for %s: %s\n", member == nullptr ? "element" : member,
                            what);
    return DDS_RETCODE_BAD_PARAMETER;
}

// Decodes one UTF-8 sequence (the text was checked to be UTF-8) into its
// code point; false for malformed input.
bool nextCodePoint(const unsigned char *&p, std::uint32_t &cp) {
    // The high bits of the lead byte tell how many continuation bytes follow; the low bits kept
    // here are the top bits of the code point.
    const unsigned c = *p;
    int extra = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        // A terminating NUL fails this test as well, so a sequence cut short at the end of the
        // string stops here and does not read on.
        if ((*p & 0xC0) != 0x80) {
            return false;
        }
        // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29
        // gives 0xE9.
        cp = (cp << 6) | (*p & 0x3F);
    }
    return true;
}

// One 16-bit character; false beyond 16 bits.
bool nextUnit(const unsigned char *&p, DDS_Wchar &unit) {
    std::uint32_t cp = 0;
    if (!nextCodePoint(p, cp) || cp > 0xFFFF) {
        return false;
    }
    unit = static_cast<DDS_Wchar>(cp);
    return true;
}

// Returns the number as 64 two's complement bits, so that one type carries the signed and unsigned
// kinds alike. The caller narrows them to the member's width, which is lossless once the range was
// checked.
bool readInteger(json_object *j, std::int64_t min, std::uint64_t max, std::uint64_t &bits) {
    // A number written with a fraction or an exponent, such as 1.0, is a double to json-c and is
    // refused for an integer member.
    if (!json_object_is_type(j, json_type_int)) {
        return false;
    }
    errno = 0;
    const std::int64_t v = json_object_get_int64(j);
    // The sign decides which limit applies: min is compared with negative values and max with the
    // others. A min of 0 thus refuses all negative numbers for the unsigned kinds.
    if (v < 0) {
        if (v < min) {
            return false;
        }
        bits = static_cast<std::uint64_t>(v);
        return true;
    }
    // Read again as unsigned, because the signed getter stops at INT64_MAX while an unsigned
    // 64-bit member may hold up to UINT64_MAX.
    const std::uint64_t u = json_object_get_uint64(j);
    if (u > max) {
        return false;
    }
    bits = u;
    return true;
}

// Declared ahead because the walk is recursive: fillStruct, fillUnion and fillCollection call
// fill() for what they hold, and fill() calls them.
DDS_ReturnCode_t fill(const OVXXCdrLayout *l, void *p, json_object *j, const char *name);

// Writes exactly sizeof(T) bytes, so callers first cast to the type the member is stored as. The
// memcpy asks no alignment of p, which may be a plain byte buffer, as for a union's discriminator.
template <typename T>
void store(void *p, T v) {
    std::memcpy(p, &v, sizeof(v));
}

// The integer kinds: the range a JSON number may have and the width kept.
struct IntegerKind {
    DDS_TCKind kind;
    // Looked at for negative numbers alone; 0 in the unsigned rows.
    std::int64_t min;
    std::uint64_t max;
    // Bytes stored, which selects the branch in fillInteger.
    std::size_t size;
    const char *refusal;
};

// A kind missing from this table is not treated as an integer by fillPrimitive. Enumerations are
// left to fillEnum, which also checks that the value is declared.
constexpr IntegerKind kIntegerKinds[] = {
    {DDS_TK_OCTET, 0, 0xFF, 1, "not an integer from 0 to 255"},
    {DDS_TK_UINT8, 0, 0xFF, 1, "not an integer from 0 to 255"},
    {DDS_TK_INT8, -128, 127, 1, "not an integer from -128 to 127"},
    {DDS_TK_SHORT, -32768, 32767, 2, "not a 16-bit integer"},
    {DDS_TK_USHORT, 0, 0xFFFF, 2, "not an unsigned 16-bit integer"},
    {DDS_TK_LONG, INT32_MIN, INT32_MAX, 4, "not a 32-bit integer"},
    {DDS_TK_ULONG, 0, UINT32_MAX, 4, "not an unsigned 32-bit integer"},
    {DDS_TK_LONGLONG, INT64_MIN, INT64_MAX, 8, "not a 64-bit integer"},
    {DDS_TK_ULONGLONG, 0, UINT64_MAX, 8, "not an unsigned 64-bit integer"},
};

// Null means that the kind is no integer, and fillPrimitive then goes on to its switch.
const IntegerKind *integerKind(DDS_TCKind kind) {
    for (const IntegerKind &k : kIntegerKinds) {
        if (k.kind == kind) {
            return &k;
        }
    }
    return nullptr;
}

DDS_ReturnCode_t fillInteger(const IntegerKind &k, void *p, json_object *j, const char *name) {
    std::uint64_t bits = 0;
    if (!readInteger(j, k.min, k.max, bits)) {
        return refuse(k.refusal, name);
    }
    // Signed and unsigned kinds of one size share a branch, as the low bytes are the same. For -2
    // in a short, bits is 0xFFFFFFFFFFFFFFFE and the cast leaves 0xFFFE, which is -2 in 16 bits.
    switch (k.size) {
        case 1:
            store(p, static_cast<std::uint8_t>(bits));
            break;
        case 2:
            store(p, static_cast<std::uint16_t>(bits));
            break;
        case 4:
            store(p, static_cast<std::uint32_t>(bits));
            break;
        default:
            store(p, bits);
            break;
    }
    return DDS_RETCODE_OK;
}

int hexDigit(char c) {
    // The character functions are undefined for negative values, which a plain char may have.
    const auto u = static_cast<unsigned char>(c);
    // Returns -1 for a character that is no hex digit. For 'b' the result is 98 - 97 + 10 = 11.
    return std::isxdigit(u) == 0 ? -1 : std::isdigit(u) != 0 ? c - '0' : std::tolower(u) - 'a' + 10;
}

// The number of bytes in the text form, whatever sizeof(DDS_LongDouble) is on the platform.
constexpr std::size_t kLongDoubleBytes = 16;
// "0x" and two hex digits per byte.
constexpr std::size_t kLongDoubleTextLength = 2 + 2 * kLongDoubleBytes;

// A long double written as its bytes in storage order ("0x" then hex), as
// the JSON format writes one no double holds.
bool isLongDoubleBytes(const char *text) {
    // The text has to be 2 + 32 = 34 characters long, so a short string such as "0x1F" does not
    // match. The digits themselves are checked later, in fillLongDoubleBytes.
    return text != nullptr && std::strlen(text) == kLongDoubleTextLength && text[0] == '0' &&
           (text[1] == 'x' || text[1] == 'X');
}

DDS_ReturnCode_t fillLongDoubleBytes(void *p, const char *text, const char *name) {
    unsigned char bytes[kLongDoubleBytes] = {};
    for (std::size_t i = 0; i < kLongDoubleBytes; ++i) {
        // Byte i comes from characters 2 + 2i and 3 + 2i, after the "0x". A text starting "0x4A"
        // gives 4 * 16 + 10 = 74 for byte 0.
        const int high = hexDigit(text[2 + 2 * i]);
        const int low = hexDigit(text[3 + 2 * i]);
        if (high < 0 || low < 0) {
            return refuse("not the bytes of a long double", name);
        }
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    // Copies the smaller of the two sizes, so that a platform with a shorter long double is not
    // written past its end.
    std::memcpy(p, bytes, sizeof(DDS_LongDouble) < kLongDoubleBytes ? sizeof(DDS_LongDouble) : kLongDoubleBytes);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t fillFloating(DDS_TCKind kind, void *p, json_object *j, const char *name) {
    double v = 0;
    // Stays null unless the value is a string, which is why each comparison below tests it first.
    const char *text = json_object_is_type(j, json_type_string) ? json_object_get_string(j) : nullptr;
    // Has to come before the number tests, since this form arrives as a string and would end as
    // "not a number".
    if (kind == DDS_TK_LONGDOUBLE && isLongDoubleBytes(text)) {
        return fillLongDoubleBytes(p, text, name);
    }
    if (json_object_is_type(j, json_type_double) || json_object_is_type(j, json_type_int)) {
        v = json_object_get_double(j);
        // A number such as 1e999 overflows to infinity when converted. Infinity is accepted only
        // through its string spellings below, so that an overflow does not pass for one.
        if (!std::isfinite(v)) {
            return refuse("out of the range of a double", name);
        }
    } else if (text != nullptr && std::strcmp(text, "NaN") == 0) {
        v = std::numeric_limits<double>::quiet_NaN();
    } else if (text != nullptr && std::strcmp(text, "Infinity") == 0) {
        v = std::numeric_limits<double>::infinity();
    } else if (text != nullptr && std::strcmp(text, "-Infinity") == 0) {
        v = -std::numeric_limits<double>::infinity();
    } else {
        return refuse("not a number", name);
    }
    if (kind == DDS_TK_FLOAT) {
        // NaN and the infinities skip the range test, because a float can hold them. A finite 1e39
        // is refused, since the largest float is about 3.4e38 and the cast could not represent it.
        if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
            return refuse("out of the range of a float", name);
        }
        store(p, static_cast<DDS_Float>(v));
    } else if (kind == DDS_TK_DOUBLE) {
        store(p, v);
    } else {
        // A plain JSON number reaches a long double through a double, with a double's precision;
        // the byte form above carries the full value.
        store(p, static_cast<DDS_LongDouble>(v));
    }
    return DDS_RETCODE_OK;
}

// An enumerator by its name or its value.
DDS_ReturnCode_t fillEnum(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    const DDS_TypeCode *tc = OVXXCdrLayout_getTypeCode(l);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_Long value = 0;
    std::uint64_t bits = 0;
    if (json_object_is_type(j, json_type_string)) {
        // The lookup gives the enumerator's position in the type, not its value, so the ordinal is
        // fetched in a second step.
        const DDS_Long index = DDS_TypeCode_find_member_by_name(tc, json_object_get_string(j), &ex);
        if (ex != DDS_TC_EXCEPTION_NONE || index < 0) {
            return refuse("not an enumerator", name);
        }
        value = DDS_TypeCode_member_ordinal(tc, static_cast<DDS_UnsignedLong>(index), &ex);
    } else if (readInteger(j, INT32_MIN, INT32_MAX, bits)) {
        // The bits were sign-extended to 64, and the low 32 restore the number: -1 comes as all
        // ones, is cut to 0xFFFFFFFF and becomes -1 again.
        value = static_cast<DDS_Long>(static_cast<std::uint32_t>(bits));
        // A number within 32 bits is not enough; it must be the value of a declared enumerator.
        if (DDS_TypeCode_find_member_by_label(tc, value, &ex) < 0 || ex != DDS_TC_EXCEPTION_NONE) {
            return refuse("not the value of an enumerator", name);
        }
    } else {
        return refuse("not an enumerator", name);
    }
    store(p, value);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t fillString(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    if (!json_object_is_type(j, json_type_string)) {
        return refuse("not a string", name);
    }
    const char *s = json_object_get_string(j);
    const std::uint32_t bound = OVXXCdrLayout_getBound(l);
    // The bound counts bytes of UTF-8, without the terminator, so an accented letter stored in two
    // bytes uses up two.
    if (bound != OVXXCDR_LAYOUT_UNBOUNDED && std::strlen(s) > bound) {
        return refuse("longer than the bound", name);
    }
    // A string member is stored as a pointer, and the layout copy takes the address of such an
    // object, hence &s. The member cannot keep s itself, because json-c's text goes when fromJson
    // releases the document.
    return OVXXCdrLayout_copy(l, p, &s) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

DDS_ReturnCode_t fillWstring(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    if (!json_object_is_type(j, json_type_string)) {
        return refuse("not a string", name);
    }
    const auto *s = reinterpret_cast<const unsigned char *>(json_object_get_string(j));
    const std::size_t bytes = std::strlen(reinterpret_cast<const char *>(s));
    // The byte count is enough for the units: sequences of one, two or three bytes give one unit,
    // and four bytes give two. For ASCII text n reaches bytes, so the terminator below needs the
    // place after them.
    DDS_Wchar *units = DDS_Wstring_alloc(static_cast<DDS_UnsignedLong>(bytes));
    if (units == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // UTF-16: a character past 16 bits takes a surrogate pair (no more
    // units than its four bytes).
    std::size_t n = 0;
    while (*s != 0) {
        std::uint32_t cp = 0;
        // The decoder advances s itself. The buffer has to be freed here because this return skips
        // the common end of the function.
        if (!nextCodePoint(s, cp) || cp > 0x10FFFF) {
            DDS_Wstring_free(units);
            return refuse("not UTF-8 text", name);
        }
        if (cp > 0xFFFF) {
            // The pair splits the 20 bits above 0x10000. For U+1F600 the rest is 0xF600: its top
            // ten bits 0x3D give D83D and its low ten bits 0x200 give DE00.
            units[n++] = static_cast<DDS_Wchar>(0xD800 + ((cp - 0x10000) >> 10));
            units[n++] = static_cast<DDS_Wchar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units[n++] = static_cast<DDS_Wchar>(cp);
        }
    }
    units[n] = 0;
    const std::uint32_t bound = OVXXCdrLayout_getBound(l);
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    // The bound counts 16-bit units here, so a character that needs a surrogate pair counts as
    // two.
    if (bound != OVXXCDR_LAYOUT_UNBOUNDED && n > bound) {
        rc = refuse("longer than the bound", name);
    } else {
        const DDS_Wchar *source = units;
        rc = OVXXCdrLayout_copy(l, p, &source) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Reached whether the copy succeeded or not, since units was just the source of the copy and
    // belongs to this function.
    DDS_Wstring_free(units);
    return rc;
}

DDS_ReturnCode_t fillPrimitive(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    const DDS_TCKind kind = DDS_DynamicData2_kindOfLayoutI(l);
    if (json_object_is_type(j, json_type_string)) {
        const std::size_t length = static_cast<std::size_t>(json_object_get_string_len(j));
        const bool character = kind == DDS_TK_CHAR || kind == DDS_TK_WCHAR;
        if (std::strlen(json_object_get_string(j)) != length && !(character && length == 1)) {
            return refuse("a string holding a NUL character", name);
        }
    }
    // The table settles the integer kinds first; the switch below sees the rest.
    if (const IntegerKind *integer = integerKind(kind)) {
        return fillInteger(*integer, p, j, name);
    }
    switch (kind) {
        case DDS_TK_BOOLEAN:
            // Numbers are not taken for Booleans: 0 and 1 are refused here.
            if (!json_object_is_type(j, json_type_boolean)) {
                return refuse("not a Boolean", name);
            }
            store(p, static_cast<DDS_Boolean>(json_object_get_boolean(j) ? 1 : 0));
            return DDS_RETCODE_OK;
        case DDS_TK_FLOAT:
        case DDS_TK_DOUBLE:
        case DDS_TK_LONGDOUBLE:
            return fillFloating(kind, p, j, name);
        case DDS_TK_CHAR:
            // The length is in bytes, so one character that needs two bytes of UTF-8 is refused
            // for a one-byte member.
            if (!json_object_is_type(j, json_type_string) || json_object_get_string_len(j) > 1) {
                return refuse("not a string of one character", name);
            }
            // For an empty string, element 0 is the terminator, so the member becomes 0.
            store(p, static_cast<DDS_Char>(json_object_get_string(j)[0]));
            return DDS_RETCODE_OK;
        case DDS_TK_WCHAR: {
            DDS_Wchar unit = 0;
            const auto *s = reinterpret_cast<const unsigned char *>(
                json_object_is_type(j, json_type_string) ? json_object_get_string(j) : nullptr);
            // An empty string, or one holding just a NUL, skips the decoding and leaves unit at 0.
            // Otherwise one character has to decode into 16 bits and the string has to end right
            // after it.
            if (s == nullptr || (*s != 0 && (!nextUnit(s, unit) || *s != 0))) {
                return refuse("not a string of one character", name);
            }
            store(p, unit);
            return DDS_RETCODE_OK;
        }
        case DDS_TK_ENUM:
            return fillEnum(l, p, j, name);
        case DDS_TK_STRING:
            return fillString(l, p, j, name);
        case DDS_TK_WSTRING:
            return fillWstring(l, p, j, name);
        default:
            return refuse("a kind JSON does not carry", name);
    }
}

// The member's storage, made when absent; NULL in *object when memory is short.
DDS_ReturnCode_t memberStorage(const DDS_DynamicData2MemberPlugin *plugin, const DDS_DynamicData2View &view,
                               const char *name, DDS_DynamicDataMemberId id, DDS_DynamicData2MemberLocation &loc) {
    // Asks for creation, so an absent optional member is made and a union switches to the named
    // case before the value is written.
    const DDS_ReturnCode_t rc = plugin->locateMember(view, name, id, true, &loc);
    // An unknown name becomes a logged refusal; other codes, such as a shortage of memory, pass to
    // the caller unchanged.
    if (rc == DDS_RETCODE_NO_DATA) {
        return refuse("no such member", name);
    }
    return rc;
}

// Merges the JSON object into the structure: members that the document does not name keep the
// values of the copied sample. The first refusal ends the walk, and the half-changed copy is
// dropped by fromJson.
DDS_ReturnCode_t fillStruct(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    if (!json_object_is_type(j, json_type_object)) {
        return refuse("not an object", name);
    }
    const DDS_DynamicData2MemberPlugin *plugin = DDS_DynamicData2MemberPlugin_forLayoutI(l);
    const DDS_DynamicData2View view{l, p};
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    json_object_object_foreach(j, key, value) {
        // Made anew in each round, so that no slot or optional flag of the previous member is
        // carried over.
        DDS_DynamicData2MemberLocation loc;
        // Looks in the type first, because whether the member is optional has to be known before
        // any storage is made. Id 0 means that the name alone designates it.
        rc = plugin->findMemberInType(view, key, 0, &loc);
        if (rc != DDS_RETCODE_OK) {
            return refuse("no such member", key);
        }
        if (value == nullptr || json_object_is_type(value, json_type_null)) {
            // JSON null means "no value", which just an optional member can express.
            if (!loc.optional) {
                return refuse("null for a member that is not optional", key);
            }
            // Without creation, so that clearing an absent member does not make it first. The slot
            // stays null if no storage is found, and that is tested in place of the return code.
            plugin->locateMember(view, key, 0, false, &loc);
            if (loc.slot != nullptr) {
                // Deletes the member's object before its pointer is cleared; an optional member
                // held by pointer is absent when that pointer is null.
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

// Accepts a case by name, a "$discriminator", both together or neither. The keys are gathered
// before anything is applied, because the discriminator may stand after the case and has to take
// effect first.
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
            // A union holds one case at a time, so a second name is refused and neither of the two
            // is chosen.
            return refuse("more than one case", key);
        }
    }
    std::int64_t label = 0;
    if (discriminator != nullptr) {
        const OVXXCdrLayoutMember d = OVXXCdrLayout_getDiscriminator(l);
        std::int64_t wide = 0;
        // Room for the widest integer kind, eight bytes, cleared because a narrower discriminator
        // fills just the first ones.
        unsigned char raw[8] = {};
        // Goes through the ordinary value path, so the discriminator obeys the same range rules as
        // a member and may be an enumerator's name.
        DDS_ReturnCode_t rc = fillPrimitive(d.type, raw, discriminator, "$discriminator");
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        // Widens the stored discriminator to 64 bits, the form in which labels are compared. A
        // Boolean is passed as an octet, so its stored 0 or 1 becomes the label.
        DDS_TypeCodeSupport2_copyPrimitive(&wide, raw, DDS_TK_LONGLONG,
                                           DDS_DynamicData2_kindOfLayoutI(d.type) == DDS_TK_BOOLEAN
                                               ? DDS_TK_OCTET
                                               : DDS_DynamicData2_kindOfLayoutI(d.type));
        label = wide;
        // The discriminator is the value written, whatever case it selects
        // (0 included, and a default case's value that no label names); a
        // case given with it must be the one it selects.
        if (caseName != nullptr) {
            DDS_DynamicData2MemberLocation named;
            if (plugin->findMemberInType(view, caseName, 0, &named) != DDS_RETCODE_OK) {
                return refuse("no such member", caseName);
            }
            // Compares positions: the case that the label selects must be the one that the name
            // designates.
            if (OVXXCdrLayout_getSelectedCase(l, label) != static_cast<DDS_Long>(named.index)) {
                return refuse("the discriminator selects another case", caseName);
            }
        }
        // An equal discriminator leaves the union alone, so the values of the current case survive
        // and a partial document can merge into them. A different one switches the case.
        if (OVXXCdrLayout_getDiscriminatorValue(l, p) != label && !OVXXCdrLayout_selectCase(l, p, label)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (caseName == nullptr) {
            // A discriminator alone selects the case and writes no value into it.
            return DDS_RETCODE_OK;
        }
    } else if (caseName == nullptr) {
        // An empty object leaves the union as the copied sample had it.
        return DDS_RETCODE_OK;
    }
    DDS_DynamicData2MemberLocation loc;
    // Without a discriminator this call is what switches the union to the named case. With one,
    // the case was selected above and is just located here.
    DDS_ReturnCode_t rc = memberStorage(plugin, view, caseName, 0, loc);
    // A case given as null reaches fill() and is refused there.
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
        // Checked before the length is reset and before any element is made.
        if (count > OVXXCdrLayout_getBound(l)) {
            return refuse("more elements than the bound", name);
        }
        // From empty, so every element starts from its default.
        static_cast<DDS_ShortSeq *>(p)->length = 0;
    } else if (count != OVXXCdrLayout_getElementCount(l)) {
        // An array has a fixed size, so a short list is not padded and a long one is not cut.
        return refuse("not as many elements as the array", name);
    }
    const DDS_DynamicData2MemberPlugin *plugin = DDS_DynamicData2MemberPlugin_forLayoutI(l);
    const DDS_DynamicData2View view{l, p};
    for (std::size_t i = 0; i < count; ++i) {
        DDS_DynamicData2MemberLocation loc;
        // Element ids start at 1, as 0 stands for "no id": i = 0 asks for id 1. With creation a
        // sequence grows to that element, one step in each round.
        DDS_ReturnCode_t rc =
            plugin->locateMember(view, nullptr, static_cast<DDS_DynamicDataMemberId>(i + 1), true, &loc);
        if (rc == DDS_RETCODE_OK) {
            // Elements have no name, so a refusal inside them is logged under the collection's.
            rc = fill(e, loc.value, json_object_array_get_idx(j, i), name);
        }
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t fill(const OVXXCdrLayout *l, void *p, json_object *j, const char *name) {
    // json-c represents JSON null by a null pointer. The one place where null is allowed, an
    // optional member, is handled in fillStruct before this call, so here it is an error.
    if (j == nullptr) {
        return refuse("null", name);
    }
    switch (OVXXCdrLayout_getKind(l)) {
        case OVXXCdrLayoutKind::Struct:
            return fillStruct(l, p, j, name);
        case OVXXCdrLayoutKind::Union:
            return fillUnion(l, p, j, name);
        case OVXXCdrLayoutKind::Sequence:
        case OVXXCdrLayoutKind::Array:
            return fillCollection(l, p, j, name);
        // All kinds that are no container, strings and enumerations included, end in
        // fillPrimitive.
        default:
            return fillPrimitive(l, p, j, name);
    }
}

}  // namespace

namespace {

// Checks that text is exactly one JSON value as RFC 8259 defines it, with
// nothing but white space after it. json-c also takes single quotes, bare
// words, leading zeros, control characters and text that is not UTF-8, and
// stops at the end of the first value; none of that is JSON. (An escaped
// NUL is JSON: a string member refuses it, a wide character takes it.)
class StrictJson {
public:
    // Keeps pointers into the caller's text, which has to outlive the object. The end is given by
    // length, so no terminating NUL is needed.
    StrictJson(const char *text, std::size_t length) : begin_(text), p_(text), end_(text + length) {}

    // The text for json-c: every escaped surrogate pair turned into its
    // four UTF-8 bytes. json-c decodes some pairs (high surrogates such as
    // D836 or D8F7) into U+FFFD, which would change a string without a
    // word; the library's own JSON writes characters past 16 bits as such
    // pairs, so its output would not read back. Call after valid().
    std::string decodedPairs() const {
        std::string text;
        // Twelve characters of an escaped pair become four bytes, so the result is no longer than
        // the input and one allocation is enough.
        text.reserve(static_cast<std::size_t>(end_ - begin_));
        const char *from = begin_;
        for (const Pair &pair : pairs_) {
            // Copies the text between the previous pair and this one unchanged. This relies on
            // pairs_ being in text order.
            text.append(from, begin_ + pair.at);
            const std::uint32_t cp = pair.codePoint;
            // The usual four-byte form, with 3, 6, 6 and 6 bits. U+1F600 becomes F0 9F 98 80.
            text += static_cast<char>(0xF0 | (cp >> 18));
            text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (cp & 0x3F));
            from = begin_ + pair.at + kPairLength;
        }
        // The rest after the last pair, or the whole text when there was none.
        text.append(from, end_);
        return text;
    }

    // Scans the text once, moving p_ to the end and filling pairs_ on the way. A second call would
    // start from where the first one stopped.
    bool valid() {
        space();
        if (!value(0)) {
            return false;
        }
        space();
        // Anything left after the first value makes the text invalid.
        return p_ == end_;
    }

private:
    // Bounds the recursion between value() and container(), and so the stack used for deeply
    // nested input. The outermost value has depth 0, so depth 256 still passes and 257 fails.
    static constexpr int kMaxDepth = 256;

    // False at the end of the text, so callers can ask without checking the bounds themselves.
    bool at(char c) const { return p_ < end_ && *p_ == c; }
    bool digit() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }
    void space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
            ++p_;
        }
    }
    bool word(const char *w) {
        const std::size_t n = std::strlen(w);
        // The remaining length is tested first, so the comparison does not read past the end. What
        // follows the word is the caller's concern: in "truex" the x fails where a comma, a
        // bracket or the end is expected.
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, w, n) != 0) {
            return false;
        }
        p_ += n;
        return true;
    }
    // Four hex digits of a \\u escape.
    bool hex4(unsigned &code) {
        code = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            if (p_ == end_ || std::isxdigit(static_cast<unsigned char>(*p_)) == 0) {
                // Leaves p_ in the middle of the escape, which does no harm because any failure
                // ends the whole scan.
                return false;
            }
            const auto c = static_cast<unsigned char>(*p_);
            // Shifts in one digit at a time: "00e9" gives 14 * 16 + 9 = 0xE9.
            code = code * 16 + static_cast<unsigned>(std::isdigit(c) != 0 ? c - '0' : std::tolower(c) - 'a' + 10);
        }
        return true;
    }
    // One UTF-8 sequence as RFC 3629 allows it (no overlong forms, no
    // surrogates, nothing past U+10FFFF).
    bool utf8() {
        const auto lead = static_cast<unsigned char>(*p_++);
        int extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            // The second byte has a narrower range after some leads. Below A0 after E0 the form
            // would be overlong, and above 9F after ED it would be a surrogate: ED A0 80 would
            // encode U+D800.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            // In the same way, below 90 after F0 the form would be overlong, and above 8F after F4
            // it would pass U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (int i = 0; i < extra; ++i, ++p_) {
            if (p_ == end_) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*p_);
            // The narrowed range holds for the first continuation byte; later ones may be anything
            // from 80 to BF.
            if (c < (i == 0 ? low : 0x80) || c > (i == 0 ? high : 0xBF)) {
                return false;
            }
        }
        return true;
    }
    bool string() {
        // Callers have already seen the quote at p_.
        ++p_;  // the opening quote
        while (p_ < end_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_);
            // Raw control characters, line breaks and tabs among them, have to be escaped inside a
            // JSON string.
            if (c < 0x20) {
                return false;
            }
            if (c >= 0x80) {
                if (!utf8()) {
                    return false;
                }
                // utf8() has already moved past the sequence, so the step below must not run
                // again.
                continue;
            }
            ++p_;
            if (c != '\\') {
                continue;
            }
            if (p_ == end_) {
                return false;
            }
            const char e = *p_++;
            if (e == 'u') {
                unsigned code = 0;
                // A low surrogate is refused here because a proper one is consumed below together
                // with its high half.
                if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) {
                    return false;
                }
                // A high surrogate stands only before a low one.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                        return false;
                    }
                    p_ += 2;
                    const unsigned high = code;
                    if (!hex4(code) || code < 0xDC00 || code > 0xDFFF) {
                        return false;
                    }
                    // p_ stands just after the second escape, so twelve characters back is the
                    // first backslash. For D83D and DE00 the code point is 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    pairs_.push_back({static_cast<std::size_t>(p_ - begin_) - kPairLength,
                                      0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00)});
                }
            } else if (e == '\0' || std::strchr("\"\\/bfnrt", e) == nullptr) {
                // The separate test for NUL is needed because strchr also finds the terminator of
                // its own list.
                return false;
            }
        }
        // The loop ended at the end of the text and not at a quote, so the string was not closed.
        if (p_ == end_) {
            return false;
        }
        ++p_;
        return true;
    }
    bool number() {
        if (at('-')) {
            ++p_;
        }
        if (at('0')) {
            // Nothing may follow a leading zero but a fraction or an exponent. In "01" the scan
            // stops before the 1, and the caller then fails on it.
            ++p_;
        } else if (digit()) {
            while (digit())
                ++p_;
        } else {
            return false;
        }
        if (at('.')) {
            ++p_;
            // A point needs at least one digit after it, so "1." is refused.
            if (!digit())
                return false;
            while (digit())
                ++p_;
        }
        if (at('e') || at('E')) {
            ++p_;
            if (at('+') || at('-'))
                ++p_;
            if (!digit())
                return false;
            while (digit())
                ++p_;
        }
        return true;
    }
    bool value(int depth) {
        if (depth > kMaxDepth || p_ == end_) {
            return false;
        }
        switch (*p_) {
            case '{':
                return container(depth, '}', true);
            case '[':
                return container(depth, ']', false);
            case '"':
                return string();
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                // Any other first character is tried as a number, which fails at once unless it is
                // a minus sign or a digit. Single quotes and bare words are refused this way.
                return number();
        }
    }
    bool container(int depth, char close, bool object) {
        ++p_;
        space();
        // The closing bracket is accepted here for an empty container, or after a value below.
        // After a comma a further value or name has to come, so "[1,]" fails.
        if (at(close)) {
            ++p_;
            return true;
        }
        while (true) {
            if (object) {
                // A member's name has to be a double-quoted string, and it gets the same checks as
                // a string value.
                if (!at('"') || !string())
                    return false;
                space();
                if (!at(':'))
                    return false;
                ++p_;
                space();
            }
            if (!value(depth + 1))
                return false;
            space();
            if (at(close)) {
                ++p_;
                return true;
            }
            if (!at(','))
                return false;
            ++p_;
            space();
        }
    }

    static constexpr std::size_t kPairLength = 12;  // \\uD8xx\\uDCxx
    struct Pair {
        std::size_t at;  // of the first backslash
        std::uint32_t codePoint;
    };

    const char *begin_;
    // The scan position, which moves forward between begin_ and end_.
    const char *p_;
    const char *end_;
    // Filled by string() as the scan moves forward, hence in text order, which decodedPairs()
    // depends on.
    std::vector<Pair> pairs_;
};

// Checks the arguments, checks the text strictly, lets json-c parse it, fills a copy of the sample
// and swaps that copy in. Until the last step the object is untouched, so a failure before it
// leaves the old sample in place.
DDS_ReturnCode_t fromJson(DDS_DynamicData *self, const char *str, std::size_t length,
                          const DDS_DynamicDataJsonParserProperties_t *properties, const char *method) {
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    if (DDS_Argument_isMissingI(object, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(str, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "str")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (length == 0) {
        DDS_DynamicDataLog_text(method, " %s\n", "Precondition not met: the JSON text is empty");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Refuses an object without type, in CDR form or with a bound member, so layout and values can
    // be used below.
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (properties != nullptr &&
        (!DDS_DynamicData2_verifyPropertiesI(&properties->dynamic_data_property, method) ||
         !DDS_DynamicData2_verifyPropertiesI(&properties->nested_dynamic_data_property, method))) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "properties");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    StrictJson strict(str, length);
    // json-c takes the length as an int and the terminating NUL is counted with it, hence one less
    // than the maximum. A raw NUL would end the text early. The cheap tests come first, so an
    // overlong text is not scanned.
    if (length > static_cast<std::size_t>(INT32_MAX - 1) || std::memchr(str, '\0', length) != nullptr ||
        !strict.valid()) {
        // At most 256 bytes go to the log. The explicit precision also matters because str may
        // have no terminating NUL.
        DDS_DynamicDataLog_text(method, " parse JSON string: %.*s\n", static_cast<int>(length < 256 ? length : 256),
                                str);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // With its terminating NUL, so that a number at the very end is ended;
    // made before the parser, which nothing would free were it to throw.
    std::string text;
    try {
        text = strict.decodedPairs();
    } catch (const std::bad_alloc &) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "JSON text");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    json_tokener *tokener = json_tokener_new();
    if (tokener == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "JSON parser");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    json_tokener_set_flags(tokener, JSON_TOKENER_STRICT);
    json_object *root = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size() + 1));
    // Read before the parser is freed, since the error is kept inside it.
    const json_tokener_error error = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    // A root that comes with an error is released and treated as no result, leaving one failure
    // path below.
    if (root != nullptr && error != json_tokener_success) {
        json_object_put(root);
        root = nullptr;
    }
    // The document null lands here too, because json-c returns a null pointer for it.
    if (root == nullptr) {
        DDS_DynamicDataLog_text(method, " JSON text could not be parsed: %s\n", json_tokener_error_desc(error));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Starts from a copy of the present values, so members that the document leaves out keep them.
    void *fresh = OVXXCdrLayout_newObject(object->layout);
    if (fresh == nullptr || !OVXXCdrLayout_copy(object->layout, fresh, object->values)) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        json_object_put(root);
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    rc = fill(object->layout, fresh, root, nullptr);
    // The filled values hold nothing of the document, so it can go before the result is looked at,
    // on success and on failure.
    json_object_put(root);
    if (rc != DDS_RETCODE_OK) {
        OVXXCdrLayout_deleteObject(object->layout, fresh);
        // Refusals were logged where they happened, whereas a shortage of memory comes up from the
        // fill functions without a log entry.
        if (rc == DDS_RETCODE_OUT_OF_RESOURCES) {
            DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "values");
        }
        return rc;
    }
    // Hands fresh over: an unbound object takes it as its sample, and a bound one copies it into
    // the member and deletes it.
    return DDS_DynamicData2_replaceValuesI(object, fresh, method);
}

}  // namespace

const DDS_DynamicDataJsonParserProperties_t DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT = {
    {0, -1, 1024, DDS_BOOLEAN_TRUE, 1, DDS_BOOLEAN_FALSE}, {0, -1, 1024, DDS_BOOLEAN_TRUE, 1, DDS_BOOLEAN_FALSE}};

DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json(DDS_DynamicData *self, const char *str) {
    // The scan can throw when its list of pairs grows, and a C caller cannot take an exception,
    // hence the guarded call with OUT_OF_RESOURCES as its failure result.
    return OVXOsapi_guardedCall(METHOD_NAME, DDS_RETCODE_OUT_OF_RESOURCES, [&] {
        // A null str gets length 0 just to avoid strlen. fromJson tests for null before it tests
        // for empty, so null gives BAD_PARAMETER and "" gives PRECONDITION_NOT_MET.
        return fromJson(self, str, str != nullptr ? std::strlen(str) : 0, nullptr, METHOD_NAME);
    });
}

// The text needs no terminating NUL, and length must not count one: a NUL within length makes the
// text invalid.
DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json_w_params(DDS_DynamicData *self, const char *str,
                                                             DDS_UnsignedLong length,
                                                             const DDS_DynamicDataJsonParserProperties_t *properties) {
    static const char *const method = "DDS_DynamicDataFormatter_from_json_w_params";
    return OVXOsapi_guardedCall(method, DDS_RETCODE_OUT_OF_RESOURCES,
                                [&] { return fromJson(self, str, length, properties, method); });
}

DDS_ReturnCode_t DDS_DynamicData_from_string(DDS_DynamicData *self, const char *str, DDS_PrintFormatKind format_kind) {
    const char *const method = "DDS_DynamicData_from_string";
    // Tested here as well as in fromJson, because strlen below needs a text before fromJson is
    // entered.
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self") ||
        DDS_Argument_isMissingI(str, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "str")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Comes before any parsing, so another format is reported as UNSUPPORTED whatever the text
    // holds.
    if (format_kind != DDS_JSON_PRINT_FORMAT) {
        DDS_DynamicDataLog_text(method, " %s\n", "unsupported format_kind: from_string only supports JSON");
        return DDS_RETCODE_UNSUPPORTED;
    }
    return fromJson(self, str, std::strlen(str), nullptr, method);
}
