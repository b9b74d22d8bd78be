#include "core/pres/PsWriterQueue.h"

#include <array>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "core/pres/endpoint/PsEndpointImpl.h"

namespace {

using GuidKey = std::array<std::uint32_t, 4>;

GuidKey keyOf(const MIGRtpsGuid &g) { return {g.hostId, g.appId, g.instanceId, g.objectId}; }

// Readers by their GUID, not their address: a reader made later at the
// address of a deleted one must not find its queues.
std::mutex g_mutex;
std::map<GuidKey, std::set<GuidKey>> g_queues;  // guarded by g_mutex

// A copied sample the reader's cache owns, and how it goes back.
struct CopyOwner {
    PRESTypePluginDestroyFunction destroy;
    void *endpointData;
};
std::map<void *, CopyOwner> g_copies;  // guarded by g_mutex

void releaseCopy(void *sample) {
    CopyOwner owner{};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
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
        std::lock_guard<std::mutex> lock(g_mutex);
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
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_queues[keyOf(reader->guid)].insert(keyOf(*writer)).second ? PRES_RETCODE_OK
                                                                           : PRES_RETCODE_PRECONDITION_NOT_MET;
    } catch (const std::bad_alloc &) {
        return PRES_RETCODE_OUT_OF_RESOURCES;
    }
}

bool PRESPsReader_remoteWriterQueueExists(PRESPsReader *reader, const MIGRtpsGuid *writer) {
    if (reader == nullptr || writer == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_queues.find(keyOf(reader->guid));
    return it != g_queues.end() && it->second.count(keyOf(*writer)) != 0;
}

std::uint32_t PRESPsReader_deleteRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer) {
    if (reader == nullptr || writer == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_queues.find(keyOf(reader->guid));
    if (it == g_queues.end() || it->second.erase(keyOf(*writer)) == 0) {
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    if (it->second.empty()) {
        g_queues.erase(it);
    }
    return PRES_RETCODE_OK;
}

bool PRESPsReader_deleteAllRemoteWriterQueues(PRESPsReader *reader) {
    if (reader == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_queues.erase(keyOf(reader->guid)) != 0;
}

void PRESPsReader_forgetRemoteWriterQueues(const MIGRtpsGuid *reader) {
    if (reader != nullptr) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_queues.erase(keyOf(*reader));
    }
}

bool PRESPsReader_addChangeToRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer,
                                               PRESPsChangeKind kind, const void *sample,
                                               const unsigned char *handleKey, const PRESPsFeedInfo *info,
                                               REDAWorker *worker) {
    if (!PRESPsReader_remoteWriterQueueExists(reader, writer) || (kind == PRES_PS_CHANGE_WRITE) != (sample != nullptr)) {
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
