// The serialized form of a type code keeps every field of the native form,
// annotation strings and resource names included, whatever byte order it was
// written in; loaded blocks answer the annotation accessors in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cdr/typecode/TypeCode.h"
#include "src/typecode/TypeCodeImpl.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

using Annotations = OVXXCdrTypeCodeAnnotations;
using Mutation = std::function<void(Annotations &)>;

// Three characters and a terminating zero. Line-for-line comparison by memcmp over sizeof kWide
// covers the terminator too, so a loaded string that lost it would fail.
const DDS_Wchar kWide[] = {0x3B1, 0x3B2, 0x263A, 0};

// Builds a tagged value: everything is zeroed, the kind is stored, then the callback writes one
// union field. Nothing checks that the field fits the kind, so a caller passing DDS_TK_SHORT has
// to set short_value itself.
DDS_AnnotationParameterValue value(DDS_UnsignedLong kind, std::function<void(DDS_AnnotationParameterValue &)> set) {
    DDS_AnnotationParameterValue v{};
    v.kind = kind;
    set(v);
    return v;
}

// Replaces an annotation block by the defaults changed by mutate (the block
// copies the strings it is given).
void annotate(Annotations *target, const Mutation &mutate) {
    // A fatal assertion leaves only this function. The caller carries on, and the test is marked
    // as failed.
    ASSERT_NE(target, nullptr);
    // Starting from the initializer and not from the target means that a second call on the same
    // block does not add to the first: fields that mutate leaves alone go back to their defaults.
    Annotations source = OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER;
    mutate(source);
    // The old contents are given up before the copy fills the block. The local source is never
    // finalized, because its strings are literals or static arrays that it does not own.
    OVXXCdrTypeCodeAnnotations_finalize(target);
    ASSERT_TRUE(OVXXCdrTypeCodeAnnotations_copy(target, &source));
}

// Edits the member's annotations through the pointer the accessor returns, so the type code itself
// changes. A bad index shows up as the null check failing in annotate; the exception code is not
// looked at.
void annotateMember(DDS_TypeCode *tc, DDS_UnsignedLong index, const Mutation &mutate) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    annotate(DDS_TypeCode_member_annotations(tc, index, &ex), mutate);
}

// An 8-aligned buffer.
struct Block {
    // Elements of eight bytes give the alignment, which a vector of bytes would not promise. The
    // words start as zero.
    std::vector<std::uint64_t> words;
    // Rounds up to whole words: 13 bytes give (13 + 7) / 8 = 2 words, which is 16 bytes. The
    // capacity can therefore exceed the size asked for by up to 7 bytes.
    explicit Block(std::size_t bytes) : words((bytes + 7) / 8) {}
    unsigned char *data() { return reinterpret_cast<unsigned char *>(words.data()); }
    // Only a view of the same address. The accessors accept it once the bytes have been loaded;
    // before that they report a bad type code.
    DDS_TypeCode *tc() { return reinterpret_cast<DDS_TypeCode *>(words.data()); }
    // Tells whether a pointer leads into this buffer, with the end excluded. Tests use it to
    // distinguish data read in place from data held elsewhere.
    bool holds(const void *p) {
        const auto *q = static_cast<const unsigned char *>(p);
        return q >= data() && q < data() + words.size() * 8;
    }
};

// Writes tc in the byte order asked for and loads the block.
DDS_UnsignedLong writeAndLoad(const DDS_TypeCode *tc, Block &block, bool littleEndian) {
    // Receives the number of bytes written. Loading is given this length and not the capacity,
    // which may be larger through rounding.
    DDS_UnsignedLong length = 0;
    // These checks are the non-fatal kind because the function returns a value, and gtest's fatal
    // assertions compile only in functions returning void.
    EXPECT_TRUE(OVXCdrTypeCode_serialize_w_order(
        tc, block.data(), static_cast<DDS_UnsignedLong>(block.words.size() * 8), &length, littleEndian));
    EXPECT_TRUE(OVXCdrTypeCode_initialize_stream(block.data(), length));
    return length;
}

