// The receiver's dispatch: by INFO_DST, by entity id, ENTITYID_UNKNOWN to
// the readers that accept the writer, our own datagrams ignored, unknown
// destinations counted; the receiver state handed to the endpoints; the
// registration table's errors, its allocation failures and its use from
// several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/core/rtps/ReceiverFixture.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/Fixture.h"

using namespace rtpswire;

namespace {

using RtpsReceiverTest = RtpsReceiverFixture;

// Each row is sent as one datagram from a remote participant, and the deliveries at all four
// endpoints are compared with it. A and B register the same reader and writer entity ids, so
// without an INFO_DST one id reaches an endpoint in both.
TEST_F(RtpsReceiverTest, DispatchFollowsTheDestinationPrefixAndEntityId) {
    struct Row {
        const char *name;
        Bytes body;
        std::size_t readerA, readerB, writerA, writerB;
        std::uint64_t droppedData, droppedAckNack;
    };
    const Bytes unknownPrefix(12, 0x77);
    const std::vector<Row> rows = {
        {"no INFO_DST: every participant", data(), 1, 1, 0, 0, 0, 0},
        {"INFO_DST names A", concat({infoDst(kPrefixA), data()}), 1, 0, 0, 0, 0, 0},
        {"INFO_DST all zero: every participant", concat({infoDst(Bytes(12, 0)), data()}), 1, 1, 0, 0, 0, 0},
        {"INFO_DST names nobody here", concat({infoDst(unknownPrefix), data()}), 0, 0, 0, 0, 1, 0},
        {"a later INFO_DST changes the destination", concat({infoDst(kPrefixA), data(), infoDst(kPrefixB), data()}), 1,
         1, 0, 0, 0, 0},
        {"unknown reader id", data(0x00000907u), 0, 0, 0, 0, 1, 0},
        {"ACKNACK to the writer", concat({infoDst(kPrefixB), ackNack()}), 0, 0, 0, 1, 0, 0},
        {"ACKNACK naming a reader reaches no writer", ackNack(kLocalReader), 0, 0, 0, 0, 0, 1},
        {"DATA naming a writer reaches no reader", data(kLocalWriter), 0, 0, 0, 0, 1, 0},
        {"ACKNACK with writer UNKNOWN", ackNack(MIG_RTPS_ENTITYID_UNKNOWN), 0, 0, 0, 0, 0, 1},
        {"DATA to UNKNOWN reaches every reader", data(MIG_RTPS_ENTITYID_UNKNOWN), 1, 1, 0, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The recorders are emptied for each row so that the counts below are those of one
        // datagram.
        for (Recorder *r : {&readerA_, &readerB_, &writerA_, &writerB_}) {
            r->deliveries.clear();
        }
        // The receiver's counters run on from row to row, so a row is judged by the difference.
        const MIGRtpsReceiverCounters before = counters();
        receive(concat({header(), row.body}));
        const MIGRtpsReceiverCounters after = counters();
        EXPECT_EQ(readerA_.count(), row.readerA);
        EXPECT_EQ(readerB_.count(), row.readerB);
        EXPECT_EQ(writerA_.count(), row.writerA);
        EXPECT_EQ(writerB_.count(), row.writerB);
        // A submessage that reaches nobody counts as dropped once, not once for each participant:
        // the unknown reader id is looked for in both A and B and adds 1.
        EXPECT_EQ(after.submessages[MIG_RTPS_COUNTER_DATA].dropped - before.submessages[MIG_RTPS_COUNTER_DATA].dropped,
                  row.droppedData);
        EXPECT_EQ(
            after.submessages[MIG_RTPS_COUNTER_ACKNACK].dropped - before.submessages[MIG_RTPS_COUNTER_ACKNACK].dropped,
            row.droppedAckNack);
    }
    // These look at what the last row left behind. Its DATA named ENTITYID_UNKNOWN, yet the
    // handler is given the full GUID of the reader it was dispatched to.
    EXPECT_EQ(readerA_.deliveries.size(), 1u);
    EXPECT_EQ(readerA_.deliveries[0].local.objectId, kLocalReader);
    EXPECT_TRUE(MIGRtpsGuid_prefix(readerA_.deliveries[0].local) == a_);
}

TEST_F(RtpsReceiverTest, UnknownReaderIdReachesOnlyReadersThatAcceptTheWriter) {
    // Reader B now turns the writer down. It is still registered, so only this answer keeps the
    // two submessages from it.
    readerB_.acceptsWriters = false;
    receive(concat({header(), heartbeat(MIG_RTPS_ENTITYID_UNKNOWN), data(MIG_RTPS_ENTITYID_UNKNOWN)}));
    // One HEARTBEAT and one DATA: the rule holds for both kinds, and the refusal at B does not
    // hold back the delivery at A.
    EXPECT_EQ(readerA_.count(), 2u);
    EXPECT_EQ(readerB_.count(), 0u);
    EXPECT_EQ(writerA_.count() + writerB_.count(), 0u);
}

TEST_F(RtpsReceiverTest, DatagramsOfOurOwnParticipantsAreIgnored) {
    // The source prefix in the header is that of the registered participant A, which is what makes
    // the datagram our own. Reader B gets nothing either, though it belongs to another
    // participant.
    receive(concat({header(kPrefixA), data(), heartbeat()}));
    EXPECT_EQ(delivered(), 0u);
    const MIGRtpsReceiverCounters c = counters();
    EXPECT_EQ(c.ownDatagrams, 1u);
    // The whole datagram is set aside, so its DATA counts neither as accepted nor as dropped.
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_DATA].accepted + c.submessages[MIG_RTPS_COUNTER_DATA].dropped, 0u);
}

