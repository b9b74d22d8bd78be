// What a participant holds of types and topics: type registration, topic
// creation, deletion and lookup, the default topic QoS and the deletion of
// every contained entity.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/pres/topic/Topic.h"
#include "core/pres/topic/TypeRegistry.h"
#include "core/reda/LockGuard.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/domain/BuiltinService.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/InternalTopic.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/infrastructure/entity/FactoryHooks.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/CallbackGuard.h"
#include "src/publication/PublisherImpl.h"
#include "src/subscription/SubscriberImpl.h"
#include "src/topic/ContentFilterRegistry.h"
#include "src/runtime/SequenceFill.h"
#include "src/topic/TopicImpl.h"
#include "src/topic/TopicQos.h"

using ddsparticipant::kSubmodule;

// Defines the sequence of registered types that get_registered_user_types fills. The plain
// initialize, finalize and copy operations are chosen for its elements.
DDS_SEQUENCE_DEFINE(DDS_RegisteredTypeSeq, DDS_RegisteredType, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

namespace {

// Counts characters without the terminating zero: a name of 255 characters passes badName and one
// of 256 is refused.
constexpr std::size_t kNameMaxLength = 255;

// A name that is present and at most 255 characters long.
bool badName(const char *name, const char *method, const char *what) {
    // The null test has to come first, because strlen on a null pointer is undefined. An empty
    // name has length 0 and passes, so this check alone does not demand a visible name.
    if (name == nullptr || std::strlen(name) > kNameMaxLength) {
        // The parameter's own name is logged, so a caller that checks several names in one
        // condition still shows which of them was refused.
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, what);
        return true;
    }
    return false;
}

// May the calling thread enter the participant's table area now?
bool legal(DDS_DomainParticipant *self, DDS_Entity *deleted, REDAWorker *worker, const char *method) {
    // The participant's table area goes into the check because the operations behind it enter the
    // topic table, which was created with the same area. Callers of this helper pass null for the
    // deleted entity. The topic deletion asks the globals directly instead, naming the topic and
    // logging a warning rather than an exception.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, deleted, worker)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_ILLEGAL_OPERATION, 0);
        return false;
    }
    return true;
}

// The default topic QoS is read and written under the participant's lock.
DDS_ReturnCode_t copyDefaultTopicQos(DDS_DomainParticipant *self, DDS_TopicQos *out, const DDS_TopicQos *in) {
    // The guard may fail to take the lock, so held() has to be tested before either QoS is
    // touched. The same helper serves both directions: reading copies from the stored default to
    // the caller's QoS, and setting copies the other way.
    DDS_EntityLock locked(&self->entity);
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_copy_default_topic_qosI", DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_TopicQos_copy(out, in);
    return result;
}

// The default for a topic name: the profile's while the default is one,
// else the stored value. Takes the factory mutex, then (and only without
// it) the participant's lock.
DDS_ReturnCode_t defaultTopicQosFor(DDS_DomainParticipant *self, DDS_TopicQos *qos, const char *topic_name,
                                    const char *method) {
    // Tells two successes apart: with OK and true the profile has filled the QoS, with OK and
    // false it has supplied nothing and the stored value must be copied.
    bool fromProfile = false;
    const DDS_ReturnCode_t rc = ddsprofile::fromDefaultProfile(self, qos, topic_name, &fromProfile, method);
    // The condition reads as (fromProfile || rc != OK). A profile result or a profile failure is
    // returned as it is, so a failed profile lookup does not quietly fall back to the stored
    // default. The participant's lock is taken only in the remaining case, after the profile call
    // has returned.
    return fromProfile || rc != DDS_RETCODE_OK ? rc : copyDefaultTopicQos(self, qos, &self->contents.default_topic_qos);
}

// Goes from a core topic to the DDS record attached to it as user object. A record that does not
// pass the validity test gives null, which callers treat like a topic that was not found.
DDS_Topic *topicOf(PRESTopic *core) {
    auto *topic = static_cast<DDS_Topic *>(PRESTopic_getUserObject(core));
    return DDS_Topic_is_validI(topic) ? topic : nullptr;
}

}  // namespace

// Builds the type registry first, because the topic table is created on top of it. Both end up in
// the participant and are used by nearly every function below. When the table cannot be made, the
// function returns false with the registry still stored in the participant, so a false result does
// not mean that nothing was allocated.
bool DDS_DomainParticipant_initialize_topicsI(DDS_DomainParticipant *self) {
    self->type_registry = PRESTypeRegistry_new();
    if (self->type_registry == nullptr) {
        return false;
    }
    // The table is told how to finalize the DDS records of topics and content-filtered topics.
    // This is why deleting a topic below destroys only the core topic and does not free the DDS
    // record itself.
    const PRESTopicTableFinalizers finalizers{DDS_Topic_finalizeI, DDS_ContentFilteredTopic_finalizeI, self};
    self->topic_table =
        PRESTopicTable_new(self->transports.presentation.participant, self->type_registry, &finalizers, self->table_ea);
    return self->topic_table != nullptr;
}

// Takes things down in the reverse of the creation order: the table was given the registry, so it
// has to go while the registry still exists. Both pointers are cleared so that the participant
// keeps no reference to deleted objects.
void DDS_DomainParticipant_finalize_topicsI(DDS_DomainParticipant *self, REDAWorker *worker) {
    PRESTopicTable_delete(self->topic_table, worker);
    self->topic_table = nullptr;
    PRESTypeRegistry_delete(self->type_registry);
    self->type_registry = nullptr;
}

