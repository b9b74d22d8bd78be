// Loans of caller buffers and buffers from the memory manager.
#include <gtest/gtest.h>

#include "infrastructure/sequence/SequenceSupport.h"
#include "core/cdr/StringCopy.h"
#include "core/reda/InlineMemory.h"
#include "support/LogCapture.h"

// One record goes through the whole cycle, so the steps depend on each other: an empty loan, a
// real loan that replaces it, length changes, and the unloan that gives ownership back.
TEST(SequenceLoan, ContiguousLoanLifecycle) {
    DDS_LongSeq seq = zeroFilled<DDS_LongSeq>();
    // A null buffer is accepted here because the maximum is 0; with a maximum of 2 the same null
    // buffer is refused in the next test. Even this empty loan takes ownership away from the
    // record.
    EXPECT_TRUE(DDS_LongSeq_loan_contiguous(&seq, nullptr, 0, 0));
    EXPECT_FALSE(DDS_LongSeq_has_ownership(&seq));
    // a loan of maximum 0 can be replaced by another
    DDS_Long lent[3] = {1, 2, 3};
    EXPECT_TRUE(DDS_LongSeq_loan_contiguous(&seq, lent, 2, 3));
    EXPECT_EQ(2, DDS_LongSeq_get(&seq, 1));
    // length may change within the lent maximum, never beyond it
    EXPECT_TRUE(DDS_LongSeq_set_length(&seq, 3));
    // The call asks for length 1 with a maximum of 50. A lent buffer cannot be grown, but length 1
    // fits in the 3 elements on loan, so the call succeeds and the maximum stays 3.
    EXPECT_TRUE(DDS_LongSeq_ensure_length(&seq, 1, 50));
    EXPECT_EQ(3, DDS_LongSeq_get_maximum(&seq));
    EXPECT_TRUE(DDS_LongSeq_unloan(&seq));
    EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq));
    // Unloan drops the pointer and the maximum without freeing anything, which matters because the
    // elements live in a stack array.
    EXPECT_EQ(nullptr, seq.contiguous_buffer);
    EXPECT_EQ(0, seq.maximum);
    EXPECT_EQ(3, lent[2]);  // the lender's elements are untouched
}

