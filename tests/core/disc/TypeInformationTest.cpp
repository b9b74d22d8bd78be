// The type information endpoints announce: the standard layout, the
// identifier read back in either byte order and with the length codes
// other peers use, and a type of this process found by it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dds_c/dds_c.h"
#include "src/typeobject/TypeInformation.h"

namespace {

std::uint32_t le32(const std::vector<DDS_Octet> &b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put32(std::vector<DDS_Octet> *b, std::uint32_t v, bool le) {
    for (int i = 0; i < 4; ++i) {
        b->push_back(static_cast<DDS_Octet>(v >> (8 * (le ? i : 3 - i))));
    }
}

// A TypeInformation as another peer may write it: the minimal member
// first, each member's EMHEADER with length code 5 (the member's own
// DHEADER doubles as its length), in the byte order asked for.
std::vector<DDS_Octet> foreignLayout(const DDS_Octet minimal[14], const DDS_Octet complete[14], bool le) {
    const auto withDependencies = [&](std::vector<DDS_Octet> *b, DDS_Octet kind, const DDS_Octet hash[14]) {
        put32(b, 36, le);  // TypeIdentifierWithDependencies
        put32(b, 20, le);  // TypeIdentifierWithSize
        b->push_back(kind);
        b->insert(b->end(), hash, hash + 14);
        b->push_back(0);
        put32(b, 300, le);  // type object size
        put32(b, 0, le);    // dependent count
        put32(b, 4, le);    // the sequence's DHEADER
        put32(b, 0, le);    // and its length
    };
    std::vector<DDS_Octet> b;
    put32(&b, 2 * (4 + 40), le);
    put32(&b, 5u << 28 | 0x1001u, le);
    withDependencies(&b, 0xf1, minimal);
    put32(&b, 5u << 28 | 0x1002u, le);
    withDependencies(&b, 0xf2, complete);
    return b;
}

TEST(TypeInformation, NamesBothTypeObjectsInTheStandardLayout) {
    const std::vector<DDS_Octet> info = DDS_TypeInformation_fromTypeCodeI(DDS_KeyedString_get_typecode());
    ASSERT_EQ(info.size(), 100u);
    EXPECT_EQ(le32(info, 0), 96u);                  // DHEADER
    EXPECT_EQ(le32(info, 4), 4u << 28 | 0x1001u);   // EMHEADER: minimal, length in NEXTINT
    EXPECT_EQ(le32(info, 8), 40u);                  // NEXTINT
    EXPECT_EQ(info[20], 0xf1);                      // EK_MINIMAL
    EXPECT_EQ(le32(info, 52), 4u << 28 | 0x1002u);  // EMHEADER: complete
    EXPECT_EQ(info[68], 0xf2);                      // EK_COMPLETE
    DDS_TypeInformationI parsed;
    ASSERT_TRUE(DDS_TypeInformation_parseI(info.data(), info.size(), &parsed));
    ASSERT_TRUE(parsed.minimal.present);
    ASSERT_TRUE(parsed.complete.present);
    EXPECT_EQ(parsed.minimal.dependentCount, 0);
    EXPECT_EQ(parsed.complete.dependentCount, 0);
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(DDS_KeyedString_get_typecode());
    ASSERT_NE(object, nullptr);
    DDS_Octet expected[14];
    ASSERT_TRUE(DDS_TypeObject_get_equivalence_hash(object, expected));
    EXPECT_EQ(std::memcmp(&info[69], expected, 14), 0);
    DDS_Octet hash[14];
    ASSERT_TRUE(DDS_TypeInformation_completeHashI(info.data(), info.size(), hash));
    EXPECT_EQ(std::memcmp(hash, expected, 14), 0);

    // Known here from then on: a copy of the same type object comes back.
    DDS_TypeObject *found = DDS_TypeInformation_findTypeObjectI(info);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(DDS_TypeObject_equal(found, object));
    DDS_TypeObject_delete(found);
    DDS_TypeObject_delete(object);
}

TEST(TypeInformation, OtherPeersLayoutsReadInBothByteOrders) {
    DDS_Octet minimal[14], complete[14];
    for (int i = 0; i < 14; ++i) {
        minimal[i] = static_cast<DDS_Octet>(0x10 + i);
        complete[i] = static_cast<DDS_Octet>(0xa0 + i);
    }
    for (const bool le : {true, false}) {
        SCOPED_TRACE(le ? "little endian" : "big endian");
        const std::vector<DDS_Octet> info = foreignLayout(minimal, complete, le);
        DDS_Octet hash[14] = {};
        ASSERT_TRUE(DDS_TypeInformation_completeHashI(info.data(), info.size(), hash));
        EXPECT_EQ(std::memcmp(hash, complete, 14), 0);
        // A type nobody here registered has no type object to show.
        EXPECT_EQ(DDS_TypeInformation_findTypeObjectI(info), nullptr);
    }
}

// Whatever a peer sends, cut short or with lengths that lie, is refused
// without reading past it.
TEST(TypeInformation, MalformedInformationNamesNoType) {
    DDS_Octet minimal[14] = {}, complete[14] = {};
    const std::vector<DDS_Octet> good = foreignLayout(minimal, complete, true);
    DDS_Octet hash[14];
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<DDS_Octet> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(DDS_TypeInformation_completeHashI(cut.data(), cut.size(), hash)) << n << " octets";
    }
    struct Lie {
        std::size_t at;
        std::uint32_t value;
        const char *what;
    } lies[] = {
        {0, 0xfffffff0u, "DHEADER past the end"},
        {4, 7u << 28 | 0x1001u, "eight-octet elements past the end"},
        {48, 5u << 28 | 0x1003u, "no complete member"},
    };
    for (const Lie &lie : lies) {
        std::vector<DDS_Octet> bad = good;
        for (int i = 0; i < 4; ++i) {
            bad[lie.at + static_cast<std::size_t>(i)] = static_cast<DDS_Octet>(lie.value >> (8 * i));
        }
        EXPECT_FALSE(DDS_TypeInformation_completeHashI(bad.data(), bad.size(), hash)) << lie.what;
    }
    EXPECT_EQ(DDS_TypeInformation_findTypeObjectI({}), nullptr);
}

}  // namespace