// ---- Types ----------------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_type(DDS_DomainParticipant *self,
                                                                          const char *type_name,
                                                                          const PRESTypePlugin *type_plugin,
                                                                          void *registration_data) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_register_type";
    // The conditions run left to right and stop at the first failure. The participant is checked
    // before anything reads from it, and a bad argument is refused before a worker is fetched or
    // the registry is touched.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(type_plugin, kSubmodule, METHOD_NAME, "type_plugin") ||
        badName(type_name, METHOD_NAME, "type_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "REGISTER TYPE %s", type_name);
    // Asked before the registry is entered. A refusal has its own return code, so a caller can
    // tell a call from the wrong place from a failed registration.
    if (!legal(self, nullptr, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Starts as an error on purpose. The test after the call accepts PRES_RETCODE_OK as success
    // even when the registry returned false, so a failure that leaves the reason unset must not
    // find OK here.
    std::uint32_t reason = PRES_RETCODE_ERROR;
    // The registry's name lookup may allocate, and throw when memory runs
    // out: that is a registration that failed for want of memory.
    bool registered = false;
    try {
        registered =
            PRESTypeRegistry_registerType(self->type_registry, &reason, type_plugin, type_name, registration_data);
    } catch (const std::bad_alloc &) {
        reason = PRES_RETCODE_OUT_OF_RESOURCES;
    }
    // Registering the same type again is a success: the registry answers false with NOT_UNIQUE and
    // the caller gets OK. A name held by another plug-in arrives as PRECONDITION_NOT_MET instead,
    // falls through, and is logged with its own message.
    if (registered || reason == PRES_RETCODE_OK || reason == PRES_RETCODE_NOT_UNIQUE) {
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                     reason == PRES_RETCODE_PRECONDITION_NOT_MET
                         ? "failed to register user type with participant (another plug-in has the name)"
                         : "failed to register user type with participant");
    return ddsparticipant::coreReason(reason);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unregister_type(DDS_DomainParticipant *self,
                                                                            const char *type_name) {
    // Mirrors the registration: arguments, worker, legality, then the registry. The name only has
    // to be present here, and its length is not limited, since a name that was never registered
    // does no harm.
    static const char *const METHOD_NAME = "DDS_DomainParticipant_unregister_type";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "type_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "UNREGISTER TYPE %s", type_name);
    if (!legal(self, nullptr, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    std::uint32_t reason = PRES_RETCODE_ERROR;
    // Removing a name that the registry does not know counts as success, so the call can be
    // repeated. The second test works because the reason starts as an error and becomes NOT_FOUND
    // only if the registry says so.
    if (PRESTypeRegistry_unregisterType(self->type_registry, &reason, type_name) || reason == PRES_RETCODE_NOT_FOUND) {
        return DDS_RETCODE_OK;
    }
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "failed to unregister user type with participant");
    // Only an unmet precondition keeps its own code; other reasons are folded into a plain error.
    // The registration differs here, as it passes its reason through coreReason.
    return reason == PRES_RETCODE_PRECONDITION_NOT_MET ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_ERROR;
}

// Looks the plug-in up by name without a worker or a legality check. False also comes back for a
// participant that fails its check, so it does not prove that the name is free.
extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_is_type_registered(DDS_DomainParticipant *self,
                                                                          const char *type_name) {
    if (ddsparticipant::checkSelf(self, "DDS_DomainParticipant_is_type_registered") == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return PRESTypeRegistry_lookupTypePlugin(self->type_registry, type_name) != nullptr ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
}

// The unchecked form of the lookup for use inside the library: it reads the registry straight from
// the participant, so the caller must already have verified the pointer.
const PRESTypePlugin *DDS_DomainParticipant_get_type_pluginI(DDS_DomainParticipant *self, const char *type_name) {
    return PRESTypeRegistry_lookupTypePlugin(self->type_registry, type_name);
}

// Hands out the type code pointer held by the plug-in, not a copy, so the caller must not free it.
// Null covers several cases: a bad argument, a name that is not registered, and a registered
// plug-in that carries no type code.
extern "C" DDS_C_API const DDS_TypeCode *DDS_DomainParticipant_get_typecode(DDS_DomainParticipant *self,
                                                                            const char *type_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_typecode";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "type_name")) {
        return nullptr;
    }
    const PRESTypePlugin *plugin = PRESTypeRegistry_lookupTypePlugin(self->type_registry, type_name);
    return plugin != nullptr ? plugin->typeCode : nullptr;
}

// The core derives no type objects from the registered types' plug-ins,
// so it keeps none.
extern "C" DDS_C_API DDS_Long DDS_DomainParticipant_get_type_object_countI(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_type_object_countI";
    // Minus one marks a failure, since zero is the regular answer and has to stay distinguishable
    // from it. The checks still run although the count is constant, so a misuse is reported.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return -1;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr || !legal(self, nullptr, worker, METHOD_NAME)) {
        return -1;
    }
    if (self->transports.presentation.participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "presentation participant");
        return -1;
    }
    return 0;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_registered_user_types(DDS_DomainParticipant *self,
                                                                                      DDS_RegisteredTypeSeq *sequence) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_registered_user_types";
    // Works in two passes over the registry: the first call, without an array, gives the count,
    // and the second fills an array of that size. The array is then handed to the caller's
    // sequence as a loan instead of being copied element by element.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (DDS_Argument_isMissingI(sequence, kSubmodule, METHOD_NAME, "registeredTypeSeq")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The result is delivered as a loan, and a sequence that already works on borrowed memory
    // cannot take another one. Testing this early avoids allocating an array that could not be
    // delivered.
    if (!DDS_RegisteredTypeSeq_has_ownership(sequence)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "registeredTypeSeq must have ownership");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!legal(self, nullptr, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Types may be registered between the count and the copy: take what fits.
    const DDS_Long count = PRESTypeRegistry_getRegisteredTypes(self->type_registry, nullptr, 0);
    // With no types there is nothing to lend, and returning here also avoids allocating an array
    // of zero elements.
    if (count == 0) {
        return DDS_RETCODE_OK;
    }
    auto *array = OVXOsapiHeap_allocateArray<DDS_RegisteredType>(static_cast<std::size_t>(count), "DDS_RegisteredType");
    if (array == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "registered types");
        return DDS_RETCODE_ERROR;
    }
    // Keeps the length within the array. If 3 types were counted and a fourth is registered before
    // this call, an answer of 4 is cut to 3. If one was removed instead and the answer is 2, the
    // length is 2 while the maximum stays 3.
    const DDS_Long filled = std::min(count, PRESTypeRegistry_getRegisteredTypes(self->type_registry, array, count));
    // After a successful loan the sequence refers to this array, so it must not be freed here.
    // Only when the loan is refused does this function still have to release it.
    if (!DDS_RegisteredTypeSeq_loan_contiguous(sequence, array, filled, count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "registered type sequence");
        OVXOsapiHeap_freeArray(array);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_registered_user_type(
    DDS_DomainParticipant *self, DDS_RegisteredType *registered_type, const char *type_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_registered_user_type";
    // The output pointer is checked on its own first, because it is set to null before the type
    // name is looked at. A call with a missing name therefore leaves null in it and no stale
    // value.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(registered_type, kSubmodule, METHOD_NAME, "registeredType")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *registered_type = nullptr;
    if (DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "typeName")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *registered_type = PRESTypeRegistry_getRegisteredType(self->type_registry, type_name);
    // OK means that the arguments were good, not that the type exists. The registry's answer is
    // stored unexamined, so the caller has to look at the result itself.
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(
    DDS_DomainParticipant *self, DDS_TopicDescription *topic, DDS_UnsignedLong *mask, DDS_Boolean *flat_data) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_topic_allowed_data_representation";
    // The flat_data output is left out of the checks because it is optional; a null there means
    // that the caller does not ask for it. The mask is required.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(topic, kSubmodule, METHOD_NAME, "topic") ||
        DDS_Argument_isMissingI(mask, kSubmodule, METHOD_NAME, "mask")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The plug-in is found through the topic's type name in this participant's registry, so the
    // answer depends on the type still being registered here.
    const PRESTypePlugin *plugin =
        PRESTypeRegistry_lookupTypePlugin(self->type_registry, DDS_TopicDescription_get_type_name(topic));
    if (plugin == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "type plugin");
        return DDS_BOOLEAN_FALSE;
    }
    // XCDR and XCDR2 unless the type code allows otherwise.
    constexpr DDS_UnsignedLong kXcdrAndXcdr2 = 5;
    // Without a type code there are no annotations to read, so the fixed default applies. Each bit
    // stands for one representation number: XCDR is 0 and XCDR2 is 2, which gives 1 + 4 = 5.
    if (plugin->typeCode == nullptr) {
        *mask = kXcdrAndXcdr2;
        return DDS_BOOLEAN_TRUE;
    }
    *mask = plugin->typeCode->annotations.allowed_data_representation_mask;
    // The kind word carries flags beside the kind, so the flat-data flag is tested as a bit and
    // not by comparing the whole word.
    if (flat_data != nullptr) {
        *flat_data = (plugin->typeCode->kind_word & DDS_TK_FLAG_FLAT_DATA) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// ---- Default topic QoS -------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos_w_topic_name(
    DDS_DomainParticipant *self, DDS_TopicQos *qos, const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_default_topic_qos_w_topic_name";
    // The topic name is deliberately not checked: null is a valid value and is what the variant
    // without a name passes. It goes on to the profile lookup and is not used for the stored
    // default.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "GET_DEFAULT_QOS %s", "Topic");
    return defaultTopicQosFor(self, qos, topic_name, METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos(DDS_DomainParticipant *self,
                                                                                  DDS_TopicQos *qos) {
    return DDS_DomainParticipant_get_default_topic_qos_w_topic_name(self, qos, nullptr);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos(DDS_DomainParticipant *self,
                                                                                  const DDS_TopicQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_default_topic_qos";
    // Setting the default validates the QoS, stores it under the participant's lock, and then
    // drops the default profile. The last step matters because defaultTopicQosFor asks the profile
    // first: with a profile still in place, the value stored here would be hidden behind it.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", "Topic");
    // Initialized even when it is not needed, so that the finalize at the end is valid on every
    // path. It must live until the copy is done, because qos may point to it.
    DDS_TopicQos initial;
    DDS_TopicQos_initialize(&initial);
    // The constant is recognised by its address, not by its contents. Passing it means going back
    // to the library's own default, so that value is fetched and then handled like any other QoS.
    // A copy of the constant would be taken as an ordinary value.
    if (qos == &DDS_TOPIC_QOS_DEFAULT) {
        if (DDS_TopicQos_get_defaultI(&initial) != DDS_RETCODE_OK) {
            DDS_TopicQos_finalize(&initial);
            return DDS_RETCODE_ERROR;
        }
        qos = &initial;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // No type is known at this point, so the check runs as if the topic were keyed. Creating a
    // topic checks again with the key kind of the actual type.
    if (!DDS_TopicQos_is_consistentI(qos, DDS_ParticipantHead_qosI(self).get(), DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else {
        result = copyDefaultTopicQos(self, &self->contents.default_topic_qos, qos);
        // The profile is cleared only after the new value is stored. If the copy fails, the
        // earlier profile stays in force and the caller gets the error.
        if (result == DDS_RETCODE_OK) {
            result = DDS_DomainParticipant_clear_default_qos_profileI<DDS_TopicQos>(self, METHOD_NAME);
        }
    }
    DDS_TopicQos_finalize(&initial);
    return result;
}

// ---- Topics --------------------------------------------------------------------------------------------

DDS_Topic *DDS_DomainParticipant_create_topic_disabledI(bool *needsEnable, DDS_DomainParticipant *self,
                                                        const char *topic_name, const char *type_name,
                                                        const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                                        DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_topic";
    *needsEnable = false;
    // Creates the topic but leaves enabling to the caller, who learns through needsEnable whether
    // it is due. That split lets a caller create under a lock and enable later. The flag is
    // cleared before the first check, so it is false whenever the function gives up early.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr || badName(topic_name, METHOD_NAME, "topic_name") ||
        badName(type_name, METHOD_NAME, "type_name") || DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return nullptr;
    }
    // The listener and its mask are checked as a pair before anything is allocated or looked up.
    if (!DDS_Topic_check_listener_maskI(listener, mask, METHOD_NAME)) {
        return nullptr;
    }
    // Names of builtin topics and of the core's internal topics are kept from applications. The
    // builtin service creates its channel topics by calling DDS_Topic_createI directly and so does
    // not meet this refusal.
    if (DDS_Topic_is_builtin_topic_nameI(topic_name) || DDS_Topic_is_core_reserved_nameI(topic_name)) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "reserved topic name");
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "CREATE %s WITH TOPIC %s", "Topic", topic_name);
    DDS_TopicQos defaults;
    DDS_TopicQos_initialize(&defaults);
    DDS_Topic *topic = nullptr;
    // The loop runs once. It exists so that a break on any failure still reaches the finalize
    // below, with topic left null. A plain return inside it would leak whatever the defaults hold.
    do {
        // Resolving the default may take the factory mutex and the participant's lock. A caller
        // that already holds the participant's lock must therefore pass a QoS of its own, as
        // check_and_create_topic_if_no_existI does, so that this branch is skipped.
        if (qos == &DDS_TOPIC_QOS_DEFAULT) {
            if (defaultTopicQosFor(self, &defaults, topic_name, METHOD_NAME) != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "default topic qos");
                break;
            }
            // From here on qos points to the local copy, which is why the defaults are finalized
            // only after the creation has finished.
            qos = &defaults;
        }
        // An unregistered type counts as keyed here; creation refuses it.
        const PRESTypePlugin *plugin = PRESTypeRegistry_lookupTypePlugin(self->type_registry, type_name);
        // A registered plug-in without a getKeyKind function, or one that returns 0, makes the
        // topic unkeyed; a nonzero kind makes it keyed. The null test on the function pointer must
        // come before the call.
        const bool keyed = plugin == nullptr || (plugin->getKeyKind != nullptr && plugin->getKeyKind() != 0);
        if (!DDS_TopicQos_is_consistentI(qos, DDS_ParticipantHead_qosI(self).get(),
                                         keyed ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
            break;
        }
        if (!legal(self, nullptr, worker, METHOD_NAME)) {
            break;
        }
        // Runs after the default has been resolved and checked for consistency, so the security
        // check judges the QoS that is then handed to the creation.
        if (!DDS_DomainParticipantSecurity_checkCreateTopicI(self, topic_name, qos, worker)) {
            break;
        }
        // Without a listener the hooks see the no-op one, which the topic
        // then keeps.
        const DDS_TopicListener noop = {nullptr, DDS_TopicListener_on_inconsistent_topic_noop};
        // The callback has to build the topic from q, l and m, the values that createWithHooks
        // passes in, and not from the outer qos, listener and mask. It captures the rest by
        // reference, including the needsEnable pointer that DDS_Topic_createI fills.
        topic = ddshooks::createWithHooks<ddshooks::TopicKind>(
            ddshooks::hooksOf(self), qos, listener, mask, noop,
            [&](const DDS_TopicQos *q, const DDS_TopicListener *l, DDS_StatusMask m) {
                return DDS_Topic_createI(needsEnable, self, self->topic_table, topic_name, type_name, q, l, m, worker);
            },
            self, topic_name, type_name);
    } while (false);
    // Reached from the success path and from each break alike. The defaults were initialized
    // before the loop, so finalizing them is valid even if they were never filled.
    DDS_TopicQos_finalize(&defaults);
    return topic;
}

extern "C" DDS_C_API DDS_Topic *DDS_DomainParticipant_create_topic(DDS_DomainParticipant *self, const char *topic_name,
                                                                   const char *type_name, const DDS_TopicQos *qos,
                                                                   const DDS_TopicListener *listener,
                                                                   DDS_StatusMask mask) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_create_topic";
    // The public creation is the disabled creation followed by enabling. Both use the same method
    // name in the log, so messages from either step appear under the call the application made.
    bool needsEnable = false;
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic_disabledI(&needsEnable, self, topic_name, type_name, qos, listener, mask);
    // Enabling is tried only when the creation asks for it. A topic that cannot be enabled is
    // deleted again, so the caller gets either a topic that went through both steps or null, and
    // no half-finished object.
    if (topic != nullptr && needsEnable) {
        const DDS_ReturnCode_t enabled = DDS_Entity_enable(&topic->_entity);
        if (enabled != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enable topic");
            DDS_DomainParticipant_delete_topic(self, topic);
            topic = nullptr;
        }
    }
    // Gives one closing warning for every way of failing, on top of the more specific message
    // logged where the failure happened.
    if (topic == nullptr) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "topic");
    }
    return topic;
}

extern "C" DDS_C_API DDS_Topic *DDS_DomainParticipant_check_and_create_topic_if_no_existI(DDS_DomainParticipant *self,
                                                                                          DDS_Boolean *created,
                                                                                          DDS_Boolean *needs_enable,
                                                                                          const char *topic_name,
                                                                                          const char *type_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_check_and_create_topic_if_no_existI";
    // Finds the topic of the name or creates it, with a lookup before and another under the
    // participant's lock. The type name takes no part in the lookups and matters only when a topic
    // has to be created, so an existing topic is returned whatever its type.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(topic_name, kSubmodule, METHOD_NAME, "topic_name") ||
        DDS_Argument_isMissingI(type_name, kSubmodule, METHOD_NAME, "type_name")) {
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr || !legal(self, nullptr, worker, METHOD_NAME)) {
        return nullptr;
    }
    // Both outputs are optional, and both are cleared before the lookup. A topic that already
    // exists is thus reported as not created and as needing no enabling by this caller.
    for (DDS_Boolean *flag : {created, needs_enable}) {
        if (flag != nullptr) {
            *flag = DDS_BOOLEAN_FALSE;
        }
    }
    // Found without waiting, whether the participant is enabled or not.
    PRESTopic *core = PRESTopicTable_findTopic(self->topic_table, topic_name, nullptr, std::chrono::nanoseconds(0));
    if (core != nullptr) {
        return topicOf(core);
    }
    // The default for the name is resolved first: the profile lookup takes
    // the factory mutex, which is never taken under the participant's lock
    // here.
    DDS_TopicQos qos;
    // Finalized on each exit from here on, including the two failures before a topic is looked for
    // again.
    DDS_TopicQos_initialize(&qos);
    if (defaultTopicQosFor(self, &qos, topic_name, METHOD_NAME) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "default topic qos");
        DDS_TopicQos_finalize(&qos);
        return nullptr;
    }
    // Concurrent callers look again under the lock: one topic results.
    DDS_EntityLock locked(&self->entity);
    // Without the lock the second lookup and the creation would not be one step, so the function
    // gives up instead of risking two topics of the same name.
    if (!locked.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOCK_ENTITY_FAILURE, 0);
        DDS_TopicQos_finalize(&qos);
        return nullptr;
    }
    DDS_Topic *topic = nullptr;
    // Suppose two threads both miss in the first lookup. The first to get the lock creates the
    // topic; the second gets the lock afterwards, finds that topic here, and returns it with
    // created still false.
    core = PRESTopicTable_findTopic(self->topic_table, topic_name, nullptr, std::chrono::nanoseconds(0));
    if (core != nullptr) {
        topic = topicOf(core);
    } else {
        bool needsEnable = false;
        // The QoS passed is the local one, not the default constant, so the creation does not
        // resolve the default again and the factory mutex stays untouched while the lock is held.
        // No listener is set.
        topic =
            DDS_DomainParticipant_create_topic_disabledI(&needsEnable, self, topic_name, type_name, &qos, nullptr, 0);
        if (topic != nullptr && created != nullptr) {
            *created = DDS_BOOLEAN_TRUE;
        }
        // The topic is not enabled here. The caller has to do it when this flag comes back true.
        if (topic != nullptr && needs_enable != nullptr) {
            *needs_enable = needsEnable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    // Released by hand so that a failure to unlock can be logged. Such a failure does not change
    // the result: the topic found or created is still returned.
    if (!locked.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_UNLOCK_ENTITY_FAILURE, 0);
    }
    DDS_TopicQos_finalize(&qos);
    return topic;
}

// Only security plug-ins protect a topic's data, and none is loaded by
// this library: every topic is unprotected.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_topic_data_protection_kindI(DDS_DomainParticipant *self,
                                                                                            DDS_Long *protection_kind,
                                                                                            const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_topic_data_protection_kindI";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(protection_kind, kSubmodule, METHOD_NAME, "protection_kind") ||
        DDS_Argument_isMissingI(topic_name, kSubmodule, METHOD_NAME, "topic_name")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *protection_kind = 0;
    // The kind has already been written, so a missing worker yields an error code with 0 in the
    // output. The worker is only tested for presence and not used further.
    if (DDS_DomainParticipant_get_workerI(self) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Worker.\n");
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "GET TOPIC %s PROTECTION KIND", topic_name);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_topic(DDS_DomainParticipant *self,
                                                                         DDS_Topic *topic) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_delete_topic";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(topic, kSubmodule, METHOD_NAME, "topic")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Validity is tested first, since the participant may only be read from a valid record. A
    // topic of another participant is refused as an unmet precondition, before its name is read or
    // any hook runs.
    if (!DDS_Topic_is_validI(topic) || topic->_description._participant != self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "The topic provided is not owned by the participant.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "DELETE %s %s", "Topic",
                                   PRESTopic_getName(DDS_Topic_get_presentation_topicI(topic)));
    // The actual deletion is the callback, and deleteWithHooks puts the hooks around it. Each path
    // of the callback returns a DDS return code, which becomes the result of the whole call.
    return ddshooks::deleteWithHooks<ddshooks::TopicKind>(ddshooks::hooksOf(self), &self->entity, &topic->_entity, [&] {
        // The topic is named as the entity to be deleted, unlike in the helper's other uses with
        // null, so the check can also take into account which entity is going away.
        if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, &topic->_entity, worker)) {
            DDSLog_warn(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
            return DDS_RETCODE_ILLEGAL_OPERATION;
        }
        // The DDS record goes with the core topic, in the finalizer, only
        // once the core accepted the destruction.
        const DDS_MonitoringDeletion monitored(&topic->_entity, DDS_MONITORING_SLOT_TOPIC_DELETE);
        // When the monitoring does not allow the deletion, the core is not asked at all and the
        // topic stays as it was.
        if (!monitored.allowed()) {
            return DDS_RETCODE_ERROR;
        }
        // The initial OK is no risk here, because the return value of the destruction decides. If
        // the core refuses and leaves the reason at OK, the conversion below turns it into an
        // error.
        std::uint32_t reason = PRES_RETCODE_OK;
        // The topic must not be used after a successful destruction, because its DDS record is
        // finalized with the core topic. The failure and success paths both end in finish, so the
        // monitoring learns the outcome either way.
        if (!PRESTopicTable_destroyTopic(self->topic_table, &reason, DDS_Topic_get_presentation_topicI(topic),
                                         worker)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "PRESTopic");
            // A refusal never reads as success, whatever reason came with it.
            const DDS_ReturnCode_t result = ddsparticipant::coreReason(reason);
            return monitored.finish(result == DDS_RETCODE_OK ? DDS_RETCODE_ERROR : result);
        }
        return monitored.finish(DDS_RETCODE_OK);
    });
}

