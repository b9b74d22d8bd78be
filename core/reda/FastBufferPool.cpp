#include "core/reda/FastBufferPool.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/osapi/Heap.h"

struct REDAFastBufferPool {
    std::size_t bufferSize = 0;
    std::mutex mutex;
    std::vector<void *> free;
    std::vector<void *> out;
};

REDAFastBufferPool *REDAFastBufferPool_new(std::size_t bufferSize) {
    REDAFastBufferPool *pool = OVXOsapiHeap_new<REDAFastBufferPool>("REDAFastBufferPool");
    if (pool != nullptr) {
        pool->bufferSize = bufferSize != 0 ? bufferSize : 1;
    }
    return pool;
}

void REDAFastBufferPool_delete(REDAFastBufferPool *self) {
    if (self == nullptr) {
        return;
    }
    for (void *b : self->free) {
        OVXOsapiHeap_freeArray(static_cast<char *>(b));
    }
    for (void *b : self->out) {
        OVXOsapiHeap_freeArray(static_cast<char *>(b));
    }
    OVXOsapiHeap_delete(self);
}

void *REDAFastBufferPool_getBufferWithSize(REDAFastBufferPool *self, int size) {
    if (self == nullptr || (size >= 0 && static_cast<std::size_t>(size) > self->bufferSize)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    try {
        self->out.reserve(self->out.size() + 1);
    } catch (...) {
        return nullptr;
    }
    void *buffer = nullptr;
    if (!self->free.empty()) {
        buffer = self->free.back();
        self->free.pop_back();
    } else {
        buffer = OVXOsapiHeap_allocateArray<char>(self->bufferSize, "REDAFastBufferPool buffer");
        if (buffer == nullptr) {
            return nullptr;
        }
        std::memset(buffer, 0, self->bufferSize);
    }
    self->out.push_back(buffer);
    return buffer;
}

void REDAFastBufferPool_returnBuffer(REDAFastBufferPool *self, void *buffer) {
    if (self == nullptr || buffer == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    for (auto it = self->out.begin(); it != self->out.end(); ++it) {
        if (*it == buffer) {
            self->out.erase(it);
            try {
                self->free.push_back(buffer);
            } catch (...) {
                OVXOsapiHeap_freeArray(static_cast<char *>(buffer));
            }
            return;
        }
    }
}

std::size_t REDAFastBufferPool_getOutstandingBufferCount(const REDAFastBufferPool *self) {
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(const_cast<REDAFastBufferPool *>(self)->mutex);
    return self->out.size();
}
