// Inputs a caller can get wrong: any 32-bit extensibility value, bitfields
// wider than their holder, arrays with a dimension of 0, and types that
// would contain themselves by value. Each refusal is reported with a code
// and a message and leaves the type code as it was and usable.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "core/osapi/Utility.h"
#include "src/typecode/TypeCodeImpl.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// The printed form of a type code.
std::string text(const DDS_TypeCode *tc) {
    // The first call passes no buffer and only learns the size; the second writes into a string of
    // that size.
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_UnsignedLong size = 0;
    if (!DDS_TypeCode_to_string(tc, nullptr, &size, &ex)) {
        return "<unprintable>";
    }
    std::string out(size, '\0');
    if (!DDS_TypeCode_to_string(tc, out.data(), &size, &ex)) {
        return "<unprintable>";
    }
    // The measured size counts the terminator, so out ends in an extra '\0'. Going through c_str()
    // drops it; otherwise comparisons with a literal would fail.
    return out.c_str();
}

// After a refusal: the members are those it had, and one more can be added.
void expectUnchangedAndUsable(DDS_TypeCode *tc, DDS_UnsignedLong members, const std::string &printed) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // printed must be taken with text() before the refused call. This helper adds a member itself,
    // so nothing may rely on the old member count after it.
    EXPECT_EQ(DDS_TypeCode_member_count(tc, &ex), members);
    EXPECT_EQ(text(tc), printed);
    // New members are appended, so the index returned equals the old count: 1 for a type that had
    // one member.
    EXPECT_EQ(DDS_TypeCode_add_member(tc, "after", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                      DDS_TYPECODE_MEMBER_REQUIRED, &ex),
              static_cast<DDS_Long>(members));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
}

// ------------------------------------------------------- extensibility

TEST(TypeCodeExtensibility, AnyValueOtherThanFinalOrMutableIsExtensible) {
    // argument is a plain 32-bit integer so that the table can hold values no enumerator has; the
    // cast to the enum comes in the loop.
    struct Case {
        DDS_Long argument;
        DDS_ExtensibilityKind expected;
    };
    const Case cases[] = {
        {DDS_FINAL_EXTENSIBILITY, DDS_FINAL_EXTENSIBILITY},
        {DDS_MUTABLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY},
        {DDS_EXTENSIBLE_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY},
        {99, DDS_EXTENSIBLE_EXTENSIBILITY},
        {-1, DDS_EXTENSIBLE_EXTENSIBILITY},
        {INT_MIN, DDS_EXTENSIBLE_EXTENSIBILITY},
        {INT_MAX, DDS_EXTENSIBLE_EXTENSIBILITY},
    };
    Owned own;
    DDS_TypeCode *extensibleBase = own(makeStruct("Base", {{"k", &DDS_g_tc_long}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        // A fresh capture for each case keeps a mismatch logged in one round from counting in the
        // next.
        LogCapture log;
        const auto argument = static_cast<DDS_ExtensibilityKind>(c.argument);
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // The null member sequence creates a struct with no members.
        DDS_TypeCode *s = own(DDS_TypeCodeFactory_create_struct_tc_ex(factory(), "S", argument, nullptr, &ex));
        DDS_TypeCode *u =
            own(DDS_TypeCodeFactory_create_union_tc_ex(factory(), "U", argument, &DDS_g_tc_long, -1, nullptr, &ex));
        DDS_TypeCode *e = own(DDS_TypeCodeFactory_create_enum_tc_ex(factory(), "E", argument, nullptr, &ex));
        DDS_TypeCode *v =
            own(DDS_TypeCodeFactory_create_value_tc_ex(factory(), "V", argument, 0, nullptr, nullptr, &ex));
        // The four kinds that take an extensibility must agree on how they read the argument.
        for (DDS_TypeCode *tc : {s, u, e, v}) {
            EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, &ex), c.expected);
        }
        // A base is matched against the kind the argument asks for.
        DDS_TypeCode *derived =
            DDS_TypeCodeFactory_create_value_tc_ex(factory(), "D", argument, 0, extensibleBase, nullptr, &ex);
        // The base is extensible, so creation succeeds just when the argument is read as
        // extensible: 99 works, final and mutable return null.
        EXPECT_EQ(derived != nullptr, c.expected == DDS_EXTENSIBLE_EXTENSIBILITY);
        // The message must appear when creation was refused and must be absent when it succeeded.
        EXPECT_EQ(log.contains("Mismatch in the Extensibility kind in 'D'"), derived == nullptr);
        // derived may be null here. It does not go through own, which would report a null as a
        // failure.
        destroy(derived);
    }
}

