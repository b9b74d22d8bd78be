// Writers and readers of participants in one domain: matching, delivery,
// history, instance states, conditions and loans, with a small keyed type.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/FastBufferPool.h"
#include "core/pres/condition/WaitSet.h"
#include "core/reda/ExclusiveArea.h"
#include "dds_c/dds_c_infrastructure.h"
#include "tests/core/pres/CoreParticipantFixture.h"
#include "tests/core/pres/DataPathTestType.h"
#include "tests/core/pres/EndpointQosFixture.h"
#include "tests/support/AllocationFailure.h"

namespace {

using dataPathTestType::Sample;
const PRESTypePlugin PLUGIN = dataPathTestType::plugin();

// Each call returns a fresh value, so a test can change its own QoS without touching what the next
// call hands out.
PRESPsWriterQos writerQos() { return testWriterQos(testMillis(100)); }
PRESPsReaderQos readerQos() { return testReaderQos(0); }

// Joins two participants of one domain, each with its own service. Writers go to the first unless
// told otherwise and readers always to the second, so samples pass between participants. What the
// helpers make is recorded with its parent in the vectors below, and TearDown unwinds them. A test
// that destroys such an object itself must also drop its entry, or TearDown destroys it a second
// time.
class DataPathTest : public CoreParticipantTest {
protected:
    void SetUp() override {
        CoreParticipantTest::SetUp();
        // The loop index goes into the GUID through guidOf, so the two participants differ, while
        // the shared domain id 77 lets their endpoints match.
        for (DDS_UnsignedLong i = 1; i <= 2; ++i) {
            TestCoreParticipant &p = make(baseProperty(77), i);
            ASSERT_NE(p.participant, nullptr);
            PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
            sp.participant = p.participant;
            services_.push_back(PRESPsService_new(&sp, worker_));
            ASSERT_NE(services_.back(), nullptr);
        }
        topic_ = {"Squares", "Sample", &PLUGIN, nullptr};
    }
    // Children go before their parents: endpoints, then groups, then services, and the base class
    // deletes the participants last. A group that still holds an endpoint refuses to go, and so
    // does a service that still holds a group. Because each result is checked, a test that leaves
    // a loan or a read condition behind also fails here.
    void TearDown() override {
        for (auto &r : readers_) {
            EXPECT_TRUE(PRESPsReaderGroup_destroyReader(r.first, r.second, nullptr, worker_));
        }
        for (auto &w : writers_) {
            EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(w.first, w.second, nullptr, worker_));
        }
        for (auto &g : readerGroups_) {
            EXPECT_TRUE(PRESPsService_destroyReaderGroup(g.first, g.second, nullptr, worker_));
        }
        for (auto &g : writerGroups_) {
            EXPECT_TRUE(PRESPsService_destroyWriterGroup(g.first, g.second, nullptr, worker_));
        }
        for (PRESPsService *s : services_) {
            EXPECT_TRUE(PRESPsService_delete(s, nullptr, worker_));
        }
        CoreParticipantTest::TearDown();
    }

    // Each call makes a group of its own, so the partition applies to this writer alone, and
    // writerGroups_.back() is the group of the writer made last. The writer comes back enabled.
    PRESPsWriter *writer(const PRESPsWriterQos &q, const char *partition = nullptr, int participant = 0) {
        PRESPsGroupQos gq{};
        std::string part = partition != nullptr ? partition : "";
        // The writer side takes its partitions as one comma-separated text with a size and a
        // length; the size counts the terminator. "sensors,A*" gives 11 and 10, and no partition
        // gives 1 and 0.
        gq.partition = {static_cast<DDS_Long>(part.size() + 1), static_cast<DDS_Long>(part.size()), part.data()};
        PRESPsService *s = services_[participant];
        PRESPsWriterGroup *g = PRESPsService_createWriterGroup(s, &gq, nullptr, worker_);
        writerGroups_.emplace_back(s, g);
        // The object id follows the number of recorded writers: the first gets 0x100, the next
        // 0x101, and an id is used again once its entry was popped. Readers count from 0x200.
        // Tests that create endpoints by hand take ids well away from both runs.
        PRESPsWriter *w = PRESPsWriterGroup_createWriter(
            g, &topic_, 0x100 + static_cast<DDS_UnsignedLong>(writers_.size()), &q, nullptr, nullptr, worker_);
        // Recorded before it is enabled, so that TearDown still destroys the writer when enabling
        // fails.
        writers_.emplace_back(g, w);
        EXPECT_TRUE(PRESPsWriter_enable(w, nullptr, worker_));
        return w;
    }

    // Always on the second participant and in a group of its own, which readerGroups_.back() then
    // names. Unlike the writer side, the partitions are an array of names, here one name or none.
    PRESPsReader *reader(const PRESPsReaderQos &q, const char *partition = nullptr,
                         PRESPsSampleFilterFunction filter = nullptr) {
        PRESPsSubscriberGroupQos gq{};
        char *names[1] = {const_cast<char *>(partition)};
        gq.partition = {partition != nullptr ? 1 : 0, names};
        PRESPsReaderGroup *g = PRESPsService_createReaderGroup(services_[1], &gq, nullptr, worker_);
        readerGroups_.emplace_back(services_[1], g);
        PRESPsReader *r = PRESPsReaderGroup_createReader(
            g, &topic_, 0x200 + static_cast<DDS_UnsignedLong>(readers_.size()), &q, nullptr, nullptr, worker_);
        readers_.emplace_back(g, r);
        // The filter has to be set before the reader is enabled, since an enabled reader refuses a
        // new one.
        EXPECT_TRUE(filter == nullptr || PRESPsReader_setContentFilter(r, filter, nullptr));
        EXPECT_TRUE(PRESPsReader_enable(r, nullptr, worker_));
        return r;
    }

    // Reports the outcome rather than asserting it, so tests can check refusals and their reason.
    // For a dispose or an unregister only the key matters: the reader gets a sample without data.
    bool write(PRESPsWriter *w, int key, int value, PRESPsChangeKind kind = PRES_PS_CHANGE_WRITE,
               std::uint32_t *reason = nullptr) {
        Sample s{key, value, {}};
        return PRESPsWriter_writeInternal(w, reason, kind, &s, nullptr, worker_);
    }

    // Takes (or reads) the one sample the reader holds, shows it and its
    // info to check, and gives the loan back.
    void takeOne(PRESPsReader *r, const std::function<void(const void *, const DDS_SampleInfo &)> &check = {},
                 bool take = true) {
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        // Both functions have the same signature, so one pointer lets the call below serve either.
        // A read leaves the sample in the cache, marked read.
        auto *readOrTake = take ? PRESPsReader_take : PRESPsReader_read;
        ASSERT_TRUE(
            readOrTake(r, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ANY_STATE, worker_));
        ASSERT_EQ(n, 1);
        // An empty std::function tests false here; calling it would throw std::bad_function_call.
        if (check) {
            check(data[0], *infos[0]);
        }
        // The loan ends only after the check, because data and infos point into what the reader
        // handed out. A check must therefore copy whatever it wants to keep.
        ASSERT_TRUE(PRESPsReader_finish(r, data, infos, n, false, worker_));
    }

    // "key:value:sample:view:instance" of each sample taken (or read).
    std::vector<std::string> drain(PRESPsReader *r, bool take = true, std::uint32_t sampleMask = PRES_ANY_STATE,
                                   std::uint32_t viewMask = PRES_ANY_STATE,
                                   std::uint32_t instanceMask = PRES_ANY_STATE) {
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        std::vector<std::string> out;
        const bool ok =
            take ? PRESPsReader_take(r, nullptr, &data, &n, &infos, -1, sampleMask, viewMask, instanceMask, worker_)
                 : PRESPsReader_read(r, nullptr, &data, &n, &infos, -1, sampleMask, viewMask, instanceMask, worker_);
        EXPECT_TRUE(ok);
        for (DDS_Long i = 0; i < n; ++i) {
            std::int32_t key = 0;
            // The test type's key sits in the first four bytes of the key hash in host byte order,
            // so the handle gives the key even when the sample has no data.
            std::memcpy(&key, infos[i]->instance_handle.key_hash.value, 4);
            // Null for a sample that only reports a dispose, an unregister or the loss of the
            // writers; its value is printed as "-".
            const auto *s = static_cast<const Sample *>(data[i]);
            // The last three digits are the state bits. Sample state is 1 for read and 2 for not
            // read, view state 1 for new and 2 for not new, instance state 1 for alive, 2 for
            // disposed and 4 for no writers. "1:0:211" is thus key 1, value 0, not read, new and
            // alive.
            out.push_back(std::to_string(key) + ":" + (s != nullptr ? std::to_string(s->value) : "-") + ":" +
                          std::to_string(infos[i]->sample_state) + std::to_string(infos[i]->view_state) +
                          std::to_string(infos[i]->instance_state));
        }
        // With no samples there is no loan to give back, and finishing zero samples is refused.
        if (n > 0) {
            EXPECT_TRUE(PRESPsReader_finish(r, data, infos, n, false, worker_));
        }
        return out;
    }

    // Each entry pairs an object with the parent it was made in, because the destroy calls need
    // both.
    std::vector<PRESPsService *> services_;
    std::vector<std::pair<PRESPsService *, PRESPsWriterGroup *>> writerGroups_;
    std::vector<std::pair<PRESPsService *, PRESPsReaderGroup *>> readerGroups_;
    std::vector<std::pair<PRESPsWriterGroup *, PRESPsWriter *>> writers_;
    std::vector<std::pair<PRESPsReaderGroup *, PRESPsReader *>> readers_;
    PRESPsEndpointTopic topic_{};
};

TEST_F(DataPathTest, WriteReachesReaderOfAnotherParticipantOnceAndInOrder) {
    PRESPsWriterQos wq = writerQos();
    // History is a kind and a depth: kind 0 keeps the last samples of each instance, kind 1 keeps
    // all. Ten is more than the three samples written for key 1, so none is replaced.
    wq.history = {0, 10};
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 10};
    PRESPsWriter *w = writer(wq);
    PRESPsReader *r = reader(rq);
    PRESPublicationMatchStatus pm{};
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &pm, true, worker_));
    // Checked without any waiting: the match is complete by the time the reader has been enabled.
    EXPECT_EQ(pm.currentCount, 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(write(w, 1, i));
    }
    ASSERT_TRUE(write(w, 2, 9));
    // Read leaves the samples, marked read, the instances not new.
    EXPECT_EQ(drain(r, false, PRES_NOT_READ_SAMPLE_STATE),
              (std::vector<std::string>{"1:0:211", "1:1:211", "1:2:211", "2:9:211"}));
    // The read before this one marked all four samples, so the NOT_READ mask now finds none
    // although they are still in the cache. The take after it returns them with sample state 1 and
    // view state 2.
    EXPECT_EQ(drain(r, false, PRES_NOT_READ_SAMPLE_STATE), std::vector<std::string>{});
    EXPECT_EQ(drain(r, true), (std::vector<std::string>{"1:0:121", "1:1:121", "1:2:121", "2:9:121"}));
    EXPECT_EQ(PRESPsReader_getSampleCount(r), 0);
    EXPECT_TRUE(PRESPsWriter_waitForAcknowledgments(w, nullptr, nullptr, worker_));
}