TEST_F(RtpsReceiverTest, EndpointsSeeTheReceiverState) {
    const Bytes otherSource = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7};
    // 100 seconds and a fraction of 0x40000000 out of 2^32, that is 100.25 seconds.
    const Bytes infoTs = submessage(MIG_RTPS_INFO_TS, 0, {u32(100), u32(0x40000000u)}, false);
    const Bytes infoTsNone = submessage(MIG_RTPS_INFO_TS, MIG_RTPS_INFO_TS_FLAG_I, {}, true);
    // The body is four unused octets, protocol version, vendor id and the 12-octet prefix that
    // replaces the source given in the header.
    const Bytes infoSrc =
        submessage(MIG_RTPS_INFO_SRC, 0, {u32(0), oct({2, 3}), oct({0x01, 0x10}), oct(otherSource)}, true);
    // Two unicast locators of 24 octets each: kind, port and a 16-octet address with the IPv4
    // address in its last four octets. No flag is set, so no multicast list follows.
    const Bytes infoReply = submessage(
        MIG_RTPS_INFO_REPLY, 0,
        {u32(2), u32(1), u32(7411), zeros(12), oct({127, 0, 0, 1}), u32(1), u32(7413), zeros(12), oct({127, 0, 0, 1})},
        true);
    // The order is the test: each DATA is delivered with the state built up before it. The first
    // sees the timestamp and the reply locators, the second only the locators, and the third the
    // new source with the locators gone.
    receive(concat({header(), infoDst(kPrefixA), infoTs, infoReply, data(), infoTsNone, data(), infoSrc, data()}));
    ASSERT_EQ(readerA_.count(), 3u);
    const Delivery &first = readerA_.deliveries[0];
    EXPECT_TRUE(first.source == prefixOf(kPrefixRemote));
    EXPECT_TRUE(first.haveTimestamp);
    EXPECT_EQ(first.timestamp.seconds, 100);
    EXPECT_EQ(first.timestamp.fraction, 0x40000000u);
    EXPECT_EQ(first.unicastReplyCount, 2u);
    EXPECT_FALSE(readerA_.deliveries[1].haveTimestamp);
    // Taking back the timestamp leaves the rest of the state alone.
    EXPECT_EQ(readerA_.deliveries[1].unicastReplyCount, 2u);
    const Delivery &third = readerA_.deliveries[2];
    EXPECT_TRUE(third.source == prefixOf(otherSource));
    EXPECT_EQ(third.unicastReplyCount, 0u) << "INFO_SRC resets the reply locators";
    const MIGRtpsReceiverCounters c = counters();
    // The INFO_TS that takes the timestamp back counts as accepted, just like the one that sets
    // it.
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_INFO_TS].accepted, 2u);
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_INFO_REPLY].accepted, 1u);
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_DATA].accepted, 3u);
}

