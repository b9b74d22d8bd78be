// Sequences of the subscription's types: references to entities and
// topic queries, the selection kinds, and the selection and topic-query
// records the sequences own with their strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "support/LogCapture.h"

namespace {

// Builds a record whose strings all derive from one text, so a mixed-up element shows at once: "1"
// gives "class 1", "x = 1", the parameter "1" and "topic 1". DDS_String_replace releases the
// string a slot held before. The ASSERT macros return from this helper only, so a failure does not
// stop the calling test.
void fill(DDS_TopicQueryData *d, const std::string &text) {
    DDS_TopicQuerySelection *s = &d->topic_query_selection;
    ASSERT_NE(DDS_String_replace(&s->filter_class_name, ("class " + text).c_str()), nullptr);
    ASSERT_NE(DDS_String_replace(&s->filter_expression, ("x = " + text).c_str()), nullptr);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&s->filter_parameters, 1, 1));
    ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(&s->filter_parameters, 0), text.c_str()), nullptr);
    s->kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    ASSERT_NE(DDS_String_replace(&d->topic_name, ("topic " + text).c_str()), nullptr);
    // These two values are not strings, so they show whether a copy also carries the plain fields.
    // They are checked directly, as text() leaves them out.
    d->sync_sequence_number = {1, 2};
    d->original_related_reader_guid.value[15] = 7;
}

// Flattens a record to one line for comparison. A null string prints as "(null)" and an empty one
// as nothing, which keeps the two apart. Each parameter ends with a comma, so fill with "1" gives
// "class 1|x = 1|1,|1|topic 1", where the fourth part is the numeric kind.
std::string text(const DDS_TopicQueryData &d) {
    const DDS_TopicQuerySelection &s = d.topic_query_selection;
    auto str = [](const char *p) { return p != nullptr ? std::string(p) : std::string("(null)"); };
    std::string out = str(s.filter_class_name) + "|" + str(s.filter_expression) + "|";
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&s.filter_parameters); ++i) {
        out += str(DDS_StringSeq_get(&s.filter_parameters, i)) + ",";
    }
    return out + "|" + std::to_string(s.kind) + "|" + str(d.topic_name);
}

TEST(TopicQuerySeqTest, NewSlotsHoldInitializedRecordsAndTheKindZero) {
    // A zero-filled record is a valid empty sequence.
    DDS_TopicQueryDataSeq zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    EXPECT_EQ(DDS_TopicQueryDataSeq_get_maximum(&zeroed), 0);
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_length(&zeroed, 1));
    // Read part by part: the class name is null, the expression is empty, there are no parameters,
    // the kind is 0 and the topic name is empty but not null.
    EXPECT_EQ(text(*DDS_TopicQueryDataSeq_get_reference(&zeroed, 0)), "(null)|||0|");
    EXPECT_TRUE(DDS_TopicQueryDataSeq_finalize(&zeroed));

    DDS_TopicQuerySelectionSeq selections = DDS_SEQUENCE_INITIALIZER;
    // Raising the maximum reserves three slots but leaves the length at 0. Setting the length then
    // exposes them, and each must already be initialized.
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_maximum(&selections, 3));
    EXPECT_EQ(DDS_TopicQuerySelectionSeq_get_length(&selections), 0);
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_length(&selections, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        const DDS_TopicQuerySelection *s = DDS_TopicQuerySelectionSeq_get_reference(&selections, i);
        // The filter class name is an optional member and stays null by default, while the
        // expression is allocated as an empty string.
        EXPECT_EQ(s->filter_class_name, nullptr);
        ASSERT_NE(s->filter_expression, nullptr);
        EXPECT_STREQ(s->filter_expression, "");
        EXPECT_EQ(DDS_StringSeq_get_length(&s->filter_parameters), 0);
        EXPECT_EQ(s->kind, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT);
    }
    EXPECT_TRUE(DDS_TopicQuerySelectionSeq_finalize(&selections));

    // Optional members asked for: an empty filter class name as well. The
    // flags change only while the sequence holds no buffer.
    DDS_TopicQuerySelectionSeq optional = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_INITIALIZER;
    params.allocate_optional_members = DDS_BOOLEAN_TRUE;
    // This must come before set_length, because the parameters decide how the slots are
    // initialized when the buffer is made.
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_element_allocation_params(&optional, &params));
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_length(&optional, 2));
    EXPECT_STREQ(DDS_TopicQuerySelectionSeq_get_reference(&optional, 1)->filter_class_name, "");
    {
        LogCapture log;
        const DDS_TypeAllocationParams_t plain = DDS_TYPE_ALLOCATION_PARAMS_INITIALIZER;
        // The sequence now holds a buffer of two elements, so the change is refused and the
        // earlier flag must still read as true.
        EXPECT_FALSE(DDS_TopicQuerySelectionSeq_set_element_allocation_params(&optional, &plain));
    }
    DDS_TypeAllocationParams_t kept{};
    DDS_TopicQuerySelectionSeq_get_element_allocation_params(&optional, &kept);
    EXPECT_TRUE(kept.allocate_optional_members);
    EXPECT_TRUE(DDS_TopicQuerySelectionSeq_finalize(&optional));

    // Kinds are plain values with no strings, and new slots read as the history snapshot kind.
    DDS_TopicQuerySelectionKindSeq kinds = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TopicQuerySelectionKindSeq_set_maximum(&kinds, 2));
    ASSERT_TRUE(DDS_TopicQuerySelectionKindSeq_set_length(&kinds, 2));
    EXPECT_EQ(DDS_TopicQuerySelectionKindSeq_get(&kinds, 0), DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT);
    EXPECT_EQ(DDS_TopicQuerySelectionKindSeq_get(&kinds, 1), DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT);
    EXPECT_TRUE(DDS_TopicQuerySelectionKindSeq_finalize(&kinds));
}

