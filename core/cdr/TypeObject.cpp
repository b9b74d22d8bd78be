// The writer of type objects: the named types a type code reaches, each
// written once as its MINIMAL or COMPLETE TypeObject and named by the hash
// of those bytes; the types on a cycle as one strongly connected component.
#include "core/cdr/TypeObject.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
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
// its first octet, growing its blob.
OVXCdrStream objectStream(Blob &bytes) { return OVXCdrStream(&bytes, OVXCdrEncodingVersion::XCDR2, true); }

// A write fails only when memory runs out, which the walk's callers meet
// as such.
void checkWritten(const OVXCdrStream &o) {
    if (o.failed()) {
        throw std::bad_alloc();
    }
}

}  // namespace

// The count on the wire includes the closing NUL, so "ab" arrives as 3 followed by 'a', 'b', 0.
// The order of the tests matters: at[n - 1] may be looked at only once n is known to be nonzero
// and the view has been granted. On failure text keeps its former value.
bool readText(OVXCdrStream &in, std::string &text) {
    std::uint32_t n = 0;
    const unsigned char *at = nullptr;
    if (!in.readU32(n) || n == 0 || !in.readView(n, &at) || at[n - 1] != 0) {
        return in.fail(OVX_CDR_NO_TERMINATOR);
    }
    // The NUL is dropped here; n is at least 1, so n - 1 cannot wrap, and a count of 1 gives the
    // empty string.
    text.assign(reinterpret_cast<const char *>(at), n - 1);
    return true;
}

// Writes a one-octet type code and then the value in the layout that code calls for;
// readAnnotationValue is its mirror, so a change to one layout needs the same change in the other.
// A false return may leave the stream half written, and memberDetail passes it up until the object
// is given up.
bool writeAnnotationValue(OVXCdrStream &out, const DDS_AnnotationParameterValue &v) {
    const auto kind = static_cast<DDS_TCKind>(v.kind);
    if (kind == DDS_TK_STRING) {
        return out.writeU8(TK_STRING8) && out.writeCString(v.value.string_value);
    }
    if (kind == DDS_TK_WSTRING) {
        // A null wide string counts as empty and is written with length 0.
        std::size_t n = 0;
        while (v.value.wstring_value != nullptr && v.value.wstring_value[n] != 0) {
            ++n;
        }
        out.writeU8(TK_STRING16);
        // The length is in octets, not characters, and no terminator is written: three characters
        // give 6 and then three 16-bit units. The reader puts the terminator back.
        out.writeU32(static_cast<std::uint32_t>(2 * n));
        for (std::size_t i = 0; i < n; ++i) {
            out.writeU16(v.value.wstring_value[i]);
        }
        return !out.failed();
    }
    for (const PrimitiveCode &p : kPrimitives) {
        if (p.kind == kind) {
            // A valueSize of 0 marks a kind that has a type code but no value form here; it is
            // turned down before the code octet goes out.
            return p.valueSize != 0 && out.writeU8(p.code) && out.writeValue(&v.value, p.valueSize);
        }
    }
    return false;
}

// For strings v does not own its text: it points into text or wide, which the caller must keep
// alive and unchanged for as long as v is used. Reading a second string value with the same
// buffers would pull the first one's text away.
bool readAnnotationValue(OVXCdrStream &in, DDS_AnnotationParameterValue &v, std::string &text,
                         std::vector<DDS_Wchar> &wide) {
    // Kind 0 is what the writer takes for "no value", so v reads as absent when the type code is
    // not recognised.
    std::memset(&v, 0, sizeof v);
    const std::uint8_t code = in.nextU8();
    if (code == TK_STRING8) {
        if (!readText(in, text)) {
            return false;
        }
        v.kind = DDS_TK_STRING;
        v.value.string_value = const_cast<char *>(text.c_str());
        return true;
    }
    if (code == TK_STRING16) {
        const std::uint32_t bytes = in.nextU32();
        // The length is checked against what the stream still holds before wide is sized by it, so
        // a huge count in a short input costs no allocation. An odd count cannot be made of 16-bit
        // units.
        if (in.failed() || bytes % 2 != 0 || bytes > in.remaining()) {
            return false;
        }
        // One slot more than the characters, all zeroed, supplies the terminator the wire leaves
        // out: 6 octets give 4 slots, of which the loop fills the first 3.
        wide.assign(bytes / 2 + 1, 0);
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            wide[i] = in.nextU16();
        }
        v.kind = DDS_TK_WSTRING;
        v.value.wstring_value = wide.data();
        return !in.failed();
    }
    for (const PrimitiveCode &p : kPrimitives) {
        if (p.code == code) {
            v.kind = static_cast<DDS_UnsignedLong>(p.kind);
            return p.valueSize != 0 && in.readValue(&v.value, p.valueSize);
        }
    }
    return false;
}