// Serializes in the byte order of the machine and returns exactly the bytes written, so that two
// results can be compared with ==. The vector is not loaded as a type code; tests that need that
// copy the bytes into a Block.
std::vector<unsigned char> hostBytes(const DDS_TypeCode *tc) {
    // Six bytes more than the reported size are offered as capacity. The resize below cuts off
    // whatever was not written, so the slack never enters a comparison.
    std::vector<unsigned char> out(OVXCdrTypeCode_get_serialized_size(0, tc) + 6);
    DDS_UnsignedLong length = 0;
    EXPECT_TRUE(OVXCdrTypeCode_serialize(tc, out.data(), static_cast<DDS_UnsignedLong>(out.size()), &length));
    out.resize(length);
    return out;
}

// Builds its types from the leaves up, ending in one struct that contains the others, and attaches
// annotations of many kinds to them. Each test gets a freshly built set, so a test may alter a
// type, as the kind word test does with point.
class SerializedForm : public ::testing::Test {
protected:
    void SetUp() override {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // The bound of 8 leaves room for the five characters of "eight", used below as the default
        // of the member with this type.
        bounded = own(DDS_TypeCodeFactory_create_string_tc(factory(), 8, &ex));
        unbounded = own(DDS_TypeCodeFactory_create_string_tc(factory(), 0x7FFFFFFF, &ex));
        wide = own(DDS_TypeCodeFactory_create_wstring_tc(factory(), 4, &ex));
        color = own(makeEnum("Color", {{"RED", 1}, {"GREEN", 5}}));
        // The member x is a key with id 0; y is optional with id 1. This is also the type whose
        // bytes the malformed block test damages.
        point = own(makeStruct("Point", {{"x", &DDS_g_tc_long, 0, true}, {"y", &DDS_g_tc_double, 1, false, true}},
                               DDS_FINAL_EXTENSIBILITY));
        // Has to come before the union and the alias are built from point: they take copies, so
        // limits set later would not reach the nested occurrences.
        annotateMember(point, 0, [](Annotations &a) {
            a.min_value = value(DDS_TK_LONG, [](auto &v) { v.value.long_value = -7; });
            a.max_value = value(DDS_TK_LONG, [](auto &v) { v.value.long_value = 70000; });
        });
        // The discriminator is a short and the default member is the one at index 1, "b". Member
        // "a" carries three labels, one of them negative, so both the label count and the sign
        // have to survive.
        choice = own(makeUnion("Choice", &DDS_g_tc_short, 1,
                               {{"a", point, {1, 7, -3}}, {"b", &DDS_g_tc_octet, {2}}, {"c", wide, {4}}}));
        node = own(makeRecursiveNode());
        // Twelve members, none with an explicit id. The member indices used below, and in the
        // tests, follow this order, so inserting a member means renumbering them.
        sample = own(makeStruct("Sample",
                                {{"octet", &DDS_g_tc_octet},
                                 {"short", &DDS_g_tc_short},
                                 {"double", &DDS_g_tc_double},
                                 {"wchar", &DDS_g_tc_wchar},
                                 {"name", bounded},
                                 {"text", unbounded},
                                 {"wide", wide},
                                 {"color", color},
                                 {"choice", choice},
                                 {"matrix", own(makeArray({2, 3}, bounded))},
                                 {"points", own(makeSequence(10, own(makeAlias("PointAlias", point, true))))},
                                 {"tree", node}},
                                DDS_MUTABLE_EXTENSIBILITY));
        // This is the block of the type itself, apart from those of its members. A fresh block has
        // distribution kind 2, serialize 1 and representation mask 5; the values here differ from
        // these, so a field that was dropped cannot pass for one that was kept.
        annotate(DDS_TypeCode_annotations(sample, nullptr), [](Annotations &a) {
            a.resource_class = const_cast<char *>("Telemetry");
            a.resource_owner = const_cast<char *>("Ground station");
            a.root_resource = 1;
            a.resource = 1;
            a.observable = 1;
            a.distribution_kind = 1;
            a.serialize = 0;
            a.allowed_data_representation_mask = 4;
        });
        annotateMember(sample, 0, [](Annotations &a) {
            a.default_value = value(DDS_TK_OCTET, [](auto &v) { v.value.octet_value = 0xA5; });
        });
        // Two-byte values with unequal bytes: -300 is 0xFED4 and would read as 0xD4FE if its bytes
        // were left unturned. The negative ones also show whether the sign is kept.
        annotateMember(sample, 1, [](Annotations &a) {
            a.default_value = value(DDS_TK_SHORT, [](auto &v) { v.value.short_value = -2; });
            a.min_value = value(DDS_TK_SHORT, [](auto &v) { v.value.short_value = -300; });
            a.max_value = value(DDS_TK_SHORT, [](auto &v) { v.value.short_value = 300; });
        });
        annotateMember(sample, 2, [](Annotations &a) {
            a.default_value = value(DDS_TK_DOUBLE, [](auto &v) { v.value.double_value = 2.5e-3; });
        });
        annotateMember(sample, 3, [](Annotations &a) {
            a.default_value = value(DDS_TK_WCHAR, [](auto &v) { v.value.wchar_value = 0x263A; });
        });
        // Puts four strings on one member: default, minimum, maximum and resource class. Each has
        // to be found again separately after the block is loaded.
        annotateMember(sample, 4, [](Annotations &a) {
            a.default_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("eight"); });
            a.min_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("a"); });
            a.max_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("zz"); });
            a.resource_class = const_cast<char *>("label");
        });
        annotateMember(sample, 5, [](Annotations &a) {
            a.default_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>(""); });
        });
        annotateMember(sample, 6, [](Annotations &a) {
            a.default_value =
                value(DDS_TK_WSTRING, [](auto &v) { v.value.wstring_value = const_cast<DDS_Wchar *>(kWide); });
        });
        // An enum default holds the ordinal and not the member index: 5 is GREEN, which stands at
        // index 1.
        annotateMember(sample, 7, [](Annotations &a) {
            a.default_value = value(DDS_TK_ENUM, [](auto &v) { v.value.enum_value = 5; });
        });
    }

    // Calling it registers a type code and hands the same pointer back, which is how the fields
    // below are filled. Type codes that a test does not register are passed to destroy or deleted
    // explicitly.
    Owned own;
    DDS_TypeCode *bounded = nullptr;
    DDS_TypeCode *unbounded = nullptr;
    DDS_TypeCode *wide = nullptr;
    DDS_TypeCode *color = nullptr;
    DDS_TypeCode *point = nullptr;
    DDS_TypeCode *choice = nullptr;
    DDS_TypeCode *node = nullptr;
    DDS_TypeCode *sample = nullptr;
};

