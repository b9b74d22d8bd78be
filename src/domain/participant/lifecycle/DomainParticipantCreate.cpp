// Building a participant: identity, exclusive areas, event database,
// transport configurator, core participant, publish/subscribe service,
// discovery and liveliness. Any failure tears down what was built.
#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <new>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Process.h"
#include "core/osapi/Utility.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/osapi/thread/Semaphore.h"
#include "core/reda/LockOrder.h"
#include "src/builtintypes/BuiltinTypesImpl.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/DomainService.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/Entity.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/publication/FlowController.h"
#include "src/topic/ContentFilterRegistry.h"
#include "src/topic/TopicQos.h"

using ddsparticipant::kSubmodule;

namespace {

// The method name under which fail and createI log, so a bad GUID setting shows up as a failure of
// creation.
constexpr const char *kCreate = "DDS_DomainParticipant_createI";

// Gives false so that a caller can log and return in one statement.
bool fail(const OVXLogMessageTemplate &message, const char *what) {
    DDSLog_exception(kSubmodule, kCreate, message, what);
    return false;
}

}  // namespace

// ---- Identity --------------------------------------------------------------------------------

bool DDS_DomainParticipant_computeGuidPrefixI(const DDS_WireProtocolQosPolicy *wire, DDS_RtpsAppIdGenerator *generator,
                                              MIGRtpsGuid *guid) {
    // Host, app and instance id are settled one after another. A nonzero value in the QoS is the
    // starting point and zero asks for one derived by kind. The guid is written only at the end,
    // so a failed call leaves it as it was.
    const DDS_Long kind = static_cast<DDS_Long>(wire->rtps_auto_id_kind);
    std::uint32_t uuid[4] = {0, 0, 0, 0};
    if (kind == DDS_RTPS_AUTO_ID_FROM_UUID) {
        // The host's random source: a version-4 identifier with bytes 2 and 3
        // marking it as generated.
        std::uint8_t bytes[16];
        // The generator is shared, and its mutex is held from here until the bytes have been
        // copied to uuid.
        if (OVXOsapiSemaphore_take(generator->mutex) != OVX_OSAPI_SEMAPHORE_STATUS_OK) {
            DDSLog_exception(kSubmodule, "DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix",
                             OVX_LOG_MUTEX_TAKE_FAILURE, 0);
            return false;
        }
        FILE *random = std::fopen("/dev/urandom", "rb");
        // A short read counts as a failure: unless all 16 bytes arrive, the ids are computed from
        // the generator's counter and process id.
        const bool read = random != nullptr && std::fread(bytes, 1, sizeof(bytes), random) == sizeof(bytes);
        if (random != nullptr) {
            std::fclose(random);
        }
        if (!read) {
            for (std::size_t i = 0; i < sizeof(bytes); ++i) {
                bytes[i] =
                    static_cast<std::uint8_t>((generator->instanceCounter * 131u + i * 17u) ^ generator->processId);
            }
        }
        bytes[2] = 0x01;
        bytes[3] = 0x01;
        std::memcpy(uuid, bytes, sizeof(uuid));
        if (!OVXOsapiSemaphore_give(generator->mutex)) {
            DDSLog_exception(kSubmodule, "DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix",
                             OVX_LOG_MUTEX_GIVE_FAILURE, 0);
            return false;
        }
    }
    // Asked only when an id has to be derived. An unknown kind is therefore accepted as long as
    // the QoS gives all three ids.
    auto known = [kind] {
        return kind == DDS_RTPS_AUTO_ID_FROM_IP || kind == DDS_RTPS_AUTO_ID_FROM_MAC ||
               kind == DDS_RTPS_AUTO_ID_FROM_UUID;
    };
    std::uint32_t host = wire->rtps_host_id;
    if (host == 0) {
        if (!known()) {
            return fail(OVX_LOG_ANY_FAILURE_s, "invalid rtps_auto_id_kind");
        }
        // The uuid words are used by position: the first for the host, the second for the app and
        // the third for the instance. They stay zero for the other kinds, which do not read them.
        host = kind == DDS_RTPS_AUTO_ID_FROM_IP    ? DDS_RtpsAppIdGenerator_get_rtps_host_id(generator)
               : kind == DDS_RTPS_AUTO_ID_FROM_MAC ? DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator)
                                                   : uuid[0];
    }
    std::uint32_t app = wire->rtps_app_id;
    if (app == 0) {
        if (!known()) {
            return fail(OVX_LOG_ANY_FAILURE_s, "invalid rtps_app_id");
        }
        app = kind == DDS_RTPS_AUTO_ID_FROM_IP ? generator->processId
              : kind == DDS_RTPS_AUTO_ID_FROM_MAC
                  ? DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(generator)
                  : uuid[1];
    }
    std::uint32_t instance = wire->rtps_instance_id;
    if (instance != 0) {
        // Called for a given instance id too, whatever the kind, though only the MAC case below
        // uses the number.
        const std::uint32_t counter = DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator);
        if (kind == DDS_RTPS_AUTO_ID_FROM_MAC) {
            // With the MAC kind the low byte tells participants of one process apart. For process
            // 0x1234, a given 7 becomes 0x123407.
            if (instance <= 255) {
                instance |= generator->processId << 8;
            } else if ((instance & 0xffu) == 0) {
                instance |= counter & 0xffu;
            }
        }
    } else {
        if (!known()) {
            return fail(OVX_LOG_ANY_FAILURE_s, "invalid rtps_instance_id");
        }
        if (kind == DDS_RTPS_AUTO_ID_FROM_UUID) {
            instance = uuid[2];
        } else {
            const std::uint32_t counter = DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator);
            // The IP kind takes the counter as it is. The MAC kind puts the process id above the
            // counter's low byte, so process 0x1234 with counter 5 gives 0x123405.
            instance = kind == DDS_RTPS_AUTO_ID_FROM_IP ? counter : ((generator->processId << 8) | (counter & 0xffu));
        }
    }
    *guid = MIGRtpsGuid{host, app, instance, MIG_RTPS_ENTITYID_PARTICIPANT};
    return true;
}

