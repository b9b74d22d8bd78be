// The participant's topics: one record per name, shared by every entity
// that uses it and counted, with the user object the layer above keeps
// beside it in the same allocation. Finding a topic may wait for another
// thread to create it.
#include "core/pres/topic/Topic.h"
#include "core/pres/FailReason.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <vector>
#include "core/reda/Result.h"
#include "core/reda/LockOrder.h"

namespace {

// This is a floor: a smaller requested alignment, 0 included, is raised to it, and a larger one
// replaces it.
inline constexpr std::size_t kAreaAlignment = 16;

// Where a record's user-object area lies: after the record, at its
// alignment; the whole block has that alignment too.
struct AreaLayout {
    // Kept in the record because freeWithArea must pass the aligned operator delete the same
    // alignment the block was allocated with.
    std::size_t alignment = kAreaAlignment;
    std::size_t offset = 0;
};

// Puts the record and its user-object area in one heap block, so one allocation and one free cover
// both. Returns NULL when the alignment is not a power of two or the heap refuses; it does not
// throw for lack of memory.
template <typename Record>
Record *allocateWithArea(std::size_t userObjectSize, std::size_t userObjectAlignment) {
    AreaLayout layout;
    if (userObjectAlignment > layout.alignment) {
        layout.alignment = userObjectAlignment;
    }
    if ((layout.alignment & (layout.alignment - 1)) != 0) {
        return nullptr;
    }
    // Rounds the record's size up to the next multiple of the alignment. With a record of 200
    // bytes and an alignment of 64, (200 + 63) / 64 is 4, so the area starts at 256, and a user
    // object of 40 bytes makes the block 296 bytes.
    layout.offset = (sizeof(Record) + layout.alignment - 1) / layout.alignment * layout.alignment;
    const std::size_t total = layout.offset + userObjectSize;
    void *memory = ::operator new(total, std::align_val_t(layout.alignment), std::nothrow);
    if (memory == nullptr) {
        return nullptr;
    }
    // The zero fill must come before the constructor, since afterwards it would wipe the strings
    // and defaults just built. The layout is stored after the constructor, which would otherwise
    // reset it.
    std::memset(memory, 0, total);
    Record *record = new (memory) Record();
    record->layout = layout;
    return record;
}

// Runs only the record's destructor. Whatever the user object owns must already have been released
// by the table's finalizer, because the area is dropped as raw bytes.
template <typename Record>
void freeWithArea(Record *record) {
    // Read before the destructor runs, because the record may not be read afterwards.
    const std::size_t alignment = record->layout.alignment;
    record->~Record();
    ::operator delete(static_cast<void *>(record), std::align_val_t(alignment));
}

// Works for both record types through their layout member. With a user-object size of 0 the result
// points at the end of the block and must not be read through.
template <typename Record>
void *areaOf(const Record *record) {
    return reinterpret_cast<char *>(const_cast<Record *>(record)) + record->layout.offset;
}

}  // namespace

// Must come from allocateWithArea, since areaOf relies on the space behind the record. The two
// names are set before the topic enters the table and do not change later, so the getters read
// them without the mutex.
struct PRESTopic {
    PRESEntity entity;  // first: the entity of the topic
    std::string name;
    std::string typeName;
    // Changed without the table's mutex; destroyTopic reads it under the mutex and refuses while
    // it is above zero.
    std::atomic<std::int32_t> uses{0};
    bool complete = false;  // guarded by the table's mutex
    AreaLayout layout;
};

struct PRESContentFilteredTopic {
    std::string name;
    // This object holds one use on the topic from its insertion into the table until freeFiltered
    // gives it back.
    PRESTopic *related = nullptr;
    std::atomic<std::int32_t> uses{0};
    bool complete = false;  // guarded by the table's mutex
    AreaLayout layout;
};

