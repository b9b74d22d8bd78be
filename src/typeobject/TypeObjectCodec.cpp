#include "src/typeobject/TypeObjectCodec.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "core/cdr/Md5.h"
#include "core/cdr/TypeCode.h"
#include "src/typecode/TypeCodeImpl.h"

namespace {

using Blob = OVXCdrTypeObjectBlob;
using Hash = OVXCdrEquivalenceHash;
using Ex = DDS_TypeCodeExceptionCode;

// DDS-XTypes type kinds and identifier discriminators.
constexpr std::uint8_t TK_NONE = 0x00;
constexpr std::uint8_t TK_STRING8 = 0x20;
constexpr std::uint8_t TK_STRING16 = 0x21;
constexpr std::uint8_t TK_ALIAS = 0x30;
constexpr std::uint8_t TK_ENUM = 0x40;
constexpr std::uint8_t TK_STRUCTURE = 0x51;
constexpr std::uint8_t TK_UNION = 0x52;
constexpr std::uint8_t TI_STRING8_SMALL = 0x70;
constexpr std::uint8_t TI_STRING8_LARGE = 0x71;
constexpr std::uint8_t TI_STRING16_SMALL = 0x72;
constexpr std::uint8_t TI_STRING16_LARGE = 0x73;
constexpr std::uint8_t TI_PLAIN_SEQUENCE_SMALL = 0x80;
constexpr std::uint8_t TI_PLAIN_SEQUENCE_LARGE = 0x81;
constexpr std::uint8_t TI_PLAIN_ARRAY_SMALL = 0x90;
constexpr std::uint8_t TI_PLAIN_ARRAY_LARGE = 0x91;
constexpr std::uint8_t EK_MINIMAL = 0xF1;
constexpr std::uint8_t EK_COMPLETE = 0xF2;
constexpr std::uint8_t EK_BOTH = 0xF3;

// Type and member flags. Every member and collection element carries a
// try-construct kind: 00 is invalid to other implementations, which then
// hash the type differently or refuse it, so DISCARD (TRY_CONSTRUCT1) is
// always set.
constexpr std::uint16_t TRY_CONSTRUCT1 = 1u << 0;
constexpr std::uint16_t IS_FINAL = 1u << 0;
constexpr std::uint16_t IS_APPENDABLE = 1u << 1;
constexpr std::uint16_t IS_MUTABLE = 1u << 2;
constexpr std::uint16_t IS_EXTERNAL = 1u << 2;
constexpr std::uint16_t IS_OPTIONAL = 1u << 3;
constexpr std::uint16_t IS_MUST_UNDERSTAND = 1u << 4;
constexpr std::uint16_t IS_KEY = 1u << 5;
constexpr std::uint16_t IS_DEFAULT = 1u << 6;

constexpr DDS_UnsignedLong kUnbounded = 0x7FFFFFFFu;

struct PrimitiveCode {
    DDS_TCKind kind;
    std::uint8_t code;
};
constexpr PrimitiveCode kPrimitives[] = {
    {DDS_TK_BOOLEAN, 0x01}, {DDS_TK_OCTET, 0x02}, {DDS_TK_SHORT, 0x03}, {DDS_TK_LONG, 0x04},
    {DDS_TK_LONGLONG, 0x05}, {DDS_TK_USHORT, 0x06}, {DDS_TK_ULONG, 0x07}, {DDS_TK_ULONGLONG, 0x08},
    {DDS_TK_FLOAT, 0x09}, {DDS_TK_DOUBLE, 0x0A}, {DDS_TK_LONGDOUBLE, 0x0B}, {DDS_TK_INT8, 0x0C},
    {DDS_TK_UINT8, 0x0D}, {DDS_TK_CHAR, 0x10}, {DDS_TK_WCHAR, 0x11}, {DDS_TK_ENUM, TK_ENUM},
};

std::uint8_t primitiveCode(DDS_TCKind kind) {
    for (const auto &p : kPrimitives) {
        if (p.kind == kind) {
            return p.code;
        }
    }
    return 0;
}

const DDS_TypeCode *primitiveType(std::uint8_t code) {
    static DDS_TypeCode *const table[] = {
        nullptr, &DDS_g_tc_boolean, &DDS_g_tc_octet, &DDS_g_tc_short, &DDS_g_tc_long, &DDS_g_tc_longlong,
        &DDS_g_tc_ushort, &DDS_g_tc_ulong, &DDS_g_tc_ulonglong, &DDS_g_tc_float, &DDS_g_tc_double,
        &DDS_g_tc_longdouble, &DDS_g_tc_int8, &DDS_g_tc_uint8};
    if (code >= 1 && code <= 0x0D) {
        return table[code];
    }
    if (code == 0x10) {
        return &DDS_g_tc_char;
    }
    return code == 0x11 ? &DDS_g_tc_wchar : nullptr;
}

bool isNamed(DDS_TCKind kind) {
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM || kind == DDS_TK_ALIAS ||
           kind == DDS_TK_VALUE;
}

DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TCKind kind = DDS_TK_NULL;
    return tc != nullptr && OVXCdrTypeCode_get_kindFunc(tc, &kind) ? kind : DDS_TK_NULL;
}

// ------------------------------------------------------------ byte output

class Out {
public:
    Blob bytes;
    void align(std::size_t n) {
        while (bytes.size() % n != 0) {
            bytes.push_back(0);
        }
    }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        align(2);
        put(v, 2);
    }
    void u32(std::uint32_t v) {
        align(4);
        put(v, 4);
    }
    void u64(std::uint64_t v) {
        align(4);  // XCDR2 caps the alignment at 4
        put(v, 8);
    }
    void raw(const void *p, std::size_t n) {
        const auto *c = static_cast<const unsigned char *>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    void str(const char *s) {
        const std::size_t n = s != nullptr ? std::strlen(s) : 0;
        u32(static_cast<std::uint32_t>(n + 1));
        raw(s != nullptr ? s : "", n);
        u8(0);
    }
    std::size_t beginD() {
        align(4);
        const std::size_t at = bytes.size();
        put(0, 4);
        return at;
    }
    void endD(std::size_t at) {
        const auto n = static_cast<std::uint32_t>(bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
        }
    }

private:
    void put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    }
};

// ------------------------------------------------------------- byte input

class In {
public:
    In(const unsigned char *p, std::size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return n_ - pos_; }
    void align(std::size_t k) {
        const std::size_t pad = (k - pos_ % k) % k;
        skip(pad);
    }
    void skip(std::size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return;
        }
        pos_ += n;
    }
    std::uint64_t get(int n) {
        if (!ok_ || static_cast<std::size_t>(n) > remaining()) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= static_cast<std::uint64_t>(p_[pos_ + static_cast<std::size_t>(i)]) << (8 * i);
        }
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(get(1)); }
    std::uint16_t u16() {
        align(2);
        return static_cast<std::uint16_t>(get(2));
    }
    std::uint32_t u32() {
        align(4);
        return static_cast<std::uint32_t>(get(4));
    }
    std::uint64_t u64() {
        align(4);
        return get(8);
    }
    void raw(void *dst, std::size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return;
        }
        std::memcpy(dst, p_ + pos_, n);
        pos_ += n;
    }
    std::string str() {
        const std::uint32_t n = u32();
        if (!ok_ || n == 0 || n > remaining() || p_[pos_ + n - 1] != 0) {
            ok_ = false;
            return std::string();
        }
        std::string s(reinterpret_cast<const char *>(p_ + pos_), n - 1);
        pos_ += n;
        return s;
    }
    void back() {
        if (pos_ > 0) {
            --pos_;
        }
    }
    // A DHEADER: the end of what it frames.
    std::size_t beginD() {
        const std::uint32_t n = u32();
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return pos_;
        }
        return pos_ + n;
    }
    // Skips what a newer writer appended.
    void endD(std::size_t end) {
        if (!ok_ || pos_ > end) {
            ok_ = false;
            return;
        }
        pos_ = end;
    }
    // A count of elements each at least min bytes long.
    std::uint32_t count(std::size_t min) {
        const std::uint32_t n = u32();
        if (ok_ && min != 0 && n > remaining() / min) {
            ok_ = false;
            return 0;
        }
        return n;
    }

