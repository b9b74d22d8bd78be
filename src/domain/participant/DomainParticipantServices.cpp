// Services the participant offers to libraries built on this one: disabling
// before deletion, queries into builtin discovery and the publish/subscribe
// service, signing, and the type monitoring handles.
#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/topic/TypeRegistry.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/security/ForwarderSlots.h"
#include "src/runtime/CallbackGuard.h"
#include "src/infrastructure/entity/Entity.h"

using ddsparticipant::kSubmodule;

// Takes the participant out of service in two steps: the presentation layer's pre-shutdown first,
// then discovery. A participant that isn't enabled has nothing to stop and gets OK straight away.
// A missing worker or a failed pre-shutdown returns ERROR before discovery is touched.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_disableI(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_disableI";
    if (!ddsparticipant::isEnabled(self)) {
        return DDS_RETCODE_OK;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr || !PRESParticipant_preShutdown(self->transports.presentation.participant, worker)) {
        return DDS_RETCODE_ERROR;
    }
    // Keeps a repeated call from shutting discovery down twice. The flag is tested after the
    // pre-shutdown, so on an enabled participant a repeat still runs that step before it returns
    // OK here.
    if (self->discovery.shut_down) {
        return DDS_RETCODE_OK;
    }
    if (!DDS_DomainParticipantDiscovery_shutdownI(&self->discovery, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "discovery");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_Long DDS_DomainParticipant_get_matched_builtin_endpoint_countI(DDS_DomainParticipant *self,
                                                                                        DDS_UnsignedLong object_id) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_matched_builtin_endpoint_countI";
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // Both the worker and the publish/subscribe service are needed for the lookup. When both are
    // null the log names the worker, as that is the one the conditional tests first.
    if (worker == nullptr || self->ps_service == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, worker == nullptr ? "worker" : "service");
        return 1;
    }
    return PRESPsService_getMatchedEndpointCountByOid(self->ps_service, object_id, worker);
}

// The count comes straight from the discovery base plug-in. In contrast to the endpoint count
// above, nothing is logged here and the plug-in's answer is returned unchanged.
extern "C" DDS_C_API DDS_Long
DDS_DomainParticipant_getParticipantAnnouncementWriterDestinationCountI(DDS_DomainParticipant *self) {
    return DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementChannelDestinationCount(
        ddsparticipant::baseOf(&self->discovery), DDS_DomainParticipant_get_workerI(self));
}

extern "C" DDS_C_API DDS_Long
DDS_DomainParticipant_get_remaining_participant_writer_resend_countI(DDS_DomainParticipant *self) {
    return DISCSimpleParticipantDiscoveryBasePlugin_getRemainingParticipantWriterResendCount(
        ddsparticipant::baseOf(&self->discovery), DDS_DomainParticipant_get_workerI(self));
}

// ---- Builtin discovery reader listeners ----------------------------------------------------------

namespace {

// Sorts builtin discovery readers by the plug-in that owns them: the announcement readers belong
// to the base plug-in, the configuration readers to spdp2_plugin. NONE stands for an object id
// that neither group contains.
enum class DiscReader { NONE, ANNOUNCEMENT, CONFIGURATION };

// Several ids fold into one kind, and the getter and setter below pass on the kind's plug-in call
// but not the id. The bootstrap, plain and secure announcement readers therefore reach the same
// listener call, and so do the two configuration readers. A new reader id needs a case here, or
// both functions treat it as unknown.
DiscReader discReaderOf(DDS_UnsignedLong objectId) {
    switch (objectId) {
        case MIG_RTPS_ENTITYID_SPDP_BOOTSTRAP_READER:
        case MIG_RTPS_ENTITYID_SPDP_READER:
        case MIG_RTPS_ENTITYID_SPDP_SECURE_READER:
            return DiscReader::ANNOUNCEMENT;
        case MIG_RTPS_ENTITYID_SPDP_CONFIG_READER:
        case MIG_RTPS_ENTITYID_SPDP_CONFIG_SECURE_READER:
            return DiscReader::CONFIGURATION;
        default:
            return DiscReader::NONE;
    }
}

// Whether the participant runs the plug-in that owns the reader.
bool hasReader(const DDS_DomainParticipant *self, DiscReader reader) {
    // Each kind is tested through the pointer that the listener calls below will use, so a true
    // result means that pointer isn't null. NONE has no owner and gives false.
    return reader == DiscReader::ANNOUNCEMENT    ? ddsparticipant::baseOf(&self->discovery) != nullptr
           : reader == DiscReader::CONFIGURATION ? self->discovery.spdp2_plugin != nullptr
                                                 : false;
}

}  // namespace