// Each row makes a fresh record, attempts one bad loan and then checks both the logged reason and
// that no field of the record moved.
TEST(SequenceLoan, RefusedLoansLeaveTheRecordAsItWas) {
    DDS_Long lent[4] = {0, 0, 0, 0};
    struct Case {
        // A value above 0 makes the record allocate its own buffer first, so the loan meets a
        // sequence that already holds memory.
        DDS_Long presetMaximum;
        DDS_Long *buffer;
        DDS_Long length;
        DDS_Long maximum;
        DDS_Long absoluteMaximum;
        const char *log;
    } cases[] = {
        {3, lent, 0, 0, 2147483647, "max size must be 0"},
        {0, lent, 4, 3, 2147483647, "Insufficient space: 3, 4"},
        {0, lent, -1, 3, 2147483647, "negative argument"},
        {0, lent, 0, -3, 2147483647, "negative argument"},
        {0, nullptr, 0, 2, 2147483647, "NULL buffer can't have non-zero maximum"},
        {0, lent, 1, 4, 3, "new max cannot be larger than absolute maximum"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_LongSeq_set_absolute_maximum(&seq, c.absoluteMaximum);
        if (c.presetMaximum > 0) {
            DDS_LongSeq_set_maximum(&seq, c.presetMaximum);
        }
        // This is a shallow snapshot that shares the buffer pointer with seq, so it serves for
        // comparison only and must not be finalized as well.
        const DDS_LongSeq before = seq;
        EXPECT_FALSE(DDS_LongSeq_loan_contiguous(&seq, c.buffer, c.length, c.maximum)) << c.log;
        EXPECT_TRUE(log.contains(c.log)) << log.all();
        // Comparing the raw bytes covers every field, and because the buffer is compared by
        // address, a silent reallocation would show up too.
        EXPECT_EQ(0, std::memcmp(&before, &seq, sizeof seq)) << c.log;
        DDS_LongSeq_finalize(&seq);
    }
    LogCapture log;
    DDS_LongSeq owned = DDS_SEQUENCE_INITIALIZER;
    // A record that owns its memory has no loan to end, so unloan fails here instead of dropping a
    // buffer.
    EXPECT_FALSE(DDS_LongSeq_unloan(&owned));
    EXPECT_TRUE(log.contains("buffer must be loaned"));
}

// The elements are separate variables tied together by the pointer array alone. Its third entry is
// null on purpose and stays out of use until the length is raised to 3.
TEST(SequenceLoan, DiscontiguousLoanIsReadAndCopiedThroughItsPointers) {
    LogCapture log;
    DDS_Long a = 11;
    DDS_Long b = 22;
    DDS_Long *pointers[3] = {&a, &b, nullptr};
    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(&seq, pointers, 2, 3));
    // The reference is the address of b itself, so access goes straight to the lender's variable.
    // The contiguous getter returns null because there is no single array to hand out.
    EXPECT_EQ(&b, DDS_LongSeq_get_reference(&seq, 1));
    EXPECT_EQ(nullptr, DDS_LongSeq_get_contiguous_buffer(&seq));
    EXPECT_EQ(pointers, DDS_LongSeq_get_discontiguous_buffer(&seq));

    DDS_LongSeq copy = DDS_SEQUENCE_INITIALIZER;
    // The destination owns its memory, so the copy gathers the scattered elements into a buffer of
    // its own and needs no pointer array.
    ASSERT_TRUE(DDS_LongSeq_copy(&copy, &seq));
    EXPECT_EQ((std::vector<DDS_Long>{11, 22}), values(copy));

    // writing through the pointers: a NULL entry stops the copy
    DDS_LongSeq three = longSeq({7, 8, 9});
    // Raising the length is allowed although the entry it brings in is null; the pointers are
    // looked at when an element is used.
    EXPECT_TRUE(DDS_LongSeq_set_length(&seq, 3));
    EXPECT_FALSE(DDS_LongSeq_copy_no_alloc(&seq, &three));
    // The copy is not all or nothing: 7 and 8 were already written through the first two pointers
    // when index 2 turned out to be null.
    EXPECT_EQ(7, a);
    EXPECT_EQ(8, b);
    EXPECT_TRUE(DDS_LongSeq_unloan(&seq));

    // a later contiguous loan replaces a discontiguous loan of maximum 0
    DDS_Long lent[1] = {5};
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(&seq, pointers, 0, 0));
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, lent, 1, 1));
    EXPECT_EQ(5, DDS_LongSeq_get(&seq, 0));
    // The old pointer array must be gone after the replacement, or the record would describe two
    // buffers at once.
    EXPECT_EQ(nullptr, seq.discontiguous_buffer);
    DDS_LongSeq_finalize(&copy);
    DDS_LongSeq_finalize(&three);
}

class SequenceMemoryManager : public ::testing::Test {
protected:
    void SetUp() override {
        const REDAInlineMemoryProperty property = {1024};
        manager_ = REDAInlineMemory_new(&property);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // manager_ without checking it. Each test gets a new fixture, so buffer counts start from
        // 0.
        ASSERT_NE(nullptr, manager_);
    }
    void TearDown() override { REDAInlineMemory_delete(manager_); }
    REDAInlineMemory *manager_ = nullptr;
};

