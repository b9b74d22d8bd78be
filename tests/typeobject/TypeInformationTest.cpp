// Type information and type objects against another implementation: the
// TypeInformation an endpoint announces must be byte for byte what an
// independent IDL compiler generates for the same IDL, so that peers
// accept the announcement and find the same minimal and complete hashes.
// The expected bytes were produced once by that compiler and are kept here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/typeobject/TypeInformation.h"
#include "src/typeobject/TypeObjectCodec.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

using Bytes = std::vector<DDS_Octet>;

// @appendable struct ShapeType { @key string<128> color; long x; long y; long shapesize; };
const Bytes kShapeType = {
    0x60, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x40, 0x28, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x14,
    0x00, 0x00, 0x00, 0xf1, 0x17, 0x99, 0x95, 0x0e, 0x41, 0x6d, 0x02, 0xfe, 0x3e, 0x56, 0x5c, 0x2a, 0xc6,
    0xe6, 0x00, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x02, 0x10, 0x00, 0x40, 0x28, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
    0xf2, 0xce, 0x6d, 0x79, 0x13, 0x05, 0x8d, 0xaa, 0x30, 0x78, 0xa8, 0x8f, 0x98, 0x21, 0x96, 0x00, 0x84,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// struct KeyedSeq { @key unsigned long keyval; sequence<octet> baggage; };  (final)
const Bytes kKeyedSeq = {
    0x60, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x40, 0x28, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x14,
    0x00, 0x00, 0x00, 0xf1, 0x25, 0xed, 0x06, 0x69, 0xf5, 0x7a, 0x3d, 0xcd, 0x51, 0xc5, 0xf3, 0x26, 0xa3,
    0x35, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x02, 0x10, 0x00, 0x40, 0x28, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
    0xf2, 0xee, 0x23, 0x1c, 0x8e, 0x5f, 0xa6, 0xb7, 0x9a, 0xda, 0xb1, 0x39, 0x14, 0x29, 0x9c, 0x00, 0x62,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// enum Color { RED, GREEN, BLUE };
// typedef sequence<long, 5> LongSeq5;
// @final struct Point { double px; double py; };
// @mutable struct Top { @key long id; Color color; LongSeq5 numbers; Point pts[3];
//                       sequence<Point> many; @optional long maybe; string<300> big; };
// (everything final unless marked)
const Bytes kTop = {
    0xf0, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x40, 0x70, 0x00, 0x00, 0x00, 0x6c, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00,
    0x00, 0xf1, 0x0e, 0x7f, 0xe4, 0x14, 0xd7, 0xe8, 0xcc, 0xe3, 0x7b, 0xa9, 0xa8, 0x79, 0xec, 0x77, 0x00, 0xd8, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x4c, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xf1,
    0x75, 0x66, 0x92, 0x10, 0x36, 0x28, 0x75, 0xed, 0xaf, 0xa6, 0x3f, 0x86, 0x6d, 0x05, 0x00, 0x52, 0x00, 0x00, 0x00,
    0x14, 0x00, 0x00, 0x00, 0xf1, 0x03, 0x09, 0xde, 0xc7, 0x12, 0xf8, 0x44, 0xe6, 0x49, 0xa9, 0x23, 0x98, 0x33, 0x37,
    0x00, 0x18, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xf1, 0x80, 0xe8, 0x86, 0xca, 0x97, 0x41, 0xb8, 0xc4, 0x1e,
    0xad, 0x7f, 0xa8, 0xfc, 0x12, 0x00, 0x37, 0x00, 0x00, 0x00, 0x02, 0x10, 0x00, 0x40, 0x70, 0x00, 0x00, 0x00, 0x6c,
    0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xf2, 0x59, 0xa4, 0x32, 0xdc, 0x00, 0xad, 0xe3, 0x5c, 0x83, 0x7e, 0x5d,
    0x31, 0x27, 0xe2, 0x00, 0x1a, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x4c, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
    0x00, 0x14, 0x00, 0x00, 0x00, 0xf2, 0x03, 0xc2, 0x5e, 0x19, 0x10, 0xfe, 0xf8, 0x2a, 0x03, 0x07, 0xd7, 0x29, 0x68,
    0xff, 0x00, 0x77, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xf2, 0x49, 0x22, 0xf2, 0x66, 0xa6, 0x7c, 0xcf, 0x27,
    0xd8, 0xcb, 0xe4, 0x5d, 0x32, 0x72, 0x00, 0x2e, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0xf2, 0x5f, 0xb7, 0x6f,
    0x9a, 0xab, 0x69, 0xf6, 0x73, 0x4a, 0x8d, 0xea, 0xb3, 0x31, 0x28, 0x00, 0x51, 0x00, 0x00, 0x00,
};

std::string hex(const std::array<DDS_Octet, 14> &h) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (DDS_Octet o : h) {
        s += digits[o >> 4];
        s += digits[o & 15];
    }
    return s;
}

class TypeInformationTest : public ::testing::Test {
protected:
    Owned own;

    DDS_TypeCode *string(DDS_UnsignedLong bound) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return own(DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex));
    }
    DDS_TypeCode *shapeType() {
        return own(makeStruct("ShapeType",
                              {{"color", string(128), 0, true},
                               {"x", &DDS_g_tc_long, 1},
                               {"y", &DDS_g_tc_long, 2},
                               {"shapesize", &DDS_g_tc_long, 3}},
                              DDS_EXTENSIBLE_EXTENSIBILITY));
    }
    DDS_TypeCode *keyedSeq() {
        return own(makeStruct(
            "KeyedSeq",
            {{"keyval", &DDS_g_tc_ulong, 0, true}, {"baggage", own(makeSequence(0x7FFFFFFF, &DDS_g_tc_octet)), 1}},
            DDS_FINAL_EXTENSIBILITY));
    }
    DDS_TypeCode *top() {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_EnumMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_TypeCode *color =
            own(DDS_TypeCodeFactory_create_enum_tc_ex(factory(), "Color", DDS_FINAL_EXTENSIBILITY, &none, &ex));
        DDS_TypeCode_add_member_to_enum(color, "RED", 0, &ex);
        DDS_TypeCode_add_member_to_enum(color, "GREEN", 1, &ex);
        DDS_TypeCode_add_member_to_enum(color, "BLUE", 2, &ex);
        DDS_TypeCode *longSeq5 = own(makeAlias("LongSeq5", own(makeSequence(5, &DDS_g_tc_long))));
        DDS_TypeCode *point = own(
            makeStruct("Point", {{"px", &DDS_g_tc_double, 0}, {"py", &DDS_g_tc_double, 1}}, DDS_FINAL_EXTENSIBILITY));
        return own(makeStruct("Top",
                              {{"id", &DDS_g_tc_long, 0, true},
                               {"color", color, 1},
                               {"numbers", longSeq5, 2},
                               {"pts", own(makeArray({3}, point)), 3},
                               {"many", own(makeSequence(0x7FFFFFFF, point)), 4},
                               {"maybe", &DDS_g_tc_long, 5, false, true},
                               {"big", string(300), 6}},
                              DDS_MUTABLE_EXTENSIBILITY));
    }
};