bool DDS_DomainParticipant_populateThreadParticipantId(char id[kThreadParticipantIdSize],
                                                       const DDS_DomainParticipantQos *qos, DDS_Long domainId,
                                                       DDS_UnsignedLong instanceId) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_populateThreadParticipantId";
    // Five placeholder characters, so that id is a terminated string of the usual length even when
    // the call fails. The caller's buffer must hold six bytes.
    std::strcpy(id, "#####");
    const char *name = qos->participant_name.name;
    if (name == nullptr || name[0] == '\0') {
        // Without a name, a fixed participant id is preferred to the instance id. Domain 7 with
        // participant 3 gives "00703": three digits and then two. Longer numbers are cut after
        // five characters, so domain 1234 with participant 5 gives "12340".
        if (qos->wire_protocol.participant_id >= 0) {
            char text[32];
            std::snprintf(text, sizeof(text), "%.03d%.02d", static_cast<int>(domainId),
                          static_cast<int>(qos->wire_protocol.participant_id));
            std::memcpy(id, text, 5);
            id[5] = '\0';
            return true;
        }
        char text[32];
        // The number is padded to at least five digits and its last five are kept: 42 gives
        // "00042" and 1234567 gives "34567".
        const int n = std::snprintf(text, sizeof(text), "%.05u", static_cast<unsigned>(instanceId));
        // The format yields five characters or more, so fewer can only mean that snprintf failed.
        if (n < 5) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s,
                             "threadParticipantId by guidInstanceId (snprintf)");
            return false;
        }
        std::memcpy(id, text + n - 5, 5);
        id[5] = '\0';
        return true;
    }
    const std::size_t length = std::strlen(name);
    // A name of up to five characters is used whole. A longer one gives its first three and last
    // two characters, so "Participant" becomes "Parnt" and names that differ only in a numbered
    // ending stay apart.
    if (length < 6) {
        std::snprintf(id, kThreadParticipantIdSize, "%.05s", name);
    } else {
        std::snprintf(id, kThreadParticipantIdSize, "%c%c%c%c%c", name[0], name[1], name[2], name[length - 2],
                      name[length - 1]);
    }
    return true;
}

// ---- Exclusive areas ---------------------------------------------------------------------------

bool DDS_DomainParticipantConcurrency_initialize(DDS_DomainParticipantConcurrency *self, REDAWorkerFactory *factory) {
    // Ties an area to the place its pointer goes, its lock level and its name, so that one loop
    // can create them and report the one that failed.
    struct Area {
        REDAExclusiveArea **slot;
        int level;
        const char *name;
    };
    *self = DDS_DomainParticipantConcurrency{};
    // Held in a local until the network slots are filled below; the failure path has to put it in
    // its slot by hand.
    REDAExclusiveArea *receiver = nullptr;
    const Area areas[] = {
        {&self->table_ea, REDA_EA_LEVEL_DP_TABLE, "DP_TABLE_EA"},
        {&self->record_ea, REDA_EA_LEVEL_DP_RECORD, "DP_RECORD_EA"},
        {&self->remote_ea, REDA_EA_LEVEL_DP_RECORD, "DP_REMOTE_EA"},
        {&self->blocking_ea, REDA_EA_LEVEL_DP_RECORD, "DP_BLOCKING_EA"},
        {&receiver, REDA_EA_LEVEL_NETIO_RECEIVER, "NETIO_RECEIVER_EA"},
        {&self->database_ea, REDA_EA_LEVEL_DP_DB, "DP_DB_EA"},
    };
    // Created in table order, with the table area first. The slots start out null, so those not
    // reached yet are recognised by finalize.
    for (const Area &area : areas) {
        *area.slot = REDAWorkerFactory_createExclusiveAreaEx(factory, area.level, area.name);
        if (*area.slot == nullptr) {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantConcurrency_initialize", OVX_LOG_CREATION_FAILURE_s,
                             area.name);
            // Without this the receiver area would be lost when the database area after it fails,
            // because finalize looks for it in this slot.
            self->netio_concurrency[2] = receiver;
            DDS_DomainParticipantConcurrency_finalize(self, factory);
            return false;
        }
    }
    // The first two network slots are the table area under another name, not areas of their own,
    // so finalize must not destroy them separately.
    self->netio_concurrency[0] = self->table_ea;
    self->netio_concurrency[1] = self->table_ea;
    self->netio_concurrency[2] = receiver;
    return true;
}

void DDS_DomainParticipantConcurrency_finalize(DDS_DomainParticipantConcurrency *self, REDAWorkerFactory *factory) {
    // The reverse of the creation order. The table area is left out of the list and destroyed
    // after it.
    for (REDAExclusiveArea **slot :
         {&self->database_ea, &self->netio_concurrency[2], &self->blocking_ea, &self->remote_ea, &self->record_ea}) {
        // Skips what was never created and anything that is the table area under another name,
        // which would otherwise be destroyed twice.
        if (*slot != nullptr && *slot != self->table_ea) {
            REDAWorkerFactory_destroyExclusiveArea(factory, *slot);
        }
        *slot = nullptr;
    }
    REDAWorkerFactory_destroyExclusiveArea(factory, self->table_ea);
    *self = DDS_DomainParticipantConcurrency{};
}

// ---- Event database ------------------------------------------------------------------------------

namespace {

// Runs when the database's thread ends. prefinalize waits for the semaphore given here.
void onDatabaseShutdown(OVXEventActiveDatabase *, void *data, void *thread) {
    auto *listener = static_cast<DDS_DomainParticipantDatabaseListener *>(data);
    if (listener->thread_listener != nullptr) {
        DDS_DomainParticipantFactory_thread_listener_on_stoppedI(nullptr, listener->thread_listener, thread);
    }
    // This must stay the last step: once the semaphore is given, the waiting thread may go on to
    // free the listener that the lines above read.
    OVXOsapiSemaphore_give(listener->semaphore);
}

void onDatabaseStarted(OVXEventActiveDatabase *, void *data, void *thread) {
    auto *listener = static_cast<DDS_DomainParticipantDatabaseListener *>(data);
    if (listener->thread_listener != nullptr) {
        DDS_DomainParticipantFactory_thread_listener_on_startedI(nullptr, listener->thread_listener, thread);
    }
}

// Lets the core participant clean up whenever the database wakes.
void onDatabaseWakeup(void *data, OVXEventActiveDatabase *, REDAWorker *worker) {
    auto *listener = static_cast<DDS_DomainParticipantDatabaseListener *>(data);
    // Null until setParticipant is called, since the database is created before the core
    // participant.
    if (listener->participant != nullptr) {
        PRESParticipant_cleanup(listener->participant, worker);
    }
}

}  // namespace