TEST_F(DataPathTest, KeepLastKeepsDepthPerInstance) {
    PRESPsWriterQos wq = writerQos();
    wq.history = {0, 2};
    wq.durability.kind = 1;  // a volatile writer keeps nothing its readers have
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 2};
    PRESPsWriter *w = writer(wq);
    PRESPsReader *r = reader(rq);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(write(w, 1, i));
        ASSERT_TRUE(write(w, 2, 10 + i));
    }
    // Two keys with a depth of 2 leave four changes of the ten written. The values that survive
    // are the last two of each key, 3 and 4, and 13 and 14.
    EXPECT_EQ(PRESPsWriter_getHistoryCount(w), 4);
    EXPECT_EQ(drain(r), (std::vector<std::string>{"1:3:211", "1:4:211", "2:13:211", "2:14:211"}));
}

// Every write asserts its participant's manual liveliness (what writers
// whose liveliness is by participant live on), on the monotonic clock; the
// participant's word moves on once a millisecond has passed, not at every
// write.
TEST_F(DataPathTest, WritesNoteTheParticipantsManualLiveliness) {
    const PRESParticipant *participant = PRESPsService_getParticipant(services_[0]);
    PRESPsWriter *w = writer(writerQos());
    // Still zero after the writer was made and enabled, so the time seen below can come only from
    // the write.
    EXPECT_EQ(PRESParticipant_getManualLivelinessNanos(participant), 0);
    const std::int64_t before = OVXOsapi_monotonicNs();
    ASSERT_TRUE(write(w, 1, 1));
    const std::int64_t first = PRESParticipant_getManualLivelinessNanos(participant);
    EXPECT_GE(first, before);
    EXPECT_LE(first, OVXOsapi_monotonicNs());
    // Two milliseconds is longer than the one millisecond during which the participant's time may
    // stand still; without the pause the second write might leave it unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Taken after the pause, so a liveliness time at or past this point proves that the second
    // write moved it, not the first.
    const std::int64_t later = OVXOsapi_monotonicNs();
    ASSERT_TRUE(write(w, 1, 2));
    EXPECT_GE(PRESParticipant_getManualLivelinessNanos(participant), later);
}

TEST_F(DataPathTest, KeepAllBlocksUntilMaxBlockingTimeThenTimesOut) {
    PRESPsWriterQos wq = writerQos();
    // Keep all with room for two samples and, through the durability, a writer that holds on to
    // them. Two writes fill the history and nothing ever empties it, so the third has to wait out
    // its blocking time.
    wq.history = {1, 1};
    wq.durability.kind = 1;
    wq.resource_limits.max_samples = 2;
    PRESPsWriter *w = writer(wq);
    ASSERT_TRUE(write(w, 1, 0));
    ASSERT_TRUE(write(w, 2, 0));
    std::uint32_t reason = 0;
    EXPECT_FALSE(write(w, 3, 0, PRES_PS_CHANGE_WRITE, &reason));
    EXPECT_EQ(reason, PRES_RETCODE_TIMEOUT);
    // The write that timed out left nothing behind in the history.
    EXPECT_EQ(PRESPsWriter_getHistoryCount(w), 2);
}

TEST_F(DataPathTest, BestEffortReaderResourceLimitsRejectWithReason) {
    struct Case {
        PRESEndpointResourceLimits limits;
        int instances;
        DDS_Long reason;
    };
    // The first three limits are samples, instances and samples per instance, with -1 for no
    // limit. Each case sets one of them to 2 and writes three samples, so exactly the third is
    // rejected. The instance case needs three different keys; the other two stay on key 1.
    const Case cases[] = {
        {{2, -1, -1, 1, 1, 1}, 1, PRES_REJECTED_BY_SAMPLES_LIMIT},
        {{-1, -1, 2, 1, 1, 1}, 1, PRES_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT},
        {{-1, 2, -1, 1, 1, 1}, 3, PRES_REJECTED_BY_INSTANCES_LIMIT},
    };
    for (const Case &c : cases) {
        // Best effort: a reliable writer would wait for room instead.
        PRESPsWriterQos wq = writerQos();
        wq.history = {0, 10};
        wq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
        PRESPsReaderQos rq = readerQos();
        rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
        // Keep all makes a full cache reject the newcomer. Keep last would push out an older
        // sample, and nothing would be counted.
        rq.history = {1, 1};
        rq.resource_limits = c.limits;
        // The endpoints of earlier cases stay matched until TearDown, but their writers no longer
        // write and the status is asked of this case's reader, so the counts do not mix.
        PRESPsWriter *w = writer(wq);
        PRESPsReader *r = reader(rq);
        for (int i = 0; i < 3; ++i) {
            write(w, c.instances == 1 ? 1 : i, i);
        }
        PRESSampleRejectedStatus st{};
        ASSERT_TRUE(PRESPsReader_getSampleRejectedStatus(r, &st, true, worker_));
        EXPECT_EQ(st.totalCount, 1) << c.reason;
        EXPECT_EQ(st.lastReason, c.reason);
        drain(r);
    }
}

TEST_F(DataPathTest, InstanceStatesFollowDisposeUnregisterAndWriterLoss) {
    PRESPsWriterQos wq = writerQos();
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 5};
    PRESPsWriter *w = writer(wq);
    PRESPsReader *r = reader(rq);
    write(w, 1, 1);
    write(w, 1, 0, PRES_PS_CHANGE_DISPOSE);
    // Both samples show the instance as disposed, even the one written before the dispose: the
    // info carries the state of the instance at the time of the take, not at the time the sample
    // arrived.
    EXPECT_EQ(drain(r), (std::vector<std::string>{"1:1:212", "1:-:212"}));
    std::uint32_t reason = 0;
    // The writer never wrote or registered key 7, so it has no instance to dispose of.
    EXPECT_FALSE(write(w, 7, 0, PRES_PS_CHANGE_DISPOSE, &reason));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    // A write after the dispose starts a new generation.
    write(w, 1, 2);
    // This is a read, so the sample stays and is marked read. That is why it turns up again at the
    // end of the test as "1:2:124", with its view no longer new.
    takeOne(
        r,
        [](const void *, const DDS_SampleInfo &info) {
            EXPECT_EQ(info.disposed_generation_count, 1);
            EXPECT_EQ(info.view_state, PRES_NEW_VIEW_STATE);
        },
        false);
    write(w, 2, 5);
    write(w, 2, 0, PRES_PS_CHANGE_UNREGISTER);
    // The instance mask picks instance 2 alone. Instance 1 is alive again and keeps its sample for
    // the last step.
    EXPECT_EQ(drain(r, true, PRES_ANY_STATE, PRES_ANY_STATE, PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE),
              (std::vector<std::string>{"2:5:214", "2:-:214"}));
    // The writer's deletion leaves its instances without writers, each told
    // by a sample without data.
    write(w, 3, 3);
    ASSERT_TRUE(PRESPsWriterGroup_destroyWriter(writers_.back().first, w, nullptr, worker_));
    // The test destroyed this writer itself, so its entry has to go before TearDown walks the
    // list.
    writers_.pop_back();
    // Instances 1 and 3 each get one more sample without data. Instance 2 is absent, because it
    // was already without writers and both of its samples had been taken.
    EXPECT_EQ(drain(r, true, PRES_ANY_STATE, PRES_ANY_STATE, PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE),
              (std::vector<std::string>{"1:2:124", "1:-:224", "3:3:214", "3:-:214"}));
}

// An instance written by more writers than its record holds inline stays
// alive until the last of them unregisters, whatever their order.
TEST_F(DataPathTest, InstanceStaysAliveUntilTheLastOfManyWritersUnregisters) {
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 10};
    PRESPsReader *r = reader(rq);
    std::vector<PRESPsWriter *> ws;
    for (int i = 0; i < 6; ++i) {
        ws.push_back(writer(writerQos()));
        ASSERT_TRUE(write(ws.back(), 1, i));
    }
    EXPECT_EQ(drain(r).size(), 6u);
    // The order is neither that of making nor its reverse, and writer 3 is left for last. After
    // each of these five the instance must still count as alive, so the mask for instances without
    // writers finds nothing.
    for (int i : {2, 0, 5, 1, 4}) {
        ASSERT_TRUE(write(ws[static_cast<std::size_t>(i)], 1, 0, PRES_PS_CHANGE_UNREGISTER));
        EXPECT_TRUE(drain(r, true, PRES_ANY_STATE, PRES_ANY_STATE, PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE).empty())
            << i;
    }
    ASSERT_TRUE(write(ws[3], 1, 0, PRES_PS_CHANGE_UNREGISTER));
    EXPECT_FALSE(drain(r, true, PRES_ANY_STATE, PRES_ANY_STATE, PRES_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE).empty());
    // Written again, it has one writer and is alive.
    ASSERT_TRUE(write(ws[0], 1, 9));
    EXPECT_EQ(drain(r, true, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ALIVE_INSTANCE_STATE).size(), 1u);
}

TEST_F(DataPathTest, TransientLocalHistoryReachesLateJoiner) {
    PRESPsWriterQos wq = writerQos();
    wq.durability.kind = 1;
    wq.history = {0, 2};
    PRESPsWriter *w = writer(wq);
    for (int i = 0; i < 3; ++i) {
        write(w, 1, i);
    }
    PRESPsReaderQos durableQos = readerQos();
    durableQos.durability.kind = 1;
    durableQos.history = {0, 5};
    PRESPsReader *late = reader(durableQos);
    PRESPsReader *volatileReader = reader(readerQos());
    // The writer kept values 1 and 2 of the three, since its depth is 2. The late reader could
    // hold five but gets only what the writer still had. The volatile reader matched just as late
    // and gets nothing.
    EXPECT_EQ(drain(late), (std::vector<std::string>{"1:1:211", "1:2:211"}));
    EXPECT_EQ(drain(volatileReader), std::vector<std::string>{});
}

