// The participant generic message endpoints of a secure participant: their
// QoS and their record, which the participant's builtin state holds.
//
// Locks: the record's mutex is a leaf guarding its endpoints; no creation
// or deletion runs under it.
#include "src/builtinchannel/GenericMessageEndpoints.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_qos_property.h"
#include "src/builtin/ChannelFamily.h"
#include "src/builtinchannel/BuiltinRecord.h"
#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/GenericMessageListener.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "src/domain/ParticipantAccess.h"
#include "src/security/ParticipantSecurity.h"
#include "src/monitoring/ParticipantMonitoring.h"

namespace {

// Index 0 is the stateless channel and index 1 the volatile secure one. The same order holds in
// Endpoints, in kWhat and in the creation loop, and the volatileSecure flags of the lookups index
// with it directly (false is 0, true is 1), so a reordering here has to be made in all of them.
constexpr const char *kTopics[2] = {DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME,
                                    DDS_PARTICIPANT_TRUSTED_VOLATILE_MESSAGE_TOPIC_NAME};

// What one participant holds of the four endpoints. It is handed out as a shared_ptr, so the mutex
// outlives the record's removal from the participant for as long as some caller still holds it. A
// NULL slot means the endpoint is not made yet, could not be made, or, for a reader, was unbound.
struct Endpoints {
    std::mutex mutex;
    // Guarded by mutex.
    DDS_DataReader *readers[2] = {};
    // These slots are not cleared when a writer goes away, unlike those of the readers; users
    // check a writer against the builtin publisher first.
    DDS_DataWriter *writers[2] = {};