private:
    const unsigned char *p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// ------------------------------------------------------- annotation values

// AnnotationParameterValue: the kinds an annotation block holds.
bool writeValue(Out &o, const DDS_AnnotationParameterValue &v) {
    const auto kind = static_cast<DDS_TCKind>(v.kind);
    if (kind == DDS_TK_STRING) {
        o.u8(TK_STRING8);
        o.str(v.value.string_value);
        return true;
    }
    if (kind == DDS_TK_WSTRING) {
        o.u8(TK_STRING16);
        std::size_t n = 0;
        while (v.value.wstring_value != nullptr && v.value.wstring_value[n] != 0) {
            ++n;
        }
        o.u32(static_cast<std::uint32_t>(2 * n));
        for (std::size_t i = 0; i < n; ++i) {
            o.u16(v.value.wstring_value[i]);
        }
        return true;
    }
    const std::uint8_t code = primitiveCode(kind);
    if (code == 0 || kind == DDS_TK_LONGDOUBLE) {
        return false;
    }
    o.u8(code);
    switch (kind) {
    case DDS_TK_BOOLEAN: o.u8(v.value.boolean_value); break;
    case DDS_TK_OCTET: o.u8(v.value.octet_value); break;
    case DDS_TK_INT8: o.u8(static_cast<std::uint8_t>(v.value.int8_value)); break;
    case DDS_TK_UINT8: o.u8(v.value.uint8_value); break;
    case DDS_TK_CHAR: o.u8(static_cast<std::uint8_t>(v.value.char_value)); break;
    case DDS_TK_SHORT: o.u16(static_cast<std::uint16_t>(v.value.short_value)); break;
    case DDS_TK_USHORT: o.u16(v.value.ushort_value); break;
    case DDS_TK_WCHAR: o.u16(v.value.wchar_value); break;
    case DDS_TK_LONG: o.u32(static_cast<std::uint32_t>(v.value.long_value)); break;
    case DDS_TK_ENUM: o.u32(static_cast<std::uint32_t>(v.value.enum_value)); break;
    case DDS_TK_ULONG: o.u32(v.value.ulong_value); break;
    case DDS_TK_FLOAT: { std::uint32_t b; std::memcpy(&b, &v.value.float_value, 4); o.u32(b); break; }
    case DDS_TK_DOUBLE: { std::uint64_t b; std::memcpy(&b, &v.value.double_value, 8); o.u64(b); break; }
    case DDS_TK_LONGLONG: o.u64(static_cast<std::uint64_t>(v.value.longlong_value)); break;
    case DDS_TK_ULONGLONG: o.u64(v.value.ulonglong_value); break;
    default: return false;
    }
    return true;
}

// Reads a value into v; strings point into storage the caller keeps.
bool readValue(In &in, DDS_AnnotationParameterValue &v, std::string &text, std::vector<DDS_Wchar> &wide) {
    std::memset(&v, 0, sizeof v);
    const std::uint8_t code = in.u8();
    if (code == TK_STRING8) {
        text = in.str();
        v.kind = DDS_TK_STRING;
        v.value.string_value = const_cast<char *>(text.c_str());
        return in.ok();
    }
    if (code == TK_STRING16) {
        const std::uint32_t bytes = in.u32();
        if (!in.ok() || bytes % 2 != 0 || bytes > in.remaining()) {
            return false;
        }
        wide.assign(bytes / 2 + 1, 0);
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            wide[i] = in.u16();
        }
        v.kind = DDS_TK_WSTRING;
        v.value.wstring_value = wide.data();
        return in.ok();
    }
    DDS_TCKind kind = DDS_TK_NULL;
    for (const auto &p : kPrimitives) {
        if (p.code == code) {
            kind = p.kind;
        }
    }
    v.kind = static_cast<DDS_UnsignedLong>(kind);
    switch (kind) {
    case DDS_TK_BOOLEAN: v.value.boolean_value = in.u8(); break;
    case DDS_TK_OCTET: v.value.octet_value = in.u8(); break;
    case DDS_TK_INT8: v.value.int8_value = static_cast<DDS_Int8>(in.u8()); break;
    case DDS_TK_UINT8: v.value.uint8_value = in.u8(); break;
    case DDS_TK_CHAR: v.value.char_value = static_cast<DDS_Char>(in.u8()); break;
    case DDS_TK_SHORT: v.value.short_value = static_cast<DDS_Short>(in.u16()); break;
    case DDS_TK_USHORT: v.value.ushort_value = in.u16(); break;
    case DDS_TK_WCHAR: v.value.wchar_value = in.u16(); break;
    case DDS_TK_LONG: v.value.long_value = static_cast<DDS_Long>(in.u32()); break;
    case DDS_TK_ENUM: v.value.enum_value = static_cast<DDS_Long>(in.u32()); break;
    case DDS_TK_ULONG: v.value.ulong_value = in.u32(); break;
    case DDS_TK_FLOAT: { const std::uint32_t b = in.u32(); std::memcpy(&v.value.float_value, &b, 4); break; }
    case DDS_TK_DOUBLE: { const std::uint64_t b = in.u64(); std::memcpy(&v.value.double_value, &b, 8); break; }
    case DDS_TK_LONGLONG: v.value.longlong_value = static_cast<DDS_LongLong>(in.u64()); break;
    case DDS_TK_ULONGLONG: v.value.ulonglong_value = in.u64(); break;
    default: return false;
    }
    return in.ok();
}

// A NameHash: the first four octets of the MD5 of the name.
std::array<unsigned char, 4> nameHash(const char *name) {
    unsigned char digest[16] = {};
    OVXCdrStream_computeMd5(name != nullptr ? name : "", name != nullptr ? std::strlen(name) : 0, digest);
    return {digest[0], digest[1], digest[2], digest[3]};
}

// ------------------------------------------------------------- the writer

class Writer {
public:
    explicit Writer(bool minimal) : minimal_(minimal) {}

    // Finds the strongly connected components of the named types reachable
    // from root, before any object is written: a type on a cycle cannot be
    // hashed alone, its component is hashed as a whole.
    void analyze(const DDS_TypeCode *root) { strongConnect(root); }

    // The identifier of a named type, its object (and those of the types it
    // needs) written first; NULL when the type has no object.
    const OVXCdrTypeIdentifier *object(const DDS_TypeCode *tc) {
        auto known = ids_.find(tc);
        if (known != ids_.end()) {
            return &known->second;
        }
        auto member = componentOf_.find(tc);
        if (member != componentOf_.end()) {
            Component &c = components_[member->second];
            return !c.failed && component(c) ? &ids_.at(tc) : nullptr;
        }
        for (const DDS_TypeCode *p : path_) {
            if (p == tc) {
                return nullptr;  // a cycle the analysis did not see
            }
        }
        path_.push_back(tc);
        met_.push_back(tc);
        Out o;
        const bool ok = body(o, tc);
        path_.pop_back();
        if (!ok) {
            return nullptr;
        }
        OVXCdrTypeIdentifier id;
        id.discriminator = equivalenceKind();
        id.hash = OVXCdrTypeObject_hash(o.bytes);
        blobs_[tc] = std::move(o.bytes);
        return &(ids_[tc] = id);
    }

    // The objects in the order their types were first met, depth first
    // (the type's own first); types whose identifiers are alike appear once.
    std::vector<Blob> take(const DDS_TypeCode *root, std::vector<OVXCdrTypeIdentifier> *identifiers) {
        std::vector<Blob> out;
        std::set<std::string> seen;
        const auto add = [&](const DDS_TypeCode *tc) {
            const OVXCdrTypeIdentifier &id = ids_.at(tc);
            if (seen.insert(keyOf(id)).second) {
                out.push_back(std::move(blobs_.at(tc)));
                if (identifiers != nullptr) {
                    identifiers->push_back(id);
                }
            }
        };
        add(root);
        for (const DDS_TypeCode *tc : met_) {
            add(tc);
        }
        return out;
    }

private:
    struct Component {
        std::vector<const DDS_TypeCode *> members;  // in index order
        bool failed = false;
    };
    struct Visit {
        int index;
        int low;
        bool onStack;
    };