// Takes the host-order bytes as the reference, writes each type in both orders, loads the result
// and compares it with the native original. Whatever the machine, one of the two passes has to
// turn the bytes.
TEST_F(SerializedForm, EveryFieldRoundTripsInBothByteOrders) {
    const std::vector<std::pair<const char *, DDS_TypeCode *>> types = {
        {"long", &DDS_g_tc_long}, {"wide string", wide}, {"enum", color},        {"struct", point},
        {"union", choice},        {"recursive", node},   {"everything", sample},
    };
    for (const auto &[what, tc] : types) {
        const std::vector<unsigned char> expected = hostBytes(tc);
        for (bool little : {true, false}) {
            SCOPED_TRACE(std::string(what) + (little ? " little-endian" : " big-endian"));
            // Sized from the host-order form, so the foreign order has to fit in the same space.
            // The length check that follows demands that it is exactly as long.
            Block block(expected.size());
            const DDS_UnsignedLong length = writeAndLoad(tc, block, little);
            ASSERT_EQ(length, expected.size());
            Ex ex = DDS_TC_EXCEPTION_NONE;
            // Compared both ways round, since a block on the left and a native type on the left
            // are different inputs to the comparison.
            EXPECT_TRUE(DDS_TypeCode_equal(block.tc(), tc, &ex));
            EXPECT_TRUE(DDS_TypeCode_equal(tc, block.tc(), &ex));
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
            // Written again, the loaded block gives the bytes of the original.
            EXPECT_EQ(hostBytes(block.tc()), expected);
        }
    }
}