    // Taken and emptied with the channel topics.
    bool mayGo() const { return true; }
};

// With create false this is a plain lookup, and callers handle a NULL result. With create true,
// made tells the one call that brought the record into being from later calls that merely found
// it.
std::shared_ptr<Endpoints> recordOf(DDS_DomainParticipant *participant, bool create = false, bool *made = nullptr) {
    return DDS_Builtin_channelRecord<Endpoints>(participant, DDS_BUILTIN_CHANNEL_RECORD_GENERIC_MESSAGES, create, made);
}

// Runs fill with the participant's QoS; false (logged under method with
// the words of the first failure fill names) when it cannot.
template <class Fill>
bool withParticipantQos(DDS_DomainParticipant *participant, const char *method, Fill fill) {
    // Initialized before the query and finalized on each path, since the QoS owns sequences and
    // strings. What fill keeps beyond the call has to be copied out of p.
    DDS_DomainParticipantQos p;
    DDS_DomainParticipantQos_initialize(&p);
    // fill runs only when the QoS could be read. It returns NULL for success or a string literal
    // naming what failed, so failure stays valid after p is finalized.
    const char *failure =
        DDS_DomainParticipant_get_qos(participant, &p) != DDS_RETCODE_OK ? "participant QoS" : fill(p);
    if (failure != nullptr) {
        DDS_ChannelLog_exception(method, DDS_LOG_GET_FAILURE_s, failure);
    }
    DDS_DomainParticipantQos_finalize(&p);
    return failure == nullptr;
}

// The participant's discovery transports and metatraffic priority; the
// failure's words, or NULL.
template <class Qos>
const char *discoveryTransports(Qos *qos, const DDS_DomainParticipantQos &p) {
    // Works for reader and writer QoS alike, as both have these two policies. The transport list
    // is deep-copied because p is finalized right after fill returns.
    qos->transport_priority.value = p.discovery.metatraffic_transport_priority;
    return DDS_StringSeq_copy(&qos->transport_selection.enabled_transports, &p.discovery.enabled_transports) != nullptr
               ? nullptr
               : "enabled transports";
}

// Accepts the two outcomes of a property removal after which the property is not there: it was
// removed, or it was not set to begin with. Other codes count as failures.
bool isMissing(DDS_ReturnCode_t rc) { return rc == DDS_RETCODE_OK || rc == DDS_RETCODE_PRECONDITION_NOT_MET; }

constexpr DDS_Duration_t kZero = {0, 0};

// One endpoint of the four: its QoS, the entity made with it, enabled. The
// listeners act on data and on reliable readers' activity only: those are
// the statuses they are made with.
template <bool WRITER>
auto createEndpoint(DDS_DomainParticipant *participant, DDS_Topic *topic, bool volatileSecure, const char *what) {
    using Qos = std::conditional_t<WRITER, DDS_DataWriterQos, DDS_DataReaderQos>;
    // Initialized before the QoS getters run, because the finalize further down is reached even
    // when a getter failed halfway.
    Qos qos;
    if constexpr (WRITER) {
        DDS_DataWriterQos_initialize(&qos);
    } else {
        DDS_DataReaderQos_initialize(&qos);
    }
    std::conditional_t<WRITER, DDS_DataWriter, DDS_DataReader> *entity = nullptr;
    // Each step runs only if the one before succeeded, and no step returns early. When the QoS
    // getter fails, for example, the publisher stays NULL, so entity stays NULL and ok ends false:
    // one log line is written and the QoS is still finalized.
    bool ok = false;
    if constexpr (WRITER) {
        ok = volatileSecure
                 ? DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(nullptr, &qos, participant)
                 : DDS_Builtin_get_participant_stateless_datawriter_qosI(nullptr, &qos, participant);
        // Writers go into the builtin publisher, whereas readers go into the meta subscriber, not
        // into a subscriber the application gets from the participant.
        DDS_Publisher *publisher = ok ? DDS_DomainParticipant_get_builtin_publisher(participant) : nullptr;
        entity = publisher != nullptr
                     ? DDS_Publisher_create_datawriter(publisher, topic, &qos,
                                                       &DDS_PARTICIPANT_GENERIC_MESSAGE_PUBLICATION_LISTENER_GLOBAL,
                                                       DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS)
                     : nullptr;
        // Enabled explicitly, so the endpoint does not depend on whether its factory enables new
        // entities by itself.
        ok = entity != nullptr && DDS_Entity_enable(DDS_DataWriter_as_entity(entity)) == DDS_RETCODE_OK;
        // Creation copies the QoS into the entity, so the local one can go whatever the outcome.
        DDS_DataWriterQos_finalize(&qos);
    } else {
        ok = volatileSecure
                 ? DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(nullptr, &qos, participant)
                 : DDS_Builtin_get_participant_stateless_datareader_qosI(nullptr, &qos, participant);
        DDS_Subscriber *subscriber = ok ? DDS_DomainParticipant_get_builtin_meta_subscriberI(participant) : nullptr;
        entity = subscriber != nullptr
                     ? DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &qos,
                                                        &DDS_PARTICIPANT_GENERIC_MESSAGE_SUBSCRIPTION_LISTENER_GLOBAL,
                                                        DDS_DATA_AVAILABLE_STATUS)
                     : nullptr;
        ok = entity != nullptr && DDS_Entity_enable(DDS_DataReader_as_entity(entity)) == DDS_RETCODE_OK;
        DDS_DataReaderQos_finalize(&qos);
    }
    if (!ok) {
        DDS_ChannelLog_exception("DDS_Builtin_enableI", OVX_LOG_CREATION_FAILURE_s, what);
    }
    return entity;
}

}  // namespace

