/*
 * Exercises the narrow and wide string functions, octet buffers and null-aware primitive
 * comparisons through their C interface. Resizing functions take the address of the caller's
 * pointer, since the block may move, so the tests check both the returned pointer and what the
 * variable holds afterwards. Failure paths are reached by arming the heap to refuse an allocation
 * for the length of a scope, and log messages are read through a capture object. Each test
 * releases what it allocated, by a free call or by replacing the string with null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/osapi/Heap.h"
#include "src/string/String.h"
#include "support/LogCapture.h"

namespace {

// Wide string from narrow text, on the stack.
std::vector<DDS_Wchar> W(const char *s) {
    std::vector<DDS_Wchar> w;
    // Reading through unsigned char keeps bytes above 0x7F positive, so 0xFF widens to 0x00FF. The
    // zero is pushed before it is tested, so even an empty text yields one element and data() is
    // terminated.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s);; ++p) {
        w.push_back(*p);
        if (*p == 0) {
            return w;
        }
    }
}

// Fails the next allocation while alive.
struct FailNextAllocation {
    FailNextAllocation() { OVXOsapiHeap_failAfter(1); }
    // Setting the count back to 0 keeps an unused failure from hitting later allocations, so the
    // braces around each use decide which calls can fail.
    ~FailNextAllocation() { OVXOsapiHeap_failAfter(0); }
};

}  // namespace

// ---- Strings -----------------------------------------------------------------

TEST(String, ReplaceAndAppend) {
    char *s = DDS_String_dup("abc");
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("longer value", DDS_String_replace(&s, "longer value"));
    // Offset 7 of "longer value" is the "v", so the source lies inside the block being replaced
    // and must be read before that block is given up or overwritten.
    EXPECT_STREQ("value", DDS_String_replace(&s, s + 7));  // a part of itself
    EXPECT_STREQ("x", DDS_String_replace(&s, "x"));
    EXPECT_EQ(nullptr, DDS_String_replace(nullptr, "x"));
    EXPECT_STREQ("x", s);

    EXPECT_EQ(s, DDS_String_append(&s, ""));
    EXPECT_EQ(s, DDS_String_append(&s, nullptr));
    EXPECT_STREQ("xyz", DDS_String_append(&s, "yz"));
    // Growing the block may move it, which would leave the suffix pointer dangling unless the
    // function allows for the overlap.
    EXPECT_STREQ("xyzxyz", DDS_String_append(&s, s));  // the suffix is the string itself
    EXPECT_EQ(nullptr, DDS_String_append(nullptr, "a"));

    EXPECT_EQ(nullptr, DDS_String_replace(&s, nullptr));
    EXPECT_EQ(nullptr, s);
    EXPECT_STREQ("suffix", DDS_String_append(&s, "suffix"));  // NULL counts as empty
    DDS_String_free(s);
    DDS_String_free(nullptr);
}

TEST(String, FailedResizeLeavesTheStringAlone) {
    char *s = DDS_String_dup("keep");
    {
        FailNextAllocation fail;
        // A failed append returns the old string, not null, so the result alone does not reveal
        // the failure. A failed replace, below, does return null.
        EXPECT_EQ(s, DDS_String_append(&s, "more"));
    }
    EXPECT_STREQ("keep", s);
    {
        FailNextAllocation fail;
        EXPECT_EQ(nullptr, DDS_String_replace(&s, "a much longer value"));
    }
    EXPECT_STREQ("keep", s);
    DDS_String_free(s);
    // Armed only after the free and up to the end of the test, so the plain allocation is the one
    // refused.
    FailNextAllocation fail;
    EXPECT_EQ(nullptr, DDS_String_alloc(3));
}

TEST(String, Equals) {
    // Null equals only null; an empty string is a different value.
    EXPECT_TRUE(DDS_String_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_String_equals(nullptr, ""));
    EXPECT_FALSE(DDS_String_equals("a", nullptr));
    EXPECT_TRUE(DDS_String_equals("a", "a"));
    EXPECT_FALSE(DDS_String_equals("a", "ab"));
}

TEST(String, SafeReplaceNeverWritesPastTheBuffer) {
    char *member = DDS_String_dup("abc");
    ASSERT_TRUE(DDS_String_safe_replace(&member, "xy", "name"));
    EXPECT_STREQ("xy", member);
    // Longer than what the buffer holds: the block grows instead of being
    // overrun (AddressSanitizer would catch a write past its end).
    ASSERT_TRUE(DDS_String_safe_replace(&member, "a considerably longer value", "name"));
    EXPECT_STREQ("a considerably longer value", member);

    // Remembers the address, so the check after the failure shows that the member still points to
    // the same block.
    char *unchanged = member;
    {
        FailNextAllocation fail;
        EXPECT_FALSE(DDS_String_safe_replace(&member, "an even longer value than the one before", "name"));
    }
    EXPECT_EQ(unchanged, member);
    DDS_String_free(member);

    char *empty = nullptr;
    ASSERT_TRUE(DDS_String_safe_replace(&empty, "new", "type_name"));
    EXPECT_STREQ("new", empty);
    char *none = nullptr;
    ASSERT_TRUE(DDS_String_safe_replace(&none, nullptr, "type_name"));
    EXPECT_EQ(nullptr, none);

    LogCapture log;
    // Keeps the only remaining address of the block, because the call sets the member to null
    // without freeing it. The 4 bytes in the message are "new" plus its terminator.
    char *alias = empty;
    ASSERT_TRUE(DDS_String_safe_replace(&empty, nullptr, "type_name"));
    EXPECT_EQ(nullptr, empty);
    EXPECT_TRUE(log.contains("DDS_TopicBuiltinTopicData_copy: potentially leaking type_name (4 bytes)"));
    DDS_String_free(alias);  // not freed by the call: the caller may not own it
}

// ---- Wide strings ------------------------------------------------------------

TEST(Wstring, DupCopyAndWiden) {
    DDS_Wchar *w = DDS_Wstring_dup_and_widen("a\xe9");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(0x61, w[0]);
    EXPECT_EQ(0x00E9, w[1]);  // zero extension, not sign extension
    EXPECT_EQ(0, w[2]);
    EXPECT_EQ(2u, DDS_Wstring_length(w));

    DDS_Wchar *copy = DDS_Wstring_dup(w);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, DDS_Wstring_cmp(w, copy));
    DDS_Wstring_free(copy);

    DDS_Wchar dst[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The result points just past the terminator: two letters and a zero make dst + 3. The 9 still
    // at dst[3] shows nothing was written beyond. The plain copy below returns the start of dst
    // instead.
    EXPECT_EQ(dst + 3, DDS_Wstring_copy_and_widen(dst, "ab"));
    EXPECT_EQ(0, dst[2]);
    EXPECT_EQ(9, dst[3]);
    EXPECT_EQ(dst, DDS_Wstring_copy(dst, w));
    EXPECT_EQ(0, DDS_Wstring_cmp(dst, w));
    DDS_Wstring_free(w);

    EXPECT_EQ(nullptr, DDS_Wstring_dup(nullptr));
    EXPECT_EQ(nullptr, DDS_Wstring_dup_and_widen(nullptr));
    DDS_Wchar *empty = DDS_Wstring_alloc(0);
    ASSERT_NE(nullptr, empty);
    DDS_Wstring_free(empty);
}

TEST(Wstring, BadArgumentsAreLogged) {
    LogCapture log;
    DDS_Wchar dst[4];
    const std::vector<DDS_Wchar> src = W("a");
    EXPECT_EQ(0u, DDS_Wstring_length(nullptr));
    // Checked before the replace call below, whose "string_ptr" message begins with the same text
    // and would satisfy this test too.
    EXPECT_TRUE(log.contains("Bad parameter: string"));
    // Both arguments are null, but only dst is reported. The next two calls report src, which
    // gives the counts of 1 and 2.
    EXPECT_EQ(nullptr, DDS_Wstring_copy(nullptr, nullptr));
    EXPECT_EQ(nullptr, DDS_Wstring_copy(dst, nullptr));
    EXPECT_EQ(nullptr, DDS_Wstring_copy_and_widen(dst, nullptr));
    EXPECT_EQ(1u, log.count("Bad parameter: dst"));  // the dst test comes first
    EXPECT_EQ(2u, log.count("Bad parameter: src"));
    EXPECT_EQ(nullptr, DDS_Wstring_replace(nullptr, src.data()));
    EXPECT_TRUE(log.contains("Bad parameter: string_ptr"));
    {
        FailNextAllocation fail;
        EXPECT_EQ(nullptr, DDS_Wstring_dup(src.data()));
    }
    EXPECT_TRUE(log.contains("Out of resources for allocating string"));
}

TEST(Wstring, Replace) {
    DDS_Wchar *w = nullptr;
    const std::vector<DDS_Wchar> longer = W("longer"), x = W("x");
    ASSERT_NE(nullptr, DDS_Wstring_replace(&w, longer.data()));
    EXPECT_EQ(0, DDS_Wstring_cmp(w, longer.data()));
    // Offset 4 of "longer" leaves "er", again a source inside the block being replaced.
    ASSERT_NE(nullptr, DDS_Wstring_replace(&w, w + 4));  // a part of itself
    EXPECT_EQ(0, DDS_Wstring_cmp(w, W("er").data()));
    {
        LogCapture log;
        FailNextAllocation fail;
        EXPECT_EQ(nullptr, DDS_Wstring_replace(&w, longer.data()));
        EXPECT_TRUE(log.contains("Out of resources for reallocating string"));
    }
    EXPECT_EQ(0, DDS_Wstring_cmp(w, W("er").data()));
    ASSERT_NE(nullptr, DDS_Wstring_replace(&w, x.data()));
    // Replacing with null leaves the variable null, so nothing remains to free at the end.
    EXPECT_EQ(nullptr, DDS_Wstring_replace(&w, nullptr));
    EXPECT_EQ(nullptr, w);
}

// A lexicographic order: the sign tells which string comes first.
TEST(Wstring, CompareIsAnOrder) {
    const struct {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"abc", "abc", 0}, {"", "", 0},       {"ab", "abc", -1},  {"abc", "ab", 1},      {"b", "abc", 1},
        {"", "a", -1},     {"xbc", "abc", 1}, {"abc", "abd", -1}, {"a\xff", "a\x01", 1},
    };
    // Magnitudes vary with the position of the difference, so the table compares signs only.
    auto sign = [](DDS_Long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const auto &c : cases) {
        // The temporary vectors live until the end of the full expression, so both data() pointers
        // stay valid during the comparison.
        EXPECT_EQ(c.sign, sign(DDS_Wstring_cmp(W(c.a).data(), W(c.b).data()))) << c.a << " vs " << c.b;
    }
    // Equal lengths keep their magnitudes: the position of the difference,
    // with a difference at position 0 giving 1.
    EXPECT_EQ(-1, DDS_Wstring_cmp(W("abc").data(), W("bbc").data()));
    EXPECT_EQ(2, DDS_Wstring_cmp(W("abd").data(), W("abc").data()));
    // Read as signed 16-bit numbers, 0xFFFF would be -1 and sort below 1, turning the result
    // around.
    const DDS_Wchar high[] = {0xFFFF, 0}, low[] = {0x0001, 0};
    EXPECT_EQ(1, DDS_Wstring_cmp(high, low));  // units compare unsigned
    EXPECT_EQ(0, DDS_Wstring_cmp(nullptr, nullptr));
    // The expected order is 0 > result, so null sorts before a non-null string.
    EXPECT_GT(0, DDS_Wstring_cmp(nullptr, low));
}

// ---- Octet buffers and primitive equality ------------------------------------

TEST(OctetBuffer, AllocDupFree) {
    const unsigned char data[] = {1, 2, 3};
    unsigned char *copy = DDS_OctetBuffer_dup(data, 3);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, std::memcmp(data, copy, 3));
    DDS_OctetBuffer_free(copy);
    DDS_OctetBuffer_free(nullptr);

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_OctetBuffer_dup(nullptr, 10));
    // A null source is refused silently, unlike a failed allocation. The count has to be read
    // before the failing call below adds its message.
    EXPECT_EQ(0u, log.count());
    FailNextAllocation fail;
    EXPECT_EQ(nullptr, DDS_OctetBuffer_alloc(8));
    EXPECT_TRUE(log.contains("Out of resources for octet buffer"));
}

TEST(PrimitiveEquals, NullAwareValueComparison) {
    const DDS_Long x = 5, y = 5, z = 6;
    EXPECT_TRUE(DDS_Long_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_Long_equals(&x, nullptr));
    EXPECT_FALSE(DDS_Long_equals(nullptr, &x));
    EXPECT_TRUE(DDS_Long_equals(&x, &y));
    EXPECT_FALSE(DDS_Long_equals(&x, &z));
    const DDS_Boolean t = 1, two = 2;
    // Booleans compare by stored value, not by truth: 1 and 2 are both true yet unequal.
    EXPECT_FALSE(DDS_Boolean_equals(&t, &two));
    // Boundary values: -1 for the signed types, 255 or 0xFFFF for the unsigned ones.
    const DDS_Int8 m = -1;
    const DDS_UInt8 u = 255;
    const DDS_Octet o = 255;
    const DDS_Short s = -1;
    const DDS_Wchar w = 0xFFFF;
    EXPECT_TRUE(DDS_Int8_equals(&m, &m));
    EXPECT_TRUE(DDS_UInt8_equals(&u, &u));
    EXPECT_TRUE(DDS_Octet_equals(&o, &o));
    EXPECT_TRUE(DDS_Short_equals(&s, &s));
    EXPECT_TRUE(DDS_Wchar_equals(&w, &w));
}