extern "C" DDS_C_API DDS_Topic *DDS_DomainParticipant_find_topic_w_type_name(DDS_DomainParticipant *self,
                                                                             const char *topic_name,
                                                                             const char *type_name,
                                                                             const DDS_Duration_t *timeout) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_find_topic";
    // Checks the name and timeout, then waits in the topic table for a matching topic. The type
    // name may be null, which is how find_topic calls it, and for that reason it is not checked.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr || badName(topic_name, METHOD_NAME, "topic_name") ||
        DDS_Argument_isMissingI(timeout, kSubmodule, METHOD_NAME, "timeout")) {
        return nullptr;
    }
    // Either field alone can mark an endless wait. This is decided before the range test, because
    // the infinite value 2147483647 in nanosec would otherwise be refused as being above
    // 999999999.
    const bool infinite = timeout->sec == DDS_DURATION_INFINITE_SEC_VALUE ||
                          timeout->nanosec == static_cast<DDS_UnsignedLong>(DDS_DURATION_INFINITE_SEC_VALUE);
    // A finite timeout needs seconds of at least 0 and nanoseconds below one billion: 999999999
    // passes and 1000000000 does not. Zero in both fields is valid.
    if (!infinite && (timeout->sec < 0 || timeout->nanosec >= 1000000000u)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "timeout");
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "FIND TOPIC(%s)", topic_name);
    // Finding requires an enabled participant. The check-and-create function above has no such
    // condition and searches with a wait of zero.
    if (!ddsparticipant::isEnabled(self)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "not enabled\n");
        return nullptr;
    }
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    // Adds both fields into one duration: 2 seconds and 500000000 nanoseconds give 2500000000
    // nanoseconds. An endless wait is expressed as the largest duration the type can hold.
    const std::chrono::nanoseconds wait =
        infinite ? std::chrono::nanoseconds::max()
                 : std::chrono::seconds(timeout->sec) + std::chrono::nanoseconds(timeout->nanosec);
    PRESTopic *core = PRESTopicTable_findTopic(self->topic_table, topic_name, type_name, wait);
    // Null covers both no match within the wait and a core topic whose DDS record is not valid.
    return core != nullptr ? topicOf(core) : nullptr;
}

