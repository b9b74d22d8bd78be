// The CDR form: a dynamic-data sample serializes to the bytes the sample
// interpreter gives for the same sample of the generated layout, in XCDR
// and XCDR2 and both byte orders, and reads back from them.
#include <gtest/gtest.h>

#include <vector>

#include "core/cdr/Interpreter.h"
#include "core/cdr/Md5.h"
#include "dynamicdata/DynamicDataFixture.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

using namespace ddtest;

namespace {

// Holds one sample twice: c_ in the generated struct layout, driven by the interpreter's programs,
// and dd_ as dynamic data. Both get the same values before each test, so interpreterBytes gives
// the expected output for whatever dd_ produces.
class DynamicDataCdr : public ::testing::Test {
protected:
    // The order matters: the programs are built from the type first, then the struct sample is
    // initialized through them, and the two samples are filled last. An ASSERT that fails here
    // returns at once, so no later step runs on a half-built state.
    void SetUp() override {
        OVXXCdrInterpreterProgramsGenProperty property;
        OVXXCdrInterpreterProgramsGenProperty_setDefault(&property);
        ASSERT_TRUE(OVXXCdrInterpreterPrograms_initialize(&programs_, types_.sample, &property, OVXXCDR_PROGRAM_ALL));
        // The programs work on a sample whose layout comes from the type, not from the C++ struct.
        // If the sizes differ, CSample no longer mirrors the type, and the next call would write
        // through wrong offsets.
        ASSERT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(&programs_), sizeof(CSample));
        ASSERT_TRUE(OVXXCdrSample_initialize(&programs_, &c_));
        fillCSample(&c_);
        fillSample(dd_);
    }
    // The sample goes first because finalizing it still needs the programs.
    void TearDown() override {
        OVXXCdrSample_finalize(&programs_, &c_);
        OVXXCdrInterpreterPrograms_finalize(&programs_);
    }

    // Two passes: a null buffer only measures, then the same call fills a vector of that length.
    // The bytes start with the 4-byte encapsulation header. With keyOnly set, the key members are
    // written instead of the whole sample.
    std::vector<unsigned char> interpreterBytes(std::uint16_t id, bool keyOnly = false) {
        std::size_t length = 0;
        EXPECT_TRUE(OVXXCdrSample_serialize(&programs_, &c_, id, keyOnly, nullptr, 0, &length));
        std::vector<unsigned char> bytes(length);
        EXPECT_TRUE(OVXXCdrSample_serialize(&programs_, &c_, id, keyOnly, bytes.data(), bytes.size(), &length));
        return bytes;
    }

    // The same measure-then-write sequence as interpreterBytes, but through the internal
    // serializer on the implementation object. The false argument asks for the whole sample, not
    // the key.
    std::vector<unsigned char> dynamicBytes(std::uint16_t id) {
        std::size_t length = 0;
        EXPECT_TRUE(DDS_DynamicData2_serializeI(dd_.get()->_impl, id, false, nullptr, 0, &length));
        std::vector<unsigned char> bytes(length);
        EXPECT_TRUE(DDS_DynamicData2_serializeI(dd_.get()->_impl, id, false, bytes.data(), bytes.size(), &length));
        return bytes;
    }

    // Must stay declared before dd_, which is constructed from types_.sample. Members are
    // destroyed in reverse order, so the type also outlives the sample that uses it.
    Types types_;
    OVXXCdrInterpreterPrograms programs_{};
    CSample c_{};
    Data dd_{types_.sample};
};

TEST_F(DynamicDataCdr, BytesEqualTheInterpretersForEveryEncoding) {
    for (std::uint16_t id : {OVX_CDR_ENCAPSULATION_CDR_BE, OVX_CDR_ENCAPSULATION_CDR_LE, OVX_CDR_ENCAPSULATION_CDR2_BE,
                             OVX_CDR_ENCAPSULATION_CDR2_LE}) {
        SCOPED_TRACE(id);
        const std::vector<unsigned char> expected = interpreterBytes(id);
        EXPECT_EQ(dynamicBytes(id), expected);
        // The reported size leaves out the 4-byte encapsulation header that the serialized vector
        // contains, hence the subtraction.
        EXPECT_EQ(DDS_DynamicData_get_serialized_size(dd_, id), expected.size() - 4);
    }
}

