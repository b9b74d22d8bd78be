// A participant's monitoring: the library it loads by property, the
// listener slots through which its entities' events reach the library, and
// the walk that reports the contained entities before a deletion of all.
#include "src/monitoring/ParticipantMonitoring.h"

#include <cstring>

#include "core/pres/service/Monitoring.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/domain/ParticipantAccess.h"
#include "src/monitoring/MonitoringTemplates.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *kLibraryProperty = "ovx.monitor.library";
constexpr const char *kCreateFunctionProperty = "ovx.monitor.create_function";
constexpr const char *kCreateFunctionPtrProperty = "ovx.monitor.create_function_ptr";

// The event code each listener slot sends.
constexpr DDS_UnsignedLong kSlotCode[DDS_MONITORING_SLOT_COUNT] = {
    0x010, 0x020, 0x041, 0x100, 0x110, 0x120, 0x131, 0x200, 0x210, 0x220, 0x231, 0x241, 0x300,
    0x310, 0x320, 0x331, 0x341, 0x400, 0x410, 0x420, 0x431, 0x500, 0x510, 0x520, 0x531};

// The create function's address as text: decimal, or hexadecimal with or
// without "0x"; nothing may follow the number.
bool parsePointer(const char *text, void **out) {
    // A missing or empty text is refused before strtoull, leaving the output untouched.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char *end = nullptr;
    // strtoull reports overflow through errno but does not reset it on success, so an older error
    // would otherwise look like a failed parse.
    errno = 0;
    // A letter from a to f is enough to choose base 16: "1f40" gives 8000. Digits alone are read
    // as decimal, so "1000" gives one thousand, and "0x1000" is needed for 4096.
    const bool hex = std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0 ||
                     std::strpbrk(text, "abcdefABCDEF") != nullptr;
    const unsigned long long value = std::strtoull(text, &end, hex ? 16 : 10);
    // Refuses overflow, a text with no digits, trailing characters as in "12z", and a value too
    // wide for a pointer on this platform. The text "0" passes and yields a null address, which
    // loadLibrary turns down itself.
    if (errno != 0 || end == text || *end != '\0' || value > UINTPTR_MAX) {
        return false;
    }
    *out = reinterpret_cast<void *>(static_cast<std::uintptr_t>(value));
    return true;
}

// The result points to the value held in the property, not to a copy, and is null when the
// property is absent.
const char *propertyValue(const DDS_DomainParticipantQos *qos, const char *name) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&qos->property, name);
    return p != nullptr ? p->value : nullptr;
}

// What the registry's create step is handed.
struct LoadRequest {
    const char *createProperty;  // which of the two create properties was found
    // A symbol name or an address written as text, depending on createProperty.
    const char *createValue;
    // Handed to the create function; it stays null if initializeI was given no participant.
    DDS_DomainParticipantFactory *factory;
};

// Undoes loadLibrary, for a complete value as well as one abandoned halfway, which is why the
// class and the library handle are tested first. The class is deleted before the library is
// closed, since the code of delete_class may live in that library.
void releaseValue(DDS_DomainParticipantMonitoringValue *value) {
    if (value == nullptr) {
        return;
    }
    if (value->monitoring_class != nullptr && value->monitoring_class->delete_class != nullptr) {
        value->monitoring_class->delete_class(value->monitoring_class);
    }
    OVXOsapiHeap_freeString(value->library_name);
    if (value->library_handle != nullptr) {
        OVXOsapiLibrary_close(value->library_handle);
    }
    OVXOsapiHeap_freeStructure(value);
}

