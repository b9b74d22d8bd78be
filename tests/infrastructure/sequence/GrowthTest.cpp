// Growth, copies and the element rules of the library's instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "infrastructure/sequence/SequenceSupport.h"
#include "core/osapi/Heap.h"
#include "support/LogCapture.h"

namespace {

// Selects the sequence call that apply makes for a step.
enum class Op { SetMaximum, SetLength, EnsureLength, SetAbsoluteMaximum };

// One scripted call with the state expected after it. The numbers describe the sequence once the
// call has returned, including calls that are refused.
struct Step {
    Op op;
    DDS_Long a;
    // The maximum passed to EnsureLength; the other operations ignore it.
    DDS_Long b;
    bool ok;
    DDS_Long maximum;  // afterwards
    DDS_Long length;
    // True demands that the buffer address is unchanged. False demands nothing, as a new
    // allocation may be given any address.
    bool sameBuffer;  // no reallocation
    const char *log;  // logged fragment, or nullptr for none
};

bool apply(DDS_LongSeq *seq, const Step &s) {
    switch (s.op) {
        case Op::SetMaximum:
            return DDS_LongSeq_set_maximum(seq, s.a);
        case Op::SetLength:
            return DDS_LongSeq_set_length(seq, s.a);
        case Op::EnsureLength:
            return DDS_LongSeq_ensure_length(seq, s.a, s.b);
        case Op::SetAbsoluteMaximum:
            return DDS_LongSeq_set_absolute_maximum(seq, s.a);
    }
    // Each enumerator returns inside the switch, so this is reached only for a value outside the
    // enum.
    return false;
}

}  // namespace

// One owned sequence taken through a script of capacity changes; the first
// values must survive every step that keeps them.
TEST(SequenceGrowth, CapacityChangesFollowTheScript) {
    // The steps depend on each other, so inserting or moving one changes what later rows start
    // from. SetMaximum 2 cuts the length from 3 to 2, and SetLength 7 then raises the capacity to
    // 7. EnsureLength(3, 100) fits into 7 and ignores the 100, while EnsureLength(9, 12) does not
    // fit and grows to 12. EnsureLength(10, 5) is refused because the length exceeds the requested
    // maximum. A length of -1 is compared as unsigned and so exceeds the ceiling of 2147483647.
    const Step script[] = {
        {Op::SetMaximum, 5, 0, true, 5, 3, false, nullptr},
        {Op::SetMaximum, 5, 0, true, 5, 3, true, nullptr},
        {Op::SetMaximum, 2, 0, true, 2, 2, false, nullptr},
        {Op::SetMaximum, -1, 0, false, 2, 2, true, "max size must be positive"},
        {Op::SetLength, 7, 0, true, 7, 7, false, nullptr},
        {Op::SetLength, 2, 0, true, 7, 2, true, nullptr},
        {Op::SetLength, -1, 0, false, 7, 2, true, "Insufficient space: 2147483647, -1"},
        {Op::EnsureLength, 10, 5, false, 7, 2, true, "Insufficient space: 10, 5"},
        {Op::EnsureLength, 3, 100, true, 7, 3, true, nullptr},
        {Op::EnsureLength, 9, 12, true, 12, 9, false, nullptr},
        {Op::SetAbsoluteMaximum, 12, 0, true, 12, 9, true, nullptr},
        {Op::SetMaximum, 13, 0, false, 12, 9, true, "new max cannot be larger than absolute maximum"},
        {Op::EnsureLength, 13, 13, false, 12, 9, true, "Insufficient space: 12, 13"},
        {Op::SetMaximum, 0, 0, true, 0, 0, false, nullptr},
    };
    LogCapture log;
    DDS_LongSeq seq = longSeq({10, 20, 30});
    for (std::size_t i = 0; i < sizeof(script) / sizeof(script[0]); ++i) {
        const Step &s = script[i];
        // Taken before the call, so that a step marked sameBuffer can be compared with the address
        // it started from.
        const DDS_Long *before = seq.contiguous_buffer;
        log.clear();
        EXPECT_EQ(s.ok, static_cast<bool>(apply(&seq, s))) << "step " << i;
        EXPECT_EQ(s.maximum, DDS_LongSeq_get_maximum(&seq)) << "step " << i;
        EXPECT_EQ(s.length, DDS_LongSeq_get_length(&seq)) << "step " << i;
        if (s.sameBuffer) {
            EXPECT_EQ(before, seq.contiguous_buffer) << "step " << i;
        }
        if (s.log != nullptr) {
            EXPECT_TRUE(log.contains(s.log)) << "step " << i << ": " << log.all();
        } else {
            // A successful step must be silent, so an unexpected message fails the row even when
            // the numbers are right.
            EXPECT_EQ(0u, log.count()) << "step " << i << ": " << log.all();
        }
        // Skips the last step, which sets the maximum to 0 and gives up the buffer. That step is
        // also why the test ends without a finalize; a growing step added after it would need one.
        if (s.length >= 2) {
            EXPECT_EQ(10, seq.contiguous_buffer[0]) << "step " << i;
            EXPECT_EQ(20, seq.contiguous_buffer[1]) << "step " << i;
        }
    }
}