// ------------------------------------------------------------ bitfields

TEST(TypeCodeBitfield, WidthMustFitTheHolderType) {
    Owned own;
    DDS_TypeCode *octetAlias = own(makeAlias("Byte", &DDS_g_tc_octet));
    DDS_TypeCode *color = own(makeEnum("Color", {{"RED", 0}, {"GREEN", 1}}));
    DDS_TypeCode *text16 = own(DDS_TypeCodeFactory_create_string_tc(factory(), 16, nullptr));
    struct Case {
        const char *what;
        const DDS_TypeCode *holder;
        DDS_Short bits;
        bool accepted;
    };
    // Most holders are tried at their width or one bit beyond it, such as octet with 8 and 9 or
    // long with 32 and 33. A boolean holds one bit, an enum 32, and an alias counts as its target.
    // Widths of 0 and -2 are refused, as is any width on a float or a string. The not-a-bitfield
    // marker passes even on a float, because then no width applies.
    const Case cases[] = {
        {"octet 8", &DDS_g_tc_octet, 8, true},
        {"octet 9", &DDS_g_tc_octet, 9, false},
        {"uint8 9", &DDS_g_tc_uint8, 9, false},
        {"int8 1", &DDS_g_tc_int8, 1, true},
        {"char 9", &DDS_g_tc_char, 9, false},
        {"boolean 1", &DDS_g_tc_boolean, 1, true},
        {"boolean 2", &DDS_g_tc_boolean, 2, false},
        {"short 16", &DDS_g_tc_short, 16, true},
        {"ushort 17", &DDS_g_tc_ushort, 17, false},
        {"wchar 17", &DDS_g_tc_wchar, 17, false},
        {"long 32", &DDS_g_tc_long, 32, true},
        {"long 33", &DDS_g_tc_long, 33, false},
        {"ulong 33", &DDS_g_tc_ulong, 33, false},
        {"enum 32", color, 32, true},
        {"enum 33", color, 33, false},
        {"longlong 64", &DDS_g_tc_longlong, 64, true},
        {"ulonglong 65", &DDS_g_tc_ulonglong, 65, false},
        {"alias of octet 8", octetAlias, 8, true},
        {"alias of octet 9", octetAlias, 9, false},
        {"zero width", &DDS_g_tc_long, 0, false},
        {"negative width", &DDS_g_tc_long, -2, false},
        {"float", &DDS_g_tc_float, 1, false},
        {"string", text16, 1, false},
        {"not a bitfield", &DDS_g_tc_float, DDS_TYPECODE_NOT_BITFIELD, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // Both types are made anew for each case, since an accepted member or the later usability
        // check changes them.
        DDS_TypeCode *s = makeStruct("S", {{"first", &DDS_g_tc_long}});
        DDS_TypeCode *v = DDS_TypeCodeFactory_create_value_tc(factory(), "V", 0, nullptr, nullptr, &ex);
        for (DDS_TypeCode *tc : {s, v}) {
            const std::string before = text(tc);
            // S starts with one member and V with none, so the same case expects index 1 on the
            // struct and 0 on the value type.
            const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
            LogCapture log;
            // Arguments other than the holder and the width are the same in each case, so the
            // outcome depends on those two alone.
            const DDS_Long index =
                DDS_TypeCode_add_member_ex(tc, "b", DDS_TYPECODE_MEMBER_ID_AUTO, c.holder, DDS_TYPECODE_MEMBER_REQUIRED,
                                           DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, c.bits, &ex);
            if (c.accepted) {
                EXPECT_EQ(index, static_cast<DDS_Long>(count));
                // The width is read back at the index just added, which shows it was stored and
                // not merely accepted.
                EXPECT_EQ(DDS_TypeCode_member_bitfield_bits(tc, count, &ex), c.bits);
                // The checks after this point apply to refusals only.
                continue;
            }
            EXPECT_EQ(index, -1);
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            // The message must name both the member and the width asked for; on failure the whole
            // captured log is printed.
            EXPECT_TRUE(log.contains("bitfield 'b' of " + std::to_string(c.bits) + " bits")) << log.all();
            expectUnchangedAndUsable(tc, count, before);
        }
        // Deleted by hand at the end of each round, because own lives outside the loop and would
        // keep them until the test ends.
        destroy(s);
        destroy(v);
    }

    // The one-call create runs the same rule on its member descriptions.
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StructMemberSeq_ensure_length(&members, 1, 1));
    DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&members, 0);
    m->name = const_cast<char *>("flags");
    m->type = &DDS_g_tc_octet;
    // One bit more than an octet holds, so the whole create call must fail and return null, not a
    // struct without the member.
    m->bits = 9;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    LogCapture log;
    EXPECT_EQ(DDS_TypeCodeFactory_create_struct_tc(factory(), "S", &members, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("bitfield 'flags' of 9 bits"));
    // The sequence is still the caller's after the refusal, so the same description is corrected
    // and used again.
    m->bits = 8;
    DDS_TypeCode *fits = own(DDS_TypeCodeFactory_create_struct_tc(factory(), "S", &members, &ex));
    // The width is printed after the member name. The full text is compared, so a change in
    // indentation or punctuation fails here.
    EXPECT_EQ(text(fits), "struct S {\n    octet flags : 8;\n};");
    // The sequence can go while fits lives on; that type code is deleted by own when the test
    // ends.
    DDS_StructMemberSeq_finalize(&members);
}

