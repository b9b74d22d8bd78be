// The discovery plug-in manager of a participant, with its first plug-in:
// the process-wide domain bus.
//
// The bus maps a domain (id and tag) to the participants of this process
// that are enabled in it. Once the local participant is enabled
// (PRESParticipant_postEnable), the manager joins the bus and announces the
// participant: every other participant of the domain hears the
// announcement as the discovery of a remote participant, exactly as from
// the wire, and the newcomer hears every participant already there. The
// participant re-announces itself periodically on its event thread (at the
// SPDP announcement period, else a third of its lease) and whenever its
// announced data changes or its liveliness is asserted.
//
// Each manager keeps its remote participants in a table keyed by GUID, with
// their lease: an entry is lost when its participant leaves the bus
// (deletion or disabling, DISCPluginManager_shutdown) or when its lease
// expires without a new announcement (a timer on this participant's event
// thread). Ignored participants are never added. The transform registered
// for the participant builtin topic turns each discovered or changed record
// into a sample of the builtin reader, and the outside plug-ins hear every
// remote participant discovered and lost, in order with it.
//
// Locks: the manager's mutex and the bus's are leaf locks. The manager's
// mutex is taken before the participant's state mutex and the event
// queue's (it is held while a lease timer is posted), never after them,
// and never held while a plug-in, transform or reader runs:
// notifications are queued under the mutex and delivered, in order, on
// the participant's event thread (only a registration's replay of what is
// known runs on the registering thread). Do not shut a manager down from
// inside a delivery to that same manager from another participant.
#pragma once

#include <cstdint>
#include <memory>

#include "core/disc/ParticipantRecord.h"
#include "core/event/ActiveDatabase.h"
#include "core/netio/Locator.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"

struct DISCPluginManager;
struct DISCRemoteParticipant;
struct DISCSimpleParticipantDiscoveryBasePlugin;

struct DISCPluginManagerProperty {
    DDS_UnsignedLong hostId;
    DDS_UnsignedLong appId;
    DDS_UnsignedLong instanceId;
    DDS_Long domainId;
    const char *domainTag;  // NULL: none; copied
    DDS_Long endpointPluginRedundancyLevel;
    DDS_Long pluginInfoParameterMaxLength;
    PRESTableSizing remoteParticipantTable;
    PRESTableSizing remoteWriterTable;
    PRESTableSizing remoteReaderTable;
    DDS_Long ignoreDefaultDomainAnnouncements;
    DDS_Long endpointDiscoveryEnabled;
};

extern const DISCPluginManagerProperty DISC_PLUGIN_MANAGER_PROPERTY_DEFAULT;

enum DISCRemoteParticipantLostReason {
    DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED = 0,  // deleted or disabled
    DISC_REMOTE_PARTICIPANT_LOST_LEASE_EXPIRED = 1,
    DISC_REMOTE_PARTICIPANT_LOST_IGNORED = 2,
};

// The core side of a builtin-topic reader: a pool of samples and the
// instances of the builtin topic.
struct DISCBuiltinTopicReader {
    void *data;
    // A sample of the reader's pool; NULL when exhausted.
    void *(*takeSample)(void *data);
    void (*returnSample)(void *data, void *sample);
    // Stores a filled sample as the alive instance of key.
    void (*store)(void *data, void *sample, const MIGRtpsGuid *key);
    // The instance of key is gone.
    void (*dispose)(void *data, const MIGRtpsGuid *key);
};

// Fills sample from a discovery record; false when it cannot. The record
// is a DISCParticipantRecord for the participant kind and the
// PRESPsRemoteEndpointRecord of the endpoint for the publication and
// subscription kinds.
typedef bool (*DISCBuiltinTopicTransform)(void *sample, const void *record, void *poolRecord);

// A held record of a remote participant (see
// DISCPluginManager_getRemoteParticipant).
struct DISCParticipantRecordRef {
    const DISCParticipantRecord *record;
    void *hold;
};
void DISCParticipantRecordRef_release(DISCParticipantRecordRef *self);