// Returns 0 on success and 1 on failure. An object id that discReaderOf doesn't know makes no
// plug-in call: it is logged, returns 1, and *listener isn't written.
extern "C" DDS_C_API int DDS_DomainParticipant_getBuiltinDiscReaderListener(DDS_DomainParticipant *self,
                                                                            const void **listener,
                                                                            DDS_UnsignedLong object_id) {
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(self);
    const DiscReader reader = discReaderOf(object_id);
    // Only the branch for the reader's kind is evaluated, so just one plug-in is asked for its
    // listener.
    const bool got =
        reader == DiscReader::ANNOUNCEMENT ? DISCSimpleParticipantDiscoveryBasePlugin_getAnnouncementReaderListener(
                                                 ddsparticipant::baseOf(&self->discovery), listener, worker)
        : reader == DiscReader::CONFIGURATION ? DISCSimpleParticipantDiscoveryPlugin2_getConfigReaderListener(
                                                    self->discovery.spdp2_plugin, listener, worker)
                                              : false;
    if (!got) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_getBuiltinDiscReaderListener",
                         OVX_LOG_FAILED_TO_GET_TEMPLATE, "builtin disc reader listener");
        return 1;
    }
    return 0;
}

// Separates two kinds of failure. A known reader whose plug-in isn't running gives a warning and
// UNSUPPORTED; an unknown object id, or a plug-in that refuses the listener, gives an exception
// log and ERROR.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_setBuiltinDiscReaderListener(DDS_DomainParticipant *self,
                                                                                         DDS_UnsignedLong object_id,
                                                                                         const void *listener) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_setBuiltinDiscReaderListener";
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(self);
    const DiscReader reader = discReaderOf(object_id);
    // NONE has to be let through here: hasReader answers false for it too, so without the first
    // test an unknown id would come back as UNSUPPORTED instead of falling through to ERROR below.
    if (reader != DiscReader::NONE && !hasReader(self, reader)) {
        DDSLog_paramString(OVX_LOG_BIT_WARN, kSubmodule, METHOD_NAME,
                           "builtin disc reader listener, reader (OID: 0x%08X) doesn't exist\n",
                           static_cast<unsigned>(object_id));
        return DDS_RETCODE_UNSUPPORTED;
    }
    const bool set =
        reader == DiscReader::ANNOUNCEMENT ? DISCSimpleParticipantDiscoveryBasePlugin_setAnnouncementReaderListener(
                                                 ddsparticipant::baseOf(&self->discovery), listener, worker)
        : reader == DiscReader::CONFIGURATION ? DISCSimpleParticipantDiscoveryPlugin2_setConfigReaderListener(
                                                    self->discovery.spdp2_plugin, listener, worker)
                                              : false;
    if (!set) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "builtin disc reader listener");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// ---- Signing -----------------------------------------------------------------------------------
// The security plug-ins sign with the local identity and verify with the
// identity of a peer the participant authenticated.

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_verify_remote_participant_signed_dataI(
    DDS_DomainParticipant *self, const DDS_GUID_t *remote, const DDS_OctetSeq *data, const DDS_OctetSeq *signature) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_verify_remote_participant_signed_dataI";
    // FALSE covers more than a signature that doesn't match: a rejected self, a null remote and a
    // missing worker give the same answer. data and signature aren't looked at here; they go to
    // the presentation layer as they came.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr || remote == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The key's words are in network order.
    auto word = [remote](int i) {
        // Word i takes bytes 4*i to 4*i+3, most significant first, so the result doesn't depend on
        // the host's byte order. For example, with i = 1 and bytes 4 to 7 holding 0A 0B 0C 0D, the
        // word is 0x0A0B0C0D. The casts to unsigned come before the shifts because an octet would
        // otherwise be promoted to int, and 0x80 << 24 doesn't fit in a 32-bit int.
        const DDS_Octet *o = remote->value + 4 * i;
        return static_cast<DDS_UnsignedLong>(o[0]) << 24 | static_cast<DDS_UnsignedLong>(o[1]) << 16 |
               static_cast<DDS_UnsignedLong>(o[2]) << 8 | static_cast<DDS_UnsignedLong>(o[3]);
    };
    // The four words cover the 16 bytes of the key. The braces fill the members in declaration
    // order, so the words have to stay in the order 0 to 3.
    const MIGRtpsGuid guid{word(0), word(1), word(2), word(3)};
    return PRESParticipant_verifyRemoteParticipantSignedDataI(self->transports.presentation.participant, &guid, data,
                                                              signature, worker)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// Note the parameter order: the output, signature, comes before the input, data. The forwarding
