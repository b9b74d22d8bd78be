// Discovery on the wire: the participant's announcements (SPDP) and its
// endpoints' (SEDP) exchanged with participants of other processes, beside
// the in-process domain bus of the plug-in manager and into the same
// tables.
//
// Participants: the participant announces itself to every peer destination
// of its participant-discovery plug-in (the multicast group, the initial
// peers' unicast and shared-memory locators), first a few times quickly,
// then with every announcement the manager makes (its period, changes,
// liveliness), and at once to a participant it has just discovered (again
// a few times). An announcement whose content did not change repeats the
// same change (the same sequence number), so that peers do not take it for
// a new one. What it hears goes into the manager's remote-participant
// table, whose lease timers lose a participant that stops announcing (what
// the wire keeps of a participant lives in the manager's record of it,
// RemoteParticipant.h); a participant that is deleted announces that it
// goes, and its peers lose it at once. An announcement or dispose is taken
// only from a message of the very participant it names (its GUID prefix in
// the message header): another's is dropped, counted and logged once.
//
// Endpoints: reliable builtin writers and readers of publications and
// subscriptions, one engine each (core/rtps), with every discovered
// participant as a remote writer and a remote reader once it was heard
// from on endpoint discovery (a participant that has not discovered this
// one yet drops what it is sent). A builtin writer with a flow controller
// (an asynchronous publish mode) writes each announcement once the
// controller releases it, in order, and its repairs take the controller's
// tokens.
//
// Until then a discovered participant is sent a few rounds of answers,
// each one datagram and each later than the one before: the announcement,
// the builtin readers' requests (first round), a heartbeat of the builtin
// writers (later rounds: a peer that speaks only when spoken to answers
// that). Then it gets only the periodic announcements, and one more round
// when it announces itself again after a while (ever longer). It joins no
// engine meanwhile, nor the builtin channels beside discovery (service
// requests, type lookup, liveliness): an announcement may be forged, with
// someone else's locators, and must not make this participant send a
// stream there, nor cost it more for every one it already knows.
//
// Each local endpoint's
// announcement is one change, keyed by its GUID and replaced when it
// changes; its deletion is a dispose. A discovered remote endpoint is
// asserted in the publish/subscribe service (where it matches like a local
// one) and fed to the builtin topics; it goes with its dispose or its
// participant, or once the participant ignores it (the ignored endpoints
// are looked for a few times a second; an ignored participant goes at
// once, through the manager).
//
// Locks: one leaf mutex guards the engines and tables; transports send
// under it (their own locks come after), never waiting for room in a full
// shared-memory queue. Nothing of the service, the
// manager or a listener runs under it: what the engines deliver is queued
// and applied once it is released. A thread of its own runs the timers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/disc/PluginManager.h"
#include "core/disc/SimpleDiscovery.h"
#include "core/pres/service/PsRemote.h"

struct MIGRtpsMessageReceiver;
struct OVXNetioConfigurator;
struct DISCRtpsDiscovery;

struct DISCRtpsDiscoveryProperty {
    PRESParticipant *participant;
    DISCPluginManager *manager;
    // The peer destinations and announcement settings.
    DISCSimpleParticipantDiscoveryBasePlugin *participantPlugin;
    // Whether endpoints are announced and discovered on the wire.
    bool endpointDiscovery;
    PRESPsService *service;
    MIGRtpsMessageReceiver *receiver;
    OVXNetioConfigurator *transports;
    PRESPsWorkerOfThread workerOfThread;
    void *workerContext;
    // Largest datagram the transports carry (0: not known); what is sent
    // stays within MIGRtpsProtocol_messageSizeLimit of it.
    std::size_t maxMessageSize;
    // The publish modes of the builtin writers of publications and of
    // subscriptions (NULL controller: that writer sends at once). A paced
    // writer's announcements go as its controller releases them and its
    // repairs as its bucket pays for them; the controllers outlive
    // discovery.
    PRESPublishModeProperty announcerPublishMode[2];
    // The same for the participant's own announcements (the writer of the
    // plug-in that announces it): paced, they wait for the controller
    // (announcements due meanwhile to the same destinations go as one),
    // and the last one, at deletion, goes only if the bucket pays for it.
    PRESPublishModeProperty participantPublishMode;
};

// Registers the builtin endpoints with the receiver, installs itself as
// the manager's wire and starts announcing. NULL (logged) for a missing
// argument or an exhausted heap.
DISCRtpsDiscovery *DISCRtpsDiscovery_new(const DISCRtpsDiscoveryProperty *property, REDAWorker *worker);
// Announces that the participant goes, stops, and leaves the receiver.
// Call it before the receiver goes and with no receive thread running.
void DISCRtpsDiscovery_delete(DISCRtpsDiscovery *self, REDAWorker *worker);

// A peer added at run time hears of the participant now rather than at the
// next announcement.
void DISCRtpsDiscovery_announceTo(DISCRtpsDiscovery *self, const OVXNetioLocator *locators, DDS_Long count);
// A peer removed at run time: the remote participants that announced one
// of locators as theirs are lost now (they come back if they are still
// heard from elsewhere).
void DISCRtpsDiscovery_forgetParticipantsAt(DISCRtpsDiscovery *self, const OVXNetioLocator *locators, DDS_Long count,
                                            REDAWorker *worker);

// The remote participants discovered on the wire (tests, diagnostics).
DDS_Long DISCRtpsDiscovery_getRemoteParticipantCount(DISCRtpsDiscovery *self);
// The participant announcements dropped because the message that carried
// them came from another participant than the one they name (tests,
// diagnostics).
std::uint64_t DISCRtpsDiscovery_getForeignAnnouncementCount(DISCRtpsDiscovery *self);