extern "C" DDS_C_API DDS_Topic *DDS_DomainParticipant_find_topic(DDS_DomainParticipant *self, const char *topic_name,
                                                                 const DDS_Duration_t *timeout) {
    return DDS_DomainParticipant_find_topic_w_type_name(self, topic_name, nullptr, timeout);
}

extern "C" DDS_C_API DDS_TopicDescription *DDS_DomainParticipant_lookup_topicdescription(DDS_DomainParticipant *self,
                                                                                         const char *topic_name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_lookup_topicdescription";
    // Looks in three places in a fixed order and returns the first hit: the builtin discovery
    // topics, the content-filtered topics, then the plain topics. It takes no timeout and does not
    // ask whether the participant is enabled.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(topic_name, kSubmodule, METHOD_NAME, "topic_name")) {
        return nullptr;
    }
    // Internal names are refused before any table is searched, so these topics stay hidden from
    // name lookups. Code that creates one must keep the pointer it got.
    if (DDS_Topic_is_core_reserved_nameI(topic_name)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "reserved topic name");
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP Topic(%s)", topic_name);
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->table_ea, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    // The builtin service is asked first because a builtin topic's name cannot belong to a topic
    // made through the public creation, which refuses such names.
    if (DDS_TopicDescription *builtin =
            DDS_BuiltinService_getI()->lookupDiscoveryTopic(self, topic_name, worker, METHOD_NAME)) {
        return builtin;
    }
    // A content-filtered topic of the name comes before a topic of it.
    if (PRESContentFilteredTopic *cft = PRESTopicTable_lookupContentFilteredTopic(self->topic_table, topic_name)) {
        // A record counts only while its self pointer refers to itself. One that fails this test
        // is passed over, and the search goes on to the plain topics.
        auto *record = static_cast<DDS_ContentFilteredTopic *>(PRESContentFilteredTopic_getUserObject(cft));
        if (record->_self == record) {
            return &record->_description;
        }
    }
    DDS_Topic *topic = topicOf(PRESTopicTable_lookupTopic(self->topic_table, topic_name));
    // A description is part of the topic record, so the returned pointer is valid only as long as
    // the topic is.
    return topic != nullptr ? &topic->_description : nullptr;
}

