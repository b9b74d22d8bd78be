// The participant's registered types by name: each name has one plug-in,
// registered again only with the same one, and the data its registration
// carries for the layer above.
#include "core/pres/topic/TypeRegistry.h"
#include "core/pres/FailReason.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include "core/reda/Result.h"
#include "core/reda/LockOrder.h"

namespace {

struct Entry {
    std::string name;
    PRESRegisteredType record{};
    PRESTypePlugin plugin{};
    void *registrationData = nullptr;
    std::int32_t registrations = 0;
    std::int32_t uses = 0;
    // The participant data its endpoints share (its holders keep it).
    std::weak_ptr<void> participantData;
    // What the topics of the type announce of it, made by the first.
    std::shared_ptr<const void> description;
};

// Two tables are one plug-in when every slot is equal. The last slot is
// compared field by field: the bytes that pad it are not part of the table.
bool samePlugin(const PRESTypePlugin &a, const PRESTypePlugin &b) {
    return std::memcmp(&a, &b, offsetof(PRESTypePlugin, zeroCopy)) == 0 && a.zeroCopy == b.zeroCopy &&
           a.keyHashThreadSafe == b.keyHashThreadSafe;
}

}  // namespace

struct PRESTypeRegistry {
    std::mutex mutex;
    // Looked up by the caller's text: a lookup makes no string.
    std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries;

    Entry *find(const char *name) {
        auto it = entries.find(std::string_view(name));
        return it == entries.end() ? nullptr : it->second.get();
    }
};

PRESTypeRegistry *PRESTypeRegistry_new() { return new (std::nothrow) PRESTypeRegistry(); }

void PRESTypeRegistry_delete(PRESTypeRegistry *self) { delete self; }

