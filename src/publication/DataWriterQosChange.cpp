// Changing an existing writer's QoS: set_qos, set_qos_with_profile and
// set_property.
//
// Every check runs before anything changes, so a refusal (by the rules
// here or by the core writer) leaves the writer's record and the core
// writer as they were. The record's QoS is guarded by the writer's entity
// lock (its publisher's area); the lock is left while the core writer takes
// the change, since the core pairs the writer again and that calls the
// listeners of the writer and of its readers.
#include <utility>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/ExclusiveArea.h"
#include "dds_c/dds_c_qos_property.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/qos/ScopedQos.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/infrastructure/qos/FixedPolicies.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/runtime/FactoryAccess.h"

namespace {

// Replaces the QoS of a live writer, whole or one property at a time. The profile and property
// calls build a complete value and hand it to DDS_DataWriter_set_qos, which settles the value to
// apply (the caller's, the before hook's copy or the publisher's default) and passes it to setQos.
// That takes the entity lock and calls setQosLocked, which checks consistency, support,
// immutability and legality in that order, converts the value to a core record and offers it to
// the core writer. Only a change the core accepted is swapped into self->_qos.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
constexpr const char *kSetQos = "DDS_DataWriter_set_qos";

using LocalQos = ScopedQos<DDS_DataWriterQos, DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize>;

// A meta writer of the two object ids that keep no reader state.
bool statelessEntity(const DDS_DataWriterProtocolQosPolicy &p) {
    // Both parts are needed: a writer that is not a meta writer gives false even with one of these
    // ids. The ids are compared in the form the QoS holds, without the low byte that
    // self->_object_id carries.
    return p.meta_entity && (p.rtps_object_id == 0x201 || p.rtps_object_id == 0x100);
}

// What may not change once the writer exists, enabled or not: the
// settings its locators, channels, loans and identity were made from.
struct ImmutableRule {
    const char *name;
    // Logged first, under the infrastructure submodule, when set.
    const char *detail;
    // True means the two values differ, which refuses the request. The kept value is the writer's
    // present one, so the lock that guards it must be held.
    bool (*changed)(const DDS_DataWriterQos &kept, const DDS_DataWriterQos &next);
};

// checkImmutable walks this from top to bottom and stops at the first difference, so a request
// that changes both unicast and multi_channel is reported as unicast. A policy that is absent here
// is not thereby free to change: the core writer may still refuse it in setQosLocked.
constexpr ImmutableRule kImmutable[] = {
    {"selection", "enabled_transports",
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         return &k.transport_selection != &n.transport_selection &&
                !DDS_StringSeq_equals(&k.transport_selection.enabled_transports,
                                      &n.transport_selection.enabled_transports);
     }},
    {"unicast", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         return !DDS_TransportUnicastQosPolicy_is_equalI(&k.unicast, &n.unicast, DDS_BOOLEAN_FALSE);
     }},
    {"encapsulation", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         return !DDS_TransportEncapsulationQosPolicy_is_equalI(&k.encapsulation, &n.encapsulation);
     }},
    {"multi_channel", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         return !DDS_MultiChannelQosPolicy_equals(&k.multi_channel, &n.multi_channel);
     }},
    {"transfer_mode", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         // Only this flag is compared; a difference elsewhere in transfer_mode is not noticed by
         // this rule.
         return k.transfer_mode.shmem_ref_settings.enable_data_consistency_check !=
                n.transfer_mode.shmem_ref_settings.enable_data_consistency_check;
     }},
    {"writer_resource_limits.initialize_writer_loaned_sample", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         return k.writer_resource_limits.initialize_writer_loaned_sample !=
                n.writer_resource_limits.initialize_writer_loaned_sample;
     }},
    {"protocol.vendor_specific_entity", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         return k.protocol.vendor_specific_entity != n.protocol.vendor_specific_entity;
     }},
    {"protocol.meta_entity", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         return k.protocol.meta_entity != n.protocol.meta_entity;
     }},
    {"protocol.stateless_entity", nullptr,
     [](const DDS_DataWriterQos &k, const DDS_DataWriterQos &n) {
         // The meta_entity rule above has passed by now, so the answers can differ only for a meta
         // writer whose object id enters or leaves the pair. Going from 0x201 to 0x100 passes here
         // and is left to the object id test in checkImmutable; going from 0x201 to 0x300 is
         // refused here.
         return statelessEntity(k.protocol) != statelessEntity(n.protocol);
     }},
};

// Settings equal to the present ones pass, which lets a caller read the QoS, edit one policy and
// set the whole value back, as DDS_DataWriter_set_property does.
DDS_ReturnCode_t checkImmutable(const DDS_DataWriter *self, const DDS_DataWriterQos &next) {
    for (const ImmutableRule &rule : kImmutable) {
        if (rule.changed(self->_qos, next)) {
            if (rule.detail != nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, kSetQos, DDS_LOG_IMMUTABLE_POLICY_s, rule.detail);
            }
            DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_IMMUTABLE_POLICY_s, rule.name);
            return DDS_RETCODE_IMMUTABLE_POLICY;
        }
    }
    // 0 keeps the object id the writer has; no other may be asked for.
    if (next.protocol.rtps_object_id != 0 && next.protocol.rtps_object_id != self->_object_id >> 8) {
        // The writer's stored id has an extra low byte, hence the shift in the test. With
        // _object_id 0x00000203 the shift gives 0x2, so a request for 0 or 2 gets past and a
        // request for 3 ends here.
        DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_IMMUTABLE_POLICY_s, "protocol");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return DDS_RETCODE_OK;
}

