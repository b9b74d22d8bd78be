// Layouts: the interpreter's programs built from a type code, and the view
// of them that code outside the interpreter walks samples with.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/cdr/InterpreterImpl.h"
#include "core/cdr/typecode/TypeCode.h"

namespace ddscdrinterp {

namespace {

// Fills the three sizes for a primitive kind and returns false, with the outputs untouched, for
// the rest. Except for a long double, the native width serves as size, alignment and wire size
// alike: a kind 4 bytes wide gives 4, 4 and 4.
bool isPrimitiveKind(DDS_TCKind kind, std::uint32_t &memSize, std::uint32_t &memAlign, std::uint32_t &wireSize) {
    if (!OVXCdrTCKind_isPrimitive(kind)) {
        return false;
    }
    memSize = static_cast<std::uint32_t>(OVXCdrTCKind_nativeWidth(kind, 0));
    // A long double travels in 16 octets, whatever its width and alignment here.
    const bool longDouble = kind == DDS_TK_LONGDOUBLE;
    memAlign = longDouble ? static_cast<std::uint32_t>(alignof(DDS_LongDouble)) : memSize;
    wireSize = longDouble ? 16 : memSize;
    return true;
}

// Builds layouts by recursion: build() finds or creates the node of a type code, fill() and its
// helpers complete it, and they call build() again for element, member, base and discriminator
// types. The set owns the nodes, and layouts refer to one another by plain pointers, so the set
// must outlive any use of them.
class LayoutBuilder {
public:
    explicit LayoutBuilder(OVXXCdrTypeLayoutSet &set) : set_(set) {}

    // Returns the layout of tc, or NULL when the type can't be laid out. The result may still be
    // incomplete when tc is a type whose construction is under way further up the call chain, so a
    // caller that needs its size must test complete first.
    Layout *build(const DDS_TypeCode *tc) {
        if (tc == nullptr) {
            return nullptr;
        }
        // The key is the address of the type code, so a type met twice through the same pointer
        // shares one layout. This lookup is also what ends the recursion of a type that refers to
        // itself.
        auto found = set_.byTypeCode.find(tc);
        if (found != set_.byTypeCode.end()) {
            return found->second;
        }
        DDS_TCKind kind = DDS_TK_NULL;
        if (!OVXCdrTypeCode_get_kindFunc(tc, &kind)) {
            return nullptr;
        }
        // An alias gets no node of its own: its type code maps to the layout of its content.
        // Pointer aliases are refused.
        if (kind == DDS_TK_ALIAS) {
            DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
            if (!OVXCdrTypeCode_is_alias_pointer(tc, &pointer) || pointer) {
                return nullptr;
            }
            // Mark the alias before following it, so an alias cycle ends.
            set_.byTypeCode[tc] = nullptr;
            Layout *content = build(OVXCdrTypeCode_get_content_type(tc));
            // Replaces the NULL mark with the real result, so a later lookup of the alias goes
            // straight to the content's layout.
            set_.byTypeCode[tc] = content;
            return content;
        }
        // The node is registered before it is filled. For a struct N with a sequence of N, the
        // inner build(N) finds this same node, still incomplete, and the sequence can point to it.
        // The node lives on the heap behind a unique_ptr, so its address stays valid while nodes
        // grows.
        set_.nodes.push_back(std::make_unique<Layout>());
        Layout *l = set_.nodes.back().get();
        l->tc = tc;
        set_.byTypeCode[tc] = l;
        if (!fill(l, tc, kind)) {
            return nullptr;
        }
        // Set last, once size and align are final; code that embeds a type by value relies on this
        // flag before it reads them.
        l->complete = true;
        return l;
    }

private:
    // Sets the kind of the layout and the fields that go with it. A false result makes build()
    // return NULL and leaves the node incomplete.
    bool fill(Layout *l, const DDS_TypeCode *tc, DDS_TCKind kind) {
        std::uint32_t memSize = 0;
        std::uint32_t memAlign = 0;
        std::uint32_t wireSize = 0;
        if (isPrimitiveKind(kind, memSize, memAlign, wireSize)) {
            l->kind = LayoutKind::Primitive;
            l->primitive = kind;
            l->size = memSize;
            l->align = memAlign;
            // minWire is a lower bound on the octets of a serialized value; the sums built from it
            // further down leave out padding and headers.
            l->wireSize = l->minWire = wireSize;
            return true;
        }
        DDS_UnsignedLong length = 0;
        switch (kind) {
            case DDS_TK_ENUM: {
                l->kind = LayoutKind::Enum;
                l->primitive = DDS_TK_LONG;
                // An enum is held and sent as a 32-bit integer, whatever its number of members.
                l->size = l->align = l->wireSize = l->minWire = 4;
                DDS_UnsignedLong count = 0;
                // A fresh sample takes the ordinal of the first member: if that is 5, initialize()
                // stores 5 and not 0.
                if (OVXCdrTypeCode_get_member_countFunc(tc, &count) && count > 0) {
                    OVXCdrTypeCode_get_member_ordinal(tc, 0, &l->enumDefault);
                }
                return true;
            }
            case DDS_TK_STRING:
            case DDS_TK_WSTRING:
                if (!OVXCdrTypeCode_get_length(tc, &length)) {
                    return false;
                }
                l->kind = kind == DDS_TK_STRING ? LayoutKind::String : LayoutKind::Wstring;
                // Lengths at or above the unbounded size become the one value kUnbounded, so later
                // code has a single test for a string or sequence without limit.
                l->bound = length >= OVXXCdrInterpreter_getUnboundedSize() ? kUnbounded : length;
                // The sample holds a pointer to the characters, so the size here doesn't depend on
                // the bound.
                l->size = l->align = sizeof(void *);
                // The length word is written even for an empty string, hence 4 as the lower bound.
                l->minWire = 4;
                return true;
            case DDS_TK_SEQUENCE:
                if (!OVXCdrTypeCode_get_length(tc, &length)) {
                    return false;
                }
                l->kind = LayoutKind::Sequence;
                l->bound = length >= OVXXCdrInterpreter_getUnboundedSize() ? kUnbounded : length;
                // Sequences are handled through the DDS_ShortSeq structure whatever their element
                // type, so the element's size plays no part in the size of the sequence.
                l->size = sizeof(DDS_ShortSeq);
                l->align = alignof(DDS_ShortSeq);
                l->minWire = 4;
                l->element = build(OVXCdrTypeCode_get_content_type(tc));
                // The element need not be complete, as the sequence keeps its elements in a
                // separate buffer. This is what lets a type hold a sequence of itself.
                return l->element != nullptr;
            case DDS_TK_ARRAY:
                return fillArray(l, tc);
            case DDS_TK_STRUCT:
            case DDS_TK_VALUE:
                return fillStruct(l, tc, kind);
            case DDS_TK_UNION:
                return fillUnion(l, tc);
            default:
                return false;  // raw bytes and kinds without samples
        }
    }

