// Reading and changing a participant's QoS. A change is checked whole
// first (consistency, then every policy fixed at creation against what the
// participant reports) and applied only when everything holds.
#include <cstring>
#include <mutex>
#include <new>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/reda/LockGuard.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/participant/DomainParticipantQosCheck.h"
#include "src/infrastructure/transport/QosPolicyTransport.h"
#include "src/publication/FlowController.h"
#include "src/runtime/EntityMonitoringHooks.h"

using ddsparticipant::kSubmodule;

namespace {

using Qos = DDS_DomainParticipantQos;

// Compared member by member because cpu_list is a sequence: a bytewise comparison of the structure
// would compare its buffer pointer instead of the CPU numbers.
bool threadEquals(const DDS_ThreadSettings_t &a, const DDS_ThreadSettings_t &b) {
    return a.mask == b.mask && a.priority == b.priority && a.stack_size == b.stack_size &&
           a.cpu_rotation == b.cpu_rotation && DDS_LongSeq_equals(&a.cpu_list, &b.cpu_list);
}

// The two parts are compared as they stand, without normalizing. A duration of 1 s and 0 ns
// therefore differs from one of 0 s and 1000000000 ns, although both last one second.
bool durationEquals(const DDS_Duration_t &a, const DDS_Duration_t &b) {
    return a.sec == b.sec && a.nanosec == b.nanosec;
}

// A policy fixed at creation: same answers whether the new value keeps it.
struct ImmutableRule {
    // Logged as the policy at fault when the rule fails; some rows name a single field, such as
    // discovery.enable_endpoint_discovery.
    const char *name;
    // A plain function pointer, so the lambdas in the table can't capture anything. The argument
    // order matters: wire_protocol treats the two sides differently.
    bool (*same)(const Qos &current, const Qos &next);
};

// setQosLocked walks the rows in order and stops at the first that fails, so the order decides
// which policy is named when several have changed. A difference in a policy without a row isn't
// refused by this table; a further policy that is fixed at creation needs a row of its own.
const ImmutableRule kImmutableRules[] = {
    {"wire_protocol",
     [](const Qos &c, const Qos &n) {
         const DDS_WireProtocolQosPolicy &a = c.wire_protocol;
         const DDS_WireProtocolQosPolicy &b = n.wire_protocol;
         // A negative participant id or a zero in one of the three RTPS ids counts as leaving the
         // choice open and always passes. If the participant reports id 3, a new value of -1 or 3
         // is accepted and 4 is refused. This applies to the new side only; the ports, masks and
         // CRC settings have to match exactly.
         return (b.participant_id < 0 || b.participant_id == a.participant_id) &&
                (b.rtps_host_id == 0 || b.rtps_host_id == a.rtps_host_id) &&
                (b.rtps_app_id == 0 || b.rtps_app_id == a.rtps_app_id) &&
                (b.rtps_instance_id == 0 || b.rtps_instance_id == a.rtps_instance_id) &&
                std::memcmp(&a.rtps_well_known_ports, &b.rtps_well_known_ports, sizeof(a.rtps_well_known_ports)) == 0 &&
                a.rtps_reserved_port_mask == b.rtps_reserved_port_mask && a.rtps_auto_id_kind == b.rtps_auto_id_kind &&
                a.compute_crc == b.compute_crc && a.check_crc == b.check_crc;
     }},
    {"transport_builtin",
     [](const Qos &c, const Qos &n) {
         // The comparison with DDS_BOOLEAN_FALSE turns the library's DDS_Boolean into the bool
         // that the rule returns; the other rows that call a library function do the same.
         return DDS_TransportBuiltinQosPolicy_equals(&c.transport_builtin, &n.transport_builtin) != DDS_BOOLEAN_FALSE;
     }},
    {"default_unicast",
     [](const Qos &c, const Qos &n) {
         return DDS_TransportUnicastQosPolicy_is_equalI(&c.default_unicast, &n.default_unicast, DDS_BOOLEAN_FALSE) !=
                DDS_BOOLEAN_FALSE;
     }},
    {"discovery.multicast_receive_addresses",
     [](const Qos &c, const Qos &n) {
         // The discovery policy has just two rows, this one and the next. A difference in one of
         // its other fields isn't refused by this table.
         return DDS_StringSeq_equals(&c.discovery.multicast_receive_addresses,
                                     &n.discovery.multicast_receive_addresses) != DDS_BOOLEAN_FALSE;
     }},
    {"discovery.enable_endpoint_discovery",
     [](const Qos &c, const Qos &n) {
         return c.discovery.enable_endpoint_discovery == n.discovery.enable_endpoint_discovery;
     }},
    {"resource_limits",
     [](const Qos &c, const Qos &n) {
         return DDS_DomainParticipantResourceLimitsQosPolicy_equals(&c.resource_limits, &n.resource_limits) !=
                DDS_BOOLEAN_FALSE;
     }},
    {"event",
     [](const Qos &c, const Qos &n) {
         // threadEquals handles the thread settings here and in the next two rows, so the CPU list
         // counts as part of the policy.
         return threadEquals(c.event.thread, n.event.thread) && c.event.initial_count == n.event.initial_count &&
                c.event.max_count == n.event.max_count;
     }},
    {"receiver_pool",
     [](const Qos &c, const Qos &n) {
         const DDS_ReceiverPoolQosPolicy &a = c.receiver_pool;
         const DDS_ReceiverPoolQosPolicy &b = n.receiver_pool;
         return threadEquals(a.thread, b.thread) && a.initial_receive_threads == b.initial_receive_threads &&
                a.max_receive_threads == b.max_receive_threads && a.buffer_size == b.buffer_size &&
                a.buffer_alignment == b.buffer_alignment && a.is_timestamp_enabled == b.is_timestamp_enabled;
     }},
    {"database",
     [](const Qos &c, const Qos &n) {
         // The three durations go through durationEquals, so the same length of time written with
         // different seconds and nanoseconds counts as a change.
         const DDS_DatabaseQosPolicy &a = c.database;
         const DDS_DatabaseQosPolicy &b = n.database;
         return threadEquals(a.thread, b.thread) && durationEquals(a.shutdown_timeout, b.shutdown_timeout) &&
                durationEquals(a.cleanup_period, b.cleanup_period) &&
                durationEquals(a.shutdown_cleanup_period, b.shutdown_cleanup_period) &&
                a.initial_records == b.initial_records && a.max_skiplist_level == b.max_skiplist_level &&
                a.table_allocation_block_size == b.table_allocation_block_size &&
                a.max_weak_references == b.max_weak_references &&
                a.initial_weak_references == b.initial_weak_references;
     }},
    {"discovery_config",
     [](const Qos &c, const Qos &n) {
         // The current side doesn't come from the stored QoS: get_qosI copies it from the
         // discovery record. A new value is thus held against the configuration that discovery
         // has, not the one the participant was given.
         return DDS_DiscoveryConfigQosPolicy_equals(&c.discovery_config, &n.discovery_config) != DDS_BOOLEAN_FALSE;
     }},
    {"multicast_mapping",
     [](const Qos &c, const Qos &n) {
         return DDS_TransportMulticastMappingQosPolicy_equals(&c.multicast_mapping, &n.multicast_mapping) !=
                DDS_BOOLEAN_FALSE;
     }},
    {"service", [](const Qos &c,
                   const Qos &n) { return DDS_ServiceQosPolicy_equals(&c.service, &n.service) != DDS_BOOLEAN_FALSE; }},
    {"protocol",
     [](const Qos &c, const Qos &n) {
         // As with discovery_config, the current side isn't the stored value; get_qosI takes it
         // from self->life.protocol.
         return DDS_DomainParticipantProtocolQosPolicy_equals(&c.protocol, &n.protocol) != DDS_BOOLEAN_FALSE;
     }},
    {"type_support",
     [](const Qos &c, const Qos &n) {
         return DDS_TypeSupportQosPolicy_equals(&c.type_support, &n.type_support) != DDS_BOOLEAN_FALSE;
     }},
};

// A QoS value on the heap for the length of a call.
struct ScratchQos {
    // This initializer runs before the constructor body, so the constructor already sees the
    // result of the allocation. It is null when the heap is exhausted, and each user has to test
    // it before reading through it.
    Qos *qos = OVXOsapiHeap_allocateStructure<Qos>("struct DDS_DomainParticipantQos");
    ScratchQos() {
        // A QoS has to be initialized before it can be copied into or finalized. A failed
        // allocation is skipped here and again in the destructor.
        if (qos != nullptr) {
            DDS_DomainParticipantQos_initialize(qos);
        }
    }
    ~ScratchQos() {
        if (qos != nullptr) {
            // finalize gives up what the QoS holds and has to come first; after freeStructure
            // those members could no longer be reached.
            DDS_DomainParticipantQos_finalize(qos);
            OVXOsapiHeap_freeStructure(qos);
        }
    }
    // Two objects with the same pointer would finalize and free it twice, so copying is ruled out.
    ScratchQos(const ScratchQos &) = delete;
    ScratchQos &operator=(const ScratchQos &) = delete;
};

// Hands the changeable part to the core participant.
DDS_ReturnCode_t applyToCore(DDS_DomainParticipant *self, const Qos &next, REDAWorker *worker) {
    // The change is a read, an overlay and a write: the core's present property is fetched, the
    // new QoS is translated onto it, and the result is set as a whole. Failures are logged under
    // the name of the public call, not of this helper.
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_qos";
    auto *property = OVXOsapiHeap_allocateStructure<PRESParticipantProperty>("struct PRESParticipantProperty");
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "struct PRESParticipantProperty");
        return DDS_RETCODE_ERROR;
    }
    *property = PRES_PARTICIPANT_PROPERTY_DEFAULT;
    // These three arrays are lent to the property and live on this function's stack. They have to
    // outlast the setProperty call, which they do: the property is freed before the function
    // returns.
    char partition[256];
    char name[PRES_ENTITY_NAME_MAX_LENGTH];
    char roleName[PRES_ENTITY_NAME_MAX_LENGTH];
    property->entityName = PRESEntityNameQosPolicy{name, roleName};
    PRESParticipantProperty_setPartitionBuffer(property, partition, sizeof(partition));
    PRESSequenceProperty held{};
    // Gives the read somewhere to put the core's property list. The two limits come from the
    // participant's own record, so the space follows what this participant was configured for.
    DDS_PropertySeq_setup_presentation_qosI(&held, self->limits.participant_property_list_max_length,
                                            self->limits.participant_property_string_max_length);
    property->properties = held;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The translation starts from the core's property, which it reads first.
    DDS_DomainParticipantPresentation &pres = self->transports.presentation;
    const bool read = PRESParticipant_getProperty(pres.participant, property, worker);
    // The list is needed only during the read, so its array is freed whether or not the read
    // succeeded. The next line clears the field as well; otherwise the property would go into the
    // translation pointing at freed memory.
    OVXOsapiHeap_freeArray(reinterpret_cast<char *>(held.elements));
    property->properties = PRESSequenceProperty{};
    // The property has been through the read since the buffer was first attached, so the same 256
    // bytes are attached afresh for the translation.
    PRESParticipantProperty_setPartitionBuffer(property, partition, sizeof(partition));
    if (!read) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "participant property");
        result = DDS_RETCODE_ERROR;
    } else {
        // Translated from a detached copy of the record: the core is changed
        // only by setProperty below.
        DDS_DomainParticipantPresentation detached = pres;
        // Clears the pointer in the copy only. pres is a reference to the participant's own record
        // and keeps its pointer, which setProperty uses below.
        detached.participant = nullptr;
        // The two core steps report differently: the translation returns 0 for success, while
        // setProperty returns a truth value and gives its cause through reason.
        if (DDS_DomainParticipantPresentation_translate_qos(&detached, property, &next, &self->guid, worker) != 0) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "QoS");
            result = DDS_RETCODE_ERROR;
        } else {
            std::uint32_t reason = 0;
            if (!PRESParticipant_setProperty(pres.participant, property, &reason, worker)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "participant QoS");
                result = ddsparticipant::coreReason(reason);
                // setProperty has failed at this point, but the translated reason may still be OK,
                // for instance if it has no code for the cause. It is turned into ERROR so that
                // the caller doesn't go on as if the core had taken the change.
                if (result == DDS_RETCODE_OK) {
                    result = DDS_RETCODE_ERROR;
                }
            }
            // Runs after each successful translation, whether or not the core accepted the
            // property, and before the structure itself is freed. After a failed read or
            // translation it isn't called.
            DDS_DomainParticipantPresentation_release_property(property);
        }
    }
    OVXOsapiHeap_freeStructure(property);
    return result;
}

}  // namespace

