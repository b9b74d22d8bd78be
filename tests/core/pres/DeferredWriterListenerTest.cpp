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

class DeferredWriterListenerTest : public CoreParticipantTest {
protected:
    // A service with a publisher (its group and area) and a writer whose
    // listener counts its publication-matched calls into heard_.
    void publish(int participants) {
        TestCoreParticipant &p = make(baseProperty(79), participants);
        ASSERT_NE(p.participant, nullptr);
        PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
        sp.participant = p.participant;
        service_ = PRESPsService_new(&sp, worker_);
        ASSERT_NE(service_, nullptr);
        area_ = REDAWorkerFactory_createExclusiveAreaEx(workers_, 30, "PUBLISHER_EA");
        ASSERT_NE(area_, nullptr);
        const PRESPsGroupQos gq{};
        group_ = PRESPsService_createWriterGroup(service_, &gq, area_, worker_);
        ASSERT_NE(group_, nullptr);
        heard_ = Heard{};
        heard_.area = area_;
        PRESPsEndpointListener listener{};
        listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED] = onMatched;
        listener.table.listenerData = &heard_;
        listener.mask = PRES_STATUS_PUBLICATION_MATCHED;
        const PRESPsEndpointTopic topic{"Squares", "Sample", &PLUGIN, nullptr};
        const PRESPsWriterQos wq = testWriterQos({0, 0});
        writer_ = PRESPsWriterGroup_createWriter(group_, &topic, 0x102, &wq, &listener, area_, worker_);
        ASSERT_NE(writer_, nullptr);
    }
    // The writer, then its publisher and the publisher's area, as the
    // application deletes them.
    void unpublish() {
        EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(group_, writer_, nullptr, worker_));
        EXPECT_TRUE(PRESPsService_destroyWriterGroup(service_, group_, nullptr, worker_));
        REDAWorkerFactory_destroyExclusiveArea(workers_, area_);
    }

    PRESPsService *service_ = nullptr;
    REDAExclusiveArea *area_ = nullptr;
    PRESPsWriterGroup *group_ = nullptr;
    PRESPsWriter *writer_ = nullptr;
    Heard heard_;
};

TEST_F(DeferredWriterListenerTest, CallIsPutOffAndDroppedForAWriterGoneWithItsPublisher) {
    for (const bool deleteFirst : {false, true}) {
        SCOPED_TRACE(deleteFirst ? "writer and publisher deleted first" : "writer kept");
        ASSERT_NO_FATAL_FAILURE(publish(deleteFirst ? 2 : 1));
        PRESPsWriter *w = writer_;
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
            EXPECT_EQ(heard_.calls, 0) << "made at once, inside the dispatch";
            if (deleteFirst) {
                unpublish();
            }
        }
        if (deleteFirst) {
            EXPECT_EQ(heard_.calls, 0);
        } else {
            EXPECT_EQ(heard_.calls, 1);
            EXPECT_TRUE(heard_.inArea);
            EXPECT_EQ(heard_.totalCount, 7);
            unpublish();
        }
        EXPECT_TRUE(PRESPsService_delete(service_, nullptr, worker_));
    }
}

// A thread that held the writer when it weighed a match (a receive thread
// removing a remote reader) may tell it after the application deleted the
// writer, its publisher and the publisher's area: the call is dropped, and
// nothing it touches is freed under it.
TEST_F(DeferredWriterListenerTest, AWriterHeldPastItsPublisherIsToldNothing) {
    ASSERT_NO_FATAL_FAILURE(publish(2));
    PRESPsWriter *w = writer_;
    w->refs.fetch_add(1, std::memory_order_relaxed);
    unpublish();
    {
        const OVXEventDeferralScope scope;
        PRESPublicationMatchStatus status{};
        PRESPsEndpoint_notify(w, PRES_STATUS_PUBLICATION_MATCHED, PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED,
                              &status, worker_);
    }
    EXPECT_EQ(heard_.calls, 0);
    PRESPsEndpoint_release(w, true);
    EXPECT_TRUE(PRESPsService_delete(service_, nullptr, worker_));
}

}  // namespace
