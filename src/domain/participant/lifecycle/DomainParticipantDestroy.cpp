// Tearing a participant down: one fixed order shared by a failed creation
// and by destruction, which first checks that the application's entities
// are gone and refuses, changing nothing, while any remains.
#include "core/disc/RtpsDiscovery.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/pres/service/PsRemote.h"
#include "core/reda/LockGuard.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/DomainService.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/publication/FlowController.h"
#include "src/topic/ContentFilterRegistry.h"
#include "src/topic/TopicQos.h"
#include "src/publication/PublisherImpl.h"

using ddsparticipant::kSubmodule;

namespace {

constexpr const char *kTeardown = "DDS_DomainParticipant_destroyI";

void check(bool ok, const char *what) {
    if (!ok) {
        DDSLog_exception(kSubmodule, kTeardown, OVX_LOG_DESTRUCTION_FAILURE_s, what);
    }
}

// What the DDS record owns besides its parts; the record itself goes with
// the core participant.
void finalizeRecord(DDS_DomainParticipant *p) {
    DDS_BuiltinService_getI()->releaseState(p);
    DDS_TopicQos_finalize(&p->contents.default_topic_qos);
    DDS_PublisherQos_finalize(&p->contents.default_publisher_qos);
    DDS_SubscriberQos_finalize(&p->contents.default_subscriber_qos);
    DDS_DataWriterQos_finalize(&p->contents.default_datawriter_qos);
    DDS_DataReaderQos_finalize(&p->contents.default_datareader_qos);
    for (char **s :
         {&p->profiles.default_library, &p->profiles.default_profile_library, &p->profiles.default_profile,
          &p->profiles.default_topic_qos_profile.library, &p->profiles.default_topic_qos_profile.profile,
          &p->profiles.default_datawriter_qos_profile.library, &p->profiles.default_datawriter_qos_profile.profile,
          &p->profiles.default_datareader_qos_profile.library, &p->profiles.default_datareader_qos_profile.profile,
          &p->life.participant_name}) {
        OVXOsapiHeap_freeString(*s);
        *s = nullptr;
    }
    delete p->qos_cell;
    p->qos_cell = nullptr;
    delete p->life.enable_mutex;
    delete p->life.listener_mutex;
    delete p->life.enable_changed;
    OVXOsapiSemaphore_delete(p->life.deletion_mutex);
    p->life.enable_mutex = nullptr;
    p->life.listener_mutex = nullptr;
    p->life.enable_changed = nullptr;
    p->life.deletion_mutex = nullptr;
    p->ps_service = nullptr;
    p->globals = nullptr;
}

}  // namespace

