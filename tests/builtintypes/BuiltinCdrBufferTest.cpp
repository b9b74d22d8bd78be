// CDR buffers and text of builtin samples, without an endpoint: sizes and
// bytes in both representations, round trips, refusals, and text that is
// the dynamic-data rendering of the same sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builtintypes/BuiltinTypesFixture.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

using namespace bttest;

namespace {

// One builtin type behind the same signatures: the sample is held by the
// case and reached through these.
struct TypeCase {
    const char *name;
    // The length goes in as the buffer's capacity and comes back as the bytes written. With a null
    // buffer the call only reports the size needed, which is how serialized() sizes its vector.
    std::function<DDS_Boolean(char *, DDS_UnsignedLong *, DDS_DataRepresentationId_t)> serialize;
    // Reads into a fresh sample and tells whether it equals the original.
    std::function<bool(const char *, DDS_UnsignedLong, bool *)> deserialize;
    // Unlike the two calls above, this one yields a return code rather than a boolean, so the
    // tests can tell a missing resource from a plain error. The size is again in and out.
    std::function<DDS_ReturnCode_t(char *, DDS_UnsignedLong *, const DDS_PrintFormatProperty *)> toString;
    // The same sample built member by member in a dynamic-data object.
    std::function<void(DDS_DynamicData *)> fill;
    // Gives the type on which the tests build their dynamic-data objects, so fill must set members
    // that exist in exactly this type.
    DDS_TypeCode *(*typeCode)();
    // Whole buffer size, with the 4-byte encapsulation header. For "hello" that is 4 for the
    // header, 4 for the string length and 6 for the characters with their terminator, 14 in all.
    DDS_UnsignedLong xcdrSize;
    // Always 4 more than xcdrSize in the table below: the delimited form puts a DHEADER, holding
    // the size of the body, between the encapsulation header and the first member.
    DDS_UnsignedLong xcdr2Size;
};

// The sample text is held in writable arrays because the samples' members are non-const pointers.
// The constant samples below point into these arrays and own nothing, so they may be read from but
// must never be handed to a delete function.
char g_text[] = "hello";
// Two characters and a terminator make 3 bytes, so one padding byte is needed before the 4-byte
// length of the value. The one-character g_okey needs two, which gives the keyed types different
// alignment gaps.
char g_key[] = "ab";
char g_value[] = "xyz";
char g_okey[] = "k";
DDS_Octet g_octets[] = {1, 2, 3};
DDS_Octet g_koctets[] = {9, 8};
const DDS_KeyedString g_keyedString = {g_key, g_value};
const DDS_Octets g_octetsSample = {3, g_octets};
const DDS_KeyedOctets g_keyedOctets = {g_okey, 2, g_koctets};

// Sets the "value" member through a temporary sequence, which is finalized before returning. The
// function has to return void because ASSERT_TRUE leaves it with a bare return.
void setOctets(DDS_DynamicData *dd, const DDS_Octet *octets, DDS_UnsignedLong length) {
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_from_array(&seq, octets, static_cast<DDS_Long>(length)));
    EXPECT_EQ(DDS_DynamicData_set_octet_seq(dd, "value", 0, &seq), DDS_RETCODE_OK);
    DDS_OctetSeq_finalize(&seq);
}