TEST_F(RtpsReceiverTest, RegistrationRefusesWhatItCannotKeep) {
    const MIGRtpsGuid readerA = MIGRtpsGuid_make(a_, kLocalReader);
    const MIGRtpsGuid participantEntity = MIGRtpsGuid_make(a_, MIG_RTPS_ENTITYID_PARTICIPANT);
    const MIGRtpsGuidPrefix stranger = prefixOf(Bytes(12, 0x42));
    const MIGRtpsGuid strangerReader = MIGRtpsGuid_make(stranger, kLocalReader);
    // In an INFO_DST the zero prefix stands for every participant, so it cannot name a single one
    // here.
    const MIGRtpsGuidPrefix zero{};
    const MIGRtpsEndpointListener l = readerA_.listener();
    const MIGRtpsEndpointListener noHandler{nullptr, nullptr, nullptr};
    EXPECT_EQ(MIGRtpsMessageReceiver_addParticipant(receiver_, &a_), PRES_RETCODE_ALREADY_EXISTS);
    EXPECT_EQ(MIGRtpsMessageReceiver_addParticipant(receiver_, &zero), PRES_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &readerA, &l), PRES_RETCODE_ALREADY_EXISTS);
    // The participant's own entity id is neither a reader nor a writer, so it cannot be registered
    // as an endpoint even though A is known.
    EXPECT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &participantEntity, &l), PRES_RETCODE_BAD_PARAMETER);
    // Here both the listener and the participant are wrong. BAD_PARAMETER shows that the listener
    // is checked first; the next line has a good listener and gets as far as the unknown
    // participant.
    EXPECT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &strangerReader, &noHandler), PRES_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &strangerReader, &l), PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(MIGRtpsMessageReceiver_removeEndpoint(receiver_, &strangerReader), PRES_RETCODE_NOT_FOUND);
    EXPECT_EQ(MIGRtpsMessageReceiver_removeParticipant(receiver_, &stranger), PRES_RETCODE_NOT_FOUND);
    // Reader A and writer A are still registered, and a participant cannot go before its
    // endpoints.
    EXPECT_EQ(MIGRtpsMessageReceiver_removeParticipant(receiver_, &a_), PRES_RETCODE_HAS_CHILDREN);

    // Once its endpoints are gone, A can go; its datagrams are then foreign.
    const MIGRtpsGuid writerA = MIGRtpsGuid_make(a_, kLocalWriter);
    EXPECT_EQ(MIGRtpsMessageReceiver_removeEndpoint(receiver_, &readerA), PRES_RETCODE_OK);
    EXPECT_EQ(MIGRtpsMessageReceiver_removeEndpoint(receiver_, &writerA), PRES_RETCODE_OK);
    EXPECT_EQ(MIGRtpsMessageReceiver_removeParticipant(receiver_, &a_), PRES_RETCODE_OK);
    receive(concat({header(kPrefixA), data()}));
    // With A gone its prefix no longer marks a datagram as our own, so reader B receives what was
    // ignored before.
    EXPECT_EQ(readerB_.count(), 1u);
    EXPECT_EQ(readerA_.count(), 0u);
}

// Adds the same endpoint again and again while the simulated failure moves one allocation further
// each round, until the call gets through without meeting it. Each failed round must give back
// what it had allocated and leave the endpoint unregistered.
TEST_F(RtpsReceiverTest, AllocationFailureLeavesTheTableAsItWas) {
    const MIGRtpsGuid extra = MIGRtpsGuid_make(a_, 0x00000304u);
    Recorder recorder;
    const MIGRtpsEndpointListener l = recorder.listener();
    // Starts as a failure so that the loop is entered.
    std::uint32_t rc = PRES_RETCODE_OUT_OF_RESOURCES;
    for (long n = 1; rc != PRES_RETCODE_OK && n < 20; ++n) {
        const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
        {
            // The failure is armed only inside this block, so the receive below and the recorder
            // can allocate normally.
            AllocationFailure failure(n);
            rc = MIGRtpsMessageReceiver_addEndpoint(receiver_, &extra, &l);
            if (rc != PRES_RETCODE_OK) {
                EXPECT_EQ(rc, PRES_RETCODE_OUT_OF_RESOURCES);
                EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks);
            }
        }
        // Looks at the table through a real dispatch: the new id must be unknown after a failed
        // round and be reached once after the successful one.
        receive(concat({header(), infoDst(kPrefixA), data(0x00000304u)}));
        EXPECT_EQ(recorder.count(), rc == PRES_RETCODE_OK ? 1u : 0u);
    }
    // Without this, a call that still failed at the limit of 19 rounds would pass unnoticed.
    EXPECT_EQ(rc, PRES_RETCODE_OK);
}

TEST_F(RtpsReceiverTest, ADatagramAllocatesNothing) {
    const Bytes datagram = concat({header(), infoDst(kPrefixA), data(), heartbeat(), ackNack()});
    // Room is made before the failure is armed, so the recorders need not grow: reader A stores
    // two deliveries and writer A one. The INFO_DST names A, so B's recorders store nothing.
    readerA_.deliveries.reserve(4);  // the recorders' own allocations
    writerA_.deliveries.reserve(4);
    {
        AllocationFailure failure(1, true);
        receive(datagram);
        // The deliveries alone would not show an allocation that failed and was worked around; the
        // count of failures hit does.
        EXPECT_EQ(failure.failuresHit(), 0u);
    }
    EXPECT_EQ(readerA_.count(), 2u);
    EXPECT_EQ(writerA_.count(), 1u);
}

