// What a participant holds of publishers: their creation and deletion, the
// implicit publisher and the default publisher QoS.
#include <mutex>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/IntrusiveList.h"
#include "core/reda/LockGuard.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/EnableChildren.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/entity/FactoryHooks.h"
#include "src/publication/PublisherImpl.h"
#include "src/publication/PublisherQos.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"

using ddsparticipant::kSubmodule;

// A const object at namespace scope has internal linkage in C++. This extern declaration ahead of
// the definition gives the template external linkage, so dropping it would hide the symbol from
// other translation units.
extern const OVXLogMessageTemplate DDS_LOG_DELETE_PUBLISHER;
const OVXLogMessageTemplate DDS_LOG_DELETE_PUBLISHER = {0x020F00A1, "deleted publisher\n"};

namespace {

// Used by createInArea when the QoS leaves the level at -1.
constexpr DDS_Long kPublisherAreaLevel = 30;

// Asynchronous batching blocks only on the semaphore.
bool unsupportedBatching(const DDS_PublisherQos *qos, const char *method) {
    // The blocking kind counts only while asynchronous batching is on: with
    // disable_asynchronous_batch set, any kind passes. Both creation and the setter of the default
    // QoS call this, so an unsupported kind is refused before it is used or stored.
    const DDS_AsynchronousPublisherQosPolicy &a = qos->asynchronous_publisher;
    if (!a.disable_asynchronous_batch && a.asynchronous_batch_blocking_kind != DDS_SEMAPHORE_BLOCKING_KIND) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_UNSUPPORTED_s, "batch blocking kind");
        return true;
    }
    return false;
}

DDS_ReturnCode_t copyDefault(DDS_DomainParticipant *self, DDS_PublisherQos *out, const DDS_PublisherQos *in) {
    // Serves both directions: the participant's stored default is the source when reading and the
    // target when setting. The entity lock covers the whole copy, so a reader cannot see a default
    // that another thread has half written through here.
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_copy_default_publisher_qosI", DDS_LOG_LOCK_ENTITY_FAILURE,
                         0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_PublisherQos_copy(out, in);
    return result;
}

// The publisher in a new exclusive area of the level its QoS asks for.
DDS_Publisher *createInArea(DDS_DomainParticipant *self, bool *needsEnable, const DDS_PublisherQos *qos,
                            const DDS_PublisherListener *listener, DDS_StatusMask mask, REDAWorker *worker) {
    // A level of -1 stands for "not chosen" and becomes 30; any other value is taken as it is, so
    // 40 stays 40 and 0 stays 0.
    const int level = qos->exclusive_area_level == -1 ? kPublisherAreaLevel : qos->exclusive_area_level;
    REDAExclusiveArea *ea = DDS_DomainParticipant_get_ref_counting_exclusive_area(self, level, "PUBLISHER_EA", false);
    if (ea == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_create_publisher_disabledI", OVX_LOG_CREATION_FAILURE_ss,
                         "EA:", "PUBLISHER_EA");
        return nullptr;
    }
    DDS_Publisher *publisher = DDS_DomainParticipant_make_publisherI(needsEnable, self, qos, ea, worker);
    // DDS_DomainParticipant_make_publisherI has already put the publisher in the participant's
    // list, so a listener that cannot be installed calls for the full destroy, which also unlinks
    // it. *needsEnable may still be true afterwards; enableNew tests for null first.
    if (publisher != nullptr && listener != nullptr && !DDS_Publisher_install_listenerI(publisher, listener, mask)) {
        DDS_DomainParticipant_destroy_publisherI(self, publisher, worker);
        publisher = nullptr;
    }
    return publisher;
}