TEST(TopicQuerySeqTest, RecordSequencesCopyDeepAndShrinkKeepingTheirFirstElements) {
    DDS_TopicQueryDataSeq source = DDS_SEQUENCE_INITIALIZER;
    // The maximum of 8 is larger than the length of 5, so the later shrink cuts into both spare
    // slots and live elements.
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_maximum(&source, 8));
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_length(&source, 5));
    for (DDS_Long i = 0; i < 5; ++i) {
        fill(DDS_TopicQueryDataSeq_get_reference(&source, i), std::to_string(i));
    }
    DDS_TopicQueryDataSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_TopicQueryDataSeq_copy(&copy, &source), nullptr);
    ASSERT_EQ(DDS_TopicQueryDataSeq_get_length(&copy), 5);
    // Different pointers for the same topic name show that the copy duplicated the string instead
    // of sharing it.
    EXPECT_NE(DDS_TopicQueryDataSeq_get_reference(&copy, 1)->topic_name,
              DDS_TopicQueryDataSeq_get_reference(&source, 1)->topic_name);

    // Shrinking below the length also cuts the length, from 5 to 2. Elements 0 and 1 survive with
    // their contents and the other three are dropped.
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_maximum(&source, 2));
    EXPECT_EQ(DDS_TopicQueryDataSeq_get_length(&source), 2);
    EXPECT_EQ(text(*DDS_TopicQueryDataSeq_get_reference(&source, 1)), "class 1|x = 1|1,|1|topic 1");
    EXPECT_TRUE(DDS_TopicQueryDataSeq_finalize(&source));
    // The copy owns its strings.
    const DDS_TopicQueryData &fourth = *DDS_TopicQueryDataSeq_get_reference(&copy, 4);
    // The source is finalized by now, so reading element 4 here would fail if the copy had
    // borrowed any string from it.
    EXPECT_EQ(text(fourth), "class 4|x = 4|4,|1|topic 4");
    EXPECT_EQ(fourth.sync_sequence_number.low, 2u);
    EXPECT_EQ(fourth.original_related_reader_guid.value[15], 7);

    // A loaned buffer is never released by the sequence.
    DDS_TopicQueryData lent[1];
    // The lender initializes the record and must finalize it too, once the loan is over.
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&lent[0]));
    DDS_TopicQueryDataSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // The loan gives a length of 0 and a maximum of 1, so copying five elements without allocating
    // cannot succeed.
    ASSERT_TRUE(DDS_TopicQueryDataSeq_loan_contiguous(&loaned, lent, 0, 1));
    {
        LogCapture log;
        EXPECT_FALSE(DDS_TopicQueryDataSeq_copy_no_alloc(&loaned, &copy)) << "five do not fit in one";
    }
    {
        LogCapture log;
        EXPECT_FALSE(DDS_TopicQueryDataSeq_finalize(&loaned));
        EXPECT_TRUE(log.contains("buffer must not be loaned")) << log.all();
        // The log is expected to name set_maximum although finalize was called, so the refusal is
        // reported under that name.
        EXPECT_NE(log.all().find("DDS_TopicQueryDataSeq_set_maximum"), std::string::npos) << log.all();
    }
    // Ending the loan leaves the sequence without the lent buffer, and only then does finalize
    // succeed.
    ASSERT_TRUE(DDS_TopicQueryDataSeq_unloan(&loaned));
    EXPECT_TRUE(DDS_TopicQueryDataSeq_finalize(&loaned));
    DDS_TopicQueryData_finalize(&lent[0]);
    EXPECT_TRUE(DDS_TopicQueryDataSeq_finalize(&copy));
}