// A handler that throws leaves the receiver as it was: the next removal
// still waits for dispatches that use the endpoint.
TEST_F(RtpsReceiverTest, AHandlerThatThrowsReleasesTheTable) {
    const MIGRtpsGuid guid = MIGRtpsGuid_make(a_, 0x00000604u);
    const MIGRtpsEndpointListener thrower{[](void *, const MIGRtpsReceiveContext *, const MIGRtpsSubmessage *,
                                             const MIGRtpsGuid *) { throw std::runtime_error("handler"); },
                                          nullptr, nullptr};
    // Taken before the endpoint is added, so the comparison at the end covers its whole
    // registration.
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &guid, &thrower), PRES_RETCODE_OK);
    const Bytes datagram = concat({header(), infoDst(kPrefixA), data(0x00000604u)});
    // The exception passes through the receiver to whoever called receive.
    EXPECT_THROW(receive(datagram), std::runtime_error);
    // A removal waits for running dispatches. Had the throw left its dispatch marked as running,
    // this call would not return.
    EXPECT_EQ(MIGRtpsMessageReceiver_removeEndpoint(receiver_, &guid), PRES_RETCODE_OK);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks) << "the table the handler ran from was freed";
    receive(concat({header(), data()}));
    EXPECT_EQ(readerA_.count(), 1u);
}

// A handler that removes its own endpoint while it runs.
struct SelfRemover {
    MIGRtpsMessageReceiver *receiver;
    MIGRtpsGuid guid;
    int calls = 0;
    std::uint32_t removed = 0;
    static void onSubmessage(void *param, const MIGRtpsReceiveContext *, const MIGRtpsSubmessage *,
                             const MIGRtpsGuid *) {
        SelfRemover *self = static_cast<SelfRemover *>(param);
        // Only the first call removes; a second removal would overwrite the result the test looks
        // at.
        if (++self->calls == 1) {
            self->removed = MIGRtpsMessageReceiver_removeEndpoint(self->receiver, &self->guid);
        }
    }
};

// A removal that waited for running dispatches here would wait for the very handler it was called
// from, so inside a handler it has to return at once.
TEST_F(RtpsReceiverTest, AHandlerMayRemoveItsOwnEndpoint) {
    SelfRemover remover{receiver_, MIGRtpsGuid_make(a_, 0x00000404u)};
    const MIGRtpsEndpointListener l{SelfRemover::onSubmessage, nullptr, &remover};
    ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &remover.guid, &l), PRES_RETCODE_OK);
    // The rest of the datagram still sees the table it started with.
    receive(concat({header(), data(0x00000404u), data(0x00000404u)}));
    EXPECT_EQ(remover.removed, PRES_RETCODE_OK);
    // Both DATA submessages arrive although the first one's handler removed the endpoint. A
    // handler must therefore keep its param valid until the datagram is done, not just until the
    // removal returns.
    EXPECT_EQ(remover.calls, 2);
    // The next datagram starts with the new table, in which the endpoint is gone.
    receive(concat({header(), data(0x00000404u)}));
    EXPECT_EQ(remover.calls, 2);
}

// One handler removes another endpoint while a second thread is still in
// that endpoint's handler: the removal cannot wait (it runs in a handler),
// but whoever frees what the endpoint was handed waits for the dispatch
// that began before it.
struct Blocking {
    // Both flags cross threads: the handler sets entered for the test to see, and the test sets
    // release to let the handler go.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    static void onSubmessage(void *param, const MIGRtpsReceiveContext *, const MIGRtpsSubmessage *,
                             const MIGRtpsGuid *) {
        Blocking *self = static_cast<Blocking *>(param);
        self->entered.store(true);
        // The limit of 10 seconds lets the handler end even if a failing test does not release it.
        ddstest::waitFor([self] { return self->release.load(); }, std::chrono::seconds(10));
    }
};

struct Remover {
    MIGRtpsMessageReceiver *receiver;
    MIGRtpsGuid other;
    std::uint32_t removed = 0;
    static void onSubmessage(void *param, const MIGRtpsReceiveContext *, const MIGRtpsSubmessage *,
                             const MIGRtpsGuid *) {
        Remover *self = static_cast<Remover *>(param);
        self->removed = MIGRtpsMessageReceiver_removeEndpoint(self->receiver, &self->other);
    }
};

