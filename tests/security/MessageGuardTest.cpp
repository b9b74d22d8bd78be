// The receiver of a participant that protects its messages: a datagram
// protected as a whole is restored and handled with its own header, one
// that cannot be restored (forged, cut short, from a stranger) is dropped
// and counted, a secure submessage inside what was restored is not
// unwrapped again, and a plain submessage is handled only when the guard
// lets it travel plain.
#include <gtest/gtest.h>

#include <algorithm>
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
    // A secure submessage's body restores the same way (the submessage's
    // own length, little-endian, tells where the padding begins); the
    // prefix must hold four octets.
    int submessageRestores = 0;
    static bool restoreSubmessage(void *param, const MIGRtpsGuidPrefix &, const std::uint8_t *prefix,
                                  std::size_t prefixLength, const std::uint8_t *body, std::size_t bodyLength,
                                  std::vector<std::uint8_t> *plain) {
        ++static_cast<Guard *>(param)->submessageRestores;
        if (prefix == nullptr || prefixLength != 4 || bodyLength < 5 || body[0] != 0x5a) {
            return false;
        }
        const std::size_t length = std::min<std::size_t>(bodyLength - 1, 4u + (body[3] | body[4] << 8));
        plain->assign(body + 1, body + 1 + length);
        return true;
    }
};

Bytes srtps(const Bytes &body) {
    return concat(
        {submessage(MIG_RTPS_SRTPS_PREFIX, 0, {oct(body)}, true), submessage(MIG_RTPS_SRTPS_POSTFIX, 0, {}, true)});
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
        const MIGRtpsMessageGuard g{Guard::restore, Guard::acceptsPlain, &guard_, nullptr, nullptr};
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

// What must travel plain may follow the protected part of a datagram,
// after a postfix of some length: it is handled on its own, with its own
// context, judged like a plain datagram, whether or not the protected part
// could be restored.
TEST_F(MessageGuardTest, WhatFollowsAProtectedPartIsHandledAsAPlainDatagram) {
    const Bytes postfix4 = submessage(MIG_RTPS_SRTPS_POSTFIX, 0, {u32(0)}, true);
    auto mixed = [&](const Bytes &body, const Bytes &plainPart) {
        return concat({header(), submessage(MIG_RTPS_SRTPS_PREFIX, 0, {oct(body)}, true), postfix4, plainPart});
    };
    const Bytes elsewhere(12, 0x77);
    const struct {
        const char *name;
        Bytes datagram;
        std::size_t readerA;  // heartbeats and data to reader A
        std::uint64_t secureDropped;
        std::uint64_t heartbeatsDropped;
    } cases[] = {
        {"both parts", mixed(sealed(heartbeat()), data()), 2, 0, 0},
        {"protected part forged", mixed(Bytes{0x11, 0, 0, 0}, data()), 1, 1, 0},
        {"a heartbeat may not follow plain", mixed(sealed(data()), heartbeat()), 1, 0, 1},
        // The protected part's destination does not reach the plain part.
        {"each part its own context", mixed(sealed(concat({infoDst(elsewhere), heartbeat()})), data()), 1, 0, 1},
        {"an empty postfix reaches the end", concat({header(), srtps(sealed(heartbeat())), data()}), 1, 0, 0},
    };
    std::size_t handled = 0;
    for (const auto &c : cases) {
        const MIGRtpsReceiverCounters before = counters();
        receive(c.datagram);
        handled += c.readerA;
        const MIGRtpsReceiverCounters after = counters();
        EXPECT_EQ(readerA_.count(), handled) << c.name;
        EXPECT_EQ(
            after.submessages[MIG_RTPS_COUNTER_SECURE].dropped - before.submessages[MIG_RTPS_COUNTER_SECURE].dropped,
            c.secureDropped)
            << c.name;
        EXPECT_EQ(after.submessages[MIG_RTPS_COUNTER_HEARTBEAT].dropped -
                      before.submessages[MIG_RTPS_COUNTER_HEARTBEAT].dropped,
                  c.heartbeatsDropped)
            << c.name;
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

// A receiver whose guard also restores secure submessages: a SEC_PREFIX,
// SEC_BODY, SEC_POSTFIX triple becomes the submessage it protected, handled
// in its place; one that cannot be restored is dropped whole, and what
// follows an incomplete triple is handled on its own.
class SecureSubmessageTest : public MessageGuardTest {
protected:
    void SetUp() override {
        MessageGuardTest::SetUp();
        const MIGRtpsMessageGuard g{Guard::restore, nullptr, &guard_, Guard::restoreSubmessage, nullptr};
        MIGRtpsMessageReceiver_setGuard(receiver_, &g);
    }
    static Bytes prefix(const Bytes &body = Bytes(4, 0)) {
        return submessage(MIG_RTPS_SEC_PREFIX, 0, {oct(body)}, true);
    }
    static Bytes body(const Bytes &protectedOne) {
        return submessage(MIG_RTPS_SEC_BODY, 0, {oct(sealed(protectedOne))}, true);
    }
    static Bytes postfix() { return submessage(MIG_RTPS_SEC_POSTFIX, 0, {u32(0)}, true); }
    static Bytes triple(const Bytes &protectedOne) { return concat({prefix(), body(protectedOne), postfix()}); }
};

TEST_F(SecureSubmessageTest, ATripleIsHandledAsTheSubmessageItProtected) {
    receive(concat({header(), data(), triple(heartbeat()), triple(ackNack())}));
    EXPECT_EQ(guard_.submessageRestores, 2);
    EXPECT_EQ(guard_.restores, 0);
    ASSERT_EQ(readerA_.count(), 2u);
    EXPECT_EQ(readerA_.deliveries[1].id, MIG_RTPS_HEARTBEAT);
    ASSERT_EQ(writerA_.count(), 1u);
    EXPECT_TRUE(writerA_.deliveries[0].source == prefixOf(kPrefixRemote));
    const MIGRtpsReceiverCounters c = counters();
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_SECURE].accepted, 2u);
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_SECURE].dropped, 0u);
}

