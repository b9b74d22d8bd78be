// Changing and reading back an existing reader's QoS. The record's QoS and
// the core reader's change together under the reader's entity lock: a
// refusal by either leaves both as they were.
#include <utility>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/thread/ActivityContext.h"
#include "dds_c/dds_c_qos_property.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/qos/FixedPolicies.h"
#include "src/infrastructure/qos/ScopedQos.h"
#include "src/infrastructure/value/ReturnCode.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicImpl.h"

namespace {

// Changes and reads a live reader's QoS. Every change ends in DDS_DataReader_set_qos: the profile
// and property variants build a QoS of their own and pass it on. From there setQos checks that the
// call is legal and takes the entity lock, and setQosLocked checks the new QoS, copies it,
// converts it for the core reader and swaps it into the record once the core has accepted it. The
// lock is given up around the core call, because that call can run listeners.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

using LocalQos = ScopedQos<DDS_DataReaderQos, DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize>;

// The checks, the conversion and the core change of set_qos, with qos
// resolved, under the reader's entity lock (left only while the core
// matches the reader again), so that concurrent changes see each other's
// result.
DDS_ReturnCode_t setQosLocked(DDS_DataReader *self, const DDS_DataReaderQos *qos, REDAWorker *worker,
                              const char *method) {
    // An entity without an exclusive area passes; otherwise the worker must already be inside it,
    // which setQos arranges by locking first.
    OVX_ASSERT(self->_entity._ea == nullptr || REDAWorker_isInExclusiveArea(worker, self->_entity._ea));
    DDS_DomainParticipant *participant = self->_entity._participant;
    DDS_DataReaderQosCheckI check{};
    // The snapshot stays in a named local because check keeps only the pointer taken from it; a
    // temporary would be gone before the consistency check reads it.
    const DDS_ParticipantQosSnapshot participantQos = DDS_ParticipantHead_qosI(DDS_ParticipantHead_of(participant));
    check.participant = participantQos.get();
    check.current = &self->_qos;
    check.enabled = self->_enabled;
    if (!DDS_DataReaderQos_is_consistentI(qos, check)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_INCONSISTENT_QOS, 0);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    // The shift drops the low 8 bits of the object id: 0x00012307 becomes 0x123.
    // DDS_DataReader_get_qos reports the number in the same form, so a QoS that was read and
    // passed back carries the id this check is given.
    DDS_ReturnCode_t result =
        DDS_DataReaderQos_check_changeI(&self->_qos, qos, self->_topic->_key_kind, self->_object_id >> 8);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // The copy is made before the core is touched. If it fails, nothing has changed; once the core
    // has accepted, only a swap is left, which needs no further policy copy.
    LocalQos next;
    if ((result = DDS_DataReaderQos_copy(&next.qos, qos)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_COPY_FAILURE_s, "DDS_DataReaderQos");
        return result;
    }
    // From here on core and multicast need their releases at the end of the function, so failures
    // are recorded in result instead of returning early.
    PRESPsReaderQos core;
    PRESPsReaderQos_initialize(&core);
    DDS_TransportMulticastQosPolicy multicast;
    DDS_TransportMulticastQosPolicy_initialize(&multicast);
    std::uint32_t reason = PRES_RETCODE_OK;
    bool withLocators = false;
    result = DDS_DataReader_to_presentation_qosI(self, qos, &multicast, &core, &withLocators, worker);
    if (result == DDS_RETCODE_OK) {
        // The core matches the reader again, which calls the listeners of
        // its writers and of itself: no area is held meanwhile.
        DDS_Entity_unlock(&self->_entity);
        // The outcome is kept in taken and reason and judged only after the lock is held again,
        // because the branches below read and write the record.
        const bool taken = PRESPsReader_setQos(self->_reader, &reason, &core, worker);
        if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
            result = DDS_RETCODE_ERROR;
        } else if (!taken) {
            result = DDS_ReturnCode_from_presentation_return_codeI(reason);
            // Only an immutable-policy refusal is searched for the policy that differs; without a
            // name, or for another refusal, the general message is logged.
            const char *fixed = result == DDS_RETCODE_IMMUTABLE_POLICY
                                    ? DDS_EndpointQos_changedFixedPolicyI(self->_qos, *qos)
                                    : nullptr;
            if (fixed != nullptr) {
                DDSLog_exception(kSubmodule, method, DDS_LOG_IMMUTABLE_POLICY_s, fixed);
            } else {
                DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, "reader QoS");
            }
        } else {
            // After the swap next holds the previous QoS. The monitoring call can thus be given
            // both old and new, and the old one is released together with next.
            std::swap(next.qos, self->_qos);
            DDS_Monitoring_pushQosChangesI(&self->_entity, next.qos, self->_qos);
            // A disabled core reader has taken the reader's own locators.
            self->_locators_pending = self->_locators_pending && !withLocators;
        }
    }
    // Reached after a failed conversion as well as after a core refusal or success, so both locals
    // are released on each of these paths.
    DDS_DataReaderQos_release_presentation_qosI(&core);
    DDS_TransportMulticastQosPolicy_finalize(&multicast);
    return result;
}