    std::uint8_t equivalenceKind() const { return minimal_ ? EK_MINIMAL : EK_COMPLETE; }

    static std::string keyOf(const OVXCdrTypeIdentifier &id) {
        std::string key{static_cast<char>(id.discriminator), static_cast<char>(id.componentKind)};
        key.append(id.hash.begin(), id.hash.end());
        key.append(std::to_string(id.componentIndex));
        return key;
    }

    static const char *nameOf(const DDS_TypeCode *tc) {
        const char *name = OVXCdrTypeCode_get_name(tc);
        return name != nullptr ? name : "";
    }

    // The named types whose identifiers tc's object holds: its own
    // references and the elements of its anonymous collections.
    static std::vector<const DDS_TypeCode *> references(const DDS_TypeCode *tc) {
        std::vector<const DDS_TypeCode *> out;
        const auto add = [&out](const DDS_TypeCode *t) {
            for (int depth = 0; depth < 1000 && t != nullptr; ++depth) {
                const DDS_TCKind kind = kindOf(t);
                if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
                    if (isNamed(kind)) {
                        out.push_back(t);
                    }
                    return;
                }
                t = OVXCdrTypeCode_get_content_type(t);
            }
        };
        const DDS_TCKind kind = kindOf(tc);
        if (kind == DDS_TK_ALIAS) {
            add(OVXCdrTypeCode_get_content_type(tc));
            return out;
        }
        if (kind == DDS_TK_VALUE) {
            const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
            if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
                add(base);
            }
        }
        if (kind == DDS_TK_UNION) {
            add(OVXCdrTypeCode_get_discriminator_type(tc));
        }
        DDS_UnsignedLong count = 0;
        if ((kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE || kind == DDS_TK_UNION) &&
            OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
            for (DDS_UnsignedLong i = 0; i < count; ++i) {
                add(OVXCdrTypeCode_get_member_typeFunc(tc, i));
            }
        }
        return out;
    }

    // Tarjan's algorithm. A component of several types, or a type that
    // names itself, is kept; its members are indexed in the lexicographic
    // order of their fully qualified names, as the standard orders a
    // StronglyConnectedComponent, so that the index of a type does not
    // depend on where the walk entered the component. Names are unique
    // among the types of a process; two types of one name keep the order
    // the walk met them in.
    void strongConnect(const DDS_TypeCode *v) {
        visits_[v] = Visit{counter_, counter_, true};
        ++counter_;
        stack_.push_back(v);
        bool selfLoop = false;
        for (const DDS_TypeCode *w : references(v)) {
            selfLoop = selfLoop || w == v;
            const auto it = visits_.find(w);
            if (it == visits_.end()) {
                strongConnect(w);
                visits_[v].low = std::min(visits_[v].low, visits_[w].low);
            } else if (it->second.onStack) {
                visits_[v].low = std::min(visits_[v].low, it->second.index);
            }
        }
        if (visits_[v].low != visits_[v].index) {
            return;
        }
        std::vector<const DDS_TypeCode *> members;
        const DDS_TypeCode *w = nullptr;
        do {
            w = stack_.back();
            stack_.pop_back();
            visits_[w].onStack = false;
            members.push_back(w);
        } while (w != v);
        if (members.size() == 1 && !selfLoop) {
            return;
        }
        std::sort(members.begin(), members.end(), [this](const DDS_TypeCode *a, const DDS_TypeCode *b) {
            const int order = std::strcmp(nameOf(a), nameOf(b));
            return order != 0 ? order < 0 : visits_.at(a).index < visits_.at(b).index;
        });
        for (const DDS_TypeCode *m : members) {
            componentOf_[m] = components_.size();
        }
        components_.push_back(Component{std::move(members), false});
    }

    // Writes the objects of a strongly connected component. A member names
    // the others by the component's identifiers, which hold the component's
    // hash: the hash of its StronglyConnectedComponent (the TypeObjectSeq of
    // its members in index order). The standard leaves the circle open; the
    // component is hashed with its own hash zeroed wherever a member names a
    // member, and the objects then carry the real hash, so that each names
    // exactly the types it refers to.
    bool component(Component &c) {
        const auto length = static_cast<std::int32_t>(c.members.size());
        for (std::int32_t i = 0; i < length; ++i) {
            const DDS_TypeCode *m = c.members[static_cast<std::size_t>(i)];
            OVXCdrTypeIdentifier &id = ids_[m];
            id.discriminator = OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT;
            id.componentKind = equivalenceKind();
            id.componentLength = length;
            id.componentIndex = i;
            met_.push_back(m);
        }
        DDS_TypeObject zeroed;
        for (int pass = 0; pass < 2; ++pass) {
            for (const DDS_TypeCode *m : c.members) {
                Out o;
                if (!body(o, m)) {
                    c.failed = true;
                    for (const DDS_TypeCode *n : c.members) {
                        ids_.erase(n);
                    }
                    return false;
                }
                if (pass == 0) {
                    zeroed.objects.push_back(std::move(o.bytes));
                } else {
                    blobs_[m] = std::move(o.bytes);
                }
            }
            if (pass == 0) {
                const Hash h = OVXCdrTypeObject_hash(OVXCdrTypeObject_serializeSeq(zeroed));
                for (const DDS_TypeCode *m : c.members) {
                    ids_[m].hash = h;
                }
            }
        }
        return true;
    }

    // A member's detail: its name hash in a minimal object, its name and
    // annotations in a complete one.
    bool detail(Out &o, const char *name, const OVXXCdrTypeCodeAnnotations *a) const {
        if (minimal_) {
            const auto h = nameHash(name);
            o.raw(h.data(), h.size());
            return true;
        }
        return memberDetail(o, name, a);
    }

    // A header's type detail: empty in a minimal object.
    void headerDetail(Out &o, const DDS_TypeCode *tc) const {
        if (!minimal_) {
            typeDetail(o, tc);
        }
    }

    // A common block of a member without a name (a union's discriminator,
    // an alias's related type); a complete one ends with two absent
    // annotation blocks.
    bool unnamedMember(Out &o, std::uint16_t flags, const DDS_TypeCode *type) {
        const std::size_t d = o.beginD();
        o.u16(flags);
        if (!identifier(o, type)) {
            return false;
        }
        if (!minimal_) {
            o.u8(0);
            o.u8(0);
        }
        o.endD(d);
        return true;
    }

    static std::uint16_t extensibilityFlags(const DDS_TypeCode *tc) {
        DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY;
        OVXCdrTypeCode_get_extensibility_kind(tc, &ext);
        return ext == DDS_FINAL_EXTENSIBILITY ? IS_FINAL : ext == DDS_MUTABLE_EXTENSIBILITY ? IS_MUTABLE : IS_APPENDABLE;
    }

    static void typeDetail(Out &o, const DDS_TypeCode *tc) {
        o.u8(0);  // no builtin type annotations
        o.u8(0);  // no custom annotations
        o.str(OVXCdrTypeCode_get_name(tc));
    }

    // CompleteMemberDetail: the name, min and max as builtin annotations, a
    // default as a custom one.
    static bool memberDetail(Out &o, const char *name, const OVXXCdrTypeCodeAnnotations *a) {
        o.str(name);
        const bool range = a != nullptr && (a->min_value.kind != 0 || a->max_value.kind != 0);
        o.u8(range ? 1 : 0);
        if (range) {
            const std::size_t d = o.beginD();
            o.u8(0);  // unit
            for (const DDS_AnnotationParameterValue *v : {&a->min_value, &a->max_value}) {
                o.u8(v->kind != 0 ? 1 : 0);
                if (v->kind != 0 && !writeValue(o, *v)) {
                    return false;
                }
            }
            o.u8(0);  // hash_id
            o.endD(d);
        }
        const bool withDefault = a != nullptr && a->default_value.kind != 0;
        o.u8(withDefault ? 1 : 0);
        if (withDefault) {
            const std::size_t seq = o.beginD();
            o.u32(1);
            const std::size_t applied = o.beginD();
            o.u8(TK_NONE);  // the builtin default annotation has no type of its own here
            o.u8(1);        // one parameter
            const std::size_t params = o.beginD();
            o.u32(1);
            const std::size_t param = o.beginD();
            const auto valueHash = nameHash("value");
            o.raw(valueHash.data(), 4);
            if (!writeValue(o, a->default_value)) {
                return false;
            }
            o.endD(param);
            o.endD(params);
            o.endD(applied);
            o.endD(seq);
        }
        return true;
    }

    // Follows collections to the element: whether it is known by hash.
    static bool hashedElement(const DDS_TypeCode *tc) {
        for (int depth = 0; depth < 1000 && tc != nullptr; ++depth) {
            const DDS_TCKind kind = kindOf(tc);
            if (kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
                return isNamed(kind);
            }
            tc = OVXCdrTypeCode_get_content_type(tc);
        }
        return true;
    }

    bool identifier(Out &o, const DDS_TypeCode *tc) {
        const DDS_TCKind kind = kindOf(tc);
        if (kind != DDS_TK_ENUM && primitiveCode(kind) != 0) {
            o.u8(primitiveCode(kind));
            return true;
        }
        DDS_UnsignedLong bound = 0;
        switch (kind) {
        case DDS_TK_STRING:
        case DDS_TK_WSTRING: {
            if (!OVXCdrTypeCode_get_length(tc, &bound)) {
                return false;
            }
            bound = bound >= kUnbounded ? 0 : bound;
            const bool wide = kind == DDS_TK_WSTRING;
            if (bound < 256) {
                o.u8(wide ? TI_STRING16_SMALL : TI_STRING8_SMALL);
                o.u8(static_cast<std::uint8_t>(bound));
            } else {
                o.u8(wide ? TI_STRING16_LARGE : TI_STRING8_LARGE);
                o.u32(bound);
            }
            return true;
        }
        case DDS_TK_SEQUENCE: {
            if (!OVXCdrTypeCode_get_length(tc, &bound)) {
                return false;
            }
            bound = bound >= kUnbounded ? 0 : bound;
            const DDS_TypeCode *element = OVXCdrTypeCode_get_content_type(tc);
            o.u8(bound < 256 ? TI_PLAIN_SEQUENCE_SMALL : TI_PLAIN_SEQUENCE_LARGE);
            o.u8(hashedElement(element) ? equivalenceKind() : EK_BOTH);
            o.u16(TRY_CONSTRUCT1);
            if (bound < 256) {
                o.u8(static_cast<std::uint8_t>(bound));
            } else {
                o.u32(bound);
            }
            return identifier(o, element);
        }
        case DDS_TK_ARRAY: {
            DDS_UnsignedLong dims = 0;
            if (!OVXCdrTypeCode_get_array_dimension_count(tc, &dims) || dims == 0) {
                return false;
            }
            std::vector<DDS_UnsignedLong> sizes(dims);
            bool small = true;
            for (DDS_UnsignedLong i = 0; i < dims; ++i) {
                if (!OVXCdrTypeCode_get_array_dimension(tc, i, &sizes[i])) {
                    return false;
                }
                small = small && sizes[i] < 256;
            }
            const DDS_TypeCode *element = OVXCdrTypeCode_get_content_type(tc);
            o.u8(small ? TI_PLAIN_ARRAY_SMALL : TI_PLAIN_ARRAY_LARGE);
            o.u8(hashedElement(element) ? equivalenceKind() : EK_BOTH);
            o.u16(TRY_CONSTRUCT1);
            o.u32(dims);
            for (DDS_UnsignedLong d : sizes) {
                if (small) {
                    o.u8(static_cast<std::uint8_t>(d));
                } else {
                    o.u32(d);
                }
            }
            return identifier(o, element);
        }
        default:
            break;
        }
        if (!isNamed(kind)) {
            return false;
        }
        const OVXCdrTypeIdentifier *id = object(tc);
        if (id == nullptr) {
            return false;
        }
        o.u8(id->discriminator);
        if (id->discriminator == OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT) {
            o.u8(id->componentKind);
            o.raw(id->hash.data(), id->hash.size());
            o.u32(static_cast<std::uint32_t>(id->componentLength));
            o.u32(static_cast<std::uint32_t>(id->componentIndex));
        } else {
            o.raw(id->hash.data(), id->hash.size());
        }
        return true;
    }

    bool structMembers(Out &o, const DDS_TypeCode *tc) {
        DDS_UnsignedLong count = 0;
        if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
            return false;
        }
        // Minimal members are ordered by their ids, complete ones as
        // declared.
        std::vector<std::pair<DDS_UnsignedLong, DDS_UnsignedLong>> order;  // id, index
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_UnsignedLong id = 0;
            if (!OVXCdrTypeCode_get_representation_id(tc, i, &id)) {
                return false;
            }
            order.emplace_back(id, i);
        }
        if (minimal_) {
            std::stable_sort(order.begin(), order.end());
        }
        const std::size_t seq = o.beginD();
        o.u32(count);
        for (const auto &[id, i] : order) {
            DDS_Octet flags = 0;
            DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
            DDS_Boolean bitfield = DDS_BOOLEAN_FALSE;
            if (!OVXCdrTypeCode_get_member_flags(tc, i, &flags) || !OVXCdrTypeCode_is_member_pointer(tc, i, &pointer) ||
                !OVXCdrTypeCode_is_member_bitfield(tc, i, &bitfield) || bitfield) {
                return false;
            }
            const std::size_t m = o.beginD();
            o.u32(id);
            std::uint16_t mflags = TRY_CONSTRUCT1 | (pointer ? IS_EXTERNAL : 0);
            if (flags == DDS_TYPECODE_MEMBER_KEY) {
                mflags |= IS_KEY | IS_MUST_UNDERSTAND;
            } else if (flags == DDS_TYPECODE_MEMBER_OPTIONAL) {
                mflags |= IS_OPTIONAL;
            }
            o.u16(mflags);
            if (!identifier(o, OVXCdrTypeCode_get_member_typeFunc(tc, i)) ||
                !detail(o, OVXCdrTypeCode_get_member_nameFunc(tc, i), OVXCdrTypeCode_get_memberAnnotations(tc, i))) {
                return false;
            }
            o.endD(m);
        }
        o.endD(seq);
        return true;
    }

    bool body(Out &o, const DDS_TypeCode *tc) {
        const std::size_t top = o.beginD();  // TypeObject is appendable
        o.u8(equivalenceKind());
        const DDS_TCKind kind = kindOf(tc);
        switch (kind) {
        case DDS_TK_STRUCT:
        case DDS_TK_VALUE: {
            o.u8(TK_STRUCTURE);
            o.u16(extensibilityFlags(tc));
            const std::size_t header = o.beginD();
            const DDS_TypeCode *base = kind == DDS_TK_VALUE ? OVXCdrTypeCode_get_concrete_base_type(tc) : nullptr;
            if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
                if (!identifier(o, base)) {
                    return false;
                }
            } else {
                o.u8(TK_NONE);
            }
            headerDetail(o, tc);
            o.endD(header);
            if (!structMembers(o, tc)) {
                return false;
            }
            break;
        }
        case DDS_TK_UNION: {
            o.u8(TK_UNION);
            o.u16(extensibilityFlags(tc));
            const std::size_t header = o.beginD();
            headerDetail(o, tc);
            o.endD(header);
            // Other implementations mark the discriminator must-understand.
            if (!unnamedMember(o, TRY_CONSTRUCT1 | IS_MUST_UNDERSTAND, OVXCdrTypeCode_get_discriminator_type(tc))) {
                return false;
            }
            DDS_UnsignedLong count = 0;
            DDS_Long defaultIndex = -1;
            if (!OVXCdrTypeCode_get_member_countFunc(tc, &count) || !OVXCdrTypeCode_get_default_index(tc, &defaultIndex)) {
                return false;
            }
            const std::size_t seq = o.beginD();
            o.u32(count);
            for (DDS_UnsignedLong i = 0; i < count; ++i) {
                DDS_UnsignedLong id = 0;
                DDS_UnsignedLong labels = 0;
                DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
                if (!OVXCdrTypeCode_get_representation_id(tc, i, &id) ||
                    !OVXCdrTypeCode_get_member_label_count(tc, i, &labels) ||
                    !OVXCdrTypeCode_is_member_pointer(tc, i, &pointer)) {
                    return false;
                }
                const std::size_t m = o.beginD();
                o.u32(id);
                const bool isDefault = static_cast<DDS_Long>(i) == defaultIndex;
                o.u16(static_cast<std::uint16_t>(TRY_CONSTRUCT1 | (pointer ? IS_EXTERNAL : 0) |
                                                 (isDefault ? IS_DEFAULT : 0)));
                if (!identifier(o, OVXCdrTypeCode_get_member_typeFunc(tc, i))) {
                    return false;
                }
                // The default case's marker label is this library's way of
                // holding a case with no label of its own: on the wire the
                // default flag says it.
                std::vector<DDS_Long> values;
                for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                    DDS_Long label = 0;
                    if (!OVXCdrTypeCode_get_member_label(tc, i, j, &label)) {
                        return false;
                    }
                    if (!isDefault || label != DDS_TYPECODE_DEFAULT_CASE_LABEL) {
                        values.push_back(label);
                    }
                }
                o.u32(static_cast<std::uint32_t>(values.size()));
                for (const DDS_Long label : values) {
                    o.u32(static_cast<std::uint32_t>(label));
                }
                if (!detail(o, OVXCdrTypeCode_get_member_nameFunc(tc, i), OVXCdrTypeCode_get_memberAnnotations(tc, i))) {
                    return false;
                }
                o.endD(m);
            }
            o.endD(seq);
            break;
        }
        case DDS_TK_ENUM: {
            o.u8(TK_ENUM);
            o.u16(extensibilityFlags(tc));
            const std::size_t header = o.beginD();
            o.u16(32);
            headerDetail(o, tc);
            o.endD(header);
            DDS_UnsignedLong count = 0;
            if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
                return false;
            }
            const std::size_t seq = o.beginD();
            o.u32(count);
            for (DDS_UnsignedLong i = 0; i < count; ++i) {
                DDS_Long ordinal = 0;
                if (!OVXCdrTypeCode_get_member_ordinal(tc, i, &ordinal)) {
                    return false;
                }
                const std::size_t m = o.beginD();
                // Other implementations frame the literal's value and flags
                // as an appendable block: hashes match only with it.
                const std::size_t common = o.beginD();
                o.u32(static_cast<std::uint32_t>(ordinal));
                o.u16(0);
                o.endD(common);
                if (!detail(o, OVXCdrTypeCode_get_member_nameFunc(tc, i), nullptr)) {
                    return false;
                }
                o.endD(m);
            }
            o.endD(seq);
            break;
        }
        case DDS_TK_ALIAS: {
            DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
            if (!OVXCdrTypeCode_is_alias_pointer(tc, &pointer) || pointer) {
                return false;
            }
            o.u8(TK_ALIAS);
            o.u16(0);
            const std::size_t header = o.beginD();
            headerDetail(o, tc);
            o.endD(header);
            if (!unnamedMember(o, 0, OVXCdrTypeCode_get_content_type(tc))) {
                return false;
            }
            break;
        }
        default:
            return false;
        }
        o.endD(top);
        return true;
    }

    bool minimal_;
    std::map<const DDS_TypeCode *, OVXCdrTypeIdentifier> ids_;
    std::map<const DDS_TypeCode *, Blob> blobs_;
    std::vector<const DDS_TypeCode *> path_;
    std::vector<const DDS_TypeCode *> met_;
    std::vector<Component> components_;
    std::map<const DDS_TypeCode *, std::size_t> componentOf_;
    std::map<const DDS_TypeCode *, Visit> visits_;
    std::vector<const DDS_TypeCode *> stack_;
    int counter_ = 0;
};

}  // namespace