// Each case changes one policy on one side and expects no match, with both sides naming that
// policy. The unchanged pair comes first and shows that the defaults do match, so a failure later
// on is due to the one change.
TEST_F(DataPathTest, IncompatibleQosCountsThePolicyOnBothSides) {
    struct Case {
        const char *name;
        void (*change)(PRESPsWriterQos &, PRESPsReaderQos &);
        DDS_Long policy;  // the core's id
    };
    // A writer must offer at least what the reader asks for. Some cases therefore weaken the
    // writer, as with reliability and latency, and others make the reader stricter, as with
    // durability and deadline. Ownership must be equal on both sides, so changing either one
    // breaks it.
    const Case cases[] = {
        {"compatible", [](PRESPsWriterQos &, PRESPsReaderQos &) {}, DDS_INVALID_QOS_POLICY_ID},
        {"reliability",
         [](PRESPsWriterQos &w, PRESPsReaderQos &) { w.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS; },
         PRES_RELIABILITY_QOS_POLICY_ID},
        {"durability", [](PRESPsWriterQos &, PRESPsReaderQos &r) { r.durability.kind = 1; },
         PRES_DURABILITY_QOS_POLICY_ID},
        {"deadline", [](PRESPsWriterQos &, PRESPsReaderQos &r) { r.deadline = testMillis(10); },
         PRES_DEADLINE_QOS_POLICY_ID},
        {"latency", [](PRESPsWriterQos &w, PRESPsReaderQos &) { w.latency_budget = testMillis(10); },
         PRES_LATENCYBUDGET_QOS_POLICY_ID},
        {"liveliness", [](PRESPsWriterQos &, PRESPsReaderQos &r) { r.liveliness.kind = 2; },
         PRES_LIVELINESS_QOS_POLICY_ID},
        {"ownership", [](PRESPsWriterQos &w, PRESPsReaderQos &) { w.ownership.kind = 1; },
         PRES_OWNERSHIP_QOS_POLICY_ID},
        {"destination order", [](PRESPsWriterQos &, PRESPsReaderQos &r) { r.destination_order.kind = 1; },
         PRES_DESTINATIONORDER_QOS_POLICY_ID},
        {"representation",
         [](PRESPsWriterQos &w, PRESPsReaderQos &) {
             w.representation.length = 1;
             w.representation.value[0] = 2;
         },
         PRES_DATA_REPRESENTATION_QOS_POLICY_ID},
    };
    for (const Case &c : cases) {
        PRESPsWriterQos wq = writerQos();
        PRESPsReaderQos rq = readerQos();
        c.change(wq, rq);
        PRESPsWriter *w = writer(wq);
        PRESPsReader *r = reader(rq);
        PRESOfferedIncompatibleQosStatus offered{};
        PRESRequestedIncompatibleQosStatus requested{};
        PRESSubscriptionMatchStatus matched{};
        // The endpoints were just made, so these totals are those of this one pairing: 1 on each
        // side when it is refused, 0 when it is not.
        ASSERT_TRUE(PRESPsWriter_getOfferedIncompatibleQosStatus(w, &offered, true, worker_));
        ASSERT_TRUE(PRESPsReader_getRequestedIncompatibleQosStatus(r, &requested, true, worker_));
        ASSERT_TRUE(PRESPsReader_getSubscriptionMatchStatus(r, &matched, true, worker_));
        const bool compatible = c.policy == DDS_INVALID_QOS_POLICY_ID;
        EXPECT_EQ(matched.currentCount, compatible ? 1 : 0) << c.name;
        EXPECT_EQ(offered.totalCount, compatible ? 0 : 1) << c.name;
        EXPECT_EQ(requested.totalCount, compatible ? 0 : 1) << c.name;
        if (!compatible) {
            EXPECT_EQ(offered.lastPolicyId, c.policy) << c.name;
            EXPECT_EQ(requested.lastPolicyId, c.policy) << c.name;
            EXPECT_EQ(offered.policies[0].count, 1) << c.name;
        }
        // Each case's endpoints go before the next case matches.
        ASSERT_TRUE(PRESPsReaderGroup_destroyReader(readers_.back().first, r, nullptr, worker_));
        readers_.pop_back();
        ASSERT_TRUE(PRESPsWriterGroup_destroyWriter(writers_.back().first, w, nullptr, worker_));
        writers_.pop_back();
    }
}

TEST_F(DataPathTest, PartitionsMatchByNameOrWildcard) {
    const char *a[] = {"sensors", "A*"};
    const char *b[] = {"Alpha"};
    const char *c[] = {"other"};
    EXPECT_TRUE(PRESPsPartition_match(a, 2, b, 1));
    EXPECT_FALSE(PRESPsPartition_match(a, 2, c, 1));
    // No partition on either side is a match, while a named partition against none is not, as the
    // next line checks.
    EXPECT_TRUE(PRESPsPartition_match(nullptr, 0, nullptr, 0));
    EXPECT_FALSE(PRESPsPartition_match(c, 1, nullptr, 0));
    // One name against another, both ways round: a pattern matches plain
    // names only, so two patterns never match, even identical ones.
    struct Pair {
        const char *x;
        const char *y;
        bool match;
    };
    const Pair pairs[] = {
        {"sens*", "sen*", false}, {"A*", "A*", false},   {"a?c", "[ab]bc", false}, {"sens*", "sensors", true},
        {"s?n", "sun", true},     {"[ab]x", "bx", true}, {"abc", "abc", true},     {"abc", "abd", false},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(std::string(p.x) + " / " + p.y);
        // The function takes arrays of names, so the address of one pointer serves as an array of
        // one. Asking both ways round shows that it does not matter which side holds the pattern.
        EXPECT_EQ(PRESPsPartition_match(&p.x, 1, &p.y, 1), p.match);
        EXPECT_EQ(PRESPsPartition_match(&p.y, 1, &p.x, 1), p.match);
    }

    // The text is split at the comma: "sensors" does not match "Alpha", but "A*" does, and one
    // match is enough.
    PRESPsWriter *w = writer(writerQos(), "sensors,A*");
    PRESPsReader *matching = reader(readerQos(), "Alpha");
    PRESPsReader *other = reader(readerQos(), "other");
    write(w, 1, 1);
    EXPECT_EQ(drain(matching).size(), 1u);
    EXPECT_EQ(drain(other).size(), 0u);
    PRESRequestedIncompatibleQosStatus requested{};
    PRESPsReader_getRequestedIncompatibleQosStatus(other, &requested, false, worker_);
    EXPECT_EQ(requested.totalCount, 0);  // another partition is no incompatibility
}