// Compares the raw bytes of the two orders first, then shows that a block has to be loaded before
// it can be read, and that loading accepts the foreign order.
TEST_F(SerializedForm, TheOtherByteOrderIsTheSameBlockTurned) {
    const std::vector<unsigned char> host = hostBytes(sample);
    // Byte 4 records the order: 1 for little-endian, 0 for big-endian. Being a single byte, it can
    // be read before the order is known.
    const bool hostLittle = host[4] == 1;
    Block other(host.size());
    DDS_UnsignedLong length = 0;
    ASSERT_TRUE(OVXCdrTypeCode_serialize_w_order(sample, other.data(), static_cast<DDS_UnsignedLong>(host.size()),
                                                 &length, !hostLittle));
    // The marker and the fixed fields read reversed; strings stay as they are.
    EXPECT_EQ(other.data()[4], hostLittle ? 0 : 1);
    // The first four bytes form one number, so byte 0 of one block equals byte 3 of the other,
    // byte 1 equals byte 2, and so on.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(other.data()[i], host[3 - i]);
    }
    // Six bytes, as many as "Sample" has, are taken at the same offset in both blocks and must
    // match unreversed. The offset is tied to the layout: a change in the size of what precedes
    // the name moves it.
    const std::string name(reinterpret_cast<const char *>(host.data()) + 152, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(other.data()) + 152, 6), name);
    // A block in host order is no type code either until it is loaded.
    Block unloaded(host.size());
    // The bytes are complete and in the right order, yet without the loading call the accessor
    // returns 0 and reports a bad type code.
    std::memcpy(unloaded.data(), host.data(), host.size());
    Ex ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_EQ(DDS_TypeCode_member_count(unloaded.tc(), &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    // The loader works on the buffer itself, so the foreign-order block becomes readable where it
    // lies, without a second buffer.
    ASSERT_TRUE(OVXCdrTypeCode_initialize_stream(other.data(), length));
    EXPECT_TRUE(OVXCdrTypeCode_initialize_stream(other.data(), length));  // loading again changes nothing
    EXPECT_EQ(DDS_TypeCode_member_count(other.tc(), &ex), 12u);
    EXPECT_TRUE(DDS_TypeCode_equal(other.tc(), sample, &ex));
}

// Clones into a caller's buffer, reads every kind of annotation there, then makes a heap copy and
// wipes the buffer to prove that the copy stands alone.
TEST_F(SerializedForm, AnnotationsAreReadInPlaceAndFollowACopy) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    Block block(hostBytes(sample).size());
    DDS_TypeCode *out = block.tc();
    // On entry out already points at the buffer, and the size is given in bytes. The result can be
    // read straight away; no separate loading call follows.
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), sample, DDS_BOOLEAN_FALSE, &out,
                                        static_cast<DDS_UnsignedLong>(block.words.size() * 8), &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    const DDS_AnnotationParameterValue *text = DDS_TypeCode_member_default_value(out, 4, &ex);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->kind, static_cast<DDS_UnsignedLong>(DDS_TK_STRING));
    EXPECT_STREQ(text->value.string_value, "eight");
    // Both the value record and the characters it points to lie inside the buffer, so the accessor
    // handed out no separate allocation.
    EXPECT_TRUE(block.holds(text) && block.holds(text->value.string_value));
    const Annotations *name = DDS_TypeCode_member_annotations(out, 4, &ex);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->max_value.value.string_value, "zz");
    EXPECT_STREQ(name->resource_class, "label");
    const DDS_Wchar *w = DDS_TypeCode_member_default_value(out, 6, &ex)->value.wstring_value;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::memcmp(w, kWide, sizeof kWide), 0);
    EXPECT_EQ(DDS_TypeCode_member_annotations(out, 1, &ex)->min_value.value.short_value, -300);
    // Exact equality is right for this double: the same eight bytes are expected back, with no
    // arithmetic or text conversion between.
    EXPECT_EQ(DDS_TypeCode_member_default_value(out, 2, &ex)->value.double_value, 2.5e-3);
    const Annotations *top = DDS_TypeCode_annotations(out, &ex);
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->resource_class, "Telemetry");
    EXPECT_STREQ(top->resource_owner, "Ground station");
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);

    // A heap copy of the block points into its own bytes.
    DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(factory(), out, &ex);
    ASSERT_NE(copy, nullptr);
    const char *moved = DDS_TypeCode_member_default_value(copy, 4, &ex)->value.string_value;
    EXPECT_STREQ(moved, "eight");
    EXPECT_FALSE(block.holds(moved));
    // Any pointer in the copy that still led into the old block would now read zeros, so the
    // checks after this line would fail. Pointers taken from the block earlier, such as text and
    // top, must not be used from here on.
    std::memset(block.data(), 0, block.words.size() * 8);
    EXPECT_STREQ(DDS_TypeCode_annotations(copy, &ex)->resource_owner, "Ground station");
    EXPECT_TRUE(DDS_TypeCode_equal(copy, sample, &ex));
    destroy(copy);
}

