// Type objects read back into type codes. A peer's type object is a set of
// blobs naming each other by hash, cycles included; the reader links the
// types on a cycle where they enclose their use, as type codes hold them,
// and refuses what it cannot keep rather than guess.
#include "src/typeobject/TypeObjectCodec.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "core/cdr/CdrStream.h"
#include "core/cdr/Md5.h"
#include "core/cdr/typecode/TypeCode.h"
#include "src/typecode/TypeCodeImpl.h"

using namespace ddstypeobject;

namespace {

using Blob = OVXCdrTypeObjectBlob;
using Hash = OVXCdrEquivalenceHash;
using Ex = DDS_TypeCodeExceptionCode;

// Type objects are read as they are written: little endian only, aligned
// from the object's first octet. A failure sticks and reads after it yield
// 0, so the walk looks at the stream's verdict where it decides.
OVXCdrStream objectReader(const unsigned char *p, std::size_t n) {
    return OVXCdrStream(p, n, OVXCdrEncodingVersion::XCDR2, true);
}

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
        OVXCdrStream in = objectReader(blob.data(), blob.size());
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
        if (tc == nullptr ||
            !attach(element.linked() ? DDS_TypeCode_content_type_reference(tc, &ex) : nullptr, element)) {
            return Ref{};
        }
        return Ref{tc, nullptr, element.linked()};
    }

    // Skips a TypeIdentifier (or the TK_NONE of an absent base).
    static bool skipIdentifier(OVXCdrStream &in, int depth = 0) {
        const std::uint8_t code = in.nextU8();
        if (in.failed() || depth > 100) {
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
                small ? in.nextU8() : in.nextU32();
                return !in.failed();
            case TI_PLAIN_SEQUENCE_SMALL:
            case TI_PLAIN_SEQUENCE_LARGE:
                in.nextU8();
                in.nextU16();
                small ? in.nextU8() : in.nextU32();
                return skipIdentifier(in, depth + 1);
            case TI_PLAIN_ARRAY_SMALL:
            case TI_PLAIN_ARRAY_LARGE: {
                in.nextU8();
                in.nextU16();
                const std::uint32_t dims = in.nextCount(small ? 1 : 4);
                for (std::uint32_t i = 0; i < dims && !in.failed(); ++i) {
                    small ? in.nextU8() : in.nextU32();
                }
                return skipIdentifier(in, depth + 1);
            }
            case EK_MINIMAL:
            case EK_COMPLETE:
                in.skip(std::tuple_size<Hash>::value);
                return !in.failed();
            case OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT:
                in.nextU8();
                in.skip(std::tuple_size<Hash>::value);
                in.nextU32();
                in.nextU32();
                return !in.failed();
            default:
                return false;
        }
    }

    // The name a complete object gives its type; empty when it has none.
    static std::string objectName(const Blob &blob) {
        OVXCdrStream in = objectReader(blob.data(), blob.size());
        OVXCdrBlock object;
        in.enterDelimited(object);
        if (in.nextU8() != EK_COMPLETE) {
            return std::string();
        }
        const std::uint8_t kind = in.nextU8();
        in.nextU16();
        OVXCdrBlock header;
        in.enterDelimited(header);
        if (kind == TK_STRUCTURE && !skipIdentifier(in)) {
            return std::string();
        }
        if (kind == TK_ENUM) {
            in.nextU16();
        }
        std::string name = typeDetail(in);
        return !in.failed() ? name : std::string();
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

    Ref componentMember(OVXCdrStream &in) {
        const std::uint8_t kind = in.nextU8();
        Hash h{};
        in.readBytes(h.data(), h.size());
        const auto length = static_cast<std::int32_t>(in.nextU32());
        const auto index = static_cast<std::int32_t>(in.nextU32());
        // Bounded by the objects there are: a longer one cannot be here.
        if (in.failed() || kind != EK_COMPLETE || length <= 0 || index < 0 || index >= length ||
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

    Ref identifier(OVXCdrStream &in) {
        const std::uint8_t code = in.nextU8();
        if (in.failed()) {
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
                DDS_UnsignedLong bound = small ? in.nextU8() : in.nextU32();
                bound = bound == 0 ? kUnbounded : bound;
                if (in.failed()) {
                    return Ref{};
                }
                return Ref{keep(code == TI_STRING8_SMALL || code == TI_STRING8_LARGE
                                    ? DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex)
                                    : DDS_TypeCodeFactory_create_wstring_tc(factory(), bound, &ex))};
            }
            case TI_PLAIN_SEQUENCE_SMALL:
            case TI_PLAIN_SEQUENCE_LARGE: {
                in.nextU8();
                in.nextU16();
                DDS_UnsignedLong bound = code == TI_PLAIN_SEQUENCE_SMALL ? in.nextU8() : in.nextU32();
                bound = bound == 0 ? kUnbounded : bound;
                const Ref element = identifier(in);
                return element.ok()
                           ? collection(
                                 keep(DDS_TypeCodeFactory_create_sequence_tc(factory(), bound, element.stand(), &ex)),
                                 element)
                           : Ref{};
            }
            case TI_PLAIN_ARRAY_SMALL:
            case TI_PLAIN_ARRAY_LARGE: {
                in.nextU8();
                in.nextU16();
                const std::uint32_t dims = in.nextCount(code == TI_PLAIN_ARRAY_SMALL ? 1 : 4);
                DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
                if (in.failed() || dims == 0 ||
                    !DDS_UnsignedLongSeq_ensure_length(&seq, static_cast<DDS_Long>(dims),
                                                       static_cast<DDS_Long>(dims))) {
                    return Ref{};
                }
                for (std::uint32_t i = 0; i < dims; ++i) {
                    *DDS_UnsignedLongSeq_get_reference(&seq, static_cast<DDS_Long>(i)) =
                        code == TI_PLAIN_ARRAY_SMALL ? in.nextU8() : in.nextU32();
                }
                const Ref element = !in.failed() ? identifier(in) : Ref{};
                DDS_TypeCode *tc =
                    element.ok() ? keep(DDS_TypeCodeFactory_create_array_tc(factory(), &seq, element.stand(), &ex))
                                 : nullptr;
                DDS_UnsignedLongSeq_finalize(&seq);
                return element.ok() ? collection(tc, element) : Ref{};
            }
            case EK_COMPLETE: {
                Hash h{};
                in.readBytes(h.data(), h.size());
                auto found = library_.find(std::string(h.begin(), h.end()));
                return Ref{!in.failed() && found != library_.end() ? named(*found->second) : nullptr};
            }
            case OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT:
                return componentMember(in);
            default:
                return Ref{};
        }
    }

    static std::string typeDetail(OVXCdrStream &in) {
        if (in.nextU8() != 0 || in.nextU8() != 0) {
            // Type annotations are never written: a writer that has them
            // describes what this reader cannot keep.
            return std::string();
        }
        std::string name;
        readText(in, name);
        return name;
    }

    // A header that holds only the type's detail: its name.
    static std::string namedHeader(OVXCdrStream &in) {
        OVXCdrBlock end;
        in.enterDelimited(end);
        std::string name = typeDetail(in);
        in.leave(end);
        return name;
    }

    // A common block {flags, type, two unused octets}: the discriminator of
    // a union, the related type of an alias.
    Ref commonType(OVXCdrStream &in) {
        OVXCdrBlock end;
        in.enterDelimited(end);
        in.nextU16();
        const Ref type = identifier(in);
        in.nextU8();
        in.nextU8();
        in.leave(end);
        return type;
    }

    bool memberDetail(OVXCdrStream &in, MemberRead &m) {
        readText(in, m.name);
        if (in.nextU8() != 0) {
            OVXCdrBlock end;
            in.enterDelimited(end);
            if (in.nextU8() != 0) {
                return false;  // units are not kept
            }
            for (int k = 0; k < 2; ++k) {
                if (in.nextU8() != 0) {
                    DDS_AnnotationParameterValue &v = k == 0 ? m.min : m.max;
                    (k == 0 ? m.hasMin : m.hasMax) = true;
                    if (!readAnnotationValue(in, v, m.text[k], m.wide[k])) {
                        return false;
                    }
                }
            }
            in.nextU8();
            in.leave(end);
        }
        if (in.nextU8() != 0) {
            OVXCdrBlock seqEnd;
            in.enterDelimited(seqEnd);
            const std::uint32_t n = in.nextCount(4);
            for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
                OVXCdrBlock appliedEnd;
                in.enterDelimited(appliedEnd);
                if (in.nextU8() != TK_NONE || in.nextU8() != 1) {
                    return false;
                }
                OVXCdrBlock paramsEnd;
                in.enterDelimited(paramsEnd);
                const std::uint32_t params = in.nextCount(4);
                for (std::uint32_t j = 0; j < params && !in.failed(); ++j) {
                    OVXCdrBlock paramEnd;
                    in.enterDelimited(paramEnd);
                    unsigned char nameHash[4];
                    in.readBytes(nameHash, 4);
                    if (!readAnnotationValue(in, m.def, m.text[2], m.wide[2])) {
                        return false;
                    }
                    m.hasDefault = true;
                    in.leave(paramEnd);
                }
                in.leave(paramsEnd);
                in.leave(appliedEnd);
            }
            in.leave(seqEnd);
        }
        return !in.failed();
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
        return (flags & IS_FINAL) != 0     ? DDS_FINAL_EXTENSIBILITY
               : (flags & IS_MUTABLE) != 0 ? DDS_MUTABLE_EXTENSIBILITY
                                           : DDS_EXTENSIBLE_EXTENSIBILITY;
    }

    // The common part of a struct member and a union case.
    std::unique_ptr<MemberRead> memberCommon(OVXCdrStream &in) {
        auto m = std::make_unique<MemberRead>();
        m->id = in.nextU32();
        m->flags = in.nextU16();
        m->type = identifier(in);
        return m;
    }

    // A member just added at index gets its linked type and annotations.
    bool memberAdded(DDS_TypeCode *tc, DDS_Long index, const MemberRead &m, Ex ex) {
        return index >= 0 && ex == DDS_TC_EXCEPTION_NONE && attachMember(tc, index, m.type) &&
               applyAnnotations(tc, static_cast<DDS_UnsignedLong>(index), m);
    }

    DDS_TypeCode *structure(OVXCdrStream &in, const std::string &key, std::uint16_t flags, Ex &ex) {
        OVXCdrBlock headerEnd;
        in.enterDelimited(headerEnd);
        const DDS_TypeCode *base = nullptr;
        if (in.nextU8() != TK_NONE) {
            in.seek(in.position() - 1);
            const Ref r = identifier(in);
            // A base on a cycle would have to be copied before it is whole.
            if (!r.ok() || r.linked()) {
                return nullptr;
            }
            base = r.tc;
        }
        const std::string name = typeDetail(in);
        in.leave(headerEnd);
        if (in.failed() || name.empty()) {
            return nullptr;
        }
        // Made before its members are read: a member on a cycle names it.
        DDS_TypeCode *tc =
            keep(base != nullptr ? DDS_TypeCodeFactory_create_value_tc_ex(factory(), name.c_str(), extensibility(flags),
                                                                          0, base, nullptr, &ex)
                                 : DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name.c_str(),
                                                                           extensibility(flags), nullptr, &ex));
        if (tc == nullptr) {
            return nullptr;
        }
        inProgress_[key] = tc;
        std::vector<std::unique_ptr<MemberRead>> members;
        OVXCdrBlock seqEnd;
        in.enterDelimited(seqEnd);
        const std::uint32_t n = in.nextCount(8);
        for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
            OVXCdrBlock mEnd;
            in.enterDelimited(mEnd);
            auto m = memberCommon(in);
            if (!m->type.ok() || !memberDetail(in, *m)) {
                return nullptr;
            }
            in.leave(mEnd);
            members.push_back(std::move(m));
        }
        in.leave(seqEnd);
        if (in.failed()) {
            return nullptr;
        }
        for (const std::unique_ptr<MemberRead> &m : members) {
            const DDS_Octet mflags = (m->flags & IS_KEY) != 0        ? DDS_TYPECODE_MEMBER_KEY
                                     : (m->flags & IS_OPTIONAL) != 0 ? DDS_TYPECODE_MEMBER_OPTIONAL
                                                                     : DDS_TYPECODE_MEMBER_REQUIRED;
            const DDS_Long index =
                DDS_TypeCode_add_member_ex(tc, m->name.c_str(), m->id, m->type.stand(), mflags, DDS_PUBLIC_MEMBER,
                                           (m->flags & IS_EXTERNAL) != 0, DDS_TYPECODE_NOT_BITFIELD, &ex);
            if (!memberAdded(tc, index, *m, ex)) {
                return nullptr;
            }
        }
        return tc;
    }

    DDS_TypeCode *unionType(OVXCdrStream &in, std::uint16_t flags, Ex &ex) {
        const std::string name = namedHeader(in);
        const Ref disc = commonType(in);
        std::vector<std::unique_ptr<MemberRead>> members;
        OVXCdrBlock seqEnd;
        in.enterDelimited(seqEnd);
        const std::uint32_t n = in.nextCount(8);
        DDS_Long defaultIndex = -1;
        for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
            OVXCdrBlock mEnd;
            in.enterDelimited(mEnd);
            auto m = memberCommon(in);
            const std::uint32_t labels = in.nextCount(4);
            for (std::uint32_t j = 0; j < labels && !in.failed(); ++j) {
                m->labels.push_back(static_cast<DDS_Long>(in.nextU32()));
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
            in.leave(mEnd);
            members.push_back(std::move(m));
        }
        in.leave(seqEnd);
        // A union is made once its cases are read: one on a cycle has
        // no type code here.
        if (in.failed() || !disc.ok() || disc.linked() || name.empty()) {
            return nullptr;
        }
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_union_tc_ex(factory(), name.c_str(), extensibility(flags),
                                                                       disc.tc, -1, nullptr, &ex));
        if (tc == nullptr) {
            return nullptr;
        }
        // Named before the cases are added: the default case's label is
        // checked knowing it is the default.
        tc->default_index = defaultIndex;
        // A union that is not mutable has its cases numbered 0, 1, 2, ...
        // in its object (0 is the discriminator's id here): they take the
        // factory's 1, 2, 3, ... again. Such ids never reach the wire.
        bool renumber = extensibility(flags) != DDS_MUTABLE_EXTENSIBILITY;
        for (std::size_t i = 0; renumber && i < members.size(); ++i) {
            renumber = members[i]->id == i;
        }
        for (const std::unique_ptr<MemberRead> &m : members) {
            DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
            const bool ok = DDS_LongSeq_from_array(&labels, m->labels.data(), static_cast<DDS_Long>(m->labels.size()));
            const DDS_Long index = ok ? DDS_TypeCode_add_member_to_union(
                                            tc, m->name.c_str(), renumber ? DDS_TYPECODE_MEMBER_ID_INVALID : m->id,
                                            &labels, m->type.stand(), (m->flags & IS_EXTERNAL) != 0, &ex)
                                      : -1;
            DDS_LongSeq_finalize(&labels);
            if (!memberAdded(tc, index, *m, ex)) {
                return nullptr;
            }
        }
        return tc;
    }

    DDS_TypeCode *enumType(OVXCdrStream &in, std::uint16_t flags, Ex &ex) {
        OVXCdrBlock headerEnd;
        in.enterDelimited(headerEnd);
        in.nextU16();
        const std::string name = typeDetail(in);
        in.leave(headerEnd);
        OVXCdrBlock seqEnd;
        in.enterDelimited(seqEnd);
        const std::uint32_t n = in.nextCount(8);
        std::vector<std::pair<std::string, DDS_Long>> literals;
        for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
            MemberRead m;
            OVXCdrBlock mEnd;
            in.enterDelimited(mEnd);
            OVXCdrBlock commonEnd;
            in.enterDelimited(commonEnd);
            const auto value = static_cast<DDS_Long>(in.nextU32());
            in.nextU16();
            in.leave(commonEnd);
            if (!memberDetail(in, m)) {
                return nullptr;
            }
            in.leave(mEnd);
            literals.emplace_back(m.name, value);
        }
        in.leave(seqEnd);
        if (in.failed() || name.empty()) {
            return nullptr;
        }
        DDS_TypeCode *tc =
            keep(DDS_TypeCodeFactory_create_enum_tc_ex(factory(), name.c_str(), extensibility(flags), nullptr, &ex));
        for (const auto &l : literals) {
            if (tc == nullptr || DDS_TypeCode_add_member_to_enum(tc, l.first.c_str(), l.second, &ex) < 0) {
                return nullptr;
            }
        }
        return tc;
    }

    DDS_TypeCode *alias(OVXCdrStream &in, const std::string &key, Ex &ex) {
        const std::string name = namedHeader(in);
        if (in.failed() || name.empty()) {
            return nullptr;
        }
        // Made first, as a struct is: what it names may name it.
        DDS_TypeCode *tc =
            keep(DDS_TypeCodeFactory_create_alias_tc(factory(), name.c_str(), &DDS_g_tc_long, DDS_BOOLEAN_FALSE, &ex));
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
        return tc;
    }

    DDS_TypeCode *object(OVXCdrStream &in, const std::string &key) {
        OVXCdrBlock end;
        in.enterDelimited(end);
        if (in.nextU8() != EK_COMPLETE) {
            return nullptr;
        }
        const std::uint8_t kind = in.nextU8();
        const std::uint16_t flags = in.nextU16();
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *tc = nullptr;
        switch (kind) {
            case TK_STRUCTURE:
                tc = structure(in, key, flags, ex);
                break;
            case TK_UNION:
                tc = unionType(in, flags, ex);
                break;
            case TK_ENUM:
                tc = enumType(in, flags, ex);
                break;
            case TK_ALIAS:
                tc = alias(in, key, ex);
                break;
            default:
                return nullptr;
        }
        if (tc == nullptr) {
            return nullptr;
        }
        in.leave(end);
        return !in.failed() && ex == DDS_TC_EXCEPTION_NONE ? tc : nullptr;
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

bool OVXCdrTypeObject_deserializeSeq(const unsigned char *data, std::size_t length, DDS_TypeObject &out) {
    if (data == nullptr) {
        return false;
    }
    try {
        OVXCdrStream in = objectReader(data, length);
        OVXCdrBlock end;
        in.enterDelimited(end);
        const std::uint32_t n = in.nextCount(8);
        out.objects.clear();
        for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
            in.align(4);
            const std::size_t start = in.position();
            OVXCdrBlock object;
            in.enterDelimited(object);
            if (in.failed()) {
                return false;
            }
            out.objects.emplace_back(data + start, data + object.end);
            in.leave(object);
        }
        in.leave(end);
        return !in.failed() && !out.objects.empty() && in.position() == length;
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