void DDS_DomainParticipant_teardownI(DDS_DomainParticipantParts *parts, REDAWorker *worker) {
    PRESParticipant *core = parts->presentation.participant;
    if (parts->configuratorMade) {
        DDS_DomainParticipantConfigurator_removeListenersI(&parts->configurator, worker);
        // Joins the receive threads: from here on no datagram reaches the
        // receiver or, through it, an endpoint that shuts down below.
        if (parts->configurator.netio_configurator != nullptr) {
            OVXNetioConfigurator_setReceiveListener(parts->configurator.netio_configurator, nullptr, worker);
        }
    }
    if (parts->discoveryMade && parts->discovery.wire != nullptr) {
        // Says goodbye on the wire and leaves the receiver while both are
        // there.
        DISCRtpsDiscovery_delete(parts->discovery.wire, worker);
        parts->discovery.wire = nullptr;
    }
    if (parts->rtpsReceiver != nullptr) {
        PRESPsService_attachRtps(parts->service, nullptr, nullptr, nullptr, nullptr);
        MIGRtpsMessageReceiver_delete(parts->rtpsReceiver);
        parts->rtpsReceiver = nullptr;
    }
    if (core != nullptr) {
        check(PRESParticipant_preShutdown(core, worker), "PRESParticipant preShutdown");
    }
    if (parts->discoveryMade) {
        check(DDS_DomainParticipantDiscovery_shutdownI(&parts->discovery, worker), "discovery");
    }
    if (parts->locatorPing != nullptr) {
        check(PRESLocatorPingChannel_shutdown(parts->locatorPing, worker), "locator ping");
    }
    if (parts->liveliness.inter_participant != nullptr) {
        check(PRESInterParticipant_shutdown(parts->liveliness.inter_participant, worker), "liveliness");
    }
    // Only now that the builtin writers that name them are shut down; their
    // periods run on the database thread, which stops below.
    if (parts->participant != nullptr) {
        DDS_DomainParticipant_finalize_flowcontrollersI(parts->participant, worker);
    }
    check(DDS_DomainParticipantPresentation_wakeup(&parts->presentation, worker) == DDS_RETCODE_OK,
          "presentation participant (wakeup)");
    if (parts->service != nullptr) {
        std::uint32_t reason = 0;
        check(PRESPsService_shutdown(parts->service, &reason, worker), "service prefinalize");
    }
    check(DDS_DomainParticipantPresentation_prefinalize(&parts->presentation, worker) == DDS_RETCODE_OK,
          "presentation participant (prefinalize)");
    if (core != nullptr) {
        // What is still reserved through the core goes before the
        // configurator that holds the sockets.
        DDS_DomainParticipantPresentation_release_all_entryportsI(&parts->presentation, true, worker);
    }
    if (parts->configuratorMade) {
        check(DDS_DomainParticipantConfigurator_finalize(&parts->configurator, worker), "transport configurator");
    }
    if (parts->databaseMade) {
        check(DDS_DomainParticipantDatabase_prefinalize(&parts->database, worker), "shut down database");
    }
    if (parts->service != nullptr) {
        std::uint32_t reason = 0;
        check(PRESPsService_delete(parts->service, &reason, worker), "publish/subscribe service");
        parts->service = nullptr;
    }
    DDS_DomainParticipantSecurity_teardownI(&parts->security, parts->participant, core, worker);
    // What the services keep goes once the core is gone: the core calls them until then.
    DDS_DomainServiceReleased released;
    DDS_DomainService_participantReleasedI(parts->participant, &released);
    if (parts->participant != nullptr) {
        // Content-filtered topics hold uses of their filter classes.
        DDS_DomainParticipant_finalize_topicsI(parts->participant, worker);
        DDS_DomainParticipant_finalize_contentfiltersI(parts->participant, worker);
        finalizeRecord(parts->participant);
        parts->participant = nullptr;
    }
    check(DDS_DomainParticipantPresentation_finalize(&parts->presentation, worker) == DDS_RETCODE_OK,
          "presentation participant");
    DDS_DomainService_participantDeletedI(&released);
    if (parts->locatorPing != nullptr) {
        PRESLocatorPingChannel_delete(parts->locatorPing, worker);
        parts->locatorPing = nullptr;
    }
    if (parts->liveliness.inter_participant != nullptr) {
        PRESInterParticipant_delete(parts->liveliness.inter_participant, worker);
        parts->liveliness.inter_participant = nullptr;
    }
    if (parts->discoveryMade) {
        DDS_DomainParticipantDiscovery_finalizeI(&parts->discovery, worker);
        parts->discoveryMade = false;
    }
    if (parts->databaseMade) {
        check(DDS_DomainParticipantDatabase_finalize(&parts->database, worker), "database");
        parts->databaseMade = false;
    }
    if (parts->concurrencyMade) {
        DDS_DomainParticipantConcurrency_finalize(&parts->concurrency, parts->workers);
        parts->concurrencyMade = false;
    }
    DDS_ThreadFactoryAdapter_delete(parts->adapter);
    parts->adapter = nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_destroyI(DDS_DomainParticipant *self, DDS_DomainParticipantFactory *factory) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_destroyI";
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(self->globals);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // One destruction or deletion of the contents at a time: each deletes
    // the implicit and builtin entities it finds, which another would find
    // too and delete under it.
    REDALockGuard deleting(self->life.deletion_mutex);
    if (!deleting.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // The implicit publisher and subscriber go with the participant unless
    // they hold writers or readers; any other group left refuses the
    // destruction.
    if (self->contents.implicit_publisher != nullptr && self->contents.implicit_publisher->_writers == nullptr &&
        DDS_DomainParticipant_destroy_publisherI(self, self->contents.implicit_publisher, worker) == DDS_RETCODE_OK) {
        self->contents.implicit_publisher = nullptr;
    }
    DDS_DomainParticipant_delete_subscribersI(self, true, worker);
    DDS_BuiltinService_getI()->deleteBuiltinEntities(self, worker);
    // Checked first: a refused destruction leaves the participant whole.
    if (!PRESPsService_checkShutdownPrecondition(self->ps_service, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "service has outstanding publisher/subscriber");
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "DDS participant (checkShutdownPrecondition)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (PRESParticipant_hasTopic(self->transports.presentation.participant)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "participant has outstanding topics");
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "DDS participant (checkShutdownPrecondition)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (DDS_DomainService_participantShutdownI(self) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    {
        REDALockGuard lock(factory->mutex);
        if (!lock.held()) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactory_remove_participant_node",
                             OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        } else if (self->life.factory_list_node.node.inlineList != nullptr) {
            REDAInlineList_removeNodeEA(&factory->participantList, &self->life.factory_list_node.node);
        }
    }
    // From here on interface changes are ignored; removing the listeners
    // waits for a callback that is running.
    {
        const REDALockGuard table(worker, self->table_ea);
        self->life.destroying = 1;
    }
    DDS_DomainParticipantParts parts{};
    parts.workers = DDS_DomainParticipantGlobals_get_worker_factoryI();
    parts.adapter = self->threads.thread_factory_adapter;
    parts.concurrencyMade = true;
    parts.concurrency = self->threads.concurrency;
    parts.databaseMade = true;
    parts.database = self->threads.database;
    parts.configuratorMade = true;
    parts.configurator = self->transports.configurator;
    parts.presentation = self->transports.presentation;
    parts.participant = self;
    parts.service = self->ps_service;
    parts.discoveryMade = true;
    parts.discovery = self->discovery;
    parts.liveliness = self->discovery.liveliness;
    parts.locatorPing = self->discovery.locator_ping_channel;
    parts.rtpsReceiver = self->transports.rtps_receiver;
    self->transports.rtps_receiver = nullptr;
    parts.security.bound = parts.security.attached = DDS_ParticipantSecurity_isOnI(self);
    // Given back before the teardown frees it with the participant.
    deleting.release();
    DDS_DomainParticipant_teardownI(&parts, worker);
    return DDS_RETCODE_OK;
}