// Builds the timer, the semaphore, the listener record and then the active database, which takes
// the other three. On failure it finalizes itself, so the caller has nothing to undo.
bool DDS_DomainParticipantDatabase_initialize(DDS_DomainParticipantDatabase *self, const DDS_DomainParticipantQos *qos,
                                              REDAWorkerFactory *workers, REDAExclusiveArea *databaseEA,
                                              const char *threadParticipantId,
                                              DDS_DomainParticipantFactoryThreadListener *threadListener,
                                              OVXOsapiThreadFactory *threadFactory, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantDatabase_initialize";
    *self = DDS_DomainParticipantDatabase{};
    const DDS_DatabaseQosPolicy &db = qos->database;
    OVXEventActiveDatabaseProperty property = OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    property.tableAllocationBlockSize = db.table_allocation_block_size;
    property.initialRecords = db.initial_records;
    // A skip list level above 31 is lowered to 31, and on the next line any negative weak
    // reference limit becomes -1.
    property.maxSkiplistLevel = db.max_skiplist_level > 31 ? 31 : db.max_skiplist_level;
    property.maxWeakReferences = db.max_weak_references < 0 ? -1 : db.max_weak_references;
    property.initialWeakReferences = db.initial_weak_references;
    property.thread.mask = db.thread.mask;
    property.thread.priority = db.thread.priority;
    property.thread.stackSize = db.thread.stack_size;
    DDS_ThreadSettings_cpuListToBitmap(&property.thread.cpuBitmap, &db.thread);
    DDS_Duration_to_ntp_time(&db.cleanup_period, &property.cleanupPeriod);
    // strncpy does not terminate a text that fills the buffer, so the last byte is kept back and
    // set to zero by hand.
    std::strncpy(property.threadNameSuffix, threadParticipantId, sizeof(property.threadNameSuffix) - 1);
    property.threadNameSuffix[sizeof(property.threadNameSuffix) - 1] = '\0';
    self->thread_listener = threadListener;
    self->shutdown_timeout = db.shutdown_timeout;
    OVXNtpTime timeout;
    DDS_Duration_to_ntp_time(&db.shutdown_timeout, &timeout);
    // Names the first part that could not be made. The chain below stops there, so later parts are
    // not tried and their pointers stay null.
    const char *failed = nullptr;
    self->timer = OVXEventSmartTimer_new(&timeout, threadListener);
    if (self->timer == nullptr) {
        failed = "timer";
    } else if ((self->semaphore = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_BINARY, nullptr)) == nullptr) {
        failed = "semaphore";
    } else if ((self->listener = OVXOsapiHeap_allocateStructure<DDS_DomainParticipantDatabaseListener>(
                    "struct DDS_DomainParticipantDatabaseListener")) == nullptr) {
        failed = "DDS_DomainParticipantDatabaseListener";
    } else {
        DDS_DomainParticipantDatabaseListener &l = *self->listener;
        // The record passes its own address as the callbacks' data, which is how they reach the
        // semaphore and the thread listener. It therefore has to live as long as the database
        // does.
        l.core = OVXEventActiveDatabaseListener{onDatabaseShutdown, &l, onDatabaseStarted, &l, nullptr, &l};
        l.participant = nullptr;
        l.thread_listener = threadListener;
        // Set before the database is created, because its thread may call back from then on.
        l.semaphore = self->semaphore;
        self->active_database =
            OVXEventActiveDatabase_new(workers, databaseEA, self->timer, &l.core, &property, threadFactory, worker);
        if (self->active_database == nullptr) {
            failed = "active database";
        }
    }
    if (failed != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, failed);
        // Finalize copes with a half-built object: the database is deleted only if there is one,
        // and the fields are reset at the end.
        DDS_DomainParticipantDatabase_finalize(self, worker);
        return false;
    }
    return true;
}

void DDS_DomainParticipantDatabase_setParticipant(DDS_DomainParticipantDatabase *self, PRESParticipant *participant) {
    // The participant is stored before the wakeup callback is installed, so the callback finds it
    // from its first call. Needs a database that was initialized with success, since the listener
    // is used without a test.
    self->listener->participant = participant;
    OVXEventActiveDatabase_setWakeupListener(self->active_database, onDatabaseWakeup, self->listener);
}

bool DDS_DomainParticipantDatabase_prefinalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker) {
    // Without a database no thread will give the semaphore, and waiting for it would not end.
    if (self->active_database == nullptr) {
        return true;
    }
    // Asks the database to stop and then waits for onDatabaseShutdown. This belongs before
    // finalize, which deletes the semaphore and the listener that the callback uses.
    if (!OVXEventActiveDatabase_shutdown(self->active_database, worker)) {
        return false;
    }
    OVXNtpTime timeout;
    DDS_Duration_to_ntp_time(&self->shutdown_timeout, &timeout);
    const std::int64_t nanosec = OVXEvent_ntpTimeToNanosec(&timeout);
    // A negative time means waiting without a limit. Otherwise the wait ends after the QoS's
    // shutdown timeout, and the answer is false if the signal has not come by then.
    const OVXOsapiSemaphoreStatus status =
        nanosec < 0 ? OVXOsapiSemaphore_take(self->semaphore) : OVXOsapiSemaphore_takeTimeout(self->semaphore, nanosec);
    return status == OVX_OSAPI_SEMAPHORE_STATUS_OK;
}

bool DDS_DomainParticipantDatabase_finalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker) {
    bool ok = true;
    // The database goes first because it was given the timer, the listener and, through the
    // listener, the semaphore.
    if (self->active_database != nullptr) {
        ok = OVXEventActiveDatabase_delete(self->active_database, worker);
        self->active_database = nullptr;
    }
    OVXEventSmartTimer_delete(self->timer);
    OVXOsapiSemaphore_delete(self->semaphore);
    OVXOsapiHeap_freeStructure(self->listener);
    *self = DDS_DomainParticipantDatabase{};
    // The answer tells how deleting the database went; the other parts are released either way.
    return ok;
}

// ---- The participant record --------------------------------------------------------------------