// The language-binding and transfer-mode flags of the kind word are read
// from a block and carried by the copies made of it.
TEST_F(SerializedForm, KindWordFlagsSurviveTheBlock) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Set directly on the native type and before serializing, since the block holds the state at
    // the time of writing.
    point->kind_word |= DDS_TK_FLAG_FLAT_DATA | DDS_TK_FLAG_SHMEM_REF;
    Block block(hostBytes(point).size());
    // Written big-endian, so on a little-endian machine the flags are read from a kind word that
    // had to be turned first.
    writeAndLoad(point, block, false);
    EXPECT_TRUE(DDS_TypeCode_is_flat_data_language_binding(block.tc(), &ex));
    EXPECT_TRUE(DDS_TypeCode_is_shmem_ref_transfer_mode(block.tc(), &ex));
    // The source of each copy is the loaded block, not the native type. Flags and equality with
    // the original have to hold at each of the three levels.
    for (DDS_UnsignedLong level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), block.tc(), level, &ex);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(DDS_TypeCode_is_flat_data_language_binding(copy, &ex));
        EXPECT_TRUE(DDS_TypeCode_is_shmem_ref_transfer_mode(copy, &ex));
        EXPECT_TRUE(DDS_TypeCode_equal(copy, point, &ex));
        destroy(copy);
    }
}