TEST_F(DynamicDataCdr, PublicBufferRoundTripsInBothRepresentations) {
    LogCapture log;
    // In the public calls 0 selects XCDR and 2 selects XCDR2. These are representation numbers,
    // not the encapsulation identifiers that the internal serializer takes.
    for (DDS_Short representation : {0, 2}) {
        SCOPED_TRACE(representation);
        DDS_UnsignedLong length = 0;
        // A null buffer turns the call into a size query. Unlike get_serialized_size, this length
        // includes the header, so it can be used directly to allocate.
        ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd_, nullptr, &length, representation), DDS_RETCODE_OK);
        std::vector<char> buffer(length);
        // One byte short must fail. The length variable must also keep the caller's value, so a
        // failed write is not mistaken for a new size query.
        DDS_UnsignedLong tooSmall = length - 1;
        EXPECT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd_, buffer.data(), &tooSmall, representation), DDS_RETCODE_ERROR);
        EXPECT_EQ(tooSmall, length - 1);
        ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd_, buffer.data(), &length, representation), DDS_RETCODE_OK);
        // XCDR2 is written as D_CDR2 (the type is appendable: its DHEADER
        // is named) in the host's order, XCDR as CDR.
        EXPECT_EQ(static_cast<unsigned char>(buffer[1]), representation == 2 ? 9 : 1);
        // The identifier is the 16-bit number in the first two header bytes, high byte first, so 9
        // and 1 match the value checked at buffer[1]. The comparison covers the header as well as
        // the body.
        const std::vector<unsigned char> expected = interpreterBytes(representation == 2 ? 9 : 1);
        EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.end()), expected);

        // A fresh object starts with default values, so equality with dd_ can only come from what
        // was read out of the buffer.
        Data back(types_.sample);
        ASSERT_EQ(DDS_DynamicData_from_cdr_buffer(back, buffer.data(), length), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_DynamicData_equal(back, dd_));
    }
}

// The reader must take the byte order from the payload's header, not from the host. On a
// little-endian host each multi-byte value has to be swapped for the samples to compare equal.
TEST_F(DynamicDataCdr, ReadsBigEndianPayloadsOfTheInterpreter) {
    for (std::uint16_t id : {OVX_CDR_ENCAPSULATION_CDR_BE, OVX_CDR_ENCAPSULATION_CDR2_BE}) {
        const std::vector<unsigned char> bytes = interpreterBytes(id);
        Data back(types_.sample);
        ASSERT_EQ(DDS_DynamicData_from_cdr_buffer(back, reinterpret_cast<const char *>(bytes.data()),
                                                  static_cast<DDS_UnsignedLong>(bytes.size())),
                  DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_DynamicData_equal(back, dd_));
    }
}