namespace {

// Copies what the property QoS says into the record. It stops at the first value that cannot be
// read, and newParticipant then gives up as well.
bool readProperties(DDS_DomainParticipant *p, const DDS_DomainParticipantQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_newI";
    const DDS_PropertyQosPolicy *props = &qos->property;
    DDS_Long value = -1;
    bool present = false;
    if (!ddsparticipant::longProperty(props, "dds.participant.protocol.rtps_overhead", &value, &present)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s, "participantRtpsOverhead");
        return false;
    }
    // An absent or negative overhead is stored as -1.
    p->rtps_overhead = present && value >= 0 ? value : -1;
    value = 0;
    static const char *const kDelay = "dds.domain_participant.network_interface_event_notification_delay";
    if (!ddsparticipant::longProperty(props, kDelay, &value, &present)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s, "eventNotificationDelay");
        return false;
    }
    // The cast lets one comparison check both ends: -1 turns into 4294967295 and is refused like
    // 60001, while 0 and 60000 pass.
    if (present && static_cast<DDS_UnsignedLong>(value) > 60000u) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_ss, kDelay, "Valid range [0, 60000]");
        return false;
    }
    p->transports.network_interface_event_notification_delay = present ? static_cast<DDS_UnsignedLong>(value) : 0;
    const DDS_Property_t *force = DDS_PropertyQosPolicyHelper_lookup_property(
        props, "dds.participant.discovery_config.force_endpoint_announcement_on_ip_mobility_event");
    // True for "1" and, in any letter case, "true" or "yes". Other texts and an absent property
    // give false without an error.
    p->transports.force_endpoint_announcement_on_ip_mobility_event =
        force != nullptr && force->value != nullptr &&
                (std::strcmp(force->value, "1") == 0 || strcasecmp(force->value, "true") == 0 ||
                 strcasecmp(force->value, "yes") == 0)
            ? DDS_BOOLEAN_TRUE
            : DDS_BOOLEAN_FALSE;
    if (!DDS_BuiltinTypes_bounds_from_propertiesI(&p->builtin_type_info, props, METHOD_NAME)) {
        return false;
    }
    if (!DDS_PropertyQosPolicy_parse_property_validation_action(&p->life.property_validation_action, props)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_s,
                         "dds.participant.property_validation_action");
        return false;
    }
    if (qos->participant_name.name != nullptr) {
        // The QoS belongs to the caller, so the record keeps its own copy of the name. The
        // activity context points to that copy later.
        p->life.participant_name = OVXOsapiUtility_strDuplicate(qos->participant_name.name);
        if (p->life.participant_name == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                             static_cast<int>(std::strlen(qos->participant_name.name)));
            return false;
        }
    }
    return true;
}

// Called once, by newParticipant, with the QoS given at creation. The values are stored as given,
// without the minimums that newService applies to some of them.
void cacheLimits(DDS_DomainParticipant *p, const DDS_DomainParticipantResourceLimitsQosPolicy &r) {
    p->limits.participant_user_data_max_length = r.participant_user_data_max_length;
    p->limits.topic_data_max_length = r.topic_data_max_length;
    p->limits.publisher_group_data_max_length = r.publisher_group_data_max_length;
    p->limits.subscriber_group_data_max_length = r.subscriber_group_data_max_length;
    p->limits.writer_user_data_max_length = r.writer_user_data_max_length;
    p->limits.reader_user_data_max_length = r.reader_user_data_max_length;
    p->limits.max_endpoint_groups = r.max_endpoint_groups;
    p->limits.max_endpoint_group_cumulative_characters = r.max_endpoint_group_cumulative_characters;
    p->limits.max_partitions = r.max_partitions;
    p->limits.max_partition_cumulative_characters = r.max_partition_cumulative_characters;
    p->limits.channel_seq_max_length = r.channel_seq_max_length;
    p->limits.channel_filter_expression_max_length = r.channel_filter_expression_max_length;
    p->limits.participant_property_string_max_length = r.participant_property_string_max_length;
    p->limits.participant_property_list_max_length = r.participant_property_list_max_length;
    p->limits.transport_info_list_max_length = r.transport_info_list_max_length;
    p->limits.writer_property_string_max_length = r.writer_property_string_max_length;
    p->limits.writer_property_list_max_length = r.writer_property_list_max_length;
    p->limits.reader_property_string_max_length = r.reader_property_string_max_length;
    p->limits.reader_property_list_max_length = r.reader_property_list_max_length;
    p->limits.writer_data_tag_string_max_length = r.writer_data_tag_string_max_length;
    p->limits.writer_data_tag_list_max_length = r.writer_data_tag_list_max_length;
    p->limits.reader_data_tag_string_max_length = r.reader_data_tag_string_max_length;
    p->limits.reader_data_tag_list_max_length = r.reader_data_tag_list_max_length;
}

bool initializeDefaultQos(DDS_DomainParticipant *p) {
    // All five are initialized before the first call whose failure is looked at. The chain below
    // stops at the first failure, and by then no QoS is left uninitialized.
    DDS_TopicQos_initialize(&p->contents.default_topic_qos);
    DDS_PublisherQos_initialize(&p->contents.default_publisher_qos);
    DDS_SubscriberQos_initialize(&p->contents.default_subscriber_qos);
    DDS_DataWriterQos_initialize(&p->contents.default_datawriter_qos);
    DDS_DataReaderQos_initialize(&p->contents.default_datareader_qos);
    DDS_SubscriberQos_get_defaultI(&p->contents.default_subscriber_qos);
    return DDS_TopicQos_get_defaultI(&p->contents.default_topic_qos) == DDS_RETCODE_OK &&
           DDS_PublisherQos_get_defaultI(&p->contents.default_publisher_qos) == DDS_RETCODE_OK &&
           DDS_DataWriterQos_get_defaultI(&p->contents.default_datawriter_qos) == DDS_RETCODE_OK &&
           DDS_DataReaderQos_get_defaultI(&p->contents.default_datareader_qos) == DDS_RETCODE_OK;
}