// For each listed change, builds two structs that differ in that one annotation field and expects
// inequality, both between native forms and between a loaded block and a native form.
TEST_F(SerializedForm, EqualitySeesEveryAnnotationField) {
    // Each entry is applied on top of base, so the other fields stay equal. Some differ subtly:
    // "Label" against "label" changes only the case of one letter, and the string maximum is
    // removed by setting its kind to 0 while the pointer stays.
    const std::vector<std::pair<const char *, Mutation>> changes = {
        {"string default", [](Annotations &a) { a.default_value.value.string_value = const_cast<char *>("nine"); }},
        {"string minimum", [](Annotations &a) { a.min_value.value.string_value = const_cast<char *>("b"); }},
        {"string maximum", [](Annotations &a) { a.max_value.kind = 0; }},
        {"numeric default",
         [](Annotations &a) { a.default_value = value(DDS_TK_LONG, [](auto &v) { v.value.long_value = 1; }); }},
        {"resource class", [](Annotations &a) { a.resource_class = const_cast<char *>("Label"); }},
        {"resource owner", [](Annotations &a) { a.resource_owner = const_cast<char *>("me"); }},
        {"root resource", [](Annotations &a) { a.root_resource = 1; }},
        {"distribution", [](Annotations &a) { a.distribution_kind = 0; }},
        {"serialize", [](Annotations &a) { a.serialize = 0; }},
    };
    const Mutation base = [](Annotations &a) {
        a.default_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("eight"); });
        a.min_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("a"); });
        a.max_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("zz"); });
        a.resource_class = const_cast<char *>("label");
    };
    DDS_TypeCode *reference = own(makeStruct("S", {{"s", bounded}}));
    annotateMember(reference, 0, base);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        DDS_TypeCode *changed = own(makeStruct("S", {{"s", bounded}}));
        // The base has to run first, or it would overwrite the change. Capturing by reference is
        // fine because the callback is used up within this call.
        annotateMember(changed, 0, [&](Annotations &a) {
            base(a);
            change(a);
        });
        EXPECT_FALSE(DDS_TypeCode_equal(changed, reference, &ex));
        Block block(hostBytes(changed).size());
        writeAndLoad(changed, block, true);
        EXPECT_FALSE(DDS_TypeCode_equal(block.tc(), reference, &ex));
        // The counterpart of the check above: the block equals the type it was written from, so
        // the inequality comes from the change and not from something lost in writing.
        EXPECT_TRUE(DDS_TypeCode_equal(block.tc(), changed, &ex));
    }
    // The same change on the type's own block.
    DDS_TypeCode *owned = own(makeStruct("S", {{"s", bounded}}));
    // The member annotations match the reference exactly, which leaves the owner set on the struct
    // itself as the only difference.
    annotateMember(owned, 0, base);
    annotate(DDS_TypeCode_annotations(owned, &ex), [](Annotations &a) { a.resource_owner = const_cast<char *>("x"); });
    EXPECT_FALSE(DDS_TypeCode_equal(owned, reference, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
}

// Damages one thing at a time in the bytes of a valid block and expects loading to fail, then
// loads the undamaged bytes to show that the refusals came from the damage.
TEST_F(SerializedForm, MalformedBlocksAreRefused) {
    const std::vector<unsigned char> good = hostBytes(point);
    const std::size_t length = good.size();
    // Offsets in the root node: name at 20, content at 24, member entries at
    // 44; in each member entry the name at 0 and the annotation record at 40,
    // its default value's string offset at 4.
    auto u32 = [](std::vector<unsigned char> &b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    // Where the member entries start, read from the block itself, so the faults below find the
    // entries without a fixed position.
    std::uint32_t membersOff = 0;
    std::memcpy(&membersOff, &good[44], 4);
    const std::vector<std::pair<const char *, std::function<void(std::vector<unsigned char> &)>>> faults = {
        {"bad marker", [](auto &b) { b[0] ^= 1; }},
        {"unknown state", [](auto &b) { b[5] = 7; }},
        {"order byte against the marker", [](auto &b) { b[4] ^= 1; }},
        {"name past the node", [&](auto &b) { u32(b, 20, static_cast<std::uint32_t>(length)); }},
        {"unterminated name",
         [&](auto &b) {
             // Points the name at the last byte of the block and makes that byte non-zero. The
             // offset is within range, but no terminator follows before the end; the entry before
             // this one uses an offset equal to the length, which is already outside.
             u32(b, 20, static_cast<std::uint32_t>(length - 1));
             b[length - 1] = 'x';
         }},
        {"two members share a name",
         [&](auto &b) {
             // Entries are 136 bytes apart and begin with the offset of their name. Storing the
             // first entry's offset in the second makes both members read as "x".
             std::uint32_t first = 0;
             std::memcpy(&first, &b[membersOff], 4);
             u32(b, membersOff + 136, first);
         }},
        {"string value in a numeric record", [&](auto &b) { u32(b, membersOff + 40 + 4, 152); }},
        {"members overlap the header", [&](auto &b) { u32(b, 44, 8); }},
    };
    for (const auto &[what, fault] : faults) {
        SCOPED_TRACE(what);
        // A fresh copy for each fault, so that damage does not pile up and each refusal has a
        // single cause.
        std::vector<unsigned char> bad = good;
        fault(bad);
        Block block(length);
        std::memcpy(block.data(), bad.data(), length);
        EXPECT_FALSE(OVXCdrTypeCode_initialize_stream(block.data(), static_cast<DDS_UnsignedLong>(length)));
    }
    Block block(length);
    std::memcpy(block.data(), good.data(), length);
    // Eight bytes short of the real length is refused. The same buffer is then accepted with the
    // full length, so the refused attempt left it loadable.
    EXPECT_FALSE(OVXCdrTypeCode_initialize_stream(block.data(), static_cast<DDS_UnsignedLong>(length - 8)));
    EXPECT_TRUE(OVXCdrTypeCode_initialize_stream(block.data(), static_cast<DDS_UnsignedLong>(length)));
}

// Only what the layout cannot hold is refused: nesting deeper than a block
// may go.
TEST(SerializedFormRefusal, NestingTooDeepIsRefusedWithALog) {
    Owned own;
    // Chained through the reference accessor: creation itself copies the
    // original and would stop at the same depth.
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // The innermost alias. With the 599 added by the loop the chain is 600 deep, A599 outermost.
    DDS_TypeCode *tc = makeAlias("A0", &DDS_g_tc_long);
    for (int i = 1; i < 600; ++i) {
        // The primitive is a placeholder: the next statement replaces it with the chain built so
        // far, linking it without a copy.
        DDS_TypeCode *next = makeAlias(("A" + std::to_string(i)).c_str(), &DDS_g_tc_long);
        ASSERT_NE(next, nullptr);
        *DDS_TypeCode_content_type_reference(next, &ex) = tc;
        tc = next;
    }
    // Only the outermost alias is registered, since the others are now reached through it.
    own(tc);
    // Started after the chain is built, so messages from building it cannot satisfy the check at
    // the end.
    LogCapture log;
    // One mebibyte, about 1747 bytes for each of the 600 aliases, so that depth and not space is
    // what the call runs into.
    Block block(1 << 20);
    DDS_TypeCode *out = block.tc();
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), tc, DDS_BOOLEAN_FALSE, &out, 1 << 20, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    // The size query fails in the same way, returning 0, so a caller cannot take its result for a
    // size without looking at the exception code.
    EXPECT_EQ(DDS_TypeCode_get_serialized_size(tc, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    EXPECT_TRUE(log.contains("Failed to serialize typecode")) << log.all();
}

// The two structs match in name, member and string bound and differ only in the default text. The
// serialized bytes, from which a digest is taken, and the comparison must both tell them apart.
TEST(SerializedFormDigest, StringDefaultsChangeTheDigest) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 16, &ex));
    DDS_TypeCode *a = own(makeStruct("D", {{"s", str}}));
    DDS_TypeCode *b = own(makeStruct("D", {{"s", str}}));
    annotateMember(a, 0, [](Annotations &x) {
        x.default_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("first"); });
    });
    annotateMember(b, 0, [](Annotations &x) {
        x.default_value = value(DDS_TK_STRING, [](auto &v) { v.value.string_value = const_cast<char *>("second"); });
    });
    EXPECT_NE(hostBytes(a), hostBytes(b));
    EXPECT_FALSE(DDS_TypeCode_equal(a, b, &ex));
}

