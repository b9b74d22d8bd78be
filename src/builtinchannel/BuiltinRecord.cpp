// A participant's builtin channel entities gathered into one record, and
// the lookups by topic name that the rest of the library uses: one place
// that knows which channel entity a name stands for.
#include "src/builtinchannel/BuiltinRecord.h"

#include <cstring>

#include "src/builtinchannel/ChannelReaders.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "src/domain/ParticipantAccess.h"

namespace {

// Looks the name up among the participant's topic descriptions and narrows the hit to a topic.
// Null is tested before the narrowing, so an unknown name comes back as null.
DDS_Topic *topicNamed(DDS_DomainParticipant *participant, const char *name) {
    DDS_TopicDescription *d = DDS_DomainParticipant_lookup_topicdescription(participant, name);
    return d != nullptr ? DDS_Topic_narrow(d) : nullptr;
}

// The reader is handed over through a callback, which stores it in a local captured by reference.
// When the callback does not run, found keeps its null and the caller sees no reader.
DDS_DataReader *userReader(DDS_DomainParticipant *participant, const char *name) {
    DDS_DataReader *found = nullptr;
    (void)DDS_Builtin_withChannelReaderI(participant, name, [&found](DDS_DataReader *r) { found = r; });
    return found;
}

// The order is request, then reply. It fixes the index used in both type-lookup arrays of the
// record, so reordering it would swap topics and readers.
constexpr const char *kTypeLookupTopics[2] = {DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME,
                                              DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME};

// The index of the type-lookup channel of name, -1 for none.
int typeLookupIndex(const char *name) {
    // The position in kTypeLookupTopics is the result: the reply topic's name gives 1, and a null
    // or foreign name falls through to -1.
    for (int i = 0; i < 2; ++i) {
        if (name != nullptr && std::strcmp(name, kTypeLookupTopics[i]) == 0) {
            return i;
        }
    }
    return -1;
}

bool is(const char *name, const char *expected) { return name != nullptr && std::strcmp(name, expected) == 0; }

}  // namespace

// Collects pointers and creates nothing itself. After a null argument out is left untouched;
// otherwise it is cleared first, so that an entity not found below stays null in the record.
bool DDS_Builtin_getI(DDS_DomainParticipant *participant, DDS_Builtin *out) {
    if (participant == nullptr || out == nullptr) {
        return false;
    }
    *out = DDS_Builtin{};
    out->service_request_topic = topicNamed(participant, DDS_SERVICE_REQUEST_TOPIC_NAME);
    if (DDS_DataReader *reader = DDS_ServiceRequestChannel_readerI(participant)) {
        out->service_request_reader = reader;
        out->internal_service_request_topic = DDS_Topic_narrow(DDS_DataReader_get_topicdescription(reader));
    }
    out->service_request_writer = DDS_ServiceRequestChannel_writerI(participant);
    out->secure_service_request_reader = DDS_ServiceRequestChannel_secureReaderI(participant);
    out->secure_service_request_writer = DDS_ServiceRequestChannel_secureWriterI(participant);
    // The secure topic is derived from the secure reader, so it stays null when that reader does
    // not exist.
    if (out->secure_service_request_reader != nullptr) {
        out->secure_service_request_topic =
            DDS_Topic_narrow(DDS_DataReader_get_topicdescription(out->secure_service_request_reader));
    }
    // With no internal reader to take the topic from, the writer supplies it, since both work on
    // the internal topic.
    if (out->internal_service_request_topic == nullptr && out->service_request_writer != nullptr) {
        out->internal_service_request_topic = DDS_DataWriter_get_topic(out->service_request_writer);
    }
    out->instance_state_topic = topicNamed(participant, DDS_INSTANCE_STATE_TOPIC_NAME);
    out->internal_instance_state_topic = topicNamed(participant, DDS_INSTANCE_STATE_RESPONSE_WRITER_NAME);
    out->secure_instance_state_topic = topicNamed(participant, DDS_INSTANCE_STATE_RESPONSE_SECURE_WRITER_NAME);
    out->service_request_user_reader = userReader(participant, DDS_SERVICE_REQUEST_TOPIC_NAME);
    // One index serves topic and reader, so entry 0 of both arrays is the request channel and
    // entry 1 the reply channel.
    for (int i = 0; i < 2; ++i) {
        out->type_lookup_topics[i] = topicNamed(participant, kTypeLookupTopics[i]);
        out->type_lookup_user_readers[i] = userReader(participant, kTypeLookupTopics[i]);
    }
    out->enabled_builtin_channels = DDS_ParticipantHead_of(participant)->enabled_builtin_channels;
    return true;
}

DDS_Topic *DDS_Builtin_lookup_topicI(const DDS_Builtin *builtin, const char *topic_name) {
    if (builtin == nullptr) {
        return nullptr;
    }
    if (is(topic_name, DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        return builtin->service_request_topic;
    }
    if (is(topic_name, DDS_INSTANCE_STATE_TOPIC_NAME)) {
        return builtin->instance_state_topic;
    }
    // Names other than the two tested above are tried as type-lookup names; the index must be
    // checked because -1 would read before the array.
    const int i = typeLookupIndex(topic_name);
    return i >= 0 ? builtin->type_lookup_topics[i] : nullptr;
}

// The instance-state topic has no reader here, so its name yields null although the topic lookup
// knows it.
DDS_DataReader *DDS_Builtin_lookup_datareaderI(const DDS_Builtin *builtin, const char *topic_name) {
    if (builtin == nullptr) {
        return nullptr;
    }
    if (is(topic_name, DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        return builtin->service_request_user_reader;  // never the internal reader
    }
    const int i = typeLookupIndex(topic_name);
    return i >= 0 ? builtin->type_lookup_user_readers[i] : nullptr;
}

// Only the service-request name has a writer. The secure flag chooses between two fields with no
// fallback: asking for the secure writer when there is none gives null, not the plain one.
DDS_DataWriter *DDS_Builtin_lookup_datawriterI(const DDS_Builtin *builtin, const char *topic_name, bool secure) {
    if (builtin == nullptr || !is(topic_name, DDS_SERVICE_REQUEST_TOPIC_NAME)) {
        return nullptr;
    }
    return secure ? builtin->secure_service_request_writer : builtin->service_request_writer;
}