// The order matters: other tests take the string case as cases()[0] and the octets case as
// cases()[2]. A new type belongs at the end, or those indexes must change with it.
std::vector<TypeCase> cases() {
    return {
        {"String",
         [](char *b, DDS_UnsignedLong *l, DDS_DataRepresentationId_t r) {
             return DDS_StringPlugin_serialize_to_cdr_buffer_ex(b, l, g_text, r);
         },
         [](const char *b, DDS_UnsignedLong l, bool *equal) {
             // Starts from a string with no room for text, so the plugin has to replace it. That
             // is why the address of the pointer is passed, and why the pointer is compared and
             // freed only after the call.
             char *s = DDS_String_alloc(0);
             const DDS_Boolean ok = DDS_StringPlugin_deserialize_from_cdr_buffer(&s, b, l);
             *equal = s != nullptr && std::strcmp(s, g_text) == 0;
             DDS_String_free(s);
             return ok != 0;
         },
         [](char *t, DDS_UnsignedLong *l, const DDS_PrintFormatProperty *p) {
             return DDS_StringPlugin_data_to_string(g_text, t, l, p);
         },
         [](DDS_DynamicData *dd) { EXPECT_EQ(DDS_DynamicData_set_string(dd, "value", 0, g_text), DDS_RETCODE_OK); },
         &DDS_String_get_typecode, 14, 18},
        {"KeyedString",
         [](char *b, DDS_UnsignedLong *l, DDS_DataRepresentationId_t r) {
             return DDS_KeyedStringPlugin_serialize_to_cdr_buffer_ex(b, l, &g_keyedString, r);
         },
         [](const char *b, DDS_UnsignedLong l, bool *equal) {
             DDS_KeyedString *s = DDS_KeyedString_new();
             *equal = false;
             // A failed allocation is an expected path here, since the allocation sweep at the end
             // of the file runs this same function. The result is then false with equal already
             // cleared.
             if (s == nullptr) {
                 return false;
             }
             // The outcome is kept in ok because the sample must be compared and deleted whether
             // or not the read succeeded. The comparison tests both pointers for null first, as a
             // failed read may leave a member unset.
             const DDS_Boolean ok = DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(s, b, l);
             *equal = s->key != nullptr && s->value != nullptr && std::strcmp(s->key, g_key) == 0 &&
                      std::strcmp(s->value, g_value) == 0;
             DDS_KeyedString_delete(s);
             return ok != 0;
         },
         [](char *t, DDS_UnsignedLong *l, const DDS_PrintFormatProperty *p) {
             return DDS_KeyedStringPlugin_data_to_string(&g_keyedString, t, l, p);
         },
         [](DDS_DynamicData *dd) {
             EXPECT_EQ(DDS_DynamicData_set_string(dd, "key", 0, g_key), DDS_RETCODE_OK);
             EXPECT_EQ(DDS_DynamicData_set_string(dd, "value", 0, g_value), DDS_RETCODE_OK);
         },
         &DDS_KeyedString_get_typecode, 20, 24},
        {"Octets",
         [](char *b, DDS_UnsignedLong *l, DDS_DataRepresentationId_t r) {
             return DDS_OctetsPlugin_serialize_to_cdr_buffer_ex(b, l, &g_octetsSample, r);
         },
         [](const char *b, DDS_UnsignedLong l, bool *equal) {
             DDS_Octets *s = DDS_Octets_new();
             *equal = false;
             if (s == nullptr) {
                 return false;
             }
             // The length is compared before the bytes, so memcmp looks at 3 octets only when the
             // sample says it holds 3.
             const DDS_Boolean ok = DDS_OctetsPlugin_deserialize_from_cdr_buffer(s, b, l);
             *equal = s->length == 3 && s->value != nullptr && std::memcmp(s->value, g_octets, 3) == 0;
             DDS_Octets_delete(s);
             return ok != 0;
         },
         [](char *t, DDS_UnsignedLong *l, const DDS_PrintFormatProperty *p) {
             return DDS_OctetsPlugin_data_to_string(&g_octetsSample, t, l, p);
         },
         [](DDS_DynamicData *dd) { setOctets(dd, g_octets, 3); }, &DDS_Octets_get_typecode, 11, 15},
        {"KeyedOctets",
         [](char *b, DDS_UnsignedLong *l, DDS_DataRepresentationId_t r) {
             return DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(b, l, &g_keyedOctets, r);
         },
         [](const char *b, DDS_UnsignedLong l, bool *equal) {
             DDS_KeyedOctets *s = DDS_KeyedOctets_new();
             *equal = false;
             if (s == nullptr) {
                 return false;
             }
             // A keyed sample is equal only when both the key string and the counted octets match.
             // The checks run from pointer and length to contents, so nothing is read through a
             // null pointer or past a shorter value.
             const DDS_Boolean ok = DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(s, b, l);
             *equal = s->key != nullptr && std::strcmp(s->key, g_okey) == 0 && s->length == 2 && s->value != nullptr &&
                      std::memcmp(s->value, g_koctets, 2) == 0;
             DDS_KeyedOctets_delete(s);
             return ok != 0;
         },
         [](char *t, DDS_UnsignedLong *l, const DDS_PrintFormatProperty *p) {
             return DDS_KeyedOctetsPlugin_data_to_string(&g_keyedOctets, t, l, p);
         },
         [](DDS_DynamicData *dd) {
             EXPECT_EQ(DDS_DynamicData_set_string(dd, "key", 0, g_okey), DDS_RETCODE_OK);
             setOctets(dd, g_koctets, 2);
         },
         &DDS_KeyedOctets_get_typecode, 18, 22},
    };
}