// Installs itself as the participant's discovery hook. NULL (logged)
// without a participant, event or property, when the participant already
// has a hook, or for an exhausted heap.
DISCPluginManager *DISCPluginManager_new(PRESParticipant *participant, OVXEvent *event, REDAExclusiveArea *ea1,
                                         REDAExclusiveArea *ea2, const DISCPluginManagerProperty *property,
                                         REDAWorker *worker);
// Leaves the bus (every other participant loses this one), stops the
// announcements and the lease timers, waits for a delivery in progress on
// another thread, and lets go of the participant. True also when already
// done.
bool DISCPluginManager_shutdown(DISCPluginManager *self, REDAWorker *worker);
// Shuts down when needed, then frees.
bool DISCPluginManager_delete(DISCPluginManager *self, REDAWorker *worker);
bool DISCPluginManager_getProperty(const DISCPluginManager *self, DISCPluginManagerProperty *property);

// Registers the transform and reader of a builtin topic (one per kind).
// The reader first receives every remote participant (participant kind),
// writer (publication kind) or reader (subscription kind) known now. An
// endpoint that goes, and every endpoint of a participant that goes, is
// disposed in the reader before its participant is.
bool DISCPluginManager_registerBuiltinTopic(DISCPluginManager *self, DISCBuiltinTopicKind kind,
                                            DISCBuiltinTopicTransform transform, const DISCBuiltinTopicReader *reader,
                                            void *poolRecord, REDAWorker *worker);
bool DISCPluginManager_unregisterBuiltinTopic(DISCPluginManager *self, DISCBuiltinTopicKind kind, REDAWorker *worker);

DDS_Long DISCPluginManager_getRemoteParticipantCount(const DISCPluginManager *self);
// Copies at most capacity GUIDs; the full count goes to *count.
bool DISCPluginManager_getRemoteParticipantGuids(const DISCPluginManager *self, MIGRtpsGuid *guids, DDS_Long capacity,
                                                 DDS_Long *count);
// False when the remote participant is not known.
bool DISCPluginManager_getRemoteParticipant(const DISCPluginManager *self, const MIGRtpsGuid *guid,
                                            DISCParticipantRecordRef *ref);
// True when the remote participant is known (its endpoints are discovered
// with it).
bool DISCPluginManager_resumeEndpointDiscovery(DISCPluginManager *self, const MIGRtpsGuid *guid, REDAWorker *worker);

// The participant-discovery plug-in whose announcement period the manager
// follows (set by the plug-in at its creation, cleared at its deletion).
void DISCPluginManager_setParticipantPlugin(DISCPluginManager *self, DISCSimpleParticipantDiscoveryBasePlugin *plugin);
// The participant's announced record as others receive it (tests and
// diagnostics); false before the participant is enabled.
bool DISCPluginManager_getLocalParticipant(const DISCPluginManager *self, DISCParticipantRecordRef *ref);

// What a local endpoint announces, by its GUID, told to the manager of its
// participant: record is what it now announces (new or changed), NULL when
// it is withdrawn. Every other participant of the domain hears it, now or
// when this participant joins; its own manager keeps it only for them, so
// that a participant never discovers its own endpoints. Ignored when no
// manager of the GUID's participant exists, and for the readers of the
// builtin discovery topics, which are local readers of discovery's own data.
void DISCPluginManager_setLocalEndpoint(const MIGRtpsGuid *guid, bool isWriter,
                                        std::shared_ptr<const PRESPsRemoteEndpointRecord> record, REDAWorker *worker);
// The number of remote writers (readers) discovered.
DDS_Long DISCPluginManager_getRemoteEndpointCount(const DISCPluginManager *self, bool writers);
// The builtin readers receive the remote endpoint of guid again as it is
// known now: what they show of it may have changed (a type learned since
// it was discovered). False when it is not known.
bool DISCPluginManager_refreshRemoteEndpoint(DISCPluginManager *self, const MIGRtpsGuid *guid);

