// What a reader's cache keeps of its writers' writes, disposes and
// unregisters under its history, limits, ownership and destination order:
// one engine runs each case's steps through the case's writers and
// compares what a take then gives, sample by sample with the instance
// state, and the samples the reader rejected.
#include "subscription/KeyedReaderFixture.h"

#include <chrono>
#include <string>
#include <vector>

#include "support/Fixture.h"

namespace {

using ReaderCacheRulesTest = KeyedReaderFixture;

// Whatever is neither alive nor disposed becomes W, which leaves the no-writers state, as an
// instance has one of these three.
char stateLetter(DDS_InstanceStateKind state) {
    return state == DDS_ALIVE_INSTANCE_STATE ? 'A' : state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? 'D' : 'W';
}

// Every sample taken: "key=value" or "-" (no data), then "/" and the
// instance state's letter (Alive, Disposed, no Writers).
std::string takeWithStates(DDS_DataReader *reader) {
    return takeAll(
        reader,
        [](KeyedLoan &loan) {
            std::string out;
            for (DDS_Long i = 0; i < loan.count; ++i) {
                const DDS_SampleInfo &info = loan.info(i);
                out += out.empty() ? "" : " ";
                // A sample without valid data has no value to show, so it is printed as a bare
                // dash. In the expected strings its instance is told by its place among the other
                // samples.
                out += info.valid_data ? std::string(loan.at(i).key) + "=" + loan.at(i).value : std::string("-");
                // The state is that of the instance when the take runs, not when the sample was
                // written: a value written before a dispose also shows D, as in "k=a/D -/D".
                out += std::string("/") + stateLetter(info.instance_state);
            }
            return out;
        },
        std::string());
}

// REGISTER makes a writer known for an instance without sending data, which lets a case include a
// writer that never wrote.
enum class Op { WRITE, DISPOSE, UNREGISTER, REGISTER };

// One call by one writer; writer is an index into the case's strengths and so into the writers
// made from them. The defaults let an unregister or register leave out value and stamp.
struct Step {
    Op op;
    int writer;
    const char *key;
    const char *value = "";
    DDS_Long stampSec = 0;  // 0: the writer's clock
};

// One row gives the reader's settings, the writers, their calls in order and the exact result. The
// length of strengths sets the number of writers even under shared ownership, where the values are
// just 0. The depth has a bearing only on KEEP_LAST rows; KEEP_ALL rows carry a 1.
struct Case {
    const char *name;
    DDS_HistoryQosPolicyKind history;
    DDS_Long depth;
    DDS_Long maxSamples;
    bool exclusive;
    bool bySourceTimestamp;
    std::vector<DDS_Long> strengths;  // one writer each
    std::vector<Step> steps;
    // Samples come grouped by instance, not in the order of writing: a dispose of k1 made after a
    // write of k2 is still listed before k2's sample.
    const char *taken;
    DDS_Long rejected;
};

constexpr auto KEEP_LAST = DDS_KEEP_LAST_HISTORY_QOS;
constexpr auto KEEP_ALL = DDS_KEEP_ALL_HISTORY_QOS;
constexpr DDS_Long UNLIMITED = DDS_LENGTH_UNLIMITED;

// These helpers keep the table readable. Only writes and disposes can carry a stamp; runStep
// leaves the time to the writer when it is 0.
Step W(int w, const char *key, const char *value, DDS_Long stamp = 0) { return {Op::WRITE, w, key, value, stamp}; }
Step D(int w, const char *key, DDS_Long stamp = 0) { return {Op::DISPOSE, w, key, "", stamp}; }
Step U(int w, const char *key) { return {Op::UNREGISTER, w, key}; }
Step R(int w, const char *key) { return {Op::REGISTER, w, key}; }

// Rows are independent, each getting a fresh reader and writers. Taking "once the owner left" as
// an example: writer 0 (strength 10) owns k with s, so w from writer 1 (strength 5) is refused.
// When writer 0 unregisters, ownership is free and w2 gets in, giving "k=s/A k=w2/A". A sample
// refused for ownership is not counted as rejected. Neither is a dispose at max_samples: with a
// limit of 2, that row takes two values and a notice and still expects 0.
const Case kCases[] = {
    // Only a change of instance state makes a sample without data.
    {"an unregister by one of two writers makes no sample",
     KEEP_LAST,
     1,
     UNLIMITED,
     false,
     false,
     {0, 0},
     {W(0, "k", "a"), W(1, "k", "b"), U(1, "k")},
     "k=b/A",
     0},
    {"the last writer's unregister ends the instance",
     KEEP_ALL,
     1,
     UNLIMITED,
     false,
     false,
     {0, 0},
     {W(0, "k", "a"), W(1, "k", "b"), U(1, "k"), U(0, "k")},
     "k=a/W k=b/W -/W",
     0},
    {"an unregister of a disposed instance makes no sample",
     KEEP_ALL,
     1,
     UNLIMITED,
     false,
     false,
     {0},
     {W(0, "k", "a"), D(0, "k"), U(0, "k")},
     "k=a/D -/D",
     0},
    // The depth is checked before max_samples: a sample replaces the oldest
    // of its own instance at its depth, and one that would push out
    // another instance's is rejected.
    {"a sample beyond max_samples is rejected and the older kept",
     KEEP_LAST,
     2,
     2,
     false,
     false,
     {0},
     {W(0, "k1", "a"), W(0, "k1", "b"), W(0, "k2", "c")},
     "k1=a/A k1=b/A",
     1},
    {"below its depth an instance cannot take another's room",
     KEEP_LAST,
     2,
     2,
     false,
     false,
     {0},
     {W(0, "k1", "a"), W(0, "k2", "b"), W(0, "k1", "c")},
     "k1=a/A k2=b/A",
     1},
    {"at its depth a sample replaces its instance's oldest",
     KEEP_LAST,
     2,
     2,
     false,
     false,
     {0},
     {W(0, "k1", "a"), W(0, "k1", "b"), W(0, "k1", "c")},
     "k1=b/A k1=c/A",
     0},
    {"a dispose at max_samples is kept",
     KEEP_LAST,
     2,
     2,
     false,
     false,
     {0},
     {W(0, "k1", "a"), W(0, "k2", "b"), D(0, "k1")},
     "k1=a/D -/D k2=b/A",
     0},
    // Exclusive ownership (writer 0 the strongest).
    {"a weaker writer's unregister counts",
     KEEP_ALL,
     1,
     UNLIMITED,
     true,
     false,
     {10, 5},
     {W(0, "k", "s"), W(1, "k", "w"), U(1, "k"), U(0, "k")},
     "k=s/W -/W",
     0},
    {"a stronger writer that disposes without writing stays the owner",
     KEEP_ALL,
     1,
     UNLIMITED,
     true,
     false,
     {10, 5},
     {W(1, "k", "w"), R(0, "k"), D(0, "k"), W(1, "k", "w2")},
     "k=w/D -/D",
     0},
    {"an unregister by a stronger writer that never wrote hands nothing on",
     KEEP_ALL,
     1,
     UNLIMITED,
     true,
     false,
     {10, 7, 5},
     {W(1, "k", "m"), W(2, "k", "w"), R(0, "k"), U(0, "k"), W(2, "k", "w2")},
     "k=m/A",
     0},
    {"once the owner left, the other writer takes over",
     KEEP_ALL,
     1,
     UNLIMITED,
     true,
     false,
     {10, 5},
     {W(0, "k", "s"), W(1, "k", "w"), U(0, "k"), W(1, "k", "w2")},
     "k=s/A k=w2/A",
     0},
    // By source timestamp, a dispose is as new as its stamp.
    {"a write older than its writer's dispose stays out",
     KEEP_ALL,
     1,
     UNLIMITED,
     false,
     true,
     {0},
     {W(0, "k", "a", 10), D(0, "k", 20), W(0, "k", "b", 15)},
     "k=a/D -/D",
     0},
    {"a write older than another writer's dispose stays out",
     KEEP_ALL,
     1,
     UNLIMITED,
     false,
     true,
     {0, 0},
     {W(0, "k", "a", 10), D(0, "k", 20), W(1, "k", "b", 15)},
     "k=a/D -/D",
     0},
    {"a write newer than the dispose brings the instance back",
     KEEP_ALL,
     1,
     UNLIMITED,
     false,
     true,
     {0, 0},
     {W(0, "k", "a", 10), D(0, "k", 20), W(1, "k", "b", 25)},
     "k=a/A -/A k=b/A",
     0},
};

// Makes the call a step describes. The untyped calls take the sample as const data, but the C
// struct has plain char pointers, hence the casts. The nil handle makes the writer find the
// instance by the sample's key.
DDS_ReturnCode_t runStep(DDS_DataWriter *w, const Step &s) {
    const DDS_KeyedString sample{const_cast<char *>(s.key), const_cast<char *>(s.value)};
    const DDS_Time_t stamp{s.stampSec, 0};
    switch (s.op) {
        case Op::WRITE:
            // Only a step with its own stamp uses the timestamp call, so a stamp of zero cannot be
            // asked for.
            return s.stampSec != 0
                       ? DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &sample,
                                                                           &DDS_HANDLE_NIL, &stamp)
                       : DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL);
        case Op::DISPOSE:
            return s.stampSec != 0
                       ? DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, &sample,
                                                                             &DDS_HANDLE_NIL, &stamp)
                       : DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL);
        case Op::UNREGISTER:
            return DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &sample, &DDS_HANDLE_NIL);
        // Registering returns a handle instead of a return code, so a nil handle, whose kind is 0,
        // is turned into an error for the caller's single check.
        case Op::REGISTER:
            return DDS_DataWriter_register_instance_untypedI(w, &sample).kind != 0 ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    // Reached only for a value outside the enumeration; the error would stop the case.
    return DDS_RETCODE_ERROR;
}