// Three threads take part: one is held inside the slow endpoint's handler, the main thread removes
// that endpoint from another handler, and a third calls waitForDispatches, which must not return
// before the first has left.
TEST_F(RtpsReceiverTest, WaitingForDispatchesOutlastsARemovalMadeInAHandler) {
    Blocking blocking;
    const MIGRtpsGuid slow = MIGRtpsGuid_make(a_, 0x00000604u);
    const MIGRtpsEndpointListener slowListener{Blocking::onSubmessage, nullptr, &blocking};
    ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &slow, &slowListener), PRES_RETCODE_OK);
    Remover remover{receiver_, slow};
    const MIGRtpsGuid removing = MIGRtpsGuid_make(a_, 0x00000704u);
    const MIGRtpsEndpointListener removerListener{Remover::onSubmessage, nullptr, &remover};
    ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &removing, &removerListener), PRES_RETCODE_OK);

    std::thread dispatching([&] { receive(concat({header(), data(0x00000604u)})); });
    // The slow handler must be running before the removal starts. Otherwise the removal could come
    // first, the DATA would find no endpoint, and there would be no dispatch to wait for.
    ddstest::waitFor([&] { return blocking.entered.load(); }, std::chrono::seconds(10));
    ASSERT_TRUE(blocking.entered.load());
    receive(concat({header(), data(0x00000704u)}));
    // The removal has returned while the slow handler is still held, so success here does not mean
    // that the endpoint's param is out of use.
    EXPECT_EQ(remover.removed, PRES_RETCODE_OK);

    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        // The main thread's own dispatch has ended by now, so the one held in the slow handler is
        // all that is left to wait for.
        MIGRtpsMessageReceiver_waitForDispatches(receiver_);
        waited.store(true);
    });
    // Gives a wait that returns too early the time to show it. A wait that holds passes however
    // the threads are scheduled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(waited.load()) << "returned while a dispatch to the removed endpoint ran";
    // The release has to come before the joins, since both threads are waiting for it.
    blocking.release.store(true);
    dispatching.join();
    waiter.join();
    EXPECT_TRUE(waited.load());
}

// Receive threads dispatch while the main thread adds and removes an
// endpoint: a removed endpoint is never called after its removal returned.
struct Guarded {
    // True while the endpoint may be called. The test sets it before adding and clears it after
    // removing, so a handler that finds it false ran outside its registration.
    std::atomic<bool> alive{false};
    std::atomic<int> callsWhileDead{0};
    std::atomic<int> calls{0};
    static void onSubmessage(void *param, const MIGRtpsReceiveContext *, const MIGRtpsSubmessage *,
                             const MIGRtpsGuid *) {
        Guarded *self = static_cast<Guarded *>(param);
        self->calls.fetch_add(1);
        if (!self->alive.load()) {
            self->callsWhileDead.fetch_add(1);
        }
    }
};

TEST_F(RtpsReceiverTest, RegistrationChangesWhileReceiveThreadsDispatch) {
    Guarded guarded;
    const MIGRtpsGuid guid = MIGRtpsGuid_make(b_, 0x00000504u);
    const MIGRtpsEndpointListener l{Guarded::onSubmessage, nullptr, &guarded};
    // The DATA to ENTITYID_UNKNOWN gives reader A one delivery per datagram whatever happens to
    // the table; the HEARTBEAT names the endpoint that comes and goes.
    const Bytes datagram = concat({header(), data(MIG_RTPS_ENTITYID_UNKNOWN), heartbeat(0x00000504u)});
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                MIGRtpsMessageReceiver_receive(receiver_, datagram.data(), datagram.size(), nullptr);
            }
            finished.fetch_add(1);
        });
    }
    // The table keeps changing until both receive threads are through; the bound on the rounds
    // only stops a run in which they do not finish.
    for (int round = 0; round < 1000000 && finished.load() < 2; ++round) {
        // The order around the two calls matters: set after the add, or cleared before the
        // removal, the flag would be false during calls that are allowed.
        guarded.alive.store(true);
        ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &guid, &l), PRES_RETCODE_OK);
        std::this_thread::yield();
        // Called outside a handler, the removal waits for dispatches that began with the old
        // table. Without that wait a handler could still run after alive is cleared below.
        ASSERT_EQ(MIGRtpsMessageReceiver_removeEndpoint(receiver_, &guid), PRES_RETCODE_OK);
        guarded.alive.store(false);
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(guarded.callsWhileDead.load(), 0);
    // Two threads with 3000 datagrams each: swapping the table loses no delivery to a reader that
    // stays registered, and makes none twice.
    EXPECT_EQ(readerA_.count(), 6000u);
}

}  // namespace
