// A participant's topics and content-filtered topics.
//
// Each object carries a zero-filled user-object area of the size and
// alignment (a power of two; at least 16 is used) asked for (the library's
// record lives there) and, for topics, a status condition. A topic stands on a
// registered type, holding a use on it; a content-filtered topic stands on
// its related topic, holding a use on it. An object is destroyed only when
// nothing uses it (PRES_RETCODE_PRECONDITION_NOT_MET otherwise, nothing
// changed); the finalizer given to the table then runs with the user object
// before the area is freed. Topic names are unique among topics, and
// content-filtered-topic names among content-filtered topics.
//
// A new object takes its name at once but is found (looked up, found,
// visited) only once the library completes it, after filling its user
// object. findTopic waits on the table's condition until a topic of the
// name (and type, when given) is completed or the time-out passes.
//
// Locks: the table's mutex is a leaf lock, never held while a finalizer
// runs. Each object counts as a child of the core participant while it
// exists, which keeps the participant from being deleted.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include "core/pres/condition/Condition.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/topic/TypeRegistry.h"

struct REDAExclusiveArea;
struct PRESTopicTable;
struct PRESContentFilteredTopic;

// Called with the user object of an object about to be freed.
struct PRESTopicTableFinalizers {
    void (*topic)(void *context, void *userObject, REDAWorker *worker);
    void (*contentFilteredTopic)(void *context, void *userObject, REDAWorker *worker);
    void *context;
};

PRESTopicTable *PRESTopicTable_new(PRESParticipant *participant, PRESTypeRegistry *types,
                                   const PRESTopicTableFinalizers *finalizers, REDAExclusiveArea *conditionArea);
// Destroys what is left first.
void PRESTopicTable_delete(PRESTopicTable *self, REDAWorker *worker);

// NULL with PRES_RETCODE_PRECONDITION_NOT_MET for a type that is not
// registered, PRES_RETCODE_NOT_UNIQUE for a name already taken.
PRESTopic *PRESTopicTable_createTopic(PRESTopicTable *self, std::uint32_t *failReason, const char *name,
                                      const char *typeName, std::size_t userObjectSize, std::size_t userObjectAlignment,
                                      REDAWorker *worker);
bool PRESTopicTable_destroyTopic(PRESTopicTable *self, std::uint32_t *failReason, PRESTopic *topic, REDAWorker *worker);
PRESTopic *PRESTopicTable_lookupTopic(PRESTopicTable *self, const char *name);
// typeName NULL: any type.
PRESTopic *PRESTopicTable_findTopic(PRESTopicTable *self, const char *name, const char *typeName,
                                    std::chrono::nanoseconds timeout);
void PRESTopicTable_completeTopic(PRESTopicTable *self, PRESTopic *topic);
// Calls visit with the user object of each completed topic, in creation
// order, under the table's mutex (visit must not call into the table) until
// visit answers false.
typedef bool (*PRESTopicTableVisitor)(void *context, void *userObject);
void PRESTopicTable_visitTopics(PRESTopicTable *self, PRESTopicTableVisitor visit, void *context);
void PRESTopicTable_visitContentFilteredTopics(PRESTopicTable *self, PRESTopicTableVisitor visit, void *context);

PRESContentFilteredTopic *PRESTopicTable_createContentFilteredTopic(PRESTopicTable *self, std::uint32_t *failReason,
                                                                    const char *name, PRESTopic *related,
                                                                    std::size_t userObjectSize,
                                                                    std::size_t userObjectAlignment);
void PRESTopicTable_completeContentFilteredTopic(PRESTopicTable *self, PRESContentFilteredTopic *topic);
bool PRESTopicTable_destroyContentFilteredTopic(PRESTopicTable *self, std::uint32_t *failReason,
                                                PRESContentFilteredTopic *topic, REDAWorker *worker);
PRESContentFilteredTopic *PRESTopicTable_lookupContentFilteredTopic(PRESTopicTable *self, const char *name);

// Destroys every content-filtered topic, then every topic, whatever uses
// them. Returns false when one could not be destroyed (the rest still go).
bool PRESTopicTable_destroyAll(PRESTopicTable *self, REDAWorker *worker);

void *PRESTopic_getUserObject(const PRESTopic *self);
PRESEntity *PRESTopic_getEntity(PRESTopic *self);
const char *PRESTopic_getName(const PRESTopic *self);
const char *PRESTopic_getTypeName(const PRESTopic *self);
// A use by an endpoint or a content-filtered topic: destruction is refused
// while any remains.
void PRESTopic_addUse(PRESTopic *self);
void PRESTopic_removeUse(PRESTopic *self);

void *PRESContentFilteredTopic_getUserObject(const PRESContentFilteredTopic *self);
const char *PRESContentFilteredTopic_getName(const PRESContentFilteredTopic *self);
PRESTopic *PRESContentFilteredTopic_getRelatedTopic(const PRESContentFilteredTopic *self);
void PRESContentFilteredTopic_addUse(PRESContentFilteredTopic *self);
void PRESContentFilteredTopic_removeUse(PRESContentFilteredTopic *self);