// Builds the registry's value for one library name. With the create function property it opens the
// library and looks the function up by name; otherwise it takes the function's address from the
// text and opens nothing. A failure is noted in ok, and the single exit at the end releases
// whatever was built and returns null.
void *loadLibrary(const char *name, void *param) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantMonitoring_initializeMonitoringLibrary";
    const auto *request = static_cast<const LoadRequest *>(param);
    auto *value = OVXOsapiHeap_allocateStructure<DDS_DomainParticipantMonitoringValue>(
        "struct DDS_DomainParticipantMonitoringValue");
    if (value == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "value structure");
        return nullptr;
    }
    *value = DDS_DomainParticipantMonitoringValue{};
    // The value keeps its own copy of the name because finalizeI later uses it as the key for
    // releasing the registry record.
    value->library_name = OVXOsapiUtility_strDuplicate(name);
    DDS_MonitoringClass_CreateFunction create = nullptr;
    bool ok = value->library_name != nullptr;
    if (!ok) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "value structure");
    } else if (std::strcmp(request->createProperty, kCreateFunctionProperty) == 0) {
        // The handle is stored in the value at once, so a failed symbol lookup below still gets
        // the library closed by releaseValue.
        value->library_handle = OVXOsapiLibrary_open(name, 2);
        if (value->library_handle == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "load monitoring library");
            ok = false;
        } else {
            create = reinterpret_cast<DDS_MonitoringClass_CreateFunction>(
                OVXOsapiLibrary_getSymbolAddress(value->library_handle, request->createValue));
            if (create == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "create function");
                ok = false;
            }
        }
    } else {
        // Stays null when parsing fails, which does no harm below because create is called only
        // while ok is true.
        void *address = nullptr;
        if (!parsePointer(request->createValue, &address)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "create function");
            ok = false;
        } else if (address == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "create function ptr");
            ok = false;
        }
        create = reinterpret_cast<DDS_MonitoringClass_CreateFunction>(address);
    }
    if (ok) {
        // Starting from failure means a create function that does not set the status is treated as
        // having failed.
        DDS_Long status = DDS_MONITORING_STATUS_FAILURE;
        value->monitoring_class = create(&status, request->factory, *KLUV_Config_Version_get_product_version());
        // Both a class and an OK status are required. A class returned with a bad status is still
        // stored in the value, so releaseValue can pass it to its delete_class.
        if (value->monitoring_class == nullptr || status != DDS_MONITORING_STATUS_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "monitoring class");
            ok = false;
        }
    }
    if (!ok) {
        releaseValue(value);
        return nullptr;
    }
    return value;
}

// The registry's counterpart to loadLibrary. The name argument is ignored, as releaseValue frees
// the copy held in the value.
void finalizeLibrary(const char *, void *value, void *) {
    releaseValue(static_cast<DDS_DomainParticipantMonitoringValue *>(value));
}

// The participant's record while its monitoring listener is installed,
// NULL otherwise (also before the record is made).
DDS_DomainParticipantMonitoring *listening(const DDS_DomainParticipant *participant) {
    // The acquire load pairs with the release store at the end of enableI: a thread that sees the
    // flag set also sees the library, instance and listener written before it.
    DDS_DomainParticipantMonitoring *record = DDS_DomainParticipant_monitoringI(participant);
    return record != nullptr && record->listenerInstalled.load(std::memory_order_acquire) ? record : nullptr;
}

// Tests the whole chain from record to monitoring class, so callers may pass a null record or one
// whose participant has no library configured.
bool attached(const DDS_DomainParticipantMonitoring *record) {
    return record != nullptr && record->library != nullptr && record->library->monitoring_class != nullptr;
}

// Slot events, pair events and the deletion walks all reach the library through here. The argument
// is the pair for pair events and null for the others. Bad parameters or a missing library are
// logged and the event is dropped; nothing is reported back to the caller.
void notifyLibrary(DDS_DomainParticipantMonitoring *record, void *entity, DDS_UnsignedLong code, void *arg) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantMonitoringListener_notify_library";
    if (record == nullptr || entity == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, record == nullptr ? "self" : "entity");
        return;
    }
    if (!attached(record)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_MONITORING_LIBRARY_NOT_ATTACHED, 0);
        return;
    }
    // The notify function is optional: a class without one drops the event with no log entry.
    if (record->library->monitoring_class->notify != nullptr) {
        record->library->monitoring_class->notify(record->instance, code, entity, arg);
    }
}