// ------------------------------------------------------------- the reader

namespace {

DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_stateless_instance(); }

// A type as a reference to it is read. A type on a cycle is linked where
// it is used, not copied: either it encloses the place (back: the type
// being read, filled in once it is complete), or it was read for this
// place alone and its owner is the place (transfer). Creation takes a
// stand-in for a linked type, put in its place afterwards.
struct Ref {
    const DDS_TypeCode *tc = nullptr;
    DDS_TypeCode *back = nullptr;
    bool transfer = false;

    bool ok() const { return tc != nullptr || back != nullptr; }
    bool linked() const { return back != nullptr || transfer; }
    const DDS_TypeCode *stand() const { return linked() ? &DDS_g_tc_long : tc; }
};

struct MemberRead {
    std::string name;
    std::uint32_t id = 0;
    std::uint16_t flags = 0;
    Ref type;
    std::vector<DDS_Long> labels;
    bool hasMin = false, hasMax = false, hasDefault = false;
    DDS_AnnotationParameterValue min{}, max{}, def{};
    std::string text[3];
    std::vector<DDS_Wchar> wide[3];
};

class Reader {
public:
    explicit Reader(const DDS_TypeObject &object) : objects_(object.objects) {
        for (const Blob &b : object.objects) {
            const Hash h = OVXCdrTypeObject_hash(b);
            library_[std::string(h.begin(), h.end())] = &b;
        }
    }
    ~Reader() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            Ex ex = DDS_TC_EXCEPTION_NONE;
            DDS_TypeCodeFactory_delete_tc(factory(), *it, &ex);
        }
    }

    // The type of blob, owned by the reader until released. A member of a
    // strongly connected component is read afresh for each place that
    // names it from outside the types being read (fresh), so that the
    // cycles close on the enclosing types only, as type codes hold them.
    DDS_TypeCode *named(const Blob &blob, bool fresh = false) {
        const Hash h = OVXCdrTypeObject_hash(blob);
        const std::string key(h.begin(), h.end());
        auto found = built_.find(key);
        if (!fresh && found != built_.end()) {
            return found->second;
        }
        if (depth_ > 200 || inProgress_.count(key) != 0 || (fresh && ++freshReads_ > kMaxFreshReads)) {
            return nullptr;
        }
        ++depth_;
        inProgress_[key] = nullptr;
        In in(blob.data(), blob.size());
        DDS_TypeCode *tc = object(in, key);
        DDS_TypeCode *const begun = inProgress_[key];
        --depth_;
        inProgress_.erase(key);
        // The places that name the type from inside it get it now that it
        // is whole; when it failed they keep their stand-ins, so that what
        // is deleted is a tree.
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second == begun) {
                if (tc != nullptr) {
                    *it->first = tc;
                }
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        if (tc != nullptr && !fresh) {
            built_[key] = tc;
        }
        return tc;
    }

    // Hands the type over to the caller.
    DDS_TypeCode *release(DDS_TypeCode *tc) {
        for (auto it = made_.begin(); it != made_.end(); ++it) {
            if (*it == tc) {
                made_.erase(it);
                return tc;
            }
        }
        return nullptr;
    }