TEST_F(DynamicDataCdr, RefusesShortOrUnknownPayloadsAndKeepsTheSample) {
    LogCapture log;
    Data target(types_.sample);
    // A value that differs from the default marks the sample. If it is still 5 after all the
    // refused reads, none of them cleared or overwrote the target.
    ASSERT_EQ(DDS_DynamicData_set_long(target, "id", 0, 5), DDS_RETCODE_OK);
    // A valid identifier, 1, with no body behind it. Passed with length 3 it is shorter than a
    // header, which is a bad argument. Passed with length 4 the header is accepted and reading the
    // sample fails, which is an error.
    const char header[4] = {0, 1, 0, 0};
    const char unknown[8] = {0, 0x20, 0, 0, 1, 2, 3, 4};
    std::vector<unsigned char> truncated = interpreterBytes(OVX_CDR_ENCAPSULATION_CDR_LE);
    // Half a sample lets decoding begin and then run out of bytes. This is the case where members
    // read before the failure could leak into the target.
    truncated.resize(truncated.size() / 2);
    EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(target, nullptr, 8), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(target, header, 3), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(target, unknown, 8), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(target, header, 4), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(target, reinterpret_cast<const char *>(truncated.data()),
                                              static_cast<DDS_UnsignedLong>(truncated.size())),
              DDS_RETCODE_ERROR);
    DDS_Long id = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(target, &id, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(id, 5);
    // The length pointer is required even for a size query, since it is the only way to return the
    // result.
    EXPECT_EQ(DDS_DynamicData_to_cdr_buffer_ex(target, nullptr, nullptr, 0), DDS_RETCODE_BAD_PARAMETER);
    DDS_UnsignedLong length = 0;
    EXPECT_EQ(DDS_DynamicData_to_cdr_buffer_ex(target, nullptr, &length, 5), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DynamicDataCdr, KeyHashIsTheInterpretersAndRefusesNull) {
    unsigned char expected[16];
    ASSERT_TRUE(OVXXCdrSample_computeKeyHash(&programs_, &c_, expected));
    unsigned char hash[16] = {};
    ASSERT_EQ(DDS_DynamicData2_computeKeyHashI(dd_.get()->_impl, hash), DDS_RETCODE_OK);
    EXPECT_EQ(0, std::memcmp(hash, expected, 16));
    // Index 3 is the last byte of the big-endian long: 42 is stored as 0, 0, 0, 42. The 4-byte key
    // fits in the 16-byte hash, so it is stored as it is, without a digest.
    EXPECT_EQ(hash[3], 42);  // the key long, big endian, zero padded
    // An endpoint that forces digests gets the MD5 of the same image.
    const unsigned char image[16] = {0, 0, 0, 42};
    unsigned char digest[16];
    // The digest covers only the 4 key bytes. Hashing all 16 bytes of the image, padding included,
    // would give a different result.
    ASSERT_TRUE(OVXCdrStream_computeMd5(image, 4, digest));
    // The third argument forces the digest even though the key is short enough to be stored
    // directly.
    ASSERT_EQ(DDS_DynamicData2_computeKeyHashI(dd_.get()->_impl, hash, true), DDS_RETCODE_OK);
    EXPECT_EQ(0, std::memcmp(hash, digest, 16));
    LogCapture log;
    EXPECT_EQ(DDS_DynamicData2_computeKeyHashI(nullptr, hash), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicData2_computeKeyHashI(dd_.get()->_impl, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The serializer reports failure as false, while the hash function returns a code, so null
    // arguments are checked differently here.
    EXPECT_FALSE(DDS_DynamicData2_serializeI(nullptr, 1, false, nullptr, 0, nullptr));
}

TEST_F(DynamicDataCdr, BoundMemberSerializesAsItsOwnType) {
    DDS_DynamicData inner = {nullptr};
    // While bound, inner stands for the member inside dd_, so serializing it covers that member
    // and not the outer sample.
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd_, &inner, "inner", 0), DDS_RETCODE_OK);
    DDS_UnsignedLong length = 0;
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(&inner, nullptr, &length), DDS_RETCODE_OK);
    // header, long 7, string "in": length 3 and 3 bytes.
    EXPECT_EQ(length, 4u + 4u + 4u + 3u);
    // Unbinding comes before finalizing, so that dd_ is released from the binding while inner is
    // still a valid object.
    ASSERT_EQ(DDS_DynamicData_unbind_complex_member(dd_, &inner), DDS_RETCODE_OK);
    DDS_DynamicData_finalize(&inner);
}

TEST_F(DynamicDataCdr, ObjectsBoundToCollectionsRefuseEveryConversion) {
    LogCapture log;
    // One array member and one sequence member, so that both collection kinds go through the same
    // refusals. The log checks after the loop expect each kind to be named.
    for (const char *member : {"arr", "shorts"}) {
        SCOPED_TRACE(member);
        DDS_DynamicData bound = {nullptr};
        ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd_, &bound, member, 0), DDS_RETCODE_OK);
        DDS_UnsignedLong length = 0;
        // The header is well formed and has bytes behind it, so the refusal must come from what
        // the object is bound to and not from the buffer.
        const char header[8] = {0, 1, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(DDS_DynamicData_to_cdr_buffer(&bound, nullptr, &length), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(&bound, header, 8), DDS_RETCODE_PRECONDITION_NOT_MET);
        // This function returns a size and has no room for a return code, so the largest 32-bit
        // value signals failure. A caller must test for it before using the result to allocate.
        EXPECT_EQ(DDS_DynamicData_get_serialized_size(&bound, OVX_CDR_ENCAPSULATION_CDR_LE), 0xFFFFFFFFu);
        ASSERT_EQ(DDS_DynamicData_unbind_complex_member(dd_, &bound), DDS_RETCODE_OK);
        DDS_DynamicData_finalize(&bound);
    }
    EXPECT_TRUE(log.contains("DDS_TK_ARRAY"));
    EXPECT_TRUE(log.contains("DDS_TK_SEQUENCE"));
}