TEST_F(SequenceMemoryManager, StringCopyReservesExactlyTheSourceLength) {
    DDS_StringSeq src = DDS_SEQUENCE_INITIALIZER;
    // The room for 9 is larger than the five items, so a maximum of 5 in the copy proves that it
    // is sized by the source's length and not by its maximum.
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&src, 9));
    const char *items[] = {"a", "bb", nullptr, "dddd", "e"};
    ASSERT_TRUE(DDS_StringSeq_from_string_array(&src, items, 5));
    DDS_StringSeq seq = zeroFilled<DDS_StringSeq>();
    ASSERT_EQ(&seq, DDS_StringSeq_copy_w_memory_manager(&seq, &manager_, &src));
    EXPECT_EQ(5, DDS_StringSeq_get_maximum(&seq));
    EXPECT_FALSE(DDS_StringSeq_has_ownership(&seq));
    EXPECT_EQ(5 * sizeof(char *), REDAInlineMemBuffer_getSize(seq.contiguous_buffer));
    EXPECT_EQ(5u, REDAInlineMemory_getBufferCount(manager_));  // array + four strings
    EXPECT_EQ((std::vector<std::string>{"a", "bb", "<null>", "dddd", "e"}), strings(seq));

    // copying again reuses the manager's buffers; a NULL source gives one back
    DDS_StringSeq other = stringSeq({nullptr, "b", "c", "d", "e"});
    // The buffer count stays 5 because two changes cancel out: slot 0 gives back the buffer of "a"
    // for the null, and slot 2, null before, reserves one for "c". The other strings fit the
    // buffers already there.
    ASSERT_EQ(&seq, DDS_StringSeq_copy_w_memory_manager(&seq, &manager_, &other));
    EXPECT_EQ((std::vector<std::string>{"<null>", "b", "c", "d", "e"}), strings(seq));
    EXPECT_EQ(5u, REDAInlineMemory_getBufferCount(manager_));

    // This single call returns the strings and the pointer array to the manager and ends the loan,
    // taking the count from 5 to 0.
    EXPECT_TRUE(DDS_StringSeq_unloan_and_finalize_w_memory_manager(&seq));
    EXPECT_EQ(0u, REDAInlineMemory_getBufferCount(manager_));
    EXPECT_TRUE(DDS_StringSeq_has_ownership(&seq));
    EXPECT_EQ(0, seq.maximum);
    DDS_StringSeq_finalize(&src);
    DDS_StringSeq_finalize(&other);
}

TEST_F(SequenceMemoryManager, BufferRulesAndRefusals) {
    LogCapture log;
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    // A request for 0 elements succeeds without reserving anything, and the empty loan it leaves
    // does not block the request for 4 that follows.
    EXPECT_TRUE(DDS_StringSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager_, 0));
    EXPECT_EQ(0u, REDAInlineMemory_getBufferCount(manager_));

    ASSERT_TRUE(DDS_StringSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager_, 4));
    for (DDS_Long i = 0; i < 4; ++i) {
        // The slots have to start as null, because a string copy reuses whatever buffer a slot
        // holds and would take leftover bytes for a pointer.
        EXPECT_EQ(nullptr, seq.contiguous_buffer[i]);
    }
    EXPECT_EQ(0, DDS_StringSeq_get_length(&seq));
    EXPECT_TRUE(DDS_StringSeq_unloan_and_finalize_w_memory_manager(&seq));
    EXPECT_EQ(0u, REDAInlineMemory_getBufferCount(manager_));

    // an owned heap buffer is neither swapped nor written with manager memory
    DDS_StringSeq owned = stringSeq({"x", "y"});
    EXPECT_FALSE(DDS_StringSeq_new_buffer_and_loan_w_memory_manager(&owned, &manager_, 5));
    EXPECT_TRUE(log.contains("unloan contiguous array"));
    // Success is reported by returning the destination, so null means refusal. Source and
    // destination are the same record here, and its strings must survive.
    EXPECT_EQ(nullptr, DDS_StringSeq_copy_w_memory_manager(&owned, &manager_, &owned));
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), strings(owned));
    DDS_StringSeq_finalize(&owned);

    // the manager's ceiling, and byte counts that would wrap 32 bits
    log.clear();
    DDS_LongSeq longs = DDS_SEQUENCE_INITIALIZER;
    // 1000 elements of 4 bytes make 4000 bytes, well above the 1024 given to the manager in SetUp.
    EXPECT_FALSE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&longs, &manager_, 1000));
    EXPECT_TRUE(log.contains("Failed to allocate 4000 bytes"));
    DDS_LongDoubleSeq wide = DDS_SEQUENCE_INITIALIZER;
    // With 16-byte elements, 0x10000000 of them need 4294967296 bytes, which is 2 to the power of
    // 32 and would wrap to 0 in 32 bits. The request is refused, and the log shows -1 as its size.
    EXPECT_FALSE(DDS_LongDoubleSeq_new_buffer_and_loan_w_memory_manager(&wide, &manager_, 0x10000000));
    EXPECT_TRUE(log.contains("Failed to allocate -1 bytes"));
    EXPECT_TRUE(DDS_LongDoubleSeq_has_ownership(&wide));

    // primitive copies go into the manager's buffer
    DDS_LongSeq src = longSeq({3, 4});
    ASSERT_TRUE(DDS_LongSeq_copy_w_memory_manager(&longs, &manager_, &src));
    EXPECT_EQ((std::vector<DDS_Long>{3, 4}), values(longs));
    // Two elements of 4 bytes give 8: the size counts the elements and no bookkeeping of the
    // manager.
    EXPECT_EQ(8u, REDAInlineMemory_size(manager_));
    EXPECT_TRUE(DDS_LongSeq_unloan_and_finalize_w_memory_manager(&longs));
    EXPECT_EQ(0u, REDAInlineMemory_size(manager_));
    DDS_LongSeq_finalize(&src);
}