// ---- Outside discovery plug-ins ----------------------------------------------------------------
//
// A plug-in that a library or the application registers with the manager of
// a participant that is not yet enabled. The manager raises to it:
// - the local participant's life: enabled (DISCPluginManager_notifyLocalParticipantEnabled,
//   called by the participant once enabling is done and no lock is held),
//   changed (on the thread that changes it) and about to be deleted (at shutdown or at unregistration, only after it
//   was told of the enabling);
// - every remote participant discovered, and every one that goes (ignored,
//   lost or removed), on the participant's event thread, in order with the
//   builtin readers;
// - to endpoint plug-ins, the local writers and readers announced (new or
//   changed) and withdrawn, on the thread that enables, changes or deletes
//   them.
// A listener runs with nothing of the manager held; a slot left NULL is not
// called. Registering, notifying the enabling and unregistering are not to
// race each other (the participant serialises its enable and its
// destruction); unregistering waits for the calls under way on other
// threads.
//
// A plug-in also feeds discovery by hand (the DISCDiscoveryPlugin_assert*
// and withdraw functions below): a remote participant it asserts is kept as
// one heard on the wire, and a remote endpoint it asserts is matched in the
// publish/subscribe service exactly as one heard on the wire.
struct DISCDiscoveryPlugin;

enum DISCDiscoveryPluginKind {
    DISC_DISCOVERY_PLUGIN_PARTICIPANT = 0,
    DISC_DISCOVERY_PLUGIN_ENDPOINT = 1,
};

struct DISCDiscoveryPluginListener {
    // param: the manager's copy of the listener parameter; records and keys
    // are valid for the call only.
    void (*onAfterLocalParticipantEnabledCallback)(DISCDiscoveryPlugin *plugin, void *context,
                                                   const DISCParticipantRecord *record, void *param,
                                                   REDAWorker *worker);
    void (*onBeforeLocalParticipantDeletedCallback)(DISCDiscoveryPlugin *plugin, void *context, const MIGRtpsGuid *key,
                                                    void *param);
    // The local participant's announced data changed.
    void (*onAfterLocalParticipantChangedCallback)(DISCDiscoveryPlugin *plugin, void *context,
                                                   const DISCParticipantRecord *record, void *param,
                                                   REDAWorker *worker);
    void (*onAfterRemoteParticipantEnabledCallback)(DISCDiscoveryPlugin *plugin, void *context,
                                                    const DISCParticipantRecord *record, void *param,
                                                    REDAWorker *worker);
    void (*onRemoteParticipantGoneCallback)(DISCDiscoveryPlugin *plugin, void *context, const MIGRtpsGuid *key,
                                            DISCRemoteParticipantLostReason reason, void *param);
    // A local writer or reader announced: isNew tells a first announcement
    // from a change.
    void (*onAfterLocalEndpointCallback)(DISCDiscoveryPlugin *plugin, void *context,
                                         const PRESPsRemoteEndpointRecord *record, bool isNew, void *param,
                                         REDAWorker *worker);
    void (*onAfterLocalEndpointDeletedCallback)(DISCDiscoveryPlugin *plugin, void *context, const MIGRtpsGuid *key,
                                                bool isWriter, void *param);
};

DISCDiscoveryPlugin *DISCPluginManager_registerParticipantDiscoveryPlugin(DISCPluginManager *self,
                                                                          const DISCDiscoveryPluginListener *listener,
                                                                          void *const *listenerParam,
                                                                          REDAWorker *worker);
DISCDiscoveryPlugin *DISCPluginManager_registerEndpointDiscoveryPlugin(DISCPluginManager *self,
                                                                       const DISCDiscoveryPluginListener *listener,
                                                                       void *const *listenerParam, REDAWorker *worker);
// Tells the plug-in that the local participant goes when it was told of its
// enabling, then frees the registration; false when it is not registered.
bool DISCPluginManager_unregisterDiscoveryPlugin(DISCPluginManager *self, DISCDiscoveryPlugin *plugin,
                                                 REDAWorker *worker);
