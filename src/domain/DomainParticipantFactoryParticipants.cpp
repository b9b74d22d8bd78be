// Participants through the factory: creation and deletion with the entity
// hooks, the factory's participant list and its lookups.
#include <cstring>
#include <exception>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockGuard.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/participant/DomainParticipantQosCheck.h"
#include "src/domain/DomainService.h"
#include "src/runtime/Arguments.h"

using ddsparticipant::kSubmodule;

// Creates, deletes and finds participants on behalf of one factory, with a mutex-guarded intrusive
// list as the shared record of those in use. Creation validates the arguments and QoS, lets the
// before-creation hook adjust or veto them, builds the participant, counts it, registers its
// types, lists it and may then enable it. Once a participant is counted, a failed step undoes the
// work through the public delete call, which lowers the count again. Lookups and the shutdown log
// share one locked walk of the list, while the sequence getter does its own walk because it must
// also size the output.
DDS_SEQUENCE_DEFINE(DDS_DomainParticipantSeq, DDS_DomainParticipant *, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

namespace {

// Walks the participant list under the factory mutex; visit answers true to stop.
template <typename Visit>
bool walk(DDS_DomainParticipantFactory *self, const char *method, Visit visit) {
    // The lock spans the whole walk, so visit runs with the factory mutex held and should only
    // inspect the participant or note its pointer. The step to n->next happens after visit
    // returns, so visit must not unlink the node it was given.
    REDALockGuard lock(self->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return false;
    }
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&self->participantList); n != nullptr; n = n->next) {
        // The cast works only while the REDAInlineListNode is the first member of
        // DDS_DomainParticipantFactoryListNode, so that both share one address. Moving that member
        // would break this walk and the one in get_participants.
        auto *node = reinterpret_cast<DDS_DomainParticipantFactoryListNode *>(n);
        if (visit(node->participant, node->domain_id)) {
            break;
        }
    }
    // A failed unlock answers false even though the visits have already run. The lookups therefore
    // test this result before they hand out what visit found, and drop a match in that case.
    if (!lock.release()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_MUTEX_GIVE_FAILURE, 0);
        return false;
    }
    return true;
}