TEST_F(SequenceMemoryManager, StringCopiesReuseTheBufferTheSlotHolds) {
    char *slot = nullptr;
    // The fourth argument bounds the length, with -1 for no bound, and the last one says whether a
    // new buffer may be reserved.
    ASSERT_TRUE(OVXCdrType_copyStringExWMemoryManager(&slot, &manager_, "longer text", -1, 1));
    char *first = slot;
    // No reservation is allowed here, but "short" fits the buffer made for "longer text", so the
    // slot keeps its address.
    EXPECT_TRUE(OVXCdrType_copyStringExWMemoryManager(&slot, &manager_, "short", -1, 0));
    EXPECT_EQ(first, slot);
    EXPECT_STREQ("short", slot);
    // a bound or a refused allocation leaves the slot as it was
    EXPECT_FALSE(OVXCdrType_copyStringExWMemoryManager(&slot, &manager_, "abc", 2, 1));
    EXPECT_FALSE(OVXCdrType_copyStringExWMemoryManager(&slot, &manager_, "much longer than before", -1, 0));
    EXPECT_STREQ("short", slot);
    EXPECT_TRUE(OVXCdrType_copyStringExWMemoryManager(&slot, &manager_, "much longer than before", -1, 1));
    // A count of 1 shows that the outgrown buffer was given back when the longer one took its
    // place.
    EXPECT_EQ(1u, REDAInlineMemory_getBufferCount(manager_));

    const DDS_Wchar wide[] = {'w', 'i', 'd', 'e', 0};
    DDS_Wchar *wslot = nullptr;
    // The bound counts characters without the terminator: 4 is enough for "wide", while the buffer
    // holds 5 units. A bound of 3 is refused below.
    ASSERT_TRUE(OVXCdrType_copyWstringExWMemoryManager(&wslot, &manager_, wide, 4, 1));
    EXPECT_EQ(4u, OVXXCdrType_getWstringLength(wslot));
    EXPECT_EQ(5 * sizeof(DDS_Wchar), REDAInlineMemBuffer_getSize(wslot));
    EXPECT_FALSE(OVXCdrType_copyWstringExWMemoryManager(&wslot, &manager_, wide, 3, 1));
    EXPECT_TRUE(REDAInlineMemBuffer_release(slot));
    EXPECT_TRUE(REDAInlineMemBuffer_release(nullptr));
    // what is still reserved goes with the manager (TearDown)
}