// --------------------------------------------------------------- arrays

TEST(TypeCodeArray, EveryDimensionHoldsAnElement) {
    struct Case {
        std::vector<DDS_UnsignedLong> dimensions;
        bool accepted;
    };
    // A zero is tried alone, last, first and in the middle, so a check of only one position would
    // not pass. A list with no dimensions is refused too. {1} is the smallest array accepted.
    const Case cases[] = {
        {{0}, false}, {{2, 0}, false}, {{0, 3}, false}, {{4, 0, 5}, false}, {{}, false}, {{1}, true}, {{2, 3}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dimensions));
        DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_UnsignedLongSeq_from_array(&dimensions, c.dimensions.data(),
                                                   static_cast<DDS_Long>(c.dimensions.size())));
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // Captures the messages of both the create and the initialize call of this case.
        LogCapture log;
        DDS_TypeCode *array = DDS_TypeCodeFactory_create_array_tc(factory(), &dimensions, &DDS_g_tc_long, &ex);
        EXPECT_EQ(array != nullptr, c.accepted);
        // Null for the refused cases, which destroy ignores.
        destroy(array);
        // The initialize operation refuses before it touches the record.
        DDS_TypeCode *record = makeSequence(7, &DDS_g_tc_short);
        // Runs the same dimensions through the operation that fills in an existing record, here a
        // valid sequence type.
        const bool initialized =
            DDS_TypeCodeFactory_initialize_array_tcI(factory(), record, &dimensions, &DDS_g_tc_long, true, &ex);
        EXPECT_EQ(initialized, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            EXPECT_TRUE(log.contains("dimensions")) << log.all();
            // After a refusal the record must still be the sequence it was, with kind, bound 7 and
            // printed text unchanged. A partly converted record would fail one of these.
            EXPECT_EQ(DDS_TypeCode_kind(record, &ex), DDS_TK_SEQUENCE);
            EXPECT_EQ(DDS_TypeCode_length(record, &ex), 7u);
            EXPECT_EQ(text(record), "sequence<short, 7>");
        }
        // Deleted in either case: as the untouched sequence after a refusal, or as the array it
        // was turned into.
        destroy(record);
        DDS_UnsignedLongSeq_finalize(&dimensions);
    }
}

