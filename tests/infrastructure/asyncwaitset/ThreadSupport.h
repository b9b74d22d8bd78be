// Helpers of the asynchronous wait-set tests: a count that other threads
// raise and a test waits on, and a thread factory that counts its threads.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "dds_c/dds_c_domain.h"
#include "support/Fixture.h"

namespace awstest {

// A bound that only a fault reaches.
constexpr auto kGenerous = std::chrono::seconds(60);

// A count that other threads raise and a test waits on, within a bound.
class Signal {
public:
    void post() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    bool waitFor(int n) {
        return ddstest::waitFor([&] { return value() >= n; }, kGenerous);
    }
    int value() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    int count_ = 0;
};

// Makes threads through the participant factory's thread factory and
// counts them: made, joined, and running their routine.
struct CountingThreadFactory {
    struct Start {
        CountingThreadFactory *self;
        void *(*routine)(void *);
        void *param;
    };
    static void *run(void *p) {
        const Start start = *static_cast<Start *>(p);
        delete static_cast<Start *>(p);
        start.self->running.fetch_add(1);
        void *result = start.routine(start.param);
        start.self->running.fetch_sub(1);
        return result;
    }
    static void *create(void *data, const char *name, const DDS_ThreadSettings_t *settings, void *(*routine)(void *),
                        void *param) {
        auto *self = static_cast<CountingThreadFactory *>(data);
        if (self->created.load() == self->failAt.load()) {
            return nullptr;
        }
        auto *start = new Start{self, routine, param};
        void *thread = self->base.create_thread(self->base.factory_data, name, settings, run, start);
        if (thread == nullptr) {
            delete start;
            return nullptr;
        }
        self->created.fetch_add(1);
        return thread;
    }
    static void destroy(void *data, void *thread) {
        auto *self = static_cast<CountingThreadFactory *>(data);
        self->base.delete_thread(self->base.factory_data, thread);
        self->deleted.fetch_add(1);
    }

    CountingThreadFactory()
        : base(DDS_DomainParticipantFactory_get_thread_factory(DDS_DomainParticipantFactory_get_instance())),
          factory{this, create, destroy} {}

    DDS_ThreadFactory base;
    DDS_ThreadFactory factory;
    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
    std::atomic<int> running{0};
    // The creation that fails (counting from 0); -1: none.
    std::atomic<int> failAt{-1};
};

}  // namespace awstest
