// The service-request channel between processes: a participant's channel
// writer and reader (vendor-specific entity ids 0x00020082 and 0x00020087)
// paired with those of every discovered participant that announces them,
// and a second vendor-specific pair (0x00020342 and 0x00020347) that
// carries the writers' replies to topic queries back to the querying
// participant. Both pairs run over the reliable engines of core/rtps.
//
// Requests: every sample written on "DDSServiceRequest" also goes to the
// paired participants; the writer keeps the last sample of each request
// (service id and instance id), so that a participant discovered later
// still receives the requests that live; a deleted topic query is
// disposed. A request received is dispatched as one that came over the
// domain bus, and a topic query is kept until disposed, for the writers
// that match its reader later.
//
// Replies: the samples a writer selects for a query of a remote reader go,
// as one change, to the reader's participant only; there they are filed
// with that reader alone, as changes of the writer flagged as replies to
// the query, provided the reader still holds the query. The same writer
// carries the answers to instance-state requests of a remote reader, keyed
// by that reader's GUID, to its participant alone.
//
// The endpoints exist while the participant's transports are attached and
// its service-request channel is enabled; discovery announces them in the
// vendor builtin endpoint set (our vendor id only) and pairs a peer only
// when it announces all four.
//
// Locks: one leaf mutex per participant guards the engines, histories and
// peers; sends go under it (the transports' leaf lock after it). No
// dispatch or delivery runs under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/netio/Locator.h"
#include "core/pres/service/PsRemote.h"
#include "core/pres/endpoint/PsTopicQuery.h"
#include "core/pres/channel/VendorBuiltinMask.h"
#include "core/rtps/Message.h"

struct PRESPsChange;

// The vendor builtin endpoint bits of the four endpoints, from the one
// table of such bits.
inline constexpr DDS_UnsignedLong PRES_VENDOR_BUILTIN_SERVICE_REQUEST_WRITER =
    PRESParticipant_vendorBuiltinEndpointBitOfObjectId(MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER);
inline constexpr DDS_UnsignedLong PRES_VENDOR_BUILTIN_SERVICE_REQUEST_READER =
    PRESParticipant_vendorBuiltinEndpointBitOfObjectId(MIG_RTPS_ENTITYID_SERVICE_REQUEST_READER);
inline constexpr DDS_UnsignedLong PRES_VENDOR_BUILTIN_TOPIC_QUERY_REPLY_WRITER =
    PRESParticipant_vendorBuiltinEndpointBitOfObjectId(MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_WRITER);
inline constexpr DDS_UnsignedLong PRES_VENDOR_BUILTIN_TOPIC_QUERY_REPLY_READER =
    PRESParticipant_vendorBuiltinEndpointBitOfObjectId(MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_READER);
inline constexpr DDS_UnsignedLong PRES_VENDOR_BUILTIN_SERVICE_REQUEST_ALL =
    PRES_VENDOR_BUILTIN_SERVICE_REQUEST_WRITER | PRES_VENDOR_BUILTIN_SERVICE_REQUEST_READER |
    PRES_VENDOR_BUILTIN_TOPIC_QUERY_REPLY_WRITER | PRES_VENDOR_BUILTIN_TOPIC_QUERY_REPLY_READER;

// The service's transports come (receiver not NULL) or go. The endpoints
// are made when the participant's service-request channel is enabled; a
// NULL receiver (no receive thread runs any more) removes them. False when
// endpoints that should exist could not be made (logged).
bool PRESServiceRequestWire_attach(PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                                   OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                                   void *workerContext);

// The vendor builtin endpoint bits the participant announces (0: none).
DDS_UnsignedLong PRESServiceRequestWire_announcedEndpoints(PRESPsService *service);

// A discovered participant, with the vendor builtin endpoints it announced
// and the locators its builtin endpoints receive on: paired when it
// announces all four endpoints (again: its locators are updated), else
// unpaired.
void PRESServiceRequestWire_onPeer(PRESPsService *service, const MIGRtpsGuidPrefix &peer,
                                   DDS_UnsignedLong vendorEndpoints, const OVXNetioLocator *locators,
                                   std::size_t count);