    // Flattens the dimensions into one element count: a 2 by 3 array of 4-byte integers gets count
    // 6, size 24 and minWire 24. An array without dimensions, or with a dimension of 0, is
    // refused.
    bool fillArray(Layout *l, const DDS_TypeCode *tc) {
        DDS_UnsignedLong dims = 0;
        if (!OVXCdrTypeCode_get_array_dimension_count(tc, &dims) || dims == 0) {
            return false;
        }
        std::uint64_t count = 1;
        for (DDS_UnsignedLong i = 0; i < dims; ++i) {
            DDS_UnsignedLong d = 0;
            if (!OVXCdrTypeCode_get_array_dimension(tc, i, &d) || d == 0) {
                return false;
            }
            count *= d;
            // Testing after each factor keeps the running product within the limit before the next
            // dimension multiplies it, so the 64-bit product has no chance to build up over many
            // dimensions.
            if (count > kMaxObjectSize) {
                return false;
            }
        }
        l->kind = LayoutKind::Array;
        l->element = build(OVXCdrTypeCode_get_content_type(tc));
        // Elements lie in the array by value, so their final size is needed now. An incomplete
        // element means that the array is part of its own element type.
        if (l->element == nullptr || !l->element->complete) {
            return false;
        }
        const std::uint64_t bytes = count * l->element->size;
        if (bytes > kMaxObjectSize) {
            return false;
        }
        l->count = static_cast<std::uint32_t>(count);
        l->size = static_cast<std::uint32_t>(bytes);
        // Capped on its own, because a minimum on the wire can exceed the size in memory: a long
        // double takes 16 octets there even where its native width is smaller.
        l->minWire = static_cast<std::uint32_t>(std::min<std::uint64_t>(count * l->element->minWire, kMaxObjectSize));
        l->align = l->element->align;
        return true;
    }

