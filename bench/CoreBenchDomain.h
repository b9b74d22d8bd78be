// Two participants of one domain on the core data path, for the core
// benchmarks: a writer of the small keyed test type in one, readers of it in
// the other, all driven from the calling thread.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "core/event/ActiveDatabase.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Worker.h"
#include "core/rtps/WireIds.h"
#include "tests/core/pres/DataPathTestType.h"

namespace coreBench {

using dataPathTestType::Sample;
// Both endpoints' topic points at this object, so it has static storage and outlives a Domain made
// inside a benchmark function. Being inline, it is one object however many source files include
// the header.
inline const PRESTypePlugin PLUGIN = dataPathTestType::plugin();

// One side's stack, built in field order because each layer takes an earlier one: the database
// gets the timer, the participant the database, the service the participant. Domain deletes them
// in reverse.
struct Node {
    OVXEventSmartTimer *timer = nullptr;
    OVXEventActiveDatabase *database = nullptr;
    PRESParticipant *participant = nullptr;
    PRESPsService *service = nullptr;
};

// Two participants, a writer in one and `readers` readers in the other;
// `instances` sizes both caches up front, so that filling them measures no
// rehashing; `depth` is both sides' KEEP_LAST depth.
class Domain {
public:
    explicit Domain(int readers, DDS_Long instances = 8, DDS_Long depth = 1) {
        workers_ = REDAWorkerFactory_newWithProperty("bench", nullptr);
        worker_ = REDAWorkerFactory_createWorker(workers_, "main");
        for (DDS_UnsignedLong i = 0; i < 2; ++i) {
            Node &n = nodes_[i];
            n.timer = OVXEventSmartTimer_new(nullptr, nullptr);
            OVXEventActiveDatabaseProperty dbp = OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
            n.database = OVXEventActiveDatabase_new(workers_, nullptr, n.timer, nullptr, &dbp, nullptr, worker_);
            PRESParticipantProperty pp = PRES_PARTICIPANT_PROPERTY_DEFAULT;
            pp.domainId = 201;
            // Both sides share the first two words; only the third differs, 1 for the writer's
            // participant and 2 for the readers', which keeps their identities distinct in one
            // domain.
            const MIGRtpsGuid guid = {0x0a000002u, 0x99u, i + 1, MIG_RTPS_ENTITYID_PARTICIPANT};
            n.participant =
                PRESParticipant_new(&guid, nullptr, workers_, n.database, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &pp, nullptr, 0, nullptr, nullptr, nullptr, nullptr, worker_);
            PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
            sp.participant = n.participant;
            n.service = PRESPsService_new(&sp, worker_);
        }
        const PRESPsEndpointTopic topic = {"Bench", "Sample", &PLUGIN, nullptr};
        PRESPsGroupQos pq{};
        PRESPsSubscriberGroupQos sq{};
        publisher_ = PRESPsService_createWriterGroup(nodes_[0].service, &pq, nullptr, worker_);
        subscriber_ = PRESPsService_createReaderGroup(nodes_[1].service, &sq, nullptr, worker_);
        PRESPsWriterQos wq{};
        // A reliable reader matches only a writer that offers reliable delivery, so this must stay
        // in step with the reader's setting below.
        wq.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
        wq.history = {0, depth};
        // The largest seconds and fraction together mean infinite: no sample expires before it is
        // taken.
        wq.lifespan = {0x7fffffff, 0xffffffffu};
        wq.resource_limits = {-1, -1, -1, 8, instances, 1};
        PRESPsReaderQos rq{};
        PRESPsReaderQos_initialize(&rq);
        rq.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
        rq.history = {0, depth};
        rq.resource_limits = {-1, -1, -1, 8, instances, 1};
        writer_ = PRESPsWriterGroup_createWriter(publisher_, &topic, 0x102, &wq, nullptr, nullptr, worker_);
        PRESPsWriter_enable(writer_, nullptr, worker_);
        for (int i = 0; i < readers; ++i) {
            // Adding i gives each reader its own object id within the participant: with four
            // readers, 0x107 to 0x10a.
            PRESPsReader *r = PRESPsReaderGroup_createReader(
                subscriber_, &topic, 0x107 + static_cast<DDS_UnsignedLong>(i), &rq, nullptr, nullptr, worker_);
            PRESPsReader_enable(r, nullptr, worker_);
            readers_.push_back(r);
        }
    }
    // Tears down from the leaves: endpoints, then the groups that made them, then each side's
    // service, participant, database and timer. The worker factory goes last because worker_ is
    // passed to nearly all of these calls.
    ~Domain() {
        for (PRESPsReader *r : readers_) {
            PRESPsReaderGroup_destroyReader(subscriber_, r, nullptr, worker_);
        }
        PRESPsWriterGroup_destroyWriter(publisher_, writer_, nullptr, worker_);
        PRESPsService_destroyReaderGroup(nodes_[1].service, subscriber_, nullptr, worker_);
        PRESPsService_destroyWriterGroup(nodes_[0].service, publisher_, nullptr, worker_);
        for (Node &n : nodes_) {
            PRESPsService_delete(n.service, nullptr, worker_);
            // The participant is stopped in stages before it is deleted, while the database it was
            // created with still exists.
            PRESParticipant_preShutdown(n.participant, worker_);
            PRESParticipant_preShutdownWakeup(n.participant, worker_);
            PRESParticipant_shutdown(n.participant, nullptr, worker_);
            PRESParticipant_delete(n.participant, nullptr, worker_);
            OVXEventActiveDatabase_delete(n.database, worker_);
            OVXEventSmartTimer_delete(n.timer);
        }
        REDAWorkerFactory_delete(workers_);
    }

    bool write(const Sample &s) {
        return PRESPsWriter_writeInternal(writer_, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_);
    }
    // The index is not checked: i must be below the `readers` given to the constructor.
    PRESPsReader *reader(std::size_t i) const { return readers_[i]; }
    REDAWorker *worker() const { return worker_; }

    // Empties each reader in turn and returns the sum, so after one write with four matched
    // readers a caller expects 4, and with no readers 0.
    DDS_Long takeAll() {
        DDS_Long total = 0;
        for (PRESPsReader *r : readers_) {
            void **data = nullptr;
            DDS_SampleInfo **infos = nullptr;
            DDS_Long n = 0;
            // The -1 sets no limit on the samples taken; n starts at 0 for each reader and tells
            // whether there is anything to hand back.
            PRESPsReader_take(r, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ANY_STATE,
                              worker_);
            if (n > 0) {
                // Reading one field of the first sample keeps the compiler from discarding the
                // access; data[0] exists only when n is above 0.
                benchmark::DoNotOptimize(static_cast<Sample *>(data[0])->value);
                // Returns the taken samples and their infos to the reader, so data must not be
                // used after this call.
                PRESPsReader_finish(r, data, infos, n, false, worker_);
            }
            total += n;
        }
        return total;
    }

private:
    REDAWorkerFactory *workers_ = nullptr;
    REDAWorker *worker_ = nullptr;
    // Index 0 is the writer's side and index 1 the readers'; groups must be destroyed through the
    // same service that created them.
    Node nodes_[2];
    PRESPsWriterGroup *publisher_ = nullptr;
    PRESPsReaderGroup *subscriber_ = nullptr;
    PRESPsWriter *writer_ = nullptr;
    // Kept in creation order, which is what reader(i) indexes; the destructor destroys each one
    // through subscriber_.
    std::vector<PRESPsReader *> readers_;
};

}  // namespace coreBench