bool PRESTypeRegistry_registerType(PRESTypeRegistry *self, std::uint32_t *failReason, const PRESTypePlugin *plugin,
                                   const char *typeName, void *registrationData) {
    if (self == nullptr || plugin == nullptr || typeName == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (Entry *entry = self->find(typeName)) {
        if (!samePlugin(entry->plugin, *plugin)) {
            PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        ++entry->registrations;
        PRESFailReason_set(failReason, PRES_RETCODE_NOT_UNIQUE);
        return false;
    }
    try {
        auto entry = std::make_unique<Entry>();
        entry->name = typeName;
        entry->plugin = *plugin;
        entry->registrationData = registrationData;
        entry->registrations = 1;
        Entry *raw = entry.get();
        self->entries.emplace(raw->name, std::move(entry));
        raw->record.typeName = raw->name.c_str();
        raw->record.plugin = &raw->plugin;
    } catch (const std::bad_alloc &) {
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return true;
}

bool PRESTypeRegistry_unregisterType(PRESTypeRegistry *self, std::uint32_t *failReason, const char *typeName) {
    if (self == nullptr || typeName == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    Entry *entry = self->find(typeName);
    if (entry == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_NOT_FOUND);
        return false;
    }
    if (entry->registrations == 1 && entry->uses > 0) {
        PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    if (--entry->registrations == 0) {
        self->entries.erase(entry->name);
    }
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return true;
}

const PRESTypePlugin *PRESTypeRegistry_lookupTypePlugin(PRESTypeRegistry *self, const char *typeName) {
    if (self == nullptr || typeName == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    Entry *entry = self->find(typeName);
    return entry != nullptr ? &entry->plugin : nullptr;
}

void *PRESTypeRegistry_getRegistrationData(PRESTypeRegistry *self, const char *typeName) {
    if (self == nullptr || typeName == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    Entry *entry = self->find(typeName);
    return entry != nullptr ? entry->registrationData : nullptr;
}

PRESRegisteredType *PRESTypeRegistry_getRegisteredType(PRESTypeRegistry *self, const char *typeName) {
    if (self == nullptr || typeName == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    Entry *entry = self->find(typeName);
    return entry != nullptr ? &entry->record : nullptr;
}

std::int32_t PRESTypeRegistry_getRegisteredTypes(PRESTypeRegistry *self, PRESRegisteredType **array,
                                                 std::int32_t capacity) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    std::int32_t i = 0;
    for (auto &pair : self->entries) {
        if (array != nullptr && i < capacity) {
            array[i] = &pair.second->record;
        }
        ++i;
    }
    return i;
}

bool PRESTypeRegistry_addUse(PRESTypeRegistry *self, const char *typeName) {
    if (self == nullptr || typeName == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    Entry *entry = self->find(typeName);
    if (entry == nullptr) {
        return false;
    }
    ++entry->uses;
    return true;
}

void PRESTypeRegistry_removeUse(PRESTypeRegistry *self, const char *typeName) {
    if (self == nullptr || typeName == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    if (Entry *entry = self->find(typeName); entry != nullptr && entry->uses > 0) {
        --entry->uses;
    }
}

std::shared_ptr<void> PRESTypeRegistry_shareParticipantData(PRESTypeRegistry *self, const char *typeName,
                                                            const PRESTypePlugin *plugin) {
    if (self == nullptr || typeName == nullptr || plugin == nullptr || plugin->onParticipantAttached == nullptr) {
        return nullptr;
    }
    void *registrationData = nullptr;
    bool shareable = false;
    {
        REDALeafLock lock(self->mutex);
        // A plug-in other than the registered one (or of a name not
        // registered) attaches its own.
        if (Entry *entry = self->find(typeName); entry != nullptr) {
            shareable = samePlugin(entry->plugin, *plugin);
            if (std::shared_ptr<void> shared = shareable ? entry->participantData.lock() : nullptr) {
                return shared;
            }
            registrationData = entry->registrationData;
        }
    }
    const PRESTypePluginParticipantInfo info{};
    void *attached = plugin->onParticipantAttached(registrationData, &info, 1, nullptr, plugin->typeCode);
    if (attached == nullptr) {
        return nullptr;
    }
    const PRESTypePluginOnParticipantDetachedFunction detach = plugin->onParticipantDetached;
    std::shared_ptr<void> fresh;
    try {
        fresh = std::shared_ptr<void>(attached, [detach](void *data) {
            if (detach != nullptr) {
                detach(data);
            }
        });
    } catch (const std::bad_alloc &) {
        return nullptr;  // detached by the failed constructor
    }
    // Another endpoint may have attached meanwhile: the one kept is shared
    // from then on, and this one lives as long as its own holder.
    REDALeafLock lock(self->mutex);
    if (Entry *entry = self->find(typeName); shareable && entry != nullptr && entry->participantData.expired()) {
        entry->participantData = fresh;
    }
    return fresh;
}

std::shared_ptr<const void> PRESTypeRegistry_shareDescription(
    PRESTypeRegistry *self, const char *typeName,
    const std::function<std::shared_ptr<const void>(const PRESTypePlugin &plugin)> &make) {
    if (self == nullptr || typeName == nullptr || !make) {
        return nullptr;
    }
    const PRESTypePlugin *plugin = nullptr;
    {
        REDALeafLock lock(self->mutex);
        Entry *entry = self->find(typeName);
        if (entry == nullptr) {
            return nullptr;
        }
        if (entry->description != nullptr) {
            return entry->description;
        }
        plugin = &entry->plugin;
    }
    // Made with no lock held: it walks the whole type. The plug-in stays
    // while the caller's topic uses the name.
    std::shared_ptr<const void> made = make(*plugin);
    if (made == nullptr) {
        return nullptr;
    }
    // Another topic may have made it meanwhile: the first one kept is
    // shared, so that every endpoint announces the same bytes.
    REDALeafLock lock(self->mutex);
    Entry *entry = self->find(typeName);
    if (entry == nullptr || &entry->plugin != plugin) {
        return made;
    }
    if (entry->description == nullptr) {
        entry->description = std::move(made);
    }
    return entry->description;
}