TEST_F(DynamicDataCdr, RepresentationsFollowWhatTheTypeAllows) {
    LogCapture log;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *only2 = makeStruct("Only2", {{"x", &DDS_g_tc_long}});
    ASSERT_NE(only2, nullptr);
    // The mask has one bit per representation: 4 is 1 shifted left by 2, so representation 2 is
    // allowed while 0 and 1 are not.
    DDS_TypeCode_annotations(only2, &ex)->allowed_data_representation_mask = 4;
    {
        // The surrounding block destroys this object before the type code it was built from is
        // deleted further down.
        Data data(only2);
        struct Case {
            DDS_Short representation;
            DDS_ReturnCode_t rc;
            unsigned char id;  // little-endian host; the type is appendable
        };
        // Automatic, -1, picks XCDR2 here because the type allows nothing else. The refused cases
        // carry 0 as an identifier that is not compared.
        for (const Case &c : {Case{-1, DDS_RETCODE_OK, 9}, Case{2, DDS_RETCODE_OK, 9},
                              Case{0, DDS_RETCODE_BAD_PARAMETER, 0}, Case{1, DDS_RETCODE_BAD_PARAMETER, 0}}) {
            SCOPED_TRACE(c.representation);
            char buffer[16];
            // The length is both input and output, so it is set to the full capacity again for
            // each case. An accepted write needs 12 bytes: 4 for the header, 4 for the DHEADER and
            // 4 for the long.
            DDS_UnsignedLong length = sizeof(buffer);
            EXPECT_EQ(DDS_DynamicData_to_cdr_buffer_ex(data, buffer, &length, c.representation), c.rc);
            if (c.rc == DDS_RETCODE_OK && OVXCdrStream_hostIsLittleEndian()) {
                EXPECT_EQ(buffer[1], c.id);
            }
        }
        DDS_UnsignedLong length = 0;
        // The plain call does not choose automatically. Automatic succeeded for this type above,
        // so the refusal shows that this form asks for XCDR.
        EXPECT_EQ(DDS_DynamicData_to_cdr_buffer(data, nullptr, &length), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_TypeCodeFactory_delete_tc(factory(), only2, &ex);
    // A type without the annotation: automatic is XCDR.
    DDS_UnsignedLong length = 0;
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd_, nullptr, &length, -1), DDS_RETCODE_OK);
    std::vector<char> buffer(length);
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd_, buffer.data(), &length, -1), DDS_RETCODE_OK);
    EXPECT_EQ(buffer[1], OVXCdrStream_hostIsLittleEndian() ? 1 : 0);
}

// ------------------------------------------------------------ CDR form

class DynamicDataCdrForm : public DynamicDataCdr {
protected:
    // The base must run first, since it fills dd_. The sample is then serialized as XCDR into
    // lent_, which gives the tests a valid buffer to lend.
    void SetUp() override {
        DynamicDataCdr::SetUp();
        DDS_UnsignedLong length = 0;
        ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(dd_, nullptr, &length), DDS_RETCODE_OK);
        lent_.resize(length);
        ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(dd_, lent_.data(), &length), DDS_RETCODE_OK);
    }
    DDS_UnsignedLong lentLength() const { return static_cast<DDS_UnsignedLong>(lent_.size()); }

    // Objects in CDR form keep a pointer to these bytes, not a copy. The vector must outlive them
    // and must not be resized while one of them holds it; as a fixture member it outlives the
    // objects local to a test.
    std::vector<char> lent_;
};

TEST_F(DynamicDataCdrForm, HoldsTheLentBufferAndConvertsFromIt) {
    Data held(types_.sample);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, lent_.data(), lentLength()), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_is_cdr(held));
    EXPECT_FALSE(DDS_DynamicData_is_native_format(held));
    DDS_UnsignedLong size = 0;
    // Comparing addresses, not contents, proves that the buffer was borrowed and not copied.
    EXPECT_EQ(DDS_DynamicData_get_cdr_buffer(held, &size), lent_.data());
    EXPECT_EQ(size, lentLength());
    EXPECT_EQ(DDS_DynamicData_get_serialized_size(held, OVX_CDR_ENCAPSULATION_CDR_LE), lentLength() - 4);

    // Written back as the stored bytes, header included.
    std::vector<char> out(lent_.size());
    DDS_UnsignedLong length = lentLength();
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(held, out.data(), &length), DDS_RETCODE_OK);
    EXPECT_EQ(out, lent_);

    // The key hash is the sample's.
    unsigned char expected[16];
    unsigned char hash[16];
    ASSERT_EQ(DDS_DynamicData2_computeKeyHashI(dd_.get()->_impl, expected), DDS_RETCODE_OK);
    // An object in CDR form has no member values to hash, so the key has to be decoded from the
    // stored bytes. It must still give the same hash as the native sample.
    ASSERT_EQ(DDS_DynamicData2_computeKeyHashI(held.get()->_impl, hash), DDS_RETCODE_OK);
    EXPECT_EQ(0, std::memcmp(hash, expected, 16));

    // The way back: a second object filled from the buffer.
    Data native(types_.sample);
    // An object in CDR form cannot be converted in place, as from_cdr_buffer refuses it. The
    // buffer is therefore taken out and read into a native object.
    const char *buffer = DDS_DynamicData_get_cdr_buffer(held, &size);
    ASSERT_EQ(DDS_DynamicData_from_cdr_buffer(native, buffer, size), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_equal(native, dd_));
}

