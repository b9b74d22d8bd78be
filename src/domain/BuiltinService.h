// What the domain asks of the builtin channels and the builtin subscriber.
// They are built on the domain, so the domain cannot call them: they fill
// this table once, when the library is loaded, and the domain calls
// through it. Until a table is registered every entry answers as a
// participant without builtin channels or builtin entities would.
#pragma once

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"

struct PRESParticipant;
struct REDAWorker;
struct DDS_BuiltinReaderBinding;

struct DDS_BuiltinService {
    // Enabling: the channels the participant's enabled_builtin_channels
    // names go on the domain bus before the core participant's post-enable
    // (false, logged, aborts the enable); their endpoints are made once the
    // participant is enabled (failures logged only).
    bool (*enableChannels)(DDS_DomainParticipant *participant);
    void (*createChannelEndpoints)(DDS_DomainParticipant *participant);
    // Shutdown of the core participant takes them off again (NULL: none).
    void (*disableChannels)(PRESParticipant *participant);

    // The builtin subscriber's readers: the discovery or channel reader of
    // a topic, made on first lookup (NULL for another subscriber or name).
    DDS_DataReader *(*lookupDiscoveryReader)(DDS_Subscriber *subscriber, const char *topic);
    // The builtin topic of a discovery topic's name, made on first lookup
    // (NULL for another name).
    DDS_TopicDescription *(*lookupDiscoveryTopic)(DDS_DomainParticipant *participant, const char *topic,
                                                  REDAWorker *worker, const char *method);
    // A reader about to go stops being fed; its binding (NULL for a reader
    // nothing feeds) is freed by endUnbind once it is gone, or fed again.
    DDS_BuiltinReaderBinding *(*unbindReader)(DDS_DataReader *reader);
    void (*endUnbind)(DDS_BuiltinReaderBinding *binding, bool readerDeleted);
    // Deletes the builtin subscribers with their readers, the builtin
    // publisher, the discovery and channel topics; false when one refuses.
    bool (*deleteBuiltinEntities)(DDS_DomainParticipant *participant, REDAWorker *worker);
    // Whether deleteBuiltinEntities would delete every builtin reader (none
    // has loans out or conditions in a wait-set).
    bool (*builtinEntitiesDeletable)(DDS_DomainParticipant *participant);
    // Frees what deleteBuiltinEntities left of the participant's builtin
    // state; called as the participant's record goes, once no thread of
    // the participant can look for that state any more.
    void (*releaseState)(DDS_DomainParticipant *participant);
    // How many builtin subscribers (0 to 2) or publishers (0 or 1) there are.
    DDS_Long (*groupCount)(DDS_DomainParticipant *participant, bool subscribers);

    // The instance-state channel's endpoints of a group, made on first need.
    bool (*assertInstanceStateWriter)(DDS_Publisher *publisher, bool secure, REDAWorker *worker);
    bool (*assertInstanceStateReader)(DDS_Subscriber *subscriber, bool secure, REDAWorker *worker);
};

// Registers the one table (a second registration replaces the first);
// service must outlive every participant.
void DDS_BuiltinService_registerI(const DDS_BuiltinService *service);
// The registered table, else the one of a library without builtin
// channels; never NULL.
const DDS_BuiltinService *DDS_BuiltinService_getI();