// Builds a participant, lists it and leaves it disabled. The optional enable output receives the
// factory's auto-enable setting and is written only on the way to success, so a caller that passes
// it must initialize it. NULL means that the caller does not want the setting.
DDS_DomainParticipant *createDisabled(DDS_DomainParticipantFactory *self, DDS_Boolean *enable, DDS_DomainId_t domainId,
                                      const DDS_DomainParticipantQos *qos,
                                      const DDS_DomainParticipantListener *listener, DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_participant_disabledI";
    OVXOsapiActivityGuard activity(0, "CREATE %s", "DP");
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    if (domainId < 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         "domainId must be between 0 and 2147483647.");
        return nullptr;
    }
    if (DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return nullptr;
    }
    if (!DDS_DomainParticipant_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    // The worker itself is fetched further down; this call makes sure that the factory exists
    // first. Asking for it also fixes the factory's resource_limits from here on, even if this
    // creation fails at a later check.
    if (DDS_DomainParticipantFactory_get_worker_factoryI(self, nullptr) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "worker factory");
        return nullptr;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(globals);
    // The two NULL entity arguments reflect that no participant exists yet. The delete path makes
    // the same check but passes the participant's entity.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(globals, nullptr, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    // The QoS in force: the factory's default, or the hook's copy.
    DDS_DomainParticipantQos working;
    // This must come before the finalizer is set up, because every return below it finalizes
    // working, whether or not anything was copied into it. The object also has to outlive the
    // creation calls, since inForce may point to it.
    DDS_DomainParticipantQos_initialize(&working);
    struct Finalizer {
        DDS_DomainParticipantQos *qos;
        ~Finalizer() { DDS_DomainParticipantQos_finalize(qos); }
    } finalizer{&working};
    const DDS_DomainParticipantQos *inForce = qos;
    // The default is recognized by the address of DDS_PARTICIPANT_QOS_DEFAULT, not by its content.
    // A caller's own QoS with equal values takes the other branch and is used as it stands.
    if (qos == &DDS_PARTICIPANT_QOS_DEFAULT) {
        if (DDS_DomainParticipantFactory_get_default_participant_qos(self, &working) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                             "Default DDS_DomainParticipantQos\n");
            return nullptr;
        }
        inForce = &working;
    }
    if (DDS_DomainParticipantQos_is_consistentI(inForce, nullptr, domainId) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        return nullptr;
    }
    const DDS_RtpsWellKnownPorts_t &ports = inForce->wire_protocol.rtps_well_known_ports;
    // When the domain gain does not exceed the participant gain, high domain numbers would run
    // into the port offsets of other participants. With a domain gain of 2 and a participant gain
    // of 250 the limit is 250 / 2 = 125: domain 124 passes, while domain 125 is refused because
    // 125 * 2 equals the offset of participant index 1 in domain 0. A domain gain of 0 cannot tell
    // domains apart, and testing it first also avoids a division by zero.
    if (ports.domain_id_gain <= ports.participant_id_gain &&
        (ports.domain_id_gain == 0 || domainId >= ports.participant_id_gain / ports.domain_id_gain)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "domainId");
        return nullptr;
    }
    // The ports of the domain must fit: its multicast ports, and the
    // unicast ports of index 0.
    if (!DDS_RtpsWellKnownPorts_isUnicastValid(&ports, domainId, 0) ||
        !DDS_RtpsWellKnownPorts_isMulticastValid(&ports, domainId)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "domainId (ports out of range)");
        return nullptr;
    }
    const DDS_FactoryEntityListener &hooks = self->entityListener;
    // The copy is zeroed, so a hook called for a creation without a listener sees empty callbacks
    // instead of stale memory. The hook edits this copy and the caller's const listener stays
    // untouched.
    DDS_DomainParticipantListener listenerCopy{};
    if (listener != nullptr) {
        listenerCopy = *listener;
    }
    DDS_StatusMask maskCopy = mask;
    void *cookie = nullptr;
    if (hooks.on_before_participant_created != nullptr) {
        // The hook may change the QoS, so it needs a private copy. If the default was asked for,
        // working already holds it and the copy is skipped, which also avoids copying the object
        // onto itself.
        if (inForce != &working && DDS_DomainParticipantQos_copy(&working, inForce) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "qos");
            return nullptr;
        }
        inForce = &working;
        DDS_ReturnCode_t veto = DDS_RETCODE_OK;
        cookie = hooks.on_before_participant_created(domainId, &working, &listenerCopy, &maskCopy, &veto,
                                                     hooks.listener_data);
        // A veto ends the creation before any participant exists, so there is nothing to count or
        // delete. The after hook still runs, with a NULL entity and the veto code, so that it can
        // deal with the cookie its partner returned.
        if (veto != DDS_RETCODE_OK) {
            if (hooks.on_after_participant_created != nullptr) {
                hooks.on_after_participant_created(nullptr, veto, cookie, hooks.listener_data);
            }
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant");
            return nullptr;
        }
        // A creation without a listener stays without one unless the hook changed the mask. For
        // example, a NULL listener whose mask went from 0 to a nonzero value now uses
        // listenerCopy, whereas an unchanged mask keeps NULL. A listener given by the caller is
        // replaced by the copy in either case.
        listener = listener != nullptr || maskCopy != mask ? &listenerCopy : nullptr;
        mask = maskCopy;
    }
    DDS_DomainParticipant *participant =
        DDS_DomainParticipant_createI(self, domainId, inForce, listener, mask, globals, self->threadListenerData);
    if (hooks.on_after_participant_created != nullptr) {
        hooks.on_after_participant_created(participant != nullptr ? &participant->entity : nullptr, DDS_RETCODE_OK,
                                           cookie, hooks.listener_data);
    }
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    // The count rises before the first step that can fail into delete_participant, because that
    // call asserts a count above 0 and lowers it. From 0, a failed registration thus goes to 1 and
    // back to 0. It also means that a participant is counted before it is listed.
    self->participantCount.fetch_add(1);
    // From here a failure takes the participant apart; so does an exception
    // (a C++ allocation on a full heap), which must not leave it listed.
    try {
        if (!DDS_DomainParticipant_register_creation_typesI(participant, inForce, true) ||
            !DDS_DomainParticipantSecurity_createMessageTopicsI(participant, inForce, worker)) {
            DDS_DomainParticipantFactory_delete_participant(self, participant);
            return nullptr;
        }
        {
            // The inner block limits the lock to the list insertion, so the service call after it
            // does not run under this guard.
            REDALockGuard lock(self->mutex);
            if (!lock.held()) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
                DDS_DomainParticipantFactory_delete_participant(self, participant);
                return nullptr;
            }
            // The node is part of the participant, so listing it allocates nothing and cannot fail
            // for lack of memory. Both fields are filled in before the node is linked, because a
            // walk reads them as soon as it gets the mutex.
            participant->life.factory_list_node.participant = participant;
            participant->life.factory_list_node.domain_id = domainId;
            // Adding at the front makes walks go from newest to oldest, which decides the winner
            // when several participants match a lookup.
            REDAInlineList_addNodeToFrontEA(&self->participantList, &participant->life.factory_list_node.node);
        }
        if (!DDS_DomainService_participantMadeI(participant)) {
            DDS_DomainParticipantFactory_delete_participant(self, participant);
            return nullptr;
        }
        if (enable != nullptr) {
            *enable = self->qos.entity_factory.autoenable_created_entities;
        }
    } catch (const std::exception &) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "participant");
        DDS_DomainParticipantFactory_delete_participant(self, participant);
        return nullptr;
    }
    return participant;
}

}  // namespace

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabled(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id, const DDS_DomainParticipantQos *qos,
    const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask) {
    return createDisabled(self, nullptr, domain_id, qos, listener, mask);
}

