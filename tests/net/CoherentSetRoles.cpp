/*
 * Runs the two ends of a coherent-set exchange as separate processes that talk to the test through
 * printed lines, signal files and exit codes. The writer side matches its readers, waits for a
 * file, then writes numbered samples inside begin and end of coherent changes. The reader side
 * takes in a loop and works out from each sample's index which set it belongs to, so it can count
 * the takes that held a set only in part. Both sides open their participant and topic the same way
 * and must be given the same scope and set size.
 */
#include "net/CoherentSetRoles.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/OctetsSamples.h"
#include "support/Fixture.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kTopic = "CoherentOctets";

// Serves publisher and subscriber QoS alike, since both have a presentation policy. It must run
// before the entity is created, because DDS does not let presentation change once the entity is
// enabled. Any scope but "group" means TOPIC.
template <typename Qos>
void coherent(Qos &qos, const std::string &scope) {
    qos.presentation.access_scope = scope == "group" ? DDS_GROUP_PRESENTATION_QOS : DDS_TOPIC_PRESENTATION_QOS;
    qos.presentation.coherent_access = DDS_BOOLEAN_TRUE;
}

// A leaseMs of 0 leaves the participant's lease as it was. The topic comes back through the last
// parameter.
DDS_DomainParticipant *openSide(const char *domain, const char *kind, int leaseMs, DDS_Topic **topic) {
    DDS_DomainParticipant *participant =
        openParticipant(std::atoi(domain), [kind, leaseMs](DDS_DomainParticipantQos &qos) {
            if (leaseMs > 0) {
                setParticipantLease(&qos, leaseMs);
            }
            return discoverOnlyOver(&qos, kindFromName(kind));
        });
    *topic = octetsTopic(participant, kTopic);
    return participant;
}