// One instantiation per slot fixes the event code at compile time, so the callback needs just the
// record as data. Slot 6, for instance, sends 0x131.
template <unsigned Slot>
void listenerCallback(void *entity, void *data) {
    notifyLibrary(static_cast<DDS_DomainParticipantMonitoring *>(data), entity, kSlotCode[Slot], nullptr);
}

// Expands to the callbacks of slots 0, 1, 2 and so on, followed by data. This relies on the
// listener struct declaring its callbacks first, in slot order, and its data pointer last.
template <unsigned... Slots>
DDS_MonitoringListener makeListener(std::integer_sequence<unsigned, Slots...>, void *data) {
    DDS_MonitoringListener listener{listenerCallback<Slots>..., data};
    return listener;
}

// The pair events arrive on the core's threads with the participant as
// data. A matching pair names its local endpoint, a writer-locator pair its
// writer: the event is told for that entity, the pair argument passed on
// unchanged.
template <DDS_UnsignedLong Code>
void pairCallback(void *data, const void *pair) {
    auto *participant = static_cast<DDS_DomainParticipant *>(data);
    DDS_DomainParticipantMonitoring *record = participant != nullptr ? listening(participant) : nullptr;
    // Pair events that arrive before the listener is marked installed, or after shutdown has
    // cleared the mark, are dropped without a log entry.
    if (record == nullptr || pair == nullptr) {
        return;
    }
    // The hundreds digit gives the kind: 0x730 & 0xF00 is 0x700. It is decided at compile time
    // because the two kinds bring different pair structs, and the cast below must match the one
    // sent.
    constexpr bool kMatching = (Code & 0xF00u) == DDS_MONITORING_KIND_MATCHING_PAIR;
    DDS_Entity *entity = nullptr;
    if constexpr (kMatching) {
        const auto *matching = static_cast<const PRESMonitoringMatchingPair *>(pair);
        entity = DDS_Monitoring_endpointOfUserObjectI(matching->localUserObject, matching->localIsWriter);
    } else {
        entity = DDS_Monitoring_endpointOfUserObjectI(
            static_cast<const PRESMonitoringWriterLocatorPair *>(pair)->writerUserObject, true);
    }
    // Reached when the pair has no user object or the endpoint pointer stored in it is null; the
    // event cannot be told without an entity.
    if (entity == nullptr) {
        static constexpr const char *kMethod[] = {"DDS_DomainParticipantMonitoring_onNewWriterLocatorPair",
                                                  "DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair",
                                                  "DDS_DomainParticipantMonitoring_onNewMatchingPair",
                                                  "DDS_DomainParticipantMonitoring_onDeletedMatchingPair"};
        // The kind picks the upper or lower half of the table and a non-zero low byte picks the
        // deleted name. For 0x730 the low byte is 0x30, giving an odd index; for 0x700 it is 0,
        // giving an even one.
        DDSLog_exception(kSubmodule, kMethod[(kMatching ? 2 : 0) + ((Code & 0xFFu) != 0 ? 1 : 0)],
                         DDS_LOG_GET_FAILURE_s, kMatching ? "entity" : "writer entity");
        return;
    }
    // The const is cast away just to fit the void pointer of notifyLibrary.
    notifyLibrary(record, entity, Code, const_cast<void *>(pair));
}

DDS_Entity *writerEntity(DDS_DataWriter *w) { return DDS_DataWriter_as_entity(w); }
DDS_Entity *readerEntity(DDS_DataReader *r) { return DDS_DataReader_as_entity(r); }