// Replaces the record that readers see. A private copy is built first, then swapped in whole, so a
// reader gets either the old record or the new one and never a mixture. False means that the copy
// could not be made; the record in force is then unchanged. The caller keeps its qos.
bool DDS_DomainParticipant_publish_qosI(DDS_DomainParticipant *self, const DDS_DomainParticipantQos &qos) {
    auto *copy = OVXOsapiHeap_allocateStructure<Qos>("struct DDS_DomainParticipantQos");
    if (copy == nullptr) {
        return false;
    }
    DDS_DomainParticipantQos_initialize(copy);
    // Serves both as the snapshot's deleter and as the clean-up after a failed copy. The casts are
    // needed because it takes the QoS as const, while finalizing and freeing it change it.
    const auto release = [](const Qos *q) {
        DDS_DomainParticipantQos_finalize(const_cast<Qos *>(q));
        OVXOsapiHeap_freeStructure(const_cast<Qos *>(q));
    };
    if (DDS_DomainParticipantQos_copy(copy, &qos) != DDS_RETCODE_OK) {
        release(copy);
        return false;
    }
    DDS_ParticipantQosSnapshot next;
    // Creating the shared pointer allocates its own bookkeeping, which can fail even though the
    // QoS copy succeeded. The exception is turned into false here, so callers have a single
    // failure path.
    try {
        next = DDS_ParticipantQosSnapshot(copy, release);
    } catch (const std::bad_alloc &) {
        // The pointer's constructor has already handed copy to release.
        return false;
    }
    // The record it replaces goes with its last reader.
    std::lock_guard<std::mutex> lock(self->qos_cell->mutex);
    // After the swap, next holds the replaced record. It was declared before the lock, so it is
    // destroyed after the mutex has been released: if this was the last reference, the old QoS is
    // finalized outside the lock.
    self->qos_cell->current.swap(next);
    return true;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_qosI(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                                REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_qosI";
    // What the core does not hold keeps the value the participant was given.
    const DDS_ParticipantQosSnapshot stored = DDS_ParticipantHead_qosI(self);
    // Holding the snapshot keeps this record alive during the copy, even if another thread
    // publishes a new one meanwhile. This copy has to come first, as the steps below overwrite
    // parts of it with what the running participant reports.
    if (stored == nullptr || DDS_DomainParticipantQos_copy(qos, stored.get()) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    // Lays the core's values over the stored ones; here 0 means success. On this and later
    // failures the caller's qos has already been partly filled.
    if (DDS_DomainParticipantPresentation_get_qos(&self->transports.presentation, self, qos, worker) != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "presentation QoS");
        return DDS_RETCODE_ERROR;
    }
    // The id comes from the transport record, not from the stored QoS. It is therefore also the
    // value that a requested participant_id is compared with in the wire_protocol rule.
    qos->wire_protocol.participant_id = self->transports.participant_id;
    qos->user_object = self->user_object_qos;
    qos->protocol = self->life.protocol;
    // This copy function signals failure with a null pointer, not with a return code as
    // DDS_DomainParticipantQos_copy does.
    if (DDS_DiscoveryConfigQosPolicy_copy(&qos->discovery_config, &self->discovery.discovery_config) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "discovery_config");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

namespace {

// The checks get_qos and set_qos both make before they touch the participant:
// a live participant, a QoS to read or fill, and the calling thread's worker.
DDS_ReturnCode_t checkQosCall(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos, const char *method,
                              REDAWorker **worker) {
    // The worker is looked up last, so *worker is written only when self and qos have passed. A
    // caller has to test the return code before using it.
    if (ddsparticipant::checkSelf(self, method) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (qos == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *worker = ddsparticipant::workerOf(self, method);
    // A thread without a worker is no fault of the arguments, so it gives ERROR and not
    // BAD_PARAMETER.
    return *worker == nullptr ? DDS_RETCODE_ERROR : DDS_RETCODE_OK;
}

}  // namespace

// Takes no part in the change lock that set_qos holds. The stored part of the answer comes from
// one published snapshot, and the values reported by the core and the participant are then laid
// over it.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *self,
                                                                    DDS_DomainParticipantQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_get_qos";
    REDAWorker *worker = nullptr;
    if (const DDS_ReturnCode_t checked = checkQosCall(self, qos, METHOD_NAME, &worker); checked != DDS_RETCODE_OK) {
        return checked;
    }
    OVXOsapiActivityGuard activity(0, "GET QOS");
    return DDS_DomainParticipant_get_qosI(self, qos, worker);
}

namespace {

// set_qos with the change lock held.
DDS_ReturnCode_t setQosLocked(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos, REDAWorker *worker) {
    // Works in three stages: build the wanted QoS, check it against the rules and the
    // participant's present state, then apply it to the flow controllers, the core, security and
    // the stored record. The caller must already hold qos_cell->changing, since the values
    // compared here would otherwise be able to change before they are applied.
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_qos";
    // next is a private copy because the caller's QoS is const and user_object is overwritten
    // below. current receives the state before the change, which the rules and later the
    // monitoring hook need.
    ScratchQos next;
    ScratchQos current;
    if (next.qos == nullptr || current.qos == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant qos");
        return DDS_RETCODE_ERROR;
    }
    // The default is recognized by its address, not its contents: only a pointer to
    // DDS_PARTICIPANT_QOS_DEFAULT itself fetches the factory's default. A copy of that object is
    // treated like any other QoS.
    const DDS_ReturnCode_t copied =
        qos == &DDS_PARTICIPANT_QOS_DEFAULT
            ? DDS_DomainParticipantFactory_get_default_participant_qos(self->entity._factory, next.qos)
            : DDS_DomainParticipantQos_copy(next.qos, qos);
    if (copied != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Default DDS_DomainParticipantQos");
        return copied;
    }
    // Logging the QoS is a side matter: a failure is noted and the change goes on.
    if (DDS_DomainParticipantQos_log(next.qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_PRINTING_QOS_FAILURE_s, "DDS_DomainParticipantQos");
    }
    // Passing self marks this as a change to an existing participant, so the check may also answer
    // IMMUTABLE_POLICY. Its code is returned as it is. The domain id isn't given here, hence -1.
    const DDS_ReturnCode_t consistent = DDS_DomainParticipantQos_is_consistentI(next.qos, self, -1);
    if (consistent != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        return consistent;
    }
    // A change of user_object is ignored.
    next.qos->user_object = self->user_object_qos;
    // The present state is read through get_qosI and not from the stored record, so the rules
    // below compare with ids and settings as the participant reports them.
    if (DDS_DomainParticipant_get_qosI(self, current.qos, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "participant QoS");
        return DDS_RETCODE_ERROR;
    }
    // Runs ahead of the apply steps, so a refused policy returns before the flow controllers, the
    // core or the stored record have been given the new QoS.
    for (const ImmutableRule &rule : kImmutableRules) {
        if (!rule.same(*current.qos, *next.qos)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_IMMUTABLE_POLICY_s, rule.name);
            return DDS_RETCODE_IMMUTABLE_POLICY;
        }
    }
    // Takes its settings from the new property policy. Coming before applyToCore, a failure here
    // returns without the core having been asked to change.
    if (!DDS_DomainParticipant_apply_flowcontroller_propertiesI(self, &next.qos->property)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "flow controllers");
        return DDS_RETCODE_ERROR;
    }
    // Everything holds: apply, the core first.
    const DDS_ReturnCode_t applied = applyToCore(self, *next.qos, worker);
    if (applied != DDS_RETCODE_OK) {
        return applied;
    }
    // Duplicated ahead of the security and record steps, so running out of memory ends the call
    // before them. Until it is stored in self->life the string belongs to this function, and each
    // exit from here on has to free it. A QoS without a name leaves it null, and that null then
    // replaces the participant's present name.
    char *name = nullptr;
    if (next.qos->participant_name.name != nullptr) {
        name = OVXOsapiUtility_strDuplicate(next.qos->participant_name.name);
        if (name == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                             static_cast<int>(std::strlen(next.qos->participant_name.name)));
            return DDS_RETCODE_ERROR;
        }
    }
    if (const DDS_ReturnCode_t secure = DDS_DomainParticipantSecurity_setQosI(self, next.qos, worker);
        secure != DDS_RETCODE_OK) {
        OVXOsapiHeap_freeString(name);
        return secure;
    }
    // The record in force with what may change replaced, published whole.
    ScratchQos stored;
    const DDS_ParticipantQosSnapshot previous = DDS_ParticipantHead_qosI(self);
    // Starts from the previous record and not from next, because next may hold open values that
    // the rules let through. If the participant was given participant_id 2 and next says -1, the
    // wire_protocol rule passes, and the record goes on saying 2.
    bool published = stored.qos != nullptr && previous != nullptr &&
                     DDS_DomainParticipantQos_copy(stored.qos, previous.get()) == DDS_RETCODE_OK;
    if (published) {
        Qos &q = *stored.qos;
        q.entity_factory = next.qos->entity_factory;
        // The chain stops at the first copy that fails, and publishing comes last, so a
        // half-filled record is never published. Only entity_factory and the four policies copied
        // here reach the stored record; another policy that may change has to be added to this
        // list.
        published = DDS_UserDataQosPolicy_copy(&q.user_data, &next.qos->user_data) != nullptr &&
                    DDS_PropertyQosPolicy_copy(&q.property, &next.qos->property) != nullptr &&
                    DDS_EntityNameQosPolicy_copy(&q.participant_name, &next.qos->participant_name) != nullptr &&
                    DDS_PartitionQosPolicy_copy(&q.partition, &next.qos->partition) != nullptr &&
                    DDS_DomainParticipant_publish_qosI(self, q);
    }
    // The earlier record stays in force in this case. One message covers the possible causes: no
    // scratch memory, no previous record, a failed copy or a failed publish.
    if (!published) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "QoS");
        OVXOsapiHeap_freeString(name);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // participant_name and activity_parameters[1] point to the same string, so both have to change
    // under one hold of the table lock. Otherwise a reader under that lock could follow the second
    // pointer to the freed name. Ownership of name passes to self->life here.
    if (const REDALockGuard table(worker, self->table_ea); table.held()) {
        OVXOsapiHeap_freeString(self->life.participant_name);
        self->life.participant_name = name;
        self->life.activity_parameters[1] = name;
    } else {
        // Without the lock the participant keeps its old string, and the new one has found no
        // owner.
        OVXOsapiHeap_freeString(name);
    }
    // current was read before the change was applied, so the pair gives monitoring the values
    // before and after it.
    DDS_Monitoring_pushQosChangesI(&self->entity, *current.qos, *next.qos);
    // The hook is told that the change succeeded, and what it returns becomes the result of the
    // whole call.
    return DDS_Monitoring_onQosChangedI(&self->entity, DDS_MONITORING_SLOT_PARTICIPANT_QOS, DDS_RETCODE_OK);
}

}  // namespace

