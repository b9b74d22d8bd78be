// A serialized type object is taken only when every object in it reads as
// a complete type and the whole reads back from its own encoding; length
// headers that add up are not enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_typeobject.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

std::vector<unsigned char> serializedOf(const DDS_TypeCode *type) {
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(type);
    EXPECT_NE(object, nullptr);
    DDS_UnsignedLong size = DDS_TypeObject_get_serialized_size(object);
    std::vector<unsigned char> bytes(size);
    EXPECT_EQ(DDS_TypeObject_serialize(object, reinterpret_cast<char *>(bytes.data()), &size), DDS_RETCODE_OK);
    DDS_TypeObject_delete(object);
    return bytes;
}

std::uint32_t word(const std::vector<unsigned char> &b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void setWord(std::vector<unsigned char> &b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

bool accepted(const std::vector<unsigned char> &bytes) {
    DDS_TypeObjectFactory *factory = DDS_TypeObjectFactory_new();
    DDS_TypeObject *object = DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
        factory, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(bytes.size()));
    const bool ok = object != nullptr;
    if (object != nullptr) {
        DDS_TypeObjectFactory_delete_typeobject(factory, object);
    }
    DDS_TypeObjectFactory_delete(factory);
    return ok;
}

TEST(TypeObjectValidation, ObjectsWhoseHeadersAddUpButWhoseContentIsNotATypeAreRefused) {
    Owned own;
    DDS_TypeCode *type = own(makeStruct("S", {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_short}}));
    const std::vector<unsigned char> good = serializedOf(type);
    ASSERT_TRUE(accepted(good));

    // A second object of four bytes of junk, headers adjusted.
    std::vector<unsigned char> junk = good;
    while (junk.size() % 4 != 0) {
        junk.push_back(0);
    }
    for (unsigned char b : {4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}) {
        junk.push_back(b);
    }
    setWord(junk, 0, static_cast<std::uint32_t>(junk.size() - 4));
    setWord(junk, 4, word(junk, 4) + 1);
    // The type's own object with its kind byte changed.
    std::vector<unsigned char> kind = good;
    kind[12 + 1] ^= 0x7f;
    LogCapture log;
    EXPECT_FALSE(accepted(junk));
    EXPECT_FALSE(accepted(kind));
    EXPECT_TRUE(log.contains("TypeObject")) << log.all();
}

TEST(TypeObjectValidation, AUnionCaseUnderTheDefaultMarkerOfAnotherCaseMakesNoSample) {
    // union Flag switch (boolean) { case <default marker>: double *yes; default: wstring no; }
    // as a peer may send it: the marker label is no value of a Boolean, so a
    // sample would name the default case while holding the other.
    const unsigned char bytes[] = {
        0x71, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x69, 0x00, 0x00, 0x00, 0xf2, 0x52, 0x02, 0x00, 0x0d,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x46, 0x6c, 0x61, 0x67, 0x00, 0x00,
        0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x1a, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1e, 0x00, 0x0a, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x40, 0x04, 0x00, 0x00, 0x00, 0x79, 0x65, 0x73, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x56, 0x10, 0x80, 0xe4, 0x43, 0x10, 0x73, 0x00, 0xff, 0xff,
        0xff, 0xfb, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x6e, 0x6f, 0x00, 0x00, 0x00};
    DDS_TypeObjectFactory *factory = DDS_TypeObjectFactory_new();
    DDS_TypeObject *object = DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
        factory, reinterpret_cast<const char *>(bytes), sizeof(bytes));
    LogCapture log;
    DDS_TypeCode *type = object != nullptr ? DDS_TypeObject_convert_to_typecode(object) : nullptr;
    EXPECT_EQ(type, nullptr);
    if (type != nullptr) {
        destroy(type);
    }
    if (object != nullptr) {
        DDS_TypeObjectFactory_delete_typeobject(factory, object);
    }
    DDS_TypeObjectFactory_delete(factory);
    // The same type made by hand: the factory takes the marker on the
    // default case only, and the sample check refuses what slips past.
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_EQ(makeUnion("Flag", &DDS_g_tc_boolean, 1,
                        {{"yes", &DDS_g_tc_double, {1073741825}}, {"no", &DDS_g_tc_char, {0}}}, &ex),
              nullptr);
    DDS_TypeCode *good = own(makeUnion("Flag", &DDS_g_tc_boolean, 1,
                                       {{"yes", &DDS_g_tc_double, {1}}, {"no", &DDS_g_tc_char, {1073741825}}}, &ex));
    DDS_DynamicData *sample = DDS_DynamicData_new(good, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    EXPECT_NE(sample, nullptr);
    DDS_DynamicData_delete(sample);
}

}  // namespace
