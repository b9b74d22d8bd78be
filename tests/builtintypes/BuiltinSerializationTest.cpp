// Serialization of the four builtin types: exact bytes, equality with the
// sample interpreter driven by the types' own type codes, round trips from
// every encoding and byte order, sizes, refusals, and steady state without
// allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtintypes/BuiltinTypesFixture.h"
#include "core/cdr/Interpreter.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_sequence.h"
#include "support/LogCapture.h"

using namespace bttest;

namespace {

// The samples live at namespace scope because the case table stores only their addresses, and the
// octet samples in turn only point at these arrays. Nothing below owns or frees them.
DDS_Octet kThree[] = {1, 2, 3};
DDS_Octet kTwo[] = {9, 8};
DDS_StringWrapper gString = {const_cast<char *>("hi")};
// With its terminator "ab" takes 3 bytes, so one padding byte is needed before the length of
// "xyz", which has to start at a multiple of 4. The sample therefore pins the padding as well as
// the members.
DDS_KeyedString gKeyedString = {const_cast<char *>("ab"), const_cast<char *>("xyz")};
DDS_Octets gOctets = {3, kThree};
DDS_KeyedOctets gKeyedOctets = {const_cast<char *>("k"), 2, kTwo};

struct Case {
    const char *name;
    Kind kind;
    const void *sample;
    std::vector<unsigned char> cdrLe;    // with identifier 1
    // Behind the 4-byte encapsulation header stands a DHEADER that counts the body, but neither
    // itself nor that header. For KeyedString the body is 4 + 3 + 1 of padding + 4 + 4 = 16, for
    // KeyedOctets 4 + 2 + 2 of padding + 4 + 2 = 14.
    std::vector<unsigned char> xcdr2Le;  // asked with 7, written as 9
};

// The expected bytes are literals, so they also catch a mistake that the plug-in and the
// interpreter have in common, which comparing the two with each other cannot show.
const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        {"String", Kind::STRING, &gString, bytesOf({0, 1, 0, 0, 3, 0, 0, 0, 'h', 'i', 0}),
         bytesOf({0, 9, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0})},
        {"KeyedString", Kind::KEYED_STRING, &gKeyedString,
         bytesOf({0, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, 4, 0, 0, 0, 'x', 'y', 'z', 0}),
         bytesOf({0, 9, 0, 0, 16, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, 4, 0, 0, 0, 'x', 'y', 'z', 0})},
        {"Octets", Kind::OCTETS, &gOctets, bytesOf({0, 1, 0, 0, 3, 0, 0, 0, 1, 2, 3}),
         bytesOf({0, 9, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3})},
        {"KeyedOctets", Kind::KEYED_OCTETS, &gKeyedOctets,
         bytesOf({0, 1, 0, 0, 2, 0, 0, 0, 'k', 0, 0, 0, 2, 0, 0, 0, 9, 8}),
         bytesOf({0, 9, 0, 0, 14, 0, 0, 0, 2, 0, 0, 0, 'k', 0, 0, 0, 2, 0, 0, 0, 9, 8})},
    };
    return all;
}

// Even identifiers are big endian and odd ones little endian, so the list covers both byte orders
// of both encodings.
constexpr std::uint16_t kAllIds[] = {0, 1, 6, 7};

// Compares contents, not pointers, since a deserialized sample has its own storage. Two null
// strings count as different, so a read that left a member null cannot pass as equal.
bool sameSample(Kind kind, const void *a, const void *b) {
    auto same = [](const char *x, const char *y) { return x != nullptr && y != nullptr && std::strcmp(x, y) == 0; };
    auto sameOctets = [](DDS_Long la, const DDS_Octet *va, DDS_Long lb, const DDS_Octet *vb) {
        // A length of zero is settled before memcmp, because the value pointers may then be null.
        // Lengths must not be negative here: the cast would turn -1 into a huge count.
        return la == lb && (la == 0 || std::memcmp(va, vb, static_cast<std::size_t>(la)) == 0);
    };
    switch (kind) {
        case Kind::STRING:
            return same(static_cast<const DDS_StringWrapper *>(a)->value,
                        static_cast<const DDS_StringWrapper *>(b)->value);
        case Kind::KEYED_STRING: {
            auto *x = static_cast<const DDS_KeyedString *>(a);
            auto *y = static_cast<const DDS_KeyedString *>(b);
            return same(x->key, y->key) && same(x->value, y->value);
        }
        case Kind::OCTETS: {
            auto *x = static_cast<const DDS_Octets *>(a);
            auto *y = static_cast<const DDS_Octets *>(b);
            return sameOctets(x->length, x->value, y->length, y->value);
        }
        // Only KEYED_OCTETS is left for this branch. A new Kind needs its own case above, or its
        // samples would be read through the wrong struct.
        default: {
            auto *x = static_cast<const DDS_KeyedOctets *>(a);
            auto *y = static_cast<const DDS_KeyedOctets *>(b);
            return same(x->key, y->key) && sameOctets(x->length, x->value, y->length, y->value);
        }
    }
}