TEST(SequenceGrowth, CopiesTakeTheSourceCapacityAndNeverGrowWithoutAllocation) {
    LogCapture log;
    DDS_LongSeq src = longSeq({1, 2});
    // Makes the capacity larger than the length, so that the copies below show which of the two
    // they follow.
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&src, 10));

    // The destination needs no explicit initialization before the copy, and it ends up with the
    // capacity of 10, not just room for two elements.
    DDS_LongSeq dst = zeroFilled<DDS_LongSeq>();
    ASSERT_EQ(&dst, DDS_LongSeq_copy(&dst, &src));
    EXPECT_EQ(10, DDS_LongSeq_get_maximum(&dst));
    EXPECT_EQ((std::vector<DDS_Long>{1, 2}), values(dst));

    DDS_LongSeq small = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&small, 1));
    // Two elements do not fit into a maximum of 1, and this variant may not allocate. The logged
    // pair gives the available room first, then the need.
    EXPECT_FALSE(DDS_LongSeq_copy_no_alloc(&small, &src));
    EXPECT_TRUE(log.contains("Insufficient space: 1, 2"));
    EXPECT_EQ(1, DDS_LongSeq_get_maximum(&small));

    // a lent destination is written in place, or refused when too small
    DDS_Long room[2] = {0, 0};
    DDS_LongSeq lent = DDS_SEQUENCE_INITIALIZER;
    // Lent with a length of 0 and a maximum of 2. The source holds two elements, so the copy fits
    // even though its capacity of 10 is larger; the lent room is not replaced.
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&lent, room, 0, 2));
    EXPECT_TRUE(DDS_LongSeq_copy(&lent, &src));
    EXPECT_EQ(2, room[1]);
    ASSERT_TRUE(DDS_LongSeq_unloan(&lent));
    // Room for one element only, so the three calls below all need growth, which a borrowed buffer
    // cannot have.
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&lent, room, 0, 1));
    log.clear();
    EXPECT_FALSE(DDS_LongSeq_copy_no_alloc(&lent, &src));
    EXPECT_TRUE(log.contains("Sequence does not own element buffer"));
    EXPECT_EQ(nullptr, DDS_LongSeq_copy(&lent, &src));
    EXPECT_TRUE(log.contains("buffer must not be loaned"));
    EXPECT_FALSE(DDS_LongSeq_ensure_length(&lent, 2, 2));
    // One from copy_no_alloc and one from ensure_length. The plain copy in between reports its
    // refusal with a different message.
    EXPECT_EQ(2u, log.count("Sequence does not own element buffer"));

    // an uninitialized source is an empty one
    DDS_LongSeq garbage = zeroFilled<DDS_LongSeq>();
    // Without the marker this length means nothing, so the copy must read the source as holding no
    // elements.
    garbage.length = 55;
    EXPECT_TRUE(DDS_LongSeq_copy_no_alloc(&dst, &garbage));
    EXPECT_EQ(0, DDS_LongSeq_get_length(&dst));

    DDS_LongSeq_finalize(&src);
    DDS_LongSeq_finalize(&dst);
    DDS_LongSeq_finalize(&small);
}

