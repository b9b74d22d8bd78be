// Small builders of type codes for the tests, through the public create
// operations and member-description sequences.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "dds_c/dds_c_typecode.h"

namespace tctest {

using Ex = DDS_TypeCodeExceptionCode;

// Turns short C++ lists into the member sequences the type-code factory takes, and returns raw
// type-code pointers the caller must delete. The builders that take members or dimensions fill a
// sequence, call one create operation and finalize the sequence before returning. A refused create
// comes back as null; only makeStruct and makeUnion can also hand out the exception code. Tests
// usually pass each result through an Owned object, which reports null and deletes what it holds
// in reverse order. makeRecursiveNode differs, as it ties a struct and a sequence into a ring
// after both exist.
inline DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_stateless_instance(); }

// Fields left out of a braced list take these defaults, so {"a", &DDS_g_tc_long} describes a
// required member that is not a key.
struct StructMember {
    const char *name;
    const DDS_TypeCode *type;
    DDS_Long id = static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID);
    bool key = false;
    bool optional = false;
};

inline DDS_TypeCode *makeStruct(const char *name, const std::vector<StructMember> &members,
                                DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY,
                                Ex *exOut = nullptr) {
    DDS_StructMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long n = static_cast<DDS_Long>(members.size());
    // Length and maximum are both n, so every get_reference call in the loop has an element to
    // return. For an empty list n is 0 and the loop does not run.
    EXPECT_TRUE(DDS_StructMemberSeq_ensure_length(&seq, n, n));
    DDS_Long i = 0;
    for (const StructMember &m : members) {
        DDS_StructMember *e = DDS_StructMemberSeq_get_reference(&seq, i++);
        e->name = const_cast<char *>(m.name);
        e->type = const_cast<DDS_TypeCode *>(m.type);
        e->id = m.id;
        e->is_key = m.key;
        e->is_optional = m.optional;
    }
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name, extensibility, &seq, &ex);
    DDS_StructMemberSeq_finalize(&seq);
    // Written on success as well as on refusal, so a caller never reads a stale code.
    if (exOut != nullptr) {
        *exOut = ex;
    }
    return tc;
}

// Lets tests write members inline in braces; the list is copied into a vector and forwarded to the
// overload above.
inline DDS_TypeCode *makeStruct(const char *name, std::initializer_list<StructMember> members,
                                DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY,
                                Ex *exOut = nullptr) {
    return makeStruct(name, std::vector<StructMember>(members), extensibility, exOut);
}

struct UnionMember {
    const char *name;
    const DDS_TypeCode *type;
    // One case may carry several labels.
    std::vector<DDS_Long> labels;
};

// Members are described in list order. The tests pass -1 as defaultIndex when no member is the
// default case.
inline DDS_TypeCode *makeUnion(const char *name, const DDS_TypeCode *discriminator, DDS_Long defaultIndex,
                               std::initializer_list<UnionMember> members, Ex *exOut = nullptr) {
    DDS_UnionMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long n = static_cast<DDS_Long>(members.size());
    EXPECT_TRUE(DDS_UnionMemberSeq_ensure_length(&seq, n, n));
    DDS_Long i = 0;
    for (const UnionMember &m : members) {
        DDS_UnionMember *e = DDS_UnionMemberSeq_get_reference(&seq, i++);
        e->name = const_cast<char *>(m.name);
        e->type = const_cast<DDS_TypeCode *>(m.type);
        // from_array copies the labels into the description's own sequence, so it does not depend
        // on the braced list's vectors.
        EXPECT_TRUE(DDS_LongSeq_from_array(&e->labels, m.labels.data(), static_cast<DDS_Long>(m.labels.size())));
    }
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_union_tc(factory(), name, discriminator, defaultIndex, &seq, &ex);
    DDS_UnionMemberSeq_finalize(&seq);
    if (exOut != nullptr) {
        *exOut = ex;
    }
    return tc;
}

// The exception code stays local, so a refusal shows only as a null result.
inline DDS_TypeCode *makeEnum(const char *name, std::initializer_list<std::pair<const char *, DDS_Long>> members) {
    DDS_EnumMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long n = static_cast<DDS_Long>(members.size());
    EXPECT_TRUE(DDS_EnumMemberSeq_ensure_length(&seq, n, n));
    DDS_Long i = 0;
    for (const auto &m : members) {
        DDS_EnumMember *e = DDS_EnumMemberSeq_get_reference(&seq, i++);
        e->name = const_cast<char *>(m.first);
        e->ordinal = m.second;
    }
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_enum_tc(factory(), name, &seq, &ex);
    DDS_EnumMemberSeq_finalize(&seq);
    return tc;
}

// Dimensions go from outermost to innermost: {2, 3} on a member b prints as b[2][3].
inline DDS_TypeCode *makeArray(std::vector<DDS_UnsignedLong> dims, const DDS_TypeCode *element) {
    DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_TRUE(DDS_UnsignedLongSeq_from_array(&seq, dims.data(), static_cast<DDS_Long>(dims.size())));
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_array_tc(factory(), &seq, element, &ex);
    DDS_UnsignedLongSeq_finalize(&seq);
    return tc;
}

inline DDS_TypeCode *makeSequence(DDS_UnsignedLong bound, const DDS_TypeCode *element) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCodeFactory_create_sequence_tc(factory(), bound, element, &ex);
}

inline DDS_TypeCode *makeAlias(const char *name, const DDS_TypeCode *original, bool pointer = false) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCodeFactory_create_alias_tc(factory(), name, original, pointer, &ex);
}

inline void destroy(DDS_TypeCode *tc) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Accepting null lets a test pass on the result of a create that was refused.
    if (tc != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
    }
}

// Deletes the type codes it holds when the test ends.
class Owned {
public:
    ~Owned() {
        // Reverse order deletes a type before those it was built from: in own(makeSequence(4,
        // opt)) the sequence goes first, then opt.
        for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
            destroy(*it);
        }
    }
    // Returns its argument so that calls can nest inside other builders. A null is reported as a
    // failure but still held, which is harmless because destroy skips it.
    DDS_TypeCode *operator()(DDS_TypeCode *tc) {
        EXPECT_NE(tc, nullptr);
        held_.push_back(tc);
        return tc;
    }

private:
    std::vector<DDS_TypeCode *> held_;
};

// A self-contained type: struct Node { long value; sequence<Node> children; }.
// The sequence's element is the struct itself, set through the reference
// accessor as generated code does for forward declarations.
inline DDS_TypeCode *makeRecursiveNode() {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *node = makeStruct("Node", {{"value", &DDS_g_tc_long}});
    // Both the element here and the new member below start as long, because neither type can name
    // the other until both exist.
    DDS_TypeCode *children = makeSequence(0x7FFFFFFF, &DDS_g_tc_long);
    DDS_TypeCode **element = DDS_TypeCode_content_type_reference(children, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    *element = node;
    // The struct owns the sequence, which refers back to the struct.
    DDS_Long index = DDS_TypeCode_add_member(node, "children", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                             DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // "value" holds index 0, so the new member must land at 1, the index used for the reference
    // below.
    EXPECT_EQ(index, 1);
    DDS_TypeCode **member = DDS_TypeCode_member_type_reference(node, 1, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    *member = children;
    return node;
}

}  // namespace tctest