// The same sample in the layout the interpreter gives the type code
// (octets as a sequence record), serialized by the interpreter.
std::vector<unsigned char> interpreterBytes(const Case &c, std::uint16_t id) {
    const DDS_TypeCode *tc = c.kind == Kind::STRING         ? DDS_String_get_typecode()
                             : c.kind == Kind::KEYED_STRING ? DDS_KeyedString_get_typecode()
                             : c.kind == Kind::OCTETS       ? DDS_Octets_get_typecode()
                                                            : DDS_KeyedOctets_get_typecode();
    OVXXCdrInterpreterPrograms programs{};
    EXPECT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs, tc, nullptr, OVXXCDR_PROGRAM_ALL));
    // DDS_Octets holds a length and a pointer, while the type code describes a sequence. These
    // local structs give the interpreter members of the type and order it expects.
    struct OctetsLayout {
        DDS_OctetSeq value;
    };
    struct KeyedOctetsLayout {
        char *key;
        DDS_OctetSeq value;
    };
    OctetsLayout octets{};
    KeyedOctetsLayout keyed{};
    const void *sample = c.sample;
    // The sequences borrow the arrays of the global samples, not those of c.sample. That holds as
    // long as each octet kind has just the one case built on that global; a second case would be
    // serialized with the wrong octets.
    if (c.kind == Kind::OCTETS) {
        DDS_OctetSeq_initialize(&octets.value);
        DDS_OctetSeq_loan_contiguous(&octets.value, gOctets.value, gOctets.length, gOctets.length);
        sample = &octets;
    } else if (c.kind == Kind::KEYED_OCTETS) {
        keyed.key = gKeyedOctets.key;
        DDS_OctetSeq_initialize(&keyed.value);
        DDS_OctetSeq_loan_contiguous(&keyed.value, gKeyedOctets.value, gKeyedOctets.length, gKeyedOctets.length);
        sample = &keyed;
    }
    // The room is far more than needed, the longest form in the table being 24 bytes. The vector
    // is then cut to the reported length, so comparing it with the plug-in's bytes also compares
    // the sizes.
    std::vector<unsigned char> bytes(256);
    std::size_t length = 0;
    EXPECT_TRUE(OVXXCdrSample_serialize(&programs, sample, id, false, bytes.data(), bytes.size(), &length));
    bytes.resize(length);
    // The loan is undone before the layouts go out of scope, as the sequences never owned the
    // octets they point to.
    if (c.kind == Kind::OCTETS) {
        DDS_OctetSeq_unloan(&octets.value);
    } else if (c.kind == Kind::KEYED_OCTETS) {
        DDS_OctetSeq_unloan(&keyed.value);
    }
    OVXXCdrInterpreterPrograms_finalize(&programs);
    return bytes;
}

class BuiltinSerialization : public ::testing::TestWithParam<Case> {};

TEST_P(BuiltinSerialization, WritesTheBytesOfTheFormInBothEncodings) {
    const Case &c = GetParam();
    Endpoint e(c.kind, 0, 0);
    ASSERT_NE(e.data, nullptr);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(e.serialize(c.sample, OVX_CDR_ENCAPSULATION_CDR_LE, bytes));
    EXPECT_EQ(bytes, c.cdrLe);
    // The request is for 7 but the expected bytes carry 9, as this form is written with a DHEADER.
    ASSERT_TRUE(e.serialize(c.sample, OVX_CDR_ENCAPSULATION_CDR2_LE, bytes));
    EXPECT_EQ(bytes, c.xcdr2Le);
}