    // One member: its type laid out, held by value or by pointer.
    bool member(const DDS_TypeCode *tc, DDS_UnsignedLong i, bool inUnion, LayoutMember &m, std::uint32_t &memSize,
                std::uint32_t &memAlign) {
        DDS_Boolean isPointer = DDS_BOOLEAN_FALSE;
        DDS_Boolean bitfield = DDS_BOOLEAN_FALSE;
        // Union members aren't asked for flags, so this value stands for them and they come out as
        // neither key nor optional.
        DDS_Octet flags = DDS_TYPECODE_MEMBER_REQUIRED;
        // Bitfields are refused, since a layout describes a member by a byte offset and a whole
        // type. The representation id goes straight into m here.
        if (!OVXCdrTypeCode_is_member_pointer(tc, i, &isPointer) ||
            !OVXCdrTypeCode_is_member_bitfield(tc, i, &bitfield) || bitfield ||
            !OVXCdrTypeCode_get_representation_id(tc, i, &m.id) ||
            (!inUnion && !OVXCdrTypeCode_get_member_flags(tc, i, &flags))) {
            return false;
        }
        m.name = OVXCdrTypeCode_get_member_nameFunc(tc, i);
        m.type = build(OVXCdrTypeCode_get_member_typeFunc(tc, i));
        if (m.type == nullptr) {
            return false;
        }
        m.key = flags == DDS_TYPECODE_MEMBER_KEY;
        m.optional = !inUnion && flags == DDS_TYPECODE_MEMBER_OPTIONAL;
        // An optional member is held by pointer even if the type code doesn't mark it as one, so
        // that NULL can stand for an absent value.
        m.pointer = isPointer || m.optional;
        if (!m.pointer && !m.type->complete) {
            return false;  // a type that holds itself by value
        }
        // A pointer member takes the room of one pointer, whatever it points to. A list node with
        // a pointer to its own type can therefore be laid out while that type is still incomplete.
        memSize = m.pointer ? sizeof(void *) : m.type->size;
        memAlign = m.pointer ? alignof(void *) : m.type->align;
        return true;
    }

    // Places members in order at the next offset that suits their alignment, then rounds the size
    // up to the largest alignment. Members of sizes 1, 4 and 1 land at offsets 0, 4 and 8; the end
    // at 9 is rounded up to a size of 12 with align 4.
    bool fillStruct(Layout *l, const DDS_TypeCode *tc, DDS_TCKind kind) {
        l->kind = LayoutKind::Struct;
        if (!OVXCdrTypeCode_get_extensibility_kind(tc, &l->extensibility)) {
            return false;
        }
        std::uint64_t size = 0;
        std::uint32_t align = 1;
        if (kind == DDS_TK_VALUE) {
            const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
            DDS_TCKind baseKind = DDS_TK_NULL;
            // A base of kind DDS_TK_NULL counts as no base, just like a NULL pointer.
            if (base != nullptr && OVXCdrTypeCode_get_kindFunc(base, &baseKind) && baseKind != DDS_TK_NULL) {
                Layout *b = build(base);
                if (b == nullptr || !b->complete || b->kind != LayoutKind::Struct) {
                    return false;
                }
                // The base's members are copied to the front of the list. Their offsets hold
                // unchanged because the base part starts at offset 0 of the derived sample.
                l->members = b->members;
                l->keyed = b->keyed;
                l->minWire = b->minWire;
                // An empty struct has size 1 as a sample of its own, but as a base it takes no
                // room, so the first member of the derived type starts at offset 0.
                size = b->members.empty() ? 0 : b->size;
                align = b->align;
            }
        }
        DDS_UnsignedLong count = 0;
        if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
            return false;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            LayoutMember m;
            std::uint32_t memSize = 0;
            std::uint32_t memAlign = 1;
            if (!member(tc, i, false, m, memSize, memAlign)) {
                return false;
            }
            size = alignUp(size, memAlign);
            m.offset = static_cast<std::uint32_t>(size);
            size += memSize;
            align = std::max(align, memAlign);
            // One key member is enough, and a key inherited from the base counts too.
            l->keyed = l->keyed || m.key;
            // An optional member may be absent, so it adds nothing to the minimum.
            if (!m.optional) {
                l->minWire = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(static_cast<std::uint64_t>(l->minWire) + m.type->minWire, kMaxObjectSize));
            }
            l->members.push_back(std::move(m));
            // Checked in 64 bits after each member, so the next offset starts from a total that
            // was within the limit.
            if (size > kMaxObjectSize) {
                return false;
            }
        }
        l->align = align;
        // A struct without members still gets size 1, as an empty class does in C++, so that
        // elements of that type have distinct addresses.
        l->size = static_cast<std::uint32_t>(std::max<std::uint64_t>(alignUp(size, align), 1));
        return true;
    }

