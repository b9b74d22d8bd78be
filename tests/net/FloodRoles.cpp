/*
 * Keeps one participant with a writer and a reader alive while its thread only sleeps, samples the
 * discovered count and prints it for the parent process. The result tells how far it got: -1 for
 * another role, 2 for missing arguments or no participant, 3 for a failed topic or endpoint, 0
 * after the full run.
 */
#include "net/FloodRoles.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"

namespace nettest {

namespace {

long long cpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Widened before multiplying, so the product is 64-bit; 1 s and 250000 us give 1250000.
    const auto us = [](const timeval &t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

DDS_Long discoveredCount(DDS_DomainParticipant *participant) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    // Stays -1 when the query fails, which keeps a failure distinct from zero participants.
    DDS_Long n = -1;
    if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
        n = DDS_InstanceHandleSeq_get_length(&handles);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return n;
}

int targetRole(DDS_DomainId_t domain, int seconds) {
    DDS_DomainParticipant *participant = openParticipant(domain);
    if (participant == nullptr) {
        return 2;
    }
    DDS_Topic *topic = keyedStringTopic(participant, "FloodFruit");
    // Short-circuits: no endpoint is attempted without a topic.
    const bool ready = topic != nullptr &&
                       DDS_DomainParticipant_create_datawriter(participant, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                               0) != nullptr &&
                       DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic),
                                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0) != nullptr;
    if (ready) {
        say("READY");
        for (int i = 0; i < seconds; ++i) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            say("PARTICIPANTS " + std::to_string(discoveredCount(participant)));
        }
        // Comes last because the parent stops collecting counts at this line.
        say("CPU " + std::to_string(cpuMicroseconds()));
    }
    // Also reached when setup failed partway.
    closeParticipant(participant);
    return ready ? 0 : 3;
}

}  // namespace

int floodRole(const std::string &role, int argc, char **argv) {
    if (role != "flood-target") {
        return -1;
    }
    if (argc < 3) {
        return 2;
    }
    return targetRole(std::atoi(argv[1]), std::atoi(argv[2]));
}

}  // namespace nettest