// Gets the topic that a builtin channel works on: an existing one if the name may be looked up,
// else a new one, registering the type beforehand when needed. Failures are logged under the
// caller's method name and the builtin submodule, and end in null.
DDS_Topic *DDS_Builtin_assertChannelTopicI(DDS_DomainParticipant *participant, const char *topicName,
                                           const char *typeName,
                                           DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *),
                                           REDAWorker *worker, const char *method) {
    // An internal name is refused by lookups: its creator keeps the topic.
    if (!DDS_Topic_is_core_reserved_nameI(topicName)) {
        if (DDS_TopicDescription *description = DDS_DomainParticipant_lookup_topicdescription(participant, topicName)) {
            // The description found need not belong to a plain topic. If narrowing gives null, the
            // function goes on and tries to create the topic.
            if (DDS_Topic *topic = DDS_Topic_narrow(description)) {
                return topic;
            }
        }
    }
    // The registration function is called only when the name is still unknown, so an existing
    // registration is reused. The type has to be in the registry before the topic is created.
    if (!DDS_DomainParticipant_is_type_registered(participant, typeName) &&
        registerType(participant, typeName) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, method, OVX_LOG_FAILED_TO_REGISTER_TEMPLATE, typeName);
        return nullptr;
    }
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    DDS_Topic *topic = nullptr;
    // Takes the library's default and not the participant's, so a default set by the application
    // does not change the builtin channel topics.
    if (DDS_TopicQos_get_defaultI(&qos) == DDS_RETCODE_OK) {
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        bool needsEnable = false;
        // Calls the inner creation directly, without the refusal of reserved names, the security
        // check and the hooks of create_topic_disabledI. An internal channel name could not be
        // created through that function.
        topic = DDS_Topic_createI(&needsEnable, participant, participant->topic_table, topicName, typeName, &qos,
                                  nullptr, DDS_STATUS_MASK_NONE, worker);
        // The topic is enabled at once. On failure it is deleted and the pointer cleared, so the
        // common error path below logs the failure after the QoS has been finalized.
        if (topic != nullptr && needsEnable && DDS_Entity_enable(&topic->_entity) != DDS_RETCODE_OK) {
            DDS_DomainParticipant_delete_topic(participant, topic);
            topic = nullptr;
        }
    }
    DDS_TopicQos_finalize(&qos);
    if (topic == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, method, OVX_LOG_CREATION_FAILURE_s, topicName);
        return nullptr;
    }
    return topic;
}

