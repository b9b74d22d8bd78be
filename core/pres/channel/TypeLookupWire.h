// The type-lookup channel between processes: the standard builtin request
// writer and reader (0x000300c3, 0x000300c4) and reply writer and reader
// (0x000301c3, 0x000301c4) of a participant whose type-lookup channels are
// enabled, announced in the builtin endpoint set and paired with those of
// every discovered participant, of any vendor, that announces them.
//
// A request or reply received is handed to the participant's channel as
// one that came over the domain bus (the library answers requests and
// reads replies); a reply written on the channel goes to the participant
// whose request it answers. Both pairs are reliable and volatile: a
// request is for the participants paired when it is written.
//
// Locks: one leaf mutex per participant guards the engines, histories and
// peers; sends go under it. No dispatch runs under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/netio/Locator.h"
#include "core/pres/service/PsRemote.h"
#include "core/rtps/Message.h"

// The builtin endpoint set bits of the four endpoints.
inline constexpr DDS_UnsignedLong PRES_TYPE_LOOKUP_BUILTIN_REQUEST_WRITER = 1u << 12;
inline constexpr DDS_UnsignedLong PRES_TYPE_LOOKUP_BUILTIN_REQUEST_READER = 1u << 13;
inline constexpr DDS_UnsignedLong PRES_TYPE_LOOKUP_BUILTIN_REPLY_WRITER = 1u << 14;
inline constexpr DDS_UnsignedLong PRES_TYPE_LOOKUP_BUILTIN_REPLY_READER = 1u << 15;
inline constexpr DDS_UnsignedLong PRES_TYPE_LOOKUP_BUILTIN_ALL =
    PRES_TYPE_LOOKUP_BUILTIN_REQUEST_WRITER | PRES_TYPE_LOOKUP_BUILTIN_REQUEST_READER |
    PRES_TYPE_LOOKUP_BUILTIN_REPLY_WRITER | PRES_TYPE_LOOKUP_BUILTIN_REPLY_READER;

// The service's transports come (receiver not NULL) or go. The endpoints
// exist while the participant's type-lookup channels are enabled. False
// when endpoints that should exist could not be made (logged).
bool PRESTypeLookupWire_attach(PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                               OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                               void *workerContext);

// The builtin endpoint set bits the participant announces (0: none).
DDS_UnsignedLong PRESTypeLookupWire_announcedEndpoints(PRESPsService *service);

// A discovered participant with the builtin endpoint set it announced and
// the locators its builtin endpoints receive on: paired when it has a
// request reader and a reply writer (again: its locators are updated),
// else unpaired. Participants of this process use the domain bus instead.
void PRESTypeLookupWire_onPeer(PRESPsService *service, const MIGRtpsGuidPrefix &peer, DDS_UnsignedLong builtinEndpoints,
                               const OVXNetioLocator *locators, std::size_t count);
void PRESTypeLookupWire_removePeer(PRESPsService *service, const MIGRtpsGuidPrefix &peer);

// A serialized TypeLookup_Request (encapsulation first): to the paired
// participant of target, or to every paired one (target NULL). Its
// identity becomes the request writer's GUID and the returned sequence
// number; 0 when nobody was paired or memory ran out.
MIGRtpsSequenceNumber PRESTypeLookupWire_sendRequest(PRESPsService *service, const MIGRtpsGuidPrefix *target,
                                                     const unsigned char *cdr, std::uint32_t length);
// A serialized TypeLookup_Reply (encapsulation first): to the paired
// participant whose request writer its header names. False when that is
// not a paired participant.
bool PRESTypeLookupWire_sendReply(PRESPsService *service, const unsigned char *cdr, std::uint32_t length);

// The participant the writer GUID of a serialized request or reply header
// names (the first member of both): false when too short or not XCDR2.
bool PRESTypeLookupWire_headerParticipant(const unsigned char *cdr, std::uint32_t length,
                                          MIGRtpsGuidPrefix *participant);