// A new publisher, not yet enabled; *needsEnable tells whether to enable it.
DDS_Publisher *createDisabled(DDS_DomainParticipant *self, bool *needsEnable, const DDS_PublisherQos *qos,
                              const DDS_PublisherListener *listener, DDS_StatusMask mask, REDAWorker *worker) {
    // Checks and resolves the arguments, then creates between the factory hooks. It stops short of
    // enabling so that a caller holding the table area can let go of it first, as the implicit
    // publisher's getter does.
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_publisher_disabledI";
    *needsEnable = false;
    // A publisher's listener has the writer listener's shape.
    if (!DDS_DataWriter_check_listener_maskI(reinterpret_cast<const DDS_DataWriterListener *>(listener), mask,
                                             DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    // Initialised before the first break and finalized after the loop, so each way out of the loop
    // releases it. It must also outlive the creation, because qos may point at it.
    DDS_PublisherQos defaults;
    DDS_PublisherQos_initialize(&defaults);
    DDS_Publisher *publisher = nullptr;
    // A loop that runs once: break is the jump to the shared cleanup below, with publisher still
    // null.
    do {
        // The default is recognised by address, not by content. A caller's own copy of
        // DDS_PUBLISHER_QOS_DEFAULT is taken as an explicit QoS and does not pick up the
        // participant's default.
        if (qos == &DDS_PUBLISHER_QOS_DEFAULT) {
            if (copyDefault(self, &defaults, &self->contents.default_publisher_qos) != DDS_RETCODE_OK) {
                break;
            }
            qos = &defaults;
        }
        // Runs after the default has been resolved, so it judges the values that will be used, and
        // it takes the participant's QoS into account as well.
        if (!DDS_PublisherQos_is_consistentI(qos, DDS_ParticipantHead_qosI(self).get())) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
            break;
        }
        if (unsupportedBatching(qos, METHOD_NAME)) {
            break;
        }
        if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
            break;
        }
        // The lambda builds from the q, l and m it is handed, not from the outer qos, listener and
        // mask, so whatever the hook layer passes on is what takes effect. needsEnable is captured
        // and filled in from inside the creation.
        publisher = ddshooks::createWithHooks<ddshooks::PublisherKind>(
            ddshooks::hooksOf(self), qos, listener, mask, DDS_PublisherListener{},
            [&](const DDS_PublisherQos *q, const DDS_PublisherListener *l, DDS_StatusMask m) {
                return createInArea(self, needsEnable, q, l, m, worker);
            },
            self);
    } while (false);
    DDS_PublisherQos_finalize(&defaults);
    // Reached by every failure after the listener check, so the log shows the specific cause, if
    // one was logged, followed by this general line.
    if (publisher == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "publisher");
    }
    return publisher;
}

// Enables a new publisher when asked; a publisher that cannot be enabled
// is deleted.
DDS_Publisher *enableNew(DDS_DomainParticipant *self, DDS_Publisher *publisher, bool needsEnable, REDAWorker *worker) {
    // A null publisher passes straight through, so callers can hand over the result of
    // createDisabled unchecked. A publisher that needs no enabling is returned as it was created.
    if (publisher == nullptr || !needsEnable) {
        return publisher;
    }
    // By now the publisher is listed and may have been stored as the implicit one, so a failure
    // has to undo both before null is returned.
    const DDS_ReturnCode_t result = DDS_Entity_enable(&publisher->_entity);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_create_publisher", OVX_LOG_ENABLE_FAILURE_s, "publisher");
        DDS_DomainParticipant_destroy_publisherI(self, publisher, worker);
        if (self->contents.implicit_publisher == publisher) {
            self->contents.implicit_publisher = nullptr;
        }
        return nullptr;
    }
    return publisher;
}

}  // namespace

extern "C" DDS_C_API DDS_Publisher *DDS_DomainParticipant_create_publisher(DDS_DomainParticipant *self,
                                                                           const DDS_PublisherQos *qos,
                                                                           const DDS_PublisherListener *listener,
                                                                           DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_publisher";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "CREATE %s", "Publisher");
    bool needsEnable = false;
    // Creation and enabling are two steps joined by needsEnable. The caller sees either a
    // publisher that passed both or null.
    DDS_Publisher *publisher = createDisabled(self, &needsEnable, qos, listener, mask, worker);
    return enableNew(self, publisher, needsEnable, worker);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_publisher(DDS_DomainParticipant *self,
                                                                             DDS_Publisher *publisher) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_delete_publisher";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(publisher, kSubmodule, METHOD_NAME, "publisher")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s", "Pu");
    // The checks below sit inside the lambda, so they run as part of the hooked deletion and their
    // return codes become its outcome.
    return ddshooks::deleteWithHooks<ddshooks::PublisherKind>(
        ddshooks::hooksOf(self), &self->entity, &publisher->_entity, [&] {
            // The entity is passed on only if the publisher is valid. For an invalid one the check
            // gets null and judges the operation without it; the next test then rejects the
            // publisher.
            if (!DDS_DomainParticipantGlobals_is_operation_legalI(
                    self->globals, self->table_ea, DDS_Publisher_is_validI(publisher) ? &publisher->_entity : nullptr,
                    worker)) {
                DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "publisher");
                return DDS_RETCODE_ILLEGAL_OPERATION;
            }
            // Validity is tested before _participant is read, and the order matters. A valid
            // publisher of another participant is refused too, since it is not in this
            // participant's list.
            if (!DDS_Publisher_is_validI(publisher) || publisher->_entity._participant != self) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "publisher");
                return DDS_RETCODE_PRECONDITION_NOT_MET;
            }
            // Monitoring is asked before anything is destroyed: when it does not allow the
            // deletion, the publisher stays as it was and the caller gets ERROR. Otherwise the
            // result of the destruction goes through finish, and what that returns decides the
            // rest.
            const DDS_MonitoringDeletion monitored(&publisher->_entity, DDS_MONITORING_SLOT_PUBLISHER_DELETE);
            if (!monitored.allowed()) {
                return DDS_RETCODE_ERROR;
            }
            const DDS_ReturnCode_t result =
                monitored.finish(DDS_DomainParticipant_destroy_publisherI(self, publisher, worker));
            if (result != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "publisher");
                return result;
            }
            DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, DDS_LOG_DELETE_PUBLISHER, 0);
            return DDS_RETCODE_OK;
        });
}

