// The participant's liveliness messages to other processes: one builtin
// writer and one builtin reader per participant (entity ids 000200c2 and
// 000200c7), reliable and keeping the last message of each kind, carrying
// { GUID prefix, kind, octet sequence }.
//
// The local side asserts the automatic kind a few times per lease of its
// automatic writers, and the manual kind each time the participant's manual
// liveliness is asserted (assert_liveliness on the participant, or a write
// or assertion of a manual-by-participant writer). What comes from a remote
// participant is stamped on its record (PRESPsRemoteParticipant), which the
// readers' lease checks read for its automatic and manual-by-participant
// writers.
//
// The remote participants are those with remote endpoints asserted; their
// messages are sent to the locators their builtin endpoints receive on
// (the metatraffic locators), or, while discovery has not told them, to
// those of their first endpoint.
//
// Locks: one leaf mutex per participant message service, taken after a
// local endpoint's links mutex; sends happen under it (the transports' leaf
// lock after it). The stamps are atomics read without it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/event/ActiveDatabase.h"
#include "core/netio/Locator.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/Protocol.h"

// A remote participant, shared by the proxies of its endpoints.
struct PRESPsRemoteParticipant {
    MIGRtpsGuidPrefix prefix{};
    // Where its participant-message endpoints receive. Read and replaced
    // under the participant message service's mutex once the record is
    // shared.
    std::vector<OVXNetioLocator> locators;
    // Monotonic nanoseconds of the last automatic and manual message from
    // it (INT64_MIN: none yet).
    std::atomic<std::int64_t> automaticNs{INT64_MIN};
    std::atomic<std::int64_t> manualNs{INT64_MIN};
};

enum PRESPsParticipantMessageKind : std::uint8_t {
    PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC = 1,
    PRES_PS_PARTICIPANT_MESSAGE_MANUAL = 2,
};

// Sends one datagram to the locators.
typedef void (*PRESPsParticipantMessageSend)(void *param, const OVXNetioLocator *locators, std::size_t count,
                                             const std::uint8_t *datagram, std::size_t length);

struct PRESPsParticipantMessage;

// NULL when memory runs out.
PRESPsParticipantMessage *PRESPsParticipantMessage_new(const MIGRtpsGuidPrefix &local,
                                                       PRESPsParticipantMessageSend send, void *param);
void PRESPsParticipantMessage_delete(PRESPsParticipantMessage *self);

// The builtin writer's and reader's GUIDs (to register with the receiver).
MIGRtpsGuid PRESPsParticipantMessage_writerGuid(const PRESPsParticipantMessage *self);
MIGRtpsGuid PRESPsParticipantMessage_readerGuid(const PRESPsParticipantMessage *self);

// A remote participant comes (its builtin reader and writer are matched,
// reliably, its reader receiving the last message of each kind) or goes.
bool PRESPsParticipantMessage_addPeer(PRESPsParticipantMessage *self,
                                      const std::shared_ptr<PRESPsRemoteParticipant> &peer, std::int64_t nowNs);
void PRESPsParticipantMessage_removePeer(PRESPsParticipantMessage *self, const PRESPsRemoteParticipant *peer);
// Messages to peer go to locators from now on.
void PRESPsParticipantMessage_setPeerLocators(PRESPsParticipantMessage *self, PRESPsRemoteParticipant *peer,
                                              std::vector<OVXNetioLocator> locators);

// Sends an automatic message when none went for interval. Returns when
// to call again (INT64_MAX: no peer to tell).
std::int64_t PRESPsParticipantMessage_assertAutomatic(PRESPsParticipantMessage *self, std::int64_t intervalNs,
                                                      std::int64_t nowNs);
// Sends a manual message when the participant's manual assertion (its
// mark, any value that changes with each assertion) is new, at most once
// per interval (a stream of writes is not a stream of messages). Returns
// when to look at the mark again (INT64_MAX: no peer to tell).
std::int64_t PRESPsParticipantMessage_assertManual(PRESPsParticipantMessage *self, std::int64_t mark,
                                                   std::int64_t intervalNs, std::int64_t nowNs);

// Whether the builtin reader takes DATA addressed to no reader in
// particular from writer.
bool PRESPsParticipantMessage_acceptsWriter(PRESPsParticipantMessage *self, const MIGRtpsGuid &writer);
// A submessage the receiver hands to either builtin endpoint.
void PRESPsParticipantMessage_receive(PRESPsParticipantMessage *self, const MIGRtpsReceiveContext &context,
                                      const MIGRtpsSubmessage &submessage, const MIGRtpsGuid &localEndpoint,
                                      std::int64_t nowNs);
// The event that runs onTimer (handle 0: none). The engines arm it for
// their next deadline, so that it runs only when something is due.
void PRESPsParticipantMessage_setTimer(PRESPsParticipantMessage *self, OVXEvent *event, OVXEventHandle handle);
// Runs the engines' timers that are due, and arms the event for the next.
void PRESPsParticipantMessage_onTimer(PRESPsParticipantMessage *self, std::int64_t nowNs);

// The message a participant sends, encapsulation header included (a
// little-endian CDR of prefix, kind and an empty octet sequence); 24 octets.
inline constexpr std::size_t PRES_PS_PARTICIPANT_MESSAGE_SIZE = 24;
void PRESPsParticipantMessage_encode(const MIGRtpsGuidPrefix &prefix, PRESPsParticipantMessageKind kind,
                                     std::uint8_t out[PRES_PS_PARTICIPANT_MESSAGE_SIZE]);
// Reads one (either byte order, any octet sequence); false when it is not
// a participant message.
bool PRESPsParticipantMessage_decode(const std::uint8_t *payload, std::size_t length, MIGRtpsGuidPrefix *prefix,
                                     std::uint8_t *kind);

// The message as the wire knows it: the prefix, the kind's four octets
// read high first (any value, not only ours) and the data, which a read
// leaves in the payload.
struct PRESPsParticipantMessageRecord {
    MIGRtpsGuidPrefix prefix{};
    std::uint32_t kind = 0;
    const std::uint8_t *data = nullptr;
    std::uint32_t dataLength = 0;
};
// The reason a payload with an unknown encapsulation is refused.
extern const char *const PRES_PS_PARTICIPANT_MESSAGE_NOT_CDR;
// The encapsulation of the stream's byte order, then the record; failures
// stay in the stream.
bool PRESPsParticipantMessage_write(OVXCdrStream &out, const PRESPsParticipantMessageRecord &record);
// NULL, or why the payload is refused: PRES_PS_PARTICIPANT_MESSAGE_NOT_CDR
// or the stream's reason (data longer than dataMax octets included).
const char *PRESPsParticipantMessage_read(const std::uint8_t *payload, std::size_t length, std::uint32_t dataMax,
                                          PRESPsParticipantMessageRecord *record);
