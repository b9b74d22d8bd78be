// Member-path resolution over the filter's type nodes: the access steps
// written for members, unions, value-type bases, pointers and keys.
#include <cstddef>

#include "core/osapi/Heap.h"

#include "sqlfilter/SqlFilterFixture.h"
#include "src/sqlfilter/SqlFilterImpl.h"

namespace {

using namespace sqltest;

// Resolves member names against type nodes and checks the access program that results: which steps
// are appended, with which offsets, dereference counts and union labels. A test gets a node from
// root, clears the program with restart, then calls resolve once per name, feeding the returned
// node into the next call. program_ is shared by these calls and grows along the path, so a
// missing restart would mix the steps of two paths. Type codes built by a test go into owned_ for
// TearDown to destroy.
class MemberPath : public ::testing::Test {
protected:
    void TearDown() override {
        // Union tables are handed over through the context, and the test has to free them from the
        // library's heap.
        for (DDS_SqlFilterUnionLabel *t : context_.union_tables) {
            OVXOsapiHeap_freeArray(t);
        }
        for (OVXXCdrInterpreterPrograms &p : programs_) {
            OVXXCdrInterpreterPrograms_finalize(&p);
        }
        // Type codes go last because the interpreter programs finalized above were initialized
        // from them. Within owned_, a type stands before the types it refers to, as in derived,
        // base, inner.
        for (DDS_TypeCode *tc : owned_) {
            tctest::destroy(tc);
        }
    }
    // The caller passes a slot of programs_, so that TearDown finalizes what is initialized here.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    DDS_SqlFilterTypeNode *root(const DDS_TypeCode *tc, OVXXCdrInterpreterPrograms *programs) {
        EXPECT_TRUE(OVXXCdrInterpreterPrograms_initialize(programs, tc, nullptr, 0));
        return DDS_SqlFilter_typeNodeI(&context_, programs, tc);
    }
    // Resolves one name, starting a fresh program unless one is given.
    DDS_SqlFilterTypeNode *resolve(DDS_SqlFilterTypeNode *node, const char *name, DDS_Long *key = nullptr) {
        DDS_Boolean pending = DDS_BOOLEAN_FALSE;
        DDS_UnsignedLong offset = 0;
        DDS_Long depth = 0;
        DDS_UnsignedLong memberOffset = 0;
        // The key state goes in as well as out: -1 means nothing is known yet, while a caller's
        // key carries the parent's state on to the next name.
        DDS_Long noKey = -1;
        pointer_ = DDS_BOOLEAN_FALSE;
        return DDS_TypeCode_dereference_member_name(node, name, static_cast<DDS_Long>(std::strlen(name)), &pending,
                                                    &program_, &offset, &depth, &memberOffset,
                                                    key != nullptr ? key : &noKey, &pointer_);
    }
    // Step 0 is the load and last_step is back at 0, so the first step a name adds is step 1.
    void restart() {
        program_ = DDS_SqlFilterAccessProgram{};
        program_.steps[0].tag = DDS_SQLFILTER_STEP_LOAD;
    }
    const DDS_SqlFilterAccessStep &step(DDS_Long i) const { return program_.steps[i]; }

    TestType type_;
    DDS_SqlFilterLookupContext context_;
    OVXXCdrInterpreterPrograms programs_[2] = {};
    std::vector<DDS_TypeCode *> owned_;
    DDS_SqlFilterAccessProgram program_{};
    DDS_Boolean pointer_ = DDS_BOOLEAN_FALSE;
};

TEST_F(MemberPath, NestedNamesMergeIntoOneOffsetStep) {
    DDS_SqlFilterTypeNode *node = root(type_.type(), &programs_[0]);
    restart();
    node = resolve(node, "inner");
    ASSERT_NE(node, nullptr);
    node = resolve(node, "b");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type_code, &DDS_g_tc_double);
    // Two names but one step after the load: the offset of b is added to that of inner instead of
    // following it as a second step.
    ASSERT_EQ(program_.last_step, 1);
    EXPECT_EQ(step(1).tag, DDS_SQLFILTER_STEP_OFFSET);
    EXPECT_EQ(step(1).offset, static_cast<DDS_Long>(offsetof(Sample, inner) + offsetof(Inner, b)));
}