// A reader group's presentation changes while it holds no reader; with
// one, its partitions still change (and match again: the tables of
// RematchTest).
TEST_F(DataPathTest, ReaderGroupPresentationChangesOnlyWithoutReaders) {
    PRESPsWriter *w = writer(writerQos(), "sensors");
    PRESPsSubscriberGroupQos gq{};
    char *names[1] = {const_cast<char *>("sensors")};
    gq.partition = {1, names};
    PRESPsReaderGroup *g = PRESPsService_createReaderGroup(services_[1], &gq, nullptr, worker_);
    readerGroups_.emplace_back(services_[1], g);
    // Dropped and restored while the group is empty, so that the reader made next finds the group
    // back in the writer's partition.
    gq.partition = {0, nullptr};
    ASSERT_TRUE(PRESPsReaderGroup_setQos(g, &gq, nullptr, worker_));
    gq.partition = {1, names};
    ASSERT_TRUE(PRESPsReaderGroup_setQos(g, &gq, nullptr, worker_));
    PRESPsReaderQos rq = readerQos();
    // Created by hand because the fixture's helper would give it a new group, and this test needs
    // the reader inside g.
    PRESPsReader *r = PRESPsReaderGroup_createReader(g, &topic_, 0x280, &rq, nullptr, nullptr, worker_);
    readers_.emplace_back(g, r);
    ASSERT_TRUE(PRESPsReader_enable(r, nullptr, worker_));
    write(w, 1, 1);
    EXPECT_EQ(drain(r).size(), 1u);

    gq.autoenable_created_entities = 1;
    EXPECT_TRUE(PRESPsReaderGroup_setQos(g, &gq, nullptr, worker_));
    // Presentation is the part a group with a reader may not change. The line before shows that
    // the autoenable setting is not bound in this way.
    gq.presentation.access_scope = 1;
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESPsReaderGroup_setQos(g, &gq, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    // The refused call changed nothing: the reader is still matched and gets the sample.
    write(w, 1, 2);
    EXPECT_EQ(drain(r).size(), 1u);
    // The scope has to be put back first. Otherwise the next call would ask for a new presentation
    // too and be refused, and the partition change would not be tested.
    gq.presentation.access_scope = 0;
    gq.partition = {0, nullptr};
    EXPECT_TRUE(PRESPsReaderGroup_setQos(g, &gq, nullptr, worker_));
    write(w, 1, 3);
    // Unmatched: no data, only the instance told its writer left.
    EXPECT_EQ(drain(r), std::vector<std::string>{"1:-:224"});
}

TEST_F(DataPathTest, ReadConditionTriggersOnMatchingSamplesOnly) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    PRESPsReaderCondition *notRead = PRESPsReader_createReadCondition(r, PRES_NOT_READ_SAMPLE_STATE, PRES_ANY_STATE,
                                                                      PRES_ANY_STATE, nullptr, nullptr, worker_);
    ASSERT_NE(notRead, nullptr);
    // An empty cache gives the condition nothing to match.
    EXPECT_FALSE(PRESPsReaderCondition_getTriggerValue(notRead));
    write(w, 1, 1);
    EXPECT_TRUE(PRESPsReaderCondition_getTriggerValue(notRead));
    // A read only marks the sample. It is still in the cache, but the condition asks for samples
    // not read, so its trigger value falls.
    drain(r, false);
    EXPECT_FALSE(PRESPsReaderCondition_getTriggerValue(notRead));
    // A reader with conditions refuses deletion.
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESPsReaderGroup_destroyReader(readers_.back().first, r, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    // Needed for TearDown as well: as just shown, the reader cannot be destroyed while it has this
    // condition.
    EXPECT_TRUE(PRESPsReader_deleteReadCondition(r, notRead, worker_));
}

TEST_F(DataPathTest, OutstandingLoanRefusesReaderDeletion) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    write(w, 1, 1);
    void **data = nullptr;
    DDS_SampleInfo **infos = nullptr;
    DDS_Long n = 0;
    ASSERT_TRUE(
        PRESPsReader_take(r, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ANY_STATE, worker_));
    ASSERT_EQ(n, 1);
    std::uint32_t reason = 0;
    // The loan alone blocks the deletion, since the sample was taken and the reader has no
    // conditions. The group cannot go either while its reader exists. Once the loan is back,
    // TearDown can destroy both.
    EXPECT_FALSE(PRESPsReaderGroup_destroyReader(readers_.back().first, r, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_FALSE(PRESPsService_destroyReaderGroup(services_[1], readers_.back().first, &reason, worker_));
    EXPECT_TRUE(PRESPsReader_finish(r, data, infos, n, false, worker_));
    EXPECT_EQ(PRESPsReader_getOutstandingLoanCount(r), 0);
}

// Once the writer and the reader know the instances, writing and taking
// them, keyed or not, allocate nothing.
TEST_F(DataPathTest, SteadyStateWriteAndTakeAllocateNothing) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    int key = 0;
    auto cycle = [&] {
        // The keys run 1, 2, 3, 4 and then 1 again. Ten warm-up rounds visit each of them at least
        // twice, so every instance is known on both sides before the measurement starts.
        key = key % 4 + 1;
        ASSERT_TRUE(write(w, key, 1));
        takeOne(r);
    };
    for (int i = 0; i < 10; ++i) {
        cycle();
    }
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    {
        // Allocations are made to fail inside this block, and failuresHit tells how many were
        // tried. Zero is a stronger result than the equal block count below, because a block taken
        // and given back at once would leave that count unchanged.
        AllocationFailure failure(1, true);
        for (int i = 0; i < 1000; ++i) {
            cycle();
        }
        EXPECT_EQ(failure.failuresHit(), 0u);
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

// A writer at its instance limit replaces its least recently written
// instance for each new key; the records of the replaced ones are reused,
// so a stream of new keys allocates nothing once the first ones are in.
TEST_F(DataPathTest, ReplacedWriterInstanceRecordsAreReused) {
    PRESPsWriterQos wq = writerQos();
    wq.resource_limits.max_instances = 4;
    wq.writer_resource_limits.instance_replacement = 1;  // unregistered, then alive
    PRESPsWriter *w = writer(wq);
    ASSERT_NE(w, nullptr);
    int key = 0;
    // Every write uses a key not seen before. The first four fill the limit and the other six
    // already replace instances, so replacement is under way when the count is taken.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(write(w, ++key, 1));
    }
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(write(w, ++key, i));
    }
    // A thousand replacements leave the number of live blocks where it was, so the records of
    // replaced instances do not pile up.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

// A type with the largest bound there is: a length and that many octets.
namespace blobType {

struct Blob {
    std::vector<unsigned char> bytes;
};

// The int carries no state, and no other callback here reads it. Each attach allocates one and the
// matching detach frees it.
inline void *attach(void *, const PRESTypePluginEndpointInfo *, int, void *, void *) { return new int(0); }
inline void detach(void *e) { delete static_cast<int *>(e); }
// Without a key the whole topic is one instance, which is why the tests below can take the first
// entry of the writer's instances as the only one.
inline int keyKind() { return PRES_TYPEPLUGIN_NO_KEY; }
inline std::uint32_t maxSize(void *, int, std::uint16_t, std::uint32_t) { return 2147483647u; }
// The 8 is four octets of encapsulation header and four of length. It has to agree with what
// serialize writes: a blob of 64 octets gives 72.
inline std::uint32_t sampleSize(void *, int, std::uint16_t, std::uint32_t, const void *s) {
    return static_cast<std::uint32_t>(8 + static_cast<const Blob *>(s)->bytes.size());
}
// Writes the header, the length and then the octets, stopping at the first step that fails and
// returning 0 for it. deserialize reads the same three parts in the same order.
inline int serialize(void *, const void *s, OVXCdrStream *stream, int, std::uint16_t id, int, void *) {
    const auto &bytes = static_cast<const Blob *>(s)->bytes;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    return stream->writeEncapsulation(id) && stream->writeBytes(&length, 4) &&
                   stream->writeBytes(bytes.data(), bytes.size())
               ? 1
               : 0;
}
inline int deserialize(void *, void **s, int *, OVXCdrStream *stream, int, int, void *) {
    std::uint16_t id = 0;
    std::uint32_t length = 0;
    if (!stream->readEncapsulation(id) || !stream->readBytes(&length, 4)) {
        return 0;
    }
    // The sample already exists, made by getSample. Its vector is resized to the received length
    // before the octets are read into it.
    auto &bytes = static_cast<Blob *>(*s)->bytes;
    bytes.resize(length);
    return stream->readBytes(bytes.data(), length) ? 1 : 0;
}
inline void *getSample(void *) { return new Blob(); }
inline void returnSample(void *, void *s) { delete static_cast<Blob *>(s); }

// Value initialization leaves every callback that is not set below null.
inline PRESTypePlugin plugin() {
    PRESTypePlugin p{};
    p.onEndpointAttached = attach;
    p.onEndpointDetached = detach;
    p.getKeyKind = keyKind;
    p.getSerializedSampleMaxSize = maxSize;
    p.getSerializedSampleSize = sampleSize;
    p.serialize = serialize;
    p.deserialize = deserialize;
    p.getSample = getSample;
    p.returnSample = returnSample;
    return p;
}

}  // namespace blobType

// A change holds memory in proportion to its sample, not to the type's
// bound: small samples in a pooled block of their size class (its room at
// most half again the payload), large ones in a heap block of their own
// size.
TEST_F(DataPathTest, ChangesHoldMemoryInProportionToTheirSample) {
    const PRESTypePlugin blobPlugin = blobType::plugin();
    // Has to come before writer() and reader(), which pass topic_ on to what they create.
    topic_ = {"Blobs", "Blob", &blobPlugin, nullptr};
    PRESPsWriterQos wq = writerQos();
    wq.history = {0, 2};
    wq.durability.kind = 1;  // keeps the changes its reader took
    PRESPsWriter *w = writer(wq);
    ASSERT_NE(w, nullptr);
    PRESPsReader *r = reader(readerQos());
    ASSERT_NE(r, nullptr);
    struct Case {
        std::size_t size;
        bool onHeap;
    };
    // The serialized lengths are these sizes plus 8: 1048584, 72, 5008, 9 and 3008. Large and
    // small alternate, so a block is also given up and taken again between sizes.
    const Case cases[] = {{std::size_t(1) << 20, true}, {64, false}, {5000, true}, {1, false}, {3000, false}};
    const unsigned char *large = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // The fill octet follows from the size and differs in all five cases, so old contents of a
        // reused block would show up in the comparison below.
        blobType::Blob blob{std::vector<unsigned char>(c.size, static_cast<unsigned char>(c.size % 251))};
        ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &blob, nullptr, worker_));
        // The change just written, reached through the writer's one instance.
        const PRESPsChange *change = (*w->instances.begin())->newest;
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->payloadLength, 8 + c.size);
        EXPECT_EQ(change->payloadOnHeap, c.onHeap);
        if (c.onHeap) {
            EXPECT_GE(OVXOsapiHeap_getBlockSize(change->payload), 8 + c.size);
            // A block of the payload's own size may be at most 64 octets larger than the payload,
            // far from the type's bound of 2147483647.
            EXPECT_LE(OVXOsapiHeap_getBlockSize(change->payload), 8 + c.size + 64);
        } else {
            std::uint32_t room = 0;
            EXPECT_EQ(PRESPsChangePool_room(const_cast<PRESPsChange *>(change), &room), change->payload);
            EXPECT_GE(room, 8 + c.size);
            // For 72 octets the room may be at most 108, for 3008 at most 4512. The floor of 32 is
            // for the payload of 9, where half again would give only 13.
            EXPECT_LE(room, std::max<std::size_t>(32, (8 + c.size) * 3 / 2));
        }
        takeOne(r, [&](const void *data, const DDS_SampleInfo &) {
            EXPECT_EQ(static_cast<const blobType::Blob *>(data)->bytes, blob.bytes);
        });
        if (large == nullptr) {
            // Kept only to compare addresses after the loop; nothing is read through it.
            large = change->payload;
        }
    }
    // The history kept the last two: the first change's block waits in the
    // pool (the 5000 B payload left it: too large for it) and serves the
    // next payload of its size.
    blobType::Blob again{std::vector<unsigned char>(std::size_t(1) << 20, 7)};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &again, nullptr, worker_));
    // The same address shows that the block was reused rather than a new one made: this payload
    // has the length of the first case.
    EXPECT_EQ((*w->instances.begin())->newest->payload, large);
}

// A stream of large samples, written and taken: once the first few have
// been through, their payload blocks come back and serve the next ones,
// and the stream allocates nothing.
TEST_F(DataPathTest, ASteadyStreamOfLargeSamplesAllocatesNothing) {
    const PRESTypePlugin blobPlugin = blobType::plugin();
    topic_ = {"Blobs", "Blob", &blobPlugin, nullptr};
    PRESPsWriterQos wq = writerQos();
    wq.history = {0, 4};
    PRESPsWriter *w = writer(wq);
    PRESPsReader *r = reader(readerQos());
    ASSERT_NE(r, nullptr);
    blobType::Blob blob{std::vector<unsigned char>(65536)};
    // One octet changes each round, so a block that still held an earlier sample would fail the
    // comparison. An ASSERT in here leaves only the lambda, so the heap is still set back below.
    auto cycle = [&](int i) {
        blob.bytes[i % blob.bytes.size()] = static_cast<unsigned char>(i);
        ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &blob, nullptr, worker_));
        takeOne(r, [&](const void *data, const DDS_SampleInfo &) {
            EXPECT_EQ(static_cast<const blobType::Blob *>(data)->bytes, blob.bytes);
        });
    };
    for (int i = 0; i < 10; ++i) {
        cycle(i);
    }
    // The core heap only: the test type's own samples use operator new.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    // From here every request to the core heap fails, and is counted, until the reset. A stream
    // that needed a new block would therefore show up both as a failed write or take and in the
    // count.
    OVXOsapiHeap_failAfter(1, true);
    for (int i = 0; i < 100; ++i) {
        cycle(i);
    }
    EXPECT_EQ(OVXOsapiHeap_getInjectedFailureCount(), 0u);
    // The heap has to work again before the test ends, because TearDown needs it.
    OVXOsapiHeap_failAfter(0);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