// call takes data without const, hence the cast. FALSE is also the answer when self is rejected or
// no worker is available.
extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_private_signI(DDS_DomainParticipant *self,
                                                                     DDS_OctetSeq *signature,
                                                                     const DDS_OctetSeq *data) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_private_signI";
    // workerOf runs only once checkSelf has accepted self. Either failure leaves the worker null,
    // so the single test below covers both.
    REDAWorker *worker =
        ddsparticipant::checkSelf(self, METHOD_NAME) != nullptr ? ddsparticipant::workerOf(self, METHOD_NAME) : nullptr;
    if (worker == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DomainParticipantTrustPlugins_forwardPrivateSign(self->transports.presentation.participant, signature,
                                                                const_cast<DDS_OctetSeq *>(data), worker);
}

// The size comes from the security plug-in through the same forwarding layer as private_signI.
// When self is rejected or there is no worker, the plug-in isn't asked and the result is 0.
extern "C" DDS_C_API DDS_Long DDS_DomainParticipant_get_max_private_signature_sizeI(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_max_private_signature_sizeI";
    REDAWorker *worker =
        ddsparticipant::checkSelf(self, METHOD_NAME) != nullptr ? ddsparticipant::workerOf(self, METHOD_NAME) : nullptr;
    if (worker == nullptr) {
        return 0;
    }
    return DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(
        self->transports.presentation.participant, worker);
}

// The last parameter has no name and isn't read, so both of its values give the same result.
// status is written only after each check has passed; on an earlier return the caller's structure
// is left as it was.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status_ex(
    DDS_DomainParticipant *self, DDS_DomainParticipantProtocolStatus *status, DDS_Boolean) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_participant_protocol_status_ex";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (status == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The guard lives until the function returns, so the legality check and the filling of status
    // both run under this activity. The format and its argument give "GET PROTOCOL STATUS".
    OVXOsapiActivityGuard activity(0, "GET %s STATUS", "PROTOCOL");
    // Needs the worker, which is why it follows the worker lookup. A refusal has its own code,
    // ILLEGAL_OPERATION, distinct from the ERROR of a missing worker.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->entity._ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Nothing reaches this participant through an RTPS interpreter.
    return DDS_DomainParticipantProtocolStatus_initialize(status);
}

// Makes the self and status checks itself, so that a bad argument is logged under this function's
// name; the _ex variant then repeats them. The TRUE it passes has no influence there.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status(
    DDS_DomainParticipant *self, DDS_DomainParticipantProtocolStatus *status) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_participant_protocol_status";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (status == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "status");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipant_get_participant_protocol_status_ex(self, status, DDS_BOOLEAN_TRUE);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_tampering_listener(DDS_DomainParticipant *self,
                                                                                   const void *) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_tampering_listener";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The lock object reports through held() whether the entity lock was taken, so a failure to
    // lock is logged and returned before anything else happens.
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    // The facade carries no message generator to give the listener to.
    DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "facade (RTPS message generator)");
    // Released by hand instead of being left to the destructor, so that a failed unlock can be
    // logged. It doesn't alter the return code.
    if (!locked.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
    }
    return DDS_RETCODE_ERROR;
}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_print_table(DDS_DomainParticipant *self, DDS_Long) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_print_table";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->transports.presentation.participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "presentation participant");
        return DDS_BOOLEAN_FALSE;
    }
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "print table");
    return DDS_BOOLEAN_FALSE;
}

// ---- Type monitoring -----------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_type_monitoring_resource_handle(
    DDS_DomainParticipant *self, PRESMonitoringResourceHandle *monitoring_handle, const char *type_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_type_monitoring_resource_handle";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker is checked before the output pointer and the type name, so a call that lacks a
    // worker and also has a null argument returns ERROR, not BAD_PARAMETER.
    if (DDS_DomainParticipant_get_workerI(self) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "domain participant worker");
        return DDS_RETCODE_ERROR;
    }
    if (monitoring_handle == nullptr || type_name == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         monitoring_handle == nullptr ? "monitoringHandle" : "typeName");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *monitoring_handle = PRESMonitoringResourceHandle{};
    // The handle has been reset by this point, so a caller that gets this ERROR holds an empty
    // handle and not whatever was in its variable before.
    if (self->transports.presentation.participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "presentation participant");
        return DDS_RETCODE_ERROR;
    }
    // An unregistered type name isn't an error. The lookup then gives null, the handle stays empty
    // and the call still returns OK, so a caller has to look at the handle itself to learn whether
    // the type was found.
    const PRESRegisteredType *type = PRESTypeRegistry_getRegisteredType(self->type_registry, type_name);
    if (type != nullptr) {
        *monitoring_handle = type->monitoringHandle;
    }
    return DDS_RETCODE_OK;
}