TEST_F(MemberPath, UnionCasesAndTheDiscriminator) {
    DDS_SqlFilterTypeNode *u = resolve(root(type_.type(), &programs_[0]), "u");
    ASSERT_NE(u, nullptr);
    // Drops the steps that led to u, so the offsets checked below are relative to the union
    // itself.
    restart();
    DDS_SqlFilterTypeNode *d = resolve(u, "_d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type_code, &DDS_g_tc_long);
    EXPECT_EQ(program_.last_step, 0);  // no union step for the discriminator
    restart();
    ASSERT_NE(resolve(u, "s"), nullptr);
    // Reaching a case takes the offset step first and then a union step that carries the labels
    // selecting it. The first label slot holds the number of labels, not a label.
    ASSERT_EQ(program_.last_step, 2);
    EXPECT_EQ(step(1).offset, static_cast<DDS_Long>(offsetof(U, s)));
    EXPECT_EQ(step(2).tag, DDS_SQLFILTER_STEP_UNION);
    EXPECT_EQ(step(2).index, 1);
    EXPECT_EQ(step(2).is_default, 0);
    EXPECT_EQ(step(2).labels[0].value, 4);  // four labels: 1, 2, 3, 4
}

TEST_F(MemberPath, OptionalMembersArePointersAndUnknownNamesAreLogged) {
    DDS_SqlFilterTypeNode *node = root(type_.type(), &programs_[0]);
    restart();
    ASSERT_NE(resolve(node, "opt"), nullptr);
    EXPECT_TRUE(pointer_);
    // The optional member is stored as a pointer: step 1 moves to the pointer and step 2 follows
    // it once.
    ASSERT_EQ(program_.last_step, 2);
    EXPECT_EQ(step(2).tag, DDS_SQLFILTER_STEP_DEREFERENCE);
    EXPECT_EQ(step(2).count, 1);
    LogCapture log;
    EXPECT_EQ(resolve(node, "nothing"), nullptr);
    EXPECT_TRUE(log.contains("member starting with [nothing] not found"));
    EXPECT_EQ(resolve(node, ""), nullptr);
}

// A pointer member whose type is a pointer alias: one dereference of two.
TEST_F(MemberPath, PointerAliasesMergeWithTheMembersDereference) {
    DDS_TypeCode *alias = tctest::makeAlias("P", &DDS_g_tc_long, true);
    owned_.push_back(alias);
    restart();
    // The node is built by hand around the alias, and the member below is marked as a pointer.
    // That flag gives one dereference and the pointer alias another, hence a single step with
    // count 2.
    DDS_SqlFilterTypeNode node{alias, nullptr, &context_};
    DDS_SqlFilterMemberNode member{&node, DDS_BOOLEAN_TRUE};
    DDS_SqlFilterTypeNode *reached = DDS_TypeCode_dereference_type(nullptr, &member, DDS_BOOLEAN_TRUE, &program_);
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->type_code, &DDS_g_tc_long);
    ASSERT_EQ(program_.last_step, 1);
    EXPECT_EQ(step(1).tag, DDS_SQLFILTER_STEP_DEREFERENCE);
    EXPECT_EQ(step(1).count, 2);
    // Without a member there is nothing to follow, and the result is null.
    EXPECT_EQ(DDS_TypeCode_dereference_type(nullptr, nullptr, DDS_BOOLEAN_FALSE, &program_), nullptr);
}

TEST_F(MemberPath, BaseMembersOfValueTypesAndKeys) {
    tctest::Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *inner = tctest::makeStruct("In", {{"x", &DDS_g_tc_short}, {"y", &DDS_g_tc_long}});
    DDS_TypeCode *base =
        tctest::makeStruct("Base", {{"k", &DDS_g_tc_octet, static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID), true},
                                    {"in", inner, static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_INVALID), true}});
    DDS_TypeCode *derived = DDS_TypeCodeFactory_create_value_tc(tctest::factory(), "Derived", 0, base, nullptr, &ex);
    // Registered before the assertions, so that a failing one still leaves the types to TearDown.
    owned_ = {derived, base, inner};
    ASSERT_NE(derived, nullptr);
    DDS_TypeCode_add_member(derived, "z", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_double,
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    // Mirrors the expected memory layout: the base's members come first, then those of the derived
    // type. With a four-byte DDS_Long and an eight-byte aligned double, in starts at 4, in.y lies
    // at 8 and z at 16.
    struct Layout {
        DDS_Octet k;
        struct {
            DDS_Short x;
            DDS_Long y;
        } in;
        DDS_Double z;
    };
    DDS_SqlFilterTypeNode *node = root(derived, &programs_[0]);
    ASSERT_NE(node, nullptr);
    restart();
    DDS_Long key = -1;
    DDS_SqlFilterTypeNode *in = resolve(node, "in", &key);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(key, 1);
    // Every member of a type without keys of its own inside a key is key.
    ASSERT_NE(resolve(in, "y", &key), nullptr);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(step(1).offset, static_cast<DDS_Long>(offsetof(Layout, in.y)));
    restart();
    // Forgets the 1 left by in and y; z belongs to the outer type and must be judged without a key
    // parent.
    key = -1;
    ASSERT_NE(resolve(node, "z", &key), nullptr);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(step(1).offset, static_cast<DDS_Long>(offsetof(Layout, z)));
}

TEST_F(MemberPath, ArrayIndexesParseLikeStrtol) {
    // Blanks are skipped before and after the number, so end lands on the closing character. A 0x
    // prefix selects hexadecimal (0x1F is 31), but a leading zero does not select octal: 010 gives
    // 10, not 8. Negative values are parsed, not refused.
    const struct {
        const char *text;
        DDS_Long value;
        char end;
    } cases[] = {{" 0x1F ]", 31, ']'}, {"010)", 10, ')'}, {"-1]", -1, ']'}};
    for (const auto &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(DDS_TypeCode_get_array_index(c.text, &end), c.value) << c.text;
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(*end, c.end) << c.text;
    }
}

}  // namespace
