// Parameter lists in both byte orders: the writer's bytes against the
// standard's layout, the walk over them, and the lists the walk refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rtps/ParameterList.h"
#include "tests/core/rtps/RtpsWire.h"

using namespace rtpswire;

namespace {

// What the visitor record saw, with ids and firstWords in step by index. notUnderstood is the one
// id it refuses; the default 0xffff occurs in none of these lists, so everything is accepted
// unless a test sets it.
struct Seen {
    std::vector<std::uint16_t> ids;
    std::vector<std::uint32_t> firstWords;
    std::uint16_t notUnderstood = 0xffff;
};

bool record(void *param, const MIGRtpsParameter &p) {
    Seen *seen = static_cast<Seen *>(param);
    seen->ids.push_back(p.id);
    std::uint32_t w = 0;
    // A value too short for a word gets a marker instead of being left out, which would shift the
    // later entries against ids.
    seen->firstWords.push_back(MIGRtpsParameter_getU32(p, 0, &w) ? w : 0xdeadbeefu);
    return p.id != seen->notUnderstood;
}

// The parameter is the byte order, true for little-endian, so each test below runs once in either
// order.
class RtpsParameterListTest : public ::testing::TestWithParam<bool> {};

TEST_P(RtpsParameterListTest, WriterFollowsTheLayoutAndTheWalkReadsItBack) {
    const bool le = GetParam();
    std::uint8_t buffer[256];
    MIGRtpsParameterListWriter w(buffer, sizeof buffer, le);
    // The encapsulation comes first and finish last, since finish writes the sentinel that ends
    // the list.
    ASSERT_TRUE(w.writeEncapsulation());
    ASSERT_TRUE(w.addU32(MIG_RTPS_PID_DOMAIN_ID, 7));
    // add copies octets as they are: 05 00 00 00 stays in that order in the big-endian run too,
    // while the values given to addU32 follow le.
    ASSERT_TRUE(w.add(MIG_RTPS_PID_TOPIC_NAME, "\x05\x00\x00\x00Squa", 8));  // unused bytes, padded below
    const MIGRtpsGuid guid{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x000001c1u};
    ASSERT_TRUE(w.addGuid(MIG_RTPS_PID_PARTICIPANT_GUID, guid));
    OVXNetioLocator loc;
    std::memset(&loc, 0, sizeof loc);
    loc.kind = 1;
    loc.port = 7410;
    loc.address[15] = 1;
    ASSERT_TRUE(w.addLocator(MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR, loc));
    // Three octets are padded with a zero to four, and the length field says 4, not 3.
    ASSERT_TRUE(w.add(MIG_RTPS_PID_ENTITY_NAME, "abc", 3));
    ASSERT_TRUE(w.finish());

    // The encapsulation stands outside render because its octets have the same order in both runs;
    // the second one, 3 or 2, tells the reader which order the list has. Likewise the GUID is
    // expected as plain octets, while a locator's kind and port are swapped with the rest.
    const Bytes expected =
        concat({{0x00, static_cast<std::uint8_t>(le ? 0x03 : 0x02), 0x00, 0x00},
                render({u16(0x000f), u16(4),    u32(7),
                        u16(0x0005), u16(8),    oct({0x05, 0, 0, 0, 'S', 'q', 'u', 'a'}),
                        u16(0x0050), u16(16),   oct({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 0xc1}),
                        u16(0x0032), u16(24),   u32(1),
                        u32(7410),   zeros(15), oct({1}),
                        u16(0x0062), u16(4),    oct({'a', 'b', 'c', 0}),
                        u16(0x0001), u16(0)},
                       le)});
    ASSERT_EQ(Bytes(buffer, buffer + w.length()), expected);

    const std::uint8_t *list = nullptr;
    std::size_t listLength = 0;
    // Starts as the wrong answer, so the check below passes only if fromPayload has set it.
    bool listLe = !le;
    ASSERT_TRUE(MIGRtpsParameterList_fromPayload(buffer, w.length(), &list, &listLength, &listLe));
    EXPECT_EQ(listLe, le);
    Seen seen;
    const MIGRtpsParameterListResult r = MIGRtpsParameterList_walk(list, listLength, listLe, false, record, &seen);
    ASSERT_EQ(r.status, MIG_RTPS_PARAMETER_LIST_OK);
    // The length walked includes the sentinel, though the visitor is not called for it.
    EXPECT_EQ(r.length, listLength);
    EXPECT_EQ(seen.ids, (std::vector<std::uint16_t>{0x000f, 0x0005, 0x0050, 0x0032, 0x0062}));
    EXPECT_EQ(seen.firstWords[0], 7u);
    EXPECT_EQ(seen.firstWords[3], 1u) << "locator kind";
}

// One list is walked twice, first without and then with vendor-specific parameters handed to the
// visitor. In 0xc002, bit 0x8000 marks the parameter as vendor-specific and bit 0x4000 as
// must-understand. PAD reaches the visitor in neither walk.
TEST_P(RtpsParameterListTest, PadVendorSpecificAndMustUnderstandFollowTheirRules) {
    const bool le = GetParam();
    const Bytes list = render({u16(MIG_RTPS_PID_PAD), u16(4), zeros(4),  //
                               u16(0x8001), u16(4), u32(1),              // vendor-specific
                               u16(0xc002), u16(4), u32(2),              // vendor-specific, must understand
                               u16(0x0077), u16(4), u32(3),              // unknown to the visitor
                               u16(MIG_RTPS_PID_SENTINEL), u16(0)},
                              le);
    Seen others;
    // The visitor refuses 0x0077, but that id lacks the must-understand bit, so the walk still
    // ends with OK.
    others.notUnderstood = 0x0077;
    ASSERT_EQ(MIGRtpsParameterList_walk(list.data(), list.size(), le, false, record, &others).status,
              MIG_RTPS_PARAMETER_LIST_OK)
        << "another vendor's must-understand parameters are not ours to understand";
    EXPECT_EQ(others.ids, (std::vector<std::uint16_t>{0x0077}));

    Seen ours;
    ours.notUnderstood = 0xc002;
    const MIGRtpsParameterListResult r = MIGRtpsParameterList_walk(list.data(), list.size(), le, true, record, &ours);
    EXPECT_EQ(r.status, MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD);
    EXPECT_EQ(r.failedId, 0xc002);
    // The walk stops at the must-understand parameter that was refused: 0x0077 comes after it and
    // is not visited.
    EXPECT_EQ(ours.ids, (std::vector<std::uint16_t>{0x8001, 0xc002}));
}

TEST_P(RtpsParameterListTest, MalformedListsAreRefused) {
    const bool le = GetParam();
    struct Bad {
        std::string name;
        Bytes list;
        MIGRtpsParameterListStatus status;
    };
    // Each list breaks one rule. Length 3 would fit into the octets that follow, so only the
    // multiple-of-4 rule refuses it; 0xfffc is 65532, a multiple of 4, so only the end of the list
    // does.
    const std::vector<Bad> bad = {
        {"empty", {}, MIG_RTPS_PARAMETER_LIST_NO_SENTINEL},
        {"no sentinel", render({u16(0x000f), u16(4), u32(0)}, le), MIG_RTPS_PARAMETER_LIST_NO_SENTINEL},
        {"cut header", render({u16(0x000f), u16(4), u32(0), u16(1)}, le), MIG_RTPS_PARAMETER_LIST_NO_SENTINEL},
        {"length not a multiple of 4", render({u16(0x000f), u16(3), u32(0), u16(1), u16(0)}, le),
         MIG_RTPS_PARAMETER_LIST_BAD_LENGTH},
        {"length past the end", render({u16(0x000f), u16(0xfffc), u32(0), u16(1), u16(0)}, le),
         MIG_RTPS_PARAMETER_LIST_BAD_LENGTH},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        // Without a visitor the walk checks just the structure of the list.
        EXPECT_EQ(MIGRtpsParameterList_walk(b.list.data(), b.list.size(), le, true, nullptr, nullptr).status, b.status);
    }
    // 00 01 announces plain little-endian CDR, not a parameter list.
    const std::uint8_t notPl[8] = {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0};
    const std::uint8_t *list = nullptr;
    std::size_t length = 0;
    bool littleEndian = false;
    EXPECT_FALSE(MIGRtpsParameterList_fromPayload(notPl, sizeof notPl, &list, &length, &littleEndian));
    // Three octets are less than the 4-octet encapsulation header.
    EXPECT_FALSE(MIGRtpsParameterList_fromPayload(notPl, 3, &list, &length, &littleEndian));
}

TEST(RtpsParameterListWriterTest, AParameterThatDoesNotFitLeavesTheListAsItWas) {
    // Room for one parameter and the sentinel: the first addU32 takes 4 + 4 octets, the second
    // would end at 16 and is refused, and finish fills 8 to 12. A second finish finds no room
    // left, and the length stays 12.
    std::uint8_t buffer[12];
    MIGRtpsParameterListWriter w(buffer, sizeof buffer, true);
    ASSERT_TRUE(w.addU32(MIG_RTPS_PID_DOMAIN_ID, 1));
    EXPECT_FALSE(w.addU32(MIG_RTPS_PID_DOMAIN_ID, 2));
    EXPECT_EQ(w.length(), 8u);
    ASSERT_TRUE(w.finish());
    EXPECT_FALSE(w.finish());
    EXPECT_EQ(w.length(), 12u);
}

// Names the two runs by byte order, so that a failure report shows which one broke.
INSTANTIATE_TEST_SUITE_P(ByteOrder, RtpsParameterListTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "LittleEndian" : "BigEndian"; });

}  // namespace
