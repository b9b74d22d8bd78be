// Helpers of the network-layer tests: an injected interface list that
// replaces the host's for the life of the fixture, and address literals.
#pragma once

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/netio/Interfaces.h"

inline OVXNetioHostInterface makeInterface(const char *name, const char *address, DDS_UnsignedLong flags) {
    OVXNetioHostInterface entry{};
    std::strncpy(entry.name, name, sizeof(entry.name) - 1);
    KLUV_Transport_Address_from_string(entry.address, address);
    entry.family = std::strchr(address, ':') == nullptr ? OVX_NETIO_FAMILY_IPV4 : OVX_NETIO_FAMILY_IPV6;
    entry.flags = flags;
    return entry;
}

inline std::string addressText(const DDS_Octet *address) {
    char text[64];
    return KLUV_Transport_Address_to_string(address, text, sizeof(text)) ? text : "?";
}

constexpr DDS_UnsignedLong kUpRunning = OVX_NETIO_INTERFACE_UP | OVX_NETIO_INTERFACE_RUNNING;
constexpr DDS_UnsignedLong kLoopback = kUpRunning | OVX_NETIO_INTERFACE_LOOPBACK;

// Replaces the host's interfaces with a list the test sets.
class FakeInterfaces {
public:
    FakeInterfaces(std::initializer_list<OVXNetioHostInterface> list) : list_(list) {
        OVXNetioHost_setInterfaceSource(read, this);
    }
    ~FakeInterfaces() { OVXNetioHost_setInterfaceSource(nullptr, nullptr); }
    FakeInterfaces(const FakeInterfaces &) = delete;
    FakeInterfaces &operator=(const FakeInterfaces &) = delete;

    void set(std::vector<OVXNetioHostInterface> list) {
        std::lock_guard<std::mutex> lock(mutex_);
        list_ = std::move(list);
    }
    // Sets the list and wakes the tracking threads, which read it at once.
    void setAndWake(std::vector<OVXNetioHostInterface> list) {
        set(std::move(list));
        OVXNetioHost_setInterfaceSource(read, this);
    }

private:
    static bool read(void *param, OVXNetioHostInterface *out, std::size_t max, std::size_t *count) {
        auto *self = static_cast<FakeInterfaces *>(param);
        std::lock_guard<std::mutex> lock(self->mutex_);
        for (std::size_t i = 0; i < self->list_.size() && i < max; ++i) {
            out[i] = self->list_[i];
        }
        *count = self->list_.size();
        return true;
    }
    std::mutex mutex_;
    std::vector<OVXNetioHostInterface> list_;
};
