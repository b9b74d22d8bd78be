// Equality of type codes: structure, names, members and annotations
// compared whatever their forms, bounded in depth and safe on recursive
// types.
#include "core/cdr/typecode/TypeCodeLayout.h"

namespace ovxcdrtc {
namespace {

// ------------------------------------------------------------ equality

struct EqualChain {
    // Links to the pair being compared one level up, null at the outermost. The links live in the
    // stack frames of equalWithChain, so one is valid only during the calls beneath it.
    const EqualChain *parent;
    const DDS_TypeCode *left;
    const DDS_TypeCode *right;
};

// A block that is not loaded gives false here, so equalWithChain goes on to its own view of it and
// reports an error.
bool nullOrNullKind(const DDS_TypeCode *tc) {
    TypeView v;
    return tc == nullptr || (typeView(tc, v) && kindOf(v) == DDS_TK_NULL);
}

// ok turns false only when the types could not be compared, and the false returned then says
// nothing about equality. The caller has to start with ok set to true.
bool equalWithChain(const DDS_TypeCode *a, const DDS_TypeCode *b, const EqualChain *chain, unsigned depth, bool &ok) {
    if (a == b) {
        return true;
    }
    if (nullOrNullKind(a) || nullOrNullKind(b)) {
        return nullOrNullKind(a) && nullOrNullKind(b);
    }
    // A recursive type comes back to a pair already under comparison. Taking it as equal ends the
    // walk, and a difference found elsewhere still makes the outer call false. Without this, a
    // struct holding a sequence of itself would run into the depth limit.
    for (const EqualChain *c = chain; c != nullptr; c = c->parent) {
        if (c->left == a && c->right == b) {
            return true;  // equal so far on this path
        }
    }
    TypeView va;
    TypeView vb;
    // Depth 512 is still compared; 513 fails the whole call instead of reporting a difference.
    if (depth > kMaxDepth || !typeView(a, va) || !typeView(b, vb)) {
        ok = false;
        return false;
    }
    // Only types with members have an extensibility of their own; a copy of
    // a string or an alias may carry the bits without them meaning anything.
    const DDS_UnsignedLong extensibilityBits = DDS_TK_FLAG_FINAL_EXTENSIBILITY | DDS_TK_FLAG_MUTABLE_EXTENSIBILITY;
    const DDS_UnsignedLong ignored =
        DDS_TK_FLAG_INDEXED | (OVXCdrTCKind_hasMembers(kindOf(va)) ? 0u : extensibilityBits);
    if ((va.kindWord & ~ignored) != (vb.kindWord & ~ignored) || va.isPointer != vb.isPointer ||
        va.defaultIndex != vb.defaultIndex || !sameText(va.name, vb.name) || va.length != vb.length ||
        va.dimCount != vb.dimCount || va.memberCount != vb.memberCount || va.typeModifier != vb.typeModifier) {
        return false;
    }
    // Presence is compared before content, so memcmp gets two real arrays; their lengths already
    // matched above.
    if ((va.dims == nullptr) != (vb.dims == nullptr) ||
        (va.dims != nullptr && std::memcmp(va.dims, vb.dims, sizeof(DDS_UnsignedLong) * va.dimCount) != 0)) {
        return false;
    }
    if (!sameAnnotations(va.annotations, vb.annotations)) {
        return false;
    }
    const EqualChain here{chain, a, b};
    if (!equalWithChain(va.content, vb.content, &here, depth + 1, ok)) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < va.memberCount; ++i) {
        MemberView ma;
        MemberView mb;
        if (!memberView(a, i, ma) || !memberView(b, i, mb)) {
            ok = false;
            return false;
        }
        if (!sameText(ma.name, mb.name) || ma.id != mb.id || ma.isPointer != mb.isPointer || ma.bits != mb.bits ||
            ma.ordinal != mb.ordinal || ma.labelCount != mb.labelCount || ma.flags != mb.flags ||
            ma.visibility != mb.visibility || !sameAnnotations(ma.annotations, mb.annotations)) {
            return false;
        }
        // Both counts are equal by now. labelAt falls back to the inline label when there is no
        // array, so the two ways of storing one label compare equal.
        for (DDS_Long j = 0; j < ma.labelCount; ++j) {
            if (labelAt(ma, j) != labelAt(mb, j)) {
                return false;
            }
        }
        // Stricter than the recursive call, which would take a missing type and one of null kind
        // as equal.
        if ((ma.type == nullptr) != (mb.type == nullptr)) {
            return false;
        }
        if (ma.type != nullptr && !equalWithChain(ma.type, mb.type, &here, depth + 1, ok)) {
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace ovxcdrtc

using namespace ovxcdrtc;

// ------------------------------------------------------------- equality

bool OVXCdrTypeCode_equal(const DDS_TypeCode *left, const DDS_TypeCode *right, DDS_Boolean *equal) {
    // The return value says whether the comparison could be made, and the answer itself goes to
    // equal, which is left unwritten on failure.
    if (left == nullptr || right == nullptr || equal == nullptr) {
        return false;
    }
    bool ok = true;
    const bool same = equalWithChain(left, right, nullptr, 0, ok);
    if (!ok) {
        return false;
    }
    *equal = same ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

// Searches from the innermost record up to the root. On a match copy receives that record's copy;
// otherwise it is left alone.
bool OVXXCdrTypeCode_isResourceVisited(const DDS_TypeCode *tc, const OVXXCdrTypeCodeVisitNode *node,
                                       DDS_TypeCode **copy) {
    for (const OVXXCdrTypeCodeVisitNode *n = node; n != nullptr; n = n->parent) {
        // A copy under construction counts as visited too: releasing a
        // half-made copy must not enter the records above it.
        if (tc != nullptr && (n->tc == tc || n->copy == tc)) {
            if (copy != nullptr) {
                *copy = n->copy;
            }
            return true;
        }
    }
    return false;
}

// 2147483647, the largest signed 32-bit value. The printer leaves out a string or sequence bound
// at or above it.
DDS_UnsignedLong OVXXCdrInterpreter_getUnboundedSize() { return 0x7FFFFFFFu; }