TEST_F(ReaderCacheRulesTest, WhatTheCacheKeepsOfEachSequence) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto order = c.bySourceTimestamp ? DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS
                                               : DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS;
        const auto ownership = c.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &q) {
            q.history.kind = c.history;
            q.history.depth = c.depth;
            q.resource_limits.max_samples = c.maxSamples;
            if (c.maxSamples != UNLIMITED) {
                // The reader may not start with more samples than its maximum, and a small limit
                // such as 2 can lie below the default start, which would make the QoS inconsistent
                // and the creation fail.
                q.resource_limits.initial_samples = c.maxSamples;
            }
            q.ownership.kind = ownership;
            q.destination_order.kind = order;
        });
        ASSERT_NE(reader, nullptr);
        std::vector<DDS_DataWriter *> writers;
        for (DDS_Long strength : c.strengths) {
            writers.push_back(makeWriter([&](DDS_DataWriterQos &q) {
                // Ownership kinds must be equal on both sides, and a reader ordering by source
                // timestamp needs a writer offering the same. Otherwise they would not match and
                // no sample would arrive.
                q.ownership.kind = ownership;
                q.ownership_strength.value = strength;
                q.destination_order.kind = order;
            }));
            ASSERT_NE(writers.back(), nullptr);
        }
        for (const Step &s : c.steps) {
            // The steps run one after another on this thread, so the order of the table is the
            // order of the calls. A failing call ends the test, as the later steps would mean
            // something else.
            ASSERT_EQ(runStep(writers[static_cast<std::size_t>(s.writer)], s), DDS_RETCODE_OK);
        }
        EXPECT_EQ(takeWithStates(reader), c.taken);
        // The count is cumulative over the reader's life. As each case has its own reader, it
        // covers this case alone.
        DDS_SampleRejectedStatus rejected{};
        ASSERT_EQ(DDS_DataReader_get_sample_rejected_status(reader, &rejected), DDS_RETCODE_OK);
        EXPECT_EQ(rejected.total_count, c.rejected);
        // Both ends go before the next case, so that its reader is not matched by writers left
        // from this one.
        for (DDS_DataWriter *w : writers) {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
        }
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