// The full reader turns each waiting sample away once: the rejection is
// counted per sample offered, not per attempt to deliver it; a sample
// behind one the reader refused is offered only after it. Both come once
// the reader took what it had.
TEST_F(DataPathTest, ReliableWriterWaitsForRoomInAFullKeepAllReaderThenTimesOut) {
    PRESPsWriterQos wq = writerQos();
    wq.history = {0, 10};
    wq.reliability.max_blocking_time = testMillis(50);
    PRESPsReaderQos rq = readerQos();
    rq.history = {1, 1};
    // Two samples fill the cache and keep all forbids dropping one, so the reader has no room
    // until it takes.
    rq.resource_limits.max_samples = 2;
    PRESPsWriter *w = writer(wq);
    PRESPsReader *r = reader(rq);
    ASSERT_TRUE(write(w, 1, 1));
    ASSERT_TRUE(write(w, 1, 2));
    // The total is 1 in both rounds. Value 3 is offered and rejected once, then waits. Value 4 is
    // queued behind it and never offered, so it adds nothing.
    for (int value : {3, 4}) {
        std::uint32_t reason = 0;
        // A timeout here means only that the reader did not get the sample in time. The writer's
        // history of ten still holds it, and both values arrive further down.
        EXPECT_FALSE(write(w, 1, value, PRES_PS_CHANGE_WRITE, &reason));
        EXPECT_EQ(reason, PRES_RETCODE_TIMEOUT);
        PRESSampleRejectedStatus st{};
        PRESPsReader_getSampleRejectedStatus(r, &st, false, worker_);
        EXPECT_EQ(st.totalCount, 1);
        EXPECT_EQ(st.lastReason, PRES_REJECTED_BY_SAMPLES_LIMIT);
    }
    EXPECT_EQ(drain(r).size(), 2u);
    std::size_t later = 0;
    // The two waiting samples come without another write, but not necessarily at once or together.
    // The loop allows 5000 pauses of 2 ms, about ten seconds, and stops as soon as it has both.
    for (int i = 0; i < 5000 && later < 2; ++i) {
        later += drain(r).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(later, 2u);
}

// Writers and readers on their own threads; reliable KEEP_ALL readers with
// small caches make the writers wait for the readers' takes.
TEST_F(DataPathTest, WriterAndReaderThreadsLoseNothing) {
    PRESPsWriterQos wq = writerQos();
    wq.history = {1, 1};
    // A minute, so that a slow machine shows up as a slow test and not as writes that timed out.
    wq.reliability.max_blocking_time = {60, 0};
    PRESPsReaderQos rq = readerQos();
    rq.history = {1, 1};
    rq.resource_limits.max_samples = 8;
    constexpr int WRITERS = 2;
    constexpr int READERS = 2;
    constexpr int COUNT = 1000;
    std::vector<PRESPsWriter *> ws;
    std::vector<PRESPsReader *> rs;
    for (int i = 0; i < WRITERS; ++i) {
        ws.push_back(writer(wq));
    }
    for (int i = 0; i < READERS; ++i) {
        rs.push_back(reader(rq));
    }
    std::vector<std::thread> threads;
    std::atomic<int> failedWrites{0};
    for (PRESPsWriter *w : ws) {
        threads.emplace_back([&, w] {
            // Each thread works with a worker of its own; worker_ stays with the main thread.
            REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "writer");
            for (int i = 0; i < COUNT; ++i) {
                Sample s{i % 7, i, {}};
                if (!PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker)) {
                    ++failedWrites;
                }
            }
        });
    }
    std::vector<std::int64_t> sums(READERS, 0);
    for (int k = 0; k < READERS; ++k) {
        threads.emplace_back([&, k] {
            REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "reader");
            int received = 0;
            while (received < WRITERS * COUNT) {
                void **data = nullptr;
                DDS_SampleInfo **infos = nullptr;
                DDS_Long n = 0;
                // At most four samples a call, half of what the cache can hold, so takes and
                // waiting writers alternate often.
                if (!PRESPsReader_take(rs[k], nullptr, &data, &n, &infos, 4, PRES_ANY_STATE, PRES_ANY_STATE,
                                       PRES_ANY_STATE, worker)) {
                    return;
                }
                for (DDS_Long i = 0; i < n; ++i) {
                    // Each reader thread adds to its own element only, and the main thread looks
                    // at the sums after the join, so they need no lock.
                    sums[k] += static_cast<const Sample *>(data[i])->value;
                }
                received += n;
                if (n > 0) {
                    // Giving the loan back promptly matters here, as the writers are waiting for
                    // the readers to make progress.
                    PRESPsReader_finish(rs[k], data, infos, n, false, worker);
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(failedWrites.load(), 0);
    for (std::int64_t sum : sums) {
        // Each writer sends 0 to 999, which adds up to 499500, so two writers give 999000.
        // Reaching the full number of samples with any other sum would mean that one was lost and
        // another came twice.
        EXPECT_EQ(sum, static_cast<std::int64_t>(WRITERS) * COUNT * (COUNT - 1) / 2);
    }
}

TEST_F(DataPathTest, ReaderAcceptanceRules) {
    struct Case {
        const char *name;
        void (*setup)(PRESPsWriterQos &, PRESPsReaderQos &);
        // (writer index, value, source time in ms) in order
        std::vector<std::array<int, 3>> writes;
        std::vector<std::string> expected;
    };
    // Both sides are changed, because ownership has to be equal or the endpoints would not match
    // at all.
    auto exclusive = [](PRESPsWriterQos &w, PRESPsReaderQos &r) {
        w.ownership.kind = 1;
        r.ownership.kind = 1;
    };
    auto bySource = [](PRESPsWriterQos &w, PRESPsReaderQos &r) {
        w.destination_order.kind = 1;
        r.destination_order.kind = 1;
    };
    // One hour between samples of an instance: the second, stamped one millisecond after the
    // first, is dropped.
    auto filtered = [](PRESPsWriterQos &, PRESPsReaderQos &r) { r.time_based_filter = {3600, 0}; };
    // In the ownership case writer 0 is accepted until writer 1 writes, and its value 3 is dropped
    // after that. In the destination order case value 2 is stamped 3 ms, older than the 5 ms
    // already received, and is dropped, while value 3 at 6 ms is newer and is kept.
    const Case cases[] = {
        // Writer 1 is the stronger: writer 0's later samples are dropped.
        {"exclusive ownership",
         exclusive,
         {{0, 1, 1}, {1, 2, 2}, {0, 3, 3}, {1, 4, 4}},
         {"1:1:211", "1:2:211", "1:4:211"}},
        {"destination order", bySource, {{0, 1, 5}, {1, 2, 3}, {0, 3, 6}}, {"1:1:211", "1:3:211"}},
        {"time-based filter", filtered, {{0, 1, 1}, {0, 2, 2}}, {"1:1:211"}},
    };
    for (const Case &c : cases) {
        PRESPsWriterQos wq = writerQos();
        PRESPsReaderQos rq = readerQos();
        rq.history = {0, 10};
        c.setup(wq, rq);
        PRESPsWriter *w[2];
        // Writer 0 gets strength 5 and writer 1 gets 10. Only the exclusive ownership case depends
        // on it.
        wq.ownership_strength = 5;
        w[0] = writer(wq);
        wq.ownership_strength = 10;
        w[1] = writer(wq);
        PRESPsReader *r = reader(rq);
        for (const auto &write : c.writes) {
            Sample s{1, write[1], {}};
            // The parameters hold a pointer to this time, so it has to live until the write
            // returns.
            OVXNtpTime at = testMillis(write[2]);
            PRESWriteParams params{};
            params.timestamp = &at;
            ASSERT_TRUE(PRESPsWriter_writeInternal(w[write[0]], nullptr, PRES_PS_CHANGE_WRITE, &s, &params, worker_));
        }
        EXPECT_EQ(drain(r), c.expected) << c.name;
        // The first round destroys the reader, the next two the writers from the back of the list,
        // the stronger one first. The next case then starts without endpoints.
        for (int i = 0; i < 3; ++i) {
            if (i < 1) {
                ASSERT_TRUE(PRESPsReaderGroup_destroyReader(readers_.back().first, r, nullptr, worker_));
                readers_.pop_back();
            } else {
                ASSERT_TRUE(
                    PRESPsWriterGroup_destroyWriter(writers_.back().first, writers_.back().second, nullptr, worker_));
                writers_.pop_back();
            }
        }
    }
}

TEST_F(DataPathTest, OwnershipPassesToTheWeakerWriterWhenTheStrongerLeaves) {
    PRESPsWriterQos wq = writerQos();
    wq.ownership.kind = 1;
    PRESPsReaderQos rq = readerQos();
    rq.ownership.kind = 1;
    rq.history = {0, 10};
    wq.ownership_strength = 5;
    PRESPsWriter *weak = writer(wq);
    wq.ownership_strength = 10;
    PRESPsWriter *strong = writer(wq);
    PRESPsReader *r = reader(rq);
    write(strong, 1, 1);
    // Dropped, because the stronger writer owns the instance; value 2 is missing from the result
    // below.
    write(weak, 1, 2);
    ASSERT_TRUE(PRESPsWriterGroup_destroyWriter(writers_.back().first, strong, nullptr, worker_));
    writers_.pop_back();
    write(weak, 1, 3);
    // No sample reports missing writers, because the weaker writer had written the instance too
    // and keeps it alive.
    EXPECT_EQ(drain(r), (std::vector<std::string>{"1:1:211", "1:3:211"}));
}

// Serves both as a reader's content filter and as the query of a condition, which share this
// signature. It looks at the value only, so the key plays no part in the choice.
bool evenValue(void *, const void *sample, const PRESFilterSampleInfo *) {
    return static_cast<const Sample *>(sample)->value % 2 == 0;
}

TEST_F(DataPathTest, ContentFilterAndQueryConditionSelectBySample) {
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 10};
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *filteredReader = reader(rq, nullptr, evenValue);
    PRESPsReader *r = reader(rq);
    // An enabled reader keeps the filter it has.
    EXPECT_FALSE(PRESPsReader_setContentFilter(r, evenValue, nullptr));
    PRESPsReaderCondition *query = PRESPsReader_createReadCondition(r, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ANY_STATE,
                                                                    evenValue, nullptr, worker_);
    for (int i = 1; i <= 4; ++i) {
        write(w, i, i);
    }
    // Key and value are equal, so the samples that pass are those of instances 2 and 4.
    EXPECT_EQ(drain(filteredReader), (std::vector<std::string>{"2:2:211", "4:4:211"}));
    EXPECT_EQ(PRESPsReader_getInstanceCount(filteredReader), 2);  // filtered instances are not kept
    void **data = nullptr;
    DDS_SampleInfo **infos = nullptr;
    DDS_Long n = 0;
    // The query takes only values 2 and 4 and leaves 1 and 3, which the count below confirms.
    ASSERT_TRUE(PRESPsReader_takeWCondition(r, nullptr, &data, &n, &infos, -1, query, worker_));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(static_cast<const Sample *>(data[1])->value, 4);
    PRESPsReader_finish(r, data, infos, n, false, worker_);
    EXPECT_EQ(PRESPsReader_getSampleCount(r), 2);
    EXPECT_TRUE(PRESPsReader_deleteReadCondition(r, query, worker_));
}

// Keeps the calls in the order they came. The listener table passes listenerData back as the first
// argument, which is how the static functions find their log. The tests compare the log right
// after a write or a match, so the calls must have been made by then.
struct ListenerLog {
    std::vector<std::string> calls;
    static void onData(void *data, void *, const void *, REDAWorker *) {
        static_cast<ListenerLog *>(data)->calls.push_back("data");
    }
    static void onMatched(void *data, void *, const void *status, REDAWorker *) {
        // This cast is right only for the publication matched slot, so the function must not be
        // put into another one.
        const auto *s = static_cast<const PRESPublicationMatchStatus *>(status);
        static_cast<ListenerLog *>(data)->calls.push_back("matched " + std::to_string(s->currentCount));
    }
};

TEST_F(DataPathTest, ListenersOfEndpointThenServiceByMask) {
    ListenerLog service;
    PRESPsServiceListener table{};
    table.slots[PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED] = ListenerLog::onMatched;
    table.listenerData = &service;
    // Set before the writer exists. The writer has no listener of its own, so its matches go to
    // the one of its service.
    ASSERT_TRUE(PRESPsService_setListener(services_[0], &table, PRES_STATUS_PUBLICATION_MATCHED, worker_));
    PRESPsWriter *w = writer(writerQos());

    ListenerLog own;
    PRESPsEndpointListener listener{};
    listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE] = ListenerLog::onData;
    listener.table.listenerData = &own;
    listener.mask = PRES_STATUS_DATA_AVAILABLE;
    PRESPsSubscriberGroupQos gq{};
    PRESPsReaderGroup *g = PRESPsService_createReaderGroup(services_[1], &gq, nullptr, worker_);
    readerGroups_.emplace_back(services_[1], g);
    PRESPsReaderQos rq = readerQos();
    // Made by hand because the listener is passed at creation, which the fixture's helper does not
    // do.
    PRESPsReader *r = PRESPsReaderGroup_createReader(g, &topic_, 0x300, &rq, &listener, nullptr, worker_);
    readers_.emplace_back(g, r);
    ASSERT_TRUE(PRESPsReader_enable(r, nullptr, worker_));
    write(w, 1, 1);
    EXPECT_EQ(service.calls, std::vector<std::string>{"matched 1"});
    EXPECT_EQ(own.calls, std::vector<std::string>{"data"});
    // Telling the listener does not clear the status: the sample has not been read, and the flag
    // is still up.
    EXPECT_NE(PRESPsReader_getStatusChange(r) & PRES_STATUS_DATA_AVAILABLE, 0u);
    ASSERT_TRUE(PRESPsReaderGroup_destroyReader(g, r, nullptr, worker_));
    readers_.pop_back();
    EXPECT_EQ(service.calls, (std::vector<std::string>{"matched 1", "matched 0"}));
    // The log is a local of this test, and TearDown still destroys the writer after it is gone, so
    // the service must let go of it first.
    PRESPsService_setListener(services_[0], nullptr, 0, worker_);
}

TEST_F(DataPathTest, GroupListenersComeBetweenEndpointAndService) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    ListenerLog readerLog;
    ListenerLog groupLog;
    PRESPsEndpointListener own{};
    own.table.slots[PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE] = ListenerLog::onData;
    own.table.listenerData = &readerLog;
    own.mask = PRES_STATUS_DATA_AVAILABLE;
    ASSERT_TRUE(PRESPsReader_setListener(r, &own));
    // A subscriber listening for data on readers takes the call.
    PRESPsEndpointListener group{};
    group.table.slots[PRES_PS_SERVICE_LISTENER_ON_DATA_ON_READERS] = ListenerLog::onData;
    group.table.listenerData = &groupLog;
    group.mask = PRES_STATUS_DATA_ON_READERS;
    // Now both could take the data: the reader listens for data available and the group for data
    // on readers. The group is asked first, and its call replaces the reader's.
    ASSERT_TRUE(PRESPsReaderGroup_setListener(readerGroups_.back().second, &group));
    write(w, 1, 1);
    EXPECT_EQ(groupLog.calls.size(), 1u);
    EXPECT_TRUE(readerLog.calls.empty());
    // With no listener on the group, the next sample goes to the reader's own.
    ASSERT_TRUE(PRESPsReaderGroup_setListener(readerGroups_.back().second, nullptr));
    write(w, 1, 2);
    EXPECT_EQ(groupLog.calls.size(), 1u);
    EXPECT_EQ(readerLog.calls.size(), 1u);
    // Without the endpoint's mask the group's listener is next.
    group.table.slots[PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE] = ListenerLog::onData;
    group.mask = PRES_STATUS_DATA_AVAILABLE;
    ASSERT_TRUE(PRESPsReaderGroup_setListener(readerGroups_.back().second, &group));
    // The reader's table still has its function, but an empty mask means that it takes nothing, so
    // the search goes on to the group.
    own.mask = 0;
    ASSERT_TRUE(PRESPsReader_setListener(r, &own));
    write(w, 1, 3);
    EXPECT_EQ(groupLog.calls.size(), 2u);
    EXPECT_EQ(readerLog.calls.size(), 1u);
}

