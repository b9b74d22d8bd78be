// A reader's named indexes and the index conditions that select by them.
//
// An index is only its comparison: an index condition evaluates it once
// for each sample as the sample arrives (and over the cache when the
// condition is made), and counts what it keeps like a query condition, so
// that its trigger follows the cache without scans.
//
// Locks: the index list is guarded by the reader's mutex; comparisons run
// under it and must not call back into the reader.
#include <algorithm>
#include <new>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/LockOrder.h"

namespace {

std::list<PRESPsReaderIndex>::iterator findIndex(PRESPsReader *self, const char *name) {
    return std::find_if(self->indexes.begin(), self->indexes.end(),
                        [name](const PRESPsReaderIndex &i) { return i.name == name; });
}

}  // namespace

bool PRESPsReader_createIndex(PRESPsReader *self, const char *indexName, PRESPsIndexCompareFunction compare,
                              REDAWorker *) {
    if (self == nullptr || indexName == nullptr || compare == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (findIndex(self, indexName) != self->indexes.end()) {
        return false;
    }
    try {
        self->indexes.push_back(PRESPsReaderIndex{indexName, compare, 0});
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool PRESPsReader_deleteIndex(PRESPsReader *self, const char *indexName, REDAWorker *) {
    if (self == nullptr || indexName == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    auto it = findIndex(self, indexName);
    // A condition selecting by the index would be left comparing with
    // nothing: the index stays until its conditions are gone.
    if (it == self->indexes.end() || it->conditions > 0) {
        return false;
    }
    self->indexes.erase(it);
    return true;
}

DDS_Long PRESPsReader_getIndexCount(PRESPsReader *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(self->indexes.size());
}

PRESPsReaderCondition *PRESPsReader_createIndexCondition(PRESPsReader *self, const char *indexName,
                                                         const DDS_SampleInfo *indexKey, std::uint32_t sampleMask,
                                                         std::uint32_t viewMask, std::uint32_t instanceMask,
                                                         REDAWorker *worker) {
    if (indexName == nullptr || indexKey == nullptr) {
        return nullptr;
    }
    return PRESPsReader_addConditionI(self, sampleMask, viewMask, instanceMask, nullptr, nullptr, indexName, indexKey,
                                      worker);
}

bool PRESPsReader_deleteIndexCondition(PRESPsReader *self, PRESPsReaderCondition *condition, REDAWorker *worker) {
    return PRESPsReader_removeConditionI(self, condition, true, worker);
}