// Creates the participant as the disabled variant does, then enables it if the factory QoS asks
// for that. It is already in the factory's list before it is enabled, so a lookup on another
// thread can return it while it is still disabled.
extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id, const DDS_DomainParticipantQos *qos,
    const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask) {
    DDS_Boolean enable = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant = createDisabled(self, &enable, domain_id, qos, listener, mask);
    if (participant != nullptr && enable) {
        OVXOsapiActivityGuard activity(0, "CREATE %s", "DP");
        // Starting from a failure code lets an exception and a refused enable share the cleanup
        // below: if DDS_Entity_enable throws, the assignment does not happen and this value
        // remains.
        DDS_ReturnCode_t enabled = DDS_RETCODE_OUT_OF_RESOURCES;
        try {
            enabled = DDS_Entity_enable(&participant->entity);
        } catch (const std::exception &) {
            // A C++ allocation on a full heap: the participant goes.
        }
        if (enabled != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactory_create_participant", OVX_LOG_ANY_s,
                             "ERROR: Failed to auto-enable entity\n");
            DDS_DomainParticipantFactory_delete_participant(self, participant);
            return nullptr;
        }
    }
    return participant;
}

// Runs the before hook, the legality check and the destruction in turn, each only if the previous
// one left result at OK, and then reports the outcome to the after hook. Creation also uses it as
// its cleanup, so it must accept a participant that is counted but not yet listed.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participant(
    DDS_DomainParticipantFactory *self, DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_delete_participant";
    // This test comes before the check of self, so deleting NULL succeeds even with a NULL
    // factory.
    if (participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (ddsparticipant::checkSelf(participant, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s", "DP");
    const DDS_FactoryEntityListener &hooks = self->entityListener;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (hooks.on_before_participant_deleted != nullptr) {
        // The hook can veto by setting result. The participant then stays intact and counted, and
        // the caller receives the hook's code.
        cookie = hooks.on_before_participant_deleted(&participant->entity, &result, hooks.listener_data);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_DELETE_TEMPLATE, "on_before_delete");
        }
    }
    if (result == DDS_RETCODE_OK) {
        REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(participant->globals);
        if (!DDS_DomainParticipantGlobals_is_operation_legalI(participant->globals, nullptr, &participant->entity,
                                                              worker)) {
            DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "participant");
            result = DDS_RETCODE_ILLEGAL_OPERATION;
        }
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_DomainParticipant_destroyI(participant, self);
        // The count falls only after a completed destruction. A participant that refuses to go
        // remains counted and so keeps blocking deletion of the factory.
        if (result == DDS_RETCODE_OK) {
            OVX_ASSERT(self->participantCount.load() > 0);
            self->participantCount.fetch_sub(1);
        } else {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "participant");
        }
    }
    // The after hook runs for vetoed, illegal and failed deletions too, so each cookie from the
    // before hook comes back together with the final result. Only the argument checks at the top
    // return without calling it.
    if (hooks.on_after_participant_deleted != nullptr) {
        // The participant's address only: after a deletion it names no
        // object any more.
        hooks.on_after_participant_deleted(reinterpret_cast<DDS_Entity *>(participant), result, cookie,
                                           hooks.listener_data);
    }
    return result;
}

void DDS_DomainParticipantFactory_log_remaining_participantsI(DDS_DomainParticipantFactory *self) {
    int n = 0;
    // The visitor answers false each time, so the walk covers the whole list and n numbers the log
    // lines from 1. The result of walk can be ignored because it logs its own lock failures.
    walk(self, "DDS_DomainParticipantFactory_deleteI", [&n](DDS_DomainParticipant *p, DDS_Long) {
        ++n;
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactory_deleteI",
                         DDS_LOG_IDENTIFY_OUTSTANDING_PARTICIPANT_dsg, n,
                         p->life.participant_name != nullptr ? p->life.participant_name : "(no name)", p->guid.hostId,
                         p->guid.appId, p->guid.instanceId, p->guid.objectId);
        return false;
    });
}