TEST_F(DynamicDataCdrForm, RefusesEveryValueOperationAndTheOtherFamily) {
    LogCapture log;
    Data held(types_.sample);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, lent_.data(), lentLength()), DDS_RETCODE_OK);
    DDS_Long id = 0;
    char text[256];
    DDS_UnsignedLong textSize = sizeof(text);
    DDS_DynamicDataObjectInfo info;
    // A native object used as the other side of copy and set_complex_member. It shows that an
    // object in CDR form is refused as a source too, not just as a target.
    Data other(types_.sample);
    DDS_DynamicData inner = {nullptr};
    EXPECT_EQ(DDS_DynamicData_get_long(held, &id, "id", 0), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_set_long(held, "id", 0, 1), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_from_cdr_buffer(held, lent_.data(), lentLength()), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_copy(other, held), DDS_RETCODE_PRECONDITION_NOT_MET);
    // Equality has no error code to return, so refusal shows as false, even though the buffer was
    // made from dd_ itself.
    EXPECT_FALSE(DDS_DynamicData_equal(held, dd_));
    EXPECT_EQ(DDS_DynamicData_to_string(held, text, &textSize, &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_get_info(held, &info), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_bind_complex_member(held, &inner, "inner", 0), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_set_complex_member(other, "inner", 0, held), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json(held, "{}"), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_clear_all_members(held), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("in CDR format"));
    // An XCDR buffer is not written as XCDR2.
    DDS_UnsignedLong length = 0;
    // Even the size query is refused. Stored bytes are handed out as they are, so a request for
    // the other representation cannot be met by encoding them again.
    EXPECT_EQ(DDS_DynamicData_to_cdr_buffer_ex(held, nullptr, &length, 2), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("does not match the requested encapsulation ID"));
    // Nothing changed the buffer; the object still holds it.
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_DynamicData_get_cdr_buffer(held, &size), lent_.data());
    // A native object has no CDR buffer.
    EXPECT_EQ(DDS_DynamicData_get_cdr_buffer(dd_, &size), nullptr);
    EXPECT_FALSE(DDS_DynamicData_is_cdr(dd_));
    EXPECT_FALSE(DDS_DynamicData_is_zero_copy_supported(dd_));
}

TEST_F(DynamicDataCdrForm, BindingATypeEndsCdrForm) {
    Data held(types_.sample);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, lent_.data(), lentLength()), DDS_RETCODE_OK);
    // Binding the same type again is enough to leave CDR form. The object comes back with default
    // values; the buffer is dropped, not decoded.
    ASSERT_EQ(DDS_DynamicData_bind_type(held, types_.sample), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DynamicData_is_cdr(held));
    // Starting at 1 makes the later 0 meaningful: it must have been written by the read. It is the
    // default value, not the 42 in the lent buffer.
    DDS_Long id = 1;
    EXPECT_EQ(DDS_DynamicData_get_long(held, &id, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, lent_.data(), lentLength()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_unbind_type(held), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DynamicData_is_cdr(held));
}