// Serializes in two passes, first with a null buffer for the size, then into a real one, and
// checks that both agree. It uses EXPECT rather than ASSERT because a function returning a value
// cannot contain an ASSERT.
std::vector<char> serialized(const TypeCase &c, DDS_DataRepresentationId_t representation) {
    DDS_UnsignedLong length = 0;
    EXPECT_TRUE(c.serialize(nullptr, &length, representation));
    // The 8 spare bytes show that the call returns the bytes written and not the capacity: a keyed
    // string in XCDR gets 28 and must bring back 20. The 0x55 fill keeps a padding byte the
    // serializer skipped from passing as zero when the buffer is later compared with dynamic
    // data's output.
    std::vector<char> buffer(length + 8, '\x55');
    DDS_UnsignedLong written = static_cast<DDS_UnsignedLong>(buffer.size());
    EXPECT_TRUE(c.serialize(buffer.data(), &written, representation));
    EXPECT_EQ(written, length);
    buffer.resize(written);
    return buffer;
}

TEST(BuiltinCdrBuffer, SizesIdentifiersAndRoundTripsForEveryTypeAndRepresentation) {
    // Lowest bit of the encapsulation identifier: 1 for little-endian, 0 for big-endian. Buffers
    // are expected in the host's byte order, so the identifier is 1 or 0 for XCDR and 8 plus this,
    // 9 or 8, for delimited CDR2.
    const unsigned char plain = OVXCdrStream_hostIsLittleEndian() ? 1 : 0;
    for (const TypeCase &c : cases()) {
        SCOPED_TRACE(c.name);
        struct Representation {
            DDS_DataRepresentationId_t id;
            DDS_UnsignedLong size;
            unsigned char encapsulation;
        };
        // The automatic representation must resolve to XCDR, with the same size and identifier as
        // when XCDR is asked for by name.
        const Representation representations[] = {
            {DDS_XCDR_DATA_REPRESENTATION, c.xcdrSize, plain},
            {DDS_AUTO_DATA_REPRESENTATION, c.xcdrSize, plain},
            {DDS_XCDR2_DATA_REPRESENTATION, c.xcdr2Size, static_cast<unsigned char>(8 + plain)},
        };
        for (const Representation &r : representations) {
            SCOPED_TRACE(r.id);
            const std::vector<char> buffer = serialized(c, r.id);
            // An ASSERT, since the next lines index the first two bytes. Those form a 16-bit
            // identifier with the high byte first on either host, so byte 0 is 0 and byte 1 tells
            // the representation.
            ASSERT_EQ(buffer.size(), r.size);
            EXPECT_EQ(buffer[0], 0);
            EXPECT_EQ(static_cast<unsigned char>(buffer[1]), r.encapsulation);
            bool equal = false;
            EXPECT_TRUE(c.deserialize(buffer.data(), static_cast<DDS_UnsignedLong>(buffer.size()), &equal));
            EXPECT_TRUE(equal);
        }
    }
}

