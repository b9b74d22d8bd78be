// Application acknowledgment between processes: what the writer's records
// (PsAppAck.cpp) and the remote data path (PsRemoteAppAck.cpp) call of
// each other.
#pragma once

#include <cstdint>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/SequenceOctet.h"
#include "core/rtps/Message.h"

// Whether a writer of that acknowledgment kind asks for application
// acknowledgment.
inline bool PRESPsAppAck_writerAsks(DDS_Long acknowledgmentKind) {
    return acknowledgmentKind != PRES_PROTOCOL_ACKNOWLEDGMENT_MODE;
}

// ---- The writer's records (PsAppAck.cpp)

// The writer's mutex held: a reader of another process was matched (up) or
// unmatched. A writer that asks for application acknowledgment keeps a
// record for a reader that gives it while they are matched; the reader
// owes nothing up through notOwedUpTo (what was written before a volatile
// reader came, what a durable one can no longer be sent).
void PRESPsWriter_noteRemoteReaderLocked(PRESPsWriter *w, const PRESPsRemoteEndpointRecord &reader, bool up,
                                         std::int64_t notOwedUpTo);
// No lock held: the acknowledgments of ack from that reader of another
// process, each taken once (by its id), recorded and told to the writer's
// listener. False when the writer keeps no record of the reader (it is not
// matched, or one of them does not use application acknowledgment);
// otherwise *nextId is the id of the acknowledgment the writer expects
// next, which confirms the others.
bool PRESPsWriter_takeRemoteAppAcks(PRESPsWriter *w, const MIGRtpsGuid &reader, const MIGRtpsAppAck &ack,
                                    std::uint32_t *nextId, REDAWorker *worker);
// No lock held: waits until every reader of another process that gives
// application acknowledgment acknowledged what the writer has written;
// false when maxWait (NULL or infinite: no limit) passed first. True at
// once for a writer that does not ask for it.
bool PRESPsWriter_waitForRemoteAppAcks(PRESPsWriter *w, const OVXNtpTime *maxWait);

// ---- The remote data path (PsRemoteAppAck.cpp)

// The reader's acknowledgment of the samples first..last of the matched
// writer of another process (NULL: of every such writer that asks for
// application acknowledgment, each up through what the reader has had of
// it; first and last are then unused), with response (NULL: none). Sent at
// once and again every app_ack_period until the writer confirms it.
// PRES_RETCODE_OK; PRES_RETCODE_PRECONDITION_NOT_MET for a writer the
// reader has not matched; PRES_RETCODE_OUT_OF_RESOURCES when the
// acknowledgment cannot be kept. send false: only the answer, nothing sent.
std::uint32_t PRESPsRemote_appAcknowledge(PRESPsReader *r, const MIGRtpsGuid *writer, std::int64_t first,
                                          std::int64_t last, const PRESSequenceOctet *response, bool send);