// Starts from the default cache reader QoS for the topic and then overrides it. The volatile
// secure reader builds on this result, so a change here reaches both readers. On false, qos may be
// partly filled and the caller still has to finalize it.
bool DDS_Builtin_get_participant_stateless_datareader_qosI(DDS_Builtin *, DDS_DataReaderQos *qos,
                                                           DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_Builtin_get_participant_stateless_datareader_qosI";
    if (!DDS_Builtin_getDefaultCacheDataReaderQos(qos, participant, DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME)) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "default_datareader_qos");
        return false;
    }
    // The object id is fixed rather than assigned, so that remote participants can address the
    // endpoint without discovering it. The volatile secure getter replaces it with its own.
    qos->protocol.rtps_object_id = 0x000201u;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
    qos->protocol.meta_entity = DDS_BOOLEAN_TRUE;
    qos->multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    return withParticipantQos(participant, METHOD_NAME, [qos](const DDS_DomainParticipantQos &p) -> const char * {
        DDS_PropertyQosPolicy &property = qos->property;
        // The defaults may carry this property; it is dropped so that it cannot apply to this
        // reader. Its absence is fine.
        if (!isMissing(DDS_PropertyQosPolicyHelper_remove_property(&property, "dds.data_reader.is_isolated"))) {
            return "data reader is_isolated property";
        }
        // The last argument keeps the property local: it is not propagated through discovery.
        if (DDS_PropertyQosPolicyHelper_assert_property(&property, "dds.data_reader.compute_sample_hash", "true",
                                                        DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            return "data reader compute_sample_hash property";
        }
        if (const char *failure = discoveryTransports(qos, p)) {
            return failure;
        }
        // Bounds the pooled buffers at 10240 bytes, so that an occasional large message does not
        // set the size of each preallocated buffer.
        if (DDS_PropertyQosPolicyHelper_assert_property(
                &property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "10240",
                DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            return "memory manager fast pool, pool buffer max size property";
        }
        return nullptr;
    });
}

// The writer counterpart, and likewise the base of the volatile secure writer. It sets no object
// id itself: the one from the default writer QoS for this topic stays.
bool DDS_Builtin_get_participant_stateless_datawriter_qosI(DDS_Builtin *, DDS_DataWriterQos *qos,
                                                           DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_Builtin_get_participant_stateless_datawriter_qosI";
    if (!DDS_Builtin_get_default_datawriter_qosI(qos, DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME,
                                                 DDS_BOOLEAN_FALSE)) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "default_datawriter_qos");
        return false;
    }
    // Padding bytes in the serialized sample are written as zero, so equal messages serialize to
    // equal bytes.
    qos->type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    return withParticipantQos(participant, METHOD_NAME,
                              [qos](const DDS_DomainParticipantQos &p) { return discoveryTransports(qos, p); });
}

// Takes the stateless reader's QoS as its base, which brings the unicast setting, the properties
// and the transports, then turns it into a reliable keep-all reader. The participant QoS is read a
// second time here, for the secure volatile protocol settings.
bool DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(DDS_Builtin *builtin, DDS_DataReaderQos *qos,
                                                                         DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI";
    if (!DDS_Builtin_get_participant_stateless_datareader_qosI(builtin, qos, participant)) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "participant stateless datareader qos");
        return false;
    }
    return withParticipantQos(participant, METHOD_NAME, [qos](const DDS_DomainParticipantQos &p) -> const char * {
        // Reliable and keep-all go with the unlimited sample limits below: under keep-all, a
        // finite limit would make the reader reject samples once it is full.
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos->resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
        qos->reader_resource_limits.max_samples_per_remote_writer = DDS_LENGTH_UNLIMITED;
        qos->reader_resource_limits.initial_infos = 32;
        qos->reader_resource_limits.max_outstanding_reads = DDS_LENGTH_UNLIMITED;
        qos->reader_resource_limits.max_fragments_per_sample = 512;
        // Replaces the 0x000201 set by the stateless getter; without this both readers of the
        // participant would claim the same object id.
        qos->protocol.rtps_object_id = 0xFF0202u;
        qos->protocol.rtps_reliable_reader = p.discovery_config.secure_volatile_reader;
        // With both waits at zero the reader does not hold samples back for missing data or
        // endpoints.
        qos->availability.max_data_availability_waiting_time = kZero;
        qos->availability.max_endpoint_availability_waiting_time = kZero;
        return nullptr;
    });
}

