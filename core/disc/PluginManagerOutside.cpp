// Outside discovery plug-ins: registered, counted and told.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

namespace {

// Keeps the discovery plug-ins registered with a manager and tells them once the local participant
// is enabled. Participant and endpoint plug-ins share one list under the manager's mutex and
// differ only in their kind, which the counts filter on. Registering allocates the plug-in and
// returns it as the handle for later calls; unregistering takes it off the list, waits for running
// plug-in calls and frees it. The enabled callback runs after the mutex is released.
DISCDiscoveryPlugin *registerOutsidePlugin(DISCPluginManager *self, DISCDiscoveryPluginKind kind,
                                           const DISCDiscoveryPluginListener *listener, void *const *listenerParam) {
    if (self == nullptr || listener == nullptr || listenerParam == nullptr) {
        return nullptr;
    }
    auto *plugin = OVXOsapiHeap_new<DISCDiscoveryPlugin>("DISCDiscoveryPlugin");
    if (plugin == nullptr) {
        return nullptr;
    }
    plugin->manager = self;
    plugin->kind = kind;
    plugin->listener = listener;
    // Only the pointer found in listenerParam is copied, so that variable may go after the call.
    // The listener itself is kept by address and must outlive the plug-in.
    plugin->param = *listenerParam;
    REDALeafLock lock(self->mutex);
    bool added = false;
    // Once the manager has joined or is shutting down, no further plug-in is accepted.
    if (!self->joined && !self->shutdown) {
        try {
            self->outsidePlugins.push_back(plugin);
            added = true;
        } catch (const std::bad_alloc &) {
        }
    }
    // Refusal and a failed push_back end here alike: the plug-in is not in the list, so it can be
    // deleted at once.
    if (!added) {
        OVXOsapiHeap_delete(plugin);
        return nullptr;
    }
    return plugin;
}

// A null manager gives -1, which keeps it apart from 0 for no plug-in of that kind.
DDS_Long countOutsidePlugins(const DISCPluginManager *self, DISCDiscoveryPluginKind kind) {
    if (self == nullptr) {
        return -1;
    }
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(std::count_if(self->outsidePlugins.begin(), self->outsidePlugins.end(),
                                               [kind](const DISCDiscoveryPlugin *p) { return p->kind == kind; }));
}

}  // namespace

DISCDiscoveryPlugin *DISCPluginManager_registerParticipantDiscoveryPlugin(DISCPluginManager *self,
                                                                          const DISCDiscoveryPluginListener *listener,
                                                                          void *const *listenerParam, REDAWorker *) {
    return registerOutsidePlugin(self, DISC_DISCOVERY_PLUGIN_PARTICIPANT, listener, listenerParam);
}

DISCDiscoveryPlugin *DISCPluginManager_registerEndpointDiscoveryPlugin(DISCPluginManager *self,
                                                                       const DISCDiscoveryPluginListener *listener,
                                                                       void *const *listenerParam, REDAWorker *) {
    return registerOutsidePlugin(self, DISC_DISCOVERY_PLUGIN_ENDPOINT, listener, listenerParam);
}

bool DISCPluginManager_unregisterDiscoveryPlugin(DISCPluginManager *self, DISCDiscoveryPlugin *plugin, REDAWorker *) {
    if (self == nullptr || plugin == nullptr) {
        return false;
    }
    std::vector<DISCDiscoveryPlugin *> told;
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        // Compares addresses without reading through plugin, so a pointer that is not registered
        // just gives false.
        auto it = std::find(self->outsidePlugins.begin(), self->outsidePlugins.end(), plugin);
        if (it == self->outsidePlugins.end()) {
            return false;
        }
        if (!takeToldPlugins(self, &told, plugin)) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
        }
        // Erased before the wait, which lets the mutex go: another thread could then change the
        // list and leave the iterator stale.
        self->outsidePlugins.erase(it);
        // pluginCalls belongs to the whole manager, so calls to other plug-ins are waited for too.
        // A call counted there must not unregister a plug-in, or it would wait for itself.
        self->pluginIdle.wait(lock, [self] { return self->pluginCalls == 0; });
    }
    tellOutsidePluginsDeleted(self, told);
    OVXOsapiHeap_delete(plugin);
    return true;
}

DDS_Long DISCPluginManager_getNumberOfEndpointPlugins(const DISCPluginManager *self) {
    return countOutsidePlugins(self, DISC_DISCOVERY_PLUGIN_ENDPOINT);
}

DDS_Long DISCPluginManager_getNumberOfParticipantPlugins(const DISCPluginManager *self) {
    return countOutsidePlugins(self, DISC_DISCOVERY_PLUGIN_PARTICIPANT);
}

void DISCPluginManager_notifyLocalParticipantEnabled(DISCPluginManager *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    AnnouncementPtr current;
    {
        // The shared pointer keeps this announcement alive through the callbacks, even if the
        // member replaces it meanwhile.
        std::lock_guard<std::mutex> lock(self->member->mutex);
        current = self->member->current;
    }
    if (current == nullptr) {
        return;
    }
    std::vector<DISCDiscoveryPlugin *> untold;
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown) {
            return;
        }
        // Gathers first and marks afterwards: if memory runs out halfway, no plug-in is marked and
        // a later call can still tell them all. With three plug-ins of which one was told before,
        // untold gets the other two.
        try {
            for (DISCDiscoveryPlugin *plugin : self->outsidePlugins) {
                if (!plugin->toldEnabled) {
                    untold.push_back(plugin);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
            return;
        }
        for (DISCDiscoveryPlugin *plugin : untold) {
            plugin->toldEnabled = true;
        }
    }
    for (DISCDiscoveryPlugin *plugin : untold) {
        // The callback is optional; a plug-in without one still counts as told.
        if (plugin->listener->onAfterLocalParticipantEnabledCallback != nullptr) {
            plugin->listener->onAfterLocalParticipantEnabledCallback(plugin, nullptr, &current->record, &plugin->param,
                                                                     worker);
        }
    }
}

void DISCDiscoveryPlugin_setUserData(DISCDiscoveryPlugin *self, void *userData) {
    if (self != nullptr) {
        self->userData = userData;
    }
}

void *DISCDiscoveryPlugin_getUserData(const DISCDiscoveryPlugin *self) {
    return self != nullptr ? self->userData : nullptr;
}