// With no listener of the reader or its group, the service's takes data on
// readers in place of data available, or data available alone.
TEST_F(DataPathTest, ServiceListenerTakesDataWhenNoEndpointOrGroupDoes) {
    PRESPsWriter *w = writer(writerQos());
    // The test needs the reader only to exist and match; the fixture keeps it for TearDown.
    reader(readerQos());
    // The slot and the mask have to name the same event: the mask decides whether the service is
    // asked, the slot what is called.
    const struct {
        PRESPsServiceListenerSlot slot;
        std::uint32_t mask;
    } cases[] = {{PRES_PS_SERVICE_LISTENER_ON_DATA_ON_READERS, PRES_STATUS_DATA_ON_READERS},
                 {PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE, PRES_STATUS_DATA_AVAILABLE}};
    int value = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        ListenerLog service;
        PRESPsServiceListener table{};
        table.slots[c.slot] = ListenerLog::onData;
        table.listenerData = &service;
        ASSERT_TRUE(PRESPsService_setListener(services_[1], &table, c.mask, worker_));
        write(w, 1, ++value);
        EXPECT_EQ(service.calls, std::vector<std::string>{"data"});
        // The log ends with this round, so the listener must go before it does. The write after it
        // shows that the removal took effect.
        ASSERT_TRUE(PRESPsService_setListener(services_[1], nullptr, 0, worker_));
        write(w, 1, ++value);
        EXPECT_EQ(service.calls.size(), 1u);
    }
}

TEST_F(DataPathTest, GroupsAndEndpointsFinalizeTheirUserObjects) {
    struct Finalized {
        std::vector<void *> objects;
        static void record(void *context, void *userObject, REDAWorker *) {
            static_cast<Finalized *>(context)->objects.push_back(userObject);
        }
    } finalized;
    PRESPsServiceFinalizerTable finalizers{};
    finalizers.writerGroup = {Finalized::record, &finalized};
    finalizers.writer = {Finalized::record, &finalized};
    PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
    // A second service on the first participant, separate from the fixture's, since the finalizers
    // and the size of the user object are fixed when a service is made.
    sp.participant = made_[0]->participant;
    sp.finalizers = &finalizers;
    // A size of 48 and an alignment of 16. The checks below look at the address and at the last
    // octet, number 47, which must be zero.
    sp.userObject.writer = {48, 16};
    PRESPsService *service = PRESPsService_new(&sp, worker_);
    PRESPsGroupQos gq{};
    PRESPsWriterGroup *g = PRESPsService_createWriterGroup(service, &gq, nullptr, worker_);
    PRESPsWriterQos wq = writerQos();
    PRESPsWriter *w = PRESPsWriterGroup_createWriter(g, &topic_, 0x400, &wq, nullptr, nullptr, worker_);
    void *userObject = PRESPsWriter_getUserObject(w);
    ASSERT_NE(userObject, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(userObject) % 16, 0u);
    EXPECT_EQ(static_cast<unsigned char *>(userObject)[47], 0);
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESPsService_destroyWriterGroup(service, g, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_FALSE(PRESPsService_delete(service, &reason, worker_));
    // Read before the group is destroyed, so that it can be compared with what the finalizer was
    // given.
    void *groupObject = PRESPsWriterGroup_getUserObject(g);
    EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(g, w, nullptr, worker_));
    EXPECT_TRUE(PRESPsService_destroyWriterGroup(service, g, nullptr, worker_));
    // One entry each, the writer's object before its group's, in the order in which they were
    // destroyed.
    EXPECT_EQ(finalized.objects, (std::vector<void *>{userObject, groupObject}));
    // None of these objects is in the fixture's lists, so the test has to destroy them itself,
    // from the writer up to the service.
    EXPECT_TRUE(PRESPsService_delete(service, nullptr, worker_));
}

TEST_F(DataPathTest, LifespanExpiresChangesForReadersAndLateJoiners) {
    // A lifespan of zero expires at once, and one of an hour outlasts the test. The endpoints of
    // the first round stay, but their expired change adds nothing to what the second round's late
    // reader gets.
    for (const OVXNtpTime lifespan : {OVXNtpTime{0, 0}, OVXNtpTime{3600, 0}}) {
        PRESPsWriterQos wq = writerQos();
        wq.lifespan = lifespan;
        wq.durability.kind = 1;
        PRESPsWriter *w = writer(wq);
        PRESPsReader *r = reader(readerQos());
        write(w, 1, 1);
        PRESPsReaderQos durableQos = readerQos();
        durableQos.durability.kind = 1;
        PRESPsReader *late = reader(durableQos);
        const std::size_t expected = lifespan.sec > 0 ? 1 : 0;
        EXPECT_EQ(drain(r).size(), expected);
        EXPECT_EQ(drain(late).size(), expected);
    }
}

TEST_F(DataPathTest, TakeNextInstanceWalksEveryInstanceOnceInHandleOrder) {
    PRESPsWriterQos wq = writerQos();
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 5};
    PRESPsWriter *w = writer(wq);
    PRESPsReader *r = reader(rq);
    // Not in key order, so the result can tell a walk in handle order from one in the order of
    // writing.
    for (int key : {3, 1, 2}) {
        write(w, key, key * 10);
        write(w, key, key * 10 + 1);
    }
    // A handle of zeros stands before every instance, so the first call starts at the beginning.
    DDS_InstanceHandle_t previous{};
    std::vector<int> walked;
    for (;;) {
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        ASSERT_TRUE(PRESPsReader_takeNextInstance(r, nullptr, &data, &n, &infos, -1, &previous, PRES_ANY_STATE,
                                                  PRES_ANY_STATE, PRES_ANY_STATE, worker_));
        if (n == 0) {
            break;
        }
        ASSERT_EQ(n, 2);
        // The rank is the number of samples of the same instance that follow in the result: one
        // after the first, none after the last.
        EXPECT_EQ(infos[0]->sample_rank, 1);
        EXPECT_EQ(infos[1]->sample_rank, 0);
        walked.push_back(static_cast<const Sample *>(data[0])->key);
        // Copied out before the loan ends. The next call looks for the first instance after this
        // handle, so without the step forward the walk would not advance.
        previous = infos[0]->instance_handle;
        PRESPsReader_finish(r, data, infos, n, false, worker_);
    }
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3}));
}