namespace {

// The completed records of the table that convert gives an entity for
// (converted under the table's mutex, so none goes away meanwhile).
template <typename T, typename Convert>
std::vector<T> collect(void (*visit)(PRESTopicTable *, PRESTopicTableVisitor, void *), PRESTopicTable *table,
                       Convert convert) {
    // Carries the state into the visitor, which captures nothing and receives only this pointer.
    // The context lives on the stack, which is enough because the visit is over before collect
    // returns.
    struct Context {
        std::vector<T> *out;
        Convert *convert;
        bool exhausted;
    };
    std::vector<T> out;
    Context context{&out, &convert, false};
    visit(
        table,
        [](void *c, void *userObject) {
            auto *ctx = static_cast<Context *>(c);
            // A null from convert means that the record is skipped, and the visit goes on to the
            // next one. Filters are therefore written as converters that return null for what they
            // do not want.
            if (T entity = (*ctx->convert)(userObject)) {
                try {
                    // The vector may throw while the table is being visited under its mutex. The
                    // exception is caught here so that it does not pass through the table's code,
                    // and the flag carries the failure out instead.
                    ctx->out->push_back(entity);
                } catch (const std::bad_alloc &) {
                    ctx->exhausted = true;
                    return false;
                }
            }
            return true;
        },
        &context);
    // A list cut short by lack of memory is dropped as a whole, so no caller takes a partial list
    // for the complete one.
    if (context.exhausted) {
        out.clear();
    }
    return out;
}

// Does the same validity test as topicOf, but starts from the user object that the table's visitor
// already supplies.
DDS_Topic *validTopic(void *userObject) {
    auto *topic = static_cast<DDS_Topic *>(userObject);
    return DDS_Topic_is_validI(topic) ? topic : nullptr;
}

// The core's own topics (the internal channel topics) are not the
// application's to see.
DDS_Topic *listedTopic(void *userObject) {
    // The validity test comes first, because the name may only be read from a valid record.
    DDS_Topic *topic = validTopic(userObject);
    return topic != nullptr && !DDS_Topic_is_core_reserved_nameI(
                                   DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)))
               ? topic
               : nullptr;
}