namespace {

// ------------------------------------------------------- fixed hashes

// A few slots, filled once each as the library makes its own types: no
// allocation that could fail where an application first uses one of them.
struct FixedTypes {
    static constexpr std::size_t kCapacity = 16;
    std::mutex mutex;
    std::size_t count = 0;
    // Parallel arrays: types[i] belongs to hashes[i], and slots below count are the filled ones.
    // Both hold borrowed pointers.
    const DDS_TypeCode *types[kCapacity] = {};
    const OVXCdrFixedTypeHashes *hashes[kCapacity] = {};
};

FixedTypes &fixedTypes() {
    // Made on the first call, so a type registered during static initialisation of another unit
    // finds it ready; the language makes that first construction safe between threads.
    static FixedTypes fixed;
    return fixed;
}

// A NameHash: the first four octets of the MD5 of the name, unless the
// type that holds the name knows it.
std::array<unsigned char, 4> nameHash(const char *name, const OVXCdrFixedTypeHashes *fixed = nullptr) {
    // A name found in the type's table spares the MD5. With no table, or a name the table lacks,
    // the loop falls through to the computation, so a partial table still works.
    for (std::size_t i = 0; fixed != nullptr && name != nullptr && i < fixed->nameCount; ++i) {
        if (std::strcmp(fixed->names[i].name, name) == 0) {
            return fixed->names[i].hash;
        }
    }
    unsigned char digest[16] = {};
    // A null name hashes as the empty string.
    OVXCdrStream_computeMd5(name != nullptr ? name : "", name != nullptr ? std::strlen(name) : 0, digest);
    return {digest[0], digest[1], digest[2], digest[3]};
}

// ------------------------------------------------------------- the writer

class Writer {
public:
    // The kind holds for the writer's whole life: identifiers and objects kept in its maps belong
    // to that kind, so the two kinds need two writers.
    explicit Writer(bool minimal) : minimal_(minimal) {}

    // Finds the strongly connected components of the named types reachable
    // from root, before any object is written: a type on a cycle cannot be
    // hashed alone, its component is hashed as a whole.
    void analyze(const DDS_TypeCode *root) { strongConnect(root); }

    // The identifier of a named type, its object (and those of the types it
    // needs) written first; NULL when the type has no object.
    const OVXCdrTypeIdentifier *object(const DDS_TypeCode *tc) {
        // This lookup must come first. While component() writes its members their identifiers are
        // already in ids_, and finding them here is what keeps the walk from going round the cycle
        // again.
        auto known = ids_.find(tc);
        if (known != ids_.end()) {
            return &known->second;
        }
        auto member = componentOf_.find(tc);
        if (member != componentOf_.end()) {
            // The reference into components_ stays valid across the nested writing because the
            // vector grows only in analyze(). A component that failed once is not tried again.
            Component &c = components_[member->second];
            return !c.failed && component(c) ? &ids_.at(tc) : nullptr;
        }
        // The types now being written, from the outermost in. Meeting one of them again would
        // recurse without end, so the walk gives up and the failure travels up to the root.
        for (const DDS_TypeCode *p : path_) {
            if (p == tc) {
                return nullptr;  // a cycle the analysis did not see
            }
        }
        path_.push_back(tc);
        // Recorded before the body is written, so a type stands ahead of the types its body leads
        // to; take() builds its order from this.
        met_.push_back(tc);
        Blob bytes;
        OVXCdrStream o = objectStream(bytes);
        const bool ok = body(o, tc);
        // The path is popped before either way out, failure or success, so that it matches the
        // calls still open.
        path_.pop_back();
        checkWritten(o);
        if (!ok) {
            return nullptr;
        }
        OVXCdrTypeIdentifier id;
        id.discriminator = equivalenceKind();
        const OVXCdrFixedTypeHashes *fixed = OVXCdrTypeObject_fixedHashes(tc);
        // A registered hash stands in for the MD5 of the bytes, but the bytes are written all the
        // same: take() hands them out, and writing the body is what brings in the types this one
        // needs.
        id.hash = fixed == nullptr ? OVXCdrTypeObject_hash(bytes) : minimal_ ? fixed->minimal : fixed->complete;
        blobs_[tc] = std::move(bytes);
        // The caller may hold this pointer while more types are added, since inserting into a
        // std::map does not move its entries.
        return &(ids_[tc] = id);
    }

