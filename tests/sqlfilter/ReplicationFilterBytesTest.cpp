// The replication-filter types on the wire: what is written (XCDR1 little
// endian after its header), the encodings of other writers that are read,
// and what is refused, pinned byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dds_c/dds_c_sqlfilter.h"
#include "dds_c/dds_c_string.h"
#include "support/GoldenBytes.h"

namespace {

using golden::bytesOf;
using golden::hexOf;

// Sixteen consecutive octets, so guidFrom(0x10) is 10, 11 and so on up to 1f. With distinct
// starting values, a shifted, swapped or truncated GUID shows up in the hex text.
DDS_Filter_Guid guidFrom(unsigned char first) {
    DDS_Filter_Guid g{};
    for (int i = 0; i < 16; ++i) {
        g.value[i] = static_cast<DDS_Octet>(first + i);
    }
    return g;
}

// Owns one replication filter, from creation by the plugin support to destruction. The member
// initializer creates the data before the constructor body runs, so the body can fill it at once.
struct Filter {
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ~Filter() { DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f); }
    Filter(const char *text, DDS_Long components) {
        // The string already in the new data is freed before the pointer is overwritten, otherwise
        // it would leak.
        DDS_String_free(f->user_filter);
        f->user_filter = DDS_String_dup(text);
        f->self_guid = guidFrom(0x10);
        DDS_Filter_SourceComponentSeq_ensure_length(&f->source_components, components, components);
        for (DDS_Long i = 0; i < components; ++i) {
            DDS_Filter_SourceComponent *c = DDS_Filter_SourceComponentSeq_get_reference(&f->source_components, i);
            // The GUIDs of a component start 0x10 apart and components 0x20 apart, so none
            // overlap: component 0 uses 40 to 4f and 50 to 5f, component 1 uses 60 to 6f and 70 to
            // 7f.
            c->source_virtual_guid = guidFrom(static_cast<unsigned char>(0x40 + 0x20 * i));
            c->selected_remote_provider = guidFrom(static_cast<unsigned char>(0x50 + 0x20 * i));
            // Component 0 gets high -1 and low 0x80000000, component 1 gets -2 and 0x80000001. A
            // negative high part and a low part with its top bit set expose mistakes in sign or
            // octet order.
            c->last_published_virtual_sn = {-1 - i, 0x80000000u + static_cast<DDS_UnsignedLong>(i)};
        }
    }
};

// Serializes in two steps: a call with a null buffer only reports the size needed, and the second
// call fills a buffer of exactly that size. The length reported by the second call must agree with
// the first.
template <typename T, typename Serialize>
std::string serialized(const T &sample, Serialize serialize) {
    DDS_UnsignedLong length = 0;
    EXPECT_TRUE(serialize(nullptr, &length, &sample));
    std::vector<char> buffer(length);
    DDS_UnsignedLong written = length;
    EXPECT_TRUE(serialize(buffer.data(), &written, &sample));
    EXPECT_EQ(written, length);
    return hexOf(buffer);
}

TEST(ReplicationFilterBytes, EachTypeWritesItsPinnedBytes) {
    const DDS_Filter_Guid guid = guidFrom(0x10);
    EXPECT_EQ(serialized(guid, DDS_Filter_GuidPlugin_serialize_to_cdr_buffer),
              "00010000101112131415161718191a1b1c1d1e1f");
    // After the four header octets, -2 is written as feffffff and 0x80000001 as 01000080, both
    // little endian.
    const DDS_Filter_SeqNumber sn{-2, 0x80000001u};
    EXPECT_EQ(serialized(sn, DDS_Filter_SeqNumberPlugin_serialize_to_cdr_buffer), "00010000feffffff01000080");
    const DDS_Filter_SourceComponent component{guidFrom(0x40), guidFrom(0x50), {7, 9}};
    EXPECT_EQ(serialized(component, DDS_Filter_SourceComponentPlugin_serialize_to_cdr_buffer),
              "00010000"
              "404142434445464748494a4b4c4d4e4f"
              "505152535455565758595a5b5c5d5e5f"
              "0700000009000000");
    // The string (length with its NUL), the GUID, padding to 4, the count.
    Filter two("x > 1", 2);
    // Counted after the header, the string takes 4 + 6 octets and the GUID 16, which ends at 26;
    // two zero octets bring the count to offset 28. The components then follow without padding, as
    // each is 40 octets long.
    EXPECT_EQ(serialized(*two.f, DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer),
              hexOf(bytesOf("00010000 06000000 78203e203100 101112131415161718191a1b1c1d1e1f 0000 02000000"
                            "404142434445464748494a4b4c4d4e4f 505152535455565758595a5b5c5d5e5f ffffffff 00000080"
                            "606162636465666768696a6b6c6d6e6f 707172737475767778797a7b7c7d7e7f feffffff 01000080")));
    // An empty string still has length 1 for its NUL. It ends at offset 5 and the GUID at 21, so
    // three padding octets precede the zero count, giving seven zero octets at the end.
    Filter empty("", 0);
    EXPECT_EQ(serialized(*empty.f, DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer),
              "000100000100000000101112131415161718191a1b1c1d1e1f00000000000000");
}