// A query condition's filter holds for every sample it returns: another
// instance's dispose or unregister is no sample of "key = %0", and taking
// through the condition leaves it in the cache.
TEST_F(ReaderCacheRulesTest, AQueryFilterAppliesToSamplesWithoutData) {
    // Both ways of ending an instance are tried, as each makes a sample without data.
    for (const bool disposing : {true, false}) {
        SCOPED_TRACE(disposing ? "dispose" : "unregister");
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &) {});
        ASSERT_NE(w, nullptr);
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
        *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'k1'");
        DDS_QueryCondition *query = DDS_DataReader_create_querycondition(
            reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "key = %0", &parameters);
        ASSERT_NE(query, nullptr);
        write("k1", "1", w);
        write("k4", "4", w);
        // As w is the only writer of k4, its unregister ends the instance and leaves a notice just
        // as a dispose does.
        disposing ? dispose("k4", w) : unregister("k4", w);
        // Takes what the query selects and gives it as text, with a dash for a sample without
        // data. Any result but OK, NO_DATA included, gives an empty string.
        const auto throughQuery = [&] {
            KeyedLoan loan(reader);
            loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *n, DDS_SampleInfoSeq *i) {
                return DDS_DataReader_read_or_take_w_condition_untypedI(
                    reader, KEYED_LOAN_ARGS(l, d, n, i, DDS_LENGTH_UNLIMITED), query, DDS_BOOLEAN_TRUE);
            });
            return loan.result == DDS_RETCODE_OK ? loan.text() : std::string();
        };
        // Two samples of k4, its value and its notice, do not match and stay in the cache for the
        // second take.
        EXPECT_EQ(throughQuery(), "k1=1");
        // The same filter with k4 keeps k4's notice: it is the key that
        // tells.
        DDS_String_free(*DDS_StringSeq_get_reference(&parameters, 0));
        *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'k4'");
        ASSERT_EQ(DDS_QueryCondition_set_query_parameters(query, &parameters), DDS_RETCODE_OK);
        EXPECT_EQ(throughQuery(), "k4=4 -");
        DDS_StringSeq_finalize(&parameters);
        // The query goes first because a reader that still has conditions cannot be deleted.
        ASSERT_EQ(DDS_DataReader_delete_readcondition(reader, query), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

// One read or take returns at most max_samples_per_read samples, loaned or
// copied, whatever the caller's max_samples.
TEST_F(ReaderCacheRulesTest, OneTakeReturnsAtMostMaxSamplesPerRead) {
    // With a cap of 2, the five samples below come out as 2, 2 and 1 over three takes.
    DDS_DataReader *reader =
        makeReader([](DDS_DataReaderQos &q) { q.reader_resource_limits.max_samples_per_read = 2; });
    ASSERT_NE(reader, nullptr);
    // Each sample has a key of its own, so the history depth, which counts per instance, cannot
    // drop one and change the counts.
    for (const char *key : {"a", "b", "c", "d", "e"}) {
        write(key, "v");
    }
    EXPECT_EQ(takeCount(reader), 2);  // loaned, max_samples unlimited
    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Sequences that already own room for ten make the take copy into them instead of lending its
    // own buffers. So there is no loan to return, only the sequences to finalize.
    ASSERT_TRUE(DDS_KeyedStringSeq_set_maximum(&data, 10));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 10));
    // Ten is asked for and three samples are left, so neither the request nor the cache explains a
    // result of two.
    ASSERT_EQ(DDS_KeyedStringDataReader_take(typed, &data, &infos, 10, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                             DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedStringSeq_get_length(&data), 2);  // copied
    DDS_KeyedStringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(takeCount(reader), 1);
}