TEST_F(DynamicDataCdrForm, RefusesBadBuffersAndBoundObjectsKeepingTheValues) {
    LogCapture log;
    const char unknown[8] = {0, 0x20, 0, 0, 1, 2, 3, 4};
    struct Case {
        const char *what;
        DDS_DynamicData *self;
        const char *buffer;
        DDS_UnsignedLong length;
    };
    // Each row has one bad argument and is otherwise valid, so a refusal can be traced to that
    // argument. The last two differ in kind: one is too short to hold a header, the other has a
    // complete header with an unknown identifier.
    const Case cases[] = {
        {"no handle", nullptr, lent_.data(), lentLength()},
        {"no buffer", dd_, nullptr, lentLength()},
        {"below the header", dd_, lent_.data(), 3},
        {"unknown encapsulation", dd_, unknown, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DDS_DynamicData_set_cdr_buffer(c.self, c.buffer, c.length), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_FALSE(DDS_DynamicData_is_cdr(dd_));
    }
    DDS_DynamicData inner = {nullptr};
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd_, &inner, "inner", 0), DDS_RETCODE_OK);
    // Both sides of a binding are refused, with different codes: an object that has a member bound
    // gives a general error, while the bound member itself gives a failed precondition.
    EXPECT_EQ(DDS_DynamicData_set_cdr_buffer(dd_, lent_.data(), lentLength()), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DynamicData_set_cdr_buffer(&inner, lent_.data(), lentLength()), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_FALSE(DDS_DynamicData_is_cdr(&inner));
    ASSERT_EQ(DDS_DynamicData_unbind_complex_member(dd_, &inner), DDS_RETCODE_OK);
    DDS_DynamicData_finalize(&inner);
    DDS_Long id = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &id, "id", 0), DDS_RETCODE_OK);
    // The 42 comes from fillSample. Reading it back shows that none of the refused calls discarded
    // the native values.
    EXPECT_EQ(id, 42);
}

TEST_F(DynamicDataCdrForm, SerializesTheStoredBytesWithinTheirFamilyAndKeysFromThem) {
    LogCapture log;
    DDS_UnsignedLong length = 0;
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd_, nullptr, &length, 2), DDS_RETCODE_OK);
    std::vector<char> xcdr2(length);
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd_, xcdr2.data(), &length, 2), DDS_RETCODE_OK);
    Data held(types_.sample);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, xcdr2.data(), length), DDS_RETCODE_OK);
    const DDS_DynamicData2 *object = held.get()->_impl;

    // Another identifier of the family: the stored header and bytes as they are.
    std::size_t size = 0;
    // The request names big-endian plain CDR2, yet the result must equal the stored buffer, header
    // included. The identifier selects the family only, so a reader must take the actual byte
    // order from the header in the output.
    ASSERT_TRUE(DDS_DynamicData2_serializeI(object, OVX_CDR_ENCAPSULATION_CDR2_BE, false, nullptr, 0, &size));
    std::vector<unsigned char> out(size);
    ASSERT_TRUE(DDS_DynamicData2_serializeI(object, OVX_CDR_ENCAPSULATION_CDR2_BE, false, out.data(), size, &size));
    EXPECT_EQ(std::vector<char>(out.begin(), out.end()), xcdr2);
    // A capacity one byte below the stored size must fail, as the buffer is copied whole or not at
    // all.
    EXPECT_FALSE(
        DDS_DynamicData2_serializeI(object, OVX_CDR_ENCAPSULATION_CDR2_LE, false, out.data(), size - 1, &size));
    EXPECT_TRUE(log.contains("not enough space to copy CDR buffer"));
    EXPECT_FALSE(DDS_DynamicData2_serializeI(object, OVX_CDR_ENCAPSULATION_CDR_LE, false, nullptr, 0, &size));
    EXPECT_FALSE(DDS_DynamicData2_serializeI(object, OVX_CDR_ENCAPSULATION_CDR2_LE, false, nullptr, 0, nullptr));

    // The key is read from the stored sample.
    const std::vector<unsigned char> key = interpreterBytes(OVX_CDR_ENCAPSULATION_CDR2_LE, true);
    // A key request cannot copy the stored bytes, because they hold the whole sample. The key is
    // decoded and written in the requested encapsulation, so here the identifier does decide the
    // output, which must match the interpreter's key.
    ASSERT_TRUE(DDS_DynamicData2_serializeI(object, OVX_CDR_ENCAPSULATION_CDR2_LE, true, nullptr, 0, &size));
    out.assign(size, 0);
    ASSERT_TRUE(DDS_DynamicData2_serializeI(object, OVX_CDR_ENCAPSULATION_CDR2_LE, true, out.data(), size, &size));
    EXPECT_EQ(out, key);

    // A stored buffer that holds no sample of the type: no key, no hash.
    const char empty[4] = {0, 7, 0, 0};
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, empty, 4), DDS_RETCODE_OK);
    unsigned char hash[16];
    EXPECT_EQ(DDS_DynamicData2_computeKeyHashI(held.get()->_impl, hash), DDS_RETCODE_ERROR);
    EXPECT_FALSE(
        DDS_DynamicData2_serializeI(held.get()->_impl, OVX_CDR_ENCAPSULATION_CDR2_LE, true, nullptr, 0, &size));
}

