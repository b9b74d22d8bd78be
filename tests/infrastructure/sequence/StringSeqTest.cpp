// Delimited texts, appends and sorted string sets.
#include <gtest/gtest.h>

#include "infrastructure/sequence/SequenceSupport.h"
#include "core/osapi/Heap.h"
#include "support/LogCapture.h"

// The number of elements is the number of delimiters plus one: "a,b," has two and gives three, the
// last one empty. An empty or null source is the exception and gives no elements at all.
TEST(StringSeqDelimited, SplitsAtEveryDelimiterWithoutTrimming) {
    struct Case {
        const char *source;
        char delimiter;
        std::vector<std::string> elements;
    } cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"a,b,", ',', {"a", "b", ""}},
        {" a , b", ',', {" a ", " b"}},
        {",a", ',', {"", "a"}},
        {"a;;b", ';', {"a", "", "b"}},
        {",", ',', {"", ""}},
        {"single", ',', {"single"}},
        {"", ',', {}},
        {nullptr, ',', {}},
    };
    for (const Case &c : cases) {
        // Starting with four longer strings shows that old elements are overwritten and that the
        // surplus ones are cut off.
        DDS_StringSeq seq = stringSeq({"old", "longer", "value", "here"});
        EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_from_delimited_string(&seq, c.source, c.delimiter))
            << (c.source ? c.source : "NULL");
        EXPECT_EQ(c.elements, strings(seq)) << (c.source ? c.source : "NULL");
        DDS_StringSeq_finalize(&seq);
    }
}

TEST(StringSeqDelimited, SplitRefusals) {
    LogCapture log;
    // An empty source succeeds even without a sequence, while "a,b" on the next line needs a
    // length of 2 and so fails.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_from_delimited_string(nullptr, "", ','));
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_StringSeq_from_delimited_string(nullptr, "a,b", ','));
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    EXPECT_TRUE(log.contains("Failed to set a,b sequence length to 2"));

    // a lent sequence too short for the elements is left unchanged
    char one[] = "xxxxxxxx";
    // The lent string has 9 bytes, eight characters and a terminator, which decides below which
    // tokens fit.
    char *slots[1] = {one};
    DDS_StringSeq lent = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&lent, slots, 1, 1));
    // The length is tried before any token is stored, so two tokens for one slot fail with the
    // lent text intact.
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_StringSeq_from_delimited_string(&lent, "a,b", ','));
    EXPECT_EQ(1, DDS_StringSeq_get_length(&lent));
    EXPECT_STREQ("xxxxxxxx", one);

    // a lent sequence is filled in place, when every token fits its element
    EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_from_delimited_string(&lent, "abc", ','));
    // The slot still points at the lender's array: the token was written into it and no new string
    // was put in its place.
    EXPECT_EQ(one, slots[0]);
    EXPECT_STREQ("abc", one);
    log.clear();
    // One token fits the sequence this time, but its 13 characters do not fit the 9-byte element.
    // The failure is therefore reported for the element, and the earlier text stays.
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_StringSeq_from_delimited_string(&lent, "much too long", ','));
    EXPECT_TRUE(log.contains("string sequence element"));
    EXPECT_STREQ("abc", one);
    DDS_StringSeq_unloan(&lent);
}

// The accepted sizes match a count of one delimiter for every element, the last included, plus the
// terminator. For "a" and "bc" that is 2 + 3 + 1 = 6, so 5 is refused although "a:bc" and its
// terminator take 5 bytes.
TEST(StringSeqDelimited, JoinNeedsOneByteMoreThanTheText) {
    struct Case {
        std::vector<const char *> elements;
        char delimiter;
        size_t size;
        DDS_ReturnCode_t result;
        const char *text;
    } cases[] = {
        {{"a", "bc"}, ':', 6, DDS_RETCODE_OK, "a:bc"},
        {{"a", "bc"}, ':', 5, DDS_RETCODE_OUT_OF_RESOURCES, ""},
        {{"only"}, ',', 6, DDS_RETCODE_OK, "only"},
        {{"", ""}, ',', 3, DDS_RETCODE_OK, ","},
        {{}, ',', 1, DDS_RETCODE_OK, ""},
        {{"x", nullptr}, ',', 64, DDS_RETCODE_BAD_PARAMETER, ""},
    };
    for (const Case &c : cases) {
        LogCapture log;
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_from_string_array(&seq, const_cast<const char **>(c.elements.data()),
                                        static_cast<DDS_Long>(c.elements.size()));
        // The buffer starts full of '#' with no terminator, so the string comparison also proves
        // that a failing call leaves an empty, terminated text.
        std::vector<char> buffer(c.size, '#');
        EXPECT_EQ(c.result, DDS_StringSeq_to_delimited_string(&seq, buffer.data(), c.size, c.delimiter));
        EXPECT_STREQ(c.text, buffer.data());
        DDS_StringSeq_finalize(&seq);
    }
    LogCapture log;
    char buffer[4] = "###";
    DDS_StringSeq seq = stringSeq({"a", "bc"});
    DDS_StringSeq_to_delimited_string(&seq, buffer, 4, ':');
    EXPECT_TRUE(log.contains("Insufficient space: 4, 5"));
    // A null sequence is joined like an empty one: the result is OK and the old text is cleared,
    // but the parameter is still logged.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_StringSeq_to_delimited_string(nullptr, buffer, 4, ':'));
    EXPECT_STREQ("", buffer);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    DDS_StringSeq_finalize(&seq);
}