// Changes to one participant run one at a time: the lock is taken after the argument checks and
// held until setQosLocked returns. That function takes qos_cell->mutex inside it when it
// publishes, so code that needs both has to take changing first.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_qos(DDS_DomainParticipant *self,
                                                                    const DDS_DomainParticipantQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_qos";
    REDAWorker *worker = nullptr;
    if (const DDS_ReturnCode_t checked = checkQosCall(self, qos, METHOD_NAME, &worker); checked != DDS_RETCODE_OK) {
        return checked;
    }
    OVXOsapiActivityGuard activity(0, "SET QOS");
    std::lock_guard<std::mutex> changing(self->qos_cell->changing);
    return setQosLocked(self, qos, worker);
}

// Changes one property by way of a complete QoS change: read the current QoS, edit its property
// list, and submit the whole through setQosLocked. The new value thus passes the same checks as a
// set_qos call and reaches the flow controllers, the core and security in the same order.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_property(DDS_DomainParticipant *self,
                                                                         const char *property_name, const char *value,
                                                                         DDS_Boolean propagate) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_set_property";
    if (ddsparticipant::checkSelf(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (property_name == nullptr || value == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         property_name == nullptr ? "property_name" : "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXOsapiActivityGuard activity(0, "SET PROPERTY");
    REDAWorker *worker = ddsparticipant::workerOf(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Another change between the read and the write would be lost.
    std::lock_guard<std::mutex> changing(self->qos_cell->changing);
    ScratchQos qos;
    // The scratch QoS is tested for null first, so get_qosI never gets a null destination.
    if (qos.qos == nullptr || DDS_DomainParticipant_get_qosI(self, qos.qos, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "participant QoS");
        return DDS_RETCODE_ERROR;
    }
    // Edits only the local copy: an existing property of that name gets the new value, a missing
    // one is added. If this fails, the participant itself hasn't been touched.
    if (DDS_PropertyQosPolicyHelper_assert_property(&qos.qos->property, property_name, value, propagate) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ASSERT_FAILURE_s, property_name);
        return DDS_RETCODE_ERROR;
    }
    // Calls the locked helper and not DDS_DomainParticipant_set_qos, which would lock changing
    // again; a std::mutex can't be taken twice by the same thread. The other policies go back as
    // get_qosI reported them, so apart from the property nothing was edited.
    const DDS_ReturnCode_t result = setQosLocked(self, qos.qos, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "DomainParticipant QoS");
    }
    return result;
}
