// Thread-specific storage and thread services. The key table is one per
// process (keys are process-wide) and never destroyed, since threads may
// outlive static destruction.
#include "core/osapi/thread/Thread.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/osapi/Heap.h"

namespace {

constexpr OVXOsapiThreadTssKey kInvalidKey = OVX_OSAPI_THREAD_TSS_KEY_INVALID;

struct KeyRecord {
    bool alive = false;
    OVXOsapiThreadTssFactory *factory = nullptr;
    OVXOsapiThreadTssDestructor destructor = nullptr;
};

// The key table: guarded by its mutex; key numbers only grow.
struct KeyTable {
    std::mutex mutex;
    std::vector<KeyRecord> keys;
};

KeyTable &keyTable() {
    // Never destroyed (threads may outlive static teardown), and built in
    // place: the first key is made while the factory is created, where a
    // failed allocation must answer an error rather than throw.
    alignas(KeyTable) static unsigned char storage[sizeof(KeyTable)];
    static KeyTable *const table = new (storage) KeyTable;
    return *table;
}

// One switch for the process, as the keys it governs are.
std::atomic<bool> g_destructorsEnabled{true};

// The calling thread's values, indexed by key number. Its destructor runs
// the keys' destructors when the thread exits.
struct ThreadValues {
    std::vector<void *> values;
    ~ThreadValues();
};

thread_local ThreadValues t_values;

// The same values as a plain pair in static TLS, for the getter that every
// worker look-up calls: a thread_local with a destructor is reached through
// a wrapper and an initialization guard, and in the shared library through
// the dynamic linker; this is one load from the thread pointer. The setter
// keeps it in step with t_values; empty once t_values is gone.
struct ValueView {
    void *const *data;
    std::size_t size;
};
[[gnu::tls_model("initial-exec")]] thread_local ValueView t_view{nullptr, 0};
// Set once t_values is destroyed (the thread is exiting, or it is the main
// thread and an exit handler runs): nothing may be stored any more.
[[gnu::tls_model("initial-exec")]] thread_local bool t_valuesGone = false;

ThreadValues::~ThreadValues() {
    // A destructor may store values again; a few passes settle that, as the
    // platform threads do.
    for (int pass = 0; pass < 4; ++pass) {
        bool ranOne = false;
        for (std::size_t i = 0; i < values.size(); ++i) {
            void *value = values[i];
            if (value == nullptr) {
                continue;
            }
            values[i] = nullptr;
            OVXOsapiThreadTssDestructor destructor = nullptr;
            if (g_destructorsEnabled.load(std::memory_order_acquire)) {
                KeyTable &table = keyTable();
                std::lock_guard<std::mutex> lock(table.mutex);
                if (i < table.keys.size() && table.keys[i].alive) {
                    destructor = table.keys[i].destructor;
                }
            }
            if (destructor != nullptr) {
                destructor(value);
                ranOne = true;
            }
        }
        if (!ranOne) {
            break;
        }
    }
    t_view = ValueView{nullptr, 0};
    t_valuesGone = true;
}

bool createKey(OVXOsapiThreadTssKey *key, OVXOsapiThreadTssFactory *factory, OVXOsapiThreadTssDestructor destructor) {
    if (key == nullptr || factory == nullptr) {
        return false;
    }
    KeyTable &table = keyTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.keys.size() >= kInvalidKey) {
        return false;
    }
    try {
        table.keys.push_back(KeyRecord{true, factory, destructor});
    } catch (const std::bad_alloc &) {
        return false;
    }
    *key = static_cast<OVXOsapiThreadTssKey>(table.keys.size() - 1);
    return true;
}

}  // namespace

struct OVXOsapiThreadTssFactory {
    int unused = 0;
};

OVXOsapiThreadTssKey OVXOsapiThread_getInvalidTssKey() { return kInvalidKey; }

OVXOsapiThreadTssFactory *OVXOsapiThread_createTssFactory() {
    return OVXOsapiHeap_new<OVXOsapiThreadTssFactory>("OVXOsapiThreadTssFactory");
}

void OVXOsapiThread_deleteTssFactory(OVXOsapiThreadTssFactory *factory) {
    if (factory == nullptr) {
        return;
    }
    {
        KeyTable &table = keyTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        for (KeyRecord &record : table.keys) {
            if (record.factory == factory) {
                record.alive = false;
            }
        }
    }
    OVXOsapiHeap_delete(factory);
}

bool OVXOsapiThread_createKey(OVXOsapiThreadTssKey *key, OVXOsapiThreadTssFactory *factory) {
    return createKey(key, factory, nullptr);
}

bool OVXOsapiThread_createKeyWithDtor(OVXOsapiThreadTssKey *key, OVXOsapiThreadTssFactory *factory,
                                      OVXOsapiThreadTssDestructor destructor) {
    return createKey(key, factory, destructor);
}

bool OVXOsapiThread_deleteKey(OVXOsapiThreadTssKey key, OVXOsapiThreadTssFactory *factory) {
    KeyTable &table = keyTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (key >= table.keys.size() || !table.keys[key].alive || table.keys[key].factory != factory) {
        return false;
    }
    table.keys[key].alive = false;
    return true;
}

void *OVXOsapiThread_getTss(OVXOsapiThreadTssKey key) {
    const ValueView view = t_view;
    return key < view.size ? view.data[key] : nullptr;
}

bool OVXOsapiThread_setTss(OVXOsapiThreadTssKey key, void *value) {
    if (key == kInvalidKey) {
        return false;
    }
    if (t_valuesGone) {
        return value == nullptr;
    }
    std::vector<void *> &values = t_values.values;
    if (key >= values.size()) {
        if (value == nullptr) {
            return true;
        }
        try {
            values.resize(static_cast<std::size_t>(key) + 1, nullptr);
        } catch (const std::bad_alloc &) {
            return false;
        }
        t_view = ValueView{values.data(), values.size()};
    }
    values[key] = value;
    return true;
}

void OVXOsapiThread_enableTssDestructors(bool enable) { g_destructorsEnabled.store(enable, std::memory_order_release); }

bool OVXOsapiThread_tssDestructorsAreEnabled() { return g_destructorsEnabled.load(std::memory_order_acquire); }

struct OVXOsapiThread {
    std::string name;
    std::thread thread;
    void *result = nullptr;
};

OVXOsapiThread *OVXOsapiThread_create(const char *name, OVXOsapiThreadRoutine routine, void *arg) {
    if (routine == nullptr) {
        return nullptr;
    }
    OVXOsapiThread *self = OVXOsapiHeap_new<OVXOsapiThread>("OVXOsapiThread");
    if (self == nullptr) {
        return nullptr;
    }
    try {
        self->name = name != nullptr ? name : "";
        self->thread = std::thread([self, routine, arg] { self->result = routine(arg); });
    } catch (...) {
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    return self;
}

bool OVXOsapiThread_join(OVXOsapiThread *thread, void **result) {
    if (thread == nullptr || !thread->thread.joinable() || thread->thread.get_id() == std::this_thread::get_id()) {
        return false;
    }
    thread->thread.join();
    if (result != nullptr) {
        *result = thread->result;
    }
    OVXOsapiHeap_delete(thread);
    return true;
}

const char *OVXOsapiThread_getName(const OVXOsapiThread *thread) {
    return thread != nullptr ? thread->name.c_str() : nullptr;
}

std::uint64_t OVXOsapiThread_getCurrentThreadId() {
    return static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}