// Null and empty strings are told apart, and neither check answers for the other. A sequence with
// no elements, or no sequence at all, contains neither kind.
TEST(StringSeqElements, NullAndEmptyChecks) {
    DDS_StringSeq nulls = stringSeq({"x", nullptr});
    DDS_StringSeq empties = stringSeq({"x", ""});
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    EXPECT_TRUE(DDS_StringSeq_contains_null_strings(&nulls));
    EXPECT_FALSE(DDS_StringSeq_contains_empty_strings(&nulls));
    EXPECT_TRUE(DDS_StringSeq_contains_empty_strings(&empties));
    EXPECT_FALSE(DDS_StringSeq_contains_null_strings(&empties));
    EXPECT_FALSE(DDS_StringSeq_contains_null_strings(&none));
    EXPECT_FALSE(DDS_StringSeq_contains_empty_strings(&none));
    LogCapture log;
    EXPECT_FALSE(DDS_StringSeq_contains_null_strings(nullptr));
    DDS_StringSeq_finalize(&nulls);
    DDS_StringSeq_finalize(&empties);
}

TEST(StringSeqElements, AppendAndFillFromArrays) {
    LogCapture log;
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_TRUE(DDS_StringSeq_addElement(&seq, "one"));
    EXPECT_TRUE(DDS_StringSeq_addElement(&seq, "two"));
    // a NULL string is refused before the sequence grows
    EXPECT_FALSE(DDS_StringSeq_addElement(&seq, nullptr));
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), strings(seq));
    // The maximum equals the two strings stored, so the refused null did not reserve a slot.
    EXPECT_EQ(2, DDS_StringSeq_get_maximum(&seq));

    // count 0 changes nothing; the strings overwritten are not leaked
    EXPECT_TRUE(DDS_StringSeq_from_string_array(&seq, nullptr, 0));
    EXPECT_EQ(2, DDS_StringSeq_get_length(&seq));
    const char *items[] = {"three", nullptr};
    EXPECT_TRUE(DDS_StringSeq_from_string_array(&seq, items, 2));
    EXPECT_EQ((std::vector<std::string>{"three", "<null>"}), strings(seq));
    EXPECT_FALSE(DDS_StringSeq_from_string_array(&seq, items, -1));
    EXPECT_TRUE(log.contains("resize string sequence"));
    DDS_StringSeq_finalize(&seq);
    // The count is back at its start, so the overwritten "one" and "two" were released along with
    // the final elements.
    EXPECT_EQ(blocks, OVXOsapiHeap_getLiveBlockCount());
}

TEST(StringSeqSorted, AssertKeepsASortedSetAndLookupFindsTheInsertionIndex) {
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    DDS_StringSeq set = DDS_SEQUENCE_INITIALIZER;
    // The second "a" also returns true: asserting a string that is already present succeeds
    // without adding it again.
    for (const char *s : {"b", "a", "c", "a"}) {
        EXPECT_TRUE(DDS_StringSeq_assertStringToSortedSeq(&set, s)) << s;
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), strings(set));

    // A missing key yields the place where it would be inserted. "bb" sorts after "b" at 1 and
    // before "c" at 2, so its index is 2, and "z" gives 3, the length, which means append.
    struct Case {
        const char *key;
        bool found;
        DDS_Long index;
    } cases[] = {{"bb", false, 2}, {"b", true, 1}, {"a", true, 0}, {"0", false, 0}, {"z", false, 3}};
    for (const Case &c : cases) {
        // Starting at -1 shows that the index is written on a miss as well as on a hit.
        DDS_Long index = -1;
        EXPECT_EQ(c.found, static_cast<bool>(DDS_StringSeq_lookupStringInSortedSeq(&set, &index, c.key))) << c.key;
        EXPECT_EQ(c.index, index) << c.key;
    }
    // The index is optional for callers that only want to know whether the string is there.
    EXPECT_TRUE(DDS_StringSeq_lookupStringInSortedSeq(&set, nullptr, "c"));
    EXPECT_FALSE(DDS_StringSeq_assertStringToSortedSeq(&set, nullptr));

    // a shortened set keeps stale strings past its length: inserting must
    // neither lose an element nor leak the stale string
    ASSERT_TRUE(DDS_StringSeq_set_length(&set, 2));
    EXPECT_TRUE(DDS_StringSeq_assertStringToSortedSeq(&set, "ab"));
    EXPECT_EQ((std::vector<std::string>{"a", "ab", "b"}), strings(set));
    DDS_StringSeq_finalize(&set);
    EXPECT_EQ(blocks, OVXOsapiHeap_getLiveBlockCount());

    DDS_Long index = 7;
    DDS_StringSeq empty = zeroFilled<DDS_StringSeq>();
    EXPECT_FALSE(DDS_StringSeq_lookupStringInSortedSeq(&empty, &index, "x"));
    // The preset 7 is replaced by 0, the only insertion point in an empty set.
    EXPECT_EQ(0, index);
}
