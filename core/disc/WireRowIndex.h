// Rows of a parameter table found by parameter id: discovery data is
// decoded a parameter at a time, and each one looks its row up here, in a
// probe or two, rather than walking a table of some fifty rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/osapi/Assert.h"

// RowT has an id (std::uint16_t) and kinds (a mask of the announcements
// the row belongs to); rows of one id keep their table order.
template <typename RowT>
class DISCWireRowIndex {
public:
    template <std::size_t N>
    explicit DISCWireRowIndex(const RowT (&rows)[N]) : rows_(rows) {
        static_assert(N <= kCapacity, "a table longer than its index");
        next_.fill(kNone);
        std::array<std::uint8_t, kSlots> last{};  // by slot: the last row of its id so far
        for (std::size_t i = 0; i < N; ++i) {
            const auto row = static_cast<std::uint8_t>(i);
            std::size_t h = slotOf(rows[i].id);
            while (slots_[h].first != kNone && slots_[h].id != rows[i].id) {
                h = (h + 1) % kSlots;
            }
            if (slots_[h].first == kNone) {
                slots_[h] = {rows[i].id, row};
            } else {
                next_[last[h]] = row;
            }
            last[h] = row;
        }
    }
    const RowT *rows() const { return rows_; }
    // The first row of id for an announcement of kind, NULL when none.
    const RowT *find(std::uint16_t id, unsigned kind) const {
        for (std::size_t h = slotOf(id); slots_[h].first != kNone; h = (h + 1) % kSlots) {
            if (slots_[h].id != id) {
                continue;
            }
            for (std::uint8_t i = slots_[h].first; i != kNone; i = next_[i]) {
                if ((rows_[i].kinds & kind) != 0) {
                    return &rows_[i];
                }
            }
            return nullptr;
        }
        return nullptr;
    }

private:
    // Four times the rows a table has at most, so that probes stay short.
    static constexpr std::size_t kCapacity = 64;
    static constexpr std::size_t kSlots = 4 * kCapacity;
    static constexpr std::uint8_t kNone = 0xff;
    struct Slot {
        std::uint16_t id = 0;
        std::uint8_t first = kNone;
    };
    static std::size_t slotOf(std::uint16_t id) { return (id ^ (id >> 8)) % kSlots; }

    const RowT *rows_;
    std::array<Slot, kSlots> slots_{};
    std::array<std::uint8_t, kCapacity> next_{};
};

// The index of a table, made on its first use (one table per row type).
template <typename RowT, std::size_t N>
const DISCWireRowIndex<RowT> &DISCWireRowIndex_of(const RowT (&rows)[N]) {
    static const DISCWireRowIndex<RowT> index(rows);
    OVX_ASSERT(index.rows() == rows);
    return index;
}
