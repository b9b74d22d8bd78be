// Fuzzes a whole participant from the wire: discovery, a reliable writer
// and a reliable reader (Participant.h) take an input as the datagrams a
// remote peer sends, one datagram from each "RTPS" mark to the next, handed
// to the participant's receiver as its receive threads would. Between
// inputs every remote participant an input made known is dropped, as a
// lease expiry would, so that each input starts from the same state; what
// the participant sends goes to a transport that sends nowhere.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/osapi/Guid.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/participant_datagram/Participant.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/runtime/DomainParticipantGlobals.h"

namespace {

fuzzparticipant::Participant g_local;

// Made at the first input, deleted at exit: whatever the inputs left, the
// participant must still go cleanly.
const fuzzparticipant::Participant &local() {
    static const bool made = [] {
        fuzzsupport::quiet();
        if (!fuzzparticipant::open(&g_local, true)) {
            std::abort();  // the fixture itself is broken
        }
        // On a thread of its own: at exit this thread's own thread-local
        // state is gone already.
        std::atexit([] { std::thread([] { fuzzparticipant::close(&g_local); }).join(); });
        return true;
    }();
    (void)made;
    return g_local;
}

// Where the datagrams start: at offset 0 and at every later "RTPS".
std::vector<std::size_t> datagramStarts(const std::uint8_t *data, std::size_t size) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, "RTPS", 4) == 0) {
            starts.push_back(i);
        }
    }
    return starts;
}

void forgetRemoteParticipants(DDS_DomainParticipant *participant) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
        REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(participant->globals);
        DISCPluginManager *manager = DDS_DomainParticipant_get_discovery_plugin_managerI(participant);
        for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles); ++i) {
            MIGRtpsGuid guid{};
            OVXOsapiGuid_fromOctets(DDS_InstanceHandleSeq_get_reference(&handles, i)->key_hash.value, &guid);
            DISCPluginManager_removeWireParticipant(manager, &guid, worker);
        }
    }
    DDS_InstanceHandleSeq_finalize(&handles);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzzparticipant::Participant &p = local();
    MIGRtpsMessageReceiver *receiver = DDS_DomainParticipant_get_rtps_receiverI(p.participant);
    OVXNetioLocator source{};
    source.kind = 1;
    source.address[12] = 127;
    source.address[15] = 1;
    source.port = 7412;
    const std::vector<std::size_t> starts = datagramStarts(data, size);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : size;
        // A copy of its own, so that reading past a datagram's end shows.
        const std::vector<std::uint8_t> datagram(data + starts[i], data + end);
        if (!datagram.empty()) {
            MIGRtpsMessageReceiver_receive(receiver, datagram.data(), datagram.size(), &source);
        }
    }
    fuzzparticipant::drain(p);
    forgetRemoteParticipants(p.participant);
    return 0;
}