// An array must have room for the whole sequence: three elements into two slots is refused, not
// cut short.
TEST(SequenceGrowth, ArraysGoInAndOut) {
    LogCapture log;
    DDS_LongSeq seq = longSeq({4, 5, 6});
    DDS_Long two[2] = {0, 0};
    EXPECT_FALSE(DDS_LongSeq_to_array(&seq, two, 2));
    EXPECT_TRUE(log.contains("Failed to set copying array sequence"));
    DDS_Long three[3] = {0, 0, 0};
    EXPECT_TRUE(DDS_LongSeq_to_array(&seq, three, 3));
    EXPECT_EQ(6, three[2]);

    // A null array is accepted with a count of 0. It empties the sequence but keeps the capacity
    // of 3.
    EXPECT_TRUE(DDS_LongSeq_from_array(&seq, nullptr, 0));
    EXPECT_EQ(0, DDS_LongSeq_get_length(&seq));
    EXPECT_EQ(3, DDS_LongSeq_get_maximum(&seq));
    log.clear();
    // A negative count logs two messages: the bad argument itself and the step that failed because
    // of it.
    EXPECT_FALSE(DDS_LongSeq_from_array(&seq, three, -1));
    EXPECT_TRUE(log.contains("negative argument"));
    EXPECT_TRUE(log.contains("loan contiguous array"));
    DDS_LongSeq_finalize(&seq);
}

// Null equals only null, so it differs from an empty sequence. A record without the marker equals
// an initialized empty one. {1, 2} and {1} differ although the shared first element matches.
TEST(SequenceGrowth, EqualsComparesLengthThenElements) {
    DDS_LongSeq a12 = longSeq({1, 2});
    DDS_LongSeq b12 = longSeq({1, 2});
    DDS_LongSeq c13 = longSeq({1, 3});
    DDS_LongSeq d1 = longSeq({1});
    DDS_LongSeq empty1 = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq empty2 = zeroFilled<DDS_LongSeq>();
    struct Case {
        const DDS_LongSeq *left;
        const DDS_LongSeq *right;
        bool equal;
    } cases[] = {
        {nullptr, nullptr, true}, {nullptr, &empty1, false}, {&empty1, nullptr, false}, {&empty1, &empty2, true},
        {&a12, &b12, true},       {&a12, &c13, false},       {&a12, &d1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.equal, static_cast<bool>(DDS_LongSeq_equals(c.left, c.right)));
    }
    // The two empty sequences hold no buffer, so only these four need releasing.
    for (DDS_LongSeq *s : {&a12, &b12, &c13, &d1}) {
        DDS_LongSeq_finalize(s);
    }
}