// The reader data lifecycle: an instance disposed, or left without
// writers, loses its samples once the delay of that state passed, not
// before, and with no writer left is forgotten; the other state's delay
// does not purge it. A second instance, ended the way the delay set
// purges, shows when the purge ran. (A disposed instance is unregistered
// too: one its writer still has registered stays known.)
TEST_F(ReaderCacheRulesTest, NotAliveInstancesArePurgedAfterTheirDelay) {
    // The second field is in nanoseconds, so this is 200 milliseconds.
    const DDS_Duration_t delay{0, 200000000};
    // The two loops give four pairs: which state's delay is set, and how k ends. When they agree k
    // is purged, otherwise it must stay.
    for (const bool disposedDelay : {true, false}) {
        for (const bool disposing : {true, false}) {
            SCOPED_TRACE(std::string(disposedDelay ? "disposed" : "no-writers") + " delay, instance " +
                         (disposing ? "disposed" : "unregistered"));
            // The conditional picks one of the two delay fields to assign, and the other keeps the
            // value it had.
            DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &q) {
                (disposedDelay ? q.reader_data_lifecycle.autopurge_disposed_samples_delay
                               : q.reader_data_lifecycle.autopurge_nowriter_samples_delay) = delay;
            });
            ASSERT_NE(reader, nullptr);
            DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &) {});
            ASSERT_NE(w, nullptr);
            write("k", "1", w);
            write("k", "2", w);
            write("gone", "3", w);
            // This instance is never ended, so it must survive in all four pairs.
            write("alive", "4", w);
            // The clock starts before the instances end, so the time measured is never shorter
            // than the time they waited, and the lower bound below cannot fail because of a late
            // start.
            const auto start = std::chrono::steady_clock::now();
            const auto end = [&](const char *k, bool disposed) {
                if (disposed) {
                    dispose(k, w);
                }
                unregister(k, w);  // no sample once disposed
            };
            // k ends before gone does. Once gone has been purged, k has been in its final state
            // for at least as long.
            end("k", disposing);
            end("gone", disposedDelay);
            // An instance counts as held while the reader still finds a handle for its key; the
            // lookup goes by the key, not the value.
            const auto held = [&](const char *k) {
                const DDS_KeyedString key = sample(k, "");
                return DDS_DataReader_lookup_instance_untypedI(reader, &key).kind != DDS_INSTANCE_HANDLE_KIND_NIL;
            };
            // The instance gone ends in the state whose delay is set, so its disappearance shows
            // that a purge ran. Ten seconds is only the limit for a slow machine.
            ASSERT_TRUE(ddstest::waitFor([&] { return !held("gone"); }, std::chrono::seconds(10)));
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
            if (disposing == disposedDelay) {
                // k has its own wait, since the purge of gone need not remove both in one go.
                EXPECT_TRUE(ddstest::waitFor([&] { return !held("k"); }, std::chrono::seconds(10)));
                EXPECT_EQ(takeText(reader), "alive=4");
            } else {
                // As k ended before gone and outlasted its purge, the delay of the other state did
                // not touch it. Its two values and its notice can still be taken, while nothing of
                // gone is left.
                EXPECT_TRUE(held("k"));
                EXPECT_EQ(takeText(reader), "k=1 k=2 - alive=4");
            }
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
            ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        }
    }
}

}  // namespace