// Builds on the stateless writer in the same way, keeping its zero padding, transports and
// priority.
bool DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(DDS_Builtin *builtin, DDS_DataWriterQos *qos,
                                                                         DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI";
    if (!DDS_Builtin_get_participant_stateless_datawriter_qosI(builtin, qos, participant)) {
        DDS_ChannelLog_exception(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "participant stateless datawriter qos");
        return false;
    }
    return withParticipantQos(participant, METHOD_NAME, [qos](const DDS_DomainParticipantQos &p) -> const char * {
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // A write that cannot proceed blocks for at most five seconds, and
        // max_concurrent_blocking_threads below lets only one thread wait like that at a time.
        qos->reliability.max_blocking_time = DDS_Duration_t{5, 0};
        qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos->resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
        // A single instance is enough here while its samples are unlimited, so the history grows
        // with what is still unacknowledged.
        qos->resource_limits.max_instances = 1;
        qos->resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
        qos->writer_resource_limits.max_concurrent_blocking_threads = 1;
        qos->protocol.rtps_object_id = 0xFF0202u;
        // Both copies can fail, and either failure is reported with the same words.
        if (DDS_RtpsReliableWriterProtocol_copy(&qos->protocol.rtps_reliable_writer,
                                                &p.discovery_config.secure_volatile_writer) == nullptr ||
            DDS_PublishModeQosPolicy_copy(&qos->publish_mode,
                                          &p.discovery_config.secure_volatile_writer_publish_mode) == nullptr) {
            return "secure volatile writer publish mode";
        }
        qos->availability.max_data_availability_waiting_time = kZero;
        qos->availability.max_endpoint_availability_waiting_time = kZero;
        return nullptr;
    });
}

// Makes the topics and endpoints in the order stateless, then volatile secure, and stops at the
// first that fails. A participant without security needs none, which counts as success.
bool DDS_GenericMessageEndpoints_createI(DDS_DomainParticipant *participant) {
    static const char *const METHOD_NAME = "DDS_Builtin_enableI";
    if (!DDS_ParticipantSecurity_isOnI(participant)) {
        return true;
    }
    bool made = false;
    const std::shared_ptr<Endpoints> record = recordOf(participant, true, &made);
    // Only the call that made the record goes on to create endpoints, so a repeated call does not
    // make a second set.
    if (!made) {
        return record != nullptr;  // made already, or no memory
    }
    const DDS_DomainParticipantMonitoringInternalScope internal;
    REDAWorker *worker = ddsparticipant::workerOf(participant, METHOD_NAME);
    DDS_Publisher *publisher = DDS_DomainParticipant_get_builtin_publisher(participant);
    // The publisher has to be enabled first: DDS refuses to enable a writer whose publisher is not
    // enabled.
    if (worker == nullptr || publisher == nullptr ||
        (!DDS_Entity_is_enabled(DDS_Publisher_as_entity(publisher)) &&
         DDS_Entity_enable(DDS_Publisher_as_entity(publisher)) != DDS_RETCODE_OK)) {
        DDS_ChannelLog_exception(METHOD_NAME, OVX_LOG_ENABLE_FAILURE_s, "built-in publisher");
        return false;
    }
    static const char *const kWhat[2][2] = {
        {"participant stateless message data reader", "participant stateless message data writer"},
        {"participant volatile message secure data reader", "participant volatile message secure data writer"}};
    for (int secure = 0; secure < 2; ++secure) {
        DDS_Topic *topic = DDS_Builtin_assertChannelTopicI(
            participant, kTopics[secure], DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME,
            DDS_ParticipantGenericMessageTypeSupport_register_type, worker, METHOD_NAME);
        // The chain stops at the first NULL: no topic means no reader, and no reader means no
        // writer. The writer check at the end of the loop therefore covers all three.
        DDS_DataReader *reader =
            topic != nullptr ? createEndpoint<false>(participant, topic, secure != 0, kWhat[secure][0]) : nullptr;
        DDS_DataWriter *writer =
            reader != nullptr ? createEndpoint<true>(participant, topic, secure != 0, kWhat[secure][1]) : nullptr;
        {
            // Stored before the check below, so that a reader whose writer could not be made is
            // still in the record for DDS_GenericMessageEndpoints_deleteI to delete.
            std::lock_guard<std::mutex> lock(record->mutex);
            record->readers[secure] = reader;
            record->writers[secure] = writer;
        }
        if (writer == nullptr) {
            return false;
        }
    }
    return true;
}