TEST_P(BuiltinSerialization, MatchesTheInterpreterOnTheTypeCodeInEveryEncoding) {
    const Case &c = GetParam();
    Endpoint e(c.kind, PRES_TYPEPLUGIN_UNBOUNDED, PRES_TYPEPLUGIN_UNBOUNDED);
    for (std::uint16_t id : kAllIds) {
        SCOPED_TRACE(id);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(e.serialize(c.sample, id, bytes));
        // The plug-in writes 6 and 7 as the delimited 8 and 9.
        const std::uint16_t written = id == 6 ? 8 : id == 7 ? 9 : id;
        // The identifier is a big-endian 16-bit number in the first two bytes, so for values this
        // small the second byte holds all of it.
        EXPECT_EQ(bytes[1], written);
        // The interpreter is asked for the identifier that was really written, not the requested
        // one; asking it for 6 or 7 would compare two different framings.
        EXPECT_EQ(bytes, interpreterBytes(c, written));
    }
}

TEST_P(BuiltinSerialization, DeserializesFromEitherByteOrderIntoPoolSamples) {
    const Case &c = GetParam();
    // Each identifier is read once with members bounded at 64 and once with unbounded ones, whose
    // storage depends on the data that arrives.
    for (std::int32_t alloc : {64, PRES_TYPEPLUGIN_UNBOUNDED}) {
        Endpoint e(c.kind, alloc, alloc, PRES_TYPEPLUGIN_ENDPOINT_READER);
        for (std::uint16_t id : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11}) {
            SCOPED_TRACE(id);
            std::vector<unsigned char> bytes;
            // Parameter-list identifiers are laid out as the plain ones: write
            // the plain form and relabel it.
            const std::uint16_t plain = id == 2 || id == 3 ? id - 2 : id >= 10 ? id - 2 : id;
            ASSERT_TRUE(e.serialize(c.sample, plain, bytes));
            // Subtracting 2 keeps the lowest bit, so the relabelled bytes still match their byte
            // order. Identifier 11, for example, is written as 9 and 3 as 1, both little endian.
            // Changing one byte is enough because the high byte is zero for all ten identifiers.
            bytes[1] = static_cast<unsigned char>(id);
            void *sample = e.table->getSample(e.data);
            ASSERT_NE(sample, nullptr);
            std::size_t end = 0;
            EXPECT_TRUE(e.deserialize(sample, bytes, &end));
            // The reader must stop exactly at the end. Equal members alone would not show a
            // DHEADER or padding that was counted wrongly.
            EXPECT_EQ(end, bytes.size());
            EXPECT_TRUE(sameSample(c.kind, sample, c.sample));
            e.table->returnSample(e.data, sample);
        }
    }
}