TEST(BuiltinCdrBuffer, KeyedStringBytesInBothRepresentations) {
    if (!OVXCdrStream_hostIsLittleEndian()) {
        GTEST_SKIP() << "the bytes below are those of a little-endian host";
    }
    const DDS_KeyedString sample = {g_key, g_value};
    // Header, then the key length 3, which counts the terminator, then "ab" with its terminator
    // and one padding byte that brings the value's length to a multiple of 4. The value takes 4
    // bytes of length and 4 of text, for 20 in total.
    const std::vector<unsigned char> xcdr =
        bytesOf({0, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, 4, 0, 0, 0, 'x', 'y', 'z', 0});
    // The same body behind a DHEADER. Its 16 counts what follows it: 4 + 3 + 1 + 4 + 4, padding
    // included, but neither the header nor the DHEADER itself.
    const std::vector<unsigned char> xcdr2 =
        bytesOf({0, 9, 0, 0, 16, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, 4, 0, 0, 0, 'x', 'y', 'z', 0});
    std::vector<unsigned char> buffer(24);
    // Exactly the size of the result: a buffer with no byte to spare must be accepted. The form
    // without a representation argument is expected to write XCDR.
    DDS_UnsignedLong length = 20;
    ASSERT_TRUE(
        DDS_KeyedStringPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(buffer.data()), &length, &sample));
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + length), xcdr);
    // Reset because the previous call left 20 here, which is 4 bytes short of the CDR2 form.
    length = 24;
    ASSERT_TRUE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer_ex(reinterpret_cast<char *>(buffer.data()), &length,
                                                                 &sample, DDS_XCDR2_DATA_REPRESENTATION));
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + length), xcdr2);
}

TEST(BuiltinCdrBuffer, SerializeRefusals) {
    LogCapture log;
    const DDS_KeyedString noKey = {nullptr, g_value};
    const DDS_KeyedString sample = {g_key, g_value};
    char buffer[32];
    DDS_UnsignedLong length = 7;
    // XML is not a representation of the builtin types.
    EXPECT_FALSE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, &sample, 1));
    // Without a place for the length even a size query is refused.
    EXPECT_FALSE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(nullptr, nullptr, &sample));
    // Any nonzero start will do: it makes the 0 expected below proof that the failing call cleared
    // the length, and not a leftover.
    length = 7;
    EXPECT_FALSE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(nullptr, &length, &noKey));
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(log.contains("key cannot be NULL"));
    length = 7;
    EXPECT_FALSE(DDS_StringPlugin_serialize_to_cdr_buffer(nullptr, &length, nullptr));
    EXPECT_EQ(length, 0u);
    // A buffer below the header: nothing written, the header's failure named.
    log.clear();
    // One byte cannot hold the 4-byte header. The log was cleared just before, so the message
    // found below can only come from this call.
    length = 1;
    EXPECT_FALSE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(buffer, &length, &sample));
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(log.contains("cdr encapsulation"));
    // A buffer below the sample: the length tells how far the stream got.
    length = 10;
    // In 10 bytes the header ends at 4 and the key length at 8, but the key's 3 bytes would end at
    // 11. The exact stopping point is left open: the checks ask only that the header was counted
    // and the capacity not exceeded.
    EXPECT_FALSE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(buffer, &length, &sample));
    EXPECT_LE(length, 10u);
    EXPECT_GE(length, 4u);
    // The type support's forms map the result; a missing length is an error.
    EXPECT_EQ(DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer(buffer, nullptr, &sample), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_OctetsTypeSupport_serialize_data_to_cdr_buffer_ex(nullptr, nullptr, &g_octetsSample, 0),
              DDS_RETCODE_ERROR);
    // The previous refusals changed the length, so it is set to the full capacity of 32 again. The
    // call lowers it to 20, and that value is then used as the input size of the read.
    length = sizeof(buffer);
    EXPECT_EQ(DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer(buffer, &length, &sample), DDS_RETCODE_OK);
    EXPECT_EQ(length, 20u);
    DDS_KeyedString *back = DDS_KeyedString_new();
    EXPECT_EQ(DDS_KeyedStringTypeSupport_deserialize_data_from_cdr_buffer(back, buffer, length), DDS_RETCODE_OK);
    EXPECT_STREQ(back->value, "xyz");
    // Three bytes are fewer than the encapsulation header, so the read must fail. The sample
    // already holds strings from the good read and must still be fit for deletion afterwards.
    EXPECT_EQ(DDS_KeyedStringTypeSupport_deserialize_data_from_cdr_buffer(back, buffer, 3), DDS_RETCODE_ERROR);
    DDS_KeyedString_delete(back);
}