// What each library instance does with its element bits.
TEST(SequenceGrowth, PrimitiveElementsKeepTheirBits) {
    // Booleans are compared and returned by stored value, not by truth: 1 and 2 are both true but
    // count as different, and 2 reads back as 2.
    DDS_BooleanSeq b1 = DDS_SEQUENCE_INITIALIZER;
    DDS_BooleanSeq b2 = DDS_SEQUENCE_INITIALIZER;
    const DDS_Boolean one = 1;
    const DDS_Boolean two = 2;
    DDS_BooleanSeq_from_array(&b1, &one, 1);
    DDS_BooleanSeq_from_array(&b2, &two, 1);
    EXPECT_FALSE(DDS_BooleanSeq_equals(&b1, &b2));
    EXPECT_EQ(2, DDS_BooleanSeq_get(&b2, 0));

    // The same byte read through three element types shows the sign: -1 for the signed one, 255
    // for the other two.
    const unsigned char ff = 0xFF;
    DDS_Int8Seq i8 = DDS_SEQUENCE_INITIALIZER;
    DDS_UInt8Seq u8 = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetSeq o8 = DDS_SEQUENCE_INITIALIZER;
    DDS_Int8Seq_from_array(&i8, reinterpret_cast<const DDS_Int8 *>(&ff), 1);
    DDS_UInt8Seq_from_array(&u8, &ff, 1);
    DDS_OctetSeq_from_array(&o8, &ff, 1);
    EXPECT_EQ(-1, DDS_Int8Seq_get(&i8, 0));
    EXPECT_EQ(255, DDS_UInt8Seq_get(&u8, 0));
    EXPECT_EQ(255, DDS_OctetSeq_get(&o8, 0));

    // A NaN with its quiet bit clear. A conversion on the way could set that bit, so the pattern
    // must come back exactly. The comparison is made on the integer bits because a NaN does not
    // compare equal even to itself.
    const std::uint32_t signallingNan = 0x7fa00001u;
    DDS_Float f;
    std::memcpy(&f, &signallingNan, sizeof f);
    DDS_FloatSeq fs = DDS_SEQUENCE_INITIALIZER;
    DDS_FloatSeq copy = DDS_SEQUENCE_INITIALIZER;
    DDS_FloatSeq_from_array(&fs, &f, 1);
    ASSERT_TRUE(DDS_FloatSeq_copy(&copy, &fs));
    std::uint32_t bits;
    DDS_Float back = DDS_FloatSeq_get(&copy, 0);
    std::memcpy(&bits, &back, sizeof bits);
    EXPECT_EQ(signallingNan, bits);

    DDS_BooleanSeq_finalize(&b1);
    DDS_BooleanSeq_finalize(&b2);
    DDS_Int8Seq_finalize(&i8);
    DDS_UInt8Seq_finalize(&u8);
    DDS_OctetSeq_finalize(&o8);
    DDS_FloatSeq_finalize(&fs);
    DDS_FloatSeq_finalize(&copy);
}

// A failed allocation must leave the buffer, length and maximum unchanged, for an empty sequence
// as well as a filled one.
TEST(SequenceGrowth, AllocationFailureLeavesTheSequenceAsItWas) {
    LogCapture log;
    DDS_LongDoubleSeq seq = DDS_SEQUENCE_INITIALIZER;
    // Makes the next allocation fail. The call with 0 afterwards switches this off again, which
    // must happen before the sequence is used further.
    OVXOsapiHeap_failAfter(1);
    EXPECT_FALSE(DDS_LongDoubleSeq_set_maximum(&seq, 3));
    OVXOsapiHeap_failAfter(0);
    // Three elements of 16 bytes each.
    EXPECT_TRUE(log.contains("Failed to allocate 48 bytes"));
    EXPECT_EQ(0, seq.maximum);
    EXPECT_EQ(nullptr, seq.contiguous_buffer);

    ASSERT_TRUE(DDS_LongDoubleSeq_set_length(&seq, 2));
    DDS_LongDouble *buffer = seq.contiguous_buffer;
    // Growing from 2 to 3 needs a new buffer. The old one may be given up only once the new one
    // exists, so the address and the length of 2 must hold.
    OVXOsapiHeap_failAfter(1);
    EXPECT_FALSE(DDS_LongDoubleSeq_set_length(&seq, 3));
    OVXOsapiHeap_failAfter(0);
    EXPECT_EQ(buffer, seq.contiguous_buffer);
    EXPECT_EQ(2, seq.length);
    DDS_LongDoubleSeq_finalize(&seq);
}