// ------------------------------------------------------ self-containment

// Adding a member to struct S { long a; } whose type is built from S.
TEST(TypeCodeSelfContainment, ByValueIsRefusedIndirectionIsNot) {
    using Build = std::function<DDS_TypeCode *(Owned &, DDS_TypeCode *)>;
    // type is a function and not a finished type code, because each case builds its type around
    // the new S made in the loop. pointer and flags are passed to the add call unchanged.
    struct Case {
        const char *what;
        Build type;
        DDS_Boolean pointer;
        DDS_Octet flags;
        bool accepted;
    };
    const DDS_Octet required = DDS_TYPECODE_MEMBER_REQUIRED;
    const DDS_Octet optional = DDS_TYPECODE_MEMBER_OPTIONAL;
    // Returned without own: the loop already holds s, and holding it twice would delete it twice.
    const Build itself = [](Owned &, DDS_TypeCode *s) { return s; };
    // Results built here go through the Owned object of the current case, so they are gone before
    // the next one starts.
    const Build alias = [](Owned &own, DDS_TypeCode *s) { return own(makeAlias("SAlias", s)); };
    const Build array = [](Owned &own, DDS_TypeCode *s) { return own(makeArray({2, 3}, s)); };
    const Build outer = [](Owned &own, DDS_TypeCode *s) { return own(makeStruct("Outer", {{"s", s}})); };
    const Build outerOptional = [](Owned &own, DDS_TypeCode *s) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // Outer starts empty and takes S as an optional member afterwards, hence index 0. Since
        // that member does not hold S by value, adding Outer to S is accepted.
        DDS_TypeCode *o = own(makeStruct("Outer", {}));
        EXPECT_EQ(DDS_TypeCode_add_member(o, "s", DDS_TYPECODE_MEMBER_ID_AUTO, s, DDS_TYPECODE_MEMBER_OPTIONAL, &ex),
                  0);
        return o;
    };
    // The serialized form of a type built from S, read through the core.
    std::vector<unsigned char> stream(4096);
    // Wraps another builder so that a case can test the serialized form of the same type. build is
    // captured by copy, as the returned function is kept in the table and called later; stream is
    // captured by reference because the result must outlive the call.
    const auto serialized = [&](const Build &build) {
        return [&stream, build](Owned &own, DDS_TypeCode *s) {
            Ex ex = DDS_TC_EXCEPTION_NONE;
            // out already points at the buffer, so the clone is written there, up to the size
            // passed below.
            DDS_TypeCode *out = reinterpret_cast<DDS_TypeCode *>(stream.data());
            DDS_TypeCodeFactory_clone_tc_no_mem(factory(), build(own, s), DDS_BOOLEAN_FALSE, &out,
                                                static_cast<DDS_UnsignedLong>(stream.size()), &ex);
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
            // Confirms that the type really is in serialized form; otherwise the case would only
            // repeat the check on ordinary type codes.
            EXPECT_TRUE(OVXCdrTypeCode_hasCdrRepresentation(out));
            // Points into stream, so it must not be given to own. The next serialized case
            // overwrites it.
            return out;
        };
    };
    // Refused cases reach S by value: directly, as a key, or through an alias, array, struct,
    // union case or base type. Accepted cases break that chain with a pointer, a pointer alias, an
    // optional member or a sequence, or do not use S at all. Serialized types must get the same
    // answers as the types they were made from.
    const Case cases[] = {
        {"itself", itself, false, required, false},
        {"itself as a key", itself, false, DDS_TYPECODE_MEMBER_KEY, false},
        {"alias", alias, false, required, false},
        {"array", array, false, required, false},
        {"array of an alias", [&](Owned &own, DDS_TypeCode *s) { return own(makeArray({4}, alias(own, s))); }, false,
         required, false},
        {"nested struct", outer, false, required, false},
        {"struct nested twice",
         [&](Owned &own, DDS_TypeCode *s) {
             // S lies two structs down, in Outer inside Outer2, so looking only at the direct
             // members of the new type is not enough.
             return own(makeStruct("Outer2", {{"o", outer(own, s)}}));
         },
         false, required, false},
        {"union case",
         [](Owned &own, DDS_TypeCode *s) {
             // A union counts as holding S by value even though S is just one of its cases.
             return own(makeUnion("Choice", &DDS_g_tc_long, -1, {{"s", s, {1}}}));
         },
         false, required, false},
        {"value type based on it",
         [](Owned &own, DDS_TypeCode *s) {
             Ex ex = DDS_TC_EXCEPTION_NONE;
             // S is the base here, not a member, so bases have to be followed as well.
             return own(DDS_TypeCodeFactory_create_value_tc(factory(), "Derived", 0, s, nullptr, &ex));
         },
         false, required, false},
        {"itself by pointer", itself, true, required, true},
        {"itself optional", itself, false, optional, true},
        {"alias by pointer", alias, true, required, true},
        {"pointer alias", [](Owned &own, DDS_TypeCode *s) { return own(makeAlias("SPointer", s, true)); }, false,
         required, true},
        {"sequence", [](Owned &own, DDS_TypeCode *s) { return own(makeSequence(10, s)); }, false, required, true},
        {"serialized nested struct", serialized(outer), false, required, false},
        {"nested struct holding it optionally", outerOptional, false, required, true},
        {"serialized nested struct holding it optionally", serialized(outerOptional), false, required, true},
        {"another struct",
         [](Owned &own, DDS_TypeCode *) {
             return own(makeStruct("T", {{"t", &DDS_g_tc_long}}));
         },
         false, required, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so the types of one case are deleted before the next S is
        // made.
        Owned own;
        DDS_TypeCode *s = own(makeStruct("S", {{"a", &DDS_g_tc_long}}));
        DDS_TypeCode *type = c.type(own, s);
        ASSERT_NE(type, nullptr);
        // Taken after the type is built and before the member is added, so any difference later
        // comes from the add call.
        const std::string before = text(s);
        Ex ex = DDS_TC_EXCEPTION_NONE;
        LogCapture log;
        const DDS_Long index = DDS_TypeCode_add_member_ex(s, "m", DDS_TYPECODE_MEMBER_ID_AUTO, type, c.flags,
                                                          DDS_PUBLIC_MEMBER, c.pointer, DDS_TYPECODE_NOT_BITFIELD, &ex);
        if (c.accepted) {
            // "a" has index 0, so the new member gets 1.
            EXPECT_EQ(index, 1);
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
            continue;
        }
        EXPECT_EQ(index, -1);
        EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        // The message names the new member and the struct that would contain itself, not the type
        // in between such as Outer.
        EXPECT_TRUE(log.contains("member 'm' would hold 'S' by value inside itself")) << log.all();
        // S had the single member "a", and the refused "m" must not show up in the count or the
        // text.
        expectUnchangedAndUsable(s, 1, before);
    }
}