TEST_F(DynamicDataCdrForm, AllocationFailuresLeaveTheObjectsAsTheyWere) {
    LogCapture log;
    Data held(types_.sample);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, lent_.data(), lentLength()), DDS_RETCODE_OK);
    unsigned char expected[16];
    ASSERT_EQ(DDS_DynamicData2_computeKeyHashI(dd_.get()->_impl, expected), DDS_RETCODE_OK);
    unsigned char hash[16];
    // No preparation step is needed, since hashing does not change the object. The check expects
    // CDR form in every round, whether or not the allocation failed.
    allocationSweep([] {}, [&] { return DDS_DynamicData2_computeKeyHashI(held.get()->_impl, hash); },
                    [&](DDS_ReturnCode_t rc, long, bool failed) {
                        if (!failed) {
                            ASSERT_EQ(rc, DDS_RETCODE_OK);
                            EXPECT_EQ(0, std::memcmp(hash, expected, 16));
                        }
                        EXPECT_TRUE(DDS_DynamicData_is_cdr(held));
                    });
    Data target(types_.sample);
    // Never written to, so it serves as the reference for an object with default values.
    Data fresh(types_.sample);
    // Clearing the target before each round keeps values decoded in one round from hiding a
    // failure in the next. After a failed read it must equal the fresh object, so a partly decoded
    // sample may not show.
    allocationSweep([&] { ASSERT_EQ(DDS_DynamicData_clear_all_members(target), DDS_RETCODE_OK); },
                    [&] { return DDS_DynamicData_from_cdr_buffer(target, lent_.data(), lentLength()); },
                    [&](DDS_ReturnCode_t rc, long, bool failed) {
                        if (failed) {
                            EXPECT_NE(rc, DDS_RETCODE_OK);
                            EXPECT_TRUE(DDS_DynamicData_equal(target, fresh));
                        } else {
                            EXPECT_EQ(rc, DDS_RETCODE_OK);
                            EXPECT_TRUE(DDS_DynamicData_equal(target, dd_));
                        }
                    });
}

}  // namespace

// ------------------------------------------------------------ buffers

