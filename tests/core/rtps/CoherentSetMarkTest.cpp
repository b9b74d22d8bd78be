// The marks of a coherent set in a change's inline QoS: the standard
// coherent-set number as laid out on the wire, ours read back whole from
// our vendor and ignored from another, and end parameters that do not hold
// together ignored rather than trusted.
#include <gtest/gtest.h>

#include <vector>

#include "core/rtps/CoherentSet.h"
#include "tests/core/rtps/RtpsWire.h"

using namespace rtpswire;

namespace {

MIGRtpsCoherentMark read(const Bytes &list, bool le, bool ours) {
    MIGRtpsCoherentMark mark;
    MIGRtpsCoherentMark_read(list.data(), list.size(), le, ours, &mark);
    return mark;
}

class CoherentSetMarkTest : public ::testing::TestWithParam<bool> {};

TEST_P(CoherentSetMarkTest, GroupSetTravelsWholeToOurVendorOnly) {
    const bool le = GetParam();
    MIGRtpsCoherentMark mark;
    mark.first = (INT64_C(2) << 32) + 5;
    mark.last = (INT64_C(2) << 32) + 9;
    mark.groupSet = 77;
    mark.memberCount = 2;
    mark.members[0] = {0x00000102u, mark.last};
    mark.members[1] = {0x00000202u, 12};
    std::uint8_t buffer[MIG_RTPS_COHERENT_MARK_CAPACITY + 4];
    MIGRtpsParameterListWriter w(buffer, sizeof buffer, le);
    ASSERT_TRUE(MIGRtpsCoherentMark_write(mark, w));
    ASSERT_TRUE(w.finish());
    const Bytes list(buffer, buffer + w.length());
    // The standard parameter first, as the standard lays it out.
    ASSERT_GE(list.size(), 12u);
    EXPECT_EQ(Bytes(list.begin(), list.begin() + 12), render({u16(0x0056), u16(8), u32(2), u32(5)}, le));

    const MIGRtpsCoherentMark back = read(list, le, true);
    EXPECT_EQ(back.first, mark.first);
    EXPECT_EQ(back.last, mark.last);
    EXPECT_EQ(back.groupSet, 77u);
    ASSERT_EQ(back.memberCount, 2u);
    EXPECT_EQ(back.members[1].writer, 0x00000202u);
    EXPECT_EQ(back.members[1].last, 12);

    const MIGRtpsCoherentMark foreign = read(list, le, false);
    EXPECT_EQ(foreign.first, mark.first);
    EXPECT_EQ(foreign.last, 0);
    EXPECT_EQ(foreign.groupSet, 0u);
}

TEST_P(CoherentSetMarkTest, EndThatDoesNotHoldTogetherIsIgnored) {
    const bool le = GetParam();
    const auto end = [](std::vector<Token> value) {
        std::vector<Token> out{u16(0x8010), u16(0)};
        std::size_t length = 0;
        for (const Token &t : value) {
            length += t.kind == Token::U32 ? 4 : t.kind == Token::U16 ? 2 : t.octets.size();
        }
        out[1] = u16(static_cast<std::uint32_t>(length));
        out.insert(out.end(), value.begin(), value.end());
        return out;
    };
    const std::vector<Token> first{u16(0x0056), u16(8), u32(0), u32(10)};
    const std::vector<Token> sentinel{u16(0x0001), u16(0)};
    struct Case {
        const char *name;
        std::vector<Token> value;
    };
    const Case cases[] = {
        {"shorter than its fixed part", {u32(0), u32(12), u32(0), u32(0)}},
        {"ends before it starts", {u32(0), u32(9), u32(0), u32(0), u32(0)}},
        {"more writers than a set names", {u32(0), u32(12), u32(0), u32(1), u32(9)}},
        {"writers past its length", {u32(0), u32(12), u32(0), u32(1), u32(2), eid(0x102)}},
        {"a group's set without writers", {u32(0), u32(12), u32(0), u32(1), u32(0)}},
        {"writers without a group's set", {u32(0), u32(12), u32(0), u32(0), u32(1), eid(0x102), u32(0), u32(12)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Token> tokens = first;
        const std::vector<Token> e = end(c.value);
        tokens.insert(tokens.end(), e.begin(), e.end());
        tokens.insert(tokens.end(), sentinel.begin(), sentinel.end());
        const MIGRtpsCoherentMark mark = read(render(tokens, le), le, true);
        EXPECT_EQ(mark.first, 10);  // still a change of set 10, whose end comes as another vendor's would
        EXPECT_EQ(mark.last, 0);
        EXPECT_EQ(mark.memberCount, 0u);
    }
    // An end without the set it ends marks nothing.
    std::vector<Token> alone = end({u32(0), u32(12), u32(0), u32(0), u32(0)});
    alone.insert(alone.end(), sentinel.begin(), sentinel.end());
    EXPECT_EQ(read(render(alone, le), le, true).first, 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, CoherentSetMarkTest, ::testing::Bool());

}  // namespace