    // The objects in the order their types were first met, depth first
    // (the type's own first); types whose identifiers are alike appear once.
    std::vector<Blob> take(const DDS_TypeCode *root, std::vector<OVXCdrTypeIdentifier> *identifiers) {
        std::vector<Blob> out;
        std::set<std::string> seen;
        const auto add = [&](const DDS_TypeCode *tc) {
            const OVXCdrTypeIdentifier &id = ids_.at(tc);
            // Two type codes with equal identifiers share one object, and the later one is skipped
            // before its blob is touched.
            if (seen.insert(keyOf(id)).second) {
                out.push_back(std::move(blobs_.at(tc)));
                if (identifiers != nullptr) {
                    identifiers->push_back(id);
                }
            }
        };
        // A root on a cycle enters met_ in index order, perhaps behind other members, so it is
        // added on its own first. When the loop comes to it again, the set of seen keys drops it.
        add(root);
        for (const DDS_TypeCode *tc : met_) {
            add(tc);
        }
        return out;
    }

private:
    struct Component {
        std::vector<const DDS_TypeCode *> members;  // in index order
        // Set when a member could not be written; object() then answers NULL for the whole
        // component.
        bool failed = false;
    };
    // Tarjan's bookkeeping for one type: index is its place in the order of first visits, low the
    // smallest index found so far that it leads back to, and onStack tells that its component is
    // not settled yet.
    struct Visit {
        int index;
        int low;
        bool onStack;
    };

    std::uint8_t equivalenceKind() const { return minimal_ ? EK_MINIMAL : EK_COMPLETE; }

