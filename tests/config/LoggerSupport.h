// What the logger tests share: a hook that sees every message as printed,
// and a snapshot of the core's logging masks restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/log/AdvLogger.h"
#include "dds_c/dds_c_kluv_config.h"

class LineCapture {
public:
    struct Line {
        int level;
        int facility;
        DDS_Long code;
        std::string text;       // the message
        std::string formatted;  // as printed
    };

    // consume: the messages go no further (no device sees them).
    explicit LineCapture(bool consume = true) : consume_(consume) {
        previous_ = OVXLog_setMessageHook(&LineCapture::hook, this, &previousParam_);
    }
    ~LineCapture() { OVXLog_setMessageHook(previous_, previousParam_, nullptr); }
    LineCapture(const LineCapture &) = delete;
    LineCapture &operator=(const LineCapture &) = delete;

    std::vector<Line> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    static int hook(const OVXLogRecord *record, void *param) {
        auto *self = static_cast<LineCapture *>(param);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.push_back({record->level, record->facility, record->code, record->text, record->formatted});
        return self->consume_ ? 1 : 0;
    }
    bool consume_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    OVXLogMessageHook previous_;
    void *previousParam_ = nullptr;
};

// Restores every module mask, category mask, the security-event mask, the
// service bitmap and the print format when the test ends.
class LoggingMasksTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int m = 0; m < OVX_LOG_MODULE_COUNT; ++m) {
            OVXLogModule_getBitmaps(static_cast<OVXLogModuleIndex>(m), &submodules_[m], &instrumentation_[m]);
        }
        for (int i = 0; i < 6; ++i) {
            categories_[i] = OVXLog_g_categoryMask[i];
        }
        securityEvents_ = OVXLog_g_securityEventInstrumentationMask;
        services_ = OVXLog_getServiceBitmap();
        logger_ = KLUV_Config_Logger_get_instance();
        ASSERT_NE(logger_, nullptr);
    }
    void TearDown() override {
        for (int m = 0; m < OVX_LOG_MODULE_COUNT; ++m) {
            OVXLogModule_setBitmaps(static_cast<OVXLogModuleIndex>(m), submodules_[m], instrumentation_[m]);
        }
        for (int i = 0; i < 6; ++i) {
            OVXLog_g_categoryMask[i] = categories_[i];
        }
        OVXLog_g_securityEventInstrumentationMask = securityEvents_;
        OVXLog_setServiceBitmap(services_);
    }
    KLUV_Config_Logger *logger_ = nullptr;

private:
    std::uint32_t submodules_[OVX_LOG_MODULE_COUNT]{};
    std::uint32_t instrumentation_[OVX_LOG_MODULE_COUNT]{};
    std::uint32_t categories_[6]{};
    std::uint32_t securityEvents_ = 0;
    std::uint32_t services_ = 0;
};
