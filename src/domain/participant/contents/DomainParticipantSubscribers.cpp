// The participant's subscribers: creation and deletion, the implicit
// subscriber and the default subscriber QoS. The participant keeps its
// subscribers in a list guarded by its entity lock.
#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockGuard.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/FactoryHooks.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/infrastructure/entity/Entity.h"

using ddsparticipant::kSubmodule;

namespace {

bool legal(DDS_DomainParticipant *self, REDAWorker *worker, const char *method) {
    // Asks about the participant as a whole, with no particular entity. The worker is passed on
    // unchecked, so callers test it for null before they come here.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return false;
    }
    return true;
}

// Runs f under the participant's entity lock; ERROR (logged) when the lock
// cannot be taken.
template <typename F>
DDS_ReturnCode_t underLock(DDS_DomainParticipant *self, const char *method, F &&f) {
    // The guard lives to the end of the function, so f has finished before the lock is let go. The
    // code f returns is passed on; a lambda that cannot fail returns OK.
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = f();
    return result;
}

// Makes a subscriber with a resolved, consistent qos and links it.
DDS_Subscriber *createLinked(DDS_DomainParticipant *self, const DDS_SubscriberQos *qos,
                             const DDS_SubscriberListener *listener, DDS_StatusMask mask, REDAWorker *worker,
                             const char *method) {
    // The subscriber is created enabled only if the participant is enabled and its QoS asks for
    // automatic enabling. Under a participant not yet enabled it starts disabled and waits for
    // DDS_DomainParticipant_enable_subscribersI or an explicit enable.
    const bool enable =
        ddsparticipant::isEnabled(self) && DDS_ParticipantHead_qosI(self)->entity_factory.autoenable_created_entities;
    DDS_Subscriber *subscriber =
        DDS_Subscriber_createI(self, qos, &self->contents.default_datareader_qos, mask, enable, worker);
    // The listener is installed before the subscriber is linked, so a failure needs only the
    // destroy and no unlinking, and the list never shows a subscriber still lacking its listener.
    if (subscriber != nullptr && listener != nullptr && !DDS_Subscriber_install_listenerI(subscriber, listener, mask)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, "listener");
        DDS_Subscriber_destroyI(subscriber, worker);
        subscriber = nullptr;
    }
    if (subscriber != nullptr) {
        // Puts the new subscriber at the head: after creating s1 and then s2 the list reads s2,
        // s1. Both assignments share one hold of the lock, so a walker under the lock sees either
        // the old list or the new one.
        underLock(self, method, [&] {
            subscriber->_next = self->contents.subscribers;
            self->contents.subscribers = subscriber;
            return DDS_RETCODE_OK;
        });
    }
    return subscriber;
}

// Makes a subscriber with qos (the default one resolved) between the
// factory's create hooks.
DDS_Subscriber *createSubscriber(DDS_DomainParticipant *self, const DDS_SubscriberQos *qos,
                                 const DDS_SubscriberListener *listener, DDS_StatusMask mask, REDAWorker *worker,
                                 const char *method) {
    // Initialised even if the caller brings its own QoS, so the finalize at the end needs no
    // condition.
    DDS_SubscriberQos resolved;
    DDS_SubscriberQos_initialize(&resolved);
    DDS_Subscriber *subscriber = nullptr;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Compared by address, so only the constant itself asks for the participant's default.
    if (qos == &DDS_SUBSCRIBER_QOS_DEFAULT) {
        result = underLock(self, method,
                           [&] { return DDS_SubscriberQos_copy(&resolved, &self->contents.default_subscriber_qos); });
        // Set even if the copy failed; the test of result below keeps the incomplete QoS from
        // being used.
        qos = &resolved;
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, "default subscriber QoS");
    } else if (!DDS_SubscriberQos_is_consistentI(qos, DDS_ParticipantHead_qosI(self).get())) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_INCONSISTENT_QOS, 0);
    } else {
        // createLinked works with the q, l and m given to the lambda, which may be other than the
        // outer arguments if the hook layer passes others.
        subscriber = ddshooks::createWithHooks<ddshooks::SubscriberKind>(
            ddshooks::hooksOf(self), qos, listener, mask, DDS_SubscriberListener{},
            [&](const DDS_SubscriberQos *q, const DDS_SubscriberListener *l, DDS_StatusMask m) {
                return createLinked(self, q, l, m, worker, method);
            },
            self);
    }
    // Comes after the creation because qos may point at resolved until then.
    DDS_SubscriberQos_finalize(&resolved);
    return subscriber;
}