TEST(TopicQuerySeqTest, ReleasedSelectionsKeepTheirFilterClassUnlessOptionalMembersAreDeleted) {
    DDS_TopicQuerySelectionSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeDeallocationParams_t params = DDS_TYPE_DEALLOCATION_PARAMS_INITIALIZER;
    // With this flag off, releasing an element leaves its optional filter class name alone, and
    // whoever set it must free it.
    params.delete_optional_members = DDS_BOOLEAN_FALSE;
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_element_deallocation_params(&seq, &params));
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_length(&seq, 1));
    char *className = DDS_String_dup("DDSSQL");
    DDS_TopicQuerySelectionSeq_get_reference(&seq, 0)->filter_class_name = className;
    // Counted after className was duplicated, so the difference of two below covers only what
    // finalize releases.
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    EXPECT_TRUE(DDS_TopicQuerySelectionSeq_finalize(&seq));
    // The expression and the buffer went; the class name is the caller's.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live - 2);
    EXPECT_STREQ(className, "DDSSQL");
    DDS_String_free(className);
}

// Makes growth from one to four fail at each of its allocations in turn, until a round gets
// through.
TEST(TopicQuerySeqTest, AFailedGrowthKeepsTheSequenceAndLeaksNothing) {
    DDS_TopicQueryDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_length(&seq, 1));
    fill(DDS_TopicQueryDataSeq_get_reference(&seq, 0), "kept");
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    LogCapture log;
    // Every allocation of growing to four in turn: the buffer, each slot's
    // strings, and the copies of the element already held.
    for (long n = 1;; ++n) {
        // The nth allocation from here on fails. Passing 0 afterwards switches the failures off
        // before the checks run.
        OVXOsapiHeap_failAfter(n);
        const bool grown = DDS_TopicQueryDataSeq_set_maximum(&seq, 4);
        OVXOsapiHeap_failAfter(0);
        if (grown) {
            break;
        }
        // A failed round must free everything it had allocated, so the block count returns to its
        // starting value. The maximum of 1 shows that the old buffer is still in place, ready for
        // the next round.
        ASSERT_EQ(OVXOsapiHeap_getLiveBlockCount(), live) << "allocation " << n;
        ASSERT_EQ(DDS_TopicQueryDataSeq_get_maximum(&seq), 1);
        // Stops the loop if growth never succeeds.
        ASSERT_LT(n, 100);
    }
    EXPECT_EQ(DDS_TopicQueryDataSeq_get_maximum(&seq), 4);
    // The element came through the failed rounds and the final move to a larger buffer with its
    // strings intact.
    EXPECT_EQ(text(*DDS_TopicQueryDataSeq_get_reference(&seq, 0)), "class kept|x = kept|kept,|1|topic kept");
    EXPECT_TRUE(DDS_TopicQueryDataSeq_finalize(&seq));
}

TEST(TopicQuerySeqTest, ReferenceSequencesListWithoutOwning) {
    // Entity references are only stored: copies list the same objects and
    // finalize frees the buffer alone.
    auto *a = reinterpret_cast<DDS_TopicQuery *>(0x1000);
    // These addresses point to no object. The test works only because the sequence stores and
    // compares the pointers without ever following them.
    auto *b = reinterpret_cast<DDS_TopicQuery *>(0x2000);
    DDS_TopicQuerySeq queries = DDS_SEQUENCE_INITIALIZER;
    DDS_TopicQuery *array[2] = {a, b};
    ASSERT_TRUE(DDS_TopicQuerySeq_from_array(&queries, array, 2));
    DDS_TopicQuerySeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_TopicQuerySeq_copy(&copy, &queries), nullptr);
    EXPECT_EQ(DDS_TopicQuerySeq_get(&copy, 0), a);
    // get returns the stored pointer itself, while get_reference returns the address of its slot,
    // hence the extra dereference.
    EXPECT_EQ(*DDS_TopicQuerySeq_get_reference(&copy, 1), b);
    EXPECT_TRUE(DDS_TopicQuerySeq_finalize(&queries));
    EXPECT_TRUE(DDS_TopicQuerySeq_finalize(&copy));
}

}  // namespace
