// What a participant's discovery tells of its remote participants, seen the
// way a library on top sees it: an outside participant plug-in hears each
// one discovered and lost (with the reason), and the builtin participant
// reader, where a test registers it, tells a change from a discovery.
//
// Events reach the test as text: "+N" discovered, "~N" changed, "-N:reason"
// lost, N being the instance id of the remote participant's GUID; the
// record (valid for the call only) comes with "+" and "~".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "core/disc/PluginManager.h"

namespace discwatch {

inline std::string keyText(const MIGRtpsGuid &g) { return std::to_string(g.instanceId); }

using Report = std::function<void(const std::string &event, const DISCParticipantRecord *record)>;

struct Watch {
    Report report;
    std::function<void(const std::string &sample)> sampled = [](const std::string &) {};
    // Remote participants the builtin reader holds alive, so that a store
    // of one tells a change; guarded by mutex.
    std::mutex mutex;
    std::set<std::tuple<DDS_UnsignedLong, DDS_UnsignedLong, DDS_UnsignedLong>> alive;
    DISCDiscoveryPlugin *plugin = nullptr;
};

inline const DISCDiscoveryPluginListener &pluginListener() {
    static const DISCDiscoveryPluginListener kListener = [] {
        DISCDiscoveryPluginListener l{};
        l.onAfterRemoteParticipantEnabledCallback = [](DISCDiscoveryPlugin *, void *, const DISCParticipantRecord *r,
                                                       void *param, REDAWorker *) {
            (*static_cast<Watch **>(param))->report("+" + keyText(r->key), r);
        };
        l.onRemoteParticipantGoneCallback = [](DISCDiscoveryPlugin *, void *, const MIGRtpsGuid *key,
                                               DISCRemoteParticipantLostReason reason, void *param) {
            (*static_cast<Watch **>(param))->report("-" + keyText(*key) + ":" + std::to_string(reason), nullptr);
        };
        return l;
    }();
    return kListener;
}

// Registers the plug-in with a manager whose participant is not enabled yet.
inline void watch(DISCPluginManager *manager, Watch *w, REDAWorker *worker) {
    void *param = w;
    w->plugin = DISCPluginManager_registerParticipantDiscoveryPlugin(manager, &pluginListener(), &param, worker);
    EXPECT_NE(w->plugin, nullptr);
}

// The transform of the builtin reader below (poolRecord: the Watch): a
// record stored again for a participant held alive is its change.
inline bool watchTransform(void *sample, const void *data, void *poolRecord) {
    const auto *record = static_cast<const DISCParticipantRecord *>(data);
    auto *w = static_cast<Watch *>(poolRecord);
    const auto key = std::make_tuple(record->key.hostId, record->key.appId, record->key.instanceId);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        changed = !w->alive.insert(key).second;
    }
    if (changed) {
        w->report("~" + keyText(record->key), record);
    }
    const char *name = record->parameter->entityName.name;
    *static_cast<std::string *>(sample) = name != nullptr ? name : "";
    return true;
}

// A builtin participant reader whose samples are the participants' names;
// what it stores and disposes reaches sampled ("+N:name", "-N").
inline DISCBuiltinTopicReader watchReader(Watch *w) {
    DISCBuiltinTopicReader reader{};
    reader.data = w;
    reader.takeSample = [](void *) -> void * { return new std::string(); };
    reader.returnSample = [](void *, void *sample) { delete static_cast<std::string *>(sample); };
    reader.store = [](void *data, void *sample, const MIGRtpsGuid *key) {
        auto *text = static_cast<std::string *>(sample);
        static_cast<Watch *>(data)->sampled("+" + keyText(*key) + ":" + *text);
        delete text;
    };
    reader.dispose = [](void *data, const MIGRtpsGuid *key) {
        auto *w = static_cast<Watch *>(data);
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            w->alive.erase(std::make_tuple(key->hostId, key->appId, key->instanceId));
        }
        w->sampled("-" + keyText(*key));
    };
    return reader;
}

inline bool registerReader(DISCPluginManager *manager, Watch *w, REDAWorker *worker) {
    const DISCBuiltinTopicReader reader = watchReader(w);
    return DISCPluginManager_registerBuiltinTopic(manager, DISC_BUILTIN_TOPIC_PARTICIPANT, watchTransform, &reader, w,
                                                  worker);
}

}  // namespace discwatch