DDS_ContentFilteredTopic *validFilteredTopic(void *userObject) {
    // Uses the same self-pointer test as the lookup by name, so listing and lookup agree on which
    // filtered topics count.
    auto *cft = static_cast<DDS_ContentFilteredTopic *>(userObject);
    return cft->_self == cft ? cft : nullptr;
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_topics(DDS_DomainParticipant *self,
                                                                       DDS_TopicSeq *topics) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_topics";
    // Gathers the topics into a vector and then copies them to the caller's sequence. The visit is
    // finished before the fill begins, so the table's mutex is not held while the sequence is
    // written.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(topics, kSubmodule, METHOD_NAME, "topics")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!legal(self, nullptr, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_Sequence_fillI(topics, DDS_SEQUENCE_FILL_OPS(DDS_TopicSeq),
                              collect<DDS_Topic *>(PRESTopicTable_visitTopics, self->topic_table, listedTopic),
                              kSubmodule, "length inconsistent with max_length", METHOD_NAME);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_contentfilteredtopics(
    DDS_DomainParticipant *self, DDS_ContentFilteredTopicSeq *content_filtered_topics) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_contentfilteredtopics";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(content_filtered_topics, kSubmodule, METHOD_NAME, "content_filtered_topics")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP CFs");
    if (!legal(self, nullptr, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Differs from the listing of topics only in the visit function and the filter. Internal names
    // are not filtered out here.
    return DDS_Sequence_fillI(content_filtered_topics, DDS_SEQUENCE_FILL_OPS(DDS_ContentFilteredTopicSeq),
                              collect<DDS_ContentFilteredTopic *>(PRESTopicTable_visitContentFilteredTopics,
                                                                  self->topic_table, validFilteredTopic),
                              kSubmodule, "length inconsistent with max_length", METHOD_NAME);
}

// Uses validTopic and not listedTopic, so the core's internal topics are enabled too. The topics
// are collected first and enabled after the visit, outside the table's mutex. One that fails is
// logged and the rest are still tried.
void DDS_DomainParticipant_enable_topicsI(DDS_DomainParticipant *self) {
    for (DDS_Topic *topic : collect<DDS_Topic *>(PRESTopicTable_visitTopics, self->topic_table, validTopic)) {
        if (DDS_Entity_enable(&topic->_entity) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipant_enable_topicsI", OVX_LOG_ENABLE_FAILURE_s, "topic");
        }
    }
}

// ---- Entities by key and handle -------------------------------------------------------------------

namespace {

// The topic of this participant with that GUID, or NULL.
DDS_Topic *topicWithGuid(DDS_DomainParticipant *self, const MIGRtpsGuid &guid) {
    // The first three parts of a GUID identify the participant. If one of them differs, the entity
    // belongs elsewhere and the table need not be visited; after that, comparing the object id is
    // enough.
    if (guid.hostId != self->guid.hostId || guid.appId != self->guid.appId ||
        guid.instanceId != self->guid.instanceId) {
        return nullptr;
    }
    // Compared under the table's mutex: the topic found is not being deleted.
    const std::vector<DDS_Topic *> found =
        collect<DDS_Topic *>(PRESTopicTable_visitTopics, self->topic_table, [&guid](void *userObject) -> DDS_Topic * {
            DDS_Topic *topic = validTopic(userObject);
            return topic != nullptr && topic->_object_id == guid.objectId ? topic : nullptr;
        });
    // An empty result means that no valid topic has the object id. Otherwise the first match is
    // taken.
    return found.empty() ? nullptr : found.front();
}

}  // namespace

extern "C" DDS_C_API DDS_Entity *DDS_DomainParticipant_lookup_entity(DDS_DomainParticipant *self,
                                                                     const DDS_BuiltinTopicKey_t *key) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_lookup_entity";
    // The key is itself a GUID, and its entity kind decides where to search: topics in the topic
    // table, writers, readers and their groups through the group lookup.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr ||
        DDS_Argument_isMissingI(key, kSubmodule, METHOD_NAME, "key")) {
        return nullptr;
    }
    OVXOsapiActivityGuard activity(0, "LOOKUP ENTITY");
    const int kind = DDS_Entity_get_entity_kind_by_builtin_topic_keyI(key);
    // A participant is not contained in itself, so its key finds nothing, just like a key of
    // unknown kind. Neither case is logged as an error.
    if (kind == DDS_UNKNOWN_ENTITY_KIND || kind == DDS_PARTICIPANT_ENTITY_KIND) {
        return nullptr;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr ||
        !DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, nullptr, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return nullptr;
    }
    const MIGRtpsGuid guid{key->value[0], key->value[1], key->value[2], key->value[3]};
    // The group lookup works on instance handles, so the GUID is first turned into one. Only
    // topics are compared by GUID here.
    if (kind != DDS_TOPIC_ENTITY_KIND) {
        return DDS_DomainParticipant_find_group_entityI(self, ddsparticipant::handleFromGuid(guid));
    }
    DDS_Topic *topic = topicWithGuid(self, guid);
    return topic != nullptr ? &topic->_entity : nullptr;
}