TEST_F(TypeInformationTest, AnnouncedInformationIsWhatAnotherImplementationGeneratesForTheSameIdl) {
    const struct {
        const char *name;
        std::function<DDS_TypeCode *()> type;
        const Bytes *expected;
    } cases[] = {{"ShapeType", [&] { return shapeType(); }, &kShapeType},
                 {"KeyedSeq", [&] { return keyedSeq(); }, &kKeyedSeq},
                 {"Top", [&] { return top(); }, &kTop}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_TypeCode *tc = c.type();
        ASSERT_NE(tc, nullptr);
        const Bytes information = DDS_TypeInformation_fromTypeCodeI(tc);
        DDS_TypeInformationI ours;
        DDS_TypeInformationI theirs;
        ASSERT_TRUE(DDS_TypeInformation_parseI(information.data(), information.size(), &ours));
        ASSERT_TRUE(DDS_TypeInformation_parseI(c.expected->data(), c.expected->size(), &theirs));
        // The hashes first, for a readable failure.
        EXPECT_EQ(hex(ours.minimal.type.hash), hex(theirs.minimal.type.hash));
        EXPECT_EQ(hex(ours.complete.type.hash), hex(theirs.complete.type.hash));
        EXPECT_EQ(information, *c.expected);
    }
}

TEST_F(TypeInformationTest, KnownTypesAreFoundByEitherIdentifierWithTheirDependencies) {
    const Bytes information = DDS_TypeInformation_fromTypeCodeI(top());
    DDS_TypeInformationI parsed;
    ASSERT_TRUE(DDS_TypeInformation_parseI(information.data(), information.size(), &parsed));
    for (const DDS_TypeIdentifierWithDependenciesI *w : {&parsed.minimal, &parsed.complete}) {
        ASSERT_TRUE(w->present);
        EXPECT_EQ(w->dependentCount, 3);
        std::vector<DDS_Octet> object;
        ASSERT_TRUE(DDS_TypeInformation_findObjectI(w->type.kind, w->type.hash.data(), &object));
        EXPECT_EQ(object.size(), w->type.serializedSize);
        EXPECT_EQ(OVXCdrTypeObject_hash(object), w->type.hash);
        std::vector<DDS_TypeIdentifierWithSizeI> dependencies;
        ASSERT_TRUE(DDS_TypeInformation_findDependenciesI(w->type.kind, w->type.hash.data(), &dependencies));
        EXPECT_EQ(dependencies, w->dependencies);
        for (const DDS_TypeIdentifierWithSizeI &d : dependencies) {
            EXPECT_TRUE(DDS_TypeInformation_findObjectI(d.kind, d.hash.data(), &object));
            EXPECT_EQ(object.size(), d.serializedSize);
        }
    }
    // The complete objects convert back to the type.
    DDS_TypeObject *object = DDS_TypeInformation_findTypeObjectI(information);
    ASSERT_NE(object, nullptr);
    DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(object);
    ASSERT_NE(back, nullptr);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_TRUE(DDS_TypeCode_equal(top(), back, &ex));
    destroy(back);
    DDS_TypeObject_delete(object);
    const DDS_Octet unknown[14] = {1, 2, 3};
    std::vector<DDS_Octet> none;
    EXPECT_FALSE(DDS_TypeInformation_findObjectI(0xF1, unknown, &none));
}

