// Fuzzes a whole participant from the wire: discovery, a reliable writer
// and a reliable reader (Participant.h) take an input as the datagrams a
// remote peer sends, one datagram from each "RTPS" mark to the next, handed
// to the participant's receiver as its receive threads would. Between
// inputs every remote participant an input made known is dropped, as a
// lease expiry would, so that each input starts from the same state; what
// the participant sends goes to a transport that sends nowhere.
#include <cstdint>

#include "fuzz/participant_datagram/Participant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzzparticipant::Participant &p = fuzzparticipant::local(fuzzparticipant::TopicType::KEYED_STRING);
    fuzzparticipant::feed(p, data, size, [] {});
    fuzzparticipant::drain(p);
    fuzzparticipant::forgetRemoteParticipants(p.participant);
    return 0;
}