// ---- Lookups ------------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_lookup_participant";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP %s", "DP");
    DDS_DomainParticipant *found = nullptr;
    const bool ok = walk(self, METHOD_NAME, [&](DDS_DomainParticipant *p, DDS_Long domain) {
        // Vendor-specific participants are passed over here, though the lookups by name and by key
        // do return them. If two ordinary participants A and then B were created in domain 3, the
        // answer is B, as the newest comes first in the list.
        if (domain == domain_id && !p->life.protocol.vendor_specific_entity) {
            found = p;
        }
        return found != nullptr;
    });
    // The pointer is returned after the mutex is released and without taking a reference, so the
    // caller must see to it that nobody deletes the participant while it is in use. The same holds
    // for the other lookups.
    return ok ? found : nullptr;
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_name(
    DDS_DomainParticipantFactory *self, const char *participant_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_lookup_participant_by_name";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(participant_name, kSubmodule, METHOD_NAME, "participant_name")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP %s %s", "DP", participant_name);
    DDS_DomainParticipant *found = nullptr;
    const bool ok = walk(self, METHOD_NAME, [&](DDS_DomainParticipant *p, DDS_Long) {
        // Unnamed participants are skipped before the comparison, since strcmp needs two real
        // strings. The match is exact and case-sensitive, and among equal names the newest
        // participant wins.
        if (p->life.participant_name != nullptr && std::strcmp(p->life.participant_name, participant_name) == 0) {
            found = p;
        }
        return found != nullptr;
    });
    return ok ? found : nullptr;
}

extern "C" DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(
    DDS_DomainParticipantFactory *self, const DDS_BuiltinTopicKey_t *key) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP %s", "DP");
    DDS_DomainParticipant *found = nullptr;
    const bool ok = walk(self, METHOD_NAME, [&](DDS_DomainParticipant *p, DDS_Long) {
        // The four key words form the GUID in the order host, application, instance and object, so
        // all four must match.
        if (OVXOsapiGuid_equals(p->guid, MIGRtpsGuid{key->value[0], key->value[1], key->value[2], key->value[3]})) {
            found = p;
        }
        return found != nullptr;
    });
    return ok ? found : nullptr;
}

extern "C" DDS_C_API DDS_Entity *DDS_DomainParticipantFactory_lookup_entity(DDS_DomainParticipantFactory *self,
                                                                            const DDS_BuiltinTopicKey_t *key) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_lookup_entity";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP ENTITY");
    // A participant holds no other entity that a key names.
    if (key->value[3] != MIG_RTPS_ENTITYID_PARTICIPANT) {
        return nullptr;
    }
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(self, key);
    return p != nullptr ? &p->entity : nullptr;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participants(
    DDS_DomainParticipantFactory *self, DDS_DomainParticipantSeq *participants) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_participants";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(participants, kSubmodule, METHOD_NAME, "participants")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET PARTICIPANTS");
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDALockGuard lock(self->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    // The count serves as an estimate of the room needed. It can exceed the list length, because a
    // participant under creation is counted before it is listed. The list itself decides what is
    // returned.
    const DDS_Long count = self->participantCount.load();
    const bool owned = DDS_DomainParticipantSeq_has_ownership(participants);
    // Only a sequence that owns its buffer may be grown, and one that is already large enough
    // keeps its size. A loaned buffer stays as the caller supplied it.
    if (owned && DDS_DomainParticipantSeq_get_maximum(participants) < count &&
        !DDS_DomainParticipantSeq_set_maximum(participants, count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_Long maximum = DDS_DomainParticipantSeq_get_maximum(participants);
    DDS_DomainParticipantSeq_set_length(participants, 0);
    DDS_Long length = 0;
    REDAInlineListNode *n = REDAInlineList_getFirst(&self->participantList);
    // The length grows one step ahead of each store, because a sequence gives references only to
    // elements within its length. The loop also stops at maximum: with three participants and a
    // loaned buffer of two, the two newest are stored and the leftover node leads to
    // DDS_RETCODE_OUT_OF_RESOURCES.
    for (; n != nullptr && length < maximum; n = n->next) {
        DDS_DomainParticipantSeq_set_length(participants, length + 1);
        *DDS_DomainParticipantSeq_get_reference(participants, length) =
            reinterpret_cast<DDS_DomainParticipantFactoryListNode *>(n)->participant;
        ++length;
    }
    if (n != nullptr) {
        if (!owned) {
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
            result = DDS_RETCODE_OUT_OF_RESOURCES;
        } else {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "length inconsistent with max_length");
        }
    }
    // The sequence is already filled at this point, so an error from the unlock does not mean that
    // it is empty.
    if (!lock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

// Reports the counter, not the length of the list. While a creation is between counting and
// listing its participant, this can answer 1 although get_participants returns an empty sequence.
extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipantFactory_get_participant_count(DDS_DomainParticipantFactory *self, DDS_Long *count) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_participant_count";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(count, kSubmodule, METHOD_NAME, "count")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDALockGuard lock(self->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    *count = self->participantCount.load();
    // The output is written before the unlock, so count holds the value even when a failed unlock
    // turns the result into an error.
    return lock.release() ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}