TEST(BuiltinCdrBuffer, DeserializeAcceptsTheFamiliesAndRefusesBadBuffersWithoutLeaking) {
    LogCapture log;
    // A big-endian CDR2 keyed string, identifier 6.
    std::vector<unsigned char> be =
        bytesOf({0, 6, 0, 0, 0, 0, 0, 16, 0, 0, 0, 3, 'a', 'b', 0, 0, 0, 0, 0, 4, 'x', 'y', 'z', 0});
    // One sample serves for the good read and all the bad ones after it, so each refusal meets a
    // sample that already owns strings.
    DDS_KeyedString *s = DDS_KeyedString_new();
    // Every number in the buffer has its high byte first, so on a little-endian host this passes
    // only if the reader swaps bytes as the identifier tells it to.
    ASSERT_TRUE(DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(s, reinterpret_cast<const char *>(be.data()),
                                                                  static_cast<DDS_UnsignedLong>(be.size())));
    EXPECT_STREQ(s->key, "ab");
    EXPECT_STREQ(s->value, "xyz");
    be[1] = 4;  // no such identifier
    EXPECT_FALSE(DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(s, reinterpret_cast<const char *>(be.data()),
                                                                   static_cast<DDS_UnsignedLong>(be.size())));
    EXPECT_TRUE(log.contains("cdr encapsulation"));
    // Truncated in the value: false, the sample stays whole and freeable.
    be[1] = 6;
    // At 21 bytes the buffer ends right after the 'x' of the value. The DHEADER still announces 16
    // bytes while only 13 follow it.
    EXPECT_FALSE(DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(s, reinterpret_cast<const char *>(be.data()), 21));
    // Null sample and null buffer are refused separately. The second is given a length of 4,
    // enough for a header, so the length alone does not account for the refusal.
    EXPECT_FALSE(DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(nullptr, "", 0));
    EXPECT_FALSE(DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(s, nullptr, 4));
    DDS_KeyedString_delete(s);

    // A string sample too small for the text is replaced, never left freed.
    const std::vector<char> text = serialized(cases()[0], DDS_XCDR2_DATA_REPRESENTATION);
    char *str = DDS_String_alloc(0);
    ASSERT_TRUE(
        DDS_StringPlugin_deserialize_from_cdr_buffer(&str, text.data(), static_cast<DDS_UnsignedLong>(text.size())));
    EXPECT_STREQ(str, "hello");
    // Ten of the 18 bytes cover the header, the DHEADER and half of the string's length field. The
    // string is freed after this failure, so the read must leave a valid pointer behind.
    EXPECT_FALSE(DDS_StringPlugin_deserialize_from_cdr_buffer(&str, text.data(), 10));
    EXPECT_FALSE(DDS_StringPlugin_deserialize_from_cdr_buffer(nullptr, text.data(), 10));
    DDS_String_free(str);
}