// Fills the DDS record in the core participant's user-object area.
DDS_DomainParticipant *newParticipant(DDS_DomainParticipantParts &parts, DDS_DomainParticipantFactory *factory,
                                      DDS_DomainId_t domainId, const DDS_DomainParticipantQos *qos,
                                      const DDS_DomainParticipantListener *listener, DDS_StatusMask mask,
                                      DDS_DomainParticipantGlobals *globals) {
    static const char *const METHOD_NAME = "DDS_DomainParticipant_newI";
    // The record is not allocated here. It lies in storage that the core participant provides, so
    // the core participant must exist first and the record cannot outlive it.
    PRESParticipant *core = parts.presentation.participant;
    auto *p = static_cast<DDS_DomainParticipant *>(PRESParticipant_getUserObject(core));
    if (p == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant core storage");
        return nullptr;
    }
    // Entered at once, before anything below can fail, so that the teardown in createI also
    // reaches a record that is only partly filled.
    parts.participant = p;
    p->ops = &DDS_DomainParticipant_g_ops;
    p->content_filters = &p->contents.content_filter_registry;
    p->security = &p->security_state;
    // The nothrow form gives null when memory runs out, and one test below covers the five
    // objects.
    p->life.enable_mutex = new (std::nothrow) std::mutex;
    p->life.listener_mutex = new (std::nothrow) std::mutex;
    p->life.enable_changed = new (std::nothrow) std::condition_variable;
    p->life.deletion_mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    p->qos_cell = new (std::nothrow) DDS_ParticipantQosCell;
    // The order matters: the QoS is published, and the defaults are read, only after the mutexes
    // and the QoS cell are known to exist.
    if (p->life.enable_mutex == nullptr || p->life.listener_mutex == nullptr || p->life.enable_changed == nullptr ||
        p->life.deletion_mutex == nullptr || p->qos_cell == nullptr || !DDS_DomainParticipant_publish_qosI(p, *qos) ||
        !initializeDefaultQos(p)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    const DDS_UserObjectSettings_t &user = qos->user_object.participant_user_object;
    void *userArea = nullptr;
    // The application's own area follows the record in the same block. Sizes below 1 mean that
    // none was asked for, and userArea stays null.
    if (user.size >= 1) {
        const std::size_t alignment = user.alignment > 0 ? static_cast<std::size_t>(user.alignment) : 8;
        // Rounds the record's size up to the alignment: 1000 bytes with alignment 16 give (1000 +
        // 15) / 16 = 63 and an offset of 1008. An alignment of zero or less was replaced by 8
        // above, which also avoids a division by zero.
        const std::size_t offset = (sizeof(DDS_DomainParticipantImpl) + alignment - 1) / alignment * alignment;
        userArea = reinterpret_cast<char *>(p) + offset;
    }
    PRESEntity coreEntity;
    coreEntity.statusCondition = PRESParticipant_getStatusCondition(core);
    DDS_Entity_initializeI(&p->entity, factory, nullptr, DDS_DomainParticipant_enableI,
                           DDS_DomainParticipant_get_status_changesI, DDS_DomainParticipant_is_enabledI,
                           DDS_DomainParticipant_get_instance_handleI, &coreEntity, userArea,
                           parts.concurrency.table_ea);
    // The listener is kept by value, so the caller's struct need not stay. Without a listener the
    // mask is not stored either.
    if (listener != nullptr) {
        p->life.listener = *listener;
        p->life.listener_mask = mask;
    }
    // Only prepared here, with the record as its data. It reaches the transport plugins through
    // the configurator's installListenersI.
    p->transports.network_interface_listener =
        OVXNetioTransportListener{p, DDS_DomainParticipant_onNetworkInterfaceChanged};
    p->domain_id = domainId;
    p->globals = globals;
    // The record now refers to the same areas, database, configurator and core participant as
    // parts. Discovery, liveliness and the ping channel do not exist yet; createI adds them later.
    p->threads.concurrency = parts.concurrency;
    p->table_ea = parts.concurrency.table_ea;
    p->threads.database = parts.database;
    p->transports.configurator = parts.configurator;
    p->transports.presentation = parts.presentation;
    p->core = parts.presentation.participant;
    if (!DDS_DomainParticipant_initialize_topicsI(p)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "topic table");
        return nullptr;
    }
    p->life.protocol = qos->protocol;
    p->vendor_specific_entity = qos->protocol.vendor_specific_entity;
    cacheLimits(p, qos->resource_limits);
    p->user_object_qos = qos->user_object;
    // Has to come before the activity parameters below, which take the participant name that it
    // duplicates.
    if (!readProperties(p, qos)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    p->transports.participant_id = qos->wire_protocol.participant_id;
    p->enabled_builtin_channels = qos->discovery_config.enabled_builtin_channels;
    // The size is taken from the destination. createI installs these with the core only if the
    // first three are set.
    std::memcpy(p->discovery.remote_endpoint_config_listener, factory->remoteEndpointConfigListener,
                sizeof(p->discovery.remote_endpoint_config_listener));
    PRESParticipant_getGuid(core, &p->guid);
    // The three parameters follow the order of the template below: GUID, name, domain. The GUID is
    // passed by reference to the core's own value.
    p->life.activity_parameters[0] = const_cast<MIGRtpsGuid *>(PRESParticipant_getGuidRef(core));
    p->life.activity_parameters[1] = p->life.participant_name;
    // The domain number itself travels in the pointer, not an address, to match the %d in the
    // template.
    p->life.activity_parameters[2] = reinterpret_cast<void *>(static_cast<std::intptr_t>(domainId));
    p->entity._activity_context.kind = 3;
    p->entity._activity_context.context_template = "GUID:%p NAME:%s DOMAIN:%d";
    p->entity._activity_context.parameters = p->life.activity_parameters;
    return p;
}

// The core publish/subscribe service from the QoS.
PRESPsService *newService(DDS_DomainParticipant *p, const DDS_DomainParticipantQos *qos, OVXClock *clock,
                          bool hasListener, DDS_StatusMask mask, REDAWorker *worker) {
    // Turns the QoS into the core's property struct and creates the service from it. It reads the
    // core participant, database and configurator through p, so newParticipant must have succeeded
    // before.
    static const char *const METHOD_NAME = "DDS_DomainParticipantService_initialize";
    const DDS_DomainParticipantResourceLimitsQosPolicy &r = qos->resource_limits;
    // A sum of partition characters above 256 is refused outright and not lowered: 256 passes and
    // 257 fails.
    if (r.max_partition_cumulative_characters > 256) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "max_partition_cumulative_characters");
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "resource_limits");
        return nullptr;
    }
    auto alloc = [](const DDS_AllocationSettings_t &a) {
        return PRESAllocationSettings{a.initial_count, a.max_count, a.incremental_count};
    };
    // Starts from the core's defaults, so a property that is not assigned below keeps a defined
    // value.
    PRESPsServiceProperty s = PRES_PS_SERVICE_PROPERTY_DEFAULT;
    s.localWriterAllocation = alloc(r.local_writer_allocation);
    s.localReaderAllocation = alloc(r.local_reader_allocation);
    s.localPublisherAllocation = alloc(r.local_publisher_allocation);
    s.localSubscriberAllocation = alloc(r.local_subscriber_allocation);
    s.remoteWriterAllocation = alloc(r.remote_writer_allocation);
    s.remoteReaderAllocation = alloc(r.remote_reader_allocation);
    s.matchingWriterReaderPairAllocation = alloc(r.matching_writer_reader_pair_allocation);
    s.matchingReaderWriterPairAllocation = alloc(r.matching_reader_writer_pair_allocation);
    s.readConditionAllocation = alloc(r.read_condition_allocation);
    s.queryConditionAllocation = alloc(r.query_condition_allocation);
    s.remoteTopicQueryAllocation = alloc(r.remote_topic_query_allocation);
    s.localWriterHashBuckets = r.local_writer_hash_buckets;
    s.localReaderHashBuckets = r.local_reader_hash_buckets;
    s.localPublisherHashBuckets = r.local_publisher_hash_buckets;
    s.localSubscriberHashBuckets = r.local_subscriber_hash_buckets;
    s.remoteWriterHashBuckets = r.remote_writer_hash_buckets;
    s.remoteReaderHashBuckets = r.remote_reader_hash_buckets;
    s.matchingWriterReaderPairHashBuckets = r.matching_writer_reader_pair_hash_buckets;
    s.matchingReaderWriterPairHashBuckets = r.matching_reader_writer_pair_hash_buckets;
    s.remoteTopicQueryHashBuckets = r.remote_topic_query_hash_buckets;
    s.maxGatherDestinations = r.max_gather_destinations;
    s.topicDataMaxLength = r.topic_data_max_length;
    s.publisherGroupDataMaxLength = r.publisher_group_data_max_length;
    s.subscriberGroupDataMaxLength = r.subscriber_group_data_max_length;
    s.writerUserDataMaxLength = r.writer_user_data_max_length;
    s.readerUserDataMaxLength = r.reader_user_data_max_length;
    s.contentfilterPropertyMaxLength = r.contentfilter_property_max_length;
    s.channelSeqMaxLength = r.channel_seq_max_length;
    s.channelFilterExpressionMaxLength = r.channel_filter_expression_max_length;
    s.maxEndpointGroups = r.max_endpoint_groups;
    s.maxEndpointGroupCumulativeCharacters = r.max_endpoint_group_cumulative_characters;
    s.writerDataTagListMaxLength = r.writer_data_tag_list_max_length;
    s.writerDataTagStringMaxLength = r.writer_data_tag_string_max_length;
    s.readerDataTagListMaxLength = r.reader_data_tag_list_max_length;
    s.readerDataTagStringMaxLength = r.reader_data_tag_string_max_length;
    // The list limits are raised to at least 19 and the string limits to at least 1070. A QoS
    // value of 5 becomes 19, while 40 stays 40.
    s.writerPropertyListMaxLength = r.writer_property_list_max_length < 19 ? 19 : r.writer_property_list_max_length;
    s.readerPropertyListMaxLength = r.reader_property_list_max_length < 19 ? 19 : r.reader_property_list_max_length;
    s.writerPropertyStringMaxLength =
        r.writer_property_string_max_length < 1070 ? 1070 : r.writer_property_string_max_length;
    s.readerPropertyStringMaxLength =
        r.reader_property_string_max_length < 1070 ? 1070 : r.reader_property_string_max_length;
    DDS_Duration_to_ntp_time(&qos->discovery_config.max_liveliness_loss_detection_period,
                             &s.maxLivelinessLossDetectionPeriod);
    // The contained kinds' records are entity heads.
    struct Setting {
        PRESUserObjectSize *out;
        const DDS_UserObjectSettings_t *in;
        const char *name;
    };
    const DDS_UserObjectQosPolicy &u = qos->user_object;
    // Pairs the core's size field with the QoS setting it comes from. The name serves the error
    // message.
    const Setting settings[] = {
        {&s.userObject.writer_group, &u.publisher_user_object, "dst->writerGroupUserObjectSize"},
        {&s.userObject.writer, &u.data_writer_user_object, "dst->writerUserObjectSize"},
        {&s.userObject.reader_group, &u.subscriber_user_object, "dst->readerGroupUserObjectSize"},
        {&s.userObject.reader, &u.data_reader_user_object, "dst->readerUserObjectSize"},
        {&s.userObject.read_condition, &u.read_condition_user_object, "dst->readConditionUserObjectSize"},
        {&s.userObject.query_condition, &u.query_condition_user_object, "dst->queryConditionUserObjectSize"},
        {&s.userObject.index_condition, &u.index_condition_user_object, "dst->indexConditionUserObjectSize"},
    };
    for (const Setting &setting : settings) {
        std::int64_t size = 0;
        std::int64_t alignment = 0;
        // Every kind in the table is sized with DDS_Entity as the record in front of the user's
        // area. One setting that cannot be converted stops the creation of the service.
        if (!DDS_UserObjectSettings_to_core_sizeI(setting.in, sizeof(DDS_Entity), &size, &alignment)) {
            DDSLog_exception(kSubmodule, "DDS_UserObjectQosPolicy_to_service_property", OVX_LOG_UNEXPECTED_VALUE_sd,
                             setting.name, -1);
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "UserObject QoS could not be converted");
            return nullptr;
        }
        *setting.out = PRESUserObjectSize{static_cast<DDS_Long>(size), static_cast<DDS_Long>(alignment)};
    }
    PRESPsServiceFinalizerTable finalizers{};
    s.participant = p->transports.presentation.participant;
    s.netioConfigurator = p->transports.configurator.netio_configurator;
    s.workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    s.event = OVXEventActiveDatabase_getEvent(p->threads.database.active_database);
    s.clock = clock;
    s.tableEA = p->table_ea;
    s.blockingEA = p->threads.concurrency.blocking_ea;
    s.finalizers = &finalizers;
    // Without an application listener the core gets neither callbacks nor a mask, whatever mask
    // the caller passed.
    s.listener = hasListener ? &DDS_DomainParticipant_g_presentationPsServiceListener : nullptr;
    s.listenerMask = hasListener ? DDS_StatusMask_get_presentation_maskI(mask) : 0;
    PRESPsService *service = PRESPsService_new(&s, worker);
    if (service == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                         "publish/subscribe service (participant_index collision?)");
    }
    return service;
}

