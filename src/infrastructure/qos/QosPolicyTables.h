// The field tables of the policies, for code that reads or writes policy
// values field by field outside the policy files (the XML QoS reader).
#pragma once

#include "src/infrastructure/qos/QosPolicyEngine.h"

namespace ddsqos::tables {

// Gives code outside the policy files a name for each policy's table, so that it can walk the
// fields of any policy without seeing how the table is built. The names are references without
// storage of their own; each policy file includes this header after its tables and binds the names
// that belong to it, as the timing file does with deadline and kDeadline.
extern const Policy &durability;
extern const Policy &durabilityService;
extern const Policy &deadline;
extern const Policy &latencyBudget;
extern const Policy &liveliness;
extern const Policy &lifespan;
extern const Policy &timeBasedFilter;
// Bound to a table that carries the best-effort default; the writer's reliable default is a
// separate constant that the table does not refer to.
extern const Policy &reliability;
extern const Policy &destinationOrder;
extern const Policy &ownership;
extern const Policy &ownershipStrength;
extern const Policy &presentation;
extern const Policy &history;
extern const Policy &resourceLimits;
extern const Policy &writerDataLifecycle;
extern const Policy &readerDataLifecycle;
extern const Policy &entityFactory;
extern const Policy &userData;
extern const Policy &topicData;
extern const Policy &groupData;
extern const Policy &partition;
extern const Policy &entityName;
extern const Policy &typeSupport;
extern const Policy &typeConsistency;
extern const Policy &topicQueryDispatch;
extern const Policy &writerResourceLimits;
extern const Policy &readerResourceLimits;
extern const Policy &participantResourceLimits;
extern const Policy &dataWriterProtocol;
extern const Policy &dataReaderProtocol;
extern const Policy &participantProtocol;
extern const Policy &groupProtocol;
extern const Policy &publishMode;
extern const Policy &asynchronousPublisher;
extern const Policy &batch;
extern const Policy &transferMode;
extern const Policy &service;
extern const Policy &userObject;
extern const Policy &representation;
extern const Policy &availability;
// Thread settings have no name of their own here: their table is reached as the nested thread
// field of event, receiverPool and database.
extern const Policy &event;
extern const Policy &receiverPool;
extern const Policy &database;
extern const Policy &systemResourceLimits;
extern const Policy &wireProtocol;
extern const Policy &logging;
extern const Policy &profile;
extern const Policy &monitoring;
extern const Policy &discoveryConfig;
extern const Policy &rtpsReliableWriter;
extern const Policy &rtpsReliableReader;

}  // namespace ddsqos::tables