// Read and take visit only the instances that hold samples the mask can
// select, yet return them in the order the instances were made, whichever
// emptied and filled again; an instance forgotten and made again comes last.
TEST_F(DataPathTest, InstancesComeInTheOrderTheyWereMadeAsTheyEmptyAndFill) {
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 5};
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(rq);
    using Seen = std::vector<std::string>;
    for (int key : {3, 1, 2}) {
        write(w, key, key);
    }
    // The order of first writing, not of the keys.
    EXPECT_EQ(drain(r), (Seen{"3:3:211", "1:1:211", "2:2:211"}));
    write(w, 2, 20);
    write(w, 3, 30);
    // Instance 2 was filled again before instance 3, yet 3 comes first because it was made first.
    // Being empty for a while did not cost either its place.
    EXPECT_EQ(drain(r, false), (Seen{"3:30:221", "2:20:221"}));
    write(w, 1, 10);
    write(w, 2, 21);
    // Skips 3:30 and 2:20, which the read above marked. It marks the two it returns, so the next
    // take by READ finds all four.
    EXPECT_EQ(drain(r, false, PRES_NOT_READ_SAMPLE_STATE), (Seen{"1:10:221", "2:21:221"}));
    EXPECT_EQ(drain(r, true, PRES_READ_SAMPLE_STATE), (Seen{"3:30:121", "1:10:121", "2:20:121", "2:21:121"}));
    EXPECT_EQ(drain(r), Seen{});
    // Unregistered and taken, instance 3 is forgotten: written again, it is
    // the newest instance.
    write(w, 3, 0, PRES_PS_CHANGE_UNREGISTER);
    EXPECT_EQ(drain(r), (Seen{"3:-:224"}));
    for (int key : {3, 2, 1}) {
        write(w, key, key + 40);
    }
    // Written in the order 3, 2, 1, but 1 and 2 still have their old places. Instance 3 comes last
    // and has a new view, "211", since its earlier record is gone.
    EXPECT_EQ(drain(r), (Seen{"1:41:221", "2:42:221", "3:43:211"}));
}

// The first unread sample of an instance is found at once, and stays right
// when reads mark samples in any order and takes remove them.
TEST_F(DataPathTest, NextUnreadSampleFollowsReadsInAnyOrder) {
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, 10};
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(rq);
    PRESPsReaderCondition *even = PRESPsReader_createReadCondition(r, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ANY_STATE,
                                                                   evenValue, nullptr, worker_);
    ASSERT_NE(even, nullptr);
    for (int v = 1; v <= 6; ++v) {
        write(w, 1, v);
    }
    void **data = nullptr;
    DDS_SampleInfo **infos = nullptr;
    DDS_Long n = 0;
    // Marks 2, 4 and 6 as read, which leaves the unread samples 1, 3 and 5 with read ones between
    // them.
    ASSERT_TRUE(PRESPsReader_readWCondition(r, nullptr, &data, &n, &infos, -1, even, worker_));
    ASSERT_EQ(n, 3);
    PRESPsReader_finish(r, data, infos, n, false, worker_);
    // One NOT_READ sample per call, read or taken; -1 when none is left.
    auto next = [&](bool take) {
        const PRESPsReadSelection sel{PRES_NOT_READ_SAMPLE_STATE};
        EXPECT_TRUE(PRESPsReader_readOrTake(r, nullptr, &data, &n, &infos, 1, &sel, take, worker_));
        // The value has to be fetched before the loan is given back.
        const int v = n == 1 ? static_cast<const Sample *>(data[0])->value : -1;
        if (n > 0) {
            PRESPsReader_finish(r, data, infos, n, false, worker_);
        }
        return v;
    };
    EXPECT_EQ(next(false), 1);
    // Sample 1 was marked by the call before and 2 by the query, so 3 is the first unread one. It
    // is taken, so the search must go on from its neighbour.
    EXPECT_EQ(next(true), 3);
    write(w, 1, 7);
    // After 5 comes 7, because 6 was already marked by the query. With 7 read nothing is left, and
    // -1 follows.
    EXPECT_EQ(next(false), 5);
    EXPECT_EQ(next(false), 7);
    EXPECT_EQ(next(false), -1);
    write(w, 1, 8);
    EXPECT_EQ(next(true), 8);
    EXPECT_EQ(next(false), -1);
    // All that remain are marked read. Only 3 and 8 are missing, the two that were taken.
    EXPECT_EQ(drain(r, false),
              (std::vector<std::string>{"1:1:121", "1:2:121", "1:4:121", "1:5:121", "1:6:121", "1:7:121"}));
    EXPECT_TRUE(PRESPsReader_deleteReadCondition(r, even, worker_));
}

// Random reads and takes (by sample state, instance, next instance, with
// limits) against a plain model of the cache: instances in the order they
// were made, each with its last samples and their read marks.
TEST_F(DataPathTest, ReadsAndTakesAgreeWithAPlainModelOfTheCache) {
    constexpr int DEPTH = 3;
    PRESPsReaderQos rq = readerQos();
    rq.history = {0, DEPTH};
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(rq);
    struct ModelSample {
        int value;
        bool read;
    };
    struct ModelInstance {
        int key;
        std::list<ModelSample> samples;
    };
    std::vector<ModelInstance> model;  // in the order the instances were made
    // Finds the record of a key or appends it, which keeps the vector in the order the instances
    // were made. The reference holds only until the next append, so it is used at once.
    auto instanceOf = [&](int key) -> ModelInstance & {
        auto it = std::find_if(model.begin(), model.end(), [key](const ModelInstance &m) { return m.key == key; });
        if (it == model.end()) {
            model.push_back({key, {}});
            return model.back();
        }
        return *it;
    };
    // The fixed seed gives the same steps in every run, so a failure can be repeated from the step
    // number in the trace.
    std::mt19937 random(34);
    int value = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const int key = static_cast<int>(random() % 12);
        if (random() % 2 == 0) {
            ASSERT_TRUE(write(w, key, ++value));
            ModelInstance &m = instanceOf(key);
            m.samples.push_back({value, false});
            // The same rule as the reader's keep last: the fourth sample of an instance pushes out
            // the oldest, read or not.
            if (m.samples.size() > DEPTH) {
                m.samples.pop_front();
            }
            continue;
        }
        const std::uint32_t masks[] = {PRES_ANY_STATE, PRES_READ_SAMPLE_STATE, PRES_NOT_READ_SAMPLE_STATE};
        const std::uint32_t mask = masks[random() % 3];
        const DDS_Long limit = random() % 3 == 0 ? -1 : static_cast<DDS_Long>(1 + random() % 4);
        const bool take = random() % 2 == 0;
        const int how = static_cast<int>(random() % 3);  // all, one instance, the next instance after key
        // The model's answer: instance order for all, handle (key) order
        // for next.
        std::vector<ModelInstance *> order;
        for (ModelInstance &m : model) {
            order.push_back(&m);
        }
        // Keys 0 to 11 sort like their handles, because the key hash begins with the bytes of the
        // key.
        if (how == 2) {
            std::sort(order.begin(), order.end(), [](auto *a, auto *b) { return a->key < b->key; });
        }
        std::vector<std::string> expected;
        bool instanceChosen = false;
        for (ModelInstance *m : order) {
            // For the next instance, keys up to and including the given one are passed over. Once
            // an instance has given a sample, all later ones are too. An instance with nothing to
            // select does not count as chosen, so the search goes on past it.
            if ((how == 1 && m->key != key) || (how == 2 && (m->key <= key || instanceChosen))) {
                continue;
            }
            for (auto it = m->samples.begin(); it != m->samples.end();) {
                const bool selected = (mask & (it->read ? PRES_READ_SAMPLE_STATE : PRES_NOT_READ_SAMPLE_STATE)) != 0;
                // A sample that the mask excludes, or that comes after the limit is reached, stays
                // in the model just as it is.
                if (!selected || (limit >= 0 && static_cast<DDS_Long>(expected.size()) >= limit)) {
                    ++it;
                    continue;
                }
                instanceChosen = true;
                // The state goes into the answer before the mark is set, because the info of a
                // sample tells whether it had been read before this call.
                expected.push_back(std::to_string(m->key) + ":" + std::to_string(it->value) + ":" +
                                   (it->read ? "1" : "2"));
                it->read = true;
                it = take ? m->samples.erase(it) : std::next(it);
            }
        }
        // Built as the reader builds its handles for this type: the key in the first four bytes,
        // zeros after it, length 16 and kind 1.
        DDS_InstanceHandle_t handle{};
        std::memcpy(handle.key_hash.value, &key, 4);
        handle.key_hash.length = 16;
        handle.kind = 1;
        const bool known =
            std::any_of(model.begin(), model.end(), [key](const ModelInstance &m) { return m.key == key; });
        // Only the choice of one instance needs a known key. For the next instance the handle is
        // just a position, and a key that was never written will do.
        if (how == 1 && !known) {
            continue;  // an instance the cache never held is refused
        }
        const PRESPsReadSelection sel{mask, PRES_ANY_STATE, PRES_ANY_STATE, how != 0 ? &handle : nullptr, how == 2};
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        ASSERT_TRUE(PRESPsReader_readOrTake(r, nullptr, &data, &n, &infos, limit, &sel, take, worker_));
        std::vector<std::string> got;
        for (DDS_Long i = 0; i < n; ++i) {
            std::int32_t k = 0;
            std::memcpy(&k, infos[i]->instance_handle.key_hash.value, 4);
            got.push_back(std::to_string(k) + ":" + std::to_string(static_cast<const Sample *>(data[i])->value) + ":" +
                          std::to_string(infos[i]->sample_state));
        }
        if (n > 0) {
            PRESPsReader_finish(r, data, infos, n, false, worker_);
        }
        // Stops at the first difference, since the model and the cache would no longer hold the
        // same samples in later steps.
        ASSERT_EQ(got, expected);
    }
}

TEST_F(DataPathTest, InstanceLookupAndMatchedSnapshotsOnBothSides) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    const Sample known{5, 0, {}};
    const Sample unknown{6, 0, {}};
    DDS_InstanceHandle_t registered{};
    ASSERT_TRUE(PRESPsWriter_registerInstance(w, nullptr, &registered, &known, worker_));
    DDS_InstanceHandle_t h{};
    ASSERT_TRUE(PRESPsWriter_lookupInstance(w, &h, &known, worker_));
    EXPECT_EQ(std::memcmp(&h, &registered, sizeof h), 0);
    // A key the writer does not know is no error: the call succeeds and gives the nil handle.
    ASSERT_TRUE(PRESPsWriter_lookupInstance(w, &h, &unknown, worker_));
    EXPECT_EQ(std::memcmp(&h, &PRES_NIL_INSTANCE_HANDLE, sizeof h), 0);
    ASSERT_TRUE(PRESPsReader_lookupInstance(r, &h, &known, worker_));
    EXPECT_EQ(std::memcmp(&h, &PRES_NIL_INSTANCE_HANDLE, sizeof h), 0);  // nothing received yet
    write(w, 5, 1);
    ASSERT_TRUE(PRESPsReader_lookupInstance(r, &h, &known, worker_));
    // The reader's handle is equal byte for byte to the one the writer got at registration, so a
    // handle from one side identifies the instance on the other.
    EXPECT_EQ(std::memcmp(&h, &registered, sizeof h), 0);

    MIGRtpsGuid guids[2]{};
    DDS_Long count = 0;
    MIGRtpsGuid wg{};
    MIGRtpsGuid rg{};
    PRESPsWriter_getGuid(w, &wg);
    PRESPsReader_getGuid(r, &rg);
    // There is room for two GUIDs but only one match, so the count has to come from the matches
    // and not from the size of the array.
    ASSERT_TRUE(PRESPsWriter_getMatchedReaders(w, guids, 2, &count, worker_));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(&guids[0], &rg, sizeof rg), 0);
    ASSERT_TRUE(PRESPsReader_getMatchedWriters(r, guids, 2, &count, worker_));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(&guids[0], &wg, sizeof wg), 0);
    drain(r);
}