private:
    static constexpr int kMaxFreshReads = 4096;

    DDS_TypeCode *keep(DDS_TypeCode *tc) {
        if (tc != nullptr) {
            made_.push_back(tc);
        }
        return tc;
    }

    // Puts a linked type in the slot that its creation filled with a
    // stand-in; an unlinked one is already there (copied).
    bool attach(DDS_TypeCode **slot, const Ref &r) {
        if (!r.linked()) {
            return true;
        }
        if (slot == nullptr) {
            return false;
        }
        if (r.back != nullptr) {
            pending_.emplace_back(slot, r.back);
            return true;
        }
        *slot = release(const_cast<DDS_TypeCode *>(r.tc));
        return *slot != nullptr;
    }

    bool attachMember(DDS_TypeCode *tc, DDS_Long index, const Ref &type) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return !type.linked() ||
               attach(DDS_TypeCode_member_type_reference(tc, static_cast<DDS_UnsignedLong>(index), &ex), type);
    }

    // A collection made over its element: linked when the element is.
    Ref collection(DDS_TypeCode *tc, const Ref &element) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        if (tc == nullptr || !attach(element.linked() ? DDS_TypeCode_content_type_reference(tc, &ex) : nullptr, element)) {
            return Ref{};
        }
        return Ref{tc, nullptr, element.linked()};
    }

    // Skips a TypeIdentifier (or the TK_NONE of an absent base).
    static bool skipIdentifier(In &in, int depth = 0) {
        const std::uint8_t code = in.u8();
        if (!in.ok() || depth > 100) {
            return false;
        }
        if (code == TK_NONE || primitiveType(code) != nullptr) {
            return true;
        }
        const bool small = code == TI_STRING8_SMALL || code == TI_STRING16_SMALL || code == TI_PLAIN_SEQUENCE_SMALL ||
                           code == TI_PLAIN_ARRAY_SMALL;
        switch (code) {
        case TI_STRING8_SMALL:
        case TI_STRING16_SMALL:
        case TI_STRING8_LARGE:
        case TI_STRING16_LARGE:
            small ? in.u8() : in.u32();
            return in.ok();
        case TI_PLAIN_SEQUENCE_SMALL:
        case TI_PLAIN_SEQUENCE_LARGE:
            in.u8();
            in.u16();
            small ? in.u8() : in.u32();
            return skipIdentifier(in, depth + 1);
        case TI_PLAIN_ARRAY_SMALL:
        case TI_PLAIN_ARRAY_LARGE: {
            in.u8();
            in.u16();
            const std::uint32_t dims = in.count(small ? 1 : 4);
            for (std::uint32_t i = 0; i < dims && in.ok(); ++i) {
                small ? in.u8() : in.u32();
            }
            return skipIdentifier(in, depth + 1);
        }
        case EK_MINIMAL:
        case EK_COMPLETE:
            in.skip(std::tuple_size<Hash>::value);
            return in.ok();
        case OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT:
            in.u8();
            in.skip(std::tuple_size<Hash>::value);
            in.u32();
            in.u32();
            return in.ok();
        default:
            return false;
        }
    }

    // The name a complete object gives its type; empty when it has none.
    static std::string objectName(const Blob &blob) {
        In in(blob.data(), blob.size());
        in.beginD();
        if (in.u8() != EK_COMPLETE) {
            return std::string();
        }
        const std::uint8_t kind = in.u8();
        in.u16();
        in.beginD();
        if (kind == TK_STRUCTURE && !skipIdentifier(in)) {
            return std::string();
        }
        if (kind == TK_ENUM) {
            in.u16();
        }
        std::string name = typeDetail(in);
        return in.ok() ? name : std::string();
    }

    // The objects of a strongly connected component, in index order; empty
    // when they are not all here. They follow each other among the objects
    // (the builder lists them so, the named type's own possibly first): the
    // run of objects that name the component whose objects, in the order of
    // their names and with the component's hash zeroed, hash to it.
    std::vector<const Blob *> findComponent(const Hash &h, std::size_t length) {
        Blob prefix{OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT, EK_COMPLETE};
        prefix.insert(prefix.end(), h.begin(), h.end());
        struct Candidate {
            std::string name;
            const Blob *blob;
            Blob zeroed;
        };
        std::vector<Candidate> candidates;
        for (const Blob &b : objects_) {
            Candidate c{std::string(), &b, b};
            bool names = false;
            for (auto at = std::search(c.zeroed.begin(), c.zeroed.end(), prefix.begin(), prefix.end());
                 at != c.zeroed.end(); at = std::search(at + 1, c.zeroed.end(), prefix.begin(), prefix.end())) {
                std::fill(at + 2, at + static_cast<long>(prefix.size()), 0);
                names = true;
            }
            if (names) {
                c.name = objectName(b);
                candidates.push_back(std::move(c));
            }
        }
        for (std::size_t start = 0; start + length <= candidates.size(); ++start) {
            std::vector<const Candidate *> run;
            for (std::size_t k = 0; k < length; ++k) {
                run.push_back(&candidates[start + k]);
            }
            std::stable_sort(run.begin(), run.end(),
                             [](const Candidate *a, const Candidate *b) { return a->name < b->name; });
            DDS_TypeObject zeroed;
            for (const Candidate *c : run) {
                zeroed.objects.push_back(c->zeroed);
            }
            if (OVXCdrTypeObject_hash(OVXCdrTypeObject_serializeSeq(zeroed)) == h) {
                std::vector<const Blob *> members;
                for (const Candidate *c : run) {
                    members.push_back(c->blob);
                }
                return members;
            }
        }
        return {};
    }

    Ref componentMember(In &in) {
        const std::uint8_t kind = in.u8();
        Hash h{};
        in.raw(h.data(), h.size());
        const auto length = static_cast<std::int32_t>(in.u32());
        const auto index = static_cast<std::int32_t>(in.u32());
        // Bounded by the objects there are: a longer one cannot be here.
        if (!in.ok() || kind != EK_COMPLETE || length <= 0 || index < 0 || index >= length ||
            static_cast<std::size_t>(length) > objects_.size()) {
            return Ref{};
        }
        const std::string key = std::string(h.begin(), h.end()) + std::to_string(length);
        auto found = components_.find(key);
        if (found == components_.end()) {
            found = components_.emplace(key, findComponent(h, static_cast<std::size_t>(length))).first;
        }
        if (found->second.empty()) {
            return Ref{};
        }
        const Blob &blob = *found->second[static_cast<std::size_t>(index)];
        const Hash own = OVXCdrTypeObject_hash(blob);
        const auto enclosing = inProgress_.find(std::string(own.begin(), own.end()));
        if (enclosing != inProgress_.end()) {
            // A type names itself before it exists (its base): no type code
            // holds that.
            return enclosing->second != nullptr ? Ref{nullptr, enclosing->second, false} : Ref{};
        }
        DDS_TypeCode *tc = named(blob, true);
        return tc != nullptr ? Ref{tc, nullptr, true} : Ref{};
    }

    Ref identifier(In &in) {
        const std::uint8_t code = in.u8();
        if (!in.ok()) {
            return Ref{};
        }
        if (const DDS_TypeCode *p = primitiveType(code)) {
            return Ref{p};
        }
        Ex ex = DDS_TC_EXCEPTION_NONE;
        switch (code) {
        case TI_STRING8_SMALL:
        case TI_STRING16_SMALL:
        case TI_STRING8_LARGE:
        case TI_STRING16_LARGE: {
            const bool small = code == TI_STRING8_SMALL || code == TI_STRING16_SMALL;
            DDS_UnsignedLong bound = small ? in.u8() : in.u32();
            bound = bound == 0 ? kUnbounded : bound;
            if (!in.ok()) {
                return Ref{};
            }
            return Ref{keep(code == TI_STRING8_SMALL || code == TI_STRING8_LARGE
                                ? DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex)
                                : DDS_TypeCodeFactory_create_wstring_tc(factory(), bound, &ex))};
        }
        case TI_PLAIN_SEQUENCE_SMALL:
        case TI_PLAIN_SEQUENCE_LARGE: {
            in.u8();
            in.u16();
            DDS_UnsignedLong bound = code == TI_PLAIN_SEQUENCE_SMALL ? in.u8() : in.u32();
            bound = bound == 0 ? kUnbounded : bound;
            const Ref element = identifier(in);
            return element.ok() ? collection(keep(DDS_TypeCodeFactory_create_sequence_tc(factory(), bound,
                                                                                          element.stand(), &ex)),
                                             element)
                                : Ref{};
        }
        case TI_PLAIN_ARRAY_SMALL:
        case TI_PLAIN_ARRAY_LARGE: {
            in.u8();
            in.u16();
            const std::uint32_t dims = in.count(code == TI_PLAIN_ARRAY_SMALL ? 1 : 4);
            DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
            if (!in.ok() || dims == 0 || !DDS_UnsignedLongSeq_ensure_length(&seq, static_cast<DDS_Long>(dims),
                                                                             static_cast<DDS_Long>(dims))) {
                return Ref{};
            }
            for (std::uint32_t i = 0; i < dims; ++i) {
                *DDS_UnsignedLongSeq_get_reference(&seq, static_cast<DDS_Long>(i)) =
                    code == TI_PLAIN_ARRAY_SMALL ? in.u8() : in.u32();
            }
            const Ref element = in.ok() ? identifier(in) : Ref{};
            DDS_TypeCode *tc =
                element.ok() ? keep(DDS_TypeCodeFactory_create_array_tc(factory(), &seq, element.stand(), &ex)) : nullptr;
            DDS_UnsignedLongSeq_finalize(&seq);
            return element.ok() ? collection(tc, element) : Ref{};
        }
        case EK_COMPLETE: {
            Hash h{};
            in.raw(h.data(), h.size());
            auto found = library_.find(std::string(h.begin(), h.end()));
            return Ref{in.ok() && found != library_.end() ? named(*found->second) : nullptr};
        }
        case OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT:
            return componentMember(in);
        default:
            return Ref{};
        }
    }

    static std::string typeDetail(In &in) {
        if (in.u8() != 0 || in.u8() != 0) {
            // Type annotations are never written: a writer that has them
            // describes what this reader cannot keep.
            return std::string();
        }
        return in.str();
    }

    // A header that holds only the type's detail: its name.
    static std::string namedHeader(In &in) {
        const std::size_t end = in.beginD();
        std::string name = typeDetail(in);
        in.endD(end);
        return name;
    }

    // A common block {flags, type, two unused octets}: the discriminator of
    // a union, the related type of an alias.
    Ref commonType(In &in) {
        const std::size_t end = in.beginD();
        in.u16();
        const Ref type = identifier(in);
        in.u8();
        in.u8();
        in.endD(end);
        return type;
    }

    bool memberDetail(In &in, MemberRead &m) {
        m.name = in.str();
        if (in.u8() != 0) {
            const std::size_t end = in.beginD();
            if (in.u8() != 0) {
                return false;  // units are not kept
            }
            for (int k = 0; k < 2; ++k) {
                if (in.u8() != 0) {
                    DDS_AnnotationParameterValue &v = k == 0 ? m.min : m.max;
                    (k == 0 ? m.hasMin : m.hasMax) = true;
                    if (!readValue(in, v, m.text[k], m.wide[k])) {
                        return false;
                    }
                }
            }
            in.u8();
            in.endD(end);
        }
        if (in.u8() != 0) {
            const std::size_t seqEnd = in.beginD();
            const std::uint32_t n = in.count(4);
            for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
                const std::size_t appliedEnd = in.beginD();
                if (in.u8() != TK_NONE || in.u8() != 1) {
                    return false;
                }
                const std::size_t paramsEnd = in.beginD();
                const std::uint32_t params = in.count(4);
                for (std::uint32_t j = 0; j < params && in.ok(); ++j) {
                    const std::size_t paramEnd = in.beginD();
                    unsigned char nameHash[4];
                    in.raw(nameHash, 4);
                    if (!readValue(in, m.def, m.text[2], m.wide[2])) {
                        return false;
                    }
                    m.hasDefault = true;
                    in.endD(paramEnd);
                }
                in.endD(paramsEnd);
                in.endD(appliedEnd);
            }
            in.endD(seqEnd);
        }
        return in.ok();
    }

    static bool applyAnnotations(DDS_TypeCode *tc, DDS_UnsignedLong index, const MemberRead &m) {
        if (!m.hasMin && !m.hasMax && !m.hasDefault) {
            return true;
        }
        Ex ex = DDS_TC_EXCEPTION_NONE;
        OVXXCdrTypeCodeAnnotations *target = DDS_TypeCode_member_annotations(tc, index, &ex);
        if (target == nullptr) {
            return false;
        }
        OVXXCdrTypeCodeAnnotations source = *target;
        source._owns_strings = DDS_BOOLEAN_FALSE;
        source.resource_class = source.resource_owner = nullptr;
        if (m.hasMin) {
            source.min_value = m.min;
        }
        if (m.hasMax) {
            source.max_value = m.max;
        }
        if (m.hasDefault) {
            source.default_value = m.def;
        }
        OVXXCdrTypeCodeAnnotations_finalize(target);
        return OVXXCdrTypeCodeAnnotations_copy(target, &source);
    }

    static DDS_ExtensibilityKind extensibility(std::uint16_t flags) {
        return (flags & IS_FINAL) != 0 ? DDS_FINAL_EXTENSIBILITY
               : (flags & IS_MUTABLE) != 0 ? DDS_MUTABLE_EXTENSIBILITY
                                           : DDS_EXTENSIBLE_EXTENSIBILITY;
    }

    DDS_TypeCode *object(In &in, const std::string &key) {
        const std::size_t end = in.beginD();
        if (in.u8() != EK_COMPLETE) {
            return nullptr;
        }
        const std::uint8_t kind = in.u8();
        const std::uint16_t flags = in.u16();
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *tc = nullptr;
        std::vector<std::unique_ptr<MemberRead>> members;
        if (kind == TK_STRUCTURE) {
            const std::size_t headerEnd = in.beginD();
            const DDS_TypeCode *base = nullptr;
            if (in.u8() != TK_NONE) {
                in.back();
                const Ref r = identifier(in);
                // A base on a cycle would have to be copied before it is whole.
                if (!r.ok() || r.linked()) {
                    return nullptr;
                }
                base = r.tc;
            }
            const std::string name = typeDetail(in);
            in.endD(headerEnd);
            if (!in.ok() || name.empty()) {
                return nullptr;
            }
            // Made before its members are read: a member on a cycle names it.
            tc = keep(base != nullptr
                          ? DDS_TypeCodeFactory_create_value_tc_ex(factory(), name.c_str(), extensibility(flags), 0,
                                                                   base, nullptr, &ex)
                          : DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name.c_str(), extensibility(flags),
                                                                    nullptr, &ex));
            if (tc == nullptr) {
                return nullptr;
            }
            inProgress_[key] = tc;
            const std::size_t seqEnd = in.beginD();
            const std::uint32_t n = in.count(8);
            for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
                auto m = std::make_unique<MemberRead>();
                const std::size_t mEnd = in.beginD();
                m->id = in.u32();
                m->flags = in.u16();
                m->type = identifier(in);
                if (!m->type.ok() || !memberDetail(in, *m)) {
                    return nullptr;
                }
                in.endD(mEnd);
                members.push_back(std::move(m));
            }
            in.endD(seqEnd);
            if (!in.ok()) {
                return nullptr;
            }
            for (std::size_t i = 0; i < members.size(); ++i) {
                const MemberRead &m = *members[i];
                const DDS_Octet mflags = (m.flags & IS_KEY) != 0        ? DDS_TYPECODE_MEMBER_KEY
                                         : (m.flags & IS_OPTIONAL) != 0 ? DDS_TYPECODE_MEMBER_OPTIONAL
                                                                        : DDS_TYPECODE_MEMBER_REQUIRED;
                const DDS_Long index = DDS_TypeCode_add_member_ex(tc, m.name.c_str(), m.id, m.type.stand(), mflags,
                                                                  DDS_PUBLIC_MEMBER, (m.flags & IS_EXTERNAL) != 0,
                                                                  DDS_TYPECODE_NOT_BITFIELD, &ex);
                if (index < 0 || ex != DDS_TC_EXCEPTION_NONE || !attachMember(tc, index, m.type) ||
                    !applyAnnotations(tc, static_cast<DDS_UnsignedLong>(index), m)) {
                    return nullptr;
                }
            }
        } else if (kind == TK_UNION) {
            const std::string name = namedHeader(in);
            const Ref disc = commonType(in);
            const std::size_t seqEnd = in.beginD();
            const std::uint32_t n = in.count(8);
            DDS_Long defaultIndex = -1;
            for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
                auto m = std::make_unique<MemberRead>();
                const std::size_t mEnd = in.beginD();
                m->id = in.u32();
                m->flags = in.u16();
                m->type = identifier(in);
                const std::uint32_t labels = in.count(4);
                for (std::uint32_t j = 0; j < labels && in.ok(); ++j) {
                    m->labels.push_back(static_cast<DDS_Long>(in.u32()));
                }
                if (!m->type.ok() || !memberDetail(in, *m)) {
                    return nullptr;
                }
                if ((m->flags & IS_DEFAULT) != 0) {
                    defaultIndex = static_cast<DDS_Long>(i);
                    if (m->labels.empty()) {
                        m->labels.push_back(DDS_TYPECODE_DEFAULT_CASE_LABEL);
                    }
                }
                in.endD(mEnd);
                members.push_back(std::move(m));
            }
            in.endD(seqEnd);
            // A union is made once its cases are read: one on a cycle has
            // no type code here.
            if (!in.ok() || !disc.ok() || disc.linked() || name.empty()) {
                return nullptr;
            }
            tc = keep(DDS_TypeCodeFactory_create_union_tc_ex(factory(), name.c_str(), extensibility(flags), disc.tc,
                                                             -1, nullptr, &ex));
            // Named before the cases are added: the default case's label is
            // checked knowing it is the default.
            if (tc != nullptr) {
                tc->default_index = defaultIndex;
            }
            for (std::size_t i = 0; tc != nullptr && i < members.size(); ++i) {
                const MemberRead &m = *members[i];
                DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
                const bool ok = DDS_LongSeq_from_array(&labels, m.labels.data(), static_cast<DDS_Long>(m.labels.size()));
                const DDS_Long index = ok ? DDS_TypeCode_add_member_to_union(tc, m.name.c_str(), m.id, &labels, m.type.stand(),
                                                                            (m.flags & IS_EXTERNAL) != 0, &ex)
                                          : -1;
                DDS_LongSeq_finalize(&labels);
                if (index < 0 || ex != DDS_TC_EXCEPTION_NONE || !attachMember(tc, index, m.type) ||
                    !applyAnnotations(tc, static_cast<DDS_UnsignedLong>(index), m)) {
                    return nullptr;
                }
            }
        } else if (kind == TK_ENUM) {
            const std::size_t headerEnd = in.beginD();
            in.u16();
            const std::string name = typeDetail(in);
            in.endD(headerEnd);
            const std::size_t seqEnd = in.beginD();
            const std::uint32_t n = in.count(8);
            std::vector<std::pair<std::string, DDS_Long>> literals;
            for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
                MemberRead m;
                const std::size_t mEnd = in.beginD();
                const std::size_t commonEnd = in.beginD();
                const auto value = static_cast<DDS_Long>(in.u32());
                in.u16();
                in.endD(commonEnd);
                if (!memberDetail(in, m)) {
                    return nullptr;
                }
                in.endD(mEnd);
                literals.emplace_back(m.name, value);
            }
            in.endD(seqEnd);
            if (!in.ok() || name.empty()) {
                return nullptr;
            }
            tc = keep(DDS_TypeCodeFactory_create_enum_tc_ex(factory(), name.c_str(), extensibility(flags), nullptr, &ex));
            for (const auto &l : literals) {
                if (tc == nullptr || DDS_TypeCode_add_member_to_enum(tc, l.first.c_str(), l.second, &ex) < 0) {
                    return nullptr;
                }
            }
        } else if (kind == TK_ALIAS) {
            const std::string name = namedHeader(in);
            if (!in.ok() || name.empty()) {
                return nullptr;
            }
            // Made first, as a struct is: what it names may name it.
            tc = keep(DDS_TypeCodeFactory_create_alias_tc(factory(), name.c_str(), &DDS_g_tc_long, DDS_BOOLEAN_FALSE, &ex));
            if (tc == nullptr) {
                return nullptr;
            }
            inProgress_[key] = tc;
            const Ref related = commonType(in);
            DDS_TypeCode **content = DDS_TypeCode_content_type_reference(tc, &ex);
            if (!related.ok() || content == nullptr) {
                return nullptr;
            }
            if (related.linked()) {
                if (!attach(content, related)) {
                    return nullptr;
                }
            } else if ((*content = DDS_TypeCodeFactory_clone_tc(factory(), related.tc, &ex)) == nullptr) {
                *content = &DDS_g_tc_long;
                return nullptr;
            }
        } else {
            return nullptr;
        }
        in.endD(end);
        return in.ok() && ex == DDS_TC_EXCEPTION_NONE ? tc : nullptr;
    }

    const std::vector<Blob> &objects_;
    std::map<std::string, const Blob *> library_;
    std::map<std::string, DDS_TypeCode *> built_;
    // The types being read, each once made (NULL before).
    std::map<std::string, DDS_TypeCode *> inProgress_;
    // Places inside a type being read that name it, and that type.
    std::vector<std::pair<DDS_TypeCode **, DDS_TypeCode *>> pending_;
    std::map<std::string, std::vector<const Blob *>> components_;
    int freshReads_ = 0;
    std::vector<DDS_TypeCode *> made_;
    int depth_ = 0;
};

}  // namespace