void PRESServiceRequestWire_removePeer(PRESPsService *service, const MIGRtpsGuidPrefix &peer);

// A serialized DDS_ServiceRequest (encapsulation header first) written on
// the channel: it goes to the paired participants.
void PRESServiceRequestWire_write(PRESPsService *service, const unsigned char *cdr, std::uint32_t length);
// The request of that service id and instance is no more: the paired
// participants are told (a dispose), and one that has not received it yet
// never will.
void PRESServiceRequestWire_withdraw(PRESPsService *service, DDS_Long serviceId, const unsigned char instance[16]);

// The key of a serialized DDS_ServiceRequest (encapsulation first): its
// service id and instance id, by which the writer keeps the last sample of
// each request. False when too short or not plain or delimited CDR.
bool PRESServiceRequestWire_requestKey(const unsigned char *cdr, std::uint32_t length, DDS_Long *serviceId,
                                       unsigned char instance[16]);

// A topic query dispatched here for a reader of a paired participant: a
// copy is kept until that participant disposes the query or is lost, so
// that a writer matched with the reader only later answers it too.
void PRESServiceRequestWire_rememberQuery(PRESPsService *service, PRESContentFilterTypeTable *filters,
                                          const PRESTopicQueryRequest *request);
// A local writer was matched with a reader of another process: it answers
// the queries kept of that reader. No lock held.
void PRESServiceRequestWire_onRemoteReaderMatched(PRESPsService *service, PRESPsWriter *writer,
                                                  const MIGRtpsGuid &reader, REDAWorker *worker);

// The replies of writer to the query of a reader of another process, as
// one change to the reader's participant; false when the reader's
// participant is not paired or memory ran out.
bool PRESServiceRequestWire_sendReplies(PRESPsService *service, const MIGRtpsGuid &writer, const MIGRtpsGuid &reader,
                                        const unsigned char query[16], PRESPsChange *const *replies, std::size_t count);

// A serialized DDS_InstanceStateDataResponse (encapsulation first) for the
// participant of reader, when that is a paired participant of another
// process: one change of the reply writer to it alone, keyed by reader's
// GUID (replies to topic queries are not keyed). There it reaches the
// channel as if written on "DDSInstanceStateDataResponse". False when it was
// not sent (a participant of this process, not paired, no memory).
bool PRESServiceRequestWire_sendInstanceStateResponse(PRESPsService *service, const MIGRtpsGuid &reader,
                                                      const unsigned char *cdr, std::uint32_t length);

// One reply as it travels: what the reader's change is made of.
struct PRESTopicQueryWireReply {
    DDS_SequenceNumber_t sn;
    OVXNtpTime sourceTimestamp;
    unsigned char keyHash[16];
    const std::uint8_t *payload;  // encapsulation header first
    std::size_t length;
};
// The replies of a received change (CDR, either byte order): writer,
// reader, query and each reply (pointing into data). False when it is not
// well formed; nothing is left allocated then.
bool PRESTopicQueryWire_decodeReplies(const std::uint8_t *data, std::size_t length, MIGRtpsGuid *writer,
                                      MIGRtpsGuid *reader, unsigned char query[16],
                                      std::vector<PRESTopicQueryWireReply> *replies);
// The replies cut into runs whose encodings take at most maxSize octets
// each, in order: [begin, end) of each run. A reply too large for a run of
// its own is left out (it ends the run before it) and counted in
// *tooLarge. No replies give one empty run.
void PRESTopicQueryWire_splitReplies(const PRESTopicQueryWireReply *replies, std::size_t count, std::size_t maxSize,
                                     std::vector<std::pair<std::size_t, std::size_t>> *runs, std::size_t *tooLarge);
// The encoding of replies, appended to out (little endian).
void PRESTopicQueryWire_encodeReplies(const MIGRtpsGuid &writer, const MIGRtpsGuid &reader,
                                      const unsigned char query[16], const PRESTopicQueryWireReply *replies,
                                      std::size_t count, std::vector<std::uint8_t> *out);