struct PRESTopicTable {
    // The participant and the type registry are borrowed: the table does not free them, and they
    // must outlive its topics because freeTopic calls into both.
    PRESParticipant *participant = nullptr;
    PRESTypeRegistry *types = nullptr;
    PRESTopicTableFinalizers finalizers{};
    REDAExclusiveArea *conditionArea = nullptr;
    std::mutex mutex;
    // Signalled by completeTopic and waited on by findTopic, together with the mutex above.
    std::condition_variable created;
    std::vector<PRESTopic *> topics;  // creation order
    std::vector<PRESContentFilteredTopic *> filtered;

    // completeOnly: skip the objects the library is still filling.
    PRESTopic *findTopicLocked(const char *name, const char *typeName, bool completeOnly) const {
        // The caller holds the mutex. Creation passes completeOnly false, so a name still being
        // filled already counts as taken, while lookups pass true and do not see it.
        for (PRESTopic *t : topics) {
            if (t->name == name && (typeName == nullptr || t->typeName == typeName) && (t->complete || !completeOnly)) {
                return t;
            }
        }
        return nullptr;
    }
    PRESContentFilteredTopic *findFilteredLocked(const char *name, bool completeOnly) const {
        for (PRESContentFilteredTopic *t : filtered) {
            if (t->name == name && (t->complete || !completeOnly)) {
                return t;
            }
        }
        return nullptr;
    }
};

// The finalizers are copied, so the caller's structure need not live on. Without them the entries
// stay NULL and the free functions skip the call.
PRESTopicTable *PRESTopicTable_new(PRESParticipant *participant, PRESTypeRegistry *types,
                                   const PRESTopicTableFinalizers *finalizers, REDAExclusiveArea *conditionArea) {
    if (types == nullptr) {
        return nullptr;
    }
    auto *self = new (std::nothrow) PRESTopicTable();
    if (self == nullptr) {
        return nullptr;
    }
    self->participant = participant;
    self->types = types;
    if (finalizers != nullptr) {
        self->finalizers = *finalizers;
    }
    self->conditionArea = conditionArea;
    return self;
}

void PRESTopicTable_delete(PRESTopicTable *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    // The lists hold plain pointers, so the topics must be destroyed before the table; deleting
    // the table alone would leave them allocated.
    PRESTopicTable_destroyAll(self, worker);
    delete self;
}