// Whether subscriber is one of the participant's live subscribers (a
// deleted or foreign pointer is never read).
bool contains(DDS_DomainParticipant *self, const DDS_Subscriber *subscriber, const char *method) {
    bool found = false;
    // Compares addresses and follows _next only on listed subscribers, which is why an unknown
    // pointer does no harm here. If the lock cannot be taken, found stays false and the caller
    // treats the subscriber as unknown.
    underLock(self, method, [&] {
        for (const DDS_SubscriberImpl *s = self->contents.subscribers; s != nullptr && !found; s = s->_next) {
            found = s == subscriber;
        }
        return DDS_RETCODE_OK;
    });
    return found;
}

// Unlinks and destroys; a refused destruction leaves the subscriber linked.
DDS_ReturnCode_t deleteSubscriber(DDS_DomainParticipant *self, DDS_Subscriber *subscriber, REDAWorker *worker) {
    // Held from before the destruction until the list is mended, so no other thread that takes
    // this lock can walk into the destroyed subscriber in between.
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        return DDS_RETCODE_ERROR;
    }
    // Read now, because after a successful destroy the subscriber's own fields may no longer be
    // used.
    DDS_SubscriberImpl *const next = subscriber->_next;
    const DDS_ReturnCode_t result = DDS_Subscriber_destroyI(subscriber, worker);
    if (result == DDS_RETCODE_OK) {
        // link points at the pointer that leads to each subscriber, so the head needs no special
        // case. In s3, s2, s1, deleting s2 stops with link at s3's _next, which then gets s1. The
        // comparison comes before the step forward, so the destroyed subscriber's _next is not
        // read.
        for (DDS_SubscriberImpl **link = &self->contents.subscribers; *link != nullptr; link = &(*link)->_next) {
            if (*link == subscriber) {
                *link = next;
                break;
            }
        }
        // Cleared so that the implicit subscriber's getter makes a new one instead of returning a
        // destroyed one.
        if (self->contents.implicit_subscriber == subscriber) {
            self->contents.implicit_subscriber = nullptr;
        }
    }
    return result;
}

}  // namespace

// With implicitOnly set, just the implicit subscriber is deleted and the rest are passed over.
// Unlike the deletion of publishers, a refusal does not end the walk: with three subscribers and
// the middle one refusing, the other two still go and the result is false.
bool DDS_DomainParticipant_delete_subscribersI(DDS_DomainParticipant *self, bool implicitOnly, REDAWorker *worker) {
    bool all = true;
    DDS_SubscriberImpl *next = nullptr;
    for (DDS_SubscriberImpl *subscriber = self->contents.subscribers; subscriber != nullptr; subscriber = next) {
        // Saved first, because the subscriber may be gone by the end of this turn.
        next = subscriber->_next;
        // The order of the conditions is the order of work: contained entities are deleted first,
        // and if that fails the subscriber itself is not touched.
        if ((!implicitOnly || subscriber == self->contents.implicit_subscriber) &&
            (DDS_Subscriber_delete_contained_entities(subscriber) != DDS_RETCODE_OK ||
             deleteSubscriber(self, subscriber, worker) != DDS_RETCODE_OK)) {
            all = false;
        }
    }
    return all;
}