// NULL without a record, before the reader is made and after it is unbound.
DDS_DataReader *DDS_GenericMessageEndpoints_readerI(DDS_DomainParticipant *participant, bool volatileSecure) {
    const std::shared_ptr<Endpoints> e = recordOf(participant);
    if (e == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(e->mutex);
    return e->readers[volatileSecure];
}

DDS_DataWriter *DDS_GenericMessageEndpoints_writerI(DDS_DomainParticipant *participant, bool volatileSecure) {
    // The slot is read under the mutex and the publisher asked after it is released, which keeps
    // the mutex a leaf.
    DDS_DataWriter *writer = nullptr;
    if (const std::shared_ptr<Endpoints> e = recordOf(participant)) {
        std::lock_guard<std::mutex> lock(e->mutex);
        writer = e->writers[volatileSecure];
    }
    // The application may have emptied the builtin publisher.
    return writer != nullptr &&
                   DDS_Publisher_holdsWriterI(DDS_DomainParticipant_get_builtin_publisher(participant), writer)
               ? writer
               : nullptr;
}

// Empties the reader's slot, so that lookups no longer return it and
// DDS_GenericMessageEndpoints_deleteI does not delete it again. A reader that is not one of the
// two changes nothing.
void DDS_GenericMessageEndpoints_unbindReaderI(DDS_DataReader *reader) {
    const std::shared_ptr<Endpoints> e = recordOf(DDS_Builtin_participantOfReaderI(reader));
    if (e == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(e->mutex);
    for (DDS_DataReader *&r : e->readers) {
        if (r == reader) {
            r = nullptr;
        }
    }
}

void DDS_GenericMessageEndpoints_deleteI(DDS_DomainParticipant *participant) {
    // Records are stored without their type; the cast holds because recordOf uses this same record
    // id only with Endpoints.
    const std::shared_ptr<Endpoints> taken = std::static_pointer_cast<Endpoints>(
        DDS_Builtin_takeChannelRecordI(participant, DDS_BUILTIN_CHANNEL_RECORD_GENERIC_MESSAGES));
    if (taken == nullptr) {
        return;
    }
    // Only the pointers are copied into this local record, so that the deletions below run with
    // the mutex released; its own mutex is not used.
    Endpoints record;
    {
        std::lock_guard<std::mutex> lock(taken->mutex);
        std::copy(std::begin(taken->readers), std::end(taken->readers), record.readers);
        std::copy(std::begin(taken->writers), std::end(taken->writers), record.writers);
    }
    const DDS_DomainParticipantMonitoringInternalScope internal;
    // Endpoints go before topics, since DDS refuses to delete a topic that still has a reader or
    // writer.
    for (DDS_DataReader *reader : record.readers) {
        if (reader != nullptr) {
            (void)DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(reader), reader);
        }
    }
    DDS_Publisher *publisher = DDS_DomainParticipant_get_builtin_publisher(participant);
    for (DDS_DataWriter *writer : record.writers) {
        // A writer the application has already deleted through the publisher is skipped here.
        if (DDS_Publisher_holdsWriterI(publisher, writer)) {
            (void)DDS_Publisher_delete_datawriter(publisher, writer);
        }
    }
    // Looked up again: participant deletion may have deleted the topics
    // already, once their endpoints were gone.
    for (const char *name : kTopics) {
        if (DDS_TopicDescription *d = DDS_DomainParticipant_lookup_topicdescription(participant, name)) {
            if (DDS_Topic *topic = DDS_Topic_narrow(d)) {
                (void)DDS_DomainParticipant_delete_topic(participant, topic);
            }
        }
    }
}
