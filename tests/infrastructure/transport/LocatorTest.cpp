/*
 * Checks locators, the sequences that hold them, and their conversion to and from the core's
 * fixed-size locator list. setIds and idsOf move encapsulation ids between a plain vector and a
 * locator's id list, locator() and coreList() build inputs, and the tests compare results by
 * value. Storage rules run through the tests: a locator keeps its id list until it is finalized,
 * and a sequence working on a lent buffer has to give it back with unloan before the buffer's
 * elements are finalized. LogCapture is declared just ahead of calls that are meant to fail, so
 * their messages can be matched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/netio/Locator.h"
#include "src/infrastructure/transport/Locator.h"
#include "support/LogCapture.h"

namespace {

using Ids = std::vector<DDS_EncapsulationId_t>;

// Returns void because ASSERT_TRUE needs that; a failure leaves this helper but not the test that
// called it.
void setIds(DDS_Locator_t *locator, const Ids &ids) {
    ASSERT_TRUE(
        DDS_EncapsulationIdSeq_from_array(&locator->encapsulations, ids.data(), static_cast<DDS_Long>(ids.size())));
}

// Reads the ids out in list order, so a comparison with an Ids value also checks their order.
Ids idsOf(const DDS_Locator_t *locator) {
    Ids ids;
    for (DDS_Long i = 0; i < DDS_EncapsulationIdSeq_get_length(&locator->encapsulations); ++i) {
        ids.push_back(DDS_EncapsulationIdSeq_get(&locator->encapsulations, i));
    }
    return ids;
}

// An initialized locator of the given kind whose address ends in last.
DDS_Locator_t locator(DDS_Long kind, DDS_Octet last, const Ids &ids = {}) {
    // The id list travels with the returned struct, so the caller has to finalize what it
    // receives.
    DDS_Locator_t l;
    DDS_Locator_t_initialize(&l);
    l.kind = kind;
    l.port = 7400;
    l.address[15] = last;
    setIds(&l, ids);
    return l;
}

TEST(Locator, InitializeAndConstants) {
    DDS_Locator_t l;
    // A non-zero fill proves that initialize writes the fields checked below instead of finding
    // them zero by luck.
    std::memset(&l, 0x5c, sizeof(l));
    ASSERT_TRUE(DDS_Locator_t_initialize(&l));
    EXPECT_EQ(l.kind, DDS_LOCATOR_KIND_INVALID);
    EXPECT_EQ(l.port, DDS_LOCATOR_PORT_INVALID);
    EXPECT_EQ(std::memcmp(l.address, DDS_LOCATOR_ADDRESS_INVALID, 16), 0);
    EXPECT_EQ(DDS_EncapsulationIdSeq_get_length(&l.encapsulations), 0);
    EXPECT_EQ(DDS_EncapsulationIdSeq_get_maximum(&l.encapsulations), 0);
    EXPECT_TRUE(DDS_Locator_t_equals(&l, &DDS_LOCATOR_INVALID));
    EXPECT_TRUE(DDS_Locator_t_equals(&DDS_LOCATOR_INVALID, &DDS_LOCATOR_INVALID));
    EXPECT_EQ(DDS_LOCATOR_KIND_SHMEM_510, DDS_LOCATOR_KIND_UDPv6);
    EXPECT_EQ(DDS_LOCATOR_KIND_UDPv4_WAN, 16777217);
    EXPECT_EQ(DDS_ENCAPSULATION_ID_CDR2_NATIVE, DDS_ENCAPSULATION_ID_CDR2_LE);
    EXPECT_EQ(DDS_ENCAPSULATION_ID_SHMEM_REF_FLAT_DATA, 0xC001);

    LogCapture log;
    EXPECT_FALSE(DDS_Locator_t_initialize(nullptr));
    // The logged name tells which side was null: left for the first argument, right for the
    // second.
    EXPECT_FALSE(DDS_Locator_t_equals(nullptr, &l));
    EXPECT_FALSE(DDS_Locator_t_equals(&l, nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: left"));
    EXPECT_TRUE(log.contains("Bad parameter: right"));
}

// Two id lists match when they hold the same ids in the same order. The table also lets an empty
// list match a list of exactly one id if that id is 0, 1, 6 or 7, on either side; 0xC000 or a pair
// of ids does not match an empty list.
TEST(Locator, EncapsulationListsMatch) {
    const struct {
        Ids left;
        Ids right;
        bool equal;
    } cases[] = {
        {{}, {0}, true},
        {{}, {1}, true},
        {{}, {6}, true},
        {{7}, {}, true},
        {{}, {0xC000}, false},
        {{}, {0, 1}, false},
        {{1}, {7}, false},
        {{0, 1}, {1, 0}, false},
        {{0, 1}, {0, 1}, true},
        {{}, {}, true},
        {{0xC000}, {0xC000}, true},
    };
    for (const auto &c : cases) {
        // Kind, port and address are the same on both sides, which leaves the id lists to decide
        // the result.
        DDS_Locator_t a = locator(1, 1, c.left);
        DDS_Locator_t b = locator(1, 1, c.right);
        EXPECT_EQ(DDS_Locator_t_equals(&a, &b), c.equal) << c.left.size() << " vs " << c.right.size();
        DDS_Locator_t_finalize(&a);
        DDS_Locator_t_finalize(&b);
    }
    DDS_Locator_t a = locator(1, 1);
    DDS_Locator_t b = locator(1, 2);
    EXPECT_FALSE(DDS_Locator_t_equals(&a, &b));
    // The addresses now agree, so the port, 1 against 7400, is what makes the pair unequal.
    b.address[15] = 1;
    b.port = 1;
    EXPECT_FALSE(DDS_Locator_t_equals(&a, &b));
}

TEST(Locator, CopyIsIndependent) {
    DDS_Locator_t source = locator(DDS_LOCATOR_KIND_UDPv4, 9, {0, 1, 7});
    DDS_Locator_t copy = locator(0, 0);
    ASSERT_TRUE(DDS_Locator_t_copy(&copy, &source));
    EXPECT_TRUE(DDS_Locator_t_equals(&copy, &source));
    // Releasing the copy first shows that it had storage of its own: had the two shared one id
    // list, source would have lost 0, 1, 7 here.
    DDS_Locator_t_finalize(&copy);
    EXPECT_EQ(idsOf(&source), (Ids{0, 1, 7}));

    LogCapture log;
    EXPECT_FALSE(DDS_Locator_t_copy(nullptr, &source));
    EXPECT_FALSE(DDS_Locator_t_copy(&copy, nullptr));
    // The list of a locator that lends a buffer too small cannot grow.
    DDS_EncapsulationId_t lent[1];
    // Length 0 with room for 1, while source carries three ids.
    ASSERT_TRUE(DDS_EncapsulationIdSeq_loan_contiguous(&copy.encapsulations, lent, 0, 1));
    EXPECT_FALSE(DDS_Locator_t_copy(&copy, &source));
    EXPECT_TRUE(log.contains("Failed to copy encapsulations"));
    EXPECT_EQ(copy.kind, source.kind);
    // Emptied so that the next match can come from finalize alone.
    log.clear();
    // Finalize cannot release storage that was lent, so it logs; the loan has to be ended by the
    // unloan below before lent goes out of scope.
    DDS_Locator_t_finalize(&copy);
    EXPECT_TRUE(log.contains("Failed to set maximum to 0"));
    ASSERT_TRUE(DDS_EncapsulationIdSeq_unloan(&copy.encapsulations));
    DDS_Locator_t_finalize(&source);
}

TEST(LocatorSeq, EqualityAndGrowth) {
    DDS_LocatorSeq a = {};
    DDS_LocatorSeq b = {};
    EXPECT_TRUE(DDS_LocatorSeq_equals(&a, &b));
    // A null sequence differs even from an empty one; two nulls are equal.
    EXPECT_FALSE(DDS_LocatorSeq_equals(nullptr, &a));
    EXPECT_TRUE(DDS_LocatorSeq_equals(nullptr, nullptr));

    ASSERT_TRUE(DDS_LocatorSeq_set_length(&a, 2));
    for (DDS_Long i = 0; i < 2; ++i) {
        DDS_Locator_t *l = DDS_LocatorSeq_get_reference(&a, i);
        EXPECT_EQ(l->kind, DDS_LOCATOR_KIND_INVALID);  // new slots are initialized
        l->kind = 1;
        // The slots get {0, 0xC000} and {1, 0xC000}, so a mix-up between them would show.
        setIds(l, {static_cast<DDS_EncapsulationId_t>(i), 0xC000});
    }
    ASSERT_EQ(DDS_LocatorSeq_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_LocatorSeq_equals(&a, &b));
    // Growth deep-copies the kept locators.
    ASSERT_TRUE(DDS_LocatorSeq_set_maximum(&b, 20));
    // Finalizing a releases its id lists. Slot 1 of b can still be read afterwards because the
    // copy and the growth to 20 gave it its own.
    ASSERT_TRUE(DDS_LocatorSeq_finalize(&a));
    EXPECT_EQ(idsOf(DDS_LocatorSeq_get_reference(&b, 1)), (Ids{1, 0xC000}));
    // The finalized sequence serves as a copy target again. The single address byte changed next
    // must make the two differ, which also shows that the addresses are not shared.
    ASSERT_TRUE(DDS_LocatorSeq_copy(&a, &b));
    DDS_LocatorSeq_get_reference(&a, 1)->address[3] = 1;
    EXPECT_FALSE(DDS_LocatorSeq_equals(&a, &b));
    ASSERT_TRUE(DDS_LocatorSeq_finalize(&a));
    ASSERT_TRUE(DDS_LocatorSeq_finalize(&b));
}

TEST(LocatorSeq, ToCoreList) {
    DDS_LocatorSeq seq = {};
    ASSERT_TRUE(DDS_LocatorSeq_set_length(&seq, 2));
    DDS_Locator_t *first = DDS_LocatorSeq_get_reference(&seq, 0);
    first->kind = DDS_LOCATOR_KIND_UDPv4;
    first->port = 7410;
    first->address[12] = 127;
    first->address[15] = 1;
    // Six ids for an entry with room for four: 0, 1, 6 and 7 are kept, 0xC000 and 0xC001 are
    // dropped.
    setIds(first, {0, 1, 6, 7, 0xC000, 0xC001});
    DDS_Locator_t *second = DDS_LocatorSeq_get_reference(&seq, 1);
    second->kind = DDS_LOCATOR_KIND_SHMEM;
    // An all-zero id list has to convert like an empty one, giving an encapsulationCount of 0.
    std::memset(&second->encapsulations, 0, sizeof(second->encapsulations));  // never initialized

    PRESLocatorQosPolicy list;
    // The fill value marks what the conversion leaves alone; reserved1 is checked for it below.
    std::memset(&list, 0x7e, sizeof(list));
    LogCapture log;
    // Dropping surplus ids still counts as success, so the log is the sign that something was cut.
    ASSERT_EQ(DDS_LocatorSeq_to_presentation_qos_policy(&seq, &list, PRES_LOCATOR_LIST_MAX_LENGTH), DDS_RETCODE_OK);
    ASSERT_EQ(list.count, 2);
    const OVXNetioLocator &entry = list.locators[0];
    EXPECT_EQ(entry.kind, DDS_LOCATOR_KIND_UDPv4);
    EXPECT_EQ(entry.port, 7410u);
    EXPECT_EQ(std::memcmp(entry.address, first->address, 16), 0);
    ASSERT_EQ(entry.encapsulationCount, 4u);
    EXPECT_EQ(entry.encapsulations[0], 0);
    EXPECT_EQ(entry.encapsulations[3], 7);
    EXPECT_EQ(entry.reserved1[0], 0x7e);  // fields the conversion does not own
    // The two identifiers that do not fit are reported, not lost silently.
    EXPECT_TRUE(log.contains("too many encapsulations, encapsulationCount: 6, maximum: 4"));
    EXPECT_EQ(list.locators[1].kind, DDS_LOCATOR_KIND_SHMEM);
    EXPECT_EQ(list.locators[1].encapsulationCount, 0u);

    // Seventeen locators do not fit a list of sixteen: the list is untouched.
    ASSERT_TRUE(DDS_LocatorSeq_set_length(&seq, 17));
    EXPECT_EQ(DDS_LocatorSeq_to_presentation_qos_policy(&seq, &list, 16), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: length"));
    EXPECT_EQ(list.count, 2);
    // Seventeen would fit a maximum of 40, yet the call is refused too: a larger argument does not
    // lift the limit.
    EXPECT_EQ(DDS_LocatorSeq_to_presentation_qos_policy(&seq, &list, 40), DDS_RETCODE_BAD_PARAMETER);

    ASSERT_TRUE(DDS_LocatorSeq_set_length(&seq, 0));
    // An empty sequence is valid input and resets the count from 2 to 0.
    ASSERT_EQ(DDS_LocatorSeq_to_presentation_qos_policy(&seq, &list, 16), DDS_RETCODE_OK);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(DDS_LocatorSeq_to_presentation_qos_policy(nullptr, &list, 16), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_LocatorSeq_to_presentation_qos_policy(&seq, nullptr, 16), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: dst"));
    ASSERT_TRUE(DDS_LocatorSeq_finalize(&seq));
}

// Builds a core list whose entries can be told apart: entry n, counted from 0, gets port 7400 + n
// and an address ending in n + 1. The second entry thus has port 7401 and last byte 2.
PRESLocatorQosPolicy coreList(std::initializer_list<std::vector<DDS_UnsignedShort>> entries) {
    PRESLocatorQosPolicy list;
    // Clearing also sets count to 0, which the loop relies on as its write index.
    std::memset(&list, 0, sizeof(list));
    for (const auto &ids : entries) {
        OVXNetioLocator &entry = list.locators[list.count];
        entry.kind = DDS_LOCATOR_KIND_UDPv4;
        entry.port = 7400 + static_cast<DDS_UnsignedLong>(list.count);
        entry.address[15] = static_cast<DDS_Octet>(list.count + 1);
        entry.encapsulationCount = static_cast<DDS_UnsignedLong>(ids.size());
        for (std::size_t j = 0; j < ids.size() && j < 4; ++j) {
            entry.encapsulations[j] = ids[j];
        }
        ++list.count;
    }
    return list;
}

TEST(LocatorSeq, FromCoreList) {
    // The usual caller: a heap array of initialized locators lent to the
    // sequence with length 0.
    DDS_Locator_t buffer[3];
    // The buffer callbacks take their element count as the value of a pointer argument; nothing is
    // stored at that address.
    void *const three = reinterpret_cast<void *>(static_cast<std::intptr_t>(3));
    ASSERT_TRUE(DDS_LocatorsBuffer_initialize(buffer, three));
    DDS_LocatorSeq seq = {};
    ASSERT_TRUE(DDS_LocatorSeq_loan_contiguous(&seq, buffer, 0, 3));

    PRESLocatorQosPolicy list = coreList({{1}, {0, 7}, {}});
    ASSERT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(&seq, &list), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_LocatorSeq_get_length(&seq), 3);
    // Read straight from the array, which proves that the conversion filled the lent storage in
    // place.
    EXPECT_EQ(buffer[1].port, 7401u);
    EXPECT_EQ(buffer[1].address[15], 2);
    EXPECT_EQ(idsOf(&buffer[0]), (Ids{1}));
    EXPECT_EQ(idsOf(&buffer[1]), (Ids{0, 7}));
    EXPECT_EQ(idsOf(&buffer[2]), Ids{});

    // An entry without identifiers leaves no stale ones behind, and an empty
    // list leaves no stale locators.
    PRESLocatorQosPolicy again = coreList({{}, {6}});
    // Slot 0 held {1} and slot 1 held {0, 7}, so leftovers would show up in the two checks below.
    ASSERT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(&seq, &again), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LocatorSeq_get_length(&seq), 2);
    EXPECT_EQ(idsOf(&buffer[0]), Ids{});
    EXPECT_EQ(idsOf(&buffer[1]), (Ids{6}));
    PRESLocatorQosPolicy empty = coreList({});
    ASSERT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(&seq, &empty), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LocatorSeq_get_length(&seq), 0);

    LogCapture log;
    PRESLocatorQosPolicy tooMany = coreList({{1}, {1, 1, 1, 1}});
    // The array holds four ids; raising the count to 5 makes the entry invalid.
    tooMany.locators[1].encapsulationCount = 5;
    EXPECT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(&seq, &tooMany), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("too many encapsulations, encapsulationCount: 5, maximum: 4"));
    // A failed conversion is not rolled back: the length is already 2 and the fields written so
    // far stay.
    EXPECT_EQ(DDS_LocatorSeq_get_length(&seq), 2);
    EXPECT_EQ(buffer[1].port, 7401u);  // set before the count was refused

    // The loan ends before the elements are finalized, and seq can then take another buffer.
    // Finalize needs the same count as initialize to reach the three locators.
    ASSERT_TRUE(DDS_LocatorSeq_unloan(&seq));
    DDS_LocatorsBuffer_finalize(buffer, three);

    // A lent sequence too small for the list.
    DDS_Locator_t one[1];
    void *const single = reinterpret_cast<void *>(static_cast<std::intptr_t>(1));
    DDS_LocatorsBuffer_initialize(one, single);
    ASSERT_TRUE(DDS_LocatorSeq_loan_contiguous(&seq, one, 0, 1));
    PRESLocatorQosPolicy two = coreList({{1}, {1}});
    log.clear();
    EXPECT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(&seq, &two), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Failed to set length"));
    // Two entries cannot fit room for one, and here the failure comes before the length changes.
    EXPECT_EQ(DDS_LocatorSeq_get_length(&seq), 0);
    ASSERT_TRUE(DDS_LocatorSeq_unloan(&seq));
    DDS_LocatorsBuffer_finalize(one, single);

    // An owned sequence grows.
    PRESLocatorQosPolicy four = coreList({{1}, {7}, {0}, {6, 7}});
    // After unloan the sequence has no lent buffer, so it may allocate room for four by itself.
    ASSERT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(&seq, &four), DDS_RETCODE_OK);
    EXPECT_EQ(idsOf(DDS_LocatorSeq_get_reference(&seq, 3)), (Ids{6, 7}));
    EXPECT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(nullptr, &four), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_LocatorSeq_from_presentation_qos_policy(&seq, nullptr), DDS_RETCODE_BAD_PARAMETER);
    ASSERT_TRUE(DDS_LocatorSeq_finalize(&seq));
}

TEST(LocatorSeq, BufferCallbacksIgnoreNonPositiveCounts) {
    // Filled with a pattern instead of being initialized: a count of 0 or -3 must leave its bytes
    // as they are, and four bytes of 0x42 read back as 0x42424242.
    DDS_Locator_t sentinel;
    std::memset(&sentinel, 0x42, sizeof(sentinel));
    for (std::intptr_t n : {0, -3}) {
        void *param = reinterpret_cast<void *>(n);
        EXPECT_TRUE(DDS_LocatorsBuffer_initialize(&sentinel, param));
        DDS_LocatorsBuffer_finalize(&sentinel, param);
        EXPECT_EQ(sentinel.kind, 0x42424242);
    }
    // A null buffer is accepted even with a positive count.
    EXPECT_TRUE(DDS_LocatorsBuffer_initialize(nullptr, reinterpret_cast<void *>(std::intptr_t{4})));
    DDS_LocatorsBuffer_finalize(nullptr, reinterpret_cast<void *>(std::intptr_t{4}));
}

}  // namespace
