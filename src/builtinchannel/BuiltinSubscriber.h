// The participant's builtin entities as the builtin channels and the
// domain's builtin service reach them (BuiltinSubscriber.cpp).
#pragma once

#include <memory>

#include "dds_c/dds_c_builtin_discovery.h"

struct REDAWorker;

// The discovery reader of topic_name when subscriber is its participant's
// builtin subscriber, made on first call; NULL for any other subscriber or
// name, or on failure (logged).
DDS_DataReader *DDS_Builtin_lookup_discovery_datareaderI(DDS_Subscriber *subscriber, const char *topic_name);
// The builtin topic of a discovery topic's name (participant, publication,
// subscription or topic), made on first call and the same one afterwards;
// NULL for any other name, or on failure (logged).
DDS_TopicDescription *DDS_Builtin_lookup_discovery_topicI(DDS_DomainParticipant *self, const char *topic_name,
                                                          REDAWorker *worker, const char *method);
// A reader is about to be deleted: a discovery reader stops being fed
// (waiting for a delivery under way); its binding, NULL for any other
// reader. end_unbind frees the binding once the reader is gone, or feeds
// the reader again when it stays.
struct DDS_BuiltinReaderBinding;
DDS_BuiltinReaderBinding *DDS_Builtin_unbind_datareaderI(DDS_DataReader *reader);
void DDS_Builtin_end_unbindI(DDS_BuiltinReaderBinding *binding, bool readerDeleted);
// Deletes the builtin subscribers with their readers, the builtin publisher
// and the discovery topics; false when one of them refuses (it stays).
bool DDS_DomainParticipant_delete_builtin_entitiesI(DDS_DomainParticipant *self, REDAWorker *worker);
// Whether none of the builtin subscribers' readers would refuse to go.
bool DDS_DomainParticipant_builtin_entities_deletableI(DDS_DomainParticipant *self);
void DDS_DomainParticipant_release_builtin_stateI(DDS_DomainParticipant *self);
DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriberI(DDS_DomainParticipant *self);
// The subscriber of the participant's channel readers, made on first call:
// not the application's builtin subscriber, which is made when the
// application first asks for it.
DDS_Subscriber *DDS_DomainParticipant_get_builtin_meta_subscriberI(DDS_DomainParticipant *self);
// How many builtin subscribers (0 to 2) or publishers (0 or 1) the
// participant has.
DDS_Long DDS_DomainParticipant_get_builtin_group_countI(DDS_DomainParticipant *self, bool subscribers);

// The records the builtin channels keep of a participant, one per kind,
// held by the participant's builtin state: a channel finds its record of
// a participant there, not in a table of its own. A record goes with the
// builtin entities unless it may not (it still serves endpoints of the
// application's groups); the state goes only with the participant, since
// the participant's threads look for records until they stop.
enum DDS_BuiltinChannelRecordKind {
    DDS_BUILTIN_CHANNEL_RECORD_GENERIC_MESSAGES,
    DDS_BUILTIN_CHANNEL_RECORD_SERVICE_REQUEST,
    DDS_BUILTIN_CHANNEL_RECORD_CHANNEL_READERS,
    DDS_BUILTIN_CHANNEL_RECORD_TYPE_LOOKUP,
    DDS_BUILTIN_CHANNEL_RECORD_INSTANCE_STATE,
    DDS_BUILTIN_CHANNEL_RECORD_KIND_COUNT
};
// How a kind of record is made (may throw bad_alloc) and whether one may
// go with the builtin entities.
struct DDS_BuiltinChannelRecordType {
    std::shared_ptr<void> (*make)();
    bool (*mayGo)(void *record);
};
// The participant's record of kind; when it has none and type is not
// NULL, one made by type (*made tells, when not NULL). NULL when there is
// none or the heap refuses.
std::shared_ptr<void> DDS_Builtin_channelRecordI(DDS_DomainParticipant *self, DDS_BuiltinChannelRecordKind kind,
                                                 const DDS_BuiltinChannelRecordType *type, bool *made = nullptr);
// Takes the participant's record of kind away and hands it back (NULL when
// it had none).
std::shared_ptr<void> DDS_Builtin_takeChannelRecordI(DDS_DomainParticipant *self, DDS_BuiltinChannelRecordKind kind);

// The record of kind as a Record (whose mayGo() tells whether it may go),
// made on first need when create.
template <class Record>
std::shared_ptr<Record> DDS_Builtin_channelRecord(DDS_DomainParticipant *self, DDS_BuiltinChannelRecordKind kind,
                                                  bool create, bool *made = nullptr) {
    static const DDS_BuiltinChannelRecordType kType = {
        [] { return std::static_pointer_cast<void>(std::make_shared<Record>()); },
        [](void *record) { return static_cast<Record *>(record)->mayGo(); }};
    return std::static_pointer_cast<Record>(DDS_Builtin_channelRecordI(self, kind, create ? &kType : nullptr, made));
}
