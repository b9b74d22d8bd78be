// Endpoints of other processes: proxies of remote writers and readers, and
// the data path to them over the participant's transports.
//
// A remote endpoint is known by its announced record and the locators it
// receives on. It is matched with the service's local endpoints of the same
// topic and type by the requested/offered rules, exactly like an endpoint
// of this process: the matched statuses, the matched-endpoint queries and
// the reader's liveliness count it. A local writer then sends each change
// it stores to its remote readers (one datagram per destination locator,
// however many readers share it); a local reader accepts what its remote
// writers send through its normal accept path, the change held by a pool
// of the remote writer's proxy.
//
// Discovery (core/disc) asserts remote endpoints through
// PRESPsService_assertRemoteEndpoint; tests call it directly.
//
// Locks: the service's remote table and each endpoint's remote links have
// a leaf mutex; a send holds its writer's links mutex across the transport
// send (the configurator's leaf lock comes after it). No listener runs
// under either.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/netio/Locator.h"
#include "core/pres/service/PsService.h"
#include "core/rtps/Message.h"

struct MIGRtpsMessageReceiver;
struct OVXNetioConfigurator;
struct REDAWorker;

// The calling thread's worker (for listeners run on receive threads).
typedef REDAWorker *(*PRESPsWorkerOfThread)(void *context);

// Gives the service the participant's message receiver and transports once
// the participant is enabled; NULL receiver detaches them (before the
// receiver is deleted, once no receive thread runs): endpoints are then
// neither registered with it nor sent from. False when the service's own
// builtin endpoints for other processes could not be made (logged).
bool PRESPsService_attachRtps(PRESPsService *self, MIGRtpsMessageReceiver *receiver, OVXNetioConfigurator *transports,
                              PRESPsWorkerOfThread workerOfThread, void *workerContext);

// Adds (or replaces, by GUID) a remote endpoint with the locators its
// data reach it on (at most PRES_LOCATOR_LIST_MAX_LENGTH), and matches it
// with the local endpoints. False with PRES_RETCODE_BAD_PARAMETER for bad
// arguments or a GUID of this participant, PRES_RETCODE_OUT_OF_RESOURCES
// for an exhausted heap.
bool PRESPsService_assertRemoteEndpoint(PRESPsService *self, std::uint32_t *failReason,
                                        const PRESPsRemoteEndpointRecord *record, const OVXNetioLocator *locators,
                                        DDS_Long locatorCount, REDAWorker *worker);
// The same, keeping record itself (never changed afterwards) rather than a
// copy of it.
bool PRESPsService_assertRemoteEndpointShared(PRESPsService *self, std::uint32_t *failReason,
                                              const std::shared_ptr<const PRESPsRemoteEndpointRecord> &record,
                                              const OVXNetioLocator *locators, DDS_Long locatorCount,
                                              REDAWorker *worker);
// Where a remote participant's builtin endpoints receive (its metatraffic
// locators, as discovery chose them; at most PRES_LOCATOR_LIST_MAX_LENGTH):
// the participant's liveliness messages to it go there. Until this is
// told, they go where its first endpoint asserted receives. count 0: the
// participant is gone and its locators are forgotten.
void PRESPsService_setRemoteParticipantLocators(PRESPsService *self, const MIGRtpsGuidPrefix &prefix,
                                                const OVXNetioLocator *locators, DDS_Long count);
// A remote participant's endpoints that receive at from (the locators
// they were asserted with) receive at to from now on: their participant
// announced that its own locators moved. The pairs they are in go on.
void PRESPsService_moveRemoteEndpoints(PRESPsService *self, const MIGRtpsGuidPrefix &prefix,
                                       const std::vector<OVXNetioLocator> &from, const std::vector<OVXNetioLocator> &to,
                                       REDAWorker *worker);
// Unmatches and forgets it. False with PRES_RETCODE_NOT_FOUND when unknown.
bool PRESPsService_removeRemoteEndpoint(PRESPsService *self, std::uint32_t *failReason, const MIGRtpsGuid *guid,
                                        REDAWorker *worker);
// The remote endpoints the service knows now.
DDS_Long PRESPsService_getRemoteEndpointCount(PRESPsService *self, bool writers);

// What a local reader counted of one matched remote writer.
struct PRESPsRemoteWriterCounts {
    std::uint64_t received;  // changes accepted from the wire
    std::uint64_t lost;      // sequence numbers skipped (best effort)
    std::uint64_t dropped;   // duplicates, unusable keys or payloads
};
// False when the reader is not matched with that remote writer.
bool PRESPsReader_getRemoteWriterCounts(PRESPsReader *self, const MIGRtpsGuid *writer,
                                        PRESPsRemoteWriterCounts *counts);