TEST_F(SecureSubmessageTest, WhatCannotBeRestoredIsDroppedAndTheRestHandled) {
    enableWarnings();
    const struct {
        const char *name;
        Bytes submessages;
        int restores;
        std::size_t dataHandled;  // the plain DATA after it, to each reader
        std::uint64_t secureDropped;
    } cases[] = {
        {"forged body", concat({prefix(), submessage(MIG_RTPS_SEC_BODY, 0, {oct({0x11, 0, 0, 0})}, true), postfix()}),
         1, 0, 1},
        {"prefix of another size", concat({prefix(Bytes(8, 0)), body(heartbeat()), postfix()}), 1, 0, 1},
        {"restores to no entity submessage", triple(infoDst(Bytes(12, 1))), 1, 0, 1},
        // The DATA is not taken for the missing postfix: it is handled.
        {"postfix missing", concat({prefix(), body(heartbeat()), data()}), 0, 1, 2},
        {"body alone", concat({body(heartbeat()), data()}), 0, 1, 1},
        {"prefix last", prefix(), 0, 0, 1},
    };
    std::size_t handled = 0;
    for (const auto &c : cases) {
        const int restoresBefore = guard_.submessageRestores;
        const std::uint64_t droppedBefore = counters().submessages[MIG_RTPS_COUNTER_SECURE].dropped;
        receive(concat({header(), c.submessages}));
        handled += c.dataHandled;
        EXPECT_EQ(guard_.submessageRestores - restoresBefore, c.restores) << c.name;
        EXPECT_EQ(readerA_.count(), handled) << c.name;
        EXPECT_EQ(writerA_.count(), 0u) << c.name;
        EXPECT_EQ(counters().submessages[MIG_RTPS_COUNTER_SECURE].dropped - droppedBefore, c.secureDropped) << c.name;
    }
}

// A guard that knows the remote writer protects its submessages: its
// plain ones are refused wherever they come (plain or inside a protected
// datagram) and counted with their kind; its secure submessages, and the
// plain ones of its reader, are handled.
TEST_F(SecureSubmessageTest, APlainSubmessageOfAnEndpointThatProtectsItsOwnIsRefused) {
    struct Downgrade {
        static bool of(void *, const MIGRtpsGuidPrefix &source, const MIGRtpsSubmessage &sub) {
            return source == prefixOf(kPrefixRemote) && MIGRtpsSubmessage_isToReader(sub.id) &&
                   sub.u.entity.writerId == kRemoteWriter;
        }
    };
    const MIGRtpsMessageGuard g{Guard::restore, nullptr, &guard_, Guard::restoreSubmessage, Downgrade::of};
    MIGRtpsMessageReceiver_setGuard(receiver_, &g);
    receive(concat({header(), heartbeat(), data(), ackNack()}));
    receive(concat({header(), srtps(sealed(heartbeat()))}));
    EXPECT_EQ(readerA_.count(), 0u);
    EXPECT_EQ(writerA_.count(), 1u);  // the reader's acknack
    MIGRtpsReceiverCounters c = counters();
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_HEARTBEAT].dropped, 2u);
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_DATA].dropped, 1u);
    receive(concat({header(), triple(heartbeat())}));
    EXPECT_EQ(readerA_.count(), 1u);
    c = counters();
    EXPECT_EQ(c.submessages[MIG_RTPS_COUNTER_SECURE].accepted, 2u);  // the protected datagram and the triple
}

}  // namespace