// Bridges the core's thread callbacks to the factory's. The data is the thread listener that
// createI puts in the PRESThreadListener.
void threadStarted(void *data, void *thread) {
    DDS_DomainParticipantFactory_thread_listener_on_startedI(
        nullptr, static_cast<DDS_DomainParticipantFactoryThreadListener *>(data), thread);
}
void threadStopped(void *data, void *thread) {
    DDS_DomainParticipantFactory_thread_listener_on_stoppedI(
        nullptr, static_cast<DDS_DomainParticipantFactoryThreadListener *>(data), thread);
}

// The clock a "dds.clock.*" property names; absent when the property is.
OVXClock *clockFromProperty(DDS_DomainParticipantGlobals *globals, const DDS_PropertyQosPolicy *props, const char *name,
                            OVXClock *absent) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(props, name);
    // A property that is present but names no known clock gives null and not the fallback. createI
    // then refuses to build the participant, so a misspelt clock does not go unnoticed.
    return p == nullptr ? absent : DDS_DomainParticipant_get_clock_from_stringI(globals, p->value);
}

// The internal clock times every period, timeout and expiry of the
// participant's entities. It is the monotonic clock, by default and
// whatever is asked: timed on the system clock, a step of it back would
// stop deadlines, liveliness checks and filters for as long as the step,
// and one forward would expire everything at once. A request for the
// system clock is told and the monotonic clock kept. Only on a platform
// without one do periods run on the system clock.
OVXClock *internalClockOf(OVXClock *asked) {
    OVXClock *monotonic = DDS_DomainParticipantGlobals_get_monotonic_clock();
    // The asked clock is returned when it is monotonic already, when there is no monotonic clock
    // to prefer, or when it is null. The null is passed on so that createI can report it.
    if (monotonic == nullptr || asked == nullptr || OVXClock_isMonotonic(asked)) {
        return asked;
    }
    DDSLog_warn(kSubmodule, kCreate, OVX_LOG_ANY_s,
                "internal clock: the system clock was named; periods, timeouts and expiries stay on the monotonic "
                "clock, which a step of the system clock does not move\n");
    return monotonic;
}

