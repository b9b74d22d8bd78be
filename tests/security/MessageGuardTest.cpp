// The receiver of a participant that protects its messages: a datagram
// protected as a whole is restored and handled with its own header, one
// that cannot be restored (forged, cut short, from a stranger) is dropped
// and counted, a secure submessage inside what was restored is not
// unwrapped again, and a plain submessage is handled only when the guard
// lets it travel plain.
#include <gtest/gtest.h>

#include <vector>

#include "tests/core/rtps/ReceiverFixture.h"

namespace {

using namespace rtpswire;

// The guard of these tests: a body restores to what follows its first
// octet when that octet is 0x5a (anything else is forged); only data
// submessages may come plain.
struct Guard {
    int restores = 0;
    MIGRtpsGuidPrefix lastSource{};

    static bool restore(void *param, const MIGRtpsGuidPrefix &source, const std::uint8_t *body, std::size_t length,
                        std::vector<std::uint8_t> *plain) {
        auto *self = static_cast<Guard *>(param);
        ++self->restores;
        self->lastSource = source;
        if (length == 0 || body[0] != 0x5a) {
            return false;
        }
        plain->assign(body + 1, body + length);
        return true;
    }
    static bool acceptsPlain(void *, const MIGRtpsGuidPrefix &, const MIGRtpsSubmessage &sub) {
        return sub.id == MIG_RTPS_DATA;
    }
};

Bytes srtps(const Bytes &body) {
    return concat({submessage(MIG_RTPS_SRTPS_PREFIX, 0, {oct(body)}, true),
                   submessage(MIG_RTPS_SRTPS_POSTFIX, 0, {}, true)});
}

// A body that restores to the given submessages, padded to four octets.
Bytes sealed(const Bytes &submessages) {
    Bytes body = concat({Bytes{0x5a}, submessages});
    body.resize((body.size() + 3) & ~std::size_t{3}, 0);
    return body;
}

class MessageGuardTest : public RtpsReceiverFixture {
protected:
    void SetUp() override {
        RtpsReceiverFixture::SetUp();
        const MIGRtpsMessageGuard g{Guard::restore, Guard::acceptsPlain, &guard_};
        MIGRtpsMessageReceiver_setGuard(receiver_, &g);
    }
    Guard guard_;
};

TEST_F(MessageGuardTest, AProtectedDatagramIsRestoredAndHandledWithItsHeader) {
    receive(concat({header(), srtps(sealed(concat({heartbeat(), ackNack()})))}));
    ASSERT_EQ(guard_.restores, 1);
    EXPECT_TRUE(guard_.lastSource == prefixOf(kPrefixRemote));
    // A heartbeat and an acknack, each to both local participants.
    EXPECT_EQ(readerA_.count(), 1u);
    EXPECT_EQ(readerB_.count(), 1u);
    EXPECT_EQ(writerA_.count(), 1u);
    ASSERT_EQ(writerB_.count(), 1u);
    EXPECT_TRUE(writerB_.deliveries[0].source == prefixOf(kPrefixRemote));
    const MIGRtpsReceiverCounters c = counters();
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_SECURE].accepted, 1u);
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_SECURE].dropped, 0u);
}

TEST_F(MessageGuardTest, WhatCannotBeRestoredIsDroppedWhole) {
    enableWarnings();
    const Bytes prefixPastEnd = [] {
        Bytes sub = submessage(MIG_RTPS_SRTPS_PREFIX, 0, {oct(sealed(data()))}, true);
        sub[2] = 0xf0;  // octetsToNextHeader beyond the datagram
        return sub;
    }();
    const struct {
        const char *name;
        Bytes datagram;
        int restores;
    } cases[] = {
        {"forged body", concat({header(), srtps(concat({Bytes{0x11, 0, 0, 0}, data()}))}), 1},
        {"empty body", concat({header(), srtps({})}), 1},
        {"prefix cut short", concat({header(), prefixPastEnd}), 0},
        {"prefix header cut short", concat({header(), Bytes{MIG_RTPS_SRTPS_PREFIX, 0x01}}), 0},
    };
    int restores = 0;
    std::uint64_t dropped = 0;
    for (const auto &c : cases) {
        receive(c.datagram);
        restores += c.restores;
        EXPECT_EQ(guard_.restores, restores) << c.name;
        EXPECT_EQ(delivered(), 0u) << c.name;
        EXPECT_EQ(counters().submessages[MIG_RTPS_COUNTER_SECURE].dropped, ++dropped) << c.name;
    }
}

TEST_F(MessageGuardTest, ASecureSubmessageInsideWhatWasRestoredIsNotUnwrappedAgain) {
    // Restored, the datagram holds a data submessage and another protected
    // message: the data goes on, the inner message is dropped.
    receive(concat({header(), srtps(sealed(concat({data(), srtps(sealed(heartbeat()))})))}));
    EXPECT_EQ(guard_.restores, 1);
    EXPECT_EQ(readerA_.count(), 1u);
    EXPECT_EQ(readerB_.count(), 1u);
    ASSERT_EQ(readerA_.deliveries.size(), 1u);
    EXPECT_EQ(readerA_.deliveries[0].id, MIG_RTPS_DATA);
    EXPECT_EQ(counters().submessages[MIG_RTPS_COUNTER_SECURE].dropped, 2u);
}

TEST_F(MessageGuardTest, PlainSubmessagesAreHandledOnlyWhereTheGuardAllows) {
    receive(concat({header(), data(), heartbeat(), ackNack()}));
    EXPECT_EQ(guard_.restores, 0);
    // Only the data: the heartbeat and the acknack should have come
    // protected.
    EXPECT_EQ(readerA_.count(), 1u);
    EXPECT_EQ(readerB_.count(), 1u);
    EXPECT_EQ(writerA_.count(), 0u);
    EXPECT_EQ(writerB_.count(), 0u);
    EXPECT_EQ(counters().submessages[MIG_RTPS_COUNTER_HEARTBEAT].dropped, 1u);

    // Without the guard, every plain submessage is handled and a protected
    // datagram is dropped as secure.
    MIGRtpsMessageReceiver_setGuard(receiver_, nullptr);
    receive(concat({header(), heartbeat()}));
    EXPECT_EQ(readerA_.count(), 2u);
    receive(concat({header(), srtps(sealed(heartbeat()))}));
    EXPECT_EQ(guard_.restores, 0);
    EXPECT_EQ(readerA_.count(), 2u);
}

}  // namespace
