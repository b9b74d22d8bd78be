#include <gtest/gtest.h>

#include <memory>

#include "core/osapi/thread/ActivityContext.h"

namespace {

// Turns the support on for a test and back to how it was after.
class ContextSupport {
public:
    ContextSupport() : wasOn_(OVXOsapiContextSupport_isEnabled()) {
        EXPECT_TRUE(OVXOsapiContextSupport_enable(factory_.get()));
        OVXOsapiContextSupport_finalizeContextTss();
    }
    ~ContextSupport() {
        OVXOsapiContextSupport_finalizeContextTss();
        if (!wasOn_) {
            OVXOsapiContextSupport_disable();
        }
    }
    ContextSupport(const ContextSupport &) = delete;
    ContextSupport &operator=(const ContextSupport &) = delete;

private:
    bool wasOn_;
    std::unique_ptr<OVXOsapiThreadTssFactory, void (*)(OVXOsapiThreadTssFactory *)> factory_{
        OVXOsapiThread_createTssFactory(), &OVXOsapiThread_deleteTssFactory};
};

// Guards nest: each pushes its entry while there is room, a full stack
// takes none, and every guard leaves the depth as it found it.
TEST(ActivityGuard, PushesWhileThereIsRoomAndGivesTheDepthBack) {
    ContextSupport support;
    OVXOsapiActivityContext *context = OVXOsapiContextSupport_getContext();
    ASSERT_NE(context, nullptr);
    for (int filled : {0, OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH - 1, OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH}) {
        SCOPED_TRACE(filled);
        for (int i = 0; i < filled; ++i) {
            ASSERT_TRUE(OVXOsapiActivityContext_push(context, 0, "FILLER"));
        }
        {
            OVXOsapiActivityGuard guard(7, "WRITE %s", "topic");
            const bool room = filled < OVX_OSAPI_ACTIVITY_CONTEXT_MAX_DEPTH;
            EXPECT_EQ(context->depth, room ? filled + 1 : filled);
            if (room) {
                const OVXOsapiActivityContextEntry &e = context->entries[filled];
                EXPECT_EQ(e.kind, 7u);
                EXPECT_STREQ(e.format, "WRITE %s");
                EXPECT_STREQ(e.param[0], "topic");
                EXPECT_EQ(e.param[1], nullptr);
            }
        }
        EXPECT_EQ(context->depth, filled);
        for (int i = 0; i < filled; ++i) {
            OVXOsapiActivityContext_pop(context);
        }
    }
    {
        OVXOsapiActivityGuard outer(0, "WRITE");
        OVXOsapiActivityGuard inner(0, "LOOKUP %s", "DW");
        char text[64];
        OVXOsapiActivityContext_format(context, text, sizeof text);
        EXPECT_STREQ(text, "WRITE|LOOKUP DW");
    }
    EXPECT_EQ(context->depth, 0);
}

// With the support off there is no context and a guard touches nothing,
// even when the support comes on within its scope.
TEST(ActivityGuard, DoesNothingWhileTheSupportIsOff) {
    const bool wasOn = OVXOsapiContextSupport_isEnabled();
    OVXOsapiContextSupport_disable();
    EXPECT_EQ(OVXOsapiContextSupport_getContext(), nullptr);
    {
        OVXOsapiActivityGuard guard(0, "WRITE");
        ContextSupport support;
        EXPECT_EQ(OVXOsapiContextSupport_getContext()->depth, 0);
    }
    if (wasOn) {
        std::unique_ptr<OVXOsapiThreadTssFactory, void (*)(OVXOsapiThreadTssFactory *)> factory{
            OVXOsapiThread_createTssFactory(), &OVXOsapiThread_deleteTssFactory};
        OVXOsapiContextSupport_enable(factory.get());
    }
}

}  // namespace