// Receivers bound the parameter's length and drop an endpoint whose
// information exceeds it: a type with many dependencies lists some and
// counts them all, and every one stays known.
TEST_F(TypeInformationTest, ATypeWithManyDependenciesListsSomeAndCountsThemAll) {
    constexpr int kMembers = 400;
    std::vector<std::string> names;
    std::vector<DDS_TypeCode *> members;
    // Leaves differ in their member's name: minimal objects name no type.
    for (int i = 0; i < kMembers; ++i) {
        names.push_back("m" + std::to_string(i));
    }
    for (int i = 0; i < kMembers; ++i) {
        members.push_back(own(makeStruct(("Leaf" + std::to_string(i)).c_str(),
                                         {{names[static_cast<std::size_t>(i)].c_str(), &DDS_g_tc_long, 0}},
                                         DDS_FINAL_EXTENSIBILITY)));
    }
    DDS_TypeCode *wide = own(makeStruct("Wide", {}, DDS_FINAL_EXTENSIBILITY));
    Ex ex = DDS_TC_EXCEPTION_NONE;
    for (int i = 0; i < kMembers; ++i) {
        ASSERT_GE(DDS_TypeCode_add_member(wide, names[static_cast<std::size_t>(i)].c_str(), static_cast<DDS_Long>(i),
                                          members[static_cast<std::size_t>(i)], DDS_TYPECODE_MEMBER_REQUIRED, &ex),
                  0);
    }
    const Bytes information = DDS_TypeInformation_fromTypeCodeI(wide);
    ASSERT_FALSE(information.empty());
    EXPECT_LE(information.size(), 16384u);
    DDS_TypeInformationI parsed;
    ASSERT_TRUE(DDS_TypeInformation_parseI(information.data(), information.size(), &parsed));
    for (const DDS_TypeIdentifierWithDependenciesI *w : {&parsed.minimal, &parsed.complete}) {
        EXPECT_EQ(w->dependentCount, kMembers);
        EXPECT_LT(w->dependencies.size(), static_cast<std::size_t>(kMembers));
        std::vector<DDS_TypeIdentifierWithSizeI> all;
        ASSERT_TRUE(DDS_TypeInformation_findDependenciesI(w->type.kind, w->type.hash.data(), &all));
        EXPECT_EQ(all.size(), static_cast<std::size_t>(kMembers));
    }
    DDS_TypeObject *object = DDS_TypeInformation_findTypeObjectI(information);
    ASSERT_NE(object, nullptr);
    DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(object);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(DDS_TypeCode_equal(wide, back, &ex));
    destroy(back);
    DDS_TypeObject_delete(object);
}