// ---- Default subscriber QoS ------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                                       DDS_SubscriberQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_default_subscriber_qos";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET_DEFAULT_QOS %s", "Subscriber");
    // The lock keeps a concurrent change of the default from mixing with this copy. The caller's
    // qos must already be initialised.
    return underLock(self, METHOD_NAME,
                     [&] { return DDS_SubscriberQos_copy(qos, &self->contents.default_subscriber_qos); });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                                       const DDS_SubscriberQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_subscriber_qos";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", "Subscriber");
    DDS_SubscriberQos initial;
    DDS_SubscriberQos_initialize(&initial);
    // Here the constant means the library's default, not the participant's current one, so passing
    // it undoes an earlier setting.
    if (qos == &DDS_SUBSCRIBER_QOS_DEFAULT) {
        DDS_SubscriberQos_get_defaultI(&initial);
        qos = &initial;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!DDS_SubscriberQos_is_consistentI(qos, DDS_ParticipantHead_qosI(self).get())) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else {
        // Only a consistent QoS gets this far, so a refused one leaves the stored default as it
        // was. Subscribers that already exist are not touched here.
        result = underLock(self, METHOD_NAME,
                           [&] { return DDS_SubscriberQos_copy(&self->contents.default_subscriber_qos, qos); });
    }
    DDS_SubscriberQos_finalize(&initial);
    return result;
}

// ---- Subscribers ---------------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_Subscriber *DDS_DomainParticipant_create_subscriber(
    DDS_DomainParticipant *self, const DDS_SubscriberQos *qos, const struct DDS_SubscriberListener *listener,
    DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_subscriber";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return nullptr;
    }
    // Checked on the caller's own listener and mask, before the hooks are involved and before
    // anything has been built that would need undoing.
    if (!DDS_Subscriber_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr || !legal(self, worker, METHOD_NAME)) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "CREATE %s", "Subscriber");
    return createSubscriber(self, qos, listener, mask, worker, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_subscriber(DDS_DomainParticipant *self,
                                                                              DDS_Subscriber *subscriber) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_delete_subscriber";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Must come before the subscriber's entity is used below. One that was already deleted, or
    // that belongs to another participant, is not in the list and gets the same BAD_PARAMETER as
    // null.
    if (subscriber == nullptr || !contains(self, subscriber, METHOD_NAME)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "subscriber");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!legal(self, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s", "Subscriber");
    return ddshooks::deleteWithHooks<ddshooks::SubscriberKind>(
        ddshooks::hooksOf(self), &self->entity, &subscriber->_entity, [&] {
            // If monitoring does not allow the deletion, deleteSubscriber is not called and the
            // subscriber stays linked. Otherwise its result is passed through finish and returned.
            const DDS_MonitoringDeletion monitored(&subscriber->_entity, DDS_MONITORING_SLOT_SUBSCRIBER_DELETE);
            return monitored.allowed() ? monitored.finish(deleteSubscriber(self, subscriber, worker))
                                       : DDS_RETCODE_ERROR;
        });
}

extern "C" DDS_C_API DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriber(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_implicit_subscriber";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    // Legality is checked here because createSubscriber does not check it itself, and before the
    // table area is entered.
    if (worker == nullptr || !legal(self, worker, METHOD_NAME)) {
        return nullptr;
    }
    // Made once, under the table area so that two callers share one.
    REDALockGuard lock(worker, self->table_ea);
    DDS_Subscriber *subscriber = self->contents.implicit_subscriber;
    if (subscriber == nullptr) {
        subscriber =
            createSubscriber(self, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE, worker, METHOD_NAME);
        // Stored before the guard lets go at the return, so a second caller finds it. After a
        // failed creation this stores null again, and the next call makes another attempt. No
        // enabling step follows, since createLinked settles that during creation.
        self->contents.implicit_subscriber = subscriber;
    }
    return subscriber;
}

void DDS_DomainParticipant_enable_subscribersI(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_enable_subscribersI";
    // Held across the walk and the enabling calls, so the list stays fixed while it is being
    // followed.
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return;
    }
    for (DDS_SubscriberImpl *subscriber = self->contents.subscribers; subscriber != nullptr;
         subscriber = subscriber->_next) {
        // Subscribers already enabled are skipped. One that fails is logged and the walk goes on
        // to the next, so a single failure does not leave the rest disabled.
        if (!subscriber->_enabled && DDS_Entity_enable(&subscriber->_entity) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ENABLE_FAILURE_s, "subscriber");
        }
    }
    locked.release();
}
