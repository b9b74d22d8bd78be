// The publish/subscribe service's record, for the files of the presentation
// layer that keep part of its state (the writer-history plug-ins, the
// remote endpoints): what a service owns is created and freed with it.
//
// Locks: mutex is a leaf lock; no listener, finalizer or plug-in is called
// under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/pres/service/PsService.h"

namespace prespsremote {
struct ServiceRemote;
}

struct PRESPsService {
    // Read-only after creation (the pointers are redirected to the
    // service's own copies).
    PRESPsServiceProperty property{};
    PRESPsServiceFinalizerTable finalizers{};

    mutable std::mutex mutex;
    // Guarded by mutex.
    PRESPsServiceListener listener{};
    // Changed under mutex; atomic so that the data path can tell without
    // the mutex that no listener of the service wants a status.
    std::atomic<std::uint32_t> listenerMask{0};
    PRESPsServiceStatusListener statusListener{};
    bool hasStatusListener = false;
    std::uint64_t spinPerMicrosecond = 0;
    bool enabled = false;
    bool shutdown = false;
    DDS_Long writerGroups = 0;
    DDS_Long readerGroups = 0;
    // The application's writer-history plug-ins by name (the plug-ins stay
    // the application's); looked up by the name's characters, no string
    // made.
    std::map<std::string, void *, std::less<>> writerHistoryPlugins;

    // The remote endpoints' table (core/pres/endpoint/remote): made with the
    // first remote endpoint, dropped by PRESPsRemote_forgetService. Its own
    // leaf mutex, since the table is reached from the data path.
    std::mutex remoteMutex;
    std::shared_ptr<prespsremote::ServiceRemote> remote;
};
