// A worker factory, one worker and the exclusive areas a test creates,
// destroyed with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/reda/ExclusiveArea.h"
#include "core/reda/Worker.h"

class ExclusiveAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = REDAWorkerFactory_newWithProperty("test", nullptr);
        ASSERT_NE(factory_, nullptr);
        worker_ = REDAWorkerFactory_createWorker(factory_, "main");
        ASSERT_NE(worker_, nullptr);
    }
    // The areas go before the factory because destroying them still needs it.
    void TearDown() override {
        for (REDAExclusiveArea *a : areas_) {
            REDAWorkerFactory_destroyExclusiveArea(factory_, a);
        }
        REDAWorkerFactory_delete(factory_);
    }
    // Records the area for TearDown, which destroys it, so a test must not destroy it itself. The
    // factory and the worker are made anew for each test, so levels and holds do not carry over
    // from one test to the next.
    REDAExclusiveArea *area(int level, const char *name = "AREA") {
        areas_.push_back(REDAWorkerFactory_createExclusiveAreaEx(factory_, level, name));
        return areas_.back();
    }
    REDAWorkerFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    std::vector<REDAExclusiveArea *> areas_;
};