// @final union Choice switch (long) { case 1: case 2: Point p; case 3: string name; default: short other; };
// as a minimal type object: the other implementation numbers the cases
// from 0 where this library's type codes number them from 1 (0 is the
// discriminator's), so its bytes are taken with the ids this library gives.
TEST_F(TypeInformationTest, MinimalUnionMarksItsDiscriminatorAndDefaultCaseAsOtherImplementationsDo) {
    const Bytes expected = {
        0x70, 0x00, 0x00, 0x00, 0xf1, 0x52, 0x01, 0x00,  // DHEADER, EK_MINIMAL, TK_UNION, IS_FINAL
        0x00, 0x00, 0x00, 0x00,                          // empty header
        0x03, 0x00, 0x00, 0x00, 0x11, 0x00, 0x04, 0x00,  // discriminator: TRY_CONSTRUCT1 | MUST_UNDERSTAND, long
        0x5c, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // three cases
        0x28, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xf1, 0x80, 0xe8, 0x86, 0xca,
        0x97, 0x41, 0xb8, 0xc4, 0x1e, 0xad, 0x7f, 0xa8, 0xfc, 0x12, 0x00, 0x00, 0x00, 0x02, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x83, 0x87, 0x8c, 0x91,  // p: Point, labels 1 2
        0x14, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x70, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x03, 0x00, 0x00, 0x00, 0xb0, 0x68, 0x93, 0x1c,  // name: string, label 3
        0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x41, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x79, 0x5f, 0x32, 0x02};  // other: IS_DEFAULT, short, no labels
    DDS_TypeCode *point =
        own(makeStruct("Point", {{"px", &DDS_g_tc_double, 0}, {"py", &DDS_g_tc_double, 1}}, DDS_FINAL_EXTENSIBILITY));
    // The default case holds the marker label, which stands for none.
    const struct {
        const char *name;
        const DDS_TypeCode *type;
        std::vector<DDS_Long> labels;
    } cases[] = {{"p", point, {1, 2}}, {"name", string(0x7FFFFFFF), {3}}, {"other", &DDS_g_tc_short, {1073741825}}};
    DDS_UnionMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_UnionMemberSeq_ensure_length(&members, 3, 3));
    DDS_Long i = 0;
    for (const auto &c : cases) {
        DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(&members, i++);
        m->name = const_cast<char *>(c.name);
        m->type = const_cast<DDS_TypeCode *>(c.type);
        ASSERT_TRUE(DDS_LongSeq_from_array(&m->labels, c.labels.data(), static_cast<DDS_Long>(c.labels.size())));
    }
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *choice = own(DDS_TypeCodeFactory_create_union_tc_ex(factory(), "Choice", DDS_FINAL_EXTENSIBILITY,
                                                                      &DDS_g_tc_long, 2, &members, &ex));
    DDS_UnionMemberSeq_finalize(&members);
    std::vector<OVXCdrTypeObjectBlob> objects;
    ASSERT_TRUE(OVXCdrTypeObject_buildObjects(choice, OVXCdrEquivalenceKind::MINIMAL, objects));
    ASSERT_EQ(objects.size(), 2u);  // Choice, then Point
    EXPECT_EQ(objects.front(), expected);
    // The complete object reads back with the default case and its marker.
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(choice);
    ASSERT_NE(object, nullptr);
    DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(object);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(DDS_TypeCode_equal(choice, back, &ex));
    destroy(back);
    DDS_TypeObject_delete(object);
}