// Each endpoint of the group, with code.
void groupWalk(DDS_DomainParticipantMonitoring *record, DDS_Entity *group, bool publisher, DDS_UnsignedLong code) {
    // Leaving here saves fetching the endpoints and logging a missing library once for every one
    // of them.
    if (!attached(record)) {
        return;
    }
    // The flag must match the real type of the group, since the entity is cast to a publisher or a
    // subscriber on its word alone.
    if (publisher) {
        DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
        // A failed query is logged and the loop still runs over whatever the sequence holds; an
        // empty one reports nothing.
        if (DDS_Publisher_get_all_datawriters(reinterpret_cast<DDS_Publisher *>(group), &writers) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities",
                             DDS_LOG_GET_FAILURE_s, "DataWriter sequence");
        }
        for (DDS_Long i = 0; i < DDS_DataWriterSeq_get_length(&writers); ++i) {
            notifyLibrary(record, writerEntity(DDS_DataWriterSeq_get(&writers, i)), code, nullptr);
        }
        DDS_DataWriterSeq_finalize(&writers);
    } else {
        DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
        if (DDS_Subscriber_get_all_datareaders(reinterpret_cast<DDS_Subscriber *>(group), &readers) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantMonitoring_subscriberNotifyDeleteContainedEntities",
                             DDS_LOG_GET_FAILURE_s, "dataReader sequence");
        }
        for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&readers); ++i) {
            notifyLibrary(record, readerEntity(DDS_DataReaderSeq_get(&readers, i)), code, nullptr);
        }
        DDS_DataReaderSeq_finalize(&readers);
    }
}

// Set while a participant's delete_contained_entities runs: its walk has
// reported everything, the group deletions it performs report nothing more.
thread_local int t_participantWalkDone = 0;
// Raised by DDS_DomainParticipantMonitoringInternalScope. While it is above zero, onEntityEventI
// drops events raised on this thread; other threads keep reporting.
thread_local int t_internalEntities = 0;

// An entity without a participant pointer is taken to be the participant itself, and the cast
// relies on its entity part standing at its start. The entity must not be null.
DDS_DomainParticipant *participantOf(DDS_Entity *entity) {
    return entity->_participant != nullptr ? entity->_participant : reinterpret_cast<DDS_DomainParticipant *>(entity);
}

}  // namespace

// Sets the starting state without releasing what the fields held, so it suits a fresh record, not
// one with a library attached.
void DDS_DomainParticipantMonitoring_clearI(DDS_DomainParticipantMonitoring *self) {
    self->library = nullptr;
    self->instance = nullptr;
    self->factory = nullptr;
    self->listener = DDS_MonitoringListener{};
    self->listenerInstalled.store(false);
    self->statusListener = nullptr;
    self->detached = false;
}

// First of the two setup steps: it obtains the library, while enableI later makes the
// participant's instance. When monitoring is not configured it returns OK with the library left
// null, and enabling, shutdown and finalizing then all find nothing to do.
DDS_ReturnCode_t DDS_DomainParticipantMonitoring_initializeI(DDS_DomainParticipantMonitoring *self,
                                                             DDS_Registry *registry, DDS_DomainParticipant *participant,
                                                             const DDS_DomainParticipantQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantMonitoring_initializeI";
    // A missing QoS is logged as an exception yet does not fail the creation of the participant.
    if (qos == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "Provided policy does not exist.\n");
        return DDS_RETCODE_OK;
    }
    const char *library = propertyValue(qos, kLibraryProperty);
    if (library == nullptr) {
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_ANY_s, "monitoring not configured\n");
        return DDS_RETCODE_OK;
    }
    // The create function property wins when both are given; the pointer property is consulted
    // only if the first has no value.
    LoadRequest request{kCreateFunctionProperty, propertyValue(qos, kCreateFunctionProperty), nullptr};
    if (request.createValue == nullptr) {
        request.createProperty = kCreateFunctionPtrProperty;
        request.createValue = propertyValue(qos, kCreateFunctionPtrProperty);
    }
    // Naming a library without saying how to get its class is an error, unlike naming no library
    // at all.
    if (request.createValue == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "create function property");
        return DDS_RETCODE_ERROR;
    }
    // Only logged: loading goes on and the create function receives a null factory.
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipant_get_participant_factoryI", DDS_LOG_BAD_PARAMETER_s, "self");
    } else {
        request.factory = DDS_ParticipantHead_of(participant)->entity._factory;
    }
    int ok = 0;
    // The request lives on this stack frame and its strings belong to the QoS, so loadLibrary must
    // be done with them when this call returns.
    auto *value = static_cast<DDS_DomainParticipantMonitoringValue *>(
        DDS_Registry_assertRecord(&ok, registry, library, loadLibrary, &request, finalizeLibrary, nullptr));
    if (value == nullptr) {
        // A failed load gives its record back at once, so that a later
        // participant naming the library tries again.
        if (ok) {
            DDS_Registry_releaseRecord(registry, library);
        }
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "monitoring library instance");
        return DDS_RETCODE_ERROR;
    }
    self->library = value;
    return DDS_RETCODE_OK;
}