// Builds the whole topic before taking the mutex, so the lock covers only the name check, the type
// use and the insertion. The topic returned is not yet complete: the caller fills the user object
// and then calls PRESTopicTable_completeTopic.
PRESTopic *PRESTopicTable_createTopic(PRESTopicTable *self, std::uint32_t *failReason, const char *name,
                                      const char *typeName, std::size_t userObjectSize, std::size_t userObjectAlignment,
                                      REDAWorker *worker) {
    if (self == nullptr || name == nullptr || typeName == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    PRESTopic *topic = allocateWithArea<PRESTopic>(userObjectSize, userObjectAlignment);
    if (topic == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    // Copying the names may throw, and the exception is turned into a fail reason here. No status
    // condition exists yet, so freeing the block is enough.
    try {
        topic->name = name;
        topic->typeName = typeName;
    } catch (const std::bad_alloc &) {
        freeWithArea(topic);
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    // The condition is given the address of the user object, which stays the same for the topic's
    // life because the block never moves.
    topic->entity.statusCondition = PRESStatusCondition_new(areaOf(topic), self->conditionArea, worker);
    if (topic->entity.statusCondition == nullptr) {
        freeWithArea(topic);
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    {
        REDALeafLock lock(self->mutex);
        // The check and the insertion share one lock, so two threads creating the same name cannot
        // both succeed. The type use is taken only after the name has passed, so a refused name
        // leaves no use behind.
        if (self->findTopicLocked(name, nullptr, false) != nullptr) {
            reason = PRES_RETCODE_NOT_UNIQUE;
        } else if (!PRESTypeRegistry_addUse(self->types, typeName)) {
            reason = PRES_RETCODE_PRECONDITION_NOT_MET;
        } else {
            try {
                self->topics.push_back(topic);
            } catch (const std::bad_alloc &) {
                // The topic did not enter the list, so the use just taken on its type is given
                // back.
                PRESTypeRegistry_removeUse(self->types, typeName);
                reason = PRES_RETCODE_OUT_OF_RESOURCES;
            }
        }
    }
    // Undoes the private work outside the mutex. The participant has not counted this child yet,
    // so there is nothing to take back there.
    if (reason != PRES_RETCODE_OK) {
        PRESStatusCondition_delete(topic->entity.statusCondition, worker);
        freeWithArea(topic);
        PRESFailReason_set(failReason, reason);
        return nullptr;
    }
    // Counted only on success; freeTopic makes the matching PRESParticipant_removeChild call.
    PRESParticipant_addChild(self->participant, PRES_PARTICIPANT_CHILD_TOPIC);
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return topic;
}

// Call this after the user object is filled: releasing the mutex makes those writes visible to the
// threads that then find the topic.
void PRESTopicTable_completeTopic(PRESTopicTable *self, PRESTopic *topic) {
    if (self == nullptr || topic == nullptr) {
        return;
    }
    {
        // Setting the flag under the mutex closes the gap between a waiter's check and its sleep,
        // in which a notification would otherwise be lost.
        REDALeafLock lock(self->mutex);
        topic->complete = true;
    }
    // All waiters are woken because they may be waiting for different names or types; each one
    // checks again for its own.
    self->created.notify_all();
}

namespace {

// Expects a topic already taken out of the table and the mutex not held. The finalizer runs first,
// while the type use and the status condition still exist, and the block goes last because
// typeName lives in it.
void freeTopic(PRESTopicTable *self, PRESTopic *topic, REDAWorker *worker) {
    if (self->finalizers.topic != nullptr) {
        self->finalizers.topic(self->finalizers.context, areaOf(topic), worker);
    }
    PRESTypeRegistry_removeUse(self->types, topic->typeName.c_str());
    PRESStatusCondition_delete(topic->entity.statusCondition, worker);
    PRESParticipant_removeChild(self->participant, PRES_PARTICIPANT_CHILD_TOPIC);
    freeWithArea(topic);
}

// The related topic must still exist here, since its use count is lowered; for that reason
// destroyAll frees these objects before the topics.
void freeFiltered(PRESTopicTable *self, PRESContentFilteredTopic *topic, REDAWorker *worker) {
    if (self->finalizers.contentFilteredTopic != nullptr) {
        self->finalizers.contentFilteredTopic(self->finalizers.context, areaOf(topic), worker);
    }
    PRESTopic_removeUse(topic->related);
    PRESParticipant_removeChild(self->participant, PRES_PARTICIPANT_CHILD_CONTENT_FILTERED_TOPIC);
    freeWithArea(topic);
}

}  // namespace

bool PRESTopicTable_destroyTopic(PRESTopicTable *self, std::uint32_t *failReason, PRESTopic *topic,
                                 REDAWorker *worker) {
    if (self == nullptr || topic == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        // Only the pointer's value is compared. The topic is not read until it has been found in
        // the list, so a pointer the table does not hold gives PRES_RETCODE_NOT_FOUND.
        auto it = std::find(self->topics.begin(), self->topics.end(), topic);
        if (it == self->topics.end()) {
            PRESFailReason_set(failReason, PRES_RETCODE_NOT_FOUND);
            return false;
        }
        if (topic->uses.load(std::memory_order_acquire) > 0) {
            PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        // Once erased, the topic can no longer be found or chosen as a related topic. The freeing
        // follows outside the lock, because the finalizer must not run under it.
        self->topics.erase(it);
    }
    freeTopic(self, topic, worker);
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return true;
}

// Does not wait: a topic that is absent or not yet completed gives NULL at once, where findTopic
// could wait for it.
PRESTopic *PRESTopicTable_lookupTopic(PRESTopicTable *self, const char *name) {
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    return self->findTopicLocked(name, nullptr, true);
}

PRESTopic *PRESTopicTable_findTopic(PRESTopicTable *self, const char *name, const char *typeName,
                                    std::chrono::nanoseconds timeout) {
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    // A unique_lock is needed here because the condition variable releases the mutex while the
    // thread sleeps and takes it again on waking.
    std::unique_lock<std::mutex> lock(self->mutex);
    PRESTopic *found = nullptr;
    // Runs under the mutex before the first sleep and after each wake-up, leaving its result in
    // found; after a time-out found is therefore still NULL unless the last check succeeded.
    auto present = [&] {
        found = self->findTopicLocked(name, typeName, true);
        return found != nullptr;
    };
    // A zero or negative time-out checks once without sleeping.
    if (timeout <= std::chrono::nanoseconds::zero()) {
        present();
    } else if (timeout >= std::chrono::hours(24 * 365 * 10)) {
        // Time-outs of ten years (87600 hours) or more wait without a deadline, since adding a
        // huge duration to the current time could overflow.
        self->created.wait(lock, present);
    } else {
        self->created.wait_for(lock, timeout, present);
    }
    return found;
}

namespace {

// Objects still being filled are skipped without ending the walk; only a false answer from visit
// ends it.
template <typename Record>
void visitComplete(std::mutex &mutex, const std::vector<Record *> &records, PRESTopicTableVisitor visit,
                   void *context) {
    REDALeafLock lock(mutex);
    for (Record *record : records) {
        if (record->complete && !visit(context, areaOf(record))) {
            return;
        }
    }
}

}  // namespace

void PRESTopicTable_visitTopics(PRESTopicTable *self, PRESTopicTableVisitor visit, void *context) {
    if (self != nullptr && visit != nullptr) {
        visitComplete(self->mutex, self->topics, visit, context);
    }
}

void PRESTopicTable_visitContentFilteredTopics(PRESTopicTable *self, PRESTopicTableVisitor visit, void *context) {
    if (self != nullptr && visit != nullptr) {
        visitComplete(self->mutex, self->filtered, visit, context);
    }
}

// Like createTopic, but without a status condition, and the use is taken on the related topic
// instead of a type. The result stays hidden from lookups until it is completed.
PRESContentFilteredTopic *PRESTopicTable_createContentFilteredTopic(PRESTopicTable *self, std::uint32_t *failReason,
                                                                    const char *name, PRESTopic *related,
                                                                    std::size_t userObjectSize,
                                                                    std::size_t userObjectAlignment) {
    if (self == nullptr || name == nullptr || related == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return nullptr;
    }
    auto *topic = allocateWithArea<PRESContentFilteredTopic>(userObjectSize, userObjectAlignment);
    if (topic == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return nullptr;
    }
    std::uint32_t reason = PRES_RETCODE_OK;
    try {
        topic->name = name;
        topic->related = related;
        REDALeafLock lock(self->mutex);
        // The related topic must be in this table, though it need not be complete. Checking it
        // under the lock that also covers addUse keeps destroyTopic from removing it in between.
        if (std::find(self->topics.begin(), self->topics.end(), related) == self->topics.end()) {
            reason = PRES_RETCODE_PRECONDITION_NOT_MET;
        } else if (self->findFilteredLocked(name, false) != nullptr) {
            reason = PRES_RETCODE_NOT_UNIQUE;
        } else {
            // The insertion comes before addUse: if it throws, the related topic's count has not
            // been touched and only the block needs freeing.
            self->filtered.push_back(topic);
            PRESTopic_addUse(related);
        }
    } catch (const std::bad_alloc &) {
        reason = PRES_RETCODE_OUT_OF_RESOURCES;
    }
    if (reason != PRES_RETCODE_OK) {
        freeWithArea(topic);
        PRESFailReason_set(failReason, reason);
        return nullptr;
    }
    PRESParticipant_addChild(self->participant, PRES_PARTICIPANT_CHILD_CONTENT_FILTERED_TOPIC);
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return topic;
}

// Follows the steps of destroyTopic: find, refuse while used, erase under the mutex, free outside
// it. Freeing also returns the use on the related topic, which may then become destroyable.
bool PRESTopicTable_destroyContentFilteredTopic(PRESTopicTable *self, std::uint32_t *failReason,
                                                PRESContentFilteredTopic *topic, REDAWorker *worker) {
    if (self == nullptr || topic == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        auto it = std::find(self->filtered.begin(), self->filtered.end(), topic);
        if (it == self->filtered.end()) {
            PRESFailReason_set(failReason, PRES_RETCODE_NOT_FOUND);
            return false;
        }
        if (topic->uses.load(std::memory_order_acquire) > 0) {
            PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        self->filtered.erase(it);
    }
    freeFiltered(self, topic, worker);
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return true;
}

PRESContentFilteredTopic *PRESTopicTable_lookupContentFilteredTopic(PRESTopicTable *self, const char *name) {
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    return self->findFilteredLocked(name, true);
}

// Nobody is notified, because findTopic waits for topics only.
void PRESTopicTable_completeContentFilteredTopic(PRESTopicTable *self, PRESContentFilteredTopic *topic) {
    if (self == nullptr || topic == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    topic->complete = true;
}

bool PRESTopicTable_destroyAll(PRESTopicTable *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    std::vector<PRESContentFilteredTopic *> filtered;
    std::vector<PRESTopic *> topics;
    {
        REDALeafLock lock(self->mutex);
        // Swapping empties the table's lists in one short locked step, so the finalizers below run
        // without the mutex. The use counts are not consulted.
        filtered.swap(self->filtered);
        topics.swap(self->topics);
    }
    for (PRESContentFilteredTopic *t : filtered) {
        freeFiltered(self, t, worker);
    }
    for (PRESTopic *t : topics) {
        freeTopic(self, t, worker);
    }
    return true;
}

void *PRESTopic_getUserObject(const PRESTopic *self) { return self != nullptr ? areaOf(self) : nullptr; }

PRESEntity *PRESTopic_getEntity(PRESTopic *self) { return self != nullptr ? &self->entity : nullptr; }

const char *PRESTopic_getName(const PRESTopic *self) { return self != nullptr ? self->name.c_str() : nullptr; }

const char *PRESTopic_getTypeName(const PRESTopic *self) { return self != nullptr ? self->typeName.c_str() : nullptr; }

void PRESTopic_addUse(PRESTopic *self) {
    if (self != nullptr) {
        self->uses.fetch_add(1, std::memory_order_acq_rel);
    }
}

// The release half of this ordering pairs with the acquire load in destroyTopic, so what a user
// did before dropping its use is visible to the thread that destroys the topic. Each call must
// match one earlier addUse.
void PRESTopic_removeUse(PRESTopic *self) {
    if (self != nullptr) {
        self->uses.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void *PRESContentFilteredTopic_getUserObject(const PRESContentFilteredTopic *self) {
    return self != nullptr ? areaOf(self) : nullptr;
}

const char *PRESContentFilteredTopic_getName(const PRESContentFilteredTopic *self) {
    return self != nullptr ? self->name.c_str() : nullptr;
}

// The pointer stays good while this object exists, since its use makes destroyTopic refuse the
// related topic.
PRESTopic *PRESContentFilteredTopic_getRelatedTopic(const PRESContentFilteredTopic *self) {
    return self != nullptr ? self->related : nullptr;
}

void PRESContentFilteredTopic_addUse(PRESContentFilteredTopic *self) {
    if (self != nullptr) {
        self->uses.fetch_add(1, std::memory_order_acq_rel);
    }
}

void PRESContentFilteredTopic_removeUse(PRESContentFilteredTopic *self) {
    if (self != nullptr) {
        self->uses.fetch_sub(1, std::memory_order_acq_rel);
    }
}