// The rules, the conversion and the core change, under the writer's entity
// lock (left only while the core takes the change).
DDS_ReturnCode_t setQosLocked(DDS_DataWriter *self, const DDS_DataWriterQos *qos, REDAWorker *worker) {
    // The steps below read and replace self->_qos, so the calling thread must already be inside
    // the writer's exclusive area. A writer without an area (_ea null) is exempt.
    OVX_ASSERT(self->_entity._ea == nullptr ||
               REDAWorker_isInExclusiveArea(DDS_DomainEntity_get_workerI(&self->_entity), self->_entity._ea));
    DDS_DomainParticipant *participant = self->_entity._participant;
    DDS_DataWriterViewsI views;
    // One set of views serves both the consistency rules and the conversion, so both judge the
    // value by the same participant and topic. The configurator in it is read once more after the
    // core call, to settle _locators_pending.
    DDS_DataWriter_fill_viewsI(views, participant, self->_topic, self->_plugin, worker);
    // Creation always chooses the writer's object id itself.
    const DDS_Boolean objectIdAutomatic = DDS_BOOLEAN_TRUE;
    // With objectIdAutomatic true, the rule that forbids a chosen object id together with channels
    // cannot refuse here; an id that differs from the writer's is caught by checkImmutable
    // instead.
    if (!DDS_DataWriterQos_is_consistentI(qos, &views.participant, &objectIdAutomatic, &views.topic)) {
        DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_INCONSISTENT_QOS, 0);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    if (!DDS_DataWriterQos_is_supportedI(qos)) {
        DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_UNSUPPORTED_s, "DataWriter QoS");
        return DDS_RETCODE_UNSUPPORTED;
    }
    DDS_ReturnCode_t result = checkImmutable(self, *qos);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant),
                                    DDS_ParticipantHead_of(participant)->entity._ea, worker)) {
        DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // The record's new value is made before the core changes, so that
    // nothing can fail after it did.
    LocalQos next;
    // The record needs a value of its own, since qos may be the local of DDS_DataWriter_set_qos,
    // which ends with that call. On an early return LocalQos releases the copy.
    if ((result = DDS_DataWriterQos_copy(&next.qos, qos)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_COPY_FAILURE_s, "DDS_DataWriterQos");
        return result;
    }
    // The record borrows strings and octets from qos, so qos must stay alive and unchanged until
    // the core call has returned.
    PRESPsWriterQos core{};
    result = DDS_DataWriterQos_to_presentation_qosI(qos, &core, &views.participant, self->_object_id, &views.topic);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kSetQos, OVX_LOG_ANY_FAILURE_s, "interpret writer QoS");
    } else {
        std::uint32_t reason = PRES_RETCODE_OK;
        // Other threads and listeners may enter the writer while the lock is out, so a conclusion
        // drawn from self->_qos before this point may no longer hold after it. The branches below
        // read the record afresh.
        DDS_Entity_unlock(&self->_entity);
        const bool taken = PRESPsWriter_setQos(self->_writer, &reason, &core, worker);
        // The lock is retaken before the core's answer is examined, because the refusal and the
        // success branch both use self->_qos.
        if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
            result = DDS_RETCODE_ERROR;
        } else if (!taken) {
            // The core answers with a code and not with a policy's name. For an immutable policy
            // the two values are therefore compared again to find a name to log; when none is
            // found, the general message is written.
            result = DDS_ReturnCode_from_presentation_return_codeI(reason);
            const char *fixed = result == DDS_RETCODE_IMMUTABLE_POLICY
                                    ? DDS_EndpointQos_changedFixedPolicyI(self->_qos, *qos)
                                    : nullptr;
            if (fixed != nullptr) {
                DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_IMMUTABLE_POLICY_s, fixed);
            } else {
                DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_SET_FAILURE_s, "writer QoS");
            }
        } else {
            // The swap cannot fail as a copy could, and it leaves the old value in next.qos. The
            // monitoring call needs that old value beside the new one, so it must come after the
            // swap and before LocalQos releases the old value on return.
            std::swap(next.qos, self->_qos);
            DDS_Monitoring_pushQosChangesI(&self->_entity, next.qos, self->_qos);
            // A disabled core writer has taken the writer's own locators.
            self->_locators_pending = self->_locators_pending && views.participant.configurator == nullptr;
        }
    }
    // Reached after a failed conversion, a refusal and a success alike, so the arrays are released
    // once on each path.
    DDS_DataWriterQos_free_presentation_qosI(&core);
    return result;
}