extern "C" DDS_C_API DDS_Publisher *DDS_DomainParticipant_get_implicit_publisher(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_implicit_publisher";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "GET IMPLICIT PUB");
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    // Made under the participant's table area, so that two threads never
    // make two.
    bool needsEnable = false;
    // Set only by the thread that made the publisher, so that just this thread goes on to enable
    // it.
    bool created = false;
    REDALockGuard table(worker, self->table_ea);
    if (!table.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "tableEA");
        return nullptr;
    }
    // The test and the store happen under one hold of the table area. If creation fails the field
    // stays null, and the next call tries again.
    if (self->contents.implicit_publisher == nullptr) {
        self->contents.implicit_publisher =
            createDisabled(self, &needsEnable, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0, worker);
        created = self->contents.implicit_publisher != nullptr;
    }
    // Taken into a local while the area is still held, because the field may change once it is
    // released.
    DDS_Publisher *publisher = self->contents.implicit_publisher;
    // Released before enabling, so that enableNew does not run inside the table area. Another
    // caller may therefore receive the publisher before its enabling has finished.
    table.release();
    return created ? enableNew(self, publisher, needsEnable, worker) : publisher;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_publisher_qos(DDS_DomainParticipant *self,
                                                                                      DDS_PublisherQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_default_publisher_qos";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET_DEFAULT_QOS %s", "Pu");
    // The caller's qos is the target and must already be initialised, as it is copied into rather
    // than constructed.
    return copyDefault(self, qos, &self->contents.default_publisher_qos);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos(DDS_DomainParticipant *self,
                                                                                      const DDS_PublisherQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_publisher_qos";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", "Pu");
    DDS_PublisherQos initial;
    DDS_PublisherQos_initialize(&initial);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    do {
        // Passing the default constant resets the participant's default to what
        // DDS_PublisherQos_get_defaultI supplies. In creation the same constant means the
        // participant's current default instead.
        if (qos == &DDS_PUBLISHER_QOS_DEFAULT) {
            result = DDS_PublisherQos_get_defaultI(&initial);
            if (result != DDS_RETCODE_OK) {
                break;
            }
            qos = &initial;
        }
        if (!DDS_PublisherQos_is_consistentI(qos, DDS_ParticipantHead_qosI(self).get())) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
            result = DDS_RETCODE_INCONSISTENT_POLICY;
            break;
        }
        if (unsupportedBatching(qos, METHOD_NAME)) {
            result = DDS_RETCODE_UNSUPPORTED;
            break;
        }
        // Reached only after both checks, so a rejected QoS leaves the old default untouched.
        // Existing publishers are not changed here; later ones pick it up when they are created
        // with the default constant.
        result = copyDefault(self, &self->contents.default_publisher_qos, qos);
    } while (false);
    DDS_PublisherQos_finalize(&initial);
    return result;
}

// ---- The list of publishers -----------------------------------------------------------------