// The sequence owns a copy of each string. The live block count taken at the start must be reached
// again after the finalize calls, which catches a string or an array left behind by the failed and
// shrinking steps in between.
TEST(SequenceGrowth, StringElementsAreDeepCopiesOwnedByTheSequence) {
    LogCapture log;
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_set_length(&seq, 3));  // three NULL elements
    // Growing copies the elements into a new buffer, and a NULL string cannot be copied. The
    // elements must therefore be filled in first, as from_array does below.
    EXPECT_FALSE(DDS_StringSeq_set_maximum(&seq, 10));
    EXPECT_TRUE(log.contains("copy contiguous buffer"));
    EXPECT_EQ(3, seq.maximum);
    EXPECT_EQ(3, seq.length);

    const char *words[] = {"alpha", "beta", "gamma"};
    ASSERT_TRUE(DDS_StringSeq_from_array(&seq, const_cast<char *const *>(words), 3));
    // A different address shows that the text was copied, so the caller's words need not outlive
    // the call.
    EXPECT_NE(words[0], seq.contiguous_buffer[0]);
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&seq, 10));
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), strings(seq));

    // a copy failing half way releases its new buffer and keeps the old one
    char **before = seq.contiguous_buffer;
    OVXOsapiHeap_failAfter(3);  // the array, "alpha", then "beta" fails
    EXPECT_FALSE(DDS_StringSeq_set_maximum(&seq, 20));
    OVXOsapiHeap_failAfter(0);
    EXPECT_EQ(before, seq.contiguous_buffer);
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), strings(seq));

    // shrinking keeps the strings in their slots; releasing frees them all
    ASSERT_TRUE(DDS_StringSeq_set_length(&seq, 1));
    DDS_StringSeq other = stringSeq({"x", "y"});
    // Replaces "x" and "y", and only the one element within the source's length is taken over. The
    // strings held before are covered by the block count below.
    ASSERT_TRUE(DDS_StringSeq_copy(&other, &seq));
    EXPECT_EQ((std::vector<std::string>{"alpha"}), strings(other));
    EXPECT_TRUE(DDS_StringSeq_equals(&other, &seq));
    EXPECT_TRUE(DDS_StringSeq_finalize(&seq));
    EXPECT_TRUE(DDS_StringSeq_finalize(&other));
    EXPECT_EQ(blocks, OVXOsapiHeap_getLiveBlockCount());

    // a NULL element equals only a NULL element
    DDS_StringSeq n1 = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq n2 = stringSeq({"a"});
    // Leaves one NULL element, so both lengths are 1 and the element comparison decides. It is
    // tried in both directions because NULL may stand on either side.
    DDS_StringSeq_set_length(&n1, 1);
    EXPECT_FALSE(DDS_StringSeq_equals(&n1, &n2));
    EXPECT_FALSE(DDS_StringSeq_equals(&n2, &n1));
    DDS_StringSeq_finalize(&n1);
    DDS_StringSeq_finalize(&n2);
}

// Repeats the NULL element, deep copy and release checks for wide strings, which have a separate
// element type and need the same guarantees.
TEST(SequenceGrowth, WideStringsFollowTheSameRules) {
    LogCapture log;
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    DDS_WstringSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_WstringSeq_set_length(&seq, 1));
    EXPECT_FALSE(DDS_WstringSeq_set_maximum(&seq, 2));
    EXPECT_TRUE(log.contains("copy contiguous buffer"));
    EXPECT_EQ(1, seq.maximum);

    const DDS_Wchar hi[] = {'h', 'i', 0};
    // The cast only fits the parameter type. The elements are copied, as the differing address
    // below confirms, so the constant array is not taken over.
    DDS_Wchar *items[] = {const_cast<DDS_Wchar *>(hi)};
    ASSERT_TRUE(DDS_WstringSeq_from_array(&seq, items, 1));
    ASSERT_TRUE(DDS_WstringSeq_set_maximum(&seq, 2));
    EXPECT_NE(hi, seq.contiguous_buffer[0]);
    EXPECT_EQ('i', seq.contiguous_buffer[0][1]);
    EXPECT_TRUE(DDS_WstringSeq_finalize(&seq));
    EXPECT_EQ(blocks, OVXOsapiHeap_getLiveBlockCount());
}