    // Puts the discriminator first and the cases on top of one another behind it. With a 4-byte
    // discriminator and cases of 1 and 8 bytes, the latter aligned to 8, the cases start at offset
    // 8 and the union has size 16 and align 8.
    bool fillUnion(Layout *l, const DDS_TypeCode *tc) {
        l->kind = LayoutKind::Union;
        if (!OVXCdrTypeCode_get_extensibility_kind(tc, &l->extensibility) ||
            !OVXCdrTypeCode_get_default_index(tc, &l->defaultIndex)) {
            return false;
        }
        Layout *d = build(OVXCdrTypeCode_get_discriminator_type(tc));
        // Labels are compared with the discriminator as integers, so floating-point discriminators
        // are refused; enums and the other primitive kinds pass.
        if (d == nullptr ||
            (d->kind != LayoutKind::Enum && (d->kind != LayoutKind::Primitive || d->primitive == DDS_TK_FLOAT ||
                                             d->primitive == DDS_TK_DOUBLE || d->primitive == DDS_TK_LONGDOUBLE))) {
            return false;
        }
        l->discriminator.type = d;
        l->discriminator.name = "_d";
        // A discriminator may select no case at all, so the cases add nothing to the minimum.
        l->minWire = d->minWire;
        DDS_UnsignedLong count = 0;
        if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
            return false;
        }
        std::uint32_t bodySize = 0;
        std::uint32_t bodyAlign = 1;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            LayoutMember m;
            std::uint32_t memSize = 0;
            std::uint32_t memAlign = 1;
            DDS_UnsignedLong labels = 0;
            if (!member(tc, i, true, m, memSize, memAlign) || !OVXCdrTypeCode_get_member_label_count(tc, i, &labels)) {
                return false;
            }
            for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                DDS_Long label = 0;
                if (!OVXCdrTypeCode_get_member_label(tc, i, j, &label)) {
                    return false;
                }
                // The order of labels is kept, as initialize() takes the first label of the first
                // case that has one.
                m.labels.push_back(label);
            }
            bodySize = std::max(bodySize, memSize);
            bodyAlign = std::max(bodyAlign, memAlign);
            l->members.push_back(std::move(m));
        }
        const std::uint64_t bodyOffset = alignUp(d->size, bodyAlign);
        // The common offset depends on the strictest alignment among the cases, so it can be set
        // only after the loop above has seen them all. unionSelect() relies on the cases sharing
        // it.
        for (auto &m : l->members) {
            m.offset = static_cast<std::uint32_t>(bodyOffset);
        }
        l->align = std::max(d->align, bodyAlign);
        const std::uint64_t size = alignUp(bodyOffset + bodySize, l->align);
        if (size > kMaxObjectSize) {
            return false;
        }
        l->size = static_cast<std::uint32_t>(size);
        return true;
    }

    OVXXCdrTypeLayoutSet &set_;
};

}  // namespace

// Entry point of the builder. The same set can be passed again for further types, and those
// already in it are reused. The returned pointer belongs to the set; NULL means that the type has
// no layout.
Layout *buildLayouts(OVXXCdrTypeLayoutSet &set, const DDS_TypeCode *tc) {
    LayoutBuilder builder(set);
    return builder.build(tc);
}

}  // namespace ddscdrinterp

using namespace ddscdrinterp;

// -------------------------------------------------------------- layout view

namespace {

// The public OVXXCdrLayout and the internal Layout are one object under two pointer types; these
// two functions convert between them without copying anything.
const Layout *asLayout(const OVXXCdrLayout *l) { return reinterpret_cast<const Layout *>(l); }
const OVXXCdrLayout *asView(const Layout *l) { return reinterpret_cast<const OVXXCdrLayout *>(l); }

// The name, type and labels of the view point into data that the layout refers to, so a view must
// not outlive its layout. A member without labels gets a NULL label pointer and a count of 0.
OVXXCdrLayoutMember viewOf(const LayoutMember &m) {
    return OVXXCdrLayoutMember{m.name,
                               m.offset,
                               asView(m.type),
                               m.key,
                               m.optional,
                               m.pointer,
                               m.labels.empty() ? nullptr : m.labels.data(),
                               static_cast<std::uint32_t>(m.labels.size())};
}

}  // namespace