TEST_F(DataPathTest, BadArgumentsAreRefusedWithTheirReason) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESPsWriter_writeInternal(w, &reason, PRES_PS_CHANGE_WRITE, nullptr, nullptr, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);
    // With neither a sample nor parameters, nothing tells which instance to dispose of.
    EXPECT_FALSE(PRESPsWriter_writeInternal(w, &reason, PRES_PS_CHANGE_DISPOSE, nullptr, nullptr, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);
    void **data = nullptr;
    DDS_SampleInfo **infos = nullptr;
    DDS_Long n = 0;
    // Zero asks for nothing, and -2 is not the value for no limit, which is -1.
    for (DDS_Long maxSamples : {0, -2}) {
        EXPECT_FALSE(PRESPsReader_take(r, &reason, &data, &n, &infos, maxSamples, PRES_ANY_STATE, PRES_ANY_STATE,
                                       PRES_ANY_STATE, worker_));
        EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);
    }
    // Well formed, with length 16 and kind 1, but the reader holds no instance of this handle.
    const DDS_InstanceHandle_t unknown = {{{9}, 16}, 1};
    EXPECT_FALSE(PRESPsReader_takeInstance(r, &reason, &data, &n, &infos, -1, &unknown, PRES_ANY_STATE, PRES_ANY_STATE,
                                           PRES_ANY_STATE, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(PRESPsReader_finish(r, data, infos, 0, false, worker_));  // nothing handed out

    // Not enabled yet: nothing is written or read.
    PRESPsWriterQos wq = writerQos();
    PRESPsWriter *disabled =
        PRESPsWriterGroup_createWriter(writerGroups_.back().second, &topic_, 0x500, &wq, nullptr, nullptr, worker_);
    Sample s{1, 1, {}};
    EXPECT_FALSE(PRESPsWriter_writeInternal(disabled, &reason, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_NOT_ENABLED);
    EXPECT_FALSE(PRESPsWriter_waitForAcknowledgments(disabled, &reason, nullptr, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_NOT_ENABLED);
    // Not in the fixture's lists, so it is destroyed here. Left alone, it would keep its group
    // from being destroyed in TearDown.
    EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(writerGroups_.back().second, disabled, nullptr, worker_));
    EXPECT_EQ(PRESPsWriterGroup_createWriter(nullptr, &topic_, 1, &wq, nullptr, nullptr, worker_), nullptr);
}

TEST_F(DataPathTest, WaitSetWakesWhenAReadConditionFindsSamples) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    PRESPsReaderCondition *c = PRESPsReader_createReadCondition(r, PRES_NOT_READ_SAMPLE_STATE, PRES_ANY_STATE,
                                                                PRES_ANY_STATE, nullptr, nullptr, worker_);
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveAreaEx(workers_, REDA_EA_LEVEL_WAITSET, "WAITSET");
    PRESWaitSet *ws = PRESWaitSet_new_ex(1, nullptr, area, worker_);
    ASSERT_NE(ws, nullptr);
    ASSERT_EQ(PRESWaitSet_attach_condition(ws, PRESPsReaderCondition_getCondition(c), worker_, 0), PRES_RETCODE_OK);
    const OVXNtpTime shortWait = testMillis(10);
    // Nothing has been written yet, so the wait must run out; this shows that the condition does
    // not start out triggered.
    EXPECT_EQ(PRESWaitSet_wait(ws, &shortWait, worker_), PRES_RETCODE_TIMEOUT);
    std::thread writerThread([&] {
        // Waits until the main thread is really blocked. A write before that would let the wait
        // return at once, and the waking would go untested.
        while (PRESWaitSet_getBlockedWaiterCountI(ws) == 0) {
            std::this_thread::yield();
        }
        REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "writer");
        Sample s{1, 1, {}};
        PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker);
    });
    const OVXNtpTime longWait = {20, 0};
    EXPECT_EQ(PRESWaitSet_wait(ws, &longWait, worker_), PRES_RETCODE_OK);
    // Follows only a wait that returned OK; the waits that time out are not ended this way.
    PRESWaitSet_end_wait(ws, worker_);
    writerThread.join();
    // Reads without taking. The sample stays, but it no longer counts as not read, so the next
    // wait times out instead of answering for old data.
    drain(r, false);
    EXPECT_EQ(PRESWaitSet_wait(ws, &shortWait, worker_), PRES_RETCODE_TIMEOUT);
    EXPECT_EQ(PRESWaitSet_delete(ws, worker_), PRES_RETCODE_OK);
    REDAWorkerFactory_destroyExclusiveArea(workers_, area);
    EXPECT_TRUE(PRESPsReader_deleteReadCondition(r, c, worker_));
}

// A writer thread files samples, waking each condition only after it gave
// the reader's mutex back, while this thread makes, attaches, waits on,
// detaches and deletes read conditions and wait-sets in every order, with
// the reader's status condition attached to some: every wait ends with data
// and no late wake reaches what was deleted.
TEST_F(DataPathTest, ConditionsAndWaitSetsComeAndGoWhileSamplesArrive) {
    PRESPsWriter *w = writer(writerQos());
    PRESPsReader *r = reader(readerQos());
    PRESStatusCondition *status = r->statusCondition;
    // Limits the status condition to data available, so that a wait on it alone also ends when a
    // sample comes.
    ASSERT_EQ(PRESStatusCondition_set_enabled_statuses(status, PRES_STATUS_DATA_AVAILABLE, 0, worker_),
              PRES_RETCODE_OK);
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveAreaEx(workers_, REDA_EA_LEVEL_WAITSET, "WAITSET");
    std::atomic<bool> done{false};
    // Runs until told to stop, with an upper bound on its writes. The pause between them leaves
    // the main thread time to build and take down its objects between samples.
    std::thread writerThread([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "writer");
        for (int i = 0; i < 100000 && !done.load(); ++i) {
            Sample s{i % 4, i, {}};
            PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    constexpr int ROUNDS = 300;
    const OVXNtpTime longWait{10, 0};
    int answered = 0;
    for (int i = 0; i < ROUNDS; ++i) {
        PRESPsReaderCondition *c = PRESPsReader_createReadCondition(r, PRES_NOT_READ_SAMPLE_STATE, PRES_ANY_STATE,
                                                                    PRES_ANY_STATE, nullptr, nullptr, worker_);
        PRESWaitSet *ws = PRESWaitSet_new_ex(1, nullptr, area, worker_);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(ws, nullptr);
        PRESCondition *read = PRESPsReaderCondition_getCondition(c);
        // The read condition alone, the status condition alone, or both.
        const bool withRead = i % 4 != 1;
        const bool withStatus = i % 4 != 0;
        if (withRead) {
            ASSERT_EQ(PRESWaitSet_attach_condition(ws, read, worker_, 0), PRES_RETCODE_OK);
        }
        if (withStatus) {
            ASSERT_EQ(PRESWaitSet_attach_condition(ws, status, worker_, 0), PRES_RETCODE_OK);
        }
        // What came before is taken: the wait needs a sample still to come.
        drain(r);
        if (PRESWaitSet_wait(ws, &longWait, worker_) == PRES_RETCODE_OK) {
            ++answered;
            PRESWaitSet_end_wait(ws, worker_);
        }
        // The first order detaches everything and then deletes. The second deletes the read
        // condition while the wait-set may still hold it, and the third deletes the wait-set with
        // its conditions still attached.
        switch (i % 3) {
            case 0:
                if (withRead) {
                    EXPECT_EQ(PRESWaitSet_detach_condition(ws, read, worker_), PRES_RETCODE_OK);
                }
                if (withStatus) {
                    EXPECT_EQ(PRESWaitSet_detach_condition(ws, status, worker_), PRES_RETCODE_OK);
                }
                EXPECT_EQ(PRESWaitSet_delete(ws, worker_), PRES_RETCODE_OK);
                EXPECT_TRUE(PRESPsReader_deleteReadCondition(r, c, worker_));
                break;
            case 1:
                EXPECT_TRUE(PRESPsReader_deleteReadCondition(r, c, worker_));
                EXPECT_EQ(PRESWaitSet_delete(ws, worker_), PRES_RETCODE_OK);
                break;
            default:
                EXPECT_EQ(PRESWaitSet_delete(ws, worker_), PRES_RETCODE_OK);
                EXPECT_TRUE(PRESPsReader_deleteReadCondition(r, c, worker_));
                break;
        }
    }
    done = true;
    writerThread.join();
    EXPECT_EQ(answered, ROUNDS);
    // In two of the three orders the status condition was never detached by hand, so deleting the
    // wait-set must have released it.
    EXPECT_FALSE(PRESCondition_isAttached(status));
    drain(r);
    REDAWorkerFactory_destroyExclusiveArea(workers_, area);
}

TEST_F(DataPathTest, DeadlineMissedOnBothSidesOnTheEventThread) {
    PRESPsWriterQos wq = writerQos();
    // Equal periods on both sides are compatible; a reader that asked for a shorter one than the
    // writer offers would not match.
    wq.deadline = testMillis(20);
    PRESPsReaderQos rq = readerQos();
    rq.deadline = testMillis(20);
    PRESPsWriter *w = writer(wq);
    PRESPsReader *r = reader(rq);
    DDS_InstanceHandle_t handle{};
    const Sample s{4, 0, {}};
    ASSERT_TRUE(PRESPsWriter_registerInstance(w, nullptr, &handle, &s, worker_));
    // The only write for this instance. The silence after it makes both sides miss their deadline
    // 20 ms later.
    write(w, 4, 1);
    // Nothing raises this signal; it only lends its bounded wait to poll the two statuses.
    TestSignal poll;
    PRESOfferedDeadlineMissedStatus offered{};
    PRESRequestedDeadlineMissedStatus requested{};
    EXPECT_TRUE(poll.waitUntil([&] {
        PRESPsWriter_getOfferedDeadlineMissedStatus(w, &offered, false, worker_);
        PRESPsReader_getRequestedDeadlineMissedStatus(r, &requested, false, worker_);
        return offered.totalCount >= 1 && requested.totalCount >= 1;
    }));
    // Both sides blame the same instance, under the handle the writer got at registration.
    EXPECT_EQ(std::memcmp(&offered.lastInstanceHandle, &handle, sizeof handle), 0);
    EXPECT_EQ(std::memcmp(&requested.lastInstanceHandle, &handle, sizeof handle), 0);
    EXPECT_NE(PRESPsWriter_getStatusChange(w) & PRES_STATUS_OFFERED_DEADLINE_MISSED, 0u);
    EXPECT_NE(PRESPsReader_getStatusChange(r) & PRES_STATUS_REQUESTED_DEADLINE_MISSED, 0u);
    drain(r);
}

}  // namespace