// Each step that fails returns its own number, 1 to 6, so the exit code tells how far the writer
// got.
int writerRole(int argc, char **argv) {
    if (argc < 8) {
        return 1;
    }
    const std::string scope = argv[3];
    const int sets = std::atoi(argv[4]);
    const int size = std::atoi(argv[5]);
    const std::size_t bytes = std::max<std::size_t>(std::strtoul(argv[6], nullptr, 10), 4);
    const std::string dir = argv[7];
    const bool lose = argc > 8 && std::string(argv[8]) == "lose";
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant = openSide(argv[1], argv[2], lose ? 2000 : 0, &topic);
    Closing closing{participant};
    DDS_PublisherQos pq;
    DDS_PublisherQos_initialize(&pq);
    DDS_DomainParticipant_get_default_publisher_qos(participant, &pq);
    coherent(pq, scope);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &pq, nullptr, 0);
    DDS_PublisherQos_finalize(&pq);
    std::vector<DDS_DataWriter *> writers;
    // Each writer must be matched before the next is made, so "MATCHED" stands for both of them in
    // group scope.
    for (int i = 0; i < (scope == "group" ? 2 : 1); ++i) {
        writers.push_back(newWriter(publisher, topic, [](DDS_DataWriterQos &q) { reliableKeepAll(q, 30); }));
        if (writers.back() == nullptr || !awaitMatched(writers.back())) {
            return 2;
        }
    }
    say("MATCHED");
    // Sample k goes to writer k % writers.size(): with size 6 and two writers, set 1 is samples 6
    // to 11, the first writer sending 6, 8, 10 and the second 7, 9, 11. The end call comes before
    // the test of ok, so a failed write still closes the set.
    const auto writeSet = [&](int s) {
        bool ok = DDS_Publisher_begin_coherent_changes(publisher) == DDS_RETCODE_OK;
        for (int k = 0; ok && k < size; ++k) {
            ok = writeIndexedSamples(DDS_OctetsDataWriter_narrow(writers[k % writers.size()]), s * size + k, 1,
                                     [bytes](std::uint32_t) { return bytes; });
        }
        return DDS_Publisher_end_coherent_changes(publisher) == DDS_RETCODE_OK && ok;
    };
    const auto acked = [&] {
        const DDS_Duration_t wait{60, 0};
        for (DDS_DataWriter *w : writers) {
            if (DDS_DataWriter_wait_for_acknowledgments(w, &wait) != DDS_RETCODE_OK) {
                return false;
            }
        }
        return true;
    };
    if (!awaitFile((dir + "/go").c_str())) {
        return 3;
    }
    for (int s = 0; s < (lose ? 1 : sets); ++s) {
        if (!writeSet(s)) {
            return 4;
        }
    }
    if (!acked()) {
        return 5;
    }
    say("ACKED");
    if (lose) {
        // The second set goes out once, and its writer with it.
        if (!awaitFile((dir + "/lose").c_str()) || !writeSet(1)) {
            return 6;
        }
        // Ends the process without running destructors, so the participant is not closed in order
        // and the reader has to notice the loss by the lease.
        std::_Exit(0);
    }
    lingerUntilReleased(std::chrono::seconds(60));
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 7) {
        return 1;
    }
    const std::string scope = argv[3];
    const int expected = std::atoi(argv[4]) * std::atoi(argv[5]);
    const auto size = static_cast<std::uint32_t>(std::atoi(argv[5]));
    const bool keep = argc > 7 && std::string(argv[7]) == "keep";
    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *participant = openSide(argv[1], argv[2], 0, &topic);
    Closing closing{participant};
    DDS_SubscriberQos sq;
    DDS_SubscriberQos_initialize(&sq);
    DDS_DomainParticipant_get_default_subscriber_qos(participant, &sq);
    coherent(sq, scope);
    sq.presentation.drop_incomplete_coherent_set = keep ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant, &sq, nullptr, 0);
    DDS_SubscriberQos_finalize(&sq);
    DDS_DataReader *dr = newReader(subscriber, topic, [](DDS_DataReaderQos &q) { reliableKeepAll(q); });
    if (dr == nullptr || !awaitMatched(dr, scope == "group" ? 2 : 1)) {
        return 2;
    }
    say("MATCHED");
    int samples = 0, takes = 0, partial = 0;
    std::string firstPartial;
    const auto until = Clock::now() + std::chrono::seconds(60);
    Clock::time_point goneAt{};
    // A goneAt still at the epoch means the writers have not been seen to go.
    while (samples < expected && Clock::now() < until &&
           (goneAt == Clock::time_point{} || Clock::now() < goneAt + std::chrono::seconds(1))) {
        std::map<std::uint32_t, std::uint32_t> perSet;
        std::string indices;
        const int n = takeIndexed(DDS_OctetsDataReader_narrow(dr), [&](std::uint32_t index, const DDS_Octets &) {
            // With size 6, indices 6 to 11 count six under set 1, which is whole; 6 to 8 alone
            // count three, which makes the take partial.
            ++perSet[index / size];
            indices += " " + std::to_string(index);
        });
        if (n > 0) {
            ++takes;
            samples += n;
            bool whole = true;
            for (const auto &[set, count] : perSet) {
                whole = whole && count == size;
            }
            if (!whole && partial++ == 0) {
                firstPartial = indices;
            }
        }
        if (goneAt == Clock::time_point{} && matchedCount(dr) == 0) {
            goneAt = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    say("TAKEN samples " + std::to_string(samples) + " takes " + std::to_string(takes) + " partial " +
        std::to_string(partial));
    // Each index brings its own leading space, so the line is a bare "FIRST" when no take was
    // partial.
    say("FIRST" + firstPartial);
    lingerUntilReleased(std::chrono::seconds(60));
    return 0;
}

}  // namespace

int coherentSetRole(const std::string &role, int argc, char **argv) {
    return runRole({{"coh-writer", writerRole}, {"coh-reader", readerRole}}, role, argc, argv);
}

}  // namespace nettest