// Recursive types have no type object: the list keys them by the digest of
// their serialized form, which now tells string defaults apart.
TEST(SerializedFormDigest, GlobalListKeepsRecursiveTypesApartByStringDefault) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 16, &ex));
    // Makes a struct whose second member is a sequence of that same struct. The loop is closed by
    // writing into type references, because passing the types to the creation calls would give
    // copies and not a cycle.
    auto node = [&](const char *label) {
        DDS_TypeCode *tc = own(makeStruct("Node", {{"label", str}}));
        DDS_TypeCode *children = makeSequence(4, &DDS_g_tc_long);
        *DDS_TypeCode_content_type_reference(children, &ex) = tc;
        // Added as a plain long first, to get a member slot at index 1. The reference to that slot
        // is then pointed at the sequence, which leads back to tc.
        EXPECT_EQ(DDS_TypeCode_add_member(tc, "children", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                          DDS_TYPECODE_MEMBER_REQUIRED, &ex),
                  1);
        *DDS_TypeCode_member_type_reference(tc, 1, &ex) = children;
        annotateMember(tc, 0, [label](Annotations &x) {
            x.default_value =
                value(DDS_TK_STRING, [label](auto &v) { v.value.string_value = const_cast<char *>(label); });
        });
        return tc;
    };
    // The first and third have equal content in separate objects; the second differs in its
    // default text alone.
    DDS_TypeCode *a = node("first");
    DDS_TypeCode *b = node("second");
    DDS_TypeCode *c = node("first");
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_Boolean listed = DDS_BOOLEAN_FALSE;
    DDS_TypeCodeFactoryTypeCodeData *ea =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 0, 0, nullptr, a, nullptr, nullptr);
    DDS_TypeCodeFactoryTypeCodeData *eb =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 0, 0, nullptr, b, nullptr, nullptr);
    // Looks at the result for the second type: sharing name and structure with the first is not
    // enough to count as already listed.
    EXPECT_FALSE(listed);
    DDS_TypeCodeFactoryTypeCodeData *ec =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 0, 0, nullptr, c, nullptr, nullptr);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    EXPECT_NE(ea, eb);
    // The third type is found under the entry of the first, although it is a different object, so
    // the match goes by content.
    EXPECT_EQ(ea, ec);
    EXPECT_TRUE(listed);
    // One removal for each assertion, so the entry shared by the first and third types is removed
    // twice. The list belongs to the factory singleton and would otherwise carry these entries
    // beyond the test.
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, ec);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, eb);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, ea);
}

}  // namespace