DDS_Long DISCPluginManager_getNumberOfEndpointPlugins(const DISCPluginManager *self);
DDS_Long DISCPluginManager_getNumberOfParticipantPlugins(const DISCPluginManager *self);
void DISCPluginManager_notifyLocalParticipantEnabled(DISCPluginManager *self, REDAWorker *worker);
void DISCDiscoveryPlugin_setUserData(DISCDiscoveryPlugin *self, void *userData);
void *DISCDiscoveryPlugin_getUserData(const DISCDiscoveryPlugin *self);
// The participant whose manager the plug-in is registered with; NULL once
// the manager is shut down.
PRESParticipant *DISCDiscoveryPlugin_getParticipant(const DISCDiscoveryPlugin *self);

// ---- Discovery by hand ----------------------------------------------------------------------------
//
// What accompanies each hand assertion or withdrawal (kept for the record of
// the change; this core's discovery does not order by it).
struct DISCChangeInfo {
    DDS_Octet identifier[16];
    OVXNtpTime timestamp;
};

// A plug-in's value of a cookie: opaque bytes, compared bitwise.
struct DISCCookieValue {
    DDS_Octet value[32];
};

// What a failure reason set by these functions says (0: none given).
enum DISCHandFailureReason {
    DISC_HAND_FAILURE_NONE = 0,
    // The entity is not one that may be asserted here: of this participant
    // or process, or ignored.
    DISC_HAND_FAILURE_REFUSED = 1,
    // An endpoint whose participant is not known.
    DISC_HAND_FAILURE_NO_PARTICIPANT = 2,
    // No entity or cookie of that key or value.
    DISC_HAND_FAILURE_NOT_FOUND = 3,
};

// A cookie handle groups what is asserted under it, so that the group can
// be withdrawn at once; its value names it for removal by value. NULL
// cookie handles are refused; asserting a cookie again replaces its value.
bool DISCDiscoveryPlugin_assertCookie(DISCDiscoveryPlugin *self, std::uint32_t *reason, void *cookie,
                                      const DISCCookieValue *value, REDAWorker *worker);
// Forgets the cookie (what was asserted under it stays, ungrouped).
bool DISCDiscoveryPlugin_removeCookie(DISCDiscoveryPlugin *self, std::uint32_t *reason, void *cookie,
                                      REDAWorker *worker);
// Forgets every cookie of that value; false when there is none.
bool DISCDiscoveryPlugin_removeCookieByValue(DISCDiscoveryPlugin *self, std::uint32_t *reason,
                                             const DISCCookieValue *value, REDAWorker *worker);

// A remote participant, new or changed, under cookie (may be NULL). The
// record is copied. Its lease runs as for one heard on the wire.
bool DISCDiscoveryPlugin_assertRemoteParticipant(DISCDiscoveryPlugin *self, std::uint32_t *reason,
                                                 const DISCParticipantRecord *record, const DISCChangeInfo *change,
                                                 void *cookie, REDAWorker *worker);
// A remote writer or reader (record->isWriter), new or changed, under cookie
// (may be NULL), matched in service (the participant's), reached on locators (when count is 0: its participant's
// default unicast locators that this participant can use). Its participant
// must be known; it goes with it. The record is copied; vendor and
// protocol version left 0 are taken from the participant.
bool DISCDiscoveryPlugin_assertRemoteEndpoint(DISCDiscoveryPlugin *self, std::uint32_t *reason, PRESPsService *service,
                                              const PRESPsRemoteEndpointRecord *record, const OVXNetioLocator *locators,
                                              DDS_Long count, const DISCChangeInfo *change, void *cookie,
                                              REDAWorker *worker);

enum DISCHandEntityKind {
    DISC_HAND_PARTICIPANT = 0,
    DISC_HAND_WRITER = 1,
    DISC_HAND_READER = 2,
};
// Withdraws the remote entity of key (a participant takes its endpoints
// with it), or, with key NULL, every entity of that kind asserted under
// cookie (true also when there was none). Unregistering and removing are
// one here: the entity is gone from discovery and from the service at once.
bool DISCDiscoveryPlugin_withdrawRemote(DISCDiscoveryPlugin *self, std::uint32_t *reason, DISCHandEntityKind kind,
                                        const MIGRtpsGuid *key, void *cookie, const DISCChangeInfo *change,
                                        REDAWorker *worker);