extern "C" DDS_C_API DDS_Boolean DDS_DomainParticipant_contains_entity(DDS_DomainParticipant *self,
                                                                       const DDS_InstanceHandle_t *a_handle) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_contains_entity";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // A handle of kind 0 is refused like a missing one. The pointer has to be tested before the
    // kind is read.
    if (a_handle == nullptr || a_handle->kind == 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "a-handle");
        return DDS_BOOLEAN_FALSE;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr ||
        !DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, nullptr, nullptr, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION, 0);
        return DDS_BOOLEAN_FALSE;
    }
    // The kind of entity is not decoded from the handle, so both places are tried. The groups are
    // searched only if no topic matches. False can thus mean either not contained or a failed
    // check above.
    return topicWithGuid(self, ddsparticipant::guidFromHandle(*a_handle)) != nullptr ||
                   DDS_DomainParticipant_find_group_entityI(self, *a_handle) != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// ---- Contained entities -----------------------------------------------------------------------------

namespace {

// Whether every group, builtin ones included, would give up its endpoints:
// asked before anything goes, so that a refusal leaves the contents whole.
bool contentsDeletable(DDS_DomainParticipant *self) {
    // The builtin service is asked before the participant's lock is taken, so its own checks do
    // not run under that lock.
    if (!DDS_BuiltinService_getI()->builtinEntitiesDeletable(self)) {
        return false;
    }
    const DDS_EntityLock locked(&self->entity);
    // A lock that cannot be taken counts as not deletable. The caller then stops before anything
    // has been removed.
    if (!locked.held()) {
        return false;
    }
    // Both loops stop at the first refusal: if the second of three publishers refuses, the third
    // is not asked and the subscribers are skipped altogether. The lock keeps the lists stable
    // during the walk.
    bool all = true;
    for (DDS_Publisher *p = self->contents.publisher_list; p != nullptr && all; p = p->_next) {
        all = DDS_Publisher_writers_deletableI(p);
    }
    for (DDS_SubscriberImpl *s = self->contents.subscribers; s != nullptr && all; s = s->_next) {
        all = DDS_Subscriber_readers_deletableI(s);
    }
    return all;
}

// The publishers and subscribers, with their writers and readers, are the
// publish/subscribe service's groups and go before the topics they stand
// on. The publishers and subscribers are deleted here (with their writers
// and readers gone); while the service still holds any group, the topics
// stay too. A group that refuses all the same (a loan taken meanwhile)
// stops the deletion there.
bool destroyGroups(DDS_DomainParticipant *self, REDAWorker *worker) {
    // The order is fixed by the short-circuit: subscribers, publishers, then the service's own
    // check. If one step fails, the later ones do not run, and the caller leaves the topics alone.
    return DDS_DomainParticipant_delete_subscribersI(self, false, worker) &&
           DDS_DomainParticipant_delete_publishersI(self, worker) &&
           PRESPsService_checkShutdownPrecondition(self->ps_service, worker);
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_contained_entities(DDS_DomainParticipant *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_delete_contained_entities";
    // Checks everything that can be checked first, then deletes in order of dependence: builtin
    // entities, groups with their endpoints, and topics last. Failures before the monitoring call
    // leave the contents untouched, while later ones may leave part of them deleted.
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiActivityGuard activity(0, "DELETE CONTAINED");
    if (!legal(self, nullptr, worker, METHOD_NAME)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Every entity but the participant goes: none may be the one whose
    // listener runs on this thread.
    if (const DDS_CallbackInfo *info = DDS_DomainParticipantGlobals_running_callbackI(self->globals, worker);
        info != nullptr && info->entity->_participant == self) {
        // Deleting here would destroy the entity whose callback is still on this thread's stack.
        // Only callbacks of this participant's entities are refused; one from another participant
        // does not match.
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK, 0);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Beside another deletion of the contents, or the participant's
    // destruction, both would delete the same builtin entities.
    const REDALockGuard deleting(self->life.deletion_mutex);
    // The guard is held until the function returns, so the check of the contents and the deletion
    // that follows form one step with respect to other deletions.
    if (!deleting.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    if (!contentsDeletable(self)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "contained entities (loans out or conditions attached to a wait-set)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Opens a pair with onContainedDeletedI. From this point each way out has to report its result
    // there, so a new early return below must do the same.
    DDS_Monitoring_onDeleteContainedI(&self->entity, false);
    // The builtin entities go before the application's groups, and the topics are not touched
    // unless both steps succeed.
    if (!DDS_BuiltinService_getI()->deleteBuiltinEntities(self, worker) || !destroyGroups(self, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "publishers and subscribers");
        return DDS_Monitoring_onContainedDeletedI(&self->entity, DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // Runs only once no group is left, since writers and readers stand on these topics. A refusal
    // at this stage is reported as an error and not as an unmet precondition, as the groups are
    // already gone.
    if (!PRESTopicTable_destroyAll(self->topic_table, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "contained entities");
        return DDS_Monitoring_onContainedDeletedI(&self->entity, DDS_RETCODE_ERROR);
    }
    DDS_Monitoring_onContainedDeletedI(&self->entity, DDS_RETCODE_OK);
    // The implicit publisher and subscriber are among the groups deleted above, so the shortcuts
    // to them are cleared to keep later calls from using freed objects.
    self->contents.implicit_publisher = nullptr;
    self->contents.implicit_subscriber = nullptr;
    return DDS_RETCODE_OK;
}