// ------------------------------------------------------------ entry points

OVXCdrEquivalenceHash OVXCdrTypeObject_hash(const OVXCdrTypeObjectBlob &blob) {
    unsigned char digest[16] = {};
    OVXCdrStream_computeMd5(blob.data(), blob.size(), digest);
    Hash h{};
    std::memcpy(h.data(), digest, h.size());
    return h;
}

bool OVXCdrTypeObject_buildObjects(const DDS_TypeCode *tc, OVXCdrEquivalenceKind kind,
                                   std::vector<OVXCdrTypeObjectBlob> &out,
                                   std::vector<OVXCdrTypeIdentifier> *identifiers) {
    if (tc == nullptr || !isNamed(kindOf(tc))) {
        return false;
    }
    try {
        Writer writer(kind == OVXCdrEquivalenceKind::MINIMAL);
        writer.analyze(tc);
        if (writer.object(tc) == nullptr) {
            return false;
        }
        if (identifiers != nullptr) {
            identifiers->clear();
        }
        out = writer.take(tc, identifiers);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool OVXCdrTypeObject_build(const DDS_TypeCode *tc, DDS_TypeObject &out) {
    return OVXCdrTypeObject_buildObjects(tc, OVXCdrEquivalenceKind::COMPLETE, out.objects);
}

DDS_TypeCode *OVXCdrTypeObject_toTypeCode(const DDS_TypeObject &object) {
    if (object.objects.empty()) {
        return nullptr;
    }
    try {
        Reader reader(object);
        return reader.release(reader.named(object.objects.front()));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

OVXCdrTypeObjectBlob OVXCdrTypeObject_serializeSeq(const DDS_TypeObject &object) {
    Out o;
    const std::size_t d = o.beginD();
    o.u32(static_cast<std::uint32_t>(object.objects.size()));
    for (const Blob &b : object.objects) {
        o.align(4);
        o.raw(b.data(), b.size());
    }
    o.endD(d);
    return std::move(o.bytes);
}

bool OVXCdrTypeObject_deserializeSeq(const unsigned char *data, std::size_t length, DDS_TypeObject &out) {
    if (data == nullptr) {
        return false;
    }
    try {
        In in(data, length);
        const std::size_t end = in.beginD();
        const std::uint32_t n = in.count(8);
        out.objects.clear();
        for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
            in.align(4);
            const std::size_t start = in.position();
            const std::size_t objectEnd = in.beginD();
            if (!in.ok()) {
                return false;
            }
            out.objects.emplace_back(data + start, data + objectEnd);
            in.endD(objectEnd);
        }
        in.endD(end);
        return in.ok() && !out.objects.empty() && in.position() == length;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool OVXCdrTypeObject_validate(const DDS_TypeObject &object) {
    try {
        Reader reader(object);
        for (const Blob &b : object.objects) {
            if (reader.named(b) == nullptr) {
                return false;
            }
        }
        DDS_TypeObject again;
        const Blob bytes = OVXCdrTypeObject_serializeSeq(object);
        return OVXCdrTypeObject_deserializeSeq(bytes.data(), bytes.size(), again) && again.objects == object.objects;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