// ---- The wire ------------------------------------------------------------------------------------
//
// Discovery beyond this process: a wire plug-in (RtpsDiscovery.h) is told
// what the local participant announces and of its endpoints, and feeds
// what it hears into the same remote-participant table and builtin-topic
// feeds as the domain bus. A participant of this process is known from the
// bus only: the wire leaves it alone.
//
// The wire's callbacks run with nothing of the manager held, on the thread
// that announces (the event thread for periodic announcements, the thread
// that enables, creates or changes an endpoint otherwise), or on the event
// thread for a lost participant. They may call the DISCPluginManager_wire*
// functions below.
struct DISCPluginManagerWire {
    void *data;
    // The local participant's announcement, new, changed or repeated.
    void (*onLocalParticipant)(void *data, const DISCParticipantRecord *record, REDAWorker *worker);
    // A local endpoint announces record (new or changed), or NULL: it went.
    void (*onLocalEndpoint)(void *data, const MIGRtpsGuid *guid, bool isWriter,
                            const std::shared_ptr<const PRESPsRemoteEndpointRecord> &record, REDAWorker *worker);
    // A remote participant left the table (whatever the reason); its record
    // is marked lost by then.
    void (*onRemoteParticipantLost)(void *data, const MIGRtpsGuid *guid, REDAWorker *worker);
    // A remote endpoint is ignored from now on (on the thread that ignores
    // it): matched already, it is unmatched.
    void (*onRemoteEndpointIgnored)(void *data, const MIGRtpsGuid *guid, REDAWorker *worker);
};

// Installs the wire and replays to it the current announcement and every
// local endpoint announced so far; NULL removes it, waiting for the
// callbacks under way (never call it from one of them).
void DISCPluginManager_setWire(DISCPluginManager *self, const DISCPluginManagerWire *wire, REDAWorker *worker);

enum DISCWireParticipantResult {
    DISC_WIRE_PARTICIPANT_REFUSED = 0,  // ours, of this process, ignored, or out of heap
    DISC_WIRE_PARTICIPANT_NEW = 1,
    DISC_WIRE_PARTICIPANT_KNOWN = 2,  // its lease renewed (and its data updated when revision changed)
};
// An announcement heard on the wire (copied). revision tells whether its
// content changed since the last one of the same participant. Unless
// refused, *filed (when given) is the participant's record in the manager's
// table, where the wire keeps its own state of it (RemoteParticipant.h).
DISCWireParticipantResult DISCPluginManager_assertWireParticipant(
    DISCPluginManager *self, const DISCParticipantRecord *record, std::uint64_t revision, REDAWorker *worker,
    std::shared_ptr<DISCRemoteParticipant> *filed = nullptr);
// An announcement heard on the wire that repeats, octet for octet, the one
// the record was filed with at revision: its lease is renewed, nothing
// else. False when the record no longer holds that announcement (lost, or
// filed since from elsewhere): the announcement is to be asserted in full.
bool DISCPluginManager_renewWireParticipant(DISCPluginManager *self, DISCRemoteParticipant *remote,
                                            std::uint64_t revision);
// The participant said it goes: it is lost at once (false: not known).
bool DISCPluginManager_removeWireParticipant(DISCPluginManager *self, const MIGRtpsGuid *guid, REDAWorker *worker);
// An endpoint of a remote participant announced on the wire (record), or
// gone (NULL): it reaches the builtin-topic feeds.
void DISCPluginManager_assertWireEndpoint(DISCPluginManager *self, const MIGRtpsGuid *guid, bool isWriter,
                                          const std::shared_ptr<const PRESPsRemoteEndpointRecord> &record,
                                          REDAWorker *worker);
// Whether the GUID's participant belongs to this process, or did until a
// few seconds ago (its last announcements may still be on their way).
bool DISCPluginManager_isParticipantOfThisProcess(const MIGRtpsGuid *guid);