    static std::string keyOf(const OVXCdrTypeIdentifier &id) {
        // Members of one component share a hash, so the index has to be part of the key; without
        // it all but one of them would be taken for duplicates and dropped.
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
        // Has to list the types for which identifier() would call object() while writing tc; one
        // left out could hide a cycle from the analysis. A type may be listed twice, which
        // strongConnect copes with, and an enum yields none.
        std::vector<const DDS_TypeCode *> out;
        const auto add = [&out](const DDS_TypeCode *t) {
            // The step limit ends the walk if collections contain each other in a ring with no
            // named type between them; nothing is added then.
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
            // A value type without a base may report null or a type code of kind DDS_TK_NULL;
            // body() makes the same test.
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
        // For A and B that name each other: A gets index 0 and B index 1; B finds A on the stack
        // and lowers its low to 0, so B is not the head and stays on the stack. Back in A, low
        // equals index, and popping down to A yields B and A as one component.
        visits_[v] = Visit{counter_, counter_, true};
        ++counter_;
        stack_.push_back(v);
        bool selfLoop = false;
        for (const DDS_TypeCode *w : references(v)) {
            // Noted apart from low, which a self-reference leaves equal to index: a struct holding
            // a sequence of itself would otherwise look like an ordinary lone type.
            selfLoop = selfLoop || w == v;
            const auto it = visits_.find(w);
            if (it == visits_.end()) {
                strongConnect(w);
                visits_[v].low = std::min(visits_[v].low, visits_[w].low);
            } else if (it->second.onStack) {
                // A type already visited but off the stack belongs to a finished component and
                // cannot lead back here, so it leaves low alone.
                visits_[v].low = std::min(visits_[v].low, it->second.index);
            }
        }
        // Not the head of its component: v stays on the stack for the head, further up the
        // recursion, to collect.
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
        // A lone type that does not name itself gets no entry in componentOf_, which sends it down
        // the plain path in object().
        if (members.size() == 1 && !selfLoop) {
            return;
        }
        std::sort(members.begin(), members.end(), [this](const DDS_TypeCode *a, const DDS_TypeCode *b) {
            const int order = std::strcmp(nameOf(a), nameOf(b));
            return order != 0 ? order < 0 : visits_.at(a).index < visits_.at(b).index;
        });
        for (const DDS_TypeCode *m : members) {
            // The size before the push is the position the new component is about to take.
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
            // The identifiers go in before any body is written, because each body asks object()
            // for its fellow members and must find them there. Length and index are final from the
            // start; only the hash is still to come.
            OVXCdrTypeIdentifier &id = ids_[m];
            id.discriminator = OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT;
            id.componentKind = equivalenceKind();
            id.componentLength = length;
            id.componentIndex = i;
            met_.push_back(m);
        }
        DDS_TypeObject zeroed;
        // The first pass serves the hash, the second writes the objects that are kept. Types
        // outside the component are written during the first pass and found in ids_ during the
        // second. They do not name a member in turn, or they would be members themselves, so the
        // provisional hash does not get into their objects.
        for (int pass = 0; pass < 2; ++pass) {
            for (const DDS_TypeCode *m : c.members) {
                Blob bytes;
                OVXCdrStream o = objectStream(bytes);
                const bool ok = body(o, m);
                checkWritten(o);
                if (!ok) {
                    c.failed = true;
                    // The provisional identifiers must go, or the first lookup in object() would
                    // hand them out as finished ones although no object stands behind them.
                    for (const DDS_TypeCode *n : c.members) {
                        ids_.erase(n);
                    }
                    return false;
                }
                if (pass == 0) {
                    zeroed.objects.push_back(std::move(bytes));
                } else {
                    blobs_[m] = std::move(bytes);
                }
            }
            if (pass == 0) {
                const Hash h = OVXCdrTypeObject_hash(OVXCdrTypeObject_serializeSeq(zeroed));
                for (const DDS_TypeCode *m : c.members) {
                    // One hash for all members; componentIndex is what tells them apart.
                    ids_[m].hash = h;
                }
            }
        }
        return true;
    }

    // A member's detail: its name hash in a minimal object, its name and
    // annotations in a complete one.
    bool detail(OVXCdrStream &o, const DDS_TypeCode *owner, const char *name,
                const OVXXCdrTypeCodeAnnotations *a) const {
        if (minimal_) {
            const auto h = nameHash(name, OVXCdrTypeObject_fixedHashes(owner));
            o.writeBytes(h.data(), h.size());
            return true;
        }
        return memberDetail(o, name, a);
    }

    // A header's type detail: empty in a minimal object.
    void headerDetail(OVXCdrStream &o, const DDS_TypeCode *tc) const {
        if (!minimal_) {
            typeDetail(o, tc);
        }
    }

    // A common block of a member without a name (a union's discriminator,
    // an alias's related type); a complete one ends with two absent
    // annotation blocks.
    bool unnamedMember(OVXCdrStream &o, std::uint16_t flags, const DDS_TypeCode *type) {
        // The value from beginDelimited goes back to endDelimited, innermost block first. On
        // failure the block is left open, here as elsewhere in the writer, because the caller
        // drops the whole blob.
        const std::size_t d = o.beginDelimited();
        o.writeU16(flags);
        if (!identifier(o, type)) {
            return false;
        }
        if (!minimal_) {
            o.writeU8(0);
            o.writeU8(0);
        }
        o.endDelimited(d);
        return true;
    }

    static std::uint16_t extensibilityFlags(const DDS_TypeCode *tc) {
        // Preset, so that a type for which the getter sets nothing is written as appendable.
        DDS_ExtensibilityKind ext = DDS_EXTENSIBLE_EXTENSIBILITY;
        OVXCdrTypeCode_get_extensibility_kind(tc, &ext);
        return ext == DDS_FINAL_EXTENSIBILITY     ? IS_FINAL
               : ext == DDS_MUTABLE_EXTENSIBILITY ? IS_MUTABLE
                                                  : IS_APPENDABLE;
    }

    static void typeDetail(OVXCdrStream &o, const DDS_TypeCode *tc) {
        o.writeU8(0);  // no builtin type annotations
        o.writeU8(0);  // no custom annotations
        o.writeCString(OVXCdrTypeCode_get_name(tc));
    }

    // CompleteMemberDetail: the name, min and max as builtin annotations, a
    // default as a custom one.
    static bool memberDetail(OVXCdrStream &o, const char *name, const OVXXCdrTypeCodeAnnotations *a) {
        o.writeCString(name);
        // Kind 0 means the bound is absent. One bound is enough for the block, and each bound then
        // has a presence octet of its own: with only a minimum the block holds 0, then 1 and the
        // value, then 0 for the maximum and 0 at the end.
        const bool range = a != nullptr && (a->min_value.kind != 0 || a->max_value.kind != 0);
        o.writeU8(range ? 1 : 0);
        if (range) {
            const std::size_t d = o.beginDelimited();
            o.writeU8(0);  // unit
            for (const DDS_AnnotationParameterValue *v : {&a->min_value, &a->max_value}) {
                o.writeU8(v->kind != 0 ? 1 : 0);
                if (v->kind != 0 && !writeAnnotationValue(o, *v)) {
                    return false;
                }
            }
            o.writeU8(0);  // hash_id
            o.endDelimited(d);
        }
        const bool withDefault = a != nullptr && a->default_value.kind != 0;
        o.writeU8(withDefault ? 1 : 0);
        if (withDefault) {
            // Four nested blocks: the annotation sequence, the one annotation, its parameter
            // sequence and the one parameter. They have to be closed in the reverse order, since
            // each encloses the ones opened after it.
            const std::size_t seq = o.beginDelimited();
            o.writeU32(1);
            const std::size_t applied = o.beginDelimited();
            o.writeU8(TK_NONE);  // the builtin default annotation has no type of its own here
            o.writeU8(1);        // one parameter
            const std::size_t params = o.beginDelimited();
            o.writeU32(1);
            const std::size_t param = o.beginDelimited();
            // The parameter is named by hash even though the object is a complete one. No type is
            // passed, so the hash is computed from the name.
            const auto valueHash = nameHash("value");
            o.writeBytes(valueHash.data(), 4);
            if (!writeAnnotationValue(o, a->default_value)) {
                return false;
            }
            o.endDelimited(param);
            o.endDelimited(params);
            o.endDelimited(applied);
            o.endDelimited(seq);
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

    // Writes the identifier straight into o: a code for a primitive, an inline description for
    // strings and collections, a hash for a named type. Collections recurse into their element, so
    // nested ones come out as nested descriptions. A false return leaves o incomplete and the
    // object under way unusable.
    bool identifier(OVXCdrStream &o, const DDS_TypeCode *tc) {
        const DDS_TCKind kind = kindOf(tc);
        // An enum is kept out of this shortcut even if the table has a code for it, because it is
        // a named type with an object of its own.
        if (kind != DDS_TK_ENUM && primitiveCode(kind) != 0) {
            o.writeU8(primitiveCode(kind));
            return true;
        }
        DDS_UnsignedLong bound = 0;
        switch (kind) {
            case DDS_TK_STRING:
            case DDS_TK_WSTRING: {
                if (!OVXCdrTypeCode_get_length(tc, &bound)) {
                    return false;
                }
                // Unbounded is written as bound 0 and therefore takes the small form. A bound of
                // 255 still fits the one octet there; 256 takes the large form with four.
                bound = bound >= kUnbounded ? 0 : bound;
                const bool wide = kind == DDS_TK_WSTRING;
                if (bound < 256) {
                    o.writeU8(wide ? TI_STRING16_SMALL : TI_STRING8_SMALL);
                    o.writeU8(static_cast<std::uint8_t>(bound));
                } else {
                    o.writeU8(wide ? TI_STRING16_LARGE : TI_STRING8_LARGE);
                    o.writeU32(bound);
                }
                return true;
            }
            case DDS_TK_SEQUENCE: {
                if (!OVXCdrTypeCode_get_length(tc, &bound)) {
                    return false;
                }
                bound = bound >= kUnbounded ? 0 : bound;
                const DDS_TypeCode *element = OVXCdrTypeCode_get_content_type(tc);
                o.writeU8(bound < 256 ? TI_PLAIN_SEQUENCE_SMALL : TI_PLAIN_SEQUENCE_LARGE);
                o.writeU8(hashedElement(element) ? equivalenceKind() : EK_BOTH);
                o.writeU16(TRY_CONSTRUCT1);
                if (bound < 256) {
                    o.writeU8(static_cast<std::uint8_t>(bound));
                } else {
                    o.writeU32(bound);
                }
                return identifier(o, element);
            }
            case DDS_TK_ARRAY: {
                DDS_UnsignedLong dims = 0;
                if (!OVXCdrTypeCode_get_array_dimension_count(tc, &dims) || dims == 0) {
                    return false;
                }
                std::vector<DDS_UnsignedLong> sizes(dims);
                // One large dimension widens all of them, as the form is chosen once for the
                // array: 10 by 20 is written in one octet each, while 10 by 300 takes the large
                // form with both in four octets.
                bool small = true;
                for (DDS_UnsignedLong i = 0; i < dims; ++i) {
                    if (!OVXCdrTypeCode_get_array_dimension(tc, i, &sizes[i])) {
                        return false;
                    }
                    small = small && sizes[i] < 256;
                }
                const DDS_TypeCode *element = OVXCdrTypeCode_get_content_type(tc);
                o.writeU8(small ? TI_PLAIN_ARRAY_SMALL : TI_PLAIN_ARRAY_LARGE);
                o.writeU8(hashedElement(element) ? equivalenceKind() : EK_BOTH);
                o.writeU16(TRY_CONSTRUCT1);
                o.writeU32(dims);
                for (DDS_UnsignedLong d : sizes) {
                    if (small) {
                        o.writeU8(static_cast<std::uint8_t>(d));
                    } else {
                        o.writeU32(d);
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
        // May write the other type's object, and those it needs in turn, before it returns. They
        // go into blobs of their own, so o receives nothing but the identifier.
        const OVXCdrTypeIdentifier *id = object(tc);
        if (id == nullptr) {
            return false;
        }
        o.writeU8(id->discriminator);
        if (id->discriminator == OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT) {
            o.writeU8(id->componentKind);
            o.writeBytes(id->hash.data(), id->hash.size());
            o.writeU32(static_cast<std::uint32_t>(id->componentLength));
            o.writeU32(static_cast<std::uint32_t>(id->componentIndex));
        } else {
            o.writeBytes(id->hash.data(), id->hash.size());
        }
        return true;
    }

    bool structMembers(OVXCdrStream &o, const DDS_TypeCode *tc) {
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
            // The declared index travels with the id, since the type code's getters are still
            // asked by index after the sort. Members declared with ids 7 and 3 become (3, 1), (7,
            // 0) in a minimal object.
            order.emplace_back(id, i);
        }
        if (minimal_) {
            std::stable_sort(order.begin(), order.end());
        }
        const std::size_t seq = o.beginDelimited();
        o.writeU32(count);
        for (const auto &[id, i] : order) {
            DDS_Octet flags = 0;
            DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
            DDS_Boolean bitfield = DDS_BOOLEAN_FALSE;
            // A bitfield member makes the whole type fail, not just the member: it has no form
            // here, and leaving it out would describe a different type.
            if (!OVXCdrTypeCode_get_member_flags(tc, i, &flags) || !OVXCdrTypeCode_is_member_pointer(tc, i, &pointer) ||
                !OVXCdrTypeCode_is_member_bitfield(tc, i, &bitfield) || bitfield) {
                return false;
            }
            const std::size_t m = o.beginDelimited();
            o.writeU32(id);
            std::uint16_t mflags = TRY_CONSTRUCT1 | (pointer ? IS_EXTERNAL : 0);
            // The flags are compared as one value, not tested bit by bit: a member is written as
            // key, as optional or as neither. A key is also marked must-understand.
            if (flags == DDS_TYPECODE_MEMBER_KEY) {
                mflags |= IS_KEY | IS_MUST_UNDERSTAND;
            } else if (flags == DDS_TYPECODE_MEMBER_OPTIONAL) {
                mflags |= IS_OPTIONAL;
            }
            o.writeU16(mflags);
            if (!identifier(o, OVXCdrTypeCode_get_member_typeFunc(tc, i)) ||
                !detail(o, tc, OVXCdrTypeCode_get_member_nameFunc(tc, i),
                        OVXCdrTypeCode_get_memberAnnotations(tc, i))) {
                return false;
            }
            o.endDelimited(m);
        }
        o.endDelimited(seq);
        return true;
    }

    // Writes the object of one type inside a single outer block, whose leading length is what
    // OVXCdrTypeObject_unpaddedLength reads back. identifier() calls object() and that calls this
    // again, so writing one body may write many. On false the bytes so far are worthless and both
    // callers drop them.
    bool body(OVXCdrStream &o, const DDS_TypeCode *tc) {
        const std::size_t top = o.beginDelimited();  // TypeObject is appendable
        o.writeU8(equivalenceKind());
        const DDS_TCKind kind = kindOf(tc);
        switch (kind) {
            case DDS_TK_STRUCT:
            case DDS_TK_VALUE: {
                o.writeU8(TK_STRUCTURE);
                o.writeU16(extensibilityFlags(tc));
                const std::size_t header = o.beginDelimited();
                // A value type shares the structure form and differs only in that it may name a
                // base; a plain struct falls to the TK_NONE that fills the base's place.
                const DDS_TypeCode *base = kind == DDS_TK_VALUE ? OVXCdrTypeCode_get_concrete_base_type(tc) : nullptr;
                if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
                    if (!identifier(o, base)) {
                        return false;
                    }
                } else {
                    o.writeU8(TK_NONE);
                }
                headerDetail(o, tc);
                o.endDelimited(header);
                if (!structMembers(o, tc)) {
                    return false;
                }
                break;
            }
            case DDS_TK_UNION: {
                o.writeU8(TK_UNION);
                o.writeU16(extensibilityFlags(tc));
                const std::size_t header = o.beginDelimited();
                headerDetail(o, tc);
                o.endDelimited(header);
                // Other implementations mark the discriminator must-understand.
                if (!unnamedMember(o, TRY_CONSTRUCT1 | IS_MUST_UNDERSTAND, OVXCdrTypeCode_get_discriminator_type(tc))) {
                    return false;
                }
                DDS_UnsignedLong count = 0;
                // Compared with the case number further down; a negative value matches no case, so
                // no default flag is written.
                DDS_Long defaultIndex = -1;
                if (!OVXCdrTypeCode_get_member_countFunc(tc, &count) ||
                    !OVXCdrTypeCode_get_default_index(tc, &defaultIndex)) {
                    return false;
                }
                // Cases numbered 1, 2, 3, ... as the factory numbers them are
                // written 0, 1, 2, ... as other implementations number them,
                // where the ids do not reach the wire (not mutable): one type
                // then has one identifier on both sides.
                bool fromOne = extensibilityFlags(tc) != IS_MUTABLE;
                for (DDS_UnsignedLong i = 0; fromOne && i < count; ++i) {
                    DDS_UnsignedLong id = 0;
                    // All or nothing: ids 1, 2, 3 are written 0, 1, 2, but 1, 5 stay 1, 5. A
                    // getter that fails here merely ends the renumbering; the loop below asks
                    // again and fails the type.
                    fromOne = OVXCdrTypeCode_get_representation_id(tc, i, &id) && id == i + 1;
                }
                const std::size_t seq = o.beginDelimited();
                o.writeU32(count);
                for (DDS_UnsignedLong i = 0; i < count; ++i) {
                    DDS_UnsignedLong id = 0;
                    DDS_UnsignedLong labels = 0;
                    DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
                    if (!OVXCdrTypeCode_get_representation_id(tc, i, &id) ||
                        !OVXCdrTypeCode_get_member_label_count(tc, i, &labels) ||
                        !OVXCdrTypeCode_is_member_pointer(tc, i, &pointer)) {
                        return false;
                    }
                    const std::size_t m = o.beginDelimited();
                    o.writeU32(fromOne ? id - 1 : id);
                    const bool isDefault = static_cast<DDS_Long>(i) == defaultIndex;
                    o.writeU16(static_cast<std::uint16_t>(TRY_CONSTRUCT1 | (pointer ? IS_EXTERNAL : 0) |
                                                          (isDefault ? IS_DEFAULT : 0)));
                    if (!identifier(o, OVXCdrTypeCode_get_member_typeFunc(tc, i))) {
                        return false;
                    }
                    // The default case's marker label is this library's way of
                    // holding a case with no label of its own: on the wire the
                    // default flag says it.
                    std::vector<DDS_Long> values;
                    // The labels are gathered before their count is written, because the count
                    // must leave out the marker. A default case holding the marker and label 4 is
                    // written with one label, 4, and the default flag. On a case that is not the
                    // default, the marker's value is an ordinary label and stays.
                    for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                        DDS_Long label = 0;
                        if (!OVXCdrTypeCode_get_member_label(tc, i, j, &label)) {
                            return false;
                        }
                        if (!isDefault || label != OVX_CDR_TYPECODE_DEFAULT_CASE_LABEL) {
                            values.push_back(label);
                        }
                    }
                    o.writeU32(static_cast<std::uint32_t>(values.size()));
                    for (const DDS_Long label : values) {
                        o.writeU32(static_cast<std::uint32_t>(label));
                    }
                    if (!detail(o, tc, OVXCdrTypeCode_get_member_nameFunc(tc, i),
                                OVXCdrTypeCode_get_memberAnnotations(tc, i))) {
                        return false;
                    }
                    o.endDelimited(m);
                }
                o.endDelimited(seq);
                break;
            }
            case DDS_TK_ENUM: {
                o.writeU8(TK_ENUM);
                o.writeU16(extensibilityFlags(tc));
                const std::size_t header = o.beginDelimited();
                o.writeU16(32);
                headerDetail(o, tc);
                o.endDelimited(header);
                DDS_UnsignedLong count = 0;
                if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
                    return false;
                }
                const std::size_t seq = o.beginDelimited();
                o.writeU32(count);
                // Literals keep their declared order in both kinds; unlike struct members they are
                // not sorted for a minimal object.
                for (DDS_UnsignedLong i = 0; i < count; ++i) {
                    DDS_Long ordinal = 0;
                    if (!OVXCdrTypeCode_get_member_ordinal(tc, i, &ordinal)) {
                        return false;
                    }
                    const std::size_t m = o.beginDelimited();
                    // Other implementations frame the literal's value and flags
                    // as an appendable block: hashes match only with it.
                    const std::size_t common = o.beginDelimited();
                    o.writeU32(static_cast<std::uint32_t>(ordinal));
                    o.writeU16(0);
                    o.endDelimited(common);
                    // No annotations are passed for a literal, so in a complete object its name is
                    // followed by two octets for absent blocks.
                    if (!detail(o, tc, OVXCdrTypeCode_get_member_nameFunc(tc, i), nullptr)) {
                        return false;
                    }
                    o.endDelimited(m);
                }
                o.endDelimited(seq);
                break;
            }
            case DDS_TK_ALIAS: {
                DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
                // An alias of a pointer gets no object, and a type that reaches one fails along
                // with it.
                if (!OVXCdrTypeCode_is_alias_pointer(tc, &pointer) || pointer) {
                    return false;
                }
                o.writeU8(TK_ALIAS);
                o.writeU16(0);
                const std::size_t header = o.beginDelimited();
                headerDetail(o, tc);
                o.endDelimited(header);
                if (!unnamedMember(o, 0, OVXCdrTypeCode_get_content_type(tc))) {
                    return false;
                }
                break;
            }
            default:
                return false;
        }
        o.endDelimited(top);
        return true;
    }

    bool minimal_;
    // Finished identifiers, and for the time component() runs also the provisional ones of its
    // members. Pointers to entries are handed out, so the container must keep them in place on
    // insertion.
    std::map<const DDS_TypeCode *, OVXCdrTypeIdentifier> ids_;
    // The bytes behind ids_, held until take() moves them out.
    std::map<const DDS_TypeCode *, Blob> blobs_;
    std::vector<const DDS_TypeCode *> path_;
    std::vector<const DDS_TypeCode *> met_;
    // Filled by analyze() and not extended afterwards, which object() counts on when it holds a
    // reference to an entry.
    std::vector<Component> components_;
    std::map<const DDS_TypeCode *, std::size_t> componentOf_;
    std::map<const DDS_TypeCode *, Visit> visits_;
    // Visited types not yet assigned to a component. The head of each component takes its own off,
    // so it is empty again once the walk from the root ends.
    std::vector<const DDS_TypeCode *> stack_;
    int counter_ = 0;
};

}  // namespace

}  // namespace ddstypeobject

using namespace ddstypeobject;

OVXCdrEquivalenceHash OVXCdrTypeObject_hash(const OVXCdrTypeObjectBlob &blob) {
    unsigned char digest[16] = {};
    OVXCdrStream_computeMd5(blob.data(), blob.size(), digest);
    // Keeps the leading octets of the digest, as many as Hash has room for.
    Hash h{};
    std::memcpy(h.data(), digest, h.size());
    return h;
}

// Keeps both pointers without copying what they point to, so type and hashes must outlive all
// later use. Once the 16 slots are full it returns false, and further types simply have their
// hashes computed. Registering must come before the type's objects are built to have an effect on
// them.
bool OVXCdrTypeObject_fixHashes(const DDS_TypeCode *tc, const OVXCdrFixedTypeHashes *hashes) {
    if (tc == nullptr || hashes == nullptr) {
        return false;
    }
    FixedTypes &fixed = fixedTypes();
    std::lock_guard<std::mutex> lock(fixed.mutex);
    if (fixed.count == FixedTypes::kCapacity) {
        return false;
    }
    fixed.types[fixed.count] = tc;
    fixed.hashes[fixed.count] = hashes;
    ++fixed.count;
    return true;
}

const OVXCdrFixedTypeHashes *OVXCdrTypeObject_fixedHashes(const DDS_TypeCode *tc) {
    FixedTypes &fixed = fixedTypes();
    std::lock_guard<std::mutex> lock(fixed.mutex);
    // The scan starts at the oldest entry, so if a type was registered twice the first
    // registration counts. An unregistered type gives null, which the writer takes as "compute
    // it".
    for (std::size_t i = 0; i < fixed.count; ++i) {
        if (fixed.types[i] == tc) {
            return fixed.hashes[i];
        }
    }
    return nullptr;
}

// The steps depend on their order: analyze() must know the cycles before object() writes, and
// take() needs what object() left behind. If the type has no object, out and identifiers are
// untouched. On success identifiers, if given, runs parallel to out: entry i names object i.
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
        // take() appends, so entries from an earlier call have to go first. Doing it only now
        // leaves the caller's list alone when the type has no object.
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
    Blob bytes;
    OVXCdrStream o = objectStream(bytes);
    const std::size_t d = o.beginDelimited();
    o.writeU32(static_cast<std::uint32_t>(object.objects.size()));
    for (const Blob &b : object.objects) {
        // Each object was aligned from its own first octet, so it must start on a multiple of four
        // here to keep its fields aligned. With four octets each for length and count, the first
        // starts at 8; if it is 10 octets long it ends at 18, and the next starts at 20 after two
        // octets of padding.
        o.align(4);
        o.writeBytes(b.data(), b.size());
    }
    o.endDelimited(d);
    checkWritten(o);
    return bytes;
}

// Takes the true length from the object's leading little-endian length, which does not count its
// own four octets. A length of 10 means 14 in all: a 16-octet buffer gives 14, the last two being
// padding. In an 18-octet buffer the four left over are too many for padding, and in a 12-octet
// one the object would not fit, so both give the buffer's own size.
std::size_t OVXCdrTypeObject_unpaddedLength(const std::vector<unsigned char> &bytes) {
    if (bytes.size() < 4) {
        return bytes.size();
    }
    // The octets are widened before the shift; as a plain int, a high octet shifted by 24 could
    // run into the sign bit.
    const std::size_t whole = 4 + (static_cast<std::size_t>(bytes[0]) | static_cast<std::size_t>(bytes[1]) << 8 |
                                   static_cast<std::size_t>(bytes[2]) << 16 | static_cast<std::size_t>(bytes[3]) << 24);
    return whole <= bytes.size() && bytes.size() - whole < 4 ? whole : bytes.size();
}