// Second setup step, returning 0 for success and 1 for failure. It makes the library's instance,
// fills the slot listener, hands the pair callbacks to the core and sets the installed flag last.
// A participant without a library succeeds at once.
int DDS_DomainParticipantMonitoring_enableI(DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantMonitoring_enableI";
    DDS_DomainParticipantMonitoring *self = DDS_DomainParticipant_monitoringI(participant);
    if (!attached(self)) {
        return 0;
    }
    DDS_MonitoringClass *cls = self->library->monitoring_class;
    // A class without create_instance leaves this at failure, so enabling then fails. The status
    // alone decides; a null instance with an OK status is accepted.
    DDS_Long status = DDS_MONITORING_STATUS_FAILURE;
    self->instance = cls->create_instance != nullptr ? cls->create_instance(&status, cls, participant) : nullptr;
    if (status != DDS_MONITORING_STATUS_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_MONITORING_ATTACH_FAILURE_s, "participant");
        return 1;
    }
    const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
    // Set after the instance is made, because shutdownI reads a null factory as a sign that there
    // is no instance to delete.
    self->factory = head->entity._factory;
    // The listener has to be in place before the core participant is enabled; one that is already
    // enabled is refused.
    if (PRESParticipant_isEnabled(head->core)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_PARTICIPANT_ENABLED_ERROR, 0);
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "monitoring listener");
        return 1;
    }
    if (self->listenerInstalled.load()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "monitoring listener");
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "monitoring listener");
        return 1;
    }
    // The record itself becomes the listener data, which listenerCallback casts back to find the
    // library and instance.
    self->listener = makeListener(std::make_integer_sequence<unsigned, DDS_MONITORING_SLOT_COUNT>{}, self);
    auto *status_listener =
        OVXOsapiHeap_allocateStructure<PRESPsServiceStatusListener>("struct PRESPsServiceStatusListener");
    // Running out of memory here does not fail the call: slot events are still reported, but no
    // pair events arrive.
    if (status_listener == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "listener");
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "Status Listener");
    } else {
        *status_listener = PRESPsServiceStatusListener{participant, pairCallback<0x600>, pairCallback<0x630>,
                                                       pairCallback<0x700>, pairCallback<0x730>};
        // Kept in the record so that shutdownI can free it once the core has let go of it.
        self->statusListener = status_listener;
        // The core may call back from its own threads from here on. Until the flag below is set,
        // listening returns null and those events are dropped.
        PRESPsService_setStatusListener(head->ps_service, status_listener,
                                        DDS_DomainParticipantGlobals_get_worker_per_threadI(head->globals));
    }
    // Must stay last: it makes the fields written above visible to other threads and opens the way
    // for events.
    self->listenerInstalled.store(true, std::memory_order_release);
    return 0;
}