TEST_P(BuiltinSerialization, SizesBoundTheSerializedSample) {
    const Case &c = GetParam();
    Endpoint e(c.kind, 16, 16);
    for (std::uint16_t id : kAllIds) {
        SCOPED_TRACE(id);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(e.serialize(c.sample, id, bytes));
        // The second argument is 1 so that the sizes include the 4-byte encapsulation header,
        // which is also part of the serialized bytes they are compared with.
        EXPECT_LE(e.table->getSerializedSampleMinSize(e.data, 1, id, 0), bytes.size());
        EXPECT_GE(e.table->getSerializedSampleMaxSize(e.data, 1, id, 0), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(FourTypes, BuiltinSerialization, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(BuiltinSerializationBytes, KeyedStringBigEndianInBothEncodings) {
    Endpoint e(Kind::KEYED_STRING, 0, 0);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(e.serialize(&gKeyedString, OVX_CDR_ENCAPSULATION_CDR_BE, bytes));
    // Only the two lengths change with the byte order. The characters and the padding stay where
    // they are, and the identifier reads the same in both orders.
    EXPECT_EQ(bytes, bytesOf({0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 0, 0, 0, 0, 0, 4, 'x', 'y', 'z', 0}));
    ASSERT_TRUE(e.serialize(&gKeyedString, OVX_CDR_ENCAPSULATION_CDR2_BE, bytes));
    EXPECT_EQ(bytes, bytesOf({0, 8, 0, 0, 0, 0, 0, 16, 0, 0, 0, 3, 'a', 'b', 0, 0, 0, 0, 0, 4, 'x', 'y', 'z', 0}));
}

TEST(BuiltinSerializationBytes, XcdrTwoSkipsMembersItDoesNotKnow) {
    Endpoint e(Kind::KEYED_STRING, 0, 0, PRES_TYPEPLUGIN_ENDPOINT_READER);
    // A DHEADER of 20: the two known members and 4 more bytes.
    std::vector<unsigned char> bytes =
        bytesOf({0, 9, 0, 0, 20, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, 4, 0, 0, 0, 'x', 'y', 'z', 0, 7, 7, 7, 7});
    void *sample = e.table->getSample(e.data);
    std::size_t end = 0;
    EXPECT_TRUE(e.deserialize(sample, bytes, &end));
    // The known members end after 24 bytes, yet the position must be 28: the 4 bytes of header,
    // the 4 of the DHEADER and the 20 it announces. A reader that stopped after the last known
    // member would leave the stream in the middle of the sample.
    EXPECT_EQ(end, bytes.size());
    EXPECT_TRUE(sameSample(Kind::KEYED_STRING, sample, &gKeyedString));
    e.table->returnSample(e.data, sample);
}

// Octets fill the size they are given exactly, in every framing; a buffer one
// octet short is refused without a byte written past it.
TEST(BuiltinSerializationBytes, OctetsFillTheirSizeAndRefuseAShorterBuffer) {
    Endpoint e(Kind::OCTETS, 0, 0);
    LogCapture log;
    // Zero octets with a null pointer are a valid sample. It still writes its length, which gives
    // 8 bytes plain and 12 with a DHEADER.
    DDS_Octets empty = {0, nullptr};
    struct Form {
        const DDS_Octets *sample;
        std::uint16_t id;
        std::vector<unsigned char> bytes;
    };
    const Form forms[] = {
        {&empty, OVX_CDR_ENCAPSULATION_CDR_LE, bytesOf({0, 1, 0, 0, 0, 0, 0, 0})},
        {&empty, OVX_CDR_ENCAPSULATION_CDR2_LE, bytesOf({0, 9, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0})},
        {&gOctets, OVX_CDR_ENCAPSULATION_CDR_BE, bytesOf({0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3})},
        {&gOctets, OVX_CDR_ENCAPSULATION_CDR2_BE, bytesOf({0, 8, 0, 0, 0, 0, 0, 7, 0, 0, 0, 3, 1, 2, 3})},
        {&gOctets, OVX_CDR_ENCAPSULATION_PL_CDR2_LE, bytesOf({0, 11, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3})},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(f.id);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(e.serialize(f.sample, f.id, bytes));
        EXPECT_EQ(bytes, f.bytes);
        // One byte less cuts the last octet of gOctets, but the last byte of the length field for
        // the empty sample, so both kinds of write meet the end of the buffer.
        std::vector<unsigned char> shorter(f.bytes.size() - 1);
        OVXCdrStream stream(shorter.data(), shorter.size(), OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_EQ(e.table->serialize(e.data, f.sample, &stream, 1, f.id, 1, nullptr), 0);
        EXPECT_LE(stream.position(), shorter.size());
    }
}

TEST(BuiltinSerializationRefusals, BadSamplesAndEncapsulationsAreRefusedWithTheirMessage) {
    // The key size of 4 includes the terminator: "abcd" has length 4 and is refused, while "abc"
    // needs 3 + 1 = 4 and fits. Octets have no terminator, so a size of 4 takes four of them and
    // refuses five.
    Endpoint keyed(Kind::KEYED_STRING, 100, 4);
    Endpoint octets(Kind::OCTETS, 4, 0);
    DDS_KeyedString longKey = {const_cast<char *>("abcd"), const_cast<char *>("v")};
    DDS_KeyedString fitKey = {const_cast<char *>("abc"), const_cast<char *>("v")};
    DDS_KeyedString noValue = {const_cast<char *>("a"), nullptr};
    DDS_Octets nullValue = {3, nullptr};
    DDS_Octets emptyNull = {0, nullptr};
    // The pointer is valid, so only the length can be the reason for the refusal. The other bad
    // samples likewise have a single defect each.
    DDS_Octets negative = {-1, kThree};
    DDS_Octet five[5] = {};
    DDS_Octets tooLong = {5, five};
    struct Refusal {
        // Held by reference, so that the rows share the two endpoints above instead of copying
        // them.
        const Endpoint &e;
        const void *sample;
        std::uint16_t id;
        const char *message;  // nullptr: accepted
    } refusals[] = {
        {keyed, &longKey, 1, "key length cannot be greater or equal than alloc key size"},
        {keyed, &fitKey, 1, nullptr},
        {keyed, &noValue, 1, "value cannot be NULL"},
        {keyed, &fitKey, 4, "cdr encapsulation"},
        {keyed, &fitKey, 12, "cdr encapsulation"},
        {octets, &nullValue, 1, "value can be NULL only when length is zero"},
        {octets, &emptyNull, 1, nullptr},
        {octets, &negative, 1, "length cannot be smaller than zero"},
        {octets, &tooLong, 1, "value length cannot be greater than alloc size"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.message != nullptr ? r.message : "accepted");
        LogCapture log;
        // 64 bytes are more than any accepted row needs, so a refusal cannot come from a lack of
        // room.
        std::vector<unsigned char> bytes(64);
        OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
        const int ok = r.e.table->serialize(r.e.data, r.sample, &stream, 1, r.id, 1, nullptr);
        EXPECT_EQ(ok != 0, r.message == nullptr);
        if (r.message != nullptr) {
            EXPECT_TRUE(log.contains(r.message)) << log.all();
        }
    }
}

TEST(BuiltinSerializationRefusals, ReadsRefuseWhatDoesNotFit) {
    Endpoint e(Kind::OCTETS, 4, 0, PRES_TYPEPLUGIN_ENDPOINT_READER);
    // The size check comes before the octets are read: a length of 0x80000000 with no octets
    // behind it is reported as too large, not as a failed value read. It is not taken for a
    // negative number either. In the delimited row with a DHEADER of 6, the length and three
    // octets need 7 bytes; they are all in the buffer, so only the DHEADER can cause the refusal.
    struct Bad {
        std::vector<unsigned char> bytes;
        const char *message;
    } bad[] = {
        {bytesOf({0, 1, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5}), "value length is greater than alloc size"},
        {bytesOf({0, 1, 0, 0, 0, 0, 0, 0x80}), "value length is greater than alloc size"},
        {bytesOf({0, 1, 0, 0, 3, 0, 0, 0, 1}), "deserialize value"},
        {bytesOf({0, 1, 0, 0, 3, 0}), "deserialize length"},
        {bytesOf({0, 4, 0, 0, 0, 0, 0, 0}), "cdr encapsulation"},
        {bytesOf({0}), "cdr encapsulation"},
        // Delimited: the same limits, and a body that must fit its DHEADER.
        {bytesOf({0, 9, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5}), "value length is greater than alloc size"},
        {bytesOf({0, 9, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1}), "deserialize value"},
        {bytesOf({0, 9, 0, 0, 0, 0, 0, 0}), "deserialize length"},
        {bytesOf({0, 9, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}), nullptr},     // DHEADER past the end
        {bytesOf({0, 9, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 0}), nullptr},  // value past the DHEADER
        {bytesOf({0, 8, 0, 0, 0, 0, 0, 6, 0, 0, 0, 3, 1, 2, 3}), nullptr},     // big endian, value past it
    };
    // One sample serves all rows, so each read starts from what the refused one before it left
    // behind.
    void *sample = e.table->getSample(e.data);
    auto *octets = static_cast<DDS_Octets *>(sample);
    for (const Bad &b : bad) {
        SCOPED_TRACE(::testing::PrintToString(b.bytes));
        LogCapture log;
        EXPECT_FALSE(e.deserialize(sample, b.bytes));
        if (b.message != nullptr) {  // else refused without a message of its own
            EXPECT_TRUE(log.contains(b.message)) << log.all();
        }
        EXPECT_EQ(octets->length, 0);  // a refused read leaves no claim to octets
    }
    e.table->returnSample(e.data, sample);
}

TEST(BuiltinSerializationSizes, FollowTheLayoutAndSaturate) {
    Endpoint keyed(Kind::KEYED_STRING, 100, 16);
    // Length 4 + key 16 + length 4 + value 100 = 124, and the DHEADER adds 4 to make 128. The
    // minimum has two empty strings: 4 + 1 + 3 of padding + 4 + 1 = 13, or 17 with the DHEADER.
    EXPECT_EQ(keyed.table->getSerializedSampleMaxSize(keyed.data, 0, 1, 0), 124u);
    EXPECT_EQ(keyed.table->getSerializedSampleMaxSize(keyed.data, 0, 7, 0), 128u);
    EXPECT_EQ(keyed.table->getSerializedSampleMinSize(keyed.data, 0, 1, 0), 13u);
    EXPECT_EQ(keyed.table->getSerializedSampleMinSize(keyed.data, 0, 9, 0), 17u);
    Endpoint keyedOctets(Kind::KEYED_OCTETS, 100, 16);
    // The body takes 4 + 1 + 3 of padding + 4 = 12 and the encapsulation header 4. The last octet
    // is padding, as the final argument places the start at offset 1.
    EXPECT_EQ(keyedOctets.table->getSerializedSampleMinSize(keyedOctets.data, 1, 0, 1), 17u);
    Endpoint unbounded(Kind::KEYED_STRING, PRES_TYPEPLUGIN_UNBOUNDED, PRES_TYPEPLUGIN_UNBOUNDED);
    EXPECT_EQ(unbounded.table->getSerializedSampleMaxSize(unbounded.data, 1, 1, 0), 2147482623u);

    // Bounds near the top would wrap a 32-bit sum: the size saturates. (An
    // endpoint record carrying only the configuration: the size callbacks
    // read nothing else.)
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData hugeConfig = {2147483000, 2147480000, 0, 0};
    PRESTypePluginDefaultEndpointData huge{};
    huge.userData = &hugeConfig;
    // The two bounds add up to 4294963000, far above the largest signed 32-bit value, 2147483647.
    EXPECT_EQ(keyedOctets.table->getSerializedSampleMaxSize(&huge, 1, 1, 0), 2147482623u);
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData bigConfig = {2147483646, 0, 0, 0};
    huge.userData = &bigConfig;
    PRESTypePlugin *octets = DDS_OctetsPlugin_new();
    // This bound fits in 32 bits by itself, but the length, DHEADER and header would push it over
    // the top. The plug-in table is created alone because no endpoint of this kind exists here.
    EXPECT_EQ(octets->getSerializedSampleMaxSize(&huge, 1, 9, 3), 2147482623u);
    DDS_OctetsPlugin_delete(octets);

    // An unknown identifier has no size: 0, never a size a buffer could take.
    LogCapture log;
    EXPECT_EQ(keyed.table->getSerializedSampleMaxSize(keyed.data, 1, 4, 0), 0u);
    EXPECT_EQ(keyed.table->getSerializedSampleMinSize(keyed.data, 1, 12, 0), 0u);
    EXPECT_EQ(keyed.table->getSerializedSampleSize(keyed.data, 1, 5, 0, &gKeyedString), 0u);
    EXPECT_TRUE(log.contains("Invalid encapsulation id 4"));
}

TEST(BuiltinSerializationSteadyState, WritesAndReadsWithoutAllocating) {
    for (Kind kind : {Kind::KEYED_STRING, Kind::OCTETS}) {
        for (std::int32_t alloc : {64, PRES_TYPEPLUGIN_UNBOUNDED}) {
            Endpoint writer(kind, alloc, alloc);
            Endpoint reader(kind, alloc, alloc, PRES_TYPEPLUGIN_ENDPOINT_READER);
            // The cast gives both branches one type; pointers to two unrelated structs cannot meet
            // in a conditional expression.
            const void *sent = kind == Kind::KEYED_STRING ? static_cast<const void *>(&gKeyedString) : &gOctets;
            auto roundTrip = [&] {
                PRESTypePluginBuffer buffer{};
                if (!writer.table->getBuffer(writer.data, &buffer, sent)) {
                    return false;
                }
                // The stream is opened as XCDR1 although 7 is requested. The identifier passed to
                // serialize, and on the reading side the header, decide the encoding.
                OVXCdrStream out(buffer.pointer, buffer.length, OVXCdrEncodingVersion::XCDR1, true);
                bool ok = writer.table->serialize(writer.data, sent, &out, 1, 7, 1, nullptr) != 0;
                void *sample = reader.table->getSample(reader.data);
                OVXCdrStream in(static_cast<const unsigned char *>(buffer.pointer), out.position(),
                                OVXCdrEncodingVersion::XCDR1, true);
                ok = ok && sample != nullptr &&
                     reader.table->deserialize(reader.data, &sample, nullptr, &in, 1, 1, nullptr) != 0;
                ok = ok && sameSample(kind, sample, sent);
                // Sample and buffer go back even after a failed step, so that the next round can
                // reuse them and the count of live blocks stays even.
                reader.table->returnSample(reader.data, sample);
                writer.table->returnBuffer(writer.data, &buffer);
                return ok;
            };
            ASSERT_TRUE(roundTrip());  // the first read sizes unbounded members
            const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
            // Armed only after the warm-up round. From here on an allocation would show up as an
            // injected failure, so a count of zero means that none was tried.
            OVXOsapiHeap_failAfter(1, true);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(roundTrip());
            }
            EXPECT_EQ(OVXOsapiHeap_getInjectedFailureCount(), 0u);
            // Switched off before the endpoints are destroyed and the next pair is created, since
            // those steps are free to use the heap.
            OVXOsapiHeap_failAfter(0);
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
        }
    }
}

}  // namespace
