// The participant's content-filter types by name: what the filters a
// content-filtered topic or a reader names are made of. A type in use by a
// filter stays registered until its last user lets it go, so unregistering
// it is refused meanwhile.
#include "core/pres/topic/ContentFilterType.h"
#include "core/pres/FailReason.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "core/reda/LockOrder.h"
#include "core/reda/Result.h"

// Each name maps to a copy of its filter type and a count of users. All access goes through the
// one mutex. The count ties the calls together: acquire raises it, release lowers it, and
// unregister refuses while it is above zero.
struct PRESContentFilterTypeTable {
    struct Entry {
        PRESContentFilterType type;
        // Number of acquires not yet released; it starts at 0 and does not go below it.
        DDS_Long users;
    };
    std::mutex mutex;
    // A map: its keys stay where they are while the entry lives, so names
    // can be handed out.
    std::map<std::string, Entry> types;
};

// NULL when there is no memory; the other calls take a NULL table as a failure or as an empty one.
PRESContentFilterTypeTable *PRESContentFilterTypeTable_new() { return new (std::nothrow) PRESContentFilterTypeTable; }

// Ends the life of the names handed out by getNames, and does not look at user counts, so users
// must be done with the table first.
void PRESContentFilterTypeTable_delete(PRESContentFilterTypeTable *self) { delete self; }

bool PRESContentFilterTypeTable_register(PRESContentFilterTypeTable *self, std::uint32_t *failReason, const char *name,
                                         const PRESContentFilterType *type, REDAWorker *) {
    if (self == nullptr || name == nullptr || *name == '\0' || type == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    try {
        // emplace leaves an existing entry as it is. A second registration under a taken name is
        // therefore refused, even with an identical type, and the first one keeps its users.
        if (!self->types.emplace(name, PRESContentFilterTypeTable::Entry{*type, 0}).second) {
            PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
    } catch (const std::bad_alloc &) {
        PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return true;
}

// An unknown name gives BAD_PARAMETER and a type in use PRECONDITION_NOT_MET, so a caller can tell
// which of the two to wait out.
bool PRESContentFilterTypeTable_unregister(PRESContentFilterTypeTable *self, std::uint32_t *failReason,
                                           const char *name, void **internal, REDAWorker *) {
    if (self == nullptr || name == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    auto it = self->types.find(name);
    if (it == self->types.end()) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    if (it->second.users > 0) {
        PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    // Handed back before the erase, since the entry's copy of the pointer goes with it.
    if (internal != nullptr) {
        *internal = it->second.type.internal;
    }
    self->types.erase(it);
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    return true;
}

namespace {

// Looks up and counts under one hold of the mutex, so no unregister can come between finding the
// type and becoming its user. The type is copied out, and a NULL type still counts the user.
bool find(PRESContentFilterTypeTable *self, const char *name, PRESContentFilterType *type, DDS_Long addUsers) {
    if (self == nullptr || name == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    auto it = self->types.find(name);
    if (it == self->types.end()) {
        return false;
    }
    it->second.users += addUsers;
    if (type != nullptr) {
        *type = it->second.type;
    }
    return true;
}

}  // namespace

// Adds no user, so the type may be unregistered as soon as this returns; a caller that keeps using
// it needs acquire.
bool PRESContentFilterTypeTable_lookup(PRESContentFilterTypeTable *self, const char *name, PRESContentFilterType *type,
                                       REDAWorker *) {
    return find(self, name, type, 0);
}

// Each success must be paired with one release. After two acquires the count is 2, and unregister
// is refused until both are released.
bool PRESContentFilterTypeTable_acquire(PRESContentFilterTypeTable *self, const char *name, PRESContentFilterType *type,
                                        REDAWorker *) {
    return find(self, name, type, 1);
}

bool PRESContentFilterTypeTable_release(PRESContentFilterTypeTable *self, const char *name, REDAWorker *) {
    if (self == nullptr || name == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    auto it = self->types.find(name);
    // A release without an acquire is refused here, which keeps the count from going negative and
    // from letting unregister past a real user.
    if (it == self->types.end() || it->second.users == 0) {
        return false;
    }
    --it->second.users;
    return true;
}

// 0 means either an unknown name or a type nobody uses. The count may change as soon as the mutex
// is left.
DDS_Long PRESContentFilterTypeTable_getUserCount(PRESContentFilterTypeTable *self, const char *name) {
    if (self == nullptr || name == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    auto it = self->types.find(name);
    return it == self->types.end() ? 0 : it->second.users;
}

// With NULL names, only the number of types is given. Otherwise *count is the room in names on
// entry and the number written on return: room for 2 with 3 types registered gives two names, a
// count of 2 and false.
bool PRESContentFilterTypeTable_getNames(PRESContentFilterTypeTable *self, const char **names, DDS_Long *count,
                                         REDAWorker *) {
    if (self == nullptr || count == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    const auto total = static_cast<DDS_Long>(self->types.size());
    if (names == nullptr) {
        *count = total;
        return true;
    }
    DDS_Long written = 0;
    for (const auto &entry : self->types) {
        if (written >= *count) {
            break;
        }
        // The pointer is to the map's own key, valid until that type is unregistered or the table
        // deleted; the caller must not free it.
        names[written++] = entry.first.c_str();
    }
    *count = written;
    return written == total;
}