// XCDR2 of the filter "a" with one component: DHEADERs before each
// appendable struct and before the sequence of them.
std::string xcdr2Le(const std::string &componentTail = "", unsigned extra = 0) {
    // Gives a value as eight hex digits in little endian order, so 0x5c becomes 5c000000.
    auto le32 = [](unsigned v) {
        return hexOf(std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                               std::uint8_t(v >> 24)});
    };
    // The lengths nest. The component holds 4 + 16 + 4 + 16 + 4 + 8 = 52 (0x34) octets; the
    // sequence adds its count and the component's DHEADER for 60 (0x3c); the outer struct adds the
    // padded string (8), the GUID with its DHEADER (20) and the sequence's DHEADER (4) for 92
    // (0x5c). A tail sits inside the innermost struct, so extra must equal its size in octets and
    // is added to all three.
    return hexOf(bytesOf(le32(0x5c + extra) + "02000000 6100 0000 10000000 101112131415161718191a1b1c1d1e1f" +
                         le32(0x3c + extra) + "01000000" + le32(0x34 + extra) +
                         "10000000 404142434445464748494a4b4c4d4e4f 10000000 505152535455565758595a5b5c5d5e5f"
                         "08000000 ffffffff 00000080" +
                         componentTail));
}

TEST(ReplicationFilterBytes, OtherEncodingsReadAndBrokenOnesAreRefused) {
    struct Case {
        const char *what;
        std::string hex;
        bool read;
    };
    // Holds the same sample as xcdr1Le. Only the header and the integers change with the octet
    // order; GUIDs and characters are plain octets and stay as they are.
    const std::string xcdr1Be =
        "00000000 00000002 6100 101112131415161718191a1b1c1d1e1f 0000 00000001"
        "404142434445464748494a4b4c4d4e4f 505152535455565758595a5b5c5d5e5f ffffffff 80000000";
    const std::string xcdr1Le =
        "00010000 02000000 6100 101112131415161718191a1b1c1d1e1f 0000 01000000"
        "404142434445464748494a4b4c4d4e4f 505152535455565758595a5b5c5d5e5f ffffffff 00000080";
    // The refused cases are mostly small edits of an accepted encoding, so that one defect at a
    // time decides. substr(8) drops the eight hex digits of the header, and cutting two digits
    // removes one octet. The outer DHEADER is raised from 0x5c to 0x60, four octets more than
    // there are. Octet 40 of the XCDR2 text is where the component's DHEADER starts, and 0x30 is
    // four less than the 0x34 its members need.
    const Case cases[] = {
        {"XCDR1 little endian", xcdr1Le, true},
        {"XCDR1 big endian", xcdr1Be, true},
        {"XCDR2 little endian", "00070000" + xcdr2Le(), true},
        {"delimited XCDR2 little endian", "00090000" + xcdr2Le(), true},
        {"XCDR2 with a member appended", "00070000" + xcdr2Le("eeeeeeee", 4), true},
        {"XCDR1 octets after the sample", xcdr1Le + "00000000", true},
        {"parameter list", "00030000" + xcdr1Le.substr(8), false},
        {"parameter list XCDR2", "000b0000" + xcdr2Le(), false},
        {"first octet", "01010000" + xcdr1Le.substr(8), false},
        {"header only", "00010000", false},
        {"one octet short", xcdr1Le.substr(0, xcdr1Le.size() - 2), false},
        {"string without its NUL", "00010000 02000000 6162 0000 101112131415161718191a1b1c1d1e1f 00000000", false},
        {"string with a NUL inside", "00010000 03000000 610062 00 101112131415161718191a1b1c1d1e1f 00000000", false},
        {"string of length 0", "00010000 00000000 101112131415161718191a1b1c1d1e1f 00000000", false},
        {"count beyond the data",
         "00010000 02000000 6100 101112131415161718191a1b1c1d1e1f 0000 02000000"
         "404142434445464748494a4b4c4d4e4f 505152535455565758595a5b5c5d5e5f ffffffff 00000080",
         false},
        {"DHEADER beyond the data", "00070000" + xcdr2Le().replace(0, 8, "60000000"), false},
        {"component shorter than its members", "00070000" + xcdr2Le().replace(2 * 40, 8, "30000000"), false},
    };
    for (const Case &c : cases) {
        const std::vector<std::uint8_t> bytes = bytesOf(c.hex);
        // The target starts with another string and no components, so the values checked below can
        // only come from the deserialized octets.
        Filter out("unchanged", 0);
        const bool read =
            DDS_Filter_ReplicationFilterPlugin_deserialize_from_cdr_buffer(
                out.f, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(bytes.size())) != 0;
        EXPECT_EQ(read, c.read) << c.what;
        // Contents are compared only when reading was both expected and successful. All accepted
        // encodings carry the same sample, so one set of expectations serves them all.
        if (!read || !c.read) {
            continue;
        }
        EXPECT_STREQ(out.f->user_filter, "a") << c.what;
        EXPECT_EQ(std::memcmp(out.f->self_guid.value, guidFrom(0x10).value, 16), 0) << c.what;
        // Ends the test when the count is wrong, because the reference to element 0 taken next
        // needs a component to be there.
        ASSERT_EQ(DDS_Filter_SourceComponentSeq_get_length(&out.f->source_components), 1) << c.what;
        const DDS_Filter_SourceComponent *got =
            DDS_Filter_SourceComponentSeq_get_reference(&out.f->source_components, 0);
        EXPECT_EQ(std::memcmp(got->source_virtual_guid.value, guidFrom(0x40).value, 16), 0) << c.what;
        EXPECT_EQ(std::memcmp(got->selected_remote_provider.value, guidFrom(0x50).value, 16), 0) << c.what;
        EXPECT_EQ(got->last_published_virtual_sn.high, -1) << c.what;
        EXPECT_EQ(got->last_published_virtual_sn.low, 0x80000000u) << c.what;
    }
}

}  // namespace