DDS_ReturnCode_t setQos(DDS_DataReader *self, const DDS_DataReaderQos *qos, const char *method) {
    DDS_DomainParticipant *participant = self->_entity._participant;
    REDAWorker *worker = ddsparticipant::workerOf(participant, method);
    // The worker is tested first because the legality check needs it. Both tests come before the
    // lock, so this return has nothing to unlock.
    if (worker == nullptr ||
        !DDS_ParticipantHead_legalI(DDS_ParticipantHead_of(participant), self->_entity._ea, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = setQosLocked(self, qos, worker, method);
    DDS_Entity_unlock(&self->_entity);
    return result;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_qos(DDS_DataReader *self, DDS_DataReaderQos *qos) {
    static const char *const METHOD_NAME = "DDS_DataReader_get_qos";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET QOS");
    if (DDS_Entity_lock(&self->_entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // Only the copy is made under the lock; its failure is logged after the unlock.
    DDS_ReturnCode_t result = DDS_DataReaderQos_copy(qos, &self->_qos);
    DDS_Entity_unlock(&self->_entity);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DDS_DataReaderQos");
        return result;
    }
    // Overwrites the copied field with the id the reader really has: an object id of 0x00012307 is
    // reported as 0x123.
    qos->protocol.rtps_object_id = self->_object_id >> 8;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_qos(DDS_DataReader *self, const DDS_DataReaderQos *qos) {
    static const char *const METHOD_NAME = "DDS_DataReader_set_qos";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    LocalQos resolved;
    // Recognised by address, not by value. The default then comes from the subscriber for this
    // reader's topic, and resolved must outlive the setQos call because qos points into it.
    if (qos == &DDS_DATAREADER_QOS_DEFAULT) {
        const DDS_ReturnCode_t result =
            DDS_Subscriber_get_default_datareader_qos_w_topic_name(self->_subscriber, &resolved.qos, self->_topic_name);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "default datareader qos with topic name");
            return result;
        }
        qos = &resolved.qos;
    }
    // The change is an argument here, so it has finished, successfully or not, before the
    // monitoring hook runs. The caller receives what the hook returns.
    return DDS_Monitoring_onQosChangedI(&self->_entity, DDS_MONITORING_SLOT_READER_QOS, setQos(self, qos, METHOD_NAME));
}

// The profile's reader QoS for the reader's topic, the names resolved
// through the subscriber's defaults.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_qos_with_profile(DDS_DataReader *self,
                                                                          const char *library_name,
                                                                          const char *profile_name) {
    static const char *const METHOD_NAME = "DDS_DataReader_set_qos_with_profile";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    LocalQos local;
    const DDS_ReturnCode_t result =
        DDS_DomainParticipant_get_qos_from_profileI(self->_entity._participant, &local.qos, library_name, profile_name,
                                                    self->_topic_name, METHOD_NAME, &self->_subscriber->_profile_names);
    // The address of a local QoS never equals the default marker, so the profile's values are
    // applied as they are. A failed lookup returns its own code and leaves the reader alone.
    return result == DDS_RETCODE_OK ? DDS_DataReader_set_qos(self, &local.qos) : result;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_property(DDS_DataReader *self, const char *property_name,
                                                                  const char *value, DDS_Boolean propagate) {
    static const char *const METHOD_NAME = "DDS_DataReader_set_property";
    if (DDS_DataReader_is_bad_selfI(self, METHOD_NAME) ||
        DDS_Argument_isMissingI(property_name, kSubmodule, METHOD_NAME, "property_name") ||
        DDS_Argument_isMissingI(value, kSubmodule, METHOD_NAME, "value")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET PROPERTY");
    // The property is edited in a private copy, so a failure before set_qos leaves the reader
    // unchanged.
    LocalQos local;
    if (DDS_DataReader_get_qos(self, &local.qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "qos");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_PropertyQosPolicyHelper_assert_property(&local.qos.property, property_name, value, propagate) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_ss, "assert property with name ", property_name);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DataReader_set_qos(self, &local.qos);
    // Whatever code set_qos gives, such as an immutable or inconsistent policy, the caller sees
    // the general error; the specific cause is only in the log.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "qos");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