// Takes the listener out and deletes the library's instance, but keeps the library itself for
// finalizeI. It can run twice for one participant, from the shutdown hook and again on release;
// the detached flag turns a repeat after success into a plain OK.
DDS_ReturnCode_t DDS_DomainParticipantMonitoring_shutdownI(DDS_DomainParticipantMonitoring *self,
                                                           DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantMonitoring_shutdownI";
    if (!attached(self) || self->factory == nullptr || self->detached) {
        // Never attached (or already shut down): no instance to delete,
        // which the library would be handed as NULL.
        return DDS_RETCODE_OK;
    }
    if (participant == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_MONITORING_DETACH_FAILURE_s, "unset monitoring listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Cleared first, so that events starting after this are turned away before the listener and
    // the instance go.
    self->listenerInstalled.store(false, std::memory_order_release);
    if (self->statusListener != nullptr) {
        const DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant);
        // The core's pointer is replaced with null before the struct is freed, as it would
        // otherwise be left pointing to freed memory.
        PRESPsService_setStatusListener(head->ps_service, nullptr,
                                        DDS_DomainParticipantGlobals_get_worker_per_threadI(head->globals));
        OVXOsapiHeap_freeStructure(self->statusListener);
        self->statusListener = nullptr;
    }
    DDS_MonitoringClass *cls = self->library->monitoring_class;
    // A class without delete_instance counts as a successful deletion.
    const DDS_Long status =
        cls->delete_instance != nullptr ? cls->delete_instance(self->instance) : DDS_MONITORING_STATUS_OK;
    if (status != DDS_MONITORING_STATUS_OK) {
        // The instance stays: a later destruction hands it over again.
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_MONITORING_DETACH_FAILURE_s, "participant");
        // Since detached is still false, another call gets here again. The status listener is
        // already null by then, so that part is skipped and only delete_instance is tried again.
        return DDS_RETCODE_ERROR;
    }
    self->instance = nullptr;
    // Library and factory remain set until finalizeI, so this flag is what tells a finished
    // shutdown from a pending one.
    self->detached = true;
    return DDS_RETCODE_OK;
}

// Gives the library back to the registry. It does not delete the instance, so shutdownI has to
// come first. Clearing the library at the end makes a second call return at once.
void DDS_DomainParticipantMonitoring_finalizeI(DDS_DomainParticipantMonitoring *self) {
    if (!attached(self)) {
        return;
    }
    // The record has no factory if enableI did not get far enough to store it; the library still
    // has to be released, so the process-wide factory is used.
    DDS_DomainParticipantFactory *factory =
        self->factory != nullptr ? self->factory : DDS_DomainParticipantFactory_get_instance();
    DDS_Registry *registry = DDS_DomainParticipantFactory_get_registry(factory);
    // The name passed in belongs to the very value being released, which may be gone when the call
    // returns. After this the library pointer is cleared without being read.
    if (registry != nullptr &&
        DDS_Registry_releaseRecord(registry, self->library->library_name) == DDS_REGISTRY_RECORD_NOT_FOUND) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantMonitoring_finalizeI", DDS_LOG_MONITORING_RELEASE_FAILURE,
                         0);
    }
    self->library = nullptr;
    self->factory = nullptr;
}

// Entry point for events that have a listener slot. Besides a null entity or a slot out of range,
// it ignores events raised on this thread during a participant's deletion of its contents or
// inside an internal scope.
void DDS_DomainParticipantMonitoring_onEntityEventI(DDS_Entity *entity, unsigned slot) {
    if (entity == nullptr || slot >= DDS_MONITORING_SLOT_COUNT || t_participantWalkDone != 0 ||
        t_internalEntities != 0) {
        return;
    }
    DDS_DomainParticipantMonitoring *record = listening(participantOf(entity));
    if (record == nullptr) {
        return;
    }
    // Reads the listener struct as an array of callbacks indexed by slot, which holds only while
    // the callbacks stay together at its start in slot order, as makeListener fills them.
    const auto *slots = reinterpret_cast<const DDS_MonitoringListener_Callback *>(&record->listener);
    if (slots[slot] != nullptr) {
        slots[slot](entity, record->listener.listener_data);
    }
}

// A count rather than a flag lets scopes nest: after two have opened, closing the inner one leaves
// 1 and events stay suppressed. The count is per thread, so a scope must end on the thread that
// began it.
DDS_DomainParticipantMonitoringInternalScope::DDS_DomainParticipantMonitoringInternalScope() { ++t_internalEntities; }

DDS_DomainParticipantMonitoringInternalScope::~DDS_DomainParticipantMonitoringInternalScope() { --t_internalEntities; }

