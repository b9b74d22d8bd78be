// A reader's remote-writer queues: the set of writer GUIDs the library
// feeds in the reader's own record, and the copies of the samples it feeds,
// which the cache frees through the type plug-in that made them. Apart from
// the reader's data path because only the library's queue API reaches it.
#include "core/pres/PsWriterQueue.h"

#include <map>
#include <mutex>
#include <new>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/LockOrder.h"

namespace {

// A copied sample the reader's cache owns, and how it goes back. The cache
// hands a sample's release only the sample, so the owners of copies are
// found by address in one process-wide table.
struct CopyOwner {
    PRESTypePluginDestroyFunction destroy;
    void *endpointData;
};
std::mutex g_copiesMutex;
std::map<void *, CopyOwner> g_copies;  // guarded by g_copiesMutex

void releaseCopy(void *sample) {
    CopyOwner owner{};
    {
        REDALeafLock lock(g_copiesMutex);
        auto it = g_copies.find(sample);
        if (it == g_copies.end()) {
            return;
        }
        owner = it->second;
        g_copies.erase(it);
    }
    owner.destroy(owner.endpointData, sample);
}

void *copyOf(PRESPsReader *reader, const void *sample) {
    const PRESTypePlugin &p = reader->plugin;
    if (p.createSample == nullptr || p.destroySample == nullptr || p.copySample == nullptr) {
        return nullptr;
    }
    void *copy = p.createSample(reader->endpointData);
    if (copy == nullptr) {
        return nullptr;
    }
    if (!p.copySample(reader->endpointData, copy, sample)) {
        p.destroySample(reader->endpointData, copy);
        return nullptr;
    }
    try {
        REDALeafLock lock(g_copiesMutex);
        g_copies.emplace(copy, CopyOwner{p.destroySample, reader->endpointData});
    } catch (const std::bad_alloc &) {
        p.destroySample(reader->endpointData, copy);
        return nullptr;
    }
    return copy;
}

bool keyOfSample(PRESPsReader *reader, const void *sample, unsigned char key[16]) {
    std::memset(key, 0, 16);
    if (!reader->keyed) {
        return true;
    }
    PRESTypePluginKeyHash hash{};
    if (!PRESPsEndpoint_keyHashOf(reader, sample, &hash)) {
        return false;
    }
    std::memcpy(key, hash.value, 16);
    return true;
}

}  // namespace

std::uint32_t PRESPsReader_addRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer) {
    if (reader == nullptr || writer == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    try {
        REDALeafLock lock(reader->mutex);
        return reader->remoteWriterQueues.insert(*writer).second ? PRES_RETCODE_OK : PRES_RETCODE_PRECONDITION_NOT_MET;
    } catch (const std::bad_alloc &) {
        return PRES_RETCODE_OUT_OF_RESOURCES;
    }
}

bool PRESPsReader_remoteWriterQueueExists(PRESPsReader *reader, const MIGRtpsGuid *writer) {
    if (reader == nullptr || writer == nullptr) {
        return false;
    }
    REDALeafLock lock(reader->mutex);
    return reader->remoteWriterQueues.count(*writer) != 0;
}

std::uint32_t PRESPsReader_deleteRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer) {
    if (reader == nullptr || writer == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    REDALeafLock lock(reader->mutex);
    return reader->remoteWriterQueues.erase(*writer) != 0 ? PRES_RETCODE_OK : PRES_RETCODE_PRECONDITION_NOT_MET;
}

bool PRESPsReader_deleteAllRemoteWriterQueues(PRESPsReader *reader) {
    if (reader == nullptr) {
        return false;
    }
    REDALeafLock lock(reader->mutex);
    const bool had = !reader->remoteWriterQueues.empty();
    reader->remoteWriterQueues.clear();
    return had;
}

bool PRESPsReader_addChangeToRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer, PRESPsChangeKind kind,
                                               const void *sample, const unsigned char *handleKey,
                                               const PRESPsFeedInfo *info, REDAWorker *worker) {
    if (!PRESPsReader_remoteWriterQueueExists(reader, writer) ||
        (kind == PRES_PS_CHANGE_WRITE) != (sample != nullptr)) {
        return false;
    }
    unsigned char key[16];
    if (handleKey != nullptr) {
        std::memcpy(key, handleKey, 16);
    } else if (!keyOfSample(reader, sample, key)) {
        return false;
    }
    void *copy = nullptr;
    if (sample != nullptr && (copy = copyOf(reader, sample)) == nullptr) {
        return false;
    }
    return PRESPsReader_feedChange(reader, kind, key, writer, copy, copy != nullptr ? &releaseCopy : nullptr, info,
                                   worker);
}
