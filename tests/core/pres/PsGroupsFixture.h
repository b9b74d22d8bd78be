// Publishers and subscribers of two core participants in one domain, made
// group by group so that a test chooses each group's presentation and
// partitions and puts several endpoints in one group. Writers live in the
// first participant, readers in the second.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/pres/endpoint/PsEndpoint.h"
#include "tests/core/pres/EndpointQosFixture.h"
#include "tests/core/pres/CoreParticipantFixture.h"
#include "tests/core/pres/DataPathTestType.h"

// Gives a test two participants with one endpoint service each: services_[0] makes the writer
// groups and services_[1] the reader groups, so samples pass from one participant to the other. A
// test makes a group first and then endpoints in it, and the helpers record what they make.
// TearDown works through those records from the inside out: endpoints, groups, services, then the
// base fixture. Writes, takes and match counts run on the endpoints the helpers return.
class PsGroupsTest : public CoreParticipantTest {
public:
    void SetUp() override {
        CoreParticipantTest::SetUp();
        for (DDS_UnsignedLong i = 1; i <= 2; ++i) {
            // The second argument differs per participant, 0x41 and then 0x42, while the property
            // is the same for both.
            TestCoreParticipant &p = make(baseProperty(78), 0x40 + i);
            ASSERT_NE(p.participant, nullptr);
            PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
            sp.participant = p.participant;
            services_.push_back(PRESPsService_new(&sp, worker_));
            ASSERT_NE(services_.back(), nullptr);
        }
    }
    void TearDown() override {
        // Endpoints go before the groups that hold them, the newest first. Each is destroyed
        // through the group it was recorded with.
        for (auto it = readers_.rbegin(); it != readers_.rend(); ++it) {
            EXPECT_TRUE(PRESPsReaderGroup_destroyReader(it->first, it->second, nullptr, worker_));
        }
        for (auto it = writers_.rbegin(); it != writers_.rend(); ++it) {
            EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(it->first, it->second, nullptr, worker_));
        }
        for (PRESPsReaderGroup *g : readerGroups_) {
            EXPECT_TRUE(PRESPsService_destroyReaderGroup(services_[1], g, nullptr, worker_));
        }
        for (PRESPsWriterGroup *g : writerGroups_) {
            EXPECT_TRUE(PRESPsService_destroyWriterGroup(services_[0], g, nullptr, worker_));
        }
        for (PRESPsService *s : services_) {
            EXPECT_TRUE(PRESPsService_delete(s, nullptr, worker_));
        }
        CoreParticipantTest::TearDown();
    }

    static PRESPsWriterQos writerQos() { return testWriterQos(testMillis(5000)); }
    // KEEP_ALL without limits: a test sees every change that arrived.
    static PRESPsReaderQos readerQos() { return testReaderQos(1); }

    // partition: the names joined with ",".
    PRESPsWriterGroup *publisher(const std::string &partition, const PRESPresentationQosPolicy &presentation = {}) {
        PRESPsGroupQos gq{};
        gq.presentation = presentation;
        // A local copy gives a mutable buffer that lives until the group is created. Of the two
        // numbers below, the first counts the terminator and the second does not: "A,C" gives 4
        // and 3, an empty name 1 and 0.
        std::string joined = partition;
        gq.partition = {static_cast<DDS_Long>(joined.size() + 1), static_cast<DDS_Long>(joined.size()), joined.data()};
        PRESPsWriterGroup *g = PRESPsService_createWriterGroup(services_[0], &gq, nullptr, worker_);
        EXPECT_NE(g, nullptr);
        writerGroups_.push_back(g);
        return g;
    }
    PRESPsReaderGroup *subscriber(std::vector<const char *> partitions,
                                  const PRESPresentationQosPolicy &presentation = {}) {
        PRESPsSubscriberGroupQos gq{};
        gq.presentation = presentation;
        // Unlike the publisher's joined string, this is a sequence with one entry per name. {""}
        // is therefore one empty name, not an empty sequence.
        gq.partition = {static_cast<DDS_Long>(partitions.size()), const_cast<char **>(partitions.data())};
        PRESPsReaderGroup *g = PRESPsService_createReaderGroup(services_[1], &gq, nullptr, worker_);
        EXPECT_NE(g, nullptr);
        readerGroups_.push_back(g);
        return g;
    }
    PRESPsWriter *writer(PRESPsWriterGroup *g, const PRESPsWriterQos &q = writerQos(),
                         const char *topicName = "Squares") {
        const PRESPsEndpointTopic topic{topicName, "Sample", &plugin_, nullptr};
        // The id counts on over the writers of all groups (0x100, 0x101, ...), so two writers of
        // one test never share one. Readers do the same from 0x200.
        PRESPsWriter *w = PRESPsWriterGroup_createWriter(
            g, &topic, 0x100 + static_cast<DDS_UnsignedLong>(writers_.size()), &q, nullptr, nullptr, worker_);
        // Recorded before enabling, so that TearDown also destroys a writer whose enabling failed.
        writers_.emplace_back(g, w);
        EXPECT_TRUE(PRESPsWriter_enable(w, nullptr, worker_));
        return w;
    }
    PRESPsReader *reader(PRESPsReaderGroup *g, const PRESPsReaderQos &q = readerQos(),
                         const char *topicName = "Squares") {
        const PRESPsEndpointTopic topic{topicName, "Sample", &plugin_, nullptr};
        PRESPsReader *r = PRESPsReaderGroup_createReader(
            g, &topic, 0x200 + static_cast<DDS_UnsignedLong>(readers_.size()), &q, nullptr, nullptr, worker_);
        readers_.emplace_back(g, r);
        EXPECT_TRUE(PRESPsReader_enable(r, nullptr, worker_));
        return r;
    }

    bool write(PRESPsWriter *w, int key, int value) {
        dataPathTestType::Sample s{key, value, {}};
        return PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_);
    }
    // Takes everything: how many samples of each value one take returned.
    std::map<int, int> takeValues(PRESPsReader *r, REDAWorker *worker) {
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        std::map<int, int> out;
        EXPECT_TRUE(PRESPsReader_take(r, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE, PRES_ANY_STATE,
                                      worker));
        for (DDS_Long i = 0; i < n; ++i) {
            // An entry without data is not counted, but it is still handed back below, where
            // finish gets the full n.
            if (data[i] != nullptr) {
                ++out[static_cast<const dataPathTestType::Sample *>(data[i])->value];
            }
        }
        // The arrays are on loan from the reader until finish returns them; a take that found
        // nothing leaves n at 0 and has nothing to return.
        if (n > 0) {
            EXPECT_TRUE(PRESPsReader_finish(r, data, infos, n, false, worker));
        }
        return out;
    }
    // Pairs matched at this moment, not the running total: a pair that parted no longer counts.
    DDS_Long matchedCount(PRESPsWriter *w) {
        PRESPublicationMatchStatus s{};
        PRESPsWriter_getPublicationMatchStatus(w, &s, false, worker_);
        return s.currentCount;
    }
    DDS_Long matchedCount(PRESPsReader *r) {
        PRESSubscriptionMatchStatus s{};
        PRESPsReader_getSubscriptionMatchStatus(r, &s, false, worker_);
        return s.currentCount;
    }

    // Endpoints are created with a pointer to this plugin, so it is a member, which outlives
    // TearDown.
    const PRESTypePlugin plugin_ = dataPathTestType::plugin();
    std::vector<PRESPsService *> services_;
    std::vector<PRESPsWriterGroup *> writerGroups_;
    std::vector<PRESPsReaderGroup *> readerGroups_;
    std::vector<std::pair<PRESPsWriterGroup *, PRESPsWriter *>> writers_;
    std::vector<std::pair<PRESPsReaderGroup *, PRESPsReader *>> readers_;
};
