// The type the type-object tests build their objects from: one struct that
// reaches every construct the encoding knows, and the member annotations
// generated code sets.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/cdr/typecode/TypeCode.h"
#include "typecode/TypeCodeFixture.h"

namespace tctest {

// Changes the member's annotations as edit does to a copy, the way
// generated code sets @default, @min and @max.
template <class Edit>
void editMemberAnnotations(DDS_TypeCode *tc, DDS_UnsignedLong index, Edit edit) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    OVXXCdrTypeCodeAnnotations *target = DDS_TypeCode_member_annotations(tc, index, &ex);
    ASSERT_NE(target, nullptr);
    OVXXCdrTypeCodeAnnotations source = *target;
    source._owns_strings = DDS_BOOLEAN_FALSE;
    edit(source);
    OVXXCdrTypeCodeAnnotations_finalize(target);
    ASSERT_TRUE(OVXXCdrTypeCodeAnnotations_copy(target, &source));
}

// Sets the member's default, min and max (kind 0: none).
inline void setMemberValues(DDS_TypeCode *tc, DDS_UnsignedLong index, const DDS_AnnotationParameterValue &def,
                            const DDS_AnnotationParameterValue &min, const DDS_AnnotationParameterValue &max) {
    editMemberAnnotations(tc, index, [&](OVXXCdrTypeCodeAnnotations &a) {
        a.default_value = def;
        a.min_value = min;
        a.max_value = max;
    });
}

// Sets the member's @default to text, leaving its min and max.
inline void setMemberDefault(DDS_TypeCode *tc, DDS_UnsignedLong index, const char *text) {
    editMemberAnnotations(tc, index, [&](OVXXCdrTypeCodeAnnotations &a) {
        a.default_value.kind = DDS_TK_STRING;
        a.default_value.value.string_value = const_cast<char *>(text);
    });
}

class TypeObjectFixture : public ::testing::Test {
protected:
    Owned own;
    DDS_TypeCode *string(DDS_UnsignedLong bound) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return own(DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex));
    }
    // struct Top: a key, an enum, a union of a struct and an unbounded
    // string, an alias of a sequence, a two-dimensional array, a mutable
    // struct, an optional, a wide string and a bounded string whose default
    // is "none"; more members (ids from 9) follow.
    DDS_TypeCode *makeTop(std::initializer_list<StructMember> more = {}) {
        DDS_TypeCode *color = own(makeEnum("Color", {{"RED", 0}, {"GREEN", 5}}));
        DDS_TypeCode *point =
            own(makeStruct("Point", {{"x", &DDS_g_tc_double, 0}, {"y", &DDS_g_tc_double, 1}}, DDS_FINAL_EXTENSIBILITY));
        DDS_TypeCode *choice =
            own(makeUnion("Choice", &DDS_g_tc_long, 1, {{"p", point, {1, 2}}, {"name", string(0x7FFFFFFF), {3}}}));
        DDS_TypeCode *alias = own(makeAlias("Points", own(makeSequence(16, point))));
        DDS_TypeCode *inner =
            own(makeStruct("Inner", {{"a", &DDS_g_tc_octet, 7}, {"b", string(300), 9}}, DDS_MUTABLE_EXTENSIBILITY));
        std::vector<StructMember> members = {
            {"id", &DDS_g_tc_long, 0, true},
            {"color", color, 1},
            {"choice", choice, 2},
            {"points", alias, 3},
            {"grid", own(makeArray({2, 300}, &DDS_g_tc_short)), 4},
            {"inner", inner, 5},
            {"maybe", &DDS_g_tc_ulonglong, 6, false, true},
            {"w", own(DDS_TypeCodeFactory_create_wstring_tc(factory(), 8, nullptr)), 7},
            {"label", string(12), 8}};
        members.insert(members.end(), more);
        DDS_TypeCode *tc = own(makeStruct("Top", members));
        setMemberDefault(tc, 8, "none");
        return tc;
    }
};

}  // namespace tctest