// The clocks: the process's internal defaults, else the properties. The
// external clock stamps what applications and the wire see (source and
// reception timestamps, the current time): the system clock unless named.
void chooseClocks(DDS_DomainParticipantGlobals *globals, const DDS_DomainParticipantQos *qos, OVXClock **internal,
                  OVXClock **external) {
    // The first default, if set, serves as both clocks, and the properties are not read at all.
    OVXClock *internalClock = static_cast<OVXClock *>(KLUV_g_internalDefaults.clock[0]);
    OVXClock *externalClock = internalClock;
    if (internalClock == nullptr) {
        OVXClock *monotonic = DDS_DomainParticipantGlobals_get_monotonic_clock();
        OVXClock *system = DDS_DomainParticipantGlobals_get_system_clock();
        // The process default in slot 2 comes first, then the property, then the monotonic clock,
        // and the system clock only if that one is missing.
        internalClock = KLUV_g_internalDefaults.clock[2] != nullptr
                            ? static_cast<OVXClock *>(KLUV_g_internalDefaults.clock[2])
                            : clockFromProperty(globals, &qos->property, "dds.clock.internal_clock",
                                                monotonic != nullptr ? monotonic : system);
        // Chosen in the same way from slot 1 and its property. It does not pass through
        // internalClockOf, so a system clock named here stays in use.
        externalClock = KLUV_g_internalDefaults.clock[1] != nullptr
                            ? static_cast<OVXClock *>(KLUV_g_internalDefaults.clock[1])
                            : clockFromProperty(globals, &qos->property, "dds.clock.external_clock", system);
    }
    *internal = internalClockOf(internalClock);
    *external = externalClock;
}

}  // namespace

OVXClock *DDS_DomainParticipant_get_clock_from_stringI(DDS_DomainParticipantGlobals *, const char *clocks) {
    // The text is a comma-separated list in order of preference, and the first name that gives a
    // clock wins. For "foo, realtime" the first token is unknown, the second loses its leading
    // space, and the system clock is returned.
    if (clocks == nullptr) {
        return nullptr;
    }
    const std::string_view list(clocks);
    std::size_t start = 0;
    // The loop also runs with start equal to the size, so an empty text is handled as one empty
    // token. The next start lies past the end and the loop stops.
    while (start <= list.size()) {
        // When no comma is left, find gives npos, the largest value, and the smaller of the two is
        // the end of the text.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string_view token = list.substr(start, comma - start);
        // Spaces are cut off on both sides. For a token of spaces alone the view becomes empty,
        // and npos + 1 wraps to 0 on the last trimming step, which leaves it empty.
        const std::size_t first = token.find_first_not_of(' ');
        token = first == std::string_view::npos ? std::string_view() : token.substr(first);
        token = token.substr(0, token.find_last_not_of(' ') + 1);
        OVXClock *clock = nullptr;
        if (token == "monotonic") {
            clock = DDS_DomainParticipantGlobals_get_monotonic_clock();
        } else if (token == "realtime" || token == "system") {
            clock = DDS_DomainParticipantGlobals_get_system_clock();
        }
        // A known name can still give no clock, as "monotonic" does on a platform without one. The
        // search then goes on, so "monotonic,system" falls back to the system clock.
        if (clock != nullptr) {
            return clock;
        }
        start = comma + 1;
    }
    return nullptr;
}

// ---- createI ---------------------------------------------------------------------------------