TEST(BuiltinCdrBuffer, OctetsKeepTheirBufferWhenTheCountFits) {
    const std::vector<char> buffer = serialized(cases()[2], DDS_XCDR_DATA_REPRESENTATION);
    // Room for 3 octets, exactly the number in the serialized sample, which is the tightest case
    // in which the existing buffer can be kept.
    DDS_Octets *s = DDS_Octets_new_w_size(3);
    ASSERT_NE(s, nullptr);
    // Remembered before the read, because an unchanged address is the proof that the octets went
    // into the caller's buffer and not a new one.
    const DDS_Octet *before = s->value;
    ASSERT_TRUE(
        DDS_OctetsPlugin_deserialize_from_cdr_buffer(s, buffer.data(), static_cast<DDS_UnsignedLong>(buffer.size())));
    EXPECT_EQ(s->value, before);
    EXPECT_EQ(s->length, 3);
    DDS_Octets_delete(s);
}

TEST(BuiltinCdrBuffer, TextIsTheDynamicDataRenderingInEveryFormat) {
    for (const TypeCase &c : cases()) {
        SCOPED_TRACE(c.name);
        // The expected text comes from an object of the builtin's own type code, so the member
        // names and their order in the text are those of the type and are not spelled out here.
        DDS_DynamicData *dd = DDS_DynamicData_new(c.typeCode(), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(dd, nullptr);
        c.fill(dd);
        for (DDS_PrintFormatKind kind : {DDS_DEFAULT_PRINT_FORMAT, DDS_XML_PRINT_FORMAT, DDS_JSON_PRINT_FORMAT}) {
            for (DDS_Boolean pretty : {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE}) {
                // Folds the pair into one distinct number for the failure message: pretty is 0 or
                // 1, so doubling the kind leaves room for it.
                SCOPED_TRACE(static_cast<int>(kind) * 2 + pretty);
                DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
                property.kind = kind;
                property.pretty_print = pretty;
                char expected[512];
                char text[512];
                // Both sizes are set anew for each format, since the calls take the capacity in
                // them and may change it.
                DDS_UnsignedLong expectedSize = sizeof(expected);
                DDS_UnsignedLong size = sizeof(text);
                ASSERT_EQ(DDS_DynamicData_to_string(dd, expected, &expectedSize, &property), DDS_RETCODE_OK);
                ASSERT_EQ(c.toString(text, &size, &property), DDS_RETCODE_OK);
                EXPECT_STREQ(text, expected);
            }
        }
        DDS_DynamicData_delete(dd);
    }
}

// Builtin buffers go out as delimited CDR2 (8, 9) and dynamic data writes
// CDR2 (6, 7): each reads the other's, DHEADERs following the type.
TEST(BuiltinCdrBuffer, DynamicDataReadsAndWritesTheSameBuffersInBothRepresentations) {
    for (const TypeCase &c : cases()) {
        SCOPED_TRACE(c.name);
        DDS_DynamicData *expected = DDS_DynamicData_new(c.typeCode(), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        // Reused for both representations, so the second read also has to replace what the first
        // one left in the object.
        DDS_DynamicData *read = DDS_DynamicData_new(c.typeCode(), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(read, nullptr);
        c.fill(expected);
        for (DDS_DataRepresentationId_t representation :
             {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
            SCOPED_TRACE(representation);
            const std::vector<char> builtin = serialized(c, representation);
            ASSERT_EQ(
                DDS_DynamicData_from_cdr_buffer(read, builtin.data(), static_cast<DDS_UnsignedLong>(builtin.size())),
                DDS_RETCODE_OK);
            EXPECT_TRUE(DDS_DynamicData_equal(read, expected));
            DDS_UnsignedLong length = 0;
            // Size query with a null buffer, as for the builtin plugins. The length it returns
            // serves as the vector's size and then as the capacity of the real call.
            ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(expected, nullptr, &length, representation), DDS_RETCODE_OK);
            EXPECT_EQ(length, builtin.size());
            // Zero-filled, while the builtin buffer started as 0x55, so the comparison below also
            // covers the padding. It starts at byte 2 because the CDR2 identifiers of the two
            // writers differ.
            std::vector<char> dynamic(length);
            ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(expected, dynamic.data(), &length, representation),
                      DDS_RETCODE_OK);
            // The same body behind the identifier.
            EXPECT_TRUE(std::equal(dynamic.begin() + 2, dynamic.end(), builtin.begin() + 2));
            bool equal = false;
            // The reverse direction: the builtin plugin has to take plain CDR2 from dynamic data,
            // although its own output is the delimited kind.
            EXPECT_TRUE(c.deserialize(dynamic.data(), length, &equal));
            EXPECT_TRUE(equal);
        }
        DDS_DynamicData_delete(read);
        DDS_DynamicData_delete(expected);
    }
}

TEST(BuiltinCdrBuffer, TextOfAKeyedStringAndItsFailures) {
    char text[256];
    DDS_UnsignedLong size = sizeof(text);
    ASSERT_EQ(
        DDS_KeyedStringTypeSupport_data_to_string(&g_keyedString, text, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
        DDS_RETCODE_OK);
    // The default format puts each member on its own line, indented by three spaces, with strings
    // in quotes. The trailing newline is part of the text.
    EXPECT_STREQ(text, "   key: \"ab\"\n   value: \"xyz\"\n");
    LogCapture log;
    const DDS_KeyedString noKey = {nullptr, g_value};
    size = sizeof(text);
    EXPECT_EQ(DDS_KeyedStringPlugin_data_to_string(&noKey, text, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_StringTypeSupport_data_to_string(nullptr, text, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_ERROR);
    // The print format is required: a null property is an error and does not stand for the
    // default.
    EXPECT_EQ(DDS_OctetsPlugin_data_to_string(&g_octetsSample, text, &size, nullptr), DDS_RETCODE_ERROR);
    // A text buffer too small: the formatter's answer, with the size needed.
    size = 4;
    EXPECT_EQ(DDS_KeyedStringPlugin_data_to_string(&g_keyedString, text, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OUT_OF_RESOURCES);
    // The full text is 29 characters plus the terminator, so the size reported must have grown
    // from the 4 passed in.
    EXPECT_GT(size, 4u);
}

TEST(BuiltinCdrBuffer, AllocationFailuresLeakNothingAndKeepTheSample) {
    LogCapture log;
    // The sweep is about the samples' functions: the type-code factory and
    // the globals behind it exist already (building them tolerates some
    // failures, a missing clock for one).
    ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    for (const TypeCase &c : cases()) {
        SCOPED_TRACE(c.name);
        char text[256];
        DDS_UnsignedLong size = sizeof(text);
        // The first function restores the capacity before each run, because the conversion may
        // have changed it. The second is the operation under test, and the third judges its
        // result.
        allocationSweep([&] { size = sizeof(text); },
                        [&] { return c.toString(text, &size, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT); },
                        [&](DDS_ReturnCode_t rc, long, bool failed) {
                            if (!failed) {
                                EXPECT_EQ(rc, DDS_RETCODE_OK);
                            } else {
                                // For text a failed allocation may not be hidden: the caller must
                                // get an error and never a success with incomplete text.
                                EXPECT_NE(rc, DDS_RETCODE_OK);
                            }
                        });
        // Built outside the sweep, so only the reading of the buffer is exposed to failures and
        // the input is the same for each run.
        const std::vector<char> buffer = serialized(c, DDS_XCDR2_DATA_REPRESENTATION);
        // Nothing to restore here: deserialize creates, compares and frees its own sample within a
        // single run.
        allocationSweep([] {},
                        [&] {
                            bool equal = false;
                            const bool ok =
                                c.deserialize(buffer.data(), static_cast<DDS_UnsignedLong>(buffer.size()), &equal);
                            return ok && equal;
                        },
                        [&](bool ok, long, bool failed) {
                            // Only a run without a failed allocation has to give an equal sample.
                            // After a failure the result is left open, and what counts is that the
                            // sample could still be compared and freed.
                            if (!failed) {
                                EXPECT_TRUE(ok);
                            }
                        });
    }
}

}  // namespace