// Unions and value types, through every operation that takes members or a
// base.
TEST(TypeCodeSelfContainment, UnionsAndValueTypes) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // One capture serves the whole test, so the message looked for near the end may come from any
    // call before it.
    LogCapture log;

    DDS_TypeCode *u = own(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {1}}}));
    const std::string before = text(u);
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    // Label 2 is free, as U's only case uses label 1, so a label clash cannot be the cause of the
    // refusal.
    const DDS_Long two = 2;
    ASSERT_TRUE(DDS_LongSeq_from_array(&labels, &two, 1));
    DDS_TypeCode *holdsU = own(makeStruct("HoldsU", {{"u", u}}));
    // By value this would put U inside HoldsU inside U.
    EXPECT_EQ(
        DDS_TypeCode_add_member_to_union(u, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, holdsU, DDS_BOOLEAN_FALSE, &ex),
        -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_EQ(DDS_TypeCode_member_count(u, &ex), 1u);
    EXPECT_EQ(text(u), before);
    // The union itself is refused even when flagged optional, whereas the same flag makes S
    // acceptable inside S in the table test.
    EXPECT_EQ(DDS_TypeCode_add_member(u, "c", 3, u, DDS_TYPECODE_MEMBER_OPTIONAL, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    // Same labels and same type as the refused call, now by pointer. Index 1 also shows that the
    // refused attempts left no member behind.
    EXPECT_EQ(
        DDS_TypeCode_add_member_to_union(u, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, holdsU, DDS_BOOLEAN_TRUE, &ex),
        1);
    DDS_LongSeq_finalize(&labels);
    // A union made in one call from members that hold one of its name.
    EXPECT_EQ(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {1}}, {"h", holdsU, {2}}}, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);

    DDS_TypeCode *v = own(DDS_TypeCodeFactory_create_value_tc(factory(), "V", 0, nullptr, nullptr, &ex));
    // Value types follow the rule too, and a private member is no exception.
    EXPECT_EQ(DDS_TypeCode_add_member_ex(v, "self", DDS_TYPECODE_MEMBER_ID_AUTO, v, DDS_TYPECODE_MEMBER_REQUIRED,
                                         DDS_PRIVATE_MEMBER, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, &ex),
              -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    // V had no members, so the count must still be 0 after the refusal.
    EXPECT_EQ(DDS_TypeCode_member_count(v, &ex), 0u);
    // A value type whose base bears its own name.
    EXPECT_EQ(DDS_TypeCodeFactory_create_value_tc(factory(), "V", 0, v, nullptr, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("base 'V' would hold 'V' by value inside itself")) << log.all();
    // The same base is accepted under the name W, so it was the shared name that caused the
    // refusal above and not V itself.
    EXPECT_NE(own(DDS_TypeCodeFactory_create_value_tc(factory(), "W", 0, v, nullptr, &ex)), nullptr);
}

// A struct that already holds a by-value cycle of its own (made through
// the reference accessors) is walked to an end, and accepted.
TEST(TypeCodeSelfContainment, ForeignCycleEndsTheWalk) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // long only holds the place until the member's type can be pointed back at the struct.
    DDS_TypeCode *loop = makeStruct("Loop", {{"next", &DDS_g_tc_long}});
    // Gives the address of the member's type pointer, so writing through it changes the struct in
    // place. next is used again at the end to undo the cycle.
    DDS_TypeCode **next = DDS_TypeCode_member_type_reference(loop, 0, &ex);
    ASSERT_NE(next, nullptr);
    *next = loop;
    // S is not part of the loop. A search for S that simply followed members would go from Loop to
    // next and back to Loop forever, so the walk has to end by itself.
    DDS_TypeCode *s = makeStruct("S", {});
    // Not copied: a copy of the cycle would never end either.
    EXPECT_EQ(DDS_TypeCode_add_member_exI(s, "l", DDS_TYPECODE_MEMBER_ID_AUTO, loop, DDS_TYPECODE_MEMBER_REQUIRED,
                                          DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD,
                                          DDS_BOOLEAN_FALSE, &ex),
              0);
    // Unhook before deleting: s then owns a name of its own and shares a
    // static type, and the loop no longer refers to itself.
    s->members[0].name = OVXOsapiUtility_strDuplicate("l");
    // The built-in long replaces the borrowed pointer, so deleting s does not reach loop.
    s->members[0].type = &DDS_g_tc_long;
    *next = &DDS_g_tc_long;
    // Neither type goes through Owned, because the cycle has to be undone before any delete runs.
    // s no longer refers to loop, which is then deleted on its own.
    destroy(s);
    destroy(loop);
}

}  // namespace