// The declaration flags of a type travel through its serialized form and
// back into a native copy.
TEST_F(SerializedForm, DeclarationFlagsSurviveTheBlock) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory(), "Flagged", nullptr, &ex);
    ASSERT_NE(tc, nullptr);
    // Set on the native type after creation and before cloning. The two results read later start
    // as false, so a true value has to come from the block.
    tc->is_nested = DDS_BOOLEAN_TRUE;
    tc->is_hash_autoid = DDS_BOOLEAN_TRUE;
    Block block(1 << 16);
    DDS_TypeCode *out = block.tc();
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), tc, DDS_BOOLEAN_FALSE, &out, 1 << 16, &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    DDS_Boolean nested = DDS_BOOLEAN_FALSE;
    DDS_Boolean autoid = DDS_BOOLEAN_FALSE;
    ASSERT_TRUE(OVXCdrTypeCode_get_type_flags(out, &nested, &autoid));
    EXPECT_TRUE(nested);
    EXPECT_TRUE(autoid);
    // Lives on the stack and is filled by the copy call. Its contents are therefore finalized
    // below, while tc, which the factory created, is deleted.
    DDS_TypeCode back;
    ASSERT_TRUE(DDS_TypeCodeFactory_copy_tcI(factory(), &back, out, &ex));
    EXPECT_TRUE(back.is_nested);
    EXPECT_TRUE(back.is_hash_autoid);
    DDS_TypeCodeFactory_finalize_tcI(factory(), &back, &ex);
    DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
}
