// A writer's listener call that comes due on a receive or event thread is
// made once the thread's dispatch or run is over, holding the publisher's
// area; a writer deleted meanwhile, with its publisher, is told nothing.
#include <gtest/gtest.h>

#include "core/event/Deferral.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/ExclusiveArea.h"
#include "tests/core/pres/CoreParticipantFixture.h"
#include "tests/core/pres/DataPathTestType.h"
#include "tests/core/pres/EndpointQosFixture.h"

namespace {

const PRESTypePlugin PLUGIN = dataPathTestType::plugin();

struct Heard {
    REDAExclusiveArea *area = nullptr;
    int calls = 0;
    bool inArea = false;
    DDS_Long totalCount = 0;
};

void onMatched(void *data, void *, const void *status, REDAWorker *worker) {
    auto *heard = static_cast<Heard *>(data);
    ++heard->calls;
    heard->inArea = REDAWorker_isInExclusiveArea(worker, heard->area);
    heard->totalCount = static_cast<const PRESPublicationMatchStatus *>(status)->totalCount;
}

class DeferredWriterListenerTest : public CoreParticipantTest {};

TEST_F(DeferredWriterListenerTest, CallIsPutOffAndDroppedForAWriterGoneWithItsPublisher) {
    for (const bool deleteFirst : {false, true}) {
        SCOPED_TRACE(deleteFirst ? "writer and publisher deleted first" : "writer kept");
        TestCoreParticipant &p = make(baseProperty(79), deleteFirst ? 2 : 1);
        ASSERT_NE(p.participant, nullptr);
        PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
        sp.participant = p.participant;
        PRESPsService *service = PRESPsService_new(&sp, worker_);
        ASSERT_NE(service, nullptr);
        REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveAreaEx(workers_, 30, "PUBLISHER_EA");
        ASSERT_NE(area, nullptr);
        const PRESPsGroupQos gq{};
        PRESPsWriterGroup *group = PRESPsService_createWriterGroup(service, &gq, area, worker_);
        ASSERT_NE(group, nullptr);
        const PRESPsEndpointTopic topic{"Squares", "Sample", &PLUGIN, nullptr};
        Heard heard;
        heard.area = area;
        PRESPsEndpointListener listener{};
        listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED] = onMatched;
        listener.table.listenerData = &heard;
        listener.mask = PRES_STATUS_PUBLICATION_MATCHED;
        const PRESPsWriterQos wq = testWriterQos({0, 0});
        PRESPsWriter *w = PRESPsWriterGroup_createWriter(group, &topic, 0x102, &wq, &listener, area, worker_);
        ASSERT_NE(w, nullptr);
        {
            const OVXEventDeferralScope scope;
            PRESPublicationMatchStatus status{};
            {
                // The call tells the status as it stands when it is made.
                REDALeafLock lock(w->mutex);
                w->matched.totalCount = 7;
                status = w->matched;
            }
            PRESPsEndpoint_notify(w, PRES_STATUS_PUBLICATION_MATCHED, PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED,
                                  &status, worker_);
            EXPECT_EQ(heard.calls, 0) << "made at once, inside the dispatch";
            if (deleteFirst) {
                EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(group, w, nullptr, worker_));
                EXPECT_TRUE(PRESPsService_destroyWriterGroup(service, group, nullptr, worker_));
                REDAWorkerFactory_destroyExclusiveArea(workers_, area);
            }
        }
        if (deleteFirst) {
            EXPECT_EQ(heard.calls, 0);
        } else {
            EXPECT_EQ(heard.calls, 1);
            EXPECT_TRUE(heard.inArea);
            EXPECT_EQ(heard.totalCount, 7);
            EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(group, w, nullptr, worker_));
            EXPECT_TRUE(PRESPsService_destroyWriterGroup(service, group, nullptr, worker_));
            REDAWorkerFactory_destroyExclusiveArea(workers_, area);
        }
        EXPECT_TRUE(PRESPsService_delete(service, nullptr, worker_));
    }
}

// A thread that held the writer when it weighed a match (a receive thread
// removing a remote reader) may tell it after the application deleted the
// writer, its publisher and the publisher's area: the call is dropped, and
// nothing it touches is freed under it.
TEST_F(DeferredWriterListenerTest, AWriterHeldPastItsPublisherIsToldNothing) {
    TestCoreParticipant &p = make(baseProperty(79), 2);
    ASSERT_NE(p.participant, nullptr);
    PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
    sp.participant = p.participant;
    PRESPsService *service = PRESPsService_new(&sp, worker_);
    ASSERT_NE(service, nullptr);
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveAreaEx(workers_, 30, "PUBLISHER_EA");
    ASSERT_NE(area, nullptr);
    const PRESPsGroupQos gq{};
    PRESPsWriterGroup *group = PRESPsService_createWriterGroup(service, &gq, area, worker_);
    ASSERT_NE(group, nullptr);
    const PRESPsEndpointTopic topic{"Squares", "Sample", &PLUGIN, nullptr};
    Heard heard;
    heard.area = area;
    PRESPsEndpointListener listener{};
    listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED] = onMatched;
    listener.table.listenerData = &heard;
    listener.mask = PRES_STATUS_PUBLICATION_MATCHED;
    const PRESPsWriterQos wq = testWriterQos({0, 0});
    PRESPsWriter *w = PRESPsWriterGroup_createWriter(group, &topic, 0x102, &wq, &listener, area, worker_);
    ASSERT_NE(w, nullptr);
    w->refs.fetch_add(1, std::memory_order_relaxed);
    EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(group, w, nullptr, worker_));
    EXPECT_TRUE(PRESPsService_destroyWriterGroup(service, group, nullptr, worker_));
    REDAWorkerFactory_destroyExclusiveArea(workers_, area);
    {
        const OVXEventDeferralScope scope;
        PRESPublicationMatchStatus status{};
        PRESPsEndpoint_notify(w, PRES_STATUS_PUBLICATION_MATCHED, PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED,
                              &status, worker_);
    }
    EXPECT_EQ(heard.calls, 0);
    PRESPsEndpoint_release(w, true);
    EXPECT_TRUE(PRESPsService_delete(service, nullptr, worker_));
}

}  // namespace