// The byte order of the announcement is the peer's; members a peer leaves
// out or adds are tolerated; what does not add up is refused.
TEST(TypeInformationParse, ReadsEitherByteOrderToleratesMissingMembersAndRefusesBrokenOnes) {
    const Bytes &le = kShapeType;
    // The same information big endian: every 4-octet word but the hashes
    // reversed; the identifier and its padding are octets.
    Bytes be = le;
    for (std::size_t at : {0, 4, 8, 12, 16, 36, 40, 44, 48, 52, 56, 60, 64, 84, 88, 92, 96}) {
        std::reverse(be.begin() + static_cast<long>(at), be.begin() + static_cast<long>(at) + 4);
    }
    DDS_TypeInformationI a;
    DDS_TypeInformationI b;
    ASSERT_TRUE(DDS_TypeInformation_parseI(le.data(), le.size(), &a));
    ASSERT_TRUE(DDS_TypeInformation_parseI(be.data(), be.size(), &b));
    EXPECT_EQ(a.minimal.type, b.minimal.type);
    EXPECT_EQ(a.complete.type, b.complete.type);
    EXPECT_EQ(a.complete.type.serializedSize, 0x84u);

    // Only the complete member (what older announcements of ours held).
    Bytes completeOnly = {0x30, 0, 0, 0};
    completeOnly.insert(completeOnly.end(), le.begin() + 52, le.end());
    DDS_TypeInformationI c;
    ASSERT_TRUE(DDS_TypeInformation_parseI(completeOnly.data(), completeOnly.size(), &c));
    EXPECT_FALSE(c.minimal.present);
    EXPECT_EQ(c.complete.type, a.complete.type);
    DDS_Octet hash[14];
    ASSERT_TRUE(DDS_TypeInformation_completeHashI(completeOnly.data(), completeOnly.size(), hash));
    EXPECT_EQ(std::memcmp(hash, a.complete.type.hash.data(), 14), 0);

    // An empty TypeInformation names nothing.
    const Bytes empty = {0, 0, 0, 0};
    DDS_TypeInformationI e;
    ASSERT_TRUE(DDS_TypeInformation_parseI(empty.data(), empty.size(), &e));
    EXPECT_FALSE(e.minimal.present || e.complete.present);
    EXPECT_FALSE(DDS_TypeInformation_completeHashI(empty.data(), empty.size(), hash));

    // Every truncation, and lengths that overrun, are refused.
    for (std::size_t n = 1; n < le.size(); ++n) {
        DDS_TypeInformationI t;
        EXPECT_FALSE(DDS_TypeInformation_parseI(le.data(), n, &t)) << n;
    }
    Bytes overrun = le;
    overrun[8] = 0xff;  // the minimal member's length
    DDS_TypeInformationI o;
    EXPECT_FALSE(DDS_TypeInformation_parseI(overrun.data(), overrun.size(), &o));
    Bytes manyDependencies = le;
    manyDependencies[48] = 0xff;  // the minimal member's sequence count
    manyDependencies[49] = 0xff;
    EXPECT_FALSE(DDS_TypeInformation_parseI(manyDependencies.data(), manyDependencies.size(), &o));
}

}  // namespace