const OVXXCdrLayout *OVXXCdrInterpreterPrograms_getLayout(const OVXXCdrInterpreterPrograms *programs) {
    return asView(rootOf(programs));
}

OVXXCdrLayoutKind OVXXCdrLayout_getKind(const OVXXCdrLayout *self) { return asLayout(self)->kind; }
const DDS_TypeCode *OVXXCdrLayout_getTypeCode(const OVXXCdrLayout *self) { return asLayout(self)->tc; }
DDS_TCKind OVXXCdrLayout_getPrimitiveKind(const OVXXCdrLayout *self) { return asLayout(self)->primitive; }
std::uint32_t OVXXCdrLayout_getSize(const OVXXCdrLayout *self) { return asLayout(self)->size; }
// kUnbounded stands for a string or sequence without limit.
std::uint32_t OVXXCdrLayout_getBound(const OVXXCdrLayout *self) { return asLayout(self)->bound; }
// For an array of several dimensions this is their product.
std::uint32_t OVXXCdrLayout_getElementCount(const OVXXCdrLayout *self) { return asLayout(self)->count; }
const OVXXCdrLayout *OVXXCdrLayout_getElement(const OVXXCdrLayout *self) { return asView(asLayout(self)->element); }
std::uint32_t OVXXCdrLayout_getMemberCount(const OVXXCdrLayout *self) {
    return static_cast<std::uint32_t>(asLayout(self)->members.size());
}
// An index past the last member makes at() throw std::out_of_range.
OVXXCdrLayoutMember OVXXCdrLayout_getMember(const OVXXCdrLayout *self, std::uint32_t index) {
    return viewOf(asLayout(self)->members.at(index));
}
OVXXCdrLayoutMember OVXXCdrLayout_getDiscriminator(const OVXXCdrLayout *self) {
    return viewOf(asLayout(self)->discriminator);
}
bool OVXXCdrLayout_isKeyed(const OVXXCdrLayout *self) { return asLayout(self)->keyed; }
DDS_Long OVXXCdrLayout_getDefaultIndex(const OVXXCdrLayout *self) { return asLayout(self)->defaultIndex; }

// Returns an index into the members, negative when the discriminator selects no case.
DDS_Long OVXXCdrLayout_getSelectedCase(const OVXXCdrLayout *self, std::int64_t discriminator) {
    return selectedCase(asLayout(self), discriminator);
}
std::int64_t OVXXCdrLayout_getDiscriminatorValue(const OVXXCdrLayout *self, const void *p) {
    return readInteger(p, asLayout(self)->discriminator.type);
}
// When the case changes, the content of the old one is released and the new one starts from its
// initial value.
bool OVXXCdrLayout_selectCase(const OVXXCdrLayout *self, void *p, std::int64_t discriminator) {
    return unionSelect(asLayout(self), p, discriminator);
}

// Treats p as raw memory: strings or buffers that it already holds would be overwritten without
// being released.
bool OVXXCdrLayout_initialize(const OVXXCdrLayout *self, void *p) { return initialize(asLayout(self), p); }
void OVXXCdrLayout_finalize(const OVXXCdrLayout *self, void *p) { finalize(asLayout(self), p); }
// dst must already be initialized, since the copy reuses or frees what it finds there.
bool OVXXCdrLayout_copy(const OVXXCdrLayout *self, void *dst, const void *src) {
    return copy(asLayout(self), dst, src);
}
bool OVXXCdrLayout_equals(const OVXXCdrLayout *self, const void *left, const void *right) {
    return equals(asLayout(self), left, right);
}
void *OVXXCdrLayout_newObject(const OVXXCdrLayout *self) { return newObject(asLayout(self)); }
void OVXXCdrLayout_deleteObject(const OVXXCdrLayout *self, void *object) { deleteObject(asLayout(self), object); }

// When the buffer has to grow, the elements held so far are released and the new ones start fresh;
// growSequence keeps them instead.
bool OVXXCdrLayout_reserveSequence(const OVXXCdrLayout *self, void *sequence, std::uint32_t count) {
    return sequenceReserve(asLayout(self), asSequence(sequence), count);
}
bool OVXXCdrLayout_growSequence(const OVXXCdrLayout *self, void *sequence, std::uint32_t count) {
    return sequenceReserve(asLayout(self), asSequence(sequence), count, true);
}

void *OVXXCdrLayout_getSequenceElement(const OVXXCdrLayout *self, const void *sequence, std::uint32_t index) {
    return sequenceElement(asSequence(sequence), asLayout(self)->element, index);
}