TEST_F(DynamicDataCdrForm, BufferSizesFollowTheFormAndTheCallersBlock) {
    const DDS_UnsignedLong fixed = DDS_DynamicData_get_buffer_size(dd_);
    EXPECT_EQ(fixed, sizeof(CSample));
    DDS_UnsignedLong estimate = 0;
    ASSERT_EQ(DDS_DynamicData_get_estimated_max_buffer_size(dd_, &estimate), DDS_RETCODE_OK);
    EXPECT_EQ(estimate, OVXXCDR_MAX_SERIALIZED_SIZE + 8u);  // the type is unbounded

    // A block is used from its first address aligned to 8.
    alignas(8) DDS_Octet block[sizeof(CSample) + 16];
    // The block starts 3 bytes past an 8-byte boundary, so 5 bytes are skipped to reach block + 8.
    // Of the sizeof(CSample) + 13 bytes given, sizeof(CSample) + 8 remain, which is the size
    // reported next.
    ASSERT_EQ(DDS_DynamicData_set_buffer(dd_, block + 3, sizeof(CSample) + 13), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_buffer_size(dd_), sizeof(CSample) + 8);
    DDS_Long id = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &id, "id", 0), DDS_RETCODE_OK);
    // The values moved into the caller's block with the sample; changing storage does not reset
    // them.
    EXPECT_EQ(id, 42);
    // Null with size 0 returns the object to storage of its own. This must happen before the test
    // ends: block is a local array, while dd_ belongs to the fixture and is destroyed later.
    ASSERT_EQ(DDS_DynamicData_set_buffer(dd_, nullptr, 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_buffer_size(dd_), fixed);

    // In CDR form the sizes are the buffer's.
    Data held(types_.sample);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(held, lent_.data(), lentLength()), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_buffer_size(held), lentLength());
    LogCapture log;
    EXPECT_EQ(DDS_DynamicData_get_estimated_max_buffer_size(held, &estimate), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_get_estimated_max_buffer_size(dd_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The size function has no return code, so a null object gives 0.
    EXPECT_EQ(DDS_DynamicData_get_buffer_size(nullptr), 0u);
    for (DDS_ReturnCode_t rc :
         {DDS_DynamicData_to_stream(dd_, nullptr, nullptr), DDS_DynamicData_from_stream(dd_, nullptr, 0),
          DDS_DynamicData_to_key_stream(dd_, nullptr, nullptr), DDS_DynamicData_from_key_streamI(dd_, nullptr, 0)}) {
        EXPECT_EQ(rc, DDS_RETCODE_UNSUPPORTED);
    }
    // No serialized buffer to lend: a caller never gets a success with an
    // unset pointer.
    char sentinel = 0;
    // Pointer and length start with values that are plainly not results. Finding null and 0
    // afterwards proves that the refused call reset both outputs.
    char *loaned = &sentinel;
    DDS_UnsignedLong loanedLength = 99;
    EXPECT_EQ(DDS_DynamicData_loan_serialized_bufferI(dd_, &loaned, &loanedLength), DDS_RETCODE_UNSUPPORTED);
    EXPECT_EQ(loaned, nullptr);
    EXPECT_EQ(loanedLength, 0u);
    loanedLength = 99;
    EXPECT_EQ(DDS_DynamicData_get_serialized_member(dd_, "x", 0, &sentinel, &loanedLength), DDS_RETCODE_UNSUPPORTED);
    EXPECT_EQ(loanedLength, 0u);
    EXPECT_EQ(DDS_DynamicData_get_hashcodeI(dd_), 0u);
    EXPECT_EQ(DDS_DynamicData_ensure_buffer_size(dd_, 1u << 20), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_ensure_buffer_size(nullptr, 1), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DynamicDataCdrForm, SetBufferRefusesBadBlocksAndObjectsItCannotChange) {
    alignas(8) DDS_Octet block[sizeof(CSample) + 16];
    struct Case {
        const char *name;
        DDS_Octet *storage;
        DDS_Long size;
        DDS_ReturnCode_t rc;
    };
    // The last row passes the plain size check but not the aligned one: from block + 1, 7 bytes
    // are skipped, and sizeof(CSample) + 6 minus 7 leaves one byte too few. The first two rows
    // fail because storage and size must be given together or not at all.
    const Case cases[] = {
        {"size without storage", nullptr, 5, DDS_RETCODE_PRECONDITION_NOT_MET},
        {"storage without size", block, 0, DDS_RETCODE_PRECONDITION_NOT_MET},
        {"negative size", block, -1, DDS_RETCODE_BAD_PARAMETER},
        {"too small for the sample", block, static_cast<DDS_Long>(sizeof(CSample)) - 1, DDS_RETCODE_OUT_OF_RESOURCES},
        {"too small once aligned", block + 1, static_cast<DDS_Long>(sizeof(CSample)) + 6, DDS_RETCODE_OUT_OF_RESOURCES},
    };
    LogCapture log;
    const DDS_UnsignedLong before = DDS_DynamicData_get_buffer_size(dd_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DDS_DynamicData_set_buffer(dd_, c.storage, c.size), c.rc);
        // A refused block must leave the object on its earlier storage, so the reported size stays
        // the same after each case.
        EXPECT_EQ(DDS_DynamicData_get_buffer_size(dd_), before);
    }
    EXPECT_TRUE(log.contains("size must be 0 if storage is NULL."));
    EXPECT_TRUE(log.contains("storage must be NULL if size is 0."));
    EXPECT_EQ(DDS_DynamicData_set_buffer(nullptr, block, 8), DDS_RETCODE_BAD_PARAMETER);

    DDS_DynamicData inner = {nullptr};
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd_, &inner, "inner", 0), DDS_RETCODE_OK);
    // The sample cannot move to another block while a member is bound, and the bound member has no
    // storage of its own to replace. Both calls fail with the same code, unlike set_cdr_buffer,
    // which tells the two apart.
    EXPECT_EQ(DDS_DynamicData_set_buffer(dd_, block, sizeof block), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_set_buffer(&inner, block, sizeof block), DDS_RETCODE_PRECONDITION_NOT_MET);
    ASSERT_EQ(DDS_DynamicData_unbind_complex_member(dd_, &inner), DDS_RETCODE_OK);
    DDS_DynamicData_finalize(&inner);
}
