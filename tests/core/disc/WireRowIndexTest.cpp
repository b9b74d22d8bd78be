// A parameter table's index finds, for each id, the first row of the
// announcement's kind in table order: through ids that share a slot, rows
// of one id for different kinds, and ids no row has.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/disc/WireRowIndex.h"

namespace {

struct TestRow {
    std::uint16_t id;
    unsigned kinds;
};

// 0x0001, 0x0100 and 0x0302 share a slot; 0x0005 has a row per kind and
// then one for both, which neither kind ever reaches.
constexpr TestRow kRows[] = {{0x0001, 3}, {0x0005, 1}, {0x0100, 3}, {0x0005, 2},
                             {0x0302, 1}, {0x0005, 3}, {0x8001, 3}, {0x4014, 2}};

TEST(WireRowIndex, FindsTheFirstRowOfTheKindInTableOrder) {
    const DISCWireRowIndex<TestRow> &index = DISCWireRowIndex_of(kRows);
    const struct {
        std::uint16_t id;
        unsigned kind;
        int row;  // -1: none
    } cases[] = {
        {0x0001, 1, 0}, {0x0100, 2, 2}, {0x0302, 1, 4},  {0x0302, 2, -1}, {0x0005, 1, 1},  {0x0005, 2, 3},
        {0x8001, 2, 6}, {0x4014, 2, 7}, {0x4014, 1, -1}, {0x0002, 3, -1}, {0x0201, 3, -1}, {0xffff, 3, -1},
    };
    for (const auto &c : cases) {
        const TestRow *found = index.find(c.id, c.kind);
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - kRows), c.row) << std::hex << c.id << " " << c.kind;
    }
    EXPECT_EQ(&DISCWireRowIndex_of(kRows), &index);
}

}  // namespace