DDS_ReturnCode_t setQos(DDS_DataWriter *self, const DDS_DataWriterQos *qos) {
    // Printing is only a diagnostic: its failure is logged and the change goes on.
    if (DDS_DataWriterQos_log(qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_PRINTING_QOS_FAILURE_s, "DDS_DataWriterQos");
    }
    REDAWorker *worker = ddsparticipant::workerOf(self->_entity._participant, kSetQos);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // setQosLocked returns early from several checks; unlocking here covers those returns in one
    // place.
    const DDS_ReturnCode_t result = setQosLocked(self, qos, worker);
    DDS_Entity_unlock(&self->_entity);
    return result;
}

}  // namespace

// Hooks bracket the change, and the cookie returned by the before hook is handed to the after
// hook. The after hook runs on failure too, with a null cookie when the before hook was not
// called. A bad argument returns before either of them.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_qos(DDS_DataWriter *self, const DDS_DataWriterQos *qos) {
    if (DDS_DataWriter_checkI(self, kSetQos) == nullptr || DDS_Argument_isMissingI(qos, kSubmodule, kSetQos, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    DDS_DomainParticipantFactory *factory = DDS_Entity_get_participant_factoryI(&self->_entity);
    const DDS_FactoryEntityListener *hooks = factory != nullptr ? DDS_FactoryAccess_entityListenerI(factory) : nullptr;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    // The before hook may change the QoS: it gets a copy, which is then the
    // QoS (a copy of DDS_DATAWRITER_QOS_DEFAULT is an ordinary value).
    LocalQos local;
    if (hooks != nullptr && hooks->on_before_DataWriter_set_qos != nullptr) {
        if ((result = DDS_DataWriterQos_copy(&local.qos, qos)) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, kSetQos, OVX_LOG_FAILED_TO_COPY_TEMPLATE, "DataWriter QoS");
        } else {
            // A hook that leaves a code other than DDS_RETCODE_OK in result stops the change:
            // setQos is skipped and the after hook receives that code.
            cookie = hooks->on_before_DataWriter_set_qos(&self->_entity, &local.qos, &result, hooks->listener_data);
            qos = &local.qos;
        }
    } else if (qos == &DDS_DATAWRITER_QOS_DEFAULT) {
        // The default is recognized by the address of the sentinel, not by its content. The topic
        // name is passed along because the publisher's default is asked for by topic.
        result = DDS_Publisher_get_default_datawriter_qos_w_topic_name(
            self->_publisher, &local.qos, DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(self->_topic)));
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, kSetQos, DDS_LOG_GET_FAILURE_s, "default writer qos");
        }
        qos = &local.qos;
    }
    if (result == DDS_RETCODE_OK) {
        result = setQos(self, qos);
    }
    if (hooks != nullptr && hooks->on_after_DataWriter_set_qos != nullptr) {
        hooks->on_after_DataWriter_set_qos(&self->_entity, result, cookie, hooks->listener_data);
    }
    return DDS_Monitoring_onQosChangedI(&self->_entity, DDS_MONITORING_SLOT_WRITER_QOS, result);
}

// The profile's writer QoS for the writer's topic, the names resolved
// through the publisher's defaults.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_qos_with_profile(DDS_DataWriter *self,
                                                                          const char *library_name,
                                                                          const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_DataWriter_set_qos_with_profile";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    LocalQos local;
    // The resolved value then goes through DDS_DataWriter_set_qos, so it meets the same hooks and
    // checks as a caller's own. A profile that cannot be resolved returns its code before any hook
    // runs.
    const DDS_ReturnCode_t result = DDS_DomainParticipant_get_qos_from_profileI(
        self->_entity._participant, &local.qos, library_name, profile_name,
        DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(self->_topic)), METHOD_NAME,
        &self->_publisher->_profile_names);
    return result == DDS_RETCODE_OK ? DDS_DataWriter_set_qos(self, &local.qos) : result;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_property(DDS_DataWriter *self, const char *property_name,
                                                                  const char *value, DDS_Boolean propagate) {
    static const char *const METHOD_NAME = "DDS_DataWriter_set_property";
    if (DDS_DataWriter_checkI(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(property_name, kSubmodule, METHOD_NAME, "property_name") ||
        DDS_Argument_isMissingI(value, kSubmodule, METHOD_NAME, "value")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET PROPERTY");
    LocalQos local;
    // One property is changed by setting the whole QoS again. The edit is made on a local copy, so
    // a failure before the set leaves the writer as it was.
    if (DDS_DataWriter_get_qos(self, &local.qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "writer QoS");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_PropertyQosPolicyHelper_assert_property(&local.qos.property, property_name, value, propagate) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss, "assert property with name ", property_name);
        return DDS_RETCODE_ERROR;
    }
    // A refusal of any kind, an immutable policy included, reaches the caller as
    // DDS_RETCODE_ERROR; the particular reason is found only in the log.
    if (DDS_DataWriter_set_qos(self, &local.qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "qos");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