DDS_DomainParticipant *DDS_DomainParticipant_createI(DDS_DomainParticipantFactory *factory, DDS_DomainId_t domainId,
                                                     const DDS_DomainParticipantQos *qos,
                                                     const DDS_DomainParticipantListener *listener, DDS_StatusMask mask,
                                                     DDS_DomainParticipantGlobals *globals,
                                                     DDS_DomainParticipantFactoryThreadListener *threadListener) {
    // Builds the parts in the order of their needs and records them in parts as they are made.
    // Every failure leaves through failWith, which tears down what parts holds by then.
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(globals);
    OVXOsapiActivityGuard activity(0, "CREATE %s", "DP");
    // Starts out empty. The Made flags are set only after a part was initialized, so they tell
    // finished parts from ones never reached.
    DDS_DomainParticipantParts parts{};
    parts.workers = DDS_DomainParticipantGlobals_get_worker_factoryI();
    // Logs first and then tears down, so the cause stands in the log ahead of anything the
    // teardown reports.
    auto failWith = [&](const OVXLogMessageTemplate &message, const char *what) -> DDS_DomainParticipant * {
        DDSLog_exception(kSubmodule, kCreate, message, what);
        DDS_DomainParticipant_teardownI(&parts, worker);
        return nullptr;
    };
    // Every core call below takes the worker: without one nothing is built.
    if (worker == nullptr) {
        return failWith(OVX_LOG_GET_FAILURE_s, "worker");
    }
    // Failing to print the QoS is logged but does not stop the creation.
    if (DDS_DomainParticipantQos_log(qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, kCreate, DDS_LOG_PRINTING_QOS_FAILURE_s, "DDS_DomainParticipantQos");
    }
    OVXClock *internalClock = nullptr;
    OVXClock *externalClock = nullptr;
    // Either result may be null when a property names no usable clock; both are tested further
    // down, before the first part that uses them.
    chooseClocks(globals, qos, &internalClock, &externalClock);
    MIGRtpsGuid guid{};
    if (!DDS_DomainParticipant_computeGuidPrefixI(&qos->wire_protocol, globals->appIdGenerator, &guid)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "GUID prefix");
    }
    {
        const DDS_ThreadFactory threadFactory = DDS_DomainParticipantFactory_get_thread_factory(factory);
        parts.adapter = DDS_ThreadFactoryAdapter_new(&threadFactory);
    }
    if (parts.adapter == nullptr) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "thread factory adapter");
    }
    OVXOsapiThreadFactory *threads = parts.adapter->coreFactory;
    if (!DDS_DomainParticipantConcurrency_initialize(&parts.concurrency, parts.workers)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "concurrency");
    }
    // Set after success only, because a failed initialize has already destroyed its own areas. The
    // database flag below follows the same rule.
    parts.concurrencyMade = true;
    if (internalClock == nullptr) {
        return failWith(OVX_LOG_GET_FAILURE_s, "internal clock");
    }
    if (externalClock == nullptr) {
        return failWith(OVX_LOG_GET_FAILURE_s, "external clock");
    }
    // This short id goes into the thread names of the database, the transport configurator and the
    // core participant. It can be derived from the instance id, so the GUID has to be computed
    // first.
    char threadId[kThreadParticipantIdSize];
    if (!DDS_DomainParticipant_populateThreadParticipantId(threadId, qos, domainId, guid.instanceId)) {
        return failWith(OVX_LOG_INIT_FAILURE_s, "threadParticipantId");
    }
    // Security is bound before the database and the core participant are created, and attached to
    // the finished record near the end.
    if (!DDS_DomainParticipantSecurity_bindI(&parts.security, qos, &guid, domainId, globals->workerTssKey, worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "security plugins");
    }
    // The database takes the database area made above. The configurator, the service and discovery
    // all work on it, so it comes before them.
    if (!DDS_DomainParticipantDatabase_initialize(&parts.database, qos, parts.workers, parts.concurrency.database_ea,
                                                  threadId, threadListener, threads, worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "database");
    }
    parts.databaseMade = true;
    if (!DDS_DomainParticipantConfigurator_initialize(&parts.configurator, qos, &parts.database, &parts.concurrency,
                                                      threads, threadId, worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "transport configurator");
    }
    parts.configuratorMade = true;
    PRESThreadListener coreThreadListener{threadStarted, threadListener, threadStopped, threadListener};
    // Zero means success here, unlike the steps around it that answer true. A participant id of
    // zero or more counts as fixed by the application.
    if (DDS_DomainParticipantPresentation_initialize(
            &parts.presentation, domainId, qos, &guid, threadId,
            qos->wire_protocol.participant_id >= 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
            listener != nullptr ? &DDS_DomainParticipant_g_presentationParticipantListener : nullptr, mask,
            &parts.database, &parts.concurrency, internalClock, externalClock, parts.configurator.netio_configurator,
            parts.workers, threadListener != nullptr ? &coreThreadListener : nullptr, nullptr, threads, worker) != 0) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "presentation participant");
    }
    // From here on the database's wakeups clean up the core participant.
    DDS_DomainParticipantDatabase_setParticipant(&parts.database, parts.presentation.participant);
    DDS_DomainParticipantPresentation_install_entryport_reserverI(&parts.presentation);
    DDS_DomainParticipant *p = newParticipant(parts, factory, domainId, qos, listener, mask, globals);
    if (p == nullptr) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "participant");
    }
    // The service runs on the internal clock; the external one was handed to the core participant
    // only.
    parts.service = newService(p, qos, internalClock, listener != nullptr, mask, worker);
    if (parts.service == nullptr) {
        return failWith(OVX_LOG_ANY_FAILURE_s, "initialize publish/subscribe service");
    }
    p->ps_service = parts.service;
    if (!DDS_DomainParticipant_register_builtin_filtersI(p, worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "builtin content filters");
    }
    if (!DDS_DomainParticipant_initialize_flowcontrollersI(p, qos, worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "flow controllers");
    }
    // The remote endpoint listener is installed only when its first three callbacks are set. If
    // one is missing this step is left out, which is not a failure.
    if (p->discovery.remote_endpoint_config_listener[0] != nullptr &&
        p->discovery.remote_endpoint_config_listener[1] != nullptr &&
        p->discovery.remote_endpoint_config_listener[2] != nullptr &&
        !PRESParticipant_setRemoteEndpointConfigListener(parts.presentation.participant,
                                                         p->discovery.remote_endpoint_config_listener, worker)) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantService_initialize", DDS_LOG_SET_FAILURE_s,
                         "RemoteEndpointConfigListener");
        return failWith(OVX_LOG_ANY_FAILURE_s, "initialize publish/subscribe service");
    }
    if (!DDS_DomainParticipantDiscovery_initialize(
            &parts.discovery, domainId, p, qos, parts.presentation.participant, parts.concurrency.table_ea,
            OVXEventActiveDatabase_getEvent(parts.database.active_database), worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "discovery");
    }
    parts.discoveryMade = true;
    // These marks on the factory are only ever set to true in this function. Relaxed order is
    // enough for a flag that publishes no other data.
    if (parts.discovery.spdp_enabled || parts.discovery.spdp2_enabled) {
        factory->participantDiscoveryPluginsUsed.store(DDS_BOOLEAN_TRUE, std::memory_order_relaxed);
    }
    if (parts.discovery.sedp_enabled) {
        factory->endpointDiscoveryPluginsUsed.store(DDS_BOOLEAN_TRUE, std::memory_order_relaxed);
    }
    // Assigns the base part alone. Fields that the record's discovery member adds to it, and that
    // were filled earlier, keep their values.
    static_cast<DDS_DomainParticipantDiscovery &>(p->discovery) = parts.discovery;
    p->disc_manager = parts.discovery.plugin_manager;
    // Liveliness follows discovery, and its result is copied into the record in the same way.
    if (!DDS_DomainParticipantLiveliness_initialize(&parts.liveliness, qos, parts.presentation.participant,
                                                    parts.concurrency.table_ea, worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "builtin liveliness support");
    }
    p->discovery.liveliness = parts.liveliness;
    if (!DDS_DomainParticipantSecurity_attachI(p, &parts.security, worker)) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "secure channel");
    }
    if (DDS_DomainService_participantCreatedI(factory, p, qos) != DDS_RETCODE_OK) {
        return failWith(OVX_LOG_CREATION_FAILURE_s, "builtin monitoring support");
    }
    // Both low bits must be set: a mask of 0x1 gives 0x1 and not 0x3, so no ping channel is made.
    // The core participant can also have switched reachability off.
    if ((p->enabled_builtin_channels & 0x3u) == 0x3u && !parts.presentation.locator_reachability_disabled) {
        if (!DDS_DomainParticipantLocatorPing_initialize(&parts.locatorPing, qos, parts.presentation.participant,
                                                         parts.concurrency.table_ea, worker)) {
            return failWith(OVX_LOG_CREATION_FAILURE_s, "builtin locator ping support");
        }
    }
    // Assigned in either case. When the channel was not made, this is the empty value from the
    // start of the function.
    p->discovery.locator_ping_channel = parts.locatorPing;
    // The record takes note of the adapter, through which the threads were created, because parts
    // ends with this function.
    p->threads.thread_factory_adapter = parts.adapter;
    if (!DDS_DomainParticipant_apply_default_profileI(p)) {
        return failWith(OVX_LOG_ANY_FAILURE_s, "default QoS profile");
    }
    DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, kCreate, OVX_LOG_ANY_s, "Local participant created.\n");
    // On success no teardown runs, and what parts referred to lives on in the record. The
    // transport plugins are not made yet: they come with the configurator's enable, which this
    // function does not call.
    return p;
}