DDS_Publisher *DDS_DomainParticipant_make_publisherI(bool *needsEnable, DDS_DomainParticipant *self,
                                                     const DDS_PublisherQos *qos, REDAExclusiveArea *ea,
                                                     REDAWorker *worker) {
    // Creation reports through needsEnable whether the publisher still has to be enabled. The
    // participant's default writer QoS is handed over by address.
    DDS_Publisher *publisher =
        DDS_Publisher_createI(needsEnable, self, qos, &self->contents.default_datawriter_qos, ea, worker);
    if (publisher == nullptr) {
        return nullptr;
    }
    // The guard lives exactly as long as the if statement. New publishers go to the front, so
    // making A, B and C in turn gives the list C, B, A.
    if (const DDS_EntityLock locked(&self->entity); locked.held()) {
        REDAIntrusiveList_pushFront(self->contents.publisher_list, publisher);
    }
    return publisher;
}

DDS_ReturnCode_t DDS_DomainParticipant_destroy_publisherI(DDS_DomainParticipant *self, DDS_Publisher *publisher,
                                                          REDAWorker *worker) {
    // Comes first because it can refuse: on any result but OK the publisher is still linked and
    // still the implicit one if it was. After it succeeds, the publisher is unlinked and
    // forgotten, and released last because the steps before still use it.
    const DDS_ReturnCode_t result = DDS_Publisher_destroy_groupI(publisher, worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (const DDS_EntityLock locked(&self->entity); locked.held()) {
        REDAIntrusiveList_remove(self->contents.publisher_list, publisher);
    }
    // Without this the implicit publisher's getter would hand out a released object; with null it
    // makes a new one on its next call.
    if (self->contents.implicit_publisher == publisher) {
        self->contents.implicit_publisher = nullptr;
    }
    DDS_Publisher_releaseI(publisher, worker);
    return DDS_RETCODE_OK;
}

DDS_Publisher *DDS_DomainParticipant_first_publisherI(DDS_DomainParticipant *participant) {
    // The lock covers only the read of the head, so the result is a snapshot: nothing here keeps
    // the publisher alive after the return. Null means an empty list or a lock that could not be
    // taken.
    DDS_EntityLock locked(&participant->entity);
    if (!locked.held()) {
        return nullptr;
    }
    DDS_Publisher *first = participant->contents.publisher_list;
    return first;
}

void DDS_DomainParticipant_enable_publishersI(DDS_DomainParticipant *participant) {
    // A failure is logged and goes no further, as there is no return value to tell the caller.
    if (!DDS_Entity_enable_childrenI(&participant->entity, &participant->contents.publisher_list)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, "DDS_DomainParticipant_enable_publishersI",
                         OVX_LOG_ENABLE_FAILURE_s, "publisher");
    }
}

bool DDS_DomainParticipant_delete_publishersI(DDS_DomainParticipant *participant, REDAWorker *worker) {
    // Deletion unlinks the head; a refusing publisher stops the walk.
    for (DDS_Publisher *p = DDS_DomainParticipant_first_publisherI(participant); p != nullptr;
         p = DDS_DomainParticipant_first_publisherI(participant)) {
        // The contained entities go first, then the publisher itself. The head is read anew on
        // each turn because p is gone by then. With the list C, B, A and a refusing B, C is
        // deleted, B and A stay, and the result is false.
        if (DDS_Publisher_delete_contained_entities(p) != DDS_RETCODE_OK ||
            DDS_DomainParticipant_destroy_publisherI(participant, p, worker) != DDS_RETCODE_OK) {
            return false;
        }
    }
    return true;
}

void DDS_DomainParticipant_assert_writers_livelinessI(DDS_DomainParticipant *participant, REDAWorker *worker) {
    // Held for the whole walk, so the list cannot change under it through the functions that take
    // this lock. Each publisher's own lock is taken inside it, which fixes the order: participant
    // first, then publisher.
    const DDS_EntityLock participantLocked(&participant->entity);
    if (!participantLocked.held()) {
        return;
    }
    for (DDS_Publisher *p = participant->contents.publisher_list; p != nullptr; p = p->_next) {
        const DDS_EntityLock publisherLocked(&p->_entity);
        // A publisher that cannot be locked is skipped, and the others still get their assertion.
        if (!publisherLocked.held()) {
            continue;
        }
        for (DDS_DataWriter *w = p->_writers; w != nullptr; w = w->_next) {
            // Writers with another liveliness kind are left alone, since in DDS the participant's
            // assertion counts only for the manual-by-participant kind.
            if (w->_qos.liveliness.kind == DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS && w->_writer != nullptr) {
                PRESPsWriter_assertLiveliness(w->_writer, nullptr, worker);  // a disabled writer has none to assert
            }
        }
    }
}