// Reports the group's own event first and then its endpoints, 0x431 for writers or 0x531 for
// readers. The group must not be null. Nothing is sent while the participant's walk counts as
// done, because that walk has already told of these endpoints.
void DDS_DomainParticipantMonitoring_onGroupDeleteContainedI(DDS_Entity *group, bool publisher) {
    DDS_DomainParticipantMonitoring *record = listening(participantOf(group));
    if (record == nullptr || t_participantWalkDone != 0) {
        return;
    }
    DDS_DomainParticipantMonitoring_onEntityEventI(group, publisher ? DDS_MONITORING_SLOT_PUBLISHER_DELETE_CONTAINED
                                                                    : DDS_MONITORING_SLOT_SUBSCRIBER_DELETE_CONTAINED);
    groupWalk(record, group, publisher, publisher ? 0x431 : 0x531);
}

// Reports everything the participant contains before it is deleted, then raises the walk counter
// on this thread. A call to endDeleteContainedI on the same thread must follow, or later slot
// events there would stay suppressed.
void DDS_DomainParticipantMonitoring_onDeleteContainedI(DDS_DomainParticipant *participant) {
    DDS_DomainParticipantMonitoring *record = listening(participant);
    if (record == nullptr) {
        ++t_participantWalkDone;  // ended by endDeleteContainedI in every case
        return;
    }
    // Sent while the counter is not yet raised, since onEntityEventI would drop it afterwards.
    DDS_DomainParticipantMonitoring_onEntityEventI(&DDS_ParticipantHead_of(participant)->entity,
                                                   DDS_MONITORING_SLOT_PARTICIPANT_DELETE_CONTAINED);
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    static const char *const METHOD_NAME = "DDS_DomainParticipantMonitoring_participantNotifyDeleteContainedEntities";
    // A failed query is logged and the walk continues, so one missing list does not keep the other
    // kinds from being reported.
    if (DDS_DomainParticipant_get_publishers(participant, &publishers) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "publisher sequence");
    }
    if (DDS_DomainParticipant_get_subscribers(participant, &subscribers) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "subscriber sequence");
    }
    if (DDS_DomainParticipant_get_topics(participant, &topics) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "topic sequence");
    }
    // Contents go before their container: a publisher with two writers gives 0x431 twice and then
    // 0x231. These calls go straight to notifyLibrary, past the slots.
    for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&publishers); ++i) {
        DDS_Entity *group = DDS_Publisher_as_entity(DDS_PublisherSeq_get(&publishers, i));
        groupWalk(record, group, true, 0x431);
        notifyLibrary(record, group, 0x231, nullptr);
    }
    for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&subscribers); ++i) {
        DDS_Entity *group = DDS_Subscriber_as_entity(DDS_SubscriberSeq_get(&subscribers, i));
        groupWalk(record, group, false, 0x531);
        notifyLibrary(record, group, 0x331, nullptr);
    }
    // Topics are reported last, after the writers and readers that use them.
    for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
        notifyLibrary(record, DDS_Topic_as_entity(DDS_TopicSeq_get(&topics, i)), 0x131, nullptr);
    }
    DDS_PublisherSeq_finalize(&publishers);
    DDS_SubscriberSeq_finalize(&subscribers);
    DDS_TopicSeq_finalize(&topics);
    // Raised once the walk is over, so the deletions that follow on this thread are not reported a
    // second time.
    ++t_participantWalkDone;
}

// The test keeps an unmatched call from taking the counter below zero, which would suppress events
// just as a positive count does.
void DDS_DomainParticipantMonitoring_endDeleteContainedI() {
    if (t_participantWalkDone > 0) {
        --t_participantWalkDone;
    }
}

// The user object is read as a place holding a pointer to the endpoint, hence the double pointer.
// isWriter must tell the truth, as it alone selects the cast. Null comes back for a missing user
// object and for one whose stored pointer is null.
DDS_Entity *DDS_Monitoring_endpointOfUserObjectI(void *userObject, bool isWriter) {
    if (userObject == nullptr) {
        return nullptr;
    }
    if (isWriter) {
        DDS_DataWriter *w = *static_cast<DDS_DataWriter **>(userObject);
        return w != nullptr ? DDS_DataWriter_as_entity(w) : nullptr;
    }
    DDS_DataReader *r = *static_cast<DDS_DataReader **>(userObject);
    return r != nullptr ? DDS_DataReader_as_entity(r) : nullptr;
}
