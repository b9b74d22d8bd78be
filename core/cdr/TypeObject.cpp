// The writer of type objects: the named types a type code reaches, each
// written once as its MINIMAL or COMPLETE TypeObject and named by the hash
// of those bytes; the types on a cycle as one strongly connected component.
#include "core/cdr/TypeObject.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "core/cdr/CdrStream.h"
#include "core/cdr/Md5.h"

namespace ddstypeobject {

namespace {

using Blob = OVXCdrTypeObjectBlob;
using Hash = OVXCdrEquivalenceHash;

// ------------------------------------------------------------ byte output

// A type object is a stream of its own: XCDR2 little endian, aligned from
// its first octet. A write fails only when memory runs out, which the
// walk's callers meet as such.
class Out {
public:
    Blob bytes;

    Out() = default;
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;

    void align(std::size_t n) { check(s_.align(n)); }
    void u8(std::uint8_t v) { check(s_.writeU8(v)); }
    void u16(std::uint16_t v) { check(s_.writeU16(v)); }
    void u32(std::uint32_t v) { check(s_.writeU32(v)); }
    void u64(std::uint64_t v) { check(s_.writeU64(v)); }
    void raw(const void *p, std::size_t n) { check(s_.writeBytes(p, n)); }
    void str(const char *s) { check(s_.writeString(s != nullptr ? s : "", s != nullptr ? std::strlen(s) : 0)); }
    std::size_t beginD() {
        const std::size_t at = s_.beginDelimited();
        check(!s_.failed());
        return at;
    }
    void endD(std::size_t at) { check(s_.endDelimited(at)); }

private:
    static void check(bool written) {
        if (!written) {
            throw std::bad_alloc();
        }
    }

    OVXCdrStream s_{&bytes, OVXCdrEncodingVersion::XCDR2, true};
};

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
                    if (!isDefault || label != OVX_CDR_TYPECODE_DEFAULT_CASE_LABEL) {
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

}  // namespace ddstypeobject

using namespace ddstypeobject;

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
